// A scripted host messaging framework for callctl's tests (and of applications on callctl and
// connctl): every command is recorded (a send's buffer 1 copied, its size1 octets), results and
// indications come from the script (ISUP command buffers).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "vxa/vxa.h"
#include "vxa_stub.h"

namespace vxa_double {

struct Sent {
    DispCmdBlock block;
    std::vector<uint8_t> buffer; // buffer 1 of a send command: the whole command buffer
};

struct Ind {
    std::vector<uint8_t> content; // event code first
    uint8_t board = 1;
    uint32_t result = 0;          // the framework's result for this retrieve
    bool none = false;            // size 1 comes back 0
    int16_t start = 512;          // where the content stands in the data
    int16_t endOverride = -1;     // an end index of the script's own (-1: start + content)
};

extern std::vector<Sent> sent;
extern std::deque<Ind> inds;
// (the reported errors and the scripted result are the ones every double shares)
using vxa_stub::Error;
using vxa_stub::errors;
using vxa_stub::nextResult;

void Reset();
// The data a send command carried: data[start..end) of its command buffer.
std::vector<uint8_t> Wire(const Sent &s);

} // namespace vxa_double
