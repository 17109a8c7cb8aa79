// Commands that select, stop, run and step the debugged task and change its registers.
#include <stdio.h>
#include <string.h>

#include "dbg_int.h"
#include "rko/gpmem.h"
#include "rko/ppc_asm.h"
#include "rko/rkoctx.h"
#include "rko/symtab.h"

namespace {

using kcmd::Mem;

// The kernel's task list, walked through the accessors: the TCB of that name, or NULL with the
// reason printed.
TCB *find_kernel_task(const char *name)
{
    RKOTASK *where = kcmd::part(&RKOCTX::rkotask);
    Mem<RKOTASK> k(where);
    if (!k) {
        cmdPrintf("ERROR: Unable to access task control context!");
        return nullptr;
    }
    // The head is copied while k still holds the structure; the walk below then opens one accessor
    // per TCB.
    RKO_TCB *next = static_cast<RKO_TCB *>(k->tcb_queue.head);
    k.release();
    if (next == nullptr) {
        cmdPrintf("No tasks currently defined.");
        return nullptr;
    }
    // The count ends the walk even when damaged links form a loop.
    for (UINT32 n = 0; next != nullptr && n < RKO_MAX_TASKS; n++) {
        // An unreadable TCB ends the search, and the user is told the same as for an unknown name.
        Mem<RKO_TCB> t(next);
        if (!t)
            break;
        // At most TCB_NAME_LEN characters are compared, so a name that fills its field needs no
        // terminator there.
        if (strncmp(t->tcbuser.taskname, name, TCB_NAME_LEN) == 0)
            return TCB_OF(next);
        next = t->tcbflink;
    }
    cmdPrintf("Task (%s) does not exist.", name);
    return nullptr;
}

// A task that already has a record is selected from the debug context, which keeps its breakpoints
// and monitor. Otherwise the kernel's list supplies the TCB and a new record is appended. On a
// snapshot, or without a debug context, only TCB and name are selected; the null context is what
// makes live_task refuse later commands.
void dbg_dbgtask(void *cmd)
{
    const char *name = kcmd::param(cmd, 1)->name;
    DBGCTX *ctx = dbg_ctx();
    if (!cmdIsSnapshot(0) && ctx != nullptr) {
        if (TASK_CTX *t = dbg_find_task(ctx, name)) {
            dbg::select(t->tcb, t->taskname, t);
            cmdPrintf("Current task set to %s", t->taskname);
            return;
        }
    }
    TCB *tcb = find_kernel_task(name);
    if (tcb == nullptr)
        return;
    if (cmdIsSnapshot(0) || ctx == nullptr) {
        dbg::select(tcb, name, nullptr);
        cmdPrintf("Current task set to %s", name);
        return;
    }
    // Zeroed memory gives the record no breakpoints, no monitor and a null next, which the walk to
    // the tail depends on.
    TASK_CTX *t = static_cast<TASK_CTX *>(mem_alloc_z(sizeof(TASK_CTX), 0));
    if (t == nullptr) {
        cmdPrintf("ERROR: Unable to allocate memory for task control context");
        return;
    }
    t->tcb = tcb;
    dbg::copy_name(t->taskname, name);
    // tail points at the link to be filled, not at a record, so an empty list needs no case of its
    // own: the link is then start_task. The record is linked in only after its TCB and name are
    // set.
    TASK_CTX **tail = &ctx->start_task;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = t;
    dbg::select(tcb, t->taskname, t);
    cmdPrintf("Current task set to %s", t->taskname);
}

// The live selection's context for a command that changes state; NULL after the refusal.
TASK_CTX *live_task(const char *none = "Task not set")
{
    if (cmdIsSnapshot(1))
        return nullptr;
    dbg::Sel s = dbg::selected();
    if (s.ctx == nullptr)
        cmdPrintf("%s", none);
    return s.ctx;
}

void dbg_stop(void *)
{
    TASK_CTX *t = live_task();
    if (t == nullptr)
        return;
    // Read before the stop, because start() later hands this state to rko_task_start; read
    // afterwards it would describe the stopped task.
    t->oldstate = dbg::task_state(t->tcb);
    UINT32 rc = rko_task_stop(t->tcb);
    if (rc != 0)
        cmdPrintf("Task %s could not be stopped: 0x%08X", t->taskname, rc);
    else
        cmdPrintf("Task %s stopped", t->taskname);
}

// Gives 0 for an unreadable frame. `break` cannot have made an entry at 0, since a resolved
// address of 0 counts as a failure there.
UINT32 saved_pc(const TASK_CTX *t)
{
    PPC_SAVE_REGS f;
    return dbg::read_frame(t->tcb, &f) ? f.super.srr0 : 0;
}

void start(TASK_CTX *t)
{
    UINT32 rc = rko_task_start(t->tcb, t->oldstate);
    if (rc != 0)
        cmdPrintf("Task %s could not be started: 0x%08X", t->taskname, rc);
}

// The breakpoint the task stands on has to go first, or the task would run into the same word
// again without moving. Being removed as temporary, a user entry stays listed but disarmed, while
// a step's own entry leaves the table.
void dbg_run(void *)
{
    TASK_CTX *t = live_task();
    if (t == nullptr)
        return;
    int i = dbg_find_brk(t, saved_pc(t));
    if (i >= 0)
        clearBrkpt((UINT32)i, t->brks[i].address, t, DBG_BRK_TEMP);
    start(t);
}

// ---- stepping -------------------------------------------------------------------------------

// The kernel's system-call stub: a call of it (found by the call's instruction text) is never
// stepped into.
UINT32 kernel_trap(UINT32 word, UINT32 address)
{
    // 0 stands for "not found", so the search goes on until an entry named rko_trap has a non-zero
    // value.
    UINT32 trap = 0;
    SYM_TABLE *tab = rkoGetSymbolTable();
    for (const SYM_ENTRY *e = tab ? tab->symList : nullptr; e != nullptr && trap == 0; e = e->next)
        if (e->name && strcmp(e->name, "rko_trap") == 0)
            trap = e->value;
    if (trap == 0) {
        cmdPrintf("ERROR: Kernel trap verification failed: rko_trap unresolved");
        return 0;
    }
    char text[PPC_ASM_TEXT_LEN], mnemonic[PPC_ASM_TEXT_LEN];
    unsigned target = 0;
    // address is passed along so that the text can show a branch target as an absolute address,
    // the form trap has. Both conversions must succeed: an operand such as r3 is no hex number, so
    // sscanf returns 1 and the answer is 0. The width 95 needs a mnemonic buffer of at least 96
    // characters.
    getASM(word, address, text);
    return sscanf(text, "%95s %x", mnemonic, &target) == 2 && target == trap;
}

// The instruction the program holds at a, whatever breakpoint word is written there.
UINT32 program_word(const TASK_CTX *t, UINT32 a, UINT32 *word)
{
    if (dbg_read_word(a, word) != 0)
        return 1;
    int i = dbg_find_brk(t, a);
    // The saved word counts only while the breakpoint word is in memory. Under a disarmed entry
    // the real instruction is already there and is returned as read.
    if (i >= 0 && *word == DBG_BRK_WORD) {
        const UINT8 *o = t->brks[i].org_code;
        *word = (UINT32)o[0] << 24 | (UINT32)o[1] << 16 | (UINT32)o[2] << 8 | o[3];
    }
    return 0;
}

// Lists up to four instructions with the arrow at pc: for 0x1000 these are 0x1000, 0x1004, 0x1008
// and 0x100C. Reading through program_word hides breakpoint words, and the first unreadable
// address ends the list.
void show_next(const TASK_CTX *t, UINT32 pc)
{
    for (UINT32 n = 0; n < 4; n++) {
        UINT32 a = pc + 4 * n, w;
        char text[PPC_ASM_TEXT_LEN];
        if (program_word(t, a, &w) != 0)
            break;
        getASM(w, a, text);
        cmdPrintf("%s0x%08X: 0x%08X  %s", n == 0 ? "-> " : "   ", a, w, text);
    }
    cmdPrintf("%s", "");
}

// Removes, as temporary (flag 0), every entry at a: a user breakpoint stays listed, disarmed.
void remove_at(TASK_CTX *t, UINT32 a)
{
    // Counting down matters: a removal moves the last entry into place j, and that entry has been
    // looked at already.
    for (UINT32 j = t->numbrks; j-- > 0;)
        if (t->brks[j].address == a)
            clearBrkpt(j, a, t, DBG_BRK_TEMP);
}

// Every user breakpoint but the one the task stands on is armed again.
void rearm_users(TASK_CTX *t, UINT32 pc)
{
    for (UINT32 j = 0; j < t->numbrks; j++) {
        UINT32 w;
        const brkpt &b = t->brks[j];
        if (b.flag == DBG_BRK_USER && b.address != pc && dbg_read_word(b.address, &w) == 0 &&
            w != DBG_BRK_WORD)
            dbg_arm(b.address);
    }
    // The monitor register is reloaded only if it now reads 0 and both address and dabreg have
    // been filled in. At the recorded address itself it stays off, or the same access would
    // trigger it again. dbg_mon zeroes both fields, so a newly set monitor is left alone here.
    DABR &m = t->dabrkpt;
    if (m.symAddr != 0 && m.address != 0 && m.address != pc && m.dabreg != 0 &&
        dbg_get_dabr() == 0)
        dbg_set_dabr(m.dabreg);
}

// Plants the temporary breakpoints of a plan; false (the task stays stalled) when they do not
// fit or cannot be written.
bool plant(TASK_CTX *t, const DBG_STEP_PLAN &p)
{
    // Counting the stops that need a new entry allows a plan to be refused before anything is
    // written. With two stops, one of them listed already, a single free place is enough.
    UINT32 fresh = 0;
    for (UINT32 i = 0; i < p.count; i++)
        fresh += dbg_find_brk(t, p.stop[i]) < 0;
    if (t->numbrks + fresh > DBG_MAX_BRKPTS) {
        cmdPrintf("ERROR: Maximum of %u breakpoints for task %s", DBG_MAX_BRKPTS, t->taskname);
        return false;
    }
    for (UINT32 i = 0; i < p.count; i++) {
        UINT32 a = p.stop[i];
        int j = dbg_find_brk(t, a);
        if (j >= 0) {  // a breakpoint is already there: it stops the task as it is
            dbg_arm(a);
            continue;
        }
        // Each entry of a pair notes the other's address, so that step() can remove both once one
        // is hit. For stops 0x2000 and 0x3000 the first stores 0x3000 and the second 0x2000.
        UINT32 dual = p.count == 2 && p.dual ? p.stop[1 - i] : 0;
        if (setBrkpt(t, a, dual, DBG_BRK_TEMP) != 0) {
            cmdPrintf("ERROR: Unable to set breakpoint at 0x%08X", a);
            return false;
        }
    }
    return true;
}

// A step is built from temporary breakpoints: the one under the task is removed, the others are
// armed again, dbg_step_plan works out where the program can go next, and the task is started once
// those stops are planted. into is 0 for `s` and 1 for `si` and is passed on to the planner.
void step(UINT32 into)
{
    TASK_CTX *t = live_task();
    if (t == nullptr)
        return;
    if (dbg::task_state(t->tcb) != TASK_STALLED) {
        cmdPrintf("Task %s is not stalled", t->taskname);
        return;
    }
    PPC_SAVE_REGS f;
    if (!dbg::read_frame(t->tcb, &f)) {
        cmdPrintf("ERROR: Unable to access PPC Registers");
        return;
    }
    UINT32 pc = f.super.srr0;
    bool at_brk = false;
    for (UINT32 j = 0; j < t->numbrks; j++) {
        if (t->brks[j].address != pc)
            continue;
        at_brk = true;
        // The task has reached one stop of a pair; the other would halt it on some later,
        // unrelated pass.
        if (UINT32 dual = t->brks[j].dualbrk_addr)
            remove_at(t, dual);
    }
    // The order counts: removing the entry at pc puts the real instruction back, and rearm_users
    // then leaves pc alone. It also arms a user breakpoint that was just disarmed as the other
    // half of a pair.
    remove_at(t, pc);
    rearm_users(t, pc);
    show_next(t, pc);

    DBG_STEP_PLAN plan{};
    if (!at_brk) {
        // not stopped by a breakpoint (stop): stop again at once where it is, and go on from there
        plan.count = 1;
        // The next step then finds an entry at pc, sets at_brk and goes on to decode the
        // instruction.
        plan.stop[0] = pc;
    } else {
        UINT32 word;
        if (program_word(t, pc, &word) != 0) {
            cmdPrintf("ERROR: Unable to load memory at address 0x%08X (for %u code lines)", pc, 1u);
            return;
        }
        TCB tcb;
        DBG_STEP_INFO info{};
        info.into = into;
        // Branches through the link or count register have their target only in the saved
        // registers, not in the instruction word.
        info.lr = f.user.lr;
        info.ctr = f.user.ctr;
        info.kernel_task = t->taskname[0] == '$';
        // If the TCB cannot be read, both limits stay 0 from the initializer.
        if (dbg::read_tcb(t->tcb, &tcb)) {
            info.code_start = cpu_addr32(tcb.tsk_codestart);
            info.code_end = cpu_addr32(tcb.tsk_codeend);
        }
        info.kernel_trap = kernel_trap;
        dbg_step_plan(word, pc, &info, &plan);
        if (plan.note == DBG_NOTE_TRAP) {
            cmdPrintf("NOTE: Stepping into kernel trap skipped");
        } else if (plan.note == DBG_NOTE_COMMON) {
            cmdPrintf("NOTE: Stepping into branch is skipped:");
            cmdPrintf("Do not want to step into common code space.");
        }
    }
    // The stops have to be in memory before the task moves.
    if (plant(t, plan))
        start(t);
}

void dbg_s(void *) { step(0); }
void dbg_si(void *) { step(1); }

// ---- registers ------------------------------------------------------------------------------

UINT32 *reg_slot(PPC_SAVE_REGS *r, const char *name)
{
    // The comparison is exact: LR and gpr3 are known names, lr and GPR3 are not.
    static const struct {
        const char *name;
        size_t offset;
    } kRegs[] = {
        {"SRR0", offsetof(PPC_SAVE_REGS, super.srr0)}, {"SRR1", offsetof(PPC_SAVE_REGS, super.srr1)},
        {"CR", offsetof(PPC_SAVE_REGS, user.cr)},      {"XER", offsetof(PPC_SAVE_REGS, user.xer)},
        {"LR", offsetof(PPC_SAVE_REGS, user.lr)},      {"CTR", offsetof(PPC_SAVE_REGS, user.ctr)},
    };
    for (const auto &k : kRegs)
        if (strcmp(name, k.name) == 0)
            return reinterpret_cast<UINT32 *>(reinterpret_cast<UINT8 *>(r) + k.offset);
    if (strncmp(name, "gpr", 3) != 0)
        return nullptr;
    const char *d = name + 3;
    UINT32 n = 0;
    size_t len = strlen(d);
    // One or two digits without a leading zero: gpr0 and gpr31 pass; gpr, gpr03 and gpr100 are
    // refused.
    if (len == 0 || len > 2 || (len == 2 && d[0] == '0'))
        return nullptr;
    for (; *d; d++) {
        if (*d < '0' || *d > '9')
            return nullptr;
        n = n * 10 + (UINT32)(*d - '0');
    }
    // Numbers 32 to 99 get through the digit checks and are stopped here. For gpr31 n becomes 3,
    // then 3 * 10 + 1 = 31.
    return n < 32 ? &r->user.gpr[n] : nullptr;
}

void dbg_regset(void *cmd)
{
    TASK_CTX *t = live_task("No task selected");
    if (t == nullptr)
        return;
    const CMD_TOKEN *name = kcmd::param(cmd, 1), *value = kcmd::param(cmd, 2);
    // This is the address of the frame itself, not a copy as read_frame makes, so the assignment
    // at the end changes the task's saved registers. Setting SRR0 therefore moves the pc that run
    // and step start from.
    PPC_SAVE_REGS *r = dbg::frame_addr(t->tcb);
    UINT32 *slot = reg_slot(r, name->name);
    if (slot == nullptr) {
        cmdPrintf("Error: unknown register name (%s)", name->name);
        return;
    }
    if (!kcmd::is_number(value)) {
        cmdPrintf("ERROR: Invalid value (%s)", value->name);
        return;
    }
    *slot = value->value;
}

}  // namespace

extern "C" {
// The table in dbg_cmds.cpp cannot name functions of an unnamed namespace, so each handler gets a
// wrapper with C linkage.
void dbg_cmd_dbgtask(void *cmd) { dbg_dbgtask(cmd); }
void dbg_cmd_stop(void *cmd) { dbg_stop(cmd); }
void dbg_cmd_s(void *cmd) { dbg_s(cmd); }
void dbg_cmd_si(void *cmd) { dbg_si(cmd); }
void dbg_cmd_run(void *cmd) { dbg_run(cmd); }
void dbg_cmd_regset(void *cmd) { dbg_regset(cmd); }
}
