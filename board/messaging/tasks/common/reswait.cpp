// Opening a server's socket once its resource exists, looked for on a timer of its task.
#include "rko/reswait.h"

#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/restype.h"
#include "rko/timer.h"

namespace {

constexpr UINT32 kFirstMs = 500;
constexpr UINT32 kMaxMs = 8000;

struct Wait {
    UINT32 resType;
    void (*open)(void);
    UINT32 ms;
};

// Each miss doubles the delay up to the limit: looks come 500, 1000, 2000, 4000 and then every
// 8000 ms, without end. On success the timer and its Wait are released, so open() runs once.
void fired(GPTIMER *timer, void *key)
{
    Wait *w = static_cast<Wait *>(key);
    if (findResourceByType(w->resType) != nullptr) {
        w->open();
        timer_destroy(timer);
        free_mem(w);
        return;
    }
    w->ms = w->ms * 2 < kMaxMs ? w->ms * 2 : kMaxMs;
    timer_start(timer, w->ms, GPT_ONESHOT);
}

}  // namespace

extern "C" void res_open_when_there(UINT32 resType, void (*open)(void))
{
    // If the resource already exists, open() runs before this function returns, so whatever it
    // uses must be set up beforehand.
    if (findResourceByType(resType) != nullptr) {
        open();
        return;
    }
    Wait *w = static_cast<Wait *>(mem_alloc_z(sizeof(Wait), MEM_TYPE_GENERAL));
    GPTIMER *t = w != nullptr ? timer_create(w, fired) : nullptr;
    if (t == nullptr) {
        rko_log("res_open_when_there", "no timer to wait for resource type %u", resType);
        if (w != nullptr)
            free_mem(w);
        return;
    }
    *w = Wait{resType, open, kFirstMs};
    timer_start(t, w->ms, GPT_ONESHOT);
}
