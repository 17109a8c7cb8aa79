// An INIT answered in one packet.
#include "sb_init.h"

#include <string.h>

namespace sigtran {

namespace {

// sbInitAnswer() decodes into rx and builds the INIT ACK in tx. Both are shared by every call, so
// it must not be re-entered or run from two tasks.
SbInitChunk rx, tx; // one INIT at a time in the layer's task

U32 abortPacket(U32 vTag, U16 localPort, U16 peerPort, U8 *out, U32 room)
{
    // Without this test the unsigned room - kSbHeadLen below would wrap to a huge size.
    if (room < kSbHeadLen)
        return 0;
    SbCauseChunk c{};
    c.type = SB_ID_ABORT;
    c.nmbCauses = 1;
    c.cause[0].code = SB_CAUSE_INV_PAR;
    U32 n = sbEncCauses(c, out + kSbHeadLen, room - kSbHeadLen);
    return n == 0 ? 0 : sbEncPacket(localPort, peerPort, vTag, out, room, sbPad4(n));
}

// An address that is neither IPv4 nor IPv6 counts as a wildcard too, so it is never announced.
bool isWildcard(const CmNetAddr &a)
{
    static const U8 zero[CM_IPV6ADDR_SIZE] = {};
    if (a.type == CM_NETADDR_IPV4)
        return a.u.ipv4NetAddr == 0;
    return a.type != CM_NETADDR_IPV6 || memcmp(a.u.ipv6NetAddr, zero, sizeof zero) == 0;
}

} // namespace

const char *sbInitVerdictName(SbInitVerdict v)
{
    static const char *const kNames[] = {"SB_INIT_DROP", "SB_INIT_ACK", "SB_INIT_ABORT",
                                         "SB_INIT_ERROR"};
    return v < sizeof kNames / sizeof kNames[0] ? kNames[v] : "?";
}

// The tests run in a fixed order: undecodable input is dropped first, then the peer's tag is
// checked because the later answers need it, then a parameter to report, then the mandatory
// values. Only an INIT that passes them gets a cookie.
void sbInitAnswer(const SbInitEnv &env, const U8 *val, U32 len, const CmNetAddr &src,
                  U16 peerPort, U8 *out, U32 room, SbInitAnswer *a)
{
    // Zero is SB_INIT_DROP with length 0, so a plain return from here on means that nothing is
    // sent.
    memset(a, 0, sizeof *a);
    SbDec d = sbDecInit(val, len, &src, &rx);
    if (d == SB_DEC_MALFORMED || d == SB_DEC_STOP)
        return;
    U16 lp = env.localPort;
    if (rx.iTag == 0) { // the peer has no tag to be answered with: tag 0
        a->verdict = SB_INIT_ABORT;
        a->len = abortPacket(0, lp, peerPort, out, room);
        return;
    }
    if (d == SB_DEC_STOP_REPORT) {
        if (rx.unrecogLen == 0) // the parameter too long to report: nothing to say
            return;
        a->verdict = SB_INIT_ERROR;
        if (room < kSbHeadLen + 4 + rx.unrecogLen)
            return;
        U8 *c = out + kSbHeadLen;
        // The length goes out high octet first: a clen of 260 is stored as 1 and 4.
        U32 clen = 4 + sbTlvRunLen(rx.unrecog, rx.unrecogLen);
        c[0] = SB_ID_ERROR;
        c[1] = 0;
        c[2] = static_cast<U8>(clen >> 8);
        c[3] = static_cast<U8>(clen);
        memcpy(c + 4, rx.unrecog, rx.unrecogLen);
        a->len = sbEncPacket(lp, peerPort, rx.iTag, out, room, sbPad4(clen));
        return;
    }
    // Each direction gets the smaller of one side's offer and the other's limit. If the peer
    // offers 10 out and 4 in, against our limits of 8 in and 16 out, outStrms is 8 and inStrms is
    // 4; the INIT ACK then says 4 out and 8 in.
    U16 outStrms = rx.outStrms < env.maxNmbInStrms ? rx.outStrms : env.maxNmbInStrms;
    U16 inStrms = rx.inStrms < env.maxNmbOutStrms ? rx.inStrms : env.maxNmbOutStrms;
    // The host name limit also guards the copy and the narrowing to U8 further down.
    if (d == SB_DEC_INV_PAR || (rx.a_rwnd & 0x7FFFFFFFu) == 0 || outStrms == 0 || inStrms == 0 ||
        rx.hstNameLen > kSbMaxHstName) {
        a->verdict = SB_INIT_ABORT;
        a->len = abortPacket(rx.iTag, lp, peerPort, out, room);
        return;
    }

    SbTcb &t = a->tcb;
    t.tcbInit.iTag = rx.iTag;
    t.tcbInit.a_rwnd = rx.a_rwnd & 0x7FFFFFFFu;
    t.tcbInit.iTsn = rx.iTsn;
    t.tcbInit.cookieLife = env.altAcceptFlg ? rx.cookieLife : 0;
    t.tcbInit.inStrms = inStrms; // own outbound streams: what the peer takes in
    t.tcbInit.peerPort = peerPort;
    t.tcbInit.peerTieTag = env.peerTieTag;
    if (rx.hstNameLen > 0) {
        t.tcbInit.hstNameLen = static_cast<U8>(rx.hstNameLen);
        memcpy(t.tcbInit.peerHstName, rx.hstName, rx.hstNameLen);
    } else { // the source first, then the others up to eight
        // With the source in slot 0, seven slots are left; an eighth listed address sets
        // addrDropped.
        SbNetAddrLst &l = t.tcbInit.peerAddrLst;
        l.nAddr[l.nmb++] = src;
        for (U32 i = 0; i < rx.addrs.nmb; i++) {
            if (l.nmb < SB_MAX_NET_ADDRS)
                l.nAddr[l.nmb++] = rx.addrs.nAddr[i];
            else
                a->addrDropped = TRUE;
        }
    }
    if (rx.addrDropped > 0)
        a->addrDropped = TRUE;
    U32 tag = env.newTag != 0 ? env.newTag : 1;
    t.tcbInitAck.iTag = tag;
    t.tcbInitAck.a_rwnd = env.initARwnd;
    t.tcbInitAck.inStrms = outStrms;
    t.tcbInitAck.localPort = lp;
    t.tcbInitAck.iTsn = tag;
    t.tcbInitAck.localTieTag = env.localTieTag;
    SbNetAddrLst &own = t.tcbInitAck.localAddrLst; // all announced, the wildcard never
    for (U32 i = 0; i < env.localAddrLst.nmb && i < SB_MAX_NET_ADDRS; i++)
        if (!isWildcard(env.localAddrLst.nAddr[i]))
            own.nAddr[own.nmb++] = env.localAddrLst.nAddr[i];
    t.sendTime = env.now;
    // At now = 1000 with a life of 60000 and 5000 more granted to the peer, the cookie expires at
    // 66000.
    t.expireTime = env.now + env.cookieLife + t.tcbInit.cookieLife;

    static U8 cookie[kSbCookieLen];
    // The TCB must be complete by now; a field set later would be missing from the cookie.
    sbCookieMake(t, env.secret, cookie);
    memset(&tx, 0, sizeof tx);
    tx.iTag = tag;
    tx.a_rwnd = env.initARwnd;
    tx.outStrms = inStrms;
    tx.inStrms = outStrms;
    tx.iTsn = tag;
    tx.cookie = cookie;
    tx.cookieLen = kSbCookieLen;
    tx.addrs = own;
    memcpy(tx.unrecog, rx.unrecog, rx.unrecogLen);
    tx.unrecogLen = rx.unrecogLen;
    // Set before the room is checked, so the caller must also look at len: 0 means there is no
    // packet.
    a->verdict = SB_INIT_ACK;
    if (room < kSbHeadLen)
        return;
    U32 n = sbEncInit(SB_ID_INITACK, tx, out + kSbHeadLen, room - kSbHeadLen);
    a->len = n == 0 ? 0 : sbEncPacket(lp, peerPort, rx.iTag, out, room, sbPad4(n));
}

} // namespace sigtran
