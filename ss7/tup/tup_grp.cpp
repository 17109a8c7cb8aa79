/*
 * Circuit groups: the table (slots by group id, eight buckets by key), creation, lookup and
 * deletion, the group machine "!grp" that owns a group's configuration, statistics and timers,
 * and element 36 of management. A group is predefined when its range is 0 (made when a circuit
 * range is defined with a group id), else dynamic (made from a received group message); only a
 * dynamic group deletes itself.
 */
#include "tup.h"
#include "tup_unit.h"

#include "ss7/cm_img.h"

#include "gplq.h"
#include "rko/fmt.h"

#include <stddef.h>
#include <string.h>

namespace tup {

namespace {

constexpr U32 kBuckets = 8;
constexpr U32 kKeyLen = 12;
// The bucket queue functions work on raw offsets: the links at strfptr and the key at strname
// inside the machine context. Moving either field, or making the key longer than strname's 16
// octets, breaks every lookup.
constexpr U32 kLinks = offsetof(FSMCNTXT, strfptr);
constexpr U32 kKeyAt = offsetof(FSMCNTXT, strname);
static_assert(sizeof(TupGrpCfg) <= TUP_GRPCFG_LEN, "the configuration kept decoded fits its record's room");

// A group that exists can be reached two ways, by its id through slot and by its key through
// buckets. createGroup enters it in both and delGroup takes it out of both.
struct GroupTable {
    FSMCNTXT **slot; /* maxGroups + 1, by group id; slot 0 never used */
    U32 maxGroups;
    TupGrpCfg dflt;
    GPLQ buckets[kBuckets];
};
GroupTable gt;

TupGrpCfg &cfgOf(FSMCNTXT *g) { return *static_cast<TupGrpCfg *>(g->conf); }
GRPPRIV *priv(FSMCNTXT *g) { return static_cast<GRPPRIV *>(g->priv); }
U8 *keyOf(FSMCNTXT *g) { return reinterpret_cast<U8 *>(g->strname); }

// The key is compared and hashed as 12 raw octets, so octet 11, which carries nothing, must be
// written too: findGroup builds its key in uninitialised stack memory and would otherwise miss
// matching groups.
void makeKey(U8 *k, U32 opc, U32 dpc, U16 cic, U8 range)
{
    cmImgSetU32(k, 0, dpc);
    cmImgSetU32(k, 4, opc);
    cmImgSetU16(k, 8, cic);
    k[10] = range;
    k[11] = 0;
}
// The bucket is the octet sum reduced modulo 8. A sum of 300 gives 300 % 256 = 44 and 44 % 8 = 4,
// so the fifth bucket. The key must not change while the group is linked, or it would be sought in
// the wrong queue.
GPLQ *bucketOf(const U8 *k)
{
    U32 sum = 0;
    for (U32 i = 0; i < kKeyLen; i++)
        sum += k[i];
    return &gt.buckets[(sum % 256) % kBuckets];
}
bool inBucket(FSMCNTXT *g)
{
    GPLQ *q = bucketOf(keyOf(g));
    // The forward link points to the start of the next context, not to its links, hence the offset
    // added at each step.
    for (void *e = q->head; e != nullptr; e = reinterpret_cast<GPLQLINKS *>(static_cast<U8 *>(e) + kLinks)->flink)
        if (e == g)
            return true;
    return false;
}

bool predefined(FSMCNTXT *g) { return cfgOf(g).range == 0; }

FSMCNTXT **kids(GRPPRIV *v, size_t i) { return grpKid(v, static_cast<GrpKid>(i)); }
constexpr size_t kKids = KID_COUNT;

// Everything the group holds released, then the context itself: out of its bucket and slot.
void releaseIt(FSMCNTXT *g)
{
    GRPPRIV *v = priv(g);
    // The timers lie in the private area that is freed below, so they are stopped while that
    // memory is still valid.
    tupStopTimer(&v->tGRP);
    for (TupTimer &t : v->tmr)
        tupStopTimer(&t);
    // The procedure machines are destroyed directly, without any event, so the group gets no
    // notice from this loop; empty slots are fine because fsmdestroy ignores null.
    for (size_t i = 0; i < kKids; i++) {
        FSMCNTXT **k = kids(v, i);
        fsmdestroy(*k);
        *k = nullptr;
    }
    for (Buffer **b : {&v->hSdu, &v->mSdu, &v->rSdu, &v->sSdu}) {
        if (*b != nullptr)
            SPutMsg(*b);
        *b = nullptr;
    }
    // Unlinking reads the key and links inside the context, so it has to come before the context
    // is freed.
    delGroup(g);
    fsmdestroy(g);
}

// --- the group machine ---------------------------------------------------------------------

U32 init(U32, FsmPair *p)
{
    FSMCNTXT *g = p->machine;
    const TupGrpCfg *c = static_cast<const TupGrpCfg *>(p->rec);
    if (c == nullptr)
        return 0;
    cfgOf(g) = *c;
    GRPPRIV *v = priv(g);
    v->lls = getNsap(0);
    v->uls = getUsap(0);
    // Event and target of the idle timer are set once here, so startIdle has to give only the
    // duration; expiry then leads to die.
    v->tGRP.event = static_cast<S16>(GRP_EV_IDLETMO);
    v->tGRP.cntxt = g;
    v->grpAcksent = v->grpStartT25 = v->grpStopT25 = 0;
    return fsmEventRec(GRP_EV_READY, nullptr, g);
}

U32 die(U32, FsmPair *p)
{
    FSMCNTXT *g = p->machine;
    if (predefined(g)) {
        SPrint("Predefined Circuit Group is not deleted\n");
        return 0;
    }
    // This frees the machine whose row is being run. The engine's frame is marked dead by
    // fsmdestroy, so fsmDeliver returns without touching the context again, and nothing here may
    // use g afterwards.
    releaseGroup(g);
    return 0;
}

// A slot that is still set counts as a running procedure, so it has to be cleared before
// GRP_EV_KIDDIED is delivered. Only when all eight are null does the nested GRP_EV_NOKIDS start
// the idle timer.
U32 checkKids(U32, FsmPair *p)
{
    GRPPRIV *v = priv(p->machine);
    for (size_t i = 0; i < kKids; i++)
        if (*kids(v, i) != nullptr)
            return 0;
    return fsmEventRec(GRP_EV_NOKIDS, nullptr, p->machine);
}

U32 startIdle(U32, FsmPair *p)
{
    if (!predefined(p->machine))
        tupStartTimer(&priv(p->machine)->tGRP, kGrpIdleMs);
    return 0;
}
U32 stopIdle(U32, FsmPair *p)
{
    tupStopTimer(&priv(p->machine)->tGRP);
    return 0;
}

// A request or message for a procedure machine: made on demand; the kinds whose procedures
// are absent cannot be made, and the request comes back to the user as an error (code 1).
struct Kid {
    U16 event, kidEvent;
    // The number must agree with the order in grpKid: 0 ghi, 1 gho, 2 gmi, 3 gmo, 4 gri, 5 gro, 6
    // gsi, 7 gso.
    size_t kid; /* index into kids() */
    U32 typeTag;
    const char *prefix;
};
constexpr Kid kKidRoutes[] = {
    {GRP_EV_HBLKREQ, 0xD80, 1, tag("!gho"), "gho"}, {GRP_EV_HUBLREQ, 0xD81, 1, tag("!gho"), "gho"},
    {GRP_EV_MBLKREQ, 0xC80, 3, tag("!gmo"), "gmo"}, {GRP_EV_MUBLREQ, 0xC81, 3, tag("!gmo"), "gmo"},
    {GRP_EV_SBLKREQ, 0xE80, 7, tag("!gso"), "gso"}, {GRP_EV_SUBLREQ, 0xE81, 7, tag("!gso"), "gso"},
    {GRP_EV_RESREQ, 0x1080, 5, tag("!gro"), "gro"}, {GRP_EV_HGB, 0xA80, 0, tag("!ghi"), "ghi"},
    {GRP_EV_HGU, 0xA81, 0, tag("!ghi"), "ghi"},     {GRP_EV_MGB, 0x980, 2, tag("!gmi"), "gmi"},
    {GRP_EV_MGU, 0x981, 2, tag("!gmi"), "gmi"},     {GRP_EV_SGB, 0xB80, 6, tag("!gsi"), "gsi"},
    {GRP_EV_SGU, 0xB81, 6, tag("!gsi"), "gsi"},     {GRP_EV_GRS, 0xF80, 4, tag("!gri"), "gri"},
};

// Finds the route for the event, makes the procedure machine if its slot is empty, and passes the
// message on under the procedure's own event number. GRP_EV_HBLKREQ, for instance, goes to slot 1
// as 0xD80.
U32 toKid(U32 event, FsmPair *p)
{
    FSMCNTXT *g = p->machine;
    GRPPRIV *v = priv(g);
    for (const Kid &k : kKidRoutes) {
        if (k.event != event)
            continue;
        FSMCNTXT **slot = kids(v, k.kid);
        if (*slot == nullptr) {
            char name[16];
            rko_snformat(name, sizeof name, "%s%05u", k.prefix, static_cast<unsigned>(cfgOf(g).groupId));
            // The parameter block is a local, so the new machine may use it only during its
            // initial event; the pointers in it lead to the group's own areas and last as long as
            // the group.
            GXXPARM parm{kGxxTag, 0, v, &cfgOf(g), static_cast<U8 *>(g->stat)};
            *slot = fsmcreate(g, k.typeTag, name, nullptr, &parm);
            if (*slot == nullptr) {
                if (p->msg != nullptr)
                    sendError(TUP_CC_NOMEM, fsmTake(p), v->uls);
                return 0;
            }
        }
        // Ownership of the message moves to the inner pair, and whatever the procedure did not
        // take is handed back through p->msg, so that whoever delivered the outer event frees it
        // exactly once.
        FsmPair q{*slot, fsmTake(p), p->rec};
        fsmDeliver(k.kidEvent, &q);
        p->msg = q.msg;
        return 0;
    }
    return 0;
}

// The events are the engine's own argument: each request action knows its event from its row.
#define GRP_TO_KID(ev) \
    [](U32, FsmPair *p) -> U32 { return toKid(ev, p); }

struct Ack {
    U16 event, kidEvent;
    size_t kid;
    U32 counter;
};
constexpr Ack kAcks[] = {
    {GRP_EV_HBA, 0xD82, 1, TUP_GS_HBA}, {GRP_EV_HUA, 0xD83, 1, TUP_GS_HUA},
    {GRP_EV_MBA, 0xC82, 3, TUP_GS_MBA}, {GRP_EV_MUA, 0xC83, 3, TUP_GS_MUA},
    {GRP_EV_SBA, 0xE82, 7, TUP_GS_SBA}, {GRP_EV_SUA, 0xE83, 7, TUP_GS_SUA},
    {GRP_EV_GRA, 0x1081, 5, TUP_GS_GRA},
};
// The receive counter goes up even when no procedure is waiting; in that case the message stays in
// the pair and is freed by the deliverer.
U32 ack(U32 event, FsmPair *p)
{
    for (const Ack &a : kAcks) {
        if (a.event != event)
            continue;
        grpCount(p->machine, TUP_GRPSTS_RX(a.counter));
        FSMCNTXT *kid = *kids(priv(p->machine), a.kid);
        if (kid != nullptr) {
            FsmPair q{kid, fsmTake(p), p->rec};
            fsmDeliver(a.kidEvent, &q);
            p->msg = q.msg;
        }
    }
    return 0;
}
#define GRP_ACK(ev) \
    [](U32, FsmPair *p) -> U32 { return ack(ev, p); }

// The idle timer is stopped before the request is routed, so it cannot expire and release a
// dynamic group while a procedure is running.
#define REQ(ev) {ev, stopIdle, GRP_TO_KID(ev), nullptr, kStay}
// die runs after the procedure has seen the acknowledgement: a dynamic group is released at that
// point, while a predefined one only prints its notice and stays.
#define ACK(ev) {ev, GRP_ACK(ev), die, nullptr, kStay}

// Events without a row in the current state are ignored, so a request reaching a group still in
// GRP_CREATED has no effect. Cells must be in ascending event order, since tupEncode turns runs of
// consecutive numbers into ranges.
TUP_STATE_TABLE(kCreated,
                {GRP_EV_INIT, init, nullptr, nullptr, kStay},
                {GRP_EV_READY, nullptr, nullptr, nullptr, GRP_ACTIVE},
                {GRP_EV_DIE, die, nullptr, nullptr, kStay});
TUP_STATE_TABLE(kActive,
                {GRP_EV_KIDDIED, checkKids, nullptr, nullptr, kStay},
                {GRP_EV_NOKIDS, startIdle, nullptr, nullptr, kStay},
                {GRP_EV_IDLETMO, die, nullptr, nullptr, kStay},
                REQ(GRP_EV_HBLKREQ), REQ(GRP_EV_MBLKREQ), REQ(GRP_EV_SBLKREQ), REQ(GRP_EV_HUBLREQ),
                REQ(GRP_EV_MUBLREQ), REQ(GRP_EV_SUBLREQ), REQ(GRP_EV_RESREQ),
                REQ(GRP_EV_HGB), REQ(GRP_EV_MGB), REQ(GRP_EV_SGB),
                ACK(GRP_EV_HBA), ACK(GRP_EV_MBA), ACK(GRP_EV_SBA),
                REQ(GRP_EV_HGU), REQ(GRP_EV_MGU), REQ(GRP_EV_SGU),
                ACK(GRP_EV_HUA), ACK(GRP_EV_MUA), ACK(GRP_EV_SUA),
                REQ(GRP_EV_GRS), ACK(GRP_EV_GRA),
                {GRP_EV_DELETE, die, nullptr, nullptr, kStay});
// A deletion that is carried out ends the context (so no row moves it); one refused (a
// predefined group) leaves it active. Nothing reaches the deleted state.
TUP_EMPTY_STATE(kDead);

// The engine indexes this array by state minus GRP_CREATED, so the order has to follow the state
// numbers.
constexpr const EVN_ENTITY *kGrpTables[] = {kCreated.data(), kActive.data(), kDead.data()};

// --- management ------------------------------------------------------------------------------

FSMCNTXT *groupOf(const MgmtReq &r) { return getGroup(r.f.groupId); }

} // namespace

const FSM_STATE_TBL grpStates = {GRP_CREATED, GRP_DEAD, kGrpTables};
const StateCells grpCells[] = {
    {GRP_CREATED, kCreatedCells.data(), kCreatedCells.size()},
    {GRP_ACTIVE, kActiveCells.data(), kActiveCells.size()},
    {GRP_DEAD, kDeadCells.data(), kDeadCells.size()},
};
const size_t grpCellCount = sizeof grpCells / sizeof grpCells[0];

const TupGrpCfg &grpCfg(FSMCNTXT *group) { return cfgOf(group); }
FSMCNTXT **grpKid(GRPPRIV *v, GrpKid kid)
{
    FSMCNTXT **k[KID_COUNT] = {&v->ghi, &v->gho, &v->gmi, &v->gmo, &v->gri, &v->gro, &v->gsi, &v->gso};
    return k[kid];
}
// Unlike die, this does not spare predefined groups; table teardown, quiet reset and management
// deletion rely on that.
void releaseGroup(FSMCNTXT *group) { releaseIt(group); }
U32 groupSlots(void) { return gt.maxGroups; }
GRPPRIV *grpPriv(FSMCNTXT *group) { return priv(group); }

void grpCount(FSMCNTXT *group, U32 off)
{
    U8 *s = static_cast<U8 *>(group->stat);
    cmImgSetU32(s, off, cmImgGetU32(s, off) + 1);
}

// The old table goes first, so after a failure there is no table at all and creation and lookup
// return null. The limit of 0xFFFF keeps ids within the 16-bit groupId; slot 0 is allocated but
// unused, so 100 groups take 101 pointers.
bool initGroup(U32 maxGroups, const TupGrpCfg &defaults)
{
    freeGroups();
    Data *p = nullptr;
    Size size = static_cast<Size>((maxGroups + 1) * sizeof(FSMCNTXT *));
    if (maxGroups > 0xFFFF || SGetSBuf(0, 0, &p, size) != ROK || p == nullptr)
        return false;
    memset(p, 0, size);
    gt.slot = reinterpret_cast<FSMCNTXT **>(p);
    gt.maxGroups = maxGroups;
    gt.dflt = defaults;
    return true;
}

void freeGroups(void)
{
    for (U32 n = 1; gt.slot != nullptr && n <= gt.maxGroups; n++)
        if (gt.slot[n] != nullptr)
            releaseGroup(gt.slot[n]);
    if (gt.slot != nullptr)
        SPutSBuf(0, 0, reinterpret_cast<Data *>(gt.slot), static_cast<Size>((gt.maxGroups + 1) * sizeof(FSMCNTXT *)));
    // Clearing the whole table also empties the buckets and sets maxGroups to 0, which makes a
    // second call harmless.
    gt = GroupTable{};
}

// Returns null when there is no table, no network SAP 0, no usable slot, or already a group with
// the same key. The group enters slot and bucket only after its machine exists, so a failed
// creation leaves nothing to undo.
FSMCNTXT *createGroup(U32 groupId, U32 circId, U16 count, U32 altOpc, U32 dpc, U16 cic, U8 range)
{
    FSMCNTXT *nsap = getNsap(0);
    if (gt.slot == nullptr || nsap == nullptr)
        return nullptr;
    U32 at = 0;
    if (range == 0) {
        if (groupId == 0 || groupId > gt.maxGroups || gt.slot[groupId] != nullptr)
            return nullptr;
        at = groupId;
    } else {
        // Dynamic groups fill the table from the top, keeping clear of the low ids counted as
        // predefined. With 10 slots and a count of 3 the search tries 10 down to 4; only if those
        // are taken is the caller's own groupId tried.
        for (U32 n = gt.maxGroups; n > predefinedCirGrpCnt && at == 0; n--)
            if (gt.slot[n] == nullptr)
                at = n;
        if (at == 0 && groupId != 0 && groupId <= gt.maxGroups && gt.slot[groupId] == nullptr)
            at = groupId;
        if (at == 0)
            return nullptr;
    }
    if (findGroup(altOpc, dpc, cic, range) != nullptr)
        return nullptr;
    TupGrpCfg c = gt.dflt;
    c.altOpc = altOpc;
    c.dpc = dpc;
    c.cic = cic;
    c.circId = circId;
    c.groupId = static_cast<U16>(at);
    c.range = range;
    c.count = count;
    char name[16];
    rko_snformat(name, sizeof name, "grp%05u", static_cast<unsigned>(at));
    FSMCNTXT *g = fsmcreate(nsap, tag("!grp"), name, nullptr, &c);
    if (g == nullptr)
        return nullptr;
    gt.slot[at] = g;
    makeKey(keyOf(g), altOpc, dpc, cic, range);
    memcpy(priv(g)->key, keyOf(g), kKeyLen);
    ins_key(g, bucketOf(keyOf(g)), kLinks, kKeyAt, kKeyLen);
    return g;
}

// All four values must match, so a predefined group (range 0) is not found by a search with
// another range, even for the same circuit code.
FSMCNTXT *findGroup(U32 opc, U32 dpc, U16 cic, U8 range)
{
    if (gt.slot == nullptr)
        return nullptr;
    U8 k[kKeyLen];
    makeKey(k, opc, dpc, cic, range);
    return static_cast<FSMCNTXT *>(find_key(k, bucketOf(k), kLinks, kKeyAt, kKeyLen));
}

FSMCNTXT *getGroup(U32 groupId)
{
    return gt.slot != nullptr && groupId >= 1 && groupId <= gt.maxGroups ? gt.slot[groupId] : nullptr;
}

// Only unlinks; the context stays allocated for the caller to free. The bucket is checked first
// because a group may not have been inserted yet, and the slot is found by pointer rather than by
// the configured id.
void delGroup(FSMCNTXT *group)
{
    if (inBucket(group))
        del_elem(group, bucketOf(keyOf(group)), kLinks);
    for (U32 n = 1; gt.slot != nullptr && n <= gt.maxGroups; n++)
        if (gt.slot[n] == group) {
            gt.slot[n] = nullptr;
            break;
        }
}

// Every group released; the predefined ones made again in their slots, with no procedure.
void quietResetGroups(void)
{
    for (U32 n = 1; gt.slot != nullptr && n <= gt.maxGroups; n++) {
        FSMCNTXT *g = gt.slot[n];
        if (g == nullptr)
            continue;
        // The configuration is copied because releasing the group frees it. The remade group takes
        // its identity from the copy, everything else from the table's current defaults, and its
        // statistics start from zero.
        TupGrpCfg c = cfgOf(g);
        releaseGroup(g);
        if (c.range == 0)
            createGroup(n, c.circId, c.count, c.altOpc, c.dpc, c.cic, 0);
    }
}

S16 grpGet(MgmtReq &r)
{
    FSMCNTXT *g = groupOf(r);
    if (g == nullptr)
        return TUP_CC_NOGROUP;
    // The record is cleared first so that octets the encoder does not write go out as zero.
    memset(reqData(r), 0, TUP_GRPCFG_LEN);
    tupGrpCfgEncode(&cfgOf(g), reqData(r));
    r.dataChanged = true;
    return TUP_CC_OK;
}

S16 grpStatus(MgmtReq &r)
{
    FSMCNTXT *g = groupOf(r);
    if (g == nullptr)
        return TUP_CC_NOGROUP;
    U8 *d = reqData(r);
    const TupGrpCfg &c = cfgOf(g);
    memset(d, 0, TUP_GRPSTA_LEN);
    cmImgSetU32(d, TUP_GRPSTA_ALTOPC, c.altOpc);
    cmImgSetU32(d, TUP_GRPSTA_DPC, c.dpc);
    cmImgSetU16(d, TUP_GRPSTA_CIC, c.cic);
    d[TUP_GRPSTA_RANGE] = c.range;
    cmImgSetU16(d, TUP_GRPSTA_COUNT, c.count);
    r.dataChanged = true;
    return TUP_CC_OK;
}

S16 grpStats(MgmtReq &r) { return statsOut(r, groupOf(r), TUP_GRPSTS_LEN, TUP_CC_NOGROUP); }

// Deletion releases the group whatever its kind (a predefined group takes its circuits with it);
// id 0 deletes every group.
S16 grpDelete(MgmtReq &r)
{
    U32 from = r.f.groupId, to = r.f.groupId;
    // With no table maxGroups is 0, the loop below does not run, and deleting all still reports
    // success.
    if (r.f.groupId == 0) {
        from = 1;
        to = gt.maxGroups;
    } else if (groupOf(r) == nullptr) {
        return TUP_CC_NOGROUP;
    }
    for (U32 n = from; n <= to; n++) {
        FSMCNTXT *g = getGroup(n);
        if (g == nullptr)
            continue;
        TupGrpCfg c = cfgOf(g);
        // Circuits are numbered consecutively from circId: with circId 40 and count 3, circuits
        // 40, 41 and 42 are removed before the group itself.
        if (c.range == 0)
            for (U32 k = 0; k < c.count; k++)
                removeCircuitNumber(c.circId + k);
        releaseGroup(g);
    }
    if (r.f.groupId == 0) {
        cmImgSetU16(r.wire, TUP_MDU_WIRE(TUP_MDU_GROUPID), 0);
        r.dataChanged = true;
    }
    return TUP_CC_OK;
}

// Block, unblock or reset: the user is told first (event 123, the operation's sub-type); a
// user SAP that is not bound stops it; then the request goes to the group.
S16 grpManage(MgmtReq &r)
{
    struct Op {
        U8 op, subType;
        U16 event;
    };
    static const Op kOps[] = {
        {TUP_OP_HWBLOCK, 16, GRP_EV_HBLKREQ}, {TUP_OP_BLOCK, 14, GRP_EV_MBLKREQ},
        {TUP_OP_SWBLOCK, 18, GRP_EV_SBLKREQ}, {TUP_OP_HWUNBLOCK, 17, GRP_EV_HUBLREQ},
        {TUP_OP_UNBLOCK, 15, GRP_EV_MUBLREQ}, {TUP_OP_SWUNBLOCK, 19, GRP_EV_SUBLREQ},
        {TUP_OP_RESET, 13, GRP_EV_RESREQ},
    };
    const Op *op = nullptr;
    for (const Op &o : kOps)
        if (o.op == r.f.evntType)
            op = &o;
    FSMCNTXT *g = groupOf(r);
    if (op == nullptr || g == nullptr)
        return op == nullptr ? S16(TUP_CC_UNSUPPORTED) : S16(TUP_CC_NOGROUP);
    U8 w[TUP_MDU_WIRE_LEN] = {};
    TupSduFields f{TUP_PRIM_MGMTIND, TUP_SDU_TAG, 0, 0, 0, 0, 0, cfgOf(g).circId, TUP_PRIM_MGMTIND, op->subType};
    tupSduEncode(&f, w);
    // Both messages are obtained before anything is sent, so a shortage of memory leaves the user
    // untold and the group untouched.
    Buffer *req = unitNew(w);
    Buffer *note = req != nullptr ? unitNew(w) : nullptr;
    if (note == nullptr) {
        if (req != nullptr)
            SPutMsg(req);
        return TUP_CC_NOMEM;
    }
    FSMCNTXT *uls = getUsap(0);
    S16 cc = TUP_CC_UNBOUND;
    if (uls != nullptr) {
        FsmPair q{uls, note, nullptr};
        // fsmDeliver is used instead of fsmEvent because the latter would free a message that was
        // not taken, and its condition code has to be read from it first.
        fsmDeliver(ULS_EV_TOUSER, &q);
        if (q.msg != nullptr) { /* not sent: its code says why */
            U8 back[TUP_MDU_WIRE_LEN];
            unitRead(q.msg, 0, back);
            cc = tupMduCcode(back);
            SPutMsg(q.msg);
        } else {
            cc = TUP_CC_OK;
        }
    } else {
        SPutMsg(note);
    }
    // Only the unbound code, which also stands for a missing user SAP, stops the operation; the
    // request is still owned here and must be freed. With any other code the request goes on.
    if (cc == TUP_CC_UNBOUND) {
        SPutMsg(req);
        return cc;
    }
    f.event = f.evntType = TUP_PRIM_CNTRLREQ;
    tupSduEncode(&f, w);
    unitWrite(req, w);
    // fsmEvent frees the request if no action takes it. Its result is not used, so the code
    // returned tells how notifying the user went, not how the group's procedure ended.
    fsmEvent(op->event, req, g);
    return cc;
}

} // namespace tup
