// The chassis bus relay: it greets each member; what one member sends reaches every other member
// in order; a member sending an oversize message is disconnected and counted while the others
// carry on.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "relay.h"

namespace {

int Connect(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (connect(fd, (sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string Next(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1)
        return "(nothing)";
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    return n <= 0 ? "(closed)" : std::string(buf, (size_t)n);
}

bool WaitMembers(const qzlaunch::Relay &r, unsigned n)
{
    for (int i = 0; i < 500; i++) {
        if (r.Members() == n)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(BusRelay, EveryOtherMemberGetsEachMessageInOrder)
{
    char dir[] = "/tmp/qzrelay-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/bus";
    qzlaunch::Relay r(path);
    std::string err;
    ASSERT_TRUE(r.Start(&err)) << err;
    int a = Connect(path), b = Connect(path), c = Connect(path);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    // each member is greeted first (a line message HELLO), as a cable's listening end does
    const std::string hello("L\x04\0\0\0\0\0\0", 8);
    for (int fd : {a, b, c})
        EXPECT_EQ(Next(fd), hello);
    // a member gets what is sent once it is on the bus
    ASSERT_TRUE(WaitMembers(r, 3));
    send(a, "x", 1, 0);
    EXPECT_EQ(Next(b), "x");
    EXPECT_EQ(Next(c), "x");
    for (int i = 0; i < 100; i++) {
        std::string m = "m" + std::to_string(i);
        ASSERT_EQ(send(b, m.data(), m.size(), 0), (ssize_t)m.size());
    }
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(Next(a), "m" + std::to_string(i));
        EXPECT_EQ(Next(c), "m" + std::to_string(i));
    }
    std::string big(qzlaunch::Relay::kMaxMessage + 1, 'z');
    ASSERT_EQ(send(c, big.data(), big.size(), 0), (ssize_t)big.size());
    EXPECT_EQ(Next(c), "(closed)");
    ASSERT_TRUE(WaitMembers(r, 2));
    EXPECT_EQ(r.Rejected(), 1u);
    ASSERT_EQ(send(a, "after", 5, 0), 5);
    EXPECT_EQ(Next(b), "after");
    close(a);
    close(b);
    close(c);
    r.Stop();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    rmdir(dir);
}

}  // namespace
