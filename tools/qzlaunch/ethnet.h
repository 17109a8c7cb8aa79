// The topology's Ethernet items and what the launcher makes of them:
//
//   segment NAME BOARD:PORT...          a learning hub (socket RUN/sock/NAME.eth) joining those
//                                       Ethernet ports (0-2)
//   tap NAME BOARD:PORT ADDR/LEN [netns NS] [mtu N]
//                                       a Linux TAP device for the port, with that address, in
//                                       network namespace NS (default lan)
//   netns NS TOOL [ARG...]              a Linux tool run in NS once the boards are up (must
//                                       succeed); also a script step
//   netns-bg NS TOOL [ARG...]           the same in the background until the end or the script
//                                       step 'stop TOOL'; its output in RUN/netns/NS/TOOL.log
//
// The Linux names (namespaces, TAP devices) derive from the run directory, so that two runs
// share none; namespaces and TAP devices need root. Each board's ports get locally administered
// MAC addresses of their own.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "plat/eth_backend.h"

namespace qzlaunch {

struct Topology;

struct EthPortRef {
    std::string board;
    uint32_t port = 0;
};

struct SegmentSpec {
    std::string name;
    std::vector<EthPortRef> ports;
    int line = 0;
};

struct TapSpec {
    std::string name;
    EthPortRef at;
    std::string addr;         // ADDR/LEN
    std::string netns = "lan";
    uint32_t mtu = 0;         // 0: Linux's default
    int line = 0;
};

struct NetnsSpec {
    std::string netns;
    std::vector<std::string> args;
    bool background = false;
    int line = 0;
};

// A topology line that is an Ethernet item: 1 taken, 0 wrong (*why says so), -1 not one.
int ParseEthItem(const std::vector<std::string> &w, int line, Topology *t, std::string *why);

// The Linux side of a run's Ethernet items.
class EthNet {
public:
    explicit EthNet(const std::string &runDir);
    ~EthNet();
    // Hubs, namespaces and TAP devices, before the boards start; false with *err.
    bool Start(const Topology &t, std::string *err);
    // The board file lines of a board's Ethernet ports and MAC addresses.
    std::string BoardLines(const Topology &t, const std::string &board, size_t index) const;
    // After the boards are up: the netns and netns-bg items.
    bool RunItems(const Topology &t, std::string *err);
    // A tool in a namespace of the run: in the foreground (exit status and output into *out)
    // or the background (0, or -1).
    int Netns(const std::string &ns, const std::vector<std::string> &args, bool background,
              std::string *out);
    // Stops a background tool by its name; false when none runs.
    bool StopTool(const std::string &tool);
    void Stop();
    // The Linux name of a namespace of the run.
    std::string NetnsName(const std::string &ns) const;
    std::string TapName(const std::string &name) const;
    std::string HubPath(const std::string &segment) const;

private:
    std::string run_, prefix_;
    std::vector<PLAT_ETH_HUB *> hubs_;
    std::vector<std::string> namespaces_;  // made by this run, deleted at the end
    struct Bg {
        std::string tool;
        pid_t pid;
    };
    std::vector<Bg> bg_;
};

}  // namespace qzlaunch
