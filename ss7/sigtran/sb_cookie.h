/*
 * The state cookie: everything the answering side needs to make an association, carried by the
 * INIT ACK and echoed back by the peer, so that no state is kept between the two. Its image is
 * 540 octets, big-endian, laid out as below; only this layer reads it. It is authenticated by
 * HMAC-MD5 (RFC 2104) over the image with its MAC field zero, keyed by the layer's 128-bit
 * secret (the current one or, for a cookie made before the last rotation, the previous one);
 * the MACs are compared in constant time. The secret never sits in the image.
 */
#ifndef SIGTRAN_SB_COOKIE_H
#define SIGTRAN_SB_COOKIE_H

#include "sb.h"

namespace sigtran {

constexpr U32 kSbCookieLen = 540;
/* offsets in the image */
enum : U16 {
    SB_TCB_PEER_ITAG = 0, SB_TCB_PEER_ARWND = 4, SB_TCB_PEER_ITSN = 8, SB_TCB_PEER_LIFE = 12,
    SB_TCB_PEER_INSTRMS = 16, SB_TCB_PEER_PORT = 18, SB_TCB_PEER_ADDRS = 20,
    SB_TCB_PEER_TIETAG = 184, SB_TCB_PEER_HSTLEN = 191, SB_TCB_PEER_HSTNAME = 192,
    SB_TCB_OWN_ITAG = 256, SB_TCB_OWN_ARWND = 260, SB_TCB_OWN_INSTRMS = 264, SB_TCB_OWN_PORT = 266,
    SB_TCB_OWN_ITSN = 268, SB_TCB_OWN_ADDRS = 272, SB_TCB_OWN_TIETAG = 436,
    SB_TCB_OWN_HSTLEN = 443, SB_TCB_OWN_HSTNAME = 444,
    SB_TCB_MAC = 508, SB_TCB_PRIVATE = 524, SB_TCB_SEND = 532, SB_TCB_EXPIRE = 536,
};
constexpr U32 kSbTcbNameRoom = 64;

/* The cookie's fields in memory. */
struct SbTcb {
    struct {
        U32 iTag, a_rwnd, iTsn, cookieLife;
        U16 inStrms, peerPort;
        SbNetAddrLst peerAddrLst;
        U32 peerTieTag;
        U8 hstNameLen;
        U8 peerHstName[kSbTcbNameRoom];
    } tcbInit;
    struct {
        U32 iTag, a_rwnd;
        U16 inStrms, localPort;
        U32 iTsn;
        SbNetAddrLst localAddrLst;
        U32 localTieTag;
        U8 hstNameLen;
        U8 localHstName[kSbTcbNameRoom];
    } tcbInitAck;
    U32 sendTime, expireTime; /* milliseconds since the start of the month */
};

/* The cookie clock: (((day * 24 + hour) * 60 + minute) * 60 + second) * 1000. */
U32 sbCookieTime(const DateTime &dt);

/* RFC 2104 with MD5, for messages of at most kSbHmacMaxMsg octets (a cookie is 540); false for
 * a longer one, with mac zeroed. */
constexpr U32 kSbHmacMaxMsg = 1024;
bool sbHmacMd5(const U8 *key, U32 keyLen, const U8 *msg, U32 len, U8 mac[16]);
/* Whether the n octets are equal, in a time that does not depend on where they differ. */
bool sbMacEqual(const U8 *a, const U8 *b, U32 n);

/* The image of `tcb`, its MAC keyed by `secret` (4 words). */
void sbCookieMake(const SbTcb &tcb, const U32 secret[4], U8 img[kSbCookieLen]);
/* The fields of an image (the MAC is not looked at). */
void sbCookieRead(const U8 img[kSbCookieLen], SbTcb *tcb);

/* Checks of a received cookie, in order. */
enum SbCookieCheck : U8 {
    SB_COOKIE_OK = 0,
    SB_COOKIE_SIZE,  /* not 540 octets: dropped silently */
    SB_COOKIE_MAC,   /* made under neither secret: dropped silently */
    SB_COOKIE_TAG,   /* the packet's tag is not the cookie's own tag: dropped silently */
    SB_COOKIE_PORT,  /* made for another local port: dropped silently */
    SB_COOKIE_STALE, /* past its life, or made "after" now: Stale Cookie ERROR */
};
const char *sbCookieCheckName(SbCookieCheck c);
/* Checks the cookie of a COOKIE ECHO that came with verification tag vTag to localPort at time
 * now, against the current and the previous secrets; fills tcb once the MAC holds, and the
 * staleness (microseconds) when it is stale. */
SbCookieCheck sbCookieCheck(const U8 *cookie, U32 len, U32 vTag, U16 localPort, U32 now,
                            const U32 secret[4], const U32 oldSecret[4], SbTcb *tcb,
                            U32 *staleUs);

} // namespace sigtran

#endif /* SIGTRAN_SB_COOKIE_H */
