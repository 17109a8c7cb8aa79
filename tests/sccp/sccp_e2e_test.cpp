// The sccp module end to end: the launcher starts one board under qemu-ppc with the mtp and sccp
// modules loaded, and a script configures, controls and queries its SCCP layer with qzsccp over
// host channel 30 and reads the alarms the layer raised on the log channel.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e_harness.h"

namespace {

bool Exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

TEST(SccpE2e, ConfiguredOverHostChannel30WithResultCodesReadBacksAndAlarms)
{
    if (!Exists(SCCP_MODULE) || !Exists(SCCP_MTP_MODULE))
        GTEST_SKIP() << "board build not present";
    e2e::TempDir tmp("sccpe2e");
    const std::string q = std::string("run ") + QZSCCP_TOOL + " --dir @b ";
    const std::string cfm = ": confirm 0x3D result ";
    const std::string win = " (start 0, end 520)";
    std::string quiet; // requests enough to pass the memory check's 22nd activation
    for (int i = 0; i < 24; i++)
        quiet += " sta 0";
    std::ofstream(tmp.at("sccp.steps"))
        // refused before the general configuration, and a request cut short; then alarm level
        // 0 with a memory threshold that every check crosses: no status alarm comes
        << q << "usap 0 3 short gen 0 101 usap 0 3" << quiet << "\n"
        << "expect usap 0 3" << cfm << "4111" << win << "\n"
        << "expect short" << cfm << "4110" << win << "\n"
        << "expect gen 0 101" << cfm << "0" << win << "\n"
        << "expect sta 0: confirm 0x41 result 0" << win << "\n"
        // level 3: informational and debugging texts; every element configured and read back
        << q << "level 3 gen 3 usap 0 3 nsap 0 1 7 rte 0x20 8 rte 0x20 8 gt 1234 2 1 gt 55 3 2"
                " read gen read usap 0 read nsap 0 read rte 0x20 read gt 1234 delrte 0x20"
                " read rte 0x20 sts gen 1 sts nsap 0 0 sts usap 1 1 trace on\n"
        << "expect level 3: confirm 0x4D result 0" << win << "\n"
        << "expect gen 3" << cfm << "0" << win << "\n"
        << "expect usap 0 3" << cfm << "0" << win << "\n"
        // the bind goes out to MTP3 (entity 21)
        << "expect nsap 0 1 7" << cfm << "0" << win << "\n"
        << "expect rte 0x20 8" << cfm << "0" << win << "\n"
        << "expect rte 0x20 8" << cfm << "4110" << win << "\n"
        << "expect gt 1234 2 1" << cfm << "0" << win << "\n"
        << "expect gt 55 3 2" << cfm << "4110" << win << "\n"
        // the memory thresholds are the first configuration's, the alarm level the second's
        << "expect read gen" << cfm << "0" << win << ", read back, differs at offset 171 (101, sent 3)\n"
        << "expect read usap 0" << cfm << "0" << win << ", read back as configured\n"
        << "expect read nsap 0" << cfm << "0" << win << ", read back as configured\n"
        << "expect read rte 0x20" << cfm << "0" << win << ", read back as configured\n"
        << "expect read gt 1234" << cfm << "0" << win << ", read back as configured\n"
        << "expect delrte 0x20" << cfm << "0" << win << "\n"
        << "expect read rte 0x20" << cfm << "4112" << win << "\n"
        << "expect sts gen 1: confirm 0x45 result 0" << win << "\n"
        << "expect sts nsap 0 0: confirm 0x45 result 0" << win << "\n"
        << "expect sts usap 1 1: confirm 0x45 result 4112" << win << "\n"
        << "expect trace on: confirm 0x4D result 0" << win << "\n"
        // the alarms reach the log receiver on their own channel
        << "sleep 500\n"
        << "run cat @b/log.txt\n"
        << "expect MTP3 now Stand-alone\n"
        << "expect 0x48F1 DEBUG: SCCP Binding MTP3 Sap 7, switch type 1\n"
        << "reject Binding to MTP3\n"
        << "expect Must Download GEN Configuration before SAPs\n"
        << "expect Duplicate Route Configured [32]\n"
        << "expect Invalid GT Format for ANSI\n"
        << "reject 0x4812\n"
        << "reject 0x48F0\n";
    e2e::ToolResult r = e2e::RunTool({SCCP_QZLAUNCH, SCCP_TOPOLOGY, "--run-dir", tmp.at("run"),
                                      "--script", tmp.at("sccp.steps")});
    // (a kernel image without the level-1 driver has no MTP1 channel API for the mtp module)
    if (r.exit != 0 && r.out.find("unresolved: mtp1CommAttach;") != std::string::npos)
        GTEST_SKIP() << "kernel image without the MTP1 channel API";
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("qzlaunch: script passed"), std::string::npos) << r.out;
}

} // namespace
