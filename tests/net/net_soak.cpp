// The network soak benchmark (not a test): the net topology under qemu-ppc, the links in service,
// then qzcalls' calls and unit data at a given call rate for a given number of minutes. It
// prints the calls completed per second and the calls failed, each link's MSUs per second both
// ways against what a 64 kbit/s link carries at the MSUs' mean size (from the board's capture),
// and the boards' processor load (the console's "util", sampled every 10 s: mean and peak).
//
//   net_soak [MINUTES [CALLS-PER-SECOND]]      (1 minute at 5 calls a second by default)
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"

namespace {

constexpr double kLinkOctetsPerSec = 8000; // 64 kbit/s

// A "name value" line's value in a tool's output, or -1.
long Field(const std::string &out, const std::string &name, size_t from = 0)
{
    std::string text = "\n" + out;
    size_t at = text.find("\n" + name + " ", from);
    return at == std::string::npos ? -1 : atol(text.c_str() + at + name.size() + 2);
}

// The mean octets of the MSUs a board sent (its capture: length indicator above 2), or 0.
double MeanMsuOctets(const std::string &pcap)
{
    e2e::ToolResult r = e2e::RunTool({NET_TSHARK, "-n", "-r", pcap, "-Y", "frame.p2p_dir == 0 && mtp2.li > 2",
                                      "-T", "fields", "-e", "frame.len"});
    double sum = 0;
    long n = 0;
    std::string line;
    for (char c : r.out + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            sum += atol(line.c_str());
            n++;
        }
        line.clear();
    }
    return n > 0 ? sum / n : 0;
}

// The console's current processor load of a board in percent, or -1.
int Load(const qzlaunch::Launcher &l, const std::string &board)
{
    qzlaunch::StepResult r = l.RunTool({"qzcon", "--dir", "@" + board, "-c", "util"}, 20000);
    size_t at = r.out.find("Current:");
    return at == std::string::npos ? -1 : atoi(r.out.c_str() + at + 8);
}

} // namespace

int main(int argc, char **argv)
{
    double minutes = argc > 1 ? atof(argv[1]) : 1;
    double rate = argc > 2 ? atof(argv[2]) : 5;
    if (!(minutes > 0) || !(rate > 0)) {
        fprintf(stderr, "usage: net_soak [MINUTES [CALLS-PER-SECOND]]\n");
        return 2;
    }
    // the topology's steps name their files from the repository's top and find the ISUP and SCCP
    // tools on PATH, as scripts/run.sh runs them
    if (chdir(NET_SOURCE_DIR) != 0)
        return 2;
    std::string path = std::string(NET_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qznet-soak");
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    qzlaunch::Topology t;
    std::string err;
    qzlaunch::Launcher l;
    printf("net_soak: starting the net topology (the links in service take some seconds)\n");
    if (!qzlaunch::LoadTopology(NET_SOURCE_DIR "/tools/topology/net.topo", &t, &err) || !l.Start(t, o, &err)) {
        fprintf(stderr, "net_soak: %s\n", err.c_str());
        return 1;
    }
    const char *boards[] = {"board1", "board2"};
    for (const char *b : boards)
        l.RunTool({"qzmtp", "--dir", std::string("@") + b, "stats", "--reset", "0", "1"});

    printf("net_soak: %.1f minutes at %.1f calls a second\n", minutes, rate);
    std::atomic<bool> done{false};
    std::map<std::string, std::vector<int>> loads;
    std::thread sampler([&] {
        while (!done) {
            for (const char *b : boards) {
                int v = Load(l, b);
                if (v >= 0)
                    loads[b].push_back(v);
            }
            // (a sample every 10 s, the wait cut short when the run ends)
            for (int i = 0; i < 100 && !done; i++)
                usleep(100000);
        }
    });
    char m[32], r[32];
    snprintf(m, sizeof m, "%g", minutes);
    snprintf(r, sizeof r, "%g", rate);
    auto t0 = std::chrono::steady_clock::now();
    qzlaunch::StepResult calls =
        l.RunTool({"qzcalls", "--from", "@board1", "--to", "@board2", "--minutes", m, "--rate", r,
                   "--circuits", "1-15,17-31,33-47,49-63", "--quiet"},
                  static_cast<int>(minutes * 60000) + 120000);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    done = true;
    sampler.join();

    printf("%s", calls.out.c_str());
    int completed = 0, failed = 0, placed = 0;
    size_t at = calls.out.find("calls: ");
    if (at != std::string::npos)
        sscanf(calls.out.c_str() + at, "calls: %d placed, %d completed, %d failed", &placed, &completed, &failed);
    printf("calls completed per second: %.2f (asked %.2f), calls failed: %d\n", completed / secs, rate, failed);
    for (const char *b : boards) {
        qzlaunch::StepResult s = l.RunTool({"qzmtp", "--dir", std::string("@") + b, "stats", "0", "1"});
        // what one link carries: 8000 octets a second over MSUs of the mean size, each with its
        // FCS and a flag
        const qzlaunch::BoardRun *run = l.Board(b);
        double octets = run != nullptr ? MeanMsuOctets(run->pcap + "/" + b + ".pcap") : 0;
        double capacity = octets > 0 ? kLinkOctetsPerSec / (octets + 3) : 0;
        for (int link = 0; link < 2; link++) {
            size_t from = s.out.find("link " + std::to_string(link) + "\n");
            if (from == std::string::npos) {
                printf("%s link %d: no statistics\n", b, link);
                continue;
            }
            long mTx = Field(s.out, "mTx", from), mRx = Field(s.out, "mRx", from);
            printf("%s link %d: %.1f MSUs/s sent, %.1f received; the link carries %.0f MSUs/s of "
                   "%.1f octets: %.1f%% of it sent\n",
                   b, link, mTx / secs, mRx / secs, capacity, octets, capacity > 0 ? 100 * mTx / secs / capacity : 0);
        }
        const std::vector<int> &v = loads[b];
        long sum = 0;
        int peak = 0;
        for (int x : v) {
            sum += x;
            peak = x > peak ? x : peak;
        }
        if (v.empty())
            printf("%s load: not read\n", b);
        else
            printf("%s load: %.0f%% mean, %d%% peak (%zu samples)\n", b, double(sum) / v.size(), peak, v.size());
    }
    l.Stop();
    return calls.exit == 0 ? 0 : 1;
}
