// The management request transport shared by the host management libraries: a per-board table
// of mgmtbase handles, and one blocking exchange of a request image (the 8-byte host packet
// header, the board message buffer's start and end index, the request code, the layer's
// management structure) with the board task's layer manager. Each library describes itself with a
// MgmtLib: its boards, task channel, lengths and result codes.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace mgmt {

constexpr unsigned kBoards = 33;           // boards 0 to 32
constexpr uint16_t kClosed = 0xFFFF;
constexpr uint32_t kReplyWaitMs = 5000;
constexpr size_t kPrefix = 16;             // header, start, end, code and three bytes
constexpr size_t kOffStart = 8, kOffEnd = 10, kOffCode = 12;

struct Entry {
    uint16_t handle = kClosed;
    uint8_t srcch = 0;
    uint8_t spare = 0;
};

struct Table {
    Entry entry[kBoards];
};

// How a failure of one kind becomes the library's result.
enum class Via : uint8_t {
    Code,       // the fixed code
    LastError,  // the value of hlk_get_last_error
    WaitResult, // the wait's own result
};
struct Outcome {
    Via via;
    uint32_t code;
};

struct MgmtLib {
    uint8_t boardMin, boardMax;
    bool boardZeroHostOrder;   // board 0: every field in host order, the reply read so
    uint8_t taskChannel;       // the board task's host channel
    uint16_t length;           // the whole request
    uint16_t endIndex;         // the message buffer's end index
    uint16_t replyCapacity;    // the receive buffer
    uint16_t minReply;         // a shorter reply is no answer (the zero-length outcome)
    uint32_t badBoard, notOpen, initFailed;
    Outcome sendFailed, timedOut, waitError, waitOther, emptyReply;
    // Whether a received packet is the answer to the request (else it is dropped).
    bool (*isAnswer)(const uint8_t *request, const uint8_t *reply, size_t length);
    // The result of an answered request, from the reply.
    uint32_t (*result)(const uint8_t *reply, size_t length, bool hostOrder);
};

// Init: SS7MgmtInit(board, srcch, option); the entry open with srcch and spare 0 on success.
uint32_t Init(const MgmtLib &lib, Table &t, unsigned board, uint8_t srcch, uint32_t option);
// Term: the entry closed (SS7MgmtTerm's result ignored); a closed one refused with notOpen.
uint32_t Term(const MgmtLib &lib, Table &t, unsigned board);
// One request of lib.length bytes in `request` (from offset 16 the structure as the board wants
// it). Drops what already waits on the handle, sends, and waits up to 5000 ms for the answer,
// dropping what else comes; the answer then lies over the request (up to lib.length bytes).
uint32_t Send(const MgmtLib &lib, Table &t, unsigned board, uint8_t *request, uint8_t code);

inline bool HostOrder(const MgmtLib &lib, unsigned board)
{
    return lib.boardZeroHostOrder && board == 0;
}

} // namespace mgmt
