/*
 * Fills a message structure with repeatable pseudo-random values and compares two such structures,
 * both driven by the descriptor and token tables. fill clears the structure and walks the
 * message's descriptors, working out how many octets the strings of each parameter may use before
 * its tokens are written. Both directions follow a branching field into the chosen branch and
 * ignore the rows after it, so a comparison covers the fields that a fill wrote. A caller covers
 * the branches by running passes from 0 up to the count that branchPasses gives.
 */
#include "si_dbfill.h"

#include <algorithm>
#include <cstring>

namespace sidb {
namespace {

// A shift by 32 is undefined for a 32-bit value, so full width is handled apart. Three bits give
// 7.
U32 maskOf(U32 bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// Estimates the octets taken by everything except strings. Fields that share an octet are counted
// once, by the one that carries an octet or extension flag, and a bit field is rounded up, 12 bits
// to 2 octets. The rows after a branch are counted too although the fill leaves them out, which
// makes the strings shorter, not longer.
U32 octetsOf(const std::vector<Tkn> &ts, unsigned pass)
{
    U32 n = 0;
    for (const Tkn &t : ts) {
        switch (t.kind) {
        case MF_TET_U8:
        case MF_TET_U8_ENUM:
        case MF_TET_U8_BRA:
        case MF_TET_MSGTYPE:
            n += (t.flags & (MF_TF_OCT | MF_TF_EXT | MF_TF_EXTKEEP)) ? 1 : 0;
            break;
        case MF_TET_BITS:
            n += (t.maxLen + 7) / 8;
            break;
        case MF_TET_U16:
            n += 2;
            break;
        case MF_TET_U32:
            n += 4;
            break;
        case MF_TET_U16_SPL:
            // One octet is enough because the filler keeps these values within seven bits.
            n += 1;
            break;
        default:
            break;
        }
        if (t.kind == MF_TET_U8_BRA && pass < t.bra.size())
            n += octetsOf(t.bra[pass].tkns, pass);
    }
    return n;
}

// room is shared by the strings of one parameter: earlier ones take what they can and later ones
// get the rest. The seed runs on from token to token, so the same message and pass give the same
// content each time.
struct Filler {
    U8 *elmt;
    U32 room;  // octets the strings may take
    U32 seed;
    unsigned pass;
    const Hints &hints;

    void tkns(const std::vector<Tkn> &ts)
    {
        for (const Tkn &t : ts) {
            U8 *k = elmt + t.off;
            seed = seed * 1103515245u + 12345u;
            // The low bits of this kind of generator repeat after a short cycle, so the value is
            // taken from higher ones.
            U32 v = (seed >> 8) & maskOf(t.maxLen);
            if (!t.elist.empty())  // an enumerated field: one of its values
                v = t.elist[(seed >> 4) % t.elist.size()];
            // A hint overrides both the random value and the enumeration. On a branching field the
            // pass still decides, and on a string this number is not used.
            auto h = hints.vals.find(t.name);
            if (h != hints.vals.end())
                v = h->second & maskOf(t.maxLen);
            k[0] = PRSNT_NODEF;
            switch (t.kind) {
            case MF_TET_U8:
            case MF_TET_U8_ENUM:
            case MF_TET_MSGTYPE:
                k[1] = (U8)v;
                break;
            case MF_TET_U8_BRA: {
                // Past the last branch the field gets 0xFE cut to its width, 0x1E for five bits,
                // so that the rows after it are filled instead.
                v = pass < t.bra.size() ? t.bra[pass].val : 0xFE & maskOf(t.maxLen);
                k[1] = (U8)v;
                if (pass < t.bra.size()) {  // the branch continues the parameter in place of the rows after
                    tkns(t.bra[pass].tkns);
                    return;
                }
                break;
            }
            case MF_TET_U16: {
                U16 x = (U16)v;
                memcpy(k + 2, &x, 2);
                break;
            }
            case MF_TET_U16_SPL: {
                U16 x = (U16)(v & 0x7F);
                memcpy(k + 2, &x, 2);
                break;
            }
            case MF_TET_BITS:
            case MF_TET_U32:
                memcpy(k + 4, &v, 4);
                break;
            case MF_TET_STR:
            case MF_TET_STRE: {
                // With a limit of 30 and 20 octets left, the string gets 20.
                U32 len = t.maxLen < room ? t.maxLen : room;
                if (len < t.minLen)
                    len = t.minLen;
                room -= len;
                k[1] = (U8)len;
                for (U32 i = 0; i < len; i++) {
                    seed = seed * 1103515245u + 12345u;
                    // BCD digit pairs: valid wherever the field holds address signals
                    k[4 + i] = (U8)(((seed >> 9) % 10) | (((seed >> 17) % 10) << 4));
                }
                // The hint rewrites the content in place for the length already chosen; it cannot
                // change that length.
                auto g = hints.strs.find(t.name);
                if (g != hints.strs.end())
                    g->second(k + 4, len);
                break;
            }
            default:
                k[0] = NOTPRSNT;
            }
        }
    }
};

// Tokens absent on both sides are skipped without looking at their values. Presence counts as zero
// or nonzero, so a default and an explicit value agree.
bool sameTkns(const std::vector<Tkn> &ts, const U8 *a, const U8 *b, std::string *why)
{
    for (const Tkn &t : ts) {
        const U8 *x = a + t.off, *y = b + t.off;
        if ((x[0] != 0) != (y[0] != 0)) {
            *why = t.name + ": presence " + std::to_string(x[0]) + " / " + std::to_string(y[0]);
            return false;
        }
        if (x[0] == 0)
            continue;
        bool eq = true;
        switch (t.kind) {
        case MF_TET_U8:
        case MF_TET_U8_ENUM:
        case MF_TET_U8_BRA:
        case MF_TET_MSGTYPE:
            // Bits above the field's width are ignored: in a three-bit field 0x0A and 0x02 are
            // equal.
            eq = ((x[1] ^ y[1]) & maskOf(t.maxLen)) == 0;
            break;
        case MF_TET_U16:
        case MF_TET_U16_SPL:
            eq = memcmp(x + 2, y + 2, 2) == 0;
            break;
        case MF_TET_BITS:
        case MF_TET_U32:
            eq = memcmp(x + 4, y + 4, 4) == 0;
            break;
        case MF_TET_STR:
        case MF_TET_STRE:
            eq = x[1] == y[1] && memcmp(x + 4, y + 4, x[1]) == 0;
            break;
        }
        if (!eq) {
            *why = t.name + ": value";
            return false;
        }
        // Both sides hold the same value by now, so following a's branch is enough. A value with
        // no branch goes on to the next rows.
        if (t.kind == MF_TET_U8_BRA)
            for (const Bra &br : t.bra)
                if (br.val == x[1])
                    return sameTkns(br.tkns, a, b, why);
    }
    return true;
}

}  // namespace

unsigned branchPasses(const Msg &m)
{
    // One pass more than the largest number of branches, for the value that has none: two branches
    // need passes 0, 1 and 2. A message without branches needs one.
    size_t n = 1;
    for (const Desc &d : m.descs)
        for (const Tkn &t : d.p->tkns)
            if (t.kind == MF_TET_U8_BRA && t.bra.size() + 1 > n)
                n = t.bra.size() + 1;
    return (unsigned)n;
}

void fill(const Msg &m, SiAllPdus &p, unsigned pass, const Hints &hints)
{
    memset(&p, 0, sizeof p);
    U32 seed = m.type * 2654435761u + pass;
    for (const Desc &d : m.descs) {
        // The skip list applies to optional parameters only, since a message without a mandatory
        // one could not be encoded.
        if ((d.p->id == 0 && d.p->tkns.empty()) ||
            (d.kind == MF_MEDT_OPT &&
             std::find(hints.skip.begin(), hints.skip.end(), d.p->id) != hints.skip.end()))
            continue;  // the end-of-optional descriptor's element stays absent
        U8 *e = reinterpret_cast<U8 *>(&p) + d.off;
        e[0] = PRSNT_NODEF;
        U32 fixed = octetsOf(d.p->tkns, pass);
        U32 room = d.p->maxLen > fixed ? d.p->maxLen - fixed : 0;
        // Two parameters of 100 octets put the optional part 203 octets from its pointer, still
        // below 255.
        if (d.kind == MF_MEDT_VAR && room > 100)
            room = 100;  // the variable part's pointers must stay within an octet
        // Adding the offset and carrying the seed on gives parameters of the same shape different
        // content.
        Filler f{e, room, seed + d.off, pass, hints};
        f.tkns(d.p->tkns);
        seed = f.seed;
    }
}

// why is written only on a difference and reads as message, parameter and field joined by dots.
bool same(const Msg &m, const SiAllPdus &a, const SiAllPdus &b, std::string *why)
{
    for (const Desc &d : m.descs) {
        const U8 *x = reinterpret_cast<const U8 *>(&a) + d.off, *y = reinterpret_cast<const U8 *>(&b) + d.off;
        if ((x[0] != 0) != (y[0] != 0)) {
            *why = m.name + "." + d.p->name + ": element presence";
            return false;
        }
        if (x[0] != 0 && !sameTkns(d.p->tkns, x, y, why)) {
            *why = m.name + "." + d.p->name + "." + *why;
            return false;
        }
    }
    return true;
}

}  // namespace sidb
