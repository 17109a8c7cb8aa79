// MTP3 frames (SI 3) of SCCP messages in a pcap for tshark, and tshark's PDML of each packet:
// shared by the codec's and the connectionless service's tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ss7/gen.h"

namespace tshark {

using Bytes = std::vector<U8>;

inline void le32(Bytes &b, U32 v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(U8(v >> (8 * i)));
}

// A routing label (ITU: DPC 2, OPC 1 unless given; ANSI 24-bit point codes) with link selection
// sls in front of the message.
inline Bytes mtp3(U8 sw, const Bytes &sccp, U8 sls = 5, U32 opc = 1, U32 dpc = 2)
{
    Bytes f = {U8(0x80 | 3)}; // national network, SCCP
    if (sw == 2) {
        for (U32 pc : {0x010203u, 0x040506u})
            for (int i = 0; i < 3; i++)
                f.push_back(U8(pc >> (8 * i)));
        f.push_back(sls);
    } else {
        le32(f, (dpc & 0x3FFF) | (opc & 0x3FFF) << 14 | U32(sls & 15) << 28);
    }
    f.insert(f.end(), sccp.begin(), sccp.end());
    return f;
}

inline bool writePcap(const std::string &path, const std::vector<Bytes> &frames)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    Bytes h;
    le32(h, 0xA1B2C3D4u);
    h.insert(h.end(), {2, 0, 4, 0});
    le32(h, 0);
    le32(h, 0);
    le32(h, 65535);
    le32(h, 141); // MTP3
    U32 n = 0;
    for (const Bytes &fr : frames) {
        le32(h, ++n);
        le32(h, 0);
        le32(h, U32(fr.size()));
        le32(h, U32(fr.size()));
        h.insert(h.end(), fr.begin(), fr.end());
    }
    bool ok = fwrite(h.data(), 1, h.size(), f) == h.size();
    return fclose(f) == 0 && ok;
}

// The PDML of every packet of the file.
inline std::vector<std::string> packets(const std::string &pcap, const std::string &opts)
{
    std::string cmd = "tshark -n -r " + pcap + " " + opts + " -T pdml 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    std::string pdml;
    char buf[65536];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        pdml.append(buf, n);
    if (p)
        pclose(p);
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = pdml.find("<packet>", at)) != std::string::npos) {
        size_t end = pdml.find("</packet>", at);
        out.push_back(pdml.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos)
            break;
        at = end;
    }
    return out;
}

} // namespace tshark
