// The NMI command loop against a command word and data area in memory, with a thread playing
// the host: it waits for the sign, writes a request and the command byte, and polls until the
// board clears the command.
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kfixture.h"
#include "plat/be.h"
#include "plat/ram.h"
#include "rko/cpu.h"
#include "rko/nmi.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/sysinfo.h"

namespace {

// Each test plays both ends of the NMI mailbox: the board's loop runs on the test's own thread
// while a second thread issues commands as the host. The two share one Window, a 4-byte command
// word followed by a data area of kRaw bytes. A command travels as request bytes first and command
// byte second; the answer comes back in the data area with a completion code beside the command
// byte. A session ends only when the host leaves or the host check reports it gone, so every host
// function must finish in one of those two ways.
const UINT32 kRaw = 4096;

// Byte 0 of the command word is the command, byte 1 the completion code, and bytes 2 and 3 the
// sign in big-endian order. The vector starts zeroed, so a test that cares about the saved word
// writes it before the session.
struct Window {
    std::vector<UINT8> bytes = std::vector<UINT8>(4 + kRaw);
    UINT8 *comm() { return bytes.data(); }
    UINT8 *data() { return bytes.data() + 4; }
};

// The host's side of the protocol.
class Host {
public:
    explicit Host(Window *w) : w_(w) {}
    // No command may be written before the sign appears. The word the test puts there beforehand
    // must not already end in the sign, or the wait would return too early.
    void wait_sign()
    {
        while (be_get16_atomic() != HOSTWIN_NMI_SIGN)
            std::this_thread::yield();
    }
    // Returns the completion code of one full round trip. An empty request leaves the data area as
    // the previous answer left it, and a request must fit in kRaw bytes.
    UINT8 command(UINT8 cmd, const std::vector<UINT8> &request = {})
    {
        if (!request.empty())
            memcpy(w_->data(), request.data(), request.size());
        // The release store comes after the copy, so a board that sees the command also sees its
        // request. The acquire load below pairs with the board's clearing of the byte, which is
        // why the code and answer are read only after it turns 0.
        __atomic_store_n(w_->comm(), cmd, __ATOMIC_RELEASE);
        while (__atomic_load_n(w_->comm(), __ATOMIC_ACQUIRE) != 0)
            std::this_thread::yield();
        return w_->comm()[1];
    }
    void leave() { __atomic_store_n(w_->comm(), (UINT8)NMI_CMD_LEAVE, __ATOMIC_RELEASE); }
    UINT32 word(UINT32 off) { return be_get32(w_->data() + off); }

private:
    UINT16 be_get16_atomic()
    {
        UINT8 hi = __atomic_load_n(w_->comm() + 2, __ATOMIC_ACQUIRE);
        UINT8 lo = __atomic_load_n(w_->comm() + 3, __ATOMIC_ACQUIRE);
        return (UINT16)(hi << 8 | lo);
    }
    Window *w_;
};

std::vector<UINT8> words(std::initializer_list<UINT32> ws)
{
    std::vector<UINT8> out;
    for (UINT32 w : ws) {
        UINT8 b[4];
        be_put32(b, w);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// The count is 16 bits wide at offset 4 and the last two bytes stay 0, unlike the region dump,
// whose length is a full word.
std::vector<UINT8> dumpmem_req(UINT32 address, UINT16 count)
{
    std::vector<UINT8> r(8);
    be_put32(r.data(), address);
    be_put16(r.data() + 4, count);
    return r;
}

class NmiTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        // System information comes up before the NMI code because the configuration dump reports
        // the memory size from it.
        ASSERT_EQ(sysi_init(), 0u) << kfx::log_dump();
        ASSERT_EQ(nmi_init(), 0u);
        nmi_set_host_check(nullptr);
        // A frame left by an earlier test would otherwise show up in the register dump, which
        // expects zeros when there is none.
        gRegSet = nullptr;
    }
    void TearDown() override
    {
        nmi_set_host_check(nullptr);
        kfx::KernelTest::TearDown();
    }
    // Runs the loop here while `host` runs in its own thread.
    template <typename F>
    void session(F host)
    {
        // The host thread has to exist before the loop starts, since the loop holds this thread
        // until the session is over. Checks inside a host function are EXPECT and not ASSERT: a
        // fatal one would return before leave() and the loop would go on waiting.
        std::thread t([&] {
            Host h(&win);
            h.wait_sign();
            host(h);
        });
        nmi_loop_window(win.comm(), win.data(), kRaw);
        t.join();
    }
    Window win;
};

TEST_F(NmiTest, SimpleCommandsAndLeaveRestoreTheSavedWord)
{
    be_put32(win.comm(), 0x11223344);
    session([](Host &h) {
        EXPECT_EQ(h.command(NMI_CMD_NONE3), NMI_CC_DONE);
        EXPECT_EQ(h.command(NMI_CMD_SAVEDWORD), NMI_CC_DONE);
        EXPECT_EQ(h.word(0), 0x11223344u);
        EXPECT_EQ(h.command(NMI_CMD_DUMPCONF), NMI_CC_DONE);
        EXPECT_EQ(h.word(0), 512u);   // MiB, as the system information says
        EXPECT_EQ(h.word(4), cpu_addr32(&rkoctx));
        EXPECT_EQ(h.command(NMI_CMD_REGCOUNT), NMI_CC_DONE);
        EXPECT_EQ(h.word(0), 0u);
        EXPECT_EQ(h.command(77), NMI_CC_UNKNOWN);
        EXPECT_EQ(h.command(NMI_CMD_NONE3), NMI_CC_DONE);
        h.leave();
    });
    // The loop puts the saved word back except for its command byte, which stays 0: 0x11223344
    // becomes 0x00223344.
    EXPECT_EQ(be_get32(win.comm()), 0x00223344u);
}

TEST_F(NmiTest, MemoryDumpsAreBoundedToBoardMemoryAndTheDataArea)
{
    UINT32 at = plat_ram_low() + 0x10000;
    UINT8 *p = static_cast<UINT8 *>(plat_ram_ptr(at));
    for (UINT32 i = 0; i < 64; i++)
        p[i] = (UINT8)(0xA0 + i);
    session([&](Host &h) {
        EXPECT_EQ(h.command(NMI_CMD_DUMPMEM, dumpmem_req(at, 64)), NMI_CC_DONE);
        EXPECT_EQ(memcmp(win.data(), p, 64), 0);
        struct Row {
            UINT32 address;
            UINT32 count;
            UINT8 cc;
        };
        // Each row breaks one bound at a time. The RAM end row starts 2 bytes inside and asks for
        // 4, so only its end is outside; the last row has a good address and 4097 bytes, one more
        // than the data area holds.
        const Row rows[] = {
            {at, 0, NMI_CC_DONE},
            {512u * 0x100000u + 1, 4, NMI_CC_OUTSIDE},        // above board memory
            {plat_ram_top() - 2, 4, NMI_CC_OUTSIDE},           // runs past the end of RAM
            {0x100, 16, NMI_CC_OUTSIDE},                       // below the mapped RAM
            {at, kRaw + 1, NMI_CC_TOO_LONG},
        };
        for (const Row &r : rows)
            EXPECT_EQ(h.command(NMI_CMD_DUMPMEM, dumpmem_req(r.address, (UINT16)r.count)), r.cc)
                << std::hex << r.address << " " << r.count;
        // the same bounds for a region dump, whose length is a word
        EXPECT_EQ(h.command(NMI_CMD_DUMPREGION, words({at + 8, 8})), NMI_CC_DONE);
        EXPECT_EQ(memcmp(win.data(), p + 8, 8), 0);
        EXPECT_EQ(h.command(NMI_CMD_DUMPREGION, words({at, 0x01000000})), NMI_CC_TOO_LONG);
        EXPECT_EQ(h.command(NMI_CMD_DUMPREGION, words({0x10, 4})), NMI_CC_OUTSIDE);
        h.leave();
    });
}

TEST_F(NmiTest, TheKernelsOwnImageIsBoardMemoryOnTheBoard)
{
    // Only on the board build are the image's pointers board addresses.
    if (sizeof(void *) != 4)
        GTEST_SKIP() << "the kernel image is not at board addresses here";
    const UINT32 at = cpu_addr32(&rkoctx);
    // These 16 bytes end exactly where RAM starts, so a dump of them must be refused although the
    // image and RAM on either side are both allowed.
    const UINT32 gap = plat_ram_start() - 16;   // between the image and RAM: neither
    ASSERT_FALSE(plat_image_contains((const void *)(uintptr_t)gap, 16));
    session([&](Host &h) {
        EXPECT_EQ(h.command(NMI_CMD_DUMPMEM, dumpmem_req(at, (UINT16)sizeof rkoctx)), NMI_CC_DONE);
        EXPECT_EQ(memcmp(win.data(), &rkoctx, sizeof rkoctx), 0);
        EXPECT_EQ(h.command(NMI_CMD_DUMPMEM, dumpmem_req(gap, 16)), NMI_CC_OUTSIDE);
        h.leave();
    });
}

TEST_F(NmiTest, RegisteredRegionsAreListed)
{
    kfx::spawn_fn("regions", 10, [] {
        nmi_add_region(0, 10);
        // One more region than the list holds is offered, so the last is refused and logged. The
        // earlier call with address 0 is refused too and must not take a slot.
        for (UINT32 i = 0; i < NMI_MAX_REGIONS + 1; i++)
            nmi_add_region(0x300000 + i * 0x100, 0x40 + i);
    });
    kfx::run();
    EXPECT_EQ(nmi_region_count(), NMI_MAX_REGIONS);
    EXPECT_EQ(kfx::log_count("Required parameters not provided", "nmi_add_region"), 1);
    EXPECT_EQ(kfx::log_count("Limit on region list has reached", "nmi_add_region"), 1);
    session([](Host &h) {
        EXPECT_EQ(h.command(NMI_CMD_REGCOUNT), NMI_CC_DONE);
        EXPECT_EQ(h.word(0), NMI_MAX_REGIONS);
        // Index 3 gives 0x300000 + 3 * 0x100 = 0x300300 and length 0x40 + 3 = 0x43. An index past
        // the end is no error: it answers two zero words.
        EXPECT_EQ(h.command(NMI_CMD_NEXTREGION, words({3})), NMI_CC_DONE);
        EXPECT_EQ(h.word(0), 0x300300u);
        EXPECT_EQ(h.word(4), 0x43u);
        EXPECT_EQ(h.command(NMI_CMD_NEXTREGION, words({1000})), NMI_CC_DONE);
        EXPECT_EQ(h.word(0), 0u);
        EXPECT_EQ(h.word(4), 0u);
        h.leave();
    });
}

TEST_F(NmiTest, RegisterDumpFromTheSavedFrame)
{
    // Static, because the host lambda captures nothing and still has to reach the frame.
    static PPC_SAVE_REGS frame;
    memset(&frame, 0, sizeof frame);
    frame.super.srr0 = 0x00123450;
    frame.super.srr1 = 0x0002C000;
    frame.user.cr = 0x22;
    frame.user.ctr = 0xC7;
    for (UINT32 i = 0; i < 32; i++)
        frame.user.gpr[i] = 0x1000 + i;
    session([](Host &h) {
        EXPECT_EQ(h.command(NMI_CMD_DUMPREGS), NMI_CC_DONE);
        EXPECT_EQ(h.word(0), 0u) << "no saved frame: zeros";
        gRegSet = &frame;
        EXPECT_EQ(h.command(NMI_CMD_DUMPREGS), NMI_CC_DONE);
        EXPECT_EQ(h.word(0), 0x00123450u);
        EXPECT_EQ(h.word(4), 0x0002C000u);
        EXPECT_EQ(h.word(8), 0x22u);
        EXPECT_EQ(h.word(20), 0xC7u);
        EXPECT_EQ(h.word(24), 0x1000u);
        // The general registers start at offset 24, so register 31 lies at 24 + 124 = 148 and
        // holds 0x1000 + 31 = 0x101F.
        EXPECT_EQ(h.word(24 + 31 * 4), 0x101Fu);
        h.leave();
    });
}

TEST_F(NmiTest, MemorySweepByWidth)
{
    UINT32 low = plat_ram_low() + 0x20000;
    rkoctx.boot.low_addr = low;
    // The sweep stops below the window at the top of memory, so adding the window's size here
    // leaves exactly 0x1000 bytes to fill. One byte more is preset to 0x5A to catch an overrun.
    rkoctx.boot.high_addr = low + 0x1000 + qzGetPEXSize();
    UINT8 *p = static_cast<UINT8 *>(plat_ram_ptr(low));
    memset(p, 0x5A, 0x1001);
    session([&](Host &h) {
        EXPECT_EQ(h.command(NMI_CMD_DIAG, words({NMI_DIAG_MEMSWEEP, 0x12345678, 3, 0})),
                  NMI_CC_BAD_WIDTH);
        EXPECT_EQ(p[0], 0x5A) << "a bad width writes nothing";
        EXPECT_EQ(h.command(NMI_CMD_DIAG, words({2, 0, 4, 0})), NMI_CC_BAD_TEST);
        // Width 0 is accepted and fills whole words, as the last word at 0xFFC shows; width 3 was
        // refused above.
        EXPECT_EQ(h.command(NMI_CMD_DIAG, words({NMI_DIAG_MEMSWEEP, 0xCAFEF00D, 0, 0})),
                  NMI_CC_DONE);
        UINT32 last;
        memcpy(&last, p + 0xFFC, 4);
        EXPECT_EQ(last, 0xCAFEF00Du);
        EXPECT_EQ(p[0x1000], 0x5A) << "the sweep ends below the window";
        EXPECT_EQ(h.command(NMI_CMD_DIAG, words({NMI_DIAG_MEMSWEEP, 0x77, 1, 0})), NMI_CC_DONE);
        EXPECT_EQ(p[0xFFF], 0x77);
        h.leave();
    });
}

std::atomic<int> g_host_alive{1};

TEST_F(NmiTest, TheLoopEndsWhenTheHostGoesAway)
{
    be_put32(win.comm(), 0x00004141);
    g_host_alive = 1;
    nmi_set_host_check([] { return g_host_alive.load(); });
    session([](Host &h) {
        EXPECT_EQ(h.command(NMI_CMD_NONE3), NMI_CC_DONE);
        // The flag drops only after a command has been answered, which proves the loop was
        // running. No leave command is sent, so the host check alone must end it.
        g_host_alive = 0;
    });
    EXPECT_EQ(be_get32(win.comm()), 0x00004141u);
}

}  // namespace
