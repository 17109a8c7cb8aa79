/*
 * The answer to an INIT for an endpoint with no association to the peer yet, made in one
 * packet: an INIT ACK with its state cookie (and the parameters to report, as Unrecognized
 * Parameter parameters), an ABORT with the Invalid Mandatory Parameter cause, an ERROR with the
 * Unrecognized Parameters cause, or nothing. The receive path sends what comes out; nothing is
 * kept (the cookie is the only state until the COOKIE ECHO returns).
 */
#ifndef SIGTRAN_SB_INIT_H
#define SIGTRAN_SB_INIT_H

#include "sb_chunk.h"
#include "sb_cookie.h"

namespace sigtran {

/* What the answer is made from besides the INIT. */
struct SbInitEnv {
    U16 localPort;             /* the endpoint's */
    SbNetAddrLst localAddrLst; /* own addresses to announce, the INIT's destination first */
    U32 initARwnd;
    U16 maxNmbInStrms, maxNmbOutStrms;
    Bool altAcceptFlg;         /* Cookie Preservatives honoured */
    U32 cookieLife;            /* the SCT SAP's, milliseconds */
    U32 now;                   /* the cookie clock (sbCookieTime) */
    const U32 *secret;         /* the current cookie secret, 4 words */
    U32 newTag;                /* a random word: the own tag (0 becomes 1) */
    U32 localTieTag, peerTieTag; /* 0 for a new association */
};

enum SbInitVerdict : U8 {
    SB_INIT_DROP = 0,   /* nothing sent */
    SB_INIT_ACK,        /* an INIT ACK */
    SB_INIT_ABORT,      /* ABORT, Invalid Mandatory Parameter */
    SB_INIT_ERROR,      /* ERROR, Unrecognized Parameters; no INIT ACK */
};
const char *sbInitVerdictName(SbInitVerdict v);

struct SbInitAnswer {
    SbInitVerdict verdict;
    U32 len;            /* the packet's octets in out */
    Bool addrDropped;   /* more than eight peer addresses: alarm 4/270/266 */
    SbTcb tcb;          /* SB_INIT_ACK: what the cookie holds */
};

/* The answer to the INIT chunk value `val` (len octets) that came from src:peerPort, written as
 * a whole packet into out. */
void sbInitAnswer(const SbInitEnv &env, const U8 *val, U32 len, const CmNetAddr &src,
                  U16 peerPort, U8 *out, U32 room, SbInitAnswer *a);

} // namespace sigtran

#endif /* SIGTRAN_SB_INIT_H */
