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
//   cirs ID CIC DPC COUNT [group G] [opc OPC] [sap S]
//                                COUNT circuits from number ID and CIC to point code DPC, on
//                                network SAP S (0), from point code OPC (the SAP's own)
//   blk|ubl|rsc CIR              maintenance block, unblock or reset of a circuit
//   del CIR N                    N circuits deleted (del 0 0: all)
//   quiet                        every circuit reset quietly
//   ntrace SAP on|off            the network SAP's message trace to the host
//   trace MASK on|off            sets or clears the trace flags of MASK
//   mdu EVNT ENT [SAP GROUP CIR CNT]   any request: operation EVNT on element ENT
// Application steps:
//   bind SUID SPID               the bind request of user SAP SPID
//   listen MS [N]                the indications of MS milliseconds (or the first N), each
//                                decoded: event, subType, circuit, elements
//   watch MS                     the message trace of MS milliseconds, one line a message
// Exit status 0 when every request was answered, 1 when one was not, 2 for a bad command line.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qztup_unit.h"
#include "ss7/ss_hframe_host.h"

namespace {

using qztup::Bytes;
constexpr uint8_t kTupChannel = 29, kTraceChannel = 47;

const char kSynopsis[] =
    "--dir DIR [--channel N] [--user-channel N] [--timeout MS] STEP...\n"
    "  gen [NAME VALUE...], read gen|nsap SAP|usap SAP|cir ID, sts nsap SAP|usap SAP|cir ID,\n"
    "  sta cir ID, nsap SAP MTPSAP OPC, usap SAP,\n"
    "  cirs ID CIC DPC COUNT [group G] [opc OPC] [sap S], blk|ubl|rsc CIR, del CIR N, quiet,\n"
    "  ntrace SAP on|off, trace MASK on|off, mdu EVNT ENT [SAP GROUP CIR CNT],\n"
    "  bind SUID SPID, listen MS [N], watch MS";

enum class Kind { kManage, kBind, kListen, kWatch };

struct Step {
    std::string what; // the step's words, for its line
    Kind kind = Kind::kManage;
    Bytes unit;
    int ms = 0;          // listen, watch: for how long
    unsigned count = 0;  // listen: as many indications (0: any number)
    uint8_t readEnt = 0; // a read: the element whose record to tell
    bool status = false; // a circuit's status: its states
    bool opcOfSap = false; // circuits: their own point code is their network SAP's
    uint16_t sap = 0;
};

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
                   (w[i + n + 1] == "group" || w[i + n + 1] == "opc" || w[i + n + 1] == "sap"))
                n += 2;
            if (!need(n))
                return false;
            for (size_t a = 0; a < 4; a++)
                if (!num(a + 1, max[a], names[a], &v[a]))
                    return false;
            for (size_t a = 5; a < n; a += 2) {
                const std::string &key = w[i + a];
                if (!num(a + 1, key == "sap" || key == "group" ? 0xFFFF : 0xFFFFFFFF, key.c_str(),
                         key == "group" ? &group : key == "opc" ? &opc : &sap))
                    return false;
                withOpc = withOpc || key == "opc";
            }
            s.unit = qztup::CircuitRequest(static_cast<uint32_t>(v[0]), static_cast<uint16_t>(v[1]),
                                           static_cast<uint32_t>(opc), static_cast<uint32_t>(v[2]),
                                           static_cast<uint16_t>(v[3]), static_cast<uint16_t>(sap),
                                           static_cast<uint16_t>(group));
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
        } else {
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
    printf("%s\n", line.c_str());
    return true;
}

// The host channels a run needs, each opened when a step first uses it.
class Channels {
public:
    Channels(std::string socket, int timeoutMs) : socket_(std::move(socket)), timeoutMs_(timeoutMs) {}
    qzchan::File *Get(unsigned channel)
    {
        for (auto &c : open_)
            if (c.first == channel)
                return c.second.get();
        std::unique_ptr<qzchan::File> f;
        qzchan::Status st = qzchan::File::OpenChannel(socket_, channel, &f, timeoutMs_);
        if (st != qzchan::kSuccess) {
            fprintf(stderr, "qztup: cannot open host channel %u: status 0x%08X\n", channel, st);
            return nullptr;
        }
        open_.emplace_back(channel, std::move(f));
        return open_.back().second.get();
    }

private:
    std::string socket_;
    int timeoutMs_;
    std::vector<std::pair<unsigned, std::unique_ptr<qzchan::File>>> open_;
};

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
    bool all = true;
    for (const Step &s : steps) {
        unsigned c = s.kind == Kind::kManage ? channel : s.kind == Kind::kWatch ? kTraceChannel : userChannel;
        qzchan::File *f = ch.Get(c);
        if (f == nullptr)
            return qzcli::kRefused;
        if (s.kind == Kind::kManage) {
            all = Ask(*f, s, timeoutMs) && all;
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
