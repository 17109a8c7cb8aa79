// System services of the layers: periodic timers, static memory and layer pools, memory
// figures, date and time, system information, alarms and point-code texts.

#include "ss_rtint.h"

#include "rko/fmt.h"

#include <stdio.h>
#include <string.h>

// A registered timer, found again by what it was registered with.
struct SsTmr {
    // Links the timers into a list headed by ssRt.timers, which SDeregTmr searches.
    SsTmr *next;
    Ent ent;
    Inst inst;
    // Counted in tenths of a second: SRegTmr multiplies it by 100 for timerStart, so 10 asks for
    // 1000 ms.
    S16 period;
    PFS16 fn;
    void *handle; // the board's timer
};

namespace {

// The board hands back the SsTmr given to timerStart, so that block has to live for as long as its
// timer can fire.
void tmrFired(void *arg) { static_cast<SsTmr *>(arg)->fn(); }

// Called by the board when a pool changes state. It turns the change into an EVTSSPOOL message for
// the layer recorded in the pool's descriptor. With no Buffer to be had, the change goes
// unreported.
void poolState(void *userkey, U32 state)
{
    // SCreatePool passed the pool's index in place of a pointer. Index 0 is never given to a
    // created pool, so it is refused along with any index beyond the table.
    U32 idx = static_cast<U32>(reinterpret_cast<uintptr_t>(userkey));
    if (idx == 0 || idx >= SS_NUM_POOLS)
        return;
    POOLDESC &d = ssRt.pools[idx];
    Buffer *m;
    if (SGetMsgIdx(0, 0, &m, 100) != ROK)
        return;
    // Packing puts each field in front of the last, so the layer reads them in reverse: userkey,
    // pool index, state. The six octets fit in the header room of 100 asked for above.
    SPkU8(static_cast<U8>(state), m);
    SPkU8(static_cast<U8>(idx), m);
    SPkU32(static_cast<U32>(reinterpret_cast<uintptr_t>(d.userkey)), m);
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.event = EVTSSPOOL;
    ssCallLayer(d.lcb, &pst, m);
}

void refresh()
{
    // The hook is optional. Without it the callers go on with the figures already in ssRt.brd.
    if (ssRt.io->refresh != nullptr)
        ssRt.io->refresh(&ssRt.brd);
}

} // namespace

extern "C" {

// Allocates the record, starts the board's timer on it and links it in only once both have worked,
// so a failure leaves the list as it was.
S16 SRegTmr(Ent ent, Inst inst, S16 period, PFS16 tmrFnct)
{
    if (tmrFnct == nullptr || period <= 0)
        return RFAILED;
    SsTmr *t = static_cast<SsTmr *>(ssRt.io->memAlloc(sizeof(SsTmr)));
    void *handle = nullptr;
    // The order matters: timerStart is not reached when the allocation failed, and the record is
    // freed below only if it exists.
    if (t == nullptr ||
        ssRt.io->timerStart(static_cast<U32>(period) * 100, tmrFired, t, &handle) != 0) {
        if (t != nullptr)
            ssRt.io->memFree(t);
        // The layer is told and decides; its task runs on.
        ssAlarm(SS_AL_FATAL, 3, "timer_create failed");
        return RFAILED;
    }
    *t = {ssRt.timers, ent, inst, period, tmrFnct, handle};
    // New timers go in front, so of two identical registrations SDeregTmr finds the later one
    // first.
    ssRt.timers = t;
    return ROK;
}

// All four values must match those given to SRegTmr. One call removes one timer, even when several
// match.
S16 SDeregTmr(Ent ent, Inst inst, S16 period, PFS16 tmrFnct)
{
    for (SsTmr **pp = &ssRt.timers; *pp != nullptr; pp = &(*pp)->next) {
        SsTmr *t = *pp;
        if (t->ent != ent || t->inst != inst || t->period != period || t->fn != tmrFnct)
            continue;
        // If the timer can't be stopped, the record stays linked and allocated, because the timer
        // may still fire with it as its argument.
        if (ssRt.io->timerStop(t->handle) != 0)
            return RFAILED;
        *pp = t->next;
        ssRt.io->memFree(t);
        return ROK;
    }
    return RFAILED;
}

S16 SGetDBuf(Region, Pool pool, Buffer **bufPtr)
{
    if (bufPtr == nullptr)
        return RFAILED;
    *bufPtr = nullptr;
    // Pool 0 is general memory. Its Buffer gets its header here and starts out empty, with
    // defPrefix octets of header room.
    if (pool == 0) {
        Buffer *b = static_cast<Buffer *>(ssRt.io->memAlloc(sizeof(Buffer)));
        if (b == nullptr) {
            ssHold();
            return RFAILED;
        }
        b->bufferHdr.buftype = SS_BUF_GENMEM;
        b->bufferHdr.bufLen = SS_BUF_DATA;
        b->start = b->end = static_cast<S16>(defPrefix);
        *bufPtr = b;
        return ROK;
    }
    // Other pools must have been made by SCreatePool; a null key marks an unused slot. Their block
    // is passed on as poolGet returned it, and an empty pool answers RFAILED without a hold.
    if (pool >= SS_NUM_POOLS || ssRt.pools[pool].key == nullptr)
        return RFAILED;
    *bufPtr = static_cast<Buffer *>(ssRt.io->poolGet(ssRt.pools[pool].key));
    return *bufPtr != nullptr ? ROK : RFAILED;
}

S16 SPutDBuf(Region, Pool, Buffer *buf)
{
    // The pool argument is not looked at: Buffers of every pool go back through memFree. Null is
    // accepted, and a block memFree refuses leads to ssHold.
    if (buf != nullptr && ssRt.io->memFree(buf) != 0)
        ssHold();
    return ROK;
}

// Both calls succeed without doing anything, and the caller's Pool is left unwritten.
S16 SGetSMem(Region, Size, Pool *) { return ROK; }
S16 SPutSMem(Region, Pool) { return ROK; }

S16 SCreatePool(Ent entId, U16 size, S16 maxbuf, const PTABLE *ptable, void *userkey, Pool *poolid,
                Region, const U8 *name)
{
    // The search starts at 1 because SGetDBuf takes pool 0 as general memory. The first slot with
    // a null key is used.
    U32 idx = 1;
    while (idx < SS_NUM_POOLS && ssRt.pools[idx].key != nullptr)
        idx++;
    if (idx >= SS_NUM_POOLS || poolid == nullptr)
        return RFAILED;
    POOLTABLE tbl;
    // Without a ptable every threshold stays zero.
    memset(&tbl, 0, sizeof tbl);
    if (ptable != nullptr)
        for (int i = 0; i < POOL_STATES; i++) {
            tbl.event[i].alloc = static_cast<U16>(ptable->threshold[i].onset);
            tbl.event[i].free = static_cast<U16>(ptable->threshold[i].abatement);
        }
    // The slot's index travels as the callback's argument, which lets poolState find the
    // descriptor again.
    void *key = ssRt.io->poolNew(size, static_cast<U32>(maxbuf), &tbl, poolState,
                                 reinterpret_cast<void *>(static_cast<uintptr_t>(idx)),
                                 reinterpret_cast<const char *>(name));
    if (key == nullptr) {
        // A null name has a text of its own, since %s must not be given a null pointer.
        if (name != nullptr)
            ssAlarm(SS_AL_FATAL, 3,
                    "pool create failed [entId=$%X, size=%d, maxbuf=%d, ptable=$%lX, name=%s]",
                    entId, size, maxbuf,
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ptable)),
                    reinterpret_cast<const char *>(name));
        else
            ssAlarm(SS_AL_FATAL, 3,
                    "pool create failed [entId=$%X, size=%d, maxbuf=%d, ptable=$%lX, name=NULL]",
                    entId, size, maxbuf,
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ptable)));
        return RFAILED;
    }
    POOLDESC &d = ssRt.pools[idx];
    d.key = key;
    d.size = size;
    d.userkey = userkey;
    // Pool events go to the layer that heads the list at this moment, whatever entId says.
    d.lcb = static_cast<LCB *>(ssRt.lcbs.head);
    *poolid = static_cast<Pool>(idx);
    return ROK;
}

S16 SChkRes(Region, Pool, Status *status)
{
    refresh();
    // Below 100 the division memTotal / 100 gives 0, which would then be the divisor. With 5000 of
    // 10000 free the result is 5000 / 100 / 10 = 5, that is, tenths of the memory.
    if (status == nullptr || ssRt.brd.memTotal < 100)
        return RFAILED;
    *status = static_cast<Status>(ssRt.brd.memAvail / (ssRt.brd.memTotal / 100) / 10);
    return ROK;
}

S16 SChkResExt(Region, Pool, U32 *memUnitsAvail, U32 *bytesPerUnit, U16 *memPctAvail, QLen *msgQLen)
{
    refresh();
    // Nothing is written unless all four pointers are given. A unit is one octet, so 5000 of 10000
    // free gives 5000 units and 50 percent.
    if (ssRt.brd.memTotal < 100 || memUnitsAvail == nullptr || bytesPerUnit == nullptr ||
        memPctAvail == nullptr || msgQLen == nullptr)
        return RFAILED;
    *memUnitsAvail = ssRt.brd.memAvail;
    *bytesPerUnit = 1;
    *memPctAvail = static_cast<U16>(ssRt.brd.memAvail / (ssRt.brd.memTotal / 100));
    *msgQLen = 0;
    return ROK;
}

S16 SGetDateTime(DateTime *dt)
{
    refresh();
    if (dt == nullptr)
        return RFAILED;
    *dt = ssRt.brd.now;
    // Tenths are always reported as zero, so times within the same second can't be told apart.
    dt->tenths = 0;
    return ROK;
}

S16 SGetSysTime(Ticks *sysTime)
{
    // The result counts tenths of a second: a bootMsecs of 12345 gives 123.
    refresh();
    if (sysTime == nullptr)
        return RFAILED;
    *sysTime = ssRt.brd.bootMsecs / 100;
    return ROK;
}

S16 SGetSysInfo(SSysInfo *p)
{
    if (p == nullptr)
        return RFAILED;
    // Fields not set below read as zero. Unlike the time and memory calls, this one does not
    // refresh the board's figures first.
    memset(p, 0, sizeof *p);
    p->osType = 1;
    p->osVersionMajor = ssRt.brd.kernelVer;
    p->osVersionMinor = ssRt.brd.kernelRev;
    p->options = ssRt.brd.taskOpts;
    return ROK;
}

void *SGetNamedRegion(const char *name)
{
    // Also answers null before the runtime has its board calls, or when the board offers no
    // lookup.
    if (name == nullptr || ssRt.io == nullptr || ssRt.io->namedFind == nullptr)
        return nullptr;
    return ssRt.io->namedFind(2, name); // the kernel's named objects of the memory kind
}

ProcId SFndProcId(void) { return 0; }
U32 SGetTaskOpts(void) { return ssRt.brd.taskOpts; }
U32 SGetNumSs7Links(void) { return ssRt.brd.numSs7Links; }
S16 SExitTsk(void) { return ROK; }
S16 SEnbInt(void) { return ROK; }
S16 SDisInt(void) { return ROK; }
S16 SAbort(void)
{
    ssHold();
    return ROK;
}

S16 sendAlarm(const char *text, U16 number)
{
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    ssAlarm(number, 0, "%s", text != nullptr ? text : "");
    return ROK;
}

// Picks the field split from fmt and pcLen, where 255 leaves the choice to fmt alone. For 0x1234,
// fmt 1 splits 3-8-3 bits into 2.70.4, and fmt 2 takes 5, 4 and 7 bits from the low end, giving
// 20.1.9. A pcLen of 1 splits into three octets under any fmt, so 0x010203 gives 1.2.3. Other
// combinations give hex only.
char *SFmtPc(U32 pc, U8 pcLen, U8 fmt)
{
    char t[48];
    unsigned long v = pc;
    if (fmt == 1 && (pcLen == 0 || pcLen == 255))
        rko_snformat(t, sizeof t, "%u.%u.%u (0x%lx)", (pc >> 11) & 7, (pc >> 3) & 0xFF, pc & 7, v);
    else if (fmt == 2 && (pcLen == 2 || pcLen == 255))
        rko_snformat(t, sizeof t, "%u.%u.%u (0x%lx)", pc & 0x1F, (pc >> 5) & 0xF, (pc >> 9) & 0x7F,
                     v);
    else if (pcLen == 1 || (pcLen == 255 && fmt == 0))
        rko_snformat(t, sizeof t, "%u.%u.%u (0x%lx)", (pc >> 16) & 0xFF, (pc >> 8) & 0xFF,
                     pc & 0xFF, v);
    else
        rko_snformat(t, sizeof t, "0x%lx", v);
    // one module-wide buffer, overwritten by the next call
    memcpy(ssRt.fmtPc, t, sizeof ssRt.fmtPc - 1);
    // The copy takes a fixed count and may cut a long text, so the last octet is set to end the
    // string.
    ssRt.fmtPc[sizeof ssRt.fmtPc - 1] = 0;
    return ssRt.fmtPc;
}

} // extern "C"
