// The redundancy machine and the checkpoint messages: what goes to the mate board's SCCP, what
// the reader takes and refuses, and the machine's answers to each event in each state.
#include "sp_fixture.h"
#include "sp_cl.h"
#include "sp_co.h"
#include "sp_ha.h"
#include "sp_rout.h"
#include "sp_ui.h"

#include <algorithm>
#include <cstring>

namespace sptest {
namespace {

constexpr U32 kNextMax = SP_CKP_LAST_BLK;

class SpHa : public SpTest {
protected:
    // General configuration (alarm level 2, so the machine's texts are raised), one network SAP,
    // user SAP 0 bound with SSN 8, and `routes` routes with DPCs 0x100, 0x101, ...
    void start(U16 routes = 2, U16 nmbCon = 2, U16 ias = 0)
    {
        Image g = genImage(2, 2, U16(routes + 1), 2);
        g.u16(SP_GEN_NMBCON, nmbCon);
        // receive inactivity after 60 ticks, send inactivity (0: off) as asked
        g.b[SP_GEN_CONTMRS + 4 * SP_TC_IAR] = 1;
        g.u16(SP_GEN_CONTMRS + 4 * SP_TC_IAR + 2, 60);
        g.b[SP_GEN_CONTMRS + 4 * SP_TC_IAS] = ias != 0;
        g.u16(SP_GEN_CONTMRS + 4 * SP_TC_IAS + 2, ias);
        configure(g);
        ASSERT_EQ(cfg(nsapImage(0, 1)), SCCP_SUCCESS);
        ASSERT_EQ(cfg(sapImage(0, 3)), SCCP_SUCCESS);
        for (U16 i = 0; i < routes; i++)
            ASSERT_EQ(cfg(rteImage(0x100u + i, 0x01)), SCCP_SUCCESS);
        Pst p = spCb.spInit.lmPst;
        SpUiSptBndReq(&p, 5, 0, 8, 1);
        answers();
        mate();
        clearAlarms();
    }
    void ev(Event e) { spRsmProcEvent(e, nullptr); }
    // A checkpoint from the mate, octets from the version octet on.
    void inject(const Bytes &b)
    {
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        ASSERT_EQ(SAddPstMsgMult(b.data(), MsgLen(b.size()), m), ROK);
        spRsmProcEvent(SP_EV_CKP, m);
    }
    std::vector<Bytes> mate() { return toMate(); }
    // The role's status indications (11-13), as the board's alarms show them.
    std::vector<U16> lmSta() const
    {
        std::vector<U16> out;
        for (const ssfake::Alarm &a : ssfake::board().alarms)
            if (a.number >= 0x4800 + 11 && a.number <= 0x4800 + 13)
                out.push_back(U16(a.number - 0x4800));
        return out;
    }
    // From INITIAL to BACKUP_RESYNC: the mate is seen, then MTP3 says backup.
    void toResync()
    {
        ev(SP_EV_MATECON);
        ev(9);
        ASSERT_EQ(spRsmState(), RSTT_BAKRSYN);
        mate();
        answers();
        clearAlarms();
    }
    // A connection record of user SAP 0 on the network SAP of variant 1, reference slr.
    static SpCkpConnEst rec(U32 slr, U8 type = SP_CT_OUT | SP_CT_REQ0)
    {
        SpCkpConnEst c{};
        c.spId = 0, c.swType = 1, c.pClass = 2, c.connType = type;
        c.side0Slr = slr, c.side0Dlr = 0x70 + slr, c.side0Dpc = 0x101;
        c.side1Slr = 0x100 + slr, c.side1Dlr = 0x900 + slr, c.side1Dpc = 0x100;
        c.spInstId = slr, c.suInstId = 0x70 + slr;
        return c;
    }
    static S16 restore(U32 slr)
    {
        SpCkpConnEst c = rec(slr);
        return spRsmAllocConCb(&c);
    }
    SpConCb *copy(U32 slr) { return spLookUpConCb(spCb.nSapList[0], slr); }
    // Ticks before the block's timer of this event expires; -1 when it does not run.
    static int waitOf(const SpConCb *cb, S16 evnt)
    {
        for (const CmTimer &t : cb->timers)
            if (t.tmrEvnt == evnt)
                return U16(t.tqExpire - spCb.tqCp[SP_TQ_CON].nxtEnt);
        return -1;
    }
    // A connection block of n records (none follow here) with its next-index.
    static Bytes block(U32 next, U8 n = 0)
    {
        return {1, 9, n, U8(next >> 24), U8(next >> 16), U8(next >> 8), U8(next)};
    }
};

Bytes u32b(U32 v) { return {U8(v >> 24), U8(v >> 16), U8(v >> 8), U8(v)}; }

// ---- the reader

TEST_F(SpHa, ReaderRefusesWhatDoesNotFit)
{
    start();
    struct Case {
        const char *what;
        Bytes msg;
        S16 result;
    } cases[] = {
        {"segmentation reference", {1, 1, 0, 0, 1, 2}, SP_CKP_RD_OK},
        {"one octet too many", {1, 1, 0, 0, 1, 2, 9}, SP_CKP_RD_BAD},
        {"one octet short", {1, 1, 0, 0, 1}, SP_CKP_RD_BAD},
        {"unknown type", {1, 10, 0, 0}, SP_CKP_RD_BAD},
        {"type 0", {1, 0}, SP_CKP_RD_BAD},
        {"another version", {2, 1, 0, 0, 1, 2}, SP_CKP_RD_BAD},
        {"header only", {1}, SP_CKP_RD_BAD},
        {"empty", {}, SP_CKP_RD_BAD},
        {"backup ready", {1, 7}, SP_CKP_RD_OK},
        {"backup ready with a tail", {1, 7, 0}, SP_CKP_RD_BAD},
        {"last empty block", block(kNextMax), SP_CKP_RD_OK},
        {"block of six", block(kNextMax, 6), SP_CKP_RD_BAD},
        {"block counting a missing record", block(kNextMax, 1), SP_CKP_RD_BAD},
        {"twelve routes", {1, 4, 12}, SP_CKP_RD_BAD},
        {"route of nine OPC rows", {1, 4, 1, 0, 0, 1, 0, 9, 1, 0, 0}, SP_CKP_RD_BAD},
        {"route of ten subsystems", {1, 4, 1, 0, 0, 1, 0, 1, 1, 10, 0}, SP_CKP_RD_BAD},
        {"local subsystem of nine OPCs", {1, 6, 9, 0, 8, 0, 0}, SP_CKP_RD_BAD},
        {"local subsystem without OPCs", {1, 6, 0, 1, 8, 0, 0, 0, 0, 1, 2, 1}, SP_CKP_RD_OK},
        {"remote subsystem", {1, 5, 1, 1, 8, 0, 0, 0, 2, 0, 0, 1, 0}, SP_CKP_RD_OK},
        {"connection released", {1, 3, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 6}, SP_CKP_RD_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        if (!c.msg.empty()) {
            ASSERT_EQ(SAddPstMsgMult(c.msg.data(), MsgLen(c.msg.size()), m), ROK);
        }
        SpCkpMsg msg;
        EXPECT_EQ(spUnpkCkpMsg(&msg, m), c.result);
    }
    SpCkpMsg msg;
    EXPECT_EQ(spUnpkCkpMsg(&msg, nullptr), SP_CKP_RD_NULL);
}

// Every packer's message read back gives what was packed.
TEST_F(SpHa, PackedMessagesReadBack)
{
    start();
    Pst *pst = &spCb.spMatePst;
    SpCkpConnEst c{};
    c.spId = 0, c.swType = 1, c.suInstId = 0x11, c.spInstId = 2, c.pClass = 2, c.credit = 7;
    c.connType = 1, c.hopCntr = 12, c.rcs = 1, c.side0Dpc = 0x100, c.side0Slr = 2;
    c.side0Dlr = 0x11, c.side0Sls = 3, c.side0Txwin = 4, c.side0Rxwin = 5, c.side1Dpc = 0x200;
    c.side1Slr = 9, c.side1Dlr = 8, c.side1Sls = 6, c.side1Txwin = 7, c.side1Rxwin = 1;
    c.cdAddr.addr.pres = 1, c.cdAddr.addr.sw = 1, c.cdAddr.addr.ssnInd = 1, c.cdAddr.addr.ssn = 8;
    c.cdAddr.addr.pcInd = 1, c.cdAddr.addr.pc = 0x100;
    c.cgAddr.addr.pres = 1, c.cgAddr.addr.sw = 1, c.cgAddr.addr.gt.format = 2;
    c.cgAddr.addr.gt.addr.length = 2, c.cgAddr.addr.gt.addr.strg[0] = 0x21;
    ASSERT_EQ(spPkCkpConnEst(pst, &c), SP_CKP_OK);
    SpCkpConnRel r{3, 4, 0, 1};
    ASSERT_EQ(spPkCkpConnRel(pst, &r), SP_CKP_OK);
    ASSERT_EQ(spPkCkpSglru(pst, 0x80000005u), SP_CKP_OK);
    ASSERT_EQ(spPkCkpConnRsync(pst, 77), SP_CKP_OK);
    ASSERT_EQ(spPkCkpLocSsnUpd(pst, spCb.sapList[0]), SP_CKP_OK);
    Buffer *b = spInitCkpConnBlk(pst);
    ASSERT_NE(b, nullptr);
    SpCkpConnEst c2 = c;
    c2.side0Slr = 3;
    ASSERT_EQ(spPackConnEst(b, &c), ROK);
    ASSERT_EQ(spPackConnEst(b, &c2), ROK);
    ASSERT_EQ(spFlushCkpConnBlk(pst, b, 3, 2), SP_CKP_OK);
    std::vector<Bytes> out = mate();
    ASSERT_EQ(out.size(), 6u);
    std::vector<SpCkpMsg> got(out.size());
    for (size_t i = 0; i < out.size(); i++) {
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(out[i].data(), MsgLen(out[i].size()), m);
        ASSERT_EQ(spUnpkCkpMsg(&got[i], m), SP_CKP_RD_OK) << i;
        EXPECT_EQ(got[i].version, 1);
    }
    auto same = [](const SpCkpConnEst &a, const SpCkpConnEst &e) {
        EXPECT_EQ(a.spId, e.spId);
        EXPECT_EQ(a.swType, e.swType);
        EXPECT_EQ(a.suInstId, e.suInstId);
        EXPECT_EQ(a.spInstId, e.spInstId);
        EXPECT_EQ(a.pClass, e.pClass);
        EXPECT_EQ(a.credit, e.credit);
        EXPECT_EQ(a.connType, e.connType);
        EXPECT_EQ(a.hopCntr, e.hopCntr);
        EXPECT_EQ(a.rcs, e.rcs);
        EXPECT_EQ(a.side0Slr, e.side0Slr);
        EXPECT_EQ(a.side0Rxwin, e.side0Rxwin);
        EXPECT_EQ(a.side1Dpc, e.side1Dpc);
        EXPECT_EQ(a.side1Dlr, e.side1Dlr);
        EXPECT_EQ(a.side1Rxwin, e.side1Rxwin);
        EXPECT_EQ(a.cdAddr.addr.ssn, 8);
        EXPECT_EQ(a.cdAddr.addr.pc, 0x100u);
        EXPECT_EQ(a.cdAddr.version, 1);
        EXPECT_EQ(a.cgAddr.addr.gt.addr.length, 2);
        EXPECT_EQ(a.cgAddr.addr.gt.addr.strg[0], 0x21);
    };
    EXPECT_EQ(got[0].msgType, SP_CKP_CONNEST);
    same(got[0].u.connEst, c);
    EXPECT_EQ(got[1].msgType, SP_CKP_CONNREL);
    EXPECT_EQ(got[1].u.connRel.suInstId, 3u);
    EXPECT_EQ(got[1].u.connRel.spInstId, 4u);
    EXPECT_EQ(got[1].u.connRel.swType, 1);
    EXPECT_EQ(out[1], (Bytes{1, 3, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 3}));
    EXPECT_EQ(got[2].u.sglrValue, 0x80000005u);
    EXPECT_EQ(out[2], (Bytes{1, 1, 0x80, 0, 0, 5}));
    EXPECT_EQ(got[3].u.lastConn, 77u);
    EXPECT_EQ(got[4].msgType, SP_CKP_LOCSSN);
    EXPECT_EQ(got[4].u.locSsn.ssn, 8);
    EXPECT_EQ(got[4].u.locSsn.nmbSapOpc, 2);
    EXPECT_EQ(got[4].u.locSsn.sapMltOpc[0].sapOpc, 0x101u);
    EXPECT_EQ(got[4].u.locSsn.sapMltOpc[1].sapOpc, 0x102u);
    EXPECT_EQ(got[5].msgType, SP_CKP_CONNBLK);
    EXPECT_EQ(got[5].u.connBlock.numConn, 2);
    EXPECT_EQ(got[5].u.connBlock.nextIdx, 3u);
    same(got[5].u.connBlock.connBlk[0], c);
    same(got[5].u.connBlock.connBlk[1], c2);
}

// One route as init, record, flush: 2 + 1 + one record; a route without OPC rows carries one.
TEST_F(SpHa, OneRouteIsOneRecord)
{
    start(1);
    SpRteCb *r = spFindRte(0x100, 0);
    ASSERT_NE(r, nullptr);
    struct Case {
        U16 rows;
        size_t size;
    } cases[] = {{1, 3 + 8 + 6 + 8 + 2}, {0, 3 + 8 + 6 + 8 + 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        r->nmbRteOpc = c.rows;
        Pst *pst = &spCb.spMatePst;
        Buffer *m = spInitCkpRoutUpd(pst);
        m = spPkCkpRoutUpd(pst, r, m);
        ASSERT_EQ(spFlushCkpRoutUpd(pst, m), SP_CKP_OK);
        std::vector<Bytes> out = mate();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].size(), c.size);
        EXPECT_EQ(out[0][1], SP_CKP_ROUTUPD);
        EXPECT_EQ(out[0][2], 1);
        EXPECT_EQ(Bytes(out[0].begin() + 3, out[0].begin() + 7), u32b(0x100));
        EXPECT_EQ(out[0][7], c.rows);
    }
}

// ---- the machine

TEST_F(SpHa, EventsByState)
{
    start();
    struct Step {
        Event ev;
        U8 state, runState, mateState;
        std::vector<U16> lm; // status indications
        const char *text;    // a text among the alarms, or null
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"a checkpoint in an initial state waits",
         {{SP_EV_CKP, RSTT_INIISOL, 0, 0, {}, 
           "ALARM: EVTSPTCKPNT event was received in INITIAL_ISOLATED state"},
          {SP_EV_MATECON, RSTT_INICONN, 0, 1, {}, nullptr},
          {SP_EV_CKP, RSTT_INICONN, 0, 1, {}, 
           "ALARM: EVTSPTCKPNT event was received in INITIAL_CONNECTED state"}}},
        {"stand-alone ignores later roles",
         {{10, RSTT_STNDALN, 3, 0, {11}, nullptr},
          {8, RSTT_STNDALN, 3, 0, {}, "ALARM: SN_PRIMARY event was received in STANDALONE state"},
          {9, RSTT_STNDALN, 3, 0, {}, nullptr},
          {SP_EV_MATECON, RSTT_STNDALN, 3, 0, {}, nullptr}}},
        {"primary, then the mate comes and goes",
         {{8, RSTT_PRIISOL, 2, 0, {12}, nullptr},
          {SP_EV_MATECON, RSTT_PRICONN, 2, 1, {}, nullptr},
          {8, RSTT_PRICONN, 2, 1, {}, nullptr},
          {SP_EV_MATEISO, RSTT_PRIISOL, 2, 0, {}, nullptr},
          {9, RSTT_BAKISOL, 1, 0, {13}, nullptr}}},
        {"a connected primary told backup is ready at once",
         {{SP_EV_MATECON, RSTT_INICONN, 0, 1, {}, nullptr},
          {8, RSTT_PRICONN, 2, 1, {12}, nullptr},
          {9, RSTT_BAKRDY, 1, 1, {13}, nullptr},
          {8, RSTT_PRICONN, 2, 1, {12}, nullptr}}},
        {"an isolated backup takes over",
         {{9, RSTT_BAKISOL, 1, 0, {13}, nullptr},
          {10, RSTT_BAKISOL, 1, 0, {}, 
           "ALARM: SN_STANDALONE event was received in BACKUP_ISOLATED state"},
          {8, RSTT_PRIISOL, 2, 0, {12}, nullptr}}},
        {"an unknown event",
         {{0x55, RSTT_INIISOL, 0, 0, {}, 
           "ERROR: UNKNOWN event was received in INITIAL_ISOLATED state"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spRsmInit();
        int i = 0;
        for (const Step &s : c.steps) {
            SCOPED_TRACE(i++);
            clearAlarms();
            if (s.ev == SP_EV_CKP)
                inject({1, 1, 0, 0, 0, 1});
            else
                ev(s.ev);
            EXPECT_EQ(spRsmState(), s.state);
            EXPECT_EQ(spCb.runState, s.runState);
            EXPECT_EQ(spCb.mateState, s.mateState);
            EXPECT_EQ(lmSta(), s.lm);
            if (s.text != nullptr) {
                EXPECT_EQ(alarms(0x4800 + SP_ALARM_INFO, s.text), 1);
            }
        }
        mate();
    }
}

// A backup that sees its mate asks for the state and the connections; a last block ends it.
TEST_F(SpHa, ResyncEndsWithTheLastBlock)
{
    start();
    ev(SP_EV_MATECON);
    ev(9);
    EXPECT_EQ(spRsmState(), RSTT_BAKRSYN);
    EXPECT_EQ(spCb.runState, 1);
    EXPECT_EQ(mate(), (std::vector<Bytes>{{1, 7}, {1, 8, 0, 0, 0, 0}}));
    EXPECT_TRUE(spRsmTimerStarted(RSM_TMR_BAKRDY));
    EXPECT_TRUE(spRsmTimerStarted(RSM_TMR_CONRTRV));
    // the timers repeat the requests until the primary answers
    spRsmTimerTick(RSM_TMR_BAKRDY);
    spRsmTimerTick(RSM_TMR_CONRTRV);
    EXPECT_EQ(mate(), (std::vector<Bytes>{{1, 7}, {1, 8, 0, 0, 0, 0}}));
    // the primary's state: routes, the segmentation reference, then its last block
    SpRteCb *r = spFindRte(0x101, 0);
    ASSERT_NE(r, nullptr);
    // one route: 0x101, one OPC row (0x1234, prohibited, level 3), SSN 8 prohibited
    inject({1, 4, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0x12, 0x34, 0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0,
            8, 0});
    EXPECT_FALSE(spRsmTimerStarted(RSM_TMR_BAKRDY));
    EXPECT_EQ(r->opc[0].status, 0);
    EXPECT_EQ(r->opc[0].cLvl, 3);
    EXPECT_EQ(r->ssn[0].status, 0);
    inject({1, 1, 0, 0, 0, 42});
    EXPECT_EQ(spCb.nextXUdRef, 42u);
    EXPECT_EQ(spRsmState(), RSTT_BAKRSYN);
    inject(block(kNextMax));
    EXPECT_EQ(spRsmState(), RSTT_BAKRDY);
    EXPECT_FALSE(spRsmTimerStarted(RSM_TMR_CONRTRV));
    EXPECT_TRUE(mate().empty());
    // later state changes of the primary apply while ready
    inject({1, 5, 1, 1, 8, 0, 0, 0, 0, 0, 0, 1, 1});
    EXPECT_EQ(r->ssn[0].status, 1);
    inject({1, 6, 0, 0x02, 8, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(spCb.sapList[0]->sapStatus, 0x02);
    clearAlarms();
    // a route this board does not know stops the message
    inject({1, 4, 1, 0, 0, 0x99, 0x99, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(alarms(0x4800 + SP_ALARM_INFO, "was not found"), 1);
    // a message that cannot be read is dropped with its report
    inject({2, 1, 0, 0, 0, 1});
    EXPECT_EQ(spCb.nextXUdRef, 42u);
    EXPECT_EQ(alarms(0x4800 + SP_ALARM_INFO, "Problems with unpacking"), 1);
    // take-over: primary, and the segmentation references move to the other half
    answers();
    clearAlarms();
    ev(8);
    EXPECT_EQ(spRsmState(), RSTT_PRICONN);
    EXPECT_EQ(spCb.runState, 2);
    EXPECT_EQ(spCb.nextXUdRef, 0x8000002Au);
    EXPECT_EQ(lmSta(), std::vector<U16>{12});
}

// Losing the mate stops the resync; regaining it starts again from the first block.
TEST_F(SpHa, MateLostDuringResync)
{
    start();
    toResync();
    inject(block(7));
    EXPECT_EQ(mate(), (std::vector<Bytes>{{1, 8, 0, 0, 0, 8}}));
    ev(SP_EV_MATEISO);
    EXPECT_EQ(spRsmState(), RSTT_BAKISOL);
    for (U8 t = 0; t < RSM_TMR_COUNT; t++)
        EXPECT_FALSE(spRsmTimerStarted(t));
    ev(SP_EV_MATECON);
    EXPECT_EQ(spRsmState(), RSTT_BAKRSYN);
    EXPECT_EQ(mate(), (std::vector<Bytes>{{1, 7}, {1, 8, 0, 0, 0, 0}}));
    EXPECT_EQ(spRsmRetrieveCount(), 1u);
}

// The timers are registered with the runtime when first started, once, and fire through it.
TEST_F(SpHa, TimersRegisteredOnceAndFiredByTheRuntime)
{
    start();
    size_t before = ssfake::board().timers.size();
    toResync();
    ASSERT_EQ(ssfake::board().timers.size(), before + 2); // backup-ready and resync request
    ev(SP_EV_MATEISO);
    ev(SP_EV_MATECON);
    mate();
    EXPECT_EQ(ssfake::board().timers.size(), before + 2);
    ssfake::Timer bakRdy = ssfake::board().timers[before];
    ssfake::Timer rsync = ssfake::board().timers[before + 1];
    EXPECT_EQ(bakRdy.ms, 3000u); // 30 ticks of 100 ms
    EXPECT_EQ(rsync.ms, 3000u);
    bakRdy.fn(bakRdy.arg);
    ssRtServePass();
    EXPECT_EQ(mate(), (std::vector<Bytes>{{1, 7}}));
    rsync.fn(rsync.arg);
    ssRtServePass();
    EXPECT_EQ(mate(), (std::vector<Bytes>{{1, 8, 0, 0, 0, 0}}));
    // a stopped timer's expiries do nothing
    inject(block(kNextMax));
    bakRdy.fn(bakRdy.arg);
    rsync.fn(rsync.arg);
    ssRtServePass();
    EXPECT_TRUE(mate().empty());
}

// The 50th block pauses; the request of the gap timer does not count, so the next pause is 51
// blocks later.
TEST_F(SpHa, ResyncPausesAfterFiftyRequests)
{
    start();
    toResync();
    std::vector<int> pauses;
    for (int k = 1; k <= 120; k++) {
        inject(block(U32(k)));
        std::vector<Bytes> out = mate();
        if (spRsmTimerStarted(RSM_TMR_GAP)) {
            EXPECT_TRUE(out.empty()) << k;
            EXPECT_FALSE(spRsmTimerStarted(RSM_TMR_CONRTRV));
            pauses.push_back(k);
            spRsmTimerTick(RSM_TMR_GAP);
            out = mate();
            EXPECT_TRUE(spRsmTimerStarted(RSM_TMR_CONRTRV));
            inject(Bytes{}); // nothing readable: the gap stays until a block comes
            mate();
        }
        ASSERT_EQ(out.size(), 1u) << k;
        U8 last = U8(pauses.empty() || pauses.back() != k ? k + 1 : k);
        EXPECT_EQ(out[0], (Bytes{1, 8, 0, 0, 0, last}));
    }
    EXPECT_EQ(pauses, (std::vector<int>{50, 101}));
}

// A primary with its mate answers the backup: every route in batches of ten, then the
// segmentation reference; a resync request gets the last, empty block.
TEST_F(SpHa, PrimaryAnswersTheBackup)
{
    start(23);
    ev(SP_EV_MATECON);
    ev(8);
    mate();
    spCb.nextXUdRef = 0x1234;
    inject({1, 7});
    std::vector<Bytes> out = mate();
    ASSERT_EQ(out.size(), 4u);
    std::vector<int> counts;
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(out[i][1], SP_CKP_ROUTUPD);
        counts.push_back(out[i][2]);
    }
    EXPECT_EQ(counts, (std::vector<int>{10, 10, 3}));
    EXPECT_EQ(out[3], (Bytes{1, 1, 0, 0, 0x12, 0x34}));
    inject({1, 8, 0, 0, 0, 0});
    EXPECT_EQ(mate(), std::vector<Bytes>{block(kNextMax)});
    clearAlarms();
    inject({1, 1, 0, 0, 0, 0});
    EXPECT_EQ(alarms(0x4800 + SP_ALARM_INFO, "unexpected type of checkpoint message"), 1);
}

// A connection record that cannot be restored is reported and skipped; the resync goes on.
TEST_F(SpHa, UnrestorableConnectionsDoNotStallTheResync)
{
    start();
    struct Case {
        const char *what;
        S16 spId, swType;
        U32 slr;
        const char *text;
    } cases[] = {
        {"relayed, no user SAP", -1, 1, 1, "Sap wasn't founded"},
        {"SAP beyond the configured", 9, 1, 1, "Sap wasn't founded"},
        {"no network SAP of the variant", 0, 7, 1, "NSap wasn't founded"},
        {"reference 0", 0, 1, 0, "SpLclRef"},
        {"reference beyond nmbCon", 0, 1, 3, "SpLclRef"},
        {"a usable record", 0, 1, 2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spRsmInit();
        toResync();
        SpCkpConnEst rec{};
        rec.spId = c.spId, rec.swType = c.swType, rec.side0Slr = c.slr;
        Buffer *b = spInitCkpConnBlk(&spCb.spMatePst);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(spPackConnEst(b, &rec), ROK);
        ASSERT_EQ(spFlushCkpConnBlk(&spCb.spMatePst, b, kNextMax, 1), SP_CKP_OK);
        std::vector<Bytes> blk = mate();
        ASSERT_EQ(blk.size(), 1u);
        inject(blk[0]);
        SpLclRef *lr = spCb.nSapList[0]->lclRef[1];
        if (c.text != nullptr) {
            EXPECT_EQ(alarms(0x4800 + SP_ALARM_INFO, c.text), 1);
            EXPECT_EQ(lr->cb, 0u);
        } else {
            EXPECT_EQ(alarms(0x4800 + SP_ALARM_INFO, "RsmAllocConnCB"), 0);
            ASSERT_NE(lr->cb, 0u);
            EXPECT_EQ(reinterpret_cast<SpConCb *>(lr->cb)->state, SP_CS_DATA);
            spRsmFreeAllCons();
        }
        EXPECT_EQ(spRsmState(), RSTT_BAKRDY);
    }
}

// A primary told it is backup drops what only a primary holds: reassemblies in progress.
TEST_F(SpHa, PrimaryToBackupEndsReassemblies)
{
    start();
    struct Case {
        bool mate;
        U8 state;
    } cases[] = {{false, RSTT_BAKISOL}, {true, RSTT_BAKRDY}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mate);
        spRsmInit();
        if (c.mate)
            ev(SP_EV_MATECON);
        ev(8);
        SpNSapCb *n = spCb.nSapList[0];
        ASSERT_NE(n, nullptr);
        ASSERT_GT(n->nmbXUd, 0);
        SpXUdCb *x = n->xUdCb[0];
        ASSERT_EQ(SGetMsg(0, 0, &x->segBuf), ROK);
        x->used = TRUE;
        clearAlarms();
        ev(9);
        EXPECT_EQ(spRsmState(), c.state);
        EXPECT_EQ(spCb.runState, 1);
        EXPECT_EQ(lmSta(), std::vector<U16>{13});
        EXPECT_FALSE(x->used);
        EXPECT_EQ(x->segBuf, nullptr);
        EXPECT_TRUE(mate().empty());
    }
}

// State changes go to the mate only from a primary that has its mate.
TEST_F(SpHa, StateChangesGoToTheMateOnlyFromAConnectedPrimary)
{
    start();
    struct Case {
        std::vector<Event> events;
        bool sent;
    } cases[] = {
        {{SP_EV_MATECON, 8}, true},
        {{8}, false},
        {{10}, false},
        {{SP_EV_MATECON, 8, SP_EV_MATEISO}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.events.size());
        spRsmInit();
        for (Event e : c.events)
            ev(e);
        mate();
        Pst p = spCb.spInit.lmPst;
        SpUiSptSteReq(&p, 0, 8, 3); // the user goes out of service
        SpUiSptSteReq(&p, 0, 8, 4); // and back
        spCkpSglru();
        spCkpRoute(spFindRte(0x100, 0));
        std::vector<Bytes> out = mate();
        if (!c.sent) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[0][1], SP_CKP_LOCSSN);
        EXPECT_EQ(out[0][3] & 0x40, 0x40); // prohibited
        EXPECT_EQ(out[1][1], SP_CKP_LOCSSN);
        EXPECT_EQ(out[1][3] & 0x40, 0);
        EXPECT_EQ(out[2][1], SP_CKP_SGLRU);
        EXPECT_EQ(out[3][1], SP_CKP_ROUTUPD);
        EXPECT_EQ(out[3][2], 1);
    }
}

// A primary answers each resync request with the next five connections in data transfer or
// reset, the fifth's reference as next-index; the block that ends the walk has 0xFFFF. The
// blocks, applied on a backup, give the same connections back.
TEST_F(SpHa, ConnectionsInBlocksOfFive)
{
    start(2, 12);
    struct Case {
        const char *what;
        std::vector<U32> pending; // references of connections not yet in data transfer
        std::vector<int> counts;
        std::vector<U32> nexts;
    } cases[] = {
        {"twelve", {}, {5, 5, 2}, {5, 10, kNextMax}},
        {"two of them pending", {2, 9}, {5, 5, 0}, {6, 12, kNextMax}},
        {"none", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0}, {kNextMax}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spRsmInit();
        for (U32 r = 1; r <= 12; r++)
            ASSERT_EQ(restore(r), 0);
        for (U32 r : c.pending)
            copy(r)->state = SP_CS_PEND;
        if (copy(3)->state == SP_CS_DATA)
            copy(3)->state = SP_CS_RST0; // a reset in progress is still a connection
        ev(SP_EV_MATECON);
        ev(8);
        mate();
        std::vector<Bytes> blocks;
        std::vector<int> counts;
        std::vector<U32> nexts;
        U32 last = 0;
        for (int i = 0; i < 4; i++) {
            Bytes req = {1, 8};
            Bytes l = u32b(last);
            req.insert(req.end(), l.begin(), l.end());
            inject(req);
            std::vector<Bytes> out = mate();
            ASSERT_EQ(out.size(), 1u);
            ASSERT_EQ(out[0][1], SP_CKP_CONNBLK);
            counts.push_back(out[0][2]);
            U32 next = U32(out[0][3]) << 24 | U32(out[0][4]) << 16 | U32(out[0][5]) << 8 | out[0][6];
            nexts.push_back(next);
            blocks.push_back(out[0]);
            if (next == kNextMax)
                break;
            last = next + 1;
        }
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(nexts, c.nexts);
        // a backup that starts again from the first connection gets the first block again
        inject({1, 8, 0, 0, 0, 0});
        std::vector<Bytes> again = mate();
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0], blocks[0]);
        // the blocks on a backup
        spRsmFreeAllCons();
        spRsmInit();
        toResync();
        for (const Bytes &b : blocks)
            inject(b);
        EXPECT_EQ(spRsmState(), RSTT_BAKRDY);
        for (U32 r = 1; r <= 12; r++) {
            SCOPED_TRACE(r);
            bool kept = std::find(c.pending.begin(), c.pending.end(), r) == c.pending.end();
            SpConCb *cb = copy(r);
            ASSERT_EQ(cb != nullptr, kept);
            if (!kept)
                continue;
            EXPECT_EQ(cb->state, SP_CS_DATA);
            EXPECT_EQ(cb->cType, SP_CT_OUT | SP_CT_REQ0);
            EXPECT_EQ(cb->cs[0].conId.suInstId, 0x70 + r);
            EXPECT_EQ(cb->cs[1].conId.suInstId, 0x900 + r);
            EXPECT_EQ(cb->cs[1].pc, 0x100u);
            EXPECT_EQ(cb->cs[0].conId.suId, spCb.sapList[0]->suId);
            EXPECT_EQ(waitOf(cb, SP_T_CDIAR), -1); // nothing runs on a copy
        }
        spRsmFreeAllCons();
    }
}

// Taken over, every copy's receive-inactivity timer starts and its first inactivity test is
// spread over half the period by its reference (never at 0); prohibited subsystems of reachable
// points are tested.
TEST_F(SpHa, TakeOverStartsTimersAndTests)
{
    struct Case {
        U16 ias;
        std::vector<int> waits; // CD_IAS of references 1, 2, 3, 4
    } cases[] = {
        {0, {-1, -1, -1, -1}},
        {1, {1, 1, 1, 1}},
        {2, {1, 1, 1, 1}},
        {6, {1, 2, 3, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ias);
        start(2, 4, c.ias);
        spFindRte(0x101, 0)->opc[0].status = 0x00; // not reachable: not tested
        toResync();
        for (U32 r = 1; r <= 4; r++)
            ASSERT_EQ(restore(r), 0);
        inject(block(kNextMax));
        ASSERT_EQ(spRsmState(), RSTT_BAKRDY);
        ev(8);
        EXPECT_EQ(spRsmState(), RSTT_PRICONN);
        std::vector<int> waits;
        for (U32 r = 1; r <= 4; r++) {
            waits.push_back(waitOf(copy(r), SP_T_CDIAS));
            EXPECT_EQ(waitOf(copy(r), SP_T_CDIAR), 60);
            EXPECT_EQ(waitOf(copy(r), SP_T_CGIAR), -1); // an outgoing connection's far side only
        }
        EXPECT_EQ(waits, c.waits);
        SpSsnCb &tested = spFindRte(0x100, 0)->ssn[0];
        EXPECT_EQ(tested.status & 0x01, 0);
        EXPECT_EQ(tested.ssFlgs & 0x01, 0x01);
        EXPECT_EQ(tested.timers[0].tmrEvnt, 1);
        EXPECT_EQ(spFindRte(0x101, 0)->ssn[0].ssFlgs & 0x01, 0);
        // told backup again, it keeps the copies without timers and stops the tests
        ev(9);
        EXPECT_EQ(spRsmState(), RSTT_BAKRDY);
        for (U32 r = 1; r <= 4; r++) {
            ASSERT_NE(copy(r), nullptr);
            EXPECT_EQ(waitOf(copy(r), SP_T_CDIAR), -1);
        }
        EXPECT_EQ(tested.ssFlgs & 0x01, 0);
        EXPECT_EQ(tested.timers[0].tmrEvnt, CMFAM_TMR_FREE);
        // the mate lost and back: the copies go and the resync starts again
        ev(SP_EV_MATEISO);
        ev(SP_EV_MATECON);
        EXPECT_EQ(spRsmState(), RSTT_BAKRSYN);
        for (U32 r = 1; r <= 4; r++)
            EXPECT_EQ(copy(r), nullptr);
        TearDown();
        SetUp();
    }
}

} // namespace
} // namespace sptest
