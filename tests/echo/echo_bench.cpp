// Benchmark: primitives per second host -> echo layer -> host through the whole path (channel
// file, driver daemon, host link, the module's runtime and back), against the plain host-link
// echo of the board's "$e2e" task (channel 200) in the same run on the same board.
//
//   ss7_echo_bench [--board RKOK9_IMAGE] [--count N]
// The board image must hold "$e2e" for the baseline (the end-to-end test image does); without
// it only the runtime's figure is printed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "echo_board.h"

namespace {

constexpr uint8_t kEchoChannel = 40;
constexpr uint8_t kLinkEchoChannel = 200;

// Round trips per second, or 0 when an answer did not come.
double RoundTrips(qzchan::File &chan, uint8_t channel, int count, bool framed)
{
    echoboard::Bytes f =
        framed ? echoboard::HostFrame(0x31, std::string(32, 'p')) : echoboard::Bytes(36, 'p');
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; i++) {
        if (chan.SendPacket(channel, f.data(), f.size(), 0, 5000) != qzchan::kSuccess)
            return 0;
        qzchan::Packet p;
        if (chan.ReceivePacket(&p, 5000) != qzchan::kSuccess)
            return 0;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s > 0 ? count / s : 0;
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
    double layer = RoundTrips(*chan, kEchoChannel, count, true);
    double link = RoundTrips(*chan, kLinkEchoChannel, count, false);
    printf("runtime echo layer: %.0f primitives/s (%d round trips)\n", layer, count);
    if (link > 0)
        printf("host-link echo:     %.0f frames/s\nratio runtime/link: %.2f\n", link, layer / link);
    else
        printf("host-link echo:     not answered (board image without \"$e2e\")\n");
    return layer > 0 ? 0 : 1;
}
