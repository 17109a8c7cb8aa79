// Channel files and I/O requests: one file per host channel, writes completed by the board's
// acknowledgement, reads served in arrival order with the host packet header put on.

#include <cstring>
#include "plat/be.h"

#include "plat/hostwin.h"
#include "qzdriver.h"

namespace {

constexpr uint32_t kLinks = 0; // offset of the links in a descriptor and in a block
constexpr int kReopenWaitMs = 10000;

const QZFAMILY_OPS *Family(QZDEVCTX *dev)
{
    return QzFamilyOf(dev->boardType);
}

// Under the channel lock.
QZCHAN_RXD *TakeFreeLocked(QZCHANNELCTX *chan)
{
    if (chan->freeList.lcount == 0) {
        QZCHAN_RXD_BLOCK *block = static_cast<QZCHAN_RXD_BLOCK *>(hdf::PoolAllocateWithTag(
            hdf::PoolType::NonPaged, sizeof(QZCHAN_RXD_BLOCK), QZ_TAG_CHANRXD));
        if (block == nullptr)
            return nullptr;
        memset(block, 0, sizeof(*block));
        ins_tail(block, &chan->blocks, kLinks);
        for (QZCHAN_RXD &d : block->rxd)
            ins_tail(&d, &chan->freeList, kLinks);
    }
    return static_cast<QZCHAN_RXD *>(del_head(&chan->freeList, kLinks));
}

void FreeRxd(QZCHANNELCTX *chan, QZCHAN_RXD *d)
{
    hdf::GuardedMutexAcquire(&chan->lock);
    ins_tail(d, &chan->freeList, kLinks);
    hdf::GuardedMutexRelease(&chan->lock);
}

bool Deliver(QZCHANNELCTX *chan, QZCHAN_RXD *d);

// Under deliverLock, with nothing of the channel's in incoming: an acknowledgement completes its
// write, a message goes to a waiting read unless older ones wait. false: the message waits.
bool HandOver(QZCHANNELCTX *chan, const QZWD_RXTXD *rxtxd, uint8_t kind)
{
    if (kind == QZRXD_ACK) {
        QzDrvTransmitAcknowledge(chan->dev, chan, rxtxd);
        return true;
    }
    if (chan->queueing != 0 || chan->pendingRx.lcount != 0)
        return false;
    QZCHAN_RXD d;
    memset(&d, 0, sizeof(d));
    d.rxtxd = *rxtxd;
    d.kind = kind;
    return Deliver(chan, &d);
}

int QueueRxd(QZCHANNELCTX *chan, const QZWD_RXTXD *rxtxd, uint8_t kind)
{
    hdf::GuardedMutexAcquire(&chan->lock);
    if (chan->accepting == 0 || (kind == QZRXD_MESSAGE && chan->closing != 0)) {
        hdf::GuardedMutexRelease(&chan->lock);
        return QZQ_CLOSED;
    }
    // Nothing of the channel's waits in incoming and nobody is delivering: handed over from here,
    // without a wake-up of the channel thread on the way (in order: the thread's pass holds the
    // same lock, and anything queued before this is delivered or waiting in pendingRx).
    if (chan->incoming.lcount == 0 && hdf::GuardedMutexTryToAcquire(&chan->deliverLock)) {
        hdf::GuardedMutexRelease(&chan->lock);
        if (HandOver(chan, rxtxd, kind)) {
            hdf::GuardedMutexRelease(&chan->deliverLock);
            return QZQ_QUEUED;
        }
        // No read for it yet: it waits as the channel thread would have it wait.
        hdf::GuardedMutexAcquire(&chan->lock);
        QZCHAN_RXD *w = TakeFreeLocked(chan);
        hdf::GuardedMutexRelease(&chan->lock);
        if (w == nullptr) {
            hdf::GuardedMutexRelease(&chan->deliverLock);
            return QZQ_NO_DESCRIPTOR;
        }
        w->rxtxd = *rxtxd;
        w->kind = kind;
        ins_tail(w, &chan->pendingRx, kLinks);
        QzCount(chan->dev, chan, QZST_RX_WAITING);
        chan->queueing = 1;
        hdf::GuardedMutexRelease(&chan->deliverLock);
        return QZQ_QUEUED;
    }
    QZCHAN_RXD *d = TakeFreeLocked(chan);
    if (d == nullptr) {
        hdf::GuardedMutexRelease(&chan->lock);
        return QZQ_NO_DESCRIPTOR;
    }
    d->rxtxd = *rxtxd;
    d->kind = kind;
    ins_tail(d, &chan->incoming, kLinks);
    hdf::GuardedMutexRelease(&chan->lock);
    hdf::EventSet(&chan->evWork, 0);
    return QZQ_QUEUED;
}

// Hands one board message to the next read request of the channel. false: no read request,
// the message waits. A message whose slot went back to the board (the link was reset under it)
// is dropped and counts as delivered.
bool Deliver(QZCHANNELCTX *chan, QZCHAN_RXD *d)
{
    QZDEVCTX *dev = chan->dev;
    const QZFAMILY_OPS *family = Family(dev);
    const QZWD_RXTXD &m = d->rxtxd;
    uint32_t key = (uint32_t)m.key;
    if (!family->keyCurrent(dev, key)) {
        QzCount(dev, chan, QZST_RX_STALE);
        return true;
    }
    for (;;) {
        hdf::Request *request = nullptr;
        if (!hdf::Succeeded(hdf::IoQueueRetrieveNextRequest(chan->readQueue, &request)))
            return false;
        void *out = nullptr;
        size_t capacity = 0;
        hdf::Status status = hdf::RequestRetrieveOutputBuffer(request, QZPKT_HDR_SIZE + m.dataLen,
                                                              &out, &capacity);
        if (!hdf::Succeeded(status)) {
            // Too small for this packet: that reader is told, the packet waits for the next.
            QzDrvTrace(2, QZTRC_CHAN, "read of %zu bytes too small for a %u-byte packet\n",
                       capacity, m.dataLen + QZPKT_HDR_SIZE);
            hdf::RequestCompleteWithInformation(request, status, 0);
            continue;
        }
        uint8_t *p = static_cast<uint8_t *>(out);
        p[0] = (uint8_t)m.srcChan;
        p[1] = (uint8_t)dev->boardNumber;
        p[2] = (uint8_t)m.dstChan;
        p[3] = 0;
        le_put16(p + 4, (uint16_t)(m.dataLen + QZPKT_HDR_SIZE));
        le_put16(p + 6, 0);
        if (m.dataLen != 0)
            memcpy(p + QZPKT_HDR_SIZE, m.data, m.dataLen);
        // Acknowledged after the copy and before the read completes: the board takes its slot
        // back only once a reader has the bytes, and a copy the link no longer vouches for (a
        // reset came in between) never reaches the reader.
        uint32_t code = family->acknowledge(dev, key, 0);
        if (code != 0 && !family->keyCurrent(dev, key)) {
            QzCount(dev, chan, QZST_RX_STALE);
            if (!hdf::Succeeded(hdf::RequestRequeue(request)))
                hdf::RequestCompleteWithInformation(request, hdf::kCancelled, 0);
            return true;
        }
        if (code == 0)
            QzCount(dev, chan, QZST_ACKS_SENT);
        else
            QzDrvTrace(2, QZTRC_CHAN, "acknowledgement of a delivered message failed 0x%08X\n",
                       code);
        // Counted first: whoever sees the read done sees it counted.
        QzCount(dev, chan, QZST_RD_COMPLETED);
        hdf::RequestCompleteWithInformation(request, hdf::kSuccess, m.dataLen + QZPKT_HDR_SIZE);
        return true;
    }
}

void QzDrvChanThread(void *context)
{
    hdf::FileObject *file = static_cast<hdf::FileObject *>(context);
    QZCHANNELCTX *chan = QzGetChanCtx(file);
    QZDEVCTX *dev = chan->dev;
    hdf::Event *events[2] = {&chan->evWork, &chan->evTerminate};
    for (;;) {
        hdf::Status which = hdf::WaitForMultipleObjects(2, events, nullptr, hdf::kInfinite);
        if (which == hdf::kWait0) {
            hdf::GuardedMutexAcquire(&chan->deliverLock);
            // Phase A: the messages that had to wait, oldest first.
            while (chan->pendingRx.lcount != 0) {
                QZCHAN_RXD *d = static_cast<QZCHAN_RXD *>(del_head(&chan->pendingRx, kLinks));
                QzUncount(dev, chan, QZST_RX_WAITING);
                if (!Deliver(chan, d)) {
                    ins_head(d, &chan->pendingRx, kLinks);
                    QzCount(dev, chan, QZST_RX_WAITING);
                    break;
                }
                FreeRxd(chan, d);
            }
            if (chan->pendingRx.lcount == 0)
                chan->queueing = 0;
            // Phase B: what the device thread brought, in order.
            hdf::GuardedMutexAcquire(&chan->lock);
            while (chan->incoming.lcount != 0) {
                QZCHAN_RXD *d = static_cast<QZCHAN_RXD *>(del_head(&chan->incoming, kLinks));
                hdf::GuardedMutexRelease(&chan->lock);
                if (d->kind == QZRXD_ACK) {
                    QzDrvTransmitAcknowledge(dev, chan, &d->rxtxd);
                    FreeRxd(chan, d);
                } else if (chan->queueing != 0) {
                    ins_tail(d, &chan->pendingRx, kLinks);
                    QzCount(dev, chan, QZST_RX_WAITING);
                } else if (Deliver(chan, d)) {
                    FreeRxd(chan, d);
                } else {
                    ins_tail(d, &chan->pendingRx, kLinks);
                    QzCount(dev, chan, QZST_RX_WAITING);
                    chan->queueing = 1;
                }
                hdf::GuardedMutexAcquire(&chan->lock);
            }
            hdf::GuardedMutexRelease(&chan->lock);
            hdf::GuardedMutexRelease(&chan->deliverLock);
            continue;
        }
        if (which != hdf::kWait0 + 1)
            continue;
        // Terminate: nothing more comes in; every write acknowledged meanwhile completes and
        // every message still here is answered "no receiver" (after a hand-over under way).
        hdf::GuardedMutexAcquire(&chan->deliverLock);
        hdf::GuardedMutexAcquire(&chan->lock);
        chan->accepting = 0;
        GPLQ incoming = chan->incoming;
        memset(&chan->incoming, 0, sizeof(chan->incoming));
        hdf::GuardedMutexRelease(&chan->lock);
        while (QZCHAN_RXD *d = static_cast<QZCHAN_RXD *>(del_head(&incoming, kLinks))) {
            if (d->kind == QZRXD_ACK) {
                QzDrvTransmitAcknowledge(dev, chan, &d->rxtxd);
                FreeRxd(chan, d);
            } else {
                ins_tail(d, &chan->pendingRx, kLinks);
                QzCount(dev, chan, QZST_RX_WAITING);
            }
        }
        while (QZCHAN_RXD *d = static_cast<QZCHAN_RXD *>(del_head(&chan->pendingRx, kLinks))) {
            QzUncount(dev, chan, QZST_RX_WAITING);
            if (Family(dev)->acknowledge(dev, (uint32_t)d->rxtxd.key, SCCHBUS_NXST) == 0)
                QzStatInc(&dev->stats, QZST_ACKS_SENT);
            FreeRxd(chan, d);
        }
        hdf::GuardedMutexRelease(&chan->deliverLock);
        hdf::ObjectDereference(file);
        hdf::EventSet(&chan->evTerminated, 0);
        return;
    }
}

} // namespace

uint32_t QzChanParseName(const char *name)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    uint32_t value = 0;
    // Saturates above the table, so that no number of digits wraps around into it.
    for (const char *p = name + 1; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (uint32_t)(*p - '0');
        if (value > 255)
            value = 256;
    }
    return value;
}

void QzDrvDeviceFileCreate(hdf::Device *device, hdf::Request *request, hdf::FileObject *file)
{
    QZDEVCTX *dev = QzGetDevCtx(device);
    QZCHANNELCTX *chan = QzGetChanCtx(file);
    chan->dev = dev;
    chan->file = file;
    hdf::GuardedMutexInit(&chan->lock);
    hdf::GuardedMutexInit(&chan->deliverLock);
    const char *name = hdf::FileObjectGetFileName(file);
    if (name == nullptr || name[0] == 0) {
        chan->isChannel = 0;
        chan->channel = 0;
        QzDrvTrace(4, QZTRC_CHAN, "control file opened\n");
        hdf::RequestComplete(request, hdf::kSuccess);
        return;
    }
    uint32_t channel = QzChanParseName(name);
    if (channel > 255) {
        QzDrvTrace(2, QZTRC_CHAN, "channel of \"%s\" above 255 refused\n", name);
        hdf::RequestComplete(request, hdf::kObjectNameInvalid);
        return;
    }
    chan->channel = channel;
    chan->isChannel = 1;
    // A file of this channel that is still being cleaned up goes first.
    for (int waited = 0;; waited++) {
        hdf::FastMutexAcquire(&dev->fileLock);
        if (dev->fileTable[channel] != nullptr) {
            hdf::FastMutexRelease(&dev->fileLock);
            hdf::RequestComplete(request, hdf::kObjectNameCollision);
            return;
        }
        if (dev->closing[channel] == 0) {
            dev->fileTable[channel] = file;
            hdf::FastMutexRelease(&dev->fileLock);
            break;
        }
        hdf::FastMutexRelease(&dev->fileLock);
        if (waited >= kReopenWaitMs) {
            hdf::RequestComplete(request, hdf::kObjectNameCollision);
            return;
        }
        hdf::SleepMs(1);
    }
    hdf::Status status = QzChanInitialize(dev, chan);
    if (!hdf::Succeeded(status)) {
        hdf::FastMutexAcquire(&dev->fileLock);
        dev->fileTable[channel] = nullptr;
        hdf::FastMutexRelease(&dev->fileLock);
        chan->isChannel = 0;
        hdf::RequestComplete(request, status);
        return;
    }
    QzDrvTrace(4, QZTRC_CHAN, "channel %u opened\n", channel);
    hdf::RequestComplete(request, hdf::kSuccess);
}

hdf::Status QzChanInitialize(QZDEVCTX *dev, QZCHANNELCTX *chan)
{
    memset(&chan->pendingRx, 0, sizeof(GPLQ));
    memset(&chan->freeList, 0, sizeof(GPLQ));
    memset(&chan->blocks, 0, sizeof(GPLQ));
    memset(&chan->incoming, 0, sizeof(GPLQ));

    hdf::ObjectAttributes attributes;
    attributes.parent = hdf::AsObject(chan->file);
    hdf::QueueConfig write;
    write.dispatch = hdf::DispatchType::Parallel;
    write.EvtIoWrite = QzChanEvtIoWrite;
    hdf::Status status = hdf::IoQueueCreate(dev->device, write, attributes, &chan->writeQueue);
    if (!hdf::Succeeded(status)) {
        QzDrvTrace(2, QZTRC_CHAN, "WdfIoQueueCreate (WriteQueue) failed 0x%x\n", status);
        return status;
    }
    hdf::QueueConfig read;
    read.dispatch = hdf::DispatchType::Manual;
    status = hdf::IoQueueCreate(dev->device, read, attributes, &chan->readQueue);
    if (!hdf::Succeeded(status)) {
        QzDrvTrace(2, QZTRC_CHAN, "WdfIoQueueCreate (ReadQueue) failed 0x%x\n", status);
        return status;
    }
    status = hdf::IoQueueReadyNotify(chan->readQueue, QzChanEvtRecvQueueReady, chan->file);
    if (!hdf::Succeeded(status)) {
        QzDrvTrace(2, QZTRC_CHAN, "Error registering queue notification 0x%x\n", status);
        return status;
    }
    hdf::EventInit(&chan->evWork, hdf::EventType::Synchronization, false);
    hdf::EventInit(&chan->evTerminate, hdf::EventType::Synchronization, false);
    hdf::EventInit(&chan->evTerminated, hdf::EventType::Synchronization, false);
    hdf::GuardedMutexAcquire(&chan->lock);
    chan->accepting = 1;
    chan->closing = 0;
    hdf::GuardedMutexRelease(&chan->lock);
    hdf::ObjectReference(chan->file); // the channel thread's
    status = hdf::ThreadCreate(&chan->thread, QzDrvChanThread, chan->file);
    if (!hdf::Succeeded(status)) {
        hdf::GuardedMutexAcquire(&chan->lock);
        chan->accepting = 0;
        hdf::GuardedMutexRelease(&chan->lock);
        hdf::ObjectDereference(chan->file);
    }
    return status;
}

void QzDrvEvtIoWrite(hdf::Queue *queue, hdf::Request *request, size_t length)
{
    QZDEVCTX *dev = QzGetDevCtx(hdf::IoQueueGetDevice(queue));
    QzStatInc(&dev->stats, QZST_WR_RECEIVED);
    QZCHANNELCTX *chan = QzGetChanCtx(hdf::RequestGetFileObject(request));
    hdf::Status status = hdf::kInvalidDeviceState;
    if (chan != nullptr && chan->isChannel != 0 && chan->writeQueue != nullptr)
        status = hdf::RequestForwardToIoQueue(request, chan->writeQueue);
    if (!hdf::Succeeded(status)) {
        QzStatInc(&dev->stats, QZST_WR_CANCELLED);
        hdf::RequestComplete(request, hdf::kCancelled);
    }
}

void QzChanEvtIoWrite(hdf::Queue *queue, hdf::Request *request, size_t length)
{
    QZCHANNELCTX *chan = QzGetChanCtx(hdf::RequestGetFileObject(request));
    QZDEVCTX *dev = chan->dev;
    QzStatInc(&chan->stats, QZST_WR_RECEIVED);
    void *buffer = nullptr;
    size_t size = 0;
    hdf::Status status = hdf::RequestRetrieveInputBuffer(request, QZPKT_HDR_SIZE, &buffer, &size);
    if (!hdf::Succeeded(status)) {
        QzStatInc(&chan->stats, QZST_WR_ERRORS);
        hdf::RequestComplete(request, status);
        return;
    }
    if (size - QZPKT_HDR_SIZE > QZPKT_MAX_PAYLOAD) {
        // One payload slot holds the whole message; nothing longer is sent.
        QzCount(dev, chan, QZST_WR_ERRORS);
        hdf::RequestComplete(request, hdf::kInvalidBufferSize);
        return;
    }
    const uint8_t *packet = static_cast<const uint8_t *>(buffer);
    hdf::TraceHop(HOSTWIN_HOP_DAEMON_WRITE,
                  hdf::TraceTag(packet + QZPKT_HDR_SIZE, size - QZPKT_HDR_SIZE));
    QZWD_RXTXD tx;
    memset(&tx, 0, sizeof(tx));
    tx.msgAck = QZWD_MSG;
    tx.data = packet + QZPKT_HDR_SIZE;
    tx.dataLen = (uint32_t)(size - QZPKT_HDR_SIZE);
    tx.srcChan = chan->channel;
    tx.dstChan = packet[2]; // low byte of dstch
    tx.key = (uintptr_t)request;

    hdf::ObjectReference(request); // until the acknowledgement or the cancel
    QzCount(dev, chan, QZST_TX_INPROG);
    // Counted first: the board's acknowledgement may complete the write before transmit returns.
    QzCount(dev, chan, QZST_TX_ATTEMPTS);
    uint32_t code = Family(dev)->transmit(dev, &tx);
    if (code == 0)
        return; // completed by the board's acknowledgement
    QzUncount(dev, chan, QZST_TX_INPROG);
    switch (code) {
    case QZWD_BAD_CTL:
        QzCount(dev, chan, QZST_WR_ERRORS);
        QzRecord(dev, chan, QZST_WR_LASTERR, code);
        status = hdf::kInvalidParameter;
        break;
    case QZWD_RING_BUSY:
    case QZWD_NO_TX:
        QzCount(dev, chan, QZST_WR_ERRORS);
        QzCount(dev, chan, QZST_WR_BUSY);
        QzRecord(dev, chan, QZST_WR_LASTERR, code);
        status = hdf::kDeviceBusy;
        break;
    case QZWD_DISABLED:
        QzCount(dev, chan, QZST_WR_ERRORS);
        QzCount(dev, chan, QZST_WR_DISABLED);
        QzRecord(dev, chan, QZST_WR_LASTERR, code);
        status = hdf::kDeviceNotReady;
        break;
    default:
        QzRecord(dev, chan, QZST_WR_LASTERR, code);
        status = hdf::kDeviceNotReady;
        break;
    }
    hdf::RequestComplete(request, status);
    hdf::ObjectDereference(request);
}

void QzDrvTransmitAcknowledge(QZDEVCTX *dev, QZCHANNELCTX *chan, const QZWD_RXTXD *ack)
{
    hdf::Request *request = reinterpret_cast<hdf::Request *>(ack->key);
    if (request == nullptr)
        return;
    QzUncount(dev, chan, QZST_TX_INPROG);
    hdf::Status status;
    size_t bytes = 0;
    switch (ack->ccode) {
    case 0:
        QzCount(dev, chan, QZST_WR_SUCCESS);
        status = hdf::kSuccess;
        bytes = ack->dataLen + QZPKT_HDR_SIZE;
        break;
    case SCCHBUS_NXST:
        QzCount(dev, chan, QZST_WR_ERRORS);
        QzCount(dev, chan, QZST_WR_NXST);
        status = hdf::kDeviceDoesNotExist;
        break;
    case QZWD_DISABLED:
        QzCount(dev, chan, QZST_WR_ERRORS);
        QzCount(dev, chan, QZST_WR_DISABLED);
        status = hdf::kDeviceNotReady;
        break;
    default:
        QzCount(dev, chan, QZST_WR_ERRORS);
        status = hdf::kRequestAborted;
        break;
    }
    if (ack->ccode != 0)
        QzRecord(dev, chan, QZST_WR_LASTERR, ack->ccode);
    hdf::RequestCompleteWithInformation(request, status, bytes);
    hdf::ObjectDereference(request);
}

int QzChanQueueMessage(QZCHANNELCTX *chan, const QZWD_RXTXD *msg)
{
    return QueueRxd(chan, msg, QZRXD_MESSAGE);
}

int QzChanQueueAck(QZCHANNELCTX *chan, const QZWD_RXTXD *ack)
{
    return QueueRxd(chan, ack, QZRXD_ACK);
}

void QzDrvEvtIoRead(hdf::Queue *queue, hdf::Request *request, size_t length)
{
    QZCHANNELCTX *chan = QzGetChanCtx(hdf::RequestGetFileObject(request));
    hdf::Status status = hdf::kInvalidDeviceState;
    if (chan != nullptr && chan->isChannel != 0 && chan->readQueue != nullptr)
        status = hdf::RequestForwardToIoQueue(request, chan->readQueue);
    if (!hdf::Succeeded(status))
        hdf::RequestComplete(request, hdf::kCancelled);
}

void QzChanEvtRecvQueueReady(hdf::Queue *queue, void *context)
{
    QZCHANNELCTX *chan = QzGetChanCtx(static_cast<hdf::FileObject *>(context));
    if (chan == nullptr)
        return;
    // A read that finds no message waiting wakes nobody: the next message is handed to it
    // straight from the device thread (QueueRxd). One delivering now (the lock taken) may have
    // missed this read: the channel thread looks.
    if (hdf::GuardedMutexTryToAcquire(&chan->deliverLock)) {
        bool waiting = chan->pendingRx.lcount != 0;
        hdf::GuardedMutexRelease(&chan->deliverLock);
        if (!waiting)
            return;
    }
    hdf::EventSet(&chan->evWork, 0);
}

void QzDrvDeviceFileCleanup(hdf::FileObject *file)
{
    QZCHANNELCTX *chan = QzGetChanCtx(file);
    if (chan == nullptr || chan->isChannel == 0)
        return;
    QZDEVCTX *dev = chan->dev;
    uint32_t channel = chan->channel;
    QzDrvTrace(4, QZTRC_CHAN, "channel %u cleanup\n", channel);

    // From now on the device thread answers messages for this channel "no receiver"; a new file
    // of the channel waits until this cleanup is over.
    hdf::FastMutexAcquire(&dev->fileLock);
    if (dev->fileTable[channel] == file)
        dev->fileTable[channel] = nullptr;
    dev->closing[channel] = 1;
    hdf::FastMutexRelease(&dev->fileLock);
    hdf::GuardedMutexAcquire(&chan->lock);
    chan->closing = 1;
    hdf::GuardedMutexRelease(&chan->lock);

    hdf::IoQueuePurgeSynchronously(chan->readQueue);
    hdf::IoQueuePurgeSynchronously(chan->writeQueue);

    // Writes the link still holds end here instead of waiting for the board.
    QZWD_RXTXD out;
    for (uint32_t n = 0; n <= QZWD_SLOTS; n++) {
        memset(&out, 0, sizeof(out));
        if (Family(dev)->cancelTx(dev, channel, &out) != 0)
            break;
        hdf::Request *request = reinterpret_cast<hdf::Request *>(out.key);
        if (request == nullptr)
            continue;
        QzUncount(dev, chan, QZST_TX_INPROG);
        QzCount(dev, chan, QZST_WR_CANCELLED);
        hdf::RequestComplete(request, hdf::kCancelled);
        hdf::ObjectDereference(request);
    }

    if (chan->thread.impl != nullptr) {
        hdf::EventSet(&chan->evTerminate, 0);
        hdf::WaitForSingleObject(&chan->evTerminated, hdf::kInfinite);
        hdf::ThreadClose(&chan->thread);
    }
    hdf::FastMutexAcquire(&dev->fileLock);
    dev->closing[channel] = 0;
    hdf::FastMutexRelease(&dev->fileLock);
}

void QzDrvDeviceFileClose(hdf::FileObject *file)
{
    QZCHANNELCTX *chan = QzGetChanCtx(file);
    if (chan == nullptr)
        return;
    while (void *block = del_head(&chan->blocks, kLinks))
        hdf::PoolFreeWithTag(block, QZ_TAG_CHANRXD);
    memset(&chan->freeList, 0, sizeof(GPLQ));
}
