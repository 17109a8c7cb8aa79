// A COOKIE ECHO judged: checked, stale ones answered, the rest sorted by their tags.
#include "sb_echo.h"

#include <string.h>

namespace sigtran {

const char *sbEchoVerdictName(SbEchoVerdict v)
{
    static const char *const kNames[] = {"SB_ECHO_DROP", "SB_ECHO_STALE", "SB_ECHO_NEW",
                                         "SB_ECHO_EVENT"};
    return v < sizeof kNames / sizeof kNames[0] ? kNames[v] : "?";
}

bool sbCookieEvent(const SbTcb &t, const SbEchoAssoc &as, SbAsmEvent *e)
{
    bool own = t.tcbInitAck.iTag == as.ownInitTag, peer = t.tcbInit.iTag == as.peerInitTag;
    if (own && peer) { // D: our COOKIE ACK was lost
        *e = SB_EV_COOKIE_DUP;
        return true;
    }
    if (own) { // B: the INITs crossed
        *e = SB_EV_COOKIE_COLL;
        return true;
    }
    if (!peer && t.tcbInitAck.localTieTag == as.localTieTag &&
        t.tcbInit.peerTieTag == as.peerTieTag && (as.localTieTag != 0 || as.peerTieTag != 0)) {
        *e = SB_EV_COOKIE_RESTART; // A: the peer restarted, proved by the tie tags we gave it
        return true;
    }
    return false; // C and everything else: an old or forged combination
}

void sbEchoJudge(const U8 *val, U32 len, U32 vTag, U16 localPort, U16 peerPort, U32 now,
                 const U32 secret[4], const U32 oldSecret[4], const SbEchoAssoc &as, U8 *out,
                 U32 room, SbEcho *r)
{
    memset(r, 0, sizeof *r);
    U32 stale = 0;
    r->check = sbCookieCheck(val, len, vTag, localPort, now, secret, oldSecret, &r->tcb, &stale);
    if (r->check == SB_COOKIE_STALE) {
        r->verdict = SB_ECHO_STALE;
        if (room < kSbHeadLen)
            return;
        SbCauseChunk c{};
        c.type = SB_ID_ERROR;
        c.nmbCauses = 1;
        c.cause[0].code = SB_CAUSE_STALE;
        c.cause[0].word = stale;
        U32 n = sbEncCauses(c, out + kSbHeadLen, room - kSbHeadLen);
        r->len = n == 0 ? 0
                        : sbEncPacket(localPort, peerPort, r->tcb.tcbInit.iTag, out, room,
                                      sbPad4(n));
        return;
    }
    if (r->check != SB_COOKIE_OK)
        return;
    if (!as.exists) {
        r->verdict = SB_ECHO_NEW;
        return;
    }
    if (sbCookieEvent(r->tcb, as, &r->event))
        r->verdict = SB_ECHO_EVENT;
}

} // namespace sigtran
