/* Indications and confirms to the users of the service interface: the entry functions, the
 * selector matrix, the packer that builds and posts each one, and the stub of selector 2. */
#include "si.h"

#include "rko/fmt.h"

#include <string.h>

namespace {

// SLogError is handed finished text, so the indication's name is put into the format here first.
// The buffer is bounded by its own size, so fmt plus name should stay below 80 characters to be
// logged in full.
void logNamed(ErrCls cls, U16 num, Reason reason, const char *fmt, const char *name)
{
    char text[80];
    rko_snformat(text, sizeof text, fmt, name);
    SLogError(cls, num, reason, text);
}

// Common exit for a failed packing step. The message has not been posted yet, so it still belongs
// to the packer and is released here. err is the code the step reported, and r comes back
// unchanged so that callers can return this call directly.
S16 pkFailed(Buffer *m, U16 err, S16 r)
{
    SPutMsg(m);
    SLogError(1, err, r, "Packing failure");
    return r;
}

/* Selector 0: built from the end (extension elements, body, fixed fields) and posted. */
S16 siPkUiInd(Pst *pst, U8 event, const SiReqHdr *hdr, const SiAllPdus *pdu)
{
    const SiIndDef *d = siIndDef(event);
    if (d == nullptr)
        return RFAILED;
    Buffer *m = nullptr;
    S16 r = SGetMsg(pst->region, pst->pool, &m);
    if (r != ROK)
        return r;
    U16 err = 0;
    // The body goes in before the fixed fields because the message grows from its end towards its
    // front. Swapping this step with siPkIndFixed would change the layout on the wire.
    if ((r = siPkIndBodyAll(event, hdr->evntType, pdu, siBiccVariant != 0, m, &err)) != ROK)
        return pkFailed(m, err, r);
    // Selector 1 shares this function with selector 0 in the matrix and is turned away here. A
    // body is already in the message by then, so the buffer has to be released before leaving.
    if (pst->selector != 0) {
        SPutMsg(m);
        logNamed(4, d->errSel, 0, "siPkUiSit%s() Failed, invalid selector", d->name);
        return RFAILED;
    }
    if ((r = siPkIndFixed(event, hdr, m, &err)) != ROK)
        return pkFailed(m, err, r);
    // The caller's own pst is altered, and only once packing is complete, so a refused or failed
    // indication leaves its event as it was.
    pst->event = event;
    r = SPstTsk(pst, m);
    if (r != ROK) // the message is gone either way; the caller hears of it
        logNamed(1, d->errSel, r, "siPkUiSit%s() Failed, post failed", d->name);
    return r;
}

/* Selector 2: nothing is posted. */
S16 siPtUiInd(Pst *, U8 event, const SiReqHdr *, const SiAllPdus *)
{
    const SiIndDef *d = siIndDef(event);
    // An entry whose errStub is 0 is passed over silently. The result is ROK in every case, even
    // for an event without a definition.
    if (d != nullptr && d->errStub != 0)
        logNamed(4, d->errStub, 0, "PtUiSit%s() called", d->name);
    return ROK;
}

S16 indicate(Pst *pst, U8 event, const SiReqHdr &h, const SiAllPdus *pdu)
{
    // The matrix has three rows, 0 to 2, so selector 3 would index past its end. This bound must
    // change together with the size of siUiIndMt.
    if (pst->selector > 2) { // outside the matrix: refused as the packer refuses selector 1
        const SiIndDef *d = siIndDef(event);
        logNamed(4, d->errSel, 0, "siPkUiSit%s() Failed, invalid selector", d->name);
        return RFAILED;
    }
    return siUiIndMt[pst->selector](pst, event, &h, pdu);
}

// The user's suId travels in the spId field, as requests and indications share one header type.
// Whatever is not passed in, globalFlg for instance, stays zero.
SiReqHdr hdr(SuId suId, U32 suInstId, U32 spInstId, U32 circuit, U8 evntType = 0)
{
    SiReqHdr h{};
    h.spId = suId;
    h.suInstId = suInstId;
    h.spInstId = spInstId;
    h.circuit = circuit;
    h.evntType = evntType;
    return h;
}

// Reattempt and error indications have no event of their own: both go out as a status indication
// whose eventType tells them apart. The cause is carried in the release member of the pdu.
S16 causeInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, Bool globalFlag,
             U8 eventType, U8 causeVal)
{
    SiAllPdus pdu;
    // Clearing the whole structure marks every other element absent, so only the cause set below
    // is present.
    memset(&pdu, 0, sizeof pdu);
    pdu.m.release.causeDgn.eh.pres = 1;
    pdu.m.release.causeDgn.causeVal.pres = 1;
    pdu.m.release.causeDgn.causeVal.val = causeVal;
    // The result is dropped, so callers see ROK even when packing or posting failed; such a
    // failure shows up only in the log.
    SiUiSitStaInd(pst, suId, suInstId, spInstId, circuit, globalFlag, eventType, &pdu);
    return ROK;
}

} // namespace

// Indexed by pst->selector, so the order of the rows matters: 0 packs and posts, 1 reaches the
// same packer and is refused there, 2 is the stub.
const SiUiIndFn siUiIndMt[3] = {siPkUiInd, siPkUiInd, siPtUiInd};

S16 SiUiSitBndCfm(Pst *pst, SuId suId)
{
    return indicate(pst, SI_IND_BNDCFM, hdr(suId, 0, 0, 0), nullptr);
}
S16 SiUiSitConCfm(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return indicate(pst, SI_IND_CONCFM, hdr(suId, suInstId, spInstId, circuit), pdu);
}
S16 SiUiSitConInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return indicate(pst, SI_IND_CONIND, hdr(suId, suInstId, spInstId, circuit), pdu);
}
S16 SiUiSitDatInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, U8 evntType,
                  SiAllPdus *pdu)
{
    return indicate(pst, SI_IND_DATIND, hdr(suId, suInstId, spInstId, circuit, evntType), pdu);
}
S16 SiUiSitRawInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return indicate(pst, SI_IND_RAWIND, hdr(suId, suInstId, spInstId, circuit), pdu);
}
S16 SiUiSitResmInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return indicate(pst, SI_IND_RESMIND, hdr(suId, suInstId, spInstId, circuit), pdu);
}
S16 SiUiSitSuspInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return indicate(pst, SI_IND_SUSPIND, hdr(suId, suInstId, spInstId, circuit), pdu);
}
// Here evntType follows pdu, while in SiUiSitDatInd it comes before it.
S16 SiUiSitCnStInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu,
                   U8 evntType)
{
    return indicate(pst, SI_IND_CNSTIND, hdr(suId, suInstId, spInstId, circuit, evntType), pdu);
}
S16 SiUiSitRelCfm(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return indicate(pst, SI_IND_RELCFM, hdr(suId, suInstId, spInstId, circuit), pdu);
}
S16 SiUiSitRelInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return indicate(pst, SI_IND_RELIND, hdr(suId, suInstId, spInstId, circuit), pdu);
}
S16 SiUiSitFacInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, U8 eventType,
                  SiAllPdus *pdu)
{
    return indicate(pst, SI_IND_FACIND, hdr(suId, suInstId, spInstId, circuit, eventType), pdu);
}
S16 SiUiSitStaInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, Bool globalFlag,
                  U8 eventType, SiAllPdus *pdu)
{
    SiReqHdr h = hdr(suId, suInstId, spInstId, circuit, eventType);
    // hdr() has no parameter for the global flag, so it is set separately.
    h.globalFlg = globalFlag;
    return indicate(pst, SI_IND_STAIND, h, pdu);
}
S16 SiUiSitCongInd(Pst *pst, SuId suId, SpId spId, U8 level)
{
    // The header is reused for other values: spId travels as spInstId and level as evntType. The
    // cast to U16 stops sign extension, so a spId of -1 is carried as 65535 and not as 0xFFFFFFFF.
    SiReqHdr h = hdr(suId, 0, static_cast<U16>(spId), 0, level);
    return indicate(pst, SI_IND_CONGIND, h, nullptr);
}
S16 SiUiSitReattInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, Bool globalFlag,
                    U8 causeVal)
{
    return causeInd(pst, suId, suInstId, spInstId, circuit, globalFlag, 1, causeVal);
}
S16 SiUiSitErrInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, Bool globalFlag,
                  U8 causeVal)
{
    // Event type 2 marks an error, 1 a reattempt. A raw request on an unknown circuit, for
    // example, arrives at the user as a status indication of type 2 with cause 44.
    return causeInd(pst, suId, suInstId, spInstId, circuit, globalFlag, 2, causeVal);
}
