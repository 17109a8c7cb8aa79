// Memory regions in kernel context: the boot step and memory map, first fit, split and merge,
// refusals, accounting and the first "memory full".
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plat/models.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/ram.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"

namespace {

// Looks for a piece of text in the entries up to log_count. Tests that set log_count to 0 thereby
// hide older messages from it.
bool logged(const char *text)
{
    RKOLOG *log = rkoctx.rkolog;
    for (UINT32 i = 0; i < log->log_count; i++)
        if (strstr(log->log_area[i].log_text, text) != nullptr)
            return true;
    return false;
}

RGDSPEC &spec(UINT32 type) { return rkoctx.rkomrg->rgdspec[type]; }

// Walks a type's free list: address order, no two adjacent, sizes adding up to bytes_avail.
void check_free_list(UINT32 type)
{
    const RGDSPEC &s = spec(type);
    // prev_end is the first address behind the previous region. The strict comparison below
    // rejects an equal address too, because two free regions that touch should have been merged.
    UINT32 prev_end = 0, sum = 0, n = 0;
    for (UINT32 a = s.dalolist.head; a != 0; a = mrg_rgd_at(a)->rgdflink, n++) {
        const RGD *d = mrg_rgd_at(a);
        ASSERT_EQ(d->rgdid, RGD_ID);
        ASSERT_EQ(d->rgdendid, RGD_ENDID);
        ASSERT_EQ(d->rgdstart, a + RGD_SIZE);
        ASSERT_EQ(d->rgdsize % 32, 0u);
        ASSERT_GE(d->rgdsize, RGD_MIN_SPLIT);
        ASSERT_GT(a, prev_end) << "free regions adjacent or out of order";
        // rgdsize includes the descriptor itself, so the end is counted from the descriptor's
        // address and not from rgdstart.
        prev_end = a + d->rgdsize;
        sum += d->rgdsize;
    }
    EXPECT_EQ(n, s.dalolist.lcount);
    EXPECT_EQ(sum, s.bytes_avail);
}

// Runs the region code in kernel context on 16 MB of mapped RAM, without tasks. Each test begins
// with freshly initialised regions and an otherwise unused free list.
class MrgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        low_ = plat_ram_low_for_image();
        top_ = low_ + 0x1000000;
        ASSERT_EQ(plat_ram_map(low_, top_), 0);
        plat_cpu_reset();  // the progress codes reach the board's LEDs
        ASSERT_EQ(plat_models_create(PLAT_BOARD_CFG()), 0);
        memset(&rkoctx, 0, sizeof rkoctx);
        led_init();
        // With both ends 8 bytes off, mrg_init has to round inwards to 32 and keep the cut-off
        // pieces in before and after.
        rkoctx.boot.low_addr = low_ + 8;   // unaligned ends leave slivers
        rkoctx.boot.high_addr = top_ - 8;
        ASSERT_EQ(log_init(), 0u);
        log_host_area(nullptr, 0);
        // Comes last: it takes its range from rkoctx.boot, which has to be set by now, and the
        // refusals tested later are reported through the log made just before.
        ASSERT_EQ(mrg_init(), 0u);
    }
    void TearDown() override
    {
        plat_models_destroy();
        plat_dev_clear();
        plat_ram_unmap();
    }

    void *create(UINT32 n, UINT32 type = MEM_TYPE_GENERAL, UINT32 flags = 0,
                 const char *name = nullptr)
    {
        // Calls mrg_create directly and expects success; tests of refusals use mrg_create or the
        // trap themselves.
        UINT32 st = 0;
        void *p = mrg_create(n, type, flags, name, &st);
        EXPECT_EQ(st, 0u);
        return p;
    }
    UINT32 destroy_pkt(void *p)
    {
        // Takes the route of the system call with a hand-made packet, so tests see the completion
        // code and the messages logged along the way.
        MEMORY_DESTROY_PKT pkt = {};
        pkt.hdr.service = 1;
        pkt.hdr.function = 3;
        pkt.start_addr = p;
        memory_destroy_trap(&pkt.hdr);
        return pkt.hdr.ccode;
    }

    UINT32 low_ = 0, top_ = 0;
};

TEST_F(MrgTest, BootStepSetsUpTypesAndSlivers)
{
    RKOMRG *m = rkoctx.rkomrg;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mrgid, RKOMRG_ID);
    // low_ + 8 goes up to low_ + 32 and top_ - 8 down to top_ - 32, which leaves 24 bytes at each
    // end.
    EXPECT_EQ(m->low_addr, low_ + 32);
    EXPECT_EQ(m->high_addr, top_ - 32);
    EXPECT_EQ(m->before.raw_addr, low_ + 8);
    EXPECT_EQ(m->before.raw_len, 24u);
    EXPECT_EQ(m->after.raw_addr, top_ - 32);
    EXPECT_EQ(m->after.raw_len, 24u);
    // First byte of the lower sliver and last byte of the upper one: top_ - 32 + 24 - 1 = top_ -
    // 9.
    EXPECT_EQ(*static_cast<UINT8 *>(plat_ram_ptr(low_ + 8)), 0xDD);
    EXPECT_EQ(*static_cast<UINT8 *>(plat_ram_ptr(top_ - 9)), 0xDD);
    // GENERAL from the bottom up to SNOOP, SNOOP below the unmanaged top.
    EXPECT_EQ(spec(0).low_addr, m->low_addr);
    EXPECT_EQ(spec(0).high_addr, spec(1).low_addr);
    EXPECT_LT(spec(1).high_addr, m->high_addr);
    for (UINT32 t = 0; t < 2; t++) {
        EXPECT_EQ(spec(t).bytes_total, spec(t).high_addr - spec(t).low_addr);
        // Right after the boot step each type with memory is a single free region, and the free
        // count includes that region's descriptor.
        EXPECT_EQ(spec(t).bytes_avail, spec(t).bytes_total);
        EXPECT_EQ(spec(t).dalolist.lcount, 1u);
        check_free_list(t);
    }
    EXPECT_EQ(spec(2).bytes_total, 0u);
    EXPECT_EQ(spec(3).dalolist.lcount, 0u);
    EXPECT_EQ(led_last_code(), 1u);
    EXPECT_EQ(led_last_loc(), 15u);
}

TEST_F(MrgTest, FillPatternMarksEachMegabyte)
{
    const UINT32 mb = 0x100000;
    UINT32 lo = low_ + 0x40, hi = low_ + 3 * mb + 0x100;  // a piece, two whole MB, a piece
    // Zeroes more than the range to be filled, so a write outside it would be visible at lo - 1 or
    // hi.
    memset(plat_ram_ptr(low_), 0, 4 * mb);
    // A megabyte already marked with its byte is left alone.
    UINT32 second = (lo & ~(mb - 1)) + 2 * mb;
    // 0x82 is the byte this megabyte would get, being two after the one with 0x80. The 0x17 behind
    // the mark shows whether the fill was really skipped.
    memset(plat_ram_ptr(second), 0x82, 64);
    *static_cast<UINT8 *>(plat_ram_ptr(second + 100)) = 0x17;
    mrg_fill_pattern(lo, hi);
    auto at = [](UINT32 a) { return *static_cast<UINT8 *>(plat_ram_ptr(a)); };
    EXPECT_EQ(at(lo), 0x80);
    EXPECT_EQ(at(((lo & ~(mb - 1)) + mb) - 1), 0x80);
    EXPECT_EQ(at((lo & ~(mb - 1)) + mb), 0x81);
    EXPECT_EQ(at(second + 100), 0x17);
    // The megabyte byte goes on counting past the skipped one, and hi itself lies outside the
    // range.
    EXPECT_EQ(at(hi - 1), 0x83);
    EXPECT_EQ(at(hi), 0x00);
    EXPECT_EQ(at(lo - 1), 0x00);
}

TEST_F(MrgTest, OneByteTakes96BytesAligned)
{
    UINT32 avail = spec(0).bytes_avail;
    UINT8 *p = static_cast<UINT8 *>(create(1));
    ASSERT_NE(p, nullptr);
    UINT32 a = plat_ram_addr(p);
    EXPECT_EQ(a % 32, 0u);
    RGD *d = mrg_rgd(p);
    ASSERT_NE(d, nullptr);
    // The 64-byte descriptor plus 1 byte is 65, rounded up to a multiple of 32: 96.
    EXPECT_EQ(d->rgdsize, 96u);
    EXPECT_EQ(d->rgduser, 1u);
    // No task is running in kernel context, so the region has no owner.
    EXPECT_EQ(d->rgdowner, 0u);
    EXPECT_EQ(spec(0).bytes_avail, avail - 96);
    char want[12];
    // A region without a name gets one made from its address: an x and the low 28 bits as seven
    // hex digits, which fills the eight characters.
    snprintf(want, sizeof want, "x%07X", a & 0x0FFFFFFF);
    EXPECT_STREQ(d->rgdname, want);
    check_free_list(0);
}

TEST_F(MrgTest, NameIsCutToEightCharacters)
{
    RGD *d = mrg_rgd(create(100, 0, 0, "LONGNAME123"));
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->rgdname, "LONGNAME");
}

TEST_F(MrgTest, SmallRemainderTakesTheWholeRegion)
{
    UINT32 whole = spec(0).bytes_total;
    // Leaves 64 spare bytes: less than a split may leave.
    void *p = create(whole - RGD_SIZE - 64);
    ASSERT_NE(p, nullptr);
    RGD *d = mrg_rgd(p);
    EXPECT_EQ(d->rgdsize, whole);
    // The spare 64 bytes are credited to the user size, so rgduser is larger than the request;
    // size and user size have to agree for the release below to be accepted.
    EXPECT_EQ(d->rgduser, whole - RGD_SIZE);
    EXPECT_EQ(spec(0).bytes_avail, 0u);
    EXPECT_EQ(spec(0).dalolist.lcount, 0u);
    EXPECT_EQ(mrg_destroy(p), 0u);
    EXPECT_EQ(spec(0).bytes_avail, whole);
    check_free_list(0);
}

TEST_F(MrgTest, SplitLeavesAtLeast96)
{
    UINT32 whole = spec(0).bytes_total;
    // With the 64-byte descriptor the region takes whole - 96, and the 96 left over are just
    // enough for a free region of their own.
    void *p = create(whole - RGD_SIZE - 96);  // exactly 96 spare: split
    RGD *d = mrg_rgd(p);
    EXPECT_EQ(d->rgdsize, whole - 96);
    EXPECT_EQ(spec(0).dalolist.lcount, 1u);
    EXPECT_EQ(spec(0).bytes_avail, 96u);
    check_free_list(0);
}

// Three adjacent regions freed in every order merge back into one free region.
class MrgMerge : public MrgTest, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(MrgMerge, FreesMergeWithBothNeighbours)
{
    UINT32 whole = spec(0).bytes_avail;
    void *r[4];
    // Different sizes, all taken from one free region, so the four lie one behind the other.
    for (int i = 0; i < 4; i++)
        r[i] = create(1000 + 100 * i);
    // Confirms that r[1]'s descriptor starts where r[0]'s region ends; without that the merges
    // below would prove nothing. For r[0] that is 1000 + 64, rounded up to 1088 bytes.
    ASSERT_EQ(plat_ram_addr(mrg_rgd(r[1])), plat_ram_addr(r[0]) - RGD_SIZE + mrg_rgd(r[0])->rgdsize);
    for (int i : GetParam()) {
        ASSERT_EQ(mrg_destroy(r[i]), 0u);
        check_free_list(0);
    }
    // r[3] keeps the three apart from the tail.
    EXPECT_EQ(spec(0).dalolist.lcount, 2u);
    RGD *first = mrg_rgd_at(spec(0).dalolist.head);
    EXPECT_EQ(first->rgdstart, plat_ram_addr(r[0]));
    // Releasing r[3] joins the free regions on both of its sides, which brings back the single
    // region of the start.
    ASSERT_EQ(mrg_destroy(r[3]), 0u);
    EXPECT_EQ(spec(0).dalolist.lcount, 1u);
    EXPECT_EQ(spec(0).bytes_avail, whole);
    check_free_list(0);
}

// All six orders of three, so a release meets no free neighbour, one before it, one behind it, or
// both at once, as with 0, 2, 1, where the last closes the gap.
INSTANTIATE_TEST_SUITE_P(Orders, MrgMerge,
                         ::testing::Values(std::vector<int>{1, 0, 2}, std::vector<int>{0, 1, 2},
                                           std::vector<int>{2, 1, 0}, std::vector<int>{0, 2, 1},
                                           std::vector<int>{2, 0, 1}, std::vector<int>{1, 2, 0}));

TEST_F(MrgTest, FirstFitReusesTheLowestHole)
{
    void *a = create(200), *b = create(5000), *c = create(200);
    ASSERT_EQ(mrg_destroy(b), 0u);
    // Takes 384 bytes of the 5088-byte hole and leaves 4704.
    void *d = create(300);  // fits in b's hole
    EXPECT_EQ(d, b);
    // Needs 8064 bytes, more than what is left of the hole, so the search moves on to the next
    // free region.
    void *e = create(8000);  // does not: taken behind c
    EXPECT_GT(plat_ram_addr(e), plat_ram_addr(c));
    EXPECT_NE(a, nullptr);
    check_free_list(0);
}

TEST_F(MrgTest, TypesWithoutMemoryReportFullOnce)
{
    // Neither type has any memory on this map, so both requests fail; only the first failure, that
    // of type 2, is written up as the memory full condition.
    for (UINT32 type : {2u, 3u}) {
        UINT32 st = 0;
        EXPECT_EQ(mrg_create(64, type, 0, nullptr, &st), nullptr);
        EXPECT_EQ(st, SCCMRG_MEM_FULL);
    }
    EXPECT_TRUE(logged("memory full condition [type 2]"));
    EXPECT_FALSE(logged("memory full condition [type 3]"));
    EXPECT_TRUE(logged("Dynamic memory allocation failed"));
    EXPECT_EQ(led_state(7), 0x80000001u);
    // The control data is kept as it was at the first failure. Nothing has been allocated since,
    // so its free count still equals the live one.
    RKOMRG *snap = rkoctx.rkomrg->first_full;
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->mrgid, RKOMRG_ID);
    EXPECT_EQ(snap->rgdspec[0].bytes_avail, spec(0).bytes_avail);
}

// A request and the completion code it must be refused with.
struct CreateArgCase {
    const char *what;
    UINT32 bytes, type, status;
};
void PrintTo(const CreateArgCase &c, std::ostream *os) { *os << c.what; }

class MrgCreateArgs : public MrgTest, public ::testing::WithParamInterface<CreateArgCase> {};

TEST_P(MrgCreateArgs, Refused)
{
    const CreateArgCase &c = GetParam();
    MEMORY_CREATE_PKT pkt = {};
    pkt.alloc_bytes = c.bytes;
    pkt.mem_type = c.type;
    // Filled with a non-null value beforehand, so the check shows that the trap clears it on
    // refusal.
    pkt.start_addr = &pkt;
    memory_create_trap(&pkt.hdr);
    EXPECT_EQ(pkt.hdr.ccode, c.status);
    EXPECT_EQ(pkt.start_addr, nullptr);
    check_free_list(0);
}

// In "wraps", 0xFFFFFFF0 plus the 64-byte descriptor is 0x30 in 32 bits and would look like a tiny
// request; it has to be refused as full. Type 4 is the first number past the four types.
INSTANTIATE_TEST_SUITE_P(
    Cases, MrgCreateArgs,
    ::testing::Values(CreateArgCase{"zero", 0, 0, SCCMRG_INVALID_ARG},
                      CreateArgCase{"type4", 32, 4, SCCMRG_INVALID_ARG},
                      CreateArgCase{"toobig", 0x7FFFFFFF, 0, SCCMRG_MEM_FULL},
                      CreateArgCase{"wraps", 0xFFFFFFF0u, 0, SCCMRG_MEM_FULL}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(MrgTest, DestroyRefusesWhatIsNotARegion)
{
    UINT8 *p = static_cast<UINT8 *>(create(256));
    UINT8 *q = static_cast<UINT8 *>(create(256));
    UINT32 stack_word = 0;
    // Null and 16 are too low to have a 64-byte descriptor in front of them and get their own
    // message. The other two are plausible addresses, one inside a region and one on the test's
    // stack, without a descriptor before them.
    struct Case {
        void *addr;
        UINT32 status;
        const char *log;
    } cases[] = {
        {nullptr, SCCMRG_INVALID_ARG, "Invalid memory address [0x00000000]"},
        {reinterpret_cast<void *>(16), SCCMRG_INVALID_ARG, "Invalid memory address [0x00000010]"},
        {p + 32, SCCMRG_INVALID_ARG, "not start of region"},
        {&stack_word, SCCMRG_INVALID_ARG, "not start of region"},
    };
    for (const Case &c : cases) {
        // Empties the log, so that a message from an earlier case cannot satisfy this one.
        rkoctx.rkolog->log_count = 0;
        EXPECT_EQ(destroy_pkt(c.addr), c.status) << c.log;
        EXPECT_TRUE(logged(c.log)) << c.log;
    }
    // Given back, q merges into the free region before it and its descriptor is gone: a second
    // release is refused and the lists stay sound.
    ASSERT_EQ(destroy_pkt(p), 0u);
    ASSERT_EQ(destroy_pkt(q), 0u);
    UINT32 avail = spec(0).bytes_avail;
    // The result is an invalid argument, not "not allocated", because after the merge no
    // descriptor is left to recognise.
    EXPECT_EQ(destroy_pkt(q), SCCMRG_INVALID_ARG);
    EXPECT_EQ(spec(0).bytes_avail, avail);
    check_free_list(0);
}

TEST_F(MrgTest, DestroyOfAFreeRegionIsRefused)
{
    void *a = create(256);
    void *b = create(256);
    void *c = create(256);
    ASSERT_EQ(mrg_destroy(b), 0u);  // b stays a free region of its own between a and c
    UINT32 avail = spec(0).bytes_avail;
    rkoctx.rkolog->log_count = 0;
    // Both neighbours are in use, so b was not merged and still has its descriptor; that is why
    // the answer differs from the one for a region merged away.
    EXPECT_EQ(destroy_pkt(b), SCCMRG_NOT_ALLOCED);
    EXPECT_TRUE(logged("not currently allocated"));
    EXPECT_EQ(spec(0).bytes_avail, avail);
    check_free_list(0);
    EXPECT_NE(a, c);
}

TEST_F(MrgTest, InconsistentDescriptorIsReported)
{
    void *p = create(256);
    // Breaks the rule that the rounded user size plus descriptor equals the region size: 1000 + 64
    // rounds to 1088, while the region has 256 + 64 = 320.
    mrg_rgd(p)->rgduser = 1000;
    EXPECT_EQ(destroy_pkt(p), SCCMRG_BAD_SIZE);
    EXPECT_TRUE(logged("inconsistant Size allocation detected"));
    EXPECT_TRUE(logged("    sizecheck 1088 != rgdsize 320"));
}

TEST_F(MrgTest, StaticBytesAreCountedApartAndReturned)
{
    void *p = create(1000, 0, RGD_FLAG_STATIC);
    RGD *d = mrg_rgd(p);
    // The type's static count uses the whole region size with descriptor, here 1088 for 1000
    // bytes, unlike a task's account, which counts the bytes requested.
    EXPECT_EQ(spec(0).bytes_static, d->rgdsize);
    EXPECT_EQ(mrg_destroy(p), 0u);
    EXPECT_EQ(spec(0).bytes_static, 0u);
}

TEST_F(MrgTest, ChangeOwnerOfStaticRegionRefused)
{
    void *p = create(100, 0, RGD_FLAG_STATIC);
    MEMORY_CHGOWNER_PKT pkt = {};
    pkt.start_addr = p;
    // The region's own address serves as the new owner; it only has to be non-null, since the
    // STATIC flag is what the request is refused for.
    pkt.new_owner = reinterpret_cast<TCB *>(p);
    memory_chgowner_trap(&pkt.hdr);
    EXPECT_EQ(pkt.hdr.ccode, SCCMRG_INVALID_ARG);
    char want[64];
    // The message names the descriptor, 64 bytes below the address that was passed in.
    snprintf(want, sizeof want, "RGD [0x%08X] allocated as STATIC", plat_ram_addr(p) - RGD_SIZE);
    EXPECT_TRUE(logged(want));
}

TEST_F(MrgTest, InfoReportsTheTighterType)
{
    MEMORY_INFO_PKT pkt = {};
    memory_info_trap(&pkt.hdr);
    EXPECT_EQ(pkt.hdr.ccode, SCCMRG_INVALID_ARG);
    EXPECT_TRUE(logged("NULL info pointer provided"));

    MEM_INFO info = {2, 7, 7};
    pkt.info = &info;
    memory_info_trap(&pkt.hdr);
    EXPECT_EQ(pkt.hdr.ccode, SCCMGR_NOT_SUPPORTED);

    info.infotype = 1;
    // With nothing allocated neither type is tighter, and the tie goes to GENERAL.
    memory_info_trap(&pkt.hdr);  // both untouched: GENERAL
    EXPECT_EQ(pkt.hdr.ccode, 0u);
    EXPECT_EQ(info.bytes_total, spec(0).bytes_total);

    // With half of it gone SNOOP becomes the tighter type, and the small static region in GENERAL
    // does not alter that.
    create(spec(1).bytes_total / 2, MEM_TYPE_SNOOP);
    create(1000, MEM_TYPE_GENERAL, RGD_FLAG_STATIC);
    memory_info_trap(&pkt.hdr);
    EXPECT_EQ(info.bytes_avail, spec(1).bytes_avail);
    EXPECT_EQ(info.bytes_total, spec(1).bytes_total);

    // Leaves 20000 - 64 = 19936 bytes free in GENERAL, since the new region's descriptor comes out
    // of the remainder.
    create(spec(0).bytes_avail - 20000);
    memory_info_trap(&pkt.hdr);  // GENERAL nearly used up; its static bytes do not count
    EXPECT_EQ(info.bytes_avail, spec(0).bytes_avail);
    EXPECT_EQ(info.bytes_total, spec(0).bytes_total - spec(0).bytes_static);
    // Makes sure the subtraction above really took something away.
    EXPECT_NE(spec(0).bytes_static, 0u);
}

// The board's own layout: 512 MiB with the map applied from the top.
TEST(MrgBoardMap, FullBoardLayout)
{
    UINT32 low = plat_ram_low_for_image();
    ASSERT_EQ(plat_ram_map(low, 0x20000000), 0);
    plat_cpu_reset();
    ASSERT_EQ(plat_models_create(PLAT_BOARD_CFG()), 0);
    // Marking each megabyte's first bytes keeps the fill from touching the whole RAM.
    UINT8 b = 0x80;
    // Follows the fill's own sequence: 0x80 for the first megabyte, one more for each next, and
    // back to 0x80 after 0xFF. The step goes to the next megabyte boundary, even from a low that
    // is not on one.
    for (UINT32 a = low; a < 0x1E000000; a = (a & ~0xFFFFFu) + 0x100000, b = b == 0xFF ? 0x80 : b + 1)
        memset(plat_ram_ptr(a), b, 64);
    // The host window above the managed memory is the host's and its devices': never filled.
    UINT8 *win = static_cast<UINT8 *>(plat_ram_ptr(0x1E000000));
    // The first byte, the one at 16 MB and the last byte of the 32 MB window.
    for (UINT32 off : {0x0u, 0x1000000u, 0x1FFFFFFu})
        win[off] = 0x5A;
    memset(&rkoctx, 0, sizeof rkoctx);
    rkoctx.boot.low_addr = low;
    rkoctx.boot.high_addr = 0x20000000;
    log_init();
    log_host_area(nullptr, 0);
    ASSERT_EQ(mrg_init(), 0u);
    RKOMRG *m = rkoctx.rkomrg;
    EXPECT_EQ(m->rgdspec[0].low_addr, low);
    // The boundary is 64 bytes under 0x10000000, so the descriptor of SNOOP's first region fits
    // below and its data starts exactly at 0x10000000. This is also why bytes_total is 0xE000000
    // plus one descriptor.
    EXPECT_EQ(m->rgdspec[0].high_addr, 0x0FFFFFC0u);
    EXPECT_EQ(m->rgdspec[1].low_addr, 0x0FFFFFC0u);
    EXPECT_EQ(m->rgdspec[1].high_addr, 0x1E000000u);
    EXPECT_EQ(m->rgdspec[1].bytes_total, 0xE000000u + RGD_SIZE);
    for (UINT32 off : {0x0u, 0x1000000u, 0x1FFFFFFu})
        EXPECT_EQ(win[off], 0x5A) << std::hex << off;
    // A byte next to a marked one is still zero, so the window was not filled around the marks
    // either.
    EXPECT_EQ(win[0x1000001], 0x00);
    plat_models_destroy();
    plat_dev_clear();
    plat_ram_unmap();
}

}  // namespace
