// Circuit and circuit-group supervision over the stand-in entity 21: messages in, messages and
// status indications out, and the circuits' states afterwards.
#include "si_sup_fixture.h"

namespace sitest {
namespace {

// BLO before and after the user's response; UBL on an unblocked circuit.
TEST_F(SiSup, RemoteBlockingWaitsForTheUser)
{
    rx(SI_MT_BLO, 0x101);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 20}}));
    rx(SI_MT_BLO, 0x101); // again before the response: asked again
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 20}}));
    ASSERT_EQ(staReq(1, 21), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_BLA}));
    EXPECT_EQ(cir(1)->rBlkState, 1);
    EXPECT_EQ(cir(1)->cirBlkState, SI_RMT_MAINT);
    rx(SI_MT_BLO, 0x101); // acknowledged already: BLA at once
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_BLA}));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(cir(1)->sts->cnt[SI_CS_RX + SI_CS_BLO], 3u);
    EXPECT_EQ(cir(1)->sts->cnt[SI_CS_BLA], 1u); // the repeated BLA is not counted
    // unblocking: indicated, then the response sends UBA
    rx(SI_MT_UBL, 0x101);
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 22}}));
    ASSERT_EQ(staReq(1, 23), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_UBA}));
    EXPECT_EQ(cir(1)->cirBlkState, 0);
    // a UBL on a circuit not remotely blocked: UBA at once, nothing to the user
    rx(SI_MT_UBL, 0x102);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_UBA}));
    EXPECT_TRUE(events().empty());
}

TEST_F(SiSup, LocalBlockingAndUnblocking)
{
    cir(1)->cfg.cirTmr[1] = SiTmrCfg{1, 0, 50}; // t12
    cir(1)->cfg.cirTmr[2] = SiTmrCfg{1, 0, 90}; // t13
    ASSERT_EQ(staReq(1, 20), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_BLO}));
    EXPECT_EQ(cir(1)->lBlkState, 2);
    EXPECT_TRUE(cir(1)->transient);
    EXPECT_TRUE(running(cir(1), 12) && running(cir(1), 13));
    rx(SI_MT_BLA, 0x101);
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 21}}));
    EXPECT_EQ(cir(1)->lBlkState, 1);
    EXPECT_FALSE(cir(1)->transient);
    EXPECT_FALSE(running(cir(1), 12) || running(cir(1), 13));
    ASSERT_EQ(staReq(1, 22), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_UBL}));
    EXPECT_EQ(cir(1)->cirBlkState, SI_LOC_MAINT); // until the UBA
    rx(SI_MT_UBA, 0x101);
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 23}}));
    EXPECT_EQ(cir(1)->cirBlkState, 0);
    EXPECT_EQ(cir(1)->lBlkState, 0);
    // a circuit that does not exist, and the role: error indication 44, event type 51
    EXPECT_EQ(staReq(9, 20), RFAILED);
    siRunState = 2;
    EXPECT_EQ(staReq(1, 20), ROK);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{9, 2}, {1, 51}}));
}

// Every cell of the two circuit blocking machines: circuit 1 put in the cell's state, the
// cell's event (the user's request or response, or the far end's message), then what was sent,
// what the user heard and the state it is left in.
TEST_F(SiSup, EveryCellOfTheBlockingMachines)
{
    using V = std::vector<int>;
    using E = std::vector<std::vector<int>>;
    struct Cell {
        bool local;
        U8 event, state;
        V sent;
        E told;
        U8 after;
    } cells[] = {
        {true, SI_LOC_BLKREQ, SI_LBLK_NONE, {SI_MT_BLO}, {}, SI_LBLK_WAIT_BLA},
        {true, SI_LOC_BLKREQ, SI_LBLK_BLOCKED, {SI_MT_BLO}, {}, SI_LBLK_WAIT_BLA},
        {true, SI_LOC_BLKREQ, SI_LBLK_WAIT_BLA, {}, {}, SI_LBLK_WAIT_BLA},
        {true, SI_LOC_BLKREQ, SI_LBLK_WAIT_UBA, {SI_MT_BLO}, {}, SI_LBLK_WAIT_BLA},
        {true, SI_LOC_UBLREQ, SI_LBLK_NONE, {SI_MT_UBL}, {}, SI_LBLK_WAIT_UBA},
        {true, SI_LOC_UBLREQ, SI_LBLK_BLOCKED, {SI_MT_UBL}, {}, SI_LBLK_WAIT_UBA},
        {true, SI_LOC_UBLREQ, SI_LBLK_WAIT_BLA, {SI_MT_UBL}, {}, SI_LBLK_WAIT_UBA},
        {true, SI_LOC_UBLREQ, SI_LBLK_WAIT_UBA, {}, {}, SI_LBLK_WAIT_UBA},
        {true, SI_LOC_BLA, SI_LBLK_NONE, {}, {}, SI_LBLK_NONE},
        {true, SI_LOC_BLA, SI_LBLK_BLOCKED, {}, {}, SI_LBLK_BLOCKED},
        {true, SI_LOC_BLA, SI_LBLK_WAIT_BLA, {}, {{1, 21}}, SI_LBLK_BLOCKED},
        {true, SI_LOC_BLA, SI_LBLK_WAIT_UBA, {}, {}, SI_LBLK_WAIT_UBA},
        {true, SI_LOC_UBA, SI_LBLK_NONE, {}, {}, SI_LBLK_NONE},
        {true, SI_LOC_UBA, SI_LBLK_BLOCKED, {SI_MT_BLO}, {}, SI_LBLK_WAIT_BLA},
        {true, SI_LOC_UBA, SI_LBLK_WAIT_BLA, {}, {}, SI_LBLK_WAIT_BLA},
        {true, SI_LOC_UBA, SI_LBLK_WAIT_UBA, {}, {{1, 23}}, SI_LBLK_NONE},
        {false, SI_RMT_BLO, SI_RBLK_NONE, {}, {{1, 20}}, SI_RBLK_WAIT_BLK_RSP},
        {false, SI_RMT_BLO, SI_RBLK_BLOCKED, {SI_MT_BLA}, {}, SI_RBLK_BLOCKED},
        {false, SI_RMT_BLO, SI_RBLK_WAIT_BLK_RSP, {}, {{1, 20}}, SI_RBLK_WAIT_BLK_RSP},
        {false, SI_RMT_BLO, SI_RBLK_WAIT_UBL_RSP, {}, {{1, 20}}, SI_RBLK_WAIT_BLK_RSP},
        {false, SI_RMT_UBL, SI_RBLK_NONE, {SI_MT_UBA}, {}, SI_RBLK_NONE},
        {false, SI_RMT_UBL, SI_RBLK_BLOCKED, {}, {{1, 22}}, SI_RBLK_WAIT_UBL_RSP},
        {false, SI_RMT_UBL, SI_RBLK_WAIT_BLK_RSP, {}, {{1, 22}}, SI_RBLK_WAIT_UBL_RSP},
        {false, SI_RMT_UBL, SI_RBLK_WAIT_UBL_RSP, {}, {{1, 22}}, SI_RBLK_WAIT_UBL_RSP},
        {false, SI_RMT_BLKRSP, SI_RBLK_NONE, {}, {}, SI_RBLK_NONE},
        {false, SI_RMT_BLKRSP, SI_RBLK_BLOCKED, {}, {}, SI_RBLK_BLOCKED},
        {false, SI_RMT_BLKRSP, SI_RBLK_WAIT_BLK_RSP, {SI_MT_BLA}, {}, SI_RBLK_BLOCKED},
        {false, SI_RMT_BLKRSP, SI_RBLK_WAIT_UBL_RSP, {}, {}, SI_RBLK_BLOCKED},
        {false, SI_RMT_UBLRSP, SI_RBLK_NONE, {}, {}, SI_RBLK_NONE},
        {false, SI_RMT_UBLRSP, SI_RBLK_BLOCKED, {}, {{1, 20}}, SI_RBLK_WAIT_BLK_RSP},
        {false, SI_RMT_UBLRSP, SI_RBLK_WAIT_BLK_RSP, {}, {}, SI_RBLK_WAIT_BLK_RSP},
        {false, SI_RMT_UBLRSP, SI_RBLK_WAIT_UBL_RSP, {SI_MT_UBA}, {}, SI_RBLK_NONE},
    };
    const char *const kLoc[] = {"BLKREQ", "UBLREQ", "BLA", "UBA"};
    const char *const kRmt[] = {"BLO", "UBL", "BLKRSP", "UBLRSP"};
    bool seenLoc[SI_LOC_EVENTS][SI_LOC_STATES] = {}, seenRmt[SI_RMT_EVENTS][SI_RMT_STATES] = {};
    for (const Cell &c : cells) {
        SCOPED_TRACE(std::string(c.local ? kLoc[c.event] : kRmt[c.event]) + " in state " +
                     std::to_string(c.state));
        (c.local ? seenLoc[c.event][c.state] : seenRmt[c.event][c.state]) = true;
        TearDown();
        SetUp();
        SiCirCb *k = cir(1);
        if (c.local) {
            k->lBlkState = c.state;
            if (c.state != SI_LBLK_NONE)
                k->cirBlkState |= SI_LOC_MAINT;
        } else {
            k->rBlkState = c.state;
            if (c.state != SI_RBLK_NONE)
                k->cirBlkState |= SI_RMT_MAINT;
        }
        if (c.local) {
            switch (c.event) {
            case SI_LOC_BLKREQ: ASSERT_EQ(staReq(1, 20), ROK); break;
            case SI_LOC_UBLREQ: ASSERT_EQ(staReq(1, 22), ROK); break;
            case SI_LOC_BLA: rx(SI_MT_BLA, 0x101); break;
            case SI_LOC_UBA: rx(SI_MT_UBA, 0x101); break;
            }
        } else {
            switch (c.event) {
            case SI_RMT_BLO: rx(SI_MT_BLO, 0x101); break;
            case SI_RMT_UBL: rx(SI_MT_UBL, 0x101); break;
            case SI_RMT_BLKRSP: ASSERT_EQ(staReq(1, 21), ROK); break;
            case SI_RMT_UBLRSP: ASSERT_EQ(staReq(1, 23), ROK); break;
            }
        }
        EXPECT_EQ(sent(), c.sent);
        EXPECT_EQ(events(), c.told);
        EXPECT_EQ(c.local ? k->lBlkState : k->rBlkState, c.after);
    }
    for (U8 e = 0; e < 4; e++)
        for (U8 s = 0; s < 4; s++) {
            EXPECT_TRUE(seenLoc[e][s]) << kLoc[e] << " " << int(s);
            EXPECT_TRUE(seenRmt[e][s]) << kRmt[e] << " " << int(s);
        }
}

// A BLA while unblocking: ANSI92 unblocks again, ITU97 only prints (unless option 0x10000).
TEST_F(SiSup, BlaWhileUnblockingByVariant)
{
    struct Case {
        S16 sw;
        const char *db;
        U32 options;
        std::vector<int> out;
    } cases[] = {{SI_SW_ITU97, "ITU97", 0, {}},
                 {SI_SW_ITU97, "ITU97", 0x10000, {SI_MT_UBL}},
                 {SI_SW_ANSI92, "ANSI92", 0, {SI_MT_UBL}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        up(c.sw, c.db);
        siCp.options = c.options;
        cir(1)->lBlkState = 3;
        rx(SI_MT_BLA, 0x101);
        EXPECT_EQ(sent(), c.out);
        EXPECT_EQ(cir(1)->lBlkState, 3);
        siCp.options = 0;
    }
}

// A local reset: RSC, blocking cleared; under flow control no RSC and the blocking stays.
TEST_F(SiSup, LocalReset)
{
    cir(1)->cirBlkState = SI_LOC_MAINT | SI_RMT_MAINT;
    cir(1)->lBlkState = 1;
    cir(1)->rBlkState = 1;
    ASSERT_EQ(staReq(1, 24), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_RSC}));
    EXPECT_EQ(cir(1)->cirBlkState, 0);
    EXPECT_EQ(cir(1)->lBlkState, 0);
    EXPECT_EQ(cir(1)->rBlkState, 0);
    ASSERT_NE(cir(1)->siCon, nullptr); // the reset's call waits for the RLC
    EXPECT_EQ(cir(1)->sts->cnt[SI_CS_RSC], 1u);

    // the far end's RLC ends the reset: the circuit is idle and free for calls
    rx(SI_MT_RLC, 0x101);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(cir(1)->siCon, nullptr);
    EXPECT_EQ(cir(1)->calProcStat, 12);

    cir(2)->cirBlkState = SI_LOC_MAINT;
    cir(2)->lBlkState = 1;
    cir(2)->flwCntrl = TRUE;
    EXPECT_EQ(siCirResReq(cir(2)), ROK);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(cir(2)->cirBlkState, SI_LOC_MAINT);
    EXPECT_EQ(cir(2)->lBlkState, 1);
    siRelCon(cir(2)->siCon);
}

// RSC on a locally blocked circuit: RLC and the blocking again (ITU: BLO with T12/T13; ITUBICC,
// which has no single-circuit blocking: a group blocking).
TEST_F(SiSup, ReceivedResetReannouncesBlocking)
{
    struct Case {
        S16 sw;
        const char *db;
        std::vector<int> out;
    } cases[] = {{SI_SW_ITU97, "ITU97", {SI_MT_BLO, SI_MT_RLC}},
                 {SI_SW_ITUBICC, "ITUBICC", {SI_MT_CGB, SI_MT_RLC}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        up(c.sw, c.db);
        cir(1)->cfg.cirTmr[1] = SiTmrCfg{1, 0, 50};
        cir(1)->cfg.cirTmr[2] = SiTmrCfg{1, 0, 90};
        cir(1)->cirBlkState = SI_LOC_MAINT | SI_RMT_MAINT;
        cir(1)->lBlkState = 1;
        cir(1)->rBlkState = 1;
        cir(1)->unequipped = c.sw == SI_SW_ITUBICC; /* back in service with the reset */
        rx(SI_MT_RSC, 0x101);
        EXPECT_EQ(sent(), c.out);
        EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 24}}));
        EXPECT_EQ(cir(1)->rBlkState, 0);
        EXPECT_EQ(cir(1)->cirBlkState, SI_LOC_MAINT);
        EXPECT_FALSE(cir(1)->unequipped);
        EXPECT_EQ(alarms(0x4900 + 52), c.sw == SI_SW_ITUBICC ? 1 : 0);
        if (c.sw == SI_SW_ITU97) {
            EXPECT_EQ(cir(1)->lBlkState, 2);
            EXPECT_TRUE(running(cir(1), 12) && running(cir(1), 13));
        }
        clearAlarms();
    }
    // blocking requests in BICC change nothing
    EXPECT_EQ(staReq(2, 20), RFAILED);
    EXPECT_EQ(logs("Block/Unblock Failed, Not supported in BICC"), 1);
    siCirBlkReq(cir(2), nullptr);
    EXPECT_EQ(logs("siCirBlkReq() Failed, Service Unavailable"), 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(cir(2)->cirBlkState, 0);
}

// A received GRS: every circuit reset and indicated; the GRA marks exactly the circuits blocked
// here for maintenance, and those blocked for hardware are announced again by a hardware CGB.
TEST_F(SiSup, ReceivedGroupReset)
{
    cir(1)->cirBlkState = SI_LOC_MAINT;
    cir(1)->lBlkState = 1;
    cir(2)->cirBlkState = SI_LOC_HW;
    cir(3)->cirBlkState = SI_RMT_MAINT;
    cir(3)->rBlkState = 1;
    rx(SI_MT_GRS, 0x101, grs(3));
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_GRA, SI_MT_CGB}));
    EXPECT_EQ(back.m.cirGrpBlk.cgsmti.typeInd.val, 1);
    EXPECT_EQ(bits(back.m.cirGrpBlk.rangStat, 3), (std::vector<int>{1}));
    decode(msgs[0]);
    EXPECT_EQ(bits(back.m.cirGrpResAck.rangStat, 3), (std::vector<int>{0}));
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 24}, {2, 24}, {3, 24}, {4, 24}}));
    EXPECT_EQ(cir(3)->cirBlkState, 0);
    EXPECT_EQ(cir(3)->rBlkState, 0);
    EXPECT_EQ(cir(1)->cirBlkState, SI_LOC_MAINT);
    EXPECT_EQ(cir(1)->sts->cnt[SI_CS_RX + SI_CS_GRS], 1u);
    EXPECT_EQ(cir(1)->sts->cnt[SI_CS_GRA], 1u);
    EXPECT_NE(siGrpFind(cir(1), 3, 1, 2), nullptr); // the hardware blocking waits for its CGBA
    // over a CIC that is not configured: dropped whole
    rx(SI_MT_GRS, 0x103, grs(4));
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(siGrpFind(cir(3), 4, 4, 1), nullptr);
}

// More circuits than one batch of reset indications: tGRES gives the rest, then the GRA goes;
// without a tGRES configured every batch follows at once.
TEST_F(SiSup, GroupResetInBatches)
{
    struct Case {
        U16 tGres;
        std::vector<std::vector<int>> first;
        bool graAtOnce;
    } cases[] = {{2, {{1, 24}, {2, 24}}, false},
                 {0, {{1, 24}, {2, 24}, {3, 24}, {4, 24}, {5, 24}}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tGres);
        up(SI_SW_ITU97, "ITU97");
        cbMLstPtr[0]->cbCfg.numResInd = 2;
        siCp.genCfg.cirGrTmr[8] = SiTmrCfg{1, 0, c.tGres};
        rx(SI_MT_GRS, 0x101, grs(4));
        EXPECT_EQ(sent(), c.graAtOnce ? std::vector<int>{SI_MT_GRA} : std::vector<int>{});
        EXPECT_EQ(events(), c.first);
        if (c.graAtOnce)
            continue;
        std::vector<std::vector<int>> later;
        std::vector<int> out;
        for (int tick = 0; tick < 8; tick++) {
            siPrcCirGrpTq();
            for (int t : sent())
                out.push_back(t);
            for (const std::vector<int> &e : events())
                later.push_back(e);
        }
        EXPECT_EQ(later, (std::vector<std::vector<int>>{{3, 24}, {4, 24}, {5, 24}}));
        EXPECT_EQ(out, (std::vector<int>{SI_MT_GRA}));
        EXPECT_EQ(siGrpFind(cir(1), 4, 4, 1), nullptr);
        EXPECT_FALSE(cir(3)->resFlag || cir(5)->resFlag);
    }
}

// Our own group reset: the GRS (twice in ANSI) and the GRA marking what the far end blocks.
TEST_F(SiSup, OwnGroupReset)
{
    struct Case {
        S16 sw;
        const char *db;
        std::vector<int> out;
    } cases[] = {{SI_SW_ITU97, "ITU97", {SI_MT_GRS}},
                 {SI_SW_ANSI92, "ANSI92", {SI_MT_GRS, SI_MT_GRS}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        up(c.sw, c.db);
        cir(2)->cirBlkState = SI_LOC_MAINT | SI_RMT_HW;
        ASSERT_EQ(staReq(1, 33, grs(2)), ROK);
        EXPECT_EQ(sent(), c.out);
        EXPECT_EQ(cir(2)->cirBlkState, 0);
        EXPECT_EQ(cir(2)->calProcStat, 0);
        memset(&pdu, 0, sizeof pdu);
        rangStat(pdu.m.cirGrpResAck.rangStat, 2, {1});
        rx(SI_MT_GRA, 0x101, &pdu);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 37}}));
        EXPECT_EQ(cir(2)->cirBlkState, SI_RMT_MAINT);
        EXPECT_EQ(cir(2)->rBlkState, 1);
        EXPECT_EQ(cir(1)->calProcStat, 12);
        EXPECT_EQ(siGrpFind(cir(1), 2, 4, 2), nullptr);
        // range 0 or a range beyond the variant's: refused with cause 100
        EXPECT_EQ(staReq(1, 33, grs(0)), RFAILED);
        EXPECT_EQ(staReq(1, 33, grs(siIsAnsi(c.sw) ? 24 : 32)), RFAILED);
        EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 2}, {1, 2}}));
    }
}

// ANSI92 without oneCGB: the first CGB only starts tFGR; the second within it blocks and is
// indicated; a lone one ends with tFGR and changes nothing.
TEST_F(SiSup, AnsiDoubledCgb)
{
    up(SI_SW_ANSI92, "ANSI92");
    siCp.genCfg.cirGrTmr[7] = SiTmrCfg{1, 0, 3}; // tFGR
    rx(SI_MT_CGB, 0x101, grp(0, 2, {0, 2}));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(cir(1)->rBlkState, 0);
    rx(SI_MT_CGB, 0x101, grp(0, 2, {0, 2}));
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 28}}));
    EXPECT_EQ(cir(1)->rBlkState, 2);
    EXPECT_EQ(cir(3)->cirBlkState, SI_RMT_MAINT);
    EXPECT_EQ(cir(2)->rBlkState, 0);
    for (int tick = 0; tick < 5; tick++) // tFGR stopped: the record waits for the user
        siPrcCirGrpTq();
    ASSERT_EQ(staReq(1, 31, grp(0, 2, {0, 2})), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CGBA}));
    EXPECT_EQ(cir(1)->rBlkState, 1);
    EXPECT_EQ(siGrpFind(cir(1), 2, 2, 1), nullptr);
    // a lone CGB
    rx(SI_MT_CGB, 0x103, grp(0, 1, {0, 1}));
    ASSERT_NE(siGrpFind(cir(3), 1, 2, 1), nullptr);
    for (int tick = 0; tick < 5; tick++)
        siPrcCirGrpTq();
    EXPECT_EQ(siGrpFind(cir(3), 1, 2, 1), nullptr);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(cir(4)->rBlkState, 0);
    // a response nothing asked for: 111, and no record stays behind
    EXPECT_EQ(staReq(1, 31, grp(0, 2, {0})), RFAILED);
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 2}}));
    EXPECT_EQ(siGrpFind(cir(1), 2, 2, 1), nullptr);
}

// Every cell of the group blocking machine (ITU97, a maintenance group of circuits 1 and 2
// with no calls): the record of the event's direction put in the cell's state, the event, then
// what was sent, what the user heard, the record's state after (-1: deleted) and whether the
// state was logged as unexpected.
TEST_F(SiSup, EveryCellOfTheGroupBlockingMachine)
{
    using V = std::vector<int>;
    using E = std::vector<std::vector<int>>;
    const U8 kStates[SI_GRP_COLS] = {
        SI_GRP_IDLE,      SI_GRP_CGB_HELD,     SI_GRP_WAIT_CGBA, SI_GRP_WAIT_BLK_RSP,
        SI_GRP_WAIT_CGUA, SI_GRP_WAIT_UBL_RSP, SI_GRP_WAIT_GRA,  SI_GRP_GRS_HELD};
    const char *const kEv[] = {"BLKREQ", "UBLREQ", "BLKRSP", "UBLRSP",
                               "CGB",    "CGBA",   "CGU",    "CGUA"};
    const U8 kCode[] = {28, 29, 31, 32};                               // the user's
    const U8 kType[] = {SI_MT_CGB, SI_MT_CGBA, SI_MT_CGU, SI_MT_CGUA}; // the far end's
    const U8 kDir[] = {2, 2, 1, 1, 1, 2, 1, 2};
    struct Cell {
        U8 ev, col;
        V sent;
        E told;
        int after; // the record's state, -1 when it is gone, -2 unchanged
        bool logged;
    };
    std::vector<Cell> cells;
    const int same = -2, gone = -1;
    for (U8 ev = 0; ev < SI_GRP_EVENTS; ev++)
        for (U8 col = 0; col < SI_GRP_COLS; col++)
            cells.push_back({ev, col, {}, {}, same, true}); // bad unless listed below
    auto set = [&](U8 ev, U8 st, V s, E e, int after) {
        Cell &c = cells[ev * SI_GRP_COLS + siGrpCol(st)];
        c.sent = s;
        c.told = e;
        c.after = after;
        c.logged = false;
    };
    const E n111 = {{1, 2}};
    set(SI_GEV_BLKREQ, SI_GRP_IDLE, {SI_MT_CGB}, {}, SI_GRP_WAIT_CGBA);
    set(SI_GEV_BLKREQ, SI_GRP_WAIT_CGBA, {}, {}, same);
    set(SI_GEV_BLKREQ, SI_GRP_WAIT_CGUA, {SI_MT_CGB}, {}, SI_GRP_WAIT_CGBA);
    set(SI_GEV_UBLREQ, SI_GRP_IDLE, {SI_MT_CGU}, {}, SI_GRP_WAIT_CGUA);
    set(SI_GEV_UBLREQ, SI_GRP_WAIT_CGBA, {SI_MT_CGU}, {}, SI_GRP_WAIT_CGUA);
    set(SI_GEV_UBLREQ, SI_GRP_WAIT_CGUA, {}, {}, same);
    set(SI_GEV_BLKRSP, SI_GRP_IDLE, {}, n111, same);
    set(SI_GEV_BLKRSP, SI_GRP_WAIT_BLK_RSP, {SI_MT_CGBA}, {}, gone);
    set(SI_GEV_BLKRSP, SI_GRP_WAIT_UBL_RSP, {}, n111, same);
    set(SI_GEV_UBLRSP, SI_GRP_IDLE, {}, n111, same);
    set(SI_GEV_UBLRSP, SI_GRP_WAIT_BLK_RSP, {}, n111, same);
    set(SI_GEV_UBLRSP, SI_GRP_WAIT_UBL_RSP, {SI_MT_CGUA}, {}, gone);
    set(SI_GEV_CGB, SI_GRP_IDLE, {}, {{1, 28}}, SI_GRP_WAIT_BLK_RSP);
    set(SI_GEV_CGB, SI_GRP_CGB_HELD, {}, {{1, 28}}, SI_GRP_WAIT_BLK_RSP);
    set(SI_GEV_CGB, SI_GRP_WAIT_BLK_RSP, {}, {{1, 28}}, SI_GRP_WAIT_BLK_RSP);
    set(SI_GEV_CGB, SI_GRP_WAIT_UBL_RSP, {}, {}, same);
    set(SI_GEV_CGBA, SI_GRP_IDLE, {SI_MT_CGU}, {}, SI_GRP_WAIT_CGUA); // unasked: unblocked again
    set(SI_GEV_CGBA, SI_GRP_WAIT_CGBA, {}, {{1, 31}}, gone);
    set(SI_GEV_CGBA, SI_GRP_WAIT_CGUA, {SI_MT_CGU}, {}, SI_GRP_WAIT_CGUA);
    set(SI_GEV_CGU, SI_GRP_IDLE, {}, {{1, 29}}, SI_GRP_WAIT_UBL_RSP);
    set(SI_GEV_CGU, SI_GRP_WAIT_BLK_RSP, {}, {{1, 29}}, SI_GRP_WAIT_UBL_RSP);
    set(SI_GEV_CGU, SI_GRP_WAIT_UBL_RSP, {}, {{1, 29}}, SI_GRP_WAIT_UBL_RSP);
    set(SI_GEV_CGUA, SI_GRP_IDLE, {}, {}, gone); // unasked, nothing blocked here: no record
    set(SI_GEV_CGUA, SI_GRP_WAIT_CGBA, {}, {}, same);
    set(SI_GEV_CGUA, SI_GRP_WAIT_CGUA, {}, {{1, 32}}, gone);
    for (const Cell &c : cells) {
        U8 st = kStates[c.col];
        SCOPED_TRACE(std::string(kEv[c.ev]) + " in state " + std::to_string(st));
        TearDown();
        SetUp();
        SiAllPdus *body = grp(0, 1, {0, 1});
        const SiCirGrpBlk &b = body->m.cirGrpBlk;
        U8 type = siGrpType(b.cgsmti);
        SiGrpRef ref = siGrpGet(cir(1), b.rangStat, type, kDir[c.ev], &b.rangStat, &b.cgsmti);
        ASSERT_NE(ref.g, nullptr);
        ref.g->state = st;
        if (c.ev < SI_GEV_CGB)
            staReq(1, kCode[c.ev], body);
        else
            rx(kType[c.ev - SI_GEV_CGB], 0x101, body);
        EXPECT_EQ(sent(), c.sent);
        EXPECT_EQ(events(), c.told);
        SiCirGrp *g = siGrpFind(cir(1), 1, type, kDir[c.ev]);
        int after = g == nullptr ? gone : g->state;
        EXPECT_EQ(after, c.after == same ? st : c.after);
        EXPECT_EQ(logs("invalid circuit group state"), c.logged ? 1 : 0);
    }
}

// ANSI92: a GRS is acted on when its second copy comes within tFGR; our own group blocking
// goes twice.
TEST_F(SiSup, AnsiDoubledGrsAndCgb)
{
    up(SI_SW_ANSI92, "ANSI92");
    siCp.genCfg.cirGrTmr[7] = SiTmrCfg{1, 0, 3}; // tFGR
    rx(SI_MT_GRS, 0x101, grs(2));
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(events().empty());
    rx(SI_MT_GRS, 0x101, grs(2));
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_GRA}));
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 24}, {2, 24}, {3, 24}}));
    EXPECT_EQ(siGrpFind(cir(1), 2, 4, 1), nullptr);
    ASSERT_EQ(staReq(1, 28, grp(0, 2, {0, 1})), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CGB, SI_MT_CGB}));
    EXPECT_EQ(cir(1)->sts->cnt[SI_CS_CGB], 2u);
}

// ITU97: one CGB is enough; a hardware one clears the call and sets only bit 0x20. Too many
// status bits: a received CGB is dropped, the user's request refused with 100.
TEST_F(SiSup, ItuCgbAndStatusBitLimits)
{
    SiCon *con = siGetCon(cir(2), cbMLstPtr[0], 0);
    con->incC.conPrcs = 1;
    cir(2)->calProcStat = 4;
    rx(SI_MT_CGB, 0x101, grp(1, 2, {0, 1}));
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 28}}));
    EXPECT_EQ(cir(2)->siCon, nullptr);
    EXPECT_EQ(cir(2)->calProcStat, 12);
    EXPECT_EQ(cir(2)->cirBlkState, SI_RMT_HW);
    EXPECT_EQ(cir(2)->rBlkState, 0);
    struct Case {
        S16 sw;
        const char *db;
        U8 range; // with every bit of its status marked
    } cases[] = {{SI_SW_ITU97, "ITU97", 32}, {SI_SW_ANSI92, "ANSI92", 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        up(c.sw, c.db);
        siCp.genCfg.oneCGB = 1;
        SiAllPdus *b = grp(0, c.range, {});
        for (U32 i = 0; i <= c.range; i++)
            siGrpSetBit(b->m.cirGrpBlk.rangStat, i, true);
        if (c.sw == SI_SW_ITU97) {
            rx(SI_MT_CGB, 0x101, b);
        } else { // beyond what the ANSI encoder builds: the octets by hand
            message({0x01, 0x01, SI_MT_CGB, 0x00, 0x01, 0x05, c.range, 0xFF, 0xFF, 0xFF, 0x01});
            toMtp3();
        }
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(cir(1)->cirBlkState, 0);
        b = grp(0, c.range, {});
        for (U32 i = 0; i <= c.range; i++)
            siGrpSetBit(b->m.cirGrpBlk.rangStat, i, true);
        EXPECT_EQ(staReq(1, 28, b), RFAILED);
        EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 2}}));
        siCp.genCfg.oneCGB = 0;
    }
}

// Our group blocking acknowledged without one circuit (alarm 31, the procedure still ends);
// a CGUA nothing asked for blocks again what is still blocked here.
TEST_F(SiSup, GroupAcknowledgements)
{
    ASSERT_EQ(staReq(1, 28, grp(0, 2, {0, 1, 2})), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CGB}));
    EXPECT_EQ(cir(2)->lBlkState, 2);
    rx(SI_MT_CGBA, 0x101, grp(0, 2, {0, 2}));
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 31}}));
    EXPECT_EQ(alarms(0x4900 + 31), 1);
    EXPECT_EQ(cir(1)->lBlkState, 1);
    EXPECT_EQ(cir(2)->lBlkState, 2);
    EXPECT_EQ(siGrpFind(cir(1), 2, 2, 2), nullptr);
    // CGUA with nothing pending: circuits 1 and 3 are still blocked here, 2 ... as well; 4 not
    cir(2)->cirBlkState = 0;
    rx(SI_MT_CGUA, 0x101, grp(0, 3, {0, 1, 2, 3}));
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CGB}));
    EXPECT_EQ(bits(back.m.cirGrpBlk.rangStat, 3), (std::vector<int>{0, 2}));
    SiCirGrp *g = siGrpFind(cir(1), 3, 2, 2);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->state, 2);
    // the user unblocks the group, the CGUA ends it
    ASSERT_EQ(staReq(1, 29, grp(0, 3, {0, 2})), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CGU}));
    rx(SI_MT_CGUA, 0x101, grp(0, 3, {0, 2}));
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 32}}));
    EXPECT_EQ(cir(1)->cirBlkState, 0);
    EXPECT_EQ(cir(3)->lBlkState, 0);
    EXPECT_EQ(siGrpFind(cir(1), 3, 2, 2), nullptr);
}

// A CQM in ANSI92 over CICs that are not configured: state 3 and a UCIC for each.
TEST_F(SiSup, QueryAnswersAndReconciles)
{
    up(SI_SW_ANSI92, "ANSI92");
    cir(5)->cirBlkState = SI_LOC_MAINT;
    memset(&pdu, 0, sizeof pdu);
    rangStat(pdu.m.cirGrpQry.rangStat, 3, {}, false);
    rx(SI_MT_CQM, 0x104, &pdu);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CQR, SI_MT_UCIC, SI_MT_UCIC}));
    EXPECT_EQ(cics, (std::vector<U32>{0x104, 0x106, 0x107}));
    decode(msgs[0]);
    const SiTknStr &st = back.m.cirGrpQryRes.cirSteInd.cirSteInd;
    EXPECT_EQ(Bytes(st.val, st.val + st.len), (Bytes{12, 13, 3, 3}));
    // a CQR saying the far end blocks circuit 1 and knows nothing of our blocking of 2
    cir(2)->cirBlkState = SI_LOC_MAINT;
    cir(2)->lBlkState = 1;
    ASSERT_EQ(staReq(1, 30, &pdu), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CQM}));
    memset(&pdu, 0, sizeof pdu);
    rangStat(pdu.m.cirGrpQryRes.rangStat, 1, {}, false);
    SiTknStr &q = pdu.m.cirGrpQryRes.cirSteInd.cirSteInd;
    pdu.m.cirGrpQryRes.cirSteInd.eh.pres = 1;
    q.pres = 1;
    q.len = 2;
    q.val[0] = 12 | 0x01;
    q.val[1] = 12;
    rx(SI_MT_CQR, 0x101, &pdu);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_BLO}));
    EXPECT_EQ(cir(1)->cirBlkState, SI_RMT_MAINT);
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 6}}));
    EXPECT_EQ(siGrpFind(cir(1), 1, 3, 2), nullptr);
}

// Group messages the far end gets wrong are dropped and change nothing: range 0, a status of the
// wrong length, a range beyond the variant's, a CQR shorter than its range.
TEST_F(SiSup, MalformedGroupMessagesAreDropped)
{
    const Bytes bad[] = {
        {0x01, 0x01, SI_MT_GRS, 0x01, 0x01, 0x00},                   // range 0
        {0x01, 0x01, SI_MT_GRS, 0x01, 0x01, 0xC8},                   // range 200
        {0x01, 0x01, SI_MT_CGB, 0x00, 0x01, 0x02, 0x09, 0x03},       // 10 circuits, 1 octet
        {0x01, 0x01, SI_MT_CGU, 0x00, 0x01, 0x01, 0x05},             // no status
        {0x01, 0x01, SI_MT_CGBA, 0x00, 0x01, 0x03, 0xFF, 0xFF, 0xFF}, // range 255, 2 octets
        {0x01, 0x01, SI_MT_CQR, 0x02, 0x03, 0x01, 0x1E, 0x01, 0x0C}, // range 30, one octet
        {0x01, 0x01, SI_MT_GRA, 0x01, 0x02, 0x04, 0xFF},              // nothing asked
        {0x01, 0x01, SI_MT_CGB},                                      // nothing after the type
    };
    for (const Bytes &b : bad) {
        SCOPED_TRACE(int(b.size()));
        message(b);
        toMtp3();
        std::vector<int> out = sent();
        for (int t : out)
            EXPECT_TRUE(t == SI_MT_CFN || t == SI_MT_UCIC) << t;
        EXPECT_TRUE(events().empty());
    }
    for (U32 id = 1; id <= 5; id++) {
        EXPECT_EQ(cir(id)->cirBlkState, 0);
        EXPECT_EQ(cir(id)->rBlkState, 0);
    }
}

std::string dumpAlarms()
{
    std::string t;
    for (const ssfake::Alarm &a : ssfake::board().alarms)
        t += std::to_string(a.number) + ": " + a.text + "\n";
    return t;
}

// A group message dropped for a range or variant limit, a malformed range or a state that takes
// none is logged with its reason and counted on the range's first circuit; nothing is sent.
TEST_F(SiSup, DiscardedGroupMessagesAreLoggedAndCounted)
{
    struct Case {
        S16 sw;
        const char *db;
        Bytes msg; // on CIC 0x101
        const char *line;
    } cases[] = {
        {SI_SW_ANSI92, "ANSI92", {0x01, 0x01, SI_MT_GRS, 0x02, 0x00, 0x01, 0x1D}, // (no optional part)
         "Discarding GRS for CIC 257: 30 circuits, more than the variant's 24\n"},
        {SI_SW_ITU97, "ITU97", {0x01, 0x01, SI_MT_GRS, 0x01, 0x01, 0x20},
         "Discarding GRS for CIC 257: 33 circuits, more than the variant's 32\n"},
        {SI_SW_ITU97, "ITU97", {0x01, 0x01, SI_MT_GRS, 0x01, 0x01, 0x00},
         "Discarding GRS for CIC 257: range 0\n"},
        {SI_SW_ITU97, "ITU97", {0x01, 0x01, SI_MT_CGB, 0x00, 0x01, 0x02, 0x09, 0x03},
         "Discarding CGB for CIC 257: a status of 1 octets for range 9\n"},
        {SI_SW_ITU97, "ITU97",
         {0x01, 0x01, SI_MT_CGB, 0x00, 0x01, 0x06, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         "Discarding CGB for CIC 257: 33 status bits, more than the variant's 32\n"},
        {SI_SW_ITU97, "ITU97", {0x01, 0x01, SI_MT_GRA, 0x01, 0x02, 0x04, 0xFF},
         "Discarding GRA for CIC 257: no group reset of ours on the range\n"},
        {SI_SW_ANSI92, "ANSI92", {0x01, 0x01, SI_MT_CQM, 0x01, 0x01, 0x18},
         "Discarding CQM for CIC 257: 25 circuits, more than the variant's 24\n"},
        {SI_SW_ITU97, "ITU97", {0x01, 0x01, SI_MT_CQR, 0x02, 0x03, 0x01, 0x1E, 0x01, 0x0C},
         "Discarding CQR for CIC 257: 1 state octets for 31 circuits\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        up(c.sw, c.db);
        message(c.msg);
        toMtp3();
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(alarms(SS_AL_PRINT, c.line), 1) << dumpAlarms();
        EXPECT_EQ(cir(1)->sts->cnt[SI_CS_GRPDISC], 1u);
        EXPECT_EQ(cir(1)->cirBlkState, 0);
    }
    // a CGB while the user's answer to the far end's unblocking is awaited
    up(SI_SW_ITU97, "ITU97");
    rx(SI_MT_CGB, 0x101, grp(0, 1, {0, 1}));
    ASSERT_EQ(staReq(1, 31, grp(0, 1, {0, 1})), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CGBA}));
    rx(SI_MT_CGU, 0x101, grp(0, 1, {0, 1}));
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 28}, {1, 29}}));
    ASSERT_EQ(siGrpFind(cir(1), 1, 2, 1)->state, SI_GRP_WAIT_UBL_RSP);
    clearAlarms();
    rx(SI_MT_CGB, 0x101, grp(0, 1, {0, 1}));
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(alarms(SS_AL_PRINT, "Discarding CGB for CIC 257: the group's unblocking awaits the user's response\n"), 1)
        << dumpAlarms();
    EXPECT_EQ(cir(1)->sts->cnt[SI_CS_GRPDISC], 1u);
}

// The type indicator and spare octet of a received group blocking, by the options 0x1 and 0x2:
// dropped, or answered with a confusion; without either option an indicator above 1 is a
// maintenance group.
TEST_F(SiSup, GroupTypeIndicatorOptions)
{
    struct Case {
        U32 options;
        U8 ti, spare;
        std::vector<int> out;
        int events;
    } cases[] = {{0x1, 2, 0, {}, 0},          {0x1, 0, 1, {SI_MT_CFN}, 0},
                 {0x2, 2, 0, {SI_MT_CFN}, 0}, {0x0, 2, 0, {}, 1},
                 {0x2, 1, 0, {}, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.options) * 100 + c.ti * 10 + c.spare);
        up(SI_SW_ITU97, "ITU97");
        siCp.options = c.options;
        SiAllPdus *b = grp(c.ti, 1, {0, 1});
        b->m.cirGrpBlk.cgsmti.spare.val = c.spare;
        rx(SI_MT_CGB, 0x101, b);
        EXPECT_EQ(sent(), c.out);
        EXPECT_EQ(int(events().size()), c.events);
        if (!c.out.empty()) {
            EXPECT_EQ(back.m.confusion.causeDgn.causeVal.val, 110);
            EXPECT_EQ(back.m.confusion.causeDgn.location.val, 3);
        }
        siCp.options = 0;
    }
}

// The user reads and sets a range's states.
TEST_F(SiSup, GroupStatesReadAndSet)
{
    memset(&pdu, 0, sizeof pdu);
    rangStat(pdu.m.cirGrpBlk.rangStat, 2, {}, false);
    SiTknStr &q = pdu.m.cirGrpBlk.rangStat.status; // one state octet per circuit
    q.pres = 1;
    q.len = 3;
    q.val[0] = 12 | SI_LOC_MAINT;
    q.val[1] = 12 | SI_RMT_MAINT | SI_LOC_MAINT;
    q.val[2] = 12;
    ASSERT_EQ(staReq(1, 34, &pdu), ROK);
    EXPECT_EQ(cir(1)->lBlkState, 1);
    EXPECT_EQ(cir(2)->rBlkState, 1);
    EXPECT_EQ(cir(2)->cirBlkState, SI_RMT_MAINT | SI_LOC_MAINT);
    memset(q.val, 0, 3);
    siRunState = 2; // reading and setting are served in any role
    ASSERT_EQ(staReq(1, 35, &pdu), ROK);
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 35}}));
    const SiTknStr &got = back.m.cirGrpBlk.rangStat.status; // as the indication carried it
    EXPECT_EQ(Bytes(got.val, got.val + got.len), (Bytes{13, 15, 12}));
    q.len = 2; // not range + 1 octets
    EXPECT_EQ(staReq(1, 35, &pdu), RFAILED);
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 2}}));
}

} // namespace
} // namespace sitest
