// tshark's PDML of a pcap file, for the tests that judge our frames by tshark.
#pragma once
#include <cstdio>
#include <string>

// Runs tshark once on the file with the options; its PDML (empty where tshark did not run).
inline std::string tsharkPdml(const std::string &pcap, const std::string &opts)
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
    return pdml;
}
