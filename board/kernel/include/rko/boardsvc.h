// What the kernel needs of the board it runs on, as one table the board process installs before
// the boot (kernel tests install their own). Without a table, or with an entry left null, the
// board has no host link and no serial line, and a restart stops the board.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RKO_BOARD_SERVICES {
    int (*hostlinkPresent)(void);   /* a host driver owns this board */
    int (*serialPresent)(void);     /* the serial port leads somewhere */
    void (*hostlinkRestart)(void);  /* the host driver starts the board again; never returns */
} RKO_BOARD_SERVICES;

/* Installs the table (kept by reference); NULL removes it. */
void rko_board_services_install(const RKO_BOARD_SERVICES *svc);
int rko_board_hostlink_present(void);
int rko_board_serial_present(void);
/* 1 when the board has a restart to hand over to (then it does not return), else 0. */
int rko_board_hostlink_restart(void);

/* Tasks an image adds to the fixed set (images for end-to-end tests and benchmarks), created
 * with the board glue's tasks; NULL removes them. */
typedef void (*RKO_IMAGE_TASKS)(void);
void rko_image_tasks_install(RKO_IMAGE_TASKS create);
RKO_IMAGE_TASKS rko_image_tasks(void);

/* The line interfaces' tasks ("$framer", ...), installed by an image with the line part, a table
 * ended by a row without a name; "$kernel" creates them in their place in the fixed set, the
 * optional ones only without boot option 0x80. NULL: none. */
struct RKO_FIXED_TASK;
void rko_line_tasks_install(const struct RKO_FIXED_TASK *tasks);
const struct RKO_FIXED_TASK *rko_line_tasks(void);

/* The serial port's task "$serial", installed by an image with the serial part (kernel tests
 * leave it out); NULL: the board has no "$serial". */
void rko_serial_task_install(void (*entry)(void));
void (*rko_serial_task(void))(void);

/* The debugger's task "$debug", installed by an image with the debugger (kernel tests leave it
 * out); NULL: the board has no "$debug". */
void rko_debug_task_install(void (*entry)(void));
void (*rko_debug_task(void))(void);

/* The kernel's console sets an image offers, each registered as its part starts; a null entry
 * (or no table: kernel tests register the sets they test themselves) leaves its set out. */
typedef UINT32 (*RKO_SET_FUNC)(void);
typedef struct RKO_CONSOLE_SETS {
    RKO_SET_FUNC task, nobj, mrg, cpu, gpmem, gptim, pcmon, sysi;
} RKO_CONSOLE_SETS;
void rko_console_sets_install(const RKO_CONSOLE_SETS *sets);
/* The installed table; an empty one when none is. */
const RKO_CONSOLE_SETS *rko_console_sets(void);
/* Every console set of the kernel. */
extern const RKO_CONSOLE_SETS rko_kernel_console_sets;

/* The boot step of the time-slot assigner (the line interfaces), installed by an image that has
 * them; without one the step does nothing. rko_tsa_step runs the installed step (0 without). */
void rko_tsa_step_install(RKO_SET_FUNC init);
UINT32 rko_tsa_step(void);

/* The console's transports and its snapshot mode, the socket layer's share of "$console"
 * (tasks/cmdcon), installed by an image that has them; without a table (kernel tests) or with
 * an entry left null, "$console" starts without them. */
typedef struct RKO_CONSOLE_TRANSPORTS {
    void (*snapInit)(void);  /* the snapshot cache, before the console gathers its rows */
    void (*start)(void);     /* opens the transports, after the console is ready */
} RKO_CONSOLE_TRANSPORTS;
void rko_console_transports_install(const RKO_CONSOLE_TRANSPORTS *transports);
/* The installed table; an empty one when none is. */
const RKO_CONSOLE_TRANSPORTS *rko_console_transports(void);
/* The socket layer's transports and snapshot mode. */
extern const RKO_CONSOLE_TRANSPORTS rko_vsock_console_transports;

/* The IP stack's share of the kernel, installed by an image that has it: the boot step (0, 5)
 * that makes the network information block, the Ethernet controllers' start-up inside the
 * MPC8568E's, and the task "$ipeth" (after "$phy"). NULL, or a null entry: left out. */
typedef struct RKO_IP_PART {
    RKO_SET_FUNC ipInit;
    RKO_SET_FUNC ethInit;
    void (*ipethTask)(void);
} RKO_IP_PART;
void rko_ip_part_install(const RKO_IP_PART *part);
const RKO_IP_PART *rko_ip_part(void);
/* The installed steps (0 without). */
UINT32 rko_ip_step(void);
UINT32 rko_eth_step(void);

/* The image's own composition, called by the board process before the boot: installs what the
 * image adds (each image links exactly one). */
void rko_image_compose(void);

#ifdef __cplusplus
}
#endif
