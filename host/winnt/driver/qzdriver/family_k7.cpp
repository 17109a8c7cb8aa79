// The older board family k7: its message layer over the PCI bridge's message unit. The bridge
// keeps an inbound and an outbound queue of message-frame offsets; frames and their data
// buffers lie in the board's 1 MiB window. This end turns host packets and the driver's own
// messages into the board's frames and back, so that the rest of the driver sees the same
// operations as for the work-descriptor link.
//
// Frames are little-endian. Every frame the board hands over goes back to it, whether it was
// delivered, acknowledged or dropped, and every offset is tested before use.

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "plat/be.h"
#include "qzdriver.h"

namespace {

// ---- bridge registers (offsets in "csr2155x") ----
constexpr uint32_t kOutStatus = 0x30, kOutMask = 0x34, kInQueue = 0x40, kOutQueue = 0x44;
// Eight scratch registers of 4 bytes start at 0xA8, so number 7 lies at 0xC4, just below kCfgAddr.
constexpr uint32_t kScratch0 = 0xA8, kCfgAddr = 0xC8, kCfgCtl = 0xCC, kCfgOwner = 0xD0;
// kOutPosted is the same bit in kOutStatus, where it says that a frame waits, and in kOutMask,
// where a set bit holds the interrupt back.
constexpr uint32_t kOutPosted = 0x8, kCfgBusy = 0x2000000u;
constexpr uint32_t kBridgeControl = 0xD8; // PCI configuration register: bit 0 holds the reset

// Elements in each direction. An element number travels in the low 16 bits of a receive key, so
// this count must not grow beyond 65536.
constexpr uint32_t kElements = 512;
constexpr uint32_t kSpares = 8;
// Doubles as the value the outbound queue reads when it is empty and as the mark of an element
// that holds no frame.
constexpr uint32_t kNoFrame = 0xFFFFFFFFu;
constexpr uint32_t kDataMax = QZWD_PL_MAX; // payload bytes of a frame's data buffer

// The board's id in the addresses word: this base plus the board number, shared with the
// older board's software.
constexpr uint32_t kTargetIdBase = 0x100;

constexpr uint8_t kCodeStopped = 1, kCodeDeviceSend = 3, kCodeGetTime = 5;
constexpr uint8_t kFlagReply = 0x80;

// Kept in an element's listId to tell which queue holds it. A transmit being filled has listId 0
// and is on no queue.
enum ListId : uint32_t { kTxInUse = 1, kTxFree = 3, kRxInUse = 4, kRxWaiting = 5, kRxFree = 6 };

constexpr uint32_t kCtlId = QZWD_ID('7', 'C', 'T', 'L');

// One element stands for one message under way. It is linked into one queue at a time, and listId
// must change with each move, because replies and acknowledgements are tested against it before
// the element is unlinked.
typedef struct QZ7KLE {
    uint32_t id; /* "WDLE" */
    GPLQLINKS links;
    // Index in its own array. For a transmit it is also the transaction word of the frame, by
    // which the board's reply finds the element again.
    uint32_t number;
    uint32_t srcChan, dstChan, length;
    // The requester's key of a transmit, handed back with its completion. Receive elements do not
    // use it: their key is built from stateUnique and number.
    uintptr_t key;
    uint32_t listId;
    uint32_t frame; /* offset in the window */
    uint8_t code;   /* message code of a board frame */
} QZ7KLE;

// State of the k7 link, reached through dev->linkCtl. rxMutex covers the receive queues, txMutex
// the transmit queues and the spare frames; code that needs both takes rxMutex first.
typedef struct QZ7K_CTL {
    uint32_t ctlid;
    uint32_t rxEnabled, txEnabled;
    // Upper half of every receive key. Disabling or initializing again raises it, so that keys
    // handed out earlier are refused.
    uint16_t stateUnique;
    // Raised only when an existing control block is initialized again. Qz7kTransmit compares it to
    // learn whether its frame still belongs to the running board.
    uint32_t generation;
    uint32_t disableCount;
    void *txMutex, *rxMutex;
    uint8_t *csr, *mem;
    // Initiator word of the last STOPPED message, needed later as the address of the time-of-day
    // answers.
    uint32_t savedInitiator;
    /* inbound frames taken for a transmit that was not posted: used by the next one */
    uint32_t spare[kSpares];
    uint32_t spareCount;
    QZ7KLE tx[kElements], rx[kElements];
    GPLQ txFree, txInUse, rxFree, rxWaiting, rxInUse;
} QZ7K_CTL;

// The list routines take this offset to find the links inside an element.
constexpr uint32_t kLinks = offsetof(QZ7KLE, links);

// Accepts offsets below 1 MiB that are a multiple of 4: 0xFFFFC passes, 0x100000 has a bit above
// the window and 0x12 is not aligned. It does not tell whether a structure starting there still
// fits, which callers test themselves.
bool ValidOffset(uint32_t offset)
{
    return (offset & 0xFFF00003u) == 0;
}

// Gives nullptr before initialization has finished and after QzK7TermCtl, since ctlid is the mark
// of a usable block. The operations rely on this instead of testing linkCtl.
QZ7K_CTL *Ctl(QZDEVCTX *dev)
{
    QZ7K_CTL *ctl = static_cast<QZ7K_CTL *>(dev->linkCtl);
    return ctl != nullptr && ctl->ctlid == kCtlId ? ctl : nullptr;
}

uint32_t Reg(QZ7K_CTL *ctl, uint32_t offset)
{
    return hdf::ReadRegisterU32(ctl->csr + offset);
}

void SetReg(QZ7K_CTL *ctl, uint32_t offset, uint32_t value)
{
    hdf::WriteRegisterU32(ctl->csr + offset, value);
}

void Lock(QZDEVCTX *dev, void *mutex)
{
    dev->osapi.osapiLockMutex(dev->osapi.osctx, mutex, 0);
}

void Unlock(QZDEVCTX *dev, void *mutex)
{
    dev->osapi.osapiUnlockMutex(dev->osapi.osctx, mutex);
}

// The remainder keeps the id within 12 bits, so that it cannot spill into the neighbouring field
// of the addresses word. Board 2 gets 0x102.
uint32_t BoardId(QZDEVCTX *dev)
{
    return (kTargetIdBase + dev->boardNumber) % 0x1000;
}

// Turns the status byte of a failed reply into the completion code the rest of the driver expects;
// a status without an entry becomes 0x0F000002.
uint32_t MapStatus(uint8_t status)
{
    switch (status) {
    case 0: return 0;
    case 5: return 0x0F00000Du;
    case 11: return 0x0F000006u;
    case 12: return 0x0F000004u;
    case 13: return 0x0F000007u;
    case 15: return 0x0F00000Eu;
    case 16: return 0x0F00000Fu;
    case 17: return 0x0F000010u;
    case 18: return 0x0F000011u;
    case 19: return 0x0F000013u;
    case 24: return 0x0F000008u;
    case 26: return 0x0F00000Au;
    default: return 0x0F000002u;
    }
}

// ---- frames ----

// Gives a board frame back; a bad offset is counted and kept from the bridge.
void GiveBack(QZDEVCTX *dev, QZ7K_CTL *ctl, uint32_t frame)
{
    if (!ValidOffset(frame)) {
        QzStatInc(&dev->stats, QZST_K7_BADFRAME);
        QzStatSet(&dev->stats, QZST_K7_LASTFRAME, 0x80000019u);
        return;
    }
    // Writing the offset to the register it was read from returns the frame. The host must not
    // touch the frame or its buffer afterwards.
    SetReg(ctl, kOutQueue, frame);
}

// A free inbound frame to fill; kNoFrame when the board has none.
uint32_t Qz7k_AllocSendMsg(QZDEVCTX *dev, QZ7K_CTL *ctl)
{
    // Spares come first, as they are already ours. The caller holds txMutex, which guards the
    // spare array.
    if (ctl->spareCount > 0)
        return ctl->spare[--ctl->spareCount];
    // Reading this register takes a frame out of the bridge's queue; writing it in Qz7k_SendMsg
    // posts one. Zero means none, but is believed only after a second read.
    uint32_t frame = Reg(ctl, kInQueue);
    if (frame == 0)
        frame = Reg(ctl, kInQueue);
    if (frame == 0) {
        QzStatInc(&dev->stats, QZST_K7_NOFRAME);
        return kNoFrame;
    }
    // The 64 bytes leave room for the frame header: with a window of 0x100000 bytes, 0xFFFC0 is
    // the last offset accepted.
    if (!ValidOffset(frame) || frame > QZ_LEN_QZPCIMEM - 64) {
        QzStatInc(&dev->stats, QZST_K7_BADFRAME);
        QzStatSet(&dev->stats, QZST_K7_LASTFRAME, 0x80000019u);
        return kNoFrame;
    }
    return frame;
}

// Sends a filled inbound frame to the board.
void Qz7k_SendMsg(QZ7K_CTL *ctl, uint32_t frame)
{
    SetReg(ctl, kInQueue, frame);
}

// An inbound frame that was taken and not posted waits for the next transmit; beyond the few
// kept it is posted empty (a request without a message code) so that the board has it back.
void KeepFrame(QZ7K_CTL *ctl, uint32_t frame)
{
    if (ctl->spareCount < kSpares) {
        ctl->spare[ctl->spareCount++] = frame;
        return;
    }
    // Clearing 24 bytes covers the message code at byte 18 but leaves the data offset at byte 32,
    // which the board set and the next user of the frame needs.
    memset(ctl->mem + frame, 0, 24);
    Qz7k_SendMsg(ctl, frame);
}

// The data buffer of a frame, when its offset and the bytes wanted lie in the window.
uint8_t *DataOf(QZ7K_CTL *ctl, uint32_t frame, uint32_t bytes)
{
    // The board supplies this offset, so it is tested on every use. Callers pass the largest size
    // they may touch, not the length of the message at hand, and that size must not exceed the
    // window.
    uint32_t data = le_get32(ctl->mem + frame + 32);
    if (!ValidOffset(data) || data > QZ_LEN_QZPCIMEM - bytes)
        return nullptr;
    return ctl->mem + data;
}

// Header of a frame the host writes; words 24-27 and the data offset stay as the board set them.
void WriteHeader(uint8_t *f, uint8_t flags, uint8_t words, uint32_t addresses, uint32_t initiator,
                 uint32_t transaction)
{
    f[0] = 1;
    f[1] = flags;
    f[2] = words;
    f[3] = 0;
    le_put32(f + 4, addresses);
    le_put32(f + 8, initiator);
    le_put32(f + 12, transaction);
}

// Moves every posted frame into rxWaiting in the order of arrival, so that Qz7kHasWork can look
// for work without consuming it. The caller holds rxMutex.
void Qz7k_ReadMsgFIFO(QZDEVCTX *dev, QZ7K_CTL *ctl)
{
    while ((Reg(ctl, kOutStatus) & kOutPosted) != 0) {
        uint32_t frame = Reg(ctl, kOutQueue);
        if (frame == kNoFrame)
            break;
        if (!ValidOffset(frame) || frame > QZ_LEN_QZPCIMEM - 64) {
            QzStatInc(&dev->stats, QZST_K7_BADFRAME);
            continue;
        }
        QZ7KLE *e = static_cast<QZ7KLE *>(del_head(&ctl->rxFree, kLinks));
        // With all receive elements taken the frame cannot be remembered. It goes straight back to
        // the board and its message is lost.
        if (e == nullptr) {
            GiveBack(dev, ctl, frame);
            continue;
        }
        e->frame = frame;
        e->listId = kRxWaiting;
        ins_tail(e, &ctl->rxWaiting, kLinks);
    }
}

// Forgets the frame, so GiveBack must come before this call.
void FreeRx(QZ7K_CTL *ctl, QZ7KLE *e)
{
    e->listId = kRxFree;
    e->frame = kNoFrame;
    ins_tail(e, &ctl->rxFree, kLinks);
}

// The caller has unlinked the element already. Setting kTxFree also makes a second reply for the
// same transaction fail the test in Qz7k_Rx.
void FreeTx(QZ7K_CTL *ctl, QZ7KLE *e)
{
    e->listId = kTxFree;
    e->key = 0;
    ins_tail(e, &ctl->txFree, kLinks);
}

// ---- operations ----

uint32_t Qz7kInitCtl(QZDEVCTX *dev)
{
    // The second place of the map holds the frame window for this family, so both mappings must
    // exist before anything is built.
    if (dev->map[QZMAP_REGS] == nullptr || dev->map[QZMAP_CPLD] == nullptr)
        return QZFAM_NO_FAMILY;
    if (dev->linkCtl == nullptr) {
        void *block = hdf::PoolAllocateWithTag(hdf::PoolType::NonPaged, sizeof(QZ7K_CTL),
                                               QZ_TAG_LINKCTL);
        if (block == nullptr)
            return QZWD_NO_MUTEX;
        memset(block, 0, sizeof(QZ7K_CTL));
        dev->linkCtl = block;
    }
    QZ7K_CTL *ctl = static_cast<QZ7K_CTL *>(dev->linkCtl);
    // True for a new block, after a failed attempt and after QzK7TermCtl. Everything is then built
    // from zero, and the zeroed queues count as empty.
    if (ctl->ctlid != kCtlId) {
        memset(ctl, 0, sizeof(*ctl));
        ctl->csr = dev->map[QZMAP_REGS];
        ctl->mem = dev->map[QZMAP_CPLD]; // the "QZPCIMEM" window has the second place
        ctl->txMutex = dev->osapi.osapiCreateMutex(dev->osapi.osctx, "WDCTL[TX]", 1, 0);
        ctl->rxMutex = dev->osapi.osapiCreateMutex(dev->osapi.osctx, "WDCTL[RX]", 2, 0);
        if (ctl->txMutex == nullptr || ctl->rxMutex == nullptr) {
            // Releases whichever mutex was made. The block stays at linkCtl without its mark, so
            // the next call starts over in it.
            if (ctl->txMutex != nullptr)
                dev->osapi.osapiDestroyMutex(dev->osapi.osctx, ctl->txMutex);
            if (ctl->rxMutex != nullptr)
                dev->osapi.osapiDestroyMutex(dev->osapi.osctx, ctl->rxMutex);
            ctl->txMutex = ctl->rxMutex = nullptr;
            return QZWD_NO_MUTEX;
        }
        for (uint32_t i = 0; i < kElements; i++) {
            ctl->tx[i].id = QZWD_TAG_WDLE;
            ctl->tx[i].number = i;
            FreeTx(ctl, &ctl->tx[i]);
            ctl->rx[i].id = QZWD_TAG_WDLE;
            ctl->rx[i].number = i;
            FreeRx(ctl, &ctl->rx[i]);
        }
        // Receiving opens first, because the board must be able to announce itself. Sending and
        // acknowledging wait for Qz7kEnable.
        ctl->rxEnabled = 1;
        ctl->txEnabled = 0;
        // Set last, so that Ctl() refuses the block until both mutexes and all elements are in
        // place.
        ctl->ctlid = kCtlId;
        return 0;
    }
    // Initializing again keeps the mutexes and takes both, rxMutex first as everywhere, so that no
    // queue is in use while it is emptied.
    Lock(dev, ctl->rxMutex);
    Lock(dev, ctl->txMutex);
    ctl->csr = dev->map[QZMAP_REGS];
    ctl->mem = dev->map[QZMAP_CPLD];
    ctl->rxEnabled = 1;
    ctl->txEnabled = 0;
    ctl->stateUnique++;
    ctl->generation++;
    ctl->spareCount = 0; // the board's frames of before are gone
    // Pending transmits are freed here without a completion. A caller that wants them reported
    // must disable the link and drain Qz7kReceive before this. A transmit being filled is on no
    // queue and frees itself when it sees the new generation.
    while (QZ7KLE *e = static_cast<QZ7KLE *>(del_head(&ctl->txInUse, kLinks)))
        FreeTx(ctl, e);
    while (QZ7KLE *e = static_cast<QZ7KLE *>(del_head(&ctl->rxInUse, kLinks)))
        FreeRx(ctl, e);
    while (QZ7KLE *e = static_cast<QZ7KLE *>(del_head(&ctl->rxWaiting, kLinks)))
        FreeRx(ctl, e);
    Unlock(dev, ctl->txMutex);
    Unlock(dev, ctl->rxMutex);
    return 0;
}

uint32_t Qz7kEnable(QZDEVCTX *dev)
{
    QZ7K_CTL *ctl = Ctl(dev);
    if (ctl == nullptr)
        return QZWD_BAD_CTL;
    // Opens sending only. After a disable, receiving comes back through Qz7kInitCtl, not through
    // here.
    ctl->txEnabled = 1;
    return 0;
}

uint32_t Qz7kDisable(QZDEVCTX *dev)
{
    QZ7K_CTL *ctl = Ctl(dev);
    if (ctl == nullptr)
        return QZWD_BAD_CTL;
    Lock(dev, ctl->rxMutex);
    Lock(dev, ctl->txMutex);
    ctl->rxEnabled = 0;
    ctl->txEnabled = 0;
    // Makes every key handed out so far stale. The generation stays, since the board and its
    // frames are still the same.
    ctl->stateUnique++;
    ctl->disableCount++;
    Unlock(dev, ctl->txMutex);
    Unlock(dev, ctl->rxMutex);
    return 0;
}

uint32_t Qz7kHasWork(QZDEVCTX *dev)
{
    QZ7K_CTL *ctl = Ctl(dev);
    if (ctl == nullptr)
        return 0;
    // A stopped link with transmits outstanding has work: Qz7kReceive returns them one by one as
    // disabled.
    if (!ctl->txEnabled && ctl->txInUse.lcount != 0)
        return QZWD_WORK_READY;
    Lock(dev, ctl->rxMutex);
    Qz7k_ReadMsgFIFO(dev, ctl);
    uint32_t work = ctl->rxWaiting.lcount != 0 ? QZWD_WORK_READY : 0;
    Unlock(dev, ctl->rxMutex);
    return work;
}

// A board frame that cannot be delivered: counted, given back, its element free.
uint32_t DropLocked(QZDEVCTX *dev, QZ7K_CTL *ctl, QZ7KLE *e)
{
    // The caller holds rxMutex and has already taken the element off rxWaiting, which is why it
    // can go straight to the free queue.
    QzStatInc(&dev->stats, QZST_UNKNOWN_DRV);
    GiveBack(dev, ctl, e->frame);
    FreeRx(ctl, e);
    return QZWD_BAD_STATE;
}

// Turns the oldest waiting frame into either the completion of a transmit or a new message. The
// caller holds rxMutex; txMutex is taken inside only for a reply.
uint32_t Qz7k_Rx(QZDEVCTX *dev, QZ7K_CTL *ctl, QZWD_RXTXD *out)
{
    QZ7KLE *e = static_cast<QZ7KLE *>(del_head(&ctl->rxWaiting, kLinks));
    if (e == nullptr)
        return QZWD_EMPTY;
    uint8_t *f = ctl->mem + e->frame;
    bool reply = (f[1] & kFlagReply) != 0;
    e->code = f[18];
    // With stateUnique 3 and element 17 the key is 0x30011. Qz7kAcknowledge splits it the same
    // way.
    uintptr_t key = (uintptr_t)ctl->stateUnique << 16 | e->number;
    if (reply) {
        if (e->code != kCodeDeviceSend)
            return DropLocked(dev, ctl, e);
        // The transaction word returns the number put there by Qz7kTransmit. It comes from the
        // board, so both its range and the element's list are tested before it is believed.
        uint32_t element = le_get32(f + 12);
        Lock(dev, ctl->txMutex);
        QZ7KLE *t = element < kElements ? &ctl->tx[element] : nullptr;
        if (t == nullptr || t->listId != kTxInUse) {
            Unlock(dev, ctl->txMutex);
            return DropLocked(dev, ctl, e);
        }
        del_elem(t, &ctl->txInUse, kLinks);
        out->msgAck = QZWD_ACK;
        // Byte 16 says whether the request failed at all; only then is the status in byte 19
        // looked at.
        out->ccode = f[16] == 0 ? 0 : MapStatus(f[19]);
        out->srcChan = t->srcChan;
        out->dstChan = t->dstChan;
        out->key = t->key;
        out->data = nullptr;
        out->dataLen = 0;
        FreeTx(ctl, t);
        Unlock(dev, ctl->txMutex);
        // A completion carries no data, so the frame can go back at once instead of waiting for an
        // acknowledgement.
        GiveBack(dev, ctl, e->frame);
        FreeRx(ctl, e);
        return 0;
    }
    // Asks for the 16-byte prefix and the largest payload, so the cases below may read or write
    // anywhere in that range without another test.
    uint8_t *d = DataOf(ctl, e->frame, 16 + kDataMax);
    if (d == nullptr)
        return DropLocked(dev, ctl, e);
    memset(out, 0, sizeof(*out));
    out->msgAck = QZWD_MSG;
    out->key = key;
    switch (e->code) {
    case kCodeStopped:
        // The board announces itself: to the driver it is a BOARD READY.
        memset(d, 0, QZDRV_BOARD_READY_LEN);
        // The driver's own message is built over the board's data buffer, big-endian as the driver
        // expects. The buffer stays ours until the acknowledgement.
        be_put32(d, QZDRV_MSG_BOARD_READY);
        be_put32(d + 4, QZDRV_VERSION);
        be_put32(d + 8, QZDRV_REVISION);
        be_put32(d + 12, QZ_BOARD_K7);
        ctl->savedInitiator = le_get32(f + 8);
        out->srcChan = out->dstChan = QZDRV_CHAN;
        out->data = d;
        out->dataLen = QZDRV_BOARD_READY_LEN;
        break;
    case kCodeGetTime:
        be_put32(d, QZDRV_MSG_GET_TIME);
        out->srcChan = out->dstChan = QZDRV_CHAN;
        out->data = d;
        out->dataLen = 4;
        break;
    case kCodeDeviceSend: {
        // Little-endian length at bytes 10 and 11 of the prefix: 0x34 followed by 0x02 is 0x234
        // bytes.
        uint32_t length = (uint32_t)d[10] | (uint32_t)d[11] << 8;
        if (length > kDataMax)
            return DropLocked(dev, ctl, e);
        out->srcChan = le_get32(d);
        out->dstChan = le_get32(d + 4);
        // Points into the board's window without a copy, so it is valid only until Qz7kAcknowledge
        // gives the frame back.
        out->data = d + 16;
        out->dataLen = length;
        break;
    }
    default: // ALIVE and anything unknown
        return DropLocked(dev, ctl, e);
    }
    // From here the frame belongs to the receiver, and the acknowledgement with this key returns
    // it.
    e->listId = kRxInUse;
    ins_tail(e, &ctl->rxInUse, kLinks);
    return 0;
}

uint32_t Qz7kReceive(QZDEVCTX *dev, QZWD_RXTXD *out)
{
    QZ7K_CTL *ctl = Ctl(dev);
    if (ctl == nullptr)
        return QZWD_BAD_CTL;
    // One write is returned per call, so the caller repeats until the queue is empty. Frames from
    // the board are looked at only after that.
    if (!ctl->txEnabled) {
        // Writes the stopped link still holds come back first, as disabled.
        Lock(dev, ctl->txMutex);
        QZ7KLE *t = static_cast<QZ7KLE *>(del_head(&ctl->txInUse, kLinks));
        if (t != nullptr) {
            memset(out, 0, sizeof(*out));
            out->msgAck = QZWD_ACK;
            out->ccode = QZWD_DISABLED;
            out->srcChan = t->srcChan;
            out->dstChan = t->dstChan;
            out->key = t->key;
            FreeTx(ctl, t);
            Unlock(dev, ctl->txMutex);
            return 0;
        }
        Unlock(dev, ctl->txMutex);
    }
    Lock(dev, ctl->rxMutex);
    uint32_t code = QZWD_EMPTY;
    // After a disable nothing is taken from the board, and the answer is QZWD_EMPTY until the link
    // is initialized again.
    if (ctl->rxEnabled) {
        Qz7k_ReadMsgFIFO(dev, ctl);
        code = Qz7k_Rx(dev, ctl, out);
    }
    Unlock(dev, ctl->rxMutex);
    return code;
}

// Fills a taken inbound frame for one transmit; 0 or the reason it cannot be sent.
uint32_t Qz7k_ConvertToP2P(QZDEVCTX *dev, QZ7K_CTL *ctl, const QZWD_RXTXD *r, uint32_t frame,
                        uint32_t element, bool *driverReply)
{
    uint8_t *f = ctl->mem + frame;
    const uint8_t *m = static_cast<const uint8_t *>(r->data);
    *driverReply = r->dstChan == QZDRV_CHAN;
    if (!*driverReply) {
        // An empty message may come without a data pointer; any other must have one and fit the
        // buffer.
        if (r->dataLen > kDataMax || (r->dataLen != 0 && m == nullptr))
            return QZWD_BAD_LENGTH;
        uint8_t *d = DataOf(ctl, frame, 16 + kDataMax);
        if (d == nullptr)
            return QZWD_DISABLED;
        // The addresses word holds the board's id in its low 12 bits and 1 in the field above:
        // 0xFF001102 for board 2. The element number goes in as the transaction, to come back in
        // the reply.
        WriteHeader(f, 0x00, 7, 0xFF000000u | 1u << 12 | BoardId(dev), 0xFFFFFFFFu, element);
        le_put16(f + 16, 0x5032);
        le_put16(f + 18, kCodeDeviceSend);
        f[20] = f[21] = f[22] = f[23] = 0;
        // The same 16-byte prefix that Qz7k_Rx reads: source, destination, then the length at byte
        // 10, with the payload after it.
        le_put32(d, r->srcChan);
        le_put32(d + 4, r->dstChan);
        d[8] = 3;
        d[9] = 0;
        le_put16(d + 10, (uint16_t)r->dataLen);
        memset(d + 12, 0, 4);
        if (r->dataLen != 0)
            memcpy(d + 16, m, r->dataLen);
        return 0;
    }
    // The driver's answers to STOPPED and GET TIME: the time of day for the board.
    if (m == nullptr || r->dataLen < 4)
        return QZWD_BAD_STATE;
    uint32_t type = be_get32(m);
    const uint8_t *time32;
    uint8_t code;
    if (type == QZDRV_MSG_BOARD_READY_ACK && r->dataLen >= QZDRV_BOARD_READY_ACK_LEN) {
        // Both answers carry the same big-endian time words, but behind headers of different
        // length.
        time32 = m + 16;
        code = kCodeStopped;
    } else if (type == QZDRV_MSG_GET_TIME_ACK && r->dataLen >= QZDRV_GET_TIME_ACK_LEN) {
        time32 = m + 4;
        code = kCodeGetTime;
    } else {
        return QZWD_BAD_STATE;
    }
    uint8_t *d = DataOf(ctl, frame, 32);
    if (d == nullptr)
        return QZWD_DISABLED;
    // Addressed with the initiator saved from STOPPED. The header is 11 words, 44 bytes, so the
    // clearing of bytes 36 to 43 below ends exactly at its end.
    WriteHeader(f, 0xC0, 11, 0xFF000000u, ctl->savedInitiator, 0);
    f[16] = 0;
    f[17] = 0;
    f[18] = code;
    f[19] = 0;
    f[20] = f[21] = f[22] = f[23] = 0;
    f[28] = 1;
    f[29] = 1;
    f[30] = 0;
    f[31] = 0;
    memset(f + 36, 0, 8);
    memset(d, 0, 17);
    // Each field is a 32-bit big-endian word in the answer and is narrowed to the size the board
    // takes. The word at offset 24 is not passed on.
    le_put16(d, (uint16_t)be_get32(time32));
    d[2] = (uint8_t)be_get32(time32 + 4);
    d[3] = (uint8_t)be_get32(time32 + 8);
    d[4] = (uint8_t)be_get32(time32 + 12);
    d[5] = (uint8_t)be_get32(time32 + 16);
    d[6] = (uint8_t)be_get32(time32 + 20);
    le_put32(d + 8, be_get32(time32 + 28));
    // Here the two address fields are the other way round than in a sent message: 0xFF102001 for
    // board 2.
    le_put32(d + 12, 0xFF000000u | BoardId(dev) << 12 | 1u);
    d[16] = (uint8_t)dev->boardNumber;
    return 0;
}

// Works in three steps: take an element and a frame under txMutex, fill the frame without it, then
// post under it again. The mutex is thus not held while the payload is copied into the window.
uint32_t Qz7kTransmit(QZDEVCTX *dev, const QZWD_RXTXD *request)
{
    QZ7K_CTL *ctl = Ctl(dev);
    if (ctl == nullptr)
        return QZWD_BAD_CTL;
    Lock(dev, ctl->txMutex);
    uint32_t generation = ctl->generation;
    if (!ctl->txEnabled) {
        Unlock(dev, ctl->txMutex);
        return QZWD_DISABLED;
    }
    QZ7KLE *t = static_cast<QZ7KLE *>(del_head(&ctl->txFree, kLinks));
    if (t == nullptr) {
        Unlock(dev, ctl->txMutex);
        return QZWD_NO_TX;
    }
    t->srcChan = request->srcChan;
    t->dstChan = request->dstChan;
    t->length = request->dataLen;
    t->key = request->key;
    // On no queue while it is being filled, so neither a reply, a cancel nor a new initialization
    // can pick it up.
    t->listId = 0;
    uint32_t frame = Qz7k_AllocSendMsg(dev, ctl);
    if (frame == kNoFrame) {
        FreeTx(ctl, t);
        Unlock(dev, ctl->txMutex);
        return QZWD_RING_BUSY;
    }
    t->frame = frame;
    Unlock(dev, ctl->txMutex);

    bool driverReply = false;
    uint32_t code = Qz7k_ConvertToP2P(dev, ctl, request, frame, t->number, &driverReply);

    Lock(dev, ctl->txMutex);
    // The board was initialized again during the copy, so the frame must be neither posted nor
    // kept as a spare. A mere disable does not show here: the frame is still posted, and
    // Qz7kReceive then returns the write as disabled.
    if (ctl->generation != generation) {
        FreeTx(ctl, t); // the frame belonged to the board of before
        Unlock(dev, ctl->txMutex);
        return QZWD_DISABLED;
    }
    if (code != 0) {
        KeepFrame(ctl, frame);
        FreeTx(ctl, t);
        Unlock(dev, ctl->txMutex);
        return code;
    }
    // Posted before the element is queued, which is sound because Qz7k_Rx needs txMutex to match a
    // reply and so cannot look in between.
    Qz7k_SendMsg(ctl, frame);
    if (driverReply) {
        FreeTx(ctl, t); // no answer comes for these
    } else {
        t->listId = kTxInUse;
        ins_tail(t, &ctl->txInUse, kLinks);
    }
    Unlock(dev, ctl->txMutex);
    return 0;
}

uint32_t Qz7kAcknowledge(QZDEVCTX *dev, uint32_t key, uint32_t ccode)
{
    QZ7K_CTL *ctl = Ctl(dev);
    if (ctl == nullptr)
        return QZWD_BAD_CTL;
    uint32_t number = key & 0xFFFFu;
    // A quick refusal of stale keys without locking. The state is compared again under the
    // mutexes, since a disable may come in between.
    if ((key >> 16) != ctl->stateUnique || number >= kElements)
        return QZWD_DISABLED;
    Lock(dev, ctl->rxMutex);
    Lock(dev, ctl->txMutex);
    QZ7KLE *e = &ctl->rx[number];
    uint32_t code = 0;
    if (!ctl->txEnabled || (key >> 16) != ctl->stateUnique) {
        code = QZWD_DISABLED;
    } else if (e->listId != kRxInUse) {
        // The frame was acknowledged already or the number was never delivered; its element must
        // not be unlinked again.
        code = QZWD_BAD_INDEX;
    } else {
        del_elem(e, &ctl->rxInUse, kLinks);
        // Only a DeviceSend gets its reply here. STOPPED and GET TIME are answered by a transmit
        // on QZDRV_CHAN, so for them just the frame goes back.
        if (e->code == kCodeDeviceSend) {
            uint32_t frame = Qz7k_AllocSendMsg(dev, ctl);
            if (frame == kNoFrame) {
                code = QZWD_RING_BUSY; // the board's request goes back unanswered
            } else {
                uint8_t *f = ctl->mem + frame;
                const uint8_t *req = ctl->mem + e->frame;
                // The board's own addresses, initiator and transaction words are echoed so that it
                // can match the reply. They are read from the request, which therefore goes back
                // only afterwards.
                WriteHeader(f, 0xC0, 7, le_get32(req + 4), le_get32(req + 8), le_get32(req + 12));
                f[16] = ccode == 0 ? 0 : 1;
                f[17] = 0;
                f[18] = req[18];
                f[19] = ccode == 0 ? 0 : 5;
                f[20] = f[21] = f[22] = f[23] = 0;
                Qz7k_SendMsg(ctl, frame);
            }
        }
        GiveBack(dev, ctl, e->frame);
        FreeRx(ctl, e);
    }
    Unlock(dev, ctl->txMutex);
    Unlock(dev, ctl->rxMutex);
    return code;
}

uint32_t Qz7kCancelTx(QZDEVCTX *dev, uint32_t channel, QZWD_RXTXD *out)
{
    QZ7K_CTL *ctl = Ctl(dev);
    if (ctl == nullptr)
        return QZWD_BAD_CTL;
    Lock(dev, ctl->txMutex);
    // New transmits join at the tail, so the search from the head finds the oldest one of the
    // channel.
    QZ7KLE *t = static_cast<QZ7KLE *>(ctl->txInUse.head);
    while (t != nullptr && t->srcChan != channel)
        t = static_cast<QZ7KLE *>(t->links.flink);
    if (t == nullptr) {
        Unlock(dev, ctl->txMutex);
        return QZWD_EMPTY;
    }
    // Only the element is reclaimed; the frame was posted and stays with the board. A reply that
    // arrives while the element is free is dropped by Qz7k_Rx.
    del_elem(t, &ctl->txInUse, kLinks);
    memset(out, 0, sizeof(*out));
    out->msgAck = QZWD_ACK;
    out->ccode = QZWD_DISABLED;
    out->srcChan = t->srcChan;
    out->dstChan = t->dstChan;
    out->key = t->key;
    FreeTx(ctl, t);
    Unlock(dev, ctl->txMutex);
    return 0;
}

uint32_t Qz7kKeyCurrent(QZDEVCTX *dev, uint32_t key)
{
    QZ7K_CTL *ctl = Ctl(dev);
    return ctl != nullptr && (key >> 16) == ctl->stateUnique;
}

void Qz7kIntEnable(QZDEVCTX *dev)
{
    // Uses the mapping rather than the control block, so interrupts can be switched before the
    // link is initialized. The other mask bits are kept.
    uint8_t *csr = dev->map[QZMAP_REGS];
    if (csr != nullptr)
        hdf::WriteRegisterU32(csr + kOutMask, hdf::ReadRegisterU32(csr + kOutMask) & ~kOutPosted);
}

void Qz7kIntDisable(QZDEVCTX *dev)
{
    uint8_t *csr = dev->map[QZMAP_REGS];
    if (csr != nullptr)
        hdf::WriteRegisterU32(csr + kOutMask, hdf::ReadRegisterU32(csr + kOutMask) | kOutPosted);
}

void Qz7kClearInt(QZDEVCTX *dev) {}

uint8_t ReadConfigByte(QZDEVCTX *dev, uint32_t offset)
{
    // Stays 0 when there is no bus interface or the read brings nothing.
    uint8_t v = 0;
    if (dev->busInterface.GetBusData != nullptr)
        dev->busInterface.GetBusData(dev->busInterface.Context, hdf::kPciWhichSpaceConfig, &v,
                                     offset, 1);
    return v;
}

void WriteConfigByte(QZDEVCTX *dev, uint32_t offset, uint8_t v)
{
    if (dev->busInterface.SetBusData != nullptr)
        dev->busInterface.SetBusData(dev->busInterface.Context, hdf::kPciWhichSpaceConfig, &v,
                                     offset, 1);
}

uint32_t Qz7kBoardReset(QZDEVCTX *dev)
{
    uint8_t *csr = dev->map[QZMAP_REGS];
    if (csr == nullptr)
        return QZFAM_NO_FAMILY;
    // The interrupt stays masked while the bridge is reset and the queues are rebuilt, and is
    // opened again at the very end.
    Qz7kIntDisable(dev);
    hdf::WriteRegisterU32(csr + kScratch0, 0xFFFFFFFFu);
    WriteConfigByte(dev, kBridgeControl, ReadConfigByte(dev, kBridgeControl) | 1u);
    hdf::WriteRegisterU32(csr + kScratch0, 0xFFFFFFFFu);
    for (uint32_t r : {0x58u, 0x5Cu, 0x60u, 0x64u})
        hdf::WriteRegisterU32(csr + r, 0);
    WriteConfigByte(dev, kBridgeControl, ReadConfigByte(dev, kBridgeControl) & ~1u);
    // The frames of before are void, so the link state is emptied too. Sending stays closed until
    // Qz7kEnable.
    uint32_t code = Qz7kInitCtl(dev);
    dev->devState = QZ_STATE_BOARD;
    Qz7kIntEnable(dev);
    return code;
}

// Waits for the configuration-cycle engine; false on time-out.
bool WaitCfgIdle(uint8_t *csr)
{
    // Bounded by a number of register reads, not by a clock, and without sleeping; the real time
    // depends on how fast the bus answers.
    for (uint32_t i = 0; i < 61875000u; i++) {
        if ((hdf::ReadRegisterU32(csr + kCfgCtl) & kCfgBusy) == 0)
            return true;
    }
    return false;
}

// Has the bridge run one configuration cycle. The engine is shared: a zero read from the owner
// byte grants it, and writing 1 releases it, which each way out after the wait does.
uint32_t Qz7kNmi(QZDEVCTX *dev)
{
    uint8_t *csr = dev->map[QZMAP_REGS];
    if (csr == nullptr)
        return QZFAM_NO_FAMILY;
    uint32_t result = 0;
    bool owned = false;
    for (uint32_t i = 0; i < 12375000u && !owned; i++)
        owned = hdf::ReadRegisterU8(csr + kCfgOwner) == 0;
    if (!owned)
        result = QZWD_NO_MUTEX;
    if (!WaitCfgIdle(csr)) {
        hdf::WriteRegisterU8(csr + kCfgOwner, 1);
        return QZWD_EMPTY;
    }
    // Done only once the engine is idle, so a time-out before this leaves the link running.
    Qz7kDisable(dev);
    uint32_t ctl = hdf::ReadRegisterU32(csr + kCfgCtl);
    hdf::WriteRegisterU32(csr + kCfgCtl, (ctl & 0xFF000008u) | 0x8u);
    uint32_t addr = hdf::ReadRegisterU32(csr + kCfgAddr);
    // Keeps the top byte and the low 16 bits, clears bits 17 to 23 and sets bit 16: 0xAB5C1234
    // becomes 0xAB011234.
    hdf::WriteRegisterU32(csr + kCfgAddr, (addr & 0xFF01FFFFu) | 0x10000u);
    ctl = hdf::ReadRegisterU32(csr + kCfgCtl);
    // The new top byte 0x06 includes kCfgBusy, the bit WaitCfgIdle then watches until it falls.
    // Address and control bits must therefore be in place before this write.
    hdf::WriteRegisterU32(csr + kCfgCtl, (ctl & 0x00FFFFFFu) | 0x06000000u);
    if (!WaitCfgIdle(csr)) {
        hdf::WriteRegisterU8(csr + kCfgOwner, 1);
        return QZWD_EMPTY;
    }
    hdf::WriteRegisterU8(csr + kCfgOwner, 1);
    dev->devState = QZ_STATE_NMI;
    return result;
}

uint32_t Qz7kRawRead(QZDEVCTX *dev, uint32_t offset, void *buffer, uint32_t length)
{
    if (dev->map[QZMAP_CPLD] == nullptr)
        return QZFAM_NO_FAMILY;
    // Subtracting instead of adding avoids wrap-around: in a window of 0x100000 bytes, offset
    // 0xFFFFC leaves 4 bytes, so a length of 8 is refused. A length of zero is refused as well.
    if (length == 0 || offset > QZ_LEN_QZPCIMEM || length > QZ_LEN_QZPCIMEM - offset)
        return QZFAM_OUTSIDE;
    memcpy(buffer, dev->map[QZMAP_CPLD] + offset, length);
    return 0;
}

uint32_t Qz7kRawWrite(QZDEVCTX *dev, uint32_t offset, const void *buffer, uint32_t length)
{
    if (dev->map[QZMAP_CPLD] == nullptr)
        return QZFAM_NO_FAMILY;
    if (length == 0 || offset > QZ_LEN_QZPCIMEM || length > QZ_LEN_QZPCIMEM - offset)
        return QZFAM_OUTSIDE;
    memcpy(dev->map[QZMAP_CPLD] + offset, buffer, length);
    return 0;
}

bool ScratchRange(uint32_t first, uint32_t count)
{
    // first is tested before the subtraction, which therefore cannot go below zero. From register
    // 6, a count of 2 passes and 3 does not.
    return first <= 7 && count >= 1 && count <= 8 - first;
}

// values[] is indexed by register number, as for every family.
uint32_t Qz7kScrRead(QZDEVCTX *dev, uint32_t first, uint32_t count, uint32_t *values)
{
    if (!ScratchRange(first, count))
        return QZFAM_BAD_ARGUMENT;
    if (dev->map[QZMAP_REGS] == nullptr)
        return QZFAM_NO_FAMILY;
    // For first 5 and count 2, values[5] and values[6] are filled from offsets 0xBC and 0xC0, so
    // the caller's array must reach up to the last register number.
    for (uint32_t n = first; n < first + count; n++)
        values[n] = hdf::ReadRegisterU32(dev->map[QZMAP_REGS] + kScratch0 + 4 * n);
    return 0;
}

uint32_t Qz7kScrWrite(QZDEVCTX *dev, uint32_t first, uint32_t count, const uint32_t *values)
{
    if (!ScratchRange(first, count))
        return QZFAM_BAD_ARGUMENT;
    if (dev->map[QZMAP_REGS] == nullptr)
        return QZFAM_NO_FAMILY;
    for (uint32_t n = first; n < first + count; n++)
        hdf::WriteRegisterU32(dev->map[QZMAP_REGS] + kScratch0 + 4 * n, values[n]);
    return 0;
}

} // namespace

// Ends the link but leaves the block at linkCtl, where a later Qz7kInitCtl builds it anew. No
// other operation may still be running, as the mutexes go away here.
void QzK7TermCtl(QZDEVCTX *dev)
{
    QZ7K_CTL *ctl = Ctl(dev);
    if (ctl == nullptr)
        return;
    if (ctl->txMutex != nullptr)
        dev->osapi.osapiDestroyMutex(dev->osapi.osctx, ctl->txMutex);
    if (ctl->rxMutex != nullptr)
        dev->osapi.osapiDestroyMutex(dev->osapi.osctx, ctl->rxMutex);
    ctl->txMutex = ctl->rxMutex = nullptr;
    // Without the mark Ctl() gives nullptr, so later operations answer QZWD_BAD_CTL instead of
    // using the destroyed mutexes.
    ctl->ctlid = 0;
}

// Filled by position, so the order must follow QZFAMILY_OPS. Neighbours of the same signature,
// such as Qz7kIntEnable and Qz7kIntDisable, could be swapped without the compiler noticing.
extern const QZFAMILY_OPS QzFamilyK7 = {
    "k7",          QZ_LEN_QZPCIMEM, Qz7kInitCtl, Qz7kEnable,     Qz7kDisable,    Qz7kHasWork,
    Qz7kReceive,     Qz7kTransmit,      Qz7kAcknowledge, Qz7kCancelTx,   Qz7kKeyCurrent, Qz7kIntEnable,
    Qz7kIntDisable,  Qz7kClearInt,      Qz7kBoardReset,  Qz7kNmi,        Qz7kRawRead,    Qz7kRawWrite,
    Qz7kScrRead,     Qz7kScrWrite,
};
