// Japanese (16-bit) signalling points on two boards under qemu-ppc on an E1 cable, a link set of
// two links between them: both links enter service at connection without a link test, a route
// test from each side (SRT) is answered (SRA), and the test users are resumed and exchange
// numbered unit data both ways, over both links, delivered with their label and none late.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "e2e_pcap.h"
#include "built_options.h"
#include "launcher.h"
#include "mtp3_e2e.h"

namespace {

using mtp3e2e::kGuardMs;

TEST(Mtp3JpE2e, TwoBoardsJapaneseLinkSetInServiceRouteTestAndTraffic)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-jp");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(mtp3e2e::WriteTwoBoardTopology(dir), &t, &err)) << err;
    e2e::AtTimerRate(&t, dir);
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, o, &err)) << err;
    const mtp3e2e::Boards tools = mtp3e2e::BoardTools(l);
    auto &[log, has, run] = tools;
    MTP3_E2E_STEP(mtp3e2e::CableTrunk(tools, {"1", "2"}));
    MTP3_E2E_STEP(mtp3e2e::LoadMtp(tools, {"a", "b"}));
    for (const char *b : {"a", "b"}) {
        qzlaunch::StepResult r = run(b, {"qzmtp", "apply", e2e::AtRateFile(std::string(MTP3_DIR "/jp_") + b + ".cfg", dir)});
        ASSERT_EQ(r.exit, 0) << r.out;
    }
    // in service at connection, without a link test
    for (const char *b : {"a", "b"})
        ASSERT_TRUE(e2e::Eventually(
            [&] {
                return has(b, "Setting link 0 ACTIVE from LINK_CONNECT") &&
                       has(b, "Setting link 1 ACTIVE from LINK_CONNECT");
            },
            kGuardMs))
            << b << "\n" << log(b);
    for (const char *b : {"a", "b"})
        EXPECT_FALSE(has(b, "ACTIVE from SLTA")) << log(b);

    auto tu = [&](const char *b, const std::string &hex) {
        return run(b, {"qzchan", "send", "43", "43", "--hex", hex});
    };
    for (const char *b : {"a", "b"})
        ASSERT_EQ(tu(b, "00000003600085").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 2 for 0x2002 opc 0x1001"); }, e2e::kGuardMs)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("b", "MTP3TU: status 2 for 0x1001 opc 0x2002"); }, e2e::kGuardMs)) << log("b");

    // a route test from each side, answered
    for (const char *b : {"a", "b"}) {
        qzlaunch::StepResult r = run(b, {"qzmtp", "control", "mtp3", "route", b[0] == 'a' ? "0x2002" : "0x1001", "test"});
        EXPECT_EQ(r.exit, 0) << r.out;
    }
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "Successful SRA message from"); }, e2e::kGuardMs)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("b", "Successful SRA message from"); }, e2e::kGuardMs)) << log("b");

    // 32 numbered unit data each way, none late, with their label
    ASSERT_EQ(tu("a", "00000009610000200200200a85").exit, 0);
    ASSERT_EQ(tu("b", "00000009610000100100200a85").exit, 0);
    for (const char *b : {"a", "b"})
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                tu(b, "0000000162");
                std::string t = log(b);
                size_t at = t.rfind("MTP3TU: report rx 32 tx 32 ");
                return at != std::string::npos && t.compare(t.find('\n', at) - 7, 7, " late 0") == 0;
            },
            e2e::kGuardMs, 1000))
            << b << "\n" << log(b);
    EXPECT_TRUE(has("b", "MTP3TU: unit data opc 0x1001 dpc 0x2002 sio 0x85 sls ")) << log("b");
    EXPECT_TRUE(has("a", "MTP3TU: unit data opc 0x2002 dpc 0x1001 sio 0x85 sls ")) << log("a");

    // a's capture: the user data on both links, each way
    std::string cap = l.Board("a")->pcap + "/a.pcap";
    e2e::PcapFields units(E2E_TSHARK, cap, {"frame.link_nr", "frame.p2p_dir"},
                          {"-o", "mtp3.standard:Japan", "-Y", "mtp3.service_indicator == 5"});
    std::set<std::string> links;
    std::set<std::vector<std::string>> ways;
    for (const std::vector<std::string> &r : units.rows) {
        links.insert(r[0]);
        ways.insert(r);
    }
    EXPECT_EQ(links.size(), 2u) << units.out;
    EXPECT_EQ(ways.size(), 4u) << "both links, both directions\n" << units.out;
    l.Stop();
}

} // namespace
