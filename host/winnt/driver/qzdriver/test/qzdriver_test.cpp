// The driver in one process: the daemon's host (hdf::Host) with the driver loaded, the board
// stand-in of tests/driver on the other end of the window and bell, and host programs' side
// through the client library. Time-outs here only guard against hangs.

#include <gtest/gtest.h>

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

#include "boardsim.h"
#include "hdf/host.h"
#include "plat/be.h"
#include "plat/hostwin.h"
#include "qzchan/qzchan.h"
#include "qzdriver.h"
#include "qzdrvctl.h"

namespace {

constexpr int kGuard = 10000; // ms, against hangs only

// A directory that lives as long as the object. It is the first member of the fixture and so is
// destroyed last, after the host and the board that use files in it.
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char t[] = "/tmp/qzdrv-XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { (void)!system(("rm -rf " + path).c_str()); }
    std::string at(const std::string &name) const { return path + "/" + name; }
};

std::vector<uint8_t> Le32Bytes(uint32_t v)
{
    std::vector<uint8_t> b(QZ_WORD_SIZE);
    qzWordPut(b.data(), v);
    return b;
}

// The clock the driver reads for the board's time (time() may lag it by a tick at a second's turn).
time_t RealSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (time_t)ts.tv_sec;
}

// A packet as a host program writes it: 8-byte header, then the payload.
std::vector<uint8_t> Packet(uint16_t dstch, const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> p(8 + payload.size(), 0);
    qzchan::EncodeHeader(p.data(), 0x7777, dstch, 0x9999); // srcch and len are ignored on write
    std::copy(payload.begin(), payload.end(), p.begin() + 8);
    return p;
}

std::vector<uint8_t> Bytes(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> ws)
{
    // The words go out big-endian, the byte order of the driver messages: Words({3, 0, 0}) gives
    // 12 bytes that begin with 00 00 00 03.
    std::vector<uint8_t> v(4 * ws.size());
    size_t i = 0;
    for (uint32_t w : ws)
        be_put32(&v[4 * i++], w);
    return v;
}

// Fixture with the three parties of a run: the host with the driver, the simulated board and a
// control file. Host and board meet through the window and bell paths, which both configurations
// share. Starting is left to the tests, so that they can change hc, bc or the key file first, or
// run the host without a board.
class Driver : public ::testing::Test {
protected:
    TempDir dir;
    hdf::HostConfig hc;
    boardsim::Config bc;
    hdf::Host host;
    boardsim::BoardSim board;
    std::unique_ptr<qzchan::File> ctl;

    void SetUp() override
    {
        hc.windowPath = dir.at("window");
        hc.bellPath = dir.at("bell");
        hc.socketPath = dir.at("qzdriver.sock");
        hc.keyPath = dir.at("hlk.key");
        // The board must open the same window and bell as the host, so its paths are copied from
        // the host's configuration and not built a second time.
        bc.windowPath = hc.windowPath;
        bc.bellPath = hc.bellPath;
        // A frame for a board channel without a socket is held this many milliseconds before the
        // board answers that there is no receiver. Tests that need a write to stay pending work
        // within this time.
        bc.holdMs = 300;
        // Channel 5 sends its packets back and channel 9 takes them without an answer; channels
        // outside these lists, such as 20 to 23, serve for writes that have to wait.
        bc.echo = {5};
        bc.sinks = {9};
        bc.control = 99;
    }

    void TearDown() override
    {
        // The client goes first, then the driver, and the board last, so that the driver still has
        // its peer while it shuts down.
        ctl.reset();
        host.Stop();
        board.Stop();
        // everything the driver took from the pool went back
        for (uint32_t tag : {QZ_TAG_WAITBLOCKS, QZ_TAG_CHANRXD, QZ_TAG_OSAPI, QZ_TAG_LINKCTL})
            EXPECT_EQ(hdf::PoolOutstanding(tag), 0u) << std::hex << tag;
    }

    void Key(const std::string &text)
    {
        // The stream is a temporary, so the text is flushed and the file closed before the host is
        // started and reads it. Without a call to Key there is no key file.
        std::ofstream(hc.keyPath) << text;
    }

    void StartHost()
    {
        // The ASSERT macros return from the function they stand in, which is why the start helpers
        // return void and report failures through the test framework.
        std::string err;
        ASSERT_EQ(host.Start(hc, DriverEntry, &err), hdf::kSuccess) << err;
        ASSERT_EQ(qzchan::File::OpenControl(hc.socketPath, &ctl), qzchan::kSuccess);
    }

    void StartBoard()
    {
        std::string err;
        ASSERT_TRUE(board.Start(bc, &err)) << err;
    }

    void StartAll()
    {
        // The host comes up alone first and shows QZ_STATE_BOARD until the board starts and
        // reports itself.
        StartHost();
        StartBoard();
        ASSERT_TRUE(WaitReady());
    }

    bool WaitReady()
    {
        int boots = 0;
        // Ready is checked from both ends: the board has the answers to BOARD READY and GET TIME,
        // and after that the driver itself reports its state. Either end alone could be ahead of
        // the other.
        return board.WaitFor([&](const boardsim::State &s) {
            boots = s.boots;
            return s.readyAcked && s.timeAcks > 0;
        }, kGuard) && WaitState(QZ_STATE_READY);
    }

    qzchan::Status Ioctl(uint32_t code, const std::vector<uint8_t> &in, size_t outLen,
                         std::vector<uint8_t> *out = nullptr, uint32_t *got = nullptr,
                         qzchan::File *file = nullptr)
    {
        // out receives all outLen bytes, zero where nothing was written, while got receives the
        // count the driver reported. Tests that care about the answer's length must look at got.
        std::vector<uint8_t> buf(outLen);
        uint32_t n = 0;
        // The request goes through the control file unless the test names another; a channel file
        // is used to show that it takes control codes too, or to order a reset behind its writes.
        qzchan::Status s = (file != nullptr ? file : ctl.get())
                               ->Ioctl(code, in.data(), in.size(), buf.data(), outLen, &n, kGuard);
        if (out != nullptr)
            *out = buf;
        if (got != nullptr)
            *got = n;
        return s;
    }

    uint32_t State()
    {
        std::vector<uint8_t> out;
        EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GETSTATE, {}, QZ_STATE_SIZE, &out), qzchan::kSuccess);
        return qzWordGet(out.data());
    }

    QZ_DEVINFO DevInfo()
    {
        std::vector<uint8_t> out;
        QZ_DEVINFO d{};
        EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GETDEVINFO, {}, QZ_DEVINFO_SIZE, &out), qzchan::kSuccess);
        // The decoder is given the full buffer size, as the helper does not pass on the count
        // received; the check above has already established that the call succeeded.
        EXPECT_TRUE(qzDevInfoGet(out.data(), static_cast<uint32_t>(out.size()), &d));
        return d;
    }

    bool WaitState(uint32_t state)
    {
        // 2000 rounds of 5 ms make roughly ten seconds. A state that comes and goes between two
        // polls is missed, so this suits states that last.
        for (int i = 0; i < kGuard / 5; i++) {
            if (State() == state)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The 128 words of a statistics block; empty when the request fails.
    std::vector<uint32_t> Stats(uint32_t scope, uint32_t channel = 0,
                                uint32_t kind = QZSTATS_KIND_READ, qzchan::Status *status = nullptr)
    {
        // The request area is 32 bytes: the request word first, the rest zero here. The driver's
        // answer is larger and holds the counters that Counter picks out.
        std::vector<uint8_t> in(32, 0), out;
        uint32_t w = QZSTATS_REQUEST(kind, scope, channel);
        qzWordPut(in.data(), w);
        qzchan::Status s = Ioctl(IOCTL_QZ32KD_STATS, in, QZSTATS_ANSWER_SIZE, &out);
        if (status != nullptr)
            *status = s;
        std::vector<uint32_t> words;
        // Callers that index the result directly depend on success; tests that expect a refusal
        // call Ioctl themselves or look at status.
        if (s != qzchan::kSuccess)
            return words;
        for (uint32_t i = 0; i < QZSTATS_WORDS; i++)
            words.push_back(qzdrvctl::Counter(out, i));
        return words;
    }

    // Each call fetches a whole block to return one word, so two calls in a row are two separate
    // snapshots. The request has to succeed, as a failed one gives an empty vector.
    uint32_t DevWord(unsigned w) { return Stats(QZSTATS_SCOPE_DEVICE)[w]; }

    bool WaitDevWord(unsigned w, uint32_t value)
    {
        for (int i = 0; i < kGuard / 5; i++) {
            // The comparison is for equality, so a counter that has already gone past the value
            // runs into the time limit; the expected value must be one at which the counter stays.
            if (DevWord(w) == value)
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

    qzchan::Completion WaitDone(qzchan::File *f, uint32_t id)
    {
        qzchan::Completion c;
        // A request that does not finish in time is reported but does not stop the test; the
        // completion returned then holds nothing to rely on.
        EXPECT_TRUE(f->Wait(id, &c, kGuard)) << "request " << id << " did not complete";
        return c;
    }
};

// ---- board messages ----

TEST_F(Driver, BoardReadyIsAnsweredWithHlkCpAndTheTimeOfDay)
{
    // The comment line in front of the value must not keep the driver from finding it.
    Key("# board number\nHlkCp = 3\n");
    time_t before = RealSeconds();
    StartAll();
    time_t after = RealSeconds();
    boardsim::State s = board.Snapshot();
    // The answer's 48 bytes are four words (type, version, revision, board number) and 32 bytes of
    // time from offset 16. The last time word, at 16 + 28 = 44, holds the seconds since 1970.
    ASSERT_EQ(s.readyAck.size(), 48u);
    const uint8_t *a = s.readyAck.data();
    EXPECT_EQ(be_get32(a), 0x81u);
    EXPECT_EQ(be_get32(a + 4), 1u); // version
    EXPECT_EQ(be_get32(a + 8), 1u); // revision
    EXPECT_EQ(be_get32(a + 12), 3u);
    uint32_t secs = be_get32(a + 44);
    EXPECT_GE(secs, (uint32_t)before);
    EXPECT_LE(secs, (uint32_t)after);
    // The calendar fields are checked against the seconds in the same answer, not against the
    // test's own clock, so a second that turns in between cannot upset the comparison.
    time_t t = (time_t)secs;
    tm u{};
    gmtime_r(&t, &u);
    // struct tm counts years from 1900 and months from 0, while the answer carries the full year
    // and months 1 to 12.
    EXPECT_EQ(be_get32(a + 16), (uint32_t)u.tm_year + 1900);
    EXPECT_EQ(be_get32(a + 20), (uint32_t)u.tm_mon + 1);
    EXPECT_EQ(be_get32(a + 24), (uint32_t)u.tm_mday);
    EXPECT_EQ(be_get32(a + 28), (uint32_t)u.tm_hour);
    EXPECT_EQ(be_get32(a + 32), (uint32_t)u.tm_min);
    EXPECT_EQ(be_get32(a + 36), (uint32_t)u.tm_sec);
    EXPECT_EQ(be_get32(a + 40), 0u);
    EXPECT_EQ(State(), QZ_STATE_READY);
    std::vector<uint32_t> w = Stats(QZSTATS_SCOPE_DEVICE);
    EXPECT_EQ(w[QZST_BRDY_RX], 1u);
    EXPECT_EQ(w[QZST_BRDY_ACKS], 1u);
    // The statistics block has its own state word, in which 2 stands for the ready state that the
    // control code reported above.
    EXPECT_EQ(w[QZST_STATE], 2u);
}

TEST_F(Driver, MissingHlkCpGivesBoardNumberZero)
{
    // No key file has been written, so the driver must fall back to zero both in its answer to the
    // board and in the device information.
    StartAll();
    EXPECT_EQ(be_get32(board.Snapshot().readyAck.data() + 12), 0u);
    EXPECT_EQ(DevInfo().boardNumber, 0u);
}

TEST_F(Driver, GetTimeIsAnsweredWith36BytesEndingInUnixTime)
{
    StartHost();
    // The clock is read after the host is up but before the board runs, because the board's
    // request, and with it the answer's time, cannot be earlier than that.
    time_t before = RealSeconds();
    StartBoard();
    ASSERT_TRUE(WaitReady());
    time_t after = RealSeconds();
    boardsim::State s = board.Snapshot();
    ASSERT_EQ(s.timeAck.size(), 36u);
    EXPECT_EQ(be_get32(s.timeAck.data()), 0x82u);
    // The answer is one type word and the 32 bytes of time, so the seconds stand in its last word,
    // at offset 4 + 28 = 32.
    uint32_t secs = be_get32(s.timeAck.data() + 32);
    EXPECT_GE(secs, (uint32_t)before);
    EXPECT_LE(secs, (uint32_t)after);
    EXPECT_EQ(DevWord(QZST_TIME_RX), 1u);
    EXPECT_TRUE(WaitDevWord(QZST_TIME_ACKS, 1)); // counted once the answer is out
}

TEST_F(Driver, BoardReadyNamesTheFamilyMember)
{
    // The device's subsystem id stays that of K9 while BOARD READY says K10. Device information
    // must show both, the id from the bus and the type from the board's message.
    bc.boardType = QZ_BOARD_K10;
    StartAll();
    QZ_DEVINFO d = DevInfo();
    EXPECT_EQ(d.vendorId, QZ_PCI_VENDOR_ID);
    EXPECT_EQ(d.subsystemId, QZ_SUBSYS_K9);
    EXPECT_EQ(d.reserved, 0u);
    EXPECT_EQ(d.boardType, QZ_BOARD_K10);
    // and the link still serves it
    auto f = Open(40);
    EXPECT_EQ(f->SendPacket(5, "x", 1), qzchan::kSuccess);
}

TEST_F(Driver, UnknownAndShortDriverMessagesAreAnsweredNotLeaked)
{
    StartAll();
    // Type 3 is not one the driver knows. The next message has two bytes and so cannot even hold
    // the type word; the two get different codes but count in the same statistics word.
    board.SendDriverMessage(Words({3, 0, 0}));
    board.SendDriverMessage({0x00, 0x01});
    // BOARD READY and GET TIME were taken with 0; these two are answered with the board's codes
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) {
        // Four answers are awaited because the start-up messages are in the list as well; the
        // order of the codes is the order in which the messages were sent.
        return s.driverAckCodes.size() == 4;
    }, kGuard));
    boardsim::State s = board.Snapshot();
    EXPECT_EQ(s.driverAckCodes,
              (std::vector<uint32_t>{0, 0, SCCHBUS_UNKNOWN, SCCHBUS_BADLEN}));
    EXPECT_EQ(DevWord(QZST_UNKNOWN_DRV), 2u);
    EXPECT_EQ(State(), QZ_STATE_READY);
}

// ---- state ----

TEST_F(Driver, GetStateMovesThroughItsStates)
{
    Key("NmiWaitMs = 3000\n");
    StartHost();
    // Without a board the driver has done its reset and waits for BOARD READY, a state that holds
    // until StartBoard, so a single look is enough.
    EXPECT_EQ(State(), QZ_STATE_BOARD); // reset at start, no board yet
    StartBoard();
    ASSERT_TRUE(WaitState(QZ_STATE_READY));
    // The call succeeds once the board has shown that it is in its NMI loop, which is why the
    // checks below read the state and the board without waiting.
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GENQZNMI, {}, 0), qzchan::kSuccess);
    EXPECT_EQ(State(), QZ_STATE_NMI);
    EXPECT_TRUE(board.Snapshot().inNmiLoop);
    EXPECT_EQ(Stats(QZSTATS_SCOPE_DEVICE)[QZST_STATE], 0x8000004Eu);
    // the board shows its loop in the command word
    std::vector<uint8_t> in = Le32Bytes(HOSTWIN_NMI_COMM_OFF), out;
    ASSERT_EQ(Ioctl(IOCTL_QZ32KD_RAWREAD, in, 4, &out), qzchan::kSuccess);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0x40, 0x40}));
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GENQZRESET, {}, 0), qzchan::kSuccess);
    uint32_t st = State();
    // The board may or may not have reported itself again by the time the state is read, so both
    // answers are right; WaitReady settles it.
    EXPECT_TRUE(st == QZ_STATE_BOARD || st == QZ_STATE_READY) << st;
    ASSERT_TRUE(WaitReady());
    EXPECT_GE(board.Snapshot().boots, 2);
}

TEST_F(Driver, NmiWithoutABoardReportsThatItWasNotTaken)
{
    // This replaces the default wait of 2000 ms, so the time-out that the test is after comes
    // quickly.
    Key("NmiWaitMs = 50\n");
    StartHost();
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GENQZNMI, {}, 0), hdf::kIoTimeout);
    // The state moves to NMI even though no board confirmed it; the time-out is told by the
    // control code's result alone.
    EXPECT_EQ(State(), QZ_STATE_NMI);
}

// ---- writes ----

TEST_F(Driver, WriteCompletesOnlyWhenTheBoardTookTheFrame)
{
    StartAll();
    auto f = Open(40);
    // Nothing listens on board channel 20, so the board takes the frame off the ring and holds it
    // without an answer.
    std::vector<uint8_t> p = Packet(20, Bytes("held"));
    uint32_t id = f->SubmitWrite(p.data(), p.size());
    // Waiting until the board holds the frame makes the check of Done meaningful: the frame has
    // crossed the link, and the write is still open because the answer is not there.
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) {
        auto it = s.holding.find(20);
        return it != s.holding.end() && it->second == 1;
    }, kGuard));
    EXPECT_FALSE(f->Done(id));
    EXPECT_EQ(Stats(QZSTATS_SCOPE_CHANNEL, 40)[QZST_TX_INPROG], 1u);
    // This has to happen within the 300 ms hold time, or the board would answer the write with no
    // receiver.
    board.Attach(20);
    qzchan::Completion c = WaitDone(f.get(), id);
    EXPECT_EQ(c.status, qzchan::kSuccess);
    // A successful write reports 8 bytes, the size of the header, although header and payload here
    // are 8 + 4 = 12. The table of write results shows the same 8 for 2032 bytes of payload.
    EXPECT_EQ(c.information, 8u);
    std::vector<uint32_t> w = Stats(QZSTATS_SCOPE_CHANNEL, 40);
    EXPECT_EQ(w[QZST_WR_RECEIVED], 1u);
    EXPECT_EQ(w[QZST_WR_SUCCESS], 1u);
    // The in-progress word is a level and falls back to zero, whereas the attempts counter keeps
    // its 1.
    EXPECT_EQ(w[QZST_TX_INPROG], 0u);
    EXPECT_EQ(w[QZST_TX_ATTEMPTS], 1u);
    boardsim::State s = board.Snapshot();
    ASSERT_EQ(s.received.size(), 1u);
    EXPECT_EQ(s.received[0].channel, 20u);
    EXPECT_EQ(s.received[0].srcChan, 40u); // the file's channel, not the header's srcch
    EXPECT_EQ(s.received[0].payload, Bytes("held"));
}

TEST_F(Driver, WriteFailsWhenNoBoardSocketAppearsWithinTheHoldTime)
{
    StartAll();
    auto f = Open(41);
    std::vector<uint8_t> p = Packet(30, Bytes("nobody"));
    // Starting at 1 makes the zero checked below something the failed write had to store.
    uint32_t written = 1;
    // No socket turns up on channel 30, so after the hold time the board answers SCCHBUS_NXST,
    // which the driver turns into this status for the program.
    EXPECT_EQ(f->Write(p.data(), p.size(), &written, kGuard), hdf::kDeviceDoesNotExist);
    EXPECT_EQ(written, 0u);
    std::vector<uint32_t> w = Stats(QZSTATS_SCOPE_CHANNEL, 41);
    EXPECT_EQ(w[QZST_WR_NXST], 1u);
    EXPECT_EQ(w[QZST_WR_ERRORS], 1u);
    EXPECT_EQ(w[QZST_WR_LASTERR], SCCHBUS_NXST);
    // The same event is counted in the channel's block and in the device's block.
    EXPECT_EQ(DevWord(QZST_WR_NXST), 1u);
}

TEST_F(Driver, WriteResultsByTheBoardsAnswer)
{
    // Makes the simulated board answer channel 33 with a code that has no status of its own, to
    // see the general failure result.
    bc.answer = {{33, 0x0F000015u}};
    StartAll();
    auto f = Open(42);
    // 0x0305 reaches board channel 5 because just the low byte selects it. Seven bytes cannot hold
    // the 8-byte header. A payload of 2032 is the largest accepted, a packet of 2040 bytes in all,
    // and one byte more is refused.
    struct Row {
        std::vector<uint8_t> packet;
        qzchan::Status status;
        uint32_t bytes;
    } rows[] = {
        {Packet(0x0305, Bytes("to five")), qzchan::kSuccess, 8},    // board channel 5
        {Packet(5, {}), hdf::kRequestAborted, 0},                    // empty: 0x0F000010
        {Packet(33, Bytes("x")), hdf::kRequestAborted, 0},           // other code
        {std::vector<uint8_t>(7, 0), hdf::kBufferTooSmall, 0},       // no header
        {Packet(5, std::vector<uint8_t>(2033, 1)), hdf::kInvalidBufferSize, 0},
        {Packet(5, std::vector<uint8_t>(2032, 2)), qzchan::kSuccess, 8},
    };
    for (const Row &r : rows) {
        // 99 is a result no row expects, so a count left untouched by a failing write shows up.
        uint32_t n = 99;
        EXPECT_EQ(f->Write(r.packet.data(), r.packet.size(), &n, kGuard), r.status)
            << r.packet.size();
        EXPECT_EQ(n, r.bytes);
    }
    boardsim::State s = board.Snapshot();
    // Two of the six writes arrive as messages: the first and the last row. The others were
    // refused by the driver or answered with an error by the board.
    ASSERT_EQ(s.received.size(), 2u);
    EXPECT_EQ(s.received[0].channel, 5u);
    EXPECT_EQ(s.received[1].payload.size(), 2032u);
    std::vector<uint32_t> w = Stats(QZSTATS_SCOPE_CHANNEL, 42);
    EXPECT_EQ(w[QZST_WR_SUCCESS], 2u);
    // The last error is still that of channel 33, although two refused packets and a success came
    // later; a bad size refused by the driver does not replace the board's code.
    EXPECT_EQ(w[QZST_WR_LASTERR], 0x0F000015u);
}

TEST_F(Driver, WritesFailWhileTheLinkIsDownAfterReset)
{
    // The board boots but does not send BOARD READY by itself, which keeps the link disabled for
    // as long as the test needs.
    bc.boardReady = false;
    StartHost();
    StartBoard();
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) { return s.boots == 1; }, kGuard));
    auto f = Open(43);
    std::vector<uint8_t> p = Packet(9, Bytes("early"));
    EXPECT_EQ(f->Write(p.data(), p.size(), nullptr, kGuard), hdf::kDeviceNotReady);
    // A write refused because the link is down has a counter of its own.
    EXPECT_EQ(Stats(QZSTATS_SCOPE_CHANNEL, 43)[QZST_WR_DISABLED], 1u);
    // The message is sent by hand: five words, the 20 bytes of QZDRV_BOARD_READY_LEN, with type 1
    // in front and the board type in the fourth word. From here on the same file can write.
    board.SendDriverMessage(Words({1, 1, 1, QZ_BOARD_K9, 7}));
    ASSERT_TRUE(WaitState(QZ_STATE_READY));
    EXPECT_EQ(f->Write(p.data(), p.size(), nullptr, kGuard), qzchan::kSuccess);
}

TEST_F(Driver, ResetCompletesPendingWritesAsDisabledFirst)
{
    StartAll();
    auto f = Open(44);
    std::vector<uint8_t> p = Packet(21, Bytes("pending"));
    // Two writes are left pending so that the reset has to complete more than one; the wait below
    // makes sure the board holds both before the reset is sent.
    uint32_t a = f->SubmitWrite(p.data(), p.size());
    uint32_t b = f->SubmitWrite(p.data(), p.size());
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) {
        auto it = s.holding.find(21);
        return it != s.holding.end() && it->second == 2;
    }, kGuard));
    // Sent on the same file, so that the answers come back in completion order: the writes are
    // done before the reset is.
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GENQZRESET, {}, 0, nullptr, nullptr, f.get()), qzchan::kSuccess);
    // Done is asked before any waiting, to prove the order; WaitDone afterwards just fetches the
    // results that are already there.
    EXPECT_TRUE(f->Done(a));
    EXPECT_TRUE(f->Done(b));
    EXPECT_EQ(WaitDone(f.get(), a).status, hdf::kDeviceNotReady);
    EXPECT_EQ(WaitDone(f.get(), b).status, hdf::kDeviceNotReady);
    EXPECT_EQ(Stats(QZSTATS_SCOPE_CHANNEL, 44)[QZST_WR_DISABLED], 2u);
    // The writes that the reset completed must be taken off the in-progress level as well, or it
    // would stay at 2 with nothing on its way.
    EXPECT_EQ(DevWord(QZST_TX_INPROG), 0u);
    ASSERT_TRUE(WaitReady());
    // The file outlives the reset: it was not reopened and works again once the board is back.
    EXPECT_EQ(f->SendPacket(5, "again", 5, 0, kGuard), qzchan::kSuccess);
}

// ---- reads ----

TEST_F(Driver, ReadsComeBackInOrderWithTheHeaderFilled)
{
    Key("HlkCp = 0x102\n"); // the low byte goes into srcch
    StartAll();
    auto f = Open(45);
    // All three are sent before a read exists, so they have to queue in the driver; the waiting
    // level of 3 shows that they arrived.
    for (uint32_t i = 0; i < 3; i++)
        board.SendToHost(60 + i, 45, Bytes("msg" + std::to_string(i)));
    ASSERT_TRUE(WaitDevWord(QZST_RX_WAITING, 3));
    EXPECT_TRUE(board.Snapshot().txDone[45].empty()); // nothing taken, nothing acknowledged
    // a read posted now gets the oldest; later messages wait behind the ones before them
    board.SendToHost(63, 45, Bytes("msg3"));
    // Four rounds for four messages: the one sent last must come out last, even if a read is
    // already posted when it arrives.
    for (uint32_t i = 0; i < 4; i++) {
        std::vector<uint8_t> buf(qzchan::kReadSize);
        uint32_t got = 0;
        ASSERT_EQ(f->Read(buf.data(), buf.size(), &got, kGuard), qzchan::kSuccess);
        ASSERT_EQ(got, 8u + 4u);
        // The high byte is the low byte of HlkCp (0x102 gives 0x02) and the low byte is the
        // board's channel, so the first message has 0x02 << 8 | 60 = 0x023C. The length word
        // counts the header too: 8 + 4 = 12.
        EXPECT_EQ(le_get16(&buf[0]), (uint16_t)(0x02 << 8 | (60 + i)));
        EXPECT_EQ(le_get16(&buf[2]), 45u);
        EXPECT_EQ(le_get16(&buf[4]), 12u);
        EXPECT_EQ(le_get16(&buf[6]), 0u);
        EXPECT_EQ(std::string(buf.begin() + 8, buf.begin() + 12), "msg" + std::to_string(i));
    }
    // The board's sends complete when a read takes the message; four reads therefore give four
    // answers, all with code 0.
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) {
        auto it = s.txDone.find(45);
        return it != s.txDone.end() && it->second.size() == 4;
    }, kGuard));
    boardsim::State s = board.Snapshot();
    EXPECT_EQ(s.txDone[45], (std::vector<uint32_t>{0, 0, 0, 0}));
    std::vector<uint32_t> w = Stats(QZSTATS_SCOPE_CHANNEL, 45);
    EXPECT_EQ(w[QZST_RD_COMPLETED], 4u);
    EXPECT_EQ(w[QZST_RX_MSGS], 4u);
    EXPECT_EQ(w[QZST_RX_WAITING], 0u);
}

// The window's wake-up flags: while the board says it is taking the host's ring the driver rings
// no doorbell for what it adds (the board finds it anyway); once the board is asleep it rings
// again. The driver's own flag is clear whenever its pass over the board's ring is over.
TEST_F(Driver, AnAwakeBoardIsNotRungAndTheDriverSaysWhenItSleeps)
{
    StartAll();
    // The test maps the window a second time, beside the host and the board, to set the board's
    // flag by hand and to look at the driver's.
    HOSTWIN_MAP m{nullptr, -1};
    ASSERT_EQ(hostwin_map(&m, hc.windowPath.c_str(), 0), 0);
    auto f = Open(47);
    std::vector<uint8_t> p = Packet(9, Bytes("quiet"));
    hostwin_awake_set(m.base, HOSTWIN_AWAKE_BOARD, 1);
    // The count is taken after the flag is set and before the write, so that a doorbell rung in
    // between would belong to this write.
    uint32_t rung = board.Snapshot().doorbells;
    EXPECT_EQ(f->Write(p.data(), p.size(), nullptr, kGuard), qzchan::kSuccess);
    EXPECT_EQ(board.Snapshot().doorbells, rung);
    hostwin_awake_set(m.base, HOSTWIN_AWAKE_BOARD, 0);
    // The same packet with the flag off must ring, which shows that it was the flag that kept the
    // first write quiet.
    EXPECT_EQ(f->Write(p.data(), p.size(), nullptr, kGuard), qzchan::kSuccess);
    EXPECT_GT(board.Snapshot().doorbells, rung);
    // The write can complete while the driver is still finishing its pass over the board's ring,
    // so its flag gets time to clear before it is checked.
    for (int i = 0; i < kGuard / 5 && hostwin_awake_get(m.base, HOSTWIN_AWAKE_HOST) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(hostwin_awake_get(m.base, HOSTWIN_AWAKE_HOST), 0u);
    hostwin_unmap(&m);
}

TEST_F(Driver, ReadPostedFirstGetsTheMessageAndEchoAnswers)
{
    StartAll();
    auto f = Open(46);
    // The read is pending before anything is sent, so the echo finds a waiting request and does
    // not go through the queue of messages.
    uint32_t id = f->SubmitRead(qzchan::kReadSize);
    ASSERT_EQ(f->SendPacket(5, "ping", 4, 0, kGuard), qzchan::kSuccess);
    // The wait is for the earlier read's id; the send has its own request and has completed
    // already.
    qzchan::Completion c = WaitDone(f.get(), id);
    ASSERT_EQ(c.status, qzchan::kSuccess);
    qzchan::Packet p;
    ASSERT_TRUE(qzchan::DecodePacket(c.data.data(), c.data.size(), &p));
    EXPECT_EQ(p.srcChannel, 5u);
    EXPECT_EQ(p.dstChannel, 46u);
    EXPECT_EQ(p.length, 12u);
    EXPECT_EQ(p.payload, Bytes("ping"));
}

TEST_F(Driver, ReadTooSmallForThePacketKeepsThePacketForTheNextRead)
{
    StartAll();
    auto f = Open(47);
    board.SendToHost(1, 47, Bytes("0123456789"));
    ASSERT_TRUE(WaitDevWord(QZST_RX_WAITING, 1));
    // The packet is 8 + 10 = 18 bytes. A buffer of 12 could hold the header and four characters,
    // but the driver refuses it and does not cut the packet short.
    std::vector<uint8_t> small(12), big(qzchan::kReadSize);
    uint32_t got = 0;
    EXPECT_EQ(f->Read(small.data(), small.size(), &got, kGuard), hdf::kBufferTooSmall);
    // A read of zero bytes is refused in the same way and leaves the message in place, so the
    // full-size read after it still gets all 18 bytes.
    EXPECT_EQ(f->Read(nullptr, 0, &got, kGuard), hdf::kBufferTooSmall);
    ASSERT_EQ(f->Read(big.data(), big.size(), &got, kGuard), qzchan::kSuccess);
    EXPECT_EQ(got, 18u);
    EXPECT_EQ(std::string(big.begin() + 8, big.begin() + 18), "0123456789");
}

TEST_F(Driver, ReadTimedOutIsCancelledAndTheNextPacketIsNotLost)
{
    StartAll();
    auto f = Open(48);
    std::vector<uint8_t> buf(qzchan::kReadSize);
    uint32_t got = 0;
    // With nothing sent yet, the 20 ms run out and the read is withdrawn. Were it still posted in
    // the driver, it would take the next message and the second read would get nothing.
    EXPECT_EQ(f->Read(buf.data(), buf.size(), &got, 20), qzchan::kTimeout);
    board.SendToHost(2, 48, Bytes("late"));
    ASSERT_EQ(f->Read(buf.data(), buf.size(), &got, kGuard), qzchan::kSuccess);
    EXPECT_EQ(std::string(buf.begin() + 8, buf.begin() + got), "late");
}

// ---- channels and close ----

TEST_F(Driver, ChannelFileNames)
{
    StartAll();
    // Names without digits count as channel 0, and 255 is the last channel. 4294967308 is 2^32 +
    // 12, so a parser that lets its number wrap would open channel 12.
    struct Row {
        const char *name;
        qzchan::Status status;
    } rows[] = {
        {"\\12", qzchan::kSuccess},        {"\\255", qzchan::kSuccess},
        {"\\abc", qzchan::kSuccess},       {"\\256", hdf::kObjectNameInvalid},
        {"\\4294967308", hdf::kObjectNameInvalid}, // would wrap to 12
        {"\\99999999999999999999", hdf::kObjectNameInvalid},
    };
    for (const Row &r : rows) {
        // The file is declared inside the loop and closes at the end of each round, so one row's
        // channel is free again for the next.
        std::unique_ptr<qzchan::File> f;
        EXPECT_EQ(qzchan::File::Open(hc.socketPath, r.name, &f), r.status) << r.name;
    }
    std::unique_ptr<qzchan::File> a, b, c;
    ASSERT_EQ(qzchan::File::Open(hc.socketPath, "\\12", &a), qzchan::kSuccess);
    // Text behind the digits does not make another channel: both names mean 12, and a channel can
    // have one file at a time. Once the first is closed the same name opens.
    EXPECT_EQ(qzchan::File::Open(hc.socketPath, "\\12abc", &b), hdf::kObjectNameCollision);
    a.reset();
    EXPECT_EQ(qzchan::File::Open(hc.socketPath, "\\12abc", &b), qzchan::kSuccess);
    EXPECT_EQ(qzchan::File::Open(hc.socketPath, "\\x", &c), qzchan::kSuccess); // channel 0
    std::unique_ptr<qzchan::File> d;
    // The file opened as \x holds channel 0, since a name without digits parses to zero, so the
    // plain \0 collides with it.
    EXPECT_EQ(qzchan::File::Open(hc.socketPath, "\\0", &d), hdf::kObjectNameCollision);
}

TEST(ChannelNames, ParseSaturatesAboveTheTable)
{
    // 256 is one past the last entry of the file table and serves as the answer for each number
    // that is too large. Leading zeros do not count towards that, so eleven digits can still mean
    // 12.
    struct Row {
        const char *name;
        uint32_t channel;
    } rows[] = {{"\\12", 12},     {"\\12abc", 12}, {"\\abc", 0},  {"/7", 7},
                {"\\", 0},        {"\\256", 256},  {"\\255", 255}, {"\\4294967308", 256},
                {"\\00000000012", 12}};
    for (const Row &r : rows)
        EXPECT_EQ(QzChanParseName(r.name), r.channel) << r.name;
}

TEST_F(Driver, ClosingAChannelWithMessagesWaitingAnswersThemNoReceiver)
{
    StartAll();
    auto f = Open(49);
    board.SendToHost(3, 49, Bytes("one"));
    board.SendToHost(3, 49, Bytes("two"));
    // Both messages must be in the driver's queue before the file closes; otherwise one could
    // arrive later and be answered for want of a file, which is another path.
    ASSERT_TRUE(WaitDevWord(QZST_RX_WAITING, 2));
    f.reset();
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) {
        auto it = s.txDone.find(49);
        return it != s.txDone.end() && it->second.size() == 2;
    }, kGuard));
    // The board gets one answer for each unread message, so that its senders do not wait for a
    // reader who has gone.
    EXPECT_EQ(board.Snapshot().txDone[49], (std::vector<uint32_t>{SCCHBUS_NXST, SCCHBUS_NXST}));
    EXPECT_EQ(DevWord(QZST_RX_WAITING), 0u);
}

TEST_F(Driver, ClosingAChannelWithWritesPendingCancelsThem)
{
    StartAll();
    auto f = Open(50);
    std::vector<uint8_t> p = Packet(22, Bytes("never taken"));
    // The request ids are not kept: the file is closed with both writes open, so their completions
    // cannot be fetched through it.
    f->SubmitWrite(p.data(), p.size());
    f->SubmitWrite(p.data(), p.size());
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) {
        auto it = s.holding.find(22);
        return it != s.holding.end() && it->second == 2;
    }, kGuard));
    // Closing must cancel the two writes at once, although the board still holds their frames and
    // has not answered.
    f.reset();
    // The device's counters are used because the channel's own block goes away with its file.
    ASSERT_TRUE(WaitDevWord(QZST_WR_CANCELLED, 2));
    EXPECT_EQ(DevWord(QZST_TX_INPROG), 0u);
    // The board answers them later ("no receiver"); the link takes those answers quietly.
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) { return !s.holdExpired.empty(); },
                              kGuard));
    // The same channel is opened again after the late answers were given; its new write must get
    // its own result, and the link must not have counted the late answers as refused.
    auto g = Open(50);
    EXPECT_EQ(g->SendPacket(9, "after", 5, 0, kGuard), qzchan::kSuccess);
    EXPECT_EQ(DevWord(QZST_LINK_REFUSED), 0u);
}

TEST_F(Driver, MessagesForClosedOrImpossibleChannelsAreAnsweredNoReceiver)
{
    StartAll();
    // Channel 77 is within the table but has no file; 300 and 0xFFFFFFFF lie beyond its 256
    // entries and must be caught before they are used as an index. The board gets the same code
    // for all three.
    board.SendToHost(1, 77, Bytes("nobody here"));
    board.SendToHost(1, 300, Bytes("no such channel"));
    board.SendToHost(1, 0xFFFFFFFFu, Bytes("no such channel either"));
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) {
        return s.txDone.count(77) && s.txDone.count(300) && s.txDone.count(0xFFFFFFFFu);
    }, kGuard));
    boardsim::State s = board.Snapshot();
    EXPECT_EQ(s.txDone[77][0], SCCHBUS_NXST);
    EXPECT_EQ(s.txDone[300][0], SCCHBUS_NXST);
    EXPECT_EQ(s.txDone[0xFFFFFFFFu][0], SCCHBUS_NXST);
    std::vector<uint32_t> w = Stats(QZSTATS_SCOPE_DEVICE);
    // Each of the three is counted both as without a file and as dropped.
    EXPECT_EQ(w[QZST_RX_NOFILE], 3u);
    EXPECT_EQ(w[QZST_RX_DROPPED], 3u);
    EXPECT_EQ(w[QZST_RX_LASTERR], SCCHBUS_NXST);
}

// ---- control codes ----

TEST_F(Driver, StatisticsRequests)
{
    StartAll();
    auto f = Open(51);
    ASSERT_EQ(f->SendPacket(9, "a", 1, 0, kGuard), qzchan::kSuccess);
    // This message is left unread on purpose, to have a level that is not zero when the statistics
    // are cleared.
    board.SendToHost(1, 51, Bytes("waits"));
    ASSERT_TRUE(WaitDevWord(QZST_RX_WAITING, 1));

    // The clearing request answers with the values from before it cleared, so the successful write
    // is still in this block.
    std::vector<uint32_t> w = Stats(QZSTATS_SCOPE_DEVICE, 0, QZSTATS_KIND_READ_CLEAR);
    EXPECT_EQ(w[QZST_WR_SUCCESS], 1u);
    EXPECT_EQ(w[QZST_STATE], 2u);
    w = Stats(QZSTATS_SCOPE_DEVICE);
    EXPECT_EQ(w[QZST_WR_SUCCESS], 0u); // cleared
    // The waiting word is a level, not an event counter. Were it cleared, the read that takes the
    // message later would decrement it from zero and the unsigned word would wrap.
    EXPECT_EQ(w[QZST_RX_WAITING], 1u); // kept
    EXPECT_EQ(w[QZST_STATE], 2u);
    w = Stats(QZSTATS_SCOPE_CHANNEL, 51);
    // The channel's state word has its own value, and its write counter is still 1: clearing the
    // device's block does not touch the channels.
    EXPECT_EQ(w[QZST_STATE], 4u);
    EXPECT_EQ(w[QZST_WR_SUCCESS], 1u);

    // Channel 52 has no file, so its block is not found; unknown kinds and scopes are not
    // implemented; an answer buffer one byte short is refused. The last row shows that a request
    // for the names ignores the scope and channel bits.
    struct Row {
        uint32_t word;
        size_t outLen;
        qzchan::Status status;
    } rows[] = {
        {QZSTATS_REQUEST(0, 1, 52), QZSTATS_ANSWER_SIZE, hdf::kObjectNameNotFound},
        {QZSTATS_REQUEST(0, 3, 0), QZSTATS_ANSWER_SIZE, hdf::kNotImplemented},
        {0x00000210u, QZSTATS_ANSWER_SIZE, hdf::kNotImplemented},       // bits 16-23 zero
        {QZSTATS_REQUEST(2, 2, 0), QZSTATS_ANSWER_SIZE, hdf::kNotImplemented}, // kind 2
        {QZSTATS_REQUEST(0, 2, 0) & ~0xF0u, QZSTATS_ANSWER_SIZE, hdf::kNotImplemented},
        {QZSTATS_REQUEST(0, 2, 0), QZSTATS_ANSWER_SIZE - 1, hdf::kBufferTooSmall},
        {0xFFFFF213u, QZSTATS_ANSWER_SIZE, qzchan::kSuccess}, // names, whatever else is set
    };
    for (const Row &r : rows) {
        // The bytes behind the request word hold 0xAB and not zero, to show that the driver does
        // not depend on them.
        std::vector<uint8_t> in(32, 0xAB), out;
        qzWordPut(in.data(), r.word);
        EXPECT_EQ(Ioctl(IOCTL_QZ32KD_STATS, in, r.outLen, &out), r.status) << std::hex << r.word;
    }
    std::vector<uint8_t> in(32, 0xAB), out;
    uint32_t word = QZSTATS_REQUEST(QZSTATS_KIND_DESCR, 0, 0);
    qzWordPut(in.data(), word);
    uint32_t got = 0;
    ASSERT_EQ(Ioctl(IOCTL_QZ32KD_STATS, in, QZSTATS_ANSWER_SIZE, &out, &got), qzchan::kSuccess);
    EXPECT_EQ(got, QZSTATS_ANSWER_SIZE);
    // An answer begins with a copy of the 32 request bytes, followed by entries of 40 bytes each.
    // Entry 3 therefore starts at 32 + 3 * 40 = 152, and entry 5, at 232, is an empty text.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 32), in); // request area unchanged
    EXPECT_STREQ((const char *)&out[32], "WINDRV");
    EXPECT_STREQ((const char *)&out[32 + 3 * 40], "number of BOARD READY messages received");
    EXPECT_EQ(out[32 + 5 * 40], 0);
}

TEST_F(Driver, RawAccessStaysWithinTheWindow)
{
    StartAll();
    // The window is 0x2000000 bytes, so 0x1FFFFFC + 4 ends exactly at its edge. 0xFFFFFFFC + 8
    // would wrap to 4 in 32 bits. An offset outside is reported before a zero length: 0x2000001
    // with 0 bytes is a bad offset, 0x1000 with 0 bytes a buffer too small.
    struct Row {
        uint32_t offset;
        size_t length;
        qzchan::Status status;
    } reads[] = {
        {0x1FFFFFC, 4, qzchan::kSuccess},      {0x1FFFFFC, 8, hdf::kInvalidOffset},
        {0x2000000, 1, hdf::kInvalidOffset},   {0x2000001, 0, hdf::kInvalidOffset},
        {0xFFFFFFFF, 4, hdf::kInvalidOffset},  {0xFFFFFFFC, 8, hdf::kInvalidOffset},
        {0x1000, 0, hdf::kBufferTooSmall},     {0, 4096, qzchan::kSuccess},
    };
    for (const Row &r : reads) {
        std::vector<uint8_t> out;
        uint32_t got = 99;
        EXPECT_EQ(Ioctl(IOCTL_QZ32KD_RAWREAD, Le32Bytes(r.offset), r.length, &out, &got), r.status)
            << std::hex << r.offset << " " << r.length;
        // A refused read must report zero bytes, not leave the 99.
        EXPECT_EQ(got, r.status == qzchan::kSuccess ? r.length : 0u);
    }
    std::vector<uint8_t> out;
    ASSERT_EQ(Ioctl(IOCTL_QZ32KD_RAWREAD, Le32Bytes(0), 16, &out), qzchan::kSuccess);
    // Sixteen bytes at offset 0 show the same 8-byte mark twice, which proves that the read comes
    // from the start of the real window.
    EXPECT_EQ(std::string(out.begin(), out.end()), "[WD]H2T>[WD]H2T>");
    // Two bytes of input cannot hold the offset word, so the request is refused before there is an
    // offset to check.
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_RAWREAD, {1, 2}, 4), hdf::kBufferTooSmall); // no offset

    std::vector<uint8_t> in = Le32Bytes(HOSTWIN_SAVE_OFF + 0x10);
    for (uint8_t b : Bytes("saved"))
        in.push_back(b);
    uint32_t got = 0;
    ASSERT_EQ(Ioctl(IOCTL_QZ32KD_RAWWRITE, in, 0, nullptr, &got), qzchan::kSuccess);
    // The count covers the data alone: five bytes, without the four of the offset word in front.
    EXPECT_EQ(got, 5u);
    ASSERT_EQ(Ioctl(IOCTL_QZ32KD_RAWREAD, Le32Bytes(HOSTWIN_SAVE_OFF + 0x10), 5, &out),
              qzchan::kSuccess);
    EXPECT_EQ(out, Bytes("saved"));
    // 0x1FFFFFF is the last byte of the window: one byte fits there and two do not. A write with
    // nothing behind its offset is too small, just as an empty read is.
    struct WRow {
        uint32_t offset;
        size_t length;
        qzchan::Status status;
    } writes[] = {
        {0x1FFFFFF, 1, qzchan::kSuccess},
        {0x1FFFFFF, 2, hdf::kInvalidOffset},
        {0xFFFFFFFF, 1, hdf::kInvalidOffset},
        {0x100, 0, hdf::kBufferTooSmall},
    };
    for (const WRow &r : writes) {
        std::vector<uint8_t> w = Le32Bytes(r.offset);
        // The offset word takes the first four bytes and the filler is the data; with length 0
        // nothing but the offset remains.
        w.resize(4 + r.length, 0x5A);
        EXPECT_EQ(Ioctl(IOCTL_QZ32KD_RAWWRITE, w, 0), r.status) << std::hex << r.offset;
    }
}

TEST_F(Driver, ScratchRegisters)
{
    StartAll();
    // Builds the 36-byte record with a value in the slot of register 7 alone, at 4 + 7 * 4 = 32.
    // Records for other registers carry zero.
    auto scratch = [&](uint32_t code, uint8_t first, uint8_t count, uint32_t value7) {
        std::vector<uint8_t> in(36, 0);
        in[0] = first;
        in[1] = count;
        std::vector<uint8_t> v = Le32Bytes(value7);
        std::copy(v.begin(), v.end(), in.begin() + 4 + 28);
        return Ioctl(code, in, 36);
    };
    // On this family one register can be written, number 7, and just one at a time; a second
    // register or another number is refused below.
    EXPECT_EQ(scratch(IOCTL_QZ32KD_SCRWRITE, 7, 1, 0x1234A5), qzchan::kSuccess);
    EXPECT_EQ(scratch(IOCTL_QZ32KD_SCRWRITE, 7, 2, 0), hdf::kBufferTooSmall);
    EXPECT_EQ(scratch(IOCTL_QZ32KD_SCRWRITE, 0, 1, 0), hdf::kBufferTooSmall);
    // Registers 7 and 8 would pass the end of the eight, and a count of zero is no range either. A
    // correct range gets as far as the family, which does not offer the read.
    EXPECT_EQ(scratch(IOCTL_QZ32KD_SCRREAD, 7, 2, 0), hdf::kInvalidOffset);
    EXPECT_EQ(scratch(IOCTL_QZ32KD_SCRREAD, 0, 0, 0), hdf::kInvalidOffset);
    EXPECT_EQ(scratch(IOCTL_QZ32KD_SCRREAD, 0, 8, 0), hdf::kNotSupported);
    // Of 0x1234A5 the low byte 0xA5 arrives in the board's test register, as CPLD registers are
    // one byte wide. The wait is needed because the board sees the write on its own time.
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) {
        for (auto &w : s.cpldWrites)
            if (w.first == QZ_CPLD_SWTEST && w.second == 0xA5)
                return true;
        return false;
    }, kGuard));
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_SCRWRITE, std::vector<uint8_t>(35, 0), 36), hdf::kBufferTooSmall);
}

TEST_F(Driver, SetCpIdGoesToTheRegistryAndTheNextBoardReady)
{
    StartAll();
    // The word is cut to 16 bits, so 0x10003 becomes 3. The key file did not exist before, which
    // means the driver has to create it.
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_SETCPID, Le32Bytes(0x10003), 0), qzchan::kSuccess);
    std::ifstream key(hc.keyPath);
    std::string text((std::istreambuf_iterator<char>(key)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("HlkCp = 3"), std::string::npos) << text;
    // The board got its number in the answer to the first BOARD READY, so it takes another boot
    // for the new one to reach it.
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GENQZRESET, {}, 0), qzchan::kSuccess);
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) {
        // The second boot is required because the answer from the first one still carries the
        // number zero.
        return s.boots >= 2 && s.readyAcked;
    }, kGuard));
    EXPECT_EQ(be_get32(board.Snapshot().readyAck.data() + 12), 3u);
    // and it survives a restart of the device
    ctl.reset();
    host.Stop();
    // The restarted device has nothing but the key file to take the number from, so 3 shows that
    // it was really stored there.
    StartHost();
    EXPECT_EQ(DevInfo().boardNumber, 3u);
}

TEST_F(Driver, UnknownControlCodeAndShortBuffers)
{
    StartAll();
    // This code belongs to no operation of the driver and is refused as such, whatever the
    // buffers.
    EXPECT_EQ(Ioctl(0x00223FFC, {}, 16), hdf::kInvalidDeviceRequest);
    // These three buffers are too short for what each code returns or takes, and the requests are
    // refused without being served in part.
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GETSTATE, {}, 7), hdf::kBufferTooSmall);
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GETDEVINFO, {}, 19), hdf::kBufferTooSmall);
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_SETCPID, {1, 2, 3}, 0), hdf::kBufferTooSmall);
    // a channel file takes control codes too
    auto f = Open(53);
    std::vector<uint8_t> out;
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GETSTATE, {}, QZ_STATE_SIZE, &out, nullptr, f.get()),
              qzchan::kSuccess);
    EXPECT_EQ(qzWordGet(out.data()), QZ_STATE_READY);
}

// ---- the board going away ----

TEST_F(Driver, BoardLostWhileWritesPendThenBack)
{
    StartAll();
    auto f = Open(54);
    std::vector<uint8_t> p = Packet(23, Bytes("lost"));
    uint32_t a = f->SubmitWrite(p.data(), p.size());
    // The write has to be with the board before the board stops, so that the driver has an answer
    // to wait for that will not come.
    ASSERT_TRUE(board.WaitFor([](const boardsim::State &s) {
        auto it = s.holding.find(23);
        return it != s.holding.end() && it->second == 1;
    }, kGuard));
    board.Stop(); // the board process is gone
    // The loss of the board completes the write at once as not ready; the program does not have to
    // cancel it or close its file.
    EXPECT_EQ(WaitDone(f.get(), a).status, hdf::kDeviceNotReady);
    EXPECT_EQ(State(), QZ_STATE_NONE);
    EXPECT_EQ(f->SendPacket(5, "x", 1, 0, kGuard), hdf::kDeviceNotReady);
    // it comes back: same channel file, no restart of anything else
    boardsim::BoardSim again;
    std::string err;
    // A second simulator takes over the same window and bell, as a restarted board process would.
    // The host keeps running, and so do the control file and the channel file.
    ASSERT_TRUE(again.Start(bc, &err)) << err;
    ASSERT_TRUE(again.WaitFor([](const boardsim::State &s) { return s.readyAcked; }, kGuard));
    ASSERT_TRUE(WaitState(QZ_STATE_READY));
    // The read is posted before the send so that the echo proves both directions after the return,
    // on the file opened before the loss.
    uint32_t id = f->SubmitRead(qzchan::kReadSize);
    ASSERT_EQ(f->SendPacket(5, "back", 4, 0, kGuard), qzchan::kSuccess);
    qzchan::Completion c = WaitDone(f.get(), id);
    EXPECT_EQ(c.status, qzchan::kSuccess);
    // The new board is stopped here because TearDown knows just the fixture's own board.
    again.Stop();
}

// ---- devices without their windows or family ----

TEST_F(Driver, DeviceOfNoFamilyServesControlCodesOnly)
{
    // No board family goes with this subsystem id. The device still starts and answers for its
    // state, but operations that need a family fail.
    hc.board.subsystemId = 0x1234;
    StartHost();
    EXPECT_EQ(State(), QZ_STATE_BOARD);
    auto f = Open(55);
    EXPECT_EQ(f->SendPacket(5, "x", 1, 0, kGuard), hdf::kDeviceNotReady);
    // The family's own result code comes through to the program as it is, unlike the reset below,
    // which gives a driver status.
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_RAWREAD, Le32Bytes(0), 4), QZFAM_NO_FAMILY);
    EXPECT_EQ(Ioctl(IOCTL_QZ32KD_GENQZRESET, {}, 0), hdf::kDeviceNotReady);
}

TEST_F(Driver, WindowsAreMappedByLengthInAnyOrder)
{
    // The three windows are listed back to front. The driver tells them apart by length, so a send
    // that works shows that each was mapped to its own place.
    hc.board.bars = {"window", "cpld", "regs"};
    StartAll();
    auto f = Open(56);
    EXPECT_EQ(f->SendPacket(9, "order", 5, 0, kGuard), qzchan::kSuccess);
}

TEST_F(Driver, HostProgramsFindTheDeviceByItsInterface)
{
    TempDir interfaces;
    // Both settings must be made before the host starts, since that is when the device's entry
    // appears in the directory.
    hc.interfaceDir = interfaces.path;
    hc.name = "board7";
    StartAll();
    std::vector<std::string> found = qzchan::FindDevices(interfaces.path, QZ_INTERFACE_GUID_TEXT);
    ASSERT_EQ(found.size(), 1u);
    // The entry's name is the device's name, a # and the interface text; opening this path works
    // as opening the socket path does.
    EXPECT_EQ(found[0], interfaces.path + "/board7#" QZ_INTERFACE_GUID_TEXT);
    std::unique_ptr<qzchan::File> f;
    ASSERT_EQ(qzchan::File::OpenChannel(found[0], 12, &f), qzchan::kSuccess);
    f.reset();
    ctl.reset();
    // The client's files are closed before the host stops, and the entry must then be gone, so
    // that programs do not find a device that no longer runs.
    host.Stop();
    EXPECT_TRUE(qzchan::FindDevices(interfaces.path, QZ_INTERFACE_GUID_TEXT).empty());
}

TEST_F(Driver, AMissingWindowFailsTheDevice)
{
    // With the largest window left out, preparing the hardware fails and so does the start. No
    // control file is opened, and TearDown still checks that what had been allocated until then
    // was given back.
    hc.board.bars = {"regs", "cpld"};
    std::string err;
    EXPECT_EQ(host.Start(hc, DriverEntry, &err), hdf::kResourceTypeNotFound) << err;
}

} // namespace
