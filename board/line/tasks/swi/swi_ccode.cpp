// The switch layer's codes as the hosts see them: one table of MVIP-95 result codes.
#include "swi_task.h"

namespace {

struct Swi2Mvip {
    UINT32 swi;
    UINT32 mvip;
};

// Searched from the top, so the order is free, but the zero row must stay last because it ends the
// search. Several switch codes may share one result, as 218 does.
const Swi2Mvip kMap[] = {
    {0x0E000001, 224}, {0x0E000002, 210}, {0x0E000003, 216}, {0x0E000004, 218},
    {0x0E000005, 222}, {0x0E000006, 218}, {0x0E000007, 215}, {0x0E000008, 204},
    {0x0E000009, 212}, {0x0E00000A, 222}, {0x0E00000B, 218}, {0x0E00000C, 202},
    {0x0E00000D, 202}, {0x0E00000E, 221}, {0x0E00000F, 200}, {0x0E000010, 211},
    {0x0E000011, 213}, {0x0E000012, 218}, {0x0E000013, 214}, {0x0E000016, 220},
    {0x0E000015, 225}, {0, 0},
};

} // namespace

extern "C" INT16 swi_mvip95_ccode(UINT32 status)
{
    // Success is handled first, since 0 marks the table's end. A code without a row becomes the
    // device error.
    if (status == 0)
        return MVIP_SUCCESS;
    for (const Swi2Mvip *r = kMap; r->swi != 0; r++)
        if (r->swi == status)
            return static_cast<INT16>(r->mvip);
    return MVIP_ERR_DEVICE_ERROR;
}
