// Runtime control blocks and module-wide state, shared by the runtime's own sources only.
#pragma once

#include "ss7/ss_hframe.h"
#include "ss7/ss_rt.h"

#include <stddef.h>

struct LCB;
struct VPC;

struct VPS {
    U32 tx, txerr, rx, rxbad, maxdepth;
    S32 lasterror;
    U32 state, txflc, rxflc, fill;
};

struct DSTQ {
    GPLQLINKS links; // port's `queues`
    U32 id;
    U8 name[32];
    GPLQ queue; // RXTXDs through userLinks
    U32 userkey;
    ProcId procId;
    Inst instId;
    Ent entId;
    U32 maxSends;
    VPC *vpc;
    U32 numSending;
    U32 paused; // SS_PAUSE_LOCAL | SS_PAUSE_MATE
    QTABLE qtable;
    QueueId queueId;
    VPS stats;
};
#define SS_PAUSE_LOCAL 1u
#define SS_PAUSE_MATE 2u

struct VPC {
    U32 vportType;
    U32 hVsock;
    U32 vsockState;
    char name[16];
    GPLQ queues;    // DSTQs, default first
    GPLQ prioQueue; // flow-control RXTXDs through userLinks
    U32 traceFlags;
    U32 dfltQId;
    LCB *lcb;
    DSTQ *nextQueue;
    U32 maxSends;
    U32 numSending;
    U32 numQueued;
    U32 poolSize, bufferSize;
    void (*saveQueueId)(VPC *vpc, RXTXD *fr, QueueId qid);
    DSTQ *(*getQueueId)(VPC *vpc, RXTXD *fr, bool *isFlc);
    TEMPPIPROUTE ipRouteUpcall;
    VPS stats;
    U32 attachKey; // index+1 in the runtime's port table (a 32-bit handle on every build)
};

struct MboxMatch {
    RXTXD *pRxtxd;
    U8 fill[3];
    QueueId queueId;
};

#define SS_LCB_ID 0x214C4342u /* "!LCB" */

struct LCB {
    GPLQLINKS links;
    GPLQ eventQ; // congestion events (Buffers) for the loop
    U32 lid;
    ActvTsk actFunc;
    VPC hbusContext;
    VPC mboxContext;
    MboxMatch mboxMatch[SS_MBOX_MATCH];
    VPC ibcContext;
    U32 flags;
    Ent entId;
    U32 tasktype;
};

// FLCMSGCTL in the first user word of a flow-control frame.
struct FlcCtl {
    U8 inUse, del, ready;
    Ent dstEnt;
};

struct WRPSTATS {
    U32 svcq_id, ior, ion, lv1, msg, other, tx, txerr, rx, rxbad;
    U32 ion_id, ion_succ, ion_unexp;
    U32 dpr_id, dpr_tx, dpr_txerr, dpr_resource, dpr_rx, dpr_rxbad;
    U32 mbox_id, mbox_tx, mbox_txerr, mbox_rx, mbox_rxbad;
    U32 ibc_id, ibc_tx, ibc_txerr, ibc_rx, ibc_rxbad;
    U32 end_id;
};

struct POOLDESC {
    void *key;
    U16 size;
    U16 align1;
    void *userkey;
    LCB *lcb;
    void *vpc;
};

#define SS_MAX_PORTS (3 * SS_MAX_ENT)

struct SsTmr;

struct SsRt {
    const SsIo *io;
    SsBoard brd;
    U32 traceFlags;
    void *bufpool;
    void *prioPool;
    POOLDESC pools[SS_NUM_POOLS];
    GPLQ lcbs;
    U32 taskTbl[SS_MAX_ENT];
    DSTQ *dstQueues[SS_NUM_QIDS];
    U32 lastQid;
    U32 runState, lnkState;
    U32 useQzmon;
    U8 qzmonLastSeq;
    U8 hbEnt;
    Pst pstQzmon;
    TEMPPIPROUTE gIpRouteUpcall;
    WRPSTATS wrpStats;
    bool flcTimer;
    VPC *ports[SS_MAX_PORTS];
    U32 numPorts;
    char fmtPc[24];
    SsTmr *timers; // registered by SRegTmr, newest first
};

extern SsRt ssRt;

// Layout of a descriptor holding a Buffer: the data window starts at the Buffer.
constexpr U32 kChainSz = sizeof(Chain); // 20 on the board
constexpr U32 kIdxSz = SS_HF_IDX;       // start, end
static_assert(SS_HF_MAX == SS_BUF_DATA, "a host frame carries one Buffer");
constexpr U32 kPstSz = 16;
constexpr U32 kMboxHdr = kPstSz + kChainSz + kIdxSz; // 40 on the board
constexpr U32 kMboxMin = kPstSz + kChainSz;          // 36 on the board
constexpr U32 kFlcLen = kPstSz;
constexpr U32 kLinksOff = offsetof(RXTXD, userLinks);

// ss_rt_util.cpp
void ssAlarm(U32 number, U32 severity, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void ssInternal(int num, const char *text, const char *name, long value);
void ssPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ssTrace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ssHold();
void ssCopyName(char *dst, const char *src, U32 size); // cut and terminated
U8 ssBoardInst();
void ssPutPst(U8 *p, const Pst *pst);
void ssGetPst(const U8 *p, Pst *pst);
LCB *ssFindLcb(Ent ent); // 0: newest
void ssFreeFrame(RXTXD *fr);
Buffer *ssFrameBuffer(RXTXD *fr); // Buffer at the frame's data start
void ssCallLayer(LCB *lcb, Pst *pst, Buffer *mBuf);

// ss_dstq.cpp
DSTQ *ssCreateDstq(VPC *vpc, const char *name, bool dflt);
void ssDestroyDstq(DSTQ *q);
S16 ssSendRxtxd(RXTXD *fr, U32 queueId, VPC *vpc);
void ssPump(VPC *vpc);
void ssTxDone(VPC *vpc, RXTXD *fr, U32 status);
void ssHostSaveQ(VPC *vpc, RXTXD *fr, QueueId qid);
DSTQ *ssHostGetQ(VPC *vpc, RXTXD *fr, bool *isFlc);
void ssMboxSaveQ(VPC *vpc, RXTXD *fr, QueueId qid);
DSTQ *ssMboxGetQ(VPC *vpc, RXTXD *fr, bool *isFlc);
DSTQ *ssIbcGetQ(VPC *vpc, RXTXD *fr, bool *isFlc);

// ss_post.cpp
S16 ssPstTsk(Pst *pst, Buffer *mBuf);
S16 ssHostSendRaw(LCB *lcb, Pst *pst, Buffer *mBuf);
S16 ssMboxSend(Pst *pst, Buffer *mBuf, LCB *lcb);
void ssRecv(VPC *vpc, RXTXD *fr, U32 status);

// ss_flc.cpp
void ssFlcPoolCb(void *poolkey, void *userkey, UINT32 state);
void ssFlcOnData(VPC *vpc, Ent srcEnt);
void ssFlcIndication(VPC *vpc, const Pst *pst);
void ssFlcTimer(void *);
void ssFlcTxDone(VPC *vpc, RXTXD *fr);

// ss_hm.cpp
S16 wrp_set_runstate(U8 state);
S16 wrp_set_lnkstate(U8 state, U32 mateAddr);
S16 send_heartbeat(U16 timeout);
void ssHmStart();
void ssHmMessage(Pst *pst, Buffer *mBuf);

// ss_mgt.cpp
void ss_mgt_req(LCB *lcb, const Pst *inPst, Buffer *req);

// ss_layer.cpp
VPC *ssPortOfKey(U32 key);
void ssPortNotif(U32 attachKey, U32 notifType, RXTXD *fr, U32 status);
