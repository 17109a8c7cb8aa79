// qzdump: stops a board with an NMI through its driver daemon, reads what its NMI command loop
// offers (registers, configuration, registered regions, memory ranges, optionally a memory
// sweep) and releases it again, writing a text report.
//
//   qzdump (--socket PATH | --dir DIR) [--out FILE] [--mem ADDR LEN]... [--regions]
//          [--image FILE] [--sweep PATTERN WIDTH] [--no-nmi] [--stay] [--timeout MS]
//
// --regions also dumps each registered region's bytes; --image saves the --mem ranges, as far as
// the board can read them, with the registers and the kernel context's address as a memory
// image for qzsnap (instead of printing them); --no-nmi talks to a board already in its loop;
// --stay leaves it there. Exit status 0 when everything asked for was read, 1 otherwise,
// 2 for usage errors.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "nmihost.h"
#include "plat/be.h"
#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzdrvctl.h"
#include "qzdrvif.h"
#include "snapimage.h"

namespace {


// The window through the driver's raw-memory and NMI control codes.
class DriverWindow : public qzdump::WindowAccess {
public:
    explicit DriverWindow(qzchan::File *f, int timeoutMs) : f_(f), timeoutMs_(timeoutMs) {}
    bool Read(uint32_t offset, void *buffer, uint32_t length) override
    {
        uint32_t got = 0;
        return Check(qzdrvctl::RawRead(*f_, offset, buffer, length, &got, timeoutMs_),
                     "RAWREAD") && (got == length || Fail("RAWREAD: short answer"));
    }
    bool Write(uint32_t offset, const void *buffer, uint32_t length) override
    {
        return Check(qzdrvctl::RawWrite(*f_, offset, buffer, length, timeoutMs_), "RAWWRITE");
    }
    bool RaiseNmi() override
    {
        return Check(f_->Ioctl(IOCTL_QZ32KD_GENQZNMI, nullptr, 0, nullptr, 0, nullptr, timeoutMs_),
                     "GENQZNMI");
    }
    std::string Error() const override { return error_; }

private:
    bool Check(qzchan::Status s, const char *what)
    {
        if (s == qzchan::kSuccess)
            return true;
        char m[80];
        snprintf(m, sizeof m, "%s failed with status 0x%08X", what, s);
        return Fail(m);
    }
    bool Fail(const std::string &m)
    {
        error_ = m;
        return false;
    }
    qzchan::File *f_;
    int timeoutMs_;
    std::string error_;
};

struct Options {
    std::string socket, out, image;
    std::vector<std::pair<uint32_t, uint32_t>> mem;
    bool regions = false, nmi = true, stay = false, sweep = false;
    uint32_t pattern = 0, width = 0;
    int timeoutMs = 5000;
};

// The command line into `o`: -1 go on, else the exit status.
int ParseArgs(int argc, char **argv, Options *o)
{
    std::vector<qzcli::Option> opts = qzcli::BoardOptions();
    opts.insert(opts.end(), {{"out", "FILE", "the report into FILE"},
                             {"mem", "ADDR LEN", "board memory into the report (again for more)"},
                             {"regions", nullptr, "the kernel's memory regions"},
                             {"image", "FILE", "the memory read saved as an image"},
                             {"sweep", "PATTERN WIDTH", "memory that does not hold PATTERN"},
                             {"no-nmi", nullptr, "the board is in its NMI loop already"},
                             {"stay", nullptr, "leave the board in its NMI loop"}});
    qzcli::Args cl("qzdump",
                   "(--socket PATH | --dir DIR) [--out FILE] [--mem ADDR LEN]... [--regions]\n"
                   "              [--image FILE] [--sweep PATTERN WIDTH] [--no-nmi] [--stay] "
                   "[--timeout MS]",
                   opts);
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    auto pair = [&](const std::string &name, const std::string &v, uint32_t *a, uint32_t *b) {
        size_t sp = v.find(' ');
        if (qzcli::ParseU32(v.substr(0, sp), a) && qzcli::ParseU32(v.substr(sp + 1), b))
            return true;
        cl.UsageError("--" + name + ": '" + v + "' is not two numbers from 0 to 4294967295");
        return false;
    };
    for (const std::string &m : cl.All("mem")) {
        uint32_t v = 0, w = 0;
        if (pair("mem", m, &v, &w))
            o->mem.emplace_back(v, w);
    }
    if (cl.Has("sweep"))
        o->sweep = pair("sweep", cl.Str("sweep"), &o->pattern, &o->width);
    o->out = cl.Str("out");
    o->image = cl.Str("image");
    o->regions = cl.Has("regions");
    o->nmi = !cl.Has("no-nmi");
    o->stay = cl.Has("stay");
    cl.Num("timeout", 1, 3599999, &o->timeoutMs);
    return qzcli::BoardReady(cl, 0, 0, &o->socket);
}

// The register record of a memory image: SRR0, SRR1, CR, XER, LR, CTR, GPR0-31, big-endian.
std::vector<uint8_t> RegisterRecord(const qzdump::Registers &r)
{
    const uint32_t head[6] = {r.srr0, r.srr1, r.cr, r.xer, r.lr, r.ctr};
    std::vector<uint8_t> out(qzsnapimg::kRegsLen);
    for (int i = 0; i < 6; i++)
        be_put32(&out[4 * i], head[i]);
    for (int i = 0; i < 32; i++)
        be_put32(&out[24 + 4 * i], r.gpr[i]);
    return out;
}

// The --mem ranges, as far as the board can read them, into the image file.
bool SaveImage(qzdump::NmiSession &s, const Options &o, const qzdump::Registers &regs,
               const qzdump::Config &conf, std::string *report)
{
    qzsnapimg::Image img;
    img.rkoctx = conf.rkoctx;
    img.regs = RegisterRecord(regs);
    for (const auto &m : o.mem) {
        bool read = s.DumpReadable(m.first, m.second, [&](uint32_t at, const std::vector<uint8_t> &b) {
            img.Add(at, b);
        });
        if (!read) {
            *report += "FAILED: memory image: " + s.error() + "\n";
            return false;
        }
    }
    std::string err;
    if (!qzsnapimg::Write(o.image, img, &err)) {
        *report += "FAILED: memory image: " + err + "\n";
        return false;
    }
    char line[160];
    snprintf(line, sizeof line, "Image %s: %zu bytes in %zu segments\n", o.image.c_str(),
             img.Bytes(), img.segments.size());
    *report += line;
    for (const qzsnapimg::Segment &seg : img.segments) {
        snprintf(line, sizeof line, "  0x%08X - 0x%08X\n", seg.address,
                 seg.address + (uint32_t)seg.bytes.size() - 1);
        *report += line;
    }
    return true;
}

// Reads everything asked for into report; false at the first failure (noted in the report).
bool Collect(qzdump::NmiSession &s, const Options &o, std::string *report)
{
    auto fail = [&](const char *what) {
        *report += std::string("FAILED: ") + what + ": " + s.error() + "\n";
        return false;
    };
    qzdump::Registers regs;
    if (!s.DumpRegs(&regs))
        return fail("registers");
    *report += qzdump::FormatRegisters(regs);
    qzdump::Config conf;
    if (!s.DumpConf(&conf))
        return fail("configuration");
    *report += qzdump::FormatConfig(conf);
    uint32_t count = 0;
    if (!s.RegionCount(&count))
        return fail("region count");
    std::vector<qzdump::Region> regions;
    for (uint32_t n = 0; n < count && n < 32; n++) {
        qzdump::Region r;
        if (!s.NextRegion(n, &r))
            return fail("region");
        regions.push_back(r);
    }
    *report += qzdump::FormatRegions(regions);
    bool ok = true;
    auto dump = [&](uint32_t address, uint32_t length, bool region) {
        std::vector<uint8_t> bytes;
        uint8_t cc = 0;
        bool done = region ? s.DumpRegion(address, length, &bytes, &cc)
                           : s.DumpMem(address, length, &bytes, &cc);
        if (!done)
            return fail("memory");
        *report += qzdump::FormatMemory(address, bytes);
        if (cc != qzdump::kDone) {
            char m[120];
            snprintf(m, sizeof m, "  stopped at 0x%08X: %s\n", address + (uint32_t)bytes.size(),
                     qzdump::CcodeText(cc));
            *report += m;
            ok = false;
        }
        return true;
    };
    if (!o.image.empty()) {
        if (!SaveImage(s, o, regs, conf, report))
            return false;
    } else {
        for (const auto &m : o.mem)
            if (!dump(m.first, m.second, false))
                return false;
    }
    if (o.regions)
        for (const qzdump::Region &r : regions)
            if (!dump(r.address, r.length, true))
                return false;
    if (o.sweep) {
        qzdump::DiagResult d;
        if (!s.Sweep(o.pattern, o.width, &d, 600000))
            return fail("memory sweep");
        *report += qzdump::FormatDiag(d);
        ok = ok && d.ccode == qzdump::kDone;
    }
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    if (int r = ParseArgs(argc, argv, &o); r >= 0)
        return r;
    std::unique_ptr<qzchan::File> f;
    qzchan::Status st = qzchan::File::OpenControl(o.socket, &f, o.timeoutMs);
    if (st != qzchan::kSuccess) {
        fprintf(stderr, "qzdump: cannot open the board's device at %s (0x%08X)\n", o.socket.c_str(),
                st);
        return 1;
    }
    DriverWindow w(f.get(), o.timeoutMs);
    qzdump::NmiSession s(&w, o.timeoutMs);
    if (o.nmi && !w.RaiseNmi()) {
        fprintf(stderr, "qzdump: NMI: %s\n", w.Error().c_str());
        return 1;
    }
    if (!s.WaitSign(o.timeoutMs)) {
        fprintf(stderr, "qzdump: %s\n", s.error().c_str());
        return 1;
    }
    std::string report = "qzdump of the board at " + o.socket + "\n";
    bool ok = Collect(s, o, &report);
    if (!o.stay) {
        if (s.Leave())
            report += "Released: the board leaves its NMI loop\n";
        else
            report += "FAILED: release: " + s.error() + "\n", ok = false;
    }
    FILE *out = o.out.empty() ? stdout : fopen(o.out.c_str(), "w");
    if (out == nullptr) {
        fprintf(stderr, "qzdump: cannot write %s: %s\n", o.out.c_str(), strerror(errno));
        return 1;
    }
    fputs(report.c_str(), out);
    if (out != stdout && fclose(out) != 0) {
        fprintf(stderr, "qzdump: writing %s failed\n", o.out.c_str());
        return 1;
    }
    return ok ? 0 : 1;
}
