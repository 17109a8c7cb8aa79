// Calls driven by the host user's requests between a stand-in entity 21 below and the user above:
// setup, answer and release in both directions, the requests a call refuses, the call timers,
// continuity, dual seizure, and a hundred calls looped from the layer's own circuits to others.
#include "si_callbody.h"
#include "si_lifixture.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sitest {
namespace {

// what the user got: event, circuit, event type (-1 none), cause (-1 none), instance ids
struct Ind {
    U8 event;
    U32 circuit;
    int type, cause;
    U32 suInst, spInst;
    std::string called; // of a connect indication
};

const Bytes kIam = {0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x03, 0x03, 0x10, 0x21};
const Bytes kAcm = {0x06, 0x14, 0x00, 0x00}, kAnm = {0x09, 0x00}, kRlc = {0x10, 0x00},
            kRel = {0x0C, 0x02, 0x00, 0x02, 0x80, 0x90};

Bytes onCic(U32 cic, const Bytes &m)
{
    Bytes b = {U8(cic), U8(cic >> 8)};
    b.insert(b.end(), m.begin(), m.end());
    return b;
}

SiAllPdus iamBody, body;

class SiCall : public SiLiTest {
public:
    void SetUp() override
    {
        SiLiTest::SetUp();
        addCirs({1, 2});
        bind();
        status(2);
        answers();
        siRunState = 1;
        decodeIam(kIam);
    }
    // the user's IAM: an ordinary caller, called number 12, as the codec reads it off the wire
    void decodeIam(const Bytes &m)
    {
        Buffer *mb = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &mb), ROK);
        SAddPstMsgMult(m.data(), static_cast<MsgLen>(m.size()), mb);
        MfMsgCtl &c = cbMLstPtr[0]->mfMsgCtl;
        SiPduHdr h;
        memset(&h, 0, sizeof h);
        mfReinitMsgCtl(&c);
        c.mp = mb;
        c.dstPdu = &h;
        c.decode = 1;
        c.encode = 0;
        c.validate = 1;
        c.firstPass = 1;
        ASSERT_EQ(mfDecPduHdr(&c), MFROK);
        memset(&iamBody, 0, sizeof iamBody);
        c.dstPdu = &iamBody;
        ASSERT_EQ(mfDecPdu(&c), MFROK);
        SPutMsg(mb);
    }
    std::vector<Ind> inds()
    {
        std::vector<Ind> out;
        for (const Answer &a : answers()) {
            Buffer *m = nullptr;
            EXPECT_EQ(SGetMsgIdx(0, 0, &m, 0), ROK);
            SAddPstMsgMult(a.data.data() + a.start + 1, static_cast<MsgLen>(a.end - a.start - 1),
                           m);
            SiReqHdr h{};
            SiAllPdus &p = scratch();
            memset(&p, 0, sizeof p);
            bool typed = a.event == SI_IND_STAIND || a.event == SI_IND_CNSTIND;
            EXPECT_EQ(siUnpkInd(a.event, m, &h, &p), ROK) << int(a.event);
            SPutMsg(m);
            const SiCauseDgn &c = p.m.release.causeDgn;
            bool cause = (a.event == SI_IND_STAIND || a.event == SI_IND_RELIND) && c.eh.pres &&
                         c.causeVal.pres;
            char d[48] = "";
            if (a.event == SI_IND_CONIND)
                siCalledDigits(&p, d);
            out.push_back({a.event, h.circuit, typed ? int(h.evntType) : -1,
                           cause ? int(c.causeVal.val) : -1, h.suInstId, h.spInstId, d});
        }
        return out;
    }
    // {event, type, cause} of each indication
    std::vector<std::vector<int>> brief()
    {
        std::vector<std::vector<int>> out;
        for (const Ind &i : inds())
            out.push_back({i.event, i.type, i.cause});
        return out;
    }
    std::vector<Post> pending; // sent while a message was handed in
    // a message from the far end, handed in at once
    void rx(const Bytes &b)
    {
        message(b);
        for (const Post &p : toMtp3())
            pending.push_back(p);
    }
    // message types sent to entity 21, with the cause value of a REL (-1 otherwise)
    std::vector<std::vector<int>> sent()
    {
        std::vector<std::vector<int>> out;
        std::vector<Post> all = pending;
        pending.clear();
        for (const Post &p : toMtp3())
            all.push_back(p);
        for (const Post &p : all) {
            if (p.event != EVTSNTUDATREQ || p.data.size() < 16)
                continue;
            int cause = -1;
            // CIC, type, two pointers, length, location, then the cause value
            if (p.data[15] == 0x0C && p.data.size() >= 21)
                cause = p.data[20] & 0x7F;
            out.push_back({p.data[15], cause});
        }
        return out;
    }
    SiAllPdus &cause(U8 v)
    {
        memset(&body, 0, sizeof body);
        SiCauseDgn &c = body.m.release.causeDgn;
        c.eh.pres = c.location.pres = c.cdeStand.pres = c.causeVal.pres = 1;
        c.causeVal.val = v;
        return body;
    }
    SiAllPdus &empty()
    {
        memset(&body, 0, sizeof body);
        return body;
    }
    SiAllPdus &acm()
    {
        memset(&body, 0, sizeof body);
        SiBckCalInd &b = body.m.addrComplete.bckCalInd;
        b.eh.pres = 1;
        for (TknU8 *f : {&b.chrgInd, &b.cadPtyStatInd, &b.cadPtyCatInd, &b.end2EndMethInd,
                         &b.intInd, &b.segInd, &b.end2EndInfoInd, &b.isdnUsrPrtInd, &b.holdInd,
                         &b.isdnAccInd, &b.echoCtrlDevInd, &b.sccpMethInd, &b.spare})
            f->pres = 1;
        return body;
    }
    S16 conReq(U32 circuit, U32 suInst = 5)
    {
        static SiAllPdus iam;
        iam = iamBody;
        return SiUiSitConReq(&user, 0, suInst, 0, 1, circuit, &iam);
    }
    static bool runs(const SiCon *con, S16 ev) { return siConTmrRuns(con, ev); }
    // entity 21 that hands everything the layer sends back to it: a circuit's messages reach the
    // circuit of the same CIC whose OPC and DPC are the other way round
    int loop()
    {
        int n = 0;
        for (int guard = 0; guard < 64; guard++) {
            std::vector<Post> ps = toMtp3();
            if (ps.empty())
                break;
            for (const Post &p : ps) {
                if (p.event != EVTSNTUDATREQ || p.data.size() < 14)
                    continue;
                Dpc opc = Dpc(p.data[2] << 24 | p.data[3] << 16 | p.data[4] << 8 | p.data[5]);
                Dpc dpc = Dpc(p.data[6] << 24 | p.data[7] << 16 | p.data[8] << 8 | p.data[9]);
                message(Bytes(p.data.begin() + 13, p.data.end()), opc, dpc);
                n++;
            }
        }
        return n;
    }
};

TEST_F(SiCall, HostRequestsCarryAnOutgoingCall)
{
    SiCb *u = siSapLstPtr[0];
    u->sapCfg.tmr[4] = SiTmrCfg{1, 0, 50}; // t7
    u->sapCfg.tmr[6] = SiTmrCfg{1, 0, 50}; // t9
    u->sapCfg.tmr[2] = SiTmrCfg{1, 0, 50}; // t5
    ASSERT_EQ(conReq(1), ROK);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x01, -1}}));
    SiCirCb *cir = siFindCirById(1);
    SiCon *con = cir->siCon;
    ASSERT_NE(con, nullptr);
    EXPECT_EQ(con->outC.conState, 2);
    EXPECT_EQ(cir->calProcStat, 8);
    EXPECT_TRUE(runs(con, 114));
    EXPECT_TRUE(inds().empty());
    U32 inst = con->key.spInstId;
    EXPECT_NE(inst, 0u);
    // ACM: connection status 0, T7 gives way to T9
    rx(onCic(0x101, kAcm));
    EXPECT_TRUE(sent().empty());
    std::vector<Ind> i = inds();
    ASSERT_EQ(i.size(), 1u);
    EXPECT_EQ(i[0].event, SI_IND_CNSTIND);
    EXPECT_EQ(i[0].type, 0);
    EXPECT_EQ(i[0].suInst, 5u);
    EXPECT_EQ(i[0].spInst, inst);
    EXPECT_FALSE(runs(con, 114));
    EXPECT_TRUE(runs(con, 115));
    // ANM: connect confirm, no timer left
    rx(onCic(0x101, kAnm));
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_CONCFM, -1, -1}}));
    EXPECT_EQ(con->outC.conState, 4);
    EXPECT_FALSE(runs(con, 115));
    // release: REL with cause 16, T1 and T5 for it and a copy kept; with accounting on, the
    // charged call's record goes with the called number of its IAM
    siInit.acnt = 1;
    ASSERT_EQ(SiUiSitRelReq(&user, 0, 5, inst, 1, &cause(16)), ROK);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x0C, 16}}));
    EXPECT_EQ(logs("PtMiLsiAcntInd() called: duration 0d 00:00:00 called"), 1);
    siInit.acnt = 0;
    EXPECT_EQ(con->outC.conState, 6);
    EXPECT_TRUE(runs(con, 18));
    EXPECT_TRUE(runs(con, 82));
    EXPECT_NE(con->outC.rel, nullptr);
    // a second release is refused by the state
    ASSERT_EQ(SiUiSitRelReq(&user, 0, 5, inst, 1, &cause(16)), ROK);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 2, 111}}));
    rx(onCic(0x101, kRlc));
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_RELCFM, -1, -1}}));
    EXPECT_EQ(cir->siCon, nullptr);
    EXPECT_EQ(cir->calProcStat, 12);
    SiCon *gone = nullptr;
    siFindInst(&siInstCp, &gone, inst);
    EXPECT_EQ(gone, nullptr);
}

TEST_F(SiCall, HostRequestsAnswerAnIncomingCall)
{
    rx(onCic(0x102, kIam));
    std::vector<Ind> i = inds();
    ASSERT_EQ(i.size(), 1u);
    EXPECT_EQ(i[0].event, SI_IND_CONIND);
    EXPECT_EQ(i[0].circuit, 2u);
    U32 inst = i[0].spInst;
    ASSERT_NE(inst, 0u);
    ASSERT_EQ(SiUiSitCnStReq(&user, 0, 9, inst, 2, &acm(), 0), ROK);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x06, -1}}));
    ASSERT_EQ(SiUiSitConRsp(&user, 0, 9, inst, 2, &empty()), ROK);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x09, -1}}));
    SiCirCb *cir = siFindCirById(2);
    EXPECT_EQ(cir->siCon->incC.conState, 4);
    EXPECT_EQ(cir->calProcStat, 4);
    rx(onCic(0x102, kRel));
    i = inds();
    ASSERT_EQ(i.size(), 1u);
    EXPECT_EQ(i[0].event, SI_IND_RELIND);
    EXPECT_EQ(i[0].cause, 16);
    EXPECT_EQ(i[0].suInst, 9u);
    ASSERT_EQ(SiUiSitRelRsp(&user, 0, 9, inst, 2, &empty()), ROK);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x10, -1}}));
    EXPECT_EQ(cir->siCon, nullptr);
    EXPECT_EQ(cir->calProcStat, 12);
}

// Parameters the layer does not understand. A call message goes on after a confusion (cause 99,
// the parameter's name as diagnostic): an IAM with one still offers its call. A facility request
// with one, or with one it cannot read, is rejected (cause 99, or 111) and goes no further.
TEST_F(SiCall, ParametersNotUnderstood)
{
    // {message type, cause value, diagnostic or -1} of what was sent
    auto out = [this]() {
        std::vector<std::vector<int>> r;
        std::vector<Post> all = pending;
        pending.clear();
        for (const Post &p : toMtp3())
            all.push_back(p);
        for (const Post &p : all) {
            if (p.event != EVTSNTUDATREQ || p.data.size() < 16)
                continue;
            const U8 *m = p.data.data() + 15;
            size_t n = p.data.size() - 15;
            size_t var = m[0] == 0x21 ? 2 : 1; // FRJ: its facility indicator comes first
            int cause = -1, dgn = -1;
            if ((m[0] == 0x2F || m[0] == 0x21) && n > var + m[var] + 2) {
                const U8 *c = m + var + m[var]; // length, location, cause, diagnostic
                cause = c[2] & 0x7F;
                dgn = c[0] >= 3 ? c[3] : -1;
            }
            r.push_back({m[0], cause, dgn});
        }
        return r;
    };
    // an IAM with the unknown parameter 0xFD: confusion, and the call is offered
    Bytes iam = kIam;
    iam[7] = 0x05; // the optional part, after the called number
    iam.insert(iam.end(), {0xFD, 0x01, 0x00, 0x00});
    rx(onCic(0x102, iam));
    EXPECT_EQ(out(), (std::vector<std::vector<int>>{{0x2F, 99, 0xFD}}));
    std::vector<Ind> i = inds();
    ASSERT_EQ(i.size(), 1u);
    EXPECT_EQ(i[0].event, SI_IND_CONIND);
    EXPECT_EQ(i[0].called, "12");
    SiCon *con = siFindCirById(2)->siCon;
    ASSERT_NE(con, nullptr);
    EXPECT_EQ(con->incC.conState, 2);

    struct Case {
        const char *what;
        Bytes far;
        U32 cic;
        std::vector<std::vector<int>> sent;
    } cases[] = {
        // facility indicator 2, then the optional part
        {"unknown parameter, on the call", {0x1F, 0x02, 0x01, 0xFD, 0x01, 0x00, 0x00}, 0x102,
         {{0x21, 99, 0xFD}}},
        {"unknown parameter, no call", {0x1F, 0x02, 0x01, 0xFE, 0x01, 0x00, 0x00}, 0x101,
         {{0x21, 99, 0xFE}}},
        {"call reference cut short", {0x1F, 0x02, 0x01, 0x01, 0x01, 0x00, 0x00}, 0x102,
         {{0x21, 111, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rx(onCic(c.cic, c.far));
        std::vector<std::vector<int>> got = out();
        if (!got.empty() && got[0][1] == 111)
            got[0][2] = -1; // the diagnostic of a parameter it cannot read is not judged
        EXPECT_EQ(got, c.sent);
        EXPECT_TRUE(inds().empty()); // the user hears of no facility request
        EXPECT_EQ(siFindCirById(1)->siCon, nullptr);
    }
    EXPECT_EQ(con->incC.conState, 2); // the call stays as it was
    siRelCon(con);
}

// Requests a call or circuit refuses: the cause the user gets, or silence.
TEST_F(SiCall, RefusedRequests)
{
    struct Case {
        const char *what;
        S16 (*run)(SiCall &t);
        S16 result;
        std::vector<std::vector<int>> got;
    } cases[] = {
        {"connect on a circuit that is not configured", [](SiCall &t) { return t.conReq(9); },
         RFAILED, {{SI_IND_STAIND, 2, 44}}},
        {"connect on a busy circuit",
         [](SiCall &t) {
             siFindCirById(1)->calProcStat = 4;
             return t.conReq(1);
         },
         RFAILED, {{SI_IND_STAIND, 2, 17}}},
        {"connect toward a paused destination: released toward the user",
         [](SiCall &t) {
             siFindCirById(1)->flwCntrl = TRUE;
             return t.conReq(1);
         },
         RFAILED, {{SI_IND_RELIND, -1, 27}}},
        {"connect toward an unavailable remote user",
         [](SiCall &t) {
             siFindCirById(1)->rmtUsrUnav = TRUE;
             return t.conReq(1);
         },
         RFAILED, {{SI_IND_STAIND, 2, 27}}},
        {"connect on a remotely blocked circuit",
         [](SiCall &t) {
             siFindCirById(1)->cirBlkState = 0x02;
             return t.conReq(1);
         },
         RFAILED, {{SI_IND_STAIND, 1, 111}}},
        {"connect while congested, ordinary caller",
         [](SiCall &t) {
             siCp.memCongLevel = 3;
             ssRt.brd.memAvail = 0; // and no memory free: the check keeps level 3
             S16 r = t.conReq(1);
             ssRt.brd.memAvail = 5000;
             return r;
         },
         RFAILED, {{SI_IND_STAIND, 1, 42}}},
        {"connect response without an instance",
         [](SiCall &t) { return SiUiSitConRsp(&t.user, 0, 1, 0, 1, &t.empty()); }, RFAILED,
         {{SI_IND_STAIND, 2, 81}}},
        {"connection status on an idle circuit",
         [](SiCall &t) { return SiUiSitCnStReq(&t.user, 0, 1, 0, 1, &t.acm(), 0); }, RFAILED,
         {{SI_IND_STAIND, 2, 44}}},
        {"release response on a circuit that is not configured",
         [](SiCall &t) { return SiUiSitRelRsp(&t.user, 0, 1, 0, 9, &t.empty()); }, RFAILED,
         {{SI_IND_STAIND, 2, 44}}},
        {"release response naming no instance",
         [](SiCall &t) { return SiUiSitRelRsp(&t.user, 0, 1, 77, 1, &t.empty()); }, RFAILED,
         {}},
        {"status type 5",
         [](SiCall &t) { return SiUiSitStaReq(&t.user, 0, 1, 0, 0, 1, 5, &t.empty()); }, RFAILED,
         {{SI_IND_STAIND, 2, 111}}},
        {"status type 12",
         [](SiCall &t) { return SiUiSitStaReq(&t.user, 0, 1, 0, 0, 1, 12, &t.empty()); }, RFAILED,
         {{SI_IND_STAIND, 2, 111}}},
        {"status type 6 does nothing",
         [](SiCall &t) { return SiUiSitStaReq(&t.user, 0, 1, 0, 0, 1, 6, &t.empty()); }, ROK, {}},
        {"a backup layer",
         [](SiCall &t) {
             siRunState = 2;
             return t.conReq(1);
         },
         ROK, {{SI_IND_STAIND, 51, -1}}},
        {"a facility request of type 6 on an answered call",
         [](SiCall &t) {
             t.conReq(1);
             t.rx(onCic(0x101, kAcm));
             t.rx(onCic(0x101, kAnm));
             t.answers();
             t.toMtp3();
             SiCon *c = siFindCirById(1)->siCon;
             return SiUiSitFacReq(&t.user, 0, 5, c->key.spInstId, 1, 6, &t.empty());
         },
         RFAILED, {{SI_IND_STAIND, 2, 111}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(*this), c.result);
        EXPECT_EQ(brief(), c.got);
        // back to an idle, fit layer
        sent();
        siRunState = 1;
        siCp.memCongLevel = 0;
        for (U32 id : {1u, 2u}) {
            SiCirCb *cir = siFindCirById(id);
            if (cir->siCon != nullptr)
                siRelCon(cir->siCon);
            cir->calProcStat = 12;
            cir->flwCntrl = FALSE;
            cir->rmtUsrUnav = FALSE;
            cir->cirBlkState = 0;
        }
    }
    // an unbound SAP is refused with the log and alarm 60 only
    EXPECT_EQ(SiUiSitConReq(&user, 1, 5, 0, 1, 1, &iamBody), RFAILED);
    EXPECT_EQ(logs("SiUiSitConReq() Failed, invalid spId"), 1);
    EXPECT_EQ(alarms(0x4900 + 60), 1);
    EXPECT_TRUE(inds().empty());
}

// A test call goes over a locally blocked circuit and leaves it blocked; an ordinary one gives
// the blocking up; at congestion level 3 a priority caller still gets through.
TEST_F(SiCall, ConnectOverBlockingAndCongestion)
{
    SiCirCb *cir = siFindCirById(1);
    struct Case {
        U8 cat, congLevel, blk;
        U8 blkAfter;
    } cases[] = {{13, 0, 0x01, 0x01}, {10, 0, 0x01, 0x00}, {11, 3, 0x00, 0x00}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.cat));
        iamBody.m.initAddress.cgPtyCat.cgPtyCat.val = c.cat;
        siCp.memCongLevel = c.congLevel;
        cir->cirBlkState = c.blk;
        cir->lBlkState = c.blk ? 1 : 0;
        EXPECT_EQ(conReq(1), ROK);
        EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x01, -1}}));
        EXPECT_EQ(cir->cirBlkState, c.blkAfter);
        siRelCon(cir->siCon);
        cir->calProcStat = 12;
        cir->cirBlkState = 0;
    }
    siCp.memCongLevel = 0;
}

// T7 without an answer releases with cause 102 (ITU97) and tells the user; T1 repeats the kept
// REL; T5 gives up: alarm 19 and status event 38.
TEST_F(SiCall, CallTimers)
{
    SiCb *u = siSapLstPtr[0];
    u->sapCfg.tmr[4] = SiTmrCfg{1, 0, 3};  // t7
    u->sapCfg.tmr[0] = SiTmrCfg{1, 0, 2};  // t1
    u->sapCfg.tmr[2] = SiTmrCfg{1, 0, 10}; // t5
    ASSERT_EQ(conReq(1), ROK);
    toMtp3();
    SiCon *con = siFindCirById(1)->siCon;
    std::vector<int> relAt;
    int reattempt = 0, ev38 = 0, relInd = 0;
    for (int tick = 1; tick <= 16; tick++) {
        siPrcConTq();
        for (const std::vector<int> &m : sent())
            if (m[0] == 0x0C && m[1] == 102)
                relAt.push_back(tick);
        for (const Ind &i : inds()) {
            relInd += i.event == SI_IND_RELIND && i.cause == 102;
            ev38 += i.event == SI_IND_STAIND && i.type == 38;
            reattempt += i.event == SI_IND_STAIND && i.type == 1;
        }
    }
    // T7 at 4, T1 at 7, 10, 13, T5 at 15 (T1 stopped, T17 would follow); T5's circuit reset
    // leaves the call waiting in state 6 for the RLC
    EXPECT_EQ(relAt, (std::vector<int>{4, 7, 10, 13}));
    EXPECT_EQ(relInd, 1);
    EXPECT_EQ(con->outC.conState, 6);
    EXPECT_EQ(alarms(0x4900 + 19), 1);
    EXPECT_EQ(ev38, 1);
    EXPECT_EQ(reattempt, 0);
    EXPECT_FALSE(runs(con, 18));
    EXPECT_TRUE(siFindCirById(1)->unequipped);
}

// Continuity: an incoming IAM asking for it waits in state 1 (T8) until the COT; an outgoing
// circuit that requires it asks the user (status 3), whose failed result sends the COT, gives
// reattempt 44 and frees the circuit without a REL.
TEST_F(SiCall, Continuity)
{
    siSapLstPtr[0]->sapCfg.tmr[5] = SiTmrCfg{1, 0, 30}; // t8
    Bytes iam = kIam;
    iam[1] = 0x04; // continuity check required
    rx(onCic(0x102, iam));
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_CONIND, -1, -1}}));
    SiCon *in = siFindCirById(2)->siCon;
    EXPECT_EQ(in->incC.conState, 1);
    EXPECT_TRUE(runs(in, 67));
    rx(onCic(0x102, {0x05, 0x01}));
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 4, -1}}));
    EXPECT_EQ(in->incC.conState, 2);
    EXPECT_FALSE(runs(in, 67));
    // outgoing
    SiCirCb *cir = siFindCirById(1);
    cir->cfg.contReq = TRUE;
    ASSERT_EQ(conReq(1), ROK);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x01, -1}}));
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 3, -1}}));
    SiCon *out = cir->siCon;
    EXPECT_EQ(out->outC.conState, 1);
    SiAllPdus &cot = empty();
    cot.m.continuity.contInd.eh.pres = 1;
    cot.m.continuity.contInd.contInd = {1, 0, 0};
    cot.m.continuity.contInd.spare.pres = 1;
    ASSERT_EQ(SiUiSitStaReq(&user, 0, 5, out->key.spInstId, 0, 1, 4, &cot), ROK);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x05, -1}}));
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 1, 44}}));
    EXPECT_EQ(cir->siCon, nullptr);
    EXPECT_EQ(cir->calProcStat, 12);
}

// An IAM from the far end while our IAM waits for ACM: with cirCtl 0 our call yields (reattempt
// 47) and the far end's is offered; with cirCtl 1 the far end's IAM is dropped.
TEST_F(SiCall, DualSeizure)
{
    for (Bool ctl : {FALSE, TRUE}) {
        SCOPED_TRACE(int(ctl));
        SiCirCb *cir = siFindCirById(1);
        cir->cirCtl = ctl;
        ASSERT_EQ(conReq(1), ROK);
        toMtp3();
        SiCon *con = cir->siCon;
        rx(onCic(0x101, kIam));
        EXPECT_TRUE(sent().empty());
        if (!ctl) {
            EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 1, 47},
                                                              {SI_IND_CONIND, -1, -1}}));
            EXPECT_EQ(con->id, SI_INC_ID);
            EXPECT_EQ(con->incC.conState, 2);
            EXPECT_EQ(con->outC.cir, nullptr);
            EXPECT_EQ(cir->calProcStat, 4);
        } else {
            EXPECT_TRUE(brief().empty());
            EXPECT_EQ(con->outC.conState, 2);
            EXPECT_EQ(cir->calProcStat, 8);
        }
        siRelCon(cir->siCon);
        cir->calProcStat = 12;
    }
}

// A hundred calls at once from circuits 1-100 to circuits 101-200 of the same layer (the same CICs
// with OPC and DPC swapped), each answered and released by the user, and every circuit idle, in
// ITU97 and in ANSI95. The bodies are those the host's call driver sends.
TEST_F(SiCall, HundredCallsLoopedToTheLayersOtherCircuits)
{
    struct Variant {
        S16 sw;
        const char *db;
    } variants[] = {{SI_SW_ITU97, "ITU97"}, {SI_SW_ANSI95, "ANSI95"}};
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.db);
        restart(v.sw, v.db, 200);
        siCp.genCfg.nmbCalRef = 400;
        bind(); // first: circuits of a bound user take calls at once
        for (U32 i = 1; i <= 100; i++) {
            Image a = cirImage(i, i, kFar), b = cirImage(100 + i, i, kOwn, kFar);
            siImgSetU16(a.rec(), 8, static_cast<U16>(v.sw));
            siImgSetU16(b.rec(), 8, static_cast<U16>(v.sw));
            request(SI_EV_CFGREQ, a);
            request(SI_EV_CFGREQ, b);
        }
        answers();
        siRunState = 1;
        siIamBody(&iamBody, "4930", 10, v.sw == SI_SW_ANSI95);
        for (U32 i = 1; i <= 100; i++)
            ASSERT_EQ(conReq(i, 1000 + i), ROK);
        EXPECT_EQ(loop(), 100); // the IAMs
        int conInd = 0;
        for (const Ind &i : inds()) {
            ASSERT_EQ(i.event, SI_IND_CONIND);
            ASSERT_GT(i.circuit, 100u);
            ASSERT_EQ(i.called, "4930");
            conInd++;
            siAcmBody(&body);
            ASSERT_EQ(SiUiSitCnStReq(&user, 0, i.circuit, i.spInst, i.circuit, &body, 0), ROK);
            ASSERT_EQ(SiUiSitConRsp(&user, 0, i.circuit, i.spInst, i.circuit, &empty()), ROK);
        }
        EXPECT_EQ(conInd, 100);
        EXPECT_EQ(loop(), 200); // ACM and ANM
        int cnSt = 0, conCfm = 0;
        std::vector<std::pair<U32, U32>> calls;
        for (const Ind &i : inds()) {
            cnSt += i.event == SI_IND_CNSTIND && i.type == 0;
            if (i.event == SI_IND_CONCFM) {
                conCfm++;
                EXPECT_EQ(i.suInst, 1000 + i.circuit);
                calls.push_back({i.circuit, i.spInst});
            }
        }
        EXPECT_EQ(cnSt, 100);
        EXPECT_EQ(conCfm, 100);
        for (auto [cir, inst] : calls) {
            siCauseBody(&body, 16);
            ASSERT_EQ(SiUiSitRelReq(&user, 0, 1000 + cir, inst, cir, &body), ROK);
        }
        EXPECT_EQ(loop(), 100); // the RELs
        for (const Ind &i : inds()) {
            ASSERT_EQ(i.event, SI_IND_RELIND);
            ASSERT_EQ(i.cause, 16);
            ASSERT_EQ(SiUiSitRelRsp(&user, 0, i.suInst, i.spInst, i.circuit, &empty()), ROK);
        }
        EXPECT_EQ(loop(), 100); // the RLCs
        int relCfm = 0;
        for (const Ind &i : inds())
            relCfm += i.event == SI_IND_RELCFM;
        EXPECT_EQ(relCfm, 100);
        for (U32 id = 1; id <= 200; id++) {
            SiCirCb *c = siFindCirById(id);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->calProcStat, 12) << id;
            EXPECT_EQ(c->siCon, nullptr) << id;
        }
    }
}

} // namespace
} // namespace sitest

namespace sitest {
namespace {

// Raw messages: only while allowed, the host's octets behind the circuit's own CIC, refused
// before anything goes when CIC and message exceed a user message, and the circuit then put
// into the state asked for (7 is none: cause 47 after the message went).
TEST_F(SiCall, RawMessages)
{
    static SiAllPdus raw;
    auto req = [&](U16 len, U8 newState) {
        memset(&raw, 0, sizeof raw);
        raw.m.rawPdu.length = len;
        for (U16 k = 0; k < len && k < SI_RAWPDU_LEN; k++)
            raw.m.rawPdu.data[k] = static_cast<U8>(0x30 + k);
        return SiUiSitRawReq(&user, 0, 5, 0, 1, 1, newState, &raw);
    };
    auto wire = [&]() {
        std::vector<Bytes> out;
        for (const Post &p : toMtp3())
            if (p.event == EVTSNTUDATREQ)
                out.push_back(Bytes(p.data.begin() + 13, p.data.end()));
        return out;
    };
    siCp.genCfg.rawMsgs = 0;
    EXPECT_EQ(req(2, 1), RFAILED);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 2, 47}}));
    siCp.genCfg.rawMsgs = 1;
    EXPECT_EQ(req(271, 1), RFAILED); // 273 octets with the CIC
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 2, 47}}));
    EXPECT_EQ(siFindCirById(1)->siCon, nullptr);
    EXPECT_EQ(req(270, 1), ROK); // 272: goes, and the call made for it goes again
    std::vector<Bytes> w = wire();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].size(), 272u);
    EXPECT_EQ(Bytes(w[0].begin(), w[0].begin() + 3), (Bytes{0x01, 0x01, 0x30}));
    EXPECT_EQ(siFindCirById(1)->siCon, nullptr);
    EXPECT_EQ(req(2, 7), RFAILED);
    EXPECT_EQ(wire(), (std::vector<Bytes>{{0x01, 0x01, 0x30, 0x31}}));
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 2, 47}}));
    siRelCon(siFindCirById(1)->siCon);
    EXPECT_EQ(req(1, 4), ROK); // an answered outgoing call
    wire();
    SiCirCb *cir = siFindCirById(1);
    ASSERT_NE(cir->siCon, nullptr);
    EXPECT_EQ(cir->calProcStat, 8);
    EXPECT_EQ(cir->siCon->outC.conState, 4);
    EXPECT_EQ(req(1, 2), ROK); // and back to idle
    wire();
    EXPECT_EQ(cir->siCon, nullptr);
    EXPECT_EQ(cir->calProcStat, 12);
}

} // namespace
} // namespace sitest

namespace sitest {
namespace {

// Cells of the two machines the issue names: an overload message for an ordinary caller at
// congestion and the call for a priority one; an INR for a missing calling number (once per
// T33); a REL crossing ours (T1 and T5 run on); a circuit blocked before any backward message;
// the MLPP precedence as the IAM's priority.
TEST_F(SiCall, MachineEdgeCases)
{
    SiCb *u = siSapLstPtr[0];
    // congestion beyond level 2, no memory free
    siCp.memCongLevel = 3;
    ssRt.brd.memAvail = 0;
    rx(onCic(0x102, kIam)); // category 10
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x30, -1}}));
    EXPECT_TRUE(inds().empty());
    EXPECT_EQ(siFindCirById(2)->siCon, nullptr);
    Bytes prio = kIam;
    prio[4] = 0x0B; // priority subscriber
    rx(onCic(0x102, prio));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_CONIND, -1, -1}}));
    ssRt.brd.memAvail = 5000;
    siCp.memCongLevel = 0;
    siRelCon(siFindCirById(2)->siCon);
    siFindCirById(2)->calProcStat = 12;

    // no calling number while the user SAP asks for one: INR, T33, and the call offered at once
    u->sapCfg.reqOpt = TRUE;
    u->sapCfg.tmr[10] = SiTmrCfg{1, 0, 50}; // t33
    rx(onCic(0x102, kIam));
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x03, -1}}));
    std::vector<Ind> i = inds();
    ASSERT_EQ(i.size(), 1u);
    EXPECT_EQ(i[0].event, SI_IND_CONIND);
    SiCon *in = siFindCirById(2)->siCon;
    EXPECT_TRUE(runs(in, 21));
    // the user's own INR while T33 runs sends nothing
    ASSERT_EQ(SiUiSitCnStReq(&user, 0, 0, in->key.spInstId, 2, &empty(), 7), ROK);
    EXPECT_TRUE(sent().empty());
    u->sapCfg.reqOpt = FALSE;

    // the user releases; the far end's REL crosses ours: state 8, T1 and T5 still run
    u->sapCfg.tmr[2] = SiTmrCfg{1, 0, 50}; // t5
    ASSERT_EQ(SiUiSitRelReq(&user, 0, 0, in->key.spInstId, 2, &cause(16)), ROK);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x0C, 16}}));
    EXPECT_EQ(in->incC.conState, 6);
    rx(onCic(0x102, kRel));
    EXPECT_EQ(in->incC.conState, 8);
    EXPECT_TRUE(runs(in, 17));
    EXPECT_TRUE(runs(in, 81));
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_RELIND, -1, 16}}));
    siRelCon(in);
    siFindCirById(2)->calProcStat = 12;

    // blocked while waiting for ACM: reattempt 44 to the user, REL with cause 16
    ASSERT_EQ(conReq(1), ROK);
    sent();
    SiCon *out = siFindCirById(1)->siCon;
    siActDat(1, out, 37);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x0C, 16}}));
    EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 1, 44}}));
    EXPECT_EQ(out->outC.conState, 6);
    siRelCon(out);
    siFindCirById(1)->calProcStat = 12;

    // MLPP precedence level 2 with the option on: the IAM goes with priority 2 (0x82)
    siCp.options |= 0x40;
    SiMlppPrec &ml = iamBody.m.initAddress.mlppPrec;
    ml.eh.pres = 1;
    for (TknU8 *f : {&ml.precdLvl, &ml.spare1, &ml.lfb, &ml.spare2, &ml.frstDig, &ml.scndDig,
                     &ml.thrdDig, &ml.frthDig})
        f->pres = 1;
    ml.precdLvl.val = 2;
    ml.servDomain.pres = 1;
    ASSERT_EQ(conReq(1), ROK);
    std::vector<Post> p = toMtp3();
    ASSERT_EQ(p.size(), 1u);
    ASSERT_GE(p[0].data.size(), 16u);
    EXPECT_EQ(p[0].data[15], 0x01);
    EXPECT_EQ(p[0].data[12], 2); // spId, OPC, DPC, SIO, SLS, then the priority
    siCp.options &= ~0x40u;
}

} // namespace
} // namespace sitest

namespace sitest {
namespace {

// ANSI circuit reservation: the user's CRM waits for the CRA and then the user's IAM; an RLC
// after the CRA gives reattempt 44 and a REL (cause 111: an ANSI RLC brings no cause to carry),
// a REL before it reattempt 44 and an RLC.
TEST_F(SiCall, AnsiReservation)
{
    restart(SI_SW_ANSI95, "ANSI95");
    addCir(1, 0x101);
    bind();
    status(2);
    answers();
    siRunState = 1;
    SiCirCb *cir = siFindCirById(1);
    auto crm = [&](U8 cot) {
        SiAllPdus &b = empty();
        SiNatConInd &n = b.m.cirReserve.natConInd;
        n.eh.pres = 1;
        for (TknU8 *f : {&n.satInd, &n.contChkInd, &n.echoCntrlDevInd, &n.spare})
            f->pres = 1;
        n.contChkInd.val = cot;
        return SiUiSitStaReq(&user, 0, 7, 0, 0, 1, 9, &b);
    };
    struct Case {
        const char *what;
        U8 cot;
        Bytes first;        // from the far end after the CRM: a CRA or nothing
        U8 stateBefore;     // of the outgoing leg
        Bytes then;         // RLC or REL
        int sent;           // our answer's message type
        bool detached;
    } cases[] = {
        {"RLC after the CRA", 1, {0xE9}, 10, kRlc, 0x0C, false},
        {"REL before the CRA", 0, {}, 11, kRel, 0x10, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(crm(c.cot), ROK);
        EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0xEA, -1}}));
        SiCon *con = cir->siCon;
        ASSERT_NE(con, nullptr);
        if (!c.first.empty()) {
            rx(onCic(0x101, c.first));
            EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 10, -1}}));
        }
        EXPECT_EQ(con->outC.conState, c.stateBefore);
        rx(onCic(0x101, c.then));
        std::vector<std::vector<int>> s = sent();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0][0], c.sent);
        EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 1, 44}}));
        EXPECT_EQ(cir->siCon == nullptr, c.detached);
        if (cir->siCon != nullptr)
            siRelCon(cir->siCon);
        cir->calProcStat = 12;
    }
    // the reservation acknowledged, the user's connect request sends the IAM on it
    ASSERT_EQ(crm(0), ROK);
    sent();
    rx(onCic(0x101, {0xE9}));
    brief();
    SiCon *con = cir->siCon;
    ASSERT_NE(con, nullptr);
    EXPECT_EQ(con->outC.conState, 12);
    static SiAllPdus iam;
    siIamBody(&iam, "5551", 10, true);
    ASSERT_EQ(SiUiSitConReq(&user, 0, 7, con->key.spInstId, 1, 1, &iam), ROK);
    EXPECT_TRUE(brief().empty());
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x01, -1}}));
    EXPECT_EQ(con->outC.conState, 2);
    EXPECT_EQ(cir->calProcStat, 8);
}

// An ANM before any ACM: an answer in the ANSI variants (ANSI92, 3: connect confirm, the call
// answered), unexpected in the ITU ones (ITUWHITE, 1: the call yields with reattempt 47, the
// user hears status event 38 and the circuit is reset).
TEST_F(SiCall, AnmBeforeAcm)
{
    struct Case {
        S16 sw;
        const char *db;
        std::vector<std::vector<int>> got;
        std::vector<std::vector<int>> sent;
        U8 stateAfter; // of the outgoing leg (6: the reset waits for its RLC)
    } cases[] = {
        {SI_SW_ANSI92, "ANSI92", {{SI_IND_CONCFM, -1, -1}}, {}, 4},
        {SI_SW_ITUWHITE, "ITUWHITE", {{SI_IND_STAIND, 1, 47}, {SI_IND_STAIND, 38, -1}}, {{0x12, -1}}, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        restart(c.sw, c.db);
        addCir(1, 0x101);
        bind();
        status(2);
        answers();
        siRunState = 1;
        siIamBody(&iamBody, "4930", 10, c.sw == SI_SW_ANSI92);
        ASSERT_EQ(conReq(1), ROK);
        EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x01, -1}}));
        SiCon *con = siFindCirById(1)->siCon;
        ASSERT_NE(con, nullptr);
        EXPECT_EQ(con->outC.conState, 2);
        rx(onCic(0x101, kAnm));
        EXPECT_EQ(brief(), c.got);
        EXPECT_EQ(sent(), c.sent);
        SiCon *left = siFindCirById(1)->siCon;
        EXPECT_EQ(left != nullptr ? left->outC.conState : 0, c.stateAfter);
        if (left != nullptr)
            siRelCon(left);
    }
}

} // namespace
} // namespace sitest

namespace sitest {
namespace {

// Suspend and resume on an answered incoming call: the network's SUS (indicator 1) suspends it
// under T6 until its RES; a user-initiated SUS runs T2 in ITU97. The user's own suspend and
// resume go out as SUS and RES.
TEST_F(SiCall, SuspendAndResume)
{
    SiCb *u = siSapLstPtr[0];
    u->sapCfg.tmr[3] = SiTmrCfg{1, 0, 50}; // t6
    u->sapCfg.tmr[1] = SiTmrCfg{1, 0, 50}; // t2
    rx(onCic(0x102, kIam));
    std::vector<Ind> i = inds();
    ASSERT_EQ(i.size(), 1u);
    U32 inst = i[0].spInst;
    ASSERT_EQ(SiUiSitConRsp(&user, 0, 9, inst, 2, &acm()), ROK); // CON, with its BCI, in state 2
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x07, -1}}));
    SiCon *con = siFindCirById(2)->siCon;
    ASSERT_EQ(con->incC.conState, 4);
    struct Case {
        Bytes msg;
        U8 state;
        S16 timer;   // running afterwards (0: none of T2, T6)
        U8 indEvent;
    } cases[] = {
        {{0x0D, 0x01, 0x00}, 5, 97, SI_IND_SUSPIND}, // network-initiated SUS: T6
        {{0x0E, 0x01, 0x00}, 4, 0, SI_IND_RESMIND},  // its RES: T6 stops
        {{0x0D, 0x00, 0x00}, 4, 33, SI_IND_SUSPIND}, // user-initiated: T2, no state change
        {{0x0E, 0x00, 0x00}, 4, 0, SI_IND_RESMIND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.msg[0]) << 8 | c.msg[1]);
        rx(onCic(0x102, c.msg));
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{c.indEvent, -1, -1}}));
        EXPECT_EQ(con->incC.conState, c.state);
        EXPECT_EQ(runs(con, 97), c.timer == 97);
        EXPECT_EQ(runs(con, 33), c.timer == 33);
    }
    SiAllPdus &b = empty();
    b.m.suspend.suspResInd.eh.pres = 1;
    b.m.suspend.suspResInd.susResInd = {1, 1, 0};
    b.m.suspend.suspResInd.spare.pres = 1;
    ASSERT_EQ(SiUiSitSuspReq(&user, 0, 9, inst, 2, &b), ROK);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x0D, -1}}));
    EXPECT_EQ(con->incC.conState, 5);
    ASSERT_EQ(SiUiSitResmReq(&user, 0, 9, inst, 2, &b), ROK);
    EXPECT_EQ(sent(), (std::vector<std::vector<int>>{{0x0E, -1}}));
    EXPECT_EQ(con->incC.conState, 4);
}

} // namespace
} // namespace sitest

namespace sitest {
namespace {

// The layer's own two ends of one circuit (CIC 4, OPC and DPC swapped): circuit 1 controls it,
// circuit 2 does not; messages are handed from one end to the other in the order a case chooses.
class SiDualSeizure : public SiCall {
public:
    struct Variant {
        S16 sw;
        const char *db;
    } variants[2] = {{SI_SW_ITU97, "ITU97"}, {SI_SW_ANSI95, "ANSI95"}};
    void twoEnds(S16 sw, const char *db)
    {
        restart(sw, db, 10);
        bind();
        Image a = cirImage(1, 4, kFar), b = cirImage(2, 4, kOwn, kFar);
        siImgSetU16(a.rec(), 8, static_cast<U16>(sw));
        siImgSetU16(b.rec(), 8, static_cast<U16>(sw));
        request(SI_EV_CFGREQ, a);
        request(SI_EV_CFGREQ, b);
        answers();
        siRunState = 1;
        SiCirCb *ctl = siFindCirById(1), *yld = siFindCirById(2);
        ASSERT_NE(ctl, nullptr);
        ASSERT_NE(yld, nullptr);
        ctl->cirCtl = TRUE;
        yld->cirCtl = FALSE;
        siIamBody(&iamBody, "4930", 10, sw == SI_SW_ANSI95);
    }
    // the one message an end sent, kept to be handed over later
    Post iamOf()
    {
        std::vector<Post> ps = toMtp3();
        EXPECT_EQ(ps.size(), 1u);
        return ps.empty() ? Post{} : ps[0];
    }
    // a kept message handed to the other end
    void deliver(const Post &p)
    {
        ASSERT_EQ(p.event, EVTSNTUDATREQ);
        ASSERT_GE(p.data.size(), 14u);
        Dpc opc = Dpc(p.data[2] << 24 | p.data[3] << 16 | p.data[4] << 8 | p.data[5]);
        Dpc dpc = Dpc(p.data[6] << 24 | p.data[7] << 16 | p.data[8] << 8 | p.data[9]);
        message(Bytes(p.data.begin() + 13, p.data.end()), opc, dpc);
    }
};

// A true dual seizure: both users ask for a call and the IAMs cross in the order of the case. The
// call of circuit 2 yields (reattempt 47) and its user takes the far call; its ACM and answer
// must reach the controlling user as connection status 0 and connect confirm, and both ends are
// idle after the release. ITU97 and ANSI95.
TEST_F(SiDualSeizure, TheControllingCallGoesOn)
{
    struct Order {
        const char *name;
        bool yieldingAsksFirst;  // circuit 2's user asks before circuit 1's
        bool controlledGetsFirst; // the IAM of circuit 2 reaches circuit 1 before the other
    } orders[] = {
        {"own IAM delivered first", false, false},
        {"far IAM delivered first", false, true},
        {"far end asked first, own IAM delivered first", true, false},
        {"far end asked first, far IAM delivered first", true, true},
    };
    for (const Variant &v : variants) {
        for (const Order &o : orders) {
            SCOPED_TRACE(std::string(v.db) + ": " + o.name);
            ASSERT_NO_FATAL_FAILURE(twoEnds(v.sw, v.db));
            SiCirCb *ctl = siFindCirById(1), *yld = siFindCirById(2);
            Post own, far;
            if (o.yieldingAsksFirst) {
                ASSERT_EQ(conReq(2, 2002), ROK);
                far = iamOf();
                ASSERT_EQ(conReq(1, 2001), ROK);
                own = iamOf();
            } else {
                ASSERT_EQ(conReq(1, 2001), ROK);
                own = iamOf();
                ASSERT_EQ(conReq(2, 2002), ROK);
                far = iamOf();
            }
            EXPECT_TRUE(inds().empty());
            if (o.controlledGetsFirst) {
                deliver(far);
                EXPECT_TRUE(toMtp3().empty()); // dropped
                EXPECT_TRUE(inds().empty());
                deliver(own);
            } else {
                deliver(own);
                deliver(far);
            }
            EXPECT_TRUE(toMtp3().empty());
            std::vector<Ind> got = inds();
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[0].event, SI_IND_STAIND);
            EXPECT_EQ(got[0].circuit, 2u);
            EXPECT_EQ(got[0].type, 1);
            EXPECT_EQ(got[0].cause, 47);
            EXPECT_EQ(got[1].event, SI_IND_CONIND);
            EXPECT_EQ(got[1].circuit, 2u);
            EXPECT_EQ(got[1].called, "4930");
            U32 inInst = got[1].spInst;
            SiCon *out = ctl->siCon;
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->outC.conState, 2);
            EXPECT_EQ(ctl->calProcStat, 8);
            EXPECT_EQ(yld->calProcStat, 4);
            // the far user's ACM and answer (its call keeps the instance of the call that yielded)
            siAcmBody(&body);
            ASSERT_EQ(SiUiSitCnStReq(&user, 0, 2002, inInst, 2, &body, 0), ROK);
            ASSERT_EQ(SiUiSitConRsp(&user, 0, 2002, inInst, 2, &empty()), ROK);
            EXPECT_EQ(loop(), 2);
            got = inds();
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[0].event, SI_IND_CNSTIND);
            EXPECT_EQ(got[0].type, 0);
            EXPECT_EQ(got[0].circuit, 1u);
            EXPECT_EQ(got[0].suInst, 2001u);
            EXPECT_EQ(got[1].event, SI_IND_CONCFM);
            EXPECT_EQ(got[1].circuit, 1u);
            EXPECT_EQ(got[1].suInst, 2001u);
            U32 outInst = got[1].spInst;
            EXPECT_EQ(out->outC.conState, 4);
            // the controlling user releases, the far user answers
            siCauseBody(&body, 16);
            ASSERT_EQ(SiUiSitRelReq(&user, 0, 2001, outInst, 1, &body), ROK);
            EXPECT_EQ(loop(), 1);
            got = inds();
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].event, SI_IND_RELIND);
            EXPECT_EQ(got[0].circuit, 2u);
            ASSERT_EQ(SiUiSitRelRsp(&user, 0, got[0].suInst, got[0].spInst, 2, &empty()), ROK);
            EXPECT_EQ(loop(), 1);
            EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_RELCFM, -1, -1}}));
            for (SiCirCb *c : {ctl, yld}) {
                EXPECT_EQ(c->calProcStat, 12) << c->cfg.cirId;
                EXPECT_EQ(c->siCon, nullptr) << c->cfg.cirId;
            }
        }
    }
}


// No dual seizure: the far IAM reaches the controlling end before its user asks. That user's
// request is refused (circuit busy, 17) and the far call is offered to it; its ACM and answer
// reach the far user.
TEST_F(SiDualSeizure, FarIamBeforeTheRequest)
{
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.db);
        ASSERT_NO_FATAL_FAILURE(twoEnds(v.sw, v.db));
        ASSERT_EQ(conReq(2, 2002), ROK);
        deliver(iamOf());
        EXPECT_TRUE(toMtp3().empty());
        std::vector<Ind> got = inds();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].event, SI_IND_CONIND);
        EXPECT_EQ(got[0].circuit, 1u);
        U32 inInst = got[0].spInst;
        EXPECT_EQ(conReq(1, 2001), RFAILED);
        EXPECT_TRUE(toMtp3().empty());
        EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_STAIND, 2, 17}}));
        siAcmBody(&body);
        ASSERT_EQ(SiUiSitCnStReq(&user, 0, 3001, inInst, 1, &body, 0), ROK);
        ASSERT_EQ(SiUiSitConRsp(&user, 0, 3001, inInst, 1, &empty()), ROK);
        EXPECT_EQ(loop(), 2);
        got = inds();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].event, SI_IND_CNSTIND);
        EXPECT_EQ(got[0].type, 0);
        EXPECT_EQ(got[0].suInst, 2002u);
        EXPECT_EQ(got[1].event, SI_IND_CONCFM);
        EXPECT_EQ(got[1].suInst, 2002u);
        siCauseBody(&body, 16);
        ASSERT_EQ(SiUiSitRelReq(&user, 0, 2002, got[1].spInst, 2, &body), ROK);
        EXPECT_EQ(loop(), 1);
        got = inds();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].event, SI_IND_RELIND);
        ASSERT_EQ(SiUiSitRelRsp(&user, 0, 3001, inInst, 1, &empty()), ROK);
        EXPECT_EQ(loop(), 1);
        EXPECT_EQ(brief(), (std::vector<std::vector<int>>{{SI_IND_RELCFM, -1, -1}}));
        for (U32 id : {1u, 2u}) {
            EXPECT_EQ(siFindCirById(id)->calProcStat, 12) << id;
            EXPECT_EQ(siFindCirById(id)->siCon, nullptr) << id;
        }
    }
}

// The called number of a connect indication as sent: each address signal, 11 to 15 as B to F
// (the ST signal as F), an odd count's filler left out.
TEST(SiCallBody, CalledDigitsAsTheyWereSent)
{
    struct Case {
        std::vector<U8> octets;
        U8 odd;
        const char *text;
    } cases[] = {
        {{0x21, 0x43}, 0, "1234"},
        {{0x21, 0x03}, 1, "123"},
        {{0x21, 0xF3}, 0, "123F"}, // ST after an odd count of digits
        {{0xCB, 0x0E}, 1, "BCE"},
        {{0x00}, 0, "00"},
    };
    for (const Case &c : cases) {
        SiAllPdus &p = iamBody;
        memset(&p, 0, sizeof p);
        SiCdPtyNum &n = p.m.initAddress.cdPtyNum;
        n.eh.pres = 1;
        n.oddEven.pres = 1;
        n.oddEven.val = c.odd;
        n.addrSig.pres = 1;
        n.addrSig.len = static_cast<U8>(c.octets.size());
        memcpy(n.addrSig.val, c.octets.data(), c.octets.size());
        char d[48];
        EXPECT_STREQ(siCalledDigits(&p, d), c.text);
    }
    memset(&iamBody, 0, sizeof iamBody);
    char d[48];
    EXPECT_STREQ(siCalledDigits(&iamBody, d), "");
}

constexpr int kCvt = 0xEC, kUpt = 0x34; // circuit validation test, user part test

bool cirTmrRuns(const SiCirCb *cir, S16 ev)
{
    for (const CmTimer &t : cir->timers)
        if (t.tmrEvnt == ev)
            return true;
    return false;
}

// Remote user unavailable clears the calls on the destination's circuits (the user hears event
// 38 on each) before they are marked; the remote user is then watched by T4 in ITU white, ITU97
// and the ETSI variants, by T32 in ANSI92 and ANSI95, not at all in the others. The resume tests
// it once: a user part test in the T4 variants, a circuit validation test in ANSI92 and ANSI95.
TEST_F(SiCall, RemoteUserUnavailableClearsTheCallsAndTheResumeTestsTheUser)
{
    struct Case {
        S16 sw;
        const char *db;
        bool t4, t32;
        int resumeMsg; // the message type the resume sends, -1 none
    } cases[] = {{SI_SW_ITU97, "ITU97", true, false, kUpt},
                 {SI_SW_ITUWHITE, "ITUWHITE", true, false, kUpt},
                 {SI_SW_ANSI92, "ANSI92", false, true, kCvt},
                 {SI_SW_ANSI95, "ANSI95", false, true, kCvt},
                 {SI_SW_ANSI88, "ANSI88", false, false, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        restart(c.sw, c.db);
        bind(); // first: circuits of a bound user take calls at once
        addCir(1, 0x101);
        addCir(2, 0x102);
        siCp.genCfg.rmtUsrUnavl = 1; // (after the circuits, which it would configure marked)
        status(2);
        answers();
        siRunState = 1;
        SiCirCb *first = siFindCirById(1);
        first->cfg.cirTmr[0] = SiTmrCfg{1, 0, 30}; // t4
        first->cfg.cirTmr[5] = SiTmrCfg{1, 0, 30}; // t37
        first->cfg.cirTmr[7] = SiTmrCfg{1, 0, 30}; // tVal
        siIamBody(&iamBody, "4930", 10, siIsAnsi(c.sw));
        ASSERT_EQ(conReq(2), ROK);
        sent();
        ASSERT_NE(siFindCirById(2)->siCon, nullptr);
        inds();

        status(4);
        SiCirCb *cir = siFindCirById(2);
        EXPECT_EQ(cir->siCon, nullptr);
        EXPECT_EQ(cir->calProcStat, 12);
        EXPECT_TRUE(cir->rmtUsrUnav);
        std::vector<std::vector<int>> got = brief();
        EXPECT_EQ(std::count(got.begin(), got.end(), std::vector<int>{SI_IND_STAIND, 38, -1}), 1);
        EXPECT_EQ(std::count(got.begin(), got.end(), std::vector<int>{SI_IND_STAIND, 41, -1}), 1);
        EXPECT_TRUE(sent().empty()); // nothing signalled for the cleared call
        EXPECT_EQ(cirTmrRuns(first, 4), c.t4);
        EXPECT_EQ(cirTmrRuns(first, 32), c.t32);

        std::vector<Post> p = status(2);
        std::vector<int> types;
        for (const Post &x : p)
            if (x.event == EVTSNTUDATREQ && x.data.size() > 15)
                types.push_back(x.data[15]);
        EXPECT_EQ(types, c.resumeMsg < 0 ? std::vector<int>{} : std::vector<int>{c.resumeMsg});
        if (c.resumeMsg == kCvt) {
            EXPECT_TRUE(cirTmrRuns(first, 32));
        }
        inds();
    }
}

// The board-failure timer (42) resets every call under call control and tells each call's user
// of the reset (status event 24); circuits without a call hear nothing.
TEST_F(SiCall, BoardFailureTimerResetsEveryCall)
{
    addCir(3, 0x103);
    ASSERT_EQ(conReq(1), ROK);
    ASSERT_EQ(conReq(2, 6), ROK);
    sent();
    inds();
    ASSERT_NE(siFindCirById(1)->siCon, nullptr);
    ASSERT_NE(siFindCirById(2)->siCon, nullptr);
    siCirTmrEv(reinterpret_cast<PTR>(siFindCirById(1)), 42);
    EXPECT_EQ(logs("invalid timer event"), 0);
    std::vector<U32> reset;
    for (const Ind &i : inds())
        if (i.event == SI_IND_STAIND && i.type == 24)
            reset.push_back(i.circuit);
    EXPECT_EQ(reset, (std::vector<U32>{1, 2}));
    for (U32 id : {1u, 2u}) {
        SiCirCb *c = siFindCirById(id);
        EXPECT_TRUE(c->siCon == nullptr || c->siCon->resDir == 3) << id;
    }
}

// A call that chose the SCCP method with its SCCP-type SAP bound sends its end-to-end messages
// through that SAP (CIC 0; an SCCP-type SAP itself sends nothing and frees the message) and,
// having done so, keeps its instance after the release until T31 ends it.
TEST_F(SiCall, EndToEndMessagesThroughSccpHoldTheCallUnderT31)
{
    struct Case {
        const char *name;
        U8 sapType;
        bool seen; // the facility message left toward entity 21
    } cases[] = {{"SCCP-type SAP: nothing sent", 1, false},
                 {"a SAP that sends: the message with CIC 0", 0, true}};
    static SiCb sccp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        siSapLstPtr[0]->sapCfg.tmr[9] = SiTmrCfg{1, 0, 3}; // t31
        ASSERT_EQ(conReq(1), ROK);
        rx(onCic(0x101, kAcm));
        rx(onCic(0x101, kAnm));
        sent();
        inds();
        SiCon *con = siFindCirById(1)->siCon;
        ASSERT_NE(con, nullptr);
        U32 inst = con->key.spInstId;
        sccp = *cbMLstPtr[0];
        sccp.cbCfg.sapType = c.sapType;
        sccp.state = 1;
        con->sCallCb = &sccp;
        con->useSCCP = TRUE;
        ASSERT_EQ(SiUiSitFacReq(&user, 0, 5, inst, 1, 0, &empty()), ROK);
        std::vector<Post> p = toMtp3();
        ASSERT_EQ(p.size(), c.seen ? 1u : 0u);
        if (c.seen) {
            ASSERT_GE(p[0].data.size(), 16u);
            EXPECT_EQ(Bytes(p[0].data.begin() + 13, p[0].data.begin() + 16),
                      (Bytes{0x00, 0x00, 0x33}));
        }
        EXPECT_TRUE(con->sccpUsed);
        // released: the call block outlives the release under T31
        ASSERT_EQ(SiUiSitRelReq(&user, 0, 5, inst, 1, &cause(16)), ROK);
        rx(onCic(0x101, kRlc));
        sent();
        inds();
        EXPECT_EQ(siFindCirById(1)->siCon, nullptr);
        SiCon *held = nullptr;
        siFindInst(&siInstCp, &held, inst);
        ASSERT_EQ(held, con);
        EXPECT_TRUE(runs(con, 29));
        for (int tick = 0; tick < 5; tick++)
            siPrcConTq();
        held = nullptr;
        siFindInst(&siInstCp, &held, inst);
        EXPECT_EQ(held, nullptr);
    }
}

} // namespace
} // namespace sitest
