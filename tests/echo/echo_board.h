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

// A host frame for the runtime: S16 start, S16 end, then the Buffer's array up to end, whose
// content (from start) begins with the event octet.
inline Bytes HostFrame(uint8_t event, const std::string &text)
{
    const size_t start = 2, end = start + 1 + text.size();
    Bytes f(4 + end, 0);
    f[0] = uint8_t(start >> 8);
    f[1] = uint8_t(start);
    f[2] = uint8_t(end >> 8);
    f[3] = uint8_t(end);
    f[4 + start] = event;
    for (size_t i = 0; i < text.size(); i++)
        f[4 + start + 1 + i] = static_cast<uint8_t>(text[i]);
    return f;
}

// The content of an answer (event octet first), or empty when the frame is not well formed.
inline Bytes Content(const Bytes &f)
{
    if (f.size() < 4)
        return {};
    size_t s = static_cast<size_t>(f[0] << 8 | f[1]), e = static_cast<size_t>(f[2] << 8 | f[3]);
    if (s > e || 4 + e != f.size())
        return {};
    return Bytes(f.begin() + 4 + static_cast<long>(s), f.end());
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
    return Content(p.payload);
}

} // namespace echoboard
