// The frames qzmtp exchanges with MTP2's layer manager port on a host channel: the runtime's
// host frame (S16 start, S16 end, the buffer up to end; the content from start begins with the
// event octet), a request's content (event, one octet and a word the layer skips, the image) and
// a confirmation's (event, three reserved octets, the image).
#pragma once

#include <cstdint>
#include <vector>

#include "mtp2/sd_mngmt.h"

namespace qzmtp {

using Bytes = std::vector<uint8_t>;

Bytes Frame(uint8_t event, const Bytes &body);
// The content of a frame (event octet first), empty when the frame is not well formed.
Bytes Content(const Bytes &frame);

// A request's body behind its event octet: the record's image, or the statistics framing
// with its action.
Bytes RequestBody(const SdMngmt &m);
Bytes StatsBody(const SdMngmt &m, S16 action);
// A confirmation's record (event `event` + 1, the whole image there); false otherwise.
bool Confirmation(const Bytes &content, uint8_t event, SdMngmt *m);
bool StatsConfirmation(const Bytes &content, SdMngmt *m);

} // namespace qzmtp
