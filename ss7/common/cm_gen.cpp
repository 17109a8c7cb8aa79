// General packers. Where an earlier build's packer and unpacker of a record disagreed, both sides
// here use one layout: the record's fields in order (EntityId, MemoryId, BndCfg), the packer's
// 29-octet Header, and the 7-octet DateTime that the MTP layers also write. The named variants
// (short, with spares, with fill) are built on the same pieces.

#include "ss7/cm_gen.h"

#include "cm_pk.h"

#include <string.h>

namespace {

inline S16 pkU8(U8 v, Buffer *m) { return SPkU8(v, m); }

S16 pkOctets(const U8 *src, int n, Buffer *m)
{
    // prepend so that src[0] comes first on the wire
    for (int i = n - 1; i >= 0; i--)
        CM_CHK(SPkU8(src[i], m));
    return ROK;
}

// The length is tested first, so on ROKDNA no octet has been taken and dst is unchanged. Readers
// that go field by field can stop half way instead.
S16 unpkOctets(U8 *dst, int n, Buffer *m)
{
    MsgLen len;
    CM_CHK(SFndLenMsg(m, &len));
    if (len < n)
        return ROKDNA;
    for (int i = 0; i < n; i++)
        CM_CHK(SUnpkU8(&dst[i], m));
    return ROK;
}

// Token strings: pres; when present, len and val[len-1] .. val[0].
template <typename T>
S16 pkTknStr(T *t, Buffer *m)
{
    // The buffer grows at its front, so what is packed last is read first. That is why the value
    // goes in before the length, and pres comes last.
    if (t == nullptr)
        return RFAILED;
    if (t->pres) {
        if (t->len > sizeof(t->val))
            return RFAILED;
        // Counting up on a front-growing buffer turns the text round: A, B, C travels as 1, 3, C,
        // B, A, with pres and the length in front.
        for (int i = 0; i < t->len; i++)
            CM_CHK(SPkU8(t->val[i], m));
        CM_CHK(SPkU8(t->len, m));
    }
    return SPkU8(t->pres, m);
}

// The counterpart of pkTknStr. The length is checked against both val and the octets left before
// t->len changes, but pres has been replaced by then, so after a failure the token must not be
// used.
template <typename T>
S16 unpkTknStr(T *t, Buffer *m, bool clearLen)
{
    if (t == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&t->pres, m));
    if (!t->pres) {
        if (clearLen)
            t->len = 0;
        return ROK;
    }
    U8 len;
    CM_CHK(SUnpkU8(&len, m));
    if (len > sizeof(t->val))
        return RFAILED;
    MsgLen have;
    CM_CHK(SFndLenMsg(m, &have));
    if (have < len)
        return ROKDNA;
    t->len = len;
    // Filling from the last index down undoes the reversal on the wire. Elements from len upward
    // keep their old content.
    for (int i = len - 1; i >= 0; i--)
        CM_CHK(SUnpkU8(&t->val[i], m));
    return ROK;
}

// Address octets keep their order, unlike token strings: the digits 1, 2, 3 travel as 3, 1, 2, 3,
// with the length first.
template <typename T, int N>
S16 pkAddr(T *a, Buffer *m)
{
    if (a == nullptr || a->length > N)
        return RFAILED;
    CM_CHK(pkOctets(a->strg, a->length, m));
    return SPkU8(a->length, m);
}

template <typename T, int N>
S16 unpkAddr(T *a, Buffer *m)
{
    if (a == nullptr)
        return RFAILED;
    U8 len;
    CM_CHK(SUnpkU8(&len, m));
    if (len > N)
        return RFAILED;
    // The length is stored only once the octets are in, so a short message leaves the old address
    // whole.
    CM_CHK(unpkOctets(a->strg, len, m));
    a->length = len;
    return ROK;
}

} // namespace

extern "C" {

// Packs the fields from last to first, so the 14 octets on the wire start with the selector and
// end with the event. cmUnpkPst must take them in exactly the opposite order to these calls.
S16 cmPkPst(Pst *p, Buffer *m)
{
    if (p == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(p->event, m));
    CM_CHK(SPkU8(p->srcInst, m));
    CM_CHK(SPkU8(p->srcEnt, m));
    CM_CHK(SPkU16(p->srcProcId, m));
    CM_CHK(SPkU8(p->dstInst, m));
    CM_CHK(SPkU8(p->dstEnt, m));
    CM_CHK(SPkU16(p->dstProcId, m));
    CM_CHK(SPkU8(p->route, m));
    CM_CHK(SPkU8(p->prior, m));
    CM_CHK(SPkU8(p->pool, m));
    CM_CHK(SPkU8(p->region, m));
    return SPkU8(p->selector, m);
}

// The fields are read straight into *p, so a message that ends early leaves the first ones
// replaced and the others old.
S16 cmUnpkPst(Pst *p, Buffer *m)
{
    if (p == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&p->selector, m));
    CM_CHK(SUnpkU8(&p->region, m));
    CM_CHK(SUnpkU8(&p->pool, m));
    CM_CHK(SUnpkU8(&p->prior, m));
    CM_CHK(SUnpkU8(&p->route, m));
    CM_CHK(SUnpkU16(&p->dstProcId, m));
    CM_CHK(SUnpkU8(&p->dstEnt, m));
    CM_CHK(SUnpkU8(&p->dstInst, m));
    CM_CHK(SUnpkU16(&p->srcProcId, m));
    CM_CHK(SUnpkU8(&p->srcEnt, m));
    CM_CHK(SUnpkU8(&p->srcInst, m));
    return SUnpkU8(&p->event, m);
}

// Two octets on the wire, ent and then inst. The longer entity layouts put their spares behind
// these two.
S16 cmPkEntityIdShort(EntityId *e, Buffer *m)
{
    if (e == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(e->inst, m));
    return SPkU8(e->ent, m);
}

// Leaves both spares of *e as they were.
S16 cmUnpkEntityIdShort(EntityId *e, Buffer *m)
{
    if (e == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&e->ent, m));
    return SUnpkU8(&e->inst, m);
}

// Four octets: ent, inst, spare1, spare2.
S16 cmPkEntityId(EntityId *e, Buffer *m)
{
    if (e == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(e->spare2, m));
    CM_CHK(SPkU8(e->spare1, m));
    return cmPkEntityIdShort(e, m);
}

S16 cmUnpkEntityId(EntityId *e, Buffer *m)
{
    if (e == nullptr)
        return RFAILED;
    CM_CHK(cmUnpkEntityIdShort(e, m));
    CM_CHK(SUnpkU8(&e->spare1, m));
    return SUnpkU8(&e->spare2, m);
}

// Here spare2 comes ahead of spare1. cmUnpkEntityId would accept the same four octets but store
// the spares exchanged.
S16 cmPkEntityIdSpares(EntityId *e, Buffer *m)
{
    if (e == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(e->spare1, m));
    CM_CHK(SPkU8(e->spare2, m));
    return cmPkEntityIdShort(e, m);
}

// Four 16-bit words, elmnt first, which makes 8 octets.
S16 cmPkElmntId(ElmntId *e, Buffer *m)
{
    if (e == nullptr)
        return RFAILED;
    CM_CHK(SPkS16(e->elmntInst3, m));
    CM_CHK(SPkS16(e->elmntInst2, m));
    CM_CHK(SPkS16(e->elmntInst1, m));
    return SPkS16(e->elmnt, m);
}

S16 cmUnpkElmntId(ElmntId *e, Buffer *m)
{
    if (e == nullptr)
        return RFAILED;
    CM_CHK(SUnpkS16(&e->elmnt, m));
    CM_CHK(SUnpkS16(&e->elmntInst1, m));
    CM_CHK(SUnpkS16(&e->elmntInst2, m));
    return SUnpkS16(&e->elmntInst3, m);
}

// Region and then pool, two octets; cmPkMemoryId adds the 16-bit spare behind them.
S16 cmPkMemoryIdShort(MemoryId *mi, Buffer *m)
{
    if (mi == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(mi->pool, m));
    return SPkU8(mi->region, m);
}

// Leaves the spare of *mi as it was.
S16 cmUnpkMemoryIdShort(MemoryId *mi, Buffer *m)
{
    if (mi == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&mi->region, m));
    return SUnpkU8(&mi->pool, m);
}

S16 cmPkMemoryId(MemoryId *mi, Buffer *m)
{
    if (mi == nullptr)
        return RFAILED;
    CM_CHK(SPkU16(mi->spare, m));
    return cmPkMemoryIdShort(mi, m);
}

S16 cmUnpkMemoryId(MemoryId *mi, Buffer *m)
{
    if (mi == nullptr)
        return RFAILED;
    CM_CHK(cmUnpkMemoryIdShort(mi, m));
    return SUnpkU16(&mi->spare, m);
}

namespace {

// The header's words in front of its entity id, the same in every layout of it.
S16 pkHeaderFront(Header *h, Buffer *m)
{
    // These 6 octets lead the message, so each header packer has to call this last.
    CM_CHK(SPkU16(h->seqNmb, m));
    CM_CHK(SPkU8(h->version, m));
    CM_CHK(SPkU8(h->msgType, m));
    return SPkU16(h->msgLen, m);
}

S16 unpkHeaderFront(Header *h, Buffer *m)
{
    CM_CHK(SUnpkU16(&h->msgLen, m));
    CM_CHK(SUnpkU8(&h->msgType, m));
    CM_CHK(SUnpkU8(&h->version, m));
    return SUnpkU16(&h->seqNmb, m);
}

} // namespace

// msgLen, msgType, version, seqNmb, entId, elmId, transId, then the response's selector, prior,
// route and memory id: 29 octets (align1 and the response's spare are not carried).
S16 cmPkHeader(Header *h, Buffer *m)
{
    // Starts with the memory id because that ends the wire layout. The sum is 6 for the front, 4
    // entity, 8 element, 4 transId, 3 single octets and 4 memory id: 29.
    if (h == nullptr)
        return RFAILED;
    CM_CHK(cmPkMemoryId(&h->response.mem, m));
    CM_CHK(SPkU8(h->response.route, m));
    CM_CHK(SPkU8(h->response.prior, m));
    CM_CHK(SPkU8(h->response.selector, m));
    CM_CHK(SPkU32(h->transId, m));
    CM_CHK(cmPkElmntId(&h->elmId, m));
    CM_CHK(cmPkEntityId(&h->entId, m));
    return pkHeaderFront(h, m);
}

// Nothing on the wire tells one header layout from another, so the reader must be the one that
// matches the packer. align1 and the response's spare keep the values they had in *h.
S16 cmUnpkHeader(Header *h, Buffer *m)
{
    if (h == nullptr)
        return RFAILED;
    CM_CHK(unpkHeaderFront(h, m));
    CM_CHK(cmUnpkEntityId(&h->entId, m));
    CM_CHK(cmUnpkElmntId(&h->elmId, m));
    CM_CHK(SUnpkU32(&h->transId, m));
    CM_CHK(SUnpkU8(&h->response.selector, m));
    CM_CHK(SUnpkU8(&h->response.prior, m));
    CM_CHK(SUnpkU8(&h->response.route, m));
    return cmUnpkMemoryId(&h->response.mem, m);
}

// msgLen, msgType, version, seqNmb, the short entity id and the element id: 16 octets.
S16 cmPkHeaderShort(Header *h, Buffer *m)
{
    // 6 octets in front, 2 for the entity and 8 for the element.
    if (h == nullptr)
        return RFAILED;
    CM_CHK(cmPkElmntId(&h->elmId, m));
    CM_CHK(cmPkEntityIdShort(&h->entId, m));
    return pkHeaderFront(h, m);
}

// The entity's spares, align1, transId and the response have no octets in this layout, so a caller
// that needs them defined sets them beforehand.
S16 cmUnpkHeaderShort(Header *h, Buffer *m)
{
    if (h == nullptr)
        return RFAILED;
    CM_CHK(unpkHeaderFront(h, m));
    CM_CHK(cmUnpkEntityIdShort(&h->entId, m));
    return cmUnpkElmntId(&h->elmId, m);
}

// msgLen, msgType, version, seqNmb, align1, the entity id with its spares and the element id:
// 20 octets.
S16 cmPkHeaderSpares(Header *h, Buffer *m)
{
    // 6 + 2 + 4 + 8 octets. cmUnpkHeaderShort does not fit this layout: it would take align1 for
    // the entity id.
    if (h == nullptr)
        return RFAILED;
    CM_CHK(cmPkElmntId(&h->elmId, m));
    CM_CHK(cmPkEntityIdSpares(&h->entId, m));
    CM_CHK(SPkU16(h->align1, m));
    return pkHeaderFront(h, m);
}

// Three octets, enb first. The value travels even when enb is 0.
S16 cmPkTmrCfg(TmrCfg *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    CM_CHK(SPkU16(t->val, m));
    return SPkU8(t->enb, m);
}

S16 cmUnpkTmrCfg(TmrCfg *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&t->enb, m));
    return SUnpkU16(&t->val, m);
}

S16 cmPkDateTime(DateTime *d, Buffer *m)
{
    if (d == nullptr)
        return RFAILED;
    // The array is in wire order, beginning with month, day and year. The fill octet is not sent.
    const U8 o[7] = {d->month, d->day, d->year, d->hour, d->min, d->sec, d->tenths};
    return pkOctets(o, 7, m);
}

S16 cmUnpkDateTime(DateTime *d, Buffer *m)
{
    if (d == nullptr)
        return RFAILED;
    // The octets go through a local array, so a message shorter than seven leaves both *d and the
    // message unchanged.
    U8 o[7];
    CM_CHK(unpkOctets(o, 7, m));
    d->month = o[0];
    d->day = o[1];
    d->year = o[2];
    d->hour = o[3];
    d->min = o[4];
    d->sec = o[5];
    d->tenths = o[6];
    return ROK;
}

// The fill is packed first and so ends up as the eighth octet. cmUnpkDateTime takes seven and
// would leave it at the front of the message.
S16 cmPkDateTimeFill(DateTime *d, Buffer *m)
{
    if (d == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(d->fill, m));
    return cmPkDateTime(d, m);
}

// Five octets from days down to tenths; the three fill octets belong to cmPkDurationFill alone.
S16 cmPkDuration(Duration *d, Buffer *m)
{
    if (d == nullptr)
        return RFAILED;
    const U8 o[5] = {d->days, d->hours, d->mins, d->secs, d->tenths};
    return pkOctets(o, 5, m);
}

S16 cmUnpkDuration(Duration *d, Buffer *m)
{
    if (d == nullptr)
        return RFAILED;
    // As with the date, nothing in *d changes unless all five octets are there.
    U8 o[5];
    CM_CHK(unpkOctets(o, 5, m));
    d->days = o[0];
    d->hours = o[1];
    d->mins = o[2];
    d->secs = o[3];
    d->tenths = o[4];
    return ROK;
}

// Eight octets: the five of cmPkDuration, then fill[0] to fill[2]. Counting down keeps the fill in
// order on the front-growing buffer.
S16 cmPkDurationFill(Duration *d, Buffer *m)
{
    if (d == nullptr)
        return RFAILED;
    for (int i = 2; i >= 0; i--)
        CM_CHK(SPkU8(d->fill[i], m));
    return cmPkDuration(d, m);
}

// Four octets, with the status ahead of the reason.
S16 cmPkCmStatus(CmStatus *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    CM_CHK(SPkU16(s->reason, m));
    return SPkU16(s->status, m);
}

S16 cmUnpkCmStatus(CmStatus *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU16(&s->status, m));
    return SUnpkU16(&s->reason, m);
}

// Seven octets of date and time, then category, event and cause: 13 in all.
S16 cmPkCmAlarm(CmAlarm *a, Buffer *m)
{
    if (a == nullptr)
        return RFAILED;
    CM_CHK(SPkU16(a->cause, m));
    CM_CHK(SPkU16(a->event, m));
    CM_CHK(SPkU16(a->category, m));
    return cmPkDateTime(&a->dt, m);
}

S16 cmUnpkCmAlarm(CmAlarm *a, Buffer *m)
{
    if (a == nullptr)
        return RFAILED;
    CM_CHK(cmUnpkDateTime(&a->dt, m));
    CM_CHK(SUnpkU16(&a->category, m));
    CM_CHK(SUnpkU16(&a->event, m));
    return SUnpkU16(&a->cause, m);
}

// The array gives the wire order; cmUnpkSmCfg uses the same indices, so a field moved here has to
// move there too.
S16 cmPkSmCfg(SmCfg *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    const U8 o[7] = {s->ent, s->inst, s->region, s->pool, s->prior, s->route, s->selector};
    return pkOctets(o, 7, m);
}

S16 cmUnpkSmCfg(SmCfg *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    U8 o[7];
    CM_CHK(unpkOctets(o, 7, m));
    s->ent = o[0];
    s->inst = o[1];
    s->region = o[2];
    s->pool = o[3];
    s->prior = o[4];
    s->route = o[5];
    s->selector = o[6];
    return ROK;
}

// The user id travels as its first character only.
S16 cmPkBndCfg(BndCfg *b, Buffer *m)
{
    // The wire holds ten fixed octets, the address with its length in front, and the selector at
    // the end. An address of 3 octets makes 10 + 4 + 1 = 15. A null user id is sent as 0.
    if (b == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(b->selector, m));
    CM_CHK(cmPkAddrs(&b->sapAdr, m));
    const U8 o[10] = {b->usrId != nullptr ? static_cast<U8>(b->usrId[0]) : static_cast<U8>(0),
                      b->bufOwnshp, b->flcTyp, b->wdw, b->ent, b->inst, b->region, b->pool,
                      b->prior, b->route};
    return pkOctets(o, 10, m);
}

S16 cmUnpkBndCfg(BndCfg *b, Buffer *m)
{
    if (b == nullptr)
        return RFAILED;
    // With "abc" in usrId and x received the string becomes "xbc", while an empty string stays
    // empty. A null usrId is skipped, but its octet is still consumed.
    U8 o[10];
    CM_CHK(unpkOctets(o, 10, m));
    // The string's size is unknown: its first character is replaced only where that keeps its
    // terminator (a non-empty string), and a NUL always fits.
    if (b->usrId != nullptr && (b->usrId[0] != '\0' || o[0] == 0))
        b->usrId[0] = static_cast<Txt>(o[0]);
    b->bufOwnshp = o[1];
    b->flcTyp = o[2];
    b->wdw = o[3];
    b->ent = o[4];
    b->inst = o[5];
    b->region = o[6];
    b->pool = o[7];
    b->prior = o[8];
    b->route = o[9];
    // The ten fixed fields are already stored here, so a bad address leaves *b partly replaced.
    CM_CHK(cmUnpkAddrs(&b->sapAdr, m));
    return SUnpkU8(&b->selector, m);
}

S16 cmPkSystemId(SystemId *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    // A null part number is sent like an empty one, as a single NUL.
    const Txt *pt = s->ptNmb != nullptr ? s->ptNmb : "";
    size_t n = strlen(pt);
    // The terminator has to fit within CM_SYSID_PTNMB_LEN as well, so the longest text accepted is
    // one character shorter.
    if (n >= CM_SYSID_PTNMB_LEN)
        return RFAILED;
    // The NUL travels too, as the reader has no other sign of where the text ends. "AB" takes 3
    // octets behind the 8 of the version numbers.
    CM_CHK(pkOctets(reinterpret_cast<const U8 *>(pt), static_cast<int>(n + 1), m));
    CM_CHK(SPkS16(s->bRev, m));
    CM_CHK(SPkS16(s->bVer, m));
    CM_CHK(SPkS16(s->mRev, m));
    return SPkS16(s->mVer, m);
}

// The part number ends at its NUL; one longer than CM_SYSID_PTNMB_LEN, or without a NUL, is
// refused.
S16 cmUnpkSystemId(SystemId *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    CM_CHK(SUnpkS16(&s->mVer, m));
    CM_CHK(SUnpkS16(&s->mRev, m));
    CM_CHK(SUnpkS16(&s->bVer, m));
    CM_CHK(SUnpkS16(&s->bRev, m));
    // Collected in a local array, so the caller's string changes only after the whole text has
    // arrived. The four version numbers have been replaced by then.
    Txt part[CM_SYSID_PTNMB_LEN];
    for (int i = 0;; i++) {
        if (i == CM_SYSID_PTNMB_LEN)
            return RFAILED;
        U8 c;
        CM_CHK(SUnpkU8(&c, m));
        part[i] = static_cast<Txt>(c);
        if (c == 0)
            break;
    }
    // The caller's string must have room for up to CM_SYSID_PTNMB_LEN octets, NUL included. With a
    // null pointer the text is read off the message and dropped.
    if (s->ptNmb != nullptr)
        memcpy(s->ptNmb, part, strlen(part) + 1);
    return ROK;
}

S16 cmPkElmtHdr(ElmtHdr *h, Buffer *m)
{
    if (h == nullptr)
        return RFAILED;
    return SPkU8(h->pres, m);
}

S16 cmUnpkElmtHdr(ElmtHdr *h, Buffer *m)
{
    if (h == nullptr)
        return RFAILED;
    return SUnpkU8(&h->pres, m);
}

// ---- tokens

S16 cmPkTknU8(TknU8 *t, Buffer *m)
{
    // A token is pres and, when that is not 0, the value behind it. An absent token is one zero
    // octet, whatever val holds. The S8, U16, U32 and S32 tokens follow the same scheme with their
    // own widths.
    if (t == nullptr)
        return RFAILED;
    if (t->pres)
        CM_CHK(SPkU8(t->val, m));
    return pkU8(t->pres, m);
}

// For an absent token val keeps its old content, so a reader of the token has to test pres first.
S16 cmUnpkTknU8(TknU8 *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&t->pres, m));
    return t->pres ? SUnpkU8(&t->val, m) : ROK;
}

S16 cmPkTknS8(TknS8 *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    if (t->pres)
        CM_CHK(SPkS8(t->val, m));
    return pkU8(t->pres, m);
}

S16 cmUnpkTknS8(TknS8 *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&t->pres, m));
    return t->pres ? SUnpkS8(&t->val, m) : ROK;
}

// One octet when absent, three when present.
S16 cmPkTknU16(TknU16 *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    if (t->pres)
        CM_CHK(SPkU16(t->val, m));
    return pkU8(t->pres, m);
}

S16 cmUnpkTknU16(TknU16 *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    // pres is stored before the value is read. If the value is missing the token says present with
    // an old val, and only the return code tells.
    CM_CHK(SUnpkU8(&t->pres, m));
    return t->pres ? SUnpkU16(&t->val, m) : ROK;
}

// One octet when absent, five when present.
S16 cmPkTknU32(TknU32 *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    if (t->pres)
        CM_CHK(SPkU32(t->val, m));
    return pkU8(t->pres, m);
}

S16 cmUnpkTknU32(TknU32 *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&t->pres, m));
    return t->pres ? SUnpkU32(&t->val, m) : ROK;
}

S16 cmPkTknS32(TknS32 *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    if (t->pres)
        CM_CHK(SPkS32(t->val, m));
    return pkU8(t->pres, m);
}

S16 cmUnpkTknS32(TknS32 *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&t->pres, m));
    return t->pres ? SUnpkS32(&t->val, m) : ROK;
}

// The generic strings clear `len` when absent; the numbered ones leave it.
S16 cmPkTknStr4(TknStr4 *t, Buffer *m) { return pkTknStr(t, m); }
S16 cmUnpkTknStr4(TknStr4 *t, Buffer *m) { return unpkTknStr(t, m, false); }
S16 cmPkTknStr12(TknStr12 *t, Buffer *m) { return pkTknStr(t, m); }
S16 cmUnpkTknStr12(TknStr12 *t, Buffer *m) { return unpkTknStr(t, m, false); }
S16 cmPkTknStrS(TknStrS *t, Buffer *m) { return pkTknStr(t, m); }
S16 cmUnpkTknStrS(TknStrS *t, Buffer *m) { return unpkTknStr(t, m, true); }
S16 cmPkTknStr32(TknStr32 *t, Buffer *m) { return pkTknStr(t, m); }
S16 cmUnpkTknStr32(TknStr32 *t, Buffer *m) { return unpkTknStr(t, m, false); }
S16 cmPkTknStrM(TknStrM *t, Buffer *m) { return pkTknStr(t, m); }
S16 cmUnpkTknStrM(TknStrM *t, Buffer *m) { return unpkTknStr(t, m, true); }
S16 cmPkTknStr64(TknStr64 *t, Buffer *m) { return pkTknStr(t, m); }
S16 cmUnpkTknStr64(TknStr64 *t, Buffer *m) { return unpkTknStr(t, m, false); }
S16 cmPkTknStr132(TknStr132 *t, Buffer *m) { return pkTknStr(t, m); }
S16 cmUnpkTknStr132(TknStr132 *t, Buffer *m) { return unpkTknStr(t, m, false); }
S16 cmPkTknStr(TknStr *t, Buffer *m) { return pkTknStr(t, m); }
S16 cmUnpkTknStr(TknStr *t, Buffer *m) { return unpkTknStr(t, m, true); }
S16 cmPkTknStr256(TknStr256 *t, Buffer *m) { return pkTknStr(t, m); }
S16 cmUnpkTknStr256(TknStr256 *t, Buffer *m) { return unpkTknStr(t, m, false); }
S16 cmPkTknStrE(TknStrE *t, Buffer *m) { return pkTknStr(t, m); }
S16 cmUnpkTknStrE(TknStrE *t, Buffer *m) { return unpkTknStr(t, m, true); }

// The value counts as present only when pres is exactly 1, while the other tokens take any value
// but 0. A pres of 2 is sent as it is, with nothing behind it, and cmUnpkTknOid stops there as
// well.
S16 cmPkTknOid(TknOid *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    if (t->pres == 1) {
        if (t->len > CM_TKNOID_LEN)
            return RFAILED;
        // The identifiers leave in reverse, the last one directly behind the length, and the
        // reader fills from the last index down to match.
        for (int i = 0; i < t->len; i++)
            CM_CHK(SPkU32(t->val[i], m));
        CM_CHK(SPkU8(t->len, m));
    }
    return SPkU8(t->pres, m);
}

S16 cmUnpkTknOid(TknOid *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&t->pres, m));
    if (t->pres != 1)
        return ROK;
    U8 len;
    CM_CHK(SUnpkU8(&len, m));
    if (len > CM_TKNOID_LEN)
        return RFAILED;
    MsgLen have;
    CM_CHK(SFndLenMsg(m, &have));
    // Each identifier takes 4 octets, so a length of 3 needs 12 left. The test comes before t->len
    // and val change.
    if (have < 4 * len)
        return ROKDNA;
    t->len = len;
    for (int i = len - 1; i >= 0; i--)
        CM_CHK(SUnpkU32(&t->val[i], m));
    return ROK;
}

// Takes over the token's buffer: its content moves into m, the buffer is released and val becomes
// null. Packing the same token again would therefore send a length of 0. On the wire are pres, a
// 16-bit length and the content.
S16 cmPkTknBuf(TknBuf *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    if (t->pres) {
        MsgLen len = 0;
        if (t->val != nullptr) {
            CM_CHK(SFndLenMsg(t->val, &len));
            // The content has to end up in front of what m already holds, because its length and
            // pres are put in front of it next. An empty buffer adds nothing.
            if (len > 0)
                CM_CHK(SCatMsg(m, t->val, 1));
            SPutMsg(t->val);
            t->val = nullptr;
        }
        CM_CHK(SPkS16(len, m));
    }
    return SPkU8(t->pres, m);
}

S16 cmUnpkTknBuf(TknBuf *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    // Cleared first so that no early return leaves an old pointer in the token. A buffer still
    // held there is not released, so the caller must have dealt with it.
    t->val = nullptr;
    CM_CHK(SUnpkU8(&t->pres, m));
    if (!t->pres)
        return ROK;
    S16 len;
    CM_CHK(SUnpkS16(&len, m));
    MsgLen have;
    CM_CHK(SFndLenMsg(m, &have));
    // The length is signed on the wire, so a negative value is refused along with one larger than
    // the rest of the message.
    if (len < 0 || len > have)
        return RFAILED;
    Buffer *b;
    CM_CHK(SExtractMsgMsg(m, 0, len, 0, 0, &b));
    // Moves the start of m past the content just extracted, so that the next unpacker begins
    // behind it. The new buffer then belongs to the owner of the token.
    m->start = static_cast<S16>(m->start + len);
    t->val = b;
    return ROK;
}

// ---- addresses

S16 cmPkAddrs(Addrs *a, Buffer *m) { return pkAddr<Addrs, CM_ADRLEN>(a, m); }
S16 cmUnpkAddrs(Addrs *a, Buffer *m) { return unpkAddr<Addrs, CM_ADRLEN>(a, m); }
S16 cmPkShrtAddrs(ShrtAddrs *a, Buffer *m) { return pkAddr<ShrtAddrs, CM_SHRTADRLEN>(a, m); }
S16 cmUnpkShrtAddrs(ShrtAddrs *a, Buffer *m) { return unpkAddr<ShrtAddrs, CM_SHRTADRLEN>(a, m); }

// On the wire are protType, len, preLen and then the address octets in order; the length is
// checked before anything is written.
S16 cmPkProtAddr(ProtAddr *a, Buffer *m)
{
    if (a == nullptr || a->len > CM_PROTADDR_LEN)
        return RFAILED;
    CM_CHK(pkOctets(a->address, a->len, m));
    CM_CHK(SPkU8(a->preLen, m));
    CM_CHK(SPkU8(a->len, m));
    return SPkU16(a->protType, m);
}

S16 cmUnpkProtAddr(ProtAddr *a, Buffer *m)
{
    if (a == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU16(&a->protType, m));
    U8 len;
    CM_CHK(SUnpkU8(&len, m));
    if (len > CM_PROTADDR_LEN)
        return RFAILED;
    // The prefix length lies between the length and the address, so it is taken before the address
    // octets. a->len is set at the end, once they are all in.
    CM_CHK(SUnpkU8(&a->preLen, m));
    CM_CHK(unpkOctets(a->address, len, m));
    a->len = len;
    return ROK;
}

S16 cmPkProtAddrTbl(ProtAddrTbl *t, Buffer *m)
{
    if (t == nullptr || t->count > CM_PROTADDRTBL_MAX)
        return RFAILED;
    // From the last entry to the first, so that addr[0] comes right behind the count.
    for (int i = t->count - 1; i >= 0; i--)
        CM_CHK(cmPkProtAddr(&t->addr[i], m));
    return SPkU8(t->count, m);
}

S16 cmUnpkProtAddrTbl(ProtAddrTbl *t, Buffer *m)
{
    if (t == nullptr)
        return RFAILED;
    U8 count;
    CM_CHK(SUnpkU8(&count, m));
    if (count > CM_PROTADDRTBL_MAX)
        return RFAILED;
    // Set before the entries are read. If one of them fails, the later ones still hold old data,
    // so the table may be used only after ROK.
    t->count = count;
    for (int i = 0; i < count; i++)
        CM_CHK(cmUnpkProtAddr(&t->addr[i], m));
    return ROK;
}

// The mask has no length on the wire: the caller must supply CM_ADDRMASK_LEN octets, and the
// reader takes as many.
S16 cmPkAddrMask(U8 *mask, Buffer *m)
{
    if (mask == nullptr)
        return RFAILED;
    return pkOctets(mask, CM_ADDRMASK_LEN, m);
}

S16 cmUnpkAddrMask(U8 *mask, Buffer *m)
{
    if (mask == nullptr)
        return RFAILED;
    return unpkOctets(mask, CM_ADDRMASK_LEN, m);
}

// Sends the low octet first: 0x01020304 travels as 4, 3, 2, 1. cmUnpkPtr puts it together in the
// same order, so neither side can change alone.
S16 cmPkPtr(U32 ptr, Buffer *m)
{
    const U8 o[4] = {static_cast<U8>(ptr), static_cast<U8>(ptr >> 8), static_cast<U8>(ptr >> 16),
                     static_cast<U8>(ptr >> 24)};
    return pkOctets(o, 4, m);
}

S16 cmUnpkPtr(U32 *ptr, Buffer *m)
{
    if (ptr == nullptr)
        return RFAILED;
    // Read as a group so that *ptr is written only when all four octets were there.
    U8 o[4];
    CM_CHK(unpkOctets(o, 4, m));
    *ptr = o[0] | (static_cast<U32>(o[1]) << 8) | (static_cast<U32>(o[2]) << 16) |
           (static_cast<U32>(o[3]) << 24);
    return ROK;
}

} // extern "C"
