// The MTP1 benchmark under qemu-ppc: one board with its two test ports looped, line pacing and the
// capture off, the test module sending units from mtp1CommTx to the far port's rxNotif as fast as
// they go. It prints the module's figures: units per second, the same units copied and their
// CRC-16 computed in the same run (the baseline), their ratio, and the share of what 128 links
// at 64 kbit/s carry.
//
//   mtp1_bench [UNITS]
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e_harness.h"
#include "launcher.h"

int main(int argc, char **argv)
{
    std::string units = argc > 1 ? argv[1] : "20000";
    if (access(MTP1MOD_FILE, R_OK) != 0) {
        fprintf(stderr, "mtp1_bench: %s not built (the board build)\n", MTP1MOD_FILE);
        return 2;
    }
    e2e::TempDir dir("qzmtp1-bench");
    qzlaunch::Options o;
    o.runDir = dir.path;
    o.daemon = QZ_LAUNCH_DAEMON;
    o.boardCmd = QZ_LAUNCH_BOARD_CMD;
    o.toolDir = QZ_LAUNCH_TOOL_DIR;
    o.moduleDir = QZ_LAUNCH_MODULE_DIR;
    o.report = [](const std::string &) {};
    qzlaunch::Topology t;
    std::string err;
    qzlaunch::Launcher l;
    if (!qzlaunch::LoadTopology(MTP1_TOPOLOGY, &t, &err) || !l.Start(t, o, &err)) {
        fprintf(stderr, "mtp1_bench: %s\n", err.c_str());
        return 1;
    }
    for (const char *f : {"pacing off", "capture off"}) {
        std::string a = l.Fault("b", f);
        if (a.rfind("ok", 0) != 0) {
            fprintf(stderr, "mtp1_bench: %s: %s\n", f, a.c_str());
            return 1;
        }
    }
    qzlaunch::StepResult r = l.RunTool({"qzload", "--dir", "@b", "--name", "mtp1bnch", "--cmdline",
                                        "bench=" + units, MTP1MOD_FILE});
    if (r.exit != 0) {
        fprintf(stderr, "mtp1_bench: %s\n", r.out.c_str());
        return 1;
    }
    const std::string key = "mtp1mod: bench ";
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (line.empty() && std::chrono::steady_clock::now() < until) {
        std::string log = e2e::ReadFile(l.Board("b")->logOut);
        size_t at = log.find(key);
        if (at != std::string::npos)
            line = log.substr(at, log.find('\n', at) - at);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    l.Stop();
    if (line.empty()) {
        fprintf(stderr, "mtp1_bench: no result from the module\n");
        return 1;
    }
    printf("%s\n", line.c_str());
    return line.find(" ok ") != std::string::npos ? 0 : 1;
}
