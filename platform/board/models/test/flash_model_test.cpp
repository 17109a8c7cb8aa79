// The flash model as a driver sees it through the register accessors: the query at its bus
// width, programming that only clears bits, erase to 0xFF, busy status, refused sequences.
#include <gtest/gtest.h>

#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/models.h"
#include "plat/regmap/cfi_flash.h"

namespace {

const uint32_t B = CFI_FLASH_BASE;

class FlashModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat_clock_use_virtual(1);
        plat_cpu_reset();
        PLAT_BOARD_CFG cfg;
        ASSERT_EQ(plat_models_create(cfg), 0);  // Intel style, 32-bit bus
    }
    void TearDown() override
    {
        plat_models_destroy();
        plat_dev_clear();
        plat_clock_use_virtual(0);
    }
    void cmd(uint32_t off, uint32_t c) { plat_reg_write32(B + off, c); }
    uint8_t status(uint32_t off = 0) { return (uint8_t)plat_reg_read32(B + off); }
};

TEST_F(FlashModelTest, TheQueryAnswersOnlyAtTheBusWidthInTheLastLane)
{
    plat_reg_write8(B + CFI_QUERY_ADDR, CFI_CMD_QUERY);  // a byte-wide try is not a command
    EXPECT_EQ(plat_reg_read8(B + CFI_Q_QRY), 0xFF);
    cmd(CFI_QUERY_ADDR * 4, CFI_CMD_QUERY);
    EXPECT_EQ(plat_reg_read32(B + CFI_Q_QRY * 4), (uint32_t)'Q');
    EXPECT_EQ(plat_reg_read8(B + CFI_Q_QRY * 4 + 3), 'Q');
    EXPECT_EQ(plat_reg_read8(B + (CFI_Q_QRY + 1) * 4 + 3), 'R');
    EXPECT_EQ(plat_reg_read8(B + (CFI_Q_QRY + 2) * 4 + 3), 'Y');
    EXPECT_EQ(plat_reg_read8(B + CFI_Q_DEVICE_SIZE * 4 + 3), 25);
    cmd(0, CFI_INTEL_READ_ARRAY);
    EXPECT_EQ(plat_reg_read32(B + CFI_Q_QRY * 4), 0xFFFFFFFFu);
}

TEST_F(FlashModelTest, ProgrammingOnlyClearsBitsAndEraseSetsThemAgain)
{
    cmd(0x100, CFI_INTEL_WORD_PROGRAM);
    plat_reg_write32(B + 0x100, 0xF0F0F0F0);
    cmd(0x100, CFI_INTEL_WORD_PROGRAM);
    plat_reg_write32(B + 0x100, 0x0FFF00FF);
    EXPECT_EQ(status() & CFI_SR_READY, 0u);  // busy for a moment
    EXPECT_NE(status() & CFI_SR_READY, 0u);
    cmd(0, CFI_INTEL_READ_ARRAY);
    EXPECT_EQ(plat_reg_read32(B + 0x100), 0x00F000F0u);
    cmd(0, CFI_INTEL_BLOCK_ERASE);
    cmd(0, CFI_INTEL_CONFIRM);
    int busy = 0;
    while (!(status() & CFI_SR_READY))
        busy++;
    EXPECT_EQ(busy, 3);
    EXPECT_EQ(status() & ~CFI_SR_READY, 0u);
    cmd(0, CFI_INTEL_READ_ARRAY);
    EXPECT_EQ(plat_reg_read32(B + 0x100), 0xFFFFFFFFu);
    EXPECT_EQ(plat_flash_counts().erases, 1u);
}

TEST_F(FlashModelTest, ABrokenSequenceShowsACommandSequenceError)
{
    cmd(0, CFI_INTEL_BLOCK_ERASE);
    cmd(0, CFI_INTEL_READ_ARRAY);  // not the confirmation
    EXPECT_EQ(status() & CFI_SR_SEQUENCE_ERROR, CFI_SR_SEQUENCE_ERROR);
    cmd(0, CFI_INTEL_CLEAR_STATUS);
    EXPECT_EQ(status() & CFI_SR_SEQUENCE_ERROR, 0u);
    cmd(0, CFI_INTEL_BUFFER_PROGRAM);
    plat_reg_write32(B, 1000);     // more words than the 256-byte buffer holds
    EXPECT_EQ(status() & CFI_SR_SEQUENCE_ERROR, CFI_SR_SEQUENCE_ERROR);
    EXPECT_EQ(plat_flash_counts().bad_sequences, 2u);
}

}  // namespace
