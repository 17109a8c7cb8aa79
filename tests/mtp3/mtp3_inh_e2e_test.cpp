// Inhibiting and route management on running boards: two boards under qemu-ppc on an E1 cable.
// a carries ITU point 0x1001 with a link set of two links to b's 0x2002, and a second point
// 0x3003 with a link set of two links to b as well; b is a transfer point between them. The test
// users send numbered unit data; a's capture is read with tshark.
//  - a inhibits link 0 during a burst with qzmtp control: LIN and LIA, the rest of the traffic on
//    link 1, nothing lost or late; inhibiting link 1 too is denied (the last link); uninhibiting
//    gives LUN and LUA and traffic on both links again; b inhibits link 0 from its side, which a
//    sees as remotely inhibited; a processor outage at b makes a divert, nothing repeated or late.
//    MTP3 status and statistics through qzmtp match the capture; a
//    traced link shows both directions; on a `watch` prints the events packed on host channel 47,
//    b (selector 2) logs them as alarm texts.
//  - 0x3003's link set down: b broadcasts TFP for it, a's user gets pause and a sends RST every
//    T10; up again: TFA, resume, and unit data reach 0x3003 through b.
//  - both of a's link sets down: a is isolated and both users get pause; up again, a (rstReq set)
//    restarts, TRA goes each way, then the users are resumed and traffic flows.
// And in ANSI, a carrying 0x010101 and 0x030303, b the transfer point between them: 0x010101
// reaches 0x030303 through its cluster route 0x030300 alone; 0x030303's link set down, b's TFP
// for it makes a temporary destination at 0x010101 (pause for that member only), b's TFA
// deletes it again (resume), and unit data reach 0x030303 through b before and after. Then a
// isolated and 0x010101's link set back: a and b restart the ANSI way, TRW at once and TRA after
// T22 and T23, each way in a's capture (read as ANSI); the user's resume for b comes only after
// the restart's end.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "e2e_pcap.h"
#include "built_options.h"
#include "launcher.h"
#include "mtp3_e2e.h"

namespace {

using mtp3e2e::kGuardMs;
using mtp3e2e::Count;

// The value of `name` in qzmtp's `name value` lines, or -1.
long Field(const std::string &out, const std::string &name)
{
    std::vector<std::string> w = e2e::Split(out);
    for (size_t i = 0; i + 1 < w.size(); i++)
        if (w[i] == name)
            return std::stol(w[i + 1], nullptr, 0);
    return -1;
}

// One MTP3 frame of a capture: its number, direction (sent or received), link, service
// indicator, heading (H0, H1; a test message's for SI 1 and 2), affected point code, OPC and SLS.
struct Frame {
    long number = 0;
    bool sent = false;
    int link = -1, si = -1, h0 = -1, h1 = -1;
    long apc = -1, opc = -1;
    int sls = -1;
};

long Num(const std::string &w)
{
    return w.empty() ? -1 : std::strtol(w.c_str(), nullptr, 0);
}

// The MTP3 frames of a capture, read with one tshark run.
std::vector<Frame> ReadCapture(const std::string &pcap)
{
    e2e::PcapFields p(E2E_TSHARK, pcap,
                      {"frame.p2p_dir", "frame.link_nr", "mtp3.service_indicator", "mtp3mg.h0", "mtp3mg.h1",
                       "mtp3mg.test.h0", "mtp3mg.test.h1", "mtp3mg.apc", "mtp3.opc", "mtp3.sls"},
                      {"-Y", "mtp3", "-E", "occurrence=f"});
    std::vector<Frame> v;
    for (size_t i = 0; i < p.rows.size(); i++) {
        const std::vector<std::string> &c = p.rows[i];
        Frame f;
        f.number = p.numbers[i];
        f.sent = c[0] == "0";
        f.link = static_cast<int>(Num(c[1]));
        f.si = static_cast<int>(Num(c[2]));
        bool test = f.si == 1 || f.si == 2;
        f.h0 = static_cast<int>(Num(c[test ? 5 : 3]));
        f.h1 = static_cast<int>(Num(c[test ? 6 : 4]));
        f.apc = Num(c[7]);
        f.opc = Num(c[8]);
        f.sls = static_cast<int>(Num(c[9]));
        v.push_back(f);
    }
    return v;
}


// (on the real clock, not the suite's timer rate: at rate 3 its two link sets were once seen
// deactivated and activated again within a second with no link aligning afterwards, a race not
// yet found; QZ_E2E_CLOCK_RATE does not move it)
TEST(Mtp3InhE2e, TwoBoardsInhibitUninhibitLinkSetDownAndRestart)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-inh");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(mtp3e2e::WriteTwoBoardTopology(dir), &t, &err)) << err;
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, o, &err)) << err;
    const mtp3e2e::Boards tools = mtp3e2e::BoardTools(l);
    auto &[log, has, run] = tools;
    auto mtp3 = [&](const char *b, const std::string &what, std::vector<std::string> args) {
        args.insert(args.begin(), {"qzmtp", what, "mtp3"});
        return run(b, args);
    };
    MTP3_E2E_STEP(mtp3e2e::CableTrunk(tools, {"1", "2", "3", "4"}));
    MTP3_E2E_STEP(mtp3e2e::LoadMtp(tools, {"a", "b"}));
    for (const char *b : {"a", "b"}) {
        qzlaunch::StepResult r = run(b, {"qzmtp", "apply", std::string(MTP3_DIR "/inh_") + b + ".cfg"});
        ASSERT_EQ(r.exit, 0) << r.out;
        ASSERT_EQ(mtp3(b, "control", {"general", "usta-on"}).exit, 0);
    }
    MTP3_E2E_STEP(mtp3e2e::WaitSltaOnFourLinks(tools));
    auto tu = [&](const char *b, const std::string &hex) {
        return run(b, {"qzchan", "send", "43", "43", "--hex", hex});
    };
    for (const char *b : {"a", "b"})
        ASSERT_EQ(tu(b, "00000003600085").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 2 for 0x2002 opc 0x1001"); }, e2e::kGuardMs)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 2 for 0x3003 opc 0x1001"); }, e2e::kGuardMs)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("b", "MTP3TU: status 2 for 0x1001 opc 0x2002"); }, e2e::kGuardMs)) << log("b");

    // b's reports: the n-th full report of `n` unit data received, none late
    auto received = [&](int n, int times) {
        std::string want = "MTP3TU: report rx " + std::to_string(n) + " tx ";
        return e2e::Eventually(
            [&] {
                tu("b", "0000000162");
                std::string t = log("b");
                int seen = 0;
                for (size_t p = t.find(want); p != std::string::npos; p = t.find(want, p + 1)) {
                    size_t end = t.find('\n', p);
                    if (t.compare(end - 7, 7, " late 0") == 0)
                        seen++;
                }
                return seen >= times;
            },
            e2e::kGuardMs, 300);
    };
    std::string cap = l.Board("a")->pcap + "/a.pcap";

    // the events a packs on host channel 47, watched while the rest happens
    e2e::Process watcher;
    ASSERT_TRUE(watcher.Start({QZ_LAUNCH_TOOL_DIR "/qzmtp/qzmtp", "--dir", l.Expand("@a"), "watch", "mtp3",
                               "--timeout", "600000"},
                              dir.at("watch.out")));
    auto watched = [&] { return e2e::ReadFile(dir.at("watch.out")); };
    // "evnt N" of a link (the line's end) or of a route (its dpc follows)
    auto event = [&](int n) {
        std::string w = watched(), e = " evnt " + std::to_string(n);
        return w.find(e + "\n") != std::string::npos || w.find(e + " ") != std::string::npos;
    };
    // b (selector 2) sends its layer manager nothing: its events go to its log as alarm texts
    e2e::Process bWatcher;
    ASSERT_TRUE(bWatcher.Start({QZ_LAUNCH_TOOL_DIR "/qzmtp/qzmtp", "--dir", l.Expand("@b"), "watch", "mtp3",
                                "--timeout", "600000"},
                               dir.at("watch_b.out")));
    ASSERT_TRUE(e2e::Eventually([&] { return watched().find("watching") != std::string::npos; }, e2e::kGuardMs));
    ASSERT_TRUE(e2e::Eventually([&] { return e2e::ReadFile(dir.at("watch_b.out")) == "watching\n"; }, e2e::kGuardMs));
    auto linkField = [&](const char *b, const char *n, const char *name) {
        return Field(mtp3(b, "status", {"link", n}).out, name);
    };
    // moments of the run, as the number of frames a has captured by then (read after the run)
    std::vector<long> mark;

    // 1. a burst of 48, link 0 inhibited at a while it is on its way: all 48 arrive in order per
    // SLS; the next burst (after LIA) goes on link 1 only. Both links are traced meanwhile, so
    // that what a's MTP3 hands to each link is seen in the order it handles the LIA.
    for (const char *k : {"0", "1"})
        ASSERT_EQ(mtp3("a", "control", {"link", k, "trace-on"}).exit, 0);
    ASSERT_EQ(tu("a", "00000009610000200200300a85").exit, 0);
    ASSERT_EQ(mtp3("a", "control", {"link", "0", "inhibit"}).exit, 0);
    ASSERT_TRUE(received(48, 1)) << log("b");
    ASSERT_TRUE(e2e::Eventually([&] { return linkField("a", "0", "locInhbt") == 1; }, e2e::kGuardMs, 200));
    for (const char *k : {"0", "1"})
        ASSERT_EQ(mtp3("a", "control", {"link", k, "trace-off"}).exit, 0);
    {
        // MSUs MTP2 already held may still leave on link 0 after the LIA; MTP3 hands it no more
        // user data once it has taken the LIA (SIO, ITU label with link 0's SLC 0, heading 0x36)
        std::vector<std::string> w = e2e::Split(watched());
        bool lia = false;
        int before = 0, after = 0;
        for (size_t i = 0; i + 7 < w.size(); i++) {
            if (w[i] != "trc" || w[i + 1] != "link" || w[i + 3] != "evnt" || w[i + 5] != "len" ||
                w[i + 7].size() < 12)
                continue;
            const std::string &h = w[i + 7];
            auto octet = [&](size_t k) { return std::stoi(h.substr(2 * k, 2), nullptr, 16); };
            const bool rx = w[i + 4] == "0";
            if (rx && (octet(0) & 15) == 0 && octet(4) >> 4 == 0 && octet(5) == 0x36)
                lia = true;
            else if (!rx && w[i + 2] == "0" && (octet(0) & 15) == 5)
                (lia ? after : before)++;
        }
        EXPECT_TRUE(lia) << watched();
        EXPECT_EQ(after, 0) << "user data handed to the inhibited link after the LIA (" << before
                            << " before it)\n" << watched();
    }
    qzlaunch::StepResult st = mtp3("a", "status", {"link", "0"});
    EXPECT_EQ(Field(st.out, "result"), 0) << st.out;
    EXPECT_EQ(Field(st.out, "inhbt"), 1) << st.out;
    EXPECT_EQ(Field(st.out, "rmtInhbt"), 0) << st.out;
    EXPECT_EQ(linkField("b", "0", "rmtInhbt"), 1);
    mark.push_back(qzpcap::Count(cap)); // [0] link 0 inhibited
    // (link 1 traced meanwhile: both directions in a's traces)
    const size_t traced = watched().size();
    auto tracedSince = [&] { return watched().substr(traced); };
    ASSERT_EQ(mtp3("a", "control", {"link", "1", "trace-on"}).exit, 0);
    ASSERT_EQ(tu("b", "0000000163").exit, 0);
    ASSERT_EQ(tu("a", "00000009610000200200200a85").exit, 0);
    ASSERT_TRUE(received(32, 1)) << log("b");
    ASSERT_EQ(tu("b", "00000009610000100100040a85").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return Count(tracedSince(), "mtp3 trc link 1 evnt ") >= 36; }, e2e::kGuardMs, 200))
        << watched();
    ASSERT_EQ(mtp3("a", "control", {"link", "1", "trace-off"}).exit, 0);
    {
        std::set<std::string> dirs;
        std::vector<std::string> w = e2e::Split(tracedSince());
        for (size_t i = 0; i + 5 < w.size(); i++)
            if (w[i] == "trc" && w[i + 2] == "1" && w[i + 3] == "evnt")
                dirs.insert(w[i + 4]);
        EXPECT_EQ(dirs, (std::set<std::string>{"0", "1"})) << watched();
    }
    mark.push_back(qzpcap::Count(cap)); // [1] the burst on link 1 done

    // 2. link 1 is now the last link to 0x2002: inhibiting it is denied (event 13), no LIN
    ASSERT_EQ(mtp3("a", "control", {"link", "1", "inhibit"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return event(13); }, e2e::kGuardMs, 200)) << watched();
    EXPECT_EQ(linkField("a", "1", "inhbt"), 0);

    // 3. uninhibited: LUN, LUA, and the next burst on both links again
    ASSERT_EQ(mtp3("a", "control", {"link", "0", "uninhibit"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return linkField("a", "0", "inhbt") == 0; }, e2e::kGuardMs, 200));
    mark.push_back(qzpcap::Count(cap)); // [2] link 0 uninhibited
    ASSERT_EQ(tu("b", "0000000163").exit, 0);
    ASSERT_EQ(tu("a", "00000009610000200200200a85").exit, 0);
    ASSERT_TRUE(received(32, 2)) << log("b");
    mark.push_back(qzpcap::Count(cap)); // [3] the burst on both links done

    // 4. b inhibits link 0 from its side: a sees it remotely inhibited; then b uninhibits it
    ASSERT_EQ(mtp3("b", "control", {"link", "0", "inhibit"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return linkField("a", "0", "rmtInhbt") == 1; }, e2e::kGuardMs, 200));
    // (b uninhibits once it has a's LIA: before it, b's link is not yet inhibited, and b answers
    // an uninhibit request with "uninhibited" and sends no LUN)
    ASSERT_TRUE(e2e::Eventually([&] { return linkField("b", "0", "inhbt") == 1; }, e2e::kGuardMs, 200));
    ASSERT_EQ(mtp3("b", "control", {"link", "0", "uninhibit"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return linkField("a", "0", "rmtInhbt") == 0; }, e2e::kGuardMs, 200));
    // a manual processor outage at b on link 0 during a burst each way: a sees the link remotely
    // blocked and diverts (time-controlled); all 48 reach a's user, none late; the outage ends
    for (const char *b : {"a", "b"})
        ASSERT_EQ(tu(b, "0000000163").exit, 0);
    ASSERT_EQ(tu("b", "00000009610000100100300a85").exit, 0);
    ASSERT_EQ(tu("a", "00000009610000200200300a85").exit, 0);
    ASSERT_EQ(mtp3("b", "control", {"link", "0", "outage"}).exit, 0);
    EXPECT_TRUE(e2e::Eventually([&] { return has("b", "Manual Processor Outage (Lnk 0)"); }, e2e::kGuardMs)) << log("b");
    ASSERT_TRUE(e2e::Eventually([&] { return linkField("a", "0", "remBlkd") == 1; }, e2e::kGuardMs, 200));
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            tu("a", "0000000162");
            return has("a", "MTP3TU: report rx 48 tx 48 resumes 0 pauses 0 late 0");
        },
        e2e::kGuardMs, 300))
        << log("a");
    // toward b, what a's link 0 had sent into the outage may be lost, but nothing comes twice or
    // late: b's last report, once its count stands still
    {
        auto lastRx = [&] {
            tu("b", "0000000162");
            // (the poll: a report asked for, then read once it has had time to come)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::string t = log("b");
            size_t at = t.rfind("MTP3TU: report rx ");
            return at == std::string::npos ? std::string() : t.substr(at, t.find('\n', at) - at);
        };
        std::string before = lastRx(), now;
        ASSERT_TRUE(e2e::Eventually(
            [&] {
                now = lastRx();
                bool still = now == before;
                before = now;
                return still;
            },
            e2e::kGuardMs, 700))
            << log("b");
        std::vector<std::string> w = e2e::Split(now);
        ASSERT_GE(w.size(), 12u) << now;
        EXPECT_GT(std::stol(w[3]), 0) << now;
        EXPECT_LE(std::stol(w[3]), 48) << now;
        EXPECT_EQ(w[11], "0") << "none late\n" << now;
    }
    ASSERT_EQ(mtp3("b", "control", {"link", "0", "outage-end"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return linkField("a", "0", "remBlkd") == 0; }, e2e::kGuardMs, 200));
    qzlaunch::StepResult sts = mtp3("a", "stats", {"link", "0"});
    EXPECT_EQ(Field(sts.out, "result"), 0) << sts.out;
    // b logs its events as alarm texts (selector 2)
    EXPECT_TRUE(has("b", "MTP3 Link 0 Inhibited")) << log("b");
    EXPECT_TRUE(has("b", "MTP3 Link 0 Uninhibited")) << log("b");
    EXPECT_EQ(e2e::ReadFile(dir.at("watch_b.out")), "watching\n") << "nothing to b's host";

    // 5. b is a transfer point: 0x3003's link set taken down at a makes b broadcast TFP for
    // 0x3003 to 0x1001; a's user gets pause for it, and a tests the route set every T10 (RST)
    mark.push_back(qzpcap::Count(cap)); // [4] before 0x3003's link set goes down
    // the route-set tests a has sent (RST: SNM, H0/H1 0x15), read from its capture
    auto routeTests = [&] {
        int n = 0;
        for (const qzpcap::Mtp2Unit &u : qzpcap::Mtp2Units(qzpcap::Read(cap)))
            n += u.sent && u.Li() > 2 && u.su.size() > 8 && (u.su[3] & 0x0F) == 0 && u.su[8] == 0x15;
        return n;
    };
    const int rstBefore = routeTests();
    ASSERT_EQ(mtp3("a", "control", {"linkset", "2", "deactivate"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 1 for 0x3003 opc 0x1001"); }, e2e::kGuardMs)) << log("a");
    EXPECT_TRUE(e2e::Eventually([&] { return has("a", "RCVD TFP for 3003 on link "); }, e2e::kGuardMs)) << log("a");
    EXPECT_TRUE(e2e::Eventually([&] { return has("b", "MTP3 Link 2 Down"); }, e2e::kGuardMs)) << log("b");
    // two route-set tests, a T10 apart
    EXPECT_TRUE(e2e::Eventually([&] { return routeTests() >= rstBefore + 2; }, kGuardMs, 200)) << routeTests();
    const long tfpRx = Field(mtp3("a", "stats", {"route", "0x3003", "0x1001"}).out, "txProhibRx");
    // back: b sends TFA, a's user is resumed, and 16 unit data reach 0x3003 through b
    const int resumed3 = Count(log("a"), "MTP3TU: status 2 for 0x3003 opc 0x1001");
    ASSERT_EQ(mtp3("a", "control", {"linkset", "2", "activate"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Count(log("a"), "MTP3TU: status 2 for 0x3003 opc 0x1001") > resumed3; }, kGuardMs))
        << log("a");
    ASSERT_EQ(tu("a", "0000000163").exit, 0);
    ASSERT_EQ(tu("a", "00000009610000300300100a85").exit, 0);
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            tu("a", "0000000162");
            return has("a", "MTP3TU: report rx 16 tx 16 resumes 0 pauses 0 late 0");
        },
        e2e::kGuardMs, 300))
        << log("a");
    mark.push_back(qzpcap::Count(cap)); // [5] 0x3003 back

    // 6. both link sets taken down at a: a is isolated, the users get pause
    const int resumes[2] = {Count(log("a"), "MTP3TU: status 2 for 0x2002 opc 0x1001"),
                            Count(log("b"), "MTP3TU: status 2 for 0x1001 opc 0x2002")};
    for (const char *set : {"1", "2"})
        ASSERT_EQ(mtp3("a", "control", {"linkset", set, "deactivate"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 1 for 0x2002 opc 0x1001"); }, e2e::kGuardMs)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("b", "MTP3TU: status 1 for 0x1001 opc 0x2002"); }, e2e::kGuardMs)) << log("b");
    st = mtp3("a", "status", {"route", "0x2002", "0x1001"});
    EXPECT_EQ(Field(st.out, "nmbActvLnkSets"), 0) << st.out;
    EXPECT_TRUE(e2e::Eventually([&] { return has("b", "MTP3 Pause for DPC"); }, e2e::kGuardMs)) << log("b");
    mark.push_back(qzpcap::Count(cap)); // [6] a isolated

    // 7. up again: a restarts, TRA each way, then the users are resumed and data flow
    for (const char *set : {"1", "2"})
        ASSERT_EQ(mtp3("a", "control", {"linkset", set, "activate"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Count(log("a"), "MTP3TU: status 2 for 0x2002 opc 0x1001") > resumes[0]; }, kGuardMs))
        << log("a");
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Count(log("b"), "MTP3TU: status 2 for 0x1001 opc 0x2002") > resumes[1]; }, kGuardMs))
        << log("b");
    qzlaunch::StepResult gen = mtp3("a", "stats", {"general"});
    EXPECT_GE(Field(gen.out, "traTx"), 1) << gen.out;
    EXPECT_GE(Field(gen.out, "traRx"), 1) << gen.out;
    // the restart over (its flag is read until it has gone)
    EXPECT_TRUE(e2e::Eventually([&] { return Field(mtp3("a", "status", {"general"}).out, "spRst") == 0; },
                                kGuardMs, 200))
        << mtp3("a", "status", {"general"}).out;
    ASSERT_EQ(tu("b", "0000000163").exit, 0);
    ASSERT_EQ(tu("a", "00000009610000200200200a85").exit, 0);
    ASSERT_TRUE(received(32, 3)) << log("b");

    // a's capture, read once: network management and user data by moment, link and direction
    std::vector<Frame> f = ReadCapture(cap);
    ASSERT_FALSE(f.empty());
    // link 0's capture link number: that of the SLTMs 0x1001 sent with SLS 0 (its SLC); the
    // link set's links: those of all of 0x1001's SLTMs
    int link0 = -1;
    std::set<int> set1;
    for (const Frame &x : f)
        if (x.si == 1 && x.sent && x.opc == 0x1001 && x.h0 == 1 && x.h1 == 1) {
            set1.insert(x.link);
            if (x.sls == 0)
                link0 = x.link;
        }
    ASSERT_GE(link0, 0);
    ASSERT_EQ(set1.size(), 2u);
    // frames between two moments by heading and direction; link -1: any link, -2: the
    // inhibit-family messages of link 0 (SLC 0 in the label) on either link of the set
    auto count = [&](long from, long to, int si, int h0, int h1, int sent, int link, long apc = -1) {
        int n = 0;
        for (const Frame &x : f)
            if (x.number > from && x.number <= to && x.si == si && x.h0 == h0 && x.h1 == h1 &&
                x.sent == (sent != 0) && (apc < 0 || x.apc == apc) &&
                (link == -1 || x.link == link || (link == -2 && set1.count(x.link) && x.sls == 0)))
                n++;
        return n;
    };
    auto userLinks = [&](long from, long to) {
        std::set<int> s;
        for (const Frame &x : f)
            if (x.number > from && x.number <= to && x.si == 5 && x.sent)
                s.insert(x.link);
        return s;
    };
    const long kEnd = 1L << 40;
    // inhibiting from a: one LIN sent and one LIA received for link 0; after it, user data only
    // on the other link; no second LIN for link 1; uninhibiting: one LUN, one LUA
    EXPECT_EQ(count(0, mark[1], 0, 6, 1, 1, -2), 1) << "LIN";
    EXPECT_EQ(count(0, mark[1], 0, 6, 3, 0, -2), 1) << "LIA";
    // (the burst after the first had all arrived and link 0 was inhibited)
    std::set<int> one = userLinks(mark[0], mark[1]);
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(one.count(link0), 0u) << "nothing on the inhibited link";
    EXPECT_EQ(count(mark[1], mark[2], 0, 6, 1, 1, -1), 0) << "no LIN for the last link";
    EXPECT_EQ(count(mark[1], mark[2], 0, 6, 2, 1, -2), 1) << "LUN";
    EXPECT_EQ(count(mark[1], mark[3], 0, 6, 4, 0, -2), 1) << "LUA";
    EXPECT_EQ(userLinks(mark[2], mark[3]).size(), 2u) << "both links after LUA";
    // inhibiting from b: LIN received, LIA sent; LUN received, LUA sent
    EXPECT_EQ(count(mark[3], mark[4], 0, 6, 1, 0, -2), 1) << "b's LIN";
    EXPECT_EQ(count(mark[3], mark[4], 0, 6, 3, 1, -2), 1) << "a's LIA";
    EXPECT_EQ(count(mark[3], mark[4], 0, 6, 2, 0, -2), 1) << "b's LUN";
    EXPECT_EQ(count(mark[3], mark[4], 0, 6, 4, 1, -2), 1) << "a's LUA";
    // a's statistics of link 0 against the capture
    const std::pair<const char *, std::array<int, 2>> kStats[] = {
        {"lnkInhTx", {1, 1}}, {"lnkInhRx", {1, 0}}, {"lnkInhAckTx", {3, 1}}, {"lnkInhAckRx", {3, 0}},
        {"lnkUninhTx", {2, 1}}, {"lnkUninhRx", {2, 0}}, {"lnkUninhAckTx", {4, 1}}, {"lnkUninhAckRx", {4, 0}}};
    for (const auto &k : kStats)
        EXPECT_EQ(Field(sts.out, k.first), count(0, mark[4], 0, 6, k.second[0], k.second[1], -2))
            << k.first << "\n" << sts.out;
    EXPECT_EQ(Field(sts.out, "lnkInhTx"), 1) << sts.out;
    EXPECT_EQ(Field(sts.out, "lnkInhRx"), 1) << sts.out;
    // 0x3003 down: TFPs received for it, counted; RST every T10; back: TFA
    const int tfps = count(mark[4], mark[5], 0, 4, 1, 0, -1, 0x3003);
    EXPECT_GE(tfps, 1) << "TFP";
    EXPECT_EQ(tfpRx, tfps);
    EXPECT_GE(count(mark[4], mark[5], 0, 5, 1, 1, -1, 0x3003), 2) << "RST";
    EXPECT_GE(count(mark[4], mark[5], 0, 4, 5, 0, -1, 0x3003), 1) << "TFA";
    // the restart: TRA sent and received
    EXPECT_GE(count(mark[6], kEnd, 0, 7, 1, 1, -1), 1) << "TRA sent";
    EXPECT_GE(count(mark[6], kEnd, 0, 7, 1, 0, -1), 1) << "TRA received";

    // link up and down, pause and resume, inhibited and uninhibited
    for (int e : {14, 15, 4, 3, 52, 53})
        EXPECT_TRUE(event(e)) << e << "\n" << watched();
    EXPECT_NE(watched().find("evnt 52 dpc 0x2002 opc 0x1001"), std::string::npos) << watched();
    EXPECT_EQ(e2e::ReadFile(dir.at("watch_b.out")), "watching\n") << "nothing to b's host";
    watcher.Kill(SIGTERM);
    bWatcher.Kill(SIGTERM);
    l.Stop();
}

TEST(Mtp3InhE2e, AnsiClusterMemberGetsATemporaryDestination)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-cls");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(mtp3e2e::WriteTwoBoardTopology(dir), &t, &err)) << err;
    e2e::AtTimerRate(&t, dir);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const mtp3e2e::Boards tools = mtp3e2e::BoardTools(l);
    auto &[log, has, run] = tools;
    auto mtp3 = [&](const char *b, const std::string &what, std::vector<std::string> args) {
        args.insert(args.begin(), {"qzmtp", what, "mtp3"});
        return run(b, args);
    };
    MTP3_E2E_STEP(mtp3e2e::CableTrunk(tools, {"1", "2"}));
    MTP3_E2E_STEP(mtp3e2e::LoadMtp(tools, {"a", "b"}));
    for (const char *b : {"a", "b"}) {
        qzlaunch::StepResult r = run(b, {"qzmtp", "apply", e2e::AtRateFile(std::string(MTP3_DIR "/ansi_") + b + ".cfg", dir)});
        ASSERT_EQ(r.exit, 0) << r.out;
    }
    for (const char *b : {"a", "b"})
        ASSERT_TRUE(e2e::Eventually(
            [&] { return has(b, "Setting link 0 ACTIVE from SLTA") && has(b, "Setting link 1 ACTIVE from SLTA"); },
            kGuardMs))
            << b << "\n" << log(b);
    auto tu = [&](const char *b, const std::string &hex) {
        return run(b, {"qzchan", "send", "43", "43", "--hex", hex});
    };
    ASSERT_EQ(tu("a", "00000003600085").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 2 for 0x20202 opc 0x10101"); }, e2e::kGuardMs)) << log("a");
    // the member's route: 32 (not found) while the cluster route serves it
    auto memberRoute = [&] { return Field(mtp3("a", "status", {"route", "0x030303", "0x010101"}).out, "result"); };
    auto through = [&](int times, const char *why) {
        ASSERT_EQ(tu("a", "0000000163").exit, 0);
        ASSERT_EQ(tu("a", "00000009610003030300100a85").exit, 0);
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                tu("a", "0000000162");
                return Count(log("a"), "MTP3TU: report rx 16 tx 16 ") >= times;
            },
            e2e::kGuardMs, 300))
            << why << "\n" << log("a");
    };
    EXPECT_EQ(memberRoute(), 32);
    through(1, "through the cluster route");

    // 0x030303's link set down: b broadcasts TFP for it; 0x010101 makes it a temporary
    // destination and its user gets pause for it, not for the cluster
    ASSERT_EQ(mtp3("a", "control", {"linkset", "2", "deactivate"}).exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 1 for 0x30303 opc 0x10101"); }, e2e::kGuardMs)) << log("a");
    EXPECT_TRUE(has("a", "RCVD TFP for 30303 on link 0")) << log("a");
    EXPECT_EQ(memberRoute(), 0) << "the temporary destination";
    EXPECT_FALSE(has("a", "MTP3TU: status 1 for 0x30300 ")) << log("a");
    // back: b's TFA deletes it again, the user is resumed and the data go through b
    const int resumed = Count(log("a"), "MTP3TU: status 2 for 0x30303 opc 0x10101");
    // (asked while its link is still being stopped, the link set stays down: asked again)
    const int align0 = Count(log("a"), "Starting Alignment (Lnk 1)");
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            if (Count(log("a"), "Starting Alignment (Lnk 1)") > align0)
                return true;
            mtp3("a", "control", {"linkset", "2", "activate"});
            return false;
        },
        e2e::kGuardMs, 2000))
        << log("a");
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Count(log("a"), "MTP3TU: status 2 for 0x30303 opc 0x10101") > resumed; }, kGuardMs))
        << log("a");
    EXPECT_TRUE(has("a", "RCVD TFA for 30303 on link 0")) << log("a");
    EXPECT_TRUE(e2e::Eventually([&] { return memberRoute() == 32; }, e2e::kGuardMs, 300)) << "deleted again";
    through(2, "through the cluster route again");

    // a isolated: both its link sets down, 0x010101's user gets pause for b; 0x010101's link set
    // back alone: a and b both restart (status 5), each sends TRW at once and, with 0x030303's
    // link set still down, its TRA only when T22 and T23 are over (status 6); only then does the
    // user get resume for b
    const std::string cap = l.Board("a")->pcap + "/a.pcap";
    auto frames = [&](const std::string &filter) {
        return e2e::PcapMatching(E2E_TSHARK, cap, filter, nullptr, {"-o", "mtp3.standard:ANSI"});
    };
    const long beforeRst = qzpcap::Count(cap);
    const size_t from = log("a").size();
    for (const char *set : {"1", "2"})
        ASSERT_EQ(mtp3("a", "control", {"linkset", set, "deactivate"}).exit, 0);
    const std::string paused = "MTP3TU: status 1 for 0x20202 opc 0x10101";
    ASSERT_TRUE(e2e::Eventually([&] { return log("a").find(paused, from) != std::string::npos; }, e2e::kGuardMs)) << log("a");
    const int align1 = Count(log("a"), "Starting Alignment (Lnk 0)");
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            if (Count(log("a"), "Starting Alignment (Lnk 0)") > align1)
                return true;
            mtp3("a", "control", {"linkset", "1", "activate"});
            return false;
        },
        e2e::kGuardMs, 2000))
        << log("a");
    const std::string back = "MTP3TU: status 2 for 0x20202 opc 0x10101";
    long atResume = -1;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            if (log("a").find(back, from) == std::string::npos)
                return false;
            atResume = qzpcap::Count(cap);
            return true;
        },
        kGuardMs, 300))
        << log("a");
    {
        const std::string t = log("a");
        const size_t begun = t.find("MTP3TU: status 5 ", from), ended = t.find("MTP3TU: status 6 ", from),
                     resumed = t.find(back, from);
        EXPECT_LT(t.find(paused, from), begun) << t.substr(from);
        EXPECT_NE(begun, std::string::npos) << t.substr(from);
        EXPECT_LT(begun, ended) << t.substr(from);
        EXPECT_LT(ended, resumed) << t.substr(from);
    }
    // TRW (heading 0x27) and TRA (0x17) each way, the TRW first, all before the resume
    const std::string rst = "frame.number > " + std::to_string(beforeRst) + " && frame.number <= " +
                            std::to_string(atResume) + " && mtp3.service_indicator == 0 && mtp3mg.h0 == 7 && ";
    for (const char *dir : {"0", "1"}) {
        const std::vector<long> trw = frames(rst + "mtp3mg.h1 == 2 && frame.p2p_dir == " + dir),
                                tra = frames(rst + "mtp3mg.h1 == 1 && frame.p2p_dir == " + dir);
        ASSERT_FALSE(trw.empty()) << "TRW " << (*dir == '0' ? "sent" : "received");
        ASSERT_FALSE(tra.empty()) << "TRA " << (*dir == '0' ? "sent" : "received");
        EXPECT_LT(trw.front(), tra.front()) << dir;
    }
    qzlaunch::StepResult gen = mtp3("a", "stats", {"general"});
    EXPECT_GE(Field(gen.out, "trwTx"), 1) << gen.out;
    EXPECT_GE(Field(gen.out, "trwRx"), 1) << gen.out;
    EXPECT_GE(Field(gen.out, "traTx"), 1) << gen.out;
    EXPECT_GE(Field(gen.out, "traRx"), 1) << gen.out;
    // the restart over (its flag is read until it has gone)
    EXPECT_TRUE(e2e::Eventually([&] { return Field(mtp3("a", "status", {"general"}).out, "spRst") == 0; },
                                kGuardMs, 200))
        << mtp3("a", "status", {"general"}).out;
    l.Stop();
}

} // namespace
