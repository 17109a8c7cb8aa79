// qzcalls' TUP calls: the host TUP applications of both boards (host channel 17 of each), calls
// placed from one to the other or both ways, each IAM (or IAI with a calling number every other
// call), ACM, ANC or ANN, held, CLF and RLG; a circuit is taken again as soon as its call ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qzcalls {

struct TupOptions {
    std::string from, to;   // run directories of the calling and the called board
    int calls = 0;          // calls to place (both ways: in all)
    std::vector<uint32_t> circuits; // circuits (their CICs the same on both boards)
    bool bothWays = false;  // each board calls on the circuits it controls: from the odd, to the even
    std::string called = "2002000";
    int holdMs = 0;
    int timeoutMs = 10000;
    unsigned channel = 17;
    bool verbose = true;
};

struct TupResult {
    int placed = 0, completed = 0, failed = 0, gaveWay = 0, iai = 0, anc = 0, ann = 0;
    double seconds = 0;
    std::vector<double> setUpMs; // IAM sent to answer received, per completed call
    std::string error;
};

TupResult RunTup(const TupOptions &o, const std::function<void(const std::string &)> &out);

} // namespace qzcalls
