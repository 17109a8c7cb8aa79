// The "debug" set over a booted native kernel: "$debug" as the board starts it, a debugged task
// "victim" whose code is instruction words in board RAM, and breakpoint hits delivered as the
// processor would, through the program-exception handler in the victim's own context (the
// victim's saved PC is then set as the fault would have left it).
#include <string.h>

#include <string>

#include "kcmdtest.h"
#include "plat/ram.h"
#include "rko/debug.h"
#include "rko/gpmem.h"
#include "rko/symtab.h"

namespace {

using kcmdtest::fmt;
using kcmdtest::Lines;

// The kernel block of 0x8000 bytes behind C. From C on it holds the code up to +0x1000, the
// kernel's symbols at +0x1000, the task's symbols at +0x1800, the variables at +0x2000 and
// +0x2010, stack frames from +0x3000 and a saved register frame at +0x3200.
UINT8 *g_area;
UINT32 C;   // board address of the code area (0x1000 bytes), then symbols and a stack

// Written as a device writes board RAM: the monitor's page stops only the processor's stores.
void put(UINT32 a, UINT32 w)
{
    // The high byte goes first, as the board's processor reads a word, so the result does not
    // depend on the host's byte order: 0x38630001 is stored as 38 63 00 01.
    UINT8 *p = static_cast<UINT8 *>(plat_ram_dev_ptr(a, 4));
    p[0] = (UINT8)(w >> 24);
    p[1] = (UINT8)(w >> 16);
    p[2] = (UINT8)(w >> 8);
    p[3] = (UINT8)w;
}

// Reads the word as it stands in memory, high byte first, so a test can tell whether an
// instruction or DBG_BRK_WORD is there at the moment.
UINT32 get(UINT32 a)
{
    const UINT8 *p = static_cast<const UINT8 *>(plat_ram_ptr(a));
    return (UINT32)p[0] << 24 | (UINT32)p[1] << 16 | (UINT32)p[2] << 8 | p[3];
}

// A symbol list in board RAM, built at `at`.
struct SymList {
    // Next free board address. It must be set before the first add, and the entries with their
    // names must fit below the next area in use: the kernel's list starts at C + 0x1000 and the
    // task's at C + 0x1800.
    UINT32 at;
    SYM_ENTRY *head = nullptr, *tail = nullptr;
    void add(const char *name, UINT32 value)
    {
        SYM_ENTRY *e = static_cast<SYM_ENTRY *>(plat_ram_ptr(at));
        at += sizeof(SYM_ENTRY);
        char *n = static_cast<char *>(plat_ram_ptr(at));
        strcpy(n, name);
        // The name with its NUL takes a multiple of 8 bytes, so that the next SYM_ENTRY starts
        // aligned: "kfn" needs 4 and takes 8, "rko_trap" needs 9 and takes 16.
        at += (UINT32)(strlen(name) + 1 + 7) & ~7u;
        e->name = n;
        e->size = (UINT32)strlen(name) + 1;
        e->value = value;
        // The new entry ends the list. The first add finds tail null and sets head, later ones
        // link behind tail, so the list keeps the order of the calls.
        e->next = nullptr;
        (tail ? tail->next : head) = e;
        tail = e;
    }
};

// Gives the exception handler a zeroed frame with two fields filled: the address of the hit, and
// an MSR with PR set, which marks the fault as one from user mode. The argument points to the
// address and is not the address itself.
void hit(void *addr)
{
    PPC_SAVE_REGS f;
    memset(&f, 0, sizeof f);
    f.super.srr0 = *static_cast<UINT32 *>(addr);
    f.super.srr1 = CPU_MSR_PR;
    ExceptionProgram(&f);
}

// Carries the address from the test to hit, which runs later in the victim's context; meet must
// set it before it sends the message.
UINT32 g_hit_addr;
void victim_msg(TCB *, void *) { critical_function(hit, &g_hit_addr); }

// Fixture in which each test starts with the victim selected in the debugger, its code area zeroed
// and both symbol lists in place. A test writes words with put, sends command lines with d, lets
// the victim run into a breakpoint with stopped_at, and then checks the printed lines, the words
// in memory and the saved registers.
class DebugSet : public kcmdtest::ConsoleTest {
protected:
    void sets() override {}
    void board() override
    {
        kfx::spawn_fn("$debug", DBG_TASK_PRIORITY, [] { debug(); });
        // The victim has no code of its own to run: victim_msg is its message handler, and the
        // message sent by meet is what brings it to a breakpoint.
        kfx::spawn_fn("victim", 10, [] { rko_reguser_msg(victim_msg); });
    }
    void SetUp() override
    {
        kcmdtest::ConsoleTest::SetUp();
        act([] { g_area = static_cast<UINT8 *>(mem_alloc(0x8000, 0)); });
        ASSERT_NE(g_area, nullptr);
        // Rounded up to a multiple of 0x100, so 0x1234 would become 0x1300. The block is large
        // enough to lose up to 0xFF bytes here, and the tests rely on the low address bits, for
        // the monitor's doubleword and for the dump's line address.
        C = (plat_ram_addr(g_area) + 0xFF) & ~0xFFu;
        // Words that no test writes must read 0: several tests expect "Opcode not found" or a
        // restored 0 at such addresses.
        memset(plat_ram_ptr(C), 0, 0x4000);
        // The range that counts as the victim's own code when it steps into a call. The kernel's
        // symbols below have values inside it too, so the call to rko_trap is told apart by its
        // symbol and not by the range.
        victim()->tsk_codestart = plat_ram_ptr(C);
        victim()->tsk_codeend = plat_ram_ptr(C + 0x1000);
        kernel.at = C + 0x1000;
        kernel.add("kentry", C + 0x800);
        kernel.add("rko_trap", C + 0x880);
        kernel.add("kfn", C + 0x900);
        // The same name and value is in the task's list as well, so that the call stack test can
        // show which of the two lists wins.
        kernel.add("shared", C + 0xC40);
        rkoctx.rkoSymTab.symList = kernel.head;
        task.at = C + 0x1800;
        // (the module's symbols above the kernel's, as a module is loaded above the kernel)
        task.add("main", C + 0xC00);
        task.add("shared", C + 0xC40);
        task.add("tfn", C + 0xD00);
        task.add("counter", C + 0x2000);
        task.add("buf", C + 0x2010);
        victim()->tskSymList = task.head;
        ASSERT_EQ(cmd("[debug] dbgtask victim"), (Lines{"Current task set to victim"}));
    }
    void TearDown() override
    {
        // Both pointers lead into the block allocated in SetUp, so they are reset before the base
        // class takes the kernel down.
        rkoctx.rkosaveregs = nullptr;
        rkoctx.rkoSymTab.symList = nullptr;
        kcmdtest::ConsoleTest::TearDown();
    }

    TCB *victim() { return TCB_OF(kfx::task("victim")); }
    // The victim's saved registers in place, not a copy: a test changes its PC, LR or stack
    // pointer by writing here while the task does not run.
    PPC_SAVE_REGS *frame() { return cpu_getregs(victim()); }
    Lines d(const std::string &line) { return cmd("[debug] " + line); }

    // The victim meets the word at a; what the console printed meanwhile.
    Lines meet(UINT32 a)
    {
        // Drops what earlier commands printed, so that the lines returned belong to this hit.
        kcmdtest::st().frames.clear();
        g_hit_addr = a;
        act([] { rko_send_msg(TCB_OF(kfx::task("victim")), SQE_PRIO_STANDARD, SVCQ_USER,
                              nullptr); });
        // The message is only queued until time advances; in these 5 ms the victim takes it, runs
        // hit, and the console prints.
        kfx::advance_ms(5);
        frame()->super.srr0 = a;  // where the fault left it
        Lines out;
        for (std::string f : kcmdtest::st().frames) {
            // Line ends are cut off so that the expected texts can be written without them.
            while (!f.empty() && (f.back() == '\n' || f.back() == '\r'))
                f.pop_back();
            out.push_back(f);
        }
        return out;
    }
    UINT32 state() { return kfx::state_of("victim"); }
    // The victim stopped at a by a breakpoint there.
    void stopped_at(UINT32 a)
    {
        // The notice may come among other lines and may go on after the address, so one line that
        // starts with the wanted text is enough.
        Lines out = meet(a);
        bool told = false;
        std::string want = fmt("**** Breakpoint Exception occured at instruction: 0x%08X **** ", a);
        for (const std::string &l : out)
            told |= l.rfind(want, 0) == 0;
        EXPECT_TRUE(told) << "at 0x" << std::hex << a;
        // A failed ASSERT here leaves this helper and not the test that called it.
        ASSERT_EQ(state(), (UINT32)TASK_STALLED);
    }

    SymList kernel, task;
};

// The words are li r3,1, then addi r3,r3,1, then add r3,r3,r4, then blr. The first three fall
// through, so a step from one of them has a single next stop, 4 bytes on.
const UINT32 kLi = 0x38600001, kAddi = 0x38630001, kAddW = 0x7C632214, kBlrW = 0x4E800020;

void straight_code(UINT32 at)
{
    put(at + 0, kLi);
    put(at + 4, kAddi);
    put(at + 8, kAddW);
    put(at + 12, kBlrW);
}

// Follows one user breakpoint through two steps. The first step has to take it out to execute the
// instruction under it; the second, which starts from the temporary breakpoint, puts it back.
TEST_F(DebugSet, BreakRunStepAndTheReArmBehind)
{
    straight_code(C + 0x100);
    EXPECT_EQ(d(fmt("break 0x%X", C + 0x104)), (Lines{fmt("Breakpoint set at 0x%08X", C + 0x104)}));
    EXPECT_EQ(get(C + 0x104), DBG_BRK_WORD);
    stopped_at(C + 0x104);
    // The listing starts at the stalled PC and shows the original instruction there, although
    // memory held DBG_BRK_WORD until the step. The fourth line lies behind the blr, where the area
    // is still 0.
    EXPECT_EQ(d("s"), (Lines{
                          fmt("-> 0x%08X: 0x38630001  addi\tr3,r3,1", C + 0x104),
                          fmt("   0x%08X: 0x7C632214  add\tr3,r3,r4", C + 0x108),
                          fmt("   0x%08X: 0x4E800020  blr", C + 0x10C),
                          fmt("   0x%08X: 0x00000000  Opcode not found", C + 0x110),
                          "",
                      }));
    EXPECT_EQ(get(C + 0x104), kAddi) << "the user breakpoint is disarmed for the step";
    EXPECT_EQ(get(C + 0x108), DBG_BRK_WORD) << "a temporary one at the next instruction";
    EXPECT_NE(state(), (UINT32)TASK_STALLED);
    Lines info = d("info");
    ASSERT_GE(info.size(), 8u);
    EXPECT_EQ(info[5], "Breakpoints    Type");
    EXPECT_EQ(info[7], fmt("0x%08X     USER", C + 0x104));
    EXPECT_EQ(info[8], fmt("0x%08X     PRG", C + 0x108));

    stopped_at(C + 0x108);
    d("s");
    EXPECT_EQ(get(C + 0x104), DBG_BRK_WORD) << "re-armed behind the step";
    EXPECT_EQ(get(C + 0x108), kAddW);
    EXPECT_EQ(get(C + 0x10C), DBG_BRK_WORD);
    // The listing makes no difference between the user breakpoint at +0x104 and the temporary one
    // at +0x10C; the types appear in "info".
    EXPECT_EQ(d("breaks"), (Lines{"Current breakpoints for task victim:",
                                  "======================================",
                                  fmt("Breakpoint address: 0x%08X", C + 0x104),
                                  fmt("Breakpoint address: 0x%08X", C + 0x10C)}));
}

TEST_F(DebugSet, ConditionalBranchLeavesTwoAndEitherTakesBoth)
{
    straight_code(C + 0x120);
    // Replaces the first of the four words. The branch at +0x120 can go on at +0x124, which holds
    // the addi, or at +0x130, just behind the four words and therefore 0.
    put(C + 0x120, 0x41820010);  // beq +0x10
    d(fmt("break 0x%X", C + 0x120));
    stopped_at(C + 0x120);
    d("s");
    EXPECT_EQ(get(C + 0x124), DBG_BRK_WORD);
    EXPECT_EQ(get(C + 0x130), DBG_BRK_WORD);
    stopped_at(C + 0x130);  // taken
    // The step from the taken side removes both breakpoints of the pair and sets one at +0x134,
    // since the 0 at +0x130 is no branch.
    d("s");
    EXPECT_EQ(get(C + 0x124), kAddi) << "the other of the pair is gone";
    EXPECT_EQ(get(C + 0x130), 0u) << "(the word there was 0 to begin with)";
    EXPECT_EQ(d("breaks"), (Lines{"Current breakpoints for task victim:",
                                  "======================================",
                                  fmt("Breakpoint address: 0x%08X", C + 0x120),
                                  fmt("Breakpoint address: 0x%08X", C + 0x134)}));
}

TEST_F(DebugSet, StepIntoSkipsTheKernelTrapAndEntersOwnCode)
{
    // The displacement is target minus branch address, 0x880 - 0x40 = 0x840, and the lowest bit is
    // LK, which makes it a call: 0x48000841.
    put(C + 0x40, 0x48000001 | ((0x880 - 0x40) & 0x03FFFFFCu));  // bl rko_trap
    // Displacement 0xA0 with LK set: 0x60 + 0xA0 = 0x100.
    put(C + 0x60, 0x480000A1);                                   // bl C+0x100
    d(fmt("break 0x%X", C + 0x40));
    stopped_at(C + 0x40);
    Lines out = d("si");
    EXPECT_EQ(out.back(), "NOTE: Stepping into kernel trap skipped");
    // A skipped call is stepped over instead, so the stop is the instruction after the bl.
    EXPECT_EQ(get(C + 0x44), DBG_BRK_WORD);
    EXPECT_EQ(get(C + 0x880), 0u) << "nothing in the kernel";

    d(fmt("break 0x%X", C + 0x60));
    stopped_at(C + 0x60);
    d("si");
    EXPECT_EQ(get(C + 0x100), DBG_BRK_WORD) << "the called function";
    EXPECT_EQ(get(C + 0x64), DBG_BRK_WORD) << "and the return address, for later";
    // A step inside the called function must leave the breakpoint at the return address alone. The
    // two are not the sides of one branch, so reaching the first does not remove the second.
    stopped_at(C + 0x100);
    d("s");
    EXPECT_EQ(get(C + 0x64), DBG_BRK_WORD);
    stopped_at(C + 0x64);
}

TEST_F(DebugSet, BreakAtTheStalledPcIsRefusedAndTakenWhileRunning)
{
    EXPECT_EQ(d("stop"), (Lines{"Task victim stopped"}));
    // "stop" halts the victim wherever it was, so the PC is set by hand to have a known address to
    // refuse.
    frame()->super.srr0 = C + 0x80;
    EXPECT_EQ(d(fmt("break 0x%X", C + 0x80)),
              (Lines{fmt("ERROR: Task victim is already stopped at address 0x%08X", C + 0x80)}));
    EXPECT_EQ(d("run"), (Lines{}));
    EXPECT_NE(state(), (UINT32)TASK_STALLED);
    EXPECT_EQ(d(fmt("break 0x%X", C + 0x80)), (Lines{fmt("Breakpoint set at 0x%08X", C + 0x80)}));
}

TEST_F(DebugSet, DisarmedUserBreakpointIsReArmedInPlace)
{
    straight_code(C + 0x100);
    d(fmt("break 0x%X", C + 0x104));
    stopped_at(C + 0x104);
    d("run");
    EXPECT_EQ(get(C + 0x104), kAddi) << "run disarms it to execute the instruction";
    EXPECT_EQ(d(fmt("break 0x%X", C + 0x104)),
              (Lines{fmt("Breakpoint at 0x%08X activated", C + 0x104)}));
    EXPECT_EQ(get(C + 0x104), DBG_BRK_WORD);
    // Two heading lines and one entry: the breakpoint disarmed by "run" kept its place in the
    // table, and the second "break" armed that entry again.
    EXPECT_EQ(d("breaks").size(), 3u) << "no second entry";
}

TEST_F(DebugSet, ClearallRemovesUsersAndDisarmsTheTemporary)
{
    straight_code(C + 0x100);
    for (UINT32 off : {0x100u, 0x200u, 0x300u})
        d(fmt("break 0x%X", C + off));
    stopped_at(C + 0x100);
    d("s");
    ASSERT_EQ(get(C + 0x104), DBG_BRK_WORD);
    // The three user breakpoints leave the table. The temporary one at +0x104 gets its instruction
    // back in memory but keeps its entry, which is why "breaks" still lists it.
    EXPECT_EQ(d("clearall"), (Lines{}));
    EXPECT_EQ(get(C + 0x100), kLi);
    EXPECT_EQ(get(C + 0x104), kAddi);
    EXPECT_EQ(d("breaks"), (Lines{"Current breakpoints for task victim:",
                                  "======================================",
                                  fmt("Breakpoint address: 0x%08X", C + 0x104)}));
}

TEST_F(DebugSet, MonitorThenClear)
{
    EXPECT_EQ(d("mon counter"), (Lines{}));
    UINT32 dabr = getDABR();
    // DABR holds the address of a doubleword and uses its low three bits as flags, so the address
    // part can be compared directly only because counter lies on a multiple of 8.
    EXPECT_EQ(dabr & ~7u, C + 0x2000);
    // The flag 2 stops stores and 4 concerns address translation, which may be set or not. The
    // flag 1 for loads must be clear, as the monitor watches for changes.
    EXPECT_TRUE((dabr & 7u) == 2u || (dabr & 7u) == 6u);
    // A store through the device path changes the value without setting off the monitor, so "info"
    // can show the old value beside the new one.
    put(C + 0x2000, 0x1234);
    Lines info = d("info");
    ASSERT_GE(info.size(), 8u);
    EXPECT_EQ(info[5], "Monitor status");
    EXPECT_EQ(info[8], "counter           0x00000000              0x00001234");
    EXPECT_EQ(d("clrmon"), (Lines{}));
    EXPECT_EQ(getDABR(), 0u);
    for (const std::string &l : d("info"))
        EXPECT_EQ(l.find("Monitor"), std::string::npos);
}

TEST_F(DebugSet, RegsetChangesTheSavedFrame)
{
    d("stop");
    EXPECT_EQ(d("regset gpr3 0x10"), (Lines{}));
    EXPECT_EQ(frame()->user.gpr[3], 0x10u);
    EXPECT_EQ(d("regset LR 0x4000"), (Lines{}));
    EXPECT_EQ(frame()->user.lr, 0x4000u);
    // Refused names must change nothing: gpr3 still holds 0x10 after both errors. The register
    // numbers end at 31, so gpr32 is refused as well.
    EXPECT_EQ(d("regset R3 5"), (Lines{"Error: unknown register name (R3)"}));
    EXPECT_EQ(d("regset gpr32 5"), (Lines{"Error: unknown register name (gpr32)"}));
    EXPECT_EQ(frame()->user.gpr[3], 0x10u);
    Lines regs = d("regs");
    ASSERT_GE(regs.size(), 3u);
    EXPECT_EQ(regs[0], "Register set for task: victim");
    EXPECT_EQ(regs[2], "Save and Restore registers:");
}

TEST_F(DebugSet, AsmShowsEachWordAsText)
{
    put(C + 0x200, 0x00000000);
    // The low half 0xFFE0 is a signed operand: (0xFFE0 ^ 0x8000) - 0x8000 = -32.
    put(C + 0x204, 0x3821FFE0);
    // The condition bit is 4, printed as 4*cr1+lt because 4 >> 2 = 1 and 4 & 3 = 0. The
    // displacement 8 is added to the address of the word, which gives +0x210.
    put(C + 0x208, 0x41040008);
    EXPECT_EQ(d(fmt("asm 0x%X 3", C + 0x200)),
              (Lines{fmt("0x%08X: [0x00000000] Opcode not found", C + 0x200),
                     fmt("0x%08X: [0x3821FFE0] addi\tr1,r1,-32", C + 0x204),
                     fmt("0x%08X: [0x41040008] bdnzt\t4*cr1+lt,0x%x", C + 0x208, C + 0x210)}));
    EXPECT_EQ(d("asm main 1"),
              (Lines{fmt("0x%08X: [0x00000000] Opcode not found", C + 0xC00)}));
    EXPECT_EQ(d("asm").size(), 1u) << "the console's own parameter check";
}

TEST_F(DebugSet, SymbolsBothWays)
{
    // Distances count instructions of 4 bytes: 0x90C - 0x900 = 12, so 3.
    EXPECT_EQ(d(fmt("ksym 0x%X", C + 0x90C)), (Lines{"Symbol: kfn (+ 3 instructions)"}));
    // The task's list has no kfn, so "sym" also finds names of the kernel's list.
    EXPECT_EQ(d("sym kfn"), (Lines{fmt("Symbol: kfn   Value: 0x%08X", C + 0x900)}));
    EXPECT_EQ(d("sym tfn"), (Lines{fmt("Symbol: tfn   Value: 0x%08X", C + 0xD00)}));
    EXPECT_EQ(d(fmt("sym 0x%X", C + 0xD08)), (Lines{"Symbol: tfn (+ 2 instructions)"}));
    EXPECT_EQ(d("sym nope"),
              (Lines{"Symbol could not be resolved", "ERROR: unable to find address for symbol nope"}));
    Lines all = d("sym");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], fmt("Symbol: %-30s \tValue: 0x%08X", "main", C + 0xC00));
    Lines kall = d("ksym");
    ASSERT_EQ(kall.size(), 4u);
    // The kernel's listing pads the name on the left, the task's on the right.
    EXPECT_EQ(kall[2], fmt("Symbol: %30s \tValue: 0x%08X", "kfn", C + 0x900));
    EXPECT_EQ(kfx::log_count("pRkoCtx"), 0) << "listings write no kernel log entry";
}

TEST_F(DebugSet, CallStackNamesTaskAndKernelSymbols)
{
    UINT32 s1 = C + 0x3000, s2 = C + 0x3040, s3 = C + 0x3080;
    // Builds a chain of PowerPC stack frames: the first word of a frame points to the caller's
    // frame, the second holds a saved return address. The value 0xFFFFFFFF in s3 ends the chain,
    // but the return address of s3 is still shown.
    put(s1, s2);
    put(s2, s3);
    put(s2 + 4, C + 0xD08);  // return into tfn
    put(s3, 0xFFFFFFFF);
    put(s3 + 4, C + 0x90C);  // return into the kernel's kfn
    d("stop");
    frame()->super.srr0 = C + 0xC44;   // "shared": the task's and the kernel's
    frame()->user.lr = C + 0xD04;
    frame()->user.gpr[1] = s1;
    Lines st = d("stack");
    // Three heading lines, then one line each for the PC, LR, and the return addresses in s2 and
    // s3. The second word of s1 is left 0 and gives no line.
    ASSERT_EQ(st.size(), 7u);
    EXPECT_EQ(st[1], fmt("-> task code area    : 0x%08X..0x%08X", C, C + 0x1000));
    EXPECT_EQ(st[3], fmt("kernel   [pc: %08X] shared (+ 1 instructions)", C + 0xC44));
    EXPECT_EQ(st[4], fmt("victim   [pc: %08X] tfn (+ 1 instructions)", C + 0xD04));
    EXPECT_EQ(st[5], fmt("victim   [pc: %08X] tfn (+ 2 instructions)", C + 0xD08));
    EXPECT_EQ(st[6], fmt("kernel   [pc: %08X] kfn (+ 3 instructions)", C + 0x90C));
}

TEST_F(DebugSet, SymshowAndSymset)
{
    memcpy(plat_ram_ptr(C + 0x2010), "ABCDEFGHIJ", 10);
    Lines ten = d("symshow buf 10");
    ASSERT_EQ(ten.size(), 2u);
    EXPECT_EQ(ten[0], fmt("Value of symbol buf [address 0x%08X] (for 10 bytes):", C + 0x2010));
    // The line starts with the low byte of the address, 0x10 here. Ten bytes do not fill the row
    // of 16, so the text column is filled up with six @ signs.
    EXPECT_EQ(ten[1], fmt("0x%02X: 41 42 43 44 45 46 47 48 49 4A                   | ABCDEFGHIJ@@@@@@",
                          (C + 0x2010) & 0xFF));
    EXPECT_EQ(d("symshow buf l"),
              (Lines{fmt("Value of symbol buf.l [address 0x%08X] = 0x41424344", C + 0x2010)}));
    EXPECT_EQ(d("symset buf W 0x3132"),
              (Lines{fmt("Value of symbol buf.W [address 0x%08X] set to 0x00003132", C + 0x2010)}));
    // The size W replaces two bytes, 41 42 by 31 32, and leaves the 43 44 behind them as they
    // were.
    EXPECT_EQ(get(C + 0x2010), 0x31324344u);
    EXPECT_EQ(d("symshow buf X"),
              (Lines{"ERROR: Invalid size specified (X); expecting B|W|L|<count>"}));
    // A byte count is accepted for showing but not for setting, so the list of sizes in this
    // message has no count.
    EXPECT_EQ(d("symset buf 4 1"), (Lines{"ERROR: Invalid size specified (4); expecting B|W|L"}));
    EXPECT_EQ(d("symshow nope B"),
              (Lines{"Symbol could not be resolved", "ERROR: Could not locate symbol nope"}));
}

TEST_F(DebugSet, SnapshotShowsAndRefuses)
{
    // the kernel's saved frame lies in board memory, as the snapshot holds it
    PPC_SAVE_REGS &saved = *static_cast<PPC_SAVE_REGS *>(plat_ram_ptr(C + 0x3200));
    memset(&saved, 0, sizeof saved);
    saved.super.srr0 = C + 0x904;
    saved.user.lr = C + 0x808;
    // The frame at +0x3100 ends the chain at once, so the kernel's stack consists of the PC and LR
    // alone: kfn + 4 bytes and kentry + 8 bytes.
    saved.user.gpr[1] = C + 0x3100;
    put(C + 0x3100, 0xFFFFFFFF);
    rkoctx.rkosaveregs = &saved;
    EXPECT_EQ(d("kregs"), (Lines{"Can only view kernel registers when analyzing snapshot"}));
    EXPECT_EQ(d("kstack"), (Lines{"Can only view kernel stack when analyzing snapshot"}));
    snapshot(true, true);
    Lines ks = d("kstack");
    ASSERT_EQ(ks.size(), 4u) << ::testing::PrintToString(ks);
    EXPECT_EQ(ks[0], "kernel call stack (at first unexpected exception):");
    EXPECT_EQ(ks[2], fmt("kernel   [pc: %08X] kfn (+ 1 instructions)", C + 0x904));
    EXPECT_EQ(ks[3], fmt("kernel   [pc: %08X] kentry (+ 2 instructions)", C + 0x808));
    EXPECT_EQ(d("kregs")[0], "kernel registers (at first unexpected exception):");
    EXPECT_EQ(d("dbgtask victim"), (Lines{"Current task set to victim"}));
    EXPECT_EQ(d("regs")[0], "Register set for task: victim");
    EXPECT_EQ(d("asm kfn 1").size(), 1u);
    // Besides the commands that would change the task, its memory or its breakpoints, the plain
    // listing "breaks" is refused too.
    for (const char *refused : {"stop", "s", "si", "run", "regset gpr3 1", "break kfn",
                                "clear kfn", "clearall", "breaks", "symset buf B 1", "mon buf",
                                "clrmon"})
        EXPECT_EQ(d(refused), (Lines{"Invalid command when analyzing snapshot."})) << refused;
    snapshot(false);
    expect_all_returned();
}

TEST_F(DebugSet, BadInputIsRefusedAndTheTaskRunsOn)
{
    EXPECT_EQ(d("dbgtask nope"), (Lines{"Task (nope) does not exist."}));
    EXPECT_EQ(d("break nope"),
              (Lines{"Symbol could not be resolved", "ERROR: Unable to set breakpoint at nope"}));
    EXPECT_EQ(d("clear 0x100"), (Lines{"No breakpoint to clear at address 0x00000100"}));
    EXPECT_EQ(d("asm 0x10"),
              (Lines{"ERROR: Unable to load memory at address 0x00000010 (for 22 code lines)"}));
    EXPECT_EQ(d("break 0x10"), (Lines{"ERROR: Unable to set breakpoint at 0x10"}));
    EXPECT_EQ(d("mon nope"),
              (Lines{"Symbol could not be resolved", "ERROR: Could not locate symbol nope"}));
    EXPECT_EQ(d("regset gpr3 x"), (Lines{"ERROR: Invalid value (x)"}));
    // None of the refused commands above may have stopped the victim, so a step still finds it
    // running.
    EXPECT_EQ(d("s"), (Lines{"Task victim is not stalled"}));
    EXPECT_EQ(kfx::state_of("$debug") == TASK_HOLDING, false);
    EXPECT_EQ(d("info")[0], "Task Information:");
}

TEST_F(DebugSet, TheEleventhBreakpointIsRefused)
{
    // The addresses lie 8 bytes apart, which leaves the word after each breakpoint free. The step
    // from +0x100 then needs a new entry for +0x104, and the table is full.
    for (UINT32 i = 0; i < DBG_MAX_BRKPTS; i++)
        EXPECT_EQ(d(fmt("break 0x%X", C + 0x100 + 8 * i)),
                  (Lines{fmt("Breakpoint set at 0x%08X", C + 0x100 + 8 * i)}));
    EXPECT_EQ(d(fmt("break 0x%X", C + 0x300)),
              (Lines{"ERROR: Maximum of 10 breakpoints for task victim"}));
    stopped_at(C + 0x100);
    // the step needs a temporary one more: refused, the task stays where it is
    Lines out = d("s");
    EXPECT_EQ(out.back(), "ERROR: Maximum of 10 breakpoints for task victim");
    EXPECT_EQ(state(), (UINT32)TASK_STALLED);
}

TEST_F(DebugSet, NoTaskSelected)
{
    // a second debug session: forget the selection
    dbg_ctx()->curr_task = nullptr;
    // The wording for a missing selection differs from command to command, and the texts are
    // compared exactly.
    EXPECT_EQ(d("break 0x100"), (Lines{"Task not set"}));
    EXPECT_EQ(d("regset gpr3 1"), (Lines{"No task selected"}));
    EXPECT_EQ(d("regs"), (Lines{"No Task selected"}));
    EXPECT_EQ(d("stack"), (Lines{"Task not set"}));
    EXPECT_EQ(d("info")[0], "Task Information: No task selected");
}

}  // namespace
