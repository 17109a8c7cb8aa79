// The board's I2C buses: the controllers' command sequencer, the I2C task "$i2c" that owns both
// buses and offers every device as a resource of the socket layer, the device drivers behind
// those resources, the board device message they answer, and the EEPROM task "$eeprom".
#pragma once
#include "gplq.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct RESCTX;
struct RXTXD;
struct TASK_SQE;
struct VSOCKCTX;

/* Status codes (module 0x1E). */
#define I2C_ERR_NO_MEMORY RKO_STATUS(0x1E, 0x01)
#define I2C_ERR_HANDLE RKO_STATUS(0x1E, 0x02)      /* bad level-1 handle or socket handle */
#define I2C_ERR_STATE RKO_STATUS(0x1E, 0x03)
#define I2C_ERR_CTL RKO_STATUS(0x1E, 0x04)         /* not a controller context */
#define I2C_ERR_UNSUPPORTED RKO_STATUS(0x1E, 0x05) /* function not offered by the device */
#define I2C_ERR_DUPLICATE RKO_STATUS(0x1E, 0x06)   /* address already registered */
#define I2C_ERR_ADDRESS RKO_STATUS(0x1E, 0x07)     /* address out of range or not registered */
#define I2C_ERR_RING_FULL RKO_STATUS(0x1E, 0x08)
#define I2C_ERR_TOO_MANY RKO_STATUS(0x1E, 0x09)    /* more than 16 requests wait at the device */
#define I2C_ERR_NAK RKO_STATUS(0x1E, 0x0A)         /* a byte was not acknowledged */
#define I2C_ERR_ARBITRATION RKO_STATUS(0x1E, 0x0B) /* another master won the bus */
#define I2C_ERR_BUS_STUCK RKO_STATUS(0x1E, 0x0C)   /* the bus never became free */
#define I2C_ERR_COUNT RKO_STATUS(0x1E, 0x0D)       /* byte count beyond the 256-byte block */
#define I2C_ERR_NOT_READY RKO_STATUS(0x1E, 0x0E)   /* a conversion never finished */

/* Resource types of the I2C devices (the component rows' index). */
enum {
    I2C_RESTYPE_FAN_CPU = 21,
    I2C_RESTYPE_FAN_BOARD = 22,
    I2C_RESTYPE_BOOT_EEPROM = 23,
    I2C_RESTYPE_DDR_EEPROM = 24,
    I2C_RESTYPE_BOARD_EEPROM = 25,
    I2C_RESTYPE_TEMP_CPU = 26,
    I2C_RESTYPE_TEMP_BOARD = 27,
    I2C_RESTYPE_CURRENT_MON = 29,
    I2C_RESTYPE_POWER_MON = 30,
    I2C_RESTYPE_RTC = 31,
};

/* ---- QZSDC_MSG: the board device message (1132 bytes, big-endian words; read and write its
 * fields through plat/be.h at these offsets) --------------------------------------------------- */

#define QZSDC_MSG_LEN 1132u
#define QZSDC_OFF_MSGFUNC 0u
#define QZSDC_OFF_MSGTYPE 4u
#define QZSDC_OFF_MSGKEY 8u
#define QZSDC_OFF_ERRORCODE 12u
#define QZSDC_OFF_ERRORPARAM 16u
#define QZSDC_OFF_BODY 36u
#define QZSDC_BODY_LEN 1096u

/* msgfunc */
enum {
    QZSDC_FUNC_INIT = 0,
    QZSDC_FUNC_FIELDS = 1,
    QZSDC_FUNC_CURRENT = 2,
    QZSDC_FUNC_READ = 3,
    QZSDC_FUNC_WRITE = 4,
    QZSDC_NUM_FUNCS = 6,
};
/* msgtype */
#define QZSDC_REQUEST 1u
#define QZSDC_RESPONSE 2u

#define QZSDC_MAX_FIELDS 16u
/* function 1, QZSDC_STATUS_FIELDS_MSG */
#define QZSDC_OFF_CATEGORY 36u
#define QZSDC_OFF_INDEX 40u
#define QZSDC_OFF_FIELD_DESC(i) (44u + 68u * (UINT32)(i))
#define QZSDC_DESC_NAME_LEN 32u
#define QZSDC_DESC_OFF_TYPE 32u
/* function 2, QZSDC_STATUS_CURRENT_MSG */
#define QZSDC_OFF_FIELD_STATUS(i) (36u + 56u * (UINT32)(i))
#define QZSDC_CURRENT_BYTES 896u
/* functions 3 and 4, QZSDC_DATA_MSG */
#define QZSDC_OFF_OFFSET 36u
#define QZSDC_OFF_COUNT 40u
#define QZSDC_OFF_ACTUAL 44u
#define QZSDC_OFF_BLOCK 48u
#define QZSDC_BLOCK_LEN 256u

/* categories */
enum { QZSDC_CAT_TEMPERATURE = 0, QZSDC_CAT_POWER = 1, QZSDC_CAT_FAN = 2 };
/* field types and the unit of `current` */
enum {
    QZSDC_FT_NONE = 0,
    QZSDC_FT_AMPERE = 1,      /* mA */
    QZSDC_FT_MILLIAMPERE = 2,
    QZSDC_FT_VOLT = 3,        /* mV */
    QZSDC_FT_MILLIVOLT = 4,
    QZSDC_FT_CELSIUS = 5,     /* tenths */
    QZSDC_FT_RPM = 6,
    QZSDC_FT_STATE = 7,
};

/* ---- controllers and the sequencer ------------------------------------------------------------ */

typedef enum I2CCTLCMD {
    I2C_CMD_DONE = 0,
    I2C_CMD_WRITE_ID_READ = 1,
    I2C_CMD_WRITE_ID_WRITE = 2,
    I2C_CMD_WRITE_ADDR_LSB = 3,
    I2C_CMD_WRITE_ADDR_MSB = 4,
    I2C_CMD_WRITE_DATA = 5,
    I2C_CMD_START_READ = 6,
    I2C_CMD_READ_DATA = 7,
    I2C_CMD_ACK = 8,
    I2C_CMD_NAK = 9,
    I2C_CMD_START = 10,
    I2C_CMD_REPEAT_START = 11,
    I2C_CMD_STOP = 12,
    I2C_CMD_COUNT = 13,
} I2CCTLCMD;

typedef enum CMD_FUNC_RET {
    CMD_FUNC_RET_WAIT_INC = 0,
    CMD_FUNC_RET_WAIT = 1,
    CMD_FUNC_RET_IMM_INC = 2,
    CMD_FUNC_RET_DONE = 3,
    CMD_FUNC_RET_ERROR = 4,
} CMD_FUNC_RET;

/* transfer kinds */
enum { I2C_XFER_NONE = 0, I2C_XFER_READ = 1, I2C_XFER_WRITE = 2, I2C_XFER_READ_CURRENT = 3 };
#define I2C_NUM_XFER_KINDS 4

/* Completion of a transfer: the device's key, the request's key and the transfer's status
 * (0, or the first failure since the device's last completion callback). */
typedef UINT32 (*I2CDEVNOTIF)(UINT32 devKey, UINT32 reqKey, UINT32 status);

typedef const I2CCTLCMD *const *I2CCMDTABLE;

typedef struct I2C_REQ {
    UINT16 type;              /* 0 free slot, else the transfer kind */
    UINT8 devId;
    UINT8 cmdIdx;
    UINT16 devAddr;
    UINT16 length;
    UINT16 bytesXfered;
    UINT8 rStart;
    UINT8 rStarted;
    UINT8 *data;
    UINT32 reqKey;
    const I2CCTLCMD *commands;
    I2CDEVNOTIF devNotif;
    UINT32 status;            /* the transfer's outcome */
    UINT8 sent;               /* the last step put a byte on the bus: its acknowledge counts */
    UINT8 pad[3];
} I2C_REQ;

typedef struct I2C_DEV_INFO {
    UINT32 devKey;            /* 0: not registered */
    I2CCMDTABLE ctlCmds;
    UINT32 chainError;        /* first failure of transfers completed without a callback */
} I2C_DEV_INFO;

#define I2C_CTL_ID RKO_ID('!', 'C', 'T', 'L')
#define I2C_CTX_ID RKO_ID('!', 'I', '2', 'C')
#define I2C_NUM_REQS 256u
#define I2C_NUM_DEVS 128u

enum { I2C_CTL_IDLE = 0, I2C_CTL_BUSY = 1 };

typedef struct I2C_CTL_CTX {
    UINT32 id;                /* "!CTL" */
    UINT32 state;
    UINT32 i2cReg;            /* board address of the register block */
    I2C_DEV_INFO devInfo[I2C_NUM_DEVS];
    I2C_REQ requests[I2C_NUM_REQS];
    GPLQ resList;
    GPLQ vsockList;
    UINT32 currentReq;
    UINT32 nextAvailReq;
    void *timer;
    UINT32 bus;
} I2C_CTL_CTX;

typedef struct I2CCTLCFG {
    I2C_CTL_CTX *ctlKey;
    struct TASK_SQE *svcEvt;
    UINT32 i2cReg;
} I2CCTLCFG;

typedef struct I2CCONFIG {
    I2CCTLCFG ctlCfg[2];
} I2CCONFIG;

#define I2C_FLAG_INT_ENABLED 0x2u

typedef struct I2CCTX {
    UINT32 id;                /* "!I2C" */
    UINT32 I2CFlags;
    I2CCONFIG i2cCfg;
    UINT32 isrHandle;
    UINT32 userKey;
    void *serviceEvent;
} I2CCTX;

/* interrupt layer */
I2CCTX *i2cLev1Define(I2CCONFIG *config);
UINT32 i2cLev1Enable(I2CCTX *hI2C);
UINT32 i2cLev1Disable(I2CCTX *hI2C);
UINT32 i2cLev1Destroy(I2CCTX *hI2C);
void i2cIsr(UINT32 ISRKey);

/* controllers and their queues */
I2C_CTL_CTX *i2cCreate(UINT32 bus);
UINT32 i2cCtlRegisterDev(I2C_CTL_CTX *i2cKey, UINT32 devKey, UINT32 devId, I2CCMDTABLE ctlCmds);
UINT32 i2cCtlReadDev(I2C_CTL_CTX *ctlKey, UINT32 reqKey, I2CDEVNOTIF devNotif, UINT32 devId,
                     UINT32 devAddr, UINT8 *data, UINT32 len);
UINT32 i2cCtlWriteDev(I2C_CTL_CTX *ctlKey, UINT32 reqKey, I2CDEVNOTIF devNotif, UINT32 devId,
                      UINT32 devAddr, UINT8 *data, UINT32 len);
UINT32 i2cAddReq(I2C_CTL_CTX *ctlCtx, UINT32 reqKey, I2CDEVNOTIF devNotif, UINT32 command,
                 UINT32 devId, UINT32 devAddr, UINT8 *data, UINT32 len);
void i2cHwServiceIRQ(void *userKey);
/* Runs the steps of a request until it waits for the bus (1) or is finished (0). */
UINT32 i2cProcessRequest(I2C_REQ *req, UINT32 i2cReg);

/* The command-list tables of devices with 8-bit register and 16-bit memory addresses. */
extern const I2CCTLCMD *const i2cCmds8[I2C_NUM_XFER_KINDS];
extern const I2CCTLCMD *const i2cCmds16[I2C_NUM_XFER_KINDS];

/* ---- device resources ------------------------------------------------------------------------- */

/* A driver entry: (RESCTX*, RXTXD*) for functions 1 to 4, (I2CDEVPRIV*, NULL) to initialise. */
typedef UINT32 (*I2CDEVFUNC)(void *devKey, void *cmdKey);

typedef struct I2CDEVCFG {
    UINT8 devId;
    UINT8 filler[3];
    UINT32 resType;
    I2C_CTL_CTX *ctlKey;
    const I2CDEVFUNC *cmdFunc;
    I2CCMDTABLE ctlCmd;
} I2CDEVCFG;

typedef struct I2CDEVPRIV {
    UINT8 devId;
    UINT8 pad[3];
    I2C_CTL_CTX *ctlKey;
    const I2CDEVFUNC *cmdFunc;
    I2CCMDTABLE ctlCmd;
    struct VSOCKCTX *upperVsock;
    UINT32 resType;
    GPLQOWN rxtxdQue;
    UINT16 ina209Cfg;
    UINT16 ina209Cal;
    UINT32 pollCount;         /* conversion polls of the request in progress */
} I2CDEVPRIV;

#define I2C_MAX_WAITING 16u
#define I2C_EVENT_PRIORITY 3u

void tsk_i2c(void);
UINT32 i2cDevCreate(void *res, void *param);
void i2cDevTxComplete(struct RESCTX *pResource, struct RXTXD *pRxtxd, UINT32 status);
/* The controller of bus 1 or 2 once "$i2c" has started, else NULL. */
I2C_CTL_CTX *i2cController(UINT32 bus);

/* ---- drivers ---------------------------------------------------------------------------------- */

extern const I2CDEVFUNC cpuFanFuncs[QZSDC_NUM_FUNCS];
extern const I2CDEVFUNC ds75Funcs[QZSDC_NUM_FUNCS];
extern const I2CDEVFUNC ina209Funcs[QZSDC_NUM_FUNCS];
extern const I2CDEVFUNC powr1014aFuncs[QZSDC_NUM_FUNCS];
extern const I2CDEVFUNC m24c64Funcs[QZSDC_NUM_FUNCS];

struct RKOCOMP;
/* Puts the driver and command lists of an I2C component row into its extensions when the row
 * carries none yet (rows without a driver keep none). */
void i2cDevBindRow(struct RKOCOMP *row);

/* ---- "$eeprom" -------------------------------------------------------------------------------- */

void tsk_eeprom(void);
UINT32 eeprom_cmds(void);
void eeprom_read_bytes(UINT32 deviceType, UINT32 offset, UINT32 count);

#ifdef __cplusplus
}
#endif
