// The MTP3 benchmark under qemu-ppc: two boards on an E1 cable, N ITU links on time slots 1 to N
// of trunk 1 as one link set between 0x1001 and 0x2002 (N at most 16, the SLC's four bits), the
// test user module on each board generating numbered unit data toward the other and counting
// what arrives, on the boards themselves (not through the host link; the load is offered at F
// times the line's capacity, paced every 100 ms by the test user). For each N it prints the
// MSUs per second each way through MTP3, MTP2, level 1 and the trunk (from the first to the last
// received, as the receiving test user timed them, in steps of 100 ms), the line capacity of the
// N links at 64 kbit/s for that MSU size (MTP2 header, FCS and one flag counted), the share of
// it achieved, and the CPU utilisation of both boards afterwards (the console's `util`).
//
//   mtp3_bench [--msus M] [--len L] [--load F] [N...]   (default: M 2000, L 20, F 1.2, N 1 and 16)
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"

namespace {

std::string Hex(unsigned v, int digits)
{
    char b[16];
    snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

// One board's configuration: n links toward the other point, one link set, deep queues.
std::string Config(int n, unsigned own, unsigned adj)
{
    char b[256];
    std::string c;
    for (int i = 0; i < n; i++) {
        snprintf(b, sizeof b, "mtp2 link %d portNum %d portType 4 swtch 2\n", i, i + 1);
        c += b;
    }
    snprintf(b, sizeof b, "mtp3 general spCode1 0x%X nmbDLSap %d nmbNSap 2 nmbLnkSets 2\n", own,
             n < 4 ? 4 : n);
    c += b;
    snprintf(b, sizeof b, "mtp3 nsap 0 lnkType 2 opc 0x%X selector 0\n", own);
    c += b;
    for (int i = 0; i < n; i++) {
        snprintf(b, sizeof b,
                 "mtp3 link %d lnkSetId 1 adjDpc 0x%X opc 0x%X lnkPrior 0 lnkTstSLC %d "
                 "p0QLen 4096 p1QLen 4096 p2QLen 4096 p3QLen 4096\n",
                 i, adj, own, i);
        c += b;
    }
    snprintf(b, sizeof b, "mtp3 linkset 1 opc 0x%X adjDpc 0x%X minNmbActLnk %d cmb 1 cmbPrior 0\n",
             own, adj, n);
    c += b;
    snprintf(b, sizeof b, "mtp3 route 0x%X opc 0x%X cmbLnkSetId 1 rteToAdjSp 1\n", adj, own);
    c += b;
    snprintf(b, sizeof b, "mtp3 route 0x%X dir 2 opc 0x%X cmbLnkSetId 11\n", own, own);
    c += b;
    return c;
}

// The last "MTP3TU: report rx" and "rx span" lines of a log: rx count and span in ms.
bool LastReport(const std::string &log, long *rx, long *spanMs)
{
    size_t r = log.rfind("MTP3TU: report rx ");
    size_t s = log.rfind("MTP3TU: rx span ");
    if (r == std::string::npos)
        return false;
    *rx = atol(log.c_str() + r + 18);
    *spanMs = s == std::string::npos ? 0 : atol(log.c_str() + s + 16);
    return true;
}

int RunOne(int n, long msus, int len, double load)
{
    e2e::TempDir dir("qzmtp3-bench");
    std::string ee(116, '\0');
    ee[36 + 13] = 16; // the board's SS7 links (MTP2's link table)
    std::ofstream(dir.at("board.eeprom"), std::ios::binary) << ee;
    std::ofstream(dir.at("two.topo"))
        << "board a " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << dir.at("board.eeprom") << "\n"
        << "board b " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << dir.at("board.eeprom") << "\n"
        << "cable a:0 b:0\n";
    std::ofstream(dir.at("a.cfg")) << Config(n, 0x1001, 0x2002);
    std::ofstream(dir.at("b.cfg")) << Config(n, 0x2002, 0x1001);
    qzlaunch::Topology t;
    std::string err;
    qzlaunch::Launcher l;
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    if (!qzlaunch::LoadTopology(dir.at("two.topo"), &t, &err) || !l.Start(t, o, &err)) {
        fprintf(stderr, "mtp3_bench: %s\n", err.c_str());
        return 1;
    }
    auto log = [&](const char *b) { return e2e::ReadFile(l.Board(b)->logOut); };
    auto tool = [&](const char *b, std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--dir", std::string("@") + b});
        qzlaunch::StepResult r = l.RunTool(args);
        if (r.exit != 0)
            fprintf(stderr, "mtp3_bench: %s on %s: %s\n", args[0].c_str(), b, r.out.c_str());
        return r.exit == 0;
    };
    for (const char *b : {"a", "b"}) {
        if (!tool(b, {"qzswi", "trunk", "1", "config", "5", "4", b[0] == 'a' ? "1" : "0"}))
            return 1;
        for (int p = 1; p <= n; p++)
            if (!tool(b, {"qzswi", "port", std::to_string(p), "64", "local:0:" + std::to_string(p)}))
                return 1;
    }
    for (const char *b : {"a", "b"})
        if (!tool(b, {"qzload", "--name", "mtp3tu", MTP3TU_MODULE_FILE}) ||
            !tool(b, {"qzload", "--name", "mtp", "--options", "0x200", MTP_MODULE_FILE}))
            return 1;
    for (const char *b : {"a", "b"}) {
        if (!e2e::Eventually([&] { return log(b).find("MTP3 now Stand-alone") != std::string::npos; }, 90000) ||
            !tool(b, {"qzmtp", "apply", dir.at(std::string(b) + ".cfg")}))
            return 1;
    }
    fprintf(stderr, "mtp3_bench: %d links configured, waiting for them\n", n);
    for (const char *b : {"a", "b"})
        if (!e2e::Eventually(
                [&] {
                    std::string s = log(b);
                    for (int i = 0; i < n; i++)
                        if (s.find("Setting link " + std::to_string(i) + " ACTIVE from SLTA") == std::string::npos)
                            return false;
                    return true;
                },
                180000, 500)) {
            fprintf(stderr, "mtp3_bench: the links of %s did not all come up\n", b);
            return 1;
        }
    auto tu = [&](const char *b, const std::string &hex) {
        return tool(b, {"qzchan", "send", "43", "43", "--hex", hex});
    };
    for (const char *b : {"a", "b"})
        if (!tu(b, "00000003600085"))
            return 1;
    for (const char *b : {"a", "b"})
        if (!e2e::Eventually([&] { return log(b).find("MTP3TU: status 2 for ") != std::string::npos; }, 30000)) {
            fprintf(stderr, "mtp3_bench: %s was not resumed\n", b);
            return 1;
        }
    for (const char *b : {"a", "b"})
        tu(b, "0000000163");
    // on the line: SIO, ITU label, the user's octets, MTP2 header, FCS, one flag
    const double octets = 1 + 4 + len + 3 + 2 + 1;
    const double capacity = n * 8000.0 / octets;
    // offered at `load` times the line's capacity, paced every 100 ms on the board
    const unsigned per = static_cast<unsigned>(capacity * load / 10) + 1;
    const std::string body = Hex(static_cast<unsigned>(msus), 4) + Hex(static_cast<unsigned>(len), 2) + "85" +
                             Hex(per, 4);
    tu("a", "0000000b65" + Hex(0x2002, 8) + body);
    tu("b", "0000000b65" + Hex(0x1001, 8) + body);
    fprintf(stderr, "mtp3_bench: %ld unit data each way\n", msus);
    long rx[2] = {0, 0}, span[2] = {0, 0};
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
        long last[2] = {rx[0], rx[1]};
        std::this_thread::sleep_for(std::chrono::seconds(2));
        for (int i = 0; i < 2; i++) {
            const char *b = i == 0 ? "a" : "b";
            tu(b, "0000000162");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            LastReport(log(b), &rx[i], &span[i]);
        }
        fprintf(stderr, "mtp3_bench: received %ld and %ld\n", rx[0], rx[1]);
        bool done = rx[0] >= msus && rx[1] >= msus;
        bool still = rx[0] == last[0] && rx[1] == last[1] && rx[0] + rx[1] > 0;
        if (done || still || std::chrono::steady_clock::now() > until)
            break;
    }
    printf("links %d msu %d octets (%g on the line) capacity %.0f msu/s offered %u per 100 ms\n", n, len,
           octets, capacity, per);
    for (int i = 0; i < 2; i++) {
        double s = span[i] > 0 ? span[i] / 1000.0 : 0;
        double rate = s > 0 ? (rx[i] - 1) / s : 0;
        printf("  %s: received %ld of %ld in %.1f s: %.0f msu/s, share %.2f\n", i == 0 ? "b to a" : "a to b",
               rx[i], msus, s, rate, capacity > 0 ? rate / capacity : 0);
    }
    for (const char *b : {"a", "b"}) {
        std::string t = log(b);
        size_t at = t.rfind("MTP3TU: report rx ");
        if (at != std::string::npos)
            printf("  %s: %s\n", b, t.substr(at, t.find('\n', at) - at).c_str());
    }
    if (getenv("MTP3_BENCH_LOG") != nullptr)
        fprintf(stderr, "%s\n%s\n", log("a").c_str(), log("b").c_str());
    for (const char *b : {"a", "b"}) {
        qzlaunch::StepResult r = l.RunTool({"qzcon", "--dir", std::string("@") + b, "--timeout", "30000",
                                            "-c", "util"});
        printf("  sys util %s:\n%s", b, r.out.c_str());
    }
    l.Stop();
    return rx[0] >= msus && rx[1] >= msus ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    long msus = 2000;
    int len = 20;
    double load = 1.2;
    std::vector<int> links;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--msus" && i + 1 < argc)
            msus = atol(argv[++i]);
        else if (a == "--len" && i + 1 < argc)
            len = atoi(argv[++i]);
        else if (a == "--load" && i + 1 < argc)
            load = atof(argv[++i]);
        else if (atoi(a.c_str()) >= 1 && atoi(a.c_str()) <= 16)
            links.push_back(atoi(a.c_str()));
        else {
            fprintf(stderr, "usage: mtp3_bench [--msus M] [--len L] [--load F] [N...] (N 1 to 16)\n");
            return 2;
        }
    }
    if (len < 3 || len > 255 || msus < 2 || msus > 65535 || load <= 0 || load > 10) {
        fprintf(stderr, "mtp3_bench: --len 3..255, --msus 2..65535, --load above 0 up to 10\n");
        return 2;
    }
    if (links.empty())
        links = {1, 16};
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0) {
        fprintf(stderr, "mtp3_bench: the board build is not there\n");
        return 2;
    }
    int status = 0;
    for (int n : links)
        status |= RunOne(n, msus, len, load);
    return status;
}
