// An INIT answered in one packet: the INIT ACK and its cookie, and each refusal.
#include "sb_init.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace sigtran;

namespace {

using Octets = std::vector<U8>;
const U32 kKey[4] = {0x11, 0x22, 0x33, 0x44};

// The address is a plain number with the first part highest: 0x0a000001 is 10.0.0.1.
CmNetAddr ip(U32 a)
{
    CmNetAddr n{};
    n.type = CM_NETADDR_IPV4;
    n.u.ipv4NetAddr = a;
    return n;
}

// The environment the cases start from: own limits of 16 streams in and 8 out, a time of 1000000
// ms and a cookie life of 60000 ms. Tests change single members of their own copy.
SbInitEnv env()
{
    SbInitEnv e{};
    e.localPort = 2905;
    e.localAddrLst.nmb = 3;
    e.localAddrLst.nAddr[0] = ip(0xc0a80001);
    e.localAddrLst.nAddr[1] = ip(0);           // the wildcard: never announced
    e.localAddrLst.nAddr[2] = ip(0xc0a80002);  // the last one announced too
    e.initARwnd = 65536;
    e.maxNmbInStrms = 16;
    e.maxNmbOutStrms = 8;
    e.altAcceptFlg = TRUE;
    e.cookieLife = 60000;
    e.now = 1000000;
    e.secret = kKey;
    e.newTag = 0x5eed0001;
    return e;
}

// The cases fill this by position, so the order of the members matters. What a case leaves out
// keeps the default, which makes an acceptable INIT.
struct Init {
    U32 tag = 0x0a0b0c0d, rwnd = 0x10000;
    U16 out = 10, in = 20;
    U32 life = 0;
    U32 nmbAddrs = 0;
    std::string name;
    Octets extra; // raw parameters after the known ones
};

// Gives the value of an INIT chunk without its header. The regular part goes through the encoder,
// while the host name and the extra octets are added by hand so that they can be malformed.
Octets value(const Init &i)
{
    SbInitChunk c{};
    c.iTag = i.tag;
    c.a_rwnd = i.rwnd;
    c.outStrms = i.out;
    c.inStrms = i.in;
    c.iTsn = 99;
    // A life of 0 stands for no preservative parameter.
    c.hasPreserve = i.life != 0;
    c.cookieLife = i.life;
    for (U32 k = 0; k < i.nmbAddrs; k++)
        c.addrs.nAddr[c.addrs.nmb++] = ip(0x0a000002 + k);
    Octets v(1024);
    U32 n = sbEncInit(SB_ID_INIT, c, v.data(), U32(v.size()));
    v.resize(sbPad4(n));
    // Removes the 4-octet chunk header, because sbInitAnswer takes the value alone.
    v.erase(v.begin(), v.begin() + 4);
    if (!i.name.empty()) {
        // The length counts the 4-octet header and the closing zero: a name of 64 gives 69. The
        // padding up to 72 is added below and is not counted.
        U32 plen = U32(i.name.size()) + 5;
        Octets p = {0x00, 0x0b, U8(plen >> 8), U8(plen)};
        p.insert(p.end(), i.name.begin(), i.name.end());
        p.push_back(0);
        p.resize(sbPad4(U32(p.size())), 0);
        v.insert(v.end(), p.begin(), p.end());
    }
    // Nothing is padded or checked here, so a case can end the value in the middle of a parameter.
    v.insert(v.end(), i.extra.begin(), i.extra.end());
    return v;
}

// The packet is kept beside its decoded form, so a test can still read the chunk's octets after
// answer() returns.
struct Answer {
    SbInitAnswer a;
    SbPacket p;
    U8 pkt[2048];
};

// Builds the INIT, has it answered and decodes the reply. What holds for any reply is checked
// here: a good checksum, the ports turned round and a single chunk.
void answer(const SbInitEnv &e, const Init &i, Answer *r, U32 room = 2048)
{
    Octets v = value(i);
    CmNetAddr src = ip(0x0a000001);
    sbInitAnswer(e, v.data(), U32(v.size()), src, 5000, r->pkt, room, &r->a);
    // Cleared because a test may use one Answer several times, and with no reply nothing else
    // would overwrite the old packet.
    memset(&r->p, 0, sizeof r->p);
    if (r->a.len > 0) {
        ASSERT_EQ(sbDecPacket(r->pkt, r->a.len, &r->p), SB_DEC_OK);
        EXPECT_TRUE(r->p.checksumOk);
        EXPECT_EQ(r->p.srcPort, 2905);
        EXPECT_EQ(r->p.dstPort, 5000);
        ASSERT_EQ(r->p.nmbChunks, 1);
    }
}

// The four differ in the top two bits of the type, which tell a receiver what to do with a
// parameter it does not know: 00 drops the INIT, 01 stops and reports, 10 skips it, 11 skips and
// reports. The length of 5 covers the header and one octet; three octets of padding follow.
const Octets kPar00 = {0x00, 0x0d, 0x00, 0x05, 0x42, 0, 0, 0};
const Octets kPar01 = {0x40, 0x0d, 0x00, 0x05, 0x42, 0, 0, 0};
const Octets kPar10 = {0x80, 0x0d, 0x00, 0x05, 0x42, 0, 0, 0};
const Octets kPar11 = {0xc0, 0x0d, 0x00, 0x05, 0x42, 0, 0, 0};

TEST(SbInit, RefusalsAndTheirTags)
{
    // vTag is the tag the reply must carry, which is the peer's own. With tag 0 there is none to
    // use and the ABORT goes out with 0. In the dropped rows the value is not looked at.
    struct Case {
        const char *what;
        Init init;
        SbInitVerdict want;
        U32 vTag;
    } cases[] = {
        {"tag 0", {0, 0x10000}, SB_INIT_ABORT, 0},
        {"a_rwnd of only its top bit", {0x0a0b0c0d, 0x80000000}, SB_INIT_ABORT, 0x0a0b0c0d},
        {"no outbound streams", {0x0a0b0c0d, 1, 0, 5}, SB_INIT_ABORT, 0x0a0b0c0d},
        {"no inbound streams", {0x0a0b0c0d, 1, 5, 0}, SB_INIT_ABORT, 0x0a0b0c0d},
        {"a host name of 300", {0x0a0b0c0d, 1, 5, 5, 0, 0, std::string(300, 'h')}, SB_INIT_ABORT,
         0x0a0b0c0d},
        {"a host name of 64", {0x0a0b0c0d, 1, 5, 5, 0, 0, std::string(64, 'h')}, SB_INIT_ABORT,
         0x0a0b0c0d},
        {"an address of 3 octets", {0x0a0b0c0d, 1, 5, 5, 0, 0, "", {0, 5, 0, 7, 1, 2, 3, 0}},
         SB_INIT_ABORT, 0x0a0b0c0d},
        {"parameter 00", {0x0a0b0c0d, 1, 5, 5, 0, 0, "", kPar00}, SB_INIT_DROP, 0},
        {"parameter 01", {0x0a0b0c0d, 1, 5, 5, 0, 0, "", kPar01}, SB_INIT_ERROR, 0x0a0b0c0d},
        {"cut short", {0x0a0b0c0d, 1, 5, 5, 0, 0, "", {0, 5, 0, 8, 1}}, SB_INIT_DROP, 0},
        {"parameter 01 too long to report",
         {0x0a0b0c0d, 1, 5, 5, 0, 0, "", [] {
              Octets p = {0x40, 0x0d, 0x02, 0x04};
              // The parameter is filled to the length it declares, 0x204 or 516 octets, so it is
              // well formed and refused for its size alone.
              p.resize(0x204, 0x42);
              return p;
          }()},
         SB_INIT_DROP, 0},
    };
    for (const Case &c : cases) {
        Answer r;
        answer(env(), c.init, &r);
        EXPECT_EQ(r.a.verdict, c.want) << c.what << ": " << sbInitVerdictName(r.a.verdict);
        // A dropped INIT gets no packet, so there is nothing decoded to look at.
        if (c.want == SB_INIT_DROP) {
            EXPECT_EQ(r.a.len, 0u) << c.what;
            continue;
        }
        ASSERT_GT(r.a.len, 0u) << c.what;
        EXPECT_EQ(r.p.vTag, c.vTag) << c.what;
        const SbChunkRef &ch = r.p.chunk[0];
        SbCauseChunk causes;
        ASSERT_EQ(sbDecCauses(ch.type, ch.flags, ch.val, ch.len - 4U, &causes), SB_DEC_OK);
        ASSERT_EQ(causes.nmbCauses, 1) << c.what;
        if (c.want == SB_INIT_ABORT) {
            EXPECT_EQ(ch.type, SB_ID_ABORT) << c.what;
            EXPECT_EQ(ch.flags, 0) << c.what; // no T bit
            EXPECT_EQ(causes.cause[0].code, SB_CAUSE_INV_PAR) << c.what;
        } else {
            EXPECT_EQ(ch.type, SB_ID_ERROR) << c.what;
            EXPECT_EQ(causes.cause[0].code, SB_CAUSE_UNRECOG_PAR) << c.what;
            ASSERT_EQ(causes.cause[0].len, 5); // the parameter as it came
            // 4 octets of chunk header and 4 of cause header, then the 5 of the parameter.
            EXPECT_EQ(ch.len, 4 + 9);          // its padding not counted
            // The comparison stops at 5 of the 8 octets, since the padding is not part of the
            // report.
            EXPECT_EQ(Octets(causes.cause[0].val, causes.cause[0].val + 5),
                      Octets(kPar01.begin(), kPar01.begin() + 5));
        }
    }
}

TEST(SbInit, InitAckWithItsCookie)
{
    Answer r;
    Init i;
    i.life = 3000;
    i.nmbAddrs = 2;
    answer(env(), i, &r);
    ASSERT_EQ(r.a.verdict, SB_INIT_ACK);
    EXPECT_EQ(r.p.vTag, 0x0a0b0c0du);
    const SbChunkRef &ch = r.p.chunk[0];
    ASSERT_EQ(ch.type, SB_ID_INITACK);
    SbInitChunk ack;
    // The chunk's length includes its 4-octet header, while the decoder is given the value alone.
    ASSERT_EQ(sbDecInit(ch.val, ch.len - 4U, nullptr, &ack), SB_DEC_OK);
    EXPECT_EQ(ack.iTag, 0x5eed0001u);
    EXPECT_EQ(ack.iTsn, 0x5eed0001u);
    EXPECT_EQ(ack.a_rwnd, 65536u);
    // A stream count is the smaller of what one side offers and the other accepts: min(20, 8) is 8
    // here, and min(10, 16) is 10 below.
    EXPECT_EQ(ack.outStrms, 8);  // the peer's 20 inbound, held to the own 8 outbound
    EXPECT_EQ(ack.inStrms, 10);  // the peer's 10 outbound
    ASSERT_EQ(ack.addrs.nmb, 2u); // every own address but the wildcard
    EXPECT_EQ(ack.addrs.nAddr[0].u.ipv4NetAddr, 0xc0a80001u);
    EXPECT_EQ(ack.addrs.nAddr[1].u.ipv4NetAddr, 0xc0a80002u);
    ASSERT_EQ(ack.cookieLen, kSbCookieLen);

    SbTcb t;
    U32 stale;
    const U32 none[4] = {};
    // The cookie must pass the check under the same secret, tag and port. 1063000 is its last good
    // moment: sent at 1000000, the own life of 60000 and the 3000 the peer asked for.
    ASSERT_EQ(sbCookieCheck(ack.cookie, ack.cookieLen, 0x5eed0001, 2905, 1000000 + 63000, kKey,
                            none, &t, &stale),
              SB_COOKIE_OK);
    EXPECT_EQ(t.tcbInit.iTag, 0x0a0b0c0du);
    EXPECT_EQ(t.tcbInit.cookieLife, 3000u);
    EXPECT_EQ(t.expireTime, 1000000u + 60000 + 3000);
    // The packet's source address and the two listed ones.
    ASSERT_EQ(t.tcbInit.peerAddrLst.nmb, 3u); // the source first
    EXPECT_EQ(t.tcbInit.peerAddrLst.nAddr[0].u.ipv4NetAddr, 0x0a000001u);
    EXPECT_EQ(t.tcbInit.peerPort, 5000);
    // The control block has to hold the same limited counts as the INIT ACK, since it is what the
    // cookie brings back.
    EXPECT_EQ(t.tcbInit.inStrms, 8);
    EXPECT_EQ(t.tcbInitAck.inStrms, 10);
    // One millisecond past the expiry.
    EXPECT_EQ(sbCookieCheck(ack.cookie, ack.cookieLen, 0x5eed0001, 2905, 1000000 + 63001, kKey,
                            none, &t, &stale),
              SB_COOKIE_STALE);
    EXPECT_FALSE(r.a.addrDropped);
}

TEST(SbInit, OptionsOfTheAnswer)
{
    // Zero is not a valid tag, so a drawn 0 becomes 1. The address rows count the source too: 7
    // listed make eight, which fit, while 8 listed make nine, and the INIT is still accepted with
    // addrDropped set.
    struct Case {
        const char *what;
        Init init;
        U32 newTag;
        Bool altAccept;
        U32 wantTag, wantLife;
        U16 wantReports;
        Bool dropped;
    } cases[] = {
        {"tag drawn 0", {}, 0, TRUE, 1, 0, 0, FALSE},
        {"preservative ignored", {0x0a0b0c0d, 1, 5, 5, 2000}, 7, FALSE, 7, 0, 0, FALSE},
        {"parameter 10 skipped", {0x0a0b0c0d, 1, 5, 5, 0, 0, "", kPar10}, 7, TRUE, 7, 0, 0, FALSE},
        {"parameter 11 reported", {0x0a0b0c0d, 1, 5, 5, 0, 0, "", kPar11}, 7, TRUE, 7, 0, 1, FALSE},
        {"nine addresses", {0x0a0b0c0d, 1, 5, 5, 0, 8}, 7, TRUE, 7, 0, 0, TRUE},
        {"eight addresses", {0x0a0b0c0d, 1, 5, 5, 0, 7}, 7, TRUE, 7, 0, 0, FALSE},
    };
    for (const Case &c : cases) {
        SbInitEnv e = env();
        e.newTag = c.newTag;
        e.altAcceptFlg = c.altAccept;
        Answer r;
        answer(e, c.init, &r);
        ASSERT_EQ(r.a.verdict, SB_INIT_ACK) << c.what;
        EXPECT_EQ(r.a.tcb.tcbInitAck.iTag, c.wantTag) << c.what;
        EXPECT_EQ(r.a.tcb.tcbInit.cookieLife, c.wantLife) << c.what;
        EXPECT_EQ(r.a.addrDropped, c.dropped) << c.what;
        // the reports travel as Unrecognized Parameter parameters after everything else
        const SbChunkRef &ch = r.p.chunk[0];
        // The length counts the chunk header but val starts behind it, so this is the end of the
        // chunk without its padding.
        const U8 *end = ch.val + ch.len - 4;
        // Type 8 with length 9: its own 4-octet header around the 5 octets of the unknown
        // parameter, the padding left off.
        const Octets wrapped = {0x00, 0x08, 0x00, 0x09, 0xc0, 0x0d, 0x00, 0x05, 0x42};
        // The length is tested first, so that stepping back 9 octets stays behind the chunk header
        // and the 16 fixed octets of an INIT ACK.
        bool reported = ch.len >= 4 + 16 + 9 && Octets(end - 9, end) == wrapped;
        EXPECT_EQ(reported ? 1 : 0, c.wantReports) << c.what;
    }
}

TEST(SbInit, NoRoomSendsNothing)
{
    Answer r;
    // Less than a packet header, exactly a packet header, and a room far too small for the
    // 540-octet cookie: no part of a reply may be reported as sendable.
    for (U32 room : {0u, 11u, 12u, 100u}) {
        answer(env(), Init{}, &r, room);
        EXPECT_EQ(r.a.len, 0u) << room;
    }
    Init zero;
    // A tag of 0 turns the reply into an ABORT: 12 octets of packet header, 4 of chunk and 4 of
    // cause, so 19 is one short.
    zero.tag = 0;
    answer(env(), zero, &r, 19); // an ABORT needs 20
    EXPECT_EQ(r.a.len, 0u);
}

} // namespace

namespace {

// An INIT crossing ours in COOKIE_SENT: the answer carries the association's own tag, and the
// cookie the association's tie tags, which a later COOKIE ECHO must show.
TEST(SbInit, CollisionAnswerCarriesTheOwnTagAndTieTags)
{
    SbInitEnv e = env();
    e.newTag = 0x0000abcd; // the association's own tag, not a new one
    e.localTieTag = 0x11111111;
    e.peerTieTag = 0x22222222;
    Answer r;
    answer(e, Init{}, &r);
    ASSERT_EQ(r.a.verdict, SB_INIT_ACK);
    SbInitChunk ack;
    ASSERT_EQ(sbDecInit(r.p.chunk[0].val, r.p.chunk[0].len - 4U, nullptr, &ack), SB_DEC_OK);
    EXPECT_EQ(ack.iTag, 0x0000abcdu);
    SbTcb t;
    // Reads the fields without checking the MAC or the time. The own tie tag is kept in the INIT
    // ACK half and the peer's in the INIT half.
    sbCookieRead(ack.cookie, &t);
    EXPECT_EQ(t.tcbInitAck.localTieTag, 0x11111111u);
    EXPECT_EQ(t.tcbInit.peerTieTag, 0x22222222u);
}

} // namespace
