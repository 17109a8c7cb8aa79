// The SS7 level-1 driver's context of one MCC: BD rings and their extensions, the interrupt
// tables and global parameters, the interrupt handler that moves table entries to the work
// rings, transmission, completion, reception, transmit abort and the global reset.
#include <stddef.h>
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/qe_mcc.h"
#include "rko/fmt.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mtp1info.h"
#include "rko/qe.h"
#include "rko/qzlog.h"
#include "rko/qzspec.h"
#include "rko/svcq.h"
#include "ss7ring.h"

namespace ss7 {

namespace {

// Indexed by MCC number. The interrupt handler finds its contexts here, so an entry must be
// withdrawn before its context is freed.
SS7CTX *g_ctx[2];
// Shared by both MCCs and indexed by port number from 1. The first ss7Lev1Define allocates it, and
// it outlives the contexts because the other MCC's ports may be in it.
SS7CPORT_TBL *g_cports;

const UINT32 kFailedOwner = RKO_ID('S', 'S', '7', 'F');

}  // namespace

UINT32 qe_addr(const void *p) { return hwMemDramPpcToQe(plat_ram_addr(p)); }

// Puts the channel number above bit 6, with channels of MCC 1 moved up by 128. Channel 32 of MCC 0
// gives 0x800 and so 0x1F810800; channel 32 of MCC 1 gives 160 << 6 = 0x2800 and so 0x23A12800,
// each with the pseudo command ORed in.
UINT32 cmd_word(UINT32 mcc, UINT32 relChan, UINT32 pseudo)
{
    if (mcc == 0)
        return (relChan << 6) | 0x1F810000u | pseudo;
    return ((relChan + 128u) << 6) | 0x23A10000u | pseudo;
}

SS7CTX *context(UINT32 mcc) { return mcc < 2 ? g_ctx[mcc] : nullptr; }
// Keeps g_ctx and the copy in MTP1INFO in step; passing null withdraws the context from both.
void set_context(UINT32 mcc, SS7CTX *ctx)
{
    if (mcc < 2)
        g_ctx[mcc] = ctx;
    if (MTP1INFO *info = mtp1InfoGet(); info != nullptr && mcc < 2)
        info->ss7ctx[mcc] = ctx;
}

// free_ctx zeroes the id before it releases the memory, so a context being torn down no longer
// passes this test.
bool valid(const SS7CTX *ctx) { return ctx != nullptr && ctx->id == SS7CTX_ID; }

// A port that belongs to the other MCC's context is treated like an unused one. The fmt string
// must take exactly one argument, the port number.
SS7CPORT *port_in_use(SS7CTX *ctx, UINT32 port, const char *fmt)
{
    SS7CPORT *cp = ss7Lev1CPort(port);
    if (cp == nullptr || !(cp->flags & SS7_CPORT_INUSE) || cp->ss7ctx != ctx) {
        mtp1RkoLog("ss7Lev1", fmt, port);
        return nullptr;
    }
    return cp;
}

// Empties a transmit ring without completing its units here: they move to failedRxtxdQue, and the
// clean-up event later hands them back with MTP1_ERR_TX_ABORTED.
void tx_ring_reset(SS7CTX *ctx, SS7_REL_CPORT *rel)
{
    bool moved = false;
    SS7_TXBDX *x = rel->txRing;
    for (UINT32 i = 0; i < SS7_TX_BDS; i++, x = x->ringLink) {
        if (x->pRxtxd != nullptr) {
            ins_tail_own(x->pRxtxd, &ctx->failedRxtxdQue, kFailedOwner);
            x->pRxtxd = nullptr;
            moved = true;
        }
        // Everything but the wrap bit is dropped, because that bit marks the end of the ring and
        // build_rings sets it just once.
        bd_set(x->pTXBD, bd_status(x->pTXBD) & SS7_BD_W);
        bd_set_buf(x->pTXBD, 0);
    }
    rel->txComp = rel->txFree = rel->txRing;
    rel->rtBDX = nullptr;
    // One trigger per reset is enough, however many units moved, since ss7hwCleanTxService loops
    // until the queue is empty.
    if (moved && ctx->svcStuckTxEvent != nullptr)
        rko_trigger_event(static_cast<TASK_SQE *>(ctx->svcStuckTxEvent));
}

// Units still attached to the ring are reused; the port's pool is asked only for descriptors that
// have none, so arming a ring again does not leak buffers.
void rx_ring_arm(SS7CPORT *cport, SS7_REL_CPORT *rel)
{
    SS7_RXBDX *x = rel->rxRing;
    for (UINT32 i = 0; i < SS7_RX_BDS; i++, x = x->ringLink) {
        UINT32 w = bd_status(x->pRXBD) & SS7_BD_W;
        // Takes the descriptor back from the MCC before its buffer address changes.
        bd_set(x->pRXBD, w);
        if (x->pRxtxd == nullptr && cport->mtp1Cfg.rxpool != nullptr)
            x->pRxtxd = rxtxd_allocate(cport->mtp1Cfg.rxpool);
        if (x->pRxtxd == nullptr) {
            mtp1RkoLog("ss7Lev1", "could not allocate RX RXTXD");
            // This descriptor and any later ones are not armed in this call, while rxComp below
            // still returns to the start of the ring.
            break;
        }
        bd_set_buf(x->pRXBD, qe_addr(x->pRxtxd->pData));
        // The empty bit goes in last, as it gives the descriptor to the MCC, which may then write
        // to the buffer at once.
        bd_set(x->pRXBD, w | SS7_BD_E | SS7_BD_I);
    }
    rel->rxComp = rel->rxRing;
}

void init_tables(SS7CTX *ctx)
{
    SS7_QE_COMM_CTL *q = ctx->qeCommCtl;
    // The counts are in 32-bit entries, hence the factor 4. A table of 8 entries has 32 bytes
    // cleared and gets its wrap mark on entry 7, where drain_table returns to entry 0.
    memset(q->tint, 0, q->tint_count * 4u);
    memset(q->rint0, 0, q->rint0_count * 4u);
    set_word(&q->tint[q->tint_count - 1], SS7_INT_W);
    set_word(&q->rint0[q->rint0_count - 1], SS7_INT_W);
    // The remaining receive tables get the wrap mark on their first entry, which makes each a
    // table of one entry.
    set_word(q->rint1, SS7_INT_W);
    set_word(q->rint2, SS7_INT_W);
    set_word(q->rint3, SS7_INT_W);
    // These indexes must agree with the table pointers that init_globals sets to the table bases;
    // otherwise the handler would look for entries where the MCC does not write them.
    ctx->isrTintNext = ctx->isrRint0Next = 0;
    fence();
}

void init_globals(SS7CTX *ctx)
{
    SS7_QE_COMM_CTL *q = ctx->qeCommCtl;
    UINT32 g = qeGetMccGlobal(ctx->mccNum);
    if (g == 0)
        return;
    // The rxbd_offset and txbd_offset values from build_rings count from this same bd_area base.
    plat_reg_write32(g + MCCG_BASE, qe_addr(q->bd_area));
    plat_reg_write16(g + MCCG_STATE, 0);
    plat_reg_write16(g + MCCG_MRBLR, MTP1_MAX_SU);
    plat_reg_write16(g + MCCG_GRFTHR, 0);
    plat_reg_write16(g + MCCG_GRFCNT, 0);
    plat_reg_write32(g + MCCG_RINTTMP, 0);
    plat_reg_write32(g + MCCG_DATA0, 0);
    plat_reg_write32(g + MCCG_DATA1, 0);
    plat_reg_write32(g + MCCG_TINTTMP, 0);
    // The super-channel table belongs to the time-slot assigner, whose high-speed ports may
    // have been defined before this context: its entries stay.
    plat_reg_write16(g + MCCG_SCTPBASE, (UINT16)qeOffsetSuperChTbl());
    qeSetMcpBase(ctx->mccNum, qeOffsetMccChPram(ctx->mccNum, 0));
    plat_reg_write32(g + MCCG_C_MASK32, 0xDEBB20E3u);
    plat_reg_write16(g + MCCG_XTRABASE, (UINT16)qeOffsetMccChXtra(ctx->mccNum, 0));
    plat_reg_write16(g + MCCG_C_MASK16, 0xF0B8u);
    // Base and current pointer start out equal, which matches isrTintNext being 0; the receive
    // tables below follow the same rule.
    plat_reg_write32(g + MCCG_TINTBASE, qe_addr(q->tint));
    plat_reg_write32(g + MCCG_TINTPTR, qe_addr(q->tint));
    UINT32 *rint[4] = {q->rint0, q->rint1, q->rint2, q->rint3};
    for (UINT32 n = 0; n < 4; n++) {
        plat_reg_write32(g + MCCG_RINTTMP_N(n), 0);
        plat_reg_write32(g + MCCG_RINTBASE_N(n), qe_addr(rint[n]));
        plat_reg_write32(g + MCCG_RINTPTR_N(n), qe_addr(rint[n]));
    }
    fence();
}

namespace {

// Also used by ss7Lev1Define for half-built contexts. The area behind qeCommCtl is left alone, as
// it was obtained from ss7HwQeCommCtl and not allocated with the context.
void free_ctx(SS7CTX *ctx)
{
    if (ctx == nullptr)
        return;
    free_mem(ctx->rxBDXMem);
    free_mem(ctx->txBDXMem);
    ctx->id = 0;
    free_mem(ctx);
}

// Gives each port slot a fixed stretch of the shared BD arrays and ties one extension to each BD.
// If there were 8 receive BDs per slot, slot 1 would own entries 8 to 15, start 1 * 8 * 8 = 64
// bytes after rxOff, and name its last extension 0208.
void build_rings(SS7CTX *ctx)
{
    SS7_QE_COMM_CTL *q = ctx->qeCommCtl;
    SS7_RXBDX *rx = static_cast<SS7_RXBDX *>(ctx->rxBDXMem);
    SS7_TXBDX *tx = static_cast<SS7_TXBDX *>(ctx->txBDXMem);
    UINT32 rxOff = (UINT32)((UINT8 *)q->rxbd - q->bd_area);
    UINT32 txOff = (UINT32)((UINT8 *)q->txbd - q->bd_area);
    for (UINT32 s = 0; s < SS7_PORTS; s++) {
        SS7_REL_CPORT *rel = &ctx->relcport[s];
        rel->rxbd_offset = rxOff + s * SS7_RX_BDS * 8u;
        rel->txbd_offset = txOff + s * SS7_TX_BDS * 8u;
        for (UINT32 i = 0; i < SS7_RX_BDS; i++) {
            SS7_RXBDX *x = &rx[s * SS7_RX_BDS + i];
            x->id = SS7_RXBDX_ID;
            rko_snformat(x->name, sizeof x->name, "%02X%02X", s + 1, i + 1);
            x->pRXBD = &q->rxbd[s * SS7_RX_BDS + i];
            // The modulo closes the ring: the last extension of a slot links back to the first of
            // the same slot, not on to the next port's.
            x->ringLink = &rx[s * SS7_RX_BDS + (i + 1) % SS7_RX_BDS];
        }
        for (UINT32 i = 0; i < SS7_TX_BDS; i++) {
            SS7_TXBDX *x = &tx[s * SS7_TX_BDS + i];
            x->id = SS7_TXBDX_ID;
            rko_snformat(x->name, sizeof x->name, "%02X%02X", s + 1, i + 1);
            x->pTXBD = &q->txbd[s * SS7_TX_BDS + i];
            x->ringLink = &tx[s * SS7_TX_BDS + (i + 1) % SS7_TX_BDS];
            x->sramPayload = q->rt_area != nullptr ? &q->rt_area[s * SS7_TX_BDS + i] : nullptr;
        }
        // The MCC wraps where this bit stands, so it must sit on the same BD whose extension links
        // back to the start.
        bd_set(rx[s * SS7_RX_BDS + SS7_RX_BDS - 1].pRXBD, SS7_BD_W);
        bd_set(tx[s * SS7_TX_BDS + SS7_TX_BDS - 1].pTXBD, SS7_BD_W);
        rel->rxRing = rel->rxComp = &rx[s * SS7_RX_BDS];
        // Equal completion and free pointers are the state of an empty transmit ring, the same one
        // tx_ring_reset restores.
        rel->txRing = rel->txComp = rel->txFree = &tx[s * SS7_TX_BDS];
        rel->rtBDX = nullptr;
    }
}

// Moves the valid entries of one interrupt table to a work ring.
void drain_table(SS7CTX *ctx, UINT32 *table, UINT32 count, UINT32 *next, UINT32 *ring,
                 UINT32 *nextIn, UINT32 *moved, const char *overflow, bool *service)
{
    // Bounds the work to one round of the table, so entries that arrive while it is being drained
    // cannot hold the interrupt handler here.
    for (UINT32 guard = 0; guard < count; guard++) {
        UINT32 *slot = &table[*next];
        UINT32 e = word(slot);
        if (!(e & SS7_INT_V))
            break;
        // The top bit marks a work-ring slot the service event has not taken yet. The handler
        // fills only slots with the bit clear and the service clears them, so each side moves just
        // its own index.
        bool lost = (ring[*nextIn] & 0x80000000u) != 0;
        if (!lost) {
            ring[*nextIn] = e;
            (*moved)++;
            *service = true;
            *nextIn = (*nextIn + 1) % SS7_WORK_SLOTS;
        }
        // Clearing the valid bit returns the entry to the MCC. The last entry must keep its wrap
        // mark, so it is rewritten with that bit instead of 0.
        if (e & SS7_INT_W) {
            set_word(slot, SS7_INT_W);
            *next = 0;
        } else {
            set_word(slot, 0);
            (*next)++;
        }
        if (lost) {
            // the entry is gone: the next service run walks every channel's rings instead
            rko_log_exc("ss7Isr", "%s", overflow);
            ctx->stats.workOverflow++;
            ctx->workLost = 1;
            *service = true;
            // Entries behind this one keep their valid bit and stay in the table for a later run
            // of the handler.
            break;
        }
    }
}

}  // namespace

}  // namespace ss7

using namespace ss7;

extern "C" SS7CPORT_TBL *ss7Lev1CPortTable(void) { return g_cports; }

// A new boot starts without contexts or ports (tests boot many times in one process).
extern "C" void ss7Lev1Forget(void)
{
    // Only the pointers are dropped; the memory behind them is not freed here.
    g_ctx[0] = g_ctx[1] = nullptr;
    g_cports = nullptr;
}

// Builds rings and tables first, then publishes the context, then registers the interrupt handler.
// Each failure undoes the steps taken so far and returns null. The events and the work ring still
// belong to the caller, which must keep them until ss7Lev1Destroy has run.
extern "C" SS7CTX *ss7Lev1Define(SS7CONFIG *cfg, void *svcEvent, void *svcStuckTxEvent,
                                 void *svcRstEvent)
{
    if (cfg == nullptr)
        return nullptr;
    SS7CTX *ctx = static_cast<SS7CTX *>(mem_alloc_z(sizeof(SS7CTX), MEM_TYPE_GENERAL));
    if (ctx == nullptr)
        return nullptr;
    ctx->id = SS7CTX_ID;
    ctx->qeCommCtl = ss7HwQeCommCtl(cfg->mccNum);
    // The real-time area is required here because it is cleared below and build_rings points each
    // transmit extension into it.
    if (ctx->qeCommCtl == nullptr || ctx->qeCommCtl->rt_area == nullptr) {
        free_ctx(ctx);
        return nullptr;
    }
    ctx->mccNum = cfg->mccNum;
    ctx->maxRxTx = cfg->maxRxTx;
    ctx->numChannels = cfg->numChannels;
    ctx->svcEvent = svcEvent;
    ctx->svcStuckTxEvent = svcStuckTxEvent;
    ctx->svcRstEvent = svcRstEvent;
    ctx->workRing = cfg->workRing;
    // Links through the same resLinks fields as the hardware resource's transmit queue, so a unit
    // can be on only one of the two queues at a time.
    gplq_init_own(&ctx->failedRxtxdQue, "SS7LEV1 failed TXs", RKO_ID('!', 't', 'x', 'd'),
                  offsetof(RXTXD, resLinks), offsetof(RXTXD, resLinksOwner));
    SS7_QE_COMM_CTL *q = ctx->qeCommCtl;
    // This area is not freshly allocated and may hold descriptors of an earlier context, so it is
    // cleared before build_rings sets the wrap bits.
    memset(q->rxbd, 0, SS7_PORTS * SS7_RX_BDS * sizeof(FSBD_U32));
    memset(q->txbd, 0, SS7_PORTS * SS7_TX_BDS * sizeof(FSBD_U32));
    memset(q->rt_area, 0, SS7_QE_RT_AREAS * sizeof(SS7_RT_AREA));
    ctx->rxBDXMem = mem_alloc_z(SS7_PORTS * SS7_RX_BDS * sizeof(SS7_RXBDX), MEM_TYPE_GENERAL);
    ctx->txBDXMem = mem_alloc_z(SS7_PORTS * SS7_TX_BDS * sizeof(SS7_TXBDX), MEM_TYPE_GENERAL);
    if (ctx->rxBDXMem == nullptr || ctx->txBDXMem == nullptr) {
        free_ctx(ctx);
        return nullptr;
    }
    build_rings(ctx);
    init_tables(ctx);
    init_globals(ctx);
    for (UINT32 c = 0; c < qeGetMccChCount(); c += 2)
        ss7Lev1ChanDefaults(ctx->mccNum, c);
    // Must come before the registration, because ss7Isr reaches the context only through g_ctx.
    set_context(ctx->mccNum, ctx);
    UINT32 vector = qzspec_mcc_getInterrupt(ctx->mccNum);
    // This one return value of qzspec_mcc_getInterrupt is turned into an error instead of being
    // registered as a vector.
    UINT32 st = vector == 0x0D000023u ? MTP1_ERR_NO_VECTOR
                                      : qe_register_isr(ss7Isr, ctx->mccNum, vector);
    if (st != 0) {
        mtp1RkoLog("ss7Lev1Define", "Error: 0x%08X Registering ISR", st);
        set_context(ctx->mccNum, nullptr);
        free_ctx(ctx);
        return nullptr;
    }
    if (g_cports == nullptr) {
        g_cports = static_cast<SS7CPORT_TBL *>(mem_alloc_z(sizeof(SS7CPORT_TBL), MEM_TYPE_GENERAL));
        if (g_cports == nullptr) {
            mtp1RkoLog("ss7Lev1Define", "Unable to allocate SS7 channel-port array");
            qe_unregister_isr(ctx->mccNum, vector);
            set_context(ctx->mccNum, nullptr);
            free_ctx(ctx);
            return nullptr;
        }
        // The zeroed allocation would leave 0 in these fields, so their starting value of -1 has
        // to be written out.
        for (SS7CPORT &p : g_cports->port)
            p.prevTxBIB = p.prevRxBIB = -1;
    }
    if (MTP1INFO *info = mtp1InfoGet())
        info->ss7cports = g_cports;
    return ctx;
}

extern "C" UINT32 ss7Lev1Enable(SS7CTX *ctx)
{
    if (!valid(ctx))
        return MTP1_ERR_INVALID;
    UINT32 groups = qzspec_mcc_getGroups();
    // One command per group of 32 channels: four groups would give relative channels 0, 32, 64 and
    // 96.
    for (UINT32 g = 0; g < groups; g++)
        qeSetMccCommand("ss7Lev1Enable", cmd_word(ctx->mccNum, g * 32u, SS7_CMD_INIT_FIFOS));
    return 0;
}

namespace {

void disable_mcc(SS7CTX *ctx)
{
    mtp1LogEntry(0, MTP1_EV_DIS_MCC, ctx->mccNum, nullptr, nullptr, 0, 0, 0);
    UINT32 gen = qeGetMccGeneral(ctx->mccNum);
    // Masked before the pending events are cleared, so that an event arriving in between cannot
    // raise an interrupt. Writing ones to MCCE clears the bits.
    plat_reg_write32(gen + QE_MCC_MCCM, 0);
    plat_reg_write32(gen + QE_MCC_MCCE, SS7_MCCE_ALL);
    fence();
    ctx->SS7Flags = 0;
}

}  // namespace

extern "C" UINT32 ss7Lev1Disable(SS7CTX *ctx)
{
    if (!valid(ctx))
        return MTP1_ERR_INVALID;
    // Channels of this context are stopped while the MCC is still unmasked; ports of the other MCC
    // are skipped by the context comparison.
    for (UINT32 p = 1; p <= SS7_PORTS; p++) {
        SS7CPORT *cp = g_cports ? &g_cports->port[p] : nullptr;
        if (cp && (cp->flags & SS7_CPORT_INUSE) && cp->ss7ctx == ctx)
            ss7Lev1DisableChannel(ctx, p);
    }
    disable_mcc(ctx);
    return 0;
}

extern "C" UINT32 ss7Lev1Destroy(SS7CTX *ctx)
{
    if (!valid(ctx))
        return MTP1_ERR_INVALID;
    // The handler is taken out before the context is withdrawn and freed, since it would otherwise
    // read rings and statistics in released memory.
    UINT32 st = qe_unregister_isr(ctx->mccNum, qzspec_mcc_getInterrupt(ctx->mccNum));
    if (st != 0)
        mtp1RkoLog("ss7Lev1Destroy", "Error: 0x%08X Unregistering ISR", st);
    set_context(ctx->mccNum, nullptr);
    free_ctx(ctx);
    return st;
}

extern "C" void ss7Isr(UINT32)
{
    static const char *const kNames[] = {
        "Global receiver overrun (MCC %u)", "Global transmitter underrun (MCC %u)",
        "Transmit interrupt queue overflow (MCC %u)", "Receive interrupt queue [0] overflow (MCC %u)"};
    static const UINT32 kBits[] = {SS7_MCCE_GOV, SS7_MCCE_GUN, SS7_MCCE_TQOV, SS7_MCCE_RQOV0};
    MTP1INFO *info = mtp1InfoGet();
    bool service[2] = {false, false};
    for (UINT32 m = 0; m < 2; m++) {
        SS7CTX *ctx = g_ctx[m];
        if (!valid(ctx))
            continue;
        UINT32 gen = qeGetMccGeneral(m);
        UINT32 ev = plat_reg_read32(gen + QE_MCC_MCCE);
        // Acknowledged before the tables are drained: an entry added meanwhile sets its event
        // again and brings another interrupt, whereas clearing afterwards could wipe out that
        // notice.
        plat_reg_write32(gen + QE_MCC_MCCE, ev);
        SS7_QE_COMM_CTL *q = ctx->qeCommCtl;
        SS7_WORK_RING *wr = ctx->workRing;
        if ((ev & SS7_MCCE_TINT) && wr != nullptr) {
            ctx->stats.TINT++;
            if (info)
                info->isrPktPerf.txCounter++;
            drain_table(ctx, q->tint, q->tint_count, &ctx->isrTintNext, wr->txRing, &wr->txNextIn,
                        &ctx->stats.tevt, "WORK RING: TX overflow", &service[m]);
        }
        if ((ev & SS7_MCCE_RINT0) && wr != nullptr) {
            ctx->stats.RINT0++;
            if (info)
                info->isrPktPerf.rxCounter++;
            drain_table(ctx, q->rint0, q->rint0_count, &ctx->isrRint0Next, wr->rxRing,
                        &wr->rxNextIn, &ctx->stats.revt, "WORK RING: RX overflow", &service[m]);
        }
        // The order must match kBits and kNames, because one index i selects the counter, the bit
        // and the message.
        UINT32 *counts[] = {&ctx->stats.GOV, &ctx->stats.GUN, &ctx->stats.TQOV, &ctx->stats.RQOV0};
        bool global = false;
        for (UINT32 i = 0; i < 4; i++) {
            if (!(ev & kBits[i]))
                continue;
            (*counts[i])++;
            global = true;
            // Logs each kind of error once per context while the counters go on. The message
            // numbers the MCCs from 1, the code from 0.
            if (!(ctx->errorsSeen & kBits[i])) {
                ctx->errorsSeen |= kBits[i];
                rko_log_exc("ss7Isr", kNames[i], m + 1);
            }
        }
        if (global) {
            // A global error silences the MCC here; the reset event then runs ss7hwRstService,
            // which calls ss7Lev1Reset in the owner task.
            plat_reg_write32(gen + QE_MCC_MCCM, 0);
            plat_reg_write32(gen + QE_MCC_MCCE, SS7_MCCE_ALL);
            if (ctx->svcRstEvent != nullptr)
                task_triggerevt(static_cast<TASK_SQE *>(ctx->svcRstEvent));
        }
    }
    for (UINT32 m = 0; m < 2; m++) {
        // A set flag implies a valid context, so g_ctx[m] needs no null test. Triggering after
        // both MCCs are drained gives one event per MCC, however many entries moved.
        if (service[m] && g_ctx[m]->svcEvent != nullptr) {
            task_triggerevt(static_cast<TASK_SQE *>(g_ctx[m]->svcEvent));
            g_ctx[m]->stats.totTriggers++;
        }
    }
}

extern "C" SS7CPORT *ss7Lev1CPort(UINT32 port)
{
    if (port < 1 || port > SS7_PORTS) {
        mtp1RkoLog("ss7Lev1CPort", "invalid port number (%u)", port);
        return nullptr;
    }
    // An unused port gives null without a log line, because ss7CommPortFreed asks about such ports
    // in normal operation.
    if (g_cports == nullptr || !(g_cports->port[port].flags & SS7_CPORT_INUSE))
        return nullptr;
    return &g_cports->port[port];
}

// Returns 0 on failure, which cannot be mistaken for a port since ports count from 1.
extern "C" UINT32 ss7Lev1PortNum(const char *caller, SS7CTX *ctx, UINT32 mccChan)
{
    SS7CPORT *cp = valid(ctx) && mccChan < 256 ? ctx->mcc2cport[mccChan] : nullptr;
    if (cp == nullptr || g_cports == nullptr) {
        mtp1RkoLog("ss7Lev1PortNum", "{%s} MCC [%u] chan %u (rel %u) no SS7CPORT", caller,
                   valid(ctx) ? ctx->mccNum : 0u, mccChan, qeGetMccRelChan(mccChan));
        return 0;
    }
    // The distance from the start of the table is the port number itself: the entry at port[5]
    // gives 5.
    return (UINT32)(cp - g_cports->port);
}

extern "C" UINT32 ss7Lev1Pram(SS7CPORT *cport)
{
    if (cport == nullptr || cport->tsaport == nullptr) {
        mtp1RkoLog("ss7Lev1Pram", "no SS7CPORT or TSA port (0x%08X)", (UINT32)(uintptr_t)cport);
        return 0;
    }
    const TSAPORT *t = cport->tsaport;
    // Both numbers come from the TSA port and are checked before they are used to form an address;
    // 0 tells the caller there is none.
    if (t->mcc >= qeGetMccCount() || t->mcc_rel_chan >= 256) {
        mtp1RkoLog("ss7Lev1Pram", "MCC %u channel %u out of range", t->mcc, t->mcc_rel_chan);
        return 0;
    }
    return qeGetMccChPram(t->mcc, t->mcc_rel_chan);
}

// Makes the same checks as ss7Lev1Pram but yields the channel's extra parameter area, so a change
// to the limits belongs in both.
extern "C" UINT32 ss7Lev1XtraPRam(SS7CPORT *cport)
{
    if (cport == nullptr || cport->tsaport == nullptr) {
        mtp1RkoLog("ss7Lev1XtraPRam", "no SS7CPORT or TSA port (0x%08X)", (UINT32)(uintptr_t)cport);
        return 0;
    }
    const TSAPORT *t = cport->tsaport;
    if (t->mcc >= qeGetMccCount() || t->mcc_rel_chan >= 256) {
        mtp1RkoLog("ss7Lev1XtraPRam", "MCC %u channel %u out of range", t->mcc, t->mcc_rel_chan);
        return 0;
    }
    return qeGetMccChXtra(t->mcc, t->mcc_rel_chan);
}
