// Changeover on running boards: one board under qemu-ppc whose four time-slot ports face each
// other in pairs carries two signalling points of one MTP3 joined by a link set of two links,
// and two boards on an E1 cable carry a link set of two links between them for each variant
// (ITU, ANSI 24-bit, Japanese). During a burst of the test users' unit data one link is disabled
// at its MTP2 (the Japanese one fails on a burst of bad FCSs): COO and COA go over the other
// link (in the capture, read as that variant) and every unit datum reaches its user, once. On
// the cable the link then returns: it realigns, CBD and CBA go over the other link, and the
// next burst is shared over both. Then both links of each link set fail: the users get pause,
// and resume once the links are back, aligned with emergency proving. Last, congestion on the
// ITU link set: a burst beyond the line rate both ways against low thresholds (the users get
// status 3 with the level, then 7), and a user that paused its indications, for which its board
// drops further national traffic and sends the originator a TFC for every eighth.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "e2e_pcap.h"
#include "built_options.h"
#include "launcher.h"
#include "mtp3_e2e.h"

namespace {

using e2e::kGuardMs;


int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        n++;
    return n;
}

// The links (the capture's link numbers) of the MSUs of user parts other than network
// management and testing that the board sent (or received) after the first `after` frames of its
// capture, one a unit.
std::vector<int> UserUnitLinks(const std::string &pcap, int after, bool sent)
{
    std::vector<int> links;
    std::ifstream f(pcap, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto be = [&](size_t at, int n) {
        unsigned v = 0;
        for (int i = 0; i < n; i++)
            v = v << 8 | static_cast<unsigned char>(all[at + static_cast<size_t>(i)]);
        return v;
    };
    int n = 0;
    for (size_t at = 24; at + 16 <= all.size();) {
        size_t len = be(at + 8, 4);
        size_t rec = at + 16;
        at = rec + len;
        if (++n <= after || at > all.size() || len < 8)
            continue;
        // pseudo-header: sent, annex A, link number; then the basic-format signal unit
        if (all[rec] != (sent ? 1 : 0) || all[rec + 1] != 0)
            continue;
        if ((be(rec + 6, 1) & 0x3F) > 2 && (be(rec + 7, 1) & 0x0F) > 2)
            links.push_back(static_cast<int>(be(rec + 2, 2)));
    }
    return links;
}

// The frame numbers of the MSUs the board sent for the first time, by the capture's link and
// FSN: a retransmission (the far end's negative acknowledgement, which a starved board's
// receiver that lost a unit sends) repeats an MSU with an FSN at or behind the highest sent
// since the link aligned.
std::set<int> FirstSentMsus(const std::string &pcap)
{
    std::set<int> first;
    std::ifstream f(pcap, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto be = [&](size_t at, int n) {
        unsigned v = 0;
        for (int i = 0; i < n; i++)
            v = v << 8 | static_cast<unsigned char>(all[at + static_cast<size_t>(i)]);
        return v;
    };
    std::map<int, int> highest; // link: the FSN of its last new MSU
    int n = 0;
    for (size_t at = 24; at + 16 <= all.size();) {
        size_t len = be(at + 8, 4);
        size_t rec = at + 16;
        at = rec + len;
        ++n;
        if (at > all.size() || len < 7 || all[rec] != 1 || all[rec + 1] != 0)
            continue;
        const int link = static_cast<int>(be(rec + 2, 2)), fsn = static_cast<int>(be(rec + 5, 1) & 0x7F);
        const unsigned li = be(rec + 6, 1) & 0x3F;
        if (li == 1 || li == 2) // a status unit: the link aligns again and its FSNs start afresh
            highest.erase(link);
        if (li < 3)
            continue;
        auto h = highest.find(link);
        const int ahead = h == highest.end() ? 1 : (fsn - h->second) & 0x7F;
        if (ahead == 0 || ahead >= 64) // at or behind the highest: sent before
            continue;
        highest[link] = fsn;
        first.insert(n);
    }
    return first;
}

std::set<int> SentUserLinks(const std::string &pcap, int after)
{
    std::vector<int> l = UserUnitLinks(pcap, after, true);
    return std::set<int>(l.begin(), l.end());
}

// The headings (h0, h1) of the network-management units of a capture, read as variant `as`
// with one tshark run (each run costs the boards close to a second of CPU), by frame number.
struct Headings {
    std::vector<std::array<int, 3>> units; // frame, h0, h1
    // how many after frame `after` (of those among `only`, when given)
    int count(int h0, int h1, int after = 0, const std::set<int> *only = nullptr) const
    {
        return static_cast<int>(std::count_if(units.begin(), units.end(), [&](const std::array<int, 3> &u) {
            return u[0] > after && u[1] == h0 && u[2] == h1 && (only == nullptr || only->count(u[0]) > 0);
        }));
    }
    // the frame of the last of them (0 for none)
    int last(int h0, int h1) const
    {
        int at = 0;
        for (const std::array<int, 3> &u : units)
            if (u[1] == h0 && u[2] == h1)
                at = std::max(at, u[0]);
        return at;
    }
};

Headings ReadHeadings(const std::string &pcap, const std::string &as)
{
    Headings h;
    e2e::PcapFields p(E2E_TSHARK, pcap, {"mtp3mg.h0", "mtp3mg.h1"},
                      {"-o", "mtp3.standard:" + as, "-Y", "mtp3.service_indicator == 0", "-E", "occurrence=f"});
    for (size_t i = 0; i < p.rows.size(); i++)
        if (!p.rows[i][0].empty() && !p.rows[i][1].empty())
            h.units.push_back({static_cast<int>(p.numbers[i]),
                               static_cast<int>(std::strtol(p.rows[i][0].c_str(), nullptr, 0)),
                               static_cast<int>(std::strtol(p.rows[i][1].c_str(), nullptr, 0))});
    return h;
}

TEST(Mtp3CoE2e, OneLinkOfTwoFailsDuringABurstWithNothingLost)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-co");
    std::string ee(116, '\0');
    ee[36 + 13] = 8;
    std::ofstream(dir.at("board.eeprom"), std::ios::binary) << ee;
    std::ofstream(dir.at("co.topo"))
        << "board b " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg qe_loop=cross eeprom=" << dir.at("board.eeprom")
        << "\n"
        << "load b " MTP3TU_MODULE_FILE " --name mtp3tu\n"
        << "load b " MTP_MODULE_FILE " --name mtp --options 0x200\n";
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("co.topo"), &t, &err)) << err;
    e2e::AtTimerRate(&t, dir);
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    qzlaunch::Launcher l;
    bool up = l.Start(t, o, &err);
    if (!up && err.find("unresolved: mtp1CommAttach;") != std::string::npos)
        GTEST_SKIP() << "kernel image without the MTP1 channel API";
    ASSERT_TRUE(up) << err;
    const qzlaunch::BoardRun *b = l.Board("b");
    ASSERT_NE(b, nullptr);
    auto log = [&] { return e2e::ReadFile(b->logOut); };
    auto has = [&](const std::string &s) { return log().find(s) != std::string::npos; };
    ASSERT_TRUE(e2e::Eventually([&] { return has("MTP3 now Stand-alone"); }, kGuardMs)) << log();
    // the links' four ports on H.100 slots 1 to 4, which the board's loop crosses in pairs
    for (const char *n : {"1", "2", "3", "4"}) {
        qzlaunch::StepResult p =
            l.RunTool({"qzswi", "--dir", "@b", "port", n, "64", std::string("h100:0:") + n});
        ASSERT_EQ(p.exit, 0) << p.out;
    }
    ASSERT_EQ(l.RunTool({"qzmtp", "--dir", "@b", "apply", e2e::AtRateFile(MTP3_DIR "/co.cfg", dir)}).exit, 0);
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            for (int n = 0; n < 4; n++)
                if (!has("Setting link " + std::to_string(n) + " ACTIVE from SLTA"))
                    return false;
            return true;
        },
        kGuardMs))
        << log();

    auto tu = [&](const std::string &hex) {
        return l.RunTool({"qzchan", "--dir", "@b", "send", "43", "43", "--hex", hex});
    };
    ASSERT_EQ(tu("00000003600085").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("MTP3TU: bind confirm 0"); }, e2e::kGuardMs)) << log();
    auto complete = [&](int n) {
        std::string want = "MTP3TU: report rx " + std::to_string(n) + " tx " + std::to_string(n) + " ";
        return e2e::Eventually(
            [&] {
                tu("0000000162");
                return has(want);
            },
            e2e::kGuardMs, 1000);
    };

    // a burst of 48 toward 0x2002, and link 0 disabled at its MTP2 while it is on its way: the
    // user gets all 48 (neither fewer nor more)
    ASSERT_EQ(tu("00000009610000200200300a85").exit, 0);
    ASSERT_EQ(l.RunTool({"qzmtp", "--dir", "@b", "control", "0", "disable"}).exit, 0);
    ASSERT_TRUE(complete(48)) << log();
    std::string cap = b->pcap + "/" + b->name + ".pcap";
    auto snm = [&](int h0, int h1) {
        return e2e::PcapCount(E2E_TSHARK, cap,
                              "mtp3.service_indicator == 0 && mtp3mg.h0 == " + std::to_string(h0) +
                                  " && mtp3mg.h1 == " + std::to_string(h1),
                              nullptr);
    };
    EXPECT_GT(snm(1, 1), 0) << "COO";
    EXPECT_GT(snm(1, 2), 0) << "COA";
    // and none came twice later on
    ASSERT_EQ(tu("0000000162").exit, 0);
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            std::string t = log();
            size_t at = t.rfind("MTP3TU: report rx ");
            return at != std::string::npos && Count(t, "MTP3TU: report rx ") >= 2 &&
                   t.compare(at, 30, "MTP3TU: report rx 48 tx 48 res") == 0;
        },
        e2e::kGuardMs))
        << log();
    l.Stop();
}

TEST(Mtp3CoE2e, TwoBoardsOnAnE1CableOneLinkFailsDuringBurstsBothWays)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(MTP3TU_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-co2");
    std::string ee(116, '\0');
    ee[36 + 13] = 8;
    std::ofstream(dir.at("board.eeprom"), std::ios::binary) << ee;
    std::ofstream(dir.at("two.topo"))
        << "board a " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << dir.at("board.eeprom") << "\n"
        << "board b " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << dir.at("board.eeprom") << "\n"
        << "cable a:0 b:0\n";
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("two.topo"), &t, &err)) << err;
    e2e::AtTimerRate(&t, dir);
    qzlaunch::Options o = qzlaunch::QuietOptions(dir.path);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, o, &err)) << err;
    auto log = [&](const char *b) { return e2e::ReadFile(l.Board(b)->logOut); };
    auto has = [&](const char *b, const std::string &s) { return log(b).find(s) != std::string::npos; };
    auto run = [&](const char *b, std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--dir", std::string("@") + b});
        return l.RunTool(args);
    };
    // the links of the two-board board test: trunk 1 E1, ports 1 to 4 on its slots 1 to 4 (the
    // ITU link set on the first two, which this test uses)
    for (const char *b : {"a", "b"}) {
        ASSERT_EQ(run(b, {"qzswi", "trunk", "1", "config", "5", "4", b[0] == 'a' ? "1" : "0"}).exit, 0);
        for (const char *p : {"1", "2", "3", "4", "5", "6"})
            ASSERT_EQ(run(b, {"qzswi", "port", p, "64", std::string("local:0:") + p}).out, "rspcode 0\n");
    }
    MTP3_E2E_STEP(mtp3e2e::LoadMtp(mtp3e2e::BoardTools(l), {"a", "b"}));
    for (const char *b : {"a", "b"})
        ASSERT_EQ(run(b, {"qzmtp", "apply", e2e::AtRateFile(std::string(MTP3_DIR "/two_") + b + ".cfg", dir)}).exit, 0);
    for (const char *b : {"a", "b"})
        ASSERT_TRUE(e2e::Eventually(
            [&] { return has(b, "Setting link 0 ACTIVE from SLTA") && has(b, "Setting link 1 ACTIVE from SLTA"); },
            kGuardMs))
            << b << "\n" << log(b);
    auto tu = [&](const char *b, const std::string &hex) {
        return run(b, {"qzchan", "send", "43", "43", "--hex", hex});
    };
    for (const char *b : {"a", "b"})
        ASSERT_EQ(tu(b, "00000003600085").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return has("a", "MTP3TU: status 2 for 0x2002 opc 0x1001"); }, e2e::kGuardMs)) << log("a");
    ASSERT_TRUE(e2e::Eventually([&] { return has("b", "MTP3TU: status 2 for 0x1001 opc 0x2002"); }, e2e::kGuardMs)) << log("b");

    // 48 each way, and link 0 disabled at a's MTP2 while they are on their way
    ASSERT_EQ(tu("a", "00000009610000200200300a85").exit, 0);
    ASSERT_EQ(tu("b", "00000009610000100100300a85").exit, 0);
    ASSERT_EQ(run("a", {"qzmtp", "control", "0", "disable"}).exit, 0);
    for (const char *b : {"a", "b"})
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                tu(b, "0000000162");
                return has(b, "MTP3TU: report rx 48 tx 48 ");
            },
            e2e::kGuardMs, 1000))
            << b << "\n" << log(b);
    std::string cap = l.Board("a")->pcap + "/a.pcap";
    // the management messages in a's capture, read as variant `as`
    auto mgmt = [&](const std::string &as) { return ReadHeadings(cap, as); };
    {
        const Headings m = mgmt("ITU");
        EXPECT_GT(m.count(1, 1), 0) << "COO";
        EXPECT_GT(m.count(1, 2), 0) << "COA";
    }

    // link 0 enabled again: both ends realign and prove it, CBD and CBA go over link 1, and a
    // second burst each way is delivered once and shared over both links again
    ASSERT_EQ(run("a", {"qzmtp", "control", "0", "enable"}).exit, 0);
    for (const char *b : {"a", "b"})
        ASSERT_TRUE(e2e::Eventually(
            [&] { return Count(log(b), "Setting link 0 ACTIVE from SLTA") >= 2; }, kGuardMs))
            << b << "\n" << log(b);
    Headings atCb; // (the CBA the data after it are counted from)
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            atCb = mgmt("ITU");
            return atCb.count(1, 5) > 0 && atCb.count(1, 6) > 0;
        },
        e2e::kGuardMs, 500))
        << "CBD, CBA";
    const int itu[2] = {Count(log("a"), "MTP3TU: report rx 48 tx 48 "),
                        Count(log("b"), "MTP3TU: report rx 48 tx 48 ")};
    for (const char *b : {"a", "b"})
        ASSERT_EQ(tu(b, "0000000163").exit, 0);
    ASSERT_EQ(tu("a", "00000009610000200200300a85").exit, 0);
    ASSERT_EQ(tu("b", "00000009610000100100300a85").exit, 0);
    for (const char *b : {"a", "b"})
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                tu(b, "0000000162");
                return Count(log(b), "MTP3TU: report rx 48 tx 48 ") > itu[b[0] - 'a'];
            },
            e2e::kGuardMs, 1000))
            << b << "\n" << log(b);
    // the user data a sent after the last CBA, by the link they went on
    EXPECT_EQ(SentUserLinks(cap, atCb.last(1, 6)).size(), 2u) << "links used after changeback";

    // the same on the ANSI 24-bit link set (the users on SAP 1, link 2 disabled at a's MTP2 and
    // enabled again) and on the Japanese one (SAP 2, link 4, which fails the way a line makes
    // it: a burst of units with a bad FCS into its MCC channel on a, past the error rate
    // monitor's limit; the link aligns again by itself)
    struct Variant {
        const char *as, *bind, *upA, *upB, *burstA, *burstB;
        int link;
        const char *active, *fault;
    } variants[] = {
        {"ANSI", "00000003600185", "MTP3TU: status 2 for 0x20202 opc 0x10101",
         "MTP3TU: status 2 for 0x10101 opc 0x20202", "00000009610002020200300a85",
         "00000009610001010100300a85", 2, "ACTIVE from SLTA", nullptr},
        {"Japan", "00000003600285", "MTP3TU: status 2 for 0x4004 opc 0x3003",
         "MTP3TU: status 2 for 0x3003 opc 0x4004", "00000009610000400400300a85",
         "00000009610000300300300a85", 4, "ACTIVE from LINK_CONNECT", "mcc 10 fcs 300"},
    };
    auto reports = [&](const char *b) { return Count(log(b), "MTP3TU: report rx 48 tx 48 "); };
    // 48 each way; `during` runs while they are on their way
    auto burst = [&](const Variant &v, const std::function<void()> &during) {
        const int before[2] = {reports("a"), reports("b")};
        for (const char *b : {"a", "b"})
            ASSERT_EQ(tu(b, "0000000163").exit, 0); // the counts cleared
        ASSERT_EQ(tu("a", v.burstA).exit, 0);
        ASSERT_EQ(tu("b", v.burstB).exit, 0);
        during();
        for (const char *b : {"a", "b"})
            EXPECT_TRUE(e2e::Eventually(
                [&] {
                    tu(b, "0000000162");
                    return reports(b) > before[b[0] - 'a'];
                },
                e2e::kGuardMs, 1000))
                << v.as << " " << b << "\n" << log(b);
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.as);
        const std::string lnk = "Setting link " + std::to_string(v.link) + " " + v.active;
        for (const char *b : {"a", "b"})
            ASSERT_EQ(tu(b, v.bind).exit, 0);
        ASSERT_TRUE(e2e::Eventually([&] { return has("a", v.upA); }, e2e::kGuardMs)) << log("a");
        ASSERT_TRUE(e2e::Eventually([&] { return has("b", v.upB); }, e2e::kGuardMs)) << log("b");
        const int from = mtp3e2e::FrameCount(cap);
        std::vector<std::string> ctl = {"qzmtp", "control", std::to_string(v.link), "disable"};
        burst(v, [&] {
            if (v.fault == nullptr) {
                EXPECT_EQ(run("a", ctl).exit, 0);
            } else {
                std::string f = l.Fault("a", v.fault);
                EXPECT_EQ(f.compare(0, 2, "ok"), 0) << f;
            }
        });
        {
            const Headings m = mgmt(v.as);
            EXPECT_GT(m.count(1, 1, from), 0) << "COO";
            EXPECT_GT(m.count(1, 2, from), 0) << "COA";
        }
        ctl[3] = "enable";
        if (v.fault == nullptr) {
            ASSERT_EQ(run("a", ctl).exit, 0);
        }
        for (const char *b : {"a", "b"})
            ASSERT_TRUE(e2e::Eventually([&] { return Count(log(b), lnk) >= 2; }, kGuardMs))
                << b << "\n" << log(b);
        ASSERT_TRUE(e2e::Eventually(
            [&] {
                atCb = mgmt(v.as);
                return atCb.count(1, 5, from) > 0 && atCb.count(1, 6, from) > 0;
            },
            e2e::kGuardMs, 500))
            << "CBD, CBA";
        burst(v, [] {});
        EXPECT_EQ(SentUserLinks(cap, atCb.last(1, 6)).size(), 2u) << "links used after changeback";
    }

    // the last link of each link set fails: the users on both boards get pause for the other
    // end; enabled again, the links align with emergency proving (SIE in the capture) and the
    // users get resume. (Every SAP has been bound, so each variant's status reaches the user;
    // the routes' OPC is the general one, which a pause names, so only the DPC is matched.)
    struct Last {
        const char *as, *a, *b;
        int link;
    } lasts[] = {{"ITU", "0x2002 ", "0x1001 ", 0},
                 {"ANSI", "0x20202 ", "0x10101 ", 2},
                 {"Japan", "0x4004 ", "0x3003 ", 4}};
    // (the frames of a's capture before and after each, its SIEs read once at the end)
    int span[3][2] = {};
    for (const Last &x : lasts) {
        SCOPED_TRACE(x.as);
        auto status = [&](const char *b, int st) {
            return Count(log(b), "MTP3TU: status " + std::to_string(st) + " for " + (b[0] == 'a' ? x.a : x.b));
        };
        const int paused[2] = {status("a", 1), status("b", 1)};
        const int resumed[2] = {status("a", 2), status("b", 2)};
        int *const frames = span[&x - lasts];
        frames[0] = mtp3e2e::FrameCount(cap);
        for (int k : {x.link, x.link + 1})
            ASSERT_EQ(run("a", {"qzmtp", "control", std::to_string(k), "disable"}).exit, 0);
        for (const char *b : {"a", "b"})
            EXPECT_TRUE(e2e::Eventually([&] { return status(b, 1) > paused[b[0] - 'a']; }, e2e::kGuardMs))
                << "pause at " << b << "\n" << log(b);
        for (int k : {x.link, x.link + 1})
            ASSERT_EQ(run("a", {"qzmtp", "control", std::to_string(k), "enable"}).exit, 0);
        for (const char *b : {"a", "b"})
            EXPECT_TRUE(e2e::Eventually([&] { return status(b, 2) > resumed[b[0] - 'a']; }, kGuardMs))
                << "resume at " << b << "\n" << log(b);
        frames[1] = mtp3e2e::FrameCount(cap);
    }
    {
        const std::vector<long> sies = e2e::PcapMatching(E2E_TSHARK, cap, "mtp2.sf == 2");
        for (const Last &x : lasts) {
            SCOPED_TRACE(x.as);
            const int *const frames = span[&x - lasts];
            EXPECT_TRUE(std::any_of(sies.begin(), sies.end(), [&](long n) { return n > frames[0] && n <= frames[1]; }))
                << "emergency proving";
        }
    }

    // congestion on the ITU link set, its links' thresholds lowered on both boards (MTP2 too
    // holding few MSUs itself): a burst of 384 each way (international, so MTP3 holds rather
    // than drops them) of 200 octets, 26 ms each on a 64 kbit/s link, 5 s for the two, comes
    // faster than the line takes it even from a slow board, the rest (some 170 on each link,
    // where level 2 takes 9) waits at MTP3 past levels 1 and 2, and the users get status 3
    // with the level, then status 7 once the queues have drained; every unit datum arrives (the
    // users bound to the ITU SAP again: the test user speaks for the SAP it bound last)
    for (const char *b : {"a", "b"}) {
        ASSERT_EQ(run(b, {"qzmtp", "apply", e2e::AtRateFile(std::string(MTP3_DIR "/two_") + b + "_cong.cfg", dir)}).exit, 0);
        const int binds = Count(log(b), "MTP3TU: bind confirm 0");
        ASSERT_EQ(tu(b, "00000003600085").exit, 0);
        ASSERT_TRUE(e2e::Eventually([&] { return Count(log(b), "MTP3TU: bind confirm 0") > binds; }, e2e::kGuardMs))
            << log(b);
        ASSERT_EQ(tu(b, "0000000163").exit, 0);
    }
    const char *far[2] = {"0x2002 ", "0x1001 "};
    // the levels of the status 3 lines for the far end, and how many status 7 lines
    auto congLevels = [&](const char *b) {
        std::set<int> levels;
        const std::string t = log(b), what = std::string("MTP3TU: status 3 for ") + far[b[0] - 'a'];
        for (size_t p = t.find(what); p != std::string::npos; p = t.find(what, p + 1)) {
            size_t lv = t.find(" level ", p), eol = t.find('\n', p);
            if (lv != std::string::npos && lv < eol)
                levels.insert(std::atoi(t.c_str() + lv + 7));
        }
        return levels;
    };
    auto ceased = [&](const char *b) { return Count(log(b), std::string("MTP3TU: status 7 for ") + far[b[0] - 'a']); };
    const int ceasedBefore[2] = {ceased("a"), ceased("b")};
    ASSERT_EQ(tu("a", "0000000961000020020180c805").exit, 0);
    ASSERT_EQ(tu("b", "0000000961000010010180c805").exit, 0);
    for (const char *b : {"a", "b"}) {
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                tu(b, "0000000162");
                return has(b, "MTP3TU: report rx 384 tx 384 ");
            },
            e2e::kGuardMs, 1000))
            << b << "\n" << log(b);
        EXPECT_TRUE(e2e::Eventually([&] { return ceased(b) > ceasedBefore[b[0] - 'a']; }, e2e::kGuardMs))
            << "status 7 at " << b << "\n" << log(b);
        const std::set<int> levels = congLevels(b);
        EXPECT_TRUE(levels.count(1) == 1 && levels.count(2) == 1 && levels.count(3) == 0)
            << "levels at " << b << "\n" << log(b);
    }

    // MTP2's own values back, so that b's MTP3 queues none of what follows (congested, it would
    // drop national traffic itself)
    for (const char *b : {"a", "b"})
        ASSERT_EQ(run(b, {"qzmtp", "apply", e2e::AtRateFile(MTP3_DIR "/two_itu_mtp2.cfg", dir)}).exit, 0);

    // a's user pauses its indications and b sends it 320 (national): once a's queue toward the
    // user passes its first threshold a drops each further one and tells b with a TFC for
    // every eighth on each link; resumed, the user gets every one that was not dropped
    for (const char *b : {"a", "b"})
        ASSERT_EQ(tu(b, "0000000163").exit, 0);
    auto dropped = [&] {
        std::string o = run("a", {"qzmtp", "status", "mtp3", "nsap", "0"}).out;
        size_t p = o.find("congDiscard ");
        return p == std::string::npos ? -1 : std::atoi(o.c_str() + p + 12);
    };
    const int tfcFrom = mtp3e2e::FrameCount(cap), drop0 = dropped();
    ASSERT_GE(drop0, 0);
    ASSERT_EQ(tu("a", "000000026600").exit, 0);
    ASSERT_EQ(tu("b", "00000009610000100101400a85").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return dropped() - drop0 > 0; }, e2e::kGuardMs, 500)) << log("a");
    // all 320 on a's links (its capture) before its user resumes: a has then dropped what it
    // drops while the user holds them (a count still for a second is not that: a board starved
    // under emulation goes on dropping after one)
    ASSERT_TRUE(e2e::Eventually([&] { return UserUnitLinks(cap, tfcFrom, false).size() >= 320u; }, e2e::kGuardMs, 500))
        << UserUnitLinks(cap, tfcFrom, false).size() << " of b's 320 reached a";
    ASSERT_EQ(tu("a", "000000026601").exit, 0);
    // the user gets every one that was not dropped: the two counts add up to 320 once both are
    // final (each only grows, and a report read early is an older one)
    int drops = -1, got = -1;
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            tu("a", "0000000162");
            std::string t = log("a");
            size_t at = t.rfind("MTP3TU: report rx ");
            got = at == std::string::npos ? -1 : std::atoi(t.c_str() + at + 18);
            drops = dropped() - drop0;
            return got >= 0 && got + drops == 320;
        },
        e2e::kGuardMs, 1000))
        << got << " received and " << drops << " dropped of 320\n" << log("a");
    // a's TFCs, each once: MTP2 sends an MSU again when the far end asks (boards starved under
    // emulation lose units on the line), and the capture shows every copy
    auto tfcs = [&] {
        const std::set<int> first = FirstSentMsus(cap);
        return mgmt("ITU").count(3, 2, tfcFrom, &first);
    };
    int tfc = -1;
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            tfc = tfcs();
            return tfc > 0 && tfc * 8 > drops - 16 && tfc * 8 < drops + 16; // each link counts from its own place
        },
        e2e::kGuardMs, 500))
        << "TFC " << tfc << " for " << drops << " dropped (" << mgmt("ITU").count(3, 2, tfcFrom)
        << " in the capture with copies)\n"
        << run("a", {"qzmtp", "status", "0"}).out << run("a", {"qzmtp", "status", "1"}).out;
    l.Stop();
}

} // namespace
