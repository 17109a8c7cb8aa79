// The call dispatcher and the handlers both machines share, driven on a call block of a
// configured circuit; the user's indications are read back from the host port.
#include "si_con.h"
#include "si_fixture.h"

#include <cstdio>
#include <cstring>

namespace sitest {
namespace {

constexpr Dpc kFar = 0x20;
SiAllPdus back; // large: kept off the test's stack

class SiCon_ : public SiTest {
protected:
    SiCirCb *cir = nullptr;
    SiCon *con = nullptr;
    void SetUp() override
    {
        SiTest::SetUp();
        configure();
        addDatabase("ITU97");
        request(SI_EV_CFGREQ, nsapImage(0, SI_SW_ITU97));
        request(SI_EV_CFGREQ, usapImage(0, SI_SW_ITU97));
        request(SI_EV_CFGREQ, cirImage(1, 0x101, kFar));
        answers();
        Pst user{};
        user.srcEnt = kLm;
        ASSERT_EQ(SiUiSitBndReq(&user, 3, 0), ROK);
        answers();
        cir = siFindCirById(1);
        ASSERT_NE(cir, nullptr);
        cir->flwCntrl = FALSE; // the destination is available: the user hears of the circuit
        clearAlarms();
    }
    // a call on the circuit as a received message (direction 0) or a request (1) makes it
    SiCon *call(U8 direction)
    {
        con = siGetCon(cir, direction == 0 ? cbMLstPtr[0] : siSapLstPtr[0], direction);
        if (direction == 0)
            con->tCallCb = siSapLstPtr[0];
        else
            con->mCallCb = cbMLstPtr[0];
        con->suInstId = 77;
        return con;
    }
    // status indications the user got: {event type, cause (-1 none)}
    std::vector<std::vector<int>> staInds()
    {
        std::vector<std::vector<int>> out;
        for (const Answer &a : answers()) {
            if (a.event != SI_IND_STAIND)
                continue;
            Buffer *m = nullptr;
            EXPECT_EQ(SGetMsgIdx(0, 0, &m, 0), ROK);
            SAddPstMsgMult(a.data.data() + a.start + 1, static_cast<MsgLen>(a.end - a.start - 1),
                           m);
            SiReqHdr h{};
            memset(&back, 0, sizeof back);
            EXPECT_EQ(siUnpkInd(SI_IND_STAIND, m, &h, &back), ROK);
            SPutMsg(m);
            EXPECT_EQ(h.circuit, 1u);
            const SiCauseDgn &c = back.m.release.causeDgn;
            out.push_back({int(h.evntType), c.causeVal.pres ? int(c.causeVal.val) : -1});
        }
        return out;
    }
    void TearDown() override
    {
        if (con != nullptr)
            siRelCon(con);
        SiTest::TearDown();
    }
};

TEST_F(SiCon_, TablesHaveOneHandlerPerCellButTheLastRow)
{
    for (int ev = 0; ev < SI_CON_NMB_EVNTS; ev++) {
        for (int st = 0; st < SI_INC_NMB_STATES; st++)
            EXPECT_EQ(siConInc[ev][st] == nullptr, ev == 38) << ev << st;
        for (int st = 0; st < SI_OUT_NMB_STATES; st++)
            EXPECT_EQ(siConOut[ev][st] == nullptr, ev == 38) << ev << st;
    }
    // a few cells by their place
    EXPECT_EQ(siConInc[SI_CE_IAM][SI_INC_IDLE], siIncIamIdle);
    EXPECT_EQ(siConInc[SI_CE_COT][SI_INC_WAIT_BOTH], siIgnore);
    EXPECT_EQ(siConOut[SI_CE_CONREQ][SI_OUT_IDLE], siOutConReqIdle);
    EXPECT_EQ(siConOut[SI_CE_ACM][SI_OUT_WAIT_ACM], siOutAcmWaitAcm);
}

TEST_F(SiCon_, UnknownCircuitIsLoggedAndChangesNothing)
{
    call(0);
    con->incC.conState = 3;
    EXPECT_EQ(siActDat(9, con, 28), ROK);
    EXPECT_EQ(logs("siActDat() Failed, invalid circuit"), 1);
    EXPECT_EQ(con->incC.conState, 3);
    EXPECT_TRUE(answers().empty());
    // the last row has no handler: nothing happens
    EXPECT_EQ(siActDat(1, con, 38), ROK);
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(logs(""), 1);
}

TEST_F(SiCon_, TraceLineBeforeTheHandler)
{
    siCp.genCfg.traceFlags |= 0x8000;
    call(1);
    con->outC.conState = 8; // ignores an ACM
    siActDat(1, con, 0);
    EXPECT_EQ(alarms(SS_AL_PRINT, "!OUT - state[0x8] event[0x0]"), 1);
    siCp.genCfg.traceFlags &= ~0x8000u;
    siActDat(1, con, 0);
    EXPECT_EQ(alarms(SS_AL_PRINT), 1);
}

TEST_F(SiCon_, RequestsAStateDoesNotAllowGetCause111)
{
    struct Case {
        U8 dir, state, event;
    } cases[] = {{1, 0, 31}, {1, 0, 26}, {0, 0, 26}, {0, 6, 28}, {0, 10, 25}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.event));
        call(c.dir);
        (c.dir == 0 ? con->incC : con->outC).conState = c.state;
        siActDat(1, con, c.event);
        EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{{2, 111}}));
        EXPECT_EQ((c.dir == 0 ? con->incC : con->outC).conState, c.state);
        siRelCon(con);
        con = nullptr;
    }
    // without the user SAP only the log
    call(1);
    con->tCallCb = nullptr;
    siActDat(1, con, 31);
    EXPECT_EQ(logs("siOutUNXEVT() Failed,  pointer to upper SAP missing"), 1);
    EXPECT_TRUE(staInds().empty());
}

TEST_F(SiCon_, UnexpectedMessagesEarlyResetLateDropped)
{
    // incoming: SAM in state 0 gives status event 38; in state 3 it is dropped
    call(0);
    con->tCallCb = nullptr; // found by the network variant, with an instance id
    siActDat(1, con, 20);
    EXPECT_EQ(con->tCallCb, siSapLstPtr[0]);
    EXPECT_NE(con->key.spInstId, 0u);
    EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{{38, -1}}));
    con->incC.conState = 3;
    siActDat(1, con, 20);
    EXPECT_TRUE(staInds().empty());
    // a blocked circuit drops it in state 0 too
    con->incC.conState = 0;
    cir->cirBlkState = 1;
    siActDat(1, con, 20);
    EXPECT_TRUE(staInds().empty());
    cir->cirBlkState = 0;
    siRelCon(con);
    con = nullptr;
    // outgoing: below state 3 a reattempt with cause 47 and status event 38; from 3 dropped
    call(1);
    con->outC.conState = 2;
    siActDat(1, con, 20);
    EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{{1, 47}, {38, -1}}));
    con->outC.conState = 3;
    siActDat(1, con, 20);
    EXPECT_TRUE(staInds().empty());
    // an IAM on an idle outgoing leg
    con->outC.conState = 0;
    siActDat(1, con, 16);
    EXPECT_EQ(logs("siOutError() Failed "), 1);
}

// Every cell of both machines, dispatched on a call in the cell's state: the shared handlers do
// what their kind says (nothing, cause 111, the early reset or the drop), every other handler
// runs cleanly and leaves its leg in one of the machine's states.
TEST_F(SiCon_, EveryCellOfBothMachinesDoesWhatItsKindSays)
{
    static SiAllPdus body;
    siCp.genCfg.traceFlags |= 0x8000;
    for (U8 dir = 0; dir < 2; dir++) {
        const U8 states = dir == 0 ? U8(SI_INC_NMB_STATES) : U8(SI_OUT_NMB_STATES);
        for (U8 ev = 0; ev < SI_CON_NMB_EVNTS; ev++) {
            for (U8 st = 0; st < states; st++) {
                const char *stName = dir == 0 ? siIncStName(st) : siOutStName(st);
                SCOPED_TRACE(std::string(dir == 0 ? "INC " : "OUT ") + siConEvName(ev) + " in " +
                             stName);
                call(dir);
                SiConLeg &leg = dir == 0 ? con->incC : con->outC;
                leg.conState = st;
                memset(&body, 0, sizeof body);
                con->pduSp = &body;
                clearAlarms();
                siActDat(1, con, ev);
                SiConFn fn = dir == 0 ? siConInc[ev][st] : siConOut[ev][st];
                char line[100];
                snprintf(line, sizeof line, "%s - state[0x%x] event[0x%x] %s %s",
                         dir == 0 ? "!INC" : "!OUT", st, ev, stName, siConEvName(ev));
                EXPECT_EQ(alarms(SS_AL_PRINT, line), 1);
                std::vector<std::vector<int>> s = staInds();
                using V = std::vector<std::vector<int>>;
                if (fn == nullptr || fn == siIgnore) {
                    EXPECT_TRUE(s.empty());
                    EXPECT_EQ(leg.conState, st);
                } else if (fn == siIncUNXEVT || fn == siOutUNXEVT) {
                    EXPECT_EQ(s, (V{{2, 111}}));
                    EXPECT_EQ(leg.conState, st);
                } else if (fn == siIncUNXMSG) {
                    EXPECT_EQ(s, st <= 2 ? V({{38, -1}}) : V());
                } else if (fn == siOutUNXMSG) {
                    EXPECT_EQ(s, st < 3 ? V({{1, 47}, {38, -1}}) : V());
                } else if (cir->siCon == con) {
                    EXPECT_LT(leg.conState, states);
                }
                // a fresh circuit and call for the next cell (the cell may have freed this one)
                if (cir->siCon != con)
                    con = nullptr;
                TearDown();
                con = nullptr;
                SetUp();
                siCp.genCfg.traceFlags |= 0x8000;
            }
        }
    }
    siCp.genCfg.traceFlags &= ~0x8000u;
}

} // namespace
} // namespace sitest
