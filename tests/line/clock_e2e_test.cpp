// Clock fallback end to end: two boards under qemu-ppc, trunks 1 and 2 of a cabled to b, both
// on one H.100 bus. a is the primary CT bus master on trunk 1 with trunk 2 as its fallback:
// pulling trunk 1 and putting it back moves a to its fallback and back. b slaved to the CT A
// clock a drives falls back when a stops. Each step shows as the fallback machine's alarms in
// the boards' logs (host channel 12), in order.
#include <signal.h>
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
    Scratch() : e2e::TempDir("qzclock") {}
};

// (polled every 100 ms: each look reads a log or asks a process)
bool Eventually(const std::function<bool()> &pred, int ms) { return e2e::Eventually(pred, ms, 100); }

// A board's log from a mark on: each wait starts where the last one matched, so a run of waits
// checks that the lines came in that order.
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
    bool Has(const std::string &text) const
    {
        return qzlaunch::ReadAll(path).find(text, mark) != std::string::npos;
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
    "bus h1 a b\n";

// The boards, their trunks E1 with CRC4 through host channel 10 and in sync, and "$swi"
// listening to the trunks (5 s after its start).
struct Boards {
    Scratch s;
    qzlaunch::Launcher l;
    Log a, b;
    bool Start()
    {
        qzlaunch::Topology t;
        std::string err;
        EXPECT_TRUE(qzlaunch::ParseTopology(kTopology, "clock", QZ_LAUNCH_TOPOLOGY_DIR, &t, &err)) << err;
        qzlaunch::Options o = qzlaunch::QuietOptions(s.path);
        if (!l.Start(t, o, &err)) {
            ADD_FAILURE() << err;
            return false;
        }
        a.path = l.Board("a")->dir + "/log.txt";
        b.path = l.Board("b")->dir + "/log.txt";
        for (const char *board : {"@a", "@b"})
            for (const char *trunk : {"1", "2"})
                Run({"qzswi", "--dir", board, "trunk", trunk, "config", "5", "4"});
        for (const char *board : {"@a", "@b"})
            for (const char *trunk : {"1", "2"})
                if (!Eventually(
                        [&] {
                            return l.RunTool({"qzswi", "--dir", board, "trunk", trunk, "status"})
                                       .out.find("syncState 1") != std::string::npos;
                        },
                        e2e::kGuardMs)) {
                    ADD_FAILURE() << board << " trunk " << trunk << " not in sync";
                    return false;
                }
        // the clock fallback follows the trunks through "$swi", which takes the framer's
        // notifications a few seconds after the board starts
        for (const char *board : {"@a", "@b"})
            if (!Eventually(
                    [&] {
                        std::string ctx = l.RunTool({"qzcon", "--dir", board, "-c", "[framer] ctx"}).out;
                        return ctx.find("Task receiving notifs    : 0x") != std::string::npos &&
                               ctx.find("Task receiving notifs    : 0x00000000") == std::string::npos;
                    },
                    e2e::kGuardMs)) {
                ADD_FAILURE() << board << ": nobody takes the framer's notifications";
                return false;
            }
        return true;
    }
    std::string Run(const std::vector<std::string> &args)
    {
        qzlaunch::StepResult r = l.RunTool(args);
        EXPECT_EQ(r.exit, 0) << r.out;
        return r.out;
    }
};

TEST(ClockE2e, PrimaryMasterFallsBackOnItsTrunkAndTheSlaveWhenTheMasterStops)
{
    Boards x;
    ASSERT_TRUE(x.Start());
    Log &a = x.a, &b = x.b;
    // a: clocked by trunk 1, drives CT A, falls back to trunk 2
    x.Run({"qzcon", "--dir", "@a", "-c", "[swi] clock net=1 a - net=2"});
    EXPECT_TRUE(a.Wait("0x0140 CT Bus Clock Role: Primary CT Bus Master")) << a.Tail();
    // b: slaved to CT A once a's clock has reached it over the bus (every 50 ms), its
    // oscillator behind it
    EXPECT_TRUE(Eventually(
        [&] {
            x.Run({"qzcon", "--dir", "@b", "-c", "[swi] clock a - - osc"});
            return b.Has("0x0140 CT Bus Clock Role: Slaved to CT Bus Clocks");
        },
        e2e::kGuardMs))
        << b.Tail() << x.Run({"qzcon", "--dir", "@b", "-c", "[tsi] tsiclock"});
    EXPECT_TRUE(b.Wait("0x0140 CT Bus Clock Role: Slaved to CT Bus Clocks")) << b.Tail();

    // trunk 1 pulled: a goes to trunk 2; back in: a returns to trunk 1
    EXPECT_EQ(x.l.Fault("a", "cable 0 unplug"), "ok");
    EXPECT_TRUE(a.Wait("0x0141 Primary Clock Failure, fallback to Secondary clock source")) << a.Tail();
    std::string info = x.Run({"qzcon", "--dir", "@a", "-c", "[tsi] info"});
    EXPECT_NE(info.find("Fallback state: FALLBACK_TO_SEC"), std::string::npos) << info;
    EXPECT_NE(info.find("Main Clock: NETWORK       2"), std::string::npos) << info;
    EXPECT_EQ(x.l.Fault("a", "cable 0 plug"), "ok");
    EXPECT_TRUE(a.Wait("0x0142 Primary Clock Recovery, Returning to Primary clock source")) << a.Tail();
    info = x.Run({"qzcon", "--dir", "@a", "-c", "[tsi] info"});
    EXPECT_NE(info.find("Fallback state: PRIMARY_CT_CLOCK"), std::string::npos) << info;
    EXPECT_NE(info.find("Main Clock: NETWORK       1"), std::string::npos) << info;
    // b followed CT A all along: nothing failed there
    EXPECT_FALSE(b.Has("0x0141")) << b.Tail();

    // a stops: CT A stops, b's monitor flags it (interrupt 6) and b falls back
    pid_t pa = x.l.BoardPid("a");
    ASSERT_GT(pa, 0);
    kill(pa, SIGKILL);
    EXPECT_TRUE(b.Wait("0x0141 Primary Clock Failure, fallback to Secondary clock")) << b.Tail();
    info = x.Run({"qzcon", "--dir", "@b", "-c", "[tsi] info"});
    EXPECT_NE(info.find("Fallback state: FALLBACK_TO_SEC"), std::string::npos) << info;
    EXPECT_NE(info.find("Main Clock: INTERNAL OSC"), std::string::npos) << info;
    x.l.Stop();
}

}  // namespace
