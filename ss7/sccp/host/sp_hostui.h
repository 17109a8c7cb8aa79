// The SCCP user interface's primitives for host programs over byte vectors (a board message's
// content, event code first): a thin layer over the layer's one host codec (sp_uihost.h), for
// qzsccp and the benchmarks. Addresses and user data as plain values; no runtime types here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sphost {

using Bytes = std::vector<uint8_t>;

struct Addr {
    bool pres = false;
    int16_t sw = 1; // 1 ITU, 2 ANSI
    bool niInd = false, rtgInd = false, ssnInd = false, pcInd = false;
    uint8_t ssn = 0;
    uint32_t pc = 0;
    uint8_t gtFormat = 0; // 0 no global title
    uint8_t gt[4] = {};   // the format's header fields, as the layer's GlbTi holds them
    Bytes digits;         // the address signals, two BCD digits an octet, low digit first
};

struct UDat {
    uint8_t pClass = 0, retOpt = 0, credit = 0;
    Addr cd, cg;
    uint8_t tmr = 0, esc = 0, prior = 0;
    Bytes data;
};

// Decimal digits as address signals (cmBcdPack); empty when one is not a digit.
Bytes Bcd(const std::string &digits);
// A global title of format 4 (ITU: translation type 0, E.164, international) or 2 (ANSI-style
// translation type 0) with these digits; routed on global title.
Addr GtAddr(const std::string &digits, uint8_t fmt, int16_t sw);

// Requests, event code first; empty when a field does not fit (more than 32 digit octets).
Bytes BndReq(int16_t suId, int16_t spId, uint8_t ssn, uint8_t type);
Bytes UDatReq(int16_t spId, const UDat &u);
Bytes UbndReq(int16_t spId, int16_t reason);
Bytes SteReq(int16_t spId, uint8_t aSsn, uint8_t uStat); // uStat 3 out of service, 4 in service
// The coordinated state change: the request to the backup (0xA4) and the backup's grant (0xA5).
Bytes CordReq(int16_t spId, uint8_t aSsn);
Bytes CordRsp(int16_t spId, uint8_t aSsn);

// ---- the connection-oriented requests

struct ConId {
    int16_t suId = 0, spId = 0;
    uint32_t suInstId = 0, spInstId = 0; // the user's own instance, the layer's reference
};

// Request type 0 to cd from cg, class 2 or 3 (credit for class 3), with user data.
Bytes ConReq(const ConId &id, uint8_t pClass, uint8_t credit, const Addr &cd, const Addr &cg,
             const Bytes &data);
// The response to a connection indication (id.spInstId the reference it gave).
Bytes ConRsp(const ConId &id, uint8_t pClass, uint8_t credit, const Bytes &data);
Bytes DatReq(const ConId &id, const Bytes &data);
Bytes EDatReq(const ConId &id, const Bytes &data);
Bytes RstReq(const ConId &id, uint8_t rsn, bool response); // 0xAB, or the response 0xAC
Bytes DisReq(const ConId &id, uint8_t rsn, const Bytes &data);

// What a connection-oriented indication (0xB7-0xBE, 0xE0) names: its connection, class and
// credit of a connection indication or confirm, its user data; false for another message or one
// cut short.
struct ConInd {
    uint8_t event = 0;
    ConId id;
    uint8_t pClass = 0, credit = 0, type = 0, rsn = 0;
    uint32_t slr = 0;
    Bytes data;
};
bool GetConInd(const Bytes &content, ConInd *out);

// One line for an indication or confirm of the user interface (0xB0-0xBF, 0xE0, 0xED, 0xEF);
// *kind is the event, 0 for a message too short for its fields.
std::string Describe(const Bytes &content, uint8_t *kind);
// An address as text: "pc 0x.. ssn .. gt fmt F DIGITS route gt|ssn".
std::string AddrText(const Addr &a);

} // namespace sphost
