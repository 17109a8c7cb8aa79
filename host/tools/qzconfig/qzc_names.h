// qzconfig's keyword tables (argument words to values) and display tables (values to texts).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace qzc {

struct Console;

struct Keyword {
    const char *name;
    uint32_t value;
};
struct Keywords {
    const Keyword *rows;
    size_t n;
    const char *list; // as the error message lists the names
};

extern const Keywords kBus, kPortBus, kClockSource, kOutSignals, kNetrefSignals, kNetrefSpeed,
    kPortSpeed, kT1Framing, kT1Encoding, kE1Framing, kE1Encoding, kLoopMaster;

// The token's value in the table (lower-cased, compared by name); else told: "ERROR: Expecting
// WHAT of LIST".
bool Match(Console &c, const Keywords &k, const char *token, const char *what, uint32_t *out);

struct Display {
    uint32_t value;
    const char *text;
};
struct Displays {
    const Display *rows;
    size_t n;
    const char *format; // a value without a text
};

extern const Displays kShowBus, kShowSpeed, kShowMode, kShowDevice, kShowClockType,
    kShowClockSource, kShowClockMode, kShowEnable, kShowYesNo, kShowClockStatus, kShowFunction,
    kShowError;

// The value's first text, else the table's format of it.
std::string Show(const Displays &d, uint32_t value);

} // namespace qzc
