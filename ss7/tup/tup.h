/*
 * The TUP layer (entity 29): module-wide state, the events of the activation function and of
 * the top dispatcher, the timer wheel, the alarms.
 */
#ifndef TUP_H
#define TUP_H

#include "tup_fsm.h"
#include "tup_mdu.h"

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

/* The memory check, an event of user SAP 0. */
constexpr U16 ULS_EV_MEMCHECK = 0x783;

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
extern U8 eventCntForMemChk;
extern U16 predefinedCirGrpCnt;
extern FSMCNTXT *lvdptr_;

/* The tables the general configuration creates: machine pointers, empty until defined. */
struct MachineTable {
    FSMCNTXT **slot;
    U32 count;
};
extern MachineTable usapTbl, nsapTbl, grpTbl, cirTbl;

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
    AL_BACKUP_RESTORE = 4072,
    AL_TRACE = 8888
};

} // namespace tup

#endif /* TUP_H */
