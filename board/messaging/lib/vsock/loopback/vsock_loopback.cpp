// The loopback resource type of the tests: frames transmitted on one socket of a resource are
// copied to the socket of the same resource that the frame's dstDemux selects.
#include "vsock_loopback.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/vsock.h"

namespace {

// Gives a resource type no hardware beneath it: loopback_register puts loopCreate in the type
// registry, and loopCreate fills each new resource with the loop handlers, a receive pool and a
// LoopPriv. A transmitted frame enters at loopTx and either goes through complete and deliver at
// once or waits on the held queue until loopback_release or loopback_take removes it. Frames made
// up by a test enter through inject and meet the receiving socket by the same hash lookup and
// notification as deliver uses. LoopPriv and the counters in RESCTX are changed without locks, so
// calls must stay in the task that registered the type.
const UINT32 kDefaultPayload = 2048;
const UINT32 kResLinks = offsetof(RXTXD, resLinks);

// The registry row keeps pointers to these two queues, not copies, so they have to outlive the
// registration. Static storage indexed by resType gives them that lifetime.
struct LoopType {
    GPLQ resQue;
    GPLQ vsockQue;
};
LoopType g_types[RES_MAX_TYPES];

struct LoopPriv {
    LOOPCFG cfg;
    void *rxPool;
    // Transmitted frames awaiting a decision, oldest at the head. They are chained through the
    // frame's own resLinks, so a held frame must not be put on another queue that uses the same
    // links.
    GPLQ held;
    UINT32 rxTaken;
    UINT32 lastTakenStatus;
    UINT32 dropped;
};

// Gives null both for a handle that checkResource refuses and for a resource without private data.
// A non-null result therefore implies that *res is valid too, which is why callers test only the
// result before they use both.
LoopPriv *priv_of(UINT32 h, const char *fn, RESCTX **res = nullptr)
{
    RESCTX *r = checkResource(fn, h, RES_STATE_ANY, RES_LOWER_ANY, nullptr);
    if (res != nullptr)
        *res = r;
    return r != nullptr ? static_cast<LoopPriv *>(r->pResPrivate) : nullptr;
}

// A copy of the frame for the socket its dstDemux names; the sender's frame is untouched.
void deliver(RESCTX *res, LoopPriv *p, RXTXD *frame)
{
    // Only the first demultiplexing value takes part in the lookup. With no match the default
    // socket, if there is one, gets the copy.
    VSOCKCTX *dst = findHashEnt(res, frame->dstDemux, 0, 0, 0);
    RXTXD *n = dst != nullptr ? rxtxd_allocate(p->rxPool) : nullptr;
    // A missing socket, an empty pool and a failed duplicate all end here. The drop is counted
    // twice, in the resource's statistics and in p->dropped for the tests, and the sender is not
    // told: complete still reports the transmission as successful.
    if (n == nullptr || rxtxd_duplicate(frame, n) != 0) {
        if (n != nullptr)
            rxtxd_deallocate(n);
        res->rxDrop++;
        res->rxDropLastReason = dst == nullptr ? VSOCK_ERR_NO_RESOURCE : VSOCK_ERR_NO_MEMORY;
        res->rxDropLastParam = frame->dstDemux;
        p->dropped++;
        return;
    }
    VSOCKCTX *src = vsock_from_handle(frame->hVSock);
    // The handle comes from the frame, so the context is believed only while it carries VSOCK_ID.
    // Otherwise srcDemux stays as the duplication left it.
    if (src != nullptr && src->vsockId == VSOCK_ID)
        n->srcDemux = src->demuxAddr.demuxAddr[0].demuxValue;
    if (p->cfg.reflect) {
        n->srcDevice = frame->dstDevice;
        n->dstDevice = frame->srcDevice;
    }
    // Counted before the notification because that hands the copy to the receiver, after which n
    // must not be read.
    res->rxFrames++;
    res->rxBytes += n->length;
    vsockNotif(vsock_handle(dst), VSOCK_NOTIF_RX, n, 0);
}

void complete(RESCTX *res, LoopPriv *p, RXTXD *frame, UINT32 status)
{
    // Only status 0 delivers. The order matters: the completion gives the frame back to its
    // sender, so the copy and the read of frame->length have to come first.
    if (status == 0) {
        deliver(res, p, frame);
        res->txFrames++;
        res->txBytes += frame->length;
    } else {
        res->txFail++;
        res->txFailLastReason = status;
    }
    vsockNotif(frame->hVSock, VSOCK_NOTIF_TXCOMPLETE, frame, status);
}

// *status tells the sender only whether the frame was accepted. The outcome arrives separately as
// VSOCK_NOTIF_TXCOMPLETE, from within this call when nothing is held, or later from
// loopback_release or loopback_take.
void loopTx(UINT32 h, RXTXD *frame, UINT32 *status)
{
    RESCTX *res;
    LoopPriv *p = priv_of(h, "loopTx", &res);
    if (p == nullptr) {
        *status = VSOCK_ERR_HANDLE;
        return;
    }
    *status = 0;
    if (p->cfg.holdTx) {
        rxtxd_txpending(frame, RXTXD_TXP_KEEP, RXTXD_TXP_QUEUED);
        ins_tail(frame, &p->held, kResLinks);
        return;
    }
    complete(res, p, frame, 0);
}

// Moves a Created resource with a clear lower key to Disable and sets the key to 1. As nothing
// lies below, the key is just a mark that later calls check, and loopDetach reverses both changes.
void loopAttach(UINT32 h, char *, RESADDR *, UINT32 *hAttach, UINT32 *status)
{
    RESCTX *r = checkResource("loopAttach", h, RES_STATE_CREATED, 0, status);
    if (r == nullptr)
        return;
    r->lowerKey = 1;
    r->state = RES_STATE_DISABLE;
    if (hAttach != nullptr)
        *hAttach = 1;
    *status = 0;
}

void loopDetach(UINT32 h, UINT32, UINT32 *status)
{
    RESCTX *r = checkResource("loopDetach", h, RES_STATE_DISABLE, 1, status);
    if (r == nullptr)
        return;
    r->lowerKey = 0;
    r->state = RES_STATE_CREATED;
    *status = 0;
}

// Enables nest. After two enables enaCount is 2; the first loopDisable leaves 1 and the resource
// Active, the second reaches 0 and returns it to Disable.
void loopEnable(UINT32 h, UINT32 *status)
{
    RESCTX *r = checkResource("loopEnable", h, RES_STATE_ANY, 1, status);
    if (r == nullptr)
        return;
    r->enaCount++;
    r->state = RES_STATE_ACTIVE;
    *status = 0;
}

void loopDisable(UINT32 h, UINT32 *status)
{
    RESCTX *r = checkResource("loopDisable", h, RES_STATE_ACTIVE, 1, status);
    if (r == nullptr)
        return;
    if (r->enaCount != 0 && --r->enaCount == 0)
        r->state = RES_STATE_DISABLE;
    *status = 0;
}

// Private data goes first because destroyResource frees the context that points to it. Neither r
// nor the handle may be used after that call.
void loopDestroy(UINT32 h, UINT32 *status)
{
    RESCTX *r = checkResource("loopDestroy", h, RES_STATE_CREATED, 0, status);
    if (r == nullptr)
        return;
    LoopPriv *p = static_cast<LoopPriv *>(r->pResPrivate);
    if (p != nullptr) {
        if (p->rxPool != nullptr)
            rxtxd_pool_destroy(p->rxPool);
        free_mem(p);
        r->pResPrivate = nullptr;
    }
    destroyResource(r->resType, h);
    *status = 0;
}

// A socket whose address uses no value becomes the resource's default socket.
bool is_default(const VSOCKCTX *s)
{
    return (s->demuxAddr.demuxAddr[0].flags & DEMUX_VALUE_USED) == 0;
}

void loopEnableVSock(UINT32 h, UINT32 hVSock, UINT32 *status)
{
    VSOCKCTX *s = vsock_from_handle(hVSock);
    RESCTX *r = res_from_handle(h);
    if (s == nullptr || r == nullptr) {
        *status = VSOCK_ERR_HANDLE;
        return;
    }
    if (!is_default(s)) {
        *status = addHashEnt(s);
        return;
    }
    // The default socket sits in its own table entry and never passes through addHashEnt, so there
    // can be only one. A second is refused with VSOCK_ERR_DEMUX_TAKEN, even if it is the same
    // socket again.
    RESHASHENT *d = &r->resHash.hashEnt[RES_HASH_DEFAULT];
    if (d->pVSock != nullptr) {
        *status = VSOCK_ERR_DEMUX_TAKEN;
        return;
    }
    d->pVSock = s;
    d->pSockAddr = &s->demuxAddr;
    *status = 0;
}

void loopDisableVSock(UINT32 h, UINT32 hVSock, UINT32 *status)
{
    VSOCKCTX *s = vsock_from_handle(hVSock);
    RESCTX *r = res_from_handle(h);
    *status = 0;
    if (s == nullptr || r == nullptr)
        return;
    RESHASHENT *d = &r->resHash.hashEnt[RES_HASH_DEFAULT];
    // Decided by which socket occupies the default entry, not by the address flags. For any other
    // socket delHashEnt searches the bucket and does nothing if it finds no entry, so the call
    // still ends with status 0.
    if (d->pVSock == s)
        memset(d, 0, sizeof *d);
    else
        delHashEnt(s);
}

void loopCmplt(UINT32 h, UINT32 hVSock, UINT32 typeCmplt, UINT32 userkey, UINT32 status)
{
    LoopPriv *p = priv_of(h, "loopCmplt");
    if (p != nullptr && typeCmplt == RES_CMPLT_RXTAKEN) {
        p->rxTaken++;
        p->lastTakenStatus = status;
    }
}

UINT32 loopCreate(void *res, void *param)
{
    RESCTX *r = static_cast<RESCTX *>(res);
    LoopPriv *p = static_cast<LoopPriv *>(mem_alloc_z(sizeof(LoopPriv), MEM_TYPE_GENERAL));
    if (p == nullptr)
        return LOOP_ERR_NO_MEMORY;
    // Copied by value because the caller's settings need not outlive the creation: loopback_create
    // passes a local variable. Without settings the zeroed block means default payload, no holding
    // and no reflection.
    if (param != nullptr)
        p->cfg = *static_cast<const LOOPCFG *>(param);
    char name[40];
    snprintf(name, sizeof name, "loop %.20s", r->resName);
    UINT32 size = p->cfg.payloadSize != 0 ? p->cfg.payloadSize : kDefaultPayload;
    // On failure this function must free its own block, since createResource then releases only
    // the RESCTX.
    if (rxtxd_pool_create(&p->rxPool, size, nullptr, name) != 0) {
        free_mem(p);
        return LOOP_ERR_NO_MEMORY;
    }
    r->pResPrivate = p;
    r->resTx = loopTx;
    r->resAttach = loopAttach;
    r->resDetach = loopDetach;
    r->resEnable = loopEnable;
    r->resDisable = loopDisable;
    r->resDestroy = loopDestroy;
    r->resEnableVSock = loopEnableVSock;
    r->resDisableVSock = loopDisableVSock;
    r->resCmpltVSock = loopCmplt;
    r->maskCmpltVSock = 0;
    r->resInfo = infoResourceUnsupported;
    return 0;
}

}  // namespace

extern "C" UINT32 loopback_register(UINT32 resType)
{
    // Tested before the table is indexed. Type 0 is not a usable type.
    if (resType == 0 || resType >= RES_MAX_TYPES)
        return VSOCK_ERR_RESTYPE;
    memset(&g_types[resType], 0, sizeof g_types[resType]);
    return registerResource(resType, loopCreate, nullptr, rko_task_getcurr(),
                            &g_types[resType].resQue, &g_types[resType].vsockQue);
}

extern "C" UINT32 loopback_create(UINT32 resType, const char *resName, const LOOPCFG *cfg,
                                  UINT32 *hResource)
{
    LOOPCFG c = {};
    if (cfg != nullptr)
        c = *cfg;
    char name[RES_NAME_LEN] = {};
    // A longer name is cut to RES_NAME_LEN - 1 characters; the zeroed array supplies the
    // terminator that strncpy would then omit.
    strncpy(name, resName != nullptr ? resName : "", sizeof name - 1);
    UINT32 h = 0;
    UINT32 st = createResource(name, resType, &c, &h);
    if (st != 0)
        return st;
    RESCTX *r = res_from_handle(h);
    UINT32 hAttach = 0;
    r->resAttach(h, const_cast<char *>(""), nullptr, &hAttach, &st);
    if (st != 0)
        return st;
    if (hResource != nullptr)
        *hResource = h;
    return 0;
}

extern "C" UINT32 loopback_destroy(UINT32 hResource)
{
    UINT32 st = 0;
    RESCTX *r = checkResource("loopback_destroy", hResource, RES_STATE_ANY, RES_LOWER_ANY, &st);
    if (r == nullptr)
        return st;
    // Sockets still refer to the resource while useCount is not 0, so destruction is refused with
    // LOOP_ERR_STATE and nothing changes.
    if (r->useCount != 0)
        return LOOP_ERR_STATE;
    // A resource never attached or already detached skips this step. One that is still Active is
    // refused by loopDetach, which accepts only Disable, and that status is returned with the
    // resource intact.
    if (r->state != RES_STATE_CREATED) {
        r->resDetach(hResource, r->lowerKey, &st);
        if (st != 0)
            return st;
    }
    r->resDestroy(hResource, &st);
    return st;
}

// Affects later transmissions only. Turning holding off leaves the queue as it is, so new frames
// overtake those still held until loopback_release is called.
extern "C" void loopback_hold(UINT32 hResource, UINT32 hold)
{
    LoopPriv *p = priv_of(hResource, "loopback_hold");
    if (p != nullptr)
        p->cfg.holdTx = hold;
}

extern "C" UINT32 loopback_held(UINT32 hResource)
{
    LoopPriv *p = priv_of(hResource, "loopback_held");
    return p != nullptr ? p->held.lcount : 0;
}

// Stops at count or at an empty queue, whichever comes first: with 3 frames held and count 5 it
// returns 3. An invalid handle gives 0.
extern "C" UINT32 loopback_release(UINT32 hResource, UINT32 count, UINT32 status)
{
    RESCTX *res;
    LoopPriv *p = priv_of(hResource, "loopback_release", &res);
    UINT32 n = 0;
    while (p != nullptr && n < count) {
        RXTXD *frame = static_cast<RXTXD *>(del_head(&p->held, kResLinks));
        if (frame == nullptr)
            break;
        n++;
        complete(res, p, frame, status);
    }
    return n;
}

namespace {

// Plays a frame arriving from outside, without a sending socket and so without a transmit
// completion. A missing socket is counted as a drop, whereas a lack of descriptors or room is only
// returned to the caller. Once notified, the descriptor belongs to the receiver.
UINT32 inject(UINT32 hResource, UINT32 srcDevice, UINT32 dstDemux, UINT32 srcDemux,
              const void *data, UINT32 len, UINT32 rxStatus, UINT32 rxack)
{
    RESCTX *res;
    LoopPriv *p = priv_of(hResource, "loopback_inject", &res);
    if (p == nullptr)
        return VSOCK_ERR_HANDLE;
    VSOCKCTX *dst = findHashEnt(res, dstDemux, 0, 0, 0);
    if (dst == nullptr) {
        res->rxDrop++;
        p->dropped++;
        return VSOCK_ERR_NO_RESOURCE;
    }
    RXTXD *n = rxtxd_allocate(p->rxPool);
    if (n == nullptr)
        return VSOCK_ERR_NO_MEMORY;
    // The payload must fit in what the buffer has left after the headroom. The descriptor is still
    // ours here and has to go back to the pool before returning.
    if (len > n->bufSize - RXTXD_HEADROOM) {
        rxtxd_deallocate(n);
        return RXTXD_ERR_NO_ROOM;
    }
    if (len != 0)
        memcpy(n->pData, data, len);
    n->length = len;
    n->dstDemux = dstDemux;
    n->srcDemux = srcDemux;
    n->srcDevice = srcDevice;
    if (rxack) {
        n->rxack_key1 = dstDemux;
        n->rxack_key2 = srcDemux;
        n->rxack_tcb = rko_task_getcurr();
    }
    res->rxFrames++;
    res->rxBytes += len;
    vsockNotif(vsock_handle(dst), VSOCK_NOTIF_RX, n, rxStatus);
    return 0;
}

}  // namespace

extern "C" UINT32 loopback_inject(UINT32 hResource, UINT32 dstDemux, UINT32 srcDemux,
                                  const void *data, UINT32 len, UINT32 rxStatus, UINT32 rxack)
{
    return inject(hResource, 0, dstDemux, srcDemux, data, len, rxStatus, rxack);
}

extern "C" UINT32 loopback_inject_from(UINT32 hResource, UINT32 srcDevice, UINT32 dstDemux,
                                       UINT32 srcDemux, const void *data, UINT32 len)
{
    return inject(hResource, srcDevice, dstDemux, srcDemux, data, len, 0, 0);
}

extern "C" UINT32 loopback_take(UINT32 hResource, void *buf, UINT32 size, UINT32 *len,
                                UINT32 *dstDemux)
{
    RESCTX *res;
    LoopPriv *p = priv_of(hResource, "loopback_take", &res);
    if (p == nullptr)
        return VSOCK_ERR_HANDLE;
    RXTXD *frame = static_cast<RXTXD *>(del_head(&p->held, kResLinks));
    if (frame == nullptr)
        return LOOP_ERR_STATE;
    // A short buffer truncates the copy but not the reported length: for a frame of 100 bytes and
    // size 64, 64 bytes are copied and *len becomes 100.
    UINT32 n = frame->length < size ? frame->length : size;
    if (n != 0 && buf != nullptr && frame->pData != nullptr)
        memcpy(buf, frame->pData, n);
    if (len != nullptr)
        *len = frame->length;
    if (dstDemux != nullptr)
        *dstDemux = frame->dstDemux;
    res->txFrames++;
    res->txBytes += frame->length;
    vsockNotif(frame->hVSock, VSOCK_NOTIF_TXCOMPLETE, frame, 0);
    return 0;
}

extern "C" UINT32 loopback_rx_taken(UINT32 hResource, UINT32 *lastStatus)
{
    LoopPriv *p = priv_of(hResource, "loopback_rx_taken");
    if (p == nullptr)
        return 0;
    if (lastStatus != nullptr)
        *lastStatus = p->lastTakenStatus;
    return p->rxTaken;
}

// Besides frames without a socket, this includes copies that deliver could not make because the
// pool was empty or the duplication failed.
extern "C" UINT32 loopback_rx_dropped(UINT32 hResource)
{
    LoopPriv *p = priv_of(hResource, "loopback_rx_dropped");
    return p != nullptr ? p->dropped : 0;
}
