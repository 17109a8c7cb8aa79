// qzcalls' SCCP primitives through connctl: unit data requests and the retrieve of indications
// on the board's framework context.
#include <cstring>

#include "calls_msg.h"
#include "connctl/connctl.h"
#include "ss7/cm_bcd.h"

namespace qzcalls {

namespace {

constexpr uint16_t kCaller = 0;

// An ITU global title of format 4 (translation type 0, ISDN plan, international number) with
// this subsystem, routed on the global title.
bool Gt(const std::string &digits, uint8_t ssn, SccpAddr *a)
{
    memset(a, 0, sizeof *a);
    if (digits.empty() || digits.size() > 2 * sizeof a->digits)
        return false;
    int n = cmBcdPack(digits.data(), digits.size(), a->digits, sizeof a->digits);
    if (n < 0)
        return false;
    a->pres = 1;
    a->sw = 1;
    a->ssnInd = 1;
    a->ssn = ssn;
    a->gtFormat = 4;
    a->tType = 0;
    a->numPlan = 1;
    a->encSch = static_cast<uint8_t>(digits.size() % 2 ? 1 : 2); // BCD, odd or even
    a->natAddr = 4;
    a->digitCount = static_cast<uint8_t>(n);
    return true;
}

} // namespace

uint32_t SccpUDatReq(uint32_t ctx, int16_t spId, const std::string &calledGt,
                     const std::string &callingGt, uint8_t ssn, const Bytes &userData)
{
    static thread_local SccpUDatRec rec;
    memset(&rec, 0, sizeof rec);
    rec.pClass = 0;
    rec.retOpt = 8; // return on error
    if (!Gt(calledGt, ssn, &rec.cdAddr) || !Gt(callingGt, ssn, &rec.cgAddr) ||
        userData.size() > sizeof rec.data.data)
        return SCCP_PACK_BOUND;
    rec.data.pres = !userData.empty();
    rec.data.len = static_cast<uint16_t>(userData.size());
    if (!userData.empty())
        memcpy(rec.data.data, userData.data(), userData.size());
    return SCCPSpiUDataRqst(ctx, static_cast<uint16_t>(spId), &rec, kCaller);
}

uint32_t SccpRetrieve(uint32_t ctx, SccpInd *out)
{
    static thread_local SccpEvntUnion ev;
    SccpEvntHdr hdr{};
    uint32_t r = SCCPSpiRetrieveMessage(ctx, &ev, &hdr, 0, kCaller);
    *out = SccpInd{};
    out->event = hdr.event;
    if (r != 0)
        return r;
    out->suId = hdr.suId;
    out->opc = hdr.pc1;
    if (hdr.event == kSccpStaInd)
        out->cause = hdr.info;
    if (hdr.event == kSccpUDatInd || hdr.event == kSccpStaInd)
        out->userData.assign(ev.uDat.data.data, ev.uDat.data.data + ev.uDat.data.len);
    return 0;
}

} // namespace qzcalls
