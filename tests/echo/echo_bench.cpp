// Benchmark: primitives per second host -> echo layer -> host through the whole path (channel
// file, driver daemon, host link, the module's runtime and back), against the plain host-link
// echo of the board's "$e2e" task (channel 200) in the same run on the same board.
//
//   ss7_echo_bench [--board RKOK9_IMAGE] [--count N]
// The board image must hold "$e2e" for the baseline (the end-to-end test image does); without
// it only the runtime's figure is printed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "echo_board.h"

namespace {

constexpr uint8_t kEchoChannel = 40;
constexpr uint8_t kLinkEchoChannel = 200;

struct Figures {
    double rate = 0; // round trips per second; 0 when an answer did not come or was wrong
    double medianUs = 0, p99Us = 0;
};

// Serial round trips, each answer checked against what was sent (its sequence number in the
// text): a lost, reordered or altered answer ends the run with no figures.
Figures RoundTrips(qzchan::File &chan, uint8_t channel, int count, bool framed)
{
    Figures fig;
    std::vector<double> rtt;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; i++) {
        char text[48];
        snprintf(text, sizeof text, "%08d%024d", i % 100000000, 0);
        echoboard::Bytes f = framed ? echoboard::HostFrame(0x31, text)
                                    : echoboard::Bytes(text, text + 32);
        auto s = std::chrono::steady_clock::now();
        if (chan.SendPacket(channel, f.data(), f.size(), 0, 5000) != qzchan::kSuccess)
            return Figures{};
        qzchan::Packet p;
        if (chan.ReceivePacket(&p, 5000) != qzchan::kSuccess)
            return Figures{};
        rtt.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s)
                          .count());
        bool same = framed ? echoboard::Content(p.payload) == echoboard::Content(f) : p.payload == f;
        if (!same) {
            fprintf(stderr, "ss7_echo_bench: answer %d on channel %u lost or altered\n", i, channel);
            return Figures{};
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::sort(rtt.begin(), rtt.end());
    fig.rate = secs > 0 ? count / secs : 0;
    fig.medianUs = rtt[rtt.size() / 2];
    fig.p99Us = rtt[std::min(rtt.size() - 1, rtt.size() * 99 / 100)];
    return fig;
}

} // namespace

int main(int argc, char **argv)
{
    std::string image = RKOK9_FILE;
    int count = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--board") == 0)
            image = argv[i + 1];
        else if (strcmp(argv[i], "--count") == 0)
            count = atoi(argv[i + 1]);
    }
    if (!echoboard::Exists(image.c_str()) || !echoboard::Exists(ECHO_MODULE)) {
        fprintf(stderr, "ss7_echo_bench: board build not present\n");
        return 2;
    }
    echoboard::EchoBoard board;
    std::string err = board.Start(QEMU_PPC, image, QZDRIVERD, QZLOAD_TOOL, ECHO_MODULE);
    if (!err.empty()) {
        fprintf(stderr, "ss7_echo_bench: %s\n", err.c_str());
        return 1;
    }
    std::unique_ptr<qzchan::File> chan;
    if (qzchan::File::OpenChannel(board.Socket(), 80, &chan) != qzchan::kSuccess)
        return 1;
    RoundTrips(*chan, kEchoChannel, 50, true); // warm up: sockets enabled, pools grown
    RoundTrips(*chan, kLinkEchoChannel, 50, false);
    Figures layer = RoundTrips(*chan, kEchoChannel, count, true);
    Figures link = RoundTrips(*chan, kLinkEchoChannel, count, false);
    printf("runtime echo layer: %8.0f primitives/s  median %8.1f us  p99 %8.1f us (%d round trips)\n",
           layer.rate, layer.medianUs, layer.p99Us, count);
    if (link.rate > 0)
        printf("host-link echo:     %8.0f frames/s      median %8.1f us  p99 %8.1f us\n"
               "ratio runtime/link: %.2f\n",
               link.rate, link.medianUs, link.p99Us, layer.rate / link.rate);
    else
        printf("host-link echo:     not answered (board image without \"$e2e\")\n");
    return layer.rate > 0 ? 0 : 1;
}
