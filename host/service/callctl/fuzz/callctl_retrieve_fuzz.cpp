// callctl's retrieve on arbitrary indications: the framework (a stand-in here) hands back any
// event code, any start and end indices and any data octets; the retrieve gives success or an
// error and never reads or writes past the buffer, the record or a token. The event area and
// header are heap blocks of their exact sizes, so that the sanitizer sees any step past them.
//
// Input: the event code, start and end (two octets each, host order), then the data from
// data[0].
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "callctl/callctl.h"
#include "retrieve_standin.h"
#include "vxa/vxa.h"

namespace {

const uint8_t *gIn;
size_t gLen;

} // namespace

extern "C" uint32_t dispSendCommand(DispCmdBlock *b)
{
    if (b->command != VXA_ISUP_RETRIEVE)
        return 0; // the congestion acknowledgement
    if (IsupCmdBuffer *buf = retrieve_standin::Fill<IsupCmdBuffer>(b, gIn, gLen))
        buf->reserved[1] = 1; // the board
    return 0;
}

extern "C" int dispApiError(uint32_t, uint32_t, const char *, int) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    gIn = data;
    gLen = size;
    auto *ev = static_cast<IsupEvntUnion *>(malloc(sizeof(IsupEvntUnion)));
    auto *hdr = static_cast<IsupEvntHdr *>(malloc(sizeof(IsupEvntHdr)));
    uint32_t r = ISUPSpiRetrieveMessage(1, ev, hdr, 0, 0);
    // a success leaves every string within its token
    if (r == 0 && hdr->event == ISUP_EV_RELIND && ev->rel.accTrans.infoElmts.len > SI_TKNSTR_LEN)
        abort();
    free(ev);
    free(hdr);
    return 0;
}
