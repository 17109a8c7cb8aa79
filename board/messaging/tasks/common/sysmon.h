// "$sysmon": once a second it polls the I2C monitor devices (fans, temperatures, current and
// power) and keeps their values in the system-monitor extension of the system information
// block; the board's thermal policy then derives the fan and temperature states from them,
// raises alarms to the host and, at a critical temperature, switches off the Ethernet ports,
// the framers and the TSI.
#pragma once
#include "gplq.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct RXTXD;

#define SMON_NUM_CATEGORIES 3u
#define SMON_VALUES_PER_CATEGORY 16u
#define SMON_HIST_LEN 60u
#define SMON_NAME_LEN 32u
#define SMON_UNKNOWN 0xFFFFFFFFu

typedef struct SYSMON_VALUE {
    char name[SMON_NAME_LEN];
    UINT32 type;
    UINT32 level;            /* 1 once described */
    UINT32 curr;
    UINT32 min;
    UINT32 max;
    UINT32 histAvg;
    UINT32 histSamples;
    UINT32 histLast;
    UINT32 hist[SMON_HIST_LEN];
    UINT32 reserved[7];
} SYSMON_VALUE;

typedef struct SYSMON_CATEGORY {
    SYSMON_VALUE value[SMON_VALUES_PER_CATEGORY];
} SYSMON_CATEGORY;

typedef struct SYSMON {
    UINT32 histInterval;
    SYSMON_CATEGORY category[SMON_NUM_CATEGORIES];
    UINT32 avail[8];
} SYSMON;

typedef struct SMON_RES_DEF {
    UINT32 resType;
    const char *resName;
    UINT32 index;
} SMON_RES_DEF;

typedef struct SYSMON_RES {
    GPLQLINKS links;
    const SMON_RES_DEF *resDef;
    UINT32 vsock;
    UINT32 haveDesc;
    UINT32 txFails;
    UINT32 txFailReason;
    UINT8 fields[1096];      /* the last field descriptions (QZSDC_STATUS_FIELDS_MSG image) */
    UINT8 values[896];       /* the last values (QZSDC_STATUS_CURRENT_MSG image) */
} SYSMON_RES;

typedef struct SYSMON_CTL {
    UINT32 hwspecFlags;
    void *resMsgPool;
    GPLQ resList;
} SYSMON_CTL;

/* fan states */
enum {
    SMON_FAN_UNKNOWN = 0,
    SMON_FAN_RUNNING = 1,
    SMON_FAN_STOPPED = 2,
    SMON_FAN_RESTART = 3,
    SMON_FAN_SLOW = 4,
    SMON_FAN_STOP_RUN = 0x81,
    SMON_FAN_STOP_SLOW = 0x82,
    SMON_FAN_SLOW_RUN = 0x83,
};
/* temperature states */
enum { SMON_TEMP_NORMAL = 0, SMON_TEMP_WARM = 1, SMON_TEMP_HIGH = 2, SMON_TEMP_VERY_HIGH = 3,
       SMON_TEMP_CRITICAL = 4, SMON_NUM_TEMP_STATES = 5 };

/* alarm numbers of the policy */
#define SMON_ALARM_FAN_STOPPED 0x130u
#define SMON_ALARM_FAN_RESTARTED 0x131u
#define SMON_ALARM_TEMP_STATE 0x132u
#define SMON_ALARM_CRITICAL 0x133u
#define SMON_ALARM_FAN_SLOW 0x134u
#define SMON_ALARM_FAN_RECOVERED 0x135u
#define SMON_ALARM_FAN_INVALID 0x136u

#define SMON_ERR_NO_FRAME 0x1F000001u   /* no descriptor for a poll */

typedef struct SMON_POLICY {
    UINT32 fanState;         /* the reported fan state */
    UINT32 fanReportTicks;   /* proving countdown, seconds */
    UINT32 fanReportFlags;   /* bit 0: fan reports enabled */
    UINT32 shutDown;         /* 1 once the critical actions ran */
    UINT32 tempState[2];     /* processor, board */
} SMON_POLICY;

extern SMON_POLICY smonPolicy;
/* Test values planted by the "sys" console set. */
extern UINT32 smonFanLieState;
extern UINT32 smonFanLieSecs;
extern UINT32 smonFanProvingSecs;

void tsk_sysmon(void);
void smonStatusCheck(void *timerKey, void *userKey);
void smonVSockNotif(UINT32 attachKey, UINT32 notifType, struct RXTXD *rxtxd, UINT32 status);
UINT32 hws_check_systemstate(UINT32 *sysStateFlags);
void check_temp(UINT32 temp, UINT32 id);
void hws_temp_change(UINT32 temp, UINT32 id, UINT32 newState);
/* The monitor extension, or NULL before "$sysmon" made it. */
SYSMON *smonGet(void);
/* Resets the policy to its start (fan reports on, states Normal, no shut-down). */
void smonPolicyReset(void);

/* Plants a test temperature (whole degrees C) and state for the processor (id 0) or the board
 * (id 1), as the console's lietempc and lietempb do: 0, or 1 when the id, state or
 * temperature (-55 to 125 C, the sensors' range) is out of range, with nothing changed. */
UINT32 smonLieTemp(UINT32 id, UINT32 state, INT32 tempC);

#ifdef __cplusplus
}
#endif
