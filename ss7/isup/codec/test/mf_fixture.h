// Test support: board memory with variant databases placed in it as the loader places them, and
// encode/decode helpers over the codec's calling order.
#pragma once
#include <string>
#include <vector>

#include "isup/mf.h"
#include "isup/si_db.h"

namespace mftest {

// Board memory mapped once per program; each database built and placed once.
const void *db(const std::string &name);
MfCfgProf prof(const std::string &name);

struct Coded {
    S16 hdr = -1, body = -1;
    std::vector<U8> octets;
    MfMsgCtl ctl{};
};

// Encodes the message of type `type` from `pdu` after the given prefix octets (the CIC).
Coded encode(const std::string &dbName, U8 type, const SiAllPdus &pdu, bool validate = true,
             const std::vector<U8> &prefix = {});
struct Decoded {
    S16 hdr = -1, body = -1;
    SiPduHdr h{};
    SiAllPdus pdu{};
    MfMsgCtl ctl{};
};
Decoded decode(const std::string &dbName, const std::vector<U8> &octets, bool validate = true);

// The header and message structure for a type, every element absent.
SiAllPdus cleared();

}  // namespace mftest
