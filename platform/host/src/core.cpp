// Objects, driver and device, queues and requests, file objects, interrupts.
//
// Queue state (waiting lists, ownership counts) is kept under one lock, gIoLock, which is never
// held while a driver callback runs.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hdf_internal.h"

namespace hdf {

namespace {

// Runs a driver's callbacks over reference-counted objects that form a tree of parents and
// children. A new request goes through DispatchNewRequest to the queue set for its type, and
// Enqueue either calls the handler in the same thread or leaves the request waiting. Completion
// takes it off its queue, posts the response or wakes the creator, and may start the next request
// of a sequential queue. Interrupts run their service routine and deferred procedure in the
// raising thread. Besides the queues, gIoLock guards the device's list of interrupts.
std::mutex gIoLock;
// Shared by all queues and signalled whenever a handler returns, so a waiter has to test its own
// queue's count again after waking.
std::condition_variable gIoCv;

} // namespace

// ---- objects ----

Object::~Object()
{
    // The context came from aligned_alloc, so free matches it. No destructor runs for its
    // contents; a driver that keeps resources there has to release them in its cleanup callback.
    if (ctx != nullptr)
        free(ctx);
}

void Object::FinalRelease()
{
    delete this;
}

// Gives the object its cleanup callback and, if a context type is set, a zeroed block for it. On
// false the creators delete the object directly, so the cleanup callback doesn't run on a
// half-made object.
bool Object::SetupContext(const ObjectAttributes &attributes)
{
    evtCleanup = attributes.EvtCleanupCallback;
    if (attributes.context == nullptr)
        return true;
    size_t align = std::max<size_t>(attributes.context->align, alignof(max_align_t));
    // aligned_alloc wants a size that is a multiple of the alignment. With align 16, a size of 20
    // becomes 35 / 16 * 16 = 32, and a size of 0 is first raised to 1 and becomes 16.
    size_t size = (std::max<size_t>(attributes.context->size, 1) + align - 1) / align * align;
    ctx = aligned_alloc(align, size);
    if (ctx == nullptr)
        return false;
    memset(ctx, 0, size);
    ctxType = attributes.context;
    return true;
}

// The parent keeps a plain pointer and takes no reference; deleting the parent deletes the child
// as well.
void AttachToParent(Object *child, Object *parent)
{
    if (parent == nullptr)
        return;
    child->parent = parent;
    std::lock_guard<std::mutex> g(parent->childLock);
    parent->children.push_back(child);
}

static void DetachFromParent(Object *object)
{
    Object *parent = object->parent;
    if (parent == nullptr)
        return;
    object->parent = nullptr;
    std::lock_guard<std::mutex> g(parent->childLock);
    auto it = std::find(parent->children.begin(), parent->children.end(), object);
    if (it != parent->children.end())
        parent->children.erase(it);
}

// Deletes the tree below the object, then runs its cleanup callback and gives up one reference.
// The memory stays until the last reference goes, so the context is still valid in the callback
// and for other holders. The exchange lets one caller through; a second delete does nothing.
void ObjectDelete(Object *object)
{
    if (object == nullptr || object->deleted.exchange(true))
        return;
    // The list is taken out under the lock and walked without it, because cleanup callbacks of the
    // children may come back to this object. Children go in reverse order of attachment, so a
    // later one may still rely on an earlier one.
    std::vector<Object *> kids;
    {
        std::lock_guard<std::mutex> g(object->childLock);
        kids.swap(object->children);
    }
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        (*it)->parent = nullptr;
        ObjectDelete(*it);
    }
    if (object->evtCleanup != nullptr)
        object->evtCleanup(object);
    DetachFromParent(object);
    ObjectDereference(object);
}

// Types are compared by the address of their descriptor, so two descriptors with equal contents
// don't match.
void *ObjectGetTypedContext(Object *object, const ContextType *type)
{
    if (object == nullptr || object->ctxType != type)
        return nullptr;
    return object->ctx;
}

void ObjectReference(Object *object)
{
    // Relaxed is enough, since the caller must already hold a reference or otherwise know that the
    // object is alive.
    if (object != nullptr)
        object->refs.fetch_add(1, std::memory_order_relaxed);
}

void ObjectDereference(Object *object)
{
    if (object == nullptr)
        return;
    // The acquire-release order makes what other threads wrote before dropping their references
    // visible to the thread that destroys the object.
    int left = object->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        object->FinalRelease();
    else if (left < 0)
        DbgPrint(1, "hdf: object %p released once too often\n", (void *)object);
}

Object *AsObject(Driver *o) { return o; }
Object *AsObject(Device *o) { return o; }
Object *AsObject(Queue *o) { return o; }
Object *AsObject(Request *o) { return o; }
Object *AsObject(FileObject *o) { return o; }
Object *AsObject(Interrupt *o) { return o; }

// ---- driver and device ----

Status DriverCreate(DriverObject *object, const DriverConfig &config, Driver **driver)
{
    if (object == nullptr || driver == nullptr || config.EvtDriverDeviceAdd == nullptr)
        return kInvalidParameter;
    Driver *d = new Driver;
    d->config = config;
    object->driver = d;
    *driver = d;
    return kSuccess;
}

void DeviceInitSetIoType(DeviceInit *init, IoType type)
{
    init->ioType = type;
}

void DeviceInitSetPnpPowerEventCallbacks(DeviceInit *init, const PnpPowerEventCallbacks &callbacks)
{
    init->pnp = callbacks;
}

void DeviceInitSetFileObjectConfig(DeviceInit *init, const FileObjectConfig &config,
                                   const ObjectAttributes &fileAttributes)
{
    init->fileConfig = config;
    init->fileAttributes = fileAttributes;
}

// Creates the single device and copies the init data into it. On success the caller's init pointer
// is cleared, which marks it as used; on failure it is left alone.
Status DeviceCreate(DeviceInit **init, const ObjectAttributes &attributes, Device **device)
{
    if (init == nullptr || *init == nullptr || device == nullptr)
        return kInvalidParameter;
    if (gPlatform == nullptr || gPlatform->device != nullptr)
        return kInvalidDeviceState; // one device per daemon
    Device *d = new Device;
    if (!d->SetupContext(attributes)) {
        delete d;
        return kInsufficientResources;
    }
    d->platform = gPlatform;
    d->driver = (*init)->driver;
    d->init = **init;
    AttachToParent(d, d->driver);
    gPlatform->device = d;
    *init = nullptr;
    *device = d;
    return kSuccess;
}

// Create requests can't be routed to a queue. A type with no queue set is completed with
// kInvalidDeviceRequest by DispatchNewRequest.
Status DeviceConfigureRequestDispatching(Device *device, Queue *queue, RequestType type)
{
    if (device == nullptr || queue == nullptr || type == RequestType::Create)
        return kInvalidParameter;
    device->queueFor[(int)type] = queue;
    return kSuccess;
}

// ---- queues ----

namespace {

// Calls the handler for the request's type without holding gIoLock. A request whose type has no
// handler is completed here, so it can't stay owned by the queue for ever.
void CallHandler(Queue *q, Request *r)
{
    switch (r->type) {
    case RequestType::Read:
        if (q->config.EvtIoRead != nullptr) {
            q->config.EvtIoRead(q, r, r->outLength);
            return;
        }
        break;
    case RequestType::Write:
        if (q->config.EvtIoWrite != nullptr) {
            q->config.EvtIoWrite(q, r, r->in.size());
            return;
        }
        break;
    case RequestType::DeviceControl:
        if (q->config.EvtIoDeviceControl != nullptr) {
            q->config.EvtIoDeviceControl(q, r, r->outLength, r->inLength, r->ioctlCode);
            return;
        }
        break;
    default:
        break;
    }
    RequestComplete(r, kInvalidDeviceRequest);
}

// Presents waiting requests of a sequential queue one at a time, in the calling thread, unless
// another thread is doing so already.
void RunSequential(Queue *q)
{
    // This reference keeps the queue alive while the lock is dropped, as a handler may delete it.
    ObjectReference(q);
    std::unique_lock<std::mutex> lk(gIoLock);
    // A handler that completes its request gets here again through RequestCompleteWithInformation.
    // It returns at once and the outer loop takes the next request, so a long queue doesn't deepen
    // the stack.
    if (q->dispatching) {
        lk.unlock();
        ObjectDereference(q);
        return;
    }
    q->dispatching = true;
    // A handler may return without completing its request. Then owned stays 1 and the loop ends;
    // the later completion or forwarding brings owned to 0 and calls RunSequential again.
    while (q->accepting && !q->waiting.empty() && q->owned == 0) {
        Request *r = q->waiting.front();
        q->waiting.pop_front();
        r->waitingIn = nullptr;
        r->ownedBy = q;
        // This reference belongs to ownedBy and is dropped by whichever call ends the ownership:
        // completion, forwarding or requeueing.
        ObjectReference(q);
        q->owned++;
        q->inHandler++;
        lk.unlock();
        CallHandler(q, r);
        lk.lock();
        q->inHandler--;
        gIoCv.notify_all();
    }
    // Cleared under the same hold of the lock as the last loop test. A request added before that
    // is seen by the loop, and one added after it finds dispatching false and runs itself, so none
    // is left behind.
    q->dispatching = false;
    lk.unlock();
    ObjectDereference(q);
}

// false when the queue no longer accepts requests.
bool Enqueue(Queue *q, Request *r)
{
    std::unique_lock<std::mutex> lk(gIoLock);
    if (!q->accepting || q->deleted)
        return false;
    switch (q->config.dispatch) {
    case DispatchType::Parallel: {
        r->ownedBy = q;
        ObjectReference(q); // for ownedBy
        ObjectReference(q); // for the call
        q->owned++;
        // IoQueuePurgeSynchronously waits on this count, so it has to go up before the lock is
        // dropped for the handler.
        q->inHandler++;
        lk.unlock();
        CallHandler(q, r);
        lk.lock();
        q->inHandler--;
        gIoCv.notify_all();
        lk.unlock();
        ObjectDereference(q);
        return true;
    }
    case DispatchType::Sequential:
        q->waiting.push_back(r);
        r->waitingIn = q;
        lk.unlock();
        RunSequential(q);
        return true;
    case DispatchType::Manual: {
        // The notification marks the step from empty to not empty. If two requests arrive before
        // the consumer looks, it is called once, so it should retrieve until it gets
        // kNoMoreEntries.
        bool wasEmpty = q->waiting.empty();
        q->waiting.push_back(r);
        r->waitingIn = q;
        // Callback and context are read as a pair under the lock, so IoQueueReadyNotify can't
        // change one between the two reads.
        void (*notify)(Queue *, void *) = q->readyNotify;
        void *context = q->readyContext;
        ObjectReference(q);
        lk.unlock();
        if (wasEmpty && notify != nullptr)
            notify(q, context);
        ObjectDereference(q);
        return true;
    }
    }
    return false;
}

} // namespace

// The queue hangs below the parent given in the attributes, or below the device if there is none,
// and is deleted with it.
Status IoQueueCreate(Device *device, const QueueConfig &config, const ObjectAttributes &attributes,
                     Queue **queue)
{
    if (device == nullptr || queue == nullptr)
        return kInvalidParameter;
    Queue *q = new Queue;
    if (!q->SetupContext(attributes)) {
        delete q;
        return kInsufficientResources;
    }
    q->device = device;
    q->config = config;
    AttachToParent(q, attributes.parent != nullptr ? attributes.parent : device);
    *queue = q;
    return kSuccess;
}

Device *IoQueueGetDevice(Queue *queue)
{
    return queue == nullptr ? nullptr : queue->device;
}

// Sets the callback for manual queues. Requests that are already waiting don't trigger it, so a
// caller that registers late has to look at the queue itself.
Status IoQueueReadyNotify(Queue *queue, void (*notify)(Queue *, void *), void *context)
{
    if (queue == nullptr || queue->config.dispatch != DispatchType::Manual)
        return kInvalidDeviceRequest;
    std::lock_guard<std::mutex> g(gIoLock);
    queue->readyNotify = notify;
    queue->readyContext = context;
    return kSuccess;
}

// Hands the oldest waiting request to the caller, who then owns it and has to complete, forward or
// requeue it. It works for any dispatch type.
Status IoQueueRetrieveNextRequest(Queue *queue, Request **request)
{
    if (queue == nullptr || request == nullptr)
        return kInvalidParameter;
    std::lock_guard<std::mutex> g(gIoLock);
    if (queue->waiting.empty())
        return kNoMoreEntries;
    Request *r = queue->waiting.front();
    queue->waiting.pop_front();
    r->waitingIn = nullptr;
    r->ownedBy = queue;
    ObjectReference(queue);
    queue->owned++;
    *request = r;
    return kSuccess;
}

// Stops the queue, cancels what is waiting and returns once no handler is running. Requests a
// driver kept after its handler returned are not waited for. It must not be called from a handler
// of the same queue: that handler is in the count and the wait would never end.
void IoQueuePurgeSynchronously(Queue *queue)
{
    if (queue == nullptr)
        return;
    std::deque<Request *> cancelled;
    {
        std::lock_guard<std::mutex> g(gIoLock);
        queue->accepting = false;
        // Taken out in one step because completing a request locks gIoLock again, which would
        // deadlock if done here.
        cancelled.swap(queue->waiting);
        for (Request *r : cancelled)
            r->waitingIn = nullptr;
    }
    for (Request *r : cancelled)
        RequestCompleteWithInformation(r, kCancelled, 0);
    BurstFlush(); // about to wait for the handlers: nothing of this thread held back meanwhile
    std::unique_lock<std::mutex> lk(gIoLock);
    gIoCv.wait(lk, [queue] { return queue->inHandler == 0; });
}

void DispatchNewRequest(Device *device, Request *request)
{
    Queue *q = device == nullptr ? nullptr : device->queueFor[(int)request->type];
    if (q == nullptr) {
        RequestCompleteWithInformation(request, kInvalidDeviceRequest, 0);
        return;
    }
    if (!Enqueue(q, request))
        RequestCompleteWithInformation(request, kInvalidDeviceState, 0);
}

// Moves a request its driver owns to another queue, whose handler may run before this returns. On
// an error status the caller still owns the request; after kSuccess it must not touch it.
Status RequestForwardToIoQueue(Request *request, Queue *queue)
{
    if (request == nullptr || queue == nullptr)
        return kInvalidParameter;
    Queue *from;
    {
        std::lock_guard<std::mutex> g(gIoLock);
        from = request->ownedBy;
        if (from == nullptr || request->completed)
            return kInvalidDeviceRequest;
        // Tested before ownership is given up, so a queue that is already stopped leaves the
        // request with the caller.
        if (!queue->accepting || queue->deleted)
            return kInvalidDeviceState;
        request->ownedBy = nullptr;
        from->owned--;
    }
    if (!Enqueue(queue, request))
        RequestCompleteWithInformation(request, kCancelled, 0); // lost a race with a purge
    // Giving the request away freed the slot in the old queue, so its next request can start. The
    // reference that came with the ownership is still held here and is dropped last.
    if (from->config.dispatch == DispatchType::Sequential)
        RunSequential(from);
    ObjectDereference(from);
    return kSuccess;
}

// Puts a request back at the head of its manual queue, so it is the next one retrieved and the
// order is kept. The ready callback isn't called; the caller has to remember to come back for it.
Status RequestRequeue(Request *request)
{
    if (request == nullptr)
        return kInvalidParameter;
    Queue *q;
    {
        std::lock_guard<std::mutex> g(gIoLock);
        q = request->ownedBy;
        if (q == nullptr || request->completed || q->config.dispatch != DispatchType::Manual)
            return kInvalidDeviceRequest;
        if (!q->accepting)
            return kInvalidDeviceState;
        request->ownedBy = nullptr;
        q->owned--;
        q->waiting.push_front(request);
        request->waitingIn = q;
    }
    // Ownership carried a reference to the queue; waiting doesn't.
    ObjectDereference(q);
    return kSuccess;
}

// Cancels a request that is still waiting. One that a driver owns is left alone and ends when the
// driver completes it.
void CancelRequest(Request *request)
{
    {
        std::lock_guard<std::mutex> g(gIoLock);
        Queue *w = request->waitingIn;
        if (request->completed || w == nullptr)
            return;
        auto it = std::find(w->waiting.begin(), w->waiting.end(), request);
        if (it != w->waiting.end())
            w->waiting.erase(it);
        // Once off the list, the request can't be picked up by a dispatcher or a purge, so it can
        // be completed without the lock.
        request->waitingIn = nullptr;
    }
    RequestCompleteWithInformation(request, kCancelled, 0);
}

// ---- requests ----

Request::~Request()
{
    if (file != nullptr)
        ObjectDereference(file);
}

RequestType RequestGetType(Request *request)
{
    return request->type;
}

FileObject *RequestGetFileObject(Request *request)
{
    return request == nullptr ? nullptr : request->file;
}

bool RequestIsFromOwner(Request *request)
{
    return request != nullptr && request->owner;
}

// Returns a pointer into the request, valid while the request lives. An empty input is refused
// even with a minimum of 0, and the outputs are then null and 0.
Status RequestRetrieveInputBuffer(Request *request, size_t minimum, void **buffer, size_t *length)
{
    if (request == nullptr || buffer == nullptr)
        return kInvalidParameter;
    *buffer = nullptr;
    if (length != nullptr)
        *length = 0;
    size_t n;
    uint8_t *data;
    if (request->type == RequestType::Write) {
        n = request->in.size();
        data = request->in.data();
    } else if (request->type == RequestType::DeviceControl && !request->neither) {
        n = request->inLength;
        // A device control has one buffer for both directions: the input lies at the start of out.
        // Writing the output overwrites it, so a handler should read what it needs first.
        data = request->out.data();
    } else {
        return kInvalidDeviceRequest;
    }
    if (n == 0 || n < minimum)
        return kBufferTooSmall;
    *buffer = data;
    if (length != nullptr)
        *length = n;
    return kSuccess;
}

Status RequestRetrieveOutputBuffer(Request *request, size_t minimum, void **buffer, size_t *length)
{
    if (request == nullptr || buffer == nullptr)
        return kInvalidParameter;
    *buffer = nullptr;
    if (length != nullptr)
        *length = 0;
    if (request->type != RequestType::Read &&
        !(request->type == RequestType::DeviceControl && !request->neither))
        return kInvalidDeviceRequest;
    size_t n = request->outLength;
    if (n == 0 || n < minimum)
        return kBufferTooSmall;
    // Growing may move the buffer. With 16 bytes held and an outLength of 64, an input pointer
    // fetched earlier is no longer valid afterwards.
    if (request->out.size() < n)
        request->out.resize(n);
    *buffer = request->out.data();
    if (length != nullptr)
        *length = n;
    return kSuccess;
}

// Ends a request once: the first call wins, and the others are logged and ignored. It drops a
// reference to the request, so the caller must not use it afterwards. For a sequential queue the
// next handler may run inside this call, so the caller must not hold a lock which that handler
// takes.
void RequestCompleteWithInformation(Request *request, Status status, size_t information)
{
    if (request == nullptr)
        return;
    Queue *owner;
    {
        std::lock_guard<std::mutex> g(gIoLock);
        if (request->completed) {
            DbgPrint(1, "hdf: request %p completed twice (0x%08X)\n", (void *)request, status);
            return;
        }
        request->completed = true;
        request->status = status;
        request->information = information;
        // The queue pointer is kept along with its reference, which has to last until the next
        // request has been started below.
        owner = request->ownedBy;
        request->ownedBy = nullptr;
        if (owner != nullptr)
            owner->owned--;
        Queue *w = request->waitingIn;
        if (w != nullptr) {
            auto it = std::find(w->waiting.begin(), w->waiting.end(), request);
            if (it != w->waiting.end())
                w->waiting.erase(it);
            request->waitingIn = nullptr;
        }
    }
    // A create request has a thread waiting on doneCv, so it is woken instead of being sent a
    // response. The flag is set under doneLock so that the wake-up can't fall between the waiter's
    // test and its sleep.
    if (request->type == RequestType::Create) {
        std::lock_guard<std::mutex> g(request->doneLock);
        request->createDone = true;
        request->doneCv.notify_all();
    } else if (request->conn) {
        PostResponse(request->conn.get(), request);
    }
    if (owner != nullptr) {
        if (owner->config.dispatch == DispatchType::Sequential)
            RunSequential(owner);
        ObjectDereference(owner);
    }
    ObjectDereference(request);
}

void RequestComplete(Request *request, Status status)
{
    RequestCompleteWithInformation(request, status, 0);
}

// ---- file objects ----

void FileObject::FinalRelease()
{
    if (opened && device != nullptr && device->init.fileConfig.EvtFileClose != nullptr)
        device->init.fileConfig.EvtFileClose(this);
    // If ObjectDelete has been here already, children and cleanup are done and must not be done
    // twice.
    if (!deleted.exchange(true)) {
        std::vector<Object *> kids;
        {
            std::lock_guard<std::mutex> g(childLock);
            kids.swap(children);
        }
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            (*it)->parent = nullptr;
            ObjectDelete(*it);
        }
        if (evtCleanup != nullptr)
            evtCleanup(this);
        DetachFromParent(this);
    }
    // Counted down after all callbacks, so a count of zero means that no driver code is still at
    // work on an opened file.
    if (opened && device != nullptr && device->platform != nullptr)
        device->platform->openFiles--;
    delete this;
}

const char *FileObjectGetFileName(FileObject *file)
{
    return file == nullptr ? "" : file->name.c_str();
}

Device *FileObjectGetDevice(FileObject *file)
{
    return file == nullptr ? nullptr : file->device;
}

// ---- interrupts ----

Interrupt::~Interrupt()
{
    // The deferred procedure has to be over before the members it uses are destroyed.
    StopInterrupt(this);
    if (device != nullptr) {
        std::lock_guard<std::mutex> g(gIoLock);
        auto it = std::find(device->interrupts.begin(), device->interrupts.end(), this);
        if (it != device->interrupts.end())
            device->interrupts.erase(it);
    }
}

void StopInterrupt(Interrupt *interrupt)
{
    BurstFlush(); // it may wait for the deferred procedure
    std::unique_lock<std::mutex> lk(interrupt->dpcLock);
    // Keeps deferred procedures queued later from running, and ends the loop in
    // InterruptQueueDpcForIsr after its current round.
    interrupt->stop = true;
    // a deferred procedure under way in another thread ends first (one calling this from inside
    // its own deferred procedure does not wait for itself)
    if (interrupt->dpcRunning && interrupt->dpcThreadId != std::this_thread::get_id())
        interrupt->dpcCv.wait(lk, [interrupt] { return !interrupt->dpcRunning; });
}

Status InterruptCreate(Device *device, const InterruptConfig &config,
                       const ObjectAttributes &attributes, Interrupt **interrupt)
{
    if (device == nullptr || interrupt == nullptr || config.EvtInterruptIsr == nullptr)
        return kInvalidParameter;
    Interrupt *i = new Interrupt;
    if (!i->SetupContext(attributes)) {
        delete i;
        return kInsufficientResources;
    }
    // Set after SetupContext has succeeded. On failure the destructor finds no device and leaves
    // the list of interrupts alone.
    i->device = device;
    i->config = config;
    AttachToParent(i, device);
    {
        std::lock_guard<std::mutex> g(gIoLock);
        device->interrupts.push_back(i);
    }
    *interrupt = i;
    return kSuccess;
}

// The deferred procedure runs as soon as the service routine returns, in the thread that took the
// interrupt (no hand-off to another thread on the way to the device thread); one queued while it
// runs makes it run once more, never two at a time.
bool InterruptQueueDpcForIsr(Interrupt *interrupt)
{
    if (interrupt == nullptr)
        return false;
    std::unique_lock<std::mutex> lk(interrupt->dpcLock);
    if (interrupt->dpcQueued)
        return false;
    interrupt->dpcQueued = true;
    if (interrupt->dpcRunning || interrupt->stop)
        return true;
    interrupt->dpcRunning = true;
    interrupt->dpcThreadId = std::this_thread::get_id();
    while (interrupt->dpcQueued && !interrupt->stop) {
        // Cleared before the call, so a request made during the run is kept for another round.
        interrupt->dpcQueued = false;
        lk.unlock();
        if (interrupt->config.EvtInterruptDpc != nullptr)
            interrupt->config.EvtInterruptDpc(interrupt, interrupt->device);
        lk.lock();
    }
    interrupt->dpcRunning = false;
    interrupt->dpcCv.notify_all();
    return true;
}

Device *InterruptGetDevice(Interrupt *interrupt)
{
    return interrupt == nullptr ? nullptr : interrupt->device;
}

// Returns a copy, so that the callers can run driver callbacks without gIoLock. A null device
// gives an empty list.
static std::vector<Interrupt *> InterruptsOf(Device *device)
{
    std::lock_guard<std::mutex> g(gIoLock);
    return device == nullptr ? std::vector<Interrupt *>{} : device->interrupts;
}

// isrLock keeps the service routine of one interrupt from running in two threads. Several raises
// before connection leave a single pendingLine, so they are served by one call.
void RaiseInterrupt(Device *device)
{
    for (Interrupt *i : InterruptsOf(device)) {
        std::lock_guard<std::mutex> g(i->isrLock);
        if (!i->connected)
            i->pendingLine = true; // served once the interrupt is connected
        else
            i->config.EvtInterruptIsr(i, 0);
    }
}

void ConnectInterrupts(Device *device)
{
    for (Interrupt *i : InterruptsOf(device)) {
        // Enabled before connected is set, so no service routine runs until the driver has
        // finished its own setup.
        if (i->config.EvtInterruptEnable != nullptr)
            i->config.EvtInterruptEnable(i, device);
        std::lock_guard<std::mutex> g(i->isrLock);
        i->connected = true;
        if (i->pendingLine) {
            i->pendingLine = false;
            i->config.EvtInterruptIsr(i, 0);
        }
    }
}

void DisconnectInterrupts(Device *device)
{
    for (Interrupt *i : InterruptsOf(device)) {
        {
            // Taking isrLock waits for a service routine under way. Later raises are kept in
            // pendingLine, so the disable callback runs with no service routine active through
            // RaiseInterrupt.
            std::lock_guard<std::mutex> g(i->isrLock);
            if (!i->connected)
                continue;
            i->connected = false;
        }
        if (i->config.EvtInterruptDisable != nullptr)
            i->config.EvtInterruptDisable(i, device);
    }
}

} // namespace hdf
