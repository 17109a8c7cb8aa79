/*
 * The user's bind request: the SAP takes the user's address, the first network SAP of its
 * variant (which must be bound) and a destination queue toward the user, then confirms with
 * status 0 and tells the user the layer's role. A refusal goes back on the request's own post
 * structure turned round, with status 1 (SAP id out of range), 2 (not configured), 3 (no bound
 * network SAP of the variant) or 4 (no queue); a refusal undoes the bound mark and the network
 * SAP's count that this bind set, so that a later bind starts clean. A user that binds again
 * keeps its queue and is counted once.
 */
#include "sp.h"

#include "sp_rout.h"
#include "sp_ui.h"

#include "rko/fmt.h"

namespace {

constexpr U8 kSapBound = 0x01;
constexpr U8 kNSapBound = 0x01;

S16 reject(const Pst *pst, SuId suId, SpId spId, S16 status)
{
    Pst r = *pst;
    r.dstProcId = pst->srcProcId;
    r.dstEnt = pst->srcEnt;
    r.dstInst = pst->srcInst;
    r.srcProcId = spCb.spInit.procId;
    r.srcEnt = spCb.spInit.ent;
    r.srcInst = spCb.spInit.inst;
    spui::SpUiSptBndCfm(&r, suId, spId, status);
    return RFAILED;
}

} // namespace

void SpUiSptBndReq(Pst *pst, SuId suId, SpId spId, U8 ssn, U8 type)
{
    if (spId < 0 || spId >= spCb.nmbSaps || spCb.sapList == nullptr) {
        SError(19089, spId);
        reject(pst, suId, spId, 1);
        return;
    }
    SpSapCb *sap = spCb.sapList[spId];
    if (sap == nullptr) {
        SError(19090, spId);
        reject(pst, suId, spId, 2);
        return;
    }
    bool wasBound = (sap->sapStatus & kSapBound) != 0;
    auto undo = [&]() {
        if (!wasBound)
            sap->sapStatus &= static_cast<S16>(~kSapBound);
    };
    if (!wasBound) {
        if (spAlarmLevel() > 1) {
            char t[64];
            rko_snformat(t, sizeof t, "INFO: Sccp User SAP %d [ssn %d] Bound\n", spId, ssn);
            spSendAlarm(t, SP_ALARM_INFO);
        }
        sap->sapStatus |= kSapBound;
    } else {
        SError(19091, spId);
    }
    /* a SAP bound again by the same user keeps its queue and its place in the count */
    bool sameUser = wasBound && sap->pst.dstProcId == pst->srcProcId &&
                    sap->pst.dstEnt == pst->srcEnt && sap->pst.dstInst == pst->srcInst;
    sap->pst.dstProcId = pst->srcProcId;
    sap->pst.dstEnt = pst->srcEnt;
    sap->pst.dstInst = pst->srcInst;
    sap->ssn = ssn;
    sap->type = type;
    sap->spId = spId;
    sap->suId = suId;
    SpNSapCb *nSap = nullptr;
    for (U8 i = 0; spCb.nSapList != nullptr && i < spCb.nmbNSaps; i++) {
        SpNSapCb *n = spCb.nSapList[i];
        if (n == nullptr || !spMatchSwtch(n->swtch, sap->swtch))
            continue;
        if (!(n->status & kNSapBound)) {
            SError(19092, spId);
            undo();
            reject(pst, suId, spId, 3);
            return;
        }
        nSap = n;
        break;
    }
    if (nSap == nullptr) {
        SError(19093, spId);
        undo();
        reject(pst, suId, spId, 3);
        return;
    }
    SpNSapCb *before = sap->nSap;
    if (wasBound && before == nSap && sameUser) {
        sap->pst.route = sap->inQid;
    } else {
        if (wasBound) { /* another user or network SAP: the old queue and count go */
            SDestroyPDQueue(sap->inQid);
            if (before != nullptr && before->nmbSaps > 0)
                before->nmbSaps--;
            wasBound = false;
            before = nullptr;
        }
        sap->nSap = nSap;
        nSap->nmbSaps++;
        QTABLE tbl;
        for (int i = 0; i < 8; i++)
            tbl.threshold[i] = {sap->inQTbl[i].onset, sap->inQTbl[i].abatement};
        static const U8 kName[] = "SCCPUSER";
        if (SCreatePDQueue(&sap->pst, U32(spId), &tbl, kName) != ROK) {
            SError(19157, 0);
            nSap->nmbSaps--;
            sap->nSap = before;
            undo();
            reject(pst, suId, spId, 4);
            return;
        }
        sap->inQid = static_cast<QueueId>(sap->pst.route);
    }
    spui::SpUiSptBndCfm(&sap->pst, suId, spId, 0);
    switch (spCb.runState) {
    case 0:
        break;
    case 1: case 2: case 3:
        spui::SpUiSptRunSteInd(&sap->pst, sap->suId, U8(47 + spCb.runState));
        break;
    default:
        SError(19020, spCb.runState);
        break;
    }
}
