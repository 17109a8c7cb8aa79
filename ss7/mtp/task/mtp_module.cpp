// The mtp task module's hooks for the runtime.

#include "mtp/mtp_start.h"
#include "mtp1glue/se.h"

extern "C" S16 rkowrap_init(U32 board, U32 gplib)
{
    seSetKernelOps(seKernelExports());
    return mtpStart(board, gplib);
}

// (MTP3 gives the text of its error 12000 here)
extern "C" const char *rkowrap_emsg(U32, Reason) { return nullptr; }
