// The daemon's life cycle: bring the device up, follow the board process, take it down.

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "hdf_internal.h"
#include "plat/be.h"

namespace hdf {

// Brings one device up, keeps it in step with the board process and takes it down, with the
// driver's start and removal callbacks run on one queue thread. Start maps the window, builds
// resources and starts the board link, then runs driver entry, device add, prepare hardware and D0
// entry as a single queued job, and opens the server last. From the moment gPlatform is set, a
// failure in Start goes through Stop, which takes down whatever exists. gPlatform also limits the
// process to one served device and is how TraceHop finds the window.
Platform *gPlatform = nullptr;

struct Host::Impl : Platform {};

// Jobs run in the order posted. Once pnpStop is set a job is dropped silently, so a caller that
// needs the result must post before that.
void Platform::PostPnp(std::function<void()> job)
{
    std::lock_guard<std::mutex> g(pnpLock);
    if (pnpStop)
        return;
    pnpJobs.push_back(std::move(job));
    pnpCv.notify_all();
}

// Blocks until the job has run, which is why the locals may be captured by reference. Calling it
// from the queue thread itself would hang, since that thread could never reach the new job.
void Platform::RunPnp(std::function<void()> job)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    PostPnp([&] {
        job();
        std::lock_guard<std::mutex> g(m);
        done = true;
        cv.notify_all();
    });
    BurstFlush(); // about to wait: nothing of this thread held back meanwhile
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return done; });
}

static void PnpLoop(Platform *p)
{
    std::unique_lock<std::mutex> lk(p->pnpLock);
    for (;;) {
        p->pnpCv.wait(lk, [p] { return p->pnpStop || !p->pnpJobs.empty(); });
        // Waking with an empty queue can only mean pnpStop; jobs still queued at that point are
        // run first.
        if (p->pnpJobs.empty())
            return;
        std::function<void()> job = std::move(p->pnpJobs.front());
        p->pnpJobs.pop_front();
        // The lock is dropped while the job runs, so that the job itself can post further jobs.
        lk.unlock();
        job();
        lk.lock();
    }
}

static void LeaveD0(Platform *p, PowerState target)
{
    // Does nothing unless D0 entry succeeded before, so the exit callback is paired with an entry
    // and a repeated call has no effect.
    if (!p->inD0 || p->device == nullptr)
        return;
    p->link->SetDeviceInD0(false);
    // Interrupts are disconnected before the exit callback, the reverse of EnterD0, where they are
    // connected after the entry callback.
    DisconnectInterrupts(p->device);
    if (p->device->init.pnp.EvtDeviceD0Exit != nullptr)
        p->device->init.pnp.EvtDeviceD0Exit(p->device, target);
    p->inD0 = false;
}

static Status EnterD0(Platform *p, PowerState previous)
{
    if (p->device == nullptr)
        return kDeviceDoesNotExist;
    p->link->SetDeviceInD0(true);
    Status s = kSuccess;
    if (p->device->init.pnp.EvtDeviceD0Entry != nullptr)
        s = p->device->init.pnp.EvtDeviceD0Entry(p->device, previous);
    if (!Succeeded(s)) {
        // A failed entry takes back the link's D0 state and leaves inD0 false, so a later LeaveD0
        // will not call the exit callback.
        p->link->SetDeviceInD0(false);
        DbgPrint(1, "hdf: D0 entry failed 0x%08X\n", s);
        return s;
    }
    p->inD0 = true;
    ConnectInterrupts(p->device);
    return kSuccess;
}

// A board process has gone away: the device leaves D0 until one comes back.
void Platform::BoardLost()
{
    LeaveD0(this, PowerState::D3);
}

// A board process waits to be let go: bring the device (back) to D0, which resets the board and
// rebuilds the host end before the board is released.
void Platform::BoardArrived()
{
    if (device == nullptr || !link->WaitsForDevice())
        return;
    // This is a no-op after BoardLost; if the device is still in D0, it forces an exit so that
    // entry runs afresh.
    LeaveD0(this, PowerState::D3);
    EnterD0(this, PowerState::D3);
}

Host::Host() : impl_(new Impl) {}

Host::~Host()
{
    Stop();
}

Status Host::Start(const HostConfig &config, DriverEntryFn entry, std::string *err)
{
    std::string dummy;
    if (err == nullptr)
        err = &dummy;
    Platform *p = impl_.get();
    // Checked before anything is touched, because Stop acts only for the platform that gPlatform
    // names.
    if (gPlatform != nullptr) {
        *err = "a device is already served by this process";
        return kInvalidDeviceState;
    }
    if (config.windowPath.empty() || config.bellPath.empty() || config.socketPath.empty()) {
        *err = "the window, bell and socket paths are needed";
        return kInvalidParameter;
    }
    p->config = config;
    SetTraceLevel(config.traceLevel);
    int r = hostwin_map(&p->window, config.windowPath.c_str(), 1);
    if (r != 0) {
        *err = config.windowPath + ": " + strerror(-r);
        return kDeviceNotReady;
    }
    // gPlatform is not set yet, so Stop would return at once; the window has to be unmapped here
    // by hand.
    if (!BuildResources(p, err)) {
        hostwin_unmap(&p->window);
        return kInsufficientResources;
    }
    gPlatform = p;
    p->link.reset(new BoardLink(p, config));
    if (!p->link->Start(err)) {
        Stop();
        return kDeviceNotReady;
    }
    // A previous Stop leaves this true, and PostPnp would then drop the start job below. No lock
    // is needed as the queue thread does not exist yet.
    p->pnpStop = false;
    p->pnpThread = std::thread(PnpLoop, p);

    Status status = kSuccess;
    p->RunPnp([&] {
        p->driverObject.platform = p;
        status = entry(&p->driverObject);
        if (!Succeeded(status)) {
            *err = "driver entry failed";
            return;
        }
        Driver *driver = p->driverObject.driver;
        if (driver == nullptr) {
            status = kInvalidDeviceState;
            *err = "the driver created no driver object";
            return;
        }
        DeviceInit init;
        init.driver = driver;
        status = driver->config.EvtDriverDeviceAdd(driver, &init);
        // A driver that reports success without creating a device is turned into a failure, since
        // the steps below use p->device.
        if (!Succeeded(status) || p->device == nullptr) {
            if (Succeeded(status))
                status = kInvalidDeviceState;
            *err = "device add failed";
            return;
        }
        const PnpPowerEventCallbacks &pnp = p->device->init.pnp;
        if (pnp.EvtDevicePrepareHardware != nullptr) {
            status = pnp.EvtDevicePrepareHardware(p->device, &p->resources, &p->resources);
            if (!Succeeded(status)) {
                *err = "prepare hardware failed";
                return;
            }
        }
        // D3Final as the previous state marks the first entry; returns after a board loss pass D3
        // instead.
        status = EnterD0(p, PowerState::D3Final);
        if (!Succeeded(status))
            *err = "D0 entry failed";
    });
    if (!Succeeded(status)) {
        // The text takes 13 characters, as in " (0xC0000001)", plus the terminator, so 16 bytes
        // are enough.
        char code[16];
        snprintf(code, sizeof code, " (0x%08X)", status);
        *err += code;
        Stop();
        return status;
    }
    // The server starts only after D0 entry has succeeded, so clients find a working device.
    p->server.reset(new Server(p, config));
    if (!p->server->Start(err)) {
        Stop();
        return kDeviceNotReady;
    }
    return kSuccess;
}

// Returns at once if this host never started or has already stopped, so the destructor may call it
// again. The order matters: server, driver callbacks, link, queue thread, then the objects and the
// window.
void Host::Stop()
{
    Platform *p = impl_.get();
    if (gPlatform != p)
        return;
    if (p->server)
        p->server->Stop();
    if (p->pnpThread.joinable()) {
        // Must come before pnpStop is set, or the job would be dropped and the wait in RunPnp
        // would never end.
        p->RunPnp([p] {
            LeaveD0(p, PowerState::D3Final);
            if (p->device != nullptr && p->device->init.pnp.EvtDeviceReleaseHardware != nullptr)
                p->device->init.pnp.EvtDeviceReleaseHardware(p->device, &p->resources);
        });
    }
    // No more interrupts or board events from here on.
    if (p->link)
        p->link->Stop();
    if (p->pnpThread.joinable()) {
        {
            std::lock_guard<std::mutex> g(p->pnpLock);
            p->pnpStop = true;
            // Jobs posted since the release job, such as a board arrival, are discarded; otherwise
            // PnpLoop would run them on a released device before leaving.
            p->pnpJobs.clear();
            p->pnpCv.notify_all();
        }
        p->pnpThread.join();
    }
    // Files still open hold requests the driver owns; the device goes once they are closed.
    for (int i = 0; i < 500 && p->openFiles.load() > 0; i++)
        SleepMs(10);
    // The wait above lasts about 5 seconds at most (500 turns of 10 ms); after that the removal
    // goes ahead anyway.
    if (p->openFiles.load() > 0)
        DbgPrint(1, "hdf: %d files still open at device removal\n", p->openFiles.load());
    if (p->device != nullptr) {
        if (!p->config.interfaceDir.empty()) {
            // the links made by DeviceCreateDeviceInterface
            std::string prefix = p->config.interfaceDir + "/" + p->config.name + "#";
            // Rebuilds each link name from the part between '#' and an optional backslash: with
            // the name dev0, the interface "x#{G}\ref" gives "dev0#{G}" in interfaceDir.
            for (const std::string &name : p->device->interfaces) {
                size_t hash = name.find('#');
                if (hash == std::string::npos)
                    continue;
                std::string guid = name.substr(hash + 1);
                size_t ref = guid.find('\\');
                if (ref != std::string::npos)
                    guid.resize(ref);
                unlink((prefix + guid).c_str());
            }
        }
        ObjectDelete(p->device);
        p->device = nullptr;
    }
    if (p->driverObject.driver != nullptr) {
        ObjectDelete(p->driverObject.driver);
        p->driverObject.driver = nullptr;
    }
    p->server.reset();
    p->link.reset();
    FreeResources(p);
    hostwin_unmap(&p->window);
    gPlatform = nullptr;
}

void TraceHop(uint32_t hop, uint32_t tag)
{
    Platform *p = gPlatform;
    if (p != nullptr)
        hostwin_trace(p->window.base, HOSTWIN_TRACE_DAEMON, hop, tag);
}

// The tag is the first four payload bytes read big-endian, so 00 00 01 02 gives 0x102; a null or
// shorter payload gives 0.
uint32_t TraceTag(const void *payload, size_t length)
{
    const uint8_t *b = static_cast<const uint8_t *>(payload);
    return b != nullptr && length >= 4 ? be_get32(b) : 0;
}

bool Host::BoardRunning() const
{
    return impl_->link && impl_->link->Running();
}

pid_t Host::BoardChildPid() const
{
    return impl_->link ? impl_->link->ChildPid() : -1;
}

size_t Host::OpenConnections() const
{
    return impl_->server ? impl_->server->Connections() : 0;
}

} // namespace hdf
