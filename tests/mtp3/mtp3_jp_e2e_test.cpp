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
#include "built_options.h"
#include "launcher.h"

namespace {

constexpr int kGuardMs = 120000;

using e2e::Output;

TEST(Mtp3JpE2e, TwoBoardsJapaneseLinkSetInServiceRouteTestAndTraffic)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-jp");
    std::string ee(116, '\0');
    ee[36 + 13] = 8;
    std::ofstream(dir.at("board.eeprom"), std::ios::binary) << ee;
    std::ofstream(dir.at("two.topo"))
        << "board a " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << dir.at("board.eeprom") << "\n"
        << "board b " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << dir.at("board.eeprom") << "\n"
        << "cable a:0 b:0\n";
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("two.topo"), &t, &err)) << err;
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, o, &err)) << err;
    auto log = [&](const char *b) { return e2e::ReadFile(l.Board(b)->logOut); };
    auto has = [&](const char *b, const std::string &s) { return log(b).find(s) != std::string::npos; };
    auto run = [&](const char *b, std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--dir", std::string("@") + b});
        return l.RunTool(args);
    };
    for (const char *b : {"a", "b"}) {
        ASSERT_EQ(run(b, {"qzswi", "trunk", "1", "config", "5", "4", b[0] == 'a' ? "1" : "0"}).exit, 0);
        for (const char *p : {"1", "2"})
            ASSERT_EQ(run(b, {"qzswi", "port", p, "64", std::string("local:0:") + p}).out, "rspcode 0\n");
    }
    for (const char *b : {"a", "b"}) {
        ASSERT_EQ(run(b, {"qzload", "--name", "mtp3tu", MTP3TU_MODULE_FILE}).exit, 0);
        qzlaunch::StepResult r = run(b, {"qzload", "--name", "mtp", "--options", "0x200", MTP_MODULE_FILE});
        if (r.exit != 0 && r.out.find("unresolved: mtp1CommAttach;") != std::string::npos)
            GTEST_SKIP() << "kernel image without the MTP1 channel API";
        ASSERT_EQ(r.exit, 0) << r.out;
    }
    for (const char *b : {"a", "b"})
        ASSERT_TRUE(e2e::Eventually([&] { return has(b, "MTP3 now Stand-alone"); }, kGuardMs)) << log(b);
    for (const char *b : {"a", "b"}) {
        qzlaunch::StepResult r = run(b, {"qzmtp", "apply", std::string(MTP3_DIR "/jp_") + b + ".cfg"});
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
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 2 for 0x2002 opc 0x1001"); }, 30000)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("b", "MTP3TU: status 2 for 0x1001 opc 0x2002"); }, 30000)) << log("b");

    // a route test from each side, answered
    for (const char *b : {"a", "b"}) {
        qzlaunch::StepResult r = run(b, {"qzmtp", "control", "mtp3", "route", b[0] == 'a' ? "0x2002" : "0x1001", "test"});
        EXPECT_EQ(r.exit, 0) << r.out;
    }
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "Successful SRA message from"); }, 30000)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("b", "Successful SRA message from"); }, 30000)) << log("b");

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
            30000, 1000))
            << b << "\n" << log(b);
    EXPECT_TRUE(has("b", "MTP3TU: unit data opc 0x1001 dpc 0x2002 sio 0x85 sls ")) << log("b");
    EXPECT_TRUE(has("a", "MTP3TU: unit data opc 0x2002 dpc 0x1001 sio 0x85 sls ")) << log("a");

    // a's capture: the user data on both links, each way
    std::string cap = l.Board("a")->pcap + "/a.pcap";
    std::string units = Output("tshark -r " + cap + " -o mtp3.standard:Japan" +
                               " -Y 'mtp3.service_indicator == 5' -T fields -e frame.link_nr -e frame.p2p_dir"
                               " 2>/dev/null | sort -u");
    std::set<std::string> links;
    std::vector<std::string> w = e2e::Split(units);
    for (size_t i = 0; i + 1 < w.size(); i += 2)
        links.insert(w[i]);
    EXPECT_EQ(links.size(), 2u) << units;
    EXPECT_EQ(w.size(), 8u) << "both links, both directions\n" << units;
    l.Stop();
}

} // namespace
