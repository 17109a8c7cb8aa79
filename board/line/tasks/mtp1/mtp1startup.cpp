// MTP1 start-up, run by the first mtp1CommAttach in the attaching task: the information block,
// resource type 18 with one hardware resource per MCC (created, attached and enabled here, so
// that their events belong to this task), the console set and the once-a-second packet rates.
#include <stdio.h>
#include <string.h>

#include "mtp1_int.h"
#include "rko/mtp1info.h"
#include "rko/gpmem.h"
#include "rko/kcmd.h"
#include "rko/klog.h"
#include "rko/qe.h"
#include "rko/rkoctx.h"
#include "rko/ss7hw.h"
#include "rko/task.h"
#include "rko/timer.h"

namespace {

const UINT32 kPerfBuckets = 16;

// counters at the last bucket fill, per PKTPERF record
struct PerfSeen {
    UINT32 rx;
    UINT32 tx;
};
PerfSeen g_seen[2];

void fill_buckets(PKTPERF *perf, PerfSeen *seen, UINT32 idx)
{
    UINT32 rx = perf->rxCounter, tx = perf->txCounter;
    perf->rxPerfBuckets[idx] = rx - seen->rx;
    perf->txPerfBuckets[idx] = tx - seen->tx;
    seen->rx = rx;
    seen->tx = tx;
    perf->perfIdx = idx;
}

// Once a second in the owner task: the rate of the second just ended goes into the next bucket.
void perf_tick(GPTIMER *, void *)
{
    MTP1INFO *info = mtp1InfoGet();
    if (info == nullptr)
        return;
    UINT32 idx = (info->isrPktPerf.perfIdx + 1) % kPerfBuckets;
    fill_buckets(&info->isrPktPerf, &g_seen[0], idx);
    fill_buckets(&info->taskPktPerf, &g_seen[1], idx);
}

}  // namespace

extern "C" UINT32 registerMTP1Resources(void)
{
    MTP1INFO *info = mtp1InfoGet();
    UINT32 st = registerResource(RESTYPE_SS7HW, ss7hwCreate, nullptr, rko_task_getcurr(),
                                 &info->ss7hwResList, &info->ss7hwVsockList);
    if (st != 0)
        rko_log("registerMTP1Resources", "register of SS7 resource failed [0x%08X]", st);
    return st;
}

extern "C" UINT32 startMTP1Resources(void)
{
    static const char fn[] = "startMTP1Resources";
    UINT32 mccs = qeGetMccCount();
    if (mccs > SS7HW_MAX_RES)
        mccs = SS7HW_MAX_RES;
    UINT32 h[SS7HW_MAX_RES] = {};
    for (UINT32 m = 0; m < mccs; m++) {
        char name[24];
        snprintf(name, sizeof name, SS7HW_NAME_PREFIX "%u", m + 1);
        SS7HWCFG cfg;
        cfg.cpBase = rkoctx.cpBase;
        cfg.ss7Num = m;
        cfg.numChannels = qeGetMccChCount() / 2;
        UINT32 st = createResource(name, RESTYPE_SS7HW, &cfg, &h[m]);
        if (st != 0) {
            rko_log(fn, "SS7 resource create failed [0x%08X] (MCC %u)", st, m + 1);
            return st;
        }
        static_cast<SS7HWPRIV *>(res_from_handle(h[m])->pResPrivate)->thisMccNum = m;
    }
    for (UINT32 m = 0; m < mccs; m++) {
        RESCTX *r = res_from_handle(h[m]);
        UINT32 st = 0, hAttach = 0;
        char empty[1] = "";
        r->resAttach(h[m], empty, nullptr, &hAttach, &st);
        if (st != 0) {
            rko_log(fn, "SS7 resource attach failed [0x%08X] (MCC %u)", st, m + 1);
            return st;
        }
        r->resEnable(h[m], &st);
        if (st != 0) {
            rko_log(fn, "SS7 resource enable failed [0x%08X] (MCC %u)", st, m + 1);
            return st;
        }
    }
    return 0;
}

extern "C" UINT32 mtp1Startup(void)
{
    static const char fn[] = "mtp1Startup";
    mtp1TCB = rko_task_getcurr();
    // the block, its log stopped until the console orders it to run
    UINT32 st = mtp1InfoCreate();
    if (st != 0)
        return st;
    st = registerMTP1Resources();
    if (st != 0) {
        rko_log(fn, "Register MTP1 Resources Error: 0x%08X", st);
        return st;
    }
    st = startMTP1Resources();
    if (st != 0) {
        rko_log(fn, "Start MTP1 Resources Error: 0x%08X", st);
        return st;
    }
    mtp1_cmds();
    GPTIMER *t = timer_create(nullptr, perf_tick);
    if (t != nullptr)
        timer_start(t, 1000, 1);
    else
        rko_log(fn, "no timer for the packet rates");
    mtp1LogEntry(0, MTP1_EV_INIT, 0, nullptr, nullptr, 0, 0, 0);
    return 0;
}
