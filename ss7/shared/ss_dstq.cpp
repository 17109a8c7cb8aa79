// Destination queues of a port: creation with round-robin ids, congestion levels by the
// queue's table, the pump that shares the socket one frame per queue per turn within the
// queue's and the port's send credit (two sends kept for flow control), and transmit completion.

#include "ss_rtint.h"

#include <stdio.h>
#include <string.h>

namespace {

// Offset of the links that thread a DSTQ into its port's queues list. Insertion, removal and the
// walk in nextOf must agree on it; frames are threaded with kLinksOff instead.
constexpr U32 kQLinks = offsetof(DSTQ, links);

// Reads the level from stats.state, so callers store the new level before calling. Without a free
// Buffer it returns quietly: the level change stands, but no event is queued for the layer.
void congestionEvent(DSTQ *q)
{
    Buffer *m;
    if (SGetMsgIdx(0, 0, &m, 100) != ROK)
        return;
    // packed last-first: userkey, queue id, level in the content
    SPkU8(static_cast<U8>(q->stats.state), m);
    SPkU8(q->queueId, m);
    SPkU32(q->userkey, m);
    VPC *v = q->vpc;
    if (v->traceFlags & SS_TRC_QUEUE)
        ssTrace("Sending congestion event for %s queue %s [%d] (lcount = %u)", v->name,
                reinterpret_cast<const char *>(q->name), q->queueId,
                static_cast<unsigned>(q->queue.lcount));
    SQueueLast(m, &v->lcb->eventQ);
}

// Judges the queue alone: a waiting frame, no pause bit and a free send of its own. The port's
// credit is ssPump's concern, so true does not by itself mean a send may go out.
bool servable(const DSTQ *q)
{
    VPC *v = q->vpc;
    if (q->queue.lcount == 0)
        return false;
    // Local and mate pauses are separate bits of one field, so both must be clear before the queue
    // is served again.
    if (q->paused != 0) {
        if (v->traceFlags & SS_TRC_QUEUE)
            ssTrace("send_next_rxtxd() - queue %d is paused\n", q->queueId);
        return false;
    }
    if (q->numSending >= q->maxSends) {
        if (v->traceFlags & SS_TRC_QUEUE)
            ssTrace("send_next_rxtxd() - queue %d MAX_QSENDS\n", q->queueId);
        return false;
    }
    return true;
}

// Steps round the port's list, wrapping from tail to head. A null q gives the head, and the result
// is null only for an empty list.
DSTQ *nextOf(VPC *v, DSTQ *q)
{
    DSTQ *n = q != nullptr ? static_cast<DSTQ *>(q->links.flink) : nullptr;
    return n != nullptr ? n : static_cast<DSTQ *>(v->queues.head);
}

// Sends the indications that are marked ready and not already with the socket. They stay linked on
// prioQueue afterwards, so the same frame can be sent again once ssFlcTxDone clears inUse. The
// limit is the full maxSends, which is how these get the two sends that data leaves free.
void sendFlc(VPC *v)
{
    for (RXTXD *f = static_cast<RXTXD *>(v->prioQueue.head); f != nullptr;
         f = static_cast<RXTXD *>(f->userLinks.flink)) {
        if (v->numSending >= v->maxSends)
            return;
        FlcCtl *c = reinterpret_cast<FlcCtl *>(&f->userArea[0]);
        if (!c->ready || c->inUse)
            continue;
        // A refused send leaves ready set, so a later pump tries this indication again.
        if (ssRt.io->sockTx(v->hVsock, f) != 0)
            return;
        c->ready = 0;
        c->inUse = 1;
        v->numSending++;
        v->stats.txflc++;
    }
}

} // namespace

// Returns null when the port is full, no id is free or memory runs out, and nothing has been
// linked or recorded by then. A queue that is created is reachable both by its id in
// ssRt.dstQueues and through the port's list.
DSTQ *ssCreateDstq(VPC *v, const char *name, bool dflt)
{
    if (v->traceFlags & SS_TRC_DEBUG)
        ssPrintf("in create_dstq()\n");
    if (v->queues.lcount >= SS_MAX_VPC_QUEUES) {
        if (v->traceFlags & SS_TRC_DEBUG)
            ssPrintf("create_dstq() failed, MAX_VPC_QUEUES\n");
        return nullptr;
    }
    U32 id = 0;
    // The search starts after the last id given out and tries each id once, wrapping from
    // SS_MAX_QID to 1. With lastQid 5 and id 6 in use, the new queue gets 7. Id 0 is skipped
    // because ssSendRxtxd takes it to mean the default queue, which also lets 0 stand for no id
    // found.
    for (U32 i = 0, c = ssRt.lastQid; i < SS_MAX_QID; i++) {
        c = c >= SS_MAX_QID ? 1 : c + 1;
        if (ssRt.dstQueues[c] == nullptr) {
            id = c;
            break;
        }
    }
    if (id == 0) {
        if (v->traceFlags & SS_TRC_DEBUG)
            ssPrintf("create_dstq() failed, MAX_TASK_QUEUES\n");
        return nullptr;
    }
    DSTQ *q = static_cast<DSTQ *>(ssRt.io->memAlloc(sizeof(DSTQ)));
    if (q == nullptr) {
        if (v->traceFlags & SS_TRC_DEBUG)
            ssPrintf("create_dstq() failed, no memory\n");
        return nullptr;
    }
    ssRt.dstQueues[id] = q;
    q->queueId = static_cast<QueueId>(id);
    q->vpc = v;
    if (name != nullptr)
        ssCopyName(reinterpret_cast<char *>(q->name), name, sizeof q->name);
    ins_tail(q, &v->queues, kQLinks);
    if (dflt) {
        // The default queue of a host port gets a fixed four sends, while on other ports it may
        // use half of the port's sends.
        q->maxSends = v->vportType == SS_VP_HOST ? 4 : v->maxSends / 2;
        v->nextQueue = q;
        v->dfltQId = id;
    } else if (v->vportType == SS_VP_HOST && v->queues.lcount > 1) {
        // The new queue is already linked, so lcount counts it and the default queue; one is taken
        // off for the default. With maxSends 32 and four queues, the three others get 32 / 3 = 10
        // each. The lcount > 1 test above keeps the divisor from being zero.
        U32 share = v->maxSends / (v->queues.lcount - 1);
        for (DSTQ *o = static_cast<DSTQ *>(v->queues.head); o != nullptr;
             o = static_cast<DSTQ *>(o->links.flink))
            if (o->queueId != v->dfltQId)
                o->maxSends = share;
    } else {
        q->maxSends = v->maxSends / 2;
    }
    ssRt.lastQid = id;
    return q;
}

// Frees the queue with the frames still waiting on it; null is accepted. Frames already at the
// socket are not on this list: their completion looks up the id and finds a null entry until the
// id is given out again.
void ssDestroyDstq(DSTQ *q)
{
    if (q == nullptr)
        return;
    VPC *v = q->vpc;
    // The round-robin position has to move while q's links are still valid, before del_elem. If q
    // is the sole queue, the wrap leads back to q itself and the position becomes null.
    if (v->nextQueue == q) {
        DSTQ *n = static_cast<DSTQ *>(q->links.flink);
        v->nextQueue = n != nullptr ? n : static_cast<DSTQ *>(v->queues.head);
        if (v->nextQueue == q)
            v->nextQueue = nullptr;
    }
    del_elem(q, &v->queues, kQLinks);
    if (v->nextQueue == nullptr)
        v->nextQueue = static_cast<DSTQ *>(v->queues.head);
    ssRt.dstQueues[q->queueId] = nullptr;
    RXTXD *f;
    while ((f = static_cast<RXTXD *>(del_head(&q->queue, kLinksOff))) != nullptr)
        ssFreeFrame(f);
    ssRt.io->memFree(q);
}

// Takes over the frame whatever the result: a failure frees it, so the caller must not touch it
// again. ROK says that the frame was queued, not that it was sent. Queue id 0 selects the port's
// default queue.
S16 ssSendRxtxd(RXTXD *fr, U32 queueId, VPC *v)
{
    if (queueId > SS_MAX_QID) {
        if (v->traceFlags & SS_TRC_DEBUG)
            ssTrace("send_rxtxd() failed, Invalid queue ID = %u", static_cast<unsigned>(queueId));
        v->stats.txerr++;
        ssFreeFrame(fr);
        return RFAILED;
    }
    DSTQ *q = ssRt.dstQueues[queueId == 0 ? v->dfltQId : queueId];
    if (q == nullptr) {
        if (v->traceFlags & SS_TRC_DEBUG)
            ssTrace("send_rxtxd() failed, no queue (dflt qID = %u, qId=%u)",
                    static_cast<unsigned>(v->dfltQId), static_cast<unsigned>(queueId));
        v->stats.txerr++;
        ssFreeFrame(fr);
        return RFAILED;
    }
    if (v->traceFlags & SS_TRC_QUEUE)
        ssTrace(queueId == 0 ? "Queueing Rxtxd [%p] to default %s queue %s [%d]"
                             : "Queueing Rxtxd [%p] to %s queue %s [%d]",
                static_cast<void *>(fr), v->name, reinterpret_cast<const char *>(q->name),
                q->queueId);
    ins_tail(fr, &q->queue, kLinksOff);
    if (q->queue.lcount > q->stats.maxdepth)
        q->stats.maxdepth = q->queue.lcount;
    U32 lvl = q->stats.state;
    // Frames arrive one at a time, so testing for equality catches the depth exactly as it rises
    // to the onset and raises one event. In state 0 with threshold[0].onset 10, the tenth waiting
    // frame moves the queue to state 1. An onset of 0 means there is no higher level. Going
    // through U16 avoids sign extension in the comparison.
    if (lvl < 7 && q->qtable.threshold[lvl].onset != 0 &&
        q->queue.lcount == static_cast<U32>(static_cast<U16>(q->qtable.threshold[lvl].onset))) {
        q->stats.state = lvl + 1;
        congestionEvent(q);
    }
    ssPump(v);
    return ROK;
}

// Sends until the credit is used up, no queue can be served or the socket refuses a frame.
// Whatever may free a send or make a frame eligible should call it, as enqueueing, resuming and
// transmit completion do. With frames on queues A and B the order is A, B, A, B while both have
// credit.
void ssPump(VPC *v)
{
    if (v->vsockState != 1)
        return;
    if (v->vportType == SS_VP_IBC)
        sendFlc(v);
    for (;;) {
        // two sends stay free for flow control (a port below 2 sets no limit of its own)
        if (v->numSending >= v->maxSends - 2u)
            return;
        DSTQ *start = v->nextQueue != nullptr ? v->nextQueue : static_cast<DSTQ *>(v->queues.head);
        if (start == nullptr)
            return;
        DSTQ *q = start;
        bool found = false;
        // Goes round the list at most once, from the queue whose turn it is, and takes the first
        // that can be served.
        do {
            if (servable(q)) {
                found = true;
                break;
            }
            q = nextOf(v, q);
        } while (q != start);
        if (!found) {
            v->nextQueue = nextOf(v, start);
            return;
        }
        RXTXD *f = static_cast<RXTXD *>(del_head(&q->queue, kLinksOff));
        U32 lvl = q->stats.state;
        // The depth is tested after the frame has been taken off. In state 1 with
        // threshold[1].abatement 4, removing the fifth frame leaves four and returns the queue to
        // state 0. The level falls one step at a time.
        if (lvl >= 1 && q->queue.lcount == static_cast<U32>(static_cast<U16>(
                                               q->qtable.threshold[lvl].abatement))) {
            q->stats.state = lvl - 1;
            congestionEvent(q);
        }
        // Recorded before the frame goes to the socket, so that the completion can find the queue
        // whenever it arrives.
        v->saveQueueId(v, f, q->queueId);
        if (v->traceFlags & SS_TRC_QUEUE)
            ssTrace("Sending Rxtxd [%p] from %s queue %s [%d] ", static_cast<void *>(f), v->name,
                    reinterpret_cast<const char *>(q->name), q->queueId);
        U32 st = ssRt.io->sockTx(v->hVsock, f);
        if (st == 0) {
            // Credit is taken only for an accepted frame and is given back in ssTxDone. Moving
            // nextQueue on after one frame is what makes the queues take turns.
            v->numSending++;
            q->numSending++;
            v->nextQueue = nextOf(v, q);
            continue;
        }
        if (st == SS_TX_FULL || st == SS_TX_BUSY) {
            bool flc;
            v->getQueueId(v, f, &flc); // release the record; the frame is not sent
            // Returning the frame to the head keeps the queue's order. nextQueue is not moved, so
            // the next pump starts from the same place.
            ins_head(f, &q->queue, kLinksOff);
            return;
        }
        // On other errors the frame is dropped and this pump ends. No credit is returned because
        // none was taken for it.
        v->stats.lasterror = q->stats.lasterror = static_cast<S32>(st);
        v->stats.txerr++;
        q->stats.txerr++;
        ssPrintf("%s transmit error [%u], discarding packet\n", v->name, static_cast<unsigned>(st));
        bool flc;
        v->getQueueId(v, f, &flc);
        ssFreeFrame(f);
        return;
    }
}

// ---- the frame's queue, recorded at transmit and found again at completion

void ssHostSaveQ(VPC *, RXTXD *fr, QueueId qid) { fr->userArea[0] = qid; }

// The range check keeps a bad id from indexing outside the table. The result may also be null for
// a queue destroyed while its frame was being sent.
DSTQ *ssHostGetQ(VPC *, RXTXD *fr, bool *isFlc)
{
    *isFlc = false;
    U32 id = fr->userArea[0];
    return id <= SS_MAX_QID ? ssRt.dstQueues[id] : nullptr;
}

// Tells flow control frames by their length alone, so data frames on this port must never be
// exactly kFlcLen long. In flow control frames userArea holds an FlcCtl, not a queue id, hence the
// test before the id is read.
DSTQ *ssIbcGetQ(VPC *v, RXTXD *fr, bool *isFlc)
{
    if (fr->length == kFlcLen) {
        *isFlc = true;
        return nullptr;
    }
    return ssHostGetQ(v, fr, isFlc);
}

// Uses the first slot with a null pRxtxd. ssMboxGetQ finds the queue through this table and does
// not read userArea.
void ssMboxSaveQ(VPC *v, RXTXD *fr, QueueId qid)
{
    fr->userArea[0] = qid;
    for (MboxMatch &m : v->lcb->mboxMatch)
        if (m.pRxtxd == nullptr) {
            m.pRxtxd = fr;
            m.queueId = qid;
            return;
        }
    if (v->traceFlags & SS_TRC_DEBUG)
        ssPrintf("mbox_save_queue_id() - no slot for rxtxd [%p], queue [%d]\n",
                 static_cast<void *>(fr), qid);
}

// The lookup also empties the slot, so it works once per saved frame. That is why ssPump calls it
// for a refused frame too: otherwise the slot would stay taken.
DSTQ *ssMboxGetQ(VPC *v, RXTXD *fr, bool *isFlc)
{
    *isFlc = false;
    for (MboxMatch &m : v->lcb->mboxMatch)
        if (m.pRxtxd == fr) {
            m.pRxtxd = nullptr;
            return ssRt.dstQueues[m.queueId];
        }
    if (v->traceFlags & SS_TRC_DEBUG)
        ssPrintf("mbox_get_queue_id() - no match for rxtxd [%p]\n", static_cast<void *>(fr));
    return nullptr;
}

// Ends a send that ssPump or sendFlc started, failed or not: credit is returned and the pump runs
// again to use it. A null frame is ignored.
void ssTxDone(VPC *v, RXTXD *fr, U32 status)
{
    if (fr == nullptr)
        return;
    if (v->traceFlags & SS_TRC_QUEUE)
        ssTrace("Transmit complete rxtxd [%p] on %s vport", static_cast<void *>(fr), v->name);
    bool isFlc = false;
    // The queue must be looked up before the frame is freed, since the lookup may read the frame's
    // userArea.
    DSTQ *q = v->getQueueId(v, fr, &isFlc);
    if (isFlc) {
        if (v->traceFlags & SS_TRC_QUEUE)
            ssTrace("Flow control send completed\n");
        // Flow control counts against the port but against no queue, so one counter is lowered
        // here. The test keeps it from going below zero.
        if (v->numSending > 0)
            v->numSending--;
        ssFlcTxDone(v, fr);
        ssPump(v);
        return;
    }
    ssFreeFrame(fr);
    if (status != 0) {
        v->stats.lasterror = static_cast<S32>(status);
        v->stats.txerr++;
        ssRt.wrpStats.ibc_txerr++;
        if (q != nullptr) {
            q->stats.lasterror = static_cast<S32>(status);
            q->stats.txerr++;
        }
        if (v->traceFlags & SS_TRC_DEBUG)
            ssPrintf("%s tx failed %u\n", v->name, static_cast<unsigned>(status));
    } else {
        v->stats.tx++;
        if (q != nullptr)
            q->stats.tx++;
    }
    if (v->numSending > 0)
        v->numSending--;
    if (q != nullptr && q->numSending > 0)
        q->numSending--;
    ssPump(v);
}

// ---- layer interface

namespace {

// Picks the port by destination: the mate's processor id comes first, then instance 0 means the
// host and other instances the mailbox. The layer is found by its source entity, and null means it
// is not known.
VPC *portFor(const Pst *pst, LCB **lcbOut)
{
    LCB *l = ssFindLcb(pst->srcEnt);
    *lcbOut = l;
    if (l == nullptr)
        return nullptr;
    if (pst->dstProcId == PROCIDMATE)
        return &l->ibcContext;
    if (pst->dstInst == 0)
        return &l->hbusContext;
    return &l->mboxContext;
}

// Checks the levels in order up to the first zero onset and clears the entries after it. Onsets
// must rise, and a level's abatement must lie below the onset that led into it. Onsets 10 and 20
// with abatements 6 for level 1 and 15 for level 2 pass; 12 for level 1 fails, as it is not below
// 10.
bool tableOk(QTABLE *t)
{
    // As an S16 this is -1, so level 0 passes the abatement test for any positive onset.
    t->threshold[0].abatement = static_cast<S16>(0xFFFF);
    for (int l = 0; l <= 6; l++) {
        if (t->threshold[l].onset == 0) {
            // Clearing starts one entry later because entry l still holds the abatement for
            // leaving level l.
            for (int k = l + 1; k <= 6; k++)
                t->threshold[k].onset = t->threshold[k].abatement = 0;
            break;
        }
        S16 on = t->threshold[l].onset;
        if (!(t->threshold[l].abatement < on && t->threshold[l + 1].abatement < on &&
              (t->threshold[l + 1].onset == 0 || t->threshold[l + 1].onset > on)))
            return false;
    }
    // Level 7 is the highest, so it has no onset to a further level.
    t->threshold[7].onset = 0;
    return true;
}

DSTQ *queueOf(QueueId id) { return id >= 1 && id <= SS_MAX_QID ? ssRt.dstQueues[id] : nullptr; }

} // namespace

extern "C" {

// The table is checked on a copy before the queue is made, so a bad table leaves nothing behind.
// Without a table the onsets are 0, and the queue never leaves state 0 or raises congestion
// events. The new id is returned in pst->route.
S16 SCreatePDQueue(Pst *pst, U32 userkey, const QTABLE *qtable, const U8 *name)
{
    if (pst == nullptr)
        return RFAILED;
    LCB *l;
    VPC *v = portFor(pst, &l);
    if (v == nullptr)
        return RFAILED;
    QTABLE t;
    memset(&t, 0, sizeof t);
    if (qtable != nullptr) {
        t = *qtable;
        if (!tableOk(&t))
            return RFAILED;
    } else {
        t.threshold[0].abatement = static_cast<S16>(0xFFFF);
    }
    DSTQ *q = ssCreateDstq(v, reinterpret_cast<const char *>(name), false);
    if (q == nullptr)
        return RFAILED;
    q->userkey = userkey;
    q->procId = pst->dstProcId;
    q->instId = pst->dstInst;
    q->entId = pst->dstEnt;
    q->qtable = t;
    pst->route = q->queueId;
    return ROK;
}

S16 SDestroyPDQueue(QueueId queueId)
{
    DSTQ *q = queueOf(queueId);
    if (q == nullptr)
        return RFAILED;
    ssDestroyDstq(q);
    return ROK;
}

// Stops further sends from this queue, but frames are still accepted and pile up; those already at
// the socket complete as usual.
S16 SPausePDQueue(QueueId queueId)
{
    DSTQ *q = queueOf(queueId);
    if (q == nullptr)
        return RFAILED;
    q->paused |= SS_PAUSE_LOCAL;
    if (q->vpc->traceFlags & SS_TRC_QUEUE)
        ssTrace("Pausing %s queue %s [%d]", q->vpc->name, reinterpret_cast<const char *>(q->name),
                q->queueId);
    return ROK;
}

// Clears the local pause alone, so a queue also paused by the mate stays stopped. The pump call
// starts frames that gathered during the pause.
S16 SResumePDQueue(QueueId queueId)
{
    DSTQ *q = queueOf(queueId);
    if (q == nullptr)
        return RFAILED;
    q->paused &= ~SS_PAUSE_LOCAL;
    if (q->vpc->traceFlags & SS_TRC_QUEUE)
        ssTrace("Resuming %s queue %s [%d]", q->vpc->name, reinterpret_cast<const char *>(q->name),
                q->queueId);
    ssPump(q->vpc);
    return ROK;
}

S16 SDeQueue(QueueId queueId, Buffer **mBuf)
{
    // hands back the Buffer of the oldest frame, its port framing undone
    DSTQ *q = queueOf(queueId);
    if (q == nullptr || mBuf == nullptr || q->queue.lcount == 0)
        return RFAILED;
    RXTXD *f = static_cast<RXTXD *>(del_head(&q->queue, kLinksOff));
    Buffer *b = static_cast<Buffer *>(nullptr);
    U8 *top = f->pDataTop;
    // the Buffer sits where the pool put it: just after the descriptor's headroom
    if (top != nullptr)
        b = reinterpret_cast<Buffer *>(top + RXTXD_HEADROOM);
    // The Buffer's pointer back to its frame confirms that a Buffer really sits at this place. If
    // it does not match, the frame is freed and the call fails, although the frame has left the
    // queue.
    if (b == nullptr || b->bufferHdr.frameptr != f) {
        ssFreeFrame(f);
        return RFAILED;
    }
    // host frames carry start/end big-endian in place; rebuild them from the window
    U16 s = 0, e = 0;
    // Both values are read into locals first, because start and end are then rewritten over the
    // same octets.
    ssHfRead(reinterpret_cast<U8 *>(&b->start), &s, &e);
    b->start = static_cast<S16>(s);
    b->end = static_cast<S16>(e);
    f->pData = reinterpret_cast<U8 *>(b);
    b->bufferHdr.flink = b->bufferHdr.blink = nullptr;
    b->bufferHdr.owner = nullptr;
    b->bufferHdr.bufLen = SS_BUF_DATA;
    b->bufferHdr.buftype = SS_BUF_POOL;
    *mBuf = b;
    return ROK;
}

} // extern "C"
