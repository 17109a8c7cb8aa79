/*
 * Circuits: the tables that find them (by number, by the key of local point code, remote point
 * code and CIC, and their calls by instance number) and the management operations on them.
 * The circuit machine itself is tup_cirfsm.cpp.
 */
#include "tup.h"
#include "tup_unit.h"

#include "ss7/cm_img.h"

#include "ss_rtint.h"

#include "gplq.h"
#include "rko/fmt.h"

#include <stddef.h>
#include <string.h>

namespace tup {

namespace {

constexpr U32 kBuckets = 256;
// The point codes take 4 bytes each and the CIC 2; the last 2 are padding. The hash and the lookup
// both run over all 12 bytes, so makeKey must set every one.
constexpr U32 kKeyLen = 12;

struct CircuitTables {
    FSMCNTXT **circuits; /* maxCircuits + 1, by number */
    FSMCNTXT **instances; /* maxCircuits + 1, by instance number (0 none) */
    U32 maxCircuits;
    U32 instId;
    GPLQ buckets[kBuckets];
};
CircuitTables ct;

// The queue calls get the byte offset of the first link and treat the next pointer as its partner,
// which is why strfptr and strbptr must stay adjacent.
constexpr U32 kLinks = offsetof(FSMCNTXT, strfptr);
constexpr U32 kKeyAt = offsetof(FSMCNTXT, strname);
static_assert(offsetof(FSMCNTXT, strbptr) == kLinks + sizeof(void *), "the links are a pair");

TupCircCfg &cfgOf(FSMCNTXT *m) { return *static_cast<TupCircCfg *>(m->conf); }
CIRPRIV *priv(FSMCNTXT *m) { return static_cast<CIRPRIV *>(m->priv); }
// Fills the 12 bytes at k. The two zeroed at the end matter: findCircuit builds its key on the
// stack, and leftover bytes there would change both the bucket and the comparison.
void makeKey(U8 *k, U32 lpc, U32 rpc, U16 cic)
{
    cmImgSetU32(k, 0, lpc);
    cmImgSetU32(k, 4, rpc);
    cmImgSetU16(k, 8, cic);
    k[10] = k[11] = 0;
}

// Adds the key's bytes and takes the sum modulo 256: bytes adding up to 300 give bucket 44.
// Different keys may share a bucket, so the full key is still compared within it.
GPLQ *bucketOf(const U8 *k)
{
    U32 sum = 0;
    for (U32 i = 0; i < kKeyLen; i++)
        sum += k[i];
    return &ct.buckets[sum % kBuckets];
}

// Writes the key into strname, where find_key looks for it. The machine's configuration must be
// filled in first, since the key is made from it.
void link(FSMCNTXT *cir)
{
    const TupCircCfg &c = cfgOf(cir);
    U8 *k = reinterpret_cast<U8 *>(cir->strname);
    makeKey(k, c.altOrgPointCode, c.dstPointCode, c.cic);
    ins_tail(cir, bucketOf(k), kLinks);
}

// The bucket comes from the key stored in the machine, not from its configuration, so strname must
// not change while the circuit is linked.
void unlink(FSMCNTXT *cir) { del_elem(cir, bucketOf(reinterpret_cast<U8 *>(cir->strname)), kLinks); }

Data *allocTable(U32 n)
{
    Data *p = nullptr;
    if (SGetSBuf(0, 0, &p, static_cast<Size>(n * sizeof(FSMCNTXT *))) != ROK || p == nullptr)
        return nullptr;
    memset(p, 0, n * sizeof(FSMCNTXT *));
    return p;
}

// Removes circuit `n` from the tables and ends its machine.
void removeCircuit(U32 n)
{
    FSMCNTXT *cir = ct.circuits[n];
    if (cir == nullptr)
        return;
    // The tables let go of the circuit before the delete event, because that event destroys the
    // machine and its links with it.
    unlink(cir);
    ct.circuits[n] = nullptr;
    fsmEvent(CIR_EV_DELETE, nullptr, cir);
}

FSMCNTXT *circuitOf(const MgmtReq &r)
{
    // Without tables maxCircuits is 0, so the comparison fails before the null array is read.
    return r.f.circId < ct.maxCircuits ? ct.circuits[r.f.circId] : nullptr;
}

// Block, unblock or reset: the user hears of it first; a SAP that is not bound stops it.
S16 maintenance(MgmtReq &r, U8 action)
{
    FSMCNTXT *cir = circuitOf(r);
    if (cir == nullptr)
        return TUP_CC_NOCIRCUIT;
    U8 w[TUP_MDU_WIRE_LEN] = {};
    TupSduFields f{TUP_PRIM_MGMTIND, TUP_SDU_TAG, 0, 0, 0, 0, 0, r.f.circId, TUP_PRIM_MGMTIND, action};
    tupSduEncode(&f, w);
    // Both units are made before anything is sent, so running out of memory leaves neither the
    // user nor the circuit informed.
    Buffer *toCir = unitNew(w);
    Buffer *note = toCir != nullptr ? unitNew(w) : nullptr;
    if (note == nullptr) {
        if (toCir != nullptr)
            SPutMsg(toCir);
        return TUP_CC_NOMEM;
    }
    FSMCNTXT *uls = getUsap(0);
    S16 cc = TUP_CC_UNBOUND;
    if (uls != nullptr) {
        FsmPair q{uls, note, nullptr};
        // A delivered unit leaves q.msg null; one that comes back is still owned here, so its code
        // is read before it is freed.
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
    // Only an unbound SAP stops the operation. With any other refusal the circuit still gets its
    // request, and the refusal's code is what the caller receives.
    if (cc == TUP_CC_UNBOUND) {
        SPutMsg(toCir);
        return cc;
    }
    f.evntType = TUP_PRIM_CNTRLREQ;
    f.event = TUP_PRIM_CNTRLREQ;
    tupSduEncode(&f, w);
    unitWrite(toCir, w);
    fsmEvent(CIR_EV_CNTRLREQ, toCir, cir);
    return cc;
}

} // namespace

bool initCircuit(U32 n)
{
    freeCircuits();
    // With 8-byte pointers the limit is 2097151, so n + 1 entries take at most 0xFFFFFF bytes and
    // n + 1 cannot wrap.
    if (n >= 0x00FFFFFFu / sizeof(FSMCNTXT *)) /* no board holds that many */
        return false;
    ct.circuits = reinterpret_cast<FSMCNTXT **>(allocTable(n + 1));
    ct.instances = ct.circuits != nullptr ? reinterpret_cast<FSMCNTXT **>(allocTable(n + 1)) : nullptr;
    if (ct.instances == nullptr) {
        freeCircuits();
        return false;
    }
    ct.maxCircuits = n;
    // Numbering starts at 1 because instance number 0 means none.
    ct.instId = 1;
    return true;
}

void freeCircuits(void)
{
    if (ct.circuits != nullptr) {
        for (U32 i = 0; i <= ct.maxCircuits; i++) {
            if (ct.circuits[i] == nullptr)
                continue;
            // The call is reached through the circuit's private data, so it has to be destroyed
            // before the circuit.
            FSMCNTXT *call = priv(ct.circuits[i])->connection; /* its call goes with it */
            if (call != nullptr)
                fsmdestroy(call);
            fsmdestroy(ct.circuits[i]);
        }
        SPutSBuf(0, 0, reinterpret_cast<Data *>(ct.circuits), static_cast<Size>((ct.maxCircuits + 1) * sizeof(FSMCNTXT *)));
    }
    if (ct.instances != nullptr)
        SPutSBuf(0, 0, reinterpret_cast<Data *>(ct.instances), static_cast<Size>((ct.maxCircuits + 1) * sizeof(FSMCNTXT *)));
    // The circuits were not unlinked one by one; clearing the whole structure empties the buckets
    // that still pointed at them.
    memset(&ct, 0, sizeof ct);
}

FSMCNTXT *getCircuit(U32 number)
{
    return ct.circuits != nullptr && number <= ct.maxCircuits ? ct.circuits[number] : nullptr;
}

FSMCNTXT *findCircuit(U32 lpc, U32 rpc, U16 cic)
{
    if (ct.circuits == nullptr)
        return nullptr;
    U8 k[kKeyLen];
    makeKey(k, lpc, rpc, cic);
    return static_cast<FSMCNTXT *>(find_key(k, bucketOf(k), kLinks, kKeyAt, kKeyLen));
}

// Gives the call the next free instance number, or 0 when there are no tables or no free slot. The
// slot stays taken until freeInstance clears it.
U32 getInstId(FSMCNTXT *call)
{
    if (ct.instances == nullptr)
        return 0;
    // The first pass runs from instId to the end, the second from 1 up to just before instId. With
    // maxCircuits 4 and instId 3 the order is 3, 4, 1, 2, so a freed number is not reused at once.
    for (U32 pass = 0; pass < 2; pass++) {
        U32 from = pass == 0 ? ct.instId : 1, to = pass == 0 ? ct.maxCircuits : ct.instId - 1;
        for (U32 n = from; n <= to && n != 0; n++) {
            if (ct.instances[n] != nullptr)
                continue;
            ct.instances[n] = call;
            ct.instId = n + 1 > ct.maxCircuits ? 1 : n + 1;
            return n;
        }
    }
    return 0;
}

FSMCNTXT *findInstance(U32 number)
{
    return ct.instances != nullptr && number <= ct.maxCircuits ? ct.instances[number] : nullptr;
}

void freeInstance(U32 number)
{
    if (ct.instances != nullptr && number <= ct.maxCircuits)
        ct.instances[number] = nullptr;
}

const TupCircCfg *circCfg(FSMCNTXT *cir) { return &cfgOf(cir); }

void removeCircuitNumber(U32 number)
{
    if (ct.circuits != nullptr && number <= ct.maxCircuits)
        removeCircuit(number);
}

// --- management ------------------------------------------------------------------------------

S16 cirDefine(MgmtReq &r)
{
    TupGenParms g;
    tupGenDecode(static_cast<const U8 *>(r.lvd->conf), &g);
    send_heartbeat(static_cast<U16>(g.qzmonTimeout));
    FSMCNTXT *nsap = getNsap(r.f.sapId);
    if (nsap == nullptr)
        return TUP_CC_SAPRANGE;
    TupCircCfg c;
    tupCircDecode(reqData(r), &c);
    // both the request's range and the record's must lie within the table
    if (static_cast<uint64_t>(r.f.circId) + r.f.circCnt > ct.maxCircuits ||
        static_cast<uint64_t>(c.circuitId) + c.numCircs > ct.maxCircuits)
        return TUP_CC_NOCIRCUIT;
    // The whole range is checked by number and by key before anything is created, so a clash
    // leaves the tables as they were.
    for (U32 k = 0; k < c.numCircs; k++)
        if (ct.circuits[c.circuitId + k] != nullptr ||
            findCircuit(c.altOrgPointCode, c.dstPointCode, static_cast<U16>(c.cic + k)) != nullptr)
            return TUP_CC_CIRDEFINED;
    U32 first = c.circuitId;
    FSMCNTXT *group = nullptr; /* a predefined group of the range, when it names one */
    if (c.groupId != 0) {
        group = createGroup(c.groupId, first, c.numCircs, c.altOrgPointCode, c.dstPointCode, c.cic, 0);
        if (group == nullptr)
            return TUP_CC_NOGROUP;
    }
    // The record doubles as the loop's cursor: circuitId 10 and cic 33 with numCircs 3 make
    // circuits 10 to 12 with CICs 33 to 35. Each machine copies the record in its init, so later
    // steps do not touch earlier circuits.
    for (U32 k = 0; k < c.numCircs; k++) {
        char name[16];
        rko_snformat(name, sizeof name, "cir%05u", static_cast<unsigned>(c.circuitId));
        CirInit in{&c, r.f.sapId, r.f.circId};
        FSMCNTXT *cir = fsmcreate(nsap, tag("!cir"), name, r.m, &in);
        if (cir == nullptr) {
            // c.circuitId has moved on by now, so the circuits already made are counted from
            // `first`.
            for (U32 j = k; j-- > 0;) /* newest first */
                removeCircuit(first + j);
            if (group != nullptr) {
                releaseGroup(group);
            }
            return TUP_CC_NOMEM;
        }
        ct.circuits[c.circuitId] = cir;
        link(cir);
        c.circuitId++;
        c.cic++;
    }
    // Counted only once all circuits exist; the failure path above releases the group without
    // touching the count.
    if (group != nullptr)
        predefinedCirGrpCnt++;
    tupCircEncode(&c, reqData(r));
    r.dataChanged = true;
    return TUP_CC_OK;
}

S16 cirGet(MgmtReq &r)
{
    FSMCNTXT *cir = circuitOf(r);
    if (cir == nullptr)
        return TUP_CC_NOCIRCUIT;
    // Bytes the encoder does not write go back as zero instead of as the request's content.
    memset(reqData(r), 0, TUP_CIRCCFG_LEN);
    tupCircEncode(&cfgOf(cir), reqData(r));
    r.dataChanged = true;
    return TUP_CC_OK;
}

S16 cirStatus(MgmtReq &r)
{
    FSMCNTXT *cir = circuitOf(r);
    if (cir == nullptr)
        return TUP_CC_NOCIRCUIT;
    FSMCNTXT *call = priv(cir)->connection;
    cmImgSetU16(reqData(r), TUP_CIRCSTA_CIRSTATE, cir->stastate);
    cmImgSetU16(reqData(r), TUP_CIRCSTA_CALLSTATE, call != nullptr ? call->stastate : 0);
    r.dataChanged = true;
    return TUP_CC_OK;
}

S16 cirStats(MgmtReq &r) { return statsOut(r, circuitOf(r), TUP_CIRCSTS_LEN, TUP_CC_NOCIRCUIT); }

// The action codes 10, 11 and 12 travel as the subType, which the circuit's controlRequest turns
// into CIR_EV_LBLOCK plus 0, 1 or 2.
S16 cirBlock(MgmtReq &r) { return maintenance(r, 10); }
S16 cirUnblock(MgmtReq &r) { return maintenance(r, 11); }
S16 cirReset(MgmtReq &r) { return maintenance(r, 12); }

S16 cirDelete(MgmtReq &r)
{
    // Number 0 with count 0 means all circuits, except those configured with a group.
    if (r.f.circId == 0 && r.f.circCnt == 0) {
        for (U32 n = 0; n < ct.maxCircuits; n++)
            if (ct.circuits[n] != nullptr && cfgOf(ct.circuits[n]).groupId == 0)
                removeCircuit(n);
        cmImgSetU32(r.wire, TUP_MDU_WIRE(TUP_MDU_CIRCID), 0);
        cmImgSetU16(r.wire, TUP_MDU_WIRE(TUP_MDU_CIRCCNT), 0);
        r.dataChanged = true;
        return TUP_CC_OK;
    }
    if (circuitOf(r) == nullptr)
        return TUP_CC_NOCIRCUIT;
    // Only the first circuit has to exist. Gaps and circuits with a groupId are passed over
    // silently: number 5 with count 3 visits 5, 6 and 7.
    for (U32 k = 0; k < r.f.circCnt && r.f.circId + k <= ct.maxCircuits; k++) {
        FSMCNTXT *cir = ct.circuits[r.f.circId + k];
        if (cir != nullptr && cfgOf(cir).groupId == 0)
            removeCircuit(r.f.circId + k);
    }
    return TUP_CC_OK;
}

S16 quietReset(MgmtReq &r)
{
    // Groups are reset before the circuits they cover.
    quietResetGroups();
    for (U32 n = 0; ct.circuits != nullptr && n <= ct.maxCircuits; n++)
        if (ct.circuits[n] != nullptr)
            fsmEvent(CIR_EV_QUIETRESET, nullptr, ct.circuits[n]);
    cmImgSetU32(r.wire, TUP_MDU_WIRE(TUP_MDU_CIRCID), 0);
    cmImgSetU16(r.wire, TUP_MDU_WIRE(TUP_MDU_CIRCCNT), 0);
    r.dataChanged = true;
    return TUP_CC_OK;
}

} // namespace tup
