/* The host user's call-control requests: each checks the user SAP and the layer's role, finds the
 * call or circuit it names and hands it to the call machines as an event, or answers the user
 * with an error or reattempt indication carrying the cause of the failed check. */
#include "si_con.h"

#include <stdio.h>
#include <string.h>

namespace {

// Turns the host user's requests into events of the call machines, or into an answer that carries
// a cause. An entry point first resolves the user SAP and the layer's role, then finds the call by
// instance id or by circuit, and compares the user's reference, the state of the network SAP and
// the circuit with that call. What passes goes through dispatch, which lends the request body to
// the call while siActDat runs. Status requests branch by type instead: some become call events,
// some send a message at once, and the rest go to the circuit and group procedures.
enum : U8 { kCauseBusy = 17, kCauseOoo = 27, kCauseCong = 42, kCauseNoCir = 44,
            kCauseNoRes = 47, kCauseNoSvc = 63, kCauseCallRef = 81, kCauseIncomp = 88,
            kCauseProto = 111 };

/* The requesting user SAP: bound and inside the configured range, else logged with alarm 60. */
SiCb *userSap(SpId spId, ErrCode err, const char *name)
{
    SiCb *u = nullptr;
    if (siSapLstPtr != nullptr && spId >= 0 && spId < static_cast<SpId>(siCp.genCfg.nmbSaps))
        u = siSapLstPtr[spId];
    if (u == nullptr || u->state != 1) {
        char t[64];
        // The name is cut at 30 characters; with the 23 of the fixed text and the terminator that
        // makes at most 54 bytes, which fits the 64 of the buffer.
        sprintf(t, "%.30s() Failed, invalid spId", name);
        SLogError(2, err, spId, t);
        siGenAlarm(static_cast<U32>(spId), 60);
        return nullptr;
    }
    return u;
}

/* Only a primary or stand-alone layer serves calls; otherwise status 51 and nothing else. */
bool roleRefused(SiCb *u, U32 suInstId, U32 spInstId, U32 circuit)
{
    // On a refusal the user has already had its answer, so callers return ROK and must not send an
    // error indication as well.
    if (siRunState == 1 || siRunState == 3)
        return false;
    SiUiSitStaInd(&u->pst, u->suId, suInstId, spInstId, circuit, TRUE, 51, nullptr);
    return true;
}

// Returns RFAILED itself, so that a failed check can answer the user and leave in one statement;
// reatInd and relInd work the same way.
S16 errInd(SiCb *u, U32 suInstId, U32 spInstId, U32 circuit, U8 cause)
{
    SiUiSitErrInd(&u->pst, u->suId, suInstId, spInstId, circuit, FALSE, cause);
    return RFAILED;
}

S16 reatInd(SiCb *u, U32 suInstId, U32 spInstId, U32 circuit, U8 cause)
{
    SiUiSitReattInd(&u->pst, u->suId, suInstId, spInstId, circuit, FALSE, cause);
    return RFAILED;
}

/* A release of a call that never left: its cause only, nothing sent toward the network. */
S16 relInd(SiCb *u, U32 suInstId, U32 spInstId, U32 circuit, U8 cause)
{
    static SiAllPdus rel; /* large: kept off the task's stack */
    // The static body is shared by all calls of this function and still holds the previous
    // release, so it is wiped before it is filled.
    memset(&rel, 0, sizeof rel);
    SiCauseDgn &c = rel.m.release.causeDgn;
    c.eh.pres = c.location.pres = c.cdeStand.pres = c.causeVal.pres = 1;
    c.causeVal.val = cause;
    // With option bit 0x200 set, bits 12 to 15 of the options give the location: options 0x5200
    // yield 5. Without it the location is sent as 0, still marked present.
    if (siCp.options & 0x200)
        c.location.val = static_cast<U8>(siCp.options >> 12 & 0xF);
    SiUiSitRelInd(&u->pst, u->suId, suInstId, spInstId, circuit, &rel);
    return RFAILED;
}

bool bound(const SiCb *cb) { return cb != nullptr && cb->state == 1; }

/* the leg a request's circuit names: incoming first; null when neither */
SiConLeg *legMatch(SiCon *con, U32 circuit)
{
    // The circuit pointer is tested as well as the id, so a leg without a circuit never matches,
    // even if its cirId equals the request's.
    if (con->incC.cir != nullptr && con->incC.cirId == circuit)
        return &con->incC;
    if (con->outC.cir != nullptr && con->outC.cirId == circuit)
        return &con->outC;
    return nullptr;
}

/* The call of a request: by instance id, else by the circuit's call; 0 or the cause. */
U8 findCall(U32 spInstId, U32 circuit, SiCon **conp)
{
    *conp = nullptr;
    // A non-zero instance id decides alone and the circuit is not looked at, so callers still have
    // to check that the circuit belongs to the call. The two causes differ on purpose for
    // SiUiSitRelRsp, which reports only the one for a circuit without a call.
    if (spInstId != 0) {
        siFindInst(&siInstCp, conp, spInstId);
        return *conp != nullptr ? 0 : kCauseCallRef;
    }
    SiCirCb *cir = siFindCirById(circuit);
    if (cir == nullptr || cir->siCon == nullptr)
        return kCauseNoCir;
    *conp = cir->siCon;
    return 0;
}

/* The request as a call event; the body is the call's only for this dispatch. */
S16 dispatch(SiCon *con, U32 circuit, U8 event, SiAllPdus *pdu, U8 evntType, bool setType)
{
    con->pduSp = pdu;
    // Requests without a subtype leave the one stored on the call untouched.
    if (setType)
        con->evntType = evntType;
    siActDat(circuit, con, event);
    // The event can end the call, so con is not dereferenced again until the circuit, looked up
    // afresh, still points to it. Only then is the borrowed body taken off the call.
    SiCirCb *cir = siFindCirById(circuit);
    if (cir != nullptr && cir->siCon == con)
        con->pduSp = nullptr;
    return ROK;
}

/* the user's reference of the call: taken when the call has none, else it must be the same */
bool suInstOk(SiCon *con, U32 suInstId)
{
    // Reference 0 means that the call has none yet. A call with 0 takes 7 from a request and
    // returns true; a later request with 8 is then refused. The check therefore changes the call
    // and belongs after the lookup has settled which call is meant.
    if (con->suInstId == 0) {
        con->suInstId = suInstId;
        return true;
    }
    return con->suInstId == suInstId;
}

/* the calling party number the user SAP's configuration asks for */
void callingNumber(const SiCb *u, SiCgPtyNum &n)
{
    const SiSAPCfg &s = u->sapCfg;
    // The configured length is limited to the size of the digit array, which bounds both the
    // copies and the comparison below.
    U8 len = s.sid.length > sizeof s.sid.strg ? sizeof s.sid.strg : s.sid.length;
    // With insertion on, a missing number is built from the configuration, while a number the user
    // sent is compared only if verification is on too; the presentation always comes from the
    // configuration. With insertion off, the number is either left alone or, under restriction,
    // replaced by one without digits.
    if (s.sidIns) {
        if (!n.eh.pres) {
            memset(&n, 0, sizeof n);
            n.eh.pres = 1;
            n.natAddrInd = {1, s.natAddrInd, 0};
            n.oddEven = {1, u->sidOddEven, 0};
            n.scrnInd = {1, 3, 0};
            n.numPlan = {1, s.sidNPlan, 0};
            n.niInd = {1, 0, 0};
            n.presRest.pres = 1;
            n.spare.pres = 1;
            n.addrSig.pres = 1;
            n.addrSig.len = len;
            memcpy(n.addrSig.val, s.sid.strg, len);
        } else if (s.sidVer) {
            // Equal digits keep the user's number with screening value 1; different digits are
            // overwritten by the configured ones and marked 3, as an inserted number is.
            if (n.addrSig.len == len && memcmp(n.addrSig.val, s.sid.strg, len) == 0) {
                n.scrnInd = {1, 1, 0};
            } else {
                n.scrnInd = {1, 3, 0};
                n.addrSig.pres = 1;
                n.addrSig.len = len;
                memcpy(n.addrSig.val, s.sid.strg, len);
            }
        }
        n.presRest = {1, static_cast<U8>(s.sidPresRes ? 1 : 0), 0};
    } else if (s.sidPresRes) {
        memset(&n, 0, sizeof n);
        n.eh.pres = 1;
        n.scrnInd = {1, 3, 0};
        n.presRest = {1, 1, 0};
    }
}

} // namespace

// Instance id 0 asks for a new call on the circuit, which must pass all the circuit checks; any
// other id continues a call that already has its outgoing circuit and skips them. The body must be
// present, as the calling party category is read from it before the circuit is looked up.
S16 SiUiSitConReq(Pst *, SpId spId, U32 suInstId, U32 spInstId, Bool, U32 circuit,
                  SiAllPdus *pdu)
{
    SiCb *u = userSap(spId, 4, "SiUiSitConReq");
    if (u == nullptr)
        return RFAILED;
    if (roleRefused(u, suInstId, spInstId, circuit))
        return ROK;
    S16 usw = u->sapCfg.swtch;
    SiCb *n = siGetMCbPtr(usw);
    if (n == nullptr)
        return errInd(u, suInstId, spInstId, circuit, kCauseIncomp);
    const SiCgPtyCat &cat = pdu->m.initAddress.cgPtyCat;
    // A missing category counts as 0, which has none of the exemptions that 11 and 13 get below.
    U8 category = cat.eh.pres && cat.cgPtyCat.pres ? cat.cgPtyCat.val : 0;
    siChkRes(n);
    // Above congestion level 2 new traffic is turned away with a reattempt; category 11 alone
    // still passes.
    if (n->congLevel > 2 && category != 11)
        return reatInd(u, suInstId, spInstId, circuit, kCauseCong);
    SiCirCb *cir = nullptr;
    SiCon *con = nullptr;
    if (spInstId != 0) {
        /* a call that exists already, as the outgoing call after a circuit reservation */
        siFindInst(&siInstCp, &con, spInstId);
        // A call without an outgoing circuit cannot be continued here, since the rest of the
        // function works on that leg's circuit.
        if (con == nullptr || con->outC.cir == nullptr)
            return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
        cir = con->outC.cir;
        // The call keeps the network SAP it was set up with, in place of the one found from the
        // user's variant.
        n = con->mCallCb;
    } else {
        cir = siFindCirById(circuit);
        if (cir == nullptr)
            return errInd(u, suInstId, spInstId, circuit, kCauseNoCir);
        // 0x30 covers both hardware blocking bits, local 0x10 and remote 0x20. A state of 0x21
        // gives 0x20 here and is refused, whatever the category.
        if (cir->cirBlkState & 0x30)
            return reatInd(u, suInstId, spInstId, circuit, kCauseProto);
        // Category 13 may use a circuit that is blocked for maintenance, and leaves both
        // maintenance bits as they are.
        if (category != 13) {
            if (cir->cirBlkState & 0x02)
                return reatInd(u, suInstId, spInstId, circuit, kCauseProto);
            if (cir->cirBlkState & 0x01) { /* the local blocking is given up for the call */
                // The bit, the state of the local machine and the timers have to change together:
                // with T12 or T13 left running, the blocking message would be repeated for a
                // circuit that now carries a call.
                cir->cirBlkState &= static_cast<U8>(~0x01);
                cir->lBlkState = SI_LBLK_NONE;
                cir->transient = FALSE;
                siStopCirTmr(SI_CT_T12, cir);
                siStopCirTmr(SI_CT_T13, cir);
            }
        }
        if (cir->cfg.cirType == 0 || cir->congest)
            return errInd(u, suInstId, spInstId, circuit, kCauseCong);
        // 12 is the idle value, the one siDropCirCall leaves behind; with any other the circuit is
        // busy.
        if (cir->calProcStat != 12)
            return errInd(u, suInstId, spInstId, circuit, kCauseBusy);
        if (cir->flwCntrl) /* the destination paused: the call is released toward its user */
            return relInd(u, suInstId, spInstId, circuit, kCauseOoo);
        if (cir->rmtUsrUnav)
            return errInd(u, suInstId, spInstId, circuit, kCauseOoo);
        // An outgoing leg in progress blocks a second request. ANSI 92 is narrower: it refuses
        // only while that leg's state is 8 or lower, so a leg in state 9 does not stop the new
        // call.
        SiCon *old = cir->siCon;
        if (old != nullptr && old->outC.conPrcs &&
            (usw != SI_SW_ANSI92 || old->outC.conState <= 8))
            return errInd(u, suInstId, spInstId, circuit, kCauseBusy);
        U32 id = 0;
        // The instance id is obtained before the call block, so that running out of ids leaves no
        // half-made call behind.
        if (siGetInstId(&id) != ROK)
            return errInd(u, suInstId, spInstId, circuit, kCauseCong);
        con = siGetCon(cir, u, 1);
        if (con == nullptr)
            return errInd(u, suInstId, spInstId, circuit, kCauseNoRes);
        // siGetCon may return a call that already has an id. That id stays, because the instance
        // table finds the call by it, and the new one is not used.
        if (con->key.spInstId == 0) {
            con->key.spInstId = id;
            siAddInst(&siInstCp, con);
        }
        con->tCallCb = u;
        con->charge = TRUE;
        con->mCallCb = n;
        /* dual seizure: an incoming call still in setup yields on a circuit this side controls */
        if (con->incC.conPrcs && (con->incC.conState < 3 || con->incC.conState > 8) &&
            cir->cirCtl) {
            // Incoming states 3 to 8 are past yielding: an incoming call in state 2 is released
            // here, one in state 5 is kept. Where this side does not control the circuit, the
            // incoming call is kept too.
            siGenRelUpLw(cir->cfg.cirId, con, kCauseCong);
            siClearIncCon(con);
            // The circuit is detached while the legs are sorted out and gets the call back just
            // before the dispatch.
            cir->siCon = nullptr;
            // If the outgoing leg is not in progress either and its state is above 8, the request
            // ends here with a reattempt.
            if (!con->outC.conPrcs && con->outC.conState > 8) {
                siGenReatInd(cir->cfg.cirId, con, kCauseNoCir);
                siClearOutCon(con);
                return RFAILED;
            }
        }
    }
    // A new call gets its circuit here; the id must be set before the dispatch, which addresses
    // the event by outC.cirId.
    if (con->outC.cir == nullptr) {
        con->outC.cir = cir;
        con->outC.cirId = cir->cfg.cirId;
        con->outC.id = SI_CON_ID;
    }
    if (!bound(n)) {
        // The instance id is saved before the leg is cleared, as the call may not outlive that.
        // The user thus hears the id the call really had, even if its request carried 0.
        U32 inst = con->key.spInstId;
        siClearOutCon(con);
        return errInd(u, suInstId, inst, circuit, kCauseOoo);
    }
    // Changes the number inside the user's own request body, so the call machine sees the
    // configured number and not the one that came in.
    callingNumber(u, pdu->m.initAddress.cgPtyNum);
    // Set without a comparison: on a continued call the reference of this request replaces the
    // earlier one.
    con->suInstId = suInstId;
    cir->siCon = con;
    return dispatch(con, con->outC.cirId, SI_CE_CONREQ, pdu, 0, false);
}

// The call is found by instance id only; an id of 0 is answered as an unknown call, with no search
// by circuit. The response also has to name the incoming leg, since that is the one being
// answered.
S16 SiUiSitConRsp(Pst *, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    SiCb *u = userSap(spId, 6, "SiUiSitConRsp");
    if (u == nullptr)
        return RFAILED;
    if (roleRefused(u, suInstId, spInstId, circuit))
        return ROK;
    SiCon *con = nullptr;
    if (spInstId != 0)
        siFindInst(&siInstCp, &con, spInstId);
    if (con == nullptr || !suInstOk(con, suInstId))
        return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
    if (!bound(con->mCallCb)) {
        // The error goes to the user SAP the call belongs to, which may differ from the requesting
        // one; the requester is only the fallback.
        SiCb *t = con->tCallCb != nullptr ? con->tCallCb : u;
        return errInd(t, suInstId, spInstId, circuit, kCauseOoo);
    }
    if (circuit != con->incC.cirId)
        return errInd(u, suInstId, spInstId, circuit, kCauseProto);
    return dispatch(con, circuit, SI_CE_CONRSP, pdu, 0, false);
}

namespace {

/* The rows shared by the connection status, data, suspend and resume requests. */
struct CallRow {
    ErrCode err;
    const char *name;
    U8 event;
    bool leaveSuInst; /* a call without the user's reference takes the request's */
    U8 legCause;      /* leg mismatch */
    // Set for connection status and data, which carry a subtype; suspend and resume pass 0, which
    // must not overwrite the stored value.
    bool setType;
    bool lookupLeg;   /* with an instance id the leg is checked right after the lookup */
};

// The order of the checks decides which cause the user sees. A connection status request with a
// valid instance id but a foreign circuit fails at the early leg check with cause 81, before its
// reference is taken over; found by circuit, it can fail only at the last one, with cause 111.
S16 callRequest(const CallRow &r, SpId spId, U32 suInstId, U32 spInstId, U32 circuit,
                SiAllPdus *pdu, U8 evntType)
{
    SiCb *u = userSap(spId, r.err, r.name);
    if (u == nullptr)
        return RFAILED;
    if (roleRefused(u, suInstId, spInstId, circuit))
        return ROK;
    SiCon *con = nullptr;
    U8 cause = findCall(spInstId, circuit, &con);
    if (cause != 0)
        return errInd(u, suInstId, spInstId, circuit, cause);
    if (spInstId != 0 && r.lookupLeg && legMatch(con, circuit) == nullptr)
        return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
    // Without leaveSuInst the references must already be equal, so a call that has none accepts
    // only a request with 0.
    bool same = r.leaveSuInst ? suInstOk(con, suInstId) : con->suInstId == suInstId;
    if (!same)
        return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
    if (!bound(con->mCallCb))
        return errInd(con->tCallCb != nullptr ? con->tCallCb : u, suInstId, spInstId, circuit,
                      kCauseOoo);
    // Repeats the leg check for every row, as the early one is skipped for lookups by circuit and
    // for data requests.
    if (legMatch(con, circuit) == nullptr)
        return errInd(u, suInstId, spInstId, circuit, r.legCause);
    return dispatch(con, circuit, r.event, pdu, evntType, r.setType);
}

} // namespace

S16 SiUiSitCnStReq(Pst *, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu,
                   U8 evntType)
{
    static const CallRow r{7, "SiUiSitCnStReq", SI_CE_CNSTREQ, true, kCauseProto, true, true};
    return callRequest(r, spId, suInstId, spInstId, circuit, pdu, evntType);
}

// Leg mismatches are found last here, after the reference and the network SAP, and answered with
// cause 81.
S16 SiUiSitDatReq(Pst *, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu,
                  U8 evntType)
{
    static const CallRow r{10, "SiUiSitDatReq", SI_CE_DATREQ, false, kCauseCallRef, true, false};
    return callRequest(r, spId, suInstId, spInstId, circuit, pdu, evntType);
}

S16 SiUiSitSuspReq(Pst *, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    static const CallRow r{11, "SiUiSitSuspReq", SI_CE_SUSPREQ, false, kCauseProto, false, true};
    return callRequest(r, spId, suInstId, spInstId, circuit, pdu, 0);
}

S16 SiUiSitResmReq(Pst *, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    static const CallRow r{12, "SiUiSitResmReq", SI_CE_RESMREQ, false, kCauseProto, false, true};
    return callRequest(r, spId, suInstId, spInstId, circuit, pdu, 0);
}

S16 SiUiSitRelReq(Pst *, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    SiCb *u = userSap(spId, 8, "SiUiSitRelReq");
    if (u == nullptr)
        return RFAILED;
    if (roleRefused(u, suInstId, spInstId, circuit))
        return ROK;
    SiCon *con = nullptr;
    U8 cause = findCall(spInstId, circuit, &con);
    if (cause != 0)
        return errInd(u, suInstId, spInstId, circuit, cause);
    // A call with neither leg on a circuit cannot match the circuit of the request, so the leg
    // check is skipped for it and it is confirmed further down.
    bool noLeg = con->incC.cir == nullptr && con->outC.cir == nullptr;
    if (spInstId != 0 && !noLeg && legMatch(con, circuit) == nullptr)
        return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
    if (!suInstOk(con, suInstId))
        return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
    // Comes before the confirmation, so even a call without legs gets the error while its network
    // SAP is not bound.
    if (!bound(con->mCallCb))
        return errInd(con->tCallCb != nullptr ? con->tCallCb : u, suInstId, spInstId, circuit,
                      kCauseOoo);
    if (noLeg) { /* nothing left on the network: confirmed at once */
        SiUiSitRelCfm(&u->pst, u->suId, suInstId, spInstId, circuit, pdu);
        return ROK;
    }
    // Catches requests without an instance id, for which the leg check above did not run.
    if (circuit != con->incC.cirId && circuit != con->outC.cirId)
        return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
    return dispatch(con, circuit, SI_CE_RELREQ, pdu, 0, false);
}

S16 SiUiSitRelRsp(Pst *, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    SiCb *u = userSap(spId, 9, "SiUiSitRelRsp");
    if (u == nullptr)
        return RFAILED;
    if (roleRefused(u, suInstId, spInstId, circuit))
        return ROK;
    SiCon *con = nullptr;
    U8 cause = findCall(spInstId, circuit, &con);
    // Only a circuit without a call is reported. An unknown instance id has another cause and a
    // null call, and falls into the silent return below.
    if (cause == kCauseNoCir)
        return errInd(u, suInstId, spInstId, circuit, cause);
    /* the rest of a mismatched response is dropped without a word */
    if (con == nullptr || legMatch(con, circuit) == nullptr)
        return RFAILED;
    // A reference of 0 on either side matches anything, and unlike in suInstOk nothing is stored
    // on the call.
    if (con->suInstId != 0 && suInstId != 0 && con->suInstId != suInstId)
        return RFAILED;
    if (!bound(con->mCallCb))
        return RFAILED;
    return dispatch(con, circuit, SI_CE_RELRSP, pdu, 0, false);
}

S16 SiUiSitFacReq(Pst *, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, U8 evntType,
                  SiAllPdus *pdu)
{
    SiCb *u = userSap(spId, 14, "SiUiSitFacReq");
    if (u == nullptr)
        return RFAILED;
    if (roleRefused(u, 0, 0, static_cast<U32>(u->suId)))
        return ROK;
    SiCon *con = nullptr;
    U8 cause = findCall(spInstId, circuit, &con);
    if (cause != 0)
        return errInd(u, suInstId, spInstId, circuit, cause);
    if (con->suInstId != suInstId || legMatch(con, circuit) == nullptr)
        return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
    // A facility request can do without a bound network SAP if the call uses SCCP and its SAP for
    // that is bound.
    if (!bound(con->mCallCb) && !(bound(con->sCallCb) && con->useSCCP))
        return errInd(con->tCallCb != nullptr ? con->tCallCb : u, suInstId, spInstId, circuit,
                      kCauseOoo);
    // Types 0 to 5 pass. This comes after the call checks, so a wrong type on an unknown call is
    // reported as the unknown call.
    if (evntType > 5) /* no facility message of that type */
        return errInd(u, suInstId, spInstId, circuit, kCauseProto);
    return dispatch(con, circuit, SI_CE_FACREQ, pdu, evntType, true);
}

/* ---- status requests */

namespace {

// True means that the variant does not support the type. Types without a case return false here;
// whether they exist at all is decided by the switch in SiUiSitStaReq.
bool refusedIn(U8 type, S16 sw)
{
    switch (type) {
    case 3:
        return sw == SI_SW_JNTT || siIsBicc(sw);
    case 4:
        return sw == SI_SW_JNTT;
    case 8:
        return sw == SI_SW_ITUQ767 || sw == SI_SW_JNTT || siIsBicc(sw);
    case 9: case 10:
        return sw != SI_SW_ANSI92 && sw != SI_SW_ANSI95;
    case 25: case 26: case 27:
        return sw != SI_SW_ITU97 && sw != SI_SW_ETSIV2 && sw != SI_SW_ETSIV3 && !siIsBicc(sw);
    default:
        return false;
    }
}

/* a new call on the circuit for a status request: its instance, user and network SAPs */
SiCon *newCall(SiCb *u, SiCb *n, SiCirCb *cir, U32 suInstId, U32 spInstId, U32 circuit,
               U32 *instOut)
{
    // When this returns null the user has already been told the cause, so callers just return
    // RFAILED.
    U32 id = 0;
    if (siGetInstId(&id) != ROK) {
        errInd(u, suInstId, spInstId, circuit, kCauseCong);
        return nullptr;
    }
    SiCon *con = siGetCon(cir, u, 1);
    if (con == nullptr) {
        errInd(u, suInstId, id, circuit, kCauseNoRes);
        return nullptr;
    }
    // The id has to be in the key before siAddInst, since later requests look the call up by it.
    // The user's reference is left to the caller.
    con->key.spInstId = id;
    siAddInst(&siInstCp, con);
    con->tCallCb = u;
    con->mCallCb = n;
    *instOut = id;
    return con;
}

/* the call-related types end here: the call's network SAP bound, the leg named, event 35 */
S16 staDispatch(SiCb *u, SiCon *con, U32 suInstId, U32 spInstId, U32 circuit, U8 type,
                SiAllPdus *pdu)
{
    if (!bound(con->mCallCb))
        return errInd(con->tCallCb != nullptr ? con->tCallCb : u, suInstId, spInstId, circuit,
                      kCauseOoo);
    if (circuit != con->incC.cirId && circuit != con->outC.cirId)
        return errInd(u, suInstId, spInstId, circuit, kCauseProto);
    return dispatch(con, circuit, SI_CE_STAREQ, pdu, type, true);
}

// Type 3 can start a call: given no instance id and a circuit without a call, it creates one.
// Types 4 and 8 need a call on the circuit and do not look at the instance id or the reference.
S16 staCall(SiCb *u, U32 suInstId, U32 spInstId, U32 circuit, U8 type, SiAllPdus *pdu)
{
    SiCirCb *cir = siFindCirById(circuit);
    SiCon *con = nullptr;
    if (type == 3 && spInstId != 0) {
        siFindInst(&siInstCp, &con, spInstId);
        if (con == nullptr || con->suInstId != suInstId ||
            (circuit != con->incC.cirId && circuit != con->outC.cirId))
            return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
    } else if (type == 3) {
        if (cir == nullptr)
            return errInd(u, suInstId, spInstId, circuit, kCauseProto);
        if (cir->siCon != nullptr) {
            con = cir->siCon;
        } else {
            SiCb *n = siGetMCbPtr(u->sapCfg.swtch);
            if (n == nullptr)
                return errInd(u, suInstId, spInstId, circuit, kCauseIncomp);
            con = newCall(u, n, cir, suInstId, spInstId, circuit, &spInstId);
            if (con == nullptr)
                return RFAILED;
            // Marks the outgoing leg as in progress, so a later connection request on this circuit
            // finds it taken.
            con->outC.conPrcs = 1;
        }
        if (con->suInstId == 0)
            con->suInstId = suInstId;
    } else {
        if (cir == nullptr || cir->siCon == nullptr)
            return errInd(u, suInstId, spInstId, circuit, kCauseProto);
        con = cir->siCon;
    }
    return staDispatch(u, con, suInstId, spInstId, circuit, type, pdu);
}

// Instance id 0 reserves a free circuit and creates its call; another id refers to an existing
// call. SiUiSitConReq can later continue the call under the id assigned here.
S16 staReserve(SiCb *u, U32 suInstId, U32 spInstId, U32 circuit, U8 type, SiAllPdus *pdu)
{
    SiCirCb *cir = siFindCirById(circuit);
    if (cir == nullptr)
        return errInd(u, suInstId, spInstId, circuit, kCauseProto);
    SiCon *con = nullptr;
    if (spInstId == 0) {
        if (cir->siCon != nullptr)
            return errInd(u, suInstId, 0, circuit, kCauseNoCir);
        if (cir->cfg.cirType == 0 || cir->congest)
            return errInd(u, suInstId, 0, circuit, kCauseCong);
        if (cir->flwCntrl || cir->rmtUsrUnav)
            return errInd(u, suInstId, 0, circuit, kCauseOoo);
        /* the memory level of the user's pool: unreadable or too low refuses the reservation */
        Status level = 0;
        // The level must reach both thresholds, so the higher one decides: with 3 and 5
        // configured, level 4 is refused.
        if (SChkRes(u->pst.region, u->pst.pool, &level) != ROK ||
            level < siCp.genCfg.poolTrLower || level < siCp.genCfg.poolTrUpper)
            return reatInd(u, suInstId, 0, circuit, kCauseCong);
        SiCb *n = siGetMCbPtr(u->sapCfg.swtch);
        if (n == nullptr)
            return errInd(u, suInstId, 0, circuit, kCauseIncomp);
        con = newCall(u, n, cir, suInstId, 0, circuit, &spInstId);
        if (con == nullptr)
            return RFAILED;
    } else {
        siFindInst(&siInstCp, &con, spInstId);
        if (con == nullptr)
            return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
    }
    // The reference is replaced without a comparison, also on a call that already had one.
    con->suInstId = suInstId;
    return staDispatch(u, con, suInstId, spInstId, circuit, type, pdu);
}

/* confusion, with or without a call */
S16 staConfusion(SiCb *u, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    SiCon *con = nullptr;
    if (spInstId != 0) {
        siFindInst(&siInstCp, &con, spInstId);
        if (con == nullptr)
            return errInd(u, suInstId, spInstId, circuit, kCauseCallRef);
    }
    SiCirCb *cir = siFindCirById(circuit);
    if (cir == nullptr)
        return errInd(u, suInstId, spInstId, circuit, kCauseProto);
    // The call's own network SAP is preferred; the one for the user's variant serves when there is
    // no call or the call has none.
    SiCb *n = con != nullptr && con->mCallCb != nullptr ? con->mCallCb
                                                        : siGetMCbPtr(u->sapCfg.swtch);
    if (n == nullptr)
        return errInd(u, suInstId, spInstId, circuit, kCauseIncomp);
    // The recommendation is marked absent in the user's body, so the body must not be null and the
    // field stays out of the message.
    pdu->m.confusion.causeDgn.recommend.pres = 0;
    // The call's link selection keeps this message on the same signalling path as the call's
    // others. 0 counts as not chosen, and a value is then derived from the CIC.
    LnkSel sls = con != nullptr ? con->lnkSel : 0;
    if (sls == 0)
        siGetLnkSel(n, &sls, cir->cfg.cic);
    siSndPdu(n, 0x2F, cir->key.k2.cic, cir->key.k2.opc, cir->key.k2.dpc, sls, cir, pdu);
    return ROK;
}

/* pre-release information, loop prevention, application transport: out at once */
S16 staAtOnce(SiCb *u, U32 suInstId, U32 spInstId, U32 circuit, U8 type, SiAllPdus *pdu)
{
    // The call is taken from the circuit alone; the instance id and the reference only go back in
    // an error. The message bypasses the call machines and changes no call state.
    SiCirCb *cir = siFindCirById(circuit);
    if (cir == nullptr || cir->siCon == nullptr || cir->siCon->mCallCb == nullptr)
        return errInd(u, suInstId, spInstId, circuit, kCauseProto);
    SiCon *con = cir->siCon;
    // Type 25 sends 0x42, 26 sends 0x40 and 27 sends 0x41, so the codes do not follow the order of
    // the types.
    U8 msg = type == 25 ? 0x42 : type == 26 ? 0x40 : 0x41;
    siSndPdu(con->mCallCb, msg, cir->key.k2.cic, cir->key.k2.opc, cir->key.k2.dpc, con->lnkSel,
             cir, pdu);
    return ROK;
}

/* circuit supervision: blocking, unblocking, reset, and the end of a reset with blocking */
S16 staCircuit(SiCb *u, U32 suInstId, U32 spInstId, U32 circuit, U8 type, SiAllPdus *pdu)
{
    S16 usw = u->sapCfg.swtch;
    // Types 21, 23 and 24 stay allowed in BICC.
    if (siIsBicc(usw) && (type == 11 || type == 20 || type == 22)) {
        SLogError(4, 452, static_cast<Reason>(circuit),
                  "Block/Unblock Failed, Not supported in BICC");
        return errInd(u, suInstId, spInstId, circuit, kCauseNoSvc);
    }
    SiCirCb *cir = siFindCirById(circuit);
    if (cir == nullptr)
        return errInd(u, suInstId, spInstId, circuit, kCauseNoCir);
    // Runs before the reachability check, so type 11 stops T16 and T17 of the call even when the
    // destination cannot be reached.
    if (type == 11) {
        char t[64];
        sprintf(t, "Ceasing RSC and other timers [%u]", static_cast<unsigned>(circuit));
        SPrint(t);
        static const S16 kT16T17[] = {257, 258, 273, 274};
        if (cir->siCon != nullptr)
            for (S16 ev : kT16T17)
                siStopConTmr(cir->siCon, ev);
    }
    if (cir->flwCntrl || cir->rmtUsrUnav) {
        if (type == 11) {
            char t[80];
            sprintf(t, "Network not reachable, still stopping timers [%u]",
                    static_cast<unsigned>(circuit));
            SPrint(t);
            // No procedure runs here, as nothing can reach the far end: the circuit is only marked
            // blocked on this side, and the user still receives the error.
            cir->lBlkState = SI_LBLK_BLOCKED;
            cir->cirBlkState |= 0x01;
            siStopCirTmrs(cir);
        }
        return errInd(u, suInstId, spInstId, circuit, kCauseOoo);
    }
    // The circuit takes on the requesting user's variant, which siStartConTmr also uses to find
    // the timer values when it is given no SAP.
    cir->swtch = usw;
    if (type == 11) {
        // Type 11 has no procedure of its own and borrows number 20. The blocked state is then set
        // without waiting for an acknowledgement, and the timers are stopped last so that any the
        // procedure started go as well.
        siCirProcReq(cir, 20, pdu);
        cir->lBlkState = SI_LBLK_BLOCKED;
        cir->cirBlkState |= 0x01;
        siStopCirTmrs(cir);
        return ROK;
    }
    // The other types are passed on unchanged as procedure codes: type 22 runs procedure 22.
    siCirProcReq(cir, type, pdu);
    return ROK;
}

S16 staGroup(SiCb *u, U32 circuit, U8 type, SiAllPdus *pdu)
{
    SiCirCb *cir = siFindCirById(circuit);
    if (cir == nullptr)
        return errInd(u, 0, 0, circuit, kCauseNoCir);
    cir->swtch = u->sapCfg.swtch;
    // Types 34 and 35 are the set and get operations; 28 to 33 go on as group procedure codes. All
    // three return 0 or the cause for the user, which is why the result goes straight into errInd.
    // The instance ids are 0, as a group request concerns no single call.
    S16 r = type == 34 ? siCirGrSet(cir, pdu) : type == 35 ? siCirGrGet(cir, pdu)
                                                           : siCirGrProcReq(cir, type, pdu);
    if (r != 0)
        return errInd(u, 0, 0, circuit, static_cast<U8>(r));
    return ROK;
}

} // namespace

S16 SiUiSitStaReq(Pst *, SpId spId, U32 suInstId, U32 spInstId, Bool, U32 circuit, U8 evntType,
                  SiAllPdus *pdu)
{
    SiCb *u = userSap(spId, 13, "SiUiSitStaReq");
    if (u == nullptr)
        return RFAILED;
    // Types 34 and 35 skip the role check and are served in whatever state the layer runs; the
    // user SAP must still be bound.
    if (evntType != 34 && evntType != 35 && roleRefused(u, suInstId, spInstId, circuit))
        return ROK;
    U8 t = evntType;
    // Variant refusals come before the switch, so the handlers below see only types their variant
    // allows.
    if (refusedIn(t, u->sapCfg.swtch))
        return errInd(u, suInstId, spInstId, circuit, kCauseProto);
    switch (t) {
    case 3: case 4: case 8:
        return staCall(u, suInstId, spInstId, circuit, t, pdu);
    case 6:
        // Accepted without any action or answer.
        return ROK;
    case 7:
        return staConfusion(u, suInstId, spInstId, circuit, pdu);
    case 9: case 10:
        return staReserve(u, suInstId, spInstId, circuit, t, pdu);
    case 11: case 20: case 21: case 22: case 23: case 24:
        return staCircuit(u, suInstId, spInstId, circuit, t, pdu);
    case 25: case 26: case 27:
        return staAtOnce(u, suInstId, spInstId, circuit, t, pdu);
    case 28: case 29: case 30: case 31: case 32: case 33: case 34: case 35:
        return staGroup(u, circuit, t, pdu);
    default:
        return errInd(u, suInstId, spInstId, circuit, kCauseProto);
    }
}
