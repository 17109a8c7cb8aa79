// Channel files over a Unix-domain stream socket: the protocol between the daemon's server and
// the client library. One connection is one open file: its first frame opens it by name ("" for
// the device itself, "\12" for channel 12), closing the connection closes the file. Requests
// carry an id chosen by the client; their responses come back with that id, in completion order.
//
// A frame is a 24-byte header of six little-endian u32 followed by `length` data bytes:
//   magic, op, id, arg0, arg1, length
// Requests:                          arg0              arg1            data
//   kOpen                            -                 -               the file name
//   kWrite                           -                 -               the bytes to write
//   kRead                            buffer length     -               -
//   kIoctl                           control code      output length   the input
//   kCancel (no response of its own) id to cancel      -               -
//   kClose                           -                 -               -
// kClose cleans the file up, answers once the answers before it have gone out, and ends the
// connection, so that a client's close is over when its answer comes (the channel can be
// opened again at once). A connection that just ends is cleaned up all the same.
// Responses repeat op and id, with arg0 the status and arg1 the byte count; a read or a device
// control returns that many bytes as data.
#pragma once

#include <errno.h>
#include "plat/be.h"
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>

#include <chrono>
#include <vector>

namespace hdf::chan {

constexpr uint32_t kMagic = 0x46435A51u; // "QZCF" in memory
constexpr size_t kHeaderSize = 24;
constexpr uint32_t kMaxData = 1u << 20; // longest data part, and longest read or output
constexpr uint32_t kMaxName = 256;

enum Op : uint32_t {
    kOpen = 1,
    kWrite = 2,
    kRead = 3,
    kIoctl = 4,
    kCancel = 5,
    kClose = 6,
};

struct Frame {
    uint32_t op = 0;
    uint32_t id = 0;
    uint32_t arg0 = 0;
    uint32_t arg1 = 0;
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> Encode(const Frame &f)
{
    std::vector<uint8_t> out(kHeaderSize + f.data.size());
    le_put32(&out[0], kMagic);
    le_put32(&out[4], f.op);
    le_put32(&out[8], f.id);
    le_put32(&out[12], f.arg0);
    le_put32(&out[16], f.arg1);
    le_put32(&out[20], (uint32_t)f.data.size());
    if (!f.data.empty())
        memcpy(&out[kHeaderSize], f.data.data(), f.data.size());
    return out;
}

// Header only; false for a bad magic or a data part longer than kMaxData.
inline bool DecodeHeader(const uint8_t *h, Frame *f, uint32_t *length)
{
    if (le_get32(h) != kMagic)
        return false;
    f->op = le_get32(h + 4);
    f->id = le_get32(h + 8);
    f->arg0 = le_get32(h + 12);
    f->arg1 = le_get32(h + 16);
    *length = le_get32(h + 20);
    return *length <= kMaxData;
}


// Sends all n bytes of a frame (a stream socket may take them in parts).
inline bool SendAll(int fd, const uint8_t *p, size_t n)
{
    while (n > 0) {
        ssize_t sent = send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        p += sent;
        n -= (size_t)sent;
    }
    return true;
}

// Reads exactly n bytes; with timeoutMs >= 0, gives up when they have not all come by then.
inline bool ReadAll(int fd, uint8_t *p, size_t n, int timeoutMs = -1)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (n > 0) {
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            pollfd pf{fd, POLLIN, 0};
            if (left <= 0 || poll(&pf, 1, (int)left) <= 0)
                return false;
        }
        ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= (size_t)got;
    }
    return true;
}

} // namespace hdf::chan
