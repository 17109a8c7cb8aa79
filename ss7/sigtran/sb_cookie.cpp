// The state cookie's image, its keyed MAC and the checks of a returned cookie.
#include "sb_cookie.h"

#include "ss7/cm_imgwalk.h"

#include <string.h>

namespace sigtran {

namespace {

// Writing octet by octet fixes the order as big-endian and lets p have any alignment.
void put16(U8 *p, U16 v)
{
    p[0] = static_cast<U8>(v >> 8);
    p[1] = static_cast<U8>(v);
}
void put32(U8 *p, U32 v)
{
    put16(p, static_cast<U16>(v >> 16));
    put16(p + 2, static_cast<U16>(v));
}
U16 get16(const U8 *p) { return static_cast<U16>(p[0] << 8 | p[1]); }
// The high half is widened to U32 before the shift, so a top bit set does not land in a signed
// int.
U32 get32(const U8 *p) { return static_cast<U32>(get16(p)) << 16 | get16(p + 2); }

constexpr U32 kAddrLen = 20; // an entry of a list: its type and 16 octets

// An address list as 164 octets: the count, then eight entries of type and 16 octets; an entry
// of another family goes as IPv4 address 0.
void putLst(U8 *p, const SbNetAddrLst &l)
{
    // The count is held at the capacity of the array, so neither the loop nor the 164 octets (4 +
    // 8 * 20) can be overrun. Entries past n are not written; they keep the zeros sbCookieMake put
    // there.
    U32 n = l.nmb < SB_MAX_NET_ADDRS ? l.nmb : SB_MAX_NET_ADDRS;
    put32(p, n);
    for (U32 i = 0; i < n; i++) {
        U8 *e = p + 4 + i * kAddrLen;
        const CmNetAddr &a = l.nAddr[i];
        if (a.type == CM_NETADDR_IPV6) {
            put32(e, CM_NETADDR_IPV6);
            memcpy(e + 4, a.u.ipv6NetAddr, CM_IPV6ADDR_SIZE);
        } else {
            put32(e, CM_NETADDR_IPV4);
            put32(e + 4, a.type == CM_NETADDR_IPV4 ? a.u.ipv4NetAddr : 0);
        }
    }
}

void getLst(const U8 *p, SbNetAddrLst *l)
{
    memset(l, 0, sizeof *l);
    U32 n = get32(p);
    // Clamped again on reading, so the stored count cannot index past nAddr.
    l->nmb = n < SB_MAX_NET_ADDRS ? n : SB_MAX_NET_ADDRS;
    for (U32 i = 0; i < l->nmb; i++) {
        const U8 *e = p + 4 + i * kAddrLen;
        CmNetAddr &a = l->nAddr[i];
        // Any type other than IPv6 is read as IPv4, matching the two types putLst writes.
        a.type = get32(e) == CM_NETADDR_IPV6 ? CM_NETADDR_IPV6 : CM_NETADDR_IPV4;
        if (a.type == CM_NETADDR_IPV6)
            memcpy(a.u.ipv6NetAddr, e + 4, CM_IPV6ADDR_SIZE);
        else
            a.u.ipv4NetAddr = get32(e + 4);
    }
}

void putName(U8 *lenAt, U8 *nameAt, U8 len, const U8 *name)
{
    // At most 63 octets are kept. In the image the longest peer name thus ends at 192 + 63 = 255,
    // short of the next field at 256.
    U8 n = len < kSbTcbNameRoom - 1 ? len : static_cast<U8>(kSbTcbNameRoom - 1);
    *lenAt = n;
    memcpy(nameAt, name, n);
}

void getName(const U8 *lenAt, const U8 *nameAt, U8 *len, U8 *name)
{
    U8 n = *lenAt < kSbTcbNameRoom - 1 ? *lenAt : static_cast<U8>(kSbTcbNameRoom - 1);
    *len = n;
    // Clearing all 64 octets first leaves a NUL after the name, even one of 63 octets.
    memset(name, 0, kSbTcbNameRoom);
    memcpy(name, nameAt, n);
}

// The cookie's layout, described once and walked both ways (see CmImgWalk).
struct CookieWalk : CmImgWalk {
    void lst(U32 off, SbNetAddrLst &l)
    {
        if (get)
            getLst(img + off, &l);
        else
            putLst(img + off, l);
    }
    void name(U32 lenOff, U32 nameOff, U8 &len, U8 *name)
    {
        if (get)
            getName(img + lenOff, img + nameOff, &len, name);
        else
            putName(img + lenOff, img + nameOff, len, name);
    }
    // Every field goes by its own offset, so the order of these calls does not matter. A new field
    // needs an offset and a line here, which serves both making and reading. The MAC and the
    // SB_TCB_PRIVATE octets are not walked.
    void tcb(SbTcb &t)
    {
        u32(SB_TCB_PEER_ITAG, t.tcbInit.iTag);
        u32(SB_TCB_PEER_ARWND, t.tcbInit.a_rwnd);
        u32(SB_TCB_PEER_ITSN, t.tcbInit.iTsn);
        u32(SB_TCB_PEER_LIFE, t.tcbInit.cookieLife);
        u16(SB_TCB_PEER_INSTRMS, t.tcbInit.inStrms);
        u16(SB_TCB_PEER_PORT, t.tcbInit.peerPort);
        lst(SB_TCB_PEER_ADDRS, t.tcbInit.peerAddrLst);
        u32(SB_TCB_PEER_TIETAG, t.tcbInit.peerTieTag);
        name(SB_TCB_PEER_HSTLEN, SB_TCB_PEER_HSTNAME, t.tcbInit.hstNameLen, t.tcbInit.peerHstName);
        u32(SB_TCB_OWN_ITAG, t.tcbInitAck.iTag);
        u32(SB_TCB_OWN_ARWND, t.tcbInitAck.a_rwnd);
        u16(SB_TCB_OWN_INSTRMS, t.tcbInitAck.inStrms);
        u16(SB_TCB_OWN_PORT, t.tcbInitAck.localPort);
        u32(SB_TCB_OWN_ITSN, t.tcbInitAck.iTsn);
        lst(SB_TCB_OWN_ADDRS, t.tcbInitAck.localAddrLst);
        u32(SB_TCB_OWN_TIETAG, t.tcbInitAck.localTieTag);
        name(SB_TCB_OWN_HSTLEN, SB_TCB_OWN_HSTNAME, t.tcbInitAck.hstNameLen,
             t.tcbInitAck.localHstName);
        u32(SB_TCB_SEND, t.sendTime);
        u32(SB_TCB_EXPIRE, t.expireTime);
    }
};

// Used for making and for checking alike. It works on a copy with the MAC field cleared, so a
// received image gives the same digest as when it was made, and the caller's image stays as it is.
// The result of sbHmacMd5 needs no test, as 540 octets are within its limit.
void macOf(const U8 img[kSbCookieLen], const U32 secret[4], U8 mac[16])
{
    U8 key[16];
    for (int i = 0; i < 4; i++)
        put32(key + 4 * i, secret[i]);
    U8 copy[kSbCookieLen];
    memcpy(copy, img, kSbCookieLen);
    memset(copy + SB_TCB_MAC, 0, 16);
    memset(copy + SB_TCB_PRIVATE, 0, 8);
    sbHmacMd5(key, sizeof key, copy, kSbCookieLen, mac);
    memset(key, 0, sizeof key);
}

// Milliseconds as microseconds, held at the largest measure a cause can carry.
U32 micros(U32 ms) { return ms > 0xFFFFFFFFu / 1000 ? 0xFFFFFFFFu : ms * 1000; }

} // namespace

U32 sbCookieTime(const DateTime &dt)
{
    // The largest value, day 31 at 23:59:59, is 2764799000 and fits 32 bits. The clock moves in
    // whole seconds and starts again at each new month.
    return (((static_cast<U32>(dt.day) * 24 + dt.hour) * 60 + dt.min) * 60 + dt.sec) * 1000;
}

// Digests the inner message first, then the outer one, which ends in the inner digest. The inner
// buffer is static and shared by all calls, so two calls must not overlap.
bool sbHmacMd5(const U8 *key, U32 keyLen, const U8 *msg, U32 len, U8 mac[16])
{
    constexpr U32 kBlock = 64;
    if (len > kSbHmacMaxMsg) {
        memset(mac, 0, 16);
        return false;
    }
    U8 k[kBlock] = {};
    // A key longer than a block is replaced by its 16-octet digest; a shorter one is used as it
    // is. Either way the rest of k stays zero, as RFC 2104 asks.
    if (keyLen > kBlock)
        sbMd5(key, keyLen, k);
    else if (keyLen > 0)
        memcpy(k, key, keyLen);
    // the inner and outer messages: the padded key, then the text or the inner digest
    static U8 inner[kBlock + kSbHmacMaxMsg]; // off the task's stack
    U8 outer[kBlock + 16];
    for (U32 i = 0; i < kBlock; i++) {
        inner[i] = k[i] ^ 0x36;
        outer[i] = k[i] ^ 0x5c;
    }
    if (len > 0)
        memcpy(inner + kBlock, msg, len);
    // The inner digest is written straight behind the outer padded key, which completes the 80
    // octets the next call digests.
    sbMd5(inner, kBlock + len, outer + kBlock);
    sbMd5(outer, sizeof outer, mac);
    memset(k, 0, sizeof k);
    memset(inner, 0, kBlock);
    memset(outer, 0, kBlock);
    return true;
}

bool sbMacEqual(const U8 *a, const U8 *b, U32 n)
{
    // Differences are gathered over all n octets with no early exit; volatile keeps the compiler
    // from cutting the loop short.
    volatile U8 diff = 0;
    for (U32 i = 0; i < n; i++)
        diff = static_cast<U8>(diff | (a[i] ^ b[i]));
    return diff == 0;
}

void sbCookieMake(const SbTcb &t, const U32 secret[4], U8 img[kSbCookieLen])
{
    // Cleared first so that gaps between fields, unused list entries and name tails are zero, and
    // equal fields always give an equal image.
    memset(img, 0, kSbCookieLen);
    CookieWalk w{{img, false}};
    w.tcb(const_cast<SbTcb &>(t)); // writing only reads the fields
    // Must come after the walk, since the MAC covers the fields. Writing into the same image is
    // fine because macOf digests its own copy.
    macOf(img, secret, img + SB_TCB_MAC);
}

void sbCookieRead(const U8 img[kSbCookieLen], SbTcb *t)
{
    memset(t, 0, sizeof *t);
    CookieWalk w{{const_cast<U8 *>(img), true}}; // reading leaves the image as it is
    w.tcb(*t);
}

const char *sbCookieCheckName(SbCookieCheck c)
{
    // The names stand in the order of SbCookieCheck; a new value needs its name at the same place.
    static const char *const kNames[] = {"SB_COOKIE_OK", "SB_COOKIE_SIZE", "SB_COOKIE_MAC",
                                         "SB_COOKIE_TAG", "SB_COOKIE_PORT", "SB_COOKIE_STALE"};
    return c < sizeof kNames / sizeof kNames[0] ? kNames[c] : "?";
}

SbCookieCheck sbCookieCheck(const U8 *cookie, U32 len, U32 vTag, U16 localPort, U32 now,
                            const U32 secret[4], const U32 oldSecret[4], SbTcb *tcb,
                            U32 *staleUs)
{
    *staleUs = 0;
    // The exact length is required before anything else, as macOf and sbCookieRead use fixed
    // offsets without looking at a length.
    if (cookie == nullptr || len != kSbCookieLen)
        return SB_COOKIE_SIZE;
    U8 mac[16];
    macOf(cookie, secret, mac);
    bool ok = sbMacEqual(mac, cookie + SB_TCB_MAC, 16);
    macOf(cookie, oldSecret, mac); // both taken, so that the time does not tell which
    // The comparison stands before `|| ok` so that it runs even when the current secret already
    // matched.
    ok = sbMacEqual(mac, cookie + SB_TCB_MAC, 16) || ok;
    if (!ok)
        return SB_COOKIE_MAC;
    // From here on tcb is filled, also when a later check fails; after SB_COOKIE_SIZE or
    // SB_COOKIE_MAC it is untouched.
    sbCookieRead(cookie, tcb);
    if (vTag != tcb->tcbInitAck.iTag)
        return SB_COOKIE_TAG;
    if (localPort != tcb->tcbInitAck.localPort)
        return SB_COOKIE_PORT;
    // Tested before subtracting, as the times are unsigned. A cookie made on day 31 at 23:59:59
    // and returned on day 1 at 00:00:01 is 2678398000 ms "early", which micros holds at
    // 0xFFFFFFFF.
    if (now < tcb->sendTime) { // made "after" now: the month turned, or the clock went back
        *staleUs = micros(tcb->sendTime - now);
        return SB_COOKIE_STALE;
    }
    // A cookie returned exactly at expireTime still passes; one 2000 ms later reports 2000000
    // microseconds.
    if (now > tcb->expireTime) {
        *staleUs = micros(now - tcb->expireTime);
        return SB_COOKIE_STALE;
    }
    return SB_COOKIE_OK;
}

} // namespace sigtran
