// The runtime's board services bound to the kernel: descriptors, virtual sockets, the log path,
// general memory and pools, task timers and the task's service queue.

#include "ss7/ss_rt.h"

#include "rko/cmd.h"
#include "rko/gpmem.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/qzlog.h"
#include "rko/restype.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "rko/vsock.h"

#include <string.h>

namespace {

U32 kPoolCreate(void **key, U32 payload, const char *name)
{
    return rxtxd_pool_create(key, payload, nullptr, const_cast<char *>(name));
}

U32 kSockCreate(U32 *h, const char *name) { return vsockCreate(const_cast<char *>(name), h, 0); }

U32 kSetTxLimit(U32 h, U32 limit) { return vsockSetProperty(h, VSOCK_PROP_MAX_TX_OUT, &limit); }

// Attaches with a single demux value. Clearing the structure first leaves its other entries
// unmarked. Note that vsockAttach takes the key before the address.
U32 kAttach(U32 h, U32 type, const char *res, U32 demux, U32 key, SsNotif notif)
{
    RESADDR a;
    memset(&a, 0, sizeof a);
    a.flags = RESA_SINGLEADDR;
    a.demuxAddr[0].demuxValue = demux;
    a.demuxAddr[0].flags = DEMUX_VALUE_USED;
    return vsockAttach(h, type, const_cast<char *>(res), key, &a, notif, 0);
}

U32 kEnable(U32 h) { return vsockEnable(h, 0); }
U32 kTx(U32 h, RXTXD *fr) { return vsockTx(h, fr, 0); }

U32 kRxPool(U32 h, U32 payload, const char *name, U32 maxHeld, POOLPARM *parm)
{
    return vsockCreateRXPool(h, payload, parm, const_cast<char *>(name), maxHeld);
}

// The board IP stack's route-change service is not part of this kernel: refused, so that the
// runtime reports it rather than believing the registration took.
U32 kIpRouteReg(U32, U32) { return RKO_STATUS(0x0C, 0x02); }

// The text goes through %s so that a percent sign in it is not read as a format.
void kPrint(const char *t) { rko_printf("%s", t); }
void kTrace(const char *t) { rko_trace(t, static_cast<UINT32>(strlen(t)), 0, 0); }
void kHold() { rko_task_hold(rko_task_getcurr(), nullptr); }
void *kMemAlloc(U32 size) { return mem_alloc_z(size, 0); }
U32 kMemFree(void *p) { return free_mem(p); }

// The kernel timer passes back one user key, so this record holds both the function and its
// argument. It must live as long as the timer.
struct KTimer {
    GPTIMER *g;
    void (*fn)(void *);
    void *arg;
};

void kFired(GPTIMER *, void *userkey)
{
    KTimer *t = static_cast<KTimer *>(userkey);
    t->fn(t->arg);
}

// Returns 0 on success and 1 when either allocation fails, with the record freed again if there is
// no timer. A caller that passes a null timer, as the heartbeat does, gets no handle and so cannot
// stop it later.
U32 kTimerStart(U32 ms, void (*fn)(void *), void *arg, void **timer)
{
    KTimer *t = static_cast<KTimer *>(mem_alloc_z(sizeof(KTimer), 0));
    if (t == nullptr)
        return 1;
    t->fn = fn;
    t->arg = arg;
    GPTIMER *g = timer_create(t, kFired);
    if (g == nullptr) {
        free_mem(t);
        return 1;
    }
    t->g = g;
    timer_start(g, ms, 1);
    if (timer != nullptr)
        *timer = t;
    return 0;
}

// Destroying a running timer absorbs expiries still in flight: fn is never called again.
U32 kTimerStop(void *timer)
{
    KTimer *t = static_cast<KTimer *>(timer);
    if (t == nullptr)
        return 1;
    // The timer must go first: kFired reads the record, which may be freed only when no expiry can
    // reach it.
    timer_destroy(t->g);
    return free_mem(t);
}

// Carries the runtime's callback and key through the kernel's single user key, as KTimer does for
// timers.
struct KPoolCb {
    void (*cb)(void *, U32);
    void *userkey;
};

// Drops the kernel's first argument, which the runtime's callback does not take, and puts back the
// caller's own key.
void kPoolState(void *, void *userkey, UINT32 state)
{
    KPoolCb *c = static_cast<KPoolCb *>(userkey);
    c->cb(c->userkey, state);
}

// The callback record belongs to the pool once pool_create succeeds, because state reports read it
// from then on. It is freed here only when the pool could not be made.
void *kPoolNew(U32 size, U32 bufcnt, const POOLTABLE *tbl, void (*cb)(void *, U32), void *userkey,
               const char *name)
{
    KPoolCb *c = static_cast<KPoolCb *>(mem_alloc_z(sizeof(KPoolCb), 0));
    if (c == nullptr)
        return nullptr;
    // Filled in before pool_create, so the record is complete by the time the kernel can call
    // back.
    c->cb = cb;
    c->userkey = userkey;
    POOLPARM parm;
    memset(&parm, 0, sizeof parm);
    parm.bufcnt = bufcnt;
    parm.userkey = c;
    parm.ptable = *tbl;
    parm.callback = kPoolState;
    parm.hastable = 0; // as the layers' pools are made: no state table
    void *p = pool_create(size, 0, &parm, name);
    if (p == nullptr)
        free_mem(c);
    return p;
}

void *kPoolGet(void *pool) { return pool_alloc_z(pool); }

// Handles at most one queue element per call and returns at once if the read gives none.
void kServeOnce()
{
    TASK_SQE *e = rko_svcq_read();
    if (e != nullptr)
        rko_svcq_rcvd(e);
}

// Updates the values that change while running. If the system information is missing, the previous
// time is kept.
void kRefresh(SsBoard *b)
{
    volatile SYSINFO *si = cmdGetSysinfo();
    if (si != nullptr) {
        b->bootMsecs = si->time.boot_msecs;
        b->now.month = static_cast<U8>(si->time.systime.month);
        b->now.day = static_cast<U8>(si->time.systime.day);
        // The year is kept as an offset from 1900 to fit one octet: 1999 becomes 99, and 2155 is
        // the last year that fits.
        b->now.year = static_cast<U8>(si->time.systime.year - 1900);
        b->now.hour = static_cast<U8>(si->time.systime.hour);
        b->now.min = static_cast<U8>(si->time.systime.min);
        b->now.sec = static_cast<U8>(si->time.systime.sec);
    }
    MEM_INFO mi;
    memset(&mi, 0, sizeof mi);
    mi.infotype = 1;
    if (rko_memory_info(&mi) == 0) {
        b->memAvail = mi.bytes_avail;
        b->memTotal = mi.bytes_total;
    } else {
        // A zero total marks the memory figures as unavailable; memAvail still holds its previous
        // value.
        b->memTotal = 0;
    }
}

// Filled by position, so the order must follow the members of SsIo. Two entries with the same
// signature could be swapped without a compile error.
const SsIo kIo = {
    kPoolCreate,
    rxtxd_allocate,
    rxtxd_deallocate,
    rxtxd_add_header,
    rxtxd_remove_header,
    kSockCreate,
    kSetTxLimit,
    kAttach,
    kEnable,
    vsockDestroy,
    kTx,
    kRxPool,
    vsockFindMailbox,
    kIpRouteReg,
    rko_alarm,
    kPrint,
    kTrace,
    kHold,
    kMemAlloc,
    kMemFree,
    kTimerStart,
    kTimerStop,
    kPoolNew,
    kPoolGet,
    kServeOnce,
    kRefresh,
    nobj_find,
};

} // namespace

const SsIo *ssKernelIo(void) { return &kIo; }

// Clears the structure first, so whatever the kernel cannot supply reads as zero. The fixed facts
// are read once here, and kRefresh adds those that change.
void ssKernelBoard(SsBoard *b)
{
    memset(b, 0, sizeof *b);
    TCB *t = rko_task_getcurr();
    if (t != nullptr) {
        memcpy(b->taskName, t->taskname, 8);
        b->taskOpts = t->cmd_options;
    }
    // The copy above moves exactly eight octets with no terminator, so the ninth is set here; with
    // no current task the name is then empty.
    b->taskName[8] = 0;
    volatile SYSINFO *si = cmdGetSysinfo();
    if (si != nullptr) {
        b->board = si->general.cpnum;
        b->numSs7Links = si->general.num_ss7_links;
        b->ethCount = si->general.eth_count;
        b->kernelVer = si->kernel.kernel_ver;
        b->kernelRev = si->kernel.kernel_rev;
        // the mate's IPv4 address, when the IP stack has one
        if (si->ip.mateIpAddr.addrType == 0x44444444u)
            b->mateIpAddr = si->ip.mateIpAddr.u[0];
    }
    kRefresh(b);
}
