// A recording stand-in for callmgr's requests: each call is kept with its record, and answers
// what the test scripted (0 by default).
#pragma once

#include <cstdint>
#include <string>

#include "call_recorder.h"
#include "mgmt/callmgr.h"

namespace cmdouble {

struct Call {
    std::string what; // "init", "term", "gen", "usap", "nsap", "cir", "route"
    uint32_t board = 0;
    uint32_t number = 0; // the SAP or NSAP number, the host channel of init
    SiGenCfg gen{};
    SiSAPCfg usap{};
    SiNSAPCfg nsap{};
    SiCirCfg cir{};
    SiRoutCfg route{};
};

using Recorder = mgmtdouble::Recorder<Call>;

Recorder &R();
void Reset();

} // namespace cmdouble
