// The switch layer's capabilities and the board information.
#include "swi.h"

#include <stdio.h>
#include <string.h>

#include "rko/qzspec.h"
#include "rko/sysinfo.h"

// Answers capability and identity queries by filling records the caller owns. The switch
// capabilities are fixed values plus one row per local stream from the hwstream map. Board
// information joins SYSINFO, which may be absent, with the EEPROM's manufacturing data, whose week
// passes through swi_week_month to become a month.
extern "C" UINT32 swiGetSwitchCaps(SWIHD, SWI_SWITCHCAPS_ARGS *args, SWI_LOCALDEV_DESC *localdevs,
                                   UINT32 count)
{
    *args = {100, 0xFFFF, 0x1FF, 0, 1, 100, 3, 100, SWI_LOCAL_STREAMS};
    for (UINT32 i = 0; i < count && i < SWI_LOCAL_STREAMS; i++) {
        const SWIX_LS_MAP *row = hwstream_get_lsmap(i);
        // A stream without a map row is still reported, with 0 time slots and SWI_DEV_NONE, so the
        // index stays the stream number.
        localdevs[i] = row ? SWI_LOCALDEV_DESC{32, row->external_id} : SWI_LOCALDEV_DESC{0, SWI_DEV_NONE};
    }
    return 0;
}

// Rounds week * 7 days up to 30-day months: week 4 gives 57 / 30 = 1, week 5 gives 64 / 30 = 2.
// Week 52 gives 393 / 30 = 13, hence the upper clamp to 12.
extern "C" UINT32 swi_week_month(UINT32 week)
{
    UINT32 w = week == 0 ? 1 : week > 52 ? 52 : week;
    UINT32 m = (w * 7 + 29) / 30;
    return m < 1 ? 1 : m > 12 ? 12 : m;
}

namespace {

// Board type codes (SYSINFO sys_id) and their model texts: the codes are board settings.
struct Model {
    UINT32 sys_id;
    const char *text;
};
const Model kModels[] = {
    {0x00000700u, "QZ K7"},   {0x00000701u, "QZ K7C"}, {0x00000720u, "QZ K7/20"},
    {0x00000721u, "QZ K7/20C"}, {QZK9_SYS_ID, "QZ K9E"}, {QZK9_SYS_ID_VARIANT0, "QZ K10E"},
    {QZK9_SYS_ID_VARIANT1, "QZ K11E"},
};

} // namespace

extern "C" UINT32 swiGetBoardInfo(SWIHD, SWI_BOARDINFO_ARGS *args, UINT32 size)
{
    if (size < sizeof *args)
        return SWI_ERR_SIZE;
    memset(args, 0, sizeof *args);
    args->size = sizeof *args;
    const SYSINFO *si = sysinfoGet();
    UINT32 id = si ? si->general.sys_id : 0;
    const char *model = nullptr;
    for (const Model &m : kModels)
        if (m.sys_id == id)
            model = m.text;
    if (model)
        snprintf(args->description, sizeof args->description, "%s", model);
    else
        snprintf(args->description, sizeof args->description, "[0x%08X]", id);
    if (si)
        snprintf(args->revision, sizeof args->revision, "%u.%u", si->kernel.kernel_ver,
                 si->kernel.kernel_rev);
    const EEPROM_BOARD_STD &e = qzk9_eeprom.plvStandard;
    // The year is stored low byte first: bytes 0xD4, 0x07 give 0x07D4 = 2004.
    UINT32 year = static_cast<UINT32>(e.MFGYear[1]) << 8 | e.MFGYear[0];
    snprintf(args->date, sizeof args->date, "%u/%02u/%02u", year, swi_week_month(e.MFGWeek), 1u);
    snprintf(args->vendor, sizeof args->vendor, "Quenford Inc");
    snprintf(args->serialnumber, sizeof args->serialnumber, "%u", si ? si->general.serial_num : 0);
    args->boardid = id;
    args->base_port_address = 0;
    return 0;
}
