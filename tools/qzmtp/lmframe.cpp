// qzmtp's frames with MTP2's layer manager port.

#include "lmframe.h"


namespace qzmtp {

namespace {
constexpr uint8_t kStsReq = 68;
constexpr size_t kPrefix = 3; // one octet and a word in front of a request's image
constexpr size_t kReserved = 3; // in front of a confirmation's
} // namespace


Bytes RequestBody(const SdMngmt &m)
{
    Bytes body(kPrefix + SD_MNGMT_LEN, 0);
    sdMngmtPack(&m, body.data() + kPrefix);
    return body;
}

Bytes StatsBody(const SdMngmt &m, S16 action)
{
    Bytes body(kPrefix + SD_STS_FRAME_LEN, 0);
    sdStsPack(&m, action, body.data() + kPrefix);
    return body;
}

bool Confirmation(const Bytes &c, uint8_t event, SdMngmt *m)
{
    if (c.size() < 1 + kReserved + SD_MNGMT_LEN || c[0] != uint8_t(event + 1))
        return false;
    sdMngmtUnpack(c.data() + 1 + kReserved, m);
    return true;
}

bool StatsConfirmation(const Bytes &c, SdMngmt *m)
{
    if (c.size() < 1 + kReserved + SD_STS_FRAME_LEN || c[0] != kStsReq + 1)
        return false;
    S16 ignored;
    sdStsUnpack(c.data() + 1 + kReserved, m, &ignored);
    return true;
}

} // namespace qzmtp
