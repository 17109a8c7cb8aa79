// MTP2 driven through its SDT interface by the test SDT user, between two boards under qemu-ppc
// on an E1 cable, started once by the launcher: MTP2 alone on each board (no MTP3), one link on
// slot 1 of trunk 1 with preventive cyclic retransmission. The test user binds the link in packed
// form and connects it; numbered MSUs each way arrive once and in order; a burst beyond the line
// rate fills level 1's ring and MTP2's transmit queue, which the user sees as FlcInd levels 1 and
// 2 and back to 0, with every MSU still delivered once and in order; a link stopped in the middle
// of a burst gives back, by BSNT and retrieval, exactly the MSUs the far end did not take; a user
// holding its MSUs makes its MTP2 send SIB until T6 fails the sender; MSUs lost one way while
// FISUs pass fail the sender by T7; processor outage at either end reaches the far end's user and
// ends. Every wait is bounded.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "e2e_harness.h"
#include "mtp_e2e.h"
#include "sdt_pair.h"

namespace {

using mtpe2e::Count;
using mtpe2e::Has;
using mtpe2e::kGuardMs;

TEST(Mtp2SdtE2e, PcrLinkNumberedMsusCongestionRetrievalAndT6)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(SDTTU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    sdte2e::SdtPair pair("qzmtp2-sdt");
    std::string err;
    ASSERT_TRUE(pair.Start("mtp2 link 0 portNum 1 portType 4 swtch 2 errType 1 txqThresh1 10 txqThresh1Abate 5"
                           " txqThresh2 20 txqThresh2Abate 15",
                           &err))
        << err;
    qzlaunch::Launcher &l = pair.l;
    auto log = [&](const char *b) { return pair.Log(b); };
    auto tu = [&](const char *b, unsigned ev, const std::string &body) { return pair.Tu(b, ev, body); };
    // a report of link 0 asked for now, once it is in the board's log
    auto Fresh = [&](const char *b) {
        std::string key = "SDTTU: report link 0 ";
        size_t had = 0;
        for (size_t p = log(b).find(key); p != std::string::npos; p = log(b).find(key, p + 1))
            had++;
        tu(b, 0x76, "0000");
        e2e::Eventually(
            [&] {
                size_t n = 0;
                std::string x = log(b);
                for (size_t p = x.find(key); p != std::string::npos; p = x.find(key, p + 1))
                    n++;
                return n > had;
            },
            10000, 100);
        return pair.LastReport(b);
    };
    // true once each board's test user reports `want` for link 0
    auto reports = [&](const std::string &wantA, const std::string &wantB) {
        return e2e::Eventually(
            [&] {
                for (const char *b : {"a", "b"})
                    tu(b, 0x76, "0000");
                // (the poll: a report asked for, then read once it has had time to come)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return pair.LastReport("a").rfind(wantA, 0) == 0 && pair.LastReport("b").rfind(wantB, 0) == 0;
            },
            e2e::kGuardMs, 1000);
    };

    // bound in packed form, connected with level 1 and normal proving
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

    // numbered MSUs each way: once and in order
    tu("a", 0x73, "0000" "0032" "0a");
    tu("b", 0x73, "0000" "0032" "0a");
    EXPECT_TRUE(reports("rx 50 late 0 gap 0 next 50 tx 50 ", "rx 50 late 0 gap 0 next 50 tx 50 "))
        << pair.LastReport("a") << " / " << pair.LastReport("b");

    // a burst beyond the line rate: the transmit queue's levels rise to 2 and fall back to 0
    tu("a", 0x73, "0000" "0078" "3c");
    // (when short, where the rest waits: a's queues and level 1's frames, b's receiver)
    auto mtp2 = [&](const char *b) {
        return l.RunTool({"qzmtp", "--dir", std::string("@") + b, "--timeout", "3000", "status", "0"}).out;
    };
    EXPECT_TRUE(reports("rx 50 late 0 gap 0 next 50 tx 170 ", "rx 170 late 0 gap 0 next 170 tx 50 "))
        << pair.LastReport("a") << " / " << pair.LastReport("b") << "\n" << mtp2("a") << mtp2("b") << log("a") << log("b");
    std::string a = log("a");
    size_t l1 = a.find("SDTTU: FlcInd 0 action 0 level 1");
    size_t l2 = a.find("SDTTU: FlcInd 0 action 0 level 2");
    size_t l0 = a.find("SDTTU: FlcInd 0 action 0 level 0");
    ASSERT_NE(l1, std::string::npos) << a;
    ASSERT_NE(l2, std::string::npos) << a;
    ASSERT_NE(l0, std::string::npos) << a;
    EXPECT_LT(l1, l2);
    EXPECT_LT(l2, l0);
    EXPECT_FALSE(Has(a + log("b"), "SDTTU: DiscInd")) << a << log("b");

    // a stopped in the middle of a burst: BSNT at b, then retrieval at a from that FSN returns
    // exactly the MSUs b did not take, in order
    for (const char *x : {"a", "b"})
        tu(x, 0x77, "");
    tu("a", 0x73, "0000" "0096" "3c");
    tu("a", 0x72, "0000" "0000");
    ASSERT_TRUE(e2e::Eventually([&] { return Has(log("b"), "SDTTU: DiscInd 0 reason 7"); }, e2e::kGuardMs)) << log("b");
    tu("b", 0x74, "0000" "0001" "00000000");
    unsigned bsnt = 0;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            std::string b = log("b");
            size_t p = b.find("SDTTU: StaCfm 0 action 1 status ");
            return p != std::string::npos && sscanf(b.c_str() + p + 32, "%u", &bsnt) == 1;
        },
        e2e::kGuardMs))
        << log("b");
    tu("a", 0x74, "0000" "0002" + sdte2e::Hex(bsnt, 4));
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            std::string a = log("a");
            size_t p = a.rfind("SDTTU: DatCfm 0 ");
            size_t e = p == std::string::npos ? p : a.find('\n', p);
            return (e != std::string::npos && a.compare(e - 9, 9, " status 1") == 0) ||
                   Has(a, "SDTTU: StaCfm 0 action 3");
        },
        e2e::kGuardMs))
        << log("a");
    unsigned rx = 0, next = 0, cfm = 0, first = 0, late = 1;
    std::string ra = Fresh("a"), rb = Fresh("b");
    ASSERT_EQ(sscanf(rb.c_str(), "rx %u late 0 gap 0 next %u", &rx, &next), 2) << rb;
    ASSERT_EQ(sscanf(ra.c_str(), "rx %*u late %*u gap %*u next %*u tx %*u cfm %u first %u late %u", &cfm, &first,
                     &late),
              3)
        << ra;
    EXPECT_EQ(rx + cfm, 150u) << ra << " / " << rb;
    EXPECT_GT(cfm, 0u);
    if (cfm > 0) {
        EXPECT_EQ(first, next);
    }
    EXPECT_EQ(late, 0u);
    // aligned again (emergency proving), b's user holds its MSUs (FlcReq level 1): once MTP2
    // holds sapThresh of them b sends SIB, and T6 fails a's link (reason 8); released, b's user
    // gets each once
    for (const char *x : {"a", "b"})
        tu(x, 0x71, "000001");
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Count(log("a"), "SDTTU: ConCfm 0") >= 2 && Count(log("b"), "SDTTU: ConCfm 0") >= 2; }, kGuardMs))
        << log("a") << log("b");
    tu("b", 0x77, "");
    tu("b", 0x75, "0000" "01");
    ASSERT_TRUE(e2e::Eventually([&] { return Has(log("b"), "SDTTU: FlcCfm 0 action 0 level 1"); }, e2e::kGuardMs)) << log("b");
    tu("a", 0x73, "0000" "0078" "0a");
    EXPECT_TRUE(e2e::Eventually([&] { return Has(log("a"), "SDTTU: DiscInd 0 reason 8"); }, e2e::kGuardMs)) << log("a");
    tu("b", 0x75, "0000" "00");
    // the held MSUs reach the user one by one after the release: their count is awaited
    unsigned held = 0;
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            rb = Fresh("b");
            return sscanf(rb.c_str(), "rx %u late 0 gap 0 ", &held) == 1 && held >= 100u;
        },
        kGuardMs, 200))
        << rb;

    // a's T6 failure reaches b as SIOS; aligned again, b's receiver loses a's MSUs while FISUs
    // and LSSUs pass: b never acknowledges them and a's T7 fails its link (reason 3), not the SUERM
    ASSERT_TRUE(e2e::Eventually([&] { return Count(log("b"), "SDTTU: DiscInd 0") >= 2; }, e2e::kGuardMs)) << log("b");
    for (const char *x : {"a", "b"})
        tu(x, 0x71, "000004");
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Count(log("a"), "SDTTU: ConCfm 0") >= 3 && Count(log("b"), "SDTTU: ConCfm 0") >= 3; }, kGuardMs))
        << log("a") << log("b");
    std::string chanB;  // b's MCC channel of the link: the one that has sent units
    for (int c = 0; c < 16 && chanB.empty(); c++) {
        std::string st = l.Fault("b", "mcc " + std::to_string(c) + " status");
        if (Has(st, "ok sent ") && !Has(st, "ok sent 0,"))
            chanB = std::to_string(c);
    }
    ASSERT_FALSE(chanB.empty());
    int discB = Count(log("b"), "SDTTU: DiscInd 0");
    EXPECT_EQ(l.Fault("b", "mcc " + chanB + " msuloss on").rfind("ok", 0), 0u);
    tu("a", 0x73, "0000" "0005" "0a");
    EXPECT_TRUE(e2e::Eventually([&] { return Has(log("a"), "SDTTU: DiscInd 0 reason 3"); }, e2e::kGuardMs)) << log("a");
    EXPECT_EQ(l.Fault("b", "mcc " + chanB + " clear").rfind("ok", 0), 0u);
    EXPECT_FALSE(Has(log("a") + log("b"), "SDTTU: DiscInd 0 reason 1")) << log("a") << log("b");
    EXPECT_TRUE(e2e::Eventually([&] { return Count(log("b"), "SDTTU: DiscInd 0") > discB; }, e2e::kGuardMs)) << log("b");

    // processor outage both ways: the far end's user hears of SIPO and of its end; MSUs flow again
    for (const char *x : {"a", "b"})
        tu(x, 0x71, "000004");
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Count(log("a"), "SDTTU: ConCfm 0") >= 4 && Count(log("b"), "SDTTU: ConCfm 0") >= 4; }, kGuardMs))
        << log("a") << log("b");
    for (const char *x : {"a", "b"})
        tu(x, 0x77, "");
    const char *ends[][2] = {{"a", "b"}, {"b", "a"}};
    for (const auto &e : ends) {
        const char *at = e[0], *far = e[1];
        int rpo = Count(log(far), "SDTTU: StaInd 0 status 0 "), rpr = Count(log(far), "SDTTU: StaInd 0 status 1 ");
        tu(at, 0x74, "0000" "0000" "00000000");
        EXPECT_TRUE(e2e::Eventually([&] { return Count(log(far), "SDTTU: StaInd 0 status 0 ") > rpo; }, e2e::kGuardMs))
            << at << ": " << log(far);
        tu(at, 0x74, "0000" "0000" "00000001");
        EXPECT_TRUE(e2e::Eventually([&] { return Count(log(far), "SDTTU: StaInd 0 status 1 ") > rpr; }, e2e::kGuardMs))
            << at << ": " << log(far);
        for (const char *x : {at, far})  // "continue": an end still in processor outage serves again
            tu(x, 0x74, "0000" "0000" "00000005");
    }
    tu("a", 0x73, "0000" "000a" "0a");
    tu("b", 0x73, "0000" "000a" "0a");
    EXPECT_TRUE(reports("rx 10 late 0 gap 0 next ", "rx 10 late 0 gap 0 next "))
        << pair.LastReport("a") << " / " << pair.LastReport("b");
    l.Stop();
}

} // namespace
