// The named variants of the general packers (cm_gen.h): the same records in the layouts some
// layers' images carry. Packers prepend, so each packs its fields last first.

#include "ss7/cm_gen.h"

#include "cm_pk.h"

// Packs and unpacks alternative layouts of the memory id, entity id, header, date-time and
// duration records. Each pack call puts its octets in front of those already in the message, so
// the packers work from the last field to the first while the unpackers read forwards. The header
// variants build on the matching entity id variant and share one helper for the words in front of
// it.
S16 cmPkMemoryIdShort(MemoryId *mi, Buffer *m)
{
    if (mi == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(mi->pool, m));
    return SPkU8(mi->region, m);
}

S16 cmUnpkMemoryIdShort(MemoryId *mi, Buffer *m)
{
    if (mi == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&mi->region, m));
    return SUnpkU8(&mi->pool, m);
}

S16 cmPkEntityIdShort(EntityId *e, Buffer *m)
{
    if (e == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(e->inst, m));
    return SPkU8(e->ent, m);
}

S16 cmUnpkEntityIdShort(EntityId *e, Buffer *m)
{
    if (e == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&e->ent, m));
    return SUnpkU8(&e->inst, m);
}

S16 cmPkEntityIdSpares(EntityId *e, Buffer *m)
{
    if (e == nullptr)
        return RFAILED;
    // In the message this form reads ent, inst, spare2, spare1: four octets against the two of the
    // short form.
    CM_CHK(SPkU8(e->spare1, m));
    CM_CHK(SPkU8(e->spare2, m));
    CM_CHK(SPkU8(e->inst, m));
    return SPkU8(e->ent, m);
}

namespace {

// The header's words in front of the entity id, which both header variants carry.
S16 pkHeaderFront(Header *h, Buffer *m)
{
    // The finished header opens with msgLen, msgType, version and seqNmb, six octets in the order
    // cmUnpkHeaderShort reads them.
    CM_CHK(SPkU16(h->seqNmb, m));
    CM_CHK(SPkU8(h->version, m));
    CM_CHK(SPkU8(h->msgType, m));
    return SPkU16(h->msgLen, m);
}

} // namespace

S16 cmPkHeaderShort(Header *h, Buffer *m)
{
    if (h == nullptr)
        return RFAILED;
    CM_CHK(cmPkElmntId(&h->elmId, m));
    CM_CHK(cmPkEntityIdShort(&h->entId, m));
    return pkHeaderFront(h, m);
}

S16 cmUnpkHeaderShort(Header *h, Buffer *m)
{
    if (h == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU16(&h->msgLen, m));
    CM_CHK(SUnpkU8(&h->msgType, m));
    CM_CHK(SUnpkU8(&h->version, m));
    CM_CHK(SUnpkU16(&h->seqNmb, m));
    CM_CHK(cmUnpkEntityIdShort(&h->entId, m));
    return cmUnpkElmntId(&h->elmId, m);
}

S16 cmPkHeaderSpares(Header *h, Buffer *m)
{
    if (h == nullptr)
        return RFAILED;
    CM_CHK(cmPkElmntId(&h->elmId, m));
    CM_CHK(cmPkEntityIdSpares(&h->entId, m));
    // Lands between seqNmb and the entity id; the short header has nothing there.
    CM_CHK(SPkU16(h->align1, m));
    return pkHeaderFront(h, m);
}

S16 cmPkDateTimeFill(DateTime *d, Buffer *m)
{
    if (d == nullptr)
        return RFAILED;
    // Goes in first so that it ends up behind the fields cmPkDateTime puts in front of it.
    CM_CHK(SPkU8(d->fill, m));
    return cmPkDateTime(d, m);
}

S16 cmPkDurationFill(Duration *d, Buffer *m)
{
    if (d == nullptr)
        return RFAILED;
    // Counting down leaves fill[0], fill[1], fill[2] in ascending order in the message, behind the
    // duration's own fields.
    for (int i = 2; i >= 0; i--)
        CM_CHK(SPkU8(d->fill[i], m));
    return cmPkDuration(d, m);
}
