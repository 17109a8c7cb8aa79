// A COOKIE ECHO judged: staleness first, then the tags against the association the peer has.
#include "sb_echo.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sigtran;

namespace {

const U32 kNow[4] = {1, 1, 1, 1}, kPrev[4] = {2, 2, 2, 2};

// The array sits in a struct so that make can return it by value.
struct Made {
    U8 img[kSbCookieLen];
};

// Builds a cookie under the current secret kNow for ports 5000 and 2905. With the defaults it is
// sent at 1000 and good until 6000.
Made make(U32 peerTag, U32 ownTag, U32 localTie, U32 peerTie, U32 sent = 1000, U32 life = 5000)
{
    SbTcb t{};
    t.tcbInit.iTag = peerTag;
    t.tcbInit.peerTieTag = peerTie;
    t.tcbInit.peerPort = 5000;
    t.tcbInitAck.iTag = ownTag;
    t.tcbInitAck.localTieTag = localTie;
    t.tcbInitAck.localPort = 2905;
    t.sendTime = sent;
    t.expireTime = sent + life;
    Made m;
    sbCookieMake(t, kNow, m.img);
    return m;
}

TEST(SbEcho, TagsAgainstTheAssociation)
{
    const SbEchoAssoc as = {true, 0xA1, 0xB1, 0x71, 0x72}; // own, peer, local tie, peer tie
    // The event matters only where the verdict is SB_ECHO_EVENT; the dropped rows carry a filler
    // there.
    struct Case {
        const char *what;
        U32 peerTag, ownTag, localTie, peerTie;
        SbEchoVerdict want;
        SbAsmEvent ev;
    } cases[] = {
        {"both tags: duplicate", 0xB1, 0xA1, 0, 0, SB_ECHO_EVENT, SB_EV_COOKIE_DUP},
        {"own tag only: collision", 0xB2, 0xA1, 0, 0, SB_ECHO_EVENT, SB_EV_COOKIE_COLL},
        {"tie tags: restart", 0xB2, 0xA2, 0x71, 0x72, SB_ECHO_EVENT, SB_EV_COOKIE_RESTART},
        {"wrong tie tags", 0xB2, 0xA2, 0x71, 0x73, SB_ECHO_DROP, SB_EV_ASSOC_REQ},
        {"peer tag only (C)", 0xB1, 0xA2, 0, 0, SB_ECHO_DROP, SB_EV_ASSOC_REQ},
        {"no tags of ours", 0xB2, 0xA2, 0, 0, SB_ECHO_DROP, SB_EV_ASSOC_REQ},
    };
    for (const Case &c : cases) {
        Made m = make(c.peerTag, c.ownTag, c.localTie, c.peerTie);
        SbEcho r;
        U8 out[64];
        // The packet's tag is taken from the row's own tag and the time 2000 is before the expiry
        // of 6000, so the cookie itself passes in each row and the outcome rests on the
        // association's tags.
        sbEchoJudge(m.img, kSbCookieLen, c.ownTag, 2905, 5000, 2000, kNow, kPrev, as, out,
                    sizeof out, &r);
        EXPECT_EQ(r.verdict, c.want) << c.what << ": " << sbEchoVerdictName(r.verdict);
        if (c.want == SB_ECHO_EVENT) {
            EXPECT_EQ(r.event, c.ev) << c.what;
        }
    }
    // no tie tags handed out: cookies with zero tie tags restart nothing
    const SbEchoAssoc plain = {true, 0xA1, 0xB1, 0, 0};
    // Neither tag matches the association, and both tie tags are 0 on both sides. Comparing them
    // for equality alone would report a restart, so zero has to count as no tie tag.
    SbTcb t{};
    t.tcbInit.iTag = 0xB2;
    t.tcbInitAck.iTag = 0xA2;
    SbAsmEvent e;
    EXPECT_FALSE(sbCookieEvent(t, plain, &e));
}

TEST(SbEcho, StaleAnsweredBeforeAnyAssociationIsLookedAt)
{
    const SbEchoAssoc as = {true, 0xA1, 0xB1, 0, 0};
    // Both tags match the association, so a fresh cookie would be a duplicate. It expires at 6000
    // and is judged at 8000, which makes it stale first.
    Made m = make(0xB1, 0xA1, 0, 0, 1000, 5000);
    SbEcho r;
    U8 out[64];
    sbEchoJudge(m.img, kSbCookieLen, 0xA1, 2905, 5000, 8000, kNow, kPrev, as, out, sizeof out, &r);
    ASSERT_EQ(r.verdict, SB_ECHO_STALE);
    // 12 octets of packet header, 4 of chunk header and 8 of cause, the last 4 being the
    // staleness.
    ASSERT_EQ(r.len, 24u);
    SbPacket p;
    ASSERT_EQ(sbDecPacket(out, r.len, &p), SB_DEC_OK);
    EXPECT_TRUE(p.checksumOk);
    EXPECT_EQ(p.vTag, 0xB1u); // the peer's own tag
    EXPECT_EQ(p.srcPort, 2905);
    EXPECT_EQ(p.dstPort, 5000);
    SbCauseChunk c;
    // The chunk's length counts its 4-octet header, while val starts after it.
    ASSERT_EQ(sbDecCauses(p.chunk[0].type, p.chunk[0].flags, p.chunk[0].val, p.chunk[0].len - 4U,
                          &c),
              SB_DEC_OK);
    EXPECT_EQ(p.chunk[0].type, SB_ID_ERROR);
    EXPECT_EQ(c.cause[0].code, SB_CAUSE_STALE);
    EXPECT_EQ(c.cause[0].word, 2000000u); // 2 s past its life

    // One octet short of the 24 needed. The verdict stays the same, but the length of 0 tells the
    // caller there is nothing to send.
    sbEchoJudge(m.img, kSbCookieLen, 0xA1, 2905, 5000, 8000, kNow, kPrev, as, out, 23, &r);
    EXPECT_EQ(r.verdict, SB_ECHO_STALE);
    EXPECT_EQ(r.len, 0u); // no room: nothing sent

    // fresh and no association: a new one
    const SbEchoAssoc none = {};
    // The same cookie at 3000 is inside its life.
    sbEchoJudge(m.img, kSbCookieLen, 0xA1, 2905, 5000, 3000, kNow, kPrev, none, out, sizeof out,
                &r);
    EXPECT_EQ(r.verdict, SB_ECHO_NEW);
    EXPECT_EQ(r.tcb.tcbInit.iTag, 0xB1u);
    // tampered: dropped, nothing said
    m.img[100] ^= 1;
    sbEchoJudge(m.img, kSbCookieLen, 0xA1, 2905, 5000, 8000, kNow, kPrev, none, out, sizeof out,
                &r);
    EXPECT_EQ(r.verdict, SB_ECHO_DROP);
    EXPECT_EQ(r.check, SB_COOKIE_MAC);
    EXPECT_EQ(r.len, 0u);
}

} // namespace
