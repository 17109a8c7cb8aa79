// MTP2, MTP3's restart and the link test against an independent stack: one board under qemu-ppc
// started by the launcher with an external HDLC port on time slot 16 of trunk 1, where ss7far
// runs libss7's MTP2 and MTP3 (ITU, its own timers) as the adjacent signalling point. The board
// runs its MTP restart (tools/topology/net-far.cfg, here with the link test every 5 s): isolated
// until its link is in service, it restarts then; the restart ends on libss7's TRA (or at T20),
// the board's TRA follows and only then does libss7 (its T21 off) report its link set up, and
// the MTP3 test user, bound before, get its resume for libss7 after the restart's end. SLTM and
// SLTA pass each way, and over the run (15 s; QZ_LIBSS7_RUN_S seconds where that is set) libss7
// asks for no retransmission and reports no sequence error, the link stays in service, and the
// capture decodes without an expert error. With trace on, qzmtp watch prints trace records of
// the units received and sent. The test user on ISUP's service indicator sends an ISUP reset
// (RSC) for CIC 1: libss7 answers it with RLC, which reaches the test user as unit data from
// libss7's point code. Then the link is disabled at MTP3: its SIOS goes on the line at once and
// libss7 takes the link down; enabled again, it realigns with no abnormal BSN at either end.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "e2e_pcap.h"
#include "pcap_file.h"
#include "built_options.h"
#include "launcher.h"
#include "mtp_e2e.h"

namespace {

constexpr int kInServiceMs = e2e::kGuardMs; // MTP2 proving and the link test
using e2e::ReadFile;
using mtpe2e::Has;

int Lines(const std::string &text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// PATH with ss7far's directory first (ss7far.sh finds it there), libss7's own messages into its
// log; false when the builds the tests need are not there.
bool Prepare()
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0 ||
        access(MTP_SS7FAR, X_OK) != 0)
        return false;
    std::string path = std::string(MTP_SS7FAR_DIR) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    setenv("SS7FAR_DEBUG", "0", 0); // (a debug value of the caller's own kept)
    return true;
}

// net-far.cfg with the link test every 5 s (T34 50), in `dir`; its path.
std::string ShortLinkTest(const e2e::TempDir &dir)
{
    std::string cfg = ReadFile(MTP_SOURCE_DIR "/tools/topology/net-far.cfg");
    size_t at = cfg.find(" t34 300");
    if (at != std::string::npos)
        cfg.replace(at, 8, " t34 50");
    std::ofstream(dir.at("net-far-5s.cfg")) << cfg;
    return dir.at("net-far-5s.cfg");
}

// The one-board topology with libss7 on time slot 16 of trunk 1: the board's MTP from `cfg`,
// ss7far's arguments after the point codes `far`; its path.
std::string WriteTopology(const e2e::TempDir &dir, const std::string &cfg, const std::string &far)
{
    std::ofstream(dir.at("l7.topo"))
        << "board b " MTP_SOURCE_DIR "/tools/topology/board1.cfg eeprom=" MTP_SOURCE_DIR
           "/tools/topology/ss7links8.eeprom\n"
        << "hdlc-port b:0:16 far.sock\n"
        << "load b " MTP3TU_MODULE_FILE " --name mtp3tu\n"
        << "load b " MTP_MODULE_FILE " --name mtp --options 0x200\n"
        << "run qzswi --dir @b trunk 1 config 5 4 1\n"
        << "run qzswi --dir @b port 1 64 local:0:16\n"
        << "run " MTP_SOURCE_DIR "/tools/topology/ss7far.sh @b/../far.sock 0x3003 0x1001" << far << "\n"
        << "run qzmtp --dir @b apply " << cfg << "\n";
    return dir.at("l7.topo");
}

// Frames of a capture that match a tshark display filter, by number.
std::vector<long> Frames(const std::string &pcap, const std::string &filter)
{
    return e2e::PcapMatching(MTP_TSHARK, pcap, filter);
}

TEST(Mtp2Libss7E2e, RestartLinkTestAndRealignmentWithLibss7)
{
    if (!Prepare())
        GTEST_SKIP() << "board build or ss7far (libss7) not present";
    int runS = 15; // (QZ_LIBSS7_RUN_S=SECONDS for a longer soak)
    if (const char *s = getenv("QZ_LIBSS7_RUN_S"))
        runS = atoi(s) > 0 ? atoi(s) : runS;

    e2e::TempDir dir{"qzmtp2-libss7"};
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(WriteTopology(dir, ShortLinkTest(dir), ""), &t, &err))
        << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const qzlaunch::BoardRun *b = l.Board("b");
    ASSERT_NE(b, nullptr);
    std::string farLog = dir.at("ss7far.log");
    const std::string cap = b->pcap + "/b.pcap";
    auto status = [&] { return l.RunTool({"qzmtp", "--dir", "@b", "--timeout", "3000", "status", "0"}).out; };
    auto tu = [&](const std::string &hex) {
        return l.RunTool({"qzchan", "--dir", "@b", "send", "43", "43", "--hex", hex});
    };
    // the test user bound at once for service indicator 5 (international network, as libss7
    // runs), before the link is in service
    ASSERT_EQ(tu("00000003600005").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return Has(ReadFile(b->logOut), "MTP3TU: bind confirm 0"); }, e2e::kGuardMs))
        << ReadFile(b->logOut);

    // in service at both ends: our MTP2, and libss7's link set (after its link test), which
    // takes no traffic before the board's TRA (heading 0x17, sent): in the capture already
    const std::string tra = "mtp3.service_indicator == 0 && mtp3mg.h0 == 7 && mtp3mg.h1 == 1 && frame.p2p_dir == ";
    size_t ourTrasAtUp = 0;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            if (!Has(ReadFile(farLog), "ss7far: link set up"))
                return false;
            ourTrasAtUp = Frames(cap, tra + "0").size();
            return true;
        },
        kInServiceMs, 300))
        << ReadFile(farLog) << ReadFile(b->logOut);
    EXPECT_GE(ourTrasAtUp, 1u) << "the board's TRA before libss7's link set up";
    EXPECT_TRUE(Has(status(), "llSt 6\n")) << status();
    ASSERT_TRUE(e2e::Eventually([&] { return Has(ReadFile(b->logOut), "Setting link 0 ACTIVE from SLTA"); },
                                kInServiceMs))
        << ReadFile(b->logOut);
    // the restart ended (status 6) and only then the user got its resume for libss7's point
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Has(ReadFile(b->logOut), "MTP3TU: status 2 for 0x3003 "); }, e2e::kGuardMs))
        << ReadFile(b->logOut);
    {
        const std::string log = ReadFile(b->logOut);
        const size_t ended = log.find("MTP3TU: status 6 "), resumed = log.find("MTP3TU: status 2 for 0x3003 ");
        EXPECT_NE(ended, std::string::npos) << log;
        EXPECT_LT(ended, resumed) << log;
    }

    // traces of the link's units: received (event 1) and sent (event 2)
    e2e::ProcessGroup watch;
    std::string wlog = dir.at("watch.txt");
    ASSERT_TRUE(watch.Start({std::string(QZ_LAUNCH_TOOL_DIR) + "/qzmtp/qzmtp", "--dir", b->dir, "watch",
                             "--count", "6", "--timeout", "30000"},
                            wlog));
    ASSERT_TRUE(e2e::Eventually([&] { return Has(ReadFile(wlog), "watching"); }, kInServiceMs));
    EXPECT_EQ(l.RunTool({"qzmtp", "--dir", "@b", "control", "0", "trace-on"}).out, "result 0\n");
    EXPECT_TRUE(e2e::Eventually([&] { return Lines(ReadFile(wlog)) >= 7; }, kInServiceMs)) << ReadFile(wlog);
    EXPECT_EQ(l.RunTool({"qzmtp", "--dir", "@b", "control", "0", "trace-off"}).out, "result 0\n");
    std::string w = ReadFile(wlog);
    EXPECT_TRUE(Has(w, "trc link 0 evnt 1 len 3")) << w;
    EXPECT_TRUE(Has(w, "trc link 0 evnt 2 len 3")) << w;

    // the ISUP reset: RSC for CIC 1 to 0x3003 until libss7 answers it, its RLC back to the user
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            tu("0000000a6400003003050101" "0012");
            return Has(ReadFile(farLog), "ss7far: RSC on CIC 1: RLC");
        },
        kInServiceMs, 2000))
        << ReadFile(farLog);
    EXPECT_TRUE(e2e::Eventually(
        [&] { return Has(ReadFile(b->logOut), "MTP3TU: unit data opc 0x3003 dpc 0x1001 sio 0x5 "); }, e2e::kGuardMs))
        << ReadFile(b->logOut);

    // the run: FISUs, and the link tests every few seconds each way
    for (int s = 0; s < runS; s += 5) {
        // (the link is checked to stay in service for the whole run)
        std::this_thread::sleep_for(std::chrono::seconds(5));
        ASSERT_TRUE(Has(status(), "llSt 6\n")) << "after " << s + 5 << " s\n" << status() << ReadFile(farLog);
    }
    std::string far = ReadFile(farLog);
    for (const char *bad : {"out of sequence", "retransmission", "bad BSN", "link set down", "libss7:"})
        EXPECT_FALSE(Has(far, bad)) << bad << "\n" << far;
    std::string log = ReadFile(b->logOut);
    for (const char *bad : {"bad BSNs", "bad FIBs", "LinkFailure"})
        EXPECT_FALSE(Has(log, bad)) << bad << "\n" << log;

    // the link disabled at MTP3: its SIOS reaches libss7, which takes the link down; enabled
    // again, both ends realign with no abnormal BSN
    auto since = [](const std::string &path, size_t at) {
        std::string t = ReadFile(path);
        return at < t.size() ? t.substr(at) : std::string();
    };
    size_t farAt = ReadFile(farLog).size(), logAt = ReadFile(b->logOut).size();
    auto mtp3Link = [&](const char *what) {
        return l.RunTool({"qzmtp", "--dir", "@b", "control", "mtp3", "link", "0", what}).exit;
    };
    // away from the board's link tests (every 5 s): right after libss7's answer to one, libss7
    // sends only its repeated FISU, which level 1 filters, so no unit received carries the SIOS
    // out with it; it must go by itself, and libss7 hear it at once
    auto sltasIn = [&] {
        int n = 0;
        for (const qzpcap::Mtp2Unit &u : qzpcap::Mtp2Units(qzpcap::Read(cap)))
            // (SI 1 or 2; H0/H1 after an ITU or an ANSI label)
            n += !u.sent && u.Li() > 2 && u.su.size() > 8 && ((u.su[3] & 0x0F) == 1 || (u.su[3] & 0x0F) == 2) &&
                 (u.su[8] == 0x21 || (u.su.size() > 11 && u.su[11] == 0x21));
        return n;
    };
    const int sltas = sltasIn();
    ASSERT_TRUE(e2e::Eventually([&] { return sltasIn() > sltas; }, e2e::kGuardMs, 20)) << "no SLTA from libss7";
    ASSERT_EQ(mtp3Link("disable"), 0);
    EXPECT_TRUE(e2e::Eventually([&] { return Has(since(farLog, farAt), "ss7far: link set down"); }, 2000))
        << since(farLog, farAt) << since(b->logOut, logAt);
    EXPECT_TRUE(e2e::Eventually([&] { return Has(since(b->logOut, logAt), "Sent SIOS"); }, e2e::kGuardMs))
        << since(b->logOut, logAt);
    farAt = ReadFile(farLog).size();
    logAt = ReadFile(b->logOut).size();
    ASSERT_EQ(mtp3Link("enable"), 0);
    EXPECT_TRUE(e2e::Eventually([&] { return Has(since(farLog, farAt), "ss7far: link set up"); }, kInServiceMs))
        << since(farLog, farAt) << since(b->logOut, logAt);
    EXPECT_TRUE(e2e::Eventually([&] { return Has(status(), "llSt 6\n"); }, e2e::kGuardMs)) << status();
    for (const char *bad : {"bad BSNs", "bad FIBs"})
        EXPECT_FALSE(Has(since(b->logOut, logAt), bad)) << bad << "\n" << since(b->logOut, logAt);
    EXPECT_FALSE(Has(since(farLog, farAt), "bad BSN")) << since(farLog, farAt);
    const std::string gen =
        l.RunTool({"qzmtp", "--dir", "@b", "--timeout", "3000", "stats", "mtp3", "general"}).out;
    const std::string sta =
        l.RunTool({"qzmtp", "--dir", "@b", "--timeout", "3000", "status", "mtp3", "general"}).out;
    l.Stop();

    // libss7 came up on the board's TRA, not at a timer, and took it (its T19 not running); the
    // board counted its TRA
    for (const char *bad : {"T21 timer expired", "while T19"})
        EXPECT_FALSE(Has(far, bad)) << bad << "\n" << far;
    EXPECT_TRUE(Has(sta, "spRst 0\n")) << sta;
    const size_t traTx = gen.find("traTx ");
    ASSERT_NE(traTx, std::string::npos) << gen;
    EXPECT_GE(atoi(gen.c_str() + traTx + 6), 1) << gen;
    // the TRAs in the capture: libss7's, if it sent one, before the board's (the restart ended on
    // it), or none and the board's at T20
    {
        const std::vector<long> theirs = Frames(cap, tra + "1"), ours = Frames(cap, tra + "0");
        ASSERT_FALSE(ours.empty());
        if (!theirs.empty()) {
            EXPECT_LT(theirs.front(), ours.front());
        }
    }

    // the capture: SLTM and SLTA each way (direction 0 sent by the board), no negative
    // acknowledgement from libss7 (its BIB never inverted), nothing tshark flags
    std::string pcap = b->pcap + "/b.pcap";
    e2e::ToolResult r = e2e::RunTool({MTP_TSHARK, "-n", "-r", pcap, "-T", "fields", "-e", "frame.p2p_dir", "-e",
                                      "mtp2.bib", "-e", "_ws.col.Info"});
    ASSERT_EQ(r.exit, 0) << r.out;
    int sltm[2] = {0, 0}, slta[2] = {0, 0}, nack = 0;
    std::string line;
    for (char c : r.out) {
        if (c != '\n') {
            line += c;
            continue;
        }
        int d = line.rfind("1\t", 0) == 0 ? 1 : 0;
        sltm[d] += Has(line, "SLTM");
        slta[d] += Has(line, "SLTA");
        nack += d == 1 && line.rfind("1\t0\t", 0) == 0;
        line.clear();
    }
    // the board repeats its test every few seconds, libss7 tests once at the start
    int tests = runS / 10 > 1 ? runS / 10 : 1;
    EXPECT_GE(sltm[0], tests) << r.out;
    EXPECT_GE(slta[1], tests) << r.out;
    EXPECT_GE(sltm[1], 1) << r.out;
    EXPECT_GE(slta[0], 1) << r.out;
    EXPECT_EQ(nack, 0) << r.out;
    // the disable in the capture: after the link's first MSUs the board's SIOS, and libss7's
    // answer (its own SIOS, or its SIO as it aligns again) before the board's SIO of the enable
    r = e2e::RunTool({MTP_TSHARK, "-n", "-r", pcap, "-T", "fields", "-e", "frame.p2p_dir", "-e", "mtp2.li",
                      "-e", "mtp2.sf"});
    ASSERT_EQ(r.exit, 0) << r.out;
    enum { kBefore, kInService, kSiosSent, kAnswered } at = kBefore;
    std::istringstream units(r.out);
    for (std::string u; at != kAnswered && std::getline(units, u);) {
        int dir = -1, li = -1, sf = -1;
        if (sscanf(u.c_str(), "%d\t%d\t%d", &dir, &li, &sf) < 2)
            continue;
        bool lssu = li == 1 || li == 2;
        if (at == kBefore && li > 2)
            at = kInService;
        else if (at == kInService && dir == 0 && lssu && sf == 3)
            at = kSiosSent;
        else if (at == kSiosSent && dir == 0 && lssu && sf != 3)
            break; // the board aligns again before libss7 heard the SIOS
        else if (at == kSiosSent && dir == 1 && lssu && (sf == 3 || sf == 0))
            at = kAnswered;
    }
    EXPECT_EQ(at, kAnswered) << r.out;
    r = e2e::RunTool({MTP_TSHARK, "-n", "-r", pcap, "-q", "-z", "expert,warn"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_FALSE(Has(r.out, "Malformed")) << r.out;
    EXPECT_FALSE(Has(r.out, "Error")) << r.out;
    EXPECT_FALSE(Has(r.out, "Warning")) << r.out;
}

} // namespace
