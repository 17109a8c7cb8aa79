// A request descriptor turned into its reply: the request moves to the top of the buffer, the
// channel's server builds the reply there, and the descriptor is addressed back to the
// requester (demultiplexing values and devices exchanged).
#include <string.h>

#include "rko/rxtxd.h"
#include "swi_task.h"

extern "C" UINT32 swi_rxtxd_reply(RXTXD *d, UINT32 channel)
{
    if (d == nullptr || d->pDataTop == nullptr || d->pData == nullptr || d->length > d->bufSize)
        return 0;
    memmove(d->pDataTop, d->pData, d->length);
    UINT32 n = 0;
    switch (channel) {
    case SWI_CHANNEL_API: n = swi_api_serve(d->pDataTop, d->length, d->bufSize); break;
    case SWI_CHANNEL_MVIP: n = swi_mvip_serve(d->pDataTop, d->length, d->bufSize); break;
    case SWI_CHANNEL_T1E1: n = swi_t1e1_serve(d->pDataTop, d->length, d->bufSize, d->srcDemux); break;
    default: break;
    }
    if (n == 0)
        return 0;
    UINT32 demux = d->srcDemux, device = d->srcDevice;
    d->srcDemux = d->dstDemux, d->dstDemux = demux;
    d->srcDevice = d->dstDevice, d->dstDevice = device;
    d->pData = d->pDataTop;
    d->length = n;
    return n;
}
