// "$i2c": owns both I2C buses and turns every I2C row of the component table into a resource of
// the socket layer. A request (a QZSDC_MSG in a descriptor) goes to the device's driver; one
// runs at a time per device, up to 16 wait behind it, and each comes back to its socket as
// TX COMPLETE with the answer in the same message.
#include <string.h>

#include "plat/be.h"
#include "rko/gpmem.h"
#include "rko/i2c.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/vsock.h"

namespace {

// Indexed by bus number minus one. An entry stays null when that bus's controller could not be
// created, and users of the table check for it.
I2C_CTL_CTX *g_ctl[2];
I2CCTX *g_lev1;

// Where the queue links sit inside a descriptor. Insert, delete and queue setup must use the same
// offsets, or the list would be corrupted.
const UINT32 kResLinks = offsetof(RXTXD, resLinks);
const UINT32 kResLinksOwner = offsetof(RXTXD, resLinksOwner);
const UINT32 kTxdMatch = RKO_ID('!', 't', 'x', 'd');

I2CDEVPRIV *priv_of(RESCTX *r)
{
    return static_cast<I2CDEVPRIV *>(r->pResPrivate);
}

// A descriptor without data, or too short for a full message, gives 0xFFFFFFFF. driver_entry
// rejects that as out of range, so a malformed request ends as unsupported without its bytes being
// read.
UINT32 msgfunc_of(RXTXD *r)
{
    return r->pData != nullptr && r->length >= QZSDC_MSG_LEN ? be_get32(r->pData + QZSDC_OFF_MSGFUNC)
                                                             : 0xFFFFFFFFu;
}

// Null covers both a device with no driver table and a function number beyond the table.
I2CDEVFUNC driver_entry(I2CDEVPRIV *p, UINT32 func)
{
    if (p->cmdFunc == nullptr || func >= QZSDC_NUM_FUNCS)
        return nullptr;
    return p->cmdFunc[func];
}

// Hands a request to its driver, or completes it when the device does not offer its function.
// True when the driver now owns the device.
bool start_request(RESCTX *r, RXTXD *rx)
{
    I2CDEVPRIV *p = priv_of(r);
    UINT32 func = msgfunc_of(rx);
    // Function 0 is refused for requests because the initializer expects the I2CDEVPRIV as its
    // first argument, while request handlers are given the RESCTX.
    I2CDEVFUNC f = func == 0 ? nullptr : driver_entry(p, func);
    if (f == nullptr) {
        // The request is not on the device queue at this point, so it is completed directly
        // instead of through i2cDevTxComplete, which would try to unlink it.
        vsockNotif(rx->hVSock, VSOCK_NOTIF_TXCOMPLETE, rx, I2C_ERR_UNSUPPORTED);
        return false;
    }
    rxtxd_txpending(rx, RXTXD_TXP_KEEP, RXTXD_TXP_QUEUED);
    // The request must be on the queue before the driver is called. Field requests, the fan and
    // refused transfers finish inside f, and i2cDevTxComplete then takes the request off this
    // queue. For the same reason rx must not be used after f.
    ins_tail_own(rx, &p->rxtxdQue, kResLinksOwner);
    p->pollCount = 0;
    f(r, rx);
    return true;
}

// Entry point for requests. A bad handle or state is reported through *status; once that is 0, the
// outcome arrives as TX COMPLETE, including a refusal because too many are waiting.
void i2cDevTx(UINT32 hResource, RXTXD *rx, UINT32 *status)
{
    static const char fn[] = "i2cDevTX";
    RESCTX *r = res_from_handle(hResource);
    if (r == nullptr || r->resId != RES_ID) {
        vsockSystemError(rx != nullptr ? rx->hVSock : 0, I2C_ERR_HANDLE, fn,
                         "Invalid Resource Handle");
        *status = I2C_ERR_HANDLE;
        return;
    }
    if (r->state != RES_STATE_ACTIVE) {
        vsockSystemError(rx->hVSock, I2C_ERR_STATE, fn, "Invalid State");
        r->txFail++;
        r->txFailLastReason = I2C_ERR_STATE;
        r->txFailLastParam = r->state;
        *status = I2C_ERR_STATE;
        return;
    }
    *status = 0;
    I2CDEVPRIV *p = priv_of(r);
    // The running request stays on the queue until it completes, so a nonzero count means the
    // device is busy.
    if (p->rxtxdQue.queue.lcount != 0) {
        // The count includes the running request. With 17 queued, one running and 16 waiting, the
        // next one is refused; with 16 it is still accepted.
        if (p->rxtxdQue.queue.lcount > I2C_MAX_WAITING) {
            vsockNotif(rx->hVSock, VSOCK_NOTIF_TXCOMPLETE, rx, I2C_ERR_TOO_MANY);
            return;
        }
        rxtxd_txpending(rx, RXTXD_TXP_KEEP, RXTXD_TXP_QUEUED);
        ins_tail_own(rx, &p->rxtxdQue, kResLinksOwner);
        return;
    }
    start_request(r, rx);
}

// Moves a created resource to DISABLE and registers its address with the controller. From there an
// enable makes it usable.
void i2cDevAttach(UINT32 hResource, char *, RESADDR *, UINT32 *hAttach, UINT32 *status)
{
    static const char fn[] = "i2cDevAttach";
    RESCTX *r = res_from_handle(hResource);
    if (hAttach != nullptr)
        *hAttach = 0;
    if (r == nullptr || r->resId != RES_ID) {
        vsockSystemError(0, I2C_ERR_HANDLE, fn, "Invalid Resource Handle");
        *status = I2C_ERR_HANDLE;
        return;
    }
    if (r->state != RES_STATE_CREATED) {
        vsockSystemError(0, I2C_ERR_STATE, fn, "Invalid State");
        *status = I2C_ERR_STATE;
        return;
    }
    I2CDEVPRIV *p = priv_of(r);
    // a row without a bus address (the CPU fan) is refused by the controller; it needs none
    (void)i2cCtlRegisterDev(p->ctlKey, hResource, p->devId, p->ctlCmd);
    r->state = RES_STATE_DISABLE;
    *status = 0;
    // Enables that came before the attach were merely counted. One count is taken back and
    // resEnable called, which adds it again: a count of 2 drops to 1 and returns to 2, now with
    // the device initialized and active.
    if (r->enaCount > 0) {
        r->enaCount--;
        UINT32 st = 0;
        r->resEnable(hResource, &st);
        if (st != 0)
            vsockSystemError(0, st, fn, "Enable Resource Failure");
    }
}

// Enables are counted, and the state decides what else happens. Before the attach there is just
// the count, the first enable after it initializes the device, and later ones add to the count.
void i2cDevEnable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "i2cDevEnable";
    RESCTX *r = res_from_handle(hResource);
    if (r == nullptr || r->resId != RES_ID) {
        vsockSystemError(0, I2C_ERR_HANDLE, fn, "Invalid Resource Handle");
        *status = I2C_ERR_HANDLE;
        return;
    }
    *status = 0;
    switch (r->state) {
    case RES_STATE_CREATED: r->enaCount++; return;
    case RES_STATE_DISABLE: {
        I2CDEVPRIV *p = priv_of(r);
        // The initializer gets the private area and no request. Its writes are queued before the
        // state becomes ACTIVE, so they precede the transfers of the first request i2cDevTx
        // accepts.
        I2CDEVFUNC init = driver_entry(p, QZSDC_FUNC_INIT);
        if (init != nullptr)
            init(p, nullptr);
        r->state = RES_STATE_ACTIVE;
        r->enaCount++;
        return;
    }
    case RES_STATE_ACTIVE: r->enaCount++; return;
    default:
        vsockSystemError(0, I2C_ERR_STATE, fn, "Invalid State");
        *status = I2C_ERR_STATE;
    }
}

void i2cDevDisable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "i2cDevDisable";
    RESCTX *r = res_from_handle(hResource);
    if (r == nullptr || r->resId != RES_ID) {
        vsockSystemError(0, I2C_ERR_HANDLE, fn, "Invalid Resource Handle");
        *status = I2C_ERR_HANDLE;
        return;
    }
    if (r->state != RES_STATE_ACTIVE) {
        vsockSystemError(0, I2C_ERR_STATE, fn, "Invalid State");
        *status = I2C_ERR_STATE;
        return;
    }
    *status = 0;
    // Only the disable that matches the last outstanding enable changes the state. A later enable
    // then runs the initializer again.
    if (r->enaCount > 0 && --r->enaCount == 0)
        r->state = RES_STATE_DISABLE;
}

void i2cDevDetach(UINT32 hResource, UINT32, UINT32 *status)
{
    static const char fn[] = "i2cDevDetach";
    RESCTX *r = res_from_handle(hResource);
    if (r == nullptr || r->resId != RES_ID) {
        vsockSystemError(0, I2C_ERR_HANDLE, fn, "Invalid Resource Handle");
        *status = I2C_ERR_HANDLE;
        return;
    }
    // An active resource has to be disabled down to a count of zero before it can be detached.
    if (r->state != RES_STATE_DISABLE) {
        vsockSystemError(0, I2C_ERR_STATE, fn, "Invalid State");
        *status = I2C_ERR_STATE;
        return;
    }
    r->state = RES_STATE_CREATED;
    *status = 0;
}

void i2cDevDestroy(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "i2cDevDestroy";
    RESCTX *r = res_from_handle(hResource);
    if (r == nullptr || r->resId != RES_ID) {
        vsockSystemError(0, I2C_ERR_HANDLE, fn, "Invalid Resource Handle");
        *status = I2C_ERR_HANDLE;
        return;
    }
    // Destroying requires a detached resource. The pointer is cleared after the free so that the
    // context does not keep a dangling private area.
    if (r->state != RES_STATE_CREATED) {
        vsockSystemError(0, I2C_ERR_STATE, fn, "Invalid State");
        *status = I2C_ERR_STATE;
        return;
    }
    free_mem(r->pResPrivate);
    r->pResPrivate = nullptr;
    *status = 0;
}

void i2cDevEnableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    RESCTX *r = res_from_handle(hResource);
    if (r == nullptr || r->resId != RES_ID) {
        vsockSystemError(hVSock, I2C_ERR_HANDLE, "i2cDevEnableVsock", "Invalid Resource Handle");
        *status = I2C_ERR_HANDLE;
        return;
    }
    // There is room for one upper socket; enabling a second one replaces the first.
    priv_of(r)->upperVsock = vsock_from_handle(hVSock);
    *status = 0;
}

void i2cDevDisableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    static const char fn[] = "i2cDevDisableVsock";
    RESCTX *r = res_from_handle(hResource);
    if (r == nullptr || r->resId != RES_ID) {
        vsockSystemError(hVSock, I2C_ERR_HANDLE, fn, "Invalid Resource Handle");
        *status = I2C_ERR_HANDLE;
        return;
    }
    I2CDEVPRIV *p = priv_of(r);
    // Only the socket currently recorded may disable itself, so a socket that has been replaced
    // cannot cut off its successor.
    if (p->upperVsock != vsock_from_handle(hVSock)) {
        vsockSystemError(hVSock, I2C_ERR_HANDLE, fn, "Invalid VSock Handle");
        *status = I2C_ERR_HANDLE;
        return;
    }
    p->upperVsock = nullptr;
    *status = 0;
}

}  // namespace

// Create callback given to registerResource; param is the I2CDEVCFG passed to createResource. It
// fills in the resource's operations and builds the private area, leaving the device itself
// untouched until attach and enable.
extern "C" UINT32 i2cDevCreate(void *res, void *param)
{
    RESCTX *r = static_cast<RESCTX *>(res);
    const I2CDEVCFG *cfg = static_cast<const I2CDEVCFG *>(param);
    r->resTx = i2cDevTx;
    r->resAttach = i2cDevAttach;
    r->resDetach = i2cDevDetach;
    r->resEnable = i2cDevEnable;
    r->resDisable = i2cDevDisable;
    r->resDestroy = i2cDevDestroy;
    r->resEnableVSock = i2cDevEnableVSock;
    r->resDisableVSock = i2cDevDisableVSock;
    r->resCmpltVSock = nullptr;
    r->resInfo = infoResourceUnsupported;
    I2CDEVPRIV *p = static_cast<I2CDEVPRIV *>(mem_alloc_z(sizeof(I2CDEVPRIV), MEM_TYPE_GENERAL));
    if (p == nullptr) {
        vsockSystemError(0, I2C_ERR_NO_MEMORY, "i2cDevCreate", "Private Area Memory Alloc Failure");
        return I2C_ERR_NO_MEMORY;
    }
    // The configuration is a local variable of tsk_i2c's loop, so its fields are copied and no
    // pointer to it is kept.
    p->devId = cfg->devId;
    p->ctlKey = cfg->ctlKey;
    p->cmdFunc = cfg->cmdFunc;
    p->ctlCmd = cfg->ctlCmd;
    p->resType = cfg->resType;
    p->ina209Cfg = 415;
    p->ina209Cal = 5000;
    // The queue is ready before pResPrivate is published, as the other operations reach it through
    // that pointer.
    gplq_init_own(&p->rxtxdQue, r->resName, kTxdMatch, kResLinks, kResLinksOwner);
    r->pResPrivate = p;
    return 0;
}

// Called by a driver's finish, either from a transfer callback or from within start_request. It
// unlinks the request, updates the counters, notifies the socket and then gives the device to the
// next waiting request.
extern "C" void i2cDevTxComplete(RESCTX *r, RXTXD *rx, UINT32 status)
{
    I2CDEVPRIV *p = priv_of(r);
    // Removed by element because the running request need not be at the head. A waiting request is
    // taken from the head and put back at the tail when it starts: with B and C waiting, starting
    // B leaves C, B.
    del_elem_own(rx, &p->rxtxdQue, kResLinksOwner);
    if (status == 0) {
        r->txFrames++;
        r->txBytes += rx->length;
    } else {
        r->txFail++;
        r->txFailLastReason = status;
        r->txFailLastParam = rxtxd_handle(rx);
    }
    // The descriptor goes back to its socket here, so the length and handle are read for the
    // counters beforehand.
    vsockNotif(rx->hVSock, VSOCK_NOTIF_TXCOMPLETE, rx, status);
    // Continues past requests that start_request turns down, because those leave the device idle
    // and no later completion would wake the rest. It stops at the first one a driver accepts.
    while (p->rxtxdQue.queue.lcount != 0) {
        RXTXD *next = static_cast<RXTXD *>(del_head_own(&p->rxtxdQue, kResLinksOwner));
        if (start_request(r, next))
            break;
    }
}

// Null for a bus number other than 1 or 2, and for a bus whose controller could not be created.
extern "C" I2C_CTL_CTX *i2cController(UINT32 bus)
{
    return bus == 1 || bus == 2 ? g_ctl[bus - 1] : nullptr;
}

// Task body: creates the controllers, starts the interrupt level, then creates and attaches a
// resource for each usable I2C row, and finally serves its queue forever. The controllers have to
// exist first, because the resources keep pointers to them.
extern "C" void tsk_i2c(void)
{
    static const char fn[] = "tsk_i2c";
    I2CCONFIG cfg;
    memset(&cfg, 0, sizeof cfg);
    for (UINT32 bus = 1; bus <= 2; bus++) {
        I2C_CTL_CTX *ctl = i2cCreate(bus);
        g_ctl[bus - 1] = ctl;
        if (ctl == nullptr) {
            rko_log(fn, "unable to create the controller of bus %u", bus);
            // A failed bus leaves its configuration slot zeroed and its rows are skipped below,
            // while the other bus carries on.
            continue;
        }
        cfg.ctlCfg[bus - 1].ctlKey = ctl;
        cfg.ctlCfg[bus - 1].svcEvt = rko_create_event(I2C_EVENT_PRIORITY, ctl, i2cHwServiceIRQ);
        cfg.ctlCfg[bus - 1].i2cReg = ctl->i2cReg;
    }
    g_lev1 = i2cLev1Define(&cfg);
    if (g_lev1 != nullptr)
        i2cLev1Enable(g_lev1);

    // A component table in the context takes precedence over the built-in one. Both must end with
    // RKOCOMP_END_INDEX, the loop's only stop.
    RKOCOMP_DEF *row = rkoctx.rkocomp != nullptr ? rkoctx.rkocomp : qz7e_components;
    TCB *me = rko_task_getcurr();
    for (; row->comp.index != RKOCOMP_END_INDEX; row++) {
        RKOCOMP *c = &row->comp;
        if (c->busType != COMP_BUS_I2C || (c->busId != 1 && c->busId != 2))
            continue;
        I2C_CTL_CTX *ctl = g_ctl[c->busId - 1];
        if (ctl == nullptr)
            continue;
        // Must precede the reads of the extension slots below. A row with no matching driver
        // leaves a null function table, and its requests are answered as unsupported.
        i2cDevBindRow(c);
        UINT32 st = registerResource(c->index, i2cDevCreate, nullptr, me, &ctl->resList,
                                     &ctl->vsockList);
        // Several rows may share one resource type, so a duplicate registration is expected and
        // not logged.
        if (st != 0 && st != RES_ERR_DUPLICATE)
            rko_log(fn, "error 0x%08X registering resource type %u (%s)", st, c->index, c->name);
        I2CDEVCFG dc;
        memset(&dc, 0, sizeof dc);
        dc.devId = (UINT8)(c->address & 0xFF);
        dc.resType = c->index;
        dc.ctlKey = ctl;
        dc.cmdFunc = static_cast<const I2CDEVFUNC *>(c->extension[0]);
        dc.ctlCmd = static_cast<I2CCMDTABLE>(c->extension[1]);
        UINT32 hRes = 0;
        st = createResource(c->name, c->index, &dc, &hRes);
        if (st != 0) {
            rko_log(fn, "error 0x%08X creating resource %s", st, c->name);
            continue;
        }
        RESCTX *r = res_from_handle(hRes);
        UINT32 hAttach = 0;
        char empty[1] = {0};
        // Attached at once, the device sits in DISABLE, or becomes active if an enable was already
        // counted.
        r->resAttach(hRes, empty, nullptr, &hAttach, &st);
    }
    // Setup is over; from here the task handles whatever arrives on its service queue and does not
    // return.
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
