// The time-slot interchange: the FPGA's configuration load through the board CPLD, the TSI
// context, register access and the connection memory operations (connect, disconnect, send a
// fixed byte, sample an input, query an output), switch enable, disable and reset, and the
// report of the ports switched through the communications stream.
#pragma once
#include "rko/hwstream.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct RKOCOMP;

#define TSI_ERR_BUS RKO_STATUS(0x0E, 0x04)        /* bus other than 0 or 1 */
#define TSI_ERR_STREAM RKO_STATUS(0x0E, 0x02)     /* stream outside its bank */
#define TSI_ERR_TIMESLOT RKO_STATUS(0x0E, 0x10)   /* time slot above 127 */
#define TSI_ERR_NOT_CONNECTED RKO_STATUS(0x0E, 0x07)
#define TSI_ERR_DATA RKO_STATUS(0x0E, 0x0B)       /* no data, or a bad image header */
#define TSI_ERR_READBACK RKO_STATUS(0x0E, 0x0E)   /* the connection word did not stick */
#define TSI_ERR_NO_MEMORY RKO_STATUS(0x0E, 0x14)  /* no context, or a report buffer too small */
#define TSI_ERR_LOAD RKO_STATUS(0x0E, 0x17)       /* a configuration handshake line stuck */
#define TSI_ERR_UNSUPPORTED RKO_STATUS(0x0E, 0x03) /* a clock source this board cannot use */
#define TSI_ERR_NO_SWITCH RKO_STATUS(0x0E, 0x0C)  /* the clock paths did not switch */

#define TSI_ID 0x21545349u      /* "!TSI" */
#define TSI_ENDID 0x3C545349u   /* "<TSI" */

/* connection memory banks */
#define TSI_CONNECT_BANK_DSP 0u
#define TSI_CONNECT_BANK_FRAMER 1u
#define TSI_CONNECT_BANK_H1X0 2u
#define TSI_CONNECT_BANK_QE 3u

#define TSI_MODE_IDLE 0u
#define TSI_MODE_PATTERN 1u
#define TSI_MODE_CONNECTED 2u

typedef struct SWI_RESULT {
    char func_name[32];
    UINT32 ccode;
    UINT32 info[5];
} SWI_RESULT;

typedef struct SWI_RESULTS {
    SWI_RESULT first;   /* first error since the record was last empty */
    SWI_RESULT last;    /* most recent error */
} SWI_RESULTS;

typedef struct SWI_CLKCFB {
    UINT32 fallbackState;
    UINT32 fallbackrole;
} SWI_CLKCFB;

typedef struct SWI_CLOCKCFG {
    UINT32 source;
    UINT32 network;
    UINT32 outsigs;
    UINT32 outspeed;
} SWI_CLOCKCFG;

typedef struct SWICLKOPTS {
    UINT32 mask;
    UINT32 value;
    UINT32 pts;
    UINT32 scs;
} SWICLKOPTS;

typedef struct SWI_CLOCK {
    SWI_CLOCKCFG main;
    SWICLKOPTS mainopts;
    SWI_CLOCKCFG netref;
    SWI_CLOCKCFG fallback;
} SWI_CLOCK;

#define SWIX_LOCAL_STREAMS 16u
typedef struct SWIX_LOCAL_MAP {
    SWIX_LOCAL_INFO stream[SWIX_LOCAL_STREAMS];
} SWIX_LOCAL_MAP;

typedef struct TSI_STATUS {
    UINT32 state;   /* 1 switch enabled */
} TSI_STATUS;

typedef struct TSICTX {
    UINT32 tsi_id;
    SWI_CLKCFB cfb;
    SWI_CLOCK clock;
    UINT32 local_cnt;
    SWIX_LOCAL_MAP local;
    TSI_STATUS status;
    SWI_RESULTS error;
    UINT32 tsi_endid;
} TSICTX;

#define SWIX_COMM_PORTS 129u
typedef struct SWIX_COMM_PORT {
    SWI_TERMINUS interm;
    SWI_TERMINUS outterm;
    UINT32 speed;
} SWIX_COMM_PORT;
typedef struct SWIX_COMM_PORT_ALL {
    SWIX_COMM_PORT port[SWIX_COMM_PORTS];
} SWIX_COMM_PORT_ALL;

typedef struct SWI_QUERY_CLOCK_ARGS {
    UINT32 size;
    UINT32 clocktype;
    UINT32 clocksource;
    UINT32 network;
    UINT32 clockmode;
    UINT32 autofallback;
    UINT32 fallbackoccurred;
    UINT32 clockstatus_a;
    UINT32 clockstatus_b;
    UINT32 clockstatus_netref1;
    UINT32 clockstatus_netref2;
} SWI_QUERY_CLOCK_ARGS;

/* clock sources */
#define SWI_CLK_NOT_DRIVEN 0u
#define SWI_CLK_OSC 1u
#define SWI_CLK_SEC8K 2u
#define SWI_CLK_MVIP 3u
#define SWI_CLK_NETWORK 4u
#define SWI_CLK_H100_A 8u
#define SWI_CLK_H100_B 9u
#define SWI_CLK_NETREF_1 10u
#define SWI_CLK_NETREF_2 11u
#define SWI_CLOCKTYPE_H100 5u

extern TSICTX *tsictx;

/* The FPGA configuration image the kernel carries. */
#define TSI_BITSTREAM_BYTES 212392u
extern const UINT8 *const g__bitstream;

/* ---- boot and device -------------------------------------------------------------------- */

/* The "TSI" component row: loads the FPGA, programs the start-up registers, creates the context. */
UINT32 tsi_init(struct RKOCOMP *component);
UINT32 tsi_program(void);
/* The load of any image (tsi_program loads g__bitstream). */
UINT32 tsi_program_image(const UINT8 *image, UINT32 length);
void tsi_reset(void);
void tsi_outOfReset(void);
UINT32 tsi_init_ctx(void);
/* Register access: a write fills `length` words with pData[0]; a read copies them. */
UINT32 tsi_write(UINT32 address, const UINT16 *pData, UINT32 length);
UINT32 tsi_read(UINT32 address, UINT16 *pData, UINT32 length);
/* Short busy wait of the load and the switch reset. */
void tsi_wait(UINT32 n);

/* ---- switching -------------------------------------------------------------------------- */

UINT32 tsi_makeConnection(UINT32 srcBus, UINT32 srcStream, UINT32 srcTimeSlot, UINT32 destBus,
                          UINT32 destStream, UINT32 destTimeSlot, UINT32 mode);
UINT32 tsi_breakConnection(UINT32 destBus, UINT32 destStream, UINT32 destTimeSlot);
UINT32 tsi_sendPattern(UINT32 bus, UINT32 stream, UINT32 timeSlot, UINT8 value);
UINT32 tsi_receivePattern(UINT32 bus, UINT32 stream, UINT32 timeSlot, UINT8 *data);
UINT32 tsi_queryConnect(UINT32 dBus, UINT32 dStream, UINT32 dTimeslot, UINT32 *sBus,
                        UINT32 *sStream, UINT32 *sTimeslot, UINT32 *mode, UINT32 *pattern);
void tsi_breakAll(void);
void tsi_setStreamRates(UINT8 streamRate);
void tsi_enableTSI(void);
void tsi_disableTSI(void);
UINT32 tsi_init_layer(void);
UINT32 tsi_getPortConfig(SWIX_COMM_PORT_ALL *comm_all, UINT32 size);
SWIX_LOCAL_MAP *swi_get_local_map(void);
UINT32 swi_get_local_count(void);

/* ---- clocks ------------------------------------------------------------------------------ */

/* Encodes and writes a clock-path word into the active (pathType 0) or standby (1) path. */
UINT32 tsi_setClock(UINT32 source, UINT32 outsigs, UINT32 netrefclkspeed, UINT32 pathType);
/* Changes the main clock: standby path, then the path switch; 0x0E00000C (setting kept) when
 * the FPGA did not switch. */
UINT32 tsi_cfgClock(UINT32 source, UINT32 network, UINT32 outsigs, UINT32 netrefclkspeed,
                    UINT32 autofallback);
UINT32 tsi_cfgNetref(UINT32 source, UINT32 network, UINT32 outsigs, UINT32 outspeed);
/* Records the fallback source and arms the monitoring; source 0 clears it. */
UINT32 tsi_cfgFallback(UINT32 source, UINT32 network);
void tsi_enableInterrupts(UINT32 source);
void tsi_clockDefaults(void);
UINT32 tsi_getClockCfg(SWI_QUERY_CLOCK_ARGS *args);
/* ---- the clock-fallback machine ("$swi") ----------------------------------------------- */

/* Events: 0 start, 1 TSI clock error, 2 poll (still failed), 3 poll (recovered), 4 framer in
 * sync, 5 framer sync lost (4 and 5 carry the framer number). */
#define CFB_EV_START 0u
#define CFB_EV_CLOCK_ERROR 1u
#define CFB_EV_POLL_FAILED 2u
#define CFB_EV_RECOVER 3u
#define CFB_EV_FRAMER_SYNC 4u
#define CFB_EV_FRAMER_LOST 5u
/* States (cfb.fallbackState) */
#define CFB_STATE_NOT_CONFIGURED 0u
#define CFB_STATE_PRIMARY 1u    /* PRIMARY_CT_CLOCK */
#define CFB_STATE_SEC 2u        /* FALLBACK_TO_SEC */
#define CFB_STATE_OSC 3u        /* FALLBACK_TO_OSC */
#define CFB_STATE_SEC_CT 4u     /* FALLBACK_TO_SEC_CTCLK */
/* Roles (cfb.fallbackrole) */
#define CFB_ROLE_UNINIT 0u
#define CFB_ROLE_PRIMARY 1u
#define CFB_ROLE_SECONDARY 2u
#define CFB_ROLE_SLAVE 3u
#define CFB_ROLE_NONE 4u
/* A framer's last sync report */
#define CFB_FRAMER_SYNC 1u
#define CFB_FRAMER_LOST 3u
/* Alarms: role announcements, failures and unexpected states, recoveries and unknown events */
#define CFB_ALARM_ROLE 0x140u
#define CFB_ALARM_FAILURE 0x141u
#define CFB_ALARM_RECOVERY 0x142u
#define CFB_SEV_INFO 1u
#define CFB_SEV_FALLBACK 2u
#define CFB_SEV_ERROR 3u

/* Runs one event of the machine (ignored while no fallback source is configured). */
void swi_clock_fallback_sem(UINT32 event, UINT32 framer);
/* Tests: an entry that takes the events in place of the machine (NULL: the machine again). */
typedef void (*TSI_FALLBACK_FN)(UINT32 event, UINT32 framer);
void tsi_set_fallback_entry(TSI_FALLBACK_FN fn);
/* Tests: where the machine's alarms go (NULL: rko_alarm). */
typedef void (*TSI_ALARM_FN)(const char *text, UINT32 severity, UINT32 number);
void swi_cfb_set_alarm(TSI_ALARM_FN fn);
/* The last sync report of framer 1..16 (0 none). */
UINT32 swi_cfb_framer_state(UINT32 framer);
/* Forgets the machine's copy of the clock, the framer reports and its poll timer (a new board). */
void swi_cfb_forget(void);
/* Hooks the TSI error interrupt 6 to an event and enables it; the handler masks the
 * interrupt and triggers the event (the machine unmasks it again where it wants errors). */
struct TASK_SQE;
UINT32 tdmclk_reg_errors(struct TASK_SQE *event);
void tsierr_isr(UINT32 isr_key);
/* The clock configuration in the system information block's clock-signal rows. */
void swi_save_clock_info(UINT32 source, UINT32 network, UINT32 outsigs, const SWICLKOPTS *clkopts);
void swi_save_netref_info(UINT32 source, UINT32 network, UINT32 outsigs, UINT32 outspeed);

/* ---- the switch entry points (raw end points in the TSI's numbering) ---------------------- */

#define SWI_ERR_NOT_SUPPORTED RKO_STATUS(0x0E, 0x0F)
#define SWI_ERR_SIZE RKO_STATUS(0x0E, 0x09)
#define SWI_ERR_CLOCK RKO_STATUS(0x0E, 0x11)      /* clock type, source or mode refused */
#define SWI_ERR_NETWORK RKO_STATUS(0x0E, 0x12)    /* no local stream serves the network */
#define SWI_ERR_SPEED RKO_STATUS(0x0E, 0x13)      /* NETREF speed out of range */

typedef struct SWI_CLOCK_ARGS {
    UINT32 size;
    UINT32 clocktype;
    UINT32 clocksource;
    UINT32 network;
    UINT32 clockmode;
    UINT32 autofallback;
    UINT32 netrefclockspeed;
    UINT32 fallbackclocksource;
    UINT32 fallbacknetwork;
} SWI_CLOCK_ARGS;

typedef struct SWI_NETREF_CLOCK_ARGS {
    UINT32 size;
    UINT32 network;
    UINT32 netrefclockmode;
    UINT32 netrefclockspeed;
} SWI_NETREF_CLOCK_ARGS;

typedef struct SWIX_QUERY_SWITCH_ARGS {
    UINT32 state;   /* 1 enabled, 2 disabled */
    UINT32 clocksource;
    UINT32 network;
    UINT32 sec8ksource;
} SWIX_QUERY_SWITCH_ARGS;

typedef struct SWI_LOCALSTREAM_ARGS {
    UINT32 localstream;
    UINT32 deviceid;
    UINT32 parameterid;
} SWI_LOCALSTREAM_ARGS;

UINT32 swi_make_connection(SWI_TERMINUS input, SWI_TERMINUS output);
UINT32 swi_make_framed_connection(SWI_TERMINUS input, SWI_TERMINUS output);
UINT32 swi_disable_output(SWI_TERMINUS output);
UINT32 swi_disable_all(void);
UINT32 swi_send_pattern(UINT8 pattern, SWI_TERMINUS output);
UINT32 swi_sample_input(SWI_TERMINUS input, UINT8 *byte);
UINT32 swi_get_output_state(SWI_TERMINUS output, UINT32 *mode, UINT8 *pattern, SWI_TERMINUS *input);
UINT32 swi_enable_switch(void);
UINT32 swi_disable_switch(void);
UINT32 swi_reset_switch(void);
UINT32 swi_XGet_status(SWIX_QUERY_SWITCH_ARGS *args, UINT32 size);
UINT32 swi_get_last_error(void);
UINT32 swi_get_port_cfg(SWIX_COMM_PORT_ALL *all, UINT32 size);
UINT32 swi_config_board_clock(SWI_CLOCK_ARGS *args);
UINT32 swi_get_board_clock(UINT32 clocktype, SWI_QUERY_CLOCK_ARGS *args, UINT32 size);
UINT32 swi_config_netref_clock(SWI_NETREF_CLOCK_ARGS *args);
UINT32 swi_config_local_stream(SWI_LOCALSTREAM_ARGS *args, void *buffer, UINT32 size);
UINT32 swi_get_timing_reference(UINT32 referencesource, UINT32 network, void *args, UINT32 size);
UINT32 swi_config_stream_speed(UINT32 speed, UINT32 stream);
UINT32 swi_get_stream_by_speed(UINT32 speed, UINT32 *streams, UINT32 max_count, UINT32 *count);
UINT32 swi_get_local_timeslot_info(void *args, void *buffer, UINT32 size);
UINT32 swi_get_driver_info(void *args, UINT32 size);
UINT32 swi_call_driver(UINT32 command, void *args, UINT32 size, UINT32 *errorcode);
UINT32 swi_set_verify(UINT32 verify);

/* The local-stream usage of a trunk (1 to the trunk count), NULL when no stream serves it. */
SWIX_LOCAL_USAGE *swi_find_localnet(UINT32 network);
/* The trunk of a local stream (the map row whose external stream it is), 0 when none. */
UINT32 swi_trunk_from_ls(UINT32 localstream);

/* ---- clock-fallback services ------------------------------------------------------------- */

void swi_cfb_stateChg(UINT32 cfb_state);
void swi_cfb_roleChg(UINT32 cfb_role);
UINT32 swi_cfb_getstate(void);
UINT32 swi_cfb_getrole(void);
UINT32 swi_cfb_getsource(void);
void swi_cfb_getclock(SWI_CLOCK *cfb_clk);
UINT32 swi_cfb_cfgclk(UINT32 source, UINT32 network, UINT32 outsigs, const SWICLKOPTS *clkopts);
void swi_cfb_cfgclkmon(UINT32 source, UINT32 intFlag);
UINT32 swi_cfb_clr_clkmon(void);
void swi_cfb_event(UINT32 event, UINT8 *clockMask, UINT8 *clockErr);
struct GPTIMER;
void swi_cfb_timer(struct GPTIMER *timer, void *userkey);

/* The console set "tsi"; tsi_spec_init registers it (the switch task calls it when it starts). */
void tsi_cmd_init(void);
void tsi_spec_init(void);

/* Records a switching error (a zero ccode records nothing). */
void swiLogResult(SWI_RESULTS *results, const char *funcname, UINT32 ccode, UINT32 info0,
                  UINT32 info1, UINT32 info2, UINT32 info3, UINT32 info4);

/* ---- addressing --------------------------------------------------------------------------- */

/* The end point's bus, stream and slot in range (0, or the first failing check's code). */
UINT32 tsi_check_endpoint(UINT32 bus, UINT32 stream, UINT32 timeSlot);
UINT32 tsiGetDevice(UINT32 bus, UINT32 stream);
UINT32 tsiGetAddr(UINT32 device);
UINT32 tsiGetDirAddr(UINT32 device);
UINT32 tsiGetBank(UINT32 device);
UINT32 tsiGetBus(UINT32 bank);
UINT32 tsiConvertStreamToQE(UINT32 stream);
UINT32 tsiConvertStreamFromQE(UINT32 stream);

#ifdef __cplusplus
}
#endif
