// qzsccp: configures, controls and queries a board's SCCP layer over host channel 30 as its
// layer manager would, with SpMngmt images; prints one line for each answer.
//
//   qzsccp [--socket PATH | --dir DIR] [--channel N] [--inst N] [--timeout MS] [--opc PC] STEP...
//
// The requests come from host channel N (14), name the board's number as the layer's instance
// unless --inst gives another, and wait MS milliseconds (10000) for each answer. The network
// SAPs, user SAPs and routes name own point code PC (0x10).
//
// Steps:  gen [LEVEL [MEM]]        general configuration (2 user and 2 network SAPs, 8 routes,
//                                  8 address maps, alarm level LEVEL, 1 when not given; memory
//                                  congestion level 1 below MEM percent free, 3 when not given)
//         nsap SAP SWTCH SPID      network SAP toward entity 21 (switch 1 ITU, 2 ANSI)
//         usap SAP SWTCH           user SAP (switch 3-8)
//         rte DPC SSN              route with one subsystem, both available; delrte DPC
//                                  deletes it
//         gt DIGITS FMT SW [PC]    address map of the digits to an address with global-title
//                                  format FMT of switch SW (with PC: routed on point code PC
//                                  and the subsystem); delgt DIGITS deletes it
//         read gen | read usap SAP | read nsap SAP | read rte DPC | read gt DIGITS
//                                  read-back, compared with what this run configured
//         level N                  control: alarm level N
//         trace on|off             control: message trace
//         sta SAP                  status of a user SAP
//         sts gen|usap|nsap N ACTION   statistics (action 0 report and reset, 1 report)
//         short                    a configuration request cut short (refused by the layer)
// A request's line gives the answer's event, the result code and, for a read-back, whether the
// element came back as configured. Exit status 0 when every request was answered, 1 when one
// was not, 2 for a bad command line.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzdrvif.h"
#include "sp_img.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kSccpChannel = 30;

int gTimeout = 10000;
unsigned gChannel = 14;
uint8_t gInst = 0;
bool gInstGiven = false;
uint32_t gOpc = 0x10;

// The board's number as its driver gave it: the SCCP layer's instance.
bool BoardNumber(const std::string &socket, uint8_t *out)
{
    std::unique_ptr<qzchan::File> f;
    if (qzchan::File::OpenControl(socket, &f, gTimeout) != qzchan::kSuccess)
        return false;
    uint8_t info[20] = {};
    uint32_t got = 0;
    if (f->Ioctl(IOCTL_QZ32KD_GETDEVINFO, nullptr, 0, info, sizeof info, &got, gTimeout) != 0 ||
        got < 14)
        return false;
    *out = info[12]; // word 6, little-endian
    return true;
}

struct Image {
    uint8_t b[SP_MNGMT_LEN] = {};
    void u16(uint32_t off, uint16_t v) { cmImgSetU16(b, off, v); }
    void u32(uint32_t off, uint32_t v) { cmImgSetU32(b, off, v); }
};

bool Num(const std::string &text, uint32_t *out)
{
    char *end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != 0 || errno != 0 || v > 0xFFFFFFFFull)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

Image Header(uint8_t type, int16_t elmnt, int16_t inst1 = 0, int16_t inst3 = 0)
{
    Image i;
    i.b[SP_HDR_MSGTYPE] = type;
    i.b[SP_HDR_ENT] = 30;
    i.b[SP_HDR_INST] = gInst;
    i.u16(SP_HDR_ELMNT, static_cast<uint16_t>(elmnt));
    i.u16(SP_HDR_ELMNTINST1, static_cast<uint16_t>(inst1));
    i.u16(SP_HDR_ELMNTINST3, static_cast<uint16_t>(inst3));
    return i;
}

Image Gen(uint8_t level, uint32_t mem)
{
    Image i = Header(SP_TCFG, STGEN);
    i.b[SP_GEN_NMBSAPS] = 2;
    i.b[SP_GEN_NMBNSAPS] = 2;
    i.u16(SP_GEN_NMBADDRS, 8);
    i.u16(SP_GEN_NMBRTES, 8);
    i.u16(SP_GEN_NMBADJDPC, 4);
    for (uint32_t w = 0; w < 6; w++)
        i.u16(SP_GEN_SCLITIMERES + 2 * w, 10); // one-second ticks
    i.u16(SP_GEN_DEFNSAPTMR + 2, 30);
    i.b[SP_GEN_DEFNSAPTMR] = 1;
    i.b[SP_GEN_SM + SP_SM_DSTENT] = static_cast<uint8_t>(gChannel);
    i.b[SP_GEN_ALARMLEVEL] = level;
    i.u32(SP_GEN_MEMTHRESH1, mem);
    i.u32(SP_GEN_MEMTHRESH2, 2);
    i.u32(SP_GEN_MEMTHRESH3, 1);
    return i;
}

Image Nsap(int16_t sap, int16_t swtch, int16_t spId)
{
    Image i = Header(SP_TCFG, STNSAP, sap);
    i.u16(SP_NSAP_SWTCH, static_cast<uint16_t>(swtch));
    i.u32(SP_NSAP_DPC, gOpc);
    i.u16(SP_NSAP_MSGLEN, 272);
    i.u16(SP_NSAP_TXQTHR, 40);
    i.u16(SP_NSAP_SPID, static_cast<uint16_t>(spId));
    i.b[SP_NSAP_DSTENT] = 21;
    i.b[SP_NSAP_DSTINST] = gInst;
    i.b[SP_NSAP_SSF] = 2;
    i.b[SP_NSAP_HOPCNT] = 15;
    return i;
}

Image Usap(int16_t sap, int16_t swtch)
{
    Image i = Header(SP_TCFG, STSAP, sap);
    i.u16(SP_SAP_SWTCH, static_cast<uint16_t>(swtch));
    i.u16(SP_SAP_NMBMLTOPC, 1);
    i.u32(SP_SAP_OPCS + 4, gOpc);
    i.b[SP_SAP_HOPCNT] = 15;
    i.u32(SP_SAP_QTHRESH1, 100);
    i.u32(SP_SAP_QTHRESH1 + 4, 200);
    i.u32(SP_SAP_QTHRESH1 + 8, 300);
    return i;
}

Image Rte(int16_t elmnt, uint32_t dpc, uint8_t ssn)
{
    Image i = Header(SP_TCFG, elmnt);
    i.u16(SP_RTE_SWTCH, 1);
    i.b[SP_RTE_SSF] = 2;
    i.u32(SP_RTE_DPC, dpc);
    i.u16(SP_RTE_NUMALTOPC, 1);
    i.u32(SP_RTE_OPCS, gOpc);
    i.b[SP_RTE_OPCS + 4] = 0x01; // available from the own point code (no SCCP management yet)
    i.b[SP_RTE_NMBSSNS] = ssn != 0;
    i.b[SP_RTE_SSNS + SP_SSN_SSN] = ssn;
    i.b[SP_RTE_SSNS + SP_SSN_STATUS] = ssn != 0 ? 0x01 : 0; // the subsystem allowed from the start
    return i;
}

// an address's routing indicator, point-code indicator and point code (as the layer reads them)
constexpr uint32_t kAddrRtgInd = 5, kAddrPcInd = 7, kAddrPc = 12;

Image Gt(int16_t elmnt, const std::string &digits, uint8_t fmt, int16_t sw, int64_t pc = -1)
{
    Image i = Header(SP_TCFG, elmnt);
    size_t n = digits.size() > 32 ? 32 : digits.size();
    i.b[SP_AMAP_GTI] = static_cast<uint8_t>(n);
    memcpy(i.b + SP_AMAP_GTI + 4, digits.data(), n);
    i.b[SP_AMAP_REPLGT] = 1;
    uint8_t *a = i.b + SP_AMAP_ADDR;
    a[SP_ADDR_PRES] = 1;
    cmImgSetU16(a, SP_ADDR_SW, static_cast<uint16_t>(sw));
    a[SP_ADDR_GTFORMAT] = fmt;
    if (pc >= 0) {
        a[kAddrRtgInd] = 1;
        a[kAddrPcInd] = 1;
        cmImgSetU32(a, kAddrPc, static_cast<uint32_t>(pc));
    }
    return i;
}

// image octets a read-back returns, by element (the fields the layer sets itself left out)
struct Span {
    uint32_t from, to;
};
const std::map<int16_t, std::vector<Span>> kReadBack = {
    {STGEN, {{20, 56}, {57, 88}, {104, 180}}},
    {STSAP, {{20, 23}, {24, 26}, {28, 516}}},
    {STNSAP, {{20, 32}, {176, 178}, {180, 192}}},
    {STROUT, {{20, 30}, {32, 40}, {96, 101}, {106, 148}}},
    {STADRMAP, {{56, 57}, {60, 120}}},
};

class Session {
public:
    explicit Session(std::unique_ptr<qzchan::File> f) : f_(std::move(f)) {}

    // one request and its answer; false when none came
    bool Ask(const std::string &what, uint8_t ev, const Image &img, bool readBack,
             size_t cut = 0)
    {
        size_t len = SP_REQ_LEN - cut;
        Bytes frame(4 + len, 0);
        frame[2] = static_cast<uint8_t>(len >> 8);
        frame[3] = static_cast<uint8_t>(len);
        frame[4] = ev;
        memcpy(frame.data() + 4 + SP_REQ_IMG_OFF, img.b, SP_MNGMT_LEN - cut);
        if (f_->SendPacket(kSccpChannel, frame.data(), frame.size(), 0, gTimeout) !=
            qzchan::kSuccess) {
            printf("%s: cannot send\n", what.c_str());
            return false;
        }
        for (;;) {
            qzchan::Packet p;
            if (f_->ReceivePacket(&p, gTimeout) != qzchan::kSuccess) {
                printf("%s: no answer\n", what.c_str());
                return false;
            }
            const Bytes &w = p.payload;
            if (w.size() < 4) {
                printf("%s: answer of %zu octets\n", what.c_str(), w.size());
                return true;
            }
            size_t s = static_cast<size_t>(w[0] << 8 | w[1]), e = static_cast<size_t>(w[2] << 8 | w[3]);
            if (s > e || 4 + e != w.size() || e < SP_ANS_END) {
                printf("%s: malformed answer (start %zu, end %zu, %zu octets)\n", what.c_str(), s,
                       e, w.size());
                return true;
            }
            const uint8_t *data = w.data() + 4;
            const uint8_t *back = data + 4;
            uint8_t got = data[s];
            if (got == 0x48) { // a trace indication on the way: shown, and the answer awaited
                printf("trace: event %u, %u octets\n", cmImgGetU16(back, SP_TRC_EVNT),
                       cmImgGetU16(back, SP_TRC_LEN));
                continue;
            }
            uint16_t result = cmImgGetU16(back, SP_HDR_ELMNTINST2);
            std::string how;
            if (readBack && result == 0)
                how = ", " + Compare(img, back);
            printf("%s: confirm 0x%02X result %u (start %zu, end %zu)%s\n", what.c_str(), got,
                   result, s, e, how.c_str());
            if (!readBack && ev == 0x3C && result == 0)
                configured_[Key(img.b)] = Bytes(img.b, img.b + SP_MNGMT_LEN);
            if (ev == 0x44 || ev == 0x40)
                Counters(ev, back);
            return true;
        }
    }

private:
    static std::string Key(const uint8_t *img)
    {
        int16_t el = static_cast<int16_t>(cmImgGetU16(img, SP_HDR_ELMNT));
        std::string k = std::to_string(el) + "/";
        if (el == STSAP || el == STNSAP)
            k += std::to_string(cmImgGetU16(img, SP_HDR_ELMNTINST1));
        else if (el == STROUT)
            k += std::to_string(cmImgGetU32(img, SP_RTE_DPC));
        else if (el == STADRMAP)
            k += std::string(reinterpret_cast<const char *>(img + SP_AMAP_GTI + 4),
                             img[SP_AMAP_GTI] > 32 ? 32 : img[SP_AMAP_GTI]);
        return k;
    }

    std::string Compare(const Image &req, const uint8_t *back)
    {
        auto it = configured_.find(Key(req.b));
        int16_t el = static_cast<int16_t>(cmImgGetU16(req.b, SP_HDR_ELMNT));
        if (it == configured_.end() || kReadBack.count(el) == 0)
            return "read back (nothing of this run to compare)";
        const uint8_t *sent = it->second.data();
        for (const Span &sp : kReadBack.at(el))
            for (uint32_t o = sp.from; o < sp.to; o++)
                if (back[o] != sent[o]) {
                    char t[96];
                    snprintf(t, sizeof t, "read back, differs at offset %u (%u, sent %u)", o,
                             back[o], sent[o]);
                    return t;
                }
        return "read back as configured";
    }

    static void Counters(uint8_t ev, const uint8_t *back)
    {
        if (ev == 0x40) {
            printf("  status %u, %u OPCs, congestion level %u\n",
                   cmImgGetU16(back, SP_SSTA_SAPSTATUS), cmImgGetU16(back, SP_SSTA_NMBMLTOPC),
                   back[SP_SSTA_INCONG]);
            return;
        }
        printf("  counters:");
        for (uint32_t c = 0; c < 11; c++)
            printf(" %u", cmImgGetU32(back, SP_STS_COUNTERS + 4 * c));
        printf("\n");
    }

    std::unique_ptr<qzchan::File> f_;
    std::map<std::string, Bytes> configured_;
};

struct StepDef {
    const char *name;
    int args;
};
const StepDef kSteps[] = {{"gen", -1}, {"nsap", 3}, {"usap", 2}, {"rte", 2}, {"delrte", 1},
                          {"gt", -4},  {"delgt", 1}, {"read", -2}, {"level", 1}, {"trace", 1},
                          {"sta", 1},  {"sts", -3}, {"short", 0}};

const StepDef *FindStep(const std::string &w)
{
    for (const StepDef &s : kSteps)
        if (w == s.name)
            return &s;
    return nullptr;
}

void Usage()
{
    fprintf(stderr,
            "usage: qzsccp [--socket PATH | --dir DIR] [--channel N] [--inst N] [--timeout MS] "
            "[--opc PC] STEP...\n"
            "  gen [LEVEL [MEM]], nsap SAP SWTCH SPID, usap SAP SWTCH, rte DPC SSN, delrte DPC,\n"
            "  gt DIGITS FMT SW [PC], delgt DIGITS, read gen|usap SAP|nsap SAP|rte DPC|gt DIGITS,\n"
            "  level N, trace on|off, sta SAP, sts gen|usap N|nsap N ACTION, short\n");
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0); // each answer's line as it comes, also into a pipe
    std::string socket;
    int i = 1;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        uint32_t v = 0;
        if (strcmp(argv[i], "--socket") == 0)
            socket = argv[i + 1];
        else if (strcmp(argv[i], "--dir") == 0)
            socket = std::string(argv[i + 1]) + "/qzdriver.sock";
        else if (strcmp(argv[i], "--channel") == 0 && Num(argv[i + 1], &v) && v < 256)
            gChannel = v;
        else if (strcmp(argv[i], "--inst") == 0 && Num(argv[i + 1], &v) && v < 256) {
            gInst = static_cast<uint8_t>(v);
            gInstGiven = true;
        } else if (strcmp(argv[i], "--timeout") == 0 && Num(argv[i + 1], &v))
            gTimeout = static_cast<int>(v);
        else if (strcmp(argv[i], "--opc") == 0 && Num(argv[i + 1], &v))
            gOpc = v;
        else {
            Usage();
            return 2;
        }
    }
    if (socket.empty() || i >= argc) {
        Usage();
        return 2;
    }
    // the whole command line is checked before anything is sent
    struct Step {
        std::string k, what;
        std::vector<std::string> args;
    };
    std::vector<Step> steps;
    while (i < argc) {
        std::string k = argv[i];
        const StepDef *d = FindStep(k);
        if (d == nullptr) {
            fprintf(stderr, "qzsccp: unknown step '%s'\n", k.c_str());
            Usage();
            return 2;
        }
        int n = d->args;
        if (n == -1) { // gen: an optional level and memory threshold
            n = 0;
            while (n < 2 && i + n + 1 < argc && FindStep(argv[i + n + 1]) == nullptr)
                n++;
        }
        else if (n == -2) // read: gen alone, others with their key
            n = (i + 1 < argc && std::string(argv[i + 1]) == "gen") ? 1 : 2;
        else if (n == -3) // sts: gen ACTION, or usap|nsap N ACTION
            n = (i + 1 < argc && std::string(argv[i + 1]) == "gen") ? 2 : 3;
        else if (n == -4) // gt: DIGITS FMT SW, and a point code when one follows
            n = (i + 4 < argc && FindStep(argv[i + 4]) == nullptr) ? 4 : 3;
        if (i + n >= argc) {
            fprintf(stderr, "qzsccp: step '%s' is short\n", k.c_str());
            return 2;
        }
        Step s{k, k, {}};
        for (int a = 1; a <= n; a++) {
            s.args.push_back(argv[i + a]);
            s.what += std::string(" ") + argv[i + a];
        }
        for (size_t a = 0; a < s.args.size(); a++) {
            uint32_t v;
            bool word = ((k == "read" || k == "sts") && a == 0) || (k == "trace") ||
                        ((k == "gt" || k == "delgt") && a == 0) ||
                        (k == "read" && a == 1 && s.args[0] == "gt");
            if (!word && !Num(s.args[a], &v)) {
                fprintf(stderr, "qzsccp: '%s' of step '%s' is not a number\n", s.args[a].c_str(),
                        k.c_str());
                return 2;
            }
        }
        steps.push_back(s);
        i += n + 1;
    }

    if (!gInstGiven && !BoardNumber(socket, &gInst)) {
        printf("qzsccp: the driver does not tell the board's number\n");
        return 1;
    }
    std::unique_ptr<qzchan::File> f;
    qzchan::Status st = qzchan::File::OpenChannel(socket, gChannel, &f, gTimeout);
    if (st != qzchan::kSuccess) {
        printf("qzsccp: cannot open host channel %u: status 0x%08X\n", gChannel, st);
        return 1;
    }
    Session session(std::move(f));
    bool allAnswered = true;
    for (const Step &s : steps) {
        const std::string &k = s.k;
        auto n = [&](size_t a) {
            uint32_t v = 0;
            Num(s.args[a], &v);
            return v;
        };
        auto s16 = [&](size_t a) { return static_cast<int16_t>(n(a)); };
        bool ok = true;
        if (k == "gen") {
            uint8_t level = static_cast<uint8_t>(s.args.empty() ? 1 : n(0));
            ok = session.Ask(s.what, 0x3C, Gen(level, s.args.size() > 1 ? n(1) : 3), false);
        } else if (k == "nsap") {
            ok = session.Ask(s.what, 0x3C, Nsap(s16(0), s16(1), s16(2)), false);
        } else if (k == "usap") {
            ok = session.Ask(s.what, 0x3C, Usap(s16(0), s16(1)), false);
        } else if (k == "rte" || k == "delrte") {
            Image img = Rte(k == "rte" ? STROUT : STDELROUT, n(0),
                            static_cast<uint8_t>(k == "rte" ? n(1) : 0));
            ok = session.Ask(s.what, 0x3C, img, false);
        } else if (k == "gt" || k == "delgt") {
            Image img = k == "gt" ? Gt(STADRMAP, s.args[0], static_cast<uint8_t>(n(1)), s16(2),
                                       s.args.size() > 3 ? static_cast<int64_t>(n(3)) : -1)
                                  : Gt(STDELADRMAP, s.args[0], 0, 1);
            ok = session.Ask(s.what, 0x3C, img, false);
        } else if (k == "read") {
            const std::string &el = s.args[0];
            Image img;
            if (el == "gen")
                img = Header(SP_TCFG, STGEN, 0, 1);
            else if (el == "usap")
                img = Header(SP_TCFG, STSAP, s16(1), 1);
            else if (el == "nsap")
                img = Header(SP_TCFG, STNSAP, s16(1), 1);
            else if (el == "rte") {
                img = Header(SP_TCFG, STROUT, 0, 1);
                img.u32(SP_RTE_DPC, n(1));
            } else if (el == "gt") {
                img = Gt(STADRMAP, s.args[1], 0, 1);
                memset(img.b + SP_AMAP_REPLGT, 0, SP_MNGMT_LEN - SP_AMAP_REPLGT);
                img.u16(SP_HDR_ELMNTINST3, 1);
            } else {
                printf("%s: no such element\n", s.what.c_str());
                return 2;
            }
            ok = session.Ask(s.what, 0x3C, img, true);
        } else if (k == "level") {
            Image img = Header(SP_TCNTRL, STGEN, s16(0));
            img.b[SP_CNTRL_SUBACTION] = 3;
            ok = session.Ask(s.what, 0x4C, img, false);
        } else if (k == "trace") {
            Image img = Header(SP_TCNTRL, STGEN);
            img.b[SP_CNTRL_SUBACTION] = 4;
            img.b[SP_CNTRL_ACTION] = s.args[0] == "on" ? 1 : 2;
            ok = session.Ask(s.what, 0x4C, img, false);
        } else if (k == "sta") {
            ok = session.Ask(s.what, 0x40, Header(SP_TSSTA, STSAP, s16(0)), false);
        } else if (k == "sts") {
            bool gen = s.args[0] == "gen";
            int16_t el = gen ? STGEN : s.args[0] == "usap" ? STSAP : STNSAP;
            Image img = Header(SP_TSTS, el, gen ? 0 : s16(1));
            img.u16(SP_HDR_ELMNTINST2, static_cast<uint16_t>(n(gen ? 1 : 2)));
            ok = session.Ask(s.what, 0x44, img, false);
        } else if (k == "short") {
            ok = session.Ask(s.what, 0x3C, Gen(1, 3), false, 100);
        }
        allAnswered = allAnswered && ok;
    }
    return allAnswered ? 0 : 1;
}
