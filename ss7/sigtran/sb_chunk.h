/*
 * The SCTP packet and chunk codec of the association set-up: the common header, INIT and INIT ACK
 * with their parameters, COOKIE ECHO, COOKIE ACK, ABORT and ERROR with their causes. One codec
 * for both directions: the senders encode with it, the receive path decodes with it, on flat
 * octet buffers (big-endian on the wire). Decoding never reads past the given length and never
 * writes past the decoded structure; encoding never writes past the given room.
 */
#ifndef SIGTRAN_SB_CHUNK_H
#define SIGTRAN_SB_CHUNK_H

#include "sb.h"

namespace sigtran {

/* chunk types */
enum : U8 {
    SB_ID_DATA = 0,
    SB_ID_INIT = 1,
    SB_ID_INITACK = 2,
    SB_ID_SACK = 3,
    SB_ID_HBEAT = 4,
    SB_ID_HBEATACK = 5,
    SB_ID_ABORT = 6,
    SB_ID_SDOWN = 7,
    SB_ID_SDOWNACK = 8,
    SB_ID_ERROR = 9,
    SB_ID_COOKIE = 10,
    SB_ID_COOKIEACK = 11,
    SB_ID_SDOWNCMPLT = 14,
};
constexpr U8 SB_FLG_TBIT = 0x01; /* ABORT, SHUTDOWN COMPLETE: the tag is the receiver's own */

/* INIT and INIT ACK parameter types */
enum : U16 {
    SB_PAR_IPV4 = 5,
    SB_PAR_IPV6 = 6,
    SB_PAR_COOKIE = 7,
    SB_PAR_UNRECOG = 8,
    SB_PAR_PRESERVE = 9,
    SB_PAR_HSTNAME = 11,
    SB_PAR_SUPADDR = 12,
    SB_PAR_ECN = 0x8000,
};

/* error causes */
enum : U16 {
    SB_CAUSE_INV_STRM = 1,
    SB_CAUSE_MISS_PAR = 2,
    SB_CAUSE_STALE = 3,
    SB_CAUSE_OUT_RES = 4,
    SB_CAUSE_UNRSLV_ADDR = 5,
    SB_CAUSE_UNRECOG_CHUNK = 6,
    SB_CAUSE_INV_PAR = 7,
    SB_CAUSE_UNRECOG_PAR = 8,
    SB_CAUSE_NO_DATA = 9,
    SB_CAUSE_COOKIE_SDOWN = 10,
    SB_CAUSE_NEW_ADDR = 11,
    SB_CAUSE_USER_ABORT = 12,
};

constexpr U32 kSbHeadLen = 12;        /* common header */
constexpr U32 kSbInitFixed = 16;      /* INIT / INIT ACK value before the parameters */
constexpr U32 kSbMaxHstName = 63;     /* longest host name accepted, without its NUL */
constexpr U32 kSbUnrecogRoom = 512;   /* octets of collected unrecognised parameters kept */
constexpr U32 kSbMaxChunks = 16;      /* chunks of one packet looked at */
constexpr U32 kSbMaxCauses = 8;       /* causes of one ABORT or ERROR looked at */

/* decoding results */
enum SbDec : U8 {
    SB_DEC_OK = 0,
    SB_DEC_MALFORMED, /* lengths do not fit: drop without answer */
    SB_DEC_INV_PAR,   /* a known parameter with the wrong length: Invalid Mandatory Parameter */
    SB_DEC_STOP,      /* an unrecognised parameter of top bits 00: drop without answer */
    SB_DEC_STOP_REPORT, /* top bits 01: drop, report the parameter (in `unrecog`) */
};
const char *sbDecName(SbDec d); /* "SB_DEC_OK" ... */

/* What to do with a parameter or chunk type nobody here knows, by its two top bits. */
enum SbUnknown : U8 { SB_UNK_STOP = 0, SB_UNK_STOP_REPORT = 1, SB_UNK_SKIP = 2, SB_UNK_SKIP_REPORT = 3 };
inline SbUnknown sbUnknownParAction(U16 type) { return static_cast<SbUnknown>(type >> 14); }
inline SbUnknown sbUnknownChunkAction(U8 type) { return static_cast<SbUnknown>(type >> 6); }

/* A chunk of a received packet: its header and where its value lies in the packet. */
struct SbChunkRef {
    U8 type, flags;
    U16 len;       /* the length field: header and value, no padding */
    const U8 *val; /* len - 4 octets */
};

struct SbPacket {
    U16 srcPort, dstPort;
    U32 vTag, checksum;
    bool checksumOk;
    U8 nmbChunks;
    bool moreChunks; /* chunks beyond kSbMaxChunks were not split */
    SbChunkRef chunk[kSbMaxChunks];
};

/* Splits a packet into its header and chunks (each at a multiple of 4 from the last). A packet
 * shorter than its header, a chunk shorter than 4 or reaching past the end: SB_DEC_MALFORMED. */
SbDec sbDecPacket(const U8 *pkt, U32 len, SbPacket *p);

/* INIT and INIT ACK: the fixed part and every parameter this layer knows. */
struct SbInitChunk {
    U32 iTag, a_rwnd;
    U16 outStrms, inStrms;
    U32 iTsn;
    SbNetAddrLst addrs;   /* the address parameters, in order, at most 8 */
    U16 addrDropped;      /* further addresses, not kept */
    Bool hasPreserve;
    U32 cookieLife;       /* Cookie Preservative, milliseconds */
    U16 hstNameLen;       /* the name's length without its NUL, as received (may exceed 63) */
    U8 hstName[kSbMaxHstName + 1]; /* at most 63 octets of it, then NUL */
    Bool hasSupAddr;
    U32 supAddress;       /* bit t for each listed address type t below 32 */
    const U8 *cookie;     /* INIT ACK: the State Cookie's value in the packet (decoding), or the
                           * octets to carry (encoding); null when none */
    U16 cookieLen;
    U16 nmbUnrecog;       /* parameters reported (top bits 01 or 11) */
    U16 unrecogLen;       /* octets of `unrecog` used */
    Bool unrecogLost;     /* a report that did not fit the room */
    U8 unrecog[kSbUnrecogRoom]; /* reports, the newest first: type 8, length = the parameter's
                           * length + 4, the parameter as received, padding to 4 */
};

/* Decodes the value of an INIT or INIT ACK chunk (after its 4-octet header). An address equal
 * to `skip` (the packet's source; may be null) is not listed. The parameters after a 00 or 01
 * parameter are not read. */
SbDec sbDecInit(const U8 *val, U32 len, const CmNetAddr *skip, SbInitChunk *c);
/* Encodes a whole INIT (type SB_ID_INIT) or INIT ACK chunk from `c`: the fixed part; an INIT ACK's
 * State Cookie; the host name when hstNameLen is 1..63; Supported Address Types (6 before 5) when
 * hasSupAddr; the addresses in list order; Cookie Preservative when hasPreserve; an INIT ACK's
 * collected reports as they stand. Returns the chunk length without its last padding (the octets
 * written, padding included, are sbPad4 of it), or 0 when it does not fit `room`. */
U32 sbEncInit(U8 type, const SbInitChunk &c, U8 *out, U32 room);

/* An ABORT or ERROR chunk's causes. */
struct SbCause {
    U16 code;
    U16 len;       /* value length, without the 4-octet cause header */
    const U8 *val; /* in the packet (decoding) or the octets to carry (encoding) */
    U32 word;      /* causes 1 (stream << 16), 3 (staleness), 9 (TSN), 12 (reason): the value */
};
struct SbCauseChunk {
    U8 type;       /* SB_ID_ABORT or SB_ID_ERROR */
    U8 flags;
    U8 nmbCauses;
    bool moreCauses;
    SbCause cause[kSbMaxCauses];
};
/* Decodes an ABORT or ERROR chunk's value; a cause of a fixed size with another length, a cause
 * length below 4 or past the end: SB_DEC_MALFORMED. */
SbDec sbDecCauses(U8 type, U8 flags, const U8 *val, U32 len, SbCauseChunk *c);
/* Encodes the whole chunk; the causes of a fixed size take their value from `word`, the others
 * from val/len. Returns the chunk length (no last padding) or 0 when it does not fit. */
U32 sbEncCauses(const SbCauseChunk &c, U8 *out, U32 room);

/* COOKIE ECHO and COOKIE ACK. */
U32 sbEncCookieEcho(const U8 *cookie, U16 len, U8 *out, U32 room);
U32 sbEncCookieAck(U8 *out, U32 room);

/* The common header in front of `chunksLen` octets already at out + 12 (each chunk padded), and
 * the CRC32c over the whole. Returns the packet length or 0 when it does not fit. */
U32 sbEncPacket(U16 srcPort, U16 dstPort, U32 vTag, U8 *out, U32 room, U32 chunksLen);

inline U32 sbPad4(U32 n) { return (n + 3) & ~3u; }
/* The octets of a run of padded TLVs (reports, causes) without the padding of the last one. */
U32 sbTlvRunLen(const U8 *run, U32 len);

} // namespace sigtran

#endif /* SIGTRAN_SB_CHUNK_H */
