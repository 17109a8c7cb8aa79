// The line interfaces' test fixture.
#include "linefx.h"

#include <deque>
#include <string.h>

#include "cmdtest.h"
#include "plat/qe_line.h"
#include "rko/cmd.h"
#include "rko/qe.h"
#include "rko/hwstream.h"
#include "rko/tsa.h"
#include "rko/tsi.h"

namespace linefx {

namespace {

std::vector<UINT8> g_modes;
std::deque<std::function<void()>> g_todo;
bool g_busy;

UINT32 carrier_types(UINT8 *types, UINT32 size)
{
    if (size < 20)
        return 0x0E000009u;
    // Byte 0 is the trunk count and the modes start at byte 4, so 20 bytes have room for 16. {1,
    // 1, 0, 0xA0} gives 4, 0, 0, 0, 1, 1, 0, 0xA0 and then zeros.
    memset(types, 0, 20);
    types[0] = (UINT8)g_modes.size();
    for (size_t k = 0; k < g_modes.size() && k < 16; k++)
        types[4 + k] = g_modes[k];
    return 0;
}

const HWSTREAM_FRAMER_OPS kFramer = {carrier_types, nullptr, nullptr, nullptr};

void tick(void)
{
    // g_busy stays set while a step runs, so a tick entered meanwhile starts nothing and steps
    // never overlap.
    while (!g_todo.empty() && !g_busy) {
        auto f = std::move(g_todo.front());
        g_todo.pop_front();
        g_busy = true;
        f();
        g_busy = false;
    }
}

}  // namespace

void set_trunks(const std::vector<UINT8> &modes)
{
    g_modes = modes;
    hwstream_framer_ops_install(modes.empty() ? nullptr : &kFramer);
}

void advance(uint32_t ms)
{
    for (uint32_t i = 0; i < ms; i++) {
        kfx::advance_ms(1);
        plat_qe_line_poll();
        kfx::run();
    }
}

void in_task(std::function<void()> f)
{
    bool done = false;
    g_todo.push_back([&done, f] {
        f();
        done = true;
    });
    // Bounds the wait to 5000 board milliseconds, so a step that stays blocked fails the test.
    // ASSERT_TRUE returns from in_task only; the calling test goes on.
    for (int i = 0; i < 5000 && !done; i++)
        advance(1);
    ASSERT_TRUE(done) << "the worker task did not run the step";
}

void LineTest::SetUp()
{
    // The queue and the flag are globals that outlive a test, so leftovers of the previous one are
    // dropped here.
    g_todo.clear();
    g_busy = false;
    set_trunks({1, 1, 0, 0xA0});
    kfx::boot();
    // the parts of the start-up the line interfaces stand on, then their own boot step
    ASSERT_EQ(m8568_qe_init(), 0u) << kfx::log_dump();
    ASSERT_EQ(cmd_init(), 0u);
    ASSERT_EQ(tsa_init(), 0u);
    kfx::spawn_fn("lworker", 10, [] { cmdtest_periodic(tick); });
    board();
    kfx::run();
}

void LineTest::TearDown()
{
    kfx::shutdown();
    hwstream_framer_ops_install(nullptr);
}

UINT32 tsi_up()
{
    UINT32 st = tsi_init_ctx();
    return st != 0 ? st : tsi_init_layer();
}

}  // namespace linefx
