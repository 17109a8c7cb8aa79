// The bodies of callctl's requests and indications: the records of an event record in the
// order they travel. Of a compatibility pair a request packs one member (the BICC one when its
// presence octet is set, both set refuse the request); an indication carries both, the plain
// one first.
#pragma once

#include <stdint.h>

#include "callctl/callctl.h"

namespace callctl {

enum : uint8_t { kRec, kParmPair, kMsgPair };

struct Ent {
    uint8_t kind;
    uint8_t rec;   // SiRecId of a record
    uint16_t off;  // the record, or a pair's plain member
    uint16_t off2; // a pair's BICC member
};

struct Body {
    const Ent *ents;
    uint8_t n;
};

extern const Body kBodyNone, kBodyIam, kBodyAnswer, kBodyRelease, kBodyRelRsp, kBodyPassAlng,
    kBodyUsr2Usr, kBodySusRes;

// By type; kBodyNone for a type without parameters, null for a type the request refuses.
const Body *CnStReqBody(uint8_t evntType);
const Body *FacReqBody(uint8_t evntType);
const Body *StaReqBody(uint8_t evntType);
const Body &CnStIndBody(uint8_t evntType);
const Body &FacIndBody(uint8_t evntType);
const Body &StaIndBody(uint8_t evntType);

// A request's body, last entry first.
uint32_t PkBody(IsupCmdBuffer *b, const Body &d, const void *rec);
// An indication's body, both members of every pair.
uint32_t UnpkIndBody(IsupCmdBuffer *b, const Body &d, void *rec);

} // namespace callctl
