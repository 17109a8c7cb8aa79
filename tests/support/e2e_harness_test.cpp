// The harness's own tool runs: a run's output ends when its tool ends, even while another
// thread's run is still going (tests run the launcher's tools and tshark side by side).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace
