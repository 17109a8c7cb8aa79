/*
 * Implements the runtime's board calls on one global Board, which keeps sockets, frames, timers,
 * memory and alarms where a test can inspect them. The runtime reaches it through the table io()
 * returns, while tests drive the other direction by calling ssPortNotif through helpers such as
 * enableAll, hostRequest and complete. A sent frame waits in its socket's list until complete()
 * hands it back, so nothing finishes by itself. Call wipe() before a test so that no state is
 * carried over from the last one.
 */
#include "ss_fakeio.h"

#include "../ss_rtint.h"
#include "ss7/ss_hframe_host.h"

#include <cstdlib>
#include <cstring>

// The runtime's entry point for socket events, declared here so that the helpers can play the
// board's part.
extern void ssPortNotif(U32 attachKey, U32 notifType, RXTXD *fr, U32 status);

namespace ssfake {

namespace {

struct FakePool {
    U32 payload;
    // Only the message pool is held to framesLeft; other pools don't run dry.
    bool isMsgPool;
};

Board theBoard;

// The window starts RXTXD_HEADROOM octets into the block with length 0, leaving that room for
// addHeader. Each frame counts in liveFrames until dealloc.
RXTXD *newFrame(U32 payload)
{
    RXTXD *f = static_cast<RXTXD *>(calloc(1, sizeof(RXTXD)));
    U32 size = payload + RXTXD_HEADROOM;
    f->pDataTop = static_cast<U8 *>(calloc(1, size));
    f->bufSize = size;
    f->pData = f->pDataTop + RXTXD_HEADROOM;
    f->txdId = RXTXD_TXD_ID;
    f->flags = RXTXD_FLAG_ALLOCATED;
    f->classofservice = 3;
    theBoard.liveFrames++;
    return f;
}

U32 poolCreate(void **key, U32 payload, const char *name)
{
    FakePool *p = new FakePool{payload, strstr(name, "message buffers") != nullptr};
    // The board owns the pool. The deleter restores the type, because a void pointer can't be
    // deleted, and it runs when wipe() replaces the Board.
    theBoard.owned.push_back(
        std::shared_ptr<void>(p, [](void *q) { delete static_cast<FakePool *>(q); }));
    *key = p;
    return 0;
}

RXTXD *alloc(void *key)
{
    FakePool *p = static_cast<FakePool *>(key);
    // The count is touched for message pools only. With framesLeft at 2, two calls give a frame
    // and the third gives null.
    if (p->isMsgPool && theBoard.framesLeft-- <= 0)
        return nullptr;
    return newFrame(p->payload);
}

U32 dealloc(RXTXD *f)
{
    // Null, or a descriptor without the allocated id, is refused with a nonzero status and leaves
    // liveFrames alone.
    if (f == nullptr || f->txdId != RXTXD_TXD_ID)
        return 0x0C000002;
    f->txdId = RXTXD_TXD_FREE_ID;
    free(f->pDataTop);
    free(f);
    theBoard.liveFrames--;
    return 0;
}

U32 addHeader(RXTXD *f, U32 n)
{
    // The window can only grow down to pDataTop. A request for more fails and changes neither
    // pData nor length.
    if (f->pDataTop == nullptr || static_cast<U32>(f->pData - f->pDataTop) < n)
        return 0x0C000003;
    f->pData -= n;
    f->length += n;
    return 0;
}

U32 removeHeader(RXTXD *f, U32 n)
{
    if (n > f->length)
        return 0x0C000004;
    f->pData += n;
    f->length -= n;
    return 0;
}

U32 sockCreate(U32 *h, const char *name)
{
    // Matches names that begin with failCreateName. The empty case is tested first because an
    // empty prefix would match every name and fail every creation.
    if (!theBoard.failCreateName.empty() &&
        std::string(name).rfind(theBoard.failCreateName, 0) == 0)
        return 0x0C000001;
    Sock s;
    s.h = theBoard.nextHandle++;
    s.name = name;
    theBoard.socks[s.h] = s;
    *h = s.h;
    return 0;
}

U32 sockSetTxLimit(U32 h, U32 limit)
{
    theBoard.socks[h].limit = limit;
    return 0;
}

U32 sockAttach(U32 h, U32 type, const char *res, U32 demux, U32 key, SsNotif)
{
    Sock &s = theBoard.socks[h];
    s.resType = type;
    s.resName = res;
    s.demux = demux;
    s.key = key;
    // A mailbox is published under the socket's own name, not under the resource's, and
    // mailboxFind then gives its handle.
    if (type == SS_RES_MAILBOX)
        theBoard.mailboxes[s.name] = h;
    return 0;
}

U32 sockEnable(U32 h)
{
    theBoard.socks[h].enabled = true;
    return 0;
}

U32 sockDestroy(U32 h)
{
    theBoard.socks.erase(h);
    return 0;
}

U32 sockTx(U32 h, RXTXD *f)
{
    // A status set by the test comes first and the frame is not taken. Otherwise the socket holds
    // up to limit frames: with the default of 16, the 17th gets SS_TX_FULL until one completes.
    if (theBoard.txStatus != 0)
        return theBoard.txStatus;
    Sock &s = theBoard.socks[h];
    if (s.sent.size() >= s.limit)
        return SS_TX_FULL;
    // The window is saved as sent so that complete() can restore it before the runtime sees the
    // frame again.
    f->pOrigData = f->pData;
    f->origLen = f->length;
    s.sent.push_back(f);
    return 0;
}

U32 sockRxPool(U32 h, U32, const char *, U32, POOLPARM *parm)
{
    Sock &s = theBoard.socks[h];
    s.rxPool = true;
    s.rxParm = *parm;
    return 0;
}

U32 mailboxFind(const char *name)
{
    auto it = theBoard.mailboxes.find(name);
    // 0 means not found. Handles are counted up from 0x100, so it does not clash with a socket's.
    return it == theBoard.mailboxes.end() ? 0 : it->second;
}

U32 ipRouteReg(U32, U32) { return 0; }

void alarm(const char *text, U32 sev, U32 num) { theBoard.alarms.push_back({text, sev, num}); }
void print(const char *t) { theBoard.prints.push_back(t); }
void trace(const char *t) { theBoard.traces.push_back(t); }
void hold() { theBoard.holds++; }

void *memAlloc(U32 size)
{
    theBoard.liveMem++;
    void *p = calloc(1, size);
    theBoard.mem.insert(p);
    return p;
}

U32 memFree(void *p)
{
    // Only a block still in the set is freed. Null, a foreign pointer or a second release answers
    // 1, which SPutDBuf turns into a hold the test can count.
    if (p == nullptr || theBoard.mem.erase(p) == 0)
        return 1;
    theBoard.liveMem--;
    free(p);
    return 0;
}

// Only records the timer; no time passes here, so the test calls fn(arg) itself. With failTimer
// set, the failure path of SRegTmr can be run.
U32 timerStart(U32 ms, void (*fn)(void *), void *arg, void **timer)
{
    if (theBoard.failTimer)
        return 1;
    theBoard.timers.push_back({ms, fn, arg});
    if (timer != nullptr)
        *timer = arg;
    return 0;
}

// The handle is the timer's argument.
U32 timerStop(void *timer)
{
    for (auto it = theBoard.timers.begin(); it != theBoard.timers.end(); ++it)
        if (it->arg == timer) {
            theBoard.timers.erase(it);
            return 0;
        }
    return 1;
}

// left only goes down: memFree does not know the pool, so a pool of 2 gives two blocks in all,
// even if they are returned.
struct FakeKPool {
    U32 size;
    U32 left;
};

// The thresholds and the state callback are ignored, so pools of this board never call poolState.
void *poolNew(U32 size, U32 bufcnt, const POOLTABLE *, void (*)(void *, U32), void *, const char *)
{
    FakeKPool *k = new FakeKPool{size, bufcnt};
    theBoard.owned.push_back(
        std::shared_ptr<void>(k, [](void *q) { delete static_cast<FakeKPool *>(q); }));
    return k;
}

void *poolGet(void *p)
{
    FakeKPool *k = static_cast<FakeKPool *>(p);
    if (k->left == 0)
        return nullptr;
    k->left--;
    return memAlloc(k->size);
}

// The entries are matched by position, so a change to the order of SsIo's members must be repeated
// here. Nothing serves refresh or namedFind, which leaves both null: figures stay as the test set
// them and SGetNamedRegion answers null.
const SsIo theIo = {poolCreate,     alloc,      dealloc,    addHeader,   removeHeader, sockCreate,
                    sockSetTxLimit, sockAttach, sockEnable, sockDestroy, sockTx,       sockRxPool,
                    mailboxFind,    ipRouteReg, alarm,      print,       trace,        hold,
                    memAlloc,       memFree,    timerStart, timerStop,   poolNew,      poolGet,
                    nullptr};

} // namespace

// The pointer leads into the map, so it holds only until that socket is destroyed or the board is
// wiped.
Sock *Board::byName(const std::string &n)
{
    for (auto &kv : socks)
        if (kv.second.name == n)
            return &kv.second;
    return nullptr;
}

int Board::alarmsWith(const std::string &part) const
{
    int n = 0;
    // Counts alarms, not occurrences: a text that contains the part twice adds one.
    for (const Alarm &a : alarms)
        n += a.text.find(part) != std::string::npos;
    return n;
}

Board &board() { return theBoard; }

void wipe()
{
    // The blocks must go first, because the assignment below drops the set that holds their
    // addresses.
    for (void *p : theBoard.mem)
        free(p);
    theBoard = Board();
}
const SsIo *io() { return &theIo; }

SsBoard defaultBoard()
{
    SsBoard b;
    memset(&b, 0, sizeof b);
    strcpy(b.taskName, "echo");
    b.taskOpts = SS_OPT_HOST256;
    b.board = 3;
    b.numSs7Links = 4;
    b.ethCount = 1;
    b.mateIpAddr = 0x0A000002;
    // These two give round results: 50 percent from SChkResExt and 5 from SChkRes.
    b.memAvail = 5000;
    b.memTotal = 10000;
    return b;
}

RXTXD *rxFrame(const std::vector<U8> &bytes)
{
    // The content may be at most 1700 octets; nothing here checks it.
    RXTXD *f = newFrame(1700);
    if (!bytes.empty())
        memcpy(f->pData, bytes.data(), bytes.size());
    f->length = static_cast<U32>(bytes.size());
    return f;
}

RXTXD *mateFrame(const std::vector<U8> &bytes, U32 srcEnt)
{
    RXTXD *f = rxFrame(bytes);
    // The address is read from the running runtime, so ssRtStart must have been called first.
    f->srcDevice = ssRt.brd.mateIpAddr;
    f->srcDemux = SS_IBC_PORT_BASE + srcEnt;
    return f;
}

std::vector<U8> window(const RXTXD *fr) { return {fr->pData, fr->pData + fr->length}; }

void freeFrame(RXTXD *fr) { dealloc(fr); }

void enableAll()
{
    // The keys are copied because a notification may make the runtime add or remove sockets while
    // the map is being walked. Every socket is attached before the first one is enabled.
    std::vector<U32> keys;
    for (auto &kv : theBoard.socks)
        keys.push_back(kv.second.key);
    for (U32 k : keys)
        ssPortNotif(k, SS_NT_ATTACHED, nullptr, 0);
    for (U32 k : keys)
        ssPortNotif(k, SS_NT_ENABLED, nullptr, 0);
}

void drainAll()
{
    for (int pass = 0; pass < 4; pass++) {
        ssRtServePass();
        for (auto &kv : theBoard.socks)
            while (!kv.second.sent.empty())
                complete(kv.second, 0);
    }
}

void complete(Sock &s, U32 status)
{
    // The socket must have a frame in transmit. It leaves the list before the notification, since
    // the runtime may send on the same socket from within it.
    RXTXD *f = s.sent.front();
    s.sent.erase(s.sent.begin());
    f->pData = f->pOrigData;
    f->length = f->origLen;
    ssPortNotif(s.key, SS_NT_TXDONE, f, status);
}

// Completions come first, as they may free frames or queue more work; then the runtime is served,
// and only then are queues and layers taken apart. The layers are removed from ssRt.lcbs, so the
// runtime must be started again before further use.
void drainRuntime()
{
    for (auto &kv : board().socks)
        while (!kv.second.sent.empty())
            complete(kv.second, 0);
    ssRtServePass();
    for (int q = 1; q < SS_NUM_QIDS; q++)
        if (ssRt.dstQueues[q] != nullptr)
            ssDestroyDstq(ssRt.dstQueues[q]);
    LCB *l;
    while ((l = static_cast<LCB *>(del_head(&ssRt.lcbs, 0))) != nullptr) {
        Buffer *m;
        while (SDequeueFirst(&m, &l->eventQ) == ROK)
            SPutMsg(m);
        RXTXD *f; // flow-control indications live as long as the module
        while ((f = static_cast<RXTXD *>(del_head(&l->ibcContext.prioQueue, kLinksOff))) !=
               nullptr)
            freeFrame(f);
    }
}

bool hostRequest(const std::string &sock, Ent ent, Inst inst, Ent from,
                 const std::vector<U8> &content)
{
    Sock *s = board().byName(sock);
    if (s == nullptr)
        return false;
    RXTXD *fr = rxFrame(ss7hf::Frame(content));
    fr->dstDemux = ent;
    fr->dstDevice = inst;
    // The sender's channel, to which a layer such as the echo module addresses its answer.
    fr->srcDemux = from;
    fr->srcDevice = 0;
    ssPortNotif(s->key, SS_NT_RX, fr, 0);
    return true;
}

std::vector<HostAnswer> hostAnswers(const std::string &sock)
{
    std::vector<HostAnswer> out;
    Sock *s = board().byName(sock);
    if (s == nullptr)
        return out;
    // Each round serves the runtime and then completes what it sent, as a completion can release
    // more. The loop ends at the first round that sends nothing, and after 64 rounds at the
    // latest, so a layer that keeps sending can't hang the test.
    for (int guard = 0; guard < 64; guard++) {
        ssRtServePass();
        if (s->sent.empty())
            break;
        while (!s->sent.empty()) {
            RXTXD *f = s->sent.front();
            // Copied before complete(), after which the frame belongs to the runtime and may be
            // gone.
            std::vector<U8> w = window(f);
            HostAnswer a;
            // A frame too short for the index header is still returned, with empty data and event
            // 0. The event is also left at 0 when start lies outside the data.
            if (w.size() >= SS_HF_IDX) {
                U16 st = 0, en = 0;
                ssHfRead(w.data(), &st, &en);
                a.start = static_cast<S16>(st);
                a.end = static_cast<S16>(en);
                a.data.assign(w.begin() + SS_HF_IDX, w.end());
                if (a.start >= 0 && static_cast<size_t>(a.start) < a.data.size())
                    a.event = a.data[static_cast<size_t>(a.start)];
            }
            a.dstDemux = f->dstDemux;
            out.push_back(a);
            complete(*s);
        }
    }
    return out;
}

} // namespace ssfake
