// MTP2's error correction under line errors, driven by the test SDT user between two boards
// under qemu-ppc on an E1 cable, started by the launcher: MTP2 alone on each board, one link on
// slot 1 of trunk 1, once with basic error correction and once with preventive cyclic
// retransmission. Bursts of numbered MSUs each way, first with FCS errors injected into both
// receivers while the bursts are on the line, then under a bit error rate, each arrive once and
// in order. The capture shows the retransmissions: with basic error correction MSUs sent again
// after the far end's negative acknowledgement (its BIB inverted); with cyclic retransmission
// MSUs sent again while the far end never inverts its BIB. A high error rate then fails the link
// through the SUERM (DiscInd reason 1). Every wait is bounded.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// The last test user report of link 0 in a board's log ("rx N late N gap N next N tx N ...").
std::string LastReport(const std::string &log)
{
    const std::string key = "SDTTU: report link 0 ";
    size_t p = log.rfind(key);
    if (p == std::string::npos)
        return "";
    size_t e = log.find('\n', p);
    return log.substr(p + key.size(), e == std::string::npos ? std::string::npos : e - p - key.size());
}

struct ErrCase {
    const char *name;
    int errType; // 0 basic, 1 preventive cyclic retransmission
};

class Mtp2SdtErrorsE2e : public ::testing::TestWithParam<ErrCase> {};

TEST_P(Mtp2SdtErrorsE2e, NumberedMsusUnderFcsAndBitErrorsThenSuermFailure)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(SDTTU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    const ErrCase &c = GetParam();
    const bool pcr = c.errType == 1;
    e2e::TempDir dir{"qzmtp2-errs"};
    // MTP2 hands level 1 a few MSUs at a time: a negative acknowledgement and the
    // retransmission it asks for each wait behind only these on the line, and the
    // acknowledgement comes well within T7 on a slow board
    std::ofstream(dir.at("mtp2.cfg")) << "mtp2 link 0 portNum 1 portType 4 swtch 2 maxOutsFrms 4 errType "
                                      << c.errType << "\n";
    {
        std::string topo;
        for (const char *b : {"a", "b"})
            topo += std::string("board ") + b + " " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" QZ_LAUNCH_TOPOLOGY_DIR
                    "/ss7links8.eeprom\n";
        topo += "cable a:0 b:0\n";
        for (const char *b : {"a", "b"})
            topo += std::string("load ") + b + " " SDTTU_MODULE_FILE " --name sdttu\nload " + b + " " MTP_MODULE_FILE
                    " --name mtp --options 0x200\n";
        topo += "run qzswi --dir @a trunk 1 config 5 4 1\nrun qzswi --dir @b trunk 1 config 5 4 0\n"
                "run qzswi --dir @a port 1 64 local:0:1\nrun qzswi --dir @b port 1 64 local:0:1\n";
        for (const char *b : {"a", "b"})
            topo += std::string("run qzmtp --dir @") + b + " apply " + dir.at("mtp2.cfg") + "\n";
        std::ofstream(dir.at("errs.topo")) << topo;
    }
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("errs.topo"), &t, &err)) << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    auto log = [&](const char *b) { return ReadFile(l.Board(b)->logOut); };
    auto tu = [&](const char *b, unsigned ev, const std::string &body) {
        std::string hex = Hex(static_cast<unsigned>(1 + body.size() / 2), 4) + Hex(ev, 1) + body;
        return l.RunTool({"qzchan", "--dir", std::string("@") + b, "send", "44", "44", "--hex", hex}).exit;
    };
    // true once both test users report `n` MSUs received and sent, none late, none after a gap
    auto delivered = [&](int n) {
        std::string want = "rx " + std::to_string(n) + " late 0 gap 0 next " + std::to_string(n) + " tx " +
                           std::to_string(n) + " ";
        return e2e::Eventually(
            [&] {
                for (const char *b : {"a", "b"})
                    tu(b, 0x76, "0000");
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return LastReport(log("a")).rfind(want, 0) == 0 && LastReport(log("b")).rfind(want, 0) == 0;
            },
            60000, 1000);
    };
    auto stat = [&](const char *b, const std::string &name) {
        std::string out = l.RunTool({"qzmtp", "--dir", std::string("@") + b, "stats", "0"}).out;
        size_t p = out.find(name + " ");
        return p == std::string::npos ? -1L : atol(out.c_str() + p + name.size() + 1);
    };

    for (const char *b : {"a", "b"}) {
        ASSERT_TRUE(e2e::Eventually(
            [&] { return tu(b, 0x70, "0000") == 0 && e2e::Eventually([&] { return Has(log(b), "SDTTU: BndCfm 0"); }, 3000); },
            kGuardMs, 2000))
            << log(b);
    }
    for (const char *b : {"a", "b"})
        ASSERT_EQ(tu(b, 0x71, "000004"), 0);
    ASSERT_TRUE(e2e::Eventually([&] { return Has(log("a"), "SDTTU: ConCfm 0") && Has(log("b"), "SDTTU: ConCfm 0"); },
                                kGuardMs))
        << log("a") << log("b");
    // each board's MCC channel of the link: the one that has sent units
    std::map<std::string, std::string> chan;
    for (const char *b : {"a", "b"}) {
        for (int ch = 0; ch < 16 && chan[b].empty(); ch++) {
            std::string s = l.Fault(b, "mcc " + std::to_string(ch) + " status");
            if (Has(s, "ok sent ") && !Has(s, "ok sent 0,"))
                chan[b] = std::to_string(ch);
        }
        ASSERT_FALSE(chan[b].empty()) << b;
    }
    auto fault = [&](const char *b, const std::string &what) {
        std::string r = l.Fault(b, "mcc " + chan[b] + " " + what);
        EXPECT_EQ(r.rfind("ok", 0), 0u) << what << ": " << r;
    };
    auto inError = [&](const char *b) {
        std::string s = l.Fault(b, "mcc " + chan[b] + " status");
        size_t p = s.find("in error ");
        return p == std::string::npos ? -1L : atol(s.c_str() + p + 9);
    };
    for (const char *b : {"a", "b"})
        tu(b, 0x77, "");

    // FCS errors: each burst is some seconds on the line, and the receivers' next units go bad
    // while it is there
    long errs[2] = {inError("a"), inError("b")};
    for (const char *b : {"a", "b"})
        tu(b, 0x73, "0000" "003c" "64");
    fault("a", "fcs 4");
    fault("b", "fcs 4");
    EXPECT_TRUE(delivered(60)) << LastReport(log("a")) << " / " << LastReport(log("b"));
    EXPECT_GE(inError("a"), errs[0] + 4);
    EXPECT_GE(inError("b"), errs[1] + 4);

    // a bit error rate: about one 100-octet MSU in 20 arrives in error, while the idle FISUs'
    // errors stay below what the SUERM lets go
    fault("a", "ber 60");
    fault("b", "ber 60");
    for (const char *b : {"a", "b"})
        tu(b, 0x73, "0000" "003c" "64");
    EXPECT_TRUE(delivered(120)) << LastReport(log("a")) << " / " << LastReport(log("b"));
    fault("a", "clear");
    fault("b", "clear");
    EXPECT_GT(inError("a"), errs[0] + 4);
    EXPECT_GT(inError("b"), errs[1] + 4);
    for (const char *b : {"a", "b"}) {
        EXPECT_GT(stat(b, "nRetrans"), 0) << b;
        if (pcr) {
            EXPECT_EQ(stat(b, "slNegAck"), 0) << b;
        } else {
            EXPECT_GT(stat(b, "slNegAck"), 0) << b;
        }
    }
    EXPECT_FALSE(Has(log("a") + log("b"), "SDTTU: DiscInd")) << log("a") << log("b");

    // a high error rate into b: its SUERM fails the link
    fault("b", "ber 5000");
    EXPECT_TRUE(e2e::Eventually([&] { return Has(log("b"), "SDTTU: DiscInd 0 reason 1"); }, 30000)) << log("b");
    fault("b", "clear");
    EXPECT_FALSE(Has(log("a"), "SDTTU: DiscInd 0 reason 1")) << log("a");
    std::string pcap = l.Board("a")->pcap + "/a.pcap";
    l.Stop();

    // a's capture: MSUs a sent again (an FSN not after the last new one) and b's BIB inverted
    // (negative acknowledgements) with basic error correction, never with cyclic retransmission
    e2e::ToolResult r = e2e::RunTool({MTP_TSHARK, "-n", "-r", pcap, "-T", "fields", "-e", "frame.p2p_dir", "-e",
                                      "mtp2.fsn", "-e", "mtp2.li", "-e", "mtp2.bib", "-e", "mtp2.sf"});
    ASSERT_EQ(r.exit, 0) << r.out;
    int next = 0, again = 0, inverted = 0;
    bool aligned = false;
    int lastBib = -1;
    std::istringstream units(r.out);
    for (std::string u; std::getline(units, u);) {
        int d = -1, fsn = -1, li = -1, bib = -1, sf = -1;
        if (sscanf(u.c_str(), "%d\t%d\t%d\t%d\t%d", &d, &fsn, &li, &bib, &sf) < 4)
            continue;
        if (li == 1 || li == 2) { // alignment (again) starts the numbers and indicators afresh
            aligned = false;
            lastBib = -1;
            continue;
        }
        if (d == 0 && li >= 3) {
            if (!aligned || fsn == next) {
                next = (fsn + 1) % 128;
                aligned = true;
            } else {
                again++;
            }
        }
        if (d == 1) {
            inverted += lastBib >= 0 && bib != lastBib;
            lastBib = bib;
        }
    }
    EXPECT_GT(again, 0) << c.name;
    if (pcr) {
        EXPECT_EQ(inverted, 0) << c.name;
    } else {
        EXPECT_GT(inverted, 0) << c.name;
    }
    r = e2e::RunTool({MTP_TSHARK, "-n", "-r", pcap, "-q", "-z", "expert,error"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_FALSE(Has(r.out, "Malformed")) << r.out;
    EXPECT_FALSE(Has(r.out, "Errors (")) << r.out;
}

const ErrCase kCases[] = {{"basic", 0}, {"pcr", 1}};
INSTANTIATE_TEST_SUITE_P(ErrorCorrection, Mtp2SdtErrorsE2e, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ErrCase> &i) { return std::string(i.param.name); });

} // namespace
