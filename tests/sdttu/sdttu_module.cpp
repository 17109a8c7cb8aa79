// The MTP2 test SDT user as a task module: one layer, entity 44, on the board it is loaded on.

#include "sdttu.h"

extern "C" S16 rkowrap_init(U32 b, U32)
{
    sdtTuInit(static_cast<Inst>(b));
    SRegTsk(SDTTU_ENT, static_cast<Inst>(b), 0, 0, sdtTuActv);
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32, Reason) { return nullptr; }
