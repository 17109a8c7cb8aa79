// Changeover: a failed link's BSNT from its MTP2, the order (COO, or XCO on high-speed links)
// and its acknowledgement over another link, the retrieval of what the far end did not take,
// and the emergency (ECO, ECA) and time-controlled (T1) forms when a sequence number or a
// route is missing. Orders that cross are sorted out in the changeover table; the traffic is
// released by routing control once the link's buffers are settled.

#include "mtp3/sn_act.h"
#include "mtp3/sn_co.h"
#include "mtp3/sn_cong.h"
#include "mtp3/sn_rm.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_lac.h"
#include "mtp3/sn_sdt.h"
#include "mtp3/sn_tmrev.h"

SnCoOps snCoOps;

namespace {

constexpr S16 kStaLpo = 0, kStaBsnt = 1, kStaRetrieve = 2, kStaFlush = 3;
constexpr U32 kStaFlushBuf = 4;
constexpr Reason kDiscCo = 13;
constexpr S16 kT32 = 32, kT34 = 34, kT41 = 41, kT43 = 43;
const TmrCfg kOneTick = {1, 0, 1};
const ErrCode kErrType = 999, kDiscCoo = 12364, kBsntRx = 12365, kDiscEco = 12366,
              kBsntEco = 12367, kRetrCoo = 12368, kRetrCoa = 12369, kFlushEco = 12370,
              kFlushEca = 12371, kBsntUnav = 12373, kFlushBsnt = 12022, kQueue = 12016,
              kDatCfm = 12017, kEcaTx = 12073, kEcaTxEco = 12075, kEnc = 12367;

using Cell = void (*)(SnLnkCb *, const SnRxMsg *);

void stop(SnLnkCb *l, S16 e) { snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, e); }
void start(SnLnkCb *l, S16 e, const TmrCfg *t) { snStartLnkTmr(l, e, t); }

void setState(SnLnkCb *l, U8 s)
{
    l->state = s;
    snSendCheckpoint(CHKPT_LNK, CHKPT_P_STATE, static_cast<U32>(snLnkNmb(l)), s, 0, 0);
}

S16 staReq(SnLnkCb *l, S16 action, U32 status)
{
    return snSdtStaReq(&l->ctrlPst, l->spId, action, status);
}

void release(SnLnkCb *l)
{
    SnRtrCtl r{snLnkNmb(l), 0, SN_RTR_RELEASE};
    snRtrCtlReq(&r);
}

bool traced(const SnLnkCb *l) { return l->trc || snInit.trc; }

void go(SnLnkCb *l, SnCoSt st)
{
    l->coSt = st;
    if (st == SN_CO_IDLE)
        l->coOwed = SN_CO_OWE_NONE; // the changeover is over: no answer can be owed any more
}

// Far-end orders are answered once: a second order keeps the answer first owed.
void owe(SnLnkCb *l, SnCoOwed what)
{
    if (l->coOwed == SN_CO_OWE_NONE)
        l->coOwed = what;
}

void askBsnt(SnLnkCb *l, SnCoSt st, ErrCode e)
{
    start(l, SN_TMR_T31, &l->tmr.t31);
    l->retrgBsnFail = 0;
    go(l, st);
    if (staReq(l, kStaBsnt, 0) != ROK)
        SError(e, l->spId);
}

void retrieve(SnLnkCb *l, U32 fsn, ErrCode e)
{
    go(l, SN_CO_RETRIEVING);
    start(l, SN_TMR_T31, &l->tmr.t31);
    if (staReq(l, kStaRetrieve, fsn) != ROK)
        SError(e, l->spId);
}

void flush(SnLnkCb *l, ErrCode e)
{
    if (staReq(l, kStaFlush, l->fsn) != ROK)
        SError(e, l->spId);
}

// The changeover is over: idle, and the link's diverted traffic released.
void done(SnLnkCb *l)
{
    go(l, SN_CO_IDLE);
    release(l);
}

void sendEco(SnLnkCb *l)
{
    l->sts.ecoTx++;
    AllPdus p{};
    p.echngOvr.slc = l->lnkTstSLC;
    snRouteCoMsg(l, &p, SN_ECO);
}

// COA with this end's BSNT, counted.
void sendCoa(SnLnkCb *l)
{
    l->sts.coaTx++;
    AllPdus p{};
    p.chngOvr.slc = l->lnkTstSLC;
    p.chngOvr.fsn = l->bsn;
    snRouteCoMsg(l, &p, SN_COA);
}

// This end's order, under T2; no route for it: time-controlled changeover under T1.
void sendCoo(SnLnkCb *l)
{
    l->sts.cooTx++;
    start(l, SN_TMR_T2, &l->tmr.t2);
    go(l, SN_CO_WAIT_COA);
    AllPdus p{};
    p.chngOvr.slc = l->lnkTstSLC;
    p.chngOvr.fsn = l->bsn;
    if (snRouteCoMsg(l, &p, SN_COO) != ROK) {
        stop(l, SN_TMR_T2);
        start(l, SN_TMR_T1, &l->tmr.t1);
        go(l, SN_CO_TIME_CTRL);
    }
}

// This end's order as an emergency one (no BSNT), under T2; not routed: not successful.
void sendEcoOrder(SnLnkCb *l)
{
    l->sts.ecoTx++;
    start(l, SN_TMR_T2, &l->tmr.t2);
    go(l, SN_CO_WAIT_ECA);
    AllPdus p{};
    p.echngOvr.slc = l->lnkTstSLC;
    if (snRouteCoMsg(l, &p, SN_ECO) != ROK) {
        stop(l, SN_TMR_T2);
        snCOOPrcNotSucc(l);
    }
}

// An ECA straight on the receiving link, for a named link that cannot change over.
void directEca(SnLnkCb *rcv, SnLnkCb *named, ErrCode handOver)
{
    if (rcv->flcLevel >= 2 || snCp.flcFlg)
        return;
    AllPdus p{};
    p.echngOvr.slc = named->lnkTstSLC;
    Buffer *m = snEncPdu(named->opc, named->adjDpc, SN_SI_SNM, named->ssf, named->msgPrior,
                         named->lnkTstSLC, SN_ECA, rcv, &p);
    if (m == nullptr) {
        SLogError(ERRCLS_DEBUG, kEnc, 0, "snEncPdu failed");
        return;
    }
    named->sts.ecaTx++; // counted on the link it names, as every changeover message
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    rcv->sts.sifOctTx += static_cast<U32>(len > 0 ? len - 1 : 0);
    rcv->sts.sioOctTx++;
    rcv->sts.msuTx++;
    if (snHooks.sdtDatReq == nullptr || snHooks.sdtDatReq(&rcv->dataPst, rcv->spId, m) != ROK)
        SError(handOver, rcv->spId);
}

// A received order takes an available link out of traffic; its own changeover follows.
void takeDown(SnLnkCb *l, const SnRxMsg *m, bool eco)
{
    setState(l, LNK_FAILED);
    l->coOwed = eco ? SN_CO_OWE_ECO : SN_CO_OWE_COO; // the link carried traffic: nothing older
    if (!eco)
        l->fsn = m->pdu->chngOvr.fsn;
    l->discInd = 1;
    start(l, kT41, &l->tmr.t41);
    l->discType = kDiscCo;
    snPrintf(eco ? "Link %d disabled due to ECO received" : "Link %d disabled due to COO received",
             l->spId);
    if (snSdtDiscReq(&l->ctrlPst, l->spId, kDiscCo) != ROK)
        SError(eco ? kDiscEco : kDiscCoo, l->spId);
    askBsnt(l, SN_CO_BSNT_ANSWER, eco ? kBsntEco : kBsntRx);
    if (snCoOps.srcLnkUnAv != nullptr)
        snCoOps.srcLnkUnAv(l);
    (void)snLnkSetCntrl(l->key.lnkSetId, SN_LS_LNKINACT);
}

// --- the changeover table: event by the link's phase ---

void ign(SnLnkCb *, const SnRxMsg *) {}

// COO or ECO before this end's BSNT: no order of ours; the answer follows the BSNT. An ECO
// flushes at once, and is then answered as a COO is (a COA and retrieval from `fsn`).
void cooBeforeBsnt(SnLnkCb *l, const SnRxMsg *)
{
    owe(l, SN_CO_OWE_COO);
    go(l, SN_CO_BSNT_ANSWER);
}
void ecoBeforeBsnt(SnLnkCb *l, const SnRxMsg *)
{
    cooBeforeBsnt(l, nullptr);
    flush(l, kFlushEco);
}
void ecoAwaitingBsnt(SnLnkCb *l, const SnRxMsg *) { flush(l, kFlushEco); }

// An order while the retrieval is under way: answered with an ECO.
void orderRetrieving(SnLnkCb *l, const SnRxMsg *) { sendEco(l); }

// COO while ours is out or about to go (orders crossing): COA with our BSNT, and retrieval
// from the FSN of the order (stored when it came).
void cooCrossing(SnLnkCb *l, const SnRxMsg *)
{
    stop(l, SN_TMR_T2);
    stop(l, SN_TMR_COSEND); // an order still waiting for its tick is answered, not sent
    stop(l, SN_TMR_T1);
    sendCoa(l);
    l->coOwed = SN_CO_OWE_NONE;
    l->retrgBsnFail = 0;
    retrieve(l, l->fsn, kRetrCoo);
}

// COA or XCA for the link it names, which waits for one (or will, once its BSNT is in: that
// BSNT is then only stored): retrieval from the FSN it carries. Only a failed link takes it.
void coaForOrder(SnLnkCb *l, const SnRxMsg *m)
{
    if (l->state != LNK_FAILED)
        return;
    l->sts.coaRx++;
    stop(l, SN_TMR_T2);
    if (snMateIsolated(l))
        return;
    stop(l, SN_TMR_COSEND);
    stop(l, SN_TMR_T1);
    retrieve(l, m->pdu->chngOvr.fsn, kRetrCoa);
}

// ECA for the link it names, which waits for one: flushed and released.
void ecaForOrder(SnLnkCb *l, const SnRxMsg *)
{
    if (l->state != LNK_FAILED)
        return;
    l->sts.ecaRx++;
    stop(l, SN_TMR_T2);
    stop(l, SN_TMR_T31); // a BSNT still to come is not wanted
    stop(l, SN_TMR_COSEND);
    stop(l, SN_TMR_T1);
    flush(l, kFlushEca);
    done(l);
}

// The link became unavailable: this end's order follows the BSNT; a changeover under way
// starts over (what is owed to the far end stays owed).
void lnkUnav(SnLnkCb *l, const SnRxMsg *)
{
    stop(l, kT34);
    stop(l, kT32);
    if (snMateIsolated(l))
        return;
    stop(l, SN_TMR_T2);
    stop(l, SN_TMR_COSEND);
    stop(l, SN_TMR_T1);
    askBsnt(l, SN_CO_BSNT_ORDER, kBsntUnav);
}

// ECO otherwise: answered (ECA when no BSNT could be had, counted as an acknowledgement), the
// buffers flushed and the traffic released.
void ecoAnswer(SnLnkCb *l, const SnRxMsg *)
{
    stop(l, SN_TMR_T2);
    stop(l, SN_TMR_COSEND);
    stop(l, SN_TMR_T1);
    if (l->retrgBsnFail) { // no BSNT to give: the answer is an ECA
        l->sts.ecaTx++;
        AllPdus p{};
        p.echngOvr.slc = l->lnkTstSLC;
        snRouteCoMsg(l, &p, SN_ECA);
    } else {
        sendCoa(l);
    }
    flush(l, kFlushEca);
    done(l);
}

// The BSNT (in l->bsn): this end's order goes, at once or on the next tick.
void bsntForOrder(SnLnkCb *l, const SnRxMsg *)
{
    stop(l, SN_TMR_T31);
    if (snTaskOpts & SN_OPT_COO_NOW) {
        sendCoo(l);
    } else {
        start(l, SN_TMR_COSEND, &kOneTick);
        go(l, SN_CO_SENDING);
    }
}

// The BSNT for the answer owed: COA with it, then retrieval from the order's FSN, or after an
// ECO the buffers flushed and the traffic released.
void bsntForAnswer(SnLnkCb *l, const SnRxMsg *)
{
    stop(l, SN_TMR_T31);
    sendCoa(l);
    if (l->coOwed == SN_CO_OWE_ECO) {
        if (staReq(l, kStaFlush, l->fsn) != ROK)
            SError(kFlushBsnt, l->spId);
        done(l);
        return;
    }
    l->coOwed = SN_CO_OWE_NONE;
    retrieve(l, l->fsn, kRetrCoa);
}

// No BSNT for this end's order: the order goes as an emergency one.
void t31ForOrder(SnLnkCb *l, const SnRxMsg *)
{
    l->retrgBsnFail = 1;
    sendEcoOrder(l);
}

// No BSNT for the answer owed: ECA; after a COO the far end's missing messages are still
// retrieved, after an ECO the traffic is released.
void t31ForAnswer(SnLnkCb *l, const SnRxMsg *)
{
    l->retrgBsnFail = 1;
    bool eco = l->coOwed == SN_CO_OWE_ECO;
    snSendCOAckMsg(l, SN_ECA);
    if (eco) {
        done(l);
        return;
    }
    retrieve(l, l->fsn, kRetrCoa);
}

// The retrieval did not end in time: what came back is released.
void t31Retrieving(SnLnkCb *l, const SnRxMsg *) { done(l); }

// A BSNT that no phase waits for: stored only.
constexpr Cell late = ign;

// One action per cell. COO and ECO reach the table for a failed link (rows 6 and 7 of link
// availability take the others); COA and ECA act only on a failed link (their cells check).
// clang-format off
const Cell kCoc[SN_COC_EVENTS][SN_CO_STATES] = {
    //               IDLE       BSNT_ORDER     BSNT_ANSWER      SENDING       WAIT_COA      TIME_CTRL     WAIT_ECA      RETRIEVING
    /* COO */      {ign,       cooBeforeBsnt, ign,             cooCrossing,  cooCrossing,  cooCrossing,  cooCrossing,  orderRetrieving},
    /* COA */      {ign,       coaForOrder,   ign,             coaForOrder,  coaForOrder,  coaForOrder,  coaForOrder,  ign},
    /* LNKUNAV */  {lnkUnav,   lnkUnav,       lnkUnav,         lnkUnav,      lnkUnav,      lnkUnav,      lnkUnav,      lnkUnav},
    /* ECO */      {ecoAnswer, ecoBeforeBsnt, ecoAwaitingBsnt, ecoAnswer,    ecoAnswer,    ecoAnswer,    ecoAnswer,    orderRetrieving},
    /* ECA */      {ign,       ecaForOrder,   ign,             ecaForOrder,  ecaForOrder,  ecaForOrder,  ecaForOrder,  ign},
    /* BSNT */     {late,      bsntForOrder,  bsntForAnswer,   late,         late,         late,         late,         late},
    /* T31 */      {ign,       t31ForOrder,   t31ForAnswer,    ign,          ign,          ign,          ign,          t31Retrieving},
};
// clang-format on

void cell(U8 evnt, SnLnkCb *l, const SnRxMsg *m)
{
    U8 from = l->coSt < SN_CO_STATES ? l->coSt : U8(SN_CO_IDLE);
    kCoc[evnt][from](l, m);
    if (traced(l))
        snPrintf("Link %d changeover: %s in %s, now %s", l->spId, snCoEvName(evnt),
                 snCoStName(from), snCoStName(l->coSt));
}

// --- MTP2's answers and the timers of one phase ---

// The retrieval is over: idle, and the link's traffic released.
void retrieved(SnLnkCb *l)
{
    stop(l, SN_TMR_T31);
    l->retrgBsnFail = 0;
    done(l);
    stop(l, SN_TMR_T6);
    snEndCntrlReroute(l);
}

S16 staCfm(SnLnkCb *l, S16 action, U32 status)
{
    switch (action) {
    case kStaBsnt:
        l->bsn = status;
        cell(SN_COC_BSNT, l, nullptr);
        return ROK;
    case kStaFlush: // retrieval complete (nothing, or nothing more, to give back)
        if (l->coSt == SN_CO_RETRIEVING)
            retrieved(l);
        return ROK;
    case kStaLpo:
        if ((status == 0) == (l->locBlkd != 0))
            stop(l, kT43);
        return ROK;
    default:
        return RFAILED;
    }
}

// A message MTP2 gives back while retrieving (status 1 with the last of them).
S16 datCfm(SnLnkCb *l, U8 status, Buffer *m)
{
    stop(l, SN_TMR_T31);
    if (status > 1) {
        SLogError(2, kDatCfm, status, "SnLiSdtDatCfm invalid status");
        SPutMsg(m);
        return 1;
    }
    PduHdr h{};
    if (snDecPduHdr(m, l->lnkType, l->dpcLen, &h) == ROK &&
        (h.si == SN_SI_TST || h.si == SN_SI_TSTA)) {
        SPutMsg(m); // a link test belongs to its own link: not sent on another
    } else if (SQueueLast(m, &l->rtq) != ROK) {
        SLogError(1, kQueue, status, "SQueueLast failed");
        SPutMsg(m);
    }
    QLen q = 0;
    SFndLenQueue(&l->rtq, &q);
    if (static_cast<U32>(q) > l->sts.hiRtqCnt)
        l->sts.hiRtqCnt = static_cast<U32>(q);
    if (status == 1)
        retrieved(l);
    else
        start(l, SN_TMR_T31, &l->tmr.t31);
    return ROK;
}

// T1: the time-controlled changeover, or the diversion of a blocked or inhibited link, ends:
// MTP2 flushed and the traffic released. A changeover of another phase goes on.
void t1(SnLnkCb *l)
{
    if (l->blkd)
        (void)staReq(l, kStaLpo, kStaFlushBuf);
    else
        (void)staReq(l, kStaFlush, 0);
    if (l->coSt == SN_CO_TIME_CTRL)
        go(l, SN_CO_IDLE);
    release(l);
}

// Timer 47: the order after its tick.
void coSend(SnLnkCb *l)
{
    if (l->coSt == SN_CO_SENDING)
        sendCoo(l);
}

} // namespace

Bool snLnkCarries(const SnLnkCb *l) { return l->state == LNK_ACTIVE && !l->blkd && !l->inhbt; }

Bool snMateIsolated(const SnLnkCb *l) { return l->portType == 1 && snCp.isolated; }

SnLnkCb *snNamedLnk(const PduHdr *h, U8 bodySlc)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *l = snLnkLstPtr[i];
        if (l == nullptr || l->opc != h->dpc || l->adjDpc != h->opc)
            continue;
        if (l->lnkTstSLC == (SN_ISANSI(l->lnkType) ? bodySlc : h->sls))
            return l;
    }
    return nullptr;
}

const char *snCoStName(U8 st)
{
    static const char *const kNames[SN_CO_STATES] = {
        "IDLE", "BSNT_ORDER", "BSNT_ANSWER", "SENDING",
        "WAIT_COA", "TIME_CTRL", "WAIT_ECA", "RETRIEVING"};
    return st < SN_CO_STATES ? kNames[st] : "?";
}

const char *snCoEvName(U8 ev)
{
    static const char *const kNames[SN_COC_EVENTS] = {"COO", "COA", "LNKUNAV", "ECO",
                                                      "ECA", "BSNT", "T31"};
    return ev < SN_COC_EVENTS ? kNames[ev] : "?";
}

const char *snCoOwedName(U8 owed)
{
    static const char *const kNames[] = {"NONE", "COO", "ECO"};
    return owed <= SN_CO_OWE_ECO ? kNames[owed] : "?";
}

Bool snChangingOver(const SnLnkCb *l) { return l->coSt != SN_CO_IDLE; }

void snCoAbandon(SnLnkCb *l)
{
    stop(l, SN_TMR_T2);
    stop(l, SN_TMR_T31);
    go(l, SN_CO_IDLE);
}

void snCoEvt(U8 evnt, SnLnkCb *lnk, const SnRxMsg *m)
{
    bool msg = evnt == SN_COC_COA || evnt == SN_COC_ECA;
    if (lnk == nullptr || evnt >= SN_COC_EVENTS ||
        (msg && (m == nullptr || m->hdr == nullptr || m->pdu == nullptr))) {
        SLogError(ERRCLS_DEBUG, ESN_INTERNAL, evnt, "changeover: invalid event");
        return;
    }
    // an acknowledgement acts on the link it names, the other events on the link given
    SnLnkCb *l = lnk;
    if (evnt == SN_COC_COA)
        l = snNamedLnk(m->hdr, m->pdu->chngOvr.slc);
    else if (evnt == SN_COC_ECA)
        l = snNamedLnk(m->hdr, m->pdu->echngOvr.slc);
    if (l == nullptr)
        return;
    cell(evnt, l, m);
}

void snTrafLAChngOv(SnLnkCb *rcv, const SnRxMsg *m)
{
    if (m == nullptr || m->hdr == nullptr || m->pdu == nullptr)
        return;
    SnLnkCb *l = snNamedLnk(m->hdr, m->pdu->chngOvr.slc);
    if (l == nullptr)
        return;
    l->sts.cooRx++;
    if (SN_ISANSI(l->lnkType) && l->inhbt) { // changed over already: only the BSNT is owed
        if (snMateIsolated(l)) {
            snSendCOAckMsg(l, SN_COA);
            return;
        }
        owe(l, SN_CO_OWE_COO);
        l->fsn = m->pdu->chngOvr.fsn;
        askBsnt(l, SN_CO_BSNT_ANSWER, kBsntRx);
        return;
    }
    if (l->state == LNK_FAILED) {
        l->fsn = m->pdu->chngOvr.fsn;
        snCoEvt(SN_COC_COO, l, m);
    } else if (snLnkCarries(l)) {
        if (snMateIsolated(l))
            snSendCOAckMsg(l, SN_ECA);
        else
            takeDown(l, m, false);
    } else {
        directEca(rcv, l, kEcaTx);
    }
}

void snTrafLACEmergChngOv(SnLnkCb *rcv, const SnRxMsg *m)
{
    if (m == nullptr || m->hdr == nullptr || m->pdu == nullptr)
        return;
    SnLnkCb *l = snNamedLnk(m->hdr, m->pdu->echngOvr.slc);
    if (l == nullptr)
        return;
    l->sts.ecoRx++;
    if (snLnkCarries(l)) {
        if (snMateIsolated(l)) {
            snSendCOAckMsg(l, SN_ECA);
            if (SN_ISANSI(l->lnkType))
                setState(l, LNK_FAILED);
            release(l);
            return;
        }
        takeDown(l, m, true);
    } else if (l->state == LNK_FAILED) {
        snCoEvt(SN_COC_ECO, l, m);
    } else {
        directEca(rcv, l, kEcaTxEco);
    }
}

void snSendCOAckMsg(SnLnkCb *l, U8 msgType)
{
    AllPdus p{};
    if (msgType == SN_COA) {
        l->sts.coaTx++;
        p.chngOvr.slc = l->lnkTstSLC;
        p.chngOvr.fsn = l->bsn;
    } else if (msgType == SN_ECA) {
        l->sts.ecaTx++;
        p.echngOvr.slc = l->lnkTstSLC;
    } else {
        SError(kErrType, msgType);
        return;
    }
    snRouteCoMsg(l, &p, msgType);
    l->coOwed = SN_CO_OWE_NONE;
}

S16 snRouteCoMsg(SnLnkCb *l, AllPdus *pdu, U8 code)
{
    if (!SN_ISANSI(l->lnkType) && (l->hsBits & 0x02)) { // 24-bit sequence numbers
        if (code == SN_COO)
            code = SN_XCO;
        else if (code == SN_COA)
            code = SN_XCA;
    }
    SnRteCb *rte = nullptr;
    snFindRte(&snRteCp, &rte, l->adjDpc, l->opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (rte == nullptr) {
        snPrintf("No route found for CO msg");
        return 1;
    }
    if (rte->lnkArrayCnt == 0)
        snInitLnkArray(rte);
    SnLnkSetCb *set = nullptr;
    SnLnkCb *a = nullptr;
    if (snFndBstLnk(rte, &set, &a, 0, 255, 0, 0) != ROK || snCp.flcFlg)
        return 0;
    Buffer *m = snEncPdu(a->opc, l->adjDpc, SN_SI_SNM, l->ssf, l->msgPrior, l->lnkTstSLC, code,
                         a, pdu);
    if (m == nullptr) {
        snPrintf("snEncPdu failed");
        return 1;
    }
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    a->sts.sifOctTx += static_cast<U32>(len > 0 ? len - 1 : 0);
    a->sts.sioOctTx++;
    a->sts.msuTx++;
    if (snHooks.sdtDatReq != nullptr)
        snHooks.sdtDatReq(&a->dataPst, a->spId, m);
    else
        SPutMsg(m);
    return 0;
}

void snCOOPrcNotSucc(SnLnkCb *l)
{
    stop(l, SN_TMR_T31);
    go(l, SN_CO_IDLE);
    (void)staReq(l, kStaFlush, 0);
    release(l);
}

void snCoLnkTmr(PTR cb, S16 evnt)
{
    SnLnkCb *l = reinterpret_cast<SnLnkCb *>(cb);
    switch (evnt) {
    case SN_TMR_T1:
        t1(l);
        break;
    case SN_TMR_T2:
        snCOOPrcNotSucc(l);
        break;
    case SN_TMR_T31:
        cell(SN_COC_T31, l, nullptr);
        break;
    case SN_TMR_COSEND:
        coSend(l);
        break;
    default:
        break;
    }
}

namespace {

template <U8 E> void coMsg(SnLnkCb *l, const SnRxMsg *m) { snCoEvt(E, l, m); }
template <U8 E> void cbMsg(SnLnkCb *l, const SnRxMsg *m) { snCbEvt(E, l, m); }

} // namespace

void snCoInstall(void)
{
    snTrafOps.lac[SN_LAC_COO] = snTrafLAChngOv;
    snTrafOps.lac[SN_LAC_ECO] = snTrafLACEmergChngOv;
    snTrafOps.chngOvAck = coMsg<SN_COC_COA>;
    snTrafOps.emergChngOvAck = coMsg<SN_COC_ECA>;
    snTrafOps.chngBack = cbMsg<SN_CBC_CBD>;
    snTrafOps.chngBackAck = cbMsg<SN_CBC_CBA>;
    snHooks.sdtStaCfm = staCfm;
    snHooks.sdtDatCfm = datCfm;
    const S16 kCo[] = {SN_TMR_T1, SN_TMR_T2, SN_TMR_T31, SN_TMR_COSEND};
    for (S16 n : kCo)
        snLnkTmrFns[n] = snCoLnkTmr;
    const S16 kCb[] = {SN_TMR_T4, SN_TMR_T5, SN_TMR_T6};
    for (S16 n : kCb)
        snLnkTmrFns[n] = snCbLnkTmr;
    snLnkTmrFns[SN_TMR_FALSECONG] = snCongLnkTmr;
    snRteTmrFns[SN_TMR_T15] = snCongRteTmr;
    snRteTmrFns[SN_TMR_T16] = snCongRteTmr;
    // route management and restart, which the moves and timers above serve
    snRmInstall();
    snRstInstall();
}
