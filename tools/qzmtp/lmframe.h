// The frames qzmtp exchanges with MTP2's layer manager port on a host channel, inside the host
// frame (ss7/ss_hframe_host.h): a request's content (event, one octet and a word the layer
// skips, the image) and a confirmation's (event, three reserved octets, the image).
#pragma once

#include <cstdint>
#include <vector>

#include "mtp2/sd_mngmt.h"
#include "ss7/ss_hframe_host.h"

namespace qzmtp {

using Bytes = std::vector<uint8_t>;

// A request's body behind its event octet: the record's image, or the statistics framing
// with its action.
Bytes RequestBody(const SdMngmt &m);
Bytes StatsBody(const SdMngmt &m, S16 action);
// A confirmation's record (event `event` + 1, the whole image there); false otherwise.
bool Confirmation(const Bytes &content, uint8_t event, SdMngmt *m);
bool StatsConfirmation(const Bytes &content, SdMngmt *m);

} // namespace qzmtp
