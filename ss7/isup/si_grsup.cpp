/* Circuit-group supervision: group blocking and unblocking, asked for here or by the far end,
 * and their acknowledgements, as one table of event by the group record's state. Each
 * procedure runs on a temporary group record keyed by the first circuit, the range, the kind
 * (hardware or maintenance) and the direction; the record ends with its procedure. */
#include "si_con.h"
#include "si_grp.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr U8 kStGrBlk = 28, kStGrUnblk = 29, kStGrBlkAck = 31, kStGrUnblkAck = 32;

/* hardware blocking in a variant outside the ANSI set: only the hardware bits move */
bool ituHw(const SiCirGrp *g) { return g->key.grpType == 1 && !siIsAnsi(g->cir->swtch); }

/* a hardware group clears the call on a circuit first */
void clearCall(SiCirCb *c)
{
    SiCon *con = c->siCon;
    if (con == nullptr)
        return;
    if (c->calProcStat == 4)
        siClearIncCon(con);
    else if (c->calProcStat == 8)
        siClearOutCon(con);
    c->calProcStat = 12;
}

/* the positions of the range whose circuits exist, marked in `rs`; a position whose circuit
 * does not exist loses its bit (and, in the user's requests, gives error indication 44) */
template <class Fn> void walk(SiCirCb *first, SiRangStat &rs, bool userReq, Fn fn)
{
    for (U32 i = 0; i <= rs.range.val; i++) {
        if (!siGrpBit(rs, i))
            continue;
        SiCirCb *c = siGrpCir(first, i);
        if (c == nullptr) {
            siGrpSetBit(rs, i, false);
            if (userReq)
                siGrpErrInd(first, 44);
            continue;
        }
        fn(c, i);
    }
}

void unexpectedReset(SiCirCb *first, const char *what)
{
    char line[96];
    sprintf(line, "Unexpected %s received for starting CIC %u, Resetting the circuit\n", what,
            static_cast<unsigned>(first->cfg.cic));
    SPrint(line);
    siGenCirEvnt(first, 38);
    siCirResReq(first);
}

bool incomingAnswering(const SiCirCb *c)
{
    const SiCon *con = c->siCon;
    return con != nullptr && con->incC.cirId == c->cfg.cirId && con->incC.conState == 2;
}

SiAllPdus grOut; /* large: kept off the task's stack */

/* What a cell of the group blocking machine works on: the event, the range's first circuit, the
 * message or request body, its group-blocking part, and the group record of the range. */
struct Grp {
    U8 ev;
    SiCirCb *first;
    SiAllPdus *pdu;
    SiCirGrpBlk &b;
    SiGrpRef ref;
    SiCirGrp *g;
};
using Cell = S16 (*)(Grp &x);

struct BadState {
    ErrCode err;
    const char *text;
};
const BadState kBad[SI_GRP_EVENTS] = {
    {470, "siCirGrBlkReq() Failed, invalid circuit group state"},
    {472, "siCirGrUnBlkReq() Failed, invalid circuit group state"},
    {472, "siCirGrBlkRsp() Failed, invalid circuit group state"},
    {472, "siCirGrUnBlkRsp() Failed, invalid circuit group state"},
    {470, "siCirGrBlk() Failed, invalid circuit group state"},
    {472, "siCirGrBlkAck() Failed, invalid circuit group state"},
    {472, "siCirGrUnBlk() Failed, invalid circuit group state"},
    {472, "siCirGrUnBlkAck() Failed, invalid circuit group state"}};

bool response(const Grp &x) { return x.ev == SI_GEV_BLKRSP || x.ev == SI_GEV_UBLRSP; }

/* a state the event does not expect: logged; a response leaves no record it made behind */
S16 bad(Grp &x)
{
    U8 st = x.g->state;
    if (response(x) && x.ref.created)
        siDelGrp(x.g);
    SLogError(4, kBad[x.ev].err, st, kBad[x.ev].text);
    return 0;
}

S16 done(Grp &) { return 0; }

/* a response the state does not wait for: cause 111 to the user */
S16 notAsked(Grp &x)
{
    if (x.ref.created)
        siDelGrp(x.g); /* nothing was asked: no record stays behind */
    return 111;
}

/* ---- the user's requests (28, 29): a new procedure on the record; the other direction's
 * timers end and its range is this one. ANSI sends a CGB twice and a CGU once. */
S16 request(Grp &x, bool block)
{
    SiCirCb *first = x.first;
    SiCirGrp *g = x.g;
    SiCirGrpBlk &b = x.b;
    siStopCirGrTmr(g, SI_GT_ALL);
    g->rangStat = b.rangStat;
    g->cgsmti = b.cgsmti;
    bool ansi = siIsAnsi(first->swtch);
    if (block) {
        bool hw = g->key.grpType == 1;
        walk(first, b.rangStat, true, [&](SiCirCb *c, U32) {
            if (hw) {
                clearCall(c);
                if (ansi) {
                    c->cirBlkState |= SI_LOC_MAINT;
                    c->lBlkState = SI_LBLK_WAIT_BLA;
                } else {
                    c->cirBlkState |= SI_LOC_HW;
                }
            } else {
                c->cirBlkState |= SI_LOC_MAINT;
                c->lBlkState = SI_LBLK_WAIT_BLA;
            }
            c->transient = TRUE;
            if (c->siCon != nullptr)
                siActDat(c->cfg.cirId, c->siCon, SI_CE_BLOCKED);
        });
    } else {
        bool hw = ituHw(g);
        walk(first, b.rangStat, true, [&](SiCirCb *c, U32) {
            c->transient = TRUE;
            if (!hw)
                c->lBlkState = SI_LBLK_WAIT_UBA;
        });
    }
    g->rangStat = b.rangStat;
    g->cgsmti = b.cgsmti;
    int copies = block && ansi ? 2 : 1;
    for (int i = 0; i < copies; i++) {
        siCirCount(first, block ? SI_CS_CGB : SI_CS_CGU);
        siGrpSend(g, block ? SI_MT_CGB : SI_MT_CGU, x.pdu);
    }
    siStartCirGrTmr(block ? SI_GT_T18 : SI_GT_T20, g);
    siStartCirGrTmr(block ? SI_GT_T19 : SI_GT_T21, g);
    g->state = block ? SI_GRP_WAIT_CGBA : SI_GRP_WAIT_CGUA;
    return 0;
}
S16 blkReq(Grp &x) { return request(x, true); }
S16 ublReq(Grp &x) { return request(x, false); }

/* ---- the user's responses (31, 32) */

S16 blkRsp(Grp &x)
{
    SiCirCb *first = x.first;
    SiCirGrp *g = x.g;
    siStopCirGrTmr(g, SI_GT_ALL);
    bool hw = ituHw(g);
    walk(first, x.b.rangStat, true, [&](SiCirCb *c, U32) {
        if (!hw)
            c->rBlkState = SI_RBLK_BLOCKED;
    });
    siCirCount(first, SI_CS_CGBA);
    siGrpSend(g, SI_MT_CGBA, x.pdu);
    g->state = SI_GRP_IDLE;
    walk(first, x.b.rangStat, false, [&](SiCirCb *c, U32) {
        if (c->siCon != nullptr)
            siActDat(c->cfg.cirId, c->siCon, SI_CE_BLOCKED);
    });
    siDelGrp(g);
    return 0;
}

S16 ublRsp(Grp &x)
{
    SiCirGrp *g = x.g;
    siStopCirGrTmr(g, SI_GT_ALL);
    bool hw = ituHw(g);
    walk(x.first, x.b.rangStat, true, [&](SiCirCb *c, U32) {
        if (!hw)
            c->rBlkState = SI_RBLK_NONE;
    });
    siCirCount(x.first, SI_CS_CGUA);
    siGrpSend(g, SI_MT_CGUA, x.pdu);
    siDelGrp(g);
    return 0;
}

/* ---- CGB (36) */

S16 cgb(Grp &x)
{
    SiCirCb *first = x.first;
    SiCirGrp *g = x.g;
    SiCirGrpBlk &b = x.b;
    bool ansi = siIsAnsi(first->swtch);
    siStopCirGrTmr(g, SI_GT_TFGR); /* confirmed: the record now waits for the user */
    bool hw = g->key.grpType == 1;
    for (U32 i = 0; i <= b.rangStat.range.val; i++) {
        if (!siGrpBit(b.rangStat, i))
            continue;
        SiCirCb *c = siGrpCir(first, i);
        if (c == nullptr) {
            siGrpSetBit(b.rangStat, i, false);
            if (ansi)
                siGenUneqCirMsg(first->cfg.cic + i, first->key.k2.opc, first->cfg.dpc,
                                first->swtch);
            continue;
        }
        if (hw)
            clearCall(c);
        if (hw && !ansi) {
            c->cirBlkState |= SI_RMT_HW;
        } else {
            c->rBlkState = SI_RBLK_WAIT_BLK_RSP;
            c->cirBlkState |= SI_RMT_MAINT;
        }
    }
    g->rangStat = b.rangStat;
    siGrpStaInd(first, kStGrBlk, x.pdu);
    g->state = SI_GRP_WAIT_BLK_RSP;
    return ROK;
}

/* ANSI: the first CGB is held under tFGR until a second confirms it */
S16 cgbFirst(Grp &x)
{
    if (!siIsAnsi(x.first->swtch) || siCp.genCfg.oneCGB)
        return cgb(x);
    siStartCirGrTmr(SI_GT_TFGR, x.g); /* tFGR: the second CGB confirms the first */
    x.g->state = SI_GRP_CGB_HELD;
    return ROK;
}

/* ---- CGBA (37) and CGUA (39) */

S16 cgbaAcked(Grp &x)
{
    SiCirCb *first = x.first;
    SiCirGrp *g = x.g;
    SiCirGrpBlk &a = x.b;
    bool hw = ituHw(g);
    siStopCirGrTmr(g, SI_GT_ALL);
    for (U32 i = 0; i <= g->rangStat.range.val; i++) {
        bool inG = siGrpBit(g->rangStat, i), inA = siGrpBit(a.rangStat, i);
        SiCirCb *c = siGrpCir(first, i);
        if (inG && inA && c != nullptr) {
            c->transient = FALSE;
            if (!hw)
                c->lBlkState = SI_LBLK_BLOCKED;
        } else if (inG && !inA) {
            siGenAlarm(c != nullptr ? c->cfg.cirId : 0, 31);
        } else if (inA && !inG) {
            siGenAlarm(c != nullptr ? c->cfg.cirId : 0, 33);
        }
    }
    siGrpStaInd(first, kStGrBlkAck, x.pdu);
    siDelGrp(g);
    return ROK;
}

/* a CGBA of nothing asked: the circuits not blocked here are unblocked again */
S16 cgbaUnasked(Grp &x)
{
    SiCirCb *first = x.first;
    SiCirGrp *g = x.g;
    if (g->key.grpType != 1) {
        grOut = *x.pdu;
        SiRangStat &rs = grOut.m.cirGrpUnblk.rangStat;
        bool kept = false;
        for (U32 i = 0; i <= rs.range.val; i++) {
            if (!siGrpBit(rs, i))
                continue;
            SiCirCb *c = siGrpCir(first, i);
            if (c != nullptr && !(c->cirBlkState & SI_LOC_MAINT)) {
                c->lBlkState = SI_LBLK_WAIT_UBA;
                kept = true;
            } else {
                siGrpSetBit(rs, i, false);
            }
        }
        if (kept) {
            siStopCirGrTmr(g, SI_GT_ALL);
            g->rangStat = rs;
            siCirCount(first, SI_CS_CGU);
            siStartCirGrTmr(SI_GT_T20, g);
            siStartCirGrTmr(SI_GT_T21, g);
            siGrpSend(g, SI_MT_CGU, &grOut);
            g->state = SI_GRP_WAIT_CGUA;
            return ROK;
        }
    }
    if (g->state == SI_GRP_IDLE)
        siDelGrp(g);
    return ROK;
}

/* an acknowledgement with no procedure while an incoming call is answered on the first
 * circuit resets that circuit; otherwise it is taken as unasked */
S16 ackIdle(Grp &x, Cell unasked, const char *what)
{
    if (!incomingAnswering(x.first))
        return unasked(x);
    siDelGrp(x.g);
    unexpectedReset(x.first, what);
    return ROK;
}
S16 cgbaIdle(Grp &x) { return ackIdle(x, cgbaUnasked, "CGBA"); }

S16 cguaAcked(Grp &x)
{
    SiCirCb *first = x.first;
    SiCirGrp *g = x.g;
    SiCirGrpBlk &a = x.b;
    bool hw = ituHw(g);
    U8 locBit = hw ? SI_LOC_HW : SI_LOC_MAINT;
    siStopCirGrTmr(g, SI_GT_ALL);
    for (U32 i = 0; i <= g->rangStat.range.val; i++) {
        bool inG = siGrpBit(g->rangStat, i), inA = siGrpBit(a.rangStat, i);
        SiCirCb *c = siGrpCir(first, i);
        if (inG && inA && c != nullptr) {
            if (hw) {
                c->cirBlkState &= static_cast<U8>(~SI_LOC_HW);
            } else {
                c->lBlkState = SI_LBLK_NONE;
                c->cirBlkState &= static_cast<U8>(~SI_LOC_MAINT);
            }
            c->transient = FALSE;
        } else if (inG && !inA) {
            siGenAlarm(c != nullptr ? c->cfg.cirId : 0, 31);
        } else if (inA && !inG) {
            if (c == nullptr)
                siGenAlarm(0, 33);
            else if (c->cirBlkState & locBit)
                siGenAlarm(c->cfg.cirId, 33);
        }
    }
    siGrpStaInd(first, kStGrUnblkAck, x.pdu);
    siDelGrp(g);
    return ROK;
}

/* a CGUA of nothing asked: what is blocked here is blocked again */
S16 cguaUnasked(Grp &x)
{
    SiCirCb *first = x.first;
    SiCirGrp *g = x.g;
    U8 locBit = ituHw(g) ? SI_LOC_HW : SI_LOC_MAINT;
    grOut = *x.pdu;
    SiRangStat &rs = grOut.m.cirGrpBlk.rangStat;
    bool kept = false;
    for (U32 i = 0; i <= rs.range.val; i++) {
        if (!siGrpBit(rs, i))
            continue;
        SiCirCb *c = siGrpCir(first, i);
        if (c != nullptr && (c->cirBlkState & locBit)) {
            c->lBlkState = SI_LBLK_WAIT_BLA;
            kept = true;
        } else {
            siGrpSetBit(rs, i, false);
        }
    }
    if (!kept) {
        if (g->state == SI_GRP_IDLE)
            siDelGrp(g);
        return ROK;
    }
    siStopCirGrTmr(g, SI_GT_ALL);
    g->rangStat = rs;
    siCirCount(first, SI_CS_CGB);
    siStartCirGrTmr(SI_GT_T18, g);
    siStartCirGrTmr(SI_GT_T19, g);
    siGrpSend(g, SI_MT_CGB, &grOut);
    g->state = SI_GRP_WAIT_CGBA;
    return ROK;
}
S16 cguaIdle(Grp &x) { return ackIdle(x, cguaUnasked, "CGUA"); }

/* ---- CGU (38) */

S16 cgu(Grp &x)
{
    SiCirGrp *g = x.g;
    SiCirGrpBlk &b = x.b;
    siStopCirGrTmr(g, SI_GT_ALL);
    bool hw = ituHw(g);
    walk(x.first, b.rangStat, false, [&](SiCirCb *c, U32) {
        if (hw) {
            c->cirBlkState &= static_cast<U8>(~SI_RMT_HW);
        } else {
            c->rBlkState = SI_RBLK_WAIT_UBL_RSP;
            c->cirBlkState &= static_cast<U8>(~SI_RMT_MAINT);
        }
    });
    g->rangStat = b.rangStat;
    g->cgsmti = b.cgsmti;
    siGrpStaInd(x.first, kStGrUnblk, x.pdu);
    g->state = SI_GRP_WAIT_UBL_RSP;
    return ROK;
}

/* a CGB while the user's answer to the far end's unblocking is awaited */
S16 drop(Grp &x)
{
    siGrpDiscard(x.first, "CGB", "the group's unblocking awaits the user's response");
    return ROK;
}

/* The group blocking machine: a row per event, a column per record state (SiGrpSt in the order
 * of grpCol). */
// clang-format off
const Cell kGrp[SI_GRP_EVENTS][SI_GRP_COLS] = {
    //            IDLE       CGB_HELD   WAIT_CGBA  WAIT_BLK_RSP WAIT_CGUA  WAIT_UBL_RSP WAIT_GRA GRS_HELD
    /* BLKREQ */ {blkReq,    bad,       done,      bad,         blkReq,    bad,         bad,     bad},
    /* UBLREQ */ {ublReq,    bad,       ublReq,    bad,         done,      bad,         bad,     bad},
    /* BLKRSP */ {notAsked,  bad,       bad,       blkRsp,      bad,       notAsked,    bad,     bad},
    /* UBLRSP */ {notAsked,  bad,       bad,       notAsked,    bad,       ublRsp,      bad,     bad},
    /* CGB */    {cgbFirst,  cgb,       bad,       cgb,         bad,       drop,        bad,     bad},
    /* CGBA */   {cgbaIdle,  bad,       cgbaAcked, bad,         cgbaUnasked, bad,       bad,     bad},
    /* CGU */    {cgu,       bad,       bad,       cgu,         bad,       cgu,         bad,     bad},
    /* CGUA */   {cguaIdle,  bad,       cguaUnasked, bad,       cguaAcked, bad,         bad,     bad},
};
// clang-format on

/* How each event reaches its record: the body's part, the checks, the record's direction (1
 * the far end's procedure, 2 ours), the received counter and the result without a record. */
SiCirGrpBlk &body(SiAllPdus *p, U8 ev)
{
    switch (ev) {
    case SI_GEV_BLKREQ: case SI_GEV_CGB: return p->m.cirGrpBlk;
    case SI_GEV_UBLREQ: case SI_GEV_CGU: return p->m.cirGrpUnblk;
    case SI_GEV_BLKRSP: case SI_GEV_CGBA: return p->m.cirGrpBlkAck;
    default: return p->m.cirGrpUnblkAck;
    }
}

S16 run(SiCirCb *first, SiAllPdus *pdu, U8 ev)
{
    static const char *const kRx[] = {"CGB", "CGBA", "CGU", "CGUA"};
    static const int kRxCnt[] = {SI_CS_CGB, SI_CS_CGBA, SI_CS_CGU, SI_CS_CGUA};
    SiCirGrpBlk &b = body(pdu, ev);
    bool rx = ev >= SI_GEV_CGB;
    U8 dir;
    if (rx) {
        int k = ev - SI_GEV_CGB;
        if (!siGrpRxChk(first, b, kRx[k]))
            return ROK;
        siCirCount(first, SI_CS_RX + kRxCnt[k]);
        dir = ev == SI_GEV_CGB || ev == SI_GEV_CGU ? 1 : 2;
    } else {
        U8 r = siGrpReqChk(first, b.rangStat, ev != SI_GEV_UBLRSP);
        if (r != 0)
            return r;
        if (ev == SI_GEV_UBLRSP && siGrpBits(b.rangStat) > siGrpLimit(first->swtch))
            return 0; /* dropped without a result */
        dir = ev == SI_GEV_BLKREQ || ev == SI_GEV_UBLREQ ? 2 : 1;
    }
    SiGrpRef ref = siGrpGet(first, b.rangStat, siGrpType(b.cgsmti), dir, &b.rangStat, &b.cgsmti);
    if (ref.g == nullptr)
        return ev == SI_GEV_BLKREQ ? 47 : 0;
    Grp x{ev, first, pdu, b, ref, ref.g};
    int col = siGrpCol(ref.g->state);
    return col < 0 ? bad(x) : kGrp[ev][col](x);
}

} // namespace

int siGrpCol(U8 state)
{
    if (state <= SI_GRP_WAIT_UBL_RSP)
        return state;
    if (state == SI_GRP_WAIT_GRA)
        return 6;
    return state == SI_GRP_GRS_HELD ? 7 : -1;
}

S16 siCirGrBlkReq(SiCirCb *first, SiAllPdus *pdu) { return run(first, pdu, SI_GEV_BLKREQ); }
S16 siCirGrUnBlkReq(SiCirCb *first, SiAllPdus *pdu) { return run(first, pdu, SI_GEV_UBLREQ); }
S16 siCirGrBlkRsp(SiCirCb *first, SiAllPdus *pdu) { return run(first, pdu, SI_GEV_BLKRSP); }
S16 siCirGrUnBlkRsp(SiCirCb *first, SiAllPdus *pdu) { return run(first, pdu, SI_GEV_UBLRSP); }
S16 siCirGrBlk(SiCirCb *first, SiAllPdus *pdu) { return run(first, pdu, SI_GEV_CGB); }
S16 siCirGrBlkAck(SiCirCb *first, SiAllPdus *pdu) { return run(first, pdu, SI_GEV_CGBA); }
S16 siCirGrUnBlk(SiCirCb *first, SiAllPdus *pdu) { return run(first, pdu, SI_GEV_CGU); }
S16 siCirGrUnBlkAck(SiCirCb *first, SiAllPdus *pdu) { return run(first, pdu, SI_GEV_CGUA); }

const SiCirPrcFn siCirGrProc[14] = {
    siCirGrBlkReq, siCirGrUnBlkReq, siCirGrQuerReq, siCirGrBlkRsp, siCirGrUnBlkRsp,
    siCirGrResReq, siCirGrQuer,     siCirGrQuerAck, siCirGrBlk,    siCirGrBlkAck,
    siCirGrUnBlk,  siCirGrUnBlkAck, siCirGrRes,     siCirGrResAck};

S16 siCirGrProcReq(SiCirCb *cir, U8 code, SiAllPdus *pdu)
{
    if (code < 28 || code > 41 || pdu == nullptr) {
        SLogError(4, 473, code, "siCirGrProc() Failed, invalid code");
        return 100;
    }
    return siCirGrProc[code - 28](cir, pdu);
}
