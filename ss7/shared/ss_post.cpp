// Posting and message framing. A Buffer lives in a descriptor of the module's pool; a frame is
// made from it in place by moving the descriptor's window over the chain header and, for the
// mailbox and mate-board ports, 16 octets of Pst in front. Received frames are outside input:
// their lengths and indices are checked before a Buffer is made of them.

#include "ss_rtint.h"

#include "rko/fmt.h"

#include <stdio.h>
#include <string.h>

namespace {

U32 *txErrOf(U32 type)
{
    WRPSTATS &w = ssRt.wrpStats;
    return type == SS_VP_HOST ? &w.txerr : type == SS_VP_MBOX ? &w.mbox_txerr : &w.ibc_txerr;
}

// Finds (and keeps) the mailbox socket of an entity.
U32 mailboxOf(Ent ent)
{
    if (ssRt.taskTbl[ent] == 0) {
        char name[20];
        rko_snformat(name, sizeof name, "MAILBOX_%d", ent);
        ssRt.taskTbl[ent] = ssRt.io->mailboxFind(name);
    }
    return ssRt.taskTbl[ent];
}

// Frames the Buffer for `v` and queues it. The Buffer is a pool Buffer with its descriptor.
S16 frameAndQueue(VPC *v, LCB *lcb, Pst *pst, Buffer *mBuf)
{
    const SsIo *io = ssRt.io;
    RXTXD *fr = static_cast<RXTXD *>(mBuf->bufferHdr.frameptr);
    fr->pData = reinterpret_cast<U8 *>(mBuf);
    fr->length = static_cast<U32>(mBuf->end) + kChainSz + kIdxSz;
    S16 s = mBuf->start, e = mBuf->end;
    ssHfPut(reinterpret_cast<U8 *>(&mBuf->start), static_cast<U16>(s), static_cast<U16>(e));
    memset(&fr->userLinks, 0, sizeof fr->userLinks);
    U32 st;
    if (v->vportType == SS_VP_HOST) {
        st = io->removeHeader(fr, kChainSz);
        if (st != 0) {
            if (v->traceFlags & SS_TRC_DEBUG)
                ssInternal(994, "HBUS TX rxtxd_remove_header failed", "",
                           static_cast<long>(kChainSz));
            ssFreeFrame(fr);
            v->stats.txerr++;
            return RFAILED;
        }
        fr->srcDemux = lcb->entId;
        fr->dstDemux = pst->dstEnt;
        fr->srcDevice = ssRt.brd.board;
        fr->dstDevice = 0;
        if (v->traceFlags & SS_TRC_MSG)
            ssTrace("Sending event 0x%x from 0x%x [%d] to 0x%x [%d], queue [%d]", pst->event,
                    lcb->entId, ssBoardInst(), pst->dstEnt, 0, pst->route);
        return ssSendRxtxd(fr, pst->route, v);
    }
    if (v->vportType == SS_VP_MBOX)
        pst->bufLen = mBuf->bufferHdr.bufLen;
    st = io->addHeader(fr, kPstSz);
    if (st != 0) {
        if (v->traceFlags & SS_TRC_DEBUG)
            ssInternal(v->vportType == SS_VP_MBOX ? 1397 : 1980,
                       v->vportType == SS_VP_MBOX ? "MBOX TX rxtxd_add_header failed"
                                                  : "IBC TX rxtxd_add_header failed",
                       "", static_cast<long>(kPstSz));
        ssFreeFrame(fr);
        if (v->vportType == SS_VP_MBOX)
            ssRt.wrpStats.mbox_txerr++;
        else
            v->stats.txerr++;
        return RFAILED;
    }
    ssPutPst(fr->pData, pst);
    if (v->vportType == SS_VP_MBOX) {
        fr->srcDevice = v->hVsock;
        fr->dstDevice = ssRt.taskTbl[pst->dstEnt];
        if (v->traceFlags & SS_TRC_MSG)
            ssTrace("Sending event 0x%x [0x%lx, %d/%d] from 0x%x [%d] to 0x%x [%d]", pst->event,
                    static_cast<unsigned long>(fr->dstDevice), s, e, pst->srcEnt, pst->srcInst,
                    pst->dstEnt, pst->dstInst);
    } else {
        fr->srcDemux = SS_IBC_PORT_BASE + pst->srcEnt;
        fr->dstDemux = SS_IBC_PORT_BASE + pst->dstEnt;
        fr->srcDevice = 0;
        fr->dstDevice = ssRt.brd.mateIpAddr;
        fr->ifNum = 0;
        fr->classofservice = 0;
        if (v->traceFlags & SS_TRC_MSG)
            ssTrace("Sending IBC event 0x%x from 0x%x [%d] to 0x%x [0x%lx]", pst->event,
                    pst->srcEnt, pst->srcInst, pst->dstEnt,
                    static_cast<unsigned long>(fr->dstDevice));
    }
    return ssSendRxtxd(fr, pst->route, v);
}

bool poolBuffer(const Buffer *m)
{
    if (m->bufferHdr.buftype != SS_BUF_POOL || m->bufferHdr.frameptr == nullptr)
        return false;
    const RXTXD *fr = static_cast<const RXTXD *>(m->bufferHdr.frameptr);
    return fr->pDataTop != nullptr && reinterpret_cast<const U8 *>(m) >= fr->pDataTop + kPstSz &&
           reinterpret_cast<const U8 *>(m) + sizeof(Buffer) <= fr->pDataTop + fr->bufSize;
}

} // namespace

S16 ssPstTsk(Pst *pst, Buffer *mBuf)
{
    if (mBuf == nullptr)
        return RFAILED;
    if (pst == nullptr) {
        SPutMsg(mBuf);
        return RFAILED;
    }
    // a Buffer that is not a pool Buffer with room for the post header before it (one that
    // came in from a device, as MTP2's received units do) goes as a copy
    if (mBuf->bufferHdr.buftype != SS_BUF_POOL || !poolBuffer(mBuf)) {
        Buffer *c;
        S16 r = SCpyMsgMsg(mBuf, 0, 0, &c);
        SPutMsg(mBuf);
        if (r != ROK)
            return r;
        mBuf = c;
    }
    U32 type;
    if (pst->dstProcId == PROCIDMATE) {
        type = SS_VP_IBC;
    } else if (pst->dstInst == 0) {
        type = SS_VP_HOST;
        if (SPkU8(pst->event, mBuf) != ROK) {
            (*txErrOf(type))++;
            SPutMsg(mBuf);
            return RFAILED;
        }
    } else {
        type = SS_VP_MBOX;
    }
    LCB *lcb = ssFindLcb(pst->srcEnt);
    if (lcb == nullptr || !poolBuffer(mBuf)) {
        (*txErrOf(type))++;
        if (lcb == nullptr && type == SS_VP_MBOX)
            ssInternal(1331, "invalid source entity ID in packet", "", pst->srcEnt);
        SPutMsg(mBuf);
        return RFAILED;
    }
    if (type == SS_VP_HOST)
        return frameAndQueue(&lcb->hbusContext, lcb, pst, mBuf);
    if (type == SS_VP_MBOX) {
        if (pst->dstEnt >= SS_MAX_ENT) {
            ssInternal(1365, "sending to unknown task", "entity ID", pst->dstEnt);
            ssRt.wrpStats.mbox_txerr++;
            SPutMsg(mBuf);
            return RFAILED;
        }
        if (mailboxOf(pst->dstEnt) == 0) {
            ssInternal(1379, "unable to find mailbox for entity ID", "", pst->dstEnt);
            ssRt.wrpStats.mbox_txerr++;
            SPutMsg(mBuf);
            return RFAILED;
        }
        return frameAndQueue(&lcb->mboxContext, lcb, pst, mBuf);
    }
    if (lcb->ibcContext.hVsock == 0) {
        ssRt.wrpStats.ibc_txerr++;
        SPutMsg(mBuf);
        return RFAILED;
    }
    return frameAndQueue(&lcb->ibcContext, lcb, pst, mBuf);
}

// Straight to a mailbox port, not through SPstTsk: the heartbeat and the network state.
S16 ssMboxSend(Pst *pst, Buffer *mBuf, LCB *lcb)
{
    if (lcb == nullptr || !poolBuffer(mBuf) || pst->dstEnt >= SS_MAX_ENT ||
        mailboxOf(pst->dstEnt) == 0) {
        ssRt.wrpStats.mbox_txerr++;
        SPutMsg(mBuf);
        return RFAILED;
    }
    return frameAndQueue(&lcb->mboxContext, lcb, pst, mBuf);
}

// A message whose content already begins with its event octet, on the layer's host port.
S16 ssHostSendRaw(LCB *lcb, Pst *pst, Buffer *mBuf)
{
    if (lcb == nullptr || !poolBuffer(mBuf)) {
        ssRt.wrpStats.txerr++;
        SPutMsg(mBuf);
        return RFAILED;
    }
    return frameAndQueue(&lcb->hbusContext, lcb, pst, mBuf);
}

extern "C" S16 SPostTsk(Prior prior, Route route, Ent dstEnt, Inst dstInst, Buffer *mBuf)
{
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.prior = prior;
    pst.route = route;
    pst.dstEnt = dstEnt;
    pst.dstInst = dstInst;
    pst.srcInst = ssBoardInst();
    return SPstTsk(&pst, mBuf);
}

// ---- receiving

namespace {

// Turns the received frame into a Buffer whose array begins `arrayOff` octets into the data
// window: start and end are read big-endian at arrayOff - 4 and must describe content inside
// the frame and the descriptor. Null (frame untouched) when they do not.
Buffer *bufferOf(RXTXD *fr, U32 idxOff, U16 *bufLenOut)
{
    // the window must hold the indices; the array runs from idxOff + 4
    if (fr->pData == nullptr || fr->pDataTop == nullptr || fr->length < idxOff + kIdxSz)
        return nullptr;
    U16 s = 0, e = 0;
    if (!ssHfGet(fr->pData + idxOff, fr->length - idxOff, &s, &e))
        return nullptr;
    // the Buffer's chain header sits in front of the indices, inside the descriptor's buffer
    U8 *bstart = fr->pData + idxOff;
    if (static_cast<U32>(bstart - fr->pDataTop) < kChainSz)
        return nullptr;
    bstart -= kChainSz;
    U8 *top = fr->pDataTop + fr->bufSize;
    U8 *array = bstart + kChainSz + kIdxSz;
    if (array > top)
        return nullptr;
    U32 room = static_cast<U32>(top - array);
    if (bstart + sizeof(Chain) + sizeof(S16) * 2 > top)
        return nullptr;
    U16 bufLen = static_cast<U16>(room < SS_BUF_DATA ? room : SS_BUF_DATA);
    if (e > bufLen)
        return nullptr;
    Buffer *b = reinterpret_cast<Buffer *>(bstart);
    b->start = static_cast<S16>(s);
    b->end = static_cast<S16>(e);
    b->bufferHdr.flink = b->bufferHdr.blink = nullptr;
    b->bufferHdr.owner = nullptr;
    b->bufferHdr.frameptr = fr;
    b->bufferHdr.buftype = SS_BUF_POOL;
    b->bufferHdr.spare1 = 0;
    b->bufferHdr.bufLen = bufLen;
    *bufLenOut = bufLen;
    return b;
}

bool lcbOk(const LCB *l) { return l != nullptr && l->lid == SS_LCB_ID && l->actFunc != nullptr; }

// The port whose message the layer's activation function is handling (0 none).
U8 rxPort;

void deliver(LCB *l, U8 port, Pst *pst, Buffer *m)
{
    U8 outer = rxPort;
    rxPort = port;
    l->actFunc(pst, m);
    rxPort = outer;
}

void recvHost(VPC *v, RXTXD *fr)
{
    LCB *l = v->lcb;
    if (!lcbOk(l)) {
        v->stats.rxbad++;
        ssFreeFrame(fr);
        return;
    }
    // the frame starts with start/end; the chain header goes in front of them
    if (fr->pData == nullptr || fr->pDataTop == nullptr ||
        static_cast<U32>(fr->pData - fr->pDataTop) < kChainSz) {
        if (v->traceFlags & SS_TRC_DEBUG)
            ssInternal(1144, "HBUS RX rxtxd_add_header failed", "", static_cast<long>(kChainSz));
        v->stats.rxbad++;
        ssFreeFrame(fr);
        return;
    }
    U16 bl;
    Buffer *m = bufferOf(fr, 0, &bl);
    if (m == nullptr || m->start >= m->end) {
        // a frame whose indices leave the frame, or without an event octet
        v->stats.rxbad++;
        ssAlarm(SS_AL_HBUS, 3, "hbus_notif:Error: 0x%lX, invalid frame",
                static_cast<unsigned long>(fr->length));
        ssFreeFrame(fr);
        return;
    }
    if (ssRt.io->addHeader(fr, kChainSz) != 0) {
        if (v->traceFlags & SS_TRC_DEBUG)
            ssInternal(1144, "HBUS RX rxtxd_add_header failed", "", static_cast<long>(kChainSz));
        v->stats.rxbad++;
        ssFreeFrame(fr);
        return;
    }
    v->stats.rx++;
    U8 ev = 0;
    SUnpkU8(&ev, m);
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.dstEnt = static_cast<Ent>(fr->dstDemux);
    pst.dstInst = static_cast<Inst>(fr->dstDevice);
    pst.srcEnt = static_cast<Ent>(fr->srcDemux);
    pst.srcInst = static_cast<Inst>(fr->srcDevice);
    pst.event = ev;
    if (v->traceFlags & SS_TRC_MSG)
        ssTrace("Event 0x%x [%d/%d] from 0x%x [%d] to 0x%x [%d] received", ev, m->start, m->end,
                pst.srcEnt, pst.srcInst, pst.dstEnt, pst.dstInst);
    if (ev == EVTSSMGT) {
        ss_mgt_req(l, &pst, m);
        SPutMsg(m);
        return;
    }
    deliver(l, SS_VP_HOST, &pst, m);
}

// Common part of mailbox and mate-board data frames: Pst, then the Buffer image.
Buffer *unframe(VPC *v, RXTXD *fr, Pst *pst, int shortErr, const char *what, bool keepBufLen)
{
    if (fr->length < kMboxMin) {
        ssInternal(shortErr, what, "invalid length packet", static_cast<long>(fr->length));
        v->stats.rxbad++;
        ssFreeFrame(fr);
        return nullptr;
    }
    ssGetPst(fr->pData, pst);
    U16 bl;
    Buffer *m = bufferOf(fr, kPstSz + kChainSz, &bl);
    if (m == nullptr) {
        ssInternal(shortErr, what, "invalid length packet", static_cast<long>(fr->length));
        v->stats.rxbad++;
        ssFreeFrame(fr);
        return nullptr;
    }
    if (ssRt.io->removeHeader(fr, kPstSz) != 0) {
        if (v->traceFlags & SS_TRC_DEBUG)
            ssInternal(keepBufLen ? 1616 : 2232,
                       keepBufLen ? "MBOX RX rxtxd_remove_header failed"
                                  : "IBC RX rxtxd_remove_header failed",
                       "", static_cast<long>(kPstSz));
        v->stats.rxbad++;
        ssFreeFrame(fr);
        return nullptr;
    }
    if (keepBufLen && pst->bufLen < bl && pst->bufLen >= m->end)
        m->bufferHdr.bufLen = pst->bufLen; // never more than the descriptor holds
    v->stats.rx++;
    return m;
}

void recvMbox(VPC *v, RXTXD *fr, U32 status)
{
    LCB *l = v->lcb;
    if (fr->protSpec.protType == RXTXD_PROT_TYPE_MBOX &&
        fr->protSpec.prot.mbox.apiId == SS_ROUTE_API_ID) {
        if (reinterpret_cast<uintptr_t>(fr->protSpec.prot.mbox.apiOwnerKey) == v->attachKey &&
            v->ipRouteUpcall != nullptr)
            v->ipRouteUpcall(fr);
        else
            ssAlarm(SS_AL_FATAL, 3, "vsockif_notif [RX MBOX] invalid ownerKey [0x%08X]",
                    static_cast<unsigned>(
                        reinterpret_cast<uintptr_t>(fr->protSpec.prot.mbox.apiOwnerKey)));
        ssFreeFrame(fr);
        return;
    }
    if ((status & 0xFFFF) != 0) {
        ssInternal(1580, "Mailbox receiver bad completion code", "",
                   static_cast<long>(status & 0xFFFF));
        ssFreeFrame(fr);
        return;
    }
    if (!lcbOk(l)) {
        v->stats.rxbad++;
        ssFreeFrame(fr);
        return;
    }
    Pst pst;
    Buffer *m = unframe(v, fr, &pst, 1597, "Mailbox received", true);
    if (m == nullptr)
        return;
    if (v->traceFlags & SS_TRC_MSG)
        ssTrace("Event 0x%x [0x%lx, %d/%d] from 0x%x [%d] to 0x%x [%d] received", pst.event,
                static_cast<unsigned long>(fr->srcDevice), m->start, m->end, pst.srcEnt,
                pst.srcInst, pst.dstEnt, pst.dstInst);
    if (pst.event == EVTHMSTCHNG || pst.event == EVTHMLNKST) {
        // only the monitor's own mailbox may set the run and link states
        U32 hm = mailboxOf(ENTHM);
        if (hm == 0 || fr->srcDevice != hm || pst.srcEnt != ENTHM) {
            ssInternal(2693, "Invalid event from QZMON discarded", "- not from QZMON", pst.event);
            SPutMsg(m);
            return;
        }
        ssHmMessage(&pst, m);
        return;
    }
    deliver(l, SS_VP_MBOX, &pst, m);
}

// A mate-board datagram comes from the configured mate's address, and from the port of the
// layer that its Pst names as sender, as the mate's runtime sends it.
bool fromMate(const RXTXD *fr, const Pst &pst)
{
    return ssRt.brd.mateIpAddr != 0 && fr->srcDevice == ssRt.brd.mateIpAddr &&
           pst.srcEnt < SS_MAX_ENT && fr->srcDemux == U32(SS_IBC_PORT_BASE + pst.srcEnt);
}

void recvIbc(VPC *v, RXTXD *fr, U32 status)
{
    LCB *l = v->lcb;
    if ((status & 0xFFFF) != 0) {
        ssInternal(2116, "IBC receiver bad completion code", "",
                   static_cast<long>(status & 0xFFFF));
        ssFreeFrame(fr);
        return;
    }
    if (!lcbOk(l)) {
        v->stats.rxbad++;
        ssFreeFrame(fr);
        return;
    }
    if (fr->pData == nullptr || fr->length < kPstSz) {
        ssInternal(2132, "IBC received", "invalid length packet", static_cast<long>(fr->length));
        v->stats.rxbad++;
        ssFreeFrame(fr);
        return;
    }
    Pst pst;
    ssGetPst(fr->pData, &pst);
    if (!fromMate(fr, pst)) {
        // anyone who reaches the port could otherwise post to our layers, or pause our queues
        ssInternal(2140, "IBC received", "not from the mate board",
                   static_cast<long>(fr->srcDemux));
        v->stats.rxbad++;
        ssFreeFrame(fr);
        return;
    }
    if (pst.event == EVTSSPOOL) {
        ssFlcIndication(v, &pst);
        ssFreeFrame(fr);
        return;
    }
    ssFlcOnData(v, pst.srcEnt);
    Buffer *m = unframe(v, fr, &pst, 2216, "IBC received", false);
    if (m == nullptr)
        return;
    if (v->traceFlags & SS_TRC_MSG)
        ssTrace("Event 0x%x [%d/%d] from remote 0x%x [%d] to 0x%x [%d] received", pst.event,
                m->start, m->end, pst.srcEnt, pst.srcInst, pst.dstEnt, pst.dstInst);
    deliver(l, SS_VP_IBC, &pst, m);
}

} // namespace

extern "C" U8 SFndRxPort(void) { return rxPort; }

void ssRecv(VPC *v, RXTXD *fr, U32 status)
{
    if (fr == nullptr)
        return;
    if (v->vportType == SS_VP_HOST)
        recvHost(v, fr);
    else if (v->vportType == SS_VP_MBOX)
        recvMbox(v, fr, status);
    else
        recvIbc(v, fr, status);
}
