// "$load" on its socket: requests arrive on host channel 7 of a stand-in "HBUS" resource (the
// loopback type registered as type 11) and each reply goes back to the sender's channel.
#include <string.h>

#include <string>
#include <vector>

#include "elfbuild.h"
#include "kfixture.h"
#include "plat/be.h"
#include "rko/gptim.h"
#include "rko/load.h"
#include "rko/svcq.h"
#include "rko/symtab.h"
#include "rko/timer.h"
#include "rko/vsock.h"
#include "vsock_loopback.h"

namespace {

// The host-side socket attaches with this channel and every injected request names it as its
// source, so a reply reaches host_notif only if "$load" swaps the two channels.
constexpr UINT32 kHostChan = 100;

UINT32 g_res, g_host;
std::vector<std::vector<uint8_t>> g_requests;  // sent in order, each after the previous reply
// Index of the next request to send; it is not rewound between runs, so a test can append requests
// and carry on from there.
size_t g_next;
std::vector<std::vector<uint8_t>> g_replies;
std::vector<uint32_t> g_replyDemux;
int g_created;

// Takes the place of load_task_create, so a loaded module is counted instead of started; the
// static TCB gives the loader a non-null task.
TCB *record_create(const char *, TASK_ENTRY, UINT32, UINT32, UINT32, const char *)
{
    static TCB fake;
    g_created++;
    return &fake;
}

// A data block's handle is the one the previous reply gave.
void send_next()
{
    // The chain stops here once the last request is answered; a later call resumes it if requests
    // have been added.
    if (g_next >= g_requests.size())
        return;
    std::vector<uint8_t> &m = g_requests[g_next++];
    // The size test comes first, so the three-byte request, whose second byte is also 2, goes out
    // untouched.
    if (m.size() > 8 && m[1] == 2 && be_get32(&m[8]) == 0xFFFFFFFFu && !g_replies.empty())
        be_put32(&m[8], be_get32(&g_replies.back()[12]));
    loopback_inject(g_res, QZCHAN_LOAD, kHostChan, m.data(), (UINT32)m.size(), 0, 0);
}

void host_notif(UINT32, UINT32 type, RXTXD *f, UINT32)
{
    if (type == VSOCK_NOTIF_RX) {
        // The bytes are copied out before the frame is released, and stored before send_next(),
        // which reads the handle from the newest reply.
        g_replies.emplace_back(f->pData, f->pData + f->length);
        g_replyDemux.push_back(f->dstDemux);
        rxtxd_deallocate(f);
        send_next();
    } else if (f != nullptr && type == VSOCK_NOTIF_TXCOMPLETE) {
        rxtxd_deallocate(f);
    }
}

std::vector<uint8_t> info_msg(UINT32 elfSize)
{
    std::vector<uint8_t> m(300, 0);
    m[0] = 1;
    m[1] = 1;
    // The length field leaves out the first 8 bytes: 300 - 8 = 292 here, and 8 + n for a data
    // block of 16 + n bytes.
    be_put32(&m[4], 292);
    be_put32(&m[8], 21);
    be_put32(&m[12], 8192);
    memcpy(&m[24], "mod1", 4);
    be_put32(&m[296], elfSize);
    return m;
}

// The file's blocks; the handle is filled in from the information reply.
void add_file(const std::vector<uint8_t> &file)
{
    g_requests.push_back(info_msg((UINT32)file.size()));
    for (size_t off = 0; off < file.size(); off += LOAD_BLOCK_MAX) {
        // The last block takes what is left: a file of 2 * LOAD_BLOCK_MAX + 10 bytes gives three
        // blocks, the last with n = 10.
        UINT32 n = (UINT32)std::min<size_t>(LOAD_BLOCK_MAX, file.size() - off);
        std::vector<uint8_t> m(16 + n, 0);
        m[0] = 1;
        m[1] = 2;
        be_put32(&m[4], 8 + n);
        // Placeholder that send_next() overwrites, because the handle is unknown until the
        // information request has been answered.
        be_put32(&m[8], 0xFFFFFFFFu);
        be_put32(&m[12], n);
        memcpy(&m[16], &file[off], n);
        g_requests.push_back(m);
    }
}

class LoadTaskTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        g_requests.clear();
        g_replies.clear();
        g_replyDemux.clear();
        g_next = 0;
        g_created = 0;
        // A global hook, so TearDown must put rko_task_create back or later tests would start no
        // tasks.
        load_task_create = record_create;
        ASSERT_EQ(vsock_init(), 0u);
        kfx::spawn_fn("vinit", 0, [] { vsockTaskInit(); });
    }
    void TearDown() override
    {
        load_task_create = rko_task_create;
        SymTabFree(rkoGetSymbolTable());
        kfx::KernelTest::TearDown();
    }
    // The stand-in host bus and its host-side socket, "$load", and the requests sent 50 ms later.
    void run_requests()
    {
        // A failed ASSERT inside this lambda leaves only the lambda; run_requests() itself goes
        // on.
        kfx::spawn_fn("hbusfake", 4, [] {
            // The only kernel symbol a module can resolve, which is why rko_missing fails in the
            // refusal test.
            std::vector<uint8_t> k = elfb::kernel_image({{"rko_printf", 0x00123450}});
            ASSERT_EQ(SymTabBuild(rkoGetSymbolTable(), k.data(), (UINT32)k.size()), 0u);
            ASSERT_EQ(loopback_register(RESTYPE_HBUS), 0u);
            ASSERT_EQ(loopback_create(RESTYPE_HBUS, "HBUS", nullptr, &g_res), 0u);
            char name[] = "host";
            ASSERT_EQ(vsockCreate(name, &g_host, 0), 0u);
            RESADDR a = {RESA_SINGLEADDR, {{kHostChan, DEMUX_VALUE_USED}}};
            char res[] = "HBUS";
            ASSERT_EQ(vsockAttach(g_host, RESTYPE_HBUS, res, 0, &a, host_notif, 0), 0u);
            ASSERT_EQ(vsockEnable(g_host, 0), 0u);
            GPTIMER *t = timer_create(nullptr, [](GPTIMER *, void *) { send_next(); });
            timer_start(t, 50, GPT_ONESHOT);
        });
        kfx::spawn(LOAD_TASK_NAME, tsk_load, LOAD_TASK_PRIORITY, 16384);
        kfx::run();
        // Passes the 50 ms one-shot, which sends the first request; each reply then triggers the
        // next one.
        kfx::advance_ms(100);
    }
};

TEST_F(LoadTaskTest, ModuleArrivesOnChannel7AndEveryRequestIsAnswered)
{
    elfb::Layout layout;
    layout.syms = {{"main", elfb::kTextAddr}, {"rko_printf", 0, 0}};
    layout.relas = {{0x104, 10, 2}};
    add_file(elfb::build(layout));
    run_requests();
    LOAD_CTX *ctx = (LOAD_CTX *)rkoctx.rkoloadctx;
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->hbusVsock.state, (UINT32)LOAD_VSOCK_UP);
    EXPECT_STREQ(ctx->hbusVsock.name, "$load_HBUS_7");
    // A request without a reply halts the chain, so a shortfall here points at the first
    // unanswered request; it also keeps the indexing below in range.
    ASSERT_EQ(g_replies.size(), g_requests.size()) << kfx::log_dump();
    for (size_t i = 0; i < g_replies.size(); i++) {
        ASSERT_EQ(g_replies[i].size(), LOAD_SHORT_REPLY_LEN);
        EXPECT_EQ(g_replies[i][0], 2);
        EXPECT_EQ(be_get32(&g_replies[i][8]), 0u) << i;
        EXPECT_EQ(g_replyDemux[i], kHostChan);
    }
    EXPECT_EQ(g_created, 1);
}

TEST_F(LoadTaskTest, RefusalsCarryTheUnresolvedNames)
{
    elfb::Layout layout;
    layout.syms = {{"main", elfb::kTextAddr}, {"rko_missing", 0, 0}};
    // Sent first, so its reply is g_replies[0] and the file's information request follows as
    // number 1.
    g_requests.push_back({1, 2, 0});  // truncated header
    add_file(elfb::build(layout));
    run_requests();
    ASSERT_EQ(g_replies.size(), g_requests.size()) << kfx::log_dump();
    EXPECT_EQ(be_get32(&g_replies[0][8]), LOAD_ERR_SHORT_MSG);
    // Symbols are resolved once the file is complete, so the refusal comes in the reply to the
    // last block.
    const std::vector<uint8_t> &last = g_replies.back();
    ASSERT_EQ(last.size(), LOAD_FULL_REPLY_LEN);
    EXPECT_EQ(be_get32(&last[4]), LOAD_REPLY_SIZE);
    EXPECT_EQ(be_get32(&last[8]), LOAD_ERR_UNRESOLVED);
    EXPECT_STREQ((const char *)&last[20], "rko_missing;");
    EXPECT_EQ(g_created, 0);
    EXPECT_EQ(kfx::log_count("unresolved symbol: rko_missing"), 1) << kfx::log_dump();
}

// Sixteen downloads opened and never sent (every slot): "$load" frees them on its own once
// they have been idle for LOAD_IDLE_MS, with no other request to trigger it; then a module
// loads as usual.
TEST_F(LoadTaskTest, AbandonedDownloadsAreFreedByTheTaskAfterTheirTimeOut)
{
    // Information requests only, with no data blocks, so each one keeps its slot open.
    for (UINT32 i = 0; i < LOAD_MAX_DOWNLOADS; i++)
        g_requests.push_back(info_msg(100));
    run_requests();
    ASSERT_EQ(g_replies.size(), g_requests.size()) << kfx::log_dump();
    for (const std::vector<uint8_t> &r : g_replies)
        EXPECT_EQ(be_get32(&r[8]), 0u);
    EXPECT_EQ(LoadOpenDownloads(), LOAD_MAX_DOWNLOADS);
    // The downloads were opened about 50 ms before run_requests() returned, so they are now idle
    // for roughly LOAD_IDLE_MS - 2 * LOAD_SWEEP_MS + 50.
    kfx::advance_ms(LOAD_IDLE_MS - 2 * LOAD_SWEEP_MS);
    EXPECT_EQ(LoadOpenDownloads(), LOAD_MAX_DOWNLOADS); // not yet
    // Brings the idle time to about LOAD_SWEEP_MS past the limit, so at least one periodic sweep
    // falls after it.
    kfx::advance_ms(3 * LOAD_SWEEP_MS);
    EXPECT_EQ(LoadOpenDownloads(), 0u) << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("abandoned after", "LoadFreeAbandoned"), (int)LOAD_MAX_DOWNLOADS);
    // a whole module then loads
    elfb::Layout layout;
    layout.syms = {{"main", elfb::kTextAddr}, {"rko_printf", 0, 0}};
    // Replies below this index belong to the abandoned downloads.
    size_t first = g_requests.size();
    add_file(elfb::build(layout));
    // The one-shot timer has already fired, so the chain is restarted by hand; the information
    // request goes first and takes no handle from the old replies.
    send_next();
    kfx::run();
    kfx::advance_ms(100);
    ASSERT_EQ(g_replies.size(), g_requests.size()) << kfx::log_dump();
    for (size_t i = first; i < g_replies.size(); i++)
        EXPECT_EQ(be_get32(&g_replies[i][8]), 0u) << i;
    EXPECT_EQ(g_created, 1);
    // A completed download gives its slot back too.
    EXPECT_EQ(LoadOpenDownloads(), 0u);
}

}  // namespace
