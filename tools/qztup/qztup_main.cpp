// qztup: the TUP layer's manager for an operator and a stand-in host TUP application, until
// the host's management library and call control take their steps. Management data units go to
// entity 29 of a board over host channel 29 from a host channel of its own, one line for each
// answer; the application's service data units come from host channel 17, and the layer's
// message trace is read on host channel 47.
//
//   qztup --dir DIR | --socket PATH [--channel N] [--user-channel N] [--timeout MS] STEP...
//
// Management steps (each answered with its result code and the unit's fields by name):
//   gen [NAME VALUE...]          general configuration: the host's defaults, with the fields
//                                named overridden (maxSaps, maxNetSaps, maxCircuits,
//                                qzmonTimeout, maxCircGrp, maxOpcs, maxDpcs, maxRoutes,
//                                alarmLevel, poolUpper, poolLower, timerRes, traceFlags,
//                                chkptType, haState, mcState, mtpPauseTmr)
//   read gen | nsap SAP | usap SAP | cir ID      a configuration read back, its fields
//   sts nsap SAP | usap SAP | cir ID             statistics
//   sta cir ID                   a circuit's states
//   nsap SAP MTPSAP OPC          network SAP on MTP3's SAP MTPSAP, own point code OPC
//   usap SAP                     user SAP
//   cirs ID CIC DPC COUNT [group G] [opc OPC] [sap S] [t N S]...
//                                COUNT circuits from number ID and CIC to point code DPC, on
//                                network SAP S (0), from point code OPC (the SAP's own), timer
//                                tN of S seconds (t1-t19, t25; the host's defaults otherwise)
//   blk|ubl|rsc CIR              maintenance block, unblock or reset of a circuit
//   del CIR N                    N circuits deleted (del 0 0: all)
//   quiet                        every circuit reset quietly
//   grp blk|ubl m|h|s GROUP      maintenance, hardware or software block or unblock of a group
//   grp rsc|del|read|sta GROUP   group reset, deletion (0: all), its configuration, its status
//   grp sts [--reset] GROUP      the group's statistics (and zeroes them)
//   ntrace SAP on|off            the network SAP's message trace to the host
//   trace MASK on|off            sets or clears the trace flags of MASK
//   mdu EVNT ENT [SAP GROUP CIR CNT]   any request: operation EVNT on element ENT
// Application steps:
//   bind SUID SPID               the bind request of user SAP SPID
//   listen MS [N]                the indications of MS milliseconds (or the first N), each
//                                decoded: event, subType, circuit, elements
//   watch MS                     the message trace of MS milliseconds, one line a message
// Calls (user SAP 0; INST is the call's instance number, 0 to name it by its circuit; a call's
// user instance is its circuit):
//   call CIR DIGITS [cat N] [cgpn D] [ocdn D] [cug I C] [cot]   connect request: an IAM, or an
//                                IAI with a calling or original called number or closed user
//                                group; cot asks for a continuity check on this circuit
//   sam INST CIR DIGITS          subsequent address (SAO for one digit)
//   gsm INST CIR [cat N] [cgpn D]  general setup information
//   acm INST CIR | answer INST CIR [anc|ann|anu] | cbk CIR   address complete, answer, clear-back
//   clf INST CIR | rlg INST CIR  release request (CLF), release response (RLG)
//   cnst INST CIR SUB            any connection status request
//   ctrl SUB CIR [RANGE [MASK]]  any control request (10 block, 11 unblock, 12 reset, 3 re-check,
//                                4 COT, 5 CCF, 129-146 unsuccessful backward messages; 13 group
//                                reset, 14/15 maintenance, 16/17 hardware, 18/19 software group
//                                block/unblock of the RANGE from CIR's CIC, MASK its positions)
//   serve MS POLICY N            prints every indication until MS ms pass without one or N calls
//                                are released (N 0: until quiet); POLICY answer answers each
//                                incoming call (ACM, then ANC and ANN by turns; a call with a
//                                continuity check after its COT), release clears each answered
//                                or cleared-back outgoing call, both, none; a release
//                                indication always gets its RLG
//   setup MS POLICY N            as serve, but ends as soon as N calls are set up (answered
//                                here or confirmed)
//   calls N CIR DIGITS MS        N calls on circuits CIR, CIR+1, ..., each cleared when
//                                answered: serve MS release N
//   board DIR                    the steps after it go to the board of DIR (the channels
//                                already open stay open: serve serves the application channel
//                                of every board used so far, each line starting [DIR])
// A call step's line says it was sent; serve and calls end with "calls: set up N, released M"
// and fail when fewer than N were released.
// Exit status 0 when every request was answered, 1 when one was not, 2 for a bad command line.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qztup_calls.h"
#include "qztup_unit.h"
#include "ss7/ss_hframe_host.h"

namespace {

using qztup::Bytes;
constexpr uint8_t kTupChannel = 29, kTraceChannel = 47;

const char kSynopsis[] =
    "--dir DIR [--channel N] [--user-channel N] [--timeout MS] STEP...\n"
    "  gen [NAME VALUE...], read gen|nsap SAP|usap SAP|cir ID, sts nsap SAP|usap SAP|cir ID,\n"
    "  sta cir ID, nsap SAP MTPSAP OPC, usap SAP,\n"
    "  cirs ID CIC DPC COUNT [group G] [opc OPC] [sap S] [t N S]..., blk|ubl|rsc CIR, del CIR N, quiet,\n"
    "  grp blk|ubl m|h|s GROUP, grp rsc|del|read|sta GROUP, grp sts [--reset] GROUP,\n"
    "  ntrace SAP on|off, trace MASK on|off, mdu EVNT ENT [SAP GROUP CIR CNT],\n"
    "  bind SUID SPID, listen MS [N], watch MS,\n"
    "  call CIR DIGITS [cat N] [cgpn D] [ocdn D] [cug I C] [cot], sam INST CIR DIGITS,\n"
    "  gsm INST CIR [cat N] [cgpn D], acm INST CIR, answer INST CIR [anc|ann|anu], cbk CIR,\n"
    "  clf INST CIR, rlg INST CIR, cnst INST CIR SUB, ctrl SUB CIR [RANGE [MASK]], serve|setup MS POLICY N,\n"
    "  calls N CIR DIGITS MS, board DIR";

enum class Kind { kManage, kBind, kListen, kWatch, kRequest, kServe, kBoard };

struct Step {
    std::string what; // the step's words, for its line
    Kind kind = Kind::kManage;
    Bytes unit;
    int ms = 0;          // listen, watch: for how long
    unsigned count = 0;  // listen: as many indications (0: any number)
    uint8_t readEnt = 0; // a read: the element whose record to tell
    bool status = false; // a circuit's status: its states
    bool grpStatus = false; // a group's status: its key and count
    bool grpStats = false;  // a group's statistics: its counters
    bool opcOfSap = false; // circuits: their own point code is their network SAP's
    uint16_t sap = 0;
    std::vector<Bytes> requests; // call steps: the SDUs, sent in order
    qztup::Policy policy;        // serve
    std::string dir;             // board
};

// A call step at w[*i]: true with the step made and *i past it; false with `err` set when it
// is one but wrong, or with `err` empty when it is none.
bool ParseCallStep(const std::vector<std::string> &w, size_t *i, Step *s, std::string *err)
{
    const std::string &k = w[*i];
    static const char *const kSteps[] = {"call", "sam", "gsm", "acm", "answer", "cbk", "clf", "rlg",
                                         "cnst", "ctrl", "serve", "setup", "calls", "board"};
    bool known = false;
    for (const char *n : kSteps)
        known = known || k == n;
    if (!known)
        return false;
    size_t at = *i + 1;
    auto word = [&](const char *name, std::string *v) {
        if (at >= w.size()) {
            *err = "step '" + k + "' needs " + name;
            return false;
        }
        *v = w[at++];
        s->what += " " + *v;
        return true;
    };
    auto num = [&](const char *name, uint64_t max, uint64_t *v) {
        std::string t;
        if (!word(name, &t))
            return false;
        if (qztup::Number(t, max, v))
            return true;
        *err = std::string(name) + " '" + t + "' of step '" + k + "' is not a number of 0 to " + std::to_string(max);
        return false;
    };
    auto digits = [&](const std::string &d) {
        uint8_t len = 0, val[TUP_DIGIT_OCTETS];
        if (qztup::PackDigits(d, &len, val, sizeof val))
            return true;
        *err = "'" + d + "' of step '" + k + "' is not a string of at most 32 digits";
        return false;
    };
    auto optional = [&](const char *key) { return at < w.size() && w[at] == key; };
    uint64_t inst = 0, cir = 0, sub = 0;
    std::string d;
    s->kind = Kind::kRequest;
    if (k == "call") {
        qztup::CallOptions o;
        if (!num("CIR", 0xFFFFFFFF, &cir) || !word("DIGITS", &d) || !digits(d))
            return false;
        for (;;) {
            uint64_t v = 0, v2 = 0;
            std::string t;
            if (optional("cat")) {
                at++;
                s->what += " cat";
                if (!num("N", 0xFF, &v))
                    return false;
                o.category = static_cast<uint8_t>(v);
            } else if (optional("cgpn") || optional("ocdn")) {
                bool calling = w[at] == "cgpn";
                s->what += " " + w[at++];
                if (!word("D", &t) || !digits(t))
                    return false;
                (calling ? o.cgpn : o.ocdn) = t;
            } else if (optional("cug")) {
                at++;
                s->what += " cug";
                if (!num("I", 0xFF, &v) || !num("C", 0xFFFFFFFF, &v2))
                    return false;
                o.cug = true;
                o.cugInd = static_cast<uint8_t>(v);
                o.cugCode = static_cast<uint32_t>(v2);
            } else if (optional("cot")) {
                at++;
                s->what += " cot";
                o.cot = true;
            } else {
                break;
            }
        }
        s->requests.push_back(qztup::ConnectRequest(static_cast<uint32_t>(cir), static_cast<uint32_t>(cir), d, o));
    } else if (k == "sam") {
        if (!num("INST", 0xFFFFFFFF, &inst) || !num("CIR", 0xFFFFFFFF, &cir) || !word("DIGITS", &d) || !digits(d))
            return false;
        s->requests.push_back(qztup::SamRequest(static_cast<uint32_t>(inst), static_cast<uint32_t>(cir), d));
    } else if (k == "gsm") {
        if (!num("INST", 0xFFFFFFFF, &inst) || !num("CIR", 0xFFFFFFFF, &cir))
            return false;
        int cat = -1;
        std::string cgpn;
        for (;;) {
            uint64_t v = 0;
            if (optional("cat")) {
                at++;
                s->what += " cat";
                if (!num("N", 0xFF, &v))
                    return false;
                cat = static_cast<int>(v);
            } else if (optional("cgpn")) {
                at++;
                s->what += " cgpn";
                if (!word("D", &cgpn) || !digits(cgpn))
                    return false;
            } else {
                break;
            }
        }
        s->requests.push_back(qztup::GsmRequest(static_cast<uint32_t>(inst), static_cast<uint32_t>(cir), cat, cgpn));
    } else if (k == "acm" || k == "answer" || k == "clf" || k == "rlg" || k == "cnst") {
        if (!num("INST", 0xFFFFFFFF, &inst) || !num("CIR", 0xFFFFFFFF, &cir))
            return false;
        uint32_t n = static_cast<uint32_t>(inst), c = static_cast<uint32_t>(cir);
        if (k == "acm") {
            s->requests.push_back(qztup::AcmRequest(n, c));
        } else if (k == "answer") {
            uint8_t type = 1;
            if (optional("anc") || optional("ann") || optional("anu")) {
                type = w[at] == "anc" ? 1 : w[at] == "ann" ? 0 : 2;
                s->what += " " + w[at++];
            }
            s->requests.push_back(qztup::AnswerRequest(n, c, type));
        } else if (k == "cnst") {
            if (!num("SUB", 0xFF, &sub))
                return false;
            s->requests.push_back(qztup::SduRequest(TUP_PRIM_CNSTREQ, static_cast<uint8_t>(sub), n, c));
        } else {
            s->requests.push_back(qztup::SduRequest(k == "clf" ? TUP_PRIM_RELREQ : TUP_PRIM_RELRSP, 0, n, c));
        }
    } else if (k == "cbk") {
        if (!num("CIR", 0xFFFFFFFF, &cir))
            return false;
        s->requests.push_back(qztup::SduRequest(TUP_PRIM_CNTRLREQ, 142, 0, static_cast<uint32_t>(cir)));
    } else if (k == "ctrl") {
        if (!num("SUB", 0xFF, &sub) || !num("CIR", 0xFFFFFFFF, &cir))
            return false;
        Bytes r = qztup::SduRequest(TUP_PRIM_CNTRLREQ, static_cast<uint8_t>(sub), 0, static_cast<uint32_t>(cir));
        uint64_t range = 0, mask = 0;
        if (at < w.size() && qztup::Number(w[at], 0xFF, &range)) { /* a group request's range element */
            s->what += " " + w[at++];
            if (at < w.size() && qztup::Number(w[at], UINT64_MAX, &mask))
                s->what += " " + w[at++];
            qztup::SetRange(&r, static_cast<uint8_t>(range), mask);
        }
        s->requests.push_back(r);
    } else if (k == "serve" || k == "setup") {
        uint64_t ms = 0, n = 0;
        std::string pol;
        if (!num("MS", 3600000, &ms) || !word("POLICY", &pol))
            return false;
        if (!qztup::ParsePolicy(pol, &s->policy)) {
            *err = "policy '" + pol + "' of step '" + k + "' is none of answer, release, both, none";
            return false;
        }
        if (!num("N", 0xFFFF, &n))
            return false;
        s->kind = Kind::kServe;
        s->ms = static_cast<int>(ms);
        (k == "serve" ? s->policy.calls : s->policy.setUp) = static_cast<uint32_t>(n);
    } else if (k == "calls") {
        uint64_t n = 0, ms = 0;
        if (!num("N", 0xFFFF, &n) || !num("CIR", 0xFFFFFFFF, &cir) || !word("DIGITS", &d) || !digits(d) ||
            !num("MS", 3600000, &ms))
            return false;
        for (uint64_t c = 0; c < n; c++)
            s->requests.push_back(qztup::ConnectRequest(static_cast<uint32_t>(cir + c), static_cast<uint32_t>(cir + c), d, {}));
        s->kind = Kind::kServe;
        s->ms = static_cast<int>(ms);
        s->policy.release = true;
        s->policy.calls = static_cast<uint32_t>(n);
    } else { /* board */
        if (!word("DIR", &s->dir))
            return false;
        s->kind = Kind::kBoard;
    }
    *i = at;
    return true;
}

// The steps from the words; false with `err` naming what was wrong.
bool ParseSteps(const std::vector<std::string> &w, std::vector<Step> *steps, std::string *err)
{
    for (size_t i = 0; i < w.size();) {
        const std::string &k = w[i];
        Step s;
        s.what = k;
        auto need = [&](size_t n) {
            if (i + n >= w.size()) {
                *err = "step '" + k + "' needs " + std::to_string(n) + " more words";
                return false;
            }
            for (size_t a = 1; a <= n; a++)
                s.what += " " + w[i + a];
            return true;
        };
        auto num = [&](size_t a, uint64_t max, const char *name, uint64_t *v) {
            if (qztup::Number(w[i + a], max, v))
                return true;
            *err = std::string(name) + " '" + w[i + a] + "' of step '" + k + "' is not a number of 0 to " +
                   std::to_string(max);
            return false;
        };
        if (k == "gen") {
            TupGenParms g;
            qztup::InitGenCfg(&g);
            size_t n = 0;
            while (i + n + 1 < w.size() && qztup::IsGenField(w[i + n + 1])) {
                if (i + n + 2 >= w.size()) {
                    *err = "field '" + w[i + n + 1] + "' of step 'gen' has no value";
                    return false;
                }
                if (!qztup::SetGenField(&g, w[i + n + 1], w[i + n + 2], err))
                    return false;
                n += 2;
            }
            need(n);
            s.unit = qztup::GenRequest(g);
            i += n + 1;
        } else if (k == "read" || k == "sts" || k == "sta") {
            // the element and, but for the general configuration, its SAP or circuit
            if (i + 1 >= w.size()) {
                *err = "step '" + k + "' needs an element";
                return false;
            }
            const std::string &e = w[i + 1];
            uint8_t ent = e == "gen" ? TUP_EL_GEN : e == "nsap" ? TUP_EL_NSAP : e == "usap" ? TUP_EL_USAP
                                                  : e == "cir"    ? TUP_EL_CIRCUIT
                                                                  : 0;
            if (ent == 0 || (ent == TUP_EL_GEN && k != "read") || (k == "sta" && ent != TUP_EL_CIRCUIT)) {
                *err = "step '" + k + "' does not take '" + e + "'";
                return false;
            }
            uint64_t n = 0;
            if (!need(ent == TUP_EL_GEN ? 1 : 2) ||
                (ent != TUP_EL_GEN && !num(2, ent == TUP_EL_CIRCUIT ? 0xFFFFFFFF : 0xFFFF, "N", &n)))
                return false;
            uint8_t op = k == "read" ? TUP_OP_GET : k == "sts" ? TUP_OP_STATS : TUP_OP_STATUS;
            bool cir = ent == TUP_EL_CIRCUIT;
            s.unit = qztup::Request(op, ent, cir ? 0 : static_cast<uint16_t>(n), 0,
                                    cir ? static_cast<uint32_t>(n) : 0, cir ? 1 : 0);
            s.readEnt = op == TUP_OP_GET ? ent : 0;
            s.status = op == TUP_OP_STATUS;
            i += ent == TUP_EL_GEN ? 2 : 3;
        } else if (k == "nsap") {
            uint64_t sap = 0, mtp = 0, opc = 0;
            if (!need(3) || !num(1, 0xFFFF, "SAP", &sap) || !num(2, 0x7FFF, "MTPSAP", &mtp) ||
                !num(3, 0xFFFFFFFF, "OPC", &opc))
                return false;
            s.unit = qztup::NsapRequest(static_cast<uint16_t>(sap), static_cast<int16_t>(mtp),
                                        static_cast<uint32_t>(opc));
            i += 4;
        } else if (k == "usap") {
            uint64_t sap = 0;
            if (!need(1) || !num(1, 0xFFFF, "SAP", &sap))
                return false;
            s.unit = qztup::UsapRequest(static_cast<uint16_t>(sap));
            i += 2;
        } else if (k == "cirs") {
            // ID CIC DPC COUNT, then any of: group G, opc OPC, sap S
            uint64_t v[5] = {};
            const char *names[4] = {"ID", "CIC", "DPC", "COUNT"};
            const uint64_t max[4] = {0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFF};
            size_t n = 4;
            uint64_t group = 0, opc = 0, sap = 0;
            bool withOpc = false;
            while (i + n + 1 < w.size() &&
                   (w[i + n + 1] == "group" || w[i + n + 1] == "opc" || w[i + n + 1] == "sap" || w[i + n + 1] == "t"))
                n += w[i + n + 1] == "t" ? 3 : 2;
            if (!need(n))
                return false;
            for (size_t a = 0; a < 4; a++)
                if (!num(a + 1, max[a], names[a], &v[a]))
                    return false;
            std::vector<std::pair<uint64_t, uint64_t>> timers;
            for (size_t a = 5; a < n;) {
                const std::string &key = w[i + a];
                if (key == "t") { /* t N S: timer tN of S seconds */
                    uint64_t tn = 0, secs = 0;
                    if (!num(a + 1, 25, "N", &tn) || !num(a + 2, 0xFFFF, "S", &secs))
                        return false;
                    if (tn == 0 || (tn > 19 && tn != 25)) {
                        *err = "timer t" + std::to_string(tn) + " of step 'cirs' is none of t1-t19, t25";
                        return false;
                    }
                    timers.push_back({tn, secs});
                    a += 3;
                    continue;
                }
                if (!num(a + 1, key == "sap" || key == "group" ? 0xFFFF : 0xFFFFFFFF, key.c_str(),
                         key == "group" ? &group : key == "opc" ? &opc : &sap))
                    return false;
                withOpc = withOpc || key == "opc";
                a += 2;
            }
            s.unit = qztup::CircuitRequest(static_cast<uint32_t>(v[0]), static_cast<uint16_t>(v[1]),
                                           static_cast<uint32_t>(opc), static_cast<uint32_t>(v[2]),
                                           static_cast<uint16_t>(v[3]), static_cast<uint16_t>(sap),
                                           static_cast<uint16_t>(group));
            for (const auto &tm : timers)
                qztup::SetCircuitTimer(&s.unit, static_cast<unsigned>(tm.first), static_cast<uint16_t>(tm.second));
            s.opcOfSap = !withOpc;
            s.sap = static_cast<uint16_t>(sap);
            i += n + 1;
        } else if (k == "blk" || k == "ubl" || k == "rsc" || k == "del") {
            uint64_t id = 0, n = 1;
            bool del = k == "del";
            if (!need(del ? 2 : 1) || !num(1, 0xFFFFFFFF, "CIR", &id) || (del && !num(2, 0xFFFF, "N", &n)))
                return false;
            uint8_t op = k == "blk" ? TUP_OP_BLOCK : k == "ubl" ? TUP_OP_UNBLOCK : k == "rsc" ? TUP_OP_RESET
                                                                                                : TUP_OP_DELETE;
            s.unit = qztup::Request(op, TUP_EL_CIRCUIT, 0, 0, static_cast<uint32_t>(id), static_cast<uint16_t>(n));
            i += del ? 3 : 2;
        } else if (k == "grp") {
            // grp blk|ubl m|h|s GROUP, grp rsc|del|read|sta GROUP, grp sts [--reset] GROUP
            if (i + 1 >= w.size()) {
                *err = "step 'grp' needs an operation";
                return false;
            }
            const std::string &a = w[i + 1];
            size_t n = a == "blk" || a == "ubl" || (a == "sts" && i + 2 < w.size() && w[i + 2] == "--reset") ? 3 : 2;
            if (!need(n))
                return false;
            uint8_t op = 0;
            if (a == "blk" || a == "ubl") {
                const std::string &kind = w[i + 2];
                bool blk = a == "blk";
                op = kind == "m" ? (blk ? TUP_OP_BLOCK : TUP_OP_UNBLOCK)
                     : kind == "h" ? (blk ? TUP_OP_HWBLOCK : TUP_OP_HWUNBLOCK)
                     : kind == "s" ? (blk ? TUP_OP_SWBLOCK : TUP_OP_SWUNBLOCK)
                                   : 0;
                if (op == 0) {
                    *err = "step 'grp " + a + "' takes m, h or s, not '" + kind + "'";
                    return false;
                }
            } else if (n == 3) { /* sts --reset */
                op = TUP_OP_STATSRESET;
            } else {
                op = a == "rsc" ? TUP_OP_RESET : a == "del" ? TUP_OP_DELETE : a == "read" ? TUP_OP_GET
                     : a == "sta" ? TUP_OP_STATUS : a == "sts" ? TUP_OP_STATS : 0;
                if (op == 0) {
                    *err = "step 'grp' takes blk, ubl, rsc, del, read, sta or sts, not '" + a + "'";
                    return false;
                }
            }
            uint64_t id = 0;
            if (!num(n, 0xFFFF, "GROUP", &id))
                return false;
            s.unit = qztup::Request(op, TUP_EL_GROUP, 0, static_cast<uint16_t>(id));
            s.readEnt = op == TUP_OP_GET ? TUP_EL_GROUP : 0;
            s.grpStatus = op == TUP_OP_STATUS;
            s.grpStats = op == TUP_OP_STATS || op == TUP_OP_STATSRESET;
            i += n + 1;
        } else if (k == "quiet") {
            s.unit = qztup::Request(TUP_OP_QUIETRESET, TUP_EL_GEN);
            i += 1;
        } else if (k == "ntrace") {
            uint64_t sap = 0;
            if (!need(2) || !num(1, 0xFFFF, "SAP", &sap))
                return false;
            if (w[i + 2] != "on" && w[i + 2] != "off") {
                *err = "step 'ntrace' takes on or off, not '" + w[i + 2] + "'";
                return false;
            }
            s.unit = qztup::SapTraceRequest(static_cast<uint16_t>(sap), w[i + 2] == "on");
            i += 3;
        } else if (k == "trace") {
            uint64_t mask = 0;
            if (!need(2) || !num(1, 0xFFFFFFFF, "MASK", &mask))
                return false;
            if (w[i + 2] != "on" && w[i + 2] != "off") {
                *err = "step 'trace' takes on or off, not '" + w[i + 2] + "'";
                return false;
            }
            s.unit = qztup::TraceRequest(static_cast<uint32_t>(mask), w[i + 2] == "on");
            i += 3;
        } else if (k == "mdu") {
            // the optional four come all together
            uint64_t v[6] = {};
            size_t n = i + 6 < w.size() && qztup::Number(w[i + 3], 0xFFFF, &v[2]) ? 6 : 2;
            if (!need(n))
                return false;
            const char *names[6] = {"EVNT", "ENT", "SAP", "GROUP", "CIR", "CNT"};
            const uint64_t max[6] = {0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFF};
            for (size_t a = 0; a < n; a++)
                if (!num(a + 1, max[a], names[a], &v[a]))
                    return false;
            s.unit = qztup::Request(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                                    static_cast<uint16_t>(v[2]), static_cast<uint16_t>(v[3]),
                                    static_cast<uint32_t>(v[4]), static_cast<uint16_t>(v[5]));
            i += n + 1;
        } else if (k == "bind") {
            uint64_t su = 0, sp = 0;
            if (!need(2) || !num(1, 0xFFFF, "SUID", &su) || !num(2, 0xFFFF, "SPID", &sp))
                return false;
            s.kind = Kind::kBind;
            s.unit = qztup::BindRequest(static_cast<uint16_t>(su), static_cast<uint16_t>(sp));
            i += 3;
        } else if (k == "listen" || k == "watch") {
            uint64_t ms = 0, n = 0;
            bool withN = k == "listen" && i + 2 < w.size() && qztup::Number(w[i + 2], 0xFFFF, &n);
            if (!need(withN ? 2 : 1) || !num(1, 3600000, "MS", &ms))
                return false;
            s.kind = k == "listen" ? Kind::kListen : Kind::kWatch;
            s.ms = static_cast<int>(ms);
            s.count = static_cast<unsigned>(n);
            i += withN ? 3 : 2;
        } else if (ParseCallStep(w, &i, &s, err)) {
        } else {
            if (err->empty())
                *err = "unknown step '" + k + "'";
            return false;
        }
        steps->push_back(s);
    }
    return true;
}

bool Send(qzchan::File &f, const Bytes &unit, int timeoutMs)
{
    Bytes frame = ss7hf::Frame(unit);
    return f.SendPacket(kTupChannel, frame.data(), frame.size(), 0, timeoutMs) == qzchan::kSuccess;
}

// One request and its answer unit; false with `err` saying what went wrong.
bool Exchange(qzchan::File &f, const Bytes &unit, int timeoutMs, Bytes *answer, std::string *err)
{
    if (!Send(f, unit, timeoutMs)) {
        *err = "cannot send";
        return false;
    }
    qzchan::Packet p;
    if (f.ReceivePacket(&p, timeoutMs) != qzchan::kSuccess) {
        *err = "no answer";
        return false;
    }
    if (!ss7hf::Content(p.payload, answer) || answer->size() != TUP_MDU_WIRE_LEN || (*answer)[0] != TUP_EV_MDU) {
        *err = "malformed answer of " + std::to_string(p.payload.size()) + " octets";
        return false;
    }
    return true;
}

// What comes on a channel for `ms` milliseconds (or the first `count` units of TUP_MDU_WIRE_LEN
// octets), each unit's line by `describe`; a unit of another size is told as such.
void Receive(qzchan::File &f, const Step &s, std::string (*describe)(const uint8_t *))
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(s.ms);
    unsigned got = 0;
    printf("%s: listening\n", s.what.c_str()); // the channel is open: what comes now is seen
    while (s.count == 0 || got < s.count) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0)
            break;
        qzchan::Packet p;
        if (f.ReceivePacket(&p, left) != qzchan::kSuccess)
            break;
        Bytes c;
        got++;
        if (!ss7hf::Content(p.payload, &c) || c.size() != TUP_MDU_WIRE_LEN)
            printf("%s: unit of %zu octets\n", s.what.c_str(), c.size());
        else
            printf("%s: %s\n", s.what.c_str(), describe(c.data()).c_str());
    }
    printf("%s: %u\n", s.what.c_str(), got);
}

std::string TraceLine(const uint8_t *unit) { return qztup::DescribeTrace(unit + TUP_MDU_WIRE(TUP_MDU_DATA)); }

// One step and its answer's line; false when no answer came.
bool Ask(qzchan::File &f, Step s, int timeoutMs)
{
    Bytes answer;
    std::string err;
    if (s.opcOfSap) { /* the network SAP's point code, read first */
        if (!Exchange(f, qztup::Request(TUP_OP_GET, TUP_EL_NSAP, s.sap), timeoutMs, &answer, &err)) {
            printf("%s: %s\n", s.what.c_str(), err.c_str());
            return false;
        }
        TupNSapCfg n{};
        if (tupMduCcode(answer.data()) == TUP_CC_OK)
            tupNSapDecode(answer.data() + TUP_MDU_WIRE(TUP_MDU_DATA), &n);
        qztup::SetCircuitOpc(&s.unit, n.orgPointCode);
    }
    if (!Exchange(f, s.unit, timeoutMs, &answer, &err)) {
        printf("%s: %s\n", s.what.c_str(), err.c_str());
        return false;
    }
    const uint8_t *unit = answer.data();
    std::string line = s.what + ": " + qztup::DescribeHeader(unit);
    const uint8_t *data = unit + TUP_MDU_WIRE(TUP_MDU_DATA);
    if (tupMduCcode(unit) == TUP_CC_OK && s.readEnt == TUP_EL_GEN)
        line += "; " + qztup::DescribeGen(data);
    else if (tupMduCcode(unit) == TUP_CC_OK && s.readEnt != 0)
        line += "; " + qztup::DescribeRecord(s.readEnt, data);
    else if (tupMduCcode(unit) == TUP_CC_OK && s.status)
        line += "; " + qztup::DescribeCircuitStatus(data);
    else if (tupMduCcode(unit) == TUP_CC_OK && s.grpStatus)
        line += "; " + qztup::DescribeGroupStatus(data);
    else if (tupMduCcode(unit) == TUP_CC_OK && s.grpStats)
        line += "; " + qztup::DescribeGroupStats(data);
    printf("%s\n", line.c_str());
    return true;
}

// The host channels a run needs, each opened when a step first uses it.
class Channels {
public:
    Channels(std::string socket, int timeoutMs) : socket_(std::move(socket)), timeoutMs_(timeoutMs) {}
    // The board the channels opened from now on are on.
    void Board(const std::string &socket) { socket_ = socket; }
    qzchan::File *Get(unsigned channel)
    {
        for (auto &c : open_)
            if (c.socket == socket_ && c.channel == channel)
                return c.file.get();
        std::unique_ptr<qzchan::File> f;
        qzchan::Status st = qzchan::File::OpenChannel(socket_, channel, &f, timeoutMs_);
        if (st != qzchan::kSuccess) {
            fprintf(stderr, "qztup: cannot open host channel %u: status 0x%08X\n", channel, st);
            return nullptr;
        }
        open_.push_back({socket_, channel, std::move(f)});
        return open_.back().file.get();
    }

private:
    struct Open {
        std::string socket;
        unsigned channel;
        std::unique_ptr<qzchan::File> file;
    };
    std::string socket_;
    int timeoutMs_;
    std::vector<Open> open_;
};

// Every indication printed until `ms` pass without one or the policy's count is reached,
// answered as the policy says; then the counts. With more than one board's application channel
// open, each line names its board and every board is served.
struct UserChannel {
    qzchan::File *file;
    std::string board;
};
bool Serve(const std::vector<UserChannel> &users, qzchan::File &f, const Step &s, int timeoutMs)
{
    bool sentAll = true;
    for (const Bytes &r : s.requests) { /* the calls of a calls step */
        bool ok = Send(f, r, timeoutMs);
        sentAll = sentAll && ok;
    }
    printf("%s: serving\n", s.what.c_str());
    std::vector<qztup::ServeState> st(users.size());
    qztup::ServeState all;
    using Clock = std::chrono::steady_clock;
    Clock::time_point quietUntil = Clock::now() + std::chrono::milliseconds(s.ms);
    int slice = users.size() > 1 ? 5 : s.ms;
    while (!qztup::ServeDone(s.policy, all) && Clock::now() < quietUntil) {
        for (size_t u = 0; u < users.size(); u++) {
            qzchan::Packet p;
            if (users[u].file->ReceivePacket(&p, slice) != qzchan::kSuccess)
                continue;
            quietUntil = Clock::now() + std::chrono::milliseconds(s.ms);
            std::string who = users.size() > 1 ? "[" + users[u].board + "] " : "";
            Bytes c;
            if (!ss7hf::Content(p.payload, &c) || c.size() != TUP_MDU_WIRE_LEN) {
                printf("%sunit of %zu octets\n", who.c_str(), c.size());
                continue;
            }
            printf("%s%s\n", who.c_str(), qztup::DescribeIndication(c.data()).c_str());
            for (const qztup::Reply &r : qztup::Respond(c.data(), s.policy, &st[u])) {
                bool ok = Send(*users[u].file, r.unit, timeoutMs);
                printf("%s%s %s\n", who.c_str(), r.what.c_str(), ok ? "sent" : "cannot send");
            }
            all.setUp = all.released = 0;
            for (const qztup::ServeState &x : st) {
                all.setUp += x.setUp;
                all.released += x.released;
            }
        }
    }
    printf("calls: set up %u, released %u\n", all.setUp, all.released);
    if (s.policy.setUp != 0)
        return sentAll && all.setUp >= s.policy.setUp;
    return sentAll && (s.policy.calls == 0 || all.released >= s.policy.calls);
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0); // each answer's line as it comes, also into a pipe
    std::vector<qzcli::Option> opts = qzcli::BoardOptions();
    opts.push_back({"channel", "N", "the host channel of the management requests (15)"});
    opts.push_back({"user-channel", "N", "the application's host channel (17)"});
    qzcli::Args cl("qztup", kSynopsis, opts);
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    unsigned channel = 15, userChannel = 17;
    int timeoutMs = 10000;
    cl.Num("channel", 0, 255, &channel);
    cl.Num("user-channel", 0, 255, &userChannel);
    qzcli::Timeout(cl, timeoutMs, &timeoutMs);
    if (cl.UsageFailed())
        return qzcli::kUsage;
    if (cl.Words().empty())
        return cl.UsageError("no step");
    std::vector<Step> steps;
    std::string err;
    if (!ParseSteps(cl.Words(), &steps, &err))
        return cl.UsageError(err);
    std::string socket;
    if (!qzcli::BoardSocket(cl, &socket))
        return cl.UsageFailed() ? qzcli::kUsage : qzcli::kRefused;
    Channels ch(socket, timeoutMs);
    std::vector<UserChannel> users; // every board's application channel opened so far
    std::string board = cl.Has("dir") ? cl.Str("dir") : socket;
    bool all = true;
    for (const Step &s : steps) {
        if (s.kind == Kind::kBoard) {
            std::string other = qzcli::DirSocket(s.dir);
            if (!qzcli::SocketThere(other)) {
                fprintf(stderr, "qztup: no board at %s\n", s.dir.c_str());
                return qzcli::kRefused;
            }
            ch.Board(other);
            board = s.dir;
            printf("%s: %s\n", s.what.c_str(), other.c_str());
            continue;
        }
        unsigned c = s.kind == Kind::kManage ? channel : s.kind == Kind::kWatch ? kTraceChannel : userChannel;
        qzchan::File *f = ch.Get(c);
        if (f == nullptr)
            return qzcli::kRefused;
        if (c == userChannel) {
            bool known = false;
            for (const UserChannel &u : users)
                known = known || u.file == f;
            if (!known)
                users.push_back({f, board});
        }
        if (s.kind == Kind::kManage) {
            all = Ask(*f, s, timeoutMs) && all;
        } else if (s.kind == Kind::kRequest) {
            for (const Bytes &r : s.requests) {
                bool sent = !r.empty() && Send(*f, r, timeoutMs);
                printf("%s %s\n", s.what.c_str(), sent ? "sent" : "cannot send");
                all = sent && all;
            }
        } else if (s.kind == Kind::kServe) {
            all = Serve(users, *f, s, timeoutMs) && all;
        } else if (s.kind == Kind::kBind) {
            bool sent = Send(*f, s.unit, timeoutMs);
            printf("%s: %s\n", s.what.c_str(), sent ? "sent" : "cannot send");
            all = sent && all;
        } else {
            Receive(*f, s, s.kind == Kind::kListen ? qztup::DescribeIndication : TraceLine);
        }
    }
    return all ? qzcli::kDone : qzcli::kRefused;
}
