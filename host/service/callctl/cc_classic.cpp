// The classic exports: the Spi ones with the classic caller word; a failure of a request, the
// statistics or the retrieve (but for an empty queue) is reported through the framework.
#include "callctl/callctl.h"
#include "vxa/vxa.h"

namespace {

// Each wrapper passes this as its last argument; it is the only thing the wrappers add to a call.
constexpr uint16_t kCaller = ISUP_CLASSIC_CALLER;

// Hands r back unchanged, so a wrapper can report and return in one expression. A result of 0
// reaches the caller without a call to the framework.
uint32_t Report(uint32_t ctx, uint32_t r, const char *name)
{
    if (r != 0)
        dispApiError(ctx, r, name, 0);
    return r;
}

} // namespace

// Takes ctx from the function around it, so it works only where a parameter has that name. It
// contains the return, so nothing placed after it would run. The call is evaluated once, as an
// argument, before Report starts.
#define CC_REPORT(name, call) return Report(ctx, call, name)

extern "C" {

// The name is written out as a string because it is what the error report carries; a wrapper
// copied from another needs both the string and the call changed.
uint32_t ISUPConnectReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                        uint8_t cirSelFlg, uint32_t circuit, const IsupConnectRec *rec)
{
    CC_REPORT("ISUPConnectReq", ISUPSpiConnectReq(ctx, spId, suInstId, spInstId, cirSelFlg,
                                                  circuit, rec, kCaller));
}
// Takes the same record type as the connect request, but without the circuit selection flag.
uint32_t ISUPConnectResp(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                         uint32_t circuit, const IsupConnectRec *rec)
{
    CC_REPORT("ISUPConnectResp",
              ISUPSpiConnectResp(ctx, spId, suInstId, spInstId, circuit, rec, kCaller));
}
// suInstId and spInstId have the same type, here as in the other requests, so exchanging them
// would compile without a warning. evntType follows the record and selects which of its fields
// travel.
uint32_t ISUPConnectStatusReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                              uint32_t circuit, const IsupCnStRec *rec, uint8_t evntType)
{
    CC_REPORT("ISUPConnectStatusReq", ISUPSpiConnectStatusReq(ctx, spId, suInstId, spInstId,
                                                              circuit, rec, evntType, kCaller));
}
// Request and response share the record type and the parameter list, so only the function called
// tells them apart.
uint32_t ISUPReleaseReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                        uint32_t circuit, const IsupReleaseRec *rec)
{
    CC_REPORT("ISUPReleaseReq",
              ISUPSpiReleaseReq(ctx, spId, suInstId, spInstId, circuit, rec, kCaller));
}
uint32_t ISUPReleaseResp(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                         uint32_t circuit, const IsupReleaseRec *rec)
{
    CC_REPORT("ISUPReleaseResp",
              ISUPSpiReleaseResp(ctx, spId, suInstId, spInstId, circuit, rec, kCaller));
}
uint32_t ISUPDataReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                     uint32_t circuit, const IsupDataRec *rec)
{
    CC_REPORT("ISUPDataReq", ISUPSpiDataReq(ctx, spId, suInstId, spInstId, circuit, rec, kCaller));
}
// Suspend and resume take identical arguments, and the compiler cannot notice if one wrapper calls
// the other's Spi function.
uint32_t ISUPSuspendReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                        uint32_t circuit, const IsupSuspResRec *rec)
{
    CC_REPORT("ISUPSuspendReq",
              ISUPSpiSuspendReq(ctx, spId, suInstId, spInstId, circuit, rec, kCaller));
}
uint32_t ISUPResumeReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                       uint32_t circuit, const IsupSuspResRec *rec)
{
    CC_REPORT("ISUPResumeReq",
              ISUPSpiResumeReq(ctx, spId, suInstId, spInstId, circuit, rec, kCaller));
}
// Here evntType comes before the record, unlike the connect status and facility requests.
// globalFlg, circuit and evntType are all integers, so a wrong order would convert silently.
uint32_t ISUPStatusReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                       uint8_t globalFlg, uint32_t circuit, uint8_t evntType,
                       const IsupStatusRec *rec)
{
    CC_REPORT("ISUPStatusReq", ISUPSpiStatusReq(ctx, spId, suInstId, spInstId, globalFlg, circuit,
                                                evntType, rec, kCaller));
}
// evntType is last again, directly in front of the caller word that the wrapper adds.
uint32_t ISUPFacilityReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                         uint32_t circuit, const IsupFacilityRec *rec, uint8_t evntType)
{
    CC_REPORT("ISUPFacilityReq", ISUPSpiFacilityReq(ctx, spId, suInstId, spInstId, circuit, rec,
                                                    evntType, kCaller));
}
// Has both the circuit selection flag and a trailing state octet, newState; they are of the same
// type and stand on either side of circuit and rec.
uint32_t ISUPRawReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                    uint8_t cirSelFlg, uint32_t circuit, const IsupRawRec *rec, uint8_t newState)
{
    CC_REPORT("ISUPRawReq", ISUPSpiRawReq(ctx, spId, suInstId, spInstId, cirSelFlg, circuit, rec,
                                          newState, kCaller));
}
// The record is an untyped pointer, so the compiler does not check what the caller passes.
uint32_t ISUPGetApiStats(uint32_t ctx, void *record36, uint8_t arg)
{
    CC_REPORT("ISUPGetApiStats", ISUPSpiGetApiStats(ctx, record36, arg, kCaller));
}
uint32_t ISUPRetrieveMessage(uint32_t ctx, IsupEvntUnion *evnt, IsupEvntHdr *hdr,
                             uint32_t reserved)
{
    // CC_REPORT does not fit here, because the result has to be examined before it is reported.
    uint32_t r = ISUPSpiRetrieveMessage(ctx, evnt, hdr, reserved, kCaller);
    // An empty queue is an ordinary answer for a caller that polls; reporting it would raise an
    // error on each idle poll.
    return r == ISUP_NO_MSG ? r : Report(ctx, r, "ISUPRetrieveMessage");
}

// The initialisers have no ctx, so there is nothing to report against: their result goes straight
// to the caller, who has to check it.
uint32_t ISUPInitACM(uint16_t v, IsupCnStRec *r) { return ISUPSpiInitACM(v, r, kCaller); }
uint32_t ISUPInitANM(uint16_t v, IsupConnectRec *r) { return ISUPSpiInitANM(v, r, kCaller); }
uint32_t ISUPInitCON(uint16_t v, IsupConnectRec *r) { return ISUPSpiInitCON(v, r, kCaller); }
uint32_t ISUPInitCOT(uint16_t v, IsupStatusRec *r, uint8_t c)
{
    return ISUPSpiInitCOT(v, r, c, kCaller);
}
uint32_t ISUPInitCPG(uint16_t v, IsupCnStRec *r) { return ISUPSpiInitCPG(v, r, kCaller); }
uint32_t ISUPInitCRM(uint16_t v, IsupStatusRec *r) { return ISUPSpiInitCRM(v, r, kCaller); }
uint32_t ISUPInitFAA(uint16_t v, IsupFacilityRec *r) { return ISUPSpiInitFAA(v, r, kCaller); }
uint32_t ISUPInitFAR(uint16_t v, IsupFacilityRec *r) { return ISUPSpiInitFAR(v, r, kCaller); }
uint32_t ISUPInitFAD(uint16_t v, IsupFacilityRec *r) { return ISUPSpiInitFAD(v, r, kCaller); }
uint32_t ISUPInitFAC(uint16_t v, IsupFacilityRec *r) { return ISUPSpiInitFAC(v, r, kCaller); }
uint32_t ISUPInitFAI(uint16_t v, IsupFacilityRec *r) { return ISUPSpiInitFAI(v, r, kCaller); }
uint32_t ISUPInitFRJ(uint16_t v, IsupFacilityRec *r, uint8_t c)
{
    return ISUPSpiInitFRJ(v, r, c, kCaller);
}
uint32_t ISUPInitFOT(uint16_t v, IsupCnStRec *r) { return ISUPSpiInitFOT(v, r, kCaller); }
// The called digits and their count come before the calling ones. The two pairs have the same
// types, so an exchange would compile.
uint32_t ISUPInitIAM(uint16_t v, IsupConnectRec *r, const uint8_t *called, uint8_t calledCount,
                     const uint8_t *calling, uint8_t callingCount)
{
    return ISUPSpiInitIAM(v, r, called, calledCount, calling, callingCount, kCaller);
}
uint32_t ISUPInitINF(uint16_t v, IsupCnStRec *r) { return ISUPSpiInitINF(v, r, kCaller); }
uint32_t ISUPInitINR(uint16_t v, IsupCnStRec *r) { return ISUPSpiInitINR(v, r, kCaller); }
uint32_t ISUPInitREL(uint16_t v, IsupReleaseRec *r, uint8_t c)
{
    return ISUPSpiInitREL(v, r, c, kCaller);
}
uint32_t ISUPInitSAM(uint16_t v, IsupCnStRec *r, const uint8_t *d, uint8_t n)
{
    return ISUPSpiInitSAM(v, r, d, n, kCaller);
}
uint32_t ISUPInitSUS(uint16_t v, IsupSuspResRec *r) { return ISUPSpiInitSUS(v, r, kCaller); }
uint32_t ISUPInitRES(uint16_t v, IsupSuspResRec *r) { return ISUPSpiInitRES(v, r, kCaller); }
// The two digit conversions return an octet of their own and not a uint32_t result, so they too
// bypass Report.
uint8_t ISUPASCIItoBCD(const char *d, uint8_t *out, uint8_t len)
{
    return ISUPSpiASCIItoBCD(d, out, len, kCaller);
}
uint8_t ISUPBCDtoASCII(const uint8_t *bcd, uint8_t n, char *out, uint8_t len)
{
    return ISUPSpiBCDtoASCII(bcd, n, out, len, kCaller);
}

} // extern "C"
