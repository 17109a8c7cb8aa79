// The TUP call benchmark (not a test): the README's network under qemu-ppc with its links in
// service, then in one run ISUP calls (IAM to RLC) on the 30 ISUP circuits of trunk 1 and TUP
// calls (IAM to RLG) on the 30 TUP circuits of trunk 3, each as fast as its circuits free up,
// as many calls in flight. Both take five link messages and ten host primitives a call. It
// prints both rates, the ratio TUP/ISUP and each set-up latency (IAM to the answer, from board
// 1's capture: median and 99th percentile).
//
//   tup_call_bench [CALLS]      (300 calls each by default)
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/call_paths.h"
#include "built_options.h"
#include "calls_run.h"
#include "calls_tup.h"
#include "e2e_harness.h"
#include "launcher.h"

namespace {

struct Spread {
    double median = 0, p99 = 0;
    size_t n = 0;
};

Spread Of(std::vector<double> v)
{
    Spread s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    return s;
}

// The IAM of a CIC to its answer over a capture's lines "time CIC kind" (kind 1 the IAM, 2
// an answer), in milliseconds.
std::vector<double> Pair(const std::vector<std::string> &lines)
{
    std::map<long, double> sent;
    std::vector<double> out;
    for (const std::string &line : lines) {
        double t = 0;
        long cic = 0, kind = 0;
        if (sscanf(line.c_str(), "%lf %ld %ld", &t, &cic, &kind) != 3)
            continue;
        if (kind == 1) {
            sent[cic] = t;
        } else if (sent.count(cic) != 0) {
            out.push_back((t - sent[cic]) * 1000);
            sent.erase(cic);
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> v;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        v.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return v;
}

std::vector<double> IsupSetUps(const std::string &pcap)
{
    e2e::ToolResult r = e2e::RunTool({NET_TSHARK, "-n", "-r", pcap, "-Y", "isup.message_type == 1 || isup.message_type == 9",
                                      "-T", "fields", "-e", "frame.time_relative", "-e", "isup.cic", "-e",
                                      "isup.message_type"});
    std::vector<std::string> lines;
    for (const std::string &l : Lines(r.out)) {
        double t = 0;
        long cic = 0, type = 0;
        if (sscanf(l.c_str(), "%lf %ld %ld", &t, &cic, &type) == 3)
            lines.push_back(std::to_string(t) + " " + std::to_string(cic) + " " + (type == 1 ? "1" : "2"));
    }
    return Pair(lines);
}

// TUP rides MTP3 as service indicator 4 with no dissector of its own: the CIC is the link
// selection field (bits 0-3) and the data's first octet (bits 4-11), the heading its second.
std::vector<double> TupSetUps(const std::string &pcap)
{
    e2e::ToolResult r = e2e::RunTool({NET_TSHARK, "-n", "-r", pcap, "-Y", "mtp3.service_indicator == 4", "-T",
                                      "fields", "-e", "frame.time_relative", "-e", "mtp3.sls", "-e", "data.data"});
    std::vector<std::string> lines;
    for (const std::string &l : Lines(r.out)) {
        double t = 0;
        unsigned sls = 0;
        char hex[600] = {};
        if (sscanf(l.c_str(), "%lf %u %599s", &t, &sls, hex) != 3 || strlen(hex) < 4)
            continue;
        unsigned hi = 0, h = 0;
        sscanf(hex, "%2x%2x", &hi, &h);
        long cic = static_cast<long>(hi << 4 | (sls & 0x0F));
        const char *kind = h == 0x11 || h == 0x21 ? "1" : h == 0x06 || h == 0x16 || h == 0x26 ? "2" : nullptr;
        if (kind != nullptr)
            lines.push_back(std::to_string(t) + " " + std::to_string(cic) + " " + kind);
    }
    return Pair(lines);
}

// Every MTP2 link of both boards in service (llSt 6).
bool InService(const qzlaunch::Launcher &l)
{
    for (const char *b : {"@board1", "@board2"}) {
        qzlaunch::StepResult r = l.RunTool({"qzmtp", "--dir", b, "--timeout", "3000", "status", "0", "1"});
        size_t n = 0;
        for (size_t at = 0; (at = r.out.find("llSt 6\n", at)) != std::string::npos; at++)
            n++;
        if (n != 2)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int calls = argc > 1 ? atoi(argv[1]) : 300;
    if (calls <= 0) {
        fprintf(stderr, "usage: tup_call_bench [CALLS]\n");
        return 2;
    }
    if (chdir(NET_SOURCE_DIR) != 0)
        return 2;
    std::string path = std::string(NET_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qztup-bench");
    qzlaunch::Topology t;
    std::string err;
    qzlaunch::Launcher l;
    printf("tup_call_bench: starting the net topology (the links in service take some seconds)\n");
    if (!qzlaunch::LoadTopology(NET_SOURCE_DIR "/tools/topology/net.topo", &t, &err) ||
        !l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) {
        fprintf(stderr, "tup_call_bench: %s\n", err.c_str());
        return 1;
    }
    if (!e2e::Eventually([&] { return InService(l); }, e2e::kGuardMs, 500)) {
        fprintf(stderr, "tup_call_bench: the links are not in service\n");
        return 1;
    }
    std::vector<uint32_t> isupCircuits, tupCircuits;
    qzcalls::ParseCircuits("1-15,17-31", &isupCircuits);
    qzcalls::ParseCircuits("1-15,17-31", &tupCircuits);
    const std::string s1 = l.Board("board1")->socket, s2 = l.Board("board2")->socket;
    // calls first on each until a round on every circuit completes (ISUP resets its circuits
    // once the far end becomes available; a call then is lost), and neither pays for the first
    // binds and buffers
    for (int round = 0; round < 5; round++)
        if (callbench::Calls(callbench::kDirect, s1, s2, 15, 30, isupCircuits).completed == 30)
            break;
    qzcalls::TupOptions warm;
    warm.from = l.Expand("@board1");
    warm.to = l.Expand("@board2");
    warm.calls = 4;
    warm.circuits = tupCircuits;
    warm.verbose = false;
    qzcalls::RunTup(warm, [](const std::string &) {});
    callbench::Run isup = callbench::Calls(callbench::kDirect, s1, s2, 15, calls, isupCircuits);
    qzcalls::TupOptions o;
    o.from = l.Expand("@board1");
    o.to = l.Expand("@board2");
    o.calls = calls;
    o.circuits = tupCircuits;
    o.verbose = false;
    qzcalls::TupResult tup = qzcalls::RunTup(o, [](const std::string &line) { printf("%s\n", line.c_str()); });
    l.Stop();
    std::string pcap = l.Board("board1")->pcap + "/board1.pcap";
    Spread isupUp = Of(IsupSetUps(pcap)), tupUp = Of(TupSetUps(pcap));
    double isupRate = isup.seconds > 0 ? isup.completed / isup.seconds : 0;
    double tupRate = tup.seconds > 0 ? tup.completed / tup.seconds : 0;
    printf("calls (IAM to RLC), ISUP: %7.2f completed/s (%d of %d, %.1f s)%s%s\n", isupRate, isup.completed, calls,
           isup.seconds, isup.error.empty() ? "" : ": ", isup.error.c_str());
    printf("calls (IAM to RLG), TUP:  %7.2f completed/s (%d of %d, %.1f s, %d failed)%s%s\n", tupRate,
           tup.completed, calls, tup.seconds, tup.failed, tup.error.empty() ? "" : ": ", tup.error.c_str());
    printf("set-up (IAM to ANM), ISUP: median %7.2f ms  p99 %7.2f ms (%zu calls)\n", isupUp.median, isupUp.p99,
           isupUp.n);
    printf("set-up (IAM to answer), TUP: median %7.2f ms  p99 %7.2f ms (%zu calls)\n", tupUp.median, tupUp.p99,
           tupUp.n);
    if (isupRate > 0)
        printf("ratio TUP/ISUP: %.4f\n", tupRate / isupRate);
    bool ok = isup.error.empty() && tup.error.empty() && isup.completed == calls && tup.completed == calls;
    return ok ? 0 : 1;
}
