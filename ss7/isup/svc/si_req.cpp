// The requests' fixed fields and bodies: one layout per request event.
#include "isup/si_req.h"

namespace {

constexpr U8 SP = SI_RF_SPID, SU = SI_RF_SUINST, PI = SI_RF_SPINST, CS = SI_RF_CIRSEL,
             CI = SI_RF_CIRCUIT, EV = SI_RF_EVNT, GL = SI_RF_GLOBAL;

// Fields are listed in wire order, and both packing and unpacking loop on the count before them,
// so the two must agree. The numbers after the list are the error of the first field, a separate
// error for the event type field or 0, the error for a bad extension element and the error for one
// that is not allowed. A 0 in the last place lets siUnpkReq accept extension elements whatever
// extAllowed says; the raw request never gets that far.
const SiReqDef kReqs[] = {
    {SI_UI_CONREQ, 5, {SP, SU, PI, CS, CI}, 1171, 0, 1254, 1262},
    {SI_UI_CONRSP, 4, {SP, SU, PI, CI}, 1308, 0, 1349, 1357},
    {SI_UI_DATREQ, 5, {SP, SU, PI, CI, EV}, 1405, 0, 1424, 1432},
    {SI_UI_RAWREQ, 5, {SP, SU, PI, CS, CI}, 1861, 0, 0, 0},
    {SI_UI_RESMREQ, 4, {SP, SU, PI, CI}, 1676, 0, 1684, 1692},
    {SI_UI_SUSPREQ, 4, {SP, SU, PI, CI}, 1811, 0, 1817, 0}, // takes extension elements always
    {SI_UI_CNSTREQ, 5, {SP, SU, PI, CI, EV}, 1103, 215, 1117, 1125},
    {SI_UI_RELREQ, 4, {SP, SU, PI, CI}, 1545, 0, 1553, 1561},
    {SI_UI_RELRSP, 4, {SP, SU, PI, CI}, 1611, 0, 1618, 1626},
    {SI_UI_FACREQ, 5, {SP, SU, PI, CI, EV}, 1479, 444, 1487, 1495},
    {SI_UI_STATREQ, 6, {SP, SU, PI, CI, GL, EV}, 1744, 647, 1753, 1761},
};

// Errors are numbered consecutively by field position unless the event type has its own number.
// For SI_UI_CNSTREQ a failure at i = 3 gives 1103 + 3 = 1106, but i = 4 is the event type and
// gives 215. SI_UI_DATREQ has 0 there, so its event type gives 1405 + 4 = 1409.
U16 fldErr(const SiReqDef &d, U32 i)
{
    return d.flds[i] == SI_RF_EVNT && d.errEvnt != 0 ? d.errEvnt : static_cast<U16>(d.errFld0 + i);
}

S16 pkFld(U8 kind, const SiReqHdr &h, Buffer *m)
{
    switch (kind) {
    case SI_RF_SPID:
        return SPkS16(h.spId, m);
    case SI_RF_SUINST:
        return SPkU32(h.suInstId, m);
    case SI_RF_SPINST:
        return SPkU32(h.spInstId, m);
    case SI_RF_CIRSEL:
        return SPkU8(h.cirSelFlg, m);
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

// The widths here must match pkFld kind by kind, or every later field is read from the wrong
// octet.
S16 unpkFld(U8 kind, SiReqHdr *h, Buffer *m)
{
    switch (kind) {
    case SI_RF_SPID:
        return SUnpkS16(&h->spId, m);
    case SI_RF_SUINST:
        return SUnpkU32(&h->suInstId, m);
    case SI_RF_SPINST:
        return SUnpkU32(&h->spInstId, m);
    case SI_RF_CIRSEL:
        return SUnpkU8(&h->cirSelFlg, m);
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

extern "C" const SiReqDef *siReqDef(U8 event)
{
    for (const SiReqDef &d : kReqs)
        if (d.event == event)
            return &d;
    return nullptr;
}

// For data, connection status, facility and status requests the body depends on evntType, so a
// reader must have unpacked the fixed fields first. The other events ignore evntType. The raw
// request has no body description and gets nullptr like an unknown event.
extern "C" const SiBodyDef *siReqBody(U8 event, U8 evntType)
{
    switch (event) {
    case SI_UI_CONREQ:
        return &siBodyInitAddress;
    case SI_UI_CONRSP:
        return &siBodyAnswer;
    case SI_UI_DATREQ:
        return evntType == 0 ? &siBodyPassAlong : &siBodyUsr2Usr;
    case SI_UI_RESMREQ:
        return &siBodyResume;
    case SI_UI_SUSPREQ:
        return &siBodySuspend;
    case SI_UI_CNSTREQ:
        return siBodyCnSt(evntType);
    case SI_UI_RELREQ:
        return &siBodyRelease;
    case SI_UI_RELRSP:
        return &siBodyRelRsp;
    case SI_UI_FACREQ:
        return siBodyFac(evntType);
    case SI_UI_STATREQ:
        return siBodySta(evntType);
    default:
        return nullptr;
    }
}

extern "C" S16 siPkBndReq(SuId suId, SpId spId, Buffer *mBuf)
{
    S16 r = SPkS16(spId, mBuf); // prepended: suId ends up first
    return r == ROK ? SPkS16(suId, mBuf) : r;
}

// Each pack call puts its octets in front of the earlier ones, so the request is built from its
// end: extension elements, body, then fixed fields. A failure stops the work but does not take
// back octets already packed.
extern "C" S16 siPkReq(U8 event, const SiReqHdr *hdr, const SiAllPdus *pdu, Bool bicc,
                       Buffer *mBuf)
{
    const SiReqDef *d = siReqDef(event);
    if (d == nullptr || hdr == nullptr || pdu == nullptr)
        return RFAILED;
    S16 r = ROK;
    if (event == SI_UI_RAWREQ) {
        const SiRawPdu &raw = pdu->m.rawPdu;
        // Checked before packing starts, so data is not read past its end.
        if (raw.length > SI_RAWPDU_LEN)
            return RFAILED;
        if ((r = SPkU8(hdr->newState, mBuf)) != ROK)
            return r;
        // Going down from the last octet leaves data[0] in front. With data 1, 0, 3 and newState 4
        // the wire reads 0, 3, 1, 0, 3, 4, the first two octets being the length.
        for (U32 i = raw.length; i > 0 && r == ROK; i--)
            r = SPkU8(raw.data[i - 1], mBuf);
        if (r == ROK)
            r = SPkU16(raw.length, mBuf);
    } else {
        r = siPkExtElmts(pdu, mBuf);
        if (r == ROK)
            r = siPkBody(siReqBody(event, hdr->evntType), pdu, bicc, mBuf);
    }
    for (U32 i = d->nmbFlds; i > 0 && r == ROK; i--)
        r = pkFld(d->flds[i - 1], *hdr, mBuf);
    return r;
}

// Reads from the front in the reverse of siPkReq's order. hdr and pdu must be valid, while err and
// notCfg may be null. An unknown event returns RFAILED with err 0.
extern "C" S16 siUnpkReq(U8 event, Buffer *mBuf, Bool bicc, Bool extAllowed, SiReqHdr *hdr,
                         SiAllPdus *pdu, U16 *err, Bool *notCfg)
{
    U16 e = 0;
    Bool nc = 0;
    S16 r = RFAILED;
    const SiReqDef *d = siReqDef(event);
    if (d != nullptr) {
        // Cleared before anything can fail, so neither an early error nor a raw request leaves old
        // elements marked present.
        for (U32 i = 0; i < SI_NMB_EXTELMT; i++)
            pdu->extElmt[i].eh.pres = 0;
        r = ROK;
        // Stops at the first field that fails; those before it are already stored in hdr. A
        // connect request of 12 octets has 11 for the first four fields and one of the circuit's
        // four, so err is 1171 + 4 = 1175.
        for (U32 i = 0; i < d->nmbFlds && r == ROK; i++)
            if ((r = unpkFld(d->flds[i], hdr, mBuf)) != ROK)
                e = fldErr(*d, i);
    }
    if (r == ROK && event == SI_UI_RAWREQ) {
        SiRawPdu &raw = pdu->m.rawPdu;
        if ((r = SUnpkU16(&raw.length, mBuf)) != ROK)
            e = SI_ERR_RAW_LEN;
        else if (raw.length > SI_RAWPDU_LEN) // cannot be stored: refused whole
            r = RFAILED, e = SI_ERR_RAW_LEN;
        for (U32 i = 0; r == ROK && i < raw.length; i++)
            if ((r = SUnpkU8(&raw.data[i], mBuf)) != ROK)
                e = SI_ERR_RAW_DATA;
        if (r == ROK && (r = SUnpkU8(&hdr->newState, mBuf)) != ROK)
            e = SI_ERR_RAW_STATE;
    } else if (r == ROK) {
        r = siUnpkBody(siReqBody(event, hdr->evntType), pdu, bicc, mBuf, &e);
        if (r == ROK) {
            // nc tells the two failures apart: a release request reports 1561 for an element that
            // is not allowed and 1553 for one that cannot be read.
            r = siUnpkExtElmts(pdu, mBuf, extAllowed || d->errNotCfg == 0, &nc);
            if (r != ROK)
                e = nc ? d->errNotCfg : d->errExt;
        }
    }
    if (err != nullptr)
        *err = e;
    if (notCfg != nullptr)
        *notCfg = nc;
    return r;
}
