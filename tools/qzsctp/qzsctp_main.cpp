// qzsctp: the SCTP layer's manager for an operator, until the host's management library takes
// its steps. Requests go to entity 22 of a board over host channel 22 from host channel 14 (the
// layer manager's), one line for each answer; the layer's packet traces are read on channel 47.
//
//   qzsctp --dir DIR | --socket PATH [--timeout MS] STEP...
//
//   apply FILE                   every element of the file, in order (`sctp general|sctsap N|
//                                tsap N NAME VALUE ...` a line, the host's defaults otherwise)
//   sctp general|sctsap N|tsap N NAME VALUE ...   one element so, from the command line
//   read general|sctsap N|tsap N the stored configuration
//   status general|sctsap N|tsap N|sysid|assoc ID|dst ID ADDR
//                                (a transport SAP's status lists its addresses too)
//   stats general|sctsap N|tsap N [reset]   statistics; `reset` (or --reset) zeroes them
//   bind N, unbind N, delete sctsap|tsap N, shutdown
//   trace on|off, usta on|off, debug on|off MASK
//   control ELEMENT SAP ACTION SUBACTION [MASK]    any control request
//   wait tsap N MS               until the transport SAP is bound (status asked every 100 ms)
//   watch MS [N]                 the packet traces of MS milliseconds (or the first N)
// Exit status 0 when every request was answered OK, 1 when one was not, 2 for a bad command.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "sctpcfg.h"
#include "ss7/ss_hframe_host.h"

namespace {

using qzsctp::Bytes;
// Requests are addressed to kSctpChannel over the connection main opens on kManagerChannel.
// kTraceChannel gets a connection of its own, opened by Watch when the first watch step runs.
constexpr uint8_t kSctpChannel = 22, kManagerChannel = 14, kTraceChannel = 47;

const char kSynopsis[] =
    "--dir DIR [--timeout MS] [--reset] STEP...\n"
    "  apply FILE, sctp general|sctsap N|tsap N NAME VALUE..., read general|sctsap N|tsap N,\n"
    "  status general|sctsap N|tsap N|sysid|assoc ID|dst ID ADDR, stats ELEMENT [N] [reset],\n"
    "  bind N, unbind N, delete sctsap|tsap N, shutdown, trace|usta on|off, debug on|off MASK,\n"
    "  control ELEMENT SAP ACTION SUBACTION [MASK], wait tsap N MS, watch MS [N]";

// Sends one request at a time and reads until its confirm arrives, printing whatever else comes in
// meanwhile. The File pointer is borrowed: main owns the channel and must keep it open for as long
// as the Session is in use.
class Session {
public:
    Session(qzchan::File *lm, int timeoutMs) : lm_(lm), timeoutMs_(timeoutMs) {}

    // A request and its answers until the confirm of its own kind; false when none came.
    bool Ask(const std::string &what, uint8_t event, const SbMgmt &req, SbMgmt *cfm, bool quiet = false)
    {
        // Two layers go on here: Wire encodes the event and the request, Frame wraps the result.
        // On the way back Content removes the frame and Answer decodes what is inside.
        Bytes frame = ss7hf::Frame(qzsctp::Wire(event, req));
        if (lm_->SendPacket(kSctpChannel, frame.data(), frame.size(), 0, timeoutMs_) != qzchan::kSuccess) {
            printf("%s: cannot send\n", what.c_str());
            return false;
        }
        // The timeout applies to each receive, not to the whole wait. With 10000 ms, an alarm
        // arriving after 9 s gives the confirm another 10 s to come.
        for (;;) {
            qzchan::Packet p;
            if (lm_->ReceivePacket(&p, timeoutMs_) != qzchan::kSuccess) {
                printf("%s: no answer\n", what.c_str());
                return false;
            }
            Bytes c;
            uint8_t ev = 0;
            SbMgmt m{};
            // An answer that cannot be decoded is reported by its size and skipped; the confirm
            // may still follow it.
            if (!ss7hf::Content(p.payload, &c) || !qzsctp::Answer(c, &ev, &m)) {
                printf("%s: answer of %zu octets\n", what.c_str(), p.payload.size());
                continue;
            }
            // A confirm's event code is its request's plus one. The match looks at that code
            // alone, not at the element or SAP in the confirm.
            if (ev == event + 1) {
                *cfm = m;
                if (!quiet)
                    printf("%s: %s\n", what.c_str(), qzsctp::DescribeResult(m).c_str());
                // True means that an answer came, not that it was favourable. Callers follow with
                // Ok on the confirm to learn that.
                return true;
            }
            Other(ev, m);
        }
    }
    // A confirm, alarm or trace that came for something else (a bind finishing, an alarm).
    void Other(uint8_t ev, const SbMgmt &m)
    {
        // A control confirm gets here when the pending request is of another kind, for example a
        // bind that finishes while a status is being asked.
        if (ev == EVTLSBCNTRLCFM)
            printf("bind: %s\n", qzsctp::DescribeResult(m).c_str());
        else if (ev == EVTLSBSTAIND)
            printf("%s\n", qzsctp::DescribeAlarm(m).c_str());
        else
            printf("event %u: %s\n", ev, qzsctp::DescribeResult(m).c_str());
    }
    // Any status other than LCM_PRIM_NOK passes, so a confirm for work still under way counts as
    // success. For a bind, the wait step is what shows that it has finished.
    bool Ok(const SbMgmt &m)
    {
        SbHead h{};
        sbImgGetHead(&m, &h);
        return h.cfm.status != LCM_PRIM_NOK;
    }
    int timeout() const { return timeoutMs_; }

private:
    qzchan::File *lm_;
    int timeoutMs_;
};

// Gives 0 for a word that names no element. The status and control steps test for that 0, while
// read and stats compare with the elements they accept.
int16_t ElementOf(const std::string &w)
{
    return w == "general" ? STSBGEN : w == "sctsap" ? STSBSCTSAP : w == "tsap" ? STSBTSAP : w == "sysid" ? STSBSID
                                  : w == "assoc"   ? STSBASSOC
                                  : w == "dst"     ? STSBDTA
                                                   : 0;
}

// Walks the command line step by step and turns each into requests through the Session. The trace
// reference points at main's pointer, so a channel opened by one watch step is still there for the
// next.
struct Runner {
    qzcli::Args &cl;
    Session &s;
    std::unique_ptr<qzchan::File> &trace;
    std::string socket;
    // Turns false at the first failed request and stays so. Steps write `all = X(...) && all` with
    // the call on the left; the other way round, one failure would short-circuit and silently skip
    // the requests after it.
    bool all = true;

    // The index goes to cl, not to Run's vector, so Run must be given cl.Words() itself for the
    // two to agree. Callers rely on Word to report a bad number, which is why they go on to check
    // UsageFailed.
    bool Num(size_t i, const char *what, int64_t lo, int64_t hi, int64_t *v) { return cl.Word(i, what, lo, hi, v); }

    // Ask prints the result line. Ok is reached only after an answer, as cfm is still all zeros
    // without one.
    bool Apply(const qzsctp::Item &it)
    {
        SbMgmt cfm{};
        return s.Ask(it.what, EVTLSBCFGREQ, it.image, &cfm) && s.Ok(cfm);
    }

    // Shared by bind, unbind, delete, shutdown, the on/off switches and the raw control step. True
    // means the layer did not refuse the request; the action itself may still be running.
    bool Control(const std::string &what, int16_t elmnt, int16_t sap, uint16_t action, uint16_t sub, uint32_t mask = 0)
    {
        SbMgmt r = qzsctp::Request(elmnt);
        SbCntrl c{};
        c.action = action;
        c.subAction = sub;
        c.sapId = sap;
        c.dbgMask = mask;
        sbImgSetCntrl(&r, &c);
        SbMgmt cfm{};
        return s.Ask(what, EVTLSBCNTRLREQ, r, &cfm) && s.Ok(cfm);
    }

    // `quiet` holds back the status line and the refusal, for polling, but Ask still reports a
    // failed send or a missing answer. `out` receives the confirm once one has come, so WaitBound
    // can read the state from it.
    bool Status(const std::string &what, int16_t elmnt, int16_t sap, uint32_t assoc, uint32_t addr, bool quiet,
                SbMgmt *out)
    {
        SbMgmt r = qzsctp::Request(elmnt);
        SbSsta st{};
        st.sapId = sap;
        // The association id has a different place in the request for STSBASSOC and for STSBDTA;
        // the latter also needs the destination address to pick one path of the association.
        if (elmnt == STSBASSOC)
            st.s.assocSta.assocId = assoc;
        if (elmnt == STSBDTA) {
            st.s.dtaSta.assocId = assoc;
            st.s.dtaSta.dstNAddr = {CM_TPTADDR_IPV4, {addr}};
        }
        sbImgSetSsta(&r, elmnt, &st);
        // Ask is told to be quiet because the result is printed below, together with the decoded
        // status.
        if (!s.Ask(what, EVTLSBSTAREQ, r, out, true))
            return false;
        if (!s.Ok(*out)) {
            if (!quiet)
                printf("%s: %s\n", what.c_str(), qzsctp::DescribeResult(*out).c_str());
            return false;
        }
        std::string line = qzsctp::DescribeStatus(elmnt, *out);
        if (elmnt == STSBTSAP) { // its addresses, from its configuration as the layer keeps it
            // The `true` marks this as a read. Reading and writing a configuration both travel as
            // EVTLSBCFGREQ, so without it this would go out as a configuration request. If the
            // read fails, the status line is printed without the addresses and the step still
            // succeeds.
            SbMgmt rd = qzsctp::Request(STSBTSAP, true);
            SbTSapCfg q{};
            q.suId = sap;
            sbImgSetTSapCfg(&rd, &q);
            SbMgmt back{};
            if (s.Ask(what, EVTLSBCFGREQ, rd, &back, true) && s.Ok(back)) {
                SbTSapCfg t{};
                sbImgGetTSapCfg(&back, &t);
                line += ", " + qzsctp::DescribeTSap(t);
            }
        }
        if (!quiet)
            printf("%s: %s\n", what.c_str(), line.c_str());
        return true;
    }

    // At the top of the loop i stands on a step's keyword, and each branch moves it past the words
    // it used. A usage error returns at once, but steps before it have already been carried out,
    // since the line is not checked in advance.
    int Run(const std::vector<std::string> &w)
    {
        for (size_t i = 0; i < w.size();) {
            const std::string &k = w[i];
            // True when n more words follow the keyword. With three words and i at 0, need(2)
            // holds and need(3) does not. It must come before any look at w[i + n].
            auto need = [&](size_t n) { return i + n < w.size(); };
            // The range ends at 32767, so the cast to int16_t loses nothing. On failure *sap is
            // left as it was.
            auto sapArg = [&](size_t at, int16_t *sap) {
                int64_t v = 0;
                if (!Num(at, "SAP", 0, 32767, &v))
                    return false;
                *sap = static_cast<int16_t>(v);
                return true;
            };
            if (k == "apply") {
                if (!need(1))
                    return cl.UsageError("apply needs a FILE");
                std::ifstream in(w[i + 1]);
                if (!in)
                    return cl.Refused(w[i + 1] + ": No such file or directory");
                std::stringstream text;
                text << in.rdbuf();
                std::vector<qzsctp::Item> items;
                std::string err;
                // The whole file is parsed before the first element is sent, so an error in a late
                // line leaves the board untouched by this file.
                if (!qzsctp::ParseFile(text.str(), &items, &err))
                    return cl.UsageError(w[i + 1] + ": " + err);
                // A refused element does not stop the ones after it; it only makes the exit status
                // 1.
                for (const qzsctp::Item &it : items)
                    all = Apply(it) && all;
                i += 2;
            } else if (k == "sctp") {
                // the element, then NAME VALUE pairs up to the next step
                size_t end = i + 2 + ((i + 1 < w.size() && w[i + 1] != "general") ? 1 : 0);
                // Only the NAME positions are compared with step words, so a VALUE may look like
                // one. In `sctp tsap 3 NAME VALUE read general`, end starts at 3, moves to 5 and
                // stops at `read`. A single last word is not taken as half a pair but left to be
                // the next step, as `shutdown` may be.
                while (end + 1 < w.size() && !IsStep(w[end]))
                    end += 2;
                // A short command puts end past the last word: `sctp` alone gives 2 with one word
                // present. Cutting it back keeps the iterators in range and leaves the refusal to
                // ParseItem.
                end = end > w.size() ? w.size() : end;
                std::vector<std::string> words(w.begin() + static_cast<long>(i), w.begin() + static_cast<long>(end));
                qzsctp::Item it;
                std::string err;
                if (!qzsctp::ParseItem(words, 1, &it, &err))
                    return cl.UsageError(err);
                all = Apply(it) && all;
                i = end;
            } else if (k == "read") {
                if (!need(1))
                    return cl.UsageError("read needs an element");
                int16_t el = ElementOf(w[i + 1]);
                int16_t sap = 0;
                if (el != STSBGEN && el != STSBSCTSAP && el != STSBTSAP)
                    return cl.UsageError("read does not take '" + w[i + 1] + "'");
                // Two failures meet here. A bad number has already been reported, so just the exit
                // code is returned; a missing SAP has not, so it gets its message now.
                if (el != STSBGEN && (!need(2) || !sapArg(i + 2, &sap)))
                    return cl.UsageFailed() ? qzcli::kUsage : cl.UsageError("read needs a SAP");
                SbMgmt r = qzsctp::Request(el, true);
                // A read carries just the key of the entry wanted: spId for an SCTP SAP, suId for
                // a transport SAP, nothing for the general configuration.
                if (el == STSBSCTSAP) {
                    SbSctSapCfg q{};
                    q.spId = sap;
                    sbImgSetSctSapCfg(&r, &q);
                } else if (el == STSBTSAP) {
                    SbTSapCfg q{};
                    q.suId = sap;
                    sbImgSetTSapCfg(&r, &q);
                }
                std::string what = "read " + w[i + 1] + (el == STSBGEN ? "" : " " + std::to_string(sap));
                SbMgmt cfm{};
                bool ok = s.Ask(what, EVTLSBCFGREQ, r, &cfm, true) && s.Ok(cfm);
                if (ok && el == STSBGEN) {
                    SbGenCfg g{};
                    sbImgGetGenCfg(&cfm, &g);
                    printf("%s: %s\n", what.c_str(), qzsctp::DescribeGen(g).c_str());
                } else if (ok && el == STSBTSAP) {
                    SbTSapCfg t{};
                    sbImgGetTSapCfg(&cfm, &t);
                    printf("%s: %s\n", what.c_str(), qzsctp::DescribeTSap(t).c_str());
                } else if (ok) {
                    // The element was checked above to be one of three, so what remains here is
                    // the SCTP SAP.
                    SbSctSapCfg c{};
                    sbImgGetSctSapCfg(&cfm, &c);
                    printf("%s: sel %u rtoInitial %u freezeTm %u flcUpThr %u\n", what.c_str(), c.sel,
                           c.reConfig.rtoInitial, c.reConfig.freezeTm, c.reConfig.flcUpThr);
                } else {
                    printf("%s: %s\n", what.c_str(), qzsctp::DescribeResult(cfm).c_str());
                }
                all = ok && all;
                i += el == STSBGEN ? 2 : 3;
            } else if (k == "status") {
                if (!need(1))
                    return cl.UsageError("status needs an element");
                int16_t el = ElementOf(w[i + 1]);
                if (el == 0)
                    return cl.UsageError("status does not take '" + w[i + 1] + "'");
                int16_t sap = 0;
                int64_t assoc = 0;
                uint32_t addr = 0;
                // Counts the words of this step, keyword included: 2 for general and sysid, 3 with
                // a SAP or association id, 4 for dst with its address. It sets both the label and
                // the advance.
                size_t used = 2;
                if (el == STSBSCTSAP || el == STSBTSAP) {
                    if (!need(2) || !sapArg(i + 2, &sap))
                        return cl.UsageFailed() ? qzcli::kUsage : cl.UsageError("status needs a SAP");
                    used = 3;
                } else if (el == STSBASSOC || el == STSBDTA) {
                    // The id is read into 64 bits so that the full unsigned 32-bit range fits; the
                    // cast further down then loses nothing.
                    if (!need(2) || !Num(i + 2, "ID", 0, 0xFFFFFFFF, &assoc))
                        return cl.UsageFailed() ? qzcli::kUsage : cl.UsageError("status needs an association id");
                    used = 3;
                    if (el == STSBDTA) {
                        if (!need(3) || !ParseAddr(w[i + 3], &addr))
                            return cl.UsageError("status dst needs an IPv4 ADDR");
                        used = 4;
                    }
                }
                std::string what;
                for (size_t a = 0; a < used; a++)
                    what += (a ? " " : "") + w[i + a];
                SbMgmt out{};
                all = Status(what, el, sap, static_cast<uint32_t>(assoc), addr, false, &out) && all;
                i += used;
            } else if (k == "stats") {
                if (!need(1))
                    return cl.UsageError("stats needs an element");
                int16_t el = ElementOf(w[i + 1]);
                int16_t sap = 0;
                size_t used = 2;
                if (el != STSBGEN && el != STSBSCTSAP && el != STSBTSAP)
                    return cl.UsageError("stats does not take '" + w[i + 1] + "'");
                if (el != STSBGEN) {
                    if (!need(2) || !sapArg(i + 2, &sap))
                        return cl.UsageFailed() ? qzcli::kUsage : cl.UsageError("stats needs a SAP");
                    used = 3;
                }
                // The --reset option applies to every stats step on the line, the word `reset`
                // just to the step it follows.
                bool reset = cl.Has("reset");
                if (i + used < w.size() && w[i + used] == "reset") {
                    reset = true;
                    used++;
                }
                SbMgmt r = qzsctp::Request(el);
                SbSts st{};
                st.sapId = sap;
                // Action 0 asks for the counters to be zeroed, 1 for them to be left alone.
                st.action = reset ? 0 : 1;
                sbImgSetSts(&r, el, &st);
                std::string what = "stats " + w[i + 1] + (el == STSBGEN ? "" : " " + std::to_string(sap));
                SbMgmt cfm{};
                bool ok = s.Ask(what, EVTLSBSTSREQ, r, &cfm, true) && s.Ok(cfm);
                printf("%s: %s\n", what.c_str(),
                       ok ? qzsctp::DescribeStats(el, cfm).c_str() : qzsctp::DescribeResult(cfm).c_str());
                all = ok && all;
                i += used;
            } else if (k == "bind" || k == "unbind") {
                int16_t sap = 0;
                if (!need(1) || !sapArg(i + 1, &sap))
                    return cl.UsageFailed() ? qzcli::kUsage : cl.UsageError(k + " needs a SAP");
                // The number is a transport SAP's, not an SCTP SAP's. Follow a bind with `wait
                // tsap N MS` when later steps need it finished.
                all = Control(k + " " + w[i + 1], STSBTSAP, sap, k == "bind" ? ABND_ENA : AUBND_DIS, 0) && all;
                i += 2;
            } else if (k == "delete") {
                int16_t sap = 0;
                // need(2) has to stand first, since it guards both words. Testing the names here
                // also means ElementOf cannot give 0 below.
                if (!need(2) || (w[i + 1] != "sctsap" && w[i + 1] != "tsap") || !sapArg(i + 2, &sap))
                    return cl.UsageFailed() ? qzcli::kUsage : cl.UsageError("delete needs sctsap|tsap N");
                all = Control("delete " + w[i + 1] + " " + w[i + 2], ElementOf(w[i + 1]), sap, ADEL, 0) && all;
                i += 3;
            } else if (k == "shutdown") {
                all = Control("shutdown", STSBGEN, 0, ASHUTDOWN, 0) && all;
                i += 1;
            } else if (k == "trace" || k == "usta" || k == "debug") {
                if (!need(1) || (w[i + 1] != "on" && w[i + 1] != "off"))
                    return cl.UsageError(k + " needs on or off");
                int64_t mask = 0;
                size_t used = 2;
                if (k == "debug") {
                    if (!need(2) || !Num(i + 2, "MASK", 0, 0xFFFFFFFF, &mask))
                        return cl.UsageFailed() ? qzcli::kUsage : cl.UsageError("debug needs a MASK");
                    used = 3;
                }
                // The three switches are the same general control and differ in the subaction.
                // Debug wants its MASK for `off` as well as for `on`.
                uint16_t sub = k == "usta" ? SAUSTA : k == "trace" ? SATRC : SADBG;
                all = Control(k + " " + w[i + 1], STSBGEN, 0, w[i + 1] == "on" ? AENA : ADISIMM, sub,
                              static_cast<uint32_t>(mask)) &&
                      all;
                i += used;
            } else if (k == "control") {
                int64_t sap = 0, action = 0, sub = 0, mask = 0;
                if (!need(4))
                    return cl.UsageError("control needs ELEMENT SAP ACTION SUBACTION");
                int16_t el = ElementOf(w[i + 1]);
                // An element may also be given as a number. It is parked in sap and moved to el
                // just below, which has to happen before the real SAP is read into the same
                // variable.
                if (el == 0 && !qzcli::ParseNum(w[i + 1], -32768, 32767, &sap))
                    return cl.UsageError("control: unknown element '" + w[i + 1] + "'");
                if (el == 0)
                    el = static_cast<int16_t>(sap);
                if (!Num(i + 2, "SAP", -32768, 32767, &sap) || !Num(i + 3, "ACTION", 0, 65535, &action) ||
                    !Num(i + 4, "SUBACTION", 0, 65535, &sub))
                    return qzcli::kUsage;
                size_t used = 5;
                // ParseNum is used instead of Num because a word that is no number is not an error
                // here: in `control general 0 1 2 shutdown` the last word is the next step, and
                // used stays 5.
                if (need(5) && qzcli::ParseNum(w[i + 5], 0, 0xFFFFFFFF, &mask))
                    used = 6;
                all = Control("control", el, static_cast<int16_t>(sap), static_cast<uint16_t>(action),
                              static_cast<uint16_t>(sub), static_cast<uint32_t>(mask)) &&
                      all;
                i += used;
            } else if (k == "wait") {
                int16_t sap = 0;
                int64_t ms = 0;
                if (!need(3) || w[i + 1] != "tsap" || !sapArg(i + 2, &sap) || !Num(i + 3, "MS", 0, 3600000, &ms))
                    return cl.UsageFailed() ? qzcli::kUsage : cl.UsageError("wait needs tsap N MS");
                all = WaitBound(sap, static_cast<int>(ms)) && all;
                i += 4;
            } else if (k == "watch") {
                int64_t ms = 0, n = 0;
                if (!need(1) || !Num(i + 1, "MS", 0, 3600000, &ms))
                    return cl.UsageFailed() ? qzcli::kUsage : cl.UsageError("watch needs MS");
                size_t used = 2;
                // The count is optional in the same way as control's MASK. Its range starts at 1
                // because 0 stands for no limit in Watch.
                if (need(2) && qzcli::ParseNum(w[i + 2], 1, 1000000, &n))
                    used = 3;
                // A trace channel that cannot be opened ends the run here, without the remaining
                // steps, unlike a refused request. Seeing few or no traces is not a failure.
                if (!Watch(static_cast<int>(ms), static_cast<unsigned>(n)))
                    return qzcli::kRefused;
                i += used;
            } else {
                return cl.UsageError("unknown step '" + k + "'");
            }
        }
        return all ? qzcli::kDone : qzcli::kRefused;
    }

    // Tells the sctp step where its NAME VALUE pairs end. The list must match the branches of Run:
    // a keyword left out would be swallowed as a NAME.
    static bool IsStep(const std::string &w)
    {
        static const char *kSteps[] = {"apply", "sctp", "read", "status", "stats", "bind", "unbind", "delete",
                                       "shutdown", "trace", "usta", "debug", "control", "wait", "watch"};
        for (const char *s : kSteps)
            if (w == s)
                return true;
        return false;
    }

    static bool ParseAddr(const std::string &t, uint32_t *out)
    {
        unsigned a, b, c, d;
        char extra;
        if (sscanf(t.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4 || a > 255 || b > 255 || c > 255 || d > 255)
            return false;
        *out = a << 24 | b << 16 | c << 8 | d;
        return true;
    }

    // Asks before it looks at the clock, so even 0 ms gets one status request. A status that fails
    // or goes unanswered counts as not bound yet. The deadline is checked between polls, so a slow
    // answer can carry the wait past it.
    bool WaitBound(int16_t sap, int ms)
    {
        using Clock = std::chrono::steady_clock;
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            SbMgmt out{};
            if (Status("wait", STSBTSAP, sap, 0, 0, true, &out)) {
                SbSsta st{};
                sbImgGetSsta(&out, STSBTSAP, &st);
                // A higher-layer state of 1 is what this step accepts as bound.
                if (st.s.sapSta.hlSt == 1) {
                    printf("wait tsap %d: bound\n", sap);
                    return true;
                }
            }
            if (Clock::now() >= until) {
                printf("wait tsap %d: not bound after %d ms\n", sap, ms);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the status is polled
        }
    }

    // Ends after ms milliseconds or after count traces, whichever comes first; a count of 0 leaves
    // just the time. Returns false solely when the channel cannot be opened.
    bool Watch(int ms, unsigned count)
    {
        // Opened at the first watch and kept for later ones, so a run without a watch step does
        // not touch this channel.
        if (!trace) {
            qzchan::Status st = qzchan::File::OpenChannel(socket, kTraceChannel, &trace, s.timeout());
            if (st != qzchan::kSuccess) {
                fprintf(stderr, "qzsctp: cannot open host channel %u: status 0x%08X\n", kTraceChannel, st);
                return false;
            }
        }
        using Clock = std::chrono::steady_clock;
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        unsigned got = 0;
        // Printed once the channel is open, so a script that sees this line can start the traffic
        // it wants traced.
        printf("watch: listening\n");
        while (count == 0 || got < count) {
            // Each receive gets just the time that is left, so arriving packets do not stretch the
            // watch: of 1000 ms, a packet at 300 leaves 700 for the next. Less than a millisecond
            // rounds down to 0 and ends it.
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0)
                break;
            qzchan::Packet p;
            if (trace->ReceivePacket(&p, left) != qzchan::kSuccess)
                break;
            Bytes c;
            uint8_t ev = 0;
            SbMgmt m{};
            // Units that cannot be decoded, or that are no trace indication, are shown by size and
            // do not count towards N.
            if (!ss7hf::Content(p.payload, &c) || !qzsctp::Answer(c, &ev, &m) || ev != EVTLSBTRCIND) {
                printf("watch: unit of %zu octets\n", p.payload.size());
                continue;
            }
            got++;
            printf("watch: %s\n", qzsctp::DescribeTrace(m).c_str());
        }
        printf("watch: %u traces\n", got);
        return true;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Line buffering makes each result appear as it comes even when the output goes to a pipe or
    // file, where it would otherwise be held back in blocks.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<qzcli::Option> opts = qzcli::BoardOptions();
    opts.push_back({"reset", nullptr, "stats: zero the counters once read"});
    qzcli::Args cl("qzsctp", kSynopsis, opts);
    // A result of 0 or more is an exit status to finish with; a negative one means carry on.
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    int timeoutMs = 10000;
    // The 10000 ms set above goes in as the default and is replaced by the option's value. The
    // result serves for opening channels and for waiting on answers.
    qzcli::Timeout(cl, timeoutMs, &timeoutMs);
    if (cl.UsageFailed())
        return qzcli::kUsage;
    if (cl.Words().empty())
        return cl.UsageError("no step");
    std::string socket;
    if (!qzcli::BoardSocket(cl, &socket))
        return cl.UsageFailed() ? qzcli::kUsage : qzcli::kRefused;
    std::unique_ptr<qzchan::File> lm;
    // The channel is opened before any step is looked at, so even a mistyped step is reported only
    // after a successful open.
    qzchan::Status st = qzchan::File::OpenChannel(socket, kManagerChannel, &lm, timeoutMs);
    if (st != qzchan::kSuccess) {
        fprintf(stderr, "qzsctp: cannot open host channel %u: status 0x%08X\n", kManagerChannel, st);
        return qzcli::kRefused;
    }
    // The Session and the Runner hold a pointer and references to these locals. Declaring lm and
    // trace before their users keeps the channels open until both are gone.
    Session s(lm.get(), timeoutMs);
    std::unique_ptr<qzchan::File> trace;
    Runner r{cl, s, trace, socket};
    return r.Run(cl.Words());
}
