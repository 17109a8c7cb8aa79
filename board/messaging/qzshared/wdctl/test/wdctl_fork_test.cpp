// Board and host as two processes over one shared window file, each end's doorbell a datagram
// socket, as the board process and the driver run: board ready, then echo traffic on several
// channels, every message acknowledged once with a code the sender checks.

#include "wdctl.h"
#include "wdctl_ends.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plat/be.h"

using namespace wdtest;

namespace {

// Not in kChans, so the stop message cannot be taken for echo traffic.
const uint32_t kStopChan = 255;
const uint32_t kCpNum = 3;
const uint32_t kChans[] = {0, 3, 6, 7, 12, 241};

// The channel in the low bits exposes a code that reached the wrong message: channel 7 gives
// 0x0F000007 from the board and 0x77000007 from the host.
uint32_t boardCode(uint32_t chan) { return 0x0F000000u | chan; }
uint32_t hostCode(uint32_t chan) { return 0x77000000u | chan; }

void ring(int bell)
{
    char b = 'd';
    (void)send(bell, &b, 1, MSG_DONTWAIT); // a full socket already holds a doorbell
}

// false on time-out
bool waitBell(int bell, int ms)
{
    pollfd p{bell, POLLIN, 0};
    int n;
    // An interrupted poll starts again with the full time, so ms is not a strict upper bound.
    do {
        n = poll(&p, 1, ms);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    char buf[64];
    // Takes all queued doorbells at once, since one wake-up is followed by a full drain of the
    // ring. It has to come before that drain: a doorbell rung later stays queued and wakes the
    // next wait.
    while (recv(bell, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
    return true;
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> ws)
{
    std::vector<uint8_t> v(4 * ws.size());
    size_t i = 0;
    for (uint32_t w : ws) {
        be_put32(&v[4 * i++], w);
    }
    return v;
}

std::vector<uint8_t> message(uint32_t seq)
{
    // Lengths run from 4 to QZWD_PL_MAX, which leaves room for the sequence number in front; seq 1
    // gives 4 + 37 = 41 bytes.
    std::vector<uint8_t> v = pattern(4 + (seq * 37) % (QZWD_PL_MAX - 3), seq);
    be_put32(v.data(), seq);
    return v;
}

// The board process: its own end, no gtest. Exit status 0 when every check held.
int boardMain(uint8_t *window, int bell)
{
    TestOs os;
    testOsInit(&os, true);
    std::unique_ptr<QZWDLE_CTL> ctl(new QZWDLE_CTL());
    wdInitWindow(window);
    // The exit status tells where the board stopped: 2 for the control block, 3 for the ready
    // message, 10 for no doorbell within 20 seconds, 20 for a failed check.
    if (wdInitCtl(ctl.get(), window, QZWD_BOARD, &os.api) != 0)
        return 2;
    std::vector<uint8_t> ready = words({1, 1, 1, 0x0009, 12345});
    QZWD_RXTXD req{};
    req.data = ready.data();
    req.dataLen = (uint32_t)ready.size();
    // The key stays 0 and is not put into outstanding; the acknowledgement is recognised by this
    // channel and skipped below.
    req.srcChan = req.dstChan = QZDRV_CHAN;
    if (wdTransmit(ctl.get(), &req) != 0)
        return 3;
    ring(bell);

    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> pending;
    std::set<uintptr_t> outstanding;
    uintptr_t nextKey = 1;
    bool hostReady = false, stop = false;
    int errors = 0;
    // Stop alone does not end the loop: the echoes still queued have to go out and be acknowledged
    // first.
    while (!(stop && pending.empty() && outstanding.empty())) {
        if (!waitBell(bell, 20000))
            return 10;
        bool wrote = false;
        QZWD_RXTXD r;
        uint32_t code;
        while ((code = wdReceive(ctl.get(), &r)) != QZWD_EMPTY) {
            if (code != 0) {
                errors++;
                continue;
            }
            if (r.msgAck == QZWD_ACK) {
                if (r.srcChan == QZDRV_CHAN)
                    continue;
                // erase gives 0 for a key already completed or not sent, so a second
                // acknowledgement counts as an error too.
                if (outstanding.erase(r.key) != 1 || r.ccode != hostCode(r.srcChan))
                    errors++;
                continue;
            }
            uint32_t answer = 0;
            if (r.dstChan == QZDRV_CHAN) {
                // The length is tested first so that the reads at bytes 0 and 12 stay inside the
                // payload. The host's answer has twelve words, 48 bytes, with kCpNum as word 3.
                if (r.dataLen >= 48 && be_get32(r.data) == 0x81 &&
                    be_get32(static_cast<const uint8_t *>(r.data) + 12) == kCpNum)
                    hostReady = true;
                else
                    answer = 0x0F000005;
            } else if (r.srcChan == kStopChan) {
                stop = true;
            } else {
                // copied before the acknowledgement gives the slot back
                const uint8_t *d = static_cast<const uint8_t *>(r.data);
                pending.emplace_back(r.srcChan, std::vector<uint8_t>(d, d + r.dataLen));
                answer = boardCode(r.srcChan);
            }
            if (wdAcknowledge(ctl.get(), (uint32_t)r.key, answer) != 0)
                errors++;
            wrote = true;
        }
        while (hostReady && !pending.empty()) {
            std::vector<uint8_t> &bytes = pending.front().second;
            req.data = bytes.data();
            req.dataLen = (uint32_t)bytes.size();
            req.srcChan = req.dstChan = pending.front().first;
            req.key = nextKey;
            uint32_t t = wdTransmit(ctl.get(), &req);
            // A lack of elements or ring entries is no error here. The message stays at the front,
            // which keeps the order, and is tried again after the next doorbell.
            if (t == QZWD_NO_TX || t == QZWD_RING_BUSY)
                break;
            if (t == 0)
                outstanding.insert(nextKey++);
            else
                errors++;
            pending.pop_front();
            wrote = true;
        }
        if (wrote)
            ring(bell);
    }
    if (os.logCount() != 0 || ctl->refused.count != 0)
        errors++;
    return errors == 0 ? 0 : 20;
}

TEST(WdTwoProcesses, BoardReadyThenEchoOnSeveralChannels)
{
    char path[] = "/tmp/wdctl-window-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The descriptor, and later the mapping, keep the file alive without its name, so an aborted
    // test leaves nothing behind in the directory.
    unlink(path);
    ASSERT_EQ(ftruncate(fd, QZWD_WINDOW_SIZE), 0);
    // MAP_SHARED carries over the fork, so both processes see each other's writes at the same
    // address.
    void *map = mmap(nullptr, QZWD_WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    close(fd);
    uint8_t *window = static_cast<uint8_t *>(map);
    int bells[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, bells), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(bells[0]);
        // _exit leaves out the exit handlers and stdio buffers inherited from the test process.
        _exit(boardMain(window, bells[1]));
    }
    close(bells[1]);
    int bell = bells[0];

    End host;
    testOsInit(&host.os, false);
    QZWDLE_CTL *ctl = host.ctl.get();
    ASSERT_EQ(wdInitCtl(ctl, window, QZWD_HOST, &host.os.api), 0u);

    const uint32_t total = 3000;
    uint32_t sent = 0;
    std::map<uintptr_t, uint32_t> outstanding; // key -> seq
    std::map<uint32_t, int> echoed;            // seq -> times
    bool ready = false, stopSent = false, stopAcked = false;
    int guard = 0;
    while (!stopAcked) {
        ASSERT_LT(++guard, 200000);
        bool wrote = false;
        while (ready && sent < total) {
            uint32_t chan = kChans[sent % 6];
            // Keys begin at 0x10000, well clear of key 1, which marks the stop message.
            uintptr_t key = 0x10000 + sent;
            uint32_t t = transmit(host, chan, chan, message(sent), key);
            if (t == QZWD_NO_TX || t == QZWD_RING_BUSY)
                break;
            ASSERT_EQ(t, 0u);
            outstanding[key] = sent++;
            wrote = true;
        }
        // Waits for echoes as well as acknowledgements, since an echo is a message of its own and
        // may come later. The host's acknowledgements of the echoes are then already in the ring
        // ahead of the stop, so the board reads them first.
        if (ready && sent == total && outstanding.empty() && echoed.size() == total && !stopSent) {
            ASSERT_EQ(transmit(host, kStopChan, kStopChan, {}, 1), 0u);
            stopSent = wrote = true;
        }
        if (wrote)
            ring(bell);
        if (!waitBell(bell, 20000)) {
            // The child is ended and reaped before the failure returns, or it would outlive the
            // test.
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            FAIL() << "board stalled: sent " << sent << ", outstanding " << outstanding.size()
                   << ", echoed " << echoed.size();
        }
        wrote = false;
        for (Got &g : receiveAll(host)) {
            ASSERT_EQ(g.code, 0u);
            if (g.r.msgAck == QZWD_ACK) {
                if (g.r.srcChan == QZDRV_CHAN)
                    continue;
                if (g.r.key == 1 && stopSent) {
                    stopAcked = true;
                    continue;
                }
                auto it = outstanding.find(g.r.key);
                ASSERT_NE(it, outstanding.end()) << "acknowledged twice or never sent";
                EXPECT_EQ(g.r.ccode, boardCode(kChans[it->second % 6]));
                outstanding.erase(it);
                continue;
            }
            ASSERT_EQ(g.r.msgAck, QZWD_MSG);
            if (g.r.dstChan == QZDRV_CHAN) {
                ASSERT_EQ(g.r.dataLen, 20u);
                ASSERT_EQ(be_get32(g.bytes.data()), 1u);
                // Comes before the answer because a host end starts with TX off and refuses
                // transmits until it is enabled.
                ASSERT_EQ(wdEnable(ctl), 0u);
                ASSERT_EQ(wdAcknowledge(ctl, (uint32_t)g.r.key, 0), 0u);
                std::vector<uint8_t> ack = words({0x81, 1, 1, kCpNum, 2024, 6, 11, 12, 0, 0, 0,
                                                  1718107200});
                ASSERT_EQ(transmit(host, QZDRV_CHAN, QZDRV_CHAN, ack, g.r.key), 0u);
                ready = wrote = true;
                continue;
            }
            uint32_t seq = be_get32(g.bytes.data());
            ASSERT_LT(seq, total);
            EXPECT_EQ(g.bytes, message(seq));
            EXPECT_EQ(g.r.srcChan, kChans[seq % 6]);
            echoed[seq]++;
            EXPECT_EQ(echoed[seq], 1);
            ASSERT_EQ(wdAcknowledge(ctl, (uint32_t)g.r.key, hostCode(g.r.srcChan)), 0u);
            wrote = true;
        }
        if (wrote)
            ring(bell);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(host.os.logCount(), 0u);
    // Full free lists on both sides show that each message sent or received gave its element back.
    EXPECT_EQ(ctl->tx.free.lcount, 2048u);
    EXPECT_EQ(ctl->rx.free.lcount, 2048u);
    wdTermCtl(ctl);
    close(bell);
    munmap(map, QZWD_WINDOW_SIZE);
}

} // namespace
