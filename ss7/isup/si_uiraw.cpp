/* The raw message request: the host's own octets go out on a configured circuit, under that
 * circuit's OPC, DPC and CIC only, and the circuit and its call are then put into the state the
 * request names. Raw messages must be allowed by the configuration, and CIC and message must fit
 * one user message: a longer one is refused before anything is sent. */
#include "si_con.h"

#include <stdio.h>

namespace {

constexpr U16 kUserMsgMax = 272; /* the largest MTP3 user message, CIC included */

S16 errInd(SiCb *u, U32 suInstId, U32 spInstId, U32 circuit, U8 cause)
{
    SiUiSitErrInd(&u->pst, u->suId, suInstId, spInstId, circuit, FALSE, cause);
    return RFAILED;
}

/* a fresh call on the circuit for the raw message: its instance, user and network SAPs */
SiCon *newCall(SiCb *u, SiCb *n, SiCirCb *cir, U8 dir, U32 suInstId, U32 spInstId, U32 circuit)
{
    U32 id = 0;
    if (siGetInstId(&id) != ROK) {
        errInd(u, suInstId, spInstId, circuit, 42);
        return nullptr;
    }
    SiCon *con = siGetCon(cir, dir == 0 ? n : u, dir);
    if (con == nullptr) {
        errInd(u, suInstId, id, circuit, 47);
        return nullptr;
    }
    con->key.spInstId = id;
    siAddInst(&siInstCp, con);
    con->tCallCb = u;
    con->mCallCb = n;
    return con;
}

} // namespace

S16 SiUiSitRawReq(Pst *, SpId spId, U32 suInstId, U32 spInstId, Bool, U32 circuit, U8 newState,
                  SiAllPdus *pdu)
{
    SiCb *u = nullptr;
    if (siSapLstPtr != nullptr && spId >= 0 && spId < static_cast<SpId>(siCp.genCfg.nmbSaps))
        u = siSapLstPtr[spId];
    if (u == nullptr || u->state != 1) {
        SLogError(2, 14, spId, "SiUiSitRawReq() Failed, invalid spId");
        siGenAlarm(static_cast<U32>(spId), 60);
        return RFAILED;
    }
    if (siCp.genCfg.rawMsgs != 1)
        return errInd(u, suInstId, spInstId, circuit, 47);
    if (siRunState != 1 && siRunState != 3) {
        SiUiSitStaInd(&u->pst, u->suId, 0, 0, static_cast<U32>(u->suId), TRUE, 51, nullptr);
        return ROK;
    }
    SiCirCb *cir = siFindCirById(circuit);
    if (cir == nullptr)
        return errInd(u, suInstId, spInstId, circuit, 44);
    if (cir->flwCntrl || cir->rmtUsrUnav)
        return errInd(u, suInstId, spInstId, circuit, 27);
    SiCb *n = siGetMCbPtr(u->sapCfg.swtch);
    if (n == nullptr)
        return errInd(u, suInstId, spInstId, circuit, 88);
    U8 cicLen = siIsBicc(u->sapCfg.swtch) ? 4 : 2;
    const SiRawPdu &raw = pdu->m.rawPdu;
    if (raw.length > SI_RAWPDU_LEN || cicLen + raw.length > kUserMsgMax)
        return errInd(u, suInstId, spInstId, circuit, 47);
    SiCon *con = cir->siCon;
    bool created = con == nullptr;
    if (created) {
        con = newCall(u, n, cir, newState == 3 ? 0 : 1, suInstId, spInstId, circuit);
        if (con == nullptr)
            return RFAILED;
    }
    con->mCallCb = n;
    Buffer *m = nullptr;
    if (SGetMsg(n->pst.region, n->pst.pool, &m) != ROK || m == nullptr)
        return RFAILED;
    U32 cic = cir->key.k2.cic;
    bool ok = true;
    for (U8 i = 0; i < cicLen && ok; i++)
        ok = SAddPstMsg(static_cast<Data>(cic >> (8 * i)), m) == ROK;
    ok = ok && (raw.length == 0 || SAddPstMsgMult(raw.data, raw.length, m) == ROK);
    if (!ok) {
        SPutMsg(m);
        return errInd(u, suInstId, con->key.spInstId, circuit, 47);
    }
    n->overRide = cir->cfg.ssf;
    siSndMsg(n, m, cir->key.k2.opc, cir->key.k2.dpc, con->lnkSel, FALSE, 0);
    n->overRide = 0xFF;

    switch (newState) {
    case 1:
        if (created)
            siClearOutCon(con);
        return ROK;
    case 2: /* idle */
        if (cir->calProcStat == 4 || (cir->calProcStat == 12 && con->incC.cirId == circuit)) {
            con->incC.conState = 0;
            con->incC.relResp = 0;
            siClearIncCon(con);
        } else {
            con->outC.conState = 0;
            con->outC.relResp = 0;
            siClearOutCon(con);
        }
        if (cir->calProcStat != 12) {
            siStopCirTmrs(cir);
            cir->calProcStat = 12;
        }
        return ROK;
    case 3: case 4: case 5: {
        bool inc = newState == 3;
        U8 busy = inc ? 4 : 8;
        if (cir->calProcStat == busy) {
            siStopTmrs(&siConTqCp, siConTq, con->timers);
        } else if (cir->calProcStat == (inc ? 8 : 4)) {
            /* the call on the circuit runs the other way: a new one in this direction */
            SiConLeg &old = inc ? con->outC : con->incC;
            old.relResp = 0;
            if (inc)
                siClearOutCon(con);
            else
                siClearIncCon(con);
            con = cir->siCon;
            if (con == nullptr) {
                con = newCall(u, n, cir, inc ? 0 : 1, suInstId, spInstId, circuit);
                if (con == nullptr)
                    return RFAILED;
            }
        }
        SiConLeg &leg = inc ? con->incC : con->outC;
        if (leg.cir == nullptr) {
            leg.cir = cir;
            leg.cirId = cir->cfg.cirId;
            leg.id = SI_CON_ID;
        }
        leg.conPrcs = 1;
        leg.conState = newState == 5 ? 2 : 4;
        if (newState != 5)
            cir->noRspFlgToLw = 0;
        cir->calProcStat = busy;
        cir->siCon = con;
        return ROK;
    }
    default:
        return errInd(u, suInstId, con->key.spInstId, circuit, 47); /* the message has gone */
    }
}
