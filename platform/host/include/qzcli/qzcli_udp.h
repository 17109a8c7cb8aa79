// A board's UDP server as a host tool's peer (`--udp ADDR[:PORT]`): the same messages as on the
// tool's host channel, one a datagram. The board serves them only through an interface whose
// qzapi option is set, or from its mate's address.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qzchan/qzchan.h"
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

// A tool's messages to one board server: on its host channel, or with --udp on its UDP port.
class ToolLink {
public:
    // By the command line: -1 when open, else the exit status (the reason told on stderr).
    // minWords, maxWords: as BoardReady's.
    int Open(Args &cl, unsigned channel, uint16_t udpPort, int timeoutMs, size_t minWords,
             size_t maxWords);
    bool OverUdp() const { return overUdp_; }
    // Each false with its reason in Error().
    bool Send(const uint8_t *data, size_t len, uint8_t board = 0, int timeoutMs = -1);
    bool Receive(std::vector<uint8_t> *data, int timeoutMs);
    std::string Error() const { return error_; }

private:
    unsigned channel_ = 0;
    bool overUdp_ = false;
    std::unique_ptr<qzchan::File> file_;
    UdpPeer udp_;
    std::string error_;
};

}  // namespace qzcli
