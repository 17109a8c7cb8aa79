/*
 * The IP adapter: the provider of SCTP's lower interface in this module, one socket on
 * "IP_Router" attached with IP protocol 132, called directly (selector 1 of the lower matrices).
 */
#ifndef SIGTRAN_HI_H
#define SIGTRAN_HI_H

#include "sb.h"
#include "rko/rxtxd.h"

namespace sigtran {

/* The adapter's socket record. */
struct SgVsock {
    char name[40];
    U8 type;      /* 128: received frames are taken */
    U8 state;     /* 0 created, 1 attach requested, 2 enable requested, 3 ready, 4 failed */
    U8 curQLen;   /* frames in transmit (counts modulo 256) */
    U8 congState; /* 8 not congested, 7 congested */
    U32 handle;
};
enum : U8 { SG_VS_CREATED, SG_VS_ATTACHING, SG_VS_ENABLING, SG_VS_READY, SG_VS_FAILED };
enum : U8 { SG_CONG_ON = 7, SG_CONG_OFF = 8 };
constexpr U8 kSgVsockType = 128;
constexpr U32 kSgDemux = 132;
constexpr U32 kSgMaxTxOut = 256;
constexpr U8 kSgCongOnset = 255, kSgCongAbate = 10;
constexpr U32 kSgRxPayload = 1600, kSgRxMaxHeld = 32, kSgRxBufs = 256;
constexpr U32 kSgRxHeadroom = 40; /* data start of a received packet's Buffer */
constexpr U32 kSgOptAnySource = 0x4; /* task option: the IP stack picks the source address */

struct SgAdapter {
    SgVsock *vsock;
    Pst uiPst;
    SuId suId;
    U32 connId, spConnId;
};
extern SgAdapter sgAdapter;

/* Creates, attaches and enables the socket (start-up steps 4 to 8). */
void sgSocketStart(const char *taskName);
void vsockif_notif(U32 attachKey, U32 notifType, RXTXD *pRxtxd, U32 status);
void sctp_pool_notif(void *userkey, U32 state);
/* A received packet as a Buffer in front of it in its descriptor (start 40, end 40 + n); null
 * when the descriptor has not the room. */
Buffer *sgRxBuffer(RXTXD *fr);

S16 HiUiHitBndReq(Pst *pst, SuId suId, SpId spId);
S16 HiUiHitServOpenReq(Pst *pst, SpId spId, U32 servConId, CmTptAddr *servTAddr, CmTptParam *tPar,
                       CmIcmpFilter *icmpFilter, U8 srvcType);
S16 HiUiHitUDatReq(Pst *pst, SpId spId, U32 spConId, CmTptAddr *remAddr, CmTptAddr *srcAddr,
                   CmIpHdrParm *hdrParm, CmTptParam *tPar, Buffer *mBuf);
S16 HiUiHitDiscReq(Pst *pst, SpId spId, U8 choice, U32 conId, Action action, CmTptParam *tPar);

} // namespace sigtran

#endif
