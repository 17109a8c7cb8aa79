/* Circuit supervision: local and remote maintenance blocking, unblocking and reset of one
 * circuit. The two blocking machines are independent tables of event by state (lBlkState ours,
 * rBlkState the far end's); cirBlkState keeps the bits the circuit state indicator reports. A
 * state outside a machine is logged with the procedure's number and changes nothing. */
#include "si_con.h"
#include "si_sup.h"

#include <stdio.h>
#include <string.h>

namespace {

/* status events to the user */
constexpr U8 kStRmtBlk = 20, kStLocBlkAck = 21, kStRmtUnblk = 22, kStLocUnblkAck = 23,
             kStReset = 24, kStLayerReset = 38;
constexpr U32 kOptBlaUnblocks = 0x10000;

// Gives ROK, so a message or request in an invalid state does not look like a failure to the
// caller.
S16 badState(ErrCode n, const SiCirCb *cir, const char *text)
{
    SLogError(4, n, static_cast<Reason>(cir->cfg.cirId), text);
    return ROK;
}

void callEvent(SiCirCb *cir, U8 ev)
{
    if (cir->siCon != nullptr)
        siActDat(cir->cfg.cirId, cir->siCon, ev);
}

/* the far end's acknowledgement came although nothing was asked while an incoming call is being
 * answered on the circuit: the circuit is reset */
bool resetOnUnexpected(SiCirCb *cir, const char *what, S16 t1, S16 t2)
{
    SiCon *con = cir->siCon;
    // Applies only if the call's incoming leg is on this very circuit and in state 2. On false the
    // caller decides: a BLA goes on to blaUnexpected, a UBA is ignored.
    if (con == nullptr || con->incC.cirId != cir->cfg.cirId || con->incC.conState != 2)
        return false;
    char line[96];
    sprintf(line, "Unexpected %s received for CIC %u, Resetting the circuit\n", what,
            static_cast<unsigned>(cir->cfg.cic));
    SPrint(line);
    siStopCirTmr(t1, cir);
    siStopCirTmr(t2, cir);
    siGenCirEvnt(cir, kStLayerReset);
    siCirResReq(cir);
    return true;
}

/* local unblocking: UBL under T14 and T15; bit 0x01 stays until the UBA */
void sendUnblock(SiCirCb *cir)
{
    // T12 and T13 belong to the BLO and would repeat it in the middle of the unblocking. T14 and
    // T15 are stopped too, so that a repeated request starts them afresh.
    siStopCirTmr(SI_CT_T12, cir);
    siStopCirTmr(SI_CT_T13, cir);
    siStopCirTmr(SI_CT_T14, cir);
    siStopCirTmr(SI_CT_T15, cir);
    siStartCirTmr(SI_CT_T14, cir);
    siStartCirTmr(SI_CT_T15, cir);
    cir->lBlkState = SI_LBLK_WAIT_UBA;
    siCirCount(cir, SI_CS_UBL);
    cir->transient = TRUE;
    siGenCirMsg(cir, SI_MT_UBL);
}

void sendBlo(SiCirCb *cir)
{
    siCirCount(cir, SI_CS_BLO);
    siGenCirMsg(cir, SI_MT_BLO);
}

/* ---- local blocking: this exchange's BLO and UBL, the far end's BLA and UBA */

void nothing(SiCirCb *) {}

// Also runs from BLOCKED, where it sends a new BLO, and from WAIT_UBA, where it overtakes the
// unblocking; that is why T14 and T15 are stopped. The maintenance bit is set now, not when the
// BLA arrives, so siCirRes sees the blocking even while it is unacknowledged.
void block(SiCirCb *cir)
{
    cir->cirBlkState |= SI_LOC_MAINT;
    cir->lBlkState = SI_LBLK_WAIT_BLA;
    siStopCirTmr(SI_CT_T14, cir);
    siStopCirTmr(SI_CT_T15, cir);
    siStartCirTmr(SI_CT_T12, cir);
    siStartCirTmr(SI_CT_T13, cir);
    sendBlo(cir);
    cir->transient = TRUE;
    callEvent(cir, SI_CE_BLOCKED);
}

// A repeated BLA changes no state and is not reported to the user again.
void blaAgain(SiCirCb *cir)
{
    siStopCirTmr(SI_CT_T12, cir);
    siStopCirTmr(SI_CT_T13, cir);
}

// The normal end of block(): the user learns of the blocking here. The maintenance bit was set
// when the BLO went out.
void blaAcked(SiCirCb *cir)
{
    cir->lBlkState = SI_LBLK_BLOCKED;
    cir->transient = FALSE;
    siStopCirTmr(SI_CT_T12, cir);
    siStopCirTmr(SI_CT_T13, cir);
    siGenCirEvnt(cir, kStLocBlkAck);
}

/* a BLA while unblocking, or unasked: ANSI (or with the option) the far end missed our
 * unblocking and it goes again; otherwise only printed */
void blaUnexpected(SiCirCb *cir)
{
    S16 sw = cir->swtch;
    if (sw == SI_SW_ANSI88 || sw == SI_SW_ANSI92 || sw == SI_SW_ANSI95 ||
        (siCp.options & kOptBlaUnblocks) != 0) {
        sendUnblock(cir);
        return;
    }
    char line[64];
    sprintf(line, "Unexpected BLA received for CIC %u\n", static_cast<unsigned>(cir->cfg.cic));
    SPrint(line);
    siStopCirTmr(SI_CT_T12, cir);
    siStopCirTmr(SI_CT_T13, cir);
}

void blaUnasked(SiCirCb *cir)
{
    if (!resetOnUnexpected(cir, "BLA", SI_CT_T12, SI_CT_T13))
        blaUnexpected(cir);
}

// Clears our maintenance bit alone, so a circuit the far end has blocked as well keeps
// SI_RMT_MAINT and stays blocked from that side.
void ubaAcked(SiCirCb *cir)
{
    cir->transient = FALSE;
    cir->lBlkState = SI_LBLK_NONE;
    cir->cirBlkState &= static_cast<U8>(~SI_LOC_MAINT);
    siStopCirTmr(SI_CT_T14, cir);
    siStopCirTmr(SI_CT_T15, cir);
    siGenCirEvnt(cir, kStLocUnblkAck);
}

/* a UBA while blocked or blocking: the blocking is asked again */
void ubaReblock(SiCirCb *cir) { (void)siCirBlkReq(cir, nullptr); }

void ubaUnasked(SiCirCb *cir) { (void)resetOnUnexpected(cir, "UBA", SI_CT_T14, SI_CT_T15); }

/* ---- remote blocking: the far end's BLO and UBL, the user's responses */

void bloAgain(SiCirCb *cir) { siGenCirMsg(cir, SI_MT_BLA); } /* repeated, not counted */

// No BLA goes out yet. The user is asked first, and its response reaches blkRspBla, which sends
// it. Coming from WAIT_UBL_RSP, a new BLO overrides the pending unblocking.
void bloAsk(SiCirCb *cir)
{
    cir->rBlkState = SI_RBLK_WAIT_BLK_RSP;
    cir->cirBlkState |= SI_RMT_MAINT;
    siGenCirEvnt(cir, kStRmtBlk);
}

// The far end repeats its BLO while the user has not answered: the question is put again and the
// state stays.
void askBlk(SiCirCb *cir) { siGenCirEvnt(cir, kStRmtBlk); }

// Nothing is blocked, so the UBA goes back at once without asking the user, which lets the far end
// stop repeating.
void ublNotBlocked(SiCirCb *cir)
{
    siCirCount(cir, SI_CS_UBA);
    siGenCirMsg(cir, SI_MT_UBA);
}

// SI_RMT_MAINT stays set until the user agrees, so the circuit still counts as blocked. If the UBL
// overtakes an unanswered blocking question, this question replaces it.
void ublAsk(SiCirCb *cir)
{
    cir->rBlkState = SI_RBLK_WAIT_UBL_RSP;
    siGenCirEvnt(cir, kStRmtUnblk);
}

void askUbl(SiCirCb *cir) { siGenCirEvnt(cir, kStRmtUnblk); }

// The call is told after the BLA has gone out, and only now, not when the BLO arrived.
void blkRspBla(SiCirCb *cir)
{
    cir->rBlkState = SI_RBLK_BLOCKED;
    siCirCount(cir, SI_CS_BLA);
    siGenCirMsg(cir, SI_MT_BLA);
    callEvent(cir, SI_CE_BLOCKED);
}

/* the user keeps the blocking that an unblocking asked it to end */
void blkRspKeep(SiCirCb *cir) { cir->rBlkState = SI_RBLK_BLOCKED; }

// Ends the far end's blocking: the bit and the state are cleared together, and only then is the
// UBL answered.
void ublRspUba(SiCirCb *cir)
{
    cir->cirBlkState &= static_cast<U8>(~SI_RMT_MAINT);
    cir->rBlkState = SI_RBLK_NONE;
    siCirCount(cir, SI_CS_UBA);
    siGenCirMsg(cir, SI_MT_UBA);
}

/* still blocked at the far end's wish: the user is asked again */
void ublRspReask(SiCirCb *cir)
{
    cir->rBlkState = SI_RBLK_WAIT_BLK_RSP;
    siGenCirEvnt(cir, kStRmtBlk);
}

} // namespace

// clang-format off
const SiCirCell siLocBlkTbl[SI_LOC_EVENTS][SI_LOC_STATES] = {
    //              NONE           BLOCKED        WAIT_BLA       WAIT_UBA
    /* BLKREQ */  {block,         block,         nothing,       block},
    /* UBLREQ */  {sendUnblock,   sendUnblock,   sendUnblock,   nothing},
    /* BLA */     {blaUnasked,    blaAgain,      blaAcked,      blaUnexpected},
    /* UBA */     {ubaUnasked,    ubaReblock,    ubaReblock,    ubaAcked},
};
// Indexed by event, then state, so rows and columns must keep the order of their constants. A full
// round: BLO in NONE asks the user, BLKRSP sends BLA and gives BLOCKED, UBL asks again, UBLRSP
// sends UBA and returns to NONE.
const SiCirCell siRmtBlkTbl[SI_RMT_EVENTS][SI_RMT_STATES] = {
    //              NONE           BLOCKED        WAIT_BLK_RSP   WAIT_UBL_RSP
    /* BLO */     {bloAsk,        bloAgain,      askBlk,        bloAsk},
    /* UBL */     {ublNotBlocked, ublAsk,        ublAsk,        askUbl},
    /* BLKRSP */  {nothing,       nothing,       blkRspBla,     blkRspKeep},
    /* UBLRSP */  {nothing,       ublRspReask,   nothing,       ublRspUba},
};
// clang-format on

namespace {

/* A state outside the machine is logged with the procedure's own number and text. */
struct BadState {
    ErrCode err;
    const char *text;
};
// Rows follow the event order of siLocBlkTbl, since local() uses the same ev for both.
const BadState kLocBad[SI_LOC_EVENTS] = {
    {464, "siCirBlkReq() Failed, invalid circuit state"},
    {466, "siCirUnBlkReq() Failed, invalid circuit state"},
    {461, "siCirBlkAck() Failed, invalid circuit state"},
    {463, "siCirUnBlkAck() Failed, invalid circuit state"}};
const BadState kRmtBad[SI_RMT_EVENTS] = {
    {460, "siCirBlk() Failed, invalid circuit state"},
    {462, "siCirUnblk() Failed, invalid circuit state"},
    {465, "siCirBlkRsp() Failed, invalid circuit state"},
    {467, "siCirUnBlkRsp() Failed, invalid circuit state"}};

// The state is checked before it is used as a column, as a value beyond the table would call
// through a stray pointer.
S16 local(SiCirCb *cir, U8 ev)
{
    if (cir->lBlkState >= SI_LOC_STATES)
        return badState(kLocBad[ev].err, cir, kLocBad[ev].text);
    siLocBlkTbl[ev][cir->lBlkState](cir);
    return ROK;
}

S16 remote(SiCirCb *cir, U8 ev)
{
    if (cir->rBlkState >= SI_RMT_STATES)
        return badState(kRmtBad[ev].err, cir, kRmtBad[ev].text);
    siRmtBlkTbl[ev][cir->rBlkState](cir);
    return ROK;
}

S16 siCirBlkRsp(SiCirCb *cir, SiAllPdus *) { return remote(cir, SI_RMT_BLKRSP); }
S16 siCirUnBlkRsp(SiCirCb *cir, SiAllPdus *) { return remote(cir, SI_RMT_UBLRSP); }

// Counted before the state is looked at, so a BLO in an invalid state is counted too. Adding
// SI_CS_RX selects the received counter instead of the sent one.
S16 siCirBlk(SiCirCb *cir, SiAllPdus *)
{
    siCirCount(cir, SI_CS_RX + SI_CS_BLO);
    return remote(cir, SI_RMT_BLO);
}

S16 siCirUnBlk(SiCirCb *cir, SiAllPdus *)
{
    siCirCount(cir, SI_CS_RX + SI_CS_UBL);
    return remote(cir, SI_RMT_UBL);
}

S16 siCirBlkAck(SiCirCb *cir, SiAllPdus *)
{
    siCirCount(cir, SI_CS_RX + SI_CS_BLA);
    return local(cir, SI_LOC_BLA);
}

S16 siCirUnBlkAck(SiCirCb *cir, SiAllPdus *)
{
    siCirCount(cir, SI_CS_RX + SI_CS_UBA);
    return local(cir, SI_LOC_UBA);
}

/* blocking of one BICC circuit is a group blocking of range 1 marking only it */
SiAllPdus biccPdu;

// Handles the far end's RSC. Our own maintenance blocking survives it and is announced again,
// while the far end's blocking is dropped. The RLC leaves after that announcement, except for
// JNTT, where it leaves before.
S16 siCirRes(SiCirCb *cir, SiAllPdus *)
{
    siCirCount(cir, SI_CS_RX + SI_CS_RSC);
    bool jntt = cir->swtch == SI_SW_JNTT;
    if (cir->siCon != nullptr) {
        cir->siCon->resDir = 1;
        callEvent(cir, SI_CE_RESET);
    } else {
        cir->calProcStat = 12;
    }
    if (jntt) {
        siGenRelCMsg(cir);
        siGenCirEvnt(cir, kStReset);
    }
    S16 res = ROK;
    if (cir->cirBlkState & SI_LOC_MAINT) {
        if (!siIsBicc(cir->swtch)) {
            // If the blocking was acknowledged, it is asked anew and awaits a BLA under T12 and
            // T13. If a BLA is already awaited, those timers are running and only the BLO is
            // repeated.
            if (cir->lBlkState == SI_LBLK_BLOCKED) {
                siStartCirTmr(SI_CT_T12, cir);
                siStartCirTmr(SI_CT_T13, cir);
                cir->lBlkState = SI_LBLK_WAIT_BLA;
                sendBlo(cir);
            } else if (cir->lBlkState == SI_LBLK_WAIT_BLA) {
                sendBlo(cir);
            }
        } else if (cir->lBlkState == SI_LBLK_BLOCKED || cir->lBlkState == SI_LBLK_WAIT_BLA) {
            // The PDU is static and used again for each reset, so leftovers of the previous one
            // are cleared.
            memset(&biccPdu, 0, sizeof biccPdu);
            SiCirGrpBlk &b = biccPdu.m.cirGrpBlk;
            b.cgsmti.eh.pres = 1;
            b.cgsmti.typeInd.pres = 1;
            b.cgsmti.typeInd.val = 0; /* maintenance */
            b.rangStat.eh.pres = 1;
            b.rangStat.range.pres = 1;
            b.rangStat.range.val = 1;
            b.rangStat.status.pres = 1;
            b.rangStat.status.len = 1;
            b.rangStat.status.val[0] = 0x01;
            if (siCirGrBlkReq(cir, &biccPdu) != ROK) {
                SLogError(4, 456, static_cast<Reason>(cir->cfg.cirId),
                          "siCirRes(): CGB send failed");
                // The failure is kept for the return value; the RLC and the clean-up below still
                // have to happen.
                res = RFAILED;
            }
        }
    }
    if (!jntt) {
        siGenRelCMsg(cir);
        siGenCirEvnt(cir, kStReset);
    }
    // Only the two remote bits go. With local and remote maintenance both set, the local one
    // remains.
    cir->cirBlkState &= static_cast<U8>(~(SI_RMT_MAINT | SI_RMT_HW));
    cir->rBlkState = SI_RBLK_NONE;
    // A reset from the far end shows that the circuit exists there after all, so the mark is
    // removed, local blocking is forgotten and an alarm is raised.
    if (cir->unequipped) {
        cir->transient = FALSE;
        cir->unequipped = FALSE;
        cir->lBlkState = SI_LBLK_NONE;
        siGenAlarm(cir->cfg.cirId, 52);
    }
    return res;
}

} // namespace

// For BICC nothing is sent and the result is still ROK; siCirRes therefore goes through the group
// blocking for such circuits.
S16 siCirBlkReq(SiCirCb *cir, SiAllPdus *)
{
    if (siIsBicc(cir->swtch)) {
        SLogError(4, 456, static_cast<Reason>(cir->cfg.cirId),
                  "siCirBlkReq() Failed, Service Unavailable");
        return ROK;
    }
    return local(cir, SI_LOC_BLKREQ);
}

S16 siCirUnBlkReq(SiCirCb *cir, SiAllPdus *)
{
    if (siIsBicc(cir->swtch)) {
        SLogError(4, 454, static_cast<Reason>(cir->cfg.cirId),
                  "siCirUnBlkReq() Failed, Service Unavailable");
        return ROK;
    }
    return local(cir, SI_LOC_UBLREQ);
}

// Our own reset. The circuit's timers stop first, even if the function then fails for want of a
// SAP or memory.
S16 siCirResReq(SiCirCb *cir)
{
    siStopCirTmrs(cir);
    SiCon *con = cir->siCon;
    // An idle circuit gets an outgoing call instance to carry the reset. conPrcs 1 marks that leg
    // as in use, so clearLeg and siDropCirCall treat it as a live call.
    if (con == nullptr) {
        SiCb *u = siGetCbPtr(cir->swtch);
        SiCb *n = u != nullptr ? siGetMCbPtr(u->sapCfg.swtch) : nullptr;
        con = n != nullptr ? siGetCon(cir, u, 1) : nullptr;
        if (con == nullptr)
            return RFAILED;
        con->mCallCb = n;
        con->tCallCb = u;
        con->outC.conPrcs = 1;
    }
    // 2 marks a reset from this side, where siCirRes sets 1 for one that came in. It must be set
    // before the event is passed to the call.
    con->resDir = 2;
    siActDat(cir->cfg.cirId, con, SI_CE_RESET);
    if (cir->flwCntrl || cir->rmtUsrUnav)
        return ROK; /* the destination cannot be reached: the blocking stays as it is */
    siCirCount(cir, SI_CS_RSC);
    siGenCirMsg(cir, SI_MT_RSC);
    // Unlike a received RSC, our own also gives up the local blocking: all four bits and both
    // state machines go back to unblocked.
    cir->cirBlkState &= static_cast<U8>(~(SI_LOC_MAINT | SI_RMT_MAINT | SI_LOC_HW | SI_RMT_HW));
    cir->calProcStat = 0;
    cir->lBlkState = SI_LBLK_NONE;
    cir->rBlkState = SI_RBLK_NONE;
    cir->transient = FALSE;
    return ROK;
}

namespace {
S16 resReq(SiCirCb *cir, SiAllPdus *) { return siCirResReq(cir); }
} // namespace

// The index is the code less 20, and siStaReqCirPath relies on the same order: 20 is the block
// request, 24 the reset request, 29 the received RSC.
const SiCirPrcFn siCirProc[10] = {siCirBlkReq, siCirBlkRsp,  siCirUnBlkReq, siCirUnBlkRsp,
                                  resReq,      siCirBlk,     siCirBlkAck,   siCirUnBlk,
                                  siCirUnBlkAck, siCirRes};

S16 siCirProcReq(SiCirCb *cir, U8 code, SiAllPdus *pdu)
{
    if (code < 20 || code > 29) {
        SLogError(4, 457, code, "siCirProc() Failed, invalid code");
        return ROK;
    }
    return siCirProc[code - 20](cir, pdu);
}

// Events are dropped without a trace while the destination is unreachable or if the variant has no
// SAP. The flag is FALSE for a layer reset and TRUE for the others.
void siGenCirEvnt(SiCirCb *cir, U8 eventType)
{
    if (cir->rmtUsrUnav || cir->flwCntrl)
        return;
    SiCb *u = siGetCbPtr(cir->swtch);
    if (u == nullptr)
        return;
    SiUiSitStaInd(&u->pst, u->suId, 0, 0, cir->cfg.cirId, eventType != kStLayerReset ? TRUE : FALSE,
                  eventType, nullptr);
}

void siDropCirCall(SiCirCb *cir)
{
    SiCon *con = cir->siCon;
    if (con == nullptr)
        return;
    siStopTmrs(&siConTqCp, siConTq, con->timers);
    if (con->incC.conPrcs) {
        // Zeroed because clearLeg would otherwise return without doing anything. The clearing may
        // free con, so it is not used after this branch.
        con->incC.relResp = 0;
        siClearIncCon(con);
    } else if (con->outC.conPrcs) {
        con->outC.relResp = 0;
        siClearOutCon(con);
    }
    siGenCirEvnt(cir, kStLayerReset);
    cir->calProcStat = 12;
}

S16 siGenCirMsg(SiCirCb *cir, U8 msgType)
{
    SiCb *n = siGetMCbPtr(cir->swtch);
    if (n == nullptr)
        return RFAILED;
    // Starts at 0 because siGetLnkSel leaves it alone for a variant it does not know.
    LnkSel sls = 0;
    siGetLnkSel(n, &sls, cir->cfg.cic);
    siSndPdu(n, msgType, cir->cfg.cic, cir->key.k2.opc, cir->cfg.dpc, sls, cir, nullptr);
    return ROK;
}

S16 siGenRelCMsg(SiCirCb *cir)
{
    SiCb *n = siGetMCbPtr(cir->swtch);
    if (n == nullptr)
        return RFAILED;
    return siGenCirMsg(cir, SI_MT_RLC);
}

// For a CIC without a circuit record: the addresses come from the caller, and a null circuit goes
// to siSndPdu.
S16 siGenUneqCirMsg(U32 cic, Dpc opc, Dpc dpc, S16 swtch)
{
    SiCb *n = siGetMCbPtr(swtch);
    if (n == nullptr)
        return RFAILED;
    LnkSel sls = 0;
    siGetLnkSel(n, &sls, cic);
    siSndPdu(n, SI_MT_UCIC, cic, opc, dpc, sls, nullptr, nullptr);
    return ROK;
}

// Finds the circuit i places after the first, with the same origin and destination: a first CIC of
// 33 and i of 4 look up 37. The CICs need not all be configured, so the result can be null.
SiCirCb *siGrpCir(const SiCirCb *first, U32 i)
{
    SiCirKey key;
    // The search takes the key as a run of octets, so padding between the fields must be zero.
    memset(&key, 0, sizeof key);
    key.k2.cic = first->cfg.cic + i;
    key.k2.opc = first->key.k2.opc;
    key.k2.dpc = first->cfg.dpc;
    SiCirCb *c = nullptr;
    siFindCir(&siCirCp, &c, &key, 0, 1);
    return c;
}
