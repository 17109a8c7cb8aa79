// ISUP messages as MTP3 frames in a pcap file (link type 141): the service information octet
// (SI 5, or 13 for BICC), the routing label (ITU 14-bit or ANSI 24-bit point codes), the CIC (two
// octets, four in BICC, least significant first) and the message the codec encoded.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "isup/mf.h"
#include "si_dbspec.h"

namespace isuppcap {

using Bytes = std::vector<U8>;

struct Label {
    U32 opc = 1, dpc = 2;
    U8 sls = 0;
    U8 ni = 2;  // network indicator (national)
};

// The MTP3 frame of an ISUP message of variant `sw`.
Bytes mtp3(Swtch sw, const Label &l, U32 cic, const Bytes &isup);

// Encodes message `type` from `pdu` with the named database (built and placed in board memory).
// The codec's result; the message octets (from the message type on) in `out`.
S16 encode(const std::string &db, U8 type, const SiAllPdus &pdu, Bytes *out);
// Decodes ISUP octets (from the message type on) with the named database.
S16 decode(const std::string &db, const Bytes &isup, SiPduHdr *hdr, SiAllPdus *pdu, MfMsgCtl *ctl);

// Appends the message a pass-along message carries: the variant's first message without
// parameters beyond its fixed part (a continuity or suspend message), encoded.
void appendPassAlong(const sidb::Variant &v, Bytes *pam);

class Writer {
public:
    bool open(const std::string &path);
    bool add(const Bytes &frame);
    bool close();
    ~Writer() { close(); }

private:
    FILE *f_ = nullptr;
    U32 n_ = 0;
};

}  // namespace isuppcap
