// Helpers the network board tests share: text searches in logs and tool output, and counting
// the packets of a capture that tshark matches.
#pragma once

#include <string>
#include <vector>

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

} // namespace nete2e
