// The console task "$console": its control block, its start-up delay and its service loop.
#include <string.h>

#include "cmdint.h"
#include "rko/boardsvc.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/rxtxd.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/timer.h"

namespace {

constexpr UINT32 kInitDelayMs = 500;

}  // namespace

namespace {

void init_delay_fired(GPTIMER *timer, void *userkey)
{
    CMD_CTL *ctl = (CMD_CTL *)userkey;
    // A one-shot timer is finished once it fires; clearing init_delay keeps the control block from
    // pointing at a destroyed timer.
    timer_destroy(timer);
    ctl->init_delay = nullptr;
    // The snapshot cache and the set "cmd" are set up before "con" gathers its rows; the
    // transports open after it.
    const RKO_CONSOLE_TRANSPORTS *transports = rko_console_transports();
    if (transports->snapInit != nullptr)
        transports->snapInit();
    cmd_builtin_register();
    cmd_console_ready(ctl);
    if (transports->start != nullptr)
        transports->start();
}

void exec_guard_fired(GPTIMER *, void *userkey)
{
    cmd_guard_check((CMD_CTL *)userkey);
}

[[noreturn]] void serve_forever(void)
{
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

}  // namespace

// Arms a single check after CMD_EXEC_CHECK_MS, so it has to be called again for another one. If
// the timer could not be created, this does nothing.
void cmd_guard_start(CMD_CTL *ctl)
{
    if (ctl->exec_guard)
        timer_start((GPTIMER *)ctl->exec_guard, CMD_EXEC_CHECK_MS, GPT_ONESHOT);
}

extern "C" CMD_CTL *cmd_ctl_create(void)
{
    CMD_SET_DEFS *defs = cmd_registry();
    if (!defs)
        return nullptr;
    CMD_CTL *ctl = (CMD_CTL *)mem_alloc_z(sizeof(CMD_CTL), MEM_TYPE_GENERAL);
    if (!ctl)
        return nullptr;
    ctl->id = CMD_CTL_ID;
    ctl->last_dump = 0xFFFFFFFFu;
    gplq_init_own(&ctl->rxtxd_q, "$console outbound queue", RXTXD_ID,
                  (uint32_t)offsetof(RXTXD, userLinks), (uint32_t)offsetof(RXTXD, userLinksOwner));
    // Published last, so whoever finds the block through the registry sees its id and queue
    // already set up.
    defs->cmd_ctl = ctl;
    return ctl;
}

// Does not return. Without a control block the task logs, holds itself and still goes on to serve
// its queue.
extern "C" void tsk_console(void)
{
    CMD_CTL *ctl = cmd_ctl_create();
    if (!ctl) {
        rko_log("tsk_console", "unable to create console control block");
        rko_task_hold(nullptr, nullptr);
        serve_forever();
    }
    TCB *self = rko_task_getcurr();
    ctl->cmd_io.cmd_tcb = self;
    if (self) {
        memcpy(ctl->taskname, self->taskname, sizeof ctl->taskname);
        // The copy may fill the whole field, so the last byte is forced to NUL; contrans.cpp
        // prints the name with %s.
        ctl->taskname[sizeof ctl->taskname - 1] = '\0';
    }
    ctl->cmd_io.cmd_event = rko_create_event(SQE_PRIO_LOW, ctl, cmd_done_event);
    ctl->exec_guard = timer_create(ctl, exec_guard_fired);
    // The rest of the start-up happens in init_delay_fired, which can use the control block
    // because it is passed as the timer's user key.
    GPTIMER *delay = timer_create(ctl, init_delay_fired);
    ctl->init_delay = delay;
    if (delay)
        timer_start(delay, kInitDelayMs, GPT_ONESHOT);
    else
        cmd_console_ready(ctl);  // without a timer the console starts at once
    serve_forever();
}
