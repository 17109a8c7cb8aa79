// The SS7 hardware resource on the line fixture, its two test ports crossed on the QE's stream:
// the software transmit queue behind a full ring, the completions that drain it, one transmit
// entry that completes several BDs, monitor events before frames, and the refused socket access.
#include <gtest/gtest.h>

#include <vector>

#include "linefx.h"
#include "mtp1test.h"
#include "plat/dev.h"
#include "plat/qe_line.h"
#include "plat/regmap/qe_mcc.h"
#include "rko/qe.h"
#include "rko/mtp1info.h"
#include "rko/ss7hw.h"
#include "rko/ss7lev1.h"

namespace {

using linefx::in_task;

class Ss7Hw : public mtp1test::Mtp1Test {
protected:
    void *a = nullptr, *b = nullptr;
    RESCTX *res = nullptr;

    void SetUp() override
    {
        mtp1test::Mtp1Test::SetUp();
        plat_qe_tdm_loop(PLAT_QE_LOOP_CROSS);
        in_task([&] {
            ASSERT_EQ(o.Attach(), 0u);
            ASSERT_EQ(mtp1test::DefinePort(1), 0u);
            ASSERT_EQ(mtp1test::DefinePort(2), 0u);
            a = o.Open(1);
            b = o.Open(2);
        });
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        res = ss7HwResTable[0];
        ASSERT_NE(res, nullptr);
    }
    void TearDown() override
    {
        plat_mcc_pacing(1);
        plat_qe_tdm_loop(PLAT_QE_LOOP_NONE);
        mtp1test::Mtp1Test::TearDown();
    }
    SS7HWPRIV *priv() { return static_cast<SS7HWPRIV *>(res->pResPrivate); }
    // Moves the board on until pred holds (at most ms milliseconds).
    bool until(const std::function<bool()> &pred, uint32_t ms)
    {
        for (uint32_t i = 0; i < ms && !pred(); i++)
            linefx::advance(1);
        return pred();
    }
};

TEST_F(Ss7Hw, SixtyFiveQueuedBehindAFullRingTheNextRefusedThenAllCompleteInOrder)
{
    UINT32 refused = 0, failBefore = res->txFail;
    ASSERT_NE(ss7Lev1CPort(1), nullptr);
    UINT32 fullBefore = ss7Lev1CPort(1)->txFull;
    in_task([&] {
        for (UINT32 tag = 1; tag <= SS7_TX_BDS + SS7HW_TXQ_MAX; tag++) {
            RXTXD *d = o.Unit(3, tag);
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(mtp1CommTx(a, d), 0u) << tag;
            EXPECT_EQ(d->ifNum, 1u);
        }
        EXPECT_EQ(priv()->rxtxdQue.queue.lcount, SS7HW_TXQ_MAX);
        RXTXD *d = o.Unit(3, 999);
        refused = mtp1CommTx(a, d);
        free_mem(d);   // refused: still the caller's
    });
    EXPECT_EQ(refused, MTP1_ERR_TX_FULL);
    EXPECT_EQ(res->txFail, failBefore + 1);
    EXPECT_EQ(res->txFailLastReason, MTP1_ERR_TX_FULL);
    EXPECT_EQ(res->txFailLastParam, SS7HW_TXQ_MAX);
    EXPECT_EQ(ss7Lev1CPort(1)->txFull, fullBefore + 1); // the channel's count of a full ring
    // each completion refills the ring from the queue's head, as long as the ring has room
    ASSERT_TRUE(until([&] { return o.tx.size() >= 20; }, 2000));
    EXPECT_GT(priv()->rxtxdQue.queue.lcount, 0u);
    EXPECT_LT(priv()->rxtxdQue.queue.lcount, SS7HW_TXQ_MAX);
    ASSERT_TRUE(until([&] { return o.tx.size() == SS7_TX_BDS + SS7HW_TXQ_MAX; }, 5000));
    for (size_t i = 0; i < o.tx.size(); i++) {
        EXPECT_EQ(o.tx[i].tag, i + 1) << i;
        EXPECT_EQ(o.tx[i].status, 0u) << i;
        EXPECT_EQ(o.tx[i].chan, a);
    }
    EXPECT_EQ(priv()->rxtxdQue.queue.lcount, 0u);
    EXPECT_EQ(res->txFrames, SS7_TX_BDS + SS7HW_TXQ_MAX);
    EXPECT_EQ(res->txBytes, 3u * (SS7_TX_BDS + SS7HW_TXQ_MAX));
    // the far port received them (its FISU filter keeps the repeats of one FISU out)
    EXPECT_GE(o.rx.size(), 1u);
    EXPECT_EQ(o.rx[0].chan, b);
}

TEST_F(Ss7Hw, OneTransmitEntryCompletesThreeBdsInRingOrderInOneRun)
{
    std::vector<UINT32> seenOut;
    plat_mcc_pacing(0);
    in_task([&] {
        for (UINT32 tag = 1; tag <= 3; tag++)
            ASSERT_EQ(mtp1CommTx(a, o.Unit(8 + tag, tag)), 0u);
        // all three leave before the owner runs its service event again
        plat_qe_line_poll();
    });
    ASSERT_TRUE(until([&] { return o.tx.size() == 3; }, 100));
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(o.tx[i].tag, i + 1);
    // one entry in hand gave all three: the service event counted them in one pass
    EXPECT_EQ(priv()->stats.svcTx, 3u);
}

TEST_F(Ss7Hw, AReceiveEntryWithSuermAndFrameNotifiesTheSuermFirst)
{
    plat_mcc_pacing(0);
    std::vector<char> order;
    o.order = &order;
    bool marked = false;
    in_task([&] {
        ASSERT_EQ(mtp1CommTx(a, o.Unit(9, 1)), 0u);
        // the unit crosses; a register read lets the interrupt handler copy the frame's entry to
        // the work ring, where it waits for this task's service event: it gets the SUERM bit too
        SS7_WORK_RING *w = &priv()->workRing;
        for (int i = 0; i < 20 && !marked; i++) {
            plat_qe_line_poll();
            (void)plat_reg_read32(qeGetMccGeneral(0) + QE_MCC_MCCM);
            for (UINT32 k = w->rxNextOut; k != w->rxNextIn; k = (k + 1) % SS7_WORK_SLOTS) {
                if ((w->rxRing[k] & SS7_INT_RXF) != 0) {
                    w->rxRing[k] |= SS7_INT_SUERM;
                    marked = true;
                    break;
                }
            }
        }
    });
    ASSERT_TRUE(marked);
    ASSERT_TRUE(until([&] { return !o.rx.empty(); }, 50));
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[order.size() - 2], 's');
    EXPECT_EQ(order.back(), 'r');
    EXPECT_EQ(o.suerm, 1);
    EXPECT_EQ(o.lastChan, b);
}

TEST_F(Ss7Hw, SocketAccessIsRefusedAsTightlyCoupled)
{
    UINT32 st = 0, st2 = 0;
    in_task([&] {
        res->resEnableVSock(res_handle(res), 0, &st);
        res->resDisableVSock(res_handle(res), 0, &st2);
    });
    EXPECT_EQ(st, MTP1_ERR_VSOCK);
    EXPECT_EQ(st2, MTP1_ERR_VSOCK);
    EXPECT_EQ(kfx::log_count("VSOCK access disabled", "ss7hwEnableVSock"), 1)
        << kfx::log_dump();
    EXPECT_EQ(res->state, (UINT32)RES_STATE_ACTIVE);
    EXPECT_STREQ(res->resName, "SS7HW-1");
    EXPECT_EQ(res->resType, (UINT32)RESTYPE_SS7HW);
}

TEST_F(Ss7Hw, APortWhoseMccHasNoResourceIsRefusedBeforeAnyContext)
{
    UINT32 st = 0;
    in_task([&] {
        ss7HwResTable[0] = nullptr;
        st = mtp1CommStartSuerm(a);
        ss7HwResTable[0] = res;
    });
    EXPECT_EQ(st, MTP1_ERR_INVALID);
    EXPECT_EQ(kfx::log_count("MCC 0 has no SS7 resource attached", "ss7Comm_GetResource"), 1);
}

TEST_F(Ss7Hw, AbortHandsTheRingBackWithTheAbortStatusAfterTheCall)
{
    size_t during = 0;
    in_task([&] {
        for (UINT32 tag = 1; tag <= 5; tag++)
            ASSERT_EQ(mtp1CommTx(a, o.Unit(20, tag)), 0u);
        EXPECT_EQ(mtp1CommTxAbort(a), 0u);
        during = o.tx.size();
    });
    EXPECT_EQ(during, 0u);
    ASSERT_TRUE(until([&] { return o.tx.size() == 5; }, 200));
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(o.tx[i].tag, i + 1);
        EXPECT_EQ(o.tx[i].status, MTP1_ERR_ABORTED);
    }
    EXPECT_EQ(priv()->stats.stuckTx, 1u);
    EXPECT_EQ(mtp1InfoGet()->taskPktPerf.txCounter, 5u);
}

}  // namespace

namespace {

TEST_F(Ss7Hw, AChannelWhosePortAFailedBounceFreedCanBeDisabledAndEnabledAgain)
{
    UINT32 other = 0, dis = 1, ena = 1;
    in_task([&] {
        // what a failed bounce leaves: the level-1 port free, the record still enabled
        ASSERT_EQ(ss7Lev1DisableChannel(ss7Lev1CPort(1)->ss7ctx, 1), 0u);
        other = mtp1CommStartSuerm(a);
        dis = mtp1CommDisableChan(a);
        ena = mtp1CommEnableChan(a);
    });
    EXPECT_EQ(other, MTP1_ERR_INVALID);
    EXPECT_EQ(dis, 0u);
    EXPECT_EQ(ena, 0u);
    EXPECT_EQ(static_cast<MTP1_CHAN *>(a)->mChanState, 2u);
    EXPECT_NE(ss7Lev1CPort(1), nullptr);
}

TEST_F(Ss7Hw, ThePacketRateBucketsFillOnceASecond)
{
    in_task([&] {
        for (UINT32 tag = 1; tag <= 5; tag++)
            ASSERT_EQ(mtp1CommTx(a, o.Unit(9, tag)), 0u);
    });
    ASSERT_TRUE(until([&] { return o.tx.size() == 5; }, 500));
    linefx::advance(1100);
    MTP1INFO *info = mtp1InfoGet();
    EXPECT_EQ(info->isrPktPerf.perfIdx, 1u);
    EXPECT_GE(info->isrPktPerf.txPerfBuckets[1], 1u);
    EXPECT_GE(info->isrPktPerf.rxPerfBuckets[1], 1u);
    linefx::advance(1000);
    EXPECT_EQ(info->isrPktPerf.perfIdx, 2u);
    EXPECT_EQ(info->isrPktPerf.txPerfBuckets[2], 0u);   // a quiet second
}

}  // namespace
