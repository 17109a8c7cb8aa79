// The register steps and status decoding that the E1 and the T1/J1 modes share.
#include "framer_mode.h"

#include "plat/regmap/peb22554.h"

// Programs the registers that both line modes set alike and decodes the status bits they share.
// framer_config_t1 runs framer_mode_line, framer_mode_common and framer_mode_restart in that order
// around its own register writes. The decoders work on one FRAMER_EVTSTA: framer_poll_frs0 sets
// levels in its status word, while framer_isr2 adds events and counts.
void framer_mode_gpc(T1E1_FRAMER *f)
{
    static const UINT8 gpc[4] = {0xA1, 0x83, 0x80, 0x80};
    for (UINT32 i = 0; i < 4; i++)
        framer_global_write(f, PEB_GPC3 + i, gpc[i]);
}

bool framer_mode_pulse_default(const UINT8 *xp)
{
    // One byte other than 0xFF is enough to make the configured mask count as a custom one.
    return xp[0] == 0xFF && xp[1] == 0xFF && xp[2] == 0xFF && xp[3] == 0xFF;
}

void framer_mode_line(T1E1_FRAMER *f, const UINT8 *xp, UINT8 xpm2)
{
    const QzT1E1ConfigEx &c = f->config;
    UINT8 ae = c.autoEnable, ad = c.autoDisable, rx = c.rxControl;
    framer_writereg_u8(f, PEB_CMR2, (UINT8)(((ae & 0x08) ? 0x20 : 0) | ((ad & 0x08) ? 0x10 : 0)));
    bool eqon = rx & 0x01, rlm = rx & 0x02;
    // With both receive bits set the threshold field is fixed at 1 and rxInputThresh is ignored;
    // otherwise its low three bits go to bits 4-6.
    framer_writereg_u8(f, PEB_LIM1, (UINT8)(((rx & 0x04) ? 0x80 : 0) |
                                            ((eqon && rlm) ? 0x10 : (c.rxInputThresh << 4) & 0x70)));
    framer_writereg_u8(f, PEB_LIM0, (UINT8)((eqon ? 0x08 : 0) | (rlm ? 0x04 : 0)));
    // Four 5-bit values are packed end to end over three registers and are not masked, so each
    // must stay below 32. For xp = 1F, 0A, 03, 05 and xpm2 = 0x40 the bytes are 5F, 8D and 42.
    framer_writereg_u8(f, PEB_XPM0, (UINT8)(xp[0] | ((xp[1] << 5) & 0xE0)));
    framer_writereg_u8(f, PEB_XPM1, (UINT8)((xp[1] >> 3) | (xp[2] << 2) | (xp[3] << 7)));
    framer_writereg_u8(f, PEB_XPM2, (UINT8)((xp[3] >> 1) | xpm2 | ((ad & 0x02) ? 0x20 : 0)));
    framer_modreg_u8(f, PEB_XPM2, PEB_XPM2_XLT, 0);
}

void framer_mode_common(T1E1_FRAMER *f, UINT8 ccr1)
{
    framer_writereg_u8(f, PEB_MODE, 0xE0);
    framer_writereg_u8(f, PEB_CCR1, ccr1);
    framer_writereg_u8(f, PEB_CCR2, 0x00);
    framer_writereg_u8(f, PEB_LOOP, 0x00);
    static const UINT8 pc[5] = {0x00, 0x47, 0x72, 0x77, 0x01};
    for (UINT32 i = 0; i < 5; i++)
        framer_writereg_u8(f, PEB_PC1 + i, pc[i]);
    framer_writereg_u8(f, PEB_IDLE, f->config.idle);
}

UINT32 framer_mode_restart(T1E1_FRAMER *f)
{
    // On a timeout the function returns before the state change, so the trunk is neither marked
    // disabled nor enabled again.
    UINT32 st = framer_write_cmd(f, 0x50);
    if (st != 0)
        return st;
    t1e1_state_change(f, 0, T1E1_STATE_DISABLED);
    return framer_cmd_simple(f, FRAMER_CMD_ENABLE, 0);
}

void framer_set_flag(UINT32 *status, UINT32 flag, bool on)
{
    // Clearing matters as much as setting: the status word is kept between polls, and a condition
    // that has ended must drop out.
    if (on)
        *status |= flag;
    else
        *status &= ~flag;
}

void framer_poll_frs0(FRAMER_EVTSTA *e, UINT8 frs0)
{
    framer_set_flag(&e->status, FRAMER_STA_LOS, frs0 & 0x80);
    framer_set_flag(&e->status, FRAMER_STA_AIS, frs0 & 0x40);
    framer_set_flag(&e->status, FRAMER_STA_LFA, frs0 & 0x20);
    framer_set_flag(&e->status, FRAMER_STA_RA, frs0 & 0x10);
}

void framer_isr2(UINT8 v, bool multi, FRAMER_EVTSTA *e, T1E1_STATS *s)
{
    if (v & 0x80) { s->isr_far++; e->events |= FRAMER_EVT_FAR; }
    if (v & 0x40) { s->isr_lfa++; e->events |= FRAMER_EVT_LFA; }
    if ((v & 0x20) && multi) { s->isr_mfar++; e->events |= FRAMER_EVT_MFAR; }
    if (v & 0x08) { s->isr_ais++; e->events |= FRAMER_EVT_AIS; }
    if (v & 0x04) { s->isr_los++; e->events |= FRAMER_EVT_LOS; }
    if (v & 0x02) { s->isr_rar++; e->events |= FRAMER_EVT_RAR; }
    if (v & 0x01) { s->isr_ra++; e->events |= FRAMER_EVT_RA; }
}
