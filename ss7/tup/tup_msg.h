/*
 * The call elements of the TUP service data unit and the TUP messages of the link that carry
 * them: one description of each, shared by the layer's call machines and the host tools.
 * SDU offsets are record offsets (TUP_MDU_WIRE turns one into a wire index); message octets
 * follow the heading as on the link. Digits stay packed two per octet as on the link, the
 * first digit in the low nibble; an odd count's filler nibble is sent as 0.
 */
#ifndef TUP_MSG_H
#define TUP_MSG_H

#include "tup_sdu.h"

/* Headings (H1 in the upper nibble, H0 in the lower). */
enum {
    TUP_H_IAM = 0x11, TUP_H_GSM = 0x12, TUP_H_GRQ = 0x13, TUP_H_ACM = 0x14, TUP_H_ANU = 0x06,
    TUP_H_ANC = 0x16, TUP_H_RLG = 0x17, TUP_H_ACC = 0x1A, TUP_H_OPR = 0x1D, TUP_H_MAL = 0x1F,
    TUP_H_IAI = 0x21, TUP_H_ANN = 0x26, TUP_H_BLO = 0x27, TUP_H_MPM = 0x2C, TUP_H_SAM = 0x31,
    TUP_H_COT = 0x32, TUP_H_CBK = 0x36, TUP_H_BLA = 0x37, TUP_H_SAO = 0x41, TUP_H_CCF = 0x42,
    TUP_H_CLF = 0x46, TUP_H_UBL = 0x47, TUP_H_CFL = 0x55, TUP_H_RAN = 0x56, TUP_H_UBA = 0x57,
    TUP_H_FOT = 0x66, TUP_H_CCR = 0x67, TUP_H_CCL = 0x76, TUP_H_RSC = 0x77, TUP_H_EUM = 0xF5
};

#define TUP_MAX_DIGITS 15   /* a digit count is one nibble on the link */
#define TUP_DIGIT_OCTETS 36 /* the SDU's room: TupTknStr's val */

typedef struct TupOctet { /* an element of one octet: category, indicator, level, answer type */
    U8 pres, val;
} TupOctet;
typedef struct TupWord { /* msgInd of the IAM (12 bits), chargeInfo */
    U8 pres;
    U16 val;
} TupWord;
typedef struct TupDigits { /* AddrSigs */
    U8 pres, len;
    U8 val[TUP_DIGIT_OCTETS];
} TupDigits;
typedef struct TupLine { /* LineID: calling or original called number */
    U8 pres, addrInd, len;
    U8 val[TUP_DIGIT_OCTETS];
} TupLine;
typedef struct TupCug { /* ClosedUserGroup */
    U8 pres, grpInd;
    U32 interlockCode;
} TupCug;
typedef struct TupTrunk { /* TrunkID */
    U8 pres, idType, exchLen, trunkLen;
    U8 exch[TUP_DIGIT_OCTETS], trunk[TUP_DIGIT_OCTETS];
} TupTrunk;

/* TupConEvnt: connect request and indication. */
typedef struct TupConFields {
    TupOctet cgPtyCat;
    TupWord msgInd;
    TupDigits addrSigs;
    TupLine cgPtyNum, origCdNum;
    TupCug clUsrGrp;
} TupConFields;

/* TupCnStEvnt: connection status request and indication. */
typedef struct TupCnStFields {
    TupOctet respInd, msgInd, congLvl;
    TupDigits addrSigs;
    TupOctet cgPtyCat;
    TupLine cgPtyNum, origCdNum;
    TupTrunk trunkID;
    TupWord chargeInfo;
} TupCnStFields;

/* The call elements of TupStaEvnt (its point code and levels are TupStaFields). */
typedef struct TupStaCallFields {
    TupOctet msgInd, range;
    U8 statusMap[256]; /* the range element's: one entry per position of a group */
} TupStaCallFields;

/* TupConRspEvnt's answer type and TupRelEvnt's cause. */
#define TUP_SDU_ANSWERTYPE 60
#define TUP_SDU_CAUSE 60

/* Result of the message codec: octets written, or refused. */
#define TUP_MSG_TOO_MANY_DIGITS (-1) /* a digit count above 15 */
#define TUP_MSG_SHORT (-2)           /* a received message ends inside a field */
#define TUP_MSG_NO_ROOM (-3)         /* more than the caller's buffer */

#ifdef __cplusplus
extern "C" {
#endif

/* SDU records: every element with its presence octet; absent ones are written zero. */
void tupConDecode(const U8 *wire, TupConFields *c);
void tupConEncode(const TupConFields *c, U8 *wire);
void tupCnStDecode(const U8 *wire, TupCnStFields *c);
void tupCnStEncode(const TupCnStFields *c, U8 *wire);
void tupStaCallDecode(const U8 *wire, TupStaCallFields *s);
void tupStaCallEncode(const TupStaCallFields *s, U8 *wire);
void tupOctetDecode(const U8 *wire, U32 off, TupOctet *o);
void tupOctetEncode(const TupOctet *o, U8 *wire, U32 off);

/* IAM, or IAI when a closed user group, calling or original called number is present: the
 * octets after the heading into `out` (heading included at out[0]). */
int tupIamEncode(const TupConFields *c, U8 *out, U32 cap);
/* An IAM or IAI (heading at in[0]) into the connect fields (every element read present). */
int tupIamDecode(const U8 *in, U32 len, TupConFields *c);
/* GSM: the indicator octet (respInd: its low nibble from the elements present, its upper
 * nibble the user's), then the elements it names. */
int tupGsmEncode(const TupCnStFields *c, U8 *out, U32 cap);
int tupGsmDecode(const U8 *in, U32 len, TupCnStFields *c);
/* SAO for one digit, else SAM with the count in the upper nibble. */
int tupSamEncode(const TupDigits *d, U8 *out, U32 cap);
int tupSamDecode(const U8 *in, U32 len, TupDigits *d);
/* A received message long enough for the fields its heading names (0), or TUP_MSG_SHORT. */
int tupMsgCheck(const U8 *in, U32 len);
/* An unsuccessful backward message for a status subType (EUM: indicator and point code);
 * 0 when the subType names none. */
int tupUbmEncode(U8 subType, U8 indicator, U32 pointCode, U8 *out, U32 cap);
/* The subType of an unsuccessful backward heading (0 for none); switch type 2 knows 0x1E and
 * 0x2E and not MPR. */
U8 tupUbmSubType(U8 heading, S16 switchType);

#ifdef __cplusplus
}
#endif

#endif /* TUP_MSG_H */
