// The topology's Ethernet items: parsing, and the hubs, namespaces, TAP devices and tools of a
// run.
#include "ethnet.h"

#include <unistd.h>

#include <functional>
#include <set>

#include "proc.h"
#include "topology.h"

namespace qzlaunch {

namespace {

// Turns the words of a topology line into checked segment, tap and namespace items, then builds
// what they ask for by opening hubs and running the ip tool. Parsing only appends to the Topology,
// and ports are looked up among the boards it already holds. A run goes through Start, BoardLines
// for each board's file, RunItems once the boards are up, and Stop, which the destructor also
// calls. The hubs, namespace names and background pids kept in the object tell Stop what to undo.
bool PortRef(const std::string &text, const Topology &t, EthPortRef *ref, std::string *why)
{
    size_t c = text.find(':');
    // The first colon must be second to last, so the port is exactly one digit: in 'a:2' the colon
    // is at 1 and the size is 3, while 'a:12' and 'a:' are turned down.
    if (c == std::string::npos || c + 2 != text.size() || text[c + 1] < '0' || text[c + 1] > '2') {
        *why = "'" + text + "' is not BOARD:PORT with a port from 0 to 2";
        return false;
    }
    ref->board = text.substr(0, c);
    ref->port = (uint32_t)(text[c + 1] - '0');
    if (t.Find(ref->board) == nullptr) {
        *why = "no board '" + ref->board + "' (boards come first)";
        return false;
    }
    return true;
}

// These names end up in device names, socket paths and ip arguments, so only letters, digits, '-'
// and '_' pass. The cast is needed because isalnum is undefined for negative char values.
bool SimpleName(const std::string &s, size_t max)
{
    if (s.empty() || s.size() > max)
        return false;
    for (char c : s)
        if (!isalnum((unsigned char)c) && c != '-' && c != '_')
            return false;
    return true;
}

bool Address(const std::string &s)
{
    size_t slash = s.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= s.size())
        return false;
    return s.find_first_not_of("0123456789.:abcdefABCDEF") == slash &&
           s.find_first_not_of("0123456789", slash + 1) == std::string::npos;
}

// A port carries one link at most, to a segment or to a tap, so both lists are searched.
bool PortTaken(const Topology &t, const EthPortRef &r)
{
    for (const SegmentSpec &s : t.segments)
        for (const EthPortRef &p : s.ports)
            if (p.board == r.board && p.port == r.port)
                return true;
    for (const TapSpec &p : t.taps)
        if (p.at.board == r.board && p.at.port == r.port)
            return true;
    return false;
}

// A command in a namespace: "ip netns exec NS ARGS".
std::vector<std::string> InNetns(const std::string &ns, const std::vector<std::string> &args)
{
    std::vector<std::string> v{"ip", "netns", "exec", ns};
    v.insert(v.end(), args.begin(), args.end());
    return v;
}

// Returns the exit status, or -1 when the command cannot be spawned. One still running after 60 s
// is stopped, and the result is then that of StopChild.
int RunWait(const std::vector<std::string> &args, const std::string &log, std::string *out)
{
    pid_t p = Spawn(args, log);
    if (p < 0)
        return -1;
    int s = WaitChild(p, 60000);
    if (s < 0)
        s = StopChild(p, 1000);
    if (out != nullptr)
        *out = ReadAll(log);
    return s;
}

}  // namespace

// Each branch builds its item in a local and appends it only after the last check, so a rejected
// line leaves the topology as it was. w must hold at least one word.
int ParseEthItem(const std::vector<std::string> &w, int line, Topology *t, std::string *why)
{
    const std::string &k = w[0];
    if (k == "segment") {
        SegmentSpec s;
        s.line = line;
        if (w.size() < 3 || !SimpleName(w[1], 32)) {
            *why = "segment: not 'segment NAME BOARD:PORT...'";
            return 0;
        }
        s.name = w[1];
        for (const SegmentSpec &o : t->segments)
            if (o.name == s.name) {
                *why = "segment: '" + s.name + "' is named twice";
                return 0;
            }
        for (size_t i = 2; i < w.size(); i++) {
            EthPortRef r;
            if (!PortRef(w[i], *t, &r, why)) {
                *why = "segment: " + *why;
                return 0;
            }
            if (PortTaken(*t, r)) {
                *why = "segment: port " + w[i] + " is in use already";
                return 0;
            }
            // This segment is not in t yet, so PortTaken cannot see a port repeated on the same
            // line, as in 'segment lan a:0 a:0'.
            for (const EthPortRef &o : s.ports)
                if (o.board == r.board && o.port == r.port) {
                    *why = "segment: port " + w[i] + " is named twice";
                    return 0;
                }
            s.ports.push_back(r);
        }
        t->segments.push_back(s);
        return 1;
    }
    if (k == "tap") {
        TapSpec p;
        p.line = line;
        // Eight characters plus the run's prefix of six make 14, which fits the 15 that Linux
        // allows for an interface name.
        bool ok = w.size() >= 4 && SimpleName(w[1], 8) && Address(w[3]);
        // Options are pairs of key and value after the address. An unknown key or one without a
        // value fails the line; a repeated key overrides the earlier one.
        for (size_t i = 4; ok && i < w.size(); i += 2) {
            // For mtu the digit and length tests run before stoul, so it never sees letters or a
            // number above 99999. 1500 passes and 1501 fails.
            ok = i + 1 < w.size();
            if (ok && w[i] == "netns")
                ok = SimpleName(p.netns = w[i + 1], 16);
            else if (ok && w[i] == "mtu")
                ok = w[i + 1].find_first_not_of("0123456789") == std::string::npos &&
                     w[i + 1].size() <= 5 && (p.mtu = (uint32_t)std::stoul(w[i + 1])) >= 68 &&
                     p.mtu <= 1500;
            else
                ok = false;
        }
        if (!ok) {
            *why = "tap: not 'tap NAME BOARD:PORT ADDR/LEN [netns NS] [mtu N]' (NAME up to 8 "
                   "characters, MTU 68-1500)";
            return 0;
        }
        p.name = w[1];
        p.addr = w[3];
        if (!PortRef(w[2], *t, &p.at, why)) {
            *why = "tap: " + *why;
            return 0;
        }
        if (PortTaken(*t, p.at)) {
            *why = "tap: port " + w[2] + " is in use already";
            return 0;
        }
        for (const TapSpec &o : t->taps)
            if (o.name == p.name) {
                *why = "tap: '" + p.name + "' is named twice";
                return 0;
            }
        t->taps.push_back(p);
        return 1;
    }
    if (k == "netns" || k == "netns-bg") {
        if (w.size() < 3 || !SimpleName(w[1], 16)) {
            *why = k + ": not '" + k + " NS TOOL [ARG...]'";
            return 0;
        }
        // Foreground and background items share one list, so RunItems starts them in the order of
        // the topology file.
        NetnsSpec n;
        n.line = line;
        n.netns = w[1];
        // The size test above makes args non-empty, which RunItems and Netns rely on when they
        // read args[0].
        n.args.assign(w.begin() + 2, w.end());
        n.background = k == "netns-bg";
        t->netns.push_back(n);
        return 1;
    }
    return -1;
}

EthNet::EthNet(const std::string &runDir) : run_(runDir)
{
    // The prefix is 'q' and the low 20 bits of the hash as five hex digits, so bits of 0x2af give
    // q002af. Start counts on the same directory giving the same names when it deletes what an
    // earlier run left.
    size_t h = std::hash<std::string>()(runDir);
    char b[16];
    snprintf(b, sizeof b, "q%05zx", h & 0xFFFFFu);
    prefix_ = b;
}

EthNet::~EthNet()
{
    Stop();
}

// The ip tool sees this prefixed name, while the output directories under RUN/netns use the plain
// one.
std::string EthNet::NetnsName(const std::string &ns) const
{
    return prefix_ + "-" + ns;
}

std::string EthNet::TapName(const std::string &name) const
{
    return prefix_ + name;  // at most 6 + 8 characters
}

std::string EthNet::HubPath(const std::string &segment) const
{
    return run_ + "/sock/" + segment + ".eth";
}

// A failure returns at once and undoes nothing here; the launcher then calls Stop.
bool EthNet::Start(const Topology &t, std::string *err)
{
    // Segments alone need no root, as their hubs are sockets in the run directory.
    bool needRoot = !t.taps.empty() || !t.netns.empty();
    if (needRoot && geteuid() != 0) {
        *err = t.source + ": tap and netns items need root";
        return false;
    }
    for (const SegmentSpec &s : t.segments) {
        PLAT_ETH_HUB *h = plat_eth_hub_open(HubPath(s.name).c_str());
        if (h == nullptr) {
            *err = t.source + ":" + std::to_string(s.line) + ": segment " + s.name +
                   ": no hub at " + HubPath(s.name);
            return false;
        }
        hubs_.push_back(h);
    }
    // A set, so that a namespace named by several items is made once.
    std::set<std::string> wanted;
    for (const TapSpec &p : t.taps)
        wanted.insert(p.netns);
    for (const NetnsSpec &n : t.netns)
        wanted.insert(n.netns);
    std::string log = run_ + "/netns.log";
    for (const std::string &ns : wanted) {
        std::string name = NetnsName(ns);
        RunWait({"ip", "netns", "del", name}, log, nullptr);  // a run before that died
        if (RunWait({"ip", "netns", "add", name}, log, nullptr) != 0 ||
            RunWait({"ip", "-n", name, "link", "set", "lo", "up"}, log, nullptr) != 0) {
            *err = "netns " + ns + ": 'ip netns add " + name + "' failed:" + ReadAll(log);
            return false;
        }
        namespaces_.push_back(name);
        MakeDirs(run_ + "/netns/" + ns, err);
    }
    for (const TapSpec &p : t.taps) {
        std::string ns = NetnsName(p.netns), dev = TapName(p.name);
        // Each device is made directly inside its namespace, and the later commands need it to
        // exist, so the order is fixed. In the error text c[3] and c[4] name the step, such as
        // 'tuntap add'.
        std::vector<std::vector<std::string>> cmds = {
            {"ip", "-n", ns, "tuntap", "add", "dev", dev, "mode", "tap"},
            {"ip", "-n", ns, "addr", "add", p.addr, "dev", dev},
            {"ip", "-n", ns, "link", "set", dev, "up"}};
        if (p.mtu != 0)
            cmds.push_back({"ip", "-n", ns, "link", "set", dev, "mtu", std::to_string(p.mtu)});
        for (const auto &c : cmds) {
            if (RunWait(c, log, nullptr) != 0) {
                *err = t.source + ":" + std::to_string(p.line) + ": tap " + p.name + ": '" +
                       c[3] + " " + c[4] + "' failed:" + ReadAll(log);
                return false;
            }
        }
    }
    return true;
}

std::string EthNet::BoardLines(const Topology &t, const std::string &board, size_t index) const
{
    std::string text;
    for (const SegmentSpec &s : t.segments)
        for (const EthPortRef &p : s.ports)
            if (p.board == board)
                text += "eth " + std::to_string(p.port) + " segment " + HubPath(s.name) + "\n";
    for (const TapSpec &p : t.taps)
        if (p.at.board == board)
            text += "eth " + std::to_string(p.at.port) + " tap " + TapName(p.name) + " netns " +
                    NetnsName(p.netns) + "\n";
    if (!text.empty()) {
        // locally administered, one block of three a board
        char mac[64];
        // The index is split over two bytes: 258 is 0x102 and gives 02:51:5a:01:02:00. The last
        // byte stays 0 as the start of the board's block.
        snprintf(mac, sizeof mac, "eth_mac 02:51:5a:%02zx:%02zx:00\n", (index >> 8) & 0xFF,
                 index & 0xFF);
        text += mac;
    }
    return text;
}

// The first failure ends the list. A foreground tool holds up the next item until it ends; a
// background one counts as good once it is spawned.
bool EthNet::RunItems(const Topology &t, std::string *err)
{
    for (const NetnsSpec &n : t.netns) {
        std::string out;
        int s = Netns(n.netns, n.args, n.background, &out);
        if (s != 0) {
            *err = t.source + ":" + std::to_string(n.line) + ": netns " + n.netns + " " +
                   n.args[0] + " failed (exit " + std::to_string(s) + "): " + out;
            return false;
        }
    }
    return true;
}

int EthNet::Netns(const std::string &ns, const std::vector<std::string> &args, bool background,
                  std::string *out)
{
    std::string dir = run_ + "/netns/" + ns;
    std::string e;
    MakeDirs(dir, &e);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so 'ping' stays whole;
    // '/usr/bin/ping' becomes 'ping' too.
    std::string tool = args[0].substr(args[0].rfind('/') + 1);
    if (background) {
        pid_t p = Spawn(InNetns(NetnsName(ns), args), dir + "/" + tool + ".log");
        if (p < 0)
            return -1;
        bg_.push_back(Bg{tool, p});
        return 0;
    }
    std::string log = dir + "/" + tool + ".out";
    // Output left by an earlier call of the same tool must not turn up in out.
    unlink(log.c_str());
    return RunWait(InNetns(NetnsName(ns), args), log, out);
}

// Only the first match is stopped, so two background tools of the same name take two calls.
bool EthNet::StopTool(const std::string &tool)
{
    for (size_t i = 0; i < bg_.size(); i++) {
        if (bg_[i].tool == tool) {
            StopChild(bg_[i].pid, 1000);
            bg_.erase(bg_.begin() + (long)i);
            return true;
        }
    }
    return false;
}

// Tools end first because they run inside the namespaces, which go last. Emptying each list lets a
// second call, such as the destructor's, do nothing.
void EthNet::Stop()
{
    for (Bg &b : bg_)
        StopChild(b.pid, 1000);
    bg_.clear();
    for (PLAT_ETH_HUB *h : hubs_)
        plat_eth_hub_close(h);
    hubs_.clear();
    std::string log = run_ + "/netns.log";
    for (const std::string &ns : namespaces_)
        RunWait({"ip", "netns", "del", ns}, log, nullptr);
    namespaces_.clear();
}

}  // namespace qzlaunch
