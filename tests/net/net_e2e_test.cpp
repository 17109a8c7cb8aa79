// The README's network end to end: the net topology (two boards under qemu-ppc joined by three E1
// trunks, MTP, ISUP, SCCP and TUP configured by the host tools) started once by the launcher, and every
// check made against it in order: the configuration as the steps left it, every signalling link
// in service, 100 calls set up and released and 100 SCCP unit data delivered through global-title
// translation and answered back while one link fails (its traffic changed over to the other),
// the link restored (changeback) and carrying traffic again, SCCP connections of classes 2 and 3
// between the boards' users (and one of class 2 through connctl), circuit supervision started by board 1's user (blocking, group
// blocking for maintenance and for hardware, group reset, group query, reset) indicated and
// answered at board 2 and counted by board 1 as its capture holds it, the hardware blocking in
// both ends' group states, TUP's application told of the pause and resume of the other board
// while both signalling cables are cut, and both boards' captures decoded by tshark with no
// malformed packet. Every wait is bounded.
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_background.h"
#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"
#include "e2e_pcap.h"
#include "net_e2e.h"
#include "connctl/connctl.h"
#include "vxa/vxa.h"

namespace {

constexpr int kInServiceMs = e2e::kGuardMs; // MTP2 proving and the link test
constexpr int kCallsMs = e2e::kRunMs;

using nete2e::Has;

// The MTP2 state (llSt) of links 0 and 1 of a board, "?" for one not answered.
std::vector<std::string> LinkStates(const qzlaunch::Launcher &l, const std::string &board)
{
    qzlaunch::StepResult r = l.RunTool({"qzmtp", "--dir", "@" + board, "--timeout", "3000", "status", "0", "1"});
    std::vector<std::string> s = {"?", "?"};
    int link = -1;
    std::string line;
    for (char c : r.out + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("link ", 0) == 0)
            link = atoi(line.c_str() + 5);
        else if (line.rfind("llSt ", 0) == 0 && link >= 0 && link < 2)
            s[static_cast<size_t>(link)] = line.substr(5);
        line.clear();
    }
    return s;
}

bool AllInService(const qzlaunch::Launcher &l, std::string *seen)
{
    *seen = "";
    bool all = true;
    for (const char *b : {"board1", "board2"}) {
        std::vector<std::string> s = LinkStates(l, b);
        *seen += std::string(b) + " " + s[0] + " " + s[1] + "; ";
        all = all && s[0] == "6" && s[1] == "6";
    }
    return all;
}


// A class 2 connection through connctl between the boards' SCCP users (their user SAP 0 and
// subsystem 8, each on an SCCP context of vxa on host channel 17): set up from board1 to board2's
// global title, data each way, released by board1; what went wrong, or "".
std::string ConnctlClass2(const qzlaunch::Launcher &l)
{
    uint32_t ctx[2] = {0, 0};
    std::string why;
    vxa::OpenArgs a;
    a.service = VXA_SVC_SCCP;
    a.hostChannel = 17;
    a.ssn = 8;
    for (int b = 0; b < 2; b++)
        if (vxa::OpenSocket(l.Expand(b == 0 ? "@board1" : "@board2") + "/qzdriver.sock", a, &ctx[b], &why) != 0)
            return "open: " + why;
    struct Closer {
        uint32_t *c;
        ~Closer()
        {
            for (int b = 0; b < 2; b++)
                if (c[b] != 0)
                    vxa::Close(c[b]);
        }
    } closer{ctx};
    static SccpEvntUnion ev;
    SccpEvntHdr hdr{};
    // the indications of a context until one of `want` (others skipped), for at most ms
    auto await = [&](int b, uint8_t want, int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        pollfd p{vxa::Descriptor(ctx[b]), POLLIN, 0};
        while (std::chrono::steady_clock::now() < until) {
            uint32_t r = SCCPSpiRetrieveMessage(ctx[b], &ev, &hdr, 0, 0);
            if (r == 0 && hdr.event == want)
                return true;
            if (r == 0 && hdr.event == 0)
                poll(&p, 1, 100);
        }
        return false;
    };
    for (int b = 0; b < 2; b++)
        if (!await(b, SCCP_EV_BNDCFM, 10000))
            return "no bind confirm on board " + std::to_string(b + 1);
    static SccpConRec con;
    memset(&con, 0, sizeof con);
    con.pClass = 2;
    SccpAddr &cd = con.cdAddr; // global title 2002, format 4, routed on the title
    cd.pres = 1, cd.sw = 1, cd.gtFormat = 4, cd.numPlan = 1, cd.encSch = 2, cd.natAddr = 4;
    cd.digitCount = 2, cd.digits[0] = 0x02, cd.digits[1] = 0x20;
    con.cgAddr.pres = 1, con.cgAddr.sw = 1, con.cgAddr.rtgInd = 1, con.cgAddr.ssnInd = 1;
    con.cgAddr.ssn = 8;
    SccpConnId id{0, 0, 0x51, 0};
    if (uint32_t r = SCCPSpiConnectRqst(ctx[0], &id, &con, 0); r != 0)
        return "connect request: " + std::to_string(r);
    if (!await(1, SCCP_EV_CONIND, 10000))
        return "no connect indication at board 2";
    SccpConnId far = hdr.conId;
    far.suInstId = 0x52;
    if (ev.con.pClass != 2)
        return "connect indication of class " + std::to_string(ev.con.pClass);
    memset(&con, 0, sizeof con);
    con.pClass = 2;
    if (uint32_t r = SCCPSpiConnectResp(ctx[1], &far, &con, 0); r != 0)
        return "connect response: " + std::to_string(r);
    if (!await(0, SCCP_EV_CONCFM, 10000))
        return "no connect confirm at board 1";
    SccpConnId near = hdr.conId;
    if (near.suInstId != 0x51 || ev.con.pClass != 2)
        return "connect confirm of instance " + std::to_string(near.suInstId);
    // data each way (octets 1, 2, 3...: text could pass for TCAP in the captures' decoding)
    static SccpData d;
    for (int b = 0; b < 2; b++) {
        memset(&d, 0, sizeof d);
        d.pres = 1;
        d.len = static_cast<uint16_t>(12 + 20 * b);
        for (uint16_t k = 0; k < d.len; k++)
            d.data[k] = static_cast<uint8_t>(k + 1);
        if (uint32_t r = SCCPSpiDataRqst(ctx[b], b == 0 ? &near : &far, &d, 0); r != 0)
            return "data request: " + std::to_string(r);
        if (!await(1 - b, SCCP_EV_DATIND, 10000))
            return "no data indication at board " + std::to_string(2 - b);
        if (ev.data.len != d.len || memcmp(ev.data.data, d.data, d.len) != 0)
            return "data indication of " + std::to_string(ev.data.len) + " octets";
    }
    static SccpRelRec rel;
    memset(&rel, 0, sizeof rel);
    if (uint32_t r = SCCPSpiReleaseRqst(ctx[0], &near, &rel, 0); r != 0)
        return "release request: " + std::to_string(r);
    if (!await(1, SCCP_EV_DISIND, 10000))
        return "no disconnect indication at board 2";
    return "";
}

// The number of packets of a capture that match a display filter.
int Matching(const std::string &pcap, const std::string &filter, std::string *out)
{
    return nete2e::Matching(NET_TSHARK, pcap, filter, out);
}

TEST(NetE2e, CallsAndUnitDataCrossTheNetworkThroughALinkFailure)
{
    // the topology's steps name their files from the repository's top, and find the ISUP and SCCP
    // tools on PATH, as scripts/run.sh runs them
    ASSERT_EQ(chdir(NET_SOURCE_DIR), 0);
    std::string path = std::string(NET_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qznet-e2e");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(NET_SOURCE_DIR "/tools/topology/net.topo", &t, &err)) << err;
    // the topology's last step waits for the links and prints the status: here the test's own
    // checks do that, one stage at a time
    ASSERT_FALSE(t.runs.empty());
    ASSERT_TRUE(Has(t.runs.back().args[0], "netstatus.sh"));
    std::vector<std::string> statusStep = t.runs.back().args;
    t.runs.pop_back();
    // the MTP files as the topology names them, with a normal proving period of 1 s (Q.703's
    // 8.2 s): the cut link realigns while its mate is in service
    for (qzlaunch::RunSpec &run : t.runs)
        if (run.args.size() == 5 && run.args[0] == "qzmtp" && run.args[3] == "apply") {
            std::string cfg = dir.at(run.args[4].substr(run.args[4].rfind('/') + 1));
            std::ofstream(cfg) << e2e::WithMtp2LinkSettings(e2e::ReadFile(run.args[4]),
                                                            " provNormal 10");
            run.args[4] = cfg;
        }
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;

    // the configuration as the steps left it: the SS7 ports on slot 16 of both trunks, the
    // trunks in sync, the circuits and the translations there
    for (const char *b : {"@board1", "@board2"}) {
        qzlaunch::StepResult r = l.RunTool({"qzswi", "--dir", b, "ports", "1"});
        EXPECT_EQ(r.exit, 0) << r.out;
        EXPECT_TRUE(Has(r.out, "port 1 speed 1 in 1:72:0 out 1:0:16")) << r.out;
        EXPECT_TRUE(Has(r.out, "port 2 speed 1 in 1:72:1 out 1:4:16")) << r.out;
        for (const char *trunk : {"1", "2"}) {
            r = l.RunTool({"qzswi", "--dir", b, "trunk", trunk, "status"});
            EXPECT_TRUE(Has(r.out, "syncState 1\n")) << b << " trunk " << trunk << "\n" << r.out;
        }
        r = l.RunTool({"qzisup", "--dir", b, "read", "cir", "1", "read", "cir", "63", "read", "cir", "16"});
        EXPECT_TRUE(Has(r.out, "read cir 1: confirm 61")) << r.out;
        EXPECT_TRUE(Has(r.out, "read cir 63: confirm 61")) << r.out;
        EXPECT_TRUE(Has(r.out, "read cir 16: error indication 255")) << r.out; // the signalling slot
        std::string gt = std::string(b) == "@board1" ? "2002" : "1001";
        r = l.RunTool({"qzsccp", "--dir", b, "read", "gt", gt});
        EXPECT_TRUE(Has(r.out, "result 0")) << r.out;
        // TUP: trunk 3 in sync, its circuits read back as sent and idle; the application binds
        // through MTP3's SAP 2 and is told the board's role (stand-alone)
        r = l.RunTool({"qzswi", "--dir", b, "trunk", "3", "status"});
        EXPECT_TRUE(Has(r.out, "syncState 1\n")) << b << " trunk 3\n" << r.out;
        std::string far = std::string(b) == "@board1" ? "0x2002" : "0x1001";
        std::string own = std::string(b) == "@board1" ? "0x1001" : "0x2002";
        r = l.RunTool({"qztup", "--dir", b, "read", "cir", "1", "read", "cir", "31", "sta", "cir", "17", "read",
                       "cir", "16", "bind", "7", "0", "listen", "5000", "2"});
        EXPECT_EQ(r.exit, 0) << r.out;
        EXPECT_TRUE(Has(r.out, "; circuitId 1 cic 1 altOrgPointCode " + own + " dstPointCode " + far +
                                   " groupId 1 numCircs 15 ")) << r.out;
        EXPECT_TRUE(Has(r.out, "; circuitId 31 cic 31 altOrgPointCode " + own + " dstPointCode " + far)) << r.out;
        EXPECT_TRUE(Has(r.out, "sta cir 17: ccode 0 ")) << r.out;
        EXPECT_TRUE(Has(r.out, "cirState 0x201 ")) << r.out;
        EXPECT_TRUE(Has(r.out, "read cir 16: ccode 5 ")) << r.out; // the signalling slot's number
        EXPECT_TRUE(Has(r.out, "listen 5000 2: event 5 subType 0 ")) << r.out;
        EXPECT_TRUE(Has(r.out, "listen 5000 2: event 122 subType 22 ")) << r.out;
    }

    // every link in service, and the status step agrees
    std::string seen;
    ASSERT_TRUE(e2e::Eventually([&] { return AllInService(l, &seen); }, kInServiceMs, 500)) << seen;
    qzlaunch::StepResult st = l.RunTool(statusStep);
    EXPECT_EQ(st.exit, 0) << st.out;
    EXPECT_TRUE(Has(st.out, "link set 1 toward 0x2002: 2 of 2 links in service")) << st.out;
    EXPECT_TRUE(Has(st.out, "net: every link in service")) << st.out;
    EXPECT_TRUE(Has(st.out, "TUP circuits 1-15 and 17-31 (trunk 3) toward 0x2002 on MTP3's SAP 2: 30 of 30 idle"))
        << st.out;

    // 100 calls and 100 unit data at 10 calls a second; trunk 1's cable is cut for 4 s during
    // them, so link 0 fails and its traffic changes over to link 1
    // (each completed call printed: the cut comes once 30 of them are done, traffic in flight)
    e2e::BackgroundTool traffic;
    ASSERT_TRUE(traffic.Start(l,
                              {"qzcalls", "--from", "@board1", "--to", "@board2", "--calls", "100", "--circuits",
                               "1-15,17-31,33-47,49-63", "--rate", "10"},
                              dir.at("calls.out"), QZ_LAUNCH_TOOL_DIR));
    EXPECT_TRUE(traffic.Printed("call 30 circuit")) << traffic.Output();
    std::string cut = l.Fault("board1", "cable 0 cut 4000");
    e2e::ToolResult calls = traffic.Finish(kCallsMs);
    EXPECT_TRUE(Has(cut, "ok")) << cut;
    EXPECT_EQ(calls.exit, 0) << calls.out;
    EXPECT_TRUE(Has(calls.out, "calls: 100 placed, 100 completed, 0 failed")) << calls.out;
    EXPECT_TRUE(Has(calls.out, "unit data: 100 sent, 100 delivered, 100 answered back, 0 lost, 0 duplicated"))
        << calls.out;
    // the cut link failed and its traffic went over to the other one: MTP3's changeover
    std::string out;
    EXPECT_GE(Matching(l.Board("board1")->pcap + "/board1.pcap", "mtp3mg.h0 == 1 && mtp3mg.h1 == 1", &out), 1)
        << "no changeover order\n" << out;
    // the cable back: link 0 realigns, passes its link test and takes its traffic back, and the
    // network carries calls and unit data over both links again
    ASSERT_TRUE(e2e::Eventually([&] { return AllInService(l, &seen); }, kInServiceMs, 500)) << seen;
    EXPECT_TRUE(e2e::Eventually(
        [&] { return Matching(l.Board("board1")->pcap + "/board1.pcap", "mtp3mg.h0 == 1 && mtp3mg.h1 == 5", &out) >= 1; },
        e2e::kGuardMs, 500))
        << "no changeback declaration\n" << out;
    qzlaunch::StepResult again = l.RunTool({"qzcalls", "--from", "@board1", "--to", "@board2", "--calls", "20",
                                            "--circuits", "1-15,17-31,33-47,49-63", "--rate", "10", "--quiet"},
                                           kCallsMs);
    EXPECT_EQ(again.exit, 0) << again.out;
    EXPECT_TRUE(Has(again.out, "calls: 20 placed, 20 completed, 0 failed")) << again.out;
    EXPECT_TRUE(Has(again.out, "unit data: 20 sent, 20 delivered, 20 answered back, 0 lost, 0 duplicated"))
        << again.out;
    // SCCP connections between the boards' users: board2's user answers, and sends back what it
    // receives; board1's sets up a class 2 and a class 3 connection (window 2), sends 600 octets
    // on each, which go as three pieces and come back as one indication, sends expedited data and
    // resets the class 3 one, and releases them. Board2's user takes each step on the indication
    // it waits for, and ends with the last release.
    const std::string servedOut = dir.at("served.out");
    e2e::Process server;
    ASSERT_TRUE(server.Start({NET_QZSCCP, "--dir", l.Expand("@board2"), "bind", "0", "8",
                              "await", "0xB7", "60000", "conrsp", "0", "last", "2", "0", "await", "0xB9", "20000",
                              "cdata", "0", "last", "x600", "await", "0xBE", "20000",
                              "await", "0xB7", "20000", "conrsp", "0", "last", "3", "2", "await", "0xB9", "20000",
                              "cdata", "0", "last", "x600", "await", "0xBA", "20000", "await", "0xBB", "20000",
                              "resetrsp", "0", "last", "await", "0xBE", "20000"},
                             servedOut));
    ASSERT_TRUE(e2e::Eventually([&] { return Has(e2e::ReadFile(servedOut), "bind confirm"); }, e2e::kGuardMs, 50))
        << e2e::ReadFile(servedOut);
    std::vector<std::string> co = {"qzsccp", "--dir", "@board1", "bind", "0", "8"};
    for (const char *cls : {"2", "3"}) {
        co.insert(co.end(), {"conreq", "0", "gt:2002", cls, "2", "-", "await", "0xB8", "5000", "cdata", "0",
                             "last", "x600", "await", "0xB9", "5000"});
        if (cls[0] == '3') // expedited data, and a reset that the far user answers
            co.insert(co.end(), {"edata", "0", "last", "x4", "listen", "500", "reset", "0", "last", "1",
                                 "await", "0xBC", "5000"});
        co.insert(co.end(), {"disc", "0", "last", "0", "listen", "1500"});
    }
    qzlaunch::StepResult conns = l.RunTool(co, 40000);
    qzlaunch::StepResult served;
    served.exit = server.Wait(30000);
    served.out = e2e::ReadFile(servedOut);
    EXPECT_EQ(conns.exit, 0) << conns.out;
    EXPECT_TRUE(Has(conns.out, "connection confirm 0xB8 ref 1 inst 0x1 class 2")) << conns.out;
    EXPECT_TRUE(Has(conns.out, " inst 0x2 class 3 credit 2")) << conns.out;
    size_t echoed = 0;
    for (size_t at = 0; (at = conns.out.find("len 600 sum 0x0E4C", at)) != std::string::npos; at++)
        echoed++;
    EXPECT_EQ(echoed, 2u) << conns.out; // one data indication of 600 octets on each connection
    EXPECT_TRUE(Has(conns.out, "reset confirm 0xBC")) << conns.out;
    EXPECT_TRUE(Has(served.out, "expedited data 0xBA")) << served.out;
    EXPECT_TRUE(Has(served.out, "reset indication 0xBB")) << served.out;
    EXPECT_TRUE(Has(served.out, "resetrsp 0 last: sent for ref")) << served.out;
    EXPECT_EQ(served.exit, 0) << served.out;
    EXPECT_FALSE(Has(served.out, "did not come")) << served.out;
    EXPECT_TRUE(Has(served.out, "conrsp 0 last 3 2: sent for ref")) << served.out;
    EXPECT_TRUE(Has(served.out, "cdata 0 last x600: sent for ref")) << served.out;
    EXPECT_TRUE(Has(served.out, "disconnect indication 0xBE")) << served.out;
    // a class 2 connection through connctl, between the same users on another host channel
    std::string connctl = ConnctlClass2(l);
    EXPECT_EQ(connctl, "");

    // circuit supervision from board 1's user, each procedure indicated at board 2, whose user
    // answers the blockings and unblockings: BLO/BLA and UBL/UBA on circuit 5, CGB/CGBA and
    // CGU/CGUA over 33-40, GRS/GRA over 49-56, CQM/CQR over 1-8, RSC/RLC on circuit 10, a
    // hardware CGB/CGBA over 41-43; then both users read the states of 41-43. Each user's run
    // goes on when the indications it awaits have come (status indications 122 by circuit and
    // event type): board 2's once it has answered the last round's unblockings, board 1's once
    // each round is confirmed.
    const std::string await = std::to_string(e2e::kGuardMs);
    auto awaits = [&](std::vector<std::string> *steps, const char *policy,
                      const std::vector<std::pair<const char *, const char *>> &indications) {
        for (const auto &[cir, type] : indications)
            steps->insert(steps->end(), {"await", await, policy, "122", cir, type});
    };
    std::vector<std::string> farSteps = {"qzisup", "--dir", "@board2", "bind", "0", "0"};
    awaits(&farSteps, "maint", {{"5", "22"}, {"33", "29"}});
    farSteps.insert(farSteps.end(), {"stareq", "35", "41", "2"});
    awaits(&farSteps, "none", {{"41", "35"}});
    e2e::BackgroundTool farUser;
    EXPECT_TRUE(nete2e::StartFarUser(&farUser, l, farSteps, dir.at("far.out"), QZ_LAUNCH_TOOL_DIR))
        << farUser.Output();
    // (the bind confirm: event 8, no circuit)
    std::vector<std::string> steps = {"qzisup", "--dir", "@board1", "bind", "0", "0", "await", await, "none", "8", "0", "0"};
    // the requests in two rounds, each followed by its confirmations: first one of each procedure
    // (each on circuits of its own; RSC's RLC tells the user nothing), then the unblockings of
    // what the first round blocked
    struct Round {
        std::vector<std::vector<std::string>> requests;
        std::vector<std::pair<const char *, const char *>> confirmations;
    };
    for (const Round &round : std::vector<Round>{
             {{{"20", "5"}, {"28", "33", "7", "0xFF"}, {"33", "49", "7"}, {"30", "1", "7"}, {"24", "10"},
               {"28", "41", "2", "7", "1"}},
              {{"5", "21"}, {"33", "31"}, {"49", "37"}, {"1", "6"}, {"41", "31"}}},
             {{{"22", "5"}, {"29", "33", "7", "0xFF"}}, {{"5", "23"}, {"33", "32"}}}}) {
        for (const std::vector<std::string> &req : round.requests) {
            steps.push_back("stareq");
            steps.insert(steps.end(), req.begin(), req.end());
        }
        awaits(&steps, "none", round.confirmations);
    }
    steps.insert(steps.end(), {"stareq", "35", "41", "2"});
    awaits(&steps, "none", {{"41", "35"}});
    qzlaunch::StepResult near = l.RunTool(steps, e2e::kRunMs);
    e2e::ToolResult far = farUser.Finish(e2e::kRunMs);
    EXPECT_EQ(near.exit, 0) << near.out;
    EXPECT_EQ(far.exit, 0) << far.out;
    // board 2's indication and its user's response (a group reset: a reset indication for each
    // circuit), board 1's confirming indication
    struct Proc {
        const char *name;
        std::vector<std::string> farSees;
        std::string nearSees;
    } procs[] = {
        {"BLO", {"circuit 5 suInstId 0 spInstId 0 event type 20", "stareq 21 5 sent"}, "circuit 5 suInstId 0 spInstId 0 event type 21"},
        {"UBL", {"circuit 5 suInstId 0 spInstId 0 event type 22", "stareq 23 5 sent"}, "circuit 5 suInstId 0 spInstId 0 event type 23"},
        {"CGB", {"circuit 33 suInstId 0 spInstId 0 event type 28", "stareq 31 33 sent"}, "circuit 33 suInstId 0 spInstId 0 event type 31"},
        {"CGU", {"circuit 33 suInstId 0 spInstId 0 event type 29", "stareq 32 33 sent"}, "circuit 33 suInstId 0 spInstId 0 event type 32"},
        {"hardware CGB", {"circuit 41 suInstId 0 spInstId 0 event type 28 type 1", "stareq 31 41 sent"}, "circuit 41 suInstId 0 spInstId 0 event type 31 type 1"},
        {"GRS", {"circuit 49 suInstId 0 spInstId 0 event type 24", "circuit 56 suInstId 0 spInstId 0 event type 24"}, "circuit 49 suInstId 0 spInstId 0 event type 37"},
        {"CQM", {}, "circuit 1 suInstId 0 spInstId 0 event type 6"},
        {"RSC", {"circuit 10 suInstId 0 spInstId 0 event type 24"}, ""},
    };
    for (const Proc &p : procs) {
        for (const std::string &w : p.farSees)
            EXPECT_TRUE(Has(far.out, w)) << p.name << ": " << w << "\n" << far.out;
        EXPECT_TRUE(Has(near.out, p.nearSees)) << p.name << "\n" << near.out;
    }
    // the hardware blocking in the group states (status request 35, with the call state, idle
    // 12): blocked for hardware here (0x10) and there (0x20)
    EXPECT_TRUE(Has(near.out, "circuit 41 suInstId 0 spInstId 0 event type 35 states 0x1C 0x1C 0x1C\n")) << near.out;
    EXPECT_TRUE(Has(far.out, "circuit 41 suInstId 0 spInstId 0 event type 35 states 0x2C 0x2C 0x2C\n")) << far.out;
    // the circuits' states alike at both ends afterwards (layer manager status)
    for (const char *cir : {"5", "33", "40", "49", "56", "1", "10"}) {
        std::string st[2];
        for (int i = 0; i < 2; i++) {
            std::string o = l.RunTool({"qzisup", "--dir", i == 0 ? "@board1" : "@board2", "sta", "cir", cir}).out;
            size_t at = o.find("transState");
            st[i] = at == std::string::npos ? "none: " + o : o.substr(at, o.find('\n', at) - at);
        }
        EXPECT_EQ(st[0], st[1]) << "circuit " << cir;
        EXPECT_TRUE(Has(st[0], "transState")) << st[0];
    }
    // board 1's capture holds each message as often as its circuit's counter says (at least
    // once); the counters a reset clears then read zero
    std::string pcap1 = l.Board("board1")->pcap + "/board1.pcap";
    struct Count {
        int cic, type;
        const char *counter;
    } counts[] = {{5, 0x13, "BLOtx"}, {5, 0x15, "BLArx"}, {5, 0x14, "UBLtx"}, {5, 0x16, "UBArx"},
                  {33, 0x18, "CGBtx"}, {33, 0x1A, "CGBArx"}, {33, 0x19, "CGUtx"}, {33, 0x1B, "CGUArx"},
                  {49, 0x17, "GRStx"}, {49, 0x29, "GRArx"}, {1, 0x2A, "CQMtx"}, {1, 0x2B, "CQRrx"},
                  {10, 0x12, "RSCtx"}, {41, 0x18, "CGBtx"}, {41, 0x1A, "CGBArx"}};
    // the capture's ISUP messages by CIC and type, both directions
    e2e::PcapFields isup1(NET_TSHARK, pcap1, {"isup.cic", "isup.message_type"});
    EXPECT_EQ(isup1.exit, 0) << isup1.out;
    std::map<int, std::string> sts;
    for (int cir : {5, 33, 49, 1, 10, 41})
        sts[cir] = l.RunTool({"qzisup", "--dir", "@board1", "sts", "cir", std::to_string(cir), "1"}).out;
    for (const Count &c : counts) {
        std::string f = "isup.cic == " + std::to_string(c.cic) + " && isup.message_type == " + std::to_string(c.type);
        int inPcap = isup1.Count([&](const e2e::PcapFields::Row &r) {
            return r.Is("isup.cic", c.cic) && r.Is("isup.message_type", c.type);
        });
        EXPECT_GE(inPcap, 1) << f;
        std::string key = std::string(" ") + c.counter + "=";
        const std::string &line = sts[c.cic];
        size_t at = line.find(key);
        int counted = at == std::string::npos ? 0 : atoi(line.c_str() + at + key.size());
        EXPECT_EQ(counted, inPcap) << c.counter << " of circuit " << c.cic << "\n" << line;
    }
    qzlaunch::StepResult z = l.RunTool({"qzisup", "--dir", "@board1", "sts", "cir", "5", "0", "sts", "cir", "5", "1"});
    EXPECT_TRUE(Has(z.out, "sts cir 5 1: confirm 69")) << z.out;
    EXPECT_TRUE(Has(z.out, "counters all 0")) << z.out;

    // TUP: both signalling cables cut for 5 s: board1's application is told the pause of 0x2002
    // (8), the pause timer's expiry (26), and the resume (9) once the links are back in service
    e2e::BackgroundTool tupUser;
    ASSERT_TRUE(tupUser.Start(l, {"qztup", "--dir", "@board1", "listen", "60000", "3"}, dir.at("tup.out"),
                              QZ_LAUNCH_TOOL_DIR));
    ASSERT_TRUE(tupUser.Printed("listen 60000 3: listening")) << tupUser.Output();
    EXPECT_TRUE(Has(l.Fault("board1", "cable 0 cut 5000"), "ok"));
    EXPECT_TRUE(Has(l.Fault("board1", "cable 1 cut 5000"), "ok"));
    e2e::ToolResult tup = tupUser.Finish(kCallsMs);
    EXPECT_EQ(tup.exit, 0) << tup.out;
    size_t pause = tup.out.find("event 122 subType 8 "), expiry = tup.out.find("event 122 subType 26 "),
           resume = tup.out.find("event 122 subType 9 ");
    EXPECT_NE(pause, std::string::npos) << tup.out;
    EXPECT_NE(expiry, std::string::npos) << tup.out;
    EXPECT_NE(resume, std::string::npos) << tup.out;
    EXPECT_TRUE(pause < expiry && expiry < resume) << tup.out;
    EXPECT_TRUE(Has(tup.out, "pointCode 0x2002")) << tup.out;
    ASSERT_TRUE(e2e::Eventually([&] { return AllInService(l, &seen); }, kInServiceMs, 500)) << seen;
    l.Stop();

    // the captures: every unit decodes; the calls' messages and the unit data are there
    ASSERT_EQ(access(NET_TSHARK, X_OK), 0) << "tshark (" NET_TSHARK ") is needed for the captures";
    for (const qzlaunch::BoardRun &b : l.Boards()) {
        std::string pcap = b.pcap + "/" + b.name + ".pcap";
        ASSERT_EQ(access(pcap.c_str(), R_OK), 0) << pcap;
        if (Matching(pcap, "_ws.malformed", &out) != 0) // which units, decoded
            ADD_FAILURE() << pcap << "\n"
                          << e2e::RunTool({NET_TSHARK, "-r", pcap, "-Y", "_ws.malformed", "-V"}).out;
        e2e::PcapFields f(NET_TSHARK, pcap,
                          {"isup.message_type", "sccp.message_type", "mtp3.network_indicator"});
        EXPECT_EQ(f.exit, 0) << f.out;
        auto is = [&](const char *field, long v) {
            return f.Count([&](const e2e::PcapFields::Row &r) { return r.Is(field, v); });
        };
        EXPECT_GE(is("isup.message_type", 1), 120) << pcap; // IAM
        EXPECT_GE(is("isup.message_type", 16), 120) << pcap; // RLC
        // the circuits' sections of the ISUP files say SSF NATIONAL: so do their IAMs
        EXPECT_EQ(f.Count([&](const e2e::PcapFields::Row &r) {
                      return r.Is("isup.message_type", 1) && !r.Is("mtp3.network_indicator", 2);
                  }),
                  0)
            << pcap;
        EXPECT_GE(is("sccp.message_type", 0x09), 240) << pcap; // UDT both ways
        // board1's calls, placed through callctl: each one's IAM with the number given to its
        // initialiser, ACM, ANM, REL with cause 16 (normal clearing) and RLC
        if (b.name == "board1") {
            e2e::PcapFields c(NET_TSHARK, pcap,
                              {"isup.message_type", "isup.called", "isup.cause_indicator"});
            EXPECT_EQ(c.exit, 0) << c.out;
            auto type = [&](long t) {
                return c.Count([&](const e2e::PcapFields::Row &r) { return r.Is("isup.message_type", t); });
            };
            for (long t : {1, 6, 9, 12, 16})
                EXPECT_GE(type(t), 120) << pcap << " message type " << t;
            EXPECT_EQ(c.Count([&](const e2e::PcapFields::Row &r) {
                          return r.Is("isup.message_type", 1) && r.Text("isup.called") != "2002000";
                      }),
                      0)
                << pcap;
            EXPECT_EQ(c.Count([&](const e2e::PcapFields::Row &r) {
                          return r.Is("isup.message_type", 12) && !r.Is("isup.cause_indicator", 16);
                      }),
                      0)
                << pcap;
        }
        // the connections: CR, CC, 3 DT1 and 3 DT2 each way, AK, ED, EA, RSR, RSC, RLSD and RLC
        const struct {
            const char *type;
            int least;
        } co[] = {{"0x01", 2}, {"0x02", 2}, {"0x06", 6}, {"0x07", 6}, {"0x08", 2}, {"0x0b", 1}, {"0x0c", 1},
                  {"0x0d", 1}, {"0x0e", 1}, {"0x04", 2}, {"0x05", 2}};
        for (const auto &c : co)
            EXPECT_GE(is("sccp.message_type", strtol(c.type, nullptr, 16)), c.least)
                << pcap << " " << c.type;
    }
}

} // namespace
