// The connection tests' world over the connectionless one: four connection references, every
// connection timer enabled, the messages the layer sent decoded by name, the user's indications
// unpacked, and messages from the network encoded by the layer's own codec.
#pragma once

#include "sp_cl_fixture.h"
#include "sp_coact.h"

namespace sptest {

using spui::SpConEvnt;
using spui::SpConId;

// A connection-oriented message as the layer sent it, its fields by name.
struct CoMsg {
    // A field that the message type does not carry stays 0, so a zero here can mean either absent
    // or sent as zero; check type first.
    U8 type = 0;
    U32 dlr = 0, slr = 0;
    U8 cls = 0, cause = 0, credit = 0;
    U8 ps = 0, pr = 0, more = 0;
    Bytes data;
};

// Copies the octets into a buffer and decodes header and body through one control block, header
// first. The references and the user data come from that control block, the other fields from the
// decoded structure.
inline CoMsg decodeCo(const Bytes &msg)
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
    // The structure is static and keeps the previous message's fields; without this clearing they
    // could show up as values of the current one.
    memset(&u, 0, sizeof u);
    EXPECT_EQ(mfDecPduHdr(&c, &h), MFROK);
    EXPECT_EQ(mfDecPdu(&c, &u), MFROK);
    SPutMsg(m);
    d.type = h.msgType.val;
    d.dlr = c.sccpInfo.dstLclRef;
    d.slr = c.sccpInfo.srcLclRef;
    // User data comes out as a buffer of its own, separate from the message already given back, so
    // it needs its own release or the pool runs short by one for each decoded data message.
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
    // Which fields are filled depends on event: rsn for disconnect and reset indications, slr for
    // a connection event of type 6. The rest stay zero.
    U8 event = 0;
    SpConId id{};
    U8 rsn = 0;
    U32 slr = 0;
    Bytes data;
};

constexpr U32 kOther = 0x3333; // the second routed destination: side 0 of relayed connections

// A test puts something in through conReq, userReq or one of the network message helpers, then
// reads net() and ups(). Each read takes what has gathered since the one before, so a message left
// unread is counted in the next check.
class SpCo : public SpCl {
protected:
    // References 1 to 4 name side 0 of the four slots and 5 to 8 side 1 of the same slots, which
    // is why the first connection is both 1 and 5.
    U16 nmbCon = 4;
    void tuneGen(Image &g) override
    {
        g.u16(SP_GEN_NMBCON, nmbCon);
        // every connection timer enabled, each with its own value (ticks)
        const U16 vals[12] = {0, 50, 40, 60, 5, 3, 30, 7, 8, 0, 0, 0};
        // A timer record takes four octets, with the enable flag in the first and the 16-bit value
        // at offset 2. Index 2, for example, sets its flag at SP_GEN_CONTMRS + 8 and the value 40
        // at + 10. A value of 0 clears the flag.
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
        // Changes one timer in the running configuration. The record layout is that of tuneGen,
        // but spCfg starts SP_REC_OFF octets into the image, so that much comes off each offset.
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
            // Only the octets from start to end belong to the indication. They are copied into a
            // buffer because unpacking takes them off the front.
            Buffer *m = buf(Bytes(a.data.begin() + a.start, a.data.begin() + a.end));
            U8 ev = 0;
            switch (a.event) {
            case spui::SP_EV_CONIND: case spui::SP_EV_CONCFM: {
                U32 pc = 0;
                SpConEvnt e{};
                SUnpkU8(&ev, m);
                // The connection indication has a point code between the event octet and the event
                // structure, and the confirm does not; skipping this step would shift everything
                // read after it.
                if (a.event == spui::SP_EV_CONIND)
                    SUnpkU32(&pc, m);
                spui::cmUnpkSpConEvnt(&e, m);
                u.id = e.conId;
                u.slr = e.type == 6 ? e.t.reply.slr : 0;
                break;
            }
            case spui::SP_EV_DISIND: {
                spui::SpDisEvnt d{};
                // The host unpack functions take the event octet themselves, so it is not removed
                // beforehand here or for data, unlike in the other cases.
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
            // What unpacking left in the buffer is the user data. For an event not handled above,
            // it is the whole indication.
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
        // Empty data becomes a null pointer, so the message is encoded without user data instead
        // of with a buffer of length zero.
        Buffer *d = data.empty() ? nullptr : buf(data);
        Buffer *m = spEncCoMsg(nsap(), type, &u, d);
        spDropMsg(&d);
        // A failed encoding fails the test but returns only from this helper: nothing is
        // delivered, and the caller runs on.
        ASSERT_NE(m, nullptr);
        Pst p = spCb.spInit.lmPst;
        SpLiSntUDatInd(&p, 0, opc, dpc, 0x83, 0, m);
    }
    static void dlr(SpDstLclRef &r, U32 v) { r.eh.pres = 1, r.dLclRef = {1, v}; }
    static void slr(SpSrcLclRef &r, U32 v) { r.eh.pres = 1, r.sLclRef = {1, v}; }
    // Only marks the data element as present; the octets themselves travel in the buffer given to
    // fromNet.
    static void data(SpData &d) { d.eh.pres = 1, d.data = {1, 1}; }
    void cc(U32 to, U32 from, U8 cls, U8 credit = 0)
    {
        SpAllPdus u{};
        dlr(u.conCfm.dstLclRef, to);
        slr(u.conCfm.srcLclRef, from);
        u.conCfm.pClass.eh.pres = 1, u.conCfm.pClass.pClass = {1, cls};
        // Credit belongs to class 3 alone; for class 2 the argument is ignored and the element
        // left out.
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
    // P(R) is the next number the peer expects and credit the window from there. With pieces 0 and
    // 1 sent under a window of 2, ak(5, 1, 2) opens numbers 1 and 2, so the held piece 2 may go.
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
        // A negative cause leaves the element out. Pass one only for RLSD or RSR, since any type
        // but RLSD is written through the reset request's cause.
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
        // The third value is the user's own reference and matches the default of conReq; the last
        // is the layer's reference that selects the connection.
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
            // Any other event ends up as a reset call, with 0xAC setting its last argument to true
            // and the others to false.
            spui::SpRstEvnt e{id, rsn, 0};
            SpUiSptRstReq(&p, &e, event == 0xAC);
        }
    }
    SpConCb *block(U32 ref) { return spLookUpConCb(nsap(), ref); }
    // Allow one tick more than the timer's value: a timer of 40 is expected to have expired after
    // 41.
    void tickCon(int n) { tick(SP_TQ_CON, spConCbTmrEvnt, n); }
    // An outgoing connection of the class, confirmed by the peer's reference 0x900.
    SpConCb *outgoing(U8 cls, U8 credit = 0)
    {
        conReq(cls, credit);
        std::vector<CoMsg> n = net();
        EXPECT_EQ(n.size(), 1u);
        // The confirm must name the reference the layer chose, which is the source reference of
        // its request. Falling back to 0 avoids indexing an empty vector when no request was sent.
        cc(n.empty() ? 0 : n[0].slr, 0x900, cls, credit);
        EXPECT_EQ(ups().size(), 1u);
        // This is the block of slot 0, whichever slot the new connection took, so the pointer is
        // the new connection's only if slot 0 was free before.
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
        // The called address is a global title, not a subsystem at this node, which makes the
        // layer route the request on to kPeer and form a relayed connection.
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
    // The null checks let this run even when no network SAP exists. The base is torn down last
    // because the blocks are found through the SAP list.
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

} // namespace sptest
