// The switch layer: the board's switch API (swi...): end points of the H.100 bus and the local
// streams checked and converted, connections, patterns and samples, communications ports made
// into registry ports plus the connections that carry them, capabilities, board information and
// the local-stream and local-time-slot parameters of the ports and trunks. Switching and clock
// work goes to the TSI's switch entry points, which the TSI installs as a table; the layer keeps
// no state of its own.
#pragma once
#include "rko/hwstream.h"
#include "rko/tsi.h"   /* the TSI's switch entry points and their argument records */
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SWI_ERR_STREAM RKO_STATUS(0x0E, 0x02)
#define SWI_ERR_BUS RKO_STATUS(0x0E, 0x04)
#define SWI_ERR_PARAMETER RKO_STATUS(0x0E, 0x0B)    /* unknown device or parameter */
#define SWI_ERR_REGISTRY RKO_STATUS(0x0E, 0x0E)     /* port registry inconsistent */
#define SWI_ERR_UNSUPPORTED RKO_STATUS(0x0E, 0x0F)
#define SWI_ERR_TIMESLOT RKO_STATUS(0x0E, 0x10)

#define SWI_RAW_STREAM 0x80u      /* a stream already in the TSI's internal numbering */
#define SWI_H100_STREAMS 32u
#define SWI_SLOTS 128u
#define SWI_LOCAL_STREAMS 96u
#define SWI_MAX_PORT_SLOTS 31u    /* the registry's limit: 2 x 31 connections at most */

/* Output modes */
enum { SWI_MODE_DISABLED = 0, SWI_MODE_PATTERN = 1, SWI_MODE_CONNECTED = 2, SWI_MODE_FRAMED = 3 };

/* Devices and parameters */
#define SWI_DEV_T1 0u
#define SWI_DEV_E1 1u
#define SWI_DEV_J1 160u
#define SWI_DEV_COMM 161u
#define SWI_DEV_TRUNK 176u
#define SWI_DEV_NONE 240u
#define SWI_PARM_CLEAR 0x80000000u
enum {
    SWI_PARM_FRAMER_CFG = 192, SWI_PARM_STATUS = 193, SWI_PARM_PERF = 194, SWI_PARM_CONTROL = 195,
    SWI_PARM_CH_COND = 196, SWI_PARM_CH_CFG = 197, SWI_PARM_DEFINE_PORT = 198,
    SWI_PARM_SUPERVISE = 199, SWI_PARM_CH_STATUS = 200, SWI_PARM_COMMAND = 201,
    SWI_PARM_PORT_SPEED = 202, SWI_PARM_PORT_QUERY = 203, SWI_PARM_TYPES = 204
};

typedef UINT32 SWIHD;

typedef struct SWI_SWITCHCAPS_ARGS {
    UINT32 dvrrevision, domain, routing, blocking, swstandard, swstdrevision, hwstandard,
        hwstdrevision, numlocalstreams;
} SWI_SWITCHCAPS_ARGS;

typedef struct SWI_LOCALDEV_DESC {
    UINT32 timeslots, deviceid;
} SWI_LOCALDEV_DESC;

typedef struct SWI_BOARDINFO_ARGS {
    UINT32 size;
    char description[80];
    char revision[16];
    char date[12];
    char vendor[80];
    char serialnumber[80];
    UINT32 boardid;
    UINT32 base_port_address;
} SWI_BOARDINFO_ARGS;

typedef struct SWI_LOCALTIMESLOT_ARGS {
    UINT32 localstream, localtimeslot, deviceid, parameterid;
} SWI_LOCALTIMESLOT_ARGS;

/* A communications port's definition: for a slot range timeslot is 0x80000000 | first << 16 |
 * last, for HSL 0x7FFFFFFF with outterm naming a trunk on the local bus. */
#define SWI_SLOT_RANGE 0x80000000u
#define SWI_SLOT_HSL 0x7FFFFFFFu
typedef struct SWIX_LOCAL_TIMESLOT_CONFIG {
    UINT32 port_num;
    UINT32 speed;
    SWI_TERMINUS outterm;
} SWIX_LOCAL_TIMESLOT_CONFIG;

/* The port query: 32 SWIX_COMM_PORT rows (rko/tsi.h). */
#define SWI_PORT_ROWS 32u
#define SWI_PORT_QUERY_BYTES (SWI_PORT_ROWS * 28u)

/* The TSI's switch entry points, on raw (internal) end points, as a table: the TSI's own
 * (swi_make_connection and the rest) unless another is installed (the tests' recorders). A
 * missing entry answers SWI_ERR_UNSUPPORTED. */
typedef struct SWI_TSI_OPS {
    UINT32 (*make_connection)(const SWI_TERMINUS *input, const SWI_TERMINUS *output);
    UINT32 (*disable_output)(const SWI_TERMINUS *output);
    UINT32 (*send_pattern)(UINT8 pattern, const SWI_TERMINUS *output);
    UINT32 (*sample_input)(const SWI_TERMINUS *input, UINT8 *data);
    UINT32 (*get_output_state)(const SWI_TERMINUS *output, UINT32 *mode, UINT8 *pattern,
                               SWI_TERMINUS *input);
    void (*enable_switch)(void);
    void (*disable_switch)(void);
    UINT32 (*reset_switch)(void);
    UINT32 (*XGet_status)(SWIX_QUERY_SWITCH_ARGS *args);
    UINT32 (*config_board_clock)(const SWI_CLOCK_ARGS *args);
    UINT32 (*get_board_clock)(UINT32 clocktype, SWI_QUERY_CLOCK_ARGS *args, UINT32 size);
    UINT32 (*config_netref_clock)(const SWI_NETREF_CLOCK_ARGS *args);
    UINT32 (*config_local_stream)(const SWI_LOCALSTREAM_ARGS *args, const void *buffer,
                                  UINT32 size);
    UINT32 (*disable_all)(void);
} SWI_TSI_OPS;
/* Installs the table (kept by reference); NULL restores the TSI's own. */
void swi_tsi_install(const SWI_TSI_OPS *ops);

/* End points */
UINT32 swi_verify_terminus(const SWI_TERMINUS *terminus, SWI_TERMINUS *raw);
UINT32 swi_generate_terminus(const SWI_TERMINUS *raw, SWI_TERMINUS *terminus);

/* Connections: each stops at the first failing entry and returns its status. */
UINT32 swiMakeConnection(SWIHD hd, const SWI_TERMINUS *input, const SWI_TERMINUS *output,
                         UINT32 count);
UINT32 swiMakeFramedConnection(SWIHD hd, const SWI_TERMINUS *input, const SWI_TERMINUS *output,
                               UINT32 count);
UINT32 swiDisableOutput(SWIHD hd, const SWI_TERMINUS *output, UINT32 count);
UINT32 swiSendPattern(SWIHD hd, const UINT8 *pattern, const SWI_TERMINUS *output, UINT32 count);
UINT32 swiSampleInput(SWIHD hd, const SWI_TERMINUS *input, UINT8 *data, UINT32 count);
UINT32 swiGetOutputState(SWIHD hd, const SWI_TERMINUS *output, UINT32 *mode, UINT8 *pattern,
                         SWI_TERMINUS *input, UINT32 count);

/* Switch control, clocks and local-stream parameters (forwarded to the TSI) */
UINT32 swiEnableSwitch(SWIHD hd);
UINT32 swiDisableSwitch(SWIHD hd);
UINT32 swiResetSwitch(SWIHD hd);
/* Every output of the switch idle. */
UINT32 swiDisableAll(SWIHD hd);
UINT32 swiXGetStatus(SWIHD hd, SWIX_QUERY_SWITCH_ARGS *args, UINT32 size);
UINT32 swiConfigBoardClock(SWIHD hd, const SWI_CLOCK_ARGS *args);
UINT32 swiGetBoardClock(SWIHD hd, UINT32 clocktype, SWI_QUERY_CLOCK_ARGS *args, UINT32 size);
UINT32 swiConfigNetrefClock(SWIHD hd, const SWI_NETREF_CLOCK_ARGS *args);
UINT32 swiConfigLocalStream(SWIHD hd, const SWI_LOCALSTREAM_ARGS *args, const void *buffer,
                            UINT32 size);
UINT32 swiConfigStreamSpeed(SWIHD hd, UINT32 speed, const UINT32 *streams, UINT32 count);
/* The ccode of the last switching error in the TSI's record, 0 when none. */
UINT32 swiGetLastError(SWIHD hd, UINT32 *errorcode);

/* Capabilities and board information */
UINT32 swiGetSwitchCaps(SWIHD hd, SWI_SWITCHCAPS_ARGS *args, SWI_LOCALDEV_DESC *localdevs,
                        UINT32 count);
/* 0x0E000009 for a size below 280. */
UINT32 swiGetBoardInfo(SWIHD hd, SWI_BOARDINFO_ARGS *args, UINT32 size);
/* The manufacturing month of an EEPROM week (0 taken as 1, above 52 as 52), 1..12. */
UINT32 swi_week_month(UINT32 week);

/* Ports and trunk parameters */
UINT32 swi_define_port(const SWIX_LOCAL_TIMESLOT_CONFIG *config);
UINT32 swiConfigLocalTimeslot(SWIHD hd, const SWI_LOCALTIMESLOT_ARGS *args, void *buffer,
                              UINT32 size);
UINT32 swiGetLocalStreamInfo(SWIHD hd, const SWI_LOCALSTREAM_ARGS *args, void *buffer,
                             UINT32 size);

/* Conditions trunk channels: condchan {channel (255: all), control (0 disable, 1 pattern),
 * pattern, spare}; stops at the first refusal. */
UINT32 swi_ch_cond(UINT32 trunk, const UINT8 *condchan, UINT32 size);

#ifdef __cplusplus
}
#endif
