// General memory and buffer pools on the booted kernel: blocks, unlimited pools growing and
// shrinking, limited pools with thresholds delivered to the owner, refusals of foreign blocks.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"

namespace {

class GpmemTest : public kfx::KernelTest {
protected:
    // Runs `body` in a task "t1" of priority 10 until the board is idle.
    void in_task(std::function<void()> body)
    {
        // The body runs while kfx::run does, so a test may read what the body stored through
        // references once in_task returns. A failed ASSERT in a body leaves just the body, and a
        // held task does not get to its end, which is why some tests set a flag as the body's last
        // step.
        kfx::spawn_fn("t1", 10, std::move(body));
        kfx::run();
    }
};

// A pool key is the address of the POOL itself.
POOL *P(void *key) { return static_cast<POOL *>(key); }
// The buffer header lies directly in front of the address handed to the caller.
PBK *hdr(void *buf) { return static_cast<PBK *>(buf) - 1; }

TEST_F(GpmemTest, BlocksComeFromRegionsAndGoBack)
{
    bool done = false;
    in_task([&] {
        RGDSPEC &g = rkoctx.rkomrg->rgdspec[0];
        // Taken before the allocation, so that the equality after the free shows the region came
        // back whole.
        UINT32 avail = g.bytes_avail;
        UINT8 *b = static_cast<UINT8 *>(mem_alloc_z(100, MEM_TYPE_GENERAL));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<MBK *>(b)[-1].mbkid, MBK_ID);
        // The region starts 32 bytes before the block. For 100 bytes, 100 + 63 = 163, rounded down
        // to a multiple of 32, gives 160: 32 for the header and 128 for the caller.
        EXPECT_EQ(mrg_rgd(b - 32)->rgduser, 160u - 32u + 32u);  // (100 + 63) & ~31
        for (int i = 0; i < 100; i++)
            ASSERT_EQ(b[i], 0) << i;
        EXPECT_EQ(free_mem(b), 0u);
        // The free leaves the header in place with a changed id, which is how a second free of the
        // same block can be told from a valid one.
        EXPECT_EQ(reinterpret_cast<MBK *>(b)[-1].mbkid, MBK_FREE_ID);
        EXPECT_EQ(g.bytes_avail, avail);
        EXPECT_EQ(mem_alloc_z(0, 0), nullptr);
        EXPECT_EQ(mem_alloc(0, 0), nullptr);
        done = true;
    });
    EXPECT_TRUE(done);
    // Both calls log under the name mem_alloc, hence two entries.
    EXPECT_EQ(kfx::log_count("Zero size requested", "mem_alloc"), 2) << kfx::log_dump();
}

TEST_F(GpmemTest, SwapsBytes)
{
    EXPECT_EQ(mem_swab16(0x1234), 0x3412);
    EXPECT_EQ(mem_swab32(0x12345678u), 0x78563412u);
}

TEST_F(GpmemTest, UnlimitedPoolGrowsBy32AndGivesTheRegionBack)
{
    bool done = false;
    in_task([&] {
        void *key = pool_create(140, MEM_TYPE_GENERAL, nullptr, "x");
        ASSERT_NE(key, nullptr);
        POOL *p = P(key);
        EXPECT_EQ(p->poolid, POOL_ID);
        // The stride is larger than the 140 bytes asked for, as it covers the buffer's header and
        // rounding.
        EXPECT_EQ(p->poolpbksize, 192u);
        EXPECT_EQ(p->poolstate, POOL_STATE_UNLIMITED);
        EXPECT_EQ(p->poolfreelist.lcount, 32u);
        EXPECT_EQ(p->pooltcb, rko_task_getcurr());
        EXPECT_STREQ(p->poolname, "x");
        EXPECT_EQ(nobj_find(NOBJ_POOL, "x"), key);
        TCB_LIB *lib = task_tcb_lib(nullptr);
        // The pool is also linked into the creating task's own list, which the end of this test
        // expects to be empty again.
        EXPECT_EQ(lib->libpmgmt.head, key);
        // One more than the 32 buffers of the first region, so that the last allocation makes the
        // pool grow.
        void *b[33];
        for (int i = 0; i < 33; i++) {
            b[i] = pool_alloc(key);
            ASSERT_NE(b[i], nullptr) << i;
        }
        // The 33rd allocation added a region of 32 and took one of them, which leaves 31 free.
        EXPECT_EQ(p->poolprglist.lcount, 2u);
        EXPECT_EQ(p->poolfreelist.lcount, 31u);
        EXPECT_EQ(p->poolcuralloc, 33u);
        EXPECT_EQ(hdr(b[32])->pbkid, PBK_ID);
        // Buffers lie one stride apart within a region.
        EXPECT_EQ(static_cast<UINT8 *>(b[1]) - static_cast<UINT8 *>(b[0]), 192);
        EXPECT_EQ(free_mem(b[32]), 0u);  // its region's other 31 buffers leave the free list
        EXPECT_EQ(p->poolprglist.lcount, 1u);
        // The 31 unused buffers went away with the second region, and the 32 of the first are all
        // still allocated, so nothing is left on the free list.
        EXPECT_EQ(p->poolfreelist.lcount, 0u);
        EXPECT_EQ(p->poolmaxalloc, 33u);
        EXPECT_EQ(p->pooltotalloc, 33u);
        POOLSTATS s;
        // The final 1 asks for a reset after reading. The copy in s still has the peak of 33,
        // while in the pool the peak drops to the current 32 and the total to 0.
        pool_stats(key, &s, 1);
        EXPECT_EQ(s.curalloc, 32u);
        EXPECT_EQ(s.maxalloc, 33u);
        EXPECT_EQ(s.userprgs, 1u);
        EXPECT_EQ(s.freepbks, 0u);
        EXPECT_EQ(p->poolmaxalloc, 32u);
        EXPECT_EQ(p->pooltotalloc, 0u);
        for (int i = 0; i < 32; i++)
            ASSERT_EQ(free_mem(b[i]), 0u);
        EXPECT_EQ(p->poolfreelist.lcount, 32u);  // the first region stays
        EXPECT_EQ(p->poolprglist.lcount, 1u);
        EXPECT_EQ(pool_destroy(key), 0u);
        // The pool's memory can still be read here; its changed id is what marks the key as dead.
        EXPECT_EQ(p->poolid, POOL_FREE_ID);
        EXPECT_EQ(nobj_find(NOBJ_POOL, "x"), nullptr);
        EXPECT_EQ(lib->libpmgmt.lcount, 0u);
        done = true;
    });
    EXPECT_TRUE(done) << kfx::log_dump();
}

TEST_F(GpmemTest, FreeBuffersAreReusedOldestFirst)
{
    in_task([&] {
        POOLPARM parm = {};
        // Three buffers with two taken leave one unused at the front of the free list. Freed
        // buffers join at the tail, so the order becomes unused, b, a.
        parm.bufcnt = 3;
        void *key = pool_create(32, 0, &parm, nullptr);
        void *a = pool_alloc(key), *b = pool_alloc(key);
        free_mem(b);
        free_mem(a);
        void *c = pool_alloc(key);  // the one never used yet, then b, then a
        EXPECT_NE(c, a);
        EXPECT_NE(c, b);
        EXPECT_EQ(pool_alloc(key), b);
        EXPECT_EQ(pool_alloc(key), a);
    });
}

TEST_F(GpmemTest, DuplicateNamesGetACounter)
{
    std::vector<std::string> names;
    in_task([&] {
        for (int i = 0; i < 3; i++)
            names.push_back(P(pool_create(64, 0, nullptr, "RxPool"))->poolname);
        // Forty characters, of which 31 are kept.
        void *longer = pool_create(64, 0, nullptr, "0123456789012345678901234567890123456789");
        names.push_back(P(longer)->poolname);
        // Equal to the shortened name above and so a duplicate. To make room for "(2)" the name is
        // cut to its first 27 characters.
        names.push_back(P(pool_create(64, 0, nullptr, "0123456789012345678901234567890"))->poolname);
        EXPECT_EQ(nobj_find(NOBJ_POOL, "RxPool(3)"), P(nobj_find(NOBJ_POOL, "RxPool(3)")));
        // A pool without a name gets an empty one, and no counter is added.
        EXPECT_STREQ(P(pool_create(64, 0, nullptr, nullptr))->poolname, "");
    });
    std::vector<std::string> want = {"RxPool", "RxPool(2)", "RxPool(3)",
                                     "0123456789012345678901234567890",
                                     "012345678901234567890123456(2)"};
    EXPECT_EQ(names, want);
}

// A limited pool's threshold states reach the owner, in order, in its own task.
struct Seen {
    void *key, *userkey;
    UINT32 state;
    // The task running when the callback was called, which shows whose context the delivery used.
    TCB *in_task;
};
std::vector<Seen> g_seen;
void record_state(void *poolkey, void *userkey, UINT32 state)
{
    g_seen.push_back({poolkey, userkey, state, rko_task_getcurr()});
}

TEST_F(GpmemTest, ThresholdsReachTheOwnerInOrder)
{
    g_seen.clear();
    void *key = nullptr;
    // Its address is what matters: the callback must hand back this same pointer.
    int userkey = 7;
    std::vector<UINT32> free_after;
    auto body0 = [&] {  // owner: creates the pool, then serves its queue
        POOLPARM parm = {};
        parm.bufcnt = 10;
        parm.hastable = 1;
        parm.callback = record_state;
        parm.userkey = &userkey;
        // Each row holds a free threshold and an allocation threshold. State 0 moves to 1 when
        // allocation brings the free count down to 6, and 1 moves to 2 at 3. On the way back, 2
        // returns to 1 when the count rises to 5, and 1 returns to 0 at 8. The value 0xFFFF stands
        // where there is no move: back from the first state or on from the last.
        parm.ptable.event[0] = {0xFFFF, 6};
        parm.ptable.event[1] = {8, 3};
        parm.ptable.event[2] = {5, 0xFFFF};
        key = pool_create(64, 0, &parm, "limited");
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(P(key)->poolstate, 0u);
    };
    // From 10 free, the fourth allocation leaves 6 (state 1) and the seventh leaves 3 (state 2).
    // The second free makes 5 (state 1) and the fifth makes 8 (state 0). Two buffers stay out.
    auto body1 = [&] {  // a less urgent worker moves the free count: 6, 3, 5, 8
        std::vector<void *> out;
        for (int i = 0; i < 7; i++)
            out.push_back(pool_alloc(key));
        free_after.push_back(P(key)->poolfreelist.lcount);
        free_mem(out.back());
        out.pop_back();
        free_mem(out.back());
        out.pop_back();
        for (int i = 0; i < 3; i++) {
            free_mem(out.back());
            out.pop_back();
        }
        free_after.push_back(P(key)->poolfreelist.lcount);
    };
    // The owner has the more urgent priority, so it has created the pool before the worker uses
    // the key, and it runs the callback as soon as a state changes. With a less urgent owner,
    // several changes could merge into one delivery.
    TCB *owner = kfx::spawn_fn("owner", 8, body0);
    kfx::spawn_fn("worker", 12, body1);
    kfx::run();
    ASSERT_EQ(g_seen.size(), 4u) << kfx::log_dump();
    UINT32 want[] = {1, 2, 1, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g_seen[i].state, want[i]) << i;
        EXPECT_EQ(g_seen[i].key, key);
        EXPECT_EQ(g_seen[i].userkey, &userkey);
        EXPECT_EQ(g_seen[i].in_task, owner);
    }
    EXPECT_EQ(free_after, (std::vector<UINT32>{3, 8}));
    // The pool has one message packet for its states, and delivery must leave it free for the next
    // change.
    EXPECT_EQ(P(key)->poolmsgpkt.msgflags & MEMMSG_PENDING, 0u);
}

TEST_F(GpmemTest, PendingMessageDeliversTheNewestState)
{
    g_seen.clear();
    void *key = nullptr;
    in_task([&] {  // the owner itself allocates: the message waits until it serves its queue
        POOLPARM parm = {};
        parm.bufcnt = 10;
        parm.hastable = 1;
        parm.callback = record_state;
        // Down to 3 free enters state 1; up to 6 free returns to state 0.
        parm.ptable.event[0] = {0xFFFF, 3};
        parm.ptable.event[1] = {6, 0xFFFF};
        key = pool_create(64, 0, &parm, nullptr);
        void *b[7];
        for (int i = 0; i < 7; i++)
            b[i] = pool_alloc(key);  // the 7th leaves 3 free: state 1
        EXPECT_EQ(P(key)->poolstate, 1u);
        // The undelivered message belongs to the pool, so the pool cannot be destroyed yet; the
        // refusal leaves it usable for the frees below.
        EXPECT_EQ(pool_destroy(key), GPMEM_ERR_MSG_PENDING);
        for (int i = 0; i < 3; i++)
            free_mem(b[i]);  // 6 free again: state 0
        EXPECT_EQ(P(key)->poolstate, 0u);
    });
    // Two state changes, one callback: the second change found the message still pending, and the
    // callback gets the state as it is at delivery, 0, not the 1 that caused the message.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].state, 0u);
}

TEST_F(GpmemTest, LimitedPoolWithoutTableFailsQuietly)
{
    in_task([&] {
        POOLPARM parm = {};
        parm.bufcnt = 4;
        void *key = pool_create(50, 0, &parm, nullptr);
        ASSERT_NE(key, nullptr);
        for (int i = 0; i < 4; i++)
            EXPECT_NE(pool_alloc(key), nullptr);
        // A limited pool does not grow. The fifth request returns null and is counted, but without
        // a table the state stays 0 and nothing is logged.
        EXPECT_EQ(pool_alloc(key), nullptr);
        EXPECT_EQ(P(key)->poolnumfails, 1u);
        EXPECT_EQ(P(key)->poolstate, 0u);
        // Limited pools are static: never given back nor handed on.
        RGD *d = mrg_rgd(plat_ram_ptr(P(key)->poolprglist.head));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->rgdflags & RGD_FLAG_STATIC, RGD_FLAG_STATIC);
    });
    EXPECT_EQ(rkoctx.rkolog->log_count, 0u) << kfx::log_dump();
}

struct TableCase {
    const char *what;
    POOLEVENT rows[4];
    bool callback;
    // Zero means that the table must be accepted.
    UINT32 status;
};
// GoogleTest finds this by overload and prints the case's name instead of its raw bytes.
void PrintTo(const TableCase &c, std::ostream *os) { *os << c.what; }

class GpmemTable : public GpmemTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(GpmemTable, BadTablesAreRefused)
{
    const TableCase &c = GetParam();
    // Starts as a non-null value, so that the null checked below must have come from pool_create
    // and not from a body that did not run.
    void *key = &key;
    in_task([&] {
        POOLPARM parm = {};
        memset(&parm.ptable, 0xFF, sizeof parm.ptable);
        // Copies all four rows, and the rows a case leaves out are zero. They do no harm after the
        // top state, the row whose allocation threshold is 0xFFFF: the accepted case has such a
        // zero row.
        memcpy(parm.ptable.event, c.rows, sizeof c.rows);
        parm.bufcnt = 20;
        parm.hastable = 1;
        parm.callback = c.callback ? record_state : nullptr;
        key = pool_create(64, 0, &parm, "tbl");
    });
    if (c.status == 0) {
        EXPECT_NE(key, nullptr);
        EXPECT_EQ(nobj_find(NOBJ_POOL, "tbl"), key);
        return;
    }
    EXPECT_EQ(key, nullptr);
    char want[80];
    snprintf(want, sizeof want, "Pool table tbl verification failed, err: 0x%08X", c.status);
    EXPECT_EQ(kfx::log_count(want, "pool_create"), 1) << kfx::log_dump();
    // A refused pool must not leave its name registered.
    EXPECT_EQ(nobj_find(NOBJ_POOL, "tbl"), nullptr);
}

// Each refused row breaks one rule. Row 0 must have 0xFFFF as its free threshold and must not be
// the top state. Free thresholds may not rise, as 12 to 13 does, nor allocation thresholds, as 4
// to 6 does. In "overlap" a free count of 6 would both enter state 1 and leave it, so a row's free
// threshold has to lie above the allocation threshold of the row before. The name of a case
// becomes part of the test's name, so it is limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, GpmemTable,
    ::testing::Values(
        TableCase{"no_callback", {{0xFFFF, 5}, {8, 0xFFFF}}, false, GPMEM_ERR_BAD_ADDR},
        TableCase{"free0", {{100, 5}, {8, 0xFFFF}}, true, GPMEM_ERR_TBL_FREE0},
        TableCase{"top_in_row0", {{0xFFFF, 0xFFFF}}, true, GPMEM_ERR_TBL_TOP0},
        TableCase{"free_rises", {{0xFFFF, 10}, {12, 4}, {13, 0xFFFF}}, true, GPMEM_ERR_TBL_FREE_ORDER},
        TableCase{"alloc_rises", {{0xFFFF, 4}, {12, 6}, {10, 2}, {8, 0xFFFF}}, true,
                  GPMEM_ERR_TBL_ALLOC_ORDER},
        TableCase{"overlap", {{0xFFFF, 6}, {6, 0xFFFF}}, true, GPMEM_ERR_TBL_OVERLAP},
        // With two states the allocation thresholds are not compared.
        TableCase{"two_states_alloc_unordered", {{0xFFFF, 4}, {12, 6}, {10, 0xFFFF}}, true, 0}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(GpmemTest, TableWithoutTopStateIsRefused)
{
    void *key = &key;
    in_task([&] {
        POOLPARM parm = {};
        parm.bufcnt = 20;
        parm.hastable = 1;
        parm.callback = record_state;
        // Fills all rows with thresholds that fall properly, 99 and 49 in row 1, 98 and 48 in row
        // 2, so the one thing wrong is that no row has 0xFFFF as its allocation threshold.
        for (int i = 0; i < POOL_STATES; i++)
            parm.ptable.event[i] = {i == 0 ? 0xFFFFu : 100u - i, 50u - i};
        key = pool_create(64, 0, &parm, nullptr);
    });
    EXPECT_EQ(key, nullptr);
    // The pool has no name, so the message has none either.
    EXPECT_EQ(kfx::log_count("Pool table verification failed, err: 0x08000003"), 1) << kfx::log_dump();
}

TEST_F(GpmemTest, AllocZeroClearsTheWholeBuffer)
{
    in_task([&] {
        POOLPARM parm = {};
        // With a single buffer the second allocation must return the same memory, the memory just
        // filled with 0xAA.
        parm.bufcnt = 1;
        void *key = pool_create(140, 0, &parm, nullptr);
        UINT8 *b = static_cast<UINT8 *>(pool_alloc(key));
        // 160 bytes and not 140: the rounding space behind the requested size has to be cleared
        // too.
        memset(b, 0xAA, 160);
        free_mem(b);
        UINT8 *z = static_cast<UINT8 *>(pool_alloc_z(key));
        ASSERT_EQ(z, b);
        for (int i = 0; i < 160; i++)
            ASSERT_EQ(z[i], 0) << i;
    });
}

// The destroy request is remembered while buffers are out. It returns GPMEM_ERR_IN_USE, the free
// of the first buffer returns the same, and the free of the last one completes the destroy and
// returns 0. By then the id is changed, so one more destroy finds no pool.
TEST_F(GpmemTest, DestroyWaitsForTheLastBuffer)
{
    std::vector<UINT32> st;
    void *key = nullptr;
    in_task([&] {
        key = pool_create(64, 0, nullptr, "gone");
        void *a = pool_alloc(key), *b = pool_alloc(key);
        st.push_back(pool_destroy(key));
        st.push_back(free_mem(a));
        EXPECT_EQ(P(key)->poolid, POOL_ID);
        st.push_back(free_mem(b));
        st.push_back(pool_destroy(key));
    });
    EXPECT_EQ(st, (std::vector<UINT32>{GPMEM_ERR_IN_USE, GPMEM_ERR_IN_USE, 0, GPMEM_ERR_NOT_POOL}));
    EXPECT_EQ(P(key)->poolid, POOL_FREE_ID);
    EXPECT_EQ(nobj_find(NOBJ_POOL, "gone"), nullptr);
}

// For snoop memory, both region and buffer have two headers: a control one in general memory and a
// data one beside the data, each holding the other's address. The test follows these references in
// both directions and then checks that growing and shrinking treat the two regions as a pair.
TEST_F(GpmemTest, SnoopPoolKeepsItsHeadersInGeneralMemory)
{
    in_task([&] {
        RGDSPEC *s = rkoctx.rkomrg->rgdspec;
        void *key = pool_create(100, MEM_TYPE_SNOOP, nullptr, nullptr);
        ASSERT_NE(key, nullptr);
        POOL *p = P(key);
        PRG *ctrl = static_cast<PRG *>(plat_ram_ptr(p->poolprglist.head));
        EXPECT_EQ(ctrl->prgid, PRG_FIRST_ID);
        // Entry 0 of rgdspec describes general memory and entry 1 snoop memory; the control header
        // must lie within the first and the buffers within the second.
        EXPECT_GE(p->poolprglist.head, s[0].low_addr);
        EXPECT_LT(p->poolprglist.head, s[0].high_addr);
        PRG *data = static_cast<PRG *>(plat_ram_ptr(ctrl->prgref));
        EXPECT_EQ(data->prgid, PRG_DATA_ID);
        EXPECT_EQ(data->prgref, p->poolprglist.head);
        // The 33rd buffer needs a second pair of regions, which is given back when it is freed.
        void *b[33];
        for (int i = 0; i < 33; i++)
            b[i] = pool_alloc(key);
        UINT32 a = plat_ram_addr(b[0]);
        EXPECT_GE(a, s[1].low_addr);
        EXPECT_LT(a, s[1].high_addr);
        PBK *dh = hdr(b[0]);
        EXPECT_EQ(dh->pbkid, PBK_DATA_ID);
        PBK *ch = static_cast<PBK *>(plat_ram_ptr(dh->pbkref));
        EXPECT_EQ(ch->pbkid, PBK_ID);
        EXPECT_EQ(ch->pbkref, plat_ram_addr(dh));
        UINT32 snoop_avail = s[1].bytes_avail;
        EXPECT_EQ(free_mem(b[32]), 0u);  // the grown pair of regions goes back
        EXPECT_GT(s[1].bytes_avail, snoop_avail);
        EXPECT_EQ(p->poolprglist.lcount, 1u);
        EXPECT_EQ(free_mem(b[0]), 0u);
        // The free state is kept in the control header, reached here through the pointer saved
        // before the free.
        EXPECT_EQ(ch->pbkid, PBK_FREE_ID);
    });
    EXPECT_EQ(rkoctx.rkolog->log_count, 0u) << kfx::log_dump();
}

// Misuse holds the caller after one log entry, and leaves the pool's lists as they were.
struct MisuseCase {
    const char *what;
    int kind;
    const char *log;
    const char *func;
};
void PrintTo(const MisuseCase &c, std::ostream *os) { *os << c.what; }

class GpmemMisuse : public GpmemTest, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(GpmemMisuse, LogsAndHolds)
{
    const MisuseCase &c = GetParam();
    void *key = nullptr;
    UINT32 free_before = 0;
    // Stays false if the misused call does not come back, which is the expected result together
    // with the holding state of the task.
    bool returned = false;
    in_task([&] {
        key = pool_create(64, 0, nullptr, nullptr);
        void *b = pool_alloc(key);
        UINT8 *blk = static_cast<UINT8 *>(mem_alloc(256, 0));
        UINT32 local = 0;
        switch (c.kind) {
        // The count is taken after the valid first free, so that the second free is measured
        // against it.
        case 0: free_mem(b); free_before = P(key)->poolfreelist.lcount; free_mem(b); break;
        case 1: free_mem(nullptr); break;
        case 2: free_mem(&local); break;
        case 3: {  // a forged pool header in a block of another kind
            PBK *f = reinterpret_cast<PBK *>(blk + 64);
            *f = *hdr(b);
            free_before = P(key)->poolfreelist.lcount;
            free_mem(f + 1);
            break;
        }
        // The first free is valid and changes the block's id; the log entry shows the id that the
        // second one met.
        case 4: free_mem(blk); free_mem(blk); break;
        case 5: pool_alloc(blk); break;
        case 6: pool_alloc(nullptr); break;
        }
        returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(kfx::state_of("t1"), (UINT32)TASK_HOLDING);
    EXPECT_EQ(kfx::log_count(c.log, c.func), 1) << kfx::log_dump();
    // Just these two kinds record a count to compare.
    if (c.kind == 0 || c.kind == 3) {
        EXPECT_EQ(P(key)->poolfreelist.lcount, free_before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GpmemMisuse,
    ::testing::Values(MisuseCase{"double_free", 0, "Unknown buffer type [0x40706", "free_mem"},
                      MisuseCase{"null", 1, "Null pointer received", "free_mem"},
                      MisuseCase{"foreign", 2, "Unknown buffer type", "free_mem"},
                      MisuseCase{"forged", 3, "Invalid pool buffer", "free_mem"},
                      MisuseCase{"block_twice", 4, "Unknown buffer type [0x406D626B]", "free_mem"},
                      MisuseCase{"bad_key", 5, "Invalid poolkey", "pool_alloc"},
                      MisuseCase{"null_key", 6, "Invalid poolkey [0x00000000]", "pool_alloc"}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(GpmemTest, UnlimitedPoolShortageIsLoggedOnce)
{
    void *key = nullptr;
    in_task([&] {
        // The first region fits, a second of the same size does not.
        UINT32 size = rkoctx.rkomrg->rgdspec[0].bytes_avail / 32 * 2 / 3;
        key = pool_create(size, 0, nullptr, "big");
        ASSERT_NE(key, nullptr);
        for (int i = 0; i < 32; i++)
            ASSERT_NE(pool_alloc(key), nullptr);
        EXPECT_EQ(pool_alloc(key), nullptr);
        EXPECT_EQ(pool_alloc(key), nullptr);
        // Both failures are counted, though the pool's own message is logged once.
        EXPECT_EQ(P(key)->poolnumfails, 2u);
    });
    EXPECT_EQ(kfx::log_count("memory full for unlimited pool", "crit_pool_alloc"), 1)
        << kfx::log_dump();
    // The region manager's first failure reports the pools.
    EXPECT_EQ(kfx::log_count("memory full condition [type 0]", "mrg_full"), 1);
    EXPECT_EQ(kfx::log_count("Dynamic memory allocation failed (task t1)", "memory_full"), 1);
    EXPECT_EQ(kfx::log_count("   POOL    | owner    |", "memory_full"), 1);
    char line[80];
    // The report's row for this pool: one region, no free buffers, 32 allocated.
    snprintf(line, sizeof line, "0x%08X | t1       |         1 |         0 |        32 |",
             plat_ram_addr(key));
    EXPECT_EQ(kfx::log_count(line, "memory_full"), 1) << kfx::log_dump();
}

}  // namespace
