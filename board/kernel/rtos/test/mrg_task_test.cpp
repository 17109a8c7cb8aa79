// Memory regions through the system call from tasks: owners and their accounting, change of
// owner, and the task-side kernel log.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>

#include "kfixture.h"
#include "plat/ram.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"

namespace {

// The tests spawn tasks whose bodies are lambdas, let them run with kfx::run() and then check what
// they left in the locals and in the task control blocks. The lambdas capture by reference, so the
// locals have to outlive the run.
class MrgTaskTest : public kfx::KernelTest {};

TEST_F(MrgTaskTest, RegionsJoinTheirOwnersAccounts)
{
    void *a = nullptr, *b = nullptr, *s = nullptr;
    TCB *me = nullptr;
    TCB_LIB_MEM base = {};  // the task's stack is its own region already
    auto body0 = [&] {
        me = rko_task_getcurr();
        // Read inside the task, before it creates anything, so that the checks below measure only
        // what the three calls add.
        base = task_tcb_lib(nullptr)->rgd[MEM_TYPE_GENERAL];
        a = rko_memory_create(100, MEM_TYPE_GENERAL, 0, "A");
        b = rko_memory_create(1000, MEM_TYPE_SNOOP, 0, nullptr);
        s = rko_memory_create(300, MEM_TYPE_GENERAL, RGD_FLAG_STATIC, "S");
    };
    kfx::spawn_fn("t1", 10, body0);
    kfx::run();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    TCB_LIB *lib = &kfx::task("t1")->tcblib;
    // The descriptor keeps its owner as a board address, so the pointer is converted before
    // comparing.
    EXPECT_EQ(mrg_rgd(a)->rgdowner, plat_ram_addr(me));
    EXPECT_EQ(lib->rgd[MEM_TYPE_GENERAL].alloc_list.lcount, base.alloc_list.lcount + 2);
    // The task's account counts the bytes asked for, 100 + 300 = 400, without descriptor or
    // rounding. Only the 300 of S are static.
    EXPECT_EQ(lib->rgd[MEM_TYPE_GENERAL].alloc_bytes, base.alloc_bytes + 400u);
    EXPECT_EQ(lib->rgd[MEM_TYPE_GENERAL].alloc_static, base.alloc_static + 300u);
    EXPECT_EQ(lib->rgd[MEM_TYPE_SNOOP].alloc_bytes, 1000u);
    // New regions are appended, so the one created last is the tail.
    EXPECT_EQ(lib->rgd[MEM_TYPE_GENERAL].alloc_list.tail, mrg_rgd(s));
    EXPECT_EQ(mrg_rgd(s)->rgdflags, RGD_FLAG_STATIC);
}

TEST_F(MrgTaskTest, ReleaseByAnotherTaskUpdatesTheOwner)
{
    void *a = nullptr;
    // Starts at 1 so that a body that never ran cannot pass for success.
    UINT32 st = 1;
    TCB_LIB_MEM base = {};
    auto body0 = [&] {
        base = task_tcb_lib(nullptr)->rgd[MEM_TYPE_GENERAL];
        a = rko_memory_create(100, MEM_TYPE_GENERAL, 0, "A");
    };
    // Needs the address that body0 stores, so the task at 10 has to get there before the task at
    // 12.
    auto body1 = [&] { st = rko_memory_destroy(a); };
    kfx::spawn_fn("owner", 10, body0);
    kfx::spawn_fn("other", 12, body1);
    kfx::run();
    EXPECT_EQ(st, 0u);
    // The account reduced is that of the region's owner, not of the task that made the call.
    TCB_LIB_MEM &m = kfx::task("owner")->tcblib.rgd[MEM_TYPE_GENERAL];
    EXPECT_EQ(m.alloc_list.lcount, base.alloc_list.lcount);
    EXPECT_EQ(m.alloc_bytes, base.alloc_bytes);
    EXPECT_EQ(m.alloc_list.tail, base.alloc_list.tail);
}

TEST_F(MrgTaskTest, ChangeOfOwnerMovesTheAccount)
{
    void *a = nullptr;
    UINT32 st[3] = {1, 1, 1};
    bool other_returned = false;
    UINT32 owner_base = 0, other_base = 0, other_count = 0;
    // Both accounts are read here before the region exists; the other task has been spawned by
    // then but has not yet changed hands with anything.
    auto body0 = [&] {
        owner_base = task_tcb_lib(nullptr)->rgd[0].alloc_bytes;
        other_base = kfx::task("other")->tcblib.rgd[0].alloc_bytes;
        other_count = kfx::task("other")->tcblib.rgd[0].alloc_list.lcount;
        a = rko_memory_create(200, MEM_TYPE_GENERAL, 0, "GIVE");
        st[2] = rko_memory_chgowner(a, nullptr);  // refused: a region keeps an owner
        st[0] = rko_memory_chgowner(a, TCB_OF(kfx::task("other")));
    };
    auto body1 = [&] {  // now the owner: gives it back, then tries again without owning it
        st[1] = rko_memory_chgowner(a, TCB_OF(kfx::task("owner")));
        // The region already belongs to "owner" again, so this call is refused by holding the
        // caller: it does not return, and other_returned stays false.
        rko_memory_chgowner(a, TCB_OF(kfx::task("owner")));
        other_returned = true;
    };
    kfx::spawn_fn("owner", 10, body0);
    kfx::spawn_fn("other", 12, body1);
    kfx::run();
    EXPECT_EQ(st[0], 0u);
    EXPECT_EQ(st[1], 0u);
    EXPECT_EQ(st[2], SCCMRG_INVALID_ARG);
    EXPECT_EQ(kfx::state_of("owner"), (UINT32)TASK_READY);
    EXPECT_FALSE(other_returned);
    EXPECT_EQ(kfx::state_of("other"), (UINT32)TASK_HOLDING);
    EXPECT_EQ(kfx::log_count("is not owned by current task (other)", "memory_chgowner_trap"), 1)
        << kfx::log_dump();
    EXPECT_EQ(mrg_rgd(a)->rgdowner, plat_ram_addr(kfx::task("owner")));
    // The region went out and came back, so the owner is up by its 200 bytes and the other task is
    // where it started, in bytes and in list count.
    EXPECT_EQ(kfx::task("owner")->tcblib.rgd[0].alloc_bytes, owner_base + 200u);
    EXPECT_EQ(kfx::task("other")->tcblib.rgd[0].alloc_bytes, other_base);
    EXPECT_EQ(kfx::task("other")->tcblib.rgd[0].alloc_list.lcount, other_count);
}

TEST_F(MrgTaskTest, InfoAndRefusalsThroughTheSystemCall)
{
    UINT32 st[3] = {};
    // Not null at the start, so the null checked below must come from the refused request for zero
    // bytes.
    void *p = &st;
    auto body0 = [&] {
        MEM_INFO info = {2, 0, 0};
        st[0] = rko_memory_info(&info);
        p = rko_memory_create(0, 0, 0, nullptr);
        UINT8 *r = static_cast<UINT8 *>(rko_memory_create(64, 0, 0, nullptr));
        // An address inside the task's own region but not at its start; the refusal comes back as
        // a status, and r itself can still be released afterwards.
        st[1] = rko_memory_destroy(r + 64);
        st[2] = rko_memory_destroy(r);
    };
    kfx::spawn_fn("t1", 10, body0);
    kfx::run();
    EXPECT_EQ(st[0], SCCMGR_NOT_SUPPORTED);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(st[1], SCCMRG_INVALID_ARG);
    EXPECT_EQ(st[2], 0u);
    // Unlike a change of owner by a task that does not own the region, these refusals leave the
    // caller ready to run.
    EXPECT_EQ(kfx::state_of("t1"), (UINT32)TASK_READY);
    EXPECT_EQ(kfx::log_count("not start of region", "memory_destroy_trap"), 1) << kfx::log_dump();
}

TEST_F(MrgTaskTest, TaskSideLogGoesThroughTheKernel)
{
    // Entries may exist from the start of the kernel, so the new one is found at this index rather
    // than at 0.
    UINT32 before = rkoctx.rkolog->log_count;
    auto body0 = [] {
        rko_log("my_function_with_a_very_long_name_here", "value %u of %s", 7u, "seven");
    };
    kfx::spawn_fn("t1", 10, body0);
    kfx::run();
    ASSERT_EQ(rkoctx.rkolog->log_count, before + 1);
    const RKOLOGENT &e = rkoctx.rkolog->log_area[before];
    // The 38-character name is cut to 32, the same limit as for entries logged in kernel context.
    EXPECT_STREQ(e.func_name, "my_function_with_a_very_long_nam");
    EXPECT_STREQ(e.log_text, "value 7 of seven");
}

}  // namespace
