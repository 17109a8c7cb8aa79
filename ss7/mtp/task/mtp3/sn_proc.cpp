// The procedures of MTP3 installed into the frame's hooks and into each other's tables.

#include "mtp3/sn_proc.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_lac.h"
#include "mtp3/sn_lt.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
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

void snProcInstall(void)
{
    snTmrEvInstall();
    snActInstall();
    snLtInstall();
    snLacInstall();
    snSnmInstall();
    snActOps.startLnkTst = snSendSltm;
    snActOps.sendConMsg = snSendConMsg;
}
