// qztup's command line: options anywhere (--opt VALUE or --opt=VALUE), --help, and the words
// that remain as the steps. Kept apart from the steps so that it moves onto the host tools'
// shared command-line library as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qztup {

struct Options {
    std::string socket;     // the driver's socket (--socket PATH, or --dir DIR/qzdriver.sock)
    unsigned channel = 15;  // the host channel the requests come from
    int timeoutMs = 10000;  // for each answer
    bool help = false;
    std::vector<std::string> words; // the steps
};

// The command line read; false with `err` naming what was wrong.
bool ParseArgs(int argc, char **argv, Options *o, std::string *err);
// A number in C notation (decimal, 0x hex, 0 octal) of at most `max`.
bool Number(const std::string &text, uint64_t max, uint64_t *out);

} // namespace qztup
