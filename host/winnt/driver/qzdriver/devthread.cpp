// Interrupts, the deferred procedure and the device thread: everything the board puts into the
// window is taken here, the board's own messages (BOARD READY, GET TIME) are answered, channel
// messages and write acknowledgements go to the channel files, and what cannot be delivered is
// acknowledged. Reset, NMI and the stop after a lost board also run here, one at a time.

#include <cstring>

#include "plat/be.h"
#include "plat/hostwin.h"
#include "qzdriver.h"

namespace {

constexpr uint32_t kReceiveBudget = 65536; // entries per pass before the thread looks again

const QZFAMILY_OPS *Family(QZDEVCTX *dev)
{
    return QzFamilyOf(dev->boardType);
}

// Codes with which the link reports an entry of the board's it refused and consumed; the next
// entry is read normally.
bool IsRefusal(uint32_t code)
{
    return code == QZWD_BAD_STATE || code == QZWD_BAD_INDEX || code == QZWD_NO_RX ||
           code == QZWD_BAD_LENGTH || code == QZWD_BAD_ENTRY;
}

void AckDriverMessage(QZDEVCTX *dev, const QZWD_RXTXD *r, uint32_t ccode)
{
    if (Family(dev)->acknowledge(dev, (uint32_t)r->key, ccode) == 0)
        QzStatInc(&dev->stats, QZST_ACKS_SENT);
}

void SendDriverMessage(QZDEVCTX *dev, const QZWD_RXTXD *received, const uint8_t *message,
                       uint32_t length, unsigned successWord)
{
    QZWD_RXTXD tx;
    memset(&tx, 0, sizeof(tx));
    tx.msgAck = QZWD_MSG;
    tx.data = message;
    tx.dataLen = length;
    tx.srcChan = QZDRV_CHAN;
    tx.dstChan = QZDRV_CHAN;
    tx.key = received->key;
    uint32_t code = Family(dev)->transmit(dev, &tx);
    if (code != 0) {
        QzStatInc(&dev->stats, QZST_WR_ERRORS);
        QzStatSet(&dev->stats, QZST_WR_LASTERR, code);
        QzDrvTrace(2, QZTRC_LINK, "driver message 0x%02X not sent: 0x%08X\n", be_get32(message),
                   code);
    } else {
        QzStatInc(&dev->stats, successWord);
    }
}

void HandleDriverMessage(QZDEVCTX *dev, const QZWD_RXTXD *r)
{
    const uint8_t *data = static_cast<const uint8_t *>(r->data);
    if (data == nullptr || r->dataLen < 4) {
        // No type to read: answered, so that the board's element comes back.
        QzStatInc(&dev->stats, QZST_UNKNOWN_DRV);
        AckDriverMessage(dev, r, SCCHBUS_BADLEN);
        return;
    }
    uint32_t type = be_get32(data);
    switch (type) {
    case QZDRV_MSG_BOARD_READY: {
        QzStatInc(&dev->stats, QZST_BRDY_RX);
        if (r->dataLen < QZDRV_BOARD_READY_LEN) {
            QzStatInc(&dev->stats, QZST_UNKNOWN_DRV);
            AckDriverMessage(dev, r, SCCHBUS_BADLEN);
            return;
        }
        Family(dev)->enable(dev);
        AckDriverMessage(dev, r, 0);
        uint16_t announced = (uint16_t)be_get32(data + 12);
        if (QzBoardTypeIsLink(announced) && QzBoardTypeIsLink(dev->boardType))
            dev->boardType = announced;
        else if (announced != dev->boardType)
            QzDrvTrace(2, QZTRC_LINK, "board type 0x%04X is not served by this device (0x%04X)\n",
                       announced, dev->boardType);
        uint8_t *ack = dev->brdReadyAck;
        memset(ack, 0, sizeof(dev->brdReadyAck));
        be_put32(ack, QZDRV_MSG_BOARD_READY_ACK);
        be_put32(ack + 4, QZDRV_VERSION);
        be_put32(ack + 8, QZDRV_REVISION);
        be_put32(ack + 12, dev->boardNumber);
        QzDrvFillTime(ack + 16);
        SendDriverMessage(dev, r, ack, QZDRV_BOARD_READY_ACK_LEN, QZST_BRDY_ACKS);
        dev->devState = QZ_STATE_READY;
        QzDrvTrace(4, QZTRC_LINK, "BOARD READY: type 0x%04X, board number %u\n", dev->boardType,
                   dev->boardNumber);
        return;
    }
    case QZDRV_MSG_GET_TIME: {
        QzStatInc(&dev->stats, QZST_TIME_RX);
        AckDriverMessage(dev, r, 0);
        uint8_t *ack = dev->getTimeAck;
        memset(ack, 0, sizeof(dev->getTimeAck));
        be_put32(ack, QZDRV_MSG_GET_TIME_ACK);
        QzDrvFillTime(ack + 4);
        SendDriverMessage(dev, r, ack, QZDRV_GET_TIME_ACK_LEN, QZST_TIME_ACKS);
        return;
    }
    default:
        // Answered with the board's own code for it rather than left holding its element.
        QzStatInc(&dev->stats, QZST_UNKNOWN_DRV);
        AckDriverMessage(dev, r, SCCHBUS_UNKNOWN);
        return;
    }
}

void HandleChannelMessage(QZDEVCTX *dev, const QZWD_RXTXD *r)
{
    hdf::TraceHop(HOSTWIN_HOP_DAEMON_RX, hdf::TraceTag(r->data, r->dataLen));
    QzStatInc(&dev->stats, QZST_RX_MSGS);
    hdf::FileObject *file = nullptr;
    if (r->dstChan < 256) {
        hdf::FastMutexAcquire(&dev->fileLock);
        file = dev->fileTable[r->dstChan];
        if (file != nullptr)
            hdf::ObjectReference(file);
        hdf::FastMutexRelease(&dev->fileLock);
    }
    if (file != nullptr) {
        QZCHANNELCTX *chan = QzGetChanCtx(file);
        QzStatInc(&chan->stats, QZST_RX_MSGS);
        int queued = QzChanQueueMessage(chan, r);
        if (queued == QZQ_NO_DESCRIPTOR) {
            QzCount(dev, chan, QZST_RX_DROPPED);
            QzRecord(dev, chan, QZST_RX_LASTERR, SCCHBUS_NOMEM);
            if (Family(dev)->acknowledge(dev, (uint32_t)r->key, SCCHBUS_NOMEM) == 0)
                QzCount(dev, chan, QZST_ACKS_SENT);
        }
        hdf::ObjectDereference(file);
        if (queued != QZQ_CLOSED)
            return;
        // the file is being closed: as if there were none
    }
    QzStatInc(&dev->stats, QZST_RX_DROPPED);
    QzStatInc(&dev->stats, QZST_RX_NOFILE);
    QzStatSet(&dev->stats, QZST_RX_LASTERR, SCCHBUS_NXST);
    if (Family(dev)->acknowledge(dev, (uint32_t)r->key, SCCHBUS_NXST) == 0)
        QzStatInc(&dev->stats, QZST_ACKS_SENT);
}

void HandleAcknowledgement(QZDEVCTX *dev, const QZWD_RXTXD *r)
{
    hdf::TraceHop(HOSTWIN_HOP_DAEMON_ACK, 0);
    QzStatInc(&dev->stats, QZST_RX_ACKS);
    if (r->dstChan == QZDRV_CHAN)
        return; // one of the driver's own messages
    // The key is one of our own write requests: the link keeps it, the board never sees it.
    hdf::Request *request = reinterpret_cast<hdf::Request *>(r->key);
    if (request == nullptr)
        return;
    QZCHANNELCTX *chan = QzGetChanCtx(hdf::RequestGetFileObject(request));
    // Writes the stopped link hands back complete here, so that they are done before the reset,
    // NMI or stop that stopped it; so does one whose channel can no longer take it (closing, or
    // no descriptor).
    if (chan == nullptr || r->ccode == QZWD_DISABLED || QzChanQueueAck(chan, r) != QZQ_QUEUED)
        QzDrvTransmitAcknowledge(dev, chan, r);
}

} // namespace

void QzDrvFillTime(uint8_t *time32)
{
    int64_t now = hdf::QuerySystemTime();
    hdf::TimeFields f;
    hdf::TimeToTimeFields(now, &f);
    be_put32(time32 + 0, f.Year);
    be_put32(time32 + 4, f.Month);
    be_put32(time32 + 8, f.Day);
    be_put32(time32 + 12, f.Hour);
    be_put32(time32 + 16, f.Minute);
    be_put32(time32 + 20, f.Second);
    be_put32(time32 + 24, 0);
    be_put32(time32 + 28, (uint32_t)((now - 116444736000000000LL) / 10000000LL));
}

bool QzEvtInterruptIsr(hdf::Interrupt *interrupt, uint32_t messageId)
{
    QZDEVCTX *dev = QzGetDevCtx(hdf::InterruptGetDevice(interrupt));
    QzStatInc(&dev->stats, QZST_ISR);
    Family(dev)->intDisable(dev);
    hdf::InterruptQueueDpcForIsr(interrupt);
    QzStatInc(&dev->stats, QZST_DPC);
    return false;
}

// One interrupt's pass over the board's ring, under rxLock.
static void InterruptPass(QZDEVCTX *dev)
{
    hdf::BurstScope burst; // the pass's acknowledgements and transmits: one doorbell at its end
    const QZFAMILY_OPS *family = Family(dev);
    RcvWdT32(dev);
    family->clearInt(dev);
    RcvWdT32(dev);
    // Asleep again; what the board wrote before it saw that came without an interrupt.
    while (QzLinkAwake(dev, 0)) {
        QzLinkAwake(dev, 1);
        RcvWdT32(dev);
    }
    Family(dev)->intEnable(dev);
}

void QzDrvEvtInterruptDpc(hdf::Interrupt *interrupt, hdf::Object *associated)
{
    QZDEVCTX *dev = QzGetDevCtx(hdf::InterruptGetDevice(interrupt));
    Family(dev)->intDisable(dev);
    // From here until the ring is taken the board need not interrupt again.
    QzLinkAwake(dev, 1);
    // The pass runs here when nobody else is taking the ring (no hand-off to the device thread on
    // the way to the channels); otherwise the device thread makes one more pass after its own.
    // The older family's board model raises its interrupt from its own thread: it keeps the
    // device thread.
    if (QzBoardTypeIsLink(dev->boardType) && hdf::FastMutexTryToAcquire(&dev->rxLock)) {
        InterruptPass(dev);
        hdf::FastMutexRelease(&dev->rxLock);
        return;
    }
    hdf::EventSet(&dev->evInterrupt, 2);
}

hdf::Status QzDrvEvtInterruptEnable(hdf::Interrupt *interrupt, hdf::Device *device)
{
    QZDEVCTX *dev = QzGetDevCtx(device);
    Family(dev)->intEnable(dev);
    return hdf::kSuccess;
}

hdf::Status QzDrvEvtInterruptDisable(hdf::Interrupt *interrupt, hdf::Device *device)
{
    QZDEVCTX *dev = QzGetDevCtx(device);
    Family(dev)->intDisable(dev);
    return hdf::kSuccess;
}

void RcvWdT32(QZDEVCTX *dev)
{
    const QZFAMILY_OPS *family = Family(dev);
    for (uint32_t n = 0; n < kReceiveBudget; n++) {
        if (family->hasWork(dev) != QZWD_WORK_READY)
            return;
        QZWD_RXTXD r;
        memset(&r, 0, sizeof(r));
        uint32_t code = family->receive(dev, &r);
        if (code == QZWD_EMPTY)
            return;
        if (code != 0) {
            if (!IsRefusal(code)) {
                QzDrvTrace(2, QZTRC_LINK, "receive failed 0x%08X\n", code);
                return;
            }
            QzStatInc(&dev->stats, QZST_LINK_REFUSED);
            continue;
        }
        if (r.msgAck == QZWD_MSG) {
            if (r.dstChan == QZDRV_CHAN)
                HandleDriverMessage(dev, &r);
            else
                HandleChannelMessage(dev, &r);
        } else if (r.msgAck == QZWD_ACK) {
            HandleAcknowledgement(dev, &r);
        }
        family = Family(dev); // BOARD READY may have named another family member
    }
    hdf::EventSet(&dev->evInterrupt, 0); // more than one pass holds: come back
}

void QzDrvDevThread(void *context)
{
    QZDEVCTX *dev = static_cast<QZDEVCTX *>(context);
    hdf::Event *waits[QZEV_WAITED];
    waits[QZEV_INTERRUPT] = &dev->evInterrupt;
    waits[QZEV_RESET_REQ] = &dev->evResetReq;
    waits[QZEV_NMI_REQ] = &dev->evNmiReq;
    waits[QZEV_TERMINATE] = &dev->evTerminate;
    waits[QZEV_STOP_REQ] = &dev->evStopReq;
    for (;;) {
        hdf::Status which =
            hdf::WaitForMultipleObjects(QZEV_WAITED, waits, dev->waitBlocks, hdf::kInfinite);
        const QZFAMILY_OPS *family = Family(dev);
        switch (which - hdf::kWait0) {
        case QZEV_INTERRUPT:
            hdf::FastMutexAcquire(&dev->rxLock);
            InterruptPass(dev);
            hdf::FastMutexRelease(&dev->rxLock);
            break;
        case QZEV_RESET_REQ:
            // Every write the link still holds comes back as disabled before the reset.
            hdf::FastMutexAcquire(&dev->rxLock);
            family->disable(dev);
            RcvWdT32(dev);
            family->clearInt(dev);
            RcvWdT32(dev);
            family->intEnable(dev);
            hdf::FastMutexRelease(&dev->rxLock);
            dev->resetResult = Family(dev)->boardReset(dev);
            QzDrvTrace(4, QZTRC_LINK, "board reset: 0x%08X\n", dev->resetResult);
            hdf::EventSet(&dev->evResetDone, 0);
            break;
        case QZEV_NMI_REQ:
            dev->nmiResult = family->nmi(dev);
            // The link is stopped: the writes it held complete now, not at some later interrupt.
            hdf::FastMutexAcquire(&dev->rxLock);
            RcvWdT32(dev);
            hdf::FastMutexRelease(&dev->rxLock);
            hdf::EventSet(&dev->evNmiDone, 0);
            break;
        case QZEV_STOP_REQ:
            // The state first: a program told of its completed write may ask for it at once.
            dev->devState = QZ_STATE_NONE;
            hdf::FastMutexAcquire(&dev->rxLock);
            family->disable(dev);
            RcvWdT32(dev);
            hdf::FastMutexRelease(&dev->rxLock);
            hdf::EventSet(&dev->evStopDone, 0);
            break;
        case QZEV_TERMINATE:
            hdf::PoolFreeWithTag(dev->waitBlocks, QZ_TAG_WAITBLOCKS);
            dev->waitBlocks = nullptr;
            hdf::EventSet(&dev->evTerminated, 0);
            return;
        default:
            break;
        }
    }
}

uint32_t QzDrvDevThreadRequest(QZDEVCTX *dev, int which)
{
    if (dev->devThread.impl == nullptr)
        return QZFAM_NO_FAMILY;
    hdf::Event *request, *done;
    switch (which) {
    case QZEV_RESET_REQ:
        request = &dev->evResetReq;
        done = &dev->evResetDone;
        break;
    case QZEV_NMI_REQ:
        request = &dev->evNmiReq;
        done = &dev->evNmiDone;
        break;
    case QZEV_STOP_REQ:
        request = &dev->evStopReq;
        done = &dev->evStopDone;
        break;
    default:
        return QZFAM_BAD_ARGUMENT;
    }
    hdf::FastMutexAcquire(&dev->requestLock);
    hdf::EventSet(request, 0);
    hdf::WaitForSingleObject(done, hdf::kInfinite);
    uint32_t result = which == QZEV_RESET_REQ ? dev->resetResult
                      : which == QZEV_NMI_REQ ? dev->nmiResult
                                              : 0;
    hdf::FastMutexRelease(&dev->requestLock);
    return result;
}
