// qzcalls' ISUP primitives through callctl: the records prepared by its initialisers, the
// requests and the retrieve of indications on the board's framework context.
#include <cstring>

#include "callctl/callctl.h"
#include "calls_msg.h"

namespace qzcalls {

namespace {

constexpr uint16_t kVariant = ISUP_VAR_ITU97; // the network's switch type
constexpr uint16_t kCaller = 0;

} // namespace

// Sends the IAM for a new call. The digits are packed two to an octet, so the limit is twice the
// size of bcd; an empty number, a longer one or one that packs to nothing is refused before any
// record is built.
uint32_t IsupConReq(uint32_t ctx, const CallIds &ids, const std::string &digits)
{
    uint8_t bcd[SI_TKNSTR_LEN];
    if (digits.empty() || digits.size() > 2 * sizeof bcd)
        return ISUP_REFUSED;
    uint8_t n = ISUPSpiASCIItoBCD(digits.c_str(), bcd, sizeof bcd, kCaller);
    if (n == 0)
        return ISUP_REFUSED;
    // One record per thread: it stays off the stack, and threads sending at the same time do not
    // overwrite each other's.
    static thread_local IsupConnectRec rec;
    ISUPSpiInitIAM(kVariant, &rec, bcd, n, nullptr, 0, kCaller);
    return ISUPSpiConnectReq(ctx, ids.sap, ids.suInstId, ids.spInstId, 0, ids.circuit, &rec,
                             kCaller);
}

// ids.spInstId has to be the instance the layer gave in the connect indication.
uint32_t IsupAcmReq(uint32_t ctx, const CallIds &ids)
{
    static thread_local IsupCnStRec rec;
    ISUPSpiInitACM(kVariant, &rec, kCaller);
    return ISUPSpiConnectStatusReq(ctx, ids.sap, ids.suInstId, ids.spInstId, ids.circuit, &rec,
                                   0 /* address complete */, kCaller);
}

uint32_t IsupConRsp(uint32_t ctx, const CallIds &ids)
{
    static thread_local IsupConnectRec rec;
    ISUPSpiInitANM(kVariant, &rec, kCaller);
    return ISUPSpiConnectResp(ctx, ids.sap, ids.suInstId, ids.spInstId, ids.circuit, &rec,
                              kCaller);
}

uint32_t IsupRelReq(uint32_t ctx, const CallIds &ids, uint8_t cause)
{
    IsupReleaseRec rec;
    ISUPSpiInitREL(kVariant, &rec, cause, kCaller);
    // the initialiser codes the cause as a national standard; an ITU network's REL says ITU-T
    rec.causeDgn.cdeStand.val = 0;
    return ISUPSpiReleaseReq(ctx, ids.sap, ids.suInstId, ids.spInstId, ids.circuit, &rec, kCaller);
}

uint32_t IsupRelRsp(uint32_t ctx, const CallIds &ids)
{
    IsupReleaseRec rec;
    // No initialiser runs for this record, so zeroing it is what leaves its presence flags clear.
    memset(&rec, 0, sizeof rec);
    return ISUPSpiReleaseResp(ctx, ids.sap, ids.suInstId, ids.spInstId, ids.circuit, &rec,
                              kCaller);
}

// Takes one indication and returns at once, with no wait here; callers repeat it until the result
// says that none is left.
uint32_t IsupRetrieve(uint32_t ctx, IsupInd *out)
{
    static thread_local IsupEvntUnion ev;
    IsupEvntHdr hdr;
    uint32_t r = ISUPSpiRetrieveMessage(ctx, &ev, &hdr, 0, kCaller);
    if (r != 0) {
        out->event = hdr.event;
        return r;
    }
    out->event = hdr.event;
    out->ids.sap = hdr.suId;
    out->ids.suInstId = hdr.suInstId;
    out->ids.spInstId = hdr.spInstId;
    out->ids.circuit = hdr.circuit;
    // Set first, because the caller may pass an IsupInd that still holds an earlier cause.
    out->cause = -1;
    // Both the element and its cause value must be flagged present: ev outlives the call, so an
    // unflagged value could belong to an earlier indication.
    if (hdr.event == kIsupRelInd && ev.rel.causeDgn.eh.pres && ev.rel.causeDgn.causeVal.pres)
        out->cause = ev.rel.causeDgn.causeVal.val;
    return 0;
}

} // namespace qzcalls
