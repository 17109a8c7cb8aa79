// ISUP against an independent exchange with its own timers: board1 under qemu-ppc and a stock
// libss7 as the far exchange on an external HDLC port, started once per variant by the launcher:
// the net-libss7 topology (ITU97, international) and net-libss7-ansi (24-bit point codes,
// national, ANSI92 and ANSI95). In each run the link comes into service with SLTM and SLTA both
// ways, the board's MTP restart ends and TRA passes both ways (libss7, its T21 off, waits for the
// board's). Then the board's user binds and resets CIC 30, which starts libss7's own traffic:
// twenty calls to the board, answered by the board's user and released by libss7; BLO, UBL, CGB,
// CGU and GRS over CICs 25-28 and RSC on 25, each answered by the board (after its user's
// response where one is asked); a group reset over the 24 circuits 33-56, answered by one GRA;
// in ANSI also one over the 30 circuits 33-62, beyond the variant's 24, which the board discards
// with a log line and counts. Then the board's user places twenty calls on CICs 33-52 that
// libss7 answers and the board releases, and blocks, unblocks, group-blocks, group-unblocks,
// group-resets (10-13) and resets CIC 10, each answered by libss7. In ITU, libss7 then sends an
// IAM and a CQM for CIC 100, which the board has not configured: UCIC and a CQR with state
// octets 3 come back and alarm 50 reaches the log; libss7 stops its link for a second, which the
// board's user hears as event type 39 per run of circuits, and 40 once it is back. The capture,
// decoded by tshark (as ANSI for the ANSI runs): each call's IAM, ACM, ANM, REL and RLC in order
// on its CIC, every ISUP message with the variant's network indicator, nothing malformed. Every
// wait is bounded.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "pcap_file.h"
#include "built_options.h"
#include "launcher.h"
#include "net_e2e.h"

namespace {

constexpr int kInServiceMs = e2e::kGuardMs; // MTP2 proving and the link test
using e2e::ReadFile;

using nete2e::Has;

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

struct Variant {
    const char *name;
    const char *topo;
    bool ansi;
    const char *db;    // ISUP's database in place of the topology's ANSI92 (null: the topology's)
    const char *swtch; // ISUP's variant: the board user's calls, the topology's steps with `db`
};

// The ISUP variant of the topology's qzisup step and database module changed to `v`'s; the
// words changed.
int SetVariant(qzlaunch::Topology *t, const Variant &v)
{
    int changed = 0;
    if (v.db == nullptr)
        return changed;
    for (qzlaunch::LoadSpec &ld : t->loads)
        for (std::string &o : ld.options)
            if (o == "ANSI92") {
                o = v.db;
                changed++;
            }
    for (qzlaunch::RunSpec &r : t->runs) {
        if (r.args.empty() || r.args[0] != "qzisup")
            continue;
        std::vector<std::string> &a = r.args;
        for (size_t i = 0; i < a.size(); i++) {
            if (a[i] == "ANSI92") { // nsap/usap SAP SWTCH DB
                a[i] = v.db;
                a[i - 1] = v.swtch;
                changed++;
            } else if (a[i] == "cirs" && i + 5 < a.size()) { // cirs ID CIC DPC COUNT SWTCH
                a[i + 5] = v.swtch;
                changed++;
            }
        }
    }
    return changed;
}

// The messages of each CIC in the order of the capture: "d:type" with d the direction (0 sent
// by the board), from one tshark run; the network indicators of every ISUP message.
struct IsupByCic {
    std::map<int, std::vector<std::string>> cic;
    std::map<std::string, int> ni;
    std::string text;
};

IsupByCic ReadIsup(const std::string &pcap, const std::vector<std::string> &opts)
{
    std::vector<std::string> args = {NET_TSHARK, "-n", "-r", pcap};
    args.insert(args.end(), opts.begin(), opts.end());
    args.insert(args.end(), {"-Y", "isup", "-T", "fields", "-e", "frame.p2p_dir", "-e", "isup.cic", "-e",
                             "isup.message_type", "-e", "mtp3.network_indicator"});
    IsupByCic r;
    r.text = e2e::RunTool(args).out;
    std::istringstream in(r.text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string dir, cic, type, ni;
        if (!std::getline(f, dir, '\t') || !std::getline(f, cic, '\t') || !std::getline(f, type, '\t'))
            continue;
        std::getline(f, ni, '\t');
        r.cic[atoi(cic.c_str())].push_back(dir + ":" + type);
        r.ni[ni]++;
    }
    return r;
}

// A call's messages on its CIC, in order (others between them allowed): IAM, ACM, ANM, REL, RLC,
// `in` when libss7 placed it.
bool CallSeen(const std::vector<std::string> &msgs, bool in)
{
    const char *far = in ? "1:" : "0:", *near = in ? "0:" : "1:";
    const std::vector<std::string> want = {std::string(far) + "1", std::string(near) + "6", std::string(near) + "9",
                                           std::string(far) + "12", std::string(near) + "16"};
    size_t w = 0;
    for (const std::string &m : msgs)
        if (w < want.size() && m == want[w])
            w++;
    return w == want.size();
}

void RunAgainstLibss7(const Variant &v)
{
    if (access(NET_SS7FAR_DIR "/ss7far", X_OK) != 0)
        GTEST_SKIP() << "ss7far not built (libss7 missing)";
    ASSERT_EQ(access(NET_TSHARK, X_OK), 0) << "tshark (" NET_TSHARK ") is needed for the captures";
    ASSERT_EQ(chdir(NET_SOURCE_DIR), 0);
    std::string path = std::string(NET_SS7FAR_DIR) + ":" + NET_TOOL_PATH + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir(std::string("qzisup-libss7-") + v.name);
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(std::string(NET_SOURCE_DIR "/tools/topology/") + v.topo, &t, &err)) << err;
    // (the database module, both SAPs and the three runs of circuits)
    ASSERT_EQ(SetVariant(&t, v), v.db != nullptr ? 6 : 0);
    // libss7's own traffic once the board resets 30: twenty calls from CIC 1, the maintenance on
    // 25, the group resets on 33; in ITU the unequipped CIC 100 after the board's reset of 10
    bool far = false;
    for (qzlaunch::RunSpec &r : t.runs)
        if (!r.args.empty() && Has(r.args[0], "ss7far.sh")) {
            r.args.insert(r.args.end(), {"calls", "20", "1", "maint", "25", "grs", "33", "24", "start", "30"});
            if (v.ansi)
                r.args.insert(r.args.end(), {"grs", "33", "30"});
            else
                r.args.insert(r.args.end(), {"ucic", "100", "10"});
            far = true;
        } else if (!v.ansi && r.args.size() > 3 && r.args[0] == "qzisup" && r.args[3] == "gen") {
            r.args.insert(r.args.begin() + 3, "ucics"); // unequipped CICs answered with UCIC
        }
    ASSERT_TRUE(far);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const qzlaunch::BoardRun *b = l.Board("board1");
    ASSERT_NE(b, nullptr);
    std::string farLog = dir.at("ss7far.log");
    ASSERT_TRUE(e2e::Eventually([&] { return Has(ReadFile(farLog), "ss7far: link set up"); }, kInServiceMs))
        << ReadFile(farLog) << ReadFile(b->logOut);
    ASSERT_TRUE(e2e::Eventually([&] { return Has(ReadFile(b->logOut), "Setting link 0 ACTIVE from SLTA"); },
                                kInServiceMs))
        << ReadFile(b->logOut);

    std::vector<std::string> steps = {"qzisup", "--dir", "@board1", "variant", v.swtch, "bind", "0", "0",
                                      "serve", "1000", "none", "0",
                                      // libss7's traffic, served
                                      "stareq", "24", "30", "serve", "6000", "all", "0",
                                      // the board's calls, released when answered
                                      "calls", "20", "33", "3003000", "5000"};
    for (std::vector<std::string> req : std::vector<std::vector<std::string>>{
             {"20", "10"}, {"22", "10"}, {"28", "10", "3", "0xF"}, {"29", "10", "3", "0xF"}, {"33", "10", "3"},
             {"24", "10"}}) {
        steps.push_back("stareq");
        steps.insert(steps.end(), req.begin(), req.end());
        steps.insert(steps.end(), {"serve", "1500", "none", "0"});
    }
    if (!v.ansi) // libss7's unequipped CICs and its link stopped and started again
        steps.insert(steps.end(), {"serve", "5000", "none", "0"});
    // the group resets' first circuit: what it discarded (action 1 resets nothing)
    steps.insert(steps.end(), {"sts", "cir", "33", "1"});
    qzlaunch::StepResult near = l.RunTool(steps, 180000);
    std::string fl = ReadFile(farLog), log = ReadFile(b->logOut);
    l.Stop();
    const std::string pcap = b->pcap + "/board1.pcap";
    const std::vector<std::string> opts = v.ansi ? std::vector<std::string>{"-o", "mtp3.standard:ANSI"}
                                                 : std::vector<std::string>{};
    IsupByCic isup = ReadIsup(pcap, opts);
    EXPECT_EQ(near.exit, 0) << near.out;

    // MTP: SLTM and SLTA each way, the restart's TRA each way (direction 0: sent by the board)
    std::string out;
    for (const char *d : {"0", "1"}) {
        for (const char *h1 : {"1", "2"}) // SLTM, SLTA
            EXPECT_GE(nete2e::Matching(NET_TSHARK, pcap,
                                       std::string("mtp3mg.test.h0 == 1 && mtp3mg.test.h1 == ") + h1 + " && frame.p2p_dir == " + d,
                                       &out, opts),
                      1)
                << "link test h1 " << h1 << " direction " << d << "\n" << out;
        EXPECT_GE(nete2e::Matching(NET_TSHARK, pcap,
                                   std::string("mtp3.service_indicator == 0 && mtp3mg.h0 == 7 && mtp3mg.h1 == 1 && "
                                               "frame.p2p_dir == ") + d,
                                   &out, opts),
                  1)
            << "TRA direction " << d << "\n" << out;
    }
    // every ISUP message on the variant's network: 0 international, 2 national
    ASSERT_FALSE(isup.ni.empty()) << isup.text;
    EXPECT_EQ(isup.ni.size(), 1u) << isup.text;
    EXPECT_EQ(isup.ni.begin()->first, v.ansi ? "0x02" : "0x00") << isup.text;

    // libss7's calls: offered to the board's user, answered, released by libss7, each one's
    // messages on its CIC (1-15, 17-21)
    EXPECT_TRUE(Has(fl, "ss7far: calls: placed 20, answered 20, released 20")) << fl;
    EXPECT_EQ(Count(near.out, "connect indication 14 "), 20) << near.out;
    EXPECT_GE(Count(near.out, "called 2002000"), 20) << near.out;
    for (int cic = 1; cic <= 21; cic++) {
        if (cic != 16) {
            EXPECT_TRUE(CallSeen(isup.cic[cic], true)) << "CIC " << cic << "\n" << isup.text;
        }
    }
    // the board's calls on CICs 33-52, answered by libss7
    EXPECT_TRUE(Has(near.out, "calls: set up 20, released 20")) << near.out;
    for (int cic = 33; cic <= 52; cic++)
        EXPECT_TRUE(CallSeen(isup.cic[cic], false)) << "CIC " << cic << "\n" << isup.text;

    // libss7's maintenance, each answered (blocking and unblocking after the user's response)
    for (const char *w : {"ss7far: BLA on CIC 25", "ss7far: UBA on CIC 25", "ss7far: CGBA on CIC 25",
                          "ss7far: CGUA on CIC 25", "ss7far: GRA on CIC 25", "ss7far: RLC on CIC 25",
                          "ss7far: maintenance: 6 of 6 answered"})
        EXPECT_TRUE(Has(fl, w)) << w << "\n" << fl;
    for (const char *w : {"circuit 25 suInstId 0 spInstId 0 event type 20", "stareq 21 25 sent",
                          "circuit 25 suInstId 0 spInstId 0 event type 22", "stareq 23 25 sent",
                          "circuit 25 suInstId 0 spInstId 0 event type 28", "stareq 31 25 sent",
                          "circuit 25 suInstId 0 spInstId 0 event type 29", "stareq 32 25 sent",
                          "circuit 28 suInstId 0 spInstId 0 event type 24"})
        EXPECT_TRUE(Has(near.out, w)) << w << "\n" << near.out;
    // the group reset over 24 circuits answered by one GRA (type 41) on CIC 33
    EXPECT_TRUE(Has(fl, "ss7far: GRA on CIC 33 to 56")) << fl;
    int gras = 0;
    for (const std::string &m : isup.cic[33])
        gras += m == "0:41";
    EXPECT_EQ(gras, 1) << isup.text;
    EXPECT_TRUE(Has(near.out, "circuit 56 suInstId 0 spInstId 0 event type 24")) << near.out;
    // the board's maintenance, answered by libss7 and confirmed to the user
    for (const char *w : {"ss7far: BLO on CIC 10: BLA", "ss7far: UBL on CIC 10: UBA", "ss7far: CGB on CICs 10-13: CGBA",
                          "ss7far: CGU on CICs 10-13: CGUA", "ss7far: GRS on CICs 10-13: GRA",
                          "ss7far: RSC on CIC 10: RLC"})
        EXPECT_TRUE(Has(fl, w)) << w << "\n" << fl;
    for (const char *w : {"circuit 10 suInstId 0 spInstId 0 event type 21", "circuit 10 suInstId 0 spInstId 0 event type 23",
                          "circuit 10 suInstId 0 spInstId 0 event type 31", "circuit 10 suInstId 0 spInstId 0 event type 32",
                          "circuit 10 suInstId 0 spInstId 0 event type 37"})
        EXPECT_TRUE(Has(near.out, w)) << w << "\n" << near.out;

    if (v.ansi) {
        // the group reset over 30 circuits, beyond ANSI's 24: no GRA, a log line and a count
        // for each of libss7's two copies
        EXPECT_TRUE(Has(fl, "ss7far: no GRA on CIC 33 to 62")) << fl;
        EXPECT_TRUE(Has(log, "Discarding GRS for CIC 33: 30 circuits, more than the variant's 24")) << log;
        EXPECT_TRUE(Has(near.out, "grpDiscarded=2")) << near.out;
    } else {
        // CIC 100, not configured: UCIC for the IAM, a CQR of state octets 3 for the CQM, alarm 50
        EXPECT_TRUE(Has(fl, "ss7far: IAM and CQM sent on CIC 100")) << fl;
        e2e::ToolResult q = e2e::RunTool({NET_TSHARK, "-n", "-r", pcap, "-Y", "isup.message_type == 43 && isup.cic == 100",
                                          "-T", "fields", "-e", "frame.p2p_dir", "-e", "isup.range_indicator", "-e",
                                          "isup.mtc_blocking_state"});
        EXPECT_EQ(q.exit, 0) << q.out;
        EXPECT_TRUE(Has(q.out, "0\t2\t3,3")) << q.out << isup.text; // range 1 shown as 2 circuits
        // the UCIC is seen in the capture: libss7 reports none in ITU
        const std::vector<std::string> &m100 = isup.cic[100];
        EXPECT_NE(std::find(m100.begin(), m100.end(), "0:46"), m100.end()) << isup.text;
        EXPECT_TRUE(Has(log, "Message received for unequipped CIC [100]")) << log;
        // the link stopped and started: every run of circuits paused, then resumed
        EXPECT_TRUE(Has(fl, "ss7far: link stopped")) << fl;
        EXPECT_TRUE(Has(fl, "ss7far: link started")) << fl;
        EXPECT_EQ(Count(near.out, " event type 39"), 3) << near.out;
        for (const char *w : {"circuit 1 suInstId 0 spInstId 0 event type 39", "circuit 17 suInstId 0 spInstId 0 event type 39",
                              "circuit 33 suInstId 0 spInstId 0 event type 39"})
            EXPECT_TRUE(Has(near.out, w)) << w << "\n" << near.out;
        EXPECT_EQ(Count(near.out, " event type 40"), 6) << near.out; // three at the bind, three after
    }

    // nothing malformed
    EXPECT_EQ(nete2e::Matching(NET_TSHARK, pcap, "_ws.malformed", &out, opts), 0) << out;
}

// ITU97 on an international network.
TEST(IsupLibss7E2e, CallsMaintenanceAndRestartInternational)
{
    RunAgainstLibss7({"itu", "net-libss7.topo", false, nullptr, "8"});
}

// (the name in the test's listing)
void PrintTo(const Variant &v, std::ostream *os) { *os << v.name; }

class IsupLibss7National : public ::testing::TestWithParam<Variant> {};

// ANSI92 and ANSI95 on a national network, 24-bit point codes.
TEST_P(IsupLibss7National, CallsMaintenanceAndRestart) { RunAgainstLibss7(GetParam()); }

const Variant kNational[] = {{"ansi92", "net-libss7-ansi.topo", true, nullptr, "3"},
                             {"ansi95", "net-libss7-ansi.topo", true, "ANSI95", "5"}};
INSTANTIATE_TEST_SUITE_P(Ansi, IsupLibss7National, ::testing::ValuesIn(kNational),
                         [](const ::testing::TestParamInfo<Variant> &i) { return std::string(i.param.name); });

} // namespace
