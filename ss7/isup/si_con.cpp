/* The call dispatcher and the handlers the two machines share: a message a state does not expect
 * early in the call sets the circuit back (status event 38 to the user); later it is dropped. A
 * request a state does not allow is answered with an error indication, cause 111. */
#include "si_con.h"

#include <stdio.h>

namespace {

constexpr U32 kTrcCalls = 0x8000;
constexpr U8 kCauseProto = 111, kCauseNoCir = 47;

/* the first configured user SAP of the network SAP's variant */
SiCb *userSapOf(S16 swtch)
{
    if (siSapLstPtr == nullptr)
        return nullptr;
    // The list is walked by SAP index and the first match wins; empty slots are skipped.
    for (U16 i = 0; i < siCp.genCfg.nmbSaps; i++) {
        SiCb *s = siSapLstPtr[i];
        if (s != nullptr && s->sapCfg.swtch == swtch)
            return s;
    }
    return nullptr;
}

} // namespace

// Both table indices are bounded before the lookup: the event against the shared event count, the
// state against its own machine's count. The handler's result is discarded, so the caller gets ROK
// even when the handler returned RFAILED.
S16 siActDat(U32 cirId, SiCon *con, U8 event)
{
    if (event >= SI_CON_NMB_EVNTS) {
        SLogError(4, 513, event, "siActDat() Failed, invalid event");
        return ROK;
    }
    bool inc;
    // The incoming leg is tested first, so it wins should both legs hold the same id.
    if (cirId == con->incC.cirId) {
        inc = true;
    } else if (cirId == con->outC.cirId) {
        inc = false;
    } else {
        SLogError(4, 513, 0, "siActDat() Failed, invalid circuit");
        return ROK;
    }
    SiConLeg &leg = inc ? con->incC : con->outC;
    U8 state = leg.conState;
    // The machines differ in size, 11 incoming states and 13 outgoing: state 11 is valid for an
    // outgoing leg but rejected here for an incoming one.
    if (state >= (inc ? U8(SI_INC_NMB_STATES) : U8(SI_OUT_NMB_STATES))) {
        SLogError(4, 513, state, "siActDat() Failed, invalid state");
        return ROK;
    }
    if (siCp.genCfg.traceFlags & kTrcCalls) {
        char line[100];
        sprintf(line, "%s - state[0x%x] event[0x%x] %s %s", inc ? "!INC" : "!OUT", state, event,
                inc ? siIncStName(state) : siOutStName(state), siConEvName(event));
        SPrint(line);
    }
    // A null cell means the event is silently ignored in that state. The handler may clear the
    // leg, so neither con nor leg is touched after the call.
    SiConFn fn = inc ? siConInc[event][state] : siConOut[event][state];
    if (fn != nullptr)
        fn(con, leg);
    return ROK;
}

void siConCirEvnt(SiCon *, const SiConLeg &leg, U8 evntType)
{
    if (leg.cir != nullptr)
        siGenCirEvnt(leg.cir, evntType);
}

S16 siIgnore(SiCon *, SiConLeg &) { return ROK; }

// Acts only in states 0 to 2 on a circuit with no blocking bits set; state 3, for example, drops
// the message.
S16 siIncUNXMSG(SiCon *con, SiConLeg &leg)
{
    if (con->mCallCb == nullptr) {
        SLogError(4, 70, 0, "siIncUNXMSG() Failed,  MTP3 control block pointer missing");
        return ROK;
    }
    SiCirCb *cir = con->incC.cir;
    if (con->incC.conState > 2 || cir == nullptr || cir->cirBlkState != 0)
        return ROK; /* dropped */
    if (con->tCallCb == nullptr) {
        SiCb *t = userSapOf(con->mCallCb->cbCfg.swtch);
        if (t == nullptr) {
            SLogError(4, 71, 0, "siIncUNXMSG() Failed,  invalid switch can't find tCb ");
            return ROK;
        }
        U32 id = 0;
        // An instance id is requested only when the call has none. If that fails the call stays
        // without a user SAP, yet the status event and the reset below still follow.
        if (con->key.spInstId == 0 && siGetInstId(&id) == ROK) {
            con->key.spInstId = id;
            con->tCallCb = t;
            siAddInst(&siInstCp, con);
        }
    }
    // Set before the status event, which goes to the user of the circuit's variant.
    cir->swtch = con->mCallCb->cbCfg.swtch;
    siConCirEvnt(con, con->incC, 38);
    siCirResReq(cir);
    return ROK;
}

// Unlike the incoming side, blocking is not checked and the user first gets a reattempt
// indication, cause 47. Without a user SAP only that indication is skipped; the circuit is still
// reset.
S16 siOutUNXMSG(SiCon *con, SiConLeg &leg)
{
    if (con->mCallCb == nullptr) {
        SLogError(4, 259, 0, "siOutUNXMSG() Failed,  pointer to MTP3 cb  missing");
        return ROK;
    }
    if (con->outC.conState >= 3)
        return ROK; /* dropped */
    if (con->outC.cir != nullptr)
        con->outC.cir->swtch = con->mCallCb->cbCfg.swtch;
    SiCb *t = con->tCallCb;
    if (t != nullptr)
        SiUiSitReattInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->outC.cirId,
                        FALSE, kCauseNoCir);
    siConCirEvnt(con, con->outC, 38);
    if (con->outC.cir != nullptr)
        siCirResReq(con->outC.cir);
    return ROK;
}

// The leg's state is left alone, and ROK comes back although the request was refused.
S16 siIncUNXEVT(SiCon *con, SiConLeg &leg)
{
    SiCb *t = con->tCallCb;
    if (t == nullptr) {
        SLogError(4, 72, 0, "siIncUNXEVT() Failed,  pointer to upper SAP missing");
        return ROK;
    }
    SiUiSitErrInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->incC.cirId, FALSE,
                  kCauseProto);
    return ROK;
}

S16 siOutUNXEVT(SiCon *con, SiConLeg &leg)
{
    SiCb *t = con->tCallCb;
    if (t == nullptr) {
        SLogError(4, 260, 0, "siOutUNXEVT() Failed,  pointer to upper SAP missing");
        return ROK;
    }
    SiUiSitErrInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->outC.cirId, FALSE,
                  kCauseProto);
    return ROK;
}

S16 siOutError(SiCon *, SiConLeg &)
{
    SLogError(4, 258, 0, "siOutError() Failed ");
    return ROK;
}

// Checks stop at the first missing pointer, so one error at most is logged.
bool siConReady(SiCon *con, const SiCirCb *cir, const char *name, ErrCode noM, ErrCode noT,
                ErrCode noCir)
{
    // modules get sprintf from the kernel, not snprintf: the precision keeps the text inside t
    char t[96];
    if (con->mCallCb == nullptr) {
        sprintf(t, "%.40s() Failed,  pointer to MTP3 cb  missing", name);
        SLogError(4, noM, 0, t);
        return false;
    }
    if (con->tCallCb == nullptr) {
        sprintf(t, "%.40s() Failed,  pointer to upper SAP missing", name);
        SLogError(4, noT, 0, t);
        return false;
    }
    // With noCir 0 a null circuit passes, so such callers, siIncRel among them, must still test it
    // themselves.
    if (cir == nullptr && noCir != 0) {
        sprintf(t, "%.40s() Failed,  pointer to circuit missing", name);
        SLogError(4, noCir, 0, t);
        return false;
    }
    return true;
}

// The circuit is dereferenced for its CIC and point codes, so it must not be null; pdu may be, as
// for OLM.
void siConSend(SiCon *con, SiCirCb *c, U8 type, SiAllPdus *pdu)
{
    siSndPdu(con->mCallCb, type, c->key.k2.cic, c->key.k2.opc, c->key.k2.dpc, con->lnkSel, c,
             pdu);
}

// Matching is by bit, not by base: T1 is 17 incoming and 18 outgoing, so each leg stops its own.
// T27 (27) and T8 (67) have both bits and stop with either leg, while T34 (32) and TCCR (40) have
// neither and keep running.
void siConStopLegTmrs(SiCon *con, S16 legBit)
{
    for (U8 i = 0; i < SI_MAX_TMRS; i++) {
        S16 ev = con->timers[i].tmrEvnt;
        if (ev != CMFAM_TMR_FREE && (ev & legBit) != 0) {
            CmTmrArg a{&siConTqCp, siConTq, con->timers, 0, 0, 0, i, SI_MAX_TMRS};
            cmRmvCbTq(&a);
        }
    }
}
