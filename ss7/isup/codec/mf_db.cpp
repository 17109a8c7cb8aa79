// The codec's view of a variant database: big-endian words at board addresses, the built-in
// definition of its own error record, enumeration checks and traces.
#include <stdarg.h>
#include <string.h>

#include "mf_int.h"
#include "plat/be.h"
#include "plat/ram.h"
#include "rko/fmt.h"

namespace mf {

Globals g;

const U32 kMask[33] = {
    0x0,        0x1,        0x3,        0x7,        0xF,        0x1F,       0x3F,
    0x7F,       0xFF,       0x1FF,      0x3FF,      0x7FF,      0xFFF,      0x1FFF,
    0x3FFF,     0x7FFF,     0xFFFF,     0x1FFFF,    0x3FFFF,    0x7FFFF,    0xFFFFF,
    0x1FFFFF,   0x3FFFFF,   0x7FFFFF,   0xFFFFFF,   0x1FFFFFF,  0x3FFFFFF,  0x7FFFFFF,
    0xFFFFFFF,  0x1FFFFFFF, 0x3FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};

namespace {

// Built-in rows, at handles above any board memory (RAM ends far below 0xFFFF0000).
constexpr U32 kBase = 0xFFFF0000u;
constexpr U32 kNames = kBase + 0x8000u;  // name handles: kNames + index
constexpr U32 kElmt = kBase;                                // MsgElmtDef of MfCauseDgn
constexpr U32 kTkns = kBase + MF_MEDEF_SIZE;                // its two tokens and an end row
constexpr U32 kEnum = kTkns + 3 * MF_TKNDEF_SIZE;           // causeVal's value list
constexpr U32 kDesc = kEnum + 6 * 4;                        // ErrorMsgDef
const char *const kName[] = {"meCauseDgn", "mfCauseVal", "mfDgnVal"};

const U32 kWords[] = {
    // MsgElmtDef: id, minLen, maxLen, tknDef, name
    8, 2, 7, kTkns, kNames + 0,
    // "mfCauseVal": 7 bits at bit 0, at offset 4, closes its octet
    MF_TET_U8_ENUM, 0, 7, 0, 4, MF_TF_EXT, 0, kEnum, kNames + 1, 0,
    // "mfDgnVal": up to 3 octets at offset 8
    MF_TET_STR, 0, 3, 0, 8, MF_TF_REST, 0, 0, kNames + 2, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    5, MFINVMSG, MFMISSMAND, MFUNKMSG, 99, MFINVPARM,
    // ErrorMsgDef: the element as a mandatory variable parameter at offset 0
    kElmt, 0, MF_MEDT_VAR, 0, 0, MF_MEDT_END,
};
static_assert(sizeof(MfCauseDgn) == 36 && offsetof(MfCauseDgn, causeVal) == 4 &&
                  offsetof(MfCauseDgn, dgnVal) == 8,
              "the built-in definition's offsets");

}  // namespace

U32 rd(U32 addr)
{
    if (addr >= kBase && addr < kNames) {
        U32 i = (addr - kBase) / 4;
        return (addr & 3) == 0 && i < sizeof kWords / sizeof kWords[0] ? kWords[i] : 0;
    }
    if (addr == 0 || (addr & 3) != 0 || !plat_ram_contains(addr, 4))
        return 0;
    return be_get32(plat_ram_ptr(addr));
}

void name(U32 addr, char *out, U32 size)
{
    out[0] = 0;
    if (size == 0)
        return;
    if (addr >= kNames && addr - kNames < sizeof kName / sizeof kName[0]) {
        strncpy(out, kName[addr - kNames], size - 1);
        out[size - 1] = 0;
        return;
    }
    U32 i = 0;
    for (; i + 1 < size && addr != 0 && plat_ram_contains(addr + i, 1); i++) {
        char c = *static_cast<const char *>(plat_ram_ptr(addr + i));
        if (c == 0)
            break;
        out[i] = c;
    }
    out[i] = 0;
}

void trace(U32 bit, const char *fmt, ...)
{
    if ((g.trace & bit) == 0)
        return;
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(line, sizeof line, fmt, ap);
    va_end(ap);
    SPrint(line);
}

U32 tknSize(U32 kind)
{
    switch (kind) {
    case MF_TET_U8:
    case MF_TET_U8_ENUM:
    case MF_TET_U8_BRA:
    case MF_TET_MSGTYPE:
    case MF_TET_U16:
    case MF_TET_U16_SPL:
        return 4;
    case MF_TET_BITS:
    case MF_TET_U32:
        return 8;
    case MF_TET_STR:
        return sizeof(SiTknStr);
    case MF_TET_STRE:
        return sizeof(TknStrE);
    default:
        return 0;
    }
}

S16 chkEnum(U32 val, U32 tknDef, const char *msg, const char *ie)
{
    U32 list = rd(tknDef + MF_TD_ELIST);
    if (list == 0) {
        char tn[32];
        name(rd(tknDef + MF_TD_NAME), tn, sizeof tn);
        trace(MF_TRC_ERR, "Error: Missing ENUM pointer Msg %s, IE %s, Tkn %s\n", msg, ie, tn);
        return MFINVPARM;
    }
    U32 n = rd(list) & 0xFFFF;
    for (U32 i = 1; i <= n; i++)
        if (rd(list + 4 * i) == val)
            return 0;
    return 1;
}

U32 chkEnumBra(U32 val, U32 tknDef, const char *msg, const char *ie)
{
    U32 list = rd(tknDef + MF_TD_ELIST);
    if (list == 0) {
        char tn[32];
        name(rd(tknDef + MF_TD_NAME), tn, sizeof tn);
        trace(MF_TRC_ERR, "Error: Missing ENUM pointer Msg %s, IE %s, Tkn %s\n", msg, ie, tn);
        return tknDef + MF_TKNDEF_SIZE;
    }
    // a list of at most 256 rows: a database without its end row cannot loop the walk
    for (U32 i = 0; i < 256; i++, list += MF_ENUMBRA_SIZE) {
        U32 next = rd(list + MF_EB_TKNDEF);
        if (next == 0)
            break;
        if (rd(list + MF_EB_VAL) == val)
            return next;
    }
    return tknDef + MF_TKNDEF_SIZE;
}

}  // namespace mf

extern "C" const U32 mfMeCauseDgn = mf::kElmt;
// The ISUP build's one-descriptor list that places MfCauseDgn as a mandatory variable parameter.
extern "C" const U32 mfErrorMsgDef = mf::kDesc;

extern "C" void mfSetGenCfg(U32 traceFlags, Bool extElmts, Bool rawMsgs)
{
    mf::g.trace = traceFlags;
    mf::g.extElmts = extElmts;
    mf::g.rawMsgs = rawMsgs;
}

// ---- binding a network SAP to its database ----

namespace {
// Default object names, indexed by variant code.
const char *const kDbNames[SI_NMB_SWTCH] = {
    "TEST",  "ITUWHITE", "ANSI88", "ANSI92", "ITUBLUE", "ANSI95",  "ITUQ767",
    "JNTT",  "ITU97",    "ETSIV2", "ETSIV3", "JTTC",    "ITUBICC", "ANSIBICC"};
}  // namespace

extern "C" const char *siDbName(const char *cfgName, Swtch swtch)
{
    if (cfgName != nullptr && cfgName[0] != 0)
        return cfgName;
    return swtch < SI_NMB_SWTCH ? kDbNames[swtch] : nullptr;
}

extern "C" S16 siDbProf(const void *obj, MfCfgProf *prof)
{
    U32 at = obj != nullptr ? plat_ram_addr(obj) : 0;
    if (at == 0 || !plat_ram_contains(at, 4 * SI_DB_WORDS))
        return RFAILED;
    U32 msgs = be_get32(plat_ram_ptr(at)), elmts = be_get32(plat_ram_ptr(at + 4));
    if (!plat_ram_contains(msgs, MF_NMB_MSGDEF * MF_MSGDEF_SIZE))
        return RFAILED;
    prof->pduDefs = msgs;
    prof->elmtDefs = elmts;
    prof->flags = 0;
    return ROK;
}

extern "C" S16 siDbBind(const void *obj, Swtch swtch, MfCfgProf *prof, MfMsgCtl *msgCtl)
{
    MfCfgProf p;
    if (siDbProf(obj, &p) != ROK)
        return RFAILED;
    *prof = p;
    mfInitProf(prof);
    mfInitMsgCtl(msgCtl);
    msgCtl->cfgp = prof;
    msgCtl->swtch = swtch;
    return ROK;
}

extern "C" U8 siDbCicLen(Swtch swtch)
{
    return swtch == SI_SW_ITUBICC || swtch == SI_SW_ANSIBICC ? 4 : 2;
}

extern "C" Bool siDbAnsi(Swtch swtch)
{
    return swtch == SI_SW_ANSI88 || swtch == SI_SW_ANSI92 || swtch == SI_SW_ANSI95 ||
           swtch == SI_SW_ANSIBICC;
}
