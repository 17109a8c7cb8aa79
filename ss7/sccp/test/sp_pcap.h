// MTP3 frames (SI 3) of SCCP messages in a pcap for tshark, and tshark's PDML of each packet:
// shared by the codec's and the connectionless service's tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pcap_file.h"
#include "ss7/gen.h"

namespace tshark {

using Bytes = std::vector<U8>;

// A routing label (DPC 2, OPC 1 unless given: 14 bits each for ITU, 24 for ANSI) with link
// selection sls in front of the message.
inline Bytes mtp3(U8 sw, const Bytes &sccp, U8 sls = 5, U32 opc = 1, U32 dpc = 2)
{
    return qzpcap::Mtp3Frame(sw == 2, U8(0x80 | 3), opc, dpc, sls, sccp); // national network, SCCP
}

inline bool writePcap(const std::string &path, const std::vector<Bytes> &frames)
{
    return qzpcap::Write(path, qzpcap::kLinkMtp3, frames);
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
