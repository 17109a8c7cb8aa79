// The primitives qzcalls exchanges with a board's ISUP (host channel 20) and SCCP (host channel
// 30) layers, as host-frame content (ss7/ss_hframe_host.h): the event octet first, then what the layers' own host-side
// packers make (isup_sirec, sccp_uihost). Only standard types here, so that the ISUP and SCCP
// headers never meet in one file.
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

Bytes IsupBindReq(int16_t suId, int16_t spId);
// An IAM for the called number `digits` (a national number, ISDN plan).
bool IsupConReq(const CallIds &ids, const std::string &digits, Bytes *out);
// Address complete for an incoming call (ACM: a connection status request).
bool IsupAcmReq(const CallIds &ids, Bytes *out);
// The answer to an incoming call (ANM after the ACM).
bool IsupConRsp(const CallIds &ids, Bytes *out);
// A release with cause value `cause` (REL) and the response to a release (RLC).
bool IsupRelReq(const CallIds &ids, uint8_t cause, Bytes *out);
bool IsupRelRsp(const CallIds &ids, Bytes *out);

struct IsupInd {
    uint8_t event = 0;
    CallIds ids;
    int cause = -1; // a release indication's cause value, when present
};
// An indication or confirm of the layer; false when the data is none of them or malformed.
bool IsupReadInd(const Bytes &data, IsupInd *out);

// ---- SCCP

enum : uint8_t { kSccpBndCfm = 0xB0, kSccpUDatInd = 0xB1, kSccpStaInd = 0xB2 };

Bytes SccpBindReq(int16_t suId, int16_t spId, uint8_t ssn);

// A class-0 unit-data request to global title `calledGt` (translation type 0, ISDN plan,
// international number) and subsystem `ssn`, from `callingGt` with the same subsystem.
bool SccpUDatReq(int16_t spId, const std::string &calledGt, const std::string &callingGt,
                 uint8_t ssn, const Bytes &userData, Bytes *out);

struct SccpInd {
    uint8_t event = 0;
    int16_t suId = 0;
    uint32_t opc = 0;
    int cause = -1; // a notice's return cause
    Bytes userData;
};
// A bind confirm, a unit-data indication or a notice (a unit datum returned) of the layer;
// false for other data.
bool SccpReadInd(const Bytes &data, SccpInd *out);

} // namespace qzcalls
