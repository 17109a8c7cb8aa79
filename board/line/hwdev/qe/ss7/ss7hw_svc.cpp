// The hardware resource's three service events, all in the MTP1 owner task: the service event
// that drains both work rings the MCC interrupt handler fills, the transmit clean-up that hands
// back what a ring reset took off, and the global reset after an MCC error.
#include "rko/mtp1info.h"
#include "plat/ram.h"
#include "rko/qe.h"
#include "rko/ss7hw.h"
#include "rko/ss7lev1.h"
#include "rko/svcq.h"

namespace {

const UINT32 kFull = 0x80000000u;        // work-ring slot holds an entry
const UINT32 kRxSuerm = 0x10000000u;
const UINT32 kRxAerm = 0x00400000u;
const UINT32 kRxFrame = 0x00040000u;
const UINT32 kMaxPasses = 512;          // passes of one service run

SS7CTX *ctx_of(RESCTX *r)
{
    return r->lowerKey != 0 ? static_cast<SS7CTX *>(plat_ram_ptr(r->lowerKey)) : nullptr;
}

// Takes the slot at *next when it is full: clears it, advances. 0 when empty.
UINT32 take(UINT32 *ring, UINT32 *next)
{
    UINT32 e = ring[*next];
    if ((e & kFull) == 0)
        return 0;
    ring[*next] = 0;
    *next = (*next + 1) % SS7_WORK_SLOTS;
    return e;
}

bool full(const UINT32 *ring, UINT32 next)
{
    return (ring[next] & kFull) != 0;
}

UINT32 port_of(const char *fn, SS7CTX *ctx, SS7HWPRIV *p, UINT32 entry)
{
    return ss7Lev1PortNum(fn, ctx, qeMccChanFromInt(p->thisMccNum, entry));
}

}  // namespace

extern "C" void ss7hwRxNotif(RESCTX *r, RXTXD *rxtxd)
{
    SS7HWPRIV *p = static_cast<SS7HWPRIV *>(r->pResPrivate);
    p->stats.svcRx++;
    r->rxFrames++;
    r->rxBytes += rxtxd->length;
    mtp1CommRxNotif(rxtxd->ifNum, rxtxd, 0);
}

extern "C" void ss7ServiceEvent(void *userkey)
{
    RESCTX *r = static_cast<RESCTX *>(userkey);
    SS7CTX *ctx = ctx_of(r);
    if (ctx == nullptr)
        return;
    SS7HWPRIV *p = static_cast<SS7HWPRIV *>(r->pResPrivate);
    SS7_WORK_RING *w = &p->workRing;
    bool progress;
    UINT32 passes = 0;
    do {
        // under a load that never lets up the run yields after a bounded number of passes and
        // queues itself again, so that the owner's timers and other elements get their turn
        if (++passes > kMaxPasses) {
            rko_trigger_event(p->svcEvent);
            return;
        }
        progress = false;
        // transmit: one entry may complete several BDs, in ring order
        if (p->txEntry == 0)
            p->txEntry = take(w->txRing, &w->txNextOut);
        if (p->txEntry != 0) {
            RXTXD *d = ss7Lev1TxComplete(ctx, p->txEntry);
            if (d != nullptr) {
                p->stats.svcTx++;
                ss7hwTxComplete(r, d, 0);
                progress = true;
            } else {
                p->txEntry = 0;
                progress = full(w->txRing, w->txNextOut);
            }
        }
        // receive: monitor events first, then the frames
        if (p->rxEntry == 0)
            p->rxEntry = take(w->rxRing, &w->rxNextOut);
        if (p->rxEntry == 0)
            continue;
        if (p->rxEntry & kRxSuerm) {
            p->rxEntry &= ~kRxSuerm;
            mtp1CommSuermNotif(port_of("serviceEvent[SUERM]", ctx, p, p->rxEntry));
            progress = true;
        } else if (p->rxEntry & kRxAerm) {
            p->rxEntry &= ~kRxAerm;
            mtp1CommAermNotif(port_of("serviceEvent[AERM]", ctx, p, p->rxEntry));
            progress = true;
        } else if (p->rxEntry & kRxFrame) {
            RXTXD *d = ss7Lev1Rx(ctx, p->rxEntry);
            if (d != nullptr) {
                ss7hwRxNotif(r, d);
                progress = true;
            } else {
                p->rxEntry = 0;
                progress = progress || full(w->rxRing, w->rxNextOut);
            }
        } else {
            p->rxEntry = 0;
            progress = progress || full(w->rxRing, w->rxNextOut);
        }
    } while (progress);
}

extern "C" void ss7hwCleanTxService(void *userkey)
{
    RESCTX *r = static_cast<RESCTX *>(userkey);
    SS7CTX *ctx = ctx_of(r);
    SS7HWPRIV *p = static_cast<SS7HWPRIV *>(r->pResPrivate);
    p->stats.stuckTx++;
    if (ctx == nullptr)
        return;
    MTP1INFO *info = mtp1InfoGet();
    RXTXD *d;
    while ((d = ss7Lev1CleanupTx(ctx)) != nullptr) {
        if (info != nullptr)
            info->taskPktPerf.txCounter++;
        ss7hwTxComplete(r, d, MTP1_ERR_TX_ABORTED);
    }
}

extern "C" void ss7hwRstService(void *userkey)
{
    RESCTX *r = static_cast<RESCTX *>(userkey);
    SS7CTX *ctx = ctx_of(r);
    static_cast<SS7HWPRIV *>(r->pResPrivate)->stats.svcRst++;
    if (ctx != nullptr)
        ss7Lev1Reset(ctx);
}
