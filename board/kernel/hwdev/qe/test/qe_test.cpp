// The QUICC Engine core on the QE model: start-up with the microcode loaded and verified, MURAM
// and SNUM allocation, commands, interrupt dispatch through board interrupt 17, the MCC and SI
// accessors and the pins.
#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/dev.h"
#include "plat/qe_model.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qe.h"
#include "rko/cpu.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/qe.h"
#include "rko/qzspec.h"

namespace {

// Register offsets in these tests count from here, the engine's block within the configuration
// space.
const UINT32 QE = M8568_CCSR_BASE + M8568_QE_OFF;

UINT32 rd(UINT32 off) { return plat_reg_read32(QE + off); }
void wr(UINT32 off, UINT32 v) { plat_reg_write32(QE + off, v); }

// For tests that run the start-up themselves, or need to disturb the model before it.
class QeTest : public kfx::KernelTest {};

// For tests that need a running engine. A failed start-up here stops the test body from running,
// so later checks do not fail for the wrong reason.
class QeStarted : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        ASSERT_EQ(m8568_qe_init(), 0u) << kfx::log_dump();
    }
};

TEST_F(QeTest, StartUpLoadsTheMicrocodeAndVerifiesIt)
{
    ASSERT_EQ(m8568_qe_init(), 0u) << kfx::log_dump();
    const UINT32 words = QE_UCODE_BYTES / 4;
    // Equal counts mean no word was written twice or left out; the samples below then compare the
    // content at the start, middle and end.
    EXPECT_EQ(plat_qe_iram_writes(), words);
    for (UINT32 i : {0u, 1u, words / 2, words - 1})
        EXPECT_EQ(plat_qe_iram_word(i), ucode[i]) << "word " << i;
    // The word just past the image must still be zero, which catches a load that runs one too far.
    EXPECT_EQ(plat_qe_iram_word(words), 0u);
    EXPECT_EQ(kfx::log_count("BAD Read"), 0);
    // traps armed on both RISCs, the engine let go again
    for (UINT32 risc = 0; risc < 2; risc++)
        EXPECT_EQ(rd(QE_RISCSP_OFF(risc) + QE_RISCSP_F0), 0x20800000u);
    EXPECT_EQ(plat_reg_read16(QE + QE_CP_OFF + QE_CP_CERCR) & 0x0800u, 0x0800u);
}

TEST_F(QeTest, StartUpSetsUpSdmaAndTheBumpArea)
{
    // Vector 40 is masked but left pending before the start-up, so that there is something for it
    // to clear.
    wr(QE_INTC_OFF + QE_INTC_CIMR, 0);
    plat_qe_raise(40);
    ASSERT_EQ(m8568_qe_init(), 0u);
    EXPECT_EQ(rd(QE_SDMA_OFF + QE_SDMA_SDEBCR), 0x4000u);
    EXPECT_EQ(rd(QE_SDMA_OFF + QE_SDMA_SDSR) & 0x03000000u, 0x03000000u);
    EXPECT_EQ(rd(QE_SDMA_OFF + QE_SDMA_SDMR), 0x8000A000u);
    // The SDMA buffer sits at 0x4000. Its 3072 bytes (0xC00) are rounded up to 0x1000, so the next
    // free offset is 0x5000 and not 0x4C00.
    EXPECT_EQ(qe_muram_alloc_base, 0x5000u);   // 3072 bytes rounded to the 4096 alignment
    EXPECT_EQ(rd(QE_INTC_OFF + QE_INTC_CIPNR_H), 0u) << "pending interrupts cleared";
    ASSERT_NE(qe_isr_table(), nullptr);
}

TEST_F(QeTest, MicrocodeThatReadsBackWrongFailsTheStartUp)
{
    // Must be set before the start-up, as the load and the read-back both happen inside
    // m8568_qe_init.
    plat_qe_iram_fault(7, 0x100);
    EXPECT_EQ(m8568_qe_init(), QE_ERR_UCODE_VERIFY);
    EXPECT_EQ(kfx::log_count("BAD Read:iadd=", "loadUcode"), 1) << kfx::log_dump();
}

TEST_F(QeTest, MicrocodeLoadRefusesBadArguments)
{
    static const UINT32 start[] = {QE_IRAM_START_WORD};
    // Seventeen entries, so that even the refused count of 17 describes a real array. Sixteen is
    // the largest count accepted.
    UINT32 traps[17] = {};
    EXPECT_EQ(mpc8568qe_loadUCode(nullptr, 64, start, traps, 1), QE_ERR_NO_UCODE);
    EXPECT_EQ(kfx::log_count("SS7 Microcode not provided", "mpc8568qe_loadUCode"), 1);
    EXPECT_EQ(mpc8568qe_loadUCode(ucode, 64, start, traps, 17), QE_ERR_TOO_MANY_TRAPS);
    EXPECT_EQ(kfx::log_count("Too many traps 17: Max allowed traps 16"), 1);
    EXPECT_EQ(mpc8568qe_loadUCode(ucode, 64, start, traps, 16), 0u);
}

TEST_F(QeStarted, MuramAllocationAlignsAndRefusesWhatDoesNotFit)
{
    struct Row {
        UINT32 base, size, align, want, next;
    };
    // Each row gives the bump offset before the call, the request, and the result and offset
    // expected afterwards. From 0x0009 with alignment 8, the start moves to 0x0010 and the 3 bytes
    // count as 8, so the next offset is 0x0018. A request ending at 0xFFFF fits; one ending at
    // 0x10000 does not. A refused request leaves the offset where it was.
    const Row rows[] = {
        {0x0008, 16, 8, 0x0008, 0x0018},
        {0x0009, 3, 8, 0x0010, 0x0018},     // offset and size both rounded
        {0x0100, 10, 0, 0x0100, 0x010A},    // 0 counts as 1
        {0xFF00, 0xFF, 1, 0xFF00, 0xFFFF},  // ends at the last offset
        {0xFF00, 0x100, 1, QE_MURAM_NONE, 0xFF00},
        {0xFFF8, 16, 16, QE_MURAM_NONE, 0xFFF8},
        {0x0000, 0x20000, 4, QE_MURAM_NONE, 0x0000},
        {0x0010, 8, 3, QE_MURAM_NONE, 0x0010},  // not a power of two
    };
    for (const Row &r : rows) {
        // Set by hand for each row, so the rows do not depend on one another.
        qe_muram_alloc_base = r.base;
        EXPECT_EQ(qe_muram_alloc("test", r.size, r.align), r.want) << std::hex << r.base;
        EXPECT_EQ(qe_muram_alloc_base, r.next) << std::hex << r.base;
    }
    EXPECT_EQ(kfx::log_count("test ran out of space. qe_muram_alloc_base = 0xff00, size required = 0x100",
                             "qe_muram_alloc"), 1) << kfx::log_dump();
}

TEST_F(QeStarted, MuramIsCleanedAndAddressed)
{
    EXPECT_EQ(qe_muram_addr(0x20), QE + QE_MURAM_OFF + 0x20);
    // 0xFFFC is the last word of the MURAM, so finding it zero after the clean shows that the loop
    // reaches the end.
    plat_reg_write32(qe_muram_addr(0xFFFC), 0x12345678);
    EXPECT_EQ(plat_reg_read32(qe_muram_addr(0xFFFC)), 0x12345678u);
    qe_muram_clean();
    EXPECT_EQ(plat_reg_read32(qe_muram_addr(0xFFFC)), 0u);
}

TEST_F(QeStarted, SnumsComeInTableOrderAndTheTerminatorIsNeverHandedOut)
{
    const UINT32 want[QE_NUM_SNUMS] = {0x04, 0x05, 0x0C, 0x0D, 0x14, 0x15, 0x1C, 0x1D, 0x24, 0x25,
                                       0x2C, 0x2D, 0x34, 0x35, 0x88, 0x89, 0x98, 0x99, 0xA8, 0xA9,
                                       0xB8, 0xB9, 0xC8, 0xC9, 0xD8, 0xD9, 0xE8, 0xE9};
    for (UINT32 w : want)
        EXPECT_EQ(qe_get_snum(), w);
    // Asked twice, because an empty pool must keep answering QE_SNUM_NONE and not step past the
    // terminator.
    EXPECT_EQ(qe_get_snum(), QE_SNUM_NONE);
    EXPECT_EQ(qe_get_snum(), QE_SNUM_NONE);
    // Only 0x88 was really handed out, so it alone becomes available again; the two reads below
    // would return something else if 0x00 or 0x77 had been accepted.
    qe_put_snum(0x88);
    qe_put_snum(0x00);   // the terminator's number: not in the pool
    qe_put_snum(0x77);   // unknown: nothing changes
    EXPECT_EQ(qe_get_snum(), 0x88u);
    EXPECT_EQ(qe_get_snum(), QE_SNUM_NONE);
}

TEST_F(QeStarted, HandlerRegistrationStatuses)
{
    auto f = [](UINT32) {};
    // Vectors run from 0 to 63, so 64 is the first one refused.
    EXPECT_EQ(qe_register_isr(f, 1, 64), QE_ERR_RANGE);
    EXPECT_EQ(qe_register_isr(f, 1, 5), 0u);
    EXPECT_EQ(qe_register_isr(f, 1, 5), QE_ERR_IN_USE);
    // A key that does not match must leave the handler in place; the later call with key 1 still
    // finds it.
    EXPECT_EQ(qe_unregister_isr(2, 5), QE_ERR_KEY);
    EXPECT_EQ(qe_unregister_isr(1, 64), QE_ERR_RANGE);
    EXPECT_EQ(qe_unregister_isr(1, 6), QE_ERR_EMPTY);
    EXPECT_EQ(qe_unregister_isr(1, 5), 0u);
    EXPECT_EQ(qe_unregister_isr(1, 5), QE_ERR_EMPTY);
    // the first registration hooked the dispatcher on board interrupt 17 and vector 0
    EXPECT_EQ(isr_table()->entry[HWISR_QE].isr_func, &qeIsr);
    EXPECT_EQ(qe_isr_table()[QE_VEC_ERROR].isr, &qeErrorIsr);
}

// Keys passed to mcc_handler, in order of the calls. It outlives a test, so a test that reads it
// clears it first.
std::vector<UINT32> g_calls;

void mcc_handler(UINT32 key)
{
    g_calls.push_back(key);
    // Acknowledges the interrupt by writing its bit to the pending register. Without this it would
    // stay pending and the handler would be entered again, upsetting the exact counts below.
    plat_reg_write32(QE + QE_INTC_OFF + QE_INTC_CIPNR_H, QE_INTC_BIT(QE_VEC_MCC));
}

TEST_F(QeStarted, AnMccInterruptReachesItsHandlerThroughBoardInterrupt17)
{
    g_calls.clear();
    ASSERT_EQ(qe_register_isr(mcc_handler, 0xC0DE, QE_VEC_MCC), 0u);
    // The interrupt is raised only once before the first check. It stays pending behind the mask,
    // and enabling the vector is enough to deliver it.
    plat_qe_raise(QE_VEC_MCC);  // masked: nothing yet
    kfx::run();
    EXPECT_TRUE(g_calls.empty());
    ASSERT_EQ(qeEnableMcc(), 0u);
    // Vector 32 is the top bit of this register, so vector 36 is bit 31 - 4 = 27, or 0x08000000.
    EXPECT_EQ(rd(QE_INTC_OFF + QE_INTC_CIMR), 0x08000000u);
    kfx::run();
    EXPECT_EQ(g_calls, std::vector<UINT32>{0xC0DE});
    plat_qe_raise(QE_VEC_MCC);
    kfx::run();
    EXPECT_EQ(g_calls.size(), 2u);
    ASSERT_EQ(qeDisableMcc(), 0u);
    // Raised after the disable, so the call count must stay at 2.
    plat_qe_raise(QE_VEC_MCC);
    kfx::run();
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(kfx::log_count("unknown interrupt"), 0) << kfx::log_dump();
}

TEST_F(QeStarted, AnInterruptWithoutHandlerIsLoggedAndMasked)
{
    // Registered only to hook the dispatcher onto the board interrupt; the vector raised below has
    // no handler of its own.
    ASSERT_EQ(qe_register_isr(mcc_handler, 1, QE_VEC_MCC), 0u);
    qe_enableint(QE_VEC_UCC_ETH);
    plat_qe_raise(QE_VEC_UCC_ETH);
    kfx::run();
    EXPECT_EQ(kfx::log_count("unknown interrupt 32 received", "qeIsr"), 1) << kfx::log_dump();
    // Nobody acknowledges vector 32, so masking it is what keeps it from coming back and being
    // logged again.
    EXPECT_EQ(rd(QE_INTC_OFF + QE_INTC_CIMR) & QE_INTC_BIT(32), 0u);
}

TEST_F(QeStarted, OnlyTheTwoDriverVectorsCanBeSwitched)
{
    qe_enableint(32);
    EXPECT_EQ(rd(QE_INTC_OFF + QE_INTC_CIMR), 0x80000000u);
    qe_enableint(33);
    qe_disableint(40);
    EXPECT_EQ(kfx::log_count("[isr_num = 33] Unknown QE ISR", "qe_enableint"), 1);
    EXPECT_EQ(kfx::log_count("[isr_num = 40] Unknown QE ISR", "qe_disableint"), 1);
    qe_disableint(32);
    // Zero also shows that the refused vector 33 never set a bit.
    EXPECT_EQ(rd(QE_INTC_OFF + QE_INTC_CIMR), 0u);
}

TEST_F(QeStarted, CommandsWriteDataThenTheCommandWithItsFlag)
{
    UINT32 cecr = 0, cecdr = 0;
    // The model returns a running count of commands, along with the last command and data words.
    // Comparing counts shows that exactly one command was issued.
    UINT32 before = plat_qe_commands(nullptr, nullptr);
    EXPECT_EQ(qeIssueCmd(0x00C00000, 0x00200000, 0x40, 0xDEADBEEF), 0u);
    EXPECT_EQ(plat_qe_commands(&cecr, &cecdr), before + 1);
    // The three arguments are ORed together with the flag 0x00010000, which the engine clears once
    // the command is done.
    EXPECT_EQ(cecr, 0x00C00000u | 0x00010000u | 0x00200000u | 0x40u);
    EXPECT_EQ(cecdr, 0xDEADBEEFu);
    qeReset();
    plat_qe_commands(&cecr, nullptr);
    EXPECT_EQ(cecr, 0x80010000u);
    EXPECT_EQ(qeAssignPage(0x89, 0x1234), 0u);
    plat_qe_commands(&cecr, &cecdr);
    // The SNUM goes in from bit 17 up, beside the command code 0x12 and the flag; the page value
    // travels in the data register.
    EXPECT_EQ(cecr, (0x89u << 17) | 0x12u | 0x00010000u);
    EXPECT_EQ(cecdr, 0x1234u);
}

TEST_F(QeStarted, ACommandThatNeverCompletesIsLoggedAndAbandoned)
{
    // The two calls fail at different points. The first writes its command and waits in vain for
    // the flag to clear; the second finds the flag still set and gives up before writing.
    plat_qe_set_stuck(1);
    EXPECT_EQ(qeIssueCmd(0x00C00000, 0, 0, 0), 1u);
    EXPECT_EQ(kfx::log_count("Issue cmd failed, flg bit doesn't clear", "qeIssueCmd"), 1);
    EXPECT_EQ(qeIssueCmd(0x00C00000, 0, 0, 0), 1u);
    EXPECT_EQ(kfx::log_count("cmd cannot be issued, prev cmd doesn't get over", "qeIssueCmd"), 1);
    EXPECT_EQ(qeAssignPage(4, 0), 1u);
    EXPECT_EQ(kfx::log_count("Assign page cmd failed", "qeAssignPage"), 1);
    plat_qe_set_stuck(0);
    // No failure is remembered: once the flag clears, the next command goes through.
    EXPECT_EQ(qeIssueCmd(0x00C00000, 0, 0, 0), 0u);
}

TEST_F(QeStarted, MccCommandsMapTheirPseudoCommand)
{
    static UINT32 results[3];
    static UINT32 written[2];
    kfx::spawn_fn("mcccmd", 10, [] {
        // The low byte is a pseudo command that is swapped for the real code while the upper bits
        // pass through: 5 becomes 9 and 6 becomes 0x11. Any pseudo command has to be known, so 7
        // is refused and logged under the caller's name.
        results[0] = qeSetMccCommand("tester", 0x00A00005);
        // Copied at once, since the model keeps only the latest command.
        plat_qe_commands(&written[0], nullptr);
        results[1] = qeSetMccCommand("tester", 0x00A00006);
        plat_qe_commands(&written[1], nullptr);
        results[2] = qeSetMccCommand("tester", 0x00A00007);
    });
    kfx::run();
    EXPECT_EQ(results[0], 0u);
    EXPECT_EQ(written[0], 0x00A00000u | 9u | 0x00010000u);
    EXPECT_EQ(written[1], 0x00A00000u | 0x11u | 0x00010000u);
    EXPECT_EQ(results[2], 1u);
    EXPECT_EQ(kfx::log_count("ERROR invalid pseudo cammand [0x07]", "tester"), 1) << kfx::log_dump();
}

TEST_F(QeStarted, MccAreasArePlacedAtTheirOffsetsOnFirstUse)
{
    // Channel parameters take 64 bytes each, so the last of 256 channels starts at 0x3FC0. The
    // extra parameters below take 8 bytes each from 0x8800.
    EXPECT_EQ(qeOffsetMccChPram(0, 255), 255u * 64);
    EXPECT_EQ(qeGetMccChPram(0, 1), QE + QE_MURAM_OFF + 64);
    EXPECT_EQ(qeOffsetMccChXtra(0, 3), 0x8800u + 24);
    EXPECT_EQ(qeGetMccGlobal(0), QE + QE_MURAM_OFF + 0x8700);
    EXPECT_EQ(qeOffsetSuperChTbl(), 0x6A40u);
    UINT32 bump = qe_muram_alloc_base;
    EXPECT_EQ(qeOffsetMccChPram(0, 0), 0u);   // already placed: the bump stays
    EXPECT_EQ(qe_muram_alloc_base, bump);
    // Zero is also the valid offset of channel 0, so the return value alone does not show a
    // refusal and the log is checked as well.
    EXPECT_EQ(qeOffsetMccChPram(1, 0), 0u);
    EXPECT_EQ(kfx::log_count("MCC number 1 out of range", "qeGetMccChPram"), 1);
    EXPECT_EQ(qeOffsetMccChXtra(0, 256), 0u);
    EXPECT_EQ(kfx::log_count("HDLC channel number 256 out of range", "qeOffsetMccChXtra"), 1);
}

TEST_F(QeStarted, SmallAccessors)
{
    struct Row {
        const char *what;
        UINT32 got, want;
    };
    const UINT32 sirt = QE + QE_SIRT_OFF;
    // The channel number sits above the low six bits of the interrupt word: 0x3FC0 >> 6 = 0xFF.
    // The four SI RAM banks follow each other at steps of 0x200: transmit, its shadow, receive,
    // its shadow.
    const Row rows[] = {
        {"mcc count", qeGetMccCount(), 1},        {"channels", qeGetMccChCount(), 256},
        {"rel chan", qeGetMccRelChan(77), 77},    {"chan from int", qeMccChanFromInt(0, 0x3FC0), 0xFF},
        {"si max", qeGetSiMax(), 0},              {"si entries", qeSiRamEntryCount(), 256},
        {"si ram", qeGetSiRam(), sirt},           {"tx base", qeGetSiRamTxBase(), sirt},
        {"tx shadow", qeGetSiRamTxShadow(), sirt + 0x200},
        {"rx base", qeGetSiRamRxBase(), sirt + 0x400},
        {"rx shadow", qeGetSiRamRxShadow(), sirt + 0x600},
        {"si common", qeGetSiCommon(), QE + 0x700}, {"mcc regs", qeGetMccGeneral(0), QE + 0x540},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.got, r.want) << r.what;
}

TEST_F(QeStarted, TimeStampControl)
{
    EXPECT_EQ(qeGetMccTstampCtl(), 0u);
    // Zero asks for the default, which reads back as 398; other values are kept as given, placed
    // from bit 16 up beside the enable bit 0x04000000.
    qeSetMccTstampCtl(0);
    EXPECT_EQ(qeGetMccTstampCtl(), 398u);
    qeSetMccTstampCtl(5);
    EXPECT_EQ(qeGetMccTstampCtl(), 5u);
    EXPECT_EQ(rd(QE_CP_OFF + QE_CP_TSTAMP_CTL), (5u << 16) | 0x04000000u);
}

TEST_F(QeStarted, PinsFollowTheTable)
{
    UINT32 rows = 0;
    // The table ends at a row whose assign is QE_IOP_END, which is not itself a pin.
    for (const QE_IOP_CONF *r = qe_iop_conf_tab; r->assign != QE_IOP_END; r++)
        rows++;
    EXPECT_EQ(rows, QE_IOP_ROWS);
    auto port = [](UINT32 p, UINT32 reg) { return plat_reg_read32(M8568_CCSR_BASE + GUTS_PORT(p) + reg); };
    // port C pin 1 (TDM A transmit): output, assignment 1
    EXPECT_EQ((port(2, 0x08) >> 28) & 3u, 1u);
    // Each pin has a two-bit field, with pin 0 at the top, so pin 1 is at shift 30 - 2 * 1 = 28.
    // Pins from 16 on start again at the top of a second register, which puts pin 26 at 30 - 2 *
    // 10.
    EXPECT_EQ((port(2, 0x10) >> 28) & 3u, 1u);
    // port C pin 16 sits in the second registers' top field
    EXPECT_EQ(port(2, 0x0C) >> 30, 2u);
    // port A pin 26: both directions, open drain
    EXPECT_EQ((port(0, 0x0C) >> (30 - 2 * 10)) & 3u, 3u);
    // The open-drain register has one bit per pin, again counted from the top: pin 26 is bit 31 -
    // 26 = 5.
    EXPECT_EQ(port(0, 0x00) & (1u << 5), 1u << 5);
    qe_config_iopin(0, 26, 1, 0, 0);
    EXPECT_EQ(port(0, 0x00) & (1u << 5), 0u);
    qe_config_iopin(6, 0, 1, 0, 0);
    EXPECT_EQ(kfx::log_count("invalid pin 0 of port 6"), 1);
}

}  // namespace
