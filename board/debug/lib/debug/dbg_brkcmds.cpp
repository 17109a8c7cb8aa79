// Commands on the selected task's breakpoints and its data-address monitor.
#include <string.h>

#include "dbg_int.h"
#include "rko/gpmem.h"

namespace {

TASK_CTX *live_task()
{
    if (cmdIsSnapshot(1))
        return nullptr;
    dbg::Sel s = dbg::selected();
    if (s.ctx == nullptr)
        cmdPrintf("Task not set");
    return s.ctx;
}

// The live selection and the address of the command's symbol or number; null when either is
// missing (told; an unknown symbol with the format unknown).
TASK_CTX *task_and_address(void *cmd, const char *unknown, UINT32 *a)
{
    TASK_CTX *t = live_task();
    if (t == nullptr)
        return nullptr;
    *a = dbg::resolve_or_say(kcmd::param(cmd, 1), unknown);
    return *a != 0 ? t : nullptr;
}

void dbg_break(void *cmd)
{
    UINT32 a;
    TASK_CTX *t = task_and_address(cmd, "ERROR: Unable to set breakpoint at %s", &a);
    if (t == nullptr)
        return;
    int i = dbg_find_brk(t, a);
    if (i >= 0) {
        if (t->brks[i].flag == DBG_BRK_USER) {
            dbg_arm(a);
            cmdPrintf("Breakpoint at 0x%08X activated", a);
        } else {
            cmdPrintf("Breakpoint already exists at address 0x%08X", a);
        }
        return;
    }
    PPC_SAVE_REGS f;
    if (dbg::task_state(t->tcb) == TASK_STALLED && dbg::read_frame(t->tcb, &f) &&
        f.super.srr0 == a) {
        cmdPrintf("ERROR: Task %s is already stopped at address 0x%08X", t->taskname, a);
        return;
    }
    switch (setBrkpt(t, a, 0, DBG_BRK_USER)) {
    case 0:
        cmdPrintf("Breakpoint set at 0x%08X", a);
        break;
    case 1:
        cmdPrintf("ERROR: Maximum of %u breakpoints for task %s", DBG_MAX_BRKPTS, t->taskname);
        break;
    default:
        cmdPrintf("ERROR: Unable to set breakpoint at %s", kcmd::param(cmd, 1)->name);
        break;
    }
}

void dbg_clear(void *cmd)
{
    UINT32 a;
    TASK_CTX *t = task_and_address(cmd, "ERROR: Unable to clear breakpoint at %s", &a);
    if (t == nullptr)
        return;
    int i = dbg_find_brk(t, a);
    if (i < 0) {
        cmdPrintf("No breakpoint to clear at address 0x%08X", a);
        return;
    }
    clearBrkpt((UINT32)i, a, t, DBG_BRK_USER);
}

void dbg_clearall(void *)
{
    TASK_CTX *t = live_task();
    if (t == nullptr)
        return;
    // From the last entry down: a removal moves the last entry into the freed place, which has
    // then been visited already.
    for (UINT32 j = t->numbrks; j-- > 0;)
        if (j < t->numbrks)
            clearBrkpt(j, t->brks[j].address, t, DBG_BRK_USER);
}

void dbg_breaks(void *)
{
    TASK_CTX *t = live_task();
    if (t == nullptr)
        return;
    if (t->numbrks == 0) {
        cmdPrintf("No breakpoints set for task %s", t->taskname);
        return;
    }
    cmdPrintf("Current breakpoints for task %s:", t->taskname);
    cmdPrintf("======================================");
    for (UINT32 j = 0; j < t->numbrks; j++)
        cmdPrintf("Breakpoint address: 0x%08X", t->brks[j].address);
}

// The register value that catches writes to the doubleword of a: with address translation
// (0b110) when the processor runs translated (MSR bit 0x10), else without (0b010).
UINT32 dabr_value(UINT32 a)
{
    return (a & ~7u) | ((getMSR() & 0x10u) ? 6u : 2u);
}

void dbg_mon(void *cmd)
{
    TASK_CTX *t = live_task();
    if (t == nullptr)
        return;
    const CMD_TOKEN *p = kcmd::param(cmd, 1);
    UINT32 a = dbg::resolve_or_say(p, "ERROR: Could not locate symbol %s");
    if (a == 0)
        return;
    DABR &m = t->dabrkpt;
    size_t n = strnlen(p->name, sizeof p->name - 1) + 1;
    char *copy = static_cast<char *>(mem_alloc(n, 0));
    if (copy == nullptr) {
        cmdPrintf("ERROR: Unable to allocate memory for task control context");
        return;
    }
    memcpy(copy, p->name, n - 1);
    copy[n - 1] = '\0';
    if (m.symName != nullptr)
        free_mem(m.symName);
    m.symName = copy;
    m.symAddr = a;
    m.address = 0;
    m.dabreg = 0;
    dbg_set_dabr(dabr_value(a));
}

void dbg_clrmon(void *)
{
    TASK_CTX *t = live_task();
    if (t == nullptr)
        return;
    DABR &m = t->dabrkpt;
    dbg_set_dabr(0);
    if (m.symName != nullptr)
        free_mem(m.symName);
    m = DABR{};
}

}  // namespace

extern "C" {
void dbg_cmd_break(void *cmd) { dbg_break(cmd); }
void dbg_cmd_clear(void *cmd) { dbg_clear(cmd); }
void dbg_cmd_clearall(void *cmd) { dbg_clearall(cmd); }
void dbg_cmd_breaks(void *cmd) { dbg_breaks(cmd); }
void dbg_cmd_mon(void *cmd) { dbg_mon(cmd); }
void dbg_cmd_clrmon(void *cmd) { dbg_clrmon(cmd); }
}
