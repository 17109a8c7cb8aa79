// Benchmark of the host link (not a test): host -> board -> host echoes through the whole path
// (client library, qzdriverd, work-descriptor link, "$hbus", the "$e2e" task's socket on channel
// 200 of rkok9_e2e, and back), against the platform's real limit in the same run: a plain
// shared-memory ring each way with its echo end polling it under qemu-ppc as the board runs
// (hbus_ring_echo, hbus_ring.h; started and warmed up only while it is measured, since it keeps
// a processor busy).
//
//   hbus_bench [--messages N] [--size BYTES] [--depth D] [--channels C] [--board COMMAND]
//              [--timeline]
//
// --board: the board process the daemon starts (default: the e2e image under qemu-ppc in the
// cross build); the native rkok9_e2e there shows what the board's code costs without emulation.
//
// Without --size/--depth/--channels every configuration runs: the baseline serial and with 64
// messages in flight; the whole path serial, 64 and 512 in flight; 64- and 1,024-byte messages;
// one channel and 8 (the messages in flight shared among them). Each line gives messages per
// second, the round trip's median and 99th percentile (write submitted to echo read, in
// microseconds) and the ratio to the baseline of the same depth and size, then the processor time
// per message of the client (this program), the daemon and the board process (all their
// threads, /proc/PID/task/*/schedstat): on a virtual machine a thread switch or a system call
// costs tens of microseconds, and a round trip wakes a thread in each of them several times.
// Every echo is checked: its channel, sequence number and bytes; a lost, reordered or altered
// echo fails the run.
//
// The baseline is the platform's limit, not a reachable target: its ring is polled flat out at
// both ends (a round trip of about a microsecond), while the whole path crosses four processes
// whose threads sleep between messages (they spin briefly first only while the machine has a
// processor to spare, plat/spin.h). The ratios are therefore far below one on a shared machine.
//
// --timeline: one serial run of N (default 200) 64-byte echoes with every hop noting its time in
// the window's timeline area (plat/hostwin.h, HOSTWIN_HOP_*): client write, the daemon's
// connection and channel, the work descriptor, the doorbell, the board's bell thread, its
// doorbell interrupt, "$hbus", the socket, the echo task, the board's acknowledgement and echo
// descriptor, its interrupt, the daemon's bell thread and device thread, the completions sent to
// the client, and the client's write completion and read. Printed: the first round trips hop by
// hop, then per hop the median time since the client's write and since the hop before, and the
// processor time per message of the three processes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "hbus_ring.h"
#include "plat/be.h"
#include "plat/hostwin.h"
#include "qzchan/qzchan.h"
#include "qzdrvctl.h"
#include "qzdrvif.h"

extern char **environ;

namespace {

constexpr uint8_t kEchoChannel = 200;
constexpr unsigned kFirstHostChannel = 40;

uint64_t NowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

struct Result {
    bool ok = false;
    double rate = 0;       // messages per second
    double medianUs = 0, p99Us = 0;
    double cpuUs[3] = {};  // processor time per message: client, daemon, board (whole path)
    std::string error;
};

// Processor time all threads of a process have had so far, in nanoseconds (0: it is gone).
uint64_t CpuNs(pid_t pid)
{
    uint64_t sum = 0;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        FILE *f = fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
        unsigned long long ns = 0;
        if (f != nullptr) {
            if (fscanf(f, "%llu", &ns) == 1)
                sum += ns;
            fclose(f);
        }
    }
    closedir(d);
    return sum;
}

// The first child of a process (the daemon's board process), or -1.
pid_t FirstChild(pid_t pid)
{
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return -1;
    pid_t child = -1;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' || child > 0)
            continue;
        FILE *f = fopen((dir + "/" + e->d_name + "/children").c_str(), "r");
        int c = 0;
        if (f != nullptr) {
            if (fscanf(f, "%d", &c) == 1)
                child = c;
            fclose(f);
        }
    }
    closedir(d);
    return child;
}

void Summarise(Result *r, std::vector<uint64_t> &rtt, uint64_t elapsedNs)
{
    if (rtt.empty() || elapsedNs == 0)
        return;
    std::sort(rtt.begin(), rtt.end());
    r->rate = (double)rtt.size() * 1e9 / (double)elapsedNs;
    r->medianUs = (double)rtt[rtt.size() / 2] / 1000.0;
    r->p99Us = (double)rtt[std::min(rtt.size() - 1, rtt.size() * 99 / 100)] / 1000.0;
}

// Message i of a stream: its channel and sequence number first, then bytes that follow from them.
void Fill(uint8_t *p, uint32_t size, uint32_t stream, uint32_t seq)
{
    be_put32(p, stream << 24 | (seq & 0xFFFFFFu));
    for (uint32_t k = 4; k < size; k++)
        p[k] = (uint8_t)(seq * 31 + k + stream);
}

bool Check(const uint8_t *p, uint32_t n, uint32_t size, uint32_t stream, uint32_t seq)
{
    if (n != size)
        return false;
    std::vector<uint8_t> want(size);
    Fill(want.data(), size, stream, seq);
    return memcmp(p, want.data(), size) == 0;
}

// ---- the baseline ----

struct Ring {
    std::string path;
    uint8_t *base = nullptr;
    pid_t echo = -1;
};

bool StartRing(Ring *r, const std::string &dir, std::string *err)
{
    r->path = dir + "/ring";
    int fd = open(r->path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, hbusring::kRingFileSize) != 0) {
        *err = "cannot create the ring file";
        return false;
    }
    void *m = mmap(nullptr, hbusring::kRingFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (m == MAP_FAILED) {
        *err = "cannot map the ring file";
        return false;
    }
    r->base = static_cast<uint8_t *>(m);
    hbusring::StoreBe(r->base, hbusring::kRingMagic);
    std::string cmd = std::string("exec ") + QZ_RING_ECHO + " " + r->path;
    char sh[] = "/bin/sh", dashc[] = "-c";
    char *argv[] = {sh, dashc, cmd.data(), nullptr};
    if (posix_spawn(&r->echo, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
        *err = "cannot start the ring's echo end";
        return false;
    }
    return true;
}

void StopRing(Ring *r)
{
    if (r->base != nullptr)
        hbusring::StoreBe(r->base + 4, 1);
    if (r->echo > 0)
        waitpid(r->echo, nullptr, 0);
    if (r->base != nullptr)
        munmap(r->base, hbusring::kRingFileSize);
    r->base = nullptr;
    r->echo = -1;
}

Result RunRing(Ring *ring, uint32_t messages, uint32_t size, uint32_t depth)
{
    Result res;
    uint8_t *to = ring->base + hbusring::kRingToEcho, *back = ring->base + hbusring::kRingBack;
    std::vector<uint8_t> msg(size), got(hbusring::kRingMaxData);
    std::vector<uint64_t> sentAt(messages), rtt;
    rtt.reserve(messages);
    uint32_t sent = 0, done = 0;
    uint64_t t0 = NowNs(), lastProgress = t0;
    while (done < messages) {
        bool moved = false;
        while (sent < messages && sent - done < depth) {
            Fill(msg.data(), size, 1, sent);
            sentAt[sent] = NowNs();
            if (!hbusring::Put(to, msg.data(), size))
                break;
            sent++;
            moved = true;
        }
        int n = hbusring::Get(back, got.data());
        if (n >= 0) {
            if (!Check(got.data(), (uint32_t)n, size, 1, done)) {
                res.error = "ring echo " + std::to_string(done) + " lost, reordered or altered";
                return res;
            }
            rtt.push_back(NowNs() - sentAt[done]);
            done++;
            moved = true;
        }
        uint64_t now = NowNs();
        if (moved)
            lastProgress = now;
        else if (now - lastProgress > 10000000000ull) {
            res.error = "the ring's echo end does not answer";
            return res;
        }
    }
    Summarise(&res, rtt, NowNs() - t0);
    res.ok = true;
    return res;
}

// ---- the whole path ----

struct Board {
    std::string dir;
    pid_t daemon = -1;
    HOSTWIN_MAP window{nullptr, -1};
};

uint32_t State(const std::string &socket)
{
    std::unique_ptr<qzchan::File> f;
    if (qzchan::File::OpenControl(socket, &f) != qzchan::kSuccess)
        return 0;
    uint32_t state = 0;
    if (qzdrvctl::GetState(*f, &state) != qzchan::kSuccess)
        return 0;
    return state;
}

bool StartBoard(Board *b, const std::string &boardCmd, std::string *err)
{
    b->daemon = fork();
    if (b->daemon == 0) {
        int fd = open((b->dir + "/daemon.log").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(QZDRIVERD, QZDRIVERD, "--dir", b->dir.c_str(), "--board-cmd", boardCmd.c_str(), nullptr);
        _exit(127);
    }
    bool up = false;
    for (int i = 0; i < 600 && !up; i++) {
        up = State(b->dir + "/qzdriver.sock") == QZ_STATE_READY;
        if (!up) // (a poll of the daemon's board state, as long as a minute)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!up) {
        *err = "the board did not come up (" + b->dir + "/daemon.log)";
        return false;
    }
    if (hostwin_map(&b->window, (b->dir + "/window").c_str(), 0) != 0) {
        *err = "cannot map the window file";
        return false;
    }
    return true;
}

void StopBoard(Board *b)
{
    hostwin_unmap(&b->window);
    if (b->daemon > 0) {
        kill(b->daemon, SIGTERM);
        waitpid(b->daemon, nullptr, 0);
    }
    b->daemon = -1;
}

void Trace(Board *b, uint32_t hop, uint32_t tag)
{
    hostwin_trace(b->window.base, HOSTWIN_TRACE_CLIENT, hop, tag);
}

struct Stream {
    std::unique_ptr<qzchan::File> file;
    uint32_t index = 0;
    uint32_t messages = 0, depth = 1;
    std::vector<uint64_t> rtt;
    std::string error;
};

// One channel file's share: depth echoes kept in flight, each read submitted before its write so
// that the echo always finds a reader, every echo checked in order.
void RunStream(Board *b, Stream *s, uint32_t size)
{
    struct Flight {
        uint32_t seq, writeId, readId;
        uint64_t t0;
    };
    std::deque<Flight> flight;
    std::vector<uint8_t> packet(qzchan::kHeaderSize + size);
    uint32_t sent = 0, done = 0;
    s->rtt.reserve(s->messages);
    while (done < s->messages) {
        while (sent < s->messages && sent - done < s->depth) {
            qzchan::EncodeHeader(packet.data(), 0, kEchoChannel, 0);
            Fill(packet.data() + qzchan::kHeaderSize, size, s->index, sent);
            Flight f;
            f.seq = sent;
            f.readId = s->file->SubmitRead(qzchan::kReadSize);
            f.t0 = NowNs();
            Trace(b, HOSTWIN_HOP_CLIENT_WRITE, be_get32(packet.data() + qzchan::kHeaderSize));
            f.writeId = s->file->SubmitWrite(packet.data(), packet.size());
            if (f.readId == 0 || f.writeId == 0) {
                s->error = "the channel file closed";
                return;
            }
            flight.push_back(f);
            sent++;
        }
        Flight f = flight.front();
        flight.pop_front();
        qzchan::Completion w, r;
        if (!s->file->Wait(f.writeId, &w, 20000) || w.status != qzchan::kSuccess) {
            char code[32];
            snprintf(code, sizeof code, " (0x%08X)", w.status);
            s->error = "write " + std::to_string(f.seq) + " not completed" + code;
            return;
        }
        Trace(b, HOSTWIN_HOP_CLIENT_WRITTEN, 0);
        if (!s->file->Wait(f.readId, &r, 20000) || r.status != qzchan::kSuccess) {
            s->error = "echo " + std::to_string(f.seq) + " not received";
            return;
        }
        uint64_t t1 = NowNs();
        qzchan::Packet p;
        bool good = qzchan::DecodePacket(r.data.data(), r.data.size(), &p) &&
                    p.srcChannel == kEchoChannel &&
                    Check(p.payload.data(), (uint32_t)p.payload.size(), size, s->index, f.seq);
        Trace(b, HOSTWIN_HOP_CLIENT_READ, p.payload.size() >= 4 ? be_get32(p.payload.data()) : 0);
        if (!good) {
            char got[96];
            snprintf(got, sizeof got, " (got %zu bytes from channel %u, first word 0x%08X)",
                     p.payload.size(), p.srcChannel,
                     p.payload.size() >= 4 ? be_get32(p.payload.data()) : 0u);
            s->error = "echo " + std::to_string(f.seq) + " of channel " +
                       std::to_string(kFirstHostChannel + s->index) + " lost, reordered or altered" +
                       got;
            return;
        }
        s->rtt.push_back(t1 - f.t0);
        done++;
    }
}

Result RunPath(Board *b, uint32_t messages, uint32_t size, uint32_t depth, uint32_t channels)
{
    Result res;
    std::string socket = b->dir + "/qzdriver.sock";
    std::vector<Stream> streams(channels);
    for (uint32_t c = 0; c < channels; c++) {
        Stream &s = streams[c];
        s.index = c;
        s.messages = messages / channels + (c < messages % channels ? 1 : 0);
        s.depth = std::max(1u, depth / channels + (c < depth % channels ? 1 : 0));
        if (qzchan::File::OpenChannel(socket, kFirstHostChannel + c, &s.file) != qzchan::kSuccess) {
            res.error = "cannot open channel " + std::to_string(kFirstHostChannel + c);
            return res;
        }
    }
    pid_t who[3] = {getpid(), b->daemon, FirstChild(b->daemon)};
    uint64_t cpu0[3];
    for (int k = 0; k < 3; k++)
        cpu0[k] = who[k] > 0 ? CpuNs(who[k]) : 0;
    uint64_t t0 = NowNs();
    std::vector<std::thread> threads;
    for (Stream &s : streams)
        threads.emplace_back(RunStream, b, &s, size);
    for (std::thread &t : threads)
        t.join();
    uint64_t elapsed = NowNs() - t0;
    for (int k = 0; k < 3; k++) {
        uint64_t now = who[k] > 0 ? CpuNs(who[k]) : 0;
        res.cpuUs[k] = now > cpu0[k] ? (double)(now - cpu0[k]) / 1000.0 / messages : 0;
    }
    std::vector<uint64_t> all;
    for (Stream &s : streams) {
        if (!s.error.empty()) {
            res.error = s.error;
            return res;
        }
        all.insert(all.end(), s.rtt.begin(), s.rtt.end());
    }
    Summarise(&res, all, elapsed);
    res.ok = true;
    return res;
}

// ---- the timeline ----

const char *HopName(uint32_t hop)
{
    static const char *const names[HOSTWIN_HOPS] = {
        "?",
        "client: write submitted",
        "daemon: connection read the request",
        "daemon: channel write callback",
        "daemon: work descriptor written",
        "daemon: doorbell sent",
        "board: bell thread took the doorbell",
        "board: doorbell interrupt taken",
        "board: $hbus serves its event",
        "board: handed to the socket",
        "board: echo task has it",
        "board: host message acknowledged",
        "board: echo descriptor written",
        "board: interrupt to the host sent",
        "daemon: bell thread took the interrupt",
        "daemon: device thread took an ack",
        "daemon: device thread took the echo",
        "daemon: completion sent to the client",
        "client: write completed",
        "client: echo read",
    };
    return hop < HOSTWIN_HOPS ? names[hop] : "?";
}

struct Event {
    uint64_t ns;
    uint32_t hop, tag, writer;
};

std::vector<Event> ReadTimeline(const uint8_t *window)
{
    std::vector<Event> ev;
    for (uint32_t w = 0; w < HOSTWIN_TRACE_WRITERS; w++) {
        const uint8_t *region = window + HOSTWIN_TRACE_OFF + 16 + w * HOSTWIN_TRACE_REGION;
        for (uint32_t i = 0; i < HOSTWIN_TRACE_ENTRIES; i++) {
            const uint8_t *e = region + 16 + i * 16;
            uint32_t hop = be_get32(e);
            if (hop == 0)
                break;
            ev.push_back(Event{(uint64_t)be_get32(e + 8) << 32 | be_get32(e + 12), hop,
                               be_get32(e + 4), w});
        }
    }
    std::sort(ev.begin(), ev.end(), [](const Event &a, const Event &b) { return a.ns < b.ns; });
    return ev;
}

int Timeline(Board *b, uint32_t messages)
{
    uint8_t *t = b->window.base + HOSTWIN_TRACE_OFF;
    memset(t, 0, 16 + HOSTWIN_TRACE_WRITERS * HOSTWIN_TRACE_REGION);
    be_put32(t, HOSTWIN_TRACE_ON);
    Result r = RunPath(b, messages, 64, 1, 1);
    be_put32(t, 0);
    if (!r.ok) {
        fprintf(stderr, "hbus_bench: %s\n", r.error.c_str());
        return 1;
    }
    std::vector<Event> ev = ReadTimeline(b->window.base);
    // One round trip: from a client write to the read of its echo (serial: nothing overlaps).
    std::vector<std::vector<Event>> trips;
    for (size_t i = 0; i < ev.size(); i++) {
        if (ev[i].hop != HOSTWIN_HOP_CLIENT_WRITE)
            continue;
        std::vector<Event> trip;
        for (size_t k = i; k < ev.size(); k++) {
            trip.push_back(ev[k]);
            if (ev[k].hop == HOSTWIN_HOP_CLIENT_READ)
                break;
        }
        trips.push_back(trip);
    }
    printf("latency timeline, %zu serial round trips of 64 bytes (us since the client's write)\n",
           trips.size());
    for (size_t n = 0; n < trips.size() && n < 3; n++) {
        size_t pick = trips.size() / 2 + n; // from the middle: warmed up
        if (pick >= trips.size())
            break;
        printf("round trip %zu:\n", pick);
        const std::vector<Event> &trip = trips[pick];
        for (size_t k = 0; k < trip.size(); k++)
            printf("  %9.1f  %+8.1f  %-40s tag 0x%08X\n", (double)(trip[k].ns - trip[0].ns) / 1000.0,
                   k == 0 ? 0.0 : (double)(trip[k].ns - trip[k - 1].ns) / 1000.0,
                   HopName(trip[k].hop), trip[k].tag);
    }
    // Per hop (its first pass in each round trip): the median time since the write and since the
    // event before it.
    printf("median per hop over all round trips:\n  %9s  %9s  %s\n", "since", "step", "hop");
    std::vector<std::vector<double>> since(HOSTWIN_HOPS), step(HOSTWIN_HOPS);
    std::vector<double> order(HOSTWIN_HOPS, 0);
    for (const std::vector<Event> &trip : trips) {
        std::vector<bool> seen(HOSTWIN_HOPS, false);
        for (size_t k = 0; k < trip.size(); k++) {
            uint32_t h = trip[k].hop;
            if (h >= HOSTWIN_HOPS || seen[h])
                continue;
            seen[h] = true;
            since[h].push_back((double)(trip[k].ns - trip[0].ns) / 1000.0);
            step[h].push_back(k == 0 ? 0.0 : (double)(trip[k].ns - trip[k - 1].ns) / 1000.0);
        }
    }
    std::vector<uint32_t> hops;
    for (uint32_t h = 1; h < HOSTWIN_HOPS; h++) {
        if (since[h].empty())
            continue;
        std::sort(since[h].begin(), since[h].end());
        std::sort(step[h].begin(), step[h].end());
        order[h] = since[h][since[h].size() / 2];
        hops.push_back(h);
    }
    std::sort(hops.begin(), hops.end(), [&](uint32_t a, uint32_t c) { return order[a] < order[c]; });
    for (uint32_t h : hops)
        printf("  %9.1f  %+9.1f  %s\n", order[h], step[h][step[h].size() / 2], HopName(h));
    printf("round trip: median %.1f us, p99 %.1f us, %.0f msgs/s; processor time per message: "
           "client %.0f us, daemon %.0f us, board %.0f us\n",
           r.medianUs, r.p99Us, r.rate, r.cpuUs[0], r.cpuUs[1], r.cpuUs[2]);
    return 0;
}

void PrintLine(const char *what, uint32_t size, uint32_t depth, uint32_t channels,
               const Result &r, const Result *base)
{
    char cfg[64];
    snprintf(cfg, sizeof cfg, "%4uB %3u in flight %u ch", size, depth, channels);
    printf("  %-14s %-26s %9.0f msgs/s  median %8.1f us  p99 %8.1f us", what, cfg, r.rate,
           r.medianUs, r.p99Us);
    if (base != nullptr && base->rate > 0)
        printf("  ratio %.3f  cpu/msg client %.0f daemon %.0f board %.0f us", r.rate / base->rate,
               r.cpuUs[0], r.cpuUs[1], r.cpuUs[2]);
    printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    uint32_t messages = 2000, size = 0, depth = 0, channels = 0;
    bool timeline = false;
    std::string boardCmd = QZ_E2E_BOARD;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--timeline") {
            timeline = true;
            continue;
        }
        if (v == nullptr) {
            fprintf(stderr, "hbus_bench: %s needs a value\n", a.c_str());
            return 2;
        }
        i++;
        if (a == "--messages")
            messages = (uint32_t)atol(v);
        else if (a == "--size")
            size = (uint32_t)atol(v);
        else if (a == "--depth")
            depth = (uint32_t)atol(v);
        else if (a == "--channels")
            channels = (uint32_t)atol(v);
        else if (a == "--board")
            boardCmd = v;
        else {
            fprintf(stderr, "usage: hbus_bench [--messages N] [--size 4..2032] [--depth D] "
                            "[--channels 1..8] [--board COMMAND] [--timeline]\n");
            return 2;
        }
    }
    if (messages == 0 || (size != 0 && (size < 4 || size > 2032)) || channels > 8 ||
        depth > 1024) {
        fprintf(stderr, "hbus_bench: bad --messages, --size, --depth or --channels\n");
        return 2;
    }
    char tmpl[] = "/tmp/hbus-bench-XXXXXX";
    Board board;
    board.dir = mkdtemp(tmpl);
    std::string err;
    int status = 0;
    if (!StartBoard(&board, boardCmd, &err)) {
        fprintf(stderr, "hbus_bench: %s\n", err.c_str());
        status = 1;
    } else if (timeline) {
        RunPath(&board, 50, 64, 1, 1); // warm up: pools grown, socket enabled
        status = Timeline(&board, messages == 2000 ? 200 : messages);
    } else {
        std::vector<uint32_t> sizes = size != 0 ? std::vector<uint32_t>{size}
                                                : std::vector<uint32_t>{64, 1024};
        std::vector<uint32_t> depths = depth != 0 ? std::vector<uint32_t>{depth}
                                                  : std::vector<uint32_t>{1, 64, 512};
        std::vector<uint32_t> chans = channels != 0 ? std::vector<uint32_t>{channels}
                                                    : std::vector<uint32_t>{1, 8};
        RunPath(&board, 50, 64, 1, 1);
        printf("host->board->host echo, %u messages per line (baseline: %s)\n", messages,
               QZ_RING_ECHO);
        for (uint32_t sz : sizes) {
            if (status != 0)
                break;
            // the baseline at the depths it is compared at: serial, and 64 for anything deeper;
            // its echo end polls a processor flat out, so it runs only while it is measured
            Ring ring;
            Result serialBase, deepBase;
            if (!StartRing(&ring, board.dir, &err)) {
                serialBase.error = err;
            } else {
                RunRing(&ring, 100, sz, 1); // warm up: the emulator started, its code translated
                serialBase = RunRing(&ring, messages, sz, 1);
                deepBase = RunRing(&ring, messages, sz, 64);
            }
            StopRing(&ring);
            for (const Result *r : {&serialBase, &deepBase}) {
                if (!r->ok) {
                    fprintf(stderr, "hbus_bench: %s\n", r->error.c_str());
                    status = 1;
                }
            }
            if (status != 0)
                break;
            PrintLine("ring baseline", sz, 1, 1, serialBase, nullptr);
            PrintLine("ring baseline", sz, 64, 1, deepBase, nullptr);
            for (uint32_t d : depths) {
                for (uint32_t c : chans) {
                    if (c > d && d == 1 && chans.size() > 1)
                        continue; // serial is one message in flight: one channel
                    Result r = RunPath(&board, messages, sz, d, c);
                    if (!r.ok) {
                        fprintf(stderr, "hbus_bench: %uB %u in flight %u ch: %s\n", sz, d, c,
                                r.error.c_str());
                        status = 1;
                        break;
                    }
                    PrintLine("whole path", sz, d, c, r, d == 1 ? &serialBase : &deepBase);
                }
            }
        }
    }
    StopBoard(&board);
    (void)!system(("rm -rf " + board.dir).c_str());
    return status;
}
