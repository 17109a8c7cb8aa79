// The sigtran module's hooks for the task runtime (the module build only: its random key comes
// from the board's random source).
#include "sg_frame.h"

#include "rko/random.h"
#include "ss7/ss_rt.h"

#include <string.h>

#define SG_HOOK extern "C" __attribute__((visibility("default")))

SG_HOOK S16 rkowrap_init(U32 board, U32)
{
    U8 key[sigtran::kRandomKeyLen];
    rko_random(key, sizeof key);
    sigtran::sgRegister(board, key);
    memset(key, 0, sizeof key);
    return ROK;
}

SG_HOOK const char *rkowrap_emsg(U32 errcode, Reason) { return sigtran::sgErrorText(errcode); }

SG_HOOK S16 rkowrap_nmg(void) { return 0; }
