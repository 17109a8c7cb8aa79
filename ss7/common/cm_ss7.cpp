// SS7 address packers and digit conversions.

#include "ss7/cm_ss7.h"

#include "cm_pk.h"

#include <string.h>

// Packs SS7 addresses, global titles and management events into messages, reads them back, and
// converts, copies and prints addresses. Packing puts octets at the front of the message and
// unpacking takes them from the front, so what is packed last is read first and each unpacker
// mirrors its packer's order. Presence flags, counts, lengths and event types are therefore packed
// after the data they describe. A failing step returns at once through CM_CHK and does not put
// back octets already added or taken.
static_assert(sizeof(GlbTi) == 44 && sizeof(SpAddr) == 60 && sizeof(CmSS7SteMgmt) == 12);
// A change to a field or array that alters one of these sizes stops the build; the packers name
// the fields one by one and must then be changed too.
static_assert(sizeof(SpIns) == 12 && sizeof(SpIsni) == 22 && sizeof(LngAddrs) == 68);

namespace {

// The status of SFndLenMsg is not looked at: n starts at 0, so a call that leaves it unset counts
// as an empty message.
inline MsgLen remaining(Buffer *m)
{
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    return n;
}

// Runs from the last octet to the first because each one lands in front of the one before; src[0]
// ends up at the front and unpkOctets can read upwards.
S16 pkOctets(const U8 *src, int n, Buffer *m)
{
    for (int i = n - 1; i >= 0; i--)
        CM_CHK(SPkU8(src[i], m));
    return ROK;
}

// Checks the whole length first, so a short message answers ROKDNA before dst is written or an
// octet is taken.
S16 unpkOctets(U8 *dst, int n, Buffer *m)
{
    if (remaining(m) < n)
        return ROKDNA;
    for (int i = 0; i < n; i++)
        CM_CHK(SUnpkU8(&dst[i], m));
    return ROK;
}

// The octets of a global title's format (GlbTi and SpAddr), without the format itself.
S16 pkGtFormat(U8 format, const GlbTi *g, Buffer *m)
{
    switch (format) {
    case GTFRMT_1:
        // One octet holds the odd/even flag in bit 7 and natAddr in the low seven bits: natAddr 4
        // with the flag set gives 0x84.
        return SPkU8(static_cast<U8>((g->gt.f1.oddEven ? 0x80 : 0) | (g->gt.f1.natAddr & 0x7F)), m);
    case GTFRMT_2:
        return SPkU8(g->gt.f2.tType, m);
    case GTFRMT_3:
        // Numbering plan in the high half, encoding scheme in the low half: 1 and 2 give 0x12.
        // Values above 15 lose their upper bits.
        CM_CHK(SPkU8(static_cast<U8>((g->gt.f3.numPlan << 4) | (g->gt.f3.encSch & 0x0F)), m));
        return SPkU8(g->gt.f3.tType, m);
    case GTFRMT_4:
        CM_CHK(SPkU8(g->gt.f4.natAddr & 0x7F, m));
        CM_CHK(SPkU8(static_cast<U8>((g->gt.f4.numPlan << 4) | (g->gt.f4.encSch & 0x0F)), m));
        return SPkU8(g->gt.f4.tType, m);
    case GTFRMT_5:
        return SPkU32(g->gt.f5.ipAddr, m);
    default:
        // Other formats add no octets of their own, yet pkGtBody still packs their digits unless
        // the format is GTFRMT_0.
        return ROK;
    }
}

// Reads in the reverse of pkGtFormat, so tType, packed last, comes off first in formats 3 and 4.
// The two functions must be changed together.
S16 unpkGtFormat(U8 format, GlbTi *g, Buffer *m)
{
    U8 o;
    switch (format) {
    case GTFRMT_1:
        CM_CHK(SUnpkU8(&o, m));
        g->gt.f1.oddEven = (o & 0x80) ? TRUE : FALSE;
        g->gt.f1.natAddr = o & 0x7F;
        return ROK;
    case GTFRMT_2:
        return SUnpkU8(&g->gt.f2.tType, m);
    case GTFRMT_3:
        CM_CHK(SUnpkU8(&g->gt.f3.tType, m));
        CM_CHK(SUnpkU8(&o, m));
        g->gt.f3.numPlan = o >> 4;
        g->gt.f3.encSch = o & 0x0F;
        return ROK;
    case GTFRMT_4:
        CM_CHK(SUnpkU8(&g->gt.f4.tType, m));
        CM_CHK(SUnpkU8(&o, m));
        g->gt.f4.numPlan = o >> 4;
        g->gt.f4.encSch = o & 0x0F;
        CM_CHK(SUnpkU8(&o, m));
        g->gt.f4.natAddr = o & 0x7F;
        return ROK;
    case GTFRMT_5:
        return SUnpkU32(&g->gt.f5.ipAddr, m);
    default:
        return ROK;
    }
}

// The title's format octets and its digits, packed behind whatever comes first.
S16 pkGtBody(U8 format, GlbTi *g, Buffer *m)
{
    // The digits go in before the format octets and so stand behind them in the message. GTFRMT_0
    // has no digits, not even a length.
    if (format != GTFRMT_0)
        CM_CHK(cmPkShrtAddrs(&g->addr, m));
    return pkGtFormat(format, g, m);
}

// A title of GTFRMT_0 gets an address length of 0, so digits left in g from earlier use do not
// count.
S16 unpkGtBody(U8 format, GlbTi *g, Buffer *m)
{
    CM_CHK(unpkGtFormat(format, g, m));
    if (format != GTFRMT_0)
        CM_CHK(cmUnpkShrtAddrs(&g->addr, m));
    else
        g->addr.length = 0;
    return ROK;
}

template <typename T, int N>
S16 pkNids(U8 noOfNids, const U16 *nid, Buffer *m)
{
    // The limit is tested before anything is packed, so a count too large for the array adds
    // nothing to the message.
    if (noOfNids > N)
        return RFAILED;
    // nid[noOfNids-1] first on the wire, nid[0] last
    for (int i = 0; i < noOfNids; i++)
        CM_CHK(SPkU16(nid[i], m));
    return SPkU8(noOfNids, m);
}

template <int N>
S16 unpkNids(U8 *noOfNids, U16 *nid, Buffer *m)
{
    U8 n;
    CM_CHK(SUnpkU8(&n, m));
    if (n > N)
        return RFAILED;
    // Each identifier takes two octets: a count of 3 needs 6 more. The count is stored in the
    // caller's structure only after all of them were read.
    if (remaining(m) < 2 * n)
        return ROKDNA;
    for (int i = n - 1; i >= 0; i--)
        CM_CHK(SUnpkU16(&nid[i], m));
    *noOfNids = n;
    return ROK;
}

// Packs two digits to an octet, the first in the high half: "123" becomes 0x12 0x30 with length 2.
// Work is done in a local array, so a bad digit leaves out unchanged.
S16 ascToBcd(LngAddrs *in, ShrtAddrs *out, S16 base)
{
    if (in == nullptr || out == nullptr || in->length > CM_LNGADRLEN)
        return RFAILED;
    U8 packed[CM_SHRTADRLEN];
    for (int i = 0; i < in->length; i++) {
        S16 d;
        if (!cmIsANumber(&d, in->strg[i], base))
            return RFAILED;
        // An even position assigns the octet and clears its low half, which also gives an odd
        // count its zero filler; the odd position then adds its digit.
        if (i % 2 == 0)
            packed[i / 2] = static_cast<U8>(d << 4);
        else
            packed[i / 2] = static_cast<U8>(packed[i / 2] | d);
    }
    // The length counts octets, not digits, rounded up, so the number of digits is no longer known
    // from out.
    out->length = static_cast<U8>((in->length + 1) / 2);
    memcpy(out->strg, packed, out->length);
    return ROK;
}

void print(const char *s) { SPrint(s); }

} // namespace

extern "C" {

S16 cmPkStOctet(StOctet *st, Buffer *m)
{
    if (st == nullptr)
        return RFAILED;
    // Only the value 1 means that an octet follows. Any other pres is sent alone, and
    // cmUnpkStOctet applies the same test.
    if (st->pres == 1)
        CM_CHK(SPkU8(st->octet, m));
    return SPkU8(st->pres, m);
}

S16 cmUnpkStOctet(StOctet *st, Buffer *m)
{
    if (st == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&st->pres, m));
    return st->pres == 1 ? SUnpkU8(&st->octet, m) : ROK;
}

S16 cmPkStStr(StStr *st, Buffer *m)
{
    // Unlike the other packers here, a null structure is accepted and sent as length 0, which the
    // receiver cannot tell from an empty string.
    if (st == nullptr || st->len == 0)
        return SPkU16(0, m);
    if (st->len > CM_STSTR_LEN)
        return RFAILED;
    CM_CHK(pkOctets(st->string, st->len, m));
    return SPkU16(st->len, m);
}

S16 cmUnpkStStr(StStr *st, Buffer *m)
{
    if (st == nullptr)
        return RFAILED;
    U16 len;
    CM_CHK(SUnpkU16(&len, m));
    // The length comes from the message and must be checked before it is used to fill the fixed
    // array; st->len is set only once the octets are in.
    if (len > CM_STSTR_LEN)
        return RFAILED;
    CM_CHK(unpkOctets(st->string, len, m));
    st->len = len;
    return ROK;
}

S16 cmPkLngAddr(LngAddrs *a, Buffer *m, U8 *l)
{
    if (a == nullptr || a->length > CM_LNGADRLEN)
        return RFAILED;
    CM_CHK(pkOctets(a->strg, a->length, m));
    CM_CHK(SPkU8(a->length, m));
    // Reports the octets added, the length octet included: 10 digits give 11.
    if (l != nullptr)
        *l = static_cast<U8>(a->length + 1);
    return ROK;
}

S16 cmUnpkLngAddr(LngAddrs *a, Buffer *m)
{
    if (a == nullptr)
        return RFAILED;
    U8 len;
    CM_CHK(SUnpkU8(&len, m));
    if (len > CM_LNGADRLEN)
        return RFAILED;
    CM_CHK(unpkOctets(a->strg, len, m));
    a->length = len;
    return ROK;
}

S16 cmPkSpIns(SpIns *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    if (s->insPres) {
        // The inner parentheses are needed because the comma between the template arguments would
        // otherwise split the macro's argument.
        CM_CHK((pkNids<SpIns, CM_INS_NIDS>(s->noOfNids, s->nid, m)));
        CM_CHK(SPkU8(s->insCounter, m));
        CM_CHK(SPkU8(s->insRteInd, m));
        CM_CHK(SPkU8(s->insInfTypInd, m));
    }
    return SPkU8(s->insPres, m);
}

S16 cmUnpkSpIns(SpIns *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&s->insPres, m));
    // Without the presence flag nothing else follows, and the remaining fields of s keep their old
    // values.
    if (!s->insPres)
        return ROK;
    CM_CHK(SUnpkU8(&s->insInfTypInd, m));
    CM_CHK(SUnpkU8(&s->insRteInd, m));
    CM_CHK(SUnpkU8(&s->insCounter, m));
    return unpkNids<CM_INS_NIDS>(&s->noOfNids, s->nid, m);
}

S16 cmPkSpIsni(SpIsni *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    // Identifiers go in first and the flag last, so cmUnpkSpIsni reads the flag, then the
    // indicators from isniMiInd on, then the count and the identifiers.
    if (s->isniPres) {
        CM_CHK((pkNids<SpIsni, CM_ISNI_NIDS>(s->noOfNids, s->nid, m)));
        CM_CHK(SPkU8(s->isniRtCtrlExt, m));
        CM_CHK(SPkU8(s->isniCounter, m));
        CM_CHK(SPkU8(s->isniTypInd, m));
        CM_CHK(SPkU8(s->isniRteInd, m));
        CM_CHK(SPkU8(s->isniMiInd, m));
    }
    return SPkU8(s->isniPres, m);
}

S16 cmUnpkSpIsni(SpIsni *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&s->isniPres, m));
    if (!s->isniPres)
        return ROK;
    CM_CHK(SUnpkU8(&s->isniMiInd, m));
    CM_CHK(SUnpkU8(&s->isniRteInd, m));
    CM_CHK(SUnpkU8(&s->isniTypInd, m));
    CM_CHK(SUnpkU8(&s->isniCounter, m));
    CM_CHK(SUnpkU8(&s->isniRtCtrlExt, m));
    return unpkNids<CM_ISNI_NIDS>(&s->noOfNids, s->nid, m);
}

S16 cmPkGlbTi(GlbTi *g, Buffer *m)
{
    if (g == nullptr || m == nullptr)
        return RFAILED;
    // Packing moves m->start down, so mark - m->start is the number of octets added. The length
    // octet covers the format and the body but not itself: a GTFRMT_0 title has length 1.
    S16 mark = m->start;
    CM_CHK(pkGtBody(g->format, g, m));
    CM_CHK(SPkU8(g->format, m));
    return SPkU8(static_cast<U8>(mark - m->start), m);
}

// The length octet must match what its title takes: one that does not is refused.
S16 cmUnpkGlbTi(GlbTi *g, Buffer *m)
{
    if (g == nullptr)
        return RFAILED;
    U8 len;
    CM_CHK(SUnpkU8(&len, m));
    if (remaining(m) < len)
        return ROKDNA;
    S16 mark = m->start;
    CM_CHK(SUnpkU8(&g->format, m));
    CM_CHK(unpkGtBody(g->format, g, m));
    return m->start - mark == len ? ROK : RFAILED;
}

S16 cmPkSpAddr(SpAddr *a, Buffer *m, U8 *l)
{
    if (a == nullptr || m == nullptr)
        return RFAILED;
    S16 mark = m->start;
    if (a->pres) {
        U8 format = a->gt.format;
        // The format has only four bits in the indicator octet, so a larger one is refused before
        // it could spill into the routing bit.
        if (format > 0x0F)
            return RFAILED;
        CM_CHK(pkGtBody(format, &a->gt, m));
        if (a->ssnInd)
            CM_CHK(SPkU8(a->ssn, m));
        if (a->pcInd)
            CM_CHK(SPkU32(a->pc, m));
        // Bit 7 is niInd, bit 6 is set only for rtgInd 1, bits 5 to 2 hold the format, bit 1
        // announces the ssn and bit 0 the pc. Format 4 with rtgInd 1, ssn and pc gives 0x40 + 0x10
        // + 0x02 + 0x01 = 0x53.
        U8 ind = static_cast<U8>((a->niInd ? 0x80 : 0) | (a->rtgInd == 1 ? 0x40 : 0) |
                                 (format << 2) | (a->ssnInd ? 0x02 : 0) | (a->pcInd ? 0x01 : 0));
        CM_CHK(SPkU8(ind, m));
        if (a->ssfPres)
            CM_CHK(SPkU8(a->ssf, m));
        CM_CHK(SPkU8(a->ssfPres, m));
        CM_CHK(SPkS16(a->sw, m));
    }
    CM_CHK(SPkU8(a->pres, m));
    CM_CHK(SPkU8(a->spHdrOpt, m));
    // An absent address has length 2, for pres and spHdrOpt. With pc and ssn but neither ssf nor
    // title it is 11, and *l, which adds the length octet, is 12.
    U8 len = static_cast<U8>(mark - m->start);
    CM_CHK(SPkU8(len, m));
    if (l != nullptr)
        *l = static_cast<U8>(len + 1);
    return ROK;
}

// Delimited by its length octet: an address whose fields do not fill exactly that many octets,
// or that claims a present address in two octets' room, is refused.
S16 cmUnpkSpAddr(SpAddr *a, Buffer *m)
{
    if (a == nullptr)
        return RFAILED;
    U8 len;
    CM_CHK(SUnpkU8(&len, m));
    if (len < 2)
        return RFAILED;
    if (remaining(m) < len)
        return ROKDNA;
    S16 mark = m->start;
    CM_CHK(SUnpkU8(&a->spHdrOpt, m));
    CM_CHK(SUnpkU8(&a->pres, m));
    if (len == 2)
        return ROK;
    if (!a->pres)
        return RFAILED;
    CM_CHK(SUnpkS16(&a->sw, m));
    CM_CHK(SUnpkU8(&a->ssfPres, m));
    if (a->ssfPres)
        CM_CHK(SUnpkU8(&a->ssf, m));
    // The indicator must be read before pc, ssn and title, since its bits say which of them
    // follow. For 0x53 the shift gives 0x14 and the mask leaves format 4.
    U8 ind;
    CM_CHK(SUnpkU8(&ind, m));
    a->niInd = (ind & 0x80) ? TRUE : FALSE;
    a->rtgInd = (ind & 0x40) ? 1 : 0;
    a->gt.format = static_cast<U8>((ind >> 2) & 0x0F);
    a->ssnInd = (ind & 0x02) ? TRUE : FALSE;
    a->pcInd = (ind & 0x01) ? TRUE : FALSE;
    if (a->pcInd)
        CM_CHK(SUnpkU32(&a->pc, m));
    if (a->ssnInd)
        CM_CHK(SUnpkU8(&a->ssn, m));
    CM_CHK(unpkGtBody(a->gt.format, &a->gt, m));
    return m->start - mark == len ? ROK : RFAILED;
}

S16 cmPkSteMgmt(CmSS7SteMgmt *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    // evntType selects which variant of mgmt is valid, and several types share one. It is packed
    // last so that the unpacker can read it first and choose the same variant; a new type needs a
    // case in both functions. Unknown types are refused with nothing packed.
    switch (s->evntType) {
    case 1:
        CM_CHK(SPkU8(s->mgmt.pcEvnt.octet, m));
        CM_CHK(SPkU32(s->mgmt.pcEvnt.pc, m));
        break;
    case 2:
    case 5:
    case 7:
        CM_CHK(SPkU8(s->mgmt.ssnEvnt.octet, m));
        CM_CHK(SPkU8(s->mgmt.ssnEvnt.ssn, m));
        break;
    case 3:
        CM_CHK(SPkU8(s->mgmt.ssnSta.smi, m));
        CM_CHK(SPkU8(s->mgmt.ssnSta.uStat, m));
        CM_CHK(SPkU8(s->mgmt.ssnSta.aSsn, m));
        CM_CHK(SPkU32(s->mgmt.ssnSta.aDpc, m));
        break;
    case 4:
    case 6:
    case 9:
        CM_CHK(SPkU8(s->mgmt.one.octet, m));
        break;
    case 8:
        CM_CHK(SPkU8(s->mgmt.pcSsn.ssn, m));
        CM_CHK(SPkU32(s->mgmt.pcSsn.dpc, m));
        CM_CHK(SPkU8(s->mgmt.pcSsn.status, m));
        break;
    case 10:
        CM_CHK(SPkU8(s->mgmt.pcSsnSta.smi, m));
        CM_CHK(SPkU8(s->mgmt.pcSsnSta.ustat, m));
        CM_CHK(SPkU8(s->mgmt.pcSsnSta.ssn, m));
        CM_CHK(SPkU32(s->mgmt.pcSsnSta.dpc, m));
        CM_CHK(SPkU8(s->mgmt.pcSsnSta.status, m));
        break;
    default:
        return RFAILED;
    }
    return SPkU8(s->evntType, m);
}

S16 cmUnpkSteMgmt(CmSS7SteMgmt *s, Buffer *m)
{
    if (s == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&s->evntType, m));
    switch (s->evntType) {
    case 1:
        CM_CHK(SUnpkU32(&s->mgmt.pcEvnt.pc, m));
        return SUnpkU8(&s->mgmt.pcEvnt.octet, m);
    case 2:
    case 5:
    case 7:
        CM_CHK(SUnpkU8(&s->mgmt.ssnEvnt.ssn, m));
        return SUnpkU8(&s->mgmt.ssnEvnt.octet, m);
    case 3:
        CM_CHK(SUnpkU32(&s->mgmt.ssnSta.aDpc, m));
        CM_CHK(SUnpkU8(&s->mgmt.ssnSta.aSsn, m));
        CM_CHK(SUnpkU8(&s->mgmt.ssnSta.uStat, m));
        return SUnpkU8(&s->mgmt.ssnSta.smi, m);
    case 4:
    case 6:
    case 9:
        return SUnpkU8(&s->mgmt.one.octet, m);
    case 8:
        CM_CHK(SUnpkU8(&s->mgmt.pcSsn.status, m));
        CM_CHK(SUnpkU32(&s->mgmt.pcSsn.dpc, m));
        return SUnpkU8(&s->mgmt.pcSsn.ssn, m);
    case 10:
        CM_CHK(SUnpkU8(&s->mgmt.pcSsnSta.status, m));
        CM_CHK(SUnpkU32(&s->mgmt.pcSsnSta.dpc, m));
        CM_CHK(SUnpkU8(&s->mgmt.pcSsnSta.ssn, m));
        CM_CHK(SUnpkU8(&s->mgmt.pcSsnSta.ustat, m));
        return SUnpkU8(&s->mgmt.pcSsnSta.smi, m);
    default:
        return RFAILED;
    }
}

// ---- conversions and copies

Bool cmIsANumber(S16 *value, Data c, S16 base)
{
    // Stays -1 unless c is a digit of the base. Base 16 takes letters in both cases, bases 1 to 10
    // take the digits below the base (8 accepts '0' to '7'), and any other base answers FALSE. On
    // failure *value is not written.
    S16 v = -1;
    if (base == 16) {
        if (c >= '0' && c <= '9')
            v = static_cast<S16>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = static_cast<S16>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = static_cast<S16>(c - 'A' + 10);
    } else if (base > 0 && base <= 10 && c >= '0' && c < '0' + base) {
        v = static_cast<S16>(c - '0');
    }
    if (v < 0)
        return FALSE;
    if (value != nullptr)
        *value = v;
    return TRUE;
}

S16 cmAscHexAdrToBcd(LngAddrs *in, ShrtAddrs *out) { return ascToBcd(in, out, 16); }
S16 cmAscDecAdrToBcd(LngAddrs *in, ShrtAddrs *out) { return ascToBcd(in, out, 10); }

S16 cmBldStStr(StStr *st, const char *string)
{
    if (st == nullptr)
        return RFAILED;
    U16 n = 0;
    if (string != nullptr) {
        // Text longer than CM_STSTR_LEN is cut without an error, and no terminator is stored, so
        // readers must go by len. A null string gives an empty one.
        while (n < CM_STSTR_LEN && string[n] != '\0') {
            st->string[n] = static_cast<U8>(string[n]);
            n++;
        }
    }
    st->len = n;
    return ROK;
}

S16 cmCopyStStr(StStr *src, StStr *dst)
{
    if (src == nullptr || dst == nullptr || src->len > CM_STSTR_LEN)
        return RFAILED;
    dst->len = src->len;
    memcpy(dst->string, src->string, src->len);
    return ROK;
}

S16 cmCopyLngAddrs(LngAddrs *src, LngAddrs *dest)
{
    if (src == nullptr || dest == nullptr || src->length > CM_LNGADRLEN)
        return RFAILED;
    dest->length = src->length;
    memcpy(dest->strg, src->strg, src->length);
    return ROK;
}

// The first argument is ignored; cmCopySpAddr passes its sw there.
S16 cmCopyGt(S16, GlbTi *src, GlbTi *dst)
{
    if (src == nullptr || dst == nullptr)
        return RFAILED;
    dst->format = src->format;
    // For GTFRMT_0 the digits and length in dst are left as they were, so a reader must look at
    // the format first.
    if (src->format != GTFRMT_0) {
        if (src->addr.length > CM_SHRTADRLEN)
            return RFAILED;
        dst->addr.length = src->addr.length;
        memcpy(dst->addr.strg, src->addr.strg, src->addr.length);
    }
    dst->gt = src->gt;
    return ROK;
}

S16 cmCopySpAddr(SpAddr *src, SpAddr *dst)
{
    if (dst == nullptr)
        return RFAILED;
    // A null source means "no address" and makes dst an absent one, whereas a null dst is an
    // error.
    if (src == nullptr) {
        dst->spHdrOpt = 0;
        dst->pres = FALSE;
        dst->gt.format = GTFRMT_0;
        return ROK;
    }
    dst->spHdrOpt = src->spHdrOpt;
    dst->pres = src->pres;
    // For an absent source the other fields of dst keep their old content and mean nothing while
    // pres is 0. Likewise ssn and pc below are copied only when their indicator is set.
    if (!src->pres)
        return ROK;
    dst->sw = src->sw;
    dst->ssfPres = src->ssfPres;
    dst->ssf = src->ssf;
    dst->niInd = src->niInd;
    dst->rtgInd = src->rtgInd;
    dst->ssnInd = src->ssnInd;
    dst->pcInd = src->pcInd;
    if (src->ssnInd)
        dst->ssn = src->ssn;
    if (src->pcInd)
        dst->pc = src->pc;
    return cmCopyGt(src->sw, &src->gt, &dst->gt);
}

void cmZero(U8 *pVal, PTR count)
{
    if (pVal != nullptr)
        memset(pVal, 0, count);
}

void cmCopy(const U8 *src, U8 *dst, PTR count)
{
    // memmove lets the two ranges overlap.
    if (src != nullptr && dst != nullptr)
        memmove(dst, src, count);
}

void cmPrntShrtAddrs(ShrtAddrs *addr)
{
    if (addr == nullptr)
        return;
    print("Address: ");
    // Used only for its size: "ddd" reserves room for three digits, so out holds the finished text
    // and its terminator.
    char line[] = "\t Length ddd \n\t";
    // At most CM_SHRTADRLEN octets are printed, while the length shown is the one stored in addr,
    // even if larger.
    U8 n = addr->length > CM_SHRTADRLEN ? CM_SHRTADRLEN : addr->length;
    char digits[4];
    int k = 0;
    if (addr->length >= 100)
        digits[k++] = static_cast<char>('0' + addr->length / 100);
    // Tests the whole length rather than the tens digit, so that 105 prints its middle zero; 7
    // prints as a single digit.
    if (addr->length >= 10)
        digits[k++] = static_cast<char>('0' + (addr->length / 10) % 10);
    digits[k++] = static_cast<char>('0' + addr->length % 10);
    digits[k] = '\0';
    char out[sizeof line];
    strcpy(out, "\t Length ");
    strcat(out, digits);
    strcat(out, " \n\t");
    print(out);
    for (U8 i = 0; i < n; i++) {
        char c[2] = {static_cast<char>(addr->strg[i]), '\0'};
        print(c);
    }
    print("\n");
}

} // extern "C"
