// qztup: the TUP layer's manager for an operator, until the host's management library takes
// its steps: management data units to entity 29 of a board over host channel 29, from a host
// channel of its own, and one line for each answer.
//
//   qztup [--socket PATH | --dir DIR] [--channel N] [--timeout MS] STEP...
//
// Steps:  gen [NAME VALUE...]          general configuration: the host's defaults, with the
//                                      fields named overridden (maxSaps, maxNetSaps,
//                                      maxCircuits, qzmonTimeout, maxCircGrp, maxOpcs, maxDpcs,
//                                      maxRoutes, alarmLevel, poolUpper, poolLower, timerRes,
//                                      traceFlags, chkptType, haState, mcState, mtpPauseTmr)
//         read gen | nsap SAP | usap SAP | cir ID
//                                      a configuration read back
//         sts nsap SAP | usap SAP | cir ID   statistics;  sta cir ID   a circuit's states
//         nsap SAP MTPSAP OPC          network SAP on MTP3's SAP MTPSAP, point code OPC
//         usap SAP                     user SAP
//         cirs ID CIC OPC DPC COUNT    COUNT circuits from number ID and CIC, OPC to DPC
//         blk|ubl|rsc CIR              maintenance block, unblock or reset of a circuit
//         del CIR N                    N circuits deleted (del 0 0: all)
//         quiet                        every circuit reset quietly
//         ntrace SAP on|off            the network SAP's message trace to the host
//         trace MASK on|off            sets or clears the trace flags of MASK
//         mdu EVNT ENT [SAP GROUP CIR CNT]
//                                      any request: operation EVNT on element ENT
// Each answer's line: the step, its result code (ccode) and the unit's fields by name; a read
// of the general configuration adds the record's fields.
// Exit status 0 when every request was answered, 1 when one was not, 2 for a bad command line.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qzchan/qzchan.h"
#include "qztup_args.h"
#include "qztup_unit.h"

namespace {

using qztup::Bytes;
constexpr uint8_t kTupChannel = 29;

const char kUsage[] =
    "usage: qztup [--socket PATH | --dir DIR] [--channel N] [--timeout MS] STEP...\n"
    "  gen [NAME VALUE...]               general configuration (the host's defaults, fields\n"
    "                                    overridden by name)\n"
    "  read gen|nsap SAP|usap SAP|cir ID a configuration read back\n"
    "  sts nsap SAP|usap SAP|cir ID      statistics\n"
    "  sta cir ID                        a circuit's states\n"
    "  nsap SAP MTPSAP OPC               network SAP on MTP3's SAP MTPSAP, point code OPC\n"
    "  usap SAP                          user SAP\n"
    "  cirs ID CIC OPC DPC COUNT         COUNT circuits from number ID and CIC\n"
    "  blk|ubl|rsc CIR                   maintenance block, unblock or reset of a circuit\n"
    "  del CIR N                         N circuits deleted (del 0 0: all)\n"
    "  quiet                             every circuit reset quietly\n"
    "  ntrace SAP on|off                 the network SAP's message trace to the host\n"
    "  trace MASK on|off                 trace flags of MASK set or cleared\n"
    "  mdu EVNT ENT [SAP GROUP CIR CNT]  operation EVNT on element ENT\n"
    "options: --socket PATH (the driver's socket), --dir DIR (DIR/qzdriver.sock),\n"
    "         --channel N (the requests' own host channel, 15), --timeout MS (10000)\n";

struct Step {
    std::string what; // the step's words, for its line
    Bytes unit;
    uint8_t readEnt = 0; // a read: the element whose record to tell
    bool status = false; // a circuit's status: its states
};

int Usage(const std::string &err)
{
    fprintf(stderr, "qztup: %s\n%s", err.c_str(), kUsage);
    return 2;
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
            uint64_t v[5] = {};
            const char *names[5] = {"ID", "CIC", "OPC", "DPC", "COUNT"};
            const uint64_t max[5] = {0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF};
            if (!need(5))
                return false;
            for (size_t a = 0; a < 5; a++)
                if (!num(a + 1, max[a], names[a], &v[a]))
                    return false;
            s.unit = qztup::CircuitRequest(static_cast<uint32_t>(v[0]), static_cast<uint16_t>(v[1]),
                                           static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[3]),
                                           static_cast<uint16_t>(v[4]));
            i += 6;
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
        } else {
            *err = "unknown step '" + k + "'";
            return false;
        }
        steps->push_back(s);
    }
    return true;
}

// One request and its answer's line; false when none came.
bool Ask(qzchan::File &f, const Step &s, int timeoutMs)
{
    Bytes frame = {0, 0, static_cast<uint8_t>(s.unit.size() >> 8), static_cast<uint8_t>(s.unit.size())};
    frame.insert(frame.end(), s.unit.begin(), s.unit.end());
    if (f.SendPacket(kTupChannel, frame.data(), frame.size(), 0, timeoutMs) != qzchan::kSuccess) {
        printf("%s: cannot send\n", s.what.c_str());
        return false;
    }
    qzchan::Packet p;
    if (f.ReceivePacket(&p, timeoutMs) != qzchan::kSuccess) {
        printf("%s: no answer\n", s.what.c_str());
        return false;
    }
    const Bytes &w = p.payload;
    size_t st = w.size() >= 4 ? static_cast<size_t>(w[0] << 8 | w[1]) : 0;
    size_t end = w.size() >= 4 ? static_cast<size_t>(w[2] << 8 | w[3]) : 0;
    if (w.size() < 4 || st > end || 4 + end != w.size() || end - st != TUP_MDU_WIRE_LEN ||
        w[4 + st] != TUP_EV_MDU) {
        printf("%s: malformed answer of %zu octets\n", s.what.c_str(), w.size());
        return false;
    }
    const uint8_t *unit = w.data() + 4 + st;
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

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0); // each answer's line as it comes, also into a pipe
    qztup::Options o;
    std::string err;
    if (!qztup::ParseArgs(argc, argv, &o, &err))
        return Usage(err);
    if (o.help) {
        fputs(kUsage, stdout);
        return 0;
    }
    std::vector<Step> steps;
    if (!ParseSteps(o.words, &steps, &err))
        return Usage(err);
    if (o.socket.empty())
        return Usage("no driver socket (--socket PATH or --dir DIR)");
    if (steps.empty())
        return Usage("no step");
    struct stat sb;
    if (stat(o.socket.c_str(), &sb) != 0) {
        fprintf(stderr, "%s: %s\n", o.socket.c_str(), strerror(errno));
        return 1;
    }
    std::unique_ptr<qzchan::File> f;
    qzchan::Status st = qzchan::File::OpenChannel(o.socket, o.channel, &f, o.timeoutMs);
    if (st != qzchan::kSuccess) {
        fprintf(stderr, "qztup: cannot open host channel %u: status 0x%08X\n", o.channel, st);
        return 1;
    }
    bool all = true;
    for (const Step &s : steps)
        all = Ask(*f, s, o.timeoutMs) && all;
    return all ? 0 : 1;
}
