// MTP3's frame: registration at module start, initialisation, the activation function's event
// table, backup refusals, destination-queue congestion and the run and mate-link states.

#include "mtp3/sn_lm.h"
#include "mtp3/sn_lmind.h"
#include "mtp3/sn_mgmt_ctl.h"
#include "mtp3/sn_proc.h"
#include "mtp3/sn_ui.h"

#include "rko/fmt.h"
#include "ss7/ss_rt.h"

#include <stdarg.h>
#include <string.h>

// Takes MTP3 from registration to running and sorts the events delivered to its task. snRegister
// gives the runtime snActvInit and snActvTskNew; snReady then puts the board in the started state.
// snActvTskNew sends events without a message to runState, and the others to the management,
// congestion or user paths, which reach the rest of MTP3 largely through snHooks. The role in
// snCp.haState and the flag snCp.isolated are shared: runState changes them, and they decide which
// requests are refused and whether mate links are bound. snRegister zeroes snCp, so it has to come
// before anything that fills it.
SnHooks snHooks;

namespace {

// Unpacking-failure number of the LSN framing.
constexpr ErrCode kLsnUnpk = 12440;

void unpackFailure(ErrCode num, S16 status) { SLogError(ERRCLS_DEBUG, num, status, "Unpacking failure"); }

// Unpacks a layer management request, runs its handler and sends the confirm. A request that can't
// be unpacked is logged and gets no confirm, since there is no header to answer with.
S16 lsnRequest(Pst *pst, Buffer *mBuf)
{
    SnMngmt m;
    Action action = 0;
    S16 st = pst->event == EVTSNMILSNSTSREQ ? snUnpkMngmtSts(mBuf, &m, &action)
                                            : snUnpkMngmt(mBuf, &m);
    // Freed here once for both outcomes. From this point on the handlers work on the unpacked copy
    // in m.
    SPutMsg(mBuf);
    if (st != ROK) {
        unpackFailure(kLsnUnpk, st);
        return ROK;
    }
    S16 result = SN_BAD_TYPE;
    // Relies on each confirm event being numbered one above its request.
    Event cfm = static_cast<Event>(pst->event + 1);
    if (pst->event == EVTSNMILSNCFGREQ)
        result = SnMiLsnCfgReq(pst, &m);
    else if (pst->event == EVTSNMILSNCNTRLREQ)
        result = SnMiLsnCntrlReq(pst, &m);
    else if (pst->event == EVTSNMILSNSTAREQ)
        result = SnMiLsnStaReq(pst, &m);
    else
        result = SnMiLsnStsReq(pst, action, &m);
    // The handler's result goes back in the header of the same structure, so the confirm also
    // carries whatever the handler filled in.
    m.hdr.elmId.elmntInst2 = result;
    snLsnConfirm(pst, cfm, &m);
    return ROK;
}

// Reads an owner word, a queue id and a level. A SAP's level is stored, a link's is only printed,
// and other owner kinds are ignored. A message that is too short is freed and dropped without a
// log entry.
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
    // The upper half of the owner word is the kind, the lower half the index: 0x00010003 gives
    // kind 1, SAP 3, and 0x00020005 gives kind 2, link 5.
    U16 kind = static_cast<U16>(owner >> 16), n = static_cast<U16>(owner);
    if (kind == 1) {
        // The index comes from the message, so it is checked against the configured size before
        // the list is read. The list pointer itself is null after snActvInit.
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
    // Both point codes go as 0 because the status concerns this MTP3 as a whole, not one
    // destination.
    eachBoundSap([status](SnSapCb *s) { cmPkSntStaInd(&s->pst, s->suId, 0, 0, status, 0); });
}

// A new primary's users learn which destinations of their variant they can reach.
void resumeReachable()
{
    HshLstCp &l = snRteCp.dpc;
    eachBoundSap([&l](SnSapCb *s) {
        // Each bucket is a ring whose head is hl[b] itself, so the walk ends on coming back to the
        // head, and an empty bucket ends at once.
        for (U16 b = 0; l.hl != nullptr && b < l.size; b++)
            for (LstEnt *e = l.hl[b].next; e != &l.hl[b]; e = e->next) {
                // The list entry sits inside the route block, l.offset bytes from its start. With
                // an offset of 16, an entry at 0x1010 belongs to the route at 0x1000.
                SnRteCb *r = reinterpret_cast<SnRteCb *>(reinterpret_cast<U8 *>(e) - l.offset);
                if (r->key.dir == SN_DIR_REMOTE && r->state == 1 && r->swtchType == s->lnkType)
                    cmPkSntStaInd(&s->pst, s->suId, r->key.dpc, r->key.opc, SN_STA_RESUME,
                                  snCp.spCfg.opcRouting);
            }
    });
}

// Unlike eachBoundSap, this passes over gaps in the numbering and goes on to the end of the list.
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
        // Data and control have separate addresses and so may use different routes; both queues
        // are resumed before the link is bound.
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
        // These three are stopped whether or not the hook is installed; the link's other timers
        // are left alone.
        const S16 stopped[] = {33, 40, 41};
        for (S16 t : stopped)
            snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, t);
    });
}

// Every running timer of MTP3 stopped and every route instance deleted (primary to backup).
void stopAllTimers()
{
    eachLnk([](SnLnkCb *l) {
        // Passing -1 as the timer number covers the whole timer array, where deactivateMateLinks
        // names single timers.
        snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, -1);
        SnRteInstCb *inst = nullptr;
        for (;;) {
            // The search key is the same on each round, so the loop ends only because snDelRteInst
            // takes the found instance out of the table.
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

// Carries out a role or mate-link event. Stand-alone excludes the other two roles: it can't change
// to primary or backup, nor they to it, while primary and backup may swap. A refused change
// returns before anything is altered.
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
        // Tested before haState is overwritten, because only a board leaving the primary role has
        // its timers stopped here.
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
        // snReady sets isolated to 1, so a board made primary before event 217 arrives deactivates
        // its mate links. Event 217 binds them later.
        if (snCp.isolated)
            deactivateMateLinks();
        else
            resumeAndBindMateLinks();
        // Users hear of the new role first and then get the resume for each reachable destination.
        tellSaps(SN_STA_PRIMARY);
        resumeReachable();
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
        // Mate links are not bound in this role, and no checkpoint event is raised.
        bindOwnLinks();
        tellSaps(SN_STA_STANDALONE);
        return;
    case 213:
        snPrintf("MTP3 Shutdown");
        return;
    case 217:
        snPrintf("MTP3 Connected");
        // The flag is recorded in every role, so that a later change to primary picks the right
        // branch. The links themselves are touched only when already primary.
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

// Frees the message and fails the call; the requester gets no confirm, not even for a control
// request.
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

bool handedOver(Event e)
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

// Takes over the message it is given. Callers that have already freed theirs pass null, so the
// same buffer is not released twice.
S16 noProcedure(Pst *pst, Buffer *mBuf)
{
    SLogError(ERRCLS_DEBUG, 12442, pst->event, "MTP3: event has no procedure");
    SPutMsg(mBuf);
    return ROK;
}

// Fields off the front of a message in wire order, the first missing one remembered with its
// unpacking number.
struct Fields {
    Buffer *m;
    // 0 means no failure, so unpacking numbers must be non-zero. Setting this before the first
    // take makes the later ones do nothing, which is how userRequest rejects a selector.
    ErrCode failed = 0;
    S16 status = ROK;
    template <typename T, typename F> void take(T *v, F unpk, ErrCode num)
    {
        // After a failure the remaining targets keep the values the caller gave them.
        if (failed != 0)
            return;
        S16 st = unpk(v, m);
        if (st != ROK) {
            failed = num;
            status = st;
        }
    }
    void u8(U8 *v, ErrCode n) { take(v, SUnpkU8, n); }
    void s16(S16 *v, ErrCode n) { take(v, SUnpkS16, n); }
    void u16(U16 *v, ErrCode n) { take(v, SUnpkU16, n); }
    void u32(U32 *v, ErrCode n) { take(v, SUnpkU32, n); }
    // a failure frees the message and is logged
    bool ok()
    {
        if (failed == 0)
            return true;
        SPutMsg(m);
        unpackFailure(failed, status);
        return false;
    }
};

// The user requests. A bind or unbind request on any selector but 0 carries no readable
// fields: an unpacking failure, so that nothing acts on ids never set.
S16 userRequest(Pst *pst, Buffer *mBuf)
{
    // When ok() returns false the message is already freed. When it returns true the case still
    // owns it and must free it or pass it on.
    Fields f{mBuf};
    switch (pst->event) {
    case 4: {
        SrvInfo sio = 0;
        SpId spId = 0;
        SuId suId = 0;
        if (pst->selector != 0)
            f.failed = 12398;
        f.u8(&sio, 12398);
        f.s16(&spId, 12399);
        f.s16(&suId, 12400);
        if (!f.ok())
            return ROK;
        SPutMsg(mBuf);
        if (snHooks.bndReq == nullptr)
            return noProcedure(pst, nullptr);
        return snHooks.bndReq(pst, suId, spId, sio);
    }
    case 8: {
        SuId suId = 0;
        if (pst->selector != 0)
            f.failed = 12400;
        f.s16(&suId, 12400);
        if (!f.ok())
            return ROK;
        SPutMsg(mBuf);
        if (snHooks.ubndReq == nullptr)
            return noProcedure(pst, nullptr);
        return snHooks.ubndReq(pst, suId);
    }
    case 24: {
        SpId spId = 0;
        Dpc cg = 0, cd = 0;
        U8 sio = 0, sls = 0, prior = 0;
        f.s16(&spId, 12412);
        f.u32(&cg, 12413);
        f.u32(&cd, 12414);
        f.u8(&sio, 12415);
        f.u8(&sls, 12416);
        f.u8(&prior, 12417);
        if (!f.ok())
            return ROK;
        // The message is not freed in this case: with the six fields taken off, what remains is
        // the user data, and it passes to the hook or to noProcedure.
        if (snHooks.udatReq == nullptr)
            return noProcedure(pst, mBuf);
        return snHooks.udatReq(pst, spId, cg, cd, sio, sls, prior, mBuf); // the user data
    }
    case 40: {
        SpId spId = 0;
        Action action = 0;
        f.s16(&spId, 12418);
        f.s16(&action, 12419);
        if (!f.ok())
            return ROK;
        SPutMsg(mBuf);
        if (snHooks.flcReq == nullptr)
            return noProcedure(pst, nullptr);
        return snHooks.flcReq(pst, spId, action);
    }
    default: { // 56: no field checks, a missing field reads as 0
        SpId spId = 0;
        U8 on = 0;
        SUnpkS16(&spId, mBuf);
        SUnpkU8(&on, mBuf);
        SPutMsg(mBuf);
        return SnUiSntXStaReq(pst, spId, on);
    }
    }
}

S16 checkpointItem(Buffer *mBuf)
{
    Fields f{mBuf};
    U8 type = 0, prop = 0;
    U16 version = 0;
    U32 number = 0, value = 0, dpc = 0, opc = 0;
    f.u8(&type, 12421);
    f.u8(&prop, 12421);
    // The version is not passed on, but it must be taken off to reach the fields behind it.
    f.u16(&version, 12421);
    f.u32(&number, 12421);
    f.u32(&value, 12421);
    f.u32(&dpc, 12421);
    f.u32(&opc, 12421);
    if (!f.ok())
        return ROK;
    SPutMsg(mBuf);
    if (snHooks.rcvCheckpoint != nullptr)
        snHooks.rcvCheckpoint(type, prop, number, value, dpc, opc);
    else
        SLogError(ERRCLS_DEBUG, 12442, EVTSNCHKPT, "MTP3: event has no procedure");
    return ROK;
}

// The five user requests and the checkpoint item are unpacked here; other events go to the event
// hook with their message still packed.
S16 handOver(Pst *pst, Buffer *mBuf)
{
    switch (pst->event) {
    case 4:
    case 8:
    case 24:
    case 40:
    case 56:
        return userRequest(pst, mBuf);
    case EVTSNCHKPT:
        return checkpointItem(mBuf);
    default:
        if (snHooks.event != nullptr)
            return snHooks.event(pst, mBuf);
        return noProcedure(pst, mBuf);
    }
}

} // namespace

S16 SnUiSntXStaReq(Pst *, SpId spId, U8 on)
{
    // spId is signed, so the lower bound needs its own test. An id outside the list or without a
    // SAP is logged and still returns ROK.
    SnSapCb *sap = snSapLstPtr != nullptr && spId >= 0 && spId < snCp.spCfg.nmbNSap
                       ? snSapLstPtr[spId]
                       : nullptr;
    if (sap == nullptr) {
        SError(12005, spId);
        return ROK;
    }
    // Stored as 0 or 1 whatever the request holds: 7 becomes 1.
    sap->xStaInd = on != 0 ? 1 : 0;
    return ROK;
}

void snPrintf(const char *fmt, ...)
{
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(line, sizeof line, fmt, ap);
    va_end(ap);
    SPrint(line);
}

// Returns null for codes other than ESN_INTERNAL, so the caller must check before using the result
// as a format.
const char *snEmsg(U32 errcode)
{
    return errcode == ESN_INTERNAL ? "MTP3 Internal Error [%d]\n" : nullptr;
}

S16 snRegister(Inst board)
{
    SPrint("Registering MTP Layer 3\n");
    // A failed registration is logged and the start goes on; the function returns ROK in any case.
    S16 st = SRegInit(ENTSN, board, snActvInit);
    if (st != ROK)
        SError(0, st);
    st = SRegTsk(ENTSN, board, 0x101, 0, snActvTskNew);
    if (st != ROK)
        SError(0, st);
    memset(&snCp, 0, sizeof snCp);
    snUiInstall();
    snProcInstall();
    snLmIndInstall();
    return ROK;
}

void snReady()
{
    SPrint("MTP3: Ready...\n");
    snCp.snCpCbId = SN_ID_SPT;
    snCp.isolated = 1;
    // Neither stand-alone, primary nor backup, so runState accepts whichever role event comes
    // first.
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
    // The walks over links and SAPs, and the congestion handler, take a null list as not
    // configured yet.
    snLnkLstPtr = nullptr;
    snSapLstPtr = nullptr;
    snTqReset();
    snCfgInit();
    return ROK;
}

// The presence of a message is tested first: 211 without one is a role change, while 211 with one
// is an unknown event.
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
    // As backup only data, flow control and control requests are refused; bind, unbind,
    // configuration, status and statistics requests are still served.
    bool backup = snCp.haState == SN_HA_BACKUP;
    switch (e) {
    case 24:
        if (backup)
            return backupRefusal(mBuf, "Data");
        return handOver(pst, mBuf);
    case 40:
        if (backup)
            return backupRefusal(mBuf, "Flow control");
        return handOver(pst, mBuf);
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
        // This check keeps unlisted events away from the event hook, to which handOver would
        // otherwise pass any number it doesn't know.
        if (handedOver(e))
            return handOver(pst, mBuf);
        return unknownEvent(pst, mBuf);
    }
}
