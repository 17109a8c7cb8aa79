// Unix-domain SOCK_SEQPACKET sockets of the line connections: made owner only.
#pragma once

/* A listening socket at path (a stale one is replaced); the descriptor, or -1 with errno. */
int plat_usock_listen(const char *path);
/* Connects to path; the descriptor, or -1 with errno. */
int plat_usock_connect(const char *path);
/* Whether path fits a socket address. */
int plat_usock_fits(const char *path);
