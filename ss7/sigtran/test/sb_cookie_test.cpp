// The state cookie: the keyed MAC against RFC 2104's vectors, the image's layout, and each check
// of a returned cookie.
#include "sb_cookie.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace sigtran;

namespace {

// The high half of each octet comes first, so the text reads in the order the octets lie in
// memory.
std::string hexOf(const U8 *d, size_t n)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += kHex[d[i] >> 4];
        s += kHex[d[i] & 15];
    }
    return s;
}

TEST(SbCookie, HmacMd5Vectors)
{
    struct Case {
        std::string key, msg, want;
    } cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        // a key longer than the block is hashed first
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    };
    for (const Case &c : cases) {
        U8 mac[16];
        EXPECT_TRUE(sbHmacMd5(reinterpret_cast<const U8 *>(c.key.data()), U32(c.key.size()),
                              reinterpret_cast<const U8 *>(c.msg.data()), U32(c.msg.size()), mac));
        EXPECT_EQ(hexOf(mac, 16), c.want) << c.msg;
    }
    // One octet longer than the limit, so the refused length below still lies inside the array. It
    // serves as key and message both.
    static U8 big[kSbHmacMaxMsg + 1];
    U8 mac[16];
    EXPECT_TRUE(sbHmacMd5(big, 16, big, kSbHmacMaxMsg, mac));
    // The call before left a real MAC in mac. One octet too many must return false and also clear
    // the output, so that a caller who ignores the result holds zeros and not an old MAC.
    EXPECT_FALSE(sbHmacMd5(big, 16, big, kSbHmacMaxMsg + 1, mac));
    EXPECT_EQ(hexOf(mac, 16), std::string(32, '0'));
}

TEST(SbCookie, MacEqual)
{
    U8 a[16] = {}, b[16] = {};
    EXPECT_TRUE(sbMacEqual(a, b, 16));
    // The first, a middle and the last octet are tried, so a comparison that stops short or starts
    // late is caught. The octet is put back to 0 each time so that a single difference is tested.
    for (int i : {0, 7, 15}) {
        b[i] = 0x80;
        EXPECT_FALSE(sbMacEqual(a, b, 16)) << i;
        b[i] = 0;
    }
}

// The checks below are given kSecret as the current secret and kOld as the previous one. kOlder is
// passed to no check, so its cookie must fail.
const U32 kSecret[4] = {1, 2, 3, 4}, kOld[4] = {5, 6, 7, 8}, kOlder[4] = {9, 10, 11, 12};

// A control block with different values in neighbouring fields, so that a field written to the
// wrong place shows in the image.
SbTcb sample()
{
    SbTcb t{};
    t.tcbInit.iTag = 0x01020304;
    t.tcbInit.a_rwnd = 0x10000;
    t.tcbInit.iTsn = 77;
    t.tcbInit.cookieLife = 1000;
    t.tcbInit.inStrms = 3;
    t.tcbInit.peerPort = 5000;
    t.tcbInit.peerAddrLst.nmb = 2;
    t.tcbInit.peerAddrLst.nAddr[0].type = CM_NETADDR_IPV4;
    t.tcbInit.peerAddrLst.nAddr[0].u.ipv4NetAddr = 0x0a000001;
    t.tcbInit.peerAddrLst.nAddr[1].type = CM_NETADDR_IPV6;
    t.tcbInit.peerAddrLst.nAddr[1].u.ipv6NetAddr[15] = 1;
    t.tcbInit.peerTieTag = 0xaaaa;
    // This tag and the local port 2905 are what a returning packet has to show; the check compares
    // them with the values in the cookie.
    t.tcbInitAck.iTag = 0xcafef00d;
    t.tcbInitAck.a_rwnd = 0x8000;
    t.tcbInitAck.inStrms = 4;
    t.tcbInitAck.localPort = 2905;
    t.tcbInitAck.iTsn = 0xcafef00d;
    t.tcbInitAck.localTieTag = 0xbbbb;
    t.tcbInitAck.hstNameLen = 5;
    memcpy(t.tcbInitAck.localHstName, "board", 5);
    t.sendTime = 100000;
    // The expiry is set outright, 60000 after the sending, and does not follow from the cookieLife
    // of 1000. The check goes by this value: 160000 is still good and 160001 is stale.
    t.expireTime = 160000;
    return t;
}

TEST(SbCookie, ImageLayoutAndReadBack)
{
    SbTcb t = sample();
    U8 img[kSbCookieLen];
    sbCookieMake(t, kSecret, img);
    // The numbers are big-endian and packed without gaps: tag, window, TSN 77 as 4d, life 1000 as
    // 3e8, then 3 streams and port 5000 as 1388 in two octets each.
    EXPECT_EQ(hexOf(img, 20), "01020304000100000000004d000003e800031388");
    EXPECT_EQ(hexOf(img + 20, 8), "0000000200000004");  // two addresses, the first IPv4
    EXPECT_EQ(hexOf(img + 28, 4), "0a000001");
    // An address entry takes 20 octets, 4 of type and 16 of address, so the second begins at 24 +
    // 20 = 44. Eight such entries end at 184, where the peer's tie tag follows.
    EXPECT_EQ(hexOf(img + 44, 4), "00000006");
    EXPECT_EQ(hexOf(img + 184, 4), "0000aaaa");
    EXPECT_EQ(hexOf(img + 256, 16), "cafef00d0000800000040b59cafef00d");
    EXPECT_EQ(hexOf(img + 436, 8), "0000bbbb00000005");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(img + 444), 5), "board");
    EXPECT_EQ(hexOf(img + 524, 16), "0000000000000000000186a000027100"); // no secret; the times
    SbTcb r;
    sbCookieRead(img, &r);
    U8 again[kSbCookieLen];
    // Making the image again from what was read, with the same secret, must give the same 540
    // octets, MAC included. A field lost in reading would change them.
    sbCookieMake(r, kSecret, again);
    EXPECT_EQ(memcmp(img, again, kSbCookieLen), 0);
    EXPECT_EQ(r.tcbInit.peerAddrLst.nAddr[1].u.ipv6NetAddr[15], 1);
}

TEST(SbCookie, ChecksInOrder)
{
    SbTcb t = sample();
    U8 cur[kSbCookieLen], old[kSbCookieLen], older[kSbCookieLen], tampered[kSbCookieLen];
    sbCookieMake(t, kSecret, cur);
    sbCookieMake(t, kOld, old);
    sbCookieMake(t, kOlder, older);
    memcpy(tampered, cur, kSbCookieLen);
    // One bit of the peer's window changes while the MAC stays as it was made.
    tampered[SB_TCB_PEER_ARWND] ^= 1;
    // Each row departs from the fresh cookie in one respect. Times are in milliseconds and the
    // staleness in microseconds: 162000 - 160000 = 2000 ms gives 2000000. 5000000 ms late would be
    // 5000000000, over 32 bits, so the largest U32 is reported. A now of 40000 is below the expiry
    // but also before the sending at 100000, and counts as stale.
    struct Case {
        const char *what;
        const U8 *cookie;
        U32 len, vTag;
        U16 port;
        U32 now;
        SbCookieCheck want;
        U32 stale;
    } cases[] = {
        {"fresh", cur, 540, 0xcafef00d, 2905, 120000, SB_COOKIE_OK, 0},
        {"previous secret", old, 540, 0xcafef00d, 2905, 120000, SB_COOKIE_OK, 0},
        {"two secrets back", older, 540, 0xcafef00d, 2905, 120000, SB_COOKIE_MAC, 0},
        {"tampered", tampered, 540, 0xcafef00d, 2905, 120000, SB_COOKIE_MAC, 0},
        {"539 octets", cur, 539, 0xcafef00d, 2905, 120000, SB_COOKIE_SIZE, 0},
        {"541 octets", cur, 541, 0xcafef00d, 2905, 120000, SB_COOKIE_SIZE, 0},
        {"wrong tag", cur, 540, 0xcafef00e, 2905, 120000, SB_COOKIE_TAG, 0},
        {"wrong port", cur, 540, 0xcafef00d, 2906, 120000, SB_COOKIE_PORT, 0},
        {"at its expiry", cur, 540, 0xcafef00d, 2905, 160000, SB_COOKIE_OK, 0},
        {"1 ms later", cur, 540, 0xcafef00d, 2905, 160001, SB_COOKIE_STALE, 1000},
        {"2 s later", cur, 540, 0xcafef00d, 2905, 162000, SB_COOKIE_STALE, 2000000},
        {"the month turned", cur, 540, 0xcafef00d, 2905, 40000, SB_COOKIE_STALE, 60000000},
        {"hours late", cur, 540, 0xcafef00d, 2905, 160000 + 5000000, SB_COOKIE_STALE,
         0xffffffffu},
    };
    for (const Case &c : cases) {
        // One octet more than a cookie, so the row with length 541 stays inside the buffer.
        U8 buf[541] = {};
        memcpy(buf, c.cookie, kSbCookieLen);
        SbTcb got;
        // Starting from 7 shows that the staleness is written on each outcome, as 0 where the
        // cookie is not stale.
        U32 stale = 7;
        SbCookieCheck r =
            sbCookieCheck(buf, c.len, c.vTag, c.port, c.now, kSecret, kOld, &got, &stale);
        EXPECT_EQ(r, c.want) << c.what << ": " << sbCookieCheckName(r);
        EXPECT_EQ(stale, c.stale) << c.what;
        if (r == SB_COOKIE_OK) {
            EXPECT_EQ(got.tcbInit.iTag, 0x01020304u) << c.what;
        }
    }
}

TEST(SbCookie, TimeFromTheBoardClock)
{
    DateTime last{};
    last.day = 31;
    last.hour = 23;
    last.min = 59;
    last.sec = 59;
    last.tenths = 9;
    DateTime first{};
    first.day = 1;
    // Milliseconds counted from the day of the month, with the tenths left out: the result is
    // 2764799000, which fits a U32 but not a signed 32-bit number.
    EXPECT_EQ(sbCookieTime(last), ((31u * 24 + 23) * 60 + 59) * 60000 + 59000);
    // The day is used as it stands, so midnight on the 1st is one full day, not 0.
    EXPECT_EQ(sbCookieTime(first), 86400000u);
    EXPECT_LT(sbCookieTime(first), sbCookieTime(last)); // a cookie of the 31st is stale on the 1st
}

} // namespace
