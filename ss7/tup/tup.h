/*
 * The TUP layer (entity 29): module-wide state, the events of the activation function and of
 * the top dispatcher, the timer wheel, the alarms.
 */
#ifndef TUP_H
#define TUP_H

#include "tup_fsm.h"
#include "tup_mdu.h"
#include "tup_sdu.h"

#include "ss7/ss_rt.h"

namespace tup {

constexpr Ent kEntTup = 29;
constexpr Ent kEntSnt = 21; /* MTP3 or M3UA */

/* Events of the activation function. */
enum : U8 {
    EV_BNDREQ = 4,
    EV_SNT_BNDCFM = 5,
    EV_CONREQ = 12,
    EV_CONRSP = 15,
    EV_SNT_UDATIND = 26,
    EV_RESTOREREQ = 45,
    EV_RESTORERSP = 46,
    EV_CHKPT = 47,
    EV_CNSTREQ = 88,
    EV_RELREQ = 92,
    EV_RELRSP = 95,
    EV_CNTRLREQ = 120,
    EV_SNT_STAIND = 122,
    EV_MDU = TUP_EV_MDU,
    EV_QCONG = 144,
    EV_RUN_FIRST = 208,
    EV_RUN_STARTING = 209,
    EV_RUN_LAST = 212,
    EV_RUN_SHUTDOWN = 213,
    EV_MATE_CONNECTED = 217,
    EV_MATE_ISOLATED = 218
};

/* Events of the top dispatcher. */
enum : U16 {
    LVD_EV_GENOK = 0x100,
    LVD_EV_GENBAD = 0x101,
    LVD_EV_CREATE = 0x501,
    LVD_EV_SDU = 0x810,
    LVD_EV_MDU = 0x811,
    LVD_EV_CHKPT = 0x813,
    LVD_EV_UNEQCHKPT = 0x814,
    LVD_EV_RESTORE = 0x815,
    LVD_EV_RETRYSTART = 0x816,
    LVD_EV_RETRYTMO = 0x817,
    LVD_EV_RESTOREREQ = 0x818,
    LVD_EV_RESTORERSP = 0x819,
    LVD_EV_RESTORECONT = 0x81A,
    LVD_EV_QCONG = 0x81B
};
/* States of the top dispatcher. */
enum : U16 { LVD_UNCONFIGURED = 0x100, LVD_CONFIGURED = 0x101 };


/* traceFlags bits. */
constexpr U32 kTrcProgress = 4; /* progress and trace alarms */
constexpr U32 kTrcError = 16;   /* error alarms */
constexpr U32 kTrcCot = 128;    /* continuity-check alerts */

/* haState. */
enum : U8 { HA_UNKNOWN = 0, HA_STANDALONE = 1, HA_PRIMARY = 2, HA_BACKUP = 3 };

struct TuphamcState {
    U8 haState;
    U8 mcState; /* 1 mate connected, 0 isolated */
};

/* A timer of the wheel, embedded in its owner's private area. */
struct TupTimer {
    U32 id; /* "@tmk" running, "!tmk" stopped or expired */
    U16 tqExpire;
    S16 event;
    U32 cb;
    TupTimer *next;
    FSMCNTXT *cntxt;
};
constexpr U32 kTmrRunning = tag("@tmk");
constexpr U32 kTmrStopped = tag("!tmk");
constexpr U16 kWheelSlots = 512;
struct TupTimerQcp {
    U16 nxtEnt;
    U16 tmrLen;
};

void tupStartTimer(TupTimer *t, U32 ms);
void tupStopTimer(TupTimer *t);
S16 tupTimerNotify(void);
extern TupTimerQcp tupTimerQcp;
extern TupTimer *tupTimerQ[kWheelSlots];

/* A pause-timer entry per remote point code. */
constexpr U16 kPauseEntries = 256;
struct MtpPauseTmrDB {
    U32 opc, dpc;
    U16 value; /* seconds; 0: none */
    TupTimer tmr;
};

/* The dispatcher's private area. */
struct LVDPRIV {
    FSMCNTXT *dpc;
    TupTimer RetTmr;
    U32 lastCirNum;
};

/* Module-wide state. */
extern U8 boardnum;
extern TuphamcState stHaMcState;
extern U8 chkptType;
extern U8 chkptRestoreStatus;
extern Pst stChkptPst;
extern U8 IncsrcEnt, IncsrcInst;
extern U32 traceFlags;
extern U16 usMaxOpcs, usMaxDpcs;
extern U32 ulMaxCircuits;
extern MtpPauseTmrDB stMtpPauseTmrDB[kPauseEntries];
extern U8 stMBufCongLvl;
extern U8 stMbufCongOnsetThresh[4], stMbufCongAbateThresh[4];
extern U8 eventCntForMemChk;
extern U16 predefinedCirGrpCnt;
extern FSMCNTXT *lvdptr_;

/* The tables the general configuration creates: machine pointers, empty until defined. */
struct MachineTable {
    FSMCNTXT **slot;
    U32 count;
};
extern MachineTable usapTbl, nsapTbl;
bool makeTable(MachineTable *t, U32 count);
void freeTable(MachineTable *t);

S16 siActvInit(Ent ent, Inst inst, Region region, Reason reason);
S16 siActvTskNew(Pst *pst, Buffer *mBuf);
void tupMain(void);
/* The module back to its state at load, everything it holds freed (native tests). */
void tupReset(void);

/* User SAP `n`, or none; a number at or above the configured count raises alarm 1. */
FSMCNTXT *getUsap(U32 n);

/* Alarms: `flag` 0 raises always, else only while that traceFlags bit is set. */
void tupAlarm(U32 flag, U16 number, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

/* The dispatcher's class and its table creation and release (the general configuration). */
extern const FSM_STATE_TBL lvdStates;
/* The cells the dispatcher's tables were encoded from, per state (for the table checker). */
struct StateCells {
    U16 state;
    const Cell *cells;
    size_t n;
};
extern const StateCells lvdCells[];
extern const size_t lvdCellCount;
bool tupTablesCreate(const TupGenParms &g);
void tupTablesFree(void);

/* Alarm numbers. */
enum : U16 {
    AL_USAP_RANGE = 1,
    AL_IMPROPER_UNIT = 3845,
    AL_HMI_STARTING = 3982,
    AL_HMI_SHUTDOWN = 3983,
    AL_HMI_CONNECTED = 3984,
    AL_HMI_ISOLATED = 3985,
    AL_CHKPT_NOT_BACKUP = 3986,
    AL_WRONG_RESTORE_REQ = 3987,
    AL_WRONG_RESTORE_RSP = 3988,
    AL_UNEQUIPPED_CHKPT = 3989,
    AL_BACKUP_REJECT = 4063,
    AL_SHORT_UNIT = 4065,
    AL_LONG_PDU = 4066,
    AL_BACKUP_RESTORE = 4072,
    AL_TRACE = 8888
};

/* --- network SAPs ("!lls") --------------------------------------------------------------- */

enum : U16 { LLS_CREATED = 0x600, LLS_DEFINED = 0x601, LLS_BOUND = 0x602, LLS_DEAD = 0x603 };
enum : U16 {
    LLS_EV_INIT = 0x600,
    LLS_EV_DEFINED = 0x601,
    LLS_EV_BINDSENT = 0x603,
    LLS_EV_BINDFAIL = 0x604,
    LLS_EV_DATAIND = 0x610,
    LLS_EV_PAUSE = 0x611,
    LLS_EV_RESUME = 0x612,
    LLS_EV_CONG = 0x613,
    LLS_EV_RUSERUNAV = 0x614,
    LLS_EV_RSTBEGIN = 0x615,
    LLS_EV_RSTEND = 0x616,
    LLS_EV_CONGCEASED = 0x617,
    LLS_EV_OTHERSTA = 0x618,
    LLS_EV_OTHEREV = 0x619,
    LLS_EV_UNEQUIPPED = 0x61A,
    LLS_EV_BNDCFM = 0x61B,
    LLS_EV_PRIMARY = 0x61C,
    LLS_EV_BACKUP = 0x61D,
    LLS_EV_STANDALONE = 0x61E,
    LLS_EV_PAUSETMO = 0x61F,
    LLS_EV_SEND = 0x680,
    LLS_EV_BIND = 0x681
};

constexpr U8 kMaxPdu = 128;

/* A TUP message between a network SAP and the circuit and call machines (task memory only). */
struct TupPdu {
    U32 id; /* "!PDU" */
    S16 ccode;
    U16 fwdEvent;
    struct {
        U8 code;
        S16 sapId;
        U32 opc, dpc;
        U8 priority;
        U16 cic;
        U8 pduLen;
        U8 pdu[kMaxPdu]; /* the heading first */
    } data;
    struct {
        U8 code;
        U16 sapId;
        U32 pc, opc;
        U16 status;
        U8 priority;
    } sta;
};
constexpr U32 kPduTag = tag("!PDU");

struct LLSPRIV {
    FSMCNTXT *uls;
    U32 ulDpc[kPauseEntries], ulOpc[kPauseEntries];
};

/* The CIC in the link selection field and the first TUP octet, both ways. */
void tupPackCic(S16 switchType, U16 cic, U8 *sls, U8 *first);
U16 tupUnpackCic(S16 switchType, U8 sls, U8 first);

FSMCNTXT *getNsap(U32 n);
/* The activation function's SNT events 5, 26 and 122. */
void mtp_receive(Pst *pst, Buffer *m);
extern const FSM_STATE_TBL llsStates;
extern const StateCells llsCells[];
extern const size_t llsCellCount;

/* --- user SAPs ("!uls") -------------------------------------------------------------------- */

enum : U16 { ULS_CREATED = 0x700, ULS_DEFINED = 0x701, ULS_BOUND = 0x702, ULS_DEAD = 0x703 };
enum : U16 {
    ULS_EV_INIT = 0x700,
    ULS_EV_DEFINED = 0x701,
    ULS_EV_BOUND = 0x703,
    ULS_EV_BINDFAIL = 0x704,
    ULS_EV_BNDREQ = 0x705,
    ULS_EV_CONREQ = 0x706,
    ULS_EV_CONRSP = 0x707,
    ULS_EV_CNSTREQ = 0x708,
    ULS_EV_RELREQ = 0x709,
    ULS_EV_RELRSP = 0x70A,
    ULS_EV_CNTRLREQ = 0x70B,
    ULS_EV_UNKNOWN = 0x70C,
    ULS_EV_TASKCONG = 0x70D,
    ULS_EV_TOUSER = 0x780,
    ULS_EV_FROMUSER = 0x781,
    ULS_EV_QCONG = 0x782,
    ULS_EV_MEMCHECK = 0x783
};

struct ULSPRIV {
    U8 dstbd, dstch, srcbd, srcch;
    U16 suId, spId;
};

/* A queue congestion event of the runtime. */
struct TUPCongestionEvnt {
    U32 userKey;
    U8 queueId, congState;
};

/* Turns the SDU into an error indication with `code` and hands it to the user SAP. */
void sendError(U32 code, Buffer *sdu, FSMCNTXT *uls);
extern const FSM_STATE_TBL ulsStates;
extern const StateCells ulsCells[];
extern const size_t ulsCellCount;

/* --- circuits ("!cir") --------------------------------------------------------------------- */

enum : U16 { CIR_CREATED = 0x200, CIR_IDLE = 0x201, CIR_DEAD = 0x219 };
enum : U16 {
    CIR_EV_INIT = 0x200,
    CIR_EV_READY = 0x201,
    CIR_EV_CNTRLREQ = 0x285,
    CIR_EV_DELETE = 0x286,
    CIR_EV_QUIETRESET = 0x287,
    CIR_EV_PDU = 0x380,
    CIR_EV_RELEASEIDLE = 0x428
};
constexpr int kCirTimers = 21; /* t1 ... t19, t25, t25a */
struct CIRPRIV {
    FSMCNTXT *connection, *cir, *uls, *lls;
    U16 spId, suId;
    U32 spInstId, suInstId, circId;
    U16 remBlkFlags, lclBlkFlags;
    TupTimer tmr[kCirTimers];
    U8 RelT18Timeout, waitingBLA, waitingUBA, firstFailure, sentPdu, rcvdPdu;
    U8 locMMask[32], remMMask[32];
};
/* What a circuit is created with: its configuration and the request's SAP and circuit. */
struct CirInit {
    const TupCircCfg *cfg;
    U16 sapId;
    U32 circId;
};

bool initCircuit(U32 n);
void freeCircuits(void);
FSMCNTXT *getCircuit(U32 number);
FSMCNTXT *findCircuit(U32 lpc, U32 rpc, U16 cic);
U32 getInstId(FSMCNTXT *call);
FSMCNTXT *findInstance(U32 number);
void freeInstance(U32 number);
const TupCircCfg *circCfg(FSMCNTXT *cir);
extern const FSM_STATE_TBL cirStates;
extern const StateCells *const cirCells;
extern const size_t cirCellCount;

void removeCircuitNumber(U32 number);

/* --- circuit groups ("!grp") --------------------------------------------------------------- */

enum : U16 { GRP_CREATED = 0x500, GRP_ACTIVE = 0x501, GRP_DEAD = 0x502 };
enum : U16 {
    GRP_EV_INIT = 0x500,
    GRP_EV_READY = 0x501,
    GRP_EV_DIE = 0x502,
    GRP_EV_KIDDIED = 0x510,
    GRP_EV_NOKIDS = 0x511,
    GRP_EV_IDLETMO = 0x512,
    GRP_EV_HBLKREQ = 0x580, /* the seven requests of management, in this order */
    GRP_EV_MBLKREQ = 0x581,
    GRP_EV_SBLKREQ = 0x582,
    GRP_EV_HUBLREQ = 0x583,
    GRP_EV_MUBLREQ = 0x584,
    GRP_EV_SUBLREQ = 0x585,
    GRP_EV_RESREQ = 0x586,
    GRP_EV_HGB = 0x587, /* the received messages, in this order */
    GRP_EV_MGB = 0x588,
    GRP_EV_SGB = 0x589,
    GRP_EV_HBA = 0x58A,
    GRP_EV_MBA = 0x58B,
    GRP_EV_SBA = 0x58C,
    GRP_EV_HGU = 0x58D,
    GRP_EV_MGU = 0x58E,
    GRP_EV_SGU = 0x58F,
    GRP_EV_HUA = 0x590,
    GRP_EV_MUA = 0x591,
    GRP_EV_SUA = 0x592,
    GRP_EV_GRS = 0x593,
    GRP_EV_GRA = 0x594,
    GRP_EV_DELETE = 0x595
};
/* A group's key: compared bytewise as 12 octets. */
struct GrpKey {
    U32 dpc, opc;
    U16 cic;
    U8 range, fill;
};
constexpr int kGrpTimers = 23; /* t20 ... t24, t25, t25a, t26 ... t41 */
/* A group's shared record: its procedure machines, their kept requests and timers. */
struct GRPPRIV {
    FSMCNTXT *uls, *lls;
    FSMCNTXT *ghi, *gho;
    Buffer *hSdu;
    FSMCNTXT *gmi, *gmo;
    Buffer *mSdu;
    FSMCNTXT *gri, *gro;
    Buffer *rSdu;
    FSMCNTXT *gsi, *gso;
    Buffer *sSdu;
    TupTimer tGRP;
    TupTimer tmr[kGrpTimers];
    U8 grpAcksent, grpStartT25, grpStopT25;
    U8 key[12]; /* GrpKey as compared: dpc, opc, cic, range, fill big-endian */
};
constexpr U32 kGrpIdleMs = 30000;
/* The creation record of a group's procedure machine. */
struct GXXPARM {
    U32 id; /* "!gxx" */
    S16 ccode;
    GRPPRIV *priv;
    TupGrpCfg *conf;
    U8 *stat;
};
constexpr U32 kGxxTag = tag("!gxx");
/* A group's procedure machines by kind, in this order. */
enum GrpKid : U8 { KID_GHI, KID_GHO, KID_GMI, KID_GMO, KID_GRI, KID_GRO, KID_GSI, KID_GSO, KID_COUNT };
FSMCNTXT **grpKid(GRPPRIV *v, GrpKid kid);

bool initGroup(U32 maxGroups, const TupGrpCfg &defaults);
void freeGroups(void);
FSMCNTXT *createGroup(U32 groupId, U32 circId, U16 count, U32 altOpc, U32 dpc, U16 cic, U8 range);
FSMCNTXT *findGroup(U32 opc, U32 dpc, U16 cic, U8 range);
FSMCNTXT *getGroup(U32 groupId);
/* Out of its bucket and its slot (the context stays). */
void delGroup(FSMCNTXT *group);
void quietResetGroups(void);
/* A group ended whatever its kind: machines, timers, kept requests, bucket, slot, context. */
void releaseGroup(FSMCNTXT *group);
U32 groupSlots(void); /* the configured number of groups */
const TupGrpCfg &grpCfg(FSMCNTXT *group);
GRPPRIV *grpPriv(FSMCNTXT *group);
/* A group statistics counter (TUP_GRPSTS_RX / _TX offset) up by one. */
void grpCount(FSMCNTXT *group, U32 off);
extern const FSM_STATE_TBL grpStates, ghiStates, gmiStates, gsiStates, ghoStates, gmoStates, gsoStates,
    griStates, groStates;
extern const StateCells grpCells[], ghiCells[], gmiCells[], gsiCells[], ghoCells[], gmoCells[], gsoCells[];
extern const StateCells griCells[], groCells[];
extern const size_t grpCellCount, gxiCellCount, gxoCellCount, griCellCount, groCellCount;

/* --- management operations, each the result code of a request ----------------------------- */

struct MgmtReq {
    FSMCNTXT *lvd;
    Buffer *m;
    U8 *wire;           /* the unit's image; handlers write their answer's data into it */
    TupMduFields f;
    bool dataChanged;   /* the image's data goes back into the buffer */
};
inline U8 *reqData(MgmtReq &r) { return r.wire + TUP_MDU_WIRE(TUP_MDU_DATA); }
/* A SAP's machine of class `cls` made from the request into `t`'s slot sapId (named PREFIX
 * and the number): `outOfRange` past the table, 6 when the slot is taken, 1 without memory. */
S16 defineSap(MgmtReq &r, MachineTable &t, U32 cls, const char *prefix, S16 outOfRange);
/* A machine's statistics area of `len` octets into the answer, cleared by a statistics reset;
 * `missing` when there is no machine. */
S16 statsOut(MgmtReq &r, FSMCNTXT *m, U32 len, S16 missing);
S16 nsapDefine(MgmtReq &r);
S16 nsapGet(MgmtReq &r);
S16 nsapStats(MgmtReq &r);
S16 nsapTrace(MgmtReq &r);
S16 usapDefine(MgmtReq &r);
S16 usapGet(MgmtReq &r);
S16 usapStats(MgmtReq &r);
S16 cirDefine(MgmtReq &r);
S16 cirGet(MgmtReq &r);
S16 cirStatus(MgmtReq &r);
S16 cirStats(MgmtReq &r);
S16 cirBlock(MgmtReq &r);
S16 cirUnblock(MgmtReq &r);
S16 cirReset(MgmtReq &r);
S16 cirDelete(MgmtReq &r);
S16 quietReset(MgmtReq &r);
S16 grpGet(MgmtReq &r);
S16 grpStatus(MgmtReq &r);
S16 grpStats(MgmtReq &r);
S16 grpDelete(MgmtReq &r);
S16 grpManage(MgmtReq &r); /* block, unblock (of the three kinds) and reset */

} // namespace tup

#endif /* TUP_H */
