// The driver serving a board of the older family: the daemon's host with the bridge model of
// hdf (k7board.h) standing in for that board, used through the same channel files and control
// codes as a host program would. Time-outs here only guard against hangs.

#include <gtest/gtest.h>
#include "plat/be.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "hdf/host.h"
#include "qzchan/qzchan.h"
#include "qzdriver.h"
#include "qzdrvctl.h"

namespace {

constexpr int kGuard = 10000; // ms, against hangs only

std::vector<uint8_t> Le32Bytes(uint32_t v)
{
    std::vector<uint8_t> b(QZ_WORD_SIZE);
    qzWordPut(b.data(), v);
    return b;
}

// Fixture for one host process with the modelled older board inside it. SetUp only fills in the
// configuration, Start loads the driver and waits until it serves, and TearDown checks the
// driver's pool tags. Tests look at the board's side through Scratch(), since there is no separate
// board object to ask.
class K7Driver : public ::testing::Test {
protected:
    std::string dir;
    hdf::HostConfig hc;
    hdf::Host host;
    std::unique_ptr<qzchan::File> ctl;

    void SetUp() override
    {
        char t[] = "/tmp/qzk7-XXXXXX";
        dir = mkdtemp(t);
        hc.windowPath = dir + "/window";
        hc.bellPath = dir + "/bell";
        hc.socketPath = dir + "/qzdriver.sock";
        hc.keyPath = dir + "/hlk.key";
        // This subsystem id, together with the two memory resources named below, makes the host
        // present a board of the older family instead of one served by the work-descriptor link.
        hc.board.subsystemId = QZ_SUBSYS_K7A;
        hc.board.bars = {"csr2155x", "pcimem"};
        // The 3 comes back in scratch register 1 in the first test, which shows that the number
        // went from the key file through the driver to the board.
        std::ofstream(hc.keyPath) << "HlkCp = 3\n";
    }

    void TearDown() override
    {
        // The client's file goes first and the host second; the pool tags are counted after that,
        // because until Stop returns the driver may still hold its blocks.
        ctl.reset();
        host.Stop();
        for (uint32_t tag : {QZ_TAG_WAITBLOCKS, QZ_TAG_CHANRXD, QZ_TAG_OSAPI, QZ_TAG_LINKCTL})
            EXPECT_EQ(hdf::PoolOutstanding(tag), 0u) << std::hex << tag;
        (void)!system(("rm -rf " + dir).c_str());
    }

    void Start()
    {
        std::string err;
        ASSERT_EQ(host.Start(hc, DriverEntry, &err), hdf::kSuccess) << err;
        ASSERT_EQ(qzchan::File::OpenControl(hc.socketPath, &ctl), qzchan::kSuccess);
        // Both conditions are polled, as the state alone tells just the driver's side. The first
        // test reads the BOARD READY and GET TIME counters right after this without waiting for
        // them.
        ASSERT_TRUE(WaitFor([&] { return State() == QZ_STATE_READY && Scratch()[5] > 0; }));
    }

    qzchan::Status Ioctl(uint32_t code, const std::vector<uint8_t> &in, size_t outLen,
                         std::vector<uint8_t> *out = nullptr)
    {
        std::vector<uint8_t> buf(outLen);
        uint32_t n = 0;
        qzchan::Status s = ctl->Ioctl(code, in.data(), in.size(), buf.data(), outLen, &n, kGuard);
        // The whole buffer of outLen bytes is handed over, not just the n bytes that were
        // answered; what the driver left alone reads as zero.
        if (out != nullptr)
            *out = buf;
        return s;
    }

    uint32_t State()
    {
        std::vector<uint8_t> out;
        EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GETSTATE, {}, QZ_STATE_SIZE, &out), qzchan::kSuccess);
        return qzWordGet(out.data());
    }

    // The bridge's eight scratch registers, where the model shows what the board saw.
    std::vector<uint32_t> Scratch()
    {
        // The record is 36 bytes: first register in byte 0, count in byte 1, and eight values of 4
        // bytes from byte 4 on (4 + 8 * 4 = 36).
        std::vector<uint8_t> in(36, 0), out;
        in[0] = 0;
        in[1] = 8;
        std::vector<uint32_t> v(8, 0);
        // A failed read gives eight zeros and no test failure, so that a WaitFor condition built
        // on it simply tries again.
        if (Ioctl(IOCTL_QZ32KD_SCRREAD, in, 36, &out) != qzchan::kSuccess)
            return v;
        for (int n = 0; n < 8; n++)
            v[n] = le_get32(&out[4 + 4 * n]);
        return v;
    }

    std::vector<uint32_t> DevStats()
    {
        std::vector<uint8_t> in(32, 0), out;
        uint32_t w = QZSTATS_REQUEST(QZSTATS_KIND_READ, QZSTATS_SCOPE_DEVICE, 0);
        qzWordPut(in.data(), w);
        EXPECT_EQ(Ioctl(IOCTL_QZ32KD_STATS, in, QZSTATS_ANSWER_SIZE, &out), qzchan::kSuccess);
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < QZSTATS_WORDS; i++)
            words.push_back(qzdrvctl::Counter(out, i));
        return words;
    }

    template <typename F> bool WaitFor(F done)
    {
        // 10000 / 5 gives 2000 rounds of 5 ms, so the sleeps add up to about ten seconds; the time
        // spent in done() comes on top.
        for (int i = 0; i < kGuard / 5; i++) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::unique_ptr<qzchan::File> Open(unsigned channel)
    {
        std::unique_ptr<qzchan::File> f;
        EXPECT_EQ(qzchan::File::OpenChannel(hc.socketPath, channel, &f), qzchan::kSuccess);
        return f;
    }
};

// The clock the driver reads for the board's time (time() may lag it by a tick at a second's turn).
time_t RealSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (time_t)ts.tv_sec;
}

TEST_F(K7Driver, StoppedIsAnsweredAsBoardReadyWithTheBoardNumberAndTime)
{
    // Taken before Start because the board asks for the time while starting; the answer must then
    // lie between this value and the clock read after it.
    time_t before = RealSeconds();
    Start();
    std::vector<uint32_t> s = Scratch();
    EXPECT_EQ(s[0], 0xFFFFFFFFu); // the reset's mark
    EXPECT_EQ(s[1], 3u);          // HlkCp
    EXPECT_GE(s[2], (uint32_t)before);
    EXPECT_LE(s[2], (uint32_t)RealSeconds());
    std::vector<uint32_t> w = DevStats();
    EXPECT_EQ(w[QZST_BRDY_RX], 1u);
    EXPECT_EQ(w[QZST_BRDY_ACKS], 1u);
    EXPECT_EQ(w[QZST_TIME_RX], 1u);
    EXPECT_EQ(w[QZST_TIME_ACKS], 1u);
    // the board's ALIVE is dropped and counted
    EXPECT_TRUE(WaitFor([&] { return DevStats()[QZST_UNKNOWN_DRV] == 1u; }));
}

TEST_F(K7Driver, PacketsBothWays)
{
    Start();
    auto f = Open(40);
    const std::string text = "older board";
    // Board channel 7 sends back what it gets, so one send on channel 40 exercises both directions
    // and the reply names 7 as its source.
    ASSERT_EQ(f->SendPacket(7, text.data(), text.size(), 0, kGuard), qzchan::kSuccess);
    qzchan::Packet p;
    ASSERT_EQ(f->ReceivePacket(&p, kGuard), qzchan::kSuccess);
    EXPECT_EQ(p.srcChannel, 7u);
    EXPECT_EQ(std::string(p.payload.begin(), p.payload.end()), text);
    // the read acknowledged the board's send with success
    EXPECT_TRUE(WaitFor([&] { return Scratch()[3] == 1u; }));
    std::vector<uint8_t> big(QZWD_PL_MAX, 0xA5);
    ASSERT_EQ(f->SendPacket(8, big.data(), big.size(), 0, kGuard), qzchan::kSuccess);
    ASSERT_EQ(f->ReceivePacket(&p, kGuard), qzchan::kSuccess);
    EXPECT_EQ(p.payload, big);
    // more round trips than the board has frames: every frame comes back to it
    for (int i = 0; i < 100; i++) {
        std::string m = "trip " + std::to_string(i);
        ASSERT_EQ(f->SendPacket(9, m.data(), m.size(), 0, kGuard), qzchan::kSuccess) << i;
        ASSERT_EQ(f->ReceivePacket(&p, kGuard), qzchan::kSuccess) << i;
        ASSERT_EQ(std::string(p.payload.begin(), p.payload.end()), m);
    }
    // One short packet, one of the largest size and 100 trips make 102 sends by the board, each
    // acknowledged with success by the read that took it.
    EXPECT_TRUE(WaitFor([&] { return Scratch()[3] == 102u; }));
}

TEST_F(K7Driver, DeviceSendStatusesBecomeCompletionCodes)
{
    Start();
    auto f = Open(41);
    // Each row pairs the status the board gives with the completion code the driver must record.
    // Status 5 is provoked by sending to channel 105 and must show as 0x0F00000D; 1 and 30 share
    // the code 0x0F000002.
    struct Row {
        uint8_t status;
        uint32_t ccode;
    } rows[] = {
        {5, 0x0F00000Du},  {11, 0x0F000006u}, {12, 0x0F000004u}, {13, 0x0F000007u},
        {15, 0x0F00000Eu}, {16, 0x0F00000Fu}, {17, 0x0F000010u}, {18, 0x0F000011u},
        {19, 0x0F000013u}, {24, 0x0F000008u}, {26, 0x0F00000Au}, {1, 0x0F000002u},
        {30, 0x0F000002u},
    };
    for (const Row &r : rows) {
        // the modelled board answers channel 100 + n with status n
        EXPECT_NE(f->SendPacket((uint8_t)(100 + r.status), "x", 1, 0, kGuard), qzchan::kSuccess);
        std::vector<uint8_t> in(32, 0), out;
        uint32_t w = QZSTATS_REQUEST(QZSTATS_KIND_READ, QZSTATS_SCOPE_CHANNEL, 41);
        qzWordPut(in.data(), w);
        // The send's own result says just that it failed, so the exact code is taken from the
        // last-error word of channel 41, which the next row overwrites.
        ASSERT_EQ(Ioctl(IOCTL_QZ32KD_STATS, in, QZSTATS_ANSWER_SIZE, &out), qzchan::kSuccess);
        EXPECT_EQ(qzdrvctl::Counter(out, QZST_WR_LASTERR), r.ccode)
            << "status " << (int)r.status;
    }
    EXPECT_EQ(f->SendPacket(100, "ok", 2, 0, kGuard), qzchan::kSuccess); // status 0
}

TEST_F(K7Driver, ResetBringsTheBoardBack)
{
    Start();
    ASSERT_EQ(Ioctl(IOCTL_QZ32KD_GENQZRESET, {}, 0), qzchan::kSuccess);
    ASSERT_TRUE(WaitFor([&] { return State() == QZ_STATE_READY; }));
    // One BOARD READY came from the start and one from the reset; the count of 2 also shows that a
    // reset leaves the statistics alone.
    EXPECT_EQ(DevStats()[QZST_BRDY_RX], 2u);
    auto f = Open(42);
    ASSERT_EQ(f->SendPacket(9, "again", 5, 0, kGuard), qzchan::kSuccess);
    qzchan::Packet p;
    ASSERT_EQ(f->ReceivePacket(&p, kGuard), qzchan::kSuccess);
    EXPECT_EQ(std::string(p.payload.begin(), p.payload.end()), "again");
}

TEST_F(K7Driver, NmiStopsTheBoardAndTheLink)
{
    Start();
    ASSERT_EQ(Ioctl(IOCTL_QZ32KD_GENQZNMI, {}, 0), qzchan::kSuccess);
    // No polling is needed here: the control code returns after the device thread has carried out
    // the request.
    EXPECT_EQ(State(), QZ_STATE_NMI);
    EXPECT_EQ(Scratch()[6], 1u); // the configuration cycle reached the board
    auto f = Open(43);
    EXPECT_NE(f->SendPacket(9, "late", 4, 0, kGuard), qzchan::kSuccess);
    // A reset takes the board out of its NMI state, and the model's mark in scratch register 6
    // goes back to zero with it.
    ASSERT_EQ(Ioctl(IOCTL_QZ32KD_GENQZRESET, {}, 0), qzchan::kSuccess);
    ASSERT_TRUE(WaitFor([&] { return State() == QZ_STATE_READY; }));
    EXPECT_EQ(Scratch()[6], 0u);
}

TEST_F(K7Driver, RawAccessStaysWithinTheMegabyteWindow)
{
    Start();
    // The window ends at 0x100000: 0xFFFFC + 4 just fits, and 8 bytes from there do not.
    // 0xFFFFFFFF + 4 would wrap to 3 in 32 bits, so it catches a bound check that adds before it
    // compares.
    struct Row {
        uint32_t offset;
        size_t length;
        bool ok;
    } rows[] = {
        {0xFFFFC, 4, true}, {0xFFFFC, 8, false}, {0x100000, 1, false}, {0xFFFFFFFF, 4, false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(Ioctl(IOCTL_QZ32KD_RAWREAD, Le32Bytes(r.offset), r.length) == qzchan::kSuccess,
                  r.ok)
            << std::hex << r.offset;
    // A raw write carries its offset in the first word and the data directly behind it; the read
    // back then asks for just the two data bytes.
    std::vector<uint8_t> in = Le32Bytes(0xF0000);
    in.insert(in.end(), {'k', '7'});
    ASSERT_EQ(Ioctl(IOCTL_QZ32KD_RAWWRITE, in, 0), qzchan::kSuccess);
    std::vector<uint8_t> out;
    ASSERT_EQ(Ioctl(IOCTL_QZ32KD_RAWREAD, Le32Bytes(0xF0000), 2, &out), qzchan::kSuccess);
    EXPECT_EQ(out, (std::vector<uint8_t>{'k', '7'}));
}

} // namespace
