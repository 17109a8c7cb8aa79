// Topology file reader: every check that needs only the file is made here, so that a bad file
// stops the launcher before anything starts.
#include "topology.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

#include "plat/board_config.h"

namespace qzlaunch {

namespace {

// Names are 1 to 32 characters. Keeping out ':' and '=' matters to this parser, which splits
// BOARD:TRUNK at the first colon and tells a setting from a board file by its '='.
bool ValidName(const std::string &s)
{
    if (s.empty() || s.size() > 32)
        return false;
    for (char c : s) {
        // The cast is needed because isalnum is undefined for a negative char, which a byte above
        // 127 can be.
        if (!isalnum((unsigned char)c) && c != '-' && c != '_')
            return false;
    }
    return true;
}

// Takes a topology one line at a time, writing into the caller's Topology and keeping beside it
// what is needed to find clashes between lines. Lines go in file order, then End once; the first
// false ends the work, so nothing done by a failed line is undone.
class Parser {
public:
    Parser(const std::string &source, const std::string &baseDir, Topology *t)
        : source_(source), base_(baseDir), t_(t)
    {
    }

    // Needs at least one word, which NextWords ensures. Each handler appends its item only after
    // its own checks have passed.
    bool Line(int n, const std::vector<std::string> &w)
    {
        line_ = n;
        const std::string &k = w[0];
        if (k == "board")
            return Board(w);
        if (k == "cable")
            return Cable(w);
        if (k == "bus")
            return Bus(w);
        if (k == "hdlc-port")
            return Port(w);
        if (k == "load")
            return Load(w);
        if (k == "clock_rate") {
            // Set on a scratch configuration so that the range and its message stay with
            // plat_board_cfg_set.
            PLAT_BOARD_CFG probe;
            std::string why;
            // The count is tested first, so w[1] is not touched when it is absent, and why is used
            // only when the setter has run.
            if (w.size() != 2 || !plat_board_cfg_set(&probe, "clock_rate", w[1], &why))
                return Fail(w.size() != 2 ? "clock_rate: not 'clock_rate N'" : why);
            t_->clock_rate = probe.clock_rate;
            return true;
        }
        if (k == "restart") {
            // At most three digits gives the upper limit of 999 and keeps stoul from overflowing:
            // 1000 fails on length, -1 on its sign.
            if (w.size() != 2 || w[1].empty() || w[1].size() > 3 ||
                w[1].find_first_not_of("0123456789") != std::string::npos)
                return Fail("restart: not 'restart N' with N from 0 to 999");
            // A second restart line replaces the first, as a second clock_rate does; neither is
            // reported as a repeat.
            t_->restart = (uint32_t)std::stoul(w[1]);
            return true;
        }
        if (k == "run") {
            if (w.size() < 2)
                return Fail("run: no tool named");
            t_->runs.push_back(RunSpec{std::vector<std::string>(w.begin() + 1, w.end()), n});
            return true;
        }
        std::string why;
        int eth = ParseEthItem(w, n, t_, &why);
        // A negative result means the keyword is not an Ethernet one and falls through to the
        // unknown line; 1 means the item was taken, and any other value fails with why.
        if (eth >= 0)
            return eth == 1 || Fail(why);
        return Fail("unknown line '" + k + "' (board, cable, bus, hdlc-port, load, run, segment, "
                    "tap, netns, netns-bg)");
    }

    bool End()
    {
        if (t_->boards.empty()) {
            // Zero makes Fail leave the number out: 't.cfg: no board' instead of 't.cfg:2: ...'.
            line_ = 0;
            return Fail("no board");
        }
        return true;
    }

    // Set by Fail, and meaningful only after Line or End has returned false.
    std::string err;

private:
    // Returns false each time so that a check can report and leave in one statement.
    bool Fail(const std::string &why)
    {
        err = source_ + (line_ > 0 ? ":" + std::to_string(line_) : "") + ": " + why;
        return false;
    }

    // Sees only the boards read so far, which is what forces board lines to come before the lines
    // that use them.
    bool Known(const std::string &board, const std::string &what)
    {
        if (t_->Find(board) == nullptr)
            return Fail(what + ": no board '" + board + "' (boards come first)");
        return true;
    }

    // BOARD:TRUNK, with more ':'-separated fields into *rest.
    bool Trunk(const std::string &text, const std::string &what, TrunkRef *ref, std::string *rest)
    {
        // For 'a:1:1-2' with rest given, t is first '1:1-2', then *rest becomes '1-2' and t '1',
        // so the trunk is 1. With a null rest a third field is an error, so a cable end 'a:0:3' is
        // refused.
        size_t c = text.find(':');
        std::string t = c == std::string::npos ? "" : text.substr(c + 1);
        size_t c2 = t.find(':');
        if (rest != nullptr) {
            *rest = c2 == std::string::npos ? "" : t.substr(c2 + 1);
            t = t.substr(0, c2);
        }
        // Without a colon this takes the whole text, but the check below then fails before the
        // name is used.
        ref->board = text.substr(0, c);
        if (c == std::string::npos || t.size() != 1 || t[0] < '0' || t[0] > '3' ||
            (rest == nullptr && c2 != std::string::npos))
            return Fail(what + ": '" + text + "' is not BOARD:TRUNK with a trunk from 0 to 3");
        ref->trunk = (uint32_t)(t[0] - '0');
        return Known(ref->board, what);
    }

    // The line is tried out on a scratch configuration: the board file first, then each setting on
    // top in order. Only the file name and the setting texts are kept in the BoardSpec.
    bool Board(const std::vector<std::string> &w)
    {
        if (w.size() < 2)
            return Fail("board: no name");
        BoardSpec b;
        b.name = w[1];
        b.line = line_;
        if (!ValidName(b.name))
            return Fail("board: '" + b.name + "' is not a name (letters, digits, - and _)");
        if (t_->Find(b.name) != nullptr)
            return Fail("board: '" + b.name + "' is named twice");
        PLAT_BOARD_CFG probe;
        std::string why;
        size_t i = 2;
        // A board file can only be the second argument and is known by having no '='; a bare word
        // further on is refused as not KEY=VALUE.
        if (i < w.size() && w[i].find('=') == std::string::npos) {
            b.file = w[i][0] == '/' ? w[i] : base_ + "/" + w[i];
            if (!plat_board_cfg_load(&probe, b.file, &why))
                return Fail("board " + b.name + ": " + why);
            i++;
        }
        for (; i < w.size(); i++) {
            size_t eq = w[i].find('=');
            if (eq == std::string::npos || eq == 0)
                return Fail("board " + b.name + ": '" + w[i] + "' is not KEY=VALUE");
            std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
            // Tested before the setter is called, so these keys get this message whatever their
            // value is.
            if (key == "hostwin" || key == "hostbell" || key == "cable" || key == "bus" ||
                key == "hdlc_port" || key == "fault" || key == "pcap" || key == "clock_rate" ||
                key == "eth")
                return Fail("board " + b.name + ": " + key + " is the launcher's to set");
            if (!plat_board_cfg_set(&probe, key, value, &why))
                return Fail("board " + b.name + ": " + why);
            b.settings.emplace_back(key, value);
        }
        t_->boards.push_back(b);
        return true;
    }

    bool UseTrunk(const TrunkRef &r, const std::string &what)
    {
        std::string key = r.board + ":" + std::to_string(r.trunk);
        // insert tests and claims in one step: second is false when the trunk was there already.
        if (!used_.insert(key).second)
            return Fail(what + ": trunk " + key + " is in use already");
        return true;
    }

    bool Cable(const std::vector<std::string> &w)
    {
        if (w.size() != 3)
            return Fail("cable: not 'cable BOARD:TRUNK BOARD:TRUNK'");
        CableSpec c;
        c.line = line_;
        if (!Trunk(w[1], "cable", &c.a, nullptr) || !Trunk(w[2], "cable", &c.b, nullptr))
            return false;
        // Has to come before the trunks are claimed, or the second claim would report 'a:0 is in
        // use already' instead.
        if (c.a.board == c.b.board && c.a.trunk == c.b.trunk)
            return Fail("cable: both ends on " + w[1]);
        if (!UseTrunk(c.a, "cable") || !UseTrunk(c.b, "cable"))
            return false;
        t_->cables.push_back(c);
        return true;
    }

    bool Bus(const std::vector<std::string> &w)
    {
        if (w.size() < 3)
            return Fail("bus: not 'bus NAME BOARD...'");
        BusSpec b;
        b.name = w[1];
        b.line = line_;
        if (!ValidName(b.name))
            return Fail("bus: '" + b.name + "' is not a name");
        for (const BusSpec &o : t_->buses) {
            if (o.name == b.name)
                return Fail("bus: '" + b.name + "' is named twice");
        }
        for (size_t i = 2; i < w.size(); i++) {
            if (!Known(w[i], "bus"))
                return false;
            // One set covers every bus, so a board can be on one bus only, and naming it twice in
            // the same line fails the same way.
            if (!onBus_.insert(w[i]).second)
                return Fail("bus: board " + w[i] + " is on a bus already");
            b.boards.push_back(w[i]);
        }
        t_->buses.push_back(b);
        return true;
    }

    bool Port(const std::vector<std::string> &w)
    {
        if (w.size() != 3)
            return Fail("hdlc-port: not 'hdlc-port BOARD:TRUNK:SLOTS PATH'");
        PortSpec p;
        p.line = line_;
        if (!Trunk(w[1], "hdlc-port", &p.at, &p.slots))
            return false;
        uint32_t mask = 0;
        if (!plat_board_cfg_slots(p.slots, &mask))
            return Fail("hdlc-port: '" + p.slots + "' is not a list of time slots (0-31, as 1,2-4)");
        std::string key = p.at.board + ":" + std::to_string(p.at.trunk);
        if (used_.count(key) != 0)
            return Fail("hdlc-port: trunk " + key + " has a cable");
        // The first use of a trunk creates its entry as 0, so nothing clashes. After '1-2', a port
        // on '2' shares slot 2 and is refused, while one on '3' is accepted.
        if (slots_[key] & mask)
            return Fail("hdlc-port: time slots " + p.slots + " of trunk " + key + " are in use already");
        slots_[key] |= mask;
        p.path = w[2];
        t_->ports.push_back(p);
        return true;
    }

    bool Load(const std::vector<std::string> &w)
    {
        if (w.size() < 3)
            return Fail("load: not 'load BOARD MODULE [OPTION...]'");
        if (!Known(w[1], "load"))
            return false;
        LoadSpec l;
        l.board = w[1];
        l.module = w[2];
        // With exactly three words this range is empty, so a module without options is fine.
        l.options.assign(w.begin() + 3, w.end());
        l.line = line_;
        t_->loads.push_back(l);
        return true;
    }

    std::string source_, base_;
    Topology *t_;
    int line_ = 0;
    // The used_ keys are cabled trunks written as BOARD:TRUNK; onBus_ holds plain board names.
    std::set<std::string> used_, onBus_;
    // Time slots taken by hdlc-port lines, under the same BOARD:TRUNK keys as used_.
    std::map<std::string, uint32_t> slots_;
};

}  // namespace

// Gives a pointer into the boards vector, so it must not be kept across the adding of a board;
// nullptr when there is no such name.
const BoardSpec *Topology::Find(const std::string &name) const
{
    for (const BoardSpec &b : boards) {
        if (b.name == name)
            return &b;
    }
    return nullptr;
}

// Splits at white space, which also drops the carriage return of a CRLF line. There is no quoting,
// so a single word cannot hold a space.
std::vector<std::string> Words(const std::string &line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Steps to the next line that has words, counting the skipped ones in *n as well; starting from 0,
// the first line is 1. A '#' starts a comment even inside a word, and *line comes back without it.
// Returns false at the end of the input.
bool NextWords(std::istream &in, int *n, std::string *line, std::vector<std::string> *words)
{
    while (std::getline(in, *line)) {
        ++*n;
        size_t hash = line->find('#');
        if (hash != std::string::npos)
            line->erase(hash);
        *words = Words(*line);
        if (!words->empty())
            return true;
    }
    return false;
}

// Clears *out first, so one Topology can be used again. After a failure it holds the items read
// before the bad line and should not be used; *err is written only then.
bool ParseTopology(const std::string &text, const std::string &source, const std::string &baseDir,
                   Topology *out, std::string *err)
{
    *out = Topology();
    out->source = source;
    out->dir = baseDir;
    Parser p(source, baseDir, out);
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> w;
    int n = 0;
    while (NextWords(in, &n, &line, &w)) {
        if (!p.Line(n, w)) {
            *err = p.err;
            return false;
        }
    }
    if (!p.End()) {
        *err = p.err;
        return false;
    }
    return true;
}

bool LoadTopology(const std::string &path, Topology *out, std::string *err)
{
    std::ifstream in(path);
    if (!in) {
        *err = path + ": cannot be read";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? "." : path.substr(0, slash);
    // The path '/x.topo' has its slash at 0 and leaves an empty base, which must stand for the
    // root; a bare 'x.topo' has no slash and gets '.' above.
    if (base.empty())
        base = "/";
    return ParseTopology(ss.str(), path, base, out, err);
}

// Builds a topology without the parser, so neither the name nor the board file is checked here,
// and the file path is kept as given with no directory put before it.
Topology OneBoard(const std::string &name, const std::string &boardFile)
{
    Topology t;
    t.source = "(one board)";
    BoardSpec b;
    b.name = name;
    b.file = boardFile;
    t.boards.push_back(b);
    return t;
}

}  // namespace qzlaunch
