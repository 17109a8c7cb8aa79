// The switch layer's capabilities and the date of the board information.
#include "swi.h"

extern "C" UINT32 swiGetSwitchCaps(SWIHD, SWI_SWITCHCAPS_ARGS *args, SWI_LOCALDEV_DESC *localdevs,
                                   UINT32 count)
{
    *args = {100, 0xFFFF, 0x1FF, 0, 1, 100, 3, 100, SWI_LOCAL_STREAMS};
    for (UINT32 i = 0; i < count && i < SWI_LOCAL_STREAMS; i++) {
        const SWIX_LS_MAP *row = hwstream_get_lsmap(i);
        localdevs[i] = row ? SWI_LOCALDEV_DESC{32, row->external_id} : SWI_LOCALDEV_DESC{0, SWI_DEV_NONE};
    }
    return 0;
}

extern "C" UINT32 swi_week_month(UINT32 week)
{
    UINT32 w = week == 0 ? 1 : week > 52 ? 52 : week;
    UINT32 m = (w * 7 + 29) / 30;
    return m < 1 ? 1 : m > 12 ? 12 : m;
}
