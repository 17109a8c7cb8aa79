/*
 * Circuits, circuit groups and call instances in their hash lists, the SAP lookups by protocol
 * variant, and the link selection of every message the layer sends.
 */
#include "si.h"

#include <string.h>

// The circuit and group controls are filled by siInitLst, the instance control by siInitInstLst.
// Before that they are zero as globals, and siFindCirById, siFindInst and deleteGroups test for
// the null pointer and find nothing. Adding and deleting make no such test, so both set-up calls
// must come first.
SiCirCp siCirCp;
SiInstCp siInstCp;
HshLstCp siGrpHlCp;

/* a list's entry offset is one octet */
static_assert(offsetof(SiCirCb, dhl) < 256 && offsetof(SiCirGrp, lstEnt) < 256 &&
                  offsetof(SiCon, inst) < 256,
              "list entries within the first 256 octets of their records");

namespace {

// A circuit hangs in the first three tables at once, through its own entries chl, dchl and dhl, so
// it has to leave all three before its memory can go. Groups and call instances hang in one table.
LstEnt siCirHl[SI_NMB_BINS], siDCicHl[SI_NMB_BINS], siDpcHl[SI_NMB_BINS], siGrpHl[SI_NMB_BINS],
    siInstHl[SI_NMB_BINS];
HshLstCp chCp, dchCp, dhCp, instCp;

/* next-fit state of the instance ids */
U32 nextInstId = 1, lastInstId = 1;

// The offset is the distance from the start of a record to its LstEnt, which is how the list code
// gets from a record to its link. It is cut to one octet here, which the static_assert above
// allows for. With dup 0 a second record of the same key is refused, with 1 it is accepted.
void setUp(HshLstCp *cp, LstEnt *bins, size_t offset, U8 dup)
{
    memset(cp, 0, sizeof *cp);
    cp->hl = bins;
    cp->size = SI_NMB_BINS;
    cp->offset = static_cast<U8>(offset);
    cp->dupFlg = dup;
    cmHshLstInit(cp);
}

U8 *rec(void *p) { return static_cast<U8 *>(p); }

} // namespace

S16 siInitLst(SiCirCp *cirCp)
{
    setUp(&chCp, siCirHl, offsetof(SiCirCb, chl), 0);
    setUp(&dchCp, siDCicHl, offsetof(SiCirCb, dchl), 1);
    setUp(&dhCp, siDpcHl, offsetof(SiCirCb, dhl), 1);
    cirCp->chCp = &chCp;
    cirCp->dchCp = &dchCp;
    cirCp->dhCp = &dhCp;
    cirCp->flags = 0;
    setUp(&siGrpHlCp, siGrpHl, offsetof(SiCirGrp, lstEnt), 0);
    return ROK;
}

S16 siInitInstLst(SiInstCp *ic)
{
    setUp(&instCp, siInstHl, offsetof(SiCon, inst), 0);
    ic->instCp = &instCp;
    ic->flags = 0;
    return ROK;
}

// The key must be filled in before this call. The entries hold pointers into the circuit's own
// key, not copies, so while it is listed the record may not move and its key may not change.
S16 siAddCir(SiCirCp *cirCp, SiCirCb *cir)
{
    cir->chl = HshLstEnt{{nullptr, nullptr}, rec(&cir->key.k1), sizeof cir->key.k1};
    cir->dchl = HshLstEnt{{nullptr, nullptr}, rec(&cir->key.k2), sizeof cir->key.k2};
    cir->dhl = HshLstEnt{{nullptr, nullptr}, rec(&cir->key.k3), sizeof cir->key.k3};
    cmHshLstInsert(cirCp->chCp, rec(cir));
    cmHshLstInsert(cirCp->dchCp, rec(cir));
    cmHshLstInsert(cirCp->dhCp, rec(cir));
    return ROK;
}

// The result is ROK whether or not a circuit was found, so callers test *cirp. An invalid keySel
// leaves *cirp untouched, which is why callers set it to null first. idx matters for k3 alone,
// where several circuits share one key and it picks among them.
S16 siFindCir(SiCirCp *cirCp, SiCirCb **cirp, SiCirKey *key, U16 idx, U8 keySel)
{
    switch (keySel) {
    case 0:
        *cirp = reinterpret_cast<SiCirCb *>(
            cmHshLstSrch(cirCp->chCp, sizeof key->k1, rec(&key->k1), 0));
        break;
    case 1:
        *cirp = reinterpret_cast<SiCirCb *>(
            cmHshLstSrch(cirCp->dchCp, sizeof key->k2, rec(&key->k2), 0));
        break;
    case 2:
        *cirp = reinterpret_cast<SiCirCb *>(
            cmHshLstSrch(cirCp->dhCp, sizeof key->k3, rec(&key->k3), idx));
        break;
    default:
        SLogError(4, 492, keySel, "siFindCir() Failed, invalid search key");
        break;
    }
    return ROK;
}

S16 siDelCir(SiCirCp *cirCp, SiCirCb *cir)
{
    cmHshLstDelete(cirCp->chCp, rec(cir));
    cmHshLstDelete(cirCp->dhCp, rec(cir));
    cmHshLstDelete(cirCp->dchCp, rec(cir));
    return ROK;
}

SiCirCb *siFindCirById(U32 cirId)
{
    if (siCirCp.chCp == nullptr)
        return nullptr;
    SiCirKey key;
    memset(&key, 0, sizeof key);
    key.k1.cirId = cirId;
    SiCirCb *cir = nullptr;
    siFindCir(&siCirCp, &cir, &key, 0, 0);
    return cir;
}

// ---- circuit groups

SiCirGrp *siAddGrp(const SiGrpKey *grpKey)
{
    Data *p = nullptr;
    S16 r = SGetSBuf(siInit.region, siInit.pool, &p, sizeof(SiCirGrp));
    if (r != ROK || p == nullptr) {
        SLogError(1, 530, r, "siGetCirGr() Failed, SGetSMem failed");
        return nullptr;
    }
    SiCirGrp *g = reinterpret_cast<SiCirGrp *>(p);
    memset(g, 0, sizeof *g);
    cmInitTimers(g->timers, SI_MAX_TMRS);
    g->key = *grpKey;
    // The entry points at the group's copy of the key, not at the caller's, so grpKey need not
    // outlive this call. The copy has to be made first, since the insertion reads the key through
    // this entry.
    g->lstEnt = HshLstEnt{{nullptr, nullptr}, rec(&g->key), sizeof g->key};
    if (cmHshLstInsert(&siGrpHlCp, rec(g)) != ROK) {
        /* a group of that key is under way: this one is not kept */
        SPutSBuf(siInit.region, siInit.pool, p, sizeof(SiCirGrp));
        return nullptr;
    }
    return g;
}

SiCirGrp *siFindGrp(const SiGrpKey *grpKey)
{
    return reinterpret_cast<SiCirGrp *>(
        cmHshLstSrch(&siGrpHlCp, sizeof *grpKey, reinterpret_cast<const U8 *>(grpKey), 0));
}

// Takes a group that siAddGrp put in the list. Timers are stopped and the entry unlinked before
// the buffer is returned, otherwise the timer queue or the list would still point into freed
// memory. The caller's pointer is dead afterwards.
S16 siDelGrp(SiCirGrp *grp)
{
    siStopTmrs(&siCirGrpTqCp, siCirGrpTq, grp->timers);
    cmHshLstDelete(&siGrpHlCp, rec(grp));
    SPutSBuf(siInit.region, siInit.pool, rec(grp), sizeof(SiCirGrp));
    return ROK;
}

namespace {
/* deletes every listed group that `match` takes */
template <typename M> void deleteGroups(M match)
{
    if (siGrpHlCp.hl == nullptr)
        return;
    for (U16 b = 0; b < siGrpHlCp.size; b++) {
        LstEnt *head = &siGrpHlCp.hl[b];
        // Each bin is a ring that starts and ends at its head, so an empty bin has head->next
        // equal to head and the loop does not run.
        for (LstEnt *l = head->next; l != head;) {
            // The link is read before the match, because siDelGrp frees the record that contains
            // l.
            LstEnt *next = l->next;
            // Steps back from the link to the record around it: with an offset of 40, the group
            // begins 40 octets below l.
            SiCirGrp *g = reinterpret_cast<SiCirGrp *>(reinterpret_cast<U8 *>(l) - siGrpHlCp.offset);
            if (match(g))
                siDelGrp(g);
            l = next;
        }
    }
}
} // namespace

// Matches on the destination alone, so groups toward dpc go whatever their origin code is.
S16 siDelGrpbyDpcOpc(Dpc dpc, Dpc)
{
    deleteGroups([&](SiCirGrp *g) { return g->key.dpc == dpc; });
    return ROK;
}

// Destination, CIC and origin must all agree, and the origin compared is the circuit's altOpc. The
// circuit itself is only read.
S16 siDelGrpbyCic(SiCirCb *cir)
{
    deleteGroups([&](SiCirGrp *g) {
        return g->key.dpc == cir->cfg.dpc && g->key.cic == cir->cfg.cic &&
               g->key.opc == cir->cfg.altOpc;
    });
    return ROK;
}

// ---- call instances

void siResetInstIds(void)
{
    nextInstId = 1;
    lastInstId = 1;
}

// Next-fit search for an id no listed instance uses, so that a freed id is not handed out again at
// once. With nmbCalRef 4, ids 1 to 4 given and 2 freed since, nextInstId is 5: the first loop does
// not run, the second finds 1 taken and returns 2, and the next search starts at 3. The id is not
// entered in the list here; that is left to siAddInst.
S16 siGetInstId(U32 *ref)
{
    SiCon *con = nullptr;
    // The test for id >= 1 ends the loop if the 32-bit counter wraps to 0, so 0 is not given out.
    for (U32 id = nextInstId; id >= 1 && id <= siCp.genCfg.nmbCalRef; id++) {
        siFindInst(&siInstCp, &con, id);
        if (con == nullptr) {
            *ref = lastInstId = id;
            nextInstId = id + 1;
            return ROK;
        }
    }
    // Second pass over the low ids, up to the last one given. Together the two loops cover the
    // whole range, because nextInstId is one above lastInstId after a success.
    for (U32 id = 1; id <= lastInstId && id <= siCp.genCfg.nmbCalRef; id++) {
        siFindInst(&siInstCp, &con, id);
        if (con == nullptr) {
            *ref = lastInstId = id;
            nextInstId = id + 1;
            return ROK;
        }
    }
    // All ids are taken: *ref stays unwritten and the next search starts again from 1.
    siResetInstIds();
    return RFAILED;
}

S16 siFindInst(SiInstCp *ic, SiCon **conp, U32 key)
{
    *conp = nullptr;
    if (ic->instCp != nullptr)
        *conp = reinterpret_cast<SiCon *>(cmHshLstSrch(ic->instCp, sizeof key, rec(&key), 0));
    return ROK;
}

/* A refused insertion or deletion is a fault of the caller's bookkeeping: it is logged and the
 * layer runs on (the list is unchanged, so nothing is corrupted by going on). */
S16 siAddInst(SiInstCp *ic, SiCon *con)
{
    // con->key must be set before this, and must stay unchanged while the instance is listed,
    // because the entry points at it.
    con->inst = HshLstEnt{{nullptr, nullptr}, rec(&con->key), sizeof con->key};
    S16 r = cmHshLstInsert(ic->instCp, rec(con));
    if (r != ROK)
        SLogError(4, 534, r, "cmHshLstInsert returned RFAILED");
    return r;
}

S16 siDelInst(SiInstCp *ic, SiCon *con)
{
    S16 r = cmHshLstDelete(ic->instCp, rec(con));
    if (r != ROK)
        SLogError(4, 535, r, "cmHshLstDelete returned ROKDNA");
    return r;
}

SiCon *siGetCon(SiCirCb *cir, SiCb *cb, U8 direction)
{
    // A circuit carries one call at a time. An existing one is returned as it is, and cb and
    // direction are then ignored.
    if (cir->siCon != nullptr)
        return cir->siCon;
    Data *p = nullptr;
    S16 r = SGetSBuf(siInit.region, siInit.pool, &p, sizeof(SiCon));
    if (r != ROK || p == nullptr) {
        SLogError(1, 529, r, "siGetCon() Failed, SGetSMem failed");
        return nullptr;
    }
    SiCon *con = reinterpret_cast<SiCon *>(p);
    memset(con, 0, sizeof *con); /* every field siGetCon clears, and the instance link */
    cir->siCon = con;
    // Direction 0 fills the incoming leg and stores cb in mCallCb, 1 fills the outgoing leg and
    // stores it in tCallCb. Other values must not be passed: freeCon finds the circuit through a
    // leg, so with both legs empty cir->siCon would outlive the block.
    if (direction == 0) {
        con->mCallCb = cb;
        con->incC.cir = cir;
        con->incC.cirId = cir->cfg.cirId;
        con->incC.id = SI_CON_ID;
        con->id = SI_INC_ID;
    } else if (direction == 1) {
        con->tCallCb = cb;
        con->outC.cir = cir;
        con->outC.cirId = cir->cfg.cirId;
        con->outC.id = SI_CON_ID;
        con->id = SI_OUT_ID;
    }
    cmInitTimers(con->timers, SI_MAX_TMRS);
    return con;
}

namespace {
void freeCon(SiCon *con)
{
    /* a kept IAM or REL goes with the block */
    SiConLeg *legs[] = {&con->incC, &con->outC};
    for (SiConLeg *leg : legs) {
        if (leg->iam != nullptr)
            SPutMsg(leg->iam);
        if (leg->rel != nullptr)
            SPutMsg(leg->rel);
        leg->iam = leg->rel = nullptr;
    }
    // The link is zero from siGetCon until siAddInst lists the instance, so this skips a call that
    // was not listed and would have its deletion refused and logged.
    if (con->key.spInstId != 0 && con->inst.p.next != nullptr)
        siDelInst(&siInstCp, con);
    // The circuit's pointer is cleared only if it still names this block, since the circuit may
    // carry another call by now. Left set, it would make siGetCon hand out freed memory.
    if (con->incC.cir != nullptr && con->incC.cir->siCon == con)
        con->incC.cir->siCon = nullptr;
    if (con->outC.cir != nullptr && con->outC.cir->siCon == con)
        con->outC.cir->siCon = nullptr;
    SPutSBuf(siInit.region, siInit.pool, rec(con), sizeof(SiCon));
}
} // namespace

// May free con, so the caller must not touch it afterwards. Without SCCP use it goes at once;
// otherwise tCallCb is kept, because the T31 start below needs it.
S16 siRelCon(SiCon *con)
{
    con->sCallCb = nullptr;
    con->mCallCb = nullptr;
    if (!con->sccpUsed) {
        siStopTmrs(&siConTqCp, siConTq, con->timers);
        con->tCallCb = nullptr;
        freeCon(con);
        return ROK;
    }
    /* the end-to-end connection holds the instance until T31 ends it; without a T31 running
     * (disabled, or no free entry) nothing would ever end it, so it ends now */
    siStartConTmr(29, con, con->tCallCb);
    // Looks for event 29 among the connection's own timers to learn whether the start took effect.
    // If it is there, siConT31Exp frees the block later.
    for (const CmTimer &t : con->timers)
        if (t.tmrEvnt == 29)
            return ROK;
    siConT31Exp(con);
    return ROK;
}

void siConT31Exp(SiCon *con)
{
    siStopTmrs(&siConTqCp, siConTq, con->timers);
    freeCon(con);
}

namespace {
S16 clearLeg(SiCon *con, SiConLeg &leg, SiConLeg &other)
{
    // A leg with relResp set is left as it is. A caller that wants it cleared regardless, such as
    // siDropCirCall, zeroes relResp first.
    if (leg.relResp)
        return ROK;
    leg.conPrcs = 0;
    SiCirCb *cir = leg.cir;
    if (cir != nullptr && cir->calProcStat != 0)
        cir->calProcStat = 12;
    // Has to be sent while the leg still has its circuit and dpc and mCallCb is still set; the
    // steps below drop the circuit, and siRelCon clears mCallCb.
    if (con->sccpUsed && cir != nullptr && con->mCallCb != nullptr) {
        con->mCallCb->overRide = cir->cfg.ssf;
        siSndMsg(con->mCallCb, nullptr, cir->cfg.altOpc, leg.dpc, 0, 1, 0);
    }
    if (cir != nullptr && cir->siCon == con)
        cir->siCon = nullptr;
    leg.cir = nullptr;
    leg.cirId = 0;
    if (leg.iam != nullptr)
        SPutMsg(leg.iam);
    if (leg.rel != nullptr)
        SPutMsg(leg.rel);
    // Nulled so that freeCon, reached through siRelCon, does not return the same messages a second
    // time.
    leg.iam = leg.rel = nullptr;
    leg.conState = 0;
    leg.dCallRef = 0;
    // The connection lasts as long as either leg is in use. If the other leg has conPrcs 0, con
    // may be gone after this call.
    if (other.conPrcs == 0)
        siRelCon(con);
    return ROK;
}
} // namespace

S16 siClearIncCon(SiCon *con) { return clearLeg(con, con->incC, con->outC); }
S16 siClearOutCon(SiCon *con) { return clearLeg(con, con->outC, con->incC); }

// TRUE if at least one leg is idle: conPrcs of 1 and 0 gives TRUE, 1 and 1 gives FALSE. A circuit
// without a call gives FALSE too, with a log entry.
Bool siChkPslgDst(SiCirCb *cir)
{
    if (cir == nullptr || cir->siCon == nullptr) {
        SLogError(4, 512, 0, "siChkPslgDst() Failed, connection NULLP");
        return FALSE;
    }
    return (cir->siCon->incC.conPrcs && cir->siCon->outC.conPrcs) ? FALSE : TRUE;
}

// Unlike siAddGrp this does not list the group, so siFindGrp and the delete functions above cannot
// reach it. The caller has to keep the pointer.
SiCirGrp *siGetCirGr(SiCirCb *cir, SiCb *)
{
    Data *p = nullptr;
    S16 r = SGetSBuf(siInit.region, siInit.pool, &p, sizeof(SiCirGrp));
    if (r != ROK || p == nullptr) {
        SLogError(1, 530, r, "siGetCirGr() Failed, SGetSMem failed");
        return nullptr;
    }
    SiCirGrp *g = reinterpret_cast<SiCirGrp *>(p);
    memset(g, 0, sizeof *g);
    cmInitTimers(g->timers, SI_MAX_TMRS);
    g->cir = cir;
    return g;
}

// ---- SAPs by protocol variant

SiCb *siGetCbPtr(S16 swtch)
{
    // The lowest index wins if two SAPs have the same variant. Empty slots are skipped, and before
    // the table exists the result is null.
    for (U16 i = 0; siSapLstPtr != nullptr && i < siCp.genCfg.nmbSaps; i++)
        if (siSapLstPtr[i] != nullptr && siSapLstPtr[i]->sapCfg.swtch == swtch)
            return siSapLstPtr[i];
    SLogError(4, 533, swtch, "Configuration Error, no matching SAP for switch type");
    return nullptr;
}

SiCb *siGetMCbPtr(S16 swtch)
{
    for (U16 i = 0; cbMLstPtr != nullptr && i < siCp.genCfg.nmbNSaps; i++)
        if (cbMLstPtr[i] != nullptr && cbMLstPtr[i]->cbCfg.swtch == swtch)
            return cbMLstPtr[i];
    SLogError(4, 531, swtch, "Configuration Error, no matching NSAP for switch type");
    return nullptr;
}

// Same search as siGetMCbPtr over the other table, but a variant without an entry gives null and
// no log entry.
SiCb *siGetSCbPtr(S16 swtch)
{
    for (U16 i = 0; cbSLstPtr != nullptr && i < siCp.genCfg.nmbNSaps; i++)
        if (cbSLstPtr[i] != nullptr && cbSLstPtr[i]->cbCfg.swtch == swtch)
            return cbSLstPtr[i];
    return nullptr;
}

// An unknown variant is logged and leaves *lnkSel as it was, still with ROK, so callers give it a
// value beforehand.
S16 siGetLnkSel(SiCb *cb, LnkSel *lnkSel, U32 cic)
{
    S16 sw = cb->cbCfg.swtch;
    switch (sw) {
    case SI_SW_ITUWHITE: case SI_SW_ITUBLUE: case SI_SW_ITUQ767: case SI_SW_JNTT:
    // Taking the low octet of the CIC keeps the messages of one circuit on one link selection, and
    // so in order: CIC 0x1234 gives 0x34.
    case SI_SW_ITU97: case SI_SW_ETSIV2: case SI_SW_ETSIV3: case SI_SW_ITUBICC:
        *lnkSel = static_cast<LnkSel>(cic & 0xFF);
        break;
    case SI_SW_ANSI88: case SI_SW_ANSI92: case SI_SW_ANSI95: case SI_SW_ANSIBICC:
        // Either setting ties the selection to the CIC. Otherwise a counter in the SAP is shared
        // by its circuits and rotates through 32 values: 31 gives 31, 32 gives 0.
        if (siCp.genCfg.slsFromCICs || (siCp.options & 0x4)) {
            *lnkSel = static_cast<LnkSel>(cic & 0xFF);
        } else {
            *lnkSel = static_cast<LnkSel>(cb->lnkSel & 0x1F);
            cb->lnkSel++;
        }
        break;
    default:
        SLogError(4, 493, sw, "siGetLnkSel() Failed, invalid search key");
        break;
    }
    return ROK;
}
