// The MTP3 test user as a task module: one layer, entity 43, on the board it is loaded on.

#include "mtp3tu.h"

#include "ss7/ss_rt.h"

extern "C" S16 rkowrap_init(U32 b, U32)
{
    tuInit(static_cast<Inst>(b));
    SRegTsk(TU_ENT, static_cast<Inst>(b), 0, 0, tuActv);
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32, Reason) { return nullptr; }
