/*
 * Work-descriptor link: the one message layer between the board and its host driver.
 *
 * Both ends share a 16 MiB window (QZWD_WINDOW). Each end owns one ring of 4096 work
 * descriptors and one array of 2048 payload slots and writes only those, except that the reader
 * of a ring clears workReady of the entries it has taken. A sender copies its message into one of
 * its own slots and publishes a descriptor; the receiver hands the payload in place to its user
 * and later answers with an acknowledgement descriptor that carries a 32-bit completion code and
 * frees the sender's slot. Every message is acknowledged exactly once.
 *
 * The same source is built into the board image and into the host driver. Every word of the
 * window is big-endian and is reached only through the accessors of wdctl.cpp; nothing in the
 * window is a pointer. The layer's private bookkeeping (QZWDLE_CTL) stays in each end's own
 * memory and its own byte order. Each end supplies its operating-system services as a QZWD_OSAPI
 * table. The caller rings the peer (doorbell or host interrupt) after a successful transmit or
 * acknowledgement; the layer signals the peer only for the refusals it answers itself.
 *
 * Everything the peer writes is outside input: ring indices, slot numbers and lengths are checked
 * before use and a bad entry is refused with a completion code, logged through the osapi, and
 * never copied past a slot.
 */
#ifndef QZ_WDCTL_H
#define QZ_WDCTL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "gplq.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A four-character id word, first character in the most significant byte. */
#define QZWD_ID(a, b, c, d)                                                                       \
    (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) |                            \
     ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

/* ---- completion codes (module 0x21) ---- */
#define QZWD_EMPTY        0x21000000u /* nothing to receive or to drain (not an error) */
#define QZWD_BAD_CTL      0x21000001u /* control block without "WCTL", unknown owner, bad set-up */
#define QZWD_BAD_STATE    0x21000002u /* entry names an element in the wrong state, unknown msgAck */
#define QZWD_RING_BUSY    0x21000003u /* own ring entry at the position still unconsumed by peer */
#define QZWD_NO_TX        0x21000004u /* no free TX element (or the TX free list is corrupted) */
#define QZWD_BAD_INDEX    0x21000005u /* index above 2047, or acknowledgement refused */
#define QZWD_NO_RX        0x21000006u /* a message arrived and no RX element is free */
#define QZWD_NO_MUTEX     0x21000008u /* a mutex could not be created */
#define QZWD_DISABLED     0x21000009u /* direction disabled or its generation changed */
#define QZWD_BAD_LENGTH   0x2100000Au /* payload longer than a slot (2032), or no data for it */
#define QZWD_BAD_ENTRY    0x2100000Bu /* received ring entry without its ring's id word */

/* ---- window layout ---- */
#define QZWD_WINDOW_SIZE  0x01000000u /* the link area; the host maps twice this */
#define QZWD_RING_ENTRIES 4096u
#define QZWD_RING_MASK    0x0FFFu
#define QZWD_SLOTS        2048u
#define QZWD_SLOT_SIZE    2048u
#define QZWD_PL_BANNER    16u
#define QZWD_PL_MAX       2032u /* payload bytes of one slot: the longest message */
#define QZWD_BANNER_SIZE  16u
#define QZWD_ENTRY_SIZE   32u

/* Byte offsets in the window. Entry i of a ring lies at ring + 32 * i, slot j of a payload array
 * at array + 2048 * j. */
#define QZWD_OFF_BANNER_WD_H2T 0x000000u
#define QZWD_OFF_WD_H2T        0x000010u
#define QZWD_OFF_BANNER_WD_T2H 0x020010u
#define QZWD_OFF_WD_T2H        0x020020u
#define QZWD_OFF_BANNER_PL_H2T 0x040020u
#define QZWD_OFF_PL_H2T        0x040030u
#define QZWD_OFF_BANNER_PL_T2H 0x440030u
#define QZWD_OFF_PL_T2H        0x440040u
#define QZWD_OFF_BANNER_RAW    0x840040u
#define QZWD_OFF_RAW           0x840050u
#define QZWD_RAW_SIZE          8126368u
#define QZWD_OFF_BANNER_END    0xFFFFF0u

/* The window as bytes: the type documents the layout; it is never accessed by member as words. */
typedef struct QZWD_WINDOW {
    uint8_t bannerWdH2T[QZWD_BANNER_SIZE];               /* "[WD]H2T>[WD]H2T>" */
    uint8_t wdH2T[QZWD_RING_ENTRIES * QZWD_ENTRY_SIZE];  /* written by the host */
    uint8_t bannerWdT2H[QZWD_BANNER_SIZE];               /* "[WD]T2H>[WD]T2H>" */
    uint8_t wdT2H[QZWD_RING_ENTRIES * QZWD_ENTRY_SIZE];  /* written by the board */
    uint8_t bannerPlH2T[QZWD_BANNER_SIZE];               /* "[PL]H2T>[PL]H2T>" */
    uint8_t plH2T[QZWD_SLOTS * QZWD_SLOT_SIZE];
    uint8_t bannerPlT2H[QZWD_BANNER_SIZE];               /* "[PL]T2H>[PL]T2H>" */
    uint8_t plT2H[QZWD_SLOTS * QZWD_SLOT_SIZE];
    uint8_t bannerRaw[QZWD_BANNER_SIZE];                 /* ">>>>>RAW>>>>>RAW" */
    uint8_t raw[QZWD_RAW_SIZE];                          /* '+'; first byte: interrupt marker */
    uint8_t bannerEnd[QZWD_BANNER_SIZE];                 /* "<<<<END<<<<<END<" */
} QZWD_WINDOW;

/* A payload slot: banner "H2T[" or "T2H[", "%04u" slot number, "]PL:", "H2T>" or "T2H>". */
typedef struct QZWD_PL {
    uint8_t banner[QZWD_PL_BANNER];
    uint8_t payload[QZWD_PL_MAX]; /* '#' at start-up */
} QZWD_PL;

/* A work descriptor: eight 32-bit words. In the window they are big-endian at the QZWD_OFF_*
 * byte offsets below; this struct is only ever a private copy in the end's own byte order. */
typedef struct QZWD {
    uint32_t wdid;       /* "H2T:" / "T2H:" in the rings, "WDLE" in a private element */
    uint32_t workReady;  /* 1: holds work; the reader writes 0; the writer writes it last */
    uint32_t msgAck;     /* QZWD_MSG, QZWD_ACK, QZWD_SIGNAL */
    uint32_t index;      /* message: sender's slot; acknowledgement: the acknowledged slot */
    uint32_t srcChan;
    uint32_t dstChan;
    uint32_t payloadLen; /* 0 in an acknowledgement */
    uint32_t ccode;      /* 0 in a message; the completion code in an acknowledgement */
} QZWD;

#define QZWD_OFF_WDID       0u
#define QZWD_OFF_WORKREADY  4u
#define QZWD_OFF_MSGACK     8u
#define QZWD_OFF_INDEX      12u
#define QZWD_OFF_SRCCHAN    16u
#define QZWD_OFF_DSTCHAN    20u
#define QZWD_OFF_PAYLOADLEN 24u
#define QZWD_OFF_CCODE      28u

#define QZWD_MSG        0u
#define QZWD_ACK        1u
#define QZWD_SIGNAL     2u /* bare signal: no content, the layer passes it up */
#define QZWD_WORK_READY 1u

#define QZWD_TAG_H2T  QZWD_ID('H', '2', 'T', ':')
#define QZWD_TAG_T2H  QZWD_ID('T', '2', 'H', ':')
#define QZWD_TAG_WDLE QZWD_ID('W', 'D', 'L', 'E')
#define QZWD_CTLID    QZWD_ID('W', 'C', 'T', 'L')
#define QZWD_BOARD    QZWD_ID('B', 'O', 'R', 'D')
#define QZWD_HOST     QZWD_ID('H', 'O', 'S', 'T')

/* The driver's own channel: in both channel fields it marks a board <-> driver control message. */
#define QZDRV_CHAN 0xD2D00000u

/* ---- the operating-system services each end supplies ---- */

/* Mutex handles are opaque to the layer; NULL means "could not be created". osctx is the end's
 * own context, handed back to every call. Required: the four mutex calls and osapiCopyToIO.
 * Optional (NULL allowed): osapiConfigMutex, osapiPrintf (discard), osapiSignalPeer, and
 * osapiAllocateMem / osapiFreeMem, which only wdAllocCtl and wdFreeCtl use. */
typedef struct QZWD_OSAPI {
    void *osctx;
    void *(*osapiCreateMutex)(void *osctx, const char *name, uint32_t id, uint32_t options);
    /* tag: four characters naming the call site ("TX-1", "RX  ", ...), for tracing only */
    uint32_t (*osapiLockMutex)(void *osctx, void *handle, uint32_t tag);
    uint32_t (*osapiUnlockMutex)(void *osctx, void *handle);
    void (*osapiDestroyMutex)(void *osctx, void *handle);
    void (*osapiConfigMutex)(void *osctx, void *handle, uint32_t id, uint32_t traceParam,
                             uint32_t traceMask);
    /* payload copy into the end's own slot in the window (source, destination, length) */
    void (*osapiCopyToIO)(void *osctx, const void *source, void *destination, uint32_t length);
    void *(*osapiAllocateMem)(void *osctx, uint32_t size);
    void (*osapiFreeMem)(void *osctx, void *block);
    /* diagnostics of the layer, including every refused entry */
    void (*osapiPrintf)(void *osctx, const char *format, va_list args);
    /* Optional: the layer answered a refused message itself (wdReceive) and the peer should look
     * at the ring. NULL: the peer finds the answer at its next service. */
    void (*osapiSignalPeer)(void *osctx);
} QZWD_OSAPI;

#define QZWD_TRACE_TX 0x40000000u /* osapiConfigMutex trace masks */
#define QZWD_TRACE_RX 0x20000000u

/* ---- each end's private control block ---- */

#define QZWDLE_TX_INUSE 1u
#define QZWDLE_TX_FREE  2u
#define QZWDLE_RX_INUSE 3u
#define QZWDLE_RX_FREE  4u
/* cancelled by wdCancelTx: off both lists until the peer's acknowledgement frees the slot */
#define QZWDLE_TX_CANCELLED 5u

/* One local element. wd.index is the element's own number for its whole life; TX element i
 * always uses payload slot i of the end's own array. */
typedef struct QZWDLE {
    QZWD wd;
    GPLQLINKS links;   /* flink, blink */
    uintptr_t oskey;   /* TX: the sender's key; RX: the peer's slot number */
    uint32_t listId;
    uint32_t avail;
} QZWDLE;

typedef struct QZWDLE_DIR {
    uint32_t wdNext;   /* running position; the ring entry used is wdNext & 0xFFF */
    uint8_t *wd;       /* ring base in the window */
    uint8_t *wd_pl;    /* payload-array base in the window */
    uint32_t wdTag;    /* the id word every entry of this ring carries */
    GPLQ free;
    GPLQ inUse;
    QZWDLE wdle[QZWD_SLOTS];
} QZWDLE_DIR;

/* Refusals of peer input, for the console and for tests. */
typedef struct QZWD_REFUSALS {
    uint32_t count;
    uint32_t lastCode;
    uint32_t lastDetail;
    uint32_t dropped;  /* refused messages that could not even be acknowledged */
} QZWD_REFUSALS;

typedef struct QZWDLE_CTL {
    uint32_t ctlid;         /* "WCTL" */
    uint32_t rxEnabled;
    uint32_t txEnabled;
    uint32_t avail1;
    uint32_t rxStateUnique; /* 16-bit generation, part of every RX key */
    uint32_t txStateUnique;
    void *lockTx;           /* "WDCTL[TX]" */
    void *lockRx;           /* "WDCTL[RX]" */
    uint32_t owner;         /* "BORD" or "HOST" */
    uint8_t *window;
    const QZWD_OSAPI *osapi;
    QZWD_REFUSALS refused;
    QZWDLE_DIR tx;
    QZWDLE_DIR rx;
} QZWDLE_CTL;

/* The argument of wdTransmit and the result of wdReceive. key: for a received message
 * rxStateUnique << 16 | RX element; for an acknowledgement the key given to wdTransmit. */
typedef struct QZWD_RXTXD {
    uint32_t msgAck;
    uint32_t ccode;
    const void *data;  /* received message: in place in the peer's slot; NULL otherwise */
    uint32_t dataLen;
    uint32_t srcChan;
    uint32_t dstChan;
    uintptr_t key;
} QZWD_RXTXD;

/* ---- the layer ---- */

/* Lays out a fresh window: banners, ring id words, slot banners, fills. The board does this at
 * every boot, before either end builds its control block. */
void wdInitWindow(uint8_t *window);

/* Builds one end (owner QZWD_BOARD or QZWD_HOST) over a window of QZWD_WINDOW_SIZE bytes. A host
 * block that already reads "WCTL" is re-initialised: RX on, TX off, positions 0, generations
 * advanced, every element free (pending transmits are the caller's to complete). */
uint32_t wdInitCtl(QZWDLE_CTL *ctl, uint8_t *window, uint32_t owner, const QZWD_OSAPI *osapi);
/* Destroys the mutexes; afterwards every call answers QZWD_BAD_CTL. */
uint32_t wdTermCtl(QZWDLE_CTL *ctl);
/* A control block from osapiAllocateMem, zeroed (NULL when none); wdFreeCtl terminates and frees. */
QZWDLE_CTL *wdAllocCtl(const QZWD_OSAPI *osapi);
void wdFreeCtl(QZWDLE_CTL *ctl);

uint32_t wdTransmit(QZWDLE_CTL *ctl, const QZWD_RXTXD *request);
uint32_t wdReceive(QZWDLE_CTL *ctl, QZWD_RXTXD *out);
uint32_t wdAcknowledge(QZWDLE_CTL *ctl, uint32_t key, uint32_t ccode);
uint32_t wdHasWork(QZWDLE_CTL *ctl);
uint32_t wdEnable(QZWDLE_CTL *ctl);
uint32_t wdDisable(QZWDLE_CTL *ctl);
uint32_t wdEnableInt(QZWDLE_CTL *ctl);
/* Host cleanup: takes back the oldest transmit of srcChan still held by the link, as an
 * acknowledgement with QZWD_DISABLED; QZWD_EMPTY when there is none. Its slot stays out of use
 * until the peer acknowledges it (the peer may still be reading it); that acknowledgement is
 * absorbed by wdReceive, not reported. */
uint32_t wdCancelTx(QZWDLE_CTL *ctl, uint32_t channel, QZWD_RXTXD *out);

#ifdef __cplusplus
}
#endif

#endif /* QZ_WDCTL_H */
