// qztup's management data units: the requests of its steps, built with the layer's own codec,
// and the one line that tells each answer (its result code and the record's fields by name).
#pragma once

#include "tup_mdu.h"
#include "tup_sdu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qztup {

using Bytes = std::vector<uint8_t>;

// A number, decimal or 0x-hexadecimal, of at most `max`.
bool Number(const std::string &text, uint64_t max, uint64_t *out);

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

// A circuit range's configuration as the host fills it: its timers' default seconds.
void InitCircCfg(TupCircCfg *c);
// Network SAP `sap` on MTP3's SAP `mtpSap`, with this board's point code.
Bytes NsapRequest(uint16_t sap, int16_t mtpSap, uint32_t opc, int16_t switchType = 1);
Bytes UsapRequest(uint16_t sap, int16_t switchType = 1);
// `count` circuits from number `id` and CIC `cic`, between point codes `opc` and `dpc`.
Bytes CircuitRequest(uint32_t id, uint16_t cic, uint32_t opc, uint32_t dpc, uint16_t count, uint16_t sap = 0,
                     uint16_t group = 0);
// A circuit request's timer tN (1-19, 25) set to `secs` seconds.
void SetCircuitTimer(Bytes *unit, unsigned n, uint16_t secs);
// A circuit request's own point code (altOrgPointCode) set.
void SetCircuitOpc(Bytes *unit, uint32_t opc);
// The network SAP's message trace to the host on or off.
Bytes SapTraceRequest(uint16_t sap, bool on);

// The application's bind request (an SDU, event first).
Bytes BindRequest(uint16_t suId, uint16_t spId);
// An indication to the application: its event, subType, circuit and elements.
std::string DescribeIndication(const uint8_t *wire);
// A message trace record (the unit's data): direction, point code, CIC and octets.
std::string DescribeTrace(const uint8_t *data);

// The answer's line: "ccode N" and, for a general record, its fields by name.
std::string DescribeHeader(const uint8_t *wire);
std::string DescribeGen(const uint8_t *data);
// A read record of element `entType` (network SAP, user SAP, circuit) or a circuit's status.
std::string DescribeRecord(uint8_t entType, const uint8_t *data);
std::string DescribeCircuitStatus(const uint8_t *data);
// A group's status (its key and count) and statistics (the counters that are not zero).
std::string DescribeGroupStatus(const uint8_t *data);
std::string DescribeGroupStats(const uint8_t *data);

} // namespace qztup
