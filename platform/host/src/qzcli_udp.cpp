// The UDP peer of the host tools: one connected-in-spirit datagram socket that keeps only what
// the board's address and port send.
#include "qzcli/qzcli_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace qzcli {

Option UdpOption()
{
    return {"udp", "ADDR[:PORT]",
            "the board's server at ADDR over UDP instead of the host channel (PORT: the "
            "server's own); the board answers only through an interface with qzapi set or "
            "from its mate's address"};
}

UdpPeer::~UdpPeer()
{
    if (fd_ >= 0)
        close(fd_);
}

bool UdpPeer::Open(const std::string &target, uint16_t defaultPort, std::string *err)
{
    std::string host = target;
    unsigned long port = defaultPort;
    size_t colon = target.find(':');
    if (colon != std::string::npos) {
        host = target.substr(0, colon);
        char *end = nullptr;
        port = strtoul(target.c_str() + colon + 1, &end, 10);
        if (colon + 1 == target.size() || *end != '\0' || port == 0 || port > 65535) {
            *err = "--udp " + target + ": not a port";
            return false;
        }
    }
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1) {
        *err = "--udp " + target + ": not an IPv4 address";
        return false;
    }
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) {
        *err = std::string("socket: ") + strerror(errno);
        return false;
    }
    addr_ = a.s_addr;
    port_ = htons((uint16_t)port);
    return true;
}

bool UdpPeer::Send(const uint8_t *data, size_t len)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = addr_;
    to.sin_port = port_;
    return sendto(fd_, data, len, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
           (ssize_t)len;
}

bool UdpPeer::Receive(std::vector<uint8_t> *data, int timeoutMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = timeoutMs;
        if (timeoutMs >= 0) {
            left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                       until - std::chrono::steady_clock::now())
                       .count();
            if (left < 0)
                return false;
        }
        pollfd p{fd_, POLLIN, 0};
        int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        uint8_t buf[65536];
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        ssize_t got = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fl);
        if (got < 0)
            return false;
        // a stranger's datagram is not the board's answer
        if (from.sin_addr.s_addr != addr_ || from.sin_port != port_)
            continue;
        data->assign(buf, buf + got);
        return true;
    }
}

}  // namespace qzcli
