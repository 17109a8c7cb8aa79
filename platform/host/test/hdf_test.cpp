// hdf on its own: a small driver of the test's drives the framework's objects (queues, requests,
// files, interrupt, registry, resources) through a real daemon host and the client library; the
// board end is played with the bell directly.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "hdf/hdf.h"
#include "hdf/host.h"
#include "plat/hostwin.h"
#include "qzchan/qzchan.h"

namespace {

// A small driver built on hdf runs inside a daemon host in the test's own process, while the tests
// talk to it as a client through qzchan and as a board through the bell. TestDriverEntry registers
// OnDeviceAdd, which sets up the callbacks, queues and interrupt. The callbacks leave requests and
// events in the Recorder behind gRec; the test thread waits there, then completes the requests
// itself. SetUp must set gRec before Start runs, and TearDown gives back what is still held before
// the host stops. The HdfSupport tests at the end need no host.
constexpr int kGuard = 10000;

struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char t[] = "/tmp/hdf-XXXXXX";
        path = mkdtemp(t);
    }
    // The negation uses system's result, since a cast to void alone does not quiet the compiler's
    // unused-result warning.
    ~TempDir() { (void)!system(("rm -rf " + path).c_str()); }
    std::string at(const std::string &n) const { return path + "/" + n; }
};

// ---- the test's driver ----

struct DEVCTX {
    hdf::Device *device;
    hdf::Queue *control; // sequential, requests held until the test completes them
    hdf::Queue *writes;  // sequential, forwards to the file's parallel queue
    hdf::Queue *reads;   // sequential, forwards to the file's manual queue
    hdf::Interrupt *interrupt;
    // Mapped by OnPrepare, which takes one that is still null at its end for a resource that was
    // not found.
    uint8_t *regs, *cpld, *window;
};
// Gives GetDev, and the DEVCTX_ContextType that OnDeviceAdd must put in the attributes before it
// creates the device.
HDF_DECLARE_CONTEXT_TYPE(DEVCTX, GetDev)

struct FILECTX {
    hdf::Queue *parallel;
    hdf::Queue *manual;
    uint32_t readyNotifies;
};
HDF_DECLARE_CONTEXT_TYPE(FILECTX, GetFile)

struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::deque<hdf::Request *> held; // control requests presented and not completed
    // Writes the per-file parallel queues presented, in order of arrival; taking one out shifts
    // the index of those behind it.
    std::vector<hdf::Request *> parallel;
    std::vector<std::string> events;
    int isr = 0, dpc = 0, enabled = 0, disabled = 0, d0Entry = 0, d0Exit = 0;
    bool failCreate = false;
    // Takes m itself, so a caller must not hold it: the mutex is not recursive. OnDpc, which
    // already has the lock, adds its event directly for that reason.
    void Note(const std::string &e)
    {
        std::lock_guard<std::mutex> g(m);
        events.push_back(e);
        cv.notify_all();
    }
    // The predicate runs with m held, so it has to read the fields directly; calling Held or
    // HasEvent from it would lock m a second time and hang. False means it was still untrue after
    // kGuard milliseconds.
    template <class P> bool WaitFor(P pred)
    {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::milliseconds(kGuard), pred);
    }
};
// The framework's callbacks are plain functions with no pointer to the test, so they reach its
// recorder through this.
Recorder *gRec = nullptr;

void PulseReset(DEVCTX *dev);

// Some codes are answered at once; one that no branch takes is kept in held. The queue is
// sequential, so while a request is held no other control request is presented, not even one that
// would be answered at once.
void OnControl(hdf::Queue *q, hdf::Request *r, size_t outLen, size_t inLen, uint32_t code)
{
    if (code == 0x1000) { // echo the input into the output, right away
        void *in = nullptr, *out = nullptr;
        size_t n = 0, m = 0;
        // Asking for at least one octet makes an empty input fail here, before the output is
        // looked at.
        hdf::Status s = hdf::RequestRetrieveInputBuffer(r, 1, &in, &n);
        if (hdf::Succeeded(s))
            s = hdf::RequestRetrieveOutputBuffer(r, n, &out, &m);
        // Nothing is copied: input and output are one buffer, so the input already stands where
        // the answer is read. Four octets in with room for three out fails the retrieval above,
        // and the information is then 0.
        hdf::RequestCompleteWithInformation(r, s, hdf::Succeeded(s) ? n : 0);
        return;
    }
    if (code == 0x1003) { // no buffers
        void *b = nullptr;
        // Both retrievals have to be refused for success, so the client learns the outcome of the
        // two checks from one status.
        hdf::RequestCompleteWithInformation(
            r, hdf::RequestRetrieveInputBuffer(r, 0, &b, nullptr) == hdf::kInvalidDeviceRequest &&
                       hdf::RequestRetrieveOutputBuffer(r, 0, &b, nullptr) == hdf::kInvalidDeviceRequest
                   ? hdf::kSuccess
                   : hdf::kUnsuccessful,
            0);
        return;
    }
    if (code == 0x1004) {
        hdf::RequestComplete(r, hdf::RequestIsFromOwner(r) ? hdf::kSuccess : hdf::kAccessDenied);
        return;
    }
    // The codes used here go up in steps of four, which keeps their low two bits, the transfer
    // method, at 0.
    if (code >= 0x1010 && code <= 0x1020) { // method 0: buffered
        DEVCTX *dev = GetDev(hdf::IoQueueGetDevice(q));
        void *in = nullptr, *out = nullptr;
        size_t n = 0;
        hdf::RequestRetrieveInputBuffer(r, 0, &in, &n);
        hdf::RequestRetrieveOutputBuffer(r, 0, &out, nullptr);
        // The first input word is an offset or a registry value, the second the value to write. A
        // word the input is too short for stays 0, as with the query, which sends no input.
        uint32_t a = 0, b = 0;
        if (in != nullptr && n >= 4)
            memcpy(&a, in, 4);
        if (in != nullptr && n >= 8)
            memcpy(&b, static_cast<uint8_t *>(in) + 4, 4);
        hdf::Status s = hdf::kSuccess;
        size_t info = 0;
        if (code == 0x1010 || code == 0x1014) { // registry: query / assign "Value"
            hdf::Key *key = nullptr;
            // The key is opened anew for each request and closed again below whether or not the
            // query or assignment worked.
            s = hdf::DeviceOpenRegistryKey(dev->device, &key);
            if (hdf::Succeeded(s)) {
                uint32_t v = 0;
                if (code == 0x1010) {
                    s = hdf::RegistryQueryULong(key, "Value", &v);
                    if (out != nullptr)
                        memcpy(out, &v, 4);
                    info = 4;
                } else {
                    s = hdf::RegistryAssignULong(key, "Value", a);
                }
                hdf::RegistryClose(key);
            }
        } else if (code == 0x1018) {
            hdf::WriteRegisterU8(dev->cpld + a, (uint8_t)b);
        } else if (code == 0x101C) {
            hdf::WriteRegisterU32(dev->regs + a, b);
        } else {
            PulseReset(dev);
        }
        hdf::RequestCompleteWithInformation(r, s, info);
        return;
    }
    // From here the request is the test's to complete, through CompleteHeld or, if it was left
    // over, TearDown.
    std::lock_guard<std::mutex> g(gRec->m);
    gRec->held.push_back(r);
    gRec->cv.notify_all();
}

// Keeps the request without completing it; a parallel queue presents the next one all the same, so
// several can be collected here.
void OnParallelWrite(hdf::Queue *q, hdf::Request *r, size_t length)
{
    std::lock_guard<std::mutex> g(gRec->m);
    gRec->parallel.push_back(r);
    gRec->cv.notify_all();
}

void OnWrite(hdf::Queue *q, hdf::Request *r, size_t length)
{
    // The queues are per file, so the request's file object decides where it goes. Once forwarded
    // it no longer holds up the device's sequential queue, and a second write can follow while the
    // first is unfinished.
    FILECTX *f = GetFile(hdf::RequestGetFileObject(r));
    if (!hdf::Succeeded(hdf::RequestForwardToIoQueue(r, f->parallel)))
        hdf::RequestComplete(r, hdf::kCancelled);
}

// The manual queue has no read callback, so a forwarded read stays there until the client cancels
// it or OnCleanup purges the queue.
void OnRead(hdf::Queue *q, hdf::Request *r, size_t length)
{
    FILECTX *f = GetFile(hdf::RequestGetFileObject(r));
    if (!hdf::Succeeded(hdf::RequestForwardToIoQueue(r, f->manual)))
        hdf::RequestComplete(r, hdf::kCancelled);
}

void OnReady(hdf::Queue *q, void *context)
{
    // The context is the file object OnCreate passed with the notification, not the queue's own
    // context.
    GetFile(static_cast<hdf::FileObject *>(context))->readyNotifies++;
    gRec->Note("ready");
}

void OnCreate(hdf::Device *d, hdf::Request *r, hdf::FileObject *file)
{
    // The name arrives with its leading backslash. A refused file returns before its queues are
    // made, so there is nothing to undo.
    std::string name = hdf::FileObjectGetFileName(file);
    if (gRec->failCreate || name == "\\refuse") {
        hdf::RequestComplete(r, hdf::kAccessDenied);
        return;
    }
    FILECTX *f = GetFile(file);
    hdf::ObjectAttributes a;
    // Makes the file the parent of both queues, which ties their lifetime to it and not to the
    // device.
    a.parent = hdf::AsObject(file);
    hdf::QueueConfig p;
    p.dispatch = hdf::DispatchType::Parallel;
    p.EvtIoWrite = OnParallelWrite;
    hdf::IoQueueCreate(d, p, a, &f->parallel);
    hdf::QueueConfig m;
    m.dispatch = hdf::DispatchType::Manual;
    hdf::IoQueueCreate(d, m, a, &f->manual);
    hdf::IoQueueReadyNotify(f->manual, OnReady, file);
    gRec->Note("create " + name);
    // Completed last, because this lets the client's open return: its first read or write may
    // follow at once and needs both queues in the file's context.
    hdf::RequestComplete(r, hdf::kSuccess);
}

void OnCleanup(hdf::FileObject *file)
{
    FILECTX *f = GetFile(file);
    // The purge cancels the reads still waiting in the manual queue. A write the driver has
    // already taken is not ended by the second purge; it stays in the recorder, and the file's
    // close waits for it.
    hdf::IoQueuePurgeSynchronously(f->manual);
    hdf::IoQueuePurgeSynchronously(f->parallel);
    gRec->Note(std::string("cleanup ") + hdf::FileObjectGetFileName(file));
}

void OnClose(hdf::FileObject *file)
{
    gRec->Note(std::string("close ") + hdf::FileObjectGetFileName(file));
}

// The recorder's lock is released before the DPC is queued, since OnDpc takes the same lock. The
// DPC runs although the return value is false.
bool OnIsr(hdf::Interrupt *i, uint32_t id)
{
    {
        std::lock_guard<std::mutex> g(gRec->m);
        gRec->isr++;
    }
    hdf::InterruptQueueDpcForIsr(i);
    return false;
}

void OnDpc(hdf::Interrupt *i, hdf::Object *o)
{
    DEVCTX *dev = GetDev(hdf::InterruptGetDevice(i));
    // Reading the latch also clears it, so it is read once and the value kept for the event.
    uint32_t latch = hdf::ReadRegisterU32(dev->regs + 0x41600);
    std::lock_guard<std::mutex> g(gRec->m);
    gRec->dpc++;
    gRec->events.push_back("dpc " + std::to_string(latch));
    gRec->cv.notify_all();
}

hdf::Status OnEnable(hdf::Interrupt *, hdf::Device *)
{
    gRec->enabled++;
    return hdf::kSuccess;
}

hdf::Status OnDisable(hdf::Interrupt *, hdf::Device *)
{
    gRec->disabled++;
    return hdf::kSuccess;
}

// The three memory resources are told apart by length alone: 1 MiB for the registers, 128 KiB for
// the CPLD, HOSTWIN_SIZE for the window. Their order therefore does not matter, but two of equal
// length could not be distinguished.
hdf::Status OnPrepare(hdf::Device *d, const hdf::ResourceList *raw, const hdf::ResourceList *t)
{
    DEVCTX *dev = GetDev(d);
    for (uint32_t i = 0; i < hdf::ResourceListGetCount(t); i++) {
        const hdf::ResourceDescriptor *r = hdf::ResourceListGetDescriptor(t, i);
        if (r->type != hdf::ResourceType::Memory)
            continue;
        uint8_t *p = static_cast<uint8_t *>(hdf::MmMapIoSpace(r->start, r->length));
        if (r->length == 0x100000)
            dev->regs = p;
        else if (r->length == 0x20000)
            dev->cpld = p;
        else if (r->length == HOSTWIN_SIZE)
            dev->window = p;
    }
    // The device may start only with all three mapped, as later callbacks use the pointers without
    // checking them.
    return dev->regs && dev->cpld && dev->window ? hdf::kSuccess : hdf::kResourceTypeNotFound;
}

// Resets the board as the real driver does: pulse held until the host is ready.
void PulseReset(DEVCTX *dev)
{
    // The old value is kept so that only bit 0x02 changes: 0x4D is written as 0x4F and then as
    // 0x4D again.
    uint8_t v = hdf::ReadRegisterU8(dev->cpld + 5);
    hdf::WriteRegisterU8(dev->cpld + 5, (uint8_t)(v | 0x02));
    gRec->Note("reset asserted");
    hdf::WriteRegisterU8(dev->cpld + 5, (uint8_t)(v & ~0x02));
}

hdf::Status OnD0Entry(hdf::Device *d, hdf::PowerState previous)
{
    gRec->d0Entry++;
    // Each power-up resets the board, the first one included, which happens before any board has
    // connected.
    PulseReset(GetDev(d));
    return hdf::kSuccess;
}

hdf::Status OnD0Exit(hdf::Device *d, hdf::PowerState target)
{
    // Counted before Note, whose notification wakes a test waiting for the count.
    gRec->d0Exit++;
    gRec->Note(target == hdf::PowerState::D3Final ? "d0exit final" : "d0exit");
    return hdf::kSuccess;
}

hdf::Status OnDeviceAdd(hdf::Driver *driver, hdf::DeviceInit *init)
{
    hdf::PnpPowerEventCallbacks pnp;
    pnp.EvtDeviceD0Entry = OnD0Entry;
    pnp.EvtDeviceD0Exit = OnD0Exit;
    pnp.EvtDevicePrepareHardware = OnPrepare;
    hdf::DeviceInitSetPnpPowerEventCallbacks(init, pnp);
    hdf::FileObjectConfig files;
    files.EvtDeviceFileCreate = OnCreate;
    files.EvtFileCleanup = OnCleanup;
    files.EvtFileClose = OnClose;
    hdf::ObjectAttributes fa;
    // Gives every file object a FILECTX, without which GetFile would have nothing to return in
    // OnCreate.
    fa.context = FILECTX_ContextType();
    hdf::DeviceInitSetFileObjectConfig(init, files, fa);
    hdf::ObjectAttributes da;
    da.context = DEVCTX_ContextType();
    hdf::Device *device = nullptr;
    // The callbacks and the file configuration have to be in init by now, because creating the
    // device uses it up.
    hdf::Status s = hdf::DeviceCreate(&init, da, &device);
    if (!hdf::Succeeded(s))
        return s;
    DEVCTX *dev = GetDev(device);
    dev->device = device;
    // The dispatch type is left at its default, sequential, for the three device queues; OnCreate
    // sets it for those of a file.
    hdf::QueueConfig c;
    c.EvtIoDeviceControl = OnControl;
    hdf::IoQueueCreate(device, c, hdf::ObjectAttributes(), &dev->control);
    // Routes requests by type: without this the queue would exist but not be the one named for
    // device controls.
    hdf::DeviceConfigureRequestDispatching(device, dev->control, hdf::RequestType::DeviceControl);
    hdf::QueueConfig w;
    w.EvtIoWrite = OnWrite;
    hdf::IoQueueCreate(device, w, hdf::ObjectAttributes(), &dev->writes);
    hdf::DeviceConfigureRequestDispatching(device, dev->writes, hdf::RequestType::Write);
    hdf::QueueConfig r;
    r.EvtIoRead = OnRead;
    hdf::IoQueueCreate(device, r, hdf::ObjectAttributes(), &dev->reads);
    hdf::DeviceConfigureRequestDispatching(device, dev->reads, hdf::RequestType::Read);
    hdf::InterruptConfig ic;
    ic.EvtInterruptIsr = OnIsr;
    ic.EvtInterruptDpc = OnDpc;
    ic.EvtInterruptEnable = OnEnable;
    ic.EvtInterruptDisable = OnDisable;
    return hdf::InterruptCreate(device, ic, hdf::ObjectAttributes(), &dev->interrupt);
}

hdf::Status TestDriverEntry(hdf::DriverObject *object)
{
    hdf::DriverConfig config;
    config.EvtDriverDeviceAdd = OnDeviceAdd;
    hdf::Driver *driver = nullptr;
    return hdf::DriverCreate(object, config, &driver);
}

// Members are destroyed in reverse order, so the recorder and the directory outlive the host and
// the control file that use them.
class Hdf : public ::testing::Test {
protected:
    TempDir dir;
    Recorder rec;
    hdf::HostConfig hc;
    hdf::Host host;
    std::unique_ptr<qzchan::File> ctl;

    // Does not start the host, so that a test can first prepare files such as the registry key.
    // Every path lies in the test's own directory, which keeps its daemon apart from others.
    void SetUp() override
    {
        gRec = &rec;
        hc.windowPath = dir.at("window");
        hc.bellPath = dir.at("bell");
        hc.socketPath = dir.at("sock");
        hc.keyPath = dir.at("key");
    }
    void TearDown() override
    {
        // Whatever the test left with the driver is completed, so that the device can go.
        std::vector<hdf::Request *> left;
        {
            // The lists are emptied under the lock but completed after it, since a completion can
            // run callbacks that take the lock themselves.
            std::lock_guard<std::mutex> g(rec.m);
            left.assign(rec.held.begin(), rec.held.end());
            left.insert(left.end(), rec.parallel.begin(), rec.parallel.end());
            rec.held.clear();
            rec.parallel.clear();
        }
        for (hdf::Request *r : left)
            hdf::RequestComplete(r, hdf::kCancelled);
        // The client's file closes while the daemon is still there to answer it; gRec is cleared
        // last because stopping the host can still call OnD0Exit and the file callbacks.
        ctl.reset();
        host.Stop();
        gRec = nullptr;
    }
    void Start()
    {
        std::string err;
        ASSERT_EQ(host.Start(hc, TestDriverEntry, &err), hdf::kSuccess) << err;
        ASSERT_EQ(qzchan::File::OpenControl(hc.socketPath, &ctl), qzchan::kSuccess);
    }
    size_t Held()
    {
        std::lock_guard<std::mutex> g(rec.m);
        return rec.held.size();
    }
    // Completes the oldest held request. It is taken out first and completed without the lock,
    // because completion lets the queue present the next request, and OnControl needs the lock to
    // store it.
    void CompleteHeld(hdf::Status s, size_t info)
    {
        hdf::Request *r;
        {
            std::lock_guard<std::mutex> g(rec.m);
            ASSERT_FALSE(rec.held.empty());
            r = rec.held.front();
            rec.held.pop_front();
        }
        hdf::RequestCompleteWithInformation(r, s, info);
    }
    // Completed outside the recorder's lock: completion may close a file, which notes it.
    hdf::Request *TakeParallel(size_t i)
    {
        std::lock_guard<std::mutex> g(rec.m);
        // An index past the end throws instead of waiting, so a test first waits until enough
        // writes have arrived.
        hdf::Request *r = rec.parallel.at(i);
        rec.parallel.erase(rec.parallel.begin() + (long)i);
        return r;
    }
    // Looks once and does not wait, which suits checking that an event has not happened.
    bool HasEvent(const std::string &e)
    {
        std::lock_guard<std::mutex> g(rec.m);
        return std::find(rec.events.begin(), rec.events.end(), e) != rec.events.end();
    }
};

TEST_F(Hdf, SequentialQueuePresentsOneRequestAtATime)
{
    Start();
    // OnControl has no branch for these three codes, so each is held until the test completes it.
    uint32_t a = ctl->SubmitIoctl(0x2000, nullptr, 0, 0);
    uint32_t b = ctl->SubmitIoctl(0x2001, nullptr, 0, 0);
    uint32_t c = ctl->SubmitIoctl(0x2002, nullptr, 0, 0);
    ASSERT_TRUE(rec.WaitFor([&] { return rec.held.size() == 1; }));
    // a request the driver owns holds the queue; an echo behind it waits too
    uint32_t e = ctl->SubmitIoctl(0x1000, "zz", 2, 2);
    EXPECT_FALSE(ctl->Done(e));
    EXPECT_EQ(Held(), 1u);
    // An arbitrary status and length show that the driver's values reach the client unchanged.
    CompleteHeld(0xC0001234u, 3);
    qzchan::Completion done;
    ASSERT_TRUE(ctl->Wait(a, &done, kGuard));
    EXPECT_EQ(done.status, 0xC0001234u);
    EXPECT_EQ(done.information, 3u);
    // CompleteHeld has already removed the previous request, so a count of 1 here means the next
    // one was presented.
    ASSERT_TRUE(rec.WaitFor([&] { return rec.held.size() == 1; }));
    CompleteHeld(hdf::kSuccess, 0);
    ASSERT_TRUE(rec.WaitFor([&] { return rec.held.size() == 1; }));
    CompleteHeld(hdf::kSuccess, 0);
    EXPECT_TRUE(ctl->Wait(b, &done, kGuard));
    EXPECT_TRUE(ctl->Wait(c, &done, kGuard));
    // The echo needs no CompleteHeld: OnControl answers it as soon as the three before it are
    // done.
    ASSERT_TRUE(ctl->Wait(e, &done, kGuard));
    EXPECT_EQ(done.status, hdf::kSuccess);
    EXPECT_EQ(done.data, (std::vector<uint8_t>{'z', 'z'}));
}

TEST_F(Hdf, BufferedControlSharesOneBufferAndChecksItsLength)
{
    Start();
    std::vector<uint8_t> out(8);
    uint32_t got = 0;
    EXPECT_EQ(ctl->Ioctl(0x1000, "abcd", 4, out.data(), 8, &got, kGuard), hdf::kSuccess);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "abcd");
    EXPECT_EQ(ctl->Ioctl(0x1000, "abcd", 4, out.data(), 3, &got, kGuard), hdf::kBufferTooSmall);
    EXPECT_EQ(ctl->Ioctl(0x1000, nullptr, 0, out.data(), 8, &got, kGuard), hdf::kBufferTooSmall);
    EXPECT_EQ(ctl->Ioctl(0x1003, "x", 1, out.data(), 8, &got, kGuard), hdf::kSuccess);
    EXPECT_EQ(ctl->Ioctl(0x1004, nullptr, 0, nullptr, 0, &got, kGuard), hdf::kSuccess);
    // beyond what the server holds
    EXPECT_EQ(ctl->SubmitIoctl(0x1000, nullptr, 0, (1u << 20) + 1), 0u);
}

TEST_F(Hdf, ForwardedWritesRunInParallelAndReadsWaitInTheManualQueue)
{
    Start();
    std::unique_ptr<qzchan::File> f;
    ASSERT_EQ(qzchan::File::Open(hc.socketPath, "\\7", &f), qzchan::kSuccess);
    // Neither write is completed yet, so seeing both in the recorder proves that the first does
    // not hold back the second.
    uint32_t w1 = f->SubmitWrite("1", 1), w2 = f->SubmitWrite("2", 1);
    ASSERT_TRUE(rec.WaitFor([&] { return rec.parallel.size() == 2; }));
    uint32_t r1 = f->SubmitRead(16), r2 = f->SubmitRead(16);
    ASSERT_TRUE(rec.WaitFor([&] { return std::count(rec.events.begin(), rec.events.end(), "ready") == 1; }));
    // Cancelling one read must leave the other waiting in the same queue, which the check on r1
    // confirms.
    f->Cancel(r2);
    qzchan::Completion c;
    ASSERT_TRUE(f->Wait(r2, &c, kGuard));
    EXPECT_EQ(c.status, hdf::kCancelled);
    EXPECT_FALSE(f->Done(r1));
    // The second write is completed first, to show that the order of completion is the driver's
    // choice.
    hdf::RequestCompleteWithInformation(TakeParallel(1), hdf::kSuccess, 1);
    ASSERT_TRUE(f->Wait(w2, &c, kGuard));
    EXPECT_EQ(c.information, 1u);
    EXPECT_FALSE(f->Done(w1));
    // closing: the manual queue's read is cancelled; the driver's write is the driver's
    std::thread closer([&] { f.reset(); });
    // The close runs on its own thread because it may not return while the driver holds the first
    // write, which this thread has yet to complete.
    ASSERT_TRUE(rec.WaitFor([&] {
        return std::find(rec.events.begin(), rec.events.end(), "cleanup \\7") != rec.events.end();
    }));
    EXPECT_FALSE(HasEvent("close \\7"));
    hdf::RequestComplete(TakeParallel(0), hdf::kSuccess); // the file's last request: close
    closer.join();
    ASSERT_TRUE(rec.WaitFor([&] {
        return std::find(rec.events.begin(), rec.events.end(), "close \\7") != rec.events.end();
    }));
}

TEST_F(Hdf, FailedCreateSeesNoCleanupOrClose)
{
    Start();
    std::unique_ptr<qzchan::File> f;
    EXPECT_EQ(qzchan::File::Open(hc.socketPath, "\\refuse", &f), hdf::kAccessDenied);
    EXPECT_EQ(qzchan::File::Open(hc.socketPath, "\\ok", &f), hdf::kSuccess);
    f.reset(); // returns once the daemon cleaned up
    EXPECT_TRUE(HasEvent("cleanup \\ok"));
    EXPECT_FALSE(HasEvent("cleanup \\refuse"));
    EXPECT_FALSE(HasEvent("close \\refuse"));
    // The close callback may come after the reset has returned, so it is waited for, while the
    // cleanup can be checked directly.
    EXPECT_TRUE(rec.WaitFor([&] {
        return std::find(rec.events.begin(), rec.events.end(), "close \\ok") != rec.events.end();
    }));
}

TEST_F(Hdf, BoardIsHeldUntilTheResetEndsAndInterruptsReachTheDriver)
{
    Start();
    // Both counts are read without waiting: the host's start has already powered the device up and
    // enabled its interrupt.
    EXPECT_EQ(rec.d0Entry, 1);
    EXPECT_EQ(rec.enabled, 1);
    HOSTBELL board;
    ASSERT_EQ(hostbell_connect(&board, hc.bellPath.c_str(), 0), 0);
    HOSTBELL_MSG m;
    // the device was reset before the board came: it is let go at once
    ASSERT_EQ(hostbell_recv(&board, &m, kGuard), 1);
    EXPECT_EQ(m.kind, HOSTBELL_GO);
    ASSERT_EQ(hostbell_send(&board, HOSTBELL_INTR, 0, 0), 0);
    // At least one, not exactly one, since the number of DPCs is not what is being tested.
    ASSERT_TRUE(rec.WaitFor([&] { return rec.dpc >= 1; }));
    EXPECT_TRUE(HasEvent("dpc 1")); // the latch reads 1 once
    // the board goes: D0 exit; it comes back: D0 entry with a reset before it is let go
    hostbell_close(&board);
    ASSERT_TRUE(rec.WaitFor([&] { return rec.d0Exit == 1; }));
    // No wait is needed, as the interrupt is disabled before D0 exit is called.
    EXPECT_EQ(rec.disabled, 1);
    // (a board connects again until the daemon has let the old connection go)
    ASSERT_EQ(hostbell_board_start(&board, hc.bellPath.c_str(), 0, kGuard, nullptr, nullptr), 0);
    // The board's start returns once it is let go, and D0 entry has to finish before that.
    EXPECT_EQ(rec.d0Entry, 2);
    ASSERT_TRUE(rec.WaitFor([&] { return rec.enabled == 2; })); // after D0 entry returned
    ASSERT_EQ(hostbell_send(&board, HOSTBELL_INTR, 0, 0), 0);
    ASSERT_TRUE(rec.WaitFor([&] { return rec.dpc >= 2; }));
    hostbell_close(&board);
}

TEST_F(Hdf, RegisterWritesReachOnlyARunningBoardAndCpldIsReplayed)
{
    Start();
    // Packs the offset and the value as the two words OnControl unpacks.
    auto ioctl = [&](uint32_t code, uint32_t a, uint32_t b) {
        uint32_t in[2] = {a, b};
        return ctl->Ioctl(code, in, sizeof in, nullptr, 0, nullptr, kGuard);
    };
    ASSERT_EQ(ioctl(0x101C, 0x41740, 0x20000000), hdf::kSuccess); // no board: nowhere to go
    ASSERT_EQ(ioctl(0x1018, 0x11, 0x4D), hdf::kSuccess);
    HOSTBELL board;
    ASSERT_EQ(hostbell_connect(&board, hc.bellPath.c_str(), 0), 0);
    HOSTBELL_MSG m;
    ASSERT_EQ(hostbell_recv(&board, &m, kGuard), 1);
    // The write to 0x41740 made with no board is lost, while the CPLD value is remembered and sent
    // on connection. Offset 5 does not appear, its reset bit having been put back by PulseReset.
    EXPECT_EQ(m.kind, HOSTBELL_REGW); // the CPLD as the host left it, then go
    EXPECT_EQ(m.a, HOSTBELL_REGW_ADDR(HOSTBELL_CPLD, 0x11));
    EXPECT_EQ(m.b, 0x4Du);
    ASSERT_EQ(hostbell_recv(&board, &m, kGuard), 1);
    EXPECT_EQ(m.kind, HOSTBELL_GO);
    ASSERT_EQ(ioctl(0x101C, 0x41740, 0x20000000), hdf::kSuccess);
    ASSERT_EQ(hostbell_recv(&board, &m, kGuard), 1);
    EXPECT_EQ(m.kind, HOSTBELL_REGW);
    EXPECT_EQ(m.a, HOSTBELL_REGW_ADDR(HOSTBELL_CCSR, 0x41740));
    EXPECT_EQ(m.b, 0x20000000u);
    ASSERT_EQ(ioctl(0x1018, 0x12, 0x77), hdf::kSuccess);
    ASSERT_EQ(hostbell_recv(&board, &m, kGuard), 1);
    EXPECT_EQ(m.a, HOSTBELL_REGW_ADDR(HOSTBELL_CPLD, 0x12));
    // a reset of the running board: told, then dropped; it comes back and is let go
    ASSERT_EQ(ioctl(0x1020, 0, 0), hdf::kSuccess);
    ASSERT_EQ(hostbell_recv(&board, &m, kGuard), 1);
    EXPECT_EQ(m.a, HOSTBELL_REGW_ADDR(HOSTBELL_CPLD, 5));
    EXPECT_TRUE(m.b & 0x02);
    // The connection ends right after the asserted reset, so the write that clears the bit is
    // never seen by this board.
    EXPECT_EQ(hostbell_recv(&board, &m, kGuard), -EPIPE);
    hostbell_close(&board);
    std::vector<uint32_t> seen;
    // The lambda captures nothing so that it can pass as a plain function pointer; the vector
    // travels through the context argument.
    ASSERT_EQ(hostbell_board_start(&board, hc.bellPath.c_str(), 0, kGuard,
                                   [](void *ctx, uint32_t space, uint32_t offset, uint32_t value) {
                                       static_cast<std::vector<uint32_t> *>(ctx)->push_back(offset);
                                   },
                                   &seen),
              0);
    // Both CPLD writes are replayed, including the one made while the board was running.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x11, 0x12}));
    EXPECT_EQ(rec.d0Entry, 1); // no power transition for a reset the driver made
    hostbell_close(&board);
}

TEST_F(Hdf, RegistryValuesOfTheDevice)
{
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the host starts.
    std::ofstream(hc.keyPath) << "# the board's key\nValue = 0x10\nBad = x\n";
    Start();
    uint32_t v = 0, got = 0;
    ASSERT_EQ(ctl->Ioctl(0x1010, nullptr, 0, &v, 4, &got, kGuard), hdf::kSuccess);
    EXPECT_EQ(v, 16u);
    uint32_t seven = 7;
    ASSERT_EQ(ctl->Ioctl(0x1014, &seven, 4, nullptr, 0, nullptr, kGuard), hdf::kSuccess);
    ASSERT_EQ(ctl->Ioctl(0x1010, nullptr, 0, &v, 4, &got, kGuard), hdf::kSuccess);
    EXPECT_EQ(v, 7u);
    std::ifstream in(hc.keyPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An assignment replaces its own line and leaves the rest, even a comment and a value that is
    // not a number. The new value is written in decimal.
    EXPECT_NE(text.find("# the board's key"), std::string::npos);
    EXPECT_NE(text.find("Value = 7"), std::string::npos);
    EXPECT_NE(text.find("Bad = x"), std::string::npos);
    // The file is changed behind the running host, and the next query sees it, because the key's
    // file is read again.
    std::ofstream(hc.keyPath) << "Value = nothing\n";
    EXPECT_EQ(ctl->Ioctl(0x1010, nullptr, 0, &v, 4, &got, kGuard), hdf::kObjectNameInvalid);
    unlink(hc.keyPath.c_str());
    EXPECT_EQ(ctl->Ioctl(0x1010, nullptr, 0, &v, 4, &got, kGuard), hdf::kObjectNameNotFound);
}

TEST(HdfSupport, EventsWaitForTheFirstSignalled)
{
    hdf::Event a, b, n;
    hdf::EventInit(&a, hdf::EventType::Synchronization, false);
    hdf::EventInit(&b, hdf::EventType::Synchronization, false);
    hdf::EventInit(&n, hdf::EventType::Notification, false);
    hdf::Event *all[3] = {&a, &b, &n};
    hdf::WaitBlock blocks[3];
    EXPECT_EQ(hdf::WaitForMultipleObjects(3, all, blocks, 0), hdf::kTimeout);
    hdf::EventSet(&b, 0);
    hdf::EventSet(&n, 0);
    // Two events are signalled; the one with the lower index, b, is reported and only that one is
    // reset.
    EXPECT_EQ(hdf::WaitForMultipleObjects(3, all, blocks, 0), hdf::kWait0 + 1);
    EXPECT_EQ(hdf::EventRead(&b), 0u); // reset by the wait
    EXPECT_EQ(hdf::WaitForMultipleObjects(3, all, blocks, 0), hdf::kWait0 + 2);
    EXPECT_EQ(hdf::EventRead(&n), 1u); // stays
    std::thread t([&] { hdf::EventSet(&a, 0); });
    hdf::EventClear(&n);
    // The result is the same whether the thread signals a before or during this wait, since a
    // synchronization event stays set until a wait takes it.
    EXPECT_EQ(hdf::WaitForMultipleObjects(3, all, blocks, kGuard), hdf::kWait0);
    t.join();
    // Without wait blocks a count of 4 is refused, which must happen before the array's missing
    // fourth entry is read.
    EXPECT_EQ(hdf::WaitForMultipleObjects(4, all, nullptr, 0), hdf::kInvalidParameter);
}

TEST(HdfSupport, PoolTagsAndCounts)
{
    // The first character goes into the lowest octet: T is 0x54 and W is 0x57, giving 0x57414954.
    EXPECT_EQ(hdf::PoolTag("TIAW"), 0x57414954u);
    EXPECT_EQ(hdf::PoolTag("IPAO"), 0x4F415049u);
    uint32_t tag = hdf::PoolTag("tEsT");
    void *p = hdf::PoolAllocateWithTag(hdf::PoolType::NonPaged, 100, tag);
    void *q = hdf::PoolAllocateWithTag(hdf::PoolType::NonPaged, 1, tag);
    ASSERT_NE(p, nullptr);
    // The count is of blocks and not octets: 100 and 1 make 2.
    EXPECT_EQ(hdf::PoolOutstanding(tag), 2u);
    hdf::PoolFreeWithTag(p, tag);
    hdf::PoolFreeWithTag(q, tag);
    EXPECT_EQ(hdf::PoolOutstanding(tag), 0u);
    EXPECT_EQ(hdf::PoolAllocateWithTag(hdf::PoolType::NonPaged, (size_t)1 << 40, tag), nullptr);
}

TEST(HdfSupport, TimeFields)
{
    hdf::TimeFields f;
    // Times count 100 ns units from 1601, and this constant is the start of 1970 in them.
    hdf::TimeToTimeFields(116444736000000000LL, &f);
    EXPECT_EQ(f.Year, 1970);
    EXPECT_EQ(f.Month, 1);
    EXPECT_EQ(f.Day, 1);
    EXPECT_EQ(f.Hour, 0);
    // 951782400 seconds are 11016 days after 1970 began, a leap day. The further 12345678 units
    // are 1.2345678 s, of which the milliseconds are cut to 234.
    hdf::TimeToTimeFields(116444736000000000LL + 10000000LL * 951782400 + 12345678, &f);
    EXPECT_EQ(f.Year, 2000); // 2000-02-29 00:00:01.234
    EXPECT_EQ(f.Month, 2);
    EXPECT_EQ(f.Day, 29);
    EXPECT_EQ(f.Second, 1);
    EXPECT_EQ(f.Milliseconds, 234);
    int64_t now = hdf::QuerySystemTime();
    // The two clocks are read one after the other in whole seconds, hence the tolerance.
    EXPECT_NEAR((double)((now - 116444736000000000LL) / 10000000LL), (double)time(nullptr), 2.0);
}

TEST(HdfSupport, BoardDescriptions)
{
    TempDir d;
    hdf::BoardDescription desc;
    std::string err;
    std::ofstream(d.at("ok")) << "# k11\nsubsystem 0x0B50\nbars window cpld regs\nslot 3\n";
    ASSERT_TRUE(hdf::LoadBoardDescription(d.at("ok"), &desc, &err)) << err;
    EXPECT_EQ(desc.subsystemId, 0x0B50);
    EXPECT_EQ(desc.bars, (std::vector<std::string>{"window", "cpld", "regs"}));
    EXPECT_EQ(desc.slot, 3u);
    // Each text breaks one rule: a number over 16 bits, a bars list that is not valid names, an
    // unknown word, a slot past 31, a missing value.
    struct Row {
        const char *text;
    } bad[] = {{"vendor 0x10000\n"}, {"bars window,disk\n"}, {"colour blue\n"}, {"slot 32\n"},
               {"subsystem\n"}};
    for (const Row &r : bad) {
        std::ofstream(d.at("bad")) << r.text;
        EXPECT_FALSE(hdf::LoadBoardDescription(d.at("bad"), &desc, &err)) << r.text;
        // The message has to name the file and the line, here the first.
        EXPECT_NE(err.find("bad:1"), std::string::npos) << err;
    }
    EXPECT_FALSE(hdf::LoadBoardDescription(d.at("none"), &desc, &err));
}

} // namespace
