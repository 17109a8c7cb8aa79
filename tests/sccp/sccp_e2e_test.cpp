// The sccp module end to end: the launcher starts one board under qemu-ppc with the mtp and sccp
// modules loaded, and a script configures, controls and queries its SCCP layer with qzsccp over
// host channel 30 and reads the alarms the layer raised on the log channel. Then MTP3 gets a SAP
// for SCCP: a network SAP's bind reaches it, MTP3 binds it and gives SCCP its role, and two host
// users bound over channel 30 send unit data that global-title translation routes back to this
// node, and unit data that it cannot route, which comes back as a notice. Last, a table of
// values out of their range (point codes beyond 24 bits, SSNs above 255, digits and numbers
// that are not): qzsccp refuses each run whole, naming the value, and nothing of it reaches
// the board.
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
        << "status 1\n" // refusals are the tool's result, and each says so by name
        << "expect usap 0 3" << cfm << "4111" << win << ", refused by the board: SCCP_NOGENCFG\n"
        << "expect usap 0 3" << cfm << "4111" << win << "\n"
        << "expect short" << cfm << "4110" << win << "\n"
        << "expect gen 0 101" << cfm << "0" << win << "\n"
        << "expect sta 0: confirm 0x41 result 0" << win << "\n"
        // level 3: informational and debugging texts; every element configured and read back
        << q << "level 3 gen 3 usap 0 3 nsap 0 1 7 rte 0x20 8 rte 0x20 8 gt 1234 2 1 gt 55 3 2"
                " read gen read usap 0 read nsap 0 read rte 0x20 read gt 1234 delrte 0x20"
                " read rte 0x20 sts gen 1 sts nsap 0 0 sts usap 1 1 trace on\n"
        << "status 1\n"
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
        << "reject 0x48F0\n"
        // MTP3's SAP 7 for SCCP; SCCP's second network SAP binds to it
        << "run " << QZMTP_TOOL << " --dir @b apply " << tmp.at("mtp3.cfg") << "\n"
        << q << "nsap 1 1 7 listen 500 usap 1 3 bind 0 8 bind 1 9 gt 5678 4 1 0x10 9 1"
                " udata 0 gt:5678 a1b2c3 3 0 udata 1 pc:0x10:9 0a0b 1 0 udata 0 gt:1234 0102 1 8"
                " listen 5000 5 state 0 3 udata 0 gt:5678 a1b2 1 8 listen 3000 1 state 0 4 unbind 1"
                " udata 1 pc:0x10:9 0a0b 1 8 listen 1000\n"
        << "expect nsap 1 1 7" << cfm << "0" << win << "\n"
        << "expect bind confirm suId 0 spId 0 status 0\n"
        << "expect bind confirm suId 1 spId 1 status 0\n"
        << "expect run state 0xEF suId 0 state 50\n"
        << "expect gt 5678 4 1 0x10 9 1" << cfm << "0" << win << "\n"
        << "expect udata 0 gt:5678 a1b2c3 3 0: 3 sent\n"
        // translated to this node's point code: back to the requesting user, as it addressed it
        << "expect unit data 0xB1 suId 0 opc 0x10 class 0 len 3 sum 0x0216 data A1B2C3 cd {gt fmt 4"
           " 5678 route gt} cg {pc 0x10 ssn 8 route ssn}\n"
        // routed on SSN to its own subsystem at this node
        << "expect unit data 0xB1 suId 1 opc 0x10 class 0 len 2 sum 0x0015 data 0A0B\n"
        // no point code and no route for 1234: notice cause 1 with the data
        << "expect notice 0xB2 suId 0 opc 0x10 class 0 cause 1 len 2 sum 0x0003 data 0102\n"
        << "expect listen 5000 5: 5 unit data and notices (4 unit data in all)\n"
        // the user's subsystem out of service: its own unit data back is a notice, cause 3
        << "expect notice 0xB2 suId 0 opc 0x10 class 0 cause 3 len 2 sum 0x0153 data A1B2\n"
        // an unbound user is not served: nothing comes back
        << "expect listen 1000: 0 unit data and notices\n"
        // values out of their range: each run refused whole before anything is sent (the
        // route and title it deletes first are still there when read back after them all)
        << q << "rte 0x30 8 gt 4321 4 1 0x30 8 1 read rte 0x30 read gt 4321\n"
        << "expect read rte 0x30" << cfm << "0" << win << ", read back as configured\n"
        << "expect read gt 4321" << cfm << "0" << win << ", read back as configured\n"
        << q << "delrte 0x30 delgt 4321 rte 0x1000000 8\n"
        << "status 2\n"
        << "expect qzsccp: point code 0x1000000 of step 'rte' is above 0xFFFFFF\n"
        << "reject delrte 0x30:\n"
        << q << "delrte 0x30 delgt 4321 rte 0x30 256\n"
        << "status 2\n"
        << "expect qzsccp: SSN 256 of step 'rte' is above 255\n"
        << "reject delrte 0x30:\n"
        << q << "delrte 0x30 delgt 4321 gt 4321 4 1 0x1000000 8 1\n"
        << "status 2\n"
        << "expect qzsccp: point code 0x1000000 of step 'gt' is above 0xFFFFFF\n"
        << "reject delrte 0x30:\n"
        << q << "delrte 0x30 delgt 4321 gt 4321 4 1 0x30 300 1\n"
        << "status 2\n"
        << "expect qzsccp: SSN 300 of step 'gt' is above 255\n"
        << "reject delrte 0x30:\n"
        << q << "delrte 0x30 delgt 4321 pc 0x1000000\n"
        << "status 2\n"
        << "expect qzsccp: point code 0x1000000 of step 'pc' is above 0xFFFFFF\n"
        << "reject delrte 0x30:\n"
        << q << "delrte 0x30 delgt 4321 bind 0 256\n"
        << "status 2\n"
        << "expect qzsccp: SSN 256 of step 'bind' is above 255\n"
        << "reject delrte 0x30:\n"
        << q << "delrte 0x30 delgt 4321 delrte 0x1000000\n"
        << "status 2\n"
        << "expect qzsccp: point code 0x1000000 of step 'delrte' is above 0xFFFFFF\n"
        << "reject delrte 0x30:\n"
        << q << "delrte 0x30 delgt 4321 gt 43a1 4 1 0x30 8 1\n"
        << "status 2\n"
        << "expect qzsccp: '43a1' of step 'gt' is not decimal digits\n"
        << "reject delrte 0x30:\n"
        << q << "delrte 0x30 delgt 4321 rte 0x30 8x\n"
        << "status 2\n"
        << "expect qzsccp: '8x' of step 'rte' is not a number\n"
        << "reject delrte 0x30:\n"
        << q << "read rte 0x30 read gt 4321\n"
        << "expect read rte 0x30" << cfm << "0" << win << "\n"
        << "expect read gt 4321" << cfm << "0" << win << "\n"
        << "sleep 300\n"
        << "run cat @b/log.txt\n"
        << "expect SCCP Now Standalone\n"
        << "expect SCCP User Sap 0 [SSN 8] Out of Service\n"
        << "expect SCCP User Sap 0 [SSN 8] In Service\n"
        << "expect INFO: Sccp User SAP 1 Unbound\n"
        << "expect Error Unit Data Request for SAP with NSAP Not Bound\n";
    std::ofstream(tmp.at("mtp3.cfg"))
        << "mtp3 general spCode1 0x10 nmbDLSap 2 nmbNSap 8 nmbLnkSets 2\n"
        << "mtp3 nsap 7 lnkType 2 selector 0\n";
    e2e::ToolResult r = e2e::RunTool({SCCP_QZLAUNCH, SCCP_TOPOLOGY, "--run-dir", tmp.at("run"),
                                      "--script", tmp.at("sccp.steps")});
    // (a kernel image without the level-1 driver has no MTP1 channel API for the mtp module)
    if (r.exit != 0 && r.out.find("unresolved: mtp1CommAttach;") != std::string::npos)
        GTEST_SKIP() << "kernel image without the MTP1 channel API";
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("qzlaunch: script passed"), std::string::npos) << r.out;
}

} // namespace
