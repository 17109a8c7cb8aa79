// MTP3 over this module's MTP2: link 0 belongs to a link set of MTP3, which binds it to MTP2
// with direct calls; link 1, crossed with it on the stand-in level 1, belongs to a test user
// that speaks packed SDT as a remote point would. The pair aligns, MTP3 hears the connect
// confirm, and an MSU sent from the far end reaches MTP3's bound user.

#include "../mtp2/sd_dpint.h"
#include "mtp2/sd_li.h"
#include "mtp2/sdt.h"
#include "mtp3/sn_act.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_mgmt_ctl.h"
#include "mtp3/sn_sdt.h"
#include "mtp3/sn_ui.h"
#include "mtp_fixture.h"
#include "ss7/snt.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

using namespace mtptest;

constexpr S16 kMtp3Lnk = 0, kFar = 1;

std::map<void *, Size> blocks; // MTP3's memory, freed at the end of each case
void *tAlloc(Size size)
{
    void *p = calloc(1, size);
    blocks[p] = size;
    return p;
}
void tFree(void *p, Size)
{
    blocks.erase(p);
    free(p);
}
const SnMemOps kMem = {tAlloc, tFree};

std::vector<std::pair<SnLnkCb *, U8>> actEvents;
// every event reaches the real link machine; the link test, not part of this pair, passes
void tActEvt(SnLnkCb *l, U8 evnt)
{
    actEvents.push_back({l, evnt});
    snLnkActEv(l, evnt);
}
int linkTests = 0;
std::vector<U8> conMsgs; // management messages of the activation, by code
S16 tConMsg(SnLnkCb *, U8 code)
{
    conMsgs.push_back(code);
    return ROK;
}
const CmTqFunc savedLnkTmr = snTmrEvnt[SN_TQ_LNK];
SnLnkCb *tested = nullptr; // the link whose test the far end answers later, as an SLTA would
void tLnkTst(SnLnkCb *l)
{
    linkTests++;
    tested = l;
}

class Mtp3OverMtp2 : public MtpTest {
protected:
    void TearDown() override
    {
        snLnkLstPtr = nullptr;
        snSapLstPtr = nullptr;
        memset(&snLnkCp, 0, sizeof snLnkCp);
        memset(&snLnkSetCp, 0, sizeof snLnkSetCp);
        memset(&snRteCp, 0, sizeof snRteCp);
        memset(&snRteInstCp, 0, sizeof snRteInstCp);
        snSetMemOps(nullptr);
        snHooks = SnHooks{};
        for (auto &kv : blocks)
            free(kv.first);
        blocks.clear();
        actEvents.clear();
        snActOps = SnActOps{};
        snTmrEvnt[SN_TQ_LNK] = savedLnkTmr;
        linkTests = 0;
        tested = nullptr;
        conMsgs.clear();
        MtpTest::TearDown();
    }

    static SnMngmt snReq(S16 elmnt, S16 inst1 = 0)
    {
        SnMngmt m;
        memset(&m, 0, sizeof m);
        m.hdr.msgType = TCFG;
        m.hdr.entId.ent = ENTSN;
        m.hdr.entId.inst = snInit.inst;
        m.hdr.elmId.elmnt = elmnt;
        m.hdr.elmId.elmntInst1 = inst1;
        return m;
    }
    static S16 snCfg(SnMngmt m)
    {
        Pst p{};
        return SnMiLsnCfgReq(&p, &m);
    }
    void mtp3Up(U8 selector)
    {
        SnMngmt g = snReq(STGEN);
        SnGenCfg &c = g.t.cfg.sp;
        c.spCode1 = 0x1001;
        c.nmbDLSap = 4;
        c.nmbNSap = 2;
        c.nmbRouts = 8;
        c.nmbLnkSets = 4;
        c.nmbRteInst = 16;
        c.cbTimeRes = c.icbTimeRes = c.spTimeRes = c.rteTimeRes = 1;
        c.tmr.t15 = {1, 0, 30};
        c.tmr.tRteInst = {1, 0, 600};
        ASSERT_EQ(snCfg(g), SN_OK);

        SnMngmt s = snReq(STLNKSET, 1);
        s.t.cfg.lnkSet.lnkSetId = 1;
        s.t.cfg.lnkSet.adjDpc = 0x2002;
        s.t.cfg.lnkSet.minNmbActLnk = 1;
        s.t.cfg.lnkSet.nmbCmbLnkSet = 1;
        s.t.cfg.lnkSet.cmbLnkSet[0] = {10, 0};
        ASSERT_EQ(snCfg(s), SN_OK);

        SnMngmt r = snReq(STROUT); // this point itself
        r.t.cfg.rout.dpc = 0x1001;
        r.t.cfg.rout.swtchType = SN_LT_ITU;
        r.t.cfg.rout.dir = SN_DIR_LOCAL;
        r.t.cfg.rout.tmr.t8 = {1, 0, 12};
        ASSERT_EQ(snCfg(r), SN_OK);
        SnMngmt a = snReq(STROUT); // the adjacent point, over the link set
        a.t.cfg.rout.dpc = 0x2002;
        a.t.cfg.rout.swtchType = SN_LT_ITU;
        a.t.cfg.rout.dir = SN_DIR_REMOTE;
        a.t.cfg.rout.tmr.t8 = {1, 0, 12};
        ASSERT_EQ(snCfg(a), SN_OK);

        SnMngmt u = snReq(STNSAP, 0);
        SnNSapCfg &n = u.t.cfg.nSap;
        n.p0QLen = 10;
        n.p1QLen = 20;
        n.p2QLen = 30;
        n.p3QLen = 40;
        n.lnkType = SN_LT_ITU;
        n.opc = 0x1001;
        ASSERT_EQ(snCfg(u), SN_OK);

        SnMngmt d = snReq(STDLSAP, kMtp3Lnk);
        SnDLSapCfg &l = d.t.cfg.dlSap;
        l.lnkSetId = 1;
        l.adjDpc = 0x2002;
        l.msgSize = 272;
        l.lnkType = SN_LT_ITU;
        l.maxSLTtry = 2;
        l.dis = 1; // the test enables it through its link set once the far end is up
        l.p0QLen = 2;
        l.p1QLen = 4;
        l.p2QLen = 6;
        l.p3QLen = 8;
        l.tstLen = 4;
        l.tst[0] = 0xA5;
        l.tmr.t40 = {1, 0, 50};
        l.tmr.t41 = {1, 0, 50};
        l.tmr.t33 = {1, 0, 20}; // repeats a connect request MTP2 did not confirm
        l.tmr.t1 = {1, 0, 8};
        l.dstEnt = ENTSD;
        l.dstInst = board;
        l.selector = selector; // 2 MTP2 of this module called directly, 0 packed and posted
        l.spId = kMtp3Lnk;
        ASSERT_EQ(snCfg(d), SN_OK); // the bind goes out here
    }

    void mtp2Up()
    {
        for (S16 l : {kMtp3Lnk, kFar}) {
            SdMngmt m = linkCfg(l, static_cast<U8>(l + 1));
            SdSAPCfg &c = m.t.cfg.s.sap;
            c.errType = 1;
            c.maxOutsFrms = 4;
            c.swtch = 2;
            c.maxFrmLen = 272;
            c.sdN1 = 127;
            c.sdN2 = 4000;
            ASSERT_EQ(cfg(m), 0);
        }
    }

    // the far end's request in packed form, as a test user posts it
    S16 far(SdtPrim p, const Bytes &msu = {})
    {
        Buffer *m = suMsg(msu);
        EXPECT_EQ(sdtPack(&p, m), ROK);
        Pst pst;
        memset(&pst, 0, sizeof pst);
        pst.event = p.event;
        pst.srcEnt = 30;
        pst.dstEnt = ENTSD;
        return sdActvTskNew(&pst, m);
    }
    static SdtPrim prim(Event e, S16 id, S16 id2 = 0)
    {
        SdtPrim p = {};
        p.event = e;
        p.id = id;
        p.id2 = id2;
        return p;
    }

    // level 1: every frame confirmed and handed to the peer; a tick repeats the idle units (or,
    // filtered, brings the peer nothing, as the board's level 1 filters repeats)
    Bytes last[2];
    bool filtered = false;
    Chan *chanOf(S16 l) { return mtp1().byPort(static_cast<UINT32>(l + 1)); }
    void deliver(S16 to, const Bytes &su)
    {
        Chan *c = chanOf(to);
        mtp1().ctl.rxNotif(c, c->key, rxFrame(su), 0);
    }
    void pump()
    {
        for (int round = 0; round < 10000 && !mtp1().sent.empty(); round++) {
            RXTXD *fr = mtp1().sent.front();
            mtp1().sent.erase(mtp1().sent.begin());
            S16 from = static_cast<S16>(fr->ifNum - 1);
            Bytes su(fr->pData, fr->pData + fr->length);
            if ((fr->protSpec.prot.ss7.flags & RXTXD_SS7_REPEAT) != 0 ||
                (su.size() == 3 && (su[2] & 0x3F) == 0))
                last[from] = su;
            Chan *c = chanOf(from);
            mtp1().ctl.txNotif(c, c->key, fr, 0);
            deliver(static_cast<S16>(1 - from), su);
        }
        carry();
    }
    // the posts between MTP3 and MTP2 (separate posts: the packed form) carried to the
    // addressee's activation, as the runtime would
    size_t carried = 0;
    int packedSdt = 0; // SDT primitives so carried
    void carry()
    {
        for (; carried < rec.posts.size(); carried++) {
            sstest::Posted p = rec.posts[carried];
            bool toMtp2 = p.pst.dstEnt == ENTSD || p.pst.dstEnt == ENTSD_CTL;
            if (!toMtp2 && p.pst.dstEnt != ENTSN)
                continue;
            packedSdt += sdtKnown(p.pst.event) ? 1 : 0;
            Buffer *m = suMsg(p.content);
            if (toMtp2)
                sdActvTskNew(&p.pst, m);
            else
                snActvTskNew(&p.pst, m);
        }
    }
    void run(U8 selector);
    void ticks(int n)
    {
        for (int i = 0; i < n; i++) {
            sdPrcTq();
            snTqTickLnk();
            for (S16 l : {kMtp3Lnk, kFar})
                if (!filtered && !last[l].empty())
                    deliver(static_cast<S16>(1 - l), last[l]);
            pump();
        }
    }
};

void Mtp3OverMtp2::run(U8 selector)
{
    start();
    mtp2RunState = EVTSDRUNSTANDALONE;
    ASSERT_NO_FATAL_FAILURE(mtp2Up());
    snSetMemOps(&kMem);
    snCp.haState = SN_HA_STANDALONE;
    snCp.isolated = 0;
    snHooks.lnkActEvt = tActEvt;
    snActOps.startLnkTst = tLnkTst;
    snActOps.sendConMsg = tConMsg;
    snTmrEvnt[SN_TQ_LNK] = snActLnkTmr;
    ASSERT_NO_FATAL_FAILURE(mtp3Up(selector));
    carry();

    // the bind was confirmed (inside the request when direct): MTP2 answers the same way
    SnLnkCb *l = snLnkLstPtr[kMtp3Lnk];
    ASSERT_NE(l, nullptr);
    SdSap *s = sdSapOf(kMtp3Lnk);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mtp3Acc, 1);
    EXPECT_EQ(s->sdBndDl.selector, selector);
    EXPECT_EQ(s->sdBndDl.dstEnt, ENTSN);
    EXPECT_EQ(s->suIdSN, kMtp3Lnk);
    // a disabled link waits after its bind confirm
    EXPECT_EQ(l->state, LNK_INACTIVE);
    EXPECT_TRUE(actEvents.empty());

    Pst user{};
    user.srcEnt = 20;
    user.srcInst = 1;
    user.dstEnt = ENTSN;
    user.dstInst = snInit.inst;
    ASSERT_EQ(SnUiSntBndReq(&user, 11, 0, 0x85), ROK);
    ASSERT_EQ(snSapLstPtr[0]->state, SAP_BND);

    ASSERT_EQ(far(prim(EVTSDTBNDREQ, kFar, kFar)), ROK);
    SdtPrim con = prim(EVTSDTCONREQ, kFar);
    con.status = SDT_CON_L1_NORM;
    ASSERT_EQ(far(con), ROK);
    ASSERT_EQ(snHooks.sdtBndReq, snSdtBndReq); // the module's start-up installed the dispatch
    // activating the link set enables its link and activates it: the connect request
    EXPECT_EQ(snLnkSetCntrl(1, SN_LS_ACT), ROK);
    EXPECT_EQ(l->dis, 0);
    EXPECT_EQ(l->state, LNK_ACTIVATING);
    pump();
    ticks(120);
    ASSERT_EQ(sdSapOf(kMtp3Lnk)->llSt, SD_LS_INSERV);
    ASSERT_EQ(sdSapOf(kFar)->llSt, SD_LS_INSERV);
    ASSERT_NE(tested, nullptr);
    snSetLnkActive(tested, "SLTA");
    // a new link (no data-link identity) has no connection order to acknowledge: its one
    // connect confirm started the link test, whose good answer put the link in service and made
    // its link set available
    EXPECT_TRUE(conMsgs.empty());
    EXPECT_EQ(l->sts.cssTx, 0u);
    ASSERT_EQ(actEvents.size(), 1u);
    EXPECT_EQ(actEvents[0], std::make_pair(l, U8{11}));
    EXPECT_EQ(linkTests, 1);
    EXPECT_EQ(l->state, LNK_ACTIVE);
    EXPECT_TRUE(l->sltStart == 0 && l->T32Flg == 0);
    SnLnkSetCb *set = nullptr;
    snFindLnkSet(&snLnkSetCp, &set, 0, 0, 1, 0, SN_KS_SET);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->state, 0);
    EXPECT_EQ(set->nmbActLnks, 1);

    // ISUP from 0x2002 to this point: SIO, label (DPC 0x1001, OPC 0x2002, SLS 3), user part
    ASSERT_EQ(far(prim(EVTSDTDATREQ, kFar), {0x85, 0x01, 0x90, 0x00, 0x38, 0x42, 0x43}), ROK);
    pump();
    ticks(2);
    std::vector<sstest::Posted> got = postsWith(EVTSNTUDATIND);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(l->sts.msuRx, 1u);
    // suId, OPC, DPC, SIO, SLS, the user part
    EXPECT_EQ(got[0].content,
              (Bytes{0x00, 0x0B, 0, 0, 0x20, 0x02, 0, 0, 0x10, 0x01, 0x85, 0x03, 0x42, 0x43}));
    // bind, confirm, connect, status and its answer, connect confirm, the MSU: all packed
    if (selector == 0)
        EXPECT_GE(packedSdt, 7);
    else
        EXPECT_EQ(packedSdt, 0);
}

TEST_F(Mtp3OverMtp2, DirectCallsInsideTheModule) { run(2); }

// The link disabled at MTP3 while in service: its SIOS goes to level 1 at once and stays the unit
// repeated, and the far end takes its link down on it.
TEST_F(Mtp3OverMtp2, DisabledLinkSendsItsSiosAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(run(2));
    filtered = true;
    SnMngmt m = snReq(STDLSAP, kMtp3Lnk);
    m.hdr.msgType = TCNTRL;
    m.t.cntrl.action = SN_AC_DIS;
    m.t.cntrl.subAction = SN_SA_ELMNT;
    Pst p{};
    size_t at = rec.posts.size();
    ASSERT_EQ(SnMiLsnCntrlReq(&p, &m), SN_OK);
    carry();
    pump();
    ticks(3);
    EXPECT_NE(sdSapOf(kMtp3Lnk)->llSt, SD_LS_INSERV);
    ASSERT_EQ(last[kMtp3Lnk].size(), 4u);
    EXPECT_EQ(last[kMtp3Lnk][3], SD_SIOS);
    EXPECT_EQ(sdSapOf(kFar)->llSt, SD_LS_OOS);
    int farDown = 0;
    for (size_t i = at; i < rec.posts.size(); i++)
        farDown += rec.posts[i].pst.event == EVTSDTDISCIND;
    EXPECT_GE(farDown, 1); // the far end's user heard of it
}

TEST_F(Mtp3OverMtp2, PackedBetweenSeparatePosts) { run(0); }

} // namespace
