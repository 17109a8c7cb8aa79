// Helpers of the socket-layer tests: a kernel test board with the socket layer started, task
// bodies that run closures sent by other tasks, and a recorder of socket notifications.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kfixture.h"
#include "rko/vsock.h"

namespace vsx {

// One notification as the user saw it.
struct Event {
    UINT32 type;
    UINT32 status;
    RXTXD *frame;            // the frame (freed afterwards for RX unless kept)
    UINT8 *data;             // its pData and bytes when it was delivered
    std::string bytes;
    UINT32 length;
    UINT32 seq;              // order among all recorders
    UINT32 srcDemux;
};

// Collects the notifications of the sockets attached with its key (the Recorder's index).
struct Recorder {
    std::vector<Event> events;
    bool keep_rx = false;    // leave received frames to the test instead of freeing them
    UINT32 key();
    int count(UINT32 type) const;
    const Event *last(UINT32 type) const;
};

// The notification function of every test socket: attachKey selects the recorder.
void notif(UINT32 attachKey, UINT32 notifType, RXTXD *pRxtxd, UINT32 status);

class LayerTest : public kfx::KernelTest {
protected:
    // Boots, runs vsock_init and spawns the task that makes the message pool.
    void SetUp() override;
    // The board the test boots (a test with many frames in flight asks for more RAM).
    virtual kfx::Options boot_options() const { return kfx::Options(); }
};

// Task bodies that ran to their end (reset by SetUp).
extern int finished;

// Task side: registers the closure runner for USER messages (every test task calls it first).
void task_setup();
// Task side: serves the caller's queue until pred() holds.
void pump_until(const std::function<bool()> &pred);
// Task side: queues fn to run in task t (USER message) and goes on.
void post_to(TCB *t, std::function<void()> fn);
// Task side: runs fn in task t and waits for it to finish.
void call_in(TCB *t, std::function<void()> fn);
// A frame of `text` from pool, with dstDemux and dstDevice set.
RXTXD *frame(void *pool, const std::string &text, UINT32 dstDemux = 0, UINT32 dstDevice = 0);
// A single-value demultiplexing address.
RESADDR single_addr(UINT32 value);

}  // namespace vsx
