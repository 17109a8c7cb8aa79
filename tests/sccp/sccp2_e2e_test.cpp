// SCCP between two boards end to end: the sccp2 topology (two boards under qemu-ppc joined by
// one E1 trunk with an ITU and an ANSI signalling link), with a third board beyond board 2 for a
// relayed connection, started once by the launcher, the SCCP layers configured by qzsccp, and
// qzsccp runs speaking for a user on each board:
// - unit data translated on global title on board 1 (and in a second case on board 2) reaches
//   board 2's user; 1000 octets of an ITU96 user leave as 5 XUDT segments and arrive as one
//   indication; a called address board 2 cannot translate comes back as UDTS (as XUDTS when
//   sent in segments) with its cause when the user asked for a return, and not at all when not;
// - board 2's user taking its subsystem out of service and back sends SSP and SSA, which board
//   1's user hears as state indications, board 1 testing the subsystem with SSTs meanwhile;
// - the cable cut fails the link set: board 1's user hears the point code inaccessible and
//   accessible again, and the subsystem test after the resume (its route marked for it) is
//   answered by SSA, both in board 1's capture after the cut;
// - the coordinated state change between the two boards' backup subsystems (SOR, the
//   indication, the response, SOG and the confirm);
// - on the ANSI link beside it (each board's subsystem the other's backup, the other board an
//   adjacent translator), the resume after the cut starts the routing test (SRT), which the
//   other board answers with SNR; board 1's user taking its subsystem out of service and back
//   sends SSP and SBR, SSA and SNR to its adjacent backup, whose routing test meanwhile is
//   answered by SNR;
// - connections: two from board 1's user relayed by board 2, which translates their global title
//   to a third board beyond it (class 2, 300 octets each way; class 3, 600 octets in three DT2
//   under a window of 2), released end to end from either side; refusals by the far
//   user, for a subsystem board 2 does not have, and for board 2's subsystem out of service; a
//   connection released by board 1's receive-inactivity timer while its inactivity tests go out;
// and every capture decodes in tshark (each link in its own standard) with no malformed packet.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "built_options.h"
#include "e2e_harness.h"
#include "e2e_pcap.h"
#include "launcher.h"

namespace {

constexpr int kInServiceMs = e2e::kGuardMs; // MTP2 proving and the link test

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// The MTP2 states (llSt) of links 0 (ITU) and 1 (ANSI) of a board, as "S0 S1".
std::string LinkStates(const qzlaunch::Launcher &l, const std::string &board,
                       const std::vector<std::string> &links = {"0", "1"})
{
    std::vector<std::string> args = {"qzmtp", "--dir", "@" + board, "--timeout", "3000", "status"};
    args.insert(args.end(), links.begin(), links.end());
    qzlaunch::StepResult r = l.RunTool(args);
    std::string s;
    for (size_t at = r.out.find("llSt "); at != std::string::npos; at = r.out.find("llSt ", at + 1))
        s += (s.empty() ? "" : " ") + r.out.substr(at + 5, r.out.find('\n', at) - at - 5);
    return s;
}

// The number of packets of a capture that match a display filter (-1: tshark failed).
int Matching(const std::string &pcap, const std::string &filter, std::string *out, bool ansi = false)
{
    return e2e::PcapCount(SCCP2_TSHARK, pcap, filter, out,
                          ansi ? std::vector<std::string>{"-o", "mtp3.standard:ANSI"} : std::vector<std::string>{});
}


// Checks that the lines come in this order in text, each containing its pattern.
void InOrder(const std::string &text, const std::vector<std::string> &patterns)
{
    size_t at = 0;
    for (const std::string &p : patterns) {
        size_t f = text.find(p, at);
        ASSERT_NE(f, std::string::npos) << "missing (in order): " << p << "\n" << text;
        at = f + p.size();
    }
}

TEST(Sccp2E2e, ManagementAndUnitDataBetweenTwoBoards)
{
    ASSERT_EQ(chdir(SCCP2_SOURCE_DIR), 0);
    std::string path = std::string(SCCP2_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qzsccp2-e2e");
    qzlaunch::Topology t;
    std::string err;
    // the sccp2 topology, and a third board beyond board2 on its second trunk for the relayed
    // connection: ITU point 0x3003 (sccp2_3.cfg; board2's link toward it in sccp2_2to3.cfg)
    const std::string third = "board board3 board1.cfg eeprom=tools/topology/ss7links8.eeprom\n"
                              "cable board2:1 board3:0\n"
                              "load board3 ss7/mtp/mtp --name mtp --options 0x200\n"
                              "load board3 ss7/sccp/sccp --name sccp --options 0x200\n"
                              "run qzswi --dir @board2 trunk 2 config 5 4 1\n"
                              "run qzswi --dir @board3 trunk 1 config 5 4 0\n"
                              "run qzswi --dir @board2 port 3 64 local:4:16\n"
                              "run qzswi --dir @board3 port 1 64 local:0:16\n"
                              "run qzmtp --dir @board2 apply tools/topology/sccp2_2to3.cfg\n"
                              "run qzmtp --dir @board3 apply tools/topology/sccp2_3.cfg\n";
    ASSERT_TRUE(qzlaunch::ParseTopology(e2e::ReadFile(SCCP2_SOURCE_DIR "/tools/topology/sccp2.topo") + third,
                                        "sccp2.topo", SCCP2_SOURCE_DIR "/tools/topology", &t, &err))
        << err;
    // the MTP files as the topology names them, with MTP2's not-aligned timer (T2) at 2 s: a link
    // that starts its alignment while the cable is cut tries again 2 s later, not 5 s (ITU) or
    // 11.5 s (ANSI)
    for (qzlaunch::RunSpec &run : t.runs)
        if (run.args.size() == 5 && run.args[0] == "qzmtp" && run.args[3] == "apply") {
            std::string cfg = dir.at(run.args[4].substr(run.args[4].rfind('/') + 1));
            std::ofstream(cfg) << e2e::WithMtp2LinkSettings(e2e::ReadFile(run.args[4]), " t2 20");
            run.args[4] = cfg;
        }
    e2e::AtTimerRate(&t, dir);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const std::string b1 = l.Board("board1")->dir, b2 = l.Board("board2")->dir, b3 = l.Board("board3")->dir;

    // SCCP on both boards: user SAP 0 (ITU96, SSN 8) with the other board as its concerned
    // and backup point code; the other board's SSN 8 tested when its point resumes (0x11);
    // global titles 2002 and 1001 to the other board's SSN 8, 3003 and 4004 to board 2's SSN 8
    // routed on global title, where 4004 is translated to its own SSN 8 and 3003 is not known
    const std::string cfm = "confirm 0x3D result 0";
    qzlaunch::StepResult r = l.RunTool(
        {"qzsccp", "--dir", b1, "gen", "pc", "0x1001", "nsap", "0", "1", "1", "usap", "0", "7", "0x2002", "0x2002",
         "rte", "0x2002", "8", "0x11", "rte", "0x1001", "8", "gt", "2002", "4", "1", "0x2002", "8",
         "1", "gt", "3003", "4", "1", "0x2002", "8", "0", "gt", "4004", "4", "1", "0x2002", "8", "0",
         // 5005 and 6006 translated by board 2: to board 3's SSN 8, to its own SSN 9 (none)
         "gt", "5005", "4", "1", "0x2002", "8", "0", "gt", "6006", "4", "1", "0x2002", "8", "0",
         // ANSI: network SAP 1 on MTP3's SAP 2, user SAP 1 (ANSI96, SSN 8) backed up by board 2,
         // whose route is an adjacent translator (0x0D) with SSN 8 backed up here
         "pc", "0x10101", "nsap", "1", "2", "2", "usap", "1", "8", "0", "0x20202", "rtesw", "2", "0x0D", "rte",
         "0x20202", "8", "1", "0x10101", "rtesw", "2", "1", "rte", "0x10101", "8"});
    EXPECT_EQ(r.exit, 0) << r.out;
    r = l.RunTool({"qzsccp", "--dir", b2, "gen", "pc", "0x2002", "nsap", "0", "1", "1", "usap", "0", "7", "0x1001",
                   "0x1001", "rte", "0x1001", "8", "0x11", "rte", "0x2002", "8", "gt", "1001", "4",
                   "1", "0x1001", "8", "1", "gt", "4004", "4", "1", "0x2002", "8", "1", "rte", "0x3003", "8", "gt",
                   "5005", "4", "1", "0x3003", "8", "1", "gt", "6006", "4", "1", "0x2002", "9", "1", "pc", "0x20202", "nsap",
                   "1", "2", "2", "usap", "1", "8", "0", "0x10101", "rtesw", "2", "0x0D", "rte", "0x10101", "8", "1",
                   "0x20202", "rtesw", "2", "1", "rte", "0x20202", "8"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_FALSE(Has(r.out, "result 4")) << r.out;
    r = l.RunTool({"qzsccp", "--dir", b3, "gen", "pc", "0x3003", "nsap", "0", "1", "1", "usap", "0", "7", "rte",
                   "0x2002", "8", "rte", "0x3003", "8"});
    EXPECT_EQ(r.exit, 0) << r.out;

    // both links in service on both boards
    std::string seen;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            seen = LinkStates(l, "board1") + " " + LinkStates(l, "board2");
            return seen == "6 6 6 6";
        },
        kInServiceMs, 500))
        << seen;

    // the users: one qzsccp run, switching between the boards; the cable is cut while it waits
    // for the point code to go
    const std::vector<std::string> drive = {
        SCCP2_QZSCCP, "--dir", b1, "--timeout", "10000", "bind", "0", "8", "bind", "1", "8", "board", b2, "bind", "0", "8", "bind", "1", "8",
        // unit data on global title, translated on board 1, and on board 2 in the second case
        "board", b1, "udata", "0", "gt:2002", "0c0d0e", "1", "0", "board", b2, "listen", "10000", "1",
        "board", b1, "udata", "0", "gt:4004", "0a0b", "1", "0", "board", b2, "listen", "10000", "1",
        // 1000 octets
        "board", b1, "udata", "0", "pc:0x2002:8", "x1000", "1", "0", "board", b2, "listen", "10000", "1",
        // return on error, as UDTS and as XUDTS (each of the 5 segments comes back), and no return
        "board", b1, "udata", "0", "gt:3003", "0102", "1", "8", "listen", "10000", "1",
        "udata", "0", "gt:3003", "x1000", "1", "8", "listen", "10000", "1", "listen", "10000", "4",
        "udata", "0", "gt:3003", "0102", "1", "0", "listen", "2000",
        // board 2's subsystem out of service (board 1 tests it meanwhile) and back
        "board", b2, "state", "0", "3", "board", b1, "await", "0xB5", "10000", "listen", "5000",
        "board", b2, "state", "0", "4", "board", b1, "await", "0xB5", "10000",
        // the link set fails and comes back
        "await", "0xB6", "60000", "await", "0xB6", "120000", "await", "0xB5", "30000",
        // the coordinated state change: board 2's subsystem asks its backup on board 1
        "board", b2, "cord", "0", "board", b1, "await", "0xB3", "10000", "cordrsp", "0",
        "board", b2, "await", "0xB4", "10000", "state", "0", "3", "board", b1, "await", "0xB5", "10000",
        "board", b2, "state", "0", "4", "board", b1, "await", "0xB5", "10000"};
    const std::string out = dir.at("drive.out");
    e2e::Process p;
    ASSERT_TRUE(p.Start(drive, out));
    const std::string waiting = "await 0xB6 60000: waiting";
    int exit = -1; // when it ended before it waited
    ASSERT_TRUE(e2e::Eventually([&] { return Has(e2e::ReadFile(out), waiting) || (exit = p.Wait(10)) >= 0; },
                                e2e::kGuardMs, 200))
        << e2e::ReadFile(out);
    std::string cut = l.Fault("board1", "cable 0 cut 2000");
    EXPECT_TRUE(Has(cut, "ok")) << cut;
    if (exit < 0)
        exit = p.Wait(240000);
    std::string text = e2e::ReadFile(out);
    EXPECT_EQ(exit, 0) << text;
    unsigned sum = 0;
    for (unsigned k = 1; k <= 1000; k++)
        sum += k & 0xFF;
    char big[48];
    snprintf(big, sizeof big, "len 1000 sum 0x%04X data 0102030405060708", sum & 0xFFFF);
    InOrder(text, {
        "bind confirm suId 0 spId 0 status 0", "bind confirm suId 1 spId 1 status 0",
        "bind confirm suId 0 spId 0 status 0", "bind confirm suId 1 spId 1 status 0",
        "unit data 0xB1 suId 0 opc 0x1001 class 0 len 3 sum 0x0027 data 0C0D0E cd {pc 0x2002 ssn 8 gt fmt 4 2002",
        "unit data 0xB1 suId 0 opc 0x1001 class 0 len 2 sum 0x0015 data 0A0B cd {pc 0x2002 ssn 8 gt fmt 4 4004",
        std::string("unit data 0xB1 suId 0 opc 0x1001 class 1 ") + big,
        // no translation for an address of such nature; the segments each with no translation
        // for this address
        "notice 0xB2 suId 0 opc 0x2002 class 0 cause 0 len 2",
        "notice 0xB2 suId 0 opc 0x2002 class 1 cause 1 len 238 sum 0x6F19 data 0102030405060708",
        "udata 0 gt:3003 0102 1 0: 1 sent", "listen 2000: 0 unit data and notices",
        // SSP carries the backup's multiplicity 2; the allowance gives the route's own (1)
        "state 0xB5 suId 0 ssn 8 status 3 smi 2 apc 0x2002 opc 0x1001",
        "state 0xB5 suId 0 ssn 8 status 4 smi 1 apc 0x2002 opc 0x1001",
        "point code state 0xB6 suId 0 apc 0x2002 status 1 opc 0x1001",
        "point code state 0xB6 suId 0 apc 0x2002 status 0 opc 0x1001",
        "state 0xB5 suId 0 ssn 8 status 4 smi 1 apc 0x2002 opc 0x1001",
        "coordinated indication 0xB3 suId 0 ssn 8 smi 2", "cordrsp 0: sent",
        "coordinated confirm 0xB4 suId 0 ssn 8 smi 2",
        "state 0xB5 suId 0 ssn 8 status 3 smi 2 apc 0x2002 opc 0x1001",
        "state 0xB5 suId 0 ssn 8 status 4 smi 1 apc 0x2002 opc 0x1001",
    });
    EXPECT_FALSE(Has(text, "did not come")) << text;
    // the ANSI link comes back on its own time: its routing test runs and is answered both ways
    std::string snr;
    EXPECT_TRUE(e2e::Eventually(
        [&] { return Matching(l.Board("board1")->pcap + "/board1.pcap", "sccpmg.message_type == 0xfe", &snr, true) >= 2; },
        e2e::kGuardMs, 500))
        << snr;

    // connections, and board 1's ANSI subsystem out of service and back; board 2's link toward
    // board 3 (its link 2) came up meanwhile
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            seen = LinkStates(l, "board2", {"2"}) + " " + LinkStates(l, "board3", {"0"});
            return seen == "6 6";
        },
        kInServiceMs, 500))
        << seen;
    const std::vector<std::string> conns = {
        SCCP2_QZSCCP, "--dir", b1, "--timeout", "10000", "bind", "0", "8", "bind", "1", "8", "board", b2, "bind",
        "0", "8", "bind", "1", "8", "board", b3, "bind", "0", "8",
        // relayed by board 2 to board 3, whose user answers; 300 octets each way, released by
        // board 1's user
        "board", b1, "conreq", "0", "gt:5005", "2", "0", "-", "board", b3, "await", "0xB7", "10000", "conrsp", "0",
        "last", "2", "0", "board", b1, "await", "0xB8", "10000", "cdata", "0", "last", "x300", "board", b3,
        "await", "0xB9", "10000", "cdata", "0", "last", "x300", "board", b1, "await", "0xB9", "10000", "disc", "0",
        "last", "0", "board", b3, "await", "0xBE", "10000",
        // class 3 relayed: 600 octets as three DT2 under a window of 2 (board 3's AK through
        // board 2), released by board 3's user
        "board", b1, "conreq", "0", "gt:5005", "3", "2", "-", "board", b3, "await", "0xB7", "10000", "conrsp", "0",
        "last", "3", "2", "board", b1, "await", "0xB8", "10000", "cdata", "0", "last", "x600", "board", b3,
        "await", "0xB9", "10000", "disc", "0", "last", "0", "board", b1, "await", "0xBE", "10000",
        // refused by board 2's user with cause 3; by board 2 for its SSN 9, which has no user
        "board", b1, "conreq", "0", "pc:0x2002:8", "3", "2", "-", "board", b2, "await", "0xB7", "10000", "disc",
        "0", "last", "3", "board", b1, "await", "0xBE", "10000", "conreq", "0", "gt:6006", "2", "0", "-", "await",
        "0xBE", "10000",
        // board 2's subsystem out of service: refused on board 1 itself
        "board", b2, "state", "0", "3", "board", b1, "await", "0xB5", "10000", "conreq", "0", "pc:0x2002:8", "2",
        "0", "-", "await", "0xBE", "10000", "board", b2, "state", "0", "4", "board", b1, "await", "0xB5", "10000",
        // inactivity on board 1: a test sent every second, released when 5 s pass with nothing
        // received
        "contmr", "3", "1", "contmr", "4", "5", "gen", "conreq", "0", "pc:0x2002:8", "2", "0", "-", "board", b2,
        "await", "0xB7", "10000", "conrsp", "0", "last", "2", "0", "board", b1, "await", "0xBE", "10000", "board",
        b2, "await", "0xBE", "10000", "board", b1, "contmr", "3", "60", "contmr", "4", "180", "gen"};
    const std::string cout = dir.at("conns.out");
    e2e::Process pc;
    ASSERT_TRUE(pc.Start(conns, cout));
    exit = pc.Wait(120000);
    text = e2e::ReadFile(cout);
    EXPECT_EQ(exit, 0) << text;
    EXPECT_FALSE(Has(text, "did not come")) << text;
    char sum300[24];
    sum = 0;
    for (unsigned k = 1; k <= 300; k++)
        sum += k & 0xFF;
    snprintf(sum300, sizeof sum300, "len 300 sum 0x%04X", sum & 0xFFFF);
    InOrder(text, {
        // relayed: board 3's user indicated, board 1's confirmed, the data both ways, board 3's
        // user told of the release
        "connection indication 0xB7", "class 2", "connection confirm 0xB8", "data 0xB9", sum300, "data 0xB9", sum300,
        "disconnect indication 0xBE", "cause 0",
        // class 3 relayed, 600 octets in one indication, board 1's user told of the release
        "connection indication 0xB7", "class 3 credit 2", "connection confirm 0xB8", "class 3 credit 2", "data 0xB9",
        "len 600 sum 0x0E4C", "disconnect indication 0xBE", "cause 0",
        // refusals: by the far user, for a missing subsystem (unqualified), for a prohibited one
        "connection indication 0xB7", "class 3 credit 2", "disconnect indication 0xBE", "cause 3",
        "disconnect indication 0xBE", "cause 15", "state 0xB5 suId 0 ssn 8 status 3",
        "disconnect indication 0xBE", "cause 10", "state 0xB5 suId 0 ssn 8 status 4",
        // the receive-inactivity release at both ends
        "connection indication 0xB7", "disconnect indication 0xBE", "cause 13", "disconnect indication 0xBE",
        "cause 13",
    });

    // board 1's ANSI subsystem out of service and back: SSP and SBR to board 2, whose routing
    // test board 1 answers with SNR; then SSA and SNR
    const std::string pcap1 = l.Board("board1")->pcap + "/board1.pcap";
    // board 1's capture read as ANSI: how many of each management message
    auto mgmt = [&] {
        e2e::PcapFields f(SCCP2_TSHARK, pcap1, {"sccpmg.message_type"}, {"-o", "mtp3.standard:ANSI"});
        snr = f.out;
        std::map<long, int> n;
        for (long type : {0xfd, 0xfe, 0xff})
            n[type] = f.Count([&](const e2e::PcapFields::Row &row) { return row.Is("sccpmg.message_type", type); });
        return n;
    };
    const std::map<long, int> before = mgmt();
    r = l.RunTool({"qzsccp", "--dir", b1, "state", "1", "3"});
    EXPECT_EQ(r.exit, 0) << r.out;
    std::map<long, int> now;
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            now = mgmt();
            return now[0xfd] >= 1 && now[0xff] > before.at(0xff) && now[0xfe] > before.at(0xfe);
        },
        e2e::kGuardMs, 200))
        << "SBR, SRT and SNR\n" << snr;
    const int snr1 = now[0xfe];
    r = l.RunTool({"qzsccp", "--dir", b1, "state", "1", "4"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(e2e::Eventually([&] { return mgmt()[0xfe] > snr1; }, e2e::kGuardMs, 200)) << "SNR after SSA\n" << snr;
    l.Stop();

    // the captures: every unit decodes, the ITU links' as ITU, the ANSI link's as ANSI (found
    // by its routing test), and there is no other link; the routing test answered both ways;
    // board 2 relays the connection to board 3 on its third link (found by board 3's point code)
    ASSERT_EQ(access(SCCP2_TSHARK, X_OK), 0) << "tshark (" SCCP2_TSHARK ") is needed for the captures";
    // each capture read by tshark as ITU and as ANSI once, and its malformed units (in either
    // reading) once: every count below is taken from these
    using Row = e2e::PcapFields::Row;
    const std::vector<std::string> ituFields = {
        "frame.link_nr", "frame.protocols", "mtp3.dpc", "mtp3.opc", "mtp3.sls", "sccp.message_type",
        "sccpmg.message_type", "sccp.return_cause", "sccp.refusal_cause", "sccp.release_cause",
        "sccp.segmentation.remaining", "sccp.segmentation.slr", "sccp.msg.reassembled.length"};
    const std::vector<std::string> ansi = {"-o", "mtp3.standard:ANSI"};
    auto link = [](const std::string &n) { return [n](const Row &r) { return r.Text("frame.link_nr") == n; }; };
    // the capture's link number of the first packet for which `pred` holds, "" for none
    auto firstLink = [](const e2e::PcapFields &f, const std::function<bool(const Row &)> &pred) {
        for (const std::vector<std::string> &v : f.rows)
            if (pred(Row{f, v}))
                return Row{f, v}.Text("frame.link_nr");
        return std::string();
    };
    auto mtp3mg = [](const Row &r) { return (r.Text("frame.protocols") + ":").find(":mtp3mg:") != std::string::npos; };
    std::string itu;
    std::unique_ptr<e2e::PcapFields> itu1; // board 1's capture read as ITU
    // the readings of all captures at once (each tshark run mostly starts up)
    using Read = std::future<std::unique_ptr<e2e::PcapFields>>;
    std::map<std::string, std::vector<Read>> reads;
    for (const qzlaunch::BoardRun &b : l.Boards()) {
        std::string pcap = b.pcap + "/" + b.name + ".pcap";
        ASSERT_EQ(access(pcap.c_str(), R_OK), 0) << pcap;
        for (const auto &how : std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
                 {ituFields, {}},
                 {{"frame.link_nr", "sccpmg.message_type"}, ansi},
                 {{"frame.link_nr"}, {"-Y", "_ws.malformed"}},
                 {{"frame.link_nr"}, {"-o", "mtp3.standard:ANSI", "-Y", "_ws.malformed"}}})
            reads[b.name].push_back(std::async(std::launch::async, [pcap, how] {
                return std::make_unique<e2e::PcapFields>(SCCP2_TSHARK, pcap, how.first, how.second);
            }));
    }
    for (const qzlaunch::BoardRun &b : l.Boards()) {
        std::string pcap = b.pcap + "/" + b.name + ".pcap";
        std::vector<std::unique_ptr<e2e::PcapFields>> got;
        for (Read &r : reads[b.name])
            got.push_back(r.get());
        std::unique_ptr<e2e::PcapFields> &f = got[0];
        const e2e::PcapFields &fa = *got[1], &bad = *got[2], &badAnsi = *got[3];
        ASSERT_EQ(f->exit | fa.exit | bad.exit | badAnsi.exit, 0) << pcap << "\n" << f->out << fa.out << bad.out;
        ASSERT_GT(f->rows.size(), 0u) << pcap << "\n" << f->out;
        auto any = [](const Row &) { return true; };
        if (b.name == "board3") {
            EXPECT_EQ(bad.Count(any), 0) << pcap << "\n" << bad.out;
            continue;
        }
        std::string i = firstLink(*f, [&](const Row &r) {
            return mtp3mg(r) && (r.Is("mtp3.dpc", 4097) || r.Is("mtp3.opc", 4097));
        });
        std::string a = firstLink(fa, [](const Row &r) { return r.Is("sccpmg.message_type", 0xff); });
        std::string x = b.name != "board2" ? "" : firstLink(*f, [&](const Row &r) {
            return mtp3mg(r) && r.Is("mtp3.dpc", 12291);
        });
        ASSERT_FALSE(i.empty()) << pcap;
        ASSERT_FALSE(a.empty()) << "no SRT on " << pcap;
        ASSERT_NE(i, a) << pcap;
        EXPECT_EQ(bad.Count(link(i)), 0) << pcap << "\n" << bad.out;
        EXPECT_EQ(badAnsi.Count(link(a)), 0) << pcap << "\n" << badAnsi.out;
        if (b.name == "board2") {
            ASSERT_FALSE(x.empty()) << "no link toward board 3 on " << pcap;
            EXPECT_EQ(bad.Count(link(x)), 0) << pcap << "\n" << bad.out;
            // the relayed connections on both sections: CR, CC, 2 DT1 each way, 3 DT2 and their
            // AK, RLSD, RLC
            for (const std::string &on : {i, x})
                for (const auto &m : std::vector<std::pair<long, int>>{
                         {0x01, 2}, {0x02, 2}, {0x06, 4}, {0x07, 3}, {0x08, 1}, {0x04, 2}, {0x05, 2}})
                    EXPECT_GE(f->Count([&](const Row &r) { return link(on)(r) && r.Is("sccp.message_type", m.first); }),
                              m.second)
                        << "link " << on << " type " << m.first;
        }
        EXPECT_EQ(f->Count([&](const Row &r) { return !link(i)(r) && !link(a)(r) && !link(x)(r); }), 0) << pcap;
        EXPECT_GE(fa.Count([&](const Row &r) { return link(a)(r) && r.Is("sccpmg.message_type", 0xfe); }), 2) << "SNR";
        if (b.name == "board1") {
            itu = i;
            EXPECT_GE(fa.Count([&](const Row &r) { return link(a)(r) && r.Is("sccpmg.message_type", 0xfd); }), 1)
                << "SBR";
            itu1 = std::move(f);
        }
    }
    ASSERT_TRUE(itu1 != nullptr);
    const e2e::PcapFields &f = *itu1;
    auto on = [&](const std::function<bool(const Row &)> &pred) {
        return f.Count([&](const Row &r) { return r.Text("frame.link_nr") == itu && pred(r); });
    };
    auto xudt = [](const Row &r) { return r.Is("sccp.message_type", 0x11); };
    // 1000 octets: 5 segments, remaining 4 down to 0, reassembled by tshark
    std::map<long, int> rems; // remaining segments -> how many
    for (long k = 0; k < 16; k++)
        if (int n = on([&](const Row &r) { return xudt(r) && r.Is("sccp.segmentation.remaining", k); }))
            rems[k] = n;
    EXPECT_EQ(rems, (std::map<long, int>{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}})); // two messages
    EXPECT_GE(on([](const Row &r) { return r.Is("sccp.msg.reassembled.length", 1000); }), 1);
    // each message's segments on one link selection: two messages, ten segments
    std::map<std::string, std::set<std::string>> slsOf;
    EXPECT_EQ(on([&](const Row &r) {
                  if (!xudt(r))
                      return false;
                  slsOf[r.Text("sccp.segmentation.slr")].insert(r.Text("mtp3.sls"));
                  return true;
              }),
              10);
    EXPECT_EQ(slsOf.size(), 2u);
    for (const auto &m : slsOf)
        EXPECT_EQ(m.second.size(), 1u) << "reference " << m.first;
    auto is = [](const char *field, long v) { return [=](const Row &r) { return r.Is(field, v); }; };
    auto both = [](auto p, auto q) { return [=](const Row &r) { return p(r) && q(r); }; };
    EXPECT_GE(on(both(is("sccp.message_type", 0x0a), is("sccp.return_cause", 0))), 1) << "no UDTS";
    EXPECT_GE(on(both(is("sccp.message_type", 0x12), is("sccp.return_cause", 1))), 1) << "no XUDTS";
    // management: SSP, SSA, a series of SSTs, SOR and SOG
    EXPECT_GE(on(is("sccpmg.message_type", 2)), 2) << "SSP";
    EXPECT_GE(on(is("sccpmg.message_type", 1)), 3) << "SSA";
    EXPECT_GE(on(is("sccpmg.message_type", 3)), 2) << "SST";
    EXPECT_GE(on(is("sccpmg.message_type", 4)), 1) << "SOR";
    EXPECT_GE(on(is("sccpmg.message_type", 5)), 1) << "SOG";
    // the subsystem test on resume (the route's SSN_SNR flag): between the SSA that ended the
    // test of board 2's subsystem taken out of service (the first SSA after the first SSP) and
    // the coordinated change (SOR), only the link set failed and came back; board 1 tested SSN 8
    // at 0x2002 again (SST toward it), and board 2 answered allowed (SSA from it)
    struct Mg {
        long type;
        bool toBoard2, fromBoard2;
    };
    std::vector<Mg> mg; // board 1's ITU link, in frame order
    for (const std::vector<std::string> &v : f.rows) {
        Row r{f, v};
        if (r.Text("frame.link_nr") != itu)
            continue;
        for (long type : {1, 2, 3, 4})
            if (r.Is("sccpmg.message_type", type))
                mg.push_back({type, r.Is("mtp3.dpc", 0x2002), r.Is("mtp3.opc", 0x2002)});
    }
    auto next = [&](size_t from, const std::function<bool(const Mg &)> &pred) {
        for (size_t k = from; k < mg.size(); k++)
            if (pred(mg[k]))
                return k;
        return mg.size();
    };
    const size_t ssp = next(0, [](const Mg &m) { return m.type == 2; });
    const size_t back = next(ssp + 1, [](const Mg &m) { return m.type == 1; });
    const size_t sor = next(back + 1, [](const Mg &m) { return m.type == 4; });
    const size_t sst = next(back + 1, [](const Mg &m) { return m.type == 3 && m.toBoard2; });
    const size_t ssa = next(sst + 1, [](const Mg &m) { return m.type == 1 && m.fromBoard2; });
    ASSERT_LT(sor, mg.size()) << "SSP, SSA and SOR in order";
    EXPECT_LT(sst, sor) << "no SST after the resume";
    EXPECT_LT(ssa, sor) << "no SSA answering the SST after the resume";
    // the connections' refusals by the far user (cause 3) and for the missing subsystem; the
    // inactivity tests and the release when nothing was received (cause 13)
    auto cref = is("sccp.message_type", 0x03);
    EXPECT_GE(on(both(cref, is("sccp.refusal_cause", 3))), 1) << "CREF";
    EXPECT_GE(on([&](const Row &r) {
                  return cref(r) && r.Present("sccp.refusal_cause") && !r.Is("sccp.refusal_cause", 3);
              }),
              1)
        << "CREF";
    EXPECT_GE(on(is("sccp.message_type", 0x10)), 2) << "IT";
    EXPECT_GE(on(both(is("sccp.message_type", 0x04), is("sccp.release_cause", 13))), 1) << "RLSD";
}

} // namespace
