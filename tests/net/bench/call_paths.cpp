// The two call paths over one driver: readers push the indications of both boards into one
// queue; the loop answers each (board 2: ACM and ANM to an IAM, RLC to a REL; board 1: REL to
// the answer, the circuit's next IAM to the release confirm).
#include "call_paths.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "calls_msg.h"
#include "direct_isup.h"
#include "qzchan/qzchan.h"
#include "ss7/ss_hframe_host.h"
#include "vxa/vxa.h"

namespace callbench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint8_t kIsupChannel = 20;
// These are compared with Ind::event, which on the direct path is the first octet of the frame's
// content.
constexpr uint8_t kBndCfm = 8, kConCfm = 13, kConInd = 14, kRelCfm = 93, kRelInd = 94;
constexpr uint8_t kNormalClearing = 16;
const char *const kCalled = "2002000";

// One indication, reduced to what Drive needs to answer it. The board is the array index: 0 for
// board 1, 1 for board 2.
struct Ind {
    int board;
    uint8_t event;
    uint32_t suInstId, spInstId, circuit;
};

// Both readers put, only Drive takes, so waking one waiter per indication is enough. The order of
// one board's indications is kept; the two boards' interleave as their readers get the lock.
class Queue {
public:
    void Put(const Ind &i)
    {
        std::lock_guard<std::mutex> g(lock_);
        q_.push_back(i);
        cv_.notify_one();
    }
    // Waits at most ms for an indication and returns false, leaving *i untouched, if none came.
    // The predicate is tested under the lock, so an indication put before the wait is not missed.
    bool Take(Ind *i, int ms)
    {
        std::unique_lock<std::mutex> g(lock_);
        if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return !q_.empty(); }))
            return false;
        *i = q_.front();
        q_.pop_front();
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<Ind> q_;
};

// What a path does: the five requests, by board (0: board 1, 1: board 2).
class Driver {
public:
    virtual ~Driver() = default;
    virtual bool Iam(uint32_t suInst, uint32_t cir) = 0;
    virtual bool AcmAnm(uint32_t spInst, uint32_t cir) = 0;
    virtual bool Rel(uint32_t suInst, uint32_t spInst, uint32_t cir) = 0;
    virtual bool Rlc(int board, uint32_t suInst, uint32_t spInst, uint32_t cir) = 0;
    // Lives in the base class, so it outlasts the readers: the derived destructors join them
    // before the base members go.
    Queue q;
    // Atomic because the destructor sets it on the caller's thread while both readers poll it.
    std::atomic<bool> stop{false};
};

class DirectDriver : public Driver {
public:
    // On failure the other board's reader may already be running; the destructor stops and joins
    // it, so the caller just drops the driver.
    bool Open(const std::string s[2], unsigned host, std::string *err)
    {
        for (int b = 0; b < 2; b++) {
            if (qzchan::File::OpenChannel(s[b], host, &f_[b]) != qzchan::kSuccess) {
                *err = "channel file of " + s[b] + " does not open";
                return false;
            }
            // b is captured by value, as the loop goes on to change it while the thread runs.
            readers_[b] = std::thread([this, b] {
                while (!stop) {
                    qzchan::Packet p;
                    if (f_[b]->ReceivePacket(&p, 200) != qzchan::kSuccess)
                        continue;
                    direct::IsupInd ind;
                    direct::Bytes d;
                    // Content that cannot be unpacked as an ISUP indication is dropped without a
                    // word.
                    if (ss7hf::Content(p.payload, &d) && direct::IsupReadInd(d, &ind))
                        q.Put({b, ind.event, ind.ids.suInstId, ind.ids.spInstId, ind.ids.circuit});
                }
            });
            // Sent once the reader runs; the confirm arrives through the queue, where Drive waits
            // for it.
            if (!Send(b, direct::IsupBindReq(0, 0))) {
                *err = "bind request not sent";
                return false;
            }
        }
        return true;
    }
    // The readers use f_, q and stop, so they are joined before any member is destroyed. A board
    // that Open never reached has no joinable thread.
    ~DirectDriver() override
    {
        stop = true;
        for (std::thread &t : readers_)
            if (t.joinable())
                t.join();
    }
    // A new call has no spInstId yet, so 0 is passed; su is the number Drive gave the call.
    bool Iam(uint32_t su, uint32_t cir) override
    {
        direct::Bytes d;
        return direct::IsupConReq({0, su, 0, cir}, kCalled, &d) && Send(0, d);
    }
    bool AcmAnm(uint32_t sp, uint32_t cir) override
    {
        direct::Bytes a, n;
        direct::CallIds ids{0, 0, sp, cir};
        // The && chain keeps the ACM ahead of the ANM and sends no ANM when the ACM failed.
        return direct::IsupAcmReq(ids, &a) && Send(1, a) && direct::IsupConRsp(ids, &n) && Send(1, n);
    }
    bool Rel(uint32_t su, uint32_t sp, uint32_t cir) override
    {
        direct::Bytes d;
        return direct::IsupRelReq({0, su, sp, cir}, kNormalClearing, &d) && Send(0, d);
    }
    bool Rlc(int b, uint32_t su, uint32_t sp, uint32_t cir) override
    {
        direct::Bytes d;
        return direct::IsupRelRsp({0, su, sp, cir}, &d) && Send(b, d);
    }

private:
    // (written again while the board's ring is full, as the framework does)
    bool Send(int b, const direct::Bytes &content)
    {
        // Framed once; each retry writes the same octets.
        direct::Bytes f = ss7hf::Frame(content, 128);
        auto until = Clock::now() + std::chrono::seconds(10);
        // The pauses run 1, 2, 4, 8, 16, then 20 ms. Meanwhile Drive is held up here, but the
        // readers go on queueing.
        for (int pause = 1;; pause = std::min(pause * 2, 20)) {
            qzchan::Status st = f_[b]->SendPacket(kIsupChannel, f.data(), f.size(), 0, 10000);
            if (st != 0x80000011u || Clock::now() >= until)
                return st == qzchan::kSuccess;
            // (the channel's ring is full: tried again after a pause that grows to 20 ms, as long
            // as 10 s; the ring tells no one when it has room)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
    }
    std::unique_ptr<qzchan::File> f_[2];
    std::thread readers_[2];
};

// Open sends no bind request here, yet Drive still waits for two bind confirms, which have to come
// out of IsupRetrieve.
class CallctlDriver : public Driver {
public:
    bool Open(const std::string s[2], unsigned host, std::string *err)
    {
        for (int b = 0; b < 2; b++) {
            vxa::OpenArgs a;
            a.hostChannel = static_cast<uint16_t>(host);
            if (vxa::OpenSocket(s[b], a, &ctx_[b], err) != 0)
                return false;
            uint32_t ctx = ctx_[b];
            readers_[b] = std::thread([this, b, ctx] {
                pollfd p{vxa::Descriptor(ctx), POLLIN, 0};
                while (!stop) {
                    // A timeout (0) and an error (-1) both lead back to the stop check, at most
                    // 200 ms apart while nothing arrives.
                    if (poll(&p, 1, 200) <= 0)
                        continue;
                    qzcalls::IsupInd ind;
                    uint32_t r;
                    // One wake-up may stand for several indications, so the context is read until
                    // 0x240001. 0x240004 ends this board's reader for good; other non-zero results
                    // are skipped.
                    while ((r = qzcalls::IsupRetrieve(ctx, &ind)) != 0x240001) {
                        if (r == 0)
                            q.Put({b, ind.event, ind.ids.suInstId, ind.ids.spInstId, ind.ids.circuit});
                        else if (r == 0x240004)
                            return;
                    }
                }
            });
        }
        return true;
    }
    ~CallctlDriver() override
    {
        stop = true;
        for (int b = 0; b < 2; b++) {
            // Joined before the close, since the reader still polls the descriptor and retrieves
            // from the context. A context of 0 was never opened.
            if (readers_[b].joinable())
                readers_[b].join();
            if (ctx_[b] != 0)
                vxa::Close(ctx_[b]);
        }
    }
    bool Iam(uint32_t su, uint32_t cir) override
    {
        return qzcalls::IsupConReq(ctx_[0], {0, su, 0, cir}, kCalled) == 0;
    }
    bool AcmAnm(uint32_t sp, uint32_t cir) override
    {
        qzcalls::CallIds ids{0, 0, sp, cir};
        return qzcalls::IsupAcmReq(ctx_[1], ids) == 0 && qzcalls::IsupConRsp(ctx_[1], ids) == 0;
    }
    bool Rel(uint32_t su, uint32_t sp, uint32_t cir) override
    {
        return qzcalls::IsupRelReq(ctx_[0], {0, su, sp, cir}, kNormalClearing) == 0;
    }
    bool Rlc(int b, uint32_t su, uint32_t sp, uint32_t cir) override
    {
        return qzcalls::IsupRelRsp(ctx_[b], {0, su, sp, cir}) == 0;
    }

    // what vxa counted on both contexts so far
    void Counts(Run *r)
    {
        // Adds to what *r holds, and needs the contexts still open. A context whose command fails
        // adds nothing.
        for (uint32_t ctx : ctx_) {
            VxaIsupStats st{};
            DispCmdBlock b{};
            b.command = VXA_ISUP_STATS;
            b.context = ctx;
            b.size1 = sizeof st;
            b.buffer1 = &st;
            b.service = VXA_SVC_ISUP;
            if (dispSendCommand(&b) == 0) {
                r->busy += st.busy;
                r->failed += st.errors;
            }
        }
    }

private:
    uint32_t ctx_[2] = {0, 0};
    std::thread readers_[2];
};

Run Drive(Driver &d, int calls, const std::vector<uint32_t> &circuits)
{
    Run r;
    int binds = 0;
    Ind i;
    // Other events taken before the second confirm are discarded.
    while (binds < 2 && d.q.Take(&i, 10000))
        binds += i.event == kBndCfm;
    if (binds < 2) {
        r.error = "no bind confirm";
        return r;
    }
    // Started after the binds, so opening and binding do not count in the calls' time.
    auto t0 = Clock::now();
    int placed = 0;
    uint32_t seq = 0;
    // The first call on each circuit. With 3 calls over circuits 1 and 2, instances 1 and 2 start
    // here and instance 3 follows the first release confirm. An IAM that is not sent uses up its
    // number but is not counted as placed.
    for (uint32_t c : circuits)
        if (placed < calls && d.Iam(++seq, c))
            placed++;
    // Compared with placed, not calls, so only calls really sent are waited for; with no circuits
    // the loop is skipped and completed stays 0.
    while (r.completed < placed) {
        // The 10 s start anew with each indication, whichever call it belongs to.
        if (!d.q.Take(&i, 10000)) {
            r.error = "a call step not answered in 10 s";
            break;
        }
        // Stays true for events without a branch below, which are thereby ignored.
        bool ok = true;
        if (i.board == 1 && i.event == kConInd)
            ok = d.AcmAnm(i.spInstId, i.circuit);
        else if (i.board == 1 && i.event == kRelInd)
            ok = d.Rlc(1, i.suInstId, i.spInstId, i.circuit);
        else if (i.board == 0 && i.event == kConCfm)
            ok = d.Rel(i.suInstId, i.spInstId, i.circuit);
        else if (i.board == 0 && i.event == kRelInd)
            ok = d.Rlc(0, i.suInstId, i.spInstId, i.circuit); // released by the network
        else if (i.board == 0 && i.event == kRelCfm) {
            r.completed++;
            // Reusing the circuit only after its release confirm keeps it to one call at a time.
            if (placed < calls && d.Iam(++seq, i.circuit))
                placed++;
        }
        if (!ok) {
            r.error = "a request was not sent";
            break;
        }
    }
    // Also reached after a break, so a timed-out run includes its last 10 s of waiting.
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r;
}

} // namespace

Run Calls(Path path, const std::string &socket1, const std::string &socket2, unsigned hostChannel,
          int calls, const std::vector<uint32_t> &circuits)
{
    const std::string s[2] = {socket1, socket2};
    Run r;
    if (path == kDirect) {
        DirectDriver d;
        if (!d.Open(s, hostChannel, &r.error))
            return r;
        return Drive(d, calls, circuits);
    }
    CallctlDriver d;
    if (!d.Open(s, hostChannel, &r.error))
        return r;
    r = Drive(d, calls, circuits);
    // Comes after the assignment, which replaces the whole Run, and before d is destroyed, which
    // closes the contexts. The direct path leaves busy and failed at 0.
    d.Counts(&r);
    return r;
}

} // namespace callbench
