// The MTP1 test module: becomes the MTP1 owner, defines two TSA ports that the board file's loop
// makes face each other, creates, configures and enables their channels and runs the scenarios
// its command line names (words apart by spaces or commas), one after the other, reporting each
// on the log channel as "mtp1mod: NAME ok ..." or "mtp1mod: NAME FAIL ...". Words:
//   attach     only attach and report the status (a second owner must be refused)
//   traffic    FISUs, LSSUs and MSUs both ways, each checked octet by octet at the far end
//   repeat     a repeated FISU comes back only after the next unit has gone
//   abort      a transmit abort hands the ring's units back with 0x17000016
//   queue      16 on the ring and 65 queued are taken, the next is refused; all come back in order
//   keepalive  from then on a FISU each way every 250 ms and an SIOS every second (console tests)
//   bench=N    N units across the loop as fast as they go, against a copy-and-CRC baseline
// With "peer=P+Q..." first the module drives instead the ports the host has defined, whose far
// ends are other boards or stacks (a port number followed by x runs 12-bit sequence numbers;
// P-Q stands for the ports P to Q):
//   exchange   from then on a FISU, an SIO, an SIOS and an MSU in turn every 100 ms on each
//              port; ok once each of them has come from each far end octet by octet
//   watch      from then on "mtp1mod: port P rx N suerm S" for each port every second
//   bench=N    N units to the first port's far end, which sends as many back (both start once
//              each hears the other); benchtx=N and benchrx=N one way only
//   benchall=N[:L]  N units (of L octets from the first sequence number on, default 23) from
//              every port to its far end, which sends as many back (each port starts once it
//              hears its far end); the units of all ports counted together, from the first
//              received to the last
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "mtp1comm.h"
#include "rko/fmt.h"
#include "rko/gpmem.h"
#include "rko/gptim.h"
#include "rko/qzlog.h"
#include "rko/rxtxd.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "rko/tsa.h"

namespace {

const UINT32 kPortA = 1, kPortB = 2;
const UINT32 kStepMs = 20;

struct Chan {
    void *h;
    UINT32 port;
    UINT32 rx, tx, txFail;
    UINT32 lastTxStatus;
    UINT8 last[64];            // the last unit received
    UINT32 lastLen;
    UINT32 txOrderNext;        // queue scenario: the sequence number the next txNotif must carry
    UINT32 txOrderBad;
    UINT32 aborted;            // txNotif with 0x17000016
    bool x12;                  // peer mode: 12-bit sequence numbers
    UINT32 exNext, exSeen, exBad, exRx, exBadLen, suerm;
    UINT32 allLeft, allSent, allDone;  // benchall: this port's units to send, sent, given back
    UINT32 allFisus;                   // benchall: FISUs sent while the far end is unheard
    bool heard;                        // benchall: a unit has come from the far end
};

const UINT32 kMaxPeers = 128;
Chan g_chan[kMaxPeers];
void *g_pool;
char g_words[256];
char *g_next;                  // the next scenario word
int g_failed;
UINT32 g_benchLeft, g_benchSent, g_benchDone, g_benchRx, g_benchStart;
GPTIMER *g_benchTimer;
typedef unsigned long long UINT64;
UINT64 g_benchTb0;
bool g_benchOn;
bool g_keepalive;
UINT32 g_ticks;
UINT32 g_peers;                // peer mode: the host's ports in g_chan, else 0
bool g_exchange, g_watch;

Chan *chan_of(void *ownerKey)
{
    return static_cast<Chan *>(ownerKey);
}

// A unit with its sequence numbers: FISU (no payload), LSSU (one status octet) or MSU.
RXTXD *make(const UINT8 *body, UINT32 len, bool repeat)
{
    RXTXD *d = rxtxd_allocate(g_pool);
    if (d == nullptr)
        return nullptr;
    memcpy(d->pData, body, len);
    d->length = len;
    rxtxd_set_protocol(d, RXTXD_PROT_TYPE_SS7);
    d->protSpec.prot.ss7.flags = repeat ? RXTXD_SS7_REPEAT : 0;
    return d;
}

UINT32 send(Chan *c, const UINT8 *body, UINT32 len, bool repeat = false, UINT32 tag = 0)
{
    RXTXD *d = make(body, len, repeat);
    if (d == nullptr)
        return MTP1_ERR_NO_MEMORY;
    d->userArea[0] = tag;
    UINT32 st = mtp1CommTx(c->h, d);
    if (st != 0)
        free_mem(d);
    return st;
}

void peer_rx(Chan *c, const UINT8 *p, UINT32 len);
void bench_rx(UINT32 len);
bool bench_unit(UINT32 len);
bool g_benchAll;
UINT8 g_allUnit[280];  // benchall's unit and its length
UINT32 g_allLen;
void all_rx(Chan *c, UINT32 len);

// The bench's units go out on the first channel and come back on the looped second, or in peer
// mode from the far end on the first.
Chan *bench_rx_chan()
{
    return g_peers != 0 ? &g_chan[0] : &g_chan[1];
}

void rx_notif(void *, void *key, RXTXD *d, UINT32)
{
    Chan *c = chan_of(key);
    c->rx++;
    c->lastLen = d->length < sizeof c->last ? d->length : sizeof c->last;
    memcpy(c->last, d->pData, c->lastLen);
    if (g_benchOn && g_benchAll)
        all_rx(c, d->length);
    else if (g_benchOn && c == bench_rx_chan())
        bench_rx(d->length);
    if (g_peers != 0)
        peer_rx(c, d->pData, d->length);
    free_mem(d);
}

void tx_notif(void *, void *key, RXTXD *d, UINT32 status)
{
    Chan *c = chan_of(key);
    c->tx++;
    c->lastTxStatus = status;
    if (status == MTP1_ERR_TX_ABORTED)
        c->aborted++;
    else if (status != 0)
        c->txFail++;
    if (d->userArea[0] != 0) {
        if (d->userArea[0] != c->txOrderNext)
            c->txOrderBad++;
        c->txOrderNext = d->userArea[0] + 1;
    }
    if (g_benchOn && g_benchAll && d->length == g_allLen)
        c->allDone++;
    else if (g_benchOn && c == &g_chan[0] && bench_unit(d->length))
        g_benchDone++;
    free_mem(d);
}

void suerm_notif(void *, void *key) { chan_of(key)->suerm++; }
void aerm_notif(void *, void *) {}

void report(const char *name, bool ok, const char *detail)
{
    if (!ok)
        g_failed++;
    rko_printf("mtp1mod: %s %s %s\n", name, ok ? "ok" : "FAIL", detail);
}

// ---- scenarios: start() begins one, done() tells when it has finished (called each step) --

struct Scenario {
    const char *name;
    void (*start)(const char *arg);
    bool (*done)(UINT32 elapsedMs);
};

// traffic: both ways, FISU, LSSU (SIO, SIOS) and an MSU, checked at the far end
const UINT8 kFisu[] = {0xFF, 0xFF, 0x00};
const UINT8 kSio[] = {0x85, 0x86, 0x01, 0x00};
const UINT8 kSios[] = {0x85, 0x86, 0x01, 0x03};
// an SLTM: SIO 0x81 (national, test and maintenance), routing label, heading 0x11, two octets
const UINT8 kMsu[] = {0x07, 0x88, 0x09, 0x81, 0x02, 0x40, 0x00, 0x10, 0x11, 0x20, 0xAA, 0x55};
struct Unit {
    const UINT8 *b;
    UINT32 len;
};
const Unit kUnits[] = {{kFisu, sizeof kFisu}, {kSio, sizeof kSio}, {kSios, sizeof kSios},
                       {kMsu, sizeof kMsu}};

// ---- peer mode: the far ends are other boards ------------------------------------------------

const UINT8 kFisu12[] = {0xFF, 0x8F, 0xFF, 0x8F, 0x00, 0x00};
const UINT8 kSio12[] = {0x85, 0x80, 0x86, 0x80, 0x01, 0x00, 0x00};
const UINT8 kSios12[] = {0x85, 0x80, 0x86, 0x80, 0x01, 0x00, 0x03};
const UINT8 kMsu12[] = {0x07, 0x00, 0x08, 0x80, 0x09, 0x00, 0x81, 0x02,
                        0x40, 0x00, 0x10, 0x11, 0x20, 0xAA, 0x55};
const Unit kUnits12[] = {{kFisu12, sizeof kFisu12}, {kSio12, sizeof kSio12},
                         {kSios12, sizeof kSios12}, {kMsu12, sizeof kMsu12}};
const UINT32 kPeerUnits = 4;

const Unit &peer_unit(const Chan *c, UINT32 i)
{
    return c->x12 ? kUnits12[i % kPeerUnits] : kUnits[i % kPeerUnits];
}

// A unit from the far end: one of the four, octet by octet.
void peer_rx(Chan *c, const UINT8 *p, UINT32 len)
{
    c->exRx++;
    for (UINT32 i = 0; i < kPeerUnits; i++) {
        const Unit &u = peer_unit(c, i);
        if (u.len == len && memcmp(u.b, p, len) == 0) {
            c->exSeen |= 1u << i;
            return;
        }
    }
    c->exBad++;
    c->exBadLen = len;
}

UINT32 g_unit, g_dir, g_mark;
char g_detail[160];

void traffic_next()
{
    Chan *from = &g_chan[g_dir], *to = &g_chan[1 - g_dir];
    g_mark = to->rx;
    UINT32 st = send(from, kUnits[g_unit].b, kUnits[g_unit].len);
    if (st != 0) {
        rko_printf("mtp1mod: traffic tx 0x%08X\n", st);
        g_failed++;
    }
}
void traffic_start(const char *)
{
    g_unit = 0;
    g_dir = 0;
    g_detail[0] = '\0';
    traffic_next();
}
bool traffic_done(UINT32 ms)
{
    Chan *to = &g_chan[1 - g_dir];
    if (to->rx == g_mark) {
        if (ms < 3000)
            return false;
        rko_snformat(g_detail, sizeof g_detail, "unit %u of direction %u did not arrive (rx %u %u)",
                     g_unit, g_dir, g_chan[0].rx, g_chan[1].rx);
        report("traffic", false, g_detail);
        return true;
    }
    const Unit &u = kUnits[g_unit];
    if (to->lastLen != u.len || memcmp(to->last, u.b, u.len) != 0) {
        rko_snformat(g_detail, sizeof g_detail, "unit %u of direction %u arrived changed (len %u)",
                     g_unit, g_dir, to->lastLen);
        report("traffic", false, g_detail);
        return true;
    }
    if (++g_unit == sizeof kUnits / sizeof kUnits[0]) {
        g_unit = 0;
        if (++g_dir == 2) {
            report("traffic", true, "8 units");
            return true;
        }
    }
    traffic_next();
    return false;
}

// repeat: a repeated FISU stays on the line until the next unit goes
UINT32 g_txMark, g_phase;
void repeat_start(const char *)
{
    g_phase = 0;
    g_txMark = g_chan[0].tx;
    send(&g_chan[0], kFisu, sizeof kFisu, true);
}
bool repeat_done(UINT32 ms)
{
    Chan *a = &g_chan[0];
    if (g_phase == 0) {
        if (ms < 200)
            return false;
        if (a->tx != g_txMark) {
            report("repeat", false, "the repeated FISU came back before the next unit");
            return true;
        }
        send(a, kSio, sizeof kSio);
        g_phase = 1;
        return false;
    }
    if (a->tx - g_txMark < 2) {
        if (ms < 3000)
            return false;
        report("repeat", false, "no completion after the next unit");
        return true;
    }
    report("repeat", a->lastTxStatus == 0, "completed after the next unit");
    return true;
}

// abort: a ring full of units, aborted at once: each comes back with 0x17000016
void abort_start(const char *)
{
    Chan *a = &g_chan[0];
    a->aborted = 0;
    g_txMark = a->tx;
    for (int i = 0; i < 10; i++)
        send(a, kMsu, sizeof kMsu);
    UINT32 st = mtp1CommTxAbort(a->h);
    if (st != 0)
        report("abort", false, "mtp1CommTxAbort refused");
}
bool abort_done(UINT32 ms)
{
    Chan *a = &g_chan[0];
    if (a->tx - g_txMark < 10 && ms < 3000)
        return false;
    rko_snformat(g_detail, sizeof g_detail, "returned %u aborted %u", a->tx - g_txMark, a->aborted);
    report("abort", a->tx - g_txMark == 10 && a->aborted >= 1, g_detail);
    return true;
}

// queue: 16 ring slots and 65 queue places, the next refused; completions in order
UINT32 g_refused;
void queue_start(const char *)
{
    Chan *a = &g_chan[0];
    a->txOrderBad = 0;
    a->txOrderNext = 1;
    g_txMark = a->tx;
    UINT32 i = 1;
    for (; i <= 16 + 65; i++) {
        if (send(a, kFisu, sizeof kFisu, false, i) != 0)
            break;
    }
    g_refused = send(a, kFisu, sizeof kFisu, false, 999);
    rko_snformat(g_detail, sizeof g_detail, "accepted %u next 0x%08X", i - 1, g_refused);
}
bool queue_done(UINT32 ms)
{
    Chan *a = &g_chan[0];
    if (a->tx - g_txMark < 81 && ms < 5000)
        return false;
    bool ok = g_refused == MTP1_ERR_TX_FULL && a->tx - g_txMark == 81 && a->txOrderBad == 0 &&
              a->txFail == 0;
    rko_snformat(g_detail + strlen(g_detail), sizeof g_detail - strlen(g_detail),
             " returned %u out of order %u", a->tx - g_txMark, a->txOrderBad);
    report("queue", ok, g_detail);
    return true;
}

void keepalive_start(const char *)
{
    g_keepalive = true;
    report("keepalive", true, "running");
}
bool keepalive_done(UINT32)
{
    return true;
}

// bench=N: units from mtp1CommTx to rxNotif, against copying and CRC-16 of the same units
UINT32 crc16(const UINT8 *p, UINT32 n)
{
    UINT32 crc = 0xFFFF;
    while (n--) {
        crc ^= *p++;
        for (int k = 0; k < 8; k++)
            crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return ~crc & 0xFFFF;
}
UINT32 g_benchN;
const UINT8 kBenchMsu[] = {0x81, 0x81, 20, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                           11, 12, 13, 14, 15, 16, 17, 18, 19};
bool g_benchWait;  // peer mode: until the far end is heard, a FISU every 10 ms
UINT32 g_benchTick;
UINT32 g_benchLastRx;  // when the last of the bench's units came

void bench_begin()
{
    g_benchStart = timer_get_ticks(nullptr);
    g_benchTb0 = __builtin_ppc_get_timebase();
}

// In peer mode only the bench's own units count (not the FISUs before it starts).
bool bench_unit(UINT32 len)
{
    return g_peers == 0 || len == sizeof kBenchMsu;
}

void bench_rx(UINT32 len)
{
    if (g_benchWait) {
        g_benchWait = false;  // the far end runs: from now on the units count
        bench_begin();
        return;
    }
    if (bench_unit(len)) {
        g_benchRx++;
        g_benchLastRx = timer_get_ticks(nullptr);
    }
}

// Every millisecond: the ring and the queue topped up (16 + 65 outstanding at most), from the
// timer and never from inside a completion, so that the owner's loop keeps its turns.
void all_fill();
void bench_fill(GPTIMER *, void *)
{
    if (g_benchAll) {
        all_fill();
        return;
    }
    if (g_benchWait) {
        // each with its own sequence number, so that the far end's filter lets it through
        UINT8 fisu[] = {0xFF, (UINT8)(0x80 | (g_benchTick / 10 & 0x7F)), 0x00};
        if (g_benchTick++ % 10 == 0)
            send(&g_chan[0], fisu, sizeof fisu);
        return;
    }
    while (g_benchOn && g_benchLeft != 0 && g_benchSent - g_benchDone < 16 + 65) {
        if (send(&g_chan[0], kBenchMsu, sizeof kBenchMsu) != 0)
            break;
        g_benchLeft--;
        g_benchSent++;
    }
}
bool g_benchSender = true, g_benchReceiver = true;

void bench_start(const char *arg)
{
    g_benchN = 0;
    for (const char *p = arg; p != nullptr && *p >= '0' && *p <= '9'; p++)
        g_benchN = g_benchN * 10 + (UINT32)(*p - '0');
    if (g_benchN == 0)
        g_benchN = 2000;
    g_benchLeft = g_benchSender ? g_benchN : 0;
    g_benchSent = g_benchDone = g_benchRx = 0;
    g_benchOn = true;
    g_benchWait = g_peers != 0;
    bench_begin();
    if (g_benchTimer == nullptr)
        g_benchTimer = timer_create(nullptr, bench_fill);
    if (g_benchTimer != nullptr)
        timer_start(g_benchTimer, 1, GPT_PERIODIC);
    bench_fill(nullptr, nullptr);
}
// benchtx=N and benchrx=N: one way only, this board's units to the far end or the far end's
// N units received here
void benchtx_start(const char *arg)
{
    g_benchReceiver = false;
    bench_start(arg);
}
void benchrx_start(const char *arg)
{
    g_benchSender = false;
    bench_start(arg);
}

bool bench_done(UINT32 ms)
{
    bool all = g_benchReceiver ? g_benchRx >= g_benchN : g_benchDone >= g_benchN;
    // from a far end, units lost on the way stop the count: a second without one ends it
    bool stalled = g_peers != 0 && g_benchRx != 0 && timer_get_ticks(nullptr) - g_benchLastRx > 1000;
    if (!all && !stalled && ms < 60000)
        return false;
    UINT32 took = (stalled ? g_benchLastRx : timer_get_ticks(nullptr)) - g_benchStart;
    g_benchOn = false;
    if (g_benchTimer != nullptr)
        timer_stop(g_benchTimer);
    // the baseline: the same units copied and their CRC computed, in the same run. Both are
    // timed on the processor's time base (the kernel's tick does not move while a task runs
    // without entering the kernel), so their ratio does not depend on its frequency.
    UINT64 benchTb = __builtin_ppc_get_timebase() - g_benchTb0;
    static UINT8 src[sizeof kBenchMsu], dst[sizeof kBenchMsu];
    memcpy(src, kBenchMsu, sizeof src);
    volatile UINT32 sink = 0;
    const UINT32 copies = 20000;
    UINT64 t0 = __builtin_ppc_get_timebase();
    for (UINT32 k = 0; k < copies; k++) {
        memcpy(dst, src, sizeof src);
        sink = sink + crc16(dst, sizeof dst);
        src[3] = (UINT8)sink;
    }
    UINT64 baseTb = __builtin_ppc_get_timebase() - t0;
    UINT32 ups = took != 0 ? (UINT32)((UINT64)g_benchRx * 1000u / took) : 0;
    // rate ratio: (units / bench time) / (copies / baseline time), in ten-thousandths; the
    // baseline's own rate from the time base's ticks per millisecond of the bench
    UINT64 num = (UINT64)g_benchRx * baseTb * 10000u, den = (UINT64)copies * benchTb;
    UINT32 ratio = den != 0 ? (UINT32)(num / den) : 0;
    UINT64 bden = baseTb * (UINT64)took;
    UINT32 bps = bden != 0 ? (UINT32)((UINT64)copies * benchTb * 1000u / bden) : 0;
    // 128 links at 64 kbit/s carry about 128 * 64000 / (8 * 26) units a second of this size
    const UINT32 need = 128u * 64000u / (8u * (23u + 3u));
    rko_snformat(g_detail, sizeof g_detail,
             "units %u in %u ms: %u units/s, copy+crc %u units/s, ratio %u.%04u, 128x64k share %u%%",
             g_benchRx, took, ups, bps, ratio / 10000u, ratio % 10000u,
             need ? ups * 100u / need : 0);
    report("bench", all, g_detail);
    return true;
}

// benchall=N: every port at once, each starting once it hears its far end
UINT32 g_allRx, g_allFirst, g_allLast;
const UINT32 kAllWindow = 14;  // units outstanding on a port: below its ring's 16

void all_rx(Chan *c, UINT32 len)
{
    c->heard = true;
    if (len != g_allLen)
        return;
    UINT32 now = timer_get_ticks(nullptr);
    if (g_allRx++ == 0)
        g_allFirst = now;
    g_allLast = now;
}

void all_fill()
{
    for (UINT32 k = 0; g_benchOn && k < g_peers; k++) {
        Chan *c = &g_chan[k];
        if (!c->heard) {
            // one at a time: a line that carries nothing must not fill the queue of all ports
            UINT8 fisu[] = {0xFF, (UINT8)(0x80 | (g_benchTick / 10 & 0x7F)), 0x00};
            if (g_benchTick % 10 == 0 && c->tx == c->allFisus && send(c, fisu, sizeof fisu) == 0)
                c->allFisus++;
            continue;
        }
        // no more than the port's ring holds: what the ring refuses waits in the one queue of
        // all channels and holds back every other port's units behind it
        while (c->allLeft != 0 && c->allSent - c->allDone < kAllWindow) {
            if (send(c, g_allUnit, g_allLen) != 0)
                break;
            c->allLeft--;
            c->allSent++;
        }
    }
    g_benchTick++;
}

void benchall_start(const char *arg)
{
    g_benchN = 0;
    for (const char *p = arg; p != nullptr && *p >= '0' && *p <= '9'; p++)
        g_benchN = g_benchN * 10 + (UINT32)(*p - '0');
    if (g_benchN == 0)
        g_benchN = 2000;
    const char *colon = arg != nullptr ? strchr(arg, ':') : nullptr;
    UINT32 len = 0;
    for (const char *p = colon != nullptr ? colon + 1 : nullptr; p != nullptr && *p >= '0' && *p <= '9'; p++)
        len = len * 10 + (UINT32)(*p - '0');
    g_allLen = len >= 4 && len <= sizeof g_allUnit ? len : sizeof kBenchMsu;
    // an MSU: the sequence numbers, the length indicator (63 for 62 octets or more), SIO 0x03
    memset(g_allUnit, 0x5A, sizeof g_allUnit);
    g_allUnit[0] = g_allUnit[1] = 0x81;
    g_allUnit[2] = (UINT8)(g_allLen - 3 < 63 ? g_allLen - 3 : 63);
    g_allUnit[3] = 0x03;
    for (UINT32 k = 0; k < g_peers; k++) {
        Chan *c = &g_chan[k];
        c->allLeft = g_benchN;
        c->allSent = c->allDone = 0;
        c->allFisus = c->tx;
        c->heard = false;
    }
    g_allRx = 0;
    g_benchAll = g_benchOn = true;
    bench_begin();
    if (g_benchTimer == nullptr)
        g_benchTimer = timer_create(nullptr, bench_fill);
    if (g_benchTimer != nullptr)
        timer_start(g_benchTimer, 1, GPT_PERIODIC);
}

bool benchall_done(UINT32 ms)
{
    const UINT32 want = g_benchN * g_peers;
    bool all = g_allRx >= want;
    // units lost on the way stop the count: five seconds without one end it
    bool stalled = g_allRx != 0 && timer_get_ticks(nullptr) - g_allLast > 5000;
    if (g_peers == 0)
        return true;
    if (!all && !stalled && ms < 120000)
        return false;
    g_benchOn = false;
    if (g_benchTimer != nullptr)
        timer_stop(g_benchTimer);
    UINT32 heard = 0;
    char unheard[48];
    unheard[0] = '\0';
    for (UINT32 k = 0; k < g_peers; k++) {
        heard += g_chan[k].heard ? 1 : 0;
        size_t at = strlen(unheard);
        if (!g_chan[k].heard && at + 5 < sizeof unheard)
            rko_snformat(unheard + at, sizeof unheard - at, " %u", g_chan[k].port);
    }
    UINT32 took = g_allLast - g_allFirst;
    UINT32 ups = took != 0 ? (UINT32)((UINT64)(g_allRx - 1) * 1000u / took) : 0;
    rko_snformat(g_detail, sizeof g_detail, "units %u of %u on %u ports in %u ms: %u units/s, %u heard%s%s",
                 g_allRx, want, g_peers, took, ups, heard, heard < g_peers ? ", not:" : "", unheard);
    report("benchall", all, g_detail);
    return true;
}

void exchange_start(const char *)
{
    for (UINT32 k = 0; k < g_peers; k++)
        g_chan[k].exSeen = g_chan[k].exBad = g_chan[k].exRx = 0;
    g_exchange = true;
}
bool exchange_done(UINT32 ms)
{
    bool all = true, bad = false;
    for (UINT32 k = 0; k < g_peers; k++) {
        all = all && g_chan[k].exSeen == (1u << kPeerUnits) - 1;
        bad = bad || g_chan[k].exBad != 0;
    }
    if (!all && !bad && ms < 30000)
        return false;
    for (UINT32 k = 0; k < g_peers; k++) {
        const Chan &c = g_chan[k];
        rko_snformat(g_detail, sizeof g_detail, "port %u: %u units from the far end, seen 0x%X, changed %u (len %u)",
                     c.port, c.exRx, c.exSeen, c.exBad, c.exBadLen);
        report("exchange", c.exSeen == (1u << kPeerUnits) - 1 && c.exBad == 0, g_detail);
    }
    return true;
}

void watch_start(const char *)
{
    g_watch = true;
}
bool watch_done(UINT32)
{
    return true;
}

// Each step in peer mode: the next unit every 100 ms, the counts every second.
void peer_step()
{
    for (UINT32 k = 0; k < g_peers; k++) {
        Chan *c = &g_chan[k];
        if (g_exchange && g_ticks % (100 / kStepMs) == 0) {
            const Unit &u = peer_unit(c, c->exNext++);
            UINT32 st = send(c, u.b, u.len);
            if (st != 0 && st != MTP1_ERR_TX_FULL)
                rko_printf("mtp1mod: exchange tx %u 0x%08X\n", c->port, st);
        }
        if (g_watch && g_ticks % (1000 / kStepMs) == 0)
            rko_printf("mtp1mod: port %u rx %u suerm %u\n", c->port, c->exRx, c->suerm);
    }
}

const Scenario kScenarios[] = {
    {"exchange", exchange_start, exchange_done}, {"watch", watch_start, watch_done},
    {"traffic", traffic_start, traffic_done}, {"repeat", repeat_start, repeat_done},
    {"abort", abort_start, abort_done},       {"queue", queue_start, queue_done},
    {"keepalive", keepalive_start, keepalive_done}, {"bench", bench_start, bench_done},
    {"benchtx", benchtx_start, bench_done}, {"benchrx", benchrx_start, bench_done},
    {"benchall", benchall_start, benchall_done},
};

const Scenario *g_cur;
UINT32 g_curStart;

// The next word of the command line as a scenario, or null at the end.
const Scenario *next_scenario(const char **arg)
{
    while (g_next != nullptr && *g_next != '\0') {
        char *w = g_next;
        char *end = strchr(w, ' ');
        if (end != nullptr) {
            *end = '\0';
            g_next = end + 1;
        } else {
            g_next = nullptr;
        }
        char *eq = strchr(w, '=');
        *arg = nullptr;
        if (eq != nullptr) {
            *eq = '\0';
            *arg = eq + 1;
        }
        for (const Scenario &s : kScenarios)
            if (strcmp(s.name, w) == 0)
                return &s;
        if (*w != '\0' && strcmp(w, "attach") != 0)
            rko_printf("mtp1mod: unknown scenario %s\n", w);
    }
    return nullptr;
}

void step(GPTIMER *, void *)
{
    g_ticks++;
    if (g_peers != 0)
        peer_step();
    if (g_keepalive && g_ticks % (250 / kStepMs) == 0) {
        send(&g_chan[0], kFisu, sizeof kFisu);
        send(&g_chan[1], kFisu, sizeof kFisu);
    }
    if (g_keepalive && g_ticks % (1000 / kStepMs) == 0)
        send(&g_chan[0], kSios, sizeof kSios);
    UINT32 now = timer_get_ticks(nullptr);
    if (g_cur != nullptr && !g_cur->done(now - g_curStart))
        return;
    const char *arg = nullptr;
    g_cur = next_scenario(&arg);
    if (g_cur != nullptr) {
        g_curStart = now;
        g_cur->start(arg);
        return;
    }
    static bool said;
    if (!said) {
        said = true;
        rko_printf("mtp1mod: done, %d failed\n", g_failed);
    }
}

// The port's one slot on the H.100 bus: both are defined before either is enabled, so that
// they take neighbouring QE stream slots, which the board file's loop crosses.
bool define_port(UINT32 port)
{
    UINT32 st = tsaDefinePort(port, TSA_BUS_H100, 0, port, TSA_SPEED_64K);
    if (st != 0)
        rko_printf("mtp1mod: tsaDefinePort %u 0x%08X\n", port, st);
    return st == 0;
}

bool setup_chan(Chan *c, UINT32 port)
{
    c->port = port;
    UINT32 st;
    c->h = mtp1CommCreateChan(c, port);
    if (c->h == nullptr) {
        rko_printf("mtp1mod: create %u refused\n", port);
        return false;
    }
    MTP1CFG cfg;
    memset(&cfg, 0, sizeof cfg);
    cfg.spId = port;
    cfg.portNumber = port;
    cfg.flags = MTP1_FISU | MTP1_SUFILTER | (c->x12 ? MTP1_EXTSN : 0);
    cfg.buflen = 400;
    cfg.rxthresh = 16;
    cfg.sigthresh = 256;
    cfg.ermthresh = 64;
    memset(cfg.sufmask, 0xFF, sizeof cfg.sufmask);
    cfg.mtp3LabelSize = 4;
    cfg.rxpool = g_pool;
    st = mtp1CommConfigChan(c->h, &cfg);
    if (st == 0)
        st = mtp1CommEnableChan(c->h);
    if (st != 0) {
        rko_printf("mtp1mod: config/enable %u 0x%08X\n", port, st);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int main(void)
{
    TCB *self = rko_task_getcurr();
    rko_snformat(g_words, sizeof g_words, "%s", self->cmd_line);
    for (char *p = g_words; *p != '\0'; p++)
        if (*p == ',')
            *p = ' ';  // words may be joined by commas (a command line without spaces)
    g_next = g_words;
    // peer mode: "peer=P+Q..." first, each port number followed by x for 12-bit numbers
    if (strncmp(g_next, "peer=", 5) == 0) {
        g_next += 5;
        while (g_peers < kMaxPeers && *g_next >= '0' && *g_next <= '9') {
            Chan *c = &g_chan[g_peers++];
            for (; *g_next >= '0' && *g_next <= '9'; g_next++)
                c->port = c->port * 10 + (UINT32)(*g_next - '0');
            if (*g_next == 'x') {
                c->x12 = true;
                g_next++;
            }
            if (*g_next == '-') {
                // a range: the ports after P up to Q, as P's
                UINT32 last = 0;
                for (g_next++; *g_next >= '0' && *g_next <= '9'; g_next++)
                    last = last * 10 + (UINT32)(*g_next - '0');
                for (UINT32 p = c->port + 1; p <= last && g_peers < kMaxPeers; p++) {
                    g_chan[g_peers].port = p;
                    g_chan[g_peers++].x12 = c->x12;
                }
            }
            if (*g_next == '+')
                g_next++;
        }
        while (*g_next != ' ' && *g_next != '\0')
            g_next++;
    }
    MTP1_ATTACH_CTL ctl;
    memset(&ctl, 0, sizeof ctl);
    ctl.suermNotif = suerm_notif;
    ctl.aermNotif = aerm_notif;
    ctl.rxNotif = rx_notif;
    ctl.txNotif = tx_notif;
    UINT32 st = mtp1CommAttach(&ctl);
    rko_printf("mtp1mod: attach 0x%08X\n", st);
    if (st != 0) {
        rko_task_hold(nullptr, nullptr);
        return 0;
    }
    bool ok = rxtxd_pool_create(&g_pool, 300, nullptr, const_cast<char *>("mtp1mod SS7 pool")) == 0;
    if (ok && g_peers != 0) {
        // the host defined the ports; their SUERMs tell when a line stops carrying units
        for (UINT32 k = 0; ok && k < g_peers; k++) {
            ok = setup_chan(&g_chan[k], g_chan[k].port) && mtp1CommStartSuerm(g_chan[k].h) == 0;
            if (ok)
                rko_printf("mtp1mod: port %u enabled\n", g_chan[k].port);
        }
    } else if (ok) {
        ok = define_port(kPortA) && define_port(kPortB) && setup_chan(&g_chan[0], kPortA) &&
             setup_chan(&g_chan[1], kPortB);
        if (ok)
            rko_printf("mtp1mod: ports %u and %u enabled\n", kPortA, kPortB);
    }
    if (!ok) {
        rko_printf("mtp1mod: set-up failed\n");
        rko_task_hold(nullptr, nullptr);
        return 0;
    }
    GPTIMER *t = timer_create(nullptr, step);
    if (t != nullptr)
        timer_start(t, kStepMs, GPT_PERIODIC);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
    return 0;
}
