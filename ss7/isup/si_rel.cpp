/* Releases of one leg that the call machines and the call timers share: a REL of this side's own
 * (kept for T1's repetition, T1 and T5 started), the same with the user told, the reattempt and
 * error indications, and the automatic congestion level of a REL. */
#include "si_con.h"

#include <string.h>

namespace {

enum : U8 { kTypRel = 0x0C };
constexpr U8 kCauseProto = 111;

// Both release functions refill this one PDU from scratch. siGenRelUpLw still needs it after
// sending, for the indication to the user.
SiAllPdus ownRel; /* large: kept off the task's stack */

void causeOnly(SiAllPdus *p, U8 cause)
{
    memset(p, 0, sizeof *p);
    SiCauseDgn &c = p->m.release.causeDgn;
    c.eh.pres = c.location.pres = c.cdeStand.pres = c.causeVal.pres = 1;
    c.causeVal.val = cause;
    // Bit 0x200 says that bits 12 to 15 of the options hold the location: 0x5200 gives location 5.
    // Otherwise the location stays 0.
    if (siCp.options & 0x200)
        c.location.val = static_cast<U8>(siCp.options >> 12 & 0xF);
}

} // namespace

// Any id that is not the incoming leg's yields the outgoing leg, so the caller must know that the
// circuit belongs to this call.
SiConLeg &siConLeg(SiCon *con, U32 cirId)
{
    return cirId == con->incC.cirId ? con->incC : con->outC;
}

// Compares addresses, so the leg must be a reference into con; a copy would count as outgoing. The
// result picks the leg's timer when added to a timer base.
S16 siConLegBit(const SiCon *con, const SiConLeg &leg) { return &leg == &con->incC ? 1 : 2; }

void siConErrInd(SiCon *con, const SiConLeg &leg, U8 cause)
{
    SiCb *t = con->tCallCb;
    if (t != nullptr)
        SiUiSitErrInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId, FALSE, cause);
}

void siConAcl(SiCon *con, SiAllPdus *p)
{
    if (p == nullptr || siCp.genCfg.disableACL || con->mCallCb == nullptr)
        return;
    // Refreshes congLevel just before it is read. The check can itself move the memory level one
    // step and raise alarm 34.
    siChkRes(con->mCallCb);
    U8 lvl = con->mCallCb->congLevel;
    if (lvl == 0)
        return;
    p->m.release.auCongLvl.eh.pres = 1;
    p->m.release.auCongLvl.auCongLvl.pres = 1;
    // The parameter has two values, so levels 2 and 3 are both sent as 2.
    p->m.release.auCongLvl.auCongLvl.val = lvl == 1 ? 1 : 2;
}

void siConAclAlarm(SiCon *con, const SiConLeg &leg)
{
    const SiAllPdus *p = static_cast<const SiAllPdus *>(con->pduSp);
    if (p != nullptr && p->m.release.auCongLvl.eh.pres && p->m.release.auCongLvl.auCongLvl.pres)
        siGenAlarm(leg.cirId, p->m.release.auCongLvl.auCongLvl.val == 1 ? 17 : 18);
}

S16 siConSendRel(SiCon *con, SiConLeg &leg, SiAllPdus *p)
{
    // A kept REL means that a release is already under way on this leg; a second one is refused
    // and the user told.
    if (leg.rel != nullptr) {
        siConErrInd(con, leg, kCauseProto);
        return RFAILED;
    }
    SiCb *n = con->mCallCb;
    SiCirCb *c = leg.cir;
    if (n == nullptr || c == nullptr)
        return RFAILED;
    Buffer *m = nullptr;
    if (siBldPdu(n, kTypRel, c->key.k2.cic, p, &m) != ROK)
        return RFAILED;
    // The copy for T1 is taken before sending, as the message itself is given away to siSndMsg.
    if (SCpyMsgMsg(m, n->pst.region, n->pst.pool, &leg.rel) != ROK)
        leg.rel = nullptr; /* T1 then resets the circuit */
    S16 bit = siConLegBit(con, leg);
    SiCb *t = con->tCallCb != nullptr ? con->tCallCb : siGetCbPtr(n->cbCfg.swtch);
    siStartConTmr(static_cast<S16>(SI_T1_BASE + bit), con, t);
    siStartConTmr(static_cast<S16>(SI_T5_BASE + bit), con, t);
    // The circuit's own ssf applies to this one message, and 0xFF is put back straight after.
    n->overRide = c->cfg.ssf;
    siSndMsg(n, m, c->key.k2.opc, c->key.k2.dpc, con->lnkSel, TRUE, 0);
    n->overRide = 0xFF;
    return ROK;
}

S16 siGenRelLw(U32 cirId, SiCon *con, U8 cause)
{
    SiConLeg &leg = siConLeg(con, cirId);
    // Stopping comes first; done after siConSendRel, it would also stop the T1 and T5 just
    // started.
    siConStopLegTmrs(con, siConLegBit(con, leg));
    causeOnly(&ownRel, cause);
    siConAcl(con, &ownRel);
    if (con->mCallCb == nullptr || siGetCbPtr(con->mCallCb->cbCfg.swtch) == nullptr)
        return RFAILED;
    // siConSendRel makes the same test, but by then the leg's state would already have been
    // overwritten.
    if (leg.rel != nullptr) {
        siConErrInd(con, leg, kCauseProto);
        return RFAILED;
    }
    leg.conState = 6;
    leg.relResp = 1;
    return siConSendRel(con, leg, &ownRel);
}

S16 siGenRelUpLw(U32 cirId, SiCon *con, U8 cause)
{
    SiConLeg &leg = siConLeg(con, cirId);
    siConStopLegTmrs(con, siConLegBit(con, leg));
    causeOnly(&ownRel, cause);
    siConAcl(con, &ownRel);
    if (con->mCallCb == nullptr || siGetCbPtr(con->mCallCb->cbCfg.swtch) == nullptr)
        return RFAILED;
    if (leg.rel != nullptr) {
        siConErrInd(con, leg, kCauseProto);
        return RFAILED;
    }
    SiCb *t = con->tCallCb;
    // With a user attached the leg goes to state 8 with relResp 1; without one it goes to state 6
    // with relResp 0.
    leg.relResp = t != nullptr ? 1 : 0;
    leg.conState = t != nullptr ? 8 : 6;
    S16 r = siConSendRel(con, leg, &ownRel);
    // The user is told even if the REL could not be sent; the return value still reports the
    // sending.
    if (t != nullptr)
        SiUiSitRelInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId, &ownRel);
    return r;
}

// Only stops the leg's timers and tells the user. Clearing the leg is left to the caller, as
// siRxCallMsg does with siClearOutCon.
S16 siGenReatInd(U32 cirId, SiCon *con, U8 cause)
{
    SiConLeg &leg = siConLeg(con, cirId);
    siConStopLegTmrs(con, siConLegBit(con, leg));
    SiCb *t = con->tCallCb;
    if (t != nullptr)
        SiUiSitReattInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId, FALSE,
                        cause);
    return ROK;
}
