// The echo module end to end: the driver daemon starts a board (rkok9 under qemu-ppc), qzload
// loads the echo module onto it, and this program writes frames to the echo layer's host channel
// as any host program would, through the daemon's channel files.

#include <gtest/gtest.h>

#include "echo_board.h"

namespace {

using echoboard::Bytes;
constexpr uint8_t kEchoChannel = 40; // the echo layer's entity
constexpr uint8_t kHostChannel = 80;

class EchoE2e : public ::testing::Test {
protected:
    std::unique_ptr<echoboard::EchoBoard> board;
    std::unique_ptr<qzchan::File> chan;

    void SetUp() override
    {
        if (!echoboard::Exists(RKOK9_FILE) || !echoboard::Exists(ECHO_MODULE))
            GTEST_SKIP() << "board build not present";
        board = std::make_unique<echoboard::EchoBoard>();
        std::string err = board->Start(QEMU_PPC, RKOK9_FILE, QZDRIVERD, QZLOAD_TOOL, ECHO_MODULE);
        ASSERT_EQ(err, "");
        ASSERT_EQ(qzchan::File::OpenChannel(board->Socket(), kHostChannel, &chan),
                  qzchan::kSuccess);
    }
    void TearDown() override
    {
        chan.reset();
        board.reset();
    }
    Bytes Ask(uint8_t event, const std::string &text)
    {
        return echoboard::Ask(*chan, kEchoChannel, event, text);
    }
};

TEST_F(EchoE2e, FrameReachesTheLayerAndTheAnswerComesBack)
{
    Bytes want = {0x31};
    for (char c : std::string("hello board"))
        want.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(Ask(0x31, "hello board"), want);
}

TEST_F(EchoE2e, ModuleWithoutMonitorIsStandalone)
{
    // the echo layer tells the run-state event it was given: 0xD4, STANDALONE
    EXPECT_EQ(Ask(0x10, ""), (Bytes{0x10, 0xD4}));
}

TEST_F(EchoE2e, LayersExchangeThroughMailboxes)
{
    Bytes a = Ask(0x11, "via 41");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0], 0x11);
    EXPECT_EQ(std::string(a.begin() + 1, a.end()), "via 41");
}

} // namespace
