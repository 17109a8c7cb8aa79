// The fixture of links in service.

#include "sn_svc_fixture.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_li.h"
#include "mtp3/sn_proc.h"
#include "mtp3/sn_sdt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_ui.h"
#include "ss7/snt.h"

#include <cstring>

namespace sntest {

// Every direct MTP2 request made while a test runs lands in this one static list, because the
// handlers are free functions with no fixture to point at. Tests drive links with build, connect
// and bringUp, then read the results back through sentOf, which decodes the data requests, and
// statuses, which unpacks what was posted to the user. SetUp and build both empty the list.
std::vector<Req> SnSvc::reqs;

namespace {

S16 dBnd(Pst *, SuId, SpId) { return ROK; }
S16 dUbnd(Pst *, SpId s, Reason r)
{
    SnSvc::reqs.push_back({'u', s, static_cast<U32>(r), {}});
    return ROK;
}
S16 dCon(Pst *, SpId s, U8 mode)
{
    SnSvc::reqs.push_back({'c', s, mode, {}});
    return ROK;
}
S16 dDisc(Pst *, SpId s, Reason r)
{
    SnSvc::reqs.push_back({'d', s, static_cast<U32>(r), {}});
    return ROK;
}
S16 dDiscRsp(Pst *, SpId) { return ROK; }
S16 dDat(Pst *, SpId s, Buffer *m)
{
    // The octets are copied out before SPutMsg releases the buffer, so sentOf can rebuild and
    // decode the message at any later time.
    SnSvc::reqs.push_back({'x', s, 0, sstest::content(m)});
    SPutMsg(m);
    return ROK;
}
S16 dFlc(Pst *, SpId, S16, U8) { return ROK; }
S16 dSta(Pst *, SpId s, S16 action, U32 st)
{
    // Action and status share one number, the action above the low eight bits: action 0 with
    // status 1 gives 1, action 2 with status 1 would give 0x0201.
    SnSvc::reqs.push_back({'s', s, static_cast<U32>(action << 8) | st, {}});
    return ROK;
}
S16 dStaRsp(Pst *, SpId, U32) { return ROK; }
const SnSdtDirect kDirect = {dBnd, dUbnd, dCon, dDisc, dDiscRsp, dDat, dFlc, dFlc, dSta, dStaRsp};

Buffer *bufOf(const Bytes &b)
{
    Buffer *m = nullptr;
    EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
    SAddPstMsgMult(const_cast<U8 *>(b.data()), static_cast<MsgLen>(b.size()), m);
    return m;
}

// The unpacker's callback has no room for a context argument, so statuses() points this at its
// result before it unpacks anything.
std::vector<StaSeen> *seen;
S16 onSta(Pst *, SuId, Dpc adr, Dpc opc, Status st, Priority)
{
    seen->push_back({adr, opc, st});
    return ROK;
}

} // namespace

void SnSvc::SetUp()
{
    SnTest::SetUp();
    ASSERT_EQ(SRegTsk(ENTSN, 1, 0x101, 0, snActvTskNew), ROK);
    reqs.clear();
    // The timer handlers are global and outlive a test, so they are kept here and put back by
    // TearDown.
    for (int q = 0; q < SN_NUM_TQ; q++)
        saved[q] = snTmrEvnt[q];
    snUiInstall();
    snSdtInstall(&kDirect);
    snProcInstall();
}

void SnSvc::TearDown()
{
    for (int q = 0; q < SN_NUM_TQ; q++)
        snTmrEvnt[q] = saved[q];
    snActOps = SnActOps{};
    snTrafOps = SnTrafOps{};
    SnTest::TearDown();
}

// Each object needs the one before it: general configuration, link set, routes, links, then the
// user SAP. A failed ASSERT only leaves this method, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void SnSvc::build(int n, U16 minAct, U8 lnkType, U8 dpcLen)
{
    SnMngmt g = gen();
    ASSERT_EQ(cfg(g), SN_OK);
    SnMngmt s = lnkset(1, {{10, 0}});
    s.t.cfg.lnkSet.minNmbActLnk = minAct;
    ASSERT_EQ(cfg(s), SN_OK);
    // The 10 is the combined link set that link set 1 was given above, which ties this route to
    // the links.
    SnMngmt r = rout(0x2002, 10);
    r.t.cfg.rout.swtchType = lnkType;
    r.t.cfg.rout.rteToAdjSp = 1;
    ASSERT_EQ(cfg(r), SN_OK);
    ASSERT_EQ(cfg(rout(0x1001, 0, SN_DIR_LOCAL)), SN_OK);
    for (int i = 0; i < n; i++) {
        SnMngmt d = dlsap(static_cast<S16>(i), 1, 0, lnkType);
        SnDLSapCfg &c = d.t.cfg.dlSap;
        c.dpcLen = dpcLen;
        c.maxSLTtry = 3;
        c.tstLen = 4;
        const U8 pat[4] = {0xA5, 0x5A, 0x01, 0x02};
        memcpy(c.tst, pat, 4);
        c.ssf = 2;
        // Short T32 and T17 can be run out with a few ticks, while T33 and T43 at 200 stay running
        // through them.
        c.tmr.t32 = {1, 0, 4};
        c.tmr.t34 = {1, 0, 30};
        c.tmr.t33 = {1, 0, 200};
        c.tmr.t17 = {1, 0, 3};
        c.tmr.t43 = {1, 0, 200};
        ASSERT_EQ(cfg(d), SN_OK);
    }
    SnMngmt u = nsap(0, lnkType);
    u.t.cfg.nSap.dpcLen = dpcLen;
    ASSERT_EQ(cfg(u), SN_OK);
    Pst p{};
    p.srcEnt = 20;
    p.srcInst = 1;
    SnUiSntBndReq(&p, 11, 0, 0x85);
    // What the configuration and the bind produced is dropped, so tests count only what follows.
    reqs.clear();
    rec.posts.clear();
    rec.prints.clear();
}

void SnSvc::connect(int n)
{
    // Each step looks at the state first, so a link that is already bound or past inactive skips
    // it.
    if (snLnkLstPtr[n]->state == LNK_WAITBND)
        SnLiSdtBndCfm(nullptr, static_cast<SuId>(n), static_cast<SpId>(n));
    if (snLnkLstPtr[n]->state == LNK_INACTIVE)
        snLnkActCntrl(static_cast<S16>(n), SN_LA_ACT);
    // a new link first acknowledges a connection it was never ordered (the CSS cannot be
    // routed yet) and connects again; the second confirm starts the link test
    for (int i = 0; i < 2 && snLnkLstPtr[n]->state == LNK_ACTIVATING && !snLnkLstPtr[n]->sltStart;
         i++)
        SnLiSdtConCfm(nullptr, static_cast<SuId>(n));
}

void SnSvc::fromAdj(int n, Dpc opc, Dpc dpc, U8 si, U8 sls, U8 code, const AllPdus &p, U8 ssf)
{
    SnLnkCb *l = snLnkLstPtr[n];
    Buffer *m = snEncPdu(opc, dpc, si, ssf, 0, sls, code, l, &p);
    ASSERT_NE(m, nullptr);
    SnLiSdtDatInd(nullptr, static_cast<SuId>(n), m);
}

void SnSvc::slta(int n, const U8 *tst, U8 len, Dpc opc, U8 sls)
{
    SnLnkCb *l = snLnkLstPtr[n];
    AllPdus p{};
    p.sigLnkTst.slc = l->lnkTstSLC;
    p.sigLnkTst.len = len;
    memcpy(p.sigLnkTst.tst, tst, len);
    // The message travels toward us, so the link's own point code is the destination. An sls of
    // 0xFF means the link's SLC; tests pass other values to send an answer that does not fit.
    fromAdj(n, opc, l->opc, SN_ISANSI(l->lnkType) ? SN_SI_TSTA : SN_SI_TST,
            sls == 0xFF ? l->lnkTstSLC : sls, SN_SLTA, p);
}

void SnSvc::bringUp(int n)
{
    connect(n);
    SnLnkCb *l = snLnkLstPtr[n];
    if (!SN_ISJAPAN(l->lnkType))
        slta(n, l->tst, l->tstLen);
}

std::vector<Decoded> SnSvc::sentOf(U8 si, U8 code, SpId spId) const
{
    std::vector<Decoded> out;
    for (const Req &r : reqs) {
        if (r.kind != 'x' || (spId >= 0 && r.spId != spId))
            continue;
        SnLnkCb *l = snLnkLstPtr[r.spId];
        Buffer *m = bufOf(r.msu);
        Decoded d{};
        bool ok = snDecPduHdr(m, l->lnkType, l->dpcLen, &d.h) == ROK;
        bool mgmt = d.h.si == SN_SI_SNM || d.h.si == SN_SI_TST || d.h.si == SN_SI_TSTA;
        // Only management and link test messages have a body decoded here; for user data the
        // header alone is filled in and p stays zero.
        if (ok && mgmt)
            ok = snDecPdu(m, l, &d.h, &d.p) == ROK;
        SPutMsg(m);
        if (ok && d.h.si == si && (code == 0xFF || d.h.msgType == code))
            out.push_back(d);
    }
    return out;
}

std::vector<StaSeen> SnSvc::statuses() const
{
    std::vector<StaSeen> out;
    seen = &out;
    for (const auto &p : rec.posts) {
        if (p.pst.event != EVTSNTSTAIND)
            continue;
        // The recorded post is const, so a copy is handed to the unpacker, which takes a plain
        // pointer.
        Pst pst = p.pst;
        cmUnpkSntStaInd(onSta, &pst, bufOf(p.content));
    }
    return out;
}

void SnSvc::tick(int n)
{
    // Only the link and route queues advance; timers on the signalling point queue do not move.
    for (int i = 0; i < n; i++) {
        snTqTickLnk();
        snTqTickRte();
    }
}

SnRteCb *SnSvc::adjRoute() const
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, 0x2002, 0x1001, SN_DIR_REMOTE, 0, SN_KS_DPC);
    return r;
}

SnLnkSetCb *SnSvc::set1() const
{
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, 0, 0, 1, 0, SN_KS_SET);
    return s;
}

} // namespace sntest
