// The board wrapper as a layer's native tests need it: nothing to start, no texts of its own.

#include "ss7/ss_rt.h"

extern "C" S16 rkowrap_init(U32, U32) { return ROK; }
extern "C" const char *rkowrap_emsg(U32, Reason) { return nullptr; }
