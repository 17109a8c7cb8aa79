/*
 * The connection-oriented service (protocol classes 2 and 3): connection blocks joining two
 * sides, local references and their freezing, the three connection lists, the connection and
 * freeze timers, the procedures that run on the blocks and the two action matrices that choose
 * them.
 *
 * Side 0 is the calling side, side 1 the called side; each is a local user or a remote
 * signalling point. Whatever arrives on one side goes, as a rule, to the other: to a remote side
 * as a protocol message, to a local side as a service primitive. Every function that takes a
 * buffer owns it from then on. Everything runs in the SCCP task; nothing is locked.
 */
#ifndef SP_CO_H
#define SP_CO_H

#include "sp.h"
#include "sp_pdus.h"
#include "sp_ui.h"

/* Connection-oriented message types, as on the wire. */
enum : U8 {
    SP_MSG_CR = 1, SP_MSG_CC = 2, SP_MSG_CREF = 3, SP_MSG_RLSD = 4, SP_MSG_RLC = 5, SP_MSG_DT1 = 6,
    SP_MSG_DT2 = 7, SP_MSG_AK = 8, SP_MSG_ED = 11, SP_MSG_EA = 12, SP_MSG_RSR = 13,
    SP_MSG_RSC = 14, SP_MSG_ERR = 15, SP_MSG_IT = 16
};

/* Connection states. */
enum : U8 {
    SP_CS_IDLE = 0, SP_CS_PEND = 1, SP_CS_DATA = 2, SP_CS_RST0 = 3, SP_CS_RST1 = 4,
    SP_CS_RSTB = 5, SP_CS_RLS = 6
};

/* Connection type bits. */
enum : U8 {
    SP_CT_OUT = 0x01, SP_CT_IN = 0x02, SP_CT_RELAY = 0x04, SP_CT_REQ0 = 0x10, SP_CT_REQ1 = 0x20,
    SP_CT_REQ2 = 0x40, SP_CT_FROZEN = 0xFF
};

/* Connection timer events. */
enum : S16 {
    SP_T_CGCON = 1, SP_T_CGIAS = 2, SP_T_CGIAR = 3, SP_T_CDIAS = 4, SP_T_CDIAR = 5, SP_T_REL = 6,
    SP_T_INT = 7, SP_T_GUARD = 8, SP_T_CDRST = 9, SP_T_CGRST = 16, SP_T_ACR = 17, SP_T_AIC = 18,
    SP_T_AII = 19
};

/* The connection timers of the general configuration, by their place in it. */
enum {
    SP_TC_FRZ, SP_TC_CON, SP_TC_IAS, SP_TC_IAR, SP_TC_REL, SP_TC_REPREL, SP_TC_INT, SP_TC_GUA,
    SP_TC_RST, SP_TC_AIC, SP_TC_AICRSP, SP_TC_CONRSP
};

/* The wheels of connections and of frozen references, by their index in spCb.tq. */
enum { SP_TQ_CON = 4, SP_TQ_LCLREF = 5 };

/* Side flags. */
enum : U8 { SP_SF_INTRST = 0x01, SP_SF_COUPLED = 0x02, SP_SF_EDPEND = 0x04 };

/* The release causes, refusal causes and reset causes the layer itself gives. */
enum : U8 { SP_REL_EUORIG = 0, SP_REL_RPE = 4, SP_REL_IATEXP = 13 };

#define SP_CO_PIECE 255   /* user data per data message */
#define SP_CO_REASM 1400  /* most octets reassembled for a local user */
#define SP_CO_TIMERS 7

struct SpSide {
    U32 pc;               /* the remote signalling point, or the own point code of a user side */
    spui::SpConId conId;  /* spInstId: our reference; suInstId: the peer's, or the user's own */
    Queue datQ, eDatQ;    /* waiting to go to this side */
    Buffer *segBuf;       /* pieces being joined for a local user on this side */
    U8 sls, flags;
    U8 lstMoreTx, lstMoreRx;
    Bool inited;
    U8 NPS, EPS, LPR, TPR; /* class-3 sequence numbers, 0-127 */
    U8 txWin, rxWin;
};

struct SpConKey {
    U8 flags;             /* 0x01 calling list, 0x02 called list, 0x04 user list */
    U8 pad[3];
    U32 cgPc;
    U32 cdPc;
    struct { U32 spInstId; S16 suId; U8 pad[2]; } k3;
};

struct SpConCb {
    HshLstEnt cgHle, cdHle, suHle;
    SpConKey key;
    U8 state, cType, savedCtype, side;
    U8 liveType;                /* cType before both references froze */
    const spmf::SpAllPdus *pdu; /* the message being handled (the decoding area) */
    U8 msgType;                 /* and its type */
    const void *uev;            /* the user's event being handled */
    U32 cbFlags;                /* bit 0: the user asked to disconnect while pending */
    SpTmrCfg tmr;
    CmTimer timers[SP_CO_TIMERS];
    SpSapCb *sap;
    SpNSapCb *nSap;
    spui::SpQosSet qos;
    SpSide cs[2];
    struct { Bool pres; U8 val; } hopCntr;
    struct { Bool rcs, eds; spcm::SpAddr oCdAddr, cdAddr, cgAddr; } req0;
    struct { Bool nwInd, repReq, refInd; spui::SpConId usrId; } req2;
    U32 ownPc;                  /* the own point code a received request reached */
    U16 slot;
};

/* The connection's type bits, also once both references are frozen. */
inline U8 spCType(const SpConCb *cb) { return cb->cType == SP_CT_FROZEN ? cb->liveType : cb->cType; }

/* ---- blocks, references, lists (sp_con.cpp) */

SpConCb *spNewConCb(SpNSapCb *nSap);
/* A new block in this free slot (a connection copy restored on a backup). */
SpConCb *spNewConCbAt(SpNSapCb *nSap, U16 slot);
void spFreeConCb(SpConCb *cb);
void spFreezeSlr(SpConCb *cb, U8 flg);
SpConCb *spLookUpConCb(SpNSapCb *nSap, U32 ref);
void spAddCon(SpConCb *cb, U8 which);
void spDelCon(SpConCb *cb, U8 which);
SpConCb *spFindCon(U32 pc, U8 which, U16 idx);
bool spCheckResources(SpNSapCb *nSap);
void spFlushQueue(Queue *q);
/* The side is a local user (its point code is one of ours). */
bool spSideLocal(const SpConCb *cb, U8 side);
/* Every connection through a signalling point no longer reached ends without a message. */
void spDropConsTo(U32 pc);
/* After a pause or unavailability: when no own point code reaches pc any more, its
 * connections end (unless the configuration keeps them). */
void spConsAfterLoss(U32 pc);
/* The mate's copy of a connection in data transfer or reset: made as it enters data transfer,
 * dropped as it is released (sent only while primary with the mate connected; sp_haconn.cpp). */
void spCkpConRel(SpConCb *cb);
void spCkpConEst(SpConCb *cb);

/* One connection-oriented message built from its header type and structure, with data (not
 * consumed); null when it cannot be built. */
Buffer *spEncCoMsg(SpNSapCb *nSap, U8 type, const spmf::SpAllPdus *u, Buffer *data);
/* Encoded message of the block to one side. */
void spSendCoMsg(SpConCb *cb, U8 side, Priority pri, Buffer *m);
/* Messages outside a connection: sent to dpc from opc. */
void spSendOutside(SpNSapCb *nSap, U32 opc, U32 dpc, Priority pri, Buffer *m);
void spSendPduErr(SpNSapCb *nSap, U32 opc, U32 dpc, U32 dlr, U8 ec);
void spSendRelCmp(SpNSapCb *nSap, U32 opc, U32 dpc, U32 sRef, U32 dRef);
void spSendBackConRefused(SpNSapCb *nSap, U32 opc, U32 dpc, const spmf::SpPtyAddr *cdAddr,
                          U32 dlr, U8 cause, Buffer *data);
void spHandleBadDLR(SpNSapCb *nSap, U8 type, U32 opc, U32 dpc, const spmf::SccpInfo &si,
                    Buffer *data);
void spHandleBadOPC(SpConCb *cb, U8 type, U32 opc, U32 dpc, const spmf::SccpInfo &si, Buffer *data);
void spHandleBadSLR(SpConCb *cb, U8 type, U32 opc, U32 dpc, const spmf::SccpInfo &si, Buffer *data);

/* ---- timers (sp_contmr.cpp) */

/* The value of a configured connection timer when enabled, else 0. */
U16 spCoTmrVal(int which);
void spStartConCbTmr(SpConCb *cb, S16 evnt);
void spRmvConCbTq(SpConCb *cb, S16 evnt);
void spRmvAllConTmrs(SpConCb *cb);
bool spConTmrRuns(const SpConCb *cb, S16 evnt);
/* Stop, then start with the configured value `which`. */
void spRestartConTmr(SpConCb *cb, S16 evnt, int which);
void spStartLclRefTmr(SpLclRef *lr);
void spRmvLclRefTq(SpLclRef *lr);
void spConCbTmrEvnt(PTR cbp, S16 evnt);
void spLclRefTmrEvnt(PTR lrp, S16 evnt);
void spCoInit(); /* installs the two wheels' expiry functions */
/* The side's inactivity-send and inactivity-receive timer events. */
inline S16 spIasOf(U8 side) { return side == 0 ? SP_T_CGIAS : SP_T_CDIAS; }
inline S16 spIarOf(U8 side) { return side == 0 ? SP_T_CGIAR : SP_T_CDIAR; }
/* AIC restarted on a user's activity when the SAP asked for it. */
void spRestartAic(SpConCb *cb);

/* ---- procedures (sp_conproc.cpp, sp_condat.cpp) */

void spConRequest(SpConCb *cb, Buffer *data);
void spConConfirm(SpConCb *cb, Buffer *data);
void spConRefused(SpConCb *cb, U8 cause, U8 orig, Buffer *data);
void spConRefFromConReq(SpSapCb *sap, const spui::SpConEvnt *ev);
void spRelease(SpConCb *cb, U8 side, U8 cause, U8 orig, Buffer *data);
void spRelCmp(SpConCb *cb, U8 side);
void spDisInd(const spui::SpConId *conId, U8 rsn, U8 orig, Buffer *data);
/* The disconnect indication with the block's type-2 user identification. */
void spDisIndUsr(SpConCb *cb, U8 rsn, U8 orig);
void spSendInactTst(SpConCb *cb, S16 ev);
void spDat1Tx(SpConCb *cb, Buffer *data, U8 more);
void spDat2Tx(SpConCb *cb, Buffer *data, U8 more);
void spEDatTx(SpConCb *cb, Buffer *data);
void spDataAck(SpConCb *cb);
void spEDatAck(SpConCb *cb);
void spCheckDatQ(SpConCb *cb, U8 side);
void spCheckEDatQ(SpConCb *cb, U8 side);
bool spChkTxWdw(const SpSide *s, U8 ps);
bool spChkRxWdw(const SpSide *s, U8 ps);
bool spChkPr(const SpSide *s, U8 pr);
void spRstReq(SpConCb *cb, U8 side, U8 cause);
/* false when the confirm could not be built: the connection was released and its block freed */
bool spRstCfm(SpConCb *cb, U8 side);
void spIntRst(SpConCb *cb, U8 cause);
/* A side's sequence state back to the start, its queues flushed. */
void spReinitSide(SpConCb *cb, U8 side);
/* The reset pending toward this side: state 3 for side 0, 4 for side 1, or 5. */
bool spRstPendTo(const SpConCb *cb, U8 side);
/* Release checkpoint, then release of `first` and of the other side with cause; the block is
 * freed when both its references have ended by then (the caller leaves it alone after). */
void spReleaseBoth(SpConCb *cb, U8 first, U8 cause);

/* ---- the matrices (sp_conmt.cpp) */

typedef void (*SpConAct)(SpConCb *cb, Buffer *m);
extern const SpConAct spUiConMt[10][7];
extern const SpConAct spLiConMt[16][2][7];
void spUiConEvent(SpConCb *cb, U8 ev, Buffer *m);
void spLiConEvent(SpConCb *cb, U8 type, Buffer *m);

/* ---- the lower and upper entries (sp_colidat.cpp, sp_coui.cpp) */

/* A decoded connection-oriented message from MTP3 (u is the decoding area). */
void spLiHndlCoMsg(SpNSapCb *nSap, U8 type, const spmf::SpAllPdus *u, const spmf::SccpInfo &si,
                   U32 opc, U32 dpc, Buffer *data);
void SpUiSptConRsp(Pst *pst, spui::SpConEvnt *ev, Buffer *m);
void SpUiSptDatReq(Pst *pst, spui::SpDatEvnt *ev, Buffer *m);
void SpUiSptEDatReq(Pst *pst, spui::SpConId *id, Buffer *m);
void SpUiSptRstReq(Pst *pst, spui::SpRstEvnt *ev, bool response);
void SpUiSptDisReq(Pst *pst, spui::SpDisEvnt *ev, Buffer *m);
void SpUiSptInactRsp(Pst *pst, spui::SpConId *id);
/* The next connection of the SAP's network SAP after the request's reference (an audit). */
void SpUiSptInfReq(Pst *pst, spui::SpInfEvnt *ev);
/* A connection-oriented request from the host channel (false: not one of them). */
bool spCoReq(Pst *pst, Buffer *m);

#endif /* SP_CO_H */
