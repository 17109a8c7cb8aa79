// The MCC with its SS7 assist, as the level-1 driver relies on it, and the QE's TDM stream 72
// that joins its channels to the rest of the board.
//
// What the model does (the microcode's semantics, as far as the driver uses them):
// - Registers: event (write one to clear), mask, configuration, error log; QE interrupt 36 is
//   pending while an unmasked event is set (raised when one is set).
// - Global parameters in MURAM (QE_MCC_GLOBAL_MURAM): the BD area's base, the transmit and
//   receive interrupt tables (tables in board RAM; an entry still valid where the next one goes
//   is an overflow: TQOV or RQOV0, the entry is lost), the super-channel table and the channel
//   extra parameters, which hold each channel's BD ring bases and current BDs.
// - A channel runs while its mode0 word has T (transmitter) or R (receiver). Transmit BDs with R
//   are sent in ring order, one unit at a time at the channel's line rate (its routed bits x
//   8000 per second, the FCS and one flag included); a done BD loses R and, with I, makes a
//   transmit entry (buffer transmitted). A BD with the repeat bit is sent and then repeated
//   until the driver clears that bit; the BD then completes. With nothing to send and the F
//   option, the channel repeats the last FISU or LSSU it sent, a FISU with the BSN, FSN and
//   indicator bits of an MSU sent after it; otherwise it sends flags. With the X option (12-bit
//   sequence numbers) a FISU has 6 octets and an LSSU 7 or 8, else 3 and 4 or 5.
//   Repeats are not messages: the receiver counts the ones the elapsed time carried.
// - A unit that arrives whole goes into the receive BD at the current pointer (data and two
//   FCS octets; L; error bits for a bad FCS or an abort) with a receive entry (frame received)
//   when the BD has I; no empty BD: the unit is lost. With the F or f option a FISU or LSSU
//   equal to the last one kept is filtered out; the clear-FISU command forgets the last one.
// - Monitors, while the D option does not hold them: error-free units count in efsuc, units in
//   error in suec. SUERM (mode0 E): an error adds one to the counter, every D error-free units
//   take one off, the counter reaching T notifies (receive entry with the SUERM bit), once until
//   it is below T again (starting the monitor zeroes it); while the path carries nothing the receiver counts one error
//   per N octet times (octet counting). Errored-interval monitor (E with the G option, Annex A):
//   an interval is one unit time; an errored interval adds D, an error-free one takes U off, the
//   counter reaching T notifies. AERM (mode0 A): each error adds one to the AERM counter, M
//   notifies (again only after the counter was set below M). The Japanese emulated AERM is the SUERM with T and D 1 (the driver sets it so).
// - Commands: initialise FIFOs (nothing to do), stop transmit (the channel stops repeating and
//   idling until a BD is ready again), stop receive, clear the FISU filter.
// - Stream 72: the routing in use gives each channel its transmit and receive bits of the
//   frame; a loop joins the stream to itself (each slot, or slots 2k and 2k+1 crossed). A unit
//   goes to the channel whose receive bits are exactly the transmit bits' image; none: it goes
//   nowhere. Without a loop the stream is the TSI's QE bank (stream 0, slot = bit / 8): a
//   channel's slots lead through the connection memory to a trunk's system slots or an H.100
//   run (tdm_path.cpp), and a unit from there goes to the channel whose receive slots are
//   connected from exactly those. Beyond the stream a unit travels once; a repetition is one
//   message (PLAT_UNIT_REPEAT) and the flags after it another (the slots' bytes), and the
//   receiver counts the repeats in between by the time passed. A receiver whose trunk has lost
//   its frame counts octets, as under the loss fault.
#include <algorithm>
#include "plat/be.h"
#include <atomic>
#include <mutex>
#include <new>
#include <string.h>
#include <thread>
#include <deque>
#include <vector>

#include "plat/clock.h"
#include "plat/linemsg.h"
#include "plat/qe_line.h"
#include "plat/ram.h"
#include "plat/regmap/qe.h"
#include "plat/regmap/qe_mcc.h"
#include "qe_line_int.h"
#include "tdm_int.h"

namespace {

const unsigned kChans = 256;
const unsigned kMaxUnit = 288;
const unsigned TSI_SLOTS_MAX = 128;  // QE slots of the stream's 1024 frame bits

struct Unit {
    uint8_t data[kMaxUnit];
    uint16_t len;
};

struct Chan {
    bool tx_on, rx_on;
    uint64_t acct;             // transmission accounted up to here (ns)
    bool repeating;            // the BD at rep_bd is being repeated
    uint32_t rep_bd;
    Unit rep;                  // the unit being repeated (BD or idle)
    bool idle_valid;           // last FISU/LSSU sent, for the idle repeats
    Unit idle;
    bool stopped;              // stop transmit: nothing more until the transmitter restarts
    // receiver
    bool last_valid;
    Unit last;                 // the FISU filter's kept unit
    uint32_t good_run;         // error-free units towards the next SUERM decrement
    bool suerm_told, aerm_told;
    uint16_t prev_mode0;
    uint64_t loss_acct;        // octet counting accounted up to here
    double ber_acc;
    PLAT_MCC_FAULT fault;
    PLAT_MCC_STATS stats;
    // routing
    uint32_t tx_bits, rx_bits;       // bits per frame
    std::vector<uint16_t> tx_map, rx_map;  // frame bit positions, in frame order
    int peer;                        // receiving channel of this one's transmissions, or -1
    // beyond the QE stream (the TSI's connections, while the stream is not looped)
    TdmEnd tx_end, rx_end;
    bool tx_rep_out;                 // the far end was told that tx_rep_unit repeats
    Unit tx_rep_unit;
    bool rx_rep;                     // the far end's rx_unit repeats on the line
    Unit rx_unit;
    uint64_t rx_acct;                // its repeats accounted up to here
    // what came from beyond the QE stream, delivered at the line's rate: units that a sender's
    // catching up or the way across sent close together arrive one unit time apart
    struct RxItem {
        Unit u;
        uint16_t flags;
        bool bytes;
    };
    std::deque<RxItem> rxq;
    uint64_t rx_free_at;             // when the line is free for the next of them
};

// A unit (or the flags that follow a repetition) for beyond the QE stream, sent once the QE's
// lock is released.
struct Out {
    TdmEnd to;
    bool bytes;
    uint16_t flags;
    Unit u;
};

}  // namespace

struct QeLine {
    QeLineHost host;
    SiState *si;
    uint32_t regs[4];          // mcce, mccm, mccf, merl
    uint16_t mcpbase;
    Chan ch[kChans];
    uint32_t routed_gen;       // si generation the paths were built for
    bool paths_dirty;
    int loop;
    uint64_t last_poll;
    PLAT_MCC_TAP tap;
    void *tap_ctx;
    TdmConn *conn;             // the TSI's connections as last read
    std::vector<Out> outbox;
    std::atomic<bool> queued;
    uint8_t rx_slots[kChans][TSI_SLOTS_MAX];  // path building's scratch
    unsigned rx_n[kChans];
};

namespace {

QeLine *g_line;

uint32_t mu16(QeLine *l, uint32_t off) { return (uint32_t)l->host.muram[off] << 8 | l->host.muram[off + 1]; }
uint32_t mu32(QeLine *l, uint32_t off) { return mu16(l, off) << 16 | mu16(l, off + 2); }
void mu16w(QeLine *l, uint32_t off, uint32_t v)
{
    l->host.muram[off] = (uint8_t)(v >> 8);
    l->host.muram[off + 1] = (uint8_t)v;
}
void mu32w(QeLine *l, uint32_t off, uint32_t v)
{
    mu16w(l, off, v >> 16);
    mu16w(l, off + 2, v & 0xFFFFu);
}

uint32_t glob(QeLine *l, uint32_t field, unsigned size)
{
    return size == 4 ? mu32(l, QE_MCC_GLOBAL_MURAM + field) : mu16(l, QE_MCC_GLOBAL_MURAM + field);
}

// The channel's SS7 parameter RAM offset in MURAM (mcpbase + 64 x channel), or kNoPram when it
// lies beyond MURAM. Offset 0 is a real place: channel 0's RAM with the table at the start.
const uint32_t kNoPram = 0xFFFFFFFFu;

uint32_t pram(QeLine *l, unsigned c, uint32_t mcpbase)
{
    uint32_t off = mcpbase + 64u * c;
    return off + SS7P_BYTES <= QE_MURAM_SIZE ? off : kNoPram;
}

// Board RAM as the QE reaches it (QE addresses are board addresses on this board).
uint8_t *ram(uint32_t addr, uint32_t len)
{
    return plat_ram_contains(addr, len) ? static_cast<uint8_t *>(plat_ram_dev_ptr(addr, len))
                                        : nullptr;
}

// Writes a word the driver polls: the low bytes first, the top byte (status bits) last.
void wr32(uint8_t *p, uint32_t v)
{
    p[3] = (uint8_t)v;
    p[2] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)(v >> 16);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    p[0] = (uint8_t)(v >> 24);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// QE interrupt 36 is pending while an unmasked event is set.
void update_irq(QeLine *l)
{
    l->host.level(l->host.opaque, QE_MCC_VECTOR, (l->regs[0] & l->regs[1]) != 0);
}

void event(QeLine *l, uint32_t bits)
{
    l->regs[0] |= bits;
    update_irq(l);
}

// One interrupt-table entry for channel c (receive table 0 or the transmit table).
void int_entry(QeLine *l, bool rx, unsigned c, uint32_t events)
{
    uint32_t baseF = rx ? MCCG_RINTBASE_N(0) : MCCG_TINTBASE;
    uint32_t ptrF = rx ? MCCG_RINTPTR_N(0) : MCCG_TINTPTR;
    uint32_t base = glob(l, baseF, 4), ptr = glob(l, ptrF, 4);
    if (ptr == 0)
        ptr = base;
    uint8_t *p = ram(ptr, 4);
    if (p == nullptr)
        return;
    uint32_t old = be_get32(p);
    if (old & 0x80000000u) {
        event(l, rx ? 0x80000000u : 0x00080000u);  // RQOV0 / TQOV: the entry is lost
        return;
    }
    wr32(p, (old & 0x40000000u) | 0x80000000u | (uint32_t)c << 6 | events);
    mu32w(l, QE_MCC_GLOBAL_MURAM + ptrF, (old & 0x40000000u) ? base : ptr + 4);
    event(l, rx ? 0x40000000u : 0x00040000u);  // RINT0 / TINT
}

uint16_t sct_chan(QeLine *l, unsigned index)
{
    uint32_t base = glob(l, MCCG_SCTPBASE, 2);
    if (base == 0)
        base = 0x6A40u;  // where the board support places the table
    uint32_t off = base + 2 * (index & 0xFFu);
    return off + 2 <= QE_MURAM_SIZE ? (uint16_t)((mu16(l, off) >> 6) & 0xFFu) : 0xFFFF;
}

// The QE slots (8 bits each) a channel's frame bits fall in, in frame order.
unsigned qe_slots(const std::vector<uint16_t> &map, uint8_t *out)
{
    unsigned n = 0;
    for (uint16_t b : map) {
        uint8_t q = (uint8_t)(b / 8);
        if (n == 0 || out[n - 1] != q)
            out[n++] = q;
    }
    return n;
}

void post(QeLine *l, const Out &o);

// A channel's ends beyond the QE stream changed: what its far end was told, or is repeating
// towards it, no longer holds. A repetition's old end is left carrying idle bytes (all ones),
// as an output whose connection went does, so that its far end stops counting repeats.
void set_ends(QeLine *l, Chan &c, const TdmEnd &tx, const TdmEnd &rx)
{
    if (!tdm_same_end(c.tx_end, tx)) {
        if (c.tx_rep_out && c.tx_end.kind != TDM_NONE) {
            Out o{};
            o.to = c.tx_end;
            o.bytes = true;
            o.u.data[0] = 0xFF;
            post(l, o);
        }
        c.tx_rep_out = false;
    }
    if (!tdm_same_end(c.rx_end, rx)) {
        c.rx_rep = false;
        c.rxq.clear();
    }
    c.tx_end = tx;
    c.rx_end = rx;
}

void forget_ends(QeLine *l)
{
    for (Chan &c : l->ch)
        set_ends(l, c, TdmEnd{}, TdmEnd{});
}

// With the stream not looped, the TSI joins it to the rest of the board: each channel's QE slots
// are followed through the connection memory to a framer's system slots, an H.100 run, or QE
// slots again (a loop through the TSI, to the channel receiving on exactly those).
void tsi_paths(QeLine *l)
{
    if (l->conn == nullptr) {
        forget_ends(l);
        return;
    }
    tdm_conn_refresh(l->conn);
    uint8_t (*rx_slots)[TSI_SLOTS_MAX] = l->rx_slots;  // large: kept off the caller's stack
    unsigned *rx_n = l->rx_n;
    for (unsigned d = 0; d < kChans; d++)
        rx_n[d] = qe_slots(l->ch[d].rx_map, rx_slots[d]);
    for (unsigned a = 0; a < kChans; a++) {
        Chan &c = l->ch[a];
        uint8_t tx[TSI_SLOTS_MAX], loop[TSI_SLOTS_MAX];
        unsigned n = qe_slots(c.tx_map, tx), loop_n = 0;
        TdmEnd to = n ? tdm_tx_end(l->conn, tx, n, loop, &loop_n) : TdmEnd{};
        TdmEnd from = rx_n[a] ? tdm_rx_end(l->conn, rx_slots[a], rx_n[a]) : TdmEnd{};
        set_ends(l, c, to, from);
        if (to.kind != TDM_NONE || loop_n == 0)
            continue;
        std::sort(loop, loop + loop_n);
        for (unsigned d = 0; d < kChans && c.peer < 0; d++) {
            if (rx_n[d] != loop_n)
                continue;
            uint8_t r[TSI_SLOTS_MAX];
            memcpy(r, rx_slots[d], rx_n[d]);
            std::sort(r, r + rx_n[d]);
            if (memcmp(r, loop, loop_n) == 0)
                c.peer = (int)d;
        }
    }
}

// Each channel's bits of the frame from the routing in use, and the peer of each.
void build_paths(QeLine *l)
{
    for (Chan &c : l->ch) {
        c.tx_map.clear();
        c.rx_map.clear();
        c.tx_bits = c.rx_bits = 0;
        c.peer = -1;
    }
    l->routed_gen = si_generation(l->si);
    l->paths_dirty = false;
    if (!si_routing_on(l->si)) {
        forget_ends(l);
        return;
    }
    for (int rx = 0; rx < 2; rx++) {
        uint32_t pos = 0;
        for (unsigned i = 0; i < 256; i++) {
            uint16_t v = si_entry(l->si, i, rx != 0);
            uint32_t n = (((v >> 2) & 7u) + 1) * ((v & 0x2u) ? 8u : 1u);
            if (v & 0x8000u) {
                unsigned chan = (v >> 5) & 0xFFu;
                if (v & 0x2000u)
                    chan = sct_chan(l, chan);
                if (chan < kChans) {
                    auto &map = rx ? l->ch[chan].rx_map : l->ch[chan].tx_map;
                    for (uint32_t b = 0; b < n && pos + b < 1024; b++)
                        map.push_back((uint16_t)(pos + b));
                }
            }
            pos += n;
            if (v & 0x1u)
                break;
        }
    }
    for (Chan &c : l->ch) {
        c.tx_bits = (uint32_t)c.tx_map.size();
        c.rx_bits = (uint32_t)c.rx_map.size();
    }
    if (l->loop == PLAT_QE_LOOP_NONE) {
        tsi_paths(l);
        return;
    }
    for (unsigned a = 0; a < kChans; a++) {
        Chan &ca = l->ch[a];
        if (ca.tx_map.empty())
            continue;
        std::vector<uint16_t> image;
        for (uint16_t b : ca.tx_map)
            image.push_back(l->loop == PLAT_QE_LOOP_CROSS ? (uint16_t)(b ^ 8u) : b);
        for (unsigned d = 0; d < kChans; d++) {
            std::vector<uint16_t> r = l->ch[d].rx_map;
            if (r.size() != image.size())
                continue;
            std::vector<uint16_t> x = image;
            std::sort(x.begin(), x.end());
            std::sort(r.begin(), r.end());
            if (x == r) {
                ca.peer = (int)d;
                break;
            }
        }
    }
}

bool g_pacing = true;

// Nanoseconds a unit of len octets takes on a channel of `bits` per frame (a microsecond with
// pacing off: far above what the software can feed, and the repeats stay countable).
uint64_t unit_ns(uint32_t len, uint32_t bits)
{
    if (!g_pacing)
        return 1000;
    uint64_t octets = len + 2 + 1;  // FCS and a flag
    return octets * 8u * 1000000000ull / ((uint64_t)bits * 8000u);
}

// The length of a FISU's header: the BSN, FSN and length octets, 12-bit (X option) or 7-bit.
uint32_t fisu_len(uint16_t opt)
{
    return (opt & SS7_OPT_X) ? 6u : 3u;
}

bool is_status_unit(const Unit &u, uint16_t opt)
{
    uint32_t f = fisu_len(opt);
    return u.len >= f && u.len <= f + 2;  // FISU or LSSU (one or two status octets)
}

struct Mon {
    bool ok;        // the parameter RAM lies in MURAM
    uint32_t p;     // parameter RAM
    uint16_t mode0, opt;
};

void notify(QeLine *l, unsigned c, uint32_t bit)
{
    int_entry(l, true, c, bit);
}

// The receiver's monitors for `good` error-free units and `bad` units in error.
void monitors(QeLine *l, unsigned c, const Mon &m, uint64_t good, uint64_t bad)
{
    Chan &ch = l->ch[c];
    if (!m.ok || (m.opt & SS7_OPT_D))
        return;
    mu32w(l, m.p + SS7P_EFSUC, mu32(l, m.p + SS7P_EFSUC) + (uint32_t)good);
    mu32w(l, m.p + SS7P_SUEC, mu32(l, m.p + SS7P_SUEC) + (uint32_t)bad);
    if (m.mode0 & SS7_MODE0_E) {
        uint32_t cnt = mu16(l, m.p + SS7P_SUERM), T = mu16(l, m.p + SS7P_SUERM_THRESH);
        uint32_t D = mu16(l, m.p + SS7P_SUSUER);
        if (m.opt & SS7_OPT_G) {
            uint32_t U = mu16(l, m.p + SS7P_EIM_COUNT);
            uint64_t up = (uint64_t)cnt + bad * D;
            uint64_t down = good * U;
            cnt = (uint32_t)(up > down ? (up - down > 0xFFFF ? 0xFFFF : up - down) : 0);
        } else {
            uint64_t v = cnt + bad;
            if (D == 0)
                D = 1;
            uint64_t total = ch.good_run + good;
            uint64_t dec = total / D;
            ch.good_run = (uint32_t)(total % D);
            v = v > dec ? v - dec : 0;
            cnt = (uint32_t)(v > 0xFFFF ? 0xFFFF : v);
        }
        mu16w(l, m.p + SS7P_SUERM, cnt);
        if (cnt < T)
            ch.suerm_told = false;  // below the threshold again (or started again)
        if (T != 0 && cnt >= T && !ch.suerm_told) {
            ch.suerm_told = true;
            notify(l, c, 0x10000000u);
        }
    }
    if ((m.mode0 & SS7_MODE0_A) && bad) {
        uint32_t M = mu16(l, m.p + SS7P_AERM_THRESH);
        uint32_t before = mu16(l, m.p + SS7P_AERM_COUNT);
        if (before < M)
            ch.aerm_told = false;
        uint32_t cnt = before + (uint32_t)bad;
        mu16w(l, m.p + SS7P_AERM_COUNT, cnt > 0xFFFF ? 0xFFFF : cnt);
        if (M != 0 && cnt >= M && !ch.aerm_told) {
            ch.aerm_told = true;
            notify(l, c, 0x00400000u);
        }
    }
}

Mon mon_of(QeLine *l, unsigned c)
{
    Mon m{};
    m.p = pram(l, c, l->mcpbase);
    m.ok = m.p != kNoPram;
    if (m.ok) {
        m.mode0 = (uint16_t)mu16(l, m.p + SS7P_MODE0);
        m.opt = (uint16_t)mu16(l, m.p + SS7P_SS7_OPT);
    }
    return m;
}

// The capture's flag for a channel in 12-bit sequence-number mode.
int tap_extsn(QeLine *l, unsigned c)
{
    return (mon_of(l, c).opt & SS7_OPT_X) ? PLAT_MCC_TAP_EXTSN : 0;
}

// Where a channel's ring pointers live (extra parameters), or 0.
uint32_t xtra(QeLine *l, unsigned c)
{
    uint32_t base = glob(l, MCCG_XTRABASE, 2);
    uint32_t off = base + MCCX_BYTES * c;
    return base != 0 && off + MCCX_BYTES <= QE_MURAM_SIZE ? off : 0;
}

uint32_t bd_addr(QeLine *l, uint32_t units8)
{
    return glob(l, MCCG_BASE, 4) + 8u * units8;
}

// Advances a ring pointer (in units of 8 bytes) past the BD at it.
uint32_t next_bd(QeLine *l, uint32_t x, uint32_t ptrF, uint32_t baseF, const uint8_t *bd)
{
    uint32_t cur = mu16(l, x + ptrF);
    uint32_t nxt = (be_get32(bd) & 0x20000000u) ? mu16(l, x + baseF) : cur + 1;
    mu16w(l, x + ptrF, nxt);
    return nxt;
}

// A unit that arrived whole on channel c; `bad` 0 good, else the BD error bits.
void store(QeLine *l, unsigned c, const Unit &u, uint32_t bad)
{
    Chan &ch = l->ch[c];
    uint32_t x = xtra(l, c);
    if (x == 0)
        return;
    uint32_t a = bd_addr(l, mu16(l, x + MCCX_RBPTR));
    uint8_t *bd = ram(a, 8);
    if (bd == nullptr)
        return;
    uint32_t st = be_get32(bd);
    if (!(st & 0x80000000u)) {
        ch.stats.rx_busy++;
        return;
    }
    uint32_t buf = be_get32(bd + 4);
    uint8_t *data = ram(buf, u.len + 2u);
    if (data == nullptr)
        return;
    memcpy(data, u.data, u.len);
    data[u.len] = data[u.len + 1] = 0;  // the FCS octets (the driver drops them)
    uint32_t nst = (st & (0x20000000u | 0x10000000u)) | 0x08000000u | bad | (uint32_t)(u.len + 2);
    wr32(bd, nst);
    next_bd(l, x, MCCX_RBPTR, MCCX_RBASE, bd);
    ch.stats.rx_units++;
    if (l->tap)
        l->tap(l->tap_ctx, c, (bad ? PLAT_MCC_TAP_BAD : 0) | tap_extsn(l, c), u.data, u.len);
    if (st & 0x10000000u)
        int_entry(l, true, c, 0x00040000u);
}

// `n` copies of a unit arriving on channel c (n > 1 only for repeats), faults applied.
bool same_unit(const Unit &a, const Unit &b);

void arrive(QeLine *l, unsigned c, const Unit &u, uint64_t n, bool repeat)
{
    Chan &ch = l->ch[c];
    if (!ch.rx_on || n == 0)
        return;
    Mon m = mon_of(l, c);
    if (!m.ok)
        return;
    if (ch.fault.loss)
        return;  // octet counting, in poll
    if (ch.fault.msu_loss && u.len > fisu_len(m.opt) + 2)
        return;  // gone whole: no error, the receiver just never sees it
    uint64_t bad = 0;
    uint32_t bits = (u.len + 2u) * 8u;
    uint32_t err_bits = 0;
    uint64_t k = n;
    while (k > 0 && (ch.fault.aborts > 0 || ch.fault.fcs_errors > 0)) {
        err_bits = ch.fault.aborts > 0 ? 0x00080000u : 0x00040000u;
        if (ch.fault.aborts > 0)
            ch.fault.aborts--;
        else
            ch.fault.fcs_errors--;
        bad++;
        k--;
        if (!repeat)
            store(l, c, u, err_bits);
        else if (l->tap)  // a repeat that arrived in error is a unit the capture shows
            l->tap(l->tap_ctx, c, PLAT_MCC_TAP_BAD | tap_extsn(l, c), u.data, u.len);
    }
    if (k > 0 && ch.fault.ber_ppm) {
        double p = 1.0;
        double q = 1.0 - ch.fault.ber_ppm / 1e6;
        for (uint32_t i = 0; i < bits; i++)
            p *= q;
        ch.ber_acc += (double)k * (1.0 - p);
        uint64_t e = (uint64_t)ch.ber_acc;
        if (e > k)
            e = k;
        ch.ber_acc -= (double)e;
        if (e > 0 && !repeat && bad == 0)
            store(l, c, u, 0x00040000u);
        bad += e;
        k -= e;
    }
    ch.stats.rx_errors += (uint32_t)bad;
    if (repeat)
        ch.stats.rx_repeats += n;
    // the units in error came first
    monitors(l, c, m, 0, bad);
    monitors(l, c, m, k, 0);
    if (k == 0)
        return;
    bool filter = (m.opt & (SS7_OPT_F | SS7_OPT_f)) != 0;
    bool status = is_status_unit(u, m.opt);
    bool kept = status && ch.last_valid && same_unit(ch.last, u);
    // A repetition is kept once where the filter lets it through: after the driver cleared the
    // filter, the far end's repeated FISU or LSSU must reach it again (alignment waits for it).
    if (repeat && (!filter || !status || kept))
        return;
    if (filter && kept) {
        ch.stats.rx_filtered++;
        return;
    }
    if (status) {
        ch.last = u;
        ch.last_valid = true;
    }
    store(l, c, u, 0);
}

void post(QeLine *l, const Out &o)
{
    if (l->outbox.size() >= 4096)
        return;  // nobody has flushed for a long while: the line drops what it cannot carry
    l->outbox.push_back(o);
    l->queued = true;
}

bool same_unit(const Unit &a, const Unit &b)
{
    return a.len == b.len && memcmp(a.data, b.data, a.len) == 0;
}

// Beyond the QE stream a unit goes once; a repetition is told once, as state, and the far end
// counts its repeats by the time that passes until the next unit or the flags.
void queue_out(QeLine *l, Chan &ch, const Unit &u, bool repeat)
{
    if (repeat && ch.tx_rep_out && same_unit(ch.tx_rep_unit, u))
        return;
    Out o{};
    o.to = ch.tx_end;
    o.flags = repeat ? PLAT_UNIT_REPEAT : 0;
    o.u = u;
    post(l, o);
    ch.tx_rep_out = repeat;
    if (repeat)
        ch.tx_rep_unit = u;
}

// The channel sends flags after a repetition: the far end's repeats end there.
void flags_out(QeLine *l, Chan &ch)
{
    if (!ch.tx_rep_out)
        return;
    ch.tx_rep_out = false;
    if (ch.tx_end.kind == TDM_NONE || ch.peer >= 0)
        return;
    Out o{};
    o.to = ch.tx_end;
    o.bytes = true;
    o.u.data[0] = 0x7E;
    post(l, o);
}

void send(QeLine *l, unsigned c, const Unit &u, uint64_t n, bool repeat)
{
    Chan &ch = l->ch[c];
    if (repeat)
        ch.stats.tx_repeats += n;
    else {
        ch.stats.tx_units++;
        if (l->tap)
            l->tap(l->tap_ctx, c, PLAT_MCC_TAP_SENT | tap_extsn(l, c), u.data, u.len);
    }
    if (ch.peer >= 0)
        arrive(l, (unsigned)ch.peer, u, n, repeat);
    else if (ch.tx_end.kind != TDM_NONE)
        queue_out(l, ch, u, repeat);
}

// Complete a transmit BD: R off, a transmit entry when it asks for one.
void tx_done(QeLine *l, unsigned c, uint32_t x, uint8_t *bd)
{
    uint32_t st = be_get32(bd);
    wr32(bd, st & ~0xC0000000u);
    next_bd(l, x, MCCX_TBPTR, MCCX_TBASE, bd);
    if (st & 0x10000000u)
        int_entry(l, false, c, 0x01000000u);
}

bool read_unit(const uint8_t *bd, Unit *u)
{
    uint32_t st = be_get32(bd);
    uint32_t len = st & 0xFFFFu;
    if (len > kMaxUnit)
        len = kMaxUnit;
    const uint8_t *data = ram(be_get32(bd + 4), len ? len : 1);
    if (data == nullptr)
        return false;
    memcpy(u->data, data, len);
    u->len = (uint16_t)len;
    return true;
}

// The transmitter of channel c up to now.
void transmit(QeLine *l, unsigned c, uint64_t now)
{
    Chan &ch = l->ch[c];
    uint32_t x = xtra(l, c);
    Mon m = mon_of(l, c);
    if (x == 0 || !m.ok || ch.tx_bits == 0) {
        ch.acct = now;
        return;
    }
    for (int guard = 0; guard < 64 && ch.acct < now; guard++) {
        uint32_t a = bd_addr(l, mu16(l, x + MCCX_TBPTR));
        uint8_t *bd = ram(a, 8);
        uint32_t st = bd ? be_get32(bd) : 0;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (ch.repeating && (a != ch.rep_bd || !(st & 0x80000000u) || !(st & 0x40000000u))) {
            // the driver ended the repetition: the BD completes after its last repeat
            ch.repeating = false;
            if (a == ch.rep_bd && (st & 0x80000000u)) {
                tx_done(l, c, x, bd);
                continue;
            }
        }
        if (ch.repeating) {
            uint64_t d = unit_ns(ch.rep.len, ch.tx_bits);
            uint64_t n = (now - ch.acct) / d;
            if (n == 0)
                break;
            send(l, c, ch.rep, n, true);
            ch.acct += n * d;
            continue;
        }
        if (bd != nullptr && (st & 0x80000000u)) {
            ch.stopped = false;  // a ready BD after a stop: the re-initialised transmitter runs
            Unit u;
            if (!read_unit(bd, &u)) {
                tx_done(l, c, x, bd);
                continue;
            }
            uint64_t d = unit_ns(u.len, ch.tx_bits);
            if (ch.acct + d > now)
                break;  // still on the line
            ch.acct += d;
            send(l, c, u, 1, false);
            uint32_t f = fisu_len(m.opt);
            if (is_status_unit(u, m.opt)) {
                ch.idle = u;
                ch.idle_valid = true;
            } else if (ch.idle_valid && ch.idle.len == f && u.len > f) {
                // after an MSU the idle FISU carries its sequence numbers and indicator bits: a
                // FISU's FSN names the last MSU sent, and an older one reads as a lost MSU
                memcpy(ch.idle.data, u.data, f == 6 ? 4 : 2);  // the octets before the LI
            }
            if (st & 0x40000000u) {
                ch.repeating = true;
                ch.rep_bd = a;
                ch.rep = u;
            } else {
                tx_done(l, c, x, bd);
            }
            continue;
        }
        // nothing to send: the last FISU or LSSU again (F option), else flags
        if (ch.idle_valid && (m.opt & SS7_OPT_F) && !ch.stopped) {
            uint64_t d = unit_ns(ch.idle.len, ch.tx_bits);
            uint64_t n = (now - ch.acct) / d;
            if (n == 0)
                break;
            send(l, c, ch.idle, n, true);
            ch.acct += n * d;
            continue;
        }
        flags_out(l, ch);
        ch.acct = now;
    }
}

// The channel receives from a trunk whose framer has no frame (as the poll found it): its slots
// carry nothing.
bool g_in_frame[4];

bool line_down(const Chan &ch)
{
    return ch.rx_end.kind == TDM_FRAMER && ch.rx_end.unit < 4 && !g_in_frame[ch.rx_end.unit];
}

// The far end's repetition into c, counted up to now; it ends with the line.
void rx_repeats(QeLine *l, unsigned c, uint64_t now)
{
    Chan &ch = l->ch[c];
    if (!ch.rx_rep)
        return;
    if (!ch.rx_on || ch.rx_bits == 0 || line_down(ch)) {
        ch.rx_rep = false;
        return;
    }
    uint64_t d = unit_ns(ch.rx_unit.len, ch.rx_bits);
    uint64_t n = now > ch.rx_acct ? (now - ch.rx_acct) / d : 0;
    if (n == 0)
        return;
    ch.rx_acct += n * d;
    arrive(l, c, ch.rx_unit, n, true);
}

// While the path into c carries nothing, the receiver counts octets (one error per N).
void octet_counting(QeLine *l, unsigned c, uint64_t now)
{
    Chan &ch = l->ch[c];
    if (!ch.rx_on || !(ch.fault.loss || line_down(ch)) || ch.rx_bits == 0) {
        ch.loss_acct = now;
        return;
    }
    Mon m = mon_of(l, c);
    uint32_t N = m.ok ? mu16(l, m.p + SS7P_OCM_N) : 16;
    if (N == 0)
        N = 16;
    uint64_t per = (uint64_t)N * 8u * 1000000000ull / ((uint64_t)ch.rx_bits * 8000u);
    uint64_t e = per ? (now - ch.loss_acct) / per : 0;
    if (e == 0)
        return;
    ch.loss_acct += e * per;
    monitors(l, c, m, 0, e);
}

void refresh_channel(QeLine *l, unsigned c, uint64_t now)
{
    Chan &ch = l->ch[c];
    Mon m = mon_of(l, c);
    bool tx = m.ok && (m.mode0 & SS7_MODE0_SS7) && (m.mode0 & SS7_MODE0_T);
    bool rx = m.ok && (m.mode0 & SS7_MODE0_SS7) && (m.mode0 & SS7_MODE0_R);
    if (tx && !ch.tx_on) {
        ch.acct = now;
        ch.stopped = false;
        ch.repeating = false;
    }
    if (!tx) {
        if (ch.tx_on)
            flags_out(l, ch);
        ch.repeating = false;
        ch.idle_valid = ch.tx_on ? ch.idle_valid : false;
    }
    if (rx && !ch.rx_on) {
        ch.loss_acct = now;
        ch.last_valid = false;
    }
    // a monitor started again may notify again
    uint16_t started = (uint16_t)(m.mode0 & ~ch.prev_mode0);
    if (started & SS7_MODE0_E) {
        ch.suerm_told = false;
        ch.good_run = 0;
    }
    if (started & SS7_MODE0_A)
        ch.aerm_told = false;
    ch.prev_mode0 = m.mode0;
    ch.tx_on = tx;
    ch.rx_on = rx;
}

uint64_t now_ns() { return plat_clock_ns(); }

void drain(QeLine *l, unsigned c, uint64_t now);

// The routing or the TSI's connections changed since the paths were built.
void check_paths(QeLine *l)
{
    if (l->loop == PLAT_QE_LOOP_NONE && l->conn != nullptr && tdm_conn_refresh(l->conn))
        l->paths_dirty = true;
    if (l->paths_dirty || si_generation(l->si) != l->routed_gen)
        build_paths(l);
}

}  // namespace

namespace {

// A channel's receive side up to `now`: the units queued for it, the far end's repeats, octet
// counting.
void receive(QeLine *l, unsigned c, uint64_t now)
{
    if (!l->ch[c].rxq.empty())
        drain(l, c, now);
    rx_repeats(l, c, now);
    octet_counting(l, c, now);
}

}  // namespace

void qe_line_poll(QeLine *l, uint64_t now)
{
    si_poll(l->si, now);
    check_paths(l);
    for (unsigned f = 0; f < 4; f++)
        g_in_frame[f] = framer_in_frame(f);
    for (unsigned c = 0; c < kChans; c += 2)
        refresh_channel(l, c, now);
    for (unsigned c = 0; c < kChans; c += 2) {
        if (l->ch[c].tx_on)
            transmit(l, c, now);
        receive(l, c, now);
    }
    l->last_poll = now;
}

namespace {

// The channel whose receive end is `from` (exactly its slots), or -1.
int receiver_of(QeLine *l, const TdmEnd &from)
{
    for (unsigned c = 0; c < kChans; c += 2)
        if (l->ch[c].rx_end.kind != TDM_NONE && tdm_same_end(l->ch[c].rx_end, from))
            return (int)c;
    return -1;
}

}  // namespace

namespace {

const size_t kRxQueue = 512;  // more waiting than that: the receiver is overrun, units are lost

// One item from beyond the QE stream reaches channel c at `at`.
void take(QeLine *l, unsigned c, const Chan::RxItem &it, uint64_t at)
{
    Chan &ch = l->ch[c];
    ch.rx_rep = false;
    if (it.bytes)
        return;  // flags or idle bytes: a repetition has ended
    if (it.flags & PLAT_UNIT_REPEAT) {
        // the far end repeats this unit from now on: state, counted as time passes
        ch.rx_rep = true;
        ch.rx_unit = it.u;
        ch.rx_acct = at;
    } else if (it.flags & (PLAT_UNIT_BAD_FCS | PLAT_UNIT_ABORT)) {
        PLAT_MCC_FAULT keep = ch.fault;
        if (it.flags & PLAT_UNIT_ABORT)
            ch.fault.aborts = 1;
        else
            ch.fault.fcs_errors = 1;
        arrive(l, c, it.u, 1, false);
        ch.fault.aborts = keep.aborts;
        ch.fault.fcs_errors = keep.fcs_errors;
    } else {
        arrive(l, c, it.u, 1, false);
    }
}

// Delivers what is due: one unit a unit time after the one before.
void drain(QeLine *l, unsigned c, uint64_t now)
{
    Chan &ch = l->ch[c];
    while (!ch.rxq.empty() && ch.rx_free_at <= now) {
        Chan::RxItem it = ch.rxq.front();
        ch.rxq.pop_front();
        uint64_t at = ch.rx_free_at;
        if (!it.bytes && !(it.flags & PLAT_UNIT_REPEAT) && ch.rx_bits != 0)
            ch.rx_free_at += unit_ns(it.u.len, ch.rx_bits);
        take(l, c, it, at);
    }
}

void queue_in(QeLine *l, unsigned c, const Chan::RxItem &it, uint64_t now)
{
    Chan &ch = l->ch[c];
    if (ch.rxq.empty() && ch.rx_free_at < now)
        ch.rx_free_at = now;
    if (ch.rxq.size() >= kRxQueue) {
        ch.stats.rx_busy++;
        return;
    }
    ch.rxq.push_back(it);
    drain(l, c, now);
}

}  // namespace

void qe_line_unit_in(const TdmEnd &from, const uint8_t *data, size_t len, uint16_t flags)
{
    if (len == 0 || len > kMaxUnit)
        return;
    qe_line_lock();
    QeLine *l = qe_line_current();
    if (l != nullptr) {
        uint64_t now = now_ns();
        // what the line carried into the receiver before this unit counts first; the other
        // channels wait for the next poll (a full one per unit costs every channel's time at
        // every unit of every link)
        si_poll(l->si, now);
        check_paths(l);
        int c = receiver_of(l, from);
        if (c >= 0) {
            refresh_channel(l, (unsigned)c, now);
            receive(l, (unsigned)c, now);
            Chan::RxItem it{};
            memcpy(it.u.data, data, len);
            it.u.len = (uint16_t)len;
            it.flags = flags;
            queue_in(l, (unsigned)c, it, now);
        }
    }
    qe_line_unlock();
}

void qe_line_bytes_in(const TdmEnd &from)
{
    qe_line_lock();
    QeLine *l = qe_line_current();
    if (l != nullptr) {
        uint64_t now = now_ns();
        qe_line_poll(l, now);
        Chan::RxItem it{};
        it.bytes = true;
        for (unsigned c = 0; c < kChans; c += 2)
            if (tdm_ends_overlap(l->ch[c].rx_end, from) && (l->ch[c].rx_rep || !l->ch[c].rxq.empty()))
                queue_in(l, c, it, now);
    }
    qe_line_unlock();
}

void qe_line_flush(void)
{
    static std::mutex order;  // one flush at a time: units leave in the order they were sent
    std::lock_guard<std::mutex> g(order);
    std::vector<Out> out;
    qe_line_lock();
    QeLine *l = qe_line_current();
    if (l != nullptr && l->queued) {
        out.swap(l->outbox);
        l->queued = false;
    }
    qe_line_unlock();
    for (const Out &o : out) {
        if (o.bytes)
            tdm_send_bytes(o.to, o.u.data[0]);
        else
            tdm_send_unit(o.to, o.u.data, o.u.len, o.flags);
    }
}

bool qe_line_has_output(void)
{
    QeLine *l = g_line;
    return l != nullptr && l->queued;
}

QeLine *qe_line_create(const QeLineHost &host)
{
    QeLine *l = new (std::nothrow) QeLine{};
    if (l == nullptr)
        return nullptr;
    l->host = host;
    l->si = si_create();
    if (l->si == nullptr) {
        delete l;
        return nullptr;
    }
    for (Chan &c : l->ch)
        c.peer = -1;
    l->conn = tdm_conn_create();
    l->paths_dirty = true;
    g_line = l;
    tdm_path_start();
    return l;
}

void qe_line_free(QeLine *l)
{
    if (l == nullptr)
        return;
    if (g_line == l) {
        tdm_path_stop();
        g_line = nullptr;
    }
    tdm_conn_free(l->conn);
    si_free(l->si);
    delete l;
}

QeLine *qe_line_current(void) { return g_line; }

bool qe_line_read(QeLine *l, uint32_t off, unsigned size, uint32_t *value)
{
    uint64_t now = now_ns();
    if (si_read(l->si, off, size, value, now))
        return true;
    if (off >= QE_MCC_REGS(0) && off + size <= QE_MCC_REGS(0) + 0x20u) {
        uint32_t r = off - QE_MCC_REGS(0);
        if (r == QE_MCC_MCPBASE && size == 2) {
            *value = l->mcpbase;
            return true;
        }
        if (size == 4 && r < 0x10 && (r & 3) == 0) {
            qe_line_poll(l, now);  // the driver reads the event register in its handler
            *value = l->regs[r / 4];
            return true;
        }
        *value = 0;
        return true;
    }
    return false;
}

bool qe_line_write(QeLine *l, uint32_t off, uint32_t value, unsigned size)
{
    uint64_t now = now_ns();
    if (si_write(l->si, off, value, size, now))
        return true;
    if (off >= QE_MCC_REGS(0) && off + size <= QE_MCC_REGS(0) + 0x20u) {
        uint32_t r = off - QE_MCC_REGS(0);
        if (r == QE_MCC_MCPBASE && size == 2) {
            l->mcpbase = (uint16_t)value;
            return true;
        }
        if (size == 4 && r < 0x10 && (r & 3) == 0) {
            if (r == QE_MCC_MCCE)
                l->regs[0] &= ~value;  // write one to clear
            else
                l->regs[r / 4] = value;
            update_irq(l);
        }
        return true;
    }
    return false;
}

bool qe_line_command(QeLine *l, uint32_t cecr)
{
    if ((cecr & QE_CECR_BLOCK_MASK) != QE_CECR_MCC0)
        return false;
    unsigned c = QE_CECR_CHAN(cecr);
    Chan &ch = l->ch[c & ~1u];
    switch (QE_CECR_OPCODE(cecr)) {
    case QE_MCC_OP_INIT:
        l->ch[c].stats.init_fifos++;
        break;
    case QE_MCC_OP_STOP_TX:
        qe_line_poll(l, now_ns());
        ch.stopped = true;
        ch.repeating = false;
        break;
    case QE_MCC_OP_CLEAR_FISU:
        ch.last_valid = false;
        break;
    default:
        break;
    }
    return true;
}

extern "C" void plat_qe_line_poll(void)
{
    qe_line_lock();
    if (QeLine *l = qe_line_current())
        qe_line_poll(l, now_ns());
    qe_line_unlock();
    qe_line_flush();
}

extern "C" void plat_si_hold_flip(int hold)
{
    qe_line_lock();
    if (QeLine *l = qe_line_current())
        si_hold(l->si, hold != 0);
    qe_line_unlock();
}

extern "C" int plat_si_routes_second(void)
{
    qe_line_lock();
    QeLine *l = qe_line_current();
    int r = l && si_second(l->si) ? 1 : 0;
    qe_line_unlock();
    return r;
}

extern "C" uint32_t plat_si_channel_bits(unsigned chan, int rx)
{
    qe_line_lock();
    QeLine *l = qe_line_current();
    uint32_t n = 0;
    if (l && chan < kChans) {
        si_poll(l->si, now_ns());
        build_paths(l);
        n = rx ? l->ch[chan].rx_bits : l->ch[chan].tx_bits;
    }
    qe_line_unlock();
    return n;
}

extern "C" void plat_qe_tdm_loop(int mode)
{
    qe_line_lock();
    if (QeLine *l = qe_line_current()) {
        l->loop = mode;
        l->paths_dirty = true;
    }
    qe_line_unlock();
}

extern "C" void plat_mcc_fault(unsigned chan, const PLAT_MCC_FAULT *f)
{
    qe_line_lock();
    QeLine *l = qe_line_current();
    if (l && chan < kChans && f) {
        qe_line_poll(l, now_ns());
        l->ch[chan].fault = *f;
        l->ch[chan].ber_acc = 0;
    }
    qe_line_unlock();
}

extern "C" void plat_mcc_stats(unsigned chan, PLAT_MCC_STATS *s)
{
    qe_line_lock();
    QeLine *l = qe_line_current();
    if (s)
        *s = l && chan < kChans ? l->ch[chan].stats : PLAT_MCC_STATS{};
    qe_line_unlock();
}

extern "C" void plat_mcc_event(uint32_t bits)
{
    qe_line_lock();
    if (QeLine *l = qe_line_current())
        event(l, bits);
    qe_line_unlock();
}

extern "C" void plat_mcc_pacing(int on)
{
    g_pacing = on != 0;
}

extern "C" void plat_mcc_tap(PLAT_MCC_TAP fn, void *ctx)
{
    qe_line_lock();
    if (QeLine *l = qe_line_current()) {
        l->tap = fn;
        l->tap_ctx = ctx;
    }
    qe_line_unlock();
}
