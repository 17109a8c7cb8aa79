// Unix-domain SOCK_SEQPACKET sockets of the board's connections (bell, lines, faults): made owner
// only. flags: more socket type flags (SOCK_NONBLOCK).
#pragma once

/* A listening socket at path (a stale one is replaced); the descriptor, or -1 with errno. */
int plat_usock_listen(const char *path, int flags = 0);
/* Connects to path; the descriptor, or -1 with errno. */
int plat_usock_connect(const char *path, int flags = 0);
/* Whether path fits a socket address. */
int plat_usock_fits(const char *path);
