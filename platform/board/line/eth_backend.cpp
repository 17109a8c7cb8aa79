// The Ethernet ports' backends: a segment hub's socket or a Linux TAP device per port, the
// per-port capture and the frame filter, and the fault command "eth".
#include "plat/eth_backend.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/eth_model.h"

namespace {

// The Ethernet minimum of 64 octets less the 4 of the FCS, which frames do not carry here.
constexpr uint32_t kMinFrame = 60;  // without FCS
constexpr size_t kBufMax = 65536;

uint64_t now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u;
}

// Bits, so that a DropRule can hold one direction or both as a mask; filter() is called with
// exactly one of them.
enum Dir : unsigned { kRx = 1, kTx = 2, kBoth = 3 };

// A rule dropping the next `count` frames that match it.
struct DropRule {
    unsigned dirs = kBoth;
    // At least 1 while the rule is in the list: filter() decrements before it compares with 0, so
    // a rule entered with 0 would wrap and go on matching.
    uint32_t count = 0;
    int chunk = -1;      // SCTP chunk type the frame must carry; -1 any
    int64_t tsn = -1;    // TSN of a DATA chunk the frame must carry; -1 any
};

// The fault settings of one port together with the totals they produced. The "still to" fields
// count down to 0 as frames use them up; the totals on the last line only grow, and "clear" leaves
// them.
struct Filter {
    std::vector<DropRule> drops;
    uint32_t loss_ppm = 0;
    uint64_t loss_state[2] = {1, 1};  // each direction draws its own, so that a run repeats
    uint32_t reorder = 0;   // frames still to swap with the one after them (each direction)
    uint32_t dup = 0;       // frames still to send twice
    bool block = false;
    uint32_t crc = 0;       // frames still to arrive with a bad FCS
    bool pad = true;        // TAP frames below 60 octets padded, as a NIC on the wire would
    uint32_t dropped = 0, lost = 0, reordered = 0, duplicated = 0, blocked = 0, crc_marked = 0;
};

// One port's backend, owned by g_ports from plat_eth_start to plat_eth_stop. The board's sending
// thread, the port's own thread and the fault command all reach it: mu covers the descriptor and
// the filter, while the atomics let carrier_of() run without the lock.
struct Port {
    unsigned n = 0;
    PLAT_ETH_CFG cfg;
    int fd = -1;
    std::mutex mu;          // fd, filter, held frames, capture
    Filter f;
    std::vector<uint8_t> held[2];  // a frame kept back for reordering, rx [0] and tx [1]
    bool has_held[2] = {false, false};
    FILE *pcap = nullptr;
    std::string pcap_path;
    std::atomic<bool> unplugged{false};
    std::atomic<uint64_t> cut_until{0};
    std::atomic<bool> connected{false};
    std::atomic<uint32_t> sent{0}, received{0}, send_errors{0};
    int stop_pipe[2] = {-1, -1};
    std::thread thread;
};

// Indexed by port number; null means that the port has no backend. A port is entered before its
// sink and its thread exist.
Port *g_ports[PLAT_ETH_PORTS];

// A xorshift generator: the same seed gives the same losses again. A state of 0 would stay 0 for
// good, so callers must seed it with something else.
uint64_t next_random(uint64_t *s)
{
    uint64_t x = *s;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    *s = x;
    return x;
}

// The SCTP chunks of an IPv4 frame: true when one has type `chunk` (any when -1) and, when tsn is
// given, is a DATA chunk with that TSN.
bool sctp_match(const uint8_t *f, uint32_t len, int chunk, int64_t tsn)
{
    if (chunk < 0 && tsn < 0)
        return true;
    // 34 octets hold the Ethernet and the shortest IPv4 header. Octet 23 is the IP protocol (14 +
    // 9), 132 being SCTP. A VLAN-tagged frame has another type at octet 12 and does not match.
    if (len < 14 + 20 || f[12] != 0x08 || f[13] != 0x00 || (f[14] >> 4) != 4 || f[23] != 132)
        return false;
    uint32_t ihl = (f[14] & 15u) * 4u;
    // The first chunk follows the 12-octet SCTP common header: with a 20-octet IP header it starts
    // at 14 + 20 + 12 = 46.
    uint32_t off = 14 + ihl + 12;
    while (off + 4 <= len) {
        uint8_t type = f[off];
        uint32_t clen = (uint32_t)f[off + 2] << 8 | f[off + 3];
        // A chunk length counts its own 4-octet header. Anything smaller is malformed, and a
        // length of 0 would keep off where it is and loop forever.
        if (clen < 4)
            break;
        bool ok = chunk < 0 || type == (uint8_t)chunk;
        if (ok && tsn >= 0) {
            // Only a DATA chunk (type 0) has its TSN in octets 4 to 7, so a rule with a TSN
            // matches no other type, whatever chunk it names.
            ok = type == 0 && off + 8 <= len &&
                 ((uint32_t)f[off + 4] << 24 | (uint32_t)f[off + 5] << 16 |
                  (uint32_t)f[off + 6] << 8 | f[off + 7]) == (uint32_t)tsn;
        }
        if (ok)
            return true;
        // Chunks are padded to a multiple of 4 but their length leaves the padding out: a length
        // of 17 advances by 20.
        off += (clen + 3u) & ~3u;
    }
    return false;
}

// Appends one record; the caller holds p->mu, which keeps records of the two directions from
// mixing. The length stands twice, as captured and as original, because frames are stored whole.
// The flush after each record lets the file be read while the board runs.
void pcap_write(Port *p, const uint8_t *f, uint32_t len)
{
    if (p->pcap == nullptr)
        return;
    timeval tv;
    gettimeofday(&tv, nullptr);
    uint32_t rec[4] = {(uint32_t)tv.tv_sec, (uint32_t)tv.tv_usec, len, len};
    fwrite(rec, sizeof rec, 1, p->pcap);
    fwrite(f, len, 1, p->pcap);
    fflush(p->pcap);
}

FILE *pcap_open(const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        fprintf(stderr, "board: %s: %s\n", path.c_str(), strerror(errno));
        return nullptr;
    }
    // The pcap file header in host byte order, which readers recognise from the magic number. On a
    // little-endian host the second word reads as version 2.4; 65535 is the snapshot length and 1
    // the link type Ethernet.
    uint32_t h[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, 1};
    fwrite(h, sizeof h, 1, fp);
    fflush(fp);
    return fp;
}

// A cut needs no clean-up: once the clock passes cut_until the condition holds again by itself,
// and the initial 0 means no cut. Unplugging and a cut are independent, so "plug" does not shorten
// a cut.
bool carrier_of(Port *p)
{
    return p->connected && !p->unplugged && now_ms() >= p->cut_until;
}

// Runs the filter over one frame going `dir`; the frames to pass on (none, one or more) go into
// out, each with its bad-FCS mark. Called with p->mu held.
void filter(Port *p, unsigned dir, const uint8_t *f, uint32_t len,
            std::vector<std::pair<std::vector<uint8_t>, bool>> *out)
{
    Filter &r = p->f;
    if (r.block) {
        r.blocked++;
        return;
    }
    // Only the first matching rule is charged for a frame. The return directly after the erase
    // matters, since d and the index are no longer valid then.
    for (size_t i = 0; i < r.drops.size(); i++) {
        DropRule &d = r.drops[i];
        if ((d.dirs & dir) && sctp_match(f, len, d.chunk, d.tsn)) {
            r.dropped++;
            if (--d.count == 0)
                r.drops.erase(r.drops.begin() + (long)i);
            return;
        }
    }
    // Draws from 0 to 999999, so 1000000 ppm loses every frame that gets here and 10000 about one
    // in a hundred. Blocked and rule-dropped frames take no draw and do not shift the sequence.
    if (r.loss_ppm != 0 && next_random(&r.loss_state[dir == kRx ? 0 : 1]) % 1000000u < r.loss_ppm) {
        r.lost++;
        return;
    }
    bool bad = false;
    if (dir == kRx && r.crc != 0) {
        r.crc--;
        r.crc_marked++;
        bad = true;
    }
    unsigned h = dir == kRx ? 0 : 1;
    std::vector<uint8_t> frame(f, f + len);
    // The second half of a swap: with A held, the arrival of B passes on B, then A. This comes
    // before the reorder test, so with a count of 2 the frames A B C D leave as B A D C.
    if (p->has_held[h]) {
        out->push_back({frame, bad});
        out->push_back({p->held[h], false});
        p->has_held[h] = false;
        return;
    }
    // The count is common to both directions, though each holds back its own frame. Nothing times
    // out: a held frame waits until another one gets this far in the same direction.
    if (r.reorder != 0) {
        r.reorder--;
        r.reordered++;
        p->held[h] = frame;
        p->has_held[h] = true;
        return;
    }
    out->push_back({frame, bad});
    if (r.dup != 0) {
        r.dup--;
        r.duplicated++;
        out->push_back({frame, bad});
    }
}

// The board sends a frame on the port.
void port_sink(void *ctx, unsigned, const uint8_t *frame, uint32_t len)
{
    Port *p = (Port *)ctx;
    // Held across the write as well, so that the port's thread cannot close the descriptor while
    // it is in use.
    std::lock_guard<std::mutex> l(p->mu);
    std::vector<std::pair<std::vector<uint8_t>, bool>> out;
    filter(p, kTx, frame, len, &out);
    for (auto &o : out) {
        // Captured ahead of the carrier test: frames the board sends while the link is down still
        // appear in the capture, but count neither as sent nor as errors.
        pcap_write(p, o.first.data(), (uint32_t)o.first.size());
        if (p->fd < 0 || !carrier_of(p))
            continue;
        // MSG_NOSIGNAL turns a hub that has gone away into a send error instead of a SIGPIPE that
        // would end the process.
        ssize_t n = p->cfg.tap ? write(p->fd, o.first.data(), o.first.size())
                               : send(p->fd, o.first.data(), o.first.size(), MSG_NOSIGNAL);
        if (n == (ssize_t)o.first.size())
            p->sent++;
        else
            p->send_errors++;
    }
}

// A frame from the backend for the board.
void port_arrive(Port *p, const uint8_t *frame, uint32_t len)
{
    std::vector<std::pair<std::vector<uint8_t>, bool>> out;
    {
        std::lock_guard<std::mutex> l(p->mu);
        // With the link down an arriving frame vanishes here, before the filter, so it uses up no
        // rule and is not captured.
        if (!carrier_of(p))
            return;
        std::vector<uint8_t> padded;
        // Done ahead of the filter so that capture and board see the same octets: a 42-octet ARP
        // request becomes 60 with zeros at the end.
        if (p->cfg.tap && p->f.pad && len < kMinFrame) {
            padded.assign(frame, frame + len);
            padded.resize(kMinFrame, 0);
            frame = padded.data();
            len = kMinFrame;
        }
        filter(p, kRx, frame, len, &out);
        for (auto &o : out)
            pcap_write(p, o.first.data(), (uint32_t)o.first.size());
    }
    // Delivered after the lock is released: mu is not recursive, and a reply sent on the port from
    // within the receive call would take it again in port_sink().
    for (auto &o : out) {
        p->received++;
        plat_eth_receive(p->n, o.first.data(), (uint32_t)o.first.size(), o.second);
    }
}

// Reports the carrier to the board only when it differs from what the board has. The port's thread
// calls it every round, which is how the end of a cut or a reconnection gets noticed.
void update_carrier(Port *p)
{
    bool up = carrier_of(p);
    if ((plat_eth_carrier(p->n) != 0) != up)
        plat_eth_set_carrier(p->n, up);
}

int segment_connect(const std::string &path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path)
        return -1;
    strcpy(a.sun_path, path.c_str());
    // SOCK_SEQPACKET keeps message boundaries, so one send or recv is one frame and no length
    // prefix is needed.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, (sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The TAP device, opened inside the namespace when one is named (this thread only enters it).
int tap_open(const PLAT_ETH_CFG &c)
{
    int home = -1;
    if (!c.netns.empty()) {
        std::string ns = "/run/netns/" + c.netns;
        int nsfd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
        // Opened before the switch, as the way back. setns() moves only the calling thread, hence
        // thread-self rather than self.
        home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (nsfd < 0 || home < 0 || setns(nsfd, CLONE_NEWNET) != 0) {
            fprintf(stderr, "board: eth %u: netns %s: %s\n", c.port, c.netns.c_str(),
                    strerror(errno));
            if (nsfd >= 0)
                close(nsfd);
            if (home >= 0)
                close(home);
            return -1;
        }
        close(nsfd);
    }
    int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    // Kept because the close() and setns() calls below may overwrite errno before the message is
    // printed.
    int err = errno;
    if (fd >= 0) {
        ifreq ifr{};
        // IFF_NO_PI leaves out the packet information header, so reads and writes carry the bare
        // Ethernet frame.
        ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
        snprintf(ifr.ifr_name, IFNAMSIZ, "%s", c.path.c_str());
        if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
            err = errno;
            close(fd);
            fd = -1;
        }
    }
    // The descriptor stays attached to its device after the thread has returned to its old
    // namespace.
    if (home >= 0) {
        if (setns(home, CLONE_NEWNET) != 0)
            perror("board: eth: back to the board's namespace");
        close(home);
    }
    if (fd < 0)
        fprintf(stderr, "board: eth %u: tap %s: %s\n", c.port, c.path.c_str(), strerror(err));
    return fd;
}

// The port's thread: connects to the hub when there is no connection, follows the carrier and
// passes arriving frames to port_arrive() until a byte appears in the stop pipe.
void run(Port *p)
{
    std::vector<uint8_t> buf(kBufMax);
    for (;;) {
        int fd;
        {
            std::lock_guard<std::mutex> l(p->mu);
            if (p->fd < 0 && !p->cfg.tap) {
                p->fd = segment_connect(p->cfg.path);
                p->connected = p->fd >= 0;
            }
            // The copy stays valid without the lock, because while this thread runs nothing else
            // closes or replaces the descriptor.
            fd = p->fd;
        }
        update_carrier(p);
        pollfd pf[2] = {{p->stop_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
        int timeout = fd < 0 ? 100 : 50;  // reconnect, or look at a cut's end
        // Without a connection only the stop pipe is watched, and the 100 ms timeout sets the pace
        // of reconnecting. With one, 50 ms bounds how late the end of a cut is seen.
        int r = poll(pf, fd < 0 ? 1 : 2, timeout);
        if (r < 0 && errno != EINTR)
            break;
        if (pf[0].revents)
            break;
        if (fd < 0 || !(pf[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        ssize_t n = p->cfg.tap ? read(fd, buf.data(), buf.size())
                               : recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
        // A closed hub connection reads as 0 and leads to a new attempt in the next round. A TAP
        // device is opened just once, in plat_eth_start(), so its read errors leave the descriptor
        // in place.
        if (n > 0) {
            port_arrive(p, buf.data(), (uint32_t)n);
        } else if (!p->cfg.tap && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
            std::lock_guard<std::mutex> l(p->mu);
            close(p->fd);
            p->fd = -1;
            p->connected = false;  // the hub went away: try again
        }
    }
}

// Clears *ok on an unknown word and otherwise leaves it alone, so the caller sets it first.
unsigned parse_dirs(const char *w, bool *ok)
{
    if (strcmp(w, "rx") == 0)
        return kRx;
    if (strcmp(w, "tx") == 0)
        return kTx;
    *ok = false;
    return 0;
}

bool parse_num(const char *w, uint64_t max, uint64_t *v)
{
    char *end = nullptr;
    errno = 0;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. The whole word must be a number,
    // overflow shows in errno, and *v is written only on success.
    unsigned long long x = strtoull(w, &end, 0);
    if (*w == 0 || *end != 0 || errno != 0 || x > max)
        return false;
    *v = x;
    return true;
}

}  // namespace

extern "C" const char plat_eth_fault_usage[] =
    "eth PORT unplug|plug|cut MS|crc N|status|drop N [rx|tx] [chunk TYPE] [tsn T]|"
    "loss PPM [seed S]|reorder N|dup N|block on|off|pad on|off|clear";

// Changes the filter under the port's lock. Except for "status" a successful command leaves reply
// untouched; a failed one puts a message there and returns -1.
extern "C" int plat_eth_fault_cmd(void *, int argc, char **argv, char *reply, size_t size)
{
    uint64_t v = 0;
    if (argc < 3 || !parse_num(argv[1], PLAT_ETH_PORTS - 1, &v)) {
        snprintf(reply, size, "usage: %s", plat_eth_fault_usage);
        return -1;
    }
    // Looked up now, since v is reused below for the numbers of the commands.
    Port *p = g_ports[v];
    if (p == nullptr) {
        snprintf(reply, size, "Ethernet port %u has no backend", (unsigned)v);
        return -1;
    }
    const char *op = argv[2];
    bool carrier_change = false;
    bool ok = true;
    {
        std::lock_guard<std::mutex> l(p->mu);
        Filter &f = p->f;
        if (strcmp(op, "unplug") == 0 && argc == 3) {
            p->unplugged = true;
            carrier_change = true;
        } else if (strcmp(op, "plug") == 0 && argc == 3) {
            p->unplugged = false;
            carrier_change = true;
        } else if (strcmp(op, "cut") == 0 && argc == 4 && parse_num(argv[3], 3600000, &v) &&
                   v > 0) {
            // At most an hour. The link goes down at once through update_carrier() below; the
            // port's thread brings it back.
            p->cut_until = now_ms() + v;
            carrier_change = true;
        } else if (strcmp(op, "crc") == 0 && argc == 4 && parse_num(argv[3], 1000000, &v)) {
            // Replaces what was left of an earlier count, as "reorder" and "dup" do; "drop"
            // instead adds a rule behind the existing ones.
            f.crc = (uint32_t)v;
        } else if (strcmp(op, "drop") == 0 && argc >= 4 && parse_num(argv[3], 1000000, &v) &&
                   v > 0) {
            DropRule d;
            d.count = (uint32_t)v;
            for (int i = 4; ok && i < argc; i++) {
                if (strcmp(argv[i], "chunk") == 0 && i + 1 < argc) {
                    ok = parse_num(argv[++i], 255, &v);
                    d.chunk = (int)v;
                } else if (strcmp(argv[i], "tsn") == 0 && i + 1 < argc) {
                    ok = parse_num(argv[++i], 0xFFFFFFFFu, &v);
                    d.tsn = (int64_t)v;
                } else {
                    // A later direction word replaces an earlier one; with none the rule applies
                    // to both.
                    d.dirs = parse_dirs(argv[i], &ok);
                }
            }
            if (ok)
                f.drops.push_back(d);
        } else if (strcmp(op, "loss") == 0 && (argc == 4 || (argc == 6 &&
                   strcmp(argv[4], "seed") == 0)) && parse_num(argv[3], 1000000, &v)) {
            f.loss_ppm = (uint32_t)v;
            uint64_t seed = 1;
            ok = argc == 4 || parse_num(argv[5], UINT64_MAX, &seed);
            // Both directions start from the same seed, and giving the command again without one
            // restarts the sequence from 1. A seed of 0 is replaced because the generator would
            // stick there.
            f.loss_state[0] = f.loss_state[1] = seed != 0 ? seed : 1;
        } else if (strcmp(op, "reorder") == 0 && argc == 4 && parse_num(argv[3], 1000000, &v)) {
            f.reorder = (uint32_t)v;
        } else if (strcmp(op, "dup") == 0 && argc == 4 && parse_num(argv[3], 1000000, &v)) {
            f.dup = (uint32_t)v;
        } else if ((strcmp(op, "block") == 0 || strcmp(op, "pad") == 0) && argc == 4 &&
                   (strcmp(argv[3], "on") == 0 || strcmp(argv[3], "off") == 0)) {
            (op[0] == 'b' ? f.block : f.pad) = strcmp(argv[3], "on") == 0;
        } else if (strcmp(op, "clear") == 0 && argc == 3) {
            // The rules go; the counts stay.
            f.drops.clear();
            f.loss_ppm = f.reorder = f.dup = f.crc = 0;
            f.block = false;
            // A frame held for reordering is discarded, not sent on. Padding, an unplugged state
            // and a running cut are not touched by "clear".
            p->has_held[0] = p->has_held[1] = false;
        } else if (strcmp(op, "status") == 0 && argc == 3) {
            PLAT_ETH_COUNTS c = plat_eth_counts(p->n);
            // The figures up to "crc" are this backend's own; those from "port sent" on come from
            // the board's port model.
            snprintf(reply, size,
                     "%s, sent %u, received %u, send errors %u, dropped %u, lost %u, "
                     "reordered %u, duplicated %u, blocked %u, crc %u, port sent %u, "
                     "received %u, filtered %u, no buffer %u, not running %u",
                     carrier_of(p) ? "up" : "down", p->sent.load(), p->received.load(),
                     p->send_errors.load(), f.dropped, f.lost, f.reordered, f.duplicated,
                     f.blocked, f.crc_marked, c.sent, c.received, c.filtered, c.no_buffer,
                     c.not_running);
        } else {
            ok = false;
        }
    }
    if (!ok) {
        snprintf(reply, size, "usage: %s", plat_eth_fault_usage);
        return -1;
    }
    // Left until the lock is released, so that nothing the carrier change sets off in the board
    // can meet mu already held by this thread.
    if (carrier_change)
        update_carrier(p);
    return 0;
}

// Starts a backend for each configured port, or none: the port that fails is not in g_ports yet
// and is released by hand, then plat_eth_stop() ends those started before it.
extern "C" int plat_eth_start(const PLAT_BOARD_CFG *cfg)
{
    for (const PLAT_ETH_CFG &c : cfg->eth) {
        Port *p = new Port;
        p->n = c.port;
        p->cfg = c;
        if (c.tap) {
            // A missing TAP device fails the start. A segment hub may come later, because its
            // socket is connected by the port's thread.
            p->fd = tap_open(c);
            if (p->fd < 0) {
                delete p;
                plat_eth_stop();
                return -1;
            }
            p->connected = true;
        }
        if (!cfg->pcap.empty()) {
            p->pcap_path = cfg->pcap + "/" + cfg->name + "-eth" + std::to_string(c.port) + ".pcap";
            p->pcap = pcap_open(p->pcap_path);
            if (p->pcap == nullptr) {
                if (p->fd >= 0)
                    close(p->fd);
                delete p;
                plat_eth_stop();
                return -1;
            }
        }
        if (pipe2(p->stop_pipe, O_CLOEXEC) != 0) {
            perror("board: eth");
            if (p->fd >= 0)
                close(p->fd);
            if (p->pcap != nullptr)
                fclose(p->pcap);
            delete p;
            plat_eth_stop();
            return -1;
        }
        g_ports[c.port] = p;
        plat_eth_set_sink(c.port, port_sink, p);
        // Started last, as run() uses the descriptor and the stop pipe from its first round.
        p->thread = std::thread(run, p);
    }
    return 0;
}

// Ends and frees all ports. Empty slots are skipped, so it also serves a half-finished start and a
// second call.
extern "C" void plat_eth_stop(void)
{
    for (unsigned i = 0; i < PLAT_ETH_PORTS; i++) {
        Port *p = g_ports[i];
        if (p == nullptr)
            continue;
        // Detached first, so that the board no longer hands frames to a port about to be freed.
        plat_eth_set_sink(i, nullptr, nullptr);
        if (write(p->stop_pipe[1], "x", 1) != 1)
            perror("board: eth");
        p->thread.join();
        g_ports[i] = nullptr;
        // Only after the join: the port's thread could otherwise raise the carrier again in its
        // last round.
        plat_eth_set_carrier(i, 0);
        close(p->stop_pipe[0]);
        close(p->stop_pipe[1]);
        if (p->fd >= 0)
            close(p->fd);
        if (p->pcap != nullptr)
            fclose(p->pcap);
        delete p;
    }
}
