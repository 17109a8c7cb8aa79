// Encoding: a message structure to ISUP octets appended to the buffer (header, mandatory fixed
// part, pointers with the mandatory variable part, optional part), pointers and lengths patched
// in place afterwards.
#include <string.h>

#include "mf_int.h"

namespace mf {
namespace {

// Trace names filled in as the walks advance: the message once, the element per element row and
// the token per token row, so an error shows where the walk stood.
struct Names {
    char msg[32], ie[32], tkn[32];
};

// The tag tells apart failure sites that share an error code. Only encTkns passes tkn as true;
// elsewhere n.tkn may still hold a name from an earlier element. The result has already gone
// through mfMsgRet, so callers of encTkns and chkLen return it unchanged.
S16 fail(MfMsgCtl *m, S16 err, U16 line, const char *tag, const Names &n, bool tkn)
{
    if (tkn)
        trace(MF_TRC_ERR, "Encode error %d [%s], Msg %s, IE %s, Tkn %s\n", err, tag, n.msg, n.ie,
              n.tkn);
    else
        trace(MF_TRC_ERR, "Encode error %d [%s], Msg %s, IE %s\n", err, tag, n.msg, n.ie);
    return mfMsgRet(m, err, line);
}

// Appends one octet of the current element.
S16 put(MfMsgCtl *m, U8 o)
{
    if (SAddPstMsg(o, m->mp) != ROK)
        return MFRESFAIL;
    // Both counters move only once the append has worked. Pointer, identifier and length octets
    // also pass through here, so callers zero elen before an element's contents.
    m->octIdx++;
    m->elen++;
    return MFROK;
}

// Writes the octet being assembled; with `last` bit 8 set (last octet of its group).
S16 flush(MfMsgCtl *m, bool last)
{
    U8 o = last ? (U8)(g.octet | 0x80) : g.octet;
    // Cleared before the append, so that bits already handed over cannot be merged into the next
    // octet, even on failure.
    g.octet = 0;
    return put(m, o);
}

// Overwrites an octet appended earlier, so octIdx and elen stay as they are.
S16 putAt(MfMsgCtl *m, U32 pos, U32 val)
{
    if (val > 0xFF)
        return MFINVMSG;  // a pointer or length that does not fit its octet: nothing is sent
    return SRepMsg((Data)val, m->mp, (MsgLen)pos) == ROK ? MFROK : MFRESFAIL;
}

// Message position of the next octet to be appended. It holds only while octIdx counts each octet
// added, which is why string copies that bypass put adjust it by hand.
U32 pos(const MfMsgCtl *m) { return (U32)(U16)m->baseIdx + m->octIdx; }

// One element's tokens.
S16 encTkns(MfMsgCtl *m, U8 *elmt, U32 lim, U32 tknDef, Names &n)
{
    g.ext = 1;
    U32 t = tknDef;
    // A branching token can move t to another list, so the bound stops a table whose rows never
    // reach an end row.
    for (U32 guard = 0; guard < 1024; guard++) {
        U32 kind = rd(t + MF_TD_TYPE);
        if (kind == 0)
            return MFROK;
        auto [minLen, maxLen, bitOff, off, flags, next, size] = tknRow(t, kind, n.tkn, sizeof n.tkn);
        // Size 0 means an unknown kind; the other test keeps the token's record inside the
        // structure before it is read.
        if (size == 0 || off + size > lim)
            return fail(m, MFDBFAULT, __LINE__, "13", n, true);
        U8 *tkn = elmt + off;
        U8 pres = tkn[0];
        if (pres > PRSNT_DEF)
            return fail(m, MFINVPARM, __LINE__, "1", n, true);
        trace(MF_TRC_TKN, "mfEncTkns: Msg: %s - Elmt: %s - Tkn: %s%s", n.msg, n.ie, n.tkn,
              pres ? "" : " Not present");
        bool byteTkn = kind == MF_TET_U8 || kind == MF_TET_U8_ENUM || kind == MF_TET_U8_BRA;
        if (pres == NOTPRSNT) {
            if (m->validate && (flags & MF_TF_MAND))
                return fail(m, MFINVPARM, __LINE__, "3", n, true);
            if (kind == MF_TET_MSGTYPE)
                return fail(m, MFINVPARM, __LINE__, "4", n, true);
            // An absent token that closes an octet must still send the bits gathered from its
            // neighbours: after a 4-bit token of value 3, the octet 0x03 goes out. One whose
            // minimum length is 8 fills the octet alone, so nothing is written for it.
            if (byteTkn && (flags & MF_TF_OCT) && minLen != 8) {
                if (S16 r = flush(m, false))
                    return fail(m, r, __LINE__, "4a", n, true);
            }
            t = next;
            continue;
        }
        // This token continues the group, so bit 8 of the octet already in the message is cleared:
        // 0x85 becomes 0x05.
        if ((flags & MF_TF_EXTOCT) && kind != MF_TET_BITS && kind != MF_TET_MSGTYPE &&
            kind != MF_TET_U16_SPL) {
            trace(MF_TRC_TKN, " Extending previous byte");
            if (S16 r = mfSetExt(m->mp, 0))
                return fail(m, r, __LINE__, "5", n, true);
        }
        switch (kind) {
        case MF_TET_BITS: {
            U32 w = (maxLen + 7) / 8;
            U32 v = 0;
            memcpy(&v, tkn + 4, 4);
            // Bits beyond the token's width are traced and dropped; they do not fail the message.
            if (v & ~mask(maxLen))
                trace(MF_TRC_WARN, "Encode warning: %d, Msg %s, IE %s, Tkn %s, Val %ld\n", 0, n.msg,
                      n.ie, n.tkn, (long)v);
            v &= mask(maxLen);
            if (w == 2) {
                U8 lo = (U8)v, hi = (U8)(v >> 8);
                S16 r;
                // The value starts in the upper half of an octet whose lower half earlier tokens
                // may have filled. With bitOff 4 and v 0x123, the first octet is 0x30 merged with
                // g.octet and the second is 0x02 | 0x10 = 0x12.
                if (bitOff > 0) {
                    r = put(m, (U8)(g.octet | ((v << bitOff) & 0xF0)));
                    if (r == MFROK)
                        r = put(m, (U8)(((lo >> bitOff) & 0x0F) | ((hi << bitOff) & 0xF0)));
                } else {
                    r = put(m, lo);
                    if (r == MFROK)
                        r = put(m, hi);
                }
                g.octet = 0;
                if (r)
                    return fail(m, r, __LINE__, "6", n, true);
            } else if (w == 3 || w == 4) {
                // Bit strings go out least significant octet first, the reverse of the integer
                // tokens below.
                for (U32 i = 0; i < w; i++)
                    if (S16 r = put(m, (U8)(v >> (8 * i))))
                        return fail(m, r, __LINE__, "6", n, true);
            } else {
                return fail(m, MFDBFAULT, __LINE__, "6", n, true);
            }
            break;
        }
        case MF_TET_U8:
        case MF_TET_U8_ENUM:
        case MF_TET_U8_BRA:
        case MF_TET_MSGTYPE: {
            U32 v = tkn[1];
            if (v & ~mask(maxLen))
                trace(MF_TRC_WARN, "Encode warning: %d, Msg %s, IE %s, Tkn %s, Val %ld\n", 0, n.msg,
                      n.ie, n.tkn, (long)v);
            v &= mask(maxLen);
            // A message type must be listed, whether or not validation is on; a missing list (100)
            // fails too. For an enumerated token a mismatch is only traced, and only when
            // validating.
            if (kind == MF_TET_MSGTYPE && chkEnum(v, t, n.msg, n.ie) != 0)
                return fail(m, MFUNKMSG, __LINE__, "9", n, true);
            if (kind == MF_TET_U8_ENUM && m->validate && chkEnum(v, t, n.msg, n.ie) != 0)
                trace(MF_TRC_WARN, "Encode ENUM no match: %d, Msg %s, IE %s, Tkn %s, Val %ld\n", 0,
                      n.msg, n.ie, n.tkn, (long)v);
            g.octet = (U8)(g.octet | (v << bitOff));
            S16 r = MFROK;
            if (flags & (MF_TF_EXT | MF_TF_EXTKEEP)) {
                // Bit 8 is set only if the token leaves it free. Seven bits at offset 0 with value
                // 5 give 0x85, while a token reaching bit 8 is sent unaltered. A later extending
                // token clears the bit again. With none of these flags the bits wait in g.octet
                // for the next token.
                bool last = maxLen + bitOff < 8;
                if (last)
                    trace(MF_TRC_TKN, " Setting extension bit");
                r = flush(m, last);
            } else if (flags & MF_TF_OCT) {
                r = flush(m, false);
            }
            if (r)
                return fail(m, r, __LINE__, "10", n, true);
            if (kind == MF_TET_U8_BRA) {
                // The value picks the rows that follow, so the step to the next row at the loop's
                // end is skipped.
                t = chkEnumBra(v, t, n.msg, n.ie);
                continue;
            }
            break;
        }
        case MF_TET_U16:
        case MF_TET_U32: {
            U32 v = 0, w = kind == MF_TET_U16 ? 2 : 4;
            if (w == 2) {
                U16 v16;
                memcpy(&v16, tkn + 2, 2);
                v = v16;
            } else {
                memcpy(&v, tkn + 4, 4);
            }
            // Most significant octet first: 0x1234 is sent as 0x12, 0x34.
            for (U32 i = w; i-- > 0;)
                if (S16 r = put(m, (U8)(v >> (8 * i))))
                    return fail(m, r, __LINE__, "6", n, true);
            break;
        }
        case MF_TET_STR:
        case MF_TET_STRE: {
            U32 len = tkn[1], cap = kind == MF_TET_STR ? SI_TKNSTR_LEN : SI_TKNSTRE_LEN;
            // never read beyond the value field, validating or not
            if (len > cap || (m->validate && (len < minLen || len > maxLen)))
                return fail(m, MFINVPARM, __LINE__, "10_STRL", n, true);
            g.ext = 0;
            if (len != 0) {
                if (SAddPstMsgMult(tkn + 4, (MsgLen)len, m->mp) != ROK)
                    return fail(m, MFRESFAIL, __LINE__, "10", n, true);
                // The block copy bypasses put, so both counters are advanced here; otherwise later
                // pointers and this element's length would be wrong.
                m->octIdx = (U16)(m->octIdx + len);
                m->elen = (U8)(m->elen + len);
            }
            break;
        }
        case MF_TET_U16_SPL: {
            U16 v;
            memcpy(&v, tkn + 2, 2);
            S16 r;
            // Bit 0x100 selects the two-octet form: 0x123 is sent as 0x01, 0x23. Without it one
            // octet is sent with bit 8 set, so 0x0A at offset 0 becomes 0x8A.
            if (v & 0x100) {
                g.shortAci = 0;
                r = put(m, (U8)(v >> 8));
                if (r == MFROK)
                    r = put(m, (U8)v);
            } else {
                g.shortAci = 1;
                g.octet = (U8)(g.octet | (v << bitOff));
                r = flush(m, true);
            }
            g.octet = 0;
            if (r)
                return fail(m, r, __LINE__, "6_U16SPL", n, true);
            break;
        }
        default:
            return fail(m, MFDBFAULT, __LINE__, "13", n, true);
        }
        t = next;
    }
    return fail(m, MFDBFAULT, __LINE__, "13", n, true);
}

// Checks the element's length against its definition.
S16 chkLen(MfMsgCtl *m, U32 def, const char *tag, const Names &n)
{
    // Applied even when m->validate is off. elen must hold contents only, without identifier or
    // length octet.
    if (m->elen < rd(def + MF_ME_MINLEN) || m->elen > rd(def + MF_ME_MAXLEN))
        return fail(m, MFINVPARM, __LINE__, tag, n, false);
    return MFROK;
}

// Appends the structure's extra optional parameters as type, length and value, without a table
// lookup. If no pointer to the optional part exists yet, a 1 is written first. anyOpt tells the
// caller that an end octet is needed.
S16 encExtElmts(MfMsgCtl *m, U8 *pdu, bool &optPtr, bool &anyOpt)
{
    SiElementExt *ext = reinterpret_cast<SiAllPdus *>(pdu)->extElmt;
    for (U32 i = 0; i < SI_NMB_EXTELMT; i++) {
        if (!ext[i].eh.pres)
            continue;
        const TknExt &x = ext[i].tknExt;
        S16 r = MFROK;
        if (!optPtr) {
            r = put(m, 1);
            optPtr = true;
        }
        if (r == MFROK)
            r = put(m, x.type);
        if (r == MFROK)
            r = put(m, x.len);
        if (r == MFROK && x.len != 0) {
            r = SAddPstMsgMult(x.val, x.len, m->mp) == ROK ? MFROK : MFRESFAIL;
            m->octIdx = (U16)(m->octIdx + x.len);
        }
        if (r) {
            trace(MF_TRC_ERR, "Encode Error - Extended Elements (%d)", r);
            return mfMsgRet(m, r, __LINE__);
        }
        anyOpt = true;
    }
    return MFROK;
}

}  // namespace

// Walks the message's element rows from m->srcElmtDesc, so the table sets the order of the octets.
// lim is the size of the structure at pdu. An error ends the walk and leaves the octets appended
// so far in the buffer.
S16 encElmts(MfMsgCtl *m, U8 *pdu, U32 lim)
{
    Names n;
    name(rd(m->msgDef + MF_MD_NAME), n.msg, sizeof n.msg);
    n.ie[0] = n.tkn[0] = 0;
    trace(MF_TRC_ELMT, "EncSS7Elmts: Msg: %s", n.msg);
    // optAllowed: the message has an optional part, so a pointer octet is due even if it stays
    // empty. anyOpt: a parameter was written, so an end octet is due. optPtr: the pointer octet is
    // already in the message.
    bool optAllowed = false, anyOpt = false, optPtr = false;
    S32 optPtrPos = -1;  // position of the optional-part pointer reserved with the variable part
    U32 d = m->srcElmtDesc;
    for (U32 guard = 0; guard < 512; guard++) {
        U32 kind = rd(d + MF_MED_TYPE);
        if (kind == MF_MEDT_END)
            break;
        U32 def = rd(d + MF_MED_DEF), off = rd(d + MF_MED_OFFSET);
        m->srcElmtDef = def;
        name(rd(def + MF_ME_NAME), n.ie, sizeof n.ie);
        if (off + sizeof(ElmtHdr) > lim)
            return fail(m, MFDBFAULT, __LINE__, "15", n, false);
        U8 *elmt = pdu + off;
        if (kind == MF_MEDT_OPT)
            optAllowed = true;
        U8 pres = elmt[0];
        // An out-of-range presence value counts as absent: it skips an optional element but fails
        // a mandatory one.
        if (pres == NOTPRSNT || pres > PRSNT_DEF) {
            if (kind == MF_MEDT_FIX || kind == MF_MEDT_VAR)
                return fail(m, MFMISSMAND, __LINE__, "14", n, false);
            if (kind == MF_MEDT_OPT) {
                trace(MF_TRC_ELMT, "EncSS7Elmts: Msg: %s OptElmt: %s NOT PRESENT", n.msg, n.ie);
                d += MF_MEDESC_SIZE;
                continue;
            }
            return fail(m, MFINVMSG, __LINE__, "16", n, false);
        }
        U32 tkns = rd(def + MF_ME_TKNDEF);
        switch (kind) {
        case MF_MEDT_FIX: {
            // Nothing is written at this row; the closing 0 octet is appended after the loop.
            if (rd(def + MF_ME_ID) == 0) {  // the end-of-optional position
                d += MF_MEDESC_SIZE;
                continue;
            }
            trace(MF_TRC_ELMT, "EncSS7Elmts: Msg: %s FxdElmt: %s", n.msg, n.ie);
            m->elen = 0;
            if (S16 r = encTkns(m, elmt, lim - off, tkns, n))
                return r;
            if (S16 r = chkLen(m, def, "17", n))
                return r;
            d += MF_MEDESC_SIZE;
            break;
        }
        case MF_MEDT_VAR: {
            U32 cnt = 0;
            // The whole run of variable rows is handled in one pass, because their pointers must
            // all precede the first contents. An optional row right after the run adds one more
            // pointer.
            while (cnt < 64 && rd(d + cnt * MF_MEDESC_SIZE + MF_MED_TYPE) == MF_MEDT_VAR)
                cnt++;
            U32 ptrs = cnt;
            if (rd(d + cnt * MF_MEDESC_SIZE + MF_MED_TYPE) == MF_MEDT_OPT) {
                ptrs++;
                optAllowed = true;
            }
            U32 strt = pos(m);
            for (U32 k = 0; k < ptrs; k++)
                if (S16 r = put(m, 0))
                    return fail(m, r, __LINE__, "18", n, false);
            for (U32 k = 0; k < cnt; k++, d += MF_MEDESC_SIZE) {
                def = rd(d + MF_MED_DEF);
                off = rd(d + MF_MED_OFFSET);
                m->srcElmtDef = def;
                name(rd(def + MF_ME_NAME), n.ie, sizeof n.ie);
                if (off + sizeof(ElmtHdr) > lim)
                    return fail(m, MFDBFAULT, __LINE__, "19", n, false);
                elmt = pdu + off;
                if (elmt[0] == NOTPRSNT || elmt[0] > PRSNT_DEF) {
                    trace(MF_TRC_ERR, "Encode error %d [14], Msg %s, VarIE %s\n", MFMISSMAND, n.msg,
                          n.ie);
                    return mfMsgRet(m, MFMISSMAND, __LINE__);
                }
                U32 lenPos = pos(m);
                if (S16 r = put(m, 0))
                    return fail(m, r, __LINE__, "20", n, false);
                m->elen = 0;
                if (S16 r = encTkns(m, elmt, lim - off, rd(def + MF_ME_TKNDEF), n))
                    return r;
                if (S16 r = chkLen(m, def, "21", n))
                    return r;
                if (S16 r = putAt(m, lenPos, m->elen))
                    return fail(m, r, __LINE__, "22", n, false);
                // A pointer counts from its own octet to the length octet. With pointers at 10, 11
                // and 12 and contents of 3 and 2 octets, the length octets fall at 13 and 17,
                // giving 3 and 6; the optional part starts at 20, giving 8.
                if (S16 r = putAt(m, strt + k, lenPos - (strt + k)))
                    return fail(m, r, __LINE__, "23", n, false);
            }
            if (ptrs > cnt) {
                optPtrPos = (S32)(strt + cnt);
                if (S16 r = putAt(m, (U32)optPtrPos, pos(m) - (U32)optPtrPos))
                    return fail(m, r, __LINE__, "24", n, false);
                optPtr = true;
            }
            break;
        }
        case MF_MEDT_OPT: {
            trace(MF_TRC_ELMT, "EncSS7Elmts: Msg: %s OptElmt: %s", n.msg, n.ie);
            // Bits left unflushed by an earlier element would otherwise be merged into this one.
            g.octet = 0;
            // Without a variable part no pointer was reserved, so it is written before the first
            // optional element present; 1 means the part starts at the next octet.
            if (!optPtr) {
                if (S16 r = put(m, 1))
                    return fail(m, r, __LINE__, "25", n, false);
                optPtr = true;
            }
            if (S16 r = put(m, (U8)rd(def + MF_ME_ID)))
                return fail(m, r, __LINE__, "26", n, false);
            U32 lenPos = pos(m);
            if (S16 r = put(m, 0))
                return fail(m, r, __LINE__, "27", n, false);
            m->elen = 0;
            if (S16 r = encTkns(m, elmt, lim - off, tkns, n))
                return r;
            if (S16 r = chkLen(m, def, "28", n))
                return r;
            if (m->elen != 0)
                if (S16 r = putAt(m, lenPos, m->elen))
                    return fail(m, r, __LINE__, "29", n, false);
            anyOpt = true;
            d += MF_MEDESC_SIZE;
            break;
        }
        default:
            return fail(m, MFINVMSG, __LINE__, "30", n, false);
        }
    }
    // The size test guards the cast to SiAllPdus made in encExtElmts.
    if (optAllowed && lim >= sizeof(SiAllPdus))
        if (S16 r = encExtElmts(m, pdu, optPtr, anyOpt))
            return r;
    if (anyOpt) {
        trace(MF_TRC_ELMT, "EncSS7Elmts: Msg: %s EndOp", n.msg);
        m->elen = 0;
        if (S16 r = put(m, 0))
            return fail(m, r, __LINE__, "31", n, false);
    } else if (optAllowed) {
        // No parameter followed, so the pointer must read 0: a reserved one is overwritten,
        // otherwise the octet is appended now.
        S16 r = optPtrPos >= 0 ? putAt(m, (U32)optPtrPos, 0) : put(m, 0);
        if (r)
            return fail(m, r, __LINE__, "32", n, false);
    }
    return MFROK;
}

}  // namespace mf

// Takes the last octet off the message and appends it again with bit 8 set or cleared. The length
// is unchanged on success, so the caller's counters need no update.
extern "C" S16 mfSetExt(Buffer *mp, Bool val)
{
    Data o;
    if (SRemPstMsg(&o, mp) != ROK)
        return MFRESFAIL;
    o = val ? (Data)(o | 0x80) : (Data)(o & 0x7F);
    return SAddPstMsg(o, mp) == ROK ? MFROK : MFRESFAIL;
}
