/*
 * Class-1 sequence control: every message of one flow leaves on the same link selection, kept
 * in a sequence block while the flow is active. A block is listed under its flow's key (a user's
 * or a network flow, on global title or on SSN) and under its destination, its remote subsystem
 * and, for a user's flow, its user SAP, so that a failed destination or a leaving user ends its
 * flows with one search per block.
 */
#include "sp_cl.h"

#include "sp_rout.h"

#include <cstddef>
#include <cstring>

namespace {

// One index serves `kLists`, `scliHl`, `scliHlCp` and a block's `hle`. The first four values are
// also the block's `keyType`, so reordering them would file flows under the wrong key.
enum { UP1, UP2, LW1, LW2, F1, F2, F3 };

struct ListDef {
    size_t keyOff;
    U16 len;
    U8 dup;
};
// The four flow lists hold a key once; the last three allow duplicates, since many flows share a
// destination, a subsystem or a user.
const ListDef kLists[7] = {
    {offsetof(SpSCLIKey, k1), 40, 0}, {offsetof(SpSCLIKey, k2), 8, 0},
    {offsetof(SpSCLIKey, k3), 40, 0}, {offsetof(SpSCLIKey, k4), 12, 0},
    {offsetof(SpSCLIKey, k5), 4, 1},  {offsetof(SpSCLIKey, k6), 8, 1},
    {offsetof(SpSCLIKey, k7), 4, 1},
};

/* The lists over the configuration's bucket arrays, set up on first use; false without them. */
bool ready()
{
    if (spCb.scliHl[0] == nullptr)
        return false;
    // The bucket pointer in the first list marks the setup as done, so a second call does not
    // empty the lists.
    if (spCb.scliHlCp[0].hl == spCb.scliHl[0])
        return true;
    for (int i = 0; i < 7; i++) {
        HshLstCp &cp = spCb.scliHlCp[i];
        cp = {spCb.scliHl[i], SP_NMB_BINS, 0, 0,
              static_cast<U8>(offsetof(SpSCLICb, hle) + i * sizeof(HshLstEnt)), kLists[i].dup, 0};
        cmHshLstInit(&cp);
    }
    return true;
}

// The whole fixed-length key takes part in the search, so the octets after a short title must
// already be zero. Callers clear the key with `spZeroKey` first.
void copyGt(spcm::ShrtAddrs *dst, const spcm::SpAddr *a)
{
    dst->length = a->gt.addr.length > SPCM_SHRTADRLEN ? SPCM_SHRTADRLEN : a->gt.addr.length;
    memcpy(dst->strg, a->gt.addr.strg, dst->length);
}

SpSCLICb *find(int which, const SpSCLIKey &k, U16 idx = 0)
{
    const U8 *id = reinterpret_cast<const U8 *>(&k) + kLists[which].keyOff;
    return reinterpret_cast<SpSCLICb *>(cmHshLstSrch(&spCb.scliHlCp[which], kLists[which].len, id, idx));
}

void startTmr(SpSCLICb *b)
{
    if (b == nullptr) {
        SError(19128, 0);
        return;
    }
    if (b->tmr.enb != 1 || b->tmr.val == 0)
        return;
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_SCLI], spCb.tq[SP_TQ_SCLI], b->timers,
                     reinterpret_cast<PTR>(b), 1, b->tmr.val, 0, 1};
    spcm::cmPlcCbTq(&a);
}

void stopTmr(SpSCLICb *b)
{
    if (b->timers[0].tmrEvnt == CMFAM_TMR_FREE)
        return;
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_SCLI], spCb.tq[SP_TQ_SCLI], b->timers,
                     reinterpret_cast<PTR>(b), 0, 0, 0, 1};
    spcm::cmRmvCbTq(&a);
}

U16 inactivity(U8 time) { return time != 0 ? time : spGenU16(SP_GEN_DEFSCLITMR + 2); }

// The block must be off its lists and its timer stopped. The count drops even if the buffer could
// not be returned.
void freeBlock(SpSCLICb *b)
{
    if (SPutSBuf(spCb.spInit.region, spCb.spInit.pool, reinterpret_cast<Data *>(b), sizeof *b) != ROK)
        SError(19127, 0);
    spCb.scliCnt--;
}

// A block goes into its flow list, both destination lists and, for a user's flow, the SAP list.
// With `keyType` 0 these are lists 0, 4, 5 and 6; with 2 they are 2, 4 and 5.
void addSCLI(SpSCLICb *b)
{
    if (b->keyType > 3) {
        SError(19125, b->keyType);
        return;
    }
    U8 *key = reinterpret_cast<U8 *>(&b->key);
    for (int i = 0; i < 7; i++) {
        if (i < 4 && i != b->keyType)
            continue;
        if (i == F3 && b->keyType > 1)
            continue;
        // The entry points into the block's own key, so the key must not change while the block is
        // listed.
        b->hle[i].id = key + kLists[i].keyOff;
        b->hle[i].len = kLists[i].len;
        cmHshLstInsertFresh(&spCb.scliHlCp[i], reinterpret_cast<U8 *>(b));
    }
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - SCLI Count %d out of %d\n", spCb.scliCnt, spCb.nmbScli);
    startTmr(b);
}

/* A new block for a flow to addr (routed), or null with the result to give. */
SpSCLICb *newBlock(SpNSapCb *nSap, const spcm::SpAddr *addr, U8 cLvl, S16 *res, U16 errNoMem)
{
    // Congestion level 2 of the route or of memory refuses a new flow with 6, level 3 with 7;
    // existing flows are not held back here. A route through a backup is exempt: `cLvl` 10, which
    // is level 2 with the backup flag, passes.
    if ((cLvl == 2 || spCb.memCongLevel == 2) && !(cLvl & SP_RTE_FLG_BACKUP)) {
        *res = 6;
        return nullptr;
    }
    if ((cLvl == 3 || spCb.memCongLevel == 3) && !(cLvl & SP_RTE_FLG_BACKUP)) {
        *res = 7;
        return nullptr;
    }
    if (spCb.scliCnt >= spCb.nmbScli || !ready()) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP SCLI [%d / %d] Overflow, Rejecting Msg\n",
                spCb.scliCnt, spCb.nmbScli);
        *res = 255;
        return nullptr;
    }
    Data *p = nullptr;
    if (SGetSBuf(spCb.spInit.region, spCb.spInit.pool, &p, sizeof(SpSCLICb)) != ROK || p == nullptr) {
        SError(errNoMem, 0);
        *res = 255;
        return nullptr;
    }
    spCb.scliCnt++;
    SpSCLICb *b = reinterpret_cast<SpSCLICb *>(p);
    // Clearing the block also leaves its list links null, which is how `spDelSCLI` knows the lists
    // it is not in.
    memset(b, 0, sizeof *b);
    cmInitTimers(b->timers, 1);
    b->addr = *addr;
    b->sls = spNextSls(nSap);
    b->key.k5.dDpc = addr->pc;
    b->key.k6.dDpc = addr->pc;
    b->key.k6.dSsn = addr->ssnInd ? addr->ssn : 0;
    return b;
}

/* An existing flow: its route checked again and its timer restarted. */
S16 existing(SpNSapCb *nSap, U32 myOpc, SpSCLICb *b, U8 time, U16 errLocal, spcm::SpAddr **cdAddr,
             SpSCLICb **sCb, U8 *sls)
{
    U8 cLvl = 0;
    // The check works on the block's own address, so a change to a backup point code stays with
    // the flow for later messages.
    S16 r = spCheckRoute(nSap, myOpc, &b->addr, &cLvl);
    if (r == SP_RTE_LOCAL) {
        SError(errLocal, 0);
        return 255;
    }
    *cdAddr = &b->addr;
    // On failure the timer is not restarted, so a flow that stays unreachable still runs out.
    if (r != 0) {
        if (r != SP_RTE_SSNFAIL && r != SP_RTE_MTPFAIL)
            spSendLmSta(0, nSap->dpcLen, 0, 0, b->addr.pc, myOpc);
        return r;
    }
    stopTmr(b);
    b->tmr.val = inactivity(time);
    startTmr(b);
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP -  Resetting SCLI Timer for sls %d\n", b->sls);
    *sCb = b;
    *sls = b->sls;
    return 0;
}

S16 linkNew(SpSCLICb *b, U8 time, spcm::SpAddr **cdAddr, SpSCLICb **sCb, U8 *sls)
{
    // The timer values are set before `addSCLI`, which starts the timer; with `enb` 0 the block
    // would never expire.
    b->tmr.enb = 1;
    b->tmr.val = inactivity(time);
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Allocating new SCLI: sls = %d, keytype = %d\n", b->sls,
            b->keyType);
    addSCLI(b);
    *cdAddr = &b->addr;
    *sCb = b;
    *sls = b->sls;
    return 0;
}

void delAll(int which, const SpSCLIKey &k)
{
    if (!ready())
        return;
    SpSCLICb *b;
    // Each deletion takes the found block off the list, so the same search gives the next one.
    // This ends because `addSCLI` refuses the key types that `spDelSCLI` would not delete.
    while ((b = find(which, k)) != nullptr)
        spDelSCLI(b);
}

} // namespace

// Finds or opens the flow of a class-1 message; `dir` is 1 from a user and 2 from the network.
// Result 0 with `*sCb` set means send to `*cdAddr` on `*sls`; 0 with `*sCb` null means no flow is
// needed, as for a local destination. Other results are failures. `*cdAddr` may point into the
// block, so it is valid only while the block lives.
S16 spCheckSCLI(S16 suId, SpNSapCb *nSap, U32 opc, const spcm::SpAddr *cgAddr,
                spcm::SpAddr *oCdAddr, spcm::SpAddr **cdAddr, U8 time, U8 dir, SpSCLICb **sCb,
                U8 *sls)
{
    *sCb = nullptr;
    *sls = 0;
    *cdAddr = oCdAddr;
    bool cgPc = cgAddr != nullptr && cgAddr->pres && cgAddr->pcInd;
    U32 myOpc = dir == 1 && cgPc ? cgAddr->pc : nSap->dpc;
    if (dir != 1 && dir != 2) {
        SError(19147, dir);
        return 255;
    }
    SpSCLIKey k;
    spZeroKey(reinterpret_cast<U8 *>(&k), 0);
    // Without lists there is nothing to find, and `newBlock` later refuses the flow with 255.
    bool have = ready();
    S16 res = 0;
    U8 cLvl = 0;
    if (!oCdAddr->rtgInd) { /* routed on global title */
        if (oCdAddr->gt.format == 0)
            return 255;
        U32 sDpc = cgPc ? cgAddr->pc : opc;
        int list = dir == 1 ? UP1 : LW1;
        if (dir == 1) {
            k.k1.sSsn = suId;
            copyGt(&k.k1.gtI, oCdAddr);
        } else {
            k.k3.sDpc = sDpc;
            copyGt(&k.k3.gtI, oCdAddr);
        }
        SpSCLICb *b = have ? find(list, k) : nullptr;
        if (b != nullptr) {
            // With this option the user's point code replaces the one the flow was opened with.
            if (dir == 1 && (spTaskOpts & 0x04) && oCdAddr->pcInd)
                b->addr.pcInd = 1, b->addr.pc = oCdAddr->pc;
            return existing(nSap, myOpc, b, time, 19150, cdAddr, sCb, sls);
        }
        spcm::SpAddr t;
        memset(&t, 0, sizeof t);
        S16 tr;
        if (dir == 2) {
            tr = spResolveAddr(nSap, oCdAddr, &t, nSap->useMsk, nSap->addrMsk);
        } else {
            SpSapCb *sap = suId >= 0 && suId < spCb.nmbSaps && spCb.sapList != nullptr
                               ? spCb.sapList[suId]
                               : nullptr;
            if (sap == nullptr)
                return 255;
            tr = spUiResolveAddr(nSap, sap, oCdAddr, &t, sap->useMsk, sap->addrMsk);
        }
        if (tr != SP_RTE_LOCAL && tr != SP_RTE_RELAY) {
            SError(19148, tr);
            return tr;
        }
        if (t.rtgInd && (!t.pcInd || spIsOwnPc(nSap, t.pc))) {
            *oCdAddr = t;
            return 0; /* local */
        }
        // A user's title may translate to no point code. The destination is then the user's own
        // value under option 0x04, otherwise the first route in the table.
        if (dir == 1 && !t.pcInd) {
            if (spTaskOpts & 0x04) {
                t.pcInd = 1;
                t.pc = oCdAddr->pc;
            } else if (const SpRteCb *r = spFirstRte()) {
                t.pcInd = 1;
                t.pc = r->dpc;
            }
        }
        S16 cr = spCheckRoute(nSap, myOpc, &t, &cLvl);
        if (cr != 0) {
            *oCdAddr = t;
            if (cr == SP_RTE_LOCAL)
                return 0;
            if (cr != SP_RTE_SSNFAIL && cr != SP_RTE_MTPFAIL)
                spSendLmSta(0, nSap->dpcLen, 0, 0, t.pc, myOpc);
            return cr;
        }
        SpSCLICb *nb = newBlock(nSap, &t, cLvl, &res, 19149);
        if (nb == nullptr)
            return res;
        if (dir == 1) {
            nb->keyType = 0;
            // The key holds the title as it was before translation, so the next message with the
            // same digits finds the block and needs no translation.
            nb->key.k1 = k.k1;
            nb->key.k7.sSsn = U8(suId);
        } else {
            nb->keyType = 2;
            nb->key.k3 = k.k3;
        }
        return linkNew(nb, time, cdAddr, sCb, sls);
    }
    /* routed on SSN */
    if (!oCdAddr->pcInd || spIsOwnPc(nSap, oCdAddr->pc))
        return 0;
    int list = dir == 1 ? UP2 : LW2;
    if (dir == 1) {
        k.k2.sSsn = suId;
        k.k2.dSsn = oCdAddr->ssn;
        k.k2.dDpc = oCdAddr->pc;
    } else {
        k.k4.sDpc = cgPc ? cgAddr->pc : 0;
        k.k4.dDpc = oCdAddr->pc;
        k.k4.dSsn = oCdAddr->ssn;
    }
    SpSCLICb *b = have ? find(list, k) : nullptr;
    if (b != nullptr) {
        S16 r = existing(nSap, myOpc, b, time, 19146, cdAddr, sCb, sls);
        if (r == 0)
            b->tmr.enb = 1;
        return r;
    }
    // The check may put a backup point code into `oCdAddr`. The key `k` was built before, so later
    // messages to the original point still find this flow.
    S16 cr = spCheckRoute(nSap, myOpc, oCdAddr, &cLvl);
    if (cr == SP_RTE_LOCAL)
        return 0;
    if (cr != 0) {
        if (cr != SP_RTE_SSNFAIL && cr != SP_RTE_MTPFAIL)
            spSendLmSta(0, nSap->dpcLen, 0, 0, oCdAddr->pc, myOpc);
        return cr;
    }
    if (!oCdAddr->ssnInd) {
        SError(dir == 1 ? 19143 : 19145, 0);
        return 255;
    }
    // A network flow is told apart by its sender, so none is opened without a calling point code.
    if (dir == 2 && !cgPc)
        return 255;
    SpSCLICb *nb = newBlock(nSap, oCdAddr, cLvl, &res, 19141);
    if (nb == nullptr)
        return res;
    if (dir == 1) {
        nb->keyType = 1;
        nb->key.k2 = k.k2;
        nb->key.k7.sSsn = U8(suId);
    } else {
        nb->keyType = 3;
        nb->key.k4 = k.k4;
    }
    return linkNew(nb, time, cdAddr, sCb, sls);
}

// Ends a flow. The timer stops first so that it cannot fire on a freed block, then the block
// leaves each list it is in and is released.
void spDelSCLI(SpSCLICb *b)
{
    if (b->keyType > 3) {
        SError(19126, b->keyType);
        return;
    }
    stopTmr(b);
    for (int i = 0; i < 7; i++)
        if (b->hle[i].p.next != nullptr)
            cmHshLstDelete(&spCb.scliHlCp[i], reinterpret_cast<U8 *>(b));
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Deleting sls %d keytype %d\n", b->sls, b->keyType);
    freeBlock(b);
}

void spDelSCLIDest(U32 dpc)
{
    SpSCLIKey k;
    spZeroKey(reinterpret_cast<U8 *>(&k), 0);
    k.k5.dDpc = dpc;
    delAll(F1, k);
}

// Matches the exact SSN; 0 selects the flows whose address carried none.
void spDelSCLISsn(U32 dpc, U8 ssn)
{
    SpSCLIKey k;
    spZeroKey(reinterpret_cast<U8 *>(&k), 0);
    k.k6.dDpc = dpc;
    k.k6.dSsn = ssn;
    delAll(F2, k);
}

void spDelSCLISap(S16 spId)
{
    SpSCLIKey k;
    spZeroKey(reinterpret_cast<U8 *>(&k), 0);
    // Cut to eight bits, just as `spCheckSCLI` stores it, or the keys would not match.
    k.k7.sSsn = U8(spId);
    delAll(F3, k);
}

// An expired flow is forgotten; its next message opens a new block and takes a new link selection.
void spSCLICbTmrEvnt(PTR cb, S16)
{
    SpSCLICb *b = reinterpret_cast<SpSCLICb *>(cb);
    b->timers[0].tmrEvnt = CMFAM_TMR_FREE; /* expired: nothing to stop */
    spDelSCLI(b);
}

void spSCLIRelease()
{
    if (!ready())
        return;
    for (U16 bin = 0; bin < SP_NMB_BINS; bin++) {
        // The destination list alone is enough, since `addSCLI` puts each block it lists there.
        // The head is read again after each deletion, and the offset is subtracted to get from the
        // list entry to its block.
        LstEnt *head = &spCb.scliHl[F1][bin];
        while (head->next != nullptr && head->next != head)
            spDelSCLI(reinterpret_cast<SpSCLICb *>(reinterpret_cast<U8 *>(head->next) -
                                                   spCb.scliHlCp[F1].offset));
    }
}
