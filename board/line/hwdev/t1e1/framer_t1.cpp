// T1 and J1 line mode: programming a framer from its configuration record, polling and decoding,
// the map of the 24 channels onto the 32 system-side slots, idle codes and clear channels.
#include <string.h>

#include "framer_mode.h"
#include "plat/regmap/peb22554.h"
#include "rko/framer.h"
#include "rko/hwstream.h"
#include "rko/klog.h"
#include "rko/qzspec.h"

namespace {

// Register index (0-2) and bit of channel c (1-24) in the idle and clear-channel masks.
UINT32 chan_reg(UINT32 c)
{
    // Channels count from 1: 1-8 give register 0, 9-16 give 1 and 17-24 give 2. Channel 0 would
    // wrap to a huge index.
    return (c - 1) / 8;
}

UINT8 chan_bit(UINT32 c)
{
    // The first channel of a register has the top bit: channel 1 is 0x80, channel 8 is 0x01 and
    // channel 9 is 0x80 again.
    return (UINT8)(1u << (7 - (c - 1) % 8));
}

}  // namespace

extern "C" UINT32 framer_t1_raw2mapped(UINT32 r)
{
    // Every fourth slot (3, 7 and so on to 31) carries no channel, which leaves 24 of the 32.
    if (r > 31 || r % 4 == 3)
        return T1E1_ERR_TIMESLOT;
    // Takes off the unused slots passed so far: slot 2 is channel 3, slot 4 is channel 4, and slot
    // 30 is 30 - 7 + 1 = 24.
    return r - r / 4 + 1;
}

extern "C" UINT32 framer_config_t1(T1E1_FRAMER *f, UINT32 flags)
{
    QzT1E1ConfigEx &c = f->config;
    bool bringup = (flags & FRAMER_CFG_BRINGUP) != 0;
    bool family2 = qzspec_framer_version() == 2;
    UINT32 fm = c.std.frameMode;
    UINT32 fi = framer_inchip(f);
    UINT8 ae = c.autoEnable, ad = c.autoDisable, al = c.alarmDetect, rx = c.rxControl;
    // Bring-up skips the disable, clock and wait steps here and the restart at the end, and only
    // loads the registers.
    if (!bringup) {
        if (family2)
            framer_mode_gpc(f);
        UINT32 st = framer_cmd_simple(f, FRAMER_CMD_DISABLE, 0);
        if (st != 0)
            return st;
        // The T1 line rate: 193 bits a frame, 24 channels of 8 plus one framing bit, at 8000
        // frames a second.
        framer_set_clock_signal(f, 1544000);
    }
    framer_writereg_u8(f, PEB_FMR1, (fm == T1E1_FRAME_ESF && !(ad & 0x40)) ? 0x38 : 0x30);
    if (!bringup)
        framer_wait_ticks(f, 2);
    framer_writereg_u8(f, PEB_XDL1, 0xFF);
    framer_writereg_u8(f, PEB_XDL2, 0xFF);
    framer_writereg_u8(f, PEB_XDL3, 0xFF);
    framer_writereg_u8(f, PEB_SIC2, (UINT8)(fi << 1));
    framer_writereg_u8(f, PEB_SIC3, 0x04);
    framer_writereg_u8(f, PEB_GCR, 0x40);
    // The framer's place in the chip goes to the top two bits: framer 2 with the 0x04 option off
    // gives 0x38 | 0x80 = 0xB8.
    framer_writereg_u8(f, PEB_CMR1, (UINT8)(((ad & 0x04) ? 0x3A : 0x38) | fi << 6));
    const UINT8 *b = c.txPulseMask;
    if (framer_mode_pulse_default(b))
        b = hwt1_pulse_shape(f->lframer_num, rx, c.std.lineBldOut);
    framer_mode_line(f, b, 0x40);
    bool eqon = rx & 0x01;
    UINT8 fmr0 = (al & 0x02) ? 0x04 : 0;
    // NOZCS and B7ZS program the same line code; framer_idle_off_t1 tells them apart by making
    // channels clear under NOZCS.
    switch (c.std.coding) {
    case T1E1_CODE_NOZCS:
    case T1E1_CODE_B7ZS:
        fmr0 |= 0xA0;
        break;
    case T1E1_CODE_B8ZS:
        fmr0 |= 0xF0;
        break;
    // A rejected value returns at once. The registers above are already written and, outside
    // bring-up, the framer has been given the disable command and is not restarted.
    default:
        rko_log("framer_config_t1", "invalid encoding [%u (0x%02X)]", c.std.coding, c.std.coding);
        return FRAMER_ERR_PARAM;
    }
    framer_writereg_u8(f, PEB_FMR0, fmr0);
    framer_writereg_u8(f, PEB_PCD, c.pulseDetect);
    framer_writereg_u8(f, PEB_PCR, c.pulseRecovery);
    UINT8 lim2 = 0;
    if (eqon) {
        // The build-out is checked and used here only with the 0x01 receive bit set, since it must
        // fit the two top bits of LIM2.
        if (c.std.lineBldOut > 3) {
            rko_log("framer_config_t1", "invalid line buildout [%u (0x%02X)]", c.std.lineBldOut,
                    c.std.lineBldOut);
            return FRAMER_ERR_PARAM;
        }
        lim2 |= (UINT8)(c.std.lineBldOut << 6);
    }
    if (c.rxSlicerThresh > 3) {
        rko_log("framer_config_t1", "invalid config value for rxSlicerThresh [%u (0x%02X)]",
                c.rxSlicerThresh, c.rxSlicerThresh);
        return FRAMER_ERR_PARAM;
    }
    // For example build-out 1, slicer threshold 2 and rxControl 0x09 on a first-family chip, with
    // alarm bit 0x20 off, give 0x40 | 0x20 | 0x08 = 0x68.
    lim2 |= (UINT8)((c.rxSlicerThresh << 4) | ((rx & 0x08) ? 0x08 : 0) | ((al & 0x20) ? 0x01 : 0) |
                    ((family2 && c.std.loopMaster != 2) ? 0x02 : 0));
    framer_writereg_u8(f, PEB_LIM2, lim2);
    framer_writereg_u8(f, PEB_SIC1, 0xC2);
    bool mfbs = rx & 0x10;
    framer_writereg_u8(f, PEB_XC0,
                       ((fm == T1E1_FRAME_ESF || fm == T1E1_FRAME_F72) && mfbs) ? 0x40 : 0x00);
    framer_writereg_u8(f, PEB_XC1, 0x24);
    framer_writereg_u8(f, PEB_RC0, (UINT8)(((al & 0x40) ? 0x80 : 0) | ((al & 0x10) ? 0x40 : 0) |
                                           ((ae & 0x02) ? 0x20 : 0) | ((ae & 0x04) ? 0x10 : 0)));
    framer_writereg_u8(f, PEB_RC1, 0x24);
    bool mcsp = c.syncProc & 0x01, ssp = c.syncProc & 0x02;
    UINT8 fmr2 = (UINT8)(((ae & 0x10) ? 0x80 : 0) | (mcsp ? 0x40 : 0) | (ssp ? 0x20 : 0) |
                         ((ad & 0x01) ? 0x10 : 0) | ((ae & 0x01) ? 0x02 : 0) | ((al & 0x01) ? 0x01 : 0));
    UINT8 code;
    // The code chosen here becomes the low two bits of FMR4, which framer_poll_t1 and
    // framer_isr_t1 read back to learn the framing. Each case also refuses the sync options its
    // framing cannot take.
    switch (fm) {
    case T1E1_FRAME_D4:
        if (mcsp && ssp) {
            rko_log("framer_config_t1", "cannot specify both MCSP and SSP with D4 framing");
            return FRAMER_ERR_NO_MF;
        }
        code = 0;
        break;
    case T1E1_FRAME_F4:
        if (mcsp || ssp) {
            rko_log("framer_config_t1", "cannot specify MCSP or SSP with F4 framing");
            return FRAMER_ERR_NO_MF;
        }
        code = 1;
        break;
    case T1E1_FRAME_ESF:
        code = 2;
        break;
    case T1E1_FRAME_F72:
        if (mcsp) {
            rko_log("framer_config_t1", "cannot specify MCSP with F72 framing");
            return FRAMER_ERR_NO_MF;
        }
        code = 3;
        break;
    default:
        rko_log("framer_config_t1", "invalid framing mode [%u (0x%02X)]", fm, fm);
        return FRAMER_ERR_PARAM;
    }
    // Written only after the framing switch, so a refused combination of sync options never
    // reaches the chip.
    framer_writereg_u8(f, PEB_FMR2, fmr2);
    // Cleared first so that a change from D4 or F72 to another framing does not keep the old flag.
    f->flags &= ~T1E1_FLAG_MF_SYNC;
    if (fm == T1E1_FRAME_D4 || fm == T1E1_FRAME_F72)
        f->flags |= T1E1_FLAG_MF_SYNC;
    // Option bit 0x20 works in reverse: 0x04 is set unless it is given. ESF with that default and
    // selectSync 3 gives 0x02 | 0x04 | 0x18 = 0x1E.
    UINT8 fmr4 = (UINT8)(code | ((ad & 0x20) ? 0 : 0x04) | ((al & 0x04) ? 0x80 : 0));
    switch (c.selectSync) {
    case 0: break;
    case 1: fmr4 |= 0x08; break;
    case 2: fmr4 |= 0x10; break;
    case 3:
        if (fm != T1E1_FRAME_ESF) {
            rko_log("framer_config_t1",
                    "synchronization conditions [%u (0x%02X)] invalid for specified framing mode",
                    c.selectSync, c.selectSync);
            return FRAMER_ERR_PARAM;
        }
        fmr4 |= 0x18;
        break;
    default:
        rko_log("framer_config_t1", "invalid synchronization conditions [%u (0x%02X)]",
                c.selectSync, c.selectSync);
        return FRAMER_ERR_PARAM;
    }
    framer_writereg_u8(f, PEB_FMR4, fmr4);
    framer_writereg_u8(f, PEB_FMR5, ((al & 0x08) && fm == T1E1_FRAME_ESF) ? 0x02 : 0x00);
    framer_mode_common(f, 0x00);
    // Starts with all channels idle and none clear; the loop then opens up only the channels whose
    // stream is not idling.
    UINT8 icb[3] = {0xFF, 0xFF, 0xFF}, ccb[3] = {0, 0, 0};
    for (UINT32 r = 0; r < 32; r++) {
        UINT32 ch = framer_t1_raw2mapped(r);
        if (ch == T1E1_ERR_TIMESLOT)
            continue;
        // The four framers of a chip are interleaved slot by slot, so slot 5 of framer 2 is 4 * 5
        // + 2 = 22.
        if (!hwstream_idling(1, 4 * r + fi))
            icb[chan_reg(ch)] &= (UINT8)~chan_bit(ch);
        if (hwstream_clearchan(1, 4 * r + fi))
            ccb[chan_reg(ch)] |= chan_bit(ch);
    }
    for (UINT32 i = 0; i < 3; i++)
        framer_writereg_u8(f, PEB_ICB(i), icb[i]);
    for (UINT32 i = 0; i < 3; i++)
        framer_writereg_u8(f, PEB_CCB1 + i, ccb[i]);
    if (bringup)
        return 0;
    return framer_mode_restart(f);
}

extern "C" void framer_poll_t1(T1E1_FRAMER *f, FRAMER_EVTSTA *e)
{
    // The framing is taken from the chip and not from the configuration record, so decoding
    // matches what was last programmed.
    UINT8 fm = framer_readreg_u8(f, PEB_FMR4) & 0x03;
    UINT8 frs0 = framer_readreg_u8(f, PEB_FRS0);
    UINT8 frs1 = framer_readreg_u8(f, PEB_FRS1);
    framer_poll_frs0(e, frs0);
    // Bit 0x02 counts only under D4 (0) and F72 (3), the same two framings that set
    // T1E1_FLAG_MF_SYNC.
    framer_set_flag(&e->status, FRAMER_STA_LMFA2, (fm == 0 || fm == 3) && (frs0 & 0x02));
    framer_set_flag(&e->status, 0x40, frs0 & 0x01);
    framer_set_flag(&e->status, FRAMER_STA_EXZD, frs1 & 0x80);
    framer_set_flag(&e->status, 0x100, frs1 & 0x40);
    framer_set_flag(&e->status, 0x800, frs1 & 0x10);
    framer_set_flag(&e->status, 0x1000, frs1 & 0x08);
    framer_set_flag(&e->status, 0x200, frs1 & 0x02);
    framer_set_flag(&e->status, 0x400, frs1 & 0x01);
}

extern "C" void framer_isr_t1(T1E1_FRAMER *f, UINT8 gis, FRAMER_EVTSTA *e, T1E1_STATS *s)
{
    UINT8 fm = framer_readreg_u8(f, PEB_FMR4) & 0x03;
    bool mf = fm == 0 || fm == 3;
    for (UINT32 n = 0; n < 5; n++) {
        // Bit n of gis stands for ISR n. Registers not flagged are left unread, because reading
        // one changes the chip.
        if (!(gis & (1u << n)))
            continue;
        UINT8 v = framer_readreg_u8(f, PEB_ISR(n));
        switch (n) {
        case 0:
            if (v & 0x10) s->isr_rmb++;
            if (v & 0x04) s->isr_crc6++;
            if (v & 0x02) s->isr_pden++;
            // The mask 0xE9 is what remains beside the three bits handled above, and each set bit
            // counts as one: 0x89 adds 3.
            s->isr_signaling += (UINT32)__builtin_popcount(v & 0xE9);
            break;
        case 1:
            if (v & 0x08) s->isr_xmb++;
            if (v & 0x02) { s->isr_xlsc++; e->events |= FRAMER_EVT_XLSC; }
            s->isr_signaling += (UINT32)__builtin_popcount(v & 0xF5);
            break;
        case 2:
            framer_isr2(v, mf, e, s);
            // framer_isr2 leaves bit 0x10 to the mode; here it counts only under D4 and F72
            // framing.
            if ((v & 0x10) && mf) s->isr_lmfa++;
            break;
        case 3:
            if (v & 0x80) s->isr_es++;
            if (v & 0x40) s->isr_sec++;
            if (v & 0x08) s->isr_llbsc++;
            if (v & 0x02) s->isr_rsn++;
            if (v & 0x01) s->isr_rsp++;
            break;
        case 4:
            if (v & 0x80) s->isr_xsp++;
            if (v & 0x40) s->isr_xsn++;
            break;
        }
    }
    // The levels are read after the events, so the caller gets the state as it stands once the
    // interrupts are taken.
    framer_poll_t1(f, e);
}

extern "C" void framer_events_t1(T1E1_FRAMER *f, FRAMER_EVTSTA *e)
{
    UINT8 fmr2 = framer_readreg_u8(f, PEB_FMR2);
    (void)framer_readreg_u8(f, PEB_FMR4);
    // Counts only while FMR2 bit 0x01 is set, which framer_config_t1 takes from alarmDetect bit
    // 0x01.
    if ((fmr2 & 0x01) && (e->status & FRAMER_STA_EXZD))
        framer_curr_stats(f)->exzd++;
    framer_syncstate(f, e);
}

extern "C" void framer_idle_on_t1(T1E1_FRAMER *f, UINT32 r)
{
    UINT32 ch = framer_t1_raw2mapped(r);
    if (ch == T1E1_ERR_TIMESLOT)
        return;
    // A set ICB bit makes the channel idle. Its clear-channel bit is dropped with it, and
    // framer_idle_off_t1 has to work out again whether to restore it.
    framer_modreg_u8(f, PEB_ICB(chan_reg(ch)), 0, chan_bit(ch));
    framer_modreg_u8(f, PEB_CCB1 + chan_reg(ch), chan_bit(ch), 0);
}

extern "C" void framer_idle_off_t1(T1E1_FRAMER *f, UINT32 r)
{
    UINT32 ch = framer_t1_raw2mapped(r);
    if (ch == T1E1_ERR_TIMESLOT)
        return;
    framer_modreg_u8(f, PEB_ICB(chan_reg(ch)), chan_bit(ch), 0);
    if (hwstream_clearchan(1, 4 * r + framer_inchip(f)) || f->config.std.coding == T1E1_CODE_NOZCS)
        framer_modreg_u8(f, PEB_CCB1 + chan_reg(ch), 0, chan_bit(ch));
}

extern "C" UINT32 framer_ch_cfg_t1(T1E1_FRAMER *f, const QzT1E1_ConfigChannel *cc)
{
    if (cc->transparent > 1)
        return T1E1_ERR_PARAM;
    // Channel 255 stands for all 24 and rewrites the three registers whole, replacing earlier
    // single settings.
    if (cc->channel == 255) {
        for (UINT32 i = 0; i < 3; i++)
            framer_writereg_u8(f, PEB_CCB1 + i, cc->transparent ? 0xFF : 0x00);
        return 0;
    }
    if (cc->channel > 23)
        return T1E1_ERR_TIMESLOT;
    // Channels count from 0 here, so chan_bit, which counts from 1, does not fit. Channel 9 is bit
    // 0x40 of the second register.
    UINT8 bit = (UINT8)(1u << (7 - cc->channel % 8));
    UINT32 reg = PEB_CCB1 + cc->channel / 8;
    framer_modreg_u8(f, reg, cc->transparent ? 0 : bit, cc->transparent ? bit : 0);
    return 0;
}

extern "C" UINT32 framer_ch_status_t1(T1E1_FRAMER *f, UINT8 *chstat)
{
    memset(chstat, 0, QZT1E1_CHSTAT_BYTES);
    UINT32 mask = 0;
    // The chip has the first channel in the top bit, but the mask has channel c in bit c, so the
    // order is turned round.
    for (UINT32 c = 0; c < 24; c++)
        if (framer_readreg_u8(f, PEB_CCB1 + c / 8) & (1u << (7 - c % 8)))
            mask |= 1u << c;
    // The mask is stored high byte first: channel 0 is bit 0x01 of chstat[3], channel 23 is bit
    // 0x80 of chstat[1], and chstat[0] stays 0.
    chstat[0] = (UINT8)(mask >> 24);
    chstat[1] = (UINT8)(mask >> 16);
    chstat[2] = (UINT8)(mask >> 8);
    chstat[3] = (UINT8)mask;
    return 0;
}
