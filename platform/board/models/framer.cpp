// The quad framer model (two PEB 22554-like chips, eight framers). Registers are plain storage
// except: CMDR (busy in SIS for one poll, or for good while a test keeps it stuck), ISR0..4
// (pending events, cleared by reading; only unmasked ones are shown and drive the interrupt),
// GIS and CIS (which framers and registers have unmasked events), FRS0/FRS1/RSP (computed from
// the line), the error counters (latched by DEC), and IERR (single errors sent to the far end).
// A framer sends on its line while it is powered up (GCR bit 0 clear) and its transmitter is
// not tristated; what it sends is its rate, framing, coding and alarms (PLAT_LINE_*).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <thread>

#include "models_int.h"
#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/fault.h"
#include "plat/framer_model.h"
#include "plat/lines.h"
#include "plat/regmap/addrmap.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/peb22554.h"
#include "tdm_int.h"

namespace {

enum Counter { kFec, kCvc, kCec1, kEbc, kCec2, kCec3, kCounters };

struct Framer {
    uint8_t reg[PEB_FRAMER_WINDOW];
    uint8_t isr[5];           // pending interrupt events
    uint32_t live[kCounters]; // errors since the last latch
    uint16_t latched[kCounters];
    uint8_t frs0, frs1, rsp;
    uint32_t tx;              // what it sends
    uint32_t sent;            // what the trunk was last told
    int rx_source = PLAT_FRAMER_RX_CABLE;
    uint32_t rx_fixed;
    unsigned busy_reads;
    // faults
    bool los, ais, ra, clock_fail, flood;
    bool tx_ais, tx_ra;       // sent whatever the registers say
    uint64_t lfa_until_ns;
    uint32_t rx_dropped;      // line messages heard without frame alignment
};

struct Pending {
    bool send[PEB_CHIPS * PEB_FRAMERS_PER_CHIP];
    uint32_t state[PEB_CHIPS * PEB_FRAMERS_PER_CHIP];
    uint32_t errors[PEB_CHIPS * PEB_FRAMERS_PER_CHIP];  // IERR towards the far end
};

}  // namespace

struct FramerState {
    PLAT_DEV dev;
    std::mutex mu;
    Framer fr[PLAT_FRAMERS];
    bool stuck;
    uint32_t irqs;
    bool line_up;
    std::vector<PLAT_FRAMER_WRITE> writes;
    std::thread ticker;
    std::condition_variable cv;
    bool stop;
};

namespace {

FramerState *g_framer;
const uint64_t kTickNs = 5000000;  // the model's own clock: floods and timed faults

bool t1(const Framer &f)
{
    return (f.reg[PEB_FMR1] & PEB_FMR1_PMOD) != 0;
}

uint32_t tx_state(const Framer &f)
{
    if ((f.reg[PEB_GCR] & PEB_GCR_DISABLE) || (f.reg[PEB_XPM2] & PEB_XPM2_XLT) || f.reg[PEB_MODE] == 0)
        return 0;
    uint32_t s = PLAT_LINE_SIGNAL;
    if (t1(f)) {
        s |= PLAT_LINE_T1 | PLAT_LINE_FRAMING(PLAT_FRAMING_T1_D4 + (f.reg[PEB_FMR4] & PEB_FMR4_FM));
        if (f.reg[PEB_FMR4] & PEB_XRA)
            s |= PLAT_LINE_RAI;
    } else {
        s |= PLAT_LINE_FRAMING((f.reg[PEB_FMR1] & PEB_FMR1_XFS) ? PLAT_FRAMING_E1_CRC4
                                                                : PLAT_FRAMING_E1_FAS);
        if (f.reg[PEB_XSP] & PEB_XSP_CASEN)
            s |= PLAT_LINE_CAS;
        if (f.reg[PEB_XSW] & PEB_XRA)
            s |= PLAT_LINE_RAI;
    }
    if ((f.reg[PEB_FMR0] & 0xC0) == 0xC0)
        s |= PLAT_LINE_ZCS;
    if (f.tx_ra)
        s |= PLAT_LINE_RAI;
    // line loopback codes (FMR3 on E1, FMR5 on T1) and the PRBS generator
    uint8_t llb = f.reg[t1(f) ? PEB_FMR5 : PEB_FMR3] & 0x30;
    if (llb == 0x10)
        s |= PLAT_LINE_LLB_UP;
    else if (llb == 0x20)
        s |= PLAT_LINE_LLB_DOWN;
    if (f.reg[PEB_LCR1] & 0x40)
        s |= PLAT_LINE_PRBS;
    if ((f.reg[PEB_FMR1] & PEB_FMR1_XAIS) || f.tx_ais)
        s = (s & ~(PLAT_LINE_FRAMING_MASK | PLAT_LINE_RAI | PLAT_LINE_CAS)) | PLAT_LINE_AIS;
    return s;
}

uint32_t rx_state(FramerState *s, unsigned i)
{
    const Framer &f = s->fr[i];
    if (f.reg[PEB_LIM0] & PEB_LIM0_LL)
        return f.tx;  // local loop: the receiver hears the transmitter
    if (f.rx_source >= 0 && f.rx_source < (int)PLAT_FRAMERS)
        return s->fr[f.rx_source].tx;
    if (f.rx_source == PLAT_FRAMER_RX_FIXED)
        return f.rx_fixed;
    return i < PLAT_TRUNKS ? plat_trunk_peer_state(i) : 0;
}

// The receive status from the line and the framer's own configuration.
uint8_t compute_frs0(FramerState *s, unsigned i, uint64_t now)
{
    const Framer &f = s->fr[i];
    uint32_t rx = rx_state(s, i);
    if (!(rx & PLAT_LINE_SIGNAL) || f.los || f.clock_fail)
        return PEB_FRS0_LOS | PEB_FRS0_LFA;
    if ((rx & PLAT_LINE_AIS) || f.ais)
        return PEB_FRS0_AIS | PEB_FRS0_LFA;
    uint32_t framing = PLAT_LINE_FRAMING_OF(rx);
    bool lfa = ((rx & PLAT_LINE_T1) != 0) != t1(f) || now < f.lfa_until_ns;
    uint8_t v = 0;
    if (t1(f)) {
        lfa = lfa || framing != PLAT_FRAMING_T1_D4 + (uint32_t)(f.reg[PEB_FMR4] & PEB_FMR4_FM);
    } else {
        lfa = lfa || (framing != PLAT_FRAMING_E1_FAS && framing != PLAT_FRAMING_E1_CRC4);
        uint8_t mf = f.reg[PEB_FMR2] & PEB_FMR2_RFS;
        if ((mf == 0x80 || mf == 0xC0) && framing != PLAT_FRAMING_E1_CRC4)
            v |= PEB_FRS0_LMFA;  // no CRC4 multiframe
        if (mf == 0xC0 && !(rx & PLAT_LINE_CAS))
            v |= 0x04;  // no CAS multiframe
    }
    if (lfa)
        return PEB_FRS0_LFA;
    if ((rx & PLAT_LINE_RAI) || f.ra)
        v |= PEB_FRS0_RRA;
    return v;
}

// Events of a change of the receive status, in ISR2 terms.
void status_events(Framer &f, uint8_t old, uint8_t now)
{
    uint8_t ch = old ^ now;
    if (ch & PEB_FRS0_LOS)
        f.isr[2] |= PEB_ISR2_LOS;
    if (ch & PEB_FRS0_AIS)
        f.isr[2] |= PEB_ISR2_AIS;
    if (ch & PEB_FRS0_LFA)
        f.isr[2] |= (now & PEB_FRS0_LFA) ? PEB_ISR2_LFA : PEB_ISR2_FAR;
    if (ch & (PEB_FRS0_LMFA | 0x04)) {
        // a lost multiframe makes the framer search again; a regained one is reported as such
        f.isr[2] |= (now & (PEB_FRS0_LMFA | 0x04)) ? PEB_ISR2_LFA : PEB_ISR2_MFAR;
    }
    if (ch & PEB_FRS0_RRA)
        f.isr[2] |= (now & PEB_FRS0_RRA) ? PEB_ISR2_RA : PEB_ISR2_RAR;
}

uint8_t shown(const Framer &f, unsigned n)
{
    return (uint8_t)(f.isr[n] & ~f.reg[PEB_IMR(n)]);
}

uint8_t gis(const Framer &f)
{
    uint8_t g = 0;
    for (unsigned n = 0; n < 5; n++)
        if (shown(f, n))
            g |= (uint8_t)(1u << n);
    return g;
}

uint8_t cis(FramerState *s, unsigned chip)
{
    uint8_t c = 0;
    for (unsigned i = 0; i < PEB_FRAMERS_PER_CHIP; i++)
        if (gis(s->fr[chip * PEB_FRAMERS_PER_CHIP + i]))
            c |= (uint8_t)(1u << i);
    return c;
}

void update_irq(FramerState *s)
{
    bool any = false;
    for (unsigned c = 0; c < PEB_CHIPS && !any; c++)
        any = cis(s, c) != 0;
    // the line is driven only when the model's own state changes (tests raise it themselves)
    if (any == s->line_up)
        return;
    s->line_up = any;
    if (any) {
        s->irqs++;
        plat_irq_raise(PLAT_IRQ_EXT(M8568_EI_FRAMER));
    } else {
        plat_irq_lower(PLAT_IRQ_EXT(M8568_EI_FRAMER));
    }
}

// Recomputes every framer's transmit and receive state after a change; what the trunks must be
// told is collected, to be sent once the model's lock is released.
void evaluate(FramerState *s, Pending *p)
{
    uint64_t now = plat_clock_ns();
    // transmit first: receivers of framers on the same board hear the new state
    for (unsigned i = 0; i < PLAT_FRAMERS; i++) {
        Framer &f = s->fr[i];
        uint32_t tx = tx_state(f);
        if (f.reg[PEB_LIM1] & PEB_LIM1_RL)
            tx = rx_state(s, i);  // remote loop: the line's signal goes back
        f.tx = tx;
        if (i < PLAT_TRUNKS && tx != f.sent) {
            f.sent = tx;
            p->send[i] = true;
            p->state[i] = tx;
        }
    }
    for (unsigned i = 0; i < PLAT_FRAMERS; i++) {
        Framer &f = s->fr[i];
        uint8_t v = compute_frs0(s, i, now);
        if (v != f.frs0) {
            status_events(f, f.frs0, v);
            f.frs0 = v;
        }
        // a loopback code heard: activation (bit 3) or deactivation (bit 4) detected, in RSP on
        // E1 and FRS1 on T1, with the loop-code status interrupt on a change
        uint32_t rx = (v & PEB_FRS0_LOS) ? 0 : rx_state(s, i);
        uint8_t llb = (uint8_t)(((rx & PLAT_LINE_LLB_UP) ? 0x08 : 0) | ((rx & PLAT_LINE_LLB_DOWN) ? 0x10 : 0));
        uint8_t &reg = t1(f) ? f.frs1 : f.rsp;
        uint8_t other_bits = (uint8_t)(t1(f) ? f.rsp : f.frs1) & 0x18;
        if ((reg & 0x18) != llb) {
            reg = (uint8_t)((reg & ~0x18) | llb);
            if (t1(f))
                f.isr[3] |= 0x08;
            else
                f.isr[1] |= 0x80;
        }
        if (other_bits) {
            // the line type changed: the other register's copy is dropped
            if (t1(f))
                f.rsp &= (uint8_t)~0x18;
            else
                f.frs1 &= (uint8_t)~0x18;
        }
    }
    update_irq(s);
}

void flush(const Pending &p)
{
    for (unsigned i = 0; i < PLAT_TRUNKS; i++)
        if (p.send[i])
            plat_trunk_set_state(i, p.state[i]);
}

// Errors a framer received: counted and, where the mask lets them, interrupts.
void receive_errors(Framer &f, uint8_t ierr)
{
    if (ierr & PEB_IERR_FAS)
        f.live[kFec]++;
    if (ierr & PEB_IERR_CRC) {
        f.live[kCec1]++;
        f.isr[0] |= 0x04;
    }
    if (ierr & PEB_IERR_BPV)
        f.live[kCvc]++;
    if (ierr & PEB_IERR_MFAS)
        f.live[kCec2]++;
}


// ---- time slots: system side and line -----------------------------------------------------

uint32_t sys_to_line(const Framer &f, uint32_t sys)
{
    if (!t1(f))
        return sys;
    uint32_t line = 0;
    for (uint32_t r = 0; r < 32; r++)
        if ((sys >> r & 1) && r % 4 != 3)
            line |= 1u << (r - r / 4 + 1);
    return line;
}

uint32_t line_to_sys(const Framer &f, uint32_t line)
{
    if (!t1(f))
        return line;
    uint32_t sys = 0;
    for (uint32_t c = 1; c <= 24; c++)
        if (line >> c & 1)
            sys |= 1u << ((c - 1) + (c - 1) / 3);
    return sys;
}

// System slots whose line slot carries the idle code.
uint32_t idle_slots(const Framer &f)
{
    uint32_t sys = 0;
    for (uint32_t r = 0; r < 32; r++) {
        uint32_t t = r;
        if (t1(f)) {
            if (r % 4 == 3)
                continue;
            t = r - r / 4;  // channel - 1
        }
        if (t / 8 < 4 && (f.reg[PEB_ICB(t / 8)] >> (7 - t % 8) & 1))
            sys |= 1u << r;
    }
    return sys;
}

bool carries(const Framer &f)
{
    return (f.tx & PLAT_LINE_SIGNAL) && !(f.tx & PLAT_LINE_AIS);
}

bool in_frame(const Framer &f)
{
    return !(f.frs0 & (PEB_FRS0_LOS | PEB_FRS0_LFA | PEB_FRS0_AIS));
}

// One line message towards the system side, filled while the model is locked and handed over
// once it is not.
struct SysDelivery {
    bool unit = false, bytes = false;
    unsigned framer = 0;
    uint32_t slots = 0;
    uint16_t flags = 0;
    size_t len = 0;
    uint8_t data[PLAT_LINE_UNIT_MAX];
};

struct SysSide {
    std::mutex mu;
    const PLAT_FRAMER_SYS_OPS *ops = nullptr;
    void *opaque = nullptr;
};

SysSide &sys_side()
{
    static SysSide *s = new SysSide;  // never destroyed: line threads may still deliver
    return *s;
}

void deliver(const SysDelivery &d)
{
    if (!d.unit && !d.bytes)
        return;
    SysSide &s = sys_side();
    std::lock_guard<std::mutex> l(s.mu);
    if (s.ops == nullptr)
        return;
    if (d.unit && s.ops->unit != nullptr)
        s.ops->unit(s.opaque, d.framer, d.slots, d.data, d.len, d.flags);
    if (d.bytes && s.ops->bytes != nullptr)
        s.ops->bytes(s.opaque, d.framer, d.slots, d.data, d.len);
}

// A unit or slot bytes heard by framer k's receiver.
void line_receive(FramerState *s, unsigned k, const PLAT_LINE_MSG &m, SysDelivery *d)
{
    Framer &f = s->fr[k];
    if (!in_frame(f)) {
        f.rx_dropped++;
        return;
    }
    uint32_t sys = line_to_sys(f, m.slots);
    if (sys == 0)
        return;
    d->framer = k;
    d->slots = sys;
    d->flags = m.flags;
    d->len = m.len;
    memcpy(d->data, m.data, m.len);
    if (m.type == PLAT_LINE_MSG_UNIT) {
        d->unit = true;
    } else {
        // bytes of line slots the system side does not have (none on E1) are left out
        if (t1(f) && __builtin_popcount(m.slots & 0x01FFFFFEu) != __builtin_popcount(m.slots))
            return;
        d->bytes = true;
    }
}

// The idle code's bytes on the idle slots, as line state.
bool idle_message(const Framer &f, PLAT_LINE_MSG *m)
{
    uint32_t sys = idle_slots(f);
    uint32_t line = sys_to_line(f, sys);
    if (line == 0)
        return false;
    memset(m, 0, sizeof *m);
    m->type = PLAT_LINE_MSG_SLOTS;
    m->slots = line;
    m->len = (uint16_t)__builtin_popcount(line);
    memset(m->data, f.reg[PEB_IDLE], m->len);
    return true;
}

std::atomic<void (*)(void)> g_sis_hook{nullptr};

uint32_t framer_read(void *opaque, uint32_t off, unsigned size)
{
    FramerState *s = (FramerState *)opaque;
    if (size != 1)
        return 0xFFFFFFFFu >> (32 - 8 * size);
    if (off % PEB_FRAMER_WINDOW == PEB_SIS)
        if (void (*hook)(void) = g_sis_hook.load())
            hook();
    std::lock_guard<std::mutex> l(s->mu);
    unsigned i = off / PEB_FRAMER_WINDOW;
    uint32_t r = off % PEB_FRAMER_WINDOW;
    Framer &f = s->fr[i];
    switch (r) {
    case PEB_SIS:
        if (s->stuck)
            return PEB_SIS_CEC;
        if (f.busy_reads != 0) {
            f.busy_reads--;
            return PEB_SIS_CEC;
        }
        return 0;
    case PEB_ISR0: case PEB_ISR0 + 1: case PEB_ISR0 + 2: case PEB_ISR0 + 3: case PEB_ISR0 + 4: {
        unsigned n = r - PEB_ISR0;
        uint8_t v = shown(f, n);
        f.isr[n] &= (uint8_t)~v;
        update_irq(s);
        return v;
    }
    case PEB_GIS:
        return gis(f);
    case PEB_CIS:
        return i % PEB_FRAMERS_PER_CHIP == 0 ? cis(s, i / PEB_FRAMERS_PER_CHIP) : 0;
    case PEB_FRS0:
        return f.frs0;
    case PEB_FRS1:
        return f.frs1;
    case PEB_RSP:
        return f.rsp;
    default:
        if (r >= PEB_FEC && r < PEB_FEC + 2 * kCounters) {
            uint16_t v = f.latched[(r - PEB_FEC) / 2];
            return (r & 1) ? (uint8_t)(v >> 8) : (uint8_t)v;
        }
        return f.reg[r];
    }
}

void framer_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    FramerState *s = (FramerState *)opaque;
    if (size != 1)
        return;
    Pending p{};
    uint8_t ierr = 0;
    bool idle = false;
    PLAT_LINE_MSG idle_msg;
    SysDelivery local[PLAT_FRAMERS];
    unsigned i = off / PEB_FRAMER_WINDOW;
    {
        std::lock_guard<std::mutex> l(s->mu);
        uint32_t r = off % PEB_FRAMER_WINDOW;
        Framer &f = s->fr[i];
        s->writes.push_back(PLAT_FRAMER_WRITE{(uint8_t)i, (uint8_t)r, (uint8_t)value});
        if (s->writes.size() > 100000)
            s->writes.erase(s->writes.begin(), s->writes.begin() + 50000);
        f.reg[r] = (uint8_t)value;
        if (r == PEB_CMDR) {
            f.busy_reads = 1;  // executing: seen by the next poll
        } else if (r == PEB_DEC) {
            for (unsigned c = 0; c < kCounters; c++) {
                f.latched[c] = (uint16_t)(f.live[c] > 0xFFFF ? 0xFFFF : f.live[c]);
                f.live[c] = 0;
            }
        } else if (r == PEB_IERR && value != 0) {
            ierr = (uint8_t)value;
            f.reg[r] = 0;  // single errors: done once sent
        }
        evaluate(s, &p);
        if ((r == PEB_IDLE || (r >= PEB_ICB1 && r < PEB_ICB1 + 4)) && carries(f) &&
            idle_message(f, &idle_msg)) {
            idle = true;
            for (unsigned k = 0; k < PLAT_FRAMERS; k++)
                if (s->fr[k].rx_source == (int)i)
                    line_receive(s, k, idle_msg, &local[k]);
        }
        if (ierr != 0) {
            // on the board's own framers the far end counts them at once
            for (unsigned k = 0; k < PLAT_FRAMERS; k++)
                if (s->fr[k].rx_source == (int)i)
                    receive_errors(s->fr[k], ierr);
            update_irq(s);
        }
    }
    flush(p);
    for (const SysDelivery &d : local)
        deliver(d);
    if (idle && i < PLAT_TRUNKS)
        plat_trunk_send(i, &idle_msg);
    if (ierr != 0 && i < PLAT_TRUNKS) {
        PLAT_LINE_MSG m;
        memset(&m, 0, sizeof m);
        m.type = PLAT_LINE_MSG_STATE;
        m.flags = ierr;  // a state message with single errors in its flags
        m.state = p.send[i] ? p.state[i] : s->fr[i].sent;
        plat_trunk_send(i, &m);
    }
}

void trunk_receive(void *opaque, PLAT_CABLE *, const PLAT_LINE_MSG *m)
{
    FramerState *s = g_framer;
    unsigned i = (unsigned)(uintptr_t)opaque;
    if (s == nullptr || i >= PLAT_TRUNKS)
        return;
    if (m->type == PLAT_LINE_MSG_UNIT || m->type == PLAT_LINE_MSG_SLOTS) {
        SysDelivery d;
        {
            std::lock_guard<std::mutex> l(s->mu);
            if (s->fr[i].rx_source == PLAT_FRAMER_RX_CABLE)
                line_receive(s, i, *m, &d);
        }
        deliver(d);
        return;
    }
    if (m->type != PLAT_LINE_MSG_STATE)
        return;
    Pending p{};
    {
        std::lock_guard<std::mutex> l(s->mu);
        if (m->flags != 0 && s->fr[i].rx_source == PLAT_FRAMER_RX_CABLE)
            receive_errors(s->fr[i], (uint8_t)m->flags);
        evaluate(s, &p);
    }
    flush(p);
}

// The far end came or went: the line is evaluated again, and a peer that came is told the
// slots' state (the idle code on the idling slots) after the line state the trunk sent it.
void trunk_link_wrap(void *opaque, PLAT_CABLE *c, int up)
{
    FramerState *s = g_framer;
    unsigned i = (unsigned)(uintptr_t)opaque;
    if (s == nullptr || i >= PLAT_TRUNKS)
        return;
    Pending p{};
    PLAT_LINE_MSG idle;
    bool send_idle = false;
    {
        std::lock_guard<std::mutex> l(s->mu);
        evaluate(s, &p);
        send_idle = up && c != nullptr && carries(s->fr[i]) && idle_message(s->fr[i], &idle);
    }
    flush(p);
    if (send_idle)
        plat_cable_send(c, &idle);
}

const PLAT_CABLE_OPS kTrunkOps = {trunk_receive, trunk_link_wrap};

void ticker(FramerState *s)
{
    std::unique_lock<std::mutex> l(s->mu);
    while (!s->stop) {
        // only floods and timed faults need the clock: otherwise the thread sleeps
        bool needed = false;
        for (const Framer &f : s->fr)
            needed = needed || f.flood || f.lfa_until_ns != 0;
        s->cv.wait_for(l, std::chrono::nanoseconds(needed ? kTickNs : 20 * kTickNs));
        if (s->stop)
            break;
        if (!needed)
            continue;
        Pending p{};
        uint64_t now = plat_clock_ns();
        for (Framer &f : s->fr) {
            if (f.flood)
                f.isr[0] |= 0x04;  // a CRC error every tick: more interrupts than a second takes
            if (f.lfa_until_ns != 0 && now >= f.lfa_until_ns + kTickNs)
                f.lfa_until_ns = 0;  // the burst is over (and seen over by the last evaluation)
        }
        evaluate(s, &p);
        l.unlock();
        flush(p);
        l.lock();
    }
}

bool parse_num(const char *a, unsigned long max, unsigned long *v)
{
    char *end = nullptr;
    *v = strtoul(a, &end, 10);
    return *a != 0 && *end == 0 && *v <= max;
}

int apply_fault(FramerState *s, unsigned i, int argc, const char *const *argv, char *reply,
                size_t size)
{
    if (argc < 1 || i >= PLAT_FRAMERS) {
        snprintf(reply, size, "usage: framer TRUNK crc|code|slip N, lfa MS, los|ais|ra|txais|txra|flood on|off, "
                              "clock fail|ok, status");
        return -1;
    }
    Framer &f = s->fr[i];
    const char *what = argv[0];
    const char *arg = argc >= 2 ? argv[1] : "";
    unsigned long n = 0;
    bool on = strcmp(arg, "on") == 0, off = strcmp(arg, "off") == 0;
    if (strcmp(what, "status") == 0) {
        snprintf(reply, size, "tx 0x%X rx 0x%X frs0 0x%02X", f.tx, rx_state(s, i), f.frs0);
        return 0;
    }
    if (strcmp(what, "crc") == 0 || strcmp(what, "code") == 0 || strcmp(what, "slip") == 0) {
        if (!parse_num(arg, 100000, &n) || n == 0) {
            snprintf(reply, size, "%s: '%s' is not a count from 1 to 100000", what, arg);
            return -1;
        }
        if (what[0] == 'c' && what[1] == 'r') {
            f.live[kCec1] += (uint32_t)n;
            f.isr[0] |= 0x04;
        } else if (what[0] == 'c') {
            f.live[kCvc] += (uint32_t)n;
        } else {
            f.isr[3] |= PEB_ISR3_RSP;
        }
        return 0;
    }
    if (strcmp(what, "lfa") == 0) {
        if (!parse_num(arg, 3600000, &n) || n == 0) {
            snprintf(reply, size, "lfa: '%s' is not a time from 1 to 3600000 ms", arg);
            return -1;
        }
        f.lfa_until_ns = plat_clock_ns() + (uint64_t)n * 1000000u;
        return 0;
    }
    if (strcmp(what, "clock") == 0 && (strcmp(arg, "fail") == 0 || strcmp(arg, "ok") == 0)) {
        f.clock_fail = strcmp(arg, "fail") == 0;
        return 0;
    }
    bool *flag = strcmp(what, "los") == 0 ? &f.los : strcmp(what, "ais") == 0 ? &f.ais
                 : strcmp(what, "ra") == 0 ? &f.ra : strcmp(what, "flood") == 0 ? &f.flood
                 : strcmp(what, "txais") == 0 ? &f.tx_ais : strcmp(what, "txra") == 0 ? &f.tx_ra
                 : nullptr;
    if (flag == nullptr || (!on && !off)) {
        snprintf(reply, size, "usage: framer TRUNK crc|code|slip N, lfa MS, los|ais|ra|txais|txra|flood on|off, "
                              "clock fail|ok, status");
        return -1;
    }
    *flag = on;
    return 0;
}

int fault_fn(void *opaque, int argc, char **argv, char *reply, size_t size)
{
    FramerState *s = (FramerState *)opaque;
    unsigned long trunk = 0;
    if (argc < 3 || !parse_num(argv[1], PLAT_TRUNKS - 1, &trunk)) {
        snprintf(reply, size, "usage: framer TRUNK crc|code|slip N, lfa MS, los|ais|ra|txais|txra|flood on|off, "
                              "clock fail|ok, status");
        return -1;
    }
    Pending p{};
    int rc;
    {
        std::lock_guard<std::mutex> l(s->mu);
        rc = apply_fault(s, (unsigned)trunk, argc - 2, argv + 2, reply, size);
        evaluate(s, &p);
    }
    s->cv.notify_all();  // a flood or a timed fault needs the model's clock
    flush(p);
    return rc;
}

}  // namespace

FramerState *framer_create(void)
{
    FramerState *s = new (std::nothrow) FramerState();
    if (s == nullptr)
        return nullptr;
    s->dev.name = "framer";
    s->dev.base = QZ_ADDR_FRAMER;
    s->dev.size = PEB_CHIPS * PEB_CHIP_BYTES;
    s->dev.read = framer_read;
    s->dev.write = framer_write;
    s->dev.opaque = s;
    for (Framer &f : s->fr) {
        memset(f.reg, 0, sizeof f.reg);
        for (unsigned n = 0; n < 5; n++)
            f.reg[PEB_IMR(n)] = 0xFF;  // interrupts masked at power-on
        f.reg[PEB_GCR] = PEB_GCR_DISABLE;
        f.frs0 = PEB_FRS0_LOS | PEB_FRS0_LFA;
    }
    g_framer = s;
    for (unsigned i = 0; i < PLAT_TRUNKS; i++) {
        plat_trunk_set_state(i, 0);  // powered down: the line carries nothing yet
        plat_trunk_attach(i, &kTrunkOps, (void *)(uintptr_t)i);
    }
    plat_fault_register("framer", "framer TRUNK crc|code|slip N|lfa MS|los|ais|ra|txais|txra|flood on|off|clock fail|ok|status",
                        fault_fn, s);
    s->ticker = std::thread(ticker, s);
    return s;
}

void framer_free(FramerState *s)
{
    if (s == nullptr)
        return;
    plat_fault_unregister("framer");
    for (unsigned i = 0; i < PLAT_TRUNKS; i++)
        plat_trunk_attach(i, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> l(s->mu);
        s->stop = true;
    }
    s->cv.notify_all();
    if (s->ticker.joinable())
        s->ticker.join();
    if (g_framer == s)
        g_framer = nullptr;
    if (s->line_up)
        plat_irq_lower(PLAT_IRQ_EXT(M8568_EI_FRAMER));
    delete s;
}

const PLAT_DEV *framer_dev(FramerState *s)
{
    return &s->dev;
}

// ---- for tests --------------------------------------------------------------------------------

namespace {

template <typename F>
void with_model(F fn)
{
    FramerState *s = g_framer;
    if (s == nullptr)
        return;
    Pending p{};
    {
        std::lock_guard<std::mutex> l(s->mu);
        fn(s);
        evaluate(s, &p);
    }
    flush(p);
}

}  // namespace

void plat_framer_set_sis_hook(void (*hook)(void))
{
    g_sis_hook = hook;
}

void plat_framer_set_cmd_stuck(int stuck)
{
    with_model([&](FramerState *s) { s->stuck = stuck != 0; });
}

void plat_framer_set_rx(unsigned framer, int source)
{
    with_model([&](FramerState *s) {
        if (framer < PLAT_FRAMERS)
            s->fr[framer].rx_source = source;
    });
}

void plat_framer_set_rx_state(unsigned framer, uint32_t line_state)
{
    with_model([&](FramerState *s) {
        if (framer < PLAT_FRAMERS) {
            s->fr[framer].rx_source = PLAT_FRAMER_RX_FIXED;
            s->fr[framer].rx_fixed = line_state;
        }
    });
}

uint32_t plat_framer_tx_state(unsigned framer)
{
    FramerState *s = g_framer;
    if (s == nullptr || framer >= PLAT_FRAMERS)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->fr[framer].tx;
}

uint8_t plat_framer_reg(unsigned framer, uint8_t offset)
{
    FramerState *s = g_framer;
    if (s == nullptr || framer >= PLAT_FRAMERS)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    if (offset == PEB_FRS0)
        return s->fr[framer].frs0;
    return s->fr[framer].reg[offset];
}

std::vector<PLAT_FRAMER_WRITE> plat_framer_writes(void)
{
    FramerState *s = g_framer;
    if (s == nullptr)
        return {};
    std::lock_guard<std::mutex> l(s->mu);
    return s->writes;
}

void plat_framer_clear_writes(void)
{
    FramerState *s = g_framer;
    if (s == nullptr)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    s->writes.clear();
}

int plat_framer_fault(unsigned framer, int argc, const char *const *argv, char *reply, unsigned size)
{
    FramerState *s = g_framer;
    if (s == nullptr) {
        snprintf(reply, size, "no framer model");
        return -1;
    }
    int rc = -1;
    with_model([&](FramerState *m) { rc = apply_fault(m, framer, argc, argv, reply, size); });
    s->cv.notify_all();
    return rc;
}

void plat_framer_set_system(const PLAT_FRAMER_SYS_OPS *ops, void *opaque)
{
    SysSide &s = sys_side();
    std::lock_guard<std::mutex> l(s.mu);
    s.ops = ops;
    s.opaque = opaque;
}

namespace {

int send_system(unsigned framer, uint8_t type, uint32_t slots, const uint8_t *data, size_t len,
                uint16_t flags)
{
    FramerState *s = g_framer;
    if (s == nullptr || framer >= PLAT_FRAMERS || len > PLAT_LINE_UNIT_MAX)
        return -1;
    PLAT_LINE_MSG m;
    memset(&m, 0, sizeof m);
    m.type = type;
    m.flags = flags;
    SysDelivery local[PLAT_FRAMERS];
    {
        std::lock_guard<std::mutex> l(s->mu);
        Framer &f = s->fr[framer];
        if (!carries(f))
            return -1;
        uint32_t idle = idle_slots(f);
        if (type == PLAT_LINE_MSG_UNIT) {
            // a unit needs every slot of its run: an idling slot or one without a channel
            // leaves its part out
            m.slots = sys_to_line(f, slots & ~idle);
            if (m.slots == 0 || len == 0)
                return -1;
            memcpy(m.data, data, len);
            m.len = (uint16_t)len;
        } else {
            // one byte per slot; the idling ones carry the idle code
            size_t n = 0;
            for (uint32_t r = 0, i = 0; r < 32 && i < len; r++) {
                if (!(slots >> r & 1))
                    continue;
                uint8_t b = data[i++];
                if (t1(f) && r % 4 == 3)
                    continue;
                m.data[n++] = (idle >> r & 1) ? f.reg[PEB_IDLE] : b;
                m.slots |= sys_to_line(f, 1u << r);
            }
            if (n == 0)
                return -1;
            m.len = (uint16_t)n;
        }
        for (unsigned k = 0; k < PLAT_FRAMERS; k++)
            if (s->fr[k].rx_source == (int)framer)
                line_receive(s, k, m, &local[k]);
    }
    for (const SysDelivery &d : local)
        deliver(d);
    if (framer < PLAT_TRUNKS)
        plat_trunk_send(framer, &m);
    return 0;
}

}  // namespace

int plat_framer_send_unit(unsigned framer, uint32_t slots, const uint8_t *unit, size_t len,
                          uint16_t flags)
{
    return send_system(framer, PLAT_LINE_MSG_UNIT, slots, unit, len, flags);
}

int plat_framer_send_bytes(unsigned framer, uint32_t slots, const uint8_t *bytes, size_t n)
{
    return send_system(framer, PLAT_LINE_MSG_SLOTS, slots, bytes, n, 0);
}

uint32_t plat_framer_rx_dropped(unsigned framer)
{
    FramerState *s = g_framer;
    if (s == nullptr || framer >= PLAT_FRAMERS)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->fr[framer].rx_dropped;
}

bool framer_in_frame(unsigned framer)
{
    FramerState *s = g_framer;
    if (s == nullptr || framer >= PLAT_FRAMERS)
        return false;
    std::lock_guard<std::mutex> l(s->mu);
    return in_frame(s->fr[framer]);
}

uint32_t plat_framer_irqs(void)
{
    FramerState *s = g_framer;
    if (s == nullptr)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->irqs;
}
