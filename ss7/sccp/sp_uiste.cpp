/*
 * A user's unbind and state requests, and its connection request until the connection service
 * is there. The unbind serves only a bound SAP, so that its queue and its network SAP's count
 * change once; the state request takes the local subsystem out of service and back. A
 * connection request is checked as the connection service will check it and refused with a
 * disconnect indication that carries its data back.
 *
 * A change of the local subsystem's state goes to its concerned point codes as SSP or SSA; the
 * local users hear nothing of a change a user asked for itself. ANSI backup routing (SBR, SNR)
 * belongs to SCCP management.
 *
 * A user with a backup subsystem leaves service in agreement with it: its coordinated request
 * sends SOR to the backup point code and waits for SOG under the grant timer; the backup's user,
 * told by an indication, answers with its response, which sends SOG. Management takes the grant
 * or the timer's expiry.
 */
#include "sp_cl.h"
#include "sp_ha.h"
#include "sp_img.h"
#include "sp_mng.h"

#include "sp_rout.h"

namespace {

constexpr U8 kSapBound = 0x01, kSapGrant = 0x10, kSapIgnore = 0x20, kSapProhib = 0x40;
constexpr U8 kSor = 4, kSog = 5;

SpSapCb *sapOf(SpId spId, U16 errRange, U16 errCfg, S16 rangeVal = 0)
{
    if (spId < 0 || spId >= spCb.nmbSaps || spCb.sapList == nullptr) {
        if (errRange != 0)
            SError(errRange, rangeVal);
        return nullptr;
    }
    SpSapCb *sap = spCb.sapList[spId];
    if (sap == nullptr)
        SError(errCfg, 0);
    return sap;
}

/* The subsystem multiplicity the layer sends for a local subsystem. */
U8 smiOf(const SpSapCb *sap) { return sap->bpcInd ? 2 : 1; }

/* The subsystem out of service: its class-1 flows end and its concerned point codes learn it. */
void outOfService(SpSapCb *sap, SpNSapCb *nSap)
{
    spDelSCLISap(sap->spId);
    sap->sapStatus |= kSapProhib;
    spCkpLocSsn(sap);
    spBroadcast(nSap, nSap->dpc, nSap->dpc, sap->ssn, smiOf(sap), 2 /* SSP */);
}

} // namespace

void SpUiSptUbndReq(Pst *, SpId spId, S16)
{
    SpSapCb *sap = sapOf(spId, 19094, 19095);
    if (sap == nullptr)
        return;
    SpNSapCb *nSap = spFindLowerSapSw(sap->swtch);
    if (nSap == nullptr) {
        SError(19096, 0);
        return;
    }
    if (!(sap->sapStatus & kSapBound)) { /* nothing to undo: queue and count stay */
        SLogError(4, 19095, spId, "SCCP: unbind of a SAP that is not bound");
        return;
    }
    if (spActive() && !(sap->sapStatus & kSapProhib))
        outOfService(sap, nSap);
    sap->sapStatus &= static_cast<S16>(~kSapBound);
    if (SDestroyPDQueue(sap->inQid) != ROK)
        SLogError(4, 19097, sap->inQid, "SCCP: no destination queue of the unbound SAP");
    spDebug(1, SP_ALARM_INFO, "INFO: Sccp User SAP %d Unbound\n", spId);
    if (sap->nSap != nullptr && sap->nSap->nmbSaps > 0)
        sap->nSap->nmbSaps--;
}

void SpUiSptSteReq(Pst *, SpId spId, U8, U8 uStat)
{
    SpSapCb *sap = sapOf(spId, 19115, 19116);
    if (sap == nullptr || !spActive())
        return;
    SpNSapCb *nSap = spFindLowerSapSw(sap->swtch);
    if (nSap == nullptr) {
        SError(19117, 0);
        return;
    }
    if (uStat == 3) {
        if (sap->sapStatus & kSapProhib)
            return;
        sap->sapStatus &= static_cast<S16>(~0x30); /* no grant awaited, no tests ignored */
        outOfService(sap, nSap);
        spSendLmSta(1, sap->swtch, sap->suId, sap->ssn, 0, 0);
    } else if (uStat == 4) {
        if (!(sap->sapStatus & kSapProhib))
            return;
        sap->sapStatus &= static_cast<S16>(~kSapProhib);
        spCkpLocSsn(sap);
        spBroadcast(nSap, nSap->dpc, nSap->dpc, sap->ssn, smiOf(sap), 1 /* SSA */);
        spSendLmSta(2, sap->swtch, sap->suId, sap->ssn, 0, 0);
    } else {
        SError(19118, 0);
    }
}

/* SOR or SOG about aSsn at the own point code, to the SAP's backup point code; false when the
 * SAP has no backup (nothing sent). */
bool toBackup(SpSapCb *sap, SpNSapCb *nSap, U8 aSsn, U8 frmt)
{
    if (!sap->bpcInd)
        return false;
    SpMngtCb m{nSap, sap->bpc, nSap->dpc, nSap->dpc, aSsn, 2, frmt};
    spSendMngtMsg(&m);
    return true;
}

void SpUiSptCordReq(Pst *, SpId spId, U8 aSsn)
{
    SpSapCb *sap = sapOf(spId, 19109, 19110, spId);
    if (sap == nullptr || !spActive())
        return;
    SpNSapCb *nSap = spFindLowerSapSw(sap->swtch);
    if (nSap == nullptr) {
        SError(19111, 0);
        return;
    }
    if (!(sap->sapStatus & kSapBound)) { /* no user to hear the grant */
        SLogError(4, 19110, spId, "SCCP: coordinated request of a SAP that is not bound");
        return;
    }
    if (!toBackup(sap, nSap, aSsn, kSor))
        return;
    sap->aSsn = aSsn;
    spStartSapTmr(sap, spGenU16(SP_GEN_DEFCRDTMR + 2));
    /* the SAP has one timer: an ignore time it ran ends here rather than never */
    sap->sapStatus = static_cast<S16>((sap->sapStatus & ~kSapIgnore) | kSapGrant);
}

void SpUiSptCordRsp(Pst *, SpId spId, U8 aSsn)
{
    SpSapCb *sap = sapOf(spId, 0, 19113);
    if (sap == nullptr || !spActive())
        return;
    SpNSapCb *nSap = spFindLowerSapSw(sap->swtch);
    if (nSap == nullptr) {
        SError(19114, 0);
        return;
    }
    if (!(sap->sapStatus & kSapBound)) {
        SLogError(4, 19113, spId, "SCCP: coordinated response of a SAP that is not bound");
        return;
    }
    if (sap->bpcInd)
        sap->sts.c[SP_SSTS_OOSREQGR]++;
    toBackup(sap, nSap, aSsn, kSog);
}
