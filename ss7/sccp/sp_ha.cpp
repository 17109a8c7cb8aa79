/*
 * The SCCP redundancy machine (see sp_ha.h). One table of actions by state and event; each
 * action reports a failure through rsmErr, which the entry raises after the action, and a failed
 * transition leaves the state as it was. Everything runs in the SCCP task.
 */
#include "sp_ha.h"

#include "rko/fmt.h"
#include "sp_cl.h"
#include "sp_co.h"
#include "sp_mng.h"
#include "sp_rout.h"

#include <string.h>

namespace {

// Each event enters procEvent, which turns it into one of these codes, reads a checkpoint into the
// shared rsm record if there is one, and runs the action kMatrix holds for the current state.
// Actions change rsm.state themselves, note failures through fail, and clear ckpWaiting once a
// checkpoint is used up; errHandler then reports what is left. A backup fetches the primary's
// connections block by block, paced by timers that come back in as events. The order here must
// match kEventNames and the columns of kMatrix.
enum { E_HMCONN, E_HMISOL, E_SNSDLN, E_SNPRIM, E_SNBKUP, E_CHKPNT, E_TIMER, E_UNKNOWN, E_COUNT };

const char *const kStateNames[RSTT_COUNT] = {
    "INITIAL_ISOLATED", "INITIAL_CONNECTED", "STANDALONE", "PRIMARY_ISOLATED",
    "PRIMARY_CONNECTED", "BACKUP_ISOLATED", "BACKUP_RESYNC", "BACKUP_READY"};
const char *const kEventNames[E_COUNT] = {"EVTHMRCONNECTED", "EVTHMRISOLATED", "SN_STANDALONE",
                                          "SN_PRIMARY", "SN_BACKUP", "EVTSPTCKPNT", "EVTIMER",
                                          "UNKNOWN"};

// Registration with the runtime and running are kept apart: the periodic tick goes on once
// installed, and started decides whether a tick becomes an event. A period of 30 ticks is 3
// seconds.
struct RsmTimer {
    bool installed, started;
    S16 period; /* ticks of 100 ms */
    PFS16 handler;
};

// The machine's whole state besides the role and mate flag in spCb. ckp stays readable after
// ckpWaiting is cleared, because only the next checkpoint that unpacks well overwrites it.
struct Rsm {
    U8 state, event;
    U8 tmrType;       /* the timer of a timer event */
    bool ckpWaiting;  /* ckp holds a message no action has consumed yet */
    SpCkpMsg ckp;
    U32 nextConn, rtrvCnt;
    SpConWalk answerPos; /* where the next connection block of the resync answer starts */
    U16 eCode;
    char msg[80];
} rsm;

S16 tmrBakRdy() { return spRsmTimerTick(RSM_TMR_BAKRDY); }
S16 tmrConRtrv() { return spRsmTimerTick(RSM_TMR_CONRTRV); }
S16 tmrGap() { return spRsmTimerTick(RSM_TMR_GAP); }

RsmTimer timers[RSM_TMR_COUNT] = {
    {false, false, 30, tmrBakRdy}, {false, false, 30, tmrConRtrv}, {false, false, 10, tmrGap}};

void alarm2(const char *text)
{
    if (spAlarmLevel() > 1)
        spSendAlarm(text, SP_ALARM_INFO);
}

// Only notes the failure; errHandler raises it after the action. A second call within one event
// replaces the first text, so just the last failure is reported.
void fail(const char *text)
{
    rsm.eCode = 1;
    rko_snformat(rsm.msg, sizeof rsm.msg, "%s", text);
}

// The format must take exactly two strings, the event name first and the state name second. The
// state is the one current at the call, so it has to run before an action changes it.
void stateText(const char *fmt)
{
    char t[96];
    rko_snformat(t, sizeof t, fmt, kEventNames[rsm.event], kStateNames[rsm.state]);
    alarm2(t);
}

// Since an installed tick runs on freely, a timer started again later may expire for the first
// time sooner than a full period. When registration fails, the timer stays stopped and a later
// start tries again.
bool timerStart(U8 type)
{
    RsmTimer &t = timers[type];
    if (!t.installed) {
        if (SRegTmr(ENTSP, spCb.spInit.inst, t.period, t.handler) != ROK) {
            alarm2("ERROR: failed to register RSM timer\n");
            return false;
        }
        t.installed = true; /* registered once, never taken back */
    }
    t.started = true;
    return true;
}

void timerStop(U8 type) { timers[type].started = false; }

void stopAll()
{
    for (U8 i = 0; i < RSM_TMR_COUNT; i++)
        timerStop(i);
}

/* The role as every bound user, the layer manager and the other parts see it. */
void setRole(U8 runState)
{
    // Both tables are indexed by run state: 1 backup, 2 primary, 3 stand-alone. Becoming primary,
    // for example, broadcasts 49 to the users and reports status 12 to the layer manager. The
    // broadcast goes out while spCb.runState still holds the old role.
    static const U8 kBroadcast[4] = {0, 48, 49, 50};
    static const U16 kLmSta[4] = {0, 13, 12, 11};
    spLocalBroadcast(kBroadcast[runState], 0, 0, 0, 0, 0, 0);
    spCb.runState = runState;
    spSendLmSta(kLmSta[runState], 0, 0, 0, 0, 0);
}

bool sendRsync(U32 last)
{
    if (spPkCkpConnRsync(&spCb.spMatePst, last) != SP_CKP_OK) {
        fail("Conn Resync checkpoint failed");
        return false;
    }
    return true;
}

// Index 0 asks the primary to start its walk from the first connection. The count starts at 1
// because this request is already part of the run that bakRsynChkpnt limits.
void resyncStart()
{
    rsm.nextConn = 0;
    rsm.rtrvCnt = 1;
    if (sendRsync(0))
        timerStart(RSM_TMR_CONRTRV);
}

/* ---- applying what the primary sent */

S16 routUpd(const SpCkpRoutUpd *u)
{
    // An unknown route ends the update at once; the routes before it keep their new states.
    // applyState does not look at the result, so the message counts as consumed either way.
    for (U8 k = 0; k < u->numRoutes; k++) {
        const SpCkpRoutInfo &ri = u->rtInfo[k];
        SpRteCb *r = spFindRte(ri.dpc, 0);
        if (r == nullptr) {
            char t[60];
            rko_snformat(t, sizeof t, "WARNING: route with DPC=%d was not found", int(ri.dpc));
            alarm2(t);
            return 1;
        }
        // A count of 0 still means one entry: slot 0 carries the route's state when no originating
        // codes are listed.
        U8 n = ri.nmbRteOpc > 0 ? ri.nmbRteOpc : 1;
        for (U8 i = 0; i < n; i++) {
            r->opc[i].opc = ri.routeOpc[i].rteOpc;
            r->opc[i].status = ri.routeOpc[i].rteStatus;
            r->opc[i].cLvl = ri.routeOpc[i].cLvl;
        }
        // Subsystems are paired by number, not by position, so the two nodes may list them in a
        // different order; one known to only one side is left alone.
        for (U8 s = 0; s < r->nmbSsns && s < 8; s++)
            for (U8 j = 0; j < ri.nmbSsns; j++)
                if (ri.ssnList[j].ssn == r->ssn[s].ssn)
                    r->ssn[s].status = ri.ssnList[j].status;
    }
    return 0;
}

S16 remSsnUpd(const SpCkpRemSsnUpd *u)
{
    SpRteCb *r = spFindRte(u->dpc, 0);
    if (r == nullptr) {
        alarm2("ERROR: The route was not found");
        return 1;
    }
    for (U8 s = 0; s < r->nmbSsns && s < 8; s++)
        if (r->ssn[s].ssn == u->ssn) {
            r->ssn[s].status = u->status;
            r->ssn[s].sstOpc = u->sstOpc; /* the tests go on from there after a take-over */
        }
    return 0;
}

S16 locSsnUpd(const SpCkpLocSsnUpd *u)
{
    for (U8 i = 0; spCb.sapList != nullptr && i < spCb.nmbSaps; i++)
        if (spCb.sapList[i] != nullptr && spCb.sapList[i]->ssn == u->ssn)
            spCb.sapList[i]->sapStatus = u->sapStatus;
    return 0;
}

/* Types 1-6 on a backup; false when the type is not one of them. */
bool applyState(bool resync)
{
    // An unknown type returns before ckpWaiting is cleared, so the caller still holds the message
    // and decides about it. During a resync the connection block is such a type.
    const SpCkpMsg &c = rsm.ckp;
    switch (c.msgType) {
    case SP_CKP_SGLRU:
        // The backup follows the primary's reference so that takeOver can move away from it.
        spCb.nextXUdRef = c.u.sglrValue;
        break;
    case SP_CKP_CONNEST:
        if (spRsmAllocConCb(&c.u.connEst) != 0) /* reported; nothing to wait for */
            fail(resync ? "failed to allocate connection block in BakRsyn_Chkpnt\n"
                        : "BakRdy_Chkpnt: failed to alloc conn block\n");
        break;
    case SP_CKP_CONNREL:
        // During a resync the released connection may not have been copied yet, so a missing copy
        // is a failure only once the backup is ready.
        if (spRsmRelConCb(&c.u.connRel) != 0 && !resync)
            fail("BakRdy_Chkpnt: failed to release conn block\n");
        break;
    case SP_CKP_ROUTUPD:
        routUpd(&c.u.routUpd);
        break;
    case SP_CKP_REMSSN:
        if (remSsnUpd(&c.u.remSsn) != 0)
            fail("Remote SSN update failed");
        break;
    case SP_CKP_LOCSSN:
        locSsnUpd(&c.u.locSsn);
        break;
    default:
        return false;
    }
    rsm.ckpWaiting = false;
    return true;
}

/* Every route of the route list. */
template <typename F> void forEachRoute(F f)
{
    // The entries are embedded in the route blocks, so the list offset is subtracted to reach the
    // block's start. A bucket ends where the chain comes back to its head; a null link ends it
    // too. The callback must not unlink the route it is given, because its next link is read
    // afterwards.
    for (U16 b = 0; spCb.rteHl != nullptr && b < spCb.rteHlCp.size; b++) {
        LstEnt *head = &spCb.rteHlCp.hl[b];
        for (LstEnt *e = head->next; e != nullptr && e != head; e = e->next)
            f(reinterpret_cast<SpRteCb *>(reinterpret_cast<U8 *>(e) - spCb.rteHlCp.offset));
    }
}

/* ---- the primary's answers */

void answerBkupRdy()
{
    // Sends all routes first and the segmentation reference after them. spPkCkpRoutUpd returns the
    // buffer to go on with, which may differ from the one passed in, and null ends both loops.
    // ckpWaiting is cleared only when everything went out, so a failure also brings errHandler's
    // warning.
    Pst *pst = &spCb.spMatePst;
    Buffer *m = spInitCkpRoutUpd(pst);
    if (m == nullptr) {
        alarm2("ERROR: RsmCkpRoutStat: failed to alloc buffer\n");
        fail("failed during ckpnt msg processing in Prim-Conn state");
        return;
    }
    for (U16 b = 0; spCb.rteHl != nullptr && b < spCb.rteHlCp.size && m != nullptr; b++) {
        LstEnt *head = &spCb.rteHlCp.hl[b];
        for (LstEnt *e = head->next; e != nullptr && e != head && m != nullptr; e = e->next)
            m = spPkCkpRoutUpd(pst, reinterpret_cast<SpRteCb *>(
                                        reinterpret_cast<U8 *>(e) - spCb.rteHlCp.offset), m);
    }
    if (m == nullptr || spFlushCkpRoutUpd(pst, m) != SP_CKP_OK) {
        alarm2("Route states checkpoint failed\n");
        fail("failed during ckpnt msg processing in Prim-Conn state");
        return;
    }
    if (spPkCkpSglru(pst, spCb.nextXUdRef) != SP_CKP_OK) {
        alarm2("SGLRU checkpoint failed\n");
        fail("failed during ckpnt msg processing in Prim-Conn state");
        return;
    }
    rsm.ckpWaiting = false;
}

/* The next block of at most five connections in data transfer or reset, from where the last
 * one ended; the last block has next-index 0xFFFF. A request for the first block (a new resync)
 * starts the walk from the first connection. */
void answerRsync()
{
    if (rsm.ckp.u.lastConn == 0)
        rsm.answerPos = SpConWalk{};
    Pst *pst = &spCb.spMatePst;
    Buffer *m = spInitCkpConnBlk(pst);
    if (m == nullptr) {
        alarm2("ERROR: RsmCkpConnBlock: failed to alloc buffer\n");
        alarm2("Conn. Block checkpoint failed\n");
        fail("failed during ckpnt msg processing in Prim-Conn state");
        return;
    }
    // With seven connections in these states, the first block carries five and names the fifth
    // one's side0Slr as next index, and the second carries two and SP_CKP_LAST_BLK. With exactly
    // five, the first block still names a next index, and the following request gets an empty last
    // block.
    U8 count = 0;
    U32 next = SP_CKP_LAST_BLK;
    // The count is tested before the walk advances. The other way round, a sixth connection would
    // be taken from the walk and appear in no block.
    for (SpConCb *cb; count < SP_CKP_CONNS_PER_BLK && (cb = spNextConCb(&rsm.answerPos)) != nullptr;) {
        if (cb->state < SP_CS_DATA || cb->state > SP_CS_RSTB)
            continue;
        SpCkpConnEst r;
        spConRecOf(cb, &r);
        if (spPackConnEst(m, &r) != SP_CKP_OK) {
            SPutMsg(m);
            alarm2("Conn. Block checkpoint failed\n");
            fail("failed during ckpnt msg processing in Prim-Conn state");
            return;
        }
        if (++count == SP_CKP_CONNS_PER_BLK)
            next = r.side0Slr;
    }
    if (spFlushCkpConnBlk(pst, m, next, count) != SP_CKP_OK) {
        alarm2("ERROR: RsmCkpConnBlock: failed to flush buffer\n");
        alarm2("Conn. Block checkpoint failed\n");
        fail("failed during ckpnt msg processing in Prim-Conn state");
        return;
    }
    rsm.ckpWaiting = false;
}

/* ---- the actions */

void noAct() {}
void alarmAct() { stateText("ALARM: %s event was received in %s state"); }
void errorAct() { stateText("ERROR: %s event was received in %s state"); }

// mateState is one half of spCkpActive, so on a primary this switches the outgoing checkpoints on,
// and mateDown switches them off.
void mateUp(U8 next) { spCb.mateState = 1, rsm.state = next; }
void mateDown(U8 next) { spCb.mateState = 0, rsm.state = next; }

void iniIsolHmConn() { mateUp(RSTT_INICONN); }
void priIsolHmConn() { mateUp(RSTT_PRICONN); }
void iniConnHmIsol() { mateDown(RSTT_INIISOL); }
void priConnHmIsol() { mateDown(RSTT_PRIISOL); }
void bakRdyHmIsol() { mateDown(RSTT_BAKISOL); }
// Timers matter only in BACKUP_RESYNC; in BACKUP_ISOLATED each further tick would just raise an
// alarm. bakRdyHmIsol has none to stop, because the last connection block has already stopped all
// three.
void bakRsynHmIsol() { stopAll(), mateDown(RSTT_BAKISOL); }

void iniSnSndn() { setRole(3), rsm.state = RSTT_STNDALN; }
void iniIsolSnPrim() { setRole(2), rsm.state = RSTT_PRIISOL; }
void iniConnSnPrim() { setRole(2), rsm.state = RSTT_PRICONN; }
// Without a mate there is nothing to copy from; the resync begins in bakIsolHmConn when the mate
// connects.
void iniIsolSnBkup() { setRole(1), rsm.state = RSTT_BAKISOL; }

// The move to BACKUP_RESYNC goes ahead even if the ready message cannot be sent: the failure is
// reported, and the BAKRDY timer sends it again until a checkpoint arrives.
void iniConnSnBkup()
{
    spLocalBroadcast(48, 0, 0, 0, 0, 0, 0);
    if (spPkCkpBkupRdy(&spCb.spMatePst) != SP_CKP_OK)
        fail("Backup Ready checkpoint failed");
    timerStart(RSM_TMR_BAKRDY);
    resyncStart();
    alarm2("Backup starting resync");
    spCb.runState = 1;
    spSendLmSta(13, 0, 0, 0, 0, 0);
    rsm.state = RSTT_BAKRSYN;
}

// The role is already backup on each way into BACKUP_ISOLATED, so neither the users nor the layer
// manager are told again. If the ready message fails, no timer starts and the state stays
// BACKUP_ISOLATED.
void bakIsolHmConn()
{
    spCb.mateState = 1;
    spRsmFreeAllCons(); /* the copies may be stale: the resync brings them again */
    if (spPkCkpBkupRdy(&spCb.spMatePst) != SP_CKP_OK) {
        fail("Backup Ready checkpoint failed");
        return;
    }
    timerStart(RSM_TMR_BAKRDY);
    resyncStart();
    alarm2("INFO: Backup starting resync");
    rsm.state = RSTT_BAKRSYN;
}

/* Primary to backup: the users learn it first; what only a primary holds goes (class-1
 * sequence control of the bound users, reassemblies in progress). */
void prim2Bak(U8 next)
{
    spLocalBroadcast(48, 0, 0, 0, 0, 0, 0);
    for (U8 i = 0; spCb.sapList != nullptr && i < spCb.nmbSaps; i++)
        if (spCb.sapList[i] != nullptr && (spCb.sapList[i]->sapStatus & 0x01))
            spDelSCLISap(spCb.sapList[i]->spId);
    for (U8 i = 0; spCb.nSapList != nullptr && i < spCb.nmbNSaps; i++) {
        if (spCb.nSapList[i] != nullptr && !spXUdReleaseAll(spCb.nSapList[i])) {
            alarm2("ERROR: FreeXUdT failed\n");
            fail("failed during Prim-to-Bak transition");
            return;
        }
    }
    // The node's own connections become its copies, which is why priConnSnBkup can go straight to
    // BACKUP_READY without a resync.
    spRsmConsToBackup();
    // Subsystem tests belong to the primary; takeOver starts them again for what is still
    // prohibited.
    forEachRoute([](SpRteCb *r) {
        for (U8 i = 0; i < r->nmbSsns && i < 8; i++)
            spStopSst(&r->ssn[i]);
        spStopSst(&r->sccpMngt);
    });
    // From here on spCkpActive is false, so this node sends no more state changes to its mate.
    spCb.runState = 1;
    spSendLmSta(13, 0, 0, 0, 0, 0);
    rsm.state = next;
}
void priIsolSnBkup() { prim2Bak(RSTT_BAKISOL); }
void priConnSnBkup() { prim2Bak(RSTT_BAKRDY); }

/* Backup to primary: the copies come alive, prohibited subsystems of reachable points are
 * tested, and references given from now on differ from the old primary's. */
void takeOver(U8 next)
{
    SpConWalk w{};
    for (SpConCb *cb; (cb = spNextConCb(&w)) != nullptr;)
        spRsmRestartInact(cb);
    forEachRoute([](SpRteCb *r) {
        // Bit 0x01 of the first entry marks the point as reachable; testing subsystems behind an
        // unreachable one is pointless.
        if (!(r->opc[0].status & 0x01))
            return;
        for (U8 i = 0; i < r->nmbSsns && i < 8; i++)
            if (!(r->ssn[i].status & 0x01))
                spStartSst(&r->ssn[i]);
    });
    // Unsigned addition wraps, so this flips the top bit: 0x00000010 becomes 0x80000010, and
    // 0x90000000 becomes 0x10000000. New references start half the number range away from those
    // the old primary last reported.
    spCb.nextXUdRef += 0x80000000u;
    setRole(2);
    rsm.state = next;
}
void bakIsolSnPrim() { takeOver(RSTT_PRIISOL); }
void bakRdySnPrim() { takeOver(RSTT_PRICONN); }
// An unfinished resync is given up: the node takes over with the copies it has received so far.
void bakRsynSnPrim() { stopAll(), takeOver(RSTT_PRICONN); }

void priConnChkpnt()
{
    switch (rsm.ckp.msgType) {
    case SP_CKP_BKUPRDY: answerBkupRdy(); break;
    case SP_CKP_CONNRSYNC: answerRsync(); break;
    // The message stays marked as waiting, so errHandler adds its own warning to this alarm.
    default: alarm2("ALARM: unexpected type of checkpoint message"); break;
    }
}

void bakRdyChkpnt()
{
    if (!rsm.ckpWaiting) {
        fail("unexpected NULLP in BakRdy_Chkpnt\n");
        return;
    }
    if (!applyState(false))
        alarm2("ALARM: unexpected type of checkpoint message");
    // Also cleared for an unexpected type, such as a late connection block, so the alarm above is
    // not followed by a second warning.
    rsm.ckpWaiting = false;
}

void bakRsynChkpnt()
{
    timerStop(RSM_TMR_BAKRDY); /* the primary has answered */
    if (!rsm.ckpWaiting) {
        fail("unexpected NULLP in BakRsyn_Chkpnt\n");
        return;
    }
    if (applyState(true))
        return;
    if (rsm.ckp.msgType != SP_CKP_CONNBLK) {
        alarm2("ALARM: unexpected type of checkpoint message");
        rsm.ckpWaiting = false;
        return;
    }
    // The reference points into rsm.ckp and stays valid after the flag is cleared, as nothing
    // below writes that message.
    const SpCkpConnBlock &b = rsm.ckp.u.connBlock;
    rsm.ckpWaiting = false;
    timerStop(RSM_TMR_CONRTRV);
    timerStop(RSM_TMR_GAP);
    rsm.nextConn = b.nextIdx;
    for (U8 i = 0; i < b.numConn; i++)
        if (spRsmAllocConCb(&b.connBlk[i]) != 0) /* reported and skipped: the resync goes on */
            alarm2("failed to allocate connection block");
    if (b.nextIdx == SP_CKP_LAST_BLK) {
        alarm2("Backup ready");
        rsm.state = RSTT_BAKRDY;
        return;
    }
    // Paces a long resync. The count is 1 after the first request and grows with each further one,
    // so the 50th block finds it at 50 and a pause of up to one GAP period begins. By then at most
    // 250 connections have been copied.
    if (rsm.rtrvCnt > 49) {
        rsm.rtrvCnt = 0;
        timerStart(RSM_TMR_GAP);
        return;
    }
    // Adding 1 keeps the request above 0, which the primary would take as a new resync and answer
    // from the first connection again.
    if (sendRsync(b.nextIdx + 1)) {
        rsm.rtrvCnt++;
        timerStart(RSM_TMR_CONRTRV);
    }
}

void bakRsynTimer()
{
    // BAKRDY and CONRTRV are left running, so their messages are repeated every period until an
    // answer stops them.
    switch (rsm.tmrType) {
    case RSM_TMR_BAKRDY:
        if (spPkCkpBkupRdy(&spCb.spMatePst) != SP_CKP_OK)
            fail("Backup Ready checkpoint failed");
        break;
    case RSM_TMR_CONRTRV:
        // Before the first block has arrived nextConn is still 0, so the repeat asks for the first
        // block again.
        sendRsync(rsm.nextConn);
        break;
    case RSM_TMR_GAP:
        // Started before the request goes out, so that a request that cannot be sent is repeated
        // by this timer.
        timerStart(RSM_TMR_CONRTRV);
        sendRsync(rsm.nextConn);
        break;
    default:
        alarm2("ALARM: unexpected timer type");
        break;
    }
}

using Action = void (*)();
// Rows follow SpRsmState and columns the event codes, with no empty cell, so procEvent can call
// without a check. noAct marks an event that may come but needs nothing; a checkpoint that meets
// it stays waiting and is warned about. No action leaves STANDALONE.
const Action kMatrix[RSTT_COUNT][E_COUNT] = {
    /* INITIAL_ISOLATED */
    {iniIsolHmConn, noAct, iniSnSndn, iniIsolSnPrim, iniIsolSnBkup, alarmAct, alarmAct, errorAct},
    /* INITIAL_CONNECTED */
    {noAct, iniConnHmIsol, iniSnSndn, iniConnSnPrim, iniConnSnBkup, alarmAct, alarmAct, errorAct},
    /* STANDALONE: final */
    {alarmAct, alarmAct, alarmAct, alarmAct, alarmAct, alarmAct, alarmAct, errorAct},
    /* PRIMARY_ISOLATED */
    {priIsolHmConn, noAct, alarmAct, noAct, priIsolSnBkup, noAct, alarmAct, errorAct},
    /* PRIMARY_CONNECTED */
    {noAct, priConnHmIsol, alarmAct, noAct, priConnSnBkup, priConnChkpnt, alarmAct, errorAct},
    /* BACKUP_ISOLATED */
    {bakIsolHmConn, noAct, alarmAct, bakIsolSnPrim, noAct, noAct, alarmAct, errorAct},
    /* BACKUP_RESYNC */
    {noAct, bakRsynHmIsol, alarmAct, bakRsynSnPrim, noAct, bakRsynChkpnt, bakRsynTimer, errorAct},
    /* BACKUP_READY */
    {noAct, bakRdyHmIsol, alarmAct, bakRdySnPrim, noAct, bakRdyChkpnt, alarmAct, errorAct},
};

// Any event not listed becomes E_UNKNOWN, which is an error in every state.
U8 eventOf(Event ev)
{
    switch (ev) {
    case SP_EV_MATECON: return E_HMCONN;
    case SP_EV_MATEISO: return E_HMISOL;
    case 10: return E_SNSDLN;
    case 8: return E_SNPRIM;
    case 9: return E_SNBKUP;
    case SP_EV_CKP: return E_CHKPNT;
    case SP_EV_RSMTMR: return E_TIMER;
    default: return E_UNKNOWN;
    }
}

void errHandler()
{
    if (rsm.eCode != 0) {
        char t[100];
        rko_snformat(t, sizeof t, "ERROR: %x, %s", rsm.eCode, rsm.msg);
        // Sent directly and not through alarm2, so a failure is reported at every alarm level.
        spSendAlarm(t, SP_ALARM_INFO);
        rsm.eCode = 0;
        rsm.msg[0] = 0;
    }
    if (rsm.ckpWaiting)
        alarm2("WARNING: ckpt msg wasn't processed.\n");
}

// Takes over the buffer: a checkpoint's goes to spUnpkCkpMsg, any other is freed here, and callers
// must not touch it afterwards. A timer event has none.
void procEvent(Event ev, Buffer *m, U8 tmrType)
{
    rsm.eCode = 0;
    rsm.msg[0] = 0;
    rsm.event = eventOf(ev);
    if (rsm.event == E_TIMER) {
        rsm.tmrType = tmrType;
    } else if (rsm.event == E_CHKPNT) {
        // Unpacked into a local first, so a message that cannot be read leaves the stored one and
        // its waiting flag untouched.
        SpCkpMsg in;
        if (spUnpkCkpMsg(&in, m) != SP_CKP_RD_OK) { /* dropped: nothing of it is applied */
            fail("Problems with unpacking");
            errHandler();
            return;
        }
        if (rsm.ckpWaiting)
            alarm2("WARNING: previous ckpt msg wasn't processed, overwritten by new one.\n");
        rsm.ckp = in;
        rsm.ckpWaiting = true;
        m = nullptr;
    }
    if (m != nullptr)
        SPutMsg(m);
    // Traced before the action, so the text names the state the event was received in.
    if (spAlarmLevel() > 2)
        stateText("RSM: %s event in %s state");
    kMatrix[rsm.state][rsm.event]();
    errHandler();
}

} // namespace

void spRsmInit()
{
    memset(&rsm, 0, sizeof rsm);
    rsm.state = RSTT_INIISOL;
    rsm.event = E_UNKNOWN;
    // Forgetting the registrations makes the next timerStart register each handler again.
    for (RsmTimer &t : timers)
        t.installed = t.started = false;
    spCb.runState = 0;
    spCb.mateState = 0;
}

// 0xFF is no timer's number; the type is read only for timer events.
void spRsmProcEvent(Event ev, Buffer *m) { procEvent(ev, m, 0xFF); }

// The handlers are called every period for as long as they are registered, and a tick of a stopped
// timer is dropped here.
S16 spRsmTimerTick(U8 type)
{
    if (type < RSM_TMR_COUNT && timers[type].started)
        procEvent(SP_EV_RSMTMR, nullptr, type);
    return ROK;
}

U8 spRsmState() { return rsm.state; }
bool spRsmTimerStarted(U8 type) { return type < RSM_TMR_COUNT && timers[type].started; }
U32 spRsmRetrieveCount() { return rsm.rtrvCnt; }

void spCkpSglru()
{
    if (spCkpActive())
        spPkCkpSglru(&spCb.spMatePst, spCb.nextXUdRef);
}

void spCkpLocSsn(const SpSapCb *sap)
{
    if (spCkpActive())
        spPkCkpLocSsnUpd(&spCb.spMatePst, sap);
}

// Sends a single route through the same three steps answerBkupRdy uses for all of them. A failure
// is not reported to the caller, whose own state change stands regardless.
void spCkpRoute(const SpRteCb *rte)
{
    if (!spCkpActive())
        return;
    Buffer *m = spInitCkpRoutUpd(&spCb.spMatePst);
    if (m != nullptr && (m = spPkCkpRoutUpd(&spCb.spMatePst, rte, m)) != nullptr)
        spFlushCkpRoutUpd(&spCb.spMatePst, m);
}

// The backup stores sstOpc with the subsystem in remSsnUpd, for the tests it starts on a
// take-over.
void spCkpRemSsn(const SpRteCb *rte, const SpSsnCb *ssn, U32 sstOpc)
{
    if (spCkpActive())
        spPkCkpRemSsnUpd(&spCb.spMatePst, rte, ssn, sstOpc);
}
