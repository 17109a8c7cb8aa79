// The builder: one variant's readable tables to a database image. Every referenced row is laid
// out before the row that refers to it, so each address word is known when it is written.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "plat/be.h"
#include "si_dbspec.h"

namespace sidb {
namespace {

// The image only grows at its end, and an address is an offset from its start. Offset 0 can stand
// for null because the two header words occupy it. relocs holds the position of each nonzero
// address word, so that those words can be told from plain numbers.
struct Out {
    Image img;
    std::map<std::string, U32> names;

    U32 here() const { return (U32)img.bytes.size(); }
    // Rounds up to a multiple of four with zero octets, 5 becoming 8. Words are appended with no
    // alignment of their own, so whatever adds single octets must call this afterwards.
    void align() { img.bytes.resize((img.bytes.size() + 3) & ~size_t(3), 0); }
    U32 word(U32 v)
    {
        U32 at = here();
        img.bytes.resize(at + 4);
        be_put32(&img.bytes[at], v);
        return at;
    }
    // A null address gets no relocation entry and so stays zero wherever the image is placed.
    void addr(U32 v)
    {
        U32 at = word(v);
        if (v != 0)
            img.relocs.push_back(at);
    }
    // For words reserved earlier with word(), which records no relocation. Patch a position once,
    // or its relocation is listed twice.
    void patch(U32 at, U32 v, bool isAddr)
    {
        be_put32(&img.bytes[at], v);
        if (isAddr && v != 0)
            img.relocs.push_back(at);
    }
    // Equal strings share one copy. A new one is appended at the current end with its zero octet
    // and padding, so "spare" takes 8 octets. Calling this halfway through a table would split the
    // table, which is why callers collect their string addresses first.
    U32 str(const std::string &s)
    {
        auto it = names.find(s);
        if (it != names.end())
            return it->second;
        U32 at = here();
        img.bytes.insert(img.bytes.end(), s.begin(), s.end());
        img.bytes.push_back(0);
        align();
        names[s] = at;
        return at;
    }
};

[[noreturn]] void die(const std::string &what)
{
    fprintf(stderr, "isupdb: %s\n", what.c_str());
    abort();
}

// The octets a token takes in its record, counted from its presence octet. Kinds with a one- or
// two-octet value fit in 4, while BITS and U32 keep their value at offset 4 and need 8.
U32 tknSize(U32 kind)
{
    switch (kind) {
    case MF_TET_BITS:
    case MF_TET_U32:
        return 8;
    case MF_TET_STR:
        return sizeof(SiTknStr);
    case MF_TET_STRE:
        return sizeof(TknStrE);
    default:
        return 4;
    }
}

// Declared ahead because the two functions call each other: a branch holds a token list whose rows
// may branch again.
U32 tknList(Out &o, const std::vector<Tkn> &ts, const std::string &where);

U32 tknRows(Out &o, const std::vector<Tkn> &ts, const std::string &where)
{
    // what the rows refer to first: names, value lists, branch lists
    std::vector<U32> nm(ts.size()), el(ts.size()), df(ts.size());
    for (size_t i = 0; i < ts.size(); i++) {
        const Tkn &t = ts[i];
        if (t.off + tknSize(t.kind) > t.recSize)
            die(where + "." + t.name + ": token beyond its record");
        nm[i] = o.str(t.name);
        // The default is either a plain number or the address of a text. The same test on defText
        // is made again when the row is written, since only the address needs a relocation.
        df[i] = t.defText.empty() ? t.def : o.str(t.defText);
        if (!t.elist.empty()) {
            // An enumeration is a count followed by its values. A branch list has no count: it is
            // pairs of value and address, closed by a pair of zeros. A token with both keeps just
            // the enumeration.
            el[i] = o.here();
            o.word((U32)t.elist.size());
            for (U32 v : t.elist)
                o.word(v);
        } else if (!t.bra.empty()) {
            // The lists of the branches go out first and their addresses are collected, because
            // each call appends to the image and the pairs must stay together.
            std::vector<U32> lists;
            for (const Bra &b : t.bra)
                lists.push_back(tknList(o, b.tkns, where + "." + t.name));
            el[i] = o.here();
            for (size_t j = 0; j < t.bra.size(); j++) {
                o.word(t.bra[j].val);
                o.addr(lists[j]);
            }
            o.word(0);
            o.word(0);
        }
    }
    U32 at = o.here();
    for (size_t i = 0; i < ts.size(); i++) {
        const Tkn &t = ts[i];
        o.word(t.kind);
        o.word(t.minLen);
        o.word(t.maxLen);
        o.word(t.bitOff);
        o.word(t.off);
        o.word(t.flags);
        o.word(0);
        o.addr(el[i]);
        o.addr(nm[i]);
        if (t.defText.empty())
            o.word(df[i]);
        else
            o.addr(df[i]);
    }
    // A row is ten words, and a row of zeros ends the list. An empty token list is therefore still
    // one zero row with a valid address.
    for (int i = 0; i < 10; i++)
        o.word(0);
    return at;
}

U32 tknList(Out &o, const std::vector<Tkn> &ts, const std::string &where)
{
    return tknRows(o, ts, where);
}

}  // namespace

const Msg *Variant::find(U8 type) const
{
    for (const Msg &m : msgs)
        if (m.type == type)
            return &m;
    return nullptr;
}

Image build(const Variant &v)
{
    Out o;
    // Both tables are still unknown here. Word 0 receives the address of the message table and
    // word 4 that of the element table.
    o.word(0);  // SiVariantDb, patched at the end
    o.word(0);
    // element definitions, one per parameter used
    std::map<const Parm *, U32> defs;
    std::vector<const Parm *> order;
    static const P<SiPduHdr> hdrParm = [] {
        P<SiPduHdr> p;
        p.id = 0;  // (the id word below: 0x100, not an end-of-optional marker)
        p.name = "msgHdr";
        p.minLen = p.maxLen = 1;
        p.recSize = sizeof(SiPduHdr);
        return p;
    }();
    // A copy for this call, since its enumeration lists the message types of this one variant. Its
    // address is a key in defs and must stay valid to the end of the build.
    P<SiPduHdr> hdr = hdrParm;
    Tkn mt = tk<SiPduHdr>(MF_TET_MSGTYPE, "msgType", 4, 8, 0, MF_TF_OCT);
    for (const Msg &m : v.msgs)
        mt.elist.push_back(m.type);
    hdr.tkns.push_back(mt);
    // Rows and name are laid out before the definition's address is taken, so the five words of
    // the definition follow each other.
    auto useParm = [&](const Parm *p, const std::string &where) {
        if (defs.count(p))
            return;
        U32 tkns = tknRows(o, p->tkns, where + "." + p->name);
        U32 nm = o.str(p->name);
        defs[p] = o.here();
        order.push_back(p);
        o.word(p == &hdr ? 0x100 : p->id);
        o.word(p->minLen);
        o.word(p->maxLen);
        o.addr(tkns);
        o.addr(nm);
    };
    useParm(&hdr, v.name);
    for (const Msg &m : v.msgs)
        for (const Desc &d : m.descs) {
            if (d.off + d.p->recSize > m.msgSize)
                die(v.name + "." + m.name + "." + d.p->name + ": element beyond its message");
            useParm(d.p, v.name + "." + m.name);
        }
    // The element table follows the order of first use, with the header first, and ends with a
    // zero word.
    U32 elmtTab = o.here();
    for (const Parm *p : order)
        o.addr(defs[p]);
    o.word(0);
    // descriptor lists and names of the messages
    std::vector<U32> melp(v.msgs.size()), mname(v.msgs.size());
    for (size_t i = 0; i < v.msgs.size(); i++) {
        const Msg &m = v.msgs[i];
        mname[i] = o.str(m.name);
        // Taken after the name is stored, since a new name would move the end of the image. A
        // message without descriptors still gets the address of a zero row, which sets it apart
        // from a type that is not listed.
        melp[i] = o.here();
        for (const Desc &d : m.descs) {
            o.addr(defs[d.p]);
            o.word(d.off);
            o.word(d.kind);
        }
        o.word(0);
        o.word(0);
        o.word(0);
    }
    U32 hdrDesc = o.here();
    o.addr(defs[&hdr]);
    o.word(0);
    o.word(MF_MEDT_FIX);
    o.word(0);
    o.word(0);
    o.word(0);
    U32 hdrName = o.str("HEADER");
    // the message table, indexed by message type
    U32 msgTab = o.here();
    std::vector<int> at(MF_NMB_MSGDEF, -1);
    // Type 0 is reserved for the header's row. A repeated type would silently replace the earlier
    // message, so both stop the build.
    for (size_t i = 0; i < v.msgs.size(); i++) {
        if (v.msgs[i].type == 0 || at[v.msgs[i].type] >= 0)
            die(v.name + ": message type 0 or twice: " + v.msgs[i].name);
        at[v.msgs[i].type] = (int)i;
    }
    // Each type has a row of five words whether it is used or not, so row t starts 20 * t octets
    // into the table. Unlisted types are all zeros.
    for (U32 t = 0; t < MF_NMB_MSGDEF; t++) {
        if (t == 0) {
            o.addr(hdrDesc);
            o.word(0);
            o.word(1);
            o.addr(hdrName);
            o.word(0xFF);
            continue;
        }
        if (at[t] < 0) {
            for (int k = 0; k < 5; k++)
                o.word(0);
            continue;
        }
        const Msg &m = v.msgs[at[t]];
        // Counts the fixed and variable descriptors; only the optional ones are left out.
        U32 mnd = 0;
        for (const Desc &d : m.descs)
            mnd += d.kind != MF_MEDT_OPT ? 1 : 0;
        o.addr(melp[at[t]]);
        o.word(m.pri);
        o.word(mnd);
        o.addr(mname[at[t]]);
        o.word(m.idx);
    }
    o.patch(0, msgTab, true);
    o.patch(4, elmtTab, true);
    return o.img;
}

std::vector<U32> words(const Image &img)
{
    std::vector<U32> w(img.bytes.size() / 4);
    be_get32s(img.bytes.data(), w.data(), (U32)w.size());
    return w;
}

const Variant *variant(const std::string &name)
{
    for (const Variant &v : variants())
        if (v.name == name)
            return &v;
    return nullptr;
}

}  // namespace sidb
