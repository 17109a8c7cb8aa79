// A topology: the boards to start, the cables and buses between them, external HDLC ports, the
// modules to load and the host configuration steps to run, read from a line-based file:
//
//   board NAME [BOARDFILE] [KEY=VALUE...]   a board, its board file and settings in line
//   cable BOARD:TRUNK BOARD:TRUNK           a trunk cable (the first end listens)
//   bus NAME BOARD...                       an H.100 bus shared by these boards
//   hdlc-port BOARD:TRUNK:SLOTS PATH        an external HDLC port (socket PATH, in the run
//                                           directory unless absolute) on those time slots
//   load BOARD MODULE [QZLOAD-OPTION...]    a module loaded once the board is up (found beside
//                                           the topology file, else among the built modules)
//   run TOOL [ARG...]                       a host tool run after the loads; @BOARD stands
//                                           for that board's run directory
//   segment, tap, netns, netns-bg           Ethernet items (ethnet.h)
//   clock_rate N                            every board's clock runs N times faster than the
//                                           host's (15 minutes of board time in 900/N seconds)
//   restart N                               a board whose process or daemon dies is restarted
//                                           on its own, at most N times (0, the default: never)
//
// '#' starts a comment. A board file named relatively is looked up beside the topology file.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "ethnet.h"

namespace qzlaunch {

struct BoardSpec {
    std::string name;
    std::string file;                                          // board file, or empty
    std::vector<std::pair<std::string, std::string>> settings;  // in-line settings, in order
    // Set by a program using the library, not by the file:
    std::string dir;                     // run directory of this board; empty: RUN/NAME
    std::string cmd;                     // board command; empty: the launcher's default
    std::vector<std::string> daemonArgs; // more options for its driver daemon
    bool logReceiver = true;             // start a log receiver for it
    bool logToTerminal = false;          // its log receiver prints on the launcher's output
    int line = 0;
};

struct TrunkRef {
    std::string board;
    uint32_t trunk = 0;
};

struct CableSpec {
    TrunkRef a, b;  // a listens, b connects
    int line = 0;
};

struct BusSpec {
    std::string name;
    std::vector<std::string> boards;
    int line = 0;
};

struct PortSpec {
    TrunkRef at;
    std::string slots;  // as the board file takes them: "1" or "1-3,5"
    std::string path;
    int line = 0;
};

struct LoadSpec {
    std::string board;
    std::string module;
    std::vector<std::string> options;
    int line = 0;
};

struct RunSpec {
    std::vector<std::string> args;
    int line = 0;
};

struct Topology {
    std::string source;  // file name for messages
    std::string dir;     // where the file is: relative board files and modules are found there
    std::vector<BoardSpec> boards;
    std::vector<CableSpec> cables;
    std::vector<BusSpec> buses;
    std::vector<PortSpec> ports;
    std::vector<LoadSpec> loads;
    std::vector<RunSpec> runs;
    std::vector<SegmentSpec> segments;
    std::vector<TapSpec> taps;
    std::vector<NetnsSpec> netns;
    uint32_t clock_rate = 0;  // 0: the boards' own (real time)
    uint32_t restart = 0;     // automatic restarts a board may have

    const BoardSpec *Find(const std::string &name) const;
};

// Parses a topology text; baseDir resolves relative board files. On error *err is one line:
// "SOURCE:LINE: what is wrong".
bool ParseTopology(const std::string &text, const std::string &source, const std::string &baseDir,
                   Topology *out, std::string *err);
bool LoadTopology(const std::string &path, Topology *out, std::string *err);

// A one-board topology (what the end-to-end tests start).
Topology OneBoard(const std::string &name, const std::string &boardFile);

// The words of a line, split at white space.
std::vector<std::string> Words(const std::string &line);

// The next line of a topology or script file that says something: its number counted in *n, the
// text before any '#', and its words (false at the end of the file).
bool NextWords(std::istream &in, int *n, std::string *line, std::vector<std::string> *words);

}  // namespace qzlaunch
