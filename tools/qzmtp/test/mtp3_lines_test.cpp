// qzmtp's mtp3 lines: defaults, keys, what show prints applies again to the same image, and
// malformed lines refused with a reason.

#include "mtp3_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Splits at any run of white space, so an empty line gives an empty list, which the malformed
// cases use.
std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string x;
    while (in >> x)
        w.push_back(x);
    return w;
}

// Uses EXPECT because gtest's fatal ASSERT macros need a void function. After a failed parse the
// test goes on, with the line and the reason in its output.
SnMngmt parse(const std::string &line, qzmtp::Mtp3Res res = {})
{
    SnMngmt m;
    std::string err;
    EXPECT_TRUE(qzmtp::mtp3Parse(words(line), 1, res, &m, &err)) << line << ": " << err;
    return m;
}

TEST(Mtp3Lines, GeneralDefaultsAreQ704TimersInTicksOfTheResolution)
{
    SnMngmt m = parse("general spCode1=0x1001");
    EXPECT_EQ(m.hdr.msgType, TCFG);
    EXPECT_EQ(m.hdr.entId.ent, 21);
    EXPECT_EQ(m.hdr.entId.inst, 1);
    EXPECT_EQ(m.hdr.elmId.elmnt, STGEN);
    EXPECT_EQ(m.t.cfg.sp.spCode1, 0x1001u);
    EXPECT_EQ(m.t.cfg.sp.tmr.t15.enb, 1);
    EXPECT_EQ(m.t.cfg.sp.tmr.t15.val, 25); // 2.5 s
    qzmtp::Mtp3Res coarse;
    coarse.sp = 5;
    coarse.lnk = 10;
    SnMngmt c = parse("general", coarse);
    EXPECT_EQ(c.t.cfg.sp.tmr.t15.val, 5);
    SnMngmt l = parse("link 3", coarse);
    EXPECT_EQ(l.t.cfg.dlSap.tmr.t1.val, 1);   // 0.8 s rounds up to one tick of 1 s
    EXPECT_EQ(l.t.cfg.dlSap.tmr.t22.val, 180);
    EXPECT_EQ(l.hdr.elmId.elmntInst1, 3);
    EXPECT_EQ(l.t.cfg.dlSap.spId, 3);
}

// Parses a line, formats the result, parses that again and compares the two. The packed images are
// compared instead of the structures, whose padding may differ between equal values.
TEST(Mtp3Lines, ShowOutputAppliesAgainToTheSameImage)
{
    const char *lines[] = {
        "general spCode1=0x1001 spCode2=0x20304 nmbDLSap=8 nmbMasks=1 mask0=0xFF00 t18=off "
        "tResync=off:7 opcRouting=1 smSelector=0",
        "nsap 2 lnkType=1 opc=0x20304 p3QLen=300 selector=0 region=1 pool=2",
        "link 5 lnkSetId=3 adjDpc=0x2002 lnkPrior=1 t40=30 tst=A5A5C3 tstLen=3 portType=1",
        "linkset 3 opc=0x1001 adjDpc=0x2002 minNmbActLnk=2 cmb=10:0,11:1",
        "route 0x3003 cmbLnkSetId=10 ssf=2 t10=off dir=1",
    };
    for (const char *line : lines) {
        SnMngmt a = parse(line);
        std::string shown = qzmtp::mtp3Format(a);
        SnMngmt b = parse(shown);
        U8 ia[SN_MGMT_LEN], ib[SN_MGMT_LEN];
        snMngmtToImg(&a, ia);
        snMngmtToImg(&b, ib);
        EXPECT_EQ(memcmp(ia, ib, SN_MGMT_LEN), 0) << line << "\n -> " << shown;
    }
    SnMngmt s = parse("linkset 3 cmb=10:0,11:1");
    EXPECT_EQ(s.t.cfg.lnkSet.nmbCmbLnkSet, 2);
    EXPECT_EQ(s.t.cfg.lnkSet.cmbLnkSet[1].cmbLnkSetId, 11);
    EXPECT_EQ(s.t.cfg.lnkSet.lnkSetId, 3);
    // The field changes the element addressed: with active=1 a link line no longer yields STDLSAP.
    SnMngmt act = parse("link 0 active=1");
    EXPECT_EQ(act.hdr.elmId.elmnt, STDLSAP_ACT);
}

TEST(Mtp3Lines, ShowRequestsReadBack)
{
    SnMngmt m;
    std::string err;
    ASSERT_TRUE(qzmtp::mtp3ShowReq(words("route 0x3003 opc=0x1001 dir=2"), 1, &m, &err));
    EXPECT_EQ(m.hdr.elmId.elmntInst3, 1);
    EXPECT_EQ(m.t.cfg.rout.dpc, 0x3003u);
    EXPECT_EQ(m.t.cfg.rout.opc, 0x1001u);
    EXPECT_EQ(m.t.cfg.rout.dir, 2);
    ASSERT_TRUE(qzmtp::mtp3ShowReq(words("link 7"), 1, &m, &err));
    EXPECT_EQ(m.hdr.elmId.elmntInst1, 7);
    // A read-back accepts the keys that pick the element and refuses other words.
    EXPECT_FALSE(qzmtp::mtp3ShowReq(words("link 7 x=1"), 1, &m, &err));
}

TEST(Mtp3Lines, MalformedLinesRefusedWithAReason)
{
    // Covers a missing or non-numeric index, an unknown element or field, a name without a value,
    // numbers out of range, a cmb with one or three parts instead of two, and an odd number of hex
    // digits.
    const char *bad[] = {"",          "gen",          "link",          "link x",
                         "link 1 foo=2", "link 1 msgSize", "link 1 t1=-3", "link 1 lnkType=300",
                         "linkset 1 cmb=1", "linkset 1 cmb=1:2:3", "link 1 tst=ABC",
                         "nsap 99999"};
    for (const char *line : bad) {
        SnMngmt m;
        std::string err;
        EXPECT_FALSE(qzmtp::mtp3Parse(words(line), 1, {}, &m, &err)) << line;
        EXPECT_FALSE(err.empty()) << line;
    }
    EXPECT_STREQ(qzmtp::mtp3ResultText(SN_NO_GEN), "general configuration missing");
}

} // namespace
