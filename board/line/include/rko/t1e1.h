// The trunk layer: the T1/E1 context of the board (up to two quad framers, eight trunks), the
// per-trunk record, the host-visible configuration, command, status and report records, the
// trunk states with their LEDs, and the t1e1_ entry points through which the switch layer and
// task modules configure, command and query trunks. Trunk numbers run from 1 to framer_count.
// Host-visible records are byte images in board byte order (big-endian).
#pragma once
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define T1E1_ID RKO_ID('!', 'T', 'E', '1')
#define T1E1_ENDID RKO_ID('<', 'T', 'E', '1')
#define T1E1_CHIPTYPE RKO_ID('P', '2', '5', '4')
#define T1E1_MAX_FRAMERS 8u
#define T1E1_RING_ENTRIES 256u

/* status codes */
#define T1E1_ERR_RANGE RKO_STATUS(0x0E, 0x02)      /* trunk number outside 1..framer_count */
#define T1E1_ERR_UNCONFIGURED RKO_STATUS(0x0E, 0x03)
#define T1E1_ERR_CMD_TIMEOUT RKO_STATUS(0x0E, 0x07)
#define T1E1_ERR_NOT_REGISTERED RKO_STATUS(0x0E, 0x07)
#define T1E1_ERR_REGISTERED RKO_STATUS(0x0E, 0x08)
#define T1E1_ERR_SIZE RKO_STATUS(0x0E, 0x09)
#define T1E1_ERR_PARAM RKO_STATUS(0x0E, 0x0B)
#define T1E1_ERR_NOT_OFFERED RKO_STATUS(0x0E, 0x0F)
#define T1E1_ERR_TIMESLOT RKO_STATUS(0x0E, 0x10)
#define T1E1_ERR_NETWORK RKO_STATUS(0x0E, 0x12)
#define T1E1_ERR_MODE RKO_STATUS(0x0E, 0x15)
#define T1E1_ERR_NO_REAR_IO RKO_STATUS(0x0E, 0x16)
#define T1E1_ERR_REGFLAG RKO_STATUS(0x0E, 0x01)
#define T1E1_ERR_TOO_MANY RKO_STATUS(0x04, 0x02)   /* a further chip would exceed eight trunks */
#define FRAMER_ERR_CMD RKO_STATUS(0x04, 0x03)      /* command outside 1..12 */
#define FRAMER_ERR_STATE RKO_STATUS(0x04, 0x04)    /* not allowed in the trunk's state */
#define FRAMER_ERR_NO_MF RKO_STATUS(0x04, 0x05)    /* multiframe not used / bad combination */
#define FRAMER_ERR_PARAM RKO_STATUS(0x04, 0x06)

/* modes */
#define T1E1_MODE_T1 0u
#define T1E1_MODE_E1 1u
#define T1E1_MODE_J1 0xA0u
#define T1E1_MODE_NONE 0xD8u

/* trunk states */
enum {
    T1E1_STATE_INIT = 0,
    T1E1_STATE_DISABLED = 1,
    T1E1_STATE_NOCONNECT = 2,
    T1E1_STATE_NOSYNC = 3,
    T1E1_STATE_SYNC = 4,
    T1E1_STATE_IRQOFLOW = 5,
};
/* syncState */
#define CARRIER_NONE 0u
#define CARRIER_SYNC 1u
#define CARRIER_NOSYNC 2u
#define CARRIER_LOST 3u
/* alarmState */
#define T1E1_ALARM_YELLOW 0x01u
#define T1E1_ALARM_BLUE 0x02u
#define T1E1_ALARM_RED 0x20u

/* framing modes and codings of QzT1E1Config */
enum {
    T1E1_FRAME_D4 = 1, T1E1_FRAME_ESF = 2, T1E1_FRAME_CCS = 3, T1E1_FRAME_CAS = 4,
    T1E1_FRAME_CCSCRC = 5, T1E1_FRAME_CASCRC = 6, T1E1_FRAME_F4 = 7, T1E1_FRAME_F72 = 8,
};
enum { T1E1_CODE_NOZCS = 1, T1E1_CODE_B7ZS = 2, T1E1_CODE_B8ZS = 3, T1E1_CODE_HDB3 = 4 };

/* ---- host-visible records (byte images, sizes exact) --------------------------------------- */

#define QZT1E1_CONFIG_BYTES 8u
#define QZT1E1_CONFIGEX_BYTES 60u
typedef struct QzT1E1Config {
    UINT8 frameMode, coding, lineBldOut, debounce, robbedBit, loopMaster, pad_end[2];
} QzT1E1Config;
typedef struct QzT1E1ConfigEx {
    QzT1E1Config std;
    UINT8 alarmDetect, autoEnable, autoDisable, spareBits, spareNational, serviceWord;
    UINT8 txPulseMask[4];
    UINT8 rxControl, rxInputThresh, rxSlicerThresh, pulseDetect, pulseRecovery;
    UINT8 syncProc, selectSync, idle;
    UINT8 reserved[34];
} QzT1E1ConfigEx;

typedef struct QzT1E1Types {
    UINT8 count, avail[3], mode[16];
} QzT1E1Types;

typedef struct QzT1E1Cmd {
    UINT8 command, flags, llb_code, llb_bits, loop_mode, chanloop_channel;
} QzT1E1Cmd;

typedef struct QzT1E1_ControlCarrier {
    UINT8 alarmState, loopback, pad_end[2];
} QzT1E1_ControlCarrier;

typedef struct QzT1E1_SupvCarrier {
    UINT8 notifMask, spare1, pad_end[2];
} QzT1E1_SupvCarrier;

typedef struct QzT1E1_CondChannel {
    UINT8 channel, control, pattern, spare1;
} QzT1E1_CondChannel;

typedef struct QzT1E1_ConfigChannel {
    UINT8 channel, transparent, pad_end[2];
} QzT1E1_ConfigChannel;

/* Byte sizes of the big-endian records the report builders write. */
#define QZT1E1_STATS_BYTES 12u
#define QZT1E1_CSTAT_BYTES 48u
#define QZT1E1_PERF_BYTES 1192u
#define QZT1E1_CHSTAT_BYTES 36u
#define QZT1E1_HISTORY 96u

/* One interval's line performance (host form is 12 big-endian bytes). */
typedef struct QzT1E1Stats {
    UINT16 errSecs, lineErrSecs, burstyErrSecs, severlyErrSecs, unaSecs;
    UINT8 slipSecs, lofCnt;
} QzT1E1Stats;

/* ---- the trunk record ------------------------------------------------------------------- */

typedef struct T1E1_LLB {
    UINT32 state;  /* 0 off, 1 sending the activation code, 2 the deactivation code */
    UINT32 upbits, upcode, downbits, downcode;
} T1E1_LLB;

typedef struct T1E1_LOOP {
    UINT32 mode;   /* 0 off, 1 remote, 2 payload, 3 local */
    UINT32 flags;  /* 1 jitter attenuator, 2 send AIS, 4 transparent framing */
    T1E1_LLB llb;
    UINT32 chanloop;
} T1E1_LOOP;

typedef struct T1E1_STATUS {
    UINT32 state, alarmState, syncState;
    T1E1_LOOP loop;
    UINT32 txalarm;   /* 1 AIS to the line, 2 AIS to the system side, 4 remote alarm */
    UINT32 prbs;      /* 1 on, 2 inverted, 4 2^20-1, 8 monitoring, 16 framed */
    UINT32 sim_state;
} T1E1_STATUS;

typedef struct T1E1_FRAMER {
    UINT32 lframer_num;
    UINT32 pframer_num;
    UINT32 led;
    UINT32 address;            /* board address of the 256-byte register window */
    UINT8 *shadow;             /* 256 bytes: last value read or written per register */
    struct T1E1_FRAMER *global;
    UINT32 mode;
    UINT32 chiptype;
    UINT32 flags;              /* bit 0: loss of multiframe alignment is loss of sync */
    QzT1E1ConfigEx config;
    T1E1_STATUS status;
} T1E1_FRAMER;
#define T1E1_FLAG_MF_SYNC 0x01u

/* ---- interrupt counters and the event ring ------------------------------------------------ */

typedef struct T1E1_STATS {
    UINT32 interrupts, spurious, isr_t8ms, isr_rmb, isr_crc4, isr_crc6, isr_pden, isr_llbsc,
        isr_xmb, isr_xlsc, isr_far, isr_lfa, isr_mfar, isr_t400ms, isr_lmfa, isr_ais, isr_los,
        isr_rar, isr_ra, isr_es, isr_sec, isr_rsn, isr_rsp, isr_xsn, isr_xsp, exzd, xls, xlo,
        llbdd, llbad, fec, cvc, crc_error, cec2, cec3, ebc, bec, mfa, cofa, isr_signaling;
} T1E1_STATS;
#define T1E1_STATS_COUNT 40u

typedef struct FRAMER_STATS {
    T1E1_STATS curr[2];
} FRAMER_STATS;

/* event flags */
#define FRAMER_EVT_LFA 0x01u
#define FRAMER_EVT_LOS 0x02u
#define FRAMER_EVT_XLSC 0x04u
#define FRAMER_EVT_FAR 0x08u
#define FRAMER_EVT_MFAR 0x10u
#define FRAMER_EVT_AIS 0x20u
#define FRAMER_EVT_RA 0x40u
#define FRAMER_EVT_RAR 0x80u
/* status flags */
#define FRAMER_STA_LOS 0x01u
#define FRAMER_STA_AIS 0x02u
#define FRAMER_STA_LFA 0x04u
#define FRAMER_STA_RA 0x08u
#define FRAMER_STA_LMFA1 0x10u
#define FRAMER_STA_LMFA2 0x20u
#define FRAMER_STA_EXZD 0x80u

typedef struct FRAMER_EVTSTA {
    UINT32 events, status;
} FRAMER_EVTSTA;

#define FRAMER_EVT_OWNED 0x80000000u
typedef struct FRAMER_EVTINFO {
    UINT32 ctrl;
    struct FRAMER_EVTINFO *next;
    UINT32 base_framer;
    UINT32 avail;
    FRAMER_EVTSTA info[4];
} FRAMER_EVTINFO;

typedef struct FRAMER_SHARED {
    TASK_SQE *event;
    UINT32 commoflow;
    UINT32 irqoflow;
    UINT32 evt1sec[T1E1_MAX_FRAMERS];
    FRAMER_EVTINFO ring[T1E1_RING_ENTRIES];
    UINT32 curr_index;
    FRAMER_STATS stats[T1E1_MAX_FRAMERS];
} FRAMER_SHARED;

struct FRTASK_CTX;
struct RKO_MUTEX;
struct RKOCOMP;

/* A chip's lock: made by the first task that takes it, recursive for its holder. */
typedef struct T1E1_CHIPLOCK {
    struct RKO_MUTEX *mutex;
    TCB *owner;
    UINT32 depth;
} T1E1_CHIPLOCK;

typedef struct RKOT1E1 {
    UINT32 t1e1_id;
    UINT32 framer_count;
    T1E1_FRAMER framer[T1E1_MAX_FRAMERS];
    TCB *reg_task;
    FRAMER_EVTINFO *isr_next, *task_next;
    UINT32 empty_int, interrupts, isrloops, evt_oflow;
    FRAMER_SHARED shared;
    struct FRTASK_CTX *frtask;
    /* one lock per chip: register read-modify-writes of "$framer", "$swi" and the console */
    T1E1_CHIPLOCK chip_lock[T1E1_MAX_FRAMERS / 4];
    UINT32 t1e1_endid;
} RKOT1E1;

extern RKOT1E1 *rkot1e1;

/* ---- entry points ------------------------------------------------------------------------- */

UINT32 t1e1_init(struct RKOCOMP *component);
UINT32 t1e1_config(UINT32 framer_num, UINT32 device_type, const void *cfg, UINT32 size);
UINT32 t1e1_ctrl(UINT32 framer_num, UINT32 device_type, const void *ctlcar, UINT32 size);
UINT32 t1e1_cmd(UINT32 framer_num, UINT32 device_type, const void *cmd, UINT32 size);
UINT32 t1e1_status(UINT32 framer_num, UINT32 device_type, UINT32 clr_counts, void *cstat,
                   UINT32 size);
UINT32 t1e1_perf(UINT32 framer_num, UINT32 device_type, UINT32 clr_counts, void *perf,
                 UINT32 size);
UINT32 t1e1_ch_cfg(UINT32 framer_num, UINT32 device_type, const void *cfgchan, UINT32 size);
UINT32 t1e1_ch_status(UINT32 framer_num, UINT32 device_type, void *chanstat, UINT32 size);
UINT32 t1e1_supervise(UINT32 framer_num, UINT32 device_type, const void *supv, UINT32 size);
UINT32 t1e1_carrier_types(void *types, UINT32 size);
UINT32 t1e1_set_fsc(UINT32 framer_num);
void t1e1_config_dflt(UINT32 device_type, void *cfg);
UINT32 t1e1_state_change(T1E1_FRAMER *framer, UINT32 event, UINT32 new_state);
/* The trunk record of a trunk number, NULL outside 1..framer_count. */
T1E1_FRAMER *t1e1_framer(UINT32 framer_num);
/* The name of a trunk state ("SYNC", ...), "UNKNOWN" for others. */
const char *t1e1_state_name(UINT32 state);

/* ---- the "$framer" task --------------------------------------------------------------------- */

/* Notifications to the registered task: one pool buffer each, a user message it frees. The first
 * four bytes are {statusCode u16, carrier (trunk) u8, 0}; a status report (128) carries syncState
 * in byte 7, an alarm report (129) the alarm state in bytes 4 and 5. */
#define T1E1_NOTIF_STATUS_CODE 128u
#define T1E1_NOTIF_ALARM_CODE 129u

void tsk_framer(void);
UINT32 framer_reg_notif(UINT32 regflag);
/* The calling task receives the notifications whenever no task has registered for them ("$swi"):
 * a task that registers later takes them over, and they come back when it deregisters. 0, or
 * T1E1_ERR_NOT_REGISTERED while "$framer" is not up yet. */
UINT32 framer_reg_default_notif(void);
UINT32 framer_force_notif(UINT32 framer_num);

#ifdef __cplusplus
}
#endif
