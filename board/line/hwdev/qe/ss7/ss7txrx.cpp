// Transmission, completion and reception on a channel's BD rings, the hand-back queue, the
// rescan after a lost work entry, the transmit abort and the global reset.
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/qe_mcc.h"
#include "rko/fmt.h"
#include "rko/klog.h"
#include "rko/mtp1info.h"
#include "rko/qe.h"
#include "rko/qzlog.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"
#include "ss7ring.h"

using namespace ss7;

namespace {

// The owner tag handed to del_head_own when a unit leaves failedRxtxdQue.
const UINT32 kFailedOwner = RKO_ID('S', 'S', '7', 'F');

// Feeds the log entries only. A channel without parameter RAM yields 0, so the log call needs no
// check of its own.
UINT32 lhdr(SS7CPORT *cp, UINT32 field)
{
    UINT32 p = ss7Lev1Pram(cp);
    return p ? plat_reg_read32(p + field) : 0;
}

// Gives the BD at rxComp back to the QE and steps rxComp to the next one. The buffer pointer is
// left alone, so a caller that keeps the frame must install the replacement buffer first; one that
// drops the frame simply reuses the old buffer.
void recycle(SS7_REL_CPORT *rel, SS7_RXBDX *x)
{
    // W marks the end of the ring and is the only bit carried over; the old length and error bits
    // go, ready for the next frame.
    UINT32 w = bd_status(x->pRXBD) & SS7_BD_W;
    bd_set(x->pRXBD, w | SS7_BD_E | SS7_BD_I);
    rel->rxComp = x->ringLink;
}

}  // namespace

// Queues one unit on the port's ring. On 0 the driver holds rxtxd until ss7Lev1TxComplete or
// ss7Lev1CleanupTx returns it; on an error the caller still has it. All refusals come before
// txFree moves, so a refused unit leaves the ring as it was.
extern "C" UINT32 ss7Lev1Tx(SS7CTX *ctx, RXTXD *rxtxd)
{
    if (!valid(ctx) || rxtxd == nullptr)
        return MTP1_ERR_INVALID;
    if (rxtxd->length > MTP1_MAX_SU) {
        mtp1RkoLog("ss7Lev1Tx", "length %u too big", rxtxd->length);
        return MTP1_ERR_TOO_LONG;
    }
    UINT32 port = rxtxd->ifNum;
    SS7CPORT *cp = port_in_use(ctx, port, "port number %u not in use");
    if (cp == nullptr || cp->relcport == nullptr)
        return MTP1_ERR_INVALID;
    SS7_REL_CPORT *rel = cp->relcport;
    SS7_TXBDX *x = rel->txFree;
    UINT32 st = bd_status(x->pTXBD);
    // A BD is free only when the QE has released it and ss7Lev1TxComplete has collected its unit.
    // With 16 BDs, the 17th uncollected unit is refused.
    if ((st & SS7_BD_R) || x->pRxtxd != nullptr)
        return MTP1_ERR_TX_FULL;
    rel->txFree = x->ringLink;
    // rtBDX names the BD being repeated, or is null. The old one is kept aside here and its
    // repetition ended only once the new BD is ready.
    SS7_TXBDX *prevRt = rel->rtBDX;
    rel->rtBDX = nullptr;
    bool repeat = rxtxd->protSpec.protType == RXTXD_PROT_TYPE_SS7 &&
                  (rxtxd->protSpec.prot.ss7.flags & MTP1_SS7_REPEAT);
    UINT32 status = (st & SS7_BD_W) | (repeat ? 0x4C000000u : 0x1C000000u);
    if (repeat && (cp->mtp1Cfg.flags & MTP1_JTT))
        status |= SS7_BD_JTT;
    if (repeat)
        rel->rtBDX = x;
    SS7_QE_COMM_CTL *q = ctx->qeCommCtl;
    // Bit 0 of ss7mem_flags forces the copy for repeated units, bit 1 for the others.
    UINT32 flag = repeat ? 0x1u : 0x2u;
    UINT32 buf = qe_addr(rxtxd->pData);
    if ((buf & 3u) != 0 || (q->ss7mem_flags & flag) || buf == 0) {
        // the QE takes buffers on word boundaries: the unit goes through the BD's own area
        UINT32 words = (rxtxd->length + 3u) / 4u;
        memcpy(x->sramPayload->bytes, rxtxd->pData, rxtxd->length);
        // Pads the last word with zeros: 5 octets take 2 words, so 3 bytes are cleared; 40 octets
        // fill 10 words and nothing is.
        memset(x->sramPayload->bytes + rxtxd->length, 0, words * 4u - rxtxd->length);
        buf = qe_addr(x->sramPayload->bytes);
        // counted except on boards whose type word starts "QZ7" (they copy as a matter of course)
        SYSINFO *si = sysinfoGet();
        if (si == nullptr || (si->general.sys_id >> 8) != 0x515A37u)
            ctx->stats.unknownTXInt++;
    }
    bd_set_buf(x->pTXBD, buf);
    be_put32(&x->pTXBD->flags_length, status | rxtxd->length);
    fence();
    // Must be set before R goes out below: the QE may finish at once, and ss7Lev1TxComplete takes
    // a null pRxtxd to mean that nothing is waiting.
    x->pRxtxd = rxtxd;
    mtp1LogEntry(port, repeat ? MTP1_EV_TX_RT : MTP1_EV_TX, rxtxd->length, x, rxtxd,
                 lhdr(cp, SS7P_LHDR), lhdr(cp, SS7P_LHDR_TMP), status);
    bd_set(x->pTXBD, status | rxtxd->length | SS7_BD_R);
    if (prevRt != nullptr) {
        // the microcode ends the repetition after the new unit and reports the old BD done
        UINT32 ps = bd_status(prevRt->pTXBD);
        bd_set(prevRt->pTXBD, (ps & ~SS7_BD_REPEAT) | SS7_BD_I);
    } else if (UINT32 p = ss7Lev1Pram(cp)) {
        // Nothing was repeating, so the channel is prompted through its mode register. P goes into
        // the register only; the stored echamr_mode1 stays without it.
        plat_reg_write16(p + SS7P_MODE1, (UINT16)(cp->echamr_mode1 | SS7_MODE1_P));
    }
    ctx->stats.txFrames++;
    cp->txFrames++;
    return 0;
}

// Hands back one finished unit per call, in ring order. The entry only identifies the channel, and
// one entry may stand for several units, so the caller repeats the call with it until it gets
// null.
extern "C" RXTXD *ss7Lev1TxComplete(SS7CTX *ctx, UINT32 entry)
{
    if (!valid(ctx))
        return nullptr;
    if (!(entry & (SS7_INT_UN | SS7_INT_TXB))) {
        mtp1RkoLog("ss7Lev1TxComplete", "TX Complete when no TX interrupt: currInt=0x%08X", entry);
        mtp1LogStop(MTP1_STOP_INT_INVALID, "TX Complete when no TX interrupt");
        return nullptr;
    }
    UINT32 chan = qeMccChanFromInt(ctx->mccNum, entry);
    if (chan >= 256) {
        mtp1RkoLog("ss7Lev1TxComplete", "Invalid Chan (%u) in TX Int entry: currInt=0x%08X", chan,
                   entry);
        mtp1LogStop(MTP1_STOP_INT_INVALID, "Invalid Chan in TX Int entry");
        return nullptr;
    }
    SS7CPORT *cp = ctx->mcc2cport[chan];
    if (cp == nullptr || cp->relcport == nullptr) {
        mtp1RkoLog("ss7Lev1TxComplete", "Channel Number (%u) when NULL SS7CPORT: currInt=0x%08X",
                   chan, entry);
        mtp1LogStop(MTP1_STOP_INT_INVALID, "TX Int entry for a channel without SS7CPORT");
        return nullptr;
    }
    SS7_REL_CPORT *rel = cp->relcport;
    SS7_TXBDX *x = rel->txComp;
    // Either the QE still owns the BD, or txComp has caught up with the units queued.
    if ((bd_status(x->pTXBD) & SS7_BD_R) || x->pRxtxd == nullptr)
        return nullptr;
    // Counted per unit handed back, not per interrupt: an entry that yields three units adds
    // three.
    if (entry & SS7_INT_UN)
        ctx->stats.un_int++;
    if (entry & SS7_INT_TXB)
        ctx->stats.txb_int++;
    RXTXD *r = x->pRxtxd;
    // Clearing this frees the BD for ss7Lev1Tx.
    x->pRxtxd = nullptr;
    rel->txComp = x->ringLink;
    mtp1LogEntry((UINT32)(cp - ss7Lev1CPortTable()->port), MTP1_EV_TXNOTIF, r->length, x, r,
                 lhdr(cp, SS7P_LHDR), lhdr(cp, SS7P_LHDR_TMP), bd_status(x->pTXBD));
    return r;
}

// Returns one aborted unit per call; the caller repeats until null and sets the failure status
// itself.
extern "C" RXTXD *ss7Lev1CleanupTx(SS7CTX *ctx)
{
    if (!valid(ctx))
        return nullptr;
    return static_cast<RXTXD *>(del_head_own(&ctx->failedRxtxdQue, kFailedOwner));
}

// Takes one frame off the ring by swapping its buffer for a fresh one from the port's pool; the
// caller then owns the returned unit. Null means either that no frame is waiting or that one was
// dropped and its BD recycled.
extern "C" RXTXD *ss7Lev1Rx(SS7CTX *ctx, UINT32 entry)
{
    if (!valid(ctx))
        return nullptr;
    UINT32 chan = qeMccChanFromInt(ctx->mccNum, entry);
    SS7CPORT *cp = chan < 256 ? ctx->mcc2cport[chan] : nullptr;
    if (cp == nullptr || cp->relcport == nullptr) {
        mtp1RkoLog("ss7Lev1Rx", "Invalid Channel Number (%u) in RX Interrupt entry: currInt=0x%08X",
                   chan, entry);
        mtp1LogStop(MTP1_STOP_INT_INVALID, "Invalid Channel Number in RX Interrupt entry");
        ctx->stats.unknownRXInt++;
        return nullptr;
    }
    UINT32 port = (UINT32)(cp - ss7Lev1CPortTable()->port);
    SS7_REL_CPORT *rel = cp->relcport;
    SS7_RXBDX *x = rel->rxComp;
    UINT32 st = bd_status(x->pRXBD);
    if (st & SS7_BD_E)
        return nullptr;
    if (!(st & SS7_BD_L)) {
        mtp1RkoLog("ss7Lev1Rx", "RX BD without LAST set!");
        st &= ~SS7_BD_RX_ERRORS;
    }
    UINT32 errs = st & SS7_BD_RX_ERRORS;
    if (errs != 0) {
        mtp1LogEntry(port, MTP1_EV_RXERROR, errs, x, nullptr, st, 0, 0);
        SS7STATS *s = &ctx->stats;
        // One frame may raise several of these counters, but adds just one to consecRxError.
        if (errs & SS7_BD_RX_DPLL) s->dpll_err++;
        if (errs & SS7_BD_RX_LG) s->lg_err++;
        if (errs & SS7_BD_RX_NO) s->noa_err++;
        if (errs & SS7_BD_RX_AB) s->abt_err++;
        if (errs & SS7_BD_RX_CR) s->crc_err++;
        if (errs & SS7_BD_RX_SF) s->sf_err++;
        if (errs & SS7_BD_RX_CD) s->cdlost_err++;
        cp->consecRxError++;
        recycle(rel, x);
        return nullptr;
    }
    cp->consecRxError = 0;
    UINT32 blen = st & SS7_BD_LEN;
    UINT32 len = blen >= 2 ? blen - 2 : 0xFFFFFFFFu;  // 0 or 1: no room for the FCS
    // A frame of 0 or 1 octets has become 0xFFFFFFFF and fails here too, so lg_err counts short
    // frames as well as long ones. A length of 42 gives 40 and passes.
    if (len > SS7_MAX_RX_FRAME || x->pRxtxd == nullptr) {
        ctx->stats.lg_err++;
        mtp1LogEntry(port, MTP1_EV_RXERROR, blen, x, nullptr, st, 0, 0);
        recycle(rel, x);
        return nullptr;
    }
    // The replacement is obtained before the frame is given up, so the BD is never without a
    // buffer. With no pool, or an empty one, the frame is lost and its buffer reused.
    RXTXD *repl = cp->mtp1Cfg.rxpool != nullptr ? rxtxd_allocate(cp->mtp1Cfg.rxpool) : nullptr;
    if (repl == nullptr) {
        ctx->stats.cdlost_err++;
        mtp1LogEntry(port, MTP1_EV_NOMEMORY, len, x, nullptr, st, 0, 0);
        recycle(rel, x);
        return nullptr;
    }
    RXTXD *r = x->pRxtxd;
    r->length = len;
    r->ifNum = port;
    mtp1LogEntry(port, MTP1_EV_RXNOTIF, len, x, r, lhdr(cp, SS7P_LHDR), lhdr(cp, SS7P_LHDR_TMP),
                 st);
    x->pRxtxd = repl;
    // The new address must be in the BD before recycle lets the QE fill it.
    bd_set_buf(x->pRXBD, qe_addr(repl->pData));
    recycle(rel, x);
    ctx->stats.rxFrames++;
    cp->rxFrames++;
    return r;
}

// Makes up one transmit and one receive entry for each channel in use, as if both had interrupted,
// and returns how many pairs it wrote. Both arrays need space for room entries; channels beyond
// that are left out.
extern "C" UINT32 ss7Lev1Rescan(SS7CTX *ctx, UINT32 *txEntries, UINT32 *rxEntries, UINT32 room)
{
    if (!valid(ctx))
        return 0;
    // Cleared before the walk, so a loss reported meanwhile sets it again and leads to another
    // rescan.
    ctx->workLost = 0;
    UINT32 n = 0;
    for (UINT32 c = 0; c < 256 && n < room; c++) {
        if (ctx->mcc2cport[c] == nullptr)
            continue;
        // The channel number sits from bit 6 up: channel 2 contributes 0x80.
        txEntries[n] = SS7_INT_V | c << 6 | SS7_INT_TXB;
        rxEntries[n] = SS7_INT_V | c << 6 | SS7_INT_RXF;
        n++;
    }
    return n;
}

// Stops the port's transmitter and empties its ring. The units are not returned here; they come
// back later through ss7Lev1CleanupTx.
extern "C" UINT32 ss7Lev1TxAbort(SS7CTX *ctx, UINT32 port)
{
    if (!valid(ctx)) {
        mtp1RkoLog("ss7Lev1TxAbort", "invalid SS7 context [0x%08X]", (UINT32)(uintptr_t)ctx);
        return MTP1_ERR_INVALID;
    }
    SS7CPORT *cp = port_in_use(ctx, port, "port %u not in use");
    if (cp == nullptr || cp->relcport == nullptr)
        return MTP1_ERR_INVALID;
    const TSAPORT *t = cp->tsaport;
    // The stop comes first, so that the QE is not working through BDs while they are reset.
    qeSetMccCommand("ss7Lev1TxAbort", cmd_word(t->mcc, t->mcc_rel_chan, SS7_CMD_STOP_TX));
    tx_ring_reset(ctx, cp->relcport);
    // Puts the QE's own BD pointer back at the ring's base, where the driver starts again too.
    if (UINT32 xp = ss7Lev1XtraPRam(cp))
        plat_reg_write16(xp + MCCX_TBPTR, plat_reg_read16(xp + MCCX_TBASE));
    if (UINT32 p = ss7Lev1Pram(cp)) {
        plat_reg_write32(p + SS7P_TCRC, 0);
        plat_reg_write32(p + SS7P_TSTATE, (ctx->qeCommCtl->ss7mem_flags & 1u)
                                              ? hwMemTstateQeComm() : hwMemTstateDram());
    }
    mtp1LogEntry(port, MTP1_EV_TXABORT, 0, nullptr, nullptr, 0, 0, 0);
    return 0;
}

// Masks the MCC's interrupts, rebuilds the shared tables, then bounces each port in use on this
// context before unmasking.
extern "C" UINT32 ss7Lev1Reset(SS7CTX *ctx)
{
    if (!valid(ctx))
        return MTP1_ERR_INVALID;
    mtp1LogEntry(0, MTP1_EV_LV1RESET, ctx->mccNum, nullptr, nullptr, 0, 0, 0);
    char text[80];
    rko_snformat(text, sizeof text, "SS7 level-1 driver [MCC %u] Global Reset", ctx->mccNum + 1);
    mtp1RkoLog("ss7Lev1Reset", "%s", text);  // the kernel log and event 29
    rko_alarm(text, 3, 0x4100);
    UINT32 gen = qeGetMccGeneral(ctx->mccNum);
    mtp1LogEntry(0, MTP1_EV_DIS_MCC, ctx->mccNum, nullptr, nullptr, 0, 0, 0);
    // Masked first, so no interrupt is raised from tables that are being rebuilt.
    plat_reg_write32(gen + QE_MCC_MCCM, 0);
    plat_reg_write32(gen + QE_MCC_MCCE, SS7_MCCE_ALL);
    ctx->SS7Flags = 0;
    // every channel group of the board, as enabling the MCC does (SS7 channels reach 254)
    for (UINT32 g = 0; g < qzspec_mcc_getGroups(); g++)
        qeSetMccCommand("ss7Lev1Reset", cmd_word(ctx->mccNum, g * 32u, SS7_CMD_INIT_FIFOS));
    // Tables and globals must be fresh before the bounces below restart channels that use them.
    init_tables(ctx);
    init_globals(ctx);
    SS7CPORT_TBL *t = ss7Lev1CPortTable();
    // Ports count from 1, and those belonging to another context are left alone.
    for (UINT32 p = 1; t != nullptr && p <= SS7_PORTS; p++) {
        SS7CPORT *cp = &t->port[p];
        if (!(cp->flags & SS7_CPORT_INUSE) || cp->ss7ctx != ctx)
            continue;
        mtp1LogEntry(p, MTP1_EV_BOUNCE, 0x31524553u, nullptr, nullptr, 0, 0, 0);
        ss7Lev1BounceChannel(ctx, p);
    }
    // Clears events raised during the restart, which would otherwise interrupt as soon as the mask
    // opens.
    plat_reg_write32(gen + QE_MCC_MCCE, SS7_MCCE_ALL);
    plat_reg_write32(gen + QE_MCC_MCCM, SS7_MCCE_ALL);
    fence();
    return 0;
}
