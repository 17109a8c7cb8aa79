// The layer's start, its tick, the sixteen timer events by name and their expiries, the
// transport flow-control indication, the association's type of service and lost interfaces.
#include "sb.h"

#include <string.h>

namespace sigtran {

namespace {

SbGlobalCb &g = sbGlobalCb;

S16 sbAsKeyTO(void);

using Expiry = S16 (*)(PTR cb);

// An expiry whose procedure belongs to the association machine: until it is there, a timer of
// that kind cannot have been started, and one that fires all the same is refused.
S16 notYet(PTR) { return RFAILED; }
S16 keyTO(PTR) { return sbAsKeyTO(); }
S16 bndTO(PTR cb) { return sbLiBndTO(reinterpret_cast<SbTSapCb *>(cb)); }
S16 freezeTO(PTR cb) { return sbAsFreezeTO(reinterpret_cast<SbSctAssocCb *>(cb)); }
S16 mtuIncTO(PTR) { return ROK; } // the path-MTU service raises its estimates here
S16 mtuIncUpTO(PTR) { return ROK; }

struct TimerEvent {
    const char *name; // the name in 22 columns and the number
    Expiry expiry;
};
const TimerEvent kTimerEvents[SB_TMR_EVENTS] = {
    {"SB_TMR_LIFETIME       0x0", notYet}, {"SB_TMR_T3RTX          0x1", notYet},
    {"SB_TMR_ACKDELAY       0x2", notYet}, {"SB_TMR_SHUTDOWN       0x3", notYet},
    {"SB_TMR_INIT           0x4", notYet}, {"SB_TMR_COOKIE         0x5", notYet},
    {"SB_TMR_HBEAT          0x6", notYet}, {"SB_TMR_KEY            0x7", keyTO},
    {"SB_TMR_TSAP_BND       0x8", bndTO},  {"SB_TMR_FREEZE         0x9", freezeTO},
    {"SB_TMR_MTU_INC        0xa", mtuIncTO}, {"SB_TMR_MTU_INC_UP     0xb", mtuIncUpTO},
    {"SB_TMR_SHUTDOWNACK    0xc", notYet}, {"SB_TMR_AWT_DNS_RSP    0xd", notYet},
    {"SB_TMR_BUNDLE         0xe", notYet}, {"SB_TMR_SDOWNGUARD     0xf", notYet},
};

// The cookie secret is renewed; the previous one still opens cookies made before.
S16 sbAsKeyTO(void)
{
    memcpy(g.oldKeyMD5, g.keyMD5, sizeof g.keyMD5);
    for (U32 &w : g.keyMD5)
        sbRand32(0, &w);
    sbStartTmr(&g.keyTmr, reinterpret_cast<PTR>(&g), SB_TMR_KEY, sbMsTicks(g.genCfg.reConfig.keyTm));
    return ROK;
}

void onExpiry(PTR cb, S16 evnt) { sbTmrEvnt(cb, evnt); }

} // namespace

U32 sbMsTicks(U16 ms) { return ms / 100u + 1u; }

void sbStartTmr(CmTimer *tmr, PTR cb, S16 evnt, U32 ticks)
{
    CmTmrArg a{};
    a.tqCp = &g.sbTqCp;
    a.tq = g.sbTq;
    a.timers = tmr;
    a.cb = cb;
    a.wait = ticks;
    a.evnt = evnt;
    a.max = 1;
    cmPlcCbTq(&a);
}

void sbStopTmr(CmTimer *tmr)
{
    CmTmrArg a{};
    a.tqCp = &g.sbTqCp;
    a.tq = g.sbTq;
    a.timers = tmr;
    a.tNum = 0;
    a.max = 1;
    cmRmvCbTq(&a);
}

const char *sbTimerName(S16 evnt) { return evnt >= 0 && evnt < SB_TMR_EVENTS ? kTimerEvents[evnt].name : nullptr; }

S16 sbActvInit(Ent ent, Inst inst, Region region, Reason reason)
{
    sbDebug(DBG_INIT, "sbActvInit(Ent(%d), Inst(%d), Region(%d), Reason(%d))\n", ent, inst, region, reason);
    memset(&g, 0, sizeof g);
    memset(&sbRxCounts, 0, sizeof sbRxCounts);
    g.sbInit.ent = ent;
    g.sbInit.inst = inst;
    g.sbInit.region = region;
    g.sbInit.reason = reason;
    g.sbInit.pool = 0;
    g.sbInit.cfgDone = FALSE;
    g.sbInit.acnt = FALSE;
    g.sbInit.usta = TRUE;
    g.sbInit.trc = FALSE;
    g.sbInit.procId = SFndProcId();
    g.sbTqCp.nxtEnt = 0;
    g.sbTqCp.tmrLen = kTqSize;
    cmInitTimers(&g.keyTmr, 1);
    cmInitTimers(&g.mtuIncTmr, 1);
    cmInitTimers(&g.mtuIncTmrUp, 1);
    g.sbInit.dbgMask = 0;
    sbInitExt();
    return ROK;
}

S16 sbInitExt(void) { return 0; }

S16 sbActvTmr(void)
{
    cmPrcTmr(&g.sbTqCp, g.sbTq, onExpiry);
    return ROK;
}

S16 sbTmrEvnt(PTR cb, S16 evnt)
{
    if (evnt < 0 || evnt >= SB_TMR_EVENTS) {
        sbLogError(kErrDebug, 2, evnt, "sbTmrEvnt(): Invalid timer event");
        return RFAILED;
    }
    sbDebug(DBG_TMR, "sbTmrEvnt: Evnt(%s)\n", kTimerEvents[evnt].name);
    if (evnt == SB_TMR_MTU_INC)
        sbStartTmr(&g.mtuIncTmr, reinterpret_cast<PTR>(&g), SB_TMR_MTU_INC, kMtuIncTicks);
    else if (evnt == SB_TMR_MTU_INC_UP)
        sbStartTmr(&g.mtuIncTmrUp, reinterpret_cast<PTR>(&g), SB_TMR_MTU_INC_UP, kMtuIncUpTicks);
    if (kTimerEvents[evnt].expiry(cb) != ROK) {
        sbLogError(kErrDebug, 3, evnt, "sbTmrEvnt(): Timer function call failed");
        return RFAILED;
    }
    return ROK;
}

void SbVsockCongInd(U8 congType)
{
    for (U32 i = 0; g.assocCb != nullptr && i < g.genCfg.maxNmbAssoc; i++) {
        SbSctAssocCb *as = g.assocCb[i];
        if (as == nullptr)
            continue;
        if (congType == 1) {
            as->lowerFlc = TRUE;
            SPrint("SbVsockCongInd: Start Flow Control\n");
        } else if (congType == 3) {
            as->lowerFlc = FALSE;
            SPrint("SbVsockCongInd: End Flow Control\n");
        } else {
            SPrint("Warning: recieved invalid FLC type");
        }
    }
}

void sbSetTos(U32 spAssocId, U8 tos)
{
    if (g.assocCb == nullptr || spAssocId >= g.genCfg.maxNmbAssoc || g.assocCb[spAssocId] == nullptr)
        return;
    g.assocCb[spAssocId]->tos = tos;
}

// Every path that leaves through this local address is no longer usable.
void sbInterfaceDown(U32 addr)
{
    for (U32 i = 0; g.assocCb != nullptr && i < g.genCfg.maxNmbAssoc; i++) {
        SbSctAssocCb *as = g.assocCb[i];
        if (as == nullptr)
            continue;
        for (CmLList *n = as->addrLst.first; n != nullptr; n = n->next) {
            SbAddrCb *p = reinterpret_cast<SbAddrCb *>(n->node);
            if (p->localConn != nullptr && p->localConn->ownAddr.type == CM_TPTADDR_IPV4 &&
                p->localConn->ownAddr.u.ipv4NetAddr == addr)
                p->active = FALSE;
        }
    }
    char text[16];
    cmInetNtoA(addr, text);
    sbDebug(DBG_LI, "sbInterfaceDown: %s\n", text);
}

// A frozen association's time is up: it is released.
S16 sbAsFreezeTO(SbSctAssocCb *assoc)
{
    if (assoc == nullptr)
        return RFAILED;
    sbAsFreeAssoc(assoc);
    return ROK;
}

// The association's block and its paths go; its slot is cleared first.
void sbAsFreeAssoc(SbSctAssocCb *assoc)
{
    if (assoc->spAssocId < g.genCfg.maxNmbAssoc && g.assocCb[assoc->spAssocId] == assoc)
        g.assocCb[assoc->spAssocId] = nullptr;
    sbStopTmr(&assoc->timer);
    while (CmLList *n = assoc->addrLst.first) {
        cmLListDelFrm(&assoc->addrLst, n);
        SbAddrCb *p = reinterpret_cast<SbAddrCb *>(n->node);
        sbStopTmr(&p->t3rtx);
        sbStopTmr(&p->hBeatTmr);
        sbFree(p, sizeof *p);
    }
    sbFree(assoc, sizeof *assoc);
}

// The SCT SAP's associations go without a word to the user; so do its endpoints.
void sbUiUnbindSap(SpId spId)
{
    for (U32 i = 0; g.assocCb != nullptr && i < g.genCfg.maxNmbAssoc; i++)
        if (g.assocCb[i] != nullptr && g.assocCb[i]->spId == spId)
            sbAsFreeAssoc(g.assocCb[i]);
    for (U32 i = 0; g.endpCb != nullptr && i < g.genCfg.maxNmbEndp; i++) {
        if (g.endpCb[i] != nullptr && g.endpCb[i]->spId == spId) {
            sbFree(g.endpCb[i], sizeof(SbSctEndpCb));
            g.endpCb[i] = nullptr;
        }
    }
    if (SbSctSapCb *s = sbSctSap(spId))
        s->sapState = 0;
}

} // namespace sigtran
