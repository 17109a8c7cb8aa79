// Checkpoints from the mate MTP3 and the resynchronisation exchange. A primary answers a
// backup's request with the link batch, the link-set batch and the route batches, one batch
// per continue; the resynchronisation timer repeats whatever was lost on either side.

#include "mtp3/sn_chkpt_rx.h"

#include "mtp3/sn_codec.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_tmp.h"
#include "mtp3/sn_tmrev.h"

// Applies checkpointed link, link-set and route state on the backup and drives the batch sequence
// on both boards. Received messages enter through snRcvCheckpoint, which passes items to lnkItem,
// setState, setXfer or rteItem and advances the exchange on control types. Outgoing batches go
// through snCheckpointAll, which records the batch in lastType and lastIndex so that t45 can
// repeat it. snChkPtInstall connects the entry points and the timer handler.
U32 snChkPtDropped;

namespace {

// These values travel in the messages, so both boards must agree on them. They run from 1, which
// makes kPTfp 8 and kPTfr 9. kPState serves links, link sets and routes alike; the message type
// tells which is meant.
enum { kPState = 1, kPLocBlk, kPRemBlk, kPInh, kPLocInh, kPRmtInh, kPDis, kPTfp, kPTfr };
constexpr U16 kAlrmPause = 52, kAlrmResume = 53;
constexpr U8 kBatchLnk = 1, kBatchSet = 2, kBatchRte = 3;

// On the primary this is the last batch sent, on the backup the last batch acknowledged. Zero
// means no batch yet, which is why the batch numbers start at 1.
U8 lastType;
U16 lastIndex;

void send(U8 type, U8 prop, U32 number, U32 value = 0, U32 dpc = 0, U32 opc = 0)
{
    snSendCheckpoint(type, prop, number, value, dpc, opc);
}
void startT45() { snStartTmr(SN_TQ_SP, snCp.timer, SN_SP_TMRS, 0, SN_TMR_RESYNC, &snCp.spCfg.tmr.tResync); }
void stopT45() { snStopTmr(SN_TQ_SP, snCp.timer, SN_SP_TMRS, SN_TMR_RESYNC); }
bool primary() { return snCp.haState == SN_HA_PRIMARY; }
bool backup() { return snCp.haState == SN_HA_BACKUP; }

void drop(const char *why, U32 v)
{
    snChkPtDropped++;
    snPrintf(why, v);
}

SnLnkSetCb *block(U16 setId, U16 idx)
{
    SnLnkSetCb *b = nullptr;
    snFindLnkSet(&snLnkSetCp, &b, 0, 0, setId, idx, SN_KS_SET);
    return b;
}

// Visits every route in the DPC hash table, passing its bucket number along. Each bucket is a
// circular list closed by its head, and the route is found by subtracting the entry's offset
// within it.
template <typename F> void eachRte(F f)
{
    HshLstCp &l = snRteCp.dpc;
    for (U16 b = 0; l.hl != nullptr && b < l.size; b++)
        for (LstEnt *e = l.hl[b].next; e != &l.hl[b];) {
            // Fetched before the call, so f may unlink the entry it is given.
            LstEnt *next = e->next;
            f(reinterpret_cast<SnRteCb *>(reinterpret_cast<U8 *>(e) - l.offset), b);
            e = next;
        }
}

// One blocking flag from the mate; `blkd` follows the pair.
void blocking(SnLnkCb *l, Bool &flag, const Bool &other, U32 v)
{
    if (v == 1 && !flag) {
        flag = 1;
        l->blkd = 1;
    } else if (v == 0 && flag) {
        flag = 0;
        // With both flags set, clearing one leaves blkd at 1; only clearing the second brings it
        // to 0.
        if (!other)
            l->blkd = 0;
    }
}

// One inhibit flag from the mate; `inhbt` follows the pair.
void inhibit(SnLnkCb *l, Bool &flag, const Bool &other, U32 v)
{
    if (v == 1 && !flag) {
        flag = 1;
        l->inhbt = 1;
    } else if (v == 0 && flag) {
        flag = 0;
        if (!other) {
            l->inhbt = 0;
            l->T13Flg = 0;
        }
    }
}

void lnkItem(U8 prop, U32 n, U32 v)
{
    SnLnkCb *l = n < snCp.spCfg.nmbDLSap && snLnkLstPtr != nullptr ? snLnkLstPtr[n] : nullptr;
    if (l == nullptr)
        return drop("Bad link number (%d) in ChkPt msg", n);
    // Checked before the link is touched, so an item for a link without a set changes nothing.
    SnLnkSetCb *set = block(l->key.lnkSetId, 0);
    if (set == nullptr)
        return drop("Linkset not found for checkpointed link (%d)", n);
    switch (prop) {
    case kPState:
        if (v <= LNK_UNBND)
            l->state = static_cast<U8>(v);
        break;
    case kPLocBlk:
        blocking(l, l->locBlkd, l->remBlkd, v);
        break;
    case kPRemBlk:
        blocking(l, l->remBlkd, l->locBlkd, v);
        break;
    case kPInh:
        if (v == 1) {
            l->inhbt = 1;
        } else if (v == 0 && l->inhbt) {
            // The combined property clears both sides' flags at once, unlike the local and remote
            // ones, which clear inhbt only when the other flag is also down.
            l->inhbt = l->locInhbt = l->rmtInhbt = 0;
            l->T13Flg = 0;
        }
        break;
    case kPLocInh:
        inhibit(l, l->locInhbt, l->rmtInhbt, v);
        break;
    case kPRmtInh:
        inhibit(l, l->rmtInhbt, l->locInhbt, v);
        break;
    case kPDis:
        if (v <= 1)
            l->dis = static_cast<Bool>(v);
        // Returns past the recount below.
        return;
    default:
        return drop("Unknown link property (%d) checkpointed", prop);
    }
    // A set can have several blocks, each found by its index, and each recounts its active links
    // after the change.
    for (U16 i = 0; (set = block(l->key.lnkSetId, i)) != nullptr; i++)
        SetNmbActLnks(set);
}

// the link set's availability: its routes gain or lose an active link set
void setState(U16 setId, U32 v)
{
    if (v > 1)
        return;
    for (U16 i = 0;; i++) {
        SnLnkSetCb *b = block(setId, i);
        if (b == nullptr)
            return;
        // Skipping unchanged blocks also keeps the route counts right when a batch is repeated,
        // since a second pass would otherwise count the same set twice.
        if (b->state == v || (v == 0 && (b->tfpFlg || b->tfrFlg)))
            continue; // unchanged, or a prohibited or restricted set that stays out of use
        b->state = static_cast<U8>(v);
        U16 cmb = b->key.cmbLnkSetId;
        eachRte([&](SnRteCb *r, U16) {
            if (r->key.cmbLnkSetId != cmb)
                return;
            // The test against zero keeps the count from going below it.
            if (v == 1 && r->nmbActvLnkSets > 0)
                r->nmbActvLnkSets--;
            else if (v == 0)
                r->nmbActvLnkSets++;
        });
    }
}

// TFP (property 8) or TFR (9) state learnt over a link set: route management runs as if the
// message had come in on the set's first link
void setXfer(U8 prop, U16 setId, U32 v, Dpc dpc, Dpc opc)
{
    const char *what = prop == kPTfp ? "TFP" : "TFR";
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    // Only a restriction justifies a temporary destination; a value of 0 for an unknown route
    // falls through to the drop below.
    if (r == nullptr && v != 0) {
        // a member of a cluster route that the primary keeps as a temporary destination
        SnRteCb *cl = nullptr;
        snFindPartialRoute(&snRteCp, &cl, dpc, opc, SN_DIR_REMOTE);
        if (cl != nullptr)
            snCreateTempDest(&snRteCp, &snLnkSetCp, cl, &r, dpc);
    }
    if (r == nullptr) {
        // Counted by hand because drop passes a single value and this message needs two.
        snChkPtDropped++;
        snPrintf("No route for DPC (%x) in %s ChkPt msg", dpc, what);
        return;
    }
    // The same link set may have blocks in several combined sets, so the one belonging to this
    // route's combined set is wanted.
    SnLnkSetCb *b = nullptr;
    for (U16 i = 0; (b = block(setId, i)) != nullptr; i++)
        if (b->key.cmbLnkSetId == r->key.cmbLnkSetId)
            break;
    if (b == nullptr)
        return drop("Bad linkset number (%d) in ChkPt msg", setId);
    U8 &stored = prop == kPTfp ? b->tfpFlg : b->tfrFlg;
    // The upper bound also protects the index into kEv, which has three columns: 0 allows, 1
    // prohibits or restricts, 2 is the cluster form.
    if (stored == v || v > 2)
        return;
    SnLnkCb *first = nullptr;
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap && first == nullptr; i++)
        if (snLnkLstPtr[i] != nullptr && snLnkLstPtr[i]->key.lnkSetId == setId)
            first = snLnkLstPtr[i];
    if (first == nullptr)
        return drop("Bad linkset number (%d) in ChkPt msg", setId);
    static const U8 kEv[2][3] = {{SN_ROUT_TXALLOW, SN_ROUT_TXPROHIB, SN_ROUT_CLPROHIB},
                                 {SN_ROUT_TXALLOW, SN_ROUT_TXRESTRICT, SN_ROUT_CLRESTRICT}};
    U8 e = kEv[prop == kPTfp ? 0 : 1][v];
    PduHdr h{};
    h.si = SN_SI_SNM;
    h.ssf = first->ssf;
    // The label is that of an incoming message, so the link's own point code is the destination
    // and the adjacent one the origin.
    h.dpc = first->opc;
    h.opc = first->adjDpc;
    h.sls = first->lnkTstSLC;
    SnRxMsg m{&h, nullptr}; // the label the mate's message had: the link toward its originator
    if (snTrafOps.rout[e] != nullptr)
        snTrafOps.rout[e](first, dpc, &m);
}

void rteItem(U8 prop, Dpc dpc, U32 v, Dpc opc)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (r == nullptr)
        return drop("No route for (%x) in ChkPt msg", dpc);
    if (prop != kPState)
        return drop("Unknown route property (%d) checkpointed", prop);
    // Users and management hear of a route only when its state really changes, so a repeated batch
    // raises no second indication.
    if (v > 1 || r->state == v)
        return;
    r->state = static_cast<U8>(v);
    snUsersStaInd(dpc, opc, v ? SN_STA_RESUME : SN_STA_PAUSE, 0);
    snGenStaMngmt(SN_ELM_RTE, 0, dpc, opc, v ? kAlrmResume : kAlrmPause);
}

void lnkBatch()
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *l = snLnkLstPtr[i];
        if (l == nullptr)
            continue;
        const U32 v[][2] = {{kPState, l->state},     {kPDis, l->dis},
                            {kPLocInh, l->locInhbt}, {kPRmtInh, l->rmtInhbt},
                            {kPLocBlk, l->locBlkd},  {kPRemBlk, l->remBlkd}};
        for (auto &p : v)
            send(CHKPT_LNK, static_cast<U8>(p[0]), i, p[1]);
    }
    send(CHKPT_BATCH_END, kBatchLnk, 0);
}

void setBatch()
{
    // Set numbers start at 1, and the first one without a block ends the batch.
    for (U16 n = 1; n <= snCp.spCfg.nmbLnkSets; n++) {
        SnLnkSetCb *b = block(n, 0);
        if (b == nullptr)
            break;
        send(CHKPT_LNKSET, kPState, n, b->state);
    }
    send(CHKPT_BATCH_END, kBatchSet, 0);
}

// Sends the routes in buckets from up to, but not including, to. That end value goes out in the
// batch end, comes back in the backup's continue and becomes the next from, so the primary needs
// no cursor of its own. Once to reaches SN_BUCKETS, the resync end is sent instead.
void rteBatch(U16 from)
{
    U16 to = static_cast<U16>(from + SN_CHKPT_BUCKETS);
    if (to > SN_BUCKETS)
        to = SN_BUCKETS;
    eachRte([&](SnRteCb *r, U16 bucket) {
        if (bucket < from || bucket >= to)
            return;
        if (r->key.dir == SN_DIR_REMOTE)
            send(CHKPT_RTE, kPState, r->key.dpc, r->state, 0, r->key.opc);
        // the blocks of its combined link set by priority, then index; an empty level ends it
        for (U16 pri = 0; pri < 256; pri++) {
            SnLnkSetCb *b = nullptr;
            U16 i = 0;
            for (;; i++) {
                snFindLnkSet(&snLnkSetCp, &b, r->key.cmbLnkSetId, static_cast<U8>(pri), 0, i,
                             SN_KS_CMB);
                if (b == nullptr)
                    break;
                send(CHKPT_LNKSET, kPTfp, b->key.lnkSetId, b->tfpFlg, r->key.dpc, r->key.opc);
                send(CHKPT_LNKSET, kPTfr, b->key.lnkSetId, b->tfrFlg, r->key.dpc, r->key.opc);
            }
            if (i == 0)
                break;
        }
    });
    if (to >= SN_BUCKETS)
        send(CHKPT_RESYNC_END, 0, 0);
    else
        send(CHKPT_BATCH_END, kBatchRte, to);
}

void request()
{
    send(CHKPT_RESYNC_REQ, 0, 0);
    // Forgets any earlier exchange, so that a timeout repeats the request and not an old continue.
    lastType = 0;
    lastIndex = 0;
    stopT45();
    startT45();
}

// Each role repeats its own last message: the primary its batch, the backup its continue, or the
// request if no batch has ended yet. In any other role the timer is not started again.
void t45(PTR, S16)
{
    if (primary()) {
        snPrintf("Re-starting Resync timer on primary");
        snCheckpointAll(lastType, lastIndex);
    } else if (backup()) {
        snPrintf("Re-starting Resync timer on backup");
        if (lastType != 0)
            send(CHKPT_CONTINUE, lastType, lastIndex);
        else
            send(CHKPT_RESYNC_REQ, 0, 0);
    } else {
        return;
    }
    startT45();
}

} // namespace

void snCheckpointAll(U8 type, U16 index)
{
    lastType = type;
    lastIndex = index;
    if (type == kBatchLnk)
        lnkBatch();
    else if (type == kBatchSet)
        setBatch();
    else if (type == kBatchRte)
        rteBatch(index);
}

void snRcvCheckpoint(U8 type, U8 prop, U32 number, U32 value, U32 dpc, U32 opc)
{
    switch (type) {
    case CHKPT_LNK:
    case CHKPT_LNKSET:
    case CHKPT_RTE:
        // Items are counted as dropped outside the backup role, while control messages for the
        // wrong role are ignored silently.
        if (!backup())
            return drop("Checkpoint item (%d) dropped: this board is not the backup", type);
        if (type == CHKPT_LNK)
            lnkItem(prop, number, value);
        else if (type == CHKPT_RTE)
            rteItem(prop, number, value, opc);
        else if (prop == kPState)
            setState(static_cast<U16>(number), value);
        else if (prop == kPTfp || prop == kPTfr)
            setXfer(prop, static_cast<U16>(number), value, dpc, opc);
        else
            drop("Unknown link property (%d) checkpointed", prop);
        return;
    case CHKPT_RESYNC_REQ:
        if (!primary())
            return;
        snPrintf("Starting a Checkpoint Resync");
        stopT45();
        snCheckpointAll(kBatchLnk, 0);
        startT45();
        return;
    case CHKPT_CONTINUE:
        if (!primary())
            return;
        stopT45();
        // A continue names the batch just finished, so the next one is sent: links lead to link
        // sets, link sets to routes from bucket 0, and routes to the bucket in number.
        if (prop == kBatchLnk)
            snCheckpointAll(kBatchSet, 0);
        else if (prop == kBatchSet)
            snCheckpointAll(kBatchRte, 0);
        else if (prop == kBatchRte)
            snCheckpointAll(kBatchRte, static_cast<U16>(number));
        else
            snPrintf("Unknown property type (%d) in continue", prop);
        startT45();
        return;
    case CHKPT_BATCH_END:
        if (!backup())
            return;
        // Type and number are echoed unchanged, then kept so that t45 can send the same continue
        // again.
        send(CHKPT_CONTINUE, prop, number);
        lastType = prop;
        lastIndex = static_cast<U16>(number);
        stopT45();
        startT45();
        return;
    case CHKPT_RESYNC_END:
        // Only the backup answers, so the two boards do not echo each other endlessly. Until that
        // answer arrives the primary's timer keeps running and repeats the last batch, which
        // covers a lost end in either direction.
        if (backup()) {
            send(CHKPT_RESYNC_END, 0, 0);
            snPrintf("Completed the Checkpoint Resync");
        }
        stopT45();
        return;
    default:
        drop("Unknown item type (%d) checkpointed", type);
        return;
    }
}

void snManageCheckpoint(U8 event)
{
    switch (event) {
    case 210: // backup
    case 217: // the mate reachable again
        // While the board is isolated no request goes out; a later event 217 can start it.
        if (backup() && !snCp.isolated)
            request();
        return;
    case 211:
    case 218:
        stopT45();
        return;
    default:
        return;
    }
}

void snChkPtInstall(void)
{
    snHooks.rcvCheckpoint = snRcvCheckpoint;
    snHooks.manageCheckpoint = snManageCheckpoint;
    // The slot must match the timer number that startT45 uses.
    snSpTmrFns[SN_TMR_RESYNC] = t45;
}
