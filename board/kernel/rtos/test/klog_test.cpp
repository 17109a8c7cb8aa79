// The kernel log: the first 64 entries kept, later ones counted; bounded formatting; the error
// indication of the first entry; the host-visible copy.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "plat/models.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/ram.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"

namespace {

// Gives each test a zeroed rkoctx, an empty log and a private host buffer in place of the default
// host window, so slots, counters and copied bytes can be checked from a known start.
class KlogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The error indication reaches the board's LEDs.
        plat_cpu_reset();
        ASSERT_EQ(plat_models_create(PLAT_BOARD_CFG()), 0);
        // Has to come before log_init, which leaves the log's address in rkoctx.rkolog; clearing
        // later would lose the pointer read below.
        memset(&rkoctx, 0, sizeof rkoctx);
        led_init();
        // The 0x55 fill lets a test tell bytes the log copied from bytes it never touched.
        memset(host_, 0x55, sizeof host_);
        ASSERT_EQ(log_init(), 0u);
        log_host_area(host_, sizeof host_);
        log_ = rkoctx.rkolog;
        ASSERT_NE(log_, nullptr);
    }
    void TearDown() override
    {
        plat_models_destroy();
        plat_dev_clear();
    }
    RKOLOG *log_ = nullptr;
    // 4096 bytes take 33 entries of 124 bytes (4092) and leave 4 bytes over.
    unsigned char host_[0x1000];  // the size of the window's save area
};

TEST_F(KlogTest, InitClearsAndPublishes)
{
    EXPECT_EQ(log_->logid, RKO_ID('!', 'l', 'o', 'g'));
    EXPECT_EQ(log_->logendid, RKO_ID('<', 'l', 'o', 'g'));
    EXPECT_EQ(log_->log_count, 0u);
    EXPECT_EQ(log_->log_oflow, 0u);
    // The host copy is a plain run of entries, so the offsets i * 124 used further down hold only
    // while this size does.
    EXPECT_EQ(sizeof(RKOLOGENT), 124u);
}

TEST_F(KlogTest, KeepsFirst64AndCountsTheRest)
{
    for (int i = 0; i < 64; i++)
        rko_log_exc("writer", "entry %d", i);
    // A full copy by value, taken when the last slot has just been filled; the later comparison
    // shows that the two extra calls changed no entry, only log_oflow.
    RKOLOG before = *log_;
    rko_log_exc("writer", "entry 64");
    rko_log_exc("writer", "entry 65");
    EXPECT_EQ(log_->log_count, 64u);
    EXPECT_EQ(log_->log_oflow, 2u);
    EXPECT_EQ(memcmp(log_->log_area, before.log_area, sizeof before.log_area), 0);
    EXPECT_STREQ(log_->log_area[63].log_text, "entry 63");
}

// One pair of lengths handed to rko_log_exc and the lengths expected in the entry; the limits are
// 32 characters for the name and 76 for the text.
struct CutCase {
    const char *what;
    size_t name_len, text_len;  // lengths written
    size_t name_kept, text_kept;
};
// Makes googletest print a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const CutCase &c, std::ostream *os) { *os << c.what; }

class KlogCut : public KlogTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(KlogCut, CutsNameAndText)
{
    const CutCase &c = GetParam();
    std::string name(c.name_len, 'n'), text(c.text_len, 't');
    // The long text goes in as a "%s" argument, so it is the formatted result that has to be
    // bounded, not the format string.
    rko_log_exc(name.c_str(), "%s", text.c_str());
    const RKOLOGENT &e = log_->log_area[0];
    EXPECT_EQ(strlen(e.func_name), c.name_kept);
    EXPECT_EQ(strlen(e.log_text), c.text_kept);
    EXPECT_EQ(std::string(e.func_name), name.substr(0, c.name_kept));
    EXPECT_EQ(std::string(e.log_text), text.substr(0, c.text_kept));
    // The eight # marks must still be there when name and text are both at or past their limits; a
    // copy running into them would show here.
    EXPECT_EQ(memcmp(e.padding, "########", 8), 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, KlogCut,
                         ::testing::Values(CutCase{"short", 5, 10, 5, 10},
                                           CutCase{"exact", 32, 76, 32, 76},
                                           CutCase{"one over", 33, 77, 32, 76},
                                           CutCase{"past the format buffer", 200, 5000, 32, 76}),
                         [](const auto &info) {
                             // Test names may not contain spaces, so "one over" becomes
                             // "one_over".
                             std::string n = info.param.what;
                             for (char &ch : n)
                                 if (ch == ' ')
                                     ch = '_';
                             return n;
                         });

TEST_F(KlogTest, NullNameAndFormatAreEmpty)
{
    rko_log_exc(nullptr, nullptr);
    EXPECT_EQ(log_->log_count, 1u);
    EXPECT_STREQ(log_->log_area[0].func_name, "");
    EXPECT_STREQ(log_->log_area[0].log_text, "");
}

TEST_F(KlogTest, FirstEntrySetsErrorIndicationOnly)
{
    // Known states are set first, so the values read after the entry must come from the log call:
    // 11 ends at 0x80000000, 9 and 13 at 0x80000001.
    rko_led_set_exc(11, LED_ON);
    rko_led_set_exc(9, LED_OFF);
    rko_led_set_exc(13, LED_OFF);
    rko_log_exc("f", "first");
    EXPECT_EQ(led_state(11), 0x80000000u);
    EXPECT_EQ(led_state(9), 0x80000001u);
    EXPECT_EQ(led_state(13), 0x80000001u);
    // Setting 11 and 9 again after the first entry shows that a second entry leaves them alone,
    // since led_state then returns just what was set here.
    rko_led_set_exc(11, LED_ON);
    rko_led_set_exc(9, LED_OFF);
    rko_log_exc("f", "second");
    EXPECT_EQ(led_state(11), (UINT32)LED_ON);
    EXPECT_EQ(led_state(9), (UINT32)LED_OFF);
}

TEST_F(KlogTest, GetEntryHandsOutSlotsInOrder)
{
    RKOLOGENT *e = nullptr;
    log_get_entry(&e);
    EXPECT_EQ(e, &log_->log_area[0]);
    log_get_entry(&e);
    EXPECT_EQ(e, &log_->log_area[1]);
    // Setting the count by hand makes the log look full after two slots; the next request must
    // yield a null entry and count one overflow.
    log_->log_count = 64;
    log_get_entry(&e);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(log_->log_oflow, 1u);
}

TEST_F(KlogTest, HostCopyHolds33WholeEntries)
{
    // All 40 entries fit the log, but the area is full after 33: the 34th would end at 34 * 124 =
    // 4216, beyond 4096.
    for (int i = 0; i < 40; i++)
        rko_log_exc("hostcopy", "message %d", i);
    EXPECT_EQ(log_->log_count, 40u);
    EXPECT_EQ(log_host_area_used(), 33u * 124u);
    for (int i = 0; i < 33; i++) {
        EXPECT_EQ(memcmp(host_ + i * 124, &log_->log_area[i], 124), 0) << "entry " << i;
    }
    // Nothing of entry 34 reached the area.
    for (size_t i = 33 * 124; i < sizeof host_; i++) {
        ASSERT_EQ(host_[i], 0x55) << "byte " << i;
    }
}

// By default the copy goes to the save area behind the first 16 MB of the host window.
TEST(KlogWindow, CopiesIntoTheHostWindow)
{
    const UINT32 area = QZ_ADDR_PEX_IN + HW_SAVE_HOST_START;
    ASSERT_EQ(plat_ram_map(area + 0x20000, area + 0x30000), 0);  // RAM that holds the area
    plat_cpu_reset();
    ASSERT_EQ(plat_models_create(PLAT_BOARD_CFG()), 0);
    memset(&rkoctx, 0, sizeof rkoctx);
    led_init();
    ASSERT_EQ(log_init(), 0u);
    // No area was set in this test, and a null base stands for the default window.
    EXPECT_EQ(log_host_area_base(), nullptr);
    for (int i = 0; i < 34; i++)
        rko_log_exc("window", "entry %d", i);
    EXPECT_EQ(log_host_area_used(), 33u * 124u);
    const UINT8 *w = static_cast<const UINT8 *>(plat_ram_ptr(area));
    EXPECT_EQ(memcmp(w, &rkoctx.rkolog->log_area[0], 124), 0);
    EXPECT_EQ(memcmp(w + 32 * 124, &rkoctx.rkolog->log_area[32], 124), 0);
    // 34 entries were logged and 33 fit, so the byte right after the last whole entry is still
    // zero.
    EXPECT_EQ(w[33 * 124], 0);
    plat_models_destroy();
    plat_dev_clear();
    plat_ram_unmap();
}

TEST_F(KlogTest, HostAreaCanBeRepointed)
{
    rko_log_exc("a", "before");
    // Room for two entries (248 bytes) but not for a third, which would need 372.
    unsigned char other[300];
    memset(other, 0, sizeof other);
    log_host_area(other, sizeof other);
    rko_log_exc("b", "after 1");
    rko_log_exc("b", "after 2");
    rko_log_exc("b", "after 3");  // 3 * 124 > 299 usable bytes
    EXPECT_EQ(log_host_area_base(), other);
    // The used count starts again with the new area: "before" went to the old buffer and is not
    // carried over, so "after 1" is the first entry here.
    EXPECT_EQ(log_host_area_used(), 2u * 124u);
    EXPECT_STREQ(reinterpret_cast<RKOLOGENT *>(other)->log_text, "after 1");
    // Without an area the log itself goes on: one entry before, three after and this one make 5.
    log_host_area(nullptr, 0);
    rko_log_exc("c", "no area");
    EXPECT_EQ(log_->log_count, 5u);
}

}  // namespace
