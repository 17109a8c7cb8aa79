// qzmtp's frames with MTP2's layer manager port.

#include "lmframe.h"

#include <algorithm>

namespace qzmtp {

namespace {
constexpr uint8_t kStsReq = 68;
constexpr size_t kPrefix = 3; // one octet and a word in front of a request's image
constexpr size_t kReserved = 3; // in front of a confirmation's
} // namespace

Bytes Frame(uint8_t event, const Bytes &body)
{
    const size_t end = 1 + body.size();
    Bytes f(4 + end, 0);
    f[2] = uint8_t(end >> 8);
    f[3] = uint8_t(end);
    f[4] = event;
    std::copy(body.begin(), body.end(), f.begin() + 5);
    return f;
}

Bytes Content(const Bytes &f)
{
    if (f.size() < 4)
        return {};
    size_t s = size_t(f[0] << 8 | f[1]), e = size_t(f[2] << 8 | f[3]);
    if (s > e || 4 + e != f.size())
        return {};
    return Bytes(f.begin() + 4 + long(s), f.end());
}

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
