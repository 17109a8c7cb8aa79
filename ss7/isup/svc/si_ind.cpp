// The indications' and confirms' fixed fields and bodies: one layout per event.
#include "isup/si_ind.h"

namespace {

constexpr U8 SU = SI_RF_SPID, UI = SI_RF_SUINST, PI = SI_RF_SPINST, CI = SI_RF_CIRCUIT,
             EV = SI_RF_EVNT, GL = SI_RF_GLOBAL;

// Each list of fields is in buffer order: siPkIndFixed packs it from last to first and siUnpkInd
// reads it from first to last. The four numbers after the name are the error codes of the first
// field, the event type, the extension elements and the body. A zero for the event type makes
// siPkIndFixed derive that code from the field's place.
const SiIndDef kInds[] = {
    {SI_IND_BNDCFM, 1, {SU}, "BndCfm", 2563, 0, 0, 0, 1239, 0},
    {SI_IND_CONCFM, 4, {SU, UI, PI, CI}, "ConCfm", 2508, 0, 2469, 2471, 2528, 1478},
    {SI_IND_CONIND, 4, {SU, UI, PI, CI}, "ConInd", 2702, 0, 2620, 2622, 2722, 1535},
    {SI_IND_DATIND, 5, {SU, UI, PI, CI, EV}, "DatInd", 2788, 2779, 2767, 2771, 2808, 1568},
    {SI_IND_RAWIND, 4, {SU, UI, PI, CI}, "RawInd", 3440, 0, 0, 3433, 3460, 1826},
    {SI_IND_RESMIND, 4, {SU, UI, PI, CI}, "ResmInd", 3106, 0, 3098, 3100, 3126, 1729},
    {SI_IND_SUSPIND, 4, {SU, UI, PI, CI}, "SuspInd", 3371, 0, 3363, 3365, 3391, 1795},
    {SI_IND_CNSTIND, 5, {SU, UI, PI, CI, EV}, "CnStInd", 2405, 791, 2398, 561, 2425, 1446},
    {SI_IND_RELCFM, 4, {SU, UI, PI, CI}, "RelCfm", 2935, 0, 2928, 2930, 2955, 1665},
    {SI_IND_RELIND, 4, {SU, UI, PI, CI}, "RelInd", 3034, 0, 2999, 3001, 3054, 1697},
    {SI_IND_FACIND, 5, {SU, UI, PI, CI, EV}, "FacInd", 2864, 908, 2853, 824, 2884, 1633},
    {SI_IND_STAIND, 6, {SU, UI, PI, CI, GL, EV}, "StaInd", 3296, 0, 3172, 3179, 3319, 1763},
    {SI_IND_CONGIND, 0, {}, "CongInd", 2329, 0, 0, 0, 2352, 1413},
};

S16 pkFld(U8 kind, const SiReqHdr &h, Buffer *m)
{
    switch (kind) {
    case SI_RF_SPID:
        return SPkS16(h.spId, m);
    case SI_RF_SUINST:
        return SPkU32(h.suInstId, m);
    case SI_RF_SPINST:
        return SPkU32(h.spInstId, m);
    case SI_RF_CIRCUIT:
        return SPkU32(h.circuit, m);
    case SI_RF_EVNT:
        return SPkU8(h.evntType, m);
    case SI_RF_GLOBAL:
        return SPkU8(h.globalFlg, m);
    default:
        return RFAILED;
    }
}

S16 unpkFld(U8 kind, SiReqHdr *h, Buffer *m)
{
    switch (kind) {
    case SI_RF_SPID:
        return SUnpkS16(&h->spId, m);
    case SI_RF_SUINST:
        return SUnpkU32(&h->suInstId, m);
    case SI_RF_SPINST:
        return SUnpkU32(&h->spInstId, m);
    case SI_RF_CIRCUIT:
        return SUnpkU32(&h->circuit, m);
    case SI_RF_EVNT:
        return SUnpkU8(&h->evntType, m);
    case SI_RF_GLOBAL:
        return SUnpkU8(&h->globalFlg, m);
    default:
        return RFAILED;
    }
}

}  // namespace

// Returns a pointer into the static table, so callers must not free it. An event without a row
// gives null, which the functions below turn into RFAILED before they touch the buffer.
extern "C" const SiIndDef *siIndDef(U8 event)
{
    for (const SiIndDef &d : kInds)
        if (d.event == event)
            return &d;
    return nullptr;
}

// Must run before siPkIndFixed on the same buffer: packing goes in front, and siUnpkInd expects
// the fixed fields ahead of the body. An unknown event leaves err unset.
extern "C" S16 siPkIndBodyAll(U8 event, U8 evntType, const SiAllPdus *pdu, Bool bicc,
                              Buffer *mBuf, U16 *err)
{
    const SiIndDef *d = siIndDef(event);
    if (d == nullptr)
        return RFAILED;
    S16 r = ROK;
    if (event == SI_IND_RAWIND) {
        // A null pdu counts as length 0, so just the length field is packed.
        const SiRawPdu *raw = pdu != nullptr ? &pdu->m.rawPdu : nullptr;
        U16 len = raw != nullptr ? raw->length : 0;
        if (len > SI_RAWPDU_LEN) {
            *err = SI_ERR_RAWIND_LEN;
            return RFAILED;
        }
        // Last octet first, then the length, so the buffer reads length, data[0], data[1] and so
        // on.
        for (U32 i = len; i > 0 && r == ROK; i--)
            if ((r = SPkU8(raw->data[i - 1], mBuf)) != ROK)
                *err = d->errBody;
        if (r == ROK && (r = SPkU16(len, mBuf)) != ROK)
            *err = SI_ERR_RAWIND_LEN;
        return r;
    }
    const SiBodyDef *b = siIndBody(event, evntType);
    if (b == nullptr)
        return ROK; // the bind confirm and congestion indication have no body
    // The extension elements go in before the body and so end up behind it, where siUnpkInd reads
    // them last.
    if ((r = siPkExtElmts(pdu, mBuf)) != ROK) {
        *err = d->errExt;
        return r;
    }
    return siPkIndBody(b, pdu, bicc, mBuf, d->errBody, err);
}

extern "C" S16 siPkIndFixed(U8 event, const SiReqHdr *hdr, Buffer *mBuf, U16 *err)
{
    const SiIndDef *d = siIndDef(event);
    if (d == nullptr)
        return RFAILED;
    S16 r = ROK;
    if (event == SI_IND_CONGIND) {
        // the common layout with zeros, then spId, suId and the level
        U16 n = 2335;
        r = SPkU8(hdr->evntType, mBuf);
        if (r == ROK && (r = SPkU16(static_cast<U16>(hdr->spId), mBuf)) != ROK)
            n = 2334;
        if (r == ROK && (r = SPkU16(static_cast<U16>(hdr->spInstId), mBuf)) != ROK)
            n = 2333;
        for (U32 i = 0; i < 3 && r == ROK; i++)
            if ((r = SPkU32(0, mBuf)) != ROK)
                n = static_cast<U16>(2332 - i);
        if (r == ROK && (r = SPkS16(0, mBuf)) != ROK)
            n = 2329;
        if (r != ROK)
            *err = n;
        return r;
    }
    // The zero words are packed before spId and so follow it in the buffer. Their failures give
    // 2566, 2565 and 2564; spId itself gives 2563.
    if (event == SI_IND_BNDCFM)
        for (U32 i = 0; i < 3 && r == ROK; i++)
            if ((r = SPkU32(0, mBuf)) != ROK)
                *err = static_cast<U16>(d->errFld0 + 3 - i);
    // i - 1 is the field's place in the row: a failing circuit in DatInd gives 2788 + 3 = 2791,
    // its event type 2779. StaInd has no separate event code, so its sixth field gives 3296 + 5 =
    // 3301.
    for (U32 i = d->nmbFlds; i > 0 && r == ROK; i--)
        if ((r = pkFld(d->flds[i - 1], *hdr, mBuf)) != ROK)
            *err = d->flds[i - 1] == SI_RF_EVNT && d->errEvnt != 0
                       ? d->errEvnt
                       : static_cast<U16>(d->errFld0 + i - 1);
    return r;
}

extern "C" S16 siUnpkInd(U8 event, Buffer *mBuf, SiReqHdr *hdr, SiAllPdus *pdu)
{
    const SiIndDef *d = siIndDef(event);
    if (d == nullptr)
        return RFAILED;
    S16 r = ROK;
    U32 zero;
    if (event == SI_IND_CONGIND) {
        S16 z;
        U16 sp, su;
        U8 lvl;
        if ((r = SUnpkS16(&z, mBuf)) != ROK)
            return r;
        for (U32 i = 0; i < 3; i++)
            if ((r = SUnpkU32(&zero, mBuf)) != ROK)
                return r;
        if ((r = SUnpkU16(&sp, mBuf)) != ROK || (r = SUnpkU16(&su, mBuf)) != ROK ||
            (r = SUnpkU8(&lvl, mBuf)) != ROK)
            return r;
        // Mirrors siPkIndFixed: the first U16 belongs to spInstId and the second to spId.
        hdr->spId = static_cast<S16>(su);
        hdr->spInstId = sp;
        hdr->evntType = lvl;
        return ROK;
    }
    for (U32 i = 0; i < d->nmbFlds && r == ROK; i++)
        r = unpkFld(d->flds[i], hdr, mBuf);
    // A failed field also leaves here, with the loop skipped because r is no longer ROK.
    if (r != ROK || event == SI_IND_BNDCFM) {
        for (U32 i = 0; i < 3 && r == ROK; i++)
            r = SUnpkU32(&zero, mBuf);
        return r;
    }
    if (event == SI_IND_RAWIND) {
        SiRawPdu &raw = pdu->m.rawPdu;
        if ((r = SUnpkU16(&raw.length, mBuf)) != ROK)
            return r;
        // Refused before a data octet is stored, though raw.length already holds the refused
        // value.
        if (raw.length > SI_RAWPDU_LEN)
            return RFAILED;
        for (U32 i = 0; i < raw.length && r == ROK; i++)
            r = SUnpkU8(&raw.data[i], mBuf);
        return r;
    }
    // The body is looked up with hdr->evntType, so the fixed fields must be unpacked first. For a
    // row without EV that value is whatever the caller left there.
    if ((r = siUnpkIndBody(siIndBody(event, hdr->evntType), pdu, mBuf)) != ROK)
        return r;
    return siUnpkExtElmts(pdu, mBuf, 1, nullptr);
}
