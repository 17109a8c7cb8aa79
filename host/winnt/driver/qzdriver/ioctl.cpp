// Control codes and statistics: state, scratch registers, raw access to the host window, the
// board number, the 128-word statistics blocks, reset, NMI and the device's PCI identity.
//
// Codes that change the board (raw and scratch writes, the board number, reset and NMI) are
// taken only from the daemon's owner; any local user with access to the socket may read.

#include <cstring>

#include "plat/be.h"
#include "plat/hostwin.h"
#include "qzdriver.h"

// Serves the control codes of a board's device, with QzDrvEvtIoDeviceControl picking one handler
// by code. A handler gets its memory through Buffers, works on the shared device context or goes
// through the board family's function table, turns the family's result code into an hdf status and
// completes the request. Codes that change the board pass Owner first. Reset and NMI are handed
// over with QzDrvDevThreadRequest, and NMI then polls the window for the board's sign. Owner and
// Buffers complete the request themselves when they refuse it, so a handler must return at once on
// false.
const char QzDrvStatsNames[QZSTATS_TABLE_ENTRIES][QZSTATS_TABLE_ENTRY] = {
    "WINDRV", "dpc_hits", "dpc_misses", "brd_ready", "get_time",
};

// Must keep the same dimensions as the names table, because Stats copies either one with
// sizeof(QzDrvStatsNames): 65 entries of 40 bytes are 2600, which after the 32-byte request area
// fills the 2632-byte answer exactly. Entries without text are zero. The BOARD READY text has 39
// characters and so just fits with its terminator.
const char QzDrvStatsDescriptions[QZSTATS_TABLE_ENTRIES][QZSTATS_TABLE_ENTRY] = {
    "WINDRV",
    "DPC executed and performed work",
    "DPC executed when no work available",
    "number of BOARD READY messages received",
    "number of GET TIME messages received",
};

namespace {

// Looks the function table up on every call from the current boardType; nothing is cached here.
const QZFAMILY_OPS *Family(QZDEVCTX *dev)
{
    return QzFamilyOf(dev->boardType);
}

// Reset and NMI report what happened.
hdf::Status OutcomeStatus(uint32_t code)
{
    if (code == 0)
        return hdf::kSuccess;
    if (code >= 0xC0000000u)
        return code;
    if (code == QZFAM_NO_FAMILY)
        return hdf::kDeviceNotReady;
    return hdf::kUnsuccessful;
}

// On false the request has already been completed with kAccessDenied. Handlers call this ahead of
// Buffers in a short-circuit test, so a refused request is completed only once and its payload is
// never looked at.
bool Owner(hdf::Request *request)
{
    if (hdf::RequestIsFromOwner(request))
        return true;
    QzDrvTrace(2, QZTRC_IOCTL, "control code refused: not the daemon's owner\n");
    hdf::RequestComplete(request, hdf::kAccessDenied);
    return false;
}

// In and out share one buffer; the request is read first.
bool Buffers(hdf::Request *request, size_t inMin, size_t outMin, uint8_t **in, size_t *inLen,
             uint8_t **out, size_t *outLen)
{
    void *p = nullptr;
    size_t n = 0;
    hdf::Status status = hdf::kSuccess;
    if (in != nullptr) {
        status = hdf::RequestRetrieveInputBuffer(request, inMin, &p, &n);
        *in = static_cast<uint8_t *>(p);
        if (inLen != nullptr)
            *inLen = n;
    }
    // The output side is asked for only if the input side succeeded, so the first failure is the
    // status reported.
    if (hdf::Succeeded(status) && out != nullptr) {
        status = hdf::RequestRetrieveOutputBuffer(request, outMin, &p, &n);
        *out = static_cast<uint8_t *>(p);
        if (outLen != nullptr)
            *outLen = n;
    }
    if (!hdf::Succeeded(status)) {
        hdf::RequestCompleteWithInformation(request, status, 0);
        return false;
    }
    return true;
}

void GetState(QZDEVCTX *dev, hdf::Request *request)
{
    uint8_t *out;
    if (!Buffers(request, 0, 8, nullptr, nullptr, &out, nullptr))
        return;
    // The answer is 8 bytes: the state in bytes 0-3, then a zero word.
    qzWordPut(out, dev->devState);
    qzWordPut(out + QZ_WORD_SIZE, 0);
    hdf::RequestCompleteWithInformation(request, hdf::kSuccess, QZ_STATE_SIZE);
}

void ScratchRead(QZDEVCTX *dev, hdf::Request *request)
{
    uint8_t *in, *out;
    if (!Buffers(request, 36, 36, &in, nullptr, &out, nullptr))
        return;
    // Everything needed is copied out before the answer is written, since both pointers may name
    // the same memory. The layout is first, count, two reserved bytes, then eight words from
    // offset 4: word 2 sits at bytes 12-15, and the last ends at byte 36.
    uint32_t first = in[0], count = in[1];
    uint32_t values[8];
    for (int i = 0; i < 8; i++)
        values[i] = qzWordGet(in + 4 + 4 * i);
    uint32_t code = Family(dev)->scrRead(dev, first, count, values);
    hdf::Status status;
    switch (code) {
    case 0:
        // All eight words go back whatever `count` was. The array was loaded from the request, so
        // a word that scrRead leaves alone returns as the caller sent it.
        for (int i = 0; i < 8; i++)
            qzWordPut(out + 4 + 4 * i, values[i]);
        hdf::RequestCompleteWithInformation(request, hdf::kSuccess, 36);
        return;
    // A bad argument is kInvalidOffset here but kBufferTooSmall in ScratchWrite, so the two
    // switches can't be merged without changing what host programs see.
    case QZFAM_BAD_ARGUMENT:
        status = hdf::kInvalidOffset;
        break;
    case QZFAM_UNSUPPORTED:
        status = hdf::kNotSupported;
        break;
    default:
        status = code;
        break;
    }
    hdf::RequestCompleteWithInformation(request, status, 0);
}

void ScratchWrite(QZDEVCTX *dev, hdf::Request *request)
{
    uint8_t *in, *out;
    if (!Owner(request) || !Buffers(request, 36, 36, &in, nullptr, &out, nullptr))
        return;
    uint32_t first = in[0], count = in[1];
    uint32_t values[8];
    for (int i = 0; i < 8; i++)
        values[i] = qzWordGet(in + 4 + 4 * i);
    uint32_t code = Family(dev)->scrWrite(dev, first, count, values);
    hdf::Status status;
    switch (code) {
    case 0:
        // Reports the full 36 bytes although nothing is written to the buffer here.
        hdf::RequestCompleteWithInformation(request, hdf::kSuccess, 36);
        return;
    case QZFAM_BAD_ARGUMENT:
        status = hdf::kBufferTooSmall;
        break;
    case QZFAM_OUTSIDE:
        status = hdf::kInvalidOffset;
        break;
    default:
        status = code;
        break;
    }
    hdf::RequestCompleteWithInformation(request, status, 0);
}

// Shared by RawRead and RawWrite so that both report a range outside the window alike. Codes not
// listed pass through as the status.
hdf::Status RawStatus(uint32_t code)
{
    switch (code) {
    case 0:
        return hdf::kSuccess;
    case QZFAM_OUTSIDE:
        return hdf::kInvalidOffset;
    case QZFAM_BAD_ARGUMENT:
        return hdf::kBufferTooSmall;
    default:
        return code;
    }
}

void RawRead(QZDEVCTX *dev, hdf::Request *request, size_t outputLength)
{
    uint8_t *in;
    if (!Buffers(request, QZ_WORD_SIZE, 0, &in, nullptr, nullptr, nullptr))
        return;
    // The offset has to be taken before rawRead runs, because its output may land on the same
    // bytes.
    uint32_t offset = qzWordGet(in);
    uint8_t *out = nullptr;
    size_t n = 0;
    // With no output space, rawRead is still called, with a null pointer and length 0, and its
    // code decides the status.
    if (outputLength != 0) {
        void *p = nullptr;
        if (hdf::Succeeded(hdf::RequestRetrieveOutputBuffer(request, 1, &p, &n)))
            out = static_cast<uint8_t *>(p);
    }
    uint32_t length = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)n;
    uint32_t code = Family(dev)->rawRead(dev, offset, out, length);
    hdf::RequestCompleteWithInformation(request, RawStatus(code), code == 0 ? n : 0);
}

void RawWrite(QZDEVCTX *dev, hdf::Request *request)
{
    uint8_t *in;
    size_t inLen = 0;
    if (!Owner(request) || !Buffers(request, QZ_WORD_SIZE, 0, &in, &inLen, nullptr, nullptr))
        return;
    uint32_t offset = qzWordGet(in);
    // The minimum of QZ_WORD_SIZE asked of Buffers keeps this subtraction from wrapping. An input
    // of 12 bytes gives 8 data bytes; one of exactly 4 gives a write of length 0.
    uint32_t n = (uint32_t)(inLen - QZ_WORD_SIZE);
    uint32_t code = Family(dev)->rawWrite(dev, offset, in + QZ_WORD_SIZE, n);
    hdf::RequestCompleteWithInformation(request, RawStatus(code), code == 0 ? n : 0);
}

void SetCpId(QZDEVCTX *dev, hdf::Request *request)
{
    uint8_t *in;
    if (!Owner(request) || !Buffers(request, QZ_WORD_SIZE, 0, &in, nullptr, nullptr, nullptr))
        return;
    // Only the low 16 bits are kept: 0x00010002 sets board number 2. The context changes first,
    // and a failed registry write is only traced, so the request succeeds and the new number is in
    // use either way.
    dev->boardNumber = (uint16_t)qzWordGet(in);
    if (!QzDrvWriteRegistryValue(dev, "HlkCp", dev->boardNumber))
        QzDrvTrace(2, QZTRC_IOCTL, "HlkCp not written\n");
    hdf::RequestCompleteWithInformation(request, hdf::kSuccess, 0);
}

// Codes the state for the STATS answer: initialised is 1, ready is 2, and other states keep their
// value with the top bit set, so QZ_STATE_NMI (0x4E) becomes 0x8000004E and QZ_STATE_NONE becomes
// 0x80000000.
uint32_t StateCode(QZDEVCTX *dev)
{
    uint32_t state = dev->devState;
    if (state == QZ_STATE_BOARD)
        return 1;
    if (state == QZ_STATE_READY)
        return 2;
    return state | 0x80000000u;
}

void Stats(QZDEVCTX *dev, hdf::Request *request)
{
    uint8_t *buf;
    if (!Buffers(request, 0, QZSTATS_ANSWER_SIZE, nullptr, nullptr, &buf, nullptr))
        return;
    // The request area (bytes 0-31) is the caller's; the rest is ours to fill.
    uint32_t word = qzWordGet(buf);
    memset(buf + 32, 0, QZSTATS_ANSWER_SIZE - 32);
    // For example, 0x05010111 is kind 1 (read and clear), version 1, scope 1 (channel), a nonzero
    // marker of 1 and channel 5.
    uint32_t kind = word & 0xF, version = (word >> 4) & 0xF, scope = (word >> 8) & 0xF;
    uint32_t nonzero = (word >> 16) & 0xFF, channel = word >> 24;
    if ((kind != QZSTATS_KIND_READ && kind != QZSTATS_KIND_READ_CLEAR &&
         kind != QZSTATS_KIND_NAMES && kind != QZSTATS_KIND_DESCR) ||
        version != QZSTATS_VERSION) {
        hdf::RequestCompleteWithInformation(request, hdf::kNotImplemented, 0);
        return;
    }
    // Names and descriptions are answered before the scope check, so scope, marker and channel
    // don't matter for them.
    if (kind == QZSTATS_KIND_NAMES || kind == QZSTATS_KIND_DESCR) {
        memcpy(buf + QZSTATS_TABLE_OFF,
               kind == QZSTATS_KIND_NAMES ? &QzDrvStatsNames[0][0] : &QzDrvStatsDescriptions[0][0],
               sizeof(QzDrvStatsNames));
        hdf::RequestCompleteWithInformation(request, hdf::kSuccess, QZSTATS_ANSWER_SIZE);
        return;
    }
    if ((scope != QZSTATS_SCOPE_CHANNEL && scope != QZSTATS_SCOPE_DEVICE) || nonzero == 0) {
        hdf::RequestCompleteWithInformation(request, hdf::kNotImplemented, 0);
        return;
    }
    hdf::FileObject *file = nullptr;
    QZDRV_STATS *block = &dev->stats;
    uint32_t state = 0;
    if (scope == QZSTATS_SCOPE_CHANNEL) {
        // The reference is taken while fileLock still protects the table entry. It keeps the file
        // object, and the statistics in its context, alive after the lock is released.
        hdf::FastMutexAcquire(&dev->fileLock);
        file = dev->fileTable[channel];
        if (file != nullptr)
            hdf::ObjectReference(file);
        hdf::FastMutexRelease(&dev->fileLock);
        if (file == nullptr) {
            hdf::RequestCompleteWithInformation(request, hdf::kObjectNameNotFound, 0);
            return;
        }
        block = &QzGetChanCtx(file)->stats;
        state = 4;
    } else {
        state = StateCode(dev);
    }
    // Each word is read atomically, but the block as a whole is not a snapshot: counters may move
    // between two reads.
    for (uint32_t i = 0; i < QZSTATS_WORDS; i++)
        qzWordPut(buf + QZSTATS_COUNTERS_OFF + 4 * i, hdf::InterlockedRead(&block->w[i]));
    // Written after the copy so that it replaces whatever the block holds in word 28.
    qzWordPut(buf + QZSTATS_COUNTERS_OFF + 4 * QZST_STATE, state);
    if (kind == QZSTATS_KIND_READ_CLEAR) {
        for (uint32_t i = 0; i < QZSTATS_WORDS; i++) {
            // Words 2 and 15 count transmits awaiting acknowledgement and messages awaiting a
            // read; zeroing them would misstate work still outstanding. Word 28 is the state code.
            if (i != 2 && i != 3 && i != 14 && i != 15 && i != 28 && i != 29)
                hdf::InterlockedExchange(&block->w[i], 0);
        }
    }
    // Must follow the last use of `block`, which points into the file's context for channel scope.
    if (file != nullptr)
        hdf::ObjectDereference(file);
    hdf::RequestCompleteWithInformation(request, hdf::kSuccess, QZSTATS_ANSWER_SIZE);
}

void Nmi(QZDEVCTX *dev, hdf::Request *request)
{
    if (!Owner(request))
        return;
    uint32_t code = QzDrvDevThreadRequest(dev, QZEV_NMI_REQ);
    hdf::Status status = OutcomeStatus(code);
    // Without a mapped window there is nothing to poll, and the outcome of the request stands as
    // it is.
    if (status == hdf::kSuccess && dev->map[QZMAP_WINDOW] != nullptr) {
        // Done when the board shows it is in its diagnostic loop.
        status = hdf::kIoTimeout;
        // The sign is checked before each sleep and the limit is inclusive: nmiWaitMs of 5 gives
        // up to six checks, and 0 still gives one.
        for (uint32_t waited = 0; waited <= dev->nmiWaitMs; waited++) {
            if (hostwin_nmi_get(dev->map[QZMAP_WINDOW]).sign == HOSTWIN_NMI_SIGN) {
                status = hdf::kSuccess;
                break;
            }
            hdf::SleepMs(1);
        }
        if (status != hdf::kSuccess)
            QzDrvTrace(2, QZTRC_IOCTL, "the board did not enter its NMI loop\n");
    }
    hdf::RequestCompleteWithInformation(request, status, 0);
}

void Reset(QZDEVCTX *dev, hdf::Request *request)
{
    if (!Owner(request))
        return;
    uint32_t code = QzDrvDevThreadRequest(dev, QZEV_RESET_REQ);
    hdf::RequestCompleteWithInformation(request, OutcomeStatus(code), 0);
}

void DevInfo(QZDEVCTX *dev, hdf::Request *request)
{
    uint8_t *out;
    if (!Buffers(request, 0, 20, nullptr, nullptr, &out, nullptr))
        return;
    // The initialiser is positional and must follow the field order of QZ_DEVINFO; the literal 0
    // is its reserved field.
    QZ_DEVINFO d{dev->vendorId,    dev->deviceId,   dev->subVendorId, dev->subsystemId, 0,
                 dev->revisionId, dev->boardNumber, dev->boardType, dev->busNumber,
                 dev->deviceNumber};
    qzDevInfoPut(&d, out);
    hdf::RequestCompleteWithInformation(request, hdf::kSuccess, QZ_DEVINFO_SIZE);
}

} // namespace

void QzDrvEvtIoDeviceControl(hdf::Queue *queue, hdf::Request *request, size_t outputLength,
                             size_t inputLength, uint32_t code)
{
    // Only RawRead needs outputLength, as its request carries an offset but no byte count. Each
    // handler completes the request on all its paths, so nothing may touch it after a handler
    // returns.
    QZDEVCTX *dev = QzGetDevCtx(hdf::IoQueueGetDevice(queue));
    switch (code) {
    case IOCTL_QZ32KD_GETSTATE:
        GetState(dev, request);
        return;
    case IOCTL_QZ32KD_SCRREAD:
        ScratchRead(dev, request);
        return;
    case IOCTL_QZ32KD_SCRWRITE:
        ScratchWrite(dev, request);
        return;
    case IOCTL_QZ32KD_RAWREAD:
        RawRead(dev, request, outputLength);
        return;
    case IOCTL_QZ32KD_RAWWRITE:
        RawWrite(dev, request);
        return;
    case IOCTL_QZ32KD_SETCPID:
        SetCpId(dev, request);
        return;
    case IOCTL_QZ32KD_STATS:
        Stats(dev, request);
        return;
    case IOCTL_QZ32KD_GENQZNMI:
        Nmi(dev, request);
        return;
    case IOCTL_QZ32KD_GENQZRESET:
        Reset(dev, request);
        return;
    case IOCTL_QZ32KD_GETDEVINFO:
        DevInfo(dev, request);
        return;
    default:
        QzDrvTrace(2, QZTRC_IOCTL, "Invalid I/O control request [0x%08x]\n", code);
        hdf::RequestCompleteWithInformation(request, hdf::kInvalidDeviceRequest, 0);
        return;
    }
}
