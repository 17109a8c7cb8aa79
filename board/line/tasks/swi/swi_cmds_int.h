// The console set "swi" inside: the commands of its files and what they share (parameter maps,
// the failure line).
#pragma once
#include "rko/cmd.h"
#include "rko/types.h"

namespace swicmd {

/* Parameter maps: the first row is the text shown when nothing matches. */
extern const CMD_VALUEMAP kUserBus[];     /* h, h100 0; l, local 1 */
extern const CMD_VALUEMAP kPortBus[];     /* ... and e, e1, t, t1, j, j1 1 */
extern const CMD_VALUEMAP kUserSpeed[];   /* 64 1, 56 2, 48 3 */
/* Output maps */
extern const CMD_VALUEMAP kBus[];
extern const CMD_VALUEMAP kMode[];

/* A failing switch call: the command's error line and the code's description; true then. */
inline bool failed(UINT32 st, const char *what)
{
    if (st == 0)
        return false;
    cmdPrintf("%s", what);
    cmdShowCcode(st);
    return true;
}

void cmd_clock(void *arg);
void cmd_netref(void *arg);
void cmd_port(void *arg);
void cmd_speed(void *arg);
void cmd_connect(void *arg);
void cmd_pattern(void *arg);
void cmd_break(void *arg);
void cmd_breakall(void *arg);
void cmd_sample(void *arg);
void cmd_query(void *arg);
void cmd_channels(void *arg);

}  // namespace swicmd
