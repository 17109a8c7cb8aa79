// A capture's packets as tshark shows chosen fields of them, read in one tshark run, for the
// end-to-end tests that count many kinds of packet in one capture (each count its own tshark run
// read the whole capture again: most of such a test's checking time).
#pragma once

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace e2e {

struct PcapFields {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows; // a packet's fields in the order of `names`
    std::vector<long> numbers;                   // each row's frame number
    int exit = -1;                               // tshark's status
    std::string out;                             // tshark's output, for a failure's message

    // tshark -n [options] -r pcap -T fields -e NAME..., one row a packet (a field tshark shows
    // more than once in a packet comes as one text, its values separated by commas).
    PcapFields(const std::string &tshark, const std::string &pcap, const std::vector<std::string> &fields,
               const std::vector<std::string> &options = {})
        : names(fields)
    {
        std::vector<std::string> args = {tshark, "-n"};
        args.insert(args.end(), options.begin(), options.end());
        // each row led by the packet's number: the lines tshark says besides (its warnings come
        // on the same output) are not rows
        args.insert(args.end(), {"-r", pcap, "-T", "fields", "-E", "separator=/t", "-e", "frame.number"});
        for (const std::string &f : fields)
            args.insert(args.end(), {"-e", f});
        ToolResult r = RunTool(args);
        exit = r.exit;
        out = r.out;
        std::string line;
        for (char c : r.out + "\n") {
            if (c != '\n') {
                line += c;
                continue;
            }
            std::vector<std::string> row;
            size_t at = 0;
            for (size_t end; (end = line.find('\t', at)) != std::string::npos; at = end + 1)
                row.push_back(line.substr(at, end - at));
            row.push_back(line.substr(at));
            if (row.size() == fields.size() + 1 && !row[0].empty() &&
                row[0].find_first_not_of("0123456789") == std::string::npos) {
                numbers.push_back(std::stol(row[0]));
                rows.push_back(std::vector<std::string>(row.begin() + 1, row.end()));
            }
            line.clear();
        }
    }

    // A row's view: field values by name.
    struct Row {
        const PcapFields &p;
        const std::vector<std::string> &v;
        const std::string &Text(const std::string &name) const
        {
            for (size_t i = 0; i < p.names.size(); i++)
                if (p.names[i] == name)
                    return v[i];
            static const std::string none;
            return none;
        }
        // whether one of the field's values is the number n (tshark shows 9 or 0x09)
        bool Is(const std::string &name, long n) const
        {
            const std::string &t = Text(name);
            for (size_t from = 0; from < t.size();) {
                size_t comma = t.find(',', from);
                std::string w = t.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                from = comma == std::string::npos ? t.size() : comma + 1;
                if (!w.empty() && strtol(w.c_str(), nullptr, w.rfind("0x", 0) == 0 ? 16 : 10) == n)
                    return true;
            }
            return false;
        }
        bool Present(const std::string &name) const { return !Text(name).empty(); }
    };

    // The number of packets for which `pred` holds.
    int Count(const std::function<bool(const Row &)> &pred) const
    {
        int n = 0;
        for (const std::vector<std::string> &r : rows)
            n += pred(Row{*this, r});
        return n;
    }
};

// The same as text, a packet a line of its fields separated by tabs (a test's substring checks).
inline std::string PcapText(const std::string &tshark, const std::string &pcap, const std::vector<std::string> &fields,
                            const std::vector<std::string> &options = {})
{
    PcapFields f(tshark, pcap, fields, options);
    std::string text;
    for (const std::vector<std::string> &r : f.rows) {
        for (size_t i = 0; i < r.size(); i++)
            text += (i == 0 ? "" : "\t") + r[i];
        text += "\n";
    }
    return text;
}

// The numbers of the packets of a capture that match a display filter (tshark with the
// preferences in `options` first); *out is tshark's output, *ok whether it ran.
inline std::vector<long> PcapMatching(const std::string &tshark, const std::string &pcap, const std::string &filter,
                                      std::string *out = nullptr, const std::vector<std::string> &options = {},
                                      bool *ok = nullptr)
{
    std::vector<std::string> o = options;
    o.insert(o.end(), {"-Y", filter});
    PcapFields f(tshark, pcap, {}, o);
    if (out != nullptr)
        *out = f.out;
    if (ok != nullptr)
        *ok = f.exit == 0;
    return f.numbers;
}

// Their count, -1 when tshark fails.
inline int PcapCount(const std::string &tshark, const std::string &pcap, const std::string &filter, std::string *out,
                     const std::vector<std::string> &options = {})
{
    bool ok = false;
    std::vector<long> n = PcapMatching(tshark, pcap, filter, out, options, &ok);
    return ok ? static_cast<int>(n.size()) : -1;
}

} // namespace e2e
