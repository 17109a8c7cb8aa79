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

#include <ostream>
#include <sstream>
#include <string>

#include "sdt_pair.h"

namespace {

using mtpe2e::Has;

struct ErrCase {
    const char *name;
    int errType;       // 0 basic, 1 preventive cyclic retransmission
    const char *extra; // more of the link's configuration
};

// (by name in test lists, not as the structure's bytes)
void PrintTo(const ErrCase &c, std::ostream *os)
{
    *os << c.name;
}

class Mtp2SdtErrorsE2e : public ::testing::TestWithParam<ErrCase> {};

TEST_P(Mtp2SdtErrorsE2e, NumberedMsusUnderFcsAndBitErrorsThenSuermFailure)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(SDTTU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    const ErrCase &c = GetParam();
    const bool pcr = c.errType == 1;
    sdte2e::SdtPair p{"qzmtp2-errs"};
    // MTP2 hands level 1 a few MSUs at a time: a negative acknowledgement and the
    // retransmission it asks for each wait behind only these on the line, and the
    // acknowledgement comes within T7 on a slow board (the pair's T7 is the rate's, the longest)
    std::string err;
    ASSERT_TRUE(p.Start("mtp2 link 0 portNum 1 portType 4 swtch 2 maxOutsFrms 4 errType " +
                            std::to_string(c.errType) + c.extra,
                        &err))
        << err;
    auto log = [&](const char *b) { return p.Log(b); };
    auto tu = [&](const char *b, unsigned ev, const std::string &body) { return p.Tu(b, ev, body); };
    // true once both test users report `n` MSUs received and sent, none late, none after a gap
    auto delivered = [&](int n) {
        std::string want = "rx " + std::to_string(n) + " late 0 gap 0 next " + std::to_string(n) + " tx " +
                           std::to_string(n) + " ";
        return p.Reports(want, want);
    };
    auto stat = [&](const char *b, const std::string &name) {
        std::string out = p.l.RunTool({"qzmtp", "--dir", std::string("@") + b, "stats", "0"}).out;
        size_t at = out.find(name + " ");
        return at == std::string::npos ? -1L : atol(out.c_str() + at + name.size() + 1);
    };

    ASSERT_TRUE(p.Bind()) << log("a") << log("b");
    ASSERT_TRUE(p.Connect(1)) << log("a") << log("b");
    ASSERT_TRUE(p.FindChannels());
    auto fault = [&](const char *b, const std::string &what) {
        std::string r = p.Fault(b, what);
        EXPECT_EQ(r.rfind("ok", 0), 0u) << what << ": " << r;
    };
    auto inError = [&](const char *b) {
        std::string s = p.Fault(b, "status");
        size_t at = s.find("in error ");
        return at == std::string::npos ? -1L : atol(s.c_str() + at + 9);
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
    EXPECT_TRUE(delivered(60)) << p.LastReport("a") << " / " << p.LastReport("b");
    EXPECT_GE(inError("a"), errs[0] + 4);
    EXPECT_GE(inError("b"), errs[1] + 4);

    // a bit error rate: about one 40-octet MSU in 50 arrives in error, while the idle FISUs'
    // errors stay below what the SUERM lets go
    fault("a", "ber 60");
    fault("b", "ber 60");
    for (const char *b : {"a", "b"})
        tu(b, 0x73, "0000" "0078" "28");
    EXPECT_TRUE(delivered(180)) << p.LastReport("a") << " / " << p.LastReport("b");
    fault("a", "clear");
    fault("b", "clear");
    EXPECT_GT(inError("a"), errs[0] + 4);
    EXPECT_GT(inError("b"), errs[1] + 4);
    for (const char *b : {"a", "b"}) {
        EXPECT_GT(stat(b, "nRetrans"), 0) << b; // (cyclic retransmission counts every MSU sent)
        if (pcr) {
            EXPECT_EQ(stat(b, "slNegAck"), 0) << b;
        } else {
            EXPECT_GT(stat(b, "slNegAck"), 0) << b;
        }
    }
    EXPECT_FALSE(Has(log("a") + log("b"), "SDTTU: DiscInd")) << log("a") << log("b");

    // a high error rate into b: its SUERM fails the link
    fault("b", "ber 5000");
    EXPECT_TRUE(e2e::Eventually([&] { return Has(log("b"), "SDTTU: DiscInd 0 reason 1"); }, e2e::kGuardMs)) << log("b");
    fault("b", "clear");
    EXPECT_FALSE(Has(log("a"), "SDTTU: DiscInd 0 reason 1")) << log("a");
    std::string pcap = p.l.Board("a")->pcap + "/a.pcap";
    p.l.Stop();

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

// (cyclic retransmission: a lost MSU is sent again once the new ones are out or N2 octets
// wait for acknowledgement; a small N2 keeps that well within T7)
const ErrCase kCases[] = {{"basic", 0, ""}, {"pcr", 1, " sdN2 1000"}};
INSTANTIATE_TEST_SUITE_P(ErrorCorrection, Mtp2SdtErrorsE2e, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ErrCase> &i) { return std::string(i.param.name); });

} // namespace
