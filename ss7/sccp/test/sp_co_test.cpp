// Connections of classes 2 and 3 between the fake user above and the fake MTP3 below: blocks and
// references, freezing, the matrices' cells, data with windows and reassembly, expedited data,
// reset, release and the timers.
#include "sp_cl_fixture.h"
#include "sp_coact.h"

namespace sptest {
namespace {

using spui::SpConEvnt;
using spui::SpConId;

// A connection-oriented message as the layer sent it, its fields by name.
struct CoMsg {
    U8 type = 0;
    U32 dlr = 0, slr = 0;
    U8 cls = 0, cause = 0, credit = 0;
    U8 ps = 0, pr = 0, more = 0;
    Bytes data;
};

CoMsg decodeCo(const Bytes &msg)
{
    CoMsg d;
    Buffer *m = buf(msg);
    MfCfgProf prof;
    mfFillProf(&prof);
    MfMsgCtl c;
    mfInitMsgCtl(&c, &prof, 1);
    c.mp = m;
    SpPduHdr h{};
    static SpAllPdus u;
    memset(&u, 0, sizeof u);
    EXPECT_EQ(mfDecPduHdr(&c, &h), MFROK);
    EXPECT_EQ(mfDecPdu(&c, &u), MFROK);
    SPutMsg(m);
    d.type = h.msgType.val;
    d.dlr = c.sccpInfo.dstLclRef;
    d.slr = c.sccpInfo.srcLclRef;
    if (c.sccpInfo.data != nullptr) {
        d.data = bytesOf(c.sccpInfo.data);
        SPutMsg(c.sccpInfo.data);
    }
    switch (d.type) {
    case SP_MSG_CR: d.cls = u.conReq.pClass.pClass.val, d.credit = u.conReq.credit.credit.val; break;
    case SP_MSG_CC: d.cls = u.conCfm.pClass.pClass.val, d.credit = u.conCfm.credit.credit.val; break;
    case SP_MSG_CREF: d.cause = u.conRef.refCause.cause.val; break;
    case SP_MSG_RLSD: d.cause = u.relsd.relCause.cause.val; break;
    case SP_MSG_DT1: d.more = u.data1.segReas.segReas.val; break;
    case SP_MSG_DT2:
        d.ps = u.data2.seqSeg.senSeqNum.val, d.pr = u.data2.seqSeg.recSeqNum.val;
        d.more = u.data2.seqSeg.moreData.val;
        break;
    case SP_MSG_AK: d.pr = u.dataAck.recSeqNum.recSeqNum.val, d.credit = u.dataAck.credit.credit.val; break;
    case SP_MSG_RSR: d.cause = u.resReq.resCause.cause.val; break;
    case SP_MSG_ERR: d.cause = u.pduErr.errCause.cause.val; break;
    case SP_MSG_IT:
        d.cls = u.inactTst.pClass.pClass.val, d.ps = u.inactTst.seqSeg.senSeqNum.val;
        d.pr = u.inactTst.seqSeg.recSeqNum.val, d.credit = u.inactTst.credit.credit.val;
        break;
    default: break;
    }
    return d;
}

// What the user was told, its fields by name.
struct Up {
    U8 event = 0;
    SpConId id{};
    U8 rsn = 0;
    U32 slr = 0;
    Bytes data;
};

constexpr U32 kOther = 0x3333; // the second routed destination: side 0 of relayed connections

class SpCo : public SpCl {
protected:
    U16 nmbCon = 4;
    void tuneGen(Image &g) override
    {
        g.u16(SP_GEN_NMBCON, nmbCon);
        // every connection timer enabled, each with its own value (ticks)
        const U16 vals[12] = {0, 50, 40, 60, 5, 3, 30, 7, 8, 0, 0, 0};
        for (int i = 0; i < 12; i++) {
            g.b[SP_GEN_CONTMRS + 4 * i] = vals[i] != 0;
            g.u16(SP_GEN_CONTMRS + 4 * i + 2, vals[i]);
        }
    }
    void SetUp() override
    {
        SpCl::SetUp();
        start();
    }
    static void setTmr(int which, U16 val)
    {
        spCb.spCfg[SP_GEN_CONTMRS + 4 * which - SP_REC_OFF] = val != 0;
        cmImgSetU16(spCb.spCfg, SP_GEN_CONTMRS + 4 * which + 2 - SP_REC_OFF, val);
    }
    SpNSapCb *nsap() { return spCb.nSapList[0]; }
    std::vector<CoMsg> net()
    {
        std::vector<CoMsg> out;
        for (const Sent &s : sent())
            out.push_back(decodeCo(s.msg));
        return out;
    }
    std::vector<Up> ups()
    {
        std::vector<Up> out;
        for (const Answer &a : answers()) {
            Up u;
            u.event = a.event;
            Buffer *m = buf(Bytes(a.data.begin() + a.start, a.data.begin() + a.end));
            U8 ev = 0;
            switch (a.event) {
            case spui::SP_EV_CONIND: case spui::SP_EV_CONCFM: {
                U32 pc = 0;
                SpConEvnt e{};
                SUnpkU8(&ev, m);
                if (a.event == spui::SP_EV_CONIND)
                    SUnpkU32(&pc, m);
                spui::cmUnpkSpConEvnt(&e, m);
                u.id = e.conId;
                u.slr = e.type == 6 ? e.t.reply.slr : 0;
                break;
            }
            case spui::SP_EV_DISIND: {
                spui::SpDisEvnt d{};
                EXPECT_EQ(spui::spHostUnpkDisInd(m, &d), ROK);
                u.id = d.conId, u.rsn = d.rsn;
                break;
            }
            case spui::SP_EV_DATIND: {
                spui::SpDatEvnt d{};
                EXPECT_EQ(spui::spHostUnpkDatInd(m, &d), ROK);
                u.id = d.conId;
                break;
            }
            case spui::SP_EV_RSTIND: case spui::SP_EV_RSTCFM:
                SUnpkU8(&ev, m);
                spui::cmUnpkSpConId(&u.id, m);
                SUnpkU8(&u.rsn, m);
                break;
            case spui::SP_EV_EDATIND: case spui::SP_EV_INACTIND:
                SUnpkU8(&ev, m);
                spui::cmUnpkSpConId(&u.id, m);
                break;
            default: break;
            }
            u.data = bytesOf(m);
            SPutMsg(m);
            out.push_back(u);
        }
        return out;
    }
    // The user's connection request of type 0 to kPeer/SSN 8 from kUser/SSN 8.
    void conReq(U8 cls, U8 credit = 0, const Bytes &data = {}, U32 inst = 0x77)
    {
        SpConEvnt ev{};
        ev.type = 0;
        ev.conId.spId = 0;
        ev.conId.suInstId = inst;
        ev.qos.pClass = cls;
        ev.qos.credit = credit;
        ev.t.req0.cdAddr = ssnAddr(kPeer, 8);
        ev.t.req0.cgAddr = ssnAddr(kUser, 8);
        Pst p = userPst();
        SpUiSptConReq(&p, &ev, buf(data));
    }
    // A message from the network: the structure encoded by the layer's codec, from opc to dpc.
    void fromNet(U8 type, const SpAllPdus &u, const Bytes &data = {}, U32 opc = kPeer, U32 dpc = kUser)
    {
        Buffer *d = data.empty() ? nullptr : buf(data);
        Buffer *m = spEncCoMsg(nsap(), type, &u, d);
        spDropMsg(&d);
        ASSERT_NE(m, nullptr);
        Pst p = spCb.spInit.lmPst;
        SpLiSntUDatInd(&p, 0, opc, dpc, 0x83, 0, m);
    }
    static void dlr(SpDstLclRef &r, U32 v) { r.eh.pres = 1, r.dLclRef = {1, v}; }
    static void slr(SpSrcLclRef &r, U32 v) { r.eh.pres = 1, r.sLclRef = {1, v}; }
    static void data(SpData &d) { d.eh.pres = 1, d.data = {1, 1}; }
    void cc(U32 to, U32 from, U8 cls, U8 credit = 0)
    {
        SpAllPdus u{};
        dlr(u.conCfm.dstLclRef, to);
        slr(u.conCfm.srcLclRef, from);
        u.conCfm.pClass.eh.pres = 1, u.conCfm.pClass.pClass = {1, cls};
        if (cls == 3)
            u.conCfm.credit.eh.pres = 1, u.conCfm.credit.credit = {1, credit};
        fromNet(SP_MSG_CC, u);
    }
    void dt1(U32 to, U8 more, const Bytes &d, U32 opc = kPeer)
    {
        SpAllPdus u{};
        dlr(u.data1.dstLclRef, to);
        u.data1.segReas.eh.pres = 1, u.data1.segReas.segReas = {1, more};
        data(u.data1.data);
        fromNet(SP_MSG_DT1, u, d, opc);
    }
    void dt2(U32 to, U8 ps, U8 pr, U8 more, const Bytes &d, U32 opc = kPeer, U32 dpc = kUser)
    {
        SpAllPdus u{};
        dlr(u.data2.dstLclRef, to);
        u.data2.seqSeg.eh.pres = 1;
        u.data2.seqSeg.senSeqNum = {1, ps}, u.data2.seqSeg.recSeqNum = {1, pr};
        u.data2.seqSeg.moreData = {1, more};
        data(u.data2.data);
        fromNet(SP_MSG_DT2, u, d, opc, dpc);
    }
    void ak(U32 to, U8 pr, U8 credit)
    {
        SpAllPdus u{};
        dlr(u.dataAck.dstLclRef, to);
        u.dataAck.recSeqNum.eh.pres = 1, u.dataAck.recSeqNum.recSeqNum = {1, pr};
        u.dataAck.credit.eh.pres = 1, u.dataAck.credit.credit = {1, credit};
        fromNet(SP_MSG_AK, u);
    }
    void twoRefs(U8 type, U32 to, U32 from, U32 opc = kPeer, U32 dpc = kUser, int cause = -1)
    {
        SpAllPdus u{};
        dlr(u.relsd.dstLclRef, to); // the two references sit first in each of these messages
        slr(u.relsd.srcLclRef, from);
        if (type == SP_MSG_CC)
            u.conCfm.pClass.eh.pres = 1, u.conCfm.pClass.pClass = {1, 2};
        if (cause >= 0) {
            SpCause &c = type == SP_MSG_RLSD ? u.relsd.relCause : u.resReq.resCause;
            c.eh.pres = 1, c.cause = {1, U8(cause)};
        }
        fromNet(type, u, {}, opc, dpc);
    }
    void err(U32 to, U8 cause, U32 opc = kPeer, U32 dpc = kUser)
    {
        SpAllPdus u{};
        dlr(u.pduErr.dstLclRef, to);
        u.pduErr.errCause.eh.pres = 1, u.pduErr.errCause.cause = {1, cause};
        fromNet(SP_MSG_ERR, u, {}, opc, dpc);
    }
    void userReq(U8 event, U32 ref, const Bytes &d = {}, U8 rsn = 0)
    {
        Pst p = userPst();
        SpConId id{5, 0, 0x77, ref};
        if (event == spui::SP_EV_DATREQ) {
            spui::SpDatEvnt e{id, 0};
            SpUiSptDatReq(&p, &e, buf(d));
        } else if (event == spui::SP_EV_DISREQ) {
            spui::SpDisEvnt e{};
            e.conId = id, e.rsn = rsn;
            SpUiSptDisReq(&p, &e, d.empty() ? nullptr : buf(d));
        } else if (event == 0xAA) {
            SpUiSptEDatReq(&p, &id, buf(d));
        } else {
            spui::SpRstEvnt e{id, rsn, 0};
            SpUiSptRstReq(&p, &e, event == 0xAC);
        }
    }
    SpConCb *block(U32 ref) { return spLookUpConCb(nsap(), ref); }
    void tickCon(int n) { tick(SP_TQ_CON, spConCbTmrEvnt, n); }
    // An outgoing connection of the class, confirmed by the peer's reference 0x900.
    SpConCb *outgoing(U8 cls, U8 credit = 0)
    {
        conReq(cls, credit);
        std::vector<CoMsg> n = net();
        EXPECT_EQ(n.size(), 1u);
        cc(n.empty() ? 0 : n[0].slr, 0x900, cls, credit);
        EXPECT_EQ(ups().size(), 1u);
        return block(1);
    }
    // A connection relayed from kOther (side 0, reference 0x700) to kPeer (side 1, 0x900).
    SpConCb *relayed(U8 cls, U8 credit = 0)
    {
        SpAllPdus u{};
        slr(u.conReq.srcLclRef, 0x700);
        u.conReq.pClass.eh.pres = 1, u.conReq.pClass.pClass = {1, cls};
        if (cls == 3)
            u.conReq.credit.eh.pres = 1, u.conReq.credit.credit = {1, credit};
        SpAddr cd = gtAddr();
        u.conReq.cdAddr.eh.pres = 1;
        spSpAddrToTknStr(&cd, &u.conReq.cdAddr.spAddr, 0);
        fromNet(SP_MSG_CR, u, {}, kOther, kOwn);
        std::vector<CoMsg> n = net();
        EXPECT_EQ(n.size(), 1u);
        cc(n.empty() ? 0 : n[0].slr, 0x900, cls, credit);
        n = net();
        EXPECT_EQ(n.size(), 1u); // the confirm goes on toward side 0
        return block(1);
    }
    void TearDown() override
    {
        // blocks still held go, so nothing of one test reaches the next
        for (U16 i = 0; spCb.nSapList != nullptr && nsap() != nullptr && i < nsap()->nmbLr; i++) {
            SpLclRef *lr = nsap()->lclRef[i];
            if (lr->cb != 0)
                spFreeConCb(reinterpret_cast<SpConCb *>(lr->cb));
        }
        SpCl::TearDown();
    }
};

TEST_F(SpCo, ReferencesOfFourConnections)
{
    SpConCb *b[4];
    for (int i = 0; i < 4; i++) {
        b[i] = spNewConCb(nsap());
        ASSERT_NE(b[i], nullptr);
        EXPECT_EQ(b[i]->cs[0].conId.spInstId, U32(i + 1));
        EXPECT_EQ(b[i]->cs[1].conId.spInstId, U32(4 + i + 1));
        EXPECT_EQ(b[i]->cs[0].conId.suInstId, 0xFFFFFFFFu);
    }
    clearAlarms();
    EXPECT_EQ(spNewConCb(nsap()), nullptr);
    EXPECT_EQ(alarms(0x480A), 1); // all connections in use, once per attempt
    const struct {
        U32 ref;
        int slot, side, error; // slot -1: none
    } refs[] = {{4, 3, 0, 0}, {5, 0, 1, 0}, {8, 3, 1, 0}, {1, 0, 0, 0}, {9, -1, 0, 19228}, {0, -1, 0, 19227}};
    for (const auto &r : refs) {
        SCOPED_TRACE(r.ref);
        clearAlarms();
        SpConCb *cb = spLookUpConCb(nsap(), r.ref);
        if (r.slot < 0) {
            EXPECT_EQ(cb, nullptr);
            EXPECT_EQ(errors(U32(r.error)), 1);
        } else {
            EXPECT_EQ(cb, b[r.slot]);
            EXPECT_EQ(cb->side, r.side);
        }
    }
    // a frozen side is found no more; the lowest free slot is taken again
    spFreezeSlr(b[1], 0x01);
    EXPECT_EQ(spLookUpConCb(nsap(), 2), nullptr);
    EXPECT_EQ(spLookUpConCb(nsap(), 6), b[1]);
    spFreezeSlr(b[1], 0x02);
    spFreeConCb(b[1]);
    SpConCb *again = spNewConCb(nsap());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->cs[0].conId.spInstId, 2u);
}

TEST_F(SpCo, FreezeTimeHoldsTheSlot)
{
    const struct {
        U16 frz;
        bool freeAtOnce;
    } cases[] = {{0, true}, {4, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frz);
        setTmr(SP_TC_FRZ, c.frz);
        SpConCb *cb = spNewConCb(nsap());
        ASSERT_NE(cb, nullptr);
        U16 slot = cb->slot;
        spFreezeSlr(cb, 0x03);
        EXPECT_EQ(cb->cType, SP_CT_FROZEN);
        spFreeConCb(cb);
        SpLclRef *lr = nsap()->lclRef[slot];
        EXPECT_EQ(lr->fflag == 0, c.freeAtOnce);
        EXPECT_EQ(nsap()->lrUsed, c.freeAtOnce ? 0 : 1);
        SpConCb *next = spNewConCb(nsap());
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->slot == slot, c.freeAtOnce);
        spFreeConCb(next);
        tick(SP_TQ_LCLREF, spLclRefTmrEvnt, c.frz + 1);
        EXPECT_EQ(lr->fflag, 0);
        EXPECT_EQ(nsap()->lrUsed, 0);
    }
}

TEST_F(SpCo, ConnectionRequestFromSideOneIsAnErrorInEveryState)
{
    for (U8 st = 0; st <= SP_CS_RLS; st++) {
        SCOPED_TRACE(int(st));
        EXPECT_EQ(spLiConMt[SP_MSG_CR - 1][1][st], spLiErr);
        SpConCb *cb = spNewConCb(nsap());
        ASSERT_NE(cb, nullptr);
        cb->state = st;
        cb->side = 1;
        clearAlarms();
        spLiConEvent(cb, SP_MSG_CR, buf({1, 2}));
        EXPECT_EQ(errors(19334), 1);
        EXPECT_EQ(cb->state, st);
        EXPECT_TRUE(sent().empty());
        spFreeConCb(cb);
    }
    // a second request on side 0 while pending is only discarded
    EXPECT_EQ(spLiConMt[SP_MSG_CR - 1][0][SP_CS_PEND], spDiscard);
    // unit data never reaches the matrix: its rows are errors throughout
    for (U8 st = 0; st <= SP_CS_RLS; st++)
        for (int side = 0; side < 2; side++) {
            EXPECT_EQ(spLiConMt[SP_MSG_UDT - 1][side][st], spLiErr);
            EXPECT_EQ(spLiConMt[SP_MSG_UDTS - 1][side][st], spLiErr);
        }
}

TEST_F(SpCo, ClassTwoOutgoingConnectionWholeLife)
{
    conReq(2, 0, {0xD1, 0xD2});
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_CR);
    EXPECT_EQ(n[0].slr, 5u); // side 1 of slot 0
    EXPECT_EQ(n[0].cls, 2);
    EXPECT_EQ(n[0].data, (Bytes{0xD1, 0xD2}));
    SpConCb *cb = block(1);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->state, SP_CS_PEND);
    EXPECT_EQ(cb->cType, SP_CT_OUT | SP_CT_REQ0);

    cc(5, 0x900, 2);
    std::vector<Up> u = ups();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].event, spui::SP_EV_CONCFM);
    EXPECT_EQ(u[0].id.spInstId, 1u);
    EXPECT_EQ(u[0].id.suInstId, 0x77u);
    EXPECT_EQ(cb->state, SP_CS_DATA);
    EXPECT_EQ(cb->cs[1].conId.suInstId, 0x900u);

    // 600 octets leave as three data form 1 of 255, 255 and 90 with M 1, 1, 0
    Bytes big(600);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = U8(i);
    userReq(spui::SP_EV_DATREQ, 1, big);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 3u);
    const size_t lens[3] = {255, 255, 90};
    Bytes joined;
    for (int i = 0; i < 3; i++) {
        CoMsg d = decodeCo(s[i].msg);
        EXPECT_EQ(d.type, SP_MSG_DT1);
        EXPECT_EQ(d.dlr, 0x900u);
        EXPECT_EQ(d.data.size(), lens[i]);
        EXPECT_EQ(d.more, i < 2 ? 1 : 0);
        EXPECT_EQ(s[i].prior, 0);
        EXPECT_EQ(s[i].opc, kUser);
        EXPECT_EQ(s[i].dpc, kPeer);
        EXPECT_EQ(s[i].sls, s[0].sls);
        joined.insert(joined.end(), d.data.begin(), d.data.end());
    }
    EXPECT_EQ(joined, big);

    // pieces from the network arrive as one indication
    dt1(5, 1, Bytes(255, 0xA1));
    EXPECT_TRUE(ups().empty());
    dt1(5, 0, {0xA2, 0xA3});
    u = ups();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].event, spui::SP_EV_DATIND);
    EXPECT_EQ(u[0].data.size(), 257u);
    EXPECT_EQ(u[0].id.spInstId, 1u);

    // the user ends it: released toward the peer, then the block goes with the release complete
    userReq(spui::SP_EV_DISREQ, 1, {}, 3);
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RLSD);
    EXPECT_EQ(n[0].dlr, 0x900u);
    EXPECT_EQ(n[0].slr, 5u);
    EXPECT_EQ(n[0].cause, 3);
    EXPECT_EQ(cb->state, SP_CS_RLS);
    // a disconnect again while the release is pending only freezes the user's reference
    clearAlarms();
    userReq(spui::SP_EV_DISREQ, 1, {0x01, 0x00});
    EXPECT_TRUE(net().empty());
    EXPECT_EQ(block(5), cb);
    twoRefs(SP_MSG_RLC, 5, 0x900);
    EXPECT_EQ(block(5), nullptr);
    EXPECT_EQ(nsap()->lrUsed, 0);
}

TEST_F(SpCo, ReassemblyAboveFourteenHundredIsDiscarded)
{
    SpConCb *cb = outgoing(2);
    ASSERT_NE(cb, nullptr);
    clearAlarms();
    for (int i = 0; i < 6; i++)
        dt1(5, 1, Bytes(255, U8(i)));
    EXPECT_EQ(errors(19274), 1);
    dt1(5, 0, {0x01, 0x00});
    std::vector<Up> u = ups();
    ASSERT_EQ(u.size(), 1u); // only what followed the discarded whole
    EXPECT_EQ(u[0].data, (Bytes{0x01, 0x00}));
}

TEST_F(SpCo, ClassThreeWindowOfTwoHoldsTheThirdPiece)
{
    SpConCb *cb = outgoing(3, 2);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->cs[1].txWin, 2);
    userReq(spui::SP_EV_DATREQ, 1, Bytes(600, 0x5A));
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].type, SP_MSG_DT2);
    EXPECT_EQ(n[0].ps, 0);
    EXPECT_EQ(n[1].ps, 1);
    EXPECT_EQ(n[0].more, 1);
    EXPECT_EQ(n[0].data.size(), 255u);
    QLen q = 0;
    SFndLenQueue(&cb->cs[1].datQ, &q);
    EXPECT_EQ(q, 1u);
    // the acknowledgement of the first moves the window: the third goes, numbered 2, M 0
    ak(5, 1, 2);
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_DT2);
    EXPECT_EQ(n[0].ps, 2);
    EXPECT_EQ(n[0].more, 0);
    EXPECT_EQ(n[0].data.size(), 90u);
    EXPECT_EQ(cb->cs[1].NPS, 3);
}

TEST_F(SpCo, SequenceNumbersWrapAtOneHundredTwentyEight)
{
    const struct {
        U8 low, size, v;
        bool in;
    } win[] = {{127, 2, 127, true}, {127, 2, 0, true}, {127, 2, 1, false}, {126, 3, 0, true},
               {0, 2, 2, false}, {5, 1, 4, false}};
    for (const auto &w : win) {
        SpSide s{};
        s.LPR = s.TPR = w.low;
        s.txWin = s.rxWin = w.size;
        EXPECT_EQ(spChkRxWdw(&s, w.v), w.in) << int(w.low) << "+" << int(w.size) << " " << int(w.v);
        EXPECT_EQ(spChkTxWdw(&s, w.v), w.in);
    }
    SpSide s{};
    s.LPR = 126, s.NPS = 1; // P(R) valid from 126 through the wrap up to 1
    for (U8 pr : {126, 127, 0, 1})
        EXPECT_TRUE(spChkPr(&s, pr)) << int(pr);
    for (U8 pr : {2, 125})
        EXPECT_FALSE(spChkPr(&s, pr)) << int(pr);

    // on a connection: P(S) 127 then 0 is in sequence and both reach the user
    SpConCb *cb = outgoing(3, 4);
    ASSERT_NE(cb, nullptr);
    SpSide &net1 = cb->cs[1];
    net1.EPS = net1.TPR = 127;
    dt2(5, 127, 0, 0, {0x01, 0x00});
    dt2(5, 0, 0, 0, {0x02, 0x00});
    std::vector<Up> u = ups();
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[1].data, (Bytes{0x02, 0x00}));
    EXPECT_EQ(net1.EPS, 1);
    EXPECT_EQ(cb->state, SP_CS_DATA);
    // out of sequence: an internal reset with cause 2
    dt2(5, 5, 0, 0, {0x03, 0x00});
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RSR);
    EXPECT_EQ(n[0].cause, 2);
    EXPECT_EQ(cb->state, SP_CS_RSTB);
}

TEST_F(SpCo, RepeatReleaseTimerByVariant)
{
    // ITU88 (3) keeps the release timer; ITU92 (4) and ITU96 (7) repeat with the repeat timer
    const struct {
        S16 swtch;
        U16 wait;
    } cases[] = {{3, 5}, {4, 3}, {7, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.swtch);
        spCb.sapList[0]->swtch = c.swtch;
        SpConCb *cb = outgoing(2);
        ASSERT_NE(cb, nullptr);
        userReq(spui::SP_EV_DISREQ, 1);
        ASSERT_EQ(net().size(), 1u);
        tickCon(6); // the release timer expires
        std::vector<CoMsg> n = net();
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].type, SP_MSG_RLSD);
        EXPECT_EQ(n[0].cause, SP_REL_IATEXP);
        const CmTimer *rel = nullptr;
        for (const CmTimer &t : cb->timers)
            if (t.tmrEvnt == SP_T_REL)
                rel = &t;
        ASSERT_NE(rel, nullptr);
        EXPECT_EQ(U16(rel->tqExpire - spCb.tqCp[SP_TQ_CON].nxtEnt), c.wait);
        // the interval timer gives up
        tickCon(30);
        EXPECT_EQ(block(5), nullptr);
        sent();
        ups();
    }
}

TEST_F(SpCo, ExpeditedDataDuringAnUnacknowledgedOneResets)
{
    SpConCb *cb = outgoing(3, 2);
    ASSERT_NE(cb, nullptr);
    userReq(0xAA, 1, {0xE1, 0x00});
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_ED);
    EXPECT_TRUE(cb->cs[1].flags & SP_SF_EDPEND);
    // a second one waits for the acknowledgement
    userReq(0xAA, 1, {0xE2, 0x00});
    EXPECT_TRUE(net().empty());
    SpAllPdus u{};
    dlr(u.expData.dstLclRef, 5);
    data(u.expData.data);
    fromNet(SP_MSG_ED, u, {0xF1, 0x00});
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RSR);
    EXPECT_EQ(n[0].cause, 6);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_RSTIND);
    EXPECT_EQ(up[0].rsn, 6);
    EXPECT_EQ(cb->state, SP_CS_RSTB);
}

TEST_F(SpCo, ExpeditedDataAcknowledgedLetsTheNextGo)
{
    SpConCb *cb = outgoing(3, 2);
    ASSERT_NE(cb, nullptr);
    userReq(0xAA, 1, {0xE1, 0x00});
    userReq(0xAA, 1, {0xE2, 0x00});
    ASSERT_EQ(net().size(), 1u);
    SpAllPdus u{};
    dlr(u.expDataAck.dstLclRef, 5);
    fromNet(SP_MSG_EA, u);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].data, (Bytes{0xE2, 0x00}));
    // from the network: to the user and acknowledged at once
    SpAllPdus e{};
    dlr(e.expData.dstLclRef, 5);
    data(e.expData.data);
    cb->cs[1].flags = 0;
    fromNet(SP_MSG_ED, e, {0xF1, 0x00});
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_EA);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_EDATIND);
    EXPECT_EQ(up[0].data, (Bytes{0xF1, 0x00}));
}

TEST_F(SpCo, RelayedResetsAndDataDuringThem)
{
    SpConCb *cb = relayed(3, 2);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->cType & SP_CT_RELAY, SP_CT_RELAY);
    EXPECT_EQ(cb->cs[0].pc, kOther);
    EXPECT_EQ(cb->cs[1].pc, kPeer);
    // reset request from side 0: confirmed to it, passed on to side 1, state 4
    twoRefs(SP_MSG_RSR, 1, 0x700, kOther, kOwn, 1);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(decodeCo(s[0].msg).type, SP_MSG_RSC);
    EXPECT_EQ(s[0].dpc, kOther);
    EXPECT_EQ(s[0].opc, kOwn);
    EXPECT_EQ(decodeCo(s[1].msg).type, SP_MSG_RSR);
    EXPECT_EQ(s[1].dpc, kPeer);
    EXPECT_EQ(cb->state, SP_CS_RST1);
    // a second one from side 0 in state 4: a reset confirm to side 0, the state stays
    twoRefs(SP_MSG_RSR, 1, 0x700, kOther, kOwn, 1);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RSC);
    EXPECT_EQ(cb->state, SP_CS_RST1);
    // side 1 confirms: data transfer again
    twoRefs(SP_MSG_RSC, 5, 0x900);
    EXPECT_EQ(cb->state, SP_CS_DATA);
    EXPECT_TRUE(net().empty());

    // now the reset of side 1 (state 3, pending toward side 0): its data is still taken and
    // waits for side 0
    twoRefs(SP_MSG_RSR, 5, 0x900, kPeer, kOwn, 1);
    ASSERT_EQ(net().size(), 2u);
    EXPECT_EQ(cb->state, SP_CS_RST0);
    dt2(5, 0, 0, 0, {0xB1, 0x00}, kPeer, kOwn);
    EXPECT_TRUE(net().empty());
    QLen q = 0;
    SFndLenQueue(&cb->cs[0].datQ, &q);
    EXPECT_EQ(q, 1u);
    // the same from side 0 in state 3 is discarded
    dt2(1, 0, 0, 0, {0xB2, 0x00}, kOther, kOwn);
    EXPECT_TRUE(net().empty());
    // side 0 confirms: the waiting data goes to it
    twoRefs(SP_MSG_RSC, 1, 0x700, kOther, kOwn);
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_DT2);
    EXPECT_EQ(n[0].dlr, 0x700u);
    EXPECT_EQ(n[0].data, (Bytes{0xB1, 0x00}));
    EXPECT_EQ(cb->state, SP_CS_DATA);

    // released from side 1: complete back, released on toward side 0, both answers end it
    twoRefs(SP_MSG_RLSD, 5, 0x900, kPeer, kOwn, 3);
    s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(decodeCo(s[0].msg).type, SP_MSG_RLC);
    EXPECT_EQ(s[0].dpc, kPeer);
    EXPECT_EQ(decodeCo(s[1].msg).type, SP_MSG_RLSD);
    EXPECT_EQ(decodeCo(s[1].msg).cause, 3);
    EXPECT_EQ(s[1].dpc, kOther);
    EXPECT_EQ(s[1].prior, 2);
    twoRefs(SP_MSG_RLC, 1, 0x700, kOther, kOwn);
    EXPECT_EQ(block(1), nullptr);
    EXPECT_EQ(nsap()->lrUsed, 0);
}

TEST_F(SpCo, ReleasedWhileOutgoingPendingEndsTheConnection)
{
    conReq(2);
    ASSERT_EQ(net().size(), 1u);
    twoRefs(SP_MSG_RLSD, 5, 0x901, kPeer, kUser, 3);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RLC);
    EXPECT_EQ(n[0].dlr, 0x901u);
    EXPECT_EQ(n[0].slr, 5u);
    std::vector<Up> u = ups();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(u[0].rsn, 3);
    EXPECT_EQ(u[0].id.suInstId, 0x77u);
    EXPECT_EQ(block(1), nullptr);
    EXPECT_EQ(block(5), nullptr);
    EXPECT_EQ(nsap()->lrUsed, 0);
    // nothing is left to time out
    tickCon(60);
    EXPECT_TRUE(net().empty());
    EXPECT_TRUE(ups().empty());
}

TEST_F(SpCo, ConnectionRequestFailingTheResourceCheckIsRefused)
{
    cmImgSetU16(spCb.spCfg, SP_GEN_CONTHRESH - SP_REC_OFF, 10); // no memory level exceeds it
    SpAllPdus u{};
    slr(u.conReq.srcLclRef, 0x700);
    u.conReq.pClass.eh.pres = 1, u.conReq.pClass.pClass = {1, 2};
    SpAddr cd = ssnAddr(kOwn, 8);
    u.conReq.cdAddr.eh.pres = 1;
    spSpAddrToTknStr(&cd, &u.conReq.cdAddr.spAddr, 0);
    fromNet(SP_MSG_CR, u, {}, kOther, kOwn);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 1u);
    CoMsg d = decodeCo(s[0].msg);
    EXPECT_EQ(d.type, SP_MSG_CREF);
    EXPECT_EQ(d.cause, 7);
    EXPECT_EQ(d.dlr, 0x700u);
    EXPECT_EQ(s[0].dpc, kOther);
    EXPECT_EQ(nsap()->lrUsed, 0);
    EXPECT_EQ(nsap()->lclRef[0]->cb, 0u);
    EXPECT_TRUE(ups().empty());
}

TEST_F(SpCo, IncomingConnectionToTheLocalUser)
{
    SpAllPdus u{};
    slr(u.conReq.srcLclRef, 0x700);
    u.conReq.pClass.eh.pres = 1, u.conReq.pClass.pClass = {1, 2};
    SpAddr cd = ssnAddr(kOwn, 8);
    u.conReq.cdAddr.eh.pres = 1;
    spSpAddrToTknStr(&cd, &u.conReq.cdAddr.spAddr, 0);
    data(u.conReq.data);
    fromNet(SP_MSG_CR, u, {0xC1, 0xC2, 0xC3}, kOther, kOwn);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_CONIND);
    EXPECT_EQ(up[0].id.spInstId, 5u);
    EXPECT_EQ(up[0].data, (Bytes{0xC1, 0xC2, 0xC3}));
    SpConCb *cb = block(5);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->state, SP_CS_PEND);
    // the user answers: the confirm goes back with both references
    SpConEvnt ev{};
    ev.type = 4;
    ev.conId = {5, 0, 0x55, 5};
    ev.qos.pClass = 2;
    Pst p = userPst();
    SpUiSptConRsp(&p, &ev, nullptr);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 1u);
    CoMsg d = decodeCo(s[0].msg);
    EXPECT_EQ(d.type, SP_MSG_CC);
    EXPECT_EQ(d.dlr, 0x700u);
    EXPECT_EQ(d.slr, 1u);
    EXPECT_EQ(s[0].opc, kOwn);
    EXPECT_EQ(s[0].dpc, kOther);
    EXPECT_EQ(s[0].prior, 1);
    EXPECT_EQ(cb->state, SP_CS_DATA);
    // the user's data goes to side 0
    userReq(spui::SP_EV_DATREQ, 5, {0xD1, 0x00});
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].dlr, 0x700u);
    // an error other than a class mismatch: the user is told first (remote procedure error)
    clearAlarms();
    err(1, 0, kOther, kOwn);
    up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(up[0].rsn, SP_REL_RPE);
    EXPECT_EQ(up[0].id.suInstId, 0x55u);
    EXPECT_TRUE(net().empty());
    EXPECT_EQ(block(5), nullptr);
}

TEST_F(SpCo, ErrorCausesByTable)
{
    const struct {
        U8 cause;
        bool released; // cause 3: released on both sides; others end it at once
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.cause));
        SpConCb *cb = outgoing(2);
        ASSERT_NE(cb, nullptr);
        err(5, c.cause);
        std::vector<Up> up = ups();
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].event, spui::SP_EV_DISIND);
        EXPECT_EQ(up[0].rsn, SP_REL_RPE);
        std::vector<CoMsg> n = net();
        ASSERT_EQ(n.size(), c.released ? 1u : 0u);
        if (c.released) {
            EXPECT_EQ(n[0].type, SP_MSG_RLSD);
            EXPECT_EQ(n[0].cause, SP_REL_RPE);
            twoRefs(SP_MSG_RLC, 5, 0x900);
        }
        EXPECT_EQ(block(5), nullptr);
        EXPECT_EQ(nsap()->lrUsed, 0);
    }
}

TEST_F(SpCo, MessagesWithoutAConnection)
{
    const struct {
        U8 type;
        U8 answer; // 0 nothing
        int cause;
    } cases[] = {{SP_MSG_RLSD, SP_MSG_RLC, -1}, {SP_MSG_CC, SP_MSG_ERR, 0}, {SP_MSG_RSR, SP_MSG_ERR, 0},
                 {SP_MSG_RSC, SP_MSG_ERR, 0},  {SP_MSG_RLC, 0, -1},          {SP_MSG_EA, 0, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.type));
        twoRefs(c.type, 3, 0x444, kPeer, kUser, c.type == SP_MSG_RSR || c.type == SP_MSG_RLSD ? 1 : -1);
        std::vector<CoMsg> n = net();
        ASSERT_EQ(n.size(), c.answer != 0 ? 1u : 0u);
        if (c.answer != 0) {
            EXPECT_EQ(n[0].type, c.answer);
            if (c.cause >= 0) {
                EXPECT_EQ(n[0].cause, c.cause);
            }
            EXPECT_EQ(n[0].dlr, c.type == SP_MSG_RLSD ? 0x444u : 3u);
        }
    }
    // a point code that does not match the side: an error message with cause 2
    SpConCb *cb = outgoing(2);
    ASSERT_NE(cb, nullptr);
    twoRefs(SP_MSG_RSR, 5, 0x900, kOther, kUser, 1);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_ERR);
    EXPECT_EQ(n[0].cause, 2);
    // a source reference that does not match: cause 1
    twoRefs(SP_MSG_RSR, 5, 0x901, kPeer, kUser, 1);
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].cause, 1);
    EXPECT_EQ(cb->state, SP_CS_DATA);
}

TEST_F(SpCo, InactivityTimersTestAndRelease)
{
    SpConCb *cb = outgoing(2);
    ASSERT_NE(cb, nullptr);
    tickCon(41); // CD_IAS: an inactivity test to the peer
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_IT);
    EXPECT_EQ(n[0].cls, 2);
    EXPECT_EQ(n[0].dlr, 0x900u);
    tickCon(20); // CD_IAR: nothing heard, released with cause 13 and the user told
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RLSD);
    EXPECT_EQ(n[0].cause, SP_REL_IATEXP);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(up[0].rsn, SP_REL_IATEXP);
    twoRefs(SP_MSG_RLC, 5, 0x900);
    EXPECT_EQ(block(5), nullptr);
}

TEST_F(SpCo, EstablishmentTimerExpiryTellsTheUser)
{
    conReq(3, 2);
    ASSERT_EQ(net().size(), 1u);
    tickCon(51);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(up[0].rsn, 12);
    EXPECT_EQ(nsap()->lrUsed, 0);
    // the user leaving while its request is out: the late confirm is released at once
    conReq(2);
    ASSERT_EQ(net().size(), 1u);
    userReq(spui::SP_EV_DISREQ, 1);
    EXPECT_TRUE(net().empty());
    cc(5, 0x905, 2);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RLSD);
    EXPECT_EQ(n[0].dlr, 0x905u);
    EXPECT_EQ(n[0].cause, SP_REL_EUORIG);
    EXPECT_TRUE(ups().empty());
    twoRefs(SP_MSG_RLC, 5, 0x905);
    EXPECT_EQ(nsap()->lrUsed, 0);
}

TEST_F(SpCo, UserMatrixCells)
{
    // a data request during a reset: taken when the reset is toward the other side, else freed
    const struct {
        U8 state, side;
        bool taken;
    } cases[] = {{SP_CS_RST1, 0, true}, {SP_CS_RST0, 0, false}, {SP_CS_RSTB, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.state));
        SpConCb *cb = outgoing(2);
        ASSERT_NE(cb, nullptr);
        cb->state = c.state;
        clearAlarms();
        userReq(spui::SP_EV_DATREQ, 1, {0x01, 0x00});
        EXPECT_EQ(net().size(), c.taken ? 1u : 0u);
        EXPECT_EQ(errors(19370), c.taken ? 0 : 1);
        spFreezeSlr(cb, 0x03);
        spFreeConCb(cb);
    }
    // a request the state does not allow: both ends are released with cause 14
    SpConCb *cb = outgoing(2);
    ASSERT_NE(cb, nullptr);
    Pst p = userPst();
    SpConEvnt ev{};
    ev.conId = {5, 0, 0x77, 1};
    ev.qos.pClass = 2;
    SpUiSptConRsp(&p, &ev, nullptr);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].cause, 14);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].rsn, 14);
    EXPECT_EQ(block(5), nullptr);
}

} // namespace
} // namespace sptest
