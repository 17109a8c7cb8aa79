// Call stacks and raw stack dumps: the selected task's (stack, dstack) and, on a snapshot, the
// kernel's (kstack, kdstack) from the frame saved at the first unexpected exception or the
// processor's registers when the snapshot was taken. A frame is the ABI's pair of words at the
// stack pointer, {back chain, saved LR}; the first frame of a stack has back chain 0xFFFFFFFF.
#include <string.h>

#include "dbg_int.h"
#include "rko/rkoctx.h"

namespace {

using kcmd::Mem;

const UINT32 kKernelStackBytes = 12288;
const UINT32 kMaxFrames = 64;
const UINT32 kEndOfChain = 0xFFFFFFFFu;

void pc_line(const TCB *task, const char *tname, UINT32 pc, const char *corrupt)
{
    char name[64];
    UINT32 off = 0, is_kernel = 1;
    UINT32 r = task != nullptr ? dbg_closest_sym(task, pc, name, &off, &is_kernel)
                               : dbg_closest_rko_sym(pc, name, &off);
    const char *who = task == nullptr || is_kernel ? "kernel" : tname;
    if (r != 0)
        cmdPrintf("%-8s [pc: %08X] %s", who, pc, corrupt);
    else
        cmdPrintf("%-8s [pc: %08X] %s (+ %u instructions)", who, pc, name, off);
}

// The kernel frame a snapshot offers: the first unexpected exception's, or the registers at the
// time of the snapshot. The heading printed; false when neither can be read.
bool kernel_frame(PPC_SAVE_REGS *out, const char *saved_head, const char *live_head)
{
    PPC_SAVE_REGS *saved = kcmd::part(&RKOCTX::rkosaveregs);
    if (saved != nullptr) {
        Mem<PPC_SAVE_REGS> r(saved);
        if (!r) {
            cmdPrintf("ERROR: Unable to access PPC Registers");
            return false;
        }
        cmdPrintf("%s", saved_head);
        *out = *r;
        return true;
    }
    PPC_SAVE_REGS *live = static_cast<PPC_SAVE_REGS *>(cmdGetPpcRegs());
    if (live == nullptr)
        return false;
    cmdPrintf("%s", live_head);
    *out = *live;
    cmdGetDone(live);
    return true;
}

UINT32 kernel_stack_base()
{
    kcmd::Ctx c;
    return c ? c->boot.stack_base : 0;
}

bool live_refused(const char *what)
{
    if (cmdIsSnapshot(0))
        return false;
    cmdPrintf("Can only view kernel %s when analyzing snapshot", what);
    return true;
}

// The selected task and a copy of its TCB; null when none is selected or it cannot be read
// (told).
const TCB *selected_tcb(TCB *t)
{
    dbg::Sel s = dbg::selected();
    if (s.tcb == nullptr) {
        cmdPrintf("Task not set");
        return nullptr;
    }
    if (!dbg::read_tcb(s.tcb, t)) {
        cmdPrintf("Unable to access TCB");
        return nullptr;
    }
    return s.tcb;
}

void dbg_stack(void *)
{
    TCB t;
    const TCB *task = selected_tcb(&t);
    if (task == nullptr)
        return;
    PPC_SAVE_REGS f;
    if (!dbg::read_frame(task, &f)) {
        cmdPrintf("ERROR: Unable to access PPC Registers");
        return;
    }
    UINT32 base = cpu_addr32(t.tcbstackbase);
    dbg_callstack(base, (UINT32)(t.tcbstacktop - t.tcbstackbase), task, &f);
}

void dbg_dstack(void *)
{
    TCB t;
    if (selected_tcb(&t) == nullptr)
        return;
    cmdDumpMem(cpu_addr32(t.tcbstackbase), (UINT32)(t.tcbstacktop - t.tcbstackbase));
}

void dbg_kstack(void *)
{
    if (live_refused("stack"))
        return;
    PPC_SAVE_REGS f;
    if (!kernel_frame(&f, "kernel call stack (at first unexpected exception):",
                      "LIVE kernel call stack (at time snapshot taken):"))
        return;
    dbg_callstack(kernel_stack_base(), kKernelStackBytes, nullptr, &f);
}

void dbg_kdstack(void *)
{
    if (live_refused("stack"))
        return;
    PPC_SAVE_REGS f;
    if (!kernel_frame(&f, "kernel stack (at first unexpected exception):",
                      "LIVE kernel stack (at time snapshot taken):"))
        return;
    UINT32 base = kernel_stack_base(), sp = f.user.gpr[1];
    if (sp >= base) {
        cmdPrintf("ERROR: Empty stack! current stack pointer: 0x%08X, stack base: 0x%08X", sp,
                  base);
        return;
    }
    UINT32 n = base - sp;
    cmdPrintf("Raw kernel stack dump from address: 0x%08X for %u bytes:", sp, n);
    Mem<UINT8> m(kcmd::ptr(sp), n);
    if (!m) {
        cmdPrintf("ERROR: unable to load stack area from address 0x%08X for %u bytes", sp, n);
        return;
    }
    dbg_dump_mem(m.get(), sp, n);
}

}  // namespace

extern "C" void dbg_callstack(UINT32 stack_base, UINT32 size, const TCB *task,
                              const PPC_SAVE_REGS *regs)
{
    cmdPrintf("Call stack trace for stack area at address 0x%08X (%d bytes)", stack_base,
              (int)size);
    char tname[12] = "kernel";
    if (task != nullptr) {
        TCB t;
        if (!dbg::read_tcb(task, &t)) {
            cmdPrintf("Unable to access TCB");
            return;
        }
        memcpy(tname, t.taskname, sizeof tname - 1);
        tname[sizeof tname - 1] = '\0';
        cmdPrintf("-> task code area    : 0x%08X..0x%08X", cpu_addr32(t.tsk_codestart),
                  cpu_addr32(t.tsk_codeend));
        cmdPrintf("%s", "");
    }
    pc_line(task, tname, regs->super.srr0, "stack frame corrupted!");
    pc_line(task, tname, regs->user.lr, "PC Corrupted !");
    // The current function's return address is in LR or in its caller's frame: the walk starts
    // at the caller's frame, the back chain of the frame at r1.
    UINT32 frame = regs->user.gpr[1];
    for (UINT32 n = 0; n < kMaxFrames; n++) {
        Mem<UINT32> w(kcmd::ptr(frame), 8);
        if (!w) {
            cmdPrintf("ERROR: Unable to load stack frame from address 0x%08X", stack_base);
            return;
        }
        const UINT8 *b = reinterpret_cast<const UINT8 *>(w.get());
        UINT32 chain = (UINT32)b[0] << 24 | (UINT32)b[1] << 16 | (UINT32)b[2] << 8 | b[3];
        w.release();
        if (chain == kEndOfChain || chain == 0)
            return;
        Mem<UINT32> up(kcmd::ptr(chain), 8);
        if (!up) {
            cmdPrintf("ERROR: Unable to load stack frame from address 0x%08X", stack_base);
            return;
        }
        const UINT8 *u = reinterpret_cast<const UINT8 *>(up.get());
        UINT32 next = (UINT32)u[0] << 24 | (UINT32)u[1] << 16 | (UINT32)u[2] << 8 | u[3];
        UINT32 lr = (UINT32)u[4] << 24 | (UINT32)u[5] << 16 | (UINT32)u[6] << 8 | u[7];
        up.release();
        pc_line(task, tname, lr, "stack frame corrupted!");
        if (next == kEndOfChain)
            return;  // the stack's first frame
        frame = chain;
    }
}

extern "C" {
void dbg_cmd_stack(void *cmd) { dbg_stack(cmd); }
void dbg_cmd_kstack(void *cmd) { dbg_kstack(cmd); }
void dbg_cmd_dstack(void *cmd) { dbg_dstack(cmd); }
void dbg_cmd_kdstack(void *cmd) { dbg_kdstack(cmd); }
}
