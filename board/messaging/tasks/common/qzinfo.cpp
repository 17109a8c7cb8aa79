// "$info": answers a system-information request with the board's identity, load, time,
// temperatures and fan state. Bad requests are only counted; a short one is still answered.
#include <string.h>

#include "plat/be.h"
#include "qzinfo.h"
#include "rko/mgrtask.h"
#include "rko/gpmem.h"
#include "rko/hbus.h"
#include "rko/klog.h"
#include "rko/restype.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/task.h"
#include "rko/vsock.h"

namespace {

const char kFn[] = "qzinfo";

struct QZINFO_CTL {
    void *rxtxdPool;
    QZINFO_VSOCK hbus;
};

QZINFO_CTL *g_info;

void put_words(UINT8 *at, const UINT32 *words, UINT32 n)
{
    for (UINT32 i = 0; i < n; i++)
        be_put32(at + 4 * i, words[i]);
}

void record(QZINFO_ERROR_INFO *e, UINT32 code, UINT32 func, UINT32 param)
{
    e->total++;
    e->ccode = code;
    e->msgfunc = func;
    e->param = param;
}

}  // namespace

extern "C" UINT32 qzinfo_system_info(const UINT8 *req, UINT32 len, UINT8 *rsp, UINT32 *param)
{
    UINT8 hdr[QZINFO_HDR_SIZE];
    memset(hdr, 0, sizeof hdr);
    memcpy(hdr, req, len < QZINFO_HDR_SIZE ? len : QZINFO_HDR_SIZE);
    // a request too short to carry its type and function is judged by what it has
    UINT32 type = len >= 8 ? be_get32(hdr + 4) : QZINFO_MSG_REQUEST;
    UINT32 func = len >= 4 ? be_get32(hdr) : QZINFO_FUNC_SYSINFO;
    if (type != QZINFO_MSG_REQUEST) {
        *param = type;
        return QZINFO_ERR_MSGTYPE;
    }
    if (func != QZINFO_FUNC_SYSINFO) {
        *param = func;
        return QZINFO_ERR_MSGFUNC;
    }
    memset(rsp, 0, QZINFO_RSP_SIZE);
    memcpy(rsp, hdr, QZINFO_HDR_SIZE);
    memcpy(rsp + 36, hdr, QZINFO_HDR_SIZE);
    be_put32(rsp + 4, QZINFO_MSG_RESPONSE);
    if (len < QZINFO_HDR_SIZE) {
        be_put32(rsp + 12, QZINFO_ERR_SHORT);
        be_put32(rsp + 16, len);
    } else {
        be_put32(rsp + 12, 0);
        be_put32(rsp + 16, 0);
    }
    SYSINFO *si = sysinfoGet();
    if (si == nullptr)
        return 0;
    const UINT32 id[] = {si->general.cpnum, si->general.sys_id, si->general.serial_num,
                         si->kernel.kernel_ver, si->kernel.kernel_rev};
    put_words(rsp + 72, id, 5);
    const SYSUTIL &u = si->util;
    be_put32(rsp + 124, u.idle_count);
    be_put32(rsp + 128, u.idle_peak);
    be_put32(rsp + 132, u.last_bucket);
    put_words(rsp + 136, u.cpu_bucket, 16);
    const SYSTIME &t = si->time;
    const UINT32 tw[] = {t.boot_msecs, t.epoch_secs, t.bmsec_epoch, t.systime.year,
                         t.systime.month, t.systime.day, t.systime.hour, t.systime.min,
                         t.systime.sec, (UINT32)t.systime.zone, t.systime.msec, t.bmsec_wraps};
    put_words(rsp + 220, tw, 12);
    // The older family reports the processor record's temperature; this board's comes from the
    // system monitor's values, 0 until the monitor has taken them.
    bool older = (si->general.sys_id >> 8) == 0x515A37u;
    UINT32 cpu = older ? si->cpu.curr_temp * 10 : 0;
    be_put32(rsp + 284, cpu);
    be_put32(rsp + 288, cpu);
    be_put32(rsp + 292, si->cpu.fan_state);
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
    QZINFO_VSOCK *v = &c->hbus;
    switch (notifType) {
    case VSOCK_NOTIF_ATTACHED:
        if (status != 0 || vsockEnable(v->vsockHandle, 0) != 0)
            rko_log(kFn, "VSOCK %s unknown notification (0x%X)", v->name, notifType);
        break;
    case VSOCK_NOTIF_ENABLED:
        break;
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
        RXTXD *a = status == 0 ? rxtxd_allocate(c->rxtxdPool) : nullptr;
        UINT32 param = 0;
        UINT32 err = status;
        if (a == nullptr && status == 0)
            err = QZINFO_ERR_NO_FRAME;
        if (err == 0)
            err = qzinfo_system_info(f->pData, f->length, a->pData, &param);
        if (err != 0) {
            record(&v->rxError, err, f->length >= 4 ? be_get32(f->pData) : 0, param);
            if (a != nullptr)
                rxtxd_deallocate(a);
        } else {
            a->length = QZINFO_RSP_SIZE;
            a->dstDemux = f->srcDemux;
            a->dstDevice = f->srcDevice;
            a->srcDemux = f->dstDemux;
            a->srcDevice = f->dstDevice;
            if (be_get32(a->pData + 12) == 0)
                v->rxRequests++;
            UINT32 st = vsockTx(v->vsockHandle, a, 0);
            if (st != 0) {
                record(&v->txError, st, QZINFO_FUNC_SYSINFO, be_get32(a->pData + 16));
                rxtxd_deallocate(a);
            }
        }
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
            free_mem(c);
            c = nullptr;
        }
    }
    if (c != nullptr) {
        g_info = c;
        QZINFO_VSOCK *v = &c->hbus;
        v->ifIndex = 0;
        v->chan = QZCHAN_INFO;
        v->name = "QZ INFO API Server (HBUS)";
        v->resType = RESTYPE_HBUS;
        v->resName = HBUS_RES_NAME;
        char name[VSOCK_NAME_LEN];
        strncpy(name, v->name, sizeof name - 1);
        name[sizeof name - 1] = 0;
        UINT32 st = vsockCreate(name, &v->vsockHandle, 0);
        if (st != 0) {
            rko_log(kFn, "error 0x%08X on vsocCreate of %s", st, v->name);
        } else {
            RESADDR addr;
            memset(&addr, 0, sizeof addr);
            addr.flags = RESA_SINGLEADDR;
            addr.demuxAddr[0].demuxValue = v->chan;
            addr.demuxAddr[0].flags = DEMUX_VALUE_USED;
            char res[RES_NAME_LEN] = HBUS_RES_NAME;
            st = vsockAttach(v->vsockHandle, v->resType, res, 0, &addr, qzinfo_vsock_notif, 0);
            if (st != 0)
                rko_log(kFn, "error 0x%08X on vsockAttach of %s", st, v->name);
        }
    }
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
