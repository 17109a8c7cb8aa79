// qzsccp: configures, controls and queries a board's SCCP layer over host channel 30 as its
// layer manager would, with SpMngmt images, and speaks the layer's user interface there as a
// host application would (until the host service library exists); prints one line for each
// answer and indication.
//
//   qzsccp [--socket PATH | --dir DIR] [--channel N] [--inst N] [--timeout MS] STEP...
//
// The requests come from host channel N (14), name the board's number as the layer's instance
// unless --inst gives another, and wait MS milliseconds (10000) for each answer.
//
// Steps:  gen [LEVEL [MEM]]        general configuration (2 user and 2 network SAPs, 8 routes,
//                                  8 address maps, 8 class-1 flows, 4 reassemblies per network
//                                  SAP, alarm level LEVEL, 1 when not given; memory congestion
//                                  level 1 below MEM percent free, 3 when not given); a later one
//                                  changes the timers
//         contmr T S               connection timer T of the gen steps that follow, S seconds (0:
//                                  off): 1 freeze, 2 establishment, 3 inactivity send, 4
//                                  inactivity receive, 5 release, 6 repeat release, 7 interval,
//                                  8 guard, 9 reset, 10 audit, 11 its answer, 12 connection
//                                  response
//         pc PC                    own point code of the nsap, usap and rte steps that follow
//                                  (0x10 until given)
//         ssf SSF                  sub-service field of the messages of the nsap and rte steps
//                                  that follow (0 international, 2 national until given)
//         nsap SAP SWTCH SPID [SSF] network SAP toward entity 21 (switch 1 ITU, 2 ANSI with
//                                  24-bit point codes; the sub-service field of its messages
//                                  SSF, 2 national when not given)
//         rtesw SW FLAGS           the variant (1 ITU, 2 ANSI) of the rte steps that follow and
//                                  their row's status octet (0x01 available, 0x04 translator,
//                                  0x08 adjacent; 1 and 0x01 until given)
//         usap SAP SWTCH [CONPC [BPC]]
//                                  user SAP (switch 3-8); its own point code row with the
//                                  concerned point code CONPC (0: none), the backup point
//                                  code BPC of its subsystem
//         rte DPC SSN [STATUS [BPC]]
//                                  route, available, with one subsystem (0: none) of status
//                                  octet STATUS (1 allowed when not given; 0x10 added: tested
//                                  when its point resumes) and backup point code BPC;
//                                  delrte DPC deletes it
//         gt DIGITS FMT SW [PC SSN RTG]
//                                  address map of the decimal digits (as BCD address signals)
//                                  to an address of switch SW with global-title format FMT and
//                                  the same digits; with PC and SSN (0: none) the translated
//                                  address has them, routed on SSN when RTG is 1, on global
//                                  title when 0; delgt DIGITS deletes it
//         read gen | read usap SAP | read nsap SAP | read rte DPC | read gt DIGITS
//                                  read-back, compared with what this run configured
//         level N                  control: alarm level N
//         trace on|off             control: message trace
//         sta SAP                  status of a user SAP
//         sts gen|usap|nsap N ACTION   statistics (action 0 report and reset, 1 report)
//         short                    a configuration request cut short (refused by the layer)
//         bind SAP SSN             binds user SAP SAP (its suId the same number) with the
//                                  subsystem; waits for the bind confirm 0xB0
//         unbind SAP               unbinds user SAP SAP (nothing is answered)
//         state SAP USTAT          its subsystem out of service (3) or in service (4)
//         cord SAP                 coordinated state change request of its subsystem (to its
//                                  backup: SOR)
//         cordrsp SAP              coordinated state change response (the grant: SOG)
//         udata SAP CD DATA COUNT QOS
//                                  COUNT unit-data requests on SAP: called address CD
//                                  (gt:DIGITS, gt:DIGITS:SSN or pc:PC:SSN), calling address the
//                                  bound SSN, data DATA (hex octets, or xN: N octets 1, 2, ...),
//                                  QOS the protocol class (0, 1) plus 8 for return on error
//         listen MS [N]            prints every indication for MS milliseconds, or until N
//                                  unit data and notices came (fewer: exit status 1), then
//                                  their count and the time from the first to the last
//         await EV MS              says it waits, then prints every indication until the first
//                                  of event EV (e.g. 0xB5) came, for at most MS milliseconds
//                                  (none: exit status 1)
//         conreq SAP CD CLASS CREDIT DATA
//                                  connection request of type 0 on SAP to CD (as for udata)
//                                  from the bound SSN, class 2 or 3, the credit of class 3, user
//                                  data DATA (as for udata, or - for none)
//         conrsp SAP REF CLASS CREDIT   answers connection REF (a number, or last: the last
//                                  connection indicated or confirmed on this board)
//         cdata SAP REF DATA | edata SAP REF DATA   data, expedited data on connection REF
//         reset SAP REF RSN | resetrsp SAP REF   reset request with cause RSN, reset response
//         disc SAP REF RSN         disconnect (release or refusal cause RSN)
//         serve MS                 for MS milliseconds a called user: every connection
//                                  indication is answered with a response of its class and
//                                  credit, every data indication sent back on its connection,
//                                  every reset indication answered with a reset response
//         board DIR                the following steps go to the board of driver directory DIR
//                                  (what the boards met before keep arriving and is printed by
//                                  a later listen on that board)
// A request's line gives the answer's event, the result code and, for a read-back, whether the
// element came back as configured; an indication's line its fields and a sum of its data.
// Exit status 0 when every request was answered, 1 when one was not, 2 for a bad command line.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzdrvif.h"
#include "sp_img.h"
#include "sp_hostui.h"
#include "ss7/ss_hframe_host.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kSccpChannel = 30;

// The step options (qzcli's, shared with qzisup): the board, the answer time-out, the host
// channel and the layer instance; the names below are their fields.
qzcli::LayerSteps gLs;
int &gTimeout = gLs.timeout;
unsigned &gChannel = gLs.channel;
uint8_t &gInst = gLs.inst;
bool &gInstGiven = gLs.instGiven;
uint32_t gOwnPc = 0x10;
uint8_t gSsf = 2; // sub-service field of the network SAP's and the routes' messages
int16_t gRteSw = 1;     // the variant of the routes (1 ITU, 2 ANSI)
// the connection timers in seconds: freeze 1, establishment 30, inactivity send 60 and receive
// 180, release 10, repeat release 10, interval 60, reset 20
uint16_t gConTmrs[12] = {1, 30, 60, 180, 10, 10, 60, 0, 20, 0, 0, 0};
uint8_t gRteFlags = 1;  // their row's status: 0x01 available, 0x04 translator, 0x08 adjacent


struct Image {
    uint8_t b[SP_MNGMT_LEN] = {};
    void u16(uint32_t off, uint16_t v) { cmImgSetU16(b, off, v); }
    void u32(uint32_t off, uint32_t v) { cmImgSetU32(b, off, v); }
};

bool Num(const std::string &text, uint32_t *out) { return qzcli::ParseU32(text, out); }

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
    i.u16(SP_GEN_NMBSCLI, 8);
    i.u16(SP_GEN_NMBMSGDRN, 16);
    i.u16(SP_GEN_NMBXUDCB, 4);
    i.u16(SP_GEN_DEFSCLITMR + 2, 30); // three seconds of a class-1 flow's silence
    i.b[SP_GEN_DEFASMBTMR] = 1;
    i.u16(SP_GEN_DEFASMBTMR + 2, 5); // five seconds for a message's segments
    i.u16(SP_GEN_NMBADJDPC, 4);
    for (uint32_t w = 0; w < 6; w++)
        i.u16(SP_GEN_SCLITIMERES + 2 * w, 10); // one-second ticks
    i.u16(SP_GEN_DEFNSAPTMR + 2, 30);
    i.b[SP_GEN_DEFNSAPTMR] = 1;
    // management: the subsystem and routing tests every two seconds, five seconds for a grant,
    // three of tests ignored after it
    const std::pair<uint32_t, uint16_t> mngTmrs[] = {
        {SP_GEN_DEFSSTTMR, 2}, {SP_GEN_DEFSRTTMR, 2}, {SP_GEN_DEFCRDTMR, 5}, {SP_GEN_DEFIGNTMR, 3}};
    for (const auto &t : mngTmrs) {
        i.b[t.first] = 1;
        i.u16(t.first + 2, t.second);
    }
    i.b[SP_GEN_SM + SP_SM_DSTENT] = static_cast<uint8_t>(gChannel);
    i.b[SP_GEN_ALARMLEVEL] = level;
    // 16 connections a network SAP, one-second ticks
    i.u16(SP_GEN_NMBCON, 16);
    i.u16(SP_GEN_CONTIMERES, 10);
    i.u16(SP_GEN_FRZTIMERES, 10);
    for (uint32_t t = 0; t < 12; t++) {
        i.b[SP_GEN_CONTMRS + 4 * t] = gConTmrs[t] != 0;
        i.u16(SP_GEN_CONTMRS + 4 * t + 2, gConTmrs[t]);
    }
    i.u32(SP_GEN_MEMTHRESH1, mem);
    i.u32(SP_GEN_MEMTHRESH2, 2);
    i.u32(SP_GEN_MEMTHRESH3, 1);
    return i;
}

Image Nsap(int16_t sap, int16_t swtch, int16_t spId, uint8_t ssf)
{
    Image i = Header(SP_TCFG, STNSAP, sap);
    i.u16(SP_NSAP_SWTCH, static_cast<uint16_t>(swtch));
    i.u32(SP_NSAP_DPC, gOwnPc);
    i.b[SP_NSAP_DPCLEN] = swtch == 2; // ANSI: 24-bit point codes, national addresses
    i.b[SP_NSAP_NIIND] = swtch == 2;
    i.u16(SP_NSAP_MSGLEN, 272);
    i.u16(SP_NSAP_TXQTHR, 40);
    i.u16(SP_NSAP_SPID, static_cast<uint16_t>(spId));
    i.b[SP_NSAP_DSTENT] = 21;
    i.b[SP_NSAP_DSTINST] = gInst;
    i.b[SP_NSAP_SSF] = ssf;
    i.b[SP_NSAP_HOPCNT] = 15;
    return i;
}

Image Usap(int16_t sap, int16_t swtch, uint32_t conPc, uint32_t bpc)
{
    Image i = Header(SP_TCFG, STSAP, sap);
    i.u16(SP_SAP_SWTCH, static_cast<uint16_t>(swtch));
    i.u16(SP_SAP_NMBMLTOPC, 1);
    i.u32(SP_SAP_OPCS + 4, gOwnPc);
    if (conPc != 0) {
        i.u16(SP_SAP_OPCS, 1);
        i.u32(SP_SAP_OPCS + 8, conPc);
    }
    if (bpc != 0) {
        i.b[SP_SAP_BPCIND] = 1;
        i.u32(SP_SAP_BPC, bpc);
    }
    i.b[SP_SAP_HOPCNT] = 15;
    i.u32(SP_SAP_QTHRESH1, 100);
    i.u32(SP_SAP_QTHRESH1 + 4, 200);
    i.u32(SP_SAP_QTHRESH1 + 8, 300);
    return i;
}

Image Rte(int16_t elmnt, uint32_t dpc, uint8_t ssn, uint8_t ssnStatus, uint32_t bpc)
{
    Image i = Header(SP_TCFG, elmnt);
    i.u16(SP_RTE_SWTCH, static_cast<uint16_t>(gRteSw));
    i.b[SP_RTE_SSF] = gSsf;
    i.u32(SP_RTE_DPC, dpc);
    i.u16(SP_RTE_NUMALTOPC, 1);
    i.u32(SP_RTE_OPCS, gOwnPc);
    i.b[SP_RTE_OPCS + 4] = gRteFlags; // available from the own point code
    i.b[SP_RTE_NMBSSNS] = ssn != 0;
    i.b[SP_RTE_SSNS + SP_SSN_SSN] = ssn;
    i.b[SP_RTE_SSNS + SP_SSN_STATUS] = ssn != 0 ? ssnStatus : 0;
    if (ssn != 0 && bpc != 0) {
        i.b[SP_RTE_SSNS + SP_SSN_BPCIND] = 1;
        i.u32(SP_RTE_SSNS + SP_SSN_BPC, bpc);
    }
    return i;
}

// The key is the digits as the address signals of a message carry them; the translated address
// carries the same global title, and, when `to` is given, a point code and SSN.
struct GtTo {
    bool given = false;
    uint32_t pc = 0;
    uint8_t ssn = 0;
    bool onSsn = false;
};

Image Gt(int16_t elmnt, const std::string &digits, uint8_t fmt, int16_t sw, GtTo to = {})
{
    Image i = Header(SP_TCFG, elmnt);
    sphost::Addr g = sphost::GtAddr(digits, fmt, sw);
    size_t n = g.digits.size() > 32 ? 32 : g.digits.size();
    i.b[SP_AMAP_GTI] = static_cast<uint8_t>(n);
    memcpy(i.b + SP_AMAP_GTI + 4, g.digits.data(), n);
    i.b[SP_AMAP_REPLGT] = 1;
    uint8_t *a = i.b + SP_AMAP_ADDR;
    a[SP_ADDR_PRES] = 1;
    cmImgSetU16(a, SP_ADDR_SW, static_cast<uint16_t>(sw));
    a[SP_ADDR_GTFORMAT] = fmt;
    memcpy(a + SP_ADDR_GTFORMAT + 4, g.gt, 4);
    a[SP_ADDR_GTDIGITS] = static_cast<uint8_t>(n);
    memcpy(a + SP_ADDR_GTDIGITS + 4, g.digits.data(), n);
    if (to.given) {
        a[5] = to.onSsn;          // rtgInd
        a[6] = to.ssn != 0;       // ssnInd
        a[7] = to.pc != 0;        // pcInd
        a[8] = to.ssn;
        cmImgSetU32(a, 12, to.pc);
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

// The layer manager's results by name.
const char *ResultName(uint16_t r)
{
    switch (r) {
    case 4104: return "SCCP_RESOURCES";
    case 4110: return "SCCP_PARAM";
    case 4111: return "SCCP_NOGENCFG";
    case 4112: return "SCCP_NOTFOUND";
    case 4113: return "SCCP_EXCEEDMAXCFG";
    default: return "unknown result";
    }
}

class Session {
public:
    explicit Session(std::unique_ptr<qzchan::File> f) : f_(std::move(f)) {}
    // requests the board refused (a result other than 0): the tool's result is 1 then
    int Refused() const { return refused_; }

    // one request and its answer; false when none came
    bool Ask(const std::string &what, uint8_t ev, const Image &img, bool readBack,
             size_t cut = 0)
    {
        Bytes content(SP_REQ_LEN - cut, 0);
        content[0] = ev;
        memcpy(content.data() + SP_REQ_IMG_OFF, img.b, SP_MNGMT_LEN - cut);
        Bytes frame = ss7hf::Frame(content);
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
            size_t s = 0, e = 0;
            bool framed = ss7hf::Span(w.data(), w.size(), &s, &e);
            if (framed && IsIndication(w[SS_HF_IDX + s])) {
                Indication(ss7hf::Content(w));
                continue; // a user's indication on the way: shown, and the answer awaited
            }
            if (!framed || e < SP_ANS_END) {
                U16 ws = 0, we = 0;
                ssHfRead(w.data(), &ws, &we);
                printf("%s: malformed answer (start %u, end %u, %zu octets)\n", what.c_str(), ws,
                       we, w.size());
                return true;
            }
            const uint8_t *data = w.data() + SS_HF_IDX;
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
            if (result != 0) { // the board's answer is the result: a refusal says so
                how += std::string(", refused by the board: ") + ResultName(result);
                refused_++;
            }
            printf("%s: confirm 0x%02X result %u (start %zu, end %zu)%s\n", what.c_str(), got,
                   result, s, e, how.c_str());
            if (!readBack && ev == 0x3C && result == 0)
                configured_[Key(img.b)] = Bytes(img.b, img.b + SP_MNGMT_LEN);
            if (ev == 0x44 || ev == 0x40)
                Counters(ev, back);
            return true;
        }
    }

    // the content of one user-interface request (event code first)
    bool Send(const std::string &what, const Bytes &content)
    {
        if (content.empty()) { // the codec refused a field
            printf("%s: cannot be packed\n", what.c_str());
            return false;
        }
        Bytes frame = ss7hf::Frame(content);
        if (f_->SendPacket(kSccpChannel, frame.data(), frame.size(), 0, gTimeout) !=
            qzchan::kSuccess) {
            printf("%s: cannot send\n", what.c_str());
            return false;
        }
        return true;
    }

    // Indications until `ms` have passed, `count` unit data and notices came (0: no limit), or
    // the first of event `until`; how many unit data and notices came.
    int Listen(int ms, int count, uint8_t until = 0)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int got = 0;
        sawUntil_ = false;
        for (;;) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0 || (count > 0 && got >= count))
                return got;
            qzchan::Packet p;
            if (f_->ReceivePacket(&p, left) != qzchan::kSuccess)
                return got;
            const Bytes &w = p.payload;
            if (w.size() < 4)
                continue;
            Bytes c;
            if (!ss7hf::Content(w, &c)) {
                U16 ws = 0, we = 0;
                ssHfRead(w.data(), &ws, &we);
                printf("malformed message (start %u, end %u, %zu octets)\n", ws, we, w.size());
                continue;
            }
            uint8_t kind = Indication(c);
            if (kind == 0xB1)
                units_++;
            if (kind == 0xB1 || kind == 0xB2) {
                auto now = std::chrono::steady_clock::now();
                if (got == 0)
                    first_ = now;
                last_ = now;
                got++;
            }
            if (until != 0 && kind == until) {
                sawUntil_ = true;
                return got;
            }
        }
    }
    // A called user for `ms` milliseconds (see the serve step); how many requests it sent.
    int Serve(int ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int answered = 0;
        for (;;) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0)
                return answered;
            qzchan::Packet p;
            if (f_->ReceivePacket(&p, left) != qzchan::kSuccess)
                return answered;
            const Bytes &w = p.payload;
            Bytes c;
            if (!ss7hf::Content(w, &c))
                continue;
            Indication(c);
            sphost::ConInd ci;
            if (!sphost::GetConInd(c, &ci))
                continue;
            Bytes req;
            if (ci.event == 0xB7 && ci.type == 3) {
                sphost::ConId id = ci.id;
                id.suInstId = 0x1000 + id.spInstId;
                req = sphost::ConRsp(id, ci.pClass, ci.credit, {});
            } else if (ci.event == 0xB9) {
                req = sphost::DatReq(ci.id, ci.data);
            } else if (ci.event == 0xBB) {
                req = sphost::RstReq(ci.id, 0, true);
            } else {
                continue;
            }
            char what[48];
            snprintf(what, sizeof what, "serve: 0x%02X for ref %u", req[0], ci.id.spInstId);
            if (Send(what, req)) {
                printf("%s\n", what);
                answered++;
            }
        }
    }
    // the reference of the last connection indicated or confirmed
    uint32_t lastRef() const { return lastRef_; }
    int units() const { return units_; }
    // milliseconds from the first to the last unit data or notice of the last listen
    long spanMs() const
    {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(last_ - first_).count());
    }
    bool sawUntil() const { return sawUntil_; }

private:
    static bool IsIndication(uint8_t ev) { return (ev >= 0xB0 && ev <= 0xBF) || ev == 0xE0 || ev == 0xED || ev == 0xEF; }

    uint8_t Indication(const Bytes &content)
    {
        uint8_t kind = 0;
        printf("%s\n", sphost::Describe(content, &kind).c_str());
        sphost::ConInd ci;
        if ((kind == 0xB7 || kind == 0xB8) && sphost::GetConInd(content, &ci))
            lastRef_ = ci.id.spInstId;
        return kind;
    }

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
        // general: 25 counters, run and mate state, memory level, inCongDisc; a user SAP's 7; a
        // network SAP's 10 and its connections in use
        int16_t el = static_cast<int16_t>(cmImgGetU16(back, SP_HDR_ELMNT));
        uint32_t n = el == STGEN ? 25 : el == STSAP ? 7 : 11;
        printf("  counters:");
        for (uint32_t c = 0; c < n; c++)
            printf(" %u", cmImgGetU32(back, SP_STS_COUNTERS + 4 * c));
        if (el == STGEN) {
            const uint8_t *t = back + SP_STS_COUNTERS + 4 * n;
            printf("; run state %u, mate %u, memory level %u, discarded %u", t[0], t[1], t[2],
                   cmImgGetU32(t, 4));
        }
        printf("\n");
    }

    std::unique_ptr<qzchan::File> f_;
    std::map<std::string, Bytes> configured_;
    int refused_ = 0;
    int units_ = 0;
    uint32_t lastRef_ = 0;
    bool sawUntil_ = false;
    std::chrono::steady_clock::time_point first_{}, last_{};
};

struct StepDef {
    const char *name;
    int args;
};
// The values a step's numbers must keep to: point codes of at most 24 bits, SSNs of 8.
struct ValueBound {
    const char *step;
    size_t arg;
    uint32_t max;
    const char *what;
};
const ValueBound kBounds[] = {
    {"rte", 0, 0xFFFFFF, "point code"}, {"rte", 1, 255, "SSN"},   {"rte", 3, 0xFFFFFF, "point code"},
    {"delrte", 0, 0xFFFFFF, "point code"}, {"gt", 3, 0xFFFFFF, "point code"}, {"gt", 4, 255, "SSN"},
    {"pc", 0, 0xFFFFFF, "point code"}, {"bind", 1, 255, "SSN"},
};
const ValueBound *BoundOf(const std::string &step, size_t arg)
{
    for (const ValueBound &b : kBounds)
        if (step == b.step && arg == b.arg)
            return &b;
    return nullptr;
}

const StepDef kSteps[] = {{"gen", -1},  {"nsap", -6},  {"usap", -8},  {"rte", -7},  {"delrte", 1},
                          {"gt", -4},   {"delgt", 1}, {"read", -2},  {"level", 1}, {"trace", 1},
                          {"sta", 1},   {"sts", -3},  {"short", 0},  {"pc", 1},    {"bind", 2},
                          {"udata", 5}, {"listen", -5}, {"board", 1},  {"ssf", 1},
                          {"unbind", 1}, {"state", 2}, {"cord", 1},   {"cordrsp", 1},
                          {"await", 2},  {"rtesw", 2}, {"conreq", 5}, {"conrsp", 4},
                          {"cdata", 3}, {"edata", 3}, {"reset", 3}, {"resetrsp", 2},
                          {"disc", 3}, {"serve", 1}, {"contmr", 2}};

// A called address of a udata step: gt:DIGITS, gt:DIGITS:SSN or pc:PC:SSN.
bool CalledAddr(const std::string &t, int16_t sw, sphost::Addr *a)
{
    std::vector<std::string> f;
    size_t from = 0;
    for (size_t c; (c = t.find(':', from)) != std::string::npos; from = c + 1)
        f.push_back(t.substr(from, c - from));
    f.push_back(t.substr(from));
    uint32_t v = 0;
    if (f[0] == "gt" && (f.size() == 2 || f.size() == 3) && !f[1].empty() &&
        f[1].find_first_not_of("0123456789") == std::string::npos && f[1].size() <= 32) {
        *a = sphost::GtAddr(f[1], sw == 2 ? 2 : 4, sw);
        if (f.size() == 3) {
            if (!Num(f[2], &v) || v > 255)
                return false;
            a->ssnInd = true;
            a->ssn = static_cast<uint8_t>(v);
        }
        return true;
    }
    if (f[0] == "pc" && f.size() == 3 && Num(f[1], &v)) {
        *a = sphost::Addr{};
        a->pres = true;
        a->sw = sw;
        a->rtgInd = a->pcInd = a->ssnInd = true;
        a->pc = v;
        if (!Num(f[2], &v) || v > 255)
            return false;
        a->ssn = static_cast<uint8_t>(v);
        return true;
    }
    return false;
}

// The data of a udata step: hex octets, or xN (N octets counting 1, 2, ...).
bool DataArg(const std::string &t, Bytes *out)
{
    out->clear();
    uint32_t n = 0;
    if (t.size() > 1 && t[0] == 'x' && Num(t.substr(1), &n) && n <= 4096) {
        for (uint32_t k = 0; k < n; k++)
            out->push_back(static_cast<uint8_t>(k + 1));
        return true;
    }
    if (t.empty() || t.size() % 2 != 0 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (size_t k = 0; k < t.size(); k += 2)
        out->push_back(static_cast<uint8_t>(strtoul(t.substr(k, 2).c_str(), nullptr, 16)));
    return true;
}

const StepDef *FindStep(const std::string &w)
{
    for (const StepDef &s : kSteps)
        if (w == s.name)
            return &s;
    return nullptr;
}

const char kSynopsis[] =
    "--dir DIR [--channel N] [--inst N] [--timeout MS] STEP...\n"
    "  gen [LEVEL [MEM]], nsap SAP SWTCH SPID [SSF], usap SAP SWTCH [CONPC [BPC]],\n"
    "  rte DPC SSN [STATUS [BPC]], rtesw SW FLAGS, delrte DPC,\n"
    "  gt DIGITS FMT SW, delgt DIGITS, read gen|usap SAP|nsap SAP|rte DPC|gt DIGITS,\n"
    "  level N, trace on|off, sta SAP, sts gen|usap N|nsap N ACTION, short, pc PC,\n"
    "  ssf SSF, bind SAP SSN, unbind SAP, state SAP USTAT, udata SAP CD DATA COUNT QOS,\n"
    "  cord SAP, cordrsp SAP, listen MS [N], await EV MS, conreq SAP CD CLASS CREDIT DATA,\n"
    "  conrsp SAP REF CLASS CREDIT, cdata SAP REF DATA, edata SAP REF DATA,\n"
    "  reset SAP REF RSN, resetrsp SAP REF, disc SAP REF RSN, serve MS, board DIR,\n"
    "  contmr T S";

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0); // each answer's line as it comes, also into a pipe
    qzcli::Args cl("qzsccp", kSynopsis, qzcli::LayerStepOptions());
    if (int r = qzcli::ParseLayerSteps(cl, argc, argv, &gLs); r >= 0)
        return r;
    std::string socket = gLs.socket;
    // the steps are argv's words from here on
    argc = static_cast<int>(gLs.argv.size());
    argv = gLs.argv.data();
    int i = 1;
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
            return cl.UsageError("unknown step '" + k + "'");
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
        else if (n <= -4) { // gt: 3 or 6; listen: 1 or 2; nsap: 3 or 4; rte, usap: 2 to 4
            int least = n == -5 ? 1 : n == -4 || n == -6 ? 3 : 2, most = n == -4 ? 6 : n == -5 ? 2 : 4;
            n = 0;
            while (n < most && i + n + 1 < argc && FindStep(argv[i + n + 1]) == nullptr)
                n++;
            if (n < least || (most == 6 && n != 3 && n != 6)) {
                fprintf(stderr, "qzsccp: step '%s' takes %d %s %d arguments\n", k.c_str(), least,
                        most - least > 1 ? "to" : "or", most);
                return 2;
            }
        }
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
                        (k == "read" && a == 1 && s.args[0] == "gt") || k == "board" ||
                        (k == "udata" && (a == 1 || a == 2)) ||
                        (k == "conreq" && (a == 1 || a == 4)) ||
                        ((k == "cdata" || k == "edata") && a == 2) ||
                        (a == 1 && s.args[a] == "last" && k != "udata" && k != "conreq" &&
                         k != "await");
            sphost::Addr ca;
            Bytes da;
            bool isData = (k == "udata" && a == 2) || (k == "conreq" && a == 4) ||
                          ((k == "cdata" || k == "edata") && a == 2);
            bool isCd = (k == "udata" || k == "conreq") && a == 1;
            if ((isCd && !CalledAddr(s.args[a], 1, &ca)) ||
                (isData && !(k == "conreq" && s.args[a] == "-") && !DataArg(s.args[a], &da))) {
                fprintf(stderr, "qzsccp: '%s' of step '%s' is no %s\n", s.args[a].c_str(),
                        k.c_str(), isCd ? "called address" : "data");
                return 2;
            }
            if ((k == "gt" || k == "delgt" || (k == "read" && a == 1 && s.args[0] == "gt")) &&
                (a == 0 || k == "read") &&
                s.args[a].find_first_not_of("0123456789") != std::string::npos) {
                fprintf(stderr, "qzsccp: '%s' of step '%s' is not decimal digits\n",
                        s.args[a].c_str(), k.c_str());
                return 2;
            }
            if (!word && !Num(s.args[a], &v)) {
                fprintf(stderr, "qzsccp: '%s' of step '%s' is not a number\n", s.args[a].c_str(),
                        k.c_str());
                return 2;
            }
            if (const ValueBound *b = !word ? BoundOf(k, a) : nullptr; b != nullptr && v > b->max) {
                fprintf(stderr, b->max > 255 ? "qzsccp: %s %s of step '%s' is above 0x%X\n"
                                             : "qzsccp: %s %s of step '%s' is above %u\n",
                        b->what, s.args[a].c_str(), k.c_str(), b->max);
                return 2;
            }
        }
        uint32_t ev = 0;
        if (k == "await" && (!Num(s.args[0], &ev) || ev > 0xFF)) {
            fprintf(stderr, "qzsccp: '%s' of step 'await' is no event code\n", s.args[0].c_str());
            return 2;
        }
        if (k == "contmr" && (!Num(s.args[0], &ev) || ev < 1 || ev > 12 || !Num(s.args[1], &ev) || ev > 0xFFFF)) {
            fprintf(stderr, "qzsccp: step 'contmr' takes a timer 1 to 12 and its seconds\n");
            return 2;
        }
        steps.push_back(s);
        i += n + 1;
    }

    // one session per board, kept open to the end so that nothing sent to it is lost
    struct Board {
        std::unique_ptr<Session> session;
        uint8_t inst = 0;
        std::map<int16_t, std::pair<uint8_t, int16_t>> saps; // SAP: its SSN and variant
        uint32_t nextInst = 0; // the user's instance of its next connection request
    };
    std::map<std::string, Board> boards;
    Board *cur = nullptr;
    auto open = [&](const std::string &sock) -> bool {
        Board &b = boards[sock];
        if (b.session == nullptr) {
            uint8_t inst = gInst;
            if (!gInstGiven && !qzcli::DriverBoardNumber(sock, gTimeout, &inst)) {
                printf("qzsccp: the driver does not tell the board's number\n");
                return false;
            }
            std::unique_ptr<qzchan::File> f;
            qzchan::Status st = qzchan::File::OpenChannel(sock, gChannel, &f, gTimeout);
            if (st != qzchan::kSuccess) {
                printf("qzsccp: cannot open host channel %u: status 0x%08X\n", gChannel, st);
                return false;
            }
            b.session = std::make_unique<Session>(std::move(f));
            b.inst = inst;
        }
        cur = &b;
        gInst = b.inst;
        return true;
    };
    if (!open(socket))
        return 1;
    std::map<int16_t, int16_t> sapSwitch; // user SAPs configured in this run: their variant
    bool allAnswered = true;
    for (const Step &s : steps) {
        const std::string &k = s.k;
        auto n = [&](size_t a) {
            uint32_t v = 0;
            Num(s.args[a], &v);
            return v;
        };
        auto s16 = [&](size_t a) { return static_cast<int16_t>(n(a)); };
        Session &session = *cur->session;
        bool ok = true;
        if (k == "gen") {
            uint8_t level = static_cast<uint8_t>(s.args.empty() ? 1 : n(0));
            ok = session.Ask(s.what, 0x3C, Gen(level, s.args.size() > 1 ? n(1) : 3), false);
        } else if (k == "nsap") {
            uint8_t ssf = static_cast<uint8_t>(s.args.size() > 3 ? n(3) : gSsf);
            ok = session.Ask(s.what, 0x3C, Nsap(s16(0), s16(1), s16(2), ssf), false);
        } else if (k == "usap") {
            ok = session.Ask(s.what, 0x3C,
                             Usap(s16(0), s16(1), s.args.size() > 2 ? n(2) : 0, s.args.size() > 3 ? n(3) : 0),
                             false);
            cur->saps[s16(0)].second = s16(1);
        } else if (k == "rte" || k == "delrte") {
            bool add = k == "rte";
            uint8_t status = static_cast<uint8_t>(add && s.args.size() > 2 ? n(2) : 1);
            Image img = Rte(add ? STROUT : STDELROUT, n(0), static_cast<uint8_t>(add ? n(1) : 0),
                            status, add && s.args.size() > 3 ? n(3) : 0);
            ok = session.Ask(s.what, 0x3C, img, false);
        } else if (k == "gt" || k == "delgt") {
            GtTo to;
            if (k == "gt" && s.args.size() == 6) {
                to.given = true;
                to.pc = n(3);
                to.ssn = static_cast<uint8_t>(n(4));
                to.onSsn = n(5) != 0;
            }
            Image img = k == "gt" ? Gt(STADRMAP, s.args[0], static_cast<uint8_t>(n(1)), s16(2), to)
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
        } else if (k == "pc") {
            gOwnPc = n(0);
        } else if (k == "contmr") {
            gConTmrs[n(0) - 1] = static_cast<uint16_t>(n(1));
        } else if (k == "rtesw") {
            gRteSw = static_cast<int16_t>(n(0) == 2 ? 2 : 1);
            gRteFlags = static_cast<uint8_t>(n(1));
        } else if (k == "ssf") {
            gSsf = static_cast<uint8_t>(n(0) & 3);
        } else if (k == "board") {
            ok = open(s.args[0] + "/qzdriver.sock");
            if (!ok)
                return 1;
        } else if (k == "bind") {
            int16_t sap = s16(0);
            cur->saps[sap].first = static_cast<uint8_t>(n(1));
            ok = session.Send(s.what, sphost::BndReq(sap, sap, static_cast<uint8_t>(n(1)), 0)) &&
                 session.Listen(gTimeout, 0, 0xB0) >= 0 && session.sawUntil();
            if (!ok)
                printf("%s: no bind confirm\n", s.what.c_str());
        } else if (k == "unbind") {
            ok = session.Send(s.what, sphost::UbndReq(s16(0), 0));
            printf("%s: sent\n", s.what.c_str());
        } else if (k == "state") {
            uint8_t ssn = cur->saps.count(s16(0)) ? cur->saps[s16(0)].first : 0;
            ok = session.Send(s.what, sphost::SteReq(s16(0), ssn, static_cast<uint8_t>(n(1))));
            printf("%s: sent\n", s.what.c_str());
        } else if (k == "cord" || k == "cordrsp") {
            uint8_t ssn = cur->saps.count(s16(0)) ? cur->saps[s16(0)].first : 0;
            ok = session.Send(s.what, k == "cord" ? sphost::CordReq(s16(0), ssn)
                                                  : sphost::CordRsp(s16(0), ssn));
            printf("%s: sent\n", s.what.c_str());
        } else if (k == "await") {
            printf("%s: waiting\n", s.what.c_str()); // for a driver that acts meanwhile
            session.Listen(static_cast<int>(n(1)), 0, static_cast<uint8_t>(n(0)));
            ok = session.sawUntil();
            printf("%s: %s\n", s.what.c_str(), ok ? "came" : "did not come");
        } else if (k == "udata") {
            int16_t sap = s16(0);
            int16_t sw = cur->saps.count(sap) ? cur->saps[sap].second : 3;
            int16_t nsw = (sw == 5 || sw == 6 || sw == 8) ? 2 : 1;
            sphost::UDat u;
            CalledAddr(s.args[1], nsw, &u.cd);
            DataArg(s.args[2], &u.data);
            uint32_t qos = n(4);
            u.pClass = static_cast<uint8_t>(qos & 0x07);
            u.retOpt = static_cast<uint8_t>(qos & 0x08);
            u.cg.pres = true;
            u.cg.sw = nsw;
            u.cg.rtgInd = u.cg.ssnInd = true;
            u.cg.ssn = cur->saps.count(sap) ? cur->saps[sap].first : 0;
            Bytes req = sphost::UDatReq(sap, u);
            uint32_t sent = 0;
            for (; sent < n(3) && ok; sent++)
                ok = session.Send(s.what, req);
            printf("%s: %u sent\n", s.what.c_str(), sent);
        } else if (k == "conreq") {
            int16_t sap = s16(0);
            int16_t sw = cur->saps.count(sap) ? cur->saps[sap].second : 3;
            int16_t nsw = (sw == 5 || sw == 6 || sw == 8) ? 2 : 1;
            sphost::Addr cd, cg;
            CalledAddr(s.args[1], nsw, &cd);
            cg.pres = true;
            cg.sw = nsw;
            cg.rtgInd = cg.ssnInd = true;
            cg.ssn = cur->saps.count(sap) ? cur->saps[sap].first : 0;
            Bytes data;
            if (s.args[4] != "-")
                DataArg(s.args[4], &data);
            sphost::ConId id;
            id.suId = id.spId = sap;
            id.suInstId = ++cur->nextInst;
            ok = session.Send(s.what, sphost::ConReq(id, static_cast<uint8_t>(n(2)),
                                                     static_cast<uint8_t>(n(3)), cd, cg, data));
            printf("%s: sent, instance %u\n", s.what.c_str(), id.suInstId);
        } else if (k == "conrsp" || k == "cdata" || k == "edata" || k == "reset" ||
                   k == "resetrsp" || k == "disc") {
            sphost::ConId id;
            id.suId = id.spId = s16(0);
            id.spInstId = s.args[1] == "last" ? session.lastRef() : n(1);
            id.suInstId = 0x1000 + id.spInstId;
            Bytes data, req;
            if (k == "cdata" || k == "edata")
                DataArg(s.args[2], &data);
            if (k == "conrsp")
                req = sphost::ConRsp(id, static_cast<uint8_t>(n(2)), static_cast<uint8_t>(n(3)), {});
            else if (k == "cdata")
                req = sphost::DatReq(id, data);
            else if (k == "edata")
                req = sphost::EDatReq(id, data);
            else if (k == "reset" || k == "resetrsp")
                req = sphost::RstReq(id, k == "reset" ? static_cast<uint8_t>(n(2)) : 0,
                                     k == "resetrsp");
            else
                req = sphost::DisReq(id, static_cast<uint8_t>(n(2)), {});
            ok = session.Send(s.what, req);
            printf("%s: sent for ref %u\n", s.what.c_str(), id.spInstId);
        } else if (k == "serve") {
            int sent = session.Serve(static_cast<int>(n(0)));
            printf("%s: %d answers sent\n", s.what.c_str(), sent);
        } else if (k == "listen") {
            int want = s.args.size() > 1 ? static_cast<int>(n(1)) : 0;
            int got = session.Listen(static_cast<int>(n(0)), want);
            printf("%s: %d unit data and notices (%d unit data in all) in %ld ms\n", s.what.c_str(),
                   got, session.units(), got > 0 ? session.spanMs() : 0L);
            ok = got >= want;
        }
        allAnswered = allAnswered && ok;
    }
    int refused = 0;
    for (const auto &b : boards)
        refused += b.second.session != nullptr ? b.second.session->Refused() : 0;
    return allAnswered && refused == 0 ? 0 : 1;
}
