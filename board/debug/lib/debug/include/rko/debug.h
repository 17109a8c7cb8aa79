// The board debugger: the "$debug" task and its console set "debug". An operator stops a task,
// sets breakpoints in its code (the instruction word replaced by 0x00000000, whose program
// exception the kernel hands to checkBrkpt), steps it, reads and changes its registers and
// memory, watches one word for writes through the data address breakpoint register, walks its
// call stack and reads its code as PowerPC instructions.
#pragma once
#include "rko/cmd.h"
#include "rko/cpu.h"
#include "rko/task.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DBG_ID RKO_ID('!', 'D', 'B', 'G')
#define DBG_MAX_BRKPTS 10u
#define DBG_BRK_WORD 0x00000000u   /* an illegal instruction: the program exception */
#define DBG_TASK_PRIORITY 18u

/* Flags of a breakpoint. */
#define DBG_BRK_TEMP 0u   /* set by stepping */
#define DBG_BRK_USER 1u   /* set by `break` */

typedef struct brkpt {
    UINT32 address;
    UINT8 org_code[4];       /* the instruction word replaced */
    UINT32 dualbrk_addr;     /* the other temporary breakpoint of the same conditional step */
    UINT8 flag;              /* DBG_BRK_* */
    UINT8 avail[3];
} brkpt;

/* The data-address monitor. */
typedef struct DABR {
    char *symName;           /* the monitored symbol as typed (kernel memory), or NULL */
    UINT32 symAddr;          /* monitored address */
    UINT32 address;          /* instruction address of the last write caught, 0 when none */
    UINT32 dabreg;           /* register value saved when the write was caught */
} DABR;

/* One debugged task, kept for as long as the board runs. */
typedef struct TASK_CTX {
    TCB *tcb;
    UINT32 oldstate;         /* state when stopped, given back on run */
    brkpt brks[DBG_MAX_BRKPTS];
    UINT32 numbrks;          /* user and temporary breakpoints together */
    DABR dabrkpt;
    char taskname[12];       /* the key by which the exception hooks find the context */
    struct TASK_CTX *next;
} TASK_CTX;

struct RXTXD;

typedef struct DBGCTX {
    UINT32 dbg_id;           /* "!DBG" */
    TASK_CTX *start_task;
    TASK_CTX *curr_task;     /* NULL until dbgtask */
    struct {
        UINT32 last_dump;
        UINT32 total_size;
    } dump_ctx;
    void *hVsock;
    void *txPool;
    struct RXTXD *lastTx;
} DBGCTX;

/* The console set "debug". */
extern CMD_KEYWORD dbg_cmd_set[];

/* ---- the task ----------------------------------------------------------------------------- */

void tsk_debug(void);
/* Start and task loop; never returns. */
void debug(void);
/* The start: the context, the command set, the debug event, the kernel's hooks. 0, or 1 when no
 * context could be allocated (logged; the caller holds the task). */
UINT32 dbg_cmd_init(void);
/* The debug event in "$debug": reports the exception and stops the selected task. */
void dbg_event(void *key);

/* Kernel-context hooks (dbgFunc2, dbgFunc1). */
UINT32 checkBrkpt(TCB *task, UINT32 address);
void saveDABR(TCB *task, UINT32 address);

/* The context (NULL before the task started). */
DBGCTX *dbg_ctx(void);
/* The context of a debugged task by name, or NULL. */
TASK_CTX *dbg_find_task(DBGCTX *ctx, const char *name);

/* ---- breakpoints -------------------------------------------------------------------------- */

/* 0; 1 when the task has no free entry; 2 when the address is not writable code memory. */
UINT32 setBrkpt(TASK_CTX *t, UINT32 address, UINT32 dual, UINT32 flag);
/* Restores the instruction; drops the entry only when its flag equals `flag`. */
void clearBrkpt(UINT32 index, UINT32 address, TASK_CTX *t, UINT32 flag);
/* Index of the first entry at address, or -1. */
int dbg_find_brk(const TASK_CTX *t, UINT32 address);
/* Writes the breakpoint word at address again (re-arms an entry in place). */
UINT32 dbg_arm(UINT32 address);
/* Writes one instruction word of code (big-endian) as the processor sees it; 0 or 1. */
UINT32 dbg_code_write(UINT32 address, const UINT8 word[4]);
/* Reads one word of board memory through the console's accessors; 0 or 1. */
UINT32 dbg_read_word(UINT32 address, UINT32 *word);

/* ---- stepping ----------------------------------------------------------------------------- */

/* What a step at pc leaves behind: up to two temporary breakpoints, whether the second one
 * pairs with the first (a conditional branch), and the note to print. */
typedef enum DBG_STEP_NOTE {
    DBG_NOTE_NONE = 0,
    DBG_NOTE_TRAP = 1,       /* "NOTE: Stepping into kernel trap skipped" */
    DBG_NOTE_COMMON = 2,     /* "NOTE: Stepping into branch is skipped:" ... */
} DBG_STEP_NOTE;

typedef struct DBG_STEP_PLAN {
    UINT32 count;            /* stops, 1 or 2 */
    UINT32 stop[2];
    UINT32 dual;             /* 1: the two stops are one conditional step's pair */
    DBG_STEP_NOTE note;
} DBG_STEP_PLAN;

/* What the step decision knows of the task. */
typedef struct DBG_STEP_INFO {
    UINT32 into;             /* 1: si (step into), 0: s (step over) */
    UINT32 lr, ctr;          /* the saved LR and CTR */
    UINT32 kernel_task;      /* 1: the task's name starts with '$' */
    UINT32 code_start, code_end;   /* the task's code range */
    /* 1 when the branch word at pc calls the kernel's system-call stub (asked only then) */
    UINT32 (*kernel_trap)(UINT32 word, UINT32 pc);
} DBG_STEP_INFO;

void dbg_step_plan(UINT32 word, UINT32 pc, const DBG_STEP_INFO *info, DBG_STEP_PLAN *plan);

/* ---- symbols ------------------------------------------------------------------------------ */

UINT32 findSymbol(const char *name);
UINT32 displaySymbols(const char *name);
/* Closest symbol at or below address: its name copied into name[64], the offset in
 * instructions, and whether it came from the kernel's list. 0, or 1 when there is none. */
UINT32 dbg_closest_sym(const TCB *task, UINT32 address, char *name, UINT32 *offset,
                       UINT32 *is_kernel);
UINT32 dbg_closest_rko_sym(UINT32 address, char *name, UINT32 *offset);

/* ---- displays ----------------------------------------------------------------------------- */

void dbg_dump_mem(const UINT8 *data, UINT32 address, UINT32 length);
void dbg_callstack(UINT32 stack_base, UINT32 size, const TCB *task, const PPC_SAVE_REGS *regs);

#ifdef __cplusplus
}
#endif
