// Virtual LEDs 1-64: each has an operating mode and a state (off, on, slow or fast blink). The
// board LED driver shows the ones that have a lamp on the ten system LEDs and the face-plate
// LEDs (six Ethernet, four trunk), which also show boot progress codes, a latched exception
// code and, when so mapped, the error LEDs and the heartbeats. The timer service's 250 ms pace
// does the blinking.
#pragma once
#include "rko/trap.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LED_NUM_VLEDS 64
#define LED_ALL_SYSTEM 253u      /* group: all system LEDs */
#define LED_ALL_FACEPLATE 254u   /* group: all face-plate LEDs */

/* Virtual LEDs used by several parts. */
enum {
    LED_HEARTBEAT = 1,
    LED_TIMERTICK = 2,
    LED_TRAP = 3,
    LED_CRITICAL = 4,
    LED_INTERRUPT = 5,
    LED_SNAPSHOT = 6,
    LED_MEMFULL = 7,
    LED_PCIERR = 8,
    LED_LOGERR = 9,
    LED_EXCEPTION = 10,
    LED_ALLOK = 11,
    LED_BOOTING = 12,
    LED_PROBLEM = 13,
    LED_MONTHRESH = 14,
    LED_FLASHING = 15,
    LED_TRUNK1 = 16,
    LED_ETH1SPEED = 32,
    LED_ETH1ACTIV = 33,
    LED_ETH2SPEED = 34,
    LED_ETH2ACTIV = 35,
};

/* Modes. */
enum {
    LED_MODE_NOT = 0,    /* changes are ignored */
    LED_MODE_STD = 1,    /* stored and shown */
    LED_MODE_DARK = 2,   /* stored; shown only with LED_STATE_SHOW, else the lamp is off */
    LED_MODE_EXT = 3,    /* stored only */
};

/* State word. */
#define LED_STATE_MASK 0xFu
enum {
    LED_OFF = 0,
    LED_ON = 1,
    LED_SLOW = 2,
    LED_FAST = 3,
    LED_RESTORE = 4,     /* with LED_ALL_FACEPLATE only */
};
#define LED_STATE_SHOW 0x80000000u       /* shown even in dark mode */
#define LED_STATE_SLOW_BLINK 0x00800000u /* set by the kernel: the tick blinks it slowly */
#define LED_STATE_FAST_BLINK 0x00400000u

/* Progress codes. */
#define LED_CODE_NORMAL 0x100u     /* normal display (end of boot, board ready) */
#define LED_CODE_EXCEPTION 0x101u  /* exception code in loc, latched */

/* Mapping of diagnostic LEDs to the face plate. */
#define LED_MAP_HB 0xFCu
#define LED_MAP_ERRORS 0xFBu
#define LED_MAP_ETH 0xFAu
#define LED_MAP_TRUNK 0xF9u
#define LED_MAP_NONE 0xF8u

#define LED_ERR_BAD_MAP RKO_STATUS(0x1B, 0x02)

#define LED_HEARTBEAT_TICKS 4u

typedef struct LEDINFO {
    UINT32 mode;
    UINT32 state;
} LEDINFO;

/* The virtual LED context (rkoctx.rkoled). */
typedef struct RKOLED {
    UINT32 last_code;     /* the last progress code pair shown */
    UINT32 last_loc;
    UINT32 last_msecs;    /* the time of the last tick */
    UINT32 heartbeat;     /* ticks until the timer-tick LED toggles */
    UINT32 slow_toggle;
    UINT32 slow_state;
    UINT32 fast_state;
    LEDINFO led[LED_NUM_VLEDS + 1];
} RKOLED;

extern RKOLED rkoled;

/* System call service 6, function 1. */
#define LED_FN_SET 1u
typedef struct LED_SET_PKT {
    TRAP_PKT hdr;
    UINT32 vled;
    UINT32 state;
} LED_SET_PKT;

/* ---- kernel LED layer --------------------------------------------------------------------- */

/* Boot step: every LED off, the modes set. 0. */
UINT32 led_init(void);
/* Task side: the hardware through the system call. */
void rko_led_set(UINT32 vled, UINT32 state);
/* Exception context: the hardware directly. */
void rko_led_set_exc(UINT32 vled, UINT32 state);
void led_set_trap(TRAP_PKT *pkt);
void rko_led_mode(UINT32 vled, UINT32 mode);
UINT32 rko_led_map(UINT32 ledStatus, UINT32 target);
/* Shows a progress code pair; any context. */
void rko_led_log(UINT32 code, UINT32 loc);
/* The timer service's pace, every 250 ms. */
void rko_led_tick(UINT32 boot_msecs);
/* Registers the "led" console set. 0. */
UINT32 led_cmds(void);

/* Last progress code shown, and a virtual LED's stored state. */
UINT32 led_last_code(void);
UINT32 led_last_loc(void);
UINT32 led_state(UINT32 vled);

/* ---- board LED driver --------------------------------------------------------------------- */

void hw_led_init(void);
void hw_led_set(UINT32 vled, UINT32 state);
void hw_led_log(UINT32 code, UINT32 loc);
UINT32 hw_led_map(UINT32 ledSet, UINT32 target);
void hw_led_mode(UINT32 vled, UINT32 mode);
/* For every LED whose bit is set in mask (Ethernet 0-5; trunk bits 0-3 for LEDs 1-4), light
 * or darken it as the same bit of values says. */
void hw_led_write_eth(UINT32 values, UINT32 mask);
void hw_led_write_trunk(UINT32 values, UINT32 mask);

extern UINT32 led_ext_mode;       /* 1 while the exception display is latched */
extern UINT32 ledMapHeartbeats;   /* 0 or LED_MAP_ETH */
extern UINT32 ledMapErrors;       /* 0, LED_MAP_TRUNK or LED_MAP_ETH */
extern UINT32 ledErrsEth;         /* mirror bits of the error LEDs that are on */
extern UINT32 ledErrsTrunk;
extern UINT32 led_trunk_hold;     /* trunk LEDs as the trunk virtual LEDs last set them */
extern UINT32 led_eth_hold;       /* the same for the Ethernet LEDs */
extern UINT32 excCode;            /* the latched exception code */
extern const UINT8 ledEthCpldBit[6];
extern const UINT8 ledTrunkCpldBit[5];

/* Forgets the driver's state (maps, holds, latched exception) as at power-on. */
void hw_led_reset_state(void);

#ifdef __cplusplus
}
#endif
