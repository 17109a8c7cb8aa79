// The tup module end to end: the launcher starts one board under qemu-ppc with the mtp and tup
// modules loaded, and qztup configures and queries its TUP layer over host channel 29 as the
// host's layer manager would: requests before the general configuration refused, the
// configuration accepted once, read back with the live role, trace masks set and cleared, the
// requests the layer does not serve answered 11, the SAPs and circuits defined, read, deleted,
// the application bound through MTP3 and told of maintenance, and the layer's alarms in the
// board's log.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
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
                          "mdu 7 1: ccode 11 ", "mdu 3 35 1 0 4 1: ccode 5 rvalu 0x0 sapId 1 groupId 0 circId 4 circCnt 1 "})
        EXPECT_TRUE(Has(out, s)) << s << "\n" << out;

    // the SAPs and a range of circuits: defined once, read back, maintenance refused while no
    // user is bound, deleted; the network SAP's message trace switched on
    out = qztup({"nsap", "0", "2", "0x1001", "usap", "0", "cirs", "1", "17", "0x2002", "4", "read", "nsap",
                 "0", "read", "cir", "2", "sta", "cir", "2", "blk", "2", "cirs", "1", "17", "0x2002", "4", "opc", "0x1001",
                 "sts", "cir", "3", "del", "1", "4", "read", "cir", "2", "ntrace", "0", "on", "read", "nsap", "0",
                 "nsap", "0", "2", "0x1001", "quiet"});
    for (const char *s :
         {"nsap 0 2 0x1001: ccode 0 ", "usap 0: ccode 0 ", "cirs 1 17 0x2002 4: ccode 0 ",
          "read nsap 0: ccode 0 rvalu 0x0 sapId 0 groupId 0 circId 0 circCnt 0 evntType 2 entType 3; spId 0 mtpSpId 2 "
          "switchType 1 ssf 2 priority 1 orgPointCode 0x1001 traceInd 0",
          "read cir 2: ccode 0 rvalu 0x0 sapId 0 groupId 0 circId 2 circCnt 1 evntType 2 entType 35; circuitId 2 "
          "cic 18 altOrgPointCode 0x1001 dstPointCode 0x2002 groupId 0 numCircs 4 switchType 1 nsapId 0",
          "sta cir 2: ccode 0 ", "; cirState 0x201 callState 0x0", "blk 2: ccode 9 ",
          "\ncirs 1 17 0x2002 4 opc 0x1001: ccode 7 ", "sts cir 3: ccode 0 ", "del 1 4: ccode 0 ",
          "\nread cir 2: ccode 5 ", "ntrace 0 on: ccode 0 rvalu 0x8 ", "orgPointCode 0x1001 traceInd 1",
          "\nnsap 0 2 0x1001: ccode 6 ", "quiet: ccode 0 "})
        EXPECT_TRUE(Has(out, s)) << s << "\n" << out;

    // the application binds once MTP3 has a network SAP for TUP (2): the bind confirm and the
    // role; then maintenance on a circuit reaches it, and the network SAP's message trace is
    // quiet while no circuit sends
    std::ofstream(dir.path + "/mtp3.cfg") << "mtp3 general spCode1 0x1001 nmbDLSap 2 nmbNSap 4 nmbLnkSets 2\n"
                                          << "mtp3 nsap 2 lnkType 2 selector 0\n";
    qzlaunch::StepResult m = l.RunTool({TUP_QZMTP, "--dir", b, "apply", dir.path + "/mtp3.cfg"});
    ASSERT_EQ(m.exit, 0) << m.out;
    out = qztup({"blk", "2", "bind", "7", "0", "listen", "5000", "2", "cirs", "1", "17", "0x2002", "4", "blk", "2",
                 "ubl", "2", "rsc", "3", "listen", "3000", "3", "watch", "300"});
    for (const char *s : {"blk 2: ccode 5 ", "bind 7 0: sent", "listen 5000 2: event 5 subType 0 ",
                          "listen 5000 2: event 122 subType 22 ", "listen 5000 2: 2", "\nblk 2: ccode 0 ",
                          "ubl 2: ccode 0 ", "rsc 3: ccode 0 ", "listen 3000 3: event 123 subType 10 circId 2 ",
                          "listen 3000 3: event 123 subType 11 circId 2 ", "listen 3000 3: event 123 subType 12 circId 3 ",
                          "listen 3000 3: 3", "watch 300: 0"})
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
