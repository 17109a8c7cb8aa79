// The UDP test module: a socket on "UDP" at one port that sends every datagram back to where it
// came from, reporting on the log channel as "udpmod: ...". Command line: port=N (default 7).
// Once the socket is enabled: "udpmod: port P enabled"; every second with traffic:
// "udpmod: rx R tx T txfail F last 0x%08X" (the last failed transmission's status).
#include <string.h>

#include "rko/rxtxd.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "rko/vsock.h"

// Echoes each datagram that reaches one UDP port back to its sender and counts the results. main
// attaches the socket, and notif then drives it: the attached notice enables it, a received
// datagram goes to echo, and a completion is counted. echo sends a copy from the module's own
// pool, so received and transmitted buffers have separate lives. The counters in g are shared with
// tick, which prints them.
extern "C" int rko_printf(const char *format, ...);

namespace {

const UINT32 kRestypeUdp = 3;
const UINT32 kWindow = 64;

struct State {
    UINT32 port;
    UINT32 h;
    void *pool;
    UINT32 rx, tx, txFail, lastFail, shown;
};
State g;

void echo(const RXTXD *q)
{
    RXTXD *r = rxtxd_allocate(g.pool);
    // The copy must fit behind the headroom of the pool's buffer; a longer datagram is counted as
    // failed and not sent.
    if (r == nullptr || q->length > r->bufSize - RXTXD_HEADROOM) {
        if (r != nullptr)
            rxtxd_deallocate(r);
        g.txFail++;
        return;
    }
    rxtxd_set_protocol(r, RXTXD_PROT_TYPE_IP);
    memcpy(r->pData, q->pData, q->length);
    r->length = q->length;
    r->dstDevice = q->srcDevice;
    r->dstDemux = q->srcDemux;
    r->srcDemux = g.port;
    // An all-ones destination (a broadcast) cannot serve as the answer's source, so 0 goes in its
    // place.
    r->srcDevice = q->dstDevice != 0xFFFFFFFFu ? q->dstDevice : 0;
    // A refused send leaves the buffer with this function, which frees it; an accepted one is
    // freed at VSOCK_NOTIF_TXCOMPLETE.
    if (vsockTx(g.h, r, 0) != 0) {
        rxtxd_deallocate(r);
        g.txFail++;
    }
}

void notif(UINT32, UINT32 type, RXTXD *d, UINT32 status)
{
    switch (type) {
    case VSOCK_NOTIF_RX:
        g.rx++;
        echo(d);
        // echo has copied the data by now and keeps no pointer to d.
        rxtxd_deallocate(d);
        break;
    case VSOCK_NOTIF_TXCOMPLETE:
        if (status == 0) {
            g.tx++;
        } else {
            g.txFail++;
            g.lastFail = status;
        }
        rxtxd_deallocate(d);
        break;
    case VSOCK_NOTIF_ATTACHED: {
        UINT32 st = vsockEnable(g.h, 0);
        if (st != 0)
            rko_printf("udpmod: enable 0x%08X\n", st);
        break;
    }
    case VSOCK_NOTIF_ENABLED:
        rko_printf("udpmod: port %u enabled\n", g.port);
        break;
    default:
        break;
    }
}

void tick(GPTIMER *, void *)
{
    // One echoed datagram adds 2 (rx and tx), so an unchanged sum means nothing to report.
    UINT32 seen = g.rx + g.tx + g.txFail;
    if (seen == g.shown)
        return;
    g.shown = seen;
    rko_printf("udpmod: rx %u tx %u txfail %u last 0x%08X\n", g.rx, g.tx, g.txFail, g.lastFail);
}

}  // namespace

extern "C" int main(void)
{
    g.port = 7;
    const char *p = strstr(rko_task_getcurr()->cmd_line, "port=");
    if (p != nullptr) {
        // The default is cleared so that the digits build from zero: "70" gives 7, then 7 * 10 +
        // 0.
        g.port = 0;
        for (p += 5; *p >= '0' && *p <= '9'; p++)
            g.port = g.port * 10 + (UINT32)(*p - '0');
    }
    UINT32 maxTx = kWindow;
    UINT32 st = rxtxd_pool_create(&g.pool, 1600, nullptr, const_cast<char *>("udpmod TX"));
    if (st == 0)
        st = vsockCreate(const_cast<char *>("udpmod"), &g.h, 0);
    if (st == 0)
        st = vsockSetProperty(g.h, VSOCK_PROP_MAX_TX_OUT, &maxTx);
    RESADDR a;
    memset(&a, 0, sizeof a);
    a.flags = RESA_SINGLEADDR;
    a.demuxAddr[0].demuxValue = g.port;
    a.demuxAddr[0].flags = DEMUX_VALUE_USED;
    if (st == 0)
        st = vsockAttach(g.h, kRestypeUdp, const_cast<char *>("UDP"), 1, &a, notif, 0);
    // Each step above runs only if those before it succeeded, so st holds the first error.
    if (st != 0) {
        rko_printf("udpmod: socket on UDP 0x%08X\n", st);
        rko_task_hold(nullptr, nullptr);
        return 0;
    }
    GPTIMER *timer = timer_create(nullptr, tick);
    if (timer != nullptr)
        timer_start(timer, 1000, GPT_PERIODIC);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
    return 0;
}
