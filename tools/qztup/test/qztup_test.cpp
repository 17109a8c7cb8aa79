// qztup's command line and units: options anywhere and as --opt=value, the general
// configuration's defaults and overrides, and the lines of its answers.
#include <gtest/gtest.h>

#include "qztup_args.h"
#include "qztup_unit.h"

namespace {

qztup::Options Parse(std::vector<std::string> words, bool *ok, std::string *err)
{
    std::vector<char *> argv = {const_cast<char *>("qztup")};
    for (std::string &w : words)
        argv.push_back(w.data());
    qztup::Options o;
    *ok = qztup::ParseArgs(static_cast<int>(argv.size()), argv.data(), &o, err);
    return o;
}

TEST(QztupArgs, OptionsAnywhereAndWithEquals)
{
    bool ok = false;
    std::string err;
    qztup::Options o = Parse({"gen", "--dir", "/run/b", "read", "--channel=16", "gen", "--timeout", "500"}, &ok, &err);
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(o.socket, "/run/b/qzdriver.sock");
    EXPECT_EQ(o.channel, 16u);
    EXPECT_EQ(o.timeoutMs, 500);
    EXPECT_EQ(o.words, (std::vector<std::string>{"gen", "read", "gen"}));
    o = Parse({"--help"}, &ok, &err);
    EXPECT_TRUE(ok && o.help);
}

TEST(QztupArgs, BadOptionsNamedWithTheirRange)
{
    struct Case {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"--channel", "256"}, "--channel '256' is not a host channel 0 to 255"},
        {{"--channel=-1"}, "--channel '-1' is not a host channel 0 to 255"},
        {{"--timeout", "x"}, "--timeout 'x' is not a time of 0 to 3600000 ms"},
        {{"--socket"}, "--socket needs a value"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
    };
    for (const Case &c : cases) {
        bool ok = true;
        std::string err;
        Parse(c.words, &ok, &err);
        EXPECT_FALSE(ok);
        EXPECT_EQ(err, c.err);
    }
}

TEST(QztupUnit, GeneralConfigurationDefaultsAndOverrides)
{
    TupGenParms g;
    qztup::InitGenCfg(&g);
    EXPECT_EQ(g.maxSaps, 1);
    EXPECT_EQ(g.maxCircuits, 96u);
    EXPECT_EQ(g.qzmonTimeout, 3000u);
    EXPECT_EQ(g.maxCircGrp, 32);
    EXPECT_EQ(g.timerRes, 10);
    EXPECT_EQ(g.traceFlags, 16u);
    EXPECT_EQ(g.mtpPauseTmr.enable, 1);
    EXPECT_EQ(g.mtpPauseTmr.value, 2);
    EXPECT_EQ(g.dfltGrpCfg.tmr[0].value, 5);   // t20
    EXPECT_EQ(g.dfltGrpCfg.tmr[5].value, 15);  // t26
    EXPECT_EQ(g.dfltGrpCfg.tmr[20].value, 60); // t41
    std::string err;
    EXPECT_TRUE(qztup::SetGenField(&g, "maxDpcs", "300", &err));
    EXPECT_TRUE(qztup::SetGenField(&g, "traceFlags", "0x94", &err));
    EXPECT_TRUE(qztup::SetGenField(&g, "mtpPauseTmr", "0", &err));
    EXPECT_EQ(g.maxDpcs, 300);
    EXPECT_EQ(g.traceFlags, 0x94u);
    EXPECT_EQ(g.mtpPauseTmr.enable, 0);
    EXPECT_FALSE(qztup::SetGenField(&g, "maxSaps", "65536", &err));
    EXPECT_EQ(err, "maxSaps '65536' is not a number of 0 to 65535");
    EXPECT_FALSE(qztup::SetGenField(&g, "nothing", "1", &err));
    EXPECT_EQ(err, "no general configuration field 'nothing'");
}

TEST(QztupUnit, RequestsAndTheirLines)
{
    qztup::Bytes r = qztup::Request(5, 1, 2, 3, 4, 5);
    ASSERT_EQ(r.size(), static_cast<size_t>(TUP_MDU_WIRE_LEN));
    const qztup::Bytes golden = {123, 0, 0, 0, '!', 'M', 'D', 'U', 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 2, 0, 3, 0, 0, 0, 4, 0, 5, 5, 1};
    EXPECT_EQ(qztup::Bytes(r.begin(), r.begin() + static_cast<long>(golden.size())), golden);
    tupMduSetCcode(r.data(), 11);
    EXPECT_EQ(qztup::DescribeHeader(r.data()),
              "ccode 11 rvalu 0x0 sapId 2 groupId 3 circId 4 circCnt 5 evntType 5 entType 1");
    qztup::Bytes t = qztup::TraceRequest(0x84, false);
    EXPECT_EQ(t[TUP_MDU_WIRE(TUP_MDU_RVALU) + 3], 0x84);
    EXPECT_EQ(t[TUP_MDU_WIRE(TUP_MDU_DATA) + 8], 2); // action: clear
    TupGenParms g;
    qztup::InitGenCfg(&g);
    g.haState = 2;
    qztup::Bytes gr = qztup::GenRequest(g);
    EXPECT_EQ(qztup::DescribeGen(gr.data() + TUP_MDU_WIRE(TUP_MDU_DATA)),
              "maxSaps 1 maxNetSaps 1 maxCircuits 96 qzmonTimeout 3000 maxCircGrp 32 maxOpcs 16 "
              "maxDpcs 16 maxRoutes 16 alarmLevel 1 poolUpper 0 poolLower 0 timerRes 10 "
              "traceFlags 0x10 chkptType 0 haState 2 mcState 0 mtpPauseTmr 2");
}

} // namespace
