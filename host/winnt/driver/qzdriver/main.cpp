// qzdriverd: the driver daemon of one board. Maps the board's window file, follows the board
// process over its bell socket, and serves the board's channel files on a Unix-domain socket.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

#include "hdf/host.h"
#include "qzdriver.h"

namespace {

// Turns the command line into a host configuration, starts the driver host with DriverEntry and
// keeps it running until a stop signal arrives. Options are gathered first, then paths still empty
// are filled in from the --dir directory, and only then are the required ones checked. Signals are
// blocked before the host starts, because the main thread later collects them with sigwait and
// stops the host in order. Exit codes are 0 for help or a normal stop, 1 for a failed start and 2
// for bad arguments.
void Usage(const char *prog)
{
    fprintf(stderr,
            "usage: %s [options]\n"
            "  --dir DIR            window, bell, socket and key file in DIR\n"
            "                       (window, bell, qzdriver.sock, hlk.key)\n"
            "  --window FILE        the board's host window file (created when missing)\n"
            "  --bell PATH          the bell socket the board process connects to\n"
            "  --socket PATH        the channel-file socket for host programs\n"
            "  --socket-mode MODE   its permissions, octal (default 0660)\n"
            "  --key FILE           the device's registry key file (HlkCp = board number)\n"
            "  --desc FILE          board description (PCI ids, resources)\n"
            "  --set KEY=VALUE      one board description setting\n"
            "  --name NAME          the board's name (default board)\n"
            "  --interface-dir DIR  publish the device interface in DIR\n"
            "  --board-cmd CMD      run the board process; restart it on every board reset\n"
            "  --reset-cmd CMD      run CMD to restart a board process started elsewhere\n"
            "  --trace LEVEL        driver trace on stderr (0 off, 2 failures, 5 all)\n",
            prog);
}

} // namespace

int main(int argc, char **argv)
{
    // Line buffering makes the served and stopped messages appear at once even when stdout is a
    // pipe or a file. It has to be set before anything is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    hdf::HostConfig config;
    std::string dir, err;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(argv[0]);
            return 0;
        }
        // Help is handled above because each remaining option takes a value; an option that comes
        // last without one ends here.
        if (a.rfind("--", 0) != 0 || i + 1 >= argc) {
            Usage(argv[0]);
            return 2;
        }
        std::string v = argv[++i];
        if (a == "--dir") {
            dir = v;
        } else if (a == "--window") {
            config.windowPath = v;
        } else if (a == "--bell") {
            config.bellPath = v;
        } else if (a == "--socket") {
            config.socketPath = v;
        } else if (a == "--socket-mode") {
            char *end = nullptr;
            unsigned long mode = strtoul(v.c_str(), &end, 8);
            // The whole text must be octal and within the permission bits: 0660 is accepted, 0689
            // stops at the 8 and is refused, and 1777 is too large.
            if (*end != 0 || mode > 0777) {
                fprintf(stderr, "%s: bad socket mode %s\n", argv[0], v.c_str());
                return 2;
            }
            config.socketMode = (unsigned)mode;
        } else if (a == "--key") {
            config.keyPath = v;
        } else if (a == "--desc") {
            if (!hdf::LoadBoardDescription(v, &config.board, &err)) {
                fprintf(stderr, "%s: %s\n", argv[0], err.c_str());
                return 2;
            }
        } else if (a == "--set") {
            // Splits at the first equals sign, so A=B=C sets key A to B=C. --set and --desc both
            // act on config.board as they are met, in command-line order.
            size_t eq = v.find('=');
            if (eq == std::string::npos ||
                !hdf::SetBoardDescription(&config.board, v.substr(0, eq), v.substr(eq + 1), &err)) {
                // `err` has no message when the equals sign is missing, so the expected form is
                // printed instead.
                fprintf(stderr, "%s: %s\n", argv[0], eq == std::string::npos ? "KEY=VALUE" : err.c_str());
                return 2;
            }
        } else if (a == "--name") {
            config.name = v;
        } else if (a == "--interface-dir") {
            config.interfaceDir = v;
        } else if (a == "--board-cmd") {
            config.boardCmd = v;
        } else if (a == "--reset-cmd") {
            config.resetCmd = v;
        } else if (a == "--trace") {
            config.traceLevel = atoi(v.c_str());
        } else {
            Usage(argv[0]);
            return 2;
        }
    }
    // Done after the loop so that an explicit path wins wherever it stands: with --dir /d and
    // --bell /b in either order, the bell is /b and the window is /d/window.
    if (!dir.empty()) {
        if (config.windowPath.empty())
            config.windowPath = dir + "/window";
        if (config.bellPath.empty())
            config.bellPath = dir + "/bell";
        if (config.socketPath.empty())
            config.socketPath = dir + "/qzdriver.sock";
        if (config.keyPath.empty())
            config.keyPath = dir + "/hlk.key";
    }
    // The key file is not required here, unlike these three paths.
    if (config.windowPath.empty() || config.bellPath.empty() || config.socketPath.empty()) {
        Usage(argv[0]);
        return 2;
    }
    if (!config.boardCmd.empty() && !config.resetCmd.empty()) {
        fprintf(stderr, "%s: --board-cmd and --reset-cmd exclude each other\n", argv[0]);
        return 2;
    }

    // Signals are taken by this thread alone; every other thread starts with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Threads inherit the mask of their creator, so this must precede host.Start. sigwait also
    // relies on it: an unblocked SIGTERM would end the process by default, without host.Stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a socket whose peer has closed then fails with an error instead of killing the
    // daemon.
    signal(SIGPIPE, SIG_IGN);

    hdf::Host host;
    hdf::Status status = host.Start(config, DriverEntry, &err);
    if (!hdf::Succeeded(status)) {
        fprintf(stderr, "%s: %s\n", argv[0], err.c_str());
        return 1;
    }
    printf("qzdriverd: board %s served on %s\n", config.name.c_str(), config.socketPath.c_str());
    int sig = 0;
    // Sleeps until one of the three signals is pending. SIGHUP stops the daemon like the other
    // two; it doesn't reload anything.
    sigwait(&stopSignals, &sig);
    host.Stop();
    printf("qzdriverd: board %s stopped\n", config.name.c_str());
    return 0;
}
