// The step decision for every form of the branch opcodes 16, 18 and 19, with AA and LK, under
// s (step over) and si (step into), and for what falls through.
#include <gtest/gtest.h>

#include "rko/debug.h"

namespace {

const UINT32 kPc = 0x01000100;
// LR and the target in CTR both lie inside the range used as the task's own code, so that blrl and
// bctrl can be stepped into.
const UINT32 kLr = 0x01000300, kCtr = 0x01000404;   // CTR's low bits are ignored
const UINT32 kTrap = 0x00104000;                    // the system-call stub
const UINT32 kCodeLo = 0x01000000, kCodeHi = 0x01001000;

// Serves as the kernel_trap callback: it tells whether the branch word at pc leads to kTrap. The
// 26-bit displacement is sign-extended by flipping its top bit and subtracting it again: for
// kBack, 0x03FFFFF0 becomes 0x01FFFFF0 and then -0x10.
UINT32 is_trap(UINT32 word, UINT32 pc)
{
    INT32 li = (INT32)((word & 0x03FFFFFCu) ^ 0x02000000u) - 0x02000000;
    return pc + (UINT32)li == kTrap;
}

// One row of the table: a word with the settings it is stepped under, and the plan expected for
// it. The name in what is printed when a check fails.
struct StepCase {
    const char *what;
    UINT32 word;
    UINT32 into;
    bool own;           // the task's code range holds pc (and, for XL calls, the target)
    UINT32 count;
    UINT32 stop0, stop1;
    // 1 when the two stops are the sides of one branch, so that reaching one makes the other
    // pointless; 0 for a called function and its return address, which are both still to be
    // reached.
    UINT32 dual;
    DBG_STEP_NOTE note;
};

// In these words bit value 2 is AA, which makes the target absolute, and bit value 1 is LK, which
// makes the branch a call: 0x48000402 goes to 0x400 itself, 0x48000403 also sets LR.
const UINT32 kB = 0x48000040;        // b   pc+0x40
const UINT32 kBack = 0x4BFFFFF0;     // b   pc-0x10
const UINT32 kBl = 0x48000041;       // bl  pc+0x40
const UINT32 kBa = 0x48000402;       // ba  0x400
const UINT32 kBla = 0x48000403;      // bla 0x400
const UINT32 kBlTrap = 0x48000001 | ((kTrap - kPc) & 0x03FFFFFCu);  // bl rko_trap
const UINT32 kBeq = 0x41820010;      // beq pc+0x10 (bc 12,2)
const UINT32 kBeqa = 0x41820012;     // beqa 0x10
const UINT32 kBeql = 0x41820011;     // beql pc+0x10
const UINT32 kBcAlways = 0x42800010; // bc 20,0,pc+0x10
const UINT32 kBlr = 0x4E800020, kBlrl = 0x4E800021, kBeqlr = 0x4D820020;
const UINT32 kBctr = 0x4E800420, kBctrl = 0x4E800421, kBnectr = 0x4C820420;
const UINT32 kCrxor = 0x4CC63182, kIsync = 0x4C00012C;
const UINT32 kAdd = 0x7C632214;

// A step over a call stops at pc + 4. A step into one tests for the trap first, then for own code;
// absolute targets of opcode 18 are taken without the range. A bc gets both stops even when its
// condition is "always", unless they coincide, while blr and bctr get one.
const StepCase kStepCases[] = {
    // 18: b, ba, bl, bla
    {"s b", kB, 0, true, 1, kPc + 0x40, 0, 0, DBG_NOTE_NONE},
    {"s b backwards", kBack, 0, true, 1, kPc - 0x10, 0, 0, DBG_NOTE_NONE},
    {"s ba stops at its absolute target", kBa, 0, true, 1, 0x400, 0, 0, DBG_NOTE_NONE},
    {"s bl steps over", kBl, 0, true, 1, kPc + 4, 0, 0, DBG_NOTE_NONE},
    {"s bla steps over", kBla, 0, true, 1, kPc + 4, 0, 0, DBG_NOTE_NONE},
    {"si ba", kBa, 1, true, 1, 0x400, 0, 0, DBG_NOTE_NONE},
    {"si bla", kBla, 1, false, 1, 0x400, 0, 0, DBG_NOTE_NONE},
    {"si bl into own code, and the return", kBl, 1, true, 2, kPc + 0x40, kPc + 4, 0,
     DBG_NOTE_NONE},
    {"si b in own code", kB, 1, true, 2, kPc + 0x40, kPc + 4, 0, DBG_NOTE_NONE},
    {"si bl rko_trap is skipped", kBlTrap, 1, true, 1, kPc + 4, 0, 0, DBG_NOTE_TRAP},
    {"si bl outside own code", kBl, 1, false, 1, kPc + 4, 0, 0, DBG_NOTE_COMMON},
    // 16: bc, both ways, paired
    {"s beq", kBeq, 0, true, 2, kPc + 0x10, kPc + 4, 1, DBG_NOTE_NONE},
    {"si beq", kBeq, 1, true, 2, kPc + 0x10, kPc + 4, 1, DBG_NOTE_NONE},
    {"s beqa", kBeqa, 0, true, 2, 0x10, kPc + 4, 1, DBG_NOTE_NONE},
    {"s beql", kBeql, 0, true, 2, kPc + 0x10, kPc + 4, 1, DBG_NOTE_NONE},
    {"s bc to pc+4 is one stop", 0x41820004, 0, true, 1, kPc + 4, 0, 0, DBG_NOTE_NONE},
    {"s bc always", kBcAlways, 0, true, 2, kPc + 0x10, kPc + 4, 1, DBG_NOTE_NONE},
    // 19: bclr, bcctr
    {"s blr stops at the return address", kBlr, 0, true, 1, kLr, 0, 0, DBG_NOTE_NONE},
    {"si blr", kBlr, 1, true, 1, kLr, 0, 0, DBG_NOTE_NONE},
    {"s beqlr: the return or on", kBeqlr, 0, true, 2, kLr, kPc + 4, 1, DBG_NOTE_NONE},
    {"s blrl steps over", kBlrl, 0, true, 1, kPc + 4, 0, 0, DBG_NOTE_NONE},
    {"si blrl into own code", kBlrl, 1, true, 2, kLr, kPc + 4, 0, DBG_NOTE_NONE},
    {"si blrl outside own code", kBlrl, 1, false, 1, kPc + 4, 0, 0, DBG_NOTE_COMMON},
    {"s bctr", kBctr, 0, true, 1, kCtr & ~3u, 0, 0, DBG_NOTE_NONE},
    {"s bnectr", kBnectr, 0, true, 2, kCtr & ~3u, kPc + 4, 1, DBG_NOTE_NONE},
    {"s bctrl steps over", kBctrl, 0, true, 1, kPc + 4, 0, 0, DBG_NOTE_NONE},
    {"si bctrl into own code", kBctrl, 1, true, 2, kCtr & ~3u, kPc + 4, 0, DBG_NOTE_NONE},
    // 19's other forms and everything else fall through
    {"s crxor", kCrxor, 0, true, 1, kPc + 4, 0, 0, DBG_NOTE_NONE},
    {"si isync", kIsync, 1, true, 1, kPc + 4, 0, 0, DBG_NOTE_NONE},
    {"s add", kAdd, 0, true, 1, kPc + 4, 0, 0, DBG_NOTE_NONE},
    {"si add", kAdd, 1, true, 1, kPc + 4, 0, 0, DBG_NOTE_NONE},
};

TEST(DbgStep, EveryBranchForm)
{
    for (const StepCase &c : kStepCases) {
        DBG_STEP_INFO info{};
        info.into = c.into;
        info.lr = kLr;
        // Sets the two low bits, giving 0x01000407, so the rows that expect 0x01000404 prove that
        // they are dropped.
        info.ctr = kCtr | 3u;
        info.kernel_task = 0;
        // Without own the range moves to 0x01101000..0x01201000, which holds neither kPc nor the
        // relative, LR and CTR targets.
        info.code_start = c.own ? kCodeLo : kCodeHi + 0x100000;
        info.code_end = c.own ? kCodeHi : kCodeHi + 0x200000;
        info.kernel_trap = is_trap;
        DBG_STEP_PLAN p;
        dbg_step_plan(c.word, kPc, &info, &p);
        EXPECT_EQ(p.count, c.count) << c.what;
        EXPECT_EQ(p.stop[0], c.stop0) << c.what;
        // The second stop and dual have a meaning only in a plan with two stops, and p is not
        // initialised before the call, so they are not compared otherwise.
        if (c.count == 2) {
            EXPECT_EQ(p.stop[1], c.stop1) << c.what;
            EXPECT_EQ(p.dual, c.dual) << c.what;
        }
        EXPECT_EQ(p.note, c.note) << c.what;
    }
}

// The same bl into own code gives two stops for an ordinary task in the table above. With
// kernel_task set it is stepped over and reported with the note for common code, although the
// target lies in the range.
TEST(DbgStep, KernelTaskNeverStepsIntoACall)
{
    DBG_STEP_INFO info{};
    info.into = 1;
    info.kernel_task = 1;
    info.code_start = kCodeLo;
    info.code_end = kCodeHi;
    DBG_STEP_PLAN p;
    dbg_step_plan(kBl, kPc, &info, &p);
    EXPECT_EQ(p.count, 1u);
    EXPECT_EQ(p.stop[0], kPc + 4);
    EXPECT_EQ(p.note, DBG_NOTE_COMMON);
}

}  // namespace
