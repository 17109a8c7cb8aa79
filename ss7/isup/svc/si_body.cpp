// Packing and unpacking bodies and extension elements by their descriptions (si_bodytab.cpp).
#include <string.h>

#include "isup/si_body.h"

namespace {

// The record of entry e that travels: its type and offset.
void member(const SiBodyEnt &e, Bool bicc, U32 *rec, U32 *off)
{
    // The rec field of a pair entry is 0, which is also the number of the ElementExt record, so a
    // pair's record type has to come from its kind and never from e.rec.
    switch (e.kind) {
    case SI_BE_PPAIR:
        *rec = bicc ? SI_REC_BiccParmCompInfo : SI_REC_ParmCompInfo;
        *off = bicc ? e.off : e.off2;
        return;
    case SI_BE_MPAIR:
        *rec = bicc ? SI_REC_BiccMsgCompInfo : SI_REC_MsgCompInfo;
        *off = bicc ? e.off : e.off2;
        return;
    default:
        *rec = e.rec;
        *off = e.off;
        return;
    }
}

}  // namespace

// Counts up from err0 because a pair uses two numbers, so i alone does not give the distance. In
// siBodyInitAddress the 28 records before the pair run from 1176 to 1203, the pair reports 1207 or
// 1211, and notifInd goes on at 1212. An i past the end gives the number after the last entry.
extern "C" U16 siBodyErr(const SiBodyDef *d, U32 i, Bool bicc)
{
    // the running number goes on past a pair by both of its numbers
    U32 n = d->err0;
    for (U32 k = 0; k < d->nmbEnts; k++) {
        const SiBodyEnt &e = d->ents[k];
        bool pair = e.kind != SI_BE_REC;
        U32 mine = n;
        if (pair) {
            // errBicc and errOther must be set together: the first selects the fixed numbers here,
            // the second decides where the count resumes. They hold for every pair of the body, so
            // a body with two pairs would report both alike.
            if (d->errBicc != 0)
                mine = bicc ? d->errBicc : d->errOther;
            else
                mine = bicc ? n : n + 1;
        }
        if (k == i)
            return static_cast<U16>(mine);
        n = pair ? (d->errOther != 0 ? d->errOther + 1u : n + 2) : n + 1;
    }
    return static_cast<U16>(n);
}

extern "C" S16 siPkBody(const SiBodyDef *d, const SiAllPdus *pdu, Bool bicc, Buffer *mBuf)
{
    const U8 *base = reinterpret_cast<const U8 *>(pdu);
    // Last entry first, because siPkRec puts each record in front of the earlier ones. pdu must
    // not be null here, unlike in siPkIndBody. After a failure the records already packed stay in
    // the buffer.
    for (U32 i = d->nmbEnts; i > 0; i--) {
        U32 rec, off;
        member(d->ents[i - 1], bicc, &rec, &off);
        S16 r = siPkRec(rec, base + off, mBuf);
        if (r != ROK)
            return r;
    }
    return ROK;
}

// Only the travelling member of a pair is written; the other keeps its old content in pdu. After a
// failure the entries before the failing one are already filled in.
extern "C" S16 siUnpkBody(const SiBodyDef *d, SiAllPdus *pdu, Bool bicc, Buffer *mBuf, U16 *err)
{
    U8 *base = reinterpret_cast<U8 *>(pdu);
    for (U32 i = 0; i < d->nmbEnts; i++) {
        U32 rec, off;
        member(d->ents[i], bicc, &rec, &off);
        S16 r = siUnpkRec(rec, base + off, mBuf);
        if (r != ROK) {
            if (err != nullptr)
                *err = siBodyErr(d, i, bicc);
            return r;
        }
    }
    if (d->endOp != 0)
        base[d->endOp] = 0; // the end marker never travels
    return ROK;
}

extern "C" S16 siPkIndBody(const SiBodyDef *d, const SiAllPdus *pdu, Bool bicc, Buffer *mBuf,
                           U16 errBase, U16 *err)
{
    const U8 *base = reinterpret_cast<const U8 *>(pdu);
    // wire places of the entries: a pair takes two
    U32 places = 0;
    // places drops before each pack, so on failure it is the record's place from 0. For a record,
    // a message pair and a parameter pair it starts at 5; a failing BICC message member leaves 2.
    for (U32 i = 0; i < d->nmbEnts; i++)
        places += d->ents[i].kind == SI_BE_REC ? 1 : 2;
    for (U32 i = d->nmbEnts; i > 0; i--) {
        const SiBodyEnt &e = d->ents[i - 1];
        S16 r = ROK;
        if (e.kind == SI_BE_REC) {
            places--;
            r = siPkRec(e.rec, base != nullptr ? base + e.off : nullptr, mBuf);
        } else {
            // packed in front: the BICC member (second on the wire) first
            bool parm = e.kind == SI_BE_PPAIR;
            U32 recB = parm ? SI_REC_BiccParmCompInfo : SI_REC_BiccMsgCompInfo;
            U32 recO = parm ? SI_REC_ParmCompInfo : SI_REC_MsgCompInfo;
            places--;
            r = siPkRec(recB, bicc && base != nullptr ? base + e.off : nullptr, mBuf);
            if (r == ROK) {
                places--;
                r = siPkRec(recO, !bicc && base != nullptr ? base + e.off2 : nullptr, mBuf);
            }
        }
        if (r != ROK) {
            if (err != nullptr)
                *err = static_cast<U16>(errBase + places);
            return r;
        }
    }
    return ROK;
}

// Needs no variant, since siPkIndBody writes both members of a pair and the one not configured
// reads back as absent.
extern "C" S16 siUnpkIndBody(const SiBodyDef *d, SiAllPdus *pdu, Buffer *mBuf)
{
    U8 *base = reinterpret_cast<U8 *>(pdu);
    for (U32 i = 0; i < d->nmbEnts; i++) {
        const SiBodyEnt &e = d->ents[i];
        S16 r;
        if (e.kind == SI_BE_REC) {
            r = siUnpkRec(e.rec, base + e.off, mBuf);
        } else {
            bool parm = e.kind == SI_BE_PPAIR;
            r = siUnpkRec(parm ? SI_REC_ParmCompInfo : SI_REC_MsgCompInfo, base + e.off2, mBuf);
            if (r == ROK)
                r = siUnpkRec(parm ? SI_REC_BiccParmCompInfo : SI_REC_BiccMsgCompInfo,
                              base + e.off, mBuf);
        }
        if (r != ROK)
            return r;
    }
    if (d->endOp != 0)
        base[d->endOp] = 0;
    return ROK;
}

// The elements follow the body on the wire, so they have to be packed before it.
extern "C" S16 siPkExtElmts(const SiAllPdus *pdu, Buffer *mBuf)
{
    for (U32 i = SI_NMB_EXTELMT; i > 0; i--) {
        S16 r = siPkElementExt(pdu != nullptr ? &pdu->extElmt[i - 1] : nullptr, mBuf);
        if (r != ROK)
            return r;
    }
    return ROK;
}

extern "C" S16 siUnpkExtElmts(SiAllPdus *pdu, Buffer *mBuf, Bool allowed, Bool *notCfg)
{
    if (notCfg != nullptr)
        *notCfg = 0;
    for (U32 i = 0; i < SI_NMB_EXTELMT; i++) {
        S16 r = siUnpkElementExt(&pdu->extElmt[i], mBuf);
        if (r != ROK)
            return r;
        // The refused element is already off the buffer and stored in pdu. notCfg, cleared at the
        // start, tells this RFAILED from one that siUnpkElementExt returns.
        if (pdu->extElmt[i].eh.pres != 0 && !allowed) {
            if (notCfg != nullptr)
                *notCfg = 1;
            return RFAILED;
        }
    }
    return ROK;
}
