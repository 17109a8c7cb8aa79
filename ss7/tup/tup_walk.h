// The walk of the TUP codecs: the image walk with the timer field.
#pragma once

#include "tup_mdu.h"

#include "ss7/cm_imgwalk.h"

namespace tupcodec {

struct Walk : CmImgWalk {
    void tmr(U32 off, TupTimerCfg &t)
    {
        u8(off, t.enable);
        u16(off + 2, t.value);
    }
};

} // namespace tupcodec
