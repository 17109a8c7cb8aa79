// "$info": answers a system-information request with the board's identity, load, time,
// temperatures and fan state, on host channel 241 and, once the IP stack is up, UDP port 50005. Bad requests are only counted; a short one is still answered.
#include <string.h>

#include "qzinfo.h"
#include "rko/mgrtask.h"
#include "rko/gpmem.h"
#include "rko/hbus.h"
#include "rko/klog.h"
#include "rko/restype.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/task.h"
#include "rko/reswait.h"
#include "rko/vsock.h"

namespace {

const char kFn[] = "qzinfo";

// The sockets share one pool of answer frames but count their requests and errors separately.
struct QZINFO_CTL {
    void *rxtxdPool;
    QZINFO_VSOCK hbus;
    QZINFO_VSOCK udp;
};

QZINFO_CTL *g_info;
const UINT32 kUdpPort = 50005;

// One server socket: the record filled, created and attached with attach key ifIndex.
void open_server(QZINFO_VSOCK *v, UINT32 ifIndex, UINT32 chan, const char *name, UINT32 resType,
                 const char *resName)
{
    // The record keeps the name pointers themselves, so callers must pass strings that outlive the
    // socket; both callers pass literals.
    v->ifIndex = ifIndex;
    v->chan = chan;
    v->name = name;
    v->resType = resType;
    v->resName = resName;
    char vname[VSOCK_NAME_LEN];
    strncpy(vname, v->name, sizeof vname - 1);
    // strncpy leaves no terminator when the source fills the buffer, so the last byte is set by
    // hand; the resource name below gets the same care.
    vname[sizeof vname - 1] = 0;
    UINT32 st = vsockCreate(vname, &v->vsockHandle, 0);
    if (st != 0) {
        rko_log(kFn, "error 0x%08X on vsocCreate of %s", st, v->name);
        return;
    }
    RESADDR addr;
    memset(&addr, 0, sizeof addr);
    addr.flags = RESA_SINGLEADDR;
    addr.demuxAddr[0].demuxValue = v->chan;
    addr.demuxAddr[0].flags = DEMUX_VALUE_USED;
    char res[RES_NAME_LEN];
    strncpy(res, resName, sizeof res - 1);
    res[sizeof res - 1] = 0;
    // ifIndex doubles as the attach key, which qzinfo_vsock_notif() uses to pick the record: 1 is
    // UDP, anything else the host channel.
    st = vsockAttach(v->vsockHandle, v->resType, res, ifIndex, &addr, qzinfo_vsock_notif, 0);
    if (st != 0)
        rko_log(kFn, "error 0x%08X on vsockAttach of %s", st, v->name);
}

// Takes no arguments because res_open_when_there() calls it, so it depends on g_info being set
// already.
void open_udp(void)
{
    open_server(&g_info->udp, 1, kUdpPort, "QZ INFO API Server (UDP)", RESTYPE_UDP, "UDP");
}

// The total keeps growing while code, function and parameter describe only the latest error.
void record(QZINFO_ERROR_INFO *e, UINT32 code, UINT32 func, UINT32 param)
{
    e->total++;
    e->ccode = code;
    e->msgfunc = func;
    e->param = param;
}

}  // namespace

// Reads at most QZINFO_HDR_SIZE bytes of the request and ignores the rest. With a non-zero return
// rsp is left untouched, so the caller must not send it.
extern "C" UINT32 qzinfo_system_info(const UINT8 *req, UINT32 len, UINT8 *rsp, UINT32 *param)
{
    // a short request reads as if its missing bytes were 0
    UINT8 whole[QZINFO_HDR_SIZE];
    memset(whole, 0, sizeof whole);
    // The copy is bounded both ways: a short request cannot be read past its end, and a long one
    // cannot overrun the local header.
    memcpy(whole, req, len < QZINFO_HDR_SIZE ? len : QZINFO_HDR_SIZE);
    QZINFO_HDR hdr;
    qzinfoGetHdr(whole, sizeof whole, &hdr);
    // a request too short to carry its type and function is judged by what it has
    UINT32 type = len >= 8 ? hdr.msgtype : QZINFO_MSG_REQUEST;
    // With 5 bytes the function word is complete and is checked, while the type is taken to be a
    // request. The answer then carries QZINFO_ERR_SHORT with parameter 5.
    UINT32 func = len >= 4 ? hdr.msgfunc : QZINFO_FUNC_SYSINFO;
    if (type != QZINFO_MSG_REQUEST) {
        *param = type;
        return QZINFO_ERR_MSGTYPE;
    }
    if (func != QZINFO_FUNC_SYSINFO) {
        *param = func;
        return QZINFO_ERR_MSGFUNC;
    }
    static QZINFO_SYSTEM_INFO_RSP r;  // "$info" answers one request at a time
    // The structure is static, so it must be cleared or values from the previous answer would show
    // through.
    memset(&r, 0, sizeof r);
    r.hdr = hdr;
    // The request header is echoed as it was read; only the copy in r.hdr is turned into a
    // response below.
    r.req = hdr;
    r.hdr.msgtype = QZINFO_MSG_RESPONSE;
    r.hdr.errorcode = len < QZINFO_HDR_SIZE ? QZINFO_ERR_SHORT : 0;
    r.hdr.errorparam = len < QZINFO_HDR_SIZE ? len : 0;
    SYSINFO *si = sysinfoGet();
    // Without a system information block the answer still goes out, with these fields left 0.
    if (si != nullptr) {
        r.id.cpNum = si->general.cpnum;
        r.id.boardType = si->general.sys_id;
        r.id.serialNum = si->general.serial_num;
        r.id.kernelVersion = si->kernel.kernel_ver;
        r.id.kernelRevision = si->kernel.kernel_rev;
        const SYSUTIL &u = si->util;
        r.util.idleCount = u.idle_count;
        r.util.idlePeak = u.idle_peak;
        r.util.lastBucket = u.last_bucket;
        memcpy(r.util.cpuBucket, u.cpu_bucket, sizeof r.util.cpuBucket);
        const SYSTIME &t = si->time;
        r.time.bootMsecs = t.boot_msecs;
        r.time.epochSecs = t.epoch_secs;
        r.time.bmsecEpoch = t.bmsec_epoch;
        r.time.sysTime = {t.systime.year, t.systime.month, t.systime.day, t.systime.hour,
                          t.systime.min,  t.systime.sec,   (UINT32)t.systime.zone, t.systime.msec};
        r.time.bmsecWraps = t.bmsec_wraps;
        // The older family reports the processor record's temperature; this board's comes from
        // the system monitor's values, 0 until the monitor has taken them.
        bool older = (si->general.sys_id >> 8) == 0x515A37u;
        UINT32 cpu = older ? si->cpu.curr_temp * 10 : 0;
        r.status.cpuTemp = cpu;
        r.status.boardTemp = cpu;
        r.status.fanState = si->cpu.fan_state;
    }
    // The structure is never sent directly; this call writes the message form into rsp, which must
    // have room for QZINFO_RSP_SIZE bytes.
    qzinfoPutSystemInfoRsp(rsp, &r);
    return 0;
}

extern "C" void qzinfo_vsock_notif(UINT32 attachKey, UINT32 notifType, RXTXD *f, UINT32 status)
{
    QZINFO_CTL *c = g_info;
    if (c == nullptr) {
        if (f != nullptr)
            rxtxd_deallocate(f);
        return;
    }
    QZINFO_VSOCK *v = attachKey == 1 ? &c->udp : &c->hbus;
    switch (notifType) {
    case VSOCK_NOTIF_ATTACHED:
        if (status != 0 || vsockEnable(v->vsockHandle, 0) != 0)
            rko_log(kFn, "VSOCK %s unknown notification (0x%X)", v->name, notifType);
        break;
    case VSOCK_NOTIF_ENABLED:
        break;
    // This is where a send's outcome is settled: txResponses grows only on a completion with
    // status 0, not when vsockTx() accepts the frame.
    case VSOCK_NOTIF_TXCOMPLETE:
        if (status == 0)
            v->txResponses++;
        else
            record(&v->txError, status, 0, 0);
        if (f != nullptr)
            rxtxd_deallocate(f);
        break;
    case VSOCK_NOTIF_RX: {
        if (f == nullptr)
            break;
        // No answer frame is taken for a receive that already failed, so a null frame means an
        // empty pool only when status is 0. The check below tells the two apart.
        RXTXD *a = status == 0 ? rxtxd_allocate(c->rxtxdPool) : nullptr;
        UINT32 param = 0;
        UINT32 err = status;
        if (a == nullptr && status == 0)
            err = QZINFO_ERR_NO_FRAME;
        // Reached with err 0 only when the answer frame exists, so a->pData can be used here.
        if (err == 0)
            err = qzinfo_system_info(f->pData, f->length, a->pData, &param);
        if (err != 0) {
            // the function word of what came, as much of it as there was
            UINT8 head[QZINFO_HDR_SIZE] = {};
            memcpy(head, f->pData, f->length < sizeof head ? f->length : sizeof head);
            QZINFO_HDR h;
            qzinfoGetHdr(head, sizeof head, &h);
            // Fewer than 4 bytes cannot hold the function word, so 0 is recorded in its place.
            record(&v->rxError, err, f->length >= 4 ? h.msgfunc : 0, param);
            if (a != nullptr)
                rxtxd_deallocate(a);
        } else {
            a->length = QZINFO_RSP_SIZE;
            a->dstDemux = f->srcDemux;
            a->dstDevice = f->srcDevice;
            a->srcDemux = f->dstDemux;
            a->srcDevice = f->dstDevice;
            QZINFO_HDR answer;
            // The header is read back from the finished answer because a short request returns 0
            // as well. Such a request is answered but does not add to rxRequests.
            qzinfoGetHdr(a->pData, a->length, &answer);
            if (answer.errorcode == 0)
                v->rxRequests++;
            UINT32 st = vsockTx(v->vsockHandle, a, 0);
            if (st != 0) {
                record(&v->txError, st, QZINFO_FUNC_SYSINFO, answer.errorparam);
                // An accepted frame is released at its TXCOMPLETE notification; a refused one has
                // to be released here.
                rxtxd_deallocate(a);
            }
        }
        // The request frame is released last, since both the answer's addressing and the error
        // record read from it.
        rxtxd_deallocate(f);
        break;
    }
    default:
        rko_log(kFn, "VSOCK %s unknown notification (0x%X)", v->name, notifType);
        if (f != nullptr)
            rxtxd_deallocate(f);
        break;
    }
}

extern "C" void tsk_info(void)
{
    QZINFO_CTL *c = (QZINFO_CTL *)mem_alloc_z(sizeof(QZINFO_CTL), MEM_TYPE_GENERAL);
    if (c == nullptr) {
        rko_log(kFn, "unable to allocate INFO API control context");
    } else {
        char pool_name[] = "QZ INFO";
        UINT32 st = rxtxd_pool_create(&c->rxtxdPool, QZINFO_RSP_SIZE, nullptr, pool_name);
        if (st != 0 || c->rxtxdPool == nullptr) {
            rko_log(kFn, "error 0x%08X attempting to create QZ INFO message pool", st);
            // Freeing the block and clearing the pointer keeps g_info null, so no socket is
            // opened, yet the task still goes on to serve its queue.
            free_mem(c);
            c = nullptr;
        }
    }
    if (c != nullptr) {
        // Set before any socket is opened, because open_udp() uses it and notifications are
        // dropped while it is null.
        g_info = c;
        open_server(&c->hbus, 0, QZCHAN_INFO, "QZ INFO API Server (HBUS)", RESTYPE_HBUS,
                    HBUS_RES_NAME);
        res_open_when_there(RESTYPE_UDP, open_udp);  // "$ipeth" makes it later
    }
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
