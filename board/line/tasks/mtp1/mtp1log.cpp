// The MTP1 information block and its event log: entries in the board-wide ring and the port's
// ring, the merge of a run of receive errors on successive BDs, the triggers that freeze the log
// some entries after a condition, and the MTP1 logging function. Entries are written only in the
// MTP1 owner task.
#include <stdarg.h>
#include <string.h>

#include "rko/fmt.h"
#include "rko/gpmem.h"
#include "rko/gptim.h"
#include "rko/klog.h"
#include "rko/mtp1info.h"
#include "rko/rkoctx.h"

// Records MTP1 events in a board-wide ring and in one ring per port, and freezes them when a
// chosen condition occurs. mtp1InfoCreate makes the block with its log stopped, so mtp1LogRun must
// be called before entries are kept. mtp1LogEntry then fills an entry, puts it in the rings and
// tests the armed triggers; once one has fired, it counts down the remaining entries and calls
// mtp1LogStop. The rings have no lock: mtp1LogEntry turns away callers whose task is not mtp1TCB,
// which therefore has to be set first.
TCB *mtp1TCB;

namespace {

MTP1INFO *g_info;
bool g_in_log;  // the logging function's own entry does not recurse

UINT32 now_ms() { return static_cast<volatile SYSTIME *>(gptim_time())->boot_msecs; }

bool extsn(UINT32 port)
{
    SS7CPORT *cp = port >= 1 && port <= SS7_PORTS && g_info->ss7cports
                       ? &g_info->ss7cports->port[port] : nullptr;
    return cp != nullptr && (cp->mtp1Cfg.flags & MTP1_EXTSN);
}

// Null for port 0, for numbers past SS7_PORTS and while the port table is missing; the triggers
// that read port data test for it.
SS7CPORT *cport(UINT32 port)
{
    if (port < 1 || port > SS7_PORTS || g_info->ss7cports == nullptr)
        return nullptr;
    return &g_info->ss7cports->port[port];
}

void fill(MTP1_LOGENTRY *e, UINT32 port, UINT8 event, const UINT32 param[4], void *bdx,
          RXTXD *rxtxd)
{
    memset(e, 0, sizeof *e);
    e->flags = MTP1_LOGF_NEWEST;
    e->channel = (UINT8)port;
    e->event = event;
    e->timestamp = now_ms();
    memcpy(e->param, param, sizeof e->param);
    e->bdx = bdx;
    // Without frame data, the length, sequence numbers and data bytes stay zero from the memset.
    if (rxtxd != nullptr && rxtxd->pData != nullptr) {
        const UINT8 *d = rxtxd->pData;
        UINT32 n = rxtxd->length;
        // This keeps the address of the data, not of the descriptor. The bytes copied below remain
        // readable in the entry after the buffer has been reused.
        e->rxtxd = rxtxd->pData;
        e->len = n;
        UINT32 from;
        // The extended format has two-byte sequence fields, low byte first, and a six-byte header;
        // the basic one has single bytes and a three-byte header. Each byte is tested against the
        // length, so a short frame reads as zeros. A basic frame of 5 bytes gives bsn d[0], fsn
        // d[1], and data d[3] and d[4].
        if (extsn(port)) {
            e->bsn = (UINT16)((n > 0 ? d[0] : 0) | (n > 1 ? d[1] : 0) << 8);
            e->fsn = (UINT16)((n > 2 ? d[2] : 0) | (n > 3 ? d[3] : 0) << 8);
            from = 6;
        } else {
            e->bsn = n > 0 ? d[0] : 0;
            e->fsn = n > 1 ? d[1] : 0;
            from = 3;
        }
        for (UINT32 i = 0; i < sizeof e->data && from + i < n; i++)
            e->data[i] = d[from + i];
    }
}

// Puts an entry into a ring of `size` entries; the previous newest loses its mark.
MTP1_LOGENTRY *put(MTP1_LOGENTRY *ring, UINT32 size, UINT32 *next, UINT32 *last,
                   const MTP1_LOGENTRY &e)
{
    // The newest mark is a bit stored beside the index, so a last of zero means an empty ring and
    // not entry 0. In a ring of 4 with next at 3, the entry goes to slot 3, last becomes 3 with
    // the mark, and next wraps to 0.
    if (*last & MTP1_LOG_NEWEST)
        ring[*last & ~MTP1_LOG_NEWEST].flags &= (UINT8)~MTP1_LOGF_NEWEST;
    UINT32 i = *next;
    ring[i] = e;
    *last = i | MTP1_LOG_NEWEST;
    *next = (i + 1) % size;
    return &ring[i];
}

// A negative previous value means that no bit has been seen yet, so the first frame is only
// remembered. Starting from -1, the bits 0, 0, 1 give false, false, true.
bool bib_flipped(INT16 *prev, UINT8 bib)
{
    if (*prev < 0) {
        *prev = bib;
        return false;
    }
    bool flipped = *prev != bib;
    *prev = bib;
    return flipped;
}

// The triggers of an entry just written; fires at most one.
void triggers(MTP1_LOG *log, UINT32 port, UINT8 event, MTP1_LOGENTRY *e, MTP1_LOGENTRY *pe,
              UINT32 prev_time, bool had_prev, RXTXD *rxtxd)
{
    UINT32 bit = 0, reason = 0;
    char text[128] = "";
    bool frame = rxtxd != nullptr && rxtxd->pData != nullptr;
    bool ext = extsn(port);
    SS7CPORT *cp = cport(port);
    UINT32 armed = log->trigger;
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x10 is 32. The first entry after a run has no predecessor and cannot fire this.
    if (!bit && (armed & MTP1_TRIG_MCODE) && had_prev && e->timestamp - prev_time >= log->mcode_interval) {
        bit = MTP1_TRIG_MCODE;
        reason = MTP1_STOP_MCODE;
        rko_snformat(text, sizeof text, "interval of %u msecs", log->mcode_interval);
    }
    if (!bit && (armed & MTP1_TRIG_RKOLOG) && event == MTP1_EV_RKO_LOG) {
        bit = MTP1_TRIG_RKOLOG;
        reason = MTP1_STOP_RKOLOG;
        rko_snformat(text, sizeof text, "RKO LOG");
    }
    if (!bit && (armed & MTP1_TRIG_RXSIZE) && event == MTP1_EV_RXNOTIF && frame &&
        rxtxd->length == log->rxsize) {
        bit = MTP1_TRIG_RXSIZE;
        reason = MTP1_STOP_RXSIZE;
        rko_snformat(text, sizeof text, "RX size of %u bytes", log->rxsize);
    }
    if (!bit && (armed & MTP1_TRIG_RXSIOS) && event == MTP1_EV_RXNOTIF && cp && frame) {
        // A link status unit is the header plus one or two status bytes: 4 or 5 bytes in all in
        // basic format, 7 or 8 in extended. The low three bits of the first status byte carry the
        // indication, and 3 is out of service.
        UINT32 lo = ext ? 7 : 4, hi = ext ? 8 : 5, sf = ext ? 6 : 3;
        if (rxtxd->length >= lo && rxtxd->length <= hi && (rxtxd->pData[sf] & 7u) == 3) {
            bit = MTP1_TRIG_RXSIOS;
            reason = MTP1_STOP_RXSIOS;
            rko_snformat(text, sizeof text, "RX SIOS");
        }
    }
    if (!bit && (armed & MTP1_TRIG_RXRECO)) {
        // Fires on the first good frame after a receive error. An error moves the state from clean
        // to errors, the next received frame moves it to success, and there it stays without
        // firing again.
        switch (log->rxreco) {
        case MTP1_RXRECO_CLEAN:
            if (event == MTP1_EV_RXERROR)
                log->rxreco = MTP1_RXRECO_ERRORS;
            break;
        case MTP1_RXRECO_ERRORS:
            if (event == MTP1_EV_RXNOTIF && frame) {
                log->rxreco = MTP1_RXRECO_SUCCESS;
                bit = MTP1_TRIG_RXRECO;
                reason = MTP1_STOP_RXRECO;
                rko_snformat(text, sizeof text, "RX RECO [SUCCESS]");
            }
            break;
        case MTP1_RXRECO_SUCCESS:
            break;
        default:
            // mtp1RkoLog writes an entry of its own, which can reach this switch again with the
            // same bad state; the flag stops it after one level.
            if (!g_in_log)
                mtp1RkoLog("mtp1LogEntry", "Unknown RXRECO state [0x%X]", log->rxreco);
            break;
        }
    }
    // bib_flipped comes last in the condition because it stores the bit it is given. Frames seen
    // while the trigger is not armed, or after an earlier trigger matched, leave the remembered
    // bit alone.
    if (!bit && (armed & MTP1_TRIG_RXFLIBIB) && event == MTP1_EV_RXNOTIF && cp && frame &&
        rxtxd->length > 0 && bib_flipped(&cp->prevRxBIB, (UINT8)(rxtxd->pData[0] >> 7))) {
        bit = MTP1_TRIG_RXFLIBIB;
        reason = MTP1_STOP_RXBIB;
        rko_snformat(text, sizeof text, "RX BIB FLIPPED");
    }
    if (!bit && (armed & MTP1_TRIG_TXFLIBIB) && event == MTP1_EV_TXNOTIF && cp && frame &&
        rxtxd->length > 0 && bib_flipped(&cp->prevTxBIB, (UINT8)(rxtxd->pData[0] >> 7))) {
        bit = MTP1_TRIG_TXFLIBIB;
        reason = MTP1_STOP_TXBIB;
        rko_snformat(text, sizeof text, "TX BIB FLIPPED");
    }
    if (!bit)
        return;
    // The copies in both rings are marked, so the entry that fired can be found in either.
    e->flags |= MTP1_LOGF_TRIGGER;
    if (pe)
        pe->flags |= MTP1_LOGF_TRIGGER;
    log->occurred |= bit;
    rko_snformat(log->trigger_reason, sizeof log->trigger_reason, "%s", text);
    // With a post_count of 3, the log stays open for three more entries, and the third of them
    // stops it with the reason saved here. With 0 it stops at once.
    if (log->post_count != 0) {
        log->post_remaining = log->post_count;
        log->trigger_type = reason;
        return;
    }
    mtp1LogStop(reason, text);
    // Forgets the remembered bits, so that the first frame of the next run is recorded and not
    // compared with one from before the stop.
    if (bit == MTP1_TRIG_RXFLIBIB || bit == MTP1_TRIG_TXFLIBIB)
        mtp1InitCport();
}

}  // namespace

extern "C" UINT32 mtp1InfoCreate(void)
{
    MTP1INFO *info = static_cast<MTP1INFO *>(mem_alloc_z(sizeof(MTP1INFO), MEM_TYPE_GENERAL));
    if (info == nullptr) {
        rko_log("mtp1Startup", "unable to allocate MTP1 Info Structure");
        return MTP1_ERR_NO_MEMORY;
    }
    memcpy(info->mtp1InfoID, MTP1INFO_ID, 8);
    info->log.stopped = MTP1_STOP_TXRESET;  // logging starts when the console orders it
    // The table may not exist yet; mtp1LogEntry asks for it again as long as this is null.
    info->ss7cports = ss7Lev1CPortTable();
    g_info = info;
    rkoctx.rkomtp1info = info;
    return 0;
}

extern "C" MTP1INFO *mtp1InfoGet(void) { return g_info; }

// A new boot starts without the block (tests boot many times in one process).
extern "C" void mtp1InfoForget(void)
{
    g_info = nullptr;
    mtp1TCB = nullptr;
}

// Port 0 or a number out of range goes to the board-wide ring only, as channel 0. Nothing is
// recorded while the log is stopped or before the block exists.
extern "C" void mtp1LogEntry(UINT32 port, UINT8 event, UINT32 param, void *bdx, RXTXD *rxtxd,
                             UINT32 param2, UINT32 param3, UINT32 param4)
{
    if (g_info == nullptr)
        return;
    MTP1_LOG *log = &g_info->log;
    if (log->stopped)
        return;
    TCB *curr = rko_task_getcurr();
    if (curr != mtp1TCB) {
        // This has to be rko_log: mtp1RkoLog would call back into this function and fail the same
        // test again.
        rko_log("mtp1LogEntry", "Curr TCB (0x%08X) != MTP1 TCB (0x%08X)",
                (UINT32)(uintptr_t)curr, (UINT32)(uintptr_t)mtp1TCB);
        return;
    }
    if (g_info->ss7cports == nullptr)
        g_info->ss7cports = ss7Lev1CPortTable();
    bool on_port = port >= 1 && port <= SS7_PORTS;
    MTP1_CHANLOG *cl = on_port ? &log->chan[port] : nullptr;
    // a run of receive errors on successive BDs of one port is one entry
    if (cl && event == MTP1_EV_RXERROR && (cl->last & MTP1_LOG_NEWEST) && bdx != nullptr) {
        MTP1_LOGENTRY *newest = &cl->entry[cl->last & ~MTP1_LOG_NEWEST];
        SS7_RXBDX *prev = static_cast<SS7_RXBDX *>(newest->bdx);
        // The run goes on only if this descriptor directly follows the last one in the ring. For
        // errors on A, B and C, the port's entry ends with A's name in param[0] and C in bdx.
        // Merged errors return here, so they add nothing to the board-wide ring, test no trigger
        // and do not count towards a pending stop.
        if (newest->event == MTP1_EV_RXERROR && prev != nullptr && prev->ringLink == bdx) {
            if (!(newest->flags & MTP1_LOGF_MERGED))
                newest->param[0] = RKO_ID(prev->name[0], prev->name[1], prev->name[2],
                                          prev->name[3]);
            newest->flags |= MTP1_LOGF_MERGED;
            newest->bdx = bdx;
            return;
        }
    }
    // Read before put moves the newest mark, otherwise the interval would be measured from the new
    // entry to itself.
    bool had_prev = (log->last & MTP1_LOG_NEWEST) != 0;
    UINT32 prev_time = had_prev ? log->entry[log->last & ~MTP1_LOG_NEWEST].timestamp : 0;
    const UINT32 params[4] = {param, param2, param3, param4};
    MTP1_LOGENTRY e;
    fill(&e, on_port ? port : 0, event, params, bdx, rxtxd);
    MTP1_LOGENTRY *be = put(log->entry, MTP1_LOG_ENTRIES, &log->next, &log->last, e);
    MTP1_LOGENTRY *pe = cl ? put(cl->entry, MTP1_CHANLOG_ENTRIES, &cl->next, &cl->last, e) : nullptr;
    // After a trigger has fired, no other is tested until mtp1LogRun clears occurred. Entries from
    // all ports count towards the stop, since the countdown belongs to the whole log.
    if (log->occurred == 0) {
        triggers(log, port, event, be, pe, prev_time, had_prev, rxtxd);
        return;
    }
    if (log->post_remaining > 0)
        log->post_remaining--;
    if (log->post_remaining == 0)
        mtp1LogStop(log->trigger_type, log->trigger_reason);
}

// Returns 1 only if this call stopped the log. On a log already stopped it returns 0 and keeps the
// first reason and text. The reason must not be zero, because stopped doubles as the flag.
extern "C" UINT32 mtp1LogStop(UINT32 reason, const char *text)
{
    if (g_info == nullptr)
        return 0;
    MTP1_LOG *log = &g_info->log;
    if (log->stopped)
        return 0;
    log->stopped = reason;
    char keep[sizeof log->stopinfo] = "";
    if (text != nullptr)
        rko_snformat(keep, sizeof keep, "%s", text);
    memcpy(log->stopinfo, keep, sizeof keep);
    return 1;
}

// Empties the rings but keeps the armed triggers and their limits.
extern "C" void mtp1LogRun(void)
{
    if (g_info == nullptr)
        return;
    MTP1_LOG *log = &g_info->log;
    log->trigger_zmsecs = now_ms();
    memset(log->entry, 0, sizeof log->entry);
    memset(log->chan, 0, sizeof log->chan);
    log->next = 0;
    log->last = 0;  // no newest entry: the first one after a run measures no interval
    log->occurred = 0;
    log->post_remaining = 0;
    // Cleared last, after the rings and counters are back at their start.
    log->stopped = 0;
}

extern "C" void mtp1InitCport(void)
{
    SS7CPORT_TBL *t = ss7Lev1CPortTable();
    if (t == nullptr)
        return;
    for (SS7CPORT &p : t->port) {
        p.prevTxBIB = -1;
        p.prevRxBIB = -1;
    }
}

extern "C" void mtp1RkoLog(const char *name, const char *format, ...)
{
    char buf[252];
    va_list ap;
    va_start(ap, format);
    rko_vsnformat(buf, sizeof buf, format, ap);
    va_end(ap);
    // The finished text goes through "%s", so a percent sign in it is not taken as a format again.
    // The event entry made below carries no text, only the fact that a line was logged.
    rko_log(name, "%s", buf);
    g_in_log = true;
    mtp1LogEntry(0, MTP1_EV_RKO_LOG, 0, nullptr, nullptr, 0, 0, 0);
    g_in_log = false;
}
