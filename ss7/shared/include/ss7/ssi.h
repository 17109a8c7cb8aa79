/*
 * Message buffers and the services on them: allocation, octet and integer packing, whole-buffer
 * operations and queues of buffers.
 *
 * A Buffer is a fixed 1600-octet array with a movable content window buffer[start..end-1]. Layers
 * build primitives by prepending (so a primitive's packer packs its fields last-first) and read
 * them by taking fields off the front. Integers are big-endian in the content whatever the host.
 *
 * Every service keeps 0 <= start <= end <= bufLen and refuses (without touching the Buffer) any
 * index or count that would read or write outside the content or the array; a Buffer whose
 * indices are already out of that range is refused as well.
 */
#ifndef SS7_SSI_H
#define SS7_SSI_H

#include "gplq.h"
#include "ss7/gen.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SS_BUF_DATA 1600   /* octets of a Buffer's array */
#define SS_CAT_ROOM 200    /* header room SCatMsg keeps when it has to shift content */
#define SS_DEF_PREFIX 200  /* defPrefix at load */

/* Error numbers raised through SError by the buffer services. */
#define ESS_PREPEND 6200
#define ESS_APPEND 6201
#define ESS_CONCAT 6202
#define ESS_SVCQ 6203

/* Chain header `buftype` values. */
#define SS_BUF_GENMEM 0 /* the Buffer's own memory */
#define SS_BUF_POOL 1   /* carried by a frame of the module's message pool */

typedef struct ss_buffer Buffer;
typedef GPLQ Queue; /* linked through the chain's flink/blink */

typedef struct chn {
    Buffer *flink;
    Buffer *blink;
    Queue *owner;    /* queue holding the Buffer, or null */
    void *frameptr;  /* frame descriptor whose payload holds the Buffer */
    U8 buftype;
    U8 spare1;
    U16 bufLen;      /* SS_BUF_DATA */
} Chain;
typedef Chain Chn;

struct ss_buffer {
    Chain bufferHdr;
    S16 start;
    S16 end;
    U8 buffer[SS_BUF_DATA];
};

/* Default header room of a new Buffer; a module may change it before it registers its layers. */
extern U16 defPrefix;

/*
 * Where Buffers come from. The runtime installs its frame pool at start-up; until then (and in
 * native tests) a built-in static pool serves. `get` answers storage for one Buffer with its
 * `frameptr` and `buftype` set, or null when the pool is empty; `put` takes back any Buffer that
 * SPutMsg frees and decides by `buftype` and `frameptr` how to release it.
 */
typedef struct SsMsgPool {
    Buffer *(*get)(void *ctx);
    void (*put)(void *ctx, Buffer *mBuf);
    void *ctx;
} SsMsgPool;

void SSetMsgPool(const SsMsgPool *pool); /* null: the built-in pool again */
U32 ssDefPoolFree(void);                 /* free Buffers of the built-in pool */
U32 ssDefPoolSize(void);

/* Allocation. */
S16 SGetMsgIdx(Region region, Pool pool, Buffer **mBufPtr, U16 idx);
S16 SGetMsg(Region region, Pool pool, Buffer **mBufPtr);
S16 SPutMsg(Buffer *mBuf);
S16 SInitMsg(Buffer *mBuf);

/* Content; `idx` counts from `start`. */
S16 SFndLenMsg(Buffer *mBuf, MsgLen *lngPtr);
S16 SExamMsg(Data *dataPtr, Buffer *mBuf, MsgLen idx);
S16 SRepMsg(Data data, Buffer *mBuf, MsgLen idx);
S16 SAddPreMsg(Data data, Buffer *mBuf);
S16 SAddPstMsg(Data data, Buffer *mBuf);
S16 SAddPreMsgMult(const Data *src, MsgLen cnt, Buffer *mBuf);
S16 SAddPstMsgMult(const Data *src, MsgLen cnt, Buffer *mBuf);
S16 SGetPstMsgMult(MsgLen cnt, Buffer *mBuf);
S16 SRemPreMsg(Data *dataPtr, Buffer *mBuf);
S16 SRemPstMsg(Data *dataPtr, Buffer *mBuf);
S16 SRemPreMsgMult(Data *dst, MsgLen cnt, Buffer *mBuf);
S16 SRemPstMsgMult(Data *dst, MsgLen cnt, Buffer *mBuf);

/* Big-endian integers. */
S16 SPkU8(U8 val, Buffer *mBuf);
S16 SPkS8(S8 val, Buffer *mBuf);
S16 SPkU16(U16 val, Buffer *mBuf);
S16 SPkS16(S16 val, Buffer *mBuf);
S16 SPkU32(U32 val, Buffer *mBuf);
S16 SPkS32(S32 val, Buffer *mBuf);
S16 SUnpkU8(U8 *val, Buffer *mBuf);
S16 SUnpkS8(S8 *val, Buffer *mBuf);
S16 SUnpkU16(U16 *val, Buffer *mBuf);
S16 SUnpkS16(S16 *val, Buffer *mBuf);
S16 SUnpkU32(U32 *val, Buffer *mBuf);
S16 SUnpkS32(S32 *val, Buffer *mBuf);

/* Whole Buffers. */
S16 SCpyMsgMsg(Buffer *srcBuf, Region region, Pool pool, Buffer **dstBuf);
S16 SAddMsgRef(Buffer *srcBuf, Region region, Pool pool, Buffer **dstBuf);
S16 SExtractMsgMsg(Buffer *srcMbuf, MsgLen srcIdx, MsgLen cnt, Region region, Pool pool,
                   Buffer **dstBuf);
S16 SCpyMsgFix(Buffer *srcMbuf, MsgLen srcIdx, MsgLen cnt, Data *dstBuf, MsgLen *cCnt);
S16 SSegMsg(Buffer *mBuf1, MsgLen idx, Buffer **mBuf2);
S16 SCatMsg(Buffer *mBuf1, Buffer *mBuf2, Order order);
S16 SPrntMsg(Buffer *mBuf, S16 s1, S16 s2);

/* Queues of Buffers. */
S16 SInitQueue(Queue *q);
S16 SFndLenQueue(Queue *q, QLen *lngPtr);
S16 SExamQueue(Buffer **bufPtr, Queue *q, QLen idx);
S16 SQueueFirst(Buffer *buf, Queue *q);
S16 SQueueLast(Buffer *buf, Queue *q);
S16 SAddQueue(Buffer *buf, Queue *q, QLen idx);
S16 SRemQueue(Buffer **bufPtr, Queue *q, QLen idx);
S16 SDequeueFirst(Buffer **bufPtr, Queue *q);
S16 SDequeueLast(Buffer **bufPtr, Queue *q);
S16 SFlushQueue(Queue *q);
S16 SCatQueue(Queue *q1, Queue *q2, Order order);

/*
 * Runtime services that the buffer services and the packers call. They reach the runtime through
 * SsRtOps, which the runtime installs at start-up; with none installed, reports are dropped and
 * SPstTsk frees the message and answers RFAILED.
 */
typedef struct SsRtOps {
    S16 (*pstTsk)(Pst *pst, Buffer *mBuf);
    void (*error)(Seq seq, Reason reason);
    void (*logError)(ErrCls cls, ErrCode errCode, Reason reason, const Txt *desc);
    void (*print)(const Txt *text);
    void (*trace)(const Data *data, MsgLen len);
    S16 (*getSBuf)(Region region, Pool pool, Data **bufPtr, Size size);
    S16 (*putSBuf)(Region region, Pool pool, Data *buf, Size size);
} SsRtOps;

void SSetRtOps(const SsRtOps *ops); /* null: none installed */

S16 SPstTsk(Pst *pst, Buffer *mBuf);
S16 SError(Seq seq, Reason reason);
S16 SLogError(ErrCls cls, ErrCode errCode, Reason reason, const Txt *desc);
S16 SPrint(const Txt *buf);
S16 SGetSBuf(Region region, Pool pool, Data **bufPtr, Size size);
S16 SPutSBuf(Region region, Pool pool, Data *buf, Size size);

/* SLogError classes used by the packers. */
#define ERRCLS_ADD_RES 1 /* packing side */
#define ERRCLS_DEBUG 4   /* unpacking side */

#ifdef __cplusplus
}
#endif

#endif /* SS7_SSI_H */
