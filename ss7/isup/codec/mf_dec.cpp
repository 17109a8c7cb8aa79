// Decoding: ISUP octets examined in place into a message structure. Token faults inside an element
// are recorded and judged by the element check; faults in optional parameters are recorded and the
// rest of the message is still decoded.
#include <string.h>

#include "mf_int.h"

namespace mf {
namespace {

struct Names {
    char msg[32], ie[32], tkn[32];
};

// Bounds reads by the message length taken when decElmts starts. On failure the caller's octet is
// left unchanged, which is why callers that ignore the result set it to 0 beforehand.
struct Cursor {
    MfMsgCtl *m;
    U32 end;  // message length
    bool exam(U32 idx, U8 *o) const
    {
        Data d;
        if (idx >= end || SExamMsg(&d, m->mp, (MsgLen)idx) != ROK)
            return false;
        *o = d;
        return true;
    }
};

// The error travels in g.tknErr, not in a return value: decTkns still returns MFROK afterwards.
// decElmts tests the flag for mandatory elements, while decOpt goes on with the next parameter.
void tknFail(MfMsgCtl *m, S16 err, U16 line, const Names &n)
{
    trace(MF_TRC_ERR, "Decode error %d , Msg %s, IE %s, Tkn %s\n", err, n.msg, n.ie, n.tkn);
    mfMsgRet(m, err, line);
    g.tknErr = 1;
}

// octIdx and elen move together, so elen is the number of octets left in the element. Check that
// it is not 0 before calling.
void consume(MfMsgCtl *m)
{
    m->octIdx++;
    m->elen--;
}

// One element's tokens; a token error is recorded and ends the walk (the caller's element check
// sees the unread octets). Only an unknown token kind is returned.
S16 decTkns(const Cursor &c, U8 *elmt, U32 lim, U32 tknDef, Names &n)
{
    MfMsgCtl *m = c.m;
    // The state in g belongs to one element. ext starts at 1, so an MF_TF_EXTOCT token with no
    // extension octet before it counts as absent.
    g.ext = 1;
    g.octet = 0;
    g.tknErr = 0;
    if (m->decode)
        elmt[0] = PRSNT_NODEF;
    U32 t = tknDef;
    for (U32 guard = 0; guard < 1024; guard++) {
        U32 kind = rd(t + MF_TD_TYPE);
        if (kind == 0)
            return MFROK;
        auto [minLen, maxLen, bitOff, off, flags, next, size] = tknRow(t, kind, n.tkn, sizeof n.tkn);
        if (size == 0 || off + size > lim)
            return MFDBFAULT;
        U8 *tkn = elmt + off;
        // Each token is marked absent before it is read, so one that is skipped below does not
        // show a value from an earlier message.
        if (m->decode) {
            tkn[0] = NOTPRSNT;
            if (kind == MF_TET_STR || kind == MF_TET_STRE)
                tkn[1] = 0;
        }
        trace(MF_TRC_TKN, "mfDecTkns: Msg: %s - Elmt: %s - Tkn: %s", n.msg, n.ie, n.tkn);
        // Such a token exists only if the last kept extension bit was 0. After 0x83 ext is 1 and
        // the token is skipped; after 0x03 it is expected, and an element that has ended is then
        // an error.
        if (flags & MF_TF_EXTOCT) {
            if (g.ext) {  // the previous octet ended its group: the token is not there
                t = next;
                continue;
            }
            if (m->elen == 0) {
                tknFail(m, MFINVPARM, __LINE__, n);
                return MFROK;
            }
        }
        // An exhausted element is normal unless a mandatory token is missing while validating. The
        // walk continues so that the remaining tokens are marked absent too.
        if (m->elen == 0) {
            if (m->validate && (flags & MF_TF_MAND)) {
                tknFail(m, MFINVPARM, __LINE__, n);
                return MFROK;
            }
            t = next;
            continue;
        }
        U8 o = 0;
        // The octet is looked at without being consumed, since several tokens may share it.
        if (!c.exam(m->octIdx, &o)) {
            tknFail(m, MFINVMSG, __LINE__, n);
            return MFROK;
        }
        switch (kind) {
        case MF_TET_BITS: {
            // The width is the bit count rounded up to octets: 12 bits take 2, 24 bits take 3.
            // Widths outside 2 to 4 octets are refused.
            U32 w = (maxLen + 7) / 8;
            if (w < 2 || w > 4 || m->elen < w) {
                tknFail(m, MFINVPARM, __LINE__, n);
                return MFROK;
            }
            U8 b[4] = {0, 0, 0, 0};
            for (U32 i = 0; i < w; i++) {
                c.exam(m->octIdx, &b[i]);
                consume(m);
            }
            U32 v;
            // With bitOff 4 and 12 bits, the octets 0x50 0x34 give 0x5 | 0x340 = 0x345. In the
            // other cases the first octet is the least significant.
            if (w == 2 && bitOff > 0)  // as the encoder places it: from bit `bitOff` of the first
                v = (U32)(b[0] >> bitOff) | ((U32)b[1] << (8 - bitOff));
            else
                v = b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24;
            v &= mask(maxLen);
            tkn[0] = PRSNT_NODEF;  // bit fields are stored in any case
            memcpy(tkn + 4, &v, 4);
            trace(MF_TRC_TKN, "Tkn: %s   Val: 0x%x\n", n.tkn, v);
            break;
        }
        case MF_TET_U8:
        case MF_TET_U8_ENUM:
        case MF_TET_U8_BRA:
        case MF_TET_MSGTYPE: {
            // With bitOff 4 and maxLen 3, the octet 0x95 gives 0x9 and, after the mask, 1.
            U32 v = (U32)(o >> bitOff) & mask(maxLen);
            if (kind == MF_TET_MSGTYPE) {
                // msgType is set before the check because mfMsgRet copies it into the diagnostic
                // of MFUNKMSG.
                m->msgType = (U8)v;
                if (m->validate && chkEnum(v, t, n.msg, n.ie) != 0) {
                    if (!g.rawMsgs)
                        trace(MF_TRC_ERR, "Decode error: %d, Msg %s, IE %s, Tkn %s, Val %ld", MFUNKMSG,
                              n.msg, n.ie, n.tkn, (long)v);
                    mfMsgRet(m, MFUNKMSG, __LINE__);
                    g.tknErr = 1;
                    return MFROK;
                }
                consume(m);
            } else {
                bool took = false;
                // Without one of these flags the octet stays unread and the next token takes its
                // bits from the same one. MF_TF_EXTKEEP also remembers bit 8 for the MF_TF_EXTOCT
                // tokens that follow.
                if (flags & MF_TF_EXTKEEP) {
                    g.ext = o & 0x80 ? 1 : 0;
                    took = true;
                } else if (flags & (MF_TF_EXT | MF_TF_OCT)) {
                    took = true;
                }
                if (took)
                    consume(m);
                // For 0x05 0x11 0x92 with the first octet taken, 0x11 and 0x92 are skipped and the
                // walk stops after 0x92. The end of the element stops it as well.
                if (flags & MF_TF_SKIPEXT) {
                    // to the end of the extension group: up to the octet with bit 8 set
                    bool done = took && (o & 0x80);
                    while (!done && m->elen > 0) {
                        U8 x = 0;
                        c.exam(m->octIdx, &x);
                        consume(m);
                        done = (x & 0x80) != 0;
                    }
                }
                // An unlisted value is only traced and still stored, unlike an unlisted message
                // type, which ends the element.
                if (kind == MF_TET_U8_ENUM && m->validate && chkEnum(v, t, n.msg, n.ie) != 0)
                    trace(MF_TRC_WARN, "Decode ENUM no match: %d, Msg %s, IE %s, Tkn %s, Val %ld\n",
                          0, n.msg, n.ie, n.tkn, (long)v);
            }
            if (m->decode) {
                tkn[0] = PRSNT_NODEF;
                tkn[1] = (U8)v;
            }
            trace(MF_TRC_TKN, "Tkn: %s   Val: 0x%x\n", n.tkn, v);
            // The value just read selects the rows that continue the element; without a match the
            // walk goes on with the row after this one.
            if (kind == MF_TET_U8_BRA) {
                t = chkEnumBra(v, t, n.msg, n.ie);
                continue;
            }
            break;
        }
        case MF_TET_U16:
        case MF_TET_U32: {
            // The most significant octet comes first: 0x12 0x34 gives 0x1234. If the element ends
            // early the value is built from what is there, and if MF_TF_REST covers more than four
            // octets the last four remain.
            U32 w = (flags & MF_TF_REST) ? m->elen : (kind == MF_TET_U16 ? 2 : 4);
            U32 v = 0;
            U8 last = 0;
            for (U32 i = 0; i < w && m->elen > 0; i++) {
                c.exam(m->octIdx, &last);
                v = (v << 8) | last;
                consume(m);
            }
            if (flags & MF_TF_EXTKEEP)
                g.ext = last & 0x80 ? 1 : 0;
            v &= mask(maxLen);
            if (m->decode) {
                tkn[0] = PRSNT_NODEF;
                if (kind == MF_TET_U16) {
                    U16 v16 = (U16)v;
                    memcpy(tkn + 2, &v16, 2);
                } else {
                    memcpy(tkn + 4, &v, 4);
                }
            }
            trace(MF_TRC_TKN, "Tkn: %s   Val: 0x%x\n", n.tkn, v);
            break;
        }
        case MF_TET_STR:
        case MF_TET_STRE: {
            // A string takes whatever is left of the element. The field size applies in any case,
            // the row's lengths and the 132 limit only when validating: 134 octets for MF_TET_STR
            // are refused when validating and stored otherwise.
            U32 len = m->elen, cap = kind == MF_TET_STR ? SI_TKNSTR_LEN : SI_TKNSTRE_LEN;
            // never beyond the value field, validating or not
            bool bad = len > cap ||
                       (m->validate && (len < minLen || len > maxLen ||
                                        (kind == MF_TET_STR && len > 132)));
            if (bad) {
                tknFail(m, MFINVPARM, __LINE__, n);
                return MFROK;
            }
            for (U32 i = 0; i < len; i++) {
                U8 x = 0;
                c.exam(m->octIdx, &x);
                if (m->decode)
                    tkn[4 + i] = x;
                consume(m);
            }
            if (m->decode) {
                tkn[0] = PRSNT_NODEF;
                tkn[1] = (U8)len;
            }
            trace(MF_TRC_TKN, "Tkn: %s   Len: 0x%x\n", n.tkn, len);
            break;
        }
        case MF_TET_U16_SPL: {
            if (flags & MF_TF_EXTKEEP)
                g.ext = o & 0x80 ? 1 : 0;
            U32 v;
            // ext selects the form: one octet masked to minLen bits, or two octets masked to
            // maxLen bits. With bitOff 0, 0x85 and minLen 7 give 5; 0x12 0x34 and maxLen 15 give
            // 0x1234. Without MF_TF_EXTKEEP an earlier token's ext decides.
            if (g.ext) {
                g.shortAci = 1;
                v = (U32)(o >> bitOff) & mask(minLen);
                consume(m);
            } else {
                g.shortAci = 0;
                U8 lo = 0;
                if (m->elen < 2 || !c.exam(m->octIdx + 1, &lo)) {
                    tknFail(m, MFINVPARM, __LINE__, n);
                    return MFROK;
                }
                v = ((U32)o << 8 | lo) & mask(maxLen);
                consume(m);
                consume(m);
            }
            if (m->decode) {
                U16 v16 = (U16)v;
                tkn[0] = PRSNT_NODEF;
                memcpy(tkn + 2, &v16, 2);
            }
            trace(MF_TRC_TKN, "Tkn: %s   Val: 0x%x\n", n.tkn, v);
            break;
        }
        default:
            return MFDBFAULT;
        }
        t = next;
    }
    // Reached after 1024 rows, so rows without an end or branches that lead back to themselves end
    // as a database fault.
    return MFDBFAULT;
}

// An unknown optional parameter that is not kept is recorded (cause 99, its name as diagnostic),
// so the receiver can tell the far end; the decode goes on.
void recUnknown(MfMsgCtl *m, U8 nameOct)
{
    // This bypasses mfMsgRet and its backOut latch, so several unknown parameters of one message
    // each get an entry. Once the entries are full, further ones are dropped.
    if (m->errCnt < 0 || m->errCnt >= MF_NMB_ERR)
        return;
    MfCauseDgn &e = m->ee[m->errCnt++].mfCauseDgn;
    e.eh.pres = PRSNT_NODEF;
    e.causeVal.pres = PRSNT_NODEF;
    e.causeVal.val = MFUNKPARM;
    e.dgnVal.pres = PRSNT_NODEF;
    e.dgnVal.len = 1;
    e.dgnVal.val[0] = nameOct;
}

// Stores an unknown optional parameter as the next extension element.
void storeExt(const Cursor &c, U8 *pdu, U32 lim, U8 nameOct, U32 len)
{
    MfMsgCtl *m = c.m;
    // The lim test keeps this away from a header structure, which has no extension elements.
    if (!g.extElmts || lim < sizeof(SiAllPdus) || m->extElmtIdx >= SI_NMB_EXTELMT) {
        recUnknown(m, nameOct);  // skipped, a ninth one too
        return;
    }
    SiElementExt &e = reinterpret_cast<SiAllPdus *>(pdu)->extElmt[m->extElmtIdx++];
    e.eh.pres = PRSNT_NODEF;
    e.tknExt.pres = PRSNT_NODEF;
    e.tknExt.type = nameOct;
    e.tknExt.len = (U8)len;
    // octIdx still stands on the name octet, with the length after it, so the value starts at
    // octIdx + 2. A length octet is at most 255 and fits the 256-octet field.
    for (U32 i = 0; i < len; i++)
        if (!c.exam(m->octIdx + 2 + i, &e.tknExt.val[i])) {
            mfMsgRet(m, MFINVMSG, __LINE__);
            return;
        }
}

S16 endCheck(MfMsgCtl *m, U32 mndCnt)
{
    // decElmts also stops where the message ends, so a truncated message shows up as a low count:
    // 2 elements of 3 expected give MFINVMSG when validating.
    if (m->validate && m->acMandCnt < mndCnt)
        return mfMsgRet(m, MFINVMSG, __LINE__);
    return MFROK;
}

// The optional part, from its pointer at octIdx.
S16 decOpt(const Cursor &c, U8 *pdu, U32 lim, U32 firstOpt, U32 mndCnt, Names &n)
{
    MfMsgCtl *m = c.m;
    trace(MF_TRC_ELMT, "DecSS7Elmts: Msg: %s Opt", n.msg);
    if (S16 r = endCheck(m, mndCnt))
        return r;
    // A missing pointer or a pointer of 0 means that there is no optional part, which is valid.
    U8 ptr;
    if (!c.exam(m->octIdx, &ptr) || ptr == 0)
        return MFROK;
    // The pointer counts from its own position: 3 at octet 6 puts the first parameter name at
    // octet 9.
    U32 at = (U32)m->octIdx + ptr;
    for (U32 guard = 0; guard < 256; guard++) {
        m->octIdx = (U16)at;
        U8 nm, len;
        if (!c.exam(at, &nm) || nm == 0)
            return MFROK;
        // A parameter at octet 9 with length 4 has its value in octets 11 to 14, so the message
        // needs at least 15 octets.
        if (!c.exam(at + 1, &len) || at + 2 + len > c.end)
            return mfMsgRet(m, MFINVMSG, __LINE__);
        U32 d = firstOpt, found = 0;
        // The name octet is compared with the low 8 bits of the element id. The search stops at
        // the first descriptor that is not optional.
        for (U32 i = 0; i < 256 && rd(d + MF_MED_TYPE) == MF_MEDT_OPT; i++, d += MF_MEDESC_SIZE)
            if ((rd(rd(d + MF_MED_DEF) + MF_ME_ID) & 0xFF) == nm) {
                found = d;
                break;
            }
        U8 *elmt = nullptr;
        U32 off = 0;
        if (found) {
            off = rd(found + MF_MED_OFFSET);
            elmt = off + sizeof(ElmtHdr) <= lim ? pdu + off : nullptr;
            if (elmt == nullptr)
                return mfMsgRet(m, MFDBFAULT, __LINE__);
            // a repeat is kept as unknown (the first optional descriptor excepted)
            if (g.extElmts && elmt[0] != NOTPRSNT && found != firstOpt)
                found = 0;
        }
        if (found) {
            U32 def = rd(found + MF_MED_DEF);
            m->dstElmtDef = def;
            name(rd(def + MF_ME_NAME), n.ie, sizeof n.ie);
            trace(MF_TRC_ELMT, "DecSS7Elmts: Msg: %s OptElmt: %s", n.msg, n.ie);
            m->octIdx = (U16)(at + 2);
            m->elen = len;
            // A short parameter is reported but still decoded. Token faults do not end the loop
            // either, since decTkns returns an error only for a fault in the database.
            if (m->validate && len < rd(def + MF_ME_MINLEN))
                mfMsgRet(m, MFINVPARM, __LINE__);
            if (S16 r = decTkns(c, elmt, lim - off, rd(def + MF_ME_TKNDEF), n))
                return mfMsgRet(m, r, __LINE__);
            // octets the tokens left are skipped: a longer parameter of a later edition
        } else {
            storeExt(c, pdu, lim, nm, len);
        }
        // The next parameter is found from the length octet, not from octIdx, so it does not
        // matter how far the tokens got.
        at += 2 + len;
    }
    return mfMsgRet(m, MFINVMSG, __LINE__);
}

}  // namespace

S16 decElmts(MfMsgCtl *m, U8 *pdu, U32 lim)
{
    if (m->msgDef == 0)
        return MFROK;
    MsgLen len = 0;
    SFndLenMsg(m->mp, &len);
    Cursor c{m, (U32)(len < 0 ? 0 : len)};
    Names n;
    name(rd(m->msgDef + MF_MD_NAME), n.msg, sizeof n.msg);
    n.ie[0] = n.tkn[0] = 0;
    trace(MF_TRC_ELMT, "DecSS7Elmts: Msg: %s", n.msg);
    U32 mndCnt = rd(m->msgDef + MF_MD_MNDCNT);
    U32 d = m->dstElmtDesc;
    for (U32 guard = 0; guard < 512; guard++, d += MF_MEDESC_SIZE) {
        U32 kind = rd(d + MF_MED_TYPE);
        if (kind == MF_MEDT_END)
            return endCheck(m, mndCnt);
        U32 def = rd(d + MF_MED_DEF), off = rd(d + MF_MED_OFFSET);
        // The first optional descriptor hands over the rest of the message, so mandatory
        // descriptors have to come before the optional ones in the list.
        if (kind == MF_MEDT_OPT)
            return decOpt(c, pdu, lim, d, mndCnt, n);
        if (kind != MF_MEDT_FIX && kind != MF_MEDT_VAR)
            return mfMsgRet(m, MFINVMSG, __LINE__);
        if (off + sizeof(ElmtHdr) > lim)
            return mfMsgRet(m, MFDBFAULT, __LINE__);
        U8 *elmt = pdu + off;
        m->dstElmtDef = def;
        name(rd(def + MF_ME_NAME), n.ie, sizeof n.ie);
        U32 tkns = rd(def + MF_ME_TKNDEF);
        if (kind == MF_MEDT_FIX) {
            trace(MF_TRC_ELMT, "DecSS7Elmts: Msg: %s FxdElmt: %s", n.msg, n.ie);
            // A fixed element has no length octet in the message; the database's maxLen is its
            // exact length, and its tokens have to use up all of it.
            U32 el = rd(def + MF_ME_MAXLEN);
            if (el > 255 || m->octIdx + el > c.end)
                return mfMsgRet(m, MFINVMSG, __LINE__);
            m->elen = (U8)el;
            if (S16 r = decTkns(c, elmt, lim - off, tkns, n))
                return mfMsgRet(m, r, __LINE__);
            if (g.tknErr || m->elen != 0)
                return mfMsgRet(m, MFINVMSG, __LINE__);
        } else {
            trace(MF_TRC_ELMT, "DecSS7Elmts: Msg: %s VarElmt: %s", n.msg, n.ie);
            U32 ptrPos = m->octIdx;
            U8 ptr, plen;
            if (!c.exam(ptrPos, &ptr) || ptr == 0 || !c.exam(ptrPos + ptr, &plen))
                return MFINVMSG;
            // A pointer of 2 at octet 5 puts the length octet at 7; with length 3 the contents are
            // octets 8 to 10, and the message needs at least 11 octets.
            U32 lenPos = ptrPos + ptr;
            if (lenPos + 1 + plen > c.end)
                return mfMsgRet(m, MFINVMSG, __LINE__);
            if (plen < rd(def + MF_ME_MINLEN) || plen > rd(def + MF_ME_MAXLEN))
                return mfMsgRet(m, MFINVPARM, __LINE__);
            m->octIdx = (U16)(lenPos + 1);
            m->elen = plen;
            if (S16 r = decTkns(c, elmt, lim - off, tkns, n))
                return mfMsgRet(m, r, __LINE__);
            if (g.tknErr || m->elen != 0)
                return mfMsgRet(m, MFINVPARM, __LINE__);
            // The contents lie away from the pointers, which follow one another, so the walk
            // returns to the octet after this pointer. The next variable element or the optional
            // part has its pointer there.
            m->octIdx = (U16)(ptrPos + 1);
        }
        m->acMandCnt++;
        // A message may end here without a pointer to an optional part; the mandatory count
        // decides whether it is complete.
        if (m->octIdx >= c.end)
            return endCheck(m, mndCnt);
    }
    return mfMsgRet(m, MFINVMSG, __LINE__);
}

}  // namespace mf
