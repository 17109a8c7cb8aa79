// Test support for the trunk layer: a booted board with the framer model, the first chip brought
// up as the component walk does, and a task of the test's own that runs jobs handed to it (the
// entry points make system calls: they run in a task). The model moves the virtual clock on
// every read of a framer's SIS, so the driver's busy waits see time pass.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/clock.h"
#include "plat/framer_model.h"
#include "plat/linemsg.h"
#include "plat/regmap/addrmap.h"
#include "plat/regmap/peb22554.h"
#include "rko/framer.h"
#include "rko/hwstream.h"
#include "rko/led.h"
#include "rko/sysinfo.h"

namespace t1e1test {

inline std::vector<std::function<void()>> &jobs()
{
    static std::vector<std::function<void()>> j;
    return j;
}

void tick();
void advance_on_sis();

struct Options {
    bool framer_task = false;  // "$framer" runs (it owns the interrupt and the ring)
    bool receiver = false;     // a task registered for notifications, collecting them
    std::function<void()> more;  // spawns more tasks while the board boots
};

struct Notif {
    UINT32 code, trunk, alarm, last_alarm, sync;
};
std::vector<Notif> &notifs();
// A task's handler of the notifications: each one into notifs() and raw_notifs().
void receive_notif(TCB *, void *payload);
// every notification as received, whole (8, 24 or 1180 bytes by its code)
std::vector<std::vector<UINT8>> &raw_notifs();

class T1E1Test : public ::testing::Test {
public:
    void start(const Options &o = Options());
    void TearDown() override;
    // Runs fn in the test's task and returns once it has run.
    void job(std::function<void()> fn);
    UINT32 config(UINT32 trunk, UINT32 type, const QzT1E1ConfigEx &c);
    UINT32 cmd(UINT32 trunk, UINT8 command, UINT8 flags, UINT8 code = 0, UINT8 bits = 0,
               UINT8 loop = 0, UINT8 chan = 0);
    // The last value written to a register of trunk n, or -1 when none was written since clear.
    int written(UINT32 trunk, UINT8 offset);
    static UINT32 led(UINT32 vled) { return led_state(vled) & ~(LED_STATE_SLOW_BLINK | LED_STATE_FAST_BLINK); }
    UINT8 reg(UINT32 trunk, UINT8 offset) { return plat_framer_reg(trunk - 1, offset); }
    T1E1_FRAMER *fr(UINT32 trunk) { return t1e1_framer(trunk); }
    UINT32 state(UINT32 trunk) { return fr(trunk)->status.state; }
    static QzT1E1ConfigEx dflt(UINT32 type, UINT8 frame, UINT8 coding);
protected:
    bool started_ = false;
};

}  // namespace t1e1test
