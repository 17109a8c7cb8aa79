// Codec internals shared by its files: the module globals, database reads and traces.
#pragma once
#include "isup/mf.h"
#include "isup/si_db.h"

namespace mf {

// Module globals (one codec user at a time).
struct Globals {
    U8 octet;       // the octet being assembled
    U8 ext;         // extension state
    Bool backOut;   // an error is already recorded
    Bool shortAci;  // last U16-special token used its one-octet form
    Bool initFlag;
    Bool tknErr;    // decode: a token error ended the element's walk
    U32 trace;      // trace word of the module
    Bool extElmts;  // keep unknown optional parameters
    Bool rawMsgs;
};
extern Globals g;
extern const U32 kMask[33];

// A database word at a board address (the built-in rows included); 0 for an address that is not
// readable, which the callers treat as an end row.
U32 rd(U32 addr);
// Copies a NUL-terminated name at a board address into out (always terminated).
void name(U32 addr, char *out, U32 size);
// Whether a value is listed in a TknEnum (0 listed, 1 not, 100 no list); the message and element
// names are those of the "Missing ENUM pointer" trace.
S16 chkEnum(U32 val, U32 tknDef, const char *msg, const char *ie);
// The token rows that follow a branching token for a value: the branch's list or the next row.
U32 chkEnumBra(U32 val, U32 tknDef, const char *msg, const char *ie);

void trace(U32 bit, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
inline U32 mask(U32 bits) { return kMask[bits > 32 ? 32 : bits]; }

// Token record sizes by kind; 0 for an unknown kind.
U32 tknSize(U32 kind);
// The fields of the token row at t that the encoder and decoder walk with (its kind read first,
// by the caller); the row's name goes to tknName.
struct TknRow {
    U32 minLen, maxLen, bitOff, off, flags, next, size;
};
inline TknRow tknRow(U32 t, U32 kind, char *tknName, U32 nameSize)
{
    TknRow r = {rd(t + MF_TD_MINLEN), rd(t + MF_TD_MAXLEN), rd(t + MF_TD_BITOFF) & 7,
                rd(t + MF_TD_TKNOFF), rd(t + MF_TD_FLAGS), t + MF_TKNDEF_SIZE, 0};
    name(rd(t + MF_TD_NAME), tknName, nameSize);
    r.size = tknSize(kind);
    return r;
}
// Largest element a standalone initialisation may write (the largest record).
constexpr U32 kElmtLim = 512;

S16 encElmts(MfMsgCtl *m, U8 *pdu, U32 lim);
S16 decElmts(MfMsgCtl *m, U8 *pdu, U32 lim);
S16 initTkns(const U8 *src, U8 *dst, U32 lim, U32 tknDef, U8 mode, int depth);

}  // namespace mf
