// The MTP1 benchmark under qemu-ppc: one board with its two test ports looped, line pacing and the
// capture off, the test module sending units from mtp1CommTx to the far port's rxNotif as fast as
// they go. It prints the module's figures: units per second, the same units copied and their
// CRC-16 computed in the same run (the baseline), their ratio, and the share of what 128 links
// at 64 kbit/s carry. With --road the units cross the whole road instead: two boards
// (tools/topology/two_e1.topo), an HSL on trunk 1 of each (31 slots, 1.984 Mbit/s), a sending
// to b through each board's time-slot assigner, TSI and framer and the cable, paced at the
// line's rate (a real line carries no more; unpaced, units would overrun the far receiver);
// each board prints its figures, b's units per second being the road's.
//
//   mtp1_bench [--road] [UNITS]
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"

int main(int argc, char **argv)
{
    bool road = argc > 1 && std::string(argv[1]) == "--road";
    if (road) {
        argc--;
        argv++;
    }
    std::string units = argc > 1 ? argv[1] : "20000";
    if (access(MTP1MOD_FILE, R_OK) != 0) {
        fprintf(stderr, "mtp1_bench: %s not built (the board build)\n", MTP1MOD_FILE);
        return 2;
    }
    e2e::TempDir dir("qzmtp1-bench");
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    qzlaunch::Topology t;
    std::string err;
    qzlaunch::Launcher l;
    if (!qzlaunch::LoadTopology(road ? TWO_E1_TOPOLOGY : MTP1_TOPOLOGY, &t, &err) || !l.Start(t, o, &err)) {
        fprintf(stderr, "mtp1_bench: %s\n", err.c_str());
        return 1;
    }
    const std::vector<std::string> boards = road ? std::vector<std::string>{"a", "b"}
                                                 : std::vector<std::string>{"b"};
    auto tool = [&](const std::vector<std::string> &args) {
        qzlaunch::StepResult r = l.RunTool(args);
        if (r.exit != 0)
            fprintf(stderr, "mtp1_bench: %s: %s\n", args[0].c_str(), r.out.c_str());
        return r.exit == 0;
    };
    for (const std::string &b : boards) {
        for (const char *f : {road ? "pacing on" : "pacing off", "capture off"}) {
            std::string a = l.Fault(b, f);
            if (a.rfind("ok", 0) != 0) {
                fprintf(stderr, "mtp1_bench: %s: %s\n", f, a.c_str());
                return 1;
            }
        }
        // the road: trunk 1 E1 (a times the line) and port 1 an HSL on it
        if (road && (!tool({"qzswi", "--dir", "@" + b, "trunk", "1", "config", "5", "4", b == "a" ? "1" : "0"}) ||
                     !tool({"qzswi", "--dir", "@" + b, "port", "1", "hsl", "local:0:0"})))
            return 1;
    }
    if (road) {
        // both lines in sync before the units start
        auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (const std::string &b : boards)
            while (l.RunTool({"qzswi", "--dir", "@" + b, "trunk", "1", "status"}).out.find("syncState 1\n") ==
                   std::string::npos) {
                if (std::chrono::steady_clock::now() > until) {
                    fprintf(stderr, "mtp1_bench: trunk 1 of %s not in sync\n", b.c_str());
                    return 1;
                }
                // (a poll of the trunk's state, as long as a minute)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
    }
    for (const std::string &b : boards)
        if (!tool({"qzload", "--dir", "@" + b, "--name", "mtp1bnch", "--cmdline",
                   (!road ? "bench=" : b == "a" ? "peer=1,benchtx=" : "peer=1,benchrx=") + units,
                   MTP1MOD_FILE}))
            return 1;
    const std::string key = "mtp1mod: bench ";
    int status = 0;
    for (const std::string &b : boards) {
        std::string line;
        auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (line.empty() && std::chrono::steady_clock::now() < until) {
            std::string log = e2e::ReadFile(l.Board(b)->logOut);
            size_t at = log.find(key);
            if (at != std::string::npos)
                line = log.substr(at, log.find('\n', at) - at);
            else // (a poll of the board's log for the module's result)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (line.empty()) {
            fprintf(stderr, "mtp1_bench: no result from the module on %s\n", b.c_str());
            status = 1;
            continue;
        }
        printf("%s%s\n", road ? (b + ": ").c_str() : "", line.c_str());
        if (line.find(" ok ") == std::string::npos)
            status = 1;
    }
    l.Stop();
    return status;
}
