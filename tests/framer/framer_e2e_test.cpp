// The trunks' performance history end to end: two boards under qemu-ppc, trunk 1 of each on one
// cable, the boards' clocks 30 times the host's (a fifteen-minute interval in 30 s). qzswi
// configures both trunks E1 and supervises carrier 1 of B for its 15-minute reports; CRC errors
// injected on B's line at known counts per second show in the next 15-minute report on channel 11.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"

namespace {

constexpr int kRate = 30;
constexpr int kIntervalMs = 15 * 60 * 1000 / kRate;

TEST(FramerE2e, InjectedErrorsReachTheFifteenMinuteReport)
{
    e2e::TempDir dir("qzframer-e2e");
    std::ofstream(dir.at("framer.topo"))
        << "board a " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg\n"
        << "board b " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg\n"
        << "cable a:0 b:0\n"
        << "clock_rate " << kRate << "\n";
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("framer.topo"), &t, &err)) << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    auto tool = [&](const std::vector<std::string> &args) {
        qzlaunch::StepResult r = l.RunTool(args);
        EXPECT_EQ(r.exit, 0) << args[0] << " " << args.back() << ":\n" << r.out;
        return r.out;
    };
    const std::string watch = std::to_string(3 * kIntervalMs);

    // E1, CCS with CRC-4, HDB3 on both ends; B reports its 15-minute intervals
    for (const char *b : {"@a", "@b"})
        tool({"qzswi", "--dir", b, "trunk", "1", "config", "5", "1"});
    tool({"qzswi", "--dir", "@b", "trunk", "1", "supervise", "4"});
    // the first report starts a fresh interval: the errors below all fall into the next one
    std::string first = tool({"qzswi", "--dir", "@b", "--timeout", watch, "watch", "--count", "1"});
    ASSERT_NE(first.find("carrier 1 15min"), std::string::npos) << first;

    // one second of 400 path errors (severely errored, unavailable), one of 100 (bursty), each
    // counted with the CRC interrupt the burst raises; a few board seconds apart
    tool({"qzfault", "--dir", "@b", "framer", "0", "crc", "400"});
    usleep(300 * 1000);
    tool({"qzfault", "--dir", "@b", "framer", "0", "crc", "100"});
    usleep(300 * 1000);
    std::string report = tool({"qzswi", "--dir", "@b", "--timeout", watch, "watch", "--count", "1"});
    EXPECT_NE(report.find("carrier 1 15min errSecs 2 burstyErrSecs 1 severlyErrSecs 1 unaSecs 1 slipSecs 0"),
              std::string::npos)
        << report;
    l.Stop();
}

} // namespace
