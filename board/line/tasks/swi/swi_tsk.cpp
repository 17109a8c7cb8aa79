// The task "$swi": its control block, the sockets of host channels 9, 10 and 3 (each request
// served in its descriptor and sent back through the same socket), and the trunk notifications
// of "$framer", which feed the clock-fallback machine and go to host channel 11 through the
// channel 10 socket in descriptors of the task's own pool.
#include <string.h>

#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/qzlog.h"
#include "rko/rxtxd.h"
#include "rko/svcq.h"
#include "rko/t1e1.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "rko/tsi.h"
#include "swi_ctl_task.h"
#include "swiwire.h"

SWI_TASK_CTL *swi_ctl;

namespace {

constexpr UINT32 kNotifPayload = 1180;
constexpr UINT32 kRegisterRetry = 100;    // ms between tries until "$framer" is up

UINT32 channel_of(const TASK_VSOCK *v) { return v->channel; }

void serve(TASK_VSOCK *v, RXTXD *d)
{
    if (swi_rxtxd_reply(d, channel_of(v)) == 0) {
        swivsock_free(d);   // not a request: nothing goes back
        return;
    }
    swivsock_tx(v, d);
}

UINT32 notif_tx(const UINT8 *msg, UINT32 length, UINT32 channel)
{
    if (swi_ctl == nullptr || swi_ctl->notif_pool == nullptr)
        return 1;
    RXTXD *d = rxtxd_allocate(swi_ctl->notif_pool);
    if (d == nullptr)
        return 1;
    if (d->pData == nullptr || (UINT32)(d->pData - d->pDataTop) + length > d->bufSize) {
        rxtxd_deallocate(d);
        return 1;
    }
    memcpy(d->pData, msg, length);
    d->length = length;
    d->dstDemux = channel;
    d->srcDemux = SWI_CHANNEL_T1E1;
    swivsock_tx(&swi_ctl->t1e1_vsock, d);
    return 0;
}

// "$swi" takes the framer's notifications that no other task has registered for: a module of the
// board's that registers takes them over, whenever it is loaded.
void register_notif(GPTIMER *timer, void *)
{
    if (framer_reg_default_notif() != 0)
        timer_start(timer, kRegisterRetry, 0);
}

} // namespace

extern "C" void swi_hmic_event(void *userkey)
{
    SWI_TASK_CTL *ctl = static_cast<SWI_TASK_CTL *>(userkey);
    if (ctl != nullptr)
        ctl->clock_interrupts++;
    swi_clock_fallback_sem(1, 0);
}

extern "C" UINT32 swi_framer_message(UINT8 *msg)
{
    if (msg == nullptr)
        return 0;
    UINT16 code = (UINT16)(msg[0] << 8 | msg[1]);
    UINT32 length = (UINT32)swiwire::NotifSize(code);
    return swi_framer_dispatch(msg, length ? length : (UINT32)swiwire::NotifHdr::kSize, notif_tx);
}

extern "C" void swi_framer_notify(TCB *, void *payload)
{
    swi_framer_message(static_cast<UINT8 *>(payload));
    free_mem(payload);
}

extern "C" UINT32 swi_task_start(void)
{
    swi_ctl = static_cast<SWI_TASK_CTL *>(mem_alloc_z(sizeof(SWI_TASK_CTL), 0));
    if (swi_ctl == nullptr) {
        rko_log("$swi: tsk_swi", "unable to allocate the task context");
        return 1;
    }
    swi_ctl->id = SWI_TASK_ID;
    strcpy(swi_ctl->taskname, "$swi");
    swi_cmd_init();
    tsi_spec_init();
    swi_t1e1_console_install();
    char poolname[] = "$swi T1E1 notif";
    UINT32 rc = rxtxd_pool_create(&swi_ctl->notif_pool, kNotifPayload, nullptr, poolname);
    if (rc != 0 || swi_ctl->notif_pool == nullptr) {
        rko_log("$swi: tsk_swi", "unable to create buffer pool [0x%08X]", rc);
        return 1;
    }
    rko_reguser_msg(swi_framer_notify);
    if (GPTIMER *t = timer_create(nullptr, register_notif))
        timer_start(t, kRegisterRetry, 0);
    swi_ctl->hmic_event = rko_create_event(3, swi_ctl, swi_hmic_event);
    if (swi_ctl->hmic_event == nullptr) {
        // clock errors will go unfollowed: say so where the operator looks, not only in the log
        rko_log("$swi: tsk_swi", "unable to create HMIC event");
        rko_alarm("Clock Fallback: unable to create HMIC event, clock errors not followed",
                  CFB_SEV_ERROR, CFB_ALARM_FAILURE);
    } else if (UINT32 st = tdmclk_reg_errors(swi_ctl->hmic_event)) {
        rko_log("$swi: tsk_swi", "unable to hook the TSI error interrupt [0x%08X]", st);
    }
    swivsock_connect(&swi_ctl->mvip_vsock, swi_ctl->taskname, SWI_CHANNEL_MVIP, 11, serve);
    swivsock_connect(&swi_ctl->t1e1_vsock, swi_ctl->taskname, SWI_CHANNEL_T1E1, 11, serve);
    swivsock_connect(&swi_ctl->swi_vsock, swi_ctl->taskname, SWI_CHANNEL_API, 11, serve);
    return 0;
}

extern "C" void tsk_swi(void)
{
    if (swi_task_start() != 0)
        rko_task_hold(nullptr, nullptr);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
