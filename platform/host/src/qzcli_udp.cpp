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
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qzcli {

// Carries messages between a tool and a board, either over UDP or through a channel file of the
// driver, behind one Send and one Receive. ToolLink::Open chooses the way by whether --udp was
// given, and the other two follow overUdp_, so Open must have succeeded before they are called.
// UdpPeer holds one socket and the board's address, and drops datagrams that come from elsewhere.
// When ToolLink's Send or Receive fails, error_ holds the reason as text.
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

// The target is checked in full before the socket is made, so a bad one leaves fd_ as it was.
// Without a colon defaultPort is used.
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
    // inet_pton takes dotted addresses only, so host names are not looked up.
    if (inet_pton(AF_INET, host.c_str(), &a) != 1) {
        *err = "--udp " + target + ": not an IPv4 address";
        return false;
    }
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) {
        *err = std::string("socket: ") + strerror(errno);
        return false;
    }
    // Address and port are kept in network byte order, so Send and Receive use them without
    // converting.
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

// A negative timeout waits without limit, since left then stays negative for poll.
bool UdpPeer::Receive(std::vector<uint8_t> *data, int timeoutMs)
{
    // The deadline is set once, so signals and strangers' datagrams do not lengthen the wait: with
    // 500 ms, one arriving after 200 leaves about 300.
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
        // Larger than any UDP payload over IPv4, so no datagram is cut short.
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

// Returns -1 when the link is ready, otherwise the tool's exit code.
int ToolLink::Open(Args &cl, unsigned channel, uint16_t udpPort, int timeoutMs, size_t minWords,
                   size_t maxWords)
{
    channel_ = channel;
    // BoardReady would insist on a driver socket, which UDP does not need, so its flag and word
    // checks are repeated here.
    if (cl.Has("udp")) {
        const std::vector<std::string> &w = cl.Words();
        if (cl.UsageFailed())
            return 2;
        if (w.size() < minWords)
            return cl.UsageError(w.empty() ? "no command" : "'" + w.back() + "' wants more");
        if (w.size() > maxWords)
            return cl.UsageError("unexpected '" + w[maxWords] + "'");
        std::string err;
        if (!udp_.Open(cl.Str("udp"), udpPort, &err)) {
            fprintf(stderr, "%s: %s\n", cl.Tool().c_str(), err.c_str());
            return 2;
        }
        overUdp_ = true;
        return -1;
    }
    std::string socket;
    if (int r = BoardReady(cl, minWords, maxWords, &socket); r >= 0)
        return r;
    qzchan::Status s = qzchan::File::OpenChannel(socket, channel, &file_, timeoutMs);
    if (s != qzchan::kSuccess) {
        fprintf(stderr, "%s: channel %u: open failed 0x%08X\n", cl.Tool().c_str(), channel, s);
        return 1;
    }
    return -1;
}

// board matters only to the channel file; over UDP the address already names the board.
bool ToolLink::Send(const uint8_t *data, size_t len, uint8_t board, int timeoutMs)
{
    if (overUdp_) {
        if (udp_.Send(data, len))
            return true;
        error_ = std::string("sendto: ") + strerror(errno);
        return false;
    }
    qzchan::Status s = file_->SendPacket((uint8_t)channel_, data, len, board, timeoutMs);
    char st[32];
    // The text is set on success too, so error_ means something only after a false return.
    snprintf(st, sizeof st, "status 0x%08X", s);
    error_ = st;
    return s == qzchan::kSuccess;
}

bool ToolLink::Receive(std::vector<uint8_t> *data, int timeoutMs)
{
    if (overUdp_) {
        // Set beforehand because UdpPeer::Receive returns the same false for a timeout and a
        // socket error.
        error_ = "no answer";
        return udp_.Receive(data, timeoutMs);
    }
    qzchan::Packet p;
    qzchan::Status s = file_->ReceivePacket(&p, timeoutMs);
    char st[32];
    snprintf(st, sizeof st, "status 0x%08X", s);
    error_ = st;
    if (s != qzchan::kSuccess)
        return false;
    *data = std::move(p.payload);
    return true;
}

}  // namespace qzcli
