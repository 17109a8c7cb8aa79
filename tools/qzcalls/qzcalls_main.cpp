// qzcalls: a stand-in for the call-control applications of the two ends of a network. It places
// calls from one board to another over ISUP and releases them, and sends SCCP unit data through
// global-title translation, which the far end answers back; it prints what it saw.
//
//   qzcalls --from DIR --to DIR [--calls N] [--udts N] [--rate CPS] [--minutes M]
//           [--circuits LIST] [--called DIGITS] [--gt FROM TO] [--ssn N] [--hold MS]
//           [--timeout MS] [--report S] [--quiet]
//
// Exit status: 0 when every call completed and every unit datum was answered, 1 otherwise, 2 for
// a bad command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calls_run.h"

namespace {

void Usage()
{
    fprintf(stderr,
            "usage: qzcalls --from DIR --to DIR [--calls N] [--udts N] [--rate CPS] [--minutes M]\n"
            "               [--circuits LIST] [--called DIGITS] [--gt FROM TO] [--ssn N]\n"
            "               [--hold MS] [--timeout MS] [--report S] [--quiet]\n");
}

bool Int(const char *s, long lo, long hi, long *out)
{
    char *end = nullptr;
    errno = 0;
    long v = strtol(s, &end, 0);
    if (end == s || *end != 0 || errno != 0 || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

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
    qzcalls::Options o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool has = i + 1 < argc;
        long v = 0;
        bool ok = true;
        if (a == "--quiet") {
            o.verbose = false;
        } else if (!has) {
            ok = false;
        } else if (a == "--from") {
            o.from = argv[++i];
        } else if (a == "--to") {
            o.to = argv[++i];
        } else if (a == "--calls") {
            ok = Int(argv[++i], 0, 10000000, &v);
            o.calls = static_cast<int>(v);
        } else if (a == "--udts") {
            ok = Int(argv[++i], 0, 10000000, &v);
            o.udts = static_cast<int>(v);
        } else if (a == "--rate") {
            ok = Real(argv[++i], &o.rate);
        } else if (a == "--minutes") {
            ok = Real(argv[++i], &o.minutes);
        } else if (a == "--circuits") {
            ok = qzcalls::ParseCircuits(argv[++i], &o.circuits);
        } else if (a == "--called") {
            o.called = argv[++i];
            ok = Digits(o.called);
        } else if (a == "--gt" && i + 2 < argc) {
            o.fromGt = argv[++i];
            o.toGt = argv[++i];
            ok = Digits(o.fromGt) && Digits(o.toGt);
        } else if (a == "--ssn") {
            ok = Int(argv[++i], 2, 255, &v);
            o.ssn = static_cast<uint8_t>(v);
        } else if (a == "--hold") {
            ok = Int(argv[++i], 0, 3600000, &v);
            o.holdMs = static_cast<int>(v);
        } else if (a == "--timeout") {
            ok = Int(argv[++i], 1, 3600000, &v);
            o.timeoutMs = static_cast<int>(v);
        } else if (a == "--report") {
            ok = Int(argv[++i], 0, 3600, &v);
            o.reportSecs = static_cast<int>(v);
        } else {
            ok = false;
        }
        if (!ok) {
            fprintf(stderr, "qzcalls: bad option or value at '%s'\n", a.c_str());
            Usage();
            return 2;
        }
    }
    if (o.from.empty() || o.to.empty()) {
        Usage();
        return 2;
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
