// qzcalls: a stand-in for the call-control applications of the two ends of a network. It places
// calls from one board to another over ISUP and releases them, and sends SCCP unit data through
// global-title translation, which the far end answers back; it prints what it saw.
//
//   qzcalls --from DIR --to DIR [--calls N] [--udts N] [--rate CPS] [--minutes M]
//           [--circuits LIST] [--called DIGITS] [--gt FROM TO] [--ssn N] [--hold MS]
//           [--timeout MS] [--report S] [--quiet]
//           [--tup-calls N] [--tup-circuits LIST] [--both-ways]
//   (options also as --name=VALUE; --help prints the usage)
// With --tup-calls it also places TUP calls (host channel 17; only those, unless --calls or
// --udts is given): IAM or IAI, ACM, ANC or ANN, held, CLF, RLG; --both-ways has each board
// call on the circuits it controls (the calling board the odd ones, the called board the even).
//
// Exit status: 0 when every call completed and every unit datum was answered, 1 otherwise, 2 for
// a bad command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calls_run.h"
#include "calls_tup.h"
#include "qzcli/qzcli.h"

namespace {

bool Real(const char *s, double *out)
{
    char *end = nullptr;
    double v = strtod(s, &end);
    if (end == s || *end != 0 || !(v >= 0))
        return false;
    *out = v;
    return true;
}

bool Digits(const std::string &s)
{
    return !s.empty() && s.size() <= 20 && s.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    qzcli::Args cl("qzcalls",
                   "--from DIR --to DIR [--calls N] [--udts N] [--rate CPS] [--minutes M]\n"
                   "               [--circuits LIST] [--called DIGITS] [--gt FROM TO] [--ssn N]\n"
                   "               [--hold MS] [--timeout MS] [--report S] [--quiet]",
                   {{"from", "DIR", "the calling board's run directory"},
                    {"to", "DIR", "the called board's run directory"},
                    {"calls", "N", "calls to place (0 to 10000000)"},
                    {"udts", "N", "unit data to send (0 to 10000000)"},
                    {"rate", "CPS", "calls started per second"},
                    {"minutes", "M", "run for M minutes instead of a count"},
                    {"circuits", "LIST", "the circuits to call on (1-3,5)"},
                    {"called", "DIGITS", "the called number"},
                    {"gt", "FROM TO", "the two boards' global titles"},
                    {"ssn", "N", "the subsystem of the unit data (2 to 255)"},
                    {"hold", "MS", "how long a call is held"},
                    {"timeout", "MS", "how long an answer may take"},
                    {"report", "S", "a progress line every S seconds"},
                    {"quiet", nullptr, "no line per call"},
                    {"tup-calls", "N", "TUP calls to place (0 to 10000000)"},
                    {"tup-circuits", "LIST", "the TUP circuits to call on (1-15,17-31)"},
                    {"both-ways", nullptr, "TUP calls from both boards"}});
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    qzcalls::Options o;
    o.from = cl.Str("from");
    o.to = cl.Str("to");
    o.verbose = !cl.Has("quiet");
    cl.Num("calls", 0, 10000000, &o.calls);
    cl.Num("udts", 0, 10000000, &o.udts);
    cl.Num("ssn", 2, 255, &o.ssn);
    cl.Num("hold", 0, 3600000, &o.holdMs);
    cl.Num("timeout", 1, 3600000, &o.timeoutMs);
    cl.Num("report", 0, 3600, &o.reportSecs);
    for (const char *name : {"rate", "minutes"}) {
        double *to = std::string(name) == "rate" ? &o.rate : &o.minutes;
        if (cl.Has(name) && !Real(cl.Str(name).c_str(), to))
            return cl.UsageError(std::string("--") + name + ": '" + cl.Str(name) +
                                 "' is not a number from 0 up");
    }
    if (cl.Has("circuits") && !qzcalls::ParseCircuits(cl.Str("circuits"), &o.circuits))
        return cl.UsageError("--circuits: '" + cl.Str("circuits") + "' is not a list of circuits");
    if (cl.Has("called")) {
        o.called = cl.Str("called");
        if (!Digits(o.called))
            return cl.UsageError("--called: '" + o.called + "' is not 1 to 20 digits");
    }
    if (cl.Has("gt")) {
        std::string gt = cl.Str("gt");
        o.fromGt = gt.substr(0, gt.find(' '));
        o.toGt = gt.substr(gt.find(' ') + 1);
        if (!Digits(o.fromGt) || !Digits(o.toGt))
            return cl.UsageError("--gt: '" + gt + "' are not two titles of 1 to 20 digits");
    }
    qzcalls::TupOptions tup;
    cl.Num("tup-calls", 0, 10000000, &tup.calls);
    tup.circuits = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    if (cl.Has("tup-circuits") && !qzcalls::ParseCircuits(cl.Str("tup-circuits"), &tup.circuits))
        return cl.UsageError("--tup-circuits: '" + cl.Str("tup-circuits") + "' is not a list of circuits");
    tup.bothWays = cl.Has("both-ways");
    if (tup.calls > 0 && !cl.Has("calls") && !cl.Has("udts"))
        o.calls = o.udts = 0;
    if (cl.UsageFailed())
        return qzcli::kUsage;
    if (!cl.Words().empty())
        return cl.UsageError("unexpected '" + cl.Words()[0] + "'");
    if (o.from.empty() || o.to.empty())
        return cl.UsageError("name both boards with --from DIR and --to DIR");
    for (const std::string &dir : {o.from, o.to})
        if (!qzcli::SocketThere(qzcli::DirSocket(dir)))
            return qzcli::kRefused;
    if (tup.calls > 0) {
        tup.from = o.from;
        tup.to = o.to;
        tup.holdMs = o.holdMs;
        tup.timeoutMs = o.timeoutMs;
        tup.verbose = o.verbose;
        tup.called = o.called;
        qzcalls::TupResult t = qzcalls::RunTup(tup, [](const std::string &line) { printf("%s\n", line.c_str()); });
        if (!t.error.empty()) {
            printf("qzcalls: %s\n", t.error.c_str());
            return 1;
        }
        printf("tup calls: %d placed, %d completed, %d failed, %d gave way in %.1f s (%d IAI, %d ANC, %d ANN)\n",
               t.placed, t.completed, t.failed, t.gaveWay, t.seconds, t.iai, t.anc, t.ann);
        if (o.calls == 0 && o.udts == 0)
            return t.failed == 0 && t.completed == t.placed ? 0 : 1;
        if (t.failed != 0 || t.completed != t.placed)
            return 1;
    }
    qzcalls::Result r = qzcalls::Run(o, [](const std::string &line) { printf("%s\n", line.c_str()); });
    if (!r.error.empty()) {
        printf("qzcalls: %s\n", r.error.c_str());
        return 1;
    }
    printf("calls: %d placed, %d completed, %d failed in %.1f s (%.2f completed per second)\n",
           r.placed, r.completed, r.failed, r.seconds, r.seconds > 0 ? r.completed / r.seconds : 0);
    printf("unit data: %d sent, %d delivered, %d answered back, %d lost, %d duplicated\n",
           r.udtSent, r.udtDelivered, r.udtAnswered, r.udtLost, r.udtDuplicate);
    bool clean = r.failed == 0 && r.completed == r.placed && r.udtLost == 0 &&
                 r.udtAnswered == r.udtSent && r.udtDuplicate == 0;
    return clean ? 0 : 1;
}
