// hdf: the host driver framework. A small user-space framework with the concepts a board driver
// is written against: a driver object and device objects with typed contexts, file objects with
// create/cleanup/close callbacks, sequential, parallel and manual I/O queues with forwarding,
// requests completed with a status and a byte count, an interrupt object with its service
// routine, deferred procedure and enable/disable callbacks, device interfaces, a registry key,
// PCI configuration space and memory resources, tagged pool, mutexes, events and system threads.
//
// One process (the daemon, see hdf/host.h) serves one device. Host programs reach its files
// through the channel-file server (hdf/chanproto.h) and the client library qzchan.
//
// Handles are opaque. Every callback runs in an ordinary thread of the daemon; there are no
// interrupt levels, but the threads play the same parts: the interrupt service routine runs in
// the board-link thread, the deferred procedure in the interrupt's own thread, I/O handlers in
// the thread of the request's client connection (or of whoever forwarded or completed the
// request before it), PnP and power callbacks in the PnP thread.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

namespace hdf {

// ---- status values ----
using Status = uint32_t;
constexpr Status kSuccess = 0x00000000u;
constexpr Status kTimeout = 0x00000102u;
constexpr Status kPending = 0x00000103u;
constexpr Status kDeviceBusy = 0x80000011u;
constexpr Status kNoMoreEntries = 0x8000001Au;
constexpr Status kUnsuccessful = 0xC0000001u;
constexpr Status kNotImplemented = 0xC0000002u;
constexpr Status kInvalidParameter = 0xC000000Du;
constexpr Status kInvalidDeviceRequest = 0xC0000010u;
constexpr Status kAccessDenied = 0xC0000022u;
constexpr Status kBufferTooSmall = 0xC0000023u;
constexpr Status kObjectNameInvalid = 0xC0000033u;
constexpr Status kObjectNameNotFound = 0xC0000034u;
constexpr Status kInsufficientResources = 0xC000009Au;
constexpr Status kRequestAborted = 0xC000009Cu; // unexpected network / device error
constexpr Status kDeviceNotReady = 0xC00000A3u;
constexpr Status kIoTimeout = 0xC00000B5u;
constexpr Status kNotSupported = 0xC00000BBu;
constexpr Status kDeviceDoesNotExist = 0xC00000C0u;
constexpr Status kObjectNameCollision = 0xC0000108u;
constexpr Status kCancelled = 0xC0000120u;
constexpr Status kInvalidOffset = 0xC0000141u; // address or length outside the target
constexpr Status kResourceTypeNotFound = 0xC0000182u;
constexpr Status kInvalidDeviceState = 0xC0000184u;
constexpr Status kInvalidBufferSize = 0xC0000206u;
constexpr Status kConnectionDisconnected = 0xC000020Cu;

inline bool Succeeded(Status s)
{
    return s < 0x80000000u;
}

// ---- objects and typed contexts ----
struct Object;
struct Driver;
struct DeviceInit;
struct Device;
struct Queue;
struct Request;
struct FileObject;
struct Interrupt;
struct Key;

Object *AsObject(Driver *);
Object *AsObject(Device *);
Object *AsObject(Queue *);
Object *AsObject(Request *);
Object *AsObject(FileObject *);
Object *AsObject(Interrupt *);
inline Object *AsObject(Object *o)
{
    return o;
}

// A context type is identified by the address of its descriptor.
struct ContextType {
    const char *name;
    size_t size;
    size_t align;
};

// The context memory is zeroed when the object is created; the type must be a plain structure.
void *ObjectGetTypedContext(Object *object, const ContextType *type);

// HDF_DECLARE_CONTEXT_TYPE(QZDEVCTX, QzGetDevCtx) declares QzGetDevCtx(handle) -> QZDEVCTX*
// (NULL when the object carries another type) and QZDEVCTX_ContextType().
#define HDF_DECLARE_CONTEXT_TYPE(T, accessor)                                                     \
    inline const ::hdf::ContextType *T##_ContextType()                                            \
    {                                                                                             \
        static const ::hdf::ContextType type{#T, sizeof(T), alignof(T)};                          \
        return &type;                                                                             \
    }                                                                                             \
    template <class H> inline T *accessor(H *handle)                                              \
    {                                                                                             \
        return static_cast<T *>(                                                                  \
            ::hdf::ObjectGetTypedContext(::hdf::AsObject(handle), T##_ContextType()));            \
    }

struct ObjectAttributes {
    const ContextType *context = nullptr;
    void (*EvtCleanupCallback)(Object *object) = nullptr;
    Object *parent = nullptr; // deleted with its parent; default: the device (or the driver)
};

void ObjectReference(Object *object);
void ObjectDereference(Object *object);
template <class H> inline void ObjectReference(H *h)
{
    ObjectReference(AsObject(h));
}
template <class H> inline void ObjectDereference(H *h)
{
    ObjectDereference(AsObject(h));
}

// ---- driver ----
struct DriverConfig {
    Status (*EvtDriverDeviceAdd)(Driver *driver, DeviceInit *init) = nullptr;
};
struct DriverObject; // what the daemon hands to the driver's entry point
Status DriverCreate(DriverObject *object, const DriverConfig &config, Driver **driver);

// ---- device ----
enum class IoType { Buffered, Direct };

enum class PowerState { D0, D3, D3Final };

struct ResourceDescriptor;
struct ResourceList;

struct PnpPowerEventCallbacks {
    Status (*EvtDeviceD0Entry)(Device *device, PowerState previous) = nullptr;
    Status (*EvtDeviceD0Exit)(Device *device, PowerState target) = nullptr;
    Status (*EvtDevicePrepareHardware)(Device *device, const ResourceList *raw,
                                       const ResourceList *translated) = nullptr;
    Status (*EvtDeviceReleaseHardware)(Device *device, const ResourceList *translated) = nullptr;
};

struct FileObjectConfig {
    // The driver completes the create request; a failed create never sees cleanup or close.
    void (*EvtDeviceFileCreate)(Device *device, Request *request, FileObject *file) = nullptr;
    // The last handle went away (the client closed its connection).
    void (*EvtFileCleanup)(FileObject *file) = nullptr;
    // Every request of the file has been completed and released: the file object goes.
    void (*EvtFileClose)(FileObject *file) = nullptr;
};

void DeviceInitSetIoType(DeviceInit *init, IoType type);
void DeviceInitSetPnpPowerEventCallbacks(DeviceInit *init, const PnpPowerEventCallbacks &callbacks);
void DeviceInitSetFileObjectConfig(DeviceInit *init, const FileObjectConfig &config,
                                   const ObjectAttributes &fileAttributes);
Status DeviceCreate(DeviceInit **init, const ObjectAttributes &attributes, Device **device);

enum class RequestType { Create, Read, Write, DeviceControl };
Status DeviceConfigureRequestDispatching(Device *device, Queue *queue, RequestType type);

struct Guid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
// The interface is published under the daemon's channel-file socket; its string is
// "\\?\<board name>#{guid}" followed by "\<reference>" when there is one.
Status DeviceCreateDeviceInterface(Device *device, const Guid &guid, const char *reference);
Status DeviceRetrieveDeviceInterfaceString(Device *device, const Guid &guid, const char *reference,
                                           char *buffer, size_t size);

enum class DeviceProperty { BusNumber, Address };
Status DeviceQueryProperty(Device *device, DeviceProperty property, uint32_t *value);

// The standard PCI bus interface: configuration space of the device.
constexpr uint32_t kPciWhichSpaceConfig = 0;
struct BusInterfaceStandard {
    uint16_t Size;
    uint16_t Version;
    void *Context;
    void (*InterfaceReference)(void *context);
    void (*InterfaceDereference)(void *context);
    uint32_t (*GetBusData)(void *context, uint32_t dataType, void *buffer, uint32_t offset,
                           uint32_t length);
    uint32_t (*SetBusData)(void *context, uint32_t dataType, const void *buffer, uint32_t offset,
                           uint32_t length);
};
extern const Guid kGuidBusInterfaceStandard;
Status FdoQueryForInterface(Device *device, const Guid &guid, BusInterfaceStandard *iface,
                            uint16_t size, uint16_t version);

// ---- registry (the device's hardware key) ----
Status DeviceOpenRegistryKey(Device *device, Key **key);
Status RegistryQueryULong(Key *key, const char *name, uint32_t *value);
Status RegistryAssignULong(Key *key, const char *name, uint32_t value);
void RegistryClose(Key *key);

// ---- hardware resources ----
enum class ResourceType { Port, Interrupt, Memory, Other };
struct ResourceDescriptor {
    ResourceType type;
    uint64_t start;  // memory, port: bus address
    uint32_t length; // memory, port
    uint32_t level;  // interrupt
    uint32_t vector; // interrupt
    uint32_t rawType; // the type code, for traces
};
uint32_t ResourceListGetCount(const ResourceList *list);
const ResourceDescriptor *ResourceListGetDescriptor(const ResourceList *list, uint32_t index);

// Maps a memory resource (non-cached); NULL when no resource of the device covers it.
void *MmMapIoSpace(uint64_t start, size_t length);
void MmUnmapIoSpace(void *address, size_t length);

// Device registers of a mapped register resource. Memory resources that are plain memory (the
// host window) are read and written directly instead.
uint32_t ReadRegisterU32(volatile void *address);
void WriteRegisterU32(volatile void *address, uint32_t value);
// A doorbell that may wait a little: rung with the next doorbell any thread rings, else by the
// board link's thread at most kDoorbellSoonUs later. For what the board needs soon but not at
// once (the acknowledgement of a message it sent): in a round trip the host's next message
// carries it, and the board takes both in one pass instead of waking twice. Any other register
// write is done at once, as WriteRegisterU32 does it.
constexpr uint32_t kDoorbellSoonUs = 300;
void WriteRegisterU32Soon(volatile void *address, uint32_t value);
uint8_t ReadRegisterU8(volatile void *address);
void WriteRegisterU8(volatile void *address, uint8_t value);

// ---- queues and requests ----
enum class DispatchType { Sequential, Parallel, Manual };

struct QueueConfig {
    DispatchType dispatch = DispatchType::Sequential;
    bool powerManaged = true; // kept for the driver's sake: the device never idles, queues run
    void (*EvtIoRead)(Queue *queue, Request *request, size_t length) = nullptr;
    void (*EvtIoWrite)(Queue *queue, Request *request, size_t length) = nullptr;
    void (*EvtIoDeviceControl)(Queue *queue, Request *request, size_t outputLength,
                               size_t inputLength, uint32_t code) = nullptr;
};

Status IoQueueCreate(Device *device, const QueueConfig &config, const ObjectAttributes &attributes,
                     Queue **queue);
Device *IoQueueGetDevice(Queue *queue);
// Manual queues: called when the queue goes from empty to holding a request.
Status IoQueueReadyNotify(Queue *queue, void (*notify)(Queue *queue, void *context), void *context);
// kNoMoreEntries when the queue is empty.
Status IoQueueRetrieveNextRequest(Queue *queue, Request **request);
// Cancels every request waiting in the queue, refuses new ones, and waits until no handler of
// the queue is running. Requests the driver already owns are the driver's to complete.
void IoQueuePurgeSynchronously(Queue *queue);

// Moves a request the driver owns to another queue; kInvalidDeviceState when that queue no
// longer accepts requests (the driver keeps and completes the request).
Status RequestForwardToIoQueue(Request *request, Queue *queue);
// Puts a request retrieved from a manual queue back at the head of that queue.
Status RequestRequeue(Request *request);
RequestType RequestGetType(Request *request);
FileObject *RequestGetFileObject(Request *request);
// Write: the data written; device control: the input (buffered: the one system buffer).
// kBufferTooSmall when shorter than minimum (or empty).
Status RequestRetrieveInputBuffer(Request *request, size_t minimum, void **buffer, size_t *length);
// Read: the caller's buffer; device control: the output (buffered: the same system buffer).
Status RequestRetrieveOutputBuffer(Request *request, size_t minimum, void **buffer, size_t *length);
// Completes the request: the status and byte count go back to the client.
void RequestCompleteWithInformation(Request *request, Status status, size_t information);
void RequestComplete(Request *request, Status status);
// Whether the requester is the daemon's owner (same user as the daemon, or root).
bool RequestIsFromOwner(Request *request);

// ---- file objects ----
// The name the client opened, as given ("" for the device itself, "\12" for a channel).
const char *FileObjectGetFileName(FileObject *file);
Device *FileObjectGetDevice(FileObject *file);

// ---- interrupts ----
struct InterruptConfig {
    bool (*EvtInterruptIsr)(Interrupt *interrupt, uint32_t messageId) = nullptr;
    void (*EvtInterruptDpc)(Interrupt *interrupt, Object *associated) = nullptr;
    Status (*EvtInterruptEnable)(Interrupt *interrupt, Device *device) = nullptr;
    Status (*EvtInterruptDisable)(Interrupt *interrupt, Device *device) = nullptr;
    bool shareVector = false;
};
Status InterruptCreate(Device *device, const InterruptConfig &config,
                       const ObjectAttributes &attributes, Interrupt **interrupt);
// false when the deferred procedure was already queued.
bool InterruptQueueDpcForIsr(Interrupt *interrupt);
Device *InterruptGetDevice(Interrupt *interrupt);

// ---- pool ----
enum class PoolType { NonPaged, Paged };
// A tag is four characters in memory order: PoolTag("TIAW") == 0x57414954.
constexpr uint32_t PoolTag(const char (&s)[5])
{
    return (uint32_t)(uint8_t)s[0] | (uint32_t)(uint8_t)s[1] << 8 | (uint32_t)(uint8_t)s[2] << 16 |
           (uint32_t)(uint8_t)s[3] << 24;
}
void *PoolAllocateWithTag(PoolType type, size_t size, uint32_t tag);
void PoolFreeWithTag(void *block, uint32_t tag);
// Blocks of the tag now allocated (diagnostics and tests).
size_t PoolOutstanding(uint32_t tag);

// ---- synchronisation ----
// Plain structures: usable inside zeroed contexts once initialised; never destroyed.
struct FastMutex {
    pthread_mutex_t m;
};
void FastMutexInit(FastMutex *mutex);
void FastMutexAcquire(FastMutex *mutex);
void FastMutexRelease(FastMutex *mutex);
// Takes the mutex only if nobody holds it; true: taken.
bool FastMutexTryToAcquire(FastMutex *mutex);
using GuardedMutex = FastMutex;
inline void GuardedMutexInit(GuardedMutex *m)
{
    FastMutexInit(m);
}
inline void GuardedMutexAcquire(GuardedMutex *m)
{
    FastMutexAcquire(m);
}
inline void GuardedMutexRelease(GuardedMutex *m)
{
    FastMutexRelease(m);
}
inline bool GuardedMutexTryToAcquire(GuardedMutex *m)
{
    return FastMutexTryToAcquire(m);
}

enum class EventType { Notification, Synchronization };
struct Event {
    uint32_t type;  // EventType
    uint32_t state; // 1 signalled
};
void EventInit(Event *event, EventType type, bool signalled);
// Returns the previous state. A synchronization event releases one waiter and resets.
uint32_t EventSet(Event *event, int priorityIncrement);
void EventClear(Event *event);
uint32_t EventRead(const Event *event);

constexpr int64_t kInfinite = -1;
constexpr Status kWait0 = 0x00000000u; // kWait0 + index of the object that ended the wait
struct WaitBlock {
    uint8_t opaque[24];
};
Status WaitForSingleObject(Event *event, int64_t timeoutMs);
// Waits for any of the events; the wait blocks are the caller's (at least count of them).
Status WaitForMultipleObjects(uint32_t count, Event *const *events, WaitBlock *waitBlocks,
                              int64_t timeoutMs);

uint32_t InterlockedIncrement(volatile uint32_t *value);
uint32_t InterlockedDecrement(volatile uint32_t *value);
uint32_t InterlockedExchange(volatile uint32_t *value, uint32_t newValue);
uint32_t InterlockedRead(const volatile uint32_t *value);

struct ThreadHandle {
    void *impl;
};
// A detached system thread running start(context); it ends when start returns.
Status ThreadCreate(ThreadHandle *handle, void (*start)(void *context), void *context);
void ThreadClose(ThreadHandle *handle);

void SleepMs(uint32_t ms);

// ---- time ----
// System time in 100-ns units since 1601-01-01 UTC.
int64_t QuerySystemTime();
struct TimeFields {
    uint16_t Year, Month, Day, Hour, Minute, Second, Milliseconds, Weekday;
};
void TimeToTimeFields(int64_t systemTime, TimeFields *fields);

// ---- bursts ----
// A burst of work on one thread (the requests taken from one read of a client's socket, one pass
// over the board's ring): the doorbells it rings are merged into one, and the responses it
// completes go to each client in one send, when the outermost burst ends or before the thread
// waits for anything. A lone request's burst ends as soon as it is dispatched: it waits for
// nothing.
void BurstBegin();
void BurstEnd();
struct BurstScope {
    BurstScope() { BurstBegin(); }
    ~BurstScope() { BurstEnd(); }
    BurstScope(const BurstScope &) = delete;
    BurstScope &operator=(const BurstScope &) = delete;
};

// ---- trace ----
// Debug output of the driver (stderr); level 0 is off. The daemon sets the level.
int TraceLevel();
void DbgPrint(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Notes a hop of the link's latency timeline (HOSTWIN_HOP_*, plat/hostwin.h) while a benchmark
// takes one; tag: the message's first payload word (TraceTag), or 0.
void TraceHop(uint32_t hop, uint32_t tag);
uint32_t TraceTag(const void *payload, size_t length);

} // namespace hdf
