/*
 * The general management packers of the SCCP build (see sp_cm.h). Each record's fields are laid
 * out in wire order into a small array, which is then prepended last octet first; unpacking reads
 * front to back. Any failure of the runtime, a short buffer included, is RFAILED.
 */
#include "sp_cm.h"

#include <initializer_list>
#include <string.h>

namespace spcm {

namespace {

/* The octets of one record in wire order. */
struct Out {
    // u8 does not check n, so a record must fit here. The longest is a token string: presence,
    // length and at most 255 octets, because its length is a U8, make 257.
    U8 b[300];
    U32 n = 0;
    void u8(U8 v) { b[n++] = v; }
    void u16(U16 v)
    {
        u8(static_cast<U8>(v >> 8));
        u8(static_cast<U8>(v));
    }
    void u32(U32 v)
    {
        u16(static_cast<U16>(v >> 16));
        u16(static_cast<U16>(v));
    }
    // Prepending puts the record in front of what the buffer already holds. Records packed as A
    // then B are therefore read as B then A, and callers must pack in the reverse of the reading
    // order.
    S16 put(Buffer *m) const
    {
        for (U32 i = n; i > 0; i--)
            if (SPkU8(b[i - 1], m) != ROK)
                return RFAILED;
        return ROK;
    }
};

/* Reading a record front to back; the first failure sticks. */
struct In {
    Buffer *m;
    bool ok = true;
    U8 u8()
    {
        U8 v = 0;
        // After a failure the buffer is not touched again and each further read gives 0. Callers
        // can thus read all fields in a row and check once, through ok or ret().
        if (ok && SUnpkU8(&v, m) != ROK)
            ok = false;
        return v;
    }
    U16 u16()
    {
        // The high octet is read in a statement of its own, because two u8() calls in one
        // expression would have no fixed order. 0x12 then 0x34 gives 0x1234.
        U16 h = u8();
        return static_cast<U16>(h << 8 | u8());
    }
    U32 u32()
    {
        // h is a U32 so that the shift by 16 is unsigned; a U16 would be promoted to int and could
        // overflow.
        U32 h = u16();
        return h << 16 | u16();
    }
    S16 ret() const { return ok ? ROK : RFAILED; }
};

// The width on the wire follows the size of T. All branches are compiled for each T, hence the
// casts.
template <typename T> void tknVal(Out &o, T v)
{
    if (sizeof(T) == 1)
        o.u8(static_cast<U8>(v));
    else if (sizeof(T) == 2)
        o.u16(static_cast<U16>(v));
    else
        o.u32(static_cast<U32>(v));
}

template <typename T> T tknVal(In &in)
{
    if (sizeof(T) == 1)
        return static_cast<T>(in.u8());
    if (sizeof(T) == 2)
        return static_cast<T>(in.u16());
    return static_cast<T>(in.u32());
}

// An absent token is the single octet 0. A present TknU16 of 0x0102 goes as 01 01 02 when pres is
// 1.
template <typename T> S16 pkTkn(const Tkn<T> *v, Buffer *m)
{
    Out o;
    o.u8(v->pres);
    if (v->pres)
        tknVal(o, v->val);
    return o.put(m);
}

template <typename T> S16 unpkTkn(Tkn<T> *v, Buffer *m)
{
    In in{m};
    v->pres = in.u8();
    // For an absent token val is left as it was, so pres must be tested before val is used.
    if (in.ok && v->pres)
        v->val = tknVal<T>(in);
    return in.ret();
}

template <U32 N> S16 pkTknStr(const TknStrN<N> *v, Buffer *m)
{
    Out o;
    o.u8(v->pres);
    if (v->pres) {
        // Checked before put, so an overlong string leaves the buffer unchanged.
        if (v->len > N)
            return RFAILED;
        o.u8(v->len);
        // The value goes last octet first: {1, 2, 3} is sent as length 3, then 3, 2, 1. unpkTknStr
        // fills from the end to undo this, so the two loops must change together.
        for (U32 i = v->len; i > 0; i--)
            o.u8(v->val[i - 1]);
    }
    return o.put(m);
}

template <U32 N> S16 unpkTknStr(TknStrN<N> *v, Buffer *m)
{
    In in{m};
    v->pres = in.u8();
    // Cleared first, so that an absent token reads as an empty string instead of keeping an old
    // length.
    v->len = 0;
    if (!in.ok || !v->pres)
        return in.ret();
    U8 len = in.u8();
    // len bounds the writes into val, so it is tested against the array size before the loop
    // starts.
    if (!in.ok || len > N)
        return RFAILED;
    for (U32 i = len; i > 0; i--)
        v->val[i - 1] = in.u8();
    v->len = len;
    return in.ret();
}

// N comes first so that callers name the limit while A is deduced. Unlike token strings, the
// octets go in index order, and there is no presence octet: an empty address is the single octet
// 0.
template <U32 N, typename A> S16 pkAddr(const A *v, Buffer *m)
{
    if (v->length > N)
        return RFAILED;
    Out o;
    o.u8(v->length);
    for (U32 i = 0; i < v->length; i++)
        o.u8(v->strg[i]);
    return o.put(m);
}

template <U32 N, typename A> S16 unpkAddr(A *v, Buffer *m)
{
    In in{m};
    U8 len = in.u8();
    // On this return neither strg nor length has been changed.
    if (!in.ok || len > N)
        return RFAILED;
    for (U32 i = 0; i < len; i++)
        v->strg[i] = in.u8();
    v->length = len;
    return in.ret();
}

// Eight octets, shared by the element id on its own and by the header. Negative values travel in
// two's complement: -1 goes as FF FF and elmntIn casts it back to -1.
void elmntOut(Out &o, const ElmntId *v)
{
    o.u16(static_cast<U16>(v->elmnt));
    o.u16(static_cast<U16>(v->elmntInst1));
    o.u16(static_cast<U16>(v->elmntInst2));
    o.u16(static_cast<U16>(v->elmntInst3));
}

void elmntIn(In &in, ElmntId *v)
{
    v->elmnt = static_cast<S16>(in.u16());
    v->elmntInst1 = static_cast<S16>(in.u16());
    v->elmntInst2 = static_cast<S16>(in.u16());
    v->elmntInst3 = static_cast<S16>(in.u16());
}

} // namespace

S16 cmPkSmCfg(const SmCfg *v, Buffer *m)
{
    Out o;
    // The order of this list is the wire order and must match the list in cmUnpkSmCfg. The same
    // holds for the other pack and unpack pairs below.
    for (U8 x : {v->ent, v->inst, v->region, v->pool, v->prior, v->route, v->selector})
        o.u8(x);
    return o.put(m);
}

S16 cmUnpkSmCfg(SmCfg *v, Buffer *m)
{
    In in{m};
    // Each field is stored even after a failed read, then as 0, so the record is to be used only
    // when ROK is returned.
    for (U8 *x : {&v->ent, &v->inst, &v->region, &v->pool, &v->prior, &v->route, &v->selector})
        *x = in.u8();
    return in.ret();
}

S16 cmPkTknU8(const TknU8 *v, Buffer *m) { return pkTkn(v, m); }
S16 cmUnpkTknU8(TknU8 *v, Buffer *m) { return unpkTkn(v, m); }
S16 cmPkTknU16(const TknU16 *v, Buffer *m) { return pkTkn(v, m); }
S16 cmUnpkTknU16(TknU16 *v, Buffer *m) { return unpkTkn(v, m); }
S16 cmPkTknU32(const TknU32 *v, Buffer *m) { return pkTkn(v, m); }
S16 cmUnpkTknU32(TknU32 *v, Buffer *m) { return unpkTkn(v, m); }
// The limit N is taken from the record type, so each string token is held to the size of its own
// array.
S16 cmPkTknStr(const TknStr *v, Buffer *m) { return pkTknStr(v, m); }
S16 cmUnpkTknStr(TknStr *v, Buffer *m) { return unpkTknStr(v, m); }
S16 cmPkTknStrE(const TknStrE *v, Buffer *m) { return pkTknStr(v, m); }
S16 cmUnpkTknStrE(TknStrE *v, Buffer *m) { return unpkTknStr(v, m); }
S16 cmPkTknStrS(const TknStrS *v, Buffer *m) { return pkTknStr(v, m); }
S16 cmUnpkTknStrS(TknStrS *v, Buffer *m) { return unpkTknStr(v, m); }
S16 cmPkTknStrM(const TknStrM *v, Buffer *m) { return pkTknStr(v, m); }
S16 cmUnpkTknStrM(TknStrM *v, Buffer *m) { return unpkTknStr(v, m); }

// Only the presence octet is handled here. To be read ahead of the element's fields, it has to be
// packed after them.
S16 cmPkElmtHdr(const ElmtHdr *v, Buffer *m)
{
    Out o;
    o.u8(v->pres);
    return o.put(m);
}

S16 cmUnpkElmtHdr(ElmtHdr *v, Buffer *m)
{
    In in{m};
    v->pres = in.u8();
    return in.ret();
}

// A bare run of 20 octets without a length. The pointer carries no size, so the caller's array
// must have 20 places here and in cmUnpkAddrMask.
S16 cmPkAddrMask(const U8 *mask, Buffer *m)
{
    Out o;
    for (U32 i = 0; i < 20; i++)
        o.u8(mask[i]);
    return o.put(m);
}

S16 cmUnpkAddrMask(U8 *mask, Buffer *m)
{
    In in{m};
    for (U32 i = 0; i < 20; i++)
        mask[i] = in.u8();
    return in.ret();
}

S16 cmPkShrtAddrs(const ShrtAddrs *v, Buffer *m) { return pkAddr<SPCM_SHRTADRLEN>(v, m); }
S16 cmUnpkShrtAddrs(ShrtAddrs *v, Buffer *m) { return unpkAddr<SPCM_SHRTADRLEN>(v, m); }
// The same layout as the short address but with a limit of 20 octets, so a length of 21 is refused
// here and accepted by cmPkShrtAddrs.
S16 cmPkAddrs(const Addrs *v, Buffer *m) { return pkAddr<20>(v, m); }
S16 cmUnpkAddrs(Addrs *v, Buffer *m) { return unpkAddr<20>(v, m); }

S16 cmPkMemoryId(const MemoryId *v, Buffer *m)
{
    Out o;
    o.u8(v->region);
    o.u8(v->pool);
    return o.put(m);
}

S16 cmUnpkMemoryId(MemoryId *v, Buffer *m)
{
    In in{m};
    v->region = in.u8();
    v->pool = in.u8();
    return in.ret();
}

S16 cmPkEntityId(const EntityId *v, Buffer *m)
{
    Out o;
    o.u8(v->ent);
    o.u8(v->inst);
    return o.put(m);
}

S16 cmUnpkEntityId(EntityId *v, Buffer *m)
{
    In in{m};
    v->ent = in.u8();
    v->inst = in.u8();
    return in.ret();
}

S16 cmPkDuration(const Duration *v, Buffer *m)
{
    Out o;
    for (U8 x : {v->days, v->hours, v->mins, v->secs, v->tenths})
        o.u8(x);
    return o.put(m);
}

S16 cmUnpkDuration(Duration *v, Buffer *m)
{
    In in{m};
    for (U8 *x : {&v->days, &v->hours, &v->mins, &v->secs, &v->tenths})
        *x = in.u8();
    return in.ret();
}

// Seven octets with the month first. Values are carried as they are, with no range check in either
// direction.
S16 cmPkDateTime(const DateTime *v, Buffer *m)
{
    Out o;
    for (U8 x : {v->month, v->day, v->year, v->hour, v->min, v->sec, v->tenths})
        o.u8(x);
    return o.put(m);
}

S16 cmUnpkDateTime(DateTime *v, Buffer *m)
{
    In in{m};
    for (U8 *x : {&v->month, &v->day, &v->year, &v->hour, &v->min, &v->sec, &v->tenths})
        *x = in.u8();
    return in.ret();
}

S16 cmPkTmrCfg(const TmrCfg *v, Buffer *m)
{
    Out o;
    // The value is sent even when the timer is off, unlike a token's, so the record always takes
    // three octets: enb 1 and val 300 go as 01 01 2C.
    o.u8(v->enb);
    o.u16(v->val);
    return o.put(m);
}

S16 cmUnpkTmrCfg(TmrCfg *v, Buffer *m)
{
    In in{m};
    v->enb = in.u8();
    v->val = in.u16();
    return in.ret();
}

// The record takes 14 octets: five single ones, four for the destination, four for the source and
// the event last.
S16 cmPkPst(const Pst *v, Buffer *m)
{
    Out o;
    for (U8 x : {v->selector, v->region, v->pool, v->prior, v->route})
        o.u8(x);
    o.u16(v->dstProcId);
    o.u8(v->dstEnt);
    o.u8(v->dstInst);
    o.u16(v->srcProcId);
    o.u8(v->srcEnt);
    o.u8(v->srcInst);
    o.u8(v->event);
    return o.put(m);
}

S16 cmUnpkPst(Pst *v, Buffer *m)
{
    In in{m};
    for (U8 *x : {&v->selector, &v->region, &v->pool, &v->prior, &v->route})
        *x = in.u8();
    v->dstProcId = in.u16();
    v->dstEnt = in.u8();
    v->dstInst = in.u8();
    v->srcProcId = in.u16();
    v->srcEnt = in.u8();
    v->srcInst = in.u8();
    v->event = in.u8();
    return in.ret();
}

S16 cmPkElmntId(const ElmntId *v, Buffer *m)
{
    Out o;
    elmntOut(o, v);
    return o.put(m);
}

S16 cmUnpkElmntId(ElmntId *v, Buffer *m)
{
    In in{m};
    elmntIn(in, v);
    return in.ret();
}

// The record takes 16 octets, eight of its own and eight from elmntOut. msgLen is sent as the
// caller set it; nothing is computed here.
S16 cmPkHeader(const Header *v, Buffer *m)
{
    Out o;
    o.u16(v->msgLen);
    o.u8(v->msgType);
    o.u8(v->version);
    o.u16(v->seqNmb);
    o.u8(v->entId.ent);
    o.u8(v->entId.inst);
    elmntOut(o, &v->elmId);
    return o.put(m);
}

S16 cmUnpkHeader(Header *v, Buffer *m)
{
    In in{m};
    v->msgLen = in.u16();
    v->msgType = in.u8();
    v->version = in.u8();
    v->seqNmb = in.u16();
    v->entId.ent = in.u8();
    v->entId.inst = in.u8();
    elmntIn(in, &v->elmId);
    return in.ret();
}

} // namespace spcm
