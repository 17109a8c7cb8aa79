// The "$framer" task: owns the framer interrupt and its event ring, turns line events into
// status and alarm notifications for one registered task, and keeps the trunks' once-a-second
// housekeeping (counter blocks, error counters, per-second figures, overload recovery, reports
// that could not go out).
#include <string.h>

#include "plat/be.h"
#include "rko/cpu.h"
#include "rko/framer.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mutex.h"
#include "rko/sysinfo.h"
#include "rko/timer.h"

namespace {

const UINT32 kNoneReported = 0xFFFFFFFFu;
const UINT32 kAlarmEvents = 0xE2u;  // loss of signal, AIS, remote alarm and its clearing
const UINT32 kSyncEvents = 0x1Fu;   // alignment lost or regained, loss of signal, line status

FRTASK_CTX *ctx()
{
    return rkot1e1 != nullptr ? rkot1e1->frtask : nullptr;
}

UINT32 networks()
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? si->layout.networks : 0;
}

// 0 when the report was queued (or dropped for want of a registered task: counted, not retried),
// else 1: dropped for want of a buffer or by a failed send, to be retried.
int send_report(FRTASK_CTX *t, FRAMER_MSGCOUNT *count, UINT32 prio, const UINT8 *body, UINT32 len)
{
    if (t->notiftask == nullptr) {
        count->drop++;
        return 0;
    }
    UINT8 *msg = (UINT8 *)pool_alloc_z(t->msgpool);
    if (msg == nullptr) {
        count->drop++;
        return 1;
    }
    memcpy(msg, body, len);
    if (rko_send_msg(t->notiftask, prio, SVCQ_USER, msg) != 0) {
        free_mem(msg);
        count->drop++;
        return 1;
    }
    count->sent++;
    return 0;
}

void stat_msg(UINT8 *m, UINT32 code, UINT32 trunk)
{
    memset(m, 0, T1E1_NOTIF_STAT_BYTES);
    be_put16(m, (UINT16)code);
    m[2] = (UINT8)trunk;
}

void event_handler(void *)
{
    if (FRTASK_CTX *t = ctx())
        t->cnt_events++;
    framer_drain_ring();
}

UINT16 sat16(UINT32 v, UINT32 add)
{
    UINT32 s = v + add;
    return (UINT16)(s > 0xFFFFu ? 0xFFFFu : s);
}

UINT32 sat32(UINT32 v, UINT32 add)
{
    return v + add < v ? 0xFFFFFFFFu : v + add;
}

}  // namespace

// The second just ended, from the counter block B, into the current interval.
extern "C" void framer_account_second(FRTASK_LINEINFO *l, const T1E1_STATS *bp, UINT32 masked)
{
    const T1E1_STATS &b = *bp;
    QzT1E1Stats &s = l->stats[l->nextInt % QZT1E1_HISTORY];
    bool errored = masked;
    UINT32 line = b.isr_pden + b.isr_ais + b.isr_los + b.isr_ra + b.exzd + b.xls + b.xlo;
    if (line != 0) {
        s.lineErrSecs = sat16(s.lineErrSecs, 1);
        errored = true;
        l->accum_lcvs = sat32(l->accum_lcvs, line);
    }
    UINT32 path = b.isr_crc4 + b.isr_crc6 + b.isr_lfa + b.isr_lmfa + b.fec + b.cvc + b.crc_error +
                  b.cec2 + b.cec3;
    if (path != 0) {
        if (path > 319)
            s.severlyErrSecs = sat16(s.severlyErrSecs, 1);
        else
            s.burstyErrSecs = sat16(s.burstyErrSecs, 1);
        errored = true;
        l->accum_pcvs = sat32(l->accum_pcvs, path);
    }
    UINT32 slips = b.isr_rsn + b.isr_rsp + b.isr_xsn + b.isr_xsp;
    if (slips != 0) {
        s.slipSecs = (UINT8)(s.slipSecs == 0xFF ? 0xFF : s.slipSecs + 1);
        errored = true;
        l->accum_slips = sat32(l->accum_slips, slips);
    }
    UINT32 ebits = b.ebc + b.bec;
    if (ebits != 0) {
        l->accum_ebits = sat32(l->accum_ebits, ebits);
        s.errSecs = sat16(s.errSecs, 1);
    } else if (errored) {
        s.errSecs = sat16(s.errSecs, 1);
    }
    if (b.isr_los != 0 || b.isr_ra != 0 || path > 319)
        s.unaSecs = sat16(s.unaSecs, 1);
    UINT32 lof = (UINT32)s.lofCnt + b.isr_lmfa + b.isr_lfa;
    s.lofCnt = (UINT8)(lof > 0xFF ? 0xFF : lof);
}

namespace {

void add_stats(T1E1_STATS *total, const T1E1_STATS &b)
{
    UINT32 *t = &total->interrupts;
    const UINT32 *s = &b.interrupts;
    for (UINT32 i = 0; i < T1E1_STATS_COUNT; i++)
        t[i] += s[i];
}

void one_second_timer(GPTIMER *, void *)
{
    framer_one_second();
}

}  // namespace

extern "C" UINT32 framer_send_report(FRAMER_MSGCOUNT *count, UINT32 prio, const UINT8 *body,
                                      UINT32 len)
{
    FRTASK_CTX *t = ctx();
    if (t == nullptr) {
        count->drop++;
        return 0;
    }
    return (UINT32)send_report(t, count, prio, body, len);
}

extern "C" FRTASK_LINEINFO *framer_lineinfo(UINT32 framer_num)
{
    FRTASK_CTX *t = ctx();
    if (t == nullptr || framer_num == 0 || framer_num > T1E1_MAX_FRAMERS)
        return nullptr;
    return &t->line[framer_num - 1];
}

extern "C" UINT32 framer_notif_check(T1E1_FRAMER *f, UINT32 events)
{
    FRTASK_CTX *t = ctx();
    FRTASK_LINEINFO *l = framer_lineinfo(f->lframer_num);
    if (t == nullptr || l == nullptr)
        return 0;
    UINT8 m[T1E1_NOTIF_STAT_BYTES];
    UINT32 failed = 0;
    if ((events & kAlarmEvents) && f->status.alarmState != l->last_alarmState) {
        stat_msg(m, T1E1_NOTIF_ALARM, f->lframer_num);
        m[4] = m[5] = (UINT8)f->status.alarmState;
        if (send_report(t, &l->notif_alarms, SQE_PRIO_RAISED, m, sizeof m) == 0)
            l->last_alarmState = f->status.alarmState;
        else
            failed = 1;
    }
    if ((events & kSyncEvents) && f->status.syncState != l->last_syncState) {
        stat_msg(m, T1E1_NOTIF_STATUS, f->lframer_num);
        m[7] = (UINT8)f->status.syncState;
        if (send_report(t, &l->notif_status, SQE_PRIO_STANDARD, m, sizeof m) == 0)
            l->last_syncState = f->status.syncState;
        else
            failed = 1;
    }
    // what did not go out is tried again at the next second; the last reported values stay
    if (failed)
        l->retry = 1;
    return failed ? T1E1_ERR_NOT_REGISTERED : 0;
}

extern "C" UINT32 framer_force_notif(UINT32 framer_num)
{
    FRTASK_CTX *t = ctx();
    if (t == nullptr || t->notiftask == nullptr) {
        // nobody to tell: the change is still counted as a dropped report
        T1E1_FRAMER *f = t1e1_framer(framer_num);
        FRTASK_LINEINFO *l = framer_lineinfo(framer_num);
        if (f != nullptr && l != nullptr) {
            l->last_alarmState = l->last_syncState = kNoneReported;
            framer_notif_check(f, 0xFF);
        }
        return T1E1_ERR_NOT_REGISTERED;
    }
    if (framer_num == 0 || framer_num > networks())
        return T1E1_ERR_NETWORK;
    T1E1_FRAMER *f = t1e1_framer(framer_num);
    FRTASK_LINEINFO *l = framer_lineinfo(framer_num);
    if (f == nullptr || l == nullptr)
        return T1E1_ERR_NETWORK;
    l->last_alarmState = l->last_syncState = kNoneReported;
    framer_notif_check(f, 0xFF);
    return 0;
}

namespace {

// Every trunk the board has reported once to a new receiver.
UINT32 report_all(FRTASK_CTX *t, TCB *receiver)
{
    t->notiftask = receiver;
    UINT32 st = 0;
    UINT32 n = networks();
    for (UINT32 i = 1; i <= T1E1_MAX_FRAMERS && i <= n; i++) {
        T1E1_FRAMER *f = t1e1_framer(i);
        if (f == nullptr)
            continue;
        framer_lock(f);
        st = framer_force_notif(i);
        framer_unlock(f);
    }
    return st;
}

}  // namespace

extern "C" UINT32 framer_reg_notif(UINT32 regflag)
{
    FRTASK_CTX *t = ctx();
    TCB *me = rko_task_getcurr();
    if (regflag > 1) {
        rko_log("framer_reg_notif", "unknown registration flag [0x%08X]", regflag);
        return T1E1_ERR_REGFLAG;
    }
    if (t == nullptr)
        return T1E1_ERR_NOT_REGISTERED;
    const bool byDefault = t->notiftask != nullptr && t->notiftask == t->defaulttask;
    if (regflag == 0) {
        if (t->notiftask != me || byDefault)
            return T1E1_ERR_REGISTERED;
        t->notiftask = nullptr;
        // back to the default receiver, which hears every trunk's state again
        return t->defaulttask != nullptr ? report_all(t, t->defaulttask) : 0;
    }
    // one registered task at a time; the default receiver gives way to it
    if (t->notiftask != nullptr && !(byDefault && me != t->defaulttask))
        return T1E1_ERR_REGISTERED;
    return report_all(t, me);
}

extern "C" UINT32 framer_reg_default_notif(void)
{
    FRTASK_CTX *t = ctx();
    if (t == nullptr)
        return T1E1_ERR_NOT_REGISTERED;
    t->defaulttask = rko_task_getcurr();
    if (t->notiftask != nullptr)
        return 0;  // a registered task has them until it deregisters
    report_all(t, t->defaulttask);
    return 0;
}

extern "C" void framer_one_second(void)
{
    FRTASK_CTX *t = ctx();
    RKOT1E1 *c = rkot1e1;
    if (t == nullptr || c == nullptr)
        return;
    t->cnt_1sec++;
    // The handler goes on counting into a cleared block; the other holds the second just ended.
    UINT32 idle = (c->shared.curr_index + 1) & 1;
    for (UINT32 n = 1; n <= c->framer_count; n++)
        if (c->framer[n - 1].mode != T1E1_MODE_NONE)
            memset(&c->shared.stats[n - 1].curr[idle], 0, sizeof(T1E1_STATS));
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    c->shared.curr_index = idle;
    UINT32 last = (idle + 1) & 1;
    for (UINT32 n = 1; n <= c->framer_count; n++) {
        T1E1_FRAMER *f = &c->framer[n - 1];
        FRTASK_LINEINFO *l = &t->line[n - 1];
        UINT32 evts = c->shared.evt1sec[n - 1];
        c->shared.evt1sec[n - 1] = 0;
        if (f->mode == T1E1_MODE_NONE)
            continue;
        if (evts > l->max1sec)
            l->max1sec = evts;
        T1E1_STATS *b = &c->shared.stats[n - 1].curr[last];
        // under the chip lock: "$swi" may clear the accumulated counts of this record
        framer_lock(f);
        framer_collect_counters(f, b);
        add_stats(&l->total, *b);
        framer_account_second(l, b, (c->shared.irqoflow & framer_bit(f)) != 0);
        framer_unlock(f);
    }
    if (t->ticks15min > 1) {
        t->ticks15min--;
    } else {
        framer_fifteen_minutes();
        t->ticks15min = 900;
    }
    UINT32 over = c->shared.irqoflow;
    for (UINT32 n = 1; over != 0 && n <= c->framer_count; n++) {
        T1E1_FRAMER *f = &c->framer[n - 1];
        if (!(over & framer_bit(f)))
            continue;
        t->line[n - 1].irqoffsecs++;
        framer_lock(f);
        framer_notif_check(f, 0xFF);  // the overload itself is reported once
        framer_check_irqenable(f);
        framer_unlock(f);
    }
    framer_check_lost();
    for (UINT32 n = 1; n <= c->framer_count; n++) {
        FRTASK_LINEINFO *l = &t->line[n - 1];
        if (!l->retry)
            continue;
        l->retry = 0;
        T1E1_FRAMER *f = &c->framer[n - 1];
        framer_lock(f);
        framer_notif_check(f, 0xFF);
        framer_unlock(f);
    }
}

extern "C" UINT32 framer_task_start(void)
{
    if (rkot1e1 == nullptr) {
        rko_log("tsk_framer", "no framer context");
        return T1E1_ERR_UNCONFIGURED;
    }
    FRTASK_CTX *t = (FRTASK_CTX *)mem_alloc_z(sizeof(FRTASK_CTX), 0);
    if (t == nullptr) {
        rko_log("tsk_framer", "unable to allocate the framer task context");
        return T1E1_ERR_UNCONFIGURED;
    }
    t->id = FRTASK_ID;
    for (UINT32 i = 0; i < T1E1_MAX_FRAMERS; i++) {
        t->line[i].framer_num = i + 1;
        t->line[i].last_alarmState = t->line[i].last_syncState = kNoneReported;
    }
    t->msgpool = pool_create(FRTASK_MSG_BYTES, 0, nullptr, "$framer message");
    for (UINT32 i = 0; i < T1E1_MAX_FRAMERS / 4; i++)
        if (rkot1e1->chip_lock[i].mutex == nullptr)
            rkot1e1->chip_lock[i].mutex = rko_create_mutex("framer chip");
    rkot1e1->frtask = t;
    framer_cmds_register();
    TASK_SQE *ev = rko_create_event(SQE_PRIO_STANDARD, t, event_handler);
    if (ev == nullptr) {
        rko_log("tsk_framer", "unable to create framer event");
    } else {
        rkot1e1->shared.event = ev;
        rkot1e1->task_next = &rkot1e1->shared.ring[0];
        framer_reg_event();
    }
    register_isr(framer_isr, 0, HWISR_FRAMERS);
    hwisr_enableint(HWISR_FRAMERS);
    t->ticks15min = 900;
    GPTIMER *timer = timer_create(t, one_second_timer);
    if (timer != nullptr)
        timer_start(timer, 1000, 1);
    return 0;
}

extern "C" void tsk_framer(void)
{
    framer_task_start();
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
