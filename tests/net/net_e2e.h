// Helpers the network board tests share: text searches in logs and tool output, and counting
// the packets of a capture that tshark matches.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "e2e_background.h"
#include "e2e_harness.h"

namespace nete2e {

inline bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// The lines of tshark's output that are numbers alone (what else it says is not counted).
inline int Numbers(const std::string &text)
{
    int n = 0;
    std::string line;
    for (char c : text + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        n += !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
        line.clear();
    }
    return n;
}

// The number of packets of a capture that match a display filter (tshark run as `tshark` with
// the preferences in `options` first), -1 when tshark fails.
inline int Matching(const std::string &tshark, const std::string &pcap, const std::string &filter, std::string *out,
                    const std::vector<std::string> &options = {})
{
    std::vector<std::string> args = {tshark, "-n"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-r", pcap, "-Y", filter, "-T", "fields", "-e", "frame.number"});
    e2e::ToolResult r = e2e::RunTool(args);
    *out = r.out;
    if (r.exit != 0)
        return -1;
    return Numbers(r.out);
}

// ISUP messages of a capture counted by CIC, message type and originating point code (as
// tshark shows the code), from one tshark run: a capture is read once, not once per count.
struct IsupCounts {
    std::vector<std::string> lines; // "CIC TYPE OPC", one a message
    bool ok = false;

    IsupCounts(const std::string &tshark, const std::string &pcap, const std::string &opcField,
               const std::vector<std::string> &options = {})
    {
        std::vector<std::string> args = {tshark, "-n"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-r", pcap, "-Y", "isup", "-T", "fields", "-E", "separator=/s", "-e",
                                 "isup.cic", "-e", "isup.message_type", "-e", opcField});
        e2e::ToolResult r = e2e::RunTool(args);
        ok = r.exit == 0;
        std::string line;
        for (char c : r.out + "\n") {
            if (c != '\n') {
                line += c;
                continue;
            }
            unsigned cic = 0, type = 0;
            char opc[32] = {};
            // the code field may come more than once (ANSI: "1-1-1,65793,0x10101"): the first
            if (sscanf(line.c_str(), "%u %i %31[^, ]", &cic, &type, opc) == 3)
                lines.push_back(std::to_string(cic) + " " + std::to_string(type) + " " + opc);
            line.clear();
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
