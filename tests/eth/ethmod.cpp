// The Ethernet test module: a socket on Ethernet-n for EtherType 0x88B5 that sends numbered
// frames, echoes the frames asking for it and counts and checks what arrives, reporting on the
// log channel as "ethmod: ...". Frame: destination, the link's own source, 0x88B5, a kind octet
// ('D' data, 'P' echo me, 'E' echoed), a spare octet, a 32-bit sequence number, then octet i of
// the frame is (seq + i) & 0xFF; frame n of a run is 60 + (n * 97) % 1455 octets long.
// Command line words (apart by spaces or commas):
//   link=N       the link (default 1)
//   to=MAC|bcast where sent frames go (default broadcast), MAC as 02:51:5a:00:01:00
//   send=N       N data frames as fast as the socket's window lets them
//   ping=N       N frames asking to be echoed
//   expect=N     reports "ethmod: rx done" once N data frames have come in order, byte-exact
//   echo         echoes every 'P' frame back to its sender
//   type=T       the EtherType (decimal; default 0x88B5), one socket per link and type
//   tag=NAME     the reports start "NAME:" instead of "ethmod:"
//   len=L        every frame L octets long (60-1514) instead of the run's lengths
//   hello        a broadcast 'H' frame once enabled (the segment's hub learns the address) and
//                another when sending starts
//   start=S      data and echo requests start S seconds after the socket is enabled
// At the start: "ethmod: random W1 W2", two words of the board's random source.
// Every second: "ethmod: link L rx R tx T txfail F bad B order O echoed E back K hello H state S
// status X" and "ethmod: stats L und U ovr O crc C busy B drop D lastdrop R" (S the link
// record's state, X the port's ethStatus, U O C the controller's undersized, oversized and bad-FCS counts, B the receive
// ring's busy events, D and R the resource's dropped frames and the last reason).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "rko/ethhw.h"
#include "rko/fmt.h"
#include "rko/random.h"
#include "rko/rxtxd.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "rko/vsock.h"

extern "C" int rko_printf(const char *format, ...);

namespace {

const UINT32 kDefaultType = 0x88B5;
const UINT32 kWindow = 32;

struct State {
    UINT32 link;         // (set in main: a module has no constructors)
    UINT32 type;         // EtherType
    char tag[16];        // the reports' prefix
    UINT8 to[6];
    UINT8 me[6];
    UINT32 sendLeft, pingLeft, fixedLen, expect;
    bool echo, hello;
    UINT32 startIn;      // seconds until sending starts
    UINT32 hellos;       // 'H' frames received
    UINT32 h;
    void *pool;
    bool enabled;
    UINT32 out;          // frames given to the socket, not yet back
    UINT32 seq;          // next sequence number sent
    UINT32 rxNext;       // next data sequence number expected
    UINT32 rx, tx, txFail, bad, order, echoed, back;
    bool rxDone, txDone;
    UINT32 lastTxStatus;
};
State g;
char g_words[256];

UINT32 frame_len(UINT32 n)
{
    return g.fixedLen != 0 ? g.fixedLen : 60 + (n * 97) % 1455;
}

bool send_frame(char kind, UINT32 seq, const UINT8 *dst)
{
    RXTXD *d = rxtxd_allocate(g.pool);
    if (d == nullptr)
        return false;
    UINT32 len = frame_len(seq);
    UINT8 *p = (UINT8 *)d->pData;
    memcpy(p, dst, 6);
    memcpy(p + 6, g.me, 6);
    p[12] = (UINT8)(g.type >> 8);
    p[13] = (UINT8)g.type;
    p[14] = (UINT8)kind;
    p[15] = 0;
    p[16] = (UINT8)(seq >> 24);
    p[17] = (UINT8)(seq >> 16);
    p[18] = (UINT8)(seq >> 8);
    p[19] = (UINT8)seq;
    for (UINT32 i = 20; i < len; i++)
        p[i] = (UINT8)(seq + i);
    d->length = len;
    UINT32 st = vsockTx(g.h, d, 0);
    if (st != 0) {
        rxtxd_deallocate(d);
        return false;
    }
    g.out++;
    return true;
}

void fill()
{
    while (g.enabled && g.startIn == 0 && g.out < kWindow && (g.sendLeft != 0 || g.pingLeft != 0)) {
        bool ping = g.sendLeft == 0;
        if (!send_frame(ping ? 'P' : 'D', g.seq, g.to))
            break;
        g.seq++;
        (ping ? g.pingLeft : g.sendLeft)--;
    }
    if (g.enabled && !g.txDone && g.sendLeft == 0 && g.pingLeft == 0 && g.out == 0 && g.seq != 0) {
        g.txDone = true;
        rko_printf("%s: tx done %u frames, %u failed, last status 0x%08X\n", g.tag, g.tx, g.txFail,
                   g.lastTxStatus);
    }
}

bool pattern_ok(const UINT8 *p, UINT32 len, UINT32 seq)
{
    if (len != frame_len(seq) && !(len == 60 && frame_len(seq) < 60))
        return false;
    for (UINT32 i = 20; i < len; i++)
        if (p[i] != (UINT8)(seq + i))
            return false;
    return true;
}

void receive(RXTXD *d)
{
    const UINT8 *p = (const UINT8 *)d->pData;
    UINT32 len = d->length;
    if (len < 20 || ((UINT32)p[12] << 8 | p[13]) != g.type) {
        g.bad++;
        return;
    }
    UINT32 seq = (UINT32)p[16] << 24 | (UINT32)p[17] << 16 | (UINT32)p[18] << 8 | p[19];
    if (!pattern_ok(p, len, seq)) {
        g.bad++;
        return;
    }
    if (p[14] == 'P') {
        if (g.echo) {
            UINT8 src[6];
            memcpy(src, p + 6, 6);
            if (send_frame('E', seq, src))
                g.echoed++;
        }
        return;
    }
    if (p[14] == 'E') {
        g.back++;
        return;
    }
    if (p[14] == 'H') {
        g.hellos++;
        return;
    }
    g.rx++;
    if (seq != g.rxNext)
        g.order++;
    g.rxNext = seq + 1;
    if (!g.rxDone && g.expect != 0 && g.rx >= g.expect) {
        g.rxDone = true;
        rko_printf("%s: rx done %u frames, %u bad, %u out of order\n", g.tag, g.rx, g.bad, g.order);
    }
}

void notif(UINT32, UINT32 type, RXTXD *d, UINT32 status)
{
    switch (type) {
    case VSOCK_NOTIF_RX:
        receive(d);
        rxtxd_deallocate(d);
        break;
    case VSOCK_NOTIF_TXCOMPLETE:
        g.out--;
        if (status == 0) {
            g.tx++;
        } else {
            g.txFail++;
            g.lastTxStatus = status;
        }
        rxtxd_deallocate(d);
        break;
    case VSOCK_NOTIF_ATTACHED: {
        UINT32 st = vsockEnable(g.h, 0);
        if (st != 0)
            rko_printf("%s: enable 0x%08X\n", g.tag, st);
        break;
    }
    case VSOCK_NOTIF_ENABLED:
        g.enabled = true;
        if (g.hello) {
            static const UINT8 kAll[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            send_frame('H', 0, kAll);
        }
        rko_printf("%s: link %u enabled, address %02x:%02x:%02x:%02x:%02x:%02x\n", g.tag, g.link,
                   g.me[0], g.me[1], g.me[2], g.me[3], g.me[4], g.me[5]);
        break;
    case VSOCK_NOTIF_DISABLED:
        g.enabled = false;
        break;
    default:
        break;
    }
    fill();
}

void tick(GPTIMER *, void *)
{
    SYSIP_ETH *rec = ethernet_sysip(g.link);
    ETHINFO *info = ethernet_get_info(g.link);
    QZIP_ETH_STATS st;
    ETH_HW_STATS hs;
    memset(&st, 0, sizeof st);
    memset(&hs, 0, sizeof hs);
    hs.ipEthStats = &st;
    ethernet_get_stats(g.link, &hs, 0);
    char name[16];
    rko_snformat(name, sizeof name, "Ethernet-%u", g.link);
    RESCTX *res = findResourceByName(ETH_RES_TYPE, name);
    UINT32 busy = info != nullptr && info->pEthCtx != nullptr && info->pEthCtx->hwDevSpec != nullptr
                      ? info->pEthCtx->hwDevSpec->rxOutOfResources
                      : 0;
    rko_printf("%s: link %u rx %u tx %u txfail %u bad %u order %u echoed %u back %u hello %u "
               "state %u status %u\n", g.tag,
               g.link, g.rx, g.tx, g.txFail, g.bad, g.order, g.echoed, g.back, g.hellos,
               rec != nullptr ? rec->status.state : 0, info != nullptr ? info->ethStatus : 0);
    rko_printf("%s: stats %u und %u ovr %u crc %u busy %u drop %u lastdrop 0x%08X\n", g.tag,
               g.link, st.rxUndersized, st.rxOversized, st.rxCRCErrors, busy,
               res != nullptr ? res->rxDrop : 0, res != nullptr ? res->rxDropLastReason : 0);
    if (g.enabled && g.startIn != 0 && --g.startIn == 0 && g.hello) {
        static const UINT8 kAll[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        send_frame('H', 0, kAll);
    }
    fill();
}

UINT32 number(const char *p)
{
    UINT32 v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        v = v * 10 + (UINT32)(*p - '0');
    return v;
}

int hex(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

void word(const char *w)
{
    if (strncmp(w, "link=", 5) == 0) {
        g.link = number(w + 5);
    } else if (strncmp(w, "send=", 5) == 0) {
        g.sendLeft = number(w + 5);
    } else if (strncmp(w, "ping=", 5) == 0) {
        g.pingLeft = number(w + 5);
    } else if (strncmp(w, "expect=", 7) == 0) {
        g.expect = number(w + 7);
    } else if (strncmp(w, "len=", 4) == 0) {
        g.fixedLen = number(w + 4);
    } else if (strncmp(w, "type=", 5) == 0) {
        g.type = number(w + 5);
    } else if (strncmp(w, "tag=", 4) == 0) {
        rko_snformat(g.tag, sizeof g.tag, "%s", w + 4);
    } else if (strcmp(w, "echo") == 0) {
        g.echo = true;
    } else if (strcmp(w, "hello") == 0) {
        g.hello = true;
    } else if (strncmp(w, "start=", 6) == 0) {
        g.startIn = number(w + 6);
    } else if (strncmp(w, "to=", 3) == 0 && strcmp(w + 3, "bcast") != 0 && strlen(w + 3) == 17) {
        for (int i = 0; i < 6; i++)
            g.to[i] = (UINT8)(hex(w[3 + 3 * i]) << 4 | hex(w[4 + 3 * i]));
    }
}

}  // namespace

extern "C" int main(void)
{
    g.link = 1;
    g.type = kDefaultType;
    rko_snformat(g.tag, sizeof g.tag, "ethmod");
    memset(g.to, 0xFF, 6);
    TCB *self = rko_task_getcurr();
    rko_snformat(g_words, sizeof g_words, "%s", self->cmd_line);
    for (char *p = g_words; *p != '\0'; p++)
        if (*p == ',')
            *p = ' ';
    for (char *p = g_words; *p != '\0';) {
        while (*p == ' ')
            p++;
        char *e = p;
        while (*e != ' ' && *e != '\0')
            e++;
        bool last = *e == '\0';
        *e = '\0';
        if (*p != '\0')
            word(p);
        p = last ? e : e + 1;
    }
    UINT32 r1 = rko_random32(), r2 = rko_random32();
    rko_printf("%s: random 0x%08X 0x%08X\n", g.tag, r1, r2);
    ETHINFO *info = ethernet_get_info(g.link);
    if (info == nullptr || info->pEthCtx == nullptr) {
        rko_printf("%s: link %u has no port\n", g.tag, g.link);
        rko_task_hold(nullptr, nullptr);
        return 0;
    }
    memcpy(g.me, info->pEthCtx->ethAddr, 6);
    char name[16];
    rko_snformat(name, sizeof name, "Ethernet-%u", g.link);
    UINT32 st = rxtxd_pool_create(&g.pool, 1600, nullptr, const_cast<char *>("ethmod TX"));
    UINT32 maxTx = kWindow;
    if (st == 0)
        st = vsockCreate(const_cast<char *>("ethmod"), &g.h, 0);
    if (st == 0)
        st = vsockSetProperty(g.h, VSOCK_PROP_MAX_TX_OUT, &maxTx);
    RESADDR a;
    memset(&a, 0, sizeof a);
    a.flags = RESA_SINGLEADDR;
    a.demuxAddr[0].demuxValue = g.type;
    a.demuxAddr[0].flags = DEMUX_VALUE_USED;
    if (st == 0)
        st = vsockAttach(g.h, ETH_RES_TYPE, name, 1, &a, notif, 0);
    if (st != 0) {
        rko_printf("%s: socket on %s 0x%08X\n", g.tag, name, st);
        rko_task_hold(nullptr, nullptr);
        return 0;
    }
    GPTIMER *t = timer_create(nullptr, tick);
    if (t != nullptr)
        timer_start(t, 1000, GPT_PERIODIC);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
    return 0;
}
