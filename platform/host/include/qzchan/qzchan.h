// qzchan: the client library of a board's channel files, for host programs and tests. A File is
// one open file of the board's driver daemon: a channel ("\12") or the device itself ("", for
// control codes). Requests can be submitted and waited for one by one, or used synchronously;
// packets carry the 8-byte host packet header in host byte order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/spin.h"

namespace hdf::chan {
struct Frame;
}

namespace qzchan {

using Status = uint32_t;
constexpr Status kSuccess = 0x00000000u;
constexpr Status kTimeout = 0x00000102u;
constexpr Status kInvalidParameter = 0xC000000Du;
constexpr Status kNoSuchDevice = 0xC000000Eu; // no daemon at the socket
constexpr Status kCancelled = 0xC0000120u;
constexpr Status kConnectionDisconnected = 0xC000020Cu;

constexpr size_t kHeaderSize = 8;       // the host packet header
constexpr size_t kMaxPayload = 2032;    // one payload slot of the link
constexpr size_t kReadSize = kHeaderSize + kMaxPayload;

struct Completion {
    Status status = kSuccess;
    uint32_t information = 0; // bytes transferred
    std::vector<uint8_t> data; // read and device-control output
};

// A packet as a channel file reads it.
struct Packet {
    uint8_t srcChannel = 0;  // board-side source channel
    uint8_t boardNumber = 0;
    uint8_t dstChannel = 0;
    uint16_t length = 0;     // header + payload, as the header says
    std::vector<uint8_t> payload;
};

// Header fields, little-endian: srcch, dstch, len, reserved.
void EncodeHeader(uint8_t *header, uint16_t srcch, uint16_t dstch, uint16_t len);
// false when fewer than kHeaderSize bytes.
bool DecodePacket(const uint8_t *bytes, size_t length, Packet *packet);

class File {
public:
    static Status Open(const std::string &socketPath, const std::string &name,
                       std::unique_ptr<File> *file, int timeoutMs = 10000);
    static Status OpenChannel(const std::string &socketPath, unsigned channel,
                              std::unique_ptr<File> *file, int timeoutMs = 10000);
    static Status OpenControl(const std::string &socketPath, std::unique_ptr<File> *file,
                              int timeoutMs = 10000);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Closes the file: returns once the daemon has cleaned up the channel (its pending requests
    // are answered first), so that the channel can be opened again at once.
    void Close();
    bool Connected() const;

    // Asynchronous use: each call returns the request's id (0 when the file is closed).
    uint32_t SubmitWrite(const void *data, size_t length);
    uint32_t SubmitRead(size_t capacity);
    uint32_t SubmitIoctl(uint32_t code, const void *input, size_t inputLength, size_t outputLength);
    // Waits up to timeoutMs (-1: for ever) and takes the completion; false on time-out, the
    // request then stays pending.
    bool Wait(uint32_t id, Completion *completion, int timeoutMs = -1);
    // Whether the request has completed (its completion is still there for Wait).
    bool Done(uint32_t id);
    // Asks the daemon to cancel a request that waits in one of its queues.
    void Cancel(uint32_t id);

    // Synchronous use. On time-out the request is cancelled; a completion that wins the race is
    // still returned, so no packet is lost.
    Status Write(const void *data, size_t length, uint32_t *written = nullptr, int timeoutMs = -1);
    Status Read(void *buffer, size_t capacity, uint32_t *got, int timeoutMs = -1);
    Status Ioctl(uint32_t code, const void *input, size_t inputLength, void *output,
                 size_t outputLength, uint32_t *got = nullptr, int timeoutMs = -1);

    // A packet to board channel dstChannel (the header's board byte is boardNumber).
    Status SendPacket(uint8_t dstChannel, const void *payload, size_t length,
                      uint8_t boardNumber = 0, int timeoutMs = -1);
    Status ReceivePacket(Packet *packet, int timeoutMs = -1);

private:
    File() = default;
    uint32_t Submit(uint32_t op, uint32_t arg0, uint32_t arg1, const void *data, size_t length);
    bool SendFrame(uint32_t op, uint32_t id, uint32_t arg0, uint32_t arg1, const void *data,
                   size_t length);
    void ReaderLoop();
    // Reads one frame (waiting up to timeoutMs for its start) and files its completion; false:
    // the connection is gone. Only the one reading (reading_) calls it, without lock_.
    bool ReadOne(int timeoutMs, bool *gotOne);
    bool TakeBuffered(hdf::chan::Frame *f, bool *bad);
    void DisconnectedLocked();
    Status Finish(uint32_t id, Completion *c, int timeoutMs);

    int fd_ = -1;
    // The socket is read by whoever waits for a completion (no hand-off from another thread on
    // the way to it), else by the reader thread, which a waiter asks to step aside.
    int wake_[2] = {-1, -1};
    bool reading_ = false;   // someone is reading the socket
    // what the one reading has read and not yet filed (only it touches them)
    std::vector<uint8_t> in_;
    size_t inAt_ = 0;
    int wantRead_ = 0;       // waiters that would read it themselves
    PLAT_SPIN spin_ = PLAT_SPIN_INIT; // the reading waiter's look before it blocks
    bool closing_ = false;
    std::atomic<uint32_t> nextId_{1};
    std::mutex sendLock_;
    mutable std::mutex lock_;
    std::condition_variable cv_;
    std::map<uint32_t, Completion> done_;
    std::map<uint32_t, bool> pending_; // submitted and not yet completed
    bool connected_ = false;
    std::thread reader_;
};

// The channel-file sockets of the devices published in an interface directory under the given
// interface class ("{F3602CA6-...}"), sorted by name.
std::vector<std::string> FindDevices(const std::string &interfaceDir, const std::string &guidText);

} // namespace qzchan
