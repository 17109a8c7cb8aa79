// Benchmark of the host link (not a test): host -> board -> host echo messages per second through
// the whole path (client library, qzdriverd, work-descriptor link, "$hbus", a board task's socket
// on channel 200 of rkok9_e2e, and back), against a plain shared-memory ring of the same sizes
// (4096 entries, 2048 slots of 2048 bytes each way) between two processes, in the same run.
//
//   hbus_bench [--messages N] [--size BYTES]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qzchan/qzchan.h"
#include "qzdrvif.h"

namespace {

constexpr uint32_t kEntries = 4096, kSlots = 2048, kSlotSize = 2048;

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- the baseline: one ring each way, a slot per entry, polled ----

struct Ring {
    std::atomic<uint32_t> ready[kEntries];
    uint32_t len[kEntries];
    uint8_t slot[kSlots][kSlotSize];
};

struct Shared {
    Ring toChild, toParent;
    std::atomic<uint32_t> stop;
};

void Put(Ring &r, uint32_t pos, const uint8_t *data, uint32_t n)
{
    uint32_t e = pos % kEntries;
    while (r.ready[e].load(std::memory_order_acquire) != 0)
        sched_yield();
    memcpy(r.slot[pos % kSlots], data, n);
    r.len[e] = n;
    r.ready[e].store(1, std::memory_order_release);
}

uint32_t Get(Ring &r, uint32_t pos, uint8_t *out, const std::atomic<uint32_t> *stop)
{
    uint32_t e = pos % kEntries;
    while (r.ready[e].load(std::memory_order_acquire) == 0) {
        if (stop != nullptr && stop->load())
            return 0;
        sched_yield();
    }
    uint32_t n = r.len[e];
    memcpy(out, r.slot[pos % kSlots], n);
    r.ready[e].store(0, std::memory_order_release);
    return n;
}

double Baseline(uint32_t messages, uint32_t size)
{
    void *m = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return 0;
    Shared *s = new (m) Shared();
    pid_t child = fork();
    if (child == 0) {
        uint8_t buf[kSlotSize];
        for (uint32_t i = 0;; i++) {
            uint32_t n = Get(s->toChild, i, buf, &s->stop);
            if (n == 0)
                _exit(0);
            Put(s->toParent, i, buf, n);
        }
    }
    uint8_t msg[kSlotSize], back[kSlotSize];
    memset(msg, 'b', size);
    auto t0 = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < messages; i++) {
        Put(s->toChild, i, msg, size);
        Get(s->toParent, i, back, nullptr);
    }
    double rate = messages / Seconds(t0);
    s->stop = 1;
    waitpid(child, nullptr, 0);
    munmap(m, sizeof(Shared));
    return rate;
}

// ---- the whole path ----

uint32_t State(const std::string &socket)
{
    std::unique_ptr<qzchan::File> f;
    if (qzchan::File::OpenControl(socket, &f) != qzchan::kSuccess)
        return 0;
    uint8_t out[8] = {};
    if (f->Ioctl(IOCTL_QZ32KD_GETSTATE, nullptr, 0, out, 8, nullptr, 5000) != qzchan::kSuccess)
        return 0;
    return out[0];
}

double WholePath(uint32_t messages, uint32_t size, const std::string &dir)
{
    std::string socket = dir + "/qzdriver.sock";
    std::unique_ptr<qzchan::File> f;
    if (qzchan::File::OpenChannel(socket, 40, &f) != qzchan::kSuccess)
        return 0;
    std::string payload(size, 'p');
    auto t0 = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < messages; i++) {
        if (f->SendPacket(200, payload.data(), payload.size()) != qzchan::kSuccess)
            return 0;
        qzchan::Packet p;
        if (f->ReceivePacket(&p, 20000) != qzchan::kSuccess)
            return 0;
    }
    return messages / Seconds(t0);
}

}  // namespace

int main(int argc, char **argv)
{
    uint32_t messages = 2000, size = 64;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--messages")
            messages = (uint32_t)atol(argv[i + 1]);
        else if (a == "--size")
            size = (uint32_t)atol(argv[i + 1]);
    }
    if (size == 0 || size > 2032 || messages == 0) {
        fprintf(stderr, "usage: hbus_bench [--messages N] [--size 1..2032]\n");
        return 2;
    }
    char tmpl[] = "/tmp/hbus-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    pid_t daemon = fork();
    if (daemon == 0) {
        int fd = open((dir + "/daemon.log").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(QZDRIVERD, QZDRIVERD, "--dir", dir.c_str(), "--board-cmd", QZ_E2E_BOARD, nullptr);
        _exit(127);
    }
    bool up = false;
    for (int i = 0; i < 600 && !up; i++) {
        up = State(dir + "/qzdriver.sock") == QZ_STATE_READY;
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    double path = up ? WholePath(messages, size, dir) : 0;
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
    (void)!system(("rm -rf " + dir).c_str());
    if (!up || path == 0) {
        fprintf(stderr, "hbus_bench: the board did not come up or did not echo\n");
        return 1;
    }
    double ring = Baseline(messages, size);
    printf("host->board->host echo, %u messages of %u bytes:\n", messages, size);
    printf("  whole path (qzdriverd, link, $hbus, board socket): %10.0f msgs/s\n", path);
    printf("  plain shared-memory ring between two processes:    %10.0f msgs/s\n", ring);
    printf("  ratio whole path / plain ring: %.4f\n", ring > 0 ? path / ring : 0.0);
    return 0;
}
