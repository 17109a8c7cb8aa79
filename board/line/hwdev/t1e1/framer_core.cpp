// The quad framer driver's common part: chip bring-up, interrupt masks, the interrupt handler
// and its event ring towards "$framer", sync evaluation, overload recovery, error counters, the
// carrier-status and performance-report builders, idle-code dispatch and frame-sync selection.
#include <string.h>

#include "plat/be.h"
#include "plat/regmap/peb22554.h"
#include "rko/framer.h"
#include "rko/gpmem.h"
#include "rko/hwstream.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/sysinfo.h"

namespace {

// Runs the quad framer chips from bring-up to reporting. framer_init prepares four trunks per
// chip. framer_isr then reads the chip status, decodes each named trunk into a ring entry and
// wakes the task, which empties the ring with framer_drain_ring and settles the trunk state in
// framer_handle_events. An ownership bit in ctrl, set by the handler and cleared by the task,
// passes entries between the two sides. Lost events and overloads travel as trunk bits in
// shared.commoflow and shared.irqoflow. The report builders copy the task's line records under the
// trunk lock.
const UINT8 kLedMapRearIo[T1E1_MAX_FRAMERS] = {3, 4, 1, 2, 7, 8, 5, 6};
const UINT32 kOverload = 64;     // interrupts of one trunk in a second
const UINT32 kMaxPasses = 32;    // status passes of one interrupt: a chip that never settles

UINT32 layout_pci()
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? si->layout.pci : 0;
}

FRAMER_EVTSTA g_scratch;  // events of an interrupt that found the ring full

}  // namespace

// The counters sit in two halves, and the lowest bit of curr_index picks the one being filled:
// index 7 selects half 1. Fetch the pointer again for each use, because it names the old half once
// the index moves on. Trunk numbers start at 1, hence the subtraction.
extern "C" T1E1_STATS *framer_curr_stats(T1E1_FRAMER *framer)
{
    return &rkot1e1->shared.stats[framer->lframer_num - 1].curr[rkot1e1->shared.curr_index & 1];
}

// first_index is a zero-based array index, not a trunk number. That record's global pointer must
// already be set, which is why framer_init calls this after its loop.
extern "C" void framer_global_cfg(RKOT1E1 *ctx, UINT32 first_index)
{
    static const UINT8 gcm[8] = {0x00, 0x18, 0xFB, 0x0B, 0x01, 0x0B, 0xDB, 0xDF};
    T1E1_FRAMER *g = ctx->framer[first_index].global;
    for (UINT32 i = 0; i < 8; i++)
        framer_writereg_u8(g, PEB_GCM1 + i, gcm[i]);
    // This leaves bits 2 and 3 clear; framer_set_fsc later replaces just those two.
    framer_writereg_u8(g, PEB_GPC1, 0xE0);
    framer_writereg_u8(g, PEB_IPC, 0x00);
}

// Adds one chip of four trunks behind those already present: with 4 in place, physical numbers 5
// to 8 follow. framer_count grows only after all four records are filled, so an early return
// leaves it unchanged and framer_isr, which derives its chip count from it, does not visit the new
// chip.
extern "C" UINT32 framer_init(RKOCOMP *component, RKOT1E1 *ctx)
{
    if (ctx->framer_count + 4 > T1E1_MAX_FRAMERS)
        return T1E1_ERR_TOO_MANY;
    UINT32 first = ctx->framer_count + 1;
    // The chip's first physical framer stands for the whole chip, and all four records point to it
    // for chip-wide registers.
    T1E1_FRAMER *global = &ctx->framer[hwstream_phytolog(first) - 1];
    UINT32 pci = layout_pci();
    for (UINT32 i = 0; i < 4; i++) {
        UINT32 phys = first + i;
        UINT32 trunk = hwstream_phytolog(phys);
        if (trunk == 0 || trunk > T1E1_MAX_FRAMERS)
            return T1E1_ERR_TOO_MANY;
        T1E1_FRAMER *f = &ctx->framer[trunk - 1];
        f->lframer_num = trunk;
        f->pframer_num = phys;
        // Trunk 1 gets LED 18 (3 + 15) when bit 1 of the layout word is set and LED 16 (1 + 15)
        // otherwise. Without system information the word is 0, so the plain numbering applies.
        f->led = ((pci & 0x02) ? kLedMapRearIo[trunk - 1] : trunk) + 15;
        // Register windows follow the physical position while records follow the logical number,
        // so i and not trunk selects the window.
        f->address = component->address + PEB_FRAMER_WINDOW * i;
        // A shadow that already exists is kept, so running bring-up over the same record does not
        // allocate twice.
        if (f->shadow == nullptr)
            f->shadow = (UINT8 *)mem_alloc_z(PEB_FRAMER_WINDOW, 0);
        if (f->shadow == nullptr)
            return T1E1_ERR_TOO_MANY;
        f->chiptype = T1E1_CHIPTYPE;
        f->global = global;
        f->mode = T1E1_MODE_NONE;
        t1e1_state_change(f, 0, T1E1_STATE_INIT);  // refused for an unconfigured trunk
        f->status.loop.chanloop = 0xFFFFFFFFu;
    }
    ctx->framer_count += 4;
    framer_global_cfg(ctx, hwstream_phytolog(first) - 1);
    // Comes last because register access needs the address set in the loop above. All four trunks
    // start with E1 settings, whatever mode is configured later.
    for (UINT32 i = 0; i < 4; i++)
        framer_config_e1(&ctx->framer[hwstream_phytolog(first + i) - 1], FRAMER_CFG_BRINGUP);
    return 0;
}

// A set bit masks its source, so 0xFF in all five registers silences the trunk.
extern "C" void framer_int_dis(T1E1_FRAMER *framer)
{
    for (UINT32 i = 0; i < 5; i++)
        framer_writereg_u8(framer, PEB_IMR(i), 0xFF);
}

// Any mode other than E1 takes the second half. There PEB_IMR(1) is written only for B8ZS; with
// another coding it keeps its earlier value, such as the 0xFF from framer_int_dis.
extern "C" void framer_int_ena(T1E1_FRAMER *framer)
{
    if (framer->mode == T1E1_MODE_E1) {
        static const UINT8 e1[5] = {0xDB, 0x7D, 0x00, 0x7C, 0x3F};
        for (UINT32 i = 0; i < 5; i++)
            framer_writereg_u8(framer, PEB_IMR(i), e1[i]);
        return;
    }
    bool b8zs = framer->config.std.coding == T1E1_CODE_B8ZS;
    // 0xD9 and 0xDB differ only in bit 1, so B8ZS opens one more source here, and bit 1 of the
    // next register as well.
    framer_writereg_u8(framer, PEB_IMR(0), b8zs ? 0xD9 : 0xDB);
    if (b8zs)
        framer_writereg_u8(framer, PEB_IMR(1), 0xFD);
    framer_writereg_u8(framer, PEB_IMR(2), 0x00);
    framer_writereg_u8(framer, PEB_IMR(3), 0x74);
    framer_writereg_u8(framer, PEB_IMR(4), 0x3F);
}

// ---- the interrupt handler ------------------------------------------------------------------

namespace {

// One framer of the chip that the chip's status names: counts, overload, decoding.
void isr_framer(RKOT1E1 *c, T1E1_FRAMER *f, FRAMER_EVTSTA *slot)
{
    UINT32 bit = framer_bit(f);
    T1E1_STATS *stats = framer_curr_stats(f);
    stats->interrupts++;
    // Counts visits, not chip interrupts: a trunk named in three status passes of one interrupt
    // adds 3. With a limit of 64, the 65th visit switches the trunk off.
    UINT32 n = ++c->shared.evt1sec[f->lframer_num - 1];
    if (n > kOverload) {
        // a flood: this trunk is switched off until the once-a-second check brings it back
        framer_int_dis(f);
        // This state is what framer_check_irqenable looks for, and it makes framer_handle_events
        // ignore entries filled earlier.
        f->status.state = T1E1_STATE_IRQOFLOW;
        f->status.syncState = CARRIER_LOST;
        rko_led_set_exc(f->led, 0x80000002u);
        // Atomic because framer_check_irqenable clears bits in the same word from outside the
        // handler.
        __atomic_fetch_or(&c->shared.irqoflow, bit, __ATOMIC_SEQ_CST);
        return;
    }
    UINT8 gis = framer_readreg_u8(f, PEB_GIS);
    // The slot stays untouched here, so a freshly zeroed ring slot keeps events at 0 and
    // framer_drain_ring passes over it.
    if (gis == 0) {
        stats->spurious++;
        return;
    }
    switch (f->mode) {
    case T1E1_MODE_E1:
        framer_isr_e1(f, gis, slot, stats);
        break;
    case T1E1_MODE_T1:
    case T1E1_MODE_J1:
        framer_isr_t1(f, gis, slot, stats);
        break;
    case T1E1_MODE_NONE:
        stats->spurious++;
        break;
    default:
        rko_log_exc("framer_isr", "unknown framer mode [0x%08X]", f->mode);
        break;
    }
}

}  // namespace

extern "C" void framer_isr(UINT32)
{
    RKOT1E1 *c = rkot1e1;
    if (c == nullptr)
        return;
    c->interrupts++;
    // Only complete groups of four count as chips, and any chip whose first framer cannot be
    // resolved is passed over.
    for (UINT32 chip = 0; chip < c->framer_count / 4; chip++) {
        UINT32 first = 4 * chip + 1;
        T1E1_FRAMER *g = t1e1_framer(hwstream_phytolog(first));
        if (g == nullptr)
            continue;
        UINT8 cis = framer_readreg_u8(g, PEB_CIS);
        if (!(cis & 0x7F))
            c->empty_int++;
        FRAMER_EVTINFO *entry = nullptr;
        UINT32 passes = 0;
        // New sources can come up while earlier ones are being handled, so the status is read
        // again until it is clear. The pass limit keeps a chip that never settles from holding the
        // processor.
        while ((cis & 0x7F) && passes < kMaxPasses) {
            // One entry serves all passes of a chip, so an interrupt uses at most one ring entry
            // per chip. If none was free, every further pass tries again, and each failure adds to
            // evt_oflow.
            if (entry == nullptr) {
                // without the framer event there is no ring: treated as full
                FRAMER_EVTINFO *next = c->isr_next;
                if (next == nullptr || (__atomic_load_n(&next->ctrl, __ATOMIC_SEQ_CST) & FRAMER_EVT_OWNED)) {
                    c->evt_oflow++;
                } else {
                    entry = next;
                    // The handler's position moves on now, but the entry is marked owned only
                    // after the last pass. Until then framer_drain_ring sees it as empty and stops
                    // there, so it does not read a half-filled entry.
                    c->isr_next = next->next;
                    entry->base_framer = first;
                    memset(entry->info, 0, sizeof entry->info);
                }
            }
            for (UINT32 i = 0; i < 4; i++) {
                if (!(cis & (1u << i)))
                    continue;
                T1E1_FRAMER *f = t1e1_framer(hwstream_phytolog(first + i));
                if (f == nullptr)
                    continue;
                // With the ring full, decoding still runs so that the status registers are read
                // and counted. The result is dropped, and the trunk's bit in commoflow makes
                // framer_check_lost poll it instead.
                FRAMER_EVTSTA *slot = &g_scratch;
                if (entry != nullptr)
                    slot = &entry->info[i];
                else
                    __atomic_fetch_or(&c->shared.commoflow, framer_bit(f), __ATOMIC_SEQ_CST);
                isr_framer(c, f, slot);
            }
            cis = framer_readreg_u8(g, PEB_CIS);
            passes++;
        }
        // Keeps the highest number of passes seen so far.
        if (passes > c->isrloops)
            c->isrloops = passes;
        // Hands the entry to the task. It must stay behind all slot writes, since the task starts
        // reading as soon as it sees this bit.
        if (entry != nullptr)
            __atomic_fetch_or(&entry->ctrl, FRAMER_EVT_OWNED, __ATOMIC_SEQ_CST);
        // lost events too wake the task: it polls those trunks afresh
        if ((entry != nullptr || __atomic_load_n(&c->shared.commoflow, __ATOMIC_SEQ_CST) != 0) &&
            c->shared.event != nullptr)
            task_triggerevt(c->shared.event);
    }
}

// Must run in the task that is to be registered, because it records the caller. While isr_next is
// null, framer_isr books events as lost; pointing it at the first ring entry starts the flow.
extern "C" void framer_reg_event(void)
{
    if (rkot1e1 == nullptr)
        return;
    rkot1e1->reg_task = rko_task_getcurr();
    rkot1e1->isr_next = &rkot1e1->shared.ring[0];
}

// ---- task side -------------------------------------------------------------------------------

extern "C" void framer_poll(T1E1_FRAMER *framer, FRAMER_EVTSTA *evtsta)
{
    // For a mode that is not E1, T1 or J1 the caller's record stays exactly as it was passed in.
    switch (framer->mode) {
    case T1E1_MODE_E1:
        framer_poll_e1(framer, evtsta);
        break;
    case T1E1_MODE_T1:
    case T1E1_MODE_J1:
        framer_poll_t1(framer, evtsta);
        break;
    default:
        rko_log("framer_syncstate", "unknown framer mode [0x%08X] for framer number %u",
                framer->mode, framer->lframer_num);
        break;
    }
}

namespace {

// Rebuilds the red, blue and yellow bits from the status and keeps all other alarm bits. An alarm
// whose status flag is gone is thereby cleared.
void alarms_from_status(T1E1_FRAMER *f, UINT32 status)
{
    UINT32 a = f->status.alarmState & ~(T1E1_ALARM_RED | T1E1_ALARM_BLUE | T1E1_ALARM_YELLOW);
    if (status & FRAMER_STA_LOS)
        a |= T1E1_ALARM_RED;
    if (status & FRAMER_STA_AIS)
        a |= T1E1_ALARM_BLUE;
    if (status & FRAMER_STA_RA)
        a |= T1E1_ALARM_YELLOW;
    f->status.alarmState = a;
}

}  // namespace

extern "C" void framer_handle_events(T1E1_FRAMER *framer, FRAMER_EVTSTA *evtsta)
{
    // Done before the state check, so a trunk that is disabled or switched off still shows current
    // alarms.
    alarms_from_status(framer, evtsta->status);
    // A trunk that is disabled, unconfigured or switched off for overload keeps its state: an
    // entry filled before that happened must not bring it back past the once-a-second check.
    UINT32 st = framer->status.state;
    if (st == T1E1_STATE_INIT || st == T1E1_STATE_DISABLED || st == T1E1_STATE_IRQOFLOW)
        return;
    switch (framer->mode) {
    case T1E1_MODE_E1:
        framer_events_e1(framer, evtsta);
        break;
    case T1E1_MODE_T1:
    case T1E1_MODE_J1:
        framer_events_t1(framer, evtsta);
        break;
    default:
        rko_log("framer_handle_events", "unknown framer mode [0x%08X] for framer number %u",
                framer->mode, framer->lframer_num);
        break;
    }
}

// Passing null asks for a fresh poll; otherwise the given status is judged as it stands. The
// result is also stored in the trunk when it differs from the current state.
extern "C" UINT32 framer_syncstate(T1E1_FRAMER *framer, FRAMER_EVTSTA *evtsta)
{
    FRAMER_EVTSTA fresh = {0, 0};
    if (evtsta == nullptr) {
        framer_poll(framer, &fresh);
        evtsta = &fresh;
    }
    UINT32 s = evtsta->status;
    UINT32 state;
    // Loss of signal outranks everything else. After that, frame alignment is enough unless
    // T1E1_FLAG_MF_SYNC is set: a status holding only FRAMER_STA_LMFA2 gives T1E1_STATE_SYNC
    // without the flag and T1E1_STATE_NOSYNC with it.
    if (s & FRAMER_STA_LOS)
        state = T1E1_STATE_NOCONNECT;
    else if (!(s & FRAMER_STA_LFA) &&
             (!(framer->flags & T1E1_FLAG_MF_SYNC) || !(s & (FRAMER_STA_LMFA1 | FRAMER_STA_LMFA2))))
        state = T1E1_STATE_SYNC;
    else
        state = T1E1_STATE_NOSYNC;
    // Only a transition changes the state and forces a notification, so repeated polls with the
    // same outcome stay quiet.
    if (state != framer->status.state) {
        t1e1_state_change(framer, 0, state);
        framer_force_notif(framer->lframer_num);
    }
    return state;
}

extern "C" void framer_drain_ring(void)
{
    RKOT1E1 *c = rkot1e1;
    if (c == nullptr)
        return;
    // Entries are taken in ring order up to the first one the handler has not yet handed over.
    for (FRAMER_EVTINFO *e = c->task_next;
         e != nullptr && (__atomic_load_n(&e->ctrl, __ATOMIC_SEQ_CST) & FRAMER_EVT_OWNED);
         e = c->task_next) {
        for (UINT32 i = 0; i < 4; i++) {
            FRAMER_EVTSTA slot = e->info[i];
            if (slot.events == 0)
                continue;
            T1E1_FRAMER *f = t1e1_framer(hwstream_phytolog(e->base_framer + i));
            if (f == nullptr)
                continue;
            // One lock spans the state decision and the notification check, so both work on the
            // same trunk state.
            framer_lock(f);
            framer_handle_events(f, &slot);
            framer_notif_check(f, slot.events);
            framer_unlock(f);
        }
        // Given back only after all four slots are done, because framer_isr may clear and refill
        // the entry from here on.
        __atomic_fetch_and(&e->ctrl, ~FRAMER_EVT_OWNED, __ATOMIC_SEQ_CST);
        c->task_next = e->next;
    }
    // Runs even when no entry was waiting, since a loss can be booked without any entry being
    // filled.
    framer_check_lost();
}

extern "C" void framer_check_lost(void)
{
    RKOT1E1 *c = rkot1e1;
    if (c == nullptr)
        return;
    // Trunks whose events were lost for want of a ring entry: their state from a fresh poll.
    UINT32 lost = __atomic_exchange_n(&c->shared.commoflow, 0u, __ATOMIC_SEQ_CST);
    // Bit n stands for trunk n and bit 0 is unused: 0x06 polls trunks 1 and 2. The exchange above
    // emptied the word in one step, so a loss booked from now on waits for the next call.
    for (UINT32 n = 1; lost != 0 && n <= c->framer_count; n++) {
        if (!(lost & (1u << n)))
            continue;
        T1E1_FRAMER *f = t1e1_framer(n);
        FRAMER_EVTSTA slot = {0xFFu, 0};
        framer_lock(f);
        framer_poll(f, &slot);
        framer_handle_events(f, &slot);
        framer_notif_check(f, slot.events);
        framer_unlock(f);
    }
}

extern "C" void framer_check_irqenable(T1E1_FRAMER *framer)
{
    if (framer->status.state != T1E1_STATE_IRQOFLOW)
        return;
    FRAMER_EVTSTA slot = {0, 0};
    framer_poll(framer, &slot);
    UINT32 s = slot.status;
    // The trunk stays off while the signal is lost or frame alignment is missing. Missing
    // alignment together with AIS does not hold it back.
    if ((s & FRAMER_STA_LOS) || ((s & FRAMER_STA_LFA) && !(s & FRAMER_STA_AIS)))
        return;
    // Cleared before the interrupts come back; the other way round, a new overload could set the
    // bit and have it wiped here.
    __atomic_fetch_and(&rkot1e1->shared.irqoflow, ~framer_bit(framer), __ATOMIC_SEQ_CST);
    framer_int_ena(framer);
    alarms_from_status(framer, s);
    // Called directly because framer_handle_events returns early for T1E1_STATE_IRQOFLOW. This is
    // the step that takes the trunk out of that state.
    framer_syncstate(framer, &slot);
}

extern "C" void framer_collect_counters(T1E1_FRAMER *framer, T1E1_STATS *stats)
{
    // The request comes first and two ticks pass before the first counter is read, so the caller
    // must be able to afford the wait.
    framer_writereg_u8(framer, PEB_DEC, 0x3F);
    framer_wait_ticks(framer, 2);
    stats->fec = framer_readreg_u16(framer, PEB_FEC);
    stats->cvc = framer_readreg_u16(framer, PEB_CVC);
    if (framer->mode == T1E1_MODE_E1) {
        // framer_config_e1 sets these bits for the CRC framings only. Without them the CRC-related
        // counts are reported as 0, although the registers are still read; cec2 also counts when
        // bit 7 of PEB_LCR1 is set.
        UINT32 mf = framer_readreg_u8(framer, PEB_FMR2) & 0xC0;
        UINT32 lcr1 = framer_readreg_u8(framer, PEB_LCR1);
        UINT16 cec1 = framer_readreg_u16(framer, PEB_CEC1);
        UINT16 ebc = framer_readreg_u16(framer, PEB_EBC);
        UINT16 cec2 = framer_readreg_u16(framer, PEB_CEC2);
        UINT16 cec3 = framer_readreg_u16(framer, PEB_CEC3);
        stats->crc_error = mf ? cec1 : 0;
        stats->ebc = mf ? ebc : 0;
        stats->cec2 = (mf || (lcr1 & 0x80)) ? cec2 : 0;
        stats->cec3 = mf ? cec3 : 0;
    } else {
        UINT32 fmr1 = framer_readreg_u8(framer, PEB_FMR1);
        UINT32 fmr4 = framer_readreg_u8(framer, PEB_FMR4);
        UINT16 cec = framer_readreg_u16(framer, PEB_CEC1);
        stats->crc_error = ((fmr1 & 0x08) && (fmr4 & 3) == 2) ? cec : 0;
        stats->ebc = framer_readreg_u16(framer, PEB_EBC);
        stats->bec = framer_readreg_u16(framer, PEB_CEC2);
        UINT16 coec = framer_readreg_u16(framer, PEB_CEC3);
        // One register carries two counts: 0x0D gives cofa 1 from the low two bits and mfa 3 from
        // the six above.
        stats->cofa = coec & 0x03;
        stats->mfa = (coec >> 2) & 0x3F;
    }
}

// ---- reports ---------------------------------------------------------------------------------

namespace {

void put_stats(UINT8 *p, const QzT1E1Stats &s)
{
    be_put16(p + 0, s.errSecs);
    be_put16(p + 2, s.lineErrSecs);
    be_put16(p + 4, s.burstyErrSecs);
    be_put16(p + 6, s.severlyErrSecs);
    be_put16(p + 8, s.unaSecs);
    p[10] = s.slipSecs;
    p[11] = s.lofCnt;
}

// Sums wrap at the field width: slipSecs of 250 plus 10 becomes 4. The 24-hour report in
// framer_history.cpp holds its sums at the maximum instead, so the two can differ.
void add_wrapping(QzT1E1Stats *sum, const QzT1E1Stats &s)
{
    sum->errSecs = (UINT16)(sum->errSecs + s.errSecs);
    sum->lineErrSecs = (UINT16)(sum->lineErrSecs + s.lineErrSecs);
    sum->burstyErrSecs = (UINT16)(sum->burstyErrSecs + s.burstyErrSecs);
    sum->severlyErrSecs = (UINT16)(sum->severlyErrSecs + s.severlyErrSecs);
    sum->unaSecs = (UINT16)(sum->unaSecs + s.unaSecs);
    sum->slipSecs = (UINT8)(sum->slipSecs + s.slipSecs);
    sum->lofCnt = (UINT8)(sum->lofCnt + s.lofCnt);
}

// The interval figures shared by both builders; the four accumulated counts at `counts`.
struct Report {
    UINT16 currInt = 0;
    QzT1E1Stats curr{};
    UINT16 validInts = 0;
    QzT1E1Stats sum{};
    UINT16 counts[4] = {0, 0, 0, 0};
    // Points into the task's live record and is not a copy, so the trunk lock must be held for as
    // long as it is used.
    FRTASK_LINEINFO *line = nullptr;
};

void gather(T1E1_FRAMER *f, Report *r)
{
    FRTASK_CTX *t = rkot1e1 != nullptr ? rkot1e1->frtask : nullptr;
    r->line = framer_lineinfo(f->lframer_num);
    // The report keeps its zero defaults here, and the builders then send zeros for the interval
    // figures.
    if (t == nullptr || r->line == nullptr)
        return;
    FRTASK_LINEINFO *l = r->line;
    // Seconds elapsed in the running interval: with 600 ticks left of 900, the value is 300.
    r->currInt = (UINT16)(900 - t->ticks15min);
    // nextInt is the slot of the interval still being filled; closed intervals lie behind it.
    r->curr = l->stats[l->nextInt % QZT1E1_HISTORY];
    r->validInts = (UINT16)l->intervals;
    // Until the ring is full, this covers closed intervals only. Once 96 are held, nextInt has
    // wrapped into the summed range and the running interval is part of the sum.
    for (UINT32 i = 0; i < l->intervals && i < QZT1E1_HISTORY; i++)
        add_wrapping(&r->sum, l->stats[i]);
    // The casts keep the low 16 bits, so an accumulated 65537 is reported as 1.
    r->counts[0] = (UINT16)l->accum_pcvs;
    r->counts[1] = (UINT16)l->accum_lcvs;
    r->counts[2] = (UINT16)l->accum_slips;
    r->counts[3] = (UINT16)l->accum_ebits;
}

void clear_counts(Report *r)
{
    if (r->line == nullptr)
        return;
    r->line->accum_pcvs = r->line->accum_lcvs = r->line->accum_slips = r->line->accum_ebits = 0;
}

}  // namespace

extern "C" UINT32 framer_carrier_status(T1E1_FRAMER *framer, UINT32 clr_counts, UINT8 *c)
{
    // one with the "$framer" task's updates of the line record
    framer_lock(framer);
    // Bytes not written below, such as 26 and 27, therefore go out as zero.
    memset(c, 0, QZT1E1_CSTAT_BYTES);
    Report r;
    gather(framer, &r);
    c[0] = (UINT8)framer->status.alarmState;
    c[1] = r.line != nullptr ? (UINT8)r.line->last_alarmState : 0;
    c[2] = 0;
    c[3] = (UINT8)framer->status.syncState;
    const QzT1E1Config &std = framer->config.std;
    c[4] = std.frameMode;
    c[5] = std.coding;
    c[6] = std.lineBldOut;
    c[7] = std.debounce;
    c[8] = std.robbedBit;
    c[9] = std.loopMaster;
    be_put16(c + 10, r.currInt);
    // Each statistics block takes 12 bytes, so this one ends where validInts begins at 24, and the
    // block at 28 ends at 40 where the counts start.
    put_stats(c + 12, r.curr);
    be_put16(c + 24, r.validInts);
    put_stats(c + 28, r.sum);
    for (UINT32 i = 0; i < 4; i++)
        be_put16(c + 40 + 2 * i, r.counts[i]);
    // Clearing under the same lock as the copy means no count can arrive between being reported
    // and being reset.
    if (clr_counts)
        clear_counts(&r);
    framer_unlock(framer);
    return 0;
}

extern "C" UINT32 framer_perf_report(T1E1_FRAMER *framer, UINT32 clr_counts, UINT8 *p)
{
    // one with the "$framer" task's updates of the line record
    framer_lock(framer);
    memset(p, 0, QZT1E1_PERF_BYTES);
    Report r;
    gather(framer, &r);
    be_put16(p + 0, r.currInt);
    put_stats(p + 4, r.curr);
    be_put16(p + 16, r.validInts);
    // Intervals go out in ring-slot order, not by age. Slots beyond validInts remain zero from the
    // memset.
    for (UINT32 i = 0; r.line != nullptr && i < r.validInts && i < QZT1E1_HISTORY; i++)
        put_stats(p + 20 + QZT1E1_STATS_BYTES * i, r.line->stats[i]);
    // The offset follows from 96 intervals of 12 bytes behind the 20-byte head: 20 + 1152 = 1172.
    // Changing the history length or block size moves this and the counts after it.
    put_stats(p + 1172, r.sum);
    for (UINT32 i = 0; i < 4; i++)
        be_put16(p + 1184 + 2 * i, r.counts[i]);
    if (clr_counts)
        clear_counts(&r);
    framer_unlock(framer);
    return 0;
}

// ---- idle codes and frame sync ----------------------------------------------------------------

namespace {

// The idle code on or off in a system-side slot of a trunk, in the trunk's line mode.
void set_idle(UINT32 framer_num, UINT32 timeslot, bool on, const char *who)
{
    T1E1_FRAMER *f = t1e1_framer(framer_num);
    if (f == nullptr) {
        rko_log(who, "framer number (%u) out of range", framer_num);
        return;
    }
    framer_lock(f);
    // System-side slots interleave the four trunks of a chip, so dividing by 4 gives the line time
    // slot: slot 22 belongs to time slot 5. Every mode other than E1 uses the T1 routines.
    if (f->mode == T1E1_MODE_E1)
        (on ? framer_idle_on_e1 : framer_idle_off_e1)(f, timeslot / 4);
    else
        (on ? framer_idle_on_t1 : framer_idle_off_t1)(f, timeslot / 4);
    framer_unlock(f);
}

}  // namespace

extern "C" void framer_idle_on(UINT32 framer_num, UINT32 timeslot)
{
    set_idle(framer_num, timeslot, true, "framer_idle_on");
}

extern "C" void framer_idle_off(UINT32 framer_num, UINT32 timeslot)
{
    set_idle(framer_num, timeslot, false, "framer_idle_off");
}

// Puts the framer's position within its chip into bits 2 and 3 of the chip-wide register and keeps
// the rest. Physical framer 7 gives 6 << 2 = 0x18, masked to 0x08, which is position 2.
extern "C" UINT32 framer_set_fsc(T1E1_FRAMER *framer)
{
    framer_lock(framer);
    UINT8 v = framer_global_read(framer, PEB_GPC1);
    framer_global_write(framer, PEB_GPC1,
                        (UINT8)((v & ~0x0Cu) | (((framer->pframer_num - 1) << 2) & 0x0Cu)));
    framer_unlock(framer);
    return 0;
}
