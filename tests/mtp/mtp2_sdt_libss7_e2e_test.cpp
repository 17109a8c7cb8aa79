// MTP2 driven by the test SDT user against an independent MTP2: one board under qemu-ppc
// started by the launcher with an external HDLC port on time slot 16 of trunk 1, where ss7far
// runs libss7 (ITU) as the far end of the link; MTP2 alone on the board (no MTP3: libss7's link
// test goes unanswered, and ss7far keeps it from restarting the link). The test user binds and
// connects the link: libss7 reports its MTP2 link up and the user gets ConCfm; the link then
// carries FISUs for a minute (15 s under CI; QZ_LIBSS7_RUN_S seconds where that is set) with no
// failure at either end. libss7 put in alarm and out of it again starts its alignment afresh
// (in alarm its MTP2 goes on sending FISUs; out of it, SIO): the user gets DiscInd reason 7
// (SIO or SIOS received in service), connects again and the link aligns. The user's DiscReq puts SIOS on the line and libss7 takes
// its MTP2 link down; connected again, both ends realign. The capture decodes without an FCS,
// malformed or expert error. Every wait is bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"
#include "mtp_e2e.h"

namespace {

using e2e::ReadFile;
using mtpe2e::Count;
using mtpe2e::Has;
using mtpe2e::kGuardMs;

std::string Hex(unsigned v, int octets)
{
    char b[16];
    snprintf(b, sizeof b, "%0*x", 2 * octets, v);
    return b;
}

// A command line into ss7far's FIFO (it holds the FIFO open, so the open does not wait).
bool FarCommand(const std::string &fifo, const std::string &command)
{
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    std::string line = command + "\n";
    bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return ok;
}

TEST(Mtp2SdtLibss7E2e, TestUserLinkWithLibss7InServiceAlarmAndDisconnect)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(SDTTU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    if (access(MTP_SS7FAR, X_OK) != 0)
        GTEST_SKIP() << "ss7far not built (libss7 missing)";
    std::string path = std::string(MTP_SS7FAR_DIR) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    setenv("SS7FAR_DEBUG", "0", 0); // libss7's own messages into its log (more where it is set)
    int runS = 15; // (QZ_LIBSS7_RUN_S=SECONDS for a longer soak)
    if (const char *s = getenv("QZ_LIBSS7_RUN_S"))
        runS = atoi(s) > 0 ? atoi(s) : runS;

    e2e::TempDir dir{"qzsdt-libss7"};
    // libss7 proves with emergency (SIE), so both ends take the short period; where ours ends
    // first, our FISU reaches libss7 still proving, and it aligns afresh: ours is longer
    std::ofstream(dir.at("mtp2.cfg")) << "mtp2 link 0 portNum 1 portType 4 swtch 2 provEmrgcy 10\n";
    std::string fifo = dir.at("far.ctl");
    std::ofstream(dir.at("l7.topo"))
        << "board b " MTP_SOURCE_DIR "/tools/topology/board1.cfg eeprom=" MTP_SOURCE_DIR
           "/tools/topology/ss7links8.eeprom\n"
        << "hdlc-port b:0:16 far.sock\n"
        << "load b " SDTTU_MODULE_FILE " --name sdttu\n"
        << "load b " MTP_MODULE_FILE " --name mtp --options 0x200\n"
        << "run qzswi --dir @b trunk 1 config 5 4 1\n"
        << "run qzswi --dir @b port 1 64 local:0:16\n"
        << "run " MTP_SOURCE_DIR "/tools/topology/ss7far.sh @b/../far.sock 0x3003 0x1001 control " << fifo
        << " nomtp3\n"
        << "run qzmtp --dir @b apply " << dir.at("mtp2.cfg") << "\n";
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("l7.topo"), &t, &err)) << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const qzlaunch::BoardRun *b = l.Board("b");
    ASSERT_NE(b, nullptr);
    std::string farLog = dir.at("ss7far.log");
    auto far = [&] { return ReadFile(farLog); };
    auto log = [&] { return ReadFile(b->logOut); };
    auto tu = [&](unsigned ev, const std::string &body) {
        std::string hex = Hex(static_cast<unsigned>(1 + body.size() / 2), 4) + Hex(ev, 1) + body;
        return l.RunTool({"qzchan", "--dir", "@b", "send", "44", "44", "--hex", hex}).exit;
    };
    // MSUs our MTP2 has received (libss7's MTP3 sends its link test at each link up)
    auto msusIn = [&] {
        std::string out = l.RunTool({"qzmtp", "--dir", "@b", "stats", "0"}).out;
        size_t p = out.find("mRx ");
        return p == std::string::npos ? -1L : atol(out.c_str() + p + 4);
    };
    auto inService = [&] {
        return Has(l.RunTool({"qzmtp", "--dir", "@b", "--timeout", "3000", "status", "0"}).out, "llSt 6\n");
    };
    // connected (normal proving): ConCfm number `n` at the user and libss7's link up number `n`
    auto connected = [&](int n) {
        return e2e::Eventually(
            [&] { return Count(log(), "SDTTU: ConCfm 0") >= n && Count(far(), "ss7far: MTP2 link up") >= n; },
            kGuardMs);
    };

    ASSERT_TRUE(e2e::Eventually(
        [&] { return tu(0x70, "0000") == 0 && e2e::Eventually([&] { return Has(log(), "SDTTU: BndCfm 0"); }, 3000); },
        kGuardMs, 2000))
        << log();
    ASSERT_EQ(tu(0x71, "000004"), 0);
    ASSERT_TRUE(connected(1)) << log() << far();
    EXPECT_TRUE(inService());

    // the hold: FISUs both ways, no failure at either end
    for (int s = 0; s < runS; s += 5) {
        // (the link is checked to stay in service for the whole hold)
        std::this_thread::sleep_for(std::chrono::seconds(5));
        ASSERT_TRUE(inService()) << "after " << s + 5 << " s\n" << log() << far();
    }
    EXPECT_FALSE(Has(log(), "SDTTU: DiscInd")) << log();
    EXPECT_EQ(Count(far(), "ss7far: MTP2 link down"), 0) << far();
    EXPECT_EQ(Count(far(), "ss7far: MTP2 link up"), 1) << far();
    for (const char *bad : {"bad BSNs", "bad FIBs", "LinkFailure"})
        EXPECT_FALSE(Has(log(), bad)) << bad << "\n" << log();

    // libss7 in alarm and out of it: its SIO fails our end (reason 7); connected again, both
    // align
    ASSERT_TRUE(FarCommand(fifo, "alarm"));
    ASSERT_TRUE(e2e::Eventually([&] { return Has(far(), "ss7far: link in alarm"); }, e2e::kGuardMs)) << far();
    // libss7 in alarm sends FISUs still: the link stays in service a while
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(inService());
    ASSERT_TRUE(FarCommand(fifo, "noalarm"));
    ASSERT_TRUE(e2e::Eventually([&] { return Has(far(), "ss7far: link out of alarm"); }, e2e::kGuardMs)) << far();
    ASSERT_TRUE(e2e::Eventually([&] { return Has(log(), "SDTTU: DiscInd 0 reason 7"); }, e2e::kGuardMs)) << log() << far();
    EXPECT_EQ(Count(log(), "SDTTU: DiscInd"), 1) << log();
    long msus = msusIn();
    ASSERT_EQ(tu(0x71, "000004"), 0);
    ASSERT_TRUE(connected(2)) << log() << far();
    // libss7's link test arrives and is acknowledged before our end goes: libss7 keeps T7 for
    // an unacknowledged MSU through the link's failure, and it would stop the realignment
    EXPECT_TRUE(e2e::Eventually([&] { return msusIn() > msus; }, e2e::kGuardMs)) << msusIn();

    // our DiscReq: SIOS on the line, libss7's link goes down; connected again, both realign
    int downs = Count(far(), "ss7far: MTP2 link down");
    ASSERT_EQ(tu(0x72, "0000" "0000"), 0);
    EXPECT_TRUE(e2e::Eventually([&] { return Count(far(), "ss7far: MTP2 link down") > downs; }, e2e::kGuardMs)) << far();
    ASSERT_EQ(tu(0x71, "000004"), 0);
    ASSERT_TRUE(connected(3)) << log() << far();
    EXPECT_TRUE(inService());
    EXPECT_EQ(Count(log(), "SDTTU: DiscInd"), 1) << log();
    for (const char *bad : {"out of sequence", "retransmission", "bad BSN", "libss7:"})
        EXPECT_FALSE(Has(far(), bad)) << bad << "\n" << far();
    for (const char *bad : {"bad BSNs", "bad FIBs"})
        EXPECT_FALSE(Has(log(), bad)) << bad << "\n" << log();
    std::string pcap = b->pcap + "/b.pcap";
    l.Stop();

    // the capture: FISUs each way, libss7's SIO after its alarm and our SIOS (the failure it
    // gave, and the DiscReq), and nothing tshark flags
    e2e::ToolResult r = e2e::RunTool({MTP_TSHARK, "-n", "-r", pcap, "-T", "fields", "-e", "frame.p2p_dir", "-e",
                                      "mtp2.li", "-e", "mtp2.sf"});
    ASSERT_EQ(r.exit, 0) << r.out;
    int fisu[2] = {0, 0}, sios[2] = {0, 0}, sio[2] = {0, 0};
    std::istringstream units(r.out);
    for (std::string u; std::getline(units, u);) {
        int d = -1, li = -1, sf = -1;
        if (sscanf(u.c_str(), "%d\t%d\t%d", &d, &li, &sf) < 2 || d < 0 || d > 1)
            continue;
        fisu[d] += li == 0;
        sios[d] += (li == 1 || li == 2) && sf == 3;
        sio[d] += (li == 1 || li == 2) && sf == 0;
    }
    EXPECT_GT(fisu[0], 0) << r.out;
    EXPECT_GT(fisu[1], 0) << r.out;
    EXPECT_GT(sios[0], 0) << r.out;
    EXPECT_GT(sio[1], 0) << r.out;
    for (const char *level : {"expert,warn", "expert,error"}) {
        r = e2e::RunTool({MTP_TSHARK, "-n", "-r", pcap, "-q", "-z", level});
        EXPECT_EQ(r.exit, 0) << r.out;
        for (const char *bad : {"Malformed", "Errors (", "Warnings (", "FCS", "Bad"})
            EXPECT_FALSE(Has(r.out, bad)) << level << ": " << r.out;
    }
}

} // namespace
