// Signalling links in service on running boards. Two boards under qemu-ppc on an E1 cable: on
// each an ITU signalling point with a link set of two links on time slots 1 and 2 of trunk 1,
// and an ANSI 24-bit point with a link set of two links on slots 3 and 4. Every link passes the
// link test each way ("Setting link %d ACTIVE from SLTA"; for the ITU links SLTM and SLTA with
// the link's SLC in the capture, and T34's repetitions), the test users are resumed for the
// other points and exchange unit data, over both ITU links by SLS, delivered with their label.
// And one board whose two time-slot ports face each other carries two Japanese (16-bit)
// signalling points of one MTP3 (0x1001 on link 0, 0x2002 on link 1): both links enter service
// at connection, without a link test, and the test user's unit data to 0x2002 come back to it
// with their label. Every wait is bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
using mtp3e2e::Count;

TEST(Mtp3SvcE2e, JapaneseLinksInServiceWithoutTestOnALoopedBoard)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-svc");
    std::ofstream(dir.at("svc.topo"))
        << "board b " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg qe_loop=cross eeprom=" << mtp3e2e::WriteEeprom(dir)
        << "\n"
        << "load b " MTP3TU_MODULE_FILE " --name mtp3tu\n"
        << "load b " MTP_MODULE_FILE " --name mtp --options 0x200\n";
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("svc.topo"), &t, &err)) << err;
    e2e::AtTimerRate(&t, dir);
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    qzlaunch::Launcher l;
    bool up = l.Start(t, o, &err);
    if (!up && err.find("unresolved: mtp1CommAttach;") != std::string::npos)
        GTEST_SKIP() << "kernel image without the MTP1 channel API";
    ASSERT_TRUE(up) << err;
    const qzlaunch::BoardRun *b = l.Board("b");
    ASSERT_NE(b, nullptr);
    auto log = [&] { return e2e::ReadFile(b->logOut); };
    auto has = [&](const std::string &s) { return log().find(s) != std::string::npos; };
    ASSERT_TRUE(e2e::Eventually([&] { return has("MTP3 now Stand-alone"); }, kGuardMs)) << log();

    // the links' two ports on H.100 slots 1 and 2, which the board's loop crosses
    for (const char *n : {"1", "2"}) {
        qzlaunch::StepResult p =
            l.RunTool({"qzswi", "--dir", "@b", "port", n, "64", std::string("h100:0:") + n});
        ASSERT_EQ(p.exit, 0) << p.out;
    }
    qzlaunch::StepResult r = l.RunTool({"qzmtp", "--dir", "@b", "apply", e2e::AtRateFile(MTP3_DIR "/loop_jp.cfg", dir)});
    ASSERT_EQ(r.exit, 0) << r.out;
    // both links in service at connection, without a link test
    ASSERT_TRUE(e2e::Eventually(
        [&] { return has("Setting link 0 ACTIVE from LINK_CONNECT") && has("Setting link 1 ACTIVE from LINK_CONNECT"); },
        kGuardMs))
        << log();
    EXPECT_FALSE(has("ACTIVE from SLTA")) << log();

    // the test user binds (SAP 0, SIO 0x85) and is resumed for both destinations
    auto tu = [&](const std::string &hex) {
        return l.RunTool({"qzchan", "--dir", "@b", "send", "43", "43", "--hex", hex});
    };
    ASSERT_EQ(tu("00000003600085").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("MTP3TU: bind confirm 0"); }, e2e::kGuardMs)) << log();
    // (resumes for destinations that were already accessible come with the bind)
    ASSERT_TRUE(e2e::Eventually(
        [&] { return has("MTP3TU: status 2 for 0x2002") && has("MTP3TU: status 2 for 0x1001"); }, e2e::kGuardMs))
        << log();

    // 32 unit data to 0x2002 come back to the user with their label
    ASSERT_EQ(tu("00000009610000200200200a85").exit, 0);
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            tu("0000000162");
            return has("MTP3TU: report rx 32 tx 32");
        },
        e2e::kGuardMs, 1000))
        << log();
    EXPECT_TRUE(has("MTP3TU: unit data opc 0x1001 dpc 0x2002 sio 0x85 sls 3")) << log();
    l.Stop();
}

TEST(Mtp3SvcE2e, TwoBoardsOnAnE1CableLinkSetOfTwoLinks)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-two");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(mtp3e2e::WriteTwoBoardTopology(dir), &t, &err)) << err;
    e2e::AtTimerRate(&t, dir);
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, o, &err)) << err;
    const mtp3e2e::Boards tools = mtp3e2e::BoardTools(l);
    auto &[log, has, run] = tools;
    // trunk 1 E1 (CRC4 multiframe, HDB3), a timing the line; ports 1 and 2 on its slots 1 and 2
    MTP3_E2E_STEP(mtp3e2e::CableTrunk(tools, {"1", "2", "3", "4"}));
    MTP3_E2E_STEP(mtp3e2e::LoadMtp(tools, {"a", "b"}));
    for (const char *b : {"a", "b"}) {
        qzlaunch::StepResult r = run(b, {"qzmtp", "apply", e2e::AtRateFile(std::string(MTP3_DIR "/two_") + b + ".cfg", dir)});
        ASSERT_EQ(r.exit, 0) << r.out;
    }
    MTP3_E2E_STEP(mtp3e2e::WaitSltaOnFourLinks(tools));

    // the test users: bound, resumed for the other point, 32 unit data each way
    auto tu = [&](const char *b, const std::string &hex) {
        return run(b, {"qzchan", "send", "43", "43", "--hex", hex});
    };
    for (const char *b : {"a", "b"})
        ASSERT_EQ(tu(b, "00000003600085").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 2 for 0x2002 opc 0x1001"); }, e2e::kGuardMs)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("b", "MTP3TU: status 2 for 0x1001 opc 0x2002"); }, e2e::kGuardMs)) << log("b");
    ASSERT_EQ(tu("a", "00000009610000200200200a85").exit, 0);
    ASSERT_EQ(tu("b", "00000009610000100100200a85").exit, 0);
    for (const char *b : {"a", "b"})
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                tu(b, "0000000162");
                return has(b, "MTP3TU: report rx 32 tx 32");
            },
            e2e::kGuardMs, 1000))
            << b << "\n" << log(b);
    EXPECT_TRUE(has("b", "MTP3TU: unit data opc 0x1001 dpc 0x2002 sio 0x85 sls ")) << log("b");
    EXPECT_TRUE(has("a", "MTP3TU: unit data opc 0x2002 dpc 0x1001 sio 0x85 sls ")) << log("a");

    // the same with ANSI 24-bit labels: the users bind SAP 1 too, are resumed for the other
    // ANSI point, and 32 more unit data cross each way
    for (const char *b : {"a", "b"}) {
        ASSERT_EQ(tu(b, "0000000163").exit, 0); // the counts cleared
        ASSERT_EQ(tu(b, "00000003600185").exit, 0);
    }
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 2 for 0x20202 opc 0x10101"); }, e2e::kGuardMs)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("b", "MTP3TU: status 2 for 0x10101 opc 0x20202"); }, e2e::kGuardMs)) << log("b");
    // (the reports of the ITU data seen so far: the ANSI data's report comes after them)
    const int before[2] = {Count(log("a"), "MTP3TU: report rx 32 tx 32"),
                           Count(log("b"), "MTP3TU: report rx 32 tx 32")};
    ASSERT_EQ(tu("a", "00000009610002020200200a85").exit, 0);
    ASSERT_EQ(tu("b", "00000009610001010100200a85").exit, 0);
    for (const char *b : {"a", "b"})
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                tu(b, "0000000162");
                return Count(log(b), "MTP3TU: report rx 32 tx 32") > before[b[0] - 'a'];
            },
            e2e::kGuardMs, 1000))
            << b << "\n" << log(b);
    EXPECT_TRUE(has("b", "MTP3TU: unit data opc 0x10101 dpc 0x20202 sio 0x85 sls ")) << log("b");
    EXPECT_TRUE(has("a", "MTP3TU: unit data opc 0x20202 dpc 0x10101 sio 0x85 sls ")) << log("a");

    // a's capture: per link (MCC channel) and direction, the SLTM and the SLTA with the
    // link's SLC, T34's repetitions, and unit data on both links
    std::string cap = l.Board("a")->pcap + "/a.pcap";
    // the units of a service indicator, one line each: the fields tab-separated
    auto lines = [&](int si, const std::vector<std::string> &fields) {
        e2e::PcapFields p(E2E_TSHARK, cap, fields, {"-Y", "mtp3.service_indicator == " + std::to_string(si)});
        std::vector<std::string> v;
        for (const std::vector<std::string> &r : p.rows) {
            std::string line;
            for (const std::string &f : r)
                line += (line.empty() ? "" : "\t") + f;
            v.push_back(line);
        }
        return v;
    };
    auto tests = [&] {
        return e2e::PcapText(E2E_TSHARK, cap, {"frame.link_nr", "frame.p2p_dir", "mtp3.sls", "mtp3mg.test.h0", "mtp3mg.test.h1"},
                             {"-Y", "mtp3.service_indicator == 1"});
    };
    ASSERT_TRUE(e2e::Eventually([&] { return Count(tests(), "\t0x01\t0x01\n") >= 8; }, kGuardMs, 1000))
        << tests();
    std::string tt = tests();
    // the unit data's links and directions, each as " LINK\tDIR\n"
    std::string units;
    {
        std::set<std::string> ways;
        for (const std::string &line : lines(5, {"frame.link_nr", "frame.p2p_dir"}))
            ways.insert(" " + line + "\n");
        for (const std::string &w : ways)
            units += w;
    }
    // (the ITU links' channels: those of service indicator 1; the ANSI links' test messages
    // have service indicator 2)
    std::vector<std::string> chans;
    for (const std::string &c : lines(1, {"frame.link_nr"}))
        if (std::find(chans.begin(), chans.end(), c) == chans.end())
            chans.push_back(c);
    ASSERT_EQ(chans.size(), 2u) << tt;
    for (const std::string &c : chans)
        for (const char *d : {"0", "1"})
            for (const char *h1 : {"0x01", "0x02"}) {
                bool seen = false;
                for (const char *sls : {"0", "1"})
                    seen |= Count(tt, c + "\t" + d + "\t" + sls + "\t0x01\t" + h1 + "\n") > 0;
                EXPECT_TRUE(seen) << "channel " << c << " dir " << d << " h1 " << h1 << "\n" << tt;
            }
    // each link's SLC (0 and 1) in the SLS of its SLTMs, sent and received
    for (const char *d : {"0", "1"})
        for (const char *sls : {"0", "1"})
            EXPECT_GT(Count(tt, std::string("\t") + d + "\t" + sls + "\t0x01\t0x01\n"), 0) << d << sls << tt;
    for (const std::string &c : chans)
        for (const char *d : {"0", "1"})
            EXPECT_NE(units.find(" " + c + "\t" + d + "\n"), std::string::npos)
                << "unit data on channel " << c << " dir " << d << "\n" << units;
    l.Stop();
}

} // namespace
