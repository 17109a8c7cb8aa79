// A channel's configuration from its MTP1CFG (enable, disable, bounce) and the error monitors
// the microcode keeps for it: SUERM, AERM, the errored-interval monitor of high-speed links and
// the emulated AERM of the Japanese variant.
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/qe_mcc.h"
#include "rko/klog.h"
#include "rko/mtp1info.h"
#include "rko/qe.h"
#include "rko/qzspec.h"
#include "rko/tsa.h"
#include "ss7ring.h"

using namespace ss7;

namespace {

// A channel is configured by writing its parameter RAM from the port's MTP1CFG and is then
// connected by enabling its TSA port, which must already be defined. Each port's state is an
// SS7CPORT row whose flags record use, link kind and running monitors, beside copies of the mode
// registers. Disabling undoes this and clears the flags; a bounce saves what it needs, disables,
// enables and restarts the monitors. The monitor operations work on a port in use and reprogram
// its error counters with the monitor switched off.
bool g_ticker;

void w16(UINT32 p, UINT32 off, UINT32 v) { plat_reg_write16(p + off, (UINT16)v); }
void w32(UINT32 p, UINT32 off, UINT32 v) { plat_reg_write32(p + off, v); }
UINT32 r16(UINT32 p, UINT32 off) { return plat_reg_read16(p + off); }

// Both flags are tested because GB mode clears ANNEX_A and leaves only E1_HSL on the port.
bool hsl(const SS7CPORT *cp) { return (cp->flags & (SS7_CPORT_ANNEX_A | SS7_CPORT_E1_HSL)) != 0; }
bool gb(const SS7CPORT *cp) { return (cp->mtp1Cfg.flags & MTP1_GB) != 0; }

// The row's copy is written together with the RAM, so later changes of single bits start from the
// copy and need no read of the parameter RAM.
void mode0(SS7CPORT *cp, UINT32 p, UINT16 v)
{
    cp->echamr_mode0 = v;
    w16(p, SS7P_MODE0, v);
}

void opt(UINT32 p, UINT16 v) { w16(p, SS7P_SS7_OPT, v); }

UINT16 jtt_delay(const SS7CPORT *cp)
{
    // Converts to units of 512, rounded up: a txdelay of 24 gives (24000 + 511) / 512 = 47.
    return (UINT16)((cp->mtp1Cfg.txdelay * 1000u + 511u) / 512u);
}

// The refusal of a bad context, logged.
bool bad_ctx(SS7CTX *ctx)
{
    if (valid(ctx))
        return false;
    mtp1RkoLog("ss7Lev1", "invalid SS7 context [0x%08X]", (UINT32)(uintptr_t)ctx);
    return true;
}

// The port's parameter RAM for a monitor operation, or 0 after the refusal.
UINT32 mon_pram(SS7CTX *ctx, UINT32 port, SS7CPORT **out)
{
    // A return of 0 means the refusal has already been logged, so the monitor calls just return
    // MTP1_ERR_INVALID.
    if (bad_ctx(ctx))
        return 0;
    SS7CPORT *cp = port_in_use(ctx, port, "port %u not in use");
    if (cp == nullptr)
        return 0;
    UINT32 p = ss7Lev1Pram(cp);
    if (p == 0)
        mtp1RkoLog("ss7Lev1", "NULL from ss7Lev1Pram (ss7cport 0x%08X)", (UINT32)(uintptr_t)cp);
    *out = cp;
    return p;
}

void free_port(SS7CPORT *cp)
{
    // Clearing the flags drops the in-use mark. The relative port stays attached, so the next
    // enable finds it again.
    cp->flags = 0;
}

}  // namespace

extern "C" void ss7Lev1SetTicker(void)
{
    // The time stamp control is shared by the ports, so it is set once, by the first channel that
    // needs it.
    if (!g_ticker) {
        qeSetMccTstampCtl(0);
        g_ticker = true;
    }
}

extern "C" void ss7Lev1ChanDefaults(UINT32 mccNum, UINT32 chan)
{
    UINT32 p = qeGetMccChPram(mccNum, chan);
    if (p == 0)
        return;
    // The whole basic area is zeroed first and the fields with other starting values follow. The
    // extension beyond SS7P_BYTES is not touched here; the enable clears it for EXTSN ports.
    for (UINT32 off = 0; off < SS7P_BYTES; off += 4)
        w32(p, off, 0);
    w32(p, SS7P_ZISTATE, 0x10000207u);
    w32(p, SS7P_ZIDATA0, 0xFFFFFFFFu);
    w32(p, SS7P_ZIDATA1, 0xFFFFFFFFu);
    w16(p, SS7P_MODE0, SS7_MODE0_SS7);
    w16(p, SS7P_MODE1, 0xA000u);
    w32(p, SS7P_ZDSTATE, 0x00FFFFE0u);
    w32(p, SS7P_ZDDATA0, 0xFFFFFFFFu);
    w32(p, SS7P_ZDDATA1, 0x8000FFFFu);
    w16(p, SS7P_MFLR, 281);
    w16(p, SS7P_OCM_N, 16);
    w16(p, SS7P_N_CNT, 16);
    w16(p, SS7P_SUSUER, 256);
    w16(p, SS7P_SUSUER2_JTTD, 256);
    w16(p, SS7P_SS7_OPT, 0x0580u);
    w16(p, SS7P_SUERM_THRESH, 64);
    w16(p, SS7P_AERM_THRESH, 5);
}

// The order of the tests matters. A GB port also has E1_HSL set, and an E1 high-speed port
// normally has ANNEX_A as well, so the more special kind must be tested first. Ports of none of
// these kinds take their thresholds from the configuration, cut to 16 bits.
extern "C" void ss7Lev1SetErrMonParams(SS7CPORT *cp, UINT32 p)
{
    if (cp == nullptr || p == 0)
        return;
    UINT32 f = cp->mtp1Cfg.flags;
    if (f & MTP1_JTT) {
        w16(p, SS7P_SUSUER, 16);
        w16(p, SS7P_SUERM_THRESH, 285);
        w16(p, SS7P_JTRDELAY, 47);
    } else if (f & MTP1_GB) {
        w16(p, SS7P_SUSUER, 198);
        w16(p, SS7P_SUERM_THRESH, 794);
        w16(p, SS7P_EIM_COUNT, 11);
        w16(p, SS7P_JTRDELAY, 195);
    } else if (cp->flags & SS7_CPORT_E1_HSL) {
        w16(p, SS7P_SUSUER, 18);
        w16(p, SS7P_SUERM_THRESH, 73);
        w16(p, SS7P_JTRDELAY, 195);
    } else if (cp->flags & SS7_CPORT_ANNEX_A) {
        w16(p, SS7P_SUSUER, 16);
        w16(p, SS7P_SUERM_THRESH, 65);
        w16(p, SS7P_JTRDELAY, 195);
    } else {
        w16(p, SS7P_SUSUER, cp->mtp1Cfg.sigthresh & 0xFFFFu);
        w16(p, SS7P_SUERM_THRESH, cp->mtp1Cfg.ermthresh & 0xFFFFu);
    }
}

// The channel is set up completely while its transmitter and receiver are off, then switched on,
// and its time slots are routed last. Each failure after the row is claimed frees it again, so the
// port can be enabled later.
extern "C" UINT32 ss7Lev1EnableChannel(SS7CTX *ctx, MTP1CFG *cfg)
{
    if (bad_ctx(ctx) || cfg == nullptr)
        return MTP1_ERR_INVALID;
    UINT32 port = cfg->portNumber, f = cfg->flags;
    // JTT cannot be combined with GB or extended sequence numbers; this is refused before the row
    // is touched.
    if ((f & MTP1_JTT) && (f & (MTP1_GB | MTP1_EXTSN))) {
        mtp1RkoLog("ss7Lev1EnableChannel", "port %u has invalid SS7 flags [0x%X]", port, f);
        return MTP1_ERR_INVALID;
    }
    if (port < 1 || port > SS7_PORTS) {
        mtp1RkoLog("ss7Lev1EnableChannel", "invalid port number (%u)", port);
        mtp1RkoLog("ss7Lev1EnableChannel", "could not attach to port %u", port);
        return MTP1_ERR_INVALID;
    }
    if (ss7Lev1CPortTable() == nullptr)
        return MTP1_ERR_INVALID;
    SS7CPORT *cp = &ss7Lev1CPortTable()->port[port];
    if (cp->flags & SS7_CPORT_INUSE) {
        mtp1RkoLog("ss7Lev1EnableChannel", "port %u already in use", port);
        return MTP1_ERR_INVALID;
    }
    cp->flags = SS7_CPORT_INUSE;
    // The caller may pass the row's own configuration, which then needs no copy.
    if (&cp->mtp1Cfg != cfg)
        cp->mtp1Cfg = *cfg;
    cp->ss7ctx = ctx;
    cp->tsaport = tsaGetPort(port);
    if (cp->tsaport == nullptr) {
        mtp1RkoLog("ss7Lev1EnableChannel", "could not get TSA port %u", port);
        free_port(cp);
        return MTP1_ERR_INVALID;
    }
    if (cp->tsaport->speed == TSA_SPEED_HSL) {
        if (f & MTP1_JTT) {
            mtp1RkoLog("ss7Lev1EnableChannel", "port %u indicates JTT mode - not supported for HSL",
                       port);
            free_port(cp);
            return MTP1_ERR_REFUSED;
        }
        cp->flags |= SS7_CPORT_ANNEX_A;
        UINT32 trunk = cp->tsaport->ext_tdm.stream, mode = 0;
        if (tsaTrunkType(trunk, &mode) != 0) {
            mtp1RkoLog("ss7Lev1EnableChannel", "port %u references invalid trunk number %u", port,
                       trunk);
            free_port(cp);
            return MTP1_ERR_REFUSED;
        }
        // Mode 1 is the 31-slot trunk, the same value tsaTrunkSlotRange tests.
        if (mode == 1)
            cp->flags |= SS7_CPORT_E1_HSL;
    } else if (f & MTP1_EXTSN) {
        mtp1RkoLog("ss7Lev1EnableChannel", "port %u indicates EXTSN for port that is not high speed",
                   port);
        free_port(cp);
        return MTP1_ERR_REFUSED;
    }
    // GB needs an E1 high-speed link. Clearing ANNEX_A leaves E1_HSL as the mark by which the port
    // still counts as high speed.
    if (f & MTP1_GB) {
        if (!(cp->flags & SS7_CPORT_E1_HSL)) {
            mtp1RkoLog("ss7Lev1EnableChannel", "port %u indicates GB mode for non-E1 HSL", port);
            free_port(cp);
            return MTP1_ERR_REFUSED;
        }
        cp->flags &= ~SS7_CPORT_ANNEX_A;
    }
    // A relative port is handed out once and kept through disable and enable, so repeated enables
    // don't use up the SS7_PORTS available.
    if (cp->relcport == nullptr) {
        if (ctx->nextRelCport >= SS7_PORTS) {
            mtp1RkoLog("ss7Lev1EnableChannel",
                       "port %u failure - already at max relative CPORTS (%u)", port, SS7_PORTS);
            free_port(cp);
            return MTP1_ERR_INVALID;
        }
        cp->relcport = &ctx->relcport[ctx->nextRelCport++];
    }
    SS7_REL_CPORT *rel = cp->relcport;
    const TSAPORT *t = cp->tsaport;
    UINT32 chan = t->mcc_rel_chan;
    // The map leads from a channel back to its port. The failure paths below and the disable clear
    // the entry again.
    ctx->mcc2cport[chan] = cp;
    cp->rxFrames = cp->txFrames = 0;
    // The defaults must come before the settings below, since they zero the area and would wipe
    // them.
    ss7Lev1ChanDefaults(t->mcc, chan);
    rx_ring_arm(cp, rel);
    tx_ring_reset(ctx, rel);
    UINT32 p = ss7Lev1Pram(cp);
    UINT32 xp = ss7Lev1XtraPRam(cp);
    if (p == 0 || xp == 0) {
        mtp1RkoLog("ss7Lev1EnableChannel", "NULL from ss7Lev1Pram (ss7cport 0x%08X)",
                   (UINT32)(uintptr_t)cp);
        ctx->mcc2cport[chan] = nullptr;
        free_port(cp);
        return MTP1_ERR_REFUSED;
    }
    UINT16 m1 = (f & MTP1_FLAGS) ? 0xA000u : 0xB000u;
    // The field holds the number of flags less one: numflags 3 is written as 2. Zero is left out,
    // as the subtraction would wrap round and fill the field.
    if (cfg->numflags != 0 && !(f & MTP1_FLGSHARE))
        m1 = (UINT16)(m1 | ((cfg->numflags - 1) & SS7_MODE1_NOF));
    cp->echamr_mode1 = m1;
    w16(p, SS7P_MODE1, m1);
    // Neither T nor R is set yet, so the channel stays off while its rings and counters are
    // prepared.
    mode0(cp, p, SS7_MODE0_SS7);
    w16(p, SS7P_MFLR, 281);
    // This has to run before SUSUER2_JTTD is set below, because a port that is not high speed
    // copies the SUSUER value written here.
    ss7Lev1SetErrMonParams(cp, p);
    UINT16 o;
    if (f & MTP1_JTT) {
        // A 32-bit write, so the halfword after OCM_N is cleared with it.
        w32(p, SS7P_OCM_N, 0);
        w16(p, SS7P_SUSUER2_JTTD, jtt_delay(cp));
        ss7Lev1SetTicker();
        o = 0x0600u;
    } else {
        // An rxthresh of 0 selects 16, the same value as in the channel defaults.
        UINT32 n = cfg->rxthresh ? cfg->rxthresh : 16;
        w16(p, SS7P_OCM_N, n);
        w16(p, SS7P_N_CNT, n);
        w16(p, SS7P_SUSUER2_JTTD, t->speed == TSA_SPEED_HSL ? 2 : r16(p, SS7P_SUSUER));
        w32(p, SS7P_JTSRTMP, 0);
        // This clears the delay that the error monitor parameters may just have set.
        // ss7Lev1StartSuerm applies those parameters again and brings it back.
        w16(p, SS7P_JTRDELAY, 0);
        w16(p, SS7P_AERM_THRESH, 5);
        w16(p, SS7P_AERM_COUNT, 0);
        if (hsl(cp) || (f & MTP1_GB)) {
            ss7Lev1SetTicker();
            o = 0x0400u;
        } else {
            o = 0x0430u;
        }
    }
    const UINT8 *m = cfg->sufmask;
    // The first four mask bytes go in with byte 0 highest. The fifth is repeated in both halves of
    // its halfword, so 0x3F becomes 0x3F3F.
    w32(p, SS7P_MASK1, (UINT32)m[0] << 24 | (UINT32)m[1] << 16 | (UINT32)m[2] << 8 | m[3]);
    w16(p, SS7P_MASK2, (UINT32)m[4] << 8 | m[4]);
    if (f & MTP1_EXTSN) {
        w16(p, SS7P_MASK3, (UINT32)m[4] << 8 | m[4]);
        // The channel defaults stop at SS7P_BYTES, so the longer area of an EXTSN port is cleared
        // here.
        for (UINT32 off = SS7P_BYTES; off < SS7P_HSL_BYTES; off += 4)
            w32(p, off, 0);
        o |= SS7_OPT_X;
    } else {
        w16(p, SS7P_MASK3, 0);
    }
    if (f & MTP1_FISU)
        o |= SS7_OPT_F;
    if (f & MTP1_SUFILTER)
        o |= SS7_OPT_f;
    opt(p, o);
    // Working values and counters start from zero, so nothing is carried over from the channel's
    // last use.
    static const UINT32 kZero32[] = {SS7P_LRB1, SS7P_LRB1TMP, SS7P_LHDR, SS7P_LHDR_TMP,
                                     SS7P_EFSUC, SS7P_SUEC, SS7P_SS7STATE};
    static const UINT32 kZero16[] = {SS7P_LRB2, SS7P_LRB2TMP, SS7P_SUERM};
    for (UINT32 off : kZero32)
        w32(p, off, 0);
    for (UINT32 off : kZero16)
        w16(p, off, 0);
    // Ring positions are written in units of 8 bytes: an offset of 64 is stored as 8. Base and
    // current pointer are equal, so each ring starts at its first descriptor.
    w16(xp, MCCX_TBASE, rel->txbd_offset / 8);
    w16(xp, MCCX_TBPTR, rel->txbd_offset / 8);
    w16(xp, MCCX_RBASE, rel->rxbd_offset / 8);
    w16(xp, MCCX_RBPTR, rel->rxbd_offset / 8);
    // Bit 0 of ss7mem_flags chooses the memory for transmit; receive uses DRAM either way.
    w32(p, SS7P_TSTATE, (ctx->qeCommCtl->ss7mem_flags & 1u) ? hwMemTstateQeComm()
                                                            : hwMemTstateDram());
    w32(p, SS7P_RSTATE, hwMemRstateDram());
    // The parameters must be written before the enable bits, or the channel could start on half of
    // its settings.
    fence();
    mode0(cp, p, SS7_MODE0_SS7 | SS7_MODE0_T | SS7_MODE0_R);
    UINT32 st = tsaEnablePort(port);
    if (st != 0) {
        // the time slots are not routed to the channel: the port stays free
        mtp1RkoLog("ss7Lev1EnableChannel", "port %u: TSA port enable failed [0x%08X]", port, st);
        // Turns the channel off again before its map entry and transmit ring are taken back.
        mode0(cp, p, SS7_MODE0_SS7);
        ctx->mcc2cport[chan] = nullptr;
        tx_ring_reset(ctx, rel);
        free_port(cp);
        return MTP1_ERR_REFUSED;
    }
    cp->flags |= SS7_CPORT_ENABLED;
    return 0;
}

// Commands stop both directions before the slots are disconnected and the mode bits cleared; only
// then are the rings reset, so the channel is not working on them. The parameter RAM goes back to
// its defaults, and clearing the flags also forgets the monitors.
extern "C" UINT32 ss7Lev1DisableChannel(SS7CTX *ctx, UINT32 port)
{
    if (bad_ctx(ctx))
        return MTP1_ERR_INVALID;
    SS7CPORT *cp = port_in_use(ctx, port, "port number %u not in use");
    if (cp == nullptr)
        return MTP1_ERR_INVALID;
    UINT32 p = ss7Lev1Pram(cp);
    if (p == 0 || cp->relcport == nullptr) {
        mtp1RkoLog("ss7Lev1DisableChannel", "NULL from ss7Lev1Pram (ss7cport 0x%08X)",
                   (UINT32)(uintptr_t)cp);
        return MTP1_ERR_INVALID;
    }
    const TSAPORT *t = cp->tsaport;
    qeSetMccCommand("ss7Lev1DisableChannel", cmd_word(t->mcc, t->mcc_rel_chan, SS7_CMD_STOP_TX));
    qeSetMccCommand("ss7Lev1DisableChannel", cmd_word(t->mcc, t->mcc_rel_chan, SS7_CMD_STOP_RX));
    tsaDisablePort(port);
    // The row's copy supplies the other mode bits, so only T and R change.
    mode0(cp, p, (UINT16)(cp->echamr_mode0 & ~(SS7_MODE0_T | SS7_MODE0_R)));
    cp->echamr_mode1 = (UINT16)(cp->echamr_mode1 & ~SS7_MODE1_P);
    w16(p, SS7P_MODE1, cp->echamr_mode1);
    fence();
    rx_ring_arm(cp, cp->relcport);
    tx_ring_reset(ctx, cp->relcport);
    ss7Lev1ChanDefaults(t->mcc, t->mcc_rel_chan);
    mtp1LogEntry(port, MTP1_EV_DIS_CHAN, 0, nullptr, nullptr, 0, 0, 0);
    ctx->mcc2cport[t->mcc_rel_chan] = nullptr;
    cp->flags = 0;
    return 0;
}

extern "C" UINT32 ss7Lev1BounceChannel(SS7CTX *ctx, UINT32 port)
{
    SS7CPORT *cp = ss7Lev1CPort(port);
    if (cp == nullptr)
        return MTP1_ERR_INVALID;
    // The disable clears the flags, so the running monitors and the AERM threshold are noted
    // first.
    UINT32 flags = cp->flags, aerm = cp->aermThreshold;
    MTP1CFG cfg = cp->mtp1Cfg;
    UINT32 st = ss7Lev1DisableChannel(ctx, port);
    if (st == 0)
        st = ss7Lev1EnableChannel(ctx, &cfg);
    // A monitor restarts only if it ran before and the steps ahead of it succeeded. The first
    // error ends the sequence and is kept as bounceLastError.
    if (st == 0 && (flags & SS7_CPORT_SUERM))
        st = ss7Lev1StartSuerm(ctx, port);
    if (st == 0 && (flags & SS7_CPORT_AERM))
        st = ss7Lev1StartAerm(ctx, port, aerm);
    if (st == 0) {
        cp->bounceSuccess++;
    } else {
        cp->bounceFail++;
        cp->bounceLastError = st;
    }
    return st;
}

extern "C" UINT32 ss7Lev1StartSuerm(SS7CTX *ctx, UINT32 port)
{
    SS7CPORT *cp = nullptr;
    UINT32 p = mon_pram(ctx, port, &cp);
    if (p == 0)
        return MTP1_ERR_INVALID;
    // D is set and A cleared while the monitor is reprogrammed; D is released again once counters,
    // thresholds and mode are in place.
    UINT16 o = (UINT16)((r16(p, SS7P_SS7_OPT) | SS7_OPT_D) & ~SS7_OPT_A);
    opt(p, o);
    mode0(cp, p, (UINT16)(cp->echamr_mode0 & ~(SS7_MODE0_E | SS7_MODE0_A)));
    w16(p, SS7P_SUERM, 0);
    w32(p, SS7P_EFSUC, 0);
    w32(p, SS7P_SUEC, 0);
    // The thresholds are written again because a preceding AERM run leaves its own values in the
    // same fields.
    ss7Lev1SetErrMonParams(cp, p);
    mode0(cp, p, (UINT16)(cp->echamr_mode0 | SS7_MODE0_E));
    // GB is tested first because such a port also passes hsl(). It gets the bits of the other
    // high-speed links plus 0x4000.
    if (gb(cp))
        o |= 0x6200u;
    else if (hsl(cp))
        o |= 0x2200u;
    o = (UINT16)(o & ~SS7_OPT_D);
    opt(p, o);
    cp->flags |= SS7_CPORT_SUERM;
    mtp1LogEntry(port, MTP1_EV_START_SU, o, nullptr, nullptr, 0, 0, 0);
    return 0;
}

extern "C" UINT32 ss7Lev1StopSuerm(SS7CTX *ctx, UINT32 port)
{
    SS7CPORT *cp = nullptr;
    UINT32 p = mon_pram(ctx, port, &cp);
    if (p == 0)
        return MTP1_ERR_INVALID;
    if (!(cp->flags & SS7_CPORT_SUERM)) {
        // The logged 0xFFFF0000 lies outside the 16-bit option range, so a stop with no monitor
        // running can be told apart from a real one.
        mtp1LogEntry(port, MTP1_EV_STOP_SU, 0xFFFF0000u, nullptr, nullptr, 0, 0, 0);
        return 0;
    }
    UINT16 o = (UINT16)((r16(p, SS7P_SS7_OPT) | SS7_OPT_D) & ~SS7_OPT_A);
    if (gb(cp))
        o &= (UINT16)~0x6A00u;
    else if (hsl(cp))
        o &= (UINT16)~0x2A00u;
    // D stays set after the stop, unlike after a start, which ends by clearing it.
    o |= SS7_OPT_D;
    opt(p, o);
    mode0(cp, p, (UINT16)(cp->echamr_mode0 & ~(SS7_MODE0_E | SS7_MODE0_A)));
    cp->flags &= ~SS7_CPORT_SUERM;
    mtp1LogEntry(port, MTP1_EV_STOP_SU, o, nullptr, nullptr, 0, 0, 0);
    return 0;
}

extern "C" UINT32 ss7Lev1StartAerm(SS7CTX *ctx, UINT32 port, UINT32 threshold)
{
    SS7CPORT *cp = nullptr;
    UINT32 p = mon_pram(ctx, port, &cp);
    if (p == 0)
        return MTP1_ERR_INVALID;
    cp->flags &= ~SS7_CPORT_AERM_EMUL;
    // The full threshold is remembered for a bounce, which starts the monitor again with the same
    // value.
    cp->aermThreshold = threshold;
    UINT16 o = (UINT16)((r16(p, SS7P_SS7_OPT) | SS7_OPT_D) & ~SS7_OPT_A);
    if (gb(cp))
        o &= (UINT16)~0x6A00u;
    else if (hsl(cp))
        o &= (UINT16)~0x2A00u;
    o |= SS7_OPT_D;
    opt(p, o);
    mode0(cp, p, (UINT16)(cp->echamr_mode0 & ~(SS7_MODE0_E | SS7_MODE0_A)));
    w32(p, SS7P_EFSUC, 0);
    w32(p, SS7P_SUEC, 0);
    // The JTT variant has no use for the A bits: it runs the E monitor with SUERM_THRESH and
    // SUSUER at 1 and marks the port as emulated. The caller's threshold is kept in the row but
    // not written to the RAM.
    if (cp->mtp1Cfg.flags & MTP1_JTT) {
        o = (UINT16)(o & ~SS7_OPT_D);
        opt(p, o);
        cp->flags |= SS7_CPORT_AERM_EMUL;
        w16(p, SS7P_JTRDELAY, 0);
        w16(p, SS7P_SUERM_THRESH, 1);
        w16(p, SS7P_SUSUER, 1);
        w16(p, SS7P_SUERM, 0);
        w16(p, SS7P_SUSUER2_JTTD, jtt_delay(cp));
        mode0(cp, p, (UINT16)(cp->echamr_mode0 | SS7_MODE0_E));
    } else {
        w16(p, SS7P_SUERM_THRESH, 1);
        w16(p, SS7P_SUERM, 0);
        w16(p, SS7P_AERM_THRESH, threshold & 0xFFFFu);
        w16(p, SS7P_AERM_COUNT, 0);
        mode0(cp, p, (UINT16)(cp->echamr_mode0 | SS7_MODE0_A));
        // A is set and D released in one write, after thresholds, counters and mode are ready.
        o = (UINT16)((o | SS7_OPT_A) & ~SS7_OPT_D);
        opt(p, o);
    }
    cp->flags |= SS7_CPORT_AERM;
    mtp1LogEntry(port, MTP1_EV_START_AE, o, nullptr, nullptr, 0, 0, 0);
    return 0;
}

extern "C" UINT32 ss7Lev1StopAerm(SS7CTX *ctx, UINT32 port)
{
    SS7CPORT *cp = nullptr;
    UINT32 p = mon_pram(ctx, port, &cp);
    if (p == 0)
        return MTP1_ERR_INVALID;
    if (!(cp->flags & SS7_CPORT_AERM)) {
        mtp1LogEntry(port, MTP1_EV_STOP_AE, 0xFFFF0000u, nullptr, nullptr, 0, 0, 0);
        return 0;
    }
    UINT16 o = (UINT16)((r16(p, SS7P_SS7_OPT) | SS7_OPT_D) & ~SS7_OPT_A);
    opt(p, o);
    mode0(cp, p, (UINT16)(cp->echamr_mode0 & ~(SS7_MODE0_E | SS7_MODE0_A)));
    // Both marks go together, so the emulated and the normal monitor end the same way.
    cp->flags &= ~(SS7_CPORT_AERM_EMUL | SS7_CPORT_AERM);
    mtp1LogEntry(port, MTP1_EV_STOP_AE, o, nullptr, nullptr, 0, 0, 0);
    return 0;
}

extern "C" UINT32 ss7Lev1CheckSuerm(SS7CTX *ctx, UINT32 port)
{
    SS7CPORT *cp = nullptr;
    UINT32 p = mon_pram(ctx, port, &cp);
    if (p == 0)
        return MTP1_ERR_INVALID;
    if (!(cp->flags & SS7_CPORT_SUERM))
        return 0;
    UINT32 efsuc = plat_reg_read32(p + SS7P_EFSUC);
    // An unchanged count since the last check raises the notification: 120 followed by 120
    // notifies, 120 followed by 135 does not. The result depends on how often this is called.
    if (efsuc == cp->prev_efsuc)
        mtp1CommSuermNotif(port);
    cp->prev_efsuc = efsuc;
    return 0;
}

extern "C" UINT32 ss7Lev1RxClr(SS7CTX *ctx, UINT32 port)
{
    if (bad_ctx(ctx))
        return MTP1_ERR_INVALID;
    SS7CPORT *cp = port_in_use(ctx, port, "port %u not in use");
    if (cp == nullptr)
        return MTP1_ERR_INVALID;
    const TSAPORT *t = cp->tsaport;
    // The command's status goes both to the log entry and to the caller.
    UINT32 st = qeSetMccCommand("ss7Lev1RxClr", cmd_word(t->mcc, t->mcc_rel_chan,
                                                         SS7_CMD_CLEAR_FISU));
    mtp1LogEntry(port, MTP1_EV_RX_CLR, st, nullptr, nullptr, 0, 0, 0);
    return st;
}
