// The QUICC Engine time-slot assigner: channel, routing-entry and QE time-slot allocation for
// the port registry, the routing entries of each speed, and the shadow flip that moves the SI
// to a freshly written routing area at a frame boundary once routing runs.
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/qe.h"
#include "plat/regmap/qe_mcc.h"
#include "rko/klog.h"
#include "rko/qe.h"
#include "rko/qe_tsa.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"
#include "rko/task.h"

// Shared state of the assigner: routing entries are handed out upward from si_next, MCC channels
// from chan_next and local time slots from local_ts, and no function here gives them back. The
// enabled flag also decides which routing area the helpers below read and write.
QE_TSA qe_tsa;
// Set once channels 0 and 1 have gone to a port, so that hwTsaDefineChan hands out the held-back
// pair a single time.
UINT32 mcc0Used;

namespace {

const UINT32 kFlipWaitUs = 250000;
const UINT32 kFlipCheckUs = 1000;
// Result of the latest flip: 0 or TSA_ERR_FLIP_TIMEOUT. It is kept aside because qe_tsa_siram_set
// returns an entry count; that function and hwTsaDefineChan clear it before they start, so an old
// timeout is not reported again.
UINT32 g_last_flip;

void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

UINT32 si_regs(UINT32) { return qeGetSiCommon(); }
UINT32 si_ram(UINT32) { return qeGetSiRam(); }

// The area the SI does not route from: the second while routing runs from the first.
bool writes_second(UINT32 si)
{
    return qe_tsa.enabled && !(plat_reg_read8(si_regs(si) + QE_SI_STR_H) & SISTR_SECOND);
}

// Which area the SI routes from (the first until the assigner is enabled).
bool uses_second(UINT32 si)
{
    return qe_tsa.enabled && (plat_reg_read8(si_regs(si) + QE_SI_STR_H) & SISTR_SECOND);
}

// Start address of one of four tables: transmit or receive, first or second area. The same shadow
// offset is added for both directions; entries are 16 bits wide, so callers add 2 * index.
UINT32 table(UINT32 si, bool second, bool rx)
{
    return si_ram(si) + (rx ? QE_SIRT_RX : QE_SIRT_TX) + (second ? QE_SIRT_TX_SHADOW : 0);
}

UINT32 spare_entry(UINT32 si, UINT32 i)
{
    // The word has no MCC flag and a count of one bit, so a single bit goes to the selected UCC.
    // Selects rotate from const_min to const_max: 1, 2, 3, 4, then 1 again, which spreads the
    // spare bits over the four transparent UCCs.
    UINT32 v = (qe_tsa.const_next << 5) | qe_tsa_siram_last(si, i);
    qe_tsa.const_next = qe_tsa.const_next >= qe_tsa.const_max ? qe_tsa.const_min
                                                              : qe_tsa.const_next + 1;
    return v;
}

// Writes a port's entries into the area being prepared, without copy or flip.
UINT32 write_entries(UINT32 si, UINT32 si_count, UINT32 speed, UINT32 i0, UINT32 ch)
{
    if (speed < TSA_SPEED_64K || speed > TSA_SPEED_HYPER)
        return 0;
    // An idle port keeps its entries and their bit widths, so the time slots of the ports behind
    // it stay where they are; just the MCC flag and channel are left out.
    bool idle = ch == QE_TSA_NO_CHAN;
    UINT32 n = 0;
    auto L = [&](UINT32 i) { return qe_tsa_siram_last(si, i); };
    auto one = [&](UINT32 i, UINT32 tx, UINT32 rx) {
        qe_tsa_siram_entry(si, i, tx, rx);
        n++;
    };
    switch (speed) {
    case TSA_SPEED_64K: {
        // Bits 2 to 4 hold the count less one: 0x1C gives 8 bits. Channel 2 without LAST becomes
        // 0x801C | 0x40 = 0x805C.
        UINT32 v = idle ? (0x001Cu | L(i0)) : (0x801Cu | ch << 5 | L(i0));
        one(i0, v, v);
        break;
    }
    case TSA_SPEED_56K: {
        UINT32 v = idle ? (0x0018u | L(i0)) : (0x8018u | ch << 5 | L(i0));
        one(i0, v, v);
        // 7 data bits (0x18) and 1 spare bit make up the full 8-bit slot.
        UINT32 s = spare_entry(si, i0 + 1);
        one(i0 + 1, s, s);
        break;
    }
    case TSA_SPEED_48K: {
        // 1 spare bit, 6 data bits (0x14) and 1 spare bit fill the slot. The spare entries draw
        // from the rotation on every write, so enabling a port again can pick other UCCs.
        UINT32 s = spare_entry(si, i0);
        one(i0, s, s);
        UINT32 v = idle ? (0x0014u | L(i0 + 1)) : (0x8014u | ch << 5 | L(i0 + 1));
        one(i0 + 1, v, v);
        s = spare_entry(si, i0 + 2);
        one(i0 + 2, s, s);
        break;
    }
    default: {  // HSL and HYPER: one entry per time slot
        UINT32 sct = qeGetSuperChTbl();
        for (UINT32 k = 0; k < si_count; k++) {
            UINT32 i = i0 + k;
            if (idle) {
                one(i, 0x001Cu | L(i), 0x001Cu | L(i));
                continue;
            }
            // Each slot of a superchannel has its own transmit channel. With ch = 4, HSL uses 4,
            // 8, 9, 10 and so on, while HYPER uses 4, 6, 8. hwTsaDefineChan must reserve ranges
            // that cover this: count + 3 and 2 * count channels.
            UINT32 x = k == 0 ? ch : (speed == TSA_SPEED_HSL ? ch + 3 + k : ch + 2 * k);
            // The superchannel table leads from each slot's channel back to the port's first
            // channel, stored from bit 6 upward.
            if (sct != 0)
                plat_reg_write16(sct + 2 * (x & 0xFFu), (UINT16)(ch << 6));
            UINT32 tx, rx;
            if (k == 0) {
                tx = 0xA002u | ch << 5 | L(i);
                rx = (speed == TSA_SPEED_HSL ? 0xA002u : 0x8002u) | ch << 5 | L(i);
            } else {
                // Transmit names the slot's own channel x, whereas receive names the port's first
                // channel ch in every slot.
                tx = 0xA01Cu | (x & 0xFFu) << 5 | L(i);
                rx = (speed == TSA_SPEED_HSL ? 0xA01Cu : 0x8002u) | ch << 5 | L(i);
            }
            one(i, tx, rx);
        }
        break;
    }
    }
    return n;
}

// The copy of the area in use may lack a LAST move whose flip never completed: LAST goes on
// si_last and on no other allocated entry.
void fix_last(UINT32 si)
{
    const QE_MCCSI *m = &qe_tsa.mccsi[si];
    bool second = writes_second(si);
    for (UINT32 i = 0; i < m->si_next && i < QE_SIRT_ENTRIES; i++) {
        // Exactly one entry may end the table: a stale LAST further up would cut off the ports
        // behind it, and a missing one would let the SI run on past si_last.
        UINT32 want = i == m->si_last ? SIRAM_LAST : 0;
        for (int rx = 0; rx < 2; rx++) {
            UINT32 a = table(si, second, rx) + 2 * i;
            UINT32 v = plat_reg_read16(a);
            if ((v & SIRAM_LAST) != want)
                plat_reg_write16(a, (UINT16)((v & ~SIRAM_LAST) | want));
        }
    }
}

// After the entries are in the idle area: the SI switches to it at a frame boundary.
void flip(UINT32 si)
{
    // Before routing is enabled the entries went straight into the first area, so there is nothing
    // to switch.
    if (!qe_tsa.enabled)
        return;
    // The routing entries must have reached the SI before the command does, or it could switch to
    // a half-written table.
    barrier();
    plat_reg_write8(si_regs(si) + QE_SI_CMDR_H, SICMDR_FLIP);
    barrier();
    g_last_flip = qe_tsa_siram_wait(si);
}

// Wait condition for rko_task_wait, with the SI number carried in the key pointer. It gives 0 once
// the command register has cleared and 1 while the flip is pending.
UINT32 flip_done(void *key, UINT32)
{
    UINT32 si = (UINT32)(uintptr_t)key;
    return plat_reg_read8(si_regs(si) + QE_SI_CMDR_H) == 0 ? 0 : 1;
}

}  // namespace

extern "C" UINT32 qe_tsa_last_flip(void) { return g_last_flip; }

extern "C" void qe_tsa_si_init(UINT32 si)
{
    UINT32 regs = si_regs(si), ram = si_ram(si), mcc = qeGetMccGeneral(si);
    if (regs == 0 || ram == 0 || mcc == 0) {
        rko_log("qe_tsa_si_init", "Unable to access SI%u information", si + 1);
        return;
    }
    // Routing is stopped before its RAM is overwritten.
    plat_reg_write8(regs + QE_SI_GLMR_H, 0);
    barrier();
    for (UINT32 i = 0; i < QE_SIRT_BYTES / 2; i++)
        plat_reg_write16(ram + 2 * i, SIRAM_INIT);
    barrier();
    qeConfigSIMR(regs);
    // 256 * 128 is 0x8000, which the mask leaves unchanged.
    plat_reg_write16(regs + QE_SI_RSR_H, (256u * 128u) & 0xF000u);
    plat_reg_write32(mcc + QE_MCC_MCCM, 0);
    // Event bits are cleared by writing ones, so this drops old events while the mask above keeps
    // them from interrupting.
    plat_reg_write32(mcc + QE_MCC_MCCE, 0xC00F0000u);
    plat_reg_write32(mcc + QE_MCC_MCCF, 0);
    barrier();
}

extern "C" UINT32 hwTsaInit(void)
{
    memset(&qe_tsa, 0, sizeof qe_tsa);
    mcc0Used = 0;
    g_last_flip = 0;
    qe_tsa.const_min = 1;
    qe_tsa.const_max = 4;
    qe_tsa.const_next = 1;
    QE_MCCSI *m = &qe_tsa.mccsi[0];
    m->chan_min = 0;
    m->chan_max = 255;
    // Starting at 1 makes the first aligned base 2, which leaves channels 0 and 1 for the reserve
    // in hwTsaDefineChan.
    m->chan_next = 1;
    m->local_stream = QE_TSA_LOCAL_STREAM;
    for (UINT32 si = 0; si <= qeGetSiMax(); si++)
        qe_tsa_si_init(si);
    qeSetTDMClks();
    for (UINT32 ucc = 5; ucc <= 8; ucc++)
        uccTransparentActivate(ucc);
    return 0;
}

// Routing entries a port needs: the sub-rates split one slot into several entries, while HSL and
// HYPER take one per slot. For the single-slot speeds count is ignored.
extern "C" UINT32 qe_tsa_si_count(UINT32 speed, UINT32 count)
{
    switch (speed) {
    case TSA_SPEED_64K: return 1;
    case TSA_SPEED_56K: return 2;
    case TSA_SPEED_48K: return 3;
    case TSA_SPEED_HSL:
    case TSA_SPEED_HYPER: return count;
    default:
        rko_log("qe_tsa_si_count", "Unknown speed [0x%X]", speed);
        return 1;
    }
}

extern "C" UINT32 qe_tsa_siram_last(UINT32 si, UINT32 tsa_index)
{
    // Index 0 never gets LAST, because si_last is still 0 until the table is finalized and entry 0
    // would otherwise be marked as its end.
    return tsa_index != 0 && tsa_index == qe_tsa.mccsi[si & 1].si_last ? SIRAM_LAST : 0;
}

extern "C" void qe_tsa_siram_entry(UINT32 si, UINT32 entry, UINT32 tx_value, UINT32 rx_value)
{
    UINT32 regs = si_regs(si), ram = si_ram(si);
    if (regs == 0 || ram == 0) {
        rko_log("qe_tsa_siram_entry", "SI%u - sicommon=0x%08X, siram=0x%08X", si + 1, regs, ram);
        return;
    }
    if (entry >= QE_SIRT_ENTRIES) {
        rko_log("qe_tsa_siram_entry", "entry=0x%x out of bound", entry);
        return;
    }
    // One decision for both directions keeps the transmit and receive words in the same area.
    bool second = writes_second(si);
    plat_reg_write16(table(si, second, false) + 2 * entry, (UINT16)tx_value);
    plat_reg_write16(table(si, second, true) + 2 * entry, (UINT16)rx_value);
    barrier();
}

extern "C" UINT32 qe_tsa_siram_get(UINT32 si, UINT32 entry)
{
    UINT32 regs = si_regs(si), ram = si_ram(si);
    if (regs == 0 || ram == 0) {
        rko_log("qe_tsa_siram_get", "SI%u - sicommon=0x%08X, siram=0x%08X", si + 1, regs, ram);
        return 0;
    }
    if (entry >= QE_SIRT_ENTRIES)
        return 0;
    return plat_reg_read16(table(si, writes_second(si), false) + 2 * entry);
}

extern "C" void qe_tsa_siram_copy(UINT32 si)
{
    UINT32 ram = si_ram(si);
    if (ram == 0)
        return;
    // The source is the area in use, so the idle one becomes an exact copy of the live routing.
    // Any change made to the idle area and not yet flipped is lost.
    bool from_second = uses_second(si);
    for (int rx = 0; rx < 2; rx++) {
        UINT32 src = table(si, from_second, rx), dst = table(si, !from_second, rx);
        for (UINT32 i = 0; i < QE_SIRT_ENTRIES; i++)
            plat_reg_write16(dst + 2 * i, plat_reg_read16(src + 2 * i));
    }
    barrier();
}

extern "C" UINT32 qe_tsa_siram_wait(UINT32 si)
{
    // the SI clears the command at the frame boundary where it switched; a task waits for it
    // in steps of a millisecond rather than spinning
    if (flip_done((void *)(uintptr_t)si, 0) == 0)
        return 0;
    UINT32 st = rko_task_wait(kFlipWaitUs, kFlipCheckUs, flip_done, (void *)(uintptr_t)si, 0);
    // The register is read once more, so success is reported just when the command has really
    // cleared.
    if (st == 0 && flip_done((void *)(uintptr_t)si, 0) == 0)
        return 0;
    rko_log("qe_tsa_siram_wait", "TIMEOUT waiting for SIRAM[%u] shadow flip (SICMDRH=0x%02X)", si,
            plat_reg_read8(si_regs(si) + QE_SI_CMDR_H));
    return TSA_ERR_FLIP_TIMEOUT;
}

extern "C" UINT32 qe_tsa_siram_set(UINT32 si, UINT32 si_count, UINT32 speed, UINT32 tsa_index,
                                   UINT32 mcc_chan)
{
    g_last_flip = 0;
    if (qe_tsa.enabled) {
        // A flip swaps the whole table, and the idle area still holds the routing from before the
        // previous flip. Without the copy, other ports would fall back to that older state.
        qe_tsa_siram_copy(si);
        fix_last(si);
    }
    UINT32 n = write_entries(si, si_count, speed, tsa_index, mcc_chan);
    flip(si);
    return n;
}

extern "C" UINT32 hwTsaDefineChan(UINT32 speed, UINT32 count, UINT32 *mcc, UINT32 *mcc_chan,
                                  TSATDM *tdm, UINT32 *tsa_index)
{
    if (count > 31)
        return TSA_ERR_BAD_SLOT;
    UINT32 n, c, a, s;
    switch (speed) {
    // n is routing entries, c channels, a the alignment of the first channel and s local time
    // slots. An HSL port of 31 slots takes 31 entries, 34 channels from a multiple of 4, and 31
    // slots.
    case TSA_SPEED_HSL: n = count; c = count + 3; a = 4; s = count; break;
    case TSA_SPEED_HYPER: n = count; c = 2 * count; a = 2; s = count; break;
    default: n = qe_tsa_si_count(speed, count); c = 2; a = 2; s = 1; break;
    }
    UINT32 si = 0;
    QE_MCCSI *m = &qe_tsa.mccsi[si];
    // Rounds up to the alignment: chan_next 38 with a = 4 gives 40, with a = 2 it stays 38.
    UINT32 base = (m->chan_next + a - 1) / a * a;
    bool entries_fit = m->si_next + n <= QE_SIRT_ENTRIES;
    bool reserve = false;
    if (!(entries_fit && base + c - 1 <= m->chan_max)) {
        // channel 0 and 1 are held back for one last port of at most two channels
        if (!entries_fit || mcc0Used || c > 2)
            return TSA_ERR_NO_RESOURCES;
        reserve = true;
        base = 0;
    }
    // Last of the checks; the shared counters change only below it, so a refused port uses up
    // nothing.
    if (m->local_ts + s > 128)
        return TSA_ERR_NO_RESOURCES;
    if (reserve)
        mcc0Used = 1;
    else
        m->chan_next = base + c;
    *mcc = si;
    *mcc_chan = base;
    *tsa_index = m->si_next;
    tdm->stream = m->local_stream;
    tdm->min_slot = m->local_ts;
    tdm->max_slot = m->local_ts + s - 1;
    m->local_ts += s;
    UINT32 first = m->si_next;
    if (!qe_tsa.enabled) {
        // The port starts out idle; hwTsaEnablePort later writes its channel into the same
        // entries.
        m->si_next += write_entries(si, n, speed, first, QE_TSA_NO_CHAN);
        return 0;
    }
    // Routing runs: the new entries go behind LAST, so LAST moves to the new port's last entry
    // in the same flip (the SI then reaches them).
    g_last_flip = 0;
    qe_tsa_siram_copy(si);
    // Set before the entries are written, because write_entries takes the LAST bit from si_last.
    // fix_last then removes the bit from the former last entry.
    m->si_last = first + n - 1;
    m->si_next += write_entries(si, n, speed, first, QE_TSA_NO_CHAN);
    m->si_last = m->si_next - 1;
    fix_last(si);
    flip(si);
    // After a timeout the entries, channels and slots remain allocated; the caller just learns
    // that the switch was not confirmed.
    return g_last_flip;
}

extern "C" UINT32 qe_tsa_finalize_siram(UINT32 si)
{
    QE_MCCSI *m = &qe_tsa.mccsi[si];
    // The table is padded to at least two entries, since qe_tsa_siram_last does not mark index 0.
    if (m->si_next == 0) {
        qe_tsa_siram_entry(si, 0, SIRAM_IDLE, SIRAM_IDLE);
        qe_tsa_siram_entry(si, 1, SIRAM_IDLE, SIRAM_IDLE);
        m->si_next = 2;
    } else if (m->si_next == 1) {
        qe_tsa_siram_entry(si, 1, SIRAM_IDLE, SIRAM_IDLE);
        m->si_next = 2;
    }
    if (m->si_next == 0)
        return TSA_ERR_NOT_DEFINED;
    m->si_last = m->si_next - 1;
    UINT32 v = qe_tsa_siram_get(si, m->si_last) | SIRAM_LAST;
    qe_tsa_siram_entry(si, m->si_last, v, v);
    // enabled is still 0 when hwTsaEnable calls this, so entries went to the first area and the
    // copy fills the second; both start out equal.
    qe_tsa_siram_copy(si);
    return 0;
}

extern "C" UINT32 hwTsaEnabled(void)
{
    UINT32 regs = si_regs(0);
    if (regs == 0) {
        rko_log("hwTsaEnabled", "SI%u - sicommon=0x%08X", 1u, regs);
        return 0;
    }
    // Asks the hardware itself and not qe_tsa.enabled.
    return (plat_reg_read8(regs + QE_SI_GLMR_H) & SIGLMR_ENABLE) ? 1 : 0;
}

extern "C" UINT32 hwTsaEnable(void)
{
    if (qe_tsa.enabled)
        return 0;
    for (UINT32 si = 0; si <= qeGetSiMax(); si++) {
        UINT32 regs = si_regs(si), mcc = qeGetMccGeneral(si);
        if (regs == 0 || mcc == 0) {
            rko_log("hwTsaEnable", "SI%u - sicommon=0x%08X, mcc=0x%08X", si + 1, regs, mcc);
            return TSA_ERR_NOT_DEFINED;
        }
        UINT32 st = qe_tsa_finalize_siram(si);
        if (st != 0)
            return st;
        plat_reg_write8(regs + QE_SI_GLMR_H, SIGLMR_ENABLE);
        barrier();
        plat_reg_write32(mcc + QE_MCC_MCCM, 0xC00F0000u);
        plat_reg_write32(mcc + QE_MCC_MCCE, 0xC00F0000u);
        barrier();
        qeEnableMcc();
    }
    // Set after every SI is finalized and started: from here on writes go to the idle area and
    // need a flip.
    qe_tsa.enabled = 1;
    return 0;
}

namespace {

UINT32 port_entries(const TSAPORT *p)
{
    // Slot bounds are inclusive: slots 32 to 35 give 4.
    return qe_tsa_si_count(p->speed, p->comm_tdm.max_slot - p->comm_tdm.min_slot + 1);
}

}  // namespace

extern "C" UINT32 hwTsaEnablePort(UINT32 port_num)
{
    TSAPORT *p = tsaGetPort(port_num);
    if (p == nullptr)
        return TSA_ERR_BAD_PORT;
    qe_tsa_siram_set(p->mcc, port_entries(p), p->speed, p->tsa_index, p->mcc_chan);
    return g_last_flip;
}

extern "C" UINT32 hwTsaDisablePort(UINT32 port_num)
{
    TSAPORT *p = tsaGetPort(port_num);
    if (p == nullptr)
        return TSA_ERR_BAD_PORT;
    // Same entries and widths as on enabling, with the idle pattern in place of the channel. The
    // port keeps its channels for the next enable.
    qe_tsa_siram_set(p->mcc, port_entries(p), p->speed, p->tsa_index, QE_TSA_NO_CHAN);
    return g_last_flip;
}
