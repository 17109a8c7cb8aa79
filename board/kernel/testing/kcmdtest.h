// Test support for the kernel's console sets: a booted board with the real "$console" task, lines
// fed to it from a task of the board, and the command output collected as the operator sees it
// (without the blank line in front and the prompt behind). A fake snapshot can be switched on: it
// serves copies of memory through the console's snapshot operations and counts that every copy
// is handed back.
//
//   class MySet : public kcmdtest::ConsoleTest {
//       void sets() override { mrg_cmds(); }          // registered as during kernel start-up
//   };
//   TEST_F(MySet, X) { EXPECT_EQ(cmd("[mrg] avail"), (Lines{...})); }
#pragma once
#include <string.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/ram.h"
#include "rko/cmd.h"
#include "rko/cpu.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"

/* Calls tick every millisecond in the calling task (cmdtest_timer.cpp). */
void cmdtest_periodic(void (*tick)(void));

namespace kcmdtest {

using Lines = std::vector<std::string>;

struct State {
    std::deque<std::function<void()>> todo;   // run by the feeder task, in the board
    std::vector<std::string> frames;
    TCB *console = nullptr;
    // fake snapshot
    std::map<void *, std::vector<UINT8>> copies;   // copy -> bytes (kept alive until done)
    UINT32 gets = 0, dones = 0;
    std::vector<UINT8> frozen;   // board RAM as it was when the snapshot was taken
    std::vector<UINT8> frozen_ctx;
};

inline State &st()
{
    static State s;
    return s;
}

inline void sendline(CMD_CTL *, const char *line) { st().frames.emplace_back(line); }
inline const CMD_OUT_OPS &out_ops()
{
    static const CMD_OUT_OPS ops = {sendline};
    return ops;
}

inline void rx(TCB *, void *payload)
{
    std::string *line = static_cast<std::string *>(payload);
    CMD_CTL *ctl = cmd_console();
    ctl->out_ops = &out_ops();
    ctl->curr_out = &st();
    cmd_remote_prompt(0);
    std::vector<char> buf(line->begin(), line->end());
    buf.push_back('\0');
    cmd_proc(buf.data());
    delete line;
}

inline void feeder_tick(void)
{
    while (!st().todo.empty()) {
        auto f = std::move(st().todo.front());
        st().todo.pop_front();
        f();
    }
}

// ---- the fake snapshot: copies of memory as the host tool would serve them ------------------

inline void *snap_copy(const void *src, UINT32 len)
{
    void *key;
    std::vector<UINT8> bytes(len ? len : 1);
    memcpy(bytes.data(), src, len);
    key = bytes.data();
    st().copies[key] = std::move(bytes);
    st().gets++;
    return key;
}

inline void *snap_get_mem(void *address, UINT32 length)
{
    UINT32 len = length & ~CMD_MEM_RAW;
    // Only what the live board could read is served, as a copy: board RAM from the frozen image,
    // the program's own static data as it is now.
    CMD_CTL *ctl = cmd_console();
    ctl->cmd_flags &= ~CMD_FLAG_SNAPSHOT;
    void *live = cmdGetMem(address, length);
    ctl->cmd_flags |= CMD_FLAG_SNAPSHOT;
    if (!live)
        return nullptr;
    UINT32 a = plat_ram_addr(live);
    if (a && !st().frozen.empty() && plat_ram_contains(a, len))
        return snap_copy(st().frozen.data() + (a - plat_ram_start()), len);
    return snap_copy(live, len);
}
inline void snap_done_mem(void *p)
{
    if (st().copies.erase(p))
        st().dones++;
}
inline UINT32 snap_resolve(void *p)
{
    return plat_ram_addr(p) ? plat_ram_addr(p) : (UINT32)(uintptr_t)p;
}
inline void *snap_get_rkoctx(void)
{
    if (st().frozen_ctx.size() == sizeof rkoctx)
        return snap_copy(st().frozen_ctx.data(), sizeof rkoctx);
    return snap_copy(&rkoctx, sizeof rkoctx);
}
inline void *snap_get_ppcregs(void) { return nullptr; }

inline const CMD_SNAP_OPS &snap_ops()
{
    static const CMD_SNAP_OPS ops = {snap_get_mem, snap_done_mem, snap_resolve, snap_get_rkoctx,
                                     snap_get_ppcregs};
    return ops;
}

class ConsoleTest : public kfx::KernelTest {
protected:
    virtual void sets() = 0;

    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        st().todo.clear();
        st().frames.clear();
        st().copies.clear();
        st().gets = st().dones = 0;
        memset(&sysinfo_, 0, sizeof sysinfo_);
        if (!rkoctx.rkosysinfo)
            rkoctx.rkosysinfo = &sysinfo_;
        ASSERT_EQ(cmd_init(), 0u);
        sets();
        // Every table passed the registry's checks.
        EXPECT_EQ(kfx::log_count("", "cmdAddSet"), 0) << kfx::log_dump();
        st().console = kfx::spawn_fn("$console", 2, [] {
            rko_reguser_msg(rx);
            tsk_console();
        });
        kfx::spawn_fn("feeder", 20, [] { cmdtest_periodic(feeder_tick); });
        board();
        kfx::run();
        kfx::advance_ms(500);  // the console's start-up delay
        ASSERT_NE(cmd_console(), nullptr);
        ASSERT_NE(cmd_console()->curr_set, nullptr) << kfx::log_dump();
    }
    /* More tasks or state before the board first runs. */
    virtual void board() {}

    /* Runs `f` in the feeder task. */
    void act(std::function<void()> f)
    {
        st().todo.push_back(std::move(f));
        kfx::advance_ms(2);
    }

    /* One console line; the command's output lines. */
    Lines cmd(const std::string &line)
    {
        st().frames.clear();
        act([line] { rko_send_msg(st().console, SQE_PRIO_STANDARD, SVCQ_USER,
                                  new std::string(line)); });
        kfx::advance_ms(5);
        Lines out;
        for (std::string f : st().frames) {
            while (!f.empty() && (f.back() == '\n' || f.back() == '\r'))
                f.pop_back();
            out.push_back(f);
        }
        // The blank line the console puts in front, and the prompt behind.
        if (!out.empty() && out.back().size() > 2 && out.back()[0] == '(' &&
            out.back().find("] ") != std::string::npos)
            out.pop_back();
        if (!out.empty() && out.front().empty())
            out.erase(out.begin());
        return out;
    }

    /* Snapshot mode on or off; `freeze` keeps board RAM and the kernel context as they are now,
     * so that later changes to the live board do not show in the snapshot. */
    void snapshot(bool on, bool freeze = false)
    {
        st().frozen.clear();
        st().frozen_ctx.clear();
        if (on && freeze) {
            UINT32 low = plat_ram_start(), top = plat_ram_top();
            const UINT8 *p = static_cast<const UINT8 *>(plat_ram_ptr(low));
            st().frozen.assign(p, p + (top - low));
            const UINT8 *c = reinterpret_cast<const UINT8 *>(&rkoctx);
            st().frozen_ctx.assign(c, c + sizeof rkoctx);
        }
        CMD_CTL *ctl = cmd_console();
        ctl->snap_ops = &snap_ops();
        if (on)
            ctl->cmd_flags |= CMD_FLAG_SNAPSHOT;
        else
            ctl->cmd_flags &= ~CMD_FLAG_SNAPSHOT;
    }
    /* Every copy served has been handed back. */
    void expect_all_returned()
    {
        EXPECT_GT(st().gets, 0u);
        EXPECT_EQ(st().gets, st().dones);
        EXPECT_TRUE(st().copies.empty());
    }

    SYSINFO sysinfo_;
};


/* printf into a std::string (for expected lines built from addresses). */
template <class... A>
std::string fmt(const char *f, A... a)
{
    char buf[512];
    snprintf(buf, sizeof buf, f, a...);
    return buf;
}

}  // namespace kcmdtest
