// "$hbus": registers the host-bus resource type, creates and attaches "HBUS", asks the host for
// the time, announces the board when "$idle" reports the end of start-up, and serves its queue.
#include <string.h>

#include "hcomm.h"
#include "rko/boot.h"
#include "rko/cmd.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/rkoctx.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

// Runs the board's end of the host bus as a task that sets itself up once and then serves its
// queue forever. Start-up builds one control block, hangs the "HBUS" resource on it, and only then
// publishes it through this pointer. Timers and the wrap event receive the block as their user
// key, while the user-message handler and the boot-wrap hook reach it through this pointer and so
// must cope with null.
HCOMM_CTL *hcommCtl;

namespace {

// Parks the calling task after a failed start-up step. The callers have no return after it, so
// they rely on the task not running on.
void hold_task(void)
{
    rko_task_hold(rko_task_getcurr(), nullptr);
}

void getTimeFired(GPTIMER *, void *userkey)
{
    hcommGetTime(static_cast<HCOMM_CTL *>(userkey)->pResource);
}

void wrapEventRun(void *userkey)
{
    hcommGetTime(static_cast<HCOMM_CTL *>(userkey)->pResource);
}

// Every second: the status of level 1, and a fresh time just before boot_msecs wraps.
void checkWrapFired(GPTIMER *, void *userkey)
{
    HCOMM_CTL *ctl = static_cast<HCOMM_CTL *>(userkey);
    hcommUpdateStatus(ctl->pResource);
    SYSINFO *si = sysinfoGet();
    if (si != nullptr && si->time.boot_msecs >= HCOMM_BOOT_WRAP_SOON)
        hcommGetTime(ctl->pResource);
}

// Accepts only $idle as sender. The null test on source matters because idleTCB may itself be
// null, and two nulls would otherwise match.
void userMessage(TCB *source, void *payload)
{
    HCOMM_CTL *ctl = hcommCtl;
    if (ctl == nullptr || source == nullptr || source != ctl->idleTCB) {
        rko_log("tsk_hbus", "message received from TCB 0x%08X", (UINT32)(uintptr_t)source);
        return;
    }
    // A missing payload is read as word 0 instead of being dereferenced.
    UINT32 word = payload != nullptr ? *static_cast<const UINT32 *>(payload) : 0;
    if (word != RKO_BOOTED_MSG) {
        rko_log("tsk_hbus", "Unknown message [0x%08X] from $idle task.", word);
        return;
    }
    hcommReady(ctl->pResource);
}

}  // namespace

// Can be called before start-up has finished, when there is nothing to trigger yet. It only
// triggers the event; the time request itself is made in wrapEventRun.
extern "C" void hbusMsecsBootWrap(void)
{
    if (hcommCtl != nullptr && hcommCtl->wrapEvent != nullptr)
        task_triggerevt(hcommCtl->wrapEvent);
}

extern "C" void tsk_hbus(void)
{
    HCOMM_CTL *ctl = static_cast<HCOMM_CTL *>(mem_alloc_z(sizeof(HCOMM_CTL), 0));
    if (ctl == nullptr) {
        rko_log("tsk_hbus", "Unable to allocate HCOMM control context");
        hold_task();
    }
    ctl->hcommId = HCOMM_CTL_ID;
    // The registration is given the addresses of two lists inside ctl, so the block must stay
    // allocated; nothing here frees it.
    UINT32 status = registerResource(HBUS_RES_TYPE, hcommCreate, nullptr, rko_task_getcurr(),
                                     &ctl->hcommResList, &ctl->hcommVsockList);
    if (status != 0) {
        rko_log("tsk_hbus", "Unable to register HCOMM resource [0x%08X]", status);
        hold_task();
    }
    UINT32 hRes = 0;
    status = createResource(const_cast<char *>(HBUS_RES_NAME), HBUS_RES_TYPE, nullptr, &hRes);
    if (status != 0) {
        rko_log("tsk_hbus", "Unable to create HCOMM resource [0x%08X]", status);
        hold_task();
    }
    RESCTX *res = res_from_handle(hRes);
    ctl->pResource = res;
    UINT32 hAttach = 0;
    status = 0;
    // The attach reports its result through the last argument, which is why status is cleared
    // first.
    res->resAttach(hRes, const_cast<char *>(HBUS_RES_NAME), nullptr, &hAttach, &status);
    if (status != 0) {
        rko_log("tsk_hbus", "Unable to attach HCOMM resource [0x%08X]", status);
        hold_task();
    }
    ctl->wrapEvent = rko_create_event(7, ctl, wrapEventRun);
    if (ctl->wrapEvent == nullptr) {
        rko_log("tsk_hbus", "Unable to create HCOMM wrap event");
        hold_task();
    }
    // Published only now, so whoever finds the pointer set also finds pResource and wrapEvent
    // filled in.
    hcommCtl = ctl;
    rkoctx.rkohbus = ctl;
    hcomm_cmds();
    ctl->timeSync = HCOMM_TIMESYNC_MS;
    ctl->getTimeTimer = timer_create(ctl, getTimeFired);
    // A missing timer is only logged: the task still carries messages, but without the periodic
    // time request.
    if (ctl->getTimeTimer != nullptr)
        timer_start(ctl->getTimeTimer, ctl->timeSync, 1);
    else
        rko_log("tsk_hbus", "WARNING: Unable to create get-time timer");
    ctl->checkWrapTimer = timer_create(ctl, checkWrapFired);
    if (ctl->checkWrapTimer != nullptr)
        timer_start(ctl->checkWrapTimer, 1000, 1);
    else
        rko_log("tsk_hbus", "WARNING: Unable to create check-warp timer");
    // Looked up before the handler is registered, because userMessage compares each sender with
    // it.
    ctl->idleTCB = rko_task_gettcb("$idle");
    rko_reguser_msg(userMessage);
    for (;;)
        rko_svcq_serve();
}
