// The shared kernel test fixture: a small simulated board on the virtual clock, booted through
// the kernel's own init steps in boot order, with "$spin" and "$kernel" created.
//
// Use:
//   class MyTest : public kfx::KernelTest {};
//   TEST_F(MyTest, Something) {
//       kfx::spawn("worker", worker_entry, 10);   // before the first run (the board is still
//                                                 // booting, kernel code creates the tasks)
//       kfx::run();                               // until every task waits ("$spin" idles)
//       EXPECT_EQ(...);                           // look at kernel state, the log (kfx::log_*)
//       kfx::raise_irq(3); kfx::run();            // move the board on and run again
//   }
// Tasks created later are created by tasks (rko_task_create). Between runs the test code is
// outside the board: it may read kernel state, raise interrupt lines and move the clock, but
// makes no system calls.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rko/task.h"

namespace kfx {

struct Options {
    // board RAM from 0x260000 (or just above the program image) up to here, cleared each boot
    uint32_t ram_top = 0x02000000;
    bool timers = true;             // run the timer service's boot step (1 ms decrementer tick)
};

// Maps RAM, resets the processor on the virtual clock, runs the init steps in boot order (each
// must return 0) and creates the kernel's own tasks. "$kernel" runs a bare service loop.
void boot(const Options &opt = Options());
// Releases the board (task contexts, RAM, clock).
void shutdown();

// Creates a task through rko_task_create while the board is booting; fails the test on NULL.
TCB *spawn(const char *name, TASK_ENTRY entry, UINT32 priority, UINT32 stack = 0,
           const char *cmd_line = nullptr, UINT32 cmd_options = 0);
// The same for a task whose body is a function; after the body the task serves its queue.
TCB *spawn_fn(const char *name, UINT32 priority, std::function<void()> body);
// Task side: the service loop (rko_svcq_read / rko_svcq_rcvd), never returns.
[[noreturn]] void serve();
// Runs the board until it is idle: every task waits and no interrupt is pending.
void run();
// Moves the virtual clock by `ms` milliseconds, one at a time, running the board after each.
void advance_ms(uint32_t ms);
// Raises an interrupt line (any thread may).
void raise_irq(unsigned line);

RKO_TCB *task(const char *name);
UINT32 state_of(const char *name);

// The kernel log: "function: text" of every stored entry, in order.
std::vector<std::string> log_lines();
// Number of stored entries whose text contains `text` (and whose function name is `func`
// when given).
int log_count(const std::string &text, const char *func = nullptr);
// The whole log, one entry a line, for failure messages.
std::string log_dump();

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { boot(); }
    void TearDown() override { shutdown(); }
};

}  // namespace kfx
