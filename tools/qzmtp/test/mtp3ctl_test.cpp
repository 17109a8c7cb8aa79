// qzmtp's MTP3 control, status and statistics commands: the requests the words become, the
// refusals of words that name nothing, the statistics framing and the answer lines.

#include "mtp3ctl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Words = std::vector<std::string>;

// Each row gives a command's words and the header and control fields expected in the image. Link 2
// appears twice to tell the two codes apart: "outage" gives action 27 with subAction 1, "trace-on"
// gives action 1 with subAction 4. The rows for general carry no number and expect instance 0.
TEST(Mtp3Ctl, ControlWords)
{
    struct Case {
        Words w;
        S16 elmnt, inst1;
        U8 action, sub;
    } cases[] = {
        {{"link", "1", "inhibit"}, STDLSAP, 1, 8, 1},
        {{"link", "0", "uninhibit"}, STDLSAP, 0, 9, 1},
        {{"link", "2", "outage"}, STDLSAP, 2, 27, 1},
        {{"link", "2", "trace-on"}, STDLSAP, 2, 1, 4},
        {{"linkset", "3", "deactivate"}, STLNKSET, 3, 12, 1},
        {{"general", "usta-off"}, STGEN, 0, 2, 3},
        {{"general", "restart"}, STGEN, 0, 10, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w[0] + " " + c.w.back());
        SnMngmt m;
        std::string err;
        // A refusal ends the whole test here, since the checks below would otherwise read an image
        // that was never built.
        ASSERT_TRUE(qzmtp::Mtp3Control(c.w, 4, &m, &err)) << err;
        EXPECT_EQ(m.hdr.msgType, TCNTRL);
        EXPECT_EQ(m.hdr.entId.ent, 21);
        EXPECT_EQ(m.hdr.entId.inst, 4);
        EXPECT_EQ(m.hdr.elmId.elmnt, c.elmnt);
        EXPECT_EQ(m.hdr.elmId.elmntInst1, c.inst1);
        EXPECT_EQ(m.t.cntrl.action, c.action);
        EXPECT_EQ(m.t.cntrl.subAction, c.sub);
    }
    SnMngmt m;
    std::string err;
    // A route is keyed by its point code, so the number is looked for in cntrl.dpc and not in
    // elmntInst1 as in the table.
    ASSERT_TRUE(qzmtp::Mtp3Control({"route", "0x2002", "test"}, 0, &m, &err));
    EXPECT_EQ(m.t.cntrl.dpc, 0x2002u);
}

TEST(Mtp3Ctl, WordsNamingNothing)
{
    // One row for each way to go wrong: no words, an unknown element, a missing number, a missing
    // action, actions the element does not have, and a word too many. "inhibit" is good for a link
    // yet refused for general.
    const Words bad[] = {{},
                         {"lnk", "1", "inhibit"},
                         {"link", "inhibit"},
                         {"link", "1"},
                         {"link", "1", "activate"},
                         {"general", "inhibit"},
                         {"link", "1", "inhibit", "now"}};
    for (const Words &w : bad) {
        SnMngmt m;
        std::string err;
        EXPECT_FALSE(qzmtp::Mtp3Control(w, 0, &m, &err));
        // err is new in each turn, so text in it can only come from this refusal.
        EXPECT_FALSE(err.empty());
    }
    SnMngmt m;
    std::string err;
    EXPECT_FALSE(qzmtp::Mtp3Query({"nsap", "0"}, TSTS, 0, &m, &err));
    // A second number is refused for a link, while a route query takes two, the DPC and then the
    // OPC.
    EXPECT_FALSE(qzmtp::Mtp3Query({"link", "0", "1"}, TSSTA, 0, &m, &err));
}

TEST(Mtp3Ctl, QueriesAndTheStatisticsFraming)
{
    SnMngmt m;
    std::string err;
    ASSERT_TRUE(qzmtp::Mtp3Query({"route", "0x2002", "0x1001"}, TSTS, 0, &m, &err)) << err;
    EXPECT_EQ(m.t.sts.s.rout.dpc, 0x2002u);
    EXPECT_EQ(m.t.sts.s.rout.opc, 0x1001u);
    qzmtp::Bytes b = qzmtp::Mtp3StatsBody(m, 0);
    ASSERT_EQ(b.size(), size_t(SN_STS_MSG));
    const uint8_t *img = b.data() + SN_MGMT_PFX;
    EXPECT_EQ(img[2], TSTS);
    EXPECT_EQ(img[13], STROUT);
    const uint8_t *a = img + SN_STS_HEAD;
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 0);
    // The most significant octet comes first: 0x2002 puts 0x20 at a[6] and 0x02 at a[7].
    EXPECT_EQ(a[4 + 2], 0x20); // the route's DPC where the area begins
    EXPECT_EQ(a[4 + 3], 0x02);
    // The second argument comes back in the second octet of the area, 0 above and 1 here.
    EXPECT_EQ(qzmtp::Mtp3StatsBody(m, 1)[SN_MGMT_PFX + SN_STS_HEAD + 1], 1);

    ASSERT_TRUE(qzmtp::Mtp3Query({"link", "3"}, TSSTA, 0, &m, &err));
    EXPECT_EQ(m.hdr.elmId.elmntInst1, 3);
}

TEST(Mtp3Ctl, AnswerLines)
{
    SnMngmt m;
    std::string err;
    // The query's own image is filled in below to stand for the answer, so no board is needed.
    ASSERT_TRUE(qzmtp::Mtp3Query({"link", "1"}, TSSTA, 0, &m, &err));
    m.t.ssta.s.dlSap.state = 2;
    m.t.ssta.s.dlSap.locInhbt = 1;
    std::string s = qzmtp::Mtp3AnswerLines(m);
    EXPECT_NE(s.find("result 0\nstate 2\n"), std::string::npos);
    EXPECT_NE(s.find("\nlocInhbt 1\n"), std::string::npos);
    // elmntInst2 carries the result. When it is not 0 the result line must stand alone, hence the
    // exact comparison.
    m.hdr.elmId.elmntInst2 = 33;
    EXPECT_EQ(qzmtp::Mtp3AnswerLines(m), "result 33\n");

    // The image still holds result 33, so the query must clear it or the counter lines below would
    // not be printed.
    ASSERT_TRUE(qzmtp::Mtp3Query({"link", "1"}, TSTS, 0, &m, &err));
    m.t.sts.s.dlSap.cnt[12] = 7;
    s = qzmtp::Mtp3AnswerLines(m);
    EXPECT_NE(s.find("\nlnkInhTx 7\n"), std::string::npos);
    // A counter left at zero still gets its line.
    EXPECT_NE(s.find("\ndurLnkCong 0\n"), std::string::npos);
}

} // namespace
