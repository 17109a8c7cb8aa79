// Board families: the operations the driver reaches the board through. The families k9, k10 and
// k11 use the work-descriptor link over the host window, the doorbell in the processor's
// registers and the CPLD; a device of no known family answers every operation with
// QZFAM_NO_FAMILY. The older family k7 has its own message layer (family_k7.cpp).

#include <cstdio>
#include <cstring>

#include "plat/hostwin.h"
#include "qzdriver.h"

namespace {

// ---- the host end's operating-system services for the link ----

struct QzOsMutex {
    char name[32];
    uint32_t id;
    hdf::FastMutex mutex;
};

void *OsCreateMutex(void *osctx, const char *name, uint32_t id, uint32_t options)
{
    QzOsMutex *m = static_cast<QzOsMutex *>(
        hdf::PoolAllocateWithTag(hdf::PoolType::NonPaged, sizeof(QzOsMutex), QZ_TAG_OSAPI));
    if (m == nullptr)
        return nullptr;
    memset(m, 0, sizeof(*m));
    if (name != nullptr)
        strncpy(m->name, name, sizeof(m->name) - 1);
    m->id = id;
    hdf::FastMutexInit(&m->mutex);
    return m;
}

uint32_t OsLockMutex(void *osctx, void *handle, uint32_t tag)
{
    hdf::FastMutexAcquire(&static_cast<QzOsMutex *>(handle)->mutex);
    return 0;
}

uint32_t OsUnlockMutex(void *osctx, void *handle)
{
    hdf::FastMutexRelease(&static_cast<QzOsMutex *>(handle)->mutex);
    return 0;
}

void OsDestroyMutex(void *osctx, void *handle)
{
    hdf::PoolFreeWithTag(handle, QZ_TAG_OSAPI);
}

void OsConfigMutex(void *osctx, void *handle, uint32_t id, uint32_t traceParam, uint32_t traceMask)
{
}

void OsCopyToIO(void *osctx, const void *source, void *destination, uint32_t length)
{
    memcpy(destination, source, length);
}

void OsPrintf(void *osctx, const char *format, va_list args)
{
    if (hdf::TraceLevel() < 5)
        return;
    char line[256];
    vsnprintf(line, sizeof line, format, args);
    QzDrvTrace(5, QZTRC_LINK, "%s\n", line);
}

// A refusal the link answered itself: ring the board so that it sees the answer.
void OsSignalPeer(void *osctx)
{
    QZDEVCTX *dev = static_cast<QZDEVCTX *>(osctx);
    if (dev->map[QZMAP_REGS] != nullptr)
        hdf::WriteRegisterU32(dev->map[QZMAP_REGS] + QZ_REG_MSIIR, QZ_MSIIR_DOORBELL);
}

QZWDLE_CTL *Ctl(QZDEVCTX *dev)
{
    return static_cast<QZWDLE_CTL *>(dev->linkCtl);
}

// The window's wake-up flags (plat/hostwin.h), where the whole window is mapped.
uint8_t *AwakeWindow(QZDEVCTX *dev)
{
    return dev->mapLength[QZMAP_WINDOW] >= HOSTWIN_SIZE ? dev->map[QZMAP_WINDOW] : nullptr;
}

// After an entry is published: a board whose link service is taking the ring sees it before it
// sleeps, and needs no doorbell.
void Doorbell(QZDEVCTX *dev)
{
    if (hostwin_awake_get(AwakeWindow(dev), HOSTWIN_AWAKE_BOARD) != 0)
        return;
    hdf::WriteRegisterU32(dev->map[QZMAP_REGS] + QZ_REG_MSIIR, QZ_MSIIR_DOORBELL);
}

// An acknowledgement: the board needs it soon, not at once (hdf.h, WriteRegisterU32Soon). In a
// round trip the next message's doorbell brings it, and the board wakes once for both.
void DoorbellSoon(QZDEVCTX *dev)
{
    if (hostwin_awake_get(AwakeWindow(dev), HOSTWIN_AWAKE_BOARD) != 0)
        return;
    hdf::WriteRegisterU32Soon(dev->map[QZMAP_REGS] + QZ_REG_MSIIR, QZ_MSIIR_DOORBELL);
}

// ---- k9, k10, k11 ----

uint32_t WdInitControl(QZDEVCTX *dev)
{
    if (dev->map[QZMAP_WINDOW] == nullptr)
        return QZFAM_NO_FAMILY;
    if (dev->linkCtl == nullptr) {
        void *block = hdf::PoolAllocateWithTag(hdf::PoolType::NonPaged, sizeof(QZWDLE_CTL),
                                               QZ_TAG_LINKCTL);
        if (block == nullptr)
            return QZWD_NO_MUTEX;
        memset(block, 0, sizeof(QZWDLE_CTL));
        dev->linkCtl = block;
    }
    hostwin_awake_set(AwakeWindow(dev), HOSTWIN_AWAKE_HOST, 0);
    return wdInitCtl(Ctl(dev), dev->map[QZMAP_WINDOW], QZWD_HOST, &dev->osapi);
}

uint32_t WdEnable(QZDEVCTX *dev) { return wdEnable(Ctl(dev)); }
uint32_t WdDisable(QZDEVCTX *dev) { return wdDisable(Ctl(dev)); }
uint32_t WdHasWork(QZDEVCTX *dev) { return wdHasWork(Ctl(dev)); }
uint32_t WdReceive(QZDEVCTX *dev, QZWD_RXTXD *out) { return wdReceive(Ctl(dev), out); }

uint32_t WdTransmit(QZDEVCTX *dev, const QZWD_RXTXD *request)
{
    uint32_t code = wdTransmit(Ctl(dev), request);
    if (code == 0) {
        hdf::TraceHop(HOSTWIN_HOP_DESCRIPTOR, hdf::TraceTag(request->data, request->dataLen));
        Doorbell(dev);
    }
    return code;
}

uint32_t WdAcknowledge(QZDEVCTX *dev, uint32_t key, uint32_t ccode)
{
    uint32_t code = wdAcknowledge(Ctl(dev), key, ccode);
    if (code == 0)
        DoorbellSoon(dev);
    return code;
}

uint32_t WdCancelTx(QZDEVCTX *dev, uint32_t channel, QZWD_RXTXD *out)
{
    return wdCancelTx(Ctl(dev), channel, out);
}

uint32_t WdKeyCurrent(QZDEVCTX *dev, uint32_t key)
{
    QZWDLE_CTL *ctl = Ctl(dev);
    return ctl != nullptr && (key >> 16) == __atomic_load_n(&ctl->rxStateUnique, __ATOMIC_RELAXED);
}

void WdNothing(QZDEVCTX *dev) {}

void WdClearInt(QZDEVCTX *dev)
{
    (void)hdf::ReadRegisterU32(dev->map[QZMAP_REGS] + QZ_REG_MSIR0);
}

uint32_t WdBoardReset(QZDEVCTX *dev)
{
    uint8_t *cpld = dev->map[QZMAP_CPLD];
    for (int i = 0; i < 4; i++)
        hdf::WriteRegisterU8(cpld + QZ_CPLD_SWHOSTCOMM, QZ_HOSTCOMM_MSI);
    uint8_t reset = hdf::ReadRegisterU8(cpld + QZ_CPLD_MPCRESET);
    hdf::WriteRegisterU8(cpld + QZ_CPLD_MPCRESET, (uint8_t)(reset | QZ_MPCRESET_PULSE));
    for (int i = 0; i < 4; i++)
        hdf::WriteRegisterU8(cpld + QZ_CPLD_SWHOSTCOMM, QZ_HOSTCOMM_MSI);
    uint32_t code = wdInitCtl(Ctl(dev), dev->map[QZMAP_WINDOW], QZWD_HOST, &dev->osapi);
    dev->devState = QZ_STATE_BOARD;
    WdClearInt(dev);
    // A simulated board can start faster than the host end is rebuilt: it is held in reset
    // until here, and the CPLD then tells whether its process came back.
    reset = hdf::ReadRegisterU8(cpld + QZ_CPLD_MPCRESET);
    hdf::WriteRegisterU8(cpld + QZ_CPLD_MPCRESET, (uint8_t)(reset & ~QZ_MPCRESET_PULSE));
    if (code == 0 && (hdf::ReadRegisterU8(cpld + QZ_CPLD_MPCRESET) & QZ_MPCRESET_FAILED) != 0)
        code = hdf::kDeviceNotReady;
    return code;
}

uint32_t WdNmi(QZDEVCTX *dev)
{
    uint32_t code = wdDisable(Ctl(dev));
    hdf::WriteRegisterU32(dev->map[QZMAP_REGS] + QZ_REG_MSIIR, QZ_MSIIR_NMI);
    dev->devState = QZ_STATE_NMI;
    return code;
}

// Raw access: never outside the window, the bound tested without wrap-around.
uint32_t RawCheck(QZDEVCTX *dev, uint32_t windowSize, uint32_t offset, uint32_t length)
{
    if (dev->map[QZMAP_WINDOW] == nullptr)
        return QZFAM_NO_FAMILY;
    if (offset > windowSize || length > windowSize - offset)
        return QZFAM_OUTSIDE;
    if (length == 0)
        return QZFAM_BAD_ARGUMENT;
    return 0;
}

uint32_t WdRawRead(QZDEVCTX *dev, uint32_t offset, void *buffer, uint32_t length)
{
    uint32_t code = RawCheck(dev, QZ_LEN_QZWINDOW, offset, length);
    if (code == 0)
        memcpy(buffer, dev->map[QZMAP_WINDOW] + offset, length);
    return code;
}

uint32_t WdRawWrite(QZDEVCTX *dev, uint32_t offset, const void *buffer, uint32_t length)
{
    uint32_t code = RawCheck(dev, QZ_LEN_QZWINDOW, offset, length);
    if (code == 0)
        memcpy(dev->map[QZMAP_WINDOW] + offset, buffer, length);
    return code;
}

bool ScratchRange(uint32_t first, uint32_t count)
{
    return first <= 7 && count >= 1 && first + count - 1 <= 7;
}

// The scratch registers are the older family's bridge; this family has none to read.
uint32_t WdScrRead(QZDEVCTX *dev, uint32_t first, uint32_t count, uint32_t *values)
{
    if (!ScratchRange(first, count))
        return QZFAM_BAD_ARGUMENT;
    return QZFAM_UNSUPPORTED;
}

uint32_t WdScrWrite(QZDEVCTX *dev, uint32_t first, uint32_t count, const uint32_t *values)
{
    if (first != 7 || count != 1)
        return QZFAM_BAD_ARGUMENT;
    hdf::WriteRegisterU8(dev->map[QZMAP_CPLD] + QZ_CPLD_SWTEST, (uint8_t)values[7]);
    return 0;
}

// ---- no family ----

uint32_t NoneCode(QZDEVCTX *) { return QZFAM_NO_FAMILY; }
uint32_t NoneZero(QZDEVCTX *) { return 0; }
uint32_t NoneRx(QZDEVCTX *, QZWD_RXTXD *) { return QZFAM_NO_FAMILY; }
uint32_t NoneTx(QZDEVCTX *, const QZWD_RXTXD *) { return QZFAM_NO_FAMILY; }
uint32_t NoneAck(QZDEVCTX *, uint32_t, uint32_t) { return QZFAM_NO_FAMILY; }
uint32_t NoneCancel(QZDEVCTX *, uint32_t, QZWD_RXTXD *) { return QZFAM_NO_FAMILY; }
uint32_t NoneKey(QZDEVCTX *, uint32_t) { return 0; }
void NoneVoid(QZDEVCTX *) {}
uint32_t NoneRaw(QZDEVCTX *, uint32_t, void *, uint32_t) { return QZFAM_NO_FAMILY; }
uint32_t NoneRawW(QZDEVCTX *, uint32_t, const void *, uint32_t) { return QZFAM_NO_FAMILY; }
uint32_t NoneScr(QZDEVCTX *, uint32_t, uint32_t, uint32_t *) { return QZFAM_NO_FAMILY; }
uint32_t NoneScrW(QZDEVCTX *, uint32_t, uint32_t, const uint32_t *) { return QZFAM_NO_FAMILY; }

} // namespace

extern const QZFAMILY_OPS QzFamilyWd = {
    "k9/k10/k11", QZ_LEN_QZWINDOW, WdInitControl, WdEnable,   WdDisable,    WdHasWork,
    WdReceive,    WdTransmit,      WdAcknowledge, WdCancelTx, WdKeyCurrent, WdNothing,
    WdNothing,    WdClearInt,      WdBoardReset,  WdNmi,      WdRawRead,    WdRawWrite,
    WdScrRead,    WdScrWrite,
};

extern const QZFAMILY_OPS QzFamilyNone = {
    "none",   0,        NoneCode, NoneCode, NoneCode, NoneZero,   NoneRx,
    NoneTx,   NoneAck,  NoneCancel, NoneKey, NoneVoid, NoneVoid,  NoneVoid,
    NoneCode, NoneCode, NoneRaw,  NoneRawW, NoneScr,  NoneScrW,
};

void QzDrvInitOsapi(QZDEVCTX *dev)
{
    QZWD_OSAPI &os = dev->osapi;
    memset(&os, 0, sizeof(os));
    os.osctx = dev;
    os.osapiCreateMutex = OsCreateMutex;
    os.osapiLockMutex = OsLockMutex;
    os.osapiUnlockMutex = OsUnlockMutex;
    os.osapiDestroyMutex = OsDestroyMutex;
    os.osapiConfigMutex = OsConfigMutex;
    os.osapiCopyToIO = OsCopyToIO;
    os.osapiPrintf = OsPrintf;
    os.osapiSignalPeer = OsSignalPeer;
}

bool QzLinkAwake(QZDEVCTX *dev, uint32_t on)
{
    if (!QzBoardTypeIsLink(dev->boardType) || dev->linkCtl == nullptr)
        return false;
    hostwin_awake_set(AwakeWindow(dev), HOSTWIN_AWAKE_HOST, on);
    return on == 0 && wdHasWork(Ctl(dev)) == QZWD_WORK_READY;
}

bool QzBoardTypeIsLink(uint16_t boardType)
{
    return boardType == QZ_BOARD_K9 || boardType == QZ_BOARD_K9 + 1 ||
           boardType == QZ_BOARD_K9 + 2 || boardType == QZ_BOARD_K10 ||
           boardType == QZ_BOARD_K11;
}

static bool IsK7(uint16_t boardType)
{
    return boardType >= QZ_BOARD_K7 && boardType <= QZ_BOARD_K7 + 3;
}

const QZFAMILY_OPS *QzFamilyOf(uint16_t boardType)
{
    if (QzBoardTypeIsLink(boardType))
        return &QzFamilyWd;
    if (IsK7(boardType))
        return &QzFamilyK7;
    return &QzFamilyNone;
}

uint16_t QzBoardTypeFromSubsystem(uint16_t subsystemId)
{
    switch (subsystemId) {
    case QZ_SUBSYS_K7A:
    case QZ_SUBSYS_K7B:
        return QZ_BOARD_K7;
    case QZ_SUBSYS_K9:
        return QZ_BOARD_K9;
    case QZ_SUBSYS_K11:
        return QZ_BOARD_K11;
    default:
        return 0;
    }
}
