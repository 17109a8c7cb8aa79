// The older board's bridge message unit and a stand-in for its software (see k7board.h).
// Frames are little-endian, as the host writes them.

#include "k7board.h"
#include "plat/be.h"

#include <cstring>

#include "hdf_internal.h"

namespace hdf {

namespace {

// Plays an older board in memory: a register block, four queues of frame offsets and a thread in
// the role of the board's software. The host takes a free inbound frame by reading 0x40, fills it
// in shared memory and posts it by writing its offset to 0x40. Loop serves it, and PostLocked
// sends answers through the outbound queue, which the host reads and refills at 0x44. Releasing
// reset through ConfigWrite makes Loop fill the queues anew. lock_ guards registers and queues,
// and the methods ending in Locked expect it to be held.
constexpr uint32_t kInFrames = 0x01000u;  // 32 frames of 64 bytes the host fills
constexpr uint32_t kOutFrames = 0x03000u; // 32 frames the board fills
constexpr uint32_t kInData = 0x10000u;    // their data buffers, 2 KiB each
constexpr uint32_t kOutData = 0x40000u;
constexpr uint32_t kDataSize = 0x800u;
constexpr uint32_t kFrameSize = 64u;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint8_t kStopped = 1, kDeviceSend = 3, kAlive = 4, kGetTime = 5;

// Accepts nonzero multiples of 4 below 1 MiB: 0x1040 passes, while 0x1042, 0x100000 and 0xFFFFFFFF
// do not.
bool ValidOffset(uint32_t offset)
{
    return (offset & 0xFFF00003u) == 0 && offset != 0;
}

} // namespace

K7Board::K7Board(Device **device) : device_(device), mem_(kMemSize, 0)
{
    // Started in the body, not the initializer list, because thread_ is declared before flags and
    // queues that Loop uses at once.
    thread_ = std::thread([this] { Loop(); });
}

K7Board::~K7Board()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

uint32_t K7Board::Read32(uint32_t offset)
{
    std::lock_guard<std::mutex> g(lock_);
    switch (offset) {
    case 0x30:
        return outPosted_.empty() ? 0 : 0x8u;
    case 0x34:
        return mask_;
    case 0x40: {
        // Reading this register takes a frame off the queue. Empty, or held in reset, reads as 0,
        // whereas the outbound queue below reports empty as 0xFFFFFFFF.
        if (inFree_.empty() || held_)
            return 0;
        uint32_t f = inFree_.front();
        inFree_.pop_front();
        return f;
    }
    case 0x44: {
        if (outPosted_.empty())
            return kNone;
        uint32_t f = outPosted_.front();
        outPosted_.pop_front();
        return f;
    }
    case 0x58:
    case 0x5C:
    case 0x60:
    case 0x64:
        return cleared_[(offset - 0x58) / 4];
    case 0xC8:
        return cfgAddr_;
    case 0xCC:
        return cfgCtl_ & ~0x2000000u; // configuration cycles complete at once
    default:
        if (offset >= 0xA8 && offset < 0xC8 && (offset & 3) == 0)
            return scratch_[(offset - 0xA8) / 4];
        return 0;
    }
}

void K7Board::Write32(uint32_t offset, uint32_t value)
{
    std::unique_lock<std::mutex> g(lock_);
    switch (offset) {
    case 0x34:
        // Going from masked to unmasked counts as a new reason to interrupt, so frames posted
        // while masked are still announced.
        if ((mask_ & 0x8u) != 0 && (value & 0x8u) == 0)
            raise_ = true;
        mask_ = value;
        break;
    case 0x40:
        // Only offsets inside the 32 inbound frames, 0x1000 up to but not including 0x1800, are
        // queued; others are ignored.
        if (ValidOffset(value) && value >= kInFrames && value < kInFrames + kFrames * kFrameSize)
            inPosted_.push_back(value);
        break;
    case 0x44:
        if (ValidOffset(value) && value >= kOutFrames && value < kOutFrames + kFrames * kFrameSize)
            outFree_.push_back(value);
        break;
    case 0x58:
    case 0x5C:
    case 0x60:
    case 0x64:
        cleared_[(offset - 0x58) / 4] = value;
        break;
    case 0xC8:
        cfgAddr_ = value;
        break;
    case 0xCC:
        cfgCtl_ = value;
        // the configuration cycle the NMI sequence ends with
        if ((value & 0xFF000000u) == 0x06000000u) {
            // From here Loop leaves posted frames unserved until a reset clears the flag.
            stopped_ = true;
            scratch_[6] = 1;
        }
        break;
    default:
        if (offset >= 0xA8 && offset < 0xC8 && (offset & 3) == 0)
            scratch_[(offset - 0xA8) / 4] = value;
        break;
    }
    g.unlock();
    cv_.notify_all();
}

uint8_t K7Board::Read8(uint32_t offset)
{
    if (offset == 0xD0) {
        std::lock_guard<std::mutex> g(lock_);
        return 0; // the configuration path is free
    }
    // Picks the byte from the aligned word: offset 0x36 reads 0x34 and shifts right by 16. As it
    // goes through Read32, a byte read of a queue register takes a frame too.
    return (uint8_t)(Read32(offset & ~3u) >> (8 * (offset & 3)));
}

void K7Board::Write8(uint32_t offset, uint8_t value)
{
    std::lock_guard<std::mutex> g(lock_);
    if (offset == 0xD0)
        owner_ = value;
}

void K7Board::ConfigWrite(uint32_t offset, const uint8_t *data, uint32_t length)
{
    // Only a write that covers byte 0xD8 matters; with offset 0xD4 and length 8 the reset bit is
    // in data[4].
    if (offset > 0xD8 || offset + length <= 0xD8)
        return;
    bool reset = (data[0xD8 - offset] & 1) != 0;
    std::unique_lock<std::mutex> g(lock_);
    // Only a change of the bit acts. Setting it empties the queues at once, while releasing it
    // leaves the boot to Loop.
    if (reset && !held_) {
        held_ = true;
        ClearLocked();
    } else if (!reset && held_) {
        held_ = false;
        boot_ = true;
    }
    g.unlock();
    cv_.notify_all();
}

// The interrupt mask, the other scratch registers and sequence_ survive a reset.
void K7Board::ClearLocked()
{
    inFree_.clear();
    inPosted_.clear();
    outFree_.clear();
    outPosted_.clear();
    stopped_ = false;
    scratch_[6] = 0;
    raise_ = false;
}

void K7Board::BootLocked()
{
    ClearLocked();
    for (uint32_t i = 0; i < kFrames; i++) {
        uint32_t in = kInFrames + i * kFrameSize, out = kOutFrames + i * kFrameSize;
        memset(&mem_[in], 0, kFrameSize);
        memset(&mem_[out], 0, kFrameSize);
        // Each frame holds the offset of its own data buffer at byte 32: inbound frame 1 is at
        // 0x1040 with data at 0x10800, outbound frame 1 at 0x3040 with data at 0x40800.
        le_put32(&mem_[in + 32], kInData + i * kDataSize);
        le_put32(&mem_[out + 32], kOutData + i * kDataSize);
        inFree_.push_back(in);
        outFree_.push_back(out);
    }
    sequence_++;
    uint8_t hello[16] = {};
    // sequence_ is raised at each boot, so the first STOPPED carries 0xB0070001 and a later one
    // can be told apart.
    PostLocked(0x00, kStopped, 0xB0070000u | (sequence_ & 0xFFFF), 0, hello, sizeof hello, 0);
}

bool K7Board::PostLocked(uint8_t flags, uint8_t code, uint32_t initiator, uint32_t transaction,
                         const uint8_t *data, uint32_t dataLen, uint8_t status)
{
    // With no free outbound frame the message is dropped and false returned; frames come back only
    // when the host writes them to 0x44.
    if (outFree_.empty())
        return false;
    uint32_t f = outFree_.front();
    outFree_.pop_front();
    uint8_t *p = &mem_[f];
    uint32_t dataOffset = le_get32(p + 32);
    // Clears only the first 32 bytes, since the data offset at byte 32 must survive for the next
    // use of the frame.
    memset(p, 0, 32);
    p[0] = 1;
    p[1] = flags;
    p[2] = 7;
    le_put32(p + 4, 0xFF000000u | 1u << 12); // function 0xFF, initiator the board, target 0
    le_put32(p + 8, initiator);
    le_put32(p + 12, transaction);
    // Bit 0x80 marks a reply, which carries a status; a request has fixed bytes there and the code
    // in the same place, byte 18.
    if ((flags & 0x80) != 0) {
        p[16] = status != 0;
        p[18] = code;
        p[19] = status;
    } else {
        p[16] = 0x32;
        p[17] = 0x50;
        p[18] = code;
    }
    if (dataLen > kDataSize)
        dataLen = kDataSize;
    if (data != nullptr && dataLen != 0)
        memcpy(&mem_[dataOffset], data, dataLen);
    outPosted_.push_back(f);
    raise_ = true;
    return true;
}

// One frame the host posted: answered, then handed back to the inbound free queue.
void K7Board::ServeLocked(uint32_t frame)
{
    const uint8_t *p = &mem_[frame];
    uint8_t flags = p[1], code = p[18];
    uint32_t dataOffset = le_get32(p + 32);
    // A frame whose data buffer would run past the window is handed back unanswered, so that the
    // host does not lose it.
    if (!ValidOffset(dataOffset) || dataOffset + kDataSize > kMemSize) {
        inFree_.push_back(frame);
        return;
    }
    const uint8_t *d = &mem_[dataOffset];
    if ((flags & 0x80) == 0 && code == kDeviceSend) {
        uint32_t src = le_get32(d), dst = le_get32(d + 4);
        uint32_t len = (uint32_t)d[10] | (uint32_t)d[11] << 8;
        // The length comes from the host, so it is cut to the 2032 bytes left after the 16-byte
        // packet header.
        if (len > kDataSize - 16)
            len = kDataSize - 16;
        uint8_t status = 0;
        // Channel 105 answers with status 5 and channel 250 with 15; channel 12 succeeds and,
        // being below 100, also gets an echo.
        if (dst >= 100 && dst <= 131)
            status = (uint8_t)(dst - 100);
        else if (dst >= 200)
            status = 15;
        PostLocked(0xC0, kDeviceSend, le_get32(p + 8), le_get32(p + 12), nullptr, 0, status);
        if (status == 0 && dst < 100) {
            std::vector<uint8_t> echo(16 + len, 0);
            // Source and destination are swapped so that the echo appears to come from the channel
            // addressed.
            le_put32(&echo[0], dst);
            le_put32(&echo[4], src);
            echo[8] = 3;
            echo[10] = (uint8_t)len;
            echo[11] = (uint8_t)(len >> 8);
            memcpy(&echo[16], d + 16, len);
            sequence_++;
            PostLocked(0x00, kDeviceSend, sequence_, 0, echo.data(), (uint32_t)echo.size(), 0);
        }
    } else if ((flags & 0x80) != 0 && code == kDeviceSend) {
        if (p[16] == 0)
            scratch_[3]++;
        else
            scratch_[4] = p[19];
    } else if ((flags & 0x80) != 0 && code == kStopped) {
        scratch_[1] = d[16];
        scratch_[2] = le_get32(d + 8);
        PostLocked(0x00, kGetTime, sequence_, 0, nullptr, 16, 0);
        PostLocked(0x00, kAlive, sequence_, 0, nullptr, 16, 0);
    } else if ((flags & 0x80) != 0 && code == kGetTime) {
        scratch_[2] = le_get32(d + 8);
        scratch_[5]++;
    }
    inFree_.push_back(frame);
}

void K7Board::Loop()
{
    std::unique_lock<std::mutex> g(lock_);
    while (!stop_) {
        if (boot_) {
            boot_ = false;
            BootLocked();
        }
        while (!stopped_ && !held_ && !inPosted_.empty()) {
            uint32_t f = inPosted_.front();
            inPosted_.pop_front();
            ServeLocked(f);
        }
        if (raise_ && (mask_ & 0x8u) == 0 && !outPosted_.empty()) {
            // Cleared before the lock is dropped, so a frame posted or an unmask made during the
            // interrupt sets it again and is not lost.
            raise_ = false;
            Device *device = *device_;
            // The service routine reads and writes registers, which take this same lock; holding
            // it here would deadlock.
            g.unlock();
            if (device != nullptr)
                RaiseInterrupt(device); // the service routine masks before it returns
            g.lock();
            // The state may have changed while unlocked, so all conditions are checked again
            // before sleeping.
            continue;
        }
        cv_.wait(g);
    }
}

} // namespace hdf
