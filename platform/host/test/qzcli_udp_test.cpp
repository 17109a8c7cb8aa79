// The tools' UDP peer: its target's syntax, a datagram there and back, and a stranger's datagram
// not taken for the board's answer.
#include "qzcli/qzcli_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qzcli_udp_test {

// A UDP socket on 127.0.0.1 at a port of the kernel's choosing.
struct Socket {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t port = 0;
    Socket()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t l = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
        port = ntohs(a.sin_port);
    }
    ~Socket() { close(fd); }
};

TEST(QzCliUdp, TargetsAreAnAddressAndAPort)
{
    struct Case {
        const char *target;
        bool ok;
    };
    const Case cases[] = {{"10.77.0.2", true},    {"10.77.0.2:50005", true},
                          {"10.77.0.2:", false},  {"10.77.0.2:0", false},
                          {"10.77.0.2:65536", false}, {"10.77.0.2:5x", false},
                          {"board", false},       {"10.77.0:50001", false}};
    for (const Case &c : cases) {
        qzcli::UdpPeer p;
        std::string err;
        EXPECT_EQ(p.Open(c.target, 50001, &err), c.ok) << c.target;
        EXPECT_EQ(err.empty(), c.ok) << c.target << ": " << err;
    }
}

TEST(QzCliUdp, AnswersComeOnlyFromThePeer)
{
    Socket board, stranger;
    qzcli::UdpPeer p;
    std::string err;
    ASSERT_TRUE(p.Open("127.0.0.1:" + std::to_string(board.port), 1, &err)) << err;
    const uint8_t ask[] = {'[', 's', 'y', 's', ']'};
    ASSERT_TRUE(p.Send(ask, sizeof ask));
    uint8_t buf[64];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ASSERT_EQ(recvfrom(board.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fl),
              (ssize_t)sizeof ask);
    // the stranger's datagram first, then the board's answer
    sendto(stranger.fd, "no", 2, 0, reinterpret_cast<sockaddr *>(&from), fl);
    sendto(board.fd, "yes", 3, 0, reinterpret_cast<sockaddr *>(&from), fl);
    std::vector<uint8_t> got;
    ASSERT_TRUE(p.Receive(&got, 2000));
    EXPECT_EQ(std::string(got.begin(), got.end()), "yes");
    EXPECT_FALSE(p.Receive(&got, 50));  // nothing more: a time-out
}

}  // namespace qzcli_udp_test
