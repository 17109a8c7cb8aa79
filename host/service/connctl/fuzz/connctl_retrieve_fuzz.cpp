// connctl's retrieve on arbitrary indications: the framework (a stand-in here) hands back any
// event code, any start and end indices and any data octets; the retrieve gives success or an
// error and never reads or writes past the buffer, the record or a field. The event area and
// header are heap blocks of their exact sizes, so that the sanitizer sees any step past them.
//
// Input: the event code, start and end (two octets each, host order), then the data from
// data[0].
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "connctl/connctl.h"
#include "retrieve_standin.h"
#include "vxa/vxa.h"

namespace {

const uint8_t *gIn;
size_t gLen;

} // namespace

extern "C" uint32_t dispSendCommand(DispCmdBlock *b)
{
    if (b->command != VXA_SCCP_RETRIEVE)
        return 0; // the congestion acknowledgement
    retrieve_standin::Fill<SccpCmdBuffer>(b, gIn, gLen);
    return 0;
}

extern "C" int dispApiError(uint32_t, uint32_t, const char *, int) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    gIn = data;
    gLen = size;
    auto *ev = static_cast<SccpEvntUnion *>(malloc(sizeof(SccpEvntUnion)));
    auto *hdr = static_cast<SccpEvntHdr *>(malloc(sizeof(SccpEvntHdr)));
    uint32_t r = SCCPSpiRetrieveMessage(1, ev, hdr, 0, 0);
    // a success leaves every field within its room
    bool unitData = hdr->event == SCCP_EV_UDATIND || hdr->event == SCCP_EV_NOTICE;
    bool connData = hdr->event == SCCP_EV_DATIND || hdr->event == SCCP_EV_EDATIND;
    if (r == 0 && unitData &&
        (ev->uDat.cdAddr.digitCount > SCCP_MAX_DIGITS || ev->uDat.data.len > SCCP_DATA_LEN))
        abort();
    if (r == 0 && connData && ev->data.len > SCCP_DATA_LEN)
        abort();
    free(ev);
    free(hdr);
    return 0;
}
