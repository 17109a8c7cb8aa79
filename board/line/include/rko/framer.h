// The quad framer driver: register access with a shadow copy, chip bring-up, interrupt masks and
// handler with its event ring, sync evaluation, overload recovery, counters and reports (core);
// the E1 and T1/J1 line modes; the trunk command executor and carrier control; and the "$framer"
// task's context and housekeeping.
#pragma once
#include "rko/qzspec.h"
#include "rko/t1e1.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- register access -------------------------------------------------------------------- */

UINT8 framer_readreg_u8(T1E1_FRAMER *framer, UINT32 offset);
void framer_writereg_u8(T1E1_FRAMER *framer, UINT32 offset, UINT8 value);
UINT16 framer_readreg_u16(T1E1_FRAMER *framer, UINT32 offset);
void framer_writereg_u16(T1E1_FRAMER *framer, UINT32 offset, UINT16 value);
UINT8 framer_global_read(T1E1_FRAMER *framer, UINT32 offset);
void framer_global_write(T1E1_FRAMER *framer, UINT32 offset, UINT8 value);
/* reg = (reg & ~clear) | set, as one read, change and write */
UINT8 framer_modreg_u8(T1E1_FRAMER *framer, UINT32 offset, UINT8 clear, UINT8 set);
UINT32 framer_write_cmd(T1E1_FRAMER *framer, UINT8 value);
/* Busy-waits until the kernel tick counter has advanced by `ticks` (reading the framer's
 * status, so that the tick is taken while it waits). */
void framer_wait_ticks(T1E1_FRAMER *framer, UINT32 ticks);

/* The chip lock of a trunk: serialises register read-modify-writes of the tasks that reach the
 * chip. Nothing is locked outside a task (boot, interrupt handler). Recursive: the t1e1_
 * entry points and the "$framer" task's handlers take it around each operation. */
void framer_lock(T1E1_FRAMER *framer);
void framer_unlock(T1E1_FRAMER *framer);

/* ---- core ------------------------------------------------------------------------------- */

UINT32 framer_init(RKOCOMP *component, RKOT1E1 *ctx);
void framer_global_cfg(RKOT1E1 *ctx, UINT32 first_index);
void framer_int_ena(T1E1_FRAMER *framer);
void framer_int_dis(T1E1_FRAMER *framer);
void framer_isr(UINT32 param);
void framer_reg_event(void);
/* Drains the ring: every filled entry's slots through framer_handle_events and the
 * notification check; then the trunks whose events were lost are evaluated from a fresh poll. */
void framer_drain_ring(void);
/* The trunks whose events were lost (commoflow), evaluated from a fresh poll. */
void framer_check_lost(void);
void framer_handle_events(T1E1_FRAMER *framer, FRAMER_EVTSTA *evtsta);
UINT32 framer_syncstate(T1E1_FRAMER *framer, FRAMER_EVTSTA *evtsta);
void framer_check_irqenable(T1E1_FRAMER *framer);
void framer_collect_counters(T1E1_FRAMER *framer, T1E1_STATS *stats);
UINT32 framer_carrier_status(T1E1_FRAMER *framer, UINT32 clr_counts, UINT8 *cstat);
UINT32 framer_perf_report(T1E1_FRAMER *framer, UINT32 clr_counts, UINT8 *perf);
void framer_idle_on(UINT32 framer_num, UINT32 timeslot);
void framer_idle_off(UINT32 framer_num, UINT32 timeslot);
UINT32 framer_set_fsc(T1E1_FRAMER *framer);
/* The polled line status of the trunk's mode into a slot. */
void framer_poll(T1E1_FRAMER *framer, FRAMER_EVTSTA *evtsta);
/* The trunk's bit in commoflow and irqoflow. */
static inline UINT32 framer_bit(const T1E1_FRAMER *framer) { return 1u << framer->lframer_num; }
/* Framer-in-chip number. */
static inline UINT32 framer_inchip(const T1E1_FRAMER *framer) { return (framer->pframer_num - 1) % 4; }
/* The trunk's counter block the interrupt handler counts into now. */
T1E1_STATS *framer_curr_stats(T1E1_FRAMER *framer);

/* ---- E1 ---------------------------------------------------------------------------------- */

#define FRAMER_CFG_BRINGUP 0x01u
/* The trunk's clock signal record in the system information block (signal 4 + trunk). */
void framer_set_clock_signal(T1E1_FRAMER *framer, UINT32 speed);
UINT32 framer_config_e1(T1E1_FRAMER *framer, UINT32 flags);
void framer_poll_e1(T1E1_FRAMER *framer, FRAMER_EVTSTA *evtsta);
void framer_isr_e1(T1E1_FRAMER *framer, UINT8 gis, FRAMER_EVTSTA *evtsta, T1E1_STATS *stats);
void framer_events_e1(T1E1_FRAMER *framer, FRAMER_EVTSTA *evtsta);
void framer_idle_on_e1(T1E1_FRAMER *framer, UINT32 timeslot);
void framer_idle_off_e1(T1E1_FRAMER *framer, UINT32 timeslot);
UINT32 framer_ch_status_e1(T1E1_FRAMER *framer, UINT8 *chstat);
UINT32 framer_ch_cfg_e1(T1E1_FRAMER *framer, const QzT1E1_ConfigChannel *cfgchan);

/* ---- T1 and J1 ------------------------------------------------------------------------- */

UINT32 framer_t1_raw2mapped(UINT32 raw_timeslot);
UINT32 framer_config_t1(T1E1_FRAMER *framer, UINT32 flags);
void framer_poll_t1(T1E1_FRAMER *framer, FRAMER_EVTSTA *evtsta);
void framer_isr_t1(T1E1_FRAMER *framer, UINT8 gis, FRAMER_EVTSTA *evtsta, T1E1_STATS *stats);
void framer_events_t1(T1E1_FRAMER *framer, FRAMER_EVTSTA *evtsta);
void framer_idle_on_t1(T1E1_FRAMER *framer, UINT32 timeslot);
void framer_idle_off_t1(T1E1_FRAMER *framer, UINT32 timeslot);
UINT32 framer_ch_cfg_t1(T1E1_FRAMER *framer, const QzT1E1_ConfigChannel *cfgchan);
UINT32 framer_ch_status_t1(T1E1_FRAMER *framer, UINT8 *chstat);

/* ---- commands ----------------------------------------------------------------------------- */

enum {
    FRAMER_CMD_ENABLE = 1, FRAMER_CMD_DISABLE, FRAMER_CMD_RESYNC, FRAMER_CMD_AIS, FRAMER_CMD_RA,
    FRAMER_CMD_LLBDOWN, FRAMER_CMD_LLBUP, FRAMER_CMD_LOOP, FRAMER_CMD_CHANLOOP, FRAMER_CMD_PRBS,
    FRAMER_CMD_DEFECT, FRAMER_CMD_SIM,
};
UINT32 framer_cmd(T1E1_FRAMER *framer, const QzT1E1Cmd *cmd);
/* A command without parameters other than flags. */
UINT32 framer_cmd_simple(T1E1_FRAMER *framer, UINT8 command, UINT8 flags);
UINT32 framer_ctrl_e1(T1E1_FRAMER *framer, const QzT1E1_ControlCarrier *ctlcar);
UINT32 framer_ctrl_t1(T1E1_FRAMER *framer, const QzT1E1_ControlCarrier *ctlcar);

/* ---- the "$framer" task ------------------------------------------------------------------ */

#define FRTASK_ID RKO_ID('$', 'F', 'R', 'M')
#define FRTASK_MSG_BYTES 1180u
#define FRTASK_PRIORITY 14u

typedef struct FRAMER_MSGCOUNT {
    UINT32 sent, drop;
} FRAMER_MSGCOUNT;

typedef struct FRTASK_LINEINFO {
    UINT32 framer_num;
    UINT32 intervals;
    UINT32 nextInt;
    QzT1E1Stats stats[QZT1E1_HISTORY];
    UINT32 ticks15;
    UINT32 last_alarmState, last_syncState;
    /* a report that could not go out: sent again at the next second */
    UINT32 retry;
    T1E1_STATS total;
    UINT32 max1sec, irqoffsecs;
    UINT32 accum_pcvs, accum_lcvs, accum_slips, accum_ebits;
    FRAMER_MSGCOUNT notif_alarms, notif_status, notif_15min, notif_24hr;
} FRTASK_LINEINFO;

typedef struct FRTASK_CTX {
    UINT32 id;
    UINT32 cnt_events, cnt_1sec, cnt_15min;
    UINT32 ticks15min;
    TCB *notiftask;
    void *msgpool;
    FRTASK_LINEINFO line[T1E1_MAX_FRAMERS];
    TCB *defaulttask; /* receives them when no task has registered */
} FRTASK_CTX;

/* notification codes */
#define T1E1_NOTIF_STATUS 128u
#define T1E1_NOTIF_ALARM 129u
#define T1E1_NOTIF_15MIN 131u
#define T1E1_NOTIF_24HR 132u
#define T1E1_NOTIF_STAT_BYTES 8u

/* The notification check of one trunk after events (or 0xFF when forced). 0 or the status of a
 * report that could not be sent. */
UINT32 framer_notif_check(T1E1_FRAMER *framer, UINT32 events);
/* The task's start (steps before its service loop), for tests that run it in a task of theirs. */
UINT32 framer_task_start(void);
/* The one-second housekeeping. */
void framer_one_second(void);
/* The line record of a trunk number, NULL without a task context or outside 1..8. */
FRTASK_LINEINFO *framer_lineinfo(UINT32 framer_num);

/* ---- performance history ----------------------------------------------------------------- */

#define FRTASK_PERF15_BYTES 24u
#define FRTASK_PERF24_BYTES 1180u
/* One report to the registered task: counted in `count` as sent, or as dropped (no task, no
 * buffer, failed send). 0 when sent or dropped for want of a task, else 1. */
UINT32 framer_send_report(FRAMER_MSGCOUNT *count, UINT32 prio, const UINT8 *body, UINT32 len);
/* The second just ended (counter block `b`) into the running interval and the accumulated
 * counts of `line`; `masked`: the trunk's interrupts were off for overload. */
void framer_account_second(FRTASK_LINEINFO *line, const T1E1_STATS *b, UINT32 masked);
/* The fifteen-minute poll: closes the running interval of every configured trunk, sends its
 * 15-minute report and, every 96 intervals, the 24-hour report. */
void framer_fifteen_minutes(void);
/* Clears a line record's statistics: totals, max1sec, irqoffsecs, the accumulated counts and
 * the notification counters (the consoles' zero). */
void framer_zero_line(UINT32 framer_num);
/* Registers the trunk layer's console sets (the "$framer" task at its start). */
void framer_cmds_register(void);
/* An interval in its 12-byte big-endian host form. */
void framer_put_stats(UINT8 *p, const QzT1E1Stats *s);
/* The 15-minute report of interval k (24 bytes) and the 24-hour report ending with it (1180). */
void framer_build_perf15(const FRTASK_LINEINFO *line, UINT32 k, UINT8 *msg);
void framer_build_perf24(const FRTASK_LINEINFO *line, UINT32 k, UINT8 *msg);

#ifdef __cplusplus
}
#endif
