// MTP3's side of the data path from MTP2: a received message is counted, checked for the
// shortest label of its link's variant and decoded before any field of it is used, then routed
// (or, in transparent mode, handed straight to its user); MTP2's flow-control indication
// restarts transmission when the link's queue drains below level 2.

#include "mtp3/sn_act.h"
#include "mtp3/sn_co.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_li.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_ui.h"

namespace {

const ErrCode kLnkRange = 12024, kFlcAction = 12001, kLen = 12014, kSapType = 12256,
              kRemLabel = 12251, kBndErr = 12041, kCfmRange = 12008, kStaInd = 12023,
              kRemUbnd = 12097, kDatCfm = 12017, kStaCfm = 12025,
              kNoProc = 12442;

constexpr S16 kT31 = 31, kT33 = 33, kT42 = 42, kT44 = 44;
constexpr Reason kUbndRemove = 1;
constexpr U8 kActConnected = 11, kActDisconnected = 12;

SnLnkCb *linkOf(SuId n, S16 *result)
{
    // The range is tested before the slot is read. result is written only on failure, 33 for a
    // number out of range and 30 for an empty slot, and callers return it as it is. A message in
    // their hands remains theirs to free.
    if (snLnkLstPtr == nullptr || n < 0 || n >= static_cast<S32>(snCp.spCfg.nmbDLSap)) {
        SError(kLnkRange, n);
        snGenStaMngmt(SN_ELM_LNK, n, 0, 0, SN_ALRM_INVLNK);
        *result = 33;
        return nullptr;
    }
    if (snLnkLstPtr[n] == nullptr) {
        SError(kLnkRange, n);
        snGenStaMngmt(SN_ELM_LNK, n, 0, 0, SN_ALRM_INVLNK);
        *result = 30;
        return nullptr;
    }
    return snLnkLstPtr[n];
}

// the link of a bind, unbind or connect confirm
SnLnkCb *confirmed(SuId n)
{
    if (snLnkLstPtr == nullptr || n < 0 || n >= static_cast<S32>(snCp.spCfg.nmbDLSap) ||
        snLnkLstPtr[n] == nullptr) {
        SError(kCfmRange, n);
        return nullptr;
    }
    return snLnkLstPtr[n];
}

void stop(SnLnkCb *l, S16 evnt) { snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, evnt); }

void setState(SnLnkCb *l, U8 state)
{
    l->state = state;
    snSendCheckpoint(CHKPT_LNK, CHKPT_P_STATE, static_cast<U32>(snLnkNmb(l)), l->state, 0, 0);
}

// The far processor back while the link was being activated: the connection is there, so T33
// ends; a Japanese link goes into service at once, any other is tested first.
void remoteUpWhileActivating(SnLnkCb *l)
{
    stop(l, kT33);
    if (SN_ISJAPAN(l->lnkType)) {
        snSetLnkActive(l, "REM_PROC_UP");
        return;
    }
    l->sltStart = 1;
    l->T32Flg = 1;
    if (snActOps.startLnkTst != nullptr)
        snActOps.startLnkTst(l);
}

void actEvt(SnLnkCb *l, U8 evnt)
{
    if (snHooks.lnkActEvt != nullptr)
        snHooks.lnkActEvt(l, evnt);
    else
        SLogError(ERRCLS_DEBUG, kNoProc, evnt, "MTP3: link activation event has no procedure");
}

bool timerRuns(const SnLnkCb *l, S16 evnt)
{
    for (U8 i = 0; i < SN_LNK_TIMERS; i++)
        if (l->timer[i].tmrEvnt == evnt)
            return true;
    return false;
}

S16 invalid(SnLnkCb *l, SuId n, Buffer *m)
{
    snGenStaMngmt(SN_ELM_LNK, n, 0, 0, SN_ALRM_INVDATA);
    SPutMsg(m);
    (void)l;
    return RFAILED;
}

// Transparent mode: straight to the first bound user of that service and variant.
S16 toUser(SnLnkCb *l, const PduHdr &h, Buffer *m)
{
    // The search ends at the first empty slot, so users have to fill the list from 0 without gaps.
    // A user matches when it is bound, its low four bits of srvInfo equal the service indicator
    // and its variant is the link's.
    for (U16 i = 0; snSapLstPtr != nullptr && i < snCp.spCfg.nmbNSap; i++) {
        SnSapCb *s = snSapLstPtr[i];
        if (s == nullptr)
            break;
        if (s->state != SAP_BND || (s->srvInfo & 0xF) != h.si || s->lnkType != l->lnkType)
            continue;
        U8 lab;
        SnCodecLnk c{s->lnkType, s->dpcLen, 0, 0};
        if (snLabelLen(&c, &lab) != ROK) {
            SLogError(ERRCLS_DEBUG, kSapType, s->lnkType, "snRouteMsg invalid lnkType");
            SPutMsg(m);
            return RFAILED;
        }
        if (SN_ISJAPAN(s->lnkType))
            lab--; // the spare octet belongs to management messages only
        U8 skip[SN_HDR_MAX];
        if (SRemPreMsgMult(skip, lab, m) != ROK) {
            SLogError(ERRCLS_DEBUG, kRemLabel, 0, "SRemPreMsgMult failed");
            SPutMsg(m);
            return RFAILED;
        }
        // The service octet is put together again from its parts: ssf 2, pri 1 and si 5 give 0x80
        // + 0x10 + 0x05 = 0x95. The label's fields go as arguments, since its octets were removed
        // above.
        return SnUiSntUDatInd(&s->pst, s->suId, h.opc, h.dpc,
                              static_cast<U8>(h.ssf << 6 | h.pri << 4 | h.si), h.sls, m);
    }
    SPutMsg(m);
    return RFAILED;
}

} // namespace

// The service octet counts too, as in the SIF count of SnLiSdtDatInd. For ITU with 14-bit codes
// the label is 14 + 14 + 4 = 32 bits, 4 octets, so the shortest message has 5. 0 means an unknown
// variant, whose messages are dropped before any decoding.
U8 snMinMsgLen(U8 lnkType, U8 dpcLen)
{
    switch (lnkType) {
    case SN_LT_ITU:
    case 6:
        return dpcLen == SN_DPC14 ? 5 : 8;
    case SN_LT_ANSI:
    case SN_LT_ANSI96:
        return dpcLen == SN_DPC24 ? 8 : 6;
    case SN_LT_JAPAN:
    case SN_LT_JTTC:
        return 7;
    default:
        return 0;
    }
}

// mBuf belongs to this function from entry: each return has freed it or passed it on to routing or
// to the user. Messages dropped while T41 runs are not counted; those found too short or
// undecodable are, because the counters come before the checks.
S16 SnLiSdtDatInd(Pst *, SuId suId, Buffer *mBuf)
{
    S16 res = 0;
    SnLnkCb *l = linkOf(suId, &res);
    if (l == nullptr) {
        SPutMsg(mBuf);
        return res;
    }
    if (timerRuns(l, SN_TMR_T41)) { // the link is being taken back from its MTP2
        SPutMsg(mBuf);
        return RFAILED;
    }
    MsgLen len = 0;
    S16 st = SFndLenMsg(mBuf, &len);
    if (st != ROK) {
        SLogError(ERRCLS_DEBUG, kLen, st, "SFndLenMsg failed");
        SPutMsg(mBuf);
        return RFAILED;
    }
    l->sts.sioOctRx++;
    // The first octet is the service octet, the rest the SIF: a length of 5 adds 1 and 4. An empty
    // message adds 0, where len - 1 would wrap to a huge unsigned value.
    l->sts.sifOctRx += static_cast<U32>(len > 0 ? len - 1 : 0);
    l->sts.msuRx++;
    if (l->trc || snInit.trc)
        snTrcBuf(0, l, mBuf);
    U8 min = snMinMsgLen(l->lnkType, l->dpcLen);
    if (min == 0) {
        SPutMsg(mBuf);
        return RFAILED;
    }
    if (len < min)
        return invalid(l, suId, mBuf);
    PduHdr h{};
    if (snDecPduHdr(mBuf, l->lnkType, l->dpcLen, &h) != ROK)
        return invalid(l, suId, mBuf);
    if ((snTaskOpts & SN_OPT_SSF_DROP) && h.ssf != l->ssf) {
        snPrintf("MTP3: Link %d msg dropped, unexpected SSF [%d]\n", l->spId, h.ssf);
        SPutMsg(mBuf);
        return RFAILED;
    }
    // Transparent mode does not cover network management and test messages, which MTP3 has to
    // handle itself.
    bool routed = !snCp.spCfg.transparentMode || h.si == SN_SI_SNM || h.si == SN_SI_TST ||
                  h.si == SN_SI_TSTA || h.si == SN_SI_LOOP;
    if (routed)
        return snRouteMsg(l, h.opc, h.dpc, h.si, h.ssf, h.pri, h.sls, h.msgType, mBuf,
                          SN_RT_RCVD);
    return toUser(l, h, mBuf);
}

S16 SnLiSdtFlcInd(Pst *, SuId suId, S16 action, U8 level)
{
    S16 res = 0;
    SnLnkCb *l = linkOf(suId, &res);
    if (l == nullptr)
        return res;
    if (action != 0) {
        SLogError(2, kFlcAction, action, "SnLiSdtFlcInd invalid action");
        return 1;
    }
    U8 was = l->flcLevel;
    l->flcLevel = level;
    // Sending resumes just on the way down through 2: from 3 to 1 restarts it, from 3 to 2 or from
    // 1 to 0 does not. The new level is stored first, so snStartTx finds it.
    if (level < 2 && was >= 2)
        snStartTx(l);
    if (snHooks.sdtFlcRsp != nullptr && snHooks.sdtFlcRsp(&l->ctrlPst, l->spId, 0, level) != ROK)
        SError(kFlcAction, l->spId);
    return ROK;
}

void SnLiSdtBndReq(SnLnkCb *l)
{
    if (snCp.haState != SN_HA_STANDALONE && snCp.haState != SN_HA_PRIMARY)
        return;
    // An active link may be bound again without losing its state; SnLiSdtBndCfm accepts both. The
    // timer starts before the request, so that a confirm arriving during the call still finds it
    // to stop. A request that fails leaves the timer running.
    if (l->state != LNK_ACTIVE) {
        l->state = LNK_WAITBND;
        snSendCheckpoint(CHKPT_LNK, CHKPT_P_STATE, static_cast<U32>(snLnkNmb(l)), l->state, 0, 0);
    }
    snStartLnkTmr(l, SN_TMR_BND, &l->tmr.t40);
    S16 st = snHooks.sdtBndReq != nullptr ? snHooks.sdtBndReq(&l->ctrlPst, l->suId, l->spId)
                                          : RFAILED;
    if (st != ROK)
        SError(kBndErr, st);
}

void SnLiSdtUBndReq(SnLnkCb *l, Reason reason)
{
    setState(l, LNK_WAITUBND);
    snStartLnkTmr(l, kT44, &l->tmr.t44);
    S16 st = snHooks.sdtUBndReq != nullptr ? snHooks.sdtUBndReq(&l->ctrlPst, l->spId, reason)
                                           : RFAILED;
    if (st != ROK)
        SError(kRemUbnd, st);
}

S16 SnLiSdtBndCfm(Pst *, SuId suId, SpId)
{
    SnLnkCb *l = confirmed(suId);
    if (l == nullptr)
        return 26;
    snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, SN_TMR_BND);
    l->retryCounter = 0;
    // The link becomes inactive before the activation event, so activation starts from that state.
    // A disabled link stays inactive, and a confirm in an unexpected state leaves the state alone
    // and still returns ROK.
    if (l->state == LNK_WAITBND) {
        l->state = LNK_INACTIVE;
        snSendCheckpoint(CHKPT_LNK, CHKPT_P_STATE, static_cast<U32>(suId), l->state, 0, 0);
        if (!l->dis && snHooks.lnkActEvt != nullptr)
            snHooks.lnkActEvt(l, 0);
    } else if (l->state != LNK_ACTIVE) {
        SPrint("MTP3 received BndCfm when state != BINDING or ACTIVE.  Ignoring.");
    }
    return ROK;
}

S16 SnLiSdtStaInd(Pst *, SuId suId, U8 status, U8)
{
    S16 res = 0;
    SnLnkCb *l = linkOf(suId, &res);
    if (l == nullptr)
        return res;
    // the answer stops MTP2's repetition of the indication
    if (snHooks.sdtStaRsp != nullptr && snHooks.sdtStaRsp(&l->ctrlPst, l->spId, status) != ROK)
        SError(kStaInd, l->spId);
    switch (status) {
    case 0:
        // remBlkd is set and cleared by the event's handler and not here; while it is set, a
        // repeated indication raises neither event nor alarm. Events 2 and 3 are the RPO and RPR
        // rows of kLac in sn_lac.cpp.
        if (!l->remBlkd) {
            if (snHooks.lnkAvailEvt != nullptr)
                snHooks.lnkAvailEvt(l, 2);
            snGenStaMngmt(SN_ELM_LNK, suId, 0, 0, SN_ALRM_RMTBLKD);
        }
        return ROK;
    case 1:
        if (l->remBlkd) {
            if (snHooks.lnkAvailEvt != nullptr)
                snHooks.lnkAvailEvt(l, 3);
            snGenStaMngmt(SN_ELM_LNK, suId, 0, 0, SN_ALRM_RMTUNBLKD);
            // The state is read after the event because snTrafLACRmtPrcRec can turn an activating
            // link inactive, and its activation must then not go on.
            if (l->state == LNK_ACTIVATING)
                remoteUpWhileActivating(l);
        }
        return ROK;
    case 2:
        return ROK;
    default:
        SLogError(2, kStaInd, status, "SnLiSdtStaInd invalid status");
        snGenStaMngmt(SN_ELM_LNK, suId, 0, 0, SN_ALRM_INVLNK);
        return 1;
    }
}

S16 SnLiSdtUBndCfm(Pst *, SpId spId)
{
    SnLnkCb *l = confirmed(spId);
    if (l == nullptr)
        return 26;
    stop(l, kT44);
    setState(l, LNK_UNBND);
    if (l->lnkToBeRem) { // nothing of the block may outlive it: timers, queued messages
        stop(l, -1);
        SFlushQueue(&l->tq);
        SFlushQueue(&l->rtq);
        // The slot is emptied before the block is freed, so no lookup by number can return freed
        // memory.
        snLnkLstPtr[spId] = nullptr;
        snFree(l, sizeof *l);
    }
    return ROK;
}

S16 SnLiSdtConCfm(Pst *, SuId suId)
{
    SnLnkCb *l = confirmed(suId);
    if (l == nullptr)
        return 26;
    stop(l, kT33);
    actEvt(l, kActConnected);
    return ROK;
}

S16 SnLiSdtDiscCfm(Pst *, SuId suId)
{
    S16 res = 0;
    SnLnkCb *l = linkOf(suId, &res);
    if (l == nullptr)
        return res;
    // Stopping T41 ends the discarding of received messages in SnLiSdtDatInd. For a link being
    // removed this is the first step of a chain: the unbind request, then SnLiSdtUBndCfm, which
    // frees the block.
    stop(l, SN_TMR_T41);
    if (l->lnkToBeRem)
        SnLiSdtUBndReq(l, kUbndRemove);
    return ROK;
}

S16 SnLiSdtDiscInd(Pst *, SuId suId, Reason)
{
    S16 res = 0;
    SnLnkCb *l = linkOf(suId, &res);
    if (l == nullptr)
        return res;
    snCheckResetRestart(l); // the last link of this point or toward a neighbour going down
    actEvt(l, kActDisconnected);
    if (snHooks.sdtDiscRsp != nullptr && snHooks.sdtDiscRsp(&l->ctrlPst, l->spId) != ROK)
        SError(kStaInd, l->spId);
    return ROK;
}

S16 SnLiSdtDatCfm(Pst *, SuId suId, U8 status, Buffer *mBuf)
{
    S16 res = 0;
    SnLnkCb *l = linkOf(suId, &res);
    if (l == nullptr) {
        SPutMsg(mBuf);
        return res;
    }
    // Outside a retrieval the message is freed here; within one the procedure behind the hook
    // takes it over, and without a procedure it is freed as well. Status 2 outside a retrieval
    // restarts sending.
    if (l->coSt != SN_CO_RETRIEVING) { // nothing is being retrieved: the message is not wanted
        SPutMsg(mBuf);
        if (status == 2)
            snStartTx(l);
        return ROK;
    }
    if (snHooks.sdtDatCfm != nullptr)
        return snHooks.sdtDatCfm(l, status, mBuf);
    SLogError(ERRCLS_DEBUG, kDatCfm, status, "SnLiSdtDatCfm: retrieval has no procedure");
    SPutMsg(mBuf);
    return RFAILED;
}

S16 SnLiSdtFlcCfm(Pst *, SuId suId, S16, U8 flcLevel)
{
    S16 res = 0;
    SnLnkCb *l = linkOf(suId, &res);
    if (l == nullptr)
        return res;
    // A confirm for an earlier level leaves T42 running until the one for the current level comes.
    if (flcLevel == l->UpFlcLevel)
        stop(l, kT42);
    return ROK;
}

S16 SnLiSdtStaCfm(Pst *, SuId suId, S16 action, U32 status)
{
    S16 res = 0;
    SnLnkCb *l = linkOf(suId, &res);
    if (l == nullptr)
        return res;
    // Actions 0, 1 and 3 pass; -1, 2 and 4 are refused with an alarm. T31 is stopped in this
    // function only when no hook is set.
    if (action < 0 || action > 3 || action == 2) {
        SLogError(2, kStaCfm, action, "SnLiSdtStaCfm invalid action");
        snGenStaMngmt(SN_ELM_LNK, suId, 0, 0, SN_ALRM_INVLNK);
        return 1;
    }
    if (snHooks.sdtStaCfm != nullptr)
        return snHooks.sdtStaCfm(l, action, status);
    if (action == 1)
        stop(l, kT31);
    SLogError(ERRCLS_DEBUG, kStaCfm, action, "SnLiSdtStaCfm: changeover has no procedure");
    return ROK;
}
