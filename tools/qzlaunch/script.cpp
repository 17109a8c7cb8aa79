// Scripted runs: steps against a started topology, the first failing one reported.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "launcher.h"
#include "proc.h"

namespace qzlaunch {

namespace {

// One script line held two ways: words serves the keyword and argument checks, while rest keeps
// the spacing inside the text, which expect, reject and wait-report search for as it stands. A '#'
// and what follows it is in neither, since NextWords cuts it first.
struct Step {
    int line;
    std::vector<std::string> words;
    std::string rest;  // the text after the keyword
};

// Takes the text after the first occurrence of key, trimmed at both ends. The key must occur in
// line, as a failed find is not checked for; both callers pass a word split from that same text.
std::string RestOf(const std::string &line, const std::string &key)
{
    size_t at = line.find(key);
    at = line.find_first_not_of(" \t", at + key.size());
    if (at == std::string::npos)
        return "";
    size_t end = line.find_last_not_of(" \t\r");
    // With a carriage return right after the key, as in "stop\r", at is 4 and end is 3, so the
    // length is 0 and the result is empty.
    return line.substr(at, end - at + 1);
}

}  // namespace

// Reads the whole script before running a step, which lets a run look at the step after it.
// Keywords and arguments are checked only when a step is reached, so a misspelt one shows up after
// the earlier steps have taken effect. Returns 0 when every step passed, 1 at the first failure.
int RunScript(Launcher &l, const std::string &path)
{
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "qzlaunch: %s: cannot be read\n", path.c_str());
        return 1;
    }
    std::vector<Step> steps;
    std::string line;
    std::vector<std::string> w;
    int n = 0;
    while (NextWords(in, &n, &line, &w))
        steps.push_back(Step{n, w, RestOf(line, w[0])});
    StepResult last;
    bool haveLast = false;
    auto fail = [&](const Step &s, const std::string &why) {
        fprintf(stderr, "qzlaunch: %s:%d: %s\n", path.c_str(), s.line, why.c_str());
        return 1;
    };
    size_t mark = 0;  // the reports before the last step but a wait-report
    // If 5 reports exist before a kill step, mark is 5, and a wait-report after it searches from
    // index 5: a report that came in before the wait began still counts. Several wait-reports in a
    // row share the mark, so their order does not matter.
    for (size_t i = 0; i < steps.size(); i++) {
        const Step &s = steps[i];
        const std::string &k = s.words[0];
        if (k != "wait-report")
            mark = l.Reports().size();
        if (k == "run") {
            if (s.words.size() < 2)
                return fail(s, "run: no tool named");
            last = l.RunTool(std::vector<std::string>(s.words.begin() + 1, s.words.end()));
            haveLast = true;
            // A non-zero exit is let through only when the very next step is a status; an expect
            // in between makes the run itself fail.
            bool checked = i + 1 < steps.size() && steps[i + 1].words[0] == "status";
            if (!checked && last.exit != 0)
                return fail(s, s.words[1] + " exited with " + std::to_string(last.exit) + ":\n" + last.out);
        } else if (k == "status" || k == "expect" || k == "reject") {
            if (!haveLast)
                return fail(s, k + ": no tool has run");
            // Compared as text, so 'status 01' does not match an exit of 1.
            if (k == "status" && (s.words.size() != 2 || std::to_string(last.exit) != s.words[1]))
                return fail(s, "exit status " + std::to_string(last.exit) + ", not " + s.rest);
            if (k == "expect" && last.out.find(s.rest) == std::string::npos)
                return fail(s, "'" + s.rest + "' not in:\n" + last.out);
            if (k == "reject" && last.out.find(s.rest) != std::string::npos)
                return fail(s, "'" + s.rest + "' in:\n" + last.out);
        } else if (k == "fault") {
            if (s.words.size() < 3)
                return fail(s, "fault: not 'fault BOARD COMMAND...'");
            // The board is looked for in rest, not in the whole line: in 'fault a x' a search for
            // "a" would hit the keyword first.
            std::string answer = l.Fault(s.words[1], RestOf(s.rest, s.words[1]));
            if (answer != "ok")
                return fail(s, "fault: " + answer);
        } else if (k == "restart" || k == "kill-daemon") {
            if (s.words.size() != 2 || l.Board(s.words[1]) == nullptr)
                return fail(s, k + ": not '" + k + " BOARD' with a board of the topology");
            std::string err;
            if (k == "restart" && !l.Restart(s.words[1], &err))
                return fail(s, "restart: " + err);
            pid_t d = l.Board(s.words[1])->daemon;
            // The d <= 0 test must come before kill, which takes 0 and negative numbers as process
            // groups or every process.
            if (k == "kill-daemon" && (d <= 0 || kill(d, SIGKILL) != 0))
                return fail(s, "kill-daemon: board " + s.words[1] + " has no driver daemon");
        } else if (k == "wait-report") {
            if (s.rest.empty())
                return fail(s, "wait-report: no text");
            if (!l.WaitReport(s.rest, 120000, mark))
                return fail(s, "wait-report: no report held '" + s.rest + "'");
        } else if (k == "kill" || k == "up") {
            if (s.words.size() != 2 || l.Board(s.words[1]) == nullptr)
                return fail(s, k + ": not '" + k + " BOARD' with a board of the topology");
            if (k == "kill") {
                pid_t p = l.BoardPid(s.words[1]);
                if (p <= 0 || kill(p, SIGKILL) != 0)
                    return fail(s, "kill: board " + s.words[1] + " has no board process");
            } else if (!l.WaitUp(s.words[1], 120000)) {
                return fail(s, "up: board " + s.words[1] + " did not come up");
            }
        } else if (k == "sleep") {
            // With digits only, and words never empty, stoul always has a number to read and no
            // sign.
            if (s.words.size() != 2 || s.words[1].find_first_not_of("0123456789") != std::string::npos)
                return fail(s, "sleep: not 'sleep MS'");
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(s.words[1])));
        } else if (k == "netns" || k == "netns-bg") {
            if (s.words.size() < 3 || l.Eth() == nullptr)
                return fail(s, k + ": not '" + k + " NS TOOL [ARG...]'");
            std::vector<std::string> args(s.words.begin() + 2, s.words.end());
            last = StepResult();
            last.exit = l.Eth()->Netns(s.words[1], args, k == "netns-bg", &last.out);
            // A background tool leaves no result to test, so a status, expect or reject right
            // after netns-bg fails with 'no tool has run'.
            haveLast = k == "netns";
            bool checked = i + 1 < steps.size() && steps[i + 1].words[0] == "status";
            // A following status excuses only a foreground tool; a netns-bg that returns non-zero
            // fails here in either case.
            if ((!checked || k == "netns-bg") && last.exit != 0)
                return fail(s, s.words[2] + " exited with " + std::to_string(last.exit) + ":\n" + last.out);
        } else if (k == "stop") {
            if (s.words.size() != 2 || l.Eth() == nullptr || !l.Eth()->StopTool(s.words[1]))
                return fail(s, "stop: no background tool '" + (s.words.size() > 1 ? s.words[1] : "") + "'");
        } else {
            return fail(s, "unknown step '" + k + "' (run, status, expect, reject, fault, kill, kill-daemon, "
                           "restart, wait-report, up, sleep, netns, netns-bg, stop)");
        }
    }
    return 0;
}

}  // namespace qzlaunch
