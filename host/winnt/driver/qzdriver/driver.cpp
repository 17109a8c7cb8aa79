// Driver, device and hardware mapping: the device of one board, its context, its board family,
// its board number, its memory windows and the power transitions.

#include <cstdarg>
#include "plat/be.h"
#include <cstdio>
#include <cstring>

#include "qzdriver.h"

namespace {

// Takes one board's device from creation to removal. DriverEntry registers the add callback, which
// creates the device and its context, reads the board's ids, and sets up the queues, the interrupt
// and the device thread. Preparing the hardware then maps the memory windows and sets up the link
// control, and the power callbacks have the device thread reset the board or stop the link. All of
// them share the QZDEVCTX: the subsystem id read at add time decides which windows are mapped, and
// the board type derived from it picks the family operations.
const hdf::Guid kQzInterfaceGuid = {0xF3602CA6, 0xD800, 0x4620,
                                    {0xB6, 0x1F, 0x46, 0x33, 0x53, 0x6B, 0x39, 0x90}};

// Ends the thread before the link control goes, because the thread's loop calls the family
// operations until it terminates.
void QzDrvEvtDeviceCleanup(hdf::Object *object)
{
    QZDEVCTX *dev = QzGetDevCtx(object);
    if (dev == nullptr)
        return;
    QzDrvTrace(4, QZTRC_DRIVER, "device cleanup: stopping the device thread\n");
    // A null impl means the thread was never started, and waiting for evTerminated would then
    // hang. The thread frees waitBlocks itself before it sets that event.
    if (dev->devThread.impl != nullptr) {
        hdf::EventSet(&dev->evTerminate, 0);
        hdf::WaitForSingleObject(&dev->evTerminated, hdf::kInfinite);
        hdf::ThreadClose(&dev->devThread);
    }
    // Either family's control block may hang on this pointer, so ctlid decides which terminate
    // function runs. The block is freed here afterwards in both cases.
    if (dev->linkCtl != nullptr) {
        QZWDLE_CTL *ctl = static_cast<QZWDLE_CTL *>(dev->linkCtl);
        if (ctl->ctlid == QZWD_CTLID)
            wdTermCtl(ctl);
        else
            QzK7TermCtl(dev);
        hdf::PoolFreeWithTag(ctl, QZ_TAG_LINKCTL);
        dev->linkCtl = nullptr;
    }
}

// Where a memory resource of this length goes for the board's subsystem id; -1: not ours.
int MapSlot(uint16_t subsystemId, uint32_t length)
{
    // Length alone picks the slot, so the windows of one family must differ in length. The K7
    // boards have no QZMAP_WINDOW slot.
    if (subsystemId == QZ_SUBSYS_K9 || subsystemId == QZ_SUBSYS_K11) {
        if (length == QZ_LEN_MPC8568E)
            return QZMAP_REGS;
        if (length == QZ_LEN_CPLD)
            return QZMAP_CPLD;
        if (length == QZ_LEN_QZWINDOW)
            return QZMAP_WINDOW;
    } else if (subsystemId == QZ_SUBSYS_K7A || subsystemId == QZ_SUBSYS_K7B) {
        if (length == QZ_LEN_CSR2155X)
            return QZMAP_REGS;
        if (length == QZ_LEN_QZPCIMEM)
            return QZMAP_CPLD;
    }
    return -1;
}

// Works on a half-filled map and may run twice: empty slots are skipped, and each slot is cleared
// once it is unmapped.
void UnmapAll(QZDEVCTX *dev)
{
    for (int i = 0; i < QZMAP_COUNT; i++) {
        if (dev->map[i] != nullptr)
            hdf::MmUnmapIoSpace(dev->map[i], dev->mapLength[i]);
        dev->map[i] = nullptr;
        dev->mapLength[i] = 0;
    }
}

} // namespace

void QzDrvTrace(int level, uint32_t component, const char *format, ...)
{
    // A higher level is more detailed: with the trace level at 2, a message of level 4 is dropped
    // and one of level 2 is printed.
    if (level > hdf::TraceLevel())
        return;
    char line[400];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 399 characters and still terminated.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    hdf::DbgPrint(level, "qzdriver: %s", line);
}

extern "C" hdf::Status DriverEntry(hdf::DriverObject *object)
{
    hdf::DriverConfig config;
    config.EvtDriverDeviceAdd = QzDrvEvtDeviceAdd;
    hdf::Driver *driver = nullptr;
    hdf::Status status = hdf::DriverCreate(object, config, &driver);
    if (!hdf::Succeeded(status))
        QzDrvTrace(2, QZTRC_DRIVER, "WdfDriverCreate failed with status 0x%08X\n", status);
    return status;
}

hdf::Status QzDrvEvtDeviceAdd(hdf::Driver *driver, hdf::DeviceInit *init)
{
    QzDrvTrace(4, QZTRC_DRIVER, "QzDrvEvtDeviceAdd\n");
    // Everything set on init has to be in place before DeviceCreate, which takes it over.
    hdf::DeviceInitSetIoType(init, hdf::IoType::Direct);

    hdf::PnpPowerEventCallbacks pnp;
    pnp.EvtDeviceD0Entry = QzDrvEvtDeviceD0Entry;
    pnp.EvtDeviceD0Exit = QzDrvEvtDeviceD0Exit;
    pnp.EvtDevicePrepareHardware = QzDrvEvtDevicePrepareHardware;
    pnp.EvtDeviceReleaseHardware = QzDrvEvtDeviceReleaseHardware;
    hdf::DeviceInitSetPnpPowerEventCallbacks(init, pnp);

    hdf::FileObjectConfig files;
    files.EvtDeviceFileCreate = QzDrvDeviceFileCreate;
    files.EvtFileCleanup = QzDrvDeviceFileCleanup;
    files.EvtFileClose = QzDrvDeviceFileClose;
    hdf::ObjectAttributes fileAttributes;
    // Each file object carries its own channel context; the device thread gets from a file to its
    // channel through it.
    fileAttributes.context = QZCHANNELCTX_ContextType();
    hdf::DeviceInitSetFileObjectConfig(init, files, fileAttributes);

    hdf::ObjectAttributes attributes;
    attributes.context = QZDEVCTX_ContextType();
    attributes.EvtCleanupCallback = QzDrvEvtDeviceCleanup;
    hdf::Device *device = nullptr;
    hdf::Status status = hdf::DeviceCreate(&init, attributes, &device);
    if (!hdf::Succeeded(status)) {
        QzDrvTrace(2, QZTRC_DRIVER, "WdfDeviceInitialize failed 0x%08X\n", status);
        return status;
    }
    QZDEVCTX *dev = QzGetDevCtx(device);
    // Set before the software resources, which create the queues and the interrupt on dev->device.
    dev->device = device;

    status = QzDrvAllocateSoftwareResources(dev);
    if (!hdf::Succeeded(status)) {
        QzDrvTrace(2, QZTRC_DRIVER, "QzAllocateSoftwareResources failed: 0x%08X\n", status);
        return status;
    }

    // Published after the queues, interrupt and thread exist, so a failure in any of them leaves
    // no interface behind.
    status = hdf::DeviceCreateDeviceInterface(device, kQzInterfaceGuid, nullptr);
    if (!hdf::Succeeded(status)) {
        QzDrvTrace(2, QZTRC_DRIVER, "WdfDeviceCreateDeviceInterface failed 0x%08X\n", status);
        return status;
    }
    char name[256];
    // The name is only traced; failing to get it does not change the status returned.
    if (hdf::Succeeded(hdf::DeviceRetrieveDeviceInterfaceString(device, kQzInterfaceGuid, nullptr,
                                                               name, sizeof name)))
        QzDrvTrace(4, QZTRC_DRIVER, "InterfaceName: %s\n", name);
    return status;
}

// The order matters: events and locks come before the thread that uses them, and the bus interface
// before the configuration space read through it. The first failure ends the setup with its
// status.
hdf::Status QzDrvAllocateSoftwareResources(QZDEVCTX *dev)
{
    // Synchronization events reset themselves when they release a waiter, so each request and done
    // pair can be used again without clearing.
    hdf::Event *sync[] = {&dev->evInterrupt, &dev->evResetReq, &dev->evResetDone,
                          &dev->evTerminate, &dev->evTerminated, &dev->evNmiReq,
                          &dev->evNmiDone,   &dev->evStopReq,   &dev->evStopDone};
    for (hdf::Event *e : sync)
        hdf::EventInit(e, hdf::EventType::Synchronization, false);
    // fileLock guards the file table, requestLock lets one caller at a time use the request and
    // done events, and rxLock keeps the DPC and the device thread from taking the ring together.
    hdf::FastMutexInit(&dev->fileLock);
    hdf::FastMutexInit(&dev->requestLock);
    hdf::FastMutexInit(&dev->rxLock);
    QzDrvInitOsapi(dev);

    // The device thread waits on more objects than the kernel's built-in wait blocks cover, so it
    // needs its own, one per event, in nonpaged memory.
    dev->waitBlocks = static_cast<hdf::WaitBlock *>(hdf::PoolAllocateWithTag(
        hdf::PoolType::NonPaged, QZEV_WAITED * sizeof(hdf::WaitBlock), QZ_TAG_WAITBLOCKS));
    if (dev->waitBlocks == nullptr)
        return hdf::kInsufficientResources;

    hdf::Status status = hdf::FdoQueryForInterface(dev->device, hdf::kGuidBusInterfaceStandard,
                                                   &dev->busInterface,
                                                   sizeof(hdf::BusInterfaceStandard), 1);
    if (!hdf::Succeeded(status))
        return status;
    status = QzGetDeviceInformation(dev);
    if (!hdf::Succeeded(status))
        return status;

    uint32_t value = 0;
    // Only the low 16 bits are kept: a stored 0x10002 gives board number 2. A missing value gives
    // 0. The BOARD READY answer sends this number to the board.
    dev->boardNumber = QzDrvReadRegistryValue(dev, "HlkCp", &value) ? (uint16_t)value : 0;
    // The default applies only when the value cannot be read; a stored 0 is taken as 0.
    dev->nmiWaitMs = QzDrvReadRegistryValue(dev, "NmiWaitMs", &value) ? value
                                                                      : QZ_NMI_WAIT_MS_DEFAULT;

    struct {
        hdf::Queue **queue;
        hdf::RequestType type;
    } queues[] = {{&dev->writeQueue, hdf::RequestType::Write},
                  {&dev->readQueue, hdf::RequestType::Read},
                  {&dev->controlQueue, hdf::RequestType::DeviceControl}};
    // A sequential queue hands out its next request only after the current one is completed or
    // passed on. With a queue per type, a waiting read does not hold up writes or control codes.
    for (auto &q : queues) {
        hdf::QueueConfig config;
        config.dispatch = hdf::DispatchType::Sequential;
        if (q.type == hdf::RequestType::Write)
            config.EvtIoWrite = QzDrvEvtIoWrite;
        else if (q.type == hdf::RequestType::Read)
            config.EvtIoRead = QzDrvEvtIoRead;
        else
            config.EvtIoDeviceControl = QzDrvEvtIoDeviceControl;
        status = hdf::IoQueueCreate(dev->device, config, hdf::ObjectAttributes(), q.queue);
        if (!hdf::Succeeded(status))
            return status;
        status = hdf::DeviceConfigureRequestDispatching(dev->device, *q.queue, q.type);
        if (!hdf::Succeeded(status))
            return status;
    }

    hdf::InterruptConfig interrupt;
    interrupt.EvtInterruptIsr = QzEvtInterruptIsr;
    interrupt.EvtInterruptDpc = QzDrvEvtInterruptDpc;
    interrupt.EvtInterruptEnable = QzDrvEvtInterruptEnable;
    interrupt.EvtInterruptDisable = QzDrvEvtInterruptDisable;
    status = hdf::InterruptCreate(dev->device, interrupt, hdf::ObjectAttributes(), &dev->interrupt);
    if (!hdf::Succeeded(status)) {
        QzDrvTrace(2, QZTRC_DRIVER, "WdfInterruptCreate failed: 0x%08X\n", status);
        return status;
    }
    // Last, because the thread starts at once and uses the events, waitBlocks and boardType set
    // above.
    return hdf::ThreadCreate(&dev->devThread, QzDrvDevThread, dev);
}

hdf::Status QzGetDeviceInformation(QZDEVCTX *dev)
{
    uint8_t config[256];
    uint32_t n = dev->busInterface.GetBusData == nullptr
                     ? 0
                     : dev->busInterface.GetBusData(dev->busInterface.Context,
                                                    hdf::kPciWhichSpaceConfig, config, 0,
                                                    sizeof config);
    // A short read is refused as a whole, as is a missing GetBusData, which counts as 0 bytes.
    if (n != sizeof config) {
        QzDrvTrace(2, QZTRC_DRIVER, "GetBusData(sizeof(PCI_COMMON_CONFIG)) failed =%d\n", (int)n);
        return hdf::kInvalidDeviceRequest;
    }
    // Configuration space is little-endian: bytes 34 12 at 0x2E give subsystem id 0x1234. That id,
    // not the device id, decides the board type.
    dev->vendorId = le_get16(config + 0x00);
    dev->deviceId = le_get16(config + 0x02);
    dev->revisionId = config[0x08];
    dev->subVendorId = le_get16(config + 0x2C);
    dev->subsystemId = le_get16(config + 0x2E);
    dev->reservedId = 0;
    dev->boardType = QzBoardTypeFromSubsystem(dev->subsystemId);

    uint32_t value = 0;
    if (hdf::Succeeded(hdf::DeviceQueryProperty(dev->device, hdf::DeviceProperty::BusNumber, &value)))
        dev->busNumber = (uint16_t)value;
    // The upper half of a PCI address is the device number, the lower half the function:
    // 0x00030000 is device 3, function 0.
    if (hdf::Succeeded(hdf::DeviceQueryProperty(dev->device, hdf::DeviceProperty::Address, &value)))
        dev->deviceNumber = (uint16_t)(value >> 16);
    return hdf::kSuccess;
}

// False covers both a key that does not open and a value that cannot be read; callers then use
// their default instead of *value.
bool QzDrvReadRegistryValue(QZDEVCTX *dev, const char *name, uint32_t *value)
{
    hdf::Key *key = nullptr;
    if (!hdf::Succeeded(hdf::DeviceOpenRegistryKey(dev->device, &key)))
        return false;
    bool ok = hdf::Succeeded(hdf::RegistryQueryULong(key, name, value));
    hdf::RegistryClose(key);
    return ok;
}

// False means the key did not open or the value was not stored. The key is closed either way once
// it was opened.
bool QzDrvWriteRegistryValue(QZDEVCTX *dev, const char *name, uint32_t value)
{
    hdf::Key *key = nullptr;
    if (!hdf::Succeeded(hdf::DeviceOpenRegistryKey(dev->device, &key)))
        return false;
    bool ok = hdf::Succeeded(hdf::RegistryAssignULong(key, name, value));
    hdf::RegistryClose(key);
    return ok;
}

hdf::Status QzDrvEvtDevicePrepareHardware(hdf::Device *device, const hdf::ResourceList *raw,
                                          const hdf::ResourceList *translated)
{
    QZDEVCTX *dev = QzGetDevCtx(device);
    uint16_t subsystem = dev->subsystemId;
    bool k9 = subsystem == QZ_SUBSYS_K9 || subsystem == QZ_SUBSYS_K11;
    bool k7 = subsystem == QZ_SUBSYS_K7A || subsystem == QZ_SUBSYS_K7B;
    // Returns success, so the device still starts, but with no window mapped and initControl not
    // called.
    if (!k9 && !k7) {
        QzDrvTrace(2, QZTRC_DRIVER, "subsystem id 0x%04X: no board family, nothing mapped\n",
                   subsystem);
        return hdf::kSuccess;
    }
    uint32_t count = hdf::ResourceListGetCount(translated);
    for (uint32_t i = 0; i < count; i++) {
        const hdf::ResourceDescriptor *d = hdf::ResourceListGetDescriptor(translated, i);
        if (d == nullptr) {
            UnmapAll(dev);
            return hdf::kResourceTypeNotFound;
        }
        switch (d->type) {
        case hdf::ResourceType::Memory: {
            int slot = MapSlot(subsystem, d->length);
            // This break leaves the switch, not the loop. A second resource of a length already
            // mapped is passed over, and the first keeps the slot.
            if (slot < 0 || dev->map[slot] != nullptr)
                break; // not one of ours
            void *p = hdf::MmMapIoSpace(d->start, d->length);
            if (p == nullptr) {
                UnmapAll(dev);
                return hdf::kResourceTypeNotFound;
            }
            // Address and length are recorded together because UnmapAll needs both.
            dev->map[slot] = static_cast<uint8_t *>(p);
            dev->mapLength[slot] = d->length;
            break;
        }
        case hdf::ResourceType::Port:
            QzDrvTrace(5, QZTRC_DRIVER, "I/O mapped CSR: (%llx) Length: (%u)\n",
                       (unsigned long long)d->start, d->length);
            break;
        case hdf::ResourceType::Interrupt:
            QzDrvTrace(5, QZTRC_DRIVER, "Interrupt level: 0x%0x, Vector: 0x%0x\n", d->level,
                       d->vector);
            break;
        default:
            QzDrvTrace(5, QZTRC_DRIVER, "Unhandled resource type (0x%x)\n", d->rawType);
            break;
        }
    }
    // The check relies on a family's required slots being numbered from 0 without gaps. One
    // missing window undoes the others and fails the start.
    int needed = k9 ? 3 : 2;
    for (int i = 0; i < needed; i++) {
        if (dev->map[i] == nullptr) {
            QzDrvTrace(2, QZTRC_DRIVER, "memory window %d missing\n", i);
            UnmapAll(dev);
            return hdf::kResourceTypeNotFound;
        }
    }
    // Runs only once all windows are mapped. A failure is traced but does not fail the start.
    uint32_t code = QzFamilyOf(dev->boardType)->initControl(dev);
    if (code != 0)
        QzDrvTrace(2, QZTRC_DRIVER, "init control failed 0x%08X\n", code);
    return hdf::kSuccess;
}

// Called after D0 exit, when the device thread has already stopped the link. The link control
// stays until device cleanup.
hdf::Status QzDrvEvtDeviceReleaseHardware(hdf::Device *device, const hdf::ResourceList *translated)
{
    QZDEVCTX *dev = QzGetDevCtx(device);
    UnmapAll(dev);
    return hdf::kSuccess;
}

// Blocks until the device thread has finished the reset. A failed reset is only traced, and the
// device still enters D0.
hdf::Status QzDrvEvtDeviceD0Entry(hdf::Device *device, hdf::PowerState previous)
{
    QZDEVCTX *dev = QzGetDevCtx(device);
    QzDrvTrace(4, QZTRC_DRIVER, "D0 entry\n");
    // The reset runs in the device thread, so that it never overlaps with a control code's.
    uint32_t code = QzDrvDevThreadRequest(dev, QZEV_RESET_REQ);
    if (code == QZFAM_NO_FAMILY)
        dev->devState = QZ_STATE_BOARD; // a family's reset sets it itself
    else if (code != 0)
        QzDrvTrace(2, QZTRC_DRIVER, "board reset at D0 entry failed 0x%08X\n", code);
    return hdf::kSuccess;
}

hdf::Status QzDrvEvtDeviceD0Exit(hdf::Device *device, hdf::PowerState target)
{
    QZDEVCTX *dev = QzGetDevCtx(device);
    QzDrvTrace(4, QZTRC_DRIVER, "D0 exit\n");
    // The board has gone (or the device is removed): stop the link and complete every write it
    // still held, instead of leaving them waiting for a board that will not answer.
    QzDrvDevThreadRequest(dev, QZEV_STOP_REQ);
    // Every exit stops the link; only the final one, at removal, goes on to QzShutdown.
    if (target == hdf::PowerState::D3Final)
        QzShutdown(dev);
    return hdf::kSuccess;
}

void QzShutdown(QZDEVCTX *dev)
{
}

// Counts an event for the device and, where one is known, for the channel. Pass a null chan when
// the event belongs to no channel.
void QzCount(QZDEVCTX *dev, QZCHANNELCTX *chan, unsigned word)
{
    QzStatInc(&dev->stats, word);
    if (chan != nullptr)
        QzStatInc(&chan->stats, word);
}

// Takes back one QzCount; pass the same chan and word, or the device and channel counts drift
// apart.
void QzUncount(QZDEVCTX *dev, QZCHANNELCTX *chan, unsigned word)
{
    QzStatDec(&dev->stats, word);
    if (chan != nullptr)
        QzStatDec(&chan->stats, word);
}

// Overwrites instead of adding: the device keeps the latest value from whichever channel recorded
// it, while each channel keeps its own.
void QzRecord(QZDEVCTX *dev, QZCHANNELCTX *chan, unsigned word, uint32_t value)
{
    QzStatSet(&dev->stats, word, value);
    if (chan != nullptr)
        QzStatSet(&chan->stats, word, value);
}
