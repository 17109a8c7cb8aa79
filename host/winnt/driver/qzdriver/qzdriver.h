/*
 * qzdriver: the host driver of the board. One device per board: its context QZDEVCTX, one
 * channel file per host channel (QZCHANNELCTX), the device thread that serves the link, and the
 * control codes. Written against hdf, the host driver framework.
 */
#ifndef QZDRIVER_H
#define QZDRIVER_H

#include <stdint.h>

#include "gplq.h"
#include "hdf/hdf.h"
#include "qzdrvif.h"
#include "wdctl.h"

/* ---- settings shared with the board ---- */
#define QZ_PCI_VENDOR_ID 0x1957u
#define QZ_PCI_DEVICE_ID 0x0050u
#define QZ_SUBSYS_K7A    0x0700u
#define QZ_SUBSYS_K7B    0x0701u
#define QZ_SUBSYS_K9     0x0950u
#define QZ_SUBSYS_K11    0x0B50u

/* Board type codes: the low 16 bits of the board's system id word, sent in BOARD READY. */
#define QZ_BOARD_K9      0x0950u /* and its variants 0x0951, 0x0952 */
#define QZ_BOARD_K10     0x0A50u
#define QZ_BOARD_K11     0x0B50u
#define QZ_BOARD_K7      0x3730u /* "70": the older family's ids "QZ70" to "QZ73" */

/* Memory resources, by length. */
#define QZ_LEN_MPC8568E  0x00100000u
#define QZ_LEN_CPLD      0x00020000u
#define QZ_LEN_QZWINDOW  0x02000000u
#define QZ_LEN_CSR2155X  0x00001000u
#define QZ_LEN_QZPCIMEM  0x00100000u

/* Processor registers (offsets in "mpc8568e"). */
#define QZ_REG_MSIR0     0x41600u /* read to clear the board's interrupt */
#define QZ_REG_MSIIR     0x41740u /* doorbell and NMI towards the board */
#define QZ_MSIIR_DOORBELL 0x20000000u
#define QZ_MSIIR_NMI     0x40000000u

/* CPLD byte registers (offsets in "cpld"). */
#define QZ_CPLD_MPCRESET   0x05u
#define QZ_CPLD_SWHOSTCOMM 0x11u
#define QZ_CPLD_SWTEST     0x12u
#define QZ_MPCRESET_PULSE  0x02u
#define QZ_MPCRESET_FAILED 0x80u /* this platform: the board process did not restart */
#define QZ_HOSTCOMM_MSI    0x4Du /* 'M' */

/* Pool tags, characters in memory order. */
#define QZ_TAG_WAITBLOCKS hdf::PoolTag("TIAW")
#define QZ_TAG_CHANRXD    hdf::PoolTag("DQZD")
#define QZ_TAG_OSAPI      hdf::PoolTag("IPAO")
#define QZ_TAG_LINKCTL    hdf::PoolTag("LTCW")

/* Driver messages on QZDRV_CHAN. */
#define QZDRV_MSG_BOARD_READY     1u
#define QZDRV_MSG_GET_TIME        2u
#define QZDRV_MSG_BOARD_READY_ACK 0x81u
#define QZDRV_MSG_GET_TIME_ACK    0x82u
#define QZDRV_BOARD_READY_LEN     20u
#define QZDRV_BOARD_READY_ACK_LEN 48u
#define QZDRV_GET_TIME_ACK_LEN    36u
#define QZDRV_TIME_LEN            32u
#define QZDRV_VERSION  1u
#define QZDRV_REVISION 1u

/* Codes of the board's host-bus resource that the driver also answers with. */
#define SCCHBUS_NXST      0x0F00000Eu /* no receiver for the channel */
#define SCCHBUS_UNKNOWN   0x0F000005u /* unknown driver message type */
#define SCCHBUS_BADLEN    0x0F000010u /* message shorter than its record */
#define SCCHBUS_NOMEM     0x0F000019u /* no descriptor to queue the message */

/* Results of the board-family operations, beside the link's own codes. */
#define QZFAM_BAD_ARGUMENT 0x21000001u /* a range or length the operation does not take */
#define QZFAM_NO_FAMILY    0x21000005u /* the device has no board family (or not served yet) */
#define QZFAM_OUTSIDE      0x21000006u /* offset or length outside the window */
#define QZFAM_UNSUPPORTED  0x21000009u /* not offered by this family */

/* Time-outs. */
#define QZ_NMI_WAIT_MS_DEFAULT 2000u /* for the board to show it is in its NMI loop */

/* ---- statistics ---- */
typedef struct QZDRV_STATS {
    volatile uint32_t w[QZSTATS_WORDS];
} QZDRV_STATS;

struct QZDEVCTX;
struct QZCHANNELCTX;

/* ---- board families ---- */
typedef struct QZFAMILY_OPS {
    const char *name;
    uint32_t windowSize; /* raw access bound */
    uint32_t (*initControl)(struct QZDEVCTX *dev);
    uint32_t (*enable)(struct QZDEVCTX *dev);
    uint32_t (*disable)(struct QZDEVCTX *dev);
    uint32_t (*hasWork)(struct QZDEVCTX *dev);
    uint32_t (*receive)(struct QZDEVCTX *dev, QZWD_RXTXD *out);
    uint32_t (*transmit)(struct QZDEVCTX *dev, const QZWD_RXTXD *request);
    uint32_t (*acknowledge)(struct QZDEVCTX *dev, uint32_t key, uint32_t ccode);
    uint32_t (*cancelTx)(struct QZDEVCTX *dev, uint32_t channel, QZWD_RXTXD *out);
    /* whether a received message's key still belongs to the link's current generation */
    uint32_t (*keyCurrent)(struct QZDEVCTX *dev, uint32_t key);
    void (*intEnable)(struct QZDEVCTX *dev);
    void (*intDisable)(struct QZDEVCTX *dev);
    void (*clearInt)(struct QZDEVCTX *dev);
    uint32_t (*boardReset)(struct QZDEVCTX *dev);
    uint32_t (*nmi)(struct QZDEVCTX *dev);
    uint32_t (*rawRead)(struct QZDEVCTX *dev, uint32_t offset, void *buffer, uint32_t length);
    uint32_t (*rawWrite)(struct QZDEVCTX *dev, uint32_t offset, const void *buffer, uint32_t length);
    uint32_t (*scrRead)(struct QZDEVCTX *dev, uint32_t first, uint32_t count, uint32_t *values);
    uint32_t (*scrWrite)(struct QZDEVCTX *dev, uint32_t first, uint32_t count, const uint32_t *values);
} QZFAMILY_OPS;

enum { QZMAP_REGS = 0, QZMAP_CPLD = 1, QZMAP_WINDOW = 2, QZMAP_COUNT = 3 };

/* The device-thread requests a caller waits for. */
enum { QZEV_INTERRUPT, QZEV_RESET_REQ, QZEV_NMI_REQ, QZEV_TERMINATE, QZEV_STOP_REQ, QZEV_WAITED };

/* ---- the device context ---- */
typedef struct QZDEVCTX {
    hdf::Device *device;
    hdf::FileObject *fileTable[256];
    hdf::FastMutex fileLock;   /* over fileTable and closing */
    uint8_t closing[256];      /* the channel's last file is being cleaned up */
    volatile uint32_t devState;
    uint16_t vendorId, deviceId, subVendorId, subsystemId, reservedId, revisionId;
    uint16_t boardNumber;
    uint16_t boardType;
    uint16_t busNumber, deviceNumber;
    hdf::BusInterfaceStandard busInterface;
    hdf::Queue *writeQueue, *readQueue, *controlQueue;
    uint8_t *map[QZMAP_COUNT];
    uint32_t mapLength[QZMAP_COUNT];
    hdf::Interrupt *interrupt;
    void *linkCtl;             /* QZWDLE_CTL for k9, k10, k11; the older family's own for k7 */
    QZWD_OSAPI osapi;
    uint8_t brdReadyAck[QZDRV_BOARD_READY_ACK_LEN];
    uint8_t getTimeAck[QZDRV_GET_TIME_ACK_LEN];
    hdf::ThreadHandle devThread;
    hdf::Event evInterrupt, evResetReq, evResetDone, evTerminate, evTerminated, evNmiReq, evNmiDone;
    hdf::Event evStopReq, evStopDone; /* the board went away: stop the link */
    hdf::WaitBlock *waitBlocks;
    hdf::FastMutex requestLock; /* one reset, NMI or stop request at a time */
    hdf::FastMutex rxLock;      /* one pass over the board's ring at a time (deferred procedure
                                   or device thread), so that channels get it in ring order */
    uint32_t resetResult, nmiResult;
    uint32_t nmiWaitMs;
    QZDRV_STATS stats;
} QZDEVCTX;

HDF_DECLARE_CONTEXT_TYPE(QZDEVCTX, QzGetDevCtx)

/* ---- channel files ---- */
#define QZRXD_MESSAGE 2u
#define QZRXD_ACK     3u

typedef struct QZCHAN_RXD {
    GPLQLINKS links;
    QZWD_RXTXD rxtxd;
    uint8_t kind;
} QZCHAN_RXD;

#define QZRXD_PER_BLOCK 8u
typedef struct QZCHAN_RXD_BLOCK {
    GPLQLINKS links;
    QZCHAN_RXD rxd[QZRXD_PER_BLOCK];
} QZCHAN_RXD_BLOCK;

typedef struct QZCHANNELCTX {
    uint32_t channel;
    uint32_t isChannel;        /* 0: the control file */
    QZDEVCTX *dev;
    hdf::FileObject *file;
    hdf::Queue *writeQueue;    /* parallel */
    hdf::Queue *readQueue;     /* manual */
    GPLQ pendingRx;            /* under deliverLock */
    hdf::ThreadHandle thread;
    hdf::GuardedMutex deliverLock; /* whoever hands messages and acknowledgements to requests */
    hdf::GuardedMutex lock;    /* over freeList, incoming, accepting */
    GPLQ freeList;
    GPLQ blocks;
    GPLQ incoming;
    uint32_t accepting;        /* the channel thread still takes descriptors */
    uint32_t closing;          /* cleanup under way: no more messages */
    uint32_t queueing;         /* a message had to wait: later ones wait behind it (deliverLock) */
    hdf::Event evWork, evTerminate, evTerminated;
    QZDRV_STATS stats;
} QZCHANNELCTX;

HDF_DECLARE_CONTEXT_TYPE(QZCHANNELCTX, QzGetChanCtx)

/* ---- the driver's operations ---- */
extern "C" hdf::Status DriverEntry(hdf::DriverObject *object);
hdf::Status QzDrvEvtDeviceAdd(hdf::Driver *driver, hdf::DeviceInit *init);
hdf::Status QzDrvAllocateSoftwareResources(QZDEVCTX *dev);
hdf::Status QzGetDeviceInformation(QZDEVCTX *dev);
bool QzDrvReadRegistryValue(QZDEVCTX *dev, const char *name, uint32_t *value);
bool QzDrvWriteRegistryValue(QZDEVCTX *dev, const char *name, uint32_t value);
hdf::Status QzDrvEvtDevicePrepareHardware(hdf::Device *device, const hdf::ResourceList *raw,
                                          const hdf::ResourceList *translated);
hdf::Status QzDrvEvtDeviceReleaseHardware(hdf::Device *device, const hdf::ResourceList *translated);
hdf::Status QzDrvEvtDeviceD0Entry(hdf::Device *device, hdf::PowerState previous);
hdf::Status QzDrvEvtDeviceD0Exit(hdf::Device *device, hdf::PowerState target);
void QzShutdown(QZDEVCTX *dev);

/* channel files */
void QzDrvDeviceFileCreate(hdf::Device *device, hdf::Request *request, hdf::FileObject *file);
void QzDrvDeviceFileCleanup(hdf::FileObject *file);
void QzDrvDeviceFileClose(hdf::FileObject *file);
hdf::Status QzChanInitialize(QZDEVCTX *dev, QZCHANNELCTX *chan);
void QzDrvEvtIoWrite(hdf::Queue *queue, hdf::Request *request, size_t length);
void QzDrvEvtIoRead(hdf::Queue *queue, hdf::Request *request, size_t length);
void QzChanEvtIoWrite(hdf::Queue *queue, hdf::Request *request, size_t length);
void QzChanEvtRecvQueueReady(hdf::Queue *queue, void *context);
void QzDrvTransmitAcknowledge(QZDEVCTX *dev, QZCHANNELCTX *chan, const QZWD_RXTXD *ack);
/* towards the device thread */
enum { QZQ_QUEUED = 0, QZQ_CLOSED = 1, QZQ_NO_DESCRIPTOR = 2 };
int QzChanQueueMessage(QZCHANNELCTX *chan, const QZWD_RXTXD *msg);
int QzChanQueueAck(QZCHANNELCTX *chan, const QZWD_RXTXD *ack);
/* the channel number of a file name: decimal digits after the separator, saturating at 256 */
uint32_t QzChanParseName(const char *name);

/* interrupts and the device thread */
bool QzEvtInterruptIsr(hdf::Interrupt *interrupt, uint32_t messageId);
void QzDrvEvtInterruptDpc(hdf::Interrupt *interrupt, hdf::Object *associated);
hdf::Status QzDrvEvtInterruptEnable(hdf::Interrupt *interrupt, hdf::Device *device);
hdf::Status QzDrvEvtInterruptDisable(hdf::Interrupt *interrupt, hdf::Device *device);
void QzDrvDevThread(void *context);
void RcvWdT32(QZDEVCTX *dev);
void QzDrvFillTime(uint8_t *time32);
/* runs one request in the device thread and waits for it: QZEV_RESET_REQ, QZEV_NMI_REQ, QZEV_STOP_REQ */
uint32_t QzDrvDevThreadRequest(QZDEVCTX *dev, int which);

/* control codes */
void QzDrvEvtIoDeviceControl(hdf::Queue *queue, hdf::Request *request, size_t outputLength,
                             size_t inputLength, uint32_t code);
extern const char QzDrvStatsNames[QZSTATS_TABLE_ENTRIES][QZSTATS_TABLE_ENTRY];
extern const char QzDrvStatsDescriptions[QZSTATS_TABLE_ENTRIES][QZSTATS_TABLE_ENTRY];

/* board families */
const QZFAMILY_OPS *QzFamilyOf(uint16_t boardType);
uint16_t QzBoardTypeFromSubsystem(uint16_t subsystemId);
bool QzBoardTypeIsLink(uint16_t boardType); /* served by the work-descriptor link */
/* The host's wake-up flag in the window (plat/hostwin.h): on while the device thread takes the
 * board's ring, so that the board spares its interrupts. Clearing it answers whether the ring
 * already has work again (taken then without an interrupt). Nothing for the older family. */
bool QzLinkAwake(QZDEVCTX *dev, uint32_t on);
extern const QZFAMILY_OPS QzFamilyNone;
extern const QZFAMILY_OPS QzFamilyWd;
extern const QZFAMILY_OPS QzFamilyK7;
void QzK7TermCtl(QZDEVCTX *dev); /* the older family's control block, before it is freed */
void QzDrvInitOsapi(QZDEVCTX *dev);

/* statistics */
static inline void QzStatInc(QZDRV_STATS *s, unsigned word)
{
    hdf::InterlockedIncrement(&s->w[word]);
}
static inline void QzStatDec(QZDRV_STATS *s, unsigned word)
{
    hdf::InterlockedDecrement(&s->w[word]);
}
static inline void QzStatSet(QZDRV_STATS *s, unsigned word, uint32_t value)
{
    hdf::InterlockedExchange(&s->w[word], value);
}
/* the device block and, when there is one, the channel's */
void QzCount(QZDEVCTX *dev, QZCHANNELCTX *chan, unsigned word);
void QzUncount(QZDEVCTX *dev, QZCHANNELCTX *chan, unsigned word);
void QzRecord(QZDEVCTX *dev, QZCHANNELCTX *chan, unsigned word, uint32_t value);

/* trace: level 2 failures, 4 and 5 progress */
#define QZTRC_DRIVER 0x1u
#define QZTRC_CHAN   0x2u
#define QZTRC_LINK   0x4u
#define QZTRC_IOCTL  0x8u
void QzDrvTrace(int level, uint32_t component, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#endif /* QZDRIVER_H */
