// Kernel start-up: the entry from the boot loader (qz7start), the capture of its parameter
// block, the boot sequence (rkoos_init: one table of steps, stopped by the first failure), the
// kernel's fixed task set created by "$kernel", and the idle task whose first run ends start-up.
#pragma once
#include "rko/bootopt.h"
#include "rko/task.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The boot loader's power-on test results, as it writes them (big-endian words). */
typedef struct MGR_TEST_RESULTS {
    UINT8 test[4];
    UINT8 state[4];
    UINT8 avail1[32];
    UINT8 result[4];
    UINT8 failAddr[4];
    UINT8 expected[4];
    UINT8 actual[4];
    UINT8 info[4];
    UINT8 avail2[32];
} MGR_TEST_RESULTS;
#define MGR_TEST_RESULTS_SIZE 92u

#define RKO_KERNEL_STACK_TOP_ID RKO_ID('!', 'S', 'T', 'K')
#define RKO_KERNEL_STACK_RKO_ID RKO_ID('!', 'R', 'K', 'O')
#define RKO_BOOT_ERROR RKO_STATUS(0x06, 0x02)  /* the dispatcher came back */
#define RKO_BOOTED_MSG 0x100u

/* Entry from the boot loader, the parameter block's board address in SPRG0. Returns (to the
 * platform, which then stops the board) only when the board halts. */
void qz7start(void);
/* The boot sequence; returns only when the board halts. */
void rkoos_init(UINT32 low_addr, UINT32 high_addr, void *load_option, UINT32 rkostack_base);
/* Takes over the boot parameter block; the copied test results, or NULL. */
MGR_TEST_RESULTS *qzspec_rkoos_init(UINT32 low_addr, UINT32 high_addr, void *load_option,
                                    UINT32 rkostack_base);

/* One step of the boot sequence: the progress code pair shown before it (code
 * RKOOS_NO_CODE: none) and the step; a NULL step only shows its code. */
#define RKOOS_NO_CODE 0xFFFFFFFFu
typedef struct RKOOS_STEP {
    UINT32 code;
    UINT32 loc;
    const char *name;
    UINT32 (*step)(void);
} RKOOS_STEP;
/* The sequence in order, ended by a row whose name is NULL. Parts of later subsystems enter
 * their steps here. */
extern RKOOS_STEP rkoos_init_steps[];
/* The step that failed in the last boot (its name), or NULL. */
extern const char *rkoos_failed_step;
/* How often the exported-symbol list has been asked for (once per boot, whatever the outcome). */
extern UINT32 rkoos_symtab_builds;

/* The fixed task set "$kernel" creates, in order; ended by a row whose name is NULL. */
typedef struct RKO_FIXED_TASK {
    const char *name;
    TASK_ENTRY entry;
    UINT32 priority;
    UINT32 stack;
    UINT32 optional;   /* left out when boot option 0x80 is set */
} RKO_FIXED_TASK;
extern const RKO_FIXED_TASK rko_fixed_task_set[];
/* The table "$kernel" uses: rko_fixed_task_set unless a test supplies another. */
extern const RKO_FIXED_TASK *rko_fixed_tasks;
/* Creates the rows of a table (the board-specific rows in their place among them). */
void rko_create_fixed_tasks(const RKO_FIXED_TASK *tasks);
/* The board-specific part of the set: "$serial", "$debug", "$i2c", "$eeprom", "$comtest". */
void qzspec_task_create(void);

void tsk_kernel(void);
void tsk_idle(void);
/* The "booted" notification's payload. */
extern const UINT32 booted_msg;
/* Set by the first run of "$idle". */
extern volatile UINT32 rko_boot_done;

void *fast_memcpy(void *pdest, const void *psrc, UINT32 len);
/* "x" and the 7 low-order hexadecimal digits of value, upper case, no terminator. */
void convert_num2ascii(UINT32 value, char *dest);

#ifdef __cplusplus
}
#endif
