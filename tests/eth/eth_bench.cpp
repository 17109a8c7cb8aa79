// The Ethernet benchmark (not a test): frames per second from one board to another on a segment
// and, with root, from a board to Linux through a TAP device, at 60 and 1514 octets (64 and 1518
// on the wire), against two native clients of the same kind of hub in the same run; the ratios
// printed. Boards run under qemu-ppc with the Ethernet test module; a board's time is from the
// sender's load to the receiver's "rx done" (the load itself counted: a floor, not a ceiling).
//
//   eth_bench [FRAMES]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "built_options.h"
#include "e2e_harness.h"
#include "launcher.h"
#include "plat/eth_backend.h"
#include "proc.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

int Member(const std::string &path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (fd >= 0 && connect(fd, (sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Two native clients of a hub: one sends n frames of len octets to the other.
double NativeRate(const std::string &dir, unsigned n, unsigned len)
{
    std::string path = dir + "/native.eth";
    PLAT_ETH_HUB *hub = plat_eth_hub_open(path.c_str());
    int a = Member(path), b = Member(path);
    if (hub == nullptr || a < 0 || b < 0)
        return 0;
    std::vector<uint8_t> f(len, 0x5A);
    uint8_t ma[6] = {2, 0, 0, 0, 0, 1}, mb[6] = {2, 0, 0, 0, 0, 2};
    // b announces itself so that the hub forwards to it alone
    memset(f.data(), 0xFF, 6);
    memcpy(f.data() + 6, mb, 6);
    (void)!send(b, f.data(), f.size(), 0);
    std::vector<uint8_t> buf(2048);
    (void)!recv(a, buf.data(), buf.size(), 0);
    memcpy(f.data(), mb, 6);
    memcpy(f.data() + 6, ma, 6);
    unsigned got = 0;
    auto t0 = Clock::now();
    std::thread rx([&] {
        while (got < n && recv(b, buf.data(), buf.size(), 0) > 0)
            got++;
    });
    for (unsigned i = 0; i < n; i++)
        (void)!send(a, f.data(), f.size(), 0);
    rx.join();
    double s = Seconds(t0);
    close(a);
    close(b);
    plat_eth_hub_close(hub);
    return n / s;
}

bool WaitFor(const std::string &log, const std::string &text, int ms)
{
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (qzlaunch::ReadAll(log).find(text) == std::string::npos) {
        if (Clock::now() > until)
            return false;
        // (a poll: the log file tells no one when it grows)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    unsigned n = argc > 1 ? (unsigned)atoi(argv[1]) : 5000;
    std::string mod = std::string(QZ_LAUNCH_MODULE_DIR) + "/tests/eth/ethmod";
    if (access(mod.c_str(), R_OK) != 0) {
        fprintf(stderr, "eth_bench: %s not built (the board build)\n", mod.c_str());
        return 2;
    }
    bool root = geteuid() == 0;
    e2e::TempDir dir("qzeth-bench");
    std::string topo = "board a board1.cfg\nboard b board1.cfg\nsegment s a:0 b:0\n";
    if (root)
        topo += "tap tb a:1 10.78.0.1/24\n";
    qzlaunch::Topology t;
    std::string err;
    if (!qzlaunch::ParseTopology(topo, "bench", QZ_LAUNCH_TOPOLOGY_DIR, &t, &err)) {
        fprintf(stderr, "eth_bench: %s\n", err.c_str());
        return 1;
    }
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    qzlaunch::Launcher l;
    if (!l.Start(t, o, &err)) {
        fprintf(stderr, "eth_bench: %s\n", err.c_str());
        return 1;
    }
    std::string la = l.Board("a")->dir + "/log.txt", lb = l.Board("b")->dir + "/log.txt";
    // per length: b counts on link 1, a sends on link 1 to b, then (root) on link 2 to Linux;
    // each module instance has its own EtherType and report tag
    unsigned len[2] = {60, 1514};
    double board[2] = {0, 0}, linux_[2] = {0, 0}, native[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
        native[k] = NativeRate(dir.path, n * 4, len[k]);
        std::string L = std::to_string(len[k]), T = std::to_string(0x88B5 + k);
        std::string common = ",len=" + L + ",type=" + T;
        qzlaunch::StepResult r = l.RunTool(
            {"qzload", "--dir", "@b", "--name", "b" + L, "--cmdline",
             "link=1,tag=b" + L + ",expect=" + std::to_string(n) + common, mod});
        if (r.exit != 0 || !WaitFor(lb, "b" + L + ": link 1 enabled", 20000)) {
            fprintf(stderr, "eth_bench: b: %s\n", r.out.c_str());
            return 1;
        }
        auto t0 = Clock::now();
        r = l.RunTool({"qzload", "--dir", "@a", "--name", "a" + L, "--cmdline",
                       "link=1,tag=a" + L + ",hello,send=" + std::to_string(n) +
                           ",to=02:51:5a:00:01:00" + common,
                       mod});
        if (r.exit != 0 || !WaitFor(lb, "b" + L + ": rx done", 600000)) {
            fprintf(stderr, "eth_bench: a to b at %u octets did not finish\n", len[k]);
            return 1;
        }
        board[k] = n / Seconds(t0);
        if (root) {
            t0 = Clock::now();
            r = l.RunTool({"qzload", "--dir", "@a", "--name", "l" + L, "--cmdline",
                           "link=2,tag=l" + L + ",send=" + std::to_string(n) + common, mod});
            if (r.exit == 0 && WaitFor(la, "l" + L + ": tx done", 600000))
                linux_[k] = n / Seconds(t0);
        }
    }
    l.Stop();
    printf("eth_bench: %u frames a run\n", n);
    for (int k = 0; k < 2; k++) {
        printf("  %4u octets: native hub clients %9.0f frames/s; board to board %7.0f frames/s "
               "(ratio %.4f)",
               len[k], native[k], board[k], native[k] > 0 ? board[k] / native[k] : 0.0);
        if (root)
            printf("; board to Linux %7.0f frames/s (ratio %.4f)", linux_[k],
                   native[k] > 0 ? linux_[k] / native[k] : 0.0);
        printf("\n");
    }
    return 0;
}
