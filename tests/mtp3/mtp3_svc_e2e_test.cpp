// Signalling links in service on a running board: one board under qemu-ppc whose two
// time-slot ports face each other carries two signalling points of one MTP3 (0x1001 on link 0,
// 0x2002 on link 1). Both links align, pass the link test (SLTM and SLTA each way in the
// capture, "Setting link %d ACTIVE from SLTA" in the log) and T34 repeats it; the MTP3 test user
// binds, is resumed for both destinations and sends unit data to 0x2002 that it receives back
// with their label, spread over the SLS values. Every wait is bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "e2e_harness.h"
#include "launcher.h"

namespace {

constexpr int kGuardMs = 120000;

std::string Output(const std::string &cmd)
{
    std::string out;
    FILE *f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        n++;
    return n;
}

TEST(Mtp3SvcE2e, LinksInServiceTestedAndCarryingUserData)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-svc");
    std::string ee(116, '\0');
    ee[36 + 13] = 8;
    std::ofstream(dir.at("board.eeprom"), std::ios::binary) << ee;
    std::ofstream(dir.at("svc.topo"))
        << "board b " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg qe_loop=cross eeprom=" << dir.at("board.eeprom")
        << "\n"
        << "load b " MTP3TU_MODULE_FILE " --name mtp3tu\n"
        << "load b " MTP_MODULE_FILE " --name mtp --options 0x200\n";
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("svc.topo"), &t, &err)) << err;
    qzlaunch::Options o;
    o.runDir = dir.path;
    o.daemon = QZ_LAUNCH_DAEMON;
    o.boardCmd = QZ_LAUNCH_BOARD_CMD;
    o.toolDir = QZ_LAUNCH_TOOL_DIR;
    o.moduleDir = QZ_LAUNCH_MODULE_DIR;
    o.report = [](const std::string &) {};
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
    qzlaunch::StepResult r = l.RunTool({"qzmtp", "--dir", "@b", "apply", MTP3_DIR "/loop.cfg"});
    ASSERT_EQ(r.exit, 0) << r.out;
    // both links pass the activation test
    ASSERT_TRUE(e2e::Eventually(
        [&] { return has("Setting link 0 ACTIVE from SLTA") && has("Setting link 1 ACTIVE from SLTA"); },
        kGuardMs))
        << log();

    // the test user binds (SAP 0, SIO 0x85) and is resumed for both destinations
    auto tu = [&](const std::string &hex) {
        return l.RunTool({"qzchan", "--dir", "@b", "send", "43", "43", "--hex", hex});
    };
    ASSERT_EQ(tu("00000003600085").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("MTP3TU: bind confirm 0"); }, 30000)) << log();
    // (resumes for destinations that were already accessible come with the bind)
    ASSERT_TRUE(e2e::Eventually(
        [&] { return has("MTP3TU: status 2 for 0x2002") && has("MTP3TU: status 2 for 0x1001"); }, 30000))
        << log();

    // 32 unit data to 0x2002 come back to the user with their label
    ASSERT_EQ(tu("00000009610000200200200a85").exit, 0);
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            tu("0000000162");
            return has("MTP3TU: report rx 32 tx 32");
        },
        30000, 1000))
        << log();
    std::string cap = b->pcap + "/" + b->name + ".pcap";
    EXPECT_TRUE(has("MTP3TU: unit data opc 0x1001 dpc 0x2002 sio 0x85 sls 3"))
        << Output("tshark -r " + cap + " -T fields -e frame.p2p_dir -e mtp2.li -e mtp3.service_indicator -e mtp3.opc -e mtp3.dpc 2>/dev/null | sort | uniq -c");

    // T34 repeats the test (50 ticks): more SLTMs than the activation's
    auto sltms = [&] {
        return Count(Output("tshark -r " + cap + " -Y 'mtp3mg.test.h0 == 1 && mtp3mg.test.h1 == 1' -T fields -e mtp3.opc 2>/dev/null"),
                     "\n");
    };
    ASSERT_TRUE(e2e::Eventually([&] { return sltms() >= 8; }, kGuardMs, 1000)) << sltms();

    // the capture: SLTM and SLTA each way, each with the link's SLC in the SLS and the pattern
    std::string tests = Output("tshark -r " + cap +
                               " -Y 'mtp3.service_indicator == 1' -T fields -e frame.p2p_dir -e mtp3.opc -e mtp3.dpc"
                               " -e mtp3.sls -e mtp3mg.test.h0 -e mtp3mg.test.h1 2>/dev/null");
    // (frame.p2p_dir 0 sent, 1 received; point codes in decimal; SLS 0, the links' SLC)
    for (const char *dir : {"0", "1"})
        for (const char *way : {"\t4097\t8194\t0\t", "\t8194\t4097\t0\t"})
            for (const char *code : {"0x01\t0x01\n", "0x01\t0x02\n"})
                EXPECT_GT(Count(tests, dir + std::string(way) + code), 0) << dir << way << code << tests;
    // unit data spread over more than one SLS
    std::string sls = Output("tshark -r " + cap + " -Y 'mtp3.service_indicator == 5' -T fields -e mtp3.sls 2>/dev/null");
    EXPECT_GE(Count(sls, "\n"), 32) << sls;
    EXPECT_NE(sls.find("15\n"), std::string::npos) << sls;
    l.Stop();
}

} // namespace
