// hdf's own structures, shared by its sources.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hdf/hdf.h"
#include "hdf/host.h"
#include "k7board.h"
#include "plat/hostwin.h"

namespace hdf {

struct Platform;
struct Connection;

struct Object {
    enum class Kind { Driver, Device, Queue, Request, File, Interrupt };
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object();
    // Called when the last reference goes; the default deletes the object.
    virtual void FinalRelease();

    bool SetupContext(const ObjectAttributes &attributes);

    const Kind kind;
    std::atomic<int> refs{1};
    const ContextType *ctxType = nullptr;
    void *ctx = nullptr;
    void (*evtCleanup)(Object *) = nullptr;
    Object *parent = nullptr;
    std::mutex childLock;
    std::vector<Object *> children;
    std::atomic<bool> deleted{false};
};

// Runs the cleanup callbacks (children first), detaches the object from its parent and drops the
// creation reference.
void ObjectDelete(Object *object);
void AttachToParent(Object *child, Object *parent);

struct Driver : Object {
    Driver() : Object(Kind::Driver) {}
    DriverConfig config;
};

struct DriverObject {
    Platform *platform = nullptr;
    Driver *driver = nullptr;
};

struct DeviceInit {
    Driver *driver = nullptr;
    IoType ioType = IoType::Buffered;
    PnpPowerEventCallbacks pnp;
    FileObjectConfig fileConfig;
    ObjectAttributes fileAttributes;
};

struct Device : Object {
    Device() : Object(Kind::Device) {}
    Platform *platform = nullptr;
    Driver *driver = nullptr;
    DeviceInit init;
    Queue *queueFor[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<Interrupt *> interrupts;
    std::vector<std::string> interfaces;
};

struct Queue : Object {
    Queue() : Object(Kind::Queue) {}
    Device *device = nullptr;
    QueueConfig config;
    // under gIoLock
    std::deque<Request *> waiting;
    uint32_t owned = 0;     // presented to or retrieved by the driver, not yet done with
    uint32_t inHandler = 0; // handlers running now
    bool accepting = true;
    bool dispatching = false; // a thread runs the sequential dispatch loop
    void (*readyNotify)(Queue *, void *) = nullptr;
    void *readyContext = nullptr;
};

struct FileObject : Object {
    FileObject() : Object(Kind::File) {}
    void FinalRelease() override;
    Device *device = nullptr;
    std::string name;
    bool owner = false;
    bool opened = false; // create succeeded: cleanup and close are due
};

struct Request : Object {
    Request() : Object(Kind::Request) {}
    ~Request() override;
    RequestType type = RequestType::Create;
    FileObject *file = nullptr; // referenced
    std::shared_ptr<Connection> conn;
    uint32_t clientId = 0;
    bool owner = false;
    // Write: in. Read: out (capacity outLength). Device control: sysbuf shared by both.
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t outLength = 0;
    size_t inLength = 0;
    uint32_t ioctlCode = 0;
    bool neither = false; // device control without buffers
    // under gIoLock
    Queue *waitingIn = nullptr;
    Queue *ownedBy = nullptr; // referenced while set
    bool completed = false;
    Status status = kPending;
    size_t information = 0;
    // create requests are waited for by the server
    std::mutex doneLock;
    std::condition_variable doneCv;
    bool createDone = false;
};

struct Interrupt : Object {
    Interrupt() : Object(Kind::Interrupt) {}
    ~Interrupt() override;
    Device *device = nullptr;
    InterruptConfig config;
    std::mutex isrLock; // the interrupt line: one service routine at a time
    bool connected = false;
    bool pendingLine = false;
    std::mutex dpcLock;
    std::condition_variable dpcCv;
    bool dpcQueued = false;
    bool dpcRunning = false; // in the thread that took the interrupt
    std::thread::id dpcThreadId;
    bool stop = false;
};

struct Key {
    std::string path;
};

struct ResourceList {
    std::vector<ResourceDescriptor> items;
};

// Rings the doorbell the thread's burst holds back, if any, without ending the burst: before the
// thread blocks, so that nothing it waits for waits on that doorbell.
void BurstFlush();
bool InBurst();
// Sends the responses the thread's burst has held back, each connection's in one go.
void FlushHeldResponses();

// Dispatch of a request that arrived for the device (the server) or was forwarded.
void DispatchNewRequest(Device *device, Request *request);
void CancelRequest(Request *request);
// Interrupt line towards the device's interrupt objects.
void RaiseInterrupt(Device *device);
void ConnectInterrupts(Device *device);
void DisconnectInterrupts(Device *device);
void StopInterrupt(Interrupt *interrupt);

// ---- register models behind the register resources ----
struct RegisterSpace {
    std::string kind; // "regs", "cpld" or "csr2155x"
    uint8_t *base = nullptr;
    size_t size = 0;
};

// The board link: the bell connection, the board's reset line and the board process.
class BoardLink {
public:
    BoardLink(Platform *platform, const HostConfig &config);
    ~BoardLink();
    bool Start(std::string *err);
    void Stop();

    // register models
    uint32_t CcsrRead(uint32_t offset);
    void CcsrWrite(uint32_t offset, uint32_t value);
    // The doorbell, rung by the next CcsrWrite of it or by the link's thread kDoorbellSoonUs
    // from now (hdf.h, WriteRegisterU32Soon).
    void DoorbellSoon();
    uint8_t CpldRead(uint32_t offset);
    void CpldWrite(uint32_t offset, uint8_t value);

    bool Running() const;
    pid_t ChildPid() const;
    // A board is connected and held, and no reset is under way: it waits for the device to
    // come (back) to D0.
    bool WaitsForDevice() const;

    // PnP state, kept by the PnP thread
    void SetDeviceInD0(bool inD0);

private:
    enum class State { None, Held, Running };
    void Loop();
    void Accept();
    void OnMessage(const HOSTBELL_MSG &m);
    void DropConnection(bool lost);
    void ReleaseLocked();
    void AssertReset();
    void DeassertReset();
    bool SpawnChildLocked();
    void KillChildLocked();
    void ReapChildLocked();
    void SendLocked(uint32_t kind, uint32_t a, uint32_t b);
    void ShutdownConnectionLocked();
    bool RunResetCommand();

    Platform *platform_;
    HostConfig config_;
    mutable std::mutex lock_;
    HOSTBELL listener_;
    HOSTBELL conn_;
    State state_ = State::None;
    bool resetAsserted_ = false;
    bool clean_ = false;  // no board released since the last reset
    bool inD0_ = false;
    bool restartFailed_ = false;
    bool helloRunning_ = false; // the held board says it was running before
    bool helloSeen_ = false;
    pid_t child_ = -1;
    pid_t childGroup_ = -1;
    uint32_t msir0_ = 0;                 // host interrupt latch, read to clear
    std::map<uint32_t, uint32_t> ccsr_;  // other processor registers, as last written
    uint8_t cpld_[256] = {};
    bool cpldWritten_[256] = {};
    std::atomic<bool> stop_{false};
    uint64_t soonDue_ = 0; // when a doorbell that may wait is rung at the latest; 0: none waits
    int wakeFd_[2] = {-1, -1};
    std::thread thread_;
};

// The channel-file server.
class Server {
public:
    Server(Platform *platform, const HostConfig &config);
    ~Server();
    bool Start(std::string *err);
    void Stop();
    size_t Connections() const;

private:
    void AcceptLoop();
    void Serve(std::shared_ptr<Connection> conn);

    Platform *platform_;
    HostConfig config_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Connection>> conns_;
    std::condition_variable connsCv_;
};

struct Platform {
    HostConfig config;
    HOSTWIN_MAP window{nullptr, -1};
    ResourceList resources;
    std::vector<RegisterSpace> spaces;
    uint8_t pciConfig[256] = {};
    std::unique_ptr<BoardLink> link;
    std::unique_ptr<K7Board> k7; // the older family's bridge, when the board has one
    std::unique_ptr<Server> server;
    DriverObject driverObject;
    Device *device = nullptr;
    std::atomic<int> openFiles{0};

    // the PnP thread
    std::mutex pnpLock;
    std::condition_variable pnpCv;
    std::deque<std::function<void()>> pnpJobs;
    bool pnpStop = false;
    std::thread pnpThread;
    bool inD0 = false;
    void PostPnp(std::function<void()> job);
    void RunPnp(std::function<void()> job); // posts and waits

    void BoardArrived();
    void BoardLost();
};

extern Platform *gPlatform;

void SetTraceLevel(int level);

// Connections of the server (used by request completion).
void PostResponse(Connection *conn, Request *request);

bool BuildResources(Platform *platform, std::string *err);
void FreeResources(Platform *platform);

} // namespace hdf
