// One reader thread per board's TUP channel feeds one queue; the main loop answers what arrives
// and starts a call on each free circuit until the count is placed.
#include "calls_tup.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <thread>

#include "calls_inbox.h"
#include "qzchan/qzchan.h"
#include "qztup_calls.h"
#include "ss7/ss_hframe_host.h"

namespace qzcalls {

namespace {

using Clock = std::chrono::steady_clock;
using qztup::Bytes;

// The board is an index, 0 for the calling side and 1 for the called one. The unit has already
// passed the reader's length check, so it is decoded without another.
struct Arrival {
    int board;
    Bytes unit;
};

// Lives in calls_ from Place until End or a give-way. The deadline serves twice, first for the
// answer and then for the release; releaseAt means something only once answered is set.
struct Call {
    int board = 0;            // the calling board
    uint32_t cir = 0;
    uint32_t spInst = 0;      // the calling board's instance
    Clock::time_point started, deadline, releaseAt;
    bool answered = false, releasing = false;
};

class TupRun {
public:
    TupRun(const TupOptions &o, const std::function<void(const std::string &)> &out) : o_(o), out_(out) {}
    // The readers use file_, inbox_ and stop_ through this object, so they must be joined before
    // any member goes. Each looks at stop_ between receives, whose timeout is 200.
    ~TupRun()
    {
        stop_ = true;
        for (std::thread &t : readers_)
            if (t.joinable())
                t.join();
    }

    TupResult Run()
    {
        if (!Open())
            return r_;
        Clock::time_point t0 = Clock::now();
        for (int b = 0; b < 2; b++) { /* every circuit a board calls on is free at the start */
            for (uint32_t c : o_.circuits)
                if (Calls(b, c))
                    free_[b].push_back(c);
        }
        int wanted = o_.calls;
        // After the last call is placed the loop goes on until calls_ is empty. A call that gives
        // way lowers placed, which makes the loop place another.
        while (r_.placed < wanted || !calls_.empty()) {
            // Board 0 fills its circuits first. With three calls both ways on circuits 1 to 4,
            // board 0 takes 1 and 3, and board 1 takes 2.
            for (int b = 0; b < 2 && r_.placed < wanted; b++)
                while (!free_[b].empty() && r_.placed < wanted)
                    Place(b);
            Arrival a;
            // The wait is cut at 50 ms so that Timers runs even when nothing arrives.
            Clock::time_point next = Clock::now() + std::chrono::milliseconds(50);
            if (inbox_.Take(&a, next))
                Handle(a);
            Timers();
            // A circuit is either in free_ or in use by a call, so all being empty means that none
            // was given that a board may call on.
            if (free_[0].empty() && free_[1].empty() && calls_.empty() && r_.placed < wanted)
                break; /* no circuit to call on */
        }
        r_.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        return r_;
    }

private:
    // One way, board 0 calls on every circuit and board 1 on none. Both ways, circuit 5 belongs to
    // board 0 and circuit 6 to board 1, so the two never call on the same one.
    bool Calls(int b, uint32_t c) const
    {
        if (!o_.bothWays)
            return b == 0;
        return b == 0 ? c % 2 == 1 : c % 2 == 0;
    }

    // The order matters: both channels are open before a reader starts, and the readers run before
    // the binds go out, so the confirms have somewhere to land. On false, r_.error says why.
    bool Open()
    {
        const std::string dirs[2] = {o_.from, o_.to};
        for (int b = 0; b < 2; b++) {
            qzchan::Status st =
                qzchan::File::OpenChannel(dirs[b] + "/qzdriver.sock", o_.channel, &file_[b], o_.timeoutMs);
            if (st != qzchan::kSuccess) {
                char t[160];
                snprintf(t, sizeof t, "cannot open TUP host channel %u of %s: status 0x%08X", o_.channel,
                         dirs[b].c_str(), st);
                r_.error = t;
                return false;
            }
        }
        for (int b = 0; b < 2; b++) {
            qzchan::File *f = file_[b].get();
            readers_.emplace_back([this, f, b] {
                while (!stop_) {
                    qzchan::Packet p;
                    qzchan::Status st = f->ReceivePacket(&p, 200);
                    if (st == qzchan::kTimeout)
                        continue;
                    // Any status but a timeout ends this reader; calls waiting for its board then
                    // run into their deadlines.
                    if (st != qzchan::kSuccess)
                        return;
                    Bytes d;
                    if (ss7hf::Content(p.payload, &d) && d.size() == TUP_MDU_WIRE_LEN)
                        inbox_.Put({b, std::move(d)});
                }
            });
        }
        // both applications bound (a bound SAP confirms at once)
        for (int b = 0; b < 2; b++)
            Send(b, qztup::SduRequest(TUP_PRIM_BNDREQ, 0, 0, 0, 0), "bind");
        bool bound[2] = {false, false};
        // One time limit covers both confirms. Other units that arrive meanwhile are taken off the
        // queue and dropped.
        Clock::time_point until = Clock::now() + std::chrono::milliseconds(o_.timeoutMs);
        while (!(bound[0] && bound[1])) {
            Arrival a;
            if (!inbox_.Take(&a, until)) {
                r_.error = "no bind confirm from the TUP layer";
                return false;
            }
            TupSduFields f{};
            tupSduDecode(a.unit.data(), &f);
            bound[a.board] = bound[a.board] || f.evntType == TUP_PRIM_BNDCFM;
        }
        return true;
    }

    // A failed send is only reported, not returned; a call whose request was lost ends through its
    // deadline in Timers.
    void Send(int b, const Bytes &unit, const char *what)
    {
        Bytes f = ss7hf::Frame(unit);
        if (file_[b]->SendPacket(29, f.data(), f.size(), 0, o_.timeoutMs) != qzchan::kSuccess)
            Say("board %d: %s cannot be sent", b + 1, what);
    }

    // The format must take one int and then one string; text beyond 159 characters is cut.
    void Say(const char *fmt, int a, const char *s)
    {
        char t[160];
        snprintf(t, sizeof t, fmt, a, s);
        out_(t);
    }

    // The caller must have checked that free_[b] is not empty, since front() on an empty deque is
    // undefined.
    void Place(int b)
    {
        uint32_t c = free_[b].front();
        free_[b].pop_front();
        qztup::CallOptions opt;
        // Taken before placed goes up, so the first call is an IAM and the second an IAI.
        bool iai = r_.placed % 2 == 1;
        if (iai) {
            opt.cgpn = b == 0 ? "1001000" : "2002000";
            r_.iai++;
        }
        Call k;
        k.board = b;
        k.cir = c;
        k.started = Clock::now();
        k.deadline = k.started + std::chrono::milliseconds(o_.timeoutMs);
        calls_[Key(b, c)] = k;
        r_.placed++;
        Send(b, qztup::ConnectRequest(c, c, o_.called, opt), "connect request");
        if (o_.verbose) {
            char t[96];
            snprintf(t, sizeof t, "tup call %d circuit %u from board %d%s", r_.placed, c, b + 1, iai ? " (IAI)" : "");
            out_(t);
        }
    }

    // The board sits above the 32 circuit bits, so calls of both boards on circuit 5 stay apart: 5
    // for board 0, 0x100000005 for board 1.
    static uint64_t Key(int b, uint32_t c) { return static_cast<uint64_t>(b) << 32 | c; }

    // The entry is erased last, because its board and circuit are still needed; the iterator is
    // dead afterwards. The circuit joins the back of the queue.
    void End(std::map<uint64_t, Call>::iterator it, bool ok, const char *why)
    {
        Call &k = it->second;
        if (ok) {
            r_.completed++;
        } else {
            r_.failed++;
            char t[96];
            snprintf(t, sizeof t, "tup call on circuit %u from board %d failed: %s", k.cir, k.board + 1, why);
            out_(t);
        }
        free_[k.board].push_back(k.cir);
        calls_.erase(it);
    }

    void Handle(const Arrival &a)
    {
        TupSduFields f{};
        tupSduDecode(a.unit.data(), &f);
        int b = a.board;
        // Equals end() on the called board, which keeps no Call, and for indications that come
        // after the call has ended; the cases below check for it.
        auto mine = calls_.find(Key(b, f.circId));     // a call this board placed
        switch (f.evntType) {
        case 14: { /* connect indication: ACM, then ANC and ANN by turns */
            Send(b, qztup::AcmRequest(f.spInstId, f.circId), "ACM");
            bool anc = (answers_++ % 2) == 0;
            (anc ? r_.anc : r_.ann)++;
            Send(b, qztup::AnswerRequest(f.spInstId, f.circId, anc ? 1 : 0), "answer");
            break;
        }
        case 13: /* answered: held, then CLF */
            if (mine != calls_.end()) {
                mine->second.answered = true;
                // Learned only from this confirm and needed later to address the release request.
                mine->second.spInst = f.spInstId;
                r_.setUpMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - mine->second.started).count());
                // With a hold of 0 the call is released in the same pass, as Timers runs right
                // after Handle.
                mine->second.releaseAt = Clock::now() + std::chrono::milliseconds(o_.holdMs);
            }
            break;
        case 94: /* release indication: RLG */
            // Sent without looking at mine, since the called board has no record of the call it is
            // releasing.
            Send(b, qztup::SduRequest(TUP_PRIM_RELRSP, 0, f.spInstId, f.circId), "release response");
            break;
        case 93: /* RLG: the call is done */
            if (mine != calls_.end())
                End(mine, true, "");
            break;
        case TUP_PRIM_STAIND:
            // End is not used here, so the call counts as neither completed nor failed.
            if (f.subType == 147 && mine != calls_.end()) { /* gave way to the other's call */
                r_.gaveWay++;
                calls_.erase(mine);
                r_.placed--; /* placed again when the circuit is free */
                free_[b].push_back(f.circId);
            } else if ((f.subType == TUP_ST_ERROR || (f.subType >= 129 && f.subType <= 146)) && mine != calls_.end()) {
                End(mine, false, f.subType == TUP_ST_ERROR ? "error indication" : "unsuccessful");
            }
            break;
        default:
            break;
        }
    }

    void Timers()
    {
        Clock::time_point now = Clock::now();
        for (auto it = calls_.begin(); it != calls_.end();) {
            // Taken before the body because End may erase the current entry; erasing from a map
            // leaves other iterators valid.
            auto next = std::next(it);
            Call &k = it->second;
            if (k.answered && !k.releasing && now >= k.releaseAt) {
                k.releasing = true;
                // The release gets a full timeout of its own, not what the answer left over.
                k.deadline = now + std::chrono::milliseconds(o_.timeoutMs);
                Send(k.board, qztup::SduRequest(TUP_PRIM_RELREQ, 0, k.spInst, k.cir), "release request");
            } else if (now >= k.deadline) {
                End(it, false, k.answered ? "no release guard" : "not answered");
            }
            it = next;
        }
    }

    TupOptions o_;
    std::function<void(const std::string &)> out_;
    TupResult r_;
    std::unique_ptr<qzchan::File> file_[2];
    std::vector<std::thread> readers_;
    std::atomic<bool> stop_{false};
    // The readers hand units over here; calls_, free_ and r_ are touched only by the thread in Run
    // and so need no lock.
    Inbox<Arrival> inbox_;
    std::deque<uint32_t> free_[2];
    std::map<uint64_t, Call> calls_;
    unsigned answers_ = 0;
};

} // namespace

// Blocks until the run is over and calls out only on the caller's thread. The readers are joined
// before it returns.
TupResult RunTup(const TupOptions &o, const std::function<void(const std::string &)> &out)
{
    TupRun r(o, out);
    return r.Run();
}

} // namespace qzcalls
