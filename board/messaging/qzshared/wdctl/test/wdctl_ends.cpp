/*
 * Supplies the callback table through which one end of the link reaches its operating system, and
 * records in TestOs what the layer asks for. testOsInit has to run before wdInitCtl, because it
 * fills that table and sets osctx, from which the recording callbacks find their TestOs again.
 * Lock use is judged from a per-thread list of names that lockMutex extends and unlockMutex
 * shortens, so balance is checked even where the mutex does nothing. The other helpers build
 * requests, drain receptions into copies, and read or write ring entries directly, past the layer.
 */
#include "wdctl_ends.h"

#include <cstdio>
#include <cstring>

#include "plat/be.h"

namespace wdtest {
namespace {

// Carries its name beside the mutex because lock and unlock get just a handle, from which nameOf
// has to find TX or RX again.
struct TestMutex {
    std::mutex m;
    std::string name;
};

// What this thread holds: "TX", "RX" or "board" (the no-op handle tells no names apart).
thread_local std::vector<std::string> held;

// Not a pointer to anything: nameOf, lock, unlock and destroy test boardStyle before they treat a
// handle as a TestMutex.
const uintptr_t kBoardMutex = 0xAABBCCDDu;

TestOs *self(void *osctx)
{
    return static_cast<TestOs *>(osctx);
}

void *createMutex(void *osctx, const char *name, uint32_t id, uint32_t options)
{
    TestOs *os = self(osctx);
    os->creates++;
    // The count is raised before the comparison, so failCreate 2 lets the first creation pass and
    // fails the second. A failed creation leaves no name or id in the lists.
    if (os->failCreate == os->creates)
        return nullptr;
    os->mutexNames.push_back(name);
    os->mutexIds.push_back(id);
    if (os->boardStyle)
        return reinterpret_cast<void *>(kBoardMutex);
    TestMutex *m = new TestMutex;
    m->name = name;
    return m;
}

std::string nameOf(TestOs *os, void *handle)
{
    if (os->boardStyle)
        return "board";
    std::string n = static_cast<TestMutex *>(handle)->name;
    return n == "WDCTL[TX]" ? "TX" : n == "WDCTL[RX]" ? "RX" : n;
}

uint32_t lockMutex(void *osctx, void *handle, uint32_t tag)
{
    TestOs *os = self(osctx);
    {
        // Released before the layer's mutex is taken below, so a thread waiting there does not
        // keep the holder from logging.
        std::lock_guard<std::mutex> g(os->mu);
        os->tags.insert(tag);
    }
    std::string n = nameOf(os, handle);
    // Checked before the real lock is tried, so a violation is on record even if that lock then
    // blocks. Asking for TX with RX held counts one; asking for RX with TX held counts none.
    for (const std::string &h : held) {
        if (n == "TX" && h == "RX")
            os->orderViolations++;
        if (n == h && n != "board")
            os->orderViolations++; // would deadlock on a real mutex
    }
    if (!os->boardStyle)
        static_cast<TestMutex *>(handle)->m.lock();
    held.push_back(n);
    return 0;
}

uint32_t unlockMutex(void *osctx, void *handle)
{
    TestOs *os = self(osctx);
    std::string n = nameOf(os, handle);
    bool found = false;
    // Searches from the newest entry, and the test before the decrement ends the unsigned index at
    // 0.
    for (size_t i = held.size(); i-- > 0;) {
        if (held[i] == n) {
            held.erase(held.begin() + (long)i);
            found = true;
            break;
        }
    }
    if (!found)
        os->unbalanced++;
    if (!os->boardStyle)
        static_cast<TestMutex *>(handle)->m.unlock();
    return 0;
}

void destroyMutex(void *osctx, void *handle)
{
    TestOs *os = self(osctx);
    os->destroys++;
    if (!os->boardStyle)
        delete static_cast<TestMutex *>(handle);
}

void configMutex(void *osctx, void *handle, uint32_t id, uint32_t traceParam, uint32_t traceMask)
{
    self(osctx)->configMasks.push_back(traceMask);
}

void copyToIO(void *osctx, const void *source, void *destination, uint32_t length)
{
    memcpy(destination, source, length);
}

void *allocateMem(void *osctx, uint32_t size)
{
    self(osctx)->allocs++;
    return ::operator new(size);
}

void freeMem(void *osctx, void *block)
{
    self(osctx)->frees++;
    ::operator delete(block);
}

void printLog(void *osctx, const char *format, va_list args)
{
    char line[256];
    // A longer line is cut to 255 characters, so logged can match just that much of it.
    vsnprintf(line, sizeof line, format, args);
    TestOs *os = self(osctx);
    std::lock_guard<std::mutex> g(os->mu);
    os->log.push_back(line);
}

void signalPeer(void *osctx)
{
    self(osctx)->signals++;
}

} // namespace

size_t TestOs::logCount()
{
    std::lock_guard<std::mutex> g(mu);
    return log.size();
}

bool TestOs::logged(const std::string &needle)
{
    std::lock_guard<std::mutex> g(mu);
    for (const std::string &l : log) {
        if (l.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

void testOsInit(TestOs *os, bool boardStyle)
{
    os->boardStyle = boardStyle;
    os->api.osctx = os;
    os->api.osapiCreateMutex = createMutex;
    os->api.osapiLockMutex = lockMutex;
    os->api.osapiUnlockMutex = unlockMutex;
    os->api.osapiDestroyMutex = destroyMutex;
    os->api.osapiConfigMutex = configMutex;
    os->api.osapiCopyToIO = copyToIO;
    os->api.osapiAllocateMem = allocateMem;
    os->api.osapiFreeMem = freeMem;
    os->api.osapiPrintf = printLog;
    os->api.osapiSignalPeer = signalPeer;
}

int heldLocks()
{
    return (int)held.size();
}

uint32_t transmit(End &end, uint32_t srcChan, uint32_t dstChan, const std::vector<uint8_t> &data,
                  uintptr_t key)
{
    QZWD_RXTXD req{};
    req.data = data.empty() ? nullptr : data.data();
    req.dataLen = (uint32_t)data.size();
    req.srcChan = srcChan;
    req.dstChan = dstChan;
    req.key = key;
    return wdTransmit(end.ctl.get(), &req);
}

std::vector<Got> receiveAll(End &end, size_t limit)
{
    std::vector<Got> got;
    while (got.size() < limit) {
        Got g{};
        g.code = wdReceive(end.ctl.get(), &g.r);
        if (g.code == QZWD_EMPTY || g.code == QZWD_BAD_CTL)
            break;
        // Copied at once, because an acknowledgement lets the sender reuse the slot that r.data
        // points into.
        if (g.code == 0 && g.r.msgAck == QZWD_MSG && g.r.data != nullptr) {
            const uint8_t *d = static_cast<const uint8_t *>(g.r.data);
            g.bytes.assign(d, d + g.r.dataLen);
        }
        got.push_back(std::move(g));
    }
    return got;
}

std::vector<uint8_t> pattern(uint32_t length, uint32_t seed)
{
    std::vector<uint8_t> v(length);
    // The same length and seed give the same bytes, so a receiver can rebuild the expected
    // payload. Bits 16 to 23 are taken because the low bits of such a generator repeat after short
    // periods.
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < length; i++) {
        x = x * 1103515245u + 12345u;
        v[i] = (uint8_t)(x >> 16);
    }
    return v;
}

void putRawEntry(uint8_t *entry, uint32_t wdid, uint32_t msgAck, uint32_t index, uint32_t srcChan,
                 uint32_t dstChan, uint32_t payloadLen, uint32_t ccode)
{
    be_put32(entry + QZWD_OFF_WDID, wdid);
    be_put32(entry + QZWD_OFF_MSGACK, msgAck);
    be_put32(entry + QZWD_OFF_INDEX, index);
    be_put32(entry + QZWD_OFF_SRCCHAN, srcChan);
    be_put32(entry + QZWD_OFF_DSTCHAN, dstChan);
    be_put32(entry + QZWD_OFF_PAYLOADLEN, payloadLen);
    be_put32(entry + QZWD_OFF_CCODE, ccode);
    // Keeps the field stores ahead of workReady, so a reader that sees 1 and orders its own loads
    // finds the whole entry.
    __atomic_thread_fence(__ATOMIC_RELEASE);
    be_put32(entry + QZWD_OFF_WORKREADY, 1);
}

QZWD readRawEntry(const uint8_t *entry)
{
    // Leaves workReady as it is, so looking at an entry does not consume it.
    QZWD w;
    w.wdid = be_get32(entry + QZWD_OFF_WDID);
    w.workReady = be_get32(entry + QZWD_OFF_WORKREADY);
    w.msgAck = be_get32(entry + QZWD_OFF_MSGACK);
    w.index = be_get32(entry + QZWD_OFF_INDEX);
    w.srcChan = be_get32(entry + QZWD_OFF_SRCCHAN);
    w.dstChan = be_get32(entry + QZWD_OFF_DSTCHAN);
    w.payloadLen = be_get32(entry + QZWD_OFF_PAYLOADLEN);
    w.ccode = be_get32(entry + QZWD_OFF_CCODE);
    return w;
}

} // namespace wdtest
