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
//         read gen                     the general configuration read back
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
    "  read gen                          the general configuration read back\n"
    "  trace MASK on|off                 trace flags of MASK set or cleared\n"
    "  mdu EVNT ENT [SAP GROUP CIR CNT]  operation EVNT on element ENT\n"
    "options: --socket PATH (the driver's socket), --dir DIR (DIR/qzdriver.sock),\n"
    "         --channel N (the requests' own host channel, 15), --timeout MS (10000)\n";

struct Step {
    std::string what; // the step's words, for its line
    Bytes unit;
    bool readGen = false;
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
        } else if (k == "read") {
            if (!need(1))
                return false;
            if (w[i + 1] != "gen") {
                *err = "step 'read' reads 'gen', not '" + w[i + 1] + "'";
                return false;
            }
            s.unit = qztup::Request(TUP_OP_GET, TUP_EL_GEN);
            s.readGen = true;
            i += 2;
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
    if (s.readGen && tupMduCcode(unit) == TUP_CC_OK)
        line += "; " + qztup::DescribeGen(unit + TUP_MDU_WIRE(TUP_MDU_DATA));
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
