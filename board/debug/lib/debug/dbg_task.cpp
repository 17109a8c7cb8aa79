// The "$debug" task: its start (the debug context, the command set, the debug event and the
// kernel's two exception hooks), its service loop, and the hooks themselves, which run in kernel
// context when a task meets a breakpoint word or a watched store.
#include <string.h>

#include "dbg_int.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"

namespace {

DBGCTX *g_ctx;
// The selection on a snapshot (the console task's; the snapshot itself is read-only).
dbg::Sel g_snap_sel;

UINT32 crit_getDABR_value;

void crit_getDABR(void *out)
{
    *static_cast<UINT32 *>(out) = getDABR();
}

void crit_setDABR(void *value)
{
    setDABR(*static_cast<UINT32 *>(value));
}

}  // namespace

namespace dbg {

Sel selected()
{
    if (cmdIsSnapshot(0))
        return g_snap_sel;
    Sel s{};
    TASK_CTX *t = g_ctx ? g_ctx->curr_task : nullptr;
    if (t) {
        s.tcb = t->tcb;
        memcpy(s.name, t->taskname, sizeof s.name);
        s.ctx = t;
    }
    return s;
}

void select(TCB *tcb, const char *name, TASK_CTX *ctx)
{
    if (cmdIsSnapshot(0)) {
        g_snap_sel = Sel{};
        g_snap_sel.tcb = tcb;
        copy_name(g_snap_sel.name, name);
        return;
    }
    if (g_ctx)
        g_ctx->curr_task = ctx;
}

void copy_name(char out[12], const char *name)
{
    size_t n = strnlen(name, TCB_NAME_LEN - 1);
    memcpy(out, name, n);
    out[n] = '\0';
}

bool read_frame(const TCB *tcb, PPC_SAVE_REGS *out)
{
    kcmd::Mem<PPC_SAVE_REGS> f(frame_addr(tcb), (UINT32)(sizeof(PPC_SUPER_REGS) +
                                                          sizeof(PPC_USER_REGS)));
    if (!f)
        return false;
    memset(out, 0, sizeof *out);
    memcpy(out, f.get(), sizeof(PPC_SUPER_REGS) + sizeof(PPC_USER_REGS));
    return true;
}

UINT32 task_state(const TCB *tcb)
{
    kcmd::Mem<RKO_TCB> t(tcb);
    return t ? t->tcbstate : 0;
}

bool read_tcb(const TCB *tcb, TCB *out)
{
    kcmd::Mem<TCB> t(tcb);
    if (!t)
        return false;
    *out = *t;
    return true;
}

bool need_task(const char *msg)
{
    if (selected().tcb != nullptr)
        return true;
    cmdPrintf("%s", msg);
    return false;
}

}  // namespace dbg

extern "C" DBGCTX *dbg_ctx(void)
{
    return g_ctx;
}

extern "C" TASK_CTX *dbg_find_task(DBGCTX *ctx, const char *name)
{
    for (TASK_CTX *t = ctx ? ctx->start_task : nullptr; t != nullptr; t = t->next)
        if (strncmp(t->taskname, name, sizeof t->taskname) == 0)
            return t;
    return nullptr;
}

extern "C" UINT32 dbg_cmd_init(void)
{
    DBGCTX *ctx = static_cast<DBGCTX *>(mem_alloc_z(sizeof(DBGCTX), 0));
    if (ctx == nullptr) {
        rko_log("dbg_cmd_init", "Unable to allocate memory for debug context");
        return 1;
    }
    ctx->dbg_id = DBG_ID;
    g_ctx = ctx;
    rkoctx.rkodbgctx = ctx;
    cmdAddSet(dbg_cmd_set);
    TASK_SQE *event = rko_create_event(SQE_PRIO_STANDARD, ctx, dbg_event);
    if (event == nullptr)
        rko_log("cmd_dbg", "unable to create debug event");
    else if (rkoctx.rkoexcframe != nullptr)
        rkoctx.rkoexcframe->event = event;
    dbgFunc1 = saveDABR;
    dbgFunc2 = checkBrkpt;
    return 0;
}

extern "C" void debug(void)
{
    if (dbg_cmd_init() != 0)
        rko_task_hold(nullptr, nullptr);
    for (;;)
        rko_svcq_serve();
}

extern "C" void tsk_debug(void)
{
    debug();
}

// Kernel context: the faulting task is stopped by the kernel once this claims the exception.
extern "C" UINT32 checkBrkpt(TCB *task, UINT32 address)
{
    kcmd::Ctx c;
    if (!c || !c->rkotask || !g_ctx || !task)
        return 0;
    TASK_CTX *t = dbg_find_task(g_ctx, task->taskname);
    if (t == nullptr || dbg_find_brk(t, address) < 0)
        return 0;
    t->oldstate = RKO_TCB_OF(task)->tcbstate;
    return 1;
}

extern "C" void saveDABR(TCB *task, UINT32 address)
{
    TASK_CTX *t = g_ctx && task ? dbg_find_task(g_ctx, task->taskname) : nullptr;
    if (t == nullptr)
        return;
    t->dabrkpt.address = address;
    t->oldstate = RKO_TCB_OF(task)->tcbstate;
    t->dabrkpt.dabreg = getDABR();
    setDABR(0);
}

extern "C" void dbg_event(void *key)
{
    (void)key;
    EXCEPTION_FRAME *f = rkoctx.rkoexcframe;
    bool idle = !cmd_line_busy();
    cmdPrintf("%s", "");
    cmdPrintf("**** Breakpoint Exception occured at instruction: 0x%08X **** %c", f ? f->SRR0 : 0,
              '^');
    if (idle)
        console_flush();
}

// The monitor's register through the kernel (supervisor state).
extern "C" UINT32 dbg_get_dabr(void)
{
    critical_function(crit_getDABR, &crit_getDABR_value);
    return crit_getDABR_value;
}

extern "C" void dbg_set_dabr(UINT32 value)
{
    critical_function(crit_setDABR, &value);
}
