// The kernel booted from its entry, as the boot loader enters it, on the board's device models:
// the boot sequence, "$spin", "$kernel", the fixed task set, "$idle", the LED panel's progress
// codes, SYSINFO, and a failing step.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../qzspec/test/glue_fixture.h"
#include "plat/be.h"
#include "plat/boot.h"
#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/ram.h"
#include "rko/boot.h"
#include "rko/cpu.h"
#include "rko/klog.h"
#include "rko/nobj.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"
#include "rko/task.h"

namespace {

using glue::Code;

// A copy taken from the kernel's task list; the name becomes a std::string, so it no longer
// depends on the TCB it came from.
struct Task {
    std::string name;
    UINT32 priority;
};

// Walks the TCB queue from its head along tcbflink, so the result keeps the queue's order. When
// the boot ended before the task part set up rkoctx.rkotask, the list is empty.
std::vector<Task> tasks()
{
    std::vector<Task> out;
    RKOTASK *k = rkoctx.rkotask;
    for (RKO_TCB *t = k ? (RKO_TCB *)k->tcb_queue.head : nullptr; t != nullptr; t = t->tcbflink)
        out.push_back({t->tcbuser.taskname, t->tcbpriority});
    return out;
}

std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (const Task &t : tasks())
        out.push_back(t.name);
    return out;
}

// What a task found on the board, for the test to look at afterwards.
void *g_found;
SYSINFO *g_sysinfo_seen;
// Runs as a task of the booted kernel, so its lookups are made from task level. It then serves its
// queue forever, because a task function that returns goes to address 0 and is held for an
// instruction fetch fault.
void probe_task(void)
{
    g_found = nobj_find(NOBJ_MEMORY, "System Information");
    g_sysinfo_seen = sysinfoGet();
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

void faulting_task(void)
{
    (void)plat_reg_read32(0x00000010);  // nothing decodes it: a data-storage exception
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

void plain_task(void)
{
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

// Each test sets up its task set or steps first, calls boot(), and inspects the global kernel
// state that is left once qz7start() has come back.
class BootTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        plat_cpu_stop_when_idle(0);
        // Task contexts go before the board RAM is unmapped, since a context can run on a stack
        // inside that RAM.
        cpu_ctx_release_all();
        plat_models_destroy();
        plat_dev_clear();
        plat_ram_unmap();
        memset(&rkoctx, 0, sizeof rkoctx);
        plat_clock_use_virtual(0);
        // Tests point this at sets of their own; left in place, such a set would be booted by the
        // next test too.
        rko_fixed_tasks = rko_fixed_task_set;
        // A 1 left from an earlier boot would hide a boot that never reached "$idle".
        rko_boot_done = 0;
    }

    // What the boot loader does: RAM, the parameter block, the board's devices, and the entry.
    void boot(UINT32 dip = 0, const UINT8 *results = nullptr)
    {
        plat_clock_use_virtual(1);
        plat_cpu_reset();
        ASSERT_EQ(plat_ram_map(plat_ram_low_for_image(), 0x01000000u), 0);
        PLAT_BOARD_CFG cfg;
        cfg.dip = dip;
        ASSERT_EQ(plat_models_create(cfg), 0);
        RKO_PARMS *p = (RKO_PARMS *)plat_ram_ptr(plat_ram_start());
        memset(p, 0, sizeof *p);
        QZK9_EEPROM e;
        memset(&e, 0, sizeof e);
        // Stored big-endian, the board's byte order, whatever the order of the machine that runs
        // the test.
        be_put32(e.plvStandard.SerialNum, 0xC0FFEE);
        e.qz9_specific.NumSS7Links = 32;
        e.qz9_specific.NumEthernet = 2;
        e.qz9_specific.L1ClockDiv = 1;
        e.qz9_specific.EthAddr3[5] = 0x33;
        memcpy(p->eeprom, &e, sizeof e);
        p->results = results;
        // The entry takes no arguments: the parameter block's address, which is the start of RAM,
        // is handed over in SPRG0.
        plat_spr_set(PLAT_SPR_SPRG0, plat_ram_start());
        plat_cpu_stop_when_idle(1);
        plat_led_panel_clear_history();
        qz7start();
    }
};

// The three marker entries of the fixed set create no task under their own names. "(board)" gives
// way to "$i2c" and "$eeprom", which is why these stand between "$sysmon" and "$load".
TEST_F(BootTest, BootsToIdleWithTheKernelsTasksInOrder)
{
    boot();
    EXPECT_EQ(rko_boot_done, 1u);
    EXPECT_EQ(rkoos_failed_step, nullptr);
    EXPECT_EQ(kfx::log_count("Boot error"), 0) << kfx::log_dump();
    std::vector<Task> t = tasks();
    // the kernel's own, the fixed set in its order with the board's tasks in their place, then
    // the optional ones
    const Task want[] = {{"$spin", 31},    {"$kernel", 1},  {"$idle", 30},   {"$phy", 17},
                         {"$hbus", 5},     {"$console", 2}, {"$manager", 24}, {"$log", 20},
                         {"$mailbox", 3},  {"$sysmon", 26}, {"$i2c", 15},    {"$eeprom", 27},
                         {"$load", 17},    {"$info", 29}};
    const size_t n = sizeof want / sizeof want[0];
    // The sizes must agree before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(t.size(), n) << kfx::log_dump();
    for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(t[i].name, want[i].name);
        EXPECT_EQ(t[i].priority, want[i].priority) << want[i].name;
    }
    // TearDown does not reset this counter, so it may include earlier boots; only a value above
    // zero is asked for here.
    EXPECT_EQ(rkoos_symtab_builds > 0, true);
    // the kernel context and its guard words
    EXPECT_EQ(rkoctx.rkoid[0], RKOCTX_ID);
    EXPECT_EQ(rkoctx.rkoendid, RKOCTX_ENDID);
    // The two guard words fill the last 8 bytes below plat_ram_low(), and the stack base lies 16
    // bytes below it, so the stack starts beneath them.
    EXPECT_EQ(be_get32(plat_ram_ptr(plat_ram_low() - 4)), RKO_KERNEL_STACK_TOP_ID);
    EXPECT_EQ(be_get32(plat_ram_ptr(plat_ram_low() - 8)), RKO_KERNEL_STACK_RKO_ID);
    EXPECT_EQ(rkoctx.boot.stack_base, plat_ram_low() - 16);
    EXPECT_EQ(plat_spr_get(PLAT_SPR_IVOR0 + 10), 0x900u);
    EXPECT_EQ(plat_spr_get(PLAT_SPR_HID0) & 0x80004080u, 0x80004080u);
    EXPECT_EQ(rkoctx.rkocomp, qz7e_components);
}

TEST_F(BootTest, TheLedPanelShowsTheProgressCodesThenTheRunningState)
{
    boot();
    std::vector<Code> got = glue::progress_codes();
    const std::vector<Code> want = {
        {0, 15}, {13, 1}, {13, 2}, {13, 3}, {13, 4}, {13, 5}, {13, 15},
        {14, 1}, {14, 2}, {14, 3}, {14, 6}, {14, 15},
        {0, 1}, {1, 0}, {0, 2}, {0, 3}, {0, 4}, {2, 10}, {0, 10}, {12, 0},
        {0, 6}, {0, 7}, {0, 8}, {0, 9}, {3, 0}, {0, 11}, {0, 13}, {2, 7}, {15, 0}, {0, 14}};
    EXPECT_TRUE(glue::in_order(got, want)) << got.size();
    // the normal display: face plate dark and back with the ports, the booting LED on
    PLAT_LED_PANEL p = plat_led_panel();
    EXPECT_EQ(p.trunk, 0);
    EXPECT_EQ(p.eth, 0);
    EXPECT_EQ(p.sys & QZ9_SYSLED_BOOTING, QZ9_SYSLED_BOOTING);
    EXPECT_EQ(led_last_code(), LED_CODE_NORMAL);
    EXPECT_EQ(glue::cpld(QZ9_CPLD_OFF(ethLed)), 0x21);
}

TEST_F(BootTest, SysinfoIsFoundByNameAndCarriesTheEeprom)
{
    static const RKO_FIXED_TASK set[] = {
        {"$idle", tsk_idle, 30, 8096, 0}, {"probe", probe_task, 10, 8096, 0}, {nullptr, nullptr, 0, 0, 0}};
    // Must be set before boot(), because "$kernel" reads the pointer while the boot runs.
    rko_fixed_tasks = set;
    // The first four bytes are a big-endian 7, read back below with be_get32; the rest of the
    // array is zero.
    const UINT8 results[MGR_TEST_RESULTS_SIZE] = {0, 0, 0, 7};
    boot(0, results);
    SYSINFO *si = sysinfoGet();
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(g_found, si);
    EXPECT_EQ(g_sysinfo_seen, si);
    EXPECT_EQ(si->general.serial_num, 0xC0FFEEu);
    EXPECT_EQ(si->general.num_ss7_links, 32u);
    EXPECT_EQ(si->general.eth_count, 2u);
    // The index counts from 0, so EthAddr3 of the EEPROM is entry 2.
    EXPECT_EQ(si->general.eth[2].eth_addr[5], 0x33);
    EXPECT_EQ(si->general.sys_id, QZK9_SYS_ID_VARIANT1);
    EXPECT_EQ(si->time.systime.year, 2000u);
    ASSERT_NE(si->swTestResults, nullptr);
    EXPECT_EQ(be_get32(si->swTestResults->test), 7u);
}

TEST_F(BootTest, WithoutTestResultsThePointerStaysNull)
{
    boot();
    ASSERT_NE(sysinfoGet(), nullptr);
    EXPECT_EQ(sysinfoGet()->swTestResults, nullptr);
}

// The last field marks a task as optional. "always" has 0 there and must start under either
// setting, while the four after it depend on the boot option.
const RKO_FIXED_TASK kOptionalSet[] = {
    {"$idle", tsk_idle, 30, 8096, 0},
    {"always", plain_task, 12, 8096, 0},
    {"$framer", plain_task, 14, 8096, 1},
    {"$swi", plain_task, 13, 8096, 1},
    {"$load", plain_task, 17, 8096, 1},
    {"$info", plain_task, 29, 8096, 1},
    {nullptr, nullptr, 0, 0, 0},
};

TEST_F(BootTest, BootOption80LeavesOutTheOptionalTasks)
{
    rko_fixed_tasks = kOptionalSet;
    // The lowest switch bit comes out as the highest bit of the option byte: 0x01 in gives 0x80.
    boot(0x01);  // switch 1 on
    EXPECT_EQ(rkoctx.boot.boot_options & 0x80, 0x80u);
    EXPECT_EQ(names(), (std::vector<std::string>{"$spin", "$kernel", "$idle", "always"}));
}

TEST_F(BootTest, WithoutOption80TheOptionalTasksStart)
{
    rko_fixed_tasks = kOptionalSet;
    boot(0x00);
    EXPECT_EQ(rkoctx.boot.boot_options & 0x80, 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"$spin", "$kernel", "$idle", "always", "$framer",
                                                 "$swi", "$load", "$info"}));
}

UINT32 g_later_runs;
// Any status other than 0 counts as a failure; this one is easy to recognise in the log text.
UINT32 failing_step(void) { return 0x09000042u; }
UINT32 later_step(void) { g_later_runs++; return 0; }

// Two entries of the global step table are replaced: one fails, and the later one only counts its
// runs, which shows whether the boot went on past the failure.
TEST_F(BootTest, AFailingStepEndsTheBootWithItsStatus)
{
    RKOOS_STEP *nobj = nullptr, *task = nullptr;
    for (RKOOS_STEP *s = rkoos_init_steps; s->name; s++) {
        if (strcmp(s->name, "nobj_init") == 0)
            nobj = s;
        if (strcmp(s->name, "task_init") == 0)
            task = s;
    }
    ASSERT_TRUE(nobj && task);
    // Whole entries are saved and put back right after boot(), before the checks, so a failed
    // check cannot leave the changed table to later tests.
    RKOOS_STEP saved_nobj = *nobj, saved_task = *task;
    nobj->step = failing_step;
    task->step = later_step;
    g_later_runs = 0;
    // Taken as a base because the counter runs on from test to test; the failing boot must add
    // exactly one build.
    UINT32 builds = rkoos_symtab_builds;
    boot();
    *nobj = saved_nobj;
    *task = saved_task;
    EXPECT_EQ(kfx::log_count("Boot error [0x09000042]", "rkoos_init"), 1) << kfx::log_dump();
    EXPECT_STREQ(rkoos_failed_step, "nobj_init");
    EXPECT_EQ(g_later_runs, 0u);
    EXPECT_EQ(rkoos_symtab_builds, builds + 1);
    EXPECT_EQ(rkoctx.rkosysinfo, nullptr);
    EXPECT_EQ(rko_boot_done, 0u);
    // External interrupts must still be off, as the boot did not get far enough to let them in.
    EXPECT_EQ(plat_msr_get() & PLAT_MSR_EE, 0u);
    // the LEDs keep the last code shown, which names the step
    EXPECT_EQ(led_last_code(), 0u);
    EXPECT_EQ(led_last_loc(), 10u);
}

// The step that fails is the one that provides the log, so there is nowhere to write the error.
// The failure can be told only from the recorded step name.
TEST_F(BootTest, AFailingKernelLogWritesNoBootError)
{
    RKOOS_STEP *log = &rkoos_init_steps[0];
    ASSERT_STREQ(log->name, "log_init");
    RKOOS_STEP saved = *log;
    log->step = failing_step;
    boot();
    *log = saved;
    EXPECT_EQ(rkoctx.rkolog, nullptr);
    EXPECT_STREQ(rkoos_failed_step, "log_init");
}

// No debugger is in this set, so dbgFunc1 is still null as cpu_init left it. ExceptionDataAccess
// then logs the fault and holds the task instead of stopping it for the debugger.
TEST_F(BootTest, AnExceptionInATaskShowsItsCode)
{
    static const RKO_FIXED_TASK set[] = {
        {"$idle", tsk_idle, 30, 8096, 0}, {"faulty", faulting_task, 10, 8096, 0}, {nullptr, nullptr, 0, 0, 0}};
    rko_fixed_tasks = set;
    boot();
    // Exactly one entry: a held task does not run its faulting read again.
    EXPECT_EQ(kfx::log_count("Data Access"), 1) << kfx::log_dump();
    EXPECT_EQ(kfx::state_of("faulty"), (UINT32)TASK_HOLDING);
    PLAT_LED_PANEL p = plat_led_panel();
    EXPECT_EQ(p.eth, 0x30 | EXC_DATA_ACCESS);  // exception display, code 2
    EXPECT_EQ(p.trunk, 0);
    EXPECT_EQ(p.sys & QZ9_SYSLED_EXCEPTION, QZ9_SYSLED_EXCEPTION);
    EXPECT_EQ(led_ext_mode, 1u);
    EXPECT_EQ(rko_boot_done, 1u);  // the board runs on
}

TEST(BootHelpers, ConvertNum2AsciiAndFastMemcpy)
{
    char buf[9];
    memset(buf, '#', sizeof buf);
    convert_num2ascii(0x12345678, buf);
    // Only the low seven hex digits are written, so the leading 1 of 0x12345678 is dropped. The
    // '#' in the ninth place shows that no terminating zero is added.
    EXPECT_EQ(std::string(buf, 9), "x2345678#");
    convert_num2ascii(0xABCDEF0, buf);
    EXPECT_EQ(std::string(buf, 8), "xABCDEF0");
    char a[8] = "abcdefg";
    // Source and destination overlap by three bytes. The copy must act as if "abcd" were read
    // first; a plain forward byte loop would give "aaaaafg".
    EXPECT_EQ(fast_memcpy(a + 1, a, 4), a + 1);
    EXPECT_STREQ(a, "aabcdfg");
}

}  // namespace
