// Pool, mutexes, events, threads, time, trace and the registry key file.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "hdf_internal.h"

namespace hdf {

// ---- pool ----

namespace {

constexpr uint32_t kPoolMagic = 0x4C4F4F50u; // "POOL"
// Written over the magic just before a block goes back to the heap, so a header in a released
// state differs from a live one in its low byte.
constexpr uint32_t kPoolFreed = 0x4C4F4F40u;

// Sits directly in front of each block. With 4 + 4 + 8 bytes it fills exactly 16 on a 64-bit
// build, so a block keeps the alignment malloc gave: malloc returns 0x1000, the caller gets
// 0x1010.
struct alignas(16) PoolHeader {
    uint32_t magic;
    uint32_t tag;
    size_t size;
};

std::mutex gPoolLock;
// Built on first use, so an allocation made during static initialisation finds a constructed map.
// The reference is bare: callers hold gPoolLock while they use it.
std::map<uint32_t, size_t> &PoolCounts()
{
    static std::map<uint32_t, size_t> counts;
    return counts;
}

} // namespace

// Returns uninitialised memory, or null when the size is over the limit or malloc fails. The count
// goes up only once the block exists, so a failed call leaves nothing to undo.
void *PoolAllocateWithTag(PoolType type, size_t size, uint32_t tag)
{
    // Exactly 1 GiB still passes. The limit also keeps the addition of the header size from
    // wrapping.
    if (size > (1u << 30))
        return nullptr;
    PoolHeader *h = static_cast<PoolHeader *>(malloc(sizeof(PoolHeader) + size));
    if (h == nullptr)
        return nullptr;
    h->magic = kPoolMagic;
    h->tag = tag;
    h->size = size;
    std::lock_guard<std::mutex> g(gPoolLock);
    PoolCounts()[tag]++;
    return h + 1;
}

// The tag must be the one the block was allocated with, because it selects the counter to take
// down; null is ignored.
void PoolFreeWithTag(void *block, uint32_t tag)
{
    if (block == nullptr)
        return;
    PoolHeader *h = static_cast<PoolHeader *>(block) - 1;
    if (h->magic != kPoolMagic || h->tag != tag) {
        // A bad free in the driver: stop here rather than corrupt the heap.
        fprintf(stderr, "hdf: pool block %p freed with tag 0x%08X (magic 0x%08X tag 0x%08X)\n",
                block, tag, h->magic, h->tag);
        abort();
    }
    h->magic = kPoolFreed;
    {
        std::lock_guard<std::mutex> g(gPoolLock);
        size_t &n = PoolCounts()[tag];
        if (n > 0)
            n--;
    }
    free(h);
}

// Uses find, not operator[], so asking about an unknown tag doesn't add an entry for it.
size_t PoolOutstanding(uint32_t tag)
{
    std::lock_guard<std::mutex> g(gPoolLock);
    auto it = PoolCounts().find(tag);
    return it == PoolCounts().end() ? 0 : it->second;
}

// ---- mutexes ----

void FastMutexInit(FastMutex *mutex)
{
    pthread_mutex_init(&mutex->m, nullptr);
}

// The uncontended path takes the lock at once and leaves the burst held; only a thread that would
// block pays for the flush.
void FastMutexAcquire(FastMutex *mutex)
{
    if (pthread_mutex_trylock(&mutex->m) == 0)
        return;
    BurstFlush(); // about to wait: the holder may be waiting for the board
    pthread_mutex_lock(&mutex->m);
}

bool FastMutexTryToAcquire(FastMutex *mutex)
{
    return pthread_mutex_trylock(&mutex->m) == 0;
}

void FastMutexRelease(FastMutex *mutex)
{
    pthread_mutex_unlock(&mutex->m);
}

// ---- events ----
// One lock for every event, so that waits on several events at once stay simple; each waiting
// thread has its own condition, and setting an event wakes only the threads that wait for it.

namespace {

// Lives on the waiting thread's stack and is linked into gWaiters for the length of the wait. The
// event array is borrowed from the caller and must stay valid until the wait returns.
struct Waiter {
    Event *const *events;
    uint32_t count;
    std::condition_variable cv;
    Waiter *next;
};

std::mutex gEvLock;
Waiter *gWaiters = nullptr; // under gEvLock


// The caller holds gEvLock. A wake-up hands nothing over: the woken thread looks at the event
// states again itself. One notify per waiter is enough, even if it lists the event twice.
void WakeWaitersLocked(const Event *event)
{
    for (Waiter *w = gWaiters; w != nullptr; w = w->next) {
        for (uint32_t i = 0; i < w->count; i++) {
            if (w->events[i] == event) {
                w->cv.notify_one();
                break;
            }
        }
    }
}

} // namespace

void EventInit(Event *event, EventType type, bool signalled)
{
    std::lock_guard<std::mutex> g(gEvLock);
    event->type = (uint32_t)type;
    event->state = signalled ? 1 : 0;
}

// Returns the state before the call. Sets don't add up: two sets before a wait on a
// synchronization event release one waiter. Other types stay set until EventClear.
uint32_t EventSet(Event *event, int priorityIncrement)
{
    std::lock_guard<std::mutex> g(gEvLock);
    uint32_t previous = event->state;
    event->state = 1;
    WakeWaitersLocked(event);
    return previous;
}

void EventClear(Event *event)
{
    std::lock_guard<std::mutex> g(gEvLock);
    event->state = 0;
}

uint32_t EventRead(const Event *event)
{
    std::lock_guard<std::mutex> g(gEvLock);
    return event->state;
}

// Waits until any one of the events is set and returns kWait0 plus its index; the lowest index
// wins. With events 1 and 2 of three both set, the result is kWait0 + 1 and event 2 is left as it
// was. A negative timeout waits for ever, zero only looks.
Status WaitForMultipleObjects(uint32_t count, Event *const *events, WaitBlock *waitBlocks,
                              int64_t timeoutMs)
{
    if (count == 0 || events == nullptr || (count > 3 && waitBlocks == nullptr))
        return kInvalidParameter;
    // Fixed before the flush, so time spent there counts against the timeout, and on the steady
    // clock, so a change of the system time doesn't stretch or cut the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lk(gEvLock);
    // Must run under gEvLock: testing a synchronization event and resetting it have to be one
    // step, or two waiters could both take it.
    auto take = [&]() -> Status {
        for (uint32_t i = 0; i < count; i++) {
            Event *e = events[i];
            if (e->state != 0) {
                if (e->type == (uint32_t)EventType::Synchronization)
                    e->state = 0;
                return kWait0 + i;
            }
        }
        return kTimeout;
    };
    Status got = take();
    if (got != kTimeout || timeoutMs == 0)
        return got;
    // About to wait: what is waited for may need what this thread's burst holds back. Flushed
    // without the lock, so the event may have come meanwhile: looked at again.
    lk.unlock();
    BurstFlush();
    lk.lock();
    if ((got = take()) != kTimeout)
        return got;
    // The lock has been held since the last look, and the condition wait releases it only once
    // this thread is waiting, so no set can slip in between unseen.
    Waiter me{events, count, {}, gWaiters};
    gWaiters = &me;
    for (;;) {
        if (timeoutMs < 0) {
            me.cv.wait(lk);
        } else if (me.cv.wait_until(lk, deadline) == std::cv_status::timeout) {
            got = take(); // one more look before giving up
            break;
        }
        // The wake-up may be spurious, or another thread may have taken the event first; then the
        // loop waits again towards the same deadline.
        got = take();
        if (got != kTimeout)
            break;
    }
    // The entry is on this stack, so it must leave the list, still under the lock, before the
    // function returns. Walking by pointer to link treats the head like any other entry.
    for (Waiter **w = &gWaiters; *w != nullptr; w = &(*w)->next) {
        if (*w == &me) {
            *w = me.next;
            break;
        }
    }
    // A synchronization event releases one waiter: another one that was woken for it and lost
    // the race finds it reset and waits on; nothing else to hand on here.
    return got;
}

Status WaitForSingleObject(Event *event, int64_t timeoutMs)
{
    Event *one[1] = {event};
    return WaitForMultipleObjects(1, one, nullptr, timeoutMs);
}

// Returns the value after the addition, as InterlockedDecrement does after the subtraction;
// InterlockedExchange returns the old one.
uint32_t InterlockedIncrement(volatile uint32_t *value)
{
    return __atomic_add_fetch(value, 1u, __ATOMIC_SEQ_CST);
}

uint32_t InterlockedDecrement(volatile uint32_t *value)
{
    return __atomic_sub_fetch(value, 1u, __ATOMIC_SEQ_CST);
}

uint32_t InterlockedExchange(volatile uint32_t *value, uint32_t newValue)
{
    return __atomic_exchange_n(value, newValue, __ATOMIC_SEQ_CST);
}

uint32_t InterlockedRead(const volatile uint32_t *value)
{
    return __atomic_load_n(value, __ATOMIC_SEQ_CST);
}

// ---- threads ----

namespace {

struct ThreadStart {
    void (*start)(void *);
    void *context;
};

} // namespace

// The thread is detached, so nobody can join it, and the context must live as long as start uses
// it. The thread may already be running before the handle is filled in.
Status ThreadCreate(ThreadHandle *handle, void (*start)(void *), void *context)
{
    if (handle == nullptr || start == nullptr)
        return kInvalidParameter;
    try {
        std::thread t([start, context] { start(context); });
        t.detach();
    } catch (...) {
        return kInsufficientResources;
    }
    // Only a non-null mark that the handle is in use; it doesn't identify the thread.
    handle->impl = reinterpret_cast<void *>(start);
    return kSuccess;
}

// Neither stops the thread nor waits for it.
void ThreadClose(ThreadHandle *handle)
{
    if (handle != nullptr)
        handle->impl = nullptr;
}

void SleepMs(uint32_t ms)
{
    // Otherwise what the burst holds back would be late by the whole sleep.
    BurstFlush();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- time ----

namespace {

// 134774 days of 86400 seconds, in units of 100 ns.
constexpr int64_t kEpochDelta100ns = 116444736000000000LL; // 1601 -> 1970

} // namespace

int64_t QuerySystemTime()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 10000000LL + ts.tv_nsec / 100 + kEpochDelta100ns;
}

void TimeToTimeFields(int64_t systemTime, TimeFields *fields)
{
    int64_t unix100 = systemTime - kEpochDelta100ns;
    // Rounds down before 1970 too, so the rest is never negative. One unit before 1970, -1, gives
    // second -1 and rest 9999999, hence 999 milliseconds; plain division would give second 0 and
    // rest -1.
    time_t secs = (time_t)(unix100 >= 0 ? unix100 / 10000000LL : -((-unix100 + 9999999) / 10000000LL));
    int64_t rest = unix100 - (int64_t)secs * 10000000LL;
    tm t{};
    gmtime_r(&secs, &t);
    fields->Year = (uint16_t)(t.tm_year + 1900);
    fields->Month = (uint16_t)(t.tm_mon + 1);
    fields->Day = (uint16_t)t.tm_mday;
    fields->Hour = (uint16_t)t.tm_hour;
    fields->Minute = (uint16_t)t.tm_min;
    fields->Second = (uint16_t)t.tm_sec;
    fields->Milliseconds = (uint16_t)(rest / 10000);
    fields->Weekday = (uint16_t)t.tm_wday;
}

// ---- trace ----

namespace {

std::atomic<int> gTraceLevel{0};

} // namespace

void SetTraceLevel(int level)
{
    gTraceLevel = level;
}

int TraceLevel()
{
    // Relaxed is enough: no other data is published through the level.
    return gTraceLevel.load(std::memory_order_relaxed);
}

// Prints levels 1 up to the current one: at level 2, messages of 1 and 2 appear and 3 does not.
// The initial 0 prints nothing.
void DbgPrint(int level, const char *format, ...)
{
    if (level > TraceLevel() || level <= 0)
        return;
    // Longer messages are cut to 511 characters. No newline is added.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fputs(line, stderr);
}

// ---- registry: "Name = value" lines, '#' comments ----

namespace {

std::string Trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The name of a value line, or "" for comments and blank lines.
std::string LineName(const std::string &line, std::string *value)
{
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#')
        return "";
    // The name ends at the first blank or equals sign, so "Depth = 16", "Depth=16" and "Depth 16"
    // all give "Depth" and "16". A line with a name alone counts as no value line.
    size_t sep = t.find_first_of("= \t");
    if (sep == std::string::npos)
        return "";
    std::string name = Trim(t.substr(0, sep));
    std::string rest = Trim(t.substr(sep));
    if (!rest.empty() && rest[0] == '=')
        rest = Trim(rest.substr(1));
    if (value != nullptr)
        *value = rest;
    return name;
}

} // namespace

// Checks only that a path is configured, not that the file exists. The caller owns the key and
// gives it back with RegistryClose.
Status DeviceOpenRegistryKey(Device *device, Key **key)
{
    if (device == nullptr || key == nullptr)
        return kInvalidParameter;
    *key = nullptr;
    if (device->platform == nullptr || device->platform->config.keyPath.empty())
        return kObjectNameNotFound;
    *key = new Key{device->platform->config.keyPath};
    return kSuccess;
}

// Reads the file anew on each call, so later edits are seen. The first line with the name decides,
// even if its value is bad; the value is written only on success.
Status RegistryQueryULong(Key *key, const char *name, uint32_t *value)
{
    if (key == nullptr || name == nullptr || value == nullptr)
        return kInvalidParameter;
    std::ifstream in(key->path);
    if (!in)
        return kObjectNameNotFound;
    std::string line;
    while (std::getline(in, line)) {
        std::string text;
        if (LineName(line, &text) != name)
            continue;
        // strtoull sets errno on overflow but doesn't clear it on success, so an old error would
        // look like a new one.
        errno = 0;
        char *end = nullptr;
        // Base 0 takes the prefix into account: "16" and "0x10" are both 16, while "010" is 8.
        // Trailing text, such as a comment after the number, makes the value invalid.
        unsigned long long v = strtoull(text.c_str(), &end, 0);
        if (errno != 0 || end == text.c_str() || *end != 0 || v > 0xFFFFFFFFull)
            return kObjectNameInvalid; // not a 32-bit value
        *value = (uint32_t)v;
        return kSuccess;
    }
    return kObjectNameNotFound;
}

// Rewrites the whole file, keeping comments and other values in place. Each line with the name is
// replaced, and a new name goes at the end; a file that can't be read counts as empty.
Status RegistryAssignULong(Key *key, const char *name, uint32_t value)
{
    if (key == nullptr || name == nullptr)
        return kInvalidParameter;
    std::vector<std::string> lines;
    {
        std::ifstream in(key->path);
        std::string line;
        while (in && std::getline(in, line))
            lines.push_back(line);
    }
    char text[64];
    snprintf(text, sizeof text, "%s = %u", name, value);
    bool replaced = false;
    for (std::string &line : lines) {
        if (LineName(line, nullptr) == name) {
            line = text;
            replaced = true;
        }
    }
    if (!replaced)
        lines.push_back(text);
    // Beside the real file, so the rename stays within one directory and replaces it in one step:
    // a reader opens either the old contents or the new.
    std::string tmp = key->path + ".new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out)
            return kAccessDenied;
        for (const std::string &line : lines)
            out << line << "\n";
        // Brings out write errors, such as a full disk, while the old file is still in place.
        out.flush();
        if (!out)
            return kUnsuccessful;
    }
    if (rename(tmp.c_str(), key->path.c_str()) != 0) {
        unlink(tmp.c_str());
        return kUnsuccessful;
    }
    return kSuccess;
}

void RegistryClose(Key *key)
{
    delete key;
}

} // namespace hdf
