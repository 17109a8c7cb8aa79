// The type registry, resource creation and checks, and the demultiplexing hash.
#include <string.h>

#include "rko/gpmem.h"
#include "rko/mrg.h"
#include "vsock_fixture.h"
#include "vsock_loopback.h"

namespace {

// Test bodies run as tasks inside kfx::run. An ASSERT that fails leaves just the task's lambda,
// and a task can also block, so a counter raised at the end of a body is compared afterwards to
// show that it got there.
class ResourceTest : public vsx::LayerTest {};

// The expected log text "resType=40" below repeats this number, so both have to change together.
const UINT32 kType = 40;
// Global because the task lambdas capture nothing; the bodies that use them clear the resource
// queues before registering.
GPLQ g_resQ, g_vsQ;
GPLQ g_resQ2, g_vsQ2, g_resQ3, g_vsQ3;

UINT32 create_ok(void *res, void *)
{
    static_cast<RESCTX *>(res)->state = 3;  // the layer sets Created whatever is left here
    return 0;
}
// An error code of its own, so that the test can tell it was handed through by createResource
// unchanged.
UINT32 create_fails(void *, void *)
{
    return 0x77000001;
}

// The order of calls matters: the refused first call must leave the type free, or the second could
// not succeed.
TEST_F(ResourceTest, TypesRegisterOnce)
{
    kfx::spawn_fn("own", 10, [] {
        memset(&g_resQ, 0, sizeof g_resQ);
        memset(&g_vsQ, 0, sizeof g_vsQ);
        TCB *me = rko_task_getcurr();
        EXPECT_EQ(registerResource(kType, nullptr, nullptr, me, &g_resQ, &g_vsQ), RES_ERR_NO_CREATE);
        EXPECT_EQ(registerResource(kType, create_ok, nullptr, me, &g_resQ, &g_vsQ), 0u);
        EXPECT_EQ(registerResource(kType, create_ok, nullptr, me, &g_resQ, &g_vsQ), RES_ERR_DUPLICATE);
        // The type is taken by now, yet the answer is the missing create function and not the
        // duplicate, so that check comes first.
        EXPECT_EQ(registerResource(kType, nullptr, nullptr, me, &g_resQ, &g_vsQ), RES_ERR_NO_CREATE);
        // 0 and 127 are both refused as type numbers, although the create function is valid.
        EXPECT_EQ(registerResource(0, create_ok, nullptr, me, &g_resQ, &g_vsQ), RES_ERR_TYPE);
        EXPECT_EQ(registerResource(127, create_ok, nullptr, me, &g_resQ, &g_vsQ), RES_ERR_TYPE);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    // Of the two calls that meet the taken type, just the one with a create function gets as far
    // as the duplicate message.
    EXPECT_EQ(kfx::log_count("Duplicate ResType (resType=40)"), 1);
}

TEST_F(ResourceTest, OnlyTheOwnerCreatesAndNamesAreUniquePerType)
{
    // Static so that the lambda can reach it without a capture.
    static UINT32 first = 0;
    TCB *own = kfx::spawn_fn("own", 10, [] {
        memset(&g_resQ, 0, sizeof g_resQ);
        memset(&g_vsQ, 0, sizeof g_vsQ);
        TCB *me = rko_task_getcurr();
        ASSERT_EQ(registerResource(kType, create_ok, nullptr, me, &g_resQ, &g_vsQ), 0u);
        memset(&g_resQ2, 0, sizeof g_resQ2);
        memset(&g_resQ3, 0, sizeof g_resQ3);
        ASSERT_EQ(registerResource(kType + 1, create_ok, nullptr, me, &g_resQ2, &g_vsQ2), 0u);
        // A third type whose create function fails, for the check that a failed creation leaves
        // nothing behind.
        ASSERT_EQ(registerResource(kType + 2, create_fails, nullptr, me, &g_resQ3, &g_vsQ3), 0u);
        EXPECT_EQ(createResource((char *)"R", kType, nullptr, &first), 0u);
        UINT32 h = 0;
        // Same name and same type is refused; the next call shows that the same name under another
        // type is fine.
        EXPECT_EQ(createResource((char *)"R", kType, nullptr, &h), RES_ERR_DUPLICATE);
        EXPECT_EQ(createResource((char *)"R", kType + 1, nullptr, &h), 0u);
        EXPECT_EQ(createResource((char *)"R", kType + 2, nullptr, &h), 0x77000001u);
        RESCTX *r = res_from_handle(first);
        EXPECT_EQ(r->state, (UINT32)RES_STATE_CREATED);
        EXPECT_EQ(findResourceByType(kType), r);
        // The failed resource can't be found and is not in the list, which holds two: "R" of kType
        // and "R" of kType + 1.
        EXPECT_EQ(findResourceByType(kType + 2), nullptr);
        EXPECT_EQ(pResourceCtx->allResources.lcount, 2u);
    });
    // Needs the types registered by the first task, so it has to run after it.
    kfx::spawn_fn("other", 11, [] {
        UINT32 h = 0;
        // "S" is a new name, so the refusal can't come from a duplicate; it comes from the caller
        // not being the task that registered the type.
        EXPECT_EQ(createResource((char *)"S", kType, nullptr, &h), RES_ERR_STATE);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    (void)own;
    // Counted again after both tasks, to show that the refused creation added nothing.
    EXPECT_EQ(pResourceCtx->allResources.lcount, 2u);
}

TEST_F(ResourceTest, CheckAndDestroyKeepTheirConditions)
{
    kfx::spawn_fn("own", 10, [] {
        ASSERT_EQ(loopback_register(kType), 0u);
        UINT32 h = 0;
        ASSERT_EQ(loopback_create(kType, "L", nullptr, &h), 0u);  // attached: state 1
        RESCTX *r = res_from_handle(h);
        // The resource is still attached, so this call must have no effect; the id checked next is
        // still the valid one.
        destroyResource(kType, h);
        EXPECT_EQ(r->resId, RES_ID);
        // Two conditions given to checkResource and the status expected; the resource itself comes
        // back just when the status is 0.
        struct Case {
            UINT32 state, lower, status;
        };
        // The resource is disabled with lower key 1. Wildcards and matching values pass, a wrong
        // state or lower key fails with its own status, and key 2 is also logged as unknown, which
        // the count at the end expects once.
        const Case cases[] = {
            {RES_STATE_ANY, RES_LOWER_ANY, 0},  {RES_STATE_DISABLE, 1, 0},
            {RES_STATE_ACTIVE, 1, RES_ERR_STATE}, {RES_STATE_ANY, 0, RES_ERR_LOWERKEY},
            {RES_STATE_ANY, 2, RES_ERR_LOWERKEY},
        };
        for (const Case &c : cases) {
            UINT32 st = 0;
            RESCTX *got = checkResource("t", h, c.state, c.lower, &st);
            EXPECT_EQ(st, c.status);
            EXPECT_EQ(got, c.status == 0 ? r : nullptr);
        }
        UINT32 st = 0;
        // A number that is no resource handle gives its own error even though both conditions are
        // wildcards.
        EXPECT_EQ(checkResource("t", 0x10, RES_STATE_ANY, RES_LOWER_ANY, &st), nullptr);
        EXPECT_EQ(st, RES_ERR_HANDLE);
        // The loopback's own destroy succeeds where the plain one above did not: the id is cleared
        // and the list is empty.
        EXPECT_EQ(loopback_destroy(h), 0u);
        EXPECT_EQ(r->resId, 0u);
        EXPECT_EQ(pResourceCtx->allResources.lcount, 0u);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("unknown LowerKey value [0x00000002]"), 1);
}

// Sockets for the hash alone: only their address and resource matter to it.
VSOCKCTX *sock(RESCTX *r, RESADDR a)
{
    // Zeroed memory, so fields not set here are zero.
    VSOCKCTX *s = static_cast<VSOCKCTX *>(mem_alloc_z(sizeof(VSOCKCTX), MEM_TYPE_GENERAL));
    s->vsockId = VSOCK_ID;
    s->pResource = r;
    s->demuxAddr = a;
    return s;
}

// Two used values and no single-address mark, which makes findHashEnt refuse the address when it
// matches.
RESADDR multi(UINT32 v0, UINT32 v1)
{
    RESADDR a = {};
    a.demuxAddr[0] = {v0, DEMUX_VALUE_USED};
    a.demuxAddr[1] = {v1, DEMUX_VALUE_USED};
    return a;
}

// The values 0, 128 and 256 share bucket 0, so the three sockets form one chain, and lookups and
// removals have to tell its members apart by value.
TEST_F(ResourceTest, HashFindsBySingleValueAndRefusesDuplicates)
{
    kfx::spawn_fn("t", 10, [] {
        RESCTX *r = static_cast<RESCTX *>(mem_alloc_z(sizeof(RESCTX), MEM_TYPE_GENERAL));
        VSOCKCTX *a = sock(r, vsx::single_addr(0));
        VSOCKCTX *b = sock(r, vsx::single_addr(128));
        VSOCKCTX *c = sock(r, vsx::single_addr(256));
        VSOCKCTX *dup = sock(r, vsx::single_addr(128));
        EXPECT_EQ(addHashEnt(a), 0u);
        EXPECT_EQ(addHashEnt(b), 0u);
        EXPECT_EQ(addHashEnt(c), 0u);
        // Same resource and same value as b, so it is refused and the chain keeps three members.
        EXPECT_EQ(addHashEnt(dup), RES_ERR_DEMUX_TAKEN);
        EXPECT_EQ(findHashEnt(r, 0, 0, 0, 0), a);
        EXPECT_EQ(findHashEnt(r, 128, 0, 0, 0), b);
        EXPECT_EQ(findHashEnt(r, 256, 0, 0, 0), c);
        EXPECT_EQ(findHashEnt(r, 384, 0, 0, 0), nullptr);  // no default socket
        // removing the head (the newest of equals) keeps the chain behind it
        RESHASHENT *head = &r->resHash.hashEnt[0];
        ASSERT_EQ(head->pVSock, c);
        // The first entry is part of the table itself and can't simply be unlinked; what follows
        // must stay reachable, as the next lookups check.
        delHashEnt(c);
        EXPECT_EQ(findHashEnt(r, 256, 0, 0, 0), nullptr);
        EXPECT_EQ(findHashEnt(r, 0, 0, 0, 0), a);
        EXPECT_EQ(findHashEnt(r, 128, 0, 0, 0), b);
        delHashEnt(a);  // the tail of the chain
        EXPECT_EQ(findHashEnt(r, 128, 0, 0, 0), b);
        delHashEnt(b);
        // With the last socket gone the table entry is empty again, with no link left over.
        EXPECT_EQ(head->pVSock, nullptr);
        EXPECT_EQ(head->flink, nullptr);
        // a default socket takes what nothing else matches
        VSOCKCTX *d = sock(r, RESADDR{});
        // Put straight into the default slot, without addHashEnt, since its address has no used
        // values.
        r->resHash.hashEnt[RES_HASH_DEFAULT].pVSock = d;
        EXPECT_EQ(findHashEnt(r, 5, 0, 0, 0), d);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
}

TEST_F(ResourceTest, HashOrdersBySpecificityAndNeedsSingleAddresses)
{
    kfx::spawn_fn("t", 10, [] {
        RESCTX *r = static_cast<RESCTX *>(mem_alloc_z(sizeof(RESCTX), MEM_TYPE_GENERAL));
        // The two share the first value 9 and so the bucket; the second value alone sets them
        // apart.
        VSOCKCTX *m1 = sock(r, multi(9, 1));
        VSOCKCTX *m2 = sock(r, multi(9, 2));
        VSOCKCTX *m1again = sock(r, multi(9, 1));
        EXPECT_EQ(addHashEnt(m1), 0u);
        EXPECT_EQ(addHashEnt(m2), 0u);             // value 1 tells them apart
        EXPECT_EQ(addHashEnt(m1again), RES_ERR_DEMUX_TAKEN);
        // a lookup reaching an address that is not single gives nothing and says why
        EXPECT_EQ(findHashEnt(r, 9, 1, 0, 0), nullptr);
        // a more specific address goes before a less specific one of the same bucket
        VSOCKCTX *s = sock(r, vsx::single_addr(137));
        EXPECT_EQ(addHashEnt(s), 0u);
        RESHASHENT *head = &r->resHash.hashEnt[9];
        EXPECT_EQ(head->pVSock, m2);  // newest first among equals
        RESHASHENT *second = static_cast<RESHASHENT *>(head->flink);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->pVSock, m1);
        RESHASHENT *third = static_cast<RESHASHENT *>(second->flink);
        ASSERT_NE(third, nullptr);
        // Added last but placed last, because its one used value is less specific than the two of
        // m1 and m2.
        EXPECT_EQ(third->pVSock, s);
        // The search passes m2 and m1, whose first value is 9 and not 137, without logging; the
        // count below therefore still expects the one message from the lookup of 9.
        EXPECT_EQ(findHashEnt(r, 137, 0, 0, 0), s);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("RESA_SINGLEADDR not set"), 1);
}

}  // namespace
