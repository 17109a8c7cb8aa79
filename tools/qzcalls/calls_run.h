// qzcalls' traffic: calls from one board to another over ISUP, each set up (IAM, ACM and ANM from
// the far end's application) and released (REL, RLC) by the two ends' applications, and SCCP unit data sent through
// global-title translation and answered back the same way. The host program's only job; the
// boards' layers are configured beforehand by the topology.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qzcalls {

struct Options {
    std::string from, to;     // run directories of the calling and the called board
    int calls = 10;           // calls to place (ignored when minutes > 0)
    int udts = -1;            // unit data to send (-1: as many as calls)
    double rate = 0;          // calls started per second (0: as fast as the circuits allow)
    double minutes = 0;       // run for this long instead of a number of calls
    std::vector<uint32_t> circuits = {1, 2, 3, 4, 5, 6, 7, 8}; // the same ids on both boards
    std::string called = "2002000"; // the IAM's called number
    std::string fromGt = "1001", toGt = "2002"; // the boards' global titles
    uint8_t ssn = 8;          // the SCCP users' subsystem
    int16_t isupSap = 0, sccpSap = 0;
    unsigned isupChannel = 15, sccpChannel = 16; // the host channels the applications use
    int holdMs = 0;           // time between answer and release
    int timeoutMs = 10000;    // a call step or unit datum not answered by then fails
    int reportSecs = 0;       // a progress line every so many seconds (0: none)
    bool verbose = true;      // one line per call and unit datum
};

struct Result {
    int placed = 0, completed = 0, failed = 0;
    int udtSent = 0, udtDelivered = 0, udtAnswered = 0, udtLost = 0, udtDuplicate = 0;
    double seconds = 0;
    std::string error; // set when the run could not start
};

// Circuit ids from "1-15,17-31"; false for anything else or an empty list.
bool ParseCircuits(const std::string &text, std::vector<uint32_t> *out);

// Runs the traffic; lines go to `out` as they happen.
Result Run(const Options &o, const std::function<void(const std::string &)> &out);

} // namespace qzcalls
