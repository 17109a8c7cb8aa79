/* The circuit-group timers: start, stop and expiry as a table. The short timer of each pair
 * (T18, T20, T22) repeats its group message until the long one (T19, T21, T23) first fires;
 * from then on the long one alone repeats it, with alarm 20 each time. In the ANSI variants a
 * repeated group blocking or group reset goes twice. */
#include "si_sup.h"

#include <string.h>

namespace {

enum : U8 { kTypGrs = 0x17, kTypCgb = 0x18, kTypCgu = 0x19 };
constexpr U16 kAlNoAck = 20;
constexpr U32 kTrcTimers = 0x2000;

/* group timer events and the entry of genCfg.cirGrTmr that gives the value */
struct GrTmr {
    S16 evnt;
    U8 idx; /* t18 t19 t20 t21 t22 t23 t28 tFGR tGRES */
};
const GrTmr kGrTmrs[] = {{18, 0}, {19, 1}, {20, 2}, {21, 3}, {22, 4},
                         {23, 5}, {28, 6}, {34, 7}, {36, 8}};

SiAllPdus grPdu; /* large: kept off the task's stack */

/* the group's message again, from its stored range and type indicator */
void grpMsg(SiCirGrp *g, U8 type)
{
    SiCirCb *cir = g->cir;
    if (cir == nullptr)
        return;
    SiCb *n = siGetMCbPtr(cir->cfg.swtch);
    if (n == nullptr)
        return;
    LnkSel sls = 0;
    siGetLnkSel(n, &sls, cir->cfg.cic);
    int copies = (type != kTypCgu && siIsAnsi(cir->cfg.swtch)) ? 2 : 1;
    for (int i = 0; i < copies; i++) {
        memset(&grPdu, 0, sizeof grPdu);
        if (type == kTypGrs) {
            grPdu.m.cirGrpRes.rangStat = g->rangStat;
        } else {
            grPdu.m.cirGrpBlk.rangStat = g->rangStat;
            grPdu.m.cirGrpBlk.cgsmti = g->cgsmti;
            grPdu.m.cirGrpBlk.cgsmti.eh.pres = 1;
            grPdu.m.cirGrpBlk.cgsmti.typeInd.pres = 1;
        }
        siCirCount(cir, type == kTypGrs ? SI_CS_GRS : type == kTypCgb ? SI_CS_CGB : SI_CS_CGU);
        siSndPdu(n, type, cir->cfg.cic, cir->key.k2.opc, cir->cfg.dpc, sls, cir, &grPdu);
    }
}

void repeat(SiCirGrp *g, S16 evnt, U8 type)
{
    siStartCirGrTmr(evnt, g);
    grpMsg(g, type);
}

void longTimer(SiCirGrp *g, S16 evnt, S16 shortEvnt, U8 type)
{
    siStopCirGrTmr(g, shortEvnt);
    if (g->cir != nullptr)
        siGenAlarm(g->cir->cfg.cirId, kAlNoAck);
    repeat(g, evnt, type);
}

struct GrExp {
    S16 evnt;
    void (*fn)(SiCirGrp *g);
};
const GrExp kGrExp[] = {
    {18, [](SiCirGrp *g) { repeat(g, 18, kTypCgb); }},
    {19, [](SiCirGrp *g) { longTimer(g, 19, 18, kTypCgb); }},
    {20, [](SiCirGrp *g) { repeat(g, 20, kTypCgu); }},
    {21, [](SiCirGrp *g) { longTimer(g, 21, 20, kTypCgu); }},
    {22, [](SiCirGrp *g) { repeat(g, 22, kTypGrs); }},
    {23, [](SiCirGrp *g) { longTimer(g, 23, 22, kTypGrs); }},
    {28, [](SiCirGrp *g) {
         SLogError(4, 1, static_cast<Reason>(g->key.cic), "No response to CQM for CIC->");
         siDelGrp(g);
     }},
    {34, [](SiCirGrp *g) { siDelGrp(g); }},
    {36, siGrResTmrExp},
};

} // namespace

S16 siStartCirGrTmr(S16 evnt, SiCirGrp *grp)
{
    if (grp == nullptr) {
        SLogError(4, 505, evnt, "siStartCirGrTmr() Failed, control block is NULLP");
        return ROK;
    }
    const GrTmr *t = nullptr;
    for (const GrTmr &c : kGrTmrs)
        if (c.evnt == evnt)
            t = &c;
    if (t == nullptr) {
        SLogError(4, 506, evnt, "siStartCirGrTmr() Failed, invalid timer event");
        return ROK;
    }
    const SiTmrCfg &v = siCp.genCfg.cirGrTmr[t->idx];
    bool trace = (siCp.genCfg.traceFlags & kTrcTimers) != 0;
    if (!v.enb || v.val == 0) {
        if (trace)
            SLogError(4, 0, evnt, "siStartCirGrTmr() ");
        return ROK;
    }
    if (trace)
        SLogError(4, v.val, evnt, "siStartCirGrTmr() ");
    CmTmrArg a{&siCirGrpTqCp, siCirGrpTq, grp->timers, reinterpret_cast<PTR>(grp), evnt, v.val, 0,
               SI_MAX_TMRS};
    if (cmPlcCbTq(&a) != ROK)
        SLogError(1, 509, evnt, "siStartCirGrTmr() Failed, no free timer slot");
    return ROK;
}

void siStopCirGrTmr(SiCirGrp *grp, S16 evnt)
{
    for (U8 i = 0; i < SI_MAX_TMRS; i++)
        if (evnt == 255 || grp->timers[i].tmrEvnt == evnt) {
            CmTmrArg a{&siCirGrpTqCp, siCirGrpTq, grp->timers, 0, 0, 0, i, SI_MAX_TMRS};
            cmRmvCbTq(&a);
        }
}

void siCirGrTmrEv(PTR cb, S16 evnt)
{
    SiCirGrp *g = reinterpret_cast<SiCirGrp *>(cb);
    if (g == nullptr)
        return;
    if (siCp.genCfg.traceFlags & kTrcTimers)
        SLogError(4, 0, evnt, "siCirGrTmrEv()");
    if (siCp.rstTmr) {
        siStartCirGrTmr(evnt, g);
        return;
    }
    for (const GrExp &e : kGrExp)
        if (e.evnt == evnt) {
            e.fn(g);
            return;
        }
    SLogError(4, 508, evnt, "siCirGrTmrEv() Failed, invalid timer event");
}
