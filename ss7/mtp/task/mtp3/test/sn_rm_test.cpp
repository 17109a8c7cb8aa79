// Route management, temporary destinations and restart on two link sets: link 0 toward
// 0x2002 (link set 1) and link 1 toward 0x5005 (link set 2), both of which reach 0x3003.
// TFP with a restricted alternative, a repeated TFP, TFA and T10, the cluster forms, the
// route-set test, TFC, the end point's silence, one TFP per T8, the temporary destinations'
// pool, and TRA and TRW in the own restart and in a neighbour's, followed from here.

#include "sn_co_fixture.h"

#include <algorithm>

#include "mtp3/sn_chkpt_rx.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_rm.h"
#include "mtp3/sn_rmwalk.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_tmp.h"
#include "mtp3/sn_tmrev.h"
#include "mtp3/sn_ui.h"
#include "ss7/snt.h"

namespace {

class SnRm : public sntest::SnCoTest {
protected:
    // typeSP 1: a transfer point. Destination 0x3003 over both link sets at priority `p2` for
    // link set 2 (0 by default: load shared).
    void topo(U8 typeSP = 1, U8 type = SN_LT_ITU, U8 p2 = 0, Dpc dst = 0x3003)
    {
        lnkType = type;
        SnMngmt g = gen();
        g.t.cfg.sp.typeSP = typeSP;
        g.t.cfg.sp.nmbMasks = 1;
        g.t.cfg.sp.masks[0] = SN_ISANSI(type) ? 0xFFFF00 : 0x3F00;
        g.t.cfg.sp.tmr.t20 = {1, 0, 40};
        g.t.cfg.sp.tmr.t22 = {1, 0, 40};
        g.t.cfg.sp.tmr.t26 = {1, 0, 30};
        ASSERT_EQ(cfg(g), SN_OK);
        SnMngmt s1 = lnkset(1, {{10, 0}, {30, 0}}, 0x1001);
        SnMngmt s2 = lnkset(2, {{50, 0}, {30, p2}}, 0x1001);
        s2.t.cfg.lnkSet.adjDpc = 0x5005;
        ASSERT_EQ(cfg(s1), SN_OK);
        ASSERT_EQ(cfg(s2), SN_OK);
        struct R {
            Dpc dpc;
            U16 cmb;
        } rs[] = {{0x2002, 10}, {0x5005, 50}, {dst, 30}};
        for (const R &x : rs) {
            SnMngmt r = rout(x.dpc, x.cmb);
            r.t.cfg.rout.swtchType = type;
            r.t.cfg.rout.ssf = 2;
            r.t.cfg.rout.rteToAdjSp = x.cmb != 30;
            r.t.cfg.rout.tmr.t10 = {1, 0, 10};
            ASSERT_EQ(cfg(r), SN_OK);
        }
        ASSERT_EQ(cfg(rout(0x1001, 0, SN_DIR_LOCAL)), SN_OK);
        for (int i = 0; i < 2; i++) {
            SnMngmt d = dlsap(static_cast<S16>(i), static_cast<U16>(i + 1), 0, type);
            d.t.cfg.dlSap.opc = 0x1001;
            d.t.cfg.dlSap.adjDpc = i == 0 ? 0x2002 : 0x5005;
            d.t.cfg.dlSap.ssf = 2;
            ASSERT_EQ(cfg(d), SN_OK);
            lnk(i)->state = LNK_ACTIVE;
            lnk(i)->emerg = 0;
        }
        for (U16 set : {1, 2})
            for (U16 cmb : {10, 30, 50}) {
                SnLnkSetCb *b = block(cmb, set);
                if (b != nullptr) {
                    b->state = 0;
                    b->nmbActLnks = 1;
                }
            }
        for (Dpc d : {Dpc{0x2002}, Dpc{0x5005}, dst}) {
            route(d)->state = 1;
            route(d)->nmbActvLnkSets = d == dst ? 2 : 1;
        }
        ASSERT_EQ(cfg(nsap(0, type)), SN_OK);
        Pst p{};
        p.srcEnt = 20;
        p.srcInst = 1;
        SnUiSntBndReq(&p, 11, 0, 0x85);
        rec.posts.clear();
        clear();
    }
    static SnRteCb *route(Dpc d)
    {
        SnRteCb *r = nullptr;
        snFindRte(&snRteCp, &r, d, 0x1001, SN_DIR_REMOTE, 0, SN_KS_DPC);
        return r;
    }
    static SnLnkSetCb *block(U16 cmb, U16 set)
    {
        SnLnkSetCb *s = nullptr;
        snFindLnkSet(&snLnkSetCp, &s, cmb, 0, set, 0, SN_KS_SETIN);
        return s;
    }
    // A route-management message of this type from the link's adjacent point.
    void from(int n, U8 type, U8 evnt, Dpc dpc, U8 status = 0)
    {
        hdr = PduHdr{};
        hdr.si = SN_SI_SNM;
        hdr.msgType = type;
        hdr.opc = lnk(n)->adjDpc;
        hdr.dpc = 0x1001;
        body = AllPdus{};
        body.xfer.pri = status;
        body.xfer.count = 1;
        body.xfer.dest[0] = dpc;
        SnRxMsg m{&hdr, &body};
        snRoutEvt(evnt, lnk(n), dpc, &m);
    }
    std::vector<U8> userStatus() const
    {
        std::vector<U8> v;
        for (auto &p : rec.posts)
            if (p.pst.event == EVTSNTSTAIND)
                v.push_back(p.content[7]);
        return v;
    }
    // Flows of 0x3003 on link n.
    static int instsOn(S16 n)
    {
        std::pair<S16, int> c{n, 0};
        snEachRteInst(
            [](SnRteInstCb *i, void *a) {
                auto &c = *static_cast<std::pair<S16, int> *>(a);
                c.second += i->key.lnkNmb == c.first && i->key.dpc == 0x3003;
            },
            &c);
        return c.second;
    }
    PduHdr hdr{};
    AllPdus body{};
};

TEST_F(SnRm, TfpWithOnlyARestrictedAlternativeKeepsTheDestination)
{
    topo();
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 1);
    ASSERT_EQ(instsOn(0), 8);
    from(1, SN_TFR, SN_ROUT_TXRESTRICT, 0x3003); // link set 2 restricted: out of use
    EXPECT_EQ(block(30, 2)->state, 1);
    EXPECT_EQ(instsOn(0), 16);
    rec.posts.clear();
    from(0, SN_TFP, SN_ROUT_TXPROHIB, 0x3003); // link set 1 prohibited: the restricted one serves
    EXPECT_EQ(block(30, 1)->tfpFlg, 1);
    EXPECT_EQ(block(30, 2)->state, 0);
    EXPECT_EQ(route(0x3003)->state, 1);
    EXPECT_EQ(instsOn(1), 16);
    EXPECT_TRUE(userStatus().empty()) << "no pause";
    EXPECT_TRUE(snRteTmrRunning(SN_TMR_T10, route(0x3003)));
}

TEST_F(SnRm, SecondTfpChangesNothing)
{
    topo();
    from(0, SN_TFP, SN_ROUT_TXPROHIB, 0x3003);
    tick(5);
    from(0, SN_TFP, SN_ROUT_TXPROHIB, 0x3003);
    EXPECT_EQ(route(0x3003)->sts.txProhibRx, 2u);
    tick(6); // T10 of the first: the route-set test
    EXPECT_EQ(codes(0), (std::vector<U8>{SN_RST}));
}

TEST_F(SnRm, TfaClearsBothFlagsAndT10EndsWithTheLastProhibition)
{
    topo();
    from(0, SN_TFP, SN_ROUT_TXPROHIB, 0x3003);
    from(1, SN_TFR, SN_ROUT_TXRESTRICT, 0x3003);
    block(30, 1)->tfrFlg = 1;
    from(0, SN_TFA, SN_ROUT_TXALLOW, 0x3003);
    EXPECT_EQ(block(30, 1)->tfpFlg, 0);
    EXPECT_EQ(block(30, 1)->tfrFlg, 0);
    EXPECT_EQ(block(30, 1)->state, 0);
    EXPECT_TRUE(snRteTmrRunning(SN_TMR_T10, route(0x3003))) << "link set 2 still restricted";
    from(1, SN_TFA, SN_ROUT_TXALLOW, 0x3003);
    EXPECT_FALSE(snRteTmrRunning(SN_TMR_T10, route(0x3003)));
    EXPECT_EQ(route(0x3003)->prohibOrRestrict, 0);
}

TEST_F(SnRm, TcpWithoutAClusterRouteActsPerMember)
{
    topo(1, SN_LT_ANSI, 0, 0x030301);
    SnMngmt r = rout(0x030302, 31);
    r.t.cfg.rout.swtchType = SN_LT_ANSI;
    ASSERT_EQ(cfg(r), SN_OK);
    SnMngmt s = lnkset(1, {{10, 0}, {30, 0}, {31, 0}}, 0x1001);
    ASSERT_EQ(cfg(s), SN_OK);
    block(31, 1)->state = 0;
    route(0x030302)->state = 1;
    from(0, SN_TCP, SN_ROUT_CLPROHIB, 0x030300);
    EXPECT_EQ(block(30, 1)->tfpFlg, 1);
    EXPECT_EQ(block(31, 1)->tfpFlg, 1);
    from(0, SN_TCA, SN_ROUT_CLALLOW, 0x030300);
    EXPECT_EQ(block(30, 1)->tfpFlg, 0);
    EXPECT_EQ(block(31, 1)->tfpFlg, 0);
    clear(); // on an ITU link a cluster message does nothing
    lnk(0)->lnkType = SN_LT_ITU;
    from(0, SN_TCP, SN_ROUT_CLPROHIB, 0x030300);
    EXPECT_EQ(block(30, 1)->tfpFlg, 0);
}

// The cluster 0x030300 as a cluster route over both link sets, with a member route of its own
// (0x030301); 0x030305 goes by the cluster route.
class SnRmCluster : public SnRm {
protected:
    void SetUp() override
    {
        SnRm::SetUp();
        topo(1, SN_LT_ANSI, 0, 0x030300);
        route(0x030300)->rteToCluster = 1;
        SnMngmt r = rout(0x030301, 31);
        r.t.cfg.rout.swtchType = SN_LT_ANSI;
        r.t.cfg.rout.ssf = 2;
        r.t.cfg.rout.tmr.t10 = {1, 0, 10};
        ASSERT_EQ(cfg(r), SN_OK);
        SnMngmt s1 = lnkset(1, {{10, 0}, {30, 0}, {31, 0}}, 0x1001);
        SnMngmt s2 = lnkset(2, {{50, 0}, {30, 0}, {31, 0}}, 0x1001);
        s2.t.cfg.lnkSet.adjDpc = 0x5005;
        ASSERT_EQ(cfg(s1), SN_OK);
        ASSERT_EQ(cfg(s2), SN_OK);
        for (U16 set : {1, 2}) {
            block(31, set)->state = 0;
            block(31, set)->nmbActLnks = 1;
        }
        route(0x030301)->state = 1;
        route(0x030301)->nmbActvLnkSets = 2;
        for (int n = 0; n < 2; n++)
            lnk(n)->dpcLen = SN_DPC24;
        snSapLstPtr[0]->dpcLen = SN_DPC24;
    }
    // A numbered user message {sls, seq} to dpc.
    static void to(Dpc dpc, U8 sls, U8 seq)
    {
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsg(sls, m);
        SAddPstMsg(seq, m);
        snRouteMsg(snSapLstPtr[0], 0x1001, dpc, 5, 2, 0, sls, 0, m, SN_RT_USER);
    }
    static int flowsOn(S16 n, Dpc dpc)
    {
        struct C {
            S16 n;
            Dpc dpc;
            int k;
        } c{n, dpc, 0};
        snEachRteInst(
            [](SnRteInstCb *i, void *a) {
                auto &c = *static_cast<C *>(a);
                c.k += i->key.lnkNmb == c.n && i->key.dpc == c.dpc;
            },
            &c);
        return c.k;
    }
    static QLen queued(int n)
    {
        QLen q = 0;
        SFndLenQueue(&snLnkLstPtr[n]->tq, &q);
        return q;
    }
};

TEST_F(SnRmCluster, TcrAndTcaMoveTheClusterAndItsMembersWithTheirQueues)
{
    lnk(0)->flcLevel = 2; // what link 0 carries waits in its queue, short of congestion
    lnk(0)->p0QLen = lnk(0)->p1QLen = lnk(0)->p2QLen = lnk(0)->p3QLen = 100;
    for (U8 sls = 0; sls < 32; sls++) {
        to(0x030305, sls, 1);
        to(0x030301, sls, 1);
    }
    int on0 = flowsOn(0, 0x030305), on0m = flowsOn(0, 0x030301);
    ASSERT_GT(on0, 0);
    ASSERT_GT(on0m, 0);
    QLen q0 = queued(0);
    ASSERT_EQ(q0, static_cast<QLen>(on0 + on0m));
    size_t sent1 = 0;
    for (const sntest::Sent &m : sntest::coWorld().sent)
        sent1 += m.spId == 1;
    lnk(0)->flcLevel = 0;
    rec.posts.clear();

    from(0, SN_TCR, SN_ROUT_CLRESTRICT, 0x030300); // link set 2 is as good: set 1 out of use
    for (U16 cmb : {30, 31}) {
        SCOPED_TRACE(cmb);
        EXPECT_EQ(block(cmb, 1)->tfrFlg, 2);
        EXPECT_EQ(block(cmb, 1)->state, 1);
    }
    EXPECT_EQ(flowsOn(0, 0x030305), 0);
    EXPECT_EQ(flowsOn(0, 0x030301), 0);
    EXPECT_EQ(queued(0), 0u) << "the members' queued messages went with their flows";
    EXPECT_EQ(route(0x030300)->state, 1);
    EXPECT_EQ(route(0x030301)->prohibOrRestrict, 0) << "the cluster's test stands for it";
    EXPECT_TRUE(snRteTmrRunning(SN_TMR_T10, route(0x030300)));
    EXPECT_TRUE(userStatus().empty()) << "no pause";

    tick(12); // past T6: the moved flows' held traffic goes
    std::map<std::pair<Dpc, U8>, int> seen; // (DPC, SLS): the payload seq is 1 for all
    for (const sntest::Sent &m : sntest::coWorld().sent) {
        PduHdr h{};
        if (m.spId == 1 &&
            snParseHdr(m.msu.data(), static_cast<U16>(m.msu.size()), SN_LT_ANSI, SN_DPC24,
                       &h) == ROK &&
            h.si == 5)
            seen[{h.dpc, m.msu[m.msu.size() - 2]}]++;
    }
    EXPECT_EQ(seen.size(), 64u) << "link 0's queue followed on link 1";
    EXPECT_EQ(sent1 + q0, 64u);
    for (auto &e : seen)
        EXPECT_EQ(e.second, 1) << std::hex << e.first.first << " sls " << int(e.first.second);
    from(0, SN_TCA, SN_ROUT_CLALLOW, 0x030300);
    for (U16 cmb : {30, 31}) {
        SCOPED_TRACE(cmb);
        EXPECT_EQ(block(cmb, 1)->tfrFlg, 0);
        EXPECT_EQ(block(cmb, 1)->state, 0);
    }
    EXPECT_EQ(flowsOn(0, 0x030305), on0) << "the flows came back";
    EXPECT_EQ(flowsOn(0, 0x030301), on0m);
    EXPECT_FALSE(snRteTmrRunning(SN_TMR_T10, route(0x030300)));
}

TEST_F(SnRmCluster, TcrOnTheLastLinkSetKeepsItInUse)
{
    from(1, SN_TCP, SN_ROUT_CLPROHIB, 0x030300);
    EXPECT_EQ(block(30, 2)->state, 1);
    from(0, SN_TCR, SN_ROUT_CLRESTRICT, 0x030300);
    EXPECT_EQ(block(30, 1)->tfrFlg, 2);
    EXPECT_EQ(block(30, 1)->state, 0) << "restricted, yet the only way";
    EXPECT_EQ(block(31, 1)->state, 0);
    EXPECT_EQ(route(0x030300)->state, 1);
    EXPECT_EQ(route(0x030301)->state, 1);
    from(1, SN_TCR, SN_ROUT_CLRESTRICT, 0x030300); // the prohibited set now restricted: both used
    EXPECT_EQ(block(30, 2)->tfpFlg, 0);
    EXPECT_EQ(block(30, 2)->tfrFlg, 2);
    EXPECT_EQ(block(30, 2)->state, 0);
    EXPECT_EQ(block(30, 1)->state, 0);
}

TEST_F(SnRmCluster, RoutingAgainOntoTheSameLinkKeepsTheQueueAndEnds)
{
    // 0x2002 has link 0 only: what routing control code 1 takes out goes back behind the rest
    lnk(0)->flcLevel = 2;
    lnk(0)->p0QLen = lnk(0)->p1QLen = lnk(0)->p2QLen = lnk(0)->p3QLen = 100;
    for (U8 sls = 0; sls < 4; sls++)
        to(0x2002, sls, sls);
    to(0x030305, 0, 9); // one for another destination, wherever its flow is
    auto labels = [] {
        std::vector<std::pair<Dpc, U8>> v; // DPC and SLS as sent
        for (QLen k = 0; k < queued(0); k++) {
            Buffer *m = nullptr;
            EXPECT_EQ(SExamQueue(&m, &snLnkLstPtr[0]->tq, k), ROK);
            PduHdr h{};
            EXPECT_EQ(snDecPduHdr(m, snLnkLstPtr[0]->lnkType, snLnkLstPtr[0]->dpcLen, &h), ROK);
            v.push_back({h.dpc, h.sls});
        }
        return v;
    };
    auto before = labels();
    ASSERT_GE(before.size(), 4u);
    SnRtrCtl q{0, 0x2002, SN_RTR_REROUTE};
    snRtrCtlReq(&q);
    auto after = labels();
    ASSERT_EQ(after.size(), before.size()) << "nothing lost, nothing twice";
    auto of = [](const std::vector<std::pair<Dpc, U8>> &v, Dpc d) {
        std::vector<U8> o;
        for (auto &e : v)
            if (e.first == d)
                o.push_back(e.second);
        return o;
    };
    EXPECT_EQ(of(after, 0x2002), of(before, 0x2002)) << "their order kept";
}

TEST_F(SnRmCluster, DeleteAllRteInstByLinkAndMask)
{
    for (U8 sls = 0; sls < 32; sls++) {
        to(0x030305, sls, 1);
        to(0x030301, sls, 1);
    }
    int on1 = flowsOn(1, 0x030305);
    ASSERT_GT(flowsOn(0, 0x030305), 0);
    snDeleteAllRteInst(lnk(0), 0x030305, 0xFFFFFF);
    EXPECT_EQ(flowsOn(0, 0x030305), 0);
    EXPECT_GT(flowsOn(0, 0x030301), 0) << "another DPC stays";
    snDeleteAllRteInst(lnk(0), 0x030300, 0xFFFF00); // every member of the cluster
    EXPECT_EQ(flowsOn(0, 0x030301), 0);
    to(0x030301, 0, 2);
    snDeleteAllRteInst(lnk(0), 0, 0); // all of the link's
    snDeleteAllRteInst(lnk(1), 0x040400, 0xFFFF00); // no such flows: nothing
    EXPECT_EQ(flowsOn(1, 0x030305), on1) << "the other link keeps its own";
    EXPECT_EQ(flowsOn(0, 0x030305) + flowsOn(0, 0x030301), 0);
}

// The transfer table's rows as received on link 0 (link set 1), and a block put in a column.
struct XfrRow {
    U8 type, evnt;
};
const XfrRow kXfrRows[SN_XFR_EVENTS] = {
    {SN_TFP, SN_ROUT_TXPROHIB},  {SN_TFR, SN_ROUT_TXRESTRICT}, {SN_TFA, SN_ROUT_TXALLOW},
    {SN_TCP, SN_ROUT_CLPROHIB},  {SN_TCR, SN_ROUT_CLRESTRICT}, {SN_TCA, SN_ROUT_CLALLOW},
};

void putInState(SnRteCb *r, SnLnkSetCb *b, U8 st)
{
    using namespace snrm;
    b->tfpFlg = st == SN_XS_PROHIBITED      ? SN_XFR_DEST
                : st == SN_XS_CL_PROHIBITED ? SN_XFR_CLUSTER
                                            : SN_XFR_NONE;
    b->tfrFlg = st == SN_XS_RESTRICTED      ? SN_XFR_DEST
                : st == SN_XS_CL_RESTRICTED ? SN_XFR_CLUSTER
                                            : SN_XFR_NONE;
    if (st != SN_XS_ALLOWED) { // out of use: link set 2 serves
        b->state = 1;
        r->nmbActvLnkSets = 1;
        r->prohibOrRestrict = b->tfpFlg ? 1 : 2;
    }
    ASSERT_EQ(snXfrState(b), st);
}

// What a cell may change.
struct XfrSnap {
    U8 tfp, tfr, blockState, rteState, prohibOrRestrict;
    bool t10;
    U32 rx;
    bool operator==(const XfrSnap &o) const
    {
        return tfp == o.tfp && tfr == o.tfr && blockState == o.blockState &&
               rteState == o.rteState && prohibOrRestrict == o.prohibOrRestrict && t10 == o.t10;
    }
};
XfrSnap snap(const SnRteCb *r, const SnLnkSetCb *b)
{
    return {b->tfpFlg, b->tfrFlg, b->state, r->state, r->prohibOrRestrict,
            snRteTmrRunning(SN_TMR_T10, r) != 0,
            r->sts.txProhibRx + r->sts.txRestrictRx + r->sts.txAllowRx};
}

// A cell's outcome: '=' keeps everything, else the column the block is left in, with T10
// running after a prohibition or restriction and stopped after an allowance.
struct XfrOut {
    char kind; // '=' kept, 'a' acts
    U8 after;
};
constexpr XfrOut K{'=', 0};
constexpr XfrOut A(U8 st) { return {'a', st}; }
// clang-format off
const XfrOut kXfrOut[SN_XFR_EVENTS][SN_XFR_STATES] = {
    //         ALLOWED                  RESTRICTED               PROHIBITED               CL_RESTRICTED            CL_PROHIBITED
    /* TFP */ {A(SN_XS_PROHIBITED),    A(SN_XS_PROHIBITED),    K,                       A(SN_XS_PROHIBITED),    K},
    /* TFR */ {A(SN_XS_RESTRICTED),    K,                       A(SN_XS_RESTRICTED),    K,                       K},
    /* TFA */ {K,                       A(SN_XS_ALLOWED),       A(SN_XS_ALLOWED),       A(SN_XS_ALLOWED),       A(SN_XS_ALLOWED)},
    /* TCP */ {A(SN_XS_CL_PROHIBITED), A(SN_XS_CL_PROHIBITED), A(SN_XS_CL_PROHIBITED), A(SN_XS_CL_PROHIBITED), K},
    // a TCR leaves a prohibition of the cluster route's own point standing
    /* TCR */ {A(SN_XS_CL_RESTRICTED), A(SN_XS_CL_RESTRICTED), A(SN_XS_PROHIBITED),    K,                       A(SN_XS_CL_RESTRICTED)},
    /* TCA */ {K,                       A(SN_XS_ALLOWED),       A(SN_XS_ALLOWED),       A(SN_XS_ALLOWED),       A(SN_XS_ALLOWED)},
};
// clang-format on

void expectCell(U8 ev, U8 st, const XfrSnap &before, const SnRteCb *r, const SnLnkSetCb *b)
{
    const XfrOut &o = kXfrOut[ev][st];
    XfrSnap after = snap(r, b);
    EXPECT_EQ(after.rx, before.rx + 1) << "counted in every state";
    if (o.kind == '=') {
        EXPECT_TRUE(after == before) << "kept";
        return;
    }
    EXPECT_EQ(snXfrState(b), o.after) << snXfrStName(snXfrState(b));
    EXPECT_EQ(after.t10, o.after != SN_XS_ALLOWED);
}

// Every cell: the destination rows on the member route 0x030301, the cluster rows on the
// cluster route 0x030300, each block of link set 1 put in the cell's column first.
TEST_F(SnRmCluster, EveryCellOfTheTransferTable)
{
    for (U8 ev = 0; ev < SN_XFR_EVENTS; ev++)
        for (U8 st = 0; st < SN_XFR_STATES; st++) {
            SCOPED_TRACE(std::string(snXfrEvName(ev)) + " in " + snXfrStName(st));
            TearDown();
            SetUp();
            bool cl = ev >= SN_XE_TCP;
            Dpc dpc = cl ? 0x030300 : 0x030301;
            SnRteCb *r = route(dpc);
            SnLnkSetCb *b = block(cl ? 30 : 31, 1);
            ASSERT_NO_FATAL_FAILURE(putInState(r, b, st));
            XfrSnap before = snap(r, b);
            rec.prints.clear();
            from(0, kXfrRows[ev].type, kXfrRows[ev].evnt, dpc);
            EXPECT_TRUE(printed(std::string("RCVD ") + snXfrEvName(ev)));
            expectCell(ev, st, before, r, b);
        }
}

TEST_F(SnRmCluster, ATracedLayerPrintsEachTransferCellByName)
{
    snInit.trc = 1;
    from(0, SN_TFR, SN_ROUT_TXRESTRICT, 0x030301);
    from(0, SN_TFR, SN_ROUT_TXRESTRICT, 0x030301);
    from(0, SN_TCP, SN_ROUT_CLPROHIB, 0x030300);
    snInit.trc = 0;
    for (const char *t : {"link set 1: TFR in ALLOWED, now RESTRICTED",
                          "link set 1: TFR in RESTRICTED, now RESTRICTED",
                          "link set 1: TCP in ALLOWED, now CL_PROHIBITED"})
        EXPECT_TRUE(printed(t)) << t;
}

// Without a cluster route a cluster message is its destination form for each member over the
// link set: each member's block takes that row's cell.
TEST_F(SnRm, EveryClusterRowWithoutAClusterRouteIsTheDestinationCellPerMember)
{
    for (U8 ev = SN_XE_TCP; ev < SN_XFR_EVENTS; ev++)
        for (U8 st = 0; st < SN_XFR_STATES; st++) {
            SCOPED_TRACE(std::string(snXfrEvName(ev)) + " in " + snXfrStName(st));
            TearDown();
            SetUp();
            topo(1, SN_LT_ANSI, 0, 0x030301);
            SnRteCb *r = route(0x030301);
            SnLnkSetCb *b = block(30, 1);
            ASSERT_NO_FATAL_FAILURE(putInState(r, b, st));
            XfrSnap before = snap(r, b);
            from(0, kXfrRows[ev].type, kXfrRows[ev].evnt, 0x030300);
            expectCell(static_cast<U8>(ev - SN_XE_TCP), st, before, r, b);
        }
}

TEST_F(SnRm, RouteSetTestAnswers)
{
    struct Case {
        const char *name;
        U8 typeSP, type;
        std::vector<U8> answer;
    } cases[] = {
        {"RST at a transfer point: TFA", 1, SN_RST, {SN_TFA}},
        {"RSR for an accessible destination: none", 1, SN_RSR, {}},
        {"RST at an end point: none", 0, SN_RST, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        topo(c.typeSP);
        from(0, c.type, SN_ROUT_TST, 0x3003);
        EXPECT_EQ(codes(0), c.answer);
        EXPECT_EQ(route(0x3003)->sts.routeTstRx, c.typeSP == 1 ? 1u : 0u);
    }
}

TEST_F(SnRm, EndPointSendsNoTransferMessages)
{
    topo(0);
    from(0, SN_TFP, SN_ROUT_TXPROHIB, 0x3003);
    from(1, SN_TFP, SN_ROUT_TXPROHIB, 0x3003);
    EXPECT_EQ(route(0x3003)->state, 0) << "still processed";
    from(0, SN_TFA, SN_ROUT_TXALLOW, 0x3003);
    EXPECT_EQ(route(0x3003)->state, 1);
    for (U8 t : codes(0))
        EXPECT_TRUE(t != SN_TFP && t != SN_TFA) << int(t);
    for (U8 t : codes(1))
        EXPECT_TRUE(t != SN_TFP && t != SN_TFA) << int(t);
}

TEST_F(SnRm, TfcOnAnInternationalRouteNeedsTheOption)
{
    struct Case {
        U8 ssf;
        U32 opts;
        U8 level;
    } cases[] = {{2, 0, 2}, {0, 0, 0}, {1, 0, 0}, {0, SN_OPT_TFC_INTL, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.ssf));
        TearDown();
        SetUp();
        topo();
        snTaskOpts = c.opts;
        route(0x3003)->ssf = c.ssf;
        from(0, SN_TFC, SN_ROUT_TXCNTRL, 0x3003, 2);
        EXPECT_EQ(route(0x3003)->congPrior, c.level);
        EXPECT_EQ(snRteTmrRunning(15, route(0x3003)), c.level != 0);
    }
}

TEST_F(SnRm, TransferPointAnswersOneTfpPerT8)
{
    topo();
    route(0x3003)->state = 0;
    auto msg = [this] {
        Buffer *m = make(sntest::Bytes{0x85, 0x03, 0x30, 0x82, 0x00, 0x07});
        snRouteMsg(lnk(0), 0x2002, 0x3003, 5, 2, 0, 0, 0, m, SN_RT_RCVD);
    };
    for (int k = 0; k < 5; k++)
        msg();
    EXPECT_EQ(codes(0), (std::vector<U8>{SN_TFP}));
    tick(13); // T8 (12 ticks)
    msg();
    EXPECT_EQ(codes(0), (std::vector<U8>{SN_TFP, SN_TFP}));
}

TEST_F(SnRm, TemporaryDestinationForAClusterMember)
{
    topo(1, SN_LT_ITU, 0, 0x3000); // 0x3000 is the cluster route of 0x30xx (mask 0x3F00)
    from(0, SN_TFP, SN_ROUT_TXPROHIB, 0x3005);
    SnRteCb *t = route(0x3005);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->key.cmbLnkSetId, SN_TMP_FIRST);
    ASSERT_NE(block(SN_TMP_FIRST, 1), nullptr);
    ASSERT_NE(block(SN_TMP_FIRST, 2), nullptr);
    EXPECT_EQ(block(SN_TMP_FIRST, 1)->tfpFlg, 1);
    EXPECT_EQ(t->state, 1) << "link set 2 still leads there";
    from(0, SN_TFA, SN_ROUT_TXALLOW, 0x3005); // all allowed: the temporary destination goes
    EXPECT_EQ(route(0x3005), nullptr);
    EXPECT_EQ(block(SN_TMP_FIRST, 1), nullptr);
    EXPECT_EQ(snGetTmpClsID(), SN_TMP_FIRST) << "its number is free again";
}

// Routing by OPC, the link's point not spCode1: the temporary destination is formed for the
// cluster route's own point, so the next message finds it and makes no other.
TEST_F(SnRm, TemporaryDestinationForTheClusterRoutesOwnPoint)
{
    topo(1, SN_LT_ITU, 0, 0x3000);
    snCp.spCfg.opcRouting = 1; // 0x1001 is one of this node's points, spCode1 another
    snCp.spCfg.spCode1 = 0x1002;
    from(0, SN_TFP, SN_ROUT_TXPROHIB, 0x3005);
    from(0, SN_TFP, SN_ROUT_TXPROHIB, 0x3005);
    SnRteCb *t = route(0x3005);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->key.opc, 0x1001u);
    EXPECT_EQ(t->sts.txProhibRx, 2u) << "both TFPs on the one temporary destination";
    from(0, SN_TFA, SN_ROUT_TXALLOW, 0x3005);
    EXPECT_EQ(route(0x3005), nullptr);
    EXPECT_EQ(snGetTmpClsID(), SN_TMP_FIRST) << "only one number was taken, and it is free again";
}

// A backup learns the primary's TFP state for a cluster member as its own TFP would make it: a
// temporary destination, gone again when the state is allowed. Without a cluster route, or for
// an allowed state of a destination it does not hold, the item is dropped.
TEST_F(SnRm, TemporaryDestinationFromTheMatesCheckpoint)
{
    topo(1, SN_LT_ITU, 0, 0x3000);
    snCp.haState = SN_HA_BACKUP;
    snChkPtDropped = 0;
    snRcvCheckpoint(CHKPT_LNKSET, 8, 1, 1, 0x3005, 0x1001);
    SnRteCb *t = route(0x3005);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->key.cmbLnkSetId, SN_TMP_FIRST);
    ASSERT_NE(block(SN_TMP_FIRST, 1), nullptr);
    EXPECT_EQ(block(SN_TMP_FIRST, 1)->tfpFlg, 1);
    EXPECT_EQ(snChkPtDropped, 0u);
    snRcvCheckpoint(CHKPT_LNKSET, 8, 1, 0, 0x3005, 0x1001);
    EXPECT_EQ(route(0x3005), nullptr);
    EXPECT_EQ(snGetTmpClsID(), SN_TMP_FIRST) << "its number is free again";
    snFreeTmpClsID(SN_TMP_FIRST);

    struct Case {
        U8 prop;
        U32 value;
        Dpc dpc;
        const char *text;
    } cases[] = {
        {9, 0, 0x3006, "No route for DPC (3006) in TFR ChkPt msg"},
        {8, 1, 0x4005, "No route for DPC (4005) in TFP ChkPt msg"}, // no cluster route
    };
    U32 n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        snRcvCheckpoint(CHKPT_LNKSET, c.prop, 1, c.value, c.dpc, 0x1001);
        EXPECT_EQ(route(c.dpc), nullptr);
        EXPECT_EQ(snChkPtDropped, ++n);
        EXPECT_TRUE(printed(c.text));
    }
    EXPECT_EQ(snGetTmpClsID(), SN_TMP_FIRST) << "nothing was made";
}

TEST_F(SnRm, TemporaryNumbersAndTheirLimits)
{
    topo(1, SN_LT_ITU, 0, 0x3000);
    SnRteCb *cl = route(0x3000);
    for (int i = 0; i < SN_TMP_IDS - 1; i++)
        ASSERT_NE(snGetTmpClsID(), SN_TMP_NONE);
    SnRteCb *t = nullptr;
    snCreateTempDest(&snRteCp, &snLnkSetCp, cl, &t, 0x3007);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->key.cmbLnkSetId, 0xFFFD);
    snCreateTempDest(&snRteCp, &snLnkSetCp, cl, &t, 0x3008);
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(printed("ignored: routing table full"));
    snFreeTmpClsID(0xFFFE);
    snFreeTmpClsID(0x1234);
    EXPECT_EQ(snGetTmpClsID(), SN_TMP_NONE);

    snInitTmpClsIDs(); // a cluster route without link sets makes nothing
    SnMngmt r = rout(0x3100, 99);
    ASSERT_EQ(cfg(r), SN_OK);
    snCreateTempDest(&snRteCp, &snLnkSetCp, route(0x3100), &t, 0x3101);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(snGetTmpClsID(), SN_TMP_FIRST);

    snInitTmpClsIDs(); // the copies come from an allocation that fails back
    sntest::world().failAllocAfter = 1;
    snCreateTempDest(&snRteCp, &snLnkSetCp, cl, &t, 0x3009);
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(printed("ignored: linkset table full"));
    EXPECT_EQ(snGetTmpClsID(), SN_TMP_FIRST);
    sntest::world().failAllocAfter = -1;
}

TEST_F(SnRm, PartialRouteSearchByMasksThenDpcZero)
{
    topo(1, SN_LT_ITU, 0, 0x3000);
    SnRteCb *r = nullptr;
    snFindPartialRoute(&snRteCp, &r, 0x3005, 0x1001, SN_DIR_REMOTE);
    EXPECT_EQ(r, route(0x3000));
    snCp.spCfg.nmbMasks = 0; // only the DPC-0 route is tried
    snFindPartialRoute(&snRteCp, &r, 0x3005, 0x1001, SN_DIR_REMOTE);
    EXPECT_EQ(r, nullptr);
    ASSERT_EQ(cfg(rout(0, 30)), SN_REFUSED) << "one route per combined link set";
    SnMngmt z = rout(0, 60);
    ASSERT_EQ(cfg(z), SN_OK);
    snFindPartialRoute(&snRteCp, &r, 0x3005, 0x1001, SN_DIR_REMOTE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->key.dpc, 0u);
}

TEST_F(SnRm, OwnRestartEndsOnTheLastTra)
{
    topo(0); // an ITU end point with two neighbours
    snCp.spCfg.rstReq = 1;
    ASSERT_EQ(snCp.nmbAdjSp, 2);
    snTrafPRCSigPRst(lnk(0));
    EXPECT_TRUE(snCp.spRst);
    EXPECT_TRUE(snSpTmrRunning(SN_TMR_T20));
    rec.posts.clear();
    snTrafPRCRstAllow(lnk(0));
    snTrafPRCRstAllow(lnk(0)); // a second TRA over one link set
    EXPECT_EQ(snCp.sts.traRx, 2u);
    EXPECT_EQ(snCp.TRAsRcvd, 1);
    EXPECT_TRUE(snCp.spRst);
    snTrafPRCRstAllow(lnk(1));
    EXPECT_FALSE(snCp.spRst) << "ended without waiting for T20";
    EXPECT_FALSE(snSpTmrRunning(SN_TMR_T20));
    EXPECT_EQ(codes(0), (std::vector<U8>{SN_TRA}));
    auto st = userStatus();
    ASSERT_FALSE(st.empty());
    EXPECT_EQ(st.front(), 6) << "restart ends, then the resumes";
}

TEST_F(SnRm, NoRestartMessagesWithoutRstReq)
{
    topo(0);
    snGenTRA(lnk(0));
    snGenTRW(lnk(0));
    EXPECT_TRUE(codes(0).empty());
    snTrafSRCRstWait(lnk(0));
    EXPECT_TRUE(printed("TRW received on an ITU link.  Ignoring."));
}

TEST_F(SnRm, AnsiRestartEndsWhenHalfTheLinksAreUp)
{
    topo(0, SN_LT_ANSI);
    snCp.spCfg.rstReq = 1;
    snTrafPRCSigPRst(lnk(0));
    EXPECT_EQ(codes(0), (std::vector<U8>{SN_TRW}));
    EXPECT_TRUE(snSpTmrRunning(SN_TMR_T22A));
    EXPECT_TRUE(snSpTmrRunning(SN_TMR_T26A));
    snCp.TRAsRcvd = static_cast<U8>(snCp.nmbAdjSp);
    snTrafPRCLnkAv(lnk(0));
    EXPECT_FALSE(snSpTmrRunning(SN_TMR_T22A));
    EXPECT_FALSE(snCp.spRst);
}

TEST_F(SnRm, TfpDuringTheRestartMarksWithoutPause)
{
    topo(0);
    snCp.spCfg.rstReq = 1;
    snCp.spRst = 1;
    block(30, 2)->state = 1; // link set 2 gives no access
    from(0, SN_TFP, SN_ROUT_TXPROHIB, 0x3003);
    EXPECT_EQ(route(0x3003)->state, 0);
    EXPECT_TRUE(userStatus().empty());
}

TEST_F(SnRm, IsolationAndANeighboursTrafficDuringTheRestart)
{
    topo(0);
    snCp.spCfg.rstReq = 1;
    snCheckResetRestart(lnk(0)); // link 1 still up: only link set 1's neighbour is lost
    EXPECT_FALSE(snCp.spRst);
    lnk(1)->state = LNK_FAILED;
    block(30, 1)->tfpFlg = 1;
    snCheckResetRestart(lnk(0)); // the last link: this point is isolated
    EXPECT_TRUE(snCp.spRst);
    EXPECT_TRUE(lnk(0)->emerg && lnk(1)->emerg);
    EXPECT_EQ(block(30, 1)->tfpFlg, 0) << "link-set status cleared";
    snRstUserTraffic(lnk(0)); // user traffic from a neighbour that sent no TRA yet
    EXPECT_EQ(snCp.TRAsRcvd, 1);
    snRstUserTraffic(lnk(0));
    EXPECT_EQ(snCp.TRAsRcvd, 1);
}

TEST_F(SnRm, TransferPointRestartUnderT18AndT20)
{
    topo(1);
    snCp.spCfg.rstReq = 1;
    snCp.spCfg.tmr.t18 = {1, 0, 10};
    SnMngmt r = rout(0x3FFF, 70); // a destination nobody reaches
    ASSERT_EQ(cfg(r), SN_OK);
    snTrafPRCSigPRst(lnk(0));
    EXPECT_TRUE(snSpTmrRunning(SN_TMR_T18));
    EXPECT_TRUE(snSpTmrRunning(SN_TMR_T20));
    tick(1);
    for (int i = 0; i < 11; i++)
        snTqTickSp(); // T18: TFP for it toward every neighbour
    EXPECT_EQ(codes(0), (std::vector<U8>{SN_TFP}));
    EXPECT_EQ(codes(1), (std::vector<U8>{SN_TFP}));
    EXPECT_TRUE(snCp.spRst);
    rec.posts.clear();
    for (int i = 0; i < 30; i++)
        snTqTickSp(); // T20: the restart ends, TRA on each link set, the users told
    EXPECT_FALSE(snCp.spRst);
    EXPECT_EQ(codes(0).back(), SN_TRA);
    EXPECT_EQ(codes(1).back(), SN_TRA);
    ASSERT_FALSE(userStatus().empty());
    EXPECT_EQ(userStatus().front(), 6);
}

// The first link toward an inaccessible neighbour available with rstReq: the neighbour is
// taken as restarting and followed from here: ITU under T21, the transfer point's TFPs and TRA
// on the link, no TRA counted as received; T21 running out ends it and makes it accessible.
TEST_F(SnRm, NeighboursRestartFollowedUnderT21)
{
    topo(1);
    snCp.spCfg.rstReq = 1;
    SnMngmt r = rout(0x3FFF, 70); // a destination nobody reaches
    ASSERT_EQ(cfg(r), SN_OK);
    SnRteCb *adj = route(0x2002);
    adj->state = 0;
    adj->tmr.t21 = {1, 0, 5};
    snTrafSRCAdjRst(lnk(0));
    EXPECT_TRUE(adj->rstFlg);
    EXPECT_EQ(adj->pcbToAdjRstSP, lnk(0));
    EXPECT_TRUE(snRteTmrRunning(SN_TMR_T21, adj));
    EXPECT_EQ(codes(0), (std::vector<U8>{SN_TFP, SN_TRA})) << "TFP for 0x3FFF, then TRA";
    EXPECT_EQ(snCp.sts.traTx, 1u);
    EXPECT_EQ(snCp.sts.traRx, 0u);
    EXPECT_EQ(snCp.TRAsRcvd, 0);
    EXPECT_EQ(adj->state, 0) << "not before its restart ends";
    tick(6);
    EXPECT_FALSE(adj->rstFlg);
    EXPECT_EQ(adj->state, 1);
}

// ANSI: T28 unless its TRW came already, TRW with the transfer point's TFPs and TRA; a TRA that
// came before ends the neighbour's restart at once.
TEST_F(SnRm, AnsiNeighboursRestartUnderT28OrEndedByAnEarlierTra)
{
    topo(1, SN_LT_ANSI);
    snCp.spCfg.rstReq = 1;
    SnRteCb *adj = route(0x2002);
    adj->state = 0;
    adj->tmr.t28 = {1, 0, 50};
    snTrafSRCAdjRst(lnk(0));
    EXPECT_TRUE(adj->rstFlg);
    EXPECT_TRUE(snRteTmrRunning(SN_TMR_T28A, adj));
    std::vector<U8> c = codes(0);
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c.front(), SN_TRW);
    EXPECT_EQ(c.back(), SN_TRA);

    clear();
    snEndRemoteRestart(adj);
    adj->state = 0;
    block(10, 1)->flags = 0x03; // its TRW and TRA came first
    snTrafSRCAdjRst(lnk(0));
    EXPECT_FALSE(snRteTmrRunning(SN_TMR_T28A, adj));
    EXPECT_FALSE(adj->rstFlg);
    c = codes(0);
    EXPECT_NE(std::find(c.begin(), c.end(), SN_TRA), c.end());
}

TEST_F(SnRm, NeighboursRestartEndsOnItsTra)
{
    topo(1);
    snCp.spCfg.rstReq = 1;
    SnRteCb *adj = route(0x2002);
    adj->rstFlg = 1;
    adj->pcbToAdjRstSP = lnk(0);
    adj->tmr.t21 = {1, 0, 50};
    snStartRteTmr(SN_TMR_T21, adj);
    snTrafPRCRstAllow(lnk(0));
    EXPECT_FALSE(adj->rstFlg);
    EXPECT_FALSE(snRteTmrRunning(SN_TMR_T21, adj));
    EXPECT_EQ(snCp.TRAsRcvd, 1);
    EXPECT_EQ(adj->state, 1);
}

// ANSI: a neighbour's TRA after this point's own restart ended (its own TRA sent, T29 running,
// T25 kept by the neighbour's TRWs) ends the neighbour's restart: it is accessible at once and
// the users get resume for it.
TEST_F(SnRm, AnsiNeighboursTraAfterTheOwnRestartMakesItAccessible)
{
    topo(0, SN_LT_ANSI);
    snCp.spCfg.rstReq = 1;
    SnRteCb *adj = route(0x2002);
    adj->state = 0;
    adj->tmr.t25 = {1, 0, 50};
    adj->tmr.t29 = {1, 0, 50};
    snStartRteTmr(SN_TMR_T25A, adj);
    snStartRteTmr(SN_TMR_T29A, adj);
    rec.posts.clear();
    snTrafPRCRstAllow(lnk(0));
    EXPECT_FALSE(snRteTmrRunning(SN_TMR_T25A, adj));
    EXPECT_EQ(adj->state, 1);
    std::vector<U8> st = userStatus();
    EXPECT_NE(std::find(st.begin(), st.end(), 2), st.end()) << "resume";
}

} // namespace
