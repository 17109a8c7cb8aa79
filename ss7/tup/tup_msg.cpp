// The SDU's call elements, walked in either direction, and the TUP messages built from them and
// read back into them.

#include "tup_msg.h"

#include "tup_grpmsg.h"
#include "tup_walk.h"

#include <string.h>

namespace {

using tupcodec::Walk;

// The record offset must be at least 24, as the unsigned subtraction would wrap below it; 60
// becomes wire index 36.
constexpr U32 W(U32 recordOffset) { return TUP_MDU_WIRE(recordOffset); }

// The presence flag comes first and the value 4 octets on; the octets between are not touched. The
// offset is converted here, so the walkers below pass record offsets as they are.
void octet(Walk &w, U32 off, TupOctet &o)
{
    w.u8(W(off), o.pres);
    w.u8(W(off + 4), o.val);
}
void word(Walk &w, U32 off, TupWord &o)
{
    w.u8(W(off), o.pres);
    w.u16(W(off + 4), o.val);
}
void digits(Walk &w, U32 off, TupDigits &d)
{
    w.u8(W(off), d.pres);
    w.u8(W(off + 5), d.len);
    w.raw(W(off + 8), d.val, TUP_DIGIT_OCTETS);
}
void line(Walk &w, U32 off, TupLine &l)
{
    w.u8(W(off), l.pres);
    w.u8(W(off + 4), l.addrInd);
    w.u8(W(off + 9), l.len);
    w.raw(W(off + 12), l.val, TUP_DIGIT_OCTETS);
}
void cug(Walk &w, U32 off, TupCug &c)
{
    w.u8(W(off), c.pres);
    w.u8(W(off + 4), c.grpInd);
    w.u32(W(off + 8), c.interlockCode);
}
void trunk(Walk &w, U32 off, TupTrunk &t)
{
    w.u8(W(off), t.pres);
    w.u8(W(off + 4), t.idType);
    w.u8(W(off + 9), t.exchLen);
    w.raw(W(off + 12), t.exch, TUP_DIGIT_OCTETS);
    w.u8(W(off + 49), t.trunkLen);
    w.raw(W(off + 52), t.trunk, TUP_DIGIT_OCTETS);
}

void walkCon(Walk &w, TupConFields &c)
{
    octet(w, 60, c.cgPtyCat);
    word(w, 68, c.msgInd);
    digits(w, 76, c.addrSigs);
    line(w, 120, c.cgPtyNum);
    line(w, 168, c.origCdNum);
    cug(w, 216, c.clUsrGrp);
}

void walkCnSt(Walk &w, TupCnStFields &c)
{
    octet(w, 60, c.respInd);
    octet(w, 68, c.msgInd);
    octet(w, 76, c.congLvl);
    digits(w, 84, c.addrSigs);
    octet(w, 128, c.cgPtyCat);
    line(w, 136, c.cgPtyNum);
    line(w, 184, c.origCdNum);
    trunk(w, 232, c.trunkID);
    word(w, 320, c.chargeInfo);
}

// statusMap is raw octets rather than an element, so its offset goes through W here, while the
// other two are converted in octet.
void walkStaCall(Walk &w, TupStaCallFields &s)
{
    octet(w, 60, s.msgInd);
    octet(w, 76, s.range);
    w.raw(W(84), s.statusMap, sizeof s.statusMap);
}

// The walker is a template argument, so one layout function serves both directions. Clearing first
// leaves at zero whatever the walk does not reach.
template <typename T, void (*F)(Walk &, T &)> void decode(const U8 *b, T *v)
{
    memset(v, 0, sizeof *v);
    Walk w{{const_cast<U8 *>(b), true}};
    F(w, *v);
}

// Walks a copy because F wants a mutable record. The buffer is not cleared: octets between the
// fields keep what the caller had there.
template <typename T, void (*F)(Walk &, T &)> void encode(const T *v, U8 *b)
{
    Walk w{{b, false}};
    T c = *v;
    F(w, c);
}

// --- the link's messages ---------------------------------------------------------------------

U32 octetsOf(U8 n) { return (n + 1u) / 2u; }

// A message being written: refuses what does not fit.
struct Out {
    U8 *p;
    U32 cap, at;
    // Once set it stays set, so encoders can put without testing and ask done() once at the end.
    bool full;
    void put(U8 v)
    {
        if (at < cap)
            p[at++] = v;
        else
            full = true;
    }
    // ceil(n/2) digit octets, an odd count's filler nibble 0
    void digits(const U8 *val, U8 n)
    {
        // For n = 5, octets 0 and 1 go out whole and octet 2 keeps only its low nibble, the fifth
        // digit.
        for (U32 i = 0; i < octetsOf(n); i++)
            put(static_cast<U8>((n & 1) && i + 1 == octetsOf(n) ? val[i] & 0x0F : val[i]));
    }
    int done() const { return full ? TUP_MSG_NO_ROOM : static_cast<int>(at); }
};

// A message being read: a field past its end marks it short.
struct In {
    const U8 *p;
    U32 len, at;
    bool shortMsg;
    U8 get()
    {
        if (at < len)
            return p[at++];
        // Returning 0 lets a decoder run on without a test at each field; the digit loops stay
        // bounded because their counts come from four bits, at most 15.
        shortMsg = true;
        return 0;
    }
    // An odd count's filler nibble is stored as received, not masked as Out::digits does.
    void digits(U8 *val, U8 n)
    {
        for (U32 i = 0; i < octetsOf(n); i++)
            val[i] = get();
    }
};

// A number as one octet (count x 16 + indicator) and its digits.
void putLine(Out &o, const TupLine &l)
{
    // The count has four bits here, so the caller must have passed it through tooMany first. Ten
    // digits with indicator 3 give 0xA3, then five octets.
    o.put(static_cast<U8>(l.len << 4 | (l.addrInd & 0x0F)));
    o.digits(l.val, l.len);
}
void getLine(In &i, TupLine &l)
{
    U8 v = i.get();
    l.pres = 1;
    l.len = v >> 4;
    l.addrInd = v & 0x0F;
    i.digits(l.val, l.len);
}

bool tooMany(U8 len) { return len > TUP_MAX_DIGITS; }

struct Ubm {
    U8 subType, heading;
};
// Searched by subtype when encoding and by heading in tupUbmSubType. Neither column holds a
// duplicate, so the first match is the only one; a new row must keep it so.
constexpr Ubm kUbm[] = {{129, 0x15}, {130, 0x25}, {131, 0x35}, {132, 0x45}, {133, 0x55}, {134, 0x65},
                        {135, 0x75}, {136, 0x85}, {137, 0x95}, {138, 0xA5}, {139, 0xB5}, {140, 0xF5},
                        {142, 0x36}, {143, 0xC5}, {145, 0x1E}, {146, 0x2E}};

} // namespace

extern "C" {

void tupConDecode(const U8 *wire, TupConFields *c) { decode<TupConFields, walkCon>(wire, c); }
void tupConEncode(const TupConFields *c, U8 *wire) { encode<TupConFields, walkCon>(c, wire); }
void tupCnStDecode(const U8 *wire, TupCnStFields *c) { decode<TupCnStFields, walkCnSt>(wire, c); }
void tupCnStEncode(const TupCnStFields *c, U8 *wire) { encode<TupCnStFields, walkCnSt>(c, wire); }
void tupStaCallDecode(const U8 *wire, TupStaCallFields *s) { decode<TupStaCallFields, walkStaCall>(wire, s); }
void tupStaCallEncode(const TupStaCallFields *s, U8 *wire) { encode<TupStaCallFields, walkStaCall>(s, wire); }
void tupOctetDecode(const U8 *wire, U32 off, TupOctet *o)
{
    Walk w{{const_cast<U8 *>(wire), true}};
    octet(w, off, *o);
}
void tupOctetEncode(const TupOctet *o, U8 *wire, U32 off)
{
    Walk w{{wire, false}};
    TupOctet c = *o;
    octet(w, off, c);
}

// Digit counts are tested before the first put, so a refusal for too many digits leaves out
// unchanged. Otherwise returns the octets written or TUP_MSG_NO_ROOM.
int tupIamEncode(const TupConFields *c, U8 *out, U32 cap)
{
    const TupDigits &a = c->addrSigs;
    // Any one of the optional elements calls for the IAI heading, since the plain IAM form has no
    // octet to announce them.
    bool iai = c->clUsrGrp.pres || c->cgPtyNum.pres || c->origCdNum.pres;
    if (tooMany(a.len) || (c->cgPtyNum.pres && tooMany(c->cgPtyNum.len)) ||
        (c->origCdNum.pres && tooMany(c->origCdNum.len)))
        return TUP_MSG_TOO_MANY_DIGITS;
    Out o{out, cap, 0, false};
    U16 ind = c->msgInd.val & 0x0FFF;
    o.put(iai ? TUP_H_IAI : TUP_H_IAM);
    o.put(c->cgPtyCat.val);
    o.put(static_cast<U8>(ind));
    // The digit count and the indicator's upper four bits share an octet: seven digits with msgInd
    // 0x0123 give 0x23, then 0x71.
    o.put(static_cast<U8>(a.len << 4 | ind >> 8));
    o.digits(a.val, a.len);
    if (iai) {
        // Tells the reader which optional parts follow: clUsrGrp and cgPtyNum together give 0x12.
        // The parts must be written in the order tupIamDecode reads them.
        U8 first = static_cast<U8>((c->clUsrGrp.pres ? 0x02 : 0) | (c->cgPtyNum.pres ? 0x10 : 0) |
                                   (c->origCdNum.pres ? 0x20 : 0));
        o.put(first);
        if (c->clUsrGrp.pres) {
            o.put(c->clUsrGrp.grpInd);
            // Least significant octet first: 0x11223344 is sent as 44 33 22 11.
            for (int k = 0; k < 4; k++)
                o.put(static_cast<U8>(c->clUsrGrp.interlockCode >> (8 * k)));
        }
        if (c->cgPtyNum.pres)
            putLine(o, c->cgPtyNum);
        if (c->origCdNum.pres)
            putLine(o, c->origCdNum);
    }
    return o.done();
}

int tupIamDecode(const U8 *in, U32 len, TupConFields *c)
{
    // Clearing does more than mark absent fields: the interlock code is built up by OR and has to
    // start at 0.
    memset(c, 0, sizeof *c);
    In i{in, len, 0, false};
    U8 h = i.get();
    c->cgPtyCat = {1, i.get()};
    U8 lo = i.get(), hi = i.get();
    c->msgInd = {1, static_cast<U16>(lo | (hi & 0x0F) << 8)};
    c->addrSigs.pres = 1;
    c->addrSigs.len = hi >> 4;
    i.digits(c->addrSigs.val, c->addrSigs.len);
    if (h == TUP_H_IAI) {
        U8 first = i.get();
        if (first & 0x02) {
            c->clUsrGrp.pres = 1;
            c->clUsrGrp.grpInd = i.get();
            for (int k = 0; k < 4; k++)
                c->clUsrGrp.interlockCode |= static_cast<U32>(i.get()) << (8 * k);
        }
        if (first & 0x10)
            getLine(i, c->cgPtyNum);
        if (first & 0x20)
            getLine(i, c->origCdNum);
    }
    return i.shortMsg ? TUP_MSG_SHORT : static_cast<int>(i.at);
}

int tupGsmEncode(const TupCnStFields *c, U8 *out, U32 cap)
{
    if ((c->cgPtyNum.pres && tooMany(c->cgPtyNum.len)) || (c->origCdNum.pres && tooMany(c->origCdNum.len)) ||
        (c->trunkID.pres && (tooMany(c->trunkID.exchLen) || tooMany(c->trunkID.trunkLen))))
        return TUP_MSG_TOO_MANY_DIGITS;
    Out o{out, cap, 0, false};
    // The low nibble is rebuilt from what is present and replaces whatever respInd holds there:
    // 0x47 with only cgPtyCat and origCdNum present gives 0x49.
    U8 ind = static_cast<U8>((c->respInd.val & 0xF0) | (c->cgPtyCat.pres ? 0x01 : 0) | (c->cgPtyNum.pres ? 0x02 : 0) |
                             (c->trunkID.pres ? 0x04 : 0) | (c->origCdNum.pres ? 0x08 : 0));
    o.put(TUP_H_GSM);
    o.put(ind);
    if (c->cgPtyCat.pres)
        o.put(c->cgPtyCat.val);
    if (c->cgPtyNum.pres)
        putLine(o, c->cgPtyNum);
    if (c->trunkID.pres) {
        const TupTrunk &t = c->trunkID;
        // Each of the two strings has its own count octet, but only this one also carries idType:
        // five exch digits with idType 2 give 0x52.
        o.put(static_cast<U8>(t.exchLen << 4 | (t.idType & 0x0F)));
        o.digits(t.exch, t.exchLen);
        o.put(static_cast<U8>(t.trunkLen << 4));
        o.digits(t.trunk, t.trunkLen);
    }
    if (c->origCdNum.pres)
        putLine(o, c->origCdNum);
    return o.done();
}

int tupGsmDecode(const U8 *in, U32 len, TupCnStFields *c)
{
    memset(c, 0, sizeof *c);
    In i{in, len, 0, false};
    i.get();
    U8 ind = i.get();
    // respInd keeps the whole octet, presence bits included; tupGsmEncode masks them off, so the
    // record can be encoded again.
    c->respInd = {1, ind};
    if (ind & 0x01)
        c->cgPtyCat = {1, i.get()};
    if (ind & 0x02)
        getLine(i, c->cgPtyNum);
    if (ind & 0x04) {
        TupTrunk &t = c->trunkID;
        U8 v = i.get();
        t.pres = 1;
        t.exchLen = v >> 4;
        t.idType = v & 0x0F;
        i.digits(t.exch, t.exchLen);
        t.trunkLen = i.get() >> 4;
        i.digits(t.trunk, t.trunkLen);
    }
    if (ind & 0x08)
        getLine(i, c->origCdNum);
    return i.shortMsg ? TUP_MSG_SHORT : static_cast<int>(i.at);
}

int tupSamEncode(const TupDigits *d, U8 *out, U32 cap)
{
    if (tooMany(d->len))
        return TUP_MSG_TOO_MANY_DIGITS;
    Out o{out, cap, 0, false};
    // A single digit has its own shorter form without a count. Zero digits take the other branch
    // and yield the heading and 0x00.
    if (d->len == 1) {
        o.put(TUP_H_SAO);
        o.put(d->val[0] & 0x0F);
    } else {
        o.put(TUP_H_SAM);
        o.put(static_cast<U8>(d->len << 4));
        o.digits(d->val, d->len);
    }
    return o.done();
}

int tupSamDecode(const U8 *in, U32 len, TupDigits *d)
{
    memset(d, 0, sizeof *d);
    In i{in, len, 0, false};
    U8 h = i.get();
    d->pres = 1;
    if (h == TUP_H_SAO) {
        d->len = 1;
        d->val[0] = i.get();
    } else {
        d->len = i.get() >> 4;
        i.digits(d->val, d->len);
    }
    return i.shortMsg ? TUP_MSG_SHORT : static_cast<int>(i.at);
}

// Tests only that the message is long enough: 0 when it is, even with an unknown heading or
// surplus octets, TUP_MSG_SHORT when not. The decoded values are thrown away.
int tupMsgCheck(const U8 *in, U32 len)
{
    if (len == 0)
        return TUP_MSG_SHORT;
    union {
        TupConFields con;
        TupCnStFields cnst;
        TupDigits d;
    } scratch;
    U32 fixed = 0; /* octets after the heading */
    if (tupGrpHeading(in[0])) { /* range and the status field the range needs */
        TupGrpMsg g;
        return tupGrpDecode(in, len, &g) < 0 ? TUP_MSG_SHORT : 0;
    }
    switch (in[0]) {
    case TUP_H_IAM: case TUP_H_IAI: return tupIamDecode(in, len, &scratch.con) < 0 ? TUP_MSG_SHORT : 0;
    case TUP_H_GSM: return tupGsmDecode(in, len, &scratch.cnst) < 0 ? TUP_MSG_SHORT : 0;
    case TUP_H_SAM: case TUP_H_SAO: return tupSamDecode(in, len, &scratch.d) < 0 ? TUP_MSG_SHORT : 0;
    case TUP_H_ACM: case TUP_H_GRQ: case TUP_H_ACC: fixed = 1; break;
    case TUP_H_MPM: fixed = 2; break;
    case TUP_H_EUM: fixed = 3; break;
    default: break;
    }
    return len < 1 + fixed ? TUP_MSG_SHORT : 0;
}

// A result of 0 means the subtype has no row and nothing was written.
int tupUbmEncode(U8 subType, U8 indicator, U32 pointCode, U8 *out, U32 cap)
{
    for (const Ubm &u : kUbm) {
        if (u.subType != subType)
            continue;
        Out o{out, cap, 0, false};
        o.put(u.heading);
        if (u.heading == TUP_H_EUM) {
            o.put(indicator);
            // Only the low 16 bits travel, low octet first: 0x1234 goes as 34 12.
            o.put(static_cast<U8>(pointCode));
            o.put(static_cast<U8>(pointCode >> 8));
        }
        return o.done();
    }
    return 0;
}

// A result of 0 means no subtype. The heading tests must precede the search, because the table has
// rows for these headings too: 0xC5 gives 143 unless switchType is 2, while 0x1E and 0x2E give 145
// and 146 only when it is 2.
U8 tupUbmSubType(U8 heading, S16 switchType)
{
    if (heading == 0x36) /* CBK is not an unsuccessful message on the link */
        return 0;
    if (heading == 0xC5 && switchType == 2)
        return 0;
    if ((heading == 0x1E || heading == 0x2E) && switchType != 2)
        return 0;
    for (const Ubm &u : kUbm)
        if (u.heading == heading)
            return u.subType;
    return 0;
}

} // extern "C"
