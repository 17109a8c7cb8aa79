// Message buffers and their services. Nothing here allocates except through the message pool;
// packing and unpacking only move `start` or `end`.

#include "ss7/ssi.h"

#include <string.h>

// Provides message Buffers, the operations on their content, and queues of them. A Buffer's
// content is the window from `start` up to `end` in a fixed array, so adding or removing at either
// end mostly just moves an index. Buffers come from msgPool, either the built-in static pool or
// one given to SSetMsgPool, and SPutMsg returns them there. Queues link the Buffers through their
// own headers, so a Buffer can be in one queue at a time. Nothing here takes a lock.
static_assert(sizeof(void *) != 4 || sizeof(Chain) == 20, "chain header is 20 octets on the board");
// The sizes are checked only where pointers are 4 octets; a build with 64-bit pointers passes
// without a check.
static_assert(sizeof(void *) != 4 || sizeof(Buffer) == 1624, "a Buffer is 1624 octets on the board");
static_assert(offsetof(Buffer, bufferHdr) == 0 && offsetof(Chain, flink) == 0,
              "queues link Buffers through the chain at offset 0");

// Head room given to a Buffer when the caller names none. Later allocations and SInitMsg read it
// each time, so a change affects them but not Buffers already handed out.
U16 defPrefix = SS_DEF_PREFIX;

namespace {

constexpr uint32_t kLinks = offsetof(Buffer, bufferHdr);

// The built-in pool: a few hundred Buffers in static memory, threaded through their flink on
// first use so that nothing runs before main.
#ifndef SS_DEFPOOL_NMB
#define SS_DEFPOOL_NMB 256
#endif
Buffer defBufs[SS_DEFPOOL_NMB];
// The free list and its count mean something only once defReady is set; the functions that read
// them check that first.
Buffer *defFree;
U32 defFreeCnt;
bool defReady;

void defInit()
{
    defFree = nullptr;
    // Threading from the last Buffer to the first makes defBufs[0] the first one handed out.
    for (int i = SS_DEFPOOL_NMB - 1; i >= 0; i--) {
        defBufs[i].bufferHdr.flink = defFree;
        defFree = &defBufs[i];
    }
    defFreeCnt = SS_DEFPOOL_NMB;
    defReady = true;
}

// Takes the most recently returned Buffer, or gives null when the list is empty. Its links and
// window are still stale here; newBuf sets them.
Buffer *defGet(void *)
{
    if (!defReady)
        defInit();
    Buffer *b = defFree;
    if (b == nullptr)
        return nullptr;
    defFree = b->bufferHdr.flink;
    defFreeCnt--;
    b->bufferHdr.frameptr = nullptr;
    b->bufferHdr.buftype = SS_BUF_POOL;
    return b;
}

void defPut(void *, Buffer *b)
{
    // Only Buffers of this array go back on its free list; anything else is not ours to keep.
    uintptr_t a = reinterpret_cast<uintptr_t>(b);
    uintptr_t lo = reinterpret_cast<uintptr_t>(&defBufs[0]);
    uintptr_t hi = reinterpret_cast<uintptr_t>(&defBufs[SS_DEFPOOL_NMB]);
    // The remainder test rejects an address that is inside the array but not at the start of a
    // Buffer.
    if (!defReady || a < lo || a >= hi || (a - lo) % sizeof(Buffer) != 0)
        return;
    b->bufferHdr.flink = defFree;
    defFree = b;
    defFreeCnt++;
}

// Initialised at compile time, so messages can be allocated even from constructors that run before
// main.
constinit const SsMsgPool defPool = {defGet, defPut, nullptr};
const SsMsgPool *msgPool = &defPool;

// A Buffer whose window lies inside its array; every service refuses any other.
inline bool ok(const Buffer *m)
{
    // The bufLen test comes first because the later bounds rely on it: a window within bufLen is
    // then also within the array.
    return m != nullptr && m->bufferHdr.bufLen <= SS_BUF_DATA && m->start >= 0 &&
           m->start <= m->end && m->end <= static_cast<S16>(m->bufferHdr.bufLen);
}

inline S16 len(const Buffer *m) { return static_cast<S16>(m->end - m->start); }
inline S16 headRoom(const Buffer *m) { return m->start; }
inline S16 tailRoom(const Buffer *m) { return static_cast<S16>(m->bufferHdr.bufLen - m->end); }

// An index beyond the array means "use the default head room". An index equal to the array size is
// kept and leaves no tail room.
inline U16 roomFor(U16 idx) { return idx > SS_BUF_DATA ? defPrefix : idx; }

// Puts octets in front in the order given: with start 64 and n 4, they land at 60 to 63 and start
// becomes 60. Too little head room changes nothing.
S16 prepend(const U8 *octets, int n, Buffer *m)
{
    // octets[0] ends up first in the content
    if (!ok(m))
        return RFAILED;
    if (headRoom(m) < n) {
        SError(ESS_PREPEND, m->start);
        return RFAILED;
    }
    m->start = static_cast<S16>(m->start - n);
    memcpy(&m->buffer[m->start], octets, static_cast<size_t>(n));
    return ROK;
}

// Takes all n octets or none: with fewer in the message it gives ROKDNA and leaves the window
// alone, so an integer is never half read.
S16 takeFront(U8 *octets, int n, Buffer *m)
{
    if (!ok(m) || octets == nullptr)
        return RFAILED;
    if (len(m) < n)
        return ROKDNA;
    memcpy(octets, &m->buffer[m->start], static_cast<size_t>(n));
    m->start = static_cast<S16>(m->start + n);
    return ROK;
}

// Gives an empty window with start equal to end, and a full-size bufLen so that ok() accepts it.
// The array is not cleared and may hold octets of an earlier message.
Buffer *newBuf(U16 idx)
{
    Buffer *b = msgPool->get(msgPool->ctx);
    if (b == nullptr)
        return nullptr;
    b->bufferHdr.flink = nullptr;
    b->bufferHdr.blink = nullptr;
    b->bufferHdr.owner = nullptr;
    b->bufferHdr.spare1 = 0;
    b->bufferHdr.bufLen = SS_BUF_DATA;
    b->start = b->end = static_cast<S16>(roomFor(idx));
    return b;
}

// Clears only this Buffer's own fields and does not mend its neighbours, so it has to come after
// the Buffer has been taken out of the queue.
void unlinkBuf(Buffer *b)
{
    b->bufferHdr.flink = nullptr;
    b->bufferHdr.blink = nullptr;
    b->bufferHdr.owner = nullptr;
}

// Walks from the head, so the cost grows with idx. Returns null if the chain ends first.
Buffer *nth(Queue *q, QLen idx)
{
    Buffer *b = static_cast<Buffer *>(q->head);
    for (QLen i = 0; b != nullptr && i < idx; i++)
        b = b->bufferHdr.flink;
    return b;
}

inline bool qok(const Queue *q) { return q != nullptr; }

} // namespace

extern "C" {

// Only the pointer is kept, so the pool structure must outlive its use. Null, or a pool lacking
// get or put, brings back the built-in one. Buffers are returned to whichever pool is set at that
// moment, so set it before any are handed out.
void SSetMsgPool(const SsMsgPool *pool)
{
    msgPool = (pool != nullptr && pool->get != nullptr && pool->put != nullptr) ? pool : &defPool;
}

U32 ssDefPoolFree(void)
{
    // Without this, a call before the first allocation would report 0 free Buffers instead of all
    // of them.
    if (!defReady)
        defInit();
    return defFreeCnt;
}

U32 ssDefPoolSize(void) { return SS_DEFPOOL_NMB; }

// ---- allocation

S16 SGetMsgIdx(Region, Pool, Buffer **mBufPtr, U16 idx)
{
    if (mBufPtr == nullptr)
        return RFAILED;
    // An empty pool gives -1 and leaves the caller's pointer as it was.
    Buffer *b = newBuf(idx);
    if (b == nullptr)
        return -1;
    *mBufPtr = b;
    return ROK;
}

S16 SGetMsg(Region region, Pool pool, Buffer **mBufPtr)
{
    return SGetMsgIdx(region, pool, mBufPtr, defPrefix);
}

// The Buffer must already be out of its queue: its links are wiped here, and neighbours would go
// on pointing at it.
S16 SPutMsg(Buffer *mBuf)
{
    if (mBuf == nullptr)
        return RFAILED;
    unlinkBuf(mBuf);
    msgPool->put(msgPool->ctx, mBuf);
    return ROK;
}

S16 SInitMsg(Buffer *mBuf)
{
    if (mBuf == nullptr)
        return RFAILED;
    // Tests bufLen alone, not ok(), so that a Buffer with a broken window can be reset to an empty
    // one.
    if (mBuf->bufferHdr.bufLen > SS_BUF_DATA)
        return RFAILED;
    U16 room = defPrefix <= mBuf->bufferHdr.bufLen ? defPrefix : mBuf->bufferHdr.bufLen;
    mBuf->start = mBuf->end = static_cast<S16>(room);
    return ROK;
}

// ---- content

S16 SFndLenMsg(Buffer *mBuf, MsgLen *lngPtr)
{
    if (!ok(mBuf) || lngPtr == nullptr)
        return RFAILED;
    *lngPtr = len(mBuf);
    return ROK;
}

// Clears the result first, so with a valid dataPtr the caller reads 0 whenever the call does not
// give ROK.
S16 SExamMsg(Data *dataPtr, Buffer *mBuf, MsgLen idx)
{
    if (dataPtr == nullptr)
        return RFAILED;
    *dataPtr = 0;
    if (!ok(mBuf))
        return RFAILED;
    if (idx < 0 || idx >= len(mBuf))
        return ROKDNA;
    *dataPtr = mBuf->buffer[mBuf->start + idx];
    return ROK;
}

// Overwrites an octet that is already in the content; it cannot lengthen the message.
S16 SRepMsg(Data data, Buffer *mBuf, MsgLen idx)
{
    if (!ok(mBuf))
        return RFAILED;
    if (idx < 0 || idx >= len(mBuf))
        return ROKDNA;
    mBuf->buffer[mBuf->start + idx] = data;
    return ROK;
}

S16 SAddPreMsg(Data data, Buffer *mBuf) { return prepend(&data, 1, mBuf); }

S16 SAddPstMsg(Data data, Buffer *mBuf)
{
    if (!ok(mBuf))
        return RFAILED;
    if (tailRoom(mBuf) < 1) {
        SError(ESS_APPEND, mBuf->end);
        return RFAILED;
    }
    mBuf->buffer[mBuf->end++] = data;
    return ROK;
}

// The octets come out reversed: {1, 2, 3} in front of 9 gives 3, 2, 1, 9. SPkU16 and SPkU32 keep
// their order because they go through prepend instead.
S16 SAddPreMsgMult(const Data *src, MsgLen cnt, Buffer *mBuf)
{
    if (!ok(mBuf) || cnt < 0 || (src == nullptr && cnt > 0))
        return RFAILED;
    if (headRoom(mBuf) < cnt) {
        SError(ESS_PREPEND, mBuf->start);
        return RFAILED;
    }
    // written backwards: src[cnt-1] becomes the first octet, src[0] meets the old content
    for (MsgLen i = 0; i < cnt; i++)
        mBuf->buffer[--mBuf->start] = src[i];
    return ROK;
}

S16 SAddPstMsgMult(const Data *src, MsgLen cnt, Buffer *mBuf)
{
    if (!ok(mBuf) || cnt < 0 || (src == nullptr && cnt > 0))
        return RFAILED;
    // Room for the whole run is checked before copying, so a refusal leaves the message unchanged.
    if (tailRoom(mBuf) < cnt) {
        SError(ESS_APPEND, mBuf->end);
        return RFAILED;
    }
    if (cnt > 0)
        memcpy(&mBuf->buffer[mBuf->end], src, static_cast<size_t>(cnt));
    mBuf->end = static_cast<S16>(mBuf->end + cnt);
    return ROK;
}

// Appends cnt zero octets, to be filled in later; despite its name it hands nothing back.
S16 SGetPstMsgMult(MsgLen cnt, Buffer *mBuf)
{
    if (!ok(mBuf) || cnt < 0)
        return RFAILED;
    if (tailRoom(mBuf) < cnt) {
        SError(ESS_APPEND, mBuf->end);
        return RFAILED;
    }
    memset(&mBuf->buffer[mBuf->end], 0, static_cast<size_t>(cnt));
    mBuf->end = static_cast<S16>(mBuf->end + cnt);
    return ROK;
}

S16 SRemPreMsg(Data *dataPtr, Buffer *mBuf) { return takeFront(dataPtr, 1, mBuf); }

S16 SRemPstMsg(Data *dataPtr, Buffer *mBuf)
{
    if (!ok(mBuf) || dataPtr == nullptr)
        return RFAILED;
    if (len(mBuf) < 1)
        return ROKDNA;
    *dataPtr = mBuf->buffer[--mBuf->end];
    return ROK;
}

S16 SRemPreMsgMult(Data *dst, MsgLen cnt, Buffer *mBuf)
{
    if (!ok(mBuf) || cnt < 0 || (dst == nullptr && cnt > 0))
        return RFAILED;
    if (len(mBuf) == 0)
        return ROKDNA;
    // Takes what there is when fewer than cnt octets remain, still with ROK. The caller is not
    // told the number, so it should check the length first if that matters.
    MsgLen n = cnt < len(mBuf) ? cnt : len(mBuf);
    if (n > 0)
        memcpy(dst, &mBuf->buffer[mBuf->start], static_cast<size_t>(n));
    mBuf->start = static_cast<S16>(mBuf->start + n);
    return ROK;
}

S16 SRemPstMsgMult(Data *dst, MsgLen cnt, Buffer *mBuf)
{
    if (!ok(mBuf) || cnt < 0 || (dst == nullptr && cnt > 0))
        return RFAILED;
    if (len(mBuf) == 0)
        return ROKDNA;
    MsgLen n = cnt < len(mBuf) ? cnt : len(mBuf);
    // Reads from the end backwards: taking 2 from 1, 2, 3 gives dst 3, 2 and leaves 1.
    for (MsgLen i = 0; i < n; i++)
        dst[i] = mBuf->buffer[--mBuf->end];
    return ROK;
}

// ---- integers

S16 SPkU8(U8 val, Buffer *mBuf) { return prepend(&val, 1, mBuf); }
S16 SPkS8(S8 val, Buffer *mBuf) { return SPkU8(static_cast<U8>(val), mBuf); }

// Most significant octet first: 0x1234 is stored as 12 34. Since each value goes in front of the
// last, fields must be packed in the reverse of the order they are unpacked.
S16 SPkU16(U16 val, Buffer *mBuf)
{
    U8 o[2] = {static_cast<U8>(val >> 8), static_cast<U8>(val)};
    return prepend(o, 2, mBuf);
}
S16 SPkS16(S16 val, Buffer *mBuf) { return SPkU16(static_cast<U16>(val), mBuf); }

S16 SPkU32(U32 val, Buffer *mBuf)
{
    U8 o[4] = {static_cast<U8>(val >> 24), static_cast<U8>(val >> 16), static_cast<U8>(val >> 8),
               static_cast<U8>(val)};
    return prepend(o, 4, mBuf);
}
S16 SPkS32(S32 val, Buffer *mBuf) { return SPkU32(static_cast<U32>(val), mBuf); }

S16 SUnpkU8(U8 *val, Buffer *mBuf) { return takeFront(val, 1, mBuf); }

S16 SUnpkS8(S8 *val, Buffer *mBuf)
{
    if (val == nullptr)
        return RFAILED;
    // Read into a local first, so *val keeps its old value when the message is too short.
    U8 v;
    S16 r = takeFront(&v, 1, mBuf);
    if (r == ROK)
        *val = static_cast<S8>(v);
    return r;
}

S16 SUnpkU16(U16 *val, Buffer *mBuf)
{
    if (val == nullptr)
        return RFAILED;
    U8 o[2];
    S16 r = takeFront(o, 2, mBuf);
    if (r == ROK)
        *val = static_cast<U16>((o[0] << 8) | o[1]);
    return r;
}

S16 SUnpkS16(S16 *val, Buffer *mBuf)
{
    if (val == nullptr)
        return RFAILED;
    U16 v;
    S16 r = SUnpkU16(&v, mBuf);
    if (r == ROK)
        *val = static_cast<S16>(v);
    return r;
}

S16 SUnpkU32(U32 *val, Buffer *mBuf)
{
    if (val == nullptr)
        return RFAILED;
    U8 o[4];
    S16 r = takeFront(o, 4, mBuf);
    if (r == ROK)
        *val = (static_cast<U32>(o[0]) << 24) | (static_cast<U32>(o[1]) << 16) |
               (static_cast<U32>(o[2]) << 8) | o[3];
    return r;
}

S16 SUnpkS32(S32 *val, Buffer *mBuf)
{
    if (val == nullptr)
        return RFAILED;
    U32 v;
    S16 r = SUnpkU32(&v, mBuf);
    if (r == ROK)
        *val = static_cast<S32>(v);
    return r;
}

// ---- whole Buffers

S16 SCpyMsgMsg(Buffer *srcBuf, Region region, Pool pool, Buffer **dstBuf)
{
    if (!ok(srcBuf) || dstBuf == nullptr)
        return RFAILED;
    Buffer *b;
    // The copy starts at the same index, so it has the same head room as the source for headers
    // added later.
    S16 r = SGetMsgIdx(region, pool, &b, static_cast<U16>(srcBuf->start));
    if (r != ROK)
        return r;
    b->end = srcBuf->end;
    memcpy(&b->buffer[b->start], &srcBuf->buffer[srcBuf->start], static_cast<size_t>(len(srcBuf)));
    *dstBuf = b;
    return ROK;
}

// Makes a full copy, not a shared reference: a change to one is not seen in the other, and each
// needs its own SPutMsg.
S16 SAddMsgRef(Buffer *srcBuf, Region region, Pool pool, Buffer **dstBuf)
{
    return SCpyMsgMsg(srcBuf, region, pool, dstBuf);
}

S16 SExtractMsgMsg(Buffer *srcMbuf, MsgLen srcIdx, MsgLen cnt, Region region, Pool pool,
                   Buffer **dstBuf)
{
    // The whole range must exist, unlike SCpyMsgFix, which shortens it. A count of 0 at the very
    // end is valid and gives an empty Buffer.
    if (!ok(srcMbuf) || dstBuf == nullptr || cnt < 0 || cnt > SS_BUF_DATA || srcIdx < 0 ||
        srcIdx > len(srcMbuf) || cnt > len(srcMbuf) - srcIdx)
        return RFAILED;
    // When the default head room plus cnt would overrun the array, the content is placed to end
    // exactly at the array's end, with less head room.
    U16 at = defPrefix + static_cast<U16>(cnt) <= SS_BUF_DATA ? defPrefix
                                                             : static_cast<U16>(SS_BUF_DATA - cnt);
    Buffer *b;
    S16 r = SGetMsgIdx(region, pool, &b, at);
    if (r != ROK)
        return r;
    if (cnt > 0)
        memcpy(&b->buffer[b->start], &srcMbuf->buffer[srcMbuf->start + srcIdx],
               static_cast<size_t>(cnt));
    b->end = static_cast<S16>(b->start + cnt);
    *dstBuf = b;
    return ROK;
}

S16 SCpyMsgFix(Buffer *srcMbuf, MsgLen srcIdx, MsgLen cnt, Data *dstBuf, MsgLen *cCnt)
{
    if (cCnt != nullptr)
        *cCnt = 0;
    if (!ok(srcMbuf) || cCnt == nullptr || cnt < 0 || srcIdx < 0 || srcIdx > len(srcMbuf) ||
        (dstBuf == nullptr && cnt > 0))
        return RFAILED;
    MsgLen avail = static_cast<MsgLen>(len(srcMbuf) - srcIdx);
    // Copies at most what lies after srcIdx: 10 octets of content, index 3 and a count of 32 give
    // 7 in *cCnt. An index equal to the length gives ROK with 0. The message itself is not
    // changed.
    MsgLen n = cnt < avail ? cnt : avail;
    if (n > 0)
        memcpy(dstBuf, &srcMbuf->buffer[srcMbuf->start + srcIdx], static_cast<size_t>(n));
    *cCnt = n;
    return ROK;
}

// Splits the content at idx: 10 octets cut at 4 leave 4 in mBuf1 and put 6 in a new Buffer. If no
// Buffer can be had, mBuf1 is untouched.
S16 SSegMsg(Buffer *mBuf1, MsgLen idx, Buffer **mBuf2)
{
    if (mBuf2 == nullptr)
        return RFAILED;
    *mBuf2 = nullptr;
    if (!ok(mBuf1) || idx < 0)
        return RFAILED;
    if (idx >= len(mBuf1))
        return ROKDNA;
    Buffer *b;
    S16 r = SGetMsgIdx(0, 0, &b, static_cast<U16>(mBuf1->start));
    if (r != ROK)
        return r;
    MsgLen n = static_cast<MsgLen>(len(mBuf1) - idx);
    memcpy(&b->buffer[b->start], &mBuf1->buffer[mBuf1->start + idx], static_cast<size_t>(n));
    b->end = static_cast<S16>(b->start + n);
    // At index 0 all content has moved, so mBuf1 is reset to the default head room instead of
    // staying empty at its old position.
    if (idx == 0)
        SInitMsg(mBuf1);
    else
        mBuf1->end = static_cast<S16>(mBuf1->start + idx);
    *mBuf2 = b;
    return ROK;
}

// Joins mBuf2's content to mBuf1, in front when order is 1 and behind for any other value. All
// refusals come before the first move, so a failure leaves both as they were.
S16 SCatMsg(Buffer *mBuf1, Buffer *mBuf2, Order order)
{
    if (!ok(mBuf1) || !ok(mBuf2) || mBuf1 == mBuf2)
        return RFAILED;
    S16 l1 = len(mBuf1), l2 = len(mBuf2);
    if (l2 == 0)
        return ROKDNA;
    // Two 700-octet contents are refused: the joined content must leave more than the
    // shifting room free, not exactly fill it.
    if (l1 + l2 + SS_CAT_ROOM >= mBuf1->bufferHdr.bufLen) {
        SError(ESS_CONCAT, static_cast<Reason>(l1 + l2));
        return RFAILED;
    }
    if (order == 1) {
        if (headRoom(mBuf1) < l2) {
            // Pushes the old content to the end of the array. The size test above ensures that
            // more than l2 + SS_CAT_ROOM octets are then free in front.
            S16 to = static_cast<S16>(mBuf1->bufferHdr.bufLen - l1);
            // The old and new places can overlap, which memmove allows and memcpy does not.
            memmove(&mBuf1->buffer[to], &mBuf1->buffer[mBuf1->start], static_cast<size_t>(l1));
            mBuf1->start = to;
            mBuf1->end = static_cast<S16>(mBuf1->bufferHdr.bufLen);
        }
        mBuf1->start = static_cast<S16>(mBuf1->start - l2);
        memcpy(&mBuf1->buffer[mBuf1->start], &mBuf2->buffer[mBuf2->start], static_cast<size_t>(l2));
    } else {
        if (tailRoom(mBuf1) < l2) {
            // The opposite shift: the content slides down to SS_CAT_ROOM, keeping that much head
            // room, and the size test ensures l2 octets fit behind it.
            memmove(&mBuf1->buffer[SS_CAT_ROOM], &mBuf1->buffer[mBuf1->start],
                    static_cast<size_t>(l1));
            mBuf1->start = SS_CAT_ROOM;
            mBuf1->end = static_cast<S16>(SS_CAT_ROOM + l1);
        }
        memcpy(&mBuf1->buffer[mBuf1->end], &mBuf2->buffer[mBuf2->start], static_cast<size_t>(l2));
        mBuf1->end = static_cast<S16>(mBuf1->end + l2);
    }
    // mBuf2 is emptied but not released; it still belongs to the caller.
    SInitMsg(mBuf2);
    return ROK;
}

// ---- queues

S16 SInitQueue(Queue *q)
{
    // Simply forgets whatever was linked, without releasing it. A queue that may hold Buffers is
    // emptied with SFlushQueue.
    if (!qok(q))
        return RFAILED;
    q->head = q->tail = nullptr;
    q->lcount = 0;
    return ROK;
}

S16 SFndLenQueue(Queue *q, QLen *lngPtr)
{
    if (!qok(q) || lngPtr == nullptr)
        return RFAILED;
    *lngPtr = static_cast<QLen>(q->lcount);
    return ROK;
}

S16 SExamQueue(Buffer **bufPtr, Queue *q, QLen idx)
{
    if (!qok(q) || bufPtr == nullptr || idx < 0)
        return RFAILED;
    if (static_cast<U32>(idx) >= q->lcount)
        return ROKDNA;
    *bufPtr = nth(q, idx);
    // The Buffer stays in the queue. RFAILED here means the chain is shorter than lcount says.
    return *bufPtr != nullptr ? ROK : RFAILED;
}

// The Buffer must not be in another queue, since inserting overwrites its only pair of links.
S16 SQueueFirst(Buffer *buf, Queue *q)
{
    if (!qok(q) || buf == nullptr)
        return RFAILED;
    ins_head(buf, q, kLinks);
    buf->bufferHdr.owner = q;
    return ROK;
}

S16 SQueueLast(Buffer *buf, Queue *q)
{
    if (!qok(q) || buf == nullptr)
        return RFAILED;
    ins_tail(buf, q, kLinks);
    buf->bufferHdr.owner = q;
    return ROK;
}

S16 SAddQueue(Buffer *buf, Queue *q, QLen idx)
{
    if (!qok(q) || buf == nullptr || idx < 0)
        return RFAILED;
    // An index at or past the end appends: in A, B, C index 1 puts the new Buffer between A and B,
    // while index 7 puts it after C.
    if (static_cast<U32>(idx) >= q->lcount)
        return SQueueLast(buf, q);
    Buffer *before = nth(q, idx);
    if (before == nullptr)
        return RFAILED;
    ins_before(buf, q, before, kLinks);
    buf->bufferHdr.owner = q;
    return ROK;
}

S16 SRemQueue(Buffer **bufPtr, Queue *q, QLen idx)
{
    if (!qok(q) || bufPtr == nullptr || idx < 0)
        return RFAILED;
    if (static_cast<U32>(idx) >= q->lcount)
        return ROKDNA;
    Buffer *b = nth(q, idx);
    if (b == nullptr)
        return RFAILED;
    del_elem(b, q, kLinks);
    // Must follow del_elem, which needs the links that this clears. The caller now holds the
    // Buffer.
    unlinkBuf(b);
    *bufPtr = b;
    return ROK;
}

S16 SDequeueFirst(Buffer **bufPtr, Queue *q)
{
    if (!qok(q) || bufPtr == nullptr)
        return RFAILED;
    // An empty queue gives ROKDNA and leaves *bufPtr alone; SFlushQueue relies on that result to
    // end its loop.
    if (q->lcount == 0)
        return ROKDNA;
    Buffer *b = static_cast<Buffer *>(del_head(q, kLinks));
    unlinkBuf(b);
    *bufPtr = b;
    return ROK;
}

S16 SDequeueLast(Buffer **bufPtr, Queue *q)
{
    if (!qok(q) || bufPtr == nullptr)
        return RFAILED;
    if (q->lcount == 0)
        return ROKDNA;
    Buffer *b = static_cast<Buffer *>(del_tail(q, kLinks));
    unlinkBuf(b);
    *bufPtr = b;
    return ROK;
}

S16 SFlushQueue(Queue *q)
{
    if (!qok(q))
        return RFAILED;
    Buffer *b;
    // Each Buffer is dequeued before it is released, so the queue stays consistent throughout and
    // ends empty.
    while (SDequeueFirst(&b, q) == ROK)
        SPutMsg(b);
    return ROK;
}

// Moves all of q2 into q1 and leaves q2 empty. Order 0 puts it behind, any other value in front;
// SCatMsg differs here, since there only 1 means in front.
S16 SCatQueue(Queue *q1, Queue *q2, Order order)
{
    if (!qok(q1) || !qok(q2) || q1 == q2)
        return RFAILED;
    Buffer *b;
    if (order == 0) {
        while (q2->lcount > 0) {
            b = static_cast<Buffer *>(del_head(q2, kLinks));
            ins_tail(b, q1, kLinks);
            // Each Buffer names its queue as owner, which is why they are moved one by one instead
            // of joining the two chains in one step.
            b->bufferHdr.owner = q1;
        }
    } else {
        while (q2->lcount > 0) {
            // Taking from the tail and inserting at the head keeps q2's order: A, B with C, D
            // becomes C, D, A, B.
            b = static_cast<Buffer *>(del_tail(q2, kLinks));
            ins_head(b, q1, kLinks);
            b->bufferHdr.owner = q1;
        }
    }
    return ROK;
}

} // extern "C"
