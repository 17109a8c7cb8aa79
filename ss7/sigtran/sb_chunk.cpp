// The set-up chunks' codec: flat buffers in, structures out, and back.
#include "sb_chunk.h"

#include <string.h>

namespace sigtran {

namespace {

// Converts the set-up chunks between octets in network order and structures. On the way in,
// sbDecPacket splits a packet into chunk references, and a chunk's value then goes to sbDecInit or
// sbDecCauses; chunk, cookie and cause pointers lead into the input buffer, which must outlive the
// structures. On the way out, the encoders write through a bounded writer and return 0 when the
// result does not fit. sbEncPacket comes last, because its checksum covers chunks already in
// place.
U16 get16(const U8 *p) { return static_cast<U16>(p[0] << 8 | p[1]); }
// Each octet that could reach the sign bit is widened to U32 before the shift; as a promoted int,
// a first octet of 0x80 or more shifted by 24 would not fit.
U32 get32(const U8 *p)
{
    return static_cast<U32>(p[0]) << 24 | static_cast<U32>(p[1]) << 16 |
           static_cast<U32>(p[2]) << 8 | p[3];
}

// A bounded writer: once anything does not fit, nothing more is written and the result is 0.
struct Out {
    U8 *p;
    U32 room, n;
    bool full;
    bool fits(U32 k)
    {
        // n never exceeds room, so the subtraction cannot wrap, whereas n + k could for a large k.
        if (!full && k <= room - n)
            return true;
        full = true;
        return false;
    }
    void u8(U8 v)
    {
        if (fits(1))
            p[n++] = v;
    }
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
    void bytes(const U8 *s, U32 k)
    {
        // A length of zero is skipped before memcpy, so a null source is harmless then.
        if (k > 0 && fits(k)) {
            memcpy(p + n, s, k);
            n += k;
        }
    }
    void pad()
    {
        // Alignment is counted from the start of out. Once full is set n stops moving, so without
        // that test the loop would not end.
        while ((n & 3) != 0 && !full)
            u8(0);
    }
    // A TLV's header; the value follows. Padding goes in front of the next TLV.
    void tlv(U16 type, U32 valLen)
    {
        pad();
        u16(type);
        // The length covers the four header octets and the value but not the padding, which the
        // next tlv call or the encoder's last pad adds.
        u16(static_cast<U16>(valLen + 4));
    }
};

bool sameAddr(const CmNetAddr &a, const CmNetAddr &b)
{
    if (a.type != b.type)
        return false;
    if (a.type == CM_NETADDR_IPV4)
        return a.u.ipv4NetAddr == b.u.ipv4NetAddr;
    return memcmp(a.u.ipv6NetAddr, b.u.ipv6NetAddr, CM_IPV6ADDR_SIZE) == 0;
}

// Duplicates and the skipped address are sorted out before the capacity test, so addrDropped
// counts just distinct addresses that found no room.
void addAddr(SbInitChunk *c, const CmNetAddr &a, const CmNetAddr *skip)
{
    if (skip != nullptr && sameAddr(a, *skip))
        return;
    for (U32 i = 0; i < c->addrs.nmb; i++)
        if (sameAddr(c->addrs.nAddr[i], a))
            return;
    if (c->addrs.nmb < SB_MAX_NET_ADDRS)
        c->addrs.nAddr[c->addrs.nmb++] = a;
    else
        c->addrDropped++;
}

// Puts the parameter (header and value as received) in front of the earlier reports, wrapped in
// an Unrecognized Parameter TLV.
void report(SbInitChunk *c, const U8 *par, U32 parLen)
{
    c->nmbUnrecog++;
    // A parameter of 6 octets takes 4 + 8 = 12: the wrapper's length field says 10 and the last 2
    // octets are zero padding.
    U32 wrapped = 4 + sbPad4(parLen);
    // A report that does not fit is left out whole, so the stored run stays parseable; nmbUnrecog
    // has counted it all the same.
    if (wrapped > kSbUnrecogRoom - c->unrecogLen) {
        c->unrecogLost = TRUE;
        return;
    }
    // The earlier reports move up before the new header is written over their old place, so the
    // newest report stands first.
    memmove(c->unrecog + wrapped, c->unrecog, c->unrecogLen);
    U8 *w = c->unrecog;
    w[0] = 0;
    w[1] = SB_PAR_UNRECOG;
    w[2] = static_cast<U8>((parLen + 4) >> 8);
    w[3] = static_cast<U8>(parLen + 4);
    memcpy(w + 4, par, parLen);
    memset(w + 4 + parLen, 0, wrapped - 4 - parLen);
    c->unrecogLen = static_cast<U16>(c->unrecogLen + wrapped);
}

// The fixed value sizes of the causes that have one (0: any).
U16 causeFixedLen(U16 code)
{
    switch (code) {
    case SB_CAUSE_INV_STRM:
    case SB_CAUSE_STALE:
    case SB_CAUSE_NO_DATA:
    case SB_CAUSE_USER_ABORT:
        return 4;
    default:
        return 0;
    }
}

// Kept apart from causeFixedLen, where 0 already means that any length is allowed.
bool causeEmpty(U16 code)
{
    return code == SB_CAUSE_OUT_RES || code == SB_CAUSE_INV_PAR || code == SB_CAUSE_COOKIE_SDOWN;
}

} // namespace

// Gives the length of a padded TLV run without the padding of its last TLV. For TLVs of 8 and 10
// octets stored in 20, the second starts at 8 and ends at 18, so the result is 18. A run too short
// for one header gives len back.
U32 sbTlvRunLen(const U8 *run, U32 len)
{
    U32 last = 0;
    for (U32 at = 0; at + 4 <= len;) {
        U32 tlvLen = get16(run + at + 2);
        if (tlvLen < 4 || tlvLen > len - at)
            return len; // not a run of TLVs: all of it
        last = at + tlvLen;
        at += sbPad4(tlvLen);
    }
    return last > 0 ? last : len;
}

const char *sbDecName(SbDec d)
{
    // Indexed by the result's value, so the names must stay in the order of SbDec.
    static const char *const kNames[] = {"SB_DEC_OK", "SB_DEC_MALFORMED", "SB_DEC_INV_PAR",
                                         "SB_DEC_STOP", "SB_DEC_STOP_REPORT"};
    return d < sizeof kNames / sizeof kNames[0] ? kNames[d] : "?";
}

SbDec sbDecPacket(const U8 *pkt, U32 len, SbPacket *p)
{
    memset(p, 0, sizeof *p);
    if (len < kSbHeadLen)
        return SB_DEC_MALFORMED;
    p->srcPort = get16(pkt);
    p->dstPort = get16(pkt + 2);
    p->vTag = get32(pkt + 4);
    p->checksum = get32(pkt + 8);
    // A wrong checksum does not stop the decoding; the caller has to look at checksumOk itself.
    p->checksumOk = sbPacketCrc(pkt, len) == p->checksum;
    U32 off = kSbHeadLen;
    while (off < len) {
        if (len - off < 4)
            return SB_DEC_MALFORMED;
        U16 clen = get16(pkt + off + 2);
        if (clen < 4 || clen > len - off)
            return SB_DEC_MALFORMED;
        // Chunks beyond the table are flagged by moreChunks and still give SB_DEC_OK; what follows
        // this point is not checked.
        if (p->nmbChunks == kSbMaxChunks) {
            p->moreChunks = true;
            return SB_DEC_OK;
        }
        SbChunkRef &c = p->chunk[p->nmbChunks++];
        c.type = pkt[off];
        c.flags = pkt[off + 1];
        c.len = clen;
        c.val = pkt + off + 4;
        U32 next = sbPad4(clen);
        // The last chunk may come without its padding. With clen 5 and 5 octets left, next is 8,
        // so off moves by 5 and the loop ends exactly at len.
        off += next < len - off ? next : len - off;
    }
    return SB_DEC_OK;
}

// Fills c in the order of arrival, so after a result other than SB_DEC_OK it still holds what was
// read before the stop. skip, which may be null, names an address to leave out of the list.
SbDec sbDecInit(const U8 *val, U32 len, const CmNetAddr *skip, SbInitChunk *c)
{
    memset(c, 0, sizeof *c);
    if (len < kSbInitFixed)
        return SB_DEC_MALFORMED;
    c->iTag = get32(val);
    c->a_rwnd = get32(val + 4);
    c->outStrms = get16(val + 8);
    c->inStrms = get16(val + 10);
    c->iTsn = get32(val + 12);
    U32 off = kSbInitFixed;
    while (off < len) {
        if (len - off < 4)
            return SB_DEC_MALFORMED;
        const U8 *par = val + off;
        U16 type = get16(par), plen = get16(par + 2);
        if (plen < 4 || plen > len - off)
            return SB_DEC_MALFORMED;
        const U8 *v = par + 4;
        U16 vlen = static_cast<U16>(plen - 4);
        switch (type) {
        case SB_PAR_IPV4: {
            if (vlen != 4)
                return SB_DEC_INV_PAR;
            CmNetAddr a{};
            a.type = CM_NETADDR_IPV4;
            a.u.ipv4NetAddr = get32(v);
            addAddr(c, a, skip);
            break;
        }
        case SB_PAR_IPV6: {
            if (vlen != CM_IPV6ADDR_SIZE)
                return SB_DEC_INV_PAR;
            CmNetAddr a{};
            a.type = CM_NETADDR_IPV6;
            memcpy(a.u.ipv6NetAddr, v, CM_IPV6ADDR_SIZE);
            addAddr(c, a, skip);
            break;
        }
        case SB_PAR_COOKIE:
            c->cookie = v;
            c->cookieLen = vlen;
            break;
        // These types are known but nothing is kept of them; listing them keeps them from the
        // unknown-parameter rules below, and so from being reported.
        case SB_PAR_UNRECOG:
        case SB_PAR_ECN:
            break;
        case SB_PAR_PRESERVE:
            if (vlen != 4)
                return SB_DEC_INV_PAR;
            c->hasPreserve = TRUE;
            c->cookieLife = get32(v);
            break;
        case SB_PAR_HSTNAME: {
            U16 n = 0;
            // The name ends at the first null or at the end of the value, so a missing terminator
            // cannot lead the scan beyond the parameter.
            while (n < vlen && v[n] != 0)
                n++;
            c->hstNameLen = n;
            U16 copy = n < kSbMaxHstName ? n : static_cast<U16>(kSbMaxHstName);
            memcpy(c->hstName, v, copy);
            c->hstName[copy] = 0;
            break;
        }
        case SB_PAR_SUPADDR:
            if ((vlen & 1) != 0)
                return SB_DEC_INV_PAR;
            c->hasSupAddr = TRUE;
            for (U16 i = 0; i < vlen; i += 2) {
                U16 t = get16(v + i);
                // Type t becomes bit t, so type 5 sets 0x20. Larger types have no bit and are
                // passed over, as the shift would be undefined for them.
                if (t < 32)
                    c->supAddress |= 1u << t;
            }
            break;
        default:
            // The type itself selects the treatment: stop or go on, each with or without a report.
            // The stopping cases leave the later parameters unread.
            switch (sbUnknownParAction(type)) {
            case SB_UNK_STOP:
                return SB_DEC_STOP;
            case SB_UNK_STOP_REPORT:
                report(c, par, plen);
                return SB_DEC_STOP_REPORT;
            case SB_UNK_SKIP:
                break;
            case SB_UNK_SKIP_REPORT:
                report(c, par, plen);
                break;
            }
        }
        U32 next = sbPad4(plen);
        off += next < len - off ? next : len - off;
    }
    return SB_DEC_OK;
}

U32 sbEncInit(U8 type, const SbInitChunk &c, U8 *out, U32 room)
{
    Out o{out, room, 0, false};
    o.u8(type);
    o.u8(0);
    o.u16(0); // the length, below
    o.u32(c.iTag);
    o.u32(c.a_rwnd);
    o.u16(c.outStrms);
    o.u16(c.inStrms);
    o.u32(c.iTsn);
    if (type == SB_ID_INITACK && c.cookie != nullptr) {
        o.tlv(SB_PAR_COOKIE, c.cookieLen);
        o.bytes(c.cookie, c.cookieLen);
    }
    if (c.hstNameLen > 0 && c.hstNameLen <= kSbMaxHstName) {
        // The extra octet is the terminating null, which counts as part of the value.
        o.tlv(SB_PAR_HSTNAME, c.hstNameLen + 1U);
        o.bytes(c.hstName, c.hstNameLen);
        o.u8(0);
    }
    if (c.hasSupAddr) {
        static const U8 kOrder[] = {SB_PAR_IPV6, SB_PAR_IPV4};
        // The types are counted first because the TLV header needs its length before the values.
        // Just the two types in kOrder are written, whatever other bits are set.
        U32 k = 0;
        for (U8 t : kOrder)
            k += (c.supAddress >> t) & 1;
        o.tlv(SB_PAR_SUPADDR, 2 * k);
        for (U8 t : kOrder)
            if (((c.supAddress >> t) & 1) != 0)
                o.u16(t);
    }
    for (U32 i = 0; i < c.addrs.nmb && i < SB_MAX_NET_ADDRS; i++) {
        const CmNetAddr &a = c.addrs.nAddr[i];
        if (a.type == CM_NETADDR_IPV4) {
            o.tlv(SB_PAR_IPV4, 4);
            o.u32(a.u.ipv4NetAddr);
        } else if (a.type == CM_NETADDR_IPV6) {
            o.tlv(SB_PAR_IPV6, CM_IPV6ADDR_SIZE);
            o.bytes(a.u.ipv6NetAddr, CM_IPV6ADDR_SIZE);
        }
    }
    if (c.hasPreserve) {
        o.tlv(SB_PAR_PRESERVE, 4);
        o.u32(c.cookieLife);
    }
    // Taken before the closing pad, since the chunk's length leaves out the padding of its last
    // parameter.
    U32 len = o.n;
    if (type == SB_ID_INITACK && c.unrecogLen > 0) {
        // the reports as they stand; the padding of the last one is not counted
        U32 have = c.unrecogLen < kSbUnrecogRoom ? c.unrecogLen : kSbUnrecogRoom;
        o.pad();
        U32 start = o.n;
        o.bytes(c.unrecog, have);
        // The stored reports include the last one's padding. If they are a single report of 12
        // octets whose length field says 10, all 12 are written but the chunk's length becomes
        // start + 10.
        len = start + sbTlvRunLen(c.unrecog, have);
    }
    o.pad();
    if (o.full || len > 0xFFFF)
        return 0;
    // The length is patched in only after the full test, which also ensures that these octets lie
    // within room. The returned length omits the padding written behind it, so a chunk placed next
    // must start at the rounded-up offset.
    out[2] = static_cast<U8>(len >> 8);
    out[3] = static_cast<U8>(len);
    return len;
}

SbDec sbDecCauses(U8 type, U8 flags, const U8 *val, U32 len, SbCauseChunk *c)
{
    memset(c, 0, sizeof *c);
    c->type = type;
    c->flags = flags;
    U32 off = 0;
    while (off < len) {
        if (len - off < 4)
            return SB_DEC_MALFORMED;
        U16 code = get16(val + off), clen = get16(val + off + 2);
        if (clen < 4 || clen > len - off)
            return SB_DEC_MALFORMED;
        U16 vlen = static_cast<U16>(clen - 4);
        U16 fixed = causeFixedLen(code);
        // Causes with a fixed size must match it exactly and empty ones must carry nothing; one
        // mismatch rejects the whole chunk.
        if ((fixed != 0 && vlen != fixed) || (causeEmpty(code) && vlen != 0))
            return SB_DEC_MALFORMED;
        if (c->nmbCauses == kSbMaxCauses) {
            c->moreCauses = true;
            return SB_DEC_OK;
        }
        SbCause &k = c->cause[c->nmbCauses++];
        k.code = code;
        k.len = vlen;
        k.val = val + off + 4;
        // Only causes of the fixed four-octet size have a word; the encoder writes those from word
        // and does not look at val.
        k.word = fixed != 0 ? get32(k.val) : 0;
        U32 next = sbPad4(clen);
        off += next < len - off ? next : len - off;
    }
    return SB_DEC_OK;
}

U32 sbEncCauses(const SbCauseChunk &c, U8 *out, U32 room)
{
    Out o{out, room, 0, false};
    o.u8(c.type);
    o.u8(c.flags);
    o.u16(0);
    for (U32 i = 0; i < c.nmbCauses && i < kSbMaxCauses; i++) {
        const SbCause &k = c.cause[i];
        if (causeFixedLen(k.code) != 0) {
            o.tlv(k.code, 4);
            o.u32(k.word);
        } else if (causeEmpty(k.code)) {
            o.tlv(k.code, 0);
        } else {
            o.tlv(k.code, k.len);
            // A missing value makes the whole encoding fail, even for length 0, so no header goes
            // out without its value.
            if (k.val != nullptr)
                o.bytes(k.val, k.len);
            else
                o.full = true;
        }
    }
    U32 len = o.n;
    o.pad();
    if (o.full || len > 0xFFFF)
        return 0;
    out[2] = static_cast<U8>(len >> 8);
    out[3] = static_cast<U8>(len);
    return len;
}

U32 sbEncCookieEcho(const U8 *cookie, U16 len, U8 *out, U32 room)
{
    Out o{out, room, 0, false};
    o.u8(SB_ID_COOKIE);
    o.u8(0);
    o.u16(static_cast<U16>(len + 4));
    o.bytes(cookie, len);
    o.pad();
    // The check comes after the writes, but a length that wrapped in the header is never reported
    // as success. A cookie of 5 octets fills 12 and returns 9.
    return o.full || len > 0xFFFF - 4 ? 0 : len + 4U;
}

U32 sbEncCookieAck(U8 *out, U32 room)
{
    Out o{out, room, 0, false};
    o.u8(SB_ID_COOKIEACK);
    o.u8(0);
    o.u16(4);
    return o.full ? 0 : 4;
}

// The chunks must already stand in out right behind the header's room, with chunksLen counting
// their padding; only the header is written here.
U32 sbEncPacket(U16 srcPort, U16 dstPort, U32 vTag, U8 *out, U32 room, U32 chunksLen)
{
    if (room < kSbHeadLen || chunksLen > room - kSbHeadLen)
        return 0;
    Out o{out, room, 0, false};
    o.u16(srcPort);
    o.u16(dstPort);
    o.u32(vTag);
    // The checksum field is held at zero until the CRC over header and chunks is known, then
    // filled high octet first, as sbDecPacket reads it.
    o.u32(0);
    U32 len = kSbHeadLen + chunksLen;
    U32 crc = sbPacketCrc(out, len);
    out[8] = static_cast<U8>(crc >> 24);
    out[9] = static_cast<U8>(crc >> 16);
    out[10] = static_cast<U8>(crc >> 8);
    out[11] = static_cast<U8>(crc);
    return len;
}

} // namespace sigtran
