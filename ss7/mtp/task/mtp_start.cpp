// The mtp module's start-up: MTP1 attach, the layers' registrations, and the start-up
// configurations of level 1 and MTP2, in this order.

#include "mtp/mtp_start.h"

#include "mtp1glue/se.h"
#include "mtp2/sd.h"
#include "mtp2/sd_li.h"
#include "mtp2/sdt.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_sdt.h"

#include <string.h>

namespace {

// MTP2's answers to the glue (the glue's upper matrices, entry 6).
const SeUpperOps kSdUpper = {SdLiMacConCfm, SdLiMacDatInd, SdLiMacDatCfm, SdLiMacStaInd,
                             SdLiMacStaCfm};

// MTP3's direct calls into this module's MTP2 (selector 2 of its links' posts).
const SnSdtDirect kSdDirect = {SdUiSdtBndReq,  SdUiSdtUBndReq, SdUiSdtConReq, SdUiSdtDiscReq,
                               SdUiSdtDiscRsp, SdUiSdtDatReq,  SdUiSdtFlcReq, SdUiSdtFlcRsp,
                               SdUiSdtStaReq,  SdUiSdtStaRsp};

void check(S16 r)
{
    if (r != ROK)
        SError(0, r);
}

} // namespace

extern "C" S16 mtpStart(U32 board, U32 gplib)
{
    MTP1_ATTACH_CTL ctl;
    memset(&ctl, 0, sizeof ctl);
    ctl.suermNotif = mtpCommSuermNotif;
    ctl.aermNotif = mtpCommAermNotif;
    ctl.rxNotif = mtpCommRxNotif;
    ctl.txNotif = mtpCommTxNotif;
    if (seKernel() == nullptr || seKernel()->attach(&ctl) != 0) {
        SError(13090, 0);
        return RFAILED;
    }
    seSetUpperOps(&kSdUpper);
    sdTaskOpts = SGetTaskOpts();

    SPrint("Registering MTP Layer 2\n");
    const Inst inst = static_cast<Inst>(board);
    check(SRegInit(ENTSD, inst, sdActvInit));
    check(SRegTsk(ENTSD, inst, 0x101, 0, sdActvTskNew));
    check(SRegTsk(ENTSD_CTL, inst, 0x001, 0, sdActvTskNew));

    snTaskOpts = SGetTaskOpts();
    snSetMemOps(snKernelMem());
    snRegister(inst);
    snSdtInstall(&kSdDirect);

    SPrint("Configuring MTP Layer 1\n");
    mtp1cfg(board, gplib);
    SPrint("Configuring MTP Layer 2\n");
    mtp2cfg(board, gplib);

    snReady();
    return ROK;
}
