// Internals shared by the console's own sources.
#pragma once
#include "rko/cmd.h"
#include "rko/cpu.h"

/* Appends one output line (cut to 80 characters); dropped past the 1024th or without console. */
void cmd_out_line(const char *text);
/* True when no further output line would be kept. */
bool cmd_out_full(void);

/* Runs the dispatch of one parsed line (tests reach it through cmd_proc). */
void cmd_run_line(CMD_CTL *ctl, char *line);

/* Board addresses for display: cpu_addr32 (rko/cpu.h). */

/* The task owning a row of "con" (as gathered by cmd_console_ready); false for any other row. */
bool cmd_con_owner(const CMD_KEYWORD *row, struct TCB **owner);

/* A board address as the accessors take it: in snapshot mode the address itself, live the
 * pointer to it (NULL when it has none on this host). */
void *cmd_addr_for_fetch(UINT32 addr);

/* Registers the console's own set "cmd". */
void cmd_builtin_register(void);

/* Starts (or restarts) the check on a command handed to another task. */
void cmd_guard_start(CMD_CTL *ctl);
/* The check: a command whose task can no longer run it is given up. */
void cmd_guard_check(CMD_CTL *ctl);
