// The board's fault-injection socket: a Unix-domain SOCK_SEQPACKET socket (owner only, named by
// the board file's `fault` setting) taking one text command a packet, "NAME ARG...", answered
// with "ok [...]" or "error: ...". Models register the faults they can make under a name (the
// cable's are "cable TRUNK unplug|plug|cut MS|status"); "help" lists them. A command that is too long closes
// the connection and is counted.
#pragma once
#include <stddef.h>

#define PLAT_FAULT_CMD_MAX 256u

/* Makes the fault; 0 (with anything to add after "ok" in reply), or -1 with the reason in
 * reply. argv[0] is the registered name. */
typedef int (*PLAT_FAULT_FN)(void *opaque, int argc, char **argv, char *reply, size_t size);

#ifdef __cplusplus
extern "C" {
#endif

/* 0, or -1 when the name is taken or the table is full. */
int plat_fault_register(const char *name, const char *usage, PLAT_FAULT_FN fn, void *opaque);
void plat_fault_unregister(const char *name);
/* Carries out one command line; the answer in reply. */
void plat_fault_command(const char *line, char *reply, size_t size);
/* Listens at path; 0, or -1 with a message on stderr. */
int plat_fault_start(const char *path);
void plat_fault_stop(void);
/* Connections closed for a malformed command. */
unsigned plat_fault_rejected(void);

/* Sends one command to the fault socket at path and waits up to timeout_ms for its answer: 0 with
 * the board's answer in answer, or -1 with why there is none ("PATH: no answer", ...). */
int plat_fault_ask(const char *path, const char *command, int timeout_ms, char *answer, size_t size);

#ifdef __cplusplus
}
#endif
