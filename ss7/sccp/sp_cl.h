/*
 * The connectionless service: a user's unit data toward MTP3 and unit data from MTP3 toward the
 * users, relays, returns and notices, the network SAP's transmit queue, class-1 sequence blocks
 * and XUDT segmentation and reassembly.
 *
 * Every entry that takes a message buffer owns it from then on: it ends delivered, queued, sent,
 * returned or freed.
 */
#ifndef SP_CL_H
#define SP_CL_H

#include "sp.h"
#include "sp_ui.h"

/* Message types of the connectionless service. */
enum { SP_MSG_UDT = 9, SP_MSG_UDTS = 10, SP_MSG_XUDT = 17, SP_MSG_XUDTS = 18 };

/* The global counters (spCb.sts.c) and the user SAP's (sap.sts.c), by name. */
enum {
    SP_STS_RFNTASN, SP_STS_RFNTSA, SP_STS_RFNETFAIL, SP_STS_RFNETCONG, SP_STS_RFSSNFAIL,
    SP_STS_RFSSNCONG, SP_STS_RFUNEQUIP, SP_STS_RFHOPVIOLATE, SP_STS_SYNERROR, SP_STS_RFUNKNOWN,
    SP_STS_UDATATX, SP_STS_UDATASRVTX, SP_STS_UDATARX, SP_STS_UDATASRVRX, SP_STS_XUDATATX,
    SP_STS_XUDATASRVTX, SP_STS_XUDATARX, SP_STS_XUDATASRVRX, SP_STS_MSGHAND, SP_STS_MSGLOC,
    SP_STS_GTTREQ, SP_STS_MSGTXC0, SP_STS_MSGTXC1, SP_STS_MSGRXC0, SP_STS_MSGRXC1
};
enum {
    SP_SSTS_OOSREQGR, SP_SSTS_OOSREQDN, SP_SSTS_MSGTXBSS, SP_SSTS_INCONGDISC,
    SP_SSTS_INCONGRTND, SP_SSTS_OUTCONGDISC, SP_SSTS_OUTCONGRTND
};

/* The timer wheels, by their index in spCb.tq. */
enum { SP_TQ_SCLI = 0, SP_TQ_SSN = 1, SP_TQ_SAP = 2, SP_TQ_NSAP = 3, SP_TQ_XUD = 6 };

/* Network SAP status bits. */
enum : U8 { SP_NS_BOUND = 0x01, SP_NS_HOLD = 0x02, SP_NS_GUARD = 0x04, SP_NS_RESTART = 0x80 };

/* One message's context, built on the stack by whoever starts its handling. */
struct SpUdCb {
    SpSapCb *sap;        /* the requesting SAP, or the local destination once found */
    SpNSapCb *nSap;
    spui::SpUDatEvnt *ud;
    U8 flags;
    U8 sls;              /* toward MTP3 */
    U8 user_sls;         /* the user's own (class 1); non-zero overrides */
    U32 dpc;             /* toward MTP3; from the network: the point code addressed */
    U32 opc;             /* toward MTP3; from the network: the sender */
};

/* The layer serves traffic (primary or stand-alone). */
inline bool spActive() { return spCb.runState == 2 || spCb.runState == 3; }
/* The network SAP's next link selection. */
U8 spNextSls(SpNSapCb *nSap);
/* An own point code: the network SAP's or one of a user SAP's. */
bool spIsOwnPc(const SpNSapCb *nSap, U32 pc);
/* Frees *m (a null pointer is left alone) and clears it. */
void spDropMsg(Buffer **m);
/* A debugging text (alarm code 241) when the alarm level is above `above`. */
void spDebug(U8 above, U16 code, const char *fmt, ...);

/* requests of a local user */
void SpUiSptUDatReq(Pst *pst, SpId spId, spui::SpUDatEvnt *ud, Buffer *m);
void SpUiSptUbndReq(Pst *pst, SpId spId, S16 reason);
void SpUiSptSteReq(Pst *pst, SpId spId, U8 aSsn, U8 uStat);
/* the coordinated state change with the backup subsystem: the request (SOR) and the grant (SOG) */
void SpUiSptCordReq(Pst *pst, SpId spId, U8 aSsn);
void SpUiSptCordRsp(Pst *pst, SpId spId, U8 aSsn);
void SpUiSptConReq(Pst *pst, spui::SpConEvnt *ev, Buffer *m); /* refused until connections exist */
void spUiHndlClss0(SpUdCb *ucb, Buffer *m);
void spUiHndlClss1(SpUdCb *ucb, Buffer *m);

/* messages from the network (decoded; m is the data part) */
void spLiHndlClss0(SpUdCb *ucb, Buffer *m);
void spLiHndlClss1(SpUdCb *ucb, Buffer *m);
void spLiHndlUDatSrv(SpUdCb *ucb, Buffer *m);
void spLiHndlBckupSS(SpUdCb *ucb, Buffer *m);

/* UDT, UDTS, XUDT or XUDTS around *data (consumed, *data cleared); null when not encodable. */
Buffer *spEncCLMsg(U8 mType, SpUdCb *ucb, Buffer **data);
/* An encoded message to MTP3, or to the transmit queue while traffic is held; from 1 local
 * origin (user or management), 2 relayed. */
void spDelvUDatDown(SpUdCb *ucb, U8 from, Buffer *m);
void spDrainTxQueue(SpNSapCb *nSap);
/* A message from the network back to its originator (when it asked), as UDTS or XUDTS. */
void spReturnMsg(SpUdCb *ucb, U8 reason, Buffer *m);
/* A local user's request that cannot go: a notice when it asked for a return, else a discard. */
void spHndlStatInd(SpUdCb *ucb, U8 rc, Buffer *m);
/* ---- the sending half of SCCP management */

/* One management message: format (1 SSA, 2 SSP, 3 SST, 4 SOR, 5 SOG, ...) about subsystem assn
 * at apc, to dpc's management from opc's, with the multiplicity indicator smi. */
struct SpMngtCb {
    SpNSapCb *nSap;
    U32 dpc, apc, opc;
    U8 assn, smi, frmt;
};
void spSendMngtMsg(const SpMngtCb *mcb);
/* An SSP about `ssn` at `apc` to `dpc`, from `opc`. */
void spSendSsp(SpNSapCb *nSap, U32 dpc, U32 apc, U32 opc, U8 ssn);
/* Message msg about (aPc, aSsn) to the subsystem's concerned point codes; only when the news
 * comes from the affected node itself (opc == aPc). */
void spBroadcast(SpNSapCb *nSap, U32 opc, U32 aPc, U8 aSsn, U8 smi, U8 msg);
/* A state change to the local users concerned: types 0-2, 6, 7, 16-18 point-code states, 3 and
 * 4 subsystem states (none when from is 1, a user's own change), 19 memory congestion, 48-50
 * the board's role. */
void spLocalBroadcast(U8 type, S16 swtch, U32 apc, U32 opc, U8 ssn, U8 smi, U8 from);
/* An affected point code after what m holds: 2 octets (14 bits) or, with dlen, 3; the count. */
U8 spPkPc(U8 dlen, U32 pc, Buffer *m);

/* timers */
void spStartNSapCbTmr(SpNSapCb *nSap, S16 evnt);
void spRmvNSapTq(SpNSapCb *nSap);
void spNSapCbTmrEvnt(PTR cb, S16 evnt);

/* Unit data to MTP3 by the network SAP's selector (0 and 1 pack; 2 the stub; above 2 refused). */
S16 SpLiSntUDatReq(Pst *pst, SpId spId, Dpc opc, Dpc dpc, SrvInfo sInfo, LnkSel sls, Priority prior,
                   Buffer *m);

/* ---- class-1 sequence blocks */

struct SpSCLIKey {
    struct { S16 sSsn; U8 pad[2]; spcm::ShrtAddrs gtI; } k1; /* up1: a user's flow on GT */
    struct { S16 sSsn; U8 dSsn, pad; U32 dDpc; } k2;          /* up2: a user's flow on SSN */
    struct { U32 sDpc; spcm::ShrtAddrs gtI; } k3;             /* lw1: a network flow on GT */
    struct { U32 sDpc, dDpc, dSsn; } k4;                      /* lw2: a network flow on SSN */
    struct { U32 dDpc; } k5;                                  /* f1: by destination */
    struct { U32 dDpc; U8 dSsn, pad[3]; } k6;                 /* f2: by remote subsystem */
    struct { U8 sSsn, pad[3]; } k7;                           /* f3: by user SAP */
};
static_assert(sizeof(SpSCLIKey) == 116, "the sequencing key area");

struct SpSCLICb {
    HshLstEnt hle[7]; /* up1, up2, lw1, lw2, f1, f2, f3 */
    SpSCLIKey key;
    U8 keyType;       /* 0-3: which of the first four lists holds it */
    U8 sls;
    spcm::SpAddr addr; /* the routed destination of the flow */
    SpTmrCfg tmr;
    CmTimer timers[1];
};

/* The sequence check of a class-1 message: dir 1 a local user's (suId its spId, time its tmr),
 * 2 one from the network (opc its originator). 0 proceed (cdAddr, sCb and sls set), 3, 4, 6, 7,
 * 255, or the translation's own result. */
S16 spCheckSCLI(S16 suId, SpNSapCb *nSap, U32 opc, const spcm::SpAddr *cgAddr,
                spcm::SpAddr *oCdAddr, spcm::SpAddr **cdAddr, U8 time, U8 dir, SpSCLICb **sCb,
                U8 *sls);
void spDelSCLI(SpSCLICb *b); /* stops its timer, unlists and frees it */
/* Ends every flow toward a point code (f1), a remote subsystem (f2) or of a user SAP (f3). */
void spDelSCLIDest(U32 dpc);
void spDelSCLISsn(U32 dpc, U8 ssn);
void spDelSCLISap(S16 spId);
void spSCLICbTmrEvnt(PTR cb, S16 evnt);
void spSCLIRelease(); /* every block freed (configuration's release) */

/* ---- segmentation and reassembly */

void spUiHndlSegData(SpUdCb *ucb, Buffer *m, MsgLen mLen);
void spLiHndlSegData(SpUdCb *ucb, Buffer *m);
void spXUdTmrEvnt(PTR cb, S16 evnt);
/* Every reassembly of a network SAP ends and frees what it held (false: a buffer was not freed). */
bool spXUdReleaseAll(SpNSapCb *nSap);

#endif /* SP_CL_H */
