// Channel conditioning of a trunk through the switch: each channel's terminus (local bus, the
// trunk's stream, the channel as time slot) has its output disabled (control 0) or sends the
// pattern byte (control 1); channel 255 means every channel of the carrier (0..31 on E1, 0..23
// on T1 and J1). The loop stops at the first refusal, whose status it returns.
#include "swi.h"

#include "rko/tsa.h"

extern "C" UINT32 swi_ch_cond(UINT32 trunk, const UINT8 *condchan, UINT32 size)
{
    if (size < 4)
        return SWI_ERR_SIZE;
    UINT32 mode = 0;
    UINT32 st = tsaTrunkType(trunk, &mode);
    if (st != 0)
        return st;
    UINT32 channel = condchan[0], control = condchan[1];
    UINT8 pattern = condchan[2];
    if (control > 1)
        return SWI_ERR_PARAMETER;
    UINT32 last = mode == 1 ? 31 : 23;
    UINT32 first = channel == 255 ? 0 : channel, end = channel == 255 ? last : channel;
    for (UINT32 c = first; c <= end; c++) {
        SWI_TERMINUS t = {1, 4 * (trunk - 1), c};
        st = control == 0 ? swiDisableOutput(0, &t, 1) : swiSendPattern(0, &pattern, &t, 1);
        if (st != 0)
            return st;
    }
    return 0;
}
