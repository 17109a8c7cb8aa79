// The two-board call benchmark (not a test): the net topology under qemu-ppc with the echo layer
// loaded on board 1 too, the links in service, then in the same run the baseline, echo
// primitives over board 1's host link (host, driver daemon, host link, the module runtime, the
// echo layer and back; serial round trips), and complete call attempts (IAM to RLC) from board 1
// to board 2 as fast as 30 circuits free up, many calls in flight, twice (on 30 circuits each): on the direct path
// (the layer's host-side packers on the channel files) and through callctl and the framework
// stand-in (vxa). It prints the three rates, the ratios callctl/direct and callctl/echo, the
// calls a second the two 64 kbit/s links can carry (the octets of a call's five messages each
// way, from board 1's capture) with callctl's ratio to it, and the set-up latency (IAM sent to
// ANM received, from the capture: median and 99th percentile).
//
//   isup_call_bench [CALLS [ECHOES]]      (600 calls a path, 2000 echoes by default)
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"
#include "bench/call_paths.h"
#include "calls_run.h"
#include "qzchan/qzchan.h"
#include "ss7/ss_hframe_host.h"

namespace {

constexpr uint8_t kHostChannel = 82;
constexpr uint8_t kEchoChannel = 40; // the echo layer's entity

struct Spread {
    double rate = 0, median = 0, p99 = 0; // per second; milliseconds
};

Spread Of(std::vector<double> v, double secs)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.rate = secs > 0 ? v.size() / secs : 0;
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    return s;
}

// The echo request's host frame: the event octet and the text, 2 octets into the array.
std::vector<uint8_t> HostFrame(const char *text, size_t n)
{
    return ss7hf::Frame(0x31, std::vector<uint8_t>(text, text + n), 2);
}


// Serial echo round trips of 32 octets, each answer checked; empty when one is lost or altered.
Spread Echoes(qzchan::File &chan, int count)
{
    std::vector<double> rtt;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; i++) {
        char text[48];
        snprintf(text, sizeof text, "%08d%024d", i % 100000000, 0);
        std::vector<uint8_t> f = HostFrame(text, 32);
        auto s = std::chrono::steady_clock::now();
        qzchan::Packet p;
        if (chan.SendPacket(kEchoChannel, f.data(), f.size(), 0, 5000) != qzchan::kSuccess ||
            chan.ReceivePacket(&p, 5000) != qzchan::kSuccess || ss7hf::Content(p.payload) != ss7hf::Content(f))
            return Spread{};
        rtt.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count());
    }
    return Of(rtt, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

// IAM sent to ANM received on the same CIC, over board 1's capture, in milliseconds.
std::vector<double> SetUpTimes(const std::string &pcap)
{
    e2e::ToolResult r = e2e::RunTool({NET_TSHARK, "-n", "-r", pcap, "-Y", "isup.message_type == 1 || isup.message_type == 9",
                                      "-T", "fields", "-e", "frame.time_relative", "-e", "isup.cic", "-e",
                                      "isup.message_type"});
    std::map<long, double> sent; // CIC: time of its open IAM
    std::vector<double> out;
    std::string line;
    for (char c : r.out + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        double t = 0;
        long cic = 0, type = 0;
        if (sscanf(line.c_str(), "%lf %ld %ld", &t, &cic, &type) == 3) {
            if (type == 1) {
                sent[cic] = t;
            } else if (sent.count(cic) != 0) {
                out.push_back((t - sent[cic]) * 1000);
                sent.erase(cic);
            }
        }
        line.clear();
    }
    return out;
}

// Mean frame length of each ISUP message type in a capture.
std::map<long, double> MeanLengths(const std::string &pcap)
{
    e2e::ToolResult r = e2e::RunTool({NET_TSHARK, "-n", "-r", pcap, "-Y", "isup", "-T", "fields", "-e",
                                      "isup.message_type", "-e", "frame.len"});
    std::map<long, double> sum, n;
    size_t at = 0;
    while (at < r.out.size()) {
        size_t nl = r.out.find('\n', at);
        std::string line = r.out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        long type = 0, len = 0;
        if (sscanf(line.c_str(), "%ld %ld", &type, &len) == 2) {
            sum[type] += len;
            n[type]++;
        }
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    std::map<long, double> mean;
    for (auto &kv : sum)
        mean[kv.first] = kv.second / n[kv.first];
    return mean;
}

} // namespace

int main(int argc, char **argv)
{
    int calls = argc > 1 ? atoi(argv[1]) : 600;
    int echoes = argc > 2 ? atoi(argv[2]) : 2000;
    if (calls <= 0 || echoes <= 0) {
        fprintf(stderr, "usage: isup_call_bench [CALLS [ECHOES]]\n");
        return 2;
    }
    // the topology's steps name their files from the repository's top and find the ISUP and SCCP
    // tools on PATH, as scripts/run.sh runs them
    if (chdir(NET_SOURCE_DIR) != 0)
        return 2;
    std::string path = std::string(NET_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qzisup-bench");
    qzlaunch::Topology t;
    std::string err;
    qzlaunch::Launcher l;
    printf("isup_call_bench: starting the net topology (the links in service take some seconds)\n");
    // the echo layer on board 1 beside the signalling: its round trips are the baseline
    bool loaded = qzlaunch::LoadTopology(NET_SOURCE_DIR "/tools/topology/net.topo", &t, &err);
    t.loads.push_back({"board1", "ss7/shared/echo", {"--name", "echo"}, 0});
    if (!loaded || !l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) {
        fprintf(stderr, "isup_call_bench: %s\n", err.c_str());
        return 1;
    }
    std::unique_ptr<qzchan::File> chan;
    if (qzchan::File::OpenChannel(l.Board("board1")->socket, kHostChannel, &chan) != qzchan::kSuccess) {
        fprintf(stderr, "isup_call_bench: board 1's channel file does not open\n");
        return 1;
    }
    Echoes(*chan, 50); // warm up
    Spread echo = Echoes(*chan, echoes);

    // each path on 30 circuits of its own, so that a call one leaves behind does not hold up
    // the other's
    std::vector<uint32_t> first, second;
    qzcalls::ParseCircuits("1-15,17-31", &first);
    qzcalls::ParseCircuits("33-47,49-63", &second);
    const std::string s1 = l.Board("board1")->socket, s2 = l.Board("board2")->socket;
    callbench::Run direct = callbench::Calls(callbench::kDirect, s1, s2, 15, calls, first);
    callbench::Run cc = callbench::Calls(callbench::kCallctl, s1, s2, 15, calls, second);
    l.Stop();
    std::string pcap = l.Board("board1")->pcap + "/board1.pcap";
    std::vector<double> setUps = SetUpTimes(pcap);
    Spread setUp = Of(setUps, 1);
    // what a call puts on the links each way: IAM and REL forward, ACM, ANM and RLC back
    std::map<long, double> octets = MeanLengths(pcap);
    double fwd = octets[1] + octets[12], bwd = octets[6] + octets[9] + octets[16];
    double carry = fwd > 0 && bwd > 0 ? 2 * 8000.0 / std::max(fwd, bwd) : 0;

    auto rate = [](const callbench::Run &r) { return r.seconds > 0 ? r.completed / r.seconds : 0; };
    if (echo.rate > 0)
        printf("host-link echo:  %8.0f primitives/s  median %7.2f ms  p99 %7.2f ms (%d round trips)\n", echo.rate,
               echo.median, echo.p99, echoes);
    else
        printf("host-link echo:  not answered\n");
    const struct {
        const char *name;
        const callbench::Run &r;
    } runs[] = {{"direct", direct}, {"callctl", cc}};
    for (const auto &x : runs)
        printf("calls (IAM to RLC), %-7s: %7.2f completed/s (%d of %d, %.1f s)%s%s\n", x.name, rate(x.r),
               x.r.completed, calls, x.r.seconds, x.r.error.empty() ? "" : ": ", x.r.error.c_str());
    printf("vxa: %u writes refused while a ring was full and written again, %u requests failed\n", cc.busy,
           cc.failed);
    printf("set-up (IAM to ANM): median %7.2f ms  p99 %7.2f ms (%zu calls)\n", setUp.median, setUp.p99,
           setUps.size());
    printf("links: %.0f octets forward, %.0f back a call; two 64 kbit/s links carry %.2f calls/s\n", fwd, bwd,
           carry);
    if (rate(direct) > 0)
        printf("ratio callctl/direct: %.4f\n", rate(cc) / rate(direct));
    if (echo.rate > 0)
        printf("ratio callctl/echo: %.4f\n", rate(cc) / echo.rate);
    if (carry > 0)
        printf("ratio callctl/links: %.4f\n", rate(cc) / carry);
    bool ok = direct.error.empty() && cc.error.empty() && direct.completed == calls && cc.completed == calls &&
              cc.failed == 0;
    return ok && echo.rate > 0 ? 0 : 1;
}
