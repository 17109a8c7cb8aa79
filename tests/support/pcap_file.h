// The tests' pcap files without tshark: one reader (either byte order; a record still being
// written at the end of a live capture is left out) and one writer (for tests that hand frames
// of their own to tshark), plus the MTP2 pseudo-header of the boards' signal-unit captures.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qzpcap {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMagic = 0xA1B2C3D4u;  // microsecond timestamps
constexpr uint32_t kLinkRawIp = 101;
constexpr uint32_t kLinkMtp2PseudoHeader = 139;
constexpr uint32_t kLinkMtp3 = 141;

struct Record {
    uint32_t sec = 0, usec = 0;
    Bytes data;
};

struct File {
    bool ok = false;  // a pcap file header was read
    uint32_t linkType = 0;
    std::vector<Record> records;
};

inline File Read(const std::string &path)
{
    File f;
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < 24)
        return f;
    auto byte = [&](size_t at) { return static_cast<uint8_t>(all[at]); };
    const bool big = byte(0) == 0xA1;
    if (!(big ? byte(1) == 0xB2 && byte(2) == 0xC3 && byte(3) == 0xD4
              : byte(0) == 0xD4 && byte(1) == 0xC3 && byte(2) == 0xB2 && byte(3) == 0xA1))
        return f;
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; i++)
            v = v << 8 | byte(at + (big ? i : 3 - i));
        return v;
    };
    f.ok = true;
    f.linkType = u32(20);
    for (size_t at = 24; at + 16 <= all.size();) {
        const size_t len = u32(at + 8), next = at + 16 + len;
        if (next > all.size())
            break;
        Record r;
        r.sec = u32(at);
        r.usec = u32(at + 4);
        r.data.assign(all.begin() + static_cast<long>(at + 16), all.begin() + static_cast<long>(next));
        f.records.push_back(std::move(r));
        at = next;
    }
    return f;
}

// The records a capture holds now (the frame number of its last one).
inline long Count(const std::string &path)
{
    return static_cast<long>(Read(path).records.size());
}

// Writes `frames` as one pcap file of link type `linkType`, the n-th frame at second n.
inline bool Write(const std::string &path, uint32_t linkType, const std::vector<Bytes> &frames)
{
    Bytes out;
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; i--)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    be32(kMagic);
    out.insert(out.end(), {0, 2, 0, 4});  // version 2.4
    be32(0);                              // time zone
    be32(0);                              // accuracy
    be32(65535);                          // snapshot length
    be32(linkType);
    uint32_t n = 0;
    for (const Bytes &fr : frames) {
        be32(++n);
        be32(0);
        be32(static_cast<uint32_t>(fr.size()));
        be32(static_cast<uint32_t>(fr.size()));
        out.insert(out.end(), fr.begin(), fr.end());
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    return fclose(f) == 0 && ok;
}

// A signal unit of a board's capture (link type 139): the pseudo-header's direction, annex A
// flag and link number, then the unit from its BSN octet on (LI in su[2], SIO in su[3]).
struct Mtp2Unit {
    bool sent = false;
    bool annexA = false;
    uint16_t link = 0;
    Bytes su;
    unsigned Li() const { return su.size() > 2 ? su[2] & 0x3Fu : 0; }
    // an LSSU's status (SIO 0 .. SIB 5), or -1
    int Status() const { return (Li() == 1 || Li() == 2) && su.size() > 3 ? su[3] & 7 : -1; }
};

inline std::vector<Mtp2Unit> Mtp2Units(const File &f)
{
    std::vector<Mtp2Unit> units;
    if (!f.ok || f.linkType != kLinkMtp2PseudoHeader)
        return units;
    for (const Record &r : f.records) {
        if (r.data.size() < 4)
            continue;
        Mtp2Unit u;
        u.sent = r.data[0] != 0;
        u.annexA = r.data[1] != 0;
        u.link = static_cast<uint16_t>(r.data[2] << 8 | r.data[3]);
        u.su.assign(r.data.begin() + 4, r.data.end());
        units.push_back(std::move(u));
    }
    return units;
}

// An MTP3 frame (link type 141): service information octet `sio`, the routing label (ITU: DPC,
// OPC and SLS in 32 bits; ANSI: DPC, OPC of 24 bits each and an SLS octet), then `payload`.
inline Bytes Mtp3Frame(bool ansi, uint8_t sio, uint32_t opc, uint32_t dpc, uint8_t sls, const Bytes &payload)
{
    Bytes f = {sio};
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; i++)
            f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    if (ansi) {
        le(dpc, 3);
        le(opc, 3);
        f.push_back(sls);
    } else {
        le((dpc & 0x3FFF) | (opc & 0x3FFF) << 14 | static_cast<uint32_t>(sls & 15) << 28, 4);
    }
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

}  // namespace qzpcap
