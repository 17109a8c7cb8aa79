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
// Output is "name value" lines. Exit status: 0 done, 1 refused or not answered, 2 usage.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qzswi_cmds.h"

int main(int argc, char **argv)
{
    std::string socket;
    int board = 0, timeout = 5000;
    std::vector<std::string> words;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if ((a == "--dir" || a == "--socket" || a == "--board" || a == "--timeout") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--dir") socket = v + "/qzdriver.sock";
            else if (a == "--socket") socket = v;
            else if (a == "--board") board = atoi(v.c_str());
            else timeout = atoi(v.c_str());
        } else {
            words.push_back(a);
        }
    }
    if (socket.empty() || words.empty()) {
        fprintf(stderr, "usage: qzswi --dir DIR [--board N] [--timeout MS] COMMAND ...\n");
        return 2;
    }
    if (words[0] == "watch") {
        int count = words.size() > 2 && words[1] == "--count" ? atoi(words[2].c_str()) : -1;
        qzswiapi::Notifications n;
        if (n.Open(socket, timeout) != qzchan::kSuccess) {
            fprintf(stderr, "qzswi: cannot open channel 11\n");
            return 1;
        }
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
    if (!qzswi::Build(words, 1, &req, &error)) {
        fprintf(stderr, "qzswi: %s\n", error.c_str());
        return 2;
    }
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
