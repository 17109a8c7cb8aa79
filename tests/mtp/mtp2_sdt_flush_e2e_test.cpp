// MTP2's flushes driven by the test SDT user between two boards under qemu-ppc on an E1 cable
// (MTP2 alone on each, basic error correction). A link stopped in the middle of a burst whose
// user flushes every buffer has nothing left to retrieve: retrieval from the far end's BSNT
// gives its end (StaCfm action 3) and no MSU. The MSUs a user sends while its end is in
// processor outage wait there behind SIPO: ordered to continue, its MTP2 sends them once the
// outage ends; ordered to flush its buffers, it drops them, and the far end gets only the ones
// sent after. (The order comes before the recovery: at the recovery the waiting MSUs leave at
// once.) Every wait is bounded.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "sdt_pair.h"

namespace {

using mtpe2e::Has;

TEST(Mtp2SdtFlushE2e, FlushAfterAStopAndAfterProcessorOutage)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(SDTTU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    sdte2e::SdtPair p{"qzmtp2-flush"};
    std::string err;
    ASSERT_TRUE(p.Start("mtp2 link 0 portNum 1 portType 4 swtch 2", &err)) << err;
    auto log = [&](const char *b) { return p.Log(b); };
    auto tu = [&](const char *b, unsigned ev, const std::string &body) { return p.Tu(b, ev, body); };
    ASSERT_TRUE(p.Bind()) << log("a") << log("b");
    ASSERT_TRUE(p.Connect(1)) << log("a") << log("b");

    // a stopped in the middle of a burst, its buffers flushed: retrieval returns nothing (the
    // burst is some seconds on the line, so that the stop finds it there on a slow host too)
    for (const char *b : {"a", "b"})
        tu(b, 0x77, "");
    tu("a", 0x73, "0000" "01f4" "3c");
    tu("a", 0x72, "0000" "0000");
    ASSERT_TRUE(e2e::Eventually([&] { return Has(log("b"), "SDTTU: DiscInd 0 reason 7"); }, e2e::kGuardMs)) << log("b");
    tu("b", 0x74, "0000" "0001" "00000000");
    unsigned bsnt = 0;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            std::string b = log("b");
            size_t at = b.find("SDTTU: StaCfm 0 action 1 status ");
            return at != std::string::npos && sscanf(b.c_str() + at + 32, "%u", &bsnt) == 1;
        },
        e2e::kGuardMs))
        << log("b");
    tu("a", 0x74, "0000" "0003" "00000000");
    tu("a", 0x74, "0000" "0002" + sdte2e::Hex(bsnt, 4));
    ASSERT_TRUE(e2e::Eventually([&] { return Has(log("a"), "SDTTU: StaCfm 0 action 3"); }, e2e::kGuardMs)) << log("a");
    EXPECT_FALSE(Has(log("a"), "SDTTU: DatCfm")) << log("a");
    // (b took some of the burst, not all: there was something to flush)
    ASSERT_TRUE(p.Reports("rx ", "rx "));
    unsigned rx = 0;
    ASSERT_EQ(sscanf(p.LastReport("b").c_str(), "rx %u late 0 gap 0 ", &rx), 1) << p.LastReport("b");
    EXPECT_LT(rx, 500u);
    EXPECT_GT(rx, 0u);
    std::string ra = p.LastReport("a");
    EXPECT_EQ(ra.find("cfm 0 "), ra.find("cfm ")) << ra;

    // processor outage at a with MSUs sent in it: continued, they arrive; flushed, they do not
    ASSERT_TRUE(p.Connect(2)) << log("a") << log("b");
    for (const char *b : {"a", "b"})
        tu(b, 0x77, "");
    // (a numbers its MSUs on from the burst's 500)
    struct Step {
        unsigned order;   // in the outage: 5 continue, 4 flush buffers
        const char *want; // b's report after the 5 sent in the outage and 5 sent after it
    };
    const Step steps[] = {
        {5, "rx 10 late 0 gap 0 next 510 "},
        {4, "rx 15 late 0 gap 1 next 520 "},
    };
    for (const Step &s : steps) {
        int po = p.Count("b", "SDTTU: StaInd 0 status 0 "), pr = p.Count("b", "SDTTU: StaInd 0 status 1 ");
        tu("a", 0x74, "0000" "0000" "00000000");
        ASSERT_TRUE(e2e::Eventually([&] { return p.Count("b", "SDTTU: StaInd 0 status 0 ") > po; }, e2e::kGuardMs))
            << s.order << ": " << log("b");
        tu("a", 0x73, "0000" "0005" "0a");
        tu("b", 0x74, "0000" "0000" "00000005"); // b serves again once the outage ends
        tu("a", 0x74, "0000" "0000" + sdte2e::Hex(s.order, 4));
        tu("a", 0x74, "0000" "0000" "00000001");
        ASSERT_TRUE(e2e::Eventually([&] { return p.Count("b", "SDTTU: StaInd 0 status 1 ") > pr; }, e2e::kGuardMs))
            << s.order << ": " << log("b");
        tu("a", 0x73, "0000" "0005" "0a");
        EXPECT_TRUE(p.Reports("rx 0 ", s.want)) << s.order << ": " << p.LastReport("b");
    }
    EXPECT_FALSE(Has(log("a") + log("b"), "SDTTU: DiscInd 0 reason 3")) << log("a") << log("b");
    p.l.Stop();
}

} // namespace
