/* Expiry of the call timers: a table of events and their actions. A call timer names its leg by
 * its event's bit (0x1 incoming, 0x2 outgoing); T8, T9, T27, T34, TCCR, TCRA and TCRM belong to
 * one leg each whatever their bits. While rstTmr is set an expiry only starts the same timer
 * again. */
#include "si_conleg.h"
#include "si_exit.h"

namespace {

constexpr U32 kTrcTimers = 0x2000;

bool ituRel(S16 sw)
{
    return sw == SI_SW_ITUWHITE || sw == SI_SW_ITUBLUE || sw == SI_SW_ITU97 ||
           sw == SI_SW_ETSIV2 || sw == SI_SW_ETSIV3;
}


SiConLeg &legOf(SiCon *con, bool inc) { return inc ? con->incC : con->outC; }

/* the call is given up on its timer: REL toward the network, the user told */
void release(SiCon *con, bool inc, U8 ituCause, U8 otherCause)
{
    SiConLeg &leg = legOf(con, inc);
    if (leg.cir == nullptr)
        return;
    siGenRelUpLw(leg.cirId, con, ituRel(siConNetSw(con)) ? ituCause : otherCause);
}

/* siTmrExp: cause 102 in the ITU release variants, protocol error otherwise */
void expired(SiCon *con, bool inc) { release(con, inc, 102, 111); }
/* siTmrTempFailExp: 102, else temporary failure */
void tempFail(SiCon *con, bool inc) { release(con, inc, 102, 41); }

/* the circuit goes back to idle by a reset; the user hears status event 38 first */
void resetCircuit(SiCon *con, SiConLeg &leg)
{
    SiCirCb *cir = leg.cir;
    if (cir == nullptr)
        return;
    siConCirEvnt(con, leg, 38);
    siCirResReq(cir);
}

/* T1: the kept REL again; without one the circuit is reset */
void t1(SiCon *con, bool inc)
{
    SiConLeg &leg = legOf(con, inc);
    S16 bit = inc ? 1 : 2;
    siStartConTmr(static_cast<S16>(SI_T1_BASE + bit), con, con->tCallCb);
    SiCb *n = con->mCallCb;
    Buffer *m = nullptr;
    if (leg.rel == nullptr || n == nullptr || leg.cir == nullptr ||
        SCpyMsgMsg(leg.rel, n->pst.region, n->pst.pool, &m) != ROK) {
        if (leg.rel != nullptr)
            SLogError(1, 510, 0, "SCpyMsgMsg failed in siTmrT1Exp");
        resetCircuit(con, leg);
        return;
    }
    n->overRide = leg.cir->cfg.ssf;
    siSndMsg(n, m, leg.cir->key.k2.opc, leg.cir->key.k2.dpc, con->lnkSel, TRUE, 0);
    n->overRide = 0xFF;
}

/* T5 (and TCCR, T27, T34 of the incoming leg): the far end never completed; T17 takes over */
void t5(SiCon *con, bool inc)
{
    SiConLeg &leg = legOf(con, inc);
    S16 bit = inc ? 1 : 2;
    siStopConTmr(con, static_cast<S16>(SI_T1_BASE + bit));
    siStopConTmr(con, static_cast<S16>(SI_T5_BASE + bit));
    siStartConTmr(static_cast<S16>(SI_T17_BASE + bit), con, con->tCallCb);
    if (leg.cir != nullptr)
        leg.cir->unequipped = TRUE;
    siGenAlarm(leg.cirId, 19);
    resetCircuit(con, leg);
}

/* T2: the user never resumed; REL with recovery on timer expiry */
void t2(SiCon *con, bool inc)
{
    SiConLeg &leg = legOf(con, inc);
    if (leg.cir != nullptr)
        siGenRelLw(leg.cirId, con, 102);
}

void t16(SiCon *con, bool inc)
{
    SiConLeg &leg = legOf(con, inc);
    siStartConTmr(static_cast<S16>(SI_T16_BASE + (inc ? 1 : 2)), con, con->tCallCb);
    if (leg.cir == nullptr)
        return;
    if (con->mCallCb != nullptr)
        leg.cir->swtch = con->mCallCb->cbCfg.swtch;
    siCirResReq(leg.cir);
}

void t17(SiCon *con, bool inc)
{
    SiConLeg &leg = legOf(con, inc);
    S16 bit = inc ? 1 : 2;
    siStopConTmr(con, static_cast<S16>(SI_T16_BASE + bit));
    siStartConTmr(static_cast<S16>(SI_T17_BASE + bit), con, con->tCallCb);
    if (leg.cir != nullptr)
        leg.cir->unequipped = TRUE;
    siGenAlarm(leg.cirId, 19);
    resetCircuit(con, leg);
}

void t33(SiCon *con, bool inc)
{
    siGenAlarm(legOf(con, inc).cirId, 27);
    expired(con, inc);
}

void tCrm(SiCon *con, bool)
{
    siGenReatInd(con->outC.cirId, con, 111);
    expired(con, false);
}

struct ConExp {
    S16 evnt;
    bool inc;
    void (*fn)(SiCon *con, bool inc);
};
const ConExp kConExp[] = {
    {17, true, t1}, {18, false, t1},
    {33, true, t2}, {34, false, t2},
    {81, true, t5}, {82, false, t5},
    {97, true, [](SiCon *c, bool i) { release(c, i, 102, 16); }},
    {98, false, [](SiCon *c, bool i) { release(c, i, 102, 16); }},
    {113, true, expired}, {114, false, tempFail},
    {SI_TMR_T8, true, tempFail},
    {SI_TMR_T9, false, expired},
    {257, true, t16}, {258, false, t16},
    {273, true, t17}, {274, false, t17},
    {21, true, t33}, {22, false, t33},
    {SI_TMR_TCCR, true, t5}, {SI_TMR_T27, true, t5}, {SI_TMR_T34, true, t5},
    {SI_TMR_TCRM, false, tCrm},
    {SI_TMR_TCRA, true, expired},
};

} // namespace

void siConTmrEv(PTR cb, S16 evnt)
{
    SiCon *con = reinterpret_cast<SiCon *>(cb);
    if (con == nullptr)
        return;
    if (siCp.genCfg.traceFlags & kTrcTimers)
        SLogError(4, 0, evnt, "siConTmrEv()");
    if (siCp.rstTmr) {
        siStartConTmr(evnt, con, con->tCallCb);
        return;
    }
    if (evnt == SI_TMR_T31) {
        siConT31Exp(con);
        return;
    }
    for (const ConExp &e : kConExp)
        if (e.evnt == evnt) {
            e.fn(con, e.inc);
            return;
        }
    if (evnt == 119) { /* TEx: this exchange's exit message */
        siTmrTExExp(con);
        return;
    }
    SLogError(4, 509, evnt, "siConTmrEv() Failed, invalid timer event");
}
