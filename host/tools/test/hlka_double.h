// A scripted host link in place of hlk's asynchronous form: what the console sends is kept, the
// answers a script gives for it are queued and the channel's descriptor (an eventfd) signalled,
// and hlka_intr hands them over through the console's callbacks as the real library does.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace hlkadouble {

using Bytes = std::vector<uint8_t>;

struct Script {
    // opens: (board, channel) in order; a board in failBoards is refused with HLK_E_NOBOARD
    std::vector<std::pair<uint16_t, uint16_t>> opened;
    std::vector<uint16_t> failBoards;
    // sends: every packet as given; failSend(packet) true refuses it (HLK_E_CLOSED)
    std::vector<Bytes> sent;
    std::function<bool(const Bytes &)> failSend;
    // the answers to a packet, queued behind it
    std::function<std::vector<Bytes>(const Bytes &)> answer;
    unsigned closed = 0;
};

Script &S();
void Reset();
// A packet received on handle's channel without a request (a notification, a stray answer).
void Push(int handle, const Bytes &packet);

} // namespace hlkadouble
