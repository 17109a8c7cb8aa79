// The harness's own tool runs: a run's output ends when its tool ends, even while another
// thread's run is still going (tests run the launcher's tools and tshark side by side).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "e2e_harness.h"

namespace {

// The descriptors a child of this process starts with.
std::string ChildFds()
{
    return e2e::RunTool({"/bin/sh", "-c", "ls /proc/self/fd"}).out;
}

// A child started while another thread's run waits for its tool gets none of that run's pipe:
// had it the pipe's write end, that run would wait for this child's end as well.
TEST(E2eHarness, RunToolPipeStaysWithItsOwnTool)
{
    e2e::TempDir dir("qzharness");
    std::string go = dir.at("go"), started = dir.at("started");
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    std::string before = ChildFds();
    ASSERT_FALSE(before.empty());
    e2e::ToolResult held;
    std::thread other([&] {
        held = e2e::RunTool({"/bin/sh", "-c", "touch " + started + "; read x < " + go + "; echo done"});
    });
    bool up = e2e::Eventually([&] { return access(started.c_str(), F_OK) == 0; }, 60000, 10);
    std::string during = up ? ChildFds() : "";
    int w = open(go.c_str(), O_WRONLY); // lets the other run's tool end
    if (w >= 0) {
        EXPECT_EQ(write(w, "x\n", 2), 2);
        close(w);
    }
    other.join();
    ASSERT_TRUE(up);
    EXPECT_EQ(during, before);
    EXPECT_EQ(held.exit, 0);
    EXPECT_EQ(held.out, "done\n");
}

// A link line's setting takes the place of the line's own value of that name, or joins the line;
// other lines and the line's comment stay as they were.
TEST(E2eHarness, Mtp2LinkSettingsReplaceOrJoinALinksOwn)
{
    struct Case {
        const char *cfg, *settings, *want;
    } cases[] = {
        {"mtp2 link 0 portNum 1 t7 20\n", " t7 50", "mtp2 link 0 portNum 1 t7 50\n"},
        {"mtp2 link 0 portNum 1\n", " t7 50", "mtp2 link 0 portNum 1 t7 50\n"},
        {"mtp2 link 0 t2 5 t7 20 # short\nmtp3 link 0 t7 30\n", " t7 50 t2 20",
         "mtp2 link 0 t2 20 t7 50 # short\nmtp3 link 0 t7 30\n"},
        {"mtp2 general nmbLnks 4\nmtp2 link 1 swtch 2", " provNormal 10",
         "mtp2 general nmbLnks 4\nmtp2 link 1 swtch 2 provNormal 10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(e2e::WithMtp2LinkSettings(c.cfg, c.settings), c.want) << c.cfg;
}

// The timer rate: 3, or what QZ_E2E_CLOCK_RATE says when it is a rate; a topology at the rate has
// it, and its qzmtp steps apply copies whose links carry the rate's T7.
TEST(E2eHarness, TimerRateFromTheEnvironmentAndOnATopology)
{
    const char *was = getenv("QZ_E2E_CLOCK_RATE");
    std::string saved = was != nullptr ? was : "";
    struct Case {
        const char *env;
        uint32_t rate;
    } cases[] = {{nullptr, 3}, {"1", 1}, {"7", 7}, {"0", 3}, {"fast", 3}, {"", 3}};
    for (const Case &c : cases) {
        if (c.env != nullptr)
            setenv("QZ_E2E_CLOCK_RATE", c.env, 1);
        else
            unsetenv("QZ_E2E_CLOCK_RATE");
        EXPECT_EQ(e2e::TimerRate(), c.rate) << (c.env != nullptr ? c.env : "(unset)");
    }
    unsetenv("QZ_E2E_CLOCK_RATE");
    e2e::TempDir dir("qzharness");
    std::ofstream(dir.at("links.cfg")) << "mtp2 link 0 portNum 1\n";
    qzlaunch::Topology t;
    t.runs.push_back({{"qzmtp", "--dir", "@a", "apply", dir.at("links.cfg")}, 1});
    t.runs.push_back({{"qzswi", "--dir", "@a", "trunk", "1", "status"}, 2});
    e2e::AtTimerRate(&t, dir);
    EXPECT_EQ(t.clock_rate, 3u);
    ASSERT_EQ(t.runs[0].args.size(), 5u);
    EXPECT_NE(t.runs[0].args[4], dir.at("links.cfg"));
    EXPECT_EQ(e2e::ReadFile(t.runs[0].args[4]), "mtp2 link 0 portNum 1 t7 50\n");
    EXPECT_EQ(t.runs[1].args.back(), "status");
    if (was != nullptr)
        setenv("QZ_E2E_CLOCK_RATE", saved.c_str(), 1);
}

} // namespace
