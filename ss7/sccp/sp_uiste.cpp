/*
 * A user's unbind and state requests, and its connection request until the connection service
 * is there. The unbind serves only a bound SAP, so that its queue and its network SAP's count
 * change once; the state request takes the local subsystem out of service and back. A
 * connection request is checked as the connection service will check it and refused with a
 * disconnect indication that carries its data back.
 *
 * A change of the local subsystem's state goes to its concerned point codes as SSP or SSA; the
 * local users hear nothing of a change a user asked for itself. On an ANSI network an adjacent
 * backup hears it first, with SBR or SNR after the SSP or SSA; the rest of backup routing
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

constexpr U8 kSapBound = 0x01, kSapBackup = 0x08, kSapGrant = 0x10, kSapIgnore = 0x20, kSapProhib = 0x40;
constexpr U8 kSsa = 1, kSsp = 2, kSor = 4, kSog = 5, kSbr = 0xFD, kSnr = 0xFE;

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

/* On an ANSI network a user's own change of state goes first to an adjacent backup, which
 * routes to itself (SBR) or back (SNR): the state's message, then the routing one. */
void toAdjacentBackup(const SpSapCb *sap, SpNSapCb *nSap, U8 state, U8 routing)
{
    if (nSap->swtch != 2 || !sap->bpcInd)
        return;
    const SpRteCb *b = spFindRte(sap->bpc, 0);
    if (b == nullptr || !(b->opc[0].status & 0x08))
        return;
    const U8 frmts[2] = {state, routing};
    for (U8 frmt : frmts) {
        SpMngtCb m{nSap, sap->bpc, nSap->dpc, nSap->dpc, sap->ssn, 2, frmt};
        spSendMngtMsg(&m);
    }
}

/* An ANSI user that unbinds leaves its traffic to its backup: backup routing starts, and the
 * backup hears SBR then SSP from each own point code whose row of the backup's route is
 * adjacent. No ignore time survives the user. */
void unboundToBackup(SpSapCb *sap, SpNSapCb *nSap)
{
    if (nSap->swtch != 2)
        return;
    sap->sapStatus &= static_cast<S16>(~kSapIgnore);
    if (!sap->bpcInd)
        return;
    const SpRteCb *b = spFindRte(sap->bpc, 0);
    sap->sapStatus |= kSapBackup;
    if (b == nullptr)
        return;
    U16 rows = sap->nmbSapOpc != 0 ? (sap->nmbSapOpc > 8 ? 8 : sap->nmbSapOpc) : 1;
    U16 rteRows = b->nmbRteOpc != 0 ? (b->nmbRteOpc > 8 ? 8 : b->nmbRteOpc) : 1;
    for (U16 i = 0; i < rows && i < rteRows; i++) {
        if (!(b->opc[i].status & 0x08))
            continue;
        const U8 frmts[2] = {kSbr, kSsp};
        for (U8 frmt : frmts) {
            SpMngtCb m{nSap, sap->bpc, nSap->dpc, sap->opc[i].opc, sap->ssn, smiOf(sap), frmt};
            spSendMngtMsg(&m);
        }
    }
}

/* The subsystem out of service: its class-1 flows end and its concerned point codes learn it. */
void outOfService(SpSapCb *sap, SpNSapCb *nSap, bool asked)
{
    spDelSCLISap(sap->spId);
    if (!asked)
        unboundToBackup(sap, nSap);
    sap->sapStatus |= kSapProhib;
    spCkpLocSsn(sap);
    if (asked)
        toAdjacentBackup(sap, nSap, kSsp, kSbr);
    spBroadcast(nSap, nSap->dpc, nSap->dpc, sap->ssn, smiOf(sap), kSsp);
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
        outOfService(sap, nSap, false);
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
        outOfService(sap, nSap, true);
        spSendLmSta(1, sap->swtch, sap->suId, sap->ssn, 0, 0);
    } else if (uStat == 4) {
        if (!(sap->sapStatus & kSapProhib))
            return;
        sap->sapStatus &= static_cast<S16>(~kSapProhib);
        spCkpLocSsn(sap);
        toAdjacentBackup(sap, nSap, kSsa, kSnr);
        spBroadcast(nSap, nSap->dpc, nSap->dpc, sap->ssn, smiOf(sap), kSsa);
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
