/*
 * The board <-> host connection of one simulated board: the host window file and the bell
 * connection that carries doorbells, register writes and interrupts between the board process
 * and its driver daemon (qzdriverd). Built into both: the daemon (host build) and the board
 * process (ppc build, under qemu-ppc).
 *
 * Host window file (HOSTWIN_SIZE = 32 MiB, MAP_SHARED by both processes):
 *
 *   0x0000000  link area (16 MiB): the work-descriptor window QZWD_WINDOW (rings, payload slots,
 *              raw area), laid out by the board at every boot
 *   0x0840050    raw area, first byte: the INTx interrupt marker
 *   0x0840054    NMICOMM: command u8, ccode u8, sign u16 (0x4040 while the board is in its
 *                NMI diagnostic loop), big-endian
 *   0x0840058    NMI data area, HOSTWIN_NMI_DATA_SIZE bytes
 *   0x1000000  host save area (4 KiB): the board's kernel-log copy, 124-byte entries
 *   0x1001000  latency timeline (HOSTWIN_TRACE_*), written only while a benchmark asks for it
 *   0x1400000  wake-up flags (HOSTWIN_AWAKE_*): which end is taking its peer's ring just now
 *   0x1400080  rest of the second 16 MiB: not used
 *
 * Every field is big-endian (the board's order); native code reads it through plat/be.h.
 *
 * Bell connection: one Unix-domain SOCK_SEQPACKET socket whose path the daemon listens on
 * (mode 0600, peers of another user are refused). The board process connects, says HELLO and
 * waits for GO before it lays out the window and starts: until then it is "held in reset", so
 * the host end can be rebuilt before the board publishes its first descriptor. The connection
 * tells each side at once when the other goes away (a killed board, a stopped daemon); a board
 * reconnects when it starts again. Messages are HOSTBELL_MSG_SIZE bytes, big-endian:
 *   word 0 HOSTBELL_MAGIC, word 1 kind, word 2 a, word 3 b.
 *
 *   board -> host  HOSTBELL_HELLO   a = flags (HOSTBELL_HELLO_RUNNING: the board had been
 *                                   released before and reconnects while running), b = pid
 *                  HOSTBELL_INTR    interrupt towards the host; a = 1 INTx, 0 MSI
 *   host -> board  HOSTBELL_REGW    the host wrote a board register through its BAR mapping:
 *                                   a = space << 24 | offset, b = value. Space HOSTBELL_CCSR:
 *                                   32-bit processor register (offset 0x41740 is the MSI index
 *                                   register: 0x20000000 the doorbell, 0x40000000 the NMI);
 *                                   space HOSTBELL_CPLD: CPLD byte register
 *                  HOSTBELL_GO      released from reset: lay out the window and boot
 *
 * Before GO the host sends the CPLD registers it has written (REGW), as the CPLD keeps them
 * across a processor reset. Functions answer 0 or a negative errno; none of them allocates.
 *
 * Nothing sent is lost. A send never waits (a board's core must not wait for a daemon); what the
 * socket cannot take yet waits in the handle's queue and goes, in order, before anything newer:
 * at the next send, at hostbell_flush, or inside hostbell_recv once the socket has room. A signal
 * (an interrupt, the doorbell, the NMI) already waiting there is not queued twice: the waiting one
 * is delivered after everything the new one signals. A thread that waits for the bell by itself
 * polls for hostbell_events() and calls hostbell_flush when the socket has room.
 */
#ifndef PLAT_HOSTWIN_H
#define PLAT_HOSTWIN_H

#include <stdint.h>
#include <time.h>

#include "plat/be.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- window layout ---- */
#define HOSTWIN_SIZE          0x02000000u /* as the host maps it */
#define HOSTWIN_LINK_OFF      0x00000000u
#define HOSTWIN_LINK_SIZE     0x01000000u
#define HOSTWIN_INT_MARKER_OFF 0x00840050u
#define HOSTWIN_NMI_COMM_OFF  0x00840054u
#define HOSTWIN_NMI_DATA_OFF  0x00840058u
#define HOSTWIN_NMI_DATA_SIZE 0x007BFF9Cu
#define HOSTWIN_NMI_SIGN      0x4040u
#define HOSTWIN_SAVE_OFF      0x01000000u
#define HOSTWIN_SAVE_SIZE     0x00001000u

typedef struct HOSTWIN_MAP {
    uint8_t *base; /* HOSTWIN_SIZE bytes, NULL when not mapped */
    int fd;
} HOSTWIN_MAP;

/* Maps the window file read-write and shared. create: make the file (mode 0600) when missing and
 * grow it to HOSTWIN_SIZE; otherwise a file shorter than HOSTWIN_SIZE is refused (-EINVAL). */
int hostwin_map(HOSTWIN_MAP *map, const char *path, int create);
/* The same at a fixed address (page aligned), for a board that sees the window inside its own
 * memory map; -EEXIST when something is mapped there already. */
int hostwin_map_at(HOSTWIN_MAP *map, const char *path, int create, void *address);
void hostwin_unmap(HOSTWIN_MAP *map);

/* NMICOMM, read and written field by field. */
typedef struct HOSTWIN_NMICOMM {
    uint8_t command;
    uint8_t ccode;
    uint16_t sign;
} HOSTWIN_NMICOMM;

HOSTWIN_NMICOMM hostwin_nmi_get(const uint8_t *window);
void hostwin_nmi_put(uint8_t *window, HOSTWIN_NMICOMM comm);

/* ---- latency timeline ----
 * A debugging aid of the link benchmark (tests/driver/hbus_bench --timeline): every hop of a
 * message on its way host -> board -> host notes the time (CLOCK_MONOTONIC, which every process
 * of the machine shares, qemu-ppc's included). At HOSTWIN_TRACE_OFF: word 0 is HOSTWIN_TRACE_ON
 * while a timeline is taken (the benchmark sets it; anything else: off). Then one region per
 * writer process (client, daemon, board) of HOSTWIN_TRACE_REGION bytes: an index word in the
 * writer's own byte order (only its threads touch it), then 16-byte entries, big-endian:
 * hop u32, tag u32 (the message's first payload word where the hop sees the payload, else 0),
 * time u64 ns. An entry whose hop is 0 ends a region; the benchmark clears them before a run. */
#define HOSTWIN_TRACE_OFF     0x01001000u
#define HOSTWIN_TRACE_ON      0x514C5449u /* "QLTI" */
#define HOSTWIN_TRACE_REGION  0x00100000u
#define HOSTWIN_TRACE_ENTRIES ((HOSTWIN_TRACE_REGION - 16u) / 16u)

#define HOSTWIN_TRACE_CLIENT 0u
#define HOSTWIN_TRACE_DAEMON 1u
#define HOSTWIN_TRACE_BOARD  2u
#define HOSTWIN_TRACE_WRITERS 3u

/* The hops, in the order one echo passes them. */
#define HOSTWIN_HOP_CLIENT_WRITE   1u  /* client: the write is handed to the library */
#define HOSTWIN_HOP_DAEMON_REQUEST 2u  /* daemon: the channel-file connection read the request */
#define HOSTWIN_HOP_DAEMON_WRITE   3u  /* daemon: the channel's write callback has it */
#define HOSTWIN_HOP_DESCRIPTOR     4u  /* daemon: work descriptor written into the window */
#define HOSTWIN_HOP_DOORBELL       5u  /* daemon: doorbell sent on the bell */
#define HOSTWIN_HOP_BOARD_BELL     6u  /* board: the bell thread took the doorbell */
#define HOSTWIN_HOP_BOARD_ISR      7u  /* board: the doorbell interrupt taken */
#define HOSTWIN_HOP_HBUS_EVENT     8u  /* board: "$hbus" serves its event */
#define HOSTWIN_HOP_SOCKET         9u  /* board: handed to the channel's socket */
#define HOSTWIN_HOP_ECHO_TASK      10u /* board: the echo task has it */
#define HOSTWIN_HOP_BOARD_ACK      11u /* board: the host's message acknowledged */
#define HOSTWIN_HOP_BOARD_TX       12u /* board: the echo's descriptor written */
#define HOSTWIN_HOP_BOARD_INTR     13u /* board: interrupt towards the host sent */
#define HOSTWIN_HOP_DAEMON_INTR    14u /* daemon: the bell thread took the interrupt */
#define HOSTWIN_HOP_DAEMON_ACK     15u /* daemon: the device thread took an acknowledgement */
#define HOSTWIN_HOP_DAEMON_RX      16u /* daemon: the device thread took the echo */
#define HOSTWIN_HOP_DAEMON_REPLY   17u /* daemon: a completion sent to the client */
#define HOSTWIN_HOP_CLIENT_WRITTEN 18u /* client: the write completed */
#define HOSTWIN_HOP_CLIENT_READ    19u /* client: the echo read */
#define HOSTWIN_HOPS               20u

/* Notes one hop; nothing unless a timeline is being taken. window: the host window's first byte
 * as this process maps it. */
static inline void hostwin_trace(uint8_t *window, uint32_t writer, uint32_t hop, uint32_t tag)
{
    if (window == 0 || writer >= HOSTWIN_TRACE_WRITERS)
        return;
    uint8_t *t = window + HOSTWIN_TRACE_OFF;
    if (be_get32(t) != HOSTWIN_TRACE_ON)
        return;
    uint8_t *region = t + 16u + writer * HOSTWIN_TRACE_REGION;
    uint32_t i = __atomic_fetch_add((uint32_t *)(void *)region, 1u, __ATOMIC_RELAXED);
    if (i >= HOSTWIN_TRACE_ENTRIES)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ns = (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
    uint8_t *e = region + 16u + i * 16u;
    be_put32(e + 4, tag);
    be_put32(e + 8, (uint32_t)(ns >> 32));
    be_put32(e + 12, (uint32_t)ns);
    /* the hop last: a reader never takes a half-written entry for a whole one */
    __atomic_store_n(&e[0], (uint8_t)(hop >> 24), __ATOMIC_RELAXED);
    e[1] = (uint8_t)(hop >> 16);
    e[2] = (uint8_t)(hop >> 8);
    __atomic_store_n(&e[3], (uint8_t)hop, __ATOMIC_RELEASE);
}

/* ---- wake-up flags ----
 * Two big-endian words that spare a signal the other end does not need. Each end owns one: it is
 * non-zero while that end is taking its peer's ring and will look at it once more before it
 * sleeps. A sender publishes its ring entry, makes a full fence (hostwin_awake_get does), and
 * signals (doorbell or interrupt) only when the peer's word is zero; a taker clears its word
 * (hostwin_awake_set makes the fence after it) and then looks at the ring a last time. Of the
 * two orders one always holds: the taker sees the entry, or the sender sees the word clear.
 * The board clears its word when it lays out the window, the driver its own when it starts the
 * link; an end that never sets its word simply gets every signal. */
#define HOSTWIN_AWAKE_BOARD   0x01400000u /* the board's link service ("$hbus") */
#define HOSTWIN_AWAKE_HOST    0x01400040u /* the host driver's receive passes */

static inline void hostwin_awake_set(uint8_t *window, uint32_t which, uint32_t on)
{
    if (window == 0)
        return;
    uint32_t raw;
    be_put32(&raw, on);
    __atomic_store_n((uint32_t *)(void *)(window + which), raw, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

static inline uint32_t hostwin_awake_get(const uint8_t *window, uint32_t which)
{
    if (window == 0)
        return 0;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    uint32_t raw = __atomic_load_n((const uint32_t *)(const void *)(window + which),
                                   __ATOMIC_SEQ_CST);
    return be_get32(&raw);
}

/* ---- bell connection ---- */
#define HOSTBELL_MAGIC    0x515A424Cu /* "QZBL" */
#define HOSTBELL_MSG_SIZE 16u

#define HOSTBELL_HELLO 0x01u
#define HOSTBELL_INTR  0x02u
#define HOSTBELL_REGW  0x11u
#define HOSTBELL_GO    0x12u

#define HOSTBELL_HELLO_RUNNING 0x1u

#define HOSTBELL_CCSR 0u
#define HOSTBELL_CPLD 1u
#define HOSTBELL_REGW_ADDR(space, offset) (((uint32_t)(space) << 24) | ((uint32_t)(offset) & 0xFFFFFFu))
#define HOSTBELL_REGW_SPACE(a)  ((a) >> 24)
#define HOSTBELL_REGW_OFFSET(a) ((a) & 0xFFFFFFu)

#define HOSTBELL_MSIIR          0x41740u     /* MSI index register, CCSR offset */
#define HOSTBELL_MSIIR_DOORBELL 0x20000000u
#define HOSTBELL_MSIIR_NMI      0x40000000u

#define HOSTBELL_PATH_MAX 108

typedef struct HOSTBELL_MSG {
    uint32_t kind;
    uint32_t a;
    uint32_t b;
} HOSTBELL_MSG;

#define HOSTBELL_QUEUE_MAX 64u

typedef struct HOSTBELL {
    int fd; /* connected socket, or listening socket for a listener; -1 when closed */
    uint32_t peer_uid;
    char path[HOSTBELL_PATH_MAX];
    int lock;        /* orders the sends of several threads of one side */
    uint32_t queued; /* messages the socket could not take yet, oldest first */
    HOSTBELL_MSG queue[HOSTBELL_QUEUE_MAX];
} HOSTBELL;

void hostbell_init(HOSTBELL *bell); /* fd -1: closed */

/* Host: listens on path (an old socket there is replaced), mode 0600. */
int hostbell_listen(HOSTBELL *listener, const char *path);
/* Host: takes one waiting connection. A peer of another user than this process's (root
 * excepted) is refused: the connection is closed and -EPERM returned. -EAGAIN when none waits. */
int hostbell_accept(HOSTBELL *listener, HOSTBELL *conn);

/* Board: connects to the daemon's path and says HELLO with flags. -ENOENT / -ECONNREFUSED while
 * no daemon listens. */
int hostbell_connect(HOSTBELL *bell, const char *path, uint32_t hello_flags);

/* Either side: one message, never waiting. 0: sent, or queued behind earlier ones until the
 * socket has room (hostbell_queued then counts it). -EPIPE when the peer has gone; -ENOBUFS when
 * HOSTBELL_QUEUE_MAX messages that are not signals wait already (a peer that stopped reading for
 * good: the caller drops the connection, and a board that connects again is sent its state). */
int hostbell_send(HOSTBELL *bell, uint32_t kind, uint32_t a, uint32_t b);
/* Sends what waits in the queue. 0: nothing waits any more; -EAGAIN: the socket is still full;
 * -EPIPE: the peer has gone. */
int hostbell_flush(HOSTBELL *bell);
/* Messages waiting in the queue (any thread may ask). */
uint32_t hostbell_queued(const HOSTBELL *bell);
/* poll() events to wait for on hostbell_fd: POLLIN, and POLLOUT while messages wait. */
short hostbell_events(const HOSTBELL *bell);
/* Waits up to timeout_ms (-1: for ever) for one message, sending what waits in the queue as the
 * socket takes it. 1: *msg filled; 0: time-out; -EPIPE: the peer has gone (or sent something
 * that is not a bell message). */
int hostbell_recv(HOSTBELL *bell, HOSTBELL_MSG *msg, int timeout_ms);
int hostbell_fd(const HOSTBELL *bell);
void hostbell_close(HOSTBELL *bell);

/* Board: connect (retrying every 50 ms up to timeout_ms, -1 for ever), say HELLO and wait for GO.
 * Register writes that arrive before GO are handed to regw (may be NULL). 0 once released. */
typedef void (*HOSTBELL_REGW_FN)(void *ctx, uint32_t space, uint32_t offset, uint32_t value);
int hostbell_board_start(HOSTBELL *bell, const char *path, uint32_t hello_flags, int timeout_ms,
                         HOSTBELL_REGW_FN regw, void *ctx);

#ifdef __cplusplus
}
#endif

#endif /* PLAT_HOSTWIN_H */
