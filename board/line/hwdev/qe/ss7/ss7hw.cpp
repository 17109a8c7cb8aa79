// The SS7 hardware resource's create function and operation slots: attach defines the MCC's
// level-1 context with the resource's work rings and events, enable brings the MCC up, and the
// socket slots refuse, since MTP1 reaches the resource directly.
#include "rko/ss7hw.h"

#include <stddef.h>
#include <string.h>

#include "rko/mtp1info.h"
#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/rkoctx.h"
#include "rko/ss7lev1.h"
#include "rko/vsock.h"

// Indexed by the MCC number from the resource's configuration. Attach fills an entry once level 1
// is defined and detach clears it, so the port lookup in ss7Comm_GetResource yields null for an
// MCC that has not been attached yet.
RESCTX *ss7HwResTable[SS7HW_MAX_RES];

namespace {

SS7HWPRIV *priv_of(RESCTX *r)
{
    return static_cast<SS7HWPRIV *>(r->pResPrivate);
}

SS7CTX *ctx_of(RESCTX *r)
{
    return r->lowerKey != 0 ? static_cast<SS7CTX *>(plat_ram_ptr(r->lowerKey)) : nullptr;
}

// Copes with a partly created set, since attach comes here when just one of the three creations
// failed. Clearing each pointer keeps a second call from destroying an event twice.
void free_events(SS7HWPRIV *p)
{
    TASK_SQE **ev[] = {&p->svcEvent, &p->svcCleanTxEvent, &p->svcRstEvent};
    for (TASK_SQE **e : ev) {
        if (*e != nullptr)
            rko_destroy_event(*e);
        *e = nullptr;
    }
}

// Enables the MCC of an attached resource: state 1 -> 2; in state 2 only counted.
UINT32 enable_attached(const char *fn, RESCTX *r)
{
    if (r->state == RES_STATE_DISABLE) {
        UINT32 st = ss7Lev1Enable(ctx_of(r));
        if (st != 0) {
            vsockSystemError(0, st, fn, "Level 1 Enable Error");
            return st;
        }
        // Reached only when level 1 reported success; a failure leaves state and enaCount as they
        // were, so the enable can be repeated.
        r->state = RES_STATE_ACTIVE;
    } else if (r->state != RES_STATE_ACTIVE) {
        vsockSystemError(0, MTP1_ERR_STATE, fn, "Invalid State");
        return MTP1_ERR_STATE;
    }
    // ss7hwDisable counts this down again. After two enables the first disable takes the count
    // from 2 to 1 and returns, and the second reaches 0 and stops the MCC.
    r->enaCount++;
    return 0;
}

}  // namespace

extern "C" void ss7hwAttach(UINT32 h, char *, RESADDR *, UINT32 *hAttach, UINT32 *status)
{
    static const char fn[] = "ss7hwAttach";
    RESCTX *r = checkResource(fn, h, RES_STATE_CREATED, 0, status);
    if (r == nullptr)
        return;
    SS7HWPRIV *p = priv_of(r);
    // Must precede ss7Lev1Define, which registers the interrupt handler that writes into this
    // ring. The held txEntry and rxEntry are dropped too, as they would belong to a previous
    // context.
    memset(&p->workRing, 0, sizeof p->workRing);
    p->txEntry = 0;
    p->rxEntry = 0;
    // The events exist before the context because level 1 stores their pointers and the interrupt
    // handler triggers them. Each service function gets r back as its user key.
    p->svcEvent = rko_create_event(SS7HW_SVC_PRIO, r, ss7ServiceEvent);
    p->svcCleanTxEvent = rko_create_event(SS7HW_CLEANTX_PRIO, r, ss7hwCleanTxService);
    p->svcRstEvent = rko_create_event(SS7HW_RST_PRIO, r, ss7hwRstService);
    if (p->svcEvent == nullptr || p->svcCleanTxEvent == nullptr || p->svcRstEvent == nullptr) {
        free_events(p);
        vsockSystemError(0, MTP1_ERR_REFUSED, fn, "Error: Creating service Event(s)");
        *status = MTP1_ERR_REFUSED;
        return;
    }
    SS7CONFIG cfg;
    memset(&cfg, 0, sizeof cfg);
    cfg.maxRxTx = SS7HW_MAX_RXTX;
    cfg.numChannels = p->ss7HwCfg.numChannels;
    cfg.mccNum = p->ss7HwCfg.ss7Num;
    cfg.cpBase = p->ss7HwCfg.cpBase;
    cfg.workRing = &p->workRing;
    SS7CTX *ctx = ss7Lev1Define(&cfg, p->svcEvent, p->svcCleanTxEvent, p->svcRstEvent);
    if (ctx == nullptr) {
        free_events(p);
        vsockSystemError(0, MTP1_ERR_REFUSED, fn, "Level 1 Define Error");
        *status = MTP1_ERR_REFUSED;
        return;
    }
    // Both are needed by the loop below: enable_attached finds the context through lowerKey and
    // refuses a resource still in the created state.
    r->lowerKey = plat_ram_addr(ctx);
    r->state = RES_STATE_DISABLE;
    *status = 0;
    // an enable asked for before the attach is carried out now
    for (; p->enablePending != 0; p->enablePending--) {
        // With three enables pending, the first pass starts the MCC and the other two only raise
        // enaCount, so three matching disables are needed to stop it.
        if (enable_attached(fn, r) != 0) {
            vsockSystemError(0, MTP1_ERR_STATE, fn, "Enable Resource Failure");
            // Without this the leftover count would be replayed by a later attach. The attach
            // itself still succeeds and leaves the resource disabled.
            p->enablePending = 0;
            break;
        }
    }
    if (p->ss7HwCfg.ss7Num < SS7HW_MAX_RES)
        ss7HwResTable[p->ss7HwCfg.ss7Num] = r;
    if (hAttach != nullptr)
        *hAttach = 0;
}

extern "C" void ss7hwDetach(UINT32 h, UINT32, UINT32 *status)
{
    static const char fn[] = "ss7hwDetach";
    RESCTX *r = checkResource(fn, h, RES_STATE_DISABLE, 1, status);
    if (r == nullptr)
        return;
    SS7HWPRIV *p = priv_of(r);
    // The context goes before the events: ss7Lev1Destroy unregisters the interrupt handler that
    // triggers them.
    UINT32 st = ss7Lev1Destroy(ctx_of(r));
    if (st != 0) {
        vsockSystemError(0, st, fn, "Level 1 Destroy Error");
        r->state = RES_STATE_STALLED;
        *status = st;
        return;
    }
    r->lowerKey = 0;
    free_events(p);
    // Comparing with r leaves the entry alone when another resource of the same MCC number has
    // taken it.
    if (p->ss7HwCfg.ss7Num < SS7HW_MAX_RES && ss7HwResTable[p->ss7HwCfg.ss7Num] == r)
        ss7HwResTable[p->ss7HwCfg.ss7Num] = nullptr;
    r->state = RES_STATE_CREATED;
    *status = 0;
}

extern "C" void ss7hwEnable(UINT32 h, UINT32 *status)
{
    static const char fn[] = "ss7hwEnable";
    RESCTX *r = checkResource(fn, h, RES_STATE_ANY, RES_LOWER_ANY, status);
    if (r == nullptr)
        return;
    if (r->lowerKey == 0 && r->state == RES_STATE_CREATED) {
        // counted; the attach carries it out
        priv_of(r)->enablePending++;
        *status = 0;
        return;
    }
    if (r->lowerKey == 0) {
        vsockSystemError(0, RES_ERR_LOWERKEY, fn, "Invalid State");
        *status = RES_ERR_LOWERKEY;
        return;
    }
    *status = enable_attached(fn, r);
}

extern "C" void ss7hwDisable(UINT32 h, UINT32 *status)
{
    static const char fn[] = "ss7hwDisable";
    RESCTX *r = checkResource(fn, h, RES_STATE_ACTIVE, 1, status);
    if (r == nullptr)
        return;
    *status = 0;
    // The first test keeps a zero count from wrapping to 0xFFFFFFFF; such a call goes on and stops
    // the MCC.
    if (r->enaCount != 0 && --r->enaCount != 0)
        return;
    UINT32 st = ss7Lev1Disable(ctx_of(r));
    if (st != 0) {
        vsockSystemError(0, st, fn, "Level 1 Disable Failure");
        r->state = RES_STATE_STALLED;
        *status = st;
        return;
    }
    r->state = RES_STATE_DISABLE;
}

extern "C" void ss7hwDestroy(UINT32 h, UINT32 *status)
{
    static const char fn[] = "ss7hwDestroy";
    RESCTX *r = checkResource(fn, h, RES_STATE_CREATED, 0, status);
    if (r == nullptr)
        return;
    SS7HWPRIV *p = priv_of(r);
    MTP1INFO *info = mtp1InfoGet();
    // Searched by pointer because ss7hwCreate takes the first free slot, whose index need not be
    // the MCC number.
    for (UINT32 i = 0; info != nullptr && i < SS7HW_MAX_RES; i++) {
        if (info->ss7hwres[i] == r)
            info->ss7hwres[i] = nullptr;
    }
    free_mem(p);
    r->pResPrivate = nullptr;
    destroyResource(r->resType, h);
    *status = 0;
}

extern "C" void ss7hwEnableVSock(UINT32, UINT32, UINT32 *status)
{
    vsockSystemError(0, MTP1_ERR_VSOCK, "ss7hwEnableVSock", "VSOCK access disabled (tightly coupled)");
    *status = MTP1_ERR_VSOCK;
}

extern "C" void ss7hwDisableVSock(UINT32, UINT32, UINT32 *status)
{
    vsockSystemError(0, MTP1_ERR_VSOCK, "ss7hwDisableVSock", "VSOCK access disabled (tightly coupled)");
    *status = MTP1_ERR_VSOCK;
}

extern "C" UINT32 ss7hwCreate(void *res, void *param)
{
    static const char fn[] = "ss7hwCreate";
    RESCTX *r = static_cast<RESCTX *>(res);
    r->resTx = ss7hwTx;
    r->resAttach = ss7hwAttach;
    r->resDetach = ss7hwDetach;
    r->resEnable = ss7hwEnable;
    r->resDisable = ss7hwDisable;
    r->resDestroy = ss7hwDestroy;
    r->resEnableVSock = ss7hwEnableVSock;
    r->resDisableVSock = ss7hwDisableVSock;
    r->resCmpltVSock = nullptr;
    r->resInfo = infoResourceUnsupported;
    // Zeroed memory matters: ss7hwEnable may increment enablePending before an attach has run.
    SS7HWPRIV *p = static_cast<SS7HWPRIV *>(mem_alloc_z(sizeof(SS7HWPRIV), 0));
    if (p == nullptr) {
        vsockSystemError(0, MTP1_ERR_NO_MEMORY, fn, "Private Area Memory Alloc Failure");
        return MTP1_ERR_NO_MEMORY;
    }
    // Copied by value, so the caller's structure is not needed afterwards. A null param leaves
    // zeros, which select MCC 0.
    if (param != nullptr)
        p->ss7HwCfg = *static_cast<SS7HWCFG *>(param);
    gplq_init_own(&p->rxtxdQue, "SS7HW TXs bound for SS7", RXTXD_TXD_ID, offsetof(RXTXD, resLinks),
                  offsetof(RXTXD, resLinksOwner));
    r->pResPrivate = p;
    MTP1INFO *info = mtp1InfoGet();
    if (info == nullptr) {
        // Neither this nor a full table fails the creation; attach and the port lookup work
        // through ss7HwResTable instead.
        rko_log(fn, "RKOCTX MTP1INFO pointer not set");
        return 0;
    }
    for (UINT32 i = 0; i < SS7HW_MAX_RES; i++) {
        if (info->ss7hwres[i] == nullptr) {
            info->ss7hwres[i] = r;
            return 0;
        }
    }
    rko_log(fn, "ERROR: Too many hardware resources created");
    return 0;
}
