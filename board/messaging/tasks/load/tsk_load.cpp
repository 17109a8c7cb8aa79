// "$load": receives task modules on host channel 7 through the host-bus resource and on UDP port
// 50003 once the IP stack is up, answers each request on the socket it came from, and frees
// abandoned downloads on a periodic timer. The protocol itself is LoadHandleRequest's.
#include <stdio.h>
#include <string.h>

#include "rko/gpmem.h"
#include "rko/hbus.h"
#include "rko/klog.h"
#include "rko/load.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"
#include "rko/rxtxd.h"
#include "rko/svcq.h"
#include "rko/reswait.h"
#include "rko/timer.h"
#include "rko/vsock.h"

namespace {

const char kFunc[] = "tsk_load";

// attach keys: which of the context's sockets a notification is for
enum { kHbusKey = 0, kUdpKey = 1 };

LOAD_CTX *ctx()
{
    return (LOAD_CTX *)rkoctx.rkoloadctx;
}

TASK_VSOCK *by_key(UINT32 key)
{
    return key == kHbusKey ? &ctx()->hbusVsock : key == kUdpKey ? &ctx()->udpVsock : nullptr;
}

void hold(void)
{
    rko_task_hold(nullptr, nullptr);
}

// The request's reply, from the task's pool, sent back on the socket the request came from.
void answer(TASK_VSOCK *vs, RXTXD *req)
{
    static UINT8 reply[LOAD_FULL_REPLY_LEN];
    UINT32 len = LoadHandleRequest(req->pData, req->length, reply);
    ctx()->rxVsock = vs;
    RXTXD *tx = rxtxd_allocate(ctx()->txPool);
    if (tx == nullptr) {
        rko_log(kFunc, "[%s] no reply buffer: request dropped", vs->name);
        rxtxd_deallocate(req);
        return;
    }
    memcpy(tx->pData, reply, len);
    tx->length = len;
    tx->srcDemux = req->dstDemux;
    tx->dstDemux = req->srcDemux;
    tx->srcDevice = req->dstDevice;
    tx->dstDevice = req->srcDevice;
    rxtxd_deallocate(req);
    UINT32 status = vsockTx(vs->handle, tx, 0);
    if (status == VSOCK_ERR_TX_FULL) {
        rko_log(kFunc, "[%s] error [0x%08X] from vsockTx", vs->name, status);
        rxtxd_deallocate(tx);
    }
}

void notif(UINT32 attachKey, UINT32 notifType, RXTXD *pRxtxd, UINT32 status)
{
    TASK_VSOCK *vs = by_key(attachKey);
    if (vs == nullptr) {
        rko_log(kFunc, "notification for unknown socket key %u", attachKey);
        if (pRxtxd != nullptr)
            rxtxd_deallocate(pRxtxd);
        return;
    }
    switch (notifType) {
    case VSOCK_NOTIF_RX:
        answer(vs, pRxtxd);
        return;
    case VSOCK_NOTIF_ATTACHED:
        if (vs->state != LOAD_VSOCK_ATTACHING) {
            rko_log(kFunc, "[%s] invalid state (0x%08X) for ATTACH notif", vs->name, vs->state);
            return;
        }
        if (status != 0) {
            vs->state = LOAD_VSOCK_DOWN;
            rko_log(kFunc, "[%s] failed to attach [0x%08X]", vs->name, status);
            return;
        }
        status = vsockEnable(vs->handle, 0);
        if (status != 0) {
            vs->state = LOAD_VSOCK_DOWN;
            rko_log(kFunc, "[%s] error [0x%08X] from vsockEnable", vs->name, status);
            return;
        }
        vs->state = LOAD_VSOCK_ENABLING;
        return;
    case VSOCK_NOTIF_ENABLED:
        if (vs->state != LOAD_VSOCK_ENABLING) {
            rko_log(kFunc, "[%s] invalid state (0x%08X) for ENABLED notif", vs->name, vs->state);
            return;
        }
        vs->state = status == 0 ? LOAD_VSOCK_UP : LOAD_VSOCK_DOWN;
        if (status != 0)
            rko_log(kFunc, "[%s] failed to enable [0x%08X]", vs->name, status);
        return;
    case VSOCK_NOTIF_TXCOMPLETE:
        if (vs->state != LOAD_VSOCK_UP)
            rko_log(kFunc, "[%s] invalid state (0x%08X) for TX COMPLETE notif", vs->name, vs->state);
        if (pRxtxd != nullptr)
            rxtxd_deallocate(pRxtxd);
        return;
    case VSOCK_NOTIF_DISABLED:
        rko_log(kFunc, "[%s] DISABLE notification", vs->name);
        hold();
        return;
    case VSOCK_NOTIF_DETACHED:
        rko_log(kFunc, "[%s] DETACH notification", vs->name);
        hold();
        return;
    default:
        rko_log(kFunc, "[%s] unknown notification type [0x%08X]", vs->name, notifType);
        if (pRxtxd != nullptr)
            rxtxd_deallocate(pRxtxd);
        return;
    }
}

// One server socket: created, attached with `number` as its single demultiplexing value; the
// notifications take it on to UP. A failure leaves it DOWN and the task serves the others.
void connect(TASK_VSOCK *vs, UINT32 key, UINT32 type, const char *resName, UINT32 number)
{
    snprintf(vs->name, sizeof vs->name, "%s_%s_%u", LOAD_TASK_NAME, resName, number);
    vs->type = type;
    vs->state = LOAD_VSOCK_CREATED;
    if (type != RESTYPE_HBUS && type != RESTYPE_UDP) {
        rko_log(kFunc, "unknown resource type [0x%08X]", type);
        hold();
        return;
    }
    UINT32 status = vsockCreate(vs->name, &vs->handle, 0);
    if (status != 0) {
        vs->state = LOAD_VSOCK_DOWN;
        rko_log(kFunc, "error [0x%08X] from vsockCreate", status);
        return;
    }
    vs->addr.flags = RESA_SINGLEADDR;
    vs->addr.demuxAddr[0].demuxValue = number;
    vs->addr.demuxAddr[0].flags = DEMUX_VALUE_USED;
    vs->state = LOAD_VSOCK_ATTACHING;
    char name[RES_NAME_LEN];
    snprintf(name, sizeof name, "%s", resName);
    status = vsockAttach(vs->handle, type, name, key, &vs->addr, notif, 0);
    if (status != 0) {
        vs->state = LOAD_VSOCK_DOWN;
        rko_log(kFunc, "error [0x%08X] from vsockAttach", status);
    }
}

void open_udp(void)
{
    connect(&ctx()->udpVsock, kUdpKey, RESTYPE_UDP, "UDP", LOAD_UDP_PORT);
}

}  // namespace

extern "C" void tsk_load(void)
{
    LOAD_CTX *c = (LOAD_CTX *)mem_alloc_z(sizeof(LOAD_CTX), MEM_TYPE_GENERAL);
    if (c == nullptr) {
        rko_log(kFunc, "Unable to allocate memory");
        hold();
    }
    c->pSymTableCtx = rkoGetSymbolTable();
    char poolName[] = LOAD_TX_POOL_NAME;
    UINT32 status = rxtxd_pool_create(&c->txPool, LOAD_CMD_SIZE, nullptr, poolName);
    if (status != 0) {
        rko_log(kFunc, "Error: 0x%08X, RX Pool Create Failure", status);
        hold();
    }
    rkoctx.rkoloadctx = c;
    connect(&c->hbusVsock, kHbusKey, RESTYPE_HBUS, HBUS_RES_NAME, QZCHAN_LOAD);
    // a download whose host stopped sending is freed even when no other download comes
    GPTIMER *sweep = timer_create(nullptr, [](GPTIMER *, void *) { LoadFreeAbandoned(); });
    if (sweep != nullptr)
        timer_start(sweep, LOAD_SWEEP_MS, GPT_PERIODIC);
    else
        rko_log(kFunc, "no timer: abandoned downloads are freed at the next download only");
    // "$ipeth", which makes UDP, starts after this task
    res_open_when_there(RESTYPE_UDP, open_udp);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
