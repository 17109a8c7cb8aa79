/*
 * The actions of the user's connection events (S the user's side, O the other): response,
 * data cut into 255-octet pieces, expedited data, disconnect, reset request and response, and
 * the answer to a request that the state does not allow.
 */
#include "sp_cl.h"
#include "sp_co.h"
#include "sp_coact.h"

namespace {

U8 other(const SpConCb *cb) { return U8(1 - cb->side); }

bool aicOn(const SpConCb *cb)
{
    return cb->sap != nullptr && cb->sap->aicEnabled && spCoTmrVal(SP_TC_AIC) != 0;
}

/* Leaves the reset state as far as side s's reset is concerned. */
void leaveReset(SpConCb *cb, U8 s)
{
    if (cb->state == SP_CS_RSTB)
        cb->state = s == 0 ? SP_CS_RST1 : SP_CS_RST0;
    else
        cb->state = SP_CS_DATA;
}

} // namespace

void spDiscard(SpConCb *, Buffer *m)
{
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: spDiscard\n");
    spDropMsg(&m);
}

void spUiConRsp(SpConCb *cb, Buffer *m)
{
    spRmvConCbTq(cb, SP_T_ACR);
    if (aicOn(cb))
        spRestartConTmr(cb, SP_T_AIC, SP_TC_AIC);
    spConConfirm(cb, m);
}

void spUiDatTx(SpConCb *cb, Buffer *m)
{
    spRestartAic(cb);
    MsgLen len = 0;
    if (m == nullptr || SFndLenMsg(m, &len) != ROK) {
        SError(19367, 0);
        spDropMsg(&m);
        return;
    }
    if (len == 0)
        return spDropMsg(&m);
    bool c3 = cb->qos.pClass == 3;
    while (m != nullptr) {
        Buffer *rest = nullptr;
        SFndLenMsg(m, &len);
        if (len > SP_CO_PIECE && SSegMsg(m, SP_CO_PIECE, &rest) != ROK) {
            SError(19367, U32(len));
            spDropMsg(&m);
            return;
        }
        U8 more = rest != nullptr ? 1 : 0;
        /* a reset or release started by the previous piece ends the rest */
        U8 st = cb->state;
        if (c3)
            spDat2Tx(cb, m, more);
        else
            spDat1Tx(cb, m, more);
        m = rest;
        if (rest != nullptr && cb->state != st) {
            spDropMsg(&m);
            return;
        }
    }
}

void spUiDatRst(SpConCb *cb, Buffer *m)
{
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Data Reset\n");
    if (spRstPendTo(cb, other(cb)) && cb->state != SP_CS_RSTB)
        return spUiDatTx(cb, m);
    SError(19370, 0);
    spDropMsg(&m);
}

void spUiEDatTx(SpConCb *cb, Buffer *m)
{
    spRestartAic(cb);
    spEDatTx(cb, m);
}

void spUiDisCon(SpConCb *cb, Buffer *m)
{
    const spui::SpDisEvnt *d = static_cast<const spui::SpDisEvnt *>(cb->uev);
    spRmvConCbTq(cb, SP_T_ACR);
    if ((spCType(cb) & SP_CT_OUT) && cb->side == 0) {
        /* our request is still out and the far end's reference unknown: the release goes when
         * its confirm comes, the block ends with its refusal or the establishment timer */
        cb->cbFlags |= 1;
        spDropMsg(&m);
        spFreezeSlr(cb, 0x01);
        return;
    }
    spFreezeSlr(cb, 0x03);
    spConRefused(cb, d != nullptr ? d->rsn : 0, 1, m);
    spFreeConCb(cb);
}

void spUiDisDtx(SpConCb *cb, Buffer *m)
{
    const spui::SpDisEvnt *d = static_cast<const spui::SpDisEvnt *>(cb->uev);
    U8 s = cb->side, o = other(cb);
    spRmvConCbTq(cb, spIasOf(o));
    spRmvConCbTq(cb, spIarOf(o));
    spFreezeSlr(cb, s == 0 ? 0x01 : 0x02);
    if (aicOn(cb)) {
        spRmvConCbTq(cb, SP_T_AIC);
        spRmvConCbTq(cb, SP_T_AII);
    }
    spCkpConRel(cb);
    spRelease(cb, o, d != nullptr ? d->rsn : 0, 1, m);
}

void spUiDisRls(SpConCb *cb, Buffer *m)
{
    SError(19368, 0);
    spDropMsg(&m);
    spFreezeSlr(cb, cb->side == 0 ? 0x01 : 0x02);
}

void spUiRstReq(SpConCb *cb, Buffer *m)
{
    const spui::SpRstEvnt *r = static_cast<const spui::SpRstEvnt *>(cb->uev);
    if (m != nullptr) {
        SError(19369, 0);
        spDropMsg(&m);
    }
    U8 s = cb->side, o = other(cb);
    if (cb->cs[s].flags & (SP_SF_INTRST | SP_SF_COUPLED)) {
        /* the user's reset crosses the one toward it: that one is done */
        cb->cs[s].flags = 0;
        leaveReset(cb, o);
        return;
    }
    spReinitSide(cb, o);
    cb->cs[o].flags |= SP_SF_COUPLED;
    cb->state = s == 0 ? SP_CS_RST1 : SP_CS_RST0;
    spRestartAic(cb);
    spRstReq(cb, o, r != nullptr ? r->rsn : 0);
}

void spUiRstRsp(SpConCb *cb, Buffer *m)
{
    spDropMsg(&m);
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Reset Response\n");
    U8 s = cb->side, o = other(cb);
    leaveReset(cb, s);
    cb->cs[s].flags = 0;
    spRestartAic(cb);
    if (cb->cs[o].flags & SP_SF_COUPLED) {
        cb->cs[o].flags = 0;
        if (spRstCfm(cb, o))
            spRstCfm(cb, s);
    }
}

void spUiErrUp(SpConCb *cb, Buffer *m)
{
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - ERR UI\n");
    SError(19361, cb->state);
    spDropMsg(&m);
    U8 s = cb->side;
    if (cb->state <= SP_CS_PEND || cb->state == SP_CS_RLS) {
        spFreezeSlr(cb, 0x03);
        spRelease(cb, s, 14, 0, nullptr);
    } else {
        spFreezeSlr(cb, s == 0 ? 0x01 : 0x02);
        spCkpConRel(cb);
        spRelease(cb, s, 14, 0, nullptr);
        spRelease(cb, other(cb), 14, 0, nullptr);
    }
    spFreeConCb(cb);
}
