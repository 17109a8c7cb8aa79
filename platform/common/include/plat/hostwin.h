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
 *   0x1001000  rest of the second 16 MiB: not used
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
 */
#ifndef PLAT_HOSTWIN_H
#define PLAT_HOSTWIN_H

#include <stdint.h>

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

typedef struct HOSTBELL {
    int fd; /* connected socket, or listening socket for a listener; -1 when closed */
    uint32_t peer_uid;
    char path[HOSTBELL_PATH_MAX];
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

/* Either side: one message, never waiting. -EPIPE when the peer has gone; -EAGAIN when the peer
 * has stopped reading and its queue is full (the message is dropped: a board's core must not
 * wait for a daemon, and a peer that is behind holds enough bells already). */
int hostbell_send(HOSTBELL *bell, uint32_t kind, uint32_t a, uint32_t b);
/* Waits up to timeout_ms (-1: for ever) for one message. 1: *msg filled; 0: time-out; -EPIPE:
 * the peer has gone (or sent something that is not a bell message). */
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
