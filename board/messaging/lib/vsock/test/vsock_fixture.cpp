/*
 * Lets test tasks run closures in one another's context and logs socket notifications. A closure
 * travels as a heap-allocated std::function in a USER message, and the receiver runs and deletes
 * it in run_closure while serving its queue, so it must have called task_setup() first.
 * Notifications find their Recorder through a key, its 1-based place in g_recorders, which SetUp()
 * empties together with the shared sequence counter.
 */
#include "vsock_fixture.h"

#include <string.h>

#include "rko/svcq.h"

namespace vsx {

int finished;

namespace {

std::vector<Recorder *> g_recorders;
UINT32 g_seq;

void run_closure(TCB *, void *payload)
{
    auto *fn = static_cast<std::function<void()> *>(payload);
    (*fn)();
    delete fn;
}

}  // namespace

// Recorders are matched by address: assigning a fresh Recorder to the same variable keeps its key,
// but the object must not move or die while a socket uses it.
UINT32 Recorder::key()
{
    for (size_t i = 0; i < g_recorders.size(); i++)
        if (g_recorders[i] == this)
            return (UINT32)i + 1;
    g_recorders.push_back(this);
    return (UINT32)g_recorders.size();
}

int Recorder::count(UINT32 type) const
{
    int n = 0;
    for (const Event &e : events)
        n += e.type == type;
    return n;
}

const Event *Recorder::last(UINT32 type) const
{
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->type == type)
            return &*it;
    return nullptr;
}

void notif(UINT32 attachKey, UINT32 notifType, RXTXD *pRxtxd, UINT32 status)
{
    ASSERT_TRUE(attachKey >= 1 && attachKey <= g_recorders.size()) << "key " << attachKey;
    Recorder *r = g_recorders[attachKey - 1];
    Event e = {notifType, status, pRxtxd, nullptr, {}, 0, 0, 0};
    if (pRxtxd != nullptr) {
        e.data = pRxtxd->pData;
        e.length = pRxtxd->length;
        e.srcDemux = pRxtxd->srcDemux;
        // The bytes are copied because a received frame may be freed at the end of this function.
        if (pRxtxd->pData != nullptr)
            e.bytes.assign(reinterpret_cast<const char *>(pRxtxd->pData), pRxtxd->length);
    }
    e.seq = ++g_seq;
    r->events.push_back(e);
    if (notifType == VSOCK_NOTIF_RX && !r->keep_rx) {
        EXPECT_EQ(rxtxd_deallocate(pRxtxd), 0u);
    }
}

void LayerTest::SetUp()
{
    kfx::boot(boot_options());
    g_recorders.clear();
    g_seq = 0;
    finished = 0;
    ASSERT_EQ(vsock_init(), 0u);
    kfx::spawn_fn("vinit", 0, [] { vsockTaskInit(); });
}

void task_setup()
{
    rko_reguser_msg(run_closure);
}

void pump_until(const std::function<bool()> &pred)
{
    while (!pred())
        rko_svcq_rcvd(rko_svcq_read());
}

void post_to(TCB *t, std::function<void()> fn)
{
    auto *job = new std::function<void()>(std::move(fn));
    ASSERT_EQ(rko_send_msg(t, SQE_PRIO_STANDARD, SVCQ_USER, job), 0u);
}

void call_in(TCB *t, std::function<void()> fn)
{
    bool done = false;
    TCB *me = rko_task_getcurr();
    // The reply closure writes done on the caller's stack, so this function must not return before
    // it has run. The reply is itself a USER message, hence the caller needs task_setup() too.
    auto *job = new std::function<void()>([fn, me, &done] {
        fn();
        auto *back = new std::function<void()>([&done] { done = true; });
        rko_send_msg(me, SQE_PRIO_STANDARD, SVCQ_USER, back);
    });
    ASSERT_EQ(rko_send_msg(t, SQE_PRIO_STANDARD, SVCQ_USER, job), 0u);
    pump_until([&] { return done; });
}

RXTXD *frame(void *pool, const std::string &text, UINT32 dstDemux, UINT32 dstDevice)
{
    RXTXD *r = rxtxd_allocate(pool);
    EXPECT_NE(r, nullptr);
    if (r == nullptr)
        return nullptr;
    memcpy(r->pData, text.data(), text.size());
    r->length = (UINT32)text.size();
    r->dstDemux = dstDemux;
    r->dstDevice = dstDevice;
    return r;
}

RESADDR single_addr(UINT32 value)
{
    RESADDR a = {};
    a.flags = RESA_SINGLEADDR;
    a.demuxAddr[0].demuxValue = value;
    a.demuxAddr[0].flags = DEMUX_VALUE_USED;
    return a;
}

}  // namespace vsx
