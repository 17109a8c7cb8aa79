// The call and unit-data engine of qzcalls: one reader thread per board's ISUP and SCCP framework
// context (waiting on its descriptor, retrieving through callctl or connctl) feeds one queue; the main loop answers what arrives, starts calls at the rate asked and fails what
// waits too long.
#include "calls_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <poll.h>
#include <thread>
#include <vector>

#include "calls_inbox.h"
#include "calls_msg.h"
#include "vxa/vxa.h"

namespace qzcalls {

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kNoMsg = 0x240001, kRetrieveFailed = 0x240004;
constexpr uint8_t kNormalClearing = 16;

// The values of Board also index the two-element arrays of Engine, and the log lines print them
// plus one.
enum Layer { kIsup, kSccp };
enum Board { kFrom, kTo };

// One indication on its way from a reader to the main loop. Only the member that matches layer is
// filled; the other keeps its defaults.
struct Arrival {
    Board board;
    Layer layer;
    SccpInd sccp;    // SCCP
    IsupInd isup;    // ISUP
    uint32_t error = 0; // an indication the retrieve could not decode
};

using Inbox = qzcalls::Inbox<Arrival>;

// A call in progress, seen from both ends. It lives in calls_ from Place until Finish, which
// destroys it.
struct Call {
    uint32_t number = 0, circuit = 0;
    // Both are 0 until the layers name them: toInst comes with the connect indication at the far
    // end, fromInst with the connect confirm at the near end.
    uint32_t fromInst = 0, toInst = 0; // the layers' instance ids at each end
    int step = 0;  // 1 IAM sent, 2 answered at the far end, 3 connected, 4 REL sent
    bool farReleased = false;
    int farCause = -1; // the cause of the far end's release indication
    // due is the single deadline of the current step. While holding is set it means the end of the
    // hold, which starts the release; otherwise passing it fails the call.
    Clock::time_point started, connected, due;
    bool holding = false;
};

// A unit datum under way. The entry goes when its answer arrives or its time runs out, and
// delivered tells which half of the round trip was missing.
struct Udt {
    Clock::time_point sent;
    bool delivered = false, answered = false;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs the traffic in three stages: Open makes the contexts and starts four readers, Bind waits
// for the confirms, and Traffic loops until all is done. The readers touch only their own context,
// inbox_ and stop_. Calls, circuits, unit data and the result belong to the thread that called
// Run, which is why they need no lock; a reader must not change them directly.
class Engine {
public:
    Engine(const Options &o, const std::function<void(const std::string &)> &out) : o_(o), out_(out) {}

    // The order matters: readers use the contexts, so they are told to stop and joined before a
    // context is closed. It also serves a run that failed in Open, where threads may not have
    // started and contexts may still be 0.
    ~Engine()
    {
        stop_ = true;
        for (int b = 0; b < 2; b++) {
            for (std::thread *t : {&isupReader_[b], &sccpReader_[b]})
                if (t->joinable())
                    t->join();
            for (uint32_t c : {ctx_[b], sccpCtx_[b]})
                if (c != 0)
                    vxa::Close(c);
        }
    }

    Result Run()
    {
        if (!Open())
            return r_;
        // Taken before the bind, so the reported seconds and the length of a timed run include the
        // wait for the confirms.
        start_ = Clock::now();
        if (!Bind())
            return r_;
        Traffic();
        r_.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        return r_;
    }

private:
    // Formats into 256 bytes; a longer line is cut, not overrun. The format attribute counts this
    // as the first argument, hence 2 and 3.
    void Say(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char t[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(t, sizeof t, fmt, ap);
        va_end(ap);
        out_(t);
    }

    // Opens all four contexts before it starts any reader, so a failure on the way leaves only
    // contexts for the destructor to close.
    bool Open()
    {
        const std::string dirs[2] = {o_.from, o_.to};
        for (int b = 0; b < 2; b++) {
            // the ISUP and SCCP contexts: opening one binds its user SAP
            vxa::OpenArgs a;
            a.hostChannel = static_cast<uint16_t>(o_.isupChannel);
            a.suId = a.spId = o_.isupSap;
            std::string why;
            if (vxa::OpenSocket(dirs[b] + "/qzdriver.sock", a, &ctx_[b], &why) != 0) {
                r_.error = "ISUP of " + dirs[b] + ": " + why;
                return false;
            }
            vxa::OpenArgs s;
            s.service = VXA_SVC_SCCP;
            s.hostChannel = static_cast<uint16_t>(o_.sccpChannel);
            s.suId = s.spId = o_.sccpSap;
            s.ssn = o_.ssn;
            if (vxa::OpenSocket(dirs[b] + "/qzdriver.sock", s, &sccpCtx_[b], &why) != 0) {
                r_.error = "SCCP of " + dirs[b] + ": " + why;
                return false;
            }
        }
        for (int i = 0; i < 2; i++) {
            Board b = static_cast<Board>(i);
            uint32_t ctx = ctx_[i];
            isupReader_[i] = std::thread([this, ctx, b] {
                pollfd p{vxa::Descriptor(ctx), POLLIN, 0};
                while (!stop_) {
                    // The 200 ms limit is how long an idle reader may take to notice stop_.
                    if (poll(&p, 1, 200) <= 0)
                        continue;
                    // One wake-up can stand for several indications, so the reader empties the
                    // context before it polls again.
                    for (;;) {
                        Arrival a{b, kIsup, {}, {}, 0};
                        uint32_t r = IsupRetrieve(ctx, &a.isup);
                        if (r == kNoMsg)
                            break;
                        // Other errors are queued as well, so that the main loop can report them
                        // with the event.
                        a.error = r;
                        inbox_.Put(std::move(a));
                        if (r == kRetrieveFailed)
                            return; // the context has gone
                    }
                }
            });
            uint32_t sctx = sccpCtx_[i];
            sccpReader_[i] = std::thread([this, sctx, b] {
                pollfd p{vxa::Descriptor(sctx), POLLIN, 0};
                while (!stop_) {
                    if (poll(&p, 1, 200) <= 0)
                        continue;
                    for (;;) {
                        Arrival a{b, kSccp, {}, {}, 0};
                        uint32_t r = SccpRetrieve(sctx, &a.sccp);
                        // Here an empty context is a result of 0 with event 0, unlike the ISUP
                        // retrieve, which has a result code for it.
                        if (r == 0 && a.sccp.event == 0)
                            break; // nothing more waits
                        if (r == VXA_E_CLOSED)
                            return; // the context has gone
                        if (r == kSccpCongAcked)
                            continue; // acknowledged: the layer's own flow control
                        a.error = r;
                        inbox_.Put(std::move(a));
                    }
                }
            });
        }
        return true;
    }

    // Both layers of both boards bound; false (with the error) when a confirm does not come.
    bool Bind()
    {
        int want = 4; // ISUP and SCCP of both boards (each bind request went when its context opened)
        // One deadline covers all the confirms together; it does not start again with each one.
        // Other arrivals taken meanwhile are dropped.
        auto until = Clock::now() + std::chrono::milliseconds(o_.timeoutMs);
        int got = 0;
        Arrival a;
        while (got < want && inbox_.Take(&a, until)) {
            if (a.layer == kIsup && a.error == 0 && a.isup.event == kIsupBndCfm) {
                if (o_.verbose)
                    Say("board %d: ISUP bind confirm", a.board + 1);
                got++;
            } else if (a.layer == kSccp && a.error == 0 && a.sccp.event == kSccpBndCfm) {
                if (o_.verbose)
                    Say("board %d: SCCP bind confirm", a.board + 1);
                got++;
            }
        }
        if (got < want) {
            r_.error = "bind confirms: " + std::to_string(got) + " of " + std::to_string(want);
            return false;
        }
        return true;
    }

    Call *ByNumber(uint32_t n)
    {
        auto it = calls_.find(n);
        return it == calls_.end() ? nullptr : &it->second;
    }
    // Goes through busy_ to the call number, so a circuit whose call has finished finds nothing.
    Call *ByCircuit(uint32_t cir)
    {
        auto it = busy_.find(cir);
        return it == busy_.end() ? nullptr : ByNumber(it->second);
    }

    // Ends a call either way: counts it, settles its circuit and removes it. The reference c is
    // dead afterwards, so callers must not touch the call again.
    void Finish(Call &c, bool ok, const char *why)
    {
        if (ok) {
            r_.completed++;
            if (o_.verbose)
                Say("call %u circuit %u: answered in %.1f ms, released in %.1f ms", c.number,
                    c.circuit, Ms(c.connected - c.started), Ms(Clock::now() - c.connected));
        } else {
            r_.failed++;
            Say("call %u circuit %u: failed (%s)", c.number, c.circuit, why);
        }
        busy_.erase(c.circuit);
        // Released circuits go to the back and Place takes from the front, so use rotates over the
        // circuits. With 8 circuits, 8 failed calls leave none to call on, and Traffic then stops.
        if (ok)
            free_.push_back(c.circuit);
        else
            retired_++; // a circuit in doubt is not used again in this run
        // Last, because it destroys c, whose circuit and number are read above.
        calls_.erase(c.number);
    }

    // Starts the release from the calling end, after the hold or straight after the answer. The
    // deadline is set afresh, so the release gets a full timeout of its own. If the request fails,
    // the call is finished here and c is gone on return.
    void Release(Call &c)
    {
        CallIds ids{o_.isupSap, c.number, c.fromInst, c.circuit};
        c.step = 4;
        c.holding = false;
        c.due = Clock::now() + std::chrono::milliseconds(o_.timeoutMs);
        if (IsupRelReq(ctx_[kFrom], ids, kNormalClearing) != 0)
            Finish(c, false, "release request not sent");
    }

    // Starts one call; the caller must have checked that free_ is not empty. Numbers begin at 1
    // and serve as the calling end's suInstId, which is how later indications find the call.
    void Place()
    {
        uint32_t cir = free_.front();
        free_.pop_front();
        Call c;
        c.number = ++placedSeq_;
        c.circuit = cir;
        c.step = 1;
        c.started = Clock::now();
        c.due = c.started + std::chrono::milliseconds(o_.timeoutMs);
        // Entered in both maps before the request goes, so that Finish can undo it by the normal
        // path if the request fails.
        calls_[c.number] = c;
        busy_[cir] = c.number;
        // Counted before the outcome is known: a call that cannot be sent still uses up one of the
        // calls asked for.
        r_.placed++;
        // The instance of the layer is 0 here, as it has not given one yet.
        if (IsupConReq(ctx_[kFrom], {o_.isupSap, c.number, 0, cir}, o_.called) != 0)
            Finish(calls_[c.number], false, "connect request not sent");
    }

    // Sends datum n from board 1, or its answer from board 2 with the two titles swapped. The text
    // carries the number, which is all that OnSccp has to match the two.
    void SendUdt(Board from, uint32_t n)
    {
        // The longest text, "qzcalls udt 4294967295", has 22 characters and fits.
        char text[32];
        int len = snprintf(text, sizeof text, "qzcalls %s %u", from == kFrom ? "udt" : "ans", n);
        Bytes user(text, text + len);
        const std::string &cd = from == kFrom ? o_.toGt : o_.fromGt;
        const std::string &cg = from == kFrom ? o_.fromGt : o_.toGt;
        uint32_t r = SccpUDatReq(sccpCtx_[from], o_.sccpSap, cd, cg, o_.ssn, user);
        if (r != 0) {
            Say("%s: unit datum %u not sent: 0x%X", from == kFrom ? "board 1" : "board 2", n, r);
            return;
        }
        // Only the first leg opens an entry and counts as sent; the answer belongs to the entry
        // already there. A datum that failed to go has no entry, so the run does not wait for it.
        if (from == kFrom) {
            udts_[n].sent = Clock::now();
            r_.udtSent++;
        }
    }

    // Moves a call along on an ISUP indication. The normal path is: connect indication at board 2,
    // connect confirm at board 1, release indication at board 2, release confirm at board 1.
    void OnIsup(Board b, const Arrival &a)
    {
        const IsupInd &ind = a.isup;
        if (a.error != 0) {
            Say("board %d: ISUP event %u not read (0x%06X)", b + 1, ind.event, a.error);
            return;
        }
        if (b == kTo) {
            // Board 2 finds the call by circuit, since a new incoming call cannot carry a
            // reference from this end yet. This relies on both boards using the same circuit ids.
            Call *c = ByCircuit(ind.ids.circuit);
            if (ind.event == kIsupConInd) {
                if (c == nullptr) {
                    Say("board 2: connect indication on circuit %u, no call of ours",
                        ind.ids.circuit);
                    return;
                }
                c->toInst = ind.ids.spInstId;
                // Only ever raises the step, so a call that is further along is not set back.
                c->step = c->step < 2 ? 2 : c->step;
                // The high bit keeps the called end's references apart from the calling end's:
                // call 5 is 5 on board 1 and 0x80000005 on board 2.
                CallIds ids{o_.isupSap, 0x80000000u | c->number, c->toInst, c->circuit};
                // The answer goes only if the address complete went, because || stops at the first
                // failure.
                if (IsupAcmReq(ctx_[kTo], ids) != 0 || IsupConRsp(ctx_[kTo], ids) != 0)
                    Finish(*c, false, "address complete or answer not sent");
            } else if (ind.event == kIsupRelInd) {
                // The response is built from the indication itself, so it goes out even when no
                // call matches. The call is only marked here; it ends at board 1's release
                // confirm, and a confirm caused by this response is handled later and finds the
                // mark.
                CallIds ids{o_.isupSap, ind.ids.suInstId, ind.ids.spInstId, ind.ids.circuit};
                IsupRelRsp(ctx_[kTo], ids);
                if (c != nullptr) {
                    c->farReleased = true;
                    c->farCause = ind.cause;
                }
            } else if (ind.event == kIsupStaInd && o_.verbose) {
                Say("board 2: status indication on circuit %u", ind.ids.circuit);
            }
            return;
        }
        // On board 1 suInstId is the call number; the circuit is the fallback when that number
        // matches no call.
        Call *c = ByNumber(ind.ids.suInstId);
        if (c == nullptr)
            c = ByCircuit(ind.ids.circuit);
        if (ind.event == kIsupCnStInd) {
            return; // the address complete on its way to the answer
        }
        if (ind.event == kIsupConCfm && c != nullptr) {
            // Kept for Release, which has to name the layer's instance.
            c->fromInst = ind.ids.spInstId;
            c->connected = Clock::now();
            c->step = 3;
            if (o_.holdMs > 0) {
                c->holding = true;
                c->due = c->connected + std::chrono::milliseconds(o_.holdMs);
            } else {
                Release(*c);
            }
        } else if (ind.event == kIsupRelCfm && c != nullptr) {
            // A release confirm alone is not success. The call must have been released by us, and
            // board 2 must have seen the release with cause 16, which shows that the cause crossed
            // the network unchanged.
            if (c->step == 4 && c->farReleased && c->farCause != kNormalClearing) {
                char why[64];
                snprintf(why, sizeof why, "the far end's release indication had cause %d",
                         c->farCause);
                Finish(*c, false, why);
            } else {
                Finish(*c, c->step == 4 && c->farReleased,
                       "release confirmed before the far end saw it");
            }
        } else if (ind.event == kIsupRelInd) {
            // Board 1 did not ask for this release: it is answered like any other, but the call
            // counts as failed at whatever step it was.
            CallIds ids{o_.isupSap, ind.ids.suInstId, ind.ids.spInstId, ind.ids.circuit};
            IsupRelRsp(ctx_[kFrom], ids);
            if (c != nullptr) {
                char why[48];
                snprintf(why, sizeof why, "released by the network, cause %d", ind.cause);
                Finish(*c, false, why);
            }
        } else if (ind.event == kIsupStaInd && o_.verbose) {
            Say("board 1: status indication on circuit %u", ind.ids.circuit);
        }
    }

    void OnSccp(Board b, const SccpInd &ind, uint32_t error)
    {
        // Tested before the error, so a run state indication is passed over silently even when its
        // retrieve failed.
        if (ind.event == kSccpRunSte)
            return; // the layer's run state
        if (error != 0) {
            Say("board %d: SCCP event %u not read: 0x%X", b + 1, ind.event, error);
            return;
        }
        if (ind.event == kSccpStaInd) {
            std::string text(ind.userData.begin(), ind.userData.end());
            Say("board %d: SCCP notice: \"%s\" returned, cause %d", b + 1, text.c_str(), ind.cause);
            return;
        }
        if (ind.event != kSccpUDatInd)
            return;
        std::string text(ind.userData.begin(), ind.userData.end());
        unsigned n = 0;
        char kind[4] = {};
        // At most 3 characters go into kind, which leaves its fourth byte for the terminator.
        if (sscanf(text.c_str(), "qzcalls %3s %u", kind, &n) != 2) {
            Say("board %d: unit datum not of ours (%zu octets)", b + 1, ind.userData.size());
            return;
        }
        auto it = udts_.find(n);
        // Already answered or given up: a late copy is ignored and does not count.
        if (it == udts_.end())
            return;
        Udt &u = it->second;
        std::string k = kind;
        if (b == kTo && k == "udt") {
            // A second delivery is counted but not answered, so each datum is answered at most
            // once.
            if (u.delivered) {
                r_.udtDuplicate++;
                return;
            }
            u.delivered = true;
            r_.udtDelivered++;
            SendUdt(kTo, n);
        } else if (b == kFrom && k == "ans") {
            if (u.answered) {
                r_.udtDuplicate++;
                return;
            }
            u.answered = true;
            r_.udtAnswered++;
            if (o_.verbose)
                Say("udt %u: delivered to board 2, answered back from point code 0x%X in %.1f ms", n,
                    ind.opc, Ms(Clock::now() - u.sent));
            // After the log line, which still reads u.
            udts_.erase(it);
        }
    }

    // Calls and unit data, at the rate asked, until done and drained.
    void Traffic()
    {
        for (uint32_t c : o_.circuits)
            free_.push_back(c);
        bool soak = o_.minutes > 0;
        // A timed run has no target, and its wantCalls is not consulted.
        int wantCalls = soak ? -1 : o_.calls;
        int wantUdts = o_.udts < 0 ? o_.calls : o_.udts;
        // Minutes may be fractional: 0.5 gives 30000 ms.
        auto end = start_ + std::chrono::milliseconds(static_cast<long>(o_.minutes * 60000));
        auto nextReport = start_ + std::chrono::seconds(o_.reportSecs);
        // A rate of 4 gives a gap of 250 ms; a rate of 0 gives no gap, and then only free circuits
        // hold calls back.
        auto gap = o_.rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(1.0 / o_.rate))
                               : Clock::duration(0);
        auto nextStart = start_;
        uint32_t udtSeq = 0;
        for (;;) {
            auto now = Clock::now();
            bool starting = soak ? now < end : r_.placed < wantCalls;
            // new calls and unit data: one of each per slot of the rate
            while (starting && !free_.empty() && now >= nextStart) {
                Place();
                if (soak || static_cast<int>(udtSeq) < wantUdts)
                    SendUdt(kFrom, ++udtSeq);
                // Counted from the slot, not from now, so slots missed while the circuits were
                // busy are made up and the average rate holds.
                nextStart += gap;
                if (gap.count() == 0)
                    nextStart = now;
                starting = soak ? now < end : r_.placed < wantCalls;
            }
            // Once the last call has started, the remaining unit data go at once: with 10 calls
            // and 15 unit data, 10 go alongside calls and 5 here.
            while (!soak && static_cast<int>(udtSeq) < wantUdts && !starting)
                SendUdt(kFrom, ++udtSeq);
            if (!starting && calls_.empty() && udts_.empty())
                break;
            // Calls are still wanted, but every circuit has been withdrawn after a failure and
            // none can come back.
            if (free_.empty() && calls_.empty() && starting) {
                Say("no circuit left to call on");
                break;
            }
            // the next thing due
            auto until = now + std::chrono::milliseconds(200);
            // Without a free circuit an overdue slot must not count, or the loop would spin
            // without waiting.
            if (starting && !free_.empty() && nextStart < until)
                until = nextStart;
            for (auto &kv : calls_)
                if (kv.second.due < until)
                    until = kv.second.due;
            Arrival a;
            if (inbox_.Take(&a, until)) {
                if (a.layer == kIsup)
                    OnIsup(a.board, a);
                else
                    OnSccp(a.board, a.sccp, a.error);
            }
            // Run after each arrival too, so steady traffic cannot put off the deadlines.
            Expire();
            if (o_.reportSecs > 0 && Clock::now() >= nextReport) {
                double s = std::chrono::duration<double>(Clock::now() - start_).count();
                Say("%.0f s: %d calls completed (%.1f per second), %d failed, %d in progress; "
                    "%d unit data answered",
                    s, r_.completed, r_.completed / s, r_.failed, static_cast<int>(calls_.size()),
                    r_.udtAnswered);
                // Advanced by the period and not from now, so reports do not drift.
                nextReport += std::chrono::seconds(o_.reportSecs);
            }
        }
    }

    // Acts on the deadlines that have passed: a hold that is over leads to a release, any other
    // late call fails, and late unit data are counted as lost.
    void Expire()
    {
        auto now = Clock::now();
        // Collected first, because Release and Finish can erase from calls_, which would break a
        // loop over it.
        std::vector<uint32_t> late;
        for (auto &kv : calls_)
            if (kv.second.due <= now)
                late.push_back(kv.first);
        for (uint32_t n : late) {
            Call &c = calls_[n];
            if (c.holding) {
                Release(c);
                continue;
            }
            // Indexed by step; Place starts at 1, so the empty first entry only fills the place.
            static const char *const kWaits[] = {"", "no answer to the IAM", "no connect confirm",
                                                 "no connect confirm", "no release confirm"};
            Finish(c, false, kWaits[c.step]);
        }
        for (auto it = udts_.begin(); it != udts_.end();) {
            if (now - it->second.sent > std::chrono::milliseconds(o_.timeoutMs)) {
                r_.udtLost++;
                Say("udt %u: %s", it->first, it->second.delivered ? "not answered back" : "lost");
                it = udts_.erase(it);
            } else {
                ++it;
            }
        }
    }

    Options o_;
    std::function<void(const std::string &)> out_;
    Result r_;
    uint32_t ctx_[2] = {0, 0};     // ISUP framework contexts, by board
    uint32_t sccpCtx_[2] = {0, 0}; // SCCP framework contexts, by board
    std::thread isupReader_[2], sccpReader_[2];
    Inbox inbox_;
    std::atomic<bool> stop_{false};
    Clock::time_point start_;
    // References to a Call stay valid while others are added or removed, which the handlers rely
    // on.
    std::map<uint32_t, Call> calls_;   // by call number
    std::map<uint32_t, uint32_t> busy_; // circuit to call number
    std::deque<uint32_t> free_;
    int retired_ = 0;
    uint32_t placedSeq_ = 0;
    std::map<uint32_t, Udt> udts_;
};

} // namespace

// Turns "1-3,7" into 1, 2, 3, 7, in the order written. On false, out may already hold the parts
// before the bad one.
bool ParseCircuits(const std::string &text, std::vector<uint32_t> *out)
{
    out->clear();
    size_t at = 0;
    // The <= lets a trailing comma be seen: "1," yields an empty last part, which is refused.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        unsigned first = 0, last = 0;
        char tail = 0;
        // The %c catches a tail: "1-2-3" reads three items and is refused. The character checks
        // refuse what sscanf would let pass, such as spaces, signs or "1-".
        int n = sscanf(part.c_str(), "%u-%u%c", &first, &last, &tail);
        if (n == 1 && part.find_first_not_of("0123456789") == std::string::npos)
            last = first;
        else if (n != 2 || part.find_first_not_of("0123456789-") != std::string::npos)
            return false;
        // Circuit 0 and reversed ranges are refused. One range may hold up to 4097 ids, and the
        // total is checked before each part is added.
        if (first < 1 || last < first || last - first > 4096 || out->size() > 65536)
            return false;
        for (unsigned c = first; c <= last; c++)
            out->push_back(c);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return !out->empty();
}

Result Run(const Options &o, const std::function<void(const std::string &)> &out)
{
    // The engine is local, so its readers are joined and its contexts closed before this returns.
    Engine e(o, out);
    return e.Run();
}

} // namespace qzcalls
