// vxa's SCCP service: where an indication the board sent goes in the application's command
// buffer (two host-order indices, 1410 data octets). Apart so that its tests need no board.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vxa {
namespace detail {

constexpr size_t kSccpData = 1410;
constexpr size_t kSccpBufSize = 4 + kSccpData;

// The content of a received packet (the host packet header, then the board's frame) placed so
// that data[start..end) holds it: at its own indices when they fit the data, else from 0. False
// (the buffer untouched) for a packet whose frame is not well formed or whose content is empty
// or longer than the data: the service drops and counts it.
bool PlaceSccp(const uint8_t *packet, size_t length, uint8_t *buf);

} // namespace detail
} // namespace vxa
