// The MTP1 channel API on the kernel fixture: the channel check of every operation in its order,
// the channel records by port, the configuration's life, SUERM polls and a start-up that fails.
#include <gtest/gtest.h>

#include <functional>
#include <string.h>
#include <vector>

#include "kfixture.h"
#include "linefx.h"
#include "mtp1_int.h"
#include "mtp1comm.h"
#include "mtp1test.h"
#include "rko/gpmem.h"
#include "rko/mtp1info.h"
#include "rko/restype.h"
#include "rko/ss7hw.h"
#include "rko/vsock.h"

using mtp1test::Owner;

namespace {

struct Op {
    const char *name;
    UINT32 state;   // the state the operation requires
    std::function<UINT32(void *)> call;
};

std::vector<Op> Ops(RXTXD *d)
{
    return {
        {"mtp1CommConfigChan", 1, [](void *c) { MTP1CFG cfg{}; return mtp1CommConfigChan(c, &cfg); }},
        {"mtp1CommEnableChan", 1, [](void *c) { return mtp1CommEnableChan(c); }},
        {"mtp1CommDestroyChan", 1, [](void *c) { return mtp1CommDestroyChan(c); }},
        {"mtp1CommDisableChan", 2, [](void *c) { return mtp1CommDisableChan(c); }},
        {"mtp1CommTx", 2, [d](void *c) { return mtp1CommTx(c, d); }},
        {"mtp1CommTxAbort", 2, [](void *c) { return mtp1CommTxAbort(c); }},
        {"mtp1CommRxClr", 2, [](void *c) { return mtp1CommRxClr(c); }},
        {"mtp1CommStartAerm", 2, [](void *c) { return mtp1CommStartAerm(c, 4); }},
        {"mtp1CommStopAerm", 2, [](void *c) { return mtp1CommStopAerm(c); }},
        {"mtp1CommStartSuerm", 2, [](void *c) { return mtp1CommStartSuerm(c); }},
        {"mtp1CommStopSuerm", 2, [](void *c) { return mtp1CommStopSuerm(c); }},
        {"mtp1CommCheckSuerm", 2, [](void *c) { return mtp1CommCheckSuerm(c); }},
    };
}

class Mtp1Comm : public mtp1test::Mtp1Test {};

TEST_F(Mtp1Comm, EveryChannelOperationChecksOwnerThenHandleThenState)
{
    linefx::in_task([&] {
        RXTXD dummy{};
        MTP1_CHAN fake{};
        fake.mChanId = MTP1_CHAN_ID;
        fake.mChanState = 1;
        // no owner: 0x17000017 with its log line under the operation's name, before anything else
        for (const Op &op : Ops(&dummy)) {
            EXPECT_EQ(op.call(&fake), MTP1_ERR_NO_OWNER) << op.name;
            EXPECT_EQ(op.call(nullptr), MTP1_ERR_NO_OWNER) << op.name;
            EXPECT_GE(kfx::log_count("NO MTP1 owner attached", op.name), 1) << op.name;
        }
        ASSERT_EQ(o.Attach(), 0u);
        void *created = mtp1CommCreateChan(&o, 5);
        ASSERT_NE(created, nullptr);
        MTP1_CHAN enabled = fake;
        enabled.mChanState = 2;
        for (const Op &op : Ops(&dummy)) {
            // a null handle: 0x17000002
            EXPECT_EQ(op.call(nullptr), MTP1_ERR_INVALID) << op.name;
            // the wrong state: 0x17000003, and the record is not touched
            void *wrong = op.state == 1 ? static_cast<void *>(&enabled) : created;
            MTP1_CHAN before = *static_cast<MTP1_CHAN *>(wrong);
            EXPECT_EQ(op.call(wrong), MTP1_ERR_STATE) << op.name;
            EXPECT_EQ(memcmp(&before, wrong, sizeof before), 0) << op.name;
        }
        // the wrong-state refusals write nothing to the log
        EXPECT_EQ(kfx::log_count("state"), 0) << kfx::log_dump();
    });
}

TEST_F(Mtp1Comm, ChannelRecordsByPortNumber)
{
    linefx::in_task([&] {
        EXPECT_EQ(mtp1CommCreateChan(nullptr, 1), nullptr);   // nobody attached yet
        ASSERT_EQ(o.Attach(), 0u);
        // 255 is a record of the table, but level 1 knows no such port
        MTP1_CHAN *c255 = static_cast<MTP1_CHAN *>(mtp1CommCreateChan(&o, 255));
        ASSERT_NE(c255, nullptr);
        EXPECT_EQ(c255->mChanId, MTP1_CHAN_ID);
        EXPECT_EQ(c255->mChanState, 1u);
        EXPECT_EQ(c255->ownerKey, &o);
        EXPECT_EQ(mtp1CommCtl->chanTable[255], c255);
        MTP1CFG cfg = mtp1test::Config(255, nullptr);
        EXPECT_EQ(mtp1CommConfigChan(c255, &cfg), 0u);
        EXPECT_EQ(mtp1CommEnableChan(c255), MTP1_ERR_NO_PORT);
        EXPECT_EQ(c255->mChanState, 1u);
        // 256 is past the table
        EXPECT_EQ(mtp1CommCreateChan(&o, 256), nullptr);
        EXPECT_EQ(kfx::log_count("port number 256 invalid", "mtp1CommCreateChan"), 1);
        // a second record for a port, also after a destroy, is refused
        void *c7 = mtp1CommCreateChan(&o, 7);
        ASSERT_NE(c7, nullptr);
        EXPECT_EQ(mtp1CommCreateChan(&o, 7), nullptr);
        EXPECT_EQ(mtp1CommDestroyChan(c7), 0u);
        EXPECT_EQ(mtp1CommCtl->chanTable[7], c7);
        EXPECT_EQ(mtp1CommCreateChan(&o, 7), nullptr);
        EXPECT_EQ(kfx::log_count("MTP1 channel for port number 7 already exists"), 2);
        // a second owner is refused and the first keeps its callbacks and channels
        MTP1_ATTACH_CTL other{};
        EXPECT_EQ(mtp1CommAttach(&other), MTP1_ERR_OWNED);
        EXPECT_EQ(mtp1CommCtl->attachCtl.rxNotif, o.ctl.rxNotif);
        EXPECT_EQ(mtp1CommCtl->chanTable[7], c7);
    });
}

TEST_F(Mtp1Comm, ConfigurationOfAnEnabledChannelIsRefusedAndKept)
{
    linefx::in_task([&] {
        ASSERT_EQ(o.Attach(), 0u);
        ASSERT_EQ(mtp1test::DefinePort(1), 0u);
        void *c = o.Open(1);
        ASSERT_NE(c, nullptr);
        MTP1CFG other = mtp1test::Config(1, o.pool);
        other.sigthresh = 99;
        EXPECT_EQ(mtp1CommConfigChan(c, &other), MTP1_ERR_STATE);
        EXPECT_EQ(static_cast<MTP1_CHAN *>(c)->mtp1Cfg.sigthresh, 256u);
        // disabled, it takes the new configuration, and destroy keeps the record for its port
        EXPECT_EQ(mtp1CommDisableChan(c), 0u);
        EXPECT_EQ(mtp1CommConfigChan(c, &other), 0u);
        EXPECT_EQ(static_cast<MTP1_CHAN *>(c)->mtp1Cfg.sigthresh, 99u);
        EXPECT_EQ(mtp1CommDestroyChan(c), 0u);
        EXPECT_EQ(mtp1CommEnableChan(c), 0u);
        EXPECT_EQ(static_cast<MTP1_CHAN *>(c)->mChanState, 2u);
    });
}

TEST_F(Mtp1Comm, SuermPollNotifiesInsideTheCallWhenTheCountStands)
{
    linefx::in_task([&] {
        ASSERT_EQ(o.Attach(), 0u);
        ASSERT_EQ(mtp1test::DefinePort(1), 0u);
        void *c = o.Open(1);
        ASSERT_NE(c, nullptr);
        // stopped: nothing to poll
        EXPECT_EQ(mtp1CommCheckSuerm(c), 0u);
        EXPECT_EQ(o.suerm, 0);
        // running on a quiet line: each poll finds the same count and notifies at once
        ASSERT_EQ(mtp1CommStartSuerm(c), 0u);
        EXPECT_EQ(mtp1CommCheckSuerm(c), 0u);
        EXPECT_EQ(o.suerm, 1);
        EXPECT_EQ(o.lastChan, c);
        EXPECT_EQ(mtp1CommCheckSuerm(c), 0u);
        EXPECT_EQ(o.suerm, 2);
        EXPECT_EQ(mtp1CommStopSuerm(c), 0u);
        EXPECT_EQ(mtp1CommCheckSuerm(c), 0u);
        EXPECT_EQ(o.suerm, 2);
    });
}

TEST_F(Mtp1Comm, AFailedStartUpLeavesMtp1Unowned)
{
    linefx::in_task([&] {
        // type 18 taken already: the resource registration of start-up fails
        GPLQ q1{}, q2{};
        ASSERT_EQ(registerResource(RESTYPE_SS7HW, ss7hwCreate, nullptr, rko_task_getcurr(), &q1, &q2),
                  0u);
        UINT32 st = o.Attach();
        EXPECT_NE(st, 0u);
        EXPECT_EQ(mtp1CommCtl, nullptr);
        EXPECT_EQ(mtp1CommCreateChan(&o, 1), nullptr);
        EXPECT_GE(kfx::log_count("register of SS7 resource failed", "registerMTP1Resources"), 1);
        EXPECT_GE(kfx::log_count("Register MTP1 Resources Error", "mtp1Startup"), 1);
    });
}

TEST_F(Mtp1Comm, NotificationWithoutTakerFreesTheDescriptorAndSaysSoOnce)
{
    linefx::in_task([&] {
        ASSERT_EQ(o.Attach(), 0u);
        UINT32 lost = mtp1NotifStats.lostRx;
        for (int i = 0; i < 3; i++) {
            RXTXD *d = rxtxd_allocate(o.pool);
            ASSERT_NE(d, nullptr);
            mtp1CommRxNotif(9, d, 0);   // no record for port 9
            EXPECT_NE(d->txdId, RXTXD_TXD_ID);   // back in its pool
        }
        EXPECT_EQ(mtp1NotifStats.lostRx, lost + 3);
        EXPECT_EQ(kfx::log_count("no MTP1 channel to notify for port 9", "mtp1CommRxNotif"), 1);
        EXPECT_EQ(o.rx.size(), 0u);
    });
}

}  // namespace
