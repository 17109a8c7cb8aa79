// Snapshot mode's requests, answers and cache, with a fake host tool in place of the transport.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "../contrans.h"
#include "cmdtest.h"
#include "kfixture.h"
#include "plat/be.h"
#include "rko/rkoctx.h"

namespace {

// Address of the image's first byte: a request for kBase + 16 is answered from image[16], and the
// 8192 bytes reach up to 0x00401FFF.
constexpr UINT32 kBase = 0x00400000;
// Lies 0x100 bytes into the image, so the context the console fetches from here can be compared
// with image bytes.
constexpr UINT32 kCtxAddr = 0x00400100;

struct Req {
    UINT32 func, addr, count;
};

/* The host tool: a memory image and what it does with each request. */
struct FakeHost {
    std::vector<UINT8> image = std::vector<UINT8>(8192);
    std::vector<Req> reqs;
    std::deque<std::function<void()>> pending;   // what arrives while the console waits
    void *pool = nullptr;
    TASK_VSOCK hbus{};
    // per-request behaviour: by default an exact answer
    std::function<void(const Req &)> on_request;

    // Builds an answer frame: function code in byte 0, address at 4 and count at 8, both
    // big-endian, then the data. count and data_len are separate so that a test can announce more
    // bytes than it sends.
    RXTXD *answer(UINT32 func, UINT32 addr, UINT32 count, UINT32 data_len)
    {
        RXTXD *f = rxtxd_allocate(pool);
        UINT8 *p = f->pData;
        memset(p, 0, SNAP_HDR_LEN);
        p[0] = (UINT8)func;
        be_put32(p + 4, addr);
        be_put32(p + 8, count);
        // Addresses outside the image read as 0. The subtraction is unsigned, so an address below
        // kBase wraps to a large index and fails the bound as well.
        for (UINT32 i = 0; i < data_len; i++)
            p[SNAP_HDR_LEN + i] = addr - kBase + i < image.size() ? image[addr - kBase + i] : 0;
        f->length = SNAP_HDR_LEN + data_len;
        f->srcDemux = QZCHAN_SNAPSHOT;
        return f;
    }
    void deliver(RXTXD *f)
    {
        // The frame is handed over when the closure runs, that is from fake_serve while the
        // console waits, and not inside the send.
        pending.push_back([this, f] { snap_rx_notif(&hbus, f); });
    }
    void exact(const Req &r)
    {
        if (r.func == SNAP_FN_GETADDR)
            deliver(answer(2, kCtxAddr, 0, 0));
        else
            deliver(answer(r.func, r.addr, r.count, r.count));
    }
    // Queues a typed console line with its terminating NUL. Unlike answer(), it does not set the
    // snapshot channel as the source.
    void text(const char *s)
    {
        RXTXD *f = rxtxd_allocate(pool);
        memcpy(f->pData, s, strlen(s) + 1);
        f->length = (UINT32)strlen(s) + 1;
        pending.push_back([this, f] { snap_rx_notif(&hbus, f); });
    }
};

FakeHost *g_host;

// Stands in for the transport's send: decodes and records the request, checks its length and
// channels, then lets the test's on_request or exact() queue what comes back.
void fake_send(RXTXD *req)
{
    const UINT8 *p = req->pData;
    Req r{p[0], be_get32(p + 4), be_get32(p + 8)};
    g_host->reqs.push_back(r);
    EXPECT_EQ(req->length, SNAP_HDR_LEN);
    EXPECT_EQ(req->dstDemux, QZCHAN_SNAPSHOT);
    EXPECT_EQ(req->srcDemux, QZCHAN_CONSOLE);
    if (g_host->on_request)
        g_host->on_request(r);
    else
        g_host->exact(r);
    // Queued behind the answers, so the console sees an answer before the completion of its own
    // send. The closure keeps the request frame until then.
    g_host->pending.push_back([req] { snap_tx_complete(req, 0); });
}

void fake_serve(void)
{
    if (g_host->pending.empty()) {
        // Nothing more will come: the wait must end by itself.
        ADD_FAILURE() << "the console waits for an answer that will not come";
        // Clearing the wait flag lets the console's wait end, so the test fails with a message
        // instead of hanging.
        cmd_console()->cmd_flags &= ~CMD_FLAG_SNAPWAIT;
        return;
    }
    // Taken off the queue before it runs, so anything the call queues or serves finds the deque
    // without it. One call delivers one event, oldest first.
    auto f = g_host->pending.front();
    g_host->pending.pop_front();
    f();
}

const SNAP_IO kFakeIo = {fake_send, fake_serve};

class Snapshot : public kfx::KernelTest {
protected:
    // Runs body in a task with the console in snapshot mode and the fake host in place.
    void in_console(std::function<void()> body)
    {
        // Static, so the task's lambda can use it without capturing it.
        static std::function<void()> b;
        b = std::move(body);
        con_.install();
        snap_reset();
        // A fresh host per call empties the request log, the queue and on_request, which lets a
        // test call in_console several times.
        host_ = FakeHost{};
        host_.hbus.type = RESTYPE_HBUS;
        // The pattern repeats after 256 bytes, and the pieces of a large block start at 1008 and
        // 2016, neither a multiple of 256. A piece copied to the wrong place therefore shows up in
        // a compare.
        for (size_t i = 0; i < host_.image.size(); i++)
            host_.image[i] = (UINT8)(i * 7 + 1);
        g_host = &host_;
        kfx::spawn_fn("snapper", 5, [this] {
            // The pool has to exist before the body runs, because the fake host allocates its
            // frames from it.
            ASSERT_EQ(rxtxd_pool_create(&host_.pool, 2048, nullptr, nullptr), 0u);
            snap_init();
            snap_set_io(&kFakeIo);
            con_.ctl.cmd_flags |= CMD_FLAG_SNAPSHOT;
            b();
            // A failed ASSERT inside the body returns from the body alone, so the fake transport
            // is still taken out here.
            snap_set_io(nullptr);
        });
        kfx::run();
    }
    std::vector<std::string> lines() { return cmdtest::take_lines(&con_.ctl); }

    cmdtest::StaticConsole con_;
    FakeHost host_;
};

TEST_F(Snapshot, LargeBlockIsFetchedInPiecesAndHandedBack)
{
    in_console([this] {
        UINT8 *m = (UINT8 *)cmdGetMem((void *)(uintptr_t)kBase, 3000);
        ASSERT_NE(m, nullptr);
        // 3000 bytes travel as 1008 + 1008 + 984, each piece starting where the one before ended,
        // yet they count as one cache entry.
        ASSERT_EQ(host_.reqs.size(), 3u);
        EXPECT_EQ(host_.reqs[0].count, 1008u);
        EXPECT_EQ(host_.reqs[1].addr, kBase + 1008);
        EXPECT_EQ(host_.reqs[2].count, 984u);
        EXPECT_EQ(memcmp(m, host_.image.data(), 3000), 0);
        // An address inside the local copy maps back to the host address it was fetched from, here
        // for the last byte of the block.
        EXPECT_EQ(cmdResolveAddr(m + 2999), kBase + 2999);
        EXPECT_EQ(snap_cache_count(), 1u);
        cmdGetDone(m);
        EXPECT_EQ(snap_cache_count(), 0u);
    });
}

TEST_F(Snapshot, BlockInUseIsServedFromTheCache)
{
    in_console([this] {
        void *a = cmdGetMem((void *)(uintptr_t)(kBase + 16), 256);
        void *b = cmdGetMem((void *)(uintptr_t)(kBase + 16), 256);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, b);
        EXPECT_EQ(host_.reqs.size(), 1u);
        // Both gets returned the same block, so it is counted: the first hand-back leaves it
        // cached, the second removes it, and the next get has to ask the host again.
        cmdGetDone(a);
        EXPECT_EQ(snap_cache_count(), 1u);
        cmdGetDone(b);
        EXPECT_EQ(snap_cache_count(), 0u);
        EXPECT_NE(cmdGetMem((void *)(uintptr_t)(kBase + 16), 256), nullptr);
        EXPECT_EQ(host_.reqs.size(), 2u);
    });
}

TEST_F(Snapshot, AnswersThatDoNotFitTheRequestAreRefused)
{
    struct Row {
        const char *what;
        std::function<void(FakeHost &, const Req &)> reply;
        bool got;
        UINT32 dropped;
    };
    // After each row's reply only the send's completion is queued. The wait must be over by then,
    // or fake_serve reports a failure.
    const Row rows[] = {
        {"count short of the request",
         [](FakeHost &h, const Req &r) {
             h.deliver(h.answer(r.func, r.addr, r.count - 1, r.count - 1));
         },
         false, 1},
        {"count above the data sent",
         [](FakeHost &h, const Req &r) { h.deliver(h.answer(r.func, r.addr, r.count, 4)); },
         false, 1},
        {"a late answer first, then the right one",
         [](FakeHost &h, const Req &r) {
             // The address is 64 bytes off, so this answer is dropped and counted while the wait
             // goes on to the matching one.
             h.deliver(h.answer(1, r.addr + 64, r.count, r.count));
             h.exact(r);
         },
         true, 1},
        {"too small", [](FakeHost &h, const Req &) {
             // Five bytes cannot hold the header, whose count field alone ends at byte 12. Such a
             // frame gives no memory and is not counted as a dropped answer.
             RXTXD *f = rxtxd_allocate(h.pool);
             f->pData[0] = 1;
             f->length = 5;
             h.deliver(f);
         },
         false, 0},
    };
    for (const Row &row : rows) {
        in_console([this, &row] {
            // The counter is compared as a difference, so a row does not depend on its starting
            // value.
            UINT32 before = snap_dropped_answers();
            host_.on_request = [this, &row](const Req &r) { row.reply(host_, r); };
            void *m = cmdGetMem((void *)(uintptr_t)kBase, 64);
            EXPECT_EQ(m != nullptr, row.got) << row.what;
            EXPECT_EQ(snap_dropped_answers() - before, row.dropped) << row.what;
            if (m)
                cmdGetDone(m);
            EXPECT_EQ(snap_cache_count(), 0u) << row.what;
            while (!host_.pending.empty())
                fake_serve();  // frees what is left
        });
        // The kernel is restarted so that the next row's task and pool begin from a clean state.
        kfx::shutdown();
        kfx::boot();
    }
}

TEST_F(Snapshot, AbortEndsTheWaitAndOtherLinesAreNotCommands)
{
    in_console([this] {
        // The command line arrives first and must leave no output: the first line printed has to
        // be the abort message.
        host_.on_request = [this](const Req &) {
            host_.text("dump 1000");
            host_.text("abort");
        };
        EXPECT_EQ(cmdGetMem((void *)(uintptr_t)kBase, 64), nullptr);
        std::vector<std::string> out = lines();
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[0], "Aborting SNAPMEM request...");
        EXPECT_EQ(out[1], "ERROR: Unable to get memory (0x00400000:64) from SNAPMEM!");
        while (!host_.pending.empty())
            fake_serve();
    });
}

TEST_F(Snapshot, FailedRequestEndsTheWait)
{
    in_console([this] {
        host_.on_request = [](const Req &) {};
        g_host->pending.clear();
        // This send queues a completion with an error status and no answer, so the failed
        // completion is the only thing that can end the wait.
        SNAP_IO failing = {[](RXTXD *req) {
                               g_host->reqs.push_back({0, 0, 0});
                               g_host->pending.push_back(
                                   [req] { snap_tx_complete(req, 0x0F00000E); });
                           },
                           fake_serve};
        // The structure lives on the body's stack. That is enough because in_console removes the
        // transport right after the body returns.
        snap_set_io(&failing);
        EXPECT_EQ(cmdGetMem((void *)(uintptr_t)kBase, 64), nullptr);
        EXPECT_EQ(host_.reqs.size(), 1u);
    });
}

TEST_F(Snapshot, CacheIsBounded)
{
    in_console([this] {
        std::vector<void *> held;
        for (UINT32 i = 0; i < SNAP_CACHE_MAX; i++) {
            void *m = cmdGetMem((void *)(uintptr_t)(kBase + 16 * i), 16);
            ASSERT_NE(m, nullptr);
            held.push_back(m);
        }
        EXPECT_EQ(cmdGetMem((void *)(uintptr_t)(kBase + 4096), 16), nullptr);
        // The get beyond the limit is refused before anything is sent: the request count still
        // equals the number of blocks held.
        EXPECT_EQ(host_.reqs.size(), (size_t)SNAP_CACHE_MAX);
        for (void *m : held)
            cmdGetDone(m);
        EXPECT_EQ(snap_cache_count(), 0u);
    });
}

TEST_F(Snapshot, KernelContextComesFromTheAddressTheHostGives)
{
    in_console([this] {
        void *ctx = cmdGetRkoctx();
        ASSERT_NE(ctx, nullptr);
        // Two steps: the first request asks for the context's address, the second fetches
        // sizeof(RKOCTX) bytes from the address in that answer.
        ASSERT_EQ(host_.reqs.size(), 2u);
        EXPECT_EQ(host_.reqs[0].func, SNAP_FN_GETADDR);
        EXPECT_EQ(host_.reqs[1].addr, kCtxAddr);
        EXPECT_EQ(host_.reqs[1].count, (UINT32)sizeof(RKOCTX));
        EXPECT_EQ(memcmp(ctx, &host_.image[kCtxAddr - kBase], 16), 0);
        cmdGetDone(ctx);
        // The address is fetched once per cache life.
        void *again = cmdGetRkoctx();
        // One more request and not two: the content is fetched again after the hand-back, the
        // address is remembered.
        EXPECT_EQ(host_.reqs.size(), 3u);
        cmdGetDone(again);
    });
}

TEST_F(Snapshot, AnswerNobodyWaitsForIsRecognised)
{
    in_console([this] {
        RXTXD *late = host_.answer(1, kBase, 16, 16);
        EXPECT_TRUE(snap_is_stray_answer(&host_.hbus, late));
        RXTXD *line = rxtxd_allocate(host_.pool);
        memcpy(line->pData, "log", 4);
        line->length = 4;
        line->srcDemux = 6;
        EXPECT_FALSE(snap_is_stray_answer(&host_.hbus, line));
        // The check leaves both frames with the caller, so the test frees them itself.
        rxtxd_deallocate(late);
        rxtxd_deallocate(line);
    });
}

}  // namespace
