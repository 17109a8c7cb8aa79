// The data path from MTP2: the shortest message of each variant, the header decoded before
// use, the link check, transparent delivery, and flow levels restarting transmission.

#include "sn_fixture.h"

#include "mtp3/sn_codec.h"
#include "mtp3/sn_li.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_ui.h"
#include "ss7/snt.h"

#include <vector>

namespace {

using Bytes = std::vector<U8>;
// Counts the messages handed down to MTP2 through recDat. It is a global, so SetUp zeroes it
// before each test.
int sentCount;

// Takes the place of MTP2's data request. The buffer is handed over with the call, so it is freed
// here once counted.
S16 recDat(Pst *, SpId, Buffer *m)
{
    sentCount++;
    SPutMsg(m);
    return ROK;
}

class SnLi : public sntest::SnTest {
protected:
    SnLnkCb *l = nullptr;
    void SetUp() override
    {
        SnTest::SetUp();
        ASSERT_EQ(SRegTsk(ENTSN, 1, 0x101, 0, snActvTskNew), ROK);
        sentCount = 0;
        snUiInstall();
        snHooks.sdtDatReq = recDat;
        ASSERT_EQ(cfg(gen()), SN_OK);
        ASSERT_EQ(cfg(lnkset(1, {{10, 0}})), SN_OK);
        ASSERT_EQ(cfg(dlsap(0, 1, 0)), SN_OK);
        ASSERT_EQ(cfg(nsap(0)), SN_OK);
        l = snLnkLstPtr[0];
        // The state is written directly, skipping the link test, so that the data tests start with
        // link 0 in service. Then usta is switched on because the tests count alarms, and with it
        // off they are not raised.
        l->state = LNK_ACTIVE;
        snInit.usta = 1;
    }
    // The octets go in as they stand on the link, SIO first and then the routing label. The
    // function under test takes the buffer over, so callers don't free it.
    static Buffer *msg(const Bytes &b)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
        return m;
    }
};

TEST_F(SnLi, ShortestMessageOfEachVariant)
{
    // The minimum depends on both keys: link type 2 needs 5 octets with dpcLen 0 but 8 with dpcLen
    // 1. For ITU 14-bit codes the 5 are one SIO octet and a four-octet label. The last two rows
    // give 0.
    struct Case {
        U8 lnkType, dpcLen, min;
    } cases[] = {{2, 0, 5}, {2, 1, 8}, {6, 0, 5}, {1, 1, 8}, {3, 0, 6}, {7, 2, 7}, {8, 2, 7},
                 {4, 0, 0}, {9, 1, 0}};
    for (auto &c : cases)
        EXPECT_EQ(snMinMsgLen(c.lnkType, c.dpcLen), c.min) << int(c.lnkType) << "/" << int(c.dpcLen);
    // ITU 14-bit: four octets are refused as invalid data, five go on to routing
    Pst p{};
    EXPECT_EQ(SnLiSdtDatInd(&p, 0, msg({0x85, 0x01, 0x02, 0x03})), RFAILED);
    EXPECT_EQ(alarms(SN_ALRM_INVDATA), 1);
    // The label octets, low octet first, make 0x04000777, whose low 14 bits are DPC 0x0777. No
    // route exists for it, so the message passes the length check, is counted as a routing error
    // and adds no second alarm.
    EXPECT_EQ(SnLiSdtDatInd(&p, 0, msg({0x85, 0x77, 0x07, 0x00, 0x04})), RFAILED); // no route
    EXPECT_EQ(alarms(SN_ALRM_INVDATA), 1);
    EXPECT_EQ(snCp.sts.msuDropRteErr, 1u);
    // The refused message counts as received too. The octet count leaves out the SIO, so 4 and 5
    // octets add 3 and 4.
    EXPECT_EQ(l->sts.msuRx, 2u);
    EXPECT_EQ(l->sts.sifOctRx, 3u + 4u);
}

TEST_F(SnLi, UnknownLinksAreRefused)
{
    Pst p{};
    // Link 8 gives 33 and link 3 gives 30, yet both raise the same alarm and log entry. The flow
    // indication for link 9 comes after the counts, so it has no part in them.
    EXPECT_EQ(SnLiSdtDatInd(&p, 8, msg({1, 2, 3, 4, 5})), 33);
    EXPECT_EQ(SnLiSdtDatInd(&p, 3, msg({1, 2, 3, 4, 5})), 30);
    EXPECT_EQ(alarms(SN_ALRM_INVLNK), 2);
    EXPECT_EQ(logged(12024), 2);
    EXPECT_EQ(SnLiSdtFlcInd(&p, 9, 0, 1), 33);
}

TEST_F(SnLi, FlowLevelsThreeThenOneRestartTransmission)
{
    Pst p{};
    // Level 3 holds transmission: snStartTx below leaves both messages on the queue.
    ASSERT_EQ(SnLiSdtFlcInd(&p, 0, 0, 3), ROK);
    // two messages wait on the link's queue while MTP2 is congested
    SQueueLast(msg({0x85, 0x03, 0x70, 0x00, 0x04, 0xAA}), &l->tq);
    SQueueLast(msg({0x85, 0x03, 0x70, 0x00, 0x04, 0xBB}), &l->tq);
    snStartTx(l);
    EXPECT_EQ(sentCount, 0);
    // Falling from 3 to 1 restarts sending by itself, and the whole queue goes out in this one
    // call.
    ASSERT_EQ(SnLiSdtFlcInd(&p, 0, 0, 1), ROK);
    EXPECT_EQ(sentCount, 2);
    EXPECT_EQ(l->flcLevel, 1);
    SQueueLast(msg({0x85, 0x03, 0x70, 0x00, 0x04, 0xCC}), &l->tq);
    ASSERT_EQ(SnLiSdtFlcInd(&p, 0, 0, 0), ROK); // from 1 to 0: no restart
    EXPECT_EQ(sentCount, 2);
    // With 1 as the third argument the indication is refused and logged. The 0xCC message is still
    // queued at this point, so the flush below frees it.
    EXPECT_EQ(SnLiSdtFlcInd(&p, 0, 1, 0), 1);
    EXPECT_EQ(logged(12001), 1);
    SFlushQueue(&l->tq);
}

TEST_F(SnLi, TransparentModeGoesStraightToTheUser)
{
    snCp.spCfg.transparentMode = 1;
    Pst p{};
    // The label octets, low octet first, make 0x008C1001: the low 14 bits are DPC 0x1001, the next
    // 14 OPC 0x0230, the top four SLS 0.
    const Bytes isup = {0x85, 0x01, 0x10, 0x8C, 0x00, 0x42};
    EXPECT_EQ(SnLiSdtDatInd(&p, 0, msg(isup)), RFAILED); // nobody bound: silently dropped
    EXPECT_TRUE(rec.posts.empty());
    Pst u{};
    u.srcEnt = 20;
    u.srcInst = 1;
    // The user binds with suId 11, the 0x0B in the delivered message. Posts are cleared afterwards
    // so that only the data indication is counted.
    SnUiSntBndReq(&u, 11, 0, 0x85);
    rec.posts.clear();
    ASSERT_EQ(SnLiSdtDatInd(&p, 0, msg(isup)), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.event, EVTSNTUDATIND);
    // suId, OPC 0x0230, DPC 0x1001, SIO, SLS 0, then the user part alone
    EXPECT_EQ(rec.posts[0].content,
              (Bytes{0x00, 0x0B, 0, 0, 0x02, 0x30, 0, 0, 0x10, 0x01, 0x85, 0x00, 0x42}));
}

SnLnkCb *confirmed;
int activations;
S16 bindAndConfirm(Pst *, SuId suId, SpId)
{
    Pst p{};
    SnLiSdtBndCfm(&p, suId, 0); // a tightly coupled MTP2 answers inside the request
    return ROK;
}
// Only event 0 counts as an activation, while the link is recorded for any event.
void recAct(SnLnkCb *l, U8 evnt)
{
    confirmed = l;
    activations += evnt == 0;
}

TEST_F(SnLi, BindConfirmInsideTheBindRequest)
{
    snHooks.sdtBndReq = bindAndConfirm;
    snHooks.lnkActEvt = recAct;
    activations = 0;
    snCp.haState = SN_HA_STANDALONE;
    l->state = LNK_INACTIVE;
    l->suId = 0;
    // The link must already be in the binding state when the hook is called, since the confirm
    // arrives before the request returns. A state written after the hook would overwrite the
    // confirm's LNK_INACTIVE.
    SnLiSdtBndReq(l);
    EXPECT_EQ(l->state, LNK_INACTIVE) << "the confirm found state 5 and moved on";
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(confirmed, l);
    for (auto &t : l->timer)
        EXPECT_NE(t.tmrEvnt, SN_TMR_BND) << "T40 stopped";
    // a backup binds nothing
    snCp.haState = SN_HA_BACKUP;
    // Had the hook been called, it would have confirmed at once, so an unchanged activation count
    // shows that no request went out.
    SnLiSdtBndReq(l);
    EXPECT_EQ(activations, 1);
    // a confirm in another state is only printed
    Pst p{};
    l->state = LNK_FAILED;
    EXPECT_EQ(SnLiSdtBndCfm(&p, 0, 0), ROK);
    EXPECT_TRUE(printed("MTP3 received BndCfm when state != BINDING or ACTIVE"));
    EXPECT_EQ(SnLiSdtBndCfm(&p, 9, 0), 26);
}

TEST_F(SnLi, StatusIndications)
{
    Pst p{};
    EXPECT_EQ(SnLiSdtStaInd(&p, 0, 7, 0), 1);
    EXPECT_EQ(logged(12023), 1);
    EXPECT_EQ(alarms(SN_ALRM_INVLNK), 1);
    EXPECT_EQ(SnLiSdtStaInd(&p, 0, 0, 0), ROK);
    EXPECT_EQ(alarms(SN_ALRM_RMTBLKD), 1);
    EXPECT_EQ(SnLiSdtStaInd(&p, 0, 1, 0), ROK); // not remotely blocked: nothing
    EXPECT_EQ(alarms(SN_ALRM_RMTUNBLKD), 0);
    // The unblocked alarm depends on remBlkd, which the status 0 above did not leave set, so the
    // test sets it by hand.
    l->remBlkd = 1;
    EXPECT_EQ(SnLiSdtStaInd(&p, 0, 1, 0), ROK);
    EXPECT_EQ(alarms(SN_ALRM_RMTUNBLKD), 1);
    EXPECT_EQ(SnLiSdtStaInd(&p, 0, 2, 0), ROK);
}

} // namespace
