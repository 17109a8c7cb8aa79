/*
 * The circuit-group supervision messages of the link (block, unblock and reset of a group and
 * their acknowledgements): one codec shared by the layer's group machines and the host tools.
 * After the heading comes the range octet and, for a range group, the status field: bit p mod 8
 * of status octet p / 8 stands for the circuit at position p, least significant bit first.
 * A group of range 0 (a predefined group) and GRS carry no status field.
 */
#ifndef TUP_GRPMSG_H
#define TUP_GRPMSG_H

#include "ss7/ssi.h"

/* Headings (H1 in the upper nibble, H0 = 8). */
enum {
    TUP_H_MGB = 0x18, TUP_H_MBA = 0x28, TUP_H_MGU = 0x38, TUP_H_MUA = 0x48,
    TUP_H_HGB = 0x58, TUP_H_HBA = 0x68, TUP_H_HGU = 0x78, TUP_H_HUA = 0x88,
    TUP_H_GRS = 0x98, TUP_H_GRA = 0xA8, TUP_H_SGB = 0xB8, TUP_H_SBA = 0xC8,
    TUP_H_SGU = 0xD8, TUP_H_SUA = 0xE8
};

#define TUP_GRP_POSITIONS 256                      /* positions 0..255 of a group */
#define TUP_GRP_STATUS_OCTETS (TUP_GRP_POSITIONS / 8) /* the longest status field */

/* A group message read or to be written: the status field as bits, one per position. */
typedef struct TupGrpMsg {
    U8 heading, range;
    U8 status[TUP_GRP_STATUS_OCTETS];
} TupGrpMsg;

#ifdef __cplusplus
extern "C" {
#endif

/* A heading of the group family. */
int tupGrpHeading(U8 heading);
/* Status octets a message of this heading and range carries: ⌈(range + 1) / 8⌉, none for
 * range 0 or GRS. */
U32 tupGrpStatusLen(U8 heading, U8 range);
/* Bit p of a status field. */
int tupGrpBit(const U8 *status, U32 p);
void tupGrpSetBit(U8 *status, U32 p);
/* Heading, range and the status field it needs into `out`: octets written, TUP_MSG_NO_ROOM,
 * or TUP_MSG_SHORT for a heading not of the family. Bits above position `range` are sent 0. */
int tupGrpEncode(const TupGrpMsg *m, U8 *out, U32 cap);
/* A received group message (heading at in[0]): octets read, or TUP_MSG_SHORT when it ends
 * before its range octet or inside the status field its range needs (octets beyond are
 * ignored). Status bits above the range read 0. */
int tupGrpDecode(const U8 *in, U32 len, TupGrpMsg *m);

#ifdef __cplusplus
}
#endif

#endif /* TUP_GRPMSG_H */
