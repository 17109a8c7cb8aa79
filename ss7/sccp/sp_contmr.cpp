/*
 * Connection timers: up to seven per block on the connection wheel, one per reference slot on
 * the freeze wheel, and what each expiry does. A timer whose value is 0 or which is not enabled
 * is never placed on a wheel.
 */
#include "sp_cl.h"
#include "sp_co.h"

namespace {

// Builds the argument for both placing and removing on the connection wheel. The block's address
// travels as a PTR, and spConCbTmrEvnt casts it back, so only an SpConCb may be put on this wheel.
spcm::CmTmrArg conArg(SpConCb *cb, S16 evnt, U16 wait, U8 tNum)
{
    return {&spCb.tqCp[SP_TQ_CON], spCb.tq[SP_TQ_CON], cb->timers, reinterpret_cast<PTR>(cb), evnt,
            wait, tNum, SP_CO_TIMERS};
}

// Null means that the generic INFO line in spConCbTmrEvnt is skipped; those events print their own
// text in the switch or none.
const char *tmrName(S16 evnt)
{
    switch (evnt) {
    case SP_T_CGIAS: return "CG_IAS";
    case SP_T_CGIAR: return "CG_IAR";
    case SP_T_CDIAS: return "CD_IAS";
    case SP_T_CDIAR: return "CD_IAR";
    case SP_T_REL: return "REL";
    case SP_T_INT: return "INT";
    case SP_T_CDRST: return "CD_RESET";
    case SP_T_CGRST: return "CG_RESET";
    default: return nullptr;
    }
}

bool aicOn(const SpConCb *cb)
{
    return cb->sap != nullptr && cb->sap->aicEnabled && spCoTmrVal(SP_TC_AIC) != 0;
}

void stopIa(SpConCb *cb, U8 side)
{
    spRmvConCbTq(cb, spIasOf(side));
    spRmvConCbTq(cb, spIarOf(side));
}

/* CG_CON: the connection never came up. */
void conTimedOut(SpConCb *cb)
{
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: CG_CON TIMED OUT\n");
    if (spCType(cb) & SP_CT_OUT) {
        // Bit 0 is set by spUiDisCon when the user has disconnected while its request was still
        // out. That user needs no second release, so only the block is ended.
        bool told = cb->cbFlags & 1;
        spFreezeSlr(cb, 0x03);
        if (!told)
            spRelease(cb, 0, 12, 0, nullptr);
        spFreeConCb(cb);
    } else if (spCType(cb) & (SP_CT_RELAY | SP_CT_REQ2)) {
        if (spCType(cb) & SP_CT_REQ2)
            spDisIndUsr(cb, 14, 0);
        if (cb->cs[1].conId.suInstId == 0xFFFFFFFF) {
            /* side 1 never answered: no release can name its reference, none can come back */
            spFreezeSlr(cb, 0x03);
            spConRefused(cb, 12, 0, nullptr);
            spFreeConCb(cb);
            return;
        }
        spRelease(cb, 1, 14, 0, nullptr);
        // Mask bit 0 stands for side 0 and bit 1 for side 1. Only side 0 is frozen here, and
        // unlike the branches above this path does not free the block.
        spFreezeSlr(cb, 0x01);
        spConRefused(cb, 12, 0, nullptr);
        spRelease(cb, 1, 6, 0, nullptr);
    } else {
        SError(19313, cb->cType);
    }
}

void resetTimedOut(SpConCb *cb, U8 side)
{
    /* the reset toward `side` was never confirmed: the other end's user is freed */
    U8 other = U8(1 - side);
    if (spCType(cb) & SP_CT_RELAY) {
        // The loop relies on the four inactivity events having consecutive values from SP_T_CGIAS
        // to SP_T_CDIAR.
        for (S16 e = SP_T_CGIAS; e <= SP_T_CDIAR; e++)
            spRmvConCbTq(cb, e);
        // The expired reset timer belongs to `side`, so the one stopped is the opposite one: for
        // side 1, SP_T_CDRST has fired and SP_T_CGRST is removed.
        spRmvConCbTq(cb, side == 1 ? SP_T_CGRST : SP_T_CDRST);
    } else {
        spFreezeSlr(cb, other == 0 ? 0x01 : 0x02);
        stopIa(cb, side);
    }
    spReleaseBoth(cb, 1, 12);
}

} // namespace

// Each configured timer takes four octets: an enable octet, which must be 1, and a 16-bit value
// two octets further on. For `which` 2 the flag is at SP_GEN_CONTMRS + 8 and the value at + 10. A
// disabled timer reads as 0, the same as one set to 0.
U16 spCoTmrVal(int which)
{
    U32 off = SP_GEN_CONTMRS + 4u * U32(which);
    return spCb.spCfg[off - SP_REC_OFF] == 1 ? spGenU16(off + 2) : 0;
}

// The duration is not a parameter: the caller must fill cb->tmr first, as spRestartConTmr does.
void spStartConCbTmr(SpConCb *cb, S16 evnt)
{
    if (cb->tmr.enb != 1 || cb->tmr.val == 0)
        return;
    spcm::CmTmrArg a = conArg(cb, evnt, cb->tmr.val, 0);
    spcm::cmPlcCbTq(&a);
}

void spRmvConCbTq(SpConCb *cb, S16 evnt)
{
    // The scan does not stop at the first match, so every slot with this event is cleared. If none
    // matches, nothing happens, which lets callers stop a timer without asking whether it runs.
    for (U8 i = 0; i < SP_CO_TIMERS; i++)
        if (cb->timers[i].tmrEvnt == evnt) {
            spcm::CmTmrArg a = conArg(cb, evnt, 0, i);
            spcm::cmRmvCbTq(&a);
        }
}

void spRmvAllConTmrs(SpConCb *cb)
{
    for (U8 i = 0; i < SP_CO_TIMERS; i++)
        if (cb->timers[i].tmrEvnt != CMFAM_TMR_FREE) {
            spcm::CmTmrArg a = conArg(cb, cb->timers[i].tmrEvnt, 0, i);
            spcm::cmRmvCbTq(&a);
        }
}

bool spConTmrRuns(const SpConCb *cb, S16 evnt)
{
    for (const CmTimer &t : cb->timers)
        if (t.tmrEvnt == evnt)
            return true;
    return false;
}

// The old timer is removed first, so one event never holds two slots. If the configured value is 0
// the old timer is still stopped and no new one starts. cb->tmr is overwritten on each call.
void spRestartConTmr(SpConCb *cb, S16 evnt, int which)
{
    spRmvConCbTq(cb, evnt);
    cb->tmr.enb = 1;
    cb->tmr.val = spCoTmrVal(which);
    spStartConCbTmr(cb, evnt);
}

// Called on user activity: it also cancels a pending wait for the user's inactivity response. With
// the check switched off, both timers are left as they are.
void spRestartAic(SpConCb *cb)
{
    if (!aicOn(cb))
        return;
    spRmvConCbTq(cb, SP_T_AII);
    spRestartConTmr(cb, SP_T_AIC, SP_TC_AIC);
}

void spStartLclRefTmr(SpLclRef *lr)
{
    U16 v = spCoTmrVal(SP_TC_FRZ);
    if (v == 0)
        return;
    // A local reference has a single timer slot, so a running freeze must be taken off before a
    // new one is placed.
    spRmvLclRefTq(lr);
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_LCLREF], spCb.tq[SP_TQ_LCLREF], lr->timers,
                     reinterpret_cast<PTR>(lr), 1, v, 0, 1};
    spcm::cmPlcCbTq(&a);
}

void spRmvLclRefTq(SpLclRef *lr)
{
    if (lr->timers[0].tmrEvnt == CMFAM_TMR_FREE)
        return;
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_LCLREF], spCb.tq[SP_TQ_LCLREF], lr->timers,
                     reinterpret_cast<PTR>(lr), 0, 0, 0, 1};
    spcm::cmRmvCbTq(&a);
}

// End of the freeze: the slot loses both its frozen flag and its connection, and the network SAP's
// use count drops by one, but never below zero.
void spLclRefTmrEvnt(PTR lrp, S16)
{
    SpLclRef *lr = reinterpret_cast<SpLclRef *>(lrp);
    if (lr == nullptr)
        return;
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP LclRef Timed Out\n");
    lr->fflag = 0;
    lr->cb = 0;
    if (lr->nSap != nullptr && lr->nSap->lrUsed > 0)
        lr->nSap->lrUsed--;
}

void spConCbTmrEvnt(PTR cbp, S16 evnt)
{
    SpConCb *cb = reinterpret_cast<SpConCb *>(cbp);
    if (cb == nullptr)
        return;
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: Conn Timer Event id=%ld cType=%d\n", long(evnt), cb->cType);
    if (const char *n = tmrName(evnt))
        spDebug(1, SP_ALARM_INFO, "INFO: CONN %d %s Timed Out\n", int(cb->cs[0].conId.spInstId), n);
    // A range test, so it depends on the order of the state constants. Only the two user
    // inactivity events, AIC and AII, look at it.
    bool busy = cb->state >= SP_CS_DATA && cb->state <= SP_CS_RSTB;
    switch (evnt) {
    case SP_T_CGCON:
        return conTimedOut(cb);
    case SP_T_CGIAS:
    case SP_T_CDIAS:
        return spSendInactTst(cb, evnt);
    case SP_T_CGIAR:
    case SP_T_CDIAR: {
        U8 s = evnt == SP_T_CGIAR ? 0 : 1;
        spRmvConCbTq(cb, spIasOf(s));
        // A relay has a network on both sides, so the other side's pair must stop too; otherwise
        // it could fire during the release.
        if (spCType(cb) & SP_CT_RELAY)
            stopIa(cb, U8(1 - s));
        return spReleaseBoth(cb, U8(1 - s), SP_REL_IATEXP);
    }
    // Sends the release toward the network: both sides for a relay, side 1 for an outgoing
    // connection, side 0 for an incoming one. The block stays; SP_T_INT is the event that ends it.
    case SP_T_REL:
        if (spCType(cb) & SP_CT_RELAY) {
            spRelease(cb, 0, SP_REL_IATEXP, 0, nullptr);
            spRelease(cb, 1, SP_REL_IATEXP, 0, nullptr);
        } else if (spCType(cb) & SP_CT_OUT) {
            spRelease(cb, 1, SP_REL_IATEXP, 0, nullptr);
        } else if (spCType(cb) & SP_CT_IN) {
            spRelease(cb, 0, SP_REL_IATEXP, 0, nullptr);
        } else {
            SError(19314, cb->cType);
        }
        return;
    case SP_T_INT:
        spRmvConCbTq(cb, SP_T_REL);
        spFreezeSlr(cb, 0x03);
        return spFreeConCb(cb);
    case SP_T_GUARD:
        spDebug(1, SP_ALARM_INFO, "INFO: CONN %d GUARD Timed Out\n", int(cb->cs[0].conId.spInstId));
        return;
    case SP_T_CDRST:
        return resetTimedOut(cb, 1);
    case SP_T_CGRST:
        return resetTimedOut(cb, 0);
    case SP_T_ACR:
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: ACR TIMED OUT\n");
        // The timer matters only while the connection awaits the user's response; in another state
        // the expiry is ignored.
        if (cb->state != SP_CS_PEND)
            return;
        spFreezeSlr(cb, 0x03);
        spConRefused(cb, 12, 0, nullptr);
        spRelease(cb, 1, 12, 0, nullptr);
        return spFreeConCb(cb);
    case SP_T_AIC: {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: AIC TIMED OUT\n");
        if (!busy || cb->sap == nullptr || !cb->sap->aicEnabled)
            return;
        U8 u = (spCType(cb) & SP_CT_OUT) ? 0 : 1;
        if (spui::SpUiSptInactInd(&cb->sap->pst, &cb->cs[u].conId) != ROK)
            SError(19312, 0);
        // The indication asks the user whether the connection is still alive. SpUiSptInactRsp
        // stops this response timer and restarts AIC; without an answer SP_T_AII fires and the
        // connection is released.
        spRestartConTmr(cb, SP_T_AII, SP_TC_AICRSP);
        return;
    }
    case SP_T_AII: {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: AII TIMED OUT\n");
        if (!busy || cb->sap == nullptr || !cb->sap->aicEnabled)
            return;
        U8 u = (spCType(cb) & SP_CT_OUT) ? 0 : 1;
        stopIa(cb, U8(1 - u));
        spFreezeSlr(cb, u == 0 ? 0x01 : 0x02);
        return spReleaseBoth(cb, 1, 5);
    }
    default:
        SError(19315, U32(evnt));
        return;
    }
}

// Each wheel must keep its own handler, since the handlers cast the PTR to different types without
// checking.
void spCoInit()
{
    spWheelExpiry[SP_TQ_CON] = spConCbTmrEvnt;
    spWheelExpiry[SP_TQ_LCLREF] = spLclRefTmrEvnt;
}
