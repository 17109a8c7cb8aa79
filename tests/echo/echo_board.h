// A board with the echo module for end-to-end tests and the benchmark: the driver daemon starts
// rkok9 under qemu-ppc, qzload loads the module, and a host channel file talks to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "e2e_harness.h"
#include "qzchan/qzchan.h"
#include "qzdrvif.h"
#include "ss7/ss_hframe_host.h"

namespace echoboard {
using e2e::kGuardMs;
constexpr uint8_t kEchoChannel = 40; // the echo layer's entity
constexpr uint8_t kHostChannel = 80;

using Bytes = std::vector<uint8_t>;

inline bool Exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

using e2e::ReadFile;

inline bool Eventually(const std::function<bool()> &pred, int ms = kGuardMs)
{
    return e2e::Eventually(pred, ms, 20);
}

using Process = e2e::ProcessGroup;

inline int RunTool(const std::vector<std::string> &args, std::string *out)
{
    e2e::ToolResult r = e2e::RunTool(args);
    *out += r.out;
    return r.exit;
}

// A host frame for the runtime: the event octet and the text, 2 octets into the array.
inline Bytes HostFrame(uint8_t event, const std::string &text)
{
    return ss7hf::Frame(event, Bytes(text.begin(), text.end()), 2);
}


// The daemon, its board and the loaded module; Start answers an empty string or what went wrong.
struct EchoBoard {
    e2e::TempDir tmp{"ss7echo"};  // removed after the daemon has stopped
    Process daemon;

    std::string At(const std::string &n) const { return tmp.at(n); }
    std::string Socket() const { return At("qzdriver.sock"); }

    std::string Start(const std::string &qemu, const std::string &rkok9, const std::string &driverd,
                      const std::string &qzload, const std::string &module)
    {
        const std::string &dir = tmp.path;
        if (!daemon.Start(
                {driverd, "--dir", dir, "--trace", "2", "--board-cmd", qemu + " " + rkok9},
                At("daemon.log")))
            return "cannot start the daemon";
        // the board has announced itself to the driver
        bool ready = Eventually([&] { return e2e::BoardState(Socket()) == QZ_STATE_READY; });
        if (!ready)
            return "board not ready\n" + ReadFile(At("daemon.log"));
        std::string out;
        int rc = -1;
        bool ended = Eventually([&] {
            out.clear();
            rc = RunTool({qzload, "--dir", dir, "--name", "echo", "--options", "0x200", "--timeout",
                          "5000", module},
                         &out);
            return rc == 0 || rc == 1;
        });
        if (!ended || rc != 0)
            return "qzload: " + out + "\n" + ReadFile(At("daemon.log"));
        return "";
    }
};

// One request and its answer's content on `chan`; empty on time-out.
inline Bytes Ask(qzchan::File &chan, uint8_t channel, uint8_t event, const std::string &text)
{
    Bytes f = HostFrame(event, text);
    if (chan.SendPacket(channel, f.data(), f.size(), 0, 10000) != qzchan::kSuccess)
        return {};
    qzchan::Packet p;
    if (chan.ReceivePacket(&p, 10000) != qzchan::kSuccess)
        return {};
    return ss7hf::Content(p.payload);
}

} // namespace echoboard
