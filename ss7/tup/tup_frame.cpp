/*
 * The TUP module frame: registration of entity 29 with its 100 ms tick, the module-wide state,
 * and the activation function that takes every message and event of the layer, runs the
 * memory check every 20 activations and hands each to the machine that owns it.
 */
#include "tup.h"

#include "rko/fmt.h"

#include <stdarg.h>
#include <string.h>

namespace tup {

U8 boardnum;
TuphamcState stHaMcState;
U8 chkptType;
U8 chkptRestoreStatus;
Pst stChkptPst;
U8 IncsrcEnt, IncsrcInst;
U32 traceFlags;
U16 usMaxOpcs, usMaxDpcs;
U32 ulMaxCircuits;
MtpPauseTmrDB stMtpPauseTmrDB[kPauseEntries];
U8 stMBufCongLvl;
U8 stMbufCongOnsetThresh[4] = {20, 15, 10, 0};
U8 stMbufCongAbateThresh[4] = {0, 25, 17, 12};
U8 eventCntForMemChk;
U16 predefinedCirGrpCnt;
FSMCNTXT *lvdptr_;

namespace {

constexpr U8 kMemCheckEvery = 20;

void recordSender(const Pst *pst)
{
    IncsrcEnt = pst->srcEnt;
    IncsrcInst = pst->srcInst;
}

void drop(Buffer *m)
{
    if (m != nullptr)
        SPutMsg(m);
}

// To the dispatcher, which exists from the first management request on; before it nothing is
// there to take the message.
void toDispatcher(U16 event, Buffer *m)
{
    if (lvdptr_ == nullptr) {
        drop(m);
        return;
    }
    fsmEvent(event, m, lvdptr_);
}

// A management data unit's length on the wire (the event octet, taken by the runtime, and the
// content after it). One too short for its header is dropped; one short of the whole record
// is answered 11 at full length and nothing else is done with it.
bool wholeUnit(Buffer *m)
{
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    U32 wire = static_cast<U32>(len) + 1;
    if (wire >= TUP_MDU_WIRE_LEN)
        return true;
    if (wire < TUP_MDU_WIRE(TUP_MDU_HDR_END)) {
        tupAlarm(0, AL_SHORT_UNIT, "Management data unit too short for its header: %u octets",
                 static_cast<unsigned>(wire));
        SPutMsg(m);
        return false;
    }
    static const Data zeros[TUP_MDU_WIRE_LEN] = {};
    if (SAddPstMsgMult(zeros, static_cast<MsgLen>(TUP_MDU_WIRE_LEN - wire), m) != ROK) {
        SPutMsg(m);
        return false;
    }
    U8 cc[2] = {0, TUP_CC_UNSUPPORTED};
    SRepMsg(cc[0], m, TUP_MDU_WIRE(TUP_MDU_CCODE) - 1);
    SRepMsg(cc[1], m, TUP_MDU_WIRE(TUP_MDU_CCODE));
    Pst p;
    memset(&p, 0, sizeof p);
    p.dstEnt = IncsrcEnt;
    p.dstInst = IncsrcInst;
    p.srcEnt = kEntTup;
    p.srcInst = boardnum;
    p.event = TUP_EV_MDU;
    SPstTsk(&p, m);
    return false;
}

void managementUnit(const Pst *pst, Buffer *m)
{
    if (lvdptr_ == nullptr)
        fsmcreate(nullptr, tag("!lvd"), "lvd", nullptr);
    recordSender(pst);
    if (m == nullptr || !wholeUnit(m))
        return;
    toDispatcher(LVD_EV_MDU, m);
}

// The user's requests other than the bind: refused while this board is the backup.
void userRequest(const Pst *pst, Buffer *m)
{
    if (stHaMcState.haState == HA_BACKUP) {
        tupAlarm(0, AL_BACKUP_REJECT, "BACKUP: Data indications and Data requests rejected ");
        drop(m);
        return;
    }
    recordSender(pst);
    toDispatcher(LVD_EV_SDU, m);
}

void mateConnected()
{
    tupAlarm(kTrcProgress, AL_HMI_CONNECTED, "HMI Connected Indication ");
    if (stHaMcState.haState == HA_BACKUP && stHaMcState.mcState == 0 && chkptType == 1) {
        tupAlarm(kTrcProgress, AL_BACKUP_RESTORE, "Starting a Backup Restore");
        toDispatcher(LVD_EV_RESTORE, nullptr);
    }
    stHaMcState.mcState = 1;
}

// Every event-th activation user SAP 0 measures the message memory and reloads the count;
// without it the count wraps and the next check comes 256 activations later.
void memoryCheck()
{
    if (--eventCntForMemChk != 0)
        return;
    FSMCNTXT *usap0 = getUsap(0);
    if (usap0 != nullptr)
        fsmEvent(ULS_EV_MEMCHECK, nullptr, usap0);
}

void dispatch(Pst *pst, Buffer *m)
{
    switch (pst->event) {
    case EV_BNDREQ:
        recordSender(pst);
        toDispatcher(LVD_EV_SDU, m);
        return;
    case EV_CONREQ: case EV_CONRSP: case EV_CNSTREQ: case EV_RELREQ: case EV_RELRSP:
    case EV_CNTRLREQ:
        userRequest(pst, m);
        return;
    case EV_SNT_BNDCFM: case EV_SNT_UDATIND: case EV_SNT_STAIND:
        mtp_receive(pst, m);
        return;
    case EV_MDU:
        managementUnit(pst, m);
        return;
    case EV_QCONG:
        toDispatcher(LVD_EV_QCONG, m);
        return;
    case EV_RESTOREREQ:
        if (stHaMcState.haState == HA_PRIMARY && stHaMcState.mcState == 1) {
            toDispatcher(LVD_EV_RESTOREREQ, m);
            return;
        }
        tupAlarm(kTrcError, AL_WRONG_RESTORE_REQ,
                 "Error:Received wrong restore request or retry restore request");
        drop(m);
        return;
    case EV_RESTORERSP:
        if (stHaMcState.haState == HA_BACKUP) {
            toDispatcher(LVD_EV_RESTORERSP, m);
            return;
        }
        tupAlarm(kTrcError, AL_WRONG_RESTORE_RSP, "Error:Received wrong restore update response, Dump it");
        drop(m);
        return;
    case EV_CHKPT:
        if (stHaMcState.haState == HA_BACKUP) {
            toDispatcher(LVD_EV_CHKPT, m);
            return;
        }
        tupAlarm(kTrcError, AL_CHKPT_NOT_BACKUP, "Error:Chkpt Not Backup  - Drop Msg");
        drop(m);
        return;
    case EV_RUN_STARTING:
        tupAlarm(kTrcProgress, AL_HMI_STARTING, "HMI starting Indication");
        drop(m);
        return;
    case EV_RUN_SHUTDOWN:
        tupAlarm(kTrcProgress, AL_HMI_SHUTDOWN, "HMI Shutdown Indication ");
        drop(m);
        return;
    case EV_MATE_CONNECTED:
        mateConnected();
        drop(m);
        return;
    case EV_MATE_ISOLATED:
        tupAlarm(kTrcProgress, AL_HMI_ISOLATED, "HMI Isolated Indication ");
        stHaMcState.mcState = 0;
        drop(m);
        return;
    default:
        break;
    }
    if (pst->event >= EV_RUN_FIRST && pst->event <= EV_RUN_LAST) { /* no effect */
        drop(m);
        return;
    }
    char t[64];
    rko_snformat(t, sizeof t, "siActvTskNew() Failed, invalid event %d\n", pst->event);
    SPrint(t);
    drop(m);
}

} // namespace

void tupAlarm(U32 flag, U16 number, const char *fmt, ...)
{
    if (flag != 0 && (traceFlags & flag) == 0)
        return;
    char t[160];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(t, sizeof t, fmt, ap);
    va_end(ap);
    sendAlarm(t, number);
}

FSMCNTXT *getUsap(U32 n)
{
    if (n >= usapTbl.count) {
        tupAlarm(0, AL_USAP_RANGE, "User SAP ID exceeds MAX_SAPS defined in the configuration: [%d]",
                 static_cast<int>(n));
        return nullptr;
    }
    return usapTbl.slot[n];
}

S16 siActvInit(Ent, Inst inst, Region, Reason)
{
    boardnum = inst;
    return ROK;
}

void tupMain(void)
{
    stMBufCongLvl = 0;
    eventCntForMemChk = kMemCheckEvery;
    predefinedCirGrpCnt = 0;
    stHaMcState.haState = HA_UNKNOWN;
    chkptType = 0;
    memset(&stChkptPst, 0, sizeof stChkptPst);
    stChkptPst.dstProcId = PROCIDMATE;
    stChkptPst.srcProcId = PROCIDMATE;
    stChkptPst.dstEnt = kEntTup;
    stChkptPst.srcEnt = kEntTup;
}

S16 siActvTskNew(Pst *pst, Buffer *mBuf)
{
    memoryCheck();
    dispatch(pst, mBuf);
    SExitTsk();
    return ROK;
}

void tupReset(void)
{
    if (lvdptr_ != nullptr) {
        fsmdestroy(lvdptr_);
        lvdptr_ = nullptr;
    }
    tupTablesFree();
    boardnum = 0;
    stHaMcState = {};
    chkptType = chkptRestoreStatus = 0;
    memset(&stChkptPst, 0, sizeof stChkptPst);
    IncsrcEnt = IncsrcInst = 0;
    traceFlags = 0;
    usMaxOpcs = usMaxDpcs = 0;
    ulMaxCircuits = 0;
    memset(stMtpPauseTmrDB, 0, sizeof stMtpPauseTmrDB);
    stMBufCongLvl = 0;
    eventCntForMemChk = 0;
    predefinedCirGrpCnt = 0;
    memset(tupTimerQ, 0, sizeof tupTimerQ);
    tupTimerQcp = {0, kWheelSlots};
}

} // namespace tup

#define TUP_HOOK extern "C" __attribute__((visibility("default")))

TUP_HOOK S16 rkowrap_init(U32 board, U32)
{
    defPrefix = 512;
    SPrint("Registering TUP Layer\n");
    Inst inst = static_cast<Inst>(board);
    S16 r = SRegInit(tup::kEntTup, inst, tup::siActvInit);
    if (r != ROK)
        SError(0, r);
    r = SRegTsk(tup::kEntTup, inst, SS_TT_QZMON | 1, 0, tup::siActvTskNew);
    if (r != ROK)
        SError(0, r);
    r = SRegTmr(tup::kEntTup, inst, 1, tup::tupTimerNotify);
    if (r != ROK)
        SError(0, r);
    tup::tupMain();
    return ROK;
}

/* The layer has no error texts of its own. */
TUP_HOOK const char *rkowrap_emsg(U32, Reason) { return nullptr; }

TUP_HOOK S16 rkowrap_nmg(void) { return 0; }
