// A board task for end-to-end tests and the link benchmark, built only into the test image
// rkok9_e2e: "$e2e" echoes every frame on host channel 200 back to the channel it came from (in
// order, an echo the socket's transmit window cannot take yet waiting for it), and
// takes commands on channel 201 that make it call the log path as any board task would:
//   "alarm <severity> <number> <text>", "printf <text>", "trace <id> <bytes>", "flood <count>"
// (flood: that many printf lines at once).
#include <stdlib.h>
#include <string.h>

#include "plat/hostwin.h"
#include "rko/boardsvc.h"
#include "rko/hbus.h"
#include "rko/qzlog.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/vsock.h"
#include "uart.h"

namespace {

const UINT32 kEchoChan = 200;
const UINT32 kCmdChan = 201;

const UINT32 kBacklog = 2048;   // echoes waiting for the socket's transmit window
const UINT32 kTxWindow = 1024;  // transmits one socket keeps outstanding

struct E2e {
    UINT32 handle[2];
    void *pool;
    RXTXD *backlog[kBacklog];  // in order: sent before any newer echo
    UINT32 first, count;
};

E2e g_e2e;

// Sends the echoes that wait, oldest first, as far as the socket's window lets them; nothing is
// dropped for a full window.
void sendBacklog(void)
{
    while (g_e2e.count > 0) {
        RXTXD *out = g_e2e.backlog[g_e2e.first];
        UINT32 st = vsockTx(g_e2e.handle[0], out, 0);
        if (st == VSOCK_ERR_TX_FULL)
            return;
        if (st != 0)
            rxtxd_deallocate(out);
        g_e2e.first = (g_e2e.first + 1) % kBacklog;
        g_e2e.count--;
    }
}

void echo(RXTXD *out)
{
    if (g_e2e.count == 0) {
        UINT32 st = vsockTx(g_e2e.handle[0], out, 0);
        if (st == 0)
            return;
        if (st != VSOCK_ERR_TX_FULL) {
            rxtxd_deallocate(out);
            return;
        }
    }
    if (g_e2e.count == kBacklog) {
        rxtxd_deallocate(out);  // more than the pool's worth in flight: cannot happen
        return;
    }
    g_e2e.backlog[(g_e2e.first + g_e2e.count) % kBacklog] = out;
    g_e2e.count++;
}

void command(const char *line)
{
    if (strncmp(line, "alarm ", 6) == 0) {
        char *end = nullptr;
        unsigned long sev = strtoul(line + 6, &end, 0);
        unsigned long num = strtoul(end, &end, 0);
        rko_alarm(end != nullptr && *end == ' ' ? end + 1 : "", (UINT32)sev, (UINT32)num);
    } else if (strncmp(line, "printf ", 7) == 0) {
        rko_printf("%s", line + 7);
    } else if (strncmp(line, "trace ", 6) == 0) {
        char *end = nullptr;
        unsigned long id = strtoul(line + 6, &end, 0);
        unsigned long n = strtoul(end, nullptr, 0);
        static UINT8 data[2048];
        for (UINT32 i = 0; i < sizeof data; i++)
            data[i] = (UINT8)i;
        rko_trace(data, n > sizeof data ? sizeof data : (UINT32)n, (UINT32)id, 7);
    } else if (strncmp(line, "flood ", 6) == 0) {
        unsigned long n = strtoul(line + 6, nullptr, 0);
        for (unsigned long i = 0; i < n; i++)
            rko_printf("flood line %u", (unsigned)i);
    }
}

void notif(UINT32 key, UINT32 type, RXTXD *r, UINT32 status)
{
    if (type == VSOCK_NOTIF_ATTACHED && status == 0) {
        vsockEnable(g_e2e.handle[key], 0);
        return;
    }
    if (type == VSOCK_NOTIF_TXCOMPLETE) {
        rxtxd_deallocate(r);
        if (key == 0)
            sendBacklog();
        return;
    }
    if (type != VSOCK_NOTIF_RX || r == nullptr)
        return;
    if (key == 0) {
        hbusTrace(HOSTWIN_HOP_ECHO_TASK, hbusTraceTag(r->pData, r->length));
        RXTXD *out = rxtxd_allocate(g_e2e.pool);
        if (out != nullptr) {
            memcpy(out->pData, r->pData, r->length);
            out->length = r->length;
            out->srcDemux = kEchoChan;
            out->dstDemux = r->srcDemux;
            echo(out);
        }
    } else {
        char line[256];
        UINT32 n = r->length < sizeof line - 1 ? r->length : (UINT32)sizeof line - 1;
        memcpy(line, r->pData, n);
        line[n] = 0;
        command(line);
    }
    rxtxd_deallocate(r);
}

void open(UINT32 index, UINT32 channel)
{
    RESADDR a{};
    a.flags = RESA_SINGLEADDR;
    a.demuxAddr[0].demuxValue = channel;
    a.demuxAddr[0].flags = DEMUX_VALUE_USED;
    char name[16] = "e2e";
    UINT32 window = kTxWindow;
    if (vsockCreate(name, &g_e2e.handle[index], 0) == 0 &&
        vsockSetProperty(g_e2e.handle[index], VSOCK_PROP_MAX_TX_OUT, &window) == 0)
        vsockAttach(g_e2e.handle[index], HBUS_RES_TYPE, const_cast<char *>(HBUS_RES_NAME), index,
                    &a, notif, 0);
}

void tsk_e2e(void)
{
    POOLPARM limit{};
    limit.bufcnt = 2048;
    rxtxd_pool_create(&g_e2e.pool, HBUS_MAX_PAYLOAD, &limit, const_cast<char *>("$e2e"));
    open(0, kEchoChan);
    open(1, kCmdChan);
    for (;;)
        rko_svcq_serve();
}

void e2e_tasks(void)
{
    rko_task_create("$e2e", tsk_e2e, 22, 16384, 0, nullptr);
}

}  // namespace

// This image is rkok9 with "$e2e" added to the board's tasks.
extern "C" void rko_image_compose(void)
{
    rko_console_sets_install(&rko_kernel_console_sets);
    rko_console_transports_install(&rko_vsock_console_transports);
    rko_serial_task_install(tsk_serial);
    rko_image_tasks_install(e2e_tasks);
}
