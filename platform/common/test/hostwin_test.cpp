// The window file and the bell connection, both ends in one process (threads stand in for the
// board process where one end must wait).

#include "plat/hostwin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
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

// ---- a peer that is behind: its socket full, nothing sent is lost ----

struct Connected : Bells {
    Connected()
    {
        EXPECT_EQ(hostbell_listen(&listener, path().c_str()), 0);
        EXPECT_EQ(hostbell_connect(&board, path().c_str(), 0), 0);
        EXPECT_EQ(accept(), 0);
        HOSTBELL_MSG m;
        EXPECT_EQ(hostbell_recv(&host, &m, 2000), 1); // HELLO
    }
};

// Sends until the socket is full and a message waits in the sender's queue; the count sent.
uint32_t FillUntilQueued(HOSTBELL *from, uint32_t kind, uint32_t a, uint32_t first)
{
    uint32_t i = 0;
    for (; i < 1000000 && hostbell_queued(from) == 0; i++)
        EXPECT_EQ(hostbell_send(from, kind, a, first + i), 0);
    EXPECT_EQ(hostbell_queued(from), 1u);
    return i;
}

// Everything the peer can read now, while the sender's queue goes out as room appears.
std::vector<HOSTBELL_MSG> Drain(HOSTBELL *from, HOSTBELL *to)
{
    std::vector<HOSTBELL_MSG> got;
    for (int rounds = 0; rounds < 1000; rounds++) {
        HOSTBELL_MSG m;
        while (hostbell_recv(to, &m, 0) == 1)
            got.push_back(m);
        if (hostbell_queued(from) == 0)
            break;
        EXPECT_NE(hostbell_flush(from), -EPIPE);
    }
    HOSTBELL_MSG m;
    while (hostbell_recv(to, &m, 0) == 1)
        got.push_back(m);
    return got;
}

// The board's interrupts into a daemon that does not read: the ones the socket cannot take wait,
// one per kind, and arrive after everything sent before them.
TEST(HostBell, InterruptsIntoAFullSocketWaitOnePerKind)
{
    Connected b;
    uint32_t sent = FillUntilQueued(&b.board, HOSTBELL_INTR, 0, 0) - 1;
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(hostbell_send(&b.board, HOSTBELL_INTR, 1, 0), 0);
        ASSERT_EQ(hostbell_send(&b.board, HOSTBELL_INTR, 0, 0), 0);
    }
    EXPECT_EQ(hostbell_queued(&b.board), 2u); // the INTx one and the MSI one
    EXPECT_EQ(hostbell_events(&b.board), POLLIN | POLLOUT);
    std::vector<HOSTBELL_MSG> got = Drain(&b.board, &b.host);
    ASSERT_EQ(got.size(), sent + 2);
    for (uint32_t i = 0; i < sent; i++)
        ASSERT_EQ(got[i].b, i);
    EXPECT_EQ(got[sent].a, 0u);
    EXPECT_EQ(got[sent + 1].a, 1u);
    EXPECT_EQ(hostbell_queued(&b.board), 0u);
    EXPECT_EQ(hostbell_events(&b.board), POLLIN);
}

// The daemon's register writes into a board that is behind keep their order; a doorbell waits
// once, behind them; a queue full of writes refuses the next one rather than losing it.
TEST(HostBell, RegisterWritesIntoAFullSocketKeepTheirOrder)
{
    Connected b;
    const uint32_t cpld = HOSTBELL_REGW_ADDR(HOSTBELL_CPLD, 0x11);
    const uint32_t msiir = HOSTBELL_REGW_ADDR(HOSTBELL_CCSR, HOSTBELL_MSIIR);
    uint32_t n = FillUntilQueued(&b.host, HOSTBELL_REGW, cpld, 0);
    ASSERT_EQ(hostbell_send(&b.host, HOSTBELL_REGW, msiir, HOSTBELL_MSIIR_DOORBELL), 0);
    for (uint32_t i = 0; i < 20; i++) {
        ASSERT_EQ(hostbell_send(&b.host, HOSTBELL_REGW, cpld, n + i), 0);
        ASSERT_EQ(hostbell_send(&b.host, HOSTBELL_REGW, msiir, HOSTBELL_MSIIR_DOORBELL), 0);
    }
    EXPECT_EQ(hostbell_queued(&b.host), 22u);
    // a closing word, then the overflow: refused, with what waits kept
    uint32_t extra = 0;
    int r = 0;
    while ((r = hostbell_send(&b.host, HOSTBELL_REGW, cpld, n + 20 + extra)) == 0)
        extra++;
    EXPECT_EQ(r, -ENOBUFS);
    EXPECT_EQ(hostbell_queued(&b.host), HOSTBELL_QUEUE_MAX);
    EXPECT_EQ(hostbell_send(&b.host, HOSTBELL_REGW, msiir, HOSTBELL_MSIIR_DOORBELL), 0); // merged
    std::vector<HOSTBELL_MSG> got = Drain(&b.host, &b.board);
    uint32_t next = 0, bells = 0;
    for (const HOSTBELL_MSG &m : got) {
        ASSERT_EQ(m.kind, HOSTBELL_REGW);
        if (m.a == msiir) {
            bells++;
            EXPECT_EQ(next, n) << "the doorbell goes behind the writes queued before it";
            continue;
        }
        ASSERT_EQ(m.b, next) << "write " << next << " lost or out of order";
        next++;
    }
    EXPECT_EQ(next, n + 20 + extra);
    EXPECT_EQ(bells, 1u);
}

// A wait for the peer's messages ends on time while the queue cannot go out (the peer reads
// nothing): it never spins on a socket without room.
TEST(HostBell, WaitingWithAFullSocketEndsOnTime)
{
    Connected b;
    FillUntilQueued(&b.board, HOSTBELL_INTR, 0, 0);
    HOSTBELL_MSG m;
    EXPECT_EQ(hostbell_recv(&b.board, &m, 0), 0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(hostbell_recv(&b.board, &m, 50), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)); // a hang guard
    EXPECT_EQ(hostbell_queued(&b.board), 1u);
}

// The queue also goes out from inside a wait for the peer's messages.
TEST(HostBell, WaitingForThePeerSendsWhatWaits)
{
    Connected b;
    uint32_t sent = FillUntilQueued(&b.board, HOSTBELL_INTR, 0, 0);
    std::atomic<uint32_t> got{0};
    std::thread host([&] {
        HOSTBELL_MSG m;
        while (got.load() < sent && hostbell_recv(&b.host, &m, 5000) == 1)
            got++;
        hostbell_send(&b.host, HOSTBELL_GO, 0, 0);
    });
    HOSTBELL_MSG m;
    ASSERT_EQ(hostbell_recv(&b.board, &m, 10000), 1);
    EXPECT_EQ(m.kind, HOSTBELL_GO);
    host.join();
    EXPECT_EQ(got.load(), sent);
    EXPECT_EQ(hostbell_queued(&b.board), 0u);
}

} // namespace
