/*
 * SDT: the service interface between MTP3 (the user) and MTP2 (the provider) of each link.
 *
 * One set of declarations for both sides and for test users: the primitive events, the values
 * their fields take, the one codec of the packed form, MTP2's request handlers (SdUiSdt*) and
 * MTP3's indication handlers (SnLiSdt*) for the direct calls inside the module.
 *
 * Packed form: a message posted with SPstTsk whose Pst event names the primitive; its fields
 * follow one another big-endian in the order of the tables in sdt_pk.cpp, then (DatReq, DatInd,
 * DatCfm) the MSU. Spare octets go out as 0 and are skipped on receipt. The codec is the library
 * mtp_sdt (it needs only the runtime).
 *
 * Selector 2 of MTP2's upper matrices calls SnLiSdt* directly; MTP3 defines every one of them
 * (sn_li.cpp) with exactly these signatures, so both sides meet in one declaration.
 */
#ifndef MTP2_SDT_H
#define MTP2_SDT_H

#include "ss7/ss_rt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Requests, MTP3 to MTP2. */
#define EVTSDTBNDREQ 4
#define EVTSDTUBNDREQ 8
#define EVTSDTCONREQ 12
#define EVTSDTDISCREQ 16
#define EVTSDTDISCRSP 19
#define EVTSDTDATREQ 20
#define EVTSDTFLCREQ 40
#define EVTSDTFLCRSP 43
#define EVTSDTSTAREQ 120
#define EVTSDTSTARSP 123

/* Indications and confirmations, MTP2 to MTP3. */
#define EVTSDTBNDCFM 5
#define EVTSDTUBNDCFM 9
#define EVTSDTCONCFM 13
#define EVTSDTDISCCFM 17
#define EVTSDTDISCIND 18
#define EVTSDTDATCFM 21
#define EVTSDTDATIND 22
#define EVTSDTFLCCFM 41
#define EVTSDTFLCIND 42
#define EVTSDTSTACFM 121
#define EVTSDTSTAIND 122

/* ConReq status. */
enum {
    SDT_CON_L1 = 0,         /* connect level 1 only */
    SDT_CON_EMRG = 1,       /* align with emergency proving */
    SDT_CON_NORM = 2,       /* align with normal proving */
    SDT_CON_L1_EMRG = 3,    /* connect level 1, then emergency alignment */
    SDT_CON_L1_NORM = 4,    /* connect level 1, then normal alignment */
    SDT_CON_L1_OOS = 5,     /* connect level 1, link out of service, confirm */
    SDT_CON_NONE = 6
};

#define SDT_DISC_L1 10   /* DiscReq reason: level 1 disconnected too */
#define SDT_UBND_REMOVE 1 /* UBndReq reason: the link is removed */

/* StaReq actions; action 0 takes one of the SDT_STA_* orders as status. */
enum { SDT_STAREQ_ORDER = 0, SDT_STAREQ_BSNT = 1, SDT_STAREQ_RETRIEVE = 2, SDT_STAREQ_FLUSH = 3 };
enum {
    SDT_STA_LPO = 0,      /* local processor outage */
    SDT_STA_LPR = 1,      /* local processor recovery */
    SDT_STA_EMRG = 2,
    SDT_STA_EMRGCS = 3,
    SDT_STA_FLUSH = 4,
    SDT_STA_CONTINUE = 5
};

/* StaInd status. */
enum { SDT_IND_RPO = 0, SDT_IND_RPR = 1, SDT_IND_L1CONG = 2 };

/* DiscInd reasons. */
enum {
    SDT_DISC_MNGMT = 0,   /* disabled by the layer manager */
    SDT_DISC_SUERM = 1,
    SDT_DISC_T1 = 2,      /* T1 expired or alignment not possible */
    SDT_DISC_T7 = 3,
    SDT_DISC_L1FAIL = 4,
    SDT_DISC_ABNBSN = 5,
    SDT_DISC_ABNFIB = 6,
    SDT_DISC_RXSTAT = 7,  /* SIN, SIE or SIOS received */
    SDT_DISC_T6 = 8,
    SDT_DISC_OUTSFRM = 9  /* level-1 frames outstanding at a connection */
};

/*
 * One primitive of either direction, unpacked. `id` is the first field (spId of the requests,
 * suId of the indications and confirmations); the others are used as the event's layout says
 * (unused members are 0).
 *   BndReq   id=spId  id2=suId          BndCfm  id=suId id2=spId
 *   UBndReq  id=spId  reason            UBndCfm id=spId
 *   ConReq   id=spId  status            ConCfm, DiscCfm id=suId
 *   DiscReq  id=spId  reason            DiscInd id=suId reason
 *   DiscRsp  id=spId                    DatCfm  id=suId status, MSU
 *   DatReq   id=spId  MSU               DatInd  id=suId MSU
 *   FlcReq/FlcRsp/FlcCfm/FlcInd  id action level
 *   StaReq   id=spId  action sta        StaCfm  id=suId action sta
 *   StaRsp   id=spId  sta               StaInd  id=suId status value
 */
typedef struct SdtPrim {
    Event event;
    S16 id;
    S16 id2;
    S16 reason;
    U8 status;
    U8 value;
    S16 action;
    U8 level;
    U32 sta;
} SdtPrim;

/*
 * Packs `p` in front of what `mBuf` holds (the MSU of the data primitives; nothing for the
 * others). ROK, or RFAILED for an unknown event or a full Buffer (mBuf then as it was).
 */
S16 sdtPack(const SdtPrim *p, Buffer *mBuf);
/*
 * Reads the fields of `event` from the front of `mBuf` into `p` (p->event := event); what stays
 * in mBuf is the MSU. ROK, or RFAILED for an unknown event or a short message (mBuf then as it
 * was). The Buffer is never released here.
 */
S16 sdtUnpack(Event event, Buffer *mBuf, SdtPrim *p);
/*
 * The field of `event` that a message of `len` octets cuts short: its place among the event's
 * fields that are not spare (0 for the first), or -1 when the cut falls in spare octets or the
 * message holds every field. Names the failure of an unpacking.
 */
int sdtShortField(Event event, MsgLen len);
/* Whether `event` is an SDT primitive, and whether it carries an MSU. */
Bool sdtKnown(Event event);
Bool sdtHasMsu(Event event);
/* The primitive's name ("ConReq", ...), "?" for an unknown event. */
const char *sdtName(Event event);

/* MTP2's request handlers: MTP3's direct calls, and the packed requests once unpacked. */
S16 SdUiSdtBndReq(Pst *pst, SuId suId, SpId spId);
S16 SdUiSdtUBndReq(Pst *pst, SpId spId, Reason reason);
S16 SdUiSdtConReq(Pst *pst, SpId spId, U8 status);
S16 SdUiSdtDiscReq(Pst *pst, SpId spId, Reason reason);
S16 SdUiSdtDiscRsp(Pst *pst, SpId spId);
S16 SdUiSdtDatReq(Pst *pst, SpId spId, Buffer *mBuf);
S16 SdUiSdtFlcReq(Pst *pst, SpId spId, S16 action, U8 flcLevel);
S16 SdUiSdtFlcRsp(Pst *pst, SpId spId, S16 action, U8 flcLevel);
S16 SdUiSdtStaReq(Pst *pst, SpId spId, S16 action, U32 status);
S16 SdUiSdtStaRsp(Pst *pst, SpId spId, U32 status);

/* MTP3's handlers of MTP2's indications and confirmations (the direct entries of MTP2's matrices). */
S16 SnLiSdtBndCfm(Pst *pst, SuId suId, SpId spId);
S16 SnLiSdtUBndCfm(Pst *pst, SpId spId);
S16 SnLiSdtConCfm(Pst *pst, SuId suId);
S16 SnLiSdtDiscCfm(Pst *pst, SuId suId);
S16 SnLiSdtDiscInd(Pst *pst, SuId suId, Reason reason);
S16 SnLiSdtDatCfm(Pst *pst, SuId suId, U8 status, Buffer *mBuf);
S16 SnLiSdtDatInd(Pst *pst, SuId suId, Buffer *mBuf);
S16 SnLiSdtFlcCfm(Pst *pst, SuId suId, S16 action, U8 flcLevel);
S16 SnLiSdtFlcInd(Pst *pst, SuId suId, S16 action, U8 flcLevel);
S16 SnLiSdtStaCfm(Pst *pst, SuId suId, S16 action, U32 status);
S16 SnLiSdtStaInd(Pst *pst, SuId suId, U8 status, U8 value);

#ifdef __cplusplus
}
#endif

#endif /* MTP2_SDT_H */
