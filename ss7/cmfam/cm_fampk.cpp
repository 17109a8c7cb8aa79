/* The management and token packers whose layouts are the ISUP family's own. Packers prepend,
 * so each packs its fields last-first; every one stops at the first failing call. */
#include "cmfam/cm_fam.h"

inline namespace cmfam {

#define CMFAM_TRY(x)        \
    do {                    \
        S16 r_ = (x);       \
        if (r_ != ROK)      \
            return r_;      \
    } while (0)

S16 cmPkMemoryId(const MemoryId *m, Buffer *mBuf)
{
    CMFAM_TRY(SPkU8(m->pool, mBuf));
    return SPkU8(m->region, mBuf);
}

S16 cmUnpkMemoryId(MemoryId *m, Buffer *mBuf)
{
    CMFAM_TRY(SUnpkU8(&m->region, mBuf));
    return SUnpkU8(&m->pool, mBuf);
}

S16 cmPkEntityId(const EntityId *e, Buffer *mBuf)
{
    /* wire order: ent, inst, spare2, spare1 */
    CMFAM_TRY(SPkU8(e->spare1, mBuf));
    CMFAM_TRY(SPkU8(e->spare2, mBuf));
    CMFAM_TRY(SPkU8(e->inst, mBuf));
    return SPkU8(e->ent, mBuf);
}

S16 cmUnpkEntityId(EntityId *e, Buffer *mBuf)
{
    CMFAM_TRY(SUnpkU8(&e->ent, mBuf));
    return SUnpkU8(&e->inst, mBuf);
}

S16 cmPkDateTime(const DateTime *d, Buffer *mBuf)
{
    CMFAM_TRY(SPkU8(d->fill, mBuf));
    CMFAM_TRY(SPkU8(d->tenths, mBuf));
    CMFAM_TRY(SPkU8(d->sec, mBuf));
    CMFAM_TRY(SPkU8(d->min, mBuf));
    CMFAM_TRY(SPkU8(d->hour, mBuf));
    CMFAM_TRY(SPkU8(d->year, mBuf));
    CMFAM_TRY(SPkU8(d->day, mBuf));
    return SPkU8(d->month, mBuf);
}

S16 cmUnpkDateTime(DateTime *d, Buffer *mBuf)
{
    CMFAM_TRY(SUnpkU8(&d->month, mBuf));
    CMFAM_TRY(SUnpkU8(&d->day, mBuf));
    CMFAM_TRY(SUnpkU8(&d->year, mBuf));
    CMFAM_TRY(SUnpkU8(&d->hour, mBuf));
    CMFAM_TRY(SUnpkU8(&d->min, mBuf));
    CMFAM_TRY(SUnpkU8(&d->sec, mBuf));
    return SUnpkU8(&d->tenths, mBuf);
}

S16 cmPkDuration(const Duration *d, Buffer *mBuf)
{
    CMFAM_TRY(SPkU8(d->fill3, mBuf));
    CMFAM_TRY(SPkU8(d->fill2, mBuf));
    CMFAM_TRY(SPkU8(d->fill, mBuf));
    CMFAM_TRY(SPkU8(d->tenths, mBuf));
    CMFAM_TRY(SPkU8(d->secs, mBuf));
    CMFAM_TRY(SPkU8(d->mins, mBuf));
    CMFAM_TRY(SPkU8(d->hours, mBuf));
    return SPkU8(d->days, mBuf);
}

S16 cmPkHeader(const Header *h, Buffer *mBuf)
{
    CMFAM_TRY(SPkS16(h->elmId.elmntInst3, mBuf));
    CMFAM_TRY(SPkS16(h->elmId.elmntInst2, mBuf));
    CMFAM_TRY(SPkS16(h->elmId.elmntInst1, mBuf));
    CMFAM_TRY(SPkS16(h->elmId.elmnt, mBuf));
    CMFAM_TRY(cmPkEntityId(&h->entId, mBuf));
    CMFAM_TRY(SPkU16(h->spare1, mBuf));
    CMFAM_TRY(SPkU16(h->seqNmb, mBuf));
    CMFAM_TRY(SPkU8(h->version, mBuf));
    CMFAM_TRY(SPkU8(h->msgType, mBuf));
    return SPkU16(h->msgLen, mBuf);
}

/* 16 octets: spare1 and the entity's spares are not on this side of the wire */
S16 cmUnpkHeader(Header *h, Buffer *mBuf)
{
    CMFAM_TRY(SUnpkU16(&h->msgLen, mBuf));
    CMFAM_TRY(SUnpkU8(&h->msgType, mBuf));
    CMFAM_TRY(SUnpkU8(&h->version, mBuf));
    CMFAM_TRY(SUnpkU16(&h->seqNmb, mBuf));
    CMFAM_TRY(cmUnpkEntityId(&h->entId, mBuf));
    CMFAM_TRY(SUnpkS16(&h->elmId.elmnt, mBuf));
    CMFAM_TRY(SUnpkS16(&h->elmId.elmntInst1, mBuf));
    CMFAM_TRY(SUnpkS16(&h->elmId.elmntInst2, mBuf));
    return SUnpkS16(&h->elmId.elmntInst3, mBuf);
}

S16 cmPkTknExt(const TknExt *t, Buffer *mBuf)
{
    if (t->pres) {
        for (int i = t->len - 1; i >= 0; i--)
            CMFAM_TRY(SPkU8(t->val[i], mBuf));
        CMFAM_TRY(SPkU8(t->len, mBuf));
        CMFAM_TRY(SPkU8(t->type, mBuf));
    }
    return SPkU8(t->pres, mBuf);
}

S16 cmUnpkTknExt(TknExt *t, Buffer *mBuf)
{
    CMFAM_TRY(SUnpkU8(&t->pres, mBuf));
    if (!t->pres) {
        t->len = 0;
        return ROK;
    }
    CMFAM_TRY(SUnpkU8(&t->type, mBuf));
    CMFAM_TRY(SUnpkU8(&t->len, mBuf));
    for (int i = 0; i < t->len; i++)
        CMFAM_TRY(SUnpkU8(&t->val[i], mBuf));
    return ROK;
}

} // namespace cmfam
