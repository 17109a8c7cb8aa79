// The "cpu" console set: the last unexpected exception and the registers saved at the first one.
// Read-only through the console's accessors, so it is at its most useful on a snapshot taken
// after a crash.
#include "rko/cpu.h"
#include "rko/kcmd.h"

using kcmd::Mem;

// Prints a report of the last unexpected exception, followed by the registers kept from the first
// one, so the two halves can describe different faults. The console reaches cpu_exc through the
// command table, which cpu_cmds adds to the registry, while cpu_cmd_exc gives other code the same
// report without a command line. Both records are loaded through Mem and tested before use, and
// the register half is laid out by cpu_display_ppc_regs, which also works alone on a frame the
// caller supplies.
extern "C" void cpu_display_ppc_regs(PPC_SAVE_REGS *regs);

namespace {

// The null name ends the table, not the value 0. Row 0 is the fallback text and must stay first,
// because exc_name refers to it by position.
const CMD_VALUEMAP cpu_exc_names[] = {
    {0xFFFFFFFFu, "None"},
    {1, "Machine Check Exception"},
    {2, "Data Access Exception"},
    {3, "Instruction Access Exception"},
    {4, "Program Breakpoint Exception"},
    {5, "Alignment Exception"},
    {6, "Program Exception"},
    {7, "FPU Unavailable Exception"},
    {9, "IO Error Exception"},
    {10, "Trace Exception"},
    {11, "FPU Assist Exception"},
    {12, "Performance Monitor Exception"},
    {13, "Alti Vec Exception"},
    {14, "TLB Miss 1 Exception"},
    {15, "TLB Miss 2 Exception"},
    {16, "Miss on Store Exception"},
    {17, "Instruction Breakpoint Exception"},
    {18, "System Management Exception"},
    {19, "Alti Vec Assist Exception"},
    {24, "Unknown Exception"},
    {0, nullptr},
};

// Searches from row 1, so the fallback row is reached only when nothing matches. Type 5 gives
// "Alignment Exception", while 8 and 20 have no row and give "None".
const char *exc_name(UINT32 type)
{
    for (const CMD_VALUEMAP *m = cpu_exc_names + 1; m->name; m++)
        if (m->value == type)
            return m->name;
    return cpu_exc_names[0].name;
}

// A type of 0 means nothing was recorded and ends the report early. Any other value prints the
// record, even one whose name comes out as "None".
void cpu_exc(void *)
{
    EXCEPTION_FRAME *fw = kcmd::part(&RKOCTX::rkoexcframe);
    PPC_SAVE_REGS *rw = kcmd::part(&RKOCTX::rkosaveregs);
    Mem<EXCEPTION_FRAME> f(fw);
    if (!f) {
        cmdPrintf("ERROR: Unable to access Exception frame!");
        return;
    }
    if (f->exc_type == 0) {
        cmdPrintf("No unexpected exceptions have occurred.");
        return;
    }
    cmdPrintf("%s", "");
    cmdPrintf("Last Unexpected Exception Information:");
    cmdPrintf("        Exception Type               MSR         SRR0        SRR1");
    cmdPrintf("================================  ==========  ==========  ==========");
    cmdPrintf("%-32s  0x%08X  0x%08X  0x%08X", exc_name(f->exc_type), f->MSR, f->SRR0, f->SRR1);
    // The row above is the last use of the frame; nothing after this point may read f.
    f.release();
    // A null pointer means that no registers were saved, which is a normal outcome. A pointer that
    // cannot be loaded is reported as an error below.
    if (!rw) {
        cmdPrintf("No Unexpected Exception");
        return;
    }
    Mem<PPC_SAVE_REGS> regs(rw);
    if (!regs) {
        cmdPrintf("ERROR: Unable to load registers from 1st unexpected exception");
        return;
    }
    cmdPrintf("%s", "");
    cmdPrintf("Registers at time of first unexpected exception:");
    cpu_display_ppc_regs(regs.get());
}

// The KW_SET row names the set, the KW_CMD rows are its commands and the KW_END row closes it, so
// a new command goes before the last row.
CMD_KEYWORD cpu_cmd_set[] = {
    {"cpu", nullptr, KW_SET, 0, 0, nullptr, "PowerPC CPU Command Set", nullptr},
    {"exc", nullptr, KW_CMD, 0, 0, cpu_exc, "Show information about any unexpected exception",
     nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// A null frame prints nothing at all, not even the headings.
extern "C" void cpu_display_ppc_regs(PPC_SAVE_REGS *regs)
{
    if (!regs)
        return;
    const PPC_USER_REGS &u = regs->user;
    cmdPrintf("Save and Restore registers:");
    cmdPrintf("---------------------------");
    cmdPrintf("   SRR0           SRR1");
    cmdPrintf("==========     ==========");
    cmdPrintf("0x%08X     0x%08X", regs->super.srr0, regs->super.srr1);
    cmdPrintf("%s", "");
    cmdPrintf("UISA registers:");
    cmdPrintf("---------------");
    cmdPrintf("Count Reg (CTR)     XER      Link Reg (LR)   Condition Reg (CR)");
    cmdPrintf("===============  ==========  =============   ==================");
    cmdPrintf("0x%08X       0x%08X  0x%08X      0x%08X", u.ctr, u.xer, u.lr, u.cr);
    cmdPrintf("%s", "");
    cmdPrintf("General Purpose registers:");
    cmdPrintf("--------------------------");
    static const char *const heads[] = {
        "  GPR0        GPR1        GPR2        GPR3        GPR4        GPR5",
        "  GPR6        GPR7        GPR8        GPR9        GPR10       GPR11",
        "  GPR12       GPR13       GPR14       GPR15       GPR16       GPR17",
        "  GPR18       GPR19       GPR20       GPR21       GPR22       GPR23",
        "  GPR24       GPR25       GPR26       GPR27       GPR28       GPR29",
    };
    // Each pass prints one row of six, and g / 6 picks its heading: g = 12 takes heads[2] and
    // shows GPR12 to GPR17. The loop stops at 30 because six does not divide 32, and another full
    // row would read past gpr[31]; the last two registers follow separately.
    for (UINT32 g = 0; g < 30; g += 6) {
        cmdPrintf("%s", heads[g / 6]);
        cmdPrintf("==========  ==========  ==========  ==========  ==========  ==========");
        cmdPrintf("0x%08X  0x%08X  0x%08X  0x%08X  0x%08X  0x%08X", u.gpr[g], u.gpr[g + 1],
                  u.gpr[g + 2], u.gpr[g + 3], u.gpr[g + 4], u.gpr[g + 5]);
        cmdPrintf("%s", "");
    }
    cmdPrintf("  GPR30       GPR31");
    cmdPrintf("==========  ==========");
    cmdPrintf("0x%08X  0x%08X", u.gpr[30], u.gpr[31]);
}

extern "C" void cpu_cmd_exc(void)
{
    cpu_exc(nullptr);
}

extern "C" UINT32 cpu_cmds(void)
{
    // Nothing to join without the console's registry (a kernel started without the console).
    if (cmd_registry() == nullptr)
        return 0;
    cmdAddSet(cpu_cmd_set);
    return 0;
}
