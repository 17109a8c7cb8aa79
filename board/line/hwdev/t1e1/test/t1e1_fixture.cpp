// Test support for the trunk layer (see t1e1_fixture.h).
#include "t1e1_fixture.h"

#include <string.h>

#include "plat/be.h"
#include "rko/gpmem.h"
#include "rko/svcq.h"

// Called from the tester task in start(), which hands over tick as the function to be run
// periodically; that is how queued jobs get executed.
void cmdtest_periodic(void (*tick)(void));

namespace t1e1test {

// The queue is swapped out before anything runs. A job that queues another one therefore cannot
// disturb the loop, and the new job waits for the next tick.
void tick()
{
    std::vector<std::function<void()>> run;
    run.swap(jobs());
    for (auto &j : run)
        j();
}

void advance_on_sis()
{
    plat_clock_advance(200000);  // 0.2 ms a poll
}

std::vector<Notif> &notifs()
{
    static std::vector<Notif> n;
    return n;
}

std::vector<std::vector<UINT8>> &raw_notifs()
{
    static std::vector<std::vector<UINT8>> n;
    return n;
}

// Copies what the tests need, then frees the payload, so the handler is the message's last user
// and nothing may keep a pointer into it.
void receive_notif(TCB *, void *payload)
{
    const UINT8 *m = (const UINT8 *)payload;
    if (m != nullptr) {
        notifs().push_back(Notif{be_get16(m), m[2], m[4], m[5], m[7]});
        UINT32 code = be_get16(m);
        // The length is derived from the code; a code that is neither of the two performance
        // reports is taken as a status message.
        size_t len = code == T1E1_NOTIF_15MIN  ? FRTASK_PERF15_BYTES
                     : code == T1E1_NOTIF_24HR ? FRTASK_PERF24_BYTES
                                               : T1E1_NOTIF_STAT_BYTES;
        raw_notifs().emplace_back(m, m + len);
    }
    free_mem(payload);
}

void T1E1Test::start(const Options &o)
{
    kfx::boot();
    rkot1e1 = nullptr;
    jobs().clear();
    notifs().clear();
    raw_notifs().clear();
    plat_framer_set_sis_hook(advance_on_sis);
    ASSERT_EQ(sysi_init(), 0u) << kfx::log_dump();
    hwstream_idle_off(0xFFFFFFFFu, 0);
    RKOCOMP comp;
    memset(&comp, 0, sizeof comp);
    comp.address = QZ_ADDR_FRAMER;
    ASSERT_EQ(t1e1_init(&comp), 0u) << kfx::log_dump();
    if (o.framer_task)
        kfx::spawn("$framer", tsk_framer, FRTASK_PRIORITY);
    // The task gets a copy of the flag, because o may be a temporary of the caller while the task
    // goes on serving after start() has returned.
    bool receiver = o.receiver;
    kfx::spawn_fn("tester", 20, [receiver] {
        if (receiver) {
            rko_reguser_msg(receive_notif);
            framer_reg_notif(1);
        }
        cmdtest_periodic(tick);
        kfx::serve();
    });
    if (o.more)
        o.more();
    kfx::run();
    started_ = true;
    // Drops the writes of bring-up, so written() reports only what the test itself caused.
    plat_framer_clear_writes();
}

// An assertion that fails early in start() leaves started_ false, and the shutdown is then
// skipped.
void T1E1Test::TearDown()
{
    plat_framer_set_sis_hook(nullptr);
    hwstream_framer_ops_install(nullptr);
    if (started_)
        kfx::shutdown();
    rkot1e1 = nullptr;
}

// The job refers to locals of this call, so the clock is advanced 1 ms at a time, up to 50 ms,
// until it has run.
void T1E1Test::job(std::function<void()> fn)
{
    bool done = false;
    jobs().push_back([&] {
        fn();
        done = true;
    });
    for (int i = 0; i < 50 && !done; i++)
        kfx::advance_ms(1);
    ASSERT_TRUE(done) << "the job did not run";
}

UINT32 T1E1Test::config(UINT32 trunk, UINT32 type, const QzT1E1ConfigEx &c)
{
    UINT32 st = 0xFFFFFFFFu;
    job([&] { st = t1e1_config(trunk, type, &c, sizeof c); });
    return st;
}

UINT32 T1E1Test::cmd(UINT32 trunk, UINT8 command, UINT8 flags, UINT8 code, UINT8 bits, UINT8 loop,
                     UINT8 chan)
{
    QzT1E1Cmd c = {command, flags, code, bits, loop, chan};
    UINT32 st = 0xFFFFFFFFu;
    job([&] { st = t1e1_cmd(trunk, 176, &c, sizeof c); });
    return st;
}

int T1E1Test::written(UINT32 trunk, UINT8 offset)
{
    int v = -1;
    // The whole log is walked, so the latest match wins. The log counts framers from 0, trunks
    // count from 1.
    for (const PLAT_FRAMER_WRITE &w : plat_framer_writes())
        if (w.framer == trunk - 1 && w.offset == offset)
            v = w.value;
    return v;
}

QzT1E1ConfigEx T1E1Test::dflt(UINT32 type, UINT8 frame, UINT8 coding)
{
    QzT1E1ConfigEx c;
    t1e1_config_dflt(type, &c);
    c.std.frameMode = frame;
    c.std.coding = coding;
    c.std.loopMaster = 1;
    return c;
}

}  // namespace t1e1test
