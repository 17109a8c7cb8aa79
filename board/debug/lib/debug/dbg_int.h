// What the debugger's files share: the selected task as the commands see it (live: the debug
// context's; on a snapshot: the console task's own selection, since the snapshot cannot be
// written), its register frame and state read through the console's accessors, and parameter
// parsing.
#pragma once
#include <stddef.h>

#include "rko/cmd.h"
#include "rko/debug.h"
#include "rko/kcmd.h"

namespace dbg {

/* The selected task: its TCB (board memory) and name; tcb NULL when none is selected. */
struct Sel {
    TCB *tcb;
    char name[12];
    TASK_CTX *ctx;   /* live only */
};

/* The selection of the mode the console works in. */
Sel selected();
/* Selects a task found in the kernel's list, live or on the snapshot. */
void select(TCB *tcb, const char *name, TASK_CTX *ctx);

/* A task name (up to 8 characters) into a record's 12-character field. */
void copy_name(char out[12], const char *name);

/* Where a task's saved register frame lies: at the end of the register area right below its
 * TCB (the same place as cpu_getregs, found from the address alone, so also on a snapshot). */
inline PPC_SAVE_REGS *frame_addr(const TCB *tcb)
{
    const size_t below = offsetof(FULL_TCB, tcbrko) - offsetof(FULL_TCB, tcbregarea) -
                         TCB_REGAREA_LEN + sizeof(PPC_SAVE_REGS);
    return tcb ? (PPC_SAVE_REGS *)((UINT8 *)const_cast<TCB *>(tcb) - below) : nullptr;
}
/* The task's frame copied out; false (and the message) when it cannot be read. */
bool read_frame(const TCB *tcb, PPC_SAVE_REGS *out);
/* The task's kernel state word, 0 when it cannot be read. */
UINT32 task_state(const TCB *tcb);
/* The task's TCB copied out; false when it cannot be read. */
bool read_tcb(const TCB *tcb, TCB *out);

/* A symbol-or-address parameter: a number is an address, a word a symbol (findSymbol). 0 when
 * the symbol is unknown. */
UINT32 resolve(const CMD_TOKEN *t);
/* As resolve; a 0 is told with what (a format whose one %s is the parameter's text). */
UINT32 resolve_or_say(const CMD_TOKEN *t, const char *what);

/* "Task not set" and false when live and no task is selected (or the live context is gone). */
bool need_task(const char *msg = "Task not set");

}  // namespace dbg

extern "C" {
/* The data address breakpoint register through the kernel. */
UINT32 dbg_get_dabr(void);
void dbg_set_dabr(UINT32 value);
}
