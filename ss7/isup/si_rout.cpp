/*
 * The route table: routes by called-number prefix in a list ordered by address length, then by
 * address. An address is kept as packed digits (first digit in the low half of each octet) with
 * its length in digits, the one unit in which routes are stored, searched and deleted.
 */
#include "si.h"

#include <string.h>

// Head, tail and entries must change together: insertion relies on the tail to end its walk, and
// the search takes its range from the count.
Root siRoutRoot;

namespace {
// Covers twenty digits, so every digit counts in the comparisons made for inserting and deleting.
const U8 kAllOnes[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

// Stores the digit's value only when it returns TRUE; otherwise *p is left as it was.
Bool siIsANumber(U8 *p, char c, U8 base)
{
    if (base == 16) {
        if (c >= '0' && c <= '9')
            *p = static_cast<U8>(c - '0');
        else if (c >= 'a' && c <= 'f')
            *p = static_cast<U8>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            *p = static_cast<U8>(c - 'A' + 10);
        else
            return FALSE;
        return TRUE;
    }
    // Bases up to 10 accept the digits below the base, so base 8 takes 0 to 7. Bases 11 to 15 are
    // refused.
    if (base > 10 || c < '0' || c >= '0' + base)
        return FALSE;
    *p = static_cast<U8>(c - '0');
    return TRUE;
}

// Packs text digits until the first character that is not hexadecimal, normally the terminator.
// "1234" becomes 0x21 0x43. No output limit is passed in, so bcd must have room for half the
// digits, rounded up.
S16 siAscAdrToBcd(const U8 *in, U8 *bcd)
{
    U8 lo, hi;
    for (U32 i = 0;; i++) {
        if (!siIsANumber(&lo, static_cast<char>(in[2 * i]), 16))
            break;
        if (!siIsANumber(&hi, static_cast<char>(in[2 * i + 1]), 16)) {
            // With an odd count the last digit stands alone and the high half is 0: "123" ends in
            // 0x03.
            bcd[i] = lo;
            break;
        }
        bcd[i] = static_cast<U8>(hi << 4 | lo);
    }
    return ROK;
}

// Reads twenty characters, one per digit, and turns each '1' into a half octet of ones: "10" gives
// 0x0F. A pair "00" writes nothing, so the caller must pass a zeroed buffer.
S16 siAscMaskToBcd(const U8 *mask, U8 *buf)
{
    for (U32 i = 0; i < 10; i++) {
        U8 c1 = mask[2 * i];
        if (c1 != '0' && c1 != '1') {
            SLogError(4, 494, c1, "siAscMaskToBcd() Failed, invalid mask");
            return ROK;
        }
        if (c1 == '1')
            buf[i] = 0x0F;
        U8 c2 = mask[2 * i + 1];
        if (c2 != '0' && c2 != '1') {
            SLogError(4, 495, c2, "siAscMaskToBcd() Failed, invalid mask");
            return ROK;
        }
        if (c2 == '1')
            buf[i] |= 0xF0;
    }
    return ROK;
}

/* Lengths in digits. An odd length leaves the high half of the last octet unused: that half,
 * not the last digit, is left out of the comparison. */
S16 siCmpAddr(const U8 *adr1, U8 len1, const U8 *adr2, U8 len2, const U8 *mask)
{
    // Length decides before any digit is looked at, so every shorter address sorts ahead of every
    // longer one.
    if (len1 != len2)
        return static_cast<S16>(len1 - len2);
    // Five digits fill three octets, the third only in its low half.
    U32 n = (len1 + 1u) / 2;
    for (U32 i = 0; i < n; i++) {
        U8 a = adr1[i] & mask[i], b = adr2[i] & mask[i];
        if ((len1 & 1) && i == n - 1) {
            a &= 0x0F;
            b &= 0x0F;
        }
        // Whole octets are compared, so the second digit of a pair outweighs the first: "21"
        // (0x12) sorts before "12" (0x21). Insertion and search share this order, which is all
        // that the search needs.
        if (a != b)
            return static_cast<S16>(a - b);
    }
    return 0;
}

// Tells equal from different only; the result 1 gives no order and cannot be used for sorting.
S16 siCmpAscStr(U8 len1, const U8 *adr1, U8 len2, const U8 *adr2)
{
    return (len1 == len2 && memcmp(adr1, adr2, len1) == 0) ? 0 : 1;
}

// Links rout in just ahead of entry. The tail never changes here, since entry always follows the
// new one.
S16 siInsRtAddr(RoutEntry *entry, RoutEntry *rout)
{
    // Only the head may lack a predecessor; anything else means the links are damaged, and nothing
    // is changed.
    if (entry->prev == nullptr && siRoutRoot.head != entry) {
        SLogError(4, 496, 0, "siInsRtAddr() Failed, link broken ( no previous yet not head )");
        return RFAILED;
    }
    rout->next = entry;
    rout->prev = entry->prev;
    if (entry->prev != nullptr)
        entry->prev->next = rout;
    else
        siRoutRoot.head = rout;
    entry->prev = rout;
    siRoutRoot.entries++;
    return ROK;
}

S16 siInsRout(const SiRoutCfg *cfg)
{
    Data *p = nullptr;
    S16 r = SGetSBuf(siInit.region, siInit.pool, &p, sizeof(RoutEntry));
    if (r != ROK || p == nullptr) {
        /* nothing was inserted: the request fails (its answer is the error indication) */
        SLogError(1, 497, r, "siInsRout() Failed, SGetSMem failed");
        return RFAILED;
    }
    RoutEntry *e = reinterpret_cast<RoutEntry *>(p);
    // Zeroing leaves both links null, which the cases of an empty list and of a new tail rely on.
    memset(e, 0, sizeof *e);
    e->addr.length = cfg->addr.length;
    memcpy(e->addr.strg, cfg->addr.strg, (cfg->addr.length + 1u) / 2);
    e->nmbDpc = cfg->nmbDpc;
    e->loadShar = cfg->loadShar;
    for (S16 i = 0; i < cfg->nmbDpc && i < 10; i++) {
        e->dst[i].dpc = cfg->dst[i].dpc;
        e->dst[i].priority = cfg->dst[i].priority;
    }
    Root &root = siRoutRoot;
    if (root.head == nullptr || root.tail == nullptr || root.entries == 0) {
        root.head = root.tail = e;
        root.entries = 1;
        return ROK;
    }
    for (RoutEntry *c = root.head;;) {
        S16 cmp = siCmpAddr(c->addr.strg, c->addr.length, e->addr.strg, e->addr.length, kAllOnes);
        // The address is already in the table: the new entry is freed, the existing one keeps its
        // destinations, and the request still succeeds.
        if (cmp == 0) {
            SPutSBuf(siInit.region, siInit.pool, p, sizeof(RoutEntry));
            return ROK;
        }
        // The first entry that sorts after the new one marks its place, so the list stays in
        // ascending order.
        if (cmp > 0) {
            if (siInsRtAddr(c, e) != ROK) {
                SPutSBuf(siInit.region, siInit.pool, p, sizeof(RoutEntry));
                return RFAILED;
            }
            return ROK;
        }
        if (c == root.tail) {
            c->next = e;
            e->prev = c;
            root.tail = e;
            root.entries++;
            return ROK;
        }
        // A missing link before the tail would otherwise lead to a null pointer, so the walk stops
        // and the new entry is freed.
        if (c->next == nullptr) {
            bool longer = c->addr.length > e->addr.length;
            SLogError(4, longer ? 498 : 499, 0, "siInsRout() Failed, list is broken");
            SPutSBuf(siInit.region, siInit.pool, p, sizeof(RoutEntry));
            return RFAILED;
        }
        c = c->next;
    }
}

RoutEntry *siGetRtEntry(U16 index)
{
    if (index >= siRoutRoot.entries) {
        SLogError(4, 500, static_cast<Reason>(index),
                  "siGetRtEntry() Failed, index greater than configured");
        return nullptr;
    }
    RoutEntry *e = siRoutRoot.head;
    for (U16 i = 0; i < index && e != nullptr; i++)
        e = e->next;
    return e;
}

// A binary search by position, which works only while the list is sorted. Each probe walks from
// the head, so it saves comparisons rather than steps. Only routes of exactly len digits can
// match.
RoutEntry *siRoutSearch(const U8 *adr, U8 len, const U8 *mask)
{
    // Signed bounds matter: an empty table gives hi = -1 and the loop is skipped.
    S32 lo = 0, hi = static_cast<S32>(siRoutRoot.entries) - 1;
    while (lo <= hi) {
        S32 mid = (lo + hi) / 2;
        RoutEntry *e = siGetRtEntry(static_cast<U16>(mid));
        if (e == nullptr)
            return nullptr;
        // The stored entry comes first, as in siInsRout, so a negative result means the wanted
        // address lies further on. With five entries the first probe is 2, and a negative result
        // makes the next one 3.
        S16 cmp = siCmpAddr(e->addr.strg, e->addr.length, adr, len, mask);
        if (cmp == 0)
            return e;
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

S16 siDelRout(const SiAddrs *adr)
{
    Root &root = siRoutRoot;
    if (root.head == nullptr || root.entries == 0)
        return ROKDNA;
    RoutEntry *e = siRoutSearch(adr->strg, adr->length, kAllOnes);
    if (e == nullptr)
        return ROKDNA;
    // A neighbour that does not exist is replaced by the root's head or tail, so removing the
    // first, last or only entry needs no separate path.
    if (e->prev != nullptr)
        e->prev->next = e->next;
    else
        root.head = e->next;
    if (e->next != nullptr)
        e->next->prev = e->prev;
    else
        root.tail = e->prev;
    root.entries--;
    if (root.entries == 0)
        root.head = root.tail = nullptr;
    SPutSBuf(siInit.region, siInit.pool, reinterpret_cast<Data *>(e), sizeof(RoutEntry));
    return ROK;
}

void siFreeRoutes(void)
{
    for (RoutEntry *e = siRoutRoot.head; e != nullptr;) {
        // The successor is saved first, because the entry may not be read once freed.
        RoutEntry *n = e->next;
        SPutSBuf(siInit.region, siInit.pool, reinterpret_cast<Data *>(e), sizeof(RoutEntry));
        e = n;
    }
    // Clearing the root drops the pointers to freed entries and lets siInsRout start again with an
    // empty list.
    memset(&siRoutRoot, 0, sizeof siRoutRoot);
}
