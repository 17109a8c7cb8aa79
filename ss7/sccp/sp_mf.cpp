// The SCCP message codec: a message structure of sp_pdus.h to the octets of an SCCP message and
// back, walked sequentially by the constant database (sp_db.cpp). Fixed parameters travel in list
// order, then one pointer per variable parameter and, when the message has an optional part, the
// optional part's pointer; each pointer counts from its own octet.
#include "sp_pdus.h"

#include "sp.h"

#include <cstring>

namespace spmf {

// Both directions are driven by the same element and token descriptors, which fix where a value
// lies in the caller's structure and where it lies in the octets. A header call comes first: it
// resets the MfMsgCtl and handles the message type, and the body call then needs the element list
// in smelp1, refusing to run without it. MfMsgCtl carries the buffer, the octet index and the
// first error between the two calls. User data does not pass through the structure: only its
// presence is marked there, and its octets are held in the separate buffer sccpInfo.data.
void (*mfDebug)(U8 above, U16 code, const char *fmt, ...) = nullptr;

namespace {

constexpr U32 kMaxMsg = 512; // longest message decoded (an XUDT is at most 272 octets)
// Sizes the offset arrays of both body functions; offsets() stops at this count.
constexpr U32 kMaxElmts = 16;

// Token record layout: size and alignment by kind, as the structures hold them.
struct Rec {
    U32 size, align;
};

// The kinds chosen here must agree with the casts in tknValue and setValue, or values would be
// read at the wrong width. An unknown kind takes no room and has alignment 1, which keeps alignUp
// from dividing by zero.
Rec tknRec(const TknElmtDef *t)
{
    switch (t->type) {
    case MF_TK_U8: case MF_TK_ENUM: case MF_TK_DATA: return {sizeof(TknU8), alignof(TknU8)};
    case MF_TK_U24: return {sizeof(TknU32), alignof(TknU32)};
    case MF_TK_BITS:
        if (t->maxLen == 2)
            return {sizeof(spcm::TknU16), alignof(spcm::TknU16)};
        return {sizeof(TknU32), alignof(TknU32)};
    case MF_TK_STR: return {sizeof(TknStr), alignof(TknStr)};
    default: return {0, 1};
    }
}

// Rounds up through integer division: 5 with alignment 4 gives 8 / 4 * 4 = 8, and 8 gives 11 / 4 *
// 4 = 8, so an aligned offset stays.
U32 alignUp(U32 v, U32 a) { return (v + a - 1) / a * a; }

// An element's record: token offsets from the element's start, its size and alignment.
struct ElmtLayout {
    U32 tkn[8];
    U32 ntkn, size, align;
};

// Recomputes the layout the C++ structure has: the header, then each token at its next aligned
// offset, then the size rounded up to the strictest alignment. The message structures must
// therefore declare their tokens in the descriptor's order. At most eight tokens are placed.
void layout(const MsgElmtDef *e, ElmtLayout *l)
{
    U32 off = sizeof(ElmtHdr), al = alignof(ElmtHdr);
    l->ntkn = 0;
    for (const TknElmtDef *const *t = e->telp; *t && l->ntkn < 8; t++) {
        Rec r = tknRec(*t);
        off = alignUp(off, r.align);
        l->tkn[l->ntkn++] = off;
        off += r.size;
        if (r.align > al)
            al = r.align;
    }
    l->align = al;
    l->size = alignUp(off, al);
}

// Offsets of every element of a message structure; the number of elements.
U32 offsets(const MsgElmtDef *const *melp, U32 *off, U32 *total)
{
    // The total is the end of the last element, and is the extent mfDecPdu zeroes before it
    // decodes.
    U32 n = 0, pos = 0;
    for (; melp[n] && n < kMaxElmts; n++) {
        ElmtLayout l;
        layout(melp[n], &l);
        pos = alignUp(pos, l.align);
        off[n] = pos;
        pos += l.size;
    }
    *total = pos;
    return n;
}

// A shift by the full 32 bits is undefined, so that width has its own answer. Otherwise bits(4) is
// 15 and bits(7) is 127.
U32 bits(U32 n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

// Records an error (the first one's code, place and parameter are kept).
S16 fail(MfMsgCtl *m, S16 err, U16 line)
{
    if (mfDebug)
        mfDebug(2, SP_ALARM_DEBUG, "DEBUG: mfMsgRet: err: %04d, line: %05d\n", err, line);
    // The place recorded is the current elmtId, so the body functions set it before they touch a
    // parameter.
    if (m->errCnt == 0) {
        m->err = err;
        m->line = line;
        m->errId = m->elmtId;
    }
    // The count stops at 127, so it cannot wrap round to 0 and let a later error replace the
    // first.
    if (m->errCnt < 127)
        m->errCnt++;
    return err;
}

// A fault of the database or of a buffer (not of the message): recorded, and reported with its
// numbered text and the parameter's name code.
S16 fault(MfMsgCtl *m, S16 err, U16 code)
{
    SError(code, m->elmtId);
    return fail(m, err, code);
}

// An error recorded by an encoding that withdraws what failed: forgotten.
void forget(MfMsgCtl *m)
{
    m->errCnt = 0;
    m->err = MFROK;
    m->line = 0;
    m->errId = 0;
}

// A data parameter without data: withdrawn rather than failed (internal result, never returned).
constexpr S16 kWithdraw = -1;

bool inEnum(const TknElmtDef *t, U8 swtch, U32 v)
{
    // With no list for this switch type, or a switch type above 2, every value is accepted.
    if (!t->elist || swtch > 2 || !t->elist[swtch])
        return true;
    const TknEnum *e = t->elist[swtch];
    for (U16 i = 0; i < e->cnt; i++)
        if (e->val[i] == v)
            return true;
    return false;
}

U32 tknValue(const TknElmtDef *t, const U8 *rec)
{
    switch (t->type) {
    case MF_TK_U24: return reinterpret_cast<const TknU32 *>(rec)->val;
    case MF_TK_BITS:
        if (t->maxLen == 2)
            return reinterpret_cast<const spcm::TknU16 *>(rec)->val;
        return reinterpret_cast<const TknU32 *>(rec)->val;
    default: return reinterpret_cast<const TknU8 *>(rec)->val;
    }
}

// Marks the token present as well as storing its value.
void setValue(const TknElmtDef *t, U8 *rec, U32 v)
{
    switch (t->type) {
    case MF_TK_U24: *reinterpret_cast<TknU32 *>(rec) = {1, v}; break;
    case MF_TK_BITS:
        if (t->maxLen == 2)
            *reinterpret_cast<spcm::TknU16 *>(rec) = {1, U16(v)};
        else
            *reinterpret_cast<TknU32 *>(rec) = {1, v};
        break;
    default: *reinterpret_cast<TknU8 *>(rec) = {1, U8(v)}; break;
    }
}

// ---- encoding

struct Out {
    // Wraps the message buffer for encoding. add and takeBack keep octIdx equal to the number of
    // octets written, and the pointers and lengths are computed from it; rep overwrites an octet
    // already there and leaves the index alone.
    MfMsgCtl *m;
    S16 add(U8 v, U16 line)
    {
        if (SAddPstMsg(v, m->mp) != ROK)
            return fault(m, MFRESFAIL, line);
        m->octIdx++;
        return MFROK;
    }
    S16 rep(U8 v, U32 at, U16 line)
    {
        if (SRepMsg(v, m->mp, MsgLen(at)) != ROK)
            return fault(m, MFRESFAIL, line);
        return MFROK;
    }
    // takes back the last n octets written
    S16 takeBack(U32 n, U16 line)
    {
        for (; n > 0; n--) {
            Data d;
            if (SRemPstMsg(&d, m->mp) != ROK)
                return fault(m, MFOPTFAIL, line);
            m->octIdx--;
        }
        return MFROK;
    }
};

// Writes the contents of one element, without its name or length octet, and returns the octets
// produced in written. On failure the octets already appended stay in the buffer; removing them is
// the caller's business.
S16 encTkns(MfMsgCtl *m, const MsgElmtDef *e, const U8 *el, U32 *written)
{
    ElmtLayout l;
    layout(e, &l);
    Out o{m};
    U32 start = m->octIdx;
    U8 octet = 0;
    S16 r;
    for (U32 i = 0; i < l.ntkn; i++) {
        const TknElmtDef *t = e->telp[i];
        const U8 *rec = el + l.tkn[i];
        U32 flags = *t->flagp;
        // Each token record begins with its presence octet; a value above 2 is taken as a damaged
        // structure.
        U8 pres = rec[0];
        if (pres > 2)
            return fail(m, MFINVPARM, 9534);
        if (!pres && (flags & MF_TF_MAND) && m->validate)
            return fail(m, MFINVPARM, 9534);
        // An absent token that passes the check above is still encoded, as 0, so the tokens after
        // it keep their places. Strings and data are the exception and write nothing.
        U32 v = pres ? tknValue(t, rec) : 0;
        if (pres && m->validate) {
            if ((t->type == MF_TK_U8 || t->type == MF_TK_BITS) && (v < t->minVal || v > t->maxVal))
                return fail(m, MFINVPARM, 9534);
            if (t->type == MF_TK_ENUM && !inEnum(t, m->swtch, v))
                return fail(m, MFINVPARM, 9534);
        }
        // The hook gets the value by address after the range checks, so what it puts there is
        // packed without being checked again.
        if (pres && t->func && (r = t->func(m, &v)) != MFROK)
            return fail(m, r, 9534);
        switch (t->type) {
        case MF_TK_U8:
        case MF_TK_ENUM:
            // Small fields gather in one octet until a token flagged MF_TF_OCT completes it. With
            // widths of 4, the value 3 at offset 0 and 2 at offset 4 give 0x03 | 0x20 = 0x23. Bits
            // beyond the width are cut off.
            octet = U8(octet | (v & bits(t->minLen)) << t->offset);
            if (flags & MF_TF_OCT) {
                if ((r = o.add(octet, 9510)) != MFROK)
                    return r;
                octet = 0;
            }
            break;
        case MF_TK_BITS:
            if (t->maxLen < 2 || t->maxLen > 4)
                return fault(m, 4, 9520);
            // Lowest octet first: 0x1234 in two octets goes out as 34 12.
            for (U32 k = 0; k < t->maxLen; k++)
                if ((r = o.add(U8(v >> (8 * k)), 9511)) != MFROK)
                    return r;
            break;
        case MF_TK_U24:
            // Highest octet first, the opposite of the bit strings: 0x010203 goes out as 01 02 03.
            for (int k = 2; k >= 0; k--)
                if ((r = o.add(U8(v >> (8 * k)), 9512)) != MFROK)
                    return r;
            break;
        case MF_TK_STR: {
            const TknStr *s = reinterpret_cast<const TknStr *>(rec);
            if (!pres)
                break;
            // The length is checked even when validation is off.
            if (s->len < t->minLen || s->len > t->maxLen)
                return fail(m, MFINVPARM, 9513);
            for (U32 k = 0; k < s->len; k++)
                if ((r = o.add(s->val[k], 9514)) != MFROK)
                    return r;
            break;
        }
        case MF_TK_DATA: {
            if (!pres)
                break;
            MsgLen n = 0;
            Buffer *d = m->sccpInfo.data;
            if (d && SFndLenMsg(d, &n) != ROK)
                return fault(m, MFOPTFAIL, 9544);
            // What this means is left to mfEncPdu: an optional parameter vanishes, a variable one
            // loses its length octet, and a fixed one is an error.
            if (!d || n == 0)
                return kWithdraw;
            if (U32(n) < t->minLen || U32(n) > t->maxLen)
                return fail(m, MFINVPARM, 9515);
            // The octets are copied one by one, and the data buffer is neither consumed nor
            // released.
            for (MsgLen k = 0; k < n; k++) {
                Data b;
                if (SExamMsg(&b, d, k) != ROK)
                    return fail(m, MFOPTFAIL, 9516);
                if ((r = o.add(b, 9517)) != MFROK)
                    return r;
            }
            break;
        }
        default: return fault(m, 4, 9534);
        }
    }
    *written = m->octIdx - start;
    return MFROK;
}

// ---- decoding

S16 decTkns(MfMsgCtl *m, const MsgElmtDef *e, U8 *el, const U8 *s, U32 len)
{
    ElmtLayout l;
    layout(e, &l);
    U32 idx = 0;
    S16 r;
    for (U32 i = 0; i < l.ntkn; i++) {
        const TknElmtDef *t = e->telp[i];
        U8 *rec = el + l.tkn[i];
        U32 flags = *t->flagp, v = 0;
        switch (t->type) {
        case MF_TK_U8:
        case MF_TK_ENUM:
            if (idx >= len)
                return fail(m, MFINVMSG, 9531);
            // Mirror of the packing: several tokens read the same octet, and the index moves on
            // only at the one flagged MF_TF_OCT. From 0x23, a width of 4 yields 3 at offset 0 and
            // 2 at offset 4.
            v = (s[idx] >> t->offset) & bits(t->minLen);
            if (t->mask)
                v &= t->mask;
            if (flags & MF_TF_OCT)
                idx++;
            break;
        case MF_TK_BITS:
            if (idx + t->maxLen > len)
                return fail(m, MFINVMSG, 9531);
            for (U32 k = 0; k < t->maxLen; k++)
                v |= U32(s[idx++]) << (8 * k);
            break;
        case MF_TK_U24:
            if (idx + 3 > len)
                return fail(m, MFINVMSG, 9531);
            for (U32 k = 0; k < 3; k++)
                v = v << 8 | s[idx++];
            if (t->mask)
                v &= t->mask;
            break;
        case MF_TK_STR: {
            TknStr *st = reinterpret_cast<TknStr *>(rec);
            U32 n = len - idx;
            // An empty string is no error; its token just stays absent.
            if (n == 0)
                continue;
            if (n < t->minLen || n > t->maxLen)
                return fail(m, MFINVPARM, 9531);
            st->pres = 1;
            st->len = U8(n);
            std::memcpy(st->val, s + idx, n);
            // A string takes everything that remains, so it has to be the element's last token.
            // The continue skips the value checks and setValue, as the record is already filled.
            idx = len;
            continue;
        }
        case MF_TK_DATA: {
            U32 n = len - idx;
            if (m->validate && (n < t->minLen || n > t->maxLen))
                return fail(m, MFINVPARM, 9531);
            Buffer *d = nullptr;
            if (SGetMsg(0, 0, &d) != ROK)
                return fail(m, MFOPTFAIL, 9531);
            // Until the buffer is stored in sccpInfo it belongs to this branch, so a failed copy
            // releases it here.
            if (n && SAddPstMsgMult(s + idx, MsgLen(n), d) != ROK) {
                SPutMsg(d);
                return fail(m, MFOPTFAIL, 9531);
            }
            // Just one data buffer is kept; an earlier one is released before the new one takes
            // its place.
            if (m->sccpInfo.data)
                SPutMsg(m->sccpInfo.data);
            m->sccpInfo.data = d;
            idx = len;
            *reinterpret_cast<TknU8 *>(rec) = {1, 1};
            continue;
        }
        default: return fault(m, 4, 9531);
        }
        if (m->validate) {
            if ((t->type == MF_TK_U8 || t->type == MF_TK_BITS) && (v < t->minVal || v > t->maxVal))
                return fail(m, MFINVPARM, 9531);
            if (t->type == MF_TK_ENUM && !inEnum(t, m->swtch, v))
                return fail(m, MFINVPARM, 9531);
        }
        // As in encoding, the hook runs after the checks and may change the value, here before it
        // is stored.
        if (t->func && (r = t->func(m, &v)) != MFROK)
            return fail(m, r, 9531);
        setValue(t, rec, v);
    }
    return MFROK;
}

bool isFixed(const MsgElmtDef *e) { return (e->type == MF_ME_FIX || e->type == MF_ME_FIX7) && e->id; }
// A fixed element with id 0 is no parameter but the marker that closes the optional part, which is
// why isFixed leaves it out.
bool isEndOp(const MsgElmtDef *e) { return e->type == MF_ME_FIX && e->id == 0; }
// A switch type above 2 falls back to the flags of the first column.
U32 eflags(const MfMsgCtl *m, const MsgElmtDef *e) { return e->flagp ? e->flagp[m->swtch <= 2 ? m->swtch : 0] : 0; }

} // namespace

// Everything is zeroed, including the message buffer and the validate flag, so the caller has to
// set those after this call. 0xFF means that no message type is known yet.
S16 mfInitMsgCtl(MfMsgCtl *m, MfCfgProf *prof, U8 swtch)
{
    std::memset(m, 0, sizeof *m);
    m->msgType = m->msgIdx = 0xFF;
    m->cfgp = prof;
    m->swtch = swtch;
    return MFROK;
}

// Clears what belongs to a single message and keeps the buffer, the profile, the switch type, the
// validate flag and sccpInfo. The element list goes too, so that of the previous message cannot be
// used by mistake.
static void reinit(MfMsgCtl *m)
{
    m->octIdx = 0;
    m->errCnt = 0;
    m->err = 0;
    m->line = 0;
    m->mdbp = nullptr;
    m->smelp1 = nullptr;
    m->msgType = m->msgIdx = 0xFF;
    m->exMandCnt = m->acMandCnt = 0;
}

S16 mfEncPduHdr(MfMsgCtl *m, const SpPduHdr *hdr)
{
    reinit(m);
    m->dir = 1;
    U32 v = hdr->msgType.val;
    if (m->validate && (!hdr->msgType.pres || !inEnum(pduHdrMsgDef[0]->telp[0], m->swtch, v)))
        return fail(m, MFINVPARM, 9534);
    // The type is passed by address, and the octet written below is the value as it stands after
    // this call.
    S16 r = spChkMsgType(m, &v);
    if (r != MFROK)
        return fail(m, r, 9534);
    return Out{m}.add(U8(v), 9554);
}

S16 mfEncPdu(MfMsgCtl *m, const void *pdu)
{
    m->dir = 1;
    if (!m->smelp1)
        return fail(m, MFUNKMSG, 9504);
    const MsgElmtDef *const *melp = m->smelp1;
    U32 off[kMaxElmts], total;
    U32 n = offsets(melp, off, &total);
    const U8 *base = static_cast<const U8 *>(pdu);
    Out o{m};
    bool ptrs = false, optWritten = false;
    U32 ptrBase = 0, nVar = 0, vi = 0, optPtr = 0;
    bool hasOpt = false;
    S16 r;
    // The pointer block has to be reserved before the first variable parameter is written, so the
    // pointers are counted ahead of the main pass.
    for (U32 i = 0; i < n; i++) {
        if (melp[i]->type == MF_ME_VAR)
            nVar++;
        if (melp[i]->type == MF_ME_OPT)
            hasOpt = true;
    }
    for (U32 i = 0; i < n; i++) {
        const MsgElmtDef *e = melp[i];
        const U8 *el = base + off[i];
        U32 ef = eflags(m, e), w = 0;
        if (ef & MF_EF_UNUSED)
            continue;
        m->elmtId = e->id;
        bool pres = el[0] != 0;
        if (isFixed(e)) {
            if (!pres) {
                if (ef & MF_EF_MAND)
                    return fail(m, MFMISSMAND, 9521);
                continue;
            }
            if ((r = encTkns(m, e, el, &w)) != MFROK)
                return r == kWithdraw ? fail(m, MFOPTFAIL, 9544) : r;
            // A fixed parameter has no length octet, so its contents must fill its size exactly or
            // everything behind it would shift.
            if (w != e->minLen)
                return fail(m, MFINVPARM, 9522);
            continue;
        }
        if (!ptrs) { // the pointers follow the fixed part
            ptrs = true;
            ptrBase = m->octIdx;
            // Zeros hold the places until the targets are known. The optional part's pointer stays
            // 0 when nothing optional is written, and mfDecPdu reads that as no optional part.
            for (U32 k = 0; k < nVar + (hasOpt ? 1 : 0); k++)
                if ((r = o.add(0, 9557)) != MFROK)
                    return r;
            optPtr = ptrBase + nVar;
        }
        if (e->type == MF_ME_VAR) {
            U32 p = ptrBase + vi++;
            if (m->octIdx - p > 255)
                return fail(m, MFINVMSG, 9558);
            // Example: a type octet and one fixed octet put three pointers at 2, 3 and 4. The
            // first parameter's length octet lands at 5, so its pointer is 5 - 2 = 3. With four
            // octets of contents the next length octet is at 10, and the second pointer is 10 - 3
            // = 7.
            if ((r = o.rep(U8(m->octIdx - p), p, 9559)) != MFROK)
                return r;
            U32 lenAt = m->octIdx;
            // The length octet is reserved as 0 and patched once the contents are written. An
            // absent parameter that is not mandatory keeps it as 0 when it passes the length check
            // below.
            if ((r = o.add(0, 9560)) != MFROK)
                return r;
            if (!pres && (ef & MF_EF_MAND))
                return fail(m, MFMISSMAND, 9523);
            if (pres && (r = encTkns(m, e, el, &w)) != MFROK) {
                if (r != kWithdraw)
                    return r;
                // data without a buffer: its length octet goes, the pointer shows the end
                if ((r = o.takeBack(m->octIdx - lenAt, 9561)) != MFROK)
                    return r;
                continue;
            }
            if (w > e->maxLen || (m->validate && w < e->minLen))
                return fail(m, MFINVPARM, 9524);
            if ((r = o.rep(U8(w), lenAt, 9562)) != MFROK)
                return r;
        } else if (e->type == MF_ME_OPT) {
            if (!pres)
                continue;
            if (!optWritten) {
                // A pointer is a single octet and cannot reach further than 255.
                if (m->octIdx - optPtr > 255)
                    return fail(m, MFINVMSG, 9558);
                if ((r = o.rep(U8(m->octIdx - optPtr), optPtr, 9563)) != MFROK)
                    return r;
                // Set once, at the first optional parameter tried. Should that one be withdrawn,
                // octIdx returns to the same place, so the pointer still fits whatever follows:
                // the next parameter or the closing zero octet.
                optWritten = true;
            }
            U32 nameAt = m->octIdx;
            if ((r = o.add(U8(e->id), 9565)) != MFROK)
                return r;
            U32 lenAt = m->octIdx;
            if ((r = o.add(0, 9567)) != MFROK)
                return r;
            r = encTkns(m, e, el, &w);
            // The length limits hold here without validation too, and breaking them leads to
            // withdrawal rather than to a failed message.
            if (r == MFROK && (w > e->maxLen || w < e->minLen))
                r = fail(m, MFINVPARM, 9525);
            if (r != MFROK) {
                // a failing optional parameter is withdrawn whole, and its error forgotten
                if ((r = o.takeBack(m->octIdx - nameAt, 9566)) != MFROK)
                    return r;
                // No earlier error can be lost by this, as failures outside the optional
                // parameters end the encoding at once.
                forget(m);
                continue;
            }
            if ((r = o.rep(U8(w), lenAt, 9564)) != MFROK)
                return r;
        } else if (isEndOp(e)) {
            // The closing octet is needed only when the optional pointer was set; otherwise the
            // message ends with its variable part.
            if (optWritten && (r = o.add(0, 9568)) != MFROK)
                return r;
        }
    }
    return MFROK;
}

S16 mfDecPduHdr(MfMsgCtl *m, SpPduHdr *hdr)
{
    reinit(m);
    m->dir = 0;
    MsgLen len = 0;
    if (SFndLenMsg(m->mp, &len) != ROK)
        return fail(m, MFINVMSG, 9553);
    Data b;
    if (len < 1 || SExamMsg(&b, m->mp, 0) != ROK)
        return fail(m, MFINVMSG, 9553);
    U32 v = b;
    // The received type is stored before it is checked, so the caller can see it even when the
    // call fails.
    hdr->eh.pres = 1;
    hdr->msgType = {1, b};
    if (m->validate && !inEnum(pduHdrMsgDef[0]->telp[0], m->swtch, v))
        return fail(m, MFINVPARM, 9531);
    S16 r = spChkMsgType(m, &v);
    if (r != MFROK)
        return fail(m, r, 9502);
    // The type octet is consumed; mfDecPdu starts behind it.
    m->octIdx = 1;
    return MFROK;
}

S16 mfDecPdu(MfMsgCtl *m, void *pdu)
{
    m->dir = 0;
    m->sccpInfo.dlrPres = m->sccpInfo.slrPres = 0;
    // The pointer is dropped without a release, so a data buffer from an earlier decoding must
    // have been taken over before this call. After a successful one the new buffer is the
    // caller's.
    m->sccpInfo.data = nullptr;
    if (!m->smelp1)
        return fail(m, MFUNKMSG, 9502);
    const MsgElmtDef *const *melp = m->smelp1;
    U32 off[kMaxElmts], total;
    U32 n = offsets(melp, off, &total);
    U8 *base = static_cast<U8 *>(pdu);
    // Zero means absent, so whatever the message does not carry reads as not present.
    std::memset(base, 0, total);

    MsgLen ml = 0;
    if (SFndLenMsg(m->mp, &ml) != ROK)
        return fail(m, MFINVMSG, 9555);
    if (U32(ml) > kMaxMsg)
        return fail(m, MFINVMSG, 9555);
    // The message is copied flat, which lets the pointers be followed by plain indexing. Positions
    // count from the type octet, as octIdx does.
    U8 buf[kMaxMsg];
    MsgLen cnt = 0;
    if (ml > 0 && (SCpyMsgFix(m->mp, 0, ml, buf, &cnt) != ROK || cnt != ml))
        return fail(m, MFINVMSG, 9555);
    U32 len = U32(ml), pos = m->octIdx ? m->octIdx : 1;
    U32 nVar = 0;
    bool hasOpt = false;
    for (U32 i = 0; i < n; i++) {
        if (melp[i]->type == MF_ME_VAR)
            nVar++;
        if (melp[i]->type == MF_ME_OPT)
            hasOpt = true;
    }
    bool ptrs = false, optDone = false;
    U32 ptrBase = 0, vi = 0, varEnd = 0;
    S16 r = MFROK;
    // Every failing exit after this point goes through here, so no data buffer is left behind with
    // a rejected message.
    auto clean = [&](S16 e) {
        if (m->sccpInfo.data) {
            SPutMsg(m->sccpInfo.data);
            m->sccpInfo.data = nullptr;
        }
        return e;
    };
    for (U32 i = 0; i < n; i++) {
        const MsgElmtDef *e = melp[i];
        U8 *el = base + off[i];
        U32 ef = eflags(m, e);
        if (ef & MF_EF_UNUSED)
            continue;
        m->elmtId = e->id;
        if (ef & MF_EF_MAND)
            m->exMandCnt++;
        if (isFixed(e)) {
            if (pos + e->minLen > len)
                return clean(fail(m, MFINVMSG, 9531));
            if ((r = decTkns(m, e, el, buf + pos, e->minLen)) != MFROK)
                return clean(r);
            pos += e->minLen;
            el[0] = 1;
            if (ef & MF_EF_MAND)
                m->acMandCnt++;
            continue;
        }
        if (!ptrs) {
            ptrs = true;
            ptrBase = pos;
            // One check covers the whole pointer block, so the pointers themselves can be read
            // below without another.
            if (ptrBase + nVar + (hasOpt ? 1 : 0) > len)
                return clean(fail(m, MFINVMSG, 9531));
        }
        if (e->type == MF_ME_VAR) {
            U32 p = ptrBase + vi++;
            // With a pointer of 3 at position 2 the length octet is at 5. If that holds 4, the
            // contents are octets 6 to 9 and the message needs at least 10 octets.
            U32 at = p + buf[p];
            // The order of the tests matters: the length octet is read only once its position is
            // known to lie inside the message.
            if (buf[p] == 0 || at >= len || at + 1 + buf[at] > len)
                return clean(fail(m, MFINVMSG, 9531));
            U32 el_len = buf[at];
            if (el_len > e->maxLen || (m->validate && (ef & MF_EF_MAND) && el_len < e->minLen))
                return clean(fail(m, MFINVMSG, 9531));
            // A parameter of length 0 stays absent in the structure, though it still counts among
            // the mandatory ones met.
            if (el_len) {
                if ((r = decTkns(m, e, el, buf + at + 1, el_len)) != MFROK)
                    return clean(r);
                el[0] = 1;
            }
            // The furthest end is kept, not the last one seen, because the pointers need not
            // follow the list's order.
            if (at + 1 + el_len > varEnd)
                varEnd = at + 1 + el_len;
            if (ef & MF_EF_MAND)
                m->acMandCnt++;
        } else if (e->type == MF_ME_OPT || isEndOp(e)) {
            // The first optional element, or the end marker, decodes the whole optional part in
            // one go; the list's later entries have nothing left to do.
            if (optDone)
                continue;
            optDone = true;
            U32 p = ptrBase + nVar;
            // A message without an optional part must end exactly here. With no variable parameter
            // read, the end is the octet after the pointer, p + 1; surplus octets reject the
            // message.
            if (buf[p] == 0) {
                // no optional part: the message ends with its last variable parameter
                U32 end = varEnd > p + 1 ? varEnd : p + 1;
                if (end != len) {
                    if (mfDebug)
                        mfDebug(2, SP_ALARM_DEBUG,
                                "DEBUG: DECODE WARNING - MsgLen %d, Idx %d, MFPsize %d\n",
                                int(len), int(end), int(len - end));
                    return clean(fail(m, MFMISSMAND, 9531));
                }
                continue;
            }
            U32 q = p + buf[p];
            for (;;) {
                // Running out of octets before the closing zero is an error. Octets after that
                // zero are not examined.
                if (q >= len)
                    return clean(fail(m, MFINVMSG, 9531));
                U8 name = buf[q];
                if (name == 0)
                    break;
                if (q + 2 > len || q + 2 + buf[q + 1] > len)
                    return clean(fail(m, MFINVMSG, 9531));
                U32 pl = buf[q + 1];
                // the parameter's place: a bad one is recorded (99) and left absent, an unknown
                // one recorded (100) and skipped; decoding goes on
                m->elmtId = name;
                bool known = false;
                // Parameters may arrive in any order, so the list is searched by name for each
                // one.
                for (U32 k = 0; k < n; k++) {
                    const MsgElmtDef *oe = melp[k];
                    if (oe->type != MF_ME_OPT || oe->id != name || (eflags(m, oe) & MF_EF_UNUSED))
                        continue;
                    known = true;
                    U8 *oel = base + off[k];
                    if (pl < oe->minLen || pl > oe->maxLen ||
                        decTkns(m, oe, oel, buf + q + 2, pl) != MFROK) {
                        ElmtLayout ol;
                        layout(oe, &ol);
                        // The record is wiped whole, as decTkns may have filled some tokens before
                        // it failed.
                        std::memset(oel, 0, ol.size);
                        // The result is ignored on purpose: mfDecPdu can return MFROK with errors
                        // recorded, and a caller who cares has to look at errCnt. If decTkns
                        // failed first, the code kept is its own.
                        fail(m, MFOPTFAIL, 9531);
                    } else {
                        oel[0] = 1;
                    }
                    break;
                }
                if (!known)
                    fail(m, MFINVPARM, 9531);
                // Name and length octets plus contents: a parameter of length 2 moves the position
                // by 4.
                q += 2 + pl;
            }
            for (U32 k = 0; k < n; k++)
                if (isEndOp(melp[k]))
                    base[off[k]] = 1, reinterpret_cast<TknU8 *>(base + off[k] + 1)->pres = 1;
        }
    }
    if (m->validate && m->exMandCnt != m->acMandCnt)
        return clean(fail(m, MFINVMSG, 9531));
    return MFROK;
}

} // namespace spmf
