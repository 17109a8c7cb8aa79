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

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

void Usage()
{
    fprintf(stderr,
            "usage: qzlaunch TOPOLOGY [--run-dir DIR] [--script FILE] [--board-cmd CMD] [--up-ms MS]\n"
            "       qzlaunch --run-dir DIR restart BOARD\n"
            "  TOPOLOGY   a topology file, or the name of one in %s\n"
            "  --run-dir  where the boards' run directories go (default %s/NAME)\n"
            "  --script   steps to run instead of the console; the exit status is their result\n"
            "  restart    the launcher running in DIR restarts BOARD in one step\n",
            QZ_LAUNCH_TOPOLOGY_DIR, QZ_LAUNCH_RUN_ROOT);
}

}  // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string topoPath, script;
    std::vector<std::string> words;
    qzlaunch::Options o = qzlaunch::BuiltOptions("");
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        }
        if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                Usage();
                return 2;
            }
            std::string v = argv[++i];
            if (a == "--run-dir")
                o.runDir = v;
            else if (a == "--script")
                script = v;
            else if (a == "--board-cmd")
                o.boardCmd = v;
            else if (a == "--up-ms")
                o.upMs = atoi(v.c_str());
            else {
                Usage();
                return 2;
            }
        } else {
            words.push_back(a);
        }
    }
    if (!words.empty() && words[0] == "restart") {
        if (words.size() != 2 || o.runDir.empty()) {
            Usage();
            return 2;
        }
        std::string answer;
        int st = qzlaunch::AskLauncher(o.runDir, "restart " + words[1], &answer);
        fprintf(st == 0 ? stdout : stderr, "%s%s", st == 0 ? "" : "qzlaunch: ", answer.c_str());
        if (!answer.empty() && answer.back() != '\n')
            fputc('\n', st == 0 ? stdout : stderr);
        return st;
    }
    if (words.size() > 1) {
        Usage();
        return 2;
    }
    if (!words.empty())
        topoPath = words[0];
    if (topoPath.empty()) {
        Usage();
        return 2;
    }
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
        std::string base = topoPath.substr(topoPath.rfind('/') + 1);
        o.runDir = std::string(QZ_LAUNCH_RUN_ROOT) + "/" + base.substr(0, base.rfind('.'));
    }
    bool console = script.empty();
    if (console)
        t.boards[0].logToTerminal = true;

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
