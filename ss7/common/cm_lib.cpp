// Timing wheel, hash lists, linked lists and small helpers of the common library.

#include "ss7/cm_lib.h"
#include "plat/be.h"

#include <string.h>

// Runs a timing wheel, hash lists and cursor-based linked lists, plus address, string and memory
// helpers. Links are embedded in the callers' records, and the only memory obtained here is a hash
// list's bin array. A timer goes into the bin given by its expiry tick, and cmPrcTmr advances one
// tick and walks one bin. A hash list turns a key into a bin with the function chosen in
// cmHashListInit, which must come before any other use of the control point.
static_assert(sizeof(void *) != 4 || sizeof(CmTimer) == 24, "CmTimer is 24 octets on the board");
static_assert(sizeof(void *) != 4 || sizeof(CmHashListEnt) == 16, "hash entry header is 16 octets");
static_assert(sizeof(void *) != 4 || sizeof(CmLList) == 12, "list node is 12 octets");
// Insertion and search cast a bin's link straight to CmHashListEnt, which works only at offset 0.
static_assert(offsetof(CmHashListEnt, list) == 0, "a bin links the entries' list heads");

namespace {

// ---- timing wheel

void binAppend(CmTqType *bin, CmTimer *t)
{
    t->next = nullptr;
    t->prev = bin->tail;
    if (bin->tail != nullptr)
        bin->tail->next = t;
    else
        bin->first = t;
    bin->tail = t;
}

// The bin's first or tail pointer moves only if it named t, so a timer that is in no bin leaves
// the bin unchanged.
void binUnlink(CmTqType *bin, CmTimer *t)
{
    if (t->prev != nullptr)
        t->prev->next = t->next;
    else if (bin->first == t)
        bin->first = t->next;
    if (t->next != nullptr)
        t->next->prev = t->prev;
    else if (bin->tail == t)
        bin->tail = t->prev;
    t->next = t->prev = nullptr;
}

// TMR_NONE in tmrEvnt is what marks a slot as free for cmPlcCbTq.
void markIdle(CmTimer *t)
{
    t->tmrEvnt = TMR_NONE;
    t->cb = 0;
    t->tqExpire = 0;
    t->ent2bUpd = 0;
    t->next = t->prev = nullptr;
}

// Later than `now`, wrap-safe: a timer whose tick has passed fires rather than waiting a wrap.
inline bool later(U32 expire, U32 now) { return static_cast<S32>(expire - now) > 0; }

// Zero ticks would place a timer in the bin just processed, where it would wait a whole round.
inline U32 ticks(U32 wait) { return wait == 0 ? 1 : wait; }

bool argOk(const CmTmrArg *arg)
{
    return arg != nullptr && arg->tqCp != nullptr && arg->tq != nullptr && arg->timers != nullptr &&
           arg->tqCp->tmrLen != 0;
}

// ---- hash lists

inline CmHashListEnt *entOf(const CmHashListCp *cp, PTR entry)
{
    return reinterpret_cast<CmHashListEnt *>(entry + cp->offset);
}

// Inverse of entOf: cp->offset is the distance from the caller's record to the header embedded in
// it.
inline PTR entryOf(const CmHashListCp *cp, CmListEnt *le)
{
    return reinterpret_cast<PTR>(le) - cp->offset;
}

// Bin of a hash value by the control point's rule.
S16 toBin(CmHashListCp *cp, U32 value, U16 *idx)
{
    if (cp->nmbBins == 0)
        return RFAILED;
    // With 8 bins the mask is 7, so value 21 falls into bin 5, just as 21 % 8 would. Other sizes
    // have no mask and take the modulo.
    if (cp->binBitMask == CM_HASH_NOBITMASK)
        *idx = static_cast<U16>(value % cp->nmbBins);
    else
        *idx = static_cast<U16>(value & cp->binBitMask);
    return ROK;
}

CmHashFunc funcFor(U16 keyType)
{
    // An unlisted key type is not an error; it gets the octet-sum hash.
    switch (keyType) {
    case CM_HASH_KEYTYPE_MULT24: return cmHashFuncMult24;
    case CM_HASH_KEYTYPE_DIRIDX: return cmHashFuncDirIdx;
    case CM_HASH_KEYTYPE_STR: return cmHashFuncString;
    case CM_HASH_KEYTYPE_U32MOD: return cmHashFuncU32Mod;
    case CM_HASH_KEYTYPE_CONID: return cmHashFuncConId;
    case CM_HASH_KEYTYPE_BCD8: return cmHashFuncBCD8;
    case CM_HASH_KEYTYPE_ANY: return cmHashFuncAnyKey;
    default: return cmHashFuncDefault;
    }
}

bool keyEq(const CmHashListEnt *e, const U8 *key, U16 keyLen)
{
    // The length test comes first, so memcmp reads no further than the stored key reaches.
    return e->keyLen == keyLen && memcmp(e->key, key, keyLen) == 0;
}

inline bool cpOk(const CmHashListCp *cp) { return cp != nullptr && cp->hl != nullptr && cp->nmbBins != 0; }

// Bin of a key, checked against the bin array.
S16 binOf(CmHashListCp *cp, U8 *key, U16 keyLen, U16 *idx)
{
    // The index is checked again because not every hash function bounds it by nmbBins:
    // cmHashFuncMult24 works from nmbBinBits alone.
    if (cp->hashFunc == nullptr || cp->hashFunc(cp, key, keyLen, idx) != ROK || *idx >= cp->nmbBins)
        return RFAILED;
    return ROK;
}


} // namespace

extern "C" {

// ---- timing wheel

void cmInitTimers(CmTimer *timers, U8 max)
{
    if (timers == nullptr)
        return;
    for (U8 i = 0; i < max; i++) {
        markIdle(&timers[i]);
        timers[i].entIdx = 0;
    }
}

void cmPlcCbTq(CmTmrArg *arg)
{
    if (!argOk(arg))
        return;
    // The first idle slot is taken. If all are busy, nothing is started and the caller gets no
    // status.
    for (U8 i = 0; i < arg->max; i++) {
        CmTimer *t = &arg->timers[i];
        if (t->tmrEvnt != TMR_NONE)
            continue;
        CmTqCp *cp = arg->tqCp;
        // Example: nxtEnt 10, wait 25 and tmrLen 8 give expiry 35 and bin 3. cmPrcTmr meets the
        // timer at ticks 11, 19 and 27, leaves it, and fires it at 35.
        t->tqExpire = cp->nxtEnt + ticks(arg->wait);
        t->tmrEvnt = arg->evnt;
        t->cb = arg->cb;
        t->ent2bUpd = 0;
        t->entIdx = static_cast<U16>(t->tqExpire % cp->tmrLen);
        binAppend(&arg->tq[t->entIdx], t);
        return;
    }
}

void cmRstCbTq(CmTmrArg *arg)
{
    if (!argOk(arg) || arg->tNum >= arg->max)
        return;
    CmTimer *t = &arg->timers[arg->tNum];
    if (t->tmrEvnt == TMR_NONE)
        return;
    // The timer stays linked where it is and entIdx still names that bin, so cmRmvCbTq can unlink
    // it. cmPrcTmr rehangs it when it next walks the bin.
    t->tqExpire = arg->tqCp->nxtEnt + ticks(arg->wait);
    t->ent2bUpd = 1;
}

void cmRmvCbTq(CmTmrArg *arg)
{
    if (!argOk(arg) || arg->tNum >= arg->max)
        return;
    CmTimer *t = &arg->timers[arg->tNum];
    if (t->tmrEvnt == TMR_NONE || t->entIdx >= arg->tqCp->tmrLen)
        return;
    // A handler may stop the very timer that cmPrcTmr has saved as its next one. Moving tmp on
    // first keeps the walk from following the links cleared below.
    if (arg->tqCp->tmp == t)
        arg->tqCp->tmp = t->next;
    binUnlink(&arg->tq[t->entIdx], t);
    markIdle(t);
}

void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFunc func)
{
    if (tqCp == nullptr || tq == nullptr || tqCp->tmrLen == 0)
        return;
    // The tick advances before the bin is chosen, so a timer placed with wait 1 fires on the next
    // call.
    tqCp->nxtEnt++;
    CmTqType *bin = &tq[tqCp->nxtEnt % tqCp->tmrLen];
    tqCp->tmp = bin->first;
    while (CmTimer *t = tqCp->tmp) {
        // taken before the handler runs, so that it may stop other timers of this bin
        tqCp->tmp = t->next;
        if (t->ent2bUpd) {
            binUnlink(bin, t);
            // entIdx must change together with the links, or a later removal would unlink from the
            // wrong bin.
            t->entIdx = static_cast<U16>(t->tqExpire % tqCp->tmrLen);
            t->ent2bUpd = 0;
            binAppend(&tq[t->entIdx], t);
            continue;
        }
        if (later(t->tqExpire, tqCp->nxtEnt))
            continue; // a later round of the wheel
        // Both values are saved because markIdle clears them. The slot is idle before the handler
        // runs, so the handler can start a new timer in it.
        PTR cb = t->cb;
        S16 evnt = t->tmrEvnt;
        binUnlink(bin, t);
        markIdle(t);
        if (func != nullptr)
            func(cb, evnt);
    }
    tqCp->tmp = nullptr;
}

// ---- hash functions

S16 cmHashFuncMult24(CmHashListCp *cp, U8 *key, U16 keyLen, U16 *idx)
{
    // Only lists with a bit mask, hence a power-of-two size, are served. More than 24 bin bits
    // would make the shift below negative.
    if (cp->binBitMask == CM_HASH_NOBITMASK || keyLen < 4 || cp->nmbBinBits > 24)
        return RFAILED;
    // The product wraps at 32 bits and the bin comes from the bits just below bit 24. With 16 bins
    // the shift is 20, so bits 20 to 23 give a bin from 0 to 15.
    U32 prod = be_get32(key) * 0x9E377Au;
    U32 mask = (1u << cp->nmbBinBits) - 1u;
    *idx = static_cast<U16>((prod >> (24 - cp->nmbBinBits)) & mask);
    return ROK;
}

S16 cmHashFuncDirIdx(CmHashListCp *cp, U8 *key, U16 keyLen, U16 *idx)
{
    if (keyLen < 2)
        return RFAILED;
    U16 v = static_cast<U16>((key[0] << 8) | key[1]);
    // The key is the bin number itself: octets 1, 4 mean bin 260. Values beyond the table are
    // refused, not folded, so they cannot be inserted.
    if (v >= cp->nmbBins)
        return RFAILED;
    *idx = v;
    return ROK;
}

S16 cmHashFuncString(CmHashListCp *cp, U8 *key, U16 keyLen, U16 *idx)
{
    U32 h = 0;
    // Octets 1, 2 give 1 * 31 + 2 = 33. Long keys wrap within 32 bits.
    for (U16 i = 0; i < keyLen; i++)
        h = h * 31u + key[i];
    return toBin(cp, h, idx);
}

S16 cmHashFuncU32Mod(CmHashListCp *cp, U8 *key, U16 keyLen, U16 *idx)
{
    // Octets after the fourth do not influence the bin, though keyEq still compares them.
    if (keyLen < 4)
        return RFAILED;
    return toBin(cp, be_get32(key), idx);
}

S16 cmHashFuncConId(CmHashListCp *cp, U8 *key, U16 keyLen, U16 *idx)
{
    U32 v;
    // The octets are read most significant first, so the one-octet key 5 and the two-octet key 0,
    // 5 share a bin but remain different keys.
    switch (keyLen) {
    case 1: v = key[0]; break;
    case 2: v = static_cast<U32>((key[0] << 8) | key[1]); break;
    case 4: v = be_get32(key); break;
    default: return RFAILED;
    }
    return toBin(cp, v, idx);
}

S16 cmHashFuncBCD8(CmHashListCp *cp, U8 *key, U16 keyLen, U16 *idx)
{
    if (keyLen < 8)
        return RFAILED;
    // The two halves are added with wrap-around, so swapping them gives the same bin.
    return toBin(cp, be_get32(key) + be_get32(key + 4), idx);
}

U32 cmHashLookup2(const U8 *k, U32 length, U32 initval)
{
    U32 a = 0x9E3779B9u, b = 0x9E3779B9u, c = initval;
    auto mix = [&]() {
        a -= b; a -= c; a ^= (c >> 13);
        b -= c; b -= a; b ^= (a << 8);
        c -= a; c -= b; c ^= (b >> 13);
        a -= b; a -= c; a ^= (c >> 12);
        b -= c; b -= a; b ^= (a << 16);
        c -= a; c -= b; c ^= (b >> 5);
        a -= b; a -= c; a ^= (c >> 3);
        b -= c; b -= a; b ^= (a << 10);
        c -= a; c -= b; c ^= (b >> 15);
    };
    // words are assembled least significant octet first, whatever the host's byte order
    auto le = [](const U8 *p, U32 n) {
        U32 w = 0;
        for (U32 i = 0; i < n && i < 4; i++)
            w |= static_cast<U32>(p[i]) << (8 * i);
        return w;
    };
    U32 len = length;
    // Each full block of 12 octets feeds a, b and c. A key of 15 octets passes once and leaves len
    // at 3, while length stays 15 for the step after the loop.
    while (len >= 12) {
        a += le(k, 4);
        b += le(k + 4, 4);
        c += le(k + 8, 4);
        mix();
        k += 12;
        len -= 12;
    }
    // Without the length, the keys {1} and {1, 0} would feed identical words into the last mix.
    c += length;
    // the rest: a takes octets 0-3, b 4-7, c 8-10 shifted past its low octet (the length's)
    if (len > 8)
        c += le(k + 8, len - 8) << 8;
    // The count passed to le keeps it inside the key: a rest of 6 octets gives a four and b two.
    if (len > 4)
        b += le(k + 4, len > 8 ? 4 : len - 4);
    if (len > 0)
        a += le(k, len > 4 ? 4 : len);
    mix();
    return c;
}

S16 cmHashFuncAnyKey(CmHashListCp *cp, U8 *key, U16 keyLen, U16 *idx)
{
    return toBin(cp, cmHashLookup2(key, keyLen, 0x12345678u), idx);
}

S16 cmHashFuncDefault(CmHashListCp *cp, U8 *key, U16 keyLen, U16 *idx)
{
    U32 sum = 0;
    // The order of octets does not matter: 1, 2 and 2, 1 fall into the same bin.
    for (U16 i = 0; i < keyLen; i++)
        sum += key[i];
    return toBin(cp, sum, idx);
}

// ---- hash lists

S16 cmHashListInit(CmHashListCp *cp, U16 nmbBins, U16 offset, Bool dupFlg, U16 keyType,
                   Region region, Pool pool)
{
    if (cp == nullptr)
        return RFAILED;
    // The fields are set before anything can fail, so a failed call leaves hl null and nmbBins 0,
    // a state cpOk turns away.
    cp->hl = nullptr;
    cp->region = region;
    cp->pool = pool;
    cp->nmbBins = 0;
    cp->binBitMask = CM_HASH_NOBITMASK;
    cp->nmbBinBits = 0;
    cp->dupFlg = dupFlg;
    cp->nmbEnt = 0;
    cp->offset = offset;
    cp->keyType = keyType;
    cp->align1[0] = cp->align1[1] = 0;
    cp->hashFunc = funcFor(keyType);

    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4.
    bool pow2 = nmbBins != 0 && (nmbBins & (nmbBins - 1)) == 0;
    if (keyType == CM_HASH_KEYTYPE_MULT24 && !pow2)
        return RFAILED;
    // A list without bins is accepted but gets no array, so insertion, search and deletion answer
    // RFAILED.
    if (nmbBins == 0)
        return ROK;
    if (pow2) {
        cp->binBitMask = static_cast<U16>(nmbBins - 1);
        U8 bits = 0;
        while ((1u << bits) < nmbBins)
            bits++;
        cp->nmbBinBits = bits;
    }
    Data *mem;
    if (SGetSBuf(region, pool, &mem, static_cast<Size>(nmbBins) * sizeof(CmListEnt)) != ROK)
        return RFAILED;
    cp->hl = reinterpret_cast<CmListEnt *>(mem);
    // An empty bin points at itself, which spares insertion and deletion any null test at the
    // ends.
    for (U16 i = 0; i < nmbBins; i++)
        cp->hl[i].next = cp->hl[i].prev = &cp->hl[i];
    // Set only once the array exists, since cpOk and the loops rely on it as the array's size.
    cp->nmbBins = nmbBins;
    return ROK;
}

S16 cmHashListDeinit(CmHashListCp *cp)
{
    if (cp == nullptr)
        return RFAILED;
    // Must run before the fields are reset, as region, pool and size are needed to return the
    // array. The entries belong to the callers and are not touched.
    if (cp->hl != nullptr)
        SPutSBuf(cp->region, cp->pool, reinterpret_cast<Data *>(cp->hl),
                 static_cast<Size>(cp->nmbBins) * sizeof(CmListEnt));
    cp->hl = nullptr;
    cp->region = 255;
    cp->pool = 0;
    cp->nmbBins = 0;
    cp->binBitMask = CM_HASH_NOBITMASK;
    cp->nmbBinBits = 0;
    cp->nmbEnt = 0;
    cp->hashFunc = nullptr;
    return ROK;
}

S16 cmHashListInsert(CmHashListCp *cp, PTR entry, U8 *key, U16 keyLen)
{
    if (!cpOk(cp) || entry == 0 || key == nullptr || keyLen == 0)
        return RFAILED;
    U16 idx;
    if (binOf(cp, key, keyLen, &idx) != ROK)
        return RFAILED;
    CmListEnt *head = &cp->hl[idx];
    // The whole bin is searched before anything is written, so a duplicate leaves both the list
    // and the new entry unchanged.
    if (!cp->dupFlg) {
        for (CmListEnt *le = head->next; le != head; le = le->next) {
            if (keyEq(reinterpret_cast<CmHashListEnt *>(le), key, keyLen))
                return ROKDUP;
        }
    }
    CmHashListEnt *e = entOf(cp, entry);
    // Only the pointer is kept: the key must stay in place and unchanged while the entry is
    // listed.
    e->key = key;
    e->keyLen = keyLen;
    // Lets cmHashListGetNext find the entry's bin without hashing the key again.
    e->hashVal = idx;
    // Linking in front of the head appends to the bin, which gives equal keys the order that
    // seqNmb counts in cmHashListFind.
    e->list.next = head;
    e->list.prev = head->prev;
    head->prev->next = &e->list;
    head->prev = &e->list;
    cp->nmbEnt++;
    return ROK;
}

S16 cmHashListFind(CmHashListCp *cp, U8 *key, U16 keyLen, U16 seqNmb, PTR *entry)
{
    if (!cpOk(cp) || key == nullptr || entry == nullptr || keyLen == 0)
        return RFAILED;
    U16 idx;
    if (binOf(cp, key, keyLen, &idx) != ROK)
        return RFAILED;
    CmListEnt *head = &cp->hl[idx];
    U16 seen = 0;
    for (CmListEnt *le = head->next; le != head; le = le->next) {
        if (!keyEq(reinterpret_cast<CmHashListEnt *>(le), key, keyLen))
            continue;
        // Without dupFlg, seqNmb is ignored. With it, 0 answers the first equal key, 1 the second,
        // and a number past the last match ends in RFAILED.
        if (!cp->dupFlg || seen == seqNmb) {
            *entry = entryOf(cp, le);
            return ROK;
        }
        seen++;
    }
    return RFAILED;
}

S16 cmHashListDelete(CmHashListCp *cp, PTR entry)
{
    if (!cpOk(cp) || entry == 0)
        return RFAILED;
    CmHashListEnt *e = entOf(cp, entry);
    // Null links mean the entry is not listed, so a repeated delete leaves nmbEnt alone and still
    // answers ROK.
    if (e->list.next != nullptr && e->list.prev != nullptr) {
        e->list.prev->next = e->list.next;
        e->list.next->prev = e->list.prev;
        if (cp->nmbEnt > 0)
            cp->nmbEnt--;
    }
    e->list.next = e->list.prev = nullptr;
    e->key = nullptr;
    e->keyLen = 0;
    e->hashVal = 0;
    return ROK;
}

S16 cmHashListGetNext(CmHashListCp *cp, PTR prevEnt, PTR *entry)
{
    if (!cpOk(cp) || entry == nullptr)
        return RFAILED;
    U16 bin = 0;
    if (prevEnt != 0) {
        CmHashListEnt *e = entOf(cp, prevEnt);
        // Deletion nulls the links, so a deleted entry cannot continue a walk. To delete while
        // iterating, fetch the next entry first.
        if (e->hashVal >= cp->nmbBins || e->list.next == nullptr)
            return RFAILED;
        CmListEnt *head = &cp->hl[e->hashVal];
        if (e->list.next != head) {
            *entry = entryOf(cp, e->list.next);
            return ROK;
        }
        // prevEnt was the last of its bin, so the search moves on: after bin 4 it starts at bin 5.
        bin = static_cast<U16>(e->hashVal + 1);
    }
    // Empty bins are passed over. ROKDNA reports the end of the list, apart from RFAILED for
    // unusable arguments.
    for (; bin < cp->nmbBins; bin++) {
        CmListEnt *head = &cp->hl[bin];
        if (head->next != head) {
            *entry = entryOf(cp, head->next);
            return ROK;
        }
    }
    return ROKDNA;
}

S16 cmHashListQuery(CmHashListCp *cp, U8 queryType, U16 *result)
{
    if (cp == nullptr || result == nullptr)
        return RFAILED;
    switch (queryType) {
    case CM_HASH_QUERYTYPE_BINS: *result = cp->nmbBins; break;
    case CM_HASH_QUERYTYPE_BINSIZE: *result = 8; break;
    case CM_HASH_QUERYTYPE_ENTRIES: *result = cp->nmbEnt; break;
    case CM_HASH_QUERYTYPE_OFFSET: *result = cp->offset; break;
    case CM_HASH_QUERYTYPE_DUPFLG: *result = cp->dupFlg; break;
    case CM_HASH_QUERYTYPE_KEYTYPE: *result = cp->keyType; break;
    default: return RFAILED;
    }
    return ROK;
}

// ---- linked lists

void cmLListInit(CmLListCp *lCp)
{
    if (lCp == nullptr)
        return;
    lCp->first = lCp->last = lCp->crnt = nullptr;
    lCp->count = 0;
}

void cmLListAdd2Tail(CmLListCp *lCp, CmLList *node)
{
    if (lCp == nullptr || node == nullptr)
        return;
    node->next = nullptr;
    node->prev = lCp->last;
    if (lCp->last != nullptr)
        lCp->last->next = node;
    else
        lCp->first = node;
    lCp->last = node;
    // The cursor follows the newest node, so a later cmLListInsCrnt goes in front of it.
    lCp->crnt = node;
    lCp->count++;
}

// With the cursor cleared on a non-empty list there is no place to insert: the node then goes
// to the tail, the one place that keeps the list sound.
void cmLListInsCrnt(CmLListCp *lCp, CmLList *node)
{
    if (lCp == nullptr || node == nullptr)
        return;
    CmLList *at = lCp->crnt;
    if (lCp->first == nullptr || at == nullptr) {
        cmLListAdd2Tail(lCp, node);
        return;
    }
    // With A, C and the cursor on C, inserting B gives A, B, C. The cursor moves to B, so another
    // insertion lands between A and B.
    node->next = at;
    node->prev = at->prev;
    if (at->prev != nullptr)
        at->prev->next = node;
    at->prev = node;
    if (lCp->first == at)
        lCp->first = node;
    lCp->crnt = node;
    lCp->count++;
}

void cmLListInsAfterCrnt(CmLListCp *lCp, CmLList *node)
{
    if (lCp == nullptr || node == nullptr)
        return;
    CmLList *at = lCp->crnt;
    if (lCp->first == nullptr || at == nullptr) {
        cmLListAdd2Tail(lCp, node);
        return;
    }
    // Because the cursor moves to each new node, successive calls keep their order: B and then C
    // after A give A, B, C.
    node->prev = at;
    node->next = at->next;
    if (at->next != nullptr)
        at->next->prev = node;
    at->next = node;
    if (lCp->last == at)
        lCp->last = node;
    lCp->crnt = node;
    lCp->count++;
}

CmLList *cmLListDelFrm(CmLListCp *lCp, CmLList *node)
{
    if (lCp == nullptr || node == nullptr || lCp->count == 0)
        return nullptr;
    // A node without a predecessor must be the list's first, or it is refused. One with a
    // predecessor has to come from this list, as its neighbours are relinked directly.
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else if (lCp->first == node)
        lCp->first = node->next;
    else
        return nullptr; // not on this list
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        lCp->last = node->prev;
    node->next = node->prev = nullptr;
    lCp->count--;
    // Every deletion clears the cursor, so the next insertion at the cursor goes to the tail
    // unless the caller sets crnt again.
    lCp->crnt = nullptr;
    if (lCp->count == 0)
        lCp->first = lCp->last = nullptr;
    return node;
}

// ---- small helpers

void cmInetNtoA(U32 addr, char *buf)
{
    if (buf == nullptr)
        return;
    // The longest result has 15 characters, so buf needs room for 16 with the terminator.
    char *p = buf;
    for (int i = 3; i >= 0; i--) {
        unsigned v = (addr >> (8 * i)) & 0xFFu;
        if (v >= 100)
            *p++ = static_cast<char>('0' + v / 100);
        // The test is on the whole value, so inner zeros survive: 105 writes 1, then 10 % 10 = 0,
        // then 5.
        if (v >= 10)
            *p++ = static_cast<char>('0' + (v / 10) % 10);
        *p++ = static_cast<char>('0' + v % 10);
        if (i > 0)
            *p++ = '.';
    }
    *p = '\0';
}

U32 cmInetAtoN(const char *ip)
{
    if (ip == nullptr)
        return 0;
    U32 part[4];
    const char *p = ip;
    for (int i = 0; i < 4; i++) {
        if (i > 0) {
            if (*p != '.')
                return 0;
            p++;
        }
        // Each of the four parts needs at least one digit. Text after the fourth number is not
        // looked at.
        if (*p < '0' || *p > '9')
            return 0;
        U32 v = 0;
        while (*p >= '0' && *p <= '9')
            v = v * 10u + static_cast<U32>(*p++ - '0');
        part[i] = v;
    }
    return (part[0] << 24) + (part[1] << 16) + (part[2] << 8) + part[3];
}

S16 cmStrlen(const U8 *s)
{
    if (s == nullptr)
        return 0;
    S16 n = 0;
    // The limit keeps n within what an S16 can hold.
    while (s[n] != 0 && n < 0x7FFF)
        n++;
    return n;
}

S16 cmStrcmp(const U8 *s1, const U8 *s2)
{
    int r = strcmp(reinterpret_cast<const char *>(s1), reinterpret_cast<const char *>(s2));
    // strcmp promises only the sign of its result. Narrowing it directly could lose that: 0x10000
    // would become 0, which means equal.
    return static_cast<S16>(r < 0 ? -1 : r > 0 ? 1 : 0);
}

S16 cmStrncmp(const U8 *s1, const U8 *s2, MsgLen len)
{
    // A negative length would turn into a huge size_t in the call below; here it counts as equal.
    if (len <= 0)
        return 0;
    int r = strncmp(reinterpret_cast<const char *>(s1), reinterpret_cast<const char *>(s2),
                    static_cast<size_t>(len));
    return static_cast<S16>(r < 0 ? -1 : r > 0 ? 1 : 0);
}

S16 cmMemcmp(const U8 *s1, const U8 *s2, PTR len)
{
    // Zero octets do not end this comparison, unlike in cmStrncmp.
    int r = memcmp(s1, s2, len);
    return static_cast<S16>(r < 0 ? -1 : r > 0 ? 1 : 0);
}

U8 *cmMemset(U8 *str, U8 val, PTR len)
{
    memset(str, val, len);
    return str;
}

U8 *cmMemcpy(U8 *tgt, const U8 *src, PTR len)
{
    // The two areas must not overlap, as memcpy requires.
    memcpy(tgt, src, len);
    return tgt;
}

} // extern "C"
