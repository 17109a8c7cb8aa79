// The launcher: starts a topology (each board's driver daemon owning its board process, the log
// receivers, the bus relays), waits until every board is up, loads the modules, runs the
// configuration steps, watches the board processes while they run and stops everything in
// order. One instance per run directory; two launchers with different run directories share
// nothing.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "topology.h"

namespace qzlaunch {

struct Options {
    std::string runDir;      // made when missing; each board gets RUN/NAME unless it names a dir
    std::string daemon;      // qzdriverd
    std::string boardCmd;    // the board command ("qemu-ppc .../rkok9")
    std::string toolDir;     // where TOOL/TOOL is found for run steps and the log receiver
    std::string moduleDir;   // where modules named relatively are found after the topology's dir
    int upMs = 120000;       // how long a board may take to come up
    // Where reports go (a board process ending, steps run); default stderr.
    std::function<void(const std::string &)> report;
};

struct BoardRun {
    std::string name;
    std::string dir;       // run directory: window, bell, socket, logs
    std::string boardFile; // the board file made for it
    std::string socket;    // the driver's channel-file socket
    std::string console;   // the serial line's pseudo-terminal
    std::string fault;     // fault-injection socket
    std::string pcap;      // capture directory
    std::string daemonLog, logOut;
    pid_t daemon = -1;     // qzdriverd
    pid_t log = -1;        // qzlog
    pid_t board = -1;      // the board process as last seen
    bool lost = false;     // its board process ended while the launcher ran
    int daemonExit = -1;   // the daemon's exit status once stopped
    bool restarting = false;
    int goneMs = 0;        // how long the watcher has seen no board process
    uint32_t restarts = 0; // made on its own (the topology's `restart` bounds them)
    bool givenUp = false;
};

struct StepResult {
    int exit = -1;
    std::string out;
};

class Relay;

class Launcher {
public:
    Launcher();
    ~Launcher();
    Launcher(const Launcher &) = delete;
    Launcher &operator=(const Launcher &) = delete;

    // Starts everything; on failure everything started is stopped and *err says why.
    bool Start(const Topology &t, const Options &o, std::string *err);
    // Stops in order: watcher, log receivers, daemons (and so the boards), relays; removes the
    // sockets. Safe to call twice; Boards() still describes what ran.
    void Stop();

    // One line per board: run directory, channel files, console, pcap.
    std::vector<std::string> Summary() const;
    const BoardRun *Board(const std::string &name) const;
    const std::vector<BoardRun> &Boards() const { return boards_; }
    // The board process of a board now (found by its board file), or -1.
    pid_t BoardPid(const std::string &name) const;
    // The board's driver state (QZ_STATE_*), or 0xFFFFFFFF when the daemon does not answer.
    uint32_t State(const std::string &name, int openMs = 2000) const;
    bool WaitUp(const std::string &name, int ms) const;
    // Boards connected to a bus's relay now, or -1 for no such bus.
    int BusMembers(const std::string &bus) const;
    // Reports made so far (for tests).
    std::vector<std::string> Reports() const;
    // Waits until a report from number `since` on (default: made after the call) holds text.
    bool WaitReport(const std::string &text, int ms, size_t since = SIZE_MAX) const;

    // A host tool (a name in the tool directory or a path) with @BOARD words replaced.
    StepResult RunTool(const std::vector<std::string> &args, int timeoutMs = 60000) const;
    // Sends a fault command to a board's fault socket; the answer, or "error: ...".
    std::string Fault(const std::string &board, const std::string &command) const;
    // Replaces @BOARD words by run directories.
    std::string Expand(const std::string &word) const;
    // Where the daemons publish their devices: RUN/devices (QZ_DEVICES of the steps).
    std::string DevicesDir() const;
    // Restarts a board in one step: log receiver and daemon (with the board process) stopped
    // and started again, the board up, its modules loaded, the run steps that name it run again;
    // reported ("NAME: restarting", "NAME: up again ..."). On failure *err says why.
    bool Restart(const std::string &name, std::string *err);
    // The run's Ethernet hubs, namespaces and TAP devices (once started).
    EthNet *Eth() { return eth_.get(); }

private:
    void Report(const std::string &line);
    bool StartBoard(BoardRun &b, const BoardSpec &s, std::string *err);
    bool WriteBoardFile(const BoardRun &b, const BoardSpec &s, std::string *err);
    std::string LoadModules(const std::string &only = "") const;
    void Watch();
    void RestartTheDead();
    bool Listen(std::string *err);
    void Serve();

    Topology topo_;
    Options opt_;
    std::vector<BoardRun> boards_;
    std::vector<std::unique_ptr<Relay>> relays_;
    std::unique_ptr<EthNet> eth_;
    std::vector<std::string> sockets_;  // to remove at the end
    mutable std::mutex lock_;
    std::vector<std::string> reports_;
    std::thread watcher_;
    std::thread server_;  // the control socket's commands
    int control_ = -1;
    std::atomic<bool> stop_{false};
    bool started_ = false;
};

// Runs a script of steps against a started launcher; 0 when every step held, 1 otherwise (the
// failing step reported). Steps, one a line ('#' comments):
//   run TOOL [ARG...]       runs a host tool; it must exit 0 unless a 'status' step follows
//   status N                the last tool's exit status was N
//   expect TEXT             the last tool's output holds TEXT
//   reject TEXT             the last tool's output does not hold TEXT
//   fault BOARD COMMAND...  a fault command to the board's fault socket; it must answer "ok"
//   kill BOARD              kills the board process (the launcher reports it)
//   kill-daemon BOARD       kills the board's driver daemon
//   restart BOARD           restarts the board in one step (Launcher::Restart)
//   up BOARD                waits until the board is up again
//   wait-report TEXT        waits (up to two minutes) until a launcher report holds TEXT
//   sleep MS
//   netns NS TOOL [ARG...]  a Linux tool in the run's namespace NS (as run: status, expect...)
//   netns-bg NS TOOL [ARG...]  the same in the background
//   stop TOOL               stops a background tool
int RunScript(Launcher &l, const std::string &path);

// The terminal as the board's console until Ctrl-C or end of input. 0, or 1 when the console
// cannot be opened.
int ConsoleSession(Launcher &l, const std::string &board, const std::atomic<bool> &stop);

// The running launcher's control socket in a run directory, and one command sent to it
// ("restart BOARD"): 0 when it answered "ok ...", the answer in *answer.
std::string ControlPath(const std::string &runDir);
int AskLauncher(const std::string &runDir, const std::string &command, std::string *answer);

}  // namespace qzlaunch
