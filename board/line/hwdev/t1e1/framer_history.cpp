// The "$framer" task's performance history: the fifteen-minute poll that closes the running
// interval of every configured trunk, and the 15-minute and 24-hour reports built from the
// 96-interval ring. The per-second classification that fills the running interval is part of the
// one-second poll (framer_task.cpp).
#include <string.h>

#include "plat/be.h"
#include "rko/framer.h"
#include "rko/svcq.h"

namespace {

UINT16 sat16(UINT32 v)
{
    return (UINT16)(v > 0xFFFFu ? 0xFFFFu : v);
}

void add_saturating(QzT1E1Stats *sum, const QzT1E1Stats &s)
{
    sum->errSecs = sat16((UINT32)sum->errSecs + s.errSecs);
    sum->lineErrSecs = sat16((UINT32)sum->lineErrSecs + s.lineErrSecs);
    sum->burstyErrSecs = sat16((UINT32)sum->burstyErrSecs + s.burstyErrSecs);
    sum->severlyErrSecs = sat16((UINT32)sum->severlyErrSecs + s.severlyErrSecs);
    sum->unaSecs = sat16((UINT32)sum->unaSecs + s.unaSecs);
    UINT32 slips = (UINT32)sum->slipSecs + s.slipSecs;
    sum->slipSecs = (UINT8)(slips > 0xFF ? 0xFF : slips);
    UINT32 lof = (UINT32)sum->lofCnt + s.lofCnt;
    sum->lofCnt = (UINT8)(lof > 0xFF ? 0xFF : lof);
}

void put_header(UINT8 *m, UINT32 code, UINT32 trunk)
{
    be_put16(m, (UINT16)code);
    m[2] = (UINT8)trunk;
    m[3] = 0;
}

// The four accumulated counts, each held to 16 bits.
void put_counts(UINT8 *p, const FRTASK_LINEINFO *l)
{
    be_put16(p + 0, sat16(l->accum_pcvs));
    be_put16(p + 2, sat16(l->accum_lcvs));
    be_put16(p + 4, sat16(l->accum_slips));
    be_put16(p + 6, sat16(l->accum_ebits));
}

}  // namespace

extern "C" void framer_put_stats(UINT8 *p, const QzT1E1Stats *s)
{
    be_put16(p + 0, s->errSecs);
    be_put16(p + 2, s->lineErrSecs);
    be_put16(p + 4, s->burstyErrSecs);
    be_put16(p + 6, s->severlyErrSecs);
    be_put16(p + 8, s->unaSecs);
    p[10] = s->slipSecs;
    p[11] = s->lofCnt;
}

extern "C" void framer_build_perf15(const FRTASK_LINEINFO *l, UINT32 k, UINT8 *m)
{
    memset(m, 0, FRTASK_PERF15_BYTES);
    put_header(m, T1E1_NOTIF_15MIN, l->framer_num);
    framer_put_stats(m + 4, &l->stats[k % QZT1E1_HISTORY]);
    put_counts(m + 16, l);
}

extern "C" void framer_build_perf24(const FRTASK_LINEINFO *l, UINT32 k, UINT8 *m)
{
    memset(m, 0, FRTASK_PERF24_BYTES);
    put_header(m, T1E1_NOTIF_24HR, l->framer_num);
    UINT32 held = l->intervals > QZT1E1_HISTORY ? QZT1E1_HISTORY : l->intervals;
    be_put16(m + 4, (UINT16)held);
    // a full ring starts with the freshly cleared current interval and ends with interval k
    UINT32 first = held == QZT1E1_HISTORY ? (k + 1) % QZT1E1_HISTORY : 0;
    for (UINT32 i = 0; i < QZT1E1_HISTORY; i++)
        framer_put_stats(m + 8 + QZT1E1_STATS_BYTES * i,
                         &l->stats[(first + i) % QZT1E1_HISTORY]);
    QzT1E1Stats sum;
    memset(&sum, 0, sizeof sum);
    for (UINT32 i = 0; i < held; i++)
        add_saturating(&sum, l->stats[i]);
    framer_put_stats(m + 8 + QZT1E1_STATS_BYTES * QZT1E1_HISTORY, &sum);
    put_counts(m + 1172, l);
}

extern "C" void framer_fifteen_minutes(void)
{
    FRTASK_CTX *t = rkot1e1 != nullptr ? rkot1e1->frtask : nullptr;
    if (t == nullptr)
        return;
    t->cnt_15min++;
    static UINT8 msg[FRTASK_PERF24_BYTES];  // the task's own: only "$framer" runs this poll
    for (UINT32 n = 1; n <= rkot1e1->framer_count && n <= T1E1_MAX_FRAMERS; n++) {
        T1E1_FRAMER *f = &rkot1e1->framer[n - 1];
        if (f->mode == T1E1_MODE_NONE)
            continue;
        FRTASK_LINEINFO *l = &t->line[n - 1];
        // the host's status and performance requests read this record from "$swi"
        framer_lock(f);
        UINT32 k = l->nextInt % QZT1E1_HISTORY;
        l->nextInt = (k + 1) % QZT1E1_HISTORY;
        memset(&l->stats[l->nextInt], 0, sizeof(QzT1E1Stats));
        if (l->intervals < QZT1E1_HISTORY)
            l->intervals++;
        l->ticks15++;
        framer_build_perf15(l, k, msg);
        framer_send_report(&l->notif_15min, SQE_PRIO_LOW, msg, FRTASK_PERF15_BYTES);
        if (l->ticks15 >= QZT1E1_HISTORY) {
            l->ticks15 = 0;
            framer_build_perf24(l, k, msg);
            framer_send_report(&l->notif_24hr, SQE_PRIO_LOW, msg, FRTASK_PERF24_BYTES);
        }
        framer_unlock(f);
    }
}
