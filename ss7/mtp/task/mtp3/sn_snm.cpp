// Received network management for this point: decoded, checked (SSF, an adjacent originator
// except for UPU, TFC and RCT), then handed by message type to the procedure that owns it.

#include "mtp3/sn_snm.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_co.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_src.h"

SnTrafOps snTrafOps;

namespace {

using Handler = void (*)(SnLnkCb *, const PduHdr &, const AllPdus &);

void lnkFn(SnLnkFn f, SnLnkCb *l)
{
    if (f != nullptr)
        f(l);
}
void msgFn(SnMsgFn f, SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    SnRxMsg m{&h, &p};
    if (f != nullptr)
        f(l, &m);
}
void rout(U8 e, SnLnkCb *l, Dpc dpc, const PduHdr &h, const AllPdus &p)
{
    SnRxMsg m{&h, &p};
    if (snTrafOps.rout[e] != nullptr)
        snTrafOps.rout[e](l, dpc, &m);
}
U8 destCount(U8 count) { return count > SN_MAX_DEST ? SN_MAX_DEST : count; }

void upu(SnLnkCb *l, const PduHdr &, const AllPdus &p)
{
    snCp.sts.usrUnavailRx++;
    snTrafSFCUsrUnav(p.usrPartUnavl.dest, l->opc, p.usrPartUnavl.si, l->lnkType);
}
void tfc(SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    rout(SN_ROUT_TXCNTRL, l, p.xfer.dest[0], h, p);
}
void rct(SnLnkCb *, const PduHdr &h, const AllPdus &)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, h.opc, h.dpc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (r != nullptr)
        r->sts.congTstRx++;
}
template <U8 Row> void lac(SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    SnRxMsg m{&h, &p};
    snLnkAvEv(l, Row, &m);
}
void coa(SnLnkCb *l, const PduHdr &h, const AllPdus &p) { msgFn(snTrafOps.chngOvAck, l, h, p); }
void eca(SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    msgFn(snTrafOps.emergChngOvAck, l, h, p);
}
void cbd(SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    bool named = false;
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap && !named; i++) {
        SnLnkCb *o = snLnkLstPtr[i];
        if (o == nullptr || o->opc != h.dpc)
            continue;
        U8 slc = SN_ISANSI(o->lnkType) ? p.chngBck.slc : h.sls;
        named = o->lnkTstSLC == slc;
    }
    if (named)
        msgFn(snTrafOps.chngBack, l, h, p);
}
void cba(SnLnkCb *l, const PduHdr &h, const AllPdus &p) { msgFn(snTrafOps.chngBackAck, l, h, p); }
template <U8 E> void each(SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    for (U8 i = 0; i < destCount(p.xfer.count); i++)
        rout(E, l, p.xfer.dest[i], h, p);
}
void routeTests(SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    for (U8 i = 0; i < destCount(p.rteSetTst.count); i++)
        rout(SN_ROUT_TST, l, p.rteSetTst.dest[i], h, p);
}
void tfr(SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    rout(SN_ROUT_TXRESTRICT, l, p.xfer.dest[0], h, p);
}
template <U8 E> void cluster(SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    if (SN_ISANSI(l->lnkType))
        rout(E, l, p.xfer.dest[0], h, p);
}
void tra(SnLnkCb *l, const PduHdr &, const AllPdus &) { lnkFn(snTrafOps.prcRstAllow, l); }
void trw(SnLnkCb *l, const PduHdr &, const AllPdus &) { lnkFn(snTrafOps.srcRstWait, l); }
void dlc(SnLnkCb *, const PduHdr &, const AllPdus &p)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *o = snLnkLstPtr[i];
        if (o == nullptr || o->lnkId != p.dtaLnkCon.sldi)
            continue;
        o->sts.dlcRx++;
        if (!o->dis)
            snLnkActEv(o, SN_LA_DLC);
        return;
    }
}
void conAck(SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    SnLnkCb *o = snNamedLnk(&h, p.dtaLnkCon.slc);
    if (o == nullptr)
        return;
    o->sts.cssRx++;
    snLnkActEv(o, static_cast<U8>(h.msgType >> 4)); // the H1 value: CSS 2, CNS 3, CNP 4
}

struct Entry {
    U8 type;
    Handler fn;
};
const Entry kDispatch[] = {
    {SN_UPU, upu},
    {SN_TFC, tfc},
    {SN_RCT, rct},
    {SN_COO, lac<SN_LAC_COO>},
    {SN_XCO, lac<SN_LAC_COO>},
    {SN_ECO, lac<SN_LAC_ECO>},
    {SN_COA, coa},
    {SN_XCA, coa},
    {SN_ECA, eca},
    {SN_CBD, cbd},
    {SN_CBA, cba},
    {SN_TFP, each<SN_ROUT_TXPROHIB>},
    {SN_TFA, each<SN_ROUT_TXALLOW>},
    {SN_TFR, tfr},
    {SN_TCP, cluster<SN_ROUT_CLPROHIB>},
    {SN_TCR, cluster<SN_ROUT_CLRESTRICT>},
    {SN_TCA, cluster<SN_ROUT_CLALLOW>},
    {SN_RST, routeTests},
    {SN_RSR, routeTests},
    {SN_RCP, routeTests},
    {SN_RCR, routeTests},
    {SN_LIN, lac<SN_LAC_RMTINH>},
    {SN_LIA, lac<SN_LAC_INHACK>},
    {SN_LID, lac<SN_LAC_INHDEN>},
    {SN_LUN, lac<SN_LAC_UNINH>},
    {SN_LUA, lac<SN_LAC_UNINHACK>},
    {SN_LFU, lac<SN_LAC_FORCEUNINH>},
    {SN_LLT, lac<SN_LAC_LOCINHTST>},
    {SN_LRT, lac<SN_LAC_RMTINHTST>},
    {SN_TRA, tra},
    {SN_TRW, trw},
    {SN_DLC, dlc},
    {SN_CSS, conAck},
    {SN_CNS, conAck},
    {SN_CNP, conAck},
};

bool fromAnyPoint(U8 t) { return t == SN_UPU || t == SN_TFC || t == SN_RCT; }

bool adjacent(Dpc opc)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++)
        if (snLnkLstPtr[i] != nullptr && snLnkLstPtr[i]->adjDpc == opc)
            return true;
    return false;
}

} // namespace

void snRtrDatInd(SnLnkCb *l, Buffer *m)
{
    PduHdr h{};
    AllPdus p{};
    S16 ok = snDecPduHdr(m, l->lnkType, l->dpcLen, &h);
    if (ok == ROK)
        ok = snDecPdu(m, l, &h, &p);
    SPutMsg(m);
    if (ok != ROK) {
        snGenStaMngmt(SN_ELM_LNK, l->suId, 0, 0, SN_ALRM_INVDATA);
        return;
    }
    if (snCp.spCfg.ssfValid && h.ssf != l->ssf) {
        snPrintf("MTP3: Link %d SNM msg dropped, unexpected SSF [%d]\n", l->spId, h.ssf);
        return;
    }
    if (!fromAnyPoint(h.msgType) && !adjacent(h.opc)) {
        snPrintf("Mgmt message with invalid OPC received. Type=%d, dpc=%x, opc=%x", h.msgType,
                 h.dpc, h.opc);
        snGenStaMngmt(SN_ELM_LNK, l->suId, 0, 0, SN_ALRM_INVDATA);
        return;
    }
    for (const Entry &e : kDispatch)
        if (e.type == h.msgType) {
            e.fn(l, h, p);
            break;
        }
}

void snSnmInstall(void) { snHooks.snmInd = snRtrDatInd; }
