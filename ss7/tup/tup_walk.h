// The walk of the TUP codecs: one description of a layout, by offset, read or written.
#pragma once

#include "tup_mdu.h"

#include "ss7/cm_img.h"

namespace tupcodec {

struct Walk {
    U8 *b;
    bool enc;

    void u8(U32 off, U8 &v)
    {
        if (enc)
            b[off] = v;
        else
            v = b[off];
    }
    void u16(U32 off, U16 &v)
    {
        if (enc)
            cmImgSetU16(b, off, v);
        else
            v = cmImgGetU16(b, off);
    }
    void s16(U32 off, S16 &v)
    {
        U16 u = static_cast<U16>(v);
        u16(off, u);
        v = static_cast<S16>(u);
    }
    void u32(U32 off, U32 &v)
    {
        if (enc)
            cmImgSetU32(b, off, v);
        else
            v = cmImgGetU32(b, off);
    }
    void tmr(U32 off, TupTimerCfg &t)
    {
        u8(off, t.enable);
        u16(off + 2, t.value);
    }
};

} // namespace tupcodec
