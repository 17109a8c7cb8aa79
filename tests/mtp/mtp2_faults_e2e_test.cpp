// MTP2's error correction between two boards under qemu-ppc on an E1 cable, started once by the
// launcher, with faults injected through the boards' fault sockets: MTP2 and MTP3 on each
// (0x1001 and 0x2002, one link on slot 1 of trunk 1, basic error correction), and the MTP3 test
// user sending numbered unit data each way. Under a bit-error rate on both receive paths every
// unit datum arrives exactly once, the ends ask for retransmission and send again (the capture
// shows MSUs sent twice and inverted BIBs), and the link stays in service; a high error rate
// fails the link through the SUERM, and it aligns again and carries traffic once the path is
// clean; a local processor outage sends SIPO and its recovery brings the traffic back. Every
// wait is bounded.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "pcap_file.h"
#include "built_options.h"
#include "launcher.h"
#include "mtp_e2e.h"

namespace {

using e2e::ReadFile;
using mtpe2e::Count;
using mtpe2e::Has;
using mtpe2e::kGuardMs;

// The last test user report of a board's log ("rx N tx M ...").
std::string LastReport(const std::string &log)
{
    size_t p = log.rfind("MTP3TU: report ");
    if (p == std::string::npos)
        return "";
    size_t e = log.find('\n', p);
    return log.substr(p + 15, e == std::string::npos ? std::string::npos : e - p - 15);
}

std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> f(1);
    for (char c : line) {
        if (c == '\t')
            f.emplace_back();
        else
            f.back() += c;
    }
    return f;
}

TEST(Mtp2FaultsE2e, ErrorCorrectionUnderBitErrorsSuermFailureAndProcessorOutage)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir{"qzmtp2-faults"};
    {
        std::string topo;
        for (const char *b : {"a", "b"})
            topo += std::string("board ") + b + " " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" QZ_LAUNCH_TOPOLOGY_DIR
                    "/ss7links8.eeprom\n";
        topo += "cable a:0 b:0\n";
        for (const char *b : {"a", "b"})
            topo += std::string("load ") + b + " " MTP3TU_MODULE_FILE " --name mtp3tu\nload " + b +
                    " " MTP_MODULE_FILE " --name mtp --options 0x200\n";
        topo += "run qzswi --dir @a trunk 1 config 5 4 1\nrun qzswi --dir @b trunk 1 config 5 4 0\n"
                "run qzswi --dir @a port 1 64 local:0:1\nrun qzswi --dir @b port 1 64 local:0:1\n"
                "run qzmtp --dir @a apply " QZ_LAUNCH_TOPOLOGY_DIR "/two_mtp_a.cfg\n"
                "run qzmtp --dir @b apply " QZ_LAUNCH_TOPOLOGY_DIR "/two_mtp_b.cfg\n";
        std::ofstream(dir.at("two.topo")) << topo;
    }
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("two.topo"), &t, &err)) << err;
    e2e::AtTimerRate(&t, dir);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    auto log = [&](const char *b) { return ReadFile(l.Board(b)->logOut); };
    auto tu = [&](const char *b, const std::string &hex) {
        return l.RunTool({"qzchan", "--dir", std::string("@") + b, "send", "43", "43", "--hex", hex});
    };
    auto stat = [&](const char *b, const std::string &name) {
        std::string out = l.RunTool({"qzmtp", "--dir", std::string("@") + b, "stats", "0"}).out;
        size_t p = out.find(name + " ");
        return p == std::string::npos ? -1L : atol(out.c_str() + p + name.size() + 1);
    };
    auto inService = [&](const char *b) {
        return Has(l.RunTool({"qzmtp", "--dir", std::string("@") + b, "--timeout", "3000", "status", "0"}).out,
                   "llSt 6\n");
    };
    // `n` unit data each way; true when each test user then reports exactly n received
    auto exchange = [&](int n) {
        char hex[8];
        snprintf(hex, sizeof hex, "%04x", n);
        for (const char *b : {"a", "b"})
            tu(b, "0000000163");
        tu("a", std::string("000000096100002002") + hex + "0a85");
        tu("b", std::string("000000096100001001") + hex + "0a85");
        std::string want = "rx " + std::to_string(n) + " tx " + std::to_string(n) + " ";
        return e2e::Eventually(
            [&] {
                for (const char *b : {"a", "b"})
                    tu(b, "0000000162");
                // (the poll: a report asked for, then read once it has had time to come)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return LastReport(log("a")).rfind(want, 0) == 0 && LastReport(log("b")).rfind(want, 0) == 0;
            },
            e2e::kGuardMs, 1000);
    };

    ASSERT_TRUE(e2e::Eventually(
        [&] { return Has(log("a"), "ACTIVE from SLTA") && Has(log("b"), "ACTIVE from SLTA"); }, kGuardMs))
        << log("a") << log("b");
    for (const char *b : {"a", "b"}) {
        ASSERT_EQ(tu(b, "00000003600085").exit, 0);
        ASSERT_TRUE(e2e::Eventually([&] { return Has(log(b), "MTP3TU: bind confirm 0"); }, e2e::kGuardMs)) << log(b);
    }
    // each board's MCC channel of the link: the one that has sent units
    std::map<std::string, std::string> chan;
    for (const char *b : {"a", "b"}) {
        for (int c = 0; c < 16 && chan[b].empty(); c++) {
            std::string s = l.Fault(b, "mcc " + std::to_string(c) + " status");
            if (Has(s, "ok sent ") && !Has(s, "ok sent 0,"))
                chan[b] = std::to_string(c);
        }
        ASSERT_FALSE(chan[b].empty()) << b;
    }
    auto fault = [&](const char *b, const std::string &what) {
        std::string a = l.Fault(b, "mcc " + chan[b] + " " + what);
        EXPECT_EQ(a.rfind("ok", 0), 0u) << what << ": " << a;
    };

    // a bit-error rate on both receive paths: every unit datum once, retransmissions both ways.
    // The rate errs fewer FISUs (40 bits at 60 per million: 0.24%) than the one in 256 that the
    // SUERM leaks away, so the link stays in service however long the bursts take; at 150
    // (0.6%) its count climbed with every second of line time until it failed the link, which a
    // loaded machine that slowed the bursts reached. The MSUs, four times as long, take the errors
    // that the retransmissions need.
    long neg[2] = {stat("a", "slNegAck"), stat("b", "slNegAck")};
    long re[2] = {stat("a", "nRetrans"), stat("b", "nRetrans")};
    fault("a", "ber 60");
    fault("b", "ber 60");
    // the errors fall at random: bursts of 60 each way go until both ends have asked for a
    // retransmission and retransmitted (every burst delivered whole)
    auto corrected = [&] {
        return stat("a", "slNegAck") > neg[0] && stat("b", "slNegAck") > neg[1] && stat("a", "nRetrans") > re[0] &&
               stat("b", "nRetrans") > re[1];
    };
    for (int burst = 0; burst < 30 && (burst == 0 || !corrected()); burst++)
        EXPECT_TRUE(exchange(60)) << burst << ": " << LastReport(log("a")) << " / " << LastReport(log("b"));
    fault("a", "clear");
    fault("b", "clear");
    EXPECT_GT(stat("a", "slNegAck"), neg[0]);
    EXPECT_GT(stat("b", "slNegAck"), neg[1]);
    EXPECT_GT(stat("a", "nRetrans"), re[0]);
    EXPECT_GT(stat("b", "nRetrans"), re[1]);
    EXPECT_TRUE(inService("a") && inService("b"));
    EXPECT_FALSE(Has(log("a") + log("b"), "LinkFailure : was in service")) << log("a") << log("b");

    // a high error rate into b: its SUERM fails the link; clean again, it realigns and carries
    fault("b", "ber 5000");
    EXPECT_TRUE(e2e::Eventually([&] { return Has(log("b"), "SUERM Threshold Reached (Lnk 0)"); }, e2e::kGuardMs)) << log("b");
    // the failure's own line follows the monitor's
    EXPECT_TRUE(e2e::Eventually([&] { return Has(log("b"), "LinkFailure : was in service (Lnk 0)"); }, e2e::kGuardMs))
        << log("b");
    fault("b", "clear");
    EXPECT_TRUE(e2e::Eventually(
        [&] { return Count(log("a"), "ACTIVE from SLTA") >= 2 && Count(log("b"), "ACTIVE from SLTA") >= 2; },
        kGuardMs))
        << log("a") << log("b");
    EXPECT_TRUE(exchange(20)) << LastReport(log("a")) << " / " << LastReport(log("b"));

    // local processor outage at a: SIPO to b, traffic stops; recovery brings it back
    EXPECT_EQ(l.RunTool({"qzmtp", "--dir", "@a", "control", "mtp3", "link", "0", "outage"}).exit, 0);
    EXPECT_TRUE(e2e::Eventually([&] { return Has(log("a"), "Local Processor Outage (Lnk 0)"); }, e2e::kGuardMs)) << log("a");
    // the outage lasts until a's SIPO is on the line
    const std::string cap = l.Board("a")->pcap + "/a.pcap";
    auto sipoSent = [&] {
        int n = 0;
        for (const qzpcap::Mtp2Unit &u : qzpcap::Mtp2Units(qzpcap::Read(cap)))
            n += u.sent && u.Status() == 4;
        return n;
    };
    EXPECT_TRUE(e2e::Eventually([&] { return sipoSent() > 0; }, kGuardMs, 100));
    EXPECT_EQ(l.RunTool({"qzmtp", "--dir", "@a", "control", "mtp3", "link", "0", "outage-end"}).exit, 0);
    EXPECT_TRUE(e2e::Eventually([&] { return Has(log("a"), "Local Processor Recovery (Lnk 0)"); }, e2e::kGuardMs)) << log("a");
    EXPECT_TRUE(e2e::Eventually([&] { return inService("a") && inService("b"); }, kGuardMs));
    EXPECT_TRUE(exchange(20)) << LastReport(log("a")) << " / " << LastReport(log("b"));
    std::string pcap = l.Board("a")->pcap + "/a.pcap";
    l.Stop();

    // a's capture: MSUs a sent twice (same FSN), b's BIB inverted, SIPO from a, nothing flagged
    e2e::ToolResult r = e2e::RunTool({MTP_TSHARK, "-n", "-r", pcap, "-T", "fields", "-e", "frame.p2p_dir", "-e",
                                      "mtp2.fsn", "-e", "mtp2.li", "-e", "mtp2.bib", "-e", "_ws.col.Info"});
    ASSERT_EQ(r.exit, 0) << r.out;
    // (an MSU of a is new when its FSN follows the last new one; alignment starts them at 0)
    int next = 0, again = 0, inverted = 0, sipo = 0;
    std::string lastBib;
    std::string line;
    for (char c : r.out) {
        if (c != '\n') {
            line += c;
            continue;
        }
        std::vector<std::string> f = Fields(line);
        line.clear();
        if (f.size() < 5)
            continue;
        if (f[0] == "0" && atoi(f[2].c_str()) >= 3) {
            if (atoi(f[1].c_str()) == next)
                next = (next + 1) % 128;
            else
                again++;
        }
        if (f[0] == "0" && f[4].rfind("SIO", 0) == 0 && !Has(f[4], "SIOS"))
            next = 0;
        if (f[0] == "0" && Has(f[4], "SIPO"))
            sipo++;
        if (f[0] == "1") {
            inverted += !lastBib.empty() && f[3] != lastBib;
            lastBib = f[3];
        }
    }
    EXPECT_GT(again, 0);
    EXPECT_GT(inverted, 0);
    EXPECT_GT(sipo, 0);
    // (the test user's unit data carry no ISUP message: ISUP is not decoded)
    r = e2e::RunTool({MTP_TSHARK, "-n", "--disable-protocol", "isup", "-r", pcap, "-q", "-z", "expert,error"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_FALSE(Has(r.out, "Malformed")) << r.out;
    EXPECT_FALSE(Has(r.out, "Errors (")) << r.out;
}

} // namespace
