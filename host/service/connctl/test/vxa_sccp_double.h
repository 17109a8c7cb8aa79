// A scripted host messaging framework for connctl's tests: every command is recorded (a send's
// command buffer copied), results and indications come from the script.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "vxa/vxa.h"
#include "vxa_stub.h"

namespace vxa_sccp {

struct Sent {
    DispCmdBlock block;
    std::vector<uint8_t> wire; // a send command's data[start..end)
    int16_t start = 0, end = 0;
};

struct Ind {
    std::vector<uint8_t> content; // event code first
    uint32_t result = 0;          // the framework's result for this retrieve
    int16_t start = 100;          // where the content stands in the data
    int16_t endOverride = -1;     // an end index of the script's own (-1: start + content)
};

extern std::vector<Sent> sent;
extern std::deque<Ind> inds;
// (the reported errors and the scripted result are the ones every double shares)
using vxa_stub::Error;
using vxa_stub::errors;
using vxa_stub::nextResult;

void Reset();
// The sends among the recorded commands.
std::vector<Sent> Sends();

} // namespace vxa_sccp
