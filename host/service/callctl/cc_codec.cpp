// The command buffer's integer, token and record codecs.
#include "cc_codec.h"

#include <stdlib.h>
#include <string.h>

#include "apidump/apidump.h"

// Zero is set before any constructor runs, so DebugFromEnv cannot have its value overwritten. It
// stands outside the namespace, visible to other files.
uint16_t isupDebugFlag = 0;

namespace callctl {

namespace {

// The debug flag from the environment, once at load.
struct DebugFromEnv {
    // Unset, empty and exactly "0" leave the flag alone; anything else, even "00" or "no", turns
    // it on.
    DebugFromEnv()
    {
        const char *v = getenv("QZ_CALLCTL_DEBUG");
        if (v != nullptr && v[0] != 0 && !(v[0] == '0' && v[1] == 0))
            isupDebugFlag = 1;
    }
} gDebugFromEnv;

} // namespace

void Reset(IsupCmdBuffer *b)
{
    memset(b, 0, sizeof *b);
    // Equal positions mean an empty buffer. Packing lowers start and leaves end, so end - start is
    // the number of octets packed.
    b->start = b->end = ISUP_CMDBUF_START;
}

uint32_t PkU8(IsupCmdBuffer *b, uint8_t v)
{
    if (b->start <= 0)
        return ISUP_PACK_BOUND;
    // start is lowered before the store, so it always names the first octet in use; at 0 there is
    // no room in front.
    b->data[--b->start] = v;
    return 0;
}

uint32_t PkU16(IsupCmdBuffer *b, uint16_t v)
{
    // The low octet goes in first and ends up behind the high one: 0x1234 is packed as 34, then
    // 12, and read as 12 34.
    uint32_t r = PkU8(b, static_cast<uint8_t>(v));
    return r != 0 ? r : PkU8(b, static_cast<uint8_t>(v >> 8));
}

uint32_t PkU32(IsupCmdBuffer *b, uint32_t v)
{
    uint32_t r = PkU16(b, static_cast<uint16_t>(v));
    return r != 0 ? r : PkU16(b, static_cast<uint16_t>(v >> 16));
}

uint32_t UnpkU8(IsupCmdBuffer *b, uint8_t *v)
{
    // Checks both positions before each octet, so damaged values of start or end give ISUP_DECODE
    // and not an access outside data.
    if (b->start < 0 || b->start >= b->end || b->end > ISUP_CMDBUF_DATA)
        return ISUP_DECODE;
    *v = b->data[b->start++];
    return 0;
}

uint32_t UnpkU16(IsupCmdBuffer *b, uint16_t *v)
{
    uint8_t hi, lo;
    uint32_t r = UnpkU8(b, &hi);
    if (r == 0)
        r = UnpkU8(b, &lo);
    // The target is written only when both octets were there; an octet already read stays
    // consumed.
    if (r == 0)
        *v = static_cast<uint16_t>(hi << 8 | lo);
    return r;
}

uint32_t UnpkU32(IsupCmdBuffer *b, uint32_t *v)
{
    uint16_t hi, lo;
    uint32_t r = UnpkU16(b, &hi);
    if (r == 0)
        r = UnpkU16(b, &lo);
    if (r == 0)
        *v = static_cast<uint32_t>(hi) << 16 | lo;
    return r;
}

namespace {

uint32_t Capacity(uint8_t kind) { return kind == SI_TK_STR ? SI_TKNSTR_LEN : SI_TKNSTRE_LEN; }

// One token, packed in front (its last octet first).
uint32_t PkTkn(IsupCmdBuffer *b, const SiRecTkn &t, const uint8_t *rec)
{
    const uint8_t *p = rec + t.off;
    // An absent token is a single 0 octet whatever its kind, and its value is not looked at.
    if (p[0] == 0)
        return PkU8(b, 0);
    uint32_t r = 0;
    switch (t.kind) {
    case SI_TK_U8:
        r = PkU8(b, reinterpret_cast<const TknU8 *>(p)->val);
        break;
    case SI_TK_U16:
        r = PkU16(b, reinterpret_cast<const TknU16 *>(p)->val);
        break;
    case SI_TK_U32:
        r = PkU32(b, reinterpret_cast<const TknU32 *>(p)->val);
        break;
    case SI_TK_STR:
    case SI_TK_STRE: {
        // the value travels last octet first: val[0] packed first ends up last
        uint8_t len = p[1];
        // Checked before any octet is packed, so a length that is too long cannot read past the
        // token.
        if (len > Capacity(t.kind))
            return ISUP_PACK_BOUND;
        // For the value 1, 2, 3 the wire carries presence, length 3, then 3, 2, 1. UnpkTkn fills
        // from the end to undo this.
        for (uint32_t i = 0; i < len && r == 0; i++)
            r = PkU8(b, p[4 + i]);
        if (r == 0)
            r = PkU8(b, len);
        break;
    }
    case SI_TK_EXT: {
        const TknExt *e = reinterpret_cast<const TknExt *>(p);
        // Unlike the strings, this value travels in its own order: it is packed from the end, so
        // val[0] comes first, behind type and length.
        for (uint32_t i = e->len; i > 0 && r == 0; i--)
            r = PkU8(b, e->val[i - 1]);
        if (r == 0)
            r = PkU8(b, e->len);
        if (r == 0)
            r = PkU8(b, e->type);
        break;
    }
    default:
        return ISUP_PACK_BOUND;
    }
    // Packed last so that the reader meets it first and knows whether a value follows.
    return r != 0 ? r : PkU8(b, p[0]);
}

uint32_t UnpkTkn(IsupCmdBuffer *b, const SiRecTkn &t, uint8_t *rec)
{
    uint8_t *p = rec + t.off;
    uint8_t pres;
    uint32_t r = UnpkU8(b, &pres);
    if (r != 0)
        return r;
    // Only the presence octet is stored for an absent token; the rest of it keeps what it held
    // before.
    p[0] = pres;
    if (pres == 0)
        return 0;
    switch (t.kind) {
    case SI_TK_U8:
        return UnpkU8(b, &reinterpret_cast<TknU8 *>(p)->val);
    case SI_TK_U16:
        return UnpkU16(b, &reinterpret_cast<TknU16 *>(p)->val);
    case SI_TK_U32:
        return UnpkU32(b, &reinterpret_cast<TknU32 *>(p)->val);
    case SI_TK_STR:
    case SI_TK_STRE: {
        uint8_t len;
        if ((r = UnpkU8(b, &len)) != 0)
            return r;
        if (len > Capacity(t.kind))
            return ISUP_DECODE; // cannot be stored: nothing of it is taken as decoded
        p[1] = len;
        // The first octet read belongs at the end of the string, the reverse of the packing loop.
        for (uint32_t i = len; i > 0 && r == 0; i--)
            r = UnpkU8(b, &p[4 + i - 1]);
        return r;
    }
    case SI_TK_EXT: {
        TknExt *e = reinterpret_cast<TknExt *>(p);
        uint8_t len;
        // (a length octet never exceeds the 256 octets of the value)
        if ((r = UnpkU8(b, &e->type)) != 0 || (r = UnpkU8(b, &len)) != 0)
            return r;
        e->len = len;
        for (uint32_t i = 0; i < len && r == 0; i++)
            r = UnpkU8(b, &e->val[i]);
        return r;
    }
    default:
        return ISUP_DECODE;
    }
}

} // namespace

uint32_t PkRec(IsupCmdBuffer *b, uint32_t id, const void *rec)
{
    const uint8_t *p = static_cast<const uint8_t *>(rec);
    if (p == nullptr || p[0] == 0) // the element header's presence octet
        return PkU8(b, 0);
    // id indexes the table directly, so it has to be a valid SiRecId.
    const SiRecDef &d = siRecDefs[id];
    // Tokens go in last to first for the same reason as octets, and UnpkRec then meets them in the
    // order of the description.
    for (uint32_t i = d.nmbTkns; i > 0; i--) {
        uint32_t r = PkTkn(b, d.tkns[i - 1], p);
        if (r != 0)
            return r;
    }
    return PkU8(b, p[0]);
}

uint32_t UnpkRec(IsupCmdBuffer *b, uint32_t id, void *rec)
{
    uint8_t *p = static_cast<uint8_t *>(rec);
    uint8_t pres;
    uint32_t r = UnpkU8(b, &pres);
    if (r != 0)
        return r;
    p[0] = pres;
    // The tokens of an absent record are left untouched, so a reader must test the presence octet
    // first.
    if (pres == 0)
        return 0;
    const SiRecDef &d = siRecDefs[id];
    for (uint32_t i = 0; i < d.nmbTkns && r == 0; i++)
        r = UnpkTkn(b, d.tkns[i], p);
    return r;
}

uint32_t PkExt(IsupCmdBuffer *b, const SiElementExt *ext)
{
    // Element 7 is packed first. An absent element still costs one octet, so the eight take at
    // least eight.
    for (uint32_t i = SI_NMB_EXTELMT; i > 0; i--) {
        uint32_t r = PkRec(b, SI_REC_ElementExt, &ext[i - 1]);
        if (r != 0)
            return r;
    }
    return 0;
}

uint32_t UnpkExt(IsupCmdBuffer *b, SiElementExt *ext)
{
    for (uint32_t i = 0; i < SI_NMB_EXTELMT; i++) {
        uint32_t r = UnpkRec(b, SI_REC_ElementExt, &ext[i]);
        if (r != 0)
            return r;
    }
    return 0;
}

// Starts at the structure itself, not at data[start], so length counts from its first member.
void Dump(const IsupCmdBuffer *b, int16_t length) { apiHexDump(length, b); }

} // namespace callctl
