// The request exports: checks, extension elements, body from its last record to its first,
// header fields from the last to the first, the event code; then the framework's send command.
#include "cc_body.h"
#include "cc_codec.h"
#include "vxa/vxa.h"

namespace callctl {

namespace {

// Names the header fields so that each request's header can be written as an array in the order a
// reader meets them.
enum Fld : uint8_t { kSpId, kSuInst, kSpInst, kCirSel, kCircuit, kEvnt, kGlobal };

// Holds the values of every possible header field. A request packs just the fields its array
// names, so the others may stay 0 without being sent.
struct Hdr {
    int16_t spId;
    uint32_t suInstId, spInstId;
    uint8_t cirSelFlg;
    uint32_t circuit;
    uint8_t evntType, globalFlg;
};

uint32_t PkFld(IsupCmdBuffer *b, Fld f, const Hdr &h)
{
    switch (f) {
    case kSpId: return PkU16(b, static_cast<uint16_t>(h.spId));
    case kSuInst: return PkU32(b, h.suInstId);
    case kSpInst: return PkU32(b, h.spInstId);
    case kCirSel: return PkU8(b, h.cirSelFlg);
    case kCircuit: return PkU32(b, h.circuit);
    case kEvnt: return PkU8(b, h.evntType);
    case kGlobal: return PkU8(b, h.globalFlg);
    }
    // Reached for a value outside the enumeration; it is reported as an error rather than packing
    // nothing and letting the header go out short.
    return ISUP_PACK_BOUND;
}

// Used by the connect and raw requests, the two that carry cirSelFlg. It sits between spInstId and
// circuit, so these headers are one octet longer than the plain ones.
const Fld kConReqFlds[] = {kSpId, kSuInst, kSpInst, kCirSel, kCircuit};
const Fld kPlainFlds[] = {kSpId, kSuInst, kSpInst, kCircuit};
const Fld kTypedFlds[] = {kSpId, kSuInst, kSpInst, kCircuit, kEvnt};
// The global flag precedes the event type, matching the order in which isupDecodeInd reads a
// status indication.
const Fld kStaFlds[] = {kSpId, kSuInst, kSpInst, kCircuit, kGlobal, kEvnt};

template <size_t N>
uint32_t PkHdr(IsupCmdBuffer *b, uint8_t event, const Fld (&f)[N], const Hdr &h)
{
    // Packing runs from the end of the message to its front, so the array is walked backwards and
    // the event code, packed last, becomes the first octet. Walking it forwards would reverse the
    // header for the receiver.
    for (size_t i = N; i > 0; i--) {
        uint32_t r = PkFld(b, f[i - 1], h);
        if (r != 0)
            return r;
    }
    return PkU8(b, event);
}

uint32_t Send(uint32_t ctx, IsupCmdBuffer *b, uint16_t caller)
{
    if (isupDebugFlag)
        Dump(b, static_cast<int16_t>(sizeof *b));
    DispCmdBlock blk{};
    blk.command = VXA_ISUP_SEND;
    blk.context = ctx;
    // The whole buffer is handed over, 8 + 2 + 2 + 1600 = 1612 octets, however short the message;
    // start and end travel inside it.
    blk.size1 = sizeof *b;
    blk.buffer1 = b;
    blk.caller = caller;
    blk.service = VXA_SVC_ISUP;
    return dispSendCommand(&blk);
}

// A request with a body and the extension elements.
template <size_t N>
uint32_t Request(uint32_t ctx, uint8_t event, const Fld (&f)[N], const Hdr &h, const Body &body,
                 const void *rec, const SiElementExt *ext, uint16_t caller)
{
    IsupCmdBuffer b;
    Reset(&b);
    // Extension elements, body and header are packed in the reverse of their order in the message.
    // The first step to fail stops the rest, and then nothing is sent.
    uint32_t r = PkExt(&b, ext);
    if (r == 0)
        r = PkBody(&b, body, rec);
    if (r == 0)
        r = PkHdr(&b, event, f, h);
    return r != 0 ? r : Send(ctx, &b, caller);
}

// Fills in the four fields common to every request. cirSelFlg, evntType and globalFlg start at 0
// and are set afterwards by the requests that pack them.
Hdr H(int16_t spId, uint32_t suInstId, uint32_t spInstId, uint32_t circuit)
{
    return Hdr{spId, suInstId, spInstId, 0, circuit, 0, 0};
}

} // namespace

} // namespace callctl

using namespace callctl;

extern "C" {

uint32_t ISUPSpiConnectReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                           uint8_t cirSelFlg, uint32_t circuit, const IsupConnectRec *rec,
                           uint16_t caller)
{
    Hdr h = H(spId, suInstId, spInstId, circuit);
    h.cirSelFlg = cirSelFlg;
    // The record is dereferenced to reach its extension elements, so rec must not be null; the
    // same holds for every request that takes a record.
    return Request(ctx, ISUP_EV_CONREQ, kConReqFlds, h, kBodyIam, rec, rec->extElmt, caller);
}

uint32_t ISUPSpiConnectResp(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                            uint32_t circuit, const IsupConnectRec *rec, uint16_t caller)
{
    return Request(ctx, ISUP_EV_CONRSP, kPlainFlds, H(spId, suInstId, spInstId, circuit),
                   kBodyAnswer, rec, rec->extElmt, caller);
}

uint32_t ISUPSpiConnectStatusReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                                 uint32_t circuit, const IsupCnStRec *rec, uint8_t evntType,
                                 uint16_t caller)
{
    // Two different errors tell the cases apart: a type above 18, such as 20, gives
    // ISUP_BAD_EVNTTYPE, while one in range but without a body, such as 9, gives ISUP_REFUSED.
    if (evntType > 18)
        return ISUP_BAD_EVNTTYPE;
    const Body *body = CnStReqBody(evntType);
    if (body == nullptr) // 9 and 13 to 17
        return ISUP_REFUSED;
    Hdr h = H(spId, suInstId, spInstId, circuit);
    h.evntType = evntType;
    return Request(ctx, ISUP_EV_CNSTREQ, kTypedFlds, h, *body, rec, rec->extElmt, caller);
}

uint32_t ISUPSpiReleaseReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                           uint32_t circuit, const IsupReleaseRec *rec, uint16_t caller)
{
    return Request(ctx, ISUP_EV_RELREQ, kPlainFlds, H(spId, suInstId, spInstId, circuit),
                   kBodyRelease, rec, rec->extElmt, caller);
}

uint32_t ISUPSpiReleaseResp(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                            uint32_t circuit, const IsupReleaseRec *rec, uint16_t caller)
{
    return Request(ctx, ISUP_EV_RELRSP, kPlainFlds, H(spId, suInstId, spInstId, circuit),
                   kBodyRelRsp, rec, rec->extElmt, caller);
}

uint32_t ISUPSpiDataReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                        uint32_t circuit, const IsupDataRec *rec, uint16_t caller)
{
    Hdr h = H(spId, suInstId, spInstId, circuit);
    // The caller passes no type; it follows from the record. If passAlng is present it wins and
    // usr2UsrInfo does not affect the choice; otherwise the request goes out as type 1.
    bool pass = rec->passAlng.eh.pres != 0;
    h.evntType = pass ? 0 : 1;
    return Request(ctx, ISUP_EV_DATREQ, kTypedFlds, h, pass ? kBodyPassAlng : kBodyUsr2Usr, rec,
                   rec->extElmt, caller);
}

uint32_t ISUPSpiSuspendReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                           uint32_t circuit, const IsupSuspResRec *rec, uint16_t caller)
{
    return Request(ctx, ISUP_EV_SUSPREQ, kPlainFlds, H(spId, suInstId, spInstId, circuit),
                   kBodySusRes, rec, rec->extElmt, caller);
}

uint32_t ISUPSpiResumeReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                          uint32_t circuit, const IsupSuspResRec *rec, uint16_t caller)
{
    return Request(ctx, ISUP_EV_RESMREQ, kPlainFlds, H(spId, suInstId, spInstId, circuit),
                   kBodySusRes, rec, rec->extElmt, caller);
}

uint32_t ISUPSpiStatusReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                          uint8_t globalFlg, uint32_t circuit, uint8_t evntType,
                          const IsupStatusRec *rec, uint16_t caller)
{
    const Body *body = StaReqBody(evntType);
    // The body is looked up before anything is packed, so a type without one costs no call to the
    // framework.
    if (body == nullptr)
        return ISUP_BAD_EVNTTYPE;
    Hdr h = H(spId, suInstId, spInstId, circuit);
    h.globalFlg = globalFlg;
    h.evntType = evntType;
    return Request(ctx, ISUP_EV_STAREQ, kStaFlds, h, *body, rec, rec->extElmt, caller);
}

uint32_t ISUPSpiFacilityReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                            uint32_t circuit, const IsupFacilityRec *rec, uint8_t evntType,
                            uint16_t caller)
{
    const Body *body = FacReqBody(evntType);
    if (body == nullptr)
        return ISUP_BAD_EVNTTYPE;
    Hdr h = H(spId, suInstId, spInstId, circuit);
    h.evntType = evntType;
    return Request(ctx, ISUP_EV_FACREQ, kTypedFlds, h, *body, rec, rec->extElmt, caller);
}

uint32_t ISUPSpiRawReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                       uint8_t cirSelFlg, uint32_t circuit, const IsupRawRec *rec,
                       uint8_t newState, uint16_t caller)
{
    // Checked before the loop below reads rec->data, which holds ISUP_RAW_LEN octets; a length of
    // 272 is the largest accepted.
    if (rec->length > ISUP_RAW_LEN)
        return ISUP_REFUSED;
    IsupCmdBuffer b;
    Reset(&b);
    // Packed first, so it ends up last in the message, behind the raw octets.
    uint32_t r = PkU8(&b, newState);
    // The octets go in from the last to the first, so data[0] comes out directly behind the
    // length. The longest request takes 16 header octets, 2 for the length, 272 of data and 1 for
    // newState, 291 in all and well under the 512 allowed.
    for (uint32_t i = rec->length; i > 0 && r == 0; i--)
        r = PkU8(&b, rec->data[i - 1]);
    if (r == 0)
        r = PkU16(&b, rec->length);
    Hdr h = H(spId, suInstId, spInstId, circuit);
    h.cirSelFlg = cirSelFlg;
    if (r == 0)
        r = PkHdr(&b, ISUP_EV_RAWREQ, kConReqFlds, h);
    return r != 0 ? r : Send(ctx, &b, caller);
}

uint32_t ISUPSpiGetApiStats(uint32_t ctx, void *record36, uint8_t arg, uint16_t caller)
{
    DispCmdBlock blk{};
    blk.command = VXA_ISUP_STATS;
    blk.context = ctx;
    // The framework writes up to 36 octets to record36, so the caller must provide at least that
    // much room.
    blk.size1 = VXA_OUTPUT | 36;
    blk.buffer1 = record36;
    blk.word5 = arg;
    blk.caller = caller;
    blk.service = VXA_SVC_ISUP;
    return dispSendCommand(&blk);
}

} // extern "C"
