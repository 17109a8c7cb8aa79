// The older board family's host interface as the daemon sees it: the PCI bridge's message unit
// (inbound and outbound queues of frame offsets, outbound status and mask, scratch registers and
// the configuration-cycle registers the NMI uses) over a 1 MiB shared memory window, and, behind
// it, a stand-in for the older board's own software. The board software is not ours; this one
// does what a driver needs to be exercised:
//   - when the reset bit of configuration register 0xD8 is released it posts STOPPED;
//   - it takes the BOARD READY acknowledgement (the board number goes to scratch 1 and the
//     time to scratch 2), then asks GET TIME (answers counted in scratch 5) and posts one ALIVE;
//   - it answers each DEVICE SEND with a reply: channels 100 to 131 answer with status
//     channel - 100, channels 200 and above with 15 (no receiver), every other channel with
//     success and an echo of the packet from that channel back to the sender; the host's replies
//     to its own sends are counted in scratch 3 (success) and scratch 4 (last failure status);
//   - the NMI's configuration cycle stops it (scratch 6 set) until the next reset.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace hdf {

struct Device;

class K7Board {
public:
    static constexpr uint32_t kCsrSize = 0x1000u;
    static constexpr uint32_t kMemSize = 0x100000u;

    explicit K7Board(Device **device);
    ~K7Board();

    uint8_t *Memory() { return mem_.data(); }
    uint32_t Read32(uint32_t offset);
    void Write32(uint32_t offset, uint32_t value);
    uint8_t Read8(uint32_t offset);
    void Write8(uint32_t offset, uint8_t value);
    // PCI configuration space writes the driver makes through the bus interface.
    void ConfigWrite(uint32_t offset, const uint8_t *data, uint32_t length);

private:
    static constexpr uint32_t kFrames = 32;

    void Loop();
    void BootLocked();
    void ServeLocked(uint32_t frame);
    bool PostLocked(uint8_t flags, uint8_t code, uint32_t initiator, uint32_t transaction,
                    const uint8_t *data, uint32_t dataLen, uint8_t status);
    void ClearLocked();

    Device **device_;
    std::vector<uint8_t> mem_;
    std::mutex lock_;
    std::condition_variable cv_;
    std::thread thread_;
    bool stop_ = false;
    bool held_ = false;    // reset bit set
    bool stopped_ = false; // NMI taken
    bool boot_ = false;    // reset released: post STOPPED
    bool raise_ = false;   // a new frame or an unmask since the last interrupt
    uint32_t mask_ = 0x8;
    uint32_t scratch_[8] = {};
    uint32_t cleared_[4] = {};
    uint32_t cfgAddr_ = 0, cfgCtl_ = 0;
    uint8_t owner_ = 0;
    uint32_t sequence_ = 0;
    std::deque<uint32_t> inFree_, inPosted_, outFree_, outPosted_;
};

} // namespace hdf
