// Flow control between the two boards of a pair: the mate-board port's receive pool reports its
// state; for every destination entity the port keeps one 16-octet indication (Pst event 0x91,
// route = the state) that the pump sends ahead of data, repeats while that entity keeps sending
// (or, in state 0, every 100 ms until its data arrives again).

#include "ss_rtint.h"

#include <string.h>

namespace {

// The control block lies over the frame's userArea, so an indication needs no storage besides its
// frame.
FlcCtl *ctl(RXTXD *f) { return reinterpret_cast<FlcCtl *>(&f->userArea[0]); }

RXTXD *flcFor(VPC *v, Ent ent)
{
    for (RXTXD *f = static_cast<RXTXD *>(v->prioQueue.head); f != nullptr;
         f = static_cast<RXTXD *>(f->userLinks.flink))
        if (ctl(f)->dstEnt == ent)
            return f;
    return nullptr;
}

// The frame leaves prioQueue at once, so it is not sent again. One still held by the socket cannot
// be freed yet, so it is marked for ssFlcTxDone.
void dropFlc(VPC *v, RXTXD *f)
{
    del_elem(f, &v->prioQueue, kLinksOff);
    if (ctl(f)->inUse)
        ctl(f)->del = 1; // freed at its transmit completion
    else
        ssFreeFrame(f);
}

// Makes a ready indication for q's entity and links it for the next pump. If no frame or header
// room can be had, the failure is reported and that entity gets no indication for this state
// change.
void buildFlc(VPC *v, const DSTQ *q, U32 state)
{
    RXTXD *f = ssRt.io->alloc(ssRt.prioPool);
    if (f == nullptr) {
        ssInternal(1707, "allocating flow control message", v->name, 0);
        return;
    }
    U32 st = ssRt.io->addHeader(f, kFlcLen);
    if (st != 0) {
        ssInternal(1714, "buf_adjust flow control message", v->name, static_cast<long>(st));
        ssFreeFrame(f);
        return;
    }
    FlcCtl *c = ctl(f);
    c->inUse = 0;
    c->del = 0;
    c->ready = 1;
    c->dstEnt = q->entId;
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.dstProcId = pst.srcProcId = PROCIDMATE;
    pst.dstEnt = q->entId;
    pst.dstInst = q->instId;
    pst.srcEnt = v->lcb->entId;
    pst.srcInst = ssBoardInst();
    pst.route = static_cast<Route>(state);
    pst.event = EVTSSPOOL;
    ssPutPst(f->pData, &pst);
    f->length = kFlcLen;
    f->srcDemux = SS_IBC_PORT_BASE + pst.srcEnt;
    f->dstDemux = SS_IBC_PORT_BASE + pst.dstEnt;
    f->srcDevice = 0;
    f->dstDevice = ssRt.brd.mateIpAddr;
    f->ifNum = 0;
    f->classofservice = 6;
    ins_tail(f, &v->prioQueue, kLinksOff);
}

} // namespace

// Waiting indications carry the former state in their route, so they are dropped before new ones
// are built. The user key is looked up as a number, and a key with no mate-board port is ignored.
void ssFlcPoolCb(void *, void *userkey, UINT32 state)
{
    VPC *v = ssPortOfKey(static_cast<U32>(reinterpret_cast<uintptr_t>(userkey)));
    if (v == nullptr || v->vportType != SS_VP_IBC)
        return;
    v->stats.state = state;
    RXTXD *f;
    while ((f = static_cast<RXTXD *>(v->prioQueue.head)) != nullptr)
        dropFlc(v, f);
    for (DSTQ *q = static_cast<DSTQ *>(v->queues.head); q != nullptr;
         q = static_cast<DSTQ *>(q->links.flink)) {
        // Indications are per entity: a second queue to the same entity adds none, and the default
        // queue is left out.
        if (q->queueId == v->dfltQId || flcFor(v, q->entId) != nullptr)
            continue;
        buildFlc(v, q, state);
    }
    ssPump(v);
}

// Data from an entity shows how it took the indication. In a non-zero state it is still sending,
// so the indication goes out again; in state 0 it has resumed, so the indication is dropped.
void ssFlcOnData(VPC *v, Ent srcEnt)
{
    RXTXD *f = flcFor(v, srcEnt);
    if (f == nullptr)
        return;
    if (v->stats.state != 0) {
        // A copy still with the socket is not marked again, so data arriving in a burst does not
        // queue up repeats.
        if (!ctl(f)->inUse) {
            ctl(f)->ready = 1;
            ssPump(v);
        }
    } else {
        dropFlc(v, f);
    }
}

// Applies the mate's state to every queue for the sending entity, zero meaning resume. It does not
// pump, so frames that were held wait for the next ssPump call.
void ssFlcIndication(VPC *v, const Pst *pst)
{
    for (DSTQ *q = static_cast<DSTQ *>(v->queues.head); q != nullptr;
         q = static_cast<DSTQ *>(q->links.flink)) {
        if (q->entId != pst->srcEnt)
            continue;
        v->stats.rxflc++;
        q->stats.rxflc++;
        if (pst->route != 0)
            q->paused |= SS_PAUSE_MATE;
        else
            q->paused &= ~SS_PAUSE_MATE;
    }
}

void ssFlcTimer(void *)
{
    for (LCB *l = static_cast<LCB *>(ssRt.lcbs.head); l != nullptr;
         l = static_cast<LCB *>(l->links.flink)) {
        VPC *v = &l->ibcContext;
        // Non-zero states are repeated by ssFlcOnData when data arrives. In state 0 the entity may
        // be silent because it missed the resume, so that one is repeated by time.
        if (v->stats.state != 0 || v->prioQueue.lcount == 0)
            continue;
        for (RXTXD *f = static_cast<RXTXD *>(v->prioQueue.head); f != nullptr;
             f = static_cast<RXTXD *>(f->userLinks.flink))
            if (!ctl(f)->inUse)
                ctl(f)->ready = 1;
        ssPump(v);
    }
}

// The frame is normally kept for another send, with ready deciding whether it goes again.
void ssFlcTxDone(VPC *v, RXTXD *fr)
{
    FlcCtl *c = ctl(fr);
    if (c->del) {
        // already unlinked when it was marked
        ssFreeFrame(fr);
        return;
    }
    c->inUse = 0;
}
