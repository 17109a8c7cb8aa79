/* Circuit-group supervision: group blocking and unblocking, asked for here or by the far end,
 * and their acknowledgements. Each procedure runs on a temporary group record keyed by the
 * first circuit, the range, the kind (hardware or maintenance) and the direction; the record
 * ends with its procedure. */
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

/* 28 and 29: the user blocks or unblocks a group. One procedure in two directions: the record
 * of the range is taken (none: cause 47 for a blocking, nothing for an unblocking), a request
 * already running in the same direction is left alone, the other direction's timers end, the
 * circuits take the new local state, and the message goes with its two timers. ANSI sends a CGB
 * twice and a CGU once. */
S16 grpBlkReq(SiCirCb *first, SiAllPdus *pdu, bool block)
{
    SiCirGrpBlk &b = block ? pdu->m.cirGrpBlk : pdu->m.cirGrpUnblk;
    U8 r = siGrpReqChk(first, b.rangStat, true);
    if (r != 0)
        return r;
    SiGrpRef ref = siGrpGet(first, b.rangStat, siGrpType(b.cgsmti), 2, &b.rangStat, &b.cgsmti);
    if (ref.g == nullptr)
        return block ? 47 : 0;
    SiCirGrp *g = ref.g;
    const U8 running = block ? SI_GRP_WAIT_CGBA : SI_GRP_WAIT_CGUA;
    const U8 other = block ? SI_GRP_WAIT_CGUA : SI_GRP_WAIT_CGBA;
    if (g->state == running)
        return 0;
    if (g->state != SI_GRP_IDLE && g->state != other) {
        SLogError(4, block ? 470 : 472, g->state,
                  block ? "siCirGrBlkReq() Failed, invalid circuit group state"
                        : "siCirGrUnBlkReq() Failed, invalid circuit group state");
        return 0;
    }
    /* a new procedure on the record: the other direction's timers end and its range is this one */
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
        siGrpSend(g, block ? SI_MT_CGB : SI_MT_CGU, pdu);
    }
    siStartCirGrTmr(block ? SI_GT_T18 : SI_GT_T20, g);
    siStartCirGrTmr(block ? SI_GT_T19 : SI_GT_T21, g);
    g->state = running;
    return 0;
}

} // namespace

S16 siCirGrBlkReq(SiCirCb *first, SiAllPdus *pdu) { return grpBlkReq(first, pdu, true); }
S16 siCirGrUnBlkReq(SiCirCb *first, SiAllPdus *pdu) { return grpBlkReq(first, pdu, false); }

/* 31: the user answers a group blocking */
S16 siCirGrBlkRsp(SiCirCb *first, SiAllPdus *pdu)
{
    SiCirGrpBlk &b = pdu->m.cirGrpBlkAck;
    U8 r = siGrpReqChk(first, b.rangStat, true);
    if (r != 0)
        return r;
    SiGrpRef ref = siGrpGet(first, b.rangStat, siGrpType(b.cgsmti), 1, &b.rangStat, &b.cgsmti);
    if (ref.g == nullptr)
        return 0;
    SiCirGrp *g = ref.g;
    if (g->state != SI_GRP_WAIT_BLK_RSP) {
        U8 st = g->state;
        if (ref.created)
            siDelGrp(g); /* nothing was asked: no record stays behind */
        if (st == SI_GRP_IDLE || st == SI_GRP_WAIT_UBL_RSP)
            return 111;
        SLogError(4, 472, st, "siCirGrBlkRsp() Failed, invalid circuit group state");
        return 0;
    }
    siStopCirGrTmr(g, SI_GT_ALL);
    bool hw = ituHw(g);
    walk(first, b.rangStat, true, [&](SiCirCb *c, U32) {
        if (!hw)
            c->rBlkState = 1;
    });
    siCirCount(first, SI_CS_CGBA);
    siGrpSend(g, SI_MT_CGBA, pdu);
    g->state = SI_GRP_IDLE;
    walk(first, b.rangStat, false, [&](SiCirCb *c, U32) {
        if (c->siCon != nullptr)
            siActDat(c->cfg.cirId, c->siCon, SI_CE_BLOCKED);
    });
    siDelGrp(g);
    return 0;
}

/* 32: the user answers a group unblocking */
S16 siCirGrUnBlkRsp(SiCirCb *first, SiAllPdus *pdu)
{
    SiCirGrpBlk &b = pdu->m.cirGrpUnblkAck;
    U8 r = siGrpReqChk(first, b.rangStat, false);
    if (r != 0)
        return r;
    if (siGrpBits(b.rangStat) > siGrpLimit(first->swtch))
        return 0; /* dropped without a result */
    SiGrpRef ref = siGrpGet(first, b.rangStat, siGrpType(b.cgsmti), 1, &b.rangStat, &b.cgsmti);
    if (ref.g == nullptr)
        return 0;
    SiCirGrp *g = ref.g;
    if (g->state != SI_GRP_WAIT_UBL_RSP) {
        U8 st = g->state;
        if (ref.created)
            siDelGrp(g);
        if (st == SI_GRP_IDLE || st == SI_GRP_WAIT_BLK_RSP)
            return 111;
        SLogError(4, 472, st, "siCirGrUnBlkRsp() Failed, invalid circuit group state");
        return 0;
    }
    siStopCirGrTmr(g, SI_GT_ALL);
    bool hw = ituHw(g);
    walk(first, b.rangStat, true, [&](SiCirCb *c, U32) {
        if (!hw)
            c->rBlkState = 0;
    });
    siCirCount(first, SI_CS_CGUA);
    siGrpSend(g, SI_MT_CGUA, pdu);
    siDelGrp(g);
    return 0;
}

/* 36: CGB received */
S16 siCirGrBlk(SiCirCb *first, SiAllPdus *pdu)
{
    SiCirGrpBlk &b = pdu->m.cirGrpBlk;
    if (!siGrpRxChk(first, b, "CGB"))
        return ROK;
    siCirCount(first, SI_CS_RX + SI_CS_CGB);
    SiGrpRef ref = siGrpGet(first, b.rangStat, siGrpType(b.cgsmti), 1, &b.rangStat, &b.cgsmti);
    if (ref.g == nullptr)
        return ROK;
    SiCirGrp *g = ref.g;
    bool ansi = siIsAnsi(first->swtch);
    if (g->state == SI_GRP_IDLE && ansi && !siCp.genCfg.oneCGB) {
        siStartCirGrTmr(SI_GT_TFGR, g); /* tFGR: the second CGB confirms the first */
        g->state = SI_GRP_CGB_HELD;
        return ROK;
    }
    if (g->state == SI_GRP_WAIT_UBL_RSP)
        return ROK;
    if (g->state != SI_GRP_IDLE && g->state != SI_GRP_CGB_HELD && g->state != SI_GRP_WAIT_BLK_RSP) {
        SLogError(4, 470, g->state, "siCirGrBlk() Failed, invalid circuit group state");
        return ROK;
    }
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
            c->rBlkState = 2;
            c->cirBlkState |= SI_RMT_MAINT;
        }
    }
    g->rangStat = b.rangStat;
    siGrpStaInd(first, kStGrBlk, pdu);
    g->state = SI_GRP_WAIT_BLK_RSP;
    return ROK;
}

/* 37: CGBA received */
S16 siCirGrBlkAck(SiCirCb *first, SiAllPdus *pdu)
{
    SiCirGrpBlk &a = pdu->m.cirGrpBlkAck;
    if (!siGrpRxChk(first, a, "CGBA"))
        return ROK;
    siCirCount(first, SI_CS_RX + SI_CS_CGBA);
    SiGrpRef ref = siGrpGet(first, a.rangStat, siGrpType(a.cgsmti), 2, &a.rangStat, &a.cgsmti);
    if (ref.g == nullptr)
        return ROK;
    SiCirGrp *g = ref.g;
    bool hw = ituHw(g);
    if (g->state == SI_GRP_WAIT_CGBA) {
        siStopCirGrTmr(g, SI_GT_ALL);
        for (U32 i = 0; i <= g->rangStat.range.val; i++) {
            bool inG = siGrpBit(g->rangStat, i), inA = siGrpBit(a.rangStat, i);
            SiCirCb *c = siGrpCir(first, i);
            if (inG && inA && c != nullptr) {
                c->transient = FALSE;
                if (!hw)
                    c->lBlkState = 1;
            } else if (inG && !inA) {
                siGenAlarm(c != nullptr ? c->cfg.cirId : 0, 31);
            } else if (inA && !inG) {
                siGenAlarm(c != nullptr ? c->cfg.cirId : 0, 33);
            }
        }
        siGrpStaInd(first, kStGrBlkAck, pdu);
        siDelGrp(g);
        return ROK;
    }
    if (g->state == SI_GRP_IDLE && incomingAnswering(first)) {
        siDelGrp(g);
        unexpectedReset(first, "CGBA");
        return ROK;
    }
    if (g->state != SI_GRP_IDLE && g->state != SI_GRP_WAIT_CGUA) {
        SLogError(4, 472, g->state, "siCirGrBlkAck() Failed, invalid circuit group state");
        return ROK;
    }
    /* an acknowledgement of nothing asked: the circuits not blocked here are unblocked again */
    if (g->key.grpType != 1) {
        grOut = *pdu;
        SiRangStat &rs = grOut.m.cirGrpUnblk.rangStat;
        bool kept = false;
        for (U32 i = 0; i <= rs.range.val; i++) {
            if (!siGrpBit(rs, i))
                continue;
            SiCirCb *c = siGrpCir(first, i);
            if (c != nullptr && !(c->cirBlkState & SI_LOC_MAINT)) {
                c->lBlkState = 3;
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

/* 38: CGU received */
S16 siCirGrUnBlk(SiCirCb *first, SiAllPdus *pdu)
{
    SiCirGrpBlk &b = pdu->m.cirGrpUnblk;
    if (!siGrpRxChk(first, b, "CGU"))
        return ROK;
    siCirCount(first, SI_CS_RX + SI_CS_CGU);
    SiGrpRef ref = siGrpGet(first, b.rangStat, siGrpType(b.cgsmti), 1, &b.rangStat, &b.cgsmti);
    if (ref.g == nullptr)
        return ROK;
    SiCirGrp *g = ref.g;
    if (g->state != SI_GRP_IDLE && g->state != SI_GRP_WAIT_BLK_RSP && g->state != SI_GRP_WAIT_UBL_RSP) {
        SLogError(4, 472, g->state, "siCirGrUnBlk() Failed, invalid circuit group state");
        return ROK;
    }
    siStopCirGrTmr(g, SI_GT_ALL);
    bool hw = ituHw(g);
    walk(first, b.rangStat, false, [&](SiCirCb *c, U32) {
        if (hw) {
            c->cirBlkState &= static_cast<U8>(~SI_RMT_HW);
        } else {
            c->rBlkState = 3;
            c->cirBlkState &= static_cast<U8>(~SI_RMT_MAINT);
        }
    });
    g->rangStat = b.rangStat;
    g->cgsmti = b.cgsmti;
    siGrpStaInd(first, kStGrUnblk, pdu);
    g->state = SI_GRP_WAIT_UBL_RSP;
    return ROK;
}

/* 39: CGUA received */
S16 siCirGrUnBlkAck(SiCirCb *first, SiAllPdus *pdu)
{
    SiCirGrpBlk &a = pdu->m.cirGrpUnblkAck;
    if (!siGrpRxChk(first, a, "CGUA"))
        return ROK;
    siCirCount(first, SI_CS_RX + SI_CS_CGUA);
    SiGrpRef ref = siGrpGet(first, a.rangStat, siGrpType(a.cgsmti), 2, &a.rangStat, &a.cgsmti);
    if (ref.g == nullptr)
        return ROK;
    SiCirGrp *g = ref.g;
    bool hw = ituHw(g);
    U8 locBit = hw ? SI_LOC_HW : SI_LOC_MAINT;
    if (g->state == SI_GRP_WAIT_CGUA) {
        siStopCirGrTmr(g, SI_GT_ALL);
        for (U32 i = 0; i <= g->rangStat.range.val; i++) {
            bool inG = siGrpBit(g->rangStat, i), inA = siGrpBit(a.rangStat, i);
            SiCirCb *c = siGrpCir(first, i);
            if (inG && inA && c != nullptr) {
                if (hw) {
                    c->cirBlkState &= static_cast<U8>(~SI_LOC_HW);
                } else {
                    c->lBlkState = 0;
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
        siGrpStaInd(first, kStGrUnblkAck, pdu);
        siDelGrp(g);
        return ROK;
    }
    if (g->state == SI_GRP_IDLE && incomingAnswering(first)) {
        siDelGrp(g);
        unexpectedReset(first, "CGUA");
        return ROK;
    }
    if (g->state != SI_GRP_IDLE && g->state != SI_GRP_WAIT_CGBA) {
        SLogError(4, 472, g->state, "siCirGrUnBlkAck() Failed, invalid circuit group state");
        return ROK;
    }
    /* an unblocking acknowledged that was not asked: what is blocked here is blocked again */
    grOut = *pdu;
    SiRangStat &rs = grOut.m.cirGrpBlk.rangStat;
    bool kept = false;
    for (U32 i = 0; i <= rs.range.val; i++) {
        if (!siGrpBit(rs, i))
            continue;
        SiCirCb *c = siGrpCir(first, i);
        if (c != nullptr && (c->cirBlkState & locBit)) {
            c->lBlkState = 2;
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
