// Sockets over the loopback resource type: every state, the transmit window, demultiplexing,
// and the same results whether requests are direct calls or travel as kernel messages.
#include <string.h>

#include "rko/gpmem.h"
#include "vsock_fixture.h"
#include "vsock_loopback.h"

namespace {

class VsockTest : public vsx::LayerTest {};

// Type number the loopback resource is registered under; kLoop + 1 serves as a type nobody
// registered.
const UINT32 kLoop = 40;
char kLoopName[] = "LOOP";
UINT32 g_res;
// Target for post_to() and call_in(): the tests that have a separate owner task reach the loopback
// resource through it, so those loopback calls run in the owner's context.
TCB *g_own;

// The owner task: registers the type, creates "LOOP" and serves.
void spawn_owner(UINT32 hold = 0)
{
    // The closure below captures nothing, so hold reaches it through a static.
    static UINT32 s_hold;
    s_hold = hold;
    g_own = kfx::spawn_fn("own", 10, [] {
        vsx::task_setup();
        ASSERT_EQ(loopback_register(kLoop), 0u);
        // A non-zero hold keeps sent frames in the resource until loopback_release() or
        // loopback_take() is called; with zero they go through without that.
        LOOPCFG cfg = {0, s_hold, 0};
        ASSERT_EQ(loopback_create(kLoop, kLoopName, &cfg, &g_res), 0u);
    });
}

void *user_pool()
{
    // Each call creates a new pool with a requested size of 256, so a test that sends many frames
    // should call this once and keep the pointer.
    void *pool = nullptr;
    EXPECT_EQ(rxtxd_pool_create(&pool, 256, nullptr, nullptr), 0u);
    return pool;
}

// One operation: its return value, or, when it went to the owner task, the status of the
// notification that answers it.
UINT32 answered(vsx::Recorder &rec, UINT32 hVSock, UINT32 notifType, int before, UINT32 result)
{
    VSOCKCTX *s = vsock_from_handle(hVSock);
    // A non-zero result is a refusal on the spot, and a synchronous socket has finished inside the
    // call; neither is followed by a notification worth waiting for. The flag is read after the
    // call because an attach decides it.
    if (result != 0 || (s->flags & VSOCK_FLAG_SYNCHRONOUS))
        return result;
    // Waits for the count to pass its value from before the request, so an older notification of
    // the same type is not taken for the answer.
    vsx::pump_until([&] { return rec.count(notifType) > before; });
    return rec.last(notifType)->status;
}

// A macro because the count must be read before the call is evaluated, which function arguments
// would not guarantee. In script() the second attach starts with a count of 1 when run from
// another task, and so waits for 2 rather than reading the first attach's error.
#define ASYNC_OP(rec, h, type, call) \
    ([&] { int b_ = (rec).count(type); UINT32 r_ = (call); return answered((rec), (h), (type), b_, r_); }())

TEST_F(VsockTest, SyncSocketRunsThroughEveryStateByDirectCalls)
{
    static vsx::Recorder rec;
    // The recorder is static so that the capture-free closure can use it, and is assigned afresh
    // because a static keeps its events if the test runs again.
    rec = vsx::Recorder();
    // the owner's own socket: everything completes before the call returns
    kfx::spawn_fn("own", 10, [] {
        ASSERT_EQ(loopback_register(kLoop), 0u);
        ASSERT_EQ(loopback_create(kLoop, kLoopName, nullptr, &g_res), 0u);
        UINT32 h = 0;
        ASSERT_EQ(vsockCreate((char *)"S1", &h, 0), 0u);
        VSOCKCTX *s = vsock_from_handle(h);
        RESADDR a = vsx::single_addr(5);
        EXPECT_EQ(vsockAttach(h, kLoop, kLoopName, rec.key(), &a, vsx::notif, 0), 0u);
        EXPECT_EQ(s->state, (UINT32)VSOCK_DISABLED);
        EXPECT_TRUE(s->flags & VSOCK_FLAG_SYNCHRONOUS);
        EXPECT_EQ(vsockEnable(h, 0), 0u);
        EXPECT_EQ(s->state, (UINT32)VSOCK_ACTIVE);
        // The frame is addressed to 5, the socket's own address, so the same socket receives it
        // and sees 5 as the source as well.
        RXTXD *f = vsx::frame(user_pool(), "ping", 5);
        UINT8 *data = f->pData;
        EXPECT_EQ(vsockTx(h, f, 0), 0u);
        ASSERT_EQ(rec.count(VSOCK_NOTIF_RX), 1);
        EXPECT_EQ(rec.last(VSOCK_NOTIF_RX)->bytes, "ping");
        EXPECT_EQ(rec.last(VSOCK_NOTIF_RX)->srcDemux, 5u);
        ASSERT_EQ(rec.count(VSOCK_NOTIF_TXCOMPLETE), 1);
        EXPECT_EQ(rec.last(VSOCK_NOTIF_TXCOMPLETE)->frame, f);
        EXPECT_EQ(rec.last(VSOCK_NOTIF_TXCOMPLETE)->status, 0u);
        // The sender gets its own frame back with the buffer pointer unchanged.
        EXPECT_EQ(f->pData, data);
        EXPECT_EQ(f->stateTxPending, 0u);
        // After TXCOMPLETE the frame is the sender's to free; notif() frees received frames only.
        EXPECT_EQ(rxtxd_deallocate(f), 0u);
        EXPECT_EQ(s->txFrames, 1u);
        EXPECT_EQ(s->rxFrames, 1u);
        EXPECT_EQ(vsockDisable(h, 0), 0u);
        EXPECT_EQ(s->state, (UINT32)VSOCK_DISABLED);
        EXPECT_EQ(vsockDetach(h, 0), 0u);
        EXPECT_EQ(s->state, (UINT32)VSOCK_CREATED);
        EXPECT_EQ(s->pResource, nullptr);
        EXPECT_EQ(vsockDestroy(h), 0u);
        // Destroying clears the id in the context, which this test reads through the pointer it
        // took earlier.
        EXPECT_EQ(s->vsockId, 0u);
        // The two events are the RX and the TXCOMPLETE checked above.
        EXPECT_EQ(rec.events.size(), 2u);  // no ATTACHED, ENABLED, ... for a direct socket
        vsx::finished++;
    });
    kfx::run();
    // A body that blocks forever or leaves early through an ASSERT never reaches the increment, so
    // the count shows what the other checks would miss.
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
}

TEST_F(VsockTest, AsyncSocketKeepsAWindowOf16AndDisablesAfterTheLastCompletion)
{
    static vsx::Recorder rec;
    rec = vsx::Recorder();
    // Holding is on, so sent frames stay outstanding until the test releases them and the window
    // can be filled.
    spawn_owner(1);
    kfx::spawn_fn("user", 12, [] {
        vsx::task_setup();
        UINT32 h = 0;
        ASSERT_EQ(vsockCreate((char *)"U", &h, 0), 0u);
        VSOCKCTX *s = vsock_from_handle(h);
        RESADDR a = vsx::single_addr(7);
        ASSERT_EQ(vsockAttach(h, kLoop, kLoopName, rec.key(), &a, vsx::notif, 0), 0u);
        EXPECT_EQ(s->state, (UINT32)VSOCK_PEND_ATTACH);
        // The zero from vsockAttach only says the request was taken; the result comes as the
        // status of this notification, which pump_until() receives while serving the queue.
        vsx::pump_until([] { return rec.count(VSOCK_NOTIF_ATTACHED) == 1; });
        EXPECT_EQ(rec.last(VSOCK_NOTIF_ATTACHED)->status, 0u);
        EXPECT_EQ(s->state, (UINT32)VSOCK_DISABLED);
        EXPECT_FALSE(s->flags & VSOCK_FLAG_SYNCHRONOUS);
        ASSERT_EQ(vsockEnable(h, 0), 0u);
        vsx::pump_until([] { return rec.count(VSOCK_NOTIF_ENABLED) == 1; });
        EXPECT_EQ(s->state, (UINT32)VSOCK_ACTIVE);

        void *pool = user_pool();
        RXTXD *first = nullptr;
        for (int i = 0; i < 16; i++) {
            // No socket has address 99, so these frames cause completions but no RX events.
            RXTXD *f = vsx::frame(pool, "f" + std::to_string(i), 99);
            first = first != nullptr ? first : f;
            EXPECT_EQ(vsockTx(h, f, 0), 0u);
        }
        RXTXD *extra = vsx::frame(pool, "x", 99);
        // Sixteen frames are out, so the seventeenth is refused. On this error ownership stays
        // with the caller, which is why the same frame can be sent again further down.
        EXPECT_EQ(vsockTx(h, extra, 0), VSOCK_ERR_TX_FULL);
        EXPECT_EQ(extra->txdId, RXTXD_TXD_ID);   // still the caller's
        EXPECT_EQ(extra->hVSock, 0u);
        EXPECT_EQ(extra->stateTxPending, 0u);
        // a lower layer puts its header in front; the user gets the frame back as it gave it
        vsx::call_in(g_own, [first] {
            // The header has to go on while the frame is still held, so it is added in the owner's
            // task just before the release.
            EXPECT_EQ(rxtxd_add_header(first, 8), 0u);
            // Releases one frame, the oldest, which is "f0" and so the one that first points to.
            EXPECT_EQ(loopback_release(g_res, 1, 0), 1u);
        });
        vsx::pump_until([] { return rec.count(VSOCK_NOTIF_TXCOMPLETE) == 1; });
        EXPECT_EQ(rec.last(VSOCK_NOTIF_TXCOMPLETE)->bytes, "f0");
        // "f0" is 2 bytes, so a length of 2 and a null pOrigData show that the completion took the
        // 8-byte header off again.
        EXPECT_EQ(first->length, 2u);
        EXPECT_EQ(first->pOrigData, nullptr);
        // One completion leaves 15 outstanding, so the refused frame now fits and brings the
        // window back to 16.
        EXPECT_EQ(vsockTx(h, extra, 0), 0u);

        ASSERT_EQ(vsockDisable(h, 0), 0u);
        // With 16 frames still out the disable cannot finish; the socket waits in this state and
        // DISABLED must not have been notified yet.
        vsx::pump_until([s] { return s->state == VSOCK_PEND_TXDISABLE; });
        EXPECT_EQ(rec.count(VSOCK_NOTIF_DISABLED), 0);
        // Asks for up to 100 and gets the number really held, 16; with the one released earlier
        // that makes the 17 completions counted below.
        vsx::call_in(g_own, [] { EXPECT_EQ(loopback_release(g_res, 100, 0), 16u); });
        vsx::pump_until([] { return rec.count(VSOCK_NOTIF_DISABLED) == 1; });
        EXPECT_EQ(rec.count(VSOCK_NOTIF_TXCOMPLETE), 17);
        // The sequence counter is shared by all notifications, so a larger value proves that
        // DISABLED came after the last completion.
        EXPECT_GT(rec.last(VSOCK_NOTIF_DISABLED)->seq, rec.last(VSOCK_NOTIF_TXCOMPLETE)->seq);
        EXPECT_EQ(s->state, (UINT32)VSOCK_DISABLED);
        EXPECT_EQ(s->txPending.lcount, 0u);
        // notif() leaves completed frames alone, so all 17 are freed here through the pointers it
        // recorded.
        for (const vsx::Event &e : rec.events) {
            if (e.type == VSOCK_NOTIF_TXCOMPLETE) {
                EXPECT_EQ(rxtxd_deallocate(e.frame), 0u);
            }
        }

        ASSERT_EQ(vsockDetach(h, 0), 0u);
        vsx::pump_until([] { return rec.count(VSOCK_NOTIF_DETACHED) == 1; });
        EXPECT_EQ(s->state, (UINT32)VSOCK_CREATED);
        EXPECT_EQ(s->pResource, nullptr);
        EXPECT_EQ(vsockDestroy(h), 0u);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    // The refused seventeenth send must not show up as an error in the log either.
    EXPECT_EQ(kfx::log_dump().find("Error"), std::string::npos) << kfx::log_dump();
}

// The same script from the owner task (direct calls) and from another task (messages).
std::vector<UINT32> script(vsx::Recorder &rec)
{
    // Gathers return values, answers and states in a fixed order, so two runs can be compared as
    // plain lists whichever way their requests travelled.
    std::vector<UINT32> out;
    UINT32 h = 0;
    EXPECT_EQ(vsockCreate((char *)"S", &h, 0), 0u);
    VSOCKCTX *s = vsock_from_handle(h);
    RESADDR a = vsx::single_addr(3);
    // No resource is called "NOPE". The owner gets the error as a return value and another task as
    // the notification's status; either way the socket must fall back to CREATED, or the attach
    // after it would be refused.
    out.push_back(ASYNC_OP(rec, h, VSOCK_NOTIF_ATTACHED,
                           vsockAttach(h, kLoop, (char *)"NOPE", rec.key(), &a, vsx::notif, 0)));
    out.push_back(s->state);
    out.push_back(ASYNC_OP(rec, h, VSOCK_NOTIF_ATTACHED,
                           vsockAttach(h, kLoop, kLoopName, rec.key(), &a, vsx::notif, 0)));
    out.push_back(ASYNC_OP(rec, h, VSOCK_NOTIF_ENABLED, vsockEnable(h, 0)));
    out.push_back(s->state);
    // Sent to address 3, the socket's own, so the frame returns to the socket that sent it.
    RXTXD *f = vsx::frame(user_pool(), "hi", 3);
    out.push_back(ASYNC_OP(rec, h, VSOCK_NOTIF_TXCOMPLETE, vsockTx(h, f, 0)));
    // Nothing waits for the RX itself: it has to be recorded by the time the send has been
    // answered.
    out.push_back((UINT32)rec.count(VSOCK_NOTIF_RX));
    out.push_back(rec.last(VSOCK_NOTIF_RX) != nullptr && rec.last(VSOCK_NOTIF_RX)->bytes == "hi");
    EXPECT_EQ(rxtxd_deallocate(f), 0u);
    out.push_back(ASYNC_OP(rec, h, VSOCK_NOTIF_DISABLED, vsockDisable(h, 0)));
    out.push_back(ASYNC_OP(rec, h, VSOCK_NOTIF_DETACHED, vsockDetach(h, 0)));
    out.push_back(s->state);
    out.push_back(vsockDestroy(h));
    return out;
}

TEST_F(VsockTest, OwnerAndOtherTaskGetTheSameResults)
{
    static vsx::Recorder rec_own, rec_user;
    static std::vector<UINT32> got_own, got_user;
    static bool own_sync, user_sync;
    rec_own = vsx::Recorder();
    rec_user = vsx::Recorder();
    g_own = kfx::spawn_fn("own", 10, [] {
        vsx::task_setup();
        ASSERT_EQ(loopback_register(kLoop), 0u);
        ASSERT_EQ(loopback_create(kLoop, kLoopName, nullptr, &g_res), 0u);
        // The script ends with the socket detached and destroyed, so address 3 is free again for
        // the other task's run.
        got_own = script(rec_own);
        // No ATTACHED notification means the attach was a direct call. Without this check the test
        // could compare two runs that took the same path.
        own_sync = rec_own.count(VSOCK_NOTIF_ATTACHED) == 0;
    });
    kfx::spawn_fn("user", 12, [] {
        vsx::task_setup();
        got_user = script(rec_user);
        user_sync = rec_user.count(VSOCK_NOTIF_ATTACHED) == 0;
        // Only the user task counts itself, hence the expected 1; the owner's run is covered by
        // comparing its list.
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    // In order: the failed attach and its state, attach, enable, ACTIVE, the send, one RX with
    // matching bytes, disable, detach, CREATED, destroy.
    const std::vector<UINT32> want = {VSOCK_ERR_NO_RESOURCE, VSOCK_CREATED, 0, 0, VSOCK_ACTIVE, 0,
                                      1, 1, 0, 0, VSOCK_CREATED, 0};
    EXPECT_EQ(got_own, want);
    EXPECT_EQ(got_user, want);
    EXPECT_TRUE(own_sync);
    EXPECT_FALSE(user_sync);
}

TEST_F(VsockTest, FramesGoToTheSocketTheirAddressNamesOrTheDefault)
{
    static vsx::Recorder ra, rb, rc, rd;
    static UINT32 ha, hb;
    static TCB *ta;
    static bool b_ready;
    ra = rb = rc = rd = vsx::Recorder();
    b_ready = false;
    spawn_owner();
    ta = kfx::spawn_fn("usera", 12, [] {
        vsx::task_setup();
        ASSERT_EQ(vsockCreate((char *)"A", &ha, 0), 0u);
        RESADDR a = vsx::single_addr(7);
        ASSERT_EQ(ASYNC_OP(ra, ha, VSOCK_NOTIF_ATTACHED,
                           vsockAttach(ha, kLoop, kLoopName, ra.key(), &a, vsx::notif, 0)), 0u);
        ASSERT_EQ(ASYNC_OP(ra, ha, VSOCK_NOTIF_ENABLED, vsockEnable(ha, 0)), 0u);
        // Sending earlier could find B or D not yet enabled, and the frames would not reach them.
        vsx::pump_until([] { return b_ready; });
        void *pool = user_pool();
        EXPECT_EQ(vsockTx(ha, vsx::frame(pool, "to b", 8), 0), 0u);
        // Nobody has address 55, so this frame has to end up with the default socket, D.
        EXPECT_EQ(vsockTx(ha, vsx::frame(pool, "to nobody", 55), 0), 0u);
        vsx::pump_until([] { return ra.count(VSOCK_NOTIF_TXCOMPLETE) == 2; });
    });
    kfx::spawn_fn("userb", 13, [] {
        vsx::task_setup();
        // An address without flags names no value; attaching with it makes D the socket for frames
        // that match no other.
        RESADDR a8 = vsx::single_addr(8), none = {};
        UINT32 hc = 0, hd = 0;
        ASSERT_EQ(vsockCreate((char *)"B", &hb, 0), 0u);
        ASSERT_EQ(vsockCreate((char *)"C", &hc, 0), 0u);
        ASSERT_EQ(vsockCreate((char *)"D", &hd, 0), 0u);
        ASSERT_EQ(ASYNC_OP(rb, hb, VSOCK_NOTIF_ATTACHED,
                           vsockAttach(hb, kLoop, kLoopName, rb.key(), &a8, vsx::notif, 0)), 0u);
        ASSERT_EQ(ASYNC_OP(rb, hb, VSOCK_NOTIF_ENABLED, vsockEnable(hb, 0)), 0u);
        ASSERT_EQ(ASYNC_OP(rc, hc, VSOCK_NOTIF_ATTACHED,
                           vsockAttach(hc, kLoop, kLoopName, rc.key(), &a8, vsx::notif, 0)), 0u);
        // C has the same address as B. The attach accepts that; the clash is found only when C is
        // enabled, and C stays DISABLED.
        EXPECT_EQ(ASYNC_OP(rc, hc, VSOCK_NOTIF_ENABLED, vsockEnable(hc, 0)), VSOCK_ERR_DEMUX_TAKEN);
        EXPECT_EQ(vsock_from_handle(hc)->state, (UINT32)VSOCK_DISABLED);
        ASSERT_EQ(ASYNC_OP(rd, hd, VSOCK_NOTIF_ATTACHED,
                           vsockAttach(hd, kLoop, kLoopName, rd.key(), &none, vsx::notif, 0)), 0u);
        ASSERT_EQ(ASYNC_OP(rd, hd, VSOCK_NOTIF_ENABLED, vsockEnable(hd, 0)), 0u);
        // The flag is set by a closure run in A's own task because pump_until() tests its
        // condition only between messages; a plain assignment here would not wake A while it waits
        // on its queue.
        vsx::post_to(ta, [] { b_ready = true; });
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    // The closures of userb may end before the frames arrive, so the receivers are checked only
    // after run() returns.
    ASSERT_EQ(rb.count(VSOCK_NOTIF_RX), 1);
    EXPECT_EQ(rb.last(VSOCK_NOTIF_RX)->bytes, "to b");
    EXPECT_EQ(rb.last(VSOCK_NOTIF_RX)->srcDemux, 7u);
    EXPECT_EQ(rc.count(VSOCK_NOTIF_RX), 0);
    ASSERT_EQ(rd.count(VSOCK_NOTIF_RX), 1);
    EXPECT_EQ(rd.last(VSOCK_NOTIF_RX)->bytes, "to nobody");
    EXPECT_EQ(ra.count(VSOCK_NOTIF_RX), 0);
}

TEST_F(VsockTest, FrameForASocketNoLongerActiveIsAnsweredAndFreed)
{
    static vsx::Recorder rec;
    static UINT32 taken, taken_status;
    rec = vsx::Recorder();
    spawn_owner();
    kfx::spawn_fn("user", 12, [] {
        vsx::task_setup();
        UINT32 h = 0;
        ASSERT_EQ(vsockCreate((char *)"U", &h, 0), 0u);
        RESADDR a = vsx::single_addr(7);
        ASSERT_EQ(ASYNC_OP(rec, h, VSOCK_NOTIF_ATTACHED,
                           vsockAttach(h, kLoop, kLoopName, rec.key(), &a, vsx::notif, 0)), 0u);
        ASSERT_EQ(ASYNC_OP(rec, h, VSOCK_NOTIF_ENABLED, vsockEnable(h, 0)), 0u);
        // the frame is on its way when the disable request leaves
        vsx::post_to(g_own, [] { EXPECT_EQ(loopback_inject(g_res, 7, 1, "late", 4, 0, 1), 0u); });
        // The closure posted above is in the owner's queue ahead of this request, so the frame is
        // sent first, yet it meets a socket that has already left ACTIVE. It must count as a
        // receive failure and not reach the user.
        ASSERT_EQ(ASYNC_OP(rec, h, VSOCK_NOTIF_DISABLED, vsockDisable(h, 0)), 0u);
        // The loopback side keeps the number of frames answered and the last status; one frame
        // with VSOCK_ERR_STATE shows that the lower layer was told of the refusal.
        vsx::call_in(g_own, [] { taken = loopback_rx_taken(g_res, &taken_status); });
        EXPECT_EQ(rec.count(VSOCK_NOTIF_RX), 0);
        EXPECT_EQ(vsock_from_handle(h)->rxFails, 1u);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    EXPECT_EQ(taken, 1u);
    EXPECT_EQ(taken_status, VSOCK_ERR_STATE);
}

TEST_F(VsockTest, ReceivedFramesAreTakenAndCopiedIntoTheSocketsPool)
{
    static vsx::Recorder rec;
    static UINT32 taken, taken_status;
    rec = vsx::Recorder();
    // Keeps notif() from freeing the frame, so its fields can be examined below; the test then has
    // to free it itself.
    rec.keep_rx = true;
    spawn_owner();
    kfx::spawn_fn("user", 12, [] {
        vsx::task_setup();
        UINT32 h = 0;
        ASSERT_EQ(vsockCreate((char *)"U", &h, 0), 0u);
        ASSERT_EQ(vsockCreateRXPool(h, 100, nullptr, (char *)"mine", 4), 0u);
        VSOCKCTX *s = vsock_from_handle(h);
        RESADDR a = vsx::single_addr(7);
        ASSERT_EQ(ASYNC_OP(rec, h, VSOCK_NOTIF_ATTACHED,
                           vsockAttach(h, kLoop, kLoopName, rec.key(), &a, vsx::notif, 0)), 0u);
        ASSERT_EQ(ASYNC_OP(rec, h, VSOCK_NOTIF_ENABLED, vsockEnable(h, 0)), 0u);
        // The value 0x55 is passed along with the frame and must come out as the status of the RX
        // notification.
        vsx::call_in(g_own, [] { EXPECT_EQ(loopback_inject(g_res, 7, 1, "copy", 4, 0x55, 1), 0u); });
        vsx::pump_until([] { return rec.count(VSOCK_NOTIF_RX) == 1; });
        const vsx::Event *e = rec.last(VSOCK_NOTIF_RX);
        EXPECT_EQ(e->bytes, "copy");
        EXPECT_EQ(e->status, 0x55u);
        // The pool was created for 100 bytes and its buffers come out at 228, which marks this
        // frame as one of that pool's.
        EXPECT_EQ(e->frame->bufSize, 228u);  // from the socket's own pool
        // The user's copy owes no answer to a lower layer; the original frame was answered
        // separately, which taken and taken_status confirm after the run.
        EXPECT_EQ(e->frame->rxack_tcb, nullptr);
        EXPECT_EQ(rxtxd_deallocate(e->frame), 0u);
        vsx::call_in(g_own, [] { taken = loopback_rx_taken(g_res, &taken_status); });
        EXPECT_EQ(s->rxFrames, 1u);
        EXPECT_EQ(s->rxBytes, 4u);
        ASSERT_EQ(ASYNC_OP(rec, h, VSOCK_NOTIF_DISABLED, vsockDisable(h, 0)), 0u);
        ASSERT_EQ(ASYNC_OP(rec, h, VSOCK_NOTIF_DETACHED, vsockDetach(h, 0)), 0u);
        // Saved while the socket still has it, because the pool outlives the socket: detach the
        // pool, destroy the socket, then destroy the pool.
        void *pool = s->rxPool;
        EXPECT_EQ(vsockDestroy(h), VSOCK_ERR_STATE);  // the pool is still attached
        EXPECT_EQ(vsockDetachRXPool(h), 0u);
        EXPECT_EQ(vsockDestroy(h), 0u);
        EXPECT_EQ(rxtxd_pool_destroy(pool), 0u);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    EXPECT_EQ(taken, 1u);
    EXPECT_EQ(taken_status, 0u);
}

// The far end a test plays: it takes what was sent (held, never delivered) and sends from its
// own device.
TEST_F(VsockTest, TheFarEndTakesHeldFramesAndSendsFromItsDevice)
{
    static vsx::Recorder rec;
    rec = vsx::Recorder();
    rec.keep_rx = true;
    kfx::spawn_fn("own", 10, [] {
        ASSERT_EQ(loopback_register(kLoop), 0u);
        // Holding is on, so a sent frame waits for loopback_take() instead of being delivered.
        LOOPCFG cfg = {0, 1, 0};
        ASSERT_EQ(loopback_create(kLoop, kLoopName, &cfg, &g_res), 0u);
        UINT32 h = 0;
        ASSERT_EQ(vsockCreate((char *)"S1", &h, 0), 0u);
        RESADDR a = vsx::single_addr(5);
        ASSERT_EQ(vsockAttach(h, kLoop, kLoopName, rec.key(), &a, vsx::notif, 0), 0u);
        ASSERT_EQ(vsockEnable(h, 0), 0u);
        UINT8 b[8] = {};
        UINT32 n = 0, demux = 0;
        EXPECT_EQ(loopback_take(g_res, b, sizeof b, &n, &demux), LOOP_ERR_STATE);  // none held
        RXTXD *f = vsx::frame(user_pool(), "ping", 9);
        EXPECT_EQ(vsockTx(h, f, 0), 0u);
        EXPECT_EQ(loopback_held(g_res), 1u);
        EXPECT_EQ(loopback_take(g_res, b, 2, &n, &demux), 0u);  // at most the room given
        // The length reported is that of the whole frame, 4, although only 2 bytes were copied.
        EXPECT_EQ(n, 4u);
        EXPECT_EQ(demux, 9u);
        // The third byte must still be the zero from the initialiser, which proves that the copy
        // stopped at the room given.
        EXPECT_EQ(memcmp(b, "pi\0", 3), 0);
        EXPECT_EQ(loopback_held(g_res), 0u);
        EXPECT_EQ(rec.count(VSOCK_NOTIF_RX), 0);
        // Taking a frame completes it towards its sender with status 0, just as a release does,
        // but no socket receives it.
        ASSERT_EQ(rec.count(VSOCK_NOTIF_TXCOMPLETE), 1);
        EXPECT_EQ(rec.last(VSOCK_NOTIF_TXCOMPLETE)->status, 0u);
        EXPECT_EQ(rxtxd_deallocate(f), 0u);
        // The arguments after the resource are the sending device, the destination address 5,
        // which is this socket's, and the source address 7.
        EXPECT_EQ(loopback_inject_from(g_res, 0x0A000002, 5, 7, "pong", 4), 0u);
        ASSERT_EQ(rec.count(VSOCK_NOTIF_RX), 1);
        const vsx::Event *e = rec.last(VSOCK_NOTIF_RX);
        EXPECT_EQ(e->bytes, "pong");
        EXPECT_EQ(e->srcDemux, 7u);
        EXPECT_EQ(e->frame->srcDevice, 0x0A000002u);
        EXPECT_EQ(rxtxd_deallocate(e->frame), 0u);
        EXPECT_EQ(loopback_inject(g_res, 5, 7, "x", 1, 0, 0), 0u);  // from no device
        // The event is fetched anew because a further notification may have moved the recorder's
        // vector, which leaves the earlier pointer e dangling.
        EXPECT_EQ(rec.last(VSOCK_NOTIF_RX)->frame->srcDevice, 0u);
        EXPECT_EQ(rxtxd_deallocate(rec.last(VSOCK_NOTIF_RX)->frame), 0u);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
}

TEST_F(VsockTest, MisuseIsRefusedWithItsStatus)
{
    spawn_owner();
    kfx::spawn_fn("user", 12, [] {
        vsx::task_setup();
        void *pool = user_pool();
        RXTXD *f = vsx::frame(pool, "x");
        EXPECT_EQ(vsockTx(0x10, f, 0), 0u);  // a bad handle takes the frame and frees it
        // A frame given back to its pool has its txdId switched to the free value, which is how
        // this test sees that it was freed.
        EXPECT_EQ(f->txdId, RXTXD_TXD_FREE_ID);
        EXPECT_EQ(vsockEnable(0, 0), VSOCK_ERR_HANDLE);
        UINT32 h = 0;
        ASSERT_EQ(vsockCreate((char *)"", &h, VSOCK_CREATE_NOTX_COMPLETE | VSOCK_CREATE_LOG), 0u);
        VSOCKCTX *s = vsock_from_handle(h);
        EXPECT_STREQ(s->vsockName, "VSOCK");
        // The two create options are turned into flags of the context, and no other flag may be
        // set yet.
        EXPECT_EQ(s->flags, VSOCK_FLAG_NOTX_COMPLETE | VSOCK_FLAG_LOG);
        RESADDR a = vsx::single_addr(1);
        struct Case {
            UINT32 type;
            VSOCK_NOTIF fn;
            UINT32 status;
        };
        const Case cases[] = {
            {kLoop, nullptr, VSOCK_ERR_ARG},
            {0, vsx::notif, VSOCK_ERR_RESTYPE},
            {127, vsx::notif, VSOCK_ERR_RESTYPE},
            {kLoop + 1, vsx::notif, VSOCK_ERR_RESTYPE},
        };
        // Every case is refused by the return value itself. No recorder has taken a key in this
        // test, so a notification sent with key 1 would fail the assertion in notif().
        for (const Case &c : cases)
            EXPECT_EQ(vsockAttach(h, c.type, kLoopName, 1, &a, c.fn, 0), c.status) << c.type;
        EXPECT_EQ(s->state, (UINT32)VSOCK_CREATED);
        UINT32 v = 4;
        EXPECT_EQ(vsockSetProperty(h, VSOCK_PROP_MAX_TX_OUT, &v), 0u);
        EXPECT_EQ(vsockGetProperty(h, VSOCK_PROP_MAX_TX_OUT, &v), 0u);
        EXPECT_EQ(v, 4u);
        EXPECT_EQ(vsockSetProperty(h, (VSOCKPROPID)2, &v), VSOCK_ERR_ARG);
        // The socket is created but not attached, so there is nothing to enable.
        EXPECT_EQ(vsockEnable(h, 0), VSOCK_ERR_STATE);
        EXPECT_EQ(vsockDestroy(h), 0u);
        // The first destroy made the handle invalid, so the second is a handle error and not a
        // state error.
        EXPECT_EQ(vsockDestroy(h), VSOCK_ERR_HANDLE);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    EXPECT_GE(kfx::log_count("Invalid VSOCK Handle [0x00000010]"), 1);
    EXPECT_GE(kfx::log_count("NULL User Notif"), 1);
}

TEST_F(VsockTest, NoTxCompleteSocketGetsItsFramesFreed)
{
    static vsx::Recorder rec;
    rec = vsx::Recorder();
    spawn_owner(1);
    kfx::spawn_fn("user", 12, [] {
        vsx::task_setup();
        UINT32 h = 0;
        ASSERT_EQ(vsockCreate((char *)"N", &h, VSOCK_CREATE_NOTX_COMPLETE), 0u);
        RESADDR a = vsx::single_addr(7);
        ASSERT_EQ(ASYNC_OP(rec, h, VSOCK_NOTIF_ATTACHED,
                           vsockAttach(h, kLoop, kLoopName, rec.key(), &a, vsx::notif, 0)), 0u);
        ASSERT_EQ(ASYNC_OP(rec, h, VSOCK_NOTIF_ENABLED, vsockEnable(h, 0)), 0u);
        void *pool = user_pool();
        // Twenty is more than the window of 16, so the seventeenth send would fail if the limit
        // applied to this socket.
        RXTXD *frames[20];
        for (RXTXD *&f : frames) {
            f = vsx::frame(pool, "n", 99);
            EXPECT_EQ(vsockTx(h, f, 0), 0u);  // no window without completions
        }
        vsx::call_in(g_own, [] { EXPECT_EQ(loopback_release(g_res, 100, 0), 20u); });
        // The frames must be back in their pool by the time the owner has released them; this
        // socket's user is never asked to free anything.
        for (RXTXD *f : frames)
            EXPECT_EQ(f->txdId, RXTXD_TXD_FREE_ID);
        EXPECT_EQ(vsock_from_handle(h)->txFrames, 20u);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    EXPECT_EQ(rec.count(VSOCK_NOTIF_TXCOMPLETE), 0);
}

}  // namespace

namespace {

TEST_F(VsockTest, LatencyMeasurementRefusesMisorderedCalls)
{
    kfx::spawn_fn("t", 10, [] {
        void *pool = user_pool();
        RXTXD *r = vsx::frame(pool, "t");
        // A zeroed context on the stack is enough here, since no handle is looked up.
        VSOCKCTX s = {};
        vsockTxTimeEnd("a", &s, r);      // never started
        vsockTxTimeStart("b", &s, r);
        // The refused end above left no trace, so this start is valid and the end stamp is still
        // 0.
        EXPECT_EQ(r->timestampEnd, 0u);
        r->timestampStart = 7;           // the board's clock may still read 0 here
        vsockTxTimeStart("c", &s, r);    // already started
        EXPECT_EQ(r->timestampStart, 7u);
        r->timestampStart = 0;
        // An end without a start cannot come from calls in the right order, so the next start
        // reports corruption and leaves the stamp alone.
        r->timestampEnd = 5;
        vsockRxTimeStart("d", &s, r);    // corrupted
        EXPECT_EQ(r->timestampEnd, 5u);
        // With both stamps set the measurement is complete, and a second end must not overwrite
        // the 5.
        r->timestampStart = 1;
        vsockRxTimeEnd("e", &s, r);      // already ended
        EXPECT_EQ(r->timestampEnd, 5u);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1);
    // The letter passed to each call names it in the log. Call "b" is the only valid one, so the
    // four messages are for a, c, d and e, once each.
    EXPECT_EQ(kfx::log_count("never started (a)!"), 1);
    EXPECT_EQ(kfx::log_count("already started (c)!"), 1);
    EXPECT_EQ(kfx::log_count("corrupted (d)!"), 1);
    EXPECT_EQ(kfx::log_count("already ended (e)!"), 1);
}

}  // namespace
