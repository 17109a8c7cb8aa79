// The kernel's own task "$kernel", the board's fixed task set it creates, and the idle task
// whose first run ends start-up.
#include <stdio.h>
#include <string.h>

#include "plat/cpu.h"
#include "rko/boardsvc.h"
#include "rko/boot.h"
#include "rko/cmd.h"
#include "rko/gptim.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/mgrtask.h"
#include "rko/load.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/mailbox.h"
#include "rko/task.h"
#include "rko/vsock.h"
#include "rko/hbus.h"
#include "rko/qzlog.h"
#include "rko/i2c.h"
#include "rko/phy.h"
#include "sysmon.h"

const UINT32 booted_msg = RKO_BOOTED_MSG;
volatile UINT32 rko_boot_done;

namespace {

const UINT32 kStack = 8096;
const UINT32 kConsoleStack = 16192;

// Marks the place of the board-specific tasks in the set.
void board_tasks_marker(void) {}
// Marks the place of the line interfaces' tasks.
void line_tasks_marker(void) {}
// Marks the place of the IP part's task "$ipeth".
void ip_tasks_marker(void) {}

void ignore_user_msg(TCB *, void *) {}

// Without a host driver there is nobody to announce the board to: the boot ends with the kernel
// log and the task table on the board's output, and the board stops.
void report_and_stop(void)
{
    RKOLOG *log = rkoctx.rkolog;
    printf("rkok9: booted; kernel log (%u entries, %u more not kept):\n",
           log ? log->log_count : 0, log ? log->log_oflow : 0);
    for (UINT32 i = 0; log && i < log->log_count && i < RKOLOG_ENTRIES; i++)
        printf("  %s: %s\n", log->log_area[i].func_name, log->log_area[i].log_text);
    printf("rkok9: tasks:\n");
    printf("  %-8s  %4s  %s\n", "name", "prio", "state");
    RKOTASK *k = rkoctx.rkotask;
    for (RKO_TCB *t = k ? (RKO_TCB *)k->tcb_queue.head : nullptr; t != nullptr; t = t->tcbflink)
        printf("  %-8s  %4u  %s\n", t->tcbuser.taskname, t->tcbpriority, task_state_name(t->tcbstate));
    fflush(stdout);
    plat_cpu_stop();
}

}  // namespace

// "$kernel" creates these in this order. The tasks of parts not in this kernel yet are entered
// here by those parts: "$phy" 17 and "$hbus" 5 after "$idle" ("$ipeth" 6 is the IP part's); "$manager" 24, "$log"
// 20, "$mailbox" 3 and "$sysmon" 26 after "$console"; and, optional, "$framer" 14, "$swi" 13,
// "$load" 17 and "$info" 29 last.
const RKO_FIXED_TASK rko_fixed_task_set[] = {
    {"$idle", tsk_idle, 30, kStack, 0},
    {"$phy", tsk_phy, 17, kStack, 0},
    {"(ip)", ip_tasks_marker, 0, 0, 0},
    {"$hbus", tsk_hbus, 5, kStack, 0},
    {"$console", tsk_console, 2, kConsoleStack, 0},
    {MGR_TASK_NAME, tsk_mgr, MGR_TASK_PRIORITY, kConsoleStack, 0},
    {"$log", tsk_log, 20, kStack, 0},
    {"$mailbox", tsk_mail, 3, kStack, 0},
    {"$sysmon", tsk_sysmon, 26, kStack, 0},
    {"(board)", board_tasks_marker, 0, 0, 0},
    {"(line)", line_tasks_marker, 0, 0, 0},
    {LOAD_TASK_NAME, tsk_load, LOAD_TASK_PRIORITY, kConsoleStack, 1},
    {INFO_TASK_NAME, tsk_info, INFO_TASK_PRIORITY, kStack, 1},
    {nullptr, nullptr, 0, 0, 0},
};

const RKO_FIXED_TASK *rko_fixed_tasks = rko_fixed_task_set;

extern "C" void qzspec_task_create(void)
{
    if (RKO_IMAGE_TASKS create = rko_image_tasks())
        create();
    // "$serial" 2, "$debug" 18, "$i2c" 15, "$eeprom" 27 and "$comtest" 25 join with their parts
    // ("$serial" and "$debug" where the image has them).
    if (void (*serial)(void) = rko_serial_task())
        rko_task_create("$serial", serial, 2, kStack, 0, nullptr);
    if (void (*debugger)(void) = rko_debug_task())
        rko_task_create("$debug", debugger, 18, kConsoleStack, 0, nullptr);
    rko_task_create("$i2c", tsk_i2c, 15, kStack, 0, nullptr);
    rko_task_create("$eeprom", tsk_eeprom, 27, kStack, 0, nullptr);
}

extern "C" void rko_create_fixed_tasks(const RKO_FIXED_TASK *tasks)
{
    bool without_optional = (rkoctx.boot.boot_options & RKO_BOOT_OPT_NO_OPTIONAL_TASKS) != 0;
    for (const RKO_FIXED_TASK *t = tasks; t != nullptr && t->name != nullptr; t++) {
        if (t->entry == board_tasks_marker) {
            qzspec_task_create();
            continue;
        }
        if (t->entry == ip_tasks_marker) {
            const RKO_IP_PART *ip = rko_ip_part();
            if (ip != nullptr && ip->ipethTask != nullptr)
                rko_task_create("$ipeth", ip->ipethTask, 6, 8096, 0, nullptr);
            continue;
        }
        if (t->entry == line_tasks_marker) {
            rko_create_fixed_tasks(rko_line_tasks());
            continue;
        }
        if (t->optional && without_optional)
            continue;
        // a failure is logged by the task part; the set is completed regardless
        rko_task_create(t->name, t->entry, t->priority, t->stack, 0, nullptr);
    }
}

extern "C" void tsk_kernel(void)
{
    vsockTaskInit();
    rko_create_fixed_tasks(rko_fixed_tasks);
    rko_reguser_msg(ignore_user_msg);
    rko_send_msg(rko_task_getcurr(), SQE_PRIO_BKGROUND, SVCQ_USER, nullptr);
    for (;;)
        rko_svcq_serve();
}

extern "C" void tsk_idle(void)
{
    TCB *hbus = rko_task_gettcb("$hbus");
    if (hbus != nullptr)
        rko_send_msg(hbus, SQE_PRIO_LOW, SVCQ_USER, (void *)&booted_msg);
    rko_boot_done = 1;
    // A board without a host driver or a serial line has nobody to serve: it reports and stops.
    bool host = hbus != nullptr && rko_board_hostlink_present();
    bool serial = rko_board_serial_present();
    if (!host && !serial)
        report_and_stop();

    SYSINFO *si = sysinfoGet();
    UINT32 delay = si != nullptr && si->cpu.idle_delay != 0 ? si->cpu.idle_delay : SYSCPU_IDLE_DELAY;
    UINT32 passes = 0, led = 0;
    for (;;) {
        idle_signal = 1;
        if (si != nullptr) {
            if (gptim_signal) {
                si->util.idle_count = 1;
                gptim_signal = 0;
            } else {
                si->util.idle_count++;
            }
        }
        idle_signal = 0;
        if (++passes >= delay) {
            passes = 0;
            led ^= 1;
            rko_led_set(LED_HEARTBEAT, led);
        }
        plat_idle_wait();  // the idle task waits in the platform instead of spinning the host
    }
}

extern "C" void *fast_memcpy(void *pdest, const void *psrc, UINT32 len)
{
    if (pdest != nullptr && psrc != nullptr && len != 0)
        memmove(pdest, psrc, len);
    return pdest;
}

extern "C" void convert_num2ascii(UINT32 value, char *dest)
{
    static const char hex[] = "0123456789ABCDEF";
    if (dest == nullptr)
        return;
    dest[0] = 'x';
    for (int i = 0; i < 7; i++)
        dest[1 + i] = hex[(value >> (4 * (6 - i))) & 0xF];
}
