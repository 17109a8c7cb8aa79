// Readable form of the ISUP protocol-variant databases and the builder that turns it into images.
// Offsets come from the structure definitions themselves (offsetof), so the tables cannot drift
// from the layouts the codec fills.
#pragma once
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "isup/si_db.h"

namespace sidb {

struct Tkn;
struct Bra {
    U32 val;
    std::vector<Tkn> tkns;  // the fields that follow the branching field for this value
};
struct Tkn {
    U32 kind, minLen, maxLen, bitOff, off, flags;
    std::string name;
    std::vector<U32> elist;  // kinds 4 and 17
    std::vector<Bra> bra;    // kind 18
    U32 def = 0;
    std::string defText;     // kinds 10 and 14
    U32 recSize = 0;         // size of the record it lies in (checked by the builder)
};

struct Parm {
    U8 id;
    std::string name;
    U32 minLen, maxLen;
    std::vector<Tkn> tkns;
    size_t recSize;
};
template <class R>
struct P : Parm {};

struct Desc {
    const Parm *p;
    U32 off;
    U32 kind;
};

struct Msg {
    U8 type;
    std::string name;
    U8 idx;
    U8 pri;
    std::vector<Desc> descs;
    size_t msgSize;  // the message structure's size
    U32 endOpOff;    // offset of the structure's end-of-optional record
};

struct Variant {
    std::string name;
    Swtch swtch;
    std::vector<Msg> msgs;
    const Msg *find(U8 type) const;
};

// A database image: big-endian, address words relative to 0, with the positions of those words.
struct Image {
    std::vector<U8> bytes;
    std::vector<U32> relocs;
};

Image build(const Variant &v);
// The image's words (the values of its big-endian words), as the loader carries them.
std::vector<U32> words(const Image &img);
// Every variant, TEST first, in variant-code order.
const std::vector<Variant> &variants();
const Variant *variant(const std::string &name);
// Host programs: the variant's database built and placed in board memory (mapped on first use).
const void *placed(const std::string &name);

// ---- table helpers ----
template <class R>
Tkn tk(U32 kind, const char *name, size_t off, U32 bits, U32 bitOff, U32 flags, U32 minLen = 0)
{
    Tkn t{kind, minLen, bits, bitOff, (U32)off, flags, name};
    t.recSize = sizeof(R);
    return t;
}
template <class R>
Tkn tkEnum(const char *name, size_t off, U32 bits, U32 bitOff, U32 flags, std::vector<U32> vals)
{
    Tkn t = tk<R>(MF_TET_U8_ENUM, name, off, bits, bitOff, flags);
    t.elist = std::move(vals);
    return t;
}
template <class M, class R>
Desc desc(size_t off, const P<R> &p, U32 kind)
{
    return Desc{&p, (U32)off, kind};
}

}  // namespace sidb

// A field of record R: u8 bits at bit offset, closing flags.
#define F8(R, f, bits, bo, fl) sidb::tk<R>(MF_TET_U8, #f, offsetof(R, f), bits, bo, fl)
// A whole-octet field.
#define FO(R, f) sidb::tk<R>(MF_TET_U8, #f, offsetof(R, f), 8, 0, MF_TF_OCT, 8)
// An enumerated field: its accepted values listed.
#define FENUM(R, f, bits, bo, fl, ...) sidb::tkEnum<R>(#f, offsetof(R, f), bits, bo, fl, {__VA_ARGS__})
#define F16(R, f) sidb::tk<R>(MF_TET_U16, #f, offsetof(R, f), 16, 0, 0)
#define F32(R, f) sidb::tk<R>(MF_TET_U32, #f, offsetof(R, f), 32, 0, 0)
#define FBITS(R, f, bits, bo) sidb::tk<R>(MF_TET_BITS, #f, offsetof(R, f), bits, bo, 0)
#define FSTR(R, f, lo, hi) sidb::tk<R>(MF_TET_STR, #f, offsetof(R, f), hi, 0, 0, lo)
#define FSTRE(R, f, lo, hi) sidb::tk<R>(MF_TET_STRE, #f, offsetof(R, f), hi, 0, 0, lo)
// A descriptor: member `mem` of message structure M, checked to be of the parameter's record type.
#define D(M, mem, parm, kind) sidb::desc<M, decltype(M::mem)>(offsetof(M, mem), parm, kind)
#define FIX(M, mem, parm) D(M, mem, parm, MF_MEDT_FIX)
#define VAR(M, mem, parm) D(M, mem, parm, MF_MEDT_VAR)
#define OPT(M, mem, parm) D(M, mem, parm, MF_MEDT_OPT)
