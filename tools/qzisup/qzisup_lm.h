// qzisup's layer-management requests beyond configuration (control 76, statistics 68, status 64)
// and the user's status request 120 for circuit and group supervision.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "si_img.h"

namespace qzisup {

// The header of a request of `msgType` for the layer of board instance `inst`.
void LmHeader(uint8_t *img, uint8_t msgType, uint8_t inst, S16 elmnt, uint16_t inst1,
              uint16_t inst2, uint16_t inst3);
// control: subAction, action, the cirId word (a circuit id or a trace mask); the element is
// the circuit for subAction 1, the network SAP for 4 (elmntInst1 the SAP), else general
void Cntrl(uint8_t *img, uint8_t inst, uint8_t sub, uint8_t action, uint32_t word, uint16_t inst1,
           uint16_t inst2);
// statistics of a network SAP or of a circuit (the id in its two halves), action 0 or 1
bool Sts(uint8_t *img, uint8_t inst, const std::string &element, uint32_t which, uint16_t action);
void Sta(uint8_t *img, uint8_t inst, uint32_t cirId);
// What an answer of `event` says beyond its kind: status codes, the counters that are not zero.
std::string Describe(uint8_t event, S16 elmnt, const uint8_t *img);

// A status request after its event octet: user SAP 0, the circuit, the event type and its body:
// the range with the status bits of `mask` (types 28, 29, 31, 32), the range alone (30, 33), or
// range + 1 state octets each `mask`'s low octet (34, 35); a group blocking or unblocking body
// carries the type indicator `typeInd` (0 maintenance, 1 hardware).
bool StaReq(uint8_t evntType, uint32_t circuit, uint8_t range, uint32_t mask,
            std::vector<uint8_t> *out, uint8_t typeInd = 0);

} // namespace qzisup
