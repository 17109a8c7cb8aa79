// The host-bus resource "HBUS": socket transmits into work descriptors, host messages to the
// socket of their channel (held when it has none yet), every host message acknowledged once, and
// the board-ready and get-time dialogue with the host driver. Runs only in "$hbus".
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "hcomm.h"
#include "plat/be.h"
#include "plat/hostwin.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

namespace {

// A frame has two separate sets of links: resLinks for the queue of transmits bound for the host,
// userLinks for a channel's held frames. Each queue must be initialised with the link offset and
// the owner offset of the same set.
const UINT32 kResLinks = offsetof(RXTXD, resLinks);
const UINT32 kUserLinks = offsetof(RXTXD, userLinks);
const UINT32 kResLinksOwner = offsetof(RXTXD, resLinksOwner);
const UINT32 kUserLinksOwner = offsetof(RXTXD, userLinksOwner);
// The same owner value goes with every insertion into and removal from the queues in this file.
const UINT32 kOwnerWord = HBUS_RES_TYPE;
const UINT32 kRxPoolCount = 1024; // host messages the board holds at once: a deep pipeline fits
// The two tags are stored as the info word when a driver message cannot be sent, so the statistics
// tell which of the two it was.
const UINT32 kBrdy = RKO_ID('B', 'R', 'D', 'Y');
const UINT32 kTime = RKO_ID('T', 'I', 'M', 'E');

// Keeps a running count but only the latest code and info. It leaves msgs alone; a caller that
// wants the message counted does so itself.
void fail(HCOMMMSGSTATS *leaf, UINT32 code, UINT32 info)
{
    leaf->errors++;
    leaf->lasterror = code;
    leaf->lastinfo = info;
}

// Enters a failure twice, in the message kind's leaf and in the resource totals. It is bookkeeping
// only: completing or freeing the frame remains the caller's job.
void txFail(RESCTX *res, HCOMMMSGSTATS *leaf, UINT32 code, UINT32 info)
{
    fail(leaf, code, info);
    res->txFail++;
    res->txFailLastReason = code;
    res->txFailLastParam = info;
}

// The receiving counterpart of txFail. It neither answers the host nor frees the frame, so callers
// do both themselves where they are due.
void rxDrop(RESCTX *res, HCOMMMSGSTATS *leaf, UINT32 code, UINT32 info)
{
    fail(leaf, code, info);
    res->rxDrop++;
    res->rxDropLastReason = code;
    res->rxDropLastParam = info;
}

// Interrupts towards the host. INTx waits for the host's bare signal before it interrupts again;
// a host that never sends one would never hear from the board again, so every doorbell from the
// host (its acknowledgements and messages) re-arms it as well. A board left without a mode uses
// the message-signalled interrupt: with none at all the host would never be told.
void hcommIntr(HCOMMPRIV *priv)
{
    // Callers come here only after their entry is in the ring, so that the host finds it when it
    // looks. In INTx mode three entries in a row raise one interrupt: the first sets intDisable,
    // and the other two pass until hcommService or a bare signal clears it.
    if (priv->intMode == HWS_HOST_INT_INTX) {
        if (priv->intDisable != 1) {
            hcommLev1Intr(HCOMM_INT_INTX);
            priv->intDisable = 1;
        }
        return;
    }
    // A host that is still taking the ring sees this entry before it sleeps: no interrupt.
    if (hcommLev1HostAwake() != 0)
        return;
    hcommLev1Intr(HCOMM_INT_MSI);
}

bool isRxtxd(uintptr_t key)
{
    RXTXD *r = reinterpret_cast<RXTXD *>(key);
    return r != nullptr && r->txdId == RXTXD_TXD_ID;
}

// Hands one frame to the work-descriptor layer. QZWD_RING_BUSY means "later" to the callers, every
// other nonzero code a failure. The key is the frame's own address, which comes back in the host's
// acknowledgement and lets serviceOne find the frame again, so the frame has to stay allocated
// until then.
UINT32 transmit(HCOMMPRIV *priv, RXTXD *r)
{
    // A frame longer than a slot never reaches the window.
    if (r->length > HBUS_MAX_PAYLOAD)
        return HBUS_ERR_TOO_LONG;
    QZWD_RXTXD req{};
    req.data = r->pData;
    req.dataLen = r->length;
    req.srcChan = r->srcDemux;
    req.dstChan = r->dstDemux;
    req.key = reinterpret_cast<uintptr_t>(r);
    UINT32 code = wdTransmit(&priv->wdlectl, &req);
    if (code == 0)
        hbusTrace(HOSTWIN_HOP_BOARD_TX, hbusTraceTag(r->pData, r->length));
    return code;
}

// Reports the end of a transmit to the socket. None of the callers touches the frame afterwards.
void complete(RXTXD *r, UINT32 code)
{
    vsockNotif(r->hVSock, VSOCK_NOTIF_TXCOMPLETE, r, code);
}

// Empties the transmit queue in order until it is empty, the ring is full or the host is not
// ready. It runs when the host first reports ready and after each acknowledged frame, when the
// ring may have room again.
void sendAllQueued(RESCTX *res, HCOMMPRIV *priv)
{
    while (priv->hostReady) {
        RXTXD *r = static_cast<RXTXD *>(del_head_own(&priv->rxtxdQue, kOwnerWord));
        if (r == nullptr)
            return;
        UINT32 code = transmit(priv, r);
        if (code == QZWD_RING_BUSY) {
            // Back to the head and not the tail: otherwise the frames behind it would overtake it.
            ins_head_own(r, &priv->rxtxdQue, kOwnerWord);
            return;
        }
        if (code != 0) {
            // hcommTx already reported this frame as accepted when it queued it, so the failure
            // can reach the socket only through the completion. The loop then goes on, as one bad
            // frame says nothing about the next.
            priv->stats.wd.tx.errors++;
            priv->stats.wd.tx.lasterror = code;
            txFail(res, &priv->stats.send.tx.request, code, rxtxd_handle(r));
            complete(r, code);
            continue;
        }
        hcommIntr(priv);
        priv->stats.wd.tx.msgs++;
        priv->stats.send.tx.request.msgs++;
    }
}

// Acknowledges a host message; the window slot is the host's again.
void rxAck(RESCTX *res, HCOMMPRIV *priv, UINT32 key, UINT32 code)
{
    // The key names the received entry and must be the one wdReceive gave with it. If the
    // acknowledgement cannot be placed, the host gets no interrupt and the key is kept in the
    // statistics.
    UINT32 r = wdAcknowledge(&priv->wdlectl, key, code);
    if (r == 0) {
        hbusTrace(HOSTWIN_HOP_BOARD_ACK, 0);
        priv->stats.send.tx.ack.msgs++;
        hcommIntr(priv);
    } else {
        txFail(res, &priv->stats.send.tx.ack, r, key);
    }
}

HCOMMRXCHAN *chanEntry(HCOMMPRIV *priv, UINT32 channel)
{
    // With 256 channels, channel 7 has entry 7 for itself, while 300 and every other higher one
    // share entry 256. The result is therefore never outside the table.
    return &priv->rxch_area.chan[channel < HBUS_NUM_CHANNELS ? channel : HBUS_NUM_CHANNELS];
}

// Refuses all frames waiting on a channel. It runs as the timer's callback, and hold() also calls
// it directly with a null timer, so it may use only the user key. The timer runs from the first
// held frame: one that arrived just before expiry is refused together with the oldest.
void holdExpired(GPTIMER *, void *userkey)
{
    HCOMMRXCHAN *ch = static_cast<HCOMMRXCHAN *>(userkey);
    RESCTX *res = ch->pResource;
    HCOMMPRIV *priv = hcommPriv(res);
    if (priv == nullptr)
        return;
    for (;;) {
        // An empty queue is normal here, since hcommCmpltVSock may have delivered the frames
        // without stopping the timer.
        RXTXD *r = static_cast<RXTXD *>(del_head_own(&ch->pendRXQue, kOwnerWord));
        if (r == nullptr)
            break;
        // The acknowledgement needs rxack_key1, so it comes before the key is cleared. The fields
        // are cleared before the frame is freed, so it returns to the pool with no acknowledgement
        // pending.
        rxAck(res, priv, r->rxack_key1, HBUS_ERR_NO_SOCKET);
        r->rxack_key1 = r->rxack_key2 = 0;
        r->rxack_tcb = nullptr;
        rxtxd_deallocate(r);
        rxDrop(res, &priv->stats.send.rx.request, HBUS_ERR_NO_SOCKET, ch->channel);
        ch->stats.orphan++;
    }
}

void hold(RESCTX *res, HCOMMPRIV *priv, HCOMMRXCHAN *ch, RXTXD *r)
{
    // Taken before the insertion, because only the frame that finds the queue empty starts the
    // timer. Later ones share its remaining time.
    bool wasEmpty = ch->pendRXQue.queue.lcount == 0;
    ins_tail_own(r, &ch->pendRXQue, kOwnerWord);
    ch->totalHeld++;
    if (!wasEmpty)
        return;
    // Created when the channel first holds a frame and then kept for reuse; the null test relies
    // on the zeroed private block.
    if (ch->pendTimer == nullptr)
        ch->pendTimer = timer_create(ch, holdExpired);
    if (ch->pendTimer != nullptr) {
        timer_start(ch->pendTimer, HBUS_HOLD_MS, 0);
    } else {
        // Without a timer nothing would ever answer the host: refuse at once.
        holdExpired(nullptr, ch);
    }
}

// Hands a frame to its socket without answering the host. The answer follows when the socket
// reports RES_CMPLT_RXTAKEN, which brings hcommCmpltVSock to rxAck.
void deliver(RESCTX *res, HCOMMRXCHAN *ch, VSOCKCTX *vs, RXTXD *r)
{
    ch->stats.received++;
    hbusTrace(HOSTWIN_HOP_SOCKET, hbusTraceTag(r->pData, r->length));
    vsockNotif(vsock_handle(vs), VSOCK_NOTIF_RX, r, 0);
}

// Takes one socket message from the host. The refusals answer the host here, at once. A delivered
// frame is answered when its socket takes it, and a held one either after a later delivery or when
// the hold time ends.
void hcommRx(RESCTX *res, HCOMMPRIV *priv, const QZWD_RXTXD &m)
{
    UINT32 key = (UINT32)m.key;
    // The host's length is outside input: checked before anything is copied.
    if (m.dataLen > HBUS_MAX_PAYLOAD) {
        rxAck(res, priv, key, HBUS_ERR_TOO_LONG);
        return;
    }
    if (m.dataLen == 0) {
        rxAck(res, priv, key, HBUS_ERR_LENGTH);
        return;
    }
    // Counting starts after the length checks, so a message refused for its length is not in
    // rxFrames. One that finds no buffer below is.
    priv->stats.send.rx.request.msgs++;
    res->rxFrames++;
    res->rxBytes += m.dataLen;
    RXTXD *r = rxtxd_allocate(priv->rxPool);
    // The room is measured from pData, which need not be the start of the buffer. With bufSize
    // 4096 and pData 64 bytes above pDataTop, 4032 bytes are left. This has to hold before the
    // memcpy below.
    if (r == nullptr || r->pData == nullptr ||
        (UINT32)(r->pDataTop + r->bufSize - r->pData) < m.dataLen) {
        if (r != nullptr)
            rxtxd_deallocate(r);
        txFail(res, &priv->stats.send.tx.request, HBUS_ERR_NO_MEMORY, m.dstChan);
        rxAck(res, priv, key, HBUS_ERR_NO_MEMORY);
        return;
    }
    r->srcDemux = m.srcChan;
    r->dstDemux = m.dstChan;
    r->srcDevice = 0;
    SYSINFO *si = sysinfoGet();
    // driverMessage stores this number from the host's ready acknowledgement. Without system
    // information the device is 0.
    r->dstDevice = si != nullptr ? si->general.cpnum : 0;
    // From here on the frame has its own copy and no longer depends on m.data, which belongs to
    // the host again once the message is acknowledged.
    memcpy(r->pData, m.data, m.dataLen);
    r->length = m.dataLen;
    // The key travels with the frame, since the acknowledgement may be sent much later, by
    // holdExpired or after the socket has taken it.
    r->rxack_key1 = key;
    r->rxack_tcb = rko_task_getcurr();

    HCOMMRXCHAN *ch = chanEntry(priv, m.dstChan);
    VSOCKCTX *vs = findHashEnt(res, m.dstChan, 0, 0, 0);
    if (vs != nullptr) {
        deliver(res, ch, vs, r);
        return;
    }
    // Only a channel with its own table entry may wait for a socket. Channel 12 without one is
    // held for up to HBUS_HOLD_MS; channel 300 is refused at once.
    if (m.dstChan < HBUS_NUM_CHANNELS) {
        hold(res, priv, ch, r);
        return;
    }
    rxAck(res, priv, key, HBUS_ERR_HIGH_CHAN);
    r->rxack_key1 = 0;
    r->rxack_tcb = nullptr;
    rxtxd_deallocate(r);
    rxDrop(res, &priv->stats.send.rx.request, HBUS_ERR_HIGH_CHAN, m.dstChan);
    ch->stats.orphan++;
}

// ---- the driver's own messages ----

void saveTime(const UINT8 *t)
{
    // Reads big-endian words up to offset 31, so the caller must have checked the message length.
    // The word at offset 24 is not used.
    SYSINFO *si = sysinfoGet();
    SYSTIME *st = si != nullptr ? &si->time : nullptr;
    if (st == nullptr)
        return;
    st->epoch_secs = be_get32(t + 28);
    // Records the board's own clock at the moment epoch_secs was set, so the two belong together.
    // If epoch_secs is 1000 at 5000 ms since boot, then 8000 ms corresponds to 1003.
    st->bmsec_epoch = st->boot_msecs;
    st->systime.year = be_get32(t);
    st->systime.month = be_get32(t + 4);
    st->systime.day = be_get32(t + 8);
    st->systime.hour = be_get32(t + 12);
    st->systime.min = be_get32(t + 16);
    st->systime.sec = be_get32(t + 20);
}

// Handles a message on the driver's channel and returns the code with which serviceOne
// acknowledges it; nothing is acknowledged here.
UINT32 driverMessage(RESCTX *res, HCOMMPRIV *priv, const QZWD_RXTXD &m)
{
    const UINT8 *p = static_cast<const UINT8 *>(m.data);
    // A message too short for a type word gets type 0, so nothing is read past its end.
    UINT32 type = m.dataLen >= 4 ? be_get32(p) : 0;
    switch (type) {
    case QZDRV_MSG_BOARD_READY_ACK:
        // The time and the number at offset 12 are read at fixed places, so the length is checked
        // before either is touched.
        if (m.dataLen < QZDRV_BOARD_READY_ACK_LEN) {
            rxDrop(res, &priv->stats.ready.rx.ack, HBUS_ERR_LENGTH, m.dataLen);
            return HBUS_ERR_LENGTH;
        }
        priv->stats.ready.rx.ack.msgs++;
        saveTime(p + QZDRV_READY_ACK_TIME_OFF);
        if (SYSINFO *si = sysinfoGet())
            si->general.cpnum = be_get32(p + 12);
        // Only the first ready acknowledgement releases the frames that gathered in the queue.
        // hostReady must be set first, because the loop in sendAllQueued tests it. A repeated
        // acknowledgement just refreshes the time and the device number.
        if (!priv->hostReady) {
            priv->hostReady = 1;
            sendAllQueued(res, priv);
        }
        return 0;
    case QZDRV_MSG_GET_TIME_ACK:
        if (m.dataLen < QZDRV_GET_TIME_ACK_LEN) {
            rxDrop(res, &priv->stats.time.rx.ack, HBUS_ERR_LENGTH, m.dataLen);
            return HBUS_ERR_LENGTH;
        }
        priv->stats.time.rx.ack.msgs++;
        saveTime(p + QZDRV_GET_TIME_ACK_TIME_OFF);
        return 0;
    // This type and the next are requests the board itself sends, so from the host they are
    // refused.
    case QZDRV_MSG_BOARD_READY:
        rxDrop(res, &priv->stats.ready.rx.request, HBUS_ERR_UNSUPPORTED, type);
        return HBUS_ERR_UNSUPPORTED;
    case QZDRV_MSG_GET_TIME:
        rxDrop(res, &priv->stats.time.rx.request, HBUS_ERR_UNSUPPORTED, type);
        return HBUS_ERR_UNSUPPORTED;
    default:
        rxDrop(res, &priv->stats.unknown.rx.request, HBUS_ERR_DRV_TYPE, type);
        return HBUS_ERR_DRV_TYPE;
    }
}

void serviceOne(RESCTX *res, HCOMMPRIV *priv, const QZWD_RXTXD &m)
{
    // A bare signal only re-arms the legacy interrupt. It carries no message and is not
    // acknowledged.
    if (m.msgAck == QZWD_SIGNAL) {
        priv->intDisable = 0;
        return;
    }
    // The driver's channel is handled apart because its messages go out with key 0: their
    // acknowledgements lead to no frame and must not reach the frame handling below.
    if (m.dstChan == QZDRV_CHAN) {
        if (m.msgAck == QZWD_MSG) {
            UINT32 code = driverMessage(res, priv, m);
            // Called directly and not through rxAck, so that the result counts in the
            // work-descriptor statistics and not as a socket acknowledgement.
            UINT32 r = wdAcknowledge(&priv->wdlectl, (UINT32)m.key, code);
            if (r == 0) {
                priv->stats.wd.txack.msgs++;
                hcommIntr(priv);
            } else {
                fail(&priv->stats.wd.txack, r, code);
            }
        } else if (m.msgAck == QZWD_ACK) {
            if (m.ccode == 0)
                priv->stats.wd.rxack.msgs++;
            else
                fail(&priv->stats.wd.rxack, m.ccode, (UINT32)m.key);
        } else {
            rko_log("hcommService", "Unknown WD msgAck [0x%08X] from wdReceive (QZDRV_CHAN)",
                    m.msgAck);
        }
        return;
    }
    if (m.msgAck == QZWD_MSG) {
        hcommRx(res, priv, m);
    } else if (m.msgAck == QZWD_ACK) {
        if (!isRxtxd(m.key)) {
            rxDrop(res, &priv->stats.send.rx.ack, HBUS_ERR_ACK_KEY, (UINT32)m.key);
            return;
        }
        priv->stats.send.rx.ack.msgs++;
        RXTXD *r = reinterpret_cast<RXTXD *>(m.key);
        // Frames and bytes count as transmitted only once the host has accepted them, not when
        // they enter the ring. The length is read before complete() hands the frame back.
        if (m.ccode == 0) {
            res->txFrames++;
            res->txBytes += r->length;
        } else {
            res->txFail++;
            res->txFailLastReason = m.ccode;
            res->txFailLastParam = rxtxd_handle(r);
        }
        complete(r, m.ccode);
        sendAllQueued(res, priv);
    } else {
        rko_log("hcommService", "Unknown WD msgAck [0x%08X] from wdReceive (dstChan %u)",
                m.msgAck, m.dstChan);
    }
}

// Checks the key an event was created with. When it is not a usable resource, nobody could empty
// the ring, so the doorbell interrupt is switched off too and the handler ends.
RESCTX *eventResource(void *key, const char *func)
{
    RESCTX *res = static_cast<RESCTX *>(key);
    if (res == nullptr || res->resId != RES_ID || res->pResPrivate == nullptr) {
        rko_log(func, "Error [0x%08X]: Invalid Resource Handle [0x%08X]", HBUS_ERR_HANDLE,
                res_handle(res));
        hcommLev1Disable();
        return nullptr;
    }
    return res;
}

void hcommService(void *key)
{
    RESCTX *res = eventResource(key, "hcommService");
    if (res == nullptr)
        return;
    HCOMMPRIV *priv = hcommPriv(res);
    hbusTrace(HOSTWIN_HOP_HBUS_EVENT, 0);
    // The host rang: it is reading the rings, so the legacy interrupt may fire again.
    priv->intDisable = 0;
    // With message-signalled interrupts the host is told that its ring is being taken, and rings
    // no doorbell for what it adds meanwhile (the legacy interrupt's re-arming needs every one).
    bool awake = priv->intMode != HWS_HOST_INT_INTX;
    if (awake)
        hcommLev1Awake(1);
    for (;;) {
        // Cleared on each pass, so no field of the previous entry is carried into the next.
        QZWD_RXTXD m{};
        UINT32 code = wdReceive(&priv->wdlectl, &m);
        if (code == QZWD_EMPTY) {
            if (!awake)
                break;
            // Asleep again, then one last look: an entry the host added before it saw the flag
            // clear came without a doorbell.
            hcommLev1Awake(0);
            // With awake false, the next empty result ends the loop. If the last look does find an
            // entry, it is served as usual and the loop goes on, with the host ringing again for
            // what it adds.
            awake = false;
            continue;
        }
        priv->stats.wd.rx.msgs++;
        if (code != 0) {
            fail(&priv->stats.wd.rx, code, 0);
            // A refused entry is consumed; the next one may be good.
            if (code == QZWD_BAD_INDEX || code == QZWD_BAD_STATE || code == QZWD_NO_RX ||
                code == QZWD_BAD_ENTRY || code == QZWD_BAD_LENGTH)
                continue;
            break;
        }
        serviceOne(res, priv, m);
    }
    if (awake) {
        // Left on a failed take: asleep, and another pass if the host has added something.
        hcommLev1Awake(0);
        // Triggers the service event again when the ring still has work, so the rest is taken in a
        // new pass.
        hcommLev1Poll(&priv->wdlectl);
    }
}

void hcommErrorService(void *key)
{
    RESCTX *res = eventResource(key, "hcommErrorService");
    if (res != nullptr)
        hcommUpdateStatus(res);
}

// ---- resource operations ----

RESCTX *check(const char *func, UINT32 hRes, UINT32 state, UINT32 *status)
{
    return checkResource(func, hRes, state, RES_LOWER_ANY, status);
}

void hcommTx(UINT32 hRes, RXTXD *r, UINT32 *status)
{
    RESCTX *res = check("hcommTx", hRes, RES_STATE_ACTIVE, status);
    if (res == nullptr)
        return;
    HCOMMPRIV *priv = hcommPriv(res);
    // Starting from "busy" lets three cases share the queueing below: a full ring, a host that is
    // not ready yet, and frames already waiting.
    UINT32 code = QZWD_RING_BUSY;
    if (r->length > HBUS_MAX_PAYLOAD) {
        code = HBUS_ERR_TOO_LONG;
    } else if (priv->rxtxdQue.queue.lcount == 0 && priv->hostReady) {
        // Sent directly only when nothing is queued; otherwise this frame would overtake the
        // waiting ones.
        code = transmit(priv, r);
        if (code == 0) {
            hcommIntr(priv);
            priv->stats.wd.tx.msgs++;
        } else if (code != QZWD_RING_BUSY) {
            fail(&priv->stats.wd.tx, code, rxtxd_handle(r));
        }
    }
    if (code == QZWD_RING_BUSY) {
        // A queued frame is reported as accepted with status 0, and a later failure arrives as a
        // completion. Before the host is ready, the first frame goes this way: total and peak
        // become 1, and sendAllQueued sends it afterwards.
        if (priv->rxtxdQue.queue.lcount < HBUS_TXQ_MAX) {
            ins_tail_own(r, &priv->rxtxdQue, kOwnerWord);
            priv->rxtxdQueTotal++;
            if (priv->rxtxdQue.queue.lcount > priv->rxtxdQuePeak)
                priv->rxtxdQuePeak = priv->rxtxdQue.queue.lcount;
            code = 0;
        } else {
            // With the queue full, the caller gets the busy code and no completion follows. The
            // info value tells the cases apart: 2 for a full queue, 1 for a frame that was too
            // long or failed in the direct send.
            txFail(res, &priv->stats.send.tx.request, code, 2);
            *status = code;
            return;
        }
    }
    if (code == 0)
        priv->stats.send.tx.request.msgs++;
    else
        txFail(res, &priv->stats.send.tx.request, code, 1);
    *status = code;
}

void hcommEnable(UINT32 hRes, UINT32 *status)
{
    RESCTX *res = check("hcommEnable", hRes, RES_STATE_ANY, status);
    if (res == nullptr)
        return;
    *status = 0;
    // In these two states only the count rises. The doorbell interrupt is switched on only when
    // leaving the disabled state.
    if (res->state == RES_STATE_CREATED || res->state == RES_STATE_ACTIVE) {
        res->enaCount++;
    } else if (res->state == RES_STATE_DISABLE) {
        UINT32 r = hcommLev1Enable();
        if (r != 0)
            rko_log("hcommEnable", "Error [0x%08X]: Failed to enable HCOMM level-1 driver", r);
        res->state = RES_STATE_ACTIVE;
        res->enaCount++;
    } else {
        *status = HBUS_ERR_STATE;
        rko_log("hcommEnable", "Error [0x%08X]: Invalid State [0x%08X]", HBUS_ERR_STATE,
                res->state);
    }
}

void hcommDisable(UINT32 hRes, UINT32 *status)
{
    RESCTX *res = check("hcommDisable", hRes, RES_STATE_ACTIVE, status);
    if (res == nullptr)
        return;
    *status = 0;
    if (res->enaCount > 0)
        res->enaCount--;
    // The interrupt goes off with the last user. After two enables the first disable leaves a
    // count of 1 and the resource active; the second reaches 0 and switches it off. A third is
    // refused by check(), which asks for the active state.
    if (res->enaCount == 0) {
        UINT32 r = hcommLev1Disable();
        if (r != 0)
            rko_log("hcommDisable", "Error [0x%08X]: Failed to disable HCOMM level-1 driver", r);
        res->state = RES_STATE_DISABLE;
    }
}

void hcommAttach(UINT32 hRes, char *, RESADDR *, UINT32 *hAttach, UINT32 *status)
{
    RESCTX *res = check("hcommAttach", hRes, RES_STATE_CREATED, status);
    if (res == nullptr)
        return;
    HCOMMPRIV *priv = hcommPriv(res);
    // Both events must exist before hcommLev1Init, which stores them for the interrupt handler.
    priv->serviceEvent = rko_create_event(SQE_PRIO_STANDARD, res, hcommService);
    if (priv->serviceEvent == nullptr) {
        rko_log("hcommAttach", "Error [0x%08X]: Unable to create Service Event", HBUS_ERR_EVENT);
        *status = HBUS_ERR_EVENT;
        return;
    }
    priv->errorEvent = rko_create_event(SQE_PRIO_STANDARD, res, hcommErrorService);
    if (priv->errorEvent == nullptr) {
        rko_log("hcommAttach", "Error [0x%08X]: Unable to create Error Event", HBUS_ERR_EVENT);
        *status = HBUS_ERR_EVENT;
        return;
    }
    UINT32 code = hcommLev1Init(hRes, &priv->wdlectl, priv->serviceEvent, priv->errorEvent);
    if (code != 0) {
        rko_log("hcommAttach", "Error [0x%08X]: Unable to initialize Level-1 driver", code);
        *status = code;
        return;
    }
    res->lowerKey = 1;
    // Set to disabled on purpose before the enable below. In the created state hcommEnable would
    // only raise the count and never switch on the doorbell interrupt.
    res->state = RES_STATE_DISABLE;
    if (hAttach != nullptr)
        *hAttach = hRes;
    hcommEnable(hRes, status);
    if (*status != 0)
        rko_log("hcommAttach", "Error [0x%08X]: Failed to enable HCOMM resource", *status);
}

void hcommUnsupported(UINT32, UINT32 *status)
{
    *status = HBUS_ERR_UNSUPPORTED;
}

void hcommDetach(UINT32, UINT32, UINT32 *status)
{
    *status = HBUS_ERR_UNSUPPORTED;
}

void hcommEnableVSock(UINT32 hRes, UINT32 hVSock, UINT32 *status)
{
    RESCTX *res = check("hcommEnableVSock", hRes, RES_STATE_ANY, status);
    if (res == nullptr)
        return;
    *status = addHashEnt(vsock_from_handle(hVSock));
}

void hcommDisableVSock(UINT32 hRes, UINT32 hVSock, UINT32 *status)
{
    RESCTX *res = check("hcommDisableVSock", hRes, RES_STATE_ANY, status);
    if (res == nullptr)
        return;
    delHashEnt(vsock_from_handle(hVSock));
    *status = 0;
}

// Takes two kinds of report from the sockets: a received frame has been dealt with, or a socket
// has become ready and may have what was held for its channel. There is no status to return, hence
// the null passed to check().
void hcommCmpltVSock(UINT32 hRes, UINT32 hVSock, UINT32 type, UINT32 key, UINT32 status)
{
    RESCTX *res = check("hcommCmpltVSock", hRes, RES_STATE_ANY, nullptr);
    if (res == nullptr)
        return;
    HCOMMPRIV *priv = hcommPriv(res);
    if (type == RES_CMPLT_RXTAKEN) {
        // A frame the socket refused is answered with the refusal, so that the host's write
        // does not report success for a dropped frame.
        rxAck(res, priv, key, status);
        return;
    }
    if (type != RES_CMPLT_ENABLE) {
        rko_log("hcommCmpltVSock", "unknown completed type [0x%08X] [VSOCK 0x%08X]", type, hVSock);
        return;
    }
    VSOCKCTX *vs = vsock_from_handle(hVSock);
    if (vs == nullptr || vs->vsockId != VSOCK_ID)
        return;
    UINT32 channel = vs->demuxAddr.demuxAddr[0].demuxValue;
    if (channel >= HBUS_NUM_CHANNELS)
        return;  // only channels 0..255 hold frames
    HCOMMRXCHAN *ch = chanEntry(priv, channel);
    // Taken from the head while hold() adds at the tail, so the socket gets the frames in the
    // order they arrived.
    for (;;) {
        RXTXD *r = static_cast<RXTXD *>(del_head_own(&ch->pendRXQue, kOwnerWord));
        if (r == nullptr)
            break;
        deliver(res, ch, vs, r);
    }
}

}  // namespace

extern "C" HCOMMPRIV *hcommPriv(RESCTX *pRes)
{
    return pRes != nullptr ? static_cast<HCOMMPRIV *>(pRes->pResPrivate) : nullptr;
}

extern "C" UINT32 hcommCreate(void *resArg, void *)
{
    RESCTX *res = static_cast<RESCTX *>(resArg);
    // The rest of the code relies on the zeroed memory: counters start at 0, the host counts as
    // not ready, and no channel has a timer yet.
    HCOMMPRIV *priv = static_cast<HCOMMPRIV *>(mem_alloc_z(sizeof(HCOMMPRIV), 0));
    if (priv == nullptr) {
        rko_log("hcommCreate", "Unable to allocate HCOMM PRIVATE memory area");
        return HBUS_ERR_NO_MEMORY;
    }
    POOLPARM limit{};
    limit.bufcnt = kRxPoolCount;
    // Made before anything is linked to the resource, so on failure only the private block has to
    // be freed and the resource is left unchanged. Its buffers are sized for the longest message
    // hcommRx accepts.
    UINT32 status = rxtxd_pool_create(&priv->rxPool, HBUS_MAX_PAYLOAD, &limit,
                                      const_cast<char *>("$hbus RX"));
    if (status != 0) {
        rko_log("hcommCreate", "Error [0x%08X]: Unable to create RX Pool", status);
        free_mem(priv);
        return status;
    }
    priv->statId = HCOMM_STAT_ID;
    gplq_init_own(&priv->rxtxdQue, "HCOMM TXs bound for host", RXTXD_TXD_ID, kResLinks,
                  kResLinksOwner);
    // The bound is inclusive: the last entry serves all channels from HBUS_NUM_CHANNELS up and
    // needs its resource pointer and queue like the others.
    for (UINT32 i = 0; i <= HBUS_NUM_CHANNELS; i++) {
        HCOMMRXCHAN *ch = &priv->rxch_area.chan[i];
        ch->channel = i;
        ch->pResource = res;
        snprintf(ch->queName, sizeof ch->queName, "HCOMM pending RXs (channel %u)", i);
        gplq_init_own(&ch->pendRXQue, ch->queName, RXTXD_TXD_ID, kUserLinks, kUserLinksOwner);
    }
    priv->intMode = hws_host_int_mode();
    priv->intDisable = 0;
    // Linked only once the block is complete, because hcommPriv and the console commands reach it
    // through this pointer.
    res->pResPrivate = priv;
    res->resTx = hcommTx;
    res->resAttach = hcommAttach;
    res->resDetach = hcommDetach;
    res->resEnable = hcommEnable;
    res->resDisable = hcommDisable;
    res->resDestroy = hcommUnsupported;
    res->resEnableVSock = hcommEnableVSock;
    res->resDisableVSock = hcommDisableVSock;
    res->resCmpltVSock = hcommCmpltVSock;
    res->maskCmpltVSock = 3;
    res->resInfo = infoResourceUnsupported;
    return 0;
}

// Tells the host that the board is up. The message goes straight to wdTransmit, since hcommTx
// would queue it until the host is ready, and it is the answer to this very message that makes the
// host ready.
extern "C" void hcommReady(RESCTX *res)
{
    HCOMMPRIV *priv = hcommPriv(res);
    if (priv == nullptr)
        return;
    rko_led_log(LED_CODE_NORMAL, 0xFF);
    rko_led_set(LED_BOOTING, 0);
    rko_led_set(LED_ALLOK, 1);
    SYSINFO *si = sysinfoGet();
    be_put32(priv->readyMsg, QZDRV_MSG_BOARD_READY);
    be_put32(priv->readyMsg + 4, 1);
    be_put32(priv->readyMsg + 8, 1);
    be_put32(priv->readyMsg + 12, si != nullptr ? si->general.sys_id : 0);
    be_put32(priv->readyMsg + 16, si != nullptr ? si->general.serial_num : 0);
    QZWD_RXTXD req{};
    req.data = priv->readyMsg;
    req.dataLen = QZDRV_BOARD_READY_LEN;
    req.srcChan = req.dstChan = QZDRV_CHAN;
    UINT32 code = wdTransmit(&priv->wdlectl, &req);
    if (code == 0) {
        hcommIntr(priv);
        priv->stats.wd.tx.msgs++;
        priv->stats.ready.tx.request.msgs++;
    } else {
        fail(&priv->stats.wd.tx, code, kBrdy);
        // The resource and message statistics keep only the low 16 bits of the code; the line
        // above stores it whole.
        txFail(res, &priv->stats.ready.tx.request, code & 0xFFFF, kBrdy);
    }
}

// Asks the host for the time and returns without waiting. The answer comes later as a message of
// its own, from which driverMessage saves the time. Before the host is ready the request is
// dropped without being counted.
extern "C" void hcommGetTime(RESCTX *res)
{
    HCOMMPRIV *priv = hcommPriv(res);
    if (priv == nullptr || !priv->hostReady)
        return;
    be_put32(priv->getTimeMsg, QZDRV_MSG_GET_TIME);
    QZWD_RXTXD req{};
    req.data = priv->getTimeMsg;
    req.dataLen = QZDRV_GET_TIME_LEN;
    req.srcChan = req.dstChan = QZDRV_CHAN;
    UINT32 code = wdTransmit(&priv->wdlectl, &req);
    if (code == 0) {
        hcommIntr(priv);
        priv->stats.wd.tx.msgs++;
        priv->stats.time.tx.request.msgs++;
    } else {
        fail(&priv->stats.wd.tx, code, kTime);
        txFail(res, &priv->stats.time.tx.request, code & 0xFFFF, kTime);
    }
}

extern "C" void hcommUpdateStatus(RESCTX *res)
{
    HCOMMPRIV *priv = hcommPriv(res);
    if (priv == nullptr)
        return;
    UINT32 r = hcommLev1GetStatus(&priv->lvl1Status) & 0xFFFF;
    // After a failed query the status record is not evaluated, so the bit counters below stay as
    // they are.
    if (r != 0) {
        priv->lvl1Errors.statusErrors++;
        priv->lvl1Errors.statusLastError = r;
        return;
    }
    HCOMMLVL1ERRORS &e = priv->lvl1Errors;
    // The position in the array is the bit number, so the order must not change. An errorDetect of
    // 0x09 has bits 0 and 3 set and raises parity and rxTargetAbort.
    UINT32 *detect[] = {&e.parity, &e.txSystem, &e.rxMasterAbort, &e.rxTargetAbort,
                        &e.txTargetAbort, &e.masterParity};
    for (UINT32 b = 0; b < 6; b++)
        if (priv->lvl1Status.errorDetect & (1u << b))
            (*detect[b])++;
    // Again in bit order: an errorCapture of 0x8002 has bits 1 and 15 set and raises fatalTimeout
    // and ioInvAddr.
    UINT32 *capture[] = {&e.multiple, &e.fatalTimeout, &e.abort,   &e.noMap,    &e.status,
                         &e.nonCfg,   &e.illegalCfg,   &e.cfgInvAddr, &e.outTimeout, &e.msgSize,
                         &e.ioSize,   &e.cfgSize,      &e.cfgInvEp, &e.ioInvEp,  &e.outAddr,
                         &e.ioInvAddr};
    for (UINT32 b = 0; b < 16; b++)
        if (priv->lvl1Status.errorCapture & (1u << b))
            (*capture[b])++;
    // The captured details are replaced, not added up. An originator of 0 leaves the last capture
    // in place, so it can still be shown after later queries.
    if (priv->lvl1Status.captureOrig != 0) {
        e.captureOrig = priv->lvl1Status.captureOrig;
        e.captureSource = priv->lvl1Status.captureSource;
        e.captureCount = priv->lvl1Status.captureCount;
        memcpy(e.capture, priv->lvl1Status.capture, sizeof e.capture);
    }
}
