// The call driver of qzisup: service requests to the board's ISUP layer on host channel 20 and
// the indications that come back, printed one line each, with an optional answering and
// releasing policy for placing and taking many calls.
#pragma once

#include <cstdint>
#include <string>

#include "isup/si_req.h"
#include "qzchan/qzchan.h"

namespace qzisup {

// A request of `ev` (SI_UI_*) with its fixed fields and body, packed as the layer reads it.
bool SendCallRequest(qzchan::File *f, const std::string &what, uint8_t ev, const SiReqHdr &h,
                     const SiAllPdus *body, int timeoutMs);

struct CallPolicy {
    bool answer = false;  // a connect indication gets ACM (connection status 0) and the answer
    bool release = false; // a connect confirm gets a release request with cause 16
    bool maint = false;   // a blocking or unblocking indication gets the user's response
    uint32_t calls = 0;   // the run ends when this many calls were released (0: when quiet)
    uint32_t setUp = 0;   // or when this many were set up (answered here or confirmed), if not 0
    // or, with `await`, when the indication of event awaitEv on circuit awaitCir with event
    // type awaitType (0 for an indication without one) has come, within quietMs in all
    bool await = false;
    uint8_t awaitEv = 0, awaitType = 0;
    uint32_t awaitCir = 0;
};

// Prints every indication until `quietMs` pass without one or the policy's count of calls is
// released (or set up), answering as the policy says; then a line "calls: set up N, released
// M". Returns true when the policy's count was reached (always with counts of 0).
// With the policy's `await` it ends as soon as the awaited indication has come, and true then:
// also when an earlier step of the run printed it and no earlier await took it, so that the
// awaits of several answers in flight end in whatever order the answers came.
bool ServeCalls(qzchan::File *f, uint32_t quietMs, const CallPolicy &policy, int timeoutMs);

} // namespace qzisup
