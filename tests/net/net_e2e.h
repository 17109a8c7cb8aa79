// Helpers the network board tests share: text searches in logs and tool output, and counting
// the packets of a capture that tshark matches.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "e2e_background.h"
#include "e2e_harness.h"
#include "e2e_pcap.h"

namespace nete2e {

inline bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// The number of packets of a capture that match a display filter (tshark run as `tshark` with
// the preferences in `options` first), -1 when tshark fails.
inline int Matching(const std::string &tshark, const std::string &pcap, const std::string &filter, std::string *out,
                    const std::vector<std::string> &options = {})
{
    return e2e::PcapCount(tshark, pcap, filter, out, options);
}

// ISUP messages of a capture counted by CIC, message type and originating point code (as
// tshark shows the code), from one tshark run: a capture is read once, not once per count.
struct IsupCounts {
    std::vector<std::string> lines; // "CIC TYPE OPC", one a message
    bool ok = false;

    IsupCounts(const std::string &tshark, const std::string &pcap, const std::string &opcField,
               const std::vector<std::string> &options = {})
    {
        std::vector<std::string> o = options;
        o.insert(o.end(), {"-Y", "isup"});
        e2e::PcapFields f(tshark, pcap, {"isup.cic", "isup.message_type", opcField}, o);
        ok = f.exit == 0;
        for (const std::vector<std::string> &r : f.rows) {
            // the code field may come more than once (ANSI: "1-1-1,65793,0x10101"): the first
            unsigned cic = 0, type = 0;
            if (sscanf(r[0].c_str(), "%u", &cic) == 1 && sscanf(r[1].c_str(), "%i", &type) == 1)
                lines.push_back(std::to_string(cic) + " " + std::to_string(type) + " " + r[2].substr(0, r[2].find(',')));
        }
    }

    int Count(int cic, int type, const std::string &opc) const
    {
        std::string key = std::to_string(cic) + " " + std::to_string(type) + " " + opc;
        int n = 0;
        for (const std::string &l : lines)
            n += l == key;
        return n;
    }
};

// A far ISUP user's run (qzisup ARGS on board 2, binding first) started in the background: the
// layer's indications reach it once it has printed its bind confirm, which this waits for.
inline bool StartFarUser(e2e::BackgroundTool *user, const qzlaunch::Launcher &l, const std::vector<std::string> &args,
                         const std::string &out, const std::string &toolDir)
{
    return user->Start(l, args, out, toolDir) && user->Printed("bind confirm");
}

} // namespace nete2e
