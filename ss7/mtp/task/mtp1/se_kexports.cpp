// The glue's binding to the kernel: the MTP1 channel API and the frame services, taken from the
// kernel's exports when the module is loaded.

#include "mtp1glue/se.h"

#include "rko/qzlog.h"
#include "rko/rxtxd.h"

#include <string.h>

namespace {

// Depletion: state 1 when 127 frames are taken, back to 0 when 224 are free again.
UINT32 poolCreate(void **key, UINT32 size, UINT32 count, void *userkey, const char *name)
{
    POOLPARM p;
    memset(&p, 0, sizeof p);
    p.bufcnt = count;
    p.userkey = userkey;
    p.ptable.event[0] = {0xFFFF, 127};
    p.ptable.event[1] = {224, 0xFFFF};
    p.callback = ss7pool_notif;
    p.hastable = 1;
    return rxtxd_pool_create(key, size, &p, const_cast<char *>(name));
}

void alarm(const char *text, UINT32 severity, UINT32 number)
{
    rko_alarm(text, severity, number);
}

const SeKernelOps kOps = {
    mtp1CommAttach,      mtp1CommCreateChan, mtp1CommConfigChan, mtp1CommEnableChan,
    mtp1CommDisableChan, mtp1CommDestroyChan, mtp1CommTx,        mtp1CommTxAbort,
    mtp1CommRxClr,       mtp1CommStartAerm,  mtp1CommStopAerm,   mtp1CommStartSuerm,
    mtp1CommStopSuerm,   mtp1CommCheckSuerm, poolCreate,         rxtxd_pool_destroy,
    rxtxd_add_header,    rxtxd_remove_header, rxtxd_deallocate,  alarm,
};

} // namespace

extern "C" const SeKernelOps *seKernelExports(void) { return &kOps; }
