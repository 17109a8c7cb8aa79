// The mtp task module's hooks for the runtime.

#include "mtp/mtp_start.h"
#include "mtp1glue/se.h"
#include "mtp3/sn_lm.h"

extern "C" S16 rkowrap_init(U32 board, U32 gplib)
{
    seSetKernelOps(seKernelExports());
    return mtpStart(board, gplib);
}

// MTP3's error 12000 has a text of its own; every other number takes the runtime's.
extern "C" const char *rkowrap_emsg(U32 errcode, Reason) { return snEmsg(errcode); }
