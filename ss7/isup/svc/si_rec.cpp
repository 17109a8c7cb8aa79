// Packing and unpacking the service interface's records by their descriptions (si_rectab.cpp).
#include "isup/si_rec.h"

namespace {

// Packs in front, so each token goes last octet first.
S16 pkTkn(const SiRecTkn &t, const U8 *rec, Buffer *m)
{
    // A token structure is taken to start with its presence octet. An absent token still costs one
    // zero octet, which keeps the reader in step with the table.
    const U8 *p = rec + t.off;
    if (p[0] == 0)
        return SPkU8(0, m);
    S16 r = ROK;
    switch (t.kind) {
    case SI_TK_U8:
        r = SPkU8(reinterpret_cast<const TknU8 *>(p)->val, m);
        break;
    case SI_TK_U16:
        r = SPkU16(reinterpret_cast<const TknU16 *>(p)->val, m);
        break;
    case SI_TK_U32:
        r = SPkU32(reinterpret_cast<const TknU32 *>(p)->val, m);
        break;
    case SI_TK_STR:
    case SI_TK_STRE: {
        // value octets reversed on the interface: val[0] packed first ends up last
        U8 len = p[1];
        U32 cap = t.kind == SI_TK_STR ? SI_TKNSTR_LEN : SI_TKNSTRE_LEN;
        if (len > cap)
            return RFAILED; // a length beyond the field: nothing past it is read
        // The value starts at offset 4 in both string kinds. With val {1, 2, 3} the buffer reads
        // presence, 3, 3, 2, 1.
        const U8 *val = p + 4;
        for (U32 i = 0; i < len && r == ROK; i++)
            r = SPkU8(val[i], m);
        if (r == ROK)
            r = SPkU8(len, m);
        break;
    }
    // Unlike a string, an extension keeps its value's order: the buffer reads presence, type,
    // length, then val[0] onward.
    case SI_TK_EXT: {
        const TknExt *e = reinterpret_cast<const TknExt *>(p);
        for (U32 i = e->len; i > 0 && r == ROK; i--)
            r = SPkU8(e->val[i - 1], m);
        if (r == ROK)
            r = SPkU8(e->len, m);
        if (r == ROK)
            r = SPkU8(e->type, m);
        break;
    }
    default:
        return RFAILED;
    }
    return r != ROK ? r : SPkU8(p[0], m);
}

S16 unpkTkn(const SiRecTkn &t, U8 *rec, Buffer *m)
{
    U8 *p = rec + t.off;
    U8 pres;
    S16 r = SUnpkU8(&pres, m);
    if (r != ROK)
        return r;
    p[0] = pres;
    bool str = t.kind == SI_TK_STR || t.kind == SI_TK_STRE || t.kind == SI_TK_EXT;
    // An absent number keeps its old val, so a reader must look at the presence octet first.
    if (pres == 0) {
        if (str) // an absent string or extension has no value
            p[t.kind == SI_TK_EXT ? 2 : 1] = 0;
        return ROK;
    }
    switch (t.kind) {
    case SI_TK_U8:
        return SUnpkU8(&reinterpret_cast<TknU8 *>(p)->val, m);
    case SI_TK_U16:
        return SUnpkU16(&reinterpret_cast<TknU16 *>(p)->val, m);
    case SI_TK_U32:
        return SUnpkU32(&reinterpret_cast<TknU32 *>(p)->val, m);
    case SI_TK_STR:
    case SI_TK_STRE: {
        U8 len;
        if ((r = SUnpkU8(&len, m)) != ROK)
            return r;
        U32 cap = t.kind == SI_TK_STR ? SI_TKNSTR_LEN : SI_TKNSTRE_LEN;
        if (len > cap)
            return RFAILED; // cannot be stored: the primitive is abandoned
        p[1] = len;
        U8 *val = p + 4;
        // Filling from the end undoes the reversal: 3, 2, 1 off the buffer becomes val {1, 2, 3}.
        for (U32 i = len; i > 0 && r == ROK; i--)
            r = SUnpkU8(&val[i - 1], m);
        return r;
    }
    case SI_TK_EXT: {
        TknExt *e = reinterpret_cast<TknExt *>(p);
        if ((r = SUnpkU8(&e->type, m)) != ROK || (r = SUnpkU8(&e->len, m)) != ROK)
            return r;
        for (U32 i = 0; i < e->len && r == ROK; i++)
            r = SUnpkU8(&e->val[i], m);
        return r;
    }
    default:
        return RFAILED;
    }
}

// Must stay equal to what pkTkn writes: a present U16 is 1 + 2 = 3 octets and a string of three
// octets is 1 + 1 + 3 = 5. An extension has one more, for its type.
U32 tknLen(const SiRecTkn &t, const U8 *rec)
{
    const U8 *p = rec + t.off;
    if (p[0] == 0)
        return 1;
    switch (t.kind) {
    case SI_TK_U8:
        return 2;
    case SI_TK_U16:
        return 3;
    case SI_TK_U32:
        return 5;
    case SI_TK_STR:
    case SI_TK_STRE:
        return 2u + p[1];
    case SI_TK_EXT:
        return 3u + p[2];
    default:
        return 0;
    }
}

}  // namespace

// A null or absent record becomes a single zero octet. After a failure the tokens packed so far
// remain in mBuf, as nothing here takes them out.
extern "C" S16 siPkRec(U32 id, const void *rec, Buffer *mBuf)
{
    if (id >= SI_NMB_REC || mBuf == nullptr)
        return RFAILED;
    const U8 *r = static_cast<const U8 *>(rec);
    if (r == nullptr || r[0] == 0)
        return SPkU8(0, mBuf);
    const SiRecDef &d = siRecDefs[id];
    // Runs from last to first because each pack goes in front; siUnpkRec then walks the same table
    // forwards. The record's own presence octet goes in last so that it leads.
    for (U32 i = d.nmbTkns; i > 0; i--) {
        S16 s = pkTkn(d.tkns[i - 1], r, mBuf);
        if (s != ROK)
            return s;
    }
    return SPkU8(r[0], mBuf);
}

extern "C" S16 siUnpkRec(U32 id, void *rec, Buffer *mBuf)
{
    if (id >= SI_NMB_REC || rec == nullptr || mBuf == nullptr)
        return RFAILED;
    U8 *r = static_cast<U8 *>(rec);
    U8 pres;
    S16 s = SUnpkU8(&pres, mBuf);
    if (s != ROK)
        return s;
    r[0] = pres;
    if (pres == 0)
        return ROK; // the rest of an absent record stays as it was
    const SiRecDef &d = siRecDefs[id];
    // A failure leaves the record partly filled: r[0] and the tokens before the bad one are
    // already stored.
    for (U32 i = 0; i < d.nmbTkns; i++)
        if ((s = unpkTkn(d.tkns[i], r, mBuf)) != ROK)
            return s;
    return ROK;
}

// For a valid id this is the number of octets siPkRec adds. A SiRangStat with its range and a
// four-octet status takes 1 + 2 + (2 + 4) = 9.
extern "C" U32 siRecLen(U32 id, const void *rec)
{
    const U8 *r = static_cast<const U8 *>(rec);
    if (id >= SI_NMB_REC || r == nullptr || r[0] == 0)
        return 1;
    const SiRecDef &d = siRecDefs[id];
    U32 n = 1;
    for (U32 i = 0; i < d.nmbTkns; i++)
        n += tknLen(d.tkns[i], r);
    return n;
}

// For a list entry f of type t this defines siPkf and siUnpkf, tying the id SI_REC_f to its
// structure type. The void pointers of siPkRec and siUnpkRec would accept a mismatched pair.
#define SI_REC_FNS(f, t)                                                                          \
    extern "C" S16 siPk##f(const t *rec, Buffer *mBuf) { return siPkRec(SI_REC_##f, rec, mBuf); } \
    extern "C" S16 siUnpk##f(t *rec, Buffer *mBuf) { return siUnpkRec(SI_REC_##f, rec, mBuf); }
SI_RECORDS(SI_REC_FNS)
#undef SI_REC_FNS
