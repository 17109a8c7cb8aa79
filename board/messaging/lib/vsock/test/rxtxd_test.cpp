// Descriptors and pools: geometry, headroom, release checks, copy, zero-copy move, callbacks.
#include <string.h>

#include "rko/gpmem.h"
#include "vsock_fixture.h"

namespace {

// Bodies run as tasks under kfx::run as in the resource tests. Most sizes expected below follow
// from one sum: buffer size is payload plus 128 bytes of headroom.
class RxtxdTest : public vsx::LayerTest {};

// A payload of 0 gives a pool of descriptors without buffers. With no name the pool takes that of
// the running task, so the tests call this from inside a task body.
void *pool_of(UINT32 payload, char *name = nullptr)
{
    void *key = nullptr;
    EXPECT_EQ(rxtxd_pool_create(&key, payload, nullptr, name), 0u);
    return key;
}

TEST_F(RxtxdTest, FreshDescriptorHasHeadroomOrNoBuffer)
{
    kfx::spawn_fn("t", 10, [] {
        RXTXD *r = rxtxd_allocate(pool_of(1600));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->txdId, RXTXD_TXD_ID);
        EXPECT_EQ(r->flags, RXTXD_FLAG_ALLOCATED);
        EXPECT_EQ(r->classofservice, 3u);
        // 1600 bytes of payload plus 128 of headroom.
        EXPECT_EQ(r->bufSize, 1728u);
        EXPECT_EQ(r->pData, r->pDataTop + 128);
        EXPECT_EQ(r->length, 0u);

        RXTXD *bare = rxtxd_allocate(pool_of(0));
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->pDataTop, nullptr);
        EXPECT_EQ(rxtxd_add_header(bare, 4), RXTXD_ERR_NO_ROOM);
        // Even removing nothing fails here, because the missing buffer is noticed before the
        // lengths are compared.
        EXPECT_EQ(rxtxd_remove_header(bare, 0), RXTXD_ERR_NO_ROOM);
        EXPECT_EQ(rxtxd_deallocate(bare), 0u);
        EXPECT_EQ(rxtxd_deallocate(r), 0u);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
}

TEST_F(RxtxdTest, HeadersStayInsideHeadroomAndPayload)
{
    // One call on a fresh descriptor. data_moved is the signed step of pData: negative when a
    // header is added, positive when one is removed, 0 when refused.
    struct Case {
        const char *what;
        bool add;
        UINT32 length_before;
        UINT32 n;
        UINT32 status;
        int data_moved;
    };
    // Static so that the lambda can read it without a capture. The rows sit on the limits: 128
    // fits and 129 does not, 20 of 20 can go and 21 can't. The second row has a length of 10, so
    // its refusal can come from the headroom alone.
    static const Case cases[] = {
        {"add the whole headroom", true, 0, 128, 0, -128},
        {"add past the headroom", true, 10, 129, RXTXD_ERR_NO_ROOM, 0},
        {"add nothing to an empty frame", true, 0, 0, RXTXD_ERR_NO_ROOM, 0},
        {"remove all data", false, 20, 20, 0, 20},
        {"remove past the data", false, 20, 21, RXTXD_ERR_TOO_LONG, 0},
    };
    kfx::spawn_fn("t", 10, [] {
        void *pool = pool_of(256);
        for (const Case &c : cases) {
            RXTXD *r = rxtxd_allocate(pool);
            ASSERT_NE(r, nullptr);
            // Set by hand, as the contents of the data play no part in these checks.
            r->length = c.length_before;
            UINT8 *before = r->pData;
            UINT32 st = c.add ? rxtxd_add_header(r, c.n) : rxtxd_remove_header(r, c.n);
            EXPECT_EQ(st, c.status) << c.what;
            EXPECT_EQ(r->pData - before, c.data_moved) << c.what;
            // A refused call must leave the length as it was, just like the data start.
            UINT32 want_len = c.status != 0 ? c.length_before
                                            : (c.add ? c.length_before + c.n : c.length_before - c.n);
            EXPECT_EQ(r->length, want_len) << c.what;
            EXPECT_EQ(rxtxd_deallocate(r), 0u);
        }
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("Adjustment < length of data"), 1);
}

TEST_F(RxtxdTest, FreeIsRefusedTwiceOrWhileSomeoneWaits)
{
    kfx::spawn_fn("t", 10, [] {
        void *pool = pool_of(64);
        RXTXD *r = rxtxd_allocate(pool);
        ASSERT_EQ(rxtxd_deallocate(r), 0u);
        // The changed id gives the second release away; the log count below expects it as
        // previously freed, not as an unknown pointer.
        EXPECT_EQ(rxtxd_deallocate(r), RXTXD_ERR_INVALID);

        RXTXD *p = rxtxd_allocate(pool);
        // 16 is the resource type, while the state appears in the expected log line as 0x00000002.
        rxtxd_txpending(p, 16, RXTXD_TXP_RES_TX);
        EXPECT_EQ(rxtxd_deallocate(p), RXTXD_ERR_PENDING);
        EXPECT_EQ(p->txdId, RXTXD_TXD_ID);
        // Changes the state alone, so the resource type set before is still 16 in the next check.
        rxtxd_txpending(p, RXTXD_TXP_KEEP, RXTXD_TXP_NONE);
        EXPECT_EQ(p->resTxPending, 16u);
        // Any task will do as the waiter; with the transmit state cleared, this field is the sole
        // reason for the refusal.
        p->rxack_tcb = rko_task_getcurr();
        EXPECT_EQ(rxtxd_deallocate(p), RXTXD_ERR_PENDING);
        p->rxack_tcb = nullptr;
        // the general free hands a descriptor to the descriptor release
        EXPECT_EQ(free_mem(p), 0u);
        // Shows that the general free went through rxtxd_deallocate, which writes this id.
        EXPECT_EQ(p->txdId, RXTXD_TXD_FREE_ID);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("Previously free'd RXTXD Pointer"), 1);
    EXPECT_EQ(kfx::log_count("TX Pending state of 0x00000002"), 1);
    EXPECT_EQ(kfx::log_count("RX Acknowledge Keys Non-Zero"), 1);
}

TEST_F(RxtxdTest, LongPoolNamesAreCutBeforeTheirSuffix)
{
    kfx::spawn_fn("t", 10, [] {
        // Cut to 32 characters first, then to 23 for the descriptor pool (23 + 8 = 31) and 21 for
        // the payload pool (21 + 10 = 31).
        char name[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";  // 40 characters
        RXTXD_POOL *p = static_cast<RXTXD_POOL *>(pool_of(100, name));
        ASSERT_NE(p, nullptr);
        const char *d = static_cast<POOL *>(p->poolkey)->poolname;
        const char *b = static_cast<POOL *>(p->poolkey2)->poolname;
        EXPECT_EQ(strlen(d), 31u);
        // Steps back from the end by the 8 characters of the suffix, so the suffix must be whole
        // and come last.
        EXPECT_STREQ(d + 31 - 8, " [RXTXD]");
        EXPECT_EQ(strlen(b), 31u);
        EXPECT_STREQ(b + 31 - 10, " [PAYLOAD]");
        // The 21 characters left of the name must be its beginning, as it is shortened from the
        // end.
        EXPECT_EQ(strncmp(b, name, 21), 0);
        EXPECT_EQ(rxtxd_pool_destroy(p), 0u);
        EXPECT_EQ(p->rxtxdPoolID, RXTXD_POOL_FREE_ID);
        // Refused because the first destroy replaced the pool id.
        EXPECT_EQ(rxtxd_pool_destroy(p), RXTXD_ERR_INVALID);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
}

// The source is 100 bytes longer than the target's payload, so the copy has to start 100 bytes
// early, at offset 128 - 100 = 28.
TEST_F(RxtxdTest, DuplicateUsesHeadroomForALongerFrame)
{
    kfx::spawn_fn("t", 10, [] {
        RXTXD *big = rxtxd_allocate(pool_of(1700));
        RXTXD *small = rxtxd_allocate(pool_of(1600));
        big->length = 1700;
        // Neighbouring bytes differ, so a copy that is off by a byte would show in the comparison.
        for (UINT32 i = 0; i < 1700; i++)
            big->pData[i] = (UINT8)i;
        big->srcDemux = 7;
        big->protSpec.protType = RXTXD_PROT_TYPE_SS7;
        big->protSpec.prot.ss7.rt_freq = 99;
        // Belongs to whoever waits on the original; the copy must not take it over, which is
        // checked as 0 below.
        big->rxack_key1 = 5;
        ASSERT_EQ(rxtxd_duplicate(big, small), 0u);
        EXPECT_EQ(small->pData, small->pDataTop + 28);
        EXPECT_EQ(small->length, 1700u);
        EXPECT_EQ(memcmp(small->pData, big->pData, 1700), 0);
        EXPECT_EQ(small->srcDemux, 7u);
        EXPECT_EQ(small->protSpec.prot.ss7.rt_freq, 99u);
        EXPECT_EQ(small->rxack_key1, 0u);
        RXTXD *bare = rxtxd_allocate(pool_of(0));
        EXPECT_EQ(rxtxd_duplicate(big, bare), RXTXD_ERR_NO_ROOM);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
}

TEST_F(RxtxdTest, MoveHandsOverBufferWithoutCopy)
{
    kfx::spawn_fn("t", 10, [] {
        RXTXD *src = rxtxd_allocate(pool_of(64));
        RXTXD *dst = rxtxd_allocate(pool_of(0));
        memcpy(src->pData, "abc", 3);
        src->length = 3;
        src->dstDevice = 0x1234;
        // Has to come before the mailbox field is set, because it clears the whole protocol part.
        rxtxd_set_protocol(src, RXTXD_PROT_TYPE_MBOX);
        src->protSpec.prot.mbox.apiMsgType = 42;
        // Saved first, since the move clears both pointers in the source.
        UINT8 *data = src->pData, *top = src->pDataTop;
        ASSERT_EQ(rxtxd_move_buffer(src, dst), 0u);
        EXPECT_EQ(src->pDataTop, nullptr);
        EXPECT_EQ(src->length, 0u);
        EXPECT_EQ(dst->pDataTop, top);
        EXPECT_EQ(dst->pData, data);
        EXPECT_EQ(dst->length, 3u);
        EXPECT_EQ(dst->dstDevice, 0x1234u);
        EXPECT_EQ(dst->protSpec.protType, (UINT32)RXTXD_PROT_TYPE_MBOX);
        EXPECT_EQ(dst->protSpec.prot.mbox.apiMsgType, 42u);
        // By now the source has no buffer either, but the target is checked first, which is why
        // the log names the destination.
        EXPECT_EQ(rxtxd_move_buffer(src, dst), RXTXD_ERR_INVALID);  // dst has one now
        EXPECT_EQ(rxtxd_deallocate(dst), 0u);  // the buffer goes back to the 64-byte pool
        // The source is still a live descriptor after the move and is released by itself, without
        // a buffer.
        EXPECT_EQ(rxtxd_deallocate(src), 0u);
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("Destination Rxtxd already has attached buffer"), 1);
}

std::vector<int> g_order;
// Packs slot parameter and status into one number, so that order and status are checked together:
// parameter 3 with status 7 gives 307.
void txn(void *key, UINT32 param, RXTXD *, UINT32 status)
{
    g_order.push_back((int)param * 100 + (int)status);
}

TEST_F(RxtxdTest, NinthCallbackIsRefusedAndEightRunInOrder)
{
    g_order.clear();
    kfx::spawn_fn("t", 10, [] {
        RXTXD *r = rxtxd_allocate(pool_of(0));
        for (UINT32 i = 1; i <= 8; i++)
            EXPECT_EQ(rxtxd_reg_txnotif(r, txn, nullptr, i), 0u);
        // The eight slots are full. The refusal must not push out an earlier callback, as the list
        // at the end confirms.
        EXPECT_EQ(rxtxd_reg_txnotif(r, txn, nullptr, 9), RXTXD_ERR_TXN_FULL);
        rxtxd_issue_txnotif(r, 7);
        for (const RXTXD_TXN &slot : r->txNotif)
            EXPECT_EQ(slot.txComplete, nullptr);
        // Had a slot been left filled, this would add a value ending in 00 to the list.
        rxtxd_issue_txnotif(r, 0);  // nothing left to run
        vsx::finished++;
    });
    kfx::run();
    EXPECT_EQ(vsx::finished, 1) << "the task body did not finish\n" << kfx::log_dump();
    EXPECT_EQ(g_order, (std::vector<int>{107, 207, 307, 407, 507, 607, 707, 807}));
    EXPECT_EQ(kfx::log_count("TX notify slots full"), 1);
}

}  // namespace
