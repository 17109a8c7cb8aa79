// The user interface: bind with its destination queue, unbind, unit data into routing, flow
// control of the indications, and the confirms and indications toward the user by selector.

#include "mtp3/sn_ui.h"

#include "mtp3/sn_codec.h"
#include "mtp3/sn_rt.h"
#include "ss7/snt.h"

#include <cstring>

namespace {

// Serves the user parts above MTP3. A bind records the user's address in its SAP, creates the
// queue for its indications, then confirms and reports the run state; unit data is accepted only
// on a bound SAP and goes to routing through a hook. Requests that carry a SAP id are resolved by
// sapOf, which gives null for an id out of range or an empty slot. Toward the user, the selector
// in the pst decides whether a primitive is packed and posted or only logged.
SnSapCb *sapOf(SpId spId)
{
    if (snSapLstPtr == nullptr || spId < 0 || spId >= static_cast<S32>(snCp.spCfg.nmbNSap))
        return nullptr;
    return snSapLstPtr[spId];
}

// Selectors 2 to 5 name components that are not in this build: the call is logged only.
bool stub(const Pst *pst, const char *name)
{
    if (pst->selector < 2)
        return false;
    SLogError(ERRCLS_DEBUG, 12737, 0, name);
    return true;
}

// Selector 1 is the tightly coupled form, which needs a user in this task: none is.
bool loose(const Pst *pst, ErrCode n)
{
    if (pst->selector == 0)
        return true;
    SError(static_cast<Seq>(n), pst->selector);
    return false;
}

// Shared by the two confirms. Packing runs backwards, so the receiver reads suId before spId.
S16 pkIds(Pst *pst, Event evnt, SuId suId, SpId spId)
{
    Buffer *m = nullptr;
    S16 st = SGetMsg(pst->region, pst->pool, &m);
    if (st != ROK)
        return st;
    if (SPkS16(spId, m) != ROK || SPkS16(suId, m) != ROK) {
        SLogError(ERRCLS_ADD_RES, 12746, 0, "Packing failure");
        SPutMsg(m);
        return RFAILED;
    }
    Pst p = *pst;
    p.event = evnt;
    return SPstTsk(&p, m);
}

// Tells a newly bound user the node's role. The status concerns MTP3 itself, so both point codes
// are 0.
void runStateTo(SnSapCb *s)
{
    Status st;
    switch (snCp.haState) {
    case SN_HA_PRIMARY:
        st = SN_STA_PRIMARY;
        break;
    case SN_HA_BACKUP:
        st = SN_STA_BACKUP;
        break;
    case SN_HA_STANDALONE:
        st = SN_STA_STANDALONE;
        break;
    default:
        return; // started: the role is not known yet
    }
    SnUiSntStaInd(&s->pst, s->suId, 0, 0, st, 0);
}

S16 route(void *sp, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8 msgType, void *ptr,
          U8 type)
{
    // Unit data hands its buffer over here, so without a routing hook the message has to be
    // released before failing.
    if (snHooks.routeMsg != nullptr)
        return snHooks.routeMsg(sp, opc, dpc, si, ssf, pri, sls, msgType, ptr, type);
    SPutMsg(static_cast<Buffer *>(ptr));
    return RFAILED;
}

} // namespace

// Builds the queue's congestion steps. Entry n holds the onset of level n+1 and the abatement of
// level n, and each abatement lies halfway down to the previous onset so that the level does not
// flap. Lengths 100, 200 and 300 give onsets 100, 200, 300 and abatements 50, 150, 250.
void snSapQTable(const SnSapCb *s, QTABLE *t)
{
    memset(t, 0, sizeof *t);
    t->threshold[0].onset = s->p1QLen;
    t->threshold[1].onset = s->p2QLen;
    t->threshold[1].abatement = static_cast<S16>(s->p1QLen / 2);
    t->threshold[2].onset = s->p3QLen;
    t->threshold[2].abatement = static_cast<S16>(s->p1QLen + (s->p2QLen - s->p1QLen) / 2);
    t->threshold[3].onset = 0; // end of the table
    t->threshold[3].abatement = static_cast<S16>(s->p2QLen + (s->p3QLen - s->p2QLen) / 2);
}

// Returns ROK even when the bind fails; the user learns of success only from the confirm.
S16 SnUiSntBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo srvInfo)
{
    SnSapCb *s = sapOf(spId);
    if (s == nullptr) {
        snPrintf("Undefined SAP Id (%d) passed in Bind Request", spId);
        return ROK;
    }
    // The requester's source becomes the destination of later indications. The route field is left
    // alone because it holds the queue id used by the rebind and flow control.
    s->pst.dstProcId = pst->srcProcId;
    s->pst.dstEnt = pst->srcEnt;
    s->pst.dstInst = pst->srcInst;
    s->pst.srcEnt = pst->dstEnt;
    s->pst.srcInst = pst->dstInst;
    s->pst.prior = 0;
    s->srvInfo = srvInfo;
    s->suId = suId;
    QTABLE tbl;
    snSapQTable(s, &tbl);
    // Bit 16 is set above the SAP id, so SAP 5 uses key 0x10005 and SAP 0 still has a nonzero key.
    U32 key = 0x10000u | static_cast<U16>(spId);
    if (s->state == SAP_CFG) {
        S16 st = SCreatePDQueue(&s->pst, key, &tbl, nullptr);
        if (st != ROK) {
            snPrintf("Create queue for sap %d failed (%d).  Failing bind attempt", spId, st);
            return ROK;
        }
        s->state = SAP_BND;
    } else if (s->state == SAP_BND) {
        snPrintf("User Part (0x%x) ReBinding with MTP3 (SAP %d)", srvInfo & 0xF, spId);
        S16 st = SDestroyPDQueue(static_cast<QueueId>(s->pst.route));
        if (st != ROK) {
            snPrintf("Destroy queue for sap %d failed (%d).  Using existing queue", spId, st);
            return ROK;
        }
        st = SCreatePDQueue(&s->pst, key, &tbl, nullptr);
        if (st != ROK) {
            snPrintf("Recreate queue for sap %d failed (%d).  Failing bind attempt", spId, st);
            // The old queue is already destroyed, so the SAP falls back to configured and a later
            // bind can create a new one.
            s->state = SAP_CFG;
            return ROK;
        }
    } else {
        snPrintf("User part binding with SAP(%d) in invalid state (%d)", spId, s->state);
    }
    // The confirm goes first, so the user knows it is bound before the run state and the resumes
    // reach it.
    SnUiSntBndCfm(&s->pst, suId, spId);
    runStateTo(s);
    if (snHooks.genResumes != nullptr)
        snHooks.genResumes(s, 0);
    return ROK;
}

// Looks up the SAP by the user's suId and unbinds the first bound match. Without a match it still
// returns ROK, but no confirm is sent.
S16 SnUiSntUBndReq(Pst *, SuId suId)
{
    for (U16 i = 0; snSapLstPtr != nullptr && i < snCp.spCfg.nmbNSap; i++) {
        SnSapCb *s = snSapLstPtr[i];
        if (s == nullptr || s->suId != suId || s->state != SAP_BND)
            continue;
        // Must come before the address is wiped below, since the confirm is sent to that address.
        SnUiSntUBndCfm(&s->pst, suId, static_cast<SpId>(i));
        s->pst.dstProcId = 0xFFFF;
        s->pst.dstEnt = 0xFF;
        s->pst.dstInst = 0xFF;
        s->pst.srcProcId = SFndProcId();
        s->pst.srcEnt = snInit.ent;
        s->pst.srcInst = snInit.inst;
        s->pst.event = 0;
        s->state = SAP_CFG;
        s->suId = 0;
        s->srvInfo = 0;
        s->xStaInd = 0;
        s->curQLen = 0;
        s->congPrior = 0;
        s->flc = 0;
        return ROK;
    }
    return ROK;
}

// Limits the selector to the bits the network carries. With slsLen other than 8, 0xB7 becomes 0x17
// for ANSI and 0x07 for other types, except that TUP keeps all of it.
LnkSel snUserSls(const SnSapCb *s, U8 si, LnkSel sls)
{
    if (s->slsLen == 8)
        return sls;
    if (SN_ISANSI(s->lnkType))
        return sls & 0x1F;
    return si == SN_SI_TUP ? sls : (sls & 0x0F);
}

// Takes over mBuf: each rejection here releases it, so the caller must not touch it after a
// failure.
S16 SnUiSntUDatReq(Pst *, SpId spId, Dpc cgAdr, Dpc cdAdr, SrvInfo srvInfo, LnkSel lnkSel,
                   Priority prior, Buffer *mBuf)
{
    SnSapCb *s = sapOf(spId);
    if (s == nullptr) {
        SError(12003, spId);
        snGenStaMngmt(SN_ELM_SAP, spId, 0, 0, SN_ALRM_INVSAP);
        SPutMsg(mBuf);
        return RFAILED;
    }
    if (s->state != SAP_BND) {
        SLogError(2, 12003, s->state, "SnUiSntUDatReq invalid NSAP state");
        snGenStaMngmt(SN_ELM_SAP, spId, 0, 0, SN_ALRM_INVSAP);
        SPutMsg(mBuf);
        return RFAILED;
    }
    U8 si = srvInfo & 0x0F;
    LnkSel sls = snUserSls(s, si, lnkSel);
    // The user may leave its own point code to MTP3, which fills it in by the SAP's link type. A
    // type with no matching code is dropped.
    if (cgAdr == SN_OWN_ADR) {
        if (SN_ISANSI(s->lnkType)) {
            cgAdr = snCp.spCfg.spCode2;
        } else if (s->lnkType == SN_LT_ITU || SN_ISJAPAN(s->lnkType)) {
            cgAdr = snCp.spCfg.spCode1;
        } else {
            SPutMsg(mBuf);
            return RFAILED;
        }
    }
    // The top two bits of srvInfo travel as ssf and the low four as si: 0x83 gives ssf 2 and si 3.
    return route(s, cgAdr, cdAdr, si, static_cast<U8>(srvInfo >> 6), prior, sls, 0, mBuf, 2);
}

S16 SnUiSntFlcReq(Pst *, SpId spId, Action action)
{
    SnSapCb *s = sapOf(spId);
    if (s == nullptr) {
        SError(12005, spId);
        return RFAILED;
    }
    if (s->state != SAP_BND) {
        SLogError(2, 12009, s->state, "SnUiSntFlcReq invalid NSAP state");
        snGenStaMngmt(SN_ELM_SAP, spId, 0, 0, SN_ALRM_INVSAP);
        return RFAILED;
    }
    // Action 0 pauses delivery from the SAP's queue and 1 resumes it; flc mirrors the paused
    // state. Other values raise an alarm and change nothing.
    if (action == 0) {
        s->flc = 1;
        SPausePDQueue(static_cast<QueueId>(s->pst.route));
    } else if (action == 1) {
        s->flc = 0;
        SResumePDQueue(static_cast<QueueId>(s->pst.route));
    } else {
        SLogError(2, 12010, action, "SnUiSntFlcReq invalid action");
        snGenStaMngmt(SN_ELM_SAP, spId, 0, 0, SN_ALRM_INVSAP);
        return RFAILED;
    }
    return ROK;
}

S16 SnUiSntBndCfm(Pst *pst, SuId suId, SpId spId)
{
    if (stub(pst, "PtUiSntBndCfm") || !loose(pst, 12490))
        return ROK;
    return pkIds(pst, EVTSNTBNDCFM, suId, spId);
}

S16 SnUiSntUBndCfm(Pst *pst, SuId suId, SpId spId)
{
    if (stub(pst, "PtUiSntUBndCfm") || !loose(pst, 12490))
        return ROK;
    return pkIds(pst, EVTSNTUBNDCFM, suId, spId);
}

S16 SnUiSntUDatInd(Pst *pst, SuId suId, Dpc cgAdr, Dpc cdAdr, SrvInfo srvInfo, LnkSel lnkSel,
                   Buffer *mBuf)
{
    // Tested here rather than through stub, because the message must also be released when it is
    // not delivered.
    if (pst->selector >= 2) {
        SLogError(ERRCLS_DEBUG, 12735, 0, "PtUiSntUDatInd");
        SPutMsg(mBuf);
        return ROK;
    }
    if (!loose(pst, 12489)) {
        SPutMsg(mBuf);
        return ROK;
    }
    return cmPkSntUDatInd(pst, suId, cgAdr, cdAdr, srvInfo, lnkSel, mBuf);
}

S16 SnUiSntStaInd(Pst *pst, SuId suId, Dpc adr, Dpc opc, Status status, Priority prior)
{
    if (pst->selector >= 2) {
        SLogError(ERRCLS_DEBUG, 12736, 0, "PtUiSntStaInd");
        return ROK;
    }
    if (!loose(pst, 12490))
        return ROK;
    // For pause and resume the caller's priority is replaced by a flag that tells the user whether
    // routing also uses the originating point code.
    if (status == SN_STA_PAUSE || status == SN_STA_RESUME)
        prior = snCp.spCfg.opcRouting ? 1 : 0;
    Pst p = *pst;
    // Congestion reports are posted one priority step higher. The change is made in the copy; in
    // the SAP's own pst it would grow with each report.
    if (status == SN_STA_CONG || status == SN_STA_CONGCEASED)
        p.prior = static_cast<Prior>(p.prior + 1);
    return cmPkSntStaInd(&p, suId, adr, opc, status, prior);
}

// Until this runs, routeMsg is not set here and accepted unit data may be released by route
// instead of being sent.
void snUiInstall(void)
{
    snHooks.bndReq = SnUiSntBndReq;
    snHooks.ubndReq = SnUiSntUBndReq;
    snHooks.udatReq = SnUiSntUDatReq;
    snHooks.flcReq = SnUiSntFlcReq;
    snHooks.routeMsg = snRouteMsg;
    snHooks.genResumes = snGenerateResumes;
}
