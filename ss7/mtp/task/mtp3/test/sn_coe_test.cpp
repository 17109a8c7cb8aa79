// One link of a two-link set fails during numbered traffic and comes back, through the whole
// layer as installed at start-up (link activation, availability, route control, changeover,
// changeback): the far end, which took what the failed link's MTP2 had acknowledged and then
// everything sent on the links, sees every flow complete, once, in order.

#include "sn_svc_fixture.h"

#include "mtp3/sn_co.h"
#include "mtp3/sn_li.h"
#include "mtp3/sn_rt.h"

#include <cstdio>
#include <map>

namespace {

using sntest::Bytes;
using sntest::Req;

class SnCoE : public sntest::SnSvc {
protected:
    void round(U8 seq)
    {
        for (U8 sls = 0; sls < 16; sls++) {
            Buffer *m = nullptr;
            ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
            SAddPstMsg(sls, m);
            SAddPstMsg(seq, m);
            snRouteMsg(snSapLstPtr[0], 0x1001, 0x2002, 5, 2, 0, sls, 0, m, SN_RT_USER);
        }
    }
    // The user messages handed to MTP2 on a link since the last look, raw.
    std::vector<Bytes> take(SpId n)
    {
        std::vector<Bytes> out;
        std::vector<Req> rest;
        for (Req &r : reqs) {
            PduHdr h{};
            SnLnkCb *l = snLnkLstPtr[n];
            bool user = r.kind == 'x' && r.spId == n &&
                        snParseHdr(r.msu.data(), static_cast<U16>(r.msu.size()), l->lnkType,
                                   l->dpcLen, &h) == ROK &&
                        h.si == 5;
            if (user)
                out.push_back(r.msu);
            else
                rest.push_back(r);
        }
        reqs = rest;
        return out;
    }
    void arrive(const std::vector<Bytes> &v)
    {
        for (const Bytes &b : v)
            far.push_back({b[b.size() - 2], b.back()});
    }
    void oneLinkFailsAndReturns(U8 lnkType, U8 dpcLen);
    std::vector<std::pair<U8, U8>> far;
};

TEST_F(SnCoE, OneLinkFailsAndReturnsWithNothingLostRepeatedOrOvertaken)
{
    struct Variant {
        const char *name;
        U8 lnkType, dpcLen;
    } variants[] = {{"ITU", SN_LT_ITU, SN_DPC14},
                    {"Japanese", SN_LT_JAPAN, SN_DPC16}};
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        TearDown();
        SetUp();
        far.clear();
        oneLinkFailsAndReturns(v.lnkType, v.dpcLen);
    }
}

void SnCoE::oneLinkFailsAndReturns(U8 lnkType, U8 dpcLen)
{
    ASSERT_NO_FATAL_FAILURE(build(2, 2, lnkType, dpcLen));
    for (int n = 0; n < 2; n++) {
        SnLnkCb *l = snLnkLstPtr[n];
        l->tmr.t2 = {1, 0, 10};
        l->tmr.t4 = {1, 0, 10};
        l->tmr.t5 = {1, 0, 10};
        l->tmr.t6 = {1, 0, 3};
        l->tmr.t31 = {1, 0, 20};
        bringUp(n);
        ASSERT_EQ(l->state, LNK_ACTIVE);
    }
    tick(4); // flows given back to the second link under controlled rerouting: T6 ends it
    reqs.clear();
    round(1);
    round(2);
    arrive(take(1));
    std::vector<Bytes> on0 = take(0);
    ASSERT_EQ(on0.size(), 16u);
    // the far end acknowledged the first six on link 0; the rest wait in its MTP2
    arrive(std::vector<Bytes>(on0.begin(), on0.begin() + 6));

    SnLiSdtDiscInd(nullptr, 0, 0); // link 0 fails
    ASSERT_EQ(snLnkLstPtr[0]->state, LNK_FAILED);
    round(3);
    SnLiSdtStaCfm(nullptr, 0, 1, 6); // the BSNT
    tick(2);
    auto coo = sentOf(SN_SI_SNM, SN_COO, 1);
    ASSERT_EQ(coo.size(), 1u);
    AllPdus coa{};
    coa.chngOvr.slc = 0;
    coa.chngOvr.fsn = 6;
    fromAdj(1, 0x2002, 0x1001, SN_SI_SNM, 0, SN_COA, coa);
    for (size_t k = 6; k < on0.size(); k++) // what the far end did not take, given back
        SnLiSdtDatCfm(nullptr, 0, k + 1 == on0.size() ? 1 : 0, make(on0[k]));
    round(4);
    arrive(take(1));
    EXPECT_TRUE(take(0).empty());

    bringUp(0); // back: CBD over link 1, the flows held on link 0 until the CBA
    ASSERT_EQ(snLnkLstPtr[0]->state, LNK_ACTIVE);
    auto cbd = sentOf(SN_SI_SNM, SN_CBD, 1);
    ASSERT_EQ(cbd.size(), 1u);
    round(5);
    arrive(take(1));
    EXPECT_TRUE(take(0).empty()) << "held behind the declaration";
    AllPdus cba{};
    cba.chngBck = cbd[0].p.chngBck;
    fromAdj(1, 0x2002, 0x1001, SN_SI_SNM, cbd[0].h.sls, SN_CBA, cba);
    round(6);
    arrive(take(1));
    std::vector<Bytes> back = take(0);
    EXPECT_FALSE(back.empty()) << "link 0's flows came back";
    arrive(back);

    std::map<U8, int> last;
    for (auto &[sls, seq] : far)
        EXPECT_EQ(seq, ++last[sls]) << "sls " << int(sls);
    for (U8 sls = 0; sls < 16; sls++)
        EXPECT_EQ(last[sls], 6) << "sls " << int(sls);
}

// The emergency and time-controlled forms lose what the failed link's MTP2 still held (Q.704
// allows it) and nothing else: no repeats, the order kept per SLS. The test reports how many.
TEST_F(SnCoE, EmergencyAndTimeControlledFormsLoseOnlyTheUnacknowledged)
{
    struct Case {
        const char *name;
        bool emergency; // else a remote processor outage and T1
    } cases[] = {{"emergency: no BSNT before T31, ECO and ECA", true},
                 {"time-controlled: remote processor outage, T1", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        far.clear();
        ASSERT_NO_FATAL_FAILURE(build(2));
        for (int n = 0; n < 2; n++) {
            SnLnkCb *l = snLnkLstPtr[n];
            l->tmr.t2 = {1, 0, 10};
            l->tmr.t6 = {1, 0, 3};
            l->tmr.t31 = {1, 0, 20};
            bringUp(n);
        }
        tick(4); // (T6 after the second link's flows came back to it)
        reqs.clear();
        round(1);
        round(2);
        arrive(take(1));
        std::vector<Bytes> on0 = take(0);
        arrive(std::vector<Bytes>(on0.begin(), on0.begin() + 6));
        if (c.emergency) {
            SnLiSdtDiscInd(nullptr, 0, 0);
            round(3);
            tick(21); // T31 without the BSNT
            auto eco = sentOf(SN_SI_SNM, SN_ECO, 1);
            ASSERT_EQ(eco.size(), 1u);
            AllPdus eca{};
            eca.echngOvr.slc = 0;
            fromAdj(1, 0x2002, 0x1001, SN_SI_SNM, 0, SN_ECA, eca);
        } else {
            SnLiSdtStaInd(nullptr, 0, 0, 0); // remote processor outage: no order can go
            round(3);
            tick(9); // T1
            EXPECT_TRUE(sentOf(SN_SI_SNM, SN_COO, 1).empty());
        }
        round(4);
        arrive(take(1));
        arrive(take(0));
        std::map<U8, int> last;
        int missing = 0;
        for (auto &[sls, seq] : far) {
            EXPECT_GT(seq, last[sls]) << "sls " << int(sls) << ": repeated or out of order";
            missing += seq - last[sls] - 1;
            last[sls] = seq;
        }
        for (U8 sls = 0; sls < 16; sls++)
            EXPECT_EQ(last[sls], 4) << "sls " << int(sls);
        EXPECT_LE(missing, 10) << "only what link 0's MTP2 held unacknowledged";
        std::printf("[ %s ] %d of 10 unacknowledged messages lost\n", c.name, missing);
    }
}

} // namespace
