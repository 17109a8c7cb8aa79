// The rows of the console set "ip" that live in their own files, and the display they share.
#pragma once
#include "rko/cmd.h"
#include "rko/sysip.h"

/* "%s Communications Summary:" and the five lines of a block of counters between blank lines. */
void ip_cmd_show_comm_stats(const char *layer, QZIP_COMM_STATS *s);
void ip_cmd_udp(void *cmd);
void ip_cmd_vsock(void *cmd);
void ip_cmd_ping(void *cmd);
extern const CMD_DETAILS ip_cmd_help_ping;
/* "a.b.c.d" into a host-order word. */
bool ip_cmd_parse_addr(const char *s, UINT32 *out);
