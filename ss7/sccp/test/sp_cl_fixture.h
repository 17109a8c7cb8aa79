// The connectionless tests' world, shared by the tests of the parts built on it: a fake user
// above (the layer's host port) and a fake MTP3 below (the board mailbox toward entity 21), the
// messages the layer sent decoded, and a network SAP, user SAP, routes and a translation.
#pragma once

#include "sp_addr.h"
#include "plat/be.h"
#include "sp_cl.h"
#include "sp_fixture.h"
#include "sp_pdus.h"
#include "sp_rout.h"
#include "sp_uihost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sptest {
using spcm::SpAddr;
using spui::SpUDatEvnt;
using namespace spmf;

constexpr U32 kOwn = 0x1234;  // the network SAP's point code
constexpr U32 kUser = 0x101;  // the user SAP's own point code
constexpr U32 kPeer = 0x2222; // the routed destination
constexpr U8 kGt = 0x21;      // the one digit octet of the called global title

struct Sent {
    U32 opc, dpc;
    U8 sio, sls, prior;
    Bytes msg;
};

struct Dec {
    U8 type = 0;
    U8 cls = 0, cause = 0, hop = 0;
    bool seg = false;
    U8 remain = 0, inSeq = 0, first = 0;
    U32 ref = 0;
    SpAddr cd{}, cg{};
    Bytes data;
};

struct Ind {
    U8 event;
    U32 opc;
    U8 cause;
    SpUDatEvnt ev;
    Bytes data;
};

inline U16 be16(const Bytes &b, size_t i) { return be_get16(&b[i]); }
inline U32 be32(const Bytes &b, size_t i) { return be_get32(&b[i]); }

inline Buffer *buf(const Bytes &b)
{
    Buffer *m = nullptr;
    EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
    if (!b.empty())
        SAddPstMsgMult(b.data(), MsgLen(b.size()), m);
    return m;
}

inline Bytes bytesOf(Buffer *m)
{
    MsgLen l = 0;
    SFndLenMsg(m, &l);
    Bytes b(static_cast<size_t>(l));
    MsgLen got = 0;
    if (l > 0)
        SCpyMsgFix(m, 0, l, b.data(), &got);
    return b;
}

// A message decoded: its type, the control block's references and its user data (nothing
// when there is none); the fields stay valid until the next decode.
inline const SpAllPdus &decodePdu(const Bytes &msg, U8 *type, MfMsgCtl *c, Bytes *data)
{
    Buffer *m = buf(msg);
    static MfCfgProf prof;
    mfFillProf(&prof);
    mfInitMsgCtl(c, &prof, 1);
    c->mp = m;
    SpPduHdr h{};
    static SpAllPdus u;
    memset(&u, 0, sizeof u);
    EXPECT_EQ(mfDecPduHdr(c, &h), MFROK);
    EXPECT_EQ(mfDecPdu(c, &u), MFROK);
    SPutMsg(m);
    *type = h.msgType.val;
    if (c->sccpInfo.data != nullptr) {
        *data = bytesOf(c->sccpInfo.data);
        SPutMsg(c->sccpInfo.data);
    }
    return u;
}

inline Dec decode(const Bytes &msg)
{
    Dec d;
    MfMsgCtl c;
    const SpAllPdus &u = decodePdu(msg, &d.type, &c, &d.data);
    const SpPtyAddr *cd = nullptr, *cg = nullptr;
    const SpSeg *seg = nullptr;
    switch (d.type) {
    case SP_MSG_UDT: d.cls = u.uData.pClass.pClass.val, cd = &u.uData.cdAddr, cg = &u.uData.cgAddr; break;
    case SP_MSG_UDTS: d.cause = u.uDataSrv.retCause.cause.val, cd = &u.uDataSrv.cdAddr, cg = &u.uDataSrv.cgAddr; break;
    case SP_MSG_XUDT:
        d.cls = u.xuData.pClass.pClass.val, d.hop = u.xuData.hopCntr.cnt.val;
        cd = &u.xuData.cdAddr, cg = &u.xuData.cgAddr, seg = &u.xuData.segment;
        break;
    case SP_MSG_XUDTS:
        d.cause = u.xuDataSrv.retCause.cause.val, d.hop = u.xuDataSrv.hopCntr.cnt.val;
        cd = &u.xuDataSrv.cdAddr, cg = &u.xuDataSrv.cgAddr, seg = &u.xuDataSrv.segment;
        break;
    default: return d;
    }
    spTknStrToSpAddr(&cd->spAddr, &d.cd, 1, 0);
    spTknStrToSpAddr(&cg->spAddr, &d.cg, 1, 0);
    if (seg != nullptr && seg->eh.pres) {
        d.seg = true;
        d.remain = seg->remainSeg.val, d.inSeq = seg->inSeq.val, d.first = seg->firstSeg.val;
        d.ref = seg->lclRef.val;
    }
    return d;
}

// An address routed on SSN with a point code.
inline SpAddr ssnAddr(U32 pc, U8 ssn)
{
    SpAddr a{};
    a.pres = 1, a.sw = 1, a.rtgInd = 1, a.ssnInd = 1, a.pcInd = 1, a.ssn = ssn, a.pc = pc;
    return a;
}

// The called global title of the tests: format 2, one digit octet, nothing else.
inline SpAddr gtAddr(U8 digits = kGt)
{
    SpAddr a{};
    a.pres = 1, a.sw = 1, a.gt.format = 2;
    a.gt.addr.length = 1;
    a.gt.addr.strg[0] = digits;
    return a;
}

class SpCl : public SpTest {
protected:
    void SetUp() override { SpTest::SetUp(); }
    void TearDown() override
    {
        if (HasFailure() && getenv("SP_CL_ALARMS") != nullptr)
            for (const ssfake::Alarm &a : ssfake::board().alarms)
                printf("alarm 0x%x %s\n", unsigned(a.number), a.text.c_str());
        spCb.runState = 0;
        SpTest::TearDown();
    }

    // General configuration, one ITU network SAP, user SAP 0 of `swtch` bound with SSN 8, the
    // route to kPeer available with its SSN 8 allowed, and the global title kGt translated to
    // kPeer/SSN 8 (routed on SSN, the title kept: six octets encoded).
    void start(S16 swtch = 3, U16 msgLen = 272, U16 txQThr = 40, U16 nmbMsgDrn = 8)
    {
        Image g = genImage();
        g.u16(SP_GEN_NMBSCLI, 2);
        g.b[SP_GEN_DEFSCLITMR] = 1;
        g.u16(SP_GEN_DEFSCLITMR + 2, 5);
        g.u16(SP_GEN_NMBMSGDRN, nmbMsgDrn);
        g.b[SP_GEN_DEFASMBTMR] = 1;
        g.u16(SP_GEN_DEFASMBTMR + 2, 3);
        g.b[SP_GEN_DEFGUATMR] = 1;
        g.u16(SP_GEN_DEFGUATMR + 2, 4);
        tuneGen(g);
        configure(g);
        Image n = nsapImage(0, 1);
        n.u16(SP_NSAP_MSGLEN, msgLen);
        n.u16(SP_NSAP_TXQTHR, txQThr);
        ASSERT_EQ(cfg(n), SCCP_SUCCESS);
        ASSERT_EQ(cfg(sapImage(0, swtch)), SCCP_SUCCESS);
        Image r = rteImage(kPeer, 0x01);
        r.b[SP_RTE_SSNS + SP_SSN_STATUS] = 0x01;
        ASSERT_EQ(cfg(r), SCCP_SUCCESS);
        Image r2 = rteImage(0x3333, 0x01);
        r2.b[SP_RTE_SSNS + SP_SSN_STATUS] = 0x01;
        ASSERT_EQ(cfg(r2), SCCP_SUCCESS);
        Image a = amapImage("!", 2, 1); // the key: one octet 0x21
        U8 *ad = a.b + SP_AMAP_ADDR;
        ad[5] = 1, ad[6] = 1, ad[7] = 1, ad[8] = 8; // routed on SSN 8, with a point code
        cmImgSetU32(ad, 12, kPeer);
        ad[24] = 1, ad[28] = kGt;
        ASSERT_EQ(cfg(a), SCCP_SUCCESS);
        Pst p = userPst();
        SpUiSptBndReq(&p, 5, 0, 8, 1);
        spCb.runState = 2;
        answers();
        sent();
        clearAlarms();
    }
    // A derived world's own general configuration, over the one above.
    virtual void tuneGen(Image &) {}
    static Pst userPst()
    {
        Pst p = spCb.spInit.lmPst;
        p.srcProcId = p.dstProcId;
        p.srcEnt = p.dstEnt;
        p.srcInst = p.dstInst;
        p.dstEnt = ENTSP;
        p.selector = 0;
        return p;
    }
    static SpUDatEvnt event(const SpAddr &cd, U8 cls = 0, U8 retOpt = 8)
    {
        SpUDatEvnt ev;
        memset(&ev, 0, sizeof ev);
        ev.qos.pClass = cls;
        ev.qos.retOpt = retOpt;
        ev.cdAddr = cd;
        return ev;
    }
    void request(SpUDatEvnt ev, const Bytes &data)
    {
        Pst p = userPst();
        SpUiSptUDatReq(&p, 0, &ev, buf(data));
    }
    // What the layer sent toward MTP3 since the last call.
    std::vector<Sent> sent()
    {
        std::vector<Sent> out;
        for (const Bytes &w : toMtp(EVTSNTUDATREQ)) {
            size_t at = kPstSz + kChainSz;
            size_t s = kMboxHdr + be16(w, at), e = kMboxHdr + be16(w, at + 2);
            Bytes c(w.begin() + static_cast<long>(s), w.begin() + static_cast<long>(e));
            // spId, OPC, DPC, SIO, SLS, priority, then the message
            out.push_back({be32(c, 2), be32(c, 6), c[10], c[11], c[12], Bytes(c.begin() + 13, c.end())});
        }
        return out;
    }
    // What the user was sent since the last call, unit data and notices unpacked.
    std::vector<Ind> user()
    {
        std::vector<Ind> out;
        for (const Answer &a : answers()) {
            Ind i{};
            i.event = a.event;
            Buffer *m = buf(Bytes(a.data.begin() + a.start, a.data.begin() + a.end));
            U8 ev = 0;
            S16 suId = 0;
            if (a.event == spui::SP_EV_UDATIND) {
                EXPECT_EQ(spui::spHostUnpkUDatInd(m, &suId, &i.opc, &i.ev), ROK);
            } else if (a.event == spui::SP_EV_STAIND) {
                SUnpkU8(&ev, m);
                SUnpkS16(&suId, m);
                SUnpkU32(&i.opc, m);
                spui::cmUnpkSpUDatEvnt(&i.ev, m);
                SUnpkU8(&i.cause, m);
            }
            i.data = bytesOf(m);
            SPutMsg(m);
            out.push_back(i);
        }
        return out;
    }
    // A message from the network, encoded by the layer's own encoder, given as MTP3's unit data.
    void fromNet(U8 type, SpUDatEvnt ev, const Bytes &data, U32 opc, U32 dpc)
    {
        SpUdCb ucb{nullptr, spCb.nSapList[0], &ev, 0, 0, 0, dpc, opc};
        Buffer *d = buf(data);
        Buffer *m = spEncCLMsg(type, &ucb, &d);
        ASSERT_NE(m, nullptr);
        Pst p = spCb.spInit.lmPst;
        SpLiSntUDatInd(&p, 0, opc, dpc, 0x83, 0, m);
    }
    static void tick(int wheel, CmTmrFn fn, int n)
    {
        for (int i = 0; i < n; i++)
            spcm::cmPrcTmr(&spCb.tqCp[wheel], spCb.tq[wheel], fn);
    }
};

} // namespace sptest
