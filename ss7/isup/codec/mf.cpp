// The codec's entry points: control-record set-up, the header and message calls, error recording
// and the initialisation of elements and message structures.
#include <string.h>

#include "mf_int.h"

using namespace mf;

namespace mf {

// Tokens of one element in a mode (branch lists included, a few levels deep).
S16 initTkns(const U8 *src, U8 *dst, U32 lim, U32 tknDef, U8 mode, int depth)
{
    // Walks the token rows from tknDef to a row of type 0. A table without that end row runs out
    // after 1024 rows and gives MFDBFAULT instead of looping; tokens handled up to then keep their
    // new state.
    U32 t = tknDef;
    for (U32 guard = 0; guard < 1024; guard++, t += MF_TKNDEF_SIZE) {
        U32 kind = rd(t + MF_TD_TYPE);
        if (kind == 0)
            return MFROK;
        if (kind == MF_TET_U16_SPL)
            continue;  // left as it is
        // An unknown kind has size 0, and lim is the room from dst to the end of what may be
        // written, so a bad kind or offset in the database is refused before its token is touched.
        U32 size = tknSize(kind), off = rd(t + MF_TD_TKNOFF);
        if (size == 0 || off + size > lim)
            return MFDBFAULT;
        U8 *d = dst + off;
        bool str = kind == MF_TET_STR || kind == MF_TET_STRE;
        U32 cap = kind == MF_TET_STR ? SI_TKNSTR_LEN : SI_TKNSTRE_LEN;
        if (mode == MF_COPY) {
            if (str) {  // the header and the value octets in use: never beyond a short record
                // A length octet larger than the value field is cut, and d[1] is rewritten after
                // the copy to match: 200 in an MF_TET_STR token copies 136 value octets and stores
                // 136.
                U32 len = src[off + 1] > cap ? cap : src[off + 1];
                memcpy(d, src + off, 4 + len);
                d[1] = (U8)len;
            } else {
                memcpy(d, src + off, size);
            }
        } else if (mode == MF_DEFAULT) {
            // For a string the default is the handle of a text, and 0 means there is none, which
            // leaves the token absent. For a number it is the value itself, stored at the offset
            // val has in that token type.
            U32 def = rd(t + MF_TD_DEF);
            if (str) {
                char text[SI_TKNSTRE_LEN + 1];
                name(def, text, sizeof text);
                U32 len = def != 0 ? (U32)strlen(text) : 0;
                if (len > cap)
                    len = cap;
                d[0] = def != 0 ? PRSNT_DEF : NOTPRSNT;
                d[1] = (U8)len;
                memcpy(d + 4, text, len);
            } else {
                d[0] = PRSNT_DEF;
                if (kind == MF_TET_U16) {
                    U16 v = (U16)def;
                    memcpy(d + 2, &v, 2);
                } else if (kind == MF_TET_U32 || kind == MF_TET_BITS) {
                    memcpy(d + 4, &def, 4);
                } else {
                    d[1] = (U8)def;
                }
            }
        } else {
            // Clearing drops presence and string length but leaves the old value octets, so a
            // reader has to test pres before using val.
            d[0] = NOTPRSNT;
            if (str)
                d[1] = 0;
        }
        // Which branch a message will take is not known here, so the rows of the listed branches
        // are initialised too. The depth limit ends the recursion for a database whose branches
        // lead back to themselves.
        if (kind == MF_TET_U8_BRA && depth < 4) {
            U32 list = rd(t + MF_TD_ELIST);
            for (U32 i = 0; list != 0 && i < 256; i++, list += MF_ENUMBRA_SIZE) {
                U32 b = rd(list + MF_EB_TKNDEF);
                if (b == 0)
                    break;
                if (S16 r = initTkns(src, dst, lim, b, mode, depth + 1))
                    return r;
            }
        }
    }
    return MFDBFAULT;
}

}  // namespace mf

namespace {

void clearErr(MfErrEnt &e)
{
    // The value octets and the diagnostic keep their old contents; the presence octets of the
    // element and of causeVal mark the entry as empty.
    e.tknIdx = 0xFF;
    e.elmtIdx = 0xFF;
    e.elmtId = 0xFF;
    e.mfCauseDgn.eh.pres = NOTPRSNT;
    e.mfCauseDgn.causeVal.pres = NOTPRSNT;
}

U32 row(const MfMsgCtl *m, U32 type)
{
    // 0 stands for "no row", both for a control record without a database and for a type past the
    // table, so msgDef has to be tested before a walk.
    if (m->cfgp == nullptr || m->cfgp->pduDefs == 0 || type >= MF_NMB_MSGDEF)
        return 0;
    return m->cfgp->pduDefs + type * MF_MSGDEF_SIZE;
}

// A header's walk starts after what the buffer holds, on the header row (type 0); its element
// list (0 for a database without one).
U32 hdrStart(MfMsgCtl *m, U8 dir)
{
    // The reset has to come first: it zeroes msgDef and octIdx, which would undo the set-up below,
    // and it releases backOut so that errors of this message are recorded again.
    mfReinitMsgCtl(m);
    MsgLen len = 0;
    SFndLenMsg(m->mp, &len);
    m->baseIdx = len;
    m->dir = dir;
    m->msgDef = row(m, 0);
    return rd(m->msgDef + MF_MD_MELP);
}

// The row of the message the header names, with its priority and index; its element list.
U32 hdrMsgRow(MfMsgCtl *m, const void *hdr)
{
    // A type past the table leaves msgDef at 0, and decElmts then returns MFROK without decoding
    // anything.
    m->msgType = static_cast<const SiPduHdr *>(hdr)->msgType.val;
    m->msgDef = row(m, m->msgType);
    m->msgPri = (U8)rd(m->msgDef + MF_MD_PRI);
    m->msgIdx = (U8)rd(m->msgDef + MF_MD_IDX);
    return rd(m->msgDef + MF_MD_MELP);
}

U32 initElmtOne(const U8 *src, U8 *dst, U32 lim, U32 def, U8 mode)
{
    // Outside MF_CLEAR the mode itself becomes the element's presence octet, so the mode codes and
    // the presence values cannot be renumbered independently.
    dst[0] = mode == MF_CLEAR ? NOTPRSNT : mode;
    return initTkns(src, dst, lim, rd(def + MF_ME_TKNDEF), mode, 0);
}

void clearExt(U8 *pdu)
{
    SiElementExt *ext = reinterpret_cast<SiAllPdus *>(pdu)->extElmt;
    for (U32 i = 0; i < SI_NMB_EXTELMT; i++) {
        ext[i].eh.pres = NOTPRSNT;
        ext[i].tknExt.pres = NOTPRSNT;
        ext[i].tknExt.len = 0;
    }
}

}  // namespace

extern "C" S16 mfInit(void)
{
    g.octet = 0;
    g.backOut = 0;
    g.initFlag = 1;
    return MFROK;
}

extern "C" S16 mfInitProf(MfCfgProf *prof)
{
    if (!g.initFlag)
        mfInit();
    return MFROK;
}

extern "C" S16 mfInitMsgCtl(MfMsgCtl *m)
{
    g.backOut = 0;
    m->errCnt = 0;
    m->octIdx = 0;
    m->msgDef = 0;
    m->mode = MF_CLEAR;
    m->swtch = 0;
    m->flags = 0;
    m->msgIdx = 0xFF;
    m->msgType = 0xFF;
    // mfInitElmt refuses a source unless it copies, so srcPdu is null and mode MF_CLEAR before the
    // loop clears the error records through the built-in definition. dstPdu ends up on the last
    // record and has to be set again before a decode.
    m->srcPdu = nullptr;
    m->srcElmtDef = mfMeCauseDgn;
    for (U32 i = 0; i < MF_NMB_ERR; i++) {
        m->ee[i].elmtId = 0xFF;
        m->ee[i].elmtIdx = 0xFF;
        m->ee[i].tknIdx = 0xFF;
        m->dstPdu = &m->ee[i].mfCauseDgn;
        mfInitElmt(m);
    }
    return MFROK;
}

extern "C" S16 mfReinitMsgCtl(MfMsgCtl *m)
{
    g.backOut = 0;
    if (m == nullptr)
        return MFROK;
    // Mode, switch, flags, database binding and the PDU pointers survive, so a header call can
    // reset the record without losing its set-up.
    m->octIdx = 0;
    m->msgDef = 0;
    m->errCnt = 0;
    m->msgIdx = 0xFF;
    m->msgType = 0xFF;
    for (U32 i = 0; i < MF_NMB_ERR; i++)
        clearErr(m->ee[i]);
    return MFROK;
}

extern "C" S16 mfMsgRet(MfMsgCtl *m, S16 err, U16 line)
{
    if (err == MFROK)
        return MFROK;
    // The first error wins: while the failure passes up through callers that also report, their
    // codes are returned but not recorded. The latch stays set until the control record is
    // initialised or reset.
    if (g.backOut)
        return err;
    g.backOut = 1;
    m->line = line;
    // recUnknown may already have filled the entries; the error then overwrites the last one
    // rather than being lost.
    MfErrEnt &e = m->ee[m->errCnt < MF_NMB_ERR ? (m->errCnt < 0 ? 0 : m->errCnt) : MF_NMB_ERR - 1];
    e.mfCauseDgn.eh.pres = PRSNT_NODEF;
    e.mfCauseDgn.causeVal.pres = PRSNT_NODEF;
    e.mfCauseDgn.causeVal.val = (U8)err;
    e.mfCauseDgn.dgnVal.pres = NOTPRSNT;
    e.mfCauseDgn.dgnVal.len = 0;
    // The diagnostic depends on the cause: the message type for MFUNKMSG, none for MFINVMSG,
    // otherwise the entry's elmtId, which a reset sets to 0xFF.
    if (err == MFUNKMSG) {
        e.mfCauseDgn.dgnVal.pres = PRSNT_NODEF;
        e.mfCauseDgn.dgnVal.len = 1;
        e.mfCauseDgn.dgnVal.val[0] = m->msgType;
    } else if (err != MFINVMSG) {
        e.mfCauseDgn.dgnVal.pres = PRSNT_NODEF;
        e.mfCauseDgn.dgnVal.len = 1;
        e.mfCauseDgn.dgnVal.val[0] = (U8)e.elmtId;
    }
    if (m->errCnt < 127)
        m->errCnt++;
    return err;
}

extern "C" S16 mfEncPduHdr(MfMsgCtl *m)
{
    m->srcElmtDesc = hdrStart(m, 1);
    g.octet = 0;
    if (m->msgDef == 0 || m->srcElmtDesc == 0)
        return mfMsgRet(m, MFDBFAULT, __LINE__);
    S16 r = encElmts(m, static_cast<U8 *>(m->srcPdu), sizeof(SiPduHdr));
    if (r != MFROK)
        return r;
    // From here srcElmtDesc is the body's list instead of the header's; mfEncPdu starts from it,
    // so the header call has to come first.
    m->srcElmtDesc = hdrMsgRow(m, m->srcPdu);
    return MFROK;
}

extern "C" S16 mfEncPdu(MfMsgCtl *m)
{
    m->dir = 1;
    m->decode = 0;
    m->srcElmtDef = rd(m->srcElmtDesc + MF_MED_DEF);
    return encElmts(m, static_cast<U8 *>(m->srcPdu), sizeof(SiAllPdus));
}

extern "C" S16 mfDecPduHdr(MfMsgCtl *m)
{
    m->dstElmtDesc = hdrStart(m, 0);
    if (m->msgDef == 0 || m->dstElmtDesc == 0)
        return mfMsgRet(m, MFDBFAULT, __LINE__);
    S16 r = decElmts(m, static_cast<U8 *>(m->dstPdu), sizeof(SiPduHdr));
    if (r != MFROK) {
        m->msgDef = 0;
        return r;
    }
    m->dstElmtDesc = hdrMsgRow(m, m->dstPdu);
    return MFROK;
}

extern "C" S16 mfDecPdu(MfMsgCtl *m)
{
    U8 *pdu = static_cast<U8 *>(m->dstPdu);
    m->dstElmtDef = rd(m->dstElmtDesc + MF_MED_DEF);
    m->dir = 0;
    // The header's elements raised acMandCnt too; it restarts here so that the mandatory check
    // counts the body's elements alone.
    m->extElmtIdx = 0;
    m->acMandCnt = 0;
    U32 d = m->dstElmtDesc;
    // Decoding touches just the elements that arrive, and decOpt takes a set presence octet as a
    // sign of a repeated parameter, so leftovers of an earlier message must go first.
    for (U32 i = 0; d != 0 && i < 512 && rd(d + MF_MED_TYPE) != MF_MEDT_END; i++, d += MF_MEDESC_SIZE) {
        U32 off = rd(d + MF_MED_OFFSET);
        if (off + sizeof(ElmtHdr) <= sizeof(SiAllPdus))
            pdu[off] = NOTPRSNT;
    }
    clearExt(pdu);
    return decElmts(m, pdu, sizeof(SiAllPdus));
}

extern "C" S16 mfInitElmt(MfMsgCtl *m)
{
    // Source and mode have to agree: a copy needs srcPdu, and the other modes need it null.
    if ((m->srcPdu != nullptr && m->mode != MF_COPY) || (m->mode == MF_COPY && m->srcPdu == nullptr) ||
        m->srcElmtDef == 0 || m->dstPdu == nullptr)
        return MFDBFAULT;
    return initElmtOne(static_cast<const U8 *>(m->srcPdu), static_cast<U8 *>(m->dstPdu), kElmtLim,
                       m->srcElmtDef, m->mode);
}

extern "C" S16 mfInitPdu(MfMsgCtl *m)
{
    U8 mode = m->mode;
    if (mode != MF_CLEAR && mode != MF_COPY && mode != MF_DEFAULT)
        return MFDBFAULT;
    U8 *dst = static_cast<U8 *>(m->dstPdu);
    const U8 *src = static_cast<const U8 *>(m->srcPdu);
    U32 drow = row(m, m->dmsgIdx), srow = row(m, m->smsgIdx);
    if (dst == nullptr || drow == 0 || (mode == MF_COPY && (src == nullptr || srow == 0)))
        return MFDBFAULT;
    char nm[32];
    U32 d = rd(drow + MF_MD_MELP);
    for (U32 i = 0; d != 0 && i < 512; i++, d += MF_MEDESC_SIZE) {
        U32 kind = rd(d + MF_MED_TYPE);
        if (kind == MF_MEDT_END)
            break;
        U32 def = rd(d + MF_MED_DEF), off = rd(d + MF_MED_OFFSET);
        if (off + sizeof(ElmtHdr) > sizeof(SiAllPdus))
            return MFDBFAULT;
        U32 lim = sizeof(SiAllPdus) - off;
        name(rd(def + MF_ME_NAME), nm, sizeof nm);
        S16 r = MFROK;
        // In default mode the optional elements are made absent; their defaults are not applied.
        if (mode == MF_CLEAR || (mode == MF_DEFAULT && kind == MF_MEDT_OPT)) {
            trace(MF_TRC_ELMT, "initializing IE %s to NOTPRSNT", nm);
            r = initElmtOne(nullptr, dst + off, lim, def, MF_CLEAR);
        } else if (mode == MF_DEFAULT) {
            trace(MF_TRC_ELMT, "Initializing tokens for IE %s, dst = %s\n", nm, nm);
            r = initElmtOne(nullptr, dst + off, lim, def, MF_DEFAULT);
        } else {
            trace(MF_TRC_ELMT, "dest IE %s\n", nm);
            // Elements are paired by id because two message types may hold the same parameter at
            // different offsets. The walk follows the destination's list, so an element known to
            // the source alone is dropped.
            U32 id = rd(def + MF_ME_ID), s = rd(srow + MF_MD_MELP), soff = 0;
            bool found = false;
            for (U32 j = 0; s != 0 && j < 512 && rd(s + MF_MED_TYPE) != MF_MEDT_END; j++, s += MF_MEDESC_SIZE)
                if (rd(rd(s + MF_MED_DEF) + MF_ME_ID) == id) {
                    soff = rd(s + MF_MED_OFFSET);
                    found = soff + sizeof(ElmtHdr) <= sizeof(SiAllPdus);
                    break;
                }
            if (!found) {
                trace(MF_TRC_ELMT, "no match for dest IE %s", nm);
                r = initElmtOne(nullptr, dst + off, lim, def, MF_CLEAR);
            } else if (src[soff] == NOTPRSNT) {
                trace(MF_TRC_ELMT, "IE %s not Present", nm);
                r = initElmtOne(nullptr, dst + off, lim, def, MF_CLEAR);
            } else {
                trace(MF_TRC_ELMT, "Found match for source IE %s!", nm);
                U32 slim = sizeof(SiAllPdus) - soff;
                // The same token offsets address both sides, so the smaller room counts: with 400
                // octets left in the destination and 300 in the source, the limit is 300.
                r = initElmtOne(src + soff, dst + off, lim < slim ? lim : slim, def, MF_COPY);
            }
        }
        if (r)
            return r;
    }
    // The descriptors do not cover the extension elements. They are cleared in copy mode as well,
    // so a copy does not carry them over.
    clearExt(dst);
    return MFROK;
}
