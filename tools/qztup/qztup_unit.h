// qztup's management data units: the requests of its steps, built with the layer's own codec,
// and the one line that tells each answer (its result code and the record's fields by name).
#pragma once

#include "tup_mdu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qztup {

using Bytes = std::vector<uint8_t>;

// The general configuration's defaults as the host's layer manager fills them.
void InitGenCfg(TupGenParms *g);
void InitGrpCfg(TupGrpCfg *g, uint16_t count);
// One field of the general configuration set by its name; false when there is no such field
// or the value does not fit it (`err` says which).
bool SetGenField(TupGenParms *g, const std::string &name, const std::string &value, std::string *err);
bool IsGenField(const std::string &name);

// A wire unit (event first, TUP_MDU_WIRE_LEN octets).
Bytes Request(uint8_t evntType, uint8_t entType, uint16_t sapId = 0, uint16_t groupId = 0,
              uint32_t circId = 0, uint16_t circCnt = 0);
Bytes GenRequest(const TupGenParms &g);
Bytes TraceRequest(uint32_t mask, bool on);

// The answer's line: "ccode N" and, for a general record, its fields by name.
std::string DescribeHeader(const uint8_t *wire);
std::string DescribeGen(const uint8_t *data);

} // namespace qztup
