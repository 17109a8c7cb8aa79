// The primitives qzcalls exchanges with a board's ISUP and SCCP layers, through callctl and
// connctl on the host messaging framework (vxa, a context per board and layer). Only standard
// types here, so that the ISUP and SCCP headers never meet in one file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qzcalls {

using Bytes = std::vector<uint8_t>;

// ---- ISUP

// The events qzcalls reads.
enum : uint8_t {
    kIsupBndCfm = 8, kIsupConCfm = 13, kIsupConInd = 14, kIsupCnStInd = 90, kIsupRelCfm = 93, kIsupRelInd = 94,
    kIsupStaInd = 122,
};

struct CallIds {
    int16_t sap = 0;       // spId of a request, suId of an indication
    uint32_t suInstId = 0; // the application's call reference
    uint32_t spInstId = 0; // the layer's
    uint32_t circuit = 0;
};

// Requests through callctl on the board's framework context `ctx`: 0, or callctl's or the
// framework's result (ISUP_REFUSED for called digits that are none); nothing sent on failure.
// An IAM for the called number `digits` (a national number, ISDN plan).
uint32_t IsupConReq(uint32_t ctx, const CallIds &ids, const std::string &digits);
// Address complete for an incoming call (ACM: a connection status request).
uint32_t IsupAcmReq(uint32_t ctx, const CallIds &ids);
// The answer to an incoming call (ANM after the ACM).
uint32_t IsupConRsp(uint32_t ctx, const CallIds &ids);
// A release with cause value `cause` (REL) and the response to a release (RLC).
uint32_t IsupRelReq(uint32_t ctx, const CallIds &ids, uint8_t cause);
uint32_t IsupRelRsp(uint32_t ctx, const CallIds &ids);

struct IsupInd {
    uint8_t event = 0;
    CallIds ids;
    int cause = -1; // a release indication's cause value, when present
};
// The next indication of the context: 0 and *out; 0x240001 when none waits; else the retrieve's
// error (out->event then says which event it was, when known).
uint32_t IsupRetrieve(uint32_t ctx, IsupInd *out);

// ---- SCCP

enum : uint8_t { kSccpBndCfm = 176, kSccpUDatInd = 177, kSccpStaInd = 178, kSccpRunSte = 239 };
constexpr uint32_t kSccpCongAcked = 0x260006; // a congestion indication, acknowledged

// A class-0 unit-data request through connctl on the board's framework context `ctx` to global
// title `calledGt` (translation type 0, ISDN plan, international number) and subsystem `ssn`,
// from `callingGt` with the same subsystem: 0, or connctl's or the framework's result
// (0x260001 for a title that is not digits); nothing sent on failure.
uint32_t SccpUDatReq(uint32_t ctx, int16_t spId, const std::string &calledGt,
                     const std::string &callingGt, uint8_t ssn, const Bytes &userData);

struct SccpInd {
    uint8_t event = 0; // 0: nothing waited
    int16_t suId = 0;
    uint32_t opc = 0;
    int cause = -1; // a notice's return cause
    Bytes userData; // of a unit-data indication or notice
};
// The next indication of the context: 0 and *out (event 0 when none waits); else the retrieve's
// error.
uint32_t SccpRetrieve(uint32_t ctx, SccpInd *out);

} // namespace qzcalls
