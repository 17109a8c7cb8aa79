// A scripted stand-in for mgmtbase and hlk's blocking form: it records what the library opens,
// closes and sends, and gives the waits the answers a test queued, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace hlkdouble {

using Bytes = std::vector<uint8_t>;

struct Wait {
    uint16_t result = 0;     // 0, 2 (time-out), 0xFFFF or another
    Bytes packet;            // stored when result is 0
    uint32_t lastError = 0;  // hlk_get_last_error after this wait
};

struct Script {
    // SS7MgmtInit
    uint32_t initResult = 0;
    uint16_t initHandle = 7;
    int initCalls = 0, termCalls = 0;
    uint16_t lastInitBoard = 0, lastInitChannel = 0, lastTermChannel = 0;
    // hlk_send
    uint16_t sendResult = 0;
    uint32_t sendError = 0;
    std::vector<Bytes> sent;
    // hlk_wait_msg: what waits now, and what each send adds behind it (made from the request)
    std::deque<Wait> waiting;
    std::function<std::vector<Wait>(const Bytes &request)> answer;
    int waitCalls = 0;
    std::vector<uint16_t> capacities;
    uint32_t lastError = 0;
};

Script &S();
void Reset();

} // namespace hlkdouble
