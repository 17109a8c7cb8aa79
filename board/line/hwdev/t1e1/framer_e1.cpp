// E1 line mode: programming a framer from its configuration record, polling the receive status,
// decoding the interrupt-status registers, idle codes and the E1 channel queries.
#include <string.h>

#include "framer_mode.h"
#include "plat/regmap/peb22554.h"
#include "rko/framer.h"
#include "rko/gptim.h"
#include "rko/hwstream.h"
#include "rko/klog.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"

namespace {

// Turns a trunk's configuration record into E1 register writes, and E1 registers back into status
// flags and counters. framer_config_e1 records multiframe alignment both in PEB_FMR2, which
// framer_poll_e1 reads, and in T1E1_FLAG_MF_SYNC, which framer_syncstate tests, so the two must
// agree. On an interrupt framer_isr_e1 counts the sources and ends with a poll; framer_events_e1
// later passes that status on for the state decision. The idle-code helpers change single bits of
// the PEB_ICB map that configuration writes whole.
bool crc4(UINT32 fm)
{
    return fm == T1E1_FRAME_CCSCRC || fm == T1E1_FRAME_CASCRC;
}

bool cas(UINT32 fm)
{
    return fm == T1E1_FRAME_CAS || fm == T1E1_FRAME_CASCRC;
}

// The receive line-interface sequence written when the equaliser is on.
const UINT8 kRlii[12][2] = {
    {0xBB, 0x17}, {0xBC, 0x55}, {0xBB, 0x97}, {0xBB, 0x11}, {0xBC, 0xAA}, {0xBB, 0x91},
    {0xBB, 0x12}, {0xBC, 0x55}, {0xBB, 0x92}, {0xBB, 0x0C}, {0xBC, 0x00}, {0xBB, 0x8C},
};

}  // namespace

// Trunk 1 uses signal 5, trunk 2 signal 6 and so on. A signal number outside the table, or absent
// system information, leaves everything unchanged.
extern "C" void framer_set_clock_signal(T1E1_FRAMER *f, UINT32 speed)
{
    SYSINFO *si = sysinfoGet();
    UINT32 sig = 4 + f->lframer_num;
    if (si == nullptr || sig >= SYSCLOCK_SIGNALS)
        return;
    UINT32 dir;
    switch (f->config.std.loopMaster) {
    case 1: dir = 2; break;
    case 0: dir = 1; break;
    // Any loopMaster value other than 0 and 1 lets the framer version decide the direction.
    default: dir = qzspec_framer_version() == 2 ? 0 : 1; break;
    }
    si->clock.signal[sig].speed = speed;
    si->clock.signal[sig].sig_dir = dir;
}

// Bring-up writes the registers without disabling, waiting or restarting the trunk. A later
// configuration disables it first and restarts it at the end. An invalid coding or slicer
// threshold returns midway, after the registers before it have been written.
extern "C" UINT32 framer_config_e1(T1E1_FRAMER *f, UINT32 flags)
{
    QzT1E1ConfigEx &c = f->config;
    bool bringup = (flags & FRAMER_CFG_BRINGUP) != 0;
    bool family2 = qzspec_framer_version() == 2;
    UINT32 fm = c.std.frameMode;
    UINT32 fi = framer_inchip(f);
    UINT8 ae = c.autoEnable, ad = c.autoDisable, ad_ = c.alarmDetect, rx = c.rxControl;
    if (bringup) {
        // Overwrites the coding in the record itself, so the check further down accepts it during
        // bring-up.
        c.std.coding = T1E1_CODE_NOZCS;
        if (family2)
            framer_mode_gpc(f);
    } else {
        // A refused disable ends the call before any of the register writes below.
        UINT32 st = framer_cmd_simple(f, FRAMER_CMD_DISABLE, 0);
        if (st != 0)
            return st;
        framer_set_clock_signal(f, 2048000);
    }
    framer_writereg_u8(f, PEB_FMR1, 0x00);
    if (!bringup)
        framer_wait_ticks(f, 2);
    framer_writereg_u8(f, PEB_SIC2, (UINT8)(fi << 1));
    framer_writereg_u8(f, PEB_SIC3, 0x04);
    framer_writereg_u8(f, PEB_GCR, 0x40);
    framer_writereg_u8(f, PEB_FMR3, 0x00);
    // The position in the chip lands in the top two bits: position 2 without the 0x04 option gives
    // 0x80 | 0x3C = 0xBC.
    framer_writereg_u8(f, PEB_CMR1, (UINT8)(((ad & 0x04) ? 0x3E : 0x3C) | fi << 6));
    const UINT8 *xp = c.txPulseMask;
    framer_mode_line(f, framer_mode_pulse_default(xp) ? hwe1_pulse_shape() : xp, 0);
    bool eqon = rx & 0x01;
    // Bit 0x08 set here is also the condition under which framer_poll_e1 reports FRAMER_STA_EXZD.
    UINT8 fmr0 = (UINT8)(((ad_ & 0x01) ? 0x08 : 0) | ((ad_ & 0x02) ? 0x04 : 0));
    if (c.std.coding == T1E1_CODE_NOZCS) {
        fmr0 |= 0xA0;
    } else if (c.std.coding == T1E1_CODE_HDB3) {
        fmr0 |= 0xF0;
    } else {
        rko_log("framer_config_e1", "invalid encoding [%u (0x%02X)] specified", c.std.coding,
                c.std.coding);
        return FRAMER_ERR_PARAM;
    }
    framer_writereg_u8(f, PEB_FMR0, fmr0);
    framer_writereg_u8(f, PEB_PCD, c.pulseDetect);
    framer_writereg_u8(f, PEB_PCR, c.pulseRecovery);
    // The threshold is shifted into bits 4 and 5 of PEB_LIM2, so 3 gives 0x30 and a larger value
    // would spill into bit 6.
    if (c.rxSlicerThresh > 3) {
        rko_log("framer_config_e1", "invalid receive slicer threshold [%u (0x%02X)]",
                c.rxSlicerThresh, c.rxSlicerThresh);
        return FRAMER_ERR_PARAM;
    }
    framer_writereg_u8(f, PEB_LIM2, (UINT8)((c.rxSlicerThresh << 4) | ((rx & 0x08) ? 0x08 : 0) |
                                            ((family2 && c.std.loopMaster != 2) ? 0x02 : 0)));
    framer_writereg_u8(f, PEB_SIC1, 0xC2);
    framer_writereg_u8(f, PEB_XC0, 0x00);
    framer_writereg_u8(f, PEB_XC1, 0x04);
    UINT8 sw = c.serviceWord;
    framer_writereg_u8(f, PEB_RC0, (UINT8)(((sw & 0x01) ? 0x80 : 0) | ((sw & 0x02) ? 0x40 : 0) |
                                           ((ae & 0x02) ? 0x20 : 0) | ((ae & 0x04) ? 0x10 : 0)));
    framer_writereg_u8(f, PEB_RC1, 0x04);
    // A full write that leaves the top two bits clear. It has to precede the CRC block below,
    // which sets one of them.
    framer_writereg_u8(f, PEB_FMR2, (UINT8)(((ad & 0x01) ? 0x10 : 0) | ((ae & 0x01) ? 0x02 : 0) |
                                            ((crc4(fm) && (ae & 0x10)) ? 0x01 : 0)));
    // Cleared first so that changing from a CRC framing to a plain one does not leave
    // framer_syncstate demanding multiframe alignment.
    f->flags &= ~T1E1_FLAG_MF_SYNC;
    if (crc4(fm)) {
        f->flags |= T1E1_FLAG_MF_SYNC;
        framer_modreg_u8(f, PEB_FMR1, 0, (UINT8)(0x08 | ((ad & 0x20) ? 0 : 0x40)));
        framer_modreg_u8(f, PEB_FMR2, 0xC0, 0x80);
        framer_modreg_u8(f, PEB_FMR3, 0, (UINT8)(((ad_ & 0x04) ? 0x04 : 0) | ((ad_ & 0x08) ? 0x01 : 0)));
    }
    UINT8 sb = c.spareBits;
    framer_writereg_u8(f, PEB_XSP, (UINT8)((cas(fm) ? 0x40 : 0) | ((crc4(fm) && (ae & 0x20)) ? 0x08 : 0) |
                                           ((ae & 0x40) ? 0x10 : 0) | ((sb & 0x02) ? 0x04 : 0) |
                                           ((sb & 0x04) ? 0x02 : 0) | ((sb & 0x08) ? 0x01 : 0)));
    // Bit 7 stays clear only for plain CCS framing with bit 0 of spareBits unset. The low five
    // bits carry spareNational.
    framer_writereg_u8(f, PEB_XSW, (UINT8)(((fm == T1E1_FRAME_CCS && !(sb & 0x01)) ? 0x00 : 0x80) |
                                           (c.spareNational & 0x1F)));
    framer_writereg_u8(f, PEB_TSWM, 0x00);
    framer_mode_common(f, 0x0C);
    // time slot 0, and 16 in CAS framings, never carry the idle code
    UINT8 icb[4] = {0x7F, 0xFF, (UINT8)(cas(fm) ? 0x7F : 0xFF), 0xFF};
    // The loop only clears bits, so the slots excluded above stay excluded. Slots count from the
    // top bit: time slot 5 is mask 0x04 of the first byte. For the third framer of a chip (fi 2)
    // it is looked up as system slot 4 * 5 + 2 = 22.
    for (UINT32 t = 0; t < 32; t++)
        if (!hwstream_idling(1, 4 * t + fi))
            icb[t / 8] &= (UINT8)~(1u << (7 - t % 8));
    for (UINT32 i = 0; i < 4; i++)
        framer_writereg_u8(f, PEB_ICB(i), icb[i]);
    if (family2)
        framer_writereg_u8(f, PEB_PC6, 0x40);
    if (cas(fm)) {
        framer_writereg_u8(f, PEB_XS1, 0x0B);
        for (UINT32 i = 1; i < 16; i++)
            framer_writereg_u8(f, PEB_XS1 + i, 0x55);
    }
    // Bring-up ends here, without the restart and without the equaliser sequence.
    if (bringup) {
        framer_writereg_u8(f, PEB_CMDR, 0x51);
        return 0;
    }
    UINT32 st = framer_mode_restart(f);
    if (st != 0)
        return st;
    // Written only after a successful restart. The table names the same registers repeatedly, so
    // its order must be kept.
    if (eqon)
        for (const auto &p : kRlii)
            framer_writereg_u8(f, p[0], p[1]);
    return 0;
}

extern "C" void framer_poll_e1(T1E1_FRAMER *f, FRAMER_EVTSTA *e)
{
    UINT8 fmr0 = framer_readreg_u8(f, PEB_FMR0);
    UINT8 mf = framer_readreg_u8(f, PEB_FMR2) & 0xC0;
    UINT8 frs0 = framer_readreg_u8(f, PEB_FRS0);
    UINT8 frs1 = framer_readreg_u8(f, PEB_FRS1);
    UINT8 rsp = framer_readreg_u8(f, PEB_RSP);
    framer_poll_frs0(e, frs0);
    // PEB_FMR2 decides which loss bits count. With 0x80, as framer_config_e1 sets it, a PEB_FRS0
    // value of 0x06 raises only FRAMER_STA_LMFA2; with 0xC0 it raises both.
    framer_set_flag(&e->status, FRAMER_STA_LMFA1, mf == 0xC0 && (frs0 & 0x04));
    framer_set_flag(&e->status, FRAMER_STA_LMFA2, (mf == 0x80 || mf == 0xC0) && (frs0 & 0x02));
    framer_set_flag(&e->status, FRAMER_STA_EXZD, (fmr0 & 0x08) && (frs1 & 0x80));
    framer_set_flag(&e->status, 0x400, frs1 & 0x01);
    framer_set_flag(&e->status, 0x800, rsp & 0x10);
    framer_set_flag(&e->status, 0x1000, rsp & 0x08);
}

extern "C" void framer_isr_e1(T1E1_FRAMER *f, UINT8 gis, FRAMER_EVTSTA *e, T1E1_STATS *s)
{
    (void)framer_readreg_u8(f, PEB_FMR0);
    UINT8 mf = framer_readreg_u8(f, PEB_FMR2) & 0xC0;
    bool multi = mf == 0x80 || mf == 0xC0;
    // Bit n of gis announces status register n, so 0x05 reads registers 0 and 2 and leaves the
    // others alone.
    for (UINT32 n = 0; n < 5; n++) {
        if (!(gis & (1u << n)))
            continue;
        UINT8 v = framer_readreg_u8(f, PEB_ISR(n));
        switch (n) {
        case 0:
            if (v & 0x20) s->isr_t8ms++;
            if (v & 0x10) s->isr_rmb++;
            if (v & 0x04) s->isr_crc4++;
            // Sources without a counter of their own are added together: 0x61 counts once for 0x20
            // above and twice here, for 0x40 and 0x01.
            s->isr_signaling += (UINT32)__builtin_popcount(v & 0xCB);
            break;
        case 1:
            if (v & 0x80) s->isr_llbsc++;
            if (v & 0x08) s->isr_xmb++;
            if (v & 0x02) { s->isr_xlsc++; e->events |= FRAMER_EVT_XLSC; }
            s->isr_signaling += (UINT32)__builtin_popcount(v & 0x75);
            break;
        case 2:
            framer_isr2(v, multi, e, s);
            if (v & 0x10) s->isr_t400ms++;
            break;
        case 3:
            if (v & 0x80) s->isr_es++;
            if (v & 0x40) s->isr_sec++;
            if (v & 0x02) s->isr_rsn++;
            if (v & 0x01) s->isr_rsp++;
            s->isr_signaling += (UINT32)__builtin_popcount(v & 0x38);
            break;
        case 4:
            if (v & 0x80) s->isr_xsp++;
            if (v & 0x40) s->isr_xsn++;
            break;
        }
    }
    // The slot thus leaves with the current line status beside its events. When framer_isr makes
    // several passes, the last poll supplies the status.
    framer_poll_e1(f, e);
}

// Works on the status stored in the entry and reads no line status again. The excess-zero count
// goes to the statistics half current at handling time, and rises by one per entry however long
// the condition lasted.
extern "C" void framer_events_e1(T1E1_FRAMER *f, FRAMER_EVTSTA *e)
{
    if (e->status & FRAMER_STA_EXZD)
        framer_curr_stats(f)->exzd++;
    framer_syncstate(f, e);
}

namespace {

// t is a line time slot, already divided by 4 by set_idle. Numbers above 31 are ignored, which
// keeps the register index within 0 to 3.
void idle_e1(T1E1_FRAMER *f, UINT32 t, bool on)
{
    if (t > 31)
        return;
    if (t == 16 && cas(f->config.std.frameMode))
        return;  // time slot 16 carries the signalling
    // Uses the same top-bit-first order as framer_config_e1: time slot 17 is bit 0x40 of
    // PEB_ICB(2).
    UINT8 bit = (UINT8)(1u << (7 - t % 8));
    framer_modreg_u8(f, PEB_ICB(t / 8), on ? 0 : bit, on ? bit : 0);
}

}  // namespace

extern "C" void framer_idle_on_e1(T1E1_FRAMER *f, UINT32 timeslot)
{
    idle_e1(f, timeslot, true);
}

extern "C" void framer_idle_off_e1(T1E1_FRAMER *f, UINT32 timeslot)
{
    idle_e1(f, timeslot, false);
}

// Reports an all-zero channel status for every trunk; the buffer must hold QZT1E1_CHSTAT_BYTES.
extern "C" UINT32 framer_ch_status_e1(T1E1_FRAMER *, UINT8 *chstat)
{
    memset(chstat, 0, QZT1E1_CHSTAT_BYTES);
    return 0;
}

// Per-channel configuration is refused in E1 mode, whatever the arguments.
extern "C" UINT32 framer_ch_cfg_e1(T1E1_FRAMER *, const QzT1E1_ConfigChannel *)
{
    return T1E1_ERR_NOT_OFFERED;
}
