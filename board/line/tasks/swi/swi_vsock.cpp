// "$swi"'s sockets on the host link: each goes created, attaching, enabling, enabled (serving)
// or failed; requests are served only once enabled. What the socket refuses to send waits at the
// head of the outbound queue and leaves, in order, with the next transmission or completion.
#include "swi_vsock.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "rko/klog.h"
#include "rko/task.h"
#include "rko/vsock.h"

namespace {

constexpr UINT32 kTxdId = RKO_ID('!', 't', 'x', 'd');
constexpr const char *kTagConnect = "$swi:swivsock_connect";
constexpr const char *kTagNotif = "$swi:swivsock_notif";

void kernel_free(RXTXD *d) { rxtxd_deallocate(d); }
void kernel_hold(const char *) { rko_task_hold(nullptr, nullptr); }

const SWIVSOCK_OPS kKernelOps = {vsockCreate, vsockAttach, vsockEnable, vsockTx, kernel_free,
                                 kernel_hold};
const SWIVSOCK_OPS *g_ops = &kKernelOps;

// Attach keys are 32 bits: a socket is named by its place in this table, plus one.
constexpr UINT32 kSockets = 8;
TASK_VSOCK *g_socks[kSockets];

UINT32 key_of(TASK_VSOCK *v)
{
    for (UINT32 i = 0; i < kSockets; i++)
        if (g_socks[i] == v || g_socks[i] == nullptr) {
            g_socks[i] = v;
            return i + 1;
        }
    return 0;
}

TASK_VSOCK *sock_of(UINT32 key) { return key >= 1 && key <= kSockets ? g_socks[key - 1] : nullptr; }

void drain(TASK_VSOCK *v)
{
    while (RXTXD *d = static_cast<RXTXD *>(del_head_own(&v->outbound_q, kTxdId))) {
        if (g_ops->tx(v->handle, d, 0) != 0) {
            ins_head_own(d, &v->outbound_q, kTxdId);   // refused: first in line next time
            return;
        }
    }
}

void enable(TASK_VSOCK *v)
{
    if (UINT32 rc = g_ops->enable(v->handle, 0)) {
        v->state = SWIVSOCK_FAILED;
        rko_log(kTagNotif, "[%s] error [0x%08X] from vsockEnable", v->name, rc);
    } else {
        v->state = SWIVSOCK_ENABLING;
    }
}

const char *resource_of(UINT32 type) { return type == 3 ? "UDP" : type == 11 ? "HBUS" : nullptr; }

UINT32 attach(TASK_VSOCK *v)
{
    char resname[8];
    snprintf(resname, sizeof resname, "%s", resource_of(v->type));
    UINT32 rc = g_ops->attach(v->handle, v->type, resname, key_of(v), &v->addr, swivsock_notif, 0);
    if (rc != 0) {
        rko_log(kTagConnect, "error [0x%08X] from vsockAttach", rc);
        v->state = SWIVSOCK_FAILED;
        return rc;
    }
    v->state = SWIVSOCK_ATTACHING;
    return 0;
}

// A socket that went down connects again, a bounded number of times in a row: one that keeps
// going down stays failed instead of keeping the task busy.
bool retry(TASK_VSOCK *v)
{
    if (++v->reconnects > SWIVSOCK_MAX_RECONNECTS) {
        v->state = SWIVSOCK_FAILED;
        rko_log(kTagNotif, "[%s] down %u times in a row, left failed", v->name, v->reconnects - 1);
        return false;
    }
    return true;
}

} // namespace

extern "C" void swivsock_ops_install(const SWIVSOCK_OPS *ops)
{
    g_ops = ops ? ops : &kKernelOps;
    memset(g_socks, 0, sizeof g_socks);
}

extern "C" UINT32 swivsock_connect(TASK_VSOCK *v, const char *taskname, UINT32 channel,
                                   UINT32 type, SWIVSOCK_RX rxnotif)
{
    memset(v, 0, sizeof *v);
    v->state = SWIVSOCK_CREATED;
    v->type = type, v->rxnotif = rxnotif, v->channel = channel;
    v->addr.flags = 1;
    v->addr.demuxAddr[0].demuxValue = channel, v->addr.demuxAddr[0].flags = 1;
    const char *res = resource_of(type);
    if (res == nullptr) {
        rko_log(kTagConnect, "unknown resource type [0x%08X]", type);
        v->state = SWIVSOCK_FAILED;
        g_ops->hold("resource type");
        return 1;
    }
    snprintf(v->name, sizeof v->name, "%s_%s_%u", taskname, res, channel);
    gplq_init_own(&v->outbound_q, v->name, kTxdId, offsetof(RXTXD, userLinks),
                  offsetof(RXTXD, userLinksOwner));
    UINT32 rc = g_ops->create(v->name, &v->handle, 0);
    if (rc != 0) {
        rko_log(kTagConnect, "error [0x%08X] from vsockCreate", rc);
        v->state = SWIVSOCK_FAILED;
        return rc;
    }
    return attach(v);
}

extern "C" void swivsock_notif(UINT32 attachKey, UINT32 type, RXTXD *d, UINT32 status)
{
    TASK_VSOCK *v = sock_of(attachKey);
    if (v == nullptr) {
        if (d != nullptr)
            g_ops->free(d);
        return;
    }
    switch (type) {
    case VSOCK_NOTIF_RX:
        if (v->state != SWIVSOCK_ENABLED) {
            rko_log(kTagNotif, "[%s] invalid state (0x%08X) for RX notif", v->name, v->state);
        } else if (status != 0) {
            rko_log(kTagNotif, "[%s] receive error [0x%08X]", v->name, status);
        } else if (d != nullptr && v->rxnotif != nullptr) {
            v->reconnects = 0;   // serving again
            v->rxnotif(v, d);
            return;   // the handler owns it
        }
        break;
    case VSOCK_NOTIF_TXCOMPLETE:
        if (v->state == SWIVSOCK_ENABLED)
            drain(v);
        else
            rko_log(kTagNotif, "[%s] invalid state (0x%08X) for TX COMPLETE notif", v->name,
                    v->state);
        break;
    case VSOCK_NOTIF_ENABLED:
        if (v->state != SWIVSOCK_ENABLING) {
            rko_log(kTagNotif, "[%s] invalid state (0x%08X) for ENABLED notif", v->name, v->state);
        } else if (status == 0) {
            v->state = SWIVSOCK_ENABLED;
        } else {
            v->state = SWIVSOCK_FAILED;
            rko_log(kTagNotif, "[%s] failed to enable [0x%08X]", v->name, status);
        }
        break;
    case VSOCK_NOTIF_DISABLED:
        // only this socket is down: it enables again, the task and its other sockets go on
        rko_log(kTagNotif, "[%s] DISABLE notification", v->name);
        if (retry(v))
            enable(v);
        break;
    case VSOCK_NOTIF_ATTACHED:
        if (v->state != SWIVSOCK_ATTACHING) {
            rko_log(kTagNotif, "[%s] invalid state (0x%08X) for ATTACH notif", v->name, v->state);
        } else if (status != 0) {
            v->state = SWIVSOCK_FAILED;
            rko_log(kTagNotif, "[%s] failed to attach [0x%08X]", v->name, status);
        } else {
            enable(v);
        }
        break;
    case VSOCK_NOTIF_DETACHED:
        rko_log(kTagNotif, "[%s] DETACH notification", v->name);
        if (retry(v))
            attach(v);
        break;
    default:
        rko_log(kTagNotif, "[%s] unknown notification type [0x%08X]", v->name, type);
        break;
    }
    if (d != nullptr)
        g_ops->free(d);
}

extern "C" void swivsock_tx(TASK_VSOCK *v, RXTXD *d)
{
    if (d != nullptr)
        ins_tail_own(d, &v->outbound_q, kTxdId);
    drain(v);
}

extern "C" void swivsock_free(RXTXD *d)
{
    if (d != nullptr)
        g_ops->free(d);
}
