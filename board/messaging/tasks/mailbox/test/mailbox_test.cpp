// Mailboxes between tasks: zero-copy hand-over, completion after the receiver took the frame,
// refused destinations, the transmit window and the resource's own operations.
#include <string.h>

#include "rko/gpmem.h"
#include "rko/mailbox.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "vsock_fixture.h"

namespace {

// Runs mailbox sockets between real tasks on the test kernel, with the "$mailbox" task spawned for
// each test. A test's tasks open their sockets with open_mailbox, pass handles to each other with
// post_to, and pump their own queues until the notifications they wait for are in a recorder. The
// sender is spawned as more urgent than the receiver, so it can look at a frame before the other
// side has taken it. The finished counter shows that the task bodies ran to their end, since a
// failed ASSERT leaves them early.
class MailboxTest : public vsx::LayerTest {
protected:
    void SetUp() override
    {
        vsx::LayerTest::SetUp();
        kfx::spawn("$mailbox", tsk_mail, 3);
    }
};

// A writable array because vsockAttach takes a plain char pointer.
char kMailBox[] = "MailBox";

// Creates, attaches and enables a mailbox socket from the calling task; its handle.
UINT32 open_mailbox(const char *name, vsx::Recorder &rec, bool enable = true)
{
    UINT32 h = 0;
    EXPECT_EQ(vsockCreate(const_cast<char *>(name), &h, 0), 0u);
    // Counted before the attach, so the wait ends on this attach's notification and not on an
    // older one in the same recorder.
    int before = rec.count(VSOCK_NOTIF_ATTACHED);
    EXPECT_EQ(vsockAttach(h, RESTYPE_MAILBOX, kMailBox, rec.key(), nullptr, vsx::notif, 0), 0u);
    vsx::pump_until([&] { return rec.count(VSOCK_NOTIF_ATTACHED) > before; });
    EXPECT_EQ(rec.last(VSOCK_NOTIF_ATTACHED)->status, 0u);
    if (enable) {
        EXPECT_EQ(vsockEnable(h, 0), 0u);
        // Expects exactly one, so a recorder can serve only one enabled open until it is reset.
        vsx::pump_until([&] { return rec.count(VSOCK_NOTIF_ENABLED) == 1; });
    }
    return h;
}

void *payload_pool()
{
    void *pool = nullptr;
    EXPECT_EQ(rxtxd_pool_create(&pool, 128, nullptr, (char *)"sender"), 0u);
    return pool;
}

TEST_F(MailboxTest, ReceiverGetsTheSameBufferAndTheSenderCompletesAfterIt)
{
    // Static because the task bodies are captureless lambdas and use these from their own tasks.
    // The recorders are reset by hand, as statics outlive a run of the test.
    static vsx::Recorder rs, rr;
    static TCB *sender;
    static UINT32 hs, hr;
    static UINT8 *sent_data;
    static RXTXD *got;
    rs = rr = vsx::Recorder();
    // Keeps the received frame, so that its fields can still be examined after the notification.
    rr.keep_rx = true;
    sender = kfx::spawn_fn("snd", 10, [] {
        vsx::task_setup();
        hs = open_mailbox("MBOX_A", rs);
        // The receiver posts the assignment of hr to this task, which runs it while pumping; zero
        // means that the other mailbox is not open yet.
        vsx::pump_until([] { return hr != 0; });
        UINT32 dst = vsockFindMailbox("MBOX_B");
        ASSERT_EQ(dst, hr);
        RXTXD *f = vsx::frame(payload_pool(), "hello", 0, dst);
        // Remembered now because the descriptor gives up its payload on sending; the address is
        // compared with the received one at the end.
        sent_data = f->pData;
        ASSERT_EQ(vsockTx(hs, f, 0), 0u);
        // nothing completes before the (less urgent) receiver's task has taken the frame
        EXPECT_EQ(f->stateTxPending, (UINT32)RXTXD_TXP_SQ_READ);
        // The payload has already left the sender's descriptor, although the transmission is still
        // pending.
        EXPECT_EQ(f->pDataTop, nullptr);
        EXPECT_EQ(rs.count(VSOCK_NOTIF_TXCOMPLETE), 0);
        vsx::pump_until([] { return rs.count(VSOCK_NOTIF_TXCOMPLETE) == 1; });
        const vsx::Event *e = rs.last(VSOCK_NOTIF_TXCOMPLETE);
        EXPECT_EQ(e->frame, f);
        EXPECT_EQ(e->status, 0u);
        EXPECT_EQ(f->length, 0u);
        EXPECT_EQ(f->pDataTop, nullptr);
        // The completed descriptor comes back empty but still belongs to the sender, who has to
        // free it.
        EXPECT_EQ(rxtxd_deallocate(f), 0u);
        VSOCKCTX *s = vsock_from_handle(hs);
        EXPECT_EQ(s->txFrames, 1u);
        EXPECT_EQ(s->txBytes, 5u);
        EXPECT_EQ(s->txPending.lcount, 0u);
        vsx::finished++;
    });
    kfx::spawn_fn("rcv", 20, [] {
        vsx::task_setup();
        UINT32 h = open_mailbox("MBOX_B", rr);
        vsx::post_to(sender, [h] { hr = h; });
        vsx::pump_until([] { return rr.count(VSOCK_NOTIF_RX) == 1; });
        got = rr.last(VSOCK_NOTIF_RX)->frame;
        EXPECT_EQ(got->srcDevice, hs);
        EXPECT_EQ(got->rxack_tcb, nullptr);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 2) << kfx::log_dump();
    const vsx::Event *rx = rr.last(VSOCK_NOTIF_RX);
    ASSERT_NE(rx, nullptr);
    EXPECT_EQ(rx->bytes, "hello");
    EXPECT_EQ(rx->data, sent_data);  // no copy: the sender's own buffer
    RESCTX *res = findResourceByType(RESTYPE_MAILBOX);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->state, (UINT32)RES_STATE_ACTIVE);
    // One for each enabled socket; the task's own enable at startup activated the resource without
    // being counted.
    EXPECT_EQ(res->enaCount, 2u);
    EXPECT_EQ(res->useCount, 2u);
}

TEST_F(MailboxTest, RefusedDestinationsComeBackWithTheirStatus)
{
    static vsx::Recorder rs, rr;
    static UINT32 hr;
    rs = rr = vsx::Recorder();
    static TCB *sender;
    sender = kfx::spawn_fn("snd", 10, [] {
        vsx::task_setup();
        UINT32 hs = open_mailbox("MBOX_A", rs);
        vsx::pump_until([] { return hr != 0; });
        void *pool = payload_pool();
        // a block that looks like a mailbox socket but is none of the live ones
        VSOCKCTX *fake = static_cast<VSOCKCTX *>(mem_alloc_z(sizeof(VSOCKCTX), MEM_TYPE_GENERAL));
        fake->vsockId = VSOCK_ID;
        fake->flags = VSOCK_FLAG_MAILBOX_TYPE;
        fake->ownerTCB = rko_task_getcurr();
        struct Case {
            const char *what;
            UINT32 dst;
            UINT32 status;
            bool payload_back;
        };
        // payload_back tells whose hands the payload ended in. A socket that exists but is not
        // enabled has already been given the frame, so the sender gets back a bare descriptor;
        // with a destination that is no live socket the payload stays with it.
        const Case cases[] = {
            {"attached, not enabled", hr, VSOCK_ERR_STATE, false},
            {"no socket at all", 0x00300000u, VSOCK_ERR_HANDLE, true},
            {"zero", 0, VSOCK_ERR_HANDLE, true},
            {"forged socket block", vsock_handle(fake), VSOCK_ERR_HANDLE, true},
            {"own socket is not refused", hs, 0, false},
        };
        for (const Case &c : cases) {
            int before = rs.count(VSOCK_NOTIF_TXCOMPLETE);
            RXTXD *f = vsx::frame(pool, c.what, 0, c.dst);
            // vsockTx returns 0 even for a bad destination; the refusal arrives as the status of
            // the TXCOMPLETE notification.
            ASSERT_EQ(vsockTx(hs, f, 0), 0u) << c.what;
            vsx::pump_until([&] { return rs.count(VSOCK_NOTIF_TXCOMPLETE) > before; });
            EXPECT_EQ(rs.last(VSOCK_NOTIF_TXCOMPLETE)->status, c.status) << c.what;
            EXPECT_EQ(f->pDataTop != nullptr, c.payload_back) << c.what;
            if (c.payload_back) {
                EXPECT_EQ(rs.last(VSOCK_NOTIF_TXCOMPLETE)->bytes, c.what);
            }
            EXPECT_EQ(rxtxd_deallocate(f), 0u) << c.what;
        }
        EXPECT_EQ(rs.count(VSOCK_NOTIF_RX), 1);  // the one sent to itself
        vsx::finished++;
    });
    kfx::spawn_fn("rcv", 20, [] {
        vsx::task_setup();
        // Left attached but not enabled, which is what the first case needs.
        UINT32 h = open_mailbox("MBOX_B", rr, false);
        vsx::post_to(sender, [h] { hr = h; });
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
    EXPECT_EQ(rr.count(VSOCK_NOTIF_RX), 0);
    // The frame for the socket that was not enabled is counted at the receiver; the three other
    // refusals never reach it and are logged as invalid destinations instead.
    EXPECT_EQ(vsock_from_handle(hr)->rxFails, 1u);
    EXPECT_EQ(kfx::log_count("Invalid Destination MBOX VSOCK"), 3);
}

TEST_F(MailboxTest, SenderWindowHoldsFramesNotYetTaken)
{
    static vsx::Recorder rs, rr;
    static UINT32 hr;
    static TCB *sender;
    rs = rr = vsx::Recorder();
    sender = kfx::spawn_fn("snd", 10, [] {
        vsx::task_setup();
        UINT32 hs = open_mailbox("MBOX_A", rs);
        vsx::pump_until([] { return hr != 0; });
        void *pool = payload_pool();
        // the receiver's task is less urgent: nothing is taken while this loop runs
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(vsockTx(hs, vsx::frame(pool, "w", 0, hr), 0), 0u);
        // Sixteen frames fill the window, so the seventeenth is refused by the return value,
        // without a notification. Its length is still 2, which shows that the descriptor is
        // untouched and can be sent again once the window has room.
        RXTXD *extra = vsx::frame(pool, "17", 0, hr);
        EXPECT_EQ(vsockTx(hs, extra, 0), VSOCK_ERR_TX_FULL);
        EXPECT_EQ(extra->length, 2u);
        vsx::pump_until([] { return rs.count(VSOCK_NOTIF_TXCOMPLETE) == 16; });
        EXPECT_EQ(vsockTx(hs, extra, 0), 0u);
        vsx::pump_until([] { return rs.count(VSOCK_NOTIF_TXCOMPLETE) == 17; });
        for (const vsx::Event &e : rs.events) {
            if (e.type == VSOCK_NOTIF_TXCOMPLETE) {
                EXPECT_EQ(e.status, 0u);
            }
        }
        vsx::finished++;
    });
    kfx::spawn_fn("rcv", 20, [] {
        vsx::task_setup();
        UINT32 h = open_mailbox("MBOX_B", rr);
        vsx::post_to(sender, [h] { hr = h; });
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
    EXPECT_EQ(rr.count(VSOCK_NOTIF_RX), 17);
}

TEST_F(MailboxTest, NamesAreUniqueAndLimitedAndTheResourceStays)
{
    static vsx::Recorder r1, r2, r3;
    r1 = r2 = r3 = vsx::Recorder();
    kfx::spawn_fn("usr", 10, [] {
        vsx::task_setup();
        UINT32 h1 = open_mailbox("MBOX_X", r1);
        EXPECT_EQ(nobj_find(NOBJ_VSOCK, "MBOX_X"), vsock_from_handle(h1));
        struct Case {
            const char *name;
            vsx::Recorder *rec;
            UINT32 status;
        };
        // One name is already in use by h1, the other is too long at 34 characters.
        const Case cases[] = {
            {"MBOX_X", &r2, NOBJ_ERR_EXISTS},
            {"M234567890123456789012345678901234", &r3, NOBJ_ERR_NAME},
        };
        for (const Case &c : cases) {
            UINT32 h = 0;
            // Creating the socket succeeds with either name; the name is only judged during the
            // attach, and the verdict comes with the ATTACHED notification.
            ASSERT_EQ(vsockCreate(const_cast<char *>(c.name), &h, 0), 0u);
            ASSERT_EQ(vsockAttach(h, RESTYPE_MAILBOX, kMailBox, c.rec->key(), nullptr, vsx::notif, 0),
                      0u);
            vsx::pump_until([&] { return c.rec->count(VSOCK_NOTIF_ATTACHED) == 1; });
            EXPECT_EQ(c.rec->last(VSOCK_NOTIF_ATTACHED)->status, c.status) << c.name;
            // A failed attach puts the socket back in its created state, from which it can be
            // destroyed directly.
            EXPECT_EQ(vsock_from_handle(h)->state, (UINT32)VSOCK_CREATED);
            EXPECT_EQ(vsockDestroy(h), 0u);
        }
        // a mailbox socket's name lives from attach to detach
        EXPECT_EQ(vsockDisable(h1, 0), 0u);
        // The detach is requested only after DISABLED has arrived, and the name is looked up only
        // after DETACHED, because each step finishes through the queue.
        vsx::pump_until([] { return r1.count(VSOCK_NOTIF_DISABLED) == 1; });
        EXPECT_EQ(vsockDetach(h1, 0), 0u);
        vsx::pump_until([] { return r1.count(VSOCK_NOTIF_DETACHED) == 1; });
        EXPECT_EQ(nobj_find(NOBJ_VSOCK, "MBOX_X"), nullptr);
        EXPECT_EQ(vsockFindMailbox("MBOX_X"), 0u);

        RESCTX *res = findResourceByType(RESTYPE_MAILBOX);
        UINT32 hres = res_handle(res), st = 0;
        // The only enabled socket is gone, so the count is back at zero and the next mailDisable
        // has to be refused, with the resource still active.
        EXPECT_EQ(res->enaCount, 0u);
        mailDisable(hres, &st);
        EXPECT_EQ(st, MAIL_ERR_STATE);
        mailDetach(hres, 0, &st);
        EXPECT_EQ(st, MAIL_ERR_STATE);
        mailDestroy(hres, &st);
        EXPECT_EQ(st, MAIL_ERR_STATE);
        EXPECT_EQ(res->state, (UINT32)RES_STATE_ACTIVE);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("enable count already zero"), 1);
    // The text stops where "detached" and "destroyed" part, so it matches both messages, one from
    // each call above.
    EXPECT_EQ(kfx::log_count("Mailbox Resource can never be de"), 2);
    ASSERT_NE(pMailInfo, nullptr);
    EXPECT_EQ(memcmp(pMailInfo->mailInfoID, "MAILInfo", 8), 0);
}

}  // namespace
