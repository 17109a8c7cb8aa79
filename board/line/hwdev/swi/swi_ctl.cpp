// Switch control, clocks and local-stream parameters: forwarded to the TSI's entry points
// (unsupported while the TSI has installed none), and the last switching error of its record.
#include "swi.h"

#include "rko/tsi.h"

// The installed table (swi_term.cpp).
const SWI_TSI_OPS *swi_tsi_ops(void);

#define SWI_CALL(entry, ...)                                                                       \
    (swi_tsi_ops() && swi_tsi_ops()->entry ? swi_tsi_ops()->entry(__VA_ARGS__) : SWI_ERR_UNSUPPORTED)

extern "C" UINT32 swiEnableSwitch(SWIHD)
{
    if (swi_tsi_ops() && swi_tsi_ops()->enable_switch)
        swi_tsi_ops()->enable_switch();
    return 0;
}

extern "C" UINT32 swiDisableSwitch(SWIHD)
{
    if (swi_tsi_ops() && swi_tsi_ops()->disable_switch)
        swi_tsi_ops()->disable_switch();
    return 0;
}

extern "C" UINT32 swiResetSwitch(SWIHD)
{
    UINT32 st = swi_tsi_ops() && swi_tsi_ops()->reset_switch ? swi_tsi_ops()->reset_switch()
                                                             : SWI_ERR_UNSUPPORTED;
    hwstream_idle_on(0xFFFFFFFFu, 0xFFFFFFFFu);
    return st;
}

extern "C" UINT32 swiDisableAll(SWIHD)
{
    return SWI_CALL(disable_all);
}

extern "C" UINT32 swiXGetStatus(SWIHD, SWIX_QUERY_SWITCH_ARGS *args, UINT32 size)
{
    if (size < sizeof *args)
        return SWI_ERR_SIZE;
    return SWI_CALL(XGet_status, args);
}

extern "C" UINT32 swiConfigBoardClock(SWIHD, const SWI_CLOCK_ARGS *args)
{
    return SWI_CALL(config_board_clock, args);
}

extern "C" UINT32 swiGetBoardClock(SWIHD, UINT32 clocktype, SWI_QUERY_CLOCK_ARGS *args,
                                   UINT32 size)
{
    return SWI_CALL(get_board_clock, clocktype, args, size);
}

extern "C" UINT32 swiConfigNetrefClock(SWIHD, const SWI_NETREF_CLOCK_ARGS *args)
{
    return SWI_CALL(config_netref_clock, args);
}

// Trunk parameters: the TSI routes them to the trunk API.
extern "C" UINT32 swiConfigLocalStream(SWIHD, const SWI_LOCALSTREAM_ARGS *args,
                                       const void *buffer, UINT32 size)
{
    return SWI_CALL(config_local_stream, args, buffer, size);
}

extern "C" UINT32 swiConfigStreamSpeed(SWIHD, UINT32, const UINT32 *, UINT32 count)
{
    // the TSI runs its streams at one speed: the first stream already answers so
    return count == 0 ? 0 : SWI_ERR_UNSUPPORTED;
}

extern "C" UINT32 swiGetLastError(SWIHD, UINT32 *errorcode)
{
    *errorcode = swi_get_last_error();
    return 0;
}
