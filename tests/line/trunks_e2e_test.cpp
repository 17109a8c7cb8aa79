// Trunks end to end: two boards under qemu-ppc, cabled trunk to trunk, each with the trunk test
// module configuring its trunks through the exported t1e1_ entry points and registered for the
// trunk notifications; the boards' printf logs show what the trunk layer saw.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "built_options.h"
#include "e2e_harness.h"
#include "launcher.h"
#include "proc.h"

namespace {

struct Scratch : e2e::TempDir {
    Scratch() : e2e::TempDir("qztrunks") {}
};

// (polled every 50 ms: each look reads a log or asks a process)
bool Eventually(const std::function<bool()> &pred, int ms) { return e2e::Eventually(pred, ms, 50); }

// A board's printf log, read from a mark on: each wait starts where the last one matched.
struct Log {
    std::string path;
    size_t mark = 0;
    bool Wait(const std::string &text, int ms = e2e::kGuardMs)
    {
        return Eventually(
            [&] {
                std::string all = qzlaunch::ReadAll(path);
                size_t at = all.find(text, mark);
                if (at == std::string::npos)
                    return false;
                mark = at + text.size();
                return true;
            },
            ms);
    }
    // The state in the last line the module printed for a trunk ("SYNC", "NO SYNC", ...).
    std::string Last(int trunk) const
    {
        std::string all = qzlaunch::ReadAll(path);
        std::string key = "trunkmod: trunk " + std::to_string(trunk) + " ";
        size_t at = all.rfind(key);
        while (at != std::string::npos && all.compare(at + key.size(), 10, "configured") == 0)
            at = at == 0 ? std::string::npos : all.rfind(key, at - 1);
        if (at == std::string::npos)
            return "";
        size_t from = at + key.size(), to = all.find(" alarm", from);
        return to == std::string::npos ? "" : all.substr(from, to - from);
    }
    std::string Tail() const
    {
        std::string all = qzlaunch::ReadAll(path);
        return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
    }
};

const char kTopology[] =
    "board a board1.cfg\n"
    "board b board1.cfg\n"
    "cable a:0 b:0\n"
    "cable a:1 b:1\n"
    "cable a:2 b:2\n"
    "load a tests/line/trunkmod --cmdline 1:e1:ccscrc,2:t1:esf,3:e1:ccscrc\n"
    "load b tests/line/trunkmod --cmdline 1:e1:ccscrc,2:t1:esf,3:e1:ccs\n";

TEST(TrunksE2e, CabledBoardsReachSyncAndFollowTheLine)
{
    Scratch s;
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::ParseTopology(kTopology, "trunks", QZ_LAUNCH_TOPOLOGY_DIR, &t, &err)) << err;
    qzlaunch::Options o = qzlaunch::QuietOptions(s.path);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, o, &err)) << err;
    Log a{l.Board("a")->dir + "/log.txt"}, b{l.Board("b")->dir + "/log.txt"};
    const std::string sync1 = "trunkmod: trunk 1 SYNC alarm 0x00 led 0x00000001";

    // E1 ccscrc on both ends: SYNC with the trunk's LED on; T1 esf too; ccscrc against ccs
    // leaves the CRC4 end without sync
    EXPECT_TRUE(a.Wait("trunkmod: registered [0x00000000]")) << a.Tail();
    EXPECT_TRUE(b.Wait("trunkmod: registered [0x00000000]")) << b.Tail();
    Log a2 = a, b2 = b;
    EXPECT_TRUE(a.Wait(sync1)) << a.Tail();
    EXPECT_TRUE(b.Wait(sync1)) << b.Tail();
    EXPECT_TRUE(a2.Wait("trunkmod: trunk 2 SYNC")) << a2.Tail();
    EXPECT_TRUE(b2.Wait("trunkmod: trunk 2 SYNC")) << b2.Tail();
    EXPECT_TRUE(Eventually([&] { return b.Last(3) == "SYNC"; }, e2e::kGuardMs)) << b.Tail();
    EXPECT_EQ(a.Last(3), "NO SYNC") << a.Tail();

    // unplugged: NO CONNECT with RED on both, reported to the modules; plugged again: SYNC
    Log notified = b, alarmed = b;
    EXPECT_EQ(l.Fault("a", "cable 0 unplug"), "ok");
    EXPECT_TRUE(a.Wait("trunkmod: trunk 1 NO CONNECT alarm 0x20")) << a.Tail();
    EXPECT_TRUE(b.Wait("trunkmod: trunk 1 NO CONNECT alarm 0x20")) << b.Tail();
    EXPECT_TRUE(notified.Wait("trunkmod: notified trunk 1 sync 3")) << notified.Tail();
    EXPECT_TRUE(alarmed.Wait("trunkmod: notified trunk 1 alarm 0x20")) << alarmed.Tail();
    EXPECT_EQ(l.Fault("a", "cable 0 plug"), "ok");
    EXPECT_TRUE(a.Wait(sync1)) << a.Tail();
    EXPECT_TRUE(b.Wait(sync1)) << b.Tail();

    // AIS sent by a: BLUE on b; remote alarm: YELLOW
    EXPECT_EQ(l.Fault("a", "framer 0 txais on"), "ok");
    EXPECT_TRUE(b.Wait("trunkmod: trunk 1 NO SYNC alarm 0x02")) << b.Tail();
    EXPECT_EQ(l.Fault("a", "framer 0 txais off"), "ok");
    EXPECT_EQ(l.Fault("a", "framer 0 txra on"), "ok");
    EXPECT_TRUE(b.Wait("trunkmod: trunk 1 SYNC alarm 0x01")) << b.Tail();
    EXPECT_EQ(l.Fault("a", "framer 0 txra off"), "ok");
    EXPECT_TRUE(b.Wait(sync1)) << b.Tail();

    // an interrupt flood on b's line: IRQ OVERFLOW, and back within a second after it stops
    EXPECT_EQ(l.Fault("b", "framer 0 flood on"), "ok");
    EXPECT_TRUE(b.Wait("trunkmod: trunk 1 IRQ OVERFLOW")) << b.Tail();
    EXPECT_EQ(l.Fault("b", "framer 0 flood off"), "ok");
    EXPECT_TRUE(b.Wait(sync1, 5000)) << b.Tail();

    // a board restarting: the other sees loss of signal, then, once the module has configured
    // the trunk again, sync
    qzlaunch::StepResult r = l.RunTool({"qzchan", "--dir", "@a", "reset"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(b.Wait("trunkmod: trunk 1 NO CONNECT alarm 0x20")) << b.Tail();
    ASSERT_TRUE(l.WaitUp("a", e2e::kGuardMs));
    r = l.RunTool({"qzload", "--dir", "@a", "--cmdline",
                                        "1:e1:ccscrc,2:t1:esf,3:e1:ccscrc",
                                        std::string(QZ_LAUNCH_MODULE_DIR) + "/tests/line/trunkmod"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(b.Wait(sync1)) << b.Tail();
    l.Stop();
}

}  // namespace
