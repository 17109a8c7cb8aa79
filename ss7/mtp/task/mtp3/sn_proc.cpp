// The procedures of MTP3 installed into the frame's hooks and into each other's tables.

#include "mtp3/sn_proc.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_chkpt_rx.h"
#include "mtp3/sn_co.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_cong.h"
#include "mtp3/sn_inh.h"
#include "mtp3/sn_lac.h"
#include "mtp3/sn_lt.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmrev.h"

S16 snSendConMsg(SnLnkCb *l, U8 code)
{
    AllPdus p{};
    p.dtaLnkCon.slc = l->lnkTstSLC;
    if (code == SN_DLC)
        p.dtaLnkCon.sldi = l->lnkId;
    return snRouteMsg(nullptr, l->opc, l->adjDpc, SN_SI_SNM, l->ssf, 3, l->lnkTstSLC, code, &p,
                      SN_RT_MGMT);
}

namespace {

// A link being removed takes no more traffic: routing passes over it from now on, and what it
// holds goes where each message's flow leads now.
void rmvReroute(SnLnkCb *l)
{
    l->state = LNK_INACTIVE;
    snRerouteLinkTraffic(l);
}
// the standby link that takes the removed one's place
void rmvActivate(SnLnkCb *l) { snLnkActEv(l, SN_LA_ACT); }

void coLnkUnav(SnLnkCb *l) { snCoEvt(SN_COC_LNKUNAV, l, nullptr); }
void cbLnkAv(SnLnkCb *l) { snCbEvt(SN_CBC_LNKAV, l, nullptr); }

// user flow control, by the congestion procedure's event numbers
void sfc(U8 e, Dpc dpc, Dpc opc, U8 pri, U8 swtch)
{
    switch (e) {
    case SN_SFC_DSTCONG:
        snTrafSFCDstCong(dpc, opc, pri, swtch);
        break;
    case SN_SFC_DSTINACC:
        snTrafSFCDstInacc(dpc, opc, pri, swtch);
        break;
    case SN_SFC_DSTACC:
        snTrafSFCDstAcc(dpc, opc, pri, swtch);
        break;
    default:
        break;
    }
}

} // namespace

void snProcInstall(void)
{
    snTmrEvInstall();
    snActInstall();
    snLtInstall();
    snLacInstall();
    snSnmInstall();
    snActOps.startLnkTst = snSendSltm;
    snActOps.sendConMsg = snSendConMsg;
    // changeover, changeback and congestion, with route control under them
    snCoInstall();
    snCoOps.srcLnkAv = snTrafSRCLnkAv;
    snCoOps.srcLnkUnAv = snTrafSRCLnkUnAv;
    snSfcEvt = sfc;
    snTrafOps.cocLnkUnav = coLnkUnav;
    snTrafOps.cbcLnkAv = cbLnkAv;
    snTrafOps.reassignQ = snReassignQ;
    snTrafOps.rerouteTraffic = snRerouteTraffic;
    // link removal
    snHooks.rerouteLnk = rmvReroute;
    snHooks.activateLnk = rmvActivate;
    snHooks.checkDestinations = snChkDst;
    snInhInstall();
    snChkPtInstall();
}
