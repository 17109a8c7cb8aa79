// A transfer point on running boards: three boards under qemu-ppc, end points A (0x1001) and C
// (0x3003) each joined by one link to the transfer point S (0x2002) and by one straight link to
// each other, which stands by (priority 1). The test users' unit data from A to C and back pass
// S, as service indicator 11 (a spare one: tshark shows the octets as data, where for 5 it
// would read them as ISUP). S's cable toward C is pulled: S, which then reaches C only through
// A, sends A a TFP for C and A's traffic takes the straight link set (as C's does); A tests the
// route set every T10 (RST) and S answers each test with a TFP; the cable back, S sends a TFA,
// A's tests stop, the traffic is rerouted under control back through S, and every burst after
// each move reaches its user once. Then C's user stops taking its indications while A sends it
// a burst through S: C tells A with TFCs (through S), A's user gets status 3 for C, A tests the
// congestion with RCT when T15 runs out, and with no TFC within T16 the level falls back to
// status 7. Last C is isolated and comes back over its straight link set (A and C restart when
// isolated): C restarts under T20 while A follows it under T21 and sends its TRA; A's user gets
// resume for C only once C's restart has ended and its TRA has come. The captures decode in
// tshark with no malformed unit.
// And in ANSI (24-bit labels) on three boards in a line, A (0x010101) - S (0x020202) - B
// (0x030303): A reaches B only through its cluster route 0x030300, S holds that cluster as a
// route of its own. B isolated: S tells A with TFP and TCP, A's user gets pause for the cluster
// and A tests it with RCP every T10; B's link set back: B restarts the ANSI way (TRW at once,
// TRA at the end of T22 and T23) while S follows it (T25, T28) and sends its own TRW and TRA;
// A's user gets resume for the cluster only once B's restart has ended (B's TRA at S), after
// S's TCA, and the unit data flow both ways again. Every wait is bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "e2e_pcap.h"
#include "built_options.h"
#include "launcher.h"
#include "mtp3_e2e.h"

namespace {

using mtp3e2e::kGuardMs;
using mtp3e2e::Count;

const std::vector<std::string> kAnsi = {"-o", "mtp3.standard:ANSI"};

// Units of a capture that match a display filter (`opts`: tshark's options, such as kAnsi).
int Matching(const std::string &pcap, const std::string &filter, const std::vector<std::string> &opts = {})
{
    return e2e::PcapCount(E2E_TSHARK, pcap, filter, nullptr, opts);
}

// The malformed units (their frame numbers) of each capture, the captures read at the same time.
std::vector<std::vector<long>> Malformed(const std::vector<std::string> &pcaps,
                                         const std::vector<std::string> &opts = {})
{
    std::vector<std::future<std::vector<long>>> runs;
    for (const std::string &p : pcaps)
        runs.push_back(std::async(std::launch::async, [&p, &opts] {
            bool ok = false;
            std::vector<long> n = e2e::PcapMatching(E2E_TSHARK, p, "_ws.malformed", nullptr, opts, &ok);
            return ok ? n : std::vector<long>{-1};
        }));
    std::vector<std::vector<long>> n;
    for (std::future<std::vector<long>> &r : runs)
        n.push_back(r.get());
    return n;
}

// The network-management units (service indicator 0) of a capture, read with one tshark run:
// frame number, sent (or received), heading, OPC and DPC.
struct Mgmt {
    int number = 0;
    bool sent = false;
    int h0 = -1, h1 = -1;
    long opc = -1, dpc = -1;
};

std::vector<Mgmt> MgmtUnits(const std::string &pcap, const std::vector<std::string> &opts)
{
    std::vector<std::string> o = opts;
    o.insert(o.end(), {"-Y", "mtp3.service_indicator == 0", "-E", "occurrence=f"});
    e2e::PcapFields p(E2E_TSHARK, pcap, {"frame.p2p_dir", "mtp3mg.h0", "mtp3mg.h1", "mtp3.opc", "mtp3.dpc"}, o);
    std::vector<Mgmt> v;
    for (size_t i = 0; i < p.rows.size(); i++) {
        const std::vector<std::string> &w = p.rows[i];
        if (std::any_of(w.begin(), w.end(), [](const std::string &f) { return f.empty(); }))
            continue;
        Mgmt m;
        m.number = static_cast<int>(p.numbers[i]);
        m.sent = w[0] == "0";
        m.h0 = static_cast<int>(std::strtol(w[1].c_str(), nullptr, 0));
        m.h1 = static_cast<int>(std::strtol(w[2].c_str(), nullptr, 0));
        m.opc = std::strtol(w[3].c_str(), nullptr, 0);
        m.dpc = std::strtol(w[4].c_str(), nullptr, 0);
        v.push_back(m);
    }
    return v;
}

// How many units after frame `after` are of heading h0/h1, sent or received, with this OPC or
// DPC (-1: any); and the first of them (0 for none).
struct Want {
    int after, h0, h1;
    bool sent;
    long opc = -1, dpc = -1;
    bool operator()(const Mgmt &m) const
    {
        return m.number > after && m.h0 == h0 && m.h1 == h1 && m.sent == sent && (opc < 0 || m.opc == opc) &&
               (dpc < 0 || m.dpc == dpc);
    }
};

int CountOf(const std::vector<Mgmt> &v, const Want &w)
{
    return static_cast<int>(std::count_if(v.begin(), v.end(), w));
}

// How many units of heading h0/h1 after frame `after`, whichever way they went; and the last of
// them (0 for none).
int CountHeading(const std::vector<Mgmt> &v, int h0, int h1, int after = 0)
{
    return static_cast<int>(std::count_if(
        v.begin(), v.end(), [&](const Mgmt &m) { return m.number > after && m.h0 == h0 && m.h1 == h1; }));
}

int LastHeading(const std::vector<Mgmt> &v, int h0, int h1)
{
    int last = 0;
    for (const Mgmt &m : v)
        if (m.h0 == h0 && m.h1 == h1)
            last = std::max(last, m.number);
    return last;
}

// Re-asks `ask` every 2 s until `done` holds (checked every 250 ms); false after about ms.
bool AskUntil(const std::function<void()> &ask, const std::function<bool()> &done, int ms)
{
    int polls = 0;
    return e2e::Eventually(
        [&] {
            if (done())
                return true;
            if (polls++ % 8 == 0)
                ask();
            return false;
        },
        ms, 250);
}

int FirstOf(const std::vector<Mgmt> &v, const Want &w)
{
    auto i = std::find_if(v.begin(), v.end(), w);
    return i == v.end() ? 0 : i->number;
}

// The user data (service indicator 11) the board sent after the first `after` frames of its
// capture, counted by the capture's link (the pseudo-header's link number, its MCC channel).
std::map<int, int> SentUser(const std::string &pcap, int after)
{
    std::ifstream f(pcap, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto be = [&](size_t at, int n) {
        unsigned v = 0;
        for (int i = 0; i < n; i++)
            v = v << 8 | static_cast<unsigned char>(all[at + static_cast<size_t>(i)]);
        return v;
    };
    std::map<int, int> sent;
    int n = 0;
    for (size_t at = 24; at + 16 <= all.size();) {
        size_t len = be(at + 8, 4);
        size_t rec = at + 16;
        at = rec + len;
        if (++n <= after || at > all.size() || len < 8)
            continue;
        // pseudo-header: sent, annex A, link number; then the basic-format signal unit
        if (all[rec] == 1 && all[rec + 1] == 0 && (be(rec + 6, 1) & 0x3F) > 2 &&
            (be(rec + 7, 1) & 0x0F) == 11)
            sent[static_cast<int>(be(rec + 2, 2))]++;
    }
    return sent;
}

// The one link that carried all of it (-1 when none or more than one did).
int OnlyLink(const std::map<int, int> &sent, int atLeast)
{
    if (sent.size() != 1 || sent.begin()->second < atLeast)
        return -1;
    return sent.begin()->first;
}

std::string Show(const std::map<int, int> &sent)
{
    std::string s;
    for (const auto &e : sent)
        s += " link " + std::to_string(e.first) + ": " + std::to_string(e.second);
    return s;
}

TEST(Mtp3StpE2e, LinkFailureBeyondATransferPointReroutesAndComesBack)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-stp");
    const std::string ee = mtp3e2e::WriteEeprom(dir);
    std::ofstream topo(dir.at("stp.topo"));
    for (const char *b : {"a", "s", "c"})
        topo << "board " << b << " " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << ee << "\n";
    topo << "cable a:0 s:0\ncable s:1 c:0\ncable a:1 c:1\n";
    topo.close();
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("stp.topo"), &t, &err)) << err;
    e2e::AtTimerRate(&t, dir);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const mtp3e2e::Boards tools = mtp3e2e::BoardTools(l);
    auto &[log, has, run] = tools;
    auto cap = [&](const char *b) { return l.Board(b)->pcap + "/" + b + ".pcap"; };
    // E1 trunks, the first board named on each cable timing it; each board's port 1 on slot 1 of
    // trunk 1 and port 2 on slot 1 of trunk 2
    struct Trunks {
        const char *board, *master1, *master2;
    } trunks[] = {{"a", "1", "1"}, {"s", "0", "1"}, {"c", "0", "0"}};
    for (const Trunks &x : trunks) {
        ASSERT_EQ(run(x.board, {"qzswi", "trunk", "1", "config", "5", "4", x.master1}).exit, 0);
        ASSERT_EQ(run(x.board, {"qzswi", "trunk", "2", "config", "5", "4", x.master2}).exit, 0);
        ASSERT_EQ(run(x.board, {"qzswi", "port", "1", "64", "local:0:1"}).out, "rspcode 0\n");
        ASSERT_EQ(run(x.board, {"qzswi", "port", "2", "64", "local:4:1"}).out, "rspcode 0\n");
    }
    MTP3_E2E_STEP(mtp3e2e::LoadMtp(tools, {"a", "s", "c"}));
    for (const char *b : {"a", "s", "c"})
        ASSERT_EQ(run(b, {"qzmtp", "apply", e2e::AtRateFile(std::string(MTP3_DIR "/stp_") + b + ".cfg", dir)}).exit, 0);
    for (const char *b : {"a", "s", "c"})
        ASSERT_TRUE(e2e::Eventually(
            [&] { return has(b, "Setting link 0 ACTIVE from SLTA") && has(b, "Setting link 1 ACTIVE from SLTA"); },
            kGuardMs))
            << b << "\n" << log(b);

    auto tu = [&](const char *b, const std::string &hex) {
        return run(b, {"qzchan", "send", "43", "43", "--hex", hex});
    };
    for (const char *b : {"a", "c"})
        ASSERT_EQ(tu(b, "0000000360008b").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 2 for 0x3003"); }, e2e::kGuardMs)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("c", "MTP3TU: status 2 for 0x1001"); }, e2e::kGuardMs)) << log("c");
    // (each tshark run costs the boards close to a second of CPU: a capture is read once A's log
    // shows what it should hold, and then every half second)
    auto mgmtA = [&] { return MgmtUnits(cap("a"), {}); };
    const std::string rcvdTfp = "RCVD TFP for 3003 ", rcvdTfa = "RCVD TFA for 3003 ";
    // (S may have reached C through A while its own link toward C was still aligning, and told
    // A so with a TFP: the TFA that follows comes first)
    e2e::Eventually([&] { return Count(log("a"), rcvdTfa) >= Count(log("a"), rcvdTfp); }, 30000);
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            const std::vector<Mgmt> m = mgmtA();
            return CountHeading(m, 4, 5) >= CountHeading(m, 4, 1);
        },
        e2e::kGuardMs, 500));
    // 48 each way between A and C, every one delivered once
    auto reports = [&](const char *b) { return Count(log(b), "MTP3TU: report rx 48 tx 48 "); };
    auto burst = [&](const char *why) {
        const int before[2] = {reports("a"), reports("c")};
        for (const char *b : {"a", "c"})
            ASSERT_EQ(tu(b, "0000000163").exit, 0);
        ASSERT_EQ(tu("a", "00000009610000300300300a8b").exit, 0);
        ASSERT_EQ(tu("c", "00000009610000100100300a8b").exit, 0);
        for (const char *b : {"a", "c"})
            EXPECT_TRUE(e2e::Eventually(
                [&] {
                    tu(b, "0000000162");
                    return reports(b) > before[b[0] == 'a' ? 0 : 1];
                },
                e2e::kGuardMs, 1000))
                << why << " " << b << "\n" << log(b);
    };
    // through S: what A sends goes out on its link toward S (the capture's link 0)
    burst("through the transfer point");
    std::map<int, int> sent = SentUser(cap("a"), 0);
    const int viaS = OnlyLink(sent, 48);
    EXPECT_NE(viaS, -1) << "A's data on one link:" << Show(sent);
    int passed = 0;
    for (const auto &e : SentUser(cap("s"), 0))
        passed += e.second;
    EXPECT_GE(passed, 96) << "S passes both ways";

    // S's cable toward C pulled: its link fails, C is out of S's reach and S tells A (TFP for C);
    // A's traffic and C's take the straight link set
    // (A, an end point, sends none: those in its capture came from S)
    const int beforeCut = mtp3e2e::FrameCount(cap("a"));
    const int tfpLogBefore = Count(log("a"), rcvdTfp);
    std::string cut = l.Fault("s", "cable 1 unplug");
    ASSERT_EQ(cut.compare(0, 2, "ok"), 0) << cut;
    e2e::Eventually([&] { return Count(log("a"), rcvdTfp) > tfpLogBefore; }, kGuardMs);
    std::vector<Mgmt> atA;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            atA = mgmtA();
            return CountHeading(atA, 4, 1, beforeCut) > 0;
        },
        e2e::kGuardMs, 500))
        << "TFP at A\n" << log("s");
    const int afterTfp = LastHeading(atA, 4, 1);
    std::vector<Mgmt> atTfa;
    burst("over the straight link set");
    sent = SentUser(cap("a"), afterTfp);
    const int straight = OnlyLink(sent, 48);
    EXPECT_NE(straight, -1) << "A's data on one link:" << Show(sent);
    EXPECT_NE(straight, viaS) << "not toward S";
    // A tests the route set toward S every T10 (1 s), S answers with a TFP (C is reachable only
    // through A itself); two tests and two answers before the cable goes back
    const Want rst{afterTfp, 5, 1, true};
    e2e::Eventually([&] { return Count(log("a"), rcvdTfp) >= tfpLogBefore + 3; }, 30000);
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            atA = mgmtA();
            return CountOf(atA, rst) >= 2 && CountHeading(atA, 4, 1, afterTfp) >= 2;
        },
        e2e::kGuardMs, 500))
        << "RST " << CountOf(atA, rst) << ", TFP " << CountHeading(atA, 4, 1, afterTfp) << "\n"
        << log("s");
    const std::string rstStats = run("s", {"qzmtp", "stats", "mtp3", "route", "0x3003", "0x2002"}).out;
    EXPECT_NE(rstStats.find("routeTstRx "), std::string::npos) << rstStats;
    EXPECT_GE(std::atoi(rstStats.c_str() + rstStats.find("routeTstRx ") + 11), 2) << rstStats;

    // the cable back: the link realigns, S tells A C is allowed again (TFA) and the traffic comes
    // back through S
    const int tfaLogBefore = Count(log("a"), rcvdTfa);
    std::string plug = l.Fault("s", "cable 1 plug");
    ASSERT_EQ(plug.compare(0, 2, "ok"), 0) << plug;
    e2e::Eventually([&] { return Count(log("a"), rcvdTfa) > tfaLogBefore; }, kGuardMs);
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            atTfa = mgmtA();
            return CountHeading(atTfa, 4, 5, afterTfp) > 0;
        },
        e2e::kGuardMs, 500))
        << "TFA at A\n" << log("s");
    // (C's own link set toward S takes its traffic back when the link is in service again)
    ASSERT_TRUE(e2e::Eventually([&] { return Count(log("c"), "Setting link 0 ACTIVE from SLTA") >= 2; }, kGuardMs))
        << log("c");
    const int afterTfa = LastHeading(atTfa, 4, 5);
    burst("through the transfer point again");
    sent = SentUser(cap("a"), afterTfa);
    EXPECT_EQ(OnlyLink(sent, 48), viaS) << "A's data toward S again:" << Show(sent);
    // (that the TFA ended A's route-set test, with no RST up to here, is read from A's capture
    // after the congestion below)

    // C's user pauses its indications and A sends it 320 (national) through S: C drops what its
    // user cannot take and tells A with a TFC (through S) for every eighth; A's user gets status 3
    // for C; resumed, C's user takes the rest, T15 runs out at A with no further TFC and A sends
    // RCT; with none within T16 the level falls back (to status 7 at the last step)
    const int beforeCong = mtp3e2e::FrameCount(cap("a"));
    const int cong0 = Count(log("a"), "MTP3TU: status 3 for 0x3003 "),
              ceased0 = Count(log("a"), "MTP3TU: status 7 for 0x3003 ");
    ASSERT_EQ(tu("c", "000000026600").exit, 0);
    ASSERT_EQ(tu("a", "00000009610000300301400a8b").exit, 0);
    EXPECT_TRUE(e2e::Eventually([&] { return Count(log("a"), "MTP3TU: status 3 for 0x3003 ") > cong0; }, e2e::kGuardMs, 300))
        << log("a") << log("c");
    ASSERT_EQ(tu("c", "000000026601").exit, 0);
    EXPECT_TRUE(e2e::Eventually([&] { return Count(log("a"), "MTP3TU: status 7 for 0x3003 ") > ceased0; }, e2e::kGuardMs, 500))
        << log("a");
    atA = mgmtA();
    // the TFA ended A's route-set test: no RST between it and the congestion
    EXPECT_EQ(std::count_if(atA.begin(), atA.end(),
                            [&](const Mgmt &m) {
                                return m.number > afterTfa && m.number <= beforeCong && m.h0 == 5 && m.sent;
                            }),
              0)
        << "no RST after the TFA";
    EXPECT_GE(CountOf(atA, Want{beforeCong, 3, 2, false, 0x3003}), 1) << "TFC from C";
    EXPECT_GE(CountOf(atA, Want{beforeCong, 3, 1, true, -1, 0x3003}), 1) << "RCT toward C";
    EXPECT_GE(Matching(cap("s"), "mtp3.service_indicator == 0 && mtp3mg.h0 == 3 && mtp3mg.h1 == 2 && mtp3.dpc == 0x1001"), 2)
        << "the TFC passed S (in and out; the first of the run)";

    // C isolated: both its link sets taken down, A's user gets pause for C; the straight one up
    // again: C restarts (status 5 to its user) under T20, A follows it under T21 and sends TRA;
    // S sends none (it is not told), so C's restart ends at T20 (status 6), C sends its TRA and
    // only then A's user gets resume for C
    auto mtp3 = [&](const char *b, std::vector<std::string> args) {
        args.insert(args.begin(), {"qzmtp", "control", "mtp3"});
        return run(b, args);
    };
    const int paused0 = Count(log("a"), "MTP3TU: status 1 for 0x3003 "),
              resumed0 = Count(log("a"), "MTP3TU: status 2 for 0x3003 "),
              begun0 = Count(log("c"), "MTP3TU: status 5 "), ended0 = Count(log("c"), "MTP3TU: status 6 ");
    const int beforeRst = mtp3e2e::FrameCount(cap("a"));
    for (const char *set : {"1", "2"})
        ASSERT_EQ(mtp3("c", {"linkset", set, "deactivate"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return Count(log("a"), "MTP3TU: status 1 for 0x3003 ") > paused0; }, e2e::kGuardMs))
        << log("a");
    // (asked while its link is still being stopped, the link set stays down: asked again)
    const int align0 = Count(log("c"), "Starting Alignment (Lnk 1)");
    ASSERT_TRUE(AskUntil([&] { mtp3("c", {"linkset", "2", "activate"}); },
                         [&] { return Count(log("c"), "Starting Alignment (Lnk 1)") > align0; }, e2e::kGuardMs))
        << log("c");
    const std::string tra = "frame.number > " + std::to_string(beforeRst) +
                            " && mtp3.service_indicator == 0 && mtp3mg.h0 == 7 && mtp3mg.h1 == 1 && ";
    int trasAtResume = -1;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            if (Count(log("a"), "MTP3TU: status 2 for 0x3003 ") == resumed0)
                return false;
            trasAtResume = Matching(cap("a"), tra + "mtp3.opc == 0x3003 && frame.p2p_dir == 1");
            return true;
        },
        kGuardMs, 300))
        << log("a") << log("c");
    EXPECT_GE(trasAtResume, 1) << "C's TRA before A's resume";
    EXPECT_GT(Count(log("c"), "MTP3TU: status 5 "), begun0) << log("c");
    EXPECT_GT(Count(log("c"), "MTP3TU: status 6 "), ended0) << log("c");
    EXPECT_GE(Matching(cap("a"), tra + "mtp3.dpc == 0x3003 && frame.p2p_dir == 0"), 1) << "A's TRA to C";
    l.Stop();

    const std::vector<std::vector<long>> malformed = Malformed({cap("a"), cap("s"), cap("c")});
    for (int i = 0; i < 3; i++) {
        const char *b = i == 0 ? "a" : i == 1 ? "s" : "c";
        EXPECT_TRUE(malformed[static_cast<size_t>(i)].empty())
            << cap(b) << ": frames " << testing::PrintToString(malformed[static_cast<size_t>(i)]);
    }
}

TEST(Mtp3StpE2e, AnsiClusterThroughATransferPointAndARestartBeyondIt)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-stp-ansi");
    const std::string ee = mtp3e2e::WriteEeprom(dir);
    std::ofstream topo(dir.at("stp.topo"));
    for (const char *b : {"a", "s", "b"})
        topo << "board " << b << " " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << ee << "\n";
    topo << "cable a:0 s:0\ncable s:1 b:0\n";
    topo.close();
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("stp.topo"), &t, &err)) << err;
    e2e::AtTimerRate(&t, dir);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const mtp3e2e::Boards tools = mtp3e2e::BoardTools(l);
    auto &[log, has, run] = tools;
    auto cap = [&](const char *b) { return l.Board(b)->pcap + "/" + b + ".pcap"; };
    // E1 trunks, A and S timing the lines they start; port 1 on slot 1 of trunk 1, S's port 2
    // on slot 1 of trunk 2
    ASSERT_EQ(run("a", {"qzswi", "trunk", "1", "config", "5", "4", "1"}).exit, 0);
    ASSERT_EQ(run("s", {"qzswi", "trunk", "1", "config", "5", "4", "0"}).exit, 0);
    ASSERT_EQ(run("s", {"qzswi", "trunk", "2", "config", "5", "4", "1"}).exit, 0);
    ASSERT_EQ(run("b", {"qzswi", "trunk", "1", "config", "5", "4", "0"}).exit, 0);
    for (const char *b : {"a", "s", "b"})
        ASSERT_EQ(run(b, {"qzswi", "port", "1", "64", "local:0:1"}).out, "rspcode 0\n");
    ASSERT_EQ(run("s", {"qzswi", "port", "2", "64", "local:4:1"}).out, "rspcode 0\n");
    MTP3_E2E_STEP(mtp3e2e::LoadMtp(tools, {"a", "s", "b"}));
    for (const char *b : {"a", "s", "b"}) {
        qzlaunch::StepResult r = run(b, {"qzmtp", "apply", e2e::AtRateFile(std::string(MTP3_DIR "/ansi3_") + b + ".cfg", dir)});
        ASSERT_EQ(r.exit, 0) << b << "\n" << r.out;
    }
    for (const char *b : {"a", "s", "b"})
        ASSERT_TRUE(e2e::Eventually(
            [&] {
                return has(b, "Setting link 0 ACTIVE from SLTA") &&
                       (*b != 's' || has(b, "Setting link 1 ACTIVE from SLTA"));
            },
            kGuardMs))
            << b << "\n" << log(b);

    auto tu = [&](const char *b, const std::string &hex) {
        return run(b, {"qzchan", "send", "43", "43", "--hex", hex});
    };
    for (const char *b : {"a", "b"})
        ASSERT_EQ(tu(b, "0000000360008b").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 2 for 0x20202 "); }, kGuardMs)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("b", "MTP3TU: status 2 for 0x20202 "); }, kGuardMs)) << log("b");
    // 16 each way between A and B through S, every one delivered once; true when both arrived
    auto reports = [&](const char *b) { return Count(log(b), "MTP3TU: report rx 16 tx 16 "); };
    auto burst = [&](int waitMs) {
        const int before[2] = {reports("a"), reports("b")};
        for (const char *b : {"a", "b"})
            tu(b, "0000000163");
        tu("a", "00000009610003030300100a8b");
        tu("b", "00000009610001010100100a8b");
        bool ok = true;
        for (const char *b : {"a", "b"})
            ok = ok && e2e::Eventually(
                           [&] {
                               tu(b, "0000000162");
                               return reports(b) > before[*b == 'a' ? 0 : 1];
                           },
                           waitMs, 1000);
        return ok;
    };
    // (S's own restart and B's may still be ending, with a TFP or TCP and its TFA or TCA on the
    // way to A: tried until the data pass)
    ASSERT_TRUE(e2e::Eventually([&] { return burst(10000); }, kGuardMs, 1000))
        << "through the cluster route\n" << log("a") << log("b");

    // B isolated: S loses its only link toward it and tells A (TFP for B, TCP for the cluster);
    // A's user gets pause for the cluster and A tests it every T10 with RCP (no answer comes)
    auto mtp3 = [&](const char *b, std::vector<std::string> args) {
        args.insert(args.begin(), {"qzmtp", "control", "mtp3"});
        return run(b, args);
    };
    constexpr long kB = 0x030303;
    // a counter of S's general statistics (-1 when missing)
    auto stat = [](const std::string &gen, const std::string &name) {
        const size_t at = gen.find(name + " ");
        return at == std::string::npos ? -1 : std::atoi(gen.c_str() + at + name.size() + 1);
    };
    auto statsS = [&] { return run("s", {"qzmtp", "stats", "mtp3", "general"}).out; };
    const int trwTx0 = stat(statsS(), "trwTx");
    const int beforeCut = mtp3e2e::FrameCount(cap("a"));
    const int beforeRstS = mtp3e2e::FrameCount(cap("s"));
    const size_t fromA = log("a").size(), fromB = log("b").size();
    const std::string paused = "MTP3TU: status 1 for 0x30300 ", resumed = "MTP3TU: status 2 for 0x30300 ";
    ASSERT_EQ(mtp3("b", {"linkset", "1", "deactivate"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return log("a").find(paused, fromA) != std::string::npos; }, e2e::kGuardMs))
        << log("a").substr(fromA) << log("s");
    EXPECT_TRUE(has("a", "RCVD TCP for 30300 on link 0")) << log("a");
    const Want tcp{beforeCut, 4, 2, false}, rcp{beforeCut, 5, 3, true, -1, 0x020202};
    std::vector<Mgmt> atA;
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            atA = MgmtUnits(cap("a"), kAnsi);
            return CountOf(atA, rcp) >= 2;
        },
        e2e::kGuardMs, 1000))
        << "RCP " << CountOf(atA, rcp);
    EXPECT_GE(CountOf(atA, tcp), 1) << "TCP from S";

    // B's link set back (asked again while its link is still being stopped): B restarts, S
    // follows it; A's user hears of the cluster again only once B's TRA has reached S
    const int align0 = Count(log("b"), "Starting Alignment (Lnk 0)");
    ASSERT_TRUE(AskUntil([&] { mtp3("b", {"linkset", "1", "activate"}); },
                         [&] { return Count(log("b"), "Starting Alignment (Lnk 0)") > align0; }, 30000))
        << log("b");
    const Want traFromB{beforeRstS, 7, 1, false, kB}, trwFromB{beforeRstS, 7, 2, false, kB};
    int trasAtResume = -1;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            if (log("a").find(resumed, fromA) == std::string::npos)
                return false;
            trasAtResume = CountOf(MgmtUnits(cap("s"), kAnsi), traFromB);
            return true;
        },
        kGuardMs, 300))
        << log("a").substr(fromA) << log("b").substr(fromB);
    EXPECT_GE(trasAtResume, 1) << "B's TRA at S before A's resume";
    {
        const std::string tb = log("b");
        const size_t begun = tb.find("MTP3TU: status 5 ", fromB), ended = tb.find("MTP3TU: status 6 ", fromB);
        EXPECT_NE(begun, std::string::npos) << tb.substr(fromB);
        EXPECT_LT(begun, ended) << tb.substr(fromB);
    }
    // at S: B's TRW before its TRA, and S's own TRA toward B
    const std::vector<Mgmt> atS = MgmtUnits(cap("s"), kAnsi);
    EXPECT_GT(FirstOf(atS, trwFromB), 0) << "B's TRW";
    EXPECT_LT(FirstOf(atS, trwFromB), FirstOf(atS, traFromB));
    EXPECT_GE(CountOf(atS, Want{beforeRstS, 7, 1, true, -1, kB}), 1) << "S's TRA toward B";
    // S's TRW toward B counted by S
    const std::string genS = statsS();
    EXPECT_GT(stat(genS, "trwTx"), trwTx0) << "S's TRW toward B";
    for (const char *name : {"trwRx", "traRx", "traTx"})
        EXPECT_GE(stat(genS, name), 1) << name;

    // the data flow again; A's cluster test stopped with the TCA
    EXPECT_TRUE(e2e::Eventually([&] { return burst(10000); }, e2e::kGuardMs, 1000))
        << "through the cluster route again\n" << log("a") << log("b");
    // (up to a later TCP, should a loaded board's link have failed again since)
    atA = MgmtUnits(cap("a"), kAnsi);
    const int tcaAt = FirstOf(atA, Want{FirstOf(atA, tcp), 4, 6, false});
    EXPECT_GT(tcaAt, 0) << "TCA from S";
    const int nextTcp = FirstOf(atA, Want{tcaAt, 4, 2, false});
    int rcpsAfter = 0;
    for (const Mgmt &m : atA)
        rcpsAfter += Want{tcaAt, 5, 3, true}(m) && (nextTcp == 0 || m.number < nextTcp);
    EXPECT_EQ(rcpsAfter, 0) << "no RCP after the TCA";
    l.Stop();

    const std::vector<std::vector<long>> malformed = Malformed({cap("a"), cap("s"), cap("b")}, kAnsi);
    for (int i = 0; i < 3; i++) {
        const char *b = i == 0 ? "a" : i == 1 ? "s" : "b";
        EXPECT_TRUE(malformed[static_cast<size_t>(i)].empty())
            << cap(b) << ": frames " << testing::PrintToString(malformed[static_cast<size_t>(i)]);
    }
}

} // namespace
