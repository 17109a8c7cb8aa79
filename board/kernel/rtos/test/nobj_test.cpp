// Named objects through the system call: lookup by type and name, name rules, deletion by name
// and by pointer, growth of the entry store.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include "kfixture.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"

namespace {

class NobjTest : public kfx::KernelTest {
protected:
    // Runs body as task "t1", since the named-object calls are system calls and need a task to
    // make them. kfx::run has finished with the body before in_task returns, so bodies may capture
    // the test's locals by reference. A failed ASSERT inside a body only leaves the body; the
    // READY check catches a task that the kernel held on the way.
    void in_task(std::function<void()> body)
    {
        kfx::spawn_fn("t1", 10, std::move(body));
        kfx::run();
        EXPECT_EQ(kfx::state_of("t1"), (UINT32)TASK_READY) << kfx::log_dump();
    }
};

int a_, b_, c_;

TEST_F(NobjTest, FindsByTypeAndName)
{
    in_task([] {
        EXPECT_EQ(nobj_create(NOBJ_MEMORY, &a_, "System Information"), 0u);
        // The refused duplicate must not replace the first entry: the later find for MEMORY still
        // gives a_, while the same name under POOL is a separate entry.
        EXPECT_EQ(nobj_create(NOBJ_MEMORY, &b_, "System Information"), NOBJ_ERR_EXISTS);
        EXPECT_EQ(nobj_create(NOBJ_POOL, &b_, "System Information"), 0u);
        EXPECT_EQ(nobj_find(NOBJ_MEMORY, "System Information"), &a_);
        EXPECT_EQ(nobj_find(NOBJ_POOL, "System Information"), &b_);
        EXPECT_EQ(nobj_find(NOBJ_VSOCK, "System Information"), nullptr);
        EXPECT_EQ(nobj_find(NOBJ_MEMORY, "System"), nullptr);
        EXPECT_EQ(nobj_find(NOBJ_MEMORY, "unknown"), nullptr);
    });
}

TEST_F(NobjTest, EntriesStayInNameOrder)
{
    in_task([] {
        // Created out of order, all for the same object, as only the name has to be unique within
        // a type. The expected order is by character code, so capitals come before small letters:
        // MAILBOX_21 precedes isup.
        for (const char *n : {"mtp", "isup", "sccp", "MAILBOX_21", "MAILBOX_20", "tup"})
            ASSERT_EQ(nobj_create(NOBJ_VSOCK, &a_, n), 0u);
    });
    std::string order;
    for (NOBJECT *e = static_cast<NOBJECT *>(rkoctx.rkonobj->objque[NOBJ_VSOCK].head); e != nullptr;
         e = static_cast<NOBJECT *>(e->links.flink)) {
        EXPECT_EQ(e->nobjid, NOBJ_ID);
        order += std::string(e->objname) + " ";
    }
    EXPECT_EQ(order, "MAILBOX_20 MAILBOX_21 isup mtp sccp tup ");
}

struct ArgCase {
    const char *what;
    UINT32 type;
    bool object;
    int name_len;  // -1: NULL
    UINT32 status;
};
void PrintTo(const ArgCase &c, std::ostream *os) { *os << c.what; }

class NobjArgs : public NobjTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(NobjArgs, CreateChecksTypeObjectAndName)
{
    const ArgCase &c = GetParam();
    UINT32 st = 0, del = 0;
    // Starts as an address that is neither null nor a_, so a lookup that never ran fails in both
    // branches below.
    void *found = &st;
    in_task([&] {
        // A length of -1 must not reach the string constructor, where it would become a huge size;
        // n carries the null instead.
        std::string name(c.name_len < 0 ? 0 : c.name_len, 'n');
        const char *n = c.name_len < 0 ? nullptr : name.c_str();
        st = nobj_create(c.type, c.object ? &a_ : nullptr, n);
        // Looked up and deleted even after a refusal, to show that a refused create leaves no
        // entry behind.
        found = nobj_find(c.type, n);
        del = nobj_delete(c.type, n);
    });
    EXPECT_EQ(st, c.status);
    if (c.status == 0) {
        EXPECT_EQ(found, &a_);
        EXPECT_EQ(del, 0u);
    } else {
        EXPECT_EQ(found, nullptr);
        EXPECT_NE(del, 0u);
    }
    // Refusals are only statuses: nothing logged.
    EXPECT_EQ(rkoctx.rkolog->log_count, 0u) << kfx::log_dump();
}

// 31 characters is the longest name accepted, and 32 is refused, not cut. The last case breaks
// three rules at once, type 9, no object and an empty name, and expects the type error, which pins
// the type check as the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, NobjArgs,
    ::testing::Values(ArgCase{"ok", NOBJ_MUTEX, true, 5, 0},
                      ArgCase{"name31", NOBJ_RESOURCE, true, 31, 0},
                      ArgCase{"name32", NOBJ_RESOURCE, true, 32, NOBJ_ERR_NAME},
                      ArgCase{"empty", NOBJ_RESOURCE, true, 0, NOBJ_ERR_NAME},
                      ArgCase{"nullname", NOBJ_RESOURCE, true, -1, NOBJ_ERR_NAME},
                      ArgCase{"nullobject", NOBJ_MEMORY, false, 5, NOBJ_ERR_NULL_OBJECT},
                      ArgCase{"type5", 5, true, 5, NOBJ_ERR_TYPE},
                      ArgCase{"type_before_object", 9, false, 0, NOBJ_ERR_TYPE}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(NobjTest, DeleteByNameAndByPointer)
{
    UINT32 st[6] = {};
    in_task([&] {
        nobj_create(NOBJ_MEMORY, &a_, "shared");
        nobj_create(NOBJ_POOL, &a_, "shared");
        nobj_create(NOBJ_POOL, &b_, "other");
        st[0] = nobj_pdelete(NOBJ_POOL, &a_);  // only the POOL entry
        st[1] = nobj_pdelete(NOBJ_POOL, &a_);
        st[2] = nobj_delete(NOBJ_POOL, "other");
        st[3] = nobj_delete(NOBJ_POOL, "other");
        st[4] = nobj_pdelete(NOBJ_POOL, nullptr);
        st[5] = nobj_pdelete(7, &a_);
        EXPECT_EQ(nobj_find(NOBJ_MEMORY, "shared"), &a_);
        EXPECT_EQ(nobj_find(NOBJ_POOL, "shared"), nullptr);
        // A freed entry is reused.
        EXPECT_EQ(nobj_create(NOBJ_POOL, &c_, "shared"), 0u);
        EXPECT_EQ(nobj_find(NOBJ_POOL, "shared"), &c_);
    });
    UINT32 want[6] = {0, NOBJ_ERR_NOT_FOUND, 0, NOBJ_ERR_NOT_FOUND, NOBJ_ERR_NULL_OBJECT,
                      NOBJ_ERR_TYPE};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(st[i], want[i]) << i;
    }
    EXPECT_EQ(rkoctx.rkonobj->objque[NOBJ_POOL].lcount, 1u);
}

TEST_F(NobjTest, The65thEntryTakesASecondBlock)
{
    auto names_regions = [] {
        int n = 0;
        // Regions are chained by address and 0 ends the chain; each region named NAMES holds one
        // block of 64 entries.
        RGDSPEC &g = rkoctx.rkomrg->rgdspec[MEM_TYPE_GENERAL];
        for (UINT32 a = g.aloclist.head; a != 0; a = mrg_rgd_at(a)->rgdflink)
            n += strcmp(mrg_rgd_at(a)->rgdname, "NAMES") == 0;
        return n;
    };
    UINT32 in_use = 0;
    for (const GPLQ &q : rkoctx.rkonobj->objque)
        in_use += q.lcount;
    ASSERT_EQ(in_use + rkoctx.rkonobj->obj_free.lcount, 64u * names_regions());
    int regions_64 = 0, regions_65 = 0;
    UINT32 free_64 = 0;
    in_task([&] {
        char name[16];
        // Entries may exist before the test, so the loop tops up from in_use. With 10 in use it
        // creates 55: the 54th fills the block and leaves none free, the 55th takes a new block
        // and leaves 63 free.
        for (UINT32 i = 0; i < 65 - in_use % 64; i++) {
            snprintf(name, sizeof name, "obj%03u", i);
            ASSERT_EQ(nobj_create(NOBJ_RESOURCE, &a_, name), 0u) << i;
            if (i + 1 == 64 - in_use % 64) {
                regions_64 = names_regions();
                free_64 = rkoctx.rkonobj->obj_free.lcount;
            }
        }
        regions_65 = names_regions();
    });
    EXPECT_EQ(free_64, 0u);
    EXPECT_EQ(regions_65, regions_64 + 1);
    EXPECT_EQ(rkoctx.rkonobj->obj_free.lcount, 63u);
}

}  // namespace
