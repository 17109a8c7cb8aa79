// qzlaunch: starts a topology of boards (tools/topology/*.topo), prints where everything is, then
// hands the terminal to the first board's console or runs a script of steps. Ctrl-C or the end
// of the script stops everything.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "built_options.h"
#include "launcher.h"
#include "proc.h"
#include "qzcli/qzcli.h"

namespace {

// Turns the command line into one of two jobs: passing a restart command to a launcher that
// already runs, or starting a topology and staying with it until it is stopped. In the second case
// the options and the topology are settled first, then the signal handlers go in, and only then
// does Start create processes. The console session or the script runs next, and its result becomes
// the exit status after Stop.
std::atomic<bool> g_stop{false};

// Only sets the flag, as little else may be done in a signal handler; the stopping itself happens
// in main.
void OnSignal(int)
{
    g_stop = true;
}

}  // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string synopsis = std::string("TOPOLOGY [--run-dir DIR] [--script FILE] [--board-cmd CMD] "
                                       "[--up-ms MS]\n       qzlaunch --run-dir DIR restart BOARD\n"
                                       "  TOPOLOGY   a topology file, or the name of one in ") +
                           QZ_LAUNCH_TOPOLOGY_DIR +
                           "\n  restart    the launcher running in DIR restarts BOARD in one step";
    // Kept in a named variable because the option table below holds a bare pointer into it.
    std::string runDirHelp = std::string("where the boards' run directories go (") +
                             QZ_LAUNCH_RUN_ROOT + "/NAME)";
    qzcli::Args cl("qzlaunch", synopsis,
                   {{"run-dir", "DIR", runDirHelp.c_str()},
                    {"script", "FILE", "steps to run instead of the console; the exit status is "
                                       "their result"},
                    {"board-cmd", "CMD", "the command that runs a board"},
                    {"up-ms", "MS", "how long a board may take to come up"}});
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    qzlaunch::Options o = qzlaunch::BuiltOptions("");
    std::string script = cl.Str("script");
    o.runDir = cl.Str("run-dir", o.runDir);
    o.boardCmd = cl.Str("board-cmd", o.boardCmd);
    cl.Num("up-ms", 0, 3600000, &o.upMs);
    if (cl.UsageFailed())
        return qzcli::kUsage;
    const std::vector<std::string> &words = cl.Words();
    // This word is taken before any topology lookup, so a topology file called "restart" has to be
    // given as "./restart". No Launcher is made here: the one running in the run directory does
    // the work, and its answer decides the exit status.
    if (!words.empty() && words[0] == "restart") {
        if (words.size() != 2 || o.runDir.empty())
            return cl.UsageError("restart takes --run-dir DIR and one BOARD");
        std::string answer;
        int st = qzlaunch::AskLauncher(o.runDir, "restart " + words[1], &answer);
        fprintf(st == 0 ? stdout : stderr, "%s%s", st == 0 ? "" : "qzlaunch: ", answer.c_str());
        if (!answer.empty() && answer.back() != '\n')
            fputc('\n', st == 0 ? stdout : stderr);
        return st;
    }
    if (words.size() != 1)
        return cl.UsageError("name one TOPOLOGY");
    std::string topoPath = words[0];
    // A bare name is tried as a file here, then in the topology directory, then there with ".topo"
    // added: "two" may end as DIR/two.topo. A word with a '/' is used as it stands.
    if (!qzlaunch::IsFile(topoPath) && topoPath.find('/') == std::string::npos) {
        std::string named = std::string(QZ_LAUNCH_TOPOLOGY_DIR) + "/" + topoPath;
        topoPath = qzlaunch::IsFile(named) ? named : named + ".topo";
    }
    qzlaunch::Topology t;
    std::string err;
    if (!qzlaunch::LoadTopology(topoPath, &t, &err)) {
        fprintf(stderr, "qzlaunch: %s\n", err.c_str());
        return 2;
    }
    if (o.runDir.empty()) {
        // "x/two.topo" gives "two.topo" and then the run directory name "two". With no '/' or no
        // '.', rfind gives npos and the substr calls keep the whole text.
        std::string base = topoPath.substr(topoPath.rfind('/') + 1);
        o.runDir = std::string(QZ_LAUNCH_RUN_ROOT) + "/" + base.substr(0, base.rfind('.'));
    }
    bool console = script.empty();
    // Has to be set before Start is handed the topology.
    if (console)
        t.boards[0].logToTerminal = true;

    // Installed before Start because the children have process groups of their own: a Ctrl-C that
    // ended the launcher at once would leave them running. Without SA_RESTART, a signal also
    // breaks off a blocking call such as pause.
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    qzlaunch::Launcher l;
    printf("qzlaunch: starting %zu board%s of %s\n", t.boards.size(), t.boards.size() == 1 ? "" : "s",
           topoPath.c_str());
    if (!l.Start(t, o, &err)) {
        fprintf(stderr, "qzlaunch: %s\n", err.c_str());
        return 1;
    }
    for (const std::string &line : l.Summary())
        printf("%s\n", line.c_str());
    printf("qzlaunch: boards by number (1, 2, ... in the topology's order): QZ_DEVICES=%s\n",
           l.DevicesDir().c_str());
    int status = 0;
    if (console) {
        printf("qzlaunch: the terminal is %s's console (press Enter for the prompt); Ctrl-C stops "
               "everything\n", t.boards[0].name.c_str());
        status = qzlaunch::ConsoleSession(l, t.boards[0].name, g_stop);
        while (!g_stop && status == 0)
            pause();
    } else {
        status = qzlaunch::RunScript(l, script);
        printf("qzlaunch: script %s\n", status == 0 ? "passed" : "failed");
    }
    l.Stop();
    printf("qzlaunch: stopped\n");
    return status;
}
