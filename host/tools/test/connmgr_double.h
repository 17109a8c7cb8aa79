// A recording stand-in for connmgr's board calls (init, term and the five senders): each call is
// kept with its record and answers what the test scripted (0 by default). The fillers and
// converters are connmgr's own.
#pragma once

#include <cstdint>
#include <string>

#include "call_recorder.h"
#include "mgmt/connmgr.h"

namespace cnmdouble {

struct Call {
    std::string what; // "init", "term", "gen", "usap", "nsap", "addr", "route"
    uint32_t board = 0;
    uint32_t number = 0; // the SAP or NSAP number, the host channel of init
    SccpGenCfg gen{};
    SccpUSapCfg usap{};
    SccpNSapCfg nsap{};
    SccpAddrMapCfg addr{};
    SccpRouteCfg route{};
};

using Recorder = mgmtdouble::Recorder<Call>;

Recorder &R();
void Reset();

} // namespace cnmdouble
