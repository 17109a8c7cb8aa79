// The MTP3 benchmark under qemu-ppc: two boards, N ITU links between them, the links 16 to a
// link set (the SLC's four bits), each set between its own pair of points (0x1001 + k on a,
// 0x2001 + k on b; MTP3 routes by OPC when there are several). Links 1 to 124 are time slots 1
// to 31 of trunks 1 to 4, one E1 cable per trunk; links 125 to 128 are slots 1 to 4 of the
// boards' H.100 bus (a sends on stream 0, b on stream 1). For each N, two phases, each on boards
// started afresh (MTP1 has one owner for the board's life):
//  1. the MTP1 test module instead of `mtp`: every link sends U bare signal units of the MSU's
//     size to its far end through the MTP1 channel API and counts what comes; the units per
//     second of all links together, as each board counted them;
//  2. `mtp` with the test user module on each board generating numbered unit data toward the
//     other's points and counting what arrives, on the boards themselves (not through the host
//     link; the load offered at F times the line's capacity, paced every 100 ms by the test user).
//     A link whose line carried nothing in phase 1 is left out (and reported): its MTP2 would
//     fill level 1's one transmit queue and hold back every other link.
// It prints the MSUs per second each way through MTP3, MTP2, level 1 and the trunk (from the
// first to the last received, as the receiving test user timed them, in steps of 100 ms), the
// line capacity of the N links at 64 kbit/s for that MSU size (MTP2 header, FCS and one flag
// counted) and the share of it achieved, the ratio to the bare units per second of phase 1, and
// the CPU utilisation of both boards after each phase (the console's `util`).
//
//   mtp3_bench [--msus M] [--len L] [--load F] [--units U] [N...]
//   (default: L 20, F 1.2, N 1, 16 and 128; M about two seconds of the N links' capacity, at
//   least 2000; U M / N, at least 200)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

constexpr int kSlots = 31;        // an E1 trunk's time slots
constexpr int kTrunks = 4;        // the quad framer
constexpr int kBusLinks = 4;      // links on the H.100 bus
constexpr int kMaxLinks = kSlots * kTrunks + kBusLinks;
constexpr int kPerSet = 16;       // links in a link set (SLC 0 to 15)
constexpr unsigned kPcA = 0x1001, kPcB = 0x2001;

std::string Hex(unsigned v, int digits)
{
    char b[16];
    snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

int Sets(int n) { return (n + kPerSet - 1) / kPerSet; }
int Cables(int n) { return ((n < kSlots * kTrunks ? n : kSlots * kTrunks) + kSlots - 1) / kSlots; }

// Where link port p (1 to 128) is: a trunk's slot, or a bus slot, each board sending on its own
// bus stream and hearing the other's.
std::string PortWhere(int p, bool a)
{
    if (p <= kSlots * kTrunks)
        return "local:" + std::to_string((p - 1) / kSlots * 4) + ":" + std::to_string((p - 1) % kSlots + 1);
    return std::string("h100:") + (a ? "0:" : "1:") + std::to_string(p - kSlots * kTrunks);
}

// One board's configuration: n links toward the other board, a link set for each 16, deep queues;
// the links whose lines carried nothing in the MTP1 phase (`dead`) left out.
std::string Config(int n, unsigned own, unsigned adj, const std::vector<bool> &dead)
{
    const int sets = Sets(n);
    char b[256];
    std::string c;
    // MTP2 keeps no more frames at level 1 than a ring holds: what a full ring refuses waits in
    // level 1's one queue for all channels and holds back every other link behind it
    for (int i = 0; i < n; i++) {
        if (dead[i])
            continue;
        snprintf(b, sizeof b, "mtp2 link %d portNum %d portType 4 swtch 2 maxOutsFrms 14\n", i, i + 1);
        c += b;
    }
    snprintf(b, sizeof b, "mtp3 general spCode1 0x%X nmbDLSap %d nmbNSap 2 nmbLnkSets %d%s\n", own,
             n < 4 ? 4 : n, sets < 2 ? 2 : sets, sets > 1 ? " opcRouting 1" : "");
    c += b;
    // the user's queue deep: the test user takes unit data through its mailbox more slowly than
    // the links bring them, and a backlog it has not read yet is not user part congestion
    snprintf(b, sizeof b,
             "mtp3 nsap 0 lnkType 2 opc 0x%X selector 0 p0QLen 4096 p1QLen 8192 p2QLen 16384 p3QLen 32000\n",
             own);
    c += b;
    for (int i = 0; i < n; i++) {
        if (dead[i])
            continue;
        const int k = i / kPerSet;
        snprintf(b, sizeof b,
                 "mtp3 link %d lnkSetId %d adjDpc 0x%X opc 0x%X lnkPrior 0 lnkTstSLC %d "
                 "p0QLen 4096 p1QLen 4096 p2QLen 4096 p3QLen 4096\n",
                 i, k + 1, adj + k, own + k, i % kPerSet);
        c += b;
    }
    for (int k = 0; k < sets; k++) {
        int links = 0;
        for (int i = k * kPerSet; i < n && i < (k + 1) * kPerSet; i++)
            links += dead[i] ? 0 : 1;
        snprintf(b, sizeof b, "mtp3 linkset %d opc 0x%X adjDpc 0x%X minNmbActLnk %d cmb %d cmbPrior 0\n",
                 k + 1, own + k, adj + k, links, k + 1);
        c += b;
        snprintf(b, sizeof b, "mtp3 route 0x%X opc 0x%X cmbLnkSetId %d rteToAdjSp 1\n", adj + k, own + k,
                 k + 1);
        c += b;
        snprintf(b, sizeof b, "mtp3 route 0x%X dir 2 opc 0x%X cmbLnkSetId %d\n", own + k, own + k, 11 + k);
        c += b;
    }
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

// Two boards with the trunks and the bus the n links need, the trunks E1 (a times the lines) and
// the links' ports defined on both.
struct Boards {
    e2e::TempDir dir;
    qzlaunch::Launcher l;
    explicit Boards(const char *name) : dir(name) {}

    std::string Log(const char *b) const { return e2e::ReadFile(l.Board(b)->logOut); }
    bool Tool(const char *b, std::vector<std::string> args) const
    {
        args.insert(args.begin() + 1, {"--dir", std::string("@") + b});
        qzlaunch::StepResult r = l.RunTool(args);
        if (r.exit != 0)
            fprintf(stderr, "mtp3_bench: %s on %s: %s\n", args[0].c_str(), b, r.out.c_str());
        return r.exit == 0;
    }
    bool Start(int n)
    {
        std::string ee(116, '\0');
        ee[36 + 13] = static_cast<char>(n <= 16 ? 16 : kMaxLinks); // the board's SS7 links (MTP2's link table)
        std::ofstream(dir.at("board.eeprom"), std::ios::binary) << ee;
        {
            std::ofstream t(dir.at("two.topo"));
            for (const char *b : {"a", "b"})
                t << "board " << b << " " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << dir.at("board.eeprom")
                  << "\n";
            for (int c = 0; c < Cables(n); c++)
                t << "cable a:" << c << " b:" << c << "\n";
            if (n > kSlots * kTrunks)
                t << "bus chassis a b\n";
        }
        qzlaunch::Topology t;
        std::string err;
        qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
        if (!qzlaunch::LoadTopology(dir.at("two.topo"), &t, &err) || !l.Start(t, o, &err)) {
            fprintf(stderr, "mtp3_bench: %s\n", err.c_str());
            return false;
        }
        for (const char *b : {"a", "b"}) {
            for (int c = 1; c <= Cables(n); c++)
                if (!Tool(b, {"qzswi", "trunk", std::to_string(c), "config", "5", "4", b[0] == 'a' ? "1" : "0"}))
                    return false;
            for (int p = 1; p <= n; p++)
                if (!Tool(b, {"qzswi", "port", std::to_string(p), "64", PortWhere(p, b[0] == 'a')}))
                    return false;
        }
        return true;
    }
    void Util(const char *phase)
    {
        for (const char *b : {"a", "b"}) {
            qzlaunch::StepResult r =
                l.RunTool({"qzcon", "--dir", std::string("@") + b, "--timeout", "30000", "-c", "util"});
            // the console's figures without its bars
            std::string figures;
            for (const char *what : {"Current:", "Average:"}) {
                size_t at = r.out.find(what);
                if (at != std::string::npos)
                    figures += std::string(figures.empty() ? "" : ", ") + what + " " +
                               std::to_string(atoi(r.out.c_str() + at + strlen(what))) + "%";
            }
            printf("  sys util %s after %s: %s\n", b, phase, figures.empty() ? r.out.c_str() : figures.c_str());
        }
    }
};

// Phase 1: bare units of `octets` (sequence numbers to the last octet) over the n links, each
// board's units per second received; 0 when it did not report.
bool Mtp1Phase(int n, long units, int octets, double rate[2], std::vector<bool> *dead)
{
    Boards s("qzmtp3-bench1");
    if (!s.Start(n))
        return false;
    const std::string cmd = "peer=1" + (n > 1 ? "-" + std::to_string(n) : std::string()) +
                            ",benchall=" + std::to_string(units) + ":" + std::to_string(octets);
    for (const char *b : {"a", "b"})
        if (!s.Tool(b, {"qzload", "--name", "mtp1mod", "--cmdline", cmd, MTP1MOD_FILE}))
            return false;
    fprintf(stderr, "mtp3_bench: MTP1 phase, %ld units on each of %d links each way\n", units, n);
    const std::string tag = "mtp1mod: benchall ";
    bool ok = e2e::Eventually(
        [&] { return s.Log("a").find(tag) != std::string::npos && s.Log("b").find(tag) != std::string::npos; },
        240000, 500);
    printf("links %d MTP1 phase: %ld bare units of %d octets each way on each link\n", n, units, octets);
    for (int i = 0; i < 2; i++) {
        const char *b = i == 0 ? "a" : "b";
        std::string t = s.Log(b);
        size_t at = t.find(tag);
        rate[i] = 0;
        if (at == std::string::npos) {
            printf("  %s: no report\n", b);
            continue;
        }
        std::string line = t.substr(at, t.find('\n', at) - at);
        if (!line.empty() && line.back() == '?')
            line.pop_back(); // the module's own newline, as the log shows it
        // "..., not: P Q": ports that never heard their far end
        size_t no = line.find(", not:");
        for (const char *p = no != std::string::npos ? line.c_str() + no + 6 : ""; *p == ' ';) {
            int port = static_cast<int>(strtol(p, const_cast<char **>(&p), 10));
            if (port >= 1 && port <= n)
                (*dead)[port - 1] = true;
        }
        size_t colon = line.rfind(": ", line.find(" units/s"));
        rate[i] = colon != std::string::npos ? atof(line.c_str() + colon + 2) : 0;
        printf("  %s: %s\n", i == 0 ? "b to a" : "a to b", line.c_str());
    }
    if (getenv("MTP3_BENCH_LOG") != nullptr)
        fprintf(stderr, "%s\n%s\n", s.Log("a").c_str(), s.Log("b").c_str());
    s.Util("the MTP1 phase");
    s.l.Stop();
    return ok;
}

int RunOne(int n, long msus, long units, int len, double load)
{
    const int sets = Sets(n);
    // on the line: SIO, ITU label, the user's octets, MTP2 header, FCS, one flag
    const double octets = 1 + 4 + len + 3 + 2 + 1;
    double bare[2] = {0, 0};
    std::vector<bool> dead(n, false);
    bool mtp1 = Mtp1Phase(n, units, 3 + 1 + 4 + len, bare, &dead);
    int live = 0;
    std::string deadList;
    for (int i = 0; i < n; i++)
        if (dead[i])
            deadList += " " + std::to_string(i);
        else
            live++;
    // the load and the capacity are those of the links in service
    const double capacity = live * 8000.0 / octets;

    Boards s("qzmtp3-bench");
    if (!s.Start(n))
        return 1;
    std::ofstream(s.dir.at("a.cfg")) << Config(n, kPcA, kPcB, dead);
    std::ofstream(s.dir.at("b.cfg")) << Config(n, kPcB, kPcA, dead);
    for (const char *b : {"a", "b"})
        if (!s.Tool(b, {"qzload", "--name", "mtp3tu", MTP3TU_MODULE_FILE}) ||
            !s.Tool(b, {"qzload", "--name", "mtp", "--options", "0x200", MTP_MODULE_FILE}))
            return 1;
    for (const char *b : {"a", "b"}) {
        if (!e2e::Eventually([&] { return s.Log(b).find("MTP3 now Stand-alone") != std::string::npos; }, 90000) ||
            !s.Tool(b, {"qzmtp", "apply", s.dir.at(std::string(b) + ".cfg")}))
            return 1;
    }
    fprintf(stderr, "mtp3_bench: %d links in %d link sets configured, waiting for them\n", n, sets);
    // every link in service, or as many as come within 30 s of the last (the rest are reported
    // and the load is measured on those that are)
    std::string down;
    for (const char *b : {"a", "b"}) {
        int up = 0, was = -1;
        auto since = std::chrono::steady_clock::now();
        while (up < live && std::chrono::steady_clock::now() - since < std::chrono::seconds(30)) {
            // (a poll of the board's log, once a second)
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::string t = s.Log(b);
            up = 0;
            for (int i = 0; i < n; i++)
                up += !dead[i] && t.find("Setting link " + std::to_string(i) + " ACTIVE from SLTA") != std::string::npos;
            if (up != was)
                since = std::chrono::steady_clock::now(), was = up;
        }
        if (up < live) {
            std::string t = s.Log(b);
            down += std::string(" ") + b + ":";
            for (int i = 0; i < n; i++)
                if (!dead[i] && t.find("Setting link " + std::to_string(i) + " ACTIVE from SLTA") == std::string::npos)
                    down += " " + std::to_string(i);
            fprintf(stderr, "mtp3_bench: %d of the %d links of %s came up\n", up, live, b);
        }
    }
    auto tu = [&](const char *b, const std::string &hex) { return s.Tool(b, {"qzchan", "send", "43", "43", "--hex", hex}); };
    for (const char *b : {"a", "b"})
        if (!tu(b, "00000003600085"))
            return 1;
    // each test user resumed for each of the other board's points
    for (const char *b : {"a", "b"})
        if (!e2e::Eventually(
                [&] {
                    std::string t = s.Log(b);
                    char want[48];
                    for (int k = 0; k < sets; k++) {
                        snprintf(want, sizeof want, "MTP3TU: status 2 for 0x%x ", (b[0] == 'a' ? kPcB : kPcA) + k);
                        if (t.find(want) == std::string::npos)
                            return false;
                    }
                    return true;
                },
                60000, 500)) {
            fprintf(stderr, "mtp3_bench: %s was not resumed for every point\n", b);
            down += std::string(" (") + b + " not resumed for every point)";
        }
    for (const char *b : {"a", "b"})
        tu(b, "0000000163");
    // offered at `load` times the line's capacity, paced every 100 ms on the board
    const unsigned per = static_cast<unsigned>(capacity * load / 10) + 1;
    const std::string body = Hex(static_cast<unsigned>(msus), 4) + Hex(static_cast<unsigned>(len), 2) + "85" +
                             Hex(per, 4);
    auto over = [&](unsigned opc) { return sets > 1 ? Hex(opc, 8) + Hex(static_cast<unsigned>(sets), 2) : ""; };
    tu("a", "0000000b65" + Hex(kPcB, 8) + body + over(kPcA));
    tu("b", "0000000b65" + Hex(kPcA, 8) + body + over(kPcB));
    fprintf(stderr, "mtp3_bench: %ld unit data each way\n", msus);
    long rx[2] = {0, 0}, span[2] = {0, 0};
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int unchanged = 0; // polls without a change: a busy board logs its report late or loses it
    for (;;) {
        long last[2] = {rx[0], rx[1]};
        // (a poll of the users' counts every 2 s, until they are complete or stand still)
        std::this_thread::sleep_for(std::chrono::seconds(2));
        for (int i = 0; i < 2; i++) {
            const char *b = i == 0 ? "a" : "b";
            tu(b, "0000000162");
            // (the report asked for, then read once it has had time to come)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            LastReport(s.Log(b), &rx[i], &span[i]);
        }
        fprintf(stderr, "mtp3_bench: received %ld and %ld\n", rx[0], rx[1]);
        bool done = rx[0] >= msus && rx[1] >= msus;
        unchanged = rx[0] == last[0] && rx[1] == last[1] && rx[0] + rx[1] > 0 ? unchanged + 1 : 0;
        bool still = unchanged >= 4;
        if (done || still || std::chrono::steady_clock::now() > until)
            break;
    }
    printf("links %d in %d link set%s, msu %d octets (%g on the line), capacity %.0f msu/s, offered %u per "
           "100 ms\n",
           n, sets, sets > 1 ? "s" : "", len, octets, capacity, per);
    if (!deadList.empty())
        printf("  links left out (their lines carried nothing in the MTP1 phase):%s; capacity of the other %d\n",
               deadList.c_str(), live);
    if (!down.empty())
        printf("  links not in service:%s\n", down.c_str());
    for (int i = 0; i < 2; i++) {
        double sec = span[i] > 0 ? span[i] / 1000.0 : 0;
        double rate = sec > 0 ? (rx[i] - 1) / sec : 0;
        char ratio[32] = "no MTP1 figure";
        if (bare[i] > 0)
            snprintf(ratio, sizeof ratio, "%.2f", rate / bare[i]);
        printf("  %s: received %ld of %ld in %.1f s: %.0f msu/s, share %.2f, to MTP1's %.0f units/s %s\n",
               i == 0 ? "b to a" : "a to b", rx[i], msus, sec, rate, capacity > 0 ? rate / capacity : 0, bare[i],
               ratio);
    }
    for (const char *b : {"a", "b"}) {
        std::string t = s.Log(b);
        size_t at = t.rfind("MTP3TU: report rx ");
        if (at != std::string::npos)
            printf("  %s: %s\n", b, t.substr(at, t.find('\n', at) - at).c_str());
    }
    if (getenv("MTP3_BENCH_LOG") != nullptr)
        fprintf(stderr, "%s\n%s\n", s.Log("a").c_str(), s.Log("b").c_str());
    s.Util("the MTP3 phase");
    s.l.Stop();
    return mtp1 && deadList.empty() && down.empty() && rx[0] >= msus && rx[1] >= msus ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    long msus = 0, units = 0;
    int len = 20;
    double load = 1.2;
    std::vector<int> links;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--msus" && i + 1 < argc)
            msus = atol(argv[++i]);
        else if (a == "--units" && i + 1 < argc)
            units = atol(argv[++i]);
        else if (a == "--len" && i + 1 < argc)
            len = atoi(argv[++i]);
        else if (a == "--load" && i + 1 < argc)
            load = atof(argv[++i]);
        else if (atoi(a.c_str()) >= 1 && atoi(a.c_str()) <= kMaxLinks)
            links.push_back(atoi(a.c_str()));
        else {
            fprintf(stderr, "usage: mtp3_bench [--msus M] [--len L] [--load F] [--units U] [N...] (N 1 to %d)\n",
                    kMaxLinks);
            return 2;
        }
    }
    if (len < 3 || len > 255 || (msus != 0 && (msus < 2 || msus > 65535)) || units < 0 || units > 1000000 ||
        load <= 0 || load > 10) {
        fprintf(stderr, "mtp3_bench: --len 3..255, --msus 2..65535, --units up to 1000000, --load above 0 up to 10\n");
        return 2;
    }
    if (links.empty())
        links = {1, 16, kMaxLinks};
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0 ||
        access(MTP1MOD_FILE, R_OK) != 0) {
        fprintf(stderr, "mtp3_bench: the board build is not there\n");
        return 2;
    }
    int status = 0;
    for (int n : links) {
        const double capacity = n * 8000.0 / (1 + 4 + len + 3 + 2 + 1);
        long m = msus != 0 ? msus : static_cast<long>(capacity * 2);
        if (msus == 0)
            m = m < 2000 ? 2000 : m > 65535 ? 65535 : m;
        long u = units != 0 ? units : m / n < 200 ? 200 : m / n;
        status |= RunOne(n, m, u, len, load);
    }
    return status;
}
