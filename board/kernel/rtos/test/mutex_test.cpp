// The kernel mutex on the simulated board: hand-over in request order, lent priority, misuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kfixture.h"
#include "rko/mutex.h"
#include "rko/nobj.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/task.h"

namespace {

std::vector<std::string> g_trace;
RKO_MUTEX *g_mtx;

void note(const std::string &s)
{
    g_trace.push_back(s);
}

TCB *tcb(const char *name)
{
    return TCB_OF(kfx::task(name));
}

void poke(const char *name)
{
    rko_send_msg(tcb(name), 3, SVCQ_USER, nullptr);
}

// A task that, on its USER message, takes the mutex, notes it and gives it back.
void locker_msg(TCB *, void *)
{
    std::string me = rko_task_getcurr()->taskname;
    note(me + " asks");
    rko_lock_mutex(g_mtx);
    note(me + " holds");
    rko_unlock_mutex(g_mtx);
    note(me + " released");
}

class MutexTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        g_trace.clear();
        g_mtx = nullptr;
        kfx::KernelTest::SetUp();
    }
};

TEST_F(MutexTest, HandedOverInRequestOrderWithTheRequestersPriorityLent)
{
    static UINT32 prio_while_held;
    kfx::spawn_fn("w1", 10, [] { rko_reguser_msg(locker_msg); });
    kfx::spawn_fn("w2", 8, [] { rko_reguser_msg(locker_msg); });
    kfx::spawn_fn("mid", 15, [] { rko_reguser_msg([](TCB *, void *) { note("mid"); }); });
    kfx::spawn_fn("holder", 20, [] {
        g_mtx = rko_create_mutex("pool");
        rko_lock_mutex(g_mtx);
        note("holder holds");
        poke("w1");   // w1 asks and waits; the holder runs on at w1's priority
        poke("w2");   // w2 asks after w1; the holder now runs at 8
        poke("mid");  // less urgent than the lent priority: waits for the unlock
        prio_while_held = rkoctx.rkotask->curr_prio;
        note("holder unlocks");
        rko_unlock_mutex(g_mtx);
        note("holder after unlock");
    });
    kfx::run();
    EXPECT_EQ(prio_while_held, 8u);
    EXPECT_EQ(g_trace, (std::vector<std::string>{
                           "holder holds", "w1 asks", "w2 asks", "holder unlocks", "w1 holds",
                           "w2 holds", "w2 released", "w1 released", "mid",
                           "holder after unlock"}));
    EXPECT_EQ(kfx::task("w1")->numWait, 1u);
    EXPECT_EQ(kfx::task("w2")->numWait, 1u);
    EXPECT_EQ(kfx::task("holder")->numWait, 0u);
    EXPECT_EQ(g_mtx->tcblist, nullptr);
    EXPECT_EQ(kfx::task("holder")->prioboost, 20u);  // the lent priority ended
    EXPECT_EQ(kfx::log_count("MUTEX"), 0) << kfx::log_dump();
}

// Mended: handing over to a requester that is not waiting (it only tried) used to leave the old
// holder on its ring while still running, so that the next preemption put it there twice.
TEST_F(MutexTest, HandOverToARequesterThatDoesNotWaitKeepsTheRingsSound)
{
    kfx::spawn_fn("w", 10, [] {
        rko_reguser_msg([](TCB *, void *p) {
            note(static_cast<const char *>(p));
            rko_try_lock_mutex(g_mtx, rko_task_getcurr());
        });
    });
    kfx::spawn_fn("h", 12, [] {
        g_mtx = rko_create_mutex("race");
        rko_lock_mutex(g_mtx);
        rko_send_msg(tcb("w"), 3, SVCQ_USER, (void *)"w tries");
        rko_unlock_mutex(g_mtx);  // to "w", which is not WAITING
        note("h unlocked");
        rko_send_msg(tcb("w"), 3, SVCQ_USER, (void *)"w again");  // preempts "h" once more
        note("h done");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"w tries", "h unlocked", "w again", "h done"}));
    EXPECT_EQ(kfx::log_count("is not WAITING", "mutex_handover"), 1);
    EXPECT_EQ(rkoctx.rkotask->corrupt_ring, 0u);
    EXPECT_EQ(rkoctx.rkotask->ready_ring[12].head, nullptr);
    EXPECT_EQ(kfx::state_of("h"), (UINT32)TASK_READY);
}

TEST_F(MutexTest, TryLockOfAHeldMutexIsBusyAndLeavesARequester)
{
    static UINT32 first, second, bad;
    kfx::spawn_fn("a", 10, [] {
        g_mtx = rko_create_mutex("try");
        first = rko_try_lock_mutex(g_mtx, rko_task_getcurr());
        second = rko_try_lock_mutex(g_mtx, tcb("$spin"));
        static UINT32 junk[16];
        bad = rko_try_lock_mutex(reinterpret_cast<RKO_MUTEX *>(junk), rko_task_getcurr());
    });
    kfx::run();
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0x25000000u);
    EXPECT_EQ(bad, 0x25000001u);
    EXPECT_EQ(g_mtx->tcblist, kfx::task("$spin"));
    EXPECT_EQ(kfx::task("$spin")->tcbnext, kfx::task("a"));
}

TEST_F(MutexTest, UnlockByATaskThatDoesNotHoldItHoldsThatTask)
{
    kfx::spawn_fn("owner", 10, [] {
        g_mtx = rko_create_mutex("own");
        rko_lock_mutex(g_mtx);
    });
    kfx::spawn_fn("thief", 12, [] {
        rko_try_lock_mutex(g_mtx, rko_task_getcurr());  // busy: now a requester in the chain
        rko_unlock_mutex(g_mtx);
        note("thief ran on");
    });
    kfx::run();
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(kfx::state_of("thief"), (UINT32)TASK_HOLDING);
    EXPECT_EQ(kfx::log_count("does not hold mtx", "mutex_handover"), 1) << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("mutex = ", "MUTEX:"), 1);
    EXPECT_EQ(kfx::log_count("task: ", "MUTEX:"), 2);  // the chain: thief, then owner
    EXPECT_EQ(g_mtx->tcblist, kfx::task("thief"));
}

TEST_F(MutexTest, UnlockOfAFreeMutexHoldsTheCaller)
{
    kfx::spawn_fn("u", 10, [] {
        g_mtx = rko_create_mutex("free");
        rko_unlock_mutex(g_mtx);
        note("ran on");
    });
    kfx::run();
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(kfx::log_count("is not on mtx", "mutex_handover"), 1);
    EXPECT_EQ(kfx::state_of("u"), (UINT32)TASK_HOLDING);
}

// Mended: a destroyed mutex is no longer found by name.
TEST_F(MutexTest, DestroyedMutexIsNotFoundByName)
{
    static void *before, *after;
    static UINT32 st, again;
    kfx::spawn_fn("d", 10, [] {
        g_mtx = rko_create_mutex("gone");
        before = nobj_find(4, "gone");
        st = rko_destroy_mutex(g_mtx);
        after = nobj_find(4, "gone");
        again = rko_destroy_mutex(g_mtx);
    });
    kfx::run();
    EXPECT_EQ(before, g_mtx);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(after, nullptr);
    EXPECT_EQ(again, 0x25000001u);
}

TEST_F(MutexTest, NameIsCutTo31Characters)
{
    static RKO_MUTEX *m;
    kfx::spawn_fn("n", 10, [] { m = rko_create_mutex("0123456789012345678901234567890123"); });
    kfx::run();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->mtx_name), "0123456789012345678901234567890");
    EXPECT_EQ(m->mtx_id, MTX_ID);
}

}  // namespace
