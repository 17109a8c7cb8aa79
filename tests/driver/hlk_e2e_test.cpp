// hlk end to end: the board (rkok9 with the test task "$e2e", which echoes host channel 200)
// behind its driver daemon, found by its number among the devices the launcher publishes, and
// talked to through hlk's blocking and asynchronous forms.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "hlk/hlk.h"
#include "mgmtbase/mgmtbase.h"
#include "qzchan/boards.h"
#include "qzdrvif.h"

namespace {

constexpr uint16_t kEcho = 200;
// Bounds only the asynchronous test's polling loop; the other waits carry their own limits.
constexpr int kGuardMs = 60000;

using Bytes = std::vector<uint8_t>;

// Builds a packet from an 8-byte header of four 16-bit words in host order, followed by the text.
// Packet(80, 1, kEcho, "x") gives 80, 0x01C8, 9, 0: the board number is the high byte of the
// second word and the length counts the header. A non-zero len replaces the true length, so that a
// test can declare a false one.
Bytes Packet(uint16_t srcch, uint16_t board, uint16_t dst, const std::string &text, size_t len = 0)
{
    Bytes p(8 + text.size());
    uint16_t h[4] = {srcch, (uint16_t)(board << 8 | dst), (uint16_t)(len != 0 ? len : p.size()), 0};
    memcpy(p.data(), h, 8);
    memcpy(p.data() + 8, text.data(), text.size());
    return p;
}

// Each test gets its own directory, board and daemon. dir is declared before board, so it is
// destroyed after it and the board's files outlive the board object.
class HlkE2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"qzhlk-e2e"};
    e2e::LaunchedBoard board;

    void SetUp() override
    {
        board.dir = dir.path;
        // The part after the last dash of the directory's path: a path ending in "-ab12" gives
        // "hlk-ab12", so the name varies with the directory.
        board.name = "hlk-" + dir.path.substr(dir.path.rfind('-') + 1);
        board.cmd = std::string(QZ_E2E_BOARD) + " --name " + board.name;
        board.daemon = QZDRIVERD;
        board.daemonArgs = {"--trace", "2"};
        board.settings = {{"serial", "none"}};
        std::string err;
        ASSERT_TRUE(board.Start(&err)) << err;
        // Set for the whole process, and again for each test, so a test may unset it without
        // harming the next.
        setenv("QZ_DEVICES", board.launcher.DevicesDir().c_str(), 1);
    }

    // Opens a fresh control file for each query; kNoAnswer stands for a failed open as well as a
    // failed query.
    uint32_t DeviceWord(unsigned word)
    {
        std::unique_ptr<qzchan::File> f;
        uint32_t v;
        if (qzchan::File::OpenControl(dir.at("qzdriver.sock"), &f) != qzchan::kSuccess ||
            !e2e::StatsWord(*f, QZSTATS_SCOPE_DEVICE, 0, word, &v))
            return e2e::kNoAnswer;
        return v;
    }
};

TEST_F(HlkE2e, BoardsByNumber)
{
    std::string socket, err;
    ASSERT_TRUE(qzchan::FindBoard(1, &socket, &err)) << err;
    // A find result of 0 means the path starts with this text; what follows the '#' is left
    // unchecked.
    EXPECT_EQ(socket.find(board.launcher.DevicesDir() + "/" + board.name + "#"), 0u) << socket;
    EXPECT_FALSE(qzchan::FindBoard(2, &socket, &err));
    EXPECT_EQ(err, "no board 2 in " + board.launcher.DevicesDir());
    // the same device published twice: two of one number
    std::string twin = board.launcher.DevicesDir() + "/twin#" QZ_INTERFACE_GUID_TEXT;
    // Both entries lead to one socket, yet the lookup counts entries and does not merge them by
    // target.
    ASSERT_EQ(symlink(dir.at("qzdriver.sock").c_str(), twin.c_str()), 0);
    EXPECT_FALSE(qzchan::FindBoard(1, &socket, &err));
    EXPECT_EQ(err.find("2 boards numbered 1 in " + board.launcher.DevicesDir()), 0u) << err;
    unlink(twin.c_str());
    uint16_t h;
    EXPECT_EQ(hlk_open(2, 80, &h), HLK_ERROR);
    EXPECT_EQ(hlk_get_last_error(), HLK_E_NOBOARD);
    EXPECT_EQ(std::string(hlk_get_error_detail()), "no board 2 in " + board.launcher.DevicesDir());
    unsetenv("QZ_DEVICES");
    EXPECT_FALSE(qzchan::FindBoard(1, &socket, &err));
    EXPECT_NE(err.find("QZ_DEVICES is not set"), std::string::npos);
}

TEST_F(HlkE2e, BlockingRoundTripsAndRefusedPackets)
{
    uint16_t h;
    ASSERT_EQ(hlk_open(1, 80, &h), 0) << hlk_get_error_detail();
    // The fill letter changes with the size ('b', 'w', 'e'), so one round's text can't pass for
    // another's. 2032 bytes of text make a packet of 2040, the longest sent here.
    for (size_t size : {1u, 100u, 2032u}) {
        std::string text(size, (char)('a' + size % 26));
        Bytes p = Packet(80, 1, kEcho, text);
        ASSERT_EQ(hlk_send(h, p.data()), 0) << hlk_get_error_detail();
        uint8_t buf[HLK_MAX_PACKET];
        // Capacity on the way in, packet length on the way out, so it is set again before each
        // wait.
        uint16_t len = sizeof buf;
        ASSERT_EQ(hlk_wait_msg(h, buf, &len, 10000), 0) << size;
        ASSERT_EQ(len, 8 + size);
        EXPECT_EQ(buf[0], kEcho);
        EXPECT_EQ(buf[1], 1u); // the board's number
        EXPECT_EQ(buf[2], 80u);
        EXPECT_EQ(std::string((char *)buf + 8, size), text);
    }
    // a packet longer than the buffer: an error, and gone
    Bytes p = Packet(80, 1, kEcho, std::string(50, 'x'));
    ASSERT_EQ(hlk_send(h, p.data()), 0);
    uint8_t small[20];
    uint16_t len = sizeof small;
    EXPECT_EQ(hlk_wait_msg(h, small, &len, 10000), HLK_ERROR);
    EXPECT_EQ(hlk_get_last_error(), HLK_E_TOOLONG);
    EXPECT_EQ(len, 0u);
    len = sizeof small;
    EXPECT_EQ(hlk_wait_msg(h, small, &len, 0), HLK_TIMEOUT);

    // refused before anything goes out
    uint32_t writes = DeviceWord(QZST_WR_RECEIVED);
    struct Refused {
        Bytes packet;
        uint32_t reason;
    } refused[] = {
        {Packet(80, 1, kEcho, "", 7), HLK_E_LENGTH},
        {Packet(80, 1, kEcho, std::string(2033, 'y')), HLK_E_LENGTH},
        {Packet(80, 2, kEcho, "other board"), HLK_E_BOARD},
    };
    for (const Refused &r : refused) {
        EXPECT_EQ(hlk_send(h, r.packet.data()), HLK_ERROR);
        EXPECT_EQ(hlk_get_last_error(), r.reason);
    }
    EXPECT_EQ(DeviceWord(QZST_WR_RECEIVED), writes);
    hlk_close(h);
    EXPECT_EQ(hlk_send(h, p.data()), HLK_ERROR);
    EXPECT_EQ(hlk_get_last_error(), HLK_E_HANDLE);
    len = sizeof small;
    EXPECT_EQ(hlk_wait_msg(h, small, &len, 0), HLK_ERROR);
}

// mgmtbase: one handle per board and host channel, given again while it is open.
TEST_F(HlkE2e, ManagementHandles)
{
    uint16_t a = HLK_NO_HANDLE, b = HLK_NO_HANDLE, c = HLK_NO_HANDLE;
    ASSERT_EQ(SS7MgmtInit(1, 51, 0, &a), 0u) << hlk_get_error_detail();
    EXPECT_NE(a, HLK_NO_HANDLE);
    ASSERT_EQ(SS7MgmtInit(1, 51, 0, &b), 0u);
    EXPECT_EQ(b, a);
    ASSERT_EQ(SS7MgmtInit(1, 52, 0, &c), 0u);
    EXPECT_NE(c, a);
    uint16_t board, channel;
    ASSERT_TRUE(hlk_handle_info(a, &board, &channel));
    EXPECT_EQ(board, 1u);
    EXPECT_EQ(channel, 51u);
    // One call ends the handle although SS7MgmtInit gave it out twice: openings are not counted,
    // and the second call finds nothing to close.
    EXPECT_EQ(SS7MgmtTerm(1, 51), 0u);
    EXPECT_FALSE(hlk_handle_info(a, nullptr, nullptr));
    EXPECT_EQ(SS7MgmtTerm(1, 51), HLK_E_HANDLE);
    EXPECT_EQ(SS7MgmtTerm(1, 52), 0u);
    // An arbitrary value, to show that a failed call leaves the output alone.
    uint16_t none = 5;
    EXPECT_EQ(SS7MgmtInit(4, 51, 0, &none), HLK_E_NOBOARD);
    EXPECT_EQ(none, 5u);
}

// Counts rather than flags, so that a completion or an echo delivered twice shows up as 2.
struct AsyncSeen {
    int handle = -1;
    std::map<void *, int> completed;
    std::map<std::string, int> echoed;
    int errors = 0;
};
// The callbacks reach the running test's record through this pointer. It points at a local of the
// test, so no callback may run after that test returns.
AsyncSeen *gSeen;

// The buffer malloc'd by the test comes back here and is freed; its address lives on only as a map
// key.
void OnTx(int, uint32_t, void *packet, uint32_t, int error)
{
    gSeen->completed[packet]++;
    gSeen->errors += error != 0;
    free(packet);
}

void OnRx(int handle, uint32_t key)
{
    EXPECT_EQ(key, 81u);
    uint8_t buf[HLK_MAX_PACKET];
    uint16_t len = 1996;
    // A failed read is not recorded, so it shows up later as a missing text.
    if (hlka_get_data(handle, buf, &len) == 0)
        gSeen->echoed[std::string((char *)buf + 8, len - 8)]++;
}

TEST_F(HlkE2e, SixtyFourAsynchronousSendsInFlight)
{
    AsyncSeen seen;
    gSeen = &seen;
    hlk_init(0, nullptr);
    int h = hlka_open(0, 1, 81, OnRx, OnTx);
    ASSERT_GE(h, 0) << hlk_get_error_detail();
    int fd = hlk_wait_obj(h);
    ASSERT_GE(fd, 0);
    std::set<void *> sent;
    for (int i = 0; i < 64; i++) {
        Bytes p = Packet(81, 1, kEcho, "async " + std::to_string(i));
        // The addresses serve as identities: 64 distinct ones need every buffer to stay unfreed
        // until the last is allocated.
        void *copy = malloc(p.size());
        memcpy(copy, p.data(), p.size());
        ASSERT_EQ(hlka_send(h, copy, 0), 0);
        sent.insert(copy);
    }
    // Completions and echoes are counted apart, and both must reach 64. The sizes count distinct
    // keys only, so repeats are caught by the checks below.
    bool done = e2e::Eventually([&] {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 100) > 0)
            hlka_intr(h);
        return seen.completed.size() == 64 && seen.echoed.size() == 64;
    }, kGuardMs, 1);
    ASSERT_TRUE(done) << seen.completed.size() << " completed, " << seen.echoed.size() << " echoed";
    EXPECT_EQ(seen.errors, 0);
    for (auto &c : seen.completed) {
        EXPECT_EQ(c.second, 1);
        EXPECT_EQ(sent.count(c.first), 1u);
    }
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(seen.echoed["async " + std::to_string(i)], 1) << i;
    // nothing more waits: the object is quiet
    hlka_intr(h);
    pollfd pf{fd, POLLIN, 0};
    EXPECT_EQ(poll(&pf, 1, 0), 0);
    hlk_close(h);
}

// The daemon killed under an open channel: a wait ends with an error, a send fails.
TEST_F(HlkE2e, KilledDaemonGivesAnErrorNotAHang)
{
    uint16_t h;
    ASSERT_EQ(hlk_open(1, 82, &h), 0) << hlk_get_error_detail();
    pid_t daemon = board.DaemonPid();
    // kill() with zero or a negative number would signal a whole group of processes.
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(kill(daemon, SIGKILL), 0);
    uint8_t buf[64];
    uint16_t len = sizeof buf;
    // Running out of time would give HLK_TIMEOUT, so HLK_ERROR shows that the wait was ended by
    // the loss of the daemon.
    EXPECT_EQ(hlk_wait_msg(h, buf, &len, 30000), HLK_ERROR);
    EXPECT_EQ(hlk_get_last_error(), HLK_E_CLOSED);
    Bytes p = Packet(82, 1, kEcho, "gone");
    EXPECT_EQ(hlk_send(h, p.data()), HLK_ERROR);
    EXPECT_EQ(hlk_get_last_error(), HLK_E_CLOSED);
    // The handle outlives its connection: the send above failed with HLK_E_CLOSED, not
    // HLK_E_HANDLE, so it still has to be closed.
    hlk_close(h);
}

} // namespace
