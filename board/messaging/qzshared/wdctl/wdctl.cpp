// Work-descriptor link, one source for the board and the host driver.
//
// Ring entries are shared with a peer that may be buggy, stale (a board that rebooted under the
// host) or hostile: every entry is copied out word by word once, checked, and only the copy is
// used. Window words are big-endian and go through be.h; workReady is the one word both ends
// write, so it is moved with single 32-bit atomic accesses that order the rest of the entry
// (release when publishing or consuming, acquire when testing).
//
// Lock order wherever both are held: TX, then RX.

#include "wdctl.h"

#include <string.h>

#include "plat/be.h"

// Carries messages between two ends over a shared window that holds, for each direction, a ring of
// descriptors and an array of payload slots. wdTransmit takes a free element, copies the payload
// into the slot of the same number and publishes a descriptor; the peer's wdReceive hands that
// message out with a key, and wdAcknowledge turns the key into an answering descriptor that frees
// the sender's element. An element's listId records which state it is in and changes together with
// its list. Two generation counters make work begun before a disable or re-initialisation
// recognisable afterwards. wdInitCtl must succeed before the other control calls accept the block.
static_assert(sizeof(QZWD_WINDOW) == QZWD_WINDOW_SIZE);
static_assert(offsetof(QZWD_WINDOW, bannerWdH2T) == QZWD_OFF_BANNER_WD_H2T);
static_assert(offsetof(QZWD_WINDOW, wdH2T) == QZWD_OFF_WD_H2T);
static_assert(offsetof(QZWD_WINDOW, bannerWdT2H) == QZWD_OFF_BANNER_WD_T2H);
static_assert(offsetof(QZWD_WINDOW, wdT2H) == QZWD_OFF_WD_T2H);
static_assert(offsetof(QZWD_WINDOW, bannerPlH2T) == QZWD_OFF_BANNER_PL_H2T);
static_assert(offsetof(QZWD_WINDOW, plH2T) == QZWD_OFF_PL_H2T);
static_assert(offsetof(QZWD_WINDOW, bannerPlT2H) == QZWD_OFF_BANNER_PL_T2H);
static_assert(offsetof(QZWD_WINDOW, plT2H) == QZWD_OFF_PL_T2H);
static_assert(offsetof(QZWD_WINDOW, bannerRaw) == QZWD_OFF_BANNER_RAW);
static_assert(offsetof(QZWD_WINDOW, raw) == QZWD_OFF_RAW);
static_assert(offsetof(QZWD_WINDOW, bannerEnd) == QZWD_OFF_BANNER_END);
static_assert(sizeof(QZWD_PL) == QZWD_SLOT_SIZE);
static_assert(sizeof(QZWD) == QZWD_ENTRY_SIZE);
static_assert(offsetof(QZWD, workReady) == QZWD_OFF_WORKREADY);
static_assert(offsetof(QZWD, ccode) == QZWD_OFF_CCODE);
// Ring positions count up without being wrapped and are reduced by this mask on each access, so
// the mask has to be exactly one less than the number of entries.
static_assert(QZWD_RING_MASK + 1 == QZWD_RING_ENTRIES);
// With 4-byte pointers the request block is seven 4-byte fields with no padding.
static_assert(sizeof(void *) != 4 || sizeof(QZWD_RXTXD) == 28);
// wdAllocCtl passes this size to the allocator as a 32-bit value, so it must not be cut short by
// the cast.
static_assert(sizeof(QZWDLE_CTL) < 0xFFFFFFFFu);

namespace {

// Offset of the link fields inside an element; the list helpers get it on each call because they
// work on untyped pointers.
constexpr uint32_t kLinks = offsetof(QZWDLE, links);
// The receive generation is kept to 16 bits because it shares a 32-bit key with the element
// number: generation above, number below.
constexpr uint32_t kGenMask = 0xFFFFu;
constexpr uint32_t kElemMask = 0xFFFFu;

// Lock-site tags, four characters as the trace shows them.
constexpr uint32_t kTagTx1 = QZWD_ID('T', 'X', '-', '1');
constexpr uint32_t kTagTx2 = QZWD_ID('T', 'X', '-', '2');
constexpr uint32_t kTagRx = QZWD_ID('R', 'X', ' ', ' ');
constexpr uint32_t kTagRxAck = QZWD_ID('R', 'X', 'a', 'k');
constexpr uint32_t kTagTx = QZWD_ID('T', 'X', ' ', ' ');
constexpr uint32_t kTagAck = QZWD_ID('A', 'C', 'K', ' ');
constexpr uint32_t kTagEna = QZWD_ID('E', 'N', 'A', ' ');
constexpr uint32_t kTagDisa = QZWD_ID('D', 'I', 'S', 'A');
constexpr uint32_t kTagInit = QZWD_ID('W', 'I', 'N', 'I');
constexpr uint32_t kTagHasWork = QZWD_ID('H', 's', 'W', 'k');

// ---- window access ----

inline uint8_t *entryAt(const QZWDLE_DIR &dir, uint32_t position)
{
    // Position QZWD_RING_ENTRIES lands on entry 0 again, so callers just increment wdNext and
    // never reset it at the end of a lap.
    return dir.wd + QZWD_ENTRY_SIZE * (position & QZWD_RING_MASK);
}

inline uint8_t *payloadAt(const QZWDLE_DIR &dir, uint32_t slot)
{
    // The slot number is not checked here. rxOne rejects an index of QZWD_SLOTS or more before it
    // gets this far, and wdTransmit passes the number of one of its own elements. The banner at
    // the start of the slot is skipped, so payload writes leave it intact.
    return dir.wd_pl + QZWD_SLOT_SIZE * slot + QZWD_PL_BANNER;
}

inline uint32_t loadReady(const uint8_t *entry)
{
    uint32_t raw = __atomic_load_n(reinterpret_cast<const uint32_t *>(entry + QZWD_OFF_WORKREADY),
                                   __ATOMIC_ACQUIRE);
    // The conversion works on the local copy, so the shared word is loaded once and in one piece.
    return be_get32(&raw);
}

inline void storeReady(uint8_t *entry, uint32_t value)
{
    // The big-endian image is built locally first, so that the peer sees the word change in a
    // single store.
    uint32_t raw;
    be_put32(&raw, value);
    __atomic_store_n(reinterpret_cast<uint32_t *>(entry + QZWD_OFF_WORKREADY), raw,
                     __ATOMIC_RELEASE);
}

// Each word is read exactly once; callers work on the copy only.
void readEntry(const uint8_t *entry, QZWD *wd)
{
    wd->wdid = be_get32(entry + QZWD_OFF_WDID);
    // Not read from the window: the caller has already seen a non-zero value through loadReady,
    // and a second read could give a different answer.
    wd->workReady = 1;
    wd->msgAck = be_get32(entry + QZWD_OFF_MSGACK);
    wd->index = be_get32(entry + QZWD_OFF_INDEX);
    wd->srcChan = be_get32(entry + QZWD_OFF_SRCCHAN);
    wd->dstChan = be_get32(entry + QZWD_OFF_DSTCHAN);
    wd->payloadLen = be_get32(entry + QZWD_OFF_PAYLOADLEN);
    wd->ccode = be_get32(entry + QZWD_OFF_CCODE);
}

// Everything but wdid (written once at layout) and workReady (published last by the caller).
void writeEntry(uint8_t *entry, uint32_t msgAck, uint32_t index, uint32_t srcChan,
                uint32_t dstChan, uint32_t payloadLen, uint32_t ccode)
{
    // The order of these stores does not matter, because the peer looks at them only after the
    // release store of workReady that the caller makes next.
    be_put32(entry + QZWD_OFF_MSGACK, msgAck);
    be_put32(entry + QZWD_OFF_INDEX, index);
    be_put32(entry + QZWD_OFF_SRCCHAN, srcChan);
    be_put32(entry + QZWD_OFF_DSTCHAN, dstChan);
    be_put32(entry + QZWD_OFF_PAYLOADLEN, payloadLen);
    be_put32(entry + QZWD_OFF_CCODE, ccode);
}

// ---- osapi ----

__attribute__((format(printf, 2, 3))) void wdLog(const QZWDLE_CTL *ctl, const char *format, ...)
{
    // Printing is optional: osapiUsable does not ask for osapiPrintf, so a missing one simply
    // drops the message.
    if (ctl->osapi == nullptr || ctl->osapi->osapiPrintf == nullptr)
        return;
    va_list args;
    va_start(args, format);
    ctl->osapi->osapiPrintf(ctl->osapi->osctx, format, args);
    va_end(args);
}

inline void lock(const QZWDLE_CTL *ctl, void *handle, uint32_t tag)
{
    ctl->osapi->osapiLockMutex(ctl->osapi->osctx, handle, tag);
}

inline void unlock(const QZWDLE_CTL *ctl, void *handle)
{
    ctl->osapi->osapiUnlockMutex(ctl->osapi->osctx, handle);
}

bool osapiUsable(const QZWD_OSAPI *osapi)
{
    // Only the functions that are called without a further test are demanded here. Printing, mutex
    // configuration, peer signalling and memory allocation are tested where they are used.
    return osapi != nullptr && osapi->osapiCreateMutex != nullptr &&
           osapi->osapiLockMutex != nullptr && osapi->osapiUnlockMutex != nullptr &&
           osapi->osapiDestroyMutex != nullptr && osapi->osapiCopyToIO != nullptr;
}

inline bool ctlOk(const QZWDLE_CTL *ctl)
{
    // The id is set as the last step of wdInitCtl and overwritten first in wdTermCtl, so a block
    // that is half set up or already terminated is turned away before its mutexes are touched.
    return ctl != nullptr && ctl->ctlid == QZWD_CTLID && ctl->osapi != nullptr;
}

// wdReceive tests txEnabled without a lock to choose between drain and receive; it is written
// only under the TX lock.
inline void setTxEnabled(QZWDLE_CTL *ctl, uint32_t value)
{
    __atomic_store_n(&ctl->txEnabled, value, __ATOMIC_RELAXED);
}

// Several threads of the host may refuse at once; the counters are only diagnostics.
void noteRefusal(QZWDLE_CTL *ctl, uint32_t code, uint32_t detail)
{
    // The three updates are separate, so with several threads the last code and the last detail
    // may belong to different refusals; only the count is exact.
    __atomic_fetch_add(&ctl->refused.count, 1u, __ATOMIC_RELAXED);
    __atomic_store_n(&ctl->refused.lastCode, code, __ATOMIC_RELAXED);
    __atomic_store_n(&ctl->refused.lastDetail, detail, __ATOMIC_RELAXED);
}

// ---- elements ----

void resetElement(QZWDLE *el, uint32_t number, uint32_t listId)
{
    memset(el, 0, sizeof(*el));
    el->wd.wdid = QZWD_TAG_WDLE;
    // The number is the element's place in its array and also its payload slot. It stays the same
    // for as long as the element exists, and it is what travels in the descriptor's index word.
    el->wd.index = number;
    el->listId = listId;
}

// Clears what an element carried, keeping its number and id.
void clearMessage(QZWDLE *el)
{
    // Links and listId are left alone too, so the caller has to move the element between lists
    // itself, and must have read the key and channels before calling this.
    el->oskey = 0;
    el->wd.msgAck = 0;
    el->wd.ccode = 0;
    el->wd.srcChan = 0;
    el->wd.dstChan = 0;
    el->wd.payloadLen = 0;
}

void buildLists(QZWDLE_DIR *dir, uint32_t freeId)
{
    // Both heads are emptied before the elements are linked in, since resetElement also wipes the
    // links of elements that may still be on a list. The caller must hold the lock of this
    // direction or be the block's only user.
    memset(&dir->free, 0, sizeof(dir->free));
    memset(&dir->inUse, 0, sizeof(dir->inUse));
    for (uint32_t i = 0; i < QZWD_SLOTS; i++) {
        resetElement(&dir->wdle[i], i, freeId);
        ins_tail(&dir->wdle[i], &dir->free, kLinks);
    }
}

void setBases(QZWDLE_CTL *ctl, uint8_t *window, uint32_t owner)
{
    uint8_t *h2t = window + QZWD_OFF_WD_H2T;
    uint8_t *t2h = window + QZWD_OFF_WD_T2H;
    uint8_t *plh2t = window + QZWD_OFF_PL_H2T;
    uint8_t *plt2h = window + QZWD_OFF_PL_T2H;
    ctl->window = window;
    // The two ends mirror each other: the board sends on T2H and receives on H2T, the host the
    // other way round. wdTag follows the direction, so rxOne can tell whether an entry carries the
    // id laid down for the ring it reads.
    if (owner == QZWD_BOARD) {
        ctl->tx.wd = t2h, ctl->tx.wd_pl = plt2h, ctl->tx.wdTag = QZWD_TAG_T2H;
        ctl->rx.wd = h2t, ctl->rx.wd_pl = plh2t, ctl->rx.wdTag = QZWD_TAG_H2T;
    } else {
        ctl->tx.wd = h2t, ctl->tx.wd_pl = plh2t, ctl->tx.wdTag = QZWD_TAG_H2T;
        ctl->rx.wd = t2h, ctl->rx.wd_pl = plt2h, ctl->rx.wdTag = QZWD_TAG_T2H;
    }
}

uint32_t nextGeneration16(uint32_t generation)
{
    // Wraps from 0xFFFF to 0, so the value can always be compared with the upper half of a key in
    // wdAcknowledge.
    return (generation + 1) & kGenMask;
}

// Host re-initialisation after a board reset: the board has rebuilt its window, so both ends
// start again from position 0. Every element is rebuilt, which also returns to service any
// element an earlier fault took out. The transmits still pending are the driver's to complete.
uint32_t reinitHost(QZWDLE_CTL *ctl, uint8_t *window)
{
    lock(ctl, ctl->lockTx, kTagInit);
    lock(ctl, ctl->lockRx, kTagInit);
    ctl->rxEnabled = 1;
    setTxEnabled(ctl, 0);
    // Keys handed out before this point now carry an old generation, so wdAcknowledge answers them
    // with QZWD_DISABLED instead of acknowledging a rebuilt element.
    ctl->rxStateUnique = nextGeneration16(ctl->rxStateUnique);
    // Needs no 16-bit mask, because this counter is never packed into a key; wdTransmit only
    // compares it with its own earlier reading.
    ctl->txStateUnique++;
    // This pass only reports what is about to be lost. It has to come before buildLists, which
    // overwrites each listId.
    for (uint32_t i = 0; i < QZWD_SLOTS; i++) {
        QZWDLE *tx = &ctl->tx.wdle[i];
        if (tx->listId == QZWDLE_TX_INUSE)
            wdLog(ctl, "wdInitCtl: TRANSMITS QUEUED!!!");
        else if (tx->listId != QZWDLE_TX_FREE && tx->listId != QZWDLE_TX_CANCELLED)
            wdLog(ctl, "wdInitCtl: TX QZWDLE %p has invalid listId [0x%08X]", (void *)tx,
                  tx->listId);
        QZWDLE *rx = &ctl->rx.wdle[i];
        if (rx->listId != QZWDLE_RX_INUSE && rx->listId != QZWDLE_RX_FREE)
            wdLog(ctl, "wdInitCtl: RX QZWDLE %p has invalid listId [0x%08X]", (void *)rx,
                  rx->listId);
    }
    buildLists(&ctl->tx, QZWDLE_TX_FREE);
    buildLists(&ctl->rx, QZWDLE_RX_FREE);
    setBases(ctl, window, QZWD_HOST);
    ctl->tx.wdNext = 0;
    ctl->rx.wdNext = 0;
    // Clears a ready mark that may already stand in the first entry to be read, so it is not taken
    // as a message.
    storeReady(entryAt(ctl->rx, 0), 0);
    unlock(ctl, ctl->lockRx);
    unlock(ctl, ctl->lockTx);
    return 0;
}

// An acknowledgement of one of this end's messages. RX is no longer held. *absorbed: it answered
// a cancelled transmit, whose sender has already been completed; nothing to report.
uint32_t takeAck(QZWDLE_CTL *ctl, const QZWD &wd, QZWD_RXTXD *out, bool *absorbed)
{
    // The caller has checked that wd.index is below QZWD_SLOTS, which makes the array access below
    // valid. The peer's index is the number this end sent with the message.
    lock(ctl, ctl->lockTx, kTagRxAck);
    QZWDLE *el = &ctl->tx.wdle[wd.index];
    if (el->listId == QZWDLE_TX_CANCELLED) {
        // A cancelled element was unlinked by wdCancelTx and is on no list, so it is only added to
        // the free list; calling del_elem here would unlink it from a list it is not on.
        clearMessage(el);
        el->listId = QZWDLE_TX_FREE;
        ins_tail(el, &ctl->tx.free, kLinks);
        unlock(ctl, ctl->lockTx);
        *absorbed = true;
        return 0;
    }
    if (el->listId != QZWDLE_TX_INUSE) {
        unlock(ctl, ctl->lockTx);
        wdLog(ctl, "wdRx: QZWDLE %p has invalid listId [0x%08X]", (void *)el, el->listId);
        return QZWD_BAD_STATE;
    }
    // The channels come from our own copy: the peer's words only name the slot, so an
    // acknowledgement cannot re-route a completion to another channel.
    if (wd.srcChan != el->wd.srcChan || wd.dstChan != el->wd.dstChan)
        wdLog(ctl, "wdRx: acknowledgement of slot %u names channels [0x%08X/0x%08X], "
                   "message had [0x%08X/0x%08X]",
              (unsigned)wd.index, wd.srcChan, wd.dstChan, el->wd.srcChan, el->wd.dstChan);
    out->ccode = wd.ccode;
    out->key = el->oskey;
    out->srcChan = el->wd.srcChan;
    out->dstChan = el->wd.dstChan;
    // Comes after the key and channels have been copied to the caller, because it wipes them.
    clearMessage(el);
    del_elem(el, &ctl->tx.inUse, kLinks);
    el->listId = QZWDLE_TX_FREE;
    ins_tail(el, &ctl->tx.free, kLinks);
    unlock(ctl, ctl->lockTx);
    return 0;
}

// A message this end cannot take is answered at once with the refusal code, so the sender's slot
// comes back and its transmit completes with a reason instead of waiting for ever. RX is no
// longer held.
void refuseMessage(QZWDLE_CTL *ctl, const QZWD &wd, uint32_t code)
{
    bool answered = false;
    lock(ctl, ctl->lockTx, kTagRxAck);
    uint8_t *entry = entryAt(ctl->tx, ctl->tx.wdNext);
    // With TX disabled, or with the next entry not yet consumed by the peer, nothing is written
    // and wdNext stays put. The refusal is then only counted as dropped; this function does not
    // wait or retry.
    if (ctl->txEnabled != 0 && loadReady(entry) == 0) {
        ctl->tx.wdNext++;
        // The index and channels are the peer's own, sent back so that its takeAck finds the
        // element the message came from. An acknowledgement has no payload, hence length 0.
        writeEntry(entry, QZWD_ACK, wd.index, wd.srcChan, wd.dstChan, 0, code);
        storeReady(entry, 1);
        answered = true;
    }
    unlock(ctl, ctl->lockTx);
    if (!answered) {
        __atomic_fetch_add(&ctl->refused.dropped, 1u, __ATOMIC_RELAXED);
        wdLog(ctl, "wdRx: ERROR [refusal 0x%08X of slot %u not acknowledged]", code,
              (unsigned)wd.index);
        return;
    }
    // Raised after TX is released, so the platform's callback does not run under the lock. A
    // platform without this callback leaves it null.
    if (ctl->osapi->osapiSignalPeer != nullptr)
        ctl->osapi->osapiSignalPeer(ctl->osapi->osctx);
}

// Takes one entry of the peer's ring. *absorbed: the entry needed no report (see takeAck).
uint32_t rxOne(QZWDLE_CTL *ctl, QZWD_RXTXD *out, bool *absorbed)
{
    // Copies the entry and advances under RX, judges the copy, then marks the entry consumed and,
    // if needed, sends a refusal. On QZWD_EMPTY the caller's block is left untouched.
    lock(ctl, ctl->lockRx, kTagRx);
    uint8_t *entry = entryAt(ctl->rx, ctl->rx.wdNext);
    if (ctl->rxEnabled == 0 || loadReady(entry) == 0) {
        unlock(ctl, ctl->lockRx);
        return QZWD_EMPTY;
    }
    uint32_t position = ctl->rx.wdNext & QZWD_RING_MASK;
    QZWD wd;
    readEntry(entry, &wd);
    // Advanced before the entry is judged, so a bad entry is passed over once and not met again on
    // the next call.
    ctl->rx.wdNext++;
    memset(out, 0, sizeof(*out));
    out->msgAck = wd.msgAck;

    uint32_t result = 0;
    bool refuse = false;
    bool rxHeld = true;
    // The id is written when the window is laid out and not by writeEntry, so a mismatch means the
    // entry itself is damaged. Its index is then not used for an answer either; the id found is
    // reported in ccode.
    if (wd.wdid != ctl->rx.wdTag) {
        out->ccode = wd.wdid;
        result = QZWD_BAD_ENTRY;
        wdLog(ctl, "wdRx: ERROR [entry %u has id 0x%08X]", (unsigned)position, wd.wdid);
    } else if (wd.msgAck == QZWD_SIGNAL) {
        // nothing more to take; the caller decides what a signal means
    } else if (wd.msgAck != QZWD_MSG && wd.msgAck != QZWD_ACK) {
        result = QZWD_BAD_STATE;
        wdLog(ctl, "wdRx: ERROR [unknown msgAck 0x%08X]", wd.msgAck);
    } else if (wd.index >= QZWD_SLOTS) {
        out->ccode = wd.index;
        result = QZWD_BAD_INDEX;
        wdLog(ctl, "wdRx: ERROR [index 0x%08X out of range]", wd.index);
    } else if (wd.msgAck == QZWD_ACK) {
        // takeAck needs TX, and TX may not be requested while RX is held. The entry was already
        // copied and wdNext advanced, so RX is no longer needed.
        unlock(ctl, ctl->lockRx);
        rxHeld = false;
        result = takeAck(ctl, wd, out, absorbed);
    } else if (wd.payloadLen > QZWD_PL_MAX) {
        // Refused before an RX element is taken, so nothing has to be given back.
        result = QZWD_BAD_LENGTH;
        refuse = true;
        wdLog(ctl, "wdRx: ERROR [payload of %u bytes from slot %u refused]",
              (unsigned)wd.payloadLen, (unsigned)wd.index);
    } else {
        QZWDLE *el = ctl->rx.free.lcount == 0
                         ? nullptr
                         : static_cast<QZWDLE *>(del_head(&ctl->rx.free, kLinks));
        // The count is tested again because a null head with a non-zero count means the list is
        // damaged, while a zero count means that the elements are all taken. The sender gets the
        // same refusal in both cases.
        if (el == nullptr) {
            if (ctl->rx.free.lcount != 0)
                wdLog(ctl, "wdRx: corrupted RX free list (head=NULL, count=%u)",
                      (unsigned)ctl->rx.free.lcount);
            else
                wdLog(ctl, "wdRx: ERROR [no free RX element for slot %u]", (unsigned)wd.index);
            result = QZWD_NO_RX;
            refuse = true;
        } else if (el->listId != QZWDLE_RX_FREE) {
            // Taken out of service: it is on no list any more.
            wdLog(ctl, "wdRx: QZWDLE %p has invalid listId [0x%08X]", (void *)el, el->listId);
            result = QZWD_BAD_STATE;
            refuse = true;
        } else {
            el->wd.msgAck = QZWD_MSG;
            // On a receive element oskey holds the sender's slot number. wdAcknowledge returns it
            // as the index, since this element's own number means nothing to the peer.
            el->oskey = wd.index;
            el->wd.srcChan = wd.srcChan;
            el->wd.dstChan = wd.dstChan;
            el->wd.payloadLen = wd.payloadLen;
            el->listId = QZWDLE_RX_INUSE;
            ins_tail(el, &ctl->rx.inUse, kLinks);
            out->ccode = 0;
            // Points straight into the window; the payload is not copied. The sender keeps the
            // slot until it is acknowledged, so the data must be used before wdAcknowledge is
            // called.
            out->data = payloadAt(ctl->rx, wd.index);
            out->dataLen = wd.payloadLen;
            out->srcChan = wd.srcChan;
            out->dstChan = wd.dstChan;
            // Generation 3 and element 5 give key 0x00030005; wdAcknowledge splits it again into
            // number 5 and generation 3.
            out->key = (uintptr_t)((ctl->rxStateUnique << 16) | el->wd.index);
        }
    }
    if (rxHeld)
        unlock(ctl, ctl->lockRx);

    // Consumed in every case: a refused entry must not block the ring.
    storeReady(entry, 0);

    if (refuse) {
        // Tells the local caller the same code the peer is sent, together with the channels and
        // the claimed length; data stays null from the memset.
        out->ccode = result;
        out->dataLen = wd.payloadLen;
        out->srcChan = wd.srcChan;
        out->dstChan = wd.dstChan;
        refuseMessage(ctl, wd, result);
    }
    if (result != 0)
        noteRefusal(ctl, result, position);
    return result;
}

uint32_t wdRx(QZWDLE_CTL *ctl, QZWD_RXTXD *out)
{
    // An absorbed acknowledgement has been consumed but has nothing to report, so the next entry
    // is tried at once. The loop ends at the first entry with a result to return, or when the ring
    // is empty.
    for (;;) {
        bool absorbed = false;
        uint32_t result = rxOne(ctl, out, &absorbed);
        if (!absorbed)
            return result;
    }
}

// While TX is disabled every pending transmit comes back, newest first, as an acknowledgement
// with QZWD_DISABLED, so that its sender is completed.
uint32_t wdDrainTx(QZWDLE_CTL *ctl, QZWD_RXTXD *out)
{
    lock(ctl, ctl->lockTx, kTagTx);
    // Tested again under the lock, because wdReceive looked at the flag without one and wdEnable
    // may have run since.
    if (ctl->txEnabled != 0) {
        unlock(ctl, ctl->lockTx);
        return QZWD_EMPTY;
    }
    while (ctl->tx.inUse.lcount != 0) {
        // Takes one transmit per call, so the caller keeps calling until nothing is left.
        // Cancelled elements are not on this list and so are not reported a second time.
        QZWDLE *el = static_cast<QZWDLE *>(del_tail(&ctl->tx.inUse, kLinks));
        if (el == nullptr)
            break;
        if (el->listId != QZWDLE_TX_INUSE) {
            wdLog(ctl, "wdDrainTx: QZWDLE %p has invalid listId [0x%08X]", (void *)el,
                  el->listId);
            // The element has already been unlinked and is put on no other list, which keeps it
            // out of use until the lists are rebuilt.
            continue;
        }
        out->msgAck = QZWD_ACK;
        out->ccode = QZWD_DISABLED;
        out->key = el->oskey;
        out->data = nullptr;
        out->dataLen = 0;
        out->srcChan = el->wd.srcChan;
        out->dstChan = el->wd.dstChan;
        clearMessage(el);
        el->listId = QZWDLE_TX_FREE;
        ins_tail(el, &ctl->tx.free, kLinks);
        unlock(ctl, ctl->lockTx);
        return 0;
    }
    unlock(ctl, ctl->lockTx);
    return QZWD_EMPTY;
}

const char kDigits[] = "0123456789";

void putBanner(uint8_t *p, const char *text16)
{
    // Copies exactly QZWD_BANNER_SIZE characters without a terminator, so the text must be at
    // least that long.
    memcpy(p, text16, QZWD_BANNER_SIZE);
}

void layoutPayloads(uint8_t *array, const char *dir)
{
    // Each slot opens with a 16-character label and is otherwise filled with '#'. For slot 7 of
    // the "H2T" array the label reads H2T[0007]PL:H2T>.
    for (uint32_t j = 0; j < QZWD_SLOTS; j++) {
        uint8_t *slot = array + QZWD_SLOT_SIZE * j;
        memset(slot, '#', QZWD_SLOT_SIZE);
        memcpy(slot, dir, 3);
        slot[3] = '[';
        slot[4] = (uint8_t)kDigits[j / 1000 % 10];
        slot[5] = (uint8_t)kDigits[j / 100 % 10];
        slot[6] = (uint8_t)kDigits[j / 10 % 10];
        slot[7] = (uint8_t)kDigits[j % 10];
        memcpy(slot + 8, "]PL:", 4);
        memcpy(slot + 12, dir, 3);
        slot[15] = '>';
    }
}

void layoutRing(uint8_t *ring, uint32_t tag)
{
    for (uint32_t i = 0; i < QZWD_RING_ENTRIES; i++) {
        uint8_t *entry = ring + QZWD_ENTRY_SIZE * i;
        // Zeroing leaves workReady at 0, which marks the entry as empty for the reader and as
        // available for the writer.
        memset(entry, 0, QZWD_ENTRY_SIZE);
        be_put32(entry + QZWD_OFF_WDID, tag);
    }
}

} // namespace

extern "C" {

// Wipes both rings and all payload slots, so it must run before either end has traffic in the
// window. It touches no control block; wdInitCtl is a separate step.
void wdInitWindow(uint8_t *window)
{
    putBanner(window + QZWD_OFF_BANNER_WD_H2T, "[WD]H2T>[WD]H2T>");
    putBanner(window + QZWD_OFF_BANNER_WD_T2H, "[WD]T2H>[WD]T2H>");
    putBanner(window + QZWD_OFF_BANNER_PL_H2T, "[PL]H2T>[PL]H2T>");
    putBanner(window + QZWD_OFF_BANNER_PL_T2H, "[PL]T2H>[PL]T2H>");
    putBanner(window + QZWD_OFF_BANNER_RAW, ">>>>>RAW>>>>>RAW");
    putBanner(window + QZWD_OFF_BANNER_END, "<<<<END<<<<<END<");
    layoutRing(window + QZWD_OFF_WD_H2T, QZWD_TAG_H2T);
    layoutRing(window + QZWD_OFF_WD_T2H, QZWD_TAG_T2H);
    layoutPayloads(window + QZWD_OFF_PL_H2T, "H2T");
    layoutPayloads(window + QZWD_OFF_PL_T2H, "T2H");
    memset(window + QZWD_OFF_RAW, '+', QZWD_RAW_SIZE);
    // Keeps the layout writes ahead of later stores, such as one that tells the peer the window is
    // ready.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

uint32_t wdInitCtl(QZWDLE_CTL *ctl, uint8_t *window, uint32_t owner, const QZWD_OSAPI *osapi)
{
    // The window must be aligned to 4 bytes because workReady is accessed with 32-bit atomics.
    if (ctl == nullptr || window == nullptr || ((uintptr_t)window & 3) != 0)
        return QZWD_BAD_CTL;
    if (owner != QZWD_BOARD && owner != QZWD_HOST)
        return QZWD_BAD_CTL;
    // Reads ctlid and owner before anything is cleared, so a new block must arrive zeroed, as
    // wdAllocCtl delivers it. A host block that is already live keeps its mutexes and its old
    // osapi table; the table passed in is ignored.
    if (owner == QZWD_HOST && ctl->ctlid == QZWD_CTLID && ctl->owner == QZWD_HOST &&
        osapiUsable(ctl->osapi))
        return reinitHost(ctl, window);
    if (!osapiUsable(osapi))
        return QZWD_BAD_CTL;

    memset(ctl, 0, sizeof(*ctl));
    ctl->owner = owner;
    // Replaces the table stored by wdAllocCtl, so wdFreeCtl later releases the block through this
    // one.
    ctl->osapi = osapi;
    setBases(ctl, window, owner);
    ctl->rxEnabled = 1;
    // The board may send at once; the host's transmits return QZWD_DISABLED until wdEnable is
    // called.
    ctl->txEnabled = owner == QZWD_BOARD ? 1 : 0;

    ctl->lockTx = osapi->osapiCreateMutex(osapi->osctx, "WDCTL[TX]", QZWD_ID('W', 'D', 'T', 'X'), 0);
    if (ctl->lockTx == nullptr)
        return QZWD_NO_MUTEX;
    if (osapi->osapiConfigMutex != nullptr)
        osapi->osapiConfigMutex(osapi->osctx, ctl->lockTx, QZWD_ID('W', 'D', 'T', 'X'), 0,
                                QZWD_TRACE_TX);
    ctl->lockRx = osapi->osapiCreateMutex(osapi->osctx, "WDCTL[RX]", QZWD_ID('W', 'D', 'R', 'X'), 0);
    if (ctl->lockRx == nullptr) {
        // Undoes the first mutex, so a failed set-up leaves nothing behind for the caller to
        // release.
        osapi->osapiDestroyMutex(osapi->osctx, ctl->lockTx);
        ctl->lockTx = nullptr;
        return QZWD_NO_MUTEX;
    }
    if (osapi->osapiConfigMutex != nullptr)
        osapi->osapiConfigMutex(osapi->osctx, ctl->lockRx, QZWD_ID('W', 'D', 'R', 'X'), 0,
                                QZWD_TRACE_RX);

    buildLists(&ctl->tx, QZWDLE_TX_FREE);
    buildLists(&ctl->rx, QZWDLE_RX_FREE);
    // Last, so that a block whose set-up failed never passes the id check.
    ctl->ctlid = QZWD_CTLID;
    return 0;
}

uint32_t wdTermCtl(QZWDLE_CTL *ctl)
{
    if (!ctlOk(ctl))
        return QZWD_BAD_CTL;
    // Changed first, so later calls fail in ctlOk. The mutexes are destroyed without being taken,
    // so the caller must make sure no other thread is still inside a call. osapi is kept, which
    // lets wdFreeCtl still release the memory.
    ctl->ctlid = QZWD_ID('@', 'C', 'T', 'L');
    ctl->osapi->osapiDestroyMutex(ctl->osapi->osctx, ctl->lockRx);
    ctl->osapi->osapiDestroyMutex(ctl->osapi->osctx, ctl->lockTx);
    ctl->lockRx = nullptr;
    ctl->lockTx = nullptr;
    return 0;
}

QZWDLE_CTL *wdAllocCtl(const QZWD_OSAPI *osapi)
{
    if (osapi == nullptr || osapi->osapiAllocateMem == nullptr || osapi->osapiFreeMem == nullptr)
        return nullptr;
    QZWDLE_CTL *ctl = static_cast<QZWDLE_CTL *>(
        osapi->osapiAllocateMem(osapi->osctx, (uint32_t)sizeof(QZWDLE_CTL)));
    if (ctl == nullptr)
        return nullptr;
    // A zero ctlid also keeps wdInitCtl from mistaking leftover memory for a live host block.
    memset(ctl, 0, sizeof(*ctl));
    ctl->osapi = osapi; // so that wdFreeCtl can give it back before any wdInitCtl
    return ctl;
}

void wdFreeCtl(QZWDLE_CTL *ctl)
{
    if (ctl == nullptr || ctl->osapi == nullptr || ctl->osapi->osapiFreeMem == nullptr)
        return;
    const QZWD_OSAPI *osapi = ctl->osapi;
    if (ctl->ctlid == QZWD_CTLID)
        wdTermCtl(ctl);
    ctl->ctlid = 0;
    osapi->osapiFreeMem(osapi->osctx, ctl);
}

uint32_t wdTransmit(QZWDLE_CTL *ctl, const QZWD_RXTXD *request)
{
    if (!ctlOk(ctl))
        return QZWD_BAD_CTL;
    // A slot holds 2032 bytes; nothing longer may reach it, whoever forgot to check.
    if (request == nullptr || request->dataLen > QZWD_PL_MAX ||
        (request->dataLen != 0 && request->data == nullptr)) {
        wdLog(ctl, "wdTransmit: ERROR [payload of %u bytes refused]",
              request == nullptr ? 0u : (unsigned)request->dataLen);
        return QZWD_BAD_LENGTH;
    }

    // Sends in two locked steps with the payload copy between them: the first reserves an element,
    // the second claims a ring entry and publishes. Other threads can use the link while a long
    // copy runs.
    lock(ctl, ctl->lockTx, kTagTx1);
    // Read under the same lock that reserves the element, and compared once the lock is held
    // again, to notice a change of state during the copy.
    uint32_t generation = ctl->txStateUnique;
    if (ctl->txEnabled == 0) {
        unlock(ctl, ctl->lockTx);
        return QZWD_DISABLED;
    }
    if (ctl->tx.free.lcount == 0) {
        unlock(ctl, ctl->lockTx);
        return QZWD_NO_TX;
    }
    QZWDLE *el = static_cast<QZWDLE *>(del_head(&ctl->tx.free, kLinks));
    uint32_t freeCount = ctl->tx.free.lcount;
    unlock(ctl, ctl->lockTx);
    if (el == nullptr) {
        wdLog(ctl, "wdTransmit: corrupted TX free list (head=NULL, count=%u)", (unsigned)freeCount);
        return QZWD_NO_TX;
    }
    if (el->listId != QZWDLE_TX_FREE) {
        wdLog(ctl, "wdTransmit: QZWDLE %p has invalid listId [0x%08X]", (void *)el, el->listId);
        return QZWD_NO_TX;
    }
    // The element is on no list from here until the second lock, so it can be filled in without
    // holding TX.
    el->wd.msgAck = QZWD_MSG;
    el->wd.srcChan = request->srcChan;
    el->wd.dstChan = request->dstChan;
    el->wd.payloadLen = request->dataLen;
    el->oskey = request->key;
    // An empty message may have a null data pointer, so the copy is skipped altogether.
    if (request->dataLen != 0)
        ctl->osapi->osapiCopyToIO(ctl->osapi->osctx, request->data,
                                  payloadAt(ctl->tx, el->wd.index), request->dataLen);

    lock(ctl, ctl->lockTx, kTagTx2);
    if (ctl->txStateUnique != generation) {
        // disabled or re-initialised while the payload was copied
        clearMessage(el);
        el->listId = QZWDLE_TX_FREE;
        ins_tail(el, &ctl->tx.free, kLinks);
        unlock(ctl, ctl->lockTx);
        return QZWD_DISABLED;
    }
    uint8_t *entry = entryAt(ctl->tx, ctl->tx.wdNext);
    // The peer has not yet consumed what was written here one lap earlier. The element goes back
    // to the free list and the caller may try again later.
    if (loadReady(entry) != 0) {
        clearMessage(el);
        el->listId = QZWDLE_TX_FREE;
        ins_tail(el, &ctl->tx.free, kLinks);
        unlock(ctl, ctl->lockTx);
        return QZWD_RING_BUSY;
    }
    // Moved to the in-use list under the same lock that publishes the entry, so takeAck, which
    // also needs TX, finds it there however quickly the peer answers.
    el->listId = QZWDLE_TX_INUSE;
    ins_tail(el, &ctl->tx.inUse, kLinks);
    ctl->tx.wdNext++;
    writeEntry(entry, QZWD_MSG, el->wd.index, el->wd.srcChan, el->wd.dstChan,
               el->wd.payloadLen, 0);
    storeReady(entry, 1);
    unlock(ctl, ctl->lockTx);
    return 0;
}

uint32_t wdReceive(QZWDLE_CTL *ctl, QZWD_RXTXD *out)
{
    if (!ctlOk(ctl) || out == nullptr)
        return QZWD_BAD_CTL;
    if (__atomic_load_n(&ctl->txEnabled, __ATOMIC_RELAXED) != 0)
        return wdRx(ctl, out);
    // With TX disabled, pending transmits are completed first, one per call. The ring is read only
    // once none remain, so incoming entries can still be taken while TX is off.
    uint32_t result = wdDrainTx(ctl, out);
    if (result == QZWD_EMPTY)
        return wdRx(ctl, out);
    return result;
}

uint32_t wdAcknowledge(QZWDLE_CTL *ctl, uint32_t key, uint32_t ccode)
{
    if (!ctlOk(ctl))
        return QZWD_BAD_CTL;
    lock(ctl, ctl->lockTx, kTagAck);
    uint32_t number = key & kElemMask;
    if (number >= QZWD_SLOTS) {
        unlock(ctl, ctl->lockTx);
        wdLog(ctl, "wdAcknowledge: ERROR [key 0x%08X invalid]", number);
        return QZWD_BAD_INDEX;
    }
    if (ctl->txEnabled == 0) {
        unlock(ctl, ctl->lockTx);
        return QZWD_DISABLED;
    }
    // RX is taken inside TX because one step both moves a receive element and claims a transmit
    // entry.
    lock(ctl, ctl->lockRx, kTagAck);
    if ((key >> 16) != ctl->rxStateUnique) {
        unlock(ctl, ctl->lockRx);
        unlock(ctl, ctl->lockTx);
        return QZWD_DISABLED;
    }
    uint8_t *entry = entryAt(ctl->tx, ctl->tx.wdNext);
    // Checked before anything is changed: the element stays in use and the key remains valid for
    // another attempt.
    if (loadReady(entry) != 0) {
        unlock(ctl, ctl->lockRx);
        unlock(ctl, ctl->lockTx);
        wdLog(ctl, "wdAcknowledge: ERROR [next WD not available for use]");
        return QZWD_BAD_INDEX;
    }
    QZWDLE *el = &ctl->rx.wdle[number];
    // A second acknowledgement with the same key finds the element already free and is rejected
    // here, provided it has not been taken for a new message.
    if (el->listId != QZWDLE_RX_INUSE) {
        unlock(ctl, ctl->lockRx);
        unlock(ctl, ctl->lockTx);
        wdLog(ctl, "wdAcknowledge: QZWDLE %p has invalid listId [0x%08X]", (void *)el,
              el->listId);
        return QZWD_BAD_INDEX;
    }
    ctl->tx.wdNext++;
    del_elem(el, &ctl->rx.inUse, kLinks);
    // Has to come before clearMessage, which wipes the sender's slot number and the channels used
    // here.
    writeEntry(entry, QZWD_ACK, (uint32_t)el->oskey, el->wd.srcChan, el->wd.dstChan, 0, ccode);
    el->listId = QZWDLE_RX_FREE;
    clearMessage(el);
    ins_tail(el, &ctl->rx.free, kLinks);
    unlock(ctl, ctl->lockRx);
    // Published before TX is released, so entries become ready in ring order.
    storeReady(entry, 1);
    unlock(ctl, ctl->lockTx);
    return 0;
}

uint32_t wdHasWork(QZWDLE_CTL *ctl)
{
    if (!ctlOk(ctl))
        return 0;
    // Only looks and consumes nothing. Returns 1 when disabled transmits wait to be drained and
    // QZWD_WORK_READY when an entry waits in the ring. TX is released before RX is taken, so the
    // two are never nested here.
    lock(ctl, ctl->lockTx, kTagHasWork);
    bool draining = ctl->txEnabled == 0 && ctl->tx.inUse.lcount != 0;
    unlock(ctl, ctl->lockTx);
    if (draining)
        return 1;
    lock(ctl, ctl->lockRx, kTagHasWork);
    uint32_t work = ctl->rxEnabled != 0 && loadReady(entryAt(ctl->rx, ctl->rx.wdNext)) != 0
                        ? QZWD_WORK_READY
                        : 0;
    unlock(ctl, ctl->lockRx);
    return work;
}

uint32_t wdEnable(QZWDLE_CTL *ctl)
{
    if (!ctlOk(ctl))
        return QZWD_BAD_CTL;
    lock(ctl, ctl->lockTx, kTagEna);
    // Switches on sending only; rxEnabled and both generations stay as they are.
    setTxEnabled(ctl, 1);
    unlock(ctl, ctl->lockTx);
    return 0;
}

uint32_t wdDisable(QZWDLE_CTL *ctl)
{
    if (!ctlOk(ctl))
        return QZWD_BAD_CTL;
    lock(ctl, ctl->lockTx, kTagDisa);
    lock(ctl, ctl->lockRx, kTagDisa);
    // Changing both generations invalidates the receive keys already handed out and makes a
    // wdTransmit that is still copying give up at its second lock. Transmits already published
    // stay on the in-use list, where wdReceive collects them.
    ctl->rxStateUnique = nextGeneration16(ctl->rxStateUnique);
    ctl->rxEnabled = 0;
    setTxEnabled(ctl, 0);
    ctl->txStateUnique++;
    unlock(ctl, ctl->lockRx);
    unlock(ctl, ctl->lockTx);
    return 0;
}

uint32_t wdEnableInt(QZWDLE_CTL *ctl)
{
    if (!ctlOk(ctl))
        return QZWD_BAD_CTL;
    uint32_t result = QZWD_NO_TX;
    lock(ctl, ctl->lockTx, kTagTx);
    // A signal uses a ring entry but no element or payload slot, so nothing is left pending for
    // the peer to acknowledge. txEnabled is not consulted, so it can be sent while ordinary
    // transmits are still disabled.
    uint8_t *entry = entryAt(ctl->tx, ctl->tx.wdNext);
    if (loadReady(entry) == 0) {
        ctl->tx.wdNext++;
        writeEntry(entry, QZWD_SIGNAL, 0, 0, 0, 0, 0);
        storeReady(entry, 1);
        result = 0;
    }
    unlock(ctl, ctl->lockTx);
    return result;
}

uint32_t wdCancelTx(QZWDLE_CTL *ctl, uint32_t channel, QZWD_RXTXD *out)
{
    if (!ctlOk(ctl) || out == nullptr)
        return QZWD_BAD_CTL;
    lock(ctl, ctl->lockTx, kTagTx);
    // Goes from the head, so the oldest pending transmit of the channel is cancelled first. Each
    // call completes one; repeat until QZWD_EMPTY to clear the channel.
    for (void *p = ctl->tx.inUse.head; p != nullptr; p = static_cast<QZWDLE *>(p)->links.flink) {
        QZWDLE *el = static_cast<QZWDLE *>(p);
        if (el->wd.srcChan != channel)
            continue;
        // Unlinking inside the walk is possible because the function returns without following
        // this element's links again.
        del_elem(el, &ctl->tx.inUse, kLinks);
        out->msgAck = QZWD_ACK;
        out->ccode = QZWD_DISABLED;
        out->data = nullptr;
        out->dataLen = 0;
        out->srcChan = el->wd.srcChan;
        out->dstChan = el->wd.dstChan;
        out->key = el->oskey;
        // The peer may still be reading the slot: it is reused only after the peer's
        // acknowledgement, which is then absorbed (or after a re-initialisation).
        el->oskey = 0;
        // On neither list in this state: wdTransmit cannot pick it, wdDrainTx does not see it, and
        // takeAck recognises it by this id.
        el->listId = QZWDLE_TX_CANCELLED;
        unlock(ctl, ctl->lockTx);
        return 0;
    }
    unlock(ctl, ctl->lockTx);
    return QZWD_EMPTY;
}

} // extern "C"
