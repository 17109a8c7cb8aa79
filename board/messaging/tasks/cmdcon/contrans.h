// The console's transports: host channel 6 on "HBUS", UDP port 50001 on "UDP" and channel 0 on
// "Serial", one socket each, all served in the console task; and snapshot mode, whose requests
// travel on the host-channel transport to host channel 248.
#pragma once
#include "qzchannels.h"
#include "qzsnapmsg.h"
#include "cmdint.h"
#include "rko/restype.h"
#include "rko/rxtxd.h"

/* Transport states. */
enum {
    CON_TS_CREATED = 0,
    CON_TS_ATTACHING = 1,
    CON_TS_ENABLING = 2,
    CON_TS_ENABLED = 3,
    CON_TS_FAILED = 4,
};

#define CON_MODE_NORM RKO_ID('N', 'O', 'R', 'M')
#define CON_MODE_SNAP RKO_ID('S', 'N', 'A', 'P')

#define CON_UDP_PORT 50001u
#define CON_SERIAL_CHANNEL 0u

#define CON_LINE_POOL_FRAMES 1024u
#define CON_LINE_PAYLOAD 1992u
#define CON_LINE_MAX_CHARS 1987u
#define CON_RX_LINE_CHARS 80u

/* Frame user-area words of the console. */
#define CON_UA_MODE 0     /* CON_MODE_* */
#define CON_UA_TRANSPORT 1 /* NORM: index of the transport the line goes to */

typedef struct LAST_RX {
    UINT32 srcDemux, dstDemux, srcDevice, dstDevice;
} LAST_RX;

/* One transport of the console. */
typedef struct TASK_VSOCK {
    char name[128];        /* "$console_HBUS_6" */
    UINT32 type;           /* resource type 11, 3 or 15 */
    UINT32 state;          /* CON_TS_* */
    UINT32 handle;         /* the socket */
    RESADDR addr;
    LAST_RX lastrx;
    UINT32 index;          /* row of the transport table */
} TASK_VSOCK;

enum { CON_T_HBUS = 0, CON_T_UDP = 1, CON_T_SERIAL = 2, CON_T_COUNT = 3 };

/* Opens the transports whose resource types exist and creates the output pool. */
extern "C" void con_vsock_start(void);
/* Queues one output line for the transport of the line being served. */
extern "C" void vsock_sendline(char *line);
/* Appends a frame to the outbound queue and sends what the transports take. */
extern "C" void queue_tx(RXTXD *rxtxd);
extern "C" void con_vsock_notif(UINT32 attachKey, UINT32 notifType, RXTXD *pRxtxd, UINT32 status);

/* The transport table (for tests and the snapshot code). */
TASK_VSOCK *con_transport(UINT32 index);
/* Sends a line at once to one transport's last peer (outside the command's output). */
void con_send_to(TASK_VSOCK *t, const char *line);

/* ---- snapshot mode ------------------------------------------------------------------------ */

/* The packets: qzsnapmsg.h. */
#define SNAP_MAX_BLOCK 65536u
#define SNAP_CACHE_MAX 64u        /* cached blocks at most */

/* How the snapshot code sends a request and waits; tests put a fake here. */
typedef struct SNAP_IO {
    void (*send)(RXTXD *request);   /* queue_tx */
    void (*serve_once)(void);       /* one element of the console's service queue */
} SNAP_IO;

void snap_set_io(const SNAP_IO *io);
/* Forgets the cache and pools without freeing them (tests, once their board is gone). */
void snap_reset(void);
/* Sets up the cache and makes the accessors use it in snapshot mode. */
extern "C" void snap_init(void);
/* A frame received on transport t while a snapshot answer is awaited; takes the frame. */
extern "C" void snap_rx_notif(TASK_VSOCK *t, RXTXD *rxtxd);
/* A snapshot request's transmission completed; takes the frame. */
extern "C" void snap_tx_complete(RXTXD *rxtxd, UINT32 status);
/* True for a frame that is a snapshot answer arriving when none is awaited (it is dropped). */
bool snap_is_stray_answer(const TASK_VSOCK *t, const RXTXD *rxtxd);
/* Cached blocks now, and answers dropped because they did not fit the request. */
UINT32 snap_cache_count(void);
UINT32 snap_dropped_answers(void);

extern "C" void *snap_get_mem(void *address, UINT32 length);
extern "C" void *snap_get_rkoctx(void);
extern "C" void *snap_get_ppcregs(void);
extern "C" void snap_done_mem(void *memaddr);
extern "C" UINT32 snap_resolve_addr(void *addr);
