// The classic exports: the Spi ones with the classic caller word; every failure is reported
// through the framework under the classic export's name.
#include "connctl/connctl.h"
#include "vxa/vxa.h"

namespace {

// Passed as the last argument of each Spi call below, which is the one thing these exports add to
// the arguments they were given.
constexpr uint16_t kCaller = SCCP_CLASSIC_CALLER;

// Hands r back unchanged, so the application gets the same code that was reported; a result of 0
// makes no report.
uint32_t Report(uint32_t ctx, uint32_t r, const char *name)
{
    if (r != 0)
        dispApiError(ctx, r, name, 0);
    return r;
}

} // namespace

// Expands to the whole return statement and relies on a parameter called ctx being in scope. The
// Spi call is an argument of Report, so it runs once and has finished before its result is tested.
#define CN_REPORT(name, call) return Report(ctx, call, name)

extern "C" {

// Nothing is checked at this level: ids and record pointers go on as they came, null included, and
// the Spi function decides what they mean. The name in quotes is typed apart from the function's
// own, so the two must be kept in step when an export is added or copied.
uint32_t SCCPUDataRqst(uint32_t ctx, uint16_t spId, const SccpUDatRec *rec)
{
    CN_REPORT("SCCPUDataRqst", SCCPSpiUDataRqst(ctx, spId, rec, kCaller));
}
uint32_t SCCPCoordRqst(uint32_t ctx, uint16_t spId, const uint8_t *aSsn)
{
    CN_REPORT("SCCPCoordRqst", SCCPSpiCoordRqst(ctx, spId, aSsn, kCaller));
}
uint32_t SCCPCoordResp(uint32_t ctx, uint16_t spId, const uint8_t *aSsn)
{
    CN_REPORT("SCCPCoordResp", SCCPSpiCoordResp(ctx, spId, aSsn, kCaller));
}
uint32_t SCCPStateRqst(uint32_t ctx, uint16_t spId, uint8_t aSsn, uint8_t uStat)
{
    CN_REPORT("SCCPStateRqst", SCCPSpiStateRqst(ctx, spId, aSsn, uStat, kCaller));
}
uint32_t SCCPConnectRqst(uint32_t ctx, const SccpConnId *id, const SccpConRec *rec)
{
    CN_REPORT("SCCPConnectRqst", SCCPSpiConnectRqst(ctx, id, rec, kCaller));
}
uint32_t SCCPConnectResp(uint32_t ctx, const SccpConnId *id, const SccpConRec *rec)
{
    CN_REPORT("SCCPConnectResp", SCCPSpiConnectResp(ctx, id, rec, kCaller));
}
uint32_t SCCPDataRqst(uint32_t ctx, const SccpConnId *id, const SccpData *data)
{
    CN_REPORT("SCCPDataRqst", SCCPSpiDataRqst(ctx, id, data, kCaller));
}
uint32_t SCCPEDataRqst(uint32_t ctx, const SccpConnId *id, const SccpData *data)
{
    CN_REPORT("SCCPEDataRqst", SCCPSpiEDataRqst(ctx, id, data, kCaller));
}
uint32_t SCCPResetRqst(uint32_t ctx, const SccpConnId *id, const uint8_t *rsn)
{
    CN_REPORT("SCCPResetRqst", SCCPSpiResetRqst(ctx, id, rsn, kCaller));
}
uint32_t SCCPResetResp(uint32_t ctx, const SccpConnId *id)
{
    CN_REPORT("SCCPResetResp", SCCPSpiResetResp(ctx, id, kCaller));
}
// The pointer has no use here but is still forwarded, which keeps the argument lists of the two
// exports parallel.
uint32_t SCCPDAckRqst(uint32_t ctx, const SccpConnId *id, const void *unused)
{
    CN_REPORT("SCCPDAckRqst", SCCPSpiDAckRqst(ctx, id, unused, kCaller));
}
uint32_t SCCPReleaseRqst(uint32_t ctx, const SccpConnId *id, const SccpRelRec *rec)
{
    CN_REPORT("SCCPReleaseRqst", SCCPSpiReleaseRqst(ctx, id, rec, kCaller));
}
uint32_t SCCPConnAuditRqst(uint32_t ctx, const SccpConnId *id)
{
    CN_REPORT("SCCPConnAuditRqst", SCCPSpiConnAuditRqst(ctx, id, kCaller));
}
uint32_t SCCPInactResp(uint32_t ctx, const SccpConnId *id)
{
    CN_REPORT("SCCPInactResp", SCCPSpiInactResp(ctx, id, kCaller));
}
// Here too every nonzero result is reported, whatever it stands for, so a caller that polls gets a
// report for each poll that does not return 0.
uint32_t SCCPRetrieveMessage(uint32_t ctx, SccpEvntUnion *evnt, SccpEvntHdr *hdr, uint32_t reserved)
{
    CN_REPORT("SCCPRetrieveMessage", SCCPSpiRetrieveMessage(ctx, evnt, hdr, reserved, kCaller));
}

} // extern "C"
