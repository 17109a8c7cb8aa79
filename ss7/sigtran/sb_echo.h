/*
 * A received COOKIE ECHO judged before the association machine sees it: the cookie's checks,
 * staleness first (a stale cookie is answered by a Stale Cookie ERROR in one packet, whatever
 * association it names), then what the cookie means for the association the peer already has
 * here, by its tags (RFC 4960 5.2.4).
 */
#ifndef SIGTRAN_SB_ECHO_H
#define SIGTRAN_SB_ECHO_H

#include "sb_asm.h"
#include "sb_chunk.h"
#include "sb_cookie.h"

namespace sigtran {

enum SbEchoVerdict : U8 {
    SB_ECHO_DROP = 0, /* dropped without answer (size, MAC, tag, port; tags of no case) */
    SB_ECHO_STALE,    /* the Stale Cookie ERROR is in the packet */
    SB_ECHO_NEW,      /* no association to the peer yet: make one from the cookie */
    SB_ECHO_EVENT,    /* an event for the existing association (`event`) */
};
const char *sbEchoVerdictName(SbEchoVerdict v);

/* The tags of the association the cookie's peer has here, if any. */
struct SbEchoAssoc {
    bool exists;
    U32 ownInitTag, peerInitTag, localTieTag, peerTieTag;
};

struct SbEcho {
    SbEchoVerdict verdict;
    SbCookieCheck check;
    SbAsmEvent event; /* SB_ECHO_EVENT */
    U32 len;          /* SB_ECHO_STALE: the packet's octets */
    SbTcb tcb;        /* SB_ECHO_NEW, SB_ECHO_EVENT */
};

/* By the tags: SB_EV_COOKIE_DUP, _COLL or _RESTART; false for a cookie to drop. */
bool sbCookieEvent(const SbTcb &t, const SbEchoAssoc &as, SbAsmEvent *e);

/* Judges the COOKIE ECHO value (len octets) that came with tag vTag from peerPort to localPort;
 * writes a Stale Cookie ERROR packet into out when the cookie is stale. */
void sbEchoJudge(const U8 *val, U32 len, U32 vTag, U16 localPort, U16 peerPort, U32 now,
                 const U32 secret[4], const U32 oldSecret[4], const SbEchoAssoc &as, U8 *out,
                 U32 room, SbEcho *r);

} // namespace sigtran

#endif /* SIGTRAN_SB_ECHO_H */
