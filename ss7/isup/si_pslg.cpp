/* A pass-along message for a call that only passes through this exchange: relayed as it came to
 * the call's other leg, under that leg's CIC (four octets in the BICC variants, as every other
 * message of those variants). */
#include "si_sup.h"

S16 siGenPslg(SiCirCb *cir, SiCon *con, Buffer *mBuf)
{
    bool fromInc = con->incC.cir == cir;
    SiConLeg &to = fromInc ? con->outC : con->incC;
    SiCb *n = con->mCallCb;
    if (to.cir == nullptr || n == nullptr) {
        SPutMsg(mBuf);
        return RFAILED;
    }
    U32 cic = to.cir->key.k2.cic;
    U8 cicLen = siIsBicc(n->cbCfg.swtch) ? 4 : 2;
    for (int i = cicLen - 1; i >= 0; i--)
        if (SAddPreMsg(static_cast<Data>(cic >> (8 * i)), mBuf) != ROK) {
            SLogError(1, 525, 0, "SAddPstMsg failed in siGenPslg");
            SPutMsg(mBuf);
            return RFAILED;
        }
    n->overRide = cir->cfg.ssf;
    siSndMsg(n, mBuf, to.cir->key.k2.opc, to.cir->key.k2.dpc, con->lnkSel, FALSE, 0);
    n->overRide = 0xFF;
    return ROK;
}
