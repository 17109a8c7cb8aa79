// "$manager": the board manager task on host channel 0 and, once the IP stack is up, UDP port
// 50002. It answers each request on the transport it came from, and sends a burn's progress
// there too.
#include <string.h>

#include "mgr.h"
#include "rko/mgrtask.h"
#include "rko/fmt.h"
#include "rko/gpmem.h"
#include "rko/hbus.h"
#include "rko/klog.h"
#include "rko/restype.h"
#include "rko/reswait.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "rko/vsock.h"

namespace {

const char kFn[] = "$mgr:mgr_vsock_notif";

// A socket moves CREATED, ATTACHING, ENABLING, ENABLED as connect() and the notifications succeed.
// A failed attach or enable leaves it FAILED, and no notification leads out of that state.
// send_frame() transmits only at ENABLED.
enum { MGR_TS_CREATED = 0, MGR_TS_ATTACHING = 1, MGR_TS_ENABLING = 2, MGR_TS_ENABLED = 3,
       MGR_TS_FAILED = 4 };

struct MGR_VSOCK {
    char name[VSOCK_NAME_LEN];
    UINT32 resType;
    UINT32 state;
    UINT32 handle;
    RESADDR addr;
};

// attach keys: which transport a notification is for
enum { kHbusKey = 0, kUdpKey = 1 };
const UINT32 kUdpPort = 50002;

// One instance serves both transports. Each received request overwrites the reply fields, so they
// describe the latest request and not one per socket.
struct MGR_TASK {
    MGR_CTX ctx;
    MGR_VSOCK hbus;
    MGR_VSOCK udp;
    // Null until the first RX notification, and send_frame() drops what it is given until then. A
    // later request on the other transport moves all further output, burn progress included, to
    // that one.
    MGR_VSOCK *rx_vsock;
    void *rxtxdPool;
    // addressing of the last request, turned around for every answer
    UINT32 srcDemux, dstDemux, srcDevice, dstDevice;
};

MGR_TASK *g_mgr;

void hold_self(void)
{
    rko_task_hold(nullptr, nullptr);
}

// Installed as ctx.send, with the MGR_TASK as its key. The message is copied into a pool frame, so
// the caller keeps its own buffer. It returns nothing: a caller is not told when a message was
// dropped.
void send_frame(void *key, const UINT8 *msg, UINT32 len)
{
    MGR_TASK *m = (MGR_TASK *)key;
    MGR_VSOCK *t = m->rx_vsock;
    if (t == nullptr || t->state != MGR_TS_ENABLED)
        return;
    RXTXD *f = rxtxd_allocate(m->rxtxdPool);
    if (f == nullptr) {
        rko_log("$mgr:mgr_send", "Unable to allocate RXTXD");
        return;
    }
    // Pool frames are created with MGR_FRAME_SIZE bytes, so a longer message is cut here to keep
    // the copy inside the frame.
    if (len > MGR_FRAME_SIZE)
        len = MGR_FRAME_SIZE;
    memcpy(f->pData, msg, len);
    f->length = len;
    // Source and destination trade places: a request from demux 40000 to 50002 is answered from
    // 50002 to 40000, and the device fields swap likewise.
    f->srcDemux = m->dstDemux;
    f->dstDemux = m->srcDemux;
    f->srcDevice = m->dstDevice;
    f->dstDevice = m->srcDevice;
    UINT32 st = vsockTx(t->handle, f, 0);
    if (st != 0) {
        // Only a message of exactly header size logs its failed send; other lengths are dropped
        // without a log line.
        if (len == MGR_HDR_SIZE)
            rko_log("$mgr:flash_burn_progress", "cannot send message");
        // After a refused send the frame still belongs to this function and has to go back to the
        // pool.
        rxtxd_deallocate(f);
    }
}

void receive(MGR_VSOCK *t, RXTXD *f, UINT32 status)
{
    MGR_TASK *m = g_mgr;
    // The socket and addressing are stored before the request is handled, because answers sent
    // during handling go through send_frame(), which reads them.
    m->rx_vsock = t;
    if (status == 0 && f != nullptr) {
        m->srcDemux = f->srcDemux;
        m->dstDemux = f->dstDemux;
        m->srcDevice = f->srcDevice;
        m->dstDevice = f->dstDevice;
        mgr_handle_request(&m->ctx, f->pData, f->length);
    }
    // The frame goes back once the handler returns, also after a bad status, so nothing may keep a
    // pointer into pData.
    if (f != nullptr)
        rxtxd_deallocate(f);
}

void connect(MGR_VSOCK *t, UINT32 key, UINT32 resType, const char *resName, UINT32 channel)
{
    // Clearing the record also sets its state to MGR_TS_CREATED, which is 0.
    memset(t, 0, sizeof *t);
    t->resType = resType;
    t->addr.flags = RESA_SINGLEADDR;
    t->addr.demuxAddr[0].demuxValue = channel;
    t->addr.demuxAddr[0].flags = DEMUX_VALUE_USED;
    // For the UDP socket this gives "$manager_UDP_50002".
    rko_snformat(t->name, sizeof t->name, "%s_%s_%u", "$manager", resName, channel);
    UINT32 st = vsockCreate(t->name, &t->handle, VSOCK_CREATE_NOTX_COMPLETE);
    if (st != 0) {
        rko_log("$mgr:mgr_vsock_connect", "error [0x%08X] from vsockCreate", st);
        hold_self();
        return;
    }
    char res[RES_NAME_LEN];
    rko_snformat(res, sizeof res, "%s", resName);
    // The key comes back as attachKey in each notification and is how mgr_vsock_notif() finds the
    // record again.
    st = vsockAttach(t->handle, resType, res, key, &t->addr, mgr_vsock_notif, 0);
    if (st != 0) {
        rko_log("$mgr:mgr_vsock_connect", "error [0x%08X] from vsockAttach", st);
        vsockDestroy(t->handle);
        t->state = MGR_TS_FAILED;
        return;
    }
    // The ATTACHED notification is accepted only in this state; in any other it is logged and the
    // socket is never enabled.
    t->state = MGR_TS_ATTACHING;
}

void open_udp(void)
{
    connect(&g_mgr->udp, kUdpKey, RESTYPE_UDP, "UDP", kUdpPort);
}

}  // namespace

extern "C" void mgr_vsock_notif(UINT32 attachKey, UINT32 notifType, RXTXD *f, UINT32 status)
{
    if (g_mgr == nullptr) {
        // Without a task block there is no one to pass the frame to, but it must still be
        // released.
        if (f != nullptr)
            rxtxd_deallocate(f);
        return;
    }
    MGR_VSOCK *t = attachKey == kUdpKey ? &g_mgr->udp : &g_mgr->hbus;
    switch (notifType) {
    case VSOCK_NOTIF_ATTACHED:
        if (t->state != MGR_TS_ATTACHING) {
            rko_log(kFn, "[%s] invalid state (0x%08X) for ATTACH notif", t->name, t->state);
        } else if (status != 0) {
            t->state = MGR_TS_FAILED;
            rko_log(kFn, "[%s] failed to attach [0x%08X]", t->name, status);
        } else {
            UINT32 st = vsockEnable(t->handle, 0);
            t->state = st == 0 ? MGR_TS_ENABLING : MGR_TS_FAILED;
            if (st != 0)
                rko_log(kFn, "[%s] error [0x%08X] from vsockEnable", t->name, st);
        }
        break;
    case VSOCK_NOTIF_ENABLED:
        if (t->state != MGR_TS_ENABLING) {
            rko_log(kFn, "[%s] invalid state (0x%08X) for ENABLED notif", t->name, t->state);
        } else if (status != 0) {
            t->state = MGR_TS_FAILED;
            rko_log(kFn, "[%s] failed to enable [0x%08X]", t->name, status);
        } else {
            t->state = MGR_TS_ENABLED;
        }
        break;
    case VSOCK_NOTIF_TXCOMPLETE:
        if (t->state != MGR_TS_ENABLED)
            rko_log(kFn, "[%s] invalid state (0x%08X) for TX COMPLETE notif", t->name, t->state);
        // The frame is released whatever the state, since a wrong state is only worth a log line
        // and not a lost buffer.
        if (f != nullptr)
            rxtxd_deallocate(f);
        break;
    case VSOCK_NOTIF_DISABLED:
    case VSOCK_NOTIF_DETACHED:
        rko_log(kFn, notifType == VSOCK_NOTIF_DISABLED ? "[%s] DISABLE notification"
                                                       : "[%s] DETACH notification", t->name);
        // Losing either socket holds the whole task, not just the transport that went down.
        hold_self();
        break;
    case VSOCK_NOTIF_RX:
        receive(t, f, status);
        break;
    default:
        rko_log(kFn, "[%s] unknown notification type [0x%08X]", t->name, notifType);
        if (f != nullptr)
            rxtxd_deallocate(f);
        break;
    }
}

extern "C" void tsk_mgr(void)
{
    MGR_TASK *m = (MGR_TASK *)mem_alloc_z(sizeof(MGR_TASK), MEM_TYPE_GENERAL);
    if (m == nullptr) {
        rko_log("$mgr:tsk_mgr", "Unable to allocate memory");
        hold_self();
        return;
    }
    m->ctx.ctxId = MGR_CTX_ID;
    m->ctx.send = send_frame;
    m->ctx.sendKey = m;
    char pool_name[] = "$manager command";
    UINT32 st = rxtxd_pool_create(&m->rxtxdPool, MGR_FRAME_SIZE, nullptr, pool_name);
    if (st != 0 || m->rxtxdPool == nullptr) {
        rko_log("$mgr:tsk_mgr", "unable to create buffer pool [0x%08X]", st);
        hold_self();
        return;
    }
    m->ctx.led_timer = timer_create(&m->ctx, mgr_led_timer);
    // This must come before connect() and res_open_when_there(): open_udp() dereferences g_mgr and
    // may run at once, and notifications arriving while it is null are discarded.
    g_mgr = m;
    mgr_set_current(&m->ctx);
    connect(&m->hbus, kHbusKey, RESTYPE_HBUS, HBUS_RES_NAME, QZCHAN_MANAGER);
    res_open_when_there(RESTYPE_UDP, open_udp);  // "$ipeth" makes it later
    SYSINFO *si = sysinfoGet();
    if (si != nullptr) {
        si->kernel.kernel_ver = 18;
        si->kernel.kernel_rev = 3;
    }
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
