// The runtime management request from the host (event 0x92 on a layer's host port): port and
// queue statistics, and the ports' trace bits. The reply is the 1232-octet SSMGTMSG, big-endian.

#include "ss_rtint.h"

#include <string.h>

namespace {

// Answers a management request by filling a fixed-size reply in place inside a new message Buffer.
// ss_mgt_req copies the request into a zeroed array, picks the action by its type octet, and lets
// portInfo or queueInfo write statistics at fixed offsets or trace change the ports' flags. It
// then adds the header and event octets, swaps the addresses and passes the message to
// ssHostSendRaw. Only the named offsets are written, so the reply area must be cleared first.
constexpr U32 kMsgLen = 1232;
// The list of queues fills the rest of the port reply exactly: 80 octets in front plus 32 entries
// of 36 make 1232.
constexpr U32 kMaxListed = 32;

// Most significant octet first, so 0x1234 becomes 12 34. Bits above the low 16 are dropped.
void put16(U8 *p, U32 v)
{
    p[0] = static_cast<U8>(v >> 8);
    p[1] = static_cast<U8>(v);
}
void put32(U8 *p, U32 v)
{
    p[0] = static_cast<U8>(v >> 24);
    p[1] = static_cast<U8>(v >> 16);
    p[2] = static_cast<U8>(v >> 8);
    p[3] = static_cast<U8>(v);
}

VPC *portOfId(LCB *l, U8 id)
{
    return id == SS_ID_HOST   ? &l->hbusContext
           : id == SS_ID_MBOX ? &l->mboxContext
           : id == SS_ID_IBC  ? &l->ibcContext
                              : nullptr;
}

// Writes octets 12 to 51, the part that port and queue replies have in common. Both callers
// continue at offset 52.
void counters(U8 *o, U32 numSending, U32 numQueued, const VPS &s)
{
    put32(o + 12, numSending);
    put32(o + 16, numQueued);
    put32(o + 20, s.tx);
    put32(o + 24, s.txerr);
    put32(o + 28, static_cast<U32>(s.lasterror));
    put32(o + 32, s.rx);
    put32(o + 36, s.rxbad);
    put32(o + 40, 0);
    put32(o + 44, s.rxflc);
    put32(o + 48, s.txflc);
}

S16 portInfo(LCB *l, U8 id, bool reset, U8 *o)
{
    VPC *v = portOfId(l, id);
    if (v == nullptr)
        return 3;
    counters(o, v->numSending, v->numQueued, v->stats);
    // This is the full count of queues, which can be larger than the number of entries listed
    // below.
    put32(o + 52, v->queues.lcount);
    put16(o + 56, v->poolSize);
    put16(o + 58, v->bufferSize);
    memcpy(o + 60, v->name, 16);
    o[76] = static_cast<U8>(v->dfltQId);
    o[77] = static_cast<U8>(v->stats.state);
    U32 n = 0;
    for (DSTQ *q = static_cast<DSTQ *>(v->queues.head); q != nullptr && n < kMaxListed;
         q = static_cast<DSTQ *>(q->links.flink), n++) {
        // Entry n starts at 80 + 36 * n, so the second is at 116: id in its first octet, three
        // zero octets, then the 32-octet name.
        U8 *e = o + 80 + 36 * n;
        e[0] = q->queueId;
        memcpy(e + 4, q->name, 32);
    }
    // fewer than 32: an entry with queue id 0 ends the list (already zero)
    if (reset) {
        // Cleared after the copy, so the reply still shows the values from before the reset. The
        // flow-control counters and the state are kept.
        v->stats.tx = v->stats.txerr = v->stats.rx = v->stats.rxbad = 0;
        v->stats.lasterror = 0;
    }
    return 0;
}

S16 queueInfo(U8 id, bool reset, U8 *o)
{
    // The highest id is itself allowed, so the table needs SS_MAX_QID + 1 slots. Status 3 means an
    // id out of range, status 1 an id with no queue.
    if (id > SS_MAX_QID)
        return 3;
    DSTQ *q = ssRt.dstQueues[id];
    if (q == nullptr)
        return 1;
    counters(o, q->numSending, q->queue.lcount, q->stats);
    put32(o + 52, q->stats.maxdepth);
    put16(o + 56, q->instId);
    o[58] = q->entId;
    o[59] = static_cast<U8>(q->stats.state);
    for (int i = 0; i < 7; i++) {
        // Each pair joins the onset of level i with the abatement of level i + 1. Seven pairs of 4
        // octets fill 60 to 87, right up to the name at 88.
        put16(o + 60 + 4 * i, static_cast<U16>(q->qtable.threshold[i].onset));
        put16(o + 62 + 4 * i, static_cast<U16>(q->qtable.threshold[i + 1].abatement));
    }
    memcpy(o + 88, q->name, 32);
    if (reset) {
        q->stats.tx = q->stats.txerr = q->stats.rx = q->stats.rxbad = 0;
        q->stats.lasterror = 0;
        // The peak restarts at the present depth, not at 0, because the queue is already that
        // deep.
        q->stats.maxdepth = q->queue.lcount;
    }
    return 0;
}

void trace(LCB *l, U8 id, U32 bits, bool set)
{
    // The order matters: index i is matched against SS_ID_HOST + i, so the three port ids must be
    // consecutive in this order.
    VPC *ports[3] = {&l->hbusContext, &l->mboxContext, &l->ibcContext};
    for (int i = 0; i < 3; i++) {
        if (id != SS_ID_ALL && id != SS_ID_HOST + i)
            continue;
        if (set)
            ports[i]->traceFlags |= bits;
        else
            ports[i]->traceFlags &= ~bits;
    }
}

} // namespace

// `req` holds the request's content after its event octet: three octets, then the message.
void ss_mgt_req(LCB *l, const Pst *inPst, Buffer *req)
{
    U8 rq[32];
    // A request shorter than 32 octets is accepted, and fields beyond its end read as 0.
    memset(rq, 0, sizeof rq);
    MsgLen got = 0;
    SCpyMsgFix(req, 3, sizeof rq, rq, &got);
    if (got < 12)
        return; // not even a header: nothing to answer
    Buffer *m;
    // Starting at 4 leaves exactly the head room that the four octets of `pre` use up later.
    if (SGetMsgIdx(0, 0, &m, 4) != ROK) {
        SPrint("Error allocating statistics buffer");
        return;
    }
    // The reply is written past the end of the content; `end` moves over it only once it is
    // complete.
    U8 *o = &m->buffer[m->end];
    if (m->end + kMsgLen > m->bufferHdr.bufLen) {
        SPutMsg(m);
        return;
    }
    memset(o, 0, kMsgLen);
    // Offsets count from the message, after the three skipped octets: type at 2, id at 8, reset
    // flag at 9.
    U8 type = rq[2], id = rq[8];
    bool reset = rq[9] != 0;
    S16 status = 0;
    U8 reply;
    switch (type) {
    case 2:
        // Reply types are the request type plus 128, so 2 is answered with 130.
        reply = 130;
        status = portInfo(l, id, reset, o);
        break;
    case 3:
        reply = 131;
        status = queueInfo(id, reset, o);
        break;
    case 4: {
        reply = 132;
        U32 bits = static_cast<U32>(rq[12]) << 24 | static_cast<U32>(rq[13]) << 16 |
                   static_cast<U32>(rq[14]) << 8 | rq[15];
        trace(l, id, bits, rq[16] != 0);
        break;
    }
    case 1:
        reply = 129; // nothing configurable: only the header comes back
        break;
    default:
        // An unknown type gets no reply at all; the Buffer taken for it goes back to the pool.
        SPutMsg(m);
        return;
    }
    o[2] = reply;
    put16(o + 6, static_cast<U16>(status));
    o[8] = id;
    m->end = static_cast<S16>(m->end + kMsgLen);
    static const U8 pre[4] = {0, 0, 0, EVTSSMGT}; // written backwards: 0x92 first
    if (SAddPreMsgMult(pre, 4, m) != ROK) {
        SPrint("Error packing statistics buffer");
        SPutMsg(m);
        return;
    }
    // The reply goes back to the sender: processor, entity and instance are each swapped, and the
    // other fields are kept from the request.
    Pst pst = *inPst;
    pst.dstProcId = inPst->srcProcId;
    pst.srcProcId = inPst->dstProcId;
    pst.dstEnt = inPst->srcEnt;
    pst.srcEnt = inPst->dstEnt;
    pst.dstInst = inPst->srcInst;
    pst.srcInst = inPst->dstInst;
    pst.event = EVTSSMGT;
    // host framing as it stands: the event octet is already there
    ssHostSendRaw(l, &pst, m);
}
