/* Group reset and group query, asked for here or by the far end, and the user's reading and
 * setting of a range's states. The resets of a group reach the user in batches of the network
 * SAP's numResInd; a range that does not fit one batch goes on at each tGRES expiry until every
 * reset owed is given, and only then is a received group reset acknowledged. */
#include "si_con.h"
#include "si_grp.h"

#include <stdio.h>
#include <string.h>

namespace {

// Runs group reset and group query in both directions, on records of type 4 for resets and 3 for
// queries, with direction 2 for ours and 1 for the far end's. A reset clears blocking and call
// states circuit by circuit, marks with resFlag the circuits beyond the first batch, and leaves
// them to siGrResTmrExp. Our own reset ends with the GRA in siCirGrResAck; the far end's ends when
// sendGra has gone out and the record is deleted. A CQR is matched against our own states and may
// start single-circuit blocking or unblocking.
constexpr U8 kStReset = 24, kStGrRes = 33, kStGrResAck = 37, kStGrQry = 6, kStGrGet = 35;
constexpr U32 kOptGrpResEvent = 0x10;

// A numResInd of 0 means no batching: the resets accept at most 32 circuits, so 255 is never
// reached.
U32 batch(const SiCb *n) { return n->cbCfg.numResInd != 0 ? n->cbCfg.numResInd : 255; }

// When true, a received reset reaches the user as one group event; otherwise each equipped circuit
// gets its own kStReset event.
bool grpResEvent() { return siCp.genCfg.grpResetEvent || (siCp.options & kOptGrpResEvent); }

bool rangeOk(const SiRangStat &rs, S16 sw)
{
    char buf[64];
    return siGrpRangeFault(rs, sw, false, true, buf) == nullptr;
}

/* a received message's range taken (else discarded with the reason) */
bool rangeTaken(SiCirCb *first, const SiRangStat &rs, const char *name)
{
    char buf[64];
    const char *why = siGrpRangeFault(rs, first->swtch, false, true, buf);
    if (why != nullptr)
        siGrpDiscard(first, name, why);
    return why == nullptr;
}

/* a query's range within the variant's circuits (range 0, one circuit, is one) */
bool rangeLimitOk(SiCirCb *first, const SiRangStat &rs, const char *name)
{
    // The caller must have checked that the range is present. Only a range at or above the limit
    // gets past this test, so siGrpRangeFault below surely returns a text and never nullptr.
    if (rs.range.val < siGrpLimit(first->swtch))
        return true;
    char buf[64];
    siGrpDiscard(first, name, siGrpRangeFault(rs, first->swtch, false, true, buf));
    return false;
}

/* a received message needs the network SAP of its variant (else discarded) */
SiCb *nsapFor(SiCirCb *first, const char *name)
{
    SiCb *n = siGetMCbPtr(first->swtch);
    if (n == nullptr)
        siGrpDiscard(first, name, "no network SAP of the variant");
    return n;
}

// The circuit must have a connection; each caller tests siCon first.
void resetCall(SiCirCb *c)
{
    c->siCon->resDir = 3;
    siActDat(c->cfg.cirId, c->siCon, SI_CE_RESET);
}

void sendGrs(SiCirGrp *g, SiCirCb *first)
{
    static SiAllPdus grs;
    // The ANSI variants send the GRS twice, matching siCirGrRes, which by default holds the first
    // one there and acts on the second.
    int copies = siIsAnsi(first->swtch) ? 2 : 1;
    for (int i = 0; i < copies; i++) {
        memset(&grs, 0, sizeof grs);
        grs.m.cirGrpRes.rangStat.eh.pres = 1;
        grs.m.cirGrpRes.rangStat.range = g->rangStat.range;
        siCirCount(first, SI_CS_GRS);
        siGrpSend(g, SI_MT_GRS, &grs);
    }
}

void sendGra(SiCirGrp *g, SiCirCb *first)
{
    static SiAllPdus gra;
    memset(&gra, 0, sizeof gra);
    // The status comes from the record, where siCirGrRes stored it, so a GRA delayed by batches
    // still reports the blocking found when the GRS was handled.
    gra.m.cirGrpResAck.rangStat = g->rangStat;
    siCirCount(first, SI_CS_GRA);
    siGrpSend(g, SI_MT_GRA, &gra);
}

/* the resets still owed on the range, in one go (the acknowledgement ends the procedure) */
void owedNow(SiCirCb *first, U8 range)
{
    // Ignores the batch size, because the record that would drive later batches is about to be
    // deleted. The flag is cleared even where the connection has gone, so none outlives the
    // procedure.
    for (U32 i = 0; i <= range; i++) {
        SiCirCb *c = siGrpCir(first, i);
        if (c == nullptr || !c->resFlag)
            continue;
        c->resFlag = FALSE;
        if (c->siCon != nullptr)
            resetCall(c);
    }
}

SiAllPdus hwCgb;

// Tells whether siStartCirGrTmr really started the timer. Callers use it to go on at once instead
// of waiting for an expiry that would not come.
bool tmrRunning(const SiCirGrp *g, S16 evnt)
{
    for (const CmTimer &t : g->timers)
        if (t.tmrEvnt == evnt)
            return true;
    return false;
}

SiAllPdus cqr;

} // namespace

/* 33: the user resets a group */
S16 siCirGrResReq(SiCirCb *first, SiAllPdus *pdu)
{
    SiRangStat &rs = pdu->m.cirGrpRes.rangStat;
    SiCb *u = siGetCbPtr(first->swtch);
    SiCb *n = siGetMCbPtr(first->swtch);
    if (u == nullptr || n == nullptr)
        return 88;
    if (!rangeOk(rs, first->swtch))
        return 100;
    U8 range = rs.range.val;
    // The key includes the range, so only a procedure on exactly this range is ended.
    if (SiCirGrp *m = siGrpFind(first, range, 2, 2))
        siDelGrp(m); /* the reset ends our maintenance procedure on the range */
    SiGrpRef ref = siGrpGet(first, rs, 4, 2, nullptr, nullptr);
    if (ref.g == nullptr)
        return 0;
    SiCirGrp *g = ref.g;
    // A repeated request while the GRA is awaited is accepted and starts the whole reset over;
    // that is why the timers, range and batch count are set afresh below.
    if (g->state != SI_GRP_IDLE && g->state != SI_GRP_WAIT_GRA) {
        SLogError(4, 488, g->state, "siCirGrResReq() Failed, invalid circuit group state");
        return 111;
    }
    siStopCirGrTmr(g, SI_GT_ALL);
    memset(&g->rangStat, 0, sizeof g->rangStat);
    g->rangStat.eh.pres = 1;
    g->rangStat.range = rs.range;
    g->numResInd = 0;
    bool owed = false;
    for (U32 i = 0; i <= range; i++) {
        SiCirCb *c = siGrpCir(first, i);
        if (c == nullptr)
            continue;
        siStopCirTmrs(c); /* blocking and unblocking repeat no more */
        // A reset lifts the blocking of both ends, so all four flags go. The call state of 0 set
        // below lasts until the GRA makes it 12; meanwhile siAnsCqm reports the circuit with
        // SI_GRP_IDLE.
        c->cirBlkState &= static_cast<U8>(~(SI_LOC_MAINT | SI_RMT_MAINT | SI_LOC_HW | SI_RMT_HW));
        c->lBlkState = SI_LBLK_NONE;
        c->rBlkState = SI_RBLK_NONE;
        c->transient = FALSE;
        c->calProcStat = 0;
        if (c->siCon == nullptr)
            continue;
        // Only circuits with a connection use up the batch. With a batch of 4 and 10 connected
        // circuits, the first 4 are reset now and 6 are flagged for siGrResTmrExp.
        if (g->numResInd < batch(n)) {
            resetCall(c);
        } else {
            c->resFlag = TRUE;
            owed = true;
        }
        g->numResInd++;
    }
    g->state = SI_GRP_WAIT_GRA;
    sendGrs(g, first);
    siStartCirGrTmr(SI_GT_T22, g);
    siStartCirGrTmr(SI_GT_T23, g);
    // If tGRES does not start, the owed resets are given by owedNow when the GRA arrives.
    if (owed)
        siStartCirGrTmr(SI_GT_TGRES, g);
    return 0;
}

/* 40: GRS received */
S16 siCirGrRes(SiCirCb *first, SiAllPdus *pdu)
{
    SiRangStat &rs = pdu->m.cirGrpRes.rangStat;
    SiCb *n = nsapFor(first, "GRS");
    if (n == nullptr || !rangeTaken(first, rs, "GRS"))
        return ROK;
    U8 range = rs.range.val;
    // Mirrors siCirGrResReq: here the far end's maintenance procedure on the range, direction 1,
    // is the one that ends.
    if (SiCirGrp *m = siGrpFind(first, range, 2, 1))
        siDelGrp(m);
    SiGrpRef ref = siGrpGet(first, rs, 4, 1, &rs, nullptr);
    if (ref.g == nullptr) {
        siGrpDiscard(first, "GRS", "no group record free");
        return ROK;
    }
    SiCirGrp *g = ref.g;
    // With oneCGB set, a single GRS is enough. The record is keyed by range, so only a second GRS
    // with the same range meets the held one.
    if (g->state == SI_GRP_IDLE && siIsAnsi(first->swtch) && !siCp.genCfg.oneCGB) {
        siStartCirGrTmr(SI_GT_TFGR, g); /* the second GRS confirms the first */
        g->state = SI_GRP_GRS_HELD;
        return ROK;
    }
    if (g->state != SI_GRP_IDLE && g->state != SI_GRP_GRS_HELD) {
        SLogError(4, 470, g->state, "siCirGrRes() Failed, invalid circuit group state");
        return ROK;
    }
    siStopCirGrTmr(g, SI_GT_TFGR);
    // The whole range is checked before any circuit is changed, so a refused GRS leaves no circuit
    // half reset. The main loop below relies on this and uses siGrpCir's result without a null
    // test.
    for (U32 i = 0; i <= range; i++)
        if (siGrpCir(first, i) == nullptr) {
            char line[96];
            sprintf(line, "Discarding GRS due to undefined circuits, CIC = %u, Range = %u\n",
                    static_cast<unsigned>(first->cfg.cic), static_cast<unsigned>(range));
            SPrint(line);
            siCirCount(first, SI_CS_GRPDISC);
            siDelGrp(g);
            return ROK;
        }
    // rs is the message's own field: its status is rebuilt here and then serves the GRA, through
    // the record, and the group indication, through pdu.
    rs.status.pres = 1;
    rs.status.len = static_cast<U8>((range + 8) / 8);
    memset(rs.status.val, 0, sizeof rs.status.val);
    memset(&hwCgb, 0, sizeof hwCgb);
    SiCirGrpBlk &hb = hwCgb.m.cirGrpBlk;
    hb.cgsmti.eh.pres = 1;
    hb.cgsmti.typeInd.pres = 1;
    hb.cgsmti.typeInd.val = 1;
    // Copied while the status is still all zero but already has its length, so the hardware bits
    // start clean and separate from the maintenance bits set in rs.
    hb.rangStat = rs;
    bool hw = false, owed = false;
    bool indicate = !grpResEvent();
    g->numResInd = 0;
    for (U32 i = 0; i <= range; i++) {
        SiCirCb *c = siGrpCir(first, i);
        if (c->unequipped)
            continue;
        // The GRA tells the far end which circuits we still hold blocked for maintenance. With
        // range 9 and circuits 0 and 8 blocked, the two octets become 0x01 0x01.
        siGrpSetBit(rs, i, (c->cirBlkState & SI_LOC_MAINT) != 0);
        if (c->cirBlkState & SI_LOC_HW) {
            siGrpSetBit(hb.rangStat, i, true);
            hw = true;
        }
        c->noRspFlgToLw = TRUE;
        c->swtch = first->swtch;
        // Unlike in siCirGrResReq, each equipped circuit counts towards the batch, with or without
        // a connection. One without is put straight into call state 12, the value siCirGrSet gives
        // a circuit once its connections are cleared.
        if (g->numResInd < batch(n)) {
            if (indicate)
                siGenCirEvnt(c, kStReset);
            if (c->siCon != nullptr)
                resetCall(c);
            else
                c->calProcStat = 12;
        } else {
            c->resFlag = TRUE;
            owed = true;
        }
        g->numResInd++;
        // The far end's blocking ends with its reset, even on circuits whose own reset is still
        // owed. Our local blocking stays.
        c->cirBlkState &= static_cast<U8>(~(SI_RMT_MAINT | SI_RMT_HW));
        c->rBlkState = SI_RBLK_NONE;
    }
    // Counted only once the reset is acted on; a first GRS that is merely held is not counted.
    siCirCount(first, SI_CS_RX + SI_CS_GRS);
    // Must precede both sendGra and siGrResTmrExp, which take the status and range from the
    // record.
    g->rangStat = rs;
    if (grpResEvent())
        siGrpStaInd(first, kStGrRes, pdu);
    if (owed) {
        /* the rest of the range goes on at tGRES; the acknowledgement follows the last batch.
         * Without a tGRES configured the next batches follow at once. */
        siStartCirGrTmr(SI_GT_TGRES, g);
        // siGrResTmrExp deletes g after the last batch, so g must not be used past this point.
        if (!tmrRunning(g, SI_GT_TGRES))
            siGrResTmrExp(g);
    } else {
        sendGra(g, first);
        siDelGrp(g);
    }
    // The GRA's status carries only maintenance blocking, so hardware blocking is announced again
    // as a group blocking request of our own.
    if (hw)
        siCirGrBlkReq(first, &hwCgb);
    return ROK;
}

// Gives the next batch of owed resets, for a reset of either direction. The state tells them apart
// at the end: SI_GRP_WAIT_GRA is ours and keeps its record, any other is the far end's and is
// finished here.
void siGrResTmrExp(SiCirGrp *g)
{
    SiCirCb *first = g->cir;
    SiCb *n = siGetMCbPtr(first->swtch);
    g->numResInd = 0;
    if (n == nullptr) {
        siDelGrp(g);
        return;
    }
    U8 range = g->rangStat.range.val;
    // For our own reset the user asked for it, so no reset events are raised.
    bool indicate = g->key.direction == 1 && !grpResEvent();
    for (U32 i = 0; i <= range; i++) {
        SiCirCb *c = siGrpCir(first, i);
        if (c == nullptr || !c->resFlag)
            continue;
        // Tested only when another owed circuit turns up, so tGRES is not started for an empty
        // batch. With a batch of 4 and 10 owed, successive expiries give 4, 4 and 2, and the last
        // falls through to the end.
        if (g->numResInd >= batch(n)) {
            siStartCirGrTmr(SI_GT_TGRES, g);
            if (tmrRunning(g, SI_GT_TGRES))
                return;
            g->numResInd = 0; /* no tGRES to wait for: the next batch follows at once */
        }
        c->resFlag = FALSE;
        if (indicate)
            siGenCirEvnt(c, kStReset);
        // The connection may have gone since the circuit was flagged. In our own reset the call
        // state then stays 0 until the GRA sets it.
        if (c->siCon != nullptr)
            resetCall(c);
        else if (g->key.direction == 1)
            c->calProcStat = 12;
        g->numResInd++;
    }
    // Once all our resets are given the GRS goes out again, and the record stays until the GRA
    // arrives.
    if (g->state == SI_GRP_WAIT_GRA) {
        sendGrs(g, first);
        return;
    }
    sendGra(g, first);
    siDelGrp(g);
}

/* 41: GRA received */
S16 siCirGrResAck(SiCirCb *first, SiAllPdus *pdu)
{
    SiRangStat &rs = pdu->m.cirGrpResAck.rangStat;
    if (!rangeTaken(first, rs, "GRA"))
        return ROK;
    U8 range = rs.range.val;
    SiCirGrp *g = siGrpFind(first, range, 4, 2);
    if (g == nullptr) {
        SiCon *con = first->siCon;
        // No reset of ours matches this range. If the first circuit's incoming side is in state 2,
        // that circuit alone is reset; otherwise the GRA is only discarded.
        if (con != nullptr && con->incC.cirId == first->cfg.cirId && con->incC.conState == 2) {
            char line[96];
            sprintf(line, "Unexpected GRA received for starting CIC %u, Resetting the circuit\n",
                    static_cast<unsigned>(first->cfg.cic));
            SPrint(line);
            siGenCirEvnt(first, 38);
            siCirResReq(first);
        } else {
            siGrpDiscard(first, "GRA", "no group reset of ours on the range");
        }
        return ROK;
    }
    siCirCount(first, SI_CS_RX + SI_CS_GRA);
    if (g->state != SI_GRP_WAIT_GRA) {
        siGrpDiscard(first, "GRA", "the group reset awaits no GRA");
        return ROK;
    }
    // The timers stop first, so no tGRES expiry can find the record while the owed resets are
    // given and the record is removed.
    siStopCirGrTmr(g, SI_GT_ALL);
    owedNow(first, range);
    for (U32 i = 0; i <= range; i++) {
        SiCirCb *c = siGrpCir(first, i);
        if (c == nullptr)
            continue;
        // Bits are only ever set here, since siCirGrResReq already cleared the remote flags. The
        // status length is not checked on receipt: siGrpBit reads an absent or short status as not
        // blocked.
        if (siGrpBit(rs, i)) {
            c->cirBlkState |= SI_RMT_MAINT;
            c->rBlkState = SI_RBLK_BLOCKED;
        }
        c->calProcStat = 12;
        c->unequipped = FALSE;
    }
    siGrpStaInd(first, kStGrResAck, pdu);
    siDelGrp(g);
    return ROK;
}

/* 30: the user queries a group */
S16 siCirGrQuerReq(SiCirCb *first, SiAllPdus *pdu)
{
    SiRangStat &rs = pdu->m.cirGrpQry.rangStat;
    if (siGetCbPtr(first->swtch) == nullptr)
        return 88;
    // Range 0 is accepted here, unlike for a reset: it queries a single circuit.
    if (!rs.eh.pres || !rs.range.pres || rs.range.val >= siGrpLimit(first->swtch))
        return 100;
    SiGrpRef ref = siGrpGet(first, rs, 3, 2, &rs, nullptr);
    if (ref.g == nullptr)
        return 0;
    SiCirGrp *g = ref.g;
    // An earlier query on the same range still has its record in the idle state, so asking again
    // sends a new CQM and restarts T28.
    if (g->state != SI_GRP_IDLE) {
        SLogError(4, 472, g->state, "siCirGrQuerReq() Failed, invalid circuit group state");
        return 0;
    }
    siStopCirGrTmr(g, SI_GT_T28); /* a query again: T28 runs once */
    // Without a network SAP no CQM can go out, so the record is removed rather than left waiting
    // for a CQR.
    if (siGetMCbPtr(first->swtch) == nullptr) {
        siDelGrp(g);
        return 0;
    }
    siGrpSend(g, SI_MT_CQM, pdu);
    siCirCount(first, SI_CS_CQM);
    siStartCirGrTmr(SI_GT_T28, g);
    return 0;
}

/* 34: CQM received */
S16 siCirGrQuer(SiCirCb *first, SiAllPdus *pdu)
{
    const SiRangStat &q = pdu->m.cirGrpQry.rangStat;
    if (!q.eh.pres || !q.range.pres) {
        siGrpDiscard(first, "CQM", "no range and status");
        return ROK;
    }
    siCirCount(first, SI_CS_RX + SI_CS_CQM);
    SiCb *n = nsapFor(first, "CQM");
    if (n == nullptr || !rangeLimitOk(first, q, "CQM"))
        return ROK;
    LnkSel sls = 0;
    siGetLnkSel(n, &sls, first->cfg.cic);
    siAnsCqm(n, first->cfg.cic, first->key.k2.opc, first->cfg.dpc, sls, q);
    // Counted here because siAnsCqm works from CICs and may have no circuit to count on.
    siCirCount(first, SI_CS_CQR);
    return ROK;
}

/* 35: CQR received: the two ends' views of each circuit are brought together */
S16 siCirGrQuerAck(SiCirCb *first, SiAllPdus *pdu)
{
    SiCirGrpQryRes &r = pdu->m.cirGrpQryRes;
    if (!r.rangStat.eh.pres || !r.rangStat.range.pres) {
        siGrpDiscard(first, "CQR", "no range and status");
        return ROK;
    }
    siCirCount(first, SI_CS_RX + SI_CS_CQR);
    if (nsapFor(first, "CQR") == nullptr || !rangeLimitOk(first, r.rangStat, "CQR"))
        return ROK;
    U8 range = r.rangStat.range.val;
    const SiTknStr &st = r.cirSteInd.cirSteInd;
    if (!st.pres || st.len != range + 1) { /* not one state octet per circuit */
        char why[64];
        sprintf(why, "%u state octets for %u circuits", st.pres ? st.len : 0u, range + 1u);
        siGrpDiscard(first, "CQR", why);
        return ROK;
    }
    for (U32 i = 0; i <= range; i++) {
        U8 s = st.val[i];
        // Both low bits set mean the far end has no such circuit equipped. Otherwise 0x01 is its
        // own blocking, our remote flag, and 0x02 is our blocking as it sees it.
        bool sUneq = (s & 3) == 3;
        SiCirCb *c = siGrpCir(first, i);
        // A circuit unknown here is worth an alarm only if the far end has it equipped.
        if (c == nullptr) {
            if (!sUneq)
                siGenAlarm(0, 33);
            continue;
        }
        // Not equipped here but equipped there: a blocking request goes out for the circuit.
        if (c->unequipped) {
            if (!sUneq)
                siCirBlkReq(c, nullptr);
            continue;
        }
        // The reverse case is only marked locally; no message is sent for it.
        if (sUneq) {
            c->cirBlkState |= SI_LOC_MAINT;
            continue;
        }
        // On its own blocking the far end's view wins, and our remote flag follows it.
        if ((c->cirBlkState & SI_RMT_MAINT) && !(s & 0x01)) {
            c->cirBlkState &= static_cast<U8>(~SI_RMT_MAINT);
            c->rBlkState = SI_RBLK_NONE;
        } else if (!(c->cirBlkState & SI_RMT_MAINT) && (s & 0x01)) {
            c->cirBlkState |= SI_RMT_MAINT;
            c->rBlkState = SI_RBLK_BLOCKED;
        }
        // On our blocking our view wins: the far end is told to block or unblock until it agrees.
        // With s = 0x02 and no local flag here, an unblocking request goes out.
        if ((c->cirBlkState & SI_LOC_MAINT) && !(s & 0x02))
            siCirBlkReq(c, nullptr);
        else if (!(c->cirBlkState & SI_LOC_MAINT) && (s & 0x02))
            siCirUnBlkReq(c, nullptr);
    }
    r.rangStat.status.pres = 1;
    r.rangStat.status.len = 0;
    siGrpStaInd(first, kStGrQry, pdu);
    // The states are applied even if no query of ours is open; the record, if there is one, ends
    // only after the user has been told.
    if (SiCirGrp *g = siGrpFind(first, range, 3, 2))
        siDelGrp(g);
    return ROK;
}

S16 siCirGrGet(SiCirCb *first, SiAllPdus *pdu)
{
    /* the body is a group blocking one: its status holds one state octet per circuit */
    SiRangStat &rs = pdu->m.cirGrpBlk.rangStat;
    if (siGetCbPtr(first->swtch) == nullptr)
        return 88;
    SiTknStr &st = rs.status;
    // The sum is taken as an int, so range 255 would need 256 octets, which an octet-sized length
    // cannot give, and is refused.
    if (!rs.range.pres || !st.pres || st.len != rs.range.val + 1)
        return 100;
    for (U32 i = 0; i < st.len; i++) {
        SiCirCb *c = siGrpCir(first, i);
        if (c == nullptr) {
            siGrpErrInd(first, 44);
            continue;
        }
        // Blocking flags and call state share one octet, the layout siCirGrSet takes apart with
        // 0x33 and 0x0C. A circuit not found keeps the octet the user sent.
        st.val[i] = static_cast<U8>(c->cirBlkState | c->calProcStat);
    }
    siGrpStaInd(first, kStGrGet, pdu);
    return 0;
}

// Forces blocking and call state from one octet per circuit. Circuits are handled in order, so
// when siGetCon fails and 47 is returned, those before it keep their new state.
S16 siCirGrSet(SiCirCb *first, SiAllPdus *pdu)
{
    /* the body is a group blocking one: its status holds one state octet per circuit */
    SiRangStat &rs = pdu->m.cirGrpBlk.rangStat;
    SiCb *u = siGetCbPtr(first->swtch);
    SiCb *n = u != nullptr ? siGetMCbPtr(u->sapCfg.swtch) : nullptr;
    if (n == nullptr)
        return 88;
    SiTknStr &st = rs.status;
    if (!rs.range.pres || !st.pres || st.len != rs.range.val + 1)
        return 100;
    for (U32 i = 0; i < st.len; i++) {
        SiCirCb *c = siGrpCir(first, i);
        if (c == nullptr) {
            siGrpErrInd(first, 44);
            continue;
        }
        U8 o = st.val[i];
        // Octet 0x09, for example, gives blocking flags 0x01 and call state 8. A call state of 0
        // changes the blocking only.
        c->cirBlkState = o & 0x33;
        c->lBlkState = (o & SI_LOC_MAINT) ? 1 : 0;
        c->rBlkState = (o & SI_RMT_MAINT) ? 1 : 0;
        switch (o & 0x0C) {
        case 8:
            if (c->siCon != nullptr && c->siCon->incC.conPrcs)
                siClearIncCon(c->siCon);
            // A circuit already in state 8 keeps its connection. Otherwise an outgoing one is made
            // from the user SAP, with the network SAP as its other side; case 4 does the reverse.
            if (c->calProcStat != 8) {
                SiCon *con = siGetCon(c, u, 1);
                if (con == nullptr)
                    return 47;
                con->mCallCb = n;
                con->outC.conState = 4;
                con->outC.conPrcs = 1;
                c->calProcStat = 8;
            }
            break;
        case 4:
            if (c->siCon != nullptr && c->siCon->outC.conPrcs)
                siClearOutCon(c->siCon);
            if (c->calProcStat != 4) {
                SiCon *con = siGetCon(c, n, 0);
                if (con == nullptr)
                    return 47;
                con->tCallCb = u;
                con->incC.conPrcs = 1;
                con->incC.conState = 4;
                c->calProcStat = 4;
            }
            break;
        case 12:
            // Whichever half of the connection is active is cleared; with neither active the
            // connection is simply released.
            if (c->siCon != nullptr) {
                if (c->siCon->incC.conPrcs)
                    siClearIncCon(c->siCon);
                else if (c->siCon->outC.conPrcs)
                    siClearOutCon(c->siCon);
                else
                    siRelCon(c->siCon);
            }
            if (c->calProcStat != 12) {
                siStopCirTmrs(c);
                c->calProcStat = 12;
            }
            break;
        default: break;
        }
    }
    return 0;
}

void siAnsCqm(SiCb *n, U32 cic, Dpc opc, Dpc dpc, LnkSel sls, const SiRangStat &q)
{
    S16 sw = n->cbCfg.swtch;
    U8 range = q.range.val;
    memset(&cqr, 0, sizeof cqr);
    SiCirGrpQryRes &r = cqr.m.cirGrpQryRes;
    r.rangStat.eh.pres = 1;
    r.rangStat.range.pres = 1;
    r.rangStat.range.val = range;
    r.cirSteInd.eh.pres = 1;
    r.cirSteInd.cirSteInd.pres = 1;
    r.cirSteInd.cirSteInd.len = static_cast<U8>(range + 1);
    U32 ucic[32];
    U32 nUcic = 0;
    // The bound of 32 matches ucic, which takes at most one entry per position.
    for (U32 i = 0; i <= range && i < 32; i++) {
        SiCirKey key;
        memset(&key, 0, sizeof key);
        key.k2.cic = cic + i;
        key.k2.opc = opc;
        key.k2.dpc = dpc;
        SiCirCb *cir = nullptr;
        // Looked up by CIC and both point codes, since the range may start at, or include, a CIC
        // with no circuit.
        siFindCir(&siCirCp, &cir, &key, 0, 1);
        U8 st;
        if (cir == nullptr || cir->unequipped) {
            // SI_GRP_WAIT_BLK_RSP, and SI_GRP_IDLE below, serve here only as state octets, so
            // renumbering the group states would change what a CQR carries.
            st = SI_GRP_WAIT_BLK_RSP;
            // A circuit that is configured but unequipped gets the same octet and no UCIC.
            if (cir == nullptr && sw == SI_SW_ANSI92)
                ucic[nUcic++] = cic + i;
        } else if (cir->transient || cir->calProcStat == 0) {
            st = SI_GRP_IDLE;
        } else {
            st = static_cast<U8>(cir->calProcStat | cir->cirBlkState);
        }
        r.cirSteInd.cirSteInd.val[i] = st;
    }
    siSndPdu(n, SI_MT_CQR, cic, opc, dpc, sls, nullptr, &cqr);
    // The UCICs follow the CQR, and each carries its own CIC rather than the first one of the
    // range.
    for (U32 i = 0; i < nUcic; i++)
        siSndPdu(n, SI_MT_UCIC, ucic[i], opc, dpc, sls, nullptr, nullptr);
}
