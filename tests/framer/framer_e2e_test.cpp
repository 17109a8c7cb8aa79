// The trunks end to end: two boards under qemu-ppc, trunk 1 of each on one cable, the boards'
// clocks 30 times the host's (a fifteen-minute interval in 30 s). One topology serves the cases,
// in order:
// - qzswi configures both trunks E1 and supervises carrier 1 of B for its 15-minute reports; CRC
//   errors injected on B's line at known counts per second show in the next 15-minute report on
//   channel 11;
// - the trunk configured, enabled and sent AIS from A's console is BLUE on B, in B's console and
//   in the alarm notification on channel 11;
// - qzdump saves B's memory and the console commands of the sets "t1e1", "framer" and "quadfalc"
//   give their golden output, live just before and on the image through qzsnap, while the
//   commands that change the board refuse there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_console.h"
#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"
#include "qzswi_cmds.h"

namespace {

constexpr int kRate = 30;
constexpr int kIntervalMs = 15 * 60 * 1000 / kRate;
constexpr unsigned T1E1_ALARM_BLUE = 0x02;  // alarmState: AIS received
// CRC errors injected on B's trunk so far: the console's counters show them exactly
int crcInjected = 0;
// B's "$framer" 15-minute count when the first errors were injected: the hours of the 24-hour
// history since then may hold errors (and the AIS that follows), the older ones hold none
int firstErroredInterval = -1;

using e2e::Answer;
using e2e::Joined;

bool Has(const Answer &a, const std::string &text)
{
    return Joined(a).find(text) != std::string::npos;
}

class FramerE2e : public ::testing::Test {
protected:
    static inline std::unique_ptr<e2e::TempDir> dir_;
    static inline std::unique_ptr<qzlaunch::Launcher> l_;
    static inline std::string startErr_;

    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<e2e::TempDir>("qzframer-e2e");
        std::ofstream(dir_->at("framer.topo"))
            << "board a " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg\n"
            << "board b " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg\n"
            << "cable a:0 b:0\n"
            << "clock_rate " << kRate << "\n";
        qzlaunch::Topology t;
        l_ = std::make_unique<qzlaunch::Launcher>();
        if (!qzlaunch::LoadTopology(dir_->at("framer.topo"), &t, &startErr_) ||
            !l_->Start(t, qzlaunch::QuietOptions(dir_->path), &startErr_)) {
            l_.reset();
            return;
        }
        // the consoles open their host channel shortly after the boards are up
        for (const char *b : {"a", "b"})
            if (!ConsoleAnswers(b, 60000)) {
                startErr_ = std::string("the console of ") + b + " does not answer" + BoardLog(b);
                l_->Stop();
                l_.reset();
                return;
            }
    }
    static bool ConsoleAnswers(const std::string &board, int ms)
    {
        return e2e::Eventually(
            [&] {
                qzlaunch::StepResult r = l_->RunTool(
                    {"qzcon", "--dir", "@" + board, "--timeout", "3000", "-c", "[sys] time"});
                return r.exit == 0 && r.out.find("[con] >") != std::string::npos;
            },
            ms, 200);
    }
    static void TearDownTestSuite()
    {
        if (l_)
            l_->Stop();
        l_.reset();
        dir_.reset();
    }
    void SetUp() override { ASSERT_TRUE(l_ != nullptr) << startErr_; }

    std::string Tool(const std::vector<std::string> &args)
    {
        qzlaunch::StepResult r = l_->RunTool(args);
        EXPECT_EQ(r.exit, 0) << args[0] << " " << args.back() << ":\n" << r.out;
        return r.out;
    }
    // What the board's host channels show on its serial console, for a failure's message.
    static std::string BoardLog(const std::string &board)
    {
        const qzlaunch::BoardRun *b = l_->Board(board);
        int fd = b != nullptr ? open(b->console.c_str(), O_RDWR | O_NOCTTY) : -1;
        if (fd < 0)
            return "";
        struct termios t;
        if (tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        std::string out;
        for (const char *line : {"\r", "[hcomm] rxchan\r", "log\r"}) {
            for (const char *c = line; *c; c++)
                (void)!write(fd, c, 1);
            for (int i = 0; i < 30; i++) {
                struct pollfd p = {fd, POLLIN, 0};
                if (poll(&p, 1, 100) > 0) {
                    char buf[4096];
                    ssize_t n = read(fd, buf, sizeof buf);
                    if (n > 0)
                        out.append(buf, (size_t)n);
                }
            }
        }
        close(fd);
        return "\n" + board + "'s serial console:\n" + out;
    }
    // One answer per line from a board's console on channel 6.
    std::vector<Answer> Console(const std::string &board, const std::vector<std::string> &lines)
    {
        std::vector<std::string> args{"qzcon", "--dir", "@" + board, "--timeout", "60000"};
        for (const std::string &l : lines) {
            args.push_back("-c");
            args.push_back(l);
        }
        qzlaunch::StepResult r = l_->RunTool(args, 90000);
        EXPECT_EQ(r.exit, 0) << r.out << BoardLog(board);
        std::vector<Answer> a = e2e::ConsoleAnswers(r.out);
        EXPECT_GE(a.size(), lines.size()) << r.out;
        a.resize(lines.size());
        return a;
    }

public:
    // The "15 Minute Intervals" count of a "[framer] ctx" answer, or -1.
    static int FifteenMinuteCount(const Answer &ctx)
    {
        std::smatch m;
        std::string s = Joined(ctx);
        return std::regex_search(s, m, std::regex("15 Minute Intervals *: *([0-9]+)")) ? std::stoi(m[1]) : -1;
    }
    // The cases, in order on the one topology: each needs what the ones before it set up.
    void InjectedErrorsReachTheFifteenMinuteReport();
    void AisFromTheConsoleOfAIsBlueOnB();
    void ConsoleSetsGiveTheirGoldenOutputLiveAndOnASnapshotOfB();
};

void FramerE2e::InjectedErrorsReachTheFifteenMinuteReport()
{
    const std::string watch = std::to_string(3 * kIntervalMs);
    // E1, CCS with CRC-4 on both ends; B reports its 15-minute intervals
    for (const char *b : {"@a", "@b"})
        Tool({"qzswi", "--dir", b, "trunk", "1", "config", "5", "1"});
    Tool({"qzswi", "--dir", "@b", "trunk", "1", "supervise", "4"});
    // one second of 400 path errors (severely errored, unavailable), one of 100 (bursty), each
    // counted with the CRC interrupt the burst raises; the second burst waits until the board has
    // counted the first one's second (the running interval's errored seconds in the performance
    // report), so that a busy host never puts both into one board second. A host too busy to keep
    // the board's seconds can still split a burst's interrupt from its count, or let the interval
    // end between the bursts: the bursts go again in a fresh interval, at most three times.
    auto errored = [&](int n) {
        return e2e::Eventually(
            [&] {
                std::string p = l_->RunTool({"qzswi", "--dir", "@b", "trunk", "1", "perf"}).out;
                return p.find("errSecs " + std::to_string(n) + "\n") != std::string::npos;
            },
            kIntervalMs / 3, 50);
    };
    const std::string want =
        "carrier 1 15min errSecs 2 burstyErrSecs 1 severlyErrSecs 1 unaSecs 1 slipSecs 0";
    std::string report;
    for (int attempt = 0; attempt < 3 && report.find(want) == std::string::npos; attempt++) {
        // a report starts a fresh interval: the errors below all fall into the next one
        std::string first = Tool({"qzswi", "--dir", "@b", "--timeout", watch, "watch", "--count", "1"});
        ASSERT_NE(first.find("carrier 1 15min"), std::string::npos) << first;
        if (firstErroredInterval < 0) {
            firstErroredInterval = FifteenMinuteCount(Console("b", {"[framer] ctx"})[0]);
            ASSERT_GE(firstErroredInterval, 0);
        }
        Tool({"qzfault", "--dir", "@b", "framer", "0", "crc", "400"});
        crcInjected += 400;
        bool first_counted = errored(1);
        Tool({"qzfault", "--dir", "@b", "framer", "0", "crc", "100"});
        crcInjected += 100;
        if (!first_counted || !errored(2)) {
            report = "the bursts were not counted in one interval";
            continue;
        }
        report = Tool({"qzswi", "--dir", "@b", "--timeout", watch, "watch", "--count", "1"});
    }
    EXPECT_NE(report.find(want), std::string::npos) << report;
}

void FramerE2e::AisFromTheConsoleOfAIsBlueOnB()
{
    // B's alarm notifications for carrier 1 from here on, read on channel 11 from before the
    // alarm is sent
    Tool({"qzswi", "--dir", "@b", "trunk", "1", "supervise", "2"});
    qzswiapi::Notifications notifs;
    ASSERT_EQ(notifs.Open(l_->Expand("@b") + "/qzdriver.sock", 30000), qzchan::kSuccess);
    std::vector<Answer> a = Console("a", {"[t1e1] e1cfg 1 ccscrc hdb3 true", "[t1e1] enable 1",
                                          "[t1e1] ais 1", "[t1e1] frstatus 1"});
    for (size_t i = 0; i < 3; i++)
        EXPECT_TRUE(a[i].empty()) << i << ":\n" << Joined(a[i]);
    EXPECT_TRUE(Has(a[3], "TX ALARM CONDITIONS: AIS(line),AIS(system)")) << Joined(a[3]);

    // the alarm notification with BLUE in its state (a resync for the new configuration may
    // come first)
    std::string seen;
    bool blue = false;
    for (int i = 0; i < 16 && !blue; i++) {
        swiwire::NotifHdr h;
        qzswiapi::Bytes m;
        if (notifs.Next(&h, &m, kIntervalMs) != qzchan::kSuccess)
            break;
        std::string line = qzswi::FormatNotif(m);
        seen += line + "\n";
        std::smatch s;
        if (std::regex_search(line, s, std::regex("^carrier 1 alarm alarmState ([0-9]+) ")))
            blue = (std::stoul(s[1]) & T1E1_ALARM_BLUE) != 0;
    }
    EXPECT_TRUE(blue) << seen;
    Answer b;
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            b = Console("b", {"[t1e1] frstatus 1"})[0];
            return Has(b, "  LINE: BLUE");
        },
        kIntervalMs, 200))
        << Joined(b);
    EXPECT_EQ(b.size() >= 2 ? b[1] : "", "Trunk State: NO SYNC") << Joined(b);
}

// ---- golden console output ----------------------------------------------------------------
// tests/framer/golden/live.txt and snapshot.txt, the same commands in both: "> COMMAND" lines,
// each followed by the lines of its answer. In an answer line "<n>" stands for a decimal number
// and "<x>" for a hexadecimal one: counts and addresses that move between runs; "<crc>" stands
// for the CRC errors injected above, exactly, and in a line with either, blanks match any blanks
// (the ISR2 shadow is "<x>": the events of B's last interrupt read depend on the host's load). The
// live board reads most framer registers from the chip ("*"), the snapshot only the driver's
// shadow ("~"). The 24-hour history's golden holds the errors in the current hour; the hours
// back to the first errored interval are read like it (see HoursSinceTheErrors). QZ_GOLDEN_UPDATE=1 writes what the board showed in place of the files (every
// number as it was) for a person to review.
struct Golden {
    std::string command;
    Answer lines;
};

std::vector<Golden> ReadGolden(const std::string &path)
{
    std::vector<Golden> g;
    std::ifstream in(path);
    std::string l;
    while (std::getline(in, l)) {
        if (l.rfind("> ", 0) == 0)
            g.push_back({l.substr(2), {}});
        else if (!g.empty())
            g.back().lines.push_back(l);
    }
    return g;
}

std::regex GoldenLine(const std::string &line)
{
    // a number of another width moves the columns after it: in a line with one, a run of
    // blanks matches any run of blanks
    const bool loose = line.find("<n>") != std::string::npos || line.find("<x>") != std::string::npos;
    std::string re;
    for (size_t i = 0; i < line.size(); i++) {
        if (loose && line[i] == ' ') {
            re += " +";
            while (i + 1 < line.size() && line[i + 1] == ' ')
                i++;
        } else if (line.compare(i, 3, "<n>") == 0) {
            re += "[0-9]+";
            i += 2;
        } else if (line.compare(i, 5, "<crc>") == 0) {
            re += std::to_string(crcInjected);
            i += 4;
        } else if (line.compare(i, 3, "<x>") == 0) {
            re += "(0x)?[0-9A-Fa-f]+";
            i += 2;
        } else {
            if (strchr("\\^$.|?*+()[]{}", line[i]) != nullptr)
                re += '\\';
            re += line[i];
        }
    }
    return std::regex(re);
}

// The golden of "[framer] 24hr 1" for a board whose 15-minute count is `now`: the hours from
// the first errored interval on show numbers like the current hour, since how many intervals the
// run took to get here depends on the host's load; the older hours stay exactly zero.
Answer HoursSinceTheErrors(const Answer &golden, int now)
{
    // the current hour is the running interval and the three before it
    const int errored = firstErroredInterval < 0 ? -1 : (now + 1 - firstErroredInterval) / 4;
    const std::regex hour("^ +([0-9]+) +0 .*$");
    std::string current;
    for (const std::string &l : golden)
        if (l.find("<n>") != std::string::npos)
            current = l;
    Answer out;
    for (const std::string &l : golden) {
        std::smatch m;
        if (!current.empty() && std::regex_match(l, m, hour) && std::stoi(m[1]) <= errored)
            // the row's own hours, then the current hour's numbers (not a regex_replace with
            // "$1" + hours: "$11" would be group 11)
            out.push_back(l.substr(0, static_cast<size_t>(m.position(1) + m.length(1))) +
                          current.substr(current.find_first_not_of(' ') + 1));
        else
            out.push_back(l);
    }
    return out;
}

// The golden of each command of a session, the 24-hour history's as the session's own
// "[framer] ctx" answer has it.
std::vector<Answer> SessionGoldens(const std::vector<Golden> &golden, const std::vector<Answer> &got, size_t from)
{
    int now = -1;
    for (size_t i = 0; i < golden.size(); i++)
        if (golden[i].command == "[framer] ctx")
            now = FramerE2e::FifteenMinuteCount(got[from + i]);
    std::vector<Answer> want;
    for (const Golden &g : golden)
        want.push_back(g.command == "[framer] 24hr 1" && now >= 0 ? HoursSinceTheErrors(g.lines, now) : g.lines);
    return want;
}

// Where an answer differs from its golden: "" when it matches.
std::string Differs(const Answer &got, const Answer &want)
{
    if (got.size() != want.size())
        return "lines " + std::to_string(got.size()) + ", golden " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); i++)
        if (!std::regex_match(got[i], GoldenLine(want[i])))
            return "line " + std::to_string(i + 1) + ": [" + got[i] + "] golden [" + want[i] + "]";
    return "";
}

void FramerE2e::ConsoleSetsGiveTheirGoldenOutputLiveAndOnASnapshotOfB()
{
    const std::string liveFile = QZ_FRAMER_GOLDEN_DIR "/live.txt",
                      snapFile = QZ_FRAMER_GOLDEN_DIR "/snapshot.txt";
    const std::vector<Golden> golden = ReadGolden(snapFile), liveGolden = ReadGolden(liveFile);
    ASSERT_GT(golden.size(), 10u) << snapFile;
    ASSERT_EQ(liveGolden.size(), golden.size()) << liveFile;
    std::vector<std::string> lines;
    for (size_t i = 0; i < golden.size(); i++) {
        ASSERT_EQ(liveGolden[i].command, golden[i].command);
        lines.push_back(golden[i].command);
    }
    const bool update = getenv("QZ_GOLDEN_UPDATE") != nullptr;
    auto write = [&](const std::string &file, const std::vector<Answer> &answers, size_t from) {
        std::ofstream out(file);
        for (size_t i = 0; i < golden.size(); i++)
            out << "> " << golden[i].command << "\n" << Joined(answers[from + i]);
    };

    std::vector<Answer> ref = Console("b", {"[mrg] info"});
    auto address = [&](const std::string &label) {
        std::smatch m;
        std::string s = Joined(ref[0]);
        size_t at = s.find(label);
        std::string rest = at == std::string::npos ? "" : s.substr(at);
        return std::regex_search(rest, m, std::regex("0x[0-9A-F]{8}")) ? m.str() : "";
    };
    const std::string gen = address("GENERAL MEMORY:\n"), snoop = address("SNOOP   MEMORY:\n");
    ASSERT_FALSE(gen.empty() || snoop.empty()) << Joined(ref[0]);

    std::vector<Answer> live = Console("b", lines);
    if (update)
        write(liveFile, live, 0);
    const std::vector<Answer> liveWant = SessionGoldens(liveGolden, live, 0);
    for (size_t i = 0; i < golden.size(); i++) {
        std::string why = Differs(live[i], liveWant[i]);
        EXPECT_EQ(why, "") << "live: " << golden[i].command << ":\n" << Joined(live[i]);
    }

    // Stop B, save its kernel image, static data and the used part of general and snoop memory,
    // release it: it restarts with nothing configured, and the snapshot alone holds the trunk.
    uint32_t genEnd = (uint32_t)std::stoul(gen, nullptr, 16) + 0x01000000u;
    const std::string img = dir_->at("b.img"), report = dir_->at("dump.txt");
    Tool({"qzdump", "--dir", "@b", "--timeout", "30000", "--image", img, "--out", report, "--mem",
          "0x00100000", std::to_string(genEnd - 0x00100000u), "--mem", snoop, "0x01000000"});
    ASSERT_TRUE(l_->WaitUp("b", 120000));
    e2e::ProcessGroup snap;
    ASSERT_TRUE(snap.Start({QZ_LAUNCH_TOOL_DIR "/qzsnap/qzsnap", "--dir", l_->Expand("@b"),
                            "--image", img},
                           dir_->at("qzsnap.log")));
    ASSERT_TRUE(e2e::Eventually(
        [&] { return e2e::ReadFile(dir_->at("qzsnap.log")).find("serving") != std::string::npos; },
        e2e::kGuardMs))
        << e2e::ReadFile(dir_->at("qzsnap.log"));
    // the console answers again once the restarted board has started it
    ASSERT_TRUE(ConsoleAnswers("b", 120000)) << BoardLog("b");

    struct Refusal {
        std::string line, text;
    };
    const std::string invalid = "Invalid command when analyzing snapshot.";
    const std::vector<Refusal> refusals = {
        {"[t1e1] frstats 1 zero", "Error: cannot zero stats when analyzing snapshot."},
        {"[t1e1] e1cfg 1 ccs hdb3 true", invalid},
        {"[t1e1] enable 1", invalid},
        {"[t1e1] ais 1 off", invalid},
        {"[t1e1] e1opt", invalid},
        {"[framer] zstats 1", invalid},
        {"[quadfalc] set XSW 1 0x9F", "Cannot set registers when operating in snapshot mode!"},
        {"[quadfalc] rres 1", "Cannot reset when operating in snapshot mode!"},
        {"[quadfalc] xres 1", "Cannot reset when operating in snapshot mode!"},
        {"[quadfalc] sres 1", "Cannot reset when operating in snapshot mode!"},
        {"[quadfalc] pulse 0x41 0x0C 0x02", "Cannot reset when operating in snapshot mode!"},
    };
    std::vector<std::string> session = {"[cmd] snap"};
    session.insert(session.end(), lines.begin(), lines.end());
    for (const Refusal &r : refusals)
        session.push_back(r.line);
    session.push_back("[cmd] snap");
    session.push_back("[t1e1] frstatus 1");
    std::vector<Answer> a = Console("b", session);
    ASSERT_TRUE(Has(a[0], "Now analyzing snapshot")) << Joined(a[0]);
    if (update)
        write(snapFile, a, 1);
    const std::vector<Answer> snapWant = SessionGoldens(golden, a, 1);
    for (size_t i = 0; i < golden.size(); i++) {
        std::string why = Differs(a[1 + i], snapWant[i]);
        EXPECT_EQ(why, "") << "snapshot: " << golden[i].command << ":\n" << Joined(a[1 + i]);
    }
    for (size_t i = 0; i < refusals.size(); i++)
        EXPECT_EQ(a[1 + golden.size() + i], Answer{refusals[i].text})
            << refusals[i].line << ":\n" << Joined(a[1 + golden.size() + i]);
    const size_t back = 1 + golden.size() + refusals.size();
    EXPECT_TRUE(Has(a[back], "Back to live console session")) << Joined(a[back]);
    EXPECT_EQ(a[back + 1], Answer{"Trunk number 1 has not been configured"})
        << "the live board restarted:\n" << Joined(a[back + 1]);
}

// One test: ctest runs each test in a process of its own, and the cases share one topology.
TEST_F(FramerE2e, ErrorsAlarmsAndConsoleGoldensOnOneTopology)
{
    for (void (FramerE2e::*c)() : {&FramerE2e::InjectedErrorsReachTheFifteenMinuteReport,
                                   &FramerE2e::AisFromTheConsoleOfAIsBlueOnB,
                                   &FramerE2e::ConsoleSetsGiveTheirGoldenOutputLiveAndOnASnapshotOfB}) {
        (this->*c)();
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
