/* Binding a user SAP through its network SAP to entity 21, the bind and unbind confirms, and
 * what the layer does on each status that entity 21 reports (pause, resume, congestion, remote
 * user unavailable, role). */
#include "si.h"
#include "si_sup.h"

#include <string.h>

namespace {

SiCb *nsapOf(SuId suId)
{
    // Ids run from 0 to nmbNSaps - 1. Since the id is signed, a negative one has to be refused
    // before it indexes the table, and callers get null for it.
    if (cbMLstPtr == nullptr || suId < 0 || suId >= static_cast<SuId>(siCp.genCfg.nmbNSaps))
        return nullptr;
    return cbMLstPtr[suId];
}

SiCb *usapOf(SpId spId)
{
    if (siSapLstPtr == nullptr || spId < 0 || spId >= static_cast<SpId>(siCp.genCfg.nmbSaps))
        return nullptr;
    return siSapLstPtr[spId];
}

/* the n-th circuit of one OPC and DPC, in the order they were configured; null past the end */
SiCirCb *dpcCir(Dpc opc, Dpc dpc, U16 n)
{
    if (siCirCp.dhCp == nullptr)
        return nullptr;
    SiCirKey key;
    // The key is cleared whole, so nothing but opc and dpc can influence the lookup.
    memset(&key, 0, sizeof key);
    key.k3.opc = opc;
    key.k3.dpc = dpc;
    // The result of siFindCir is not looked at: a pointer that is still null afterwards is what
    // ends the loops of the callers.
    SiCirCb *cir = nullptr;
    siFindCir(&siCirCp, &cir, &key, n, 2);
    return cir;
}

/* the status indications of a role change go to the network SAP's mate user SAP */
void roleInd(SiCb *nsap, U8 evntType)
{
    // mateId is the link SiUiSitBndReq stored, so the user SAP found is the one that last bound
    // through this network SAP.
    SiCb *u = usapOf(nsap->mateId);
    if (u != nullptr)
        SiUiSitStaInd(&u->pst, u->suId, 0, 0, static_cast<U32>(u->suId), TRUE, evntType, nullptr);
}

SiAllPdus rangePdu; /* large: kept off the task's stack */

} // namespace

S16 SiGetDpcCirCount(Dpc opc, Dpc adr)
{
    S16 n = 0;
    // Each pass is a fresh lookup by position, and the first position without a circuit is the
    // count.
    while (dpcCir(opc, adr, static_cast<U16>(n)) != nullptr)
        n++;
    return n;
}

// Tells the user of a destination's circuits in runs of consecutive ids, one indication per run.
// Circuits 5, 6, 7 and 9 give two: start 5 with range 2, and start 9 with range 0. The circuits
// come in configured order, so ids configured out of sequence split into more runs.
void siDpcRangeInd(Dpc opc, Dpc adr, U8 evntType)
{
    SiCirCb *first = dpcCir(opc, adr, 0);
    if (first == nullptr)
        return;
    // The first circuit's variant picks the user SAP, and that SAP gets the indications for all
    // the runs.
    SiCb *u = siGetCbPtr(first->cfg.swtch);
    if (u == nullptr)
        return;
    U32 start = 0, prev = 0, len = 0;
    auto flush = [&]() {
        if (len == 0)
            return;
        memset(&rangePdu, 0, sizeof rangePdu);
        rangePdu.m.cirGrpRes.rangStat.eh.pres = 1;
        rangePdu.m.cirGrpRes.rangStat.range.pres = 1;
        // The range is the run length less one, so a run of 256 circuits still fits the U8 as 255.
        rangePdu.m.cirGrpRes.rangStat.range.val = static_cast<U8>(len - 1);
        SiUiSitStaInd(&u->pst, u->suId, 0, 0, start, TRUE, evntType, &rangePdu);
        len = 0;
    };
    for (U16 n = 0;; n++) {
        SiCirCb *c = dpcCir(opc, adr, n);
        if (c == nullptr)
            break;
        U32 id = c->cfg.cirId;
        // A run closes at a gap in the ids or at 256 circuits. Ids 1 to 300 go out as start 1 with
        // range 255, then start 257 with range 43.
        if (len != 0 && (id != prev + 1 || len == 256))
            flush();
        if (len == 0)
            start = id;
        prev = id;
        len++;
    }
    // The loop closes a run only when another circuit follows it, so the last one is still open
    // here.
    flush();
}

// Records where the user is reached, links its SAP with the network SAP of the same variant and
// asks entity 21 to bind. ROK means just that the request was made: the user's own confirm is sent
// from SiLiSntBndCfm.
S16 SiUiSitBndReq(Pst *pst, SuId suId, SpId spId)
{
    SiCb *u = usapOf(spId);
    if (u == nullptr) {
        SLogError(2, 1, spId, "SiUiSitBndReq() Failed, invalid spId");
        siGenAlarm(static_cast<U32>(spId), 60);
        return RFAILED;
    }
    u->pst.dstProcId = pst->srcProcId;
    u->pst.dstEnt = pst->srcEnt;
    u->pst.dstInst = pst->srcInst;
    u->suId = suId;
    // State 1 is left by an earlier confirm. The old queue goes now because the confirm of this
    // new bind creates another.
    if (u->state == 1)
        SDestroyPDQueue(static_cast<QueueId>(u->pst.route));
    SiCb *n = siGetMCbPtr(u->sapCfg.swtch);
    if (n == nullptr) {
        SLogError(2, 84, spId, "SiUiSitBndReq() Failed, No matching network SAP");
        siGenAlarm(static_cast<U32>(spId), 60);
        return RFAILED;
    }
    // The links go both ways: the confirm names just the network SAP, and SiLiSntBndCfm finds the
    // user through n->mateId.
    u->mateId = n->suId;
    n->mateId = spId;
    if (n->state != 0)
        SLogError(2, 0, spId, "Rebinding SAP");
    SiLiSntBndReq(&n->pst, n->suId, n->spId, n->srvInfo);
    return ROK;
}

S16 SiLiSntBndCfm(Pst *, SuId suId, SpId)
{
    SiCb *n = nsapOf(suId);
    if (n == nullptr) {
        SLogError(2, 28, suId, "SiLiSntBndCfm() Failed, invalid suId");
        siGenAlarm(static_cast<U32>(suId), 61);
        return ROK;
    }
    // Read before the state is overwritten: 2 means SiLiSntUBndCfm asked for this bind, not a
    // user.
    bool again = n->state == 2;
    n->state = 1;
    SiCb *u = usapOf(n->mateId);
    if (u == nullptr) {
        SLogError(2, 1, n->mateId, "SiLiSntBndCfm() Failed, invalid spId");
        siGenAlarm(static_cast<U32>(n->mateId), 60);
        return RFAILED;
    }
    if (again && u->state == 1) {
        /* entity 21 took the SAP back after unbinding it: the user's bind and queue stand */
        SLogError(2, 0, suId, "Network SAP bound again");
        siGenAlarm(static_cast<U32>(suId), 84);
        return ROK;
    }
    u->state = 1;
    if (siGetMCbPtr(u->sapCfg.swtch) == nullptr) {
        SLogError(2, 84, n->mateId, "SiLiSntBndCfm() Failed, No matching network SAP");
        siGenAlarm(static_cast<U32>(n->mateId), 60);
        return RFAILED;
    }
    SLogError(2, 0, n->mateId, "Rebinding SAP");
    // Each queue entry pairs the onset of the next level with the abatement of its own. With qCong
    // {100, 80, 200, 180, 300, 280} the pairs are (100, 0), (200, 80), (300, 180) and (0, 280):
    // level 0 has nothing to abate to and level 3 has no higher onset.
    const U16 *q = siCp.genCfg.qCong; /* onset 1, abatement 1, ... 3 */
    QTABLE t;
    memset(&t, 0, sizeof t);
    const S16 th[4][2] = {{S16(q[0]), 0}, {S16(q[2]), S16(q[1])}, {S16(q[4]), S16(q[3])},
                          {0, S16(q[5])}};
    for (int i = 0; i < 4; i++) {
        t.threshold[i].onset = th[i][0];
        t.threshold[i].abatement = th[i][1];
    }
    // The queue comes before the confirm, so a user whose queue could not be created is not told
    // that it is bound.
    if (SCreatePDQueue(&u->pst, static_cast<U32>(n->mateId), &t,
                       reinterpret_cast<const U8 *>("USAP")) != ROK) {
        SLogError(2, 84, suId, "SiLiSntBndCfm() Failed, Create USAP Queue failure");
        siGenAlarm(static_cast<U32>(suId), 60);
        return RFAILED;
    }
    siGenAlarm(static_cast<U32>(suId), 84);
    SiUiSitBndCfm(&u->pst, u->suId);
    // Indexed by siRunState, with the same events that statuses 8, 9 and 10 report in
    // SiLiSntStaInd. A user that binds after a role change learns the current role this way; state
    // 0 means none was reported yet.
    static const U8 kRoleEv[4] = {0, 49, 48, 50};
    if (siRunState > 3)
        SLogError(2, 0, siRunState, "SiLiSntBndCfm() Failed, Invalid Running state");
    else if (siRunState != 0)
        roleInd(n, kRoleEv[siRunState]);
    return ROK;
}

/* Entity 21 unbound the network SAP (its configuration changed): the SAP binds again at once,
 * as it was, and its user stays bound. */
S16 SiLiSntUBndCfm(Pst *, SuId suId, SpId)
{
    SiCb *n = nsapOf(suId);
    if (n == nullptr || n->state == 0) {
        SLogError(2, 28, suId, "SiLiSntUBndCfm() Failed, invalid suId");
        siGenAlarm(static_cast<U32>(suId), 61);
        return ROK;
    }
    SLogError(2, 0, suId, "Network SAP unbound by entity 21, binding again");
    // Set before the request, so that the confirm finds 2 and leaves the user's queue alone. Until
    // then SiLiSntStaInd and SiLiSntUDatInd refuse this SAP, as both require state 1.
    n->state = 2;
    SiLiSntBndReq(&n->pst, n->suId, n->spId, n->srvInfo);
    return ROK;
}

// Statuses 1 to 4 and 7 concern one destination: its circuits are updated first, then
// siDpcRangeInd tells the user. Statuses 8 to 10 set the role of the whole layer and go to the
// user through roleInd.
S16 SiLiSntStaInd(Pst *, SuId suId, Dpc opc, Dpc adr, Status status, Priority)
{
    SiCb *n = nsapOf(suId);
    if (n == nullptr || n->state != 1) {
        SLogError(2, 28, suId, "SiLiSntStaInd() Failed, invalid suId");
        siGenAlarm(static_cast<U32>(suId), 61);
        return ROK;
    }
    // Walks the destination's circuits by position, so fn must not add or remove circuits, or some
    // would be skipped or visited twice.
    auto each = [&](void (*fn)(SiCirCb *)) {
        for (U16 i = 0;; i++) {
            SiCirCb *c = dpcCir(opc, adr, i);
            if (c == nullptr)
                break;
            fn(c);
        }
    };
    switch (status) {
    case 1: /* pause */
        siGenAlarm(static_cast<U32>(suId), 54);
        each([](SiCirCb *c) {
            c->flwCntrl = TRUE;
            // A configured value of zero leaves timer 41 off for the circuit.
            if (c->cfg.cirTmr[6].val != 0)
                siStartCirTmr(41, c);
        });
        siDpcRangeInd(opc, adr, 39);
        break;
    case 2: /* resume */
        siGenAlarm(static_cast<U32>(suId), 56);
        for (U32 id = 1; id <= siCp.genCfg.nmbCir; id++)
            if (SiCirCb *c = siFindCirById(id)) {
                siStopCirTmr(42, c);
                siStopCirTmr(41, c);
            }
        if ((siCp.options & 0x08) || siCp.genCfg.rmtUsrUnavl) {
            /* the remote user is tested once on the destination's first circuit */
            SiCirCb *first = dpcCir(opc, adr, 0);
            S16 sw = first != nullptr ? first->cfg.swtch : 0;
            // Status 4 marks all circuits of a destination together, so the first one's mark
            // speaks for them. The mark is not cleared here: SiLiSntUDatInd does that when a
            // message arrives for a marked circuit, and reports event 42.
            if (first != nullptr && first->rmtUsrUnav) {
                if (sw == SI_SW_ITUWHITE || sw == SI_SW_ITU97 || sw == SI_SW_ETSIV2 ||
                    sw == SI_SW_ETSIV3) {
                    // Timer 4 guards the wait for an answer; SiLiSntUDatInd stops it when the user
                    // part available message comes in.
                    siSndPdu(n, 0x34, first->cfg.cic, opc, adr, 0, first, nullptr);
                    siStartCirTmr(4, first);
                } else if (sw == SI_SW_ANSI92 || sw == SI_SW_ANSI95) {
                    siCirValReq(first);
                    siStartCirTmr(32, first);
                }
            }
        }
        each([](SiCirCb *c) { c->flwCntrl = FALSE; });
        siDpcRangeInd(opc, adr, 40);
        break;
    case 3: /* congestion */
        siGenAlarm(static_cast<U32>(suId), 57);
        each([](SiCirCb *c) { c->congest = TRUE; });
        siDpcRangeInd(opc, adr, 43);
        break;
    case 4: { /* remote user unavailable */
        siGenAlarm(static_cast<U32>(suId), 55);
        // With the procedure disabled the alarm is still raised, but circuits and calls stay as
        // they are.
        if (siCp.genCfg.dsblRmtUsrUnavl)
            break;
        siDelGrpbyDpcOpc(adr, opc);
        SiCirCb *first = dpcCir(opc, adr, 0);
        if (first == nullptr)
            break;
        siStopCirTmrs(first);
        // A repeated status finds the mark already set: calls are not dropped again and the user
        // is not told twice, but the first circuit's timer is started afresh below.
        if (!first->rmtUsrUnav) {
            /* the calls first: a marked circuit tells its user nothing */
            each(siDropCirCall);
            each([](SiCirCb *c) { c->rmtUsrUnav = TRUE; });
            siDpcRangeInd(opc, adr, 41);
        }
        S16 sw = first->cfg.swtch;
        if (sw == SI_SW_ANSI92 || sw == SI_SW_ANSI95)
            siStartCirTmr(32, first);
        else if (sw == SI_SW_ITUWHITE || sw == SI_SW_ITU97 || sw == SI_SW_ETSIV2 ||
                 sw == SI_SW_ETSIV3)
            siStartCirTmr(4, first);
        break;
    }
    case 5:
    case 6: /* MTP restart begins, ends */
        break;
    case 7: /* congestion ceased */
        siGenAlarm(static_cast<U32>(suId), 58);
        each([](SiCirCb *c) { c->congest = FALSE; });
        siDpcRangeInd(opc, adr, 44);
        break;
    case 8:
        siGenAlarm(static_cast<U32>(suId), 82);
        // Kept beyond this indication, because SiLiSntBndCfm reports it to a user that binds
        // later.
        siRunState = 1;
        roleInd(n, 49);
        break;
    case 9:
        siGenAlarm(static_cast<U32>(suId), 81);
        siRunState = 2;
        // In this role the timers of circuits and their calls are stopped and the group entries
        // deleted, while the calls themselves are not dropped. Statuses 8 and 10 leave the timers
        // alone.
        for (U32 id = 1; id <= siCp.genCfg.nmbCir; id++)
            if (SiCirCb *c = siFindCirById(id)) {
                // A call's timers run in a queue of their own, so siStopCirTmrs is not relied on
                // for them.
                if (c->siCon != nullptr)
                    siStopTmrs(&siConTqCp, siConTq, c->siCon->timers);
                siStopCirTmrs(c);
                siDelGrpbyCic(c);
            }
        roleInd(n, 48);
        break;
    case 10:
        siGenAlarm(static_cast<U32>(suId), 83);
        siRunState = 3;
        roleInd(n, 50);
        break;
    default:
        SLogError(2, 29, status, "SiLiSntStaInd() unknown status from entity 21");
        siGenAlarm(static_cast<U32>(suId), 63);
        break;
    }
    return ROK;
}
