// The isup module end to end: the launcher starts one board under qemu-ppc with the module
// loaded, and a script configures its ISUP layer with qzisup over host channel 20 and reads the
// alarms the layer raised on the log channel.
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

TEST(IsupE2e, ConfiguredOverHostChannel20WithConfirmsErrorIndicationsAndAlarms)
{
    if (!Exists(ISUP_MODULE))
        GTEST_SKIP() << "board build not present";
    e2e::TempDir tmp("isupe2e");
    const std::string q = std::string("run ") + QZISUP_TOOL + " --dir @b ";
    std::ofstream(tmp.at("isup.steps"))
        // a board-mode event (its alarm only, raised before the answers below); general,
        // circuits and routes confirmed with their images; a network SAP whose database is not on
        // the board and a circuit of another board's instance refused with theirs; read-backs
        // return what was stored
        << q << "event 53 gen nsap 0 8 cir 1 100 0x20 cir 2 101 0x20 rout 1234 0x20 read gen"
                " read cir 1 read cir 2 inst 77 cir 3 102 0x20\n"
        << "status 1\n" // the board refused two of them: the tool's result says so
        << "expect event 53 sent\n"
        << "expect gen: confirm 61 (start 0, end 340), image back byte for byte\n"
        << "expect nsap 0 8: error indication 255 (start 0, end 340), image back byte for byte, refused by the board\n"
        << "expect cir 1 100 0x20: confirm 61 (start 0, end 340), image back byte for byte\n"
        << "expect cir 2 101 0x20: confirm 61 (start 0, end 340), image back byte for byte\n"
        << "expect rout 1234 0x20: confirm 61 (start 0, end 340), image back byte for byte\n"
        << "expect read gen: confirm 61 (start 0, end 340), read back as configured\n"
        << "expect read cir 1: confirm 61 (start 0, end 340), read back as configured\n"
        << "expect read cir 2: confirm 61 (start 0, end 340), read back as configured\n"
        << "expect cir 3 102 0x20: error indication 255 (start 0, end 340), image back byte for byte\n"
        // a circuit count beyond the circuits the board has configured is refused, nothing sent
        << q << "cirs 1 100 0x20 99999\n"
        << "status 1\n"
        << "expect qzisup: cirs 1 COUNT 99999: ids 1 to 99999 are not within the 16 circuits configured\n"
        << "reject cir 1: \n"
        // a circuit's own network indicator (national) stored and read back; one outside 0 to 3
        // refused before anything is sent
        << q << "cir 4 103 0x20 8 2 read cir 4\n"
        << "expect cir 4 103 0x20 8 2: confirm 61 (start 0, end 340), image back byte for byte\n"
        << "expect read cir 4: confirm 61 (start 0, end 340), read back as configured\n"
        << q << "cir 5 104 0x20 8 4\n"
        << "status 2\n"
        << "expect qzisup: network indicator '4' of step 'cir' is not 0 to 3\n"
        << "reject cir 5 104\n"
        // values out of their range, each refused by the board with its answer as the result
        // (a circuit id of 0 or above the 16 configured, a point code beyond 24 bits, also for
        // circuit 1 already configured, a database not on the board, a variant there is not);
        // read back after them, circuit 1 is as configured and the others were not stored
        << q << "cir 1 100 0x20 cir 17 117 0x20 cir 99999 300 0x20 cir 0 300 0x20 cir 1 100 0x1000000"
                " nsap 1 8 NOSUCHDB usap 1 99 read cir 1 read cir 17 read nsap 1 read usap 1\n"
        << "status 1\n"
        << "expect cir 1 100 0x20: confirm 61 (start 0, end 340), image back byte for byte\n"
        << "expect cir 17 117 0x20: error indication 255 (start 0, end 340), image back byte for byte, refused by the board\n"
        << "expect cir 99999 300 0x20: error indication 255 (start 0, end 340), image back byte for byte, refused by the board\n"
        << "expect cir 0 300 0x20: error indication 255 (start 0, end 340), image back byte for byte, refused by the board\n"
        << "expect cir 1 100 0x1000000: error indication 255 (start 0, end 340), image back byte for byte, refused by the board\n"
        << "expect nsap 1 8 NOSUCHDB: error indication 255 (start 0, end 340), image back byte for byte, refused by the board\n"
        << "expect usap 1 99: error indication 255 (start 0, end 340), image back byte for byte, refused by the board\n"
        << "expect read cir 1: confirm 61 (start 0, end 340), read back as configured\n"
        << "expect read cir 17: error indication 255 (start 0, end 340), image back byte for byte, refused by the board\n"
        << "expect read nsap 1: error indication 255 (start 0, end 340), image back byte for byte, refused by the board\n"
        << "expect read usap 1: error indication 255 (start 0, end 340), image back byte for byte, refused by the board\n"
        // service requests from the host side's packer: a connect request that ends after its
        // circuit, and a whole one with an extension element while none are configured
        << q << "conreq short conreq ext\n"
        << "expect conreq short sent\n"
        << "expect conreq ext sent\n"
        // the call driver's whole connect request (an IAM to 1234) is read by the layer, which
        // refuses it for the user SAP that is not bound: no indication comes
        << q << "call 1 1234 serve 300 none 0\n"
        << "expect call 1 1234 sent\n"
        << "expect calls: set up 0, released 0\n"
        // layer management: a circuit's status and statistics; statistics of a network SAP
        // that is not configured refused (dated); control denied while the role is unknown
        << q << "sta cir 1 sts cir 1 1 sts nsap 0 0 cntrl 3 1 0 0 0\n"
        << "status 1\n"
        << "expect sta cir 1: confirm 65 (start 0, end 340), answered, transState 0 callState 12\n"
        << "expect sts cir 1 1: confirm 69 (start 0, end 340), answered, counters all 0\n"
        << "expect sts nsap 0 0: error indication 255 (start 0, end 340), image differs\n"
        << "expect cntrl 3 1 0 0 0: error indication 255 (start 0, end 340), image back byte for "
           "byte\n"
        // the alarms reach the log receiver on their own channel
        << "sleep 500\n"
        << "run cat @b/log.txt\n"
        << "expect 0x4955 ISUP version 8.1 initialized\n"
        << "expect 0x4941 General configuration complete [0]\n"
        << "expect SiMiLsiCfgReq() Failed, protocol variant <ITU97> not loaded\n"
        << "expect 0x4944 Network SAP configuration failed [NSAP=0]\n"
        << "expect 0x4949 Route configuration complete [ROUTE=1]\n"
        << "expect 0x494E Statistics request failed [ID=0]\n"
        << "expect SiMiLsiCfgReq() Failed, invalid header\n"
        << "expect HMI Connected event received\n"
        << "expect Unpacking failure [2][err1176]\n"
        << "expect Not configured for extended elements [1][err1262]\n"
        << "expect SiUiSitConReq() Failed, invalid spId\n"
        << "expect STICIR circuit out of range \n"
        << "expect STICIR point code beyond 24 bits \n";
    e2e::ToolResult r = e2e::RunTool({ISUP_QZLAUNCH, ISUP_TOPOLOGY, "--run-dir", tmp.at("run"),
                                      "--script", tmp.at("isup.steps")});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("qzlaunch: script passed"), std::string::npos) << r.out;
}

} // namespace
