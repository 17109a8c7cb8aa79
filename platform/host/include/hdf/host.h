// The daemon side of hdf: one process serves one board. It maps the board's window file, runs
// the board link (the bell connection of plat/hostwin.h), loads the driver through its entry
// point, starts the device and serves the device's files to host programs over a Unix-domain
// socket (hdf/chanproto.h).
//
// Board restarts. The board's reset line is the CPLD register the driver pulses: while it is
// asserted a (re)connecting board process is held, and when the driver releases it the board is
// told to go. Asserting it on a running board restarts the board process in one of three ways:
//   boardCmd  the daemon owns the board process: it runs "exec boardCmd" through /bin/sh, in a
//             process group of its own, with --hostwin WINDOW --hostbell BELL after it; on
//             every reset it kills the group and runs the command again, and it kills the group
//             when the daemon stops;
//   resetCmd  someone else (a launcher) owns it: the daemon runs resetCmd and waits for it, and a
//             non-zero exit status is reported to the driver as a failed restart;
//   neither   the reset is passed to the board process as a register write, and the board is
//             expected to restart itself and connect again.
// A board process that goes away while running is reported to the driver as the device leaving
// D0; one that connects while the device is not freshly reset brings the device back to D0,
// which resets (and so rebuilds the host end of the link) before the board is let go.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "hdf/hdf.h"

namespace hdf {

// The board as the PCI bus would show it. Keys of a board description file ("key value" lines,
// '#' comments): vendor, device, subvendor, subsystem, revision, bus, slot (numbers, 0x for
// hex), bars (the memory resources in resource-list order, any of "regs" (1 MiB processor
// registers), "cpld" (128 KiB), "window" (32 MiB host window); for the older family
// "csr2155x" (4 KiB bridge registers) and "pcimem" (1 MiB shared memory), which bring the model
// of that board's bridge and software, k7board.h), irq (interrupt vector).
struct BoardDescription {
    uint16_t vendorId = 0x1957;
    uint16_t deviceId = 0x0050;
    uint16_t subVendorId = 0x1957;
    uint16_t subsystemId = 0x0950;
    uint8_t revision = 0x01;
    uint32_t bus = 1;
    uint32_t slot = 0;
    uint32_t irq = 0x51;
    std::vector<std::string> bars{"regs", "cpld", "window"};
};
bool LoadBoardDescription(const std::string &path, BoardDescription *desc, std::string *err);
bool SetBoardDescription(BoardDescription *desc, const std::string &key, const std::string &value,
                         std::string *err);

struct HostConfig {
    std::string name = "board";  // names the device interface
    std::string windowPath;      // the board's window file (created when missing)
    std::string bellPath;        // the bell socket the board process connects to
    std::string socketPath;      // the channel-file socket
    unsigned socketMode = 0660;  // its permissions; control codes that change the board are
                                 // further limited to the daemon's own user (and root)
    std::string keyPath;         // the device's registry key file; empty: none
    std::string interfaceDir;    // where device interfaces are published; empty: not published
    std::string boardCmd;        // see above
    std::string resetCmd;
    int traceLevel = 0;
    BoardDescription board;
};

using DriverEntryFn = Status (*)(DriverObject *object);

class Host {
public:
    Host();
    ~Host(); // stops
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // Everything up to serving channel files; on failure nothing is left running.
    Status Start(const HostConfig &config, DriverEntryFn entry, std::string *err);
    // Removes the device (D0 exit, release hardware, cleanup), stops the board process the
    // daemon owns, and closes the sockets.
    void Stop();

    // For tests and diagnostics.
    bool BoardRunning() const;
    pid_t BoardChildPid() const;
    size_t OpenConnections() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace hdf
