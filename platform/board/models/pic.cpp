// The MPC8568E programmable interrupt controller, processor 0's view: vector/priority and
// destination registers per source, interrupt acknowledge and end of interrupt with a stack of
// interrupts in service, the current task priority, the global configuration and timer
// frequency registers, four global timers, the message registers and the shared message
// signal registers. It decides whether the core's external input is asserted.
#include <atomic>
#include <map>
#include <new>

#include "models_int.h"
#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/regmap/m8568.h"

namespace {

// Source numbering inside the model.
const unsigned kEi0 = 0;
const unsigned kIi0 = kEi0 + PIC_NUM_EI;
const unsigned kMi0 = kIi0 + PIC_NUM_II;
const unsigned kMsi0 = kMi0 + PIC_NUM_MI;
const unsigned kNumSrc = kMsi0 + PIC_NUM_MSI;
const unsigned kMaxNest = 16;

struct PicSrc {
    uint32_t vpr;
    uint32_t dr;
};

struct GlobalTimer {
    uint32_t bcr;        // as written, count-inhibit bit included
    bool counting;
    uint64_t start_ns;   // when counting started from the base count
    uint32_t ccr;        // the current count while inhibited
};

}  // namespace

struct PicState {
    PLAT_DEV dev;
    uint32_t gcr, tfrr, svr, ctpr;
    PicSrc src[kNumSrc];
    GlobalTimer gt[PIC_NUM_GT];
    uint32_t msgr[PIC_NUM_MI];
    uint32_t msgsr;
    std::atomic<uint32_t> msir[PIC_NUM_MSI];
    unsigned in_service[kMaxNest];  // source numbers, least urgent first
    unsigned nested;
    std::map<uint32_t, uint32_t> plain;  // registers kept without behaviour
    int output, critical;
    void (*out_pin)(void *ctx, unsigned reg);  // the interrupt-out pin, towards the host
    void *out_pin_ctx;
    // Which inputs can reach the core's external and critical inputs at all, from the vector/
    // priority and destination registers: the core asks at every exception boundary, and
    // nearly always nothing routed there is pending.
    struct Route {
        uint64_t lines;  // external and internal lines
        uint32_t msg;    // message registers
        uint32_t msi;    // shared message signal registers
    } to_core, to_critical;
};

namespace {

PicState *g_attached;

uint32_t priority(const PicSrc &s)
{
    return (s.vpr & PIC_VPR_PRI_MASK) >> PIC_VPR_PRI_SHIFT;
}

bool pending(const PicState *s, unsigned i, uint64_t lines)
{
    if (i < kIi0)
        return (lines >> PLAT_IRQ_EXT(i - kEi0)) & 1;
    if (i < kMi0)
        return (lines >> PLAT_IRQ_INT(i - kIi0)) & 1;
    if (i < kMsi0)
        return (s->msgsr >> (i - kMi0)) & 1;
    return s->msir[i - kMsi0].load(std::memory_order_acquire) != 0;
}

bool in_service(const PicState *s, unsigned i)
{
    for (unsigned n = 0; n < s->nested; n++)
        if (s->in_service[n] == i)
            return true;
    return false;
}

uint32_t threshold(const PicState *s)
{
    uint32_t t = s->ctpr;
    if (s->nested) {
        uint32_t p = priority(s->src[s->in_service[s->nested - 1]]);
        if (p > t)
            t = p;
    }
    return t;
}

bool core_routed(const PicSrc &src)
{
    return !(src.vpr & PIC_VPR_MSK) && (src.dr & PIC_DR_P0) && !(src.dr & (PIC_DR_CI0 | PIC_DR_EP));
}

bool critical_routed(const PicSrc &src)
{
    return !(src.vpr & PIC_VPR_MSK) && (src.dr & PIC_DR_CI0);
}

void route_add(PicState::Route *r, unsigned i)
{
    if (i < kIi0)
        r->lines |= 1ull << PLAT_IRQ_EXT(i - kEi0);
    else if (i < kMi0)
        r->lines |= 1ull << PLAT_IRQ_INT(i - kIi0);
    else if (i < kMsi0)
        r->msg |= 1u << (i - kMi0);
    else
        r->msi |= 1u << (i - kMsi0);
}

// After any change of a vector/priority or destination register.
void reroute(PicState *s)
{
    s->to_core = PicState::Route{0, 0, 0};
    s->to_critical = PicState::Route{0, 0, 0};
    for (unsigned i = 0; i < kNumSrc; i++) {
        if (core_routed(s->src[i]))
            route_add(&s->to_core, i);
        if (critical_routed(s->src[i]))
            route_add(&s->to_critical, i);
    }
}

// Whether any source of the route is pending: false means no source there needs a closer look.
bool any_pending(const PicState *s, const PicState::Route &r, uint64_t lines)
{
    if ((lines & r.lines) != 0 || (s->msgsr & r.msg) != 0)
        return true;
    for (uint32_t m = r.msi; m != 0; m &= m - 1)
        if (s->msir[__builtin_ctz(m)].load(std::memory_order_acquire) != 0)
            return true;
    return false;
}

// The most urgent source that may interrupt processor 0 now, or -1.
int highest(const PicState *s, uint64_t lines)
{
    if (!any_pending(s, s->to_core, lines))
        return -1;
    uint32_t t = threshold(s);
    int best = -1;
    uint32_t best_pri = 0;
    for (unsigned i = 0; i < kNumSrc; i++) {
        const PicSrc &src = s->src[i];
        // a source routed to the interrupt-out pin does not reach the core
        if (!core_routed(src))
            continue;
        uint32_t p = priority(src);
        if (p <= t || (best >= 0 && p <= best_pri) || !pending(s, i, lines) || in_service(s, i))
            continue;
        best = (int)i;
        best_pri = p;
    }
    return best;
}

bool critical_pending(const PicState *s, uint64_t lines)
{
    return any_pending(s, s->to_critical, lines);
}

int compute_output(const PicState *s, uint64_t lines)
{
    return (s->gcr & PIC_GCR_MIXED) && highest(s, lines) >= 0;
}

// Recomputes the interrupt outputs after a change; the core looks at its input again at its
// next exception boundary.
void update_irq(PicState *s)
{
    uint64_t lines = plat_irq_lines();
    s->output = compute_output(s, lines);
    s->critical = critical_pending(s, lines);
    if (s->output && g_attached == s)
        plat_cpu_attention();
}

// Its critical output: a source routed to processor 0's critical input is pending.
int critical_asserted(uint64_t lines)
{
    PicState *s = g_attached;
    return s ? critical_pending(s, lines) : 0;
}

// The interrupt controller between the lines and the core's external input.
int external_asserted(uint64_t lines)
{
    PicState *s = g_attached;
    if (!s)
        return lines != 0;
    s->output = compute_output(s, lines);
    return s->output;
}

void reset(PicState *s)
{
    s->gcr = 0;
    s->tfrr = 0;
    s->svr = PIC_SPURIOUS_VECTOR;
    s->ctpr = PIC_CTPR_RESET;
    for (PicSrc &src : s->src) {
        src.vpr = PIC_VPR_MSK;
        src.dr = PIC_DR_P0;
    }
    for (GlobalTimer &gt : s->gt)
        gt = GlobalTimer{PIC_GTBCR_CI, false, 0, 0};
    for (uint32_t &m : s->msgr)
        m = 0;
    s->msgsr = 0;
    for (auto &m : s->msir)
        m.store(0);
    s->nested = 0;
    s->plain.clear();
    reroute(s);
}

// ---- global timers -------------------------------------------------------------------------

// The timers count at the rate software reports in TFRR; until it reports one, at the
// time-base rate divided by 8.
uint64_t timer_hz(const PicState *s)
{
    return s->tfrr ? s->tfrr : plat_timebase_hz() / 8;
}

uint32_t gt_current(const PicState *s, const GlobalTimer &gt)
{
    if (!gt.counting)
        return gt.ccr;
    uint32_t base = gt.bcr & PIC_GT_COUNT_MASK;
    if (base == 0)
        return 0;
    uint64_t us = (plat_clock_ns() - gt.start_ns) / 1000;
    uint64_t ticks = us * timer_hz(s) / 1000000;
    uint64_t wraps = ticks / base;
    uint32_t count = base - (uint32_t)(ticks % base);
    return ((wraps & 1) ? PIC_GTCCR_TOG : 0) | count;
}

void gt_write_bcr(PicState *s, GlobalTimer &gt, uint32_t value)
{
    bool was_inhibited = gt.bcr & PIC_GTBCR_CI;
    bool inhibit = value & PIC_GTBCR_CI;
    if (!inhibit && (was_inhibited || (value ^ gt.bcr))) {
        // counting starts (again) from the new base count, toggle clear
        gt.bcr = value;
        gt.counting = true;
        gt.start_ns = plat_clock_ns();
        return;
    }
    if (inhibit && !was_inhibited)
        gt.ccr = gt_current(s, gt);
    gt.bcr = value;
    if (inhibit)
        gt.counting = false;
}

// ---- source registers ----------------------------------------------------------------------

// The source whose vector/priority or destination register is at `off`, or -1.
int source_at(uint32_t off, uint32_t *reg)
{
    struct Range {
        uint32_t first;
        unsigned count;
        unsigned src0;
    };
    static const Range ranges[] = {
        {PIC_EI(0), PIC_NUM_EI, kEi0},
        {PIC_II(0), PIC_NUM_II, kIi0},
        {PIC_MI(0), PIC_NUM_MI, kMi0},
        {PIC_MSI(0), PIC_NUM_MSI, kMsi0},
    };
    for (const Range &r : ranges) {
        if (off < r.first || off >= r.first + r.count * 0x20u)
            continue;
        uint32_t within = (off - r.first) % 0x20u;
        if (within != PIC_VPR && within != PIC_DR)
            return -1;
        *reg = within;
        return (int)(r.src0 + (off - r.first) / 0x20u);
    }
    return -1;
}

bool plain_register(uint32_t off)
{
    for (unsigned n = 0; n < PIC_NUM_IPI; n++)
        if (off == PIC_IIDR(n) || off == PIC_IIVPR(n) || off == PIC_IPIDR(n))
            return true;
    for (unsigned n = 0; n < PIC_NUM_GT; n++)
        if (off == PIC_GTVPR(n) || off == PIC_GTDR(n))
            return true;
    return off >= PIC_PERFMON(0) && off < PIC_PERFMON(4) && (off & 3) == 0;
}

uint32_t pic_read_reg(PicState *s, uint32_t off)
{
    uint32_t reg = 0;
    int i = source_at(off, &reg);
    if (i >= 0) {
        const PicSrc &src = s->src[i];
        if (reg == PIC_DR)
            return src.dr;
        bool active = pending(s, (unsigned)i, plat_irq_lines()) || in_service(s, (unsigned)i);
        return src.vpr | (active ? PIC_VPR_A : 0);
    }
    for (unsigned n = 0; n < PIC_NUM_GT; n++) {
        if (off == PIC_GTCCR(n))
            return gt_current(s, s->gt[n]);
        if (off == PIC_GTBCR(n))
            return s->gt[n].bcr;
    }
    for (unsigned n = 0; n < PIC_NUM_MI; n++) {
        if (off == PIC_MSGR(n)) {
            s->msgsr &= ~(1u << n);
            update_irq(s);
            return s->msgr[n];
        }
    }
    for (unsigned n = 0; n < PIC_NUM_MSI; n++) {
        if (off == PIC_MSIR(n)) {
            uint32_t v = s->msir[n].exchange(0);
            update_irq(s);
            return v;
        }
    }
    switch (off) {
    case PIC_GCR:
        return s->gcr;
    case PIC_TFRR:
        return s->tfrr;
    case PIC_SVR:
        return s->svr;
    case PIC_CTPR:
        return s->ctpr;
    case PIC_WHOAMI:
        return 0;
    case PIC_MSGSR:
        return s->msgsr;
    case PIC_MSISR: {
        uint32_t v = 0;
        for (unsigned n = 0; n < PIC_NUM_MSI; n++)
            if (s->msir[n].load(std::memory_order_acquire) != 0)
                v |= 1u << n;
        return v;
    }
    case PIC_IACK: {
        int h = (s->gcr & PIC_GCR_MIXED) ? highest(s, plat_irq_lines()) : -1;
        if (h < 0 || s->nested == kMaxNest)
            return s->svr & PIC_VPR_VECTOR_MASK;
        s->in_service[s->nested++] = (unsigned)h;
        update_irq(s);
        return s->src[h].vpr & PIC_VPR_VECTOR_MASK;
    }
    default:
        break;
    }
    if (plain_register(off)) {
        auto it = s->plain.find(off);
        return it == s->plain.end() ? 0 : it->second;
    }
    return 0;  // reserved
}

void pic_write_reg(PicState *s, uint32_t off, uint32_t value)
{
    uint32_t reg = 0;
    int i = source_at(off, &reg);
    if (i >= 0) {
        if (reg == PIC_DR)
            s->src[i].dr = value;
        else
            s->src[i].vpr = value & ~PIC_VPR_A;
        reroute(s);
        update_irq(s);
        return;
    }
    for (unsigned n = 0; n < PIC_NUM_GT; n++) {
        if (off == PIC_GTBCR(n)) {
            gt_write_bcr(s, s->gt[n], value);
            return;
        }
        if (off == PIC_GTCCR(n))
            return;  // read only
    }
    for (unsigned n = 0; n < PIC_NUM_MI; n++) {
        if (off == PIC_MSGR(n)) {
            s->msgr[n] = value;
            s->msgsr |= 1u << n;
            update_irq(s);
            return;
        }
    }
    switch (off) {
    case PIC_GCR:
        if (value & PIC_GCR_RST)
            reset(s);
        else
            s->gcr = value;
        update_irq(s);
        return;
    case PIC_TFRR:
        s->tfrr = value;
        return;
    case PIC_SVR:
        s->svr = value & PIC_VPR_VECTOR_MASK;
        return;
    case PIC_CTPR:
        s->ctpr = value & 0xFu;
        update_irq(s);
        return;
    case PIC_EOI:
        if (s->nested)
            s->nested--;
        update_irq(s);
        return;
    case PIC_MSGSR:  // write one to clear
        s->msgsr &= ~value;
        update_irq(s);
        return;
    case PIC_MSIIR: {
        unsigned reg = value >> 29;
        const PicSrc &src = s->src[kMsi0 + reg];
        if ((src.dr & PIC_DR_EP) && !(src.vpr & PIC_VPR_MSK) && s->out_pin != nullptr) {
            // Routed out: the host latches and clears it through its own view of the register.
            s->out_pin(s->out_pin_ctx, reg);
            return;
        }
        pic_msi_signal(s, reg, 1u << ((value >> 24) & 31));
        update_irq(s);
        return;
    }
    default:
        break;
    }
    if (plain_register(off))
        s->plain[off] = value;
}

uint32_t pic_read(void *opaque, uint32_t off, unsigned size)
{
    if (size != 4 || (off & 3))
        return 0;  // the controller decodes 32-bit accesses only
    return pic_read_reg((PicState *)opaque, off + M8568_PIC_OFF);
}

void pic_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    if (size != 4 || (off & 3))
        return;
    pic_write_reg((PicState *)opaque, off + M8568_PIC_OFF, value);
}

}  // namespace

PicState *pic_create(void)
{
    PicState *s = new (std::nothrow) PicState{};
    if (!s)
        return nullptr;
    s->dev.name = "pic";
    s->dev.base = M8568_CCSR_BASE + M8568_PIC_OFF;
    s->dev.size = M8568_PIC_SIZE;
    s->dev.read = pic_read;
    s->dev.write = pic_write;
    s->dev.opaque = s;
    reset(s);
    return s;
}

void pic_free(PicState *s)
{
    if (g_attached == s)
        pic_detach(s);
    delete s;
}

const PLAT_DEV *pic_dev(PicState *s)
{
    return &s->dev;
}

void pic_attach(PicState *s)
{
    g_attached = s;
    plat_cpu_set_pic(external_asserted);
    plat_cpu_set_critical(critical_asserted);
    update_irq(s);
}

void pic_detach(PicState *s)
{
    if (g_attached != s)
        return;
    g_attached = nullptr;
    plat_cpu_set_pic(nullptr);
    plat_cpu_set_critical(nullptr);
}

void pic_msi_signal(PicState *s, unsigned reg, uint32_t bits)
{
    if (reg >= PIC_NUM_MSI || bits == 0)
        return;
    s->msir[reg].fetch_or(bits, std::memory_order_release);
    plat_cpu_attention();  // the output is recomputed when the core looks
}

void pic_set_out_pin(PicState *s, void (*fn)(void *ctx, unsigned reg), void *ctx)
{
    s->out_pin = fn;
    s->out_pin_ctx = ctx;
}

int pic_output(PicState *s)
{
    update_irq(s);
    return s->output;
}

int pic_critical_output(PicState *s)
{
    update_irq(s);
    return s->critical;
}
