// The "cpu" set: the last unexpected exception and the registers of the first, live and from a
// snapshot.
#include "kcmdtest.h"
#include "rko/cpu.h"

// Runs the console's "exc" command against a hand-filled exception frame and register set, and
// compares the output line by line. The fixture registers the set, the test writes known values
// through rkoctx, and cmd() returns the printed lines. The expected text is built from kRegs and
// exception_lines, so their constants must agree with the values the test stores. The steps go
// from no exception, through a record without registers, to a full report, and end with a missing
// frame.
extern "C" UINT32 cpu_cmds(void);

namespace {

using kcmdtest::Lines;

// Has static storage because rkoctx.rkosaveregs points at it while commands run.
PPC_SAVE_REGS g_regs;

class CpuSet : public kcmdtest::ConsoleTest {
protected:
    void sets() override { cpu_cmds(); }
    void TearDown() override
    {
        // Drops the pointer to g_regs even when an assertion ended the test early, so the next
        // test starts with no saved registers.
        rkoctx.rkosaveregs = nullptr;
        kcmdtest::ConsoleTest::TearDown();
    }
};

// Each general register holds 0x100 plus its number, so a value in the wrong column shows at once:
// GPR10 must read 0x0000010A.
const Lines kRegs = {
    "Save and Restore registers:", "---------------------------", "   SRR0           SRR1",
    "==========     ==========", "0x00012340     0x00029030", "",
    "UISA registers:", "---------------",
    "Count Reg (CTR)     XER      Link Reg (LR)   Condition Reg (CR)",
    "===============  ==========  =============   ==================",
    "0x00000044       0x20000000  0x00012300      0x22000088", "",
    "General Purpose registers:", "--------------------------",
    "  GPR0        GPR1        GPR2        GPR3        GPR4        GPR5",
    "==========  ==========  ==========  ==========  ==========  ==========",
    "0x00000100  0x00000101  0x00000102  0x00000103  0x00000104  0x00000105", "",
    "  GPR6        GPR7        GPR8        GPR9        GPR10       GPR11",
    "==========  ==========  ==========  ==========  ==========  ==========",
    "0x00000106  0x00000107  0x00000108  0x00000109  0x0000010A  0x0000010B", "",
    "  GPR12       GPR13       GPR14       GPR15       GPR16       GPR17",
    "==========  ==========  ==========  ==========  ==========  ==========",
    "0x0000010C  0x0000010D  0x0000010E  0x0000010F  0x00000110  0x00000111", "",
    "  GPR18       GPR19       GPR20       GPR21       GPR22       GPR23",
    "==========  ==========  ==========  ==========  ==========  ==========",
    "0x00000112  0x00000113  0x00000114  0x00000115  0x00000116  0x00000117", "",
    "  GPR24       GPR25       GPR26       GPR27       GPR28       GPR29",
    "==========  ==========  ==========  ==========  ==========  ==========",
    "0x00000118  0x00000119  0x0000011A  0x0000011B  0x0000011C  0x0000011D", "",
    "  GPR30       GPR31", "==========  ==========", "0x0000011E  0x0000011F",
};

// The three hexadecimal values are the MSR, SRR0 and SRR1 that the test puts in the frame; only
// the type name varies.
Lines exception_lines(const char *type)
{
    Lines l = {"", "Last Unexpected Exception Information:",
               "        Exception Type               MSR         SRR0        SRR1",
               "================================  ==========  ==========  ==========",
               kcmdtest::fmt("%-32s  0x00029030  0x00012344  0x00029032", type)};
    return l;
}

TEST_F(CpuSet, Exception)
{
    EXCEPTION_FRAME *f = rkoctx.rkoexcframe;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(cmd("[cpu] exc"), (Lines{"No unexpected exceptions have occurred."}));
    EXPECT_EQ(cmd("[cpu] ?"),
              (Lines{"[cpu] (PowerPC CPU Command Set)", "",
                     "         exc - Show information about any unexpected exception"}));

    f->MSR = 0x29030;
    f->SRR0 = 0x12344;
    f->SRR1 = 0x29032;
    f->exc_type = 2;
    Lines want = exception_lines("Data Access Exception");
    // No registers saved: the record alone.
    want.push_back("No Unexpected Exception");
    // cmd() drops the blank first line the console adds; the set's own blank line stays.
    EXPECT_EQ(cmd("[cpu] exc"), Lines(want.begin() + 0, want.end()));

    // SRR0 and SRR1 differ from the frame's 0x12344 and 0x29032, so a report that mixed up the two
    // sources would fail.
    g_regs.super.srr0 = 0x12340;
    g_regs.super.srr1 = 0x29030;
    // The initializer order is CR, XER, LR, CTR, whereas the report prints CTR first and CR last.
    g_regs.user = PPC_USER_REGS{0x22000088, 0x20000000, 0x12300, 0x44, {}};
    for (UINT32 i = 0; i < 32; i++)
        g_regs.user.gpr[i] = 0x100 + i;
    rkoctx.rkosaveregs = &g_regs;
    struct {
        UINT32 type;
        const char *name;
    } const types[] = {{1, "Machine Check Exception"}, {8, "None"}, {20, "None"},
                       {24, "Unknown Exception"}, {19, "Alti Vec Assist Exception"}};
    // Types 8 and 20 have no name in the command's table and must still give the full report under
    // "None". Each type is run twice, live and with the snapshot on, and must print the same
    // lines.
    for (const auto &t : types) {
        f->exc_type = t.type;
        want = exception_lines(t.name);
        want.push_back("");
        want.push_back("Registers at time of first unexpected exception:");
        want.insert(want.end(), kRegs.begin(), kRegs.end());
        EXPECT_EQ(cmd("[cpu] exc"), want) << t.type;
        snapshot(true);
        EXPECT_EQ(cmd("[cpu] exc"), want) << t.type;
        snapshot(false);
    }
    expect_all_returned();

    rkoctx.rkoexcframe = nullptr;
    EXPECT_EQ(cmd("[cpu] exc"), (Lines{"ERROR: Unable to access Exception frame!"}));
    // The frame belongs to the kernel context, so the pointer is put back and the type cleared
    // before the test ends.
    rkoctx.rkoexcframe = f;
    f->exc_type = 0;
}

}  // namespace
