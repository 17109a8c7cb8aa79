// The trunk command executor (enable, disable, resync, AIS, remote alarm, line loopback codes,
// loopbacks, channel loopback, PRBS, single defects, alarm simulation) and carrier control.
#include "plat/regmap/peb22554.h"
#include "rko/framer.h"

namespace {

// Wherever this is tested, every mode other than E1 takes the T1 branch.
bool is_e1(const T1E1_FRAMER *f)
{
    return f->mode == T1E1_MODE_E1;
}

// reg |= set when on, else reg &= ~set
void mod_bit(T1E1_FRAMER *f, UINT32 reg, UINT8 bits, bool on)
{
    // framer_modreg_u8 takes the bits to clear first and the bits to set second, and leaves the
    // rest of the register as it was.
    framer_modreg_u8(f, reg, on ? 0 : bits, on ? bits : 0);
}

// Takes back the disable bit and the interrupt shutdown of cmd_disable. Loops, alarms and test
// patterns cleared there are not put back here and have to be commanded again.
UINT32 cmd_enable(T1E1_FRAMER *f)
{
    framer_modreg_u8(f, PEB_GCR, PEB_GCR_DISABLE, 0);
    framer_int_ena(f);
    framer_syncstate(f, nullptr);
    return 0;
}

// Cuts the framer off first, then removes whatever the other commands may have switched on, and
// last brings the recorded status into line with the registers. A new command that sets a register
// bit needs its counterpart here.
UINT32 cmd_disable(T1E1_FRAMER *f)
{
    // All framers share this word, one bit each, so only this framer's bit is removed, and
    // atomically.
    if (f->status.state == T1E1_STATE_IRQOFLOW && rkot1e1 != nullptr)
        __atomic_fetch_and(&rkot1e1->shared.irqoflow, ~framer_bit(f), __ATOMIC_SEQ_CST);
    framer_modreg_u8(f, PEB_GCR, 0, PEB_GCR_DISABLE);
    framer_int_dis(f);
    framer_modreg_u8(f, PEB_FMR1, 0x01, 0);
    framer_modreg_u8(f, PEB_FMR2, 0x0C, 0);
    // These functions sit in different registers in the two modes. The 0x30 bits are the loopback
    // code senders started by cmd_llb.
    if (is_e1(f)) {
        framer_modreg_u8(f, PEB_XSW, 0x20, 0);
        framer_modreg_u8(f, PEB_FMR3, 0x30, 0);
    } else {
        framer_modreg_u8(f, PEB_FMR4, 0x20, 0);
        framer_modreg_u8(f, PEB_FMR5, 0x30, 0);
    }
    // Both pattern bits that cmd_prbs can set, 0x40 and 0x80.
    framer_modreg_u8(f, PEB_LCR1, 0xC0, 0);
    framer_modreg_u8(f, PEB_LIM0, 0x02, 0);
    framer_modreg_u8(f, PEB_LIM1, 0x06, 0);
    framer_writereg_u8(f, PEB_LOOP, 0);
    framer_writereg_u8(f, PEB_IERR, 0);
    framer_modreg_u8(f, PEB_FMR0, 0x01, 0);
    T1E1_STATUS &s = f->status;
    s.sim_state = s.alarmState = s.syncState = 0;
    s.loop.mode = s.loop.flags = s.loop.llb.state = 0;
    s.txalarm = s.prbs = 0;
    // All ones stands for no looped channel, since 0 is a channel number.
    s.loop.chanloop = 0xFFFFFFFFu;
    t1e1_state_change(f, 0, T1E1_STATE_DISABLED);
    return 0;
}

// On E1, flag 0x01 asks for a multiframe resync instead of a frame resync. On T1, flag 0x02 adds a
// second bit to the request, 0x0A instead of 0x08.
UINT32 cmd_resync(T1E1_FRAMER *f, UINT8 flags)
{
    UINT32 st = 0;
    if (is_e1(f)) {
        if (flags & 0x01) {
            // A multiframe resync makes sense only when the top two bits of FMR2 read 10 or 11.
            // With 0x40, for example, the request is refused and FMR1 stays untouched.
            UINT8 mf = framer_readreg_u8(f, PEB_FMR2) & 0xC0;
            if (mf == 0x80 || mf == 0xC0)
                framer_modreg_u8(f, PEB_FMR1, 0, 0x80);
            else
                st = FRAMER_ERR_NO_MF;
        } else {
            framer_modreg_u8(f, PEB_FMR0, 0, 0x02);
        }
    } else {
        framer_modreg_u8(f, PEB_FMR0, 0, (flags & 0x02) ? 0x0A : 0x08);
    }
    // Runs after a refused request as well.
    framer_syncstate(f, nullptr);
    return st;
}

// The two directions are set together, so asking for one switches the other off. Flag and status
// bits are crossed: flag 0x02 (line) is recorded as 1 and flag 0x01 (system) as 2.
UINT32 cmd_ais(T1E1_FRAMER *f, UINT8 flags)
{
    bool line = flags & 0x02, sys = flags & 0x01;
    mod_bit(f, PEB_FMR1, 0x01, line);
    f->status.txalarm = line ? (f->status.txalarm | 1) : (f->status.txalarm & ~1u);
    mod_bit(f, PEB_FMR2, 0x08, sys);
    f->status.txalarm = sys ? (f->status.txalarm | 2) : (f->status.txalarm & ~2u);
    return 0;
}

// Recorded as value 4 in txalarm, beside the two AIS bits, which are kept.
UINT32 cmd_ra(T1E1_FRAMER *f, UINT8 flags)
{
    bool on = flags & 0x01;
    mod_bit(f, PEB_XSW, PEB_XRA, on);  // XSW on E1, FMR4 on T1: the same offset
    f->status.txalarm = on ? (f->status.txalarm | 4) : (f->status.txalarm & ~4u);
    return 0;
}

UINT32 cmd_llb(T1E1_FRAMER *f, const QzT1E1Cmd *c, bool up)
{
    UINT32 code_reg = is_e1(f) ? PEB_FMR3 : PEB_FMR5;
    T1E1_LLB &llb = f->status.loop.llb;
    // Without flag 0x01 the request is a stop. It clears both sender bits, so it ends an up code
    // and a down code alike.
    if (!(c->flags & 0x01)) {
        llb.state = 0;
        framer_modreg_u8(f, code_reg, 0x30, 0);
        return 0;
    }
    // The length is checked before anything is written: a refused request changes nothing.
    static const UINT8 kLen[4] = {0x00, 0x10, 0x20, 0x30};
    // The accepted lengths 5 to 8 index kLen after subtracting 5: a code of 7 bits takes entry 2,
    // which is 0x20.
    if (c->llb_bits < 5 || c->llb_bits > 8)
        return FRAMER_ERR_PARAM;
    llb.state = up ? 1 : 2;
    framer_writereg_u8(f, up ? PEB_LCR3 : PEB_LCR2, c->llb_code);
    UINT32 code = c->llb_code;
    // LCR1 is shared with cmd_prbs, which uses bits 0x01 and 0x02 for its own options. Its pattern
    // bit 0x40 is therefore dropped before they are set here.
    UINT8 lcr1 = framer_readreg_u8(f, PEB_LCR1) & (UINT8)~0x40;
    // The two options are kept in the top bits of the recorded code, above the code itself. Note
    // the opposite sense: flag 0x02 clears its register bit, while flag 0x04 sets its own.
    if (c->flags & 0x02) {
        code |= 0x80000000u;
        lcr1 &= (UINT8)~0x01;
    } else {
        lcr1 |= 0x01;
    }
    if (c->flags & 0x04) {
        code |= 0x40000000u;
        lcr1 |= 0x02;
    } else {
        lcr1 &= (UINT8)~0x02;
    }
    lcr1 = (UINT8)((lcr1 & ~0x30) | kLen[c->llb_bits - 5]);
    if (up) {
        llb.upcode = code;
        llb.upbits = c->llb_bits;
    } else {
        llb.downcode = code;
        llb.downbits = c->llb_bits;
    }
    framer_writereg_u8(f, PEB_LCR1, lcr1);
    UINT8 v = framer_readreg_u8(f, code_reg);
    // One sender bit is set and the other cleared in a single write, so the up and down codes are
    // never both selected.
    framer_writereg_u8(f, code_reg, up ? (UINT8)((v | 0x10) & ~0x20) : (UINT8)((v | 0x20) & ~0x10));
    return 0;
}

// Each mode first clears the loop bits of the other modes and then sets its own, so modes can be
// changed directly without passing through 0. A mode above 3 is refused before anything changes.
UINT32 cmd_loop(T1E1_FRAMER *f, const QzT1E1Cmd *c)
{
    T1E1_LOOP &l = f->status.loop;
    if (c->loop_mode > 3)
        return FRAMER_ERR_PARAM;
    l.flags = 0;
    switch (c->loop_mode) {
    case 0:
        framer_modreg_u8(f, PEB_FMR2, 0x04, 0);
        framer_modreg_u8(f, PEB_LIM0, 0x02, 0);
        framer_modreg_u8(f, PEB_LIM1, 0x06, 0);
        l.mode = 0;
        break;
    // Flag 0x01 chooses between two forms of this loop, 0x06 or 0x02 in LIM1.
    case 1:
        framer_modreg_u8(f, PEB_FMR2, 0x04, 0);
        framer_modreg_u8(f, PEB_LIM0, 0x02, 0);
        framer_modreg_u8(f, PEB_LIM1, 0x06, (c->flags & 0x01) ? 0x06 : 0x02);
        if (c->flags & 0x01)
            l.flags |= 1;
        l.mode = 1;
        break;
    case 2:
        framer_modreg_u8(f, PEB_LIM0, 0x02, 0);
        framer_modreg_u8(f, PEB_LIM1, 0x06, 0);
        // Bit 0x04 closes the loop. Flag 0x02 also sets 0x08, the bit cmd_ais uses for AIS towards
        // the system.
        if (c->flags & 0x02) {
            framer_modreg_u8(f, PEB_FMR2, 0, 0x0C);
            l.flags |= 2;
        } else {
            framer_modreg_u8(f, PEB_FMR2, 0x08, 0x04);
        }
        if (is_e1(f))
            mod_bit(f, PEB_XSP, 0x20, c->flags & 0x04);
        else
            mod_bit(f, PEB_FMR4, 0x40, c->flags & 0x04);
        if (c->flags & 0x04)
            l.flags |= 4;
        l.mode = 2;
        break;
    case 3:
        framer_modreg_u8(f, PEB_FMR2, 0x04, 0);
        framer_modreg_u8(f, PEB_LIM1, 0x06, 0);
        // The same bit that cmd_ais uses for AIS to the line. It is settled before the loop is
        // closed through LIM0.
        mod_bit(f, PEB_FMR1, 0x01, c->flags & 0x02);
        if (c->flags & 0x02)
            l.flags |= 2;
        framer_modreg_u8(f, PEB_LIM0, 0, 0x02);
        l.mode = 3;
        break;
    }
    return 0;
}

UINT32 cmd_chanloop(T1E1_FRAMER *f, const QzT1E1Cmd *c)
{
    if (c->flags & 0x01) {
        framer_writereg_u8(f, PEB_LOOP, 0);
        f->status.loop.chanloop = 0xFFFFFFFFu;
    } else {
        // Bit 0x20 switches the loop on and the channel is added to it: channel 5 is written as
        // 0x25.
        framer_writereg_u8(f, PEB_LOOP, (UINT8)(c->chanloop_channel | 0x20));
        f->status.loop.chanloop = c->chanloop_channel;
    }
    return 0;
}

// The status word does not use the flag numbering: flag 0x08 is recorded as 16 and flag 0x10 as 8.
// Flag 0x10 works without flag 0x01. Flags 0x11 set 0xC0 in LCR1 and record 9.
UINT32 cmd_prbs(T1E1_FRAMER *f, UINT8 flags)
{
    UINT32 prbs = 0;
    UINT8 lcr1 = framer_readreg_u8(f, PEB_LCR1);
    if (flags & 0x01) {
        lcr1 = (UINT8)((lcr1 | 0x40) & ~0x02);
        prbs = 1;
        if (flags & 0x02) {
            lcr1 |= 0x02;
            prbs |= 2;
        }
        if (flags & 0x04) {
            lcr1 |= 0x01;
            prbs |= 4;
        } else {
            lcr1 &= (UINT8)~0x01;
        }
        mod_bit(f, PEB_TPC0, 0x40, flags & 0x08);
        if (flags & 0x08)
            prbs |= 16;
    } else {
        lcr1 &= (UINT8)~0x40;
    }
    if (flags & 0x10) {
        lcr1 |= 0x80;
        prbs |= 8;
    } else {
        lcr1 &= (UINT8)~0x80;
    }
    framer_writereg_u8(f, PEB_LCR1, lcr1);
    f->status.prbs = prbs;
    return 0;
}

// Several defects can be asked for at once and go out in one write: flags 0x05 select FAS and CRC.
// With no known flag, 0 is written.
UINT32 cmd_defect(T1E1_FRAMER *f, UINT8 flags)
{
    static const UINT8 kMap[6][2] = {{0x01, PEB_IERR_FAS}, {0x02, PEB_IERR_MFAS},
                                     {0x04, PEB_IERR_CRC}, {0x08, PEB_IERR_CAS},
                                     {0x10, PEB_IERR_PRBS}, {0x20, PEB_IERR_BPV}};
    UINT8 v = 0;
    for (const auto &m : kMap)
        if (flags & m[0])
            v |= m[1];
    framer_writereg_u8(f, PEB_IERR, v);
    return 0;
}

UINT32 cmd_sim(T1E1_FRAMER *f, UINT8 flags)
{
    if (flags & 0x01) {
        framer_modreg_u8(f, PEB_FMR0, 0x01, 0);
        f->status.sim_state = 0;
        return 0;
    }
    framer_modreg_u8(f, PEB_FMR0, 0, 0x01);
    if (is_e1(f))
        f->status.sim_state = 1;
    else
        f->status.sim_state = f->status.sim_state >= 8 ? 0 : f->status.sim_state + 1;
    return 0;
}

}  // namespace

// Every command goes through here. The helpers above run with the framer locked and return their
// status instead of leaving early, so the one unlock at the end is always reached.
extern "C" UINT32 framer_cmd(T1E1_FRAMER *f, const QzT1E1Cmd *c)
{
    UINT32 state = f->status.state;
    if (c->command < FRAMER_CMD_ENABLE || c->command > FRAMER_CMD_SIM)
        return FRAMER_ERR_CMD;
    if (state > T1E1_STATE_IRQOFLOW)
        return FRAMER_ERR_STATE;
    // The comparison relies on the order of the state values: INIT and DISABLED lie below
    // NOCONNECT, IRQOFLOW is the highest accepted.
    bool running = state >= T1E1_STATE_NOCONNECT;
    UINT32 st = 0;
    framer_lock(f);
    switch (c->command) {
    // Enabling a framer that already runs succeeds without doing anything, as does disabling one
    // that does not run.
    case FRAMER_CMD_ENABLE:
        if (state == T1E1_STATE_INIT)
            st = FRAMER_ERR_STATE;
        else if (state == T1E1_STATE_DISABLED)
            st = cmd_enable(f);
        break;
    case FRAMER_CMD_DISABLE:
        if (running)
            st = cmd_disable(f);
        break;
    // The other commands need a running framer. A resync outside the SYNC state returns 0 and
    // touches nothing.
    default:
        if (!running)
            st = FRAMER_ERR_STATE;
        else if (c->command == FRAMER_CMD_RESYNC)
            st = state == T1E1_STATE_SYNC ? cmd_resync(f, c->flags) : 0;
        else if (c->command == FRAMER_CMD_AIS)
            st = cmd_ais(f, c->flags);
        else if (c->command == FRAMER_CMD_RA)
            st = cmd_ra(f, c->flags);
        else if (c->command == FRAMER_CMD_LLBDOWN)
            st = cmd_llb(f, c, false);
        else if (c->command == FRAMER_CMD_LLBUP)
            st = cmd_llb(f, c, true);
        else if (c->command == FRAMER_CMD_LOOP)
            st = cmd_loop(f, c);
        else if (c->command == FRAMER_CMD_CHANLOOP)
            st = cmd_chanloop(f, c);
        else if (c->command == FRAMER_CMD_PRBS)
            st = cmd_prbs(f, c->flags);
        else if (c->command == FRAMER_CMD_DEFECT)
            st = cmd_defect(f, c->flags);
        else
            st = cmd_sim(f, c->flags);
        break;
    }
    framer_unlock(f);
    return st;
}

// For commands that are fully described by their flags, the remaining fields are 0.
extern "C" UINT32 framer_cmd_simple(T1E1_FRAMER *f, UINT8 command, UINT8 flags)
{
    QzT1E1Cmd c = {command, flags, 0, 0, 0, 0};
    return framer_cmd(f, &c);
}

extern "C" UINT32 framer_ctrl_e1(T1E1_FRAMER *f, const QzT1E1_ControlCarrier *cc)
{
    // The alarm request is checked before anything is done; each command's own result is
    // returned, the first failing one ending the operation.
    if (cc->loopback > 2 || (cc->alarmState & (0x04 | 0x10)))
        return T1E1_ERR_PARAM;
    // Loopback 0 keeps mode 0 and so removes a loop, 1 becomes mode 3 and 2 becomes mode 1.
    QzT1E1Cmd loop = {FRAMER_CMD_LOOP, 0, 0, 0, 0, 0};
    if (cc->loopback == 1) {
        loop.loop_mode = 3;
        if (cc->alarmState & 0x02)
            loop.flags = 0x02;
    } else if (cc->loopback == 2) {
        loop.loop_mode = 1;
    }
    // For loopback 1 with alarm state 0x03 the sequence is loop mode 3 with flag 0x02, remote
    // alarm on, AIS to the line on. If a step fails, the earlier ones stay in force.
    UINT32 st = framer_cmd(f, &loop);
    if (st != 0)
        return st;
    st = framer_cmd_simple(f, FRAMER_CMD_RA, (cc->alarmState & 0x01) ? 0x01 : 0);
    if (st != 0)
        return st;
    // The system flag is never passed, so this also ends AIS towards the system.
    return framer_cmd_simple(f, FRAMER_CMD_AIS, (cc->alarmState & 0x02) ? 0x02 : 0);
}

extern "C" UINT32 framer_ctrl_t1(T1E1_FRAMER *f, const QzT1E1_ControlCarrier *cc)
{
    return framer_ctrl_e1(f, cc);
}
