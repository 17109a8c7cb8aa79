// The system call: dispatch by service and function, malformed requests, nested calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/cpu.h"
#include "rko/cpu.h"
#include "rko/qzspec.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/trap.h"

namespace {

std::vector<std::string> g_trace;

void note(const std::string &s)
{
    g_trace.push_back(s);
}

class TrapTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        g_trace.clear();
        kfx::KernelTest::SetUp();
    }
};

struct RequestCase {
    UINT32 service, function;
    UINT32 status;
    bool held;
    const char *log;  // NULL: no entry
};

class Request : public TrapTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Request, Answer)
{
    static RequestCase c;
    // static: read after a held caller stopped inside its call; zeroed arguments follow
    static struct {
        TRAP_PKT hdr;
        UINT32 args[16];
    } pkt;
    c = GetParam();
    kfx::spawn_fn("caller", 10, [] {
        trap_pkt_init(&pkt, sizeof pkt, c.service, c.function);
        rko_trap(&pkt);
        note("caller ran on");
    });
    kfx::run();
    EXPECT_EQ(pkt.hdr.ccode, c.status);
    EXPECT_EQ(kfx::state_of("caller") == TASK_HOLDING, c.held);
    EXPECT_EQ(g_trace.size(), c.held ? 0u : 1u);
    if (c.log) {
        EXPECT_EQ(kfx::log_count(c.log, "trap_exc_handler"), 1) << kfx::log_dump();
    } else {
        EXPECT_EQ(kfx::log_count("", "trap_exc_handler"), 0) << kfx::log_dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trap, Request,
    ::testing::Values(
        RequestCase{16, 1, 0x02000001u, true,
                    "Invalid request type (service [0x00000010], function [0x00000001])"},
        RequestCase{2, 16, 0x02000001u, true,
                    "Invalid request type (service [0x00000002], function [0x00000010])"},
        // the log keeps 76 characters of a text
        RequestCase{0, 1, 0x02000002u, false,
                    "Function not supported for service (service [0x00000000], function [0x000000"},
        RequestCase{9, 1, 0x02000002u, false, "Function not supported for service (service [0x00000009]"},
        RequestCase{2, 0, 0x02000002u, false, "Function not supported for service (service [0x00000002]"},
        RequestCase{2, 14, 0x02000002u, false, "Function not supported"},
        RequestCase{7, 1, 0x02000002u, false, nullptr},
        RequestCase{7, 2, 0x02000002u, false, nullptr},
        RequestCase{3, 1, 0u, false, nullptr}));  // a critical function without a function

TEST_F(TrapTest, TableRowsAreTheDocumentedHandlers)
{
    EXPECT_EQ(trap_sub_services[0], trap_sub_services[9]);
    for (UINT32 s = 0; s < TRAP_NUM_SERVICES; s++) {
        EXPECT_EQ(trap_sub_services[s][0].svc_func, nullptr) << "service " << s;
    }
    EXPECT_EQ(trap_sub_services[2][1].svc_func, task_create_trap);
    EXPECT_EQ(trap_sub_services[2][13].svc_func, task_start_trap);
    EXPECT_EQ(trap_sub_services[3][1].svc_func, critical_function_trap);
    EXPECT_EQ(trap_sub_services[1][2].svc_func, memory_create_trap);
    EXPECT_EQ(trap_sub_services[4][1].svc_func, timer_start_trap);
    EXPECT_EQ(trap_sub_services[5][2].svc_func, nobj_find_trap);
}

// Kernel code using a task-side call runs it nested: it returns to that code at once, and the
// task it readies runs only when the interrupt returns to user mode.
void send_from_isr(UINT32 line)
{
    plat_irq_lower(line);
    rko_send_msg(TCB_OF(kfx::task("urgent")), 3, SVCQ_USER, (void *)"urgent ran");
    note("isr sent");
    rko_send_msg(nullptr, 3, SVCQ_USER, nullptr);  // misuse from kernel code holds nobody
    note("isr done");
}

TEST_F(TrapTest, CallFromKernelCodeIsNestedAndHoldsNobody)
{
    ASSERT_EQ(register_isr(send_from_isr, 2, 6), 0u);  // TSI errors: external source 2
    hwisr_enableint(6);
    kfx::spawn_fn("urgent", 5, [] {
        rko_reguser_msg([](TCB *, void *p) { note(static_cast<const char *>(p)); });
    });
    kfx::spawn_fn("busy", 20, [] {
        plat_irq_raise(2);
        note("busy raised");
        plat_boundary();
        note("busy after boundary");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"busy raised", "isr sent", "isr done",
                                                 "urgent ran", "busy after boundary"}));
    EXPECT_EQ(kfx::state_of("busy"), (UINT32)TASK_READY);
    EXPECT_EQ(kfx::log_count("Invalid destination task"), 1);
}
}  // namespace
