// The QUICC Engine model through the register dispatch: commands complete, the instruction RAM
// stores and reads back through its auto-incrementing address, the interrupt controller picks
// the most urgent unmasked vector and drives the QE line, MURAM keeps big-endian byte lanes.
#include <gtest/gtest.h>

#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/models.h"
#include "plat/qe_model.h"
#include "plat/ram.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qe.h"

namespace {

// The tests write the engine's registers at offsets from this base and compare what reads back
// with the model's own test calls, which count commands and instruction RAM writes, inject faults
// and raise vectors. Each test gets a fresh set of board models. The engine's interrupt output is
// observed as an input line of the board's interrupt controller.
const uint32_t QE = M8568_CCSR_BASE + M8568_QE_OFF;

class QeModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat_cpu_reset();
        PLAT_BOARD_CFG cfg;
        ASSERT_EQ(plat_models_create(cfg), 0);
    }
    void TearDown() override
    {
        plat_models_destroy();
        plat_dev_clear();
    }
    static uint32_t rd(uint32_t off) { return plat_reg_read32(QE + off); }
    static void wr(uint32_t off, uint32_t v) { plat_reg_write32(QE + off, v); }
    static bool qe_line() { return (plat_irq_lines() >> PLAT_IRQ_INT(M8568_II_QE_HIGH)) & 1; }
};

TEST_F(QeModelTest, CommandsCompleteUnlessStuck)
{
    // The data goes in first, because writing CECR with its flag set is what issues the command.
    wr(QE_CP_OFF + QE_CP_CECDR, 0x55);
    wr(QE_CP_OFF + QE_CP_CECR, 0x00C10000);
    EXPECT_EQ(rd(QE_CP_OFF + QE_CP_CECR) & QE_CECR_FLG, 0u);
    uint32_t cecr = 0, data = 0;
    EXPECT_EQ(plat_qe_commands(&cecr, &data), 1u);
    EXPECT_EQ(cecr, 0x00C10000u);
    EXPECT_EQ(data, 0x55u);
    wr(QE_CP_OFF + QE_CP_CECR, 0x80000000);   // no flag: not a command
    EXPECT_EQ(plat_qe_commands(nullptr, nullptr), 1u);
    plat_qe_set_stuck(1);
    wr(QE_CP_OFF + QE_CP_CECR, 0x00C10000);
    EXPECT_EQ(rd(QE_CP_OFF + QE_CP_CECR) & QE_CECR_FLG, QE_CECR_FLG);
    // Lifting the fault completes the waiting command; no new write is needed.
    plat_qe_set_stuck(0);
    EXPECT_EQ(rd(QE_CP_OFF + QE_CP_CECR) & QE_CECR_FLG, 0u);
}

TEST_F(QeModelTest, InstructionRamAutoIncrementsAndReadsBack)
{
    wr(QE_IRAM_IADD, QE_IRAM_BASE | QE_IRAM_IADD_AIE);
    for (uint32_t i = 0; i < 3; i++)
        wr(QE_IRAM_IDATA, 0xA0 + i);
    // Three words of four bytes move the address on by 12, and the auto-increment flag stays set
    // in the register.
    EXPECT_EQ(rd(QE_IRAM_IADD), (QE_IRAM_BASE + 12) | QE_IRAM_IADD_AIE);
    EXPECT_EQ(plat_qe_iram_writes(), 3u);
    wr(QE_IRAM_IADD, QE_IRAM_BASE + 4);       // without auto-increment: the same word again
    EXPECT_EQ(rd(QE_IRAM_IDATA), 0xA1u);
    EXPECT_EQ(rd(QE_IRAM_IDATA), 0xA1u);
    plat_qe_iram_fault(2, 0x10);
    wr(QE_IRAM_IADD, QE_IRAM_BASE + 8);
    // Word 2 holds 0xA2, and the injected 0x10 turns the value read into 0xB2.
    EXPECT_EQ(rd(QE_IRAM_IDATA), 0xB2u);
    EXPECT_EQ(plat_qe_iram_word(2), 0xA2u) << "the fault is in the read path only";
    wr(QE_IRAM_IADD, QE_IRAM_BASE + QE_IRAM_BYTES);   // past the RAM: ignored
    wr(QE_IRAM_IDATA, 1);
    EXPECT_EQ(rd(QE_IRAM_IDATA), 0u);
    EXPECT_EQ(plat_qe_iram_writes(), 3u);
}

TEST_F(QeModelTest, InterruptsPickTheMostUrgentUnmaskedVector)
{
    plat_qe_raise(40);
    EXPECT_FALSE(qe_line()) << "vector 40 is masked";
    EXPECT_EQ(rd(QE_INTC_OFF + QE_INTC_CIVEC), 0u);
    wr(QE_INTC_OFF + QE_INTC_CIMR, QE_INTC_BIT(36) | QE_INTC_BIT(40));
    EXPECT_TRUE(qe_line());
    // The vector number is in the top six bits, and a lower number is more urgent, so 36 displaces
    // 40 below.
    EXPECT_EQ(rd(QE_INTC_OFF + QE_INTC_CIVEC) >> 26, 40u);
    plat_qe_raise(36);
    EXPECT_EQ(rd(QE_INTC_OFF + QE_INTC_CIVEC) >> 26, 36u);
    plat_qe_raise(3);   // vectors below 32 are not masked
    EXPECT_EQ(rd(QE_INTC_OFF + QE_INTC_CIVEC) >> 26, 3u);
    // Pending bits clear when ones are written: the L register holds the vectors below 32, the H
    // register the rest.
    wr(QE_INTC_OFF + QE_INTC_CIPNR_L, QE_INTC_BIT(3));
    wr(QE_INTC_OFF + QE_INTC_CIPNR_H, 0xFFFFFFFFu);
    EXPECT_FALSE(qe_line());
    plat_qe_raise(36);
    wr(QE_CP_OFF + QE_CP_CECR, QE_CECR_RESET | QE_CECR_FLG);   // the engine's reset
    EXPECT_FALSE(qe_line());
    EXPECT_EQ(rd(QE_INTC_OFF + QE_INTC_CIMR), 0u);
}

TEST_F(QeModelTest, MuramAndPlainRegistersKeepBigEndianLanes)
{
    plat_reg_write32(QE + QE_MURAM_OFF + 0x100, 0x11223344);
    EXPECT_EQ(plat_reg_read8(QE + QE_MURAM_OFF + 0x100), 0x11);
    EXPECT_EQ(plat_reg_read16(QE + QE_MURAM_OFF + 0x102), 0x3344);
    // A halfword at the register's first address is its upper half, so 0x0800 reads back as
    // 0x08000000.
    plat_reg_write16(QE + QE_CP_OFF + QE_CP_CERCR, 0x0800);
    EXPECT_EQ(plat_reg_read32(QE + QE_CP_OFF + QE_CP_CERCR), 0x08000000u);
    plat_reg_write8(QE + QE_SI_OFF + 3, 0x7F);
    EXPECT_EQ(plat_reg_read16(QE + QE_SI_OFF + 2), 0x007F);
    EXPECT_EQ(plat_reg_read32(QE + QE_MURAM_OFF + 0xFFFC), 0u);
}

}  // namespace
