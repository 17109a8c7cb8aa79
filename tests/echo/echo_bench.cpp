// Benchmark: primitives per second host -> echo layer -> host through the whole path (channel
// file, driver daemon, host link, the module's runtime and back), against the plain host-link
// echo of the board's "$e2e" task (channel 200) in the same run on the same board, the two taking
// turns in blocks of 100 round trips.
//
//   ss7_echo_bench [--board RKOK9_IMAGE] [--count N]
// The board image must hold "$e2e" for the baseline: the default, the end-to-end test image,
// does; with one without it only the runtime's figure is printed.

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
constexpr int kBlock = 100; // round trips of one path before the other has its turn

struct Figures {
    double rate = 0; // round trips per second; 0 when an answer did not come or was wrong
    double medianUs = 0, p99Us = 0;
};

// The round trips of one path: their times, and the time spent on them.
struct Sample {
    std::vector<double> rttUs;
    double secs = 0;
    bool failed = false;
};

// Serial round trips, each answer checked against what was sent (its sequence number in the
// text): a lost, reordered or altered answer marks the sample failed.
void RoundTrips(qzchan::File &chan, uint8_t channel, int first, int count, bool framed,
                Sample *out)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = first; i < first + count && !out->failed; i++) {
        char text[48];
        snprintf(text, sizeof text, "%08d%024d", i % 100000000, 0);
        echoboard::Bytes f = framed ? echoboard::HostFrame(0x31, text)
                                    : echoboard::Bytes(text, text + 32);
        auto s = std::chrono::steady_clock::now();
        qzchan::Packet p;
        if (chan.SendPacket(channel, f.data(), f.size(), 0, 5000) != qzchan::kSuccess ||
            chan.ReceivePacket(&p, 5000) != qzchan::kSuccess) {
            fprintf(stderr, "ss7_echo_bench: answer %d on channel %u not received\n", i, channel);
            out->failed = true;
            break;
        }
        out->rttUs.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s).count());
        bool same = framed ? ss7hf::Content(p.payload) == ss7hf::Content(f) : p.payload == f;
        if (!same) {
            fprintf(stderr, "ss7_echo_bench: answer %d on channel %u lost or altered\n", i, channel);
            out->failed = true;
        }
    }
    out->secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Figures Summarise(Sample &s)
{
    Figures fig;
    if (s.failed || s.rttUs.empty() || s.secs <= 0)
        return fig;
    std::sort(s.rttUs.begin(), s.rttUs.end());
    fig.rate = s.rttUs.size() / s.secs;
    fig.medianUs = s.rttUs[s.rttUs.size() / 2];
    fig.p99Us = s.rttUs[std::min(s.rttUs.size() - 1, s.rttUs.size() * 99 / 100)];
    return fig;
}

} // namespace

int main(int argc, char **argv)
{
    std::string image = RKOK9_E2E_FILE;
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
    Sample warm, layerRun, linkRun;
    RoundTrips(*chan, kEchoChannel, 0, 50, true, &warm); // warm up: sockets enabled, pools grown
    RoundTrips(*chan, kLinkEchoChannel, 0, 50, false, &warm);
    // The two paths take turns in short blocks, so that whatever else the machine does at the
    // time weighs on both alike.
    for (int done = 0; done < count && !layerRun.failed; done += kBlock) {
        int n = std::min(kBlock, count - done);
        RoundTrips(*chan, kEchoChannel, done, n, true, &layerRun);
        if (!linkRun.failed)
            RoundTrips(*chan, kLinkEchoChannel, done, n, false, &linkRun);
    }
    Figures layer = Summarise(layerRun);
    Figures link = Summarise(linkRun);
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
