// Calls and supervision through the layer as the host and the far exchange see them: whole
// calls both ways, the procedures' edge cases in exact octets, the timers on the wheel, what is
// checkpointed, and bad input changing nothing.
#include "tup_call_fixture.h"

#include "ss7/cm_img.h"

#include <cstring>

namespace tuptest {
namespace {

using namespace tup;

void tick(int n)
{
    for (int i = 0; i < n; i++)
        tupTimerNotify();
}

std::vector<U8> headings(const std::vector<Bytes> &m)
{
    std::vector<U8> h;
    for (const Bytes &b : m)
        h.push_back(b[0]);
    return h;
}

const Ind *find(const std::vector<Ind> &v, U8 evntType, U8 subType = 0xFF)
{
    for (const Ind &x : v)
        if (x.f.evntType == evntType && (subType == 0xFF || x.f.subType == subType))
            return &x;
    return nullptr;
}

U32 errorOf(const std::vector<Ind> &v)
{
    const Ind *x = find(v, TUP_PRIM_STAIND, TUP_ST_ERROR);
    if (x == nullptr)
        return 0;
    TupErrInfo e;
    tupErrDecode(x->wire.data(), &e);
    return e.errorCode;
}

TEST_F(CallTest, OutgoingCallAnsweredAndCleared)
{
    circuits(1, 4);
    TupConFields c = plainCall(5);
    c.cgPtyNum.pres = 1;
    c.cgPtyNum.addrInd = 3;
    c.cgPtyNum.len = 2;
    c.cgPtyNum.val[0] = 0x98;
    connect(2, c);
    std::vector<Bytes> m = sentOn(2);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], (Bytes{0x21, 0x0A, 0x00, 0x50, 0x21, 0x21, 0x01, 0x10, 0x23, 0x98}));
    EXPECT_EQ(state(2), CIR_BUSY_OUT);
    EXPECT_EQ(callState(2), CNO_IAM_SENT);
    EXPECT_TRUE(checkpoints.empty()); // the start of a call is not checkpointed
    U32 inst = cirPriv(cir(2))->spInstId;
    EXPECT_NE(inst, 0u);
    rx(2, {0x14, 0x01});
    std::vector<Ind> u = indications();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].f.evntType, 90);
    EXPECT_EQ(u[0].f.subType, 0);
    EXPECT_EQ(u[0].f.spInstId, inst);
    EXPECT_EQ(u[0].f.suInstId, 77u);
    TupCnStFields cs;
    tupCnStDecode(u[0].wire.data(), &cs);
    EXPECT_EQ(cs.msgInd.val, 0x01);
    rx(2, {0x16});
    u = indications();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].f.evntType, 13);
    TupOctet a;
    tupOctetDecode(u[0].wire.data(), TUP_SDU_ANSWERTYPE, &a);
    EXPECT_EQ(a.val, 1); // ANC: answer, charge
    ASSERT_EQ(checkpoints.size(), 1u);
    EXPECT_EQ(checkpoints[0].cirState, CIR_BUSY_OUT);
    EXPECT_EQ(checkpoints[0].callState, CNO_ANSWERED);
    // released by the user through its call's instance
    request(TUP_PRIM_RELREQ, 99, 0, inst);
    EXPECT_EQ(headings(sentOn(2)), (std::vector<U8>{0x46}));
    rx(2, {0x17});
    u = indications();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].f.evntType, 93);
    EXPECT_EQ(state(2), CIR_IDLE);
    EXPECT_EQ(call(2), nullptr);
    EXPECT_EQ(findInstance(inst), nullptr);
    EXPECT_EQ(counter(cir(2), initAdrTx), 1u);
    EXPECT_EQ(counter(cir(2), answerRx), 1u);
    EXPECT_EQ(counter(cir(2), rlgRx), 1u);
}

TEST_F(CallTest, IncomingCallAnsweredAndClearedBack)
{
    circuits(1, 4);
    rx(3, {0x21, 0x0A, 0x00, 0x30, 0x21, 0x03, 0x10, 0x13, 0x05});
    std::vector<Ind> u = indications();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].f.evntType, 14);
    EXPECT_EQ(u[0].f.circId, 3u);
    TupConFields c;
    tupConDecode(u[0].wire.data(), &c);
    EXPECT_EQ(c.addrSigs.len, 3);
    EXPECT_EQ(c.cgPtyNum.len, 1);
    EXPECT_EQ(c.cgPtyNum.val[0], 0x05);
    U32 inst = u[0].f.spInstId;
    EXPECT_EQ(state(3), CIR_BUSY_IN);
    request(TUP_PRIM_CNSTREQ, 3, 0, inst);
    request(TUP_PRIM_CONRSP, 3, 0, inst, nullptr, nullptr, 0);
    EXPECT_EQ(sentOn(3), (std::vector<Bytes>{{0x14, 0x00}, {0x26}})); // ACM, ANN
    ASSERT_EQ(checkpoints.size(), 1u);
    EXPECT_EQ(checkpoints[0].callState, CNI_ANSWERED);
    request(TUP_PRIM_CNTRLREQ, 3, 142); // clear-back
    EXPECT_EQ(headings(sentOn(3)), (std::vector<U8>{0x36}));
    rx(3, {0x46});
    EXPECT_NE(find(indications(), 94), nullptr);
    request(TUP_PRIM_RELRSP, 3, 0, inst);
    EXPECT_EQ(headings(sentOn(3)), (std::vector<U8>{0x17}));
    EXPECT_EQ(state(3), CIR_IDLE);
    EXPECT_EQ(call(3), nullptr);
}

TEST_F(CallTest, ContinuityCheckInWaitsForCotAndFailuresAlarmOnce)
{
    circuits(1, 4);
    farIam(1, 0x10);
    EXPECT_EQ(callState(1), CNI_WAIT_COT);
    rx(1, {0x32});
    EXPECT_EQ(callState(1), CNI_ADDR_RCVD);
    farIam(2, 0x10);
    clearAlarms();
    for (int round = 0; round < 3; round++) {
        rx(2, {0x42});
        EXPECT_EQ(callState(2), CNI_COT_FAILED);
        rx(2, {0x67});
        EXPECT_EQ(callState(2), CNI_RECHECK);
    }
    EXPECT_EQ(alarms(3874, "Continuity Checks Failing [2]"), 1); // the second CCF only
}

TEST_F(CallTest, ContinuityCheckOutTwoFailuresStartT9ThenT10)
{
    circuits(1, 4);
    connect(1, plainCall(4, 0x10));
    EXPECT_EQ(callState(1), CNO_WAIT_COT);
    request(TUP_PRIM_CNTRLREQ, 1, 5);
    CIRPRIV *v = cirPriv(cir(1));
    EXPECT_EQ(v->tmr[T9].id, kTmrRunning);
    EXPECT_NE(v->tmr[T10].id, kTmrRunning);
    request(TUP_PRIM_CNTRLREQ, 1, 3);
    EXPECT_NE(v->tmr[T9].id, kTmrRunning);
    request(TUP_PRIM_CNTRLREQ, 1, 5);
    EXPECT_EQ(v->tmr[T10].id, kTmrRunning);
    EXPECT_EQ(headings(sentOn(1)), (std::vector<U8>{0x11, 0x42, 0x67, 0x42}));
    // the continuity re-check start: CCR on an idle circuit
    request(TUP_PRIM_CNTRLREQ, 2, 3);
    EXPECT_EQ(sentOn(2), (std::vector<Bytes>{{0x67}}));
    EXPECT_EQ(callState(2), CNO_RECHECK);
}

TEST_F(CallTest, ReleaseResponseUnderInboundCongestionSendsAccFirst)
{
    circuits(1, 2);
    static_cast<TupUSapCfg *>(getUsap(0)->conf)->currInbCongLvl = 3;
    farIam(1);
    rx(1, {0x46});
    request(TUP_PRIM_RELRSP, 1);
    EXPECT_EQ(sentOn(1), (std::vector<Bytes>{{0x1A, 0x02}, {0x17}}));
}

TEST_F(CallTest, UnsuccessfulBackwardThenCflAtT3AndT4ResetAtT5)
{
    circuits(1, 2);
    cirCfgOf(cir(1)).tmr[T5].value = 20;
    farIam(1);
    request(TUP_PRIM_CNTRLREQ, 1, 129);
    EXPECT_EQ(sentOn(1), (std::vector<Bytes>{{0x15}}));
    // a timer of v seconds runs out on the wheel's 10v + 2nd tick from its start
    tick(31);
    EXPECT_TRUE(sentOn(1).empty());
    tick(1); // t3
    EXPECT_EQ(sentOn(1), (std::vector<Bytes>{{0x55}}));
    tick(41);
    EXPECT_TRUE(sentOn(1).empty());
    tick(1); // t4
    EXPECT_EQ(sentOn(1), (std::vector<Bytes>{{0x55}}));
    tick(42); // t4 again
    EXPECT_EQ(sentOn(1), (std::vector<Bytes>{{0x55}}));
    indications();
    tick(202 - 116); // t4 twice more, then t5 resets
    EXPECT_EQ(sentOn(1), (std::vector<Bytes>{{0x55}, {0x55}, {0x77}}));
    EXPECT_NE(find(indications(), TUP_PRIM_STAIND, 12), nullptr);
    EXPECT_EQ(call(1), nullptr);
    EXPECT_EQ(state(1), CIR_IDLE);
}

TEST_F(CallTest, ResetRepeatsOnceAtT18ThenAtT19UntilRlg)
{
    circuits(1, 2);
    for (int procedure = 0; procedure < 2; procedure++) {
        request(TUP_PRIM_CNTRLREQ, 1, 12);
        EXPECT_EQ(headings(sentOn(1)), (std::vector<U8>{0x77}));
        tick(181);
        EXPECT_TRUE(sentOn(1).empty());
        tick(1); // t18: once
        EXPECT_EQ(headings(sentOn(1)), (std::vector<U8>{0x77})) << procedure;
        tick(10); // t19
        EXPECT_EQ(headings(sentOn(1)), (std::vector<U8>{0x77}));
        tick(191);
        EXPECT_TRUE(sentOn(1).empty()); // t18 does not come again
        tick(1); // t19 again
        EXPECT_EQ(headings(sentOn(1)), (std::vector<U8>{0x77}));
        rx(1, {0x17});
        tick(400);
        EXPECT_TRUE(sentOn(1).empty()) << procedure; // RLG stopped both
    }
}

TEST_F(CallTest, DualSeizureGivesWayOnTheEvenCicWhenTheFarEndIsHigher)
{
    circuits(6, 2);
    connect(6, plainCall());
    connect(7, plainCall());
    sent();
    indications();
    farIam(6);
    farIam(7);
    std::vector<Ind> u = indications();
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0].f.subType, 147); // CIC 6 gives way, then takes the far end's call
    EXPECT_EQ(u[0].f.circId, 6u);
    EXPECT_EQ(u[1].f.evntType, 14);
    EXPECT_EQ(u[1].f.circId, 6u);
    EXPECT_EQ(state(6), CIR_BUSY_IN);
    EXPECT_EQ(callState(7), CNO_IAM_SENT); // CIC 7 keeps its call
    EXPECT_TRUE(sent().empty());
    // the other way round when this end is the higher one
    circuits(8, 1);
    connect(8, plainCall());
    sent();
    indications();
    rx(8, {0x11, 0x0A, 0x00, 0x40, 0x21, 0x43}, 0x0001, kOpc);
    EXPECT_EQ(tup::findCircuit(kOpc, 0x0001, 8), nullptr); // not this circuit's pair: unequipped
}

TEST_F(CallTest, BlockingResetAndGroupEventsAtTheEdges)
{
    circuits(1, 6);
    // RSC during an outgoing call on a locally blocked circuit: CLF, then BLO, IDLE_LOC_BLK
    connect(1, plainCall());
    request(TUP_PRIM_CNTRLREQ, 1, 10);
    sent();
    rx(1, {0x77});
    EXPECT_EQ(headings(sentOn(1)), (std::vector<U8>{0x46, 0x27}));
    EXPECT_EQ(state(1), CIR_IDLE_LOC_BLK);
    EXPECT_EQ(call(1), nullptr);
    // an IAM on a locally blocked idle circuit: BLO, no call
    indications();
    farIam(1);
    EXPECT_EQ(headings(sentOn(1)), (std::vector<U8>{0x27}));
    EXPECT_EQ(call(1), nullptr);
    EXPECT_EQ(find(indications(), 14), nullptr);
    // a remote hardware group block drops an outgoing call: OOS_R, the part kept
    connect(2, plainCall());
    request(TUP_PRIM_CNTRLREQ, 2, 10);
    checkpoints.clear();
    U16 hardware = 1;
    fsmEventRec(CIR_EV_GRP_REMOOS, &hardware, cir(2));
    EXPECT_EQ(state(2), CIR_OOS_R + 1);
    EXPECT_EQ(call(2), nullptr);
    EXPECT_EQ(cirPriv(cir(2))->remBlkFlags, 2);
    ASSERT_EQ(checkpoints.size(), 1u);
    EXPECT_EQ(checkpoints[0].cirState, CIR_OOS_R + 1);
    fsmEventRec(CIR_EV_GRP_REMOOSEND, &hardware, cir(2));
    EXPECT_EQ(state(2), CIR_IDLE_LOC_BLK);
    // a group reset acknowledgement on a remotely blocked circuit checkpoints what it reached
    cir(3)->stastate = CIR_IDLE_REM_BLK;
    checkpoints.clear();
    fsmEventRec(CIR_EV_GRP_RESETACK, nullptr, cir(3));
    ASSERT_EQ(checkpoints.size(), 1u);
    EXPECT_EQ(checkpoints[0].cirState, CIR_IDLE);
}

TEST_F(CallTest, RefusalsAndTheirCodes)
{
    circuits(1, 4, 1);
    circuits(5, 1, 2);
    indications();
    struct Case {
        U8 prim;
        U32 circId;
        U8 subType;
        U32 err;
    } cases[] = {
        {TUP_PRIM_CONREQ, 50, 0, 5},     // no such circuit
        {TUP_PRIM_CNTRLREQ, 5, 143, 15}, // MPR on switch type 2
        {TUP_PRIM_CNTRLREQ, 1, 145, 15}, // a national message elsewhere
        {TUP_PRIM_CNTRLREQ, 1, 16, 9},   // a group request: no group
        {TUP_PRIM_CNTRLREQ, 1, 200, 9},
        {TUP_PRIM_RELREQ, 1, 0, 9},      // no call
        {TUP_PRIM_CNSTREQ, 1, 6, 9},
    };
    for (const Case &c : cases) {
        request(c.prim, c.circId, c.subType);
        EXPECT_EQ(errorOf(indications()), c.err) << int(c.prim) << " " << int(c.subType);
        EXPECT_TRUE(sent().empty());
    }
    // a remotely blocked circuit: 14; a busy one: 9
    rx(2, {0x27});
    sent();
    indications();
    connect(2, plainCall());
    EXPECT_EQ(errorOf(indications()), 14u);
    farIam(3);
    indications();
    connect(3, plainCall());
    EXPECT_EQ(errorOf(indications()), 9u);
    // undeliverable digits: 9, nothing sent, the circuit idle again and its instance free
    connect(4, plainCall(16));
    EXPECT_EQ(errorOf(indications()), 9u);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(state(4), CIR_IDLE);
    TupCnStFields sam{};
    sam.addrSigs.len = 16;
    connect(1, plainCall());
    sent();
    request(TUP_PRIM_CNSTREQ, 1, 8, 0, nullptr, &sam);
    EXPECT_EQ(errorOf(indications()), 9u);
    EXPECT_TRUE(sent().empty());
    // an SDU that is no SDU for a connect request: the call ends at once
    Buffer *b = sduBuffer(TUP_PRIM_CONREQ, 4);
    U8 w[TUP_MDU_WIRE_LEN];
    unitRead(b, 0, w);
    cmImgSetU32(w, TUP_MDU_WIRE(TUP_MDU_ID), 0x12345678);
    unitWrite(b, w);
    cirCfgOf(cir(4));
    FSMCNTXT *c4 = cir(4);
    cnxDataReq r{kCnxTag, 0, b, nullptr, c4->stat, c4->conf, cirPriv(c4)};
    c4->stastate = CIR_BUSY_OUT;
    clearAlarms();
    EXPECT_EQ(fsmcreate(c4, tag("!cno"), "cno", nullptr, &r), nullptr);
    EXPECT_EQ(alarms(3887), 1);
    EXPECT_EQ(state(4), CIR_IDLE);
    SPutMsg(b);
}

TEST_F(CallTest, ShortMessagesChangeNothing)
{
    circuits(1, 2);
    clearAlarms();
    rx(1, {0x11, 0x0A, 0x00}); // an IAM cut inside its indicators
    EXPECT_EQ(alarms(3864), 1);
    EXPECT_EQ(state(1), CIR_IDLE);
    EXPECT_TRUE(indications().empty());
    EXPECT_TRUE(sent().empty());
    connect(2, plainCall());
    indications();
    clearAlarms();
    rx(2, {0x14}); // ACM without its indicator octet
    rx(2, {0xF5, 0x01}); // EUM without its point code
    EXPECT_EQ(alarms(3864), 2);
    EXPECT_EQ(callState(2), CNO_IAM_SENT);
    EXPECT_TRUE(indications().empty());
}

TEST_F(CallTest, NoInstanceNumberLeft)
{
    circuits(1, 2);
    FSMCNTXT dummy{};
    while (getInstId(&dummy) != 0) {
    }
    farIam(1);
    EXPECT_EQ(sentOn(1), (std::vector<Bytes>{{0x55}})); // CFL
    EXPECT_EQ(state(1), CIR_IDLE);
    indications();
    connect(2, plainCall());
    EXPECT_NE(find(indications(), TUP_PRIM_STAIND, 133), nullptr);
    EXPECT_TRUE(sentOn(2).empty());
    EXPECT_EQ(state(2), CIR_IDLE);
}

// The pause timer ran out: calls cleared, each circuit keeps its blocking.
TEST_F(CallTest, PauseTimerExpiryClearsCallsAndKeepsBlocking)
{
    circuits(1, 4);
    connect(1, plainCall());
    farIam(2);
    request(TUP_PRIM_CNTRLREQ, 2, 10);
    rx(3, {0x27});
    sent();
    for (U32 n = 1; n <= 4; n++)
        if (state(n) != CIR_IDLE)
            fsmEvent(CIR_EV_RELEASEIDLE, nullptr, cir(n));
    EXPECT_EQ(state(1), CIR_IDLE);
    EXPECT_EQ(state(2), CIR_IDLE_LOC_BLK);
    EXPECT_EQ(state(3), CIR_IDLE_REM_BLK);
    EXPECT_EQ(call(1), nullptr);
    EXPECT_EQ(call(2), nullptr);
    EXPECT_TRUE(sent().empty());
}

} // namespace
} // namespace tuptest

namespace tuptest {
namespace {

using namespace tup;

// Both routing columns for every heading and both switch types: the circuit event and the
// forward event the circuit's trace names for each received message.
TEST_F(CallTest, RoutingOfEveryHeadingBothWaysAndSwitchTypes)
{
    struct Route {
        U16 event, in, out;
    };
    auto expect = [](U8 h, S16 sw) -> Route {
        const Route unknown{0x315, 0x21B, 0x21F};
        switch (h) {
        case 0x11: case 0x21: return {0x305, 0x202, 0x216};
        case 0x31: case 0x41: return {0x309, 0x204, 0x21F};
        case 0x12: return {0x308, 0x203, 0x21F};
        case 0x32: return {0x312, 0x219, 0x20F};
        case 0x42: return {0x312, 0x21A, 0x20F};
        case 0x13: return {0x307, 0, 0x208};
        case 0x14: return {0x314, 0, 0x205};
        case 0x15: case 0x25: case 0x35: case 0x45: case 0x55: case 0x65: case 0x75: case 0x85: case 0x95:
        case 0xA5: case 0xB5: case 0xF5: return {0x306, 0, 0x20A};
        case 0xC5: return sw == 2 ? unknown : Route{0x306, 0, 0x20A};
        case 0x1E: case 0x2E: return sw == 2 ? Route{0x306, 0, 0x20A} : unknown;
        case 0x06: case 0x16: case 0x26: return {0x310, 0x21B, 0x207}; // unknown to an incoming call
        case 0x36: return {0x310, 0x21B, 0x201};
        case 0x46: return {0x304, 0x200, 0x21F};
        case 0x56: return {0x310, 0x20F, 0x20E};
        case 0x66: return {0x310, 0x210, 0x20E};
        case 0x76: return {0x310, 0x211, 0x20E};
        case 0x17: return {0x311, 0, 0x209};
        case 0x27: return {0x301, 0, 0};
        case 0x37: return {0x30E, 0, 0};
        case 0x47: return {0x302, 0, 0};
        case 0x57: return {0x30F, 0, 0};
        case 0x67: return {0x313, 0x20E, 0x21E};
        case 0x77: return {0x303, 0, 0};
        case 0x1A: return {0x30A, 0, 0x210};
        case 0x2C: return sw == 2 ? Route{0x30B, 0x20B, 0x20B} : unknown;
        case 0x1D: return sw == 2 ? Route{0x30C, 0x20C, 0x20C} : unknown;
        case 0x1F: return {0x30D, 0x20D, 0x20D};
        default: return unknown;
        }
    };
    const U8 headings[] = {0x11, 0x21, 0x31, 0x41, 0x12, 0x32, 0x42, 0x13, 0x14, 0x15, 0x25, 0x35, 0x45, 0x55, 0x65,
                           0x75, 0x85, 0x95, 0xA5, 0xB5, 0xF5, 0xC5, 0x1E, 0x2E, 0x06, 0x16, 0x26, 0x36, 0x46, 0x56,
                           0x66, 0x76, 0x17, 0x27, 0x37, 0x47, 0x57, 0x67, 0x77, 0x1A, 0x2C, 0x1D, 0x1F, 0x00, 0x99,
                           0xFF};
    const U16 n = sizeof headings;
    for (S16 sw : {S16(1), S16(2)}) {
        for (bool out : {false, true}) {
            tupReset();
            SetUp();
            circuits(1, n, sw);
            if (out)
                for (U32 c = 1; c <= n; c++)
                    connect(c, plainCall());
            sent();
            for (U16 i = 0; i < n; i++) {
                U8 h = headings[i];
                Route r = expect(h, sw);
                U16 ev = r.event;
                if (!out && (h == 0x06 || h == 0x16 || h == 0x26 || h == 0x36))
                    ev = 0x315;
                clearAlarms();
                Bytes m(12, 0);
                m[0] = h;
                m[3] = 0x10; // an IAM's one digit
                rx(U16(i + 1), m);
                char want[96];
                snprintf(want, sizeof want, "* CIR msg%s cir [%u],evt 0x%x,fwdevt 0x%x,msg 0x%x", out ? "Out" : "In",
                         unsigned(i + 1), ev, out ? r.out : r.in, h);
                EXPECT_EQ(alarms(out ? 3857 : 3858, want), 1) << want << " switch type " << sw;
                sent();
                indications();
            }
        }
    }
}

// On a backup board a call waits at its start for the restore, which makes it answered.
TEST_F(CallTest, BackupCallsWaitForTheirRestore)
{
    circuits(1, 2);
    stHaMcState.haState = HA_BACKUP;
    for (U32 n : {1u, 2u}) {
        FSMCNTXT *c = cir(n);
        TupPdu d{};
        d.id = kPduTag;
        d.data.pduLen = 5;
        Bytes iam = {0x11, 0x0A, 0, 0x10, 0x01};
        memcpy(d.data.pdu, iam.data(), iam.size());
        cnxDataReq r{kCnxTag, 0, nullptr, n == 1 ? &d : nullptr, c->stat, c->conf, cirPriv(c)};
        c->stastate = n == 1 ? CIR_BUSY_IN : CIR_BUSY_OUT;
        FSMCNTXT *call = fsmcreate(c, n == 1 ? tag("!cni") : tag("!cno"), "call", nullptr, &r);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->stastate, n == 1 ? U16(CNI_CREATED) : U16(CNO_CREATED));
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(indications().empty());
        fsmEvent(0x500, nullptr, call);
        EXPECT_EQ(call->stastate, n == 1 ? U16(CNI_ANSWERED) : U16(CNO_ANSWERED));
        fsmEvent(0x500, nullptr, call);
        EXPECT_EQ(call->stastate, n == 1 ? U16(CNI_ANSWERED) : U16(CNO_ANSWERED));
    }
    stHaMcState.haState = HA_STANDALONE;
}

} // namespace
} // namespace tuptest

namespace tuptest {
namespace {

using namespace tup;

// Switch type 2's connection status requests: OPR (12) and MPM (14) sent; elsewhere refused.
TEST_F(CallTest, SwitchType2ConnectionStatusRequests)
{
    circuits(1, 1, 1);
    circuits(2, 1, 2);
    for (U32 n : {1u, 2u}) {
        farIam(U16(n));
        indications();
        TupCnStFields c{};
        c.chargeInfo = {1, 0x0102};
        request(TUP_PRIM_CNSTREQ, n, 14, 0, nullptr, &c);
        request(TUP_PRIM_CNSTREQ, n, 12);
        if (n == 2) {
            EXPECT_EQ(sentOn(2), (std::vector<Bytes>{{0x2C, 0x02, 0x01}, {0x1D}}));
            EXPECT_TRUE(indications().empty());
        } else {
            EXPECT_TRUE(sentOn(1).empty());
            std::vector<Ind> u = indications();
            ASSERT_EQ(u.size(), 2u);
            for (const Ind &x : u)
                EXPECT_EQ(x.f.subType, TUP_ST_ERROR);
        }
    }
    // switch type 2's MPM and OPR received by an incoming call and an outgoing one
    rx(2, {0x1D});
    EXPECT_EQ(indications().at(0).f.subType, 12);
    circuits(3, 1, 2);
    connect(3, plainCall());
    sent();
    rx(3, {0x2C, 0x05, 0x00});
    std::vector<Ind> u = indications();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].f.subType, 14);
    TupCnStFields cs;
    tupCnStDecode(u[0].wire.data(), &cs);
    EXPECT_EQ(cs.chargeInfo.val, 5);
}

} // namespace
} // namespace tuptest

namespace tuptest {
namespace {

using namespace tup;

// The statistics a circuit keeps, each where its message is sent or received, read by the host
// at their record offsets.
TEST_F(CallTest, CountersWhereTheirMessagesGo)
{
    circuits(1, 2);
    // supervision: block and unblock both ways, a reset each way
    request(TUP_PRIM_CNTRLREQ, 1, 10);
    rx(1, {0x37});
    request(TUP_PRIM_CNTRLREQ, 1, 11);
    rx(1, {0x57});
    rx(1, {0x27});
    rx(1, {0x47});
    request(TUP_PRIM_CNTRLREQ, 1, 12);
    rx(1, {0x17});
    rx(1, {0x77});
    // an incoming call: SAM, GSM, COT, CCF, CCR in; ACM, answer, CBK out; CLF in, RLG out
    farIam(2, 0x10);
    rx(2, {0x32});
    rx(2, {0x41, 0x05});
    U32 inst = cirPriv(cir(2))->spInstId;
    request(TUP_PRIM_CNSTREQ, 2, 7, inst); // GRQ
    rx(2, {0x12, 0x00});
    request(TUP_PRIM_CNSTREQ, 2, 0, inst);
    request(TUP_PRIM_CONRSP, 2, 0, inst, nullptr, nullptr, 1);
    request(TUP_PRIM_CNTRLREQ, 2, 142);
    rx(2, {0x46});
    request(TUP_PRIM_RELRSP, 2, 0, inst);
    struct Want {
        Ctr c;
        U32 n;
    } wants[] = {{blockTx, 1}, {unblockTx, 1}, {blockAckRx, 1}, {unblockAckRx, 1}, {blockRx, 1},
                 {unblockRx, 1}, {cirResTx, 1}, {cirResRx, 1}, {rlgTx, 1}};
    for (const Want &w : wants)
        EXPECT_EQ(counter(cir(1), w.c), w.n) << w.c;
    Want calls[] = {{initAdrRx, 1}, {contiRx, 1}, {subsAdrRx, 1}, {infoReqTx, 1}, {infoRx, 1}, {adrCmpltTx, 1},
                    {answerTx, 1}, {cbkTx, 1}, {clfRx, 1}, {rlgTx, 1}};
    for (const Want &w : calls)
        EXPECT_EQ(counter(cir(2), w.c), w.n) << w.c;
    // the host reads them as the record has them, after the date and duration
    sent();
    indications();
    Answer a;
    ASSERT_EQ(mgmt(TUP_OP_STATS, TUP_EL_CIRCUIT, 0, 2, 0, {}, &a), TUP_CC_OK);
    const U8 *d = a.data() + kStatsCounters + 4 * answerTx;
    EXPECT_EQ(Bytes(d, d + 4), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(state(2), CIR_IDLE);
}

} // namespace
} // namespace tuptest
