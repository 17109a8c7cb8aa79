// Runtime start-up and the service loop's pass: module-wide state, the message-buffer pool of
// descriptors, the services the buffer library reports through, the module's hook, the
// health-monitor link, and delivery of queued congestion events.

#include "ss_rtint.h"

#include "rko/fmt.h"

#include <stdio.h>
#include <string.h>

namespace {

// Brings the runtime up and then drives it. ssRtStart clears the shared state, creates the
// descriptor pools and only then installs the two tables through which the buffer library gets its
// Buffers and the S-functions reach posting, reports and memory. After that it runs the module's
// hook and, if wanted, the monitor link. ssRtServe alternates one round of board work with a pass
// that hands queued congestion events to their layers.
constexpr U32 be4(char a, char b, char c, char d)
{
    return static_cast<U32>(U8(a)) << 24 | static_cast<U32>(U8(b)) << 16 |
           static_cast<U32>(U8(c)) << 8 | U8(d);
}

// Buffers live in descriptors of `bufpool`; the data window starts at the Buffer.
Buffer *poolGet(void *)
{
    RXTXD *fr = ssRt.io->alloc(ssRt.bufpool);
    if (fr == nullptr)
        return nullptr;
    // A whole Buffer must fit between the window's start and the descriptor's end; a descriptor
    // that fails this goes back at once, or the pool would lose it.
    if (fr->pData == nullptr || fr->pDataTop == nullptr ||
        fr->pData + sizeof(Buffer) > fr->pDataTop + fr->bufSize) {
        ssRt.io->dealloc(fr);
        return nullptr;
    }
    Buffer *b = ssFrameBuffer(fr);
    // This back pointer is how poolPut and frameAndQueue get from a Buffer to its descriptor;
    // bufferOf sets the same two fields for received frames.
    b->bufferHdr.frameptr = fr;
    b->bufferHdr.buftype = SS_BUF_POOL;
    return b;
}

void poolPut(void *, Buffer *b)
{
    if (b->bufferHdr.buftype == SS_BUF_POOL && b->bufferHdr.frameptr != nullptr)
        ssRt.io->dealloc(static_cast<RXTXD *>(b->bufferHdr.frameptr));
    else if (b->bufferHdr.buftype == SS_BUF_GENMEM)
        ssRt.io->memFree(b);
}

const SsMsgPool msgPool = {poolGet, poolPut, nullptr};

// Indexed by seq - ESS_PREPEND, so the order must follow the error codes, and each text takes the
// reason as its one %d.
const char *const kBufErr[] = {
    "Error prepending octet to message - buffer underflow [%d]\n",
    "Error appending octet to message - buffer overflow [%d]\n",
    "Error concatenating buffers - buffer overflow [%d]\n",
    "Error retrieving service queue info [%d]\n",
};

void rtError(Seq seq, Reason reason)
{
    const char *fmt = nullptr;
    if (seq >= ESS_PREPEND && seq <= ESS_SVCQ)
        fmt = kBufErr[seq - ESS_PREPEND];
    else
        fmt = rkowrap_emsg(static_cast<U32>(seq), reason);
    if (fmt != nullptr) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        char text[80];
        rko_snformat(text, sizeof text, fmt, reason);
#pragma GCC diagnostic pop
        // Passed through %s so that a percent sign in the finished text is not read as a format.
        ssAlarm(SS_AL_SERROR, 3, "%s", text);
    } else {
        ssAlarm(SS_AL_SERROR, 3, "Internal Error %d [%d]\n", seq, reason);
    }
}

void rtLogError(ErrCls, ErrCode errCode, Reason reason, const Txt *desc)
{
    ssAlarm(SS_AL_LOGERR, 3, "%s [%d][err%u]", desc, reason, static_cast<unsigned>(errCode));
}

void rtPrint(const Txt *text) { ssAlarm(SS_AL_PRINT, 0, "%s", text); }

void rtTrace(const Data *d, MsgLen n)
{
    // Each octet takes three characters, so a full line is 96 plus the terminator. A 40-octet
    // message gives one line of 32 octets and one of 8.
    char line[3 * 32 + 1];
    for (MsgLen off = 0; off < n; off += 32) {
        int k = 0;
        for (MsgLen i = off; i < n && i < off + 32; i++)
            k += rko_snformat(line + k, sizeof line - static_cast<size_t>(k), "%02x ", d[i]);
        ssTrace("%s", line);
    }
}

S16 rtGetSBuf(Region, Pool pool, Data **bufPtr, Size size)
{
    // Pool 0 means general memory of the requested size; other pools hand out blocks of one fixed
    // size and refuse larger requests.
    if (pool == 0) {
        *bufPtr = static_cast<Data *>(ssRt.io->memAlloc(size));
        if (*bufPtr == nullptr) {
            char text[80];
            rko_snformat(text, sizeof text,
                         "GENERAL MEMORY ALLOCATION FAILED: SIZE=0x%x.  Holding Task",
                         static_cast<unsigned>(size));
            SPrint(text);
            ssHold();
            return RFAILED;
        }
        return ROK;
    }
    if (pool >= SS_NUM_POOLS || ssRt.pools[pool].key == nullptr || size > ssRt.pools[pool].size)
        return RFAILED;
    *bufPtr = static_cast<Data *>(ssRt.io->poolGet(ssRt.pools[pool].key));
    return *bufPtr != nullptr ? ROK : RFAILED;
}

S16 rtPutSBuf(Region, Pool, Data *buf, Size)
{
    if (ssRt.io->memFree(buf) != 0)
        ssHold();
    return ROK;
}

const SsRtOps rtOps = {ssPstTsk, rtError, rtLogError, rtPrint, rtTrace, rtGetSBuf, rtPutSBuf};

} // namespace

void ssRtReset(void)
{
    memset(&ssRt, 0, sizeof ssRt);
    SSetMsgPool(nullptr);
    SSetRtOps(nullptr);
}

void ssRtStart(const SsIo *io, const SsBoard *board)
{
    SsRt &r = ssRt;
    // Wipes the layer list, ports and timers as well, so nothing may be registered before this
    // call.
    memset(&r, 0, sizeof r);
    r.io = io;
    r.brd = *board;
    r.brd.taskName[8] = 0;
    r.gIpRouteUpcall = nullptr;
    WRPSTATS &w = r.wrpStats;
    // The first character lands in the top octet, giving 0x53564351, which reads SVCQ in memory on
    // a big-endian CPU.
    w.svcq_id = be4('S', 'V', 'C', 'Q');
    w.ion_id = be4('I', 'O', 'N', '>');
    w.dpr_id = be4('D', 'P', 'R', '>');
    w.mbox_id = be4('M', 'B', 'X', '>');
    w.ibc_id = be4('I', 'B', 'C', '>');
    w.end_id = be4('<', 'E', 'N', 'D');

    char name[48];
    rko_snformat(name, sizeof name, "%.8s message buffers", r.brd.taskName);
    if (io->poolCreate(&r.bufpool, sizeof(Buffer), name) != 0 || r.bufpool == nullptr) {
        ssAlarm(SS_AL_FATAL, 3, "rkowrap:general_init:cannot create rxtxd pool");
        ssHold();
        return;
    }
    r.pools[0].key = r.bufpool;
    r.pools[0].size = 2396;
    if (r.prioPool == nullptr) {
        rko_snformat(name, sizeof name, "%.8s prio pool", r.brd.taskName);
        if (io->poolCreate(&r.prioPool, 4, name) != 0 || r.prioPool == nullptr) {
            ssAlarm(SS_AL_FATAL, 3, "rkowrap:general_init:cannot create prio pool");
            ssHold();
            return;
        }
    }
    // Installed only once both pools exist, because poolGet allocates from bufpool.
    SSetMsgPool(&msgPool);
    SSetRtOps(&rtOps);
    r.runState = SS_RS_STARTED;
    r.lnkState = SS_LS_ISOLATED;
    r.lastQid = 0;

    rkowrap_init(ssBoardInst(), 0);

    // The flag was zeroed at the top, so this test has to follow rkowrap_init to see a value set
    // there.
    if (r.useQzmon != 0)
        ssHmStart();
}

void ssRtServePass(void)
{
    // congestion events queued by the work just run, all delivered before the next wait
    for (LCB *l = static_cast<LCB *>(ssRt.lcbs.head); l != nullptr;
         l = static_cast<LCB *>(l->links.flink)) {
        Buffer *m;
        // The queue is read again after each delivery, so an event that a handler adds to its own
        // layer goes out in the same pass. The LCB must outlive the call, since its queue and link
        // are read afterwards.
        while (SDequeueFirst(&m, &l->eventQ) == ROK) {
            Pst pst;
            memset(&pst, 0, sizeof pst);
            pst.event = EVTSSCONG;
            pst.dstEnt = pst.srcEnt = l->entId;
            pst.dstInst = pst.srcInst = ssBoardInst();
            ssCallLayer(l, &pst, m);
        }
    }
}

void ssRtServe(void)
{
    for (;;) {
        if (ssRt.io->serveOnce != nullptr)
            ssRt.io->serveOnce();
        ssRtServePass();
    }
}
