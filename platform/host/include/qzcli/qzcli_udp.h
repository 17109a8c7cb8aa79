// A board's UDP server as a host tool's peer (`--udp ADDR[:PORT]`): the same messages as on the
// tool's host channel, one a datagram. The board serves them only through an interface whose
// qzapi option is set, or from its mate's address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzcli/qzcli.h"

namespace qzcli {

// The --udp option.
Option UdpOption();

class UdpPeer {
public:
    UdpPeer() = default;
    UdpPeer(const UdpPeer &) = delete;
    UdpPeer &operator=(const UdpPeer &) = delete;
    ~UdpPeer();
    // "a.b.c.d" or "a.b.c.d:port" (default: defaultPort); false with the reason.
    bool Open(const std::string &target, uint16_t defaultPort, std::string *err);
    bool Send(const uint8_t *data, size_t len);
    // The next datagram from the peer's address and port within timeoutMs (-1: no limit).
    bool Receive(std::vector<uint8_t> *data, int timeoutMs);

private:
    int fd_ = -1;
    uint32_t addr_ = 0;   // network order
    uint16_t port_ = 0;   // network order
};

}  // namespace qzcli
