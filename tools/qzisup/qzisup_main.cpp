// qzisup: configures a board's ISUP layer over host channel 20 as its layer manager would, with
// SiMngmt images, and sends it board-mode events; prints one line for each answer.
//
//   qzisup [--socket PATH | --dir DIR] [--channel N] [--inst N] [--timeout MS] STEP...
//   (options anywhere, also as --name=VALUE; --help prints the usage)
//
// The requests come from host channel N (14), name the board's number as the layer's instance
// unless --inst gives another, and wait MS milliseconds (10000) for each answer.
//
// Steps:  gen [NCIR [OPC]]           general configuration (2 user and 2 network SAPs,
//                                    NCIR circuits (16) and twice as many call instances,
//                                    4 routes, own point code OPC (0x10))
//         ucics                      the gen steps from here on answer a message for a CIC
//                                    that is not configured with UCIC (ITU variants)
//         nsap SAP SWTCH [DB [SSF]]  network SAP toward entity 21 (variant 0-13, database name,
//                                    network indicator SSF: 0 international (the default),
//                                    1 spare, 2 national, 3 reserved)
//         usap SAP SWTCH [DB]        user SAP
//         cir ID CIC DPC [SWTCH [SSF]]  circuit (variant SWTCH, 8 ITU97), from the own point
//                                    code, its messages with network indicator SSF (0-3;
//                                    none: the network SAP's)
//         cirs ID CIC DPC COUNT [SWTCH [SSF]]   COUNT circuits with consecutive ids and CICs
//         rout DIGITS DPC...         route; delrout DIGITS deletes it
//         read gen | read nsap SAP | read usap SAP | read cir ID
//                                    read-back, compared with what this run configured
//         inst N                     the board instance named by the following requests
//         event N                    a board-mode event (no answer)
//         conreq short | conreq ext  a connect request (no answer): one that ends after its
//                                    circuit, or a whole one with an extension element
//         cntrl SUB ACTION WORD I1 I2  control request 76 (subAction, action, the cirId word:
//                                    a circuit id or a trace mask; elmntInst1 and 2)
//         sts nsap SAP ACTION | sts cir ID ACTION
//                                    statistics request 68 (action 0 resets the counters)
//         sta cir ID                 status request 64 of a circuit
//         stareq TYPE CIRCUIT [RANGE [MASK [HW]]]
//                                    the user's status request 120 (no answer): circuit
//                                    types 11, 20-24, group types 28-35 over RANGE with the
//                                    status bits of MASK (34: every state octet MASK); HW 1
//                                    makes a group blocking or unblocking hardware oriented
//         bind SUID SPID             bind request of user SAP SPID; listen MS prints what comes
// Calls (user SAP 0; a call's user reference is its circuit; the IAMs are those of the variant of
// this run's usap step, else of a variant step, else ITU97):
//         variant SWTCH              the variant of the IAMs built from here on
// Circuits:
//         clli TEXT                  the far office's CLLI code of the circuits configured from
//                                    here on (TRK1), which a circuit validation response
//                                    must carry
//         call CIR DIGITS            connect request: an IAM to DIGITS on circuit CIR
//         cnst INST CIR TYPE         connection status request (type 0 sends ACM)
//         conrsp INST CIR            connect response (the answer, with backward call
//                                    indicators for a CON before any ACM)
//         relreq INST CIR CAUSE      release request; relrsp INST CIR release response
//         susp INST CIR | resm INST CIR   suspend and resume requests (user-initiated)
//         serve MS POLICY N          prints every indication until MS ms pass without one or N
//                                    calls are released (N 0: until quiet); POLICY answer
//                                    answers each incoming call (ACM, then the answer),
//                                    release releases each answered outgoing call; both
//                                    does the two; maint answers each blocking and unblocking
//                                    indication of a circuit or group (status 20, 22, 28,
//                                    29) with its response (21, 23, 31, 32); all: both and
//                                    maint; none;
//                                    each request of the policy is printed when sent
//         setup MS POLICY N          as serve, but ends as soon as N calls are set up (an
//                                    incoming one answered, an outgoing one confirmed): a
//                                    step after it acts on a call that is surely there
//         calls N CIR DIGITS MS      N calls on circuits CIR, CIR+1, ..., each released when
//                                    answered: serve MS release N
//         await MS POLICY EV CIR TYPE
//                                    as serve, but ends as soon as the indication of event EV
//                                    (e.g. 122, a status indication) on circuit CIR with event
//                                    type TYPE (0 for an indication without one) has come, or
//                                    had come during an earlier step and no earlier await took
//                                    it; MS bounds the whole wait; prints "await ...: came" or
//                                    "did not come" (exit status 1)
// A call step's line says it was sent; serve, setup and calls end with "calls: set up N,
// released M" and fail when fewer than N were released (set up).
// A request's line says which answer came (confirm 61, error indication 255) and whether the
// image came back byte for byte. Exit status 0 when every request was answered, 1 when one was
// not, 2 for a bad command line.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "isup/si_req.h"
#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzdrvif.h"
#include "qzisup_calls.h"
#include "si_callbody.h"
#include "qzisup_lm.h"
#include "si_img.h"
#include "ss7/ss_hframe_host.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kIsupChannel = 20;

// The step options (qzcli's, shared with qzsccp): the board, the answer time-out, the host
// channel and the layer instance; the names below are their fields.
qzcli::LayerSteps gLs;
int &gTimeout = gLs.timeout;
unsigned &gChannel = gLs.channel;
uint8_t &gInst = gLs.inst;
bool &gInstGiven = gLs.instGiven;
uint32_t gOpc = 0x10; // the own point code of the general configuration
uint32_t gNmbCir = 0;  // its number of circuits, once a gen step gave it
uint32_t gCallSwtch = 8; // the variant of the IAMs the call steps build
std::string gCirClli = "TRK1"; // the far office's CLLI code of the circuits configured next

bool AnsiCalls()
{
    return gCallSwtch == 2 || gCallSwtch == 3 || gCallSwtch == 5 || gCallSwtch == 13;
}

struct Image {
    uint8_t b[SI_MNGMT_LEN] = {};
    uint8_t *rec() { return b + SI_REC_OFF; }
};

bool Num(const char *text, uint32_t *out) { return qzcli::ParseU32(text, out); }

Image ImgHeader(S16 elmnt, S16 inst1 = 0, S16 inst3 = 0)
{
    Image i;
    i.b[SI_HDR_MSGTYPE] = SI_TCFG;
    i.b[SI_HDR_ENT] = 20;
    i.b[SI_HDR_INST] = gInst;
    siImgSetU16(i.b, SI_HDR_ELMNT, static_cast<U16>(elmnt));
    siImgSetU16(i.b, SI_HDR_ELMNTINST1, static_cast<U16>(inst1));
    siImgSetU16(i.b, SI_HDR_ELMNTINST3, static_cast<U16>(inst3));
    return i;
}

void Name(uint8_t *dst, const std::string &s, size_t room)
{
    memcpy(dst, s.data(), s.size() < room ? s.size() : room);
}

// A connect request after its event octet: every record absent, extension element 0 present
// when `ext`.
bool ConReq(bool ext, Bytes *out)
{
    static SiAllPdus pdu;
    memset(&pdu, 0, sizeof pdu);
    if (ext) {
        pdu.extElmt[0].eh.pres = 1;
        pdu.extElmt[0].tknExt.pres = 1;
        pdu.extElmt[0].tknExt.type = 0xC0;
    }
    SiReqHdr h{};
    h.spId = 0;
    h.suInstId = 1;
    h.spInstId = 0;
    h.circuit = 1;
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, SS_BUF_DATA) != ROK)
        return false;
    bool ok = siPkReq(12, &h, &pdu, 0, m) == ROK;
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    out->resize(static_cast<size_t>(n));
    for (MsgLen i = 0; i < n; i++)
        SExamMsg(&(*out)[static_cast<size_t>(i)], m, i);
    SPutMsg(m);
    return ok;
}

bool gUcics = false; // the general configuration answers an unequipped CIC with UCIC

Image Gen(uint32_t nmbCir, uint32_t opc)
{
    Image i = ImgHeader(STGEN);
    SiGenCfg c{};
    c.nmbSaps = 2;
    c.nmbNSaps = 2;
    c.nmbCirGrp = 4;
    c.nmbRouts = 4;
    c.nmbCir = nmbCir;
    c.nmbCalRef = 2 * nmbCir > 64 ? 2 * nmbCir : 64;
    c.opc = opc;
    c.timeRes = 1;
    c.clli.length = 5;
    memcpy(c.clli.strg, "QZ7-1", 5);
    c.sm.dstEnt = static_cast<Ent>(gChannel);
    c.traceFlags = 0;
    c.ituUCICs = gUcics ? 1 : 0;
    c.cirGrTmr[7] = SiTmrCfg{1, 0, 20}; // tFGR: a lone ANSI group blocking or reset lapses in 2 s
    siPutGenCfg(&c, i.rec());
    return i;
}

constexpr uint32_t kSapSsf = 255; // a circuit's network indicator: its network SAP's

Image Nsap(S16 sap, S16 swtch, const std::string &db, U8 ssf)
{
    Image i = ImgHeader(STNSAP, sap);
    SiNSAPCfg c{};
    c.swtch = swtch;
    c.spId = sap;
    Name(reinterpret_cast<uint8_t *>(c.database), db, sizeof c.database - 1);
    c.ssf = ssf;
    c.dstEnt = 21;
    c.dstInst = gInst;
    c.numResInd = 4;
    siPutNSAPCfg(&c, i.rec());
    return i;
}

Image Usap(S16 sap, S16 swtch, const std::string &db)
{
    Image i = ImgHeader(STISAP, sap);
    SiSAPCfg c{};
    c.swtch = swtch;
    Name(reinterpret_cast<uint8_t *>(c.database), db, sizeof c.database - 1);
    c.sid.length = 4;
    memcpy(c.sid.strg, "5551", 4);
    c.tmr[0] = SiTmrCfg{1, 0, 150};
    siPutSAPCfg(&c, i.rec());
    return i;
}

Image Cir(uint32_t id, uint32_t cic, uint32_t dpc, uint32_t swtch, uint32_t ssf)
{
    Image i = ImgHeader(STICIR);
    SiCirCfg c{};
    c.cirId = id;
    c.cic = cic;
    c.swtch = static_cast<S16>(swtch);
    c.altOpc = gOpc; // the general configuration's own point code
    c.dpc = dpc;
    c.typeCntrl = 2;
    c.cirType = 2;
    c.ssf = static_cast<U8>(ssf);
    c.clli.length = static_cast<U8>(gCirClli.size() < sizeof c.clli.strg ? gCirClli.size() : sizeof c.clli.strg);
    memcpy(c.clli.strg, gCirClli.data(), c.clli.length);
    c.cirTmr[6] = SiTmrCfg{1, 0, 30}; // tPause
    siPutCirCfg(&c, i.rec());
    return i;
}

Image Rout(S16 elmnt, const std::string &digits, const std::vector<uint32_t> &dpcs)
{
    Image i = ImgHeader(elmnt);
    SiRoutCfg c{};
    c.addr.length = static_cast<U8>(digits.size() > 20 ? 20 : digits.size());
    memcpy(c.addr.strg, digits.data(), c.addr.length);
    c.nmbDpc = static_cast<S16>(dpcs.size());
    for (size_t d = 0; d < dpcs.size() && d < 10; d++)
        c.dst[d].dpc = dpcs[d];
    siPutRoutCfg(&c, i.rec());
    return i;
}

// record octets a read-back returns, by element
struct Span {
    uint32_t from, to;
};
const std::map<S16, std::vector<Span>> kReadBack = {
    {STGEN, {{0, 112}, {132, 148}}},
    {STNSAP, {{0, 4}, {40, 50}, {50, 51}, {52, 54}}},
    {STISAP, {{0, 2}, {64, 67}, {68, 69}, {92, 168}, {168, 171}, {172, 174}}},
    {STICIR, {{0, 8}, {12, 27}, {52, 108}}},
};

class Session {
public:
    explicit Session(std::unique_ptr<qzchan::File> f) : f_(std::move(f)) {}

    // one request and its answer; false when none came
    bool Ask(const std::string &what, const Image &img, bool readBack, uint8_t event = 60)
    {
        Bytes content(SI_ANS_END, 0);
        content[0] = event; // configuration, status, statistics or control request
        memcpy(content.data() + SI_IMG_DATA_OFF, img.b, SI_MNGMT_LEN);
        Bytes frame = ss7hf::Frame(content);
        if (f_->SendPacket(kIsupChannel, frame.data(), frame.size(), 0, gTimeout) !=
            qzchan::kSuccess) {
            printf("%s: cannot send\n", what.c_str());
            return false;
        }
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
        if (!ss7hf::Span(w.data(), w.size(), &s, &e) || e < SI_ANS_END) {
            U16 ws = 0, we = 0;
            ssHfRead(w.data(), &ws, &we);
            printf("%s: malformed answer (start %u, end %u, %zu octets)\n", what.c_str(), ws, we,
                   w.size());
            return true;
        }
        const uint8_t *data = w.data() + SS_HF_IDX;
        uint8_t ev = data[s];
        const uint8_t *back = data + SI_IMG_DATA_OFF;
        bool confirm = ev == event + 1;
        std::string kind = confirm     ? "confirm " + std::to_string(ev)
                           : ev == 255 ? "error indication 255"
                                       : "answer " + std::to_string(ev);
        std::string how;
        if (readBack && ev == 61) {
            how = Compare(img, back);
        } else if (event != 60 && confirm) {
            how = "answered" + qzisup::Describe(ev, static_cast<S16>(siImgU16(img.b, SI_HDR_ELMNT)),
                                                back);
        } else {
            how = memcmp(back, img.b, SI_MNGMT_LEN) == 0 ? "image back byte for byte"
                                                         : "image differs";
        }
        if (ev == 255) { // the board's answer is the result: a refusal is not the request's echo
            how += ", refused by the board";
            refused_++;
        }
        printf("%s: %s (start %zu, end %zu), %s\n", what.c_str(), kind.c_str(), s, e, how.c_str());
        if (!readBack && ev == 61)
            configured_[Key(img)] = Bytes(img.b, img.b + SI_MNGMT_LEN);
        return true;
    }

    // The number of circuits the board's general configuration gives, read back without a
    // line of output; 0 when there is none.
    uint32_t NmbCir()
    {
        Image req = ImgHeader(STGEN, 0, 1);
        Bytes frame(4 + SI_ANS_END, 0);
        frame[2] = SI_ANS_END >> 8;
        frame[3] = SI_ANS_END & 0xFF;
        frame[4] = 60;
        memcpy(frame.data() + 4 + SI_IMG_DATA_OFF, req.b, SI_MNGMT_LEN);
        qzchan::Packet p;
        if (f_->SendPacket(kIsupChannel, frame.data(), frame.size(), 0, gTimeout) != qzchan::kSuccess ||
            f_->ReceivePacket(&p, gTimeout) != qzchan::kSuccess || p.payload.size() != 4 + SI_ANS_END)
            return 0;
        const uint8_t *data = p.payload.data() + 4;
        size_t start = static_cast<size_t>(p.payload[0] << 8 | p.payload[1]);
        if (start >= SI_ANS_END || data[start] != 61)
            return 0;
        SiGenCfg c{};
        siGetGenCfg(data + SI_IMG_DATA_OFF + SI_REC_OFF, &c);
        return c.nmbCir;
    }

    // a service request: the event, then what the host side's packer made
    bool Request(const std::string &what, uint8_t ev, const Bytes &content)
    {
        Bytes frame = ss7hf::Frame(ev, content);
        if (f_->SendPacket(kIsupChannel, frame.data(), frame.size(), 0, gTimeout) !=
            qzchan::kSuccess) {
            printf("%s: cannot send\n", what.c_str());
            return false;
        }
        printf("%s sent\n", what.c_str());
        return true;
    }

    bool Event(uint8_t ev)
    {
        Bytes frame = ss7hf::Frame(ev, {});
        if (f_->SendPacket(kIsupChannel, frame.data(), frame.size(), 0, gTimeout) !=
            qzchan::kSuccess) {
            printf("event %u: cannot send\n", ev);
            return false;
        }
        printf("event %u sent\n", ev);
        return true;
    }

    // what the layer sends on its own for `ms` milliseconds: bind confirms, status indications
    // (their circuit and event type) and any other indication by its event and length
    void Listen(uint32_t ms)
    {
        qzchan::Packet p;
        while (f_->ReceivePacket(&p, static_cast<int>(ms)) == qzchan::kSuccess) {
            const Bytes &w = p.payload;
            if (w.size() < 5) {
                printf("indication of %zu octets\n", w.size());
                continue;
            }
            size_t s = 0, e = 0;
            if (!ss7hf::Span(w.data(), w.size(), &s, &e)) {
                U16 ws = 0, we = 0;
                ssHfRead(w.data(), &ws, &we);
                printf("malformed indication (start %u, end %u)\n", ws, we);
                continue;
            }
            const uint8_t *d = w.data() + SS_HF_IDX + s;
            size_t n = e - s;
            if (d[0] == 8 && n >= 3) {
                printf("bind confirm 8 suId %d\n", static_cast<S16>(d[1] << 8 | d[2]));
            } else if (d[0] == 122 && n >= 17) {
                uint32_t cir = static_cast<uint32_t>(d[11]) << 24 | d[12] << 16 | d[13] << 8 | d[14];
                printf("status indication 122 circuit %u global %u event type %u\n", cir, d[15],
                       d[16]);
            } else {
                printf("indication %u (%zu octets)\n", d[0], n);
            }
        }
    }

    qzchan::File *File() { return f_.get(); }

private:
    static std::string Key(const Image &img)
    {
        S16 el = static_cast<S16>(siImgU16(img.b, SI_HDR_ELMNT));
        uint32_t which = el == STICIR ? siImgU32(img.b + SI_REC_OFF, 0)
                                      : siImgU16(img.b, SI_HDR_ELMNTINST1);
        return std::to_string(el) + "/" + std::to_string(which);
    }

    std::string Compare(const Image &req, const uint8_t *back)
    {
        auto it = configured_.find(Key(req));
        S16 el = static_cast<S16>(siImgU16(req.b, SI_HDR_ELMNT));
        if (it == configured_.end() || kReadBack.count(el) == 0)
            return "read back (nothing of this run to compare)";
        const uint8_t *sent = it->second.data() + SI_REC_OFF;
        for (const Span &sp : kReadBack.at(el))
            for (uint32_t o = sp.from; o < sp.to; o++)
                if (back[SI_REC_OFF + o] != sent[o]) {
                    char t[96];
                    snprintf(t, sizeof t, "read back, differs at record offset %u (%u, sent %u)",
                             o, back[SI_REC_OFF + o], sent[o]);
                    return t;
                }
        return "read back as configured";
    }

    std::unique_ptr<qzchan::File> f_;
    std::map<std::string, Bytes> configured_;
    int refused_ = 0;

public:
    // requests the board refused (an error indication): the tool's result is 1 then
    int Refused() const { return refused_; }
};

bool IsStep(const std::string &w)
{
    static const char *const kSteps[] = {"gen",     "nsap", "usap", "cir",    "rout", "cirs",
                                         "delrout", "read", "inst", "event",  "conreq",
                                         "bind",    "listen", "cntrl", "sts",    "sta",
                                         "stareq",  "call",   "cnst",  "conrsp", "relreq",
                                         "relrsp",  "susp",   "resm",  "serve",  "calls",
                                         "variant", "clli",   "ucics", "setup",  "await"};
    for (const char *k : kSteps)
        if (w == k)
            return true;
    return false;
}

const char kSynopsis[] =
    "--dir DIR [--channel N] [--inst N] [--timeout MS] STEP...\n"
    "  gen [NCIR [OPC]], ucics, nsap SAP SWTCH [DB [SSF]], usap SAP SWTCH [DB],\n"
    "  cir ID CIC DPC [SWTCH [SSF]],\n"
    "  cirs ID CIC DPC COUNT [SWTCH [SSF]], rout DIGITS DPC...,\n"
    "  delrout DIGITS, read gen|nsap SAP|usap SAP|cir ID, inst N, event N,\n"
    "  conreq short|ext, bind SUID SPID, listen MS, cntrl SUB ACTION WORD I1 I2,\n"
    "  sts nsap SAP ACTION|cir ID ACTION, sta cir ID,\n"
    "  stareq TYPE CIRCUIT [RANGE [MASK [HW]]],\n"
    "  call CIR DIGITS, cnst INST CIR TYPE, conrsp INST CIR, relreq INST CIR CAUSE,\n"
    "  relrsp INST CIR, susp INST CIR, resm INST CIR, variant SWTCH,\n"
    "  serve MS answer|release|both|none N, setup MS POLICY N, calls N CIR DIGITS MS,\n"
    "  await MS POLICY EV CIR TYPE";

SiAllPdus gCallBody; // large: kept off the stack

SiReqHdr CallHdr(uint32_t suInst, uint32_t spInst, uint32_t circuit, uint8_t evntType = 0)
{
    SiReqHdr h{};
    h.spId = 0;
    h.suInstId = suInst;
    h.spInstId = spInst;
    h.cirSelFlg = 1;
    h.circuit = circuit;
    h.evntType = evntType;
    return h;
}

// The call steps; false for a step that is none of them.
template <typename N>
bool CallStep(qzchan::File *f, const std::string &k, const std::string &what,
              const std::vector<std::string> &args, N n, bool *ok)
{
    using qzisup::SendCallRequest;
    memset(&gCallBody, 0, sizeof gCallBody);
    if (k == "call") {
        siIamBody(&gCallBody, args[1].c_str(), 10, AnsiCalls());
        *ok = SendCallRequest(f, what, SI_UI_CONREQ, CallHdr(n(0), 0, n(0)), &gCallBody, gTimeout);
    } else if (k == "cnst") {
        if (n(2) == 0)
            siAcmBody(&gCallBody);
        *ok = SendCallRequest(f, what, SI_UI_CNSTREQ,
                              CallHdr(n(1), n(0), n(1), static_cast<uint8_t>(n(2))), &gCallBody,
                              gTimeout);
    } else if (k == "conrsp" || k == "relrsp" || k == "susp" || k == "resm") {
        uint8_t ev = k == "conrsp" ? SI_UI_CONRSP : k == "relrsp" ? SI_UI_RELRSP
                     : k == "susp" ? SI_UI_SUSPREQ : SI_UI_RESMREQ;
        if (k == "conrsp") /* a CON (answer before ACM) needs the backward call indicators */
            siAcmBody(&gCallBody);
        if (k == "susp" || k == "resm") {
            SiSusResInd &r = gCallBody.m.suspend.suspResInd;
            r.eh.pres = 1;
            r.susResInd = {1, 0, 0};
            r.spare.pres = 1;
        }
        *ok = SendCallRequest(f, what, ev, CallHdr(n(1), n(0), n(1)), &gCallBody, gTimeout);
    } else if (k == "relreq") {
        siCauseBody(&gCallBody, static_cast<U8>(n(2)));
        *ok = SendCallRequest(f, what, SI_UI_RELREQ, CallHdr(n(1), n(0), n(1)), &gCallBody,
                              gTimeout);
    } else if (k == "variant") {
        gCallSwtch = n(0);
    } else if (k == "ucics") {
        gUcics = true;
    } else if (k == "clli") {
        gCirClli = args[0];
    } else if (k == "serve" || k == "setup" || k == "await") {
        qzisup::CallPolicy pol;
        bool all = args[1] == "all";
        pol.answer = args[1] == "answer" || args[1] == "both" || all;
        pol.release = args[1] == "release" || args[1] == "both" || all;
        pol.maint = args[1] == "maint" || all;
        if (k == "await") {
            pol.await = true;
            pol.awaitEv = static_cast<uint8_t>(n(2));
            pol.awaitCir = n(3);
            pol.awaitType = static_cast<uint8_t>(n(4));
        } else {
            (k == "serve" ? pol.calls : pol.setUp) = n(2);
        }
        *ok = qzisup::ServeCalls(f, n(0), pol, gTimeout);
        if (k == "await")
            printf("%s: %s\n", what.c_str(), *ok ? "came" : "did not come");
    } else if (k == "calls") {
        for (uint32_t c = 0; c < n(0); c++) {
            siIamBody(&gCallBody, args[2].c_str(), 10, AnsiCalls());
            uint32_t cir = n(1) + c;
            std::string w = "call " + std::to_string(cir) + " " + args[2];
            if (!SendCallRequest(f, w, SI_UI_CONREQ, CallHdr(cir, 0, cir), &gCallBody, gTimeout))
                *ok = false;
        }
        qzisup::CallPolicy pol;
        pol.release = true;
        pol.calls = n(0);
        *ok = qzisup::ServeCalls(f, n(3), pol, gTimeout) && *ok;
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0); // each answer's line as it comes, also into a pipe
    qzcli::Args cl("qzisup", kSynopsis, qzcli::LayerStepOptions());
    if (int r = qzcli::ParseLayerSteps(cl, argc, argv, &gLs); r >= 0)
        return r;
    std::string socket = gLs.socket;
    // the steps are argv's words from here on
    argc = static_cast<int>(gLs.argv.size());
    argv = gLs.argv.data();
    int i = 1;
    // the whole command line is checked before anything is sent
    struct Step {
        std::string what;
        int kind; // 0 request, 1 read-back, 2 event, 3 instance
        std::vector<std::string> args;
    };
    std::vector<Step> steps;
    auto need = [&](int n) { return i + n < argc; };
    auto num = [](const std::string &s, uint32_t *v) { return Num(s.c_str(), v); };
    while (i < argc) {
        std::string k = argv[i];
        Step s{k, 0, {}};
        int n = 0;
        auto numberAt = [&](int a) {
            return need(a) && isdigit(static_cast<unsigned char>(argv[i + a][0]));
        };
        if (k == "gen")
            n = numberAt(1) ? (numberAt(2) ? 2 : 1) : 0;
        else if (k == "nsap" || k == "usap") {
            n = (need(3) && !IsStep(argv[i + 3])) ? 3 : 2; // a database name may follow
            if (k == "nsap" && n == 3 && numberAt(4))
                n = 4; // and the network indicator
        } else if (k == "cir")
            n = numberAt(4) ? (numberAt(5) ? 5 : 4) : 3; // SWTCH, then SSF, may follow
        else if (k == "cirs")
            n = numberAt(5) ? (numberAt(6) ? 6 : 5) : 4;
        else if (k == "bind")
            n = 2;
        else if (k == "listen")
            n = 1;
        else if (k == "call" || k == "conrsp" || k == "relrsp" || k == "susp" || k == "resm")
            n = 2;
        else if (k == "cnst" || k == "relreq" || k == "serve" || k == "setup")
            n = 3;
        else if (k == "calls")
            n = 4;
        else if (k == "await")
            n = 5;
        else if (k == "rout") {
            n = 1;
            while (need(n + 1) && isdigit(static_cast<unsigned char>(argv[i + n + 1][0])))
                n++;
        } else if (k == "delrout" || k == "inst" || k == "event" || k == "conreq" ||
                   k == "variant" || k == "clli")
            n = 1;
        else if (k == "read")
            n = (need(1) && std::string(argv[i + 1]) == "gen") ? 1 : 2;
        else if (k == "cntrl")
            n = 5;
        else if (k == "sts")
            n = 3;
        else if (k == "sta")
            n = 2;
        else if (k == "ucics")
            n = 0;
        else if (k == "stareq") {
            n = 2;
            while (n < 5 && need(n + 1) && isdigit(static_cast<unsigned char>(argv[i + n + 1][0])))
                n++;
        } else {
            return cl.UsageError("unknown step '" + k + "'");
        }
        if (!need(n)) {
            fprintf(stderr, "qzisup: step '%s' is short\n", k.c_str());
            return 2;
        }
        for (int a = 1; a <= n; a++)
            s.args.push_back(argv[i + a]);
        s.kind = k == "read" ? 1 : k == "event" ? 2 : k == "inst" ? 3 : 0;
        for (const std::string &a : s.args)
            s.what += " " + a;
        for (size_t a = 0; a < s.args.size(); a++) {
            uint32_t v = 0;
            bool text = ((k == "nsap" || k == "usap") && a == 2) || k == "clli";
            bool digits = (k == "rout" || k == "delrout") && a == 0;
            bool element = (k == "read" || k == "conreq" || k == "sts" || k == "sta") && a == 0;
            digits = digits || (k == "call" && a == 1) || (k == "calls" && a == 2);
            bool policy = (k == "serve" || k == "setup" || k == "await") && a == 1;
            if (policy && s.args[a] != "answer" && s.args[a] != "release" &&
                s.args[a] != "both" && s.args[a] != "none" && s.args[a] != "maint" &&
                s.args[a] != "all") {
                fprintf(stderr,
                        "qzisup: policy '%s' is none of answer, release, both, maint, all, none\n",
                        s.args[a].c_str());
                return 2;
            }
            if (!text && !digits && !element && !policy && !num(s.args[a], &v)) {
                fprintf(stderr, "qzisup: '%s' of step '%s' is not a number\n", s.args[a].c_str(),
                        k.c_str());
                return 2;
            }
            bool ssf = (k == "nsap" && a == 3) || (k == "cir" && a == 4) || (k == "cirs" && a == 5);
            if (ssf && v > 3) {
                fprintf(stderr, "qzisup: network indicator '%s' of step '%s' is not 0 to 3\n",
                        s.args[a].c_str(), k.c_str());
                return 2;
            }
            if (k == "await" && (a == 2 || a == 4) && v > 0xFF) {
                fprintf(stderr, "qzisup: '%s' of step 'await' is no event %s\n", s.args[a].c_str(),
                        a == 2 ? "code" : "type");
                return 2;
            }
        }
        steps.push_back(s);
        i += n + 1;
    }

    if (!gInstGiven && !qzcli::DriverBoardNumber(socket, gTimeout, &gInst)) {
        printf("qzisup: the driver does not tell the board's number\n");
        return 1;
    }
    std::unique_ptr<qzchan::File> f;
    qzchan::Status st = qzchan::File::OpenChannel(socket, gChannel, &f, gTimeout);
    if (st != qzchan::kSuccess) {
        printf("qzisup: cannot open host channel %u: status 0x%08X\n", gChannel, st);
        return 1;
    }
    Session session(std::move(f));
    bool allAnswered = true;
    for (const Step &s : steps) {
        const std::string &k = s.what.substr(0, s.what.find(' '));
        auto n = [&](size_t a) {
            uint32_t v = 0;
            Num(s.args[a].c_str(), &v);
            return v;
        };
        bool ok = true;
        if (k == "gen") {
            uint32_t nmbCir = s.args.size() > 0 ? n(0) : 16;
            gNmbCir = nmbCir;
            gOpc = s.args.size() > 1 ? n(1) : 0x10;
            ok = session.Ask(s.what, Gen(nmbCir, gOpc), false);
        } else if (k == "nsap" || k == "usap") {
            std::string db = s.args.size() > 2 ? s.args[2] : "";
            if (k == "usap")
                gCallSwtch = n(1);
            U8 ssf = s.args.size() > 3 ? static_cast<U8>(n(3)) : 0;
            Image img = k == "nsap" ? Nsap(static_cast<S16>(n(0)), static_cast<S16>(n(1)), db, ssf)
                                    : Usap(static_cast<S16>(n(0)), static_cast<S16>(n(1)), db);
            ok = session.Ask(s.what, img, false);
        } else if (k == "cir") {
            ok = session.Ask(s.what, Cir(n(0), n(1), n(2), s.args.size() > 3 ? n(3) : 8,
                                         s.args.size() > 4 ? n(4) : kSapSsf),
                             false);
        } else if (k == "cirs") {
            // ids from 1 to the circuits configured: a count beyond them is refused before
            // anything is sent
            uint32_t top = gNmbCir != 0 ? gNmbCir : session.NmbCir();
            if (n(0) == 0 || n(3) == 0 || n(3) > top || n(0) - 1 > top - n(3)) {
                fprintf(stderr, "qzisup: cirs %u COUNT %u: ids %u to %u are not within the %u circuits configured\n",
                        n(0), n(3), n(0), n(0) + n(3) - 1, top);
                return 1;
            }
            for (uint32_t c = 0; c < n(3); c++)
                ok = session.Ask("cir " + std::to_string(n(0) + c),
                                 Cir(n(0) + c, n(1) + c, n(2), s.args.size() > 4 ? n(4) : 8,
                                     s.args.size() > 5 ? n(5) : kSapSsf),
                                 false) && ok;
        } else if (k == "rout" || k == "delrout") {
            std::vector<uint32_t> dpcs;
            for (size_t a = 1; a < s.args.size(); a++)
                dpcs.push_back(n(a));
            ok = session.Ask(s.what, Rout(k == "rout" ? STROUT : STDELROUT, s.args[0], dpcs),
                             false);
        } else if (k == "read") {
            const std::string &el = s.args[0];
            Image img;
            if (el == "gen")
                img = ImgHeader(STGEN, 0, 1);
            else if (el == "nsap")
                img = ImgHeader(STNSAP, static_cast<S16>(n(1)), 1);
            else if (el == "usap")
                img = ImgHeader(STISAP, static_cast<S16>(n(1)), 1);
            else if (el == "cir") {
                img = ImgHeader(STICIR, 0, 1);
                siImgSetU32(img.rec(), 0, n(1));
            } else {
                printf("%s: no such element\n", s.what.c_str());
                return 2;
            }
            ok = session.Ask(s.what, img, true);
        } else if (k == "inst") {
            gInst = static_cast<uint8_t>(n(0));
        } else if (k == "event") {
            ok = session.Event(static_cast<uint8_t>(n(0)));
        } else if (k == "conreq") {
            Bytes content;
            if (!ConReq(s.args[0] == "ext", &content)) {
                printf("%s: no such request\n", s.what.c_str());
                return 2;
            }
            if (s.args[0] == "short")
                content.resize(15); // spId, the instances, cirSelFlg, circuit
            ok = session.Request(s.what, 12, content);
        } else if (k == "bind") {
            Buffer *m = nullptr;
            ok = SGetMsgIdx(0, 0, &m, SS_BUF_DATA) == ROK &&
                 siPkBndReq(static_cast<SuId>(n(0)), static_cast<SpId>(n(1)), m) == ROK;
            if (ok)
                ok = session.Request(s.what, SI_UI_BNDREQ, ss7hf::Take(m)); // suId, spId
            else if (m != nullptr)
                SPutMsg(m);
        } else if (k == "listen") {
            session.Listen(n(0));
        } else if (k == "cntrl") {
            Image img;
            qzisup::Cntrl(img.b, gInst, static_cast<uint8_t>(n(0)), static_cast<uint8_t>(n(1)),
                          n(2), static_cast<uint16_t>(n(3)), static_cast<uint16_t>(n(4)));
            ok = session.Ask(s.what, img, false, 76);
        } else if (k == "sts") {
            Image img;
            if (!qzisup::Sts(img.b, gInst, s.args[0], n(1), static_cast<uint16_t>(n(2)))) {
                printf("%s: no such element\n", s.what.c_str());
                return 2;
            }
            ok = session.Ask(s.what, img, false, 68);
        } else if (k == "sta") {
            if (s.args[0] != "cir") {
                printf("%s: no such element\n", s.what.c_str());
                return 2;
            }
            Image img;
            qzisup::Sta(img.b, gInst, n(1));
            ok = session.Ask(s.what, img, false, 64);
        } else if (k == "stareq") {
            Bytes content;
            uint8_t range = s.args.size() > 2 ? static_cast<uint8_t>(n(2)) : 0;
            uint32_t mask = s.args.size() > 3 ? n(3) : 0;
            uint8_t hw = s.args.size() > 4 ? static_cast<uint8_t>(n(4)) : 0;
            if (!qzisup::StaReq(static_cast<uint8_t>(n(0)), n(1), range, mask, &content, hw)) {
                printf("%s: not packed\n", s.what.c_str());
                return 2;
            }
            ok = session.Request(s.what, 120, content);
        } else if (!CallStep(session.File(), k, s.what, s.args, n, &ok)) {
            return 2;
        }
        allAnswered = allAnswered && ok;
    }
    return allAnswered && session.Refused() == 0 ? 0 : 1;
}
