// qzmtp's mtp3 lines: defaults, names, what a read back prints applies again to the same image,
// and malformed lines refused with a reason.

#include "mtp3cfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Falls back to a default Line when nothing was parsed, so a failure is reported by the EXPECT
// above and not by indexing an empty vector.
qzmtp::Line one(const std::string &text)
{
    std::vector<qzmtp::Line> lines;
    std::string err;
    EXPECT_TRUE(qzmtp::ParseFile(text, &lines, &err)) << text << ": " << err;
    return lines.empty() ? qzmtp::Line{} : lines[0];
}

// BuildMtp3 returns no status: it works on a line that ParseFile has already checked, so bad input
// shows up as a failure in `one`.
SnMngmt build(const std::string &text, qzmtp::Mtp3Res res = {})
{
    SnMngmt m;
    qzmtp::BuildMtp3(one(text), 1, res, &m);
    return m;
}

TEST(Mtp3Cfg, DefaultsAreQ704TimersInTicksOfTheResolution)
{
    SnMngmt m = build("mtp3 general spCode1 0x1001");
    EXPECT_EQ(m.hdr.msgType, TCFG);
    EXPECT_EQ(m.hdr.entId.ent, 21);
    EXPECT_EQ(m.hdr.entId.inst, 1);
    EXPECT_EQ(m.hdr.elmId.elmnt, STGEN);
    EXPECT_EQ(m.t.cfg.sp.spCode1, 0x1001u);
    EXPECT_EQ(m.t.cfg.sp.tmr.t15.enb, 1);
    EXPECT_EQ(m.t.cfg.sp.tmr.t15.val, 25); // 2.5 s
    qzmtp::Mtp3Res coarse;
    // In tenths of a second: a tick of 0.5 s for the signalling point's timers, so t15 is 5 ticks,
    // and a tick of 1 s for the link's, where 0.8 s is rounded up so that t1 does not become 0.
    coarse.sp = 5;
    coarse.lnk = 10;
    EXPECT_EQ(build("mtp3 general", coarse).t.cfg.sp.tmr.t15.val, 5);
    SnMngmt l = build("mtp3 link 3", coarse);
    EXPECT_EQ(l.t.cfg.dlSap.tmr.t1.val, 1); // 0.8 s: one tick of 1 s
    EXPECT_EQ(l.t.cfg.dlSap.tmr.t22.val, 180);
    EXPECT_EQ(l.hdr.elmId.elmntInst1, 3);
    EXPECT_EQ(l.t.cfg.dlSap.spId, 3);
    EXPECT_EQ(build("mtp3 link 0 active 1").hdr.elmId.elmnt, STDLSAP_ACT);
    // A timer value of 0 switches the timer off; it is not a timer that expires at once.
    EXPECT_EQ(build("mtp3 link 0 t40 0").t.cfg.dlSap.tmr.t40.enb, 0);
}

// The printed line must be valid input and lose nothing, so each element type is taken through
// build, Mtp3Line and build again. The packed images are compared, which leaves structure padding
// out of it.
TEST(Mtp3Cfg, ReadBackLineAppliesAgainToTheSameImage)
{
    const char *lines[] = {
        "mtp3 general spCode1 0x1001 spCode2 0x20304 nmbDLSap 8 nmbMasks 1 mask0 0xFF00 t18 0 "
        "opcRouting 1 smSelector 0",
        "mtp3 nsap 2 lnkType 1 opc 0x20304 p3QLen 300 selector 0 region 1 pool 2",
        "mtp3 link 5 lnkSetId 3 adjDpc 0x2002 lnkPrior 1 t40 30 tst0 0xA5 tstLen 1 portType 1",
        "mtp3 linkset 3 opc 0x1001 adjDpc 0x2002 minNmbActLnk 2 cmb 10 cmbPrior 0 cmb 11 cmbPrior 1",
        "mtp3 route 0x3003 cmbLnkSetId 10 ssf 2 t10 0 dir 1",
    };
    for (const char *text : lines) {
        SnMngmt a = build(text);
        std::string shown = qzmtp::Mtp3Line(a);
        SnMngmt b = build(shown);
        U8 ia[SN_MGMT_LEN], ib[SN_MGMT_LEN];
        snMngmtToImg(&a, ia);
        snMngmtToImg(&b, ib);
        EXPECT_EQ(memcmp(ia, ib, SN_MGMT_LEN), 0) << text << "\n -> " << shown;
    }
    // Names may repeat: each cmb opens a new entry and the cmbPrior after it belongs to that
    // entry, so this line gives two entries, 10 with priority 0 and 11 with priority 1.
    SnMngmt s = build("mtp3 linkset 3 cmb 10 cmbPrior 0 cmb 11 cmbPrior 1");
    EXPECT_EQ(s.t.cfg.lnkSet.nmbCmbLnkSet, 2);
    EXPECT_EQ(s.t.cfg.lnkSet.cmbLnkSet[1].cmbLnkSetId, 11);
    EXPECT_EQ(s.t.cfg.lnkSet.cmbLnkSet[1].lnkSetPrior, 1);
    EXPECT_EQ(s.t.cfg.lnkSet.lnkSetId, 3);
}

TEST(Mtp3Cfg, ReadBackRequests)
{
    SnMngmt m;
    qzmtp::Mtp3ReadBack(one("mtp3 route 0x3003 opc 0x1001 dir 2"), 1, &m);
    EXPECT_EQ(m.hdr.elmId.elmntInst3, 1);
    EXPECT_EQ(m.t.cfg.rout.dpc, 0x3003u);
    EXPECT_EQ(m.t.cfg.rout.opc, 0x1001u);
    EXPECT_EQ(m.t.cfg.rout.dir, 2);
    // An ordinary field such as msgSize does not stop a line from being used for a read-back, so
    // one file can serve both apply and show.
    qzmtp::Mtp3ReadBack(one("mtp3 link 7 msgSize 100"), 1, &m);
    EXPECT_EQ(m.hdr.elmId.elmntInst1, 7);
    EXPECT_EQ(m.hdr.elmId.elmnt, STDLSAP);
}

TEST(Mtp3Cfg, ShippedFileReads)
{
    std::ifstream in(QZMTP_TOPOLOGY_DIR "/mtp3.cfg");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<qzmtp::Line> lines;
    std::string err;
    ASSERT_TRUE(qzmtp::ParseFile(text.str(), &lines, &err)) << err;
    // Also catches a file that could not be opened, since its empty text would give no lines.
    EXPECT_EQ(lines.size(), 6u);
}

// All of these must be refused by ParseFile itself, before anything is built: among them an index
// on general, which takes none, and a cmbPrior with no cmb before it.
TEST(Mtp3Cfg, MalformedLinesRefusedWithAReason)
{
    const char *bad[] = {"mtp3 gen",           "mtp3 link",           "mtp3 general 3",
                         "mtp3 link 1 foo 2",  "mtp3 link 1 t1 -3",   "mtp3 link 1 lnkType 300",
                         "mtp3 linkset 1 cmbPrior 2", "mtp3 nsap 99999", "mtp3 link 1 active 2"};
    for (const char *text : bad) {
        std::vector<qzmtp::Line> lines;
        std::string err;
        EXPECT_FALSE(qzmtp::ParseFile(text, &lines, &err)) << text;
        EXPECT_FALSE(err.empty()) << text;
    }
    EXPECT_STREQ(qzmtp::Mtp3ResultText(SN_NO_GEN), "general configuration missing");
}

} // namespace
