// MTP3's SDT requests by selector (packed with the one codec, direct, stub, refused), MTP2's
// packed confirms and indications read back, and the handlers MTP3 has for each of them.

#include "sn_fixture.h"

#include "mtp3/sn_co.h"
#include "mtp3/sn_li.h"
#include "mtp3/sn_sdt.h"

#include <vector>

namespace {

using Bytes = std::vector<U8>;

int directCalls;
S16 dBnd(Pst *, SuId, SpId) { return directCalls++, ROK; }
S16 dUbnd(Pst *, SpId, Reason) { return directCalls++, ROK; }
S16 dCon(Pst *, SpId, U8) { return directCalls++, ROK; }
S16 dDisc(Pst *, SpId, Reason) { return directCalls++, ROK; }
S16 dDiscRsp(Pst *, SpId) { return directCalls++, ROK; }
S16 dDat(Pst *, SpId, Buffer *m)
{
    SPutMsg(m);
    return directCalls++, ROK;
}
S16 dFlc(Pst *, SpId, S16, U8) { return directCalls++, ROK; }
S16 dSta(Pst *, SpId, S16, U32) { return directCalls++, ROK; }
S16 dStaRsp(Pst *, SpId, U32) { return directCalls++, ROK; }
const SnSdtDirect kDirect = {dBnd, dUbnd, dCon, dDisc, dDiscRsp, dDat, dFlc, dFlc, dSta, dStaRsp};

std::vector<U8> actEvents;
void recAct(SnLnkCb *, U8 e) { actEvents.push_back(e); }

class SnSdt : public sntest::SnTest {
protected:
    SnLnkCb *l = nullptr;
    void SetUp() override
    {
        SnTest::SetUp();
        ASSERT_EQ(SRegTsk(ENTSN, 1, 0x101, 0, snActvTskNew), ROK);
        ASSERT_EQ(cfg(gen()), SN_OK);
        ASSERT_EQ(cfg(lnkset(1, {{10, 0}})), SN_OK);
        ASSERT_EQ(cfg(dlsap(0, 1, 0)), SN_OK);
        l = snLnkLstPtr[0];
        snInit.usta = 1;
        directCalls = 0;
        actEvents.clear();
        snSdtInstall(&kDirect);
        snHooks.lnkActEvt = recAct;
        rec.posts.clear();
    }
    static Buffer *msg(const Bytes &b)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
        return m;
    }
    // every request once on a post with `selector`
    void allRequests(U8 selector)
    {
        Pst p = l->ctrlPst;
        p.selector = selector;
        snSdtBndReq(&p, 0, 0);
        snSdtUBndReq(&p, 0, 1);
        snSdtConReq(&p, 0, SDT_CON_L1_NORM);
        snSdtDiscReq(&p, 0, SDT_DISC_L1);
        snSdtDiscRsp(&p, 0);
        snSdtDatReq(&p, 0, msg({0x83, 1, 2}));
        snSdtFlcReq(&p, 0, 0, 1);
        snSdtFlcRsp(&p, 0, 0, 1);
        snSdtStaReq(&p, 0, SDT_STAREQ_RETRIEVE, 0x123456);
        snSdtStaRsp(&p, 0, 1);
    }
};

TEST_F(SnSdt, PackedRequestsCarryTheirFields)
{
    allRequests(0);
    const Event want[] = {EVTSDTBNDREQ,  EVTSDTUBNDREQ, EVTSDTCONREQ, EVTSDTDISCREQ,
                          EVTSDTDISCRSP, EVTSDTDATREQ,  EVTSDTFLCREQ, EVTSDTFLCRSP,
                          EVTSDTSTAREQ,  EVTSDTSTARSP};
    ASSERT_EQ(rec.posts.size(), 10u);
    EXPECT_EQ(directCalls, 0);
    for (size_t i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        const sstest::Posted &p = rec.posts[i];
        EXPECT_EQ(p.pst.event, want[i]);
        EXPECT_EQ(p.pst.dstEnt, l->ctrlPst.dstEnt);
        Buffer *m = msg(p.content);
        SdtPrim r;
        ASSERT_EQ(sdtUnpack(p.pst.event, m, &r), ROK);
        MsgLen left = 0;
        SFndLenMsg(m, &left);
        EXPECT_EQ(left, want[i] == EVTSDTDATREQ ? 3 : 0);
        if (want[i] == EVTSDTSTAREQ) {
            EXPECT_EQ(r.sta, 0x123456u);
        } else if (want[i] == EVTSDTCONREQ) {
            EXPECT_EQ(r.status, SDT_CON_L1_NORM);
        } else if (want[i] == EVTSDTFLCREQ) {
            EXPECT_EQ(r.level, 1);
        }
        SPutMsg(m);
    }
}

TEST_F(SnSdt, OtherSelectors)
{
    allRequests(2);
    EXPECT_EQ(directCalls, 10);
    EXPECT_TRUE(rec.posts.empty());
    allRequests(1); // the packer, which posts only with selector 0
    EXPECT_TRUE(rec.posts.empty());
    for (ErrCode n : {12482, 12483, 12484, 12485, 12486, 12487, 12488}) {
        bool seen = false;
        for (auto &e : rec.errors)
            seen |= static_cast<ErrCode>(e.first) == n && e.second == 1;
        EXPECT_TRUE(seen) << n;
    }
    allRequests(3); // the stubs only log; flow control has none
    for (ErrCode n : {12565, 12566, 12567, 12568, 12569, 12571})
        EXPECT_GE(logged(n), 1) << n;
    Pst p = l->ctrlPst;
    p.selector = 3;
    EXPECT_EQ(snSdtFlcReq(&p, 0, 0, 1), 1);
    p.selector = 7;
    EXPECT_EQ(snSdtDatReq(&p, 0, msg({1})), 1);
    snSdtInstall(nullptr); // no MTP2 in this module
    p.selector = 2;
    EXPECT_EQ(snSdtConReq(&p, 0, 0), 1);
    EXPECT_EQ(directCalls, 10);
    EXPECT_TRUE(rec.posts.empty());
}

TEST_F(SnSdt, PackedConfirmsAndIndicationsReachTheirHandlers)
{
    Pst p{};
    p.dstEnt = ENTSN;
    p.dstInst = 1;
    p.srcEnt = ENTSD;
    p.event = EVTSDTBNDCFM;
    l->state = LNK_WAITBND; // as the bind request leaves it
    EXPECT_EQ(snActvTskNew(&p, msg({0, 0, 0, 0})), ROK);
    EXPECT_EQ(l->state, LNK_INACTIVE);
    EXPECT_EQ(actEvents, std::vector<U8>{0});
    p.event = EVTSDTCONCFM;
    EXPECT_EQ(snActvTskNew(&p, msg({0, 0})), ROK);
    EXPECT_EQ(actEvents, (std::vector<U8>{0, 11}));
    p.event = EVTSDTDISCIND; // DiscInd(0, T7): disconnected, and the answer goes back packed
    l->ctrlPst.selector = 0;
    EXPECT_EQ(snActvTskNew(&p, msg({0, 0, 0, 3})), ROK);
    EXPECT_EQ(actEvents, (std::vector<U8>{0, 11, 12}));
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.event, EVTSDTDISCRSP);
    // short, unknown and request events are logged and freed
    p.event = EVTSDTSTACFM;
    EXPECT_EQ(snActvTskNew(&p, msg({0, 0, 0})), RFAILED);
    EXPECT_EQ(logged(12489), 1);
    p.event = EVTSDTCONREQ;
    EXPECT_EQ(snSdtEvent(&p, msg({0, 0, 0, 0, 2})), RFAILED);
    EXPECT_EQ(logged(12442), 1);
    p.event = EVTSDTDATIND; // a data indication for an empty link: freed too
    EXPECT_EQ(snActvTskNew(&p, msg({0, 7, 0x85, 1, 2, 3, 4, 5})), 30);
}

S16 ubnds;
S16 recUbnd(Pst *, SpId, Reason r) { return ubnds = r, ROK; }

TEST_F(SnSdt, TheHandlersOfEachConfirm)
{
    Pst p{};
    EXPECT_EQ(SnLiSdtUBndCfm(&p, 9), 26);
    EXPECT_EQ(SnLiSdtConCfm(&p, 5), 26);
    EXPECT_EQ(SnLiSdtDiscCfm(&p, 9), 33);
    EXPECT_EQ(SnLiSdtDatCfm(&p, 9, 0, msg({1})), 33);
    EXPECT_EQ(SnLiSdtFlcCfm(&p, 5, 0, 0), 30);
    // outside a retrieval a retrieved message is not wanted
    EXPECT_EQ(SnLiSdtDatCfm(&p, 0, 2, msg({1, 2})), ROK);
    l->coSt = SN_CO_RETRIEVING; // changeover is not here yet: logged and freed
    EXPECT_EQ(SnLiSdtDatCfm(&p, 0, 0, msg({1, 2})), RFAILED);
    EXPECT_EQ(logged(12017), 1);
    EXPECT_EQ(SnLiSdtStaCfm(&p, 0, 7, 0), 1);
    EXPECT_EQ(logged(12025), 1);
    EXPECT_EQ(SnLiSdtStaCfm(&p, 0, 1, 0x55), ROK);
    EXPECT_EQ(SnLiSdtStaInd(&p, 0, SDT_IND_RPR, 0), ROK);
    l->ctrlPst.selector = 0;
    rec.posts.clear();
    EXPECT_EQ(SnLiSdtStaInd(&p, 0, SDT_IND_RPR, 0), ROK);
    ASSERT_EQ(rec.posts.size(), 1u); // the answer stops MTP2's repetition
    EXPECT_EQ(rec.posts[0].pst.event, EVTSDTSTARSP);
    // a link being removed is unbound once disconnected and freed once unbound
    snHooks.sdtUBndReq = recUbnd;
    ubnds = 0;
    l->lnkToBeRem = 1;
    EXPECT_EQ(SnLiSdtDiscCfm(&p, 0), ROK);
    EXPECT_EQ(ubnds, 1);
    SQueueLast(msg({1, 2, 3}), &l->tq); // still queued: freed with the link
    snStartLnkTmr(l, SN_TMR_BND, &l->tmr.t40);
    EXPECT_EQ(SnLiSdtUBndCfm(&p, 0), ROK);
    EXPECT_EQ(snLnkLstPtr[0], nullptr);
}

} // namespace
