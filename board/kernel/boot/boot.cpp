// Kernel start-up: the boot loader's entry, the capture of its parameter block and the boot
// sequence.
#include <string.h>

#include "plat/be.h"
#include "plat/boot.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/ram.h"
#include "plat/regmap/qz9_cpld.h"
#include "rko/boardsvc.h"
#include "rko/boot.h"
#include "rko/cmd.h"
#include "rko/cpu.h"
#include "rko/gpmem.h"
#include "rko/gptim.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/mrg.h"
#include "rko/nmi.h"
#include "rko/nobj.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/symtab.h"
#include "rko/sysinfo.h"
#include "rko/task.h"
#include "rko/trap.h"
#include "rko/vsock.h"

const char *rkoos_failed_step;
UINT32 rkoos_symtab_builds;

namespace {

MGR_TEST_RESULTS g_results;
const UINT32 kCacheLockedRam = 0xE4010000u;
const UINT32 kCacheLockedLines = 512;

UINT32 led_step(void)
{
    UINT32 status = led_init();
    if (status == 0)
        rko_led_set_exc(LED_BOOTING, LED_ON);
    return status;
}

// The console sets of the parts started so far; their results do not stop the boot.
UINT32 console_sets(void)
{
    qzspec_cmds();
    rko_led_log(0, 7);
    led_cmds();
    rko_led_log(0, 8);
    const RKO_CONSOLE_SETS *sets = rko_console_sets();
    for (RKO_SET_FUNC set : {sets->mrg, sets->cpu, sets->gpmem})
        if (set != nullptr)
            set();
    rko_led_log(0, 9);
    return 0;
}

void build_symtab(void)
{
    rkoos_symtab_builds++;
    rkoInitSymTab();
}

// The board halts here: external interrupts off, and nothing more runs. On this platform the
// processor halts by returning to the platform, which stops the board.
void halt(void)
{
    cpu_int_disable();
}

}  // namespace

// The boot sequence. The steps of parts not in this kernel yet are entered here by those parts:
// nmi_init after gptim_init and (2, 11) vsock_init last. The
// time-slot assigner's step is the image's (rko_tsa_step_install).
RKOOS_STEP rkoos_init_steps[] = {
    {RKOOS_NO_CODE, 0, "log_init", log_init},
    {RKOOS_NO_CODE, 0, "qzspec_init", qzspec_init},
    {0, 1, "led_init", led_step},
    {1, 0, "mrg_init", mrg_init},
    {0, 2, "hwmap_init", hwmap_init},
    {0, 3, "cpu_init", cpu_init},
    {0, 4, "(none)", nullptr},
    {2, 10, "gpmem_init", gpmem_init},
    {RKOOS_NO_CODE, 0, "cmd_init", cmd_init},
    {0, 10, "nobj_init", nobj_init},
    {12, 0, "isr_init", isr_init},
    {0, 6, "console sets", console_sets},
    {3, 0, "task_init", task_init},
    {0, 11, "sysi_init", sysi_init},
    {0, 5, "ip_init", rko_ip_step},
    {RKOOS_NO_CODE, 0, "components", hwmap_walk},
    {0, 12, "tsa_init", rko_tsa_step},
    {0, 13, "trap_init", trap_init},
    {2, 7, "gptim_init", gptim_init},
    {RKOOS_NO_CODE, 0, "nmi_init", nmi_init},
    {2, 11, "vsock_init", vsock_init},
    {0, 0, nullptr, nullptr},
};

extern "C" MGR_TEST_RESULTS *qzspec_rkoos_init(UINT32 low_addr, UINT32 high_addr,
                                               void *load_option, UINT32 rkostack_base)
{
    const RKO_PARMS *parms = (const RKO_PARMS *)load_option;
    rko_led_log(13, 1);
    UINT32 reset = QZ9_CPLD_REG(mpcReset);
    plat_reg_write8(reset, plat_reg_read8(reset) | QZ9_MPCRESET_HOST_EN);
    plat_reg_write8(QZ9_CPLD_REG(swTest), 0);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    rko_led_log(13, 2);
    rkoctx.boot.low_addr = low_addr;
    rkoctx.boot.high_addr = high_addr;
    rkoctx.boot.stack_base = rkostack_base;
    rkoctx.boot.elf_addr = parms != nullptr ? parms->kernelElf : nullptr;
    rkoctx.boot.elf_size = parms != nullptr ? parms->kernelElfSize : 0;
    rko_led_log(13, 3);
    if (parms != nullptr)
        memcpy(&qzk9_eeprom, parms->eeprom, sizeof qzk9_eeprom);
    else
        memset(&qzk9_eeprom, 0, sizeof qzk9_eeprom);
    rko_led_log(13, 4);
    MGR_TEST_RESULTS *results = nullptr;
    if (parms != nullptr && parms->results != nullptr) {
        memcpy(&g_results, parms->results, sizeof g_results);
        results = &g_results;
    }
    rko_led_log(13, 5);
    // the boot loader's cache-locked RAM: 512 lines from 0xE4010000, gone from both caches
    invalidateDataCacheAddress((void *)(uintptr_t)kCacheLockedRam, kCacheLockedLines * 32 - 1);
    invalidateInstCacheAddress((void *)(uintptr_t)kCacheLockedRam, kCacheLockedLines * 32 - 1);
    rkoctx.boot.boot_options = 0;
    rko_led_log(13, 15);
    return results;
}

extern "C" void rkoos_init(UINT32 low_addr, UINT32 high_addr, void *load_option,
                           UINT32 rkostack_base)
{
    rko_led_log(0, 15);
    memset(&rkoctx, 0, sizeof rkoctx);
    for (UINT32 &id : rkoctx.rkoid)
        id = RKOCTX_ID;
    rkoctx.rkoendid = RKOCTX_ENDID;
    rkoos_failed_step = nullptr;
    MGR_TEST_RESULTS *results = qzspec_rkoos_init(low_addr, high_addr, load_option, rkostack_base);

    UINT32 status = 0;
    bool log_ok = false, results_stored = false;
    for (const RKOOS_STEP *s = rkoos_init_steps; s->name != nullptr; s++) {
        if (s->code != RKOOS_NO_CODE)
            rko_led_log(s->code, s->loc);
        status = s->step != nullptr ? s->step() : 0;
        if (s->step == log_init && status == 0)
            log_ok = true;
        if (!results_stored && sysinfoGet() != nullptr) {
            sysinfoGet()->swTestResults = results;
            results_stored = true;
        }
        if (status != 0) {
            rkoos_failed_step = s->name;
            break;
        }
    }
    build_symtab();

    if (status == 0) {
        rko_led_log(15, 0);
        task_set_kernel_entry(tsk_kernel);
        status = rko_tasks_start();
    }
    if (status == 0) {
        rko_led_log(0, 14);
        cpu_cache_enable(3);
        rko_led_log(LED_CODE_NORMAL, 1);
        task_dispatch_start();
        return;  // the platform stopped the board; it may let it run on

    }
    if (log_ok)
        rko_log_exc("rkoos_init", "Boot error [0x%08X]", status);
    halt();
}

extern "C" void qz7start(void)
{
    // exception vectors: base 0, one offset per exception
    static const UINT32 ivor[16] = {0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700, 0,
                                    0x800, 0,     0x900, 0xA00, 0xB00, 0xC00, 0xD00, 0xE00};
    plat_spr_set(PLAT_SPR_IVPR, 0);
    for (UINT32 n = 0; n < 16; n++)
        if (ivor[n] != 0)
            plat_spr_set(PLAT_SPR_IVOR0 + n, ivor[n]);
    // machine-check pin, time base and MAS7 update
    plat_spr_set(PLAT_SPR_HID0, plat_spr_get(PLAT_SPR_HID0) | 0x80004080u);
    // critical and machine-check interrupts on; external interrupts stay off
    plat_msr_set((plat_msr_get() | PLAT_MSR_CE | PLAT_MSR_ME) & ~PLAT_MSR_EE);
    plat_spr_set(PLAT_SPR_DEC, 0x7FFFFFFF);

    // The kernel stack: guard words just below the managed memory, the stack pointer 16 bytes
    // below it (on this platform the start-up context's stack stands for it).
    UINT32 low = plat_ram_low(), high = plat_ram_top();
    if (plat_ram_contains(low - 8, 8)) {
        be_put32(plat_ram_ptr(low - 4), RKO_KERNEL_STACK_TOP_ID);
        be_put32(plat_ram_ptr(low - 8), RKO_KERNEL_STACK_RKO_ID);
    }
    UINT32 sp = low - 16;

    UINT32 parms_addr = plat_spr_get(PLAT_SPR_SPRG0);
    void *parms = plat_ram_contains(parms_addr, sizeof(RKO_PARMS)) ? plat_ram_ptr(parms_addr) : nullptr;
    plat_spr_set(PLAT_SPR_SPRG0, sp);
    rkoos_init(low, high, parms, sp);
}
