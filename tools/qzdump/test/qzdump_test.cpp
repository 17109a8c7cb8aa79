// qzdump's host end against the board's own NMI loop, natively: the loop runs in a thread on a
// window in memory, as it does on the board's host window, and the session reads through it.
#include <string.h>

#include <thread>
#include <vector>

#include "kfixture.h"
#include "nmihost.h"
#include "plat/ram.h"
#include "rko/cpu.h"
#include "rko/nmi.h"
#include "rko/sysinfo.h"

namespace {

// Runs the host side of the NMI dump protocol against the real loop in one process. The fixture
// starts nmi_loop_window on a thread over a byte vector, and a MemoryWindow lets an NmiSession
// talk to it through the same bytes. A session waits for the loop's sign first, then sends
// commands, and Leave lets the thread end so that it can be joined. One test leaves the thread out
// to provoke the timeouts, and the formatting test needs neither thread nor window.
const uint32_t kWindow = qzdump::kDataOffset + 0x20000;   // enough of the window for the tests

class QzdumpTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        ASSERT_EQ(sysi_init(), 0u);
        ASSERT_EQ(nmi_init(), 0u);
        window.assign(kWindow, 0);
        // The register frame pointer is a global, so one left by an earlier test is dropped here.
        gRegSet = nullptr;
    }
    void TearDown() override
    {
        if (board.joinable()) {
            // a failed test may leave the board in its loop
            __atomic_store_n(&window[qzdump::kCommOffset], (uint8_t)qzdump::kLeave, __ATOMIC_RELEASE);
            // The loop must have ended before the base fixture is torn down, and a std::thread
            // destroyed while still joinable would terminate the whole program.
            board.join();
        }
        kfx::KernelTest::TearDown();
    }
    void StartBoard()
    {
        // The loop keeps raw pointers into the vector, so window must not be resized or reassigned
        // while the thread runs.
        board = std::thread([this] {
            nmi_loop_window(&window[qzdump::kCommOffset], &window[qzdump::kDataOffset],
                            kWindow - qzdump::kDataOffset);
        });
    }
    std::vector<uint8_t> window;
    std::thread board;
};

TEST_F(QzdumpTest, ReadsRegistersAndMemoryThenReleasesTheBoard)
{
    // Static because gRegSet still points at the frame after the test body returns, until the next
    // SetUp clears it.
    static PPC_SAVE_REGS frame;
    memset(&frame, 0, sizeof frame);
    frame.super.srr0 = 0x0031F00C;
    frame.user.lr = 0x0031EFF0;
    frame.user.gpr[1] = 0x0025FFF0;
    frame.user.gpr[31] = 0xFFFF0000;
    gRegSet = &frame;
    const uint32_t at = plat_ram_low() + 0x4000;
    const uint32_t len = 0x9010;   // more than one dump-memory request
    uint8_t *p = static_cast<uint8_t *>(plat_ram_ptr(at));
    // 7 is odd, so the pattern (3, 10, 17, ...) takes 256 different values before it repeats, and
    // data shifted by less than 256 bytes cannot compare equal.
    for (uint32_t i = 0; i < len; i++)
        p[i] = (uint8_t)(i * 7 + 3);
    // Set before the thread starts, so that the loop finds it on entry; the end of the test
    // expects it restored.
    window[qzdump::kCommOffset + 2] = 0x12;   // what the window held before the loop

    qzdump::MemoryWindow mw(window.data(), kWindow);
    qzdump::NmiSession s(&mw, 5000);
    StartBoard();
    ASSERT_TRUE(s.WaitSign(10000)) << s.error();

    qzdump::Registers r;
    ASSERT_TRUE(s.DumpRegs(&r)) << s.error();
    EXPECT_EQ(r.srr0, 0x0031F00Cu);
    EXPECT_EQ(r.lr, 0x0031EFF0u);
    EXPECT_EQ(r.gpr[1], 0x0025FFF0u);
    EXPECT_EQ(r.gpr[31], 0xFFFF0000u);
    std::string text = qzdump::FormatRegisters(r);
    EXPECT_NE(text.find("SRR0 0x0031F00C"), std::string::npos) << text;
    EXPECT_NE(text.find("r31 0xFFFF0000"), std::string::npos) << text;

    std::vector<uint8_t> bytes;
    uint8_t cc = 0xEE;
    ASSERT_TRUE(s.DumpMem(at, len, &bytes, &cc)) << s.error();
    EXPECT_EQ(cc, qzdump::kDone);
    ASSERT_EQ(bytes.size(), len);
    EXPECT_EQ(memcmp(bytes.data(), p, len), 0);

    qzdump::Config c;
    ASSERT_TRUE(s.DumpConf(&c));
    EXPECT_EQ(c.num_meg, 512u);
    // Starts at a value other than the expected 0, so the check passes only if the call stored a
    // count.
    uint32_t regions = 99;
    ASSERT_TRUE(s.RegionCount(&regions));
    EXPECT_EQ(regions, 0u);

    // memory past the end of RAM: what was read stays, the code says why it stopped
    ASSERT_TRUE(s.DumpMem(plat_ram_top() - 0x10, 0x20, &bytes, &cc));
    // The call itself returns true because the exchange completed; the refusal is in the code. The
    // first 0x10 bytes lie in RAM, but the single request is refused whole, and the bytes of the
    // earlier dump are gone from the vector too.
    EXPECT_EQ(cc, qzdump::kOutside);
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(s.DumpRegion(at, 0x01000000, &bytes, &cc));
    EXPECT_EQ(cc, qzdump::kTooLong);
    qzdump::DiagResult d;
    ASSERT_TRUE(s.Sweep(0, 3, &d, 5000));
    EXPECT_EQ(d.ccode, qzdump::kBadWidth);

    ASSERT_TRUE(s.Leave());
    // Joining first means the loop has finished writing to the window before the test reads it
    // directly.
    board.join();
    EXPECT_EQ(window[qzdump::kCommOffset], 0);
    EXPECT_EQ(window[qzdump::kCommOffset + 2], 0x12) << "the saved word is back";
}

TEST_F(QzdumpTest, ReadablePartsOfARangeAreFoundAtTheirExactEdges)
{
    const uint32_t start = plat_ram_start(), top = plat_ram_top();
    // Gives the first 256 bytes of RAM their own low address byte, so a run starting at the wrong
    // offset there shows up in the memcmp.
    for (uint32_t a = start; a < start + 0x100; a++)
        *static_cast<uint8_t *>(plat_ram_ptr(a)) = (uint8_t)a;
    qzdump::MemoryWindow mw(window.data(), kWindow);
    qzdump::NmiSession s(&mw, 5000);
    StartBoard();
    ASSERT_TRUE(s.WaitSign(10000)) << s.error();
    struct Row {
        uint32_t address, length;
        uint32_t first, last;   // the one run expected, inclusive; first > last: none
    } rows[] = {
        {start - 0x9000, 0x12000, start, start - 0x9000 + 0x12000 - 1},   // RAM begins inside
        {top - 0x8004, 0x10000, top - 0x8004, top - 1},                    // RAM ends inside
        {start + 0x10, 0x20, start + 0x10, start + 0x2F},                  // all readable
        {0x1000, 0x10000, 1, 0},                                           // none
    };
    // In the first row the range ends at start + 0x9000, so 0x9000 bytes are expected from start
    // on; in the second the last 0x8004 bytes of RAM are.
    for (const Row &r : rows) {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> runs;
        ASSERT_TRUE(s.DumpReadable(r.address, r.length, [&](uint32_t at, const std::vector<uint8_t> &b) {
            // A range may arrive in several pieces. One that begins where the last run ends is
            // joined to it, so a gap or an overlap leaves more than one run and fails the size
            // check below.
            if (!runs.empty() && runs.back().first + runs.back().second.size() == at)
                runs.back().second.insert(runs.back().second.end(), b.begin(), b.end());
            else
                runs.emplace_back(at, b);
        })) << s.error();
        if (r.first > r.last) {
            EXPECT_TRUE(runs.empty()) << std::hex << r.address;
            continue;
        }
        ASSERT_EQ(runs.size(), 1u) << std::hex << r.address;
        EXPECT_EQ(runs[0].first, r.first) << std::hex << r.address;
        EXPECT_EQ(runs[0].second.size(), r.last - r.first + 1) << std::hex << r.address;
        EXPECT_EQ(memcmp(runs[0].second.data(), plat_ram_ptr(r.first), runs[0].second.size()), 0);
    }
    ASSERT_TRUE(s.Leave());
    board.join();
}

TEST_F(QzdumpTest, ACommandNobodyAnswersFailsWithAMessage)
{
    qzdump::MemoryWindow mw(window.data(), kWindow);
    // StartBoard is not called in this test, so both waits run out after 20 ms.
    qzdump::NmiSession s(&mw, 20);
    EXPECT_FALSE(s.WaitSign(20));
    EXPECT_EQ(s.error(), "the board did not enter its NMI loop");
    uint8_t cc = 0;
    EXPECT_FALSE(s.Command(qzdump::kDumpConf, {}, &cc));
    EXPECT_EQ(s.error(), "command 4 not done within 20 ms");
    // The buffer is large, but this window claims only 16 bytes, so the session must report a
    // bounds error instead of a timeout.
    qzdump::MemoryWindow tiny(window.data(), 16);
    qzdump::NmiSession t(&tiny);
    EXPECT_FALSE(t.WaitSign(0));
    EXPECT_NE(t.error().find("outside the window"), std::string::npos);
}

TEST(QzdumpFormat, MemoryLinesShowHexAndText)
{
    std::vector<uint8_t> b = {'H', 'i', 0x00, 0x7F, 0x41};
    std::string s = qzdump::FormatMemory(0x00400010, b);
    // A line has room for 16 bytes at three characters each. Five are used, so 11 * 3 blanks plus
    // 2 separate them from the text, where 0x00 and 0x7F appear as dots.
    EXPECT_EQ(s, "Memory 0x00400010, 5 bytes\n00400010: 48 69 00 7F 41" + std::string(11 * 3 + 2, ' ') +
                     "|Hi..A|\n");
    qzdump::DiagResult d;
    d.ccode = qzdump::kMismatch;
    d.failAddr = 0x300000;
    d.expected = 0xAA;
    d.actual = 0xAB;
    d.width = 1;
    EXPECT_EQ(qzdump::FormatDiag(d),
              "Memory sweep: mismatch at 0x00300000, expected 0x000000AA, read 0x000000AB (width 1)\n");
}

}  // namespace
