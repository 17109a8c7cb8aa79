// The tup module end to end: the launcher starts one board under qemu-ppc with the mtp and tup
// modules loaded, and qztup configures and queries its TUP layer over host channel 29 as the
// host's layer manager would: requests before the general configuration refused, the
// configuration accepted once, read back with the live role, trace masks set and cleared, the
// requests the layer does not serve answered 11, and the layer's alarms in the board's log.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "built_options.h"
#include "e2e_harness.h"
#include "launcher.h"

namespace {

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

TEST(TupE2e, ManagedOverHostChannel29)
{
    struct stat st;
    if (stat(TUP_MODULE, &st) != 0)
        GTEST_SKIP() << "board build not present";
    ASSERT_EQ(chdir(TUP_SOURCE_DIR), 0);
    std::string path = std::string(TUP_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qztup-e2e");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::ParseTopology(e2e::ReadFile(TUP_SOURCE_DIR "/ss7/tup/host/tup.topo"), "tup.topo",
                                        TUP_SOURCE_DIR "/ss7/tup/host", &t, &err))
        << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const std::string b = l.Board("b")->dir;
    const std::string log = b + "/log.txt";
    auto qztup = [&](std::vector<std::string> steps) {
        steps.insert(steps.begin(), {"qztup", "--dir", b});
        qzlaunch::StepResult r = l.RunTool(steps);
        EXPECT_EQ(r.exit, 0) << r.out;
        return r.out;
    };

    // before the general configuration: refused; the first request mounts the dispatcher
    std::string out = qztup({"read", "gen", "mdu", "1", "3"});
    EXPECT_TRUE(Has(out, "read gen: ccode -1 ")) << out;
    EXPECT_TRUE(Has(out, "mdu 1 3: ccode -1 ")) << out;
    EXPECT_TRUE(e2e::Eventually([&] { return Has(e2e::ReadFile(log), "0x22B8 TUP: Ready"); }, 20000)) << e2e::ReadFile(log);

    // accepted once (with a role sent that the board replaces), then answered 11
    out = qztup({"gen", "maxDpcs", "300", "haState", "7", "mcState", "9", "traceFlags", "0x10", "gen", "read", "gen"});
    EXPECT_TRUE(Has(out, "gen maxDpcs 300 haState 7 mcState 9 traceFlags 0x10: ccode 0 ")) << out;
    EXPECT_TRUE(Has(out, "\ngen: ccode 11 ")) << out;
    EXPECT_TRUE(Has(out, "read gen: ccode 0 rvalu 0x0 sapId 0 groupId 0 circId 0 circCnt 0 evntType 2 entType 1; "
                         "maxSaps 1 maxNetSaps 1 maxCircuits 96 qzmonTimeout 3000 maxCircGrp 32 maxOpcs 16 "
                         "maxDpcs 300 maxRoutes 16 alarmLevel 1 poolUpper 0 poolLower 0 timerRes 10 "
                         "traceFlags 0x10 chkptType 0 haState 0 mcState 0 mtpPauseTmr 2"))
        << out;

    // trace masks: answered with the undefined network SAP's code, read back set and cleared
    out = qztup({"trace", "0x84", "on", "read", "gen", "trace", "0x14", "off", "read", "gen"});
    EXPECT_TRUE(Has(out, "trace 0x84 on: ccode 2 rvalu 0x84 ")) << out;
    EXPECT_TRUE(Has(out, "traceFlags 0x94 ")) << out;
    EXPECT_TRUE(Has(out, "trace 0x14 off: ccode 2 ")) << out;
    EXPECT_TRUE(Has(out, "traceFlags 0x80 ")) << out;

    // not served: the route element, status of the general element, the alarm level, operation 7
    out = qztup({"mdu", "1", "10", "mdu", "2", "10", "mdu", "5", "1", "mdu", "15", "1", "mdu", "7", "1", "mdu", "3", "35", "1", "0", "4", "1"});
    for (const char *s : {"mdu 1 10: ccode 11 ", "mdu 2 10: ccode 11 ", "mdu 5 1: ccode 11 ", "mdu 15 1: ccode 11 ",
                          "mdu 7 1: ccode 11 ", "mdu 3 35 1 0 4 1: ccode 11 rvalu 0x0 sapId 1 groupId 0 circId 4 circCnt 1 "})
        EXPECT_TRUE(Has(out, s)) << s << "\n" << out;

    // with flag 4 the dispatcher traces its events and state changes
    out = qztup({"trace", "4", "on", "read", "gen"});
    EXPECT_TRUE(e2e::Eventually([&] { return Has(e2e::ReadFile(log), "0x22B8 lvd (0x"); }, 20000)) << e2e::ReadFile(log);
    std::string text = e2e::ReadFile(log);
    EXPECT_TRUE(Has(text, ")  0101 0811")) << text;
    size_t first = text.find("TUP: Ready");
    EXPECT_EQ(text.find("TUP: Ready", first + 1), std::string::npos) << "mounted twice:\n" << text;
    l.Stop();
}

} // namespace
