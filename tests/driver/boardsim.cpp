// The board stand-in: the board end of the work-descriptor link over the window file, and the
// board side of the bell.

#include "boardsim.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "plat/be.h"
#include "plat/hostwin.h"
#include "wdctl.h"

namespace boardsim {

namespace {

// Plays the board's end of the link on one thread. After Start, Run waits for the host's bell to
// release it, Boot lays out the window and queues the announcement, and the loop then handles
// posted commands, bell messages, expired holds and link traffic in that order, until a reset or a
// lost bell sends it back to waiting. Calls from a test reach the thread as closures through Post
// and a wake-up pipe. Results come back through State, shared under one mutex and a condition
// variable. Start has to come before any posted call, because it creates the pipe.
constexpr uint32_t kNxst = 0x0F00000Eu;
constexpr uint32_t kBadChan = 0x0F000002u;
constexpr uint32_t kTooLong = 0x0F00000Fu;
constexpr uint32_t kBadLen = 0x0F000010u;
constexpr uint32_t kUnknown = 0x0F000005u;
constexpr uint32_t kNotSupported = 0x0F000018u;
// Register offset in the CPLD space. A write there with bit 1 set, such as 2 or 3, restarts the
// board; a value of 1 or 4 does not.
constexpr uint32_t kCpldMpcReset = 5;

// Uses the steady clock, so hold deadlines and the time-request period do not jump when the wall
// clock is set.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The board's osapi: the layer runs in one thread, so its mutexes are no-ops.
void *BoardMutex(void *, const char *, uint32_t, uint32_t)
{
    // A non-null dummy handle; the lock, unlock and destroy functions below ignore it.
    return reinterpret_cast<void *>(uintptr_t(0xAABBCCDDu));
}
uint32_t BoardLock(void *, void *, uint32_t) { return 0; }
uint32_t BoardUnlock(void *, void *) { return 0; }
void BoardDestroy(void *, void *) {}
// The source comes before the destination here, the reverse of memcpy.
void BoardCopy(void *, const void *s, void *d, uint32_t n) { memcpy(d, s, n); }

// Builds a message body from 32-bit words in big-endian order: {2} becomes the four bytes 00 00 00
// 02.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> ws)
{
    std::vector<uint8_t> v(4 * ws.size());
    size_t i = 0;
    for (uint32_t w : ws)
        be_put32(&v[4 * i++], w);
    return v;
}

} // namespace

// Ownership is split by thread. State and cmds need the lock; the fields from map down belong to
// the board thread once Start has created it, so other threads reach them only through a posted
// command.
struct BoardSim::Impl {
    Config cfg;
    std::thread thread;
    // Atomic because Stop sets it from the caller's thread while Run and NmiLoop test it without
    // the lock.
    std::atomic<bool> stop{false};
    // Pipe that ends the poll in Run early: Post and Stop write a byte to wake[1], and the board
    // thread polls and drains wake[0].
    int wake[2] = {-1, -1};

    std::mutex lock; // state and commands
    std::condition_variable cv;
    State state;
    std::deque<std::function<void()>> cmds;

    // board thread only
    HOSTWIN_MAP map{nullptr, -1};
    HOSTBELL bell;
    std::unique_ptr<QZWDLE_CTL> ctl{new QZWDLE_CTL()};
    QZWD_OSAPI os{};
    // Set by the first well-formed 0x81 message after a boot. Until then Transmit holds back
    // ordinary channel messages.
    bool hostReady = false;
    bool running = false; // released at least once: a reconnect says so
    // An outgoing message. With driver set, src and dst are placeholders, since Transmit puts
    // QZDRV_CHAN in both.
    struct Tx {
        uint32_t src, dst;
        std::vector<uint8_t> data;
        bool driver;
    };
    // Sent strictly in order: an entry that cannot go yet also blocks those behind it.
    std::deque<Tx> txq;
    uintptr_t nextKey = 1;
    std::set<uint32_t> attached;
    // A host message not yet acknowledged. The key is kept so that Take or ExpireHolds can
    // acknowledge it later.
    struct Held {
        uint32_t key, src;
        std::vector<uint8_t> data;
    };
    std::map<uint32_t, std::deque<Held>> held;
    // One deadline per channel, set when its queue goes from empty to one message; later arrivals
    // do not extend it.
    std::map<uint32_t, int64_t> holdDeadline;
    int64_t nextGetTime = 0;
    // Asks Run to leave its serving loop; Boot clears it.
    bool reboot = false;

    // The format attribute counts the hidden this as argument 1, hence 2 and 3. Lines longer than
    // 255 characters are cut. The callback runs without the state lock.
    void Report(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!cfg.report)
            return;
        char line[256];
        va_list a;
        va_start(a, format);
        vsnprintf(line, sizeof line, format, a);
        va_end(a);
        cfg.report(line);
    }

    // f runs with the lock held, so it must not call Update again: the mutex is not recursive. The
    // notification makes a waiting WaitFor test its predicate against the new state.
    template <class F> void Update(F f)
    {
        std::lock_guard<std::mutex> g(lock);
        f(state);
        cv.notify_all();
    }

    void Interrupt() { hostbell_send(&bell, HOSTBELL_INTR, 0, 0); }

    void Ack(uint32_t key, uint32_t code)
    {
        if (wdAcknowledge(ctl.get(), key, code) != 0)
            Report("ack-failed key=0x%08X", key);
    }

    // Accepts a message: acknowledges it, queues the echo if the channel has one, and records it.
    // The echo swaps the channels, so a message from host channel 40 to board channel 5 goes back
    // from 5 to 40.
    void Take(uint32_t channel, uint32_t src, uint32_t key, std::vector<uint8_t> data)
    {
        Ack(key, 0);
        Report("received chan=%u src=%u len=%zu", channel, src, data.size());
        // The echo needs its own copy and has to be queued before data is moved into the record
        // below.
        if (cfg.echo.count(channel) != 0)
            txq.push_back(Tx{channel, src, data, false});
        Update([&](State &s) { s.received.push_back(Received{channel, src, std::move(data)}); });
    }

    // Gives a channel a receiver and delivers what was held for it, oldest first.
    void AttachNow(uint32_t channel)
    {
        attached.insert(channel);
        std::deque<Held> q;
        q.swap(held[channel]);
        // Without this, ExpireHolds would later report an expiry for a channel whose messages have
        // been delivered.
        holdDeadline.erase(channel);
        Update([&](State &s) { s.holding[channel] = 0; });
        for (Held &h : q)
            Take(channel, h.src, h.key, std::move(h.data));
    }

    // Handles a message from the host's driver. The first big-endian word is the type; each branch
    // only chooses a code, and the single Ack at the end answers them all.
    void DriverMessage(const QZWD_RXTXD &r)
    {
        const uint8_t *d = static_cast<const uint8_t *>(r.data);
        uint32_t code = 0;
        uint32_t type = r.dataLen >= 4 ? be_get32(d) : 0;
        if (r.dataLen < 4) {
            code = kBadLen;
        } else if (type == 0x81) {
            // The last word read below starts at byte 44, so 48 bytes are the least that can be
            // decoded. The 0x82 branch needs 36 for its word at byte 32.
            if (r.dataLen < 48) {
                code = kBadLen;
            } else {
                std::vector<uint8_t> bytes(d, d + r.dataLen);
                // A repeated 0x81 updates the state but does not queue a second time request; Boot
                // clears hostReady, so the next boot asks again.
                bool first = !hostReady;
                hostReady = true;
                Report("ready-ack cpnum=%u year=%u secs=%u", be_get32(d + 12), be_get32(d + 16),
                       be_get32(d + 44));
                Update([&](State &s) {
                    s.readyAcked = true;
                    s.readyAck = bytes;
                });
                if (first && cfg.getTimeOnReady)
                    txq.push_back(Tx{0, 0, Words({2}), true});
            }
        } else if (type == 0x82) {
            if (r.dataLen < 36) {
                code = kBadLen;
            } else {
                std::vector<uint8_t> bytes(d, d + r.dataLen);
                Report("time-ack secs=%u", be_get32(d + 32));
                Update([&](State &s) {
                    s.timeAck = bytes;
                    s.timeAcks++;
                });
            }
        } else if (type == 1 || type == 2) {
            // Types 1 and 2 are the ones this side sends itself, so they get a different code from
            // unknown types.
            code = kNotSupported;
        } else {
            code = kUnknown;
        }
        Ack((uint32_t)r.key, code);
    }

    // The order of the tests decides which rule wins: length first, then a configured fixed
    // answer, the control channel, channels with a receiver, the channel range, and finally
    // holding.
    void HostMessage(const QZWD_RXTXD &r)
    {
        uint32_t ch = r.dstChan;
        uint32_t key = (uint32_t)r.key;
        const uint8_t *d = static_cast<const uint8_t *>(r.data);
        // 2032 bytes still pass; 2033 are refused.
        if (r.dataLen > 2032) {
            Ack(key, kTooLong);
            return;
        }
        if (r.dataLen == 0) {
            Ack(key, kBadLen);
            return;
        }
        auto a = cfg.answer.find(ch);
        if (a != cfg.answer.end()) {
            Ack(key, a->second);
            return;
        }
        std::vector<uint8_t> data(d, d + r.dataLen);
        if (ch == cfg.control) {
            Ack(key, 0);
            // The empty message was refused above, so the first byte exists. Being one byte, it
            // can name channels 0 to 255.
            AttachNow(data[0]);
            return;
        }
        if (cfg.echo.count(ch) || cfg.sinks.count(ch) || attached.count(ch)) {
            Take(ch, r.srcChan, key, std::move(data));
            return;
        }
        // Tested after the receivers, so a channel of 256 or more works when it is configured or
        // attached, and is refused only when it would have to be held.
        if (ch >= 256) {
            Ack(key, kBadChan);
            return;
        }
        // No socket on the channel yet: held, for a while.
        if (held[ch].empty())
            holdDeadline[ch] = NowMs() + cfg.holdMs;
        // No acknowledgement goes out here; the host's message stays open until the channel
        // attaches or the hold expires.
        held[ch].push_back(Held{key, r.srcChan, std::move(data)});
        int n = (int)held[ch].size();
        Update([&](State &s) { s.holding[ch] = n; });
    }

    // Takes everything the host has put into the window. true: the host should look.
    bool Service()
    {
        bool wrote = false;
        // The bound keeps a window that never reads as empty from holding the thread here for
        // good.
        for (int guard = 0; guard < 100000; guard++) {
            QZWD_RXTXD r{};
            uint32_t code = wdReceive(ctl.get(), &r);
            if (code == QZWD_EMPTY)
                break;
            // A refused entry is counted and reading goes on with the next one; the host is still
            // told to look.
            if (code != 0) {
                Update([](State &s) { s.refusals++; });
                wrote = true;
                continue;
            }
            if (r.msgAck == QZWD_SIGNAL)
                continue;
            if (r.msgAck == QZWD_ACK) {
                // Acknowledgements of driver messages are counted apart, so txDone holds
                // completions of ordinary channels only.
                if (r.dstChan == QZDRV_CHAN) {
                    Update([&](State &s) {
                        s.driverAcks++;
                        s.driverAckCodes.push_back(r.ccode);
                    });
                    continue;
                }
                Report("tx-complete chan=%u code=0x%08X", r.dstChan, r.ccode);
                Update([&](State &s) { s.txDone[r.dstChan].push_back(r.ccode); });
                continue;
            }
            if (r.dstChan == QZDRV_CHAN)
                DriverMessage(r);
            else
                HostMessage(r);
            // Set for a held message too, although nothing was acknowledged for it; the cost is
            // one extra interrupt.
            wrote = true;
        }
        // Transmit stands first on purpose: with the operands swapped, a true wrote would skip it
        // and leave the queue unsent.
        return Transmit() || wrote;
    }

    // Sends from the head of the queue until it is empty or the link takes no more. Returns true
    // if at least one entry left the queue.
    bool Transmit()
    {
        bool sent = false;
        while (!txq.empty()) {
            Tx &t = txq.front();
            if (!t.driver && !hostReady)
                break;
            QZWD_RXTXD req{};
            req.data = t.data.data();
            req.dataLen = (uint32_t)t.data.size();
            req.srcChan = t.driver ? QZDRV_CHAN : t.src;
            req.dstChan = t.driver ? QZDRV_CHAN : t.dst;
            req.key = nextKey++;
            uint32_t code = wdTransmit(ctl.get(), &req);
            // The entry stays at the head and the next call tries it again, under a new key
            // because this one is already used up.
            if (code == QZWD_RING_BUSY || code == QZWD_NO_TX)
                break;
            // Other failures are final: the code is recorded like a completion, so a test waiting
            // on txDone sees it, and the entry is dropped.
            if (code != 0) {
                uint32_t dst = req.dstChan;
                Update([&](State &s) { s.txDone[dst].push_back(code); });
            }
            txq.pop_front();
            sent = true;
        }
        return sent;
    }

    // Answers the messages of each overdue channel with kNxst and interrupts the host, once per
    // channel.
    void ExpireHolds()
    {
        int64_t now = NowMs();
        for (auto it = holdDeadline.begin(); it != holdDeadline.end();) {
            if (it->second > now) {
                ++it;
                continue;
            }
            uint32_t ch = it->first;
            for (Held &h : held[ch])
                Ack(h.key, kNxst);
            held[ch].clear();
            Report("hold-expired chan=%u", ch);
            Update([&](State &s) {
                s.holdExpired.push_back(ch);
                s.holding[ch] = 0;
            });
            it = holdDeadline.erase(it);
            Interrupt();
        }
    }

    // Milliseconds until the next timed job, at most 100. A hold due in 30 ms gives 30; one
    // already overdue gives 0.
    int NextTimeout()
    {
        int64_t now = NowMs(), next = now + 100;
        for (auto &h : holdDeadline)
            next = std::min(next, h.second);
        if (cfg.getTimeMs != 0 && hostReady)
            next = std::min(next, nextGetTime);
        // A negative time-out would make poll wait without limit, so an overdue job is clamped to
        // 0.
        return (int)std::max<int64_t>(0, next - now);
    }

    void RunCommands()
    {
        // The wake-up bytes go first: a command posted after the swap below leaves its byte in
        // the pipe for the next round, never one drained here with the command left behind.
        char buf[64];
        // The pipe is non-blocking, so the loop ends once it is empty.
        while (read(wake[0], buf, sizeof buf) > 0) {
        }
        // The commands are swapped out and run without the lock, because they take it themselves
        // through Update.
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> g(lock);
            now.swap(cmds);
        }
        for (auto &c : now)
            c();
    }

    // The NMI diagnostic loop: only the command word is served, until the host lets go.
    void NmiLoop()
    {
        Report("nmi");
        Update([](State &s) {
            s.nmis++;
            s.inNmiLoop = true;
        });
        hostwin_nmi_put(map.base, HOSTWIN_NMICOMM{0, 0, HOSTWIN_NMI_SIGN});
        // The loop ends on command 255, a lost bell, a reset write or stop. Each way reaches the
        // reboot below, so Run treats even a bell lost here as a fresh start.
        while (!stop) {
            HOSTWIN_NMICOMM c = hostwin_nmi_get(map.base);
            if (c.command == 255) {
                hostwin_nmi_put(map.base, HOSTWIN_NMICOMM{0, 0, 0});
                break;
            }
            // Any other non-zero command is answered by clearing the command field and putting the
            // sign back.
            if (c.command != 0)
                hostwin_nmi_put(map.base, HOSTWIN_NMICOMM{0, 4, HOSTWIN_NMI_SIGN});
            HOSTBELL_MSG m;
            int got = hostbell_recv(&bell, &m, 2);
            if (got < 0)
                break;
            // Bell messages read here do not pass through Regw, so this reset adds nothing to
            // resets or cpldWrites.
            if (got == 1 && m.kind == HOSTBELL_REGW && HOSTBELL_REGW_SPACE(m.a) == HOSTBELL_CPLD &&
                HOSTBELL_REGW_OFFSET(m.a) == kCpldMpcReset && (m.b & 2))
                break;
        }
        Update([](State &s) { s.inNmiLoop = false; });
        reboot = true; // the board restarts through its boot code
    }

    // Acts on a register write from the host. CPLD writes are recorded whether or not they have an
    // effect.
    void Regw(uint32_t space, uint32_t offset, uint32_t value)
    {
        if (space == HOSTBELL_CPLD) {
            Update([&](State &s) { s.cpldWrites.emplace_back(offset, value); });
            if (offset == kCpldMpcReset && (value & 2)) {
                Report("reset");
                Update([](State &s) { s.resets++; });
                // Only a flag: Run stops reading bell messages when it sees it and leaves the
                // serving loop.
                reboot = true;
            }
            return;
        }
        if (space == HOSTBELL_CCSR && offset == HOSTBELL_MSIIR) {
            if (value == HOSTBELL_MSIIR_DOORBELL)
                Update([](State &s) { s.doorbells++; });
            if (value == HOSTBELL_MSIIR_NMI)
                NmiLoop();
            // the doorbell: the service below looks at the ring
        }
    }

    // Called while hostbell_board_start waits for the release. It records CPLD writes but does not
    // ask for a reboot, as the board is not serving yet.
    static void RegwBeforeGo(void *ctx, uint32_t space, uint32_t offset, uint32_t value)
    {
        Impl *self = static_cast<Impl *>(ctx);
        if (space == HOSTBELL_CPLD)
            self->Update([&](State &s) { s.cpldWrites.emplace_back(offset, value); });
    }

    // Brings the board up from nothing: window first, then a new control block on it, then empty
    // queues. Messages held before the restart are forgotten without an acknowledgement. Counters
    // in State carry on across boots; only holding and readyAcked are reset.
    void Boot()
    {
        wdInitWindow(map.base);
        ctl.reset(new QZWDLE_CTL());
        wdInitCtl(ctl.get(), map.base, QZWD_BOARD, &os);
        hostReady = false;
        txq.clear();
        held.clear();
        holdDeadline.clear();
        attached.clear();
        Update([](State &s) { s.holding.clear(); });
        reboot = false;
        running = true;
        nextGetTime = NowMs() + cfg.getTimeMs;
        Update([](State &s) {
            s.boots++;
            s.readyAcked = false;
        });
        Report("boot pid=%d", (int)getpid());
        if (cfg.boardReady) {
            // Five words, 20 bytes. It is a driver entry, so it may go before the host is ready,
            // and it is sent at once rather than on the next round.
            txq.push_back(Tx{0, 0, Words({1, 1, 1, cfg.boardType, cfg.serial}), true});
            Transmit();
            Interrupt();
        }
    }

    // Each pass of the outer loop is one connection to the bell, and each pass of the inner loop
    // is one round of service.
    void Run()
    {
        while (!stop) {
            int r = hostbell_board_start(&bell, cfg.bellPath.c_str(),
                                         running ? HOSTBELL_HELLO_RUNNING : 0, 200, RegwBeforeGo,
                                         this);
            if (r != 0) {
                // (no host's bell yet: tried again; a time-out has waited already, another
                // failure waits 50 ms so that the loop does not spin)
                if (r != -ETIMEDOUT)
                    usleep(50000);
                continue;
            }
            Boot();
            while (!stop && !reboot) {
                pollfd p[2] = {{hostbell_fd(&bell), hostbell_events(&bell), 0},
                               {wake[0], POLLIN, 0}};
                poll(p, 2, NextTimeout());
                (void)hostbell_flush(&bell); // interrupts the socket could not take at once
                if (p[1].revents & POLLIN)
                    RunCommands();
                bool gone = false;
                // At most 1024 messages a round, so a busy bell cannot starve commands, holds and
                // the link.
                for (int i = 0; i < 1024 && !reboot; i++) {
                    HOSTBELL_MSG m;
                    int got = hostbell_recv(&bell, &m, 0);
                    if (got < 0) {
                        gone = true;
                        break;
                    }
                    if (got == 0)
                        break;
                    if (m.kind == HOSTBELL_REGW)
                        Regw(HOSTBELL_REGW_SPACE(m.a), HOSTBELL_REGW_OFFSET(m.a), m.b);
                }
                if (gone) {
                    Report("bell-lost");
                    break; // connect again, saying it was running
                }
                // Unlike a lost bell, which keeps running set, a reset makes the next connection
                // announce itself as not running.
                if (reboot) {
                    running = false; // a reset: it comes back fresh
                    break;
                }
                ExpireHolds();
                if (cfg.getTimeMs != 0 && hostReady && NowMs() >= nextGetTime) {
                    txq.push_back(Tx{0, 0, Words({2}), true});
                    nextGetTime = NowMs() + cfg.getTimeMs;
                }
                // One interrupt covers everything the round wrote.
                if (Service())
                    Interrupt();
            }
            hostbell_close(&bell);
        }
    }
};

BoardSim::BoardSim() : impl_(new Impl) {}

// The thread has to be joined before the window is unmapped, since it works in that memory.
BoardSim::~BoardSim()
{
    Stop();
    hostwin_unmap(&impl_->map);
    delete impl_;
}

// Sets up everything the thread uses before creating it; these fields are not locked. On failure
// it returns false with the reason in err, and no thread runs.
bool BoardSim::Start(const Config &config, std::string *err)
{
    Impl *p = impl_;
    p->cfg = config;
    hostbell_init(&p->bell);
    p->os.osctx = p;
    p->os.osapiCreateMutex = BoardMutex;
    p->os.osapiLockMutex = BoardLock;
    p->os.osapiUnlockMutex = BoardUnlock;
    p->os.osapiDestroyMutex = BoardDestroy;
    p->os.osapiCopyToIO = BoardCopy;
    int r = hostwin_map(&p->map, config.windowPath.c_str(), 1);
    if (r != 0) {
        *err = config.windowPath + ": " + strerror(-r);
        return false;
    }
    // Non-blocking at both ends: RunCommands can drain until empty, and a writer does not stall on
    // a full pipe.
    if (pipe2(p->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *err = "pipe";
        return false;
    }
    p->thread = std::thread(&Impl::Run, p);
    return true;
}

// Does nothing when no thread is running, so the destructor may call it after an explicit Stop.
// The pipe is closed after the join, when the thread no longer polls it.
void BoardSim::Stop()
{
    Impl *p = impl_;
    if (!p->thread.joinable())
        return;
    p->stop = true;
    char b = 'x';
    (void)!write(p->wake[1], &b, 1);
    p->thread.join();
    hostbell_close(&p->bell);
    close(p->wake[0]);
    close(p->wake[1]);
}

// The command is queued before the byte is written, so the thread finds it when it wakes. If the
// pipe is full, the bytes already in it do the waking. Closures run after the caller has returned
// and must own their arguments.
static void Post(BoardSim::Impl *p, std::function<void()> f)
{
    {
        std::lock_guard<std::mutex> g(p->lock);
        p->cmds.push_back(std::move(f));
    }
    char b = 'c';
    (void)!write(p->wake[1], &b, 1);
}

void BoardSim::SendToHost(uint32_t srcChan, uint32_t dstChan, const std::vector<uint8_t> &payload)
{
    Impl *p = impl_;
    Post(p, [p, srcChan, dstChan, payload] {
        p->txq.push_back(Impl::Tx{srcChan, dstChan, payload, false});
        // If the message cannot go yet, it stays queued and a later Service sends it.
        if (p->Transmit())
            p->Interrupt();
    });
}

// Goes out even before the host has answered, unless an ordinary message is waiting ahead of it.
void BoardSim::SendDriverMessage(const std::vector<uint8_t> &payload)
{
    Impl *p = impl_;
    Post(p, [p, payload] {
        p->txq.push_back(Impl::Tx{0, 0, payload, true});
        if (p->Transmit())
            p->Interrupt();
    });
}

void BoardSim::Attach(uint32_t channel)
{
    Impl *p = impl_;
    Post(p, [p, channel] {
        p->AttachNow(channel);
        p->Transmit();
        // Unconditional, because attaching may have written acknowledgements even when nothing was
        // transmitted.
        p->Interrupt();
    });
}

// Later messages for the channel are held again, unless it is also an echo or sink channel.
void BoardSim::Detach(uint32_t channel)
{
    Impl *p = impl_;
    Post(p, [p, channel] { p->attached.erase(channel); });
}

// The predicate runs with the lock held, so it must not call Snapshot or WaitFor. It is tested
// before any waiting; false means the time ran out.
bool BoardSim::WaitFor(const std::function<bool(const State &)> &pred, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(impl_->lock);
    return impl_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                              [&] { return pred(impl_->state); });
}

// Returns a copy, so the caller can look at it while the board goes on.
State BoardSim::Snapshot()
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->state;
}

} // namespace boardsim
