// The window file and the bell connection, both ends in one process (threads stand in for the
// board process where one end must wait).

#include "plat/hostwin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat/be.h"

namespace {

struct TempDir {
    std::string path;
    TempDir()
    {
        char t[] = "/tmp/hostwin-XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { (void)system(("rm -rf " + path).c_str()); }
    std::string at(const char *name) const { return path + "/" + name; }
};

TEST(HostWindow, CreatesAndSharesThe32MiBFile)
{
    TempDir d;
    std::string file = d.at("window");
    HOSTWIN_MAP a, b;
    ASSERT_EQ(hostwin_map(&a, file.c_str(), 1), 0);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ((uint64_t)st.st_size, HOSTWIN_SIZE);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(hostwin_map(&b, file.c_str(), 0), 0);
    be_put32(a.base + HOSTWIN_SAVE_OFF, 0x12345678u);
    a.base[HOSTWIN_SIZE - 1] = 0x5A;
    EXPECT_EQ(be_get32(b.base + HOSTWIN_SAVE_OFF), 0x12345678u);
    EXPECT_EQ(b.base[HOSTWIN_SIZE - 1], 0x5A);
    hostwin_unmap(&a);
    hostwin_unmap(&b);
    EXPECT_EQ(a.base, nullptr);
    hostwin_unmap(&a); // twice is harmless
}

TEST(HostWindow, RefusesMissingOrShortFileWithoutCreate)
{
    TempDir d;
    HOSTWIN_MAP m;
    EXPECT_EQ(hostwin_map(&m, d.at("none").c_str(), 0), -ENOENT);
    std::string shortFile = d.at("short");
    FILE *f = fopen(shortFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("tiny", f);
    fclose(f);
    EXPECT_EQ(hostwin_map(&m, shortFile.c_str(), 0), -EINVAL);
    EXPECT_EQ(m.base, nullptr);
    EXPECT_EQ(hostwin_map(&m, shortFile.c_str(), 1), 0); // grown when allowed
    hostwin_unmap(&m);
    EXPECT_EQ(hostwin_map(nullptr, shortFile.c_str(), 1), -EINVAL);
}

TEST(HostWindow, MapsAtAFixedAddressOrRefuses)
{
    TempDir d;
    std::string file = d.at("window");
    // a free spot: reserved, then given back
    void *spot = mmap(nullptr, HOSTWIN_SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(spot, MAP_FAILED);
    munmap(spot, HOSTWIN_SIZE);
    HOSTWIN_MAP a, b;
    ASSERT_EQ(hostwin_map_at(&a, file.c_str(), 1, spot), 0);
    EXPECT_EQ((void *)a.base, spot);
    EXPECT_EQ(hostwin_map_at(&b, file.c_str(), 0, spot), -EEXIST); // taken
    EXPECT_EQ(b.base, nullptr);
    hostwin_unmap(&a);
}

TEST(HostWindow, NmiCommandWordIsBigEndianAtItsOffset)
{
    TempDir d;
    HOSTWIN_MAP m;
    ASSERT_EQ(hostwin_map(&m, d.at("window").c_str(), 1), 0);
    hostwin_nmi_put(m.base, HOSTWIN_NMICOMM{0x09, 0x05, HOSTWIN_NMI_SIGN});
    const uint8_t *c = m.base + 0x840054;
    EXPECT_EQ(c[0], 0x09);
    EXPECT_EQ(c[1], 0x05);
    EXPECT_EQ(c[2], 0x40);
    EXPECT_EQ(c[3], 0x40);
    HOSTWIN_NMICOMM got = hostwin_nmi_get(m.base);
    EXPECT_EQ(got.command, 0x09);
    EXPECT_EQ(got.ccode, 0x05);
    EXPECT_EQ(got.sign, 0x4040);
    EXPECT_EQ(HOSTWIN_NMI_DATA_OFF + HOSTWIN_NMI_DATA_SIZE, HOSTWIN_LINK_SIZE - 12);
    hostwin_unmap(&m);
}

struct Bells {
    TempDir dir;
    HOSTBELL listener, host, board;
    Bells()
    {
        hostbell_init(&host);
        hostbell_init(&board);
    }
    ~Bells()
    {
        hostbell_close(&board);
        hostbell_close(&host);
        hostbell_close(&listener);
    }
    std::string path() const { return dir.at("bell"); }
    // accept with a bounded wait
    int accept()
    {
        for (int i = 0; i < 400; i++) {
            int r = hostbell_accept(&listener, &host);
            if (r != -EAGAIN)
                return r;
            usleep(5000);
        }
        return -ETIMEDOUT;
    }
};

TEST(HostBell, HelloThenMessagesBothWaysInOrder)
{
    Bells b;
    ASSERT_EQ(hostbell_listen(&b.listener, b.path().c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(b.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(hostbell_accept(&b.listener, &b.host), -EAGAIN);

    ASSERT_EQ(hostbell_connect(&b.board, b.path().c_str(), HOSTBELL_HELLO_RUNNING), 0);
    ASSERT_EQ(b.accept(), 0);
    EXPECT_EQ(b.host.peer_uid, (uint32_t)geteuid());
    HOSTBELL_MSG m;
    ASSERT_EQ(hostbell_recv(&b.host, &m, 2000), 1);
    EXPECT_EQ(m.kind, HOSTBELL_HELLO);
    EXPECT_EQ(m.a, HOSTBELL_HELLO_RUNNING);
    EXPECT_EQ(m.b, (uint32_t)getpid());

    for (uint32_t i = 0; i < 50; i++)
        ASSERT_EQ(hostbell_send(&b.host, HOSTBELL_REGW, HOSTBELL_REGW_ADDR(HOSTBELL_CCSR, HOSTBELL_MSIIR),
                                HOSTBELL_MSIIR_DOORBELL + i), 0);
    for (uint32_t i = 0; i < 50; i++) {
        ASSERT_EQ(hostbell_recv(&b.board, &m, 2000), 1);
        EXPECT_EQ(m.kind, HOSTBELL_REGW);
        EXPECT_EQ(HOSTBELL_REGW_SPACE(m.a), HOSTBELL_CCSR);
        EXPECT_EQ(HOSTBELL_REGW_OFFSET(m.a), HOSTBELL_MSIIR);
        EXPECT_EQ(m.b, HOSTBELL_MSIIR_DOORBELL + i);
    }
    ASSERT_EQ(hostbell_send(&b.board, HOSTBELL_INTR, 0, 0), 0);
    ASSERT_EQ(hostbell_recv(&b.host, &m, 2000), 1);
    EXPECT_EQ(m.kind, HOSTBELL_INTR);
    EXPECT_EQ(hostbell_recv(&b.host, &m, 0), 0); // nothing more: time-out at once
}

TEST(HostBell, EachSideSeesThePeerGo)
{
    Bells b;
    ASSERT_EQ(hostbell_listen(&b.listener, b.path().c_str()), 0);
    ASSERT_EQ(hostbell_connect(&b.board, b.path().c_str(), 0), 0);
    ASSERT_EQ(b.accept(), 0);
    HOSTBELL_MSG m;
    ASSERT_EQ(hostbell_recv(&b.host, &m, 2000), 1);
    hostbell_close(&b.board);
    EXPECT_EQ(hostbell_recv(&b.host, &m, 2000), -EPIPE);
    EXPECT_EQ(hostbell_send(&b.host, HOSTBELL_GO, 0, 0), -EPIPE);
    hostbell_close(&b.host);
    EXPECT_EQ(hostbell_send(&b.host, HOSTBELL_GO, 0, 0), -EPIPE); // closed handle
    EXPECT_EQ(hostbell_recv(&b.host, &m, 0), -EPIPE);
}

TEST(HostBell, ConnectWithoutDaemonAndBadPaths)
{
    TempDir d;
    HOSTBELL bell;
    EXPECT_EQ(hostbell_connect(&bell, d.at("nobody").c_str(), 0), -ENOENT);
    EXPECT_EQ(hostbell_fd(&bell), -1);
    std::string tooLong(200, 'x');
    EXPECT_EQ(hostbell_connect(&bell, tooLong.c_str(), 0), -ENAMETOOLONG);
    EXPECT_EQ(hostbell_listen(&bell, ""), -ENAMETOOLONG);
    EXPECT_EQ(hostbell_board_start(&bell, d.at("nobody").c_str(), 0, 120, nullptr, nullptr),
              -ETIMEDOUT);
}

struct RegwLog {
    std::vector<uint32_t> words;
};

void logRegw(void *ctx, uint32_t space, uint32_t offset, uint32_t value)
{
    RegwLog *log = static_cast<RegwLog *>(ctx);
    log->words.push_back(space);
    log->words.push_back(offset);
    log->words.push_back(value);
}

// The board starts before its daemon, waits, and is released only by GO; the CPLD registers the
// host sent before GO reach it first.
TEST(HostBell, BoardIsHeldUntilGoAndGetsRegisterWritesFirst)
{
    Bells b;
    RegwLog log;
    std::atomic<int> started{1};
    std::thread board([&] {
        started = hostbell_board_start(&b.board, b.path().c_str(), 0, 10000, logRegw, &log);
    });
    usleep(120000); // the board is retrying against a missing daemon
    ASSERT_EQ(hostbell_listen(&b.listener, b.path().c_str()), 0);
    ASSERT_EQ(b.accept(), 0);
    HOSTBELL_MSG m;
    ASSERT_EQ(hostbell_recv(&b.host, &m, 5000), 1);
    EXPECT_EQ(m.kind, HOSTBELL_HELLO);
    EXPECT_EQ(m.a, 0u);
    EXPECT_EQ(started.load(), 1); // still held
    ASSERT_EQ(hostbell_send(&b.host, HOSTBELL_REGW, HOSTBELL_REGW_ADDR(HOSTBELL_CPLD, 0x11), 0x4D), 0);
    ASSERT_EQ(hostbell_send(&b.host, HOSTBELL_REGW, HOSTBELL_REGW_ADDR(HOSTBELL_CPLD, 0x12), 0x77), 0);
    ASSERT_EQ(hostbell_send(&b.host, HOSTBELL_GO, 0, 0), 0);
    board.join();
    EXPECT_EQ(started.load(), 0);
    EXPECT_EQ(log.words, (std::vector<uint32_t>{1, 0x11, 0x4D, 1, 0x12, 0x77}));
    // released and still connected
    ASSERT_EQ(hostbell_send(&b.board, HOSTBELL_INTR, 1, 0), 0);
    ASSERT_EQ(hostbell_recv(&b.host, &m, 2000), 1);
    EXPECT_EQ(m.kind, HOSTBELL_INTR);
    EXPECT_EQ(m.a, 1u);
}

// A daemon that drops the held board (a second board, a restart) makes it connect again.
TEST(HostBell, HeldBoardReconnectsWhenDropped)
{
    Bells b;
    ASSERT_EQ(hostbell_listen(&b.listener, b.path().c_str()), 0);
    std::atomic<int> started{1};
    std::thread board([&] {
        started = hostbell_board_start(&b.board, b.path().c_str(), 0, 10000, nullptr, nullptr);
    });
    ASSERT_EQ(b.accept(), 0);
    HOSTBELL_MSG m;
    ASSERT_EQ(hostbell_recv(&b.host, &m, 5000), 1);
    hostbell_close(&b.host);
    ASSERT_EQ(b.accept(), 0);
    ASSERT_EQ(hostbell_recv(&b.host, &m, 5000), 1);
    EXPECT_EQ(m.kind, HOSTBELL_HELLO);
    ASSERT_EQ(hostbell_send(&b.host, HOSTBELL_GO, 0, 0), 0);
    board.join();
    EXPECT_EQ(started.load(), 0);
}

// Something that is not a bell message ends the connection rather than being taken as one.
TEST(HostBell, MalformedMessageIsTreatedAsPeerGone)
{
    Bells b;
    ASSERT_EQ(hostbell_listen(&b.listener, b.path().c_str()), 0);
    ASSERT_EQ(hostbell_connect(&b.board, b.path().c_str(), 0), 0);
    ASSERT_EQ(b.accept(), 0);
    HOSTBELL_MSG m;
    ASSERT_EQ(hostbell_recv(&b.host, &m, 2000), 1);
    const char junk[] = "not a bell message at all";
    ASSERT_GT(send(b.board.fd, junk, sizeof junk, 0), 0);
    EXPECT_EQ(hostbell_recv(&b.host, &m, 2000), -EPIPE);
    uint8_t wrongMagic[16] = {0};
    hostbell_close(&b.board);
    ASSERT_EQ(hostbell_connect(&b.board, b.path().c_str(), 0), 0);
    hostbell_close(&b.host);
    ASSERT_EQ(b.accept(), 0);
    ASSERT_EQ(hostbell_recv(&b.host, &m, 2000), 1);
    ASSERT_GT(send(b.board.fd, wrongMagic, sizeof wrongMagic, 0), 0);
    EXPECT_EQ(hostbell_recv(&b.host, &m, 2000), -EPIPE);
}

} // namespace
