// qzswi: the board's switch, ports and trunks from the host, through the driver's channel files
// (host channels 3, 9 and 10 for requests, 11 for the trunk notifications).
//
//   qzswi --dir DIR [--board N] [--timeout MS] COMMAND ...
//     caps | status | clocks | boardinfo | lasterror | enable | disable
//     port N 64|56|48|hsl|range h100|local:STREAM:SLOT[-LAST]    define a communications port
//     ports GROUP                         ports 32 x (GROUP - 1) + 1 onward
//     connect IN OUT | break OUT | query OUT | sample IN | pattern OUT BYTE
//     trunk N config FRAMING CODING [LOOPMASTER] | trunk N status|perf [clear]
//     trunk N supervise MASK | trunk N channels
//     watch [--count N]                   channel 11 notifications as they arrive
// Options anywhere, also as --name=VALUE; --help prints the usage. Output is "name value" lines.
// Exit status: 0 done, 1 refused or not answered, 2 usage.

#include <cstdio>
#include <string>
#include <vector>

#include "qzcli/qzcli.h"
#include "qzswi_cmds.h"

int main(int argc, char **argv)
{
    std::vector<qzcli::Option> opts = qzcli::BoardOptions();
    opts.push_back({"board", "N", "the board number of the requests (0)"});
    opts.push_back({"count", "N", "watch: stop after N notifications"});
    qzcli::Args cl("qzswi",
                   "--dir DIR [--board N] [--timeout MS] COMMAND ...\n"
                   "  caps | status | clocks | boardinfo | lasterror | enable | disable\n"
                   "  port N 64|56|48|hsl|range h100|local:STREAM:SLOT[-LAST] | ports GROUP\n"
                   "  connect IN OUT | break OUT | query OUT | sample IN | pattern OUT BYTE\n"
                   "  trunk N config FRAMING CODING [LOOPMASTER] | trunk N status|perf [clear]\n"
                   "  trunk N supervise MASK | trunk N channels | watch [--count N]",
                   opts);
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    int board = 0, timeout = 5000, count = -1;
    cl.Num("board", 0, 255, &board);
    cl.Num("count", 0, 1000000, &count);
    qzcli::Timeout(cl, timeout, &timeout);
    std::string socket;
    if (int r = qzcli::BoardReady(cl, 1, SIZE_MAX, &socket); r >= 0)
        return r;
    const std::vector<std::string> &words = cl.Words();
    if (words[0] == "watch") {
        qzswiapi::Notifications n;
        if (n.Open(socket, timeout) != qzchan::kSuccess)
            return cl.Refused("cannot open channel 11");
        for (int i = 0; count < 0 || i < count; i++) {
            swiwire::NotifHdr h;
            qzswiapi::Bytes m;
            if (n.Next(&h, &m, count < 0 ? -1 : timeout) != qzchan::kSuccess) return 1;
            printf("%s\n", qzswi::FormatNotif(m).c_str());
            fflush(stdout);
        }
        return 0;
    }
    qzswi::Request req;
    std::string error;
    if (!qzswi::Build(words, 1, &req, &error))
        return cl.UsageError(error);
    qzswiapi::Link link(socket, static_cast<uint8_t>(board), timeout);
    qzswiapi::Bytes answer;
    qzchan::Status s = link.Call(req.channel, req.bytes, &answer);
    if (s != qzchan::kSuccess) {
        fprintf(stderr, "qzswi: no answer on channel %u (0x%08X)\n", req.channel, s);
        return 1;
    }
    std::vector<std::string> lines;
    bool ok = qzswi::Format(req, answer, &lines);
    for (const std::string &l : lines) printf("%s\n", l.c_str());
    return ok ? 0 : 1;
}
