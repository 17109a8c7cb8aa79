// qzdump end to end: qzdriverd owning a real board process, stopped by the host's NMI through
// the driver, read through its NMI command loop (registers, configuration, a memory range that
// the window shows the same), and released, after which the board boots again and serves.
// Time-outs only guard against hangs; every wait is a bounded loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_harness.h"
#include "qzchan/qzchan.h"
#include "qzdrvctl.h"
#include "qzdrvif.h"

namespace {

using e2e::kGuardMs;

using e2e::ReadFile;
using e2e::Spawn;
using e2e::WaitExit;

bool Eventually(const std::function<bool()> &pred, int ms = kGuardMs)
{
    return e2e::Eventually(pred, ms);
}

// The hex bytes of qzdump's memory lines ("ADDRESS: xx xx ... |text|") from `first` on.
std::vector<uint8_t> DumpedBytes(const std::string &report, const std::string &first)
{
    std::vector<uint8_t> out;
    size_t at = report.find("\n" + first + ":");
    std::istringstream in(at == std::string::npos ? "" : report.substr(at + 1));
    std::string line;
    while (std::getline(in, line) && line.size() > 10 && line[8] == ':') {
        std::istringstream words(line.substr(9, line.find("  |") - 9));
        std::string w;
        while (words >> w)
            out.push_back((uint8_t)strtoul(w.c_str(), nullptr, 16));
    }
    return out;
}

class QzdumpE2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"qzdump-e2e"};
    e2e::LaunchedBoard board;

    void SetUp() override
    {
        board.number = 3;
        std::string name = "qzdump-" + dir.path.substr(dir.path.rfind('-') + 1);
        board.dir = dir.path;
        board.name = name;
        board.cmd = std::string(QZ_E2E_BOARD) + " --name " + name;
        board.daemon = QZDRIVERD;
        board.daemonArgs = {"--trace", "2"};
        board.settings = {{"serial", "none"}};
        std::string err;
        ASSERT_TRUE(board.Start(&err)) << err;
        ASSERT_TRUE(Eventually([&] { return State() == QZ_STATE_READY; }))
            << ReadFile(dir.at("daemon.log"));
    }
    void TearDown() override
    {
        board.Stop();
        std::string log = ReadFile(dir.at("daemon.log"));
        for (const char *bad : {"AddressSanitizer", "runtime error", "Boot error"})
            EXPECT_EQ(log.find(bad), std::string::npos) << log;
    }
    std::string Socket() const { return dir.at("qzdriver.sock"); }
    uint32_t State() { return e2e::BoardState(Socket(), 2000); }
    std::vector<uint8_t> RawRead(uint32_t offset, uint32_t length)
    {
        std::unique_ptr<qzchan::File> f;
        std::vector<uint8_t> out(length);
        uint32_t got = 0;
        if (qzchan::File::OpenControl(Socket(), &f) != qzchan::kSuccess ||
            qzdrvctl::RawRead(*f, offset, out.data(), length, &got) != qzchan::kSuccess)
            out.clear();
        return out;
    }
    int Qzdump(const std::vector<std::string> &args, const std::string &out)
    {
        std::vector<std::string> a{QZDUMP_TOOL, "--dir", dir.path, "--timeout", std::to_string(kGuardMs)};
        a.insert(a.end(), args.begin(), args.end());
        pid_t p = Spawn(a, out);
        return WaitExit(p, kGuardMs);
    }
};

TEST_F(QzdumpE2e, StopsTheBoardReadsItAndTheBoardRestartsWhenReleased)
{
    // stopped and kept in its loop: the memory it reports is what the window shows now
    ASSERT_EQ(Qzdump({"--out", dir.at("dump1.txt"), "--mem", "0x1F000000", "0x200", "--stay"},
                     dir.at("qzdump1.log")), 0)
        << ReadFile(dir.at("qzdump1.log")) << ReadFile(dir.at("dump1.txt"));
    EXPECT_EQ(State(), QZ_STATE_NMI);
    std::string report = ReadFile(dir.at("dump1.txt"));
    EXPECT_NE(report.find("Registers\n  SRR0 0x"), std::string::npos) << report;
    EXPECT_NE(report.find("Configuration\n  memory 512 MiB"), std::string::npos) << report;
    EXPECT_NE(report.find("Memory 0x1F000000, 512 bytes"), std::string::npos) << report;
    std::vector<uint8_t> dumped = DumpedBytes(report, "1F000000");
    std::vector<uint8_t> window = RawRead(0x01000000, 0x200);   // the host save area
    ASSERT_EQ(dumped.size(), 0x200u) << report;
    EXPECT_EQ(dumped, window);

    // the board is still in its loop: a second session needs no NMI and releases it
    ASSERT_EQ(Qzdump({"--no-nmi", "--out", dir.at("dump2.txt")}, dir.at("qzdump2.log")), 0)
        << ReadFile(dir.at("qzdump2.log")) << ReadFile(dir.at("dump2.txt"));
    EXPECT_NE(ReadFile(dir.at("dump2.txt")).find("Released"), std::string::npos);
    ASSERT_TRUE(Eventually([&] { return State() == QZ_STATE_READY; }))
        << ReadFile(dir.at("daemon.log"));
}

}  // namespace
