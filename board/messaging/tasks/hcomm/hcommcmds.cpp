// The console set "hcomm": the host link's context, statistics, channels, control block and
// ring entries, read through the console's memory access so that they also work on a snapshot.
#include <stddef.h>
#include <string.h>

#include "hcomm.h"
#include "plat/be.h"
#include "rko/cmd.h"
#include "rko/rkoctx.h"
#include "rko/vsock.h"

namespace {

// The three blocks every command starts from; released by the destructor.
struct Blocks {
    // Each pointer stays null until its block has been obtained. The destructor tests exactly
    // that, so a constructor that returns early still gives back what it had taken.
    RKOCTX *ctx = nullptr;
    HCOMM_CTL *hcomm = nullptr;
    RESCTX *res = nullptr;
    HCOMMPRIV *priv = nullptr;
    // Becomes true only after all three identifiers have matched. A command must test it before it
    // uses any pointer here, because after a failed step the later ones are null and the last one
    // fetched may hold the wrong block.
    bool ok = false;
    // Follows the chain context, rkohbus, pResource, pResPrivate. Each address is read from the
    // block fetched before it, so an identifier has to match before the next pointer is followed.
    // The first failure prints one message and leaves ok false.
    Blocks()
    {
        ctx = static_cast<RKOCTX *>(cmdGetRkoctx());
        // The short-circuit order matters: rkohbus is read only from a context that exists, and
        // hcommId only after the fetch succeeded. When just the identifier is wrong, hcomm stays
        // set, so the destructor still releases it.
        if (ctx == nullptr || ctx->rkohbus == nullptr ||
            (hcomm = static_cast<HCOMM_CTL *>(cmdGetMem(ctx->rkohbus, sizeof(HCOMM_CTL)))) ==
                nullptr || hcomm->hcommId != HCOMM_CTL_ID) {
            cmdPrintf("Unable to access HCOMM control context\n");
            return;
        }
        res = hcomm->pResource != nullptr
                  ? static_cast<RESCTX *>(cmdGetMem(hcomm->pResource, sizeof(RESCTX)))
                  : nullptr;
        if (res == nullptr || res->resId != RES_ID) {
            cmdPrintf("Unable to access HCOMM resource\n");
            return;
        }
        priv = res->pResPrivate != nullptr
                   ? static_cast<HCOMMPRIV *>(cmdGetMem(res->pResPrivate, sizeof(HCOMMPRIV)))
                   : nullptr;
        if (priv == nullptr || priv->statId != HCOMM_STAT_ID) {
            cmdPrintf("Unable to access HCOMM private control context\n");
            return;
        }
        ok = true;
    }
    // Releases in the reverse order of the fetches, including a block whose identifier did not
    // match.
    ~Blocks()
    {
        if (priv)
            cmdGetDone(priv);
        if (res)
            cmdGetDone(res);
        if (hcomm)
            cmdGetDone(hcomm);
        if (ctx)
            cmdGetDone(ctx);
    }
};

// Gives the 32-bit board address to print for a pointer. The cast only removes const for
// cmdResolveAddr; nothing is written through the pointer.
UINT32 addrOf(const void *p)
{
    return cmdResolveAddr(const_cast<void *>(p));
}

// The running link's own private block, reached through the hcommCtl global instead of the
// console's memory access. The zero options write here, while the listings read through Blocks. It
// is null when there is no control block or no resource, and callers then skip the clearing
// without a message.
HCOMMPRIV *livePriv()
{
    return hcommCtl != nullptr ? hcommPriv(hcommCtl->pResource) : nullptr;
}

// The optional zero flag; false with a message for anything else.
bool zeroFlag(CMDLINE *cl, bool *zero)
{
    *zero = false;
    // tok_cnt includes the command word in curr[0], so an argument exists only from a count of 2.
    if (cl->tok_cnt < 2)
        return true;
    const char *p = cl->curr[1].name;
    if (strcmp(p, "zero") == 0 || strcmp(p, "0") == 0) {
        *zero = true;
        return true;
    }
    cmdPrintf("Invalid parameter: expecting zero|0\n");
    return false;
}

// Asked only after a command has printed its figures, so on a snapshot the listing still appears
// and just the clearing is refused. The clearing would go to livePriv(), which is not the memory
// that was listed.
bool canZero()
{
    if (cmdIsSnapshot(0)) {
        cmdPrintf("Cannot zero statistics when analyzing snapshot.\n");
        return false;
    }
    return true;
}

// Prints the queue's header only. The links are not followed, so the line can be shown even when
// the entries themselves cannot be read.
void showQueue(const char *name, const GPLQ &q)
{
    cmdPrintf("  %-28s head 0x%08X tail 0x%08X count %u peak %u total %u\n", name,
              addrOf(q.head), addrOf(q.tail), q.lcount, q.lpeak, q.ltotal);
}

void hcomm_info(void *)
{
    Blocks b;
    if (!b.ok)
        return;
    char id[8];
    cmdIdToAscii(b.hcomm->hcommId, id);
    // The addresses shown are the pointer values stored in the blocks, such as ctx->rkohbus, and
    // not the places where the console made the blocks readable.
    cmdPrintf("HCOMM Control Context: 0x%08X [%s]\n", addrOf(b.ctx->rkohbus), id);
    cmdPrintf("  Resource:          0x%08X\n", addrOf(b.hcomm->pResource));
    cmdPrintf("  Private block:     0x%08X\n", addrOf(b.res->pResPrivate));
    showQueue("Resource list", b.hcomm->hcommResList);
    showQueue("Socket list", b.hcomm->hcommVsockList);
    cmdPrintf("  Get-time timer:    0x%08X\n", addrOf(b.hcomm->getTimeTimer));
    cmdPrintf("  Check-wrap timer:  0x%08X\n", addrOf(b.hcomm->checkWrapTimer));
    cmdPrintf("  Wrap event:        0x%08X\n", addrOf(b.hcomm->wrapEvent));
    cmdPrintf("  $idle TCB:         0x%08X\n", addrOf(b.hcomm->idleTCB));
    cmdPrintf("  RX pool:           0x%08X\n", addrOf(b.priv->rxPool));
    cmdPrintf("  Service event:     0x%08X\n", addrOf(b.priv->serviceEvent));
    cmdPrintf("  Error event:       0x%08X\n", addrOf(b.priv->errorEvent));
    cmdPrintf("Host Ready: %u\n", b.priv->hostReady);
    // Printed here and not through showQueue because peak and total come from the private block,
    // where hcommTx keeps them. A frame that sendAllQueued takes out and puts back at the head
    // does not raise rxtxdQueTotal again.
    const GPLQ &q = b.priv->rxtxdQue.queue;
    cmdPrintf("  TXs bound for host: head 0x%08X tail 0x%08X count %u peak %u total %u\n",
              addrOf(q.head), addrOf(q.tail), q.lcount, b.priv->rxtxdQuePeak,
              b.priv->rxtxdQueTotal);
}

void hcomm_config(void *)
{
    Blocks b;
    if (!b.ok)
        return;
    const HCOMM_CONFIG &c = b.priv->lvl1Config;
    cmdPrintf("HCOMM Configuration:\n");
    cmdPrintf("  vendor id 0x%04X  device id 0x%04X  command 0x%04X\n", c.vendorId, c.deviceId,
              c.command);
    cmdPrintf("  base class 0x%02X  sub-class 0x%02X  program interface 0x%02X  revision 0x%02X\n",
              c.baseClass, c.subClass, c.progIface, c.revisionId);
    cmdPrintf("  subsystem id 0x%04X  sub-vendor id 0x%04X  interrupt line %u  pin %u\n",
              c.subsystemId, c.subVendorId, c.interLine, c.interPin);
}

void hcomm_status(void *)
{
    Blocks b;
    if (!b.ok)
        return;
    // This is the record that hcommUpdateStatus passes to hcommLev1GetStatus. The command shows
    // what is stored and asks level 1 for nothing new.
    const HCOMM_STATUS &s = b.priv->lvl1Status;
    cmdPrintf("HCOMM Current Status:\n");
    cmdPrintf("  error detect 0x%08X  interrupt status 0x%08X  error capture 0x%08X\n",
              s.errorDetect, s.interStatus, s.errorCapture);
    cmdPrintf("  capture originator 0x%08X  source 0x%08X  count %u\n", s.captureOrig,
              s.captureSource, s.captureCount);
    for (UINT32 i = 0; i < 8; i++)
        cmdPrintf("  capture[%u] 0x%08X\n", i, s.capture[i]);
}

// Puts both directions of one message kind on a line. The widths have to agree with the heading
// printed in hcomm_stats, so change the two together.
void msgRow(const char *name, const HCOMMMSGSTATS &tx, const HCOMMMSGSTATS &rx)
{
    cmdPrintf("  %-11s %10u %8u 0x%08X | %10u %8u 0x%08X\n", name, tx.msgs, tx.errors, tx.lasterror,
              rx.msgs, rx.errors, rx.lasterror);
}

// Shows lastinfo as well, whose meaning depends on the row: for received acknowledgements it is
// the entry's key, for sent ones the code that was to be delivered, and for transmits a frame
// handle or the tag of a driver message.
void wdRow(const char *name, const HCOMMMSGSTATS &s)
{
    cmdPrintf("  %-11s %10u %8u 0x%08X 0x%08X\n", name, s.msgs, s.errors, s.lasterror, s.lastinfo);
}

void hcomm_stats(void *arg)
{
    bool zero;
    // The argument is checked before any block is fetched, so a mistyped word yields only the
    // parameter message.
    if (!zeroFlag(static_cast<CMDLINE *>(arg), &zero))
        return;
    Blocks b;
    if (!b.ok)
        return;
    cmdPrintf("HCOMM Resource Statistics:\n");
    cmdPrintf("  transmitted %u (%u bytes), transmit errors %u, last 0x%08X\n", b.res->txFrames,
              b.res->txBytes, b.res->txFail, b.res->txFailLastReason);
    cmdPrintf("  received %u (%u bytes), receive errors %u, last 0x%08X\n", b.res->rxFrames,
              b.res->rxBytes, b.res->rxDrop, b.res->rxDropLastReason);
    const HCOMMSTATS &s = b.priv->stats;
    cmdPrintf("HCOMM Message Statistics:\n");
    cmdPrintf("  %-11s %10s %8s %10s | %10s %8s %10s\n", "", "TX msgs", "errors", "last error",
              "RX msgs", "errors", "last error");
    msgRow("READY- REQ", s.ready.tx.request, s.ready.rx.request);
    msgRow("READY- ACK", s.ready.tx.ack, s.ready.rx.ack);
    msgRow("SEND - REQ", s.send.tx.request, s.send.rx.request);
    msgRow("SEND - ACK", s.send.tx.ack, s.send.rx.ack);
    msgRow("TIME - REQ", s.time.tx.request, s.time.rx.request);
    msgRow("TIME - ACK", s.time.tx.ack, s.time.rx.ack);
    msgRow("UNKN - REQ", s.unknown.tx.request, s.unknown.rx.request);
    msgRow("UNKN - ACK", s.unknown.tx.ack, s.unknown.rx.ack);
    cmdPrintf("HCOMM WD Statistics:\n");
    wdRow("TX results", s.wd.tx);
    // Counts every entry taken from the ring, bare signals and refused entries included, so it can
    // exceed the message rows above. One socket frame, one acknowledgement and one signal from the
    // host make 3 here but only 1 in each of the two SEND rows.
    wdRow("RX results", s.wd.rx);
    wdRow("TX ACKs", s.wd.txack);
    wdRow("RX ACKs", s.wd.rxack);
    // Clears the message and work-descriptor tables only. The frame and byte totals printed first
    // belong to the resource and keep running.
    if (zero && canZero()) {
        if (HCOMMPRIV *live = livePriv())
            memset(&live->stats, 0, sizeof live->stats);
    }
}

void hcomm_errors(void *arg)
{
    bool zero;
    if (!zeroFlag(static_cast<CMDLINE *>(arg), &zero))
        return;
    Blocks b;
    if (!b.ok)
        return;
    const HCOMMLVL1ERRORS &e = b.priv->lvl1Errors;
    // Pairs each counter's value with its printed name; a counter added to HCOMMLVL1ERRORS needs
    // its own row here to be shown. The capture fields come out in decimal, unlike in
    // hcomm_status: an originator of 16 reads 16 here and 0x00000010 there.
    struct Row {
        const char *name;
        UINT32 value;
    } rows[] = {{"statusErrors", e.statusErrors}, {"statusLastError", e.statusLastError},
                {"parity", e.parity}, {"txSystem", e.txSystem},
                {"rxMasterAbort", e.rxMasterAbort}, {"rxTargetAbort", e.rxTargetAbort},
                {"txTargetAbort", e.txTargetAbort}, {"masterParity", e.masterParity},
                {"multiple", e.multiple}, {"fatalTimeout", e.fatalTimeout}, {"abort", e.abort},
                {"noMap", e.noMap}, {"status", e.status}, {"nonCfg", e.nonCfg},
                {"illegalCfg", e.illegalCfg}, {"cfgInvAddr", e.cfgInvAddr},
                {"outTimeout", e.outTimeout}, {"msgSize", e.msgSize}, {"ioSize", e.ioSize},
                {"cfgSize", e.cfgSize}, {"cfgInvEp", e.cfgInvEp}, {"ioInvEp", e.ioInvEp},
                {"outAddr", e.outAddr}, {"ioInvAddr", e.ioInvAddr},
                {"captureOrig", e.captureOrig}, {"captureSource", e.captureSource},
                {"captureCount", e.captureCount}};
    cmdPrintf("HCOMM Level-1 Errors:\n");
    for (const Row &r : rows)
        cmdPrintf("  %-16s %u\n", r.name, r.value);
    for (UINT32 i = 0; i < 8; i++)
        cmdPrintf("  capture[%u]       0x%08X\n", i, e.capture[i]);
    // The whole record is cleared, so the captured words and the last status error go together
    // with the counters.
    if (zero && canZero()) {
        if (HCOMMPRIV *live = livePriv())
            memset(&live->lvl1Errors, 0, sizeof live->lvl1Errors);
    }
}

// Joins two sources: owner and pool come from the socket, the counts from the channel table in the
// private block. Two sockets on the same channel would therefore show the same counts.
void hcomm_rxchan(void *arg)
{
    bool zero;
    if (!zeroFlag(static_cast<CMDLINE *>(arg), &zero))
        return;
    Blocks b;
    if (!b.ok)
        return;
    cmdPrintf("Chan   VSOCK    Owner    Rx Pool  | Received    Orphan     CurrQue   TotalQue\n");
    // The extra element stands for all channels from HBUS_NUM_CHANNELS up, which share the last
    // table entry just as in chanEntry(). With 256 channels, a socket on channel 300 marks
    // seen[256].
    bool seen[HBUS_NUM_CHANNELS + 1] = {};
    UINT32 lines = 0;
    // the sockets on "HBUS", then every other channel that has counts
    VSOCKCTX *vs = static_cast<VSOCKCTX *>(b.res->vsockQue.head);
    // The guard ends the walk after 1024 sockets, so a list that loops back on itself cannot hold
    // the console.
    for (UINT32 guard = 0; vs != nullptr && guard < 1024; guard++) {
        VSOCKCTX *v = static_cast<VSOCKCTX *>(cmdGetMem(vs, sizeof(VSOCKCTX)));
        if (v == nullptr)
            break;
        UINT32 chan = v->demuxAddr.demuxAddr[0].demuxValue;
        const HCOMMRXCHAN &c = b.priv->rxch_area.chan[chan < HBUS_NUM_CHANNELS ? chan : HBUS_NUM_CHANNELS];
        // The text for a socket without an owner, or whose task block cannot be read. It is padded
        // to the column's eight characters.
        char owner[TCB_NAME_LEN + 1] = " NONE   ";
        TCB *t = v->ownerTCB != nullptr ? static_cast<TCB *>(cmdGetMem(v->ownerTCB, sizeof(TCB))) : nullptr;
        if (t != nullptr) {
            // The name is copied with a fixed length, so the terminator has to be written by hand
            // before the name is printed as a string.
            memcpy(owner, t->taskname, TCB_NAME_LEN);
            owner[8] = 0;
            cmdGetDone(t);
        }
        cmdPrintf("%4u 0x%08X %-8s 0x%08X | %10u %10u %10u %10u\n", chan, addrOf(vs), owner,
                  addrOf(v->rxPool), c.stats.received, c.stats.orphan,
                  c.pendRXQue.queue.lcount, c.totalHeld);
        seen[chan < HBUS_NUM_CHANNELS ? chan : HBUS_NUM_CHANNELS] = true;
        lines++;
        // The link must be read before cmdGetDone, after which v may no longer be used. vs holds
        // the board address, v the readable view of it.
        VSOCKCTX *next = static_cast<VSOCKCTX *>(v->vsockList.flink);
        cmdGetDone(v);
        vs = next;
    }
    for (UINT32 i = 0; i <= HBUS_NUM_CHANNELS; i++) {
        const HCOMMRXCHAN &c = b.priv->rxch_area.chan[i];
        // Skips channels already shown with a socket and those with nothing to tell. A channel
        // without a socket still appears if it has refused frames or is holding some.
        if (seen[i] || (c.stats.received == 0 && c.stats.orphan == 0 && c.totalHeld == 0))
            continue;
        cmdPrintf("%4s %-10s %-8s %-10s | %10u %10u %10u %10u\n",
                  i == HBUS_NUM_CHANNELS ? "256+" : "", "", "", "", c.stats.received,
                  c.stats.orphan, c.pendRXQue.queue.lcount, c.totalHeld);
        lines++;
    }
    if (lines == 0)
        cmdPrintf("No HCOMM channels currently defined\n");
    if (zero && canZero()) {
        // Only received and orphan are reset. The queue count describes frames still waiting, and
        // totalHeld keeps its value, so a channel that has ever held a frame stays in the listing
        // after a zero.
        if (HCOMMPRIV *live = livePriv())
            for (HCOMMRXCHAN &c : live->rxch_area.chan)
                c.stats.received = c.stats.orphan = 0;
    }
}

void showDir(const char *name, const QZWDLE_DIR &d)
{
    // wdNext is shown both raw and reduced to a ring position by the mask. If the mask were 255,
    // for example, a wdNext of 259 would give ring index 3.
    cmdPrintf("  %s: wdNext %u (ring index %u), ring 0x%08X, payloads 0x%08X\n", name, d.wdNext,
              d.wdNext & QZWD_RING_MASK, addrOf(d.wd), addrOf(d.wd_pl));
    showQueue("free", d.free);
    showQueue("in use", d.inUse);
}

void hcomm_wdctl(void *)
{
    Blocks b;
    if (!b.ok)
        return;
    char id[8];
    cmdIdToAscii(b.priv->wdlectl.ctlid, id);
    cmdPrintf("HCOMM Work Descriptor control [%s]:\n", id);
    showDir("TX", b.priv->wdlectl.tx);
    showDir("RX", b.priv->wdlectl.rx);
}

// The column heading for entryLine, used by both the in-use list and the range list. Keep its
// spacing in step with the format there.
const char *const kEntryBanner =
    "  [entry]  wdid  Ready  Ack  index  srcChan  dstChan  payload  ccode\n";

// Copies one entry into the caller's buffer, which must hold QZWD_ENTRY_SIZE bytes, and releases
// the console's view at once. The index is not checked here: showRing masks it or limits it first.
// On false the callers end the whole listing, so an unreadable ring gives one error and not one
// for each entry.
bool readEntry(const UINT8 *ring, UINT32 i, UINT8 *e)
{
    // Pure address arithmetic; the entry is read only through what cmdGetMem returns.
    const UINT8 *at = ring + i * QZWD_ENTRY_SIZE;
    void *m = cmdGetMem(const_cast<UINT8 *>(at), QZWD_ENTRY_SIZE);
    if (m == nullptr) {
        cmdPrintf("  ERROR: Unable to access WD at address 0x%08X\n", addrOf(at));
        return false;
    }
    memcpy(e, m, QZWD_ENTRY_SIZE);
    cmdGetDone(m);
    return true;
}

void entryLine(UINT32 i, const UINT8 *e)
{
    // The identifier is four characters without a terminator, so a zero is added for %s. The other
    // fields are big-endian words: the bytes 00 00 00 05 print as 5.
    char wdid[5] = {(char)e[0], (char)e[1], (char)e[2], (char)e[3], 0};
    cmdPrintf("  [%05u]  %s    %u     %u   %5u  %7u  %7u  %7u  0x%08X\n", i, wdid,
              be_get32(e + QZWD_OFF_WORKREADY), be_get32(e + QZWD_OFF_MSGACK),
              be_get32(e + QZWD_OFF_INDEX), be_get32(e + QZWD_OFF_SRCCHAN),
              be_get32(e + QZWD_OFF_DSTCHAN), be_get32(e + QZWD_OFF_PAYLOADLEN),
              be_get32(e + QZWD_OFF_CCODE));
}

void entryDetail(const UINT8 *ring, UINT32 i, const UINT8 *e)
{
    char wdid[5] = {(char)e[0], (char)e[1], (char)e[2], (char)e[3], 0};
    // The address is worked out again from ring and index, because e is only the caller's local
    // copy.
    cmdPrintf("  WD[%u] 0x%08X:\n", i, addrOf(ring + i * QZWD_ENTRY_SIZE));
    cmdPrintf("          wdid: [%s]\n", wdid);
    cmdPrintf("     workReady: %u\n", be_get32(e + QZWD_OFF_WORKREADY));
    cmdPrintf("        msgAck: %u\n", be_get32(e + QZWD_OFF_MSGACK));
    cmdPrintf("         index: %u\n", be_get32(e + QZWD_OFF_INDEX));
    cmdPrintf("       srcChan: %u\n", be_get32(e + QZWD_OFF_SRCCHAN));
    cmdPrintf("       dstChan: %u\n", be_get32(e + QZWD_OFF_DSTCHAN));
    cmdPrintf("    payloadLen: %u\n", be_get32(e + QZWD_OFF_PAYLOADLEN));
    cmdPrintf("         ccode: 0x%08X\n", be_get32(e + QZWD_OFF_CCODE));
}

// wdtx / wdrx: the board's own ring or the host's.
void showRing(CMDLINE *cl, bool tx)
{
    // The arguments select one of three listings: none lists the entries in use, "5" shows entry 5
    // in full, "5 p" adds its payload, and "5 9" lists entries 5 to 9. All arguments are checked
    // before any block is fetched.
    const char *dir = tx ? "TX" : "RX";
    UINT32 last = QZWD_RING_ENTRIES - 1;
    UINT32 first = 0, second = 0;
    bool haveFirst = cl->tok_cnt >= 2, haveSecond = cl->tok_cnt >= 3, payload = false;
    if (haveFirst) {
        if (cl->curr[1].type != CMD_TOK_NUMBER) {
            cmdPrintf("Error: expecting numeric index (0..%u)\n", last);
            return;
        }
        first = cl->curr[1].value;
        if (first > last) {
            cmdPrintf("Error: index %u out of range (0..%u)\n", first, last);
            return;
        }
    }
    if (haveSecond) {
        // Tested before the number check, which would refuse the letter. Clearing haveSecond sends
        // the command to the single-entry branch, now with the payload wanted.
        if (strcmp(cl->curr[2].name, "p") == 0) {
            payload = true;
            haveSecond = false;
        } else if (cl->curr[2].type != CMD_TOK_NUMBER) {
            cmdPrintf("Error: invalid maxIndex - expecting numeric index (0..%u) or p\n", last);
            return;
        } else if ((second = cl->curr[2].value) > last) {
            cmdPrintf("Error: maxIndex %u out of range (0..%u)\n", second, last);
            return;
        }
    }
    Blocks b;
    if (!b.ok)
        return;
    const QZWDLE_DIR &d = tx ? b.priv->wdlectl.tx : b.priv->wdlectl.rx;
    UINT8 e[QZWD_ENTRY_SIZE];
    if (!haveFirst) {
        cmdPrintf("HCOMM %s Work Descriptor(s) IN USE:\n", dir);
        cmdPrintf("%s", kEntryBanner);
        for (UINT32 n = 0; n < QZWD_RING_ENTRIES; n++) {
            // Starts at the direction's next position and wraps with the mask, so each entry is
            // visited once, in ring order. In a ring of 8 with wdNext at 6 the order would be 6,
            // 7, 0, 1 and so on up to 5.
            UINT32 i = (d.wdNext + n) & QZWD_RING_MASK;
            if (!readEntry(d.wd, i, e))
                return;
            if (be_get32(e + QZWD_OFF_WORKREADY) != 0)
                entryLine(i, e);
        }
        return;
    }
    if (!haveSecond) {
        cmdPrintf("HCOMM %s Work Descriptor [%u]:\n", dir, first);
        if (!readEntry(d.wd, first, e))
            return;
        entryDetail(d.wd, first, e);
        UINT32 len = be_get32(e + QZWD_OFF_PAYLOADLEN), slot = be_get32(e + QZWD_OFF_INDEX);
        // The payload's place comes from the entry's index field and not from its ring position.
        // Length and slot are whatever the ring memory holds, so both are limited before an
        // address is formed; outside the limits, or with length 0, no payload is shown.
        if (payload && len != 0 && len <= QZWD_PL_MAX && slot < QZWD_SLOTS) {
            const UINT8 *pl = d.wd_pl + slot * QZWD_SLOT_SIZE + QZWD_PL_BANNER;
            // A missing direct pointer ends the command only on a running board. For a snapshot
            // the dump goes ahead through cmdDumpMem.
            if (cmdBoardPtr(addrOf(pl), len) == nullptr && !cmdIsSnapshot(0)) {
                cmdPrintf("ERROR: Unable to access payload at address 0x%08X (len=%u)\n",
                          addrOf(pl), len);
                return;
            }
            cmdPrintf("Message Payload:\n");
            cmdDumpMem(addrOf(pl), len);
        }
        return;
    }
    // The bounds may come in either order: "9 5" lists 5 to 9. Both were checked against the last
    // index, so no wrapping is needed, and both ends are printed.
    UINT32 lo = first < second ? first : second, hi = first < second ? second : first;
    cmdPrintf("%s", kEntryBanner);
    for (UINT32 i = lo; i <= hi; i++) {
        if (!readEntry(d.wd, i, e))
            return;
        entryLine(i, e);
    }
}

void hcomm_wdtx(void *arg) { showRing(static_cast<CMDLINE *>(arg), true); }
void hcomm_wdrx(void *arg) { showRing(static_cast<CMDLINE *>(arg), false); }

void hcomm_timesync(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    Blocks b;
    if (!b.ok)
        return;
    if (cl->tok_cnt < 2) {
        // The period is kept in milliseconds and shown in whole seconds, rounded down: 90500 shows
        // as 90.
        cmdPrintf("Current time sync = %d seconds\n", (int)(b.hcomm->timeSync / 1000));
        return;
    }
    // Zero is refused along with words, as it would leave the timer without a period.
    if (cl->curr[1].type != CMD_TOK_NUMBER || cl->curr[1].value == 0) {
        cmdPrintf("Expecting new time sync value(in seconds)\n");
        return;
    }
    if (cmdIsSnapshot(1))
        return;
    HCOMM_CTL *live = hcommCtl;
    // Without a timer there is nothing to restart, so the command ends without a message and the
    // stored period stays as it was.
    if (live == nullptr || live->getTimeTimer == nullptr)
        return;
    // The timer is stopped before the period changes and then started again, so the new period
    // counts from this moment and not from the end of the old one.
    timer_stop(live->getTimeTimer);
    live->timeSync = cl->curr[1].value * 1000;
    timer_start(live->getTimeTimer, live->timeSync, 1);
    cmdPrintf("Current time sync = %d seconds\n", (int)cl->curr[1].value);
}

const CMD_DETAILS kHelpTx = {{"<index>    = identifier of specific TX WD to display",
                              "<maxIndex> = maximum index of range of TX WDs",
                              "p          = show the payload of the given TX WD",
                              "NO PARAM   = show each TX WD that is currently in use", nullptr}};
const CMD_DETAILS kHelpRx = {{"<index>    = identifier of specific RX WD to display",
                              "<maxIndex> = maximum index of range of RX WDs",
                              "p          = show the payload of the given RX WD",
                              "NO PARAM   = show each RX WD that is currently in use", nullptr}};

// The first row names the set and the KW_END row closes it, so new commands go between them.
// Handlers receive the CMDLINE as a void pointer; those without parameters ignore it.
CMD_KEYWORD hcomm_cmd_set[] = {
    {"hcomm", nullptr, KW_SET, 0, 0, nullptr, "Host Communication Interface Commands", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, hcomm_info, "Show the HCOMM control context.", nullptr},
    {"config", nullptr, KW_CMD, 0, 0, hcomm_config, "Show the level-1 configuration.", nullptr},
    {"status", nullptr, KW_CMD, 0, 0, hcomm_status, "Show the level-1 status.", nullptr},
    {"stats", "[zero|0]", KW_CMD, 0, 0, hcomm_stats, "Show (and zero) the HCOMM statistics.",
     nullptr},
    {"errors", "[zero|0]", KW_CMD, 0, 0, hcomm_errors, "Show (and zero) the level-1 errors.",
     nullptr},
    {"rxchan", "[zero|0]", KW_CMD, 0, 0, hcomm_rxchan, "Show the host channels.", nullptr},
    {"wdctl", nullptr, KW_CMD, 0, 0, hcomm_wdctl, "Show the work-descriptor control block.",
     nullptr},
    {"wdtx", "[<index> [<maxIndex>|p]]", KW_CMD, 0, 0, hcomm_wdtx,
     "Show the board's transmit work descriptors.", &kHelpTx},
    {"wdrx", "[<index> [<maxIndex>|p]]", KW_CMD, 0, 0, hcomm_wdrx,
     "Show the board's receive work descriptors.", &kHelpRx},
    {"timesync", "[ <new sync value in seconds> ]", KW_CMD, 0, 0, hcomm_timesync,
     "Show or change the period of the time request.", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" UINT32 hcomm_cmds(void)
{
    // Only the table is registered here. Each command looks up its blocks when it is run, so a
    // command used before the link exists just reports that it cannot access them.
    cmdAddSet(hcomm_cmd_set);
    return 0;
}
