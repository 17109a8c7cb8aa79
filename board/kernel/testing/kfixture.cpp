// The shared kernel test fixture (see kfixture.h).
#include "kfixture.h"

#include <string.h>

#include <functional>
#include <map>

#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/ram.h"
#if __has_include("plat/models.h")
#include "plat/duart_line.h"
#include "plat/models.h"
#define KFX_MODELS 1
#endif
#include "rko/boardsvc.h"
#include "rko/cpu.h"
#include "rko/m8568.h"
#include "rko/gpmem.h"
#include "rko/gptim.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/trap.h"

namespace kfx {
namespace {

bool g_started;  // the first dispatch has run
std::map<TCB *, std::function<void()>> g_bodies;

struct Step {
    const char *name;
    UINT32 (*fn)(void);
};

void body_entry(void)
{
    auto it = g_bodies.find(rko_task_getcurr());
    if (it != g_bodies.end())
        it->second();
    serve();
}

}  // namespace

void boot(const Options &opt)
{
    g_started = false;
    plat_clock_use_virtual(1);
    // On the board build the program image sits low: RAM starts above it.
    UINT32 low = plat_ram_low_for_image();
    ASSERT_GT(opt.ram_top, low + 0x800000) << "too little RAM above the program image";
    ASSERT_EQ(plat_ram_map(low, opt.ram_top), 0);
    plat_cpu_reset();
    plat_cpu_stop_when_idle(1);
#ifdef KFX_MODELS
    // The board's own logic (CPLD, LEDs, interrupt controller) for the drivers that reach it; a
    // test wires an interrupt with register_isr and hwisr_enableint, then raises its line.
    PLAT_BOARD_CFG cfg;
    cfg.ram_top = opt.ram_top;
    cfg.virtual_clock = true;
    ASSERT_EQ(plat_models_create(cfg), 0);
#endif
    cpu_install_vectors();
    // No host driver and no restart; the serial line is the models' when they are there.
#ifdef KFX_MODELS
    static const RKO_BOARD_SERVICES services = {nullptr, plat_serial_present, nullptr};
#else
    static const RKO_BOARD_SERVICES services = {nullptr, nullptr, nullptr};
#endif
    rko_board_services_install(&services);

    memset(&rkoctx, 0, sizeof rkoctx);
    for (UINT32 &id : rkoctx.rkoid)
        id = RKOCTX_ID;
    rkoctx.rkoendid = RKOCTX_ENDID;
    rkoctx.boot.low_addr = low;
    rkoctx.boot.high_addr = opt.ram_top;

    // The kernel's boot steps, in boot order (board set-up, components and the console sets
    // belong to other parts and are left out).
    const Step steps[] = {
        {"log_init", log_init},
#ifdef LED_NUM_VLEDS
        {"led_init", led_init},
#endif
        {"mrg_init", mrg_init},   {"cpu_init", cpu_init},
        {"gpmem_init", gpmem_init}, {"nobj_init", nobj_init}, {"isr_init", isr_init},
        {"m8568_pic_init", m8568_pic_init},  // the interrupt controller, as the component walk does
        {"task_init", task_init}, {"trap_init", trap_init},
        {"gptim_init", opt.timers ? gptim_init : nullptr},
    };
    for (const Step &s : steps) {
        if (s.fn != nullptr) {
            ASSERT_EQ(s.fn(), 0u) << "boot step " << s.name << " failed\n" << log_dump();
        }
    }
    task_set_kernel_entry(nullptr);
    ASSERT_EQ(rko_tasks_start(), 0u) << log_dump();
}

void shutdown()
{
    plat_cpu_stop_when_idle(0);
    cpu_ctx_release_all();
    memset(&rkoctx, 0, sizeof rkoctx);
#ifdef KFX_MODELS
    plat_models_destroy();
#endif
    plat_dev_clear();
    plat_ram_unmap();
    rko_board_services_install(nullptr);
    rko_image_tasks_install(nullptr);
    rko_console_sets_install(nullptr);
    plat_clock_use_virtual(0);
    g_started = false;
    g_bodies.clear();
}

[[noreturn]] void serve()
{
    for (;;)
        rko_svcq_serve();
}

TCB *spawn_fn(const char *name, UINT32 priority, std::function<void()> body)
{
    TCB *t = spawn(name, body_entry, priority);
    if (t != nullptr)
        g_bodies[t] = std::move(body);
    return t;
}

TCB *spawn(const char *name, TASK_ENTRY entry, UINT32 priority, UINT32 stack,
           const char *cmd_line, UINT32 cmd_options)
{
    EXPECT_FALSE(g_started) << "spawn is for the boot: tasks create later tasks themselves";
    TCB *t = rko_task_create(name, entry, priority, stack, cmd_options, cmd_line);
    EXPECT_NE(t, nullptr) << "spawn " << name << "\n" << log_dump();
    return t;
}

void run()
{
    if (!g_started) {
        g_started = true;
        EXPECT_EQ(task_dispatch_start(), TASK_ERR_DISPATCH_RET);
    } else {
        plat_cpu_continue();
    }
}

void advance_ms(uint32_t ms)
{
    for (uint32_t i = 0; i < ms; i++) {
        plat_clock_advance(1000000);
        run();
    }
}

void raise_irq(unsigned line)
{
    plat_irq_raise(line);
}

RKO_TCB *task(const char *name)
{
    return task_find_byname(name);
}

UINT32 state_of(const char *name)
{
    RKO_TCB *t = task(name);
    return t ? t->tcbstate : 0;
}

std::vector<std::string> log_lines()
{
    std::vector<std::string> out;
    RKOLOG *log = rkoctx.rkolog;
    if (log == nullptr)
        return out;
    for (UINT32 i = 0; i < log->log_count && i < RKOLOG_ENTRIES; i++)
        out.push_back(std::string(log->log_area[i].func_name) + ": " + log->log_area[i].log_text);
    return out;
}

int log_count(const std::string &text, const char *func)
{
    int n = 0;
    RKOLOG *log = rkoctx.rkolog;
    if (log == nullptr)
        return 0;
    for (UINT32 i = 0; i < log->log_count && i < RKOLOG_ENTRIES; i++) {
        const RKOLOGENT &e = log->log_area[i];
        if (func != nullptr && strcmp(e.func_name, func) != 0)
            continue;
        if (strstr(e.log_text, text.c_str()) != nullptr)
            n++;
    }
    return n;
}

std::string log_dump()
{
    std::string s = "kernel log:\n";
    for (const std::string &l : log_lines())
        s += "  " + l + "\n";
    return s;
}

}  // namespace kfx
