// MTP3's frame: registration at module start, initialisation, the activation function's event
// table, backup refusals, destination-queue congestion and the run and mate-link states.

#include "mtp3/sn_lm.h"

#include "rko/fmt.h"
#include "ss7/ss_rt.h"

#include <stdarg.h>
#include <string.h>

SnHooks snHooks;

namespace {

// Unpacking-failure number of the LSN framing.
constexpr ErrCode kLsnUnpk = 12440;

void unpackFailure(ErrCode num, S16 status) { SLogError(ERRCLS_DEBUG, num, status, "Unpacking failure"); }

S16 lsnRequest(Pst *pst, Buffer *mBuf)
{
    SnMngmt m;
    Action action = 0;
    S16 st = pst->event == EVTSNMILSNSTSREQ ? snUnpkMngmtSts(mBuf, &m, &action)
                                            : snUnpkMngmt(mBuf, &m);
    SPutMsg(mBuf);
    if (st != ROK) {
        unpackFailure(kLsnUnpk, st);
        return ROK;
    }
    S16 result = SN_BAD_TYPE;
    Event cfm = static_cast<Event>(pst->event + 1);
    if (pst->event == EVTSNMILSNCFGREQ) {
        result = SnMiLsnCfgReq(pst, &m);
    } else {
        // status, statistics and control: not served by this layer yet
        SLogError(ERRCLS_DEBUG, 12441, pst->event, "MTP3: LSN request not served");
    }
    m.hdr.elmId.elmntInst2 = result;
    snLsnConfirm(pst, cfm, &m);
    return ROK;
}

void congestion(Buffer *mBuf)
{
    U32 owner = 0;
    U8 qid = 0, level = 0;
    S16 st = SUnpkU32(&owner, mBuf);
    if (st == ROK)
        st = SUnpkU8(&qid, mBuf);
    if (st == ROK)
        st = SUnpkU8(&level, mBuf);
    SPutMsg(mBuf);
    if (st != ROK)
        return;
    U16 kind = static_cast<U16>(owner >> 16), n = static_cast<U16>(owner);
    if (kind == 1) {
        SnSapCb *sap = snSapLstPtr != nullptr && n < snCp.spCfg.nmbNSap ? snSapLstPtr[n] : nullptr;
        if (sap == nullptr) {
            snPrintf("Invalid sap ID (%d) in queue congestion notification", n);
            return;
        }
        sap->congPrior = level;
        snPrintf("Sap %d queue is now at cong level %d", sap->spId, level);
    } else if (kind == 2) {
        SnLnkCb *lnk = snLnkLstPtr != nullptr && n < snCp.spCfg.nmbDLSap ? snLnkLstPtr[n] : nullptr;
        if (lnk == nullptr) {
            snPrintf("Invalid link ID (%d) in queue congestion notification", n);
            return;
        }
        snPrintf("Remote Link (%d) congestion level %d", lnk->spId, level);
    }
}

// Bound SAPs in number order, up to the first number that is not configured.
template <typename F> void eachBoundSap(F f)
{
    if (snSapLstPtr == nullptr)
        return;
    for (U16 i = 0; i < snCp.spCfg.nmbNSap; i++) {
        SnSapCb *s = snSapLstPtr[i];
        if (s == nullptr)
            return;
        if (s->state == SAP_BND)
            f(s);
    }
}

void tellSaps(Status status)
{
    eachBoundSap([status](SnSapCb *s) { cmPkSntStaInd(&s->pst, s->suId, 0, 0, status, 0); });
}

template <typename F> void eachLnk(F f)
{
    if (snLnkLstPtr == nullptr)
        return;
    for (U16 i = 0; i < snCp.spCfg.nmbDLSap; i++)
        if (snLnkLstPtr[i] != nullptr)
            f(snLnkLstPtr[i]);
}

bool mateLnk(const SnLnkCb *l) { return l->portType == 1; }

void bindOwnLinks()
{
    eachLnk([](SnLnkCb *l) {
        if (!mateLnk(l))
            snBindLnk(l);
    });
}

void resumeAndBindMateLinks()
{
    eachLnk([](SnLnkCb *l) {
        if (!mateLnk(l))
            return;
        SResumePDQueue(l->dataPst.route);
        SResumePDQueue(l->ctrlPst.route);
        snBindLnk(l);
    });
}

void deactivateMateLinks()
{
    eachLnk([](SnLnkCb *l) {
        if (!mateLnk(l))
            return;
        if (snHooks.deactivateLnk != nullptr)
            snHooks.deactivateLnk(l);
        const S16 stopped[] = {33, 40, 41};
        for (S16 t : stopped)
            snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, t);
    });
}

// Every running timer of MTP3 stopped and every route instance deleted (primary to backup).
void stopAllTimers()
{
    eachLnk([](SnLnkCb *l) {
        snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, -1);
        SnRteInstCb *inst = nullptr;
        for (;;) {
            snFindRteInst(&snRteInstCp, &inst, static_cast<Dpc>(l->suId), 0, 0, 0, 0, SN_KS_CUR);
            if (inst == nullptr)
                break;
            snDelRteInst(&snRteInstCp, inst);
        }
    });
    HshLstCp &l = snRteCp.dpc;
    for (U16 b = 0; l.hl != nullptr && b < l.size; b++)
        for (LstEnt *e = l.hl[b].next; e != &l.hl[b]; e = e->next) {
            SnRteCb *r = reinterpret_cast<SnRteCb *>(reinterpret_cast<U8 *>(e) - l.offset);
            snStopTmr(SN_TQ_RTE, r->timer, SN_RTE_TIMERS, -1);
        }
    snStopTmr(SN_TQ_SP, snCp.timer, SN_SP_TMRS, -1);
}

void tellCheckpoint(U8 event)
{
    if (snHooks.manageCheckpoint != nullptr)
        snHooks.manageCheckpoint(event);
}

void runState(U8 event)
{
    U8 &ha = snCp.haState;
    switch (event) {
    case 209:
        snPrintf("MTP3 now Starting");
        return;
    case 210:
        if (ha == SN_HA_STANDALONE) {
            snPrintf("Cannot switch from STANDALONE to BACKUP mode");
            return;
        }
        snPrintf("MTP3 now Backup");
        if (ha == SN_HA_PRIMARY)
            stopAllTimers();
        ha = SN_HA_BACKUP;
        tellSaps(SN_STA_BACKUP);
        tellCheckpoint(event);
        return;
    case 211:
        if (ha == SN_HA_STANDALONE) {
            snPrintf("Cannot switch from STANDALONE to PRIMARY mode");
            return;
        }
        snPrintf("MTP3 now Primary");
        ha = SN_HA_PRIMARY;
        bindOwnLinks();
        if (snCp.isolated)
            deactivateMateLinks();
        else
            resumeAndBindMateLinks();
        tellSaps(SN_STA_PRIMARY);
        if (snHooks.checkOnPrimary != nullptr)
            snHooks.checkOnPrimary();
        tellCheckpoint(event);
        return;
    case 212:
        if (ha == SN_HA_PRIMARY || ha == SN_HA_BACKUP) {
            snPrintf("Cannot switch from PRIMARY/BACKUP to STANDALONE mode");
            return;
        }
        snPrintf("MTP3 now Stand-alone");
        ha = SN_HA_STANDALONE;
        bindOwnLinks();
        tellSaps(SN_STA_STANDALONE);
        return;
    case 213:
        snPrintf("MTP3 Shutdown");
        return;
    case 217:
        snPrintf("MTP3 Connected");
        snCp.isolated = 0;
        if (ha == SN_HA_PRIMARY)
            resumeAndBindMateLinks();
        tellCheckpoint(event);
        return;
    case 218:
        snPrintf("MTP3 Isolated");
        snCp.isolated = 1;
        if (ha == SN_HA_PRIMARY)
            deactivateMateLinks();
        tellCheckpoint(event);
        return;
    default:
        return;
    }
}

S16 backupRefusal(Buffer *mBuf, const char *what)
{
    snPrintf("This MTP3 is the BACKUP.  %s request denied", what);
    SPutMsg(mBuf);
    return RFAILED;
}

S16 unknownEvent(Pst *pst, Buffer *mBuf)
{
    snPrintf("Invalid task event (%d)", pst->event);
    SPutMsg(mBuf);
    snGenStaMngmt(1, 0, 0, 0, SN_EVT_BADEVT);
    return RFAILED;
}

bool otherPart(Event e)
{
    switch (e) {
    case 4: case 8: case 24: case 40: case 56:                                   // SNT
    case 5: case 9: case 13: case 17: case 18: case 21: case 22: case 41: case 42: // SDT
    case 121: case 122:
    case EVTSNCHKPT:
        return true;
    default:
        return false;
    }
}

// A bind or unbind request on any selector but 0 carries no readable fields: it is an
// unpacking failure, and nothing acts on ids that were never set.
S16 otherPartEvent(Pst *pst, Buffer *mBuf)
{
    if ((pst->event == 4 || pst->event == 8) && pst->selector != 0) {
        SPutMsg(mBuf);
        unpackFailure(pst->event == 4 ? 12398 : 12400, pst->selector);
        return ROK;
    }
    if (snHooks.event != nullptr)
        return snHooks.event(pst, mBuf);
    SLogError(ERRCLS_DEBUG, 12442, pst->event, "MTP3: event has no procedure");
    SPutMsg(mBuf);
    return ROK;
}

} // namespace

void snPrintf(const char *fmt, ...)
{
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(line, sizeof line, fmt, ap);
    va_end(ap);
    SPrint(line);
}

const char *snEmsg(U32 errcode)
{
    return errcode == ESN_INTERNAL ? "MTP3 Internal Error [%d]\n" : nullptr;
}

S16 snRegister(Inst board)
{
    SPrint("Registering MTP Layer 3\n");
    S16 st = SRegInit(ENTSN, board, snActvInit);
    if (st != ROK)
        SError(0, st);
    st = SRegTsk(ENTSN, board, 0x101, 0, snActvTskNew);
    if (st != ROK)
        SError(0, st);
    memset(&snCp, 0, sizeof snCp);
    return ROK;
}

void snReady()
{
    SPrint("MTP3: Ready...\n");
    snCp.snCpCbId = SN_ID_SPT;
    snCp.isolated = 1;
    snCp.haState = SN_HA_STARTED;
}

S16 snActvInit(Ent ent, Inst inst, Region region, Reason reason)
{
    memset(&snInit, 0, sizeof snInit);
    snInit.ent = ent;
    snInit.inst = inst;
    snInit.region = region;
    snInit.pool = 0;
    snInit.reason = reason;
    snInit.usta = 1;
    snInit.procId = SFndProcId();
    snLnkLstPtr = nullptr;
    snSapLstPtr = nullptr;
    snTqReset();
    snCfgInit();
    return ROK;
}

S16 snActvTskNew(Pst *pst, Buffer *mBuf)
{
    Event e = pst->event;
    if (mBuf == nullptr) {
        // the runtime's run-state and mate-link events come without a message
        if ((e >= 209 && e <= 213) || e == 217 || e == 218) {
            runState(e);
            return ROK;
        }
        return unknownEvent(pst, mBuf);
    }
    bool backup = snCp.haState == SN_HA_BACKUP;
    switch (e) {
    case 24:
        if (backup)
            return backupRefusal(mBuf, "Data");
        return otherPartEvent(pst, mBuf);
    case 40:
        if (backup)
            return backupRefusal(mBuf, "Flow control");
        return otherPartEvent(pst, mBuf);
    case EVTSNMILSNCNTRLREQ:
        if (backup)
            return backupRefusal(mBuf, "Control");
        return lsnRequest(pst, mBuf);
    case EVTSNMILSNCFGREQ:
    case EVTSNMILSNSTAREQ:
    case EVTSNMILSNSTSREQ:
        return lsnRequest(pst, mBuf);
    case EVTSSCONG:
        congestion(mBuf);
        return ROK;
    case EVTSSPOOLDEP:
        SPutMsg(mBuf);
        SPrint("MTP3: Unexpected Pool Depletion Event!");
        return ROK;
    default:
        if (otherPart(e))
            return otherPartEvent(pst, mBuf);
        return unknownEvent(pst, mBuf);
    }
}
