// Service queues on the simulated board: priority order, coalescing events, element life cycle
// and the misuse that holds the caller.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/cpu.h"
#include "rko/cpu.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/trap.h"
#include "rko/task.h"

namespace {

// Tasks, handlers and events append here in the order they run, so comparing the whole vector
// checks the scheduling as well as the deliveries.
std::vector<std::string> g_trace;

void note(const std::string &s)
{
    g_trace.push_back(s);
}

// The payload has to be a C string: note builds a std::string from it, so a null payload must not
// be sent to a task using this handler.
void user_note(TCB *, void *payload)
{
    note(static_cast<const char *>(payload));
}

TCB *tcb(const char *name)
{
    return TCB_OF(kfx::task(name));
}

class SvcqTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        g_trace.clear();
        kfx::KernelTest::SetUp();
    }
};

TEST_F(SvcqTest, MostUrgentElementFirstAndFifoWithinAPriority)
{
    kfx::spawn_fn("rx", 10, [] { rko_reguser_msg(user_note); });
    kfx::spawn_fn("tx", 12, [] {
        // "rx" is more urgent: stop it so that all four wait in its queues together.
        rko_task_stop(tcb("rx"));
        // Message priorities run opposite to task priorities: 7 is served before 2, whereas task
        // 10 preempts task 12.
        rko_send_msg(tcb("rx"), 2, SVCQ_USER, (void *)"p2");
        rko_send_msg(tcb("rx"), 7, SVCQ_USER, (void *)"p7");
        rko_send_msg(tcb("rx"), 5, SVCQ_USER, (void *)"p5 first");
        rko_send_msg(tcb("rx"), 5, SVCQ_USER, (void *)"p5 second");
        note("sent");
        // From here "rx" preempts the caller and serves all four messages before this call
        // returns, which is why "tx done" comes last.
        rko_task_start(tcb("rx"), TASK_READY);
        note("tx done");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"sent", "p7", "p5 first", "p5 second", "p2",
                                                 "tx done"}));
    EXPECT_EQ(kfx::task("rx")->tcbmsgs.lpeak, 4u);
    EXPECT_EQ(kfx::task("rx")->tcbmsgs.ltotal, 4u);
    EXPECT_EQ(kfx::task("rx")->tcbmsgs.lcount, 0u);
}

TEST_F(SvcqTest, SendingToAMoreUrgentIdleTaskReturnsAfterItRan)
{
    kfx::spawn_fn("rx", 5, [] { rko_reguser_msg(user_note); });
    kfx::spawn_fn("tx", 10, [] {
        rko_send_msg(tcb("rx"), 3, SVCQ_USER, (void *)"rx ran");
        note("send returned");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"rx ran", "send returned"}));
}

TASK_SQE *g_event;
int g_event_runs;
int g_retrigger;  // triggers the event function makes of itself

// Runs in the task that created the event, with the key given at creation. The countdown ends at
// 0, so the run caused by its own triggers finds nothing left to trigger and the chain stops; a
// fixed number of triggers on every run would never end.
void event_fn(void *key)
{
    g_event_runs++;
    note(std::string("event ") + static_cast<const char *>(key));
    for (; g_retrigger > 0; g_retrigger--)
        rko_trigger_event(g_event);
}

TEST_F(SvcqTest, EventsCoalesceAndRunOnceMoreWhenTriggeredWhileRunning)
{
    g_event_runs = 0;
    g_retrigger = 0;
    kfx::spawn_fn("owner", 10, [] { g_event = rko_create_event(3, (void *)"key", event_fn); });
    kfx::spawn_fn("trig", 12, [] {
        rko_task_stop(tcb("owner"));
        // The first trigger queues the event; the other two find it QUEUED and add nothing to the
        // queue.
        for (int i = 0; i < 3; i++)
            rko_trigger_event(g_event);
        note(g_event->sqestate == SQE_QUEUED ? "queued once" : "not queued");
        note(kfx::task("owner")->tcbmsgs.lcount == 1 ? "one element" : "several elements");
        // Both triggers made during the first run fold into one further run: with the one run for
        // the three triggers above, that gives a g_event_runs of 2, not 5.
        g_retrigger = 2;
        rko_task_start(tcb("owner"), TASK_READY);
        note("trig done");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"queued once", "one element", "event key",
                                                 "event key", "trig done"}));
    EXPECT_EQ(g_event_runs, 2);
    EXPECT_EQ(g_event->sqestate, (UINT32)SQE_AVAIL);  // events stay for the next trigger
    EXPECT_EQ(g_event->sqe_id, SQE_ID);
}

// Triggered between its read and its release, an event is queued once more on release.
TEST_F(SvcqTest, EventTriggeredWhileInUseIsRequeuedOnce)
{
    static std::vector<UINT32> states;
    static TASK_SQE *e, *first, *second;
    kfx::spawn_fn("owner", 10, [] {
        e = rko_create_event(3, nullptr, [](void *) {});
        rko_trigger_event(e);
        // The owner reads its own queue by hand, which moves the event from QUEUED to INUSE until
        // rko_svcq_done.
        first = rko_svcq_read();
        states.push_back(first->sqestate);
        // A trigger of an event in use only marks it REQUEUE, and a second one changes nothing
        // more.
        rko_trigger_event(e);
        rko_trigger_event(e);
        states.push_back(e->sqestate);
        // Release of a REQUEUE event puts it back on the queue, so the next read has an element to
        // return; the release after that finds no mark and leaves the event AVAIL.
        rko_svcq_done(e);
        states.push_back(e->sqestate);
        second = rko_svcq_read();
        rko_svcq_done(second);
        states.push_back(e->sqestate);
    });
    kfx::run();
    EXPECT_EQ(first, e);
    EXPECT_EQ(second, e);
    EXPECT_EQ(states, (std::vector<UINT32>{SQE_INUSE, SQE_REQUEUE, SQE_QUEUED, SQE_AVAIL}));
    EXPECT_EQ(kfx::task("owner")->tcbmsgs.ltotal, 2u);
}

UINT32 g_isr_status[2];

// Uses task_triggerevt, the kernel-side call that reports a status, since no task makes the
// request here. The owner cannot run between the two calls, so the second meets the event still
// queued and one run serves both.
void trigger_twice_isr(UINT32 line)
{
    plat_irq_lower(line);
    g_isr_status[0] = task_triggerevt(g_event);
    g_isr_status[1] = task_triggerevt(g_event);  // already queued: nothing changes
}

TEST_F(SvcqTest, TriggerFromAnInterruptOfAQueuedEventChangesNothing)
{
    g_event_runs = 0;
    g_retrigger = 0;
    ASSERT_EQ(register_isr(trigger_twice_isr, 2, 6), 0u);  // TSI errors: external source 2
    hwisr_enableint(6);
    kfx::spawn_fn("owner", 10, [] { g_event = rko_create_event(3, (void *)"isr", event_fn); });
    // The first run lets "owner" create g_event, which the interrupt routine needs; only then is
    // the interrupt raised, and a second run delivers it.
    kfx::run();
    kfx::raise_irq(2);  // taken by "$spin"'s idle wait
    kfx::run();
    EXPECT_EQ(g_isr_status[0], 0u);
    EXPECT_EQ(g_isr_status[1], 0u);
    EXPECT_EQ(g_event_runs, 1);
    EXPECT_EQ(kfx::state_of("owner"), (UINT32)TASK_READY);
}

TEST_F(SvcqTest, KernelSideTriggerOfABadElementOnlyReturnsAStatus)
{
    static UINT32 st[2];
    kfx::spawn_fn("k", 10, [] {
        // critical_function puts both calls inside the kernel. A bad element here costs a status
        // and a log line and the task goes on, unlike the requests below that hold their maker.
        critical_function(
            [](void *) {
                static UINT32 junk[16] = {0x21737165};
                st[0] = task_triggerevt(nullptr);
                st[1] = task_triggerevt(reinterpret_cast<TASK_SQE *>(junk));
            },
            nullptr);
        note("still running");
    });
    kfx::run();
    EXPECT_EQ(st[0], 0x06000003u);
    EXPECT_EQ(st[1], 0x06000003u);
    EXPECT_EQ(g_trace, std::vector<std::string>{"still running"});
    EXPECT_EQ(kfx::log_count("NULL service queue element provided", "task_triggerevt_trap"), 1);
    EXPECT_EQ(kfx::log_count("Invalid service queue element [0x", "task_triggerevt_trap"), 1);
}

// Requests that hold the sender: each is made from a packet in static memory, so the status
// can be read after the sender is held inside its system call.
struct MisuseCase {
    const char *what;
    // A plain function pointer, so the lambdas cannot capture; they reach the test through the
    // global packets and g_status_of.
    void (*request)();
    UINT32 status;
    const char *log;
};

TASK_SENDMSG_PKT g_send;
TASK_SQEDESTROY_PKT g_destroy;
TASK_SQEDONE_PKT g_done;
TASK_SQECREATE_PKT g_create;
TASK_WRITE_PKT g_write;
UINT32 g_junk[32];

void send_raw(TCB *dest, UINT32 prio, UINT32 service)
{
    trap_pkt_init(&g_send, sizeof g_send, TRAP_SVC_TASK, TASK_FN_SENDMSG);
    g_send.dest_task = dest;
    g_send.priority = prio;
    g_send.service = service;
    rko_trap(&g_send);
}

void create_raw(UINT32 prio, UINT32 type, UINT32 service, SVCQ_EVENT_FUNC f)
{
    trap_pkt_init(&g_create, sizeof g_create, TRAP_SVC_TASK, TASK_FN_SQECREATE);
    g_create.priority = prio;
    g_create.sqetype = type;
    // Only the part of sqelem that fits the type is filled; type 3, which is neither, takes the
    // message branch and is refused for its type.
    if (type == SQE_TYPE_EVENT)
        g_create.sqelem.event.event_func = f;
    else
        g_create.sqelem.msg.service = service;
    rko_trap(&g_create);
}

// Has to be set before the trap, because a held caller never gets to run another line.
UINT32 *g_status_of;  // the status word of the request made

// Priority 8 is one past the highest accepted: the ordering test above sends at 7.
const MisuseCase kMisuse[] = {
    {"send priority 8", [] { g_status_of = &g_send.hdr.ccode; send_raw(rko_task_getcurr(), 8, 0); },
     0x06000003u, "Invalid priority [0x00000008]"},
    {"send service 5", [] { g_status_of = &g_send.hdr.ccode; send_raw(rko_task_getcurr(), 3, 5); },
     0x06000003u, "Invalid service [0x00000005]"},
    {"send to no task",
     [] { g_status_of = &g_send.hdr.ccode; send_raw(reinterpret_cast<TCB *>(g_junk), 3, 0); },
     0x06000003u, "Invalid destination task [0x"},
    {"destroy a queued event",
     [] {
         // The caller keeps running and reads nothing, so the event is still queued at the
         // destroy; that is the state 3 in the expected text.
         TASK_SQE *e = rko_create_event(3, nullptr, [](void *) {});
         rko_trigger_event(e);  // queued to the caller itself
         g_status_of = &g_destroy.hdr.ccode;
         trap_pkt_init(&g_destroy, sizeof g_destroy, TRAP_SVC_TASK, TASK_FN_SQEDESTROY);
         g_destroy.sqe = e;
         rko_trap(&g_destroy);
     },
     0x06000003u, "(state [0x00000003]) provided"},
    {"destroy NULL",
     [] {
         g_status_of = &g_destroy.hdr.ccode;
         trap_pkt_init(&g_destroy, sizeof g_destroy, TRAP_SVC_TASK, TASK_FN_SQEDESTROY);
         rko_trap(&g_destroy);
     },
     0x06000003u, "NULL SQE provided"},
    {"release something that is no element",
     [] {
         g_status_of = &g_done.hdr.ccode;
         trap_pkt_init(&g_done, sizeof g_done, TRAP_SVC_TASK, TASK_FN_SQEDONE);
         g_done.sqe = reinterpret_cast<TASK_SQE *>(g_junk);
         rko_trap(&g_done);
     },
     0x06000007u, "Invalid SQ element address [0x"},
    {"release an element that is not in use",
     [] {
         g_status_of = &g_done.hdr.ccode;
         trap_pkt_init(&g_done, sizeof g_done, TRAP_SVC_TASK, TASK_FN_SQEDONE);
         // A new element that has not been written to a queue, so there is no use to end; state 2
         // is what it has after creation.
         g_done.sqe = rko_create_sqemsg(3, SVCQ_USER);
         rko_trap(&g_done);
     },
     0x06000007u, "Invalid SQ element state [0x00000002]"},
    {"create priority 8",
     [] { g_status_of = &g_create.hdr.ccode; create_raw(8, SQE_TYPE_EVENT, 0, [](void *) {}); },
     0x06000003u, "Invalid priority [0x00000008]"},
    {"create service 5",
     [] { g_status_of = &g_create.hdr.ccode; create_raw(3, SQE_TYPE_MSG, 5, nullptr); },
     0x06000003u, "Invalid message service [0x00000005]"},
    {"create event without a function",
     [] { g_status_of = &g_create.hdr.ccode; create_raw(3, SQE_TYPE_EVENT, 0, nullptr); },
     0x06000003u, "NULL event handler function"},
    {"create type 3", [] { g_status_of = &g_create.hdr.ccode; create_raw(3, 3, 0, nullptr); },
     0x06000003u, "Invalid service queue element type [0x00000003]"},
    {"write a message twice",
     [] {
         // The first write is proper and leaves the message QUEUED for good; the second goes
         // through the static packet, where its status stays readable.
         TASK_SQE *m = rko_create_sqemsg(3, SVCQ_USER);
         rko_svcq_write(TCB_OF(kfx::task("$spin")), m);  // "$spin" never reads its queue
         g_status_of = &g_write.hdr.ccode;
         trap_pkt_init(&g_write, sizeof g_write, TRAP_SVC_TASK, TASK_FN_WRITE);
         g_write.tcb = TCB_OF(kfx::task("$spin"));
         g_write.sqe = m;
         rko_trap(&g_write);
     },
     0x06000009u, "in QUEUED state"},
    {"write an event queued to another task",
     [] {
         // Triggering queues the event to its creator, so the write to "$spin" asks for a second
         // queue. The expected text names that creator, "user", and has to follow the task name
         // given in HoldsTheCaller.
         TASK_SQE *e = rko_create_event(3, nullptr, [](void *) {});
         rko_trigger_event(e);
         g_status_of = &g_write.hdr.ccode;
         trap_pkt_init(&g_write, sizeof g_write, TRAP_SVC_TASK, TASK_FN_WRITE);
         g_write.tcb = TCB_OF(kfx::task("$spin"));
         g_write.sqe = e;
         rko_trap(&g_write);
     },
     0x0600000Au, "already QUEUED to (user)"},
    {"write to no task",
     [] {
         g_status_of = &g_write.hdr.ccode;
         trap_pkt_init(&g_write, sizeof g_write, TRAP_SVC_TASK, TASK_FN_WRITE);
         g_write.tcb = nullptr;
         rko_trap(&g_write);
     },
     0x06000006u, "Invalid TCB address [0x00000000]"},
};

class Misuse : public SvcqTest, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(Misuse, HoldsTheCaller)
{
    static const MisuseCase *c;
    c = &GetParam();
    // Cleared so that the ASSERT below catches a request that never ran; the pointer of the case
    // before would hide it.
    g_status_of = nullptr;
    kfx::spawn_fn("user", 10, [] {
        c->request();
        note("caller ran on");
    });
    // Less urgent than "user", so its note shows that the processor was given up; the missing
    // "caller ran on" shows that the request did not return.
    kfx::spawn_fn("other", 20, [] { note("others run"); });
    kfx::run();
    ASSERT_NE(g_status_of, nullptr);
    EXPECT_EQ(*g_status_of, c->status);
    EXPECT_EQ(kfx::state_of("user"), (UINT32)TASK_HOLDING);
    EXPECT_EQ(g_trace, std::vector<std::string>{"others run"});
    EXPECT_EQ(kfx::log_count(c->log), 1) << kfx::log_dump();
}

INSTANTIATE_TEST_SUITE_P(Svcq, Misuse, ::testing::ValuesIn(kMisuse),
                         [](const ::testing::TestParamInfo<MisuseCase> &i) {
                             // gtest accepts only letters, digits and underscores in these names:
                             // "send priority 8" becomes "send_priority_8".
                             std::string s = i.param.what;
                             for (char &ch : s)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return s;
                         });

// One read entry into the kernel: the packet of a read that found the queues empty, as the
// task finds it when it runs again.
TASK_SQE *read_once()
{
    // One trap and no second try: a wake-up that brought no element shows as a null sqe instead of
    // being hidden by another read.
    TASK_READ_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_READ);
    rko_trap(&p);
    return p.sqe;
}

struct WakeCase {
    const char *what;
    bool stopped;        // "rx" is stopped while it waits, and started again by "tx"
    bool two;            // "tx" sends a less urgent message before the one that matters
    const char *handed;  // what the woken read holds
    std::vector<std::string> after;  // what "rx" serves once its read returned
};

class ReadWake : public SvcqTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(ReadWake, TheWaitingReadHoldsTheElementThatWokeIt)
{
    static WakeCase c;
    static std::string handed;
    c = GetParam();
    // Tells a read that never returned, "unset", from one that returned without an element, "".
    handed = "unset";
    kfx::spawn_fn("rx", 10, [] {
        rko_reguser_msg(user_note);
        TASK_SQE *e = read_once();
        handed = e == nullptr ? "" : static_cast<const char *>(e->sqelem.msg.payload);
        if (e != nullptr) {
            EXPECT_EQ(e->sqestate, (UINT32)SQE_INUSE);
            // Without the release the element would stay in use and the sqe_queue count checked at
            // the end would not be 0.
            rko_svcq_done(e);
        }
    });
    kfx::spawn_fn("tx", 12, [] {
        if (c.stopped)
            rko_task_stop(tcb("rx"));
        // Sent first, this message would itself wake the read, so the case with two also stops
        // "rx": both then wait together, the read gets priority 3 and user_note serves priority 2
        // later.
        if (c.two)
            rko_send_msg(tcb("rx"), 2, SVCQ_USER, (void *)"less urgent");
        rko_send_msg(tcb("rx"), 3, SVCQ_USER, (void *)"woke it");
        if (c.stopped)
            rko_task_start(tcb("rx"), TASK_READY);
    });
    kfx::run();
    EXPECT_EQ(handed, c.handed);
    EXPECT_EQ(g_trace, c.after);
    EXPECT_EQ(kfx::task("rx")->tcbmsgs.lcount, 0u);
    EXPECT_EQ(rkoctx.rkotask->sqe_queue.lcount, 0u);  // nothing left in use
}

const WakeCase kWakeCases[] = {
    {"message", false, false, "woke it", {}},
    {"message while stopped", true, false, "woke it", {}},
    {"the more urgent of two", true, true, "woke it", {"less urgent"}},
};

INSTANTIATE_TEST_SUITE_P(Svcq, ReadWake, ::testing::ValuesIn(kWakeCases),
                         [](const ::testing::TestParamInfo<WakeCase> &i) {
                             std::string s = i.param.what;
                             for (char &ch : s)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return s;
                         });

TEST_F(SvcqTest, MessageToAHeldTaskIsQueuedButNeverTaken)
{
    static UINT32 st;
    kfx::spawn_fn("held", 10, [] {
        rko_reguser_msg(user_note);
        rko_task_hold(nullptr, nullptr);
    });
    kfx::spawn_fn("tx", 12, [] { st = rko_send_msg(tcb("held"), 3, SVCQ_USER, (void *)"taken"); });
    kfx::run();
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(kfx::task("held")->tcbmsgs.lcount, 1u);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(kfx::state_of("held"), (UINT32)TASK_HOLDING);
}

TEST_F(SvcqTest, UserMessageWithoutHandlerIsLoggedAndReleased)
{
    // "deaf" serves its queue but has not called rko_reguser_msg. The message is logged and its
    // element released; the task itself stays READY and is not held.
    kfx::spawn("deaf", [] { kfx::serve(); }, 10);
    kfx::spawn_fn("tx", 12, [] { rko_send_msg(tcb("deaf"), 3, SVCQ_USER, nullptr); });
    kfx::run();
    EXPECT_EQ(kfx::log_count("received by (deaf) when no user function", "rko_svcq_rcvd"), 1);
    EXPECT_EQ(rkoctx.rkotask->sqe_queue.lcount, 0u);  // the element went back to the free list
    EXPECT_EQ(kfx::state_of("deaf"), (UINT32)TASK_READY);
}

TEST_F(SvcqTest, The4097thElementTakesASecondRegion)
{
    static int made;
    kfx::spawn_fn("many", 10, [] {
        // The events are not destroyed here, so each keeps an element for itself and the last one
        // needs another region. Used and free elements together then make two full regions.
        for (int i = 0; i < SQ_ELEMS_PER_REGION + 1; i++)
            if (rko_create_event(1, nullptr, [](void *) {}) != nullptr)
                made++;
    });
    kfx::run();
    EXPECT_EQ(made, SQ_ELEMS_PER_REGION + 1);
    RKOTASK *k = rkoctx.rkotask;
    EXPECT_EQ(k->sqe_queue.lcount + k->sqe_free.lcount, 2u * SQ_ELEMS_PER_REGION);
}

TEST_F(SvcqTest, KeptMessageElementIsReusedAfterEachRun)
{
    static TASK_SQE *m;
    kfx::spawn_fn("rx", 10, [] { rko_reguser_msg(user_note); });
    kfx::spawn_fn("tx", 12, [] {
        m = rko_create_sqemsg(3, SVCQ_USER);
        for (const char *s : {"one", "two"}) {
            // The same element can be refilled because "rx" at 10 preempts this task inside the
            // write and has released it on return; were it still QUEUED, the second write would
            // hold the caller.
            m->sqelem.msg.payload = (void *)s;
            rko_svcq_write(tcb("rx"), m);
        }
        note(rko_destroy_sqemsg(m) == 0 ? "destroyed" : "kept");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"one", "two", "destroyed"}));
    EXPECT_EQ(m->sqe_id, SQE_FREE_ID);
    EXPECT_EQ(m->sqestate, (UINT32)SQE_FREE);
}

TEST_F(SvcqTest, CriticalFunctionRunsInTheKernel)
{
    // -1 is neither answer, so a function that never ran fails the check.
    static int in_kernel = -1;
    kfx::spawn_fn("crit", 10, [] {
        critical_function([](void *p) { *static_cast<int *>(p) = plat_cpu_in_kernel(); },
                          &in_kernel);
    });
    kfx::run();
    EXPECT_EQ(in_kernel, 1);
}

}  // namespace
