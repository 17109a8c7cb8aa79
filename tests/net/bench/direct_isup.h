// The call benchmark's direct path: ISUP primitives as host-frame content (event octet first),
// packed and read by the layer's own host-side codec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace direct {

using Bytes = std::vector<uint8_t>;

struct CallIds {
    int16_t sap = 0;
    uint32_t suInstId = 0;
    uint32_t spInstId = 0;
    uint32_t circuit = 0;
};

Bytes IsupBindReq(int16_t suId, int16_t spId);
bool IsupConReq(const CallIds &ids, const std::string &digits, Bytes *out);
bool IsupAcmReq(const CallIds &ids, Bytes *out);
bool IsupConRsp(const CallIds &ids, Bytes *out);
bool IsupRelReq(const CallIds &ids, uint8_t cause, Bytes *out);
bool IsupRelRsp(const CallIds &ids, Bytes *out);

struct IsupInd {
    uint8_t event = 0;
    CallIds ids;
    int cause = -1;
};
bool IsupReadInd(const Bytes &data, IsupInd *out);

} // namespace direct
