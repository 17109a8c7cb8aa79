// The call driver of qzisup: requests packed with the service interface's own packer, and the
// indications read with its unpacker.
#include "qzisup_calls.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "isup/si_ind.h"
#include "si_callbody.h"
#include "ss7/ss_hframe_host.h"

namespace qzisup {
namespace {

constexpr uint8_t kIsupChannel = 20;
using Bytes = std::vector<uint8_t>;

SiAllPdus gBody, gInd; // large: kept off the stack

// An indication by what an await names: its event, circuit and event type.
struct Seen {
    uint8_t ev, type;
    uint32_t cir;
};
// The indications this run has printed that no await has taken yet (the oldest forgotten past
// kUnawaitedMax: an await names an answer to one of the run's last requests, and a run of many
// calls keeps no list of them all).
std::vector<Seen> gUnawaited;
constexpr size_t kUnawaitedMax = 4096;

// Takes the awaited indication off the ones printed; false when it is not among them.
bool TakeAwaited(const CallPolicy &pol)
{
    for (auto it = gUnawaited.begin(); it != gUnawaited.end(); ++it)
        if (it->ev == pol.awaitEv && it->cir == pol.awaitCir && it->type == pol.awaitType) {
            gUnawaited.erase(it);
            return true;
        }
    return false;
}

const char *IndName(uint8_t ev)
{
    switch (ev) {
    case SI_IND_BNDCFM: return "bind confirm";
    case SI_IND_CONCFM: return "connect confirm";
    case SI_IND_CONIND: return "connect indication";
    case SI_IND_DATIND: return "data indication";
    case SI_IND_RESMIND: return "resume indication";
    case SI_IND_SUSPIND: return "suspend indication";
    case SI_IND_CNSTIND: return "connection status indication";
    case SI_IND_RELCFM: return "release confirm";
    case SI_IND_RELIND: return "release indication";
    case SI_IND_FACIND: return "facility indication";
    case SI_IND_STAIND: return "status indication";
    case SI_IND_RAWIND: return "raw message indication";
    case SI_IND_CONGIND: return "congestion indication";
    default: return "indication";
    }
}

// One indication off a host packet: its event, fixed fields and body; false when malformed.
bool Decode(const Bytes &w, uint8_t *ev, SiReqHdr *h, SiAllPdus *p)
{
    size_t s = 0, e = 0;
    if (!ss7hf::Span(w.data(), w.size(), &s, &e))
        return false;
    *ev = w[SS_HF_IDX + s];
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, 0) != ROK)
        return false;
    if (e - s > 1)
        SAddPstMsgMult(w.data() + SS_HF_IDX + s + 1, static_cast<MsgLen>(e - s - 1), m);
    memset(h, 0, sizeof *h);
    memset(p, 0, sizeof *p);
    S16 r = siUnpkInd(*ev, m, h, p);
    SPutMsg(m);
    return r == ROK;
}

void Print(uint8_t ev, const SiReqHdr &h, const SiAllPdus &p)
{
    printf("%s %u circuit %u suInstId %u spInstId %u", IndName(ev), ev, h.circuit, h.suInstId,
           h.spInstId);
    if (ev == SI_IND_CNSTIND || ev == SI_IND_STAIND || ev == SI_IND_FACIND ||
        ev == SI_IND_DATIND)
        printf(" event type %u", h.evntType);
    // a group's indication: the type indicator of a blocking or unblocking, the state octets of
    // a read (one per circuit); its body is no release's, so it has no cause to show
    const SiCirGrpBlk &g = p.m.cirGrpBlk;
    U8 t = h.evntType;
    bool group = ev == SI_IND_STAIND && t >= 28 && t <= 37;
    if (group && (t == 28 || t == 29 || t == 31 || t == 32) && g.cgsmti.eh.pres &&
        g.cgsmti.typeInd.pres)
        printf(" type %u", g.cgsmti.typeInd.val);
    if (group && t == 35 && g.rangStat.status.pres) {
        printf(" states");
        for (unsigned i = 0; i < g.rangStat.status.len && i < sizeof g.rangStat.status.val; i++)
            printf(" 0x%02X", g.rangStat.status.val[i]);
    }
    const SiCauseDgn &c = p.m.release.causeDgn;
    if ((ev == SI_IND_RELIND || ev == SI_IND_RELCFM || (ev == SI_IND_STAIND && !group)) &&
        c.eh.pres && c.causeVal.pres)
        printf(" cause %u", c.causeVal.val);
    if (ev == SI_IND_CONIND) {
        char d[48];
        printf(" called %s", siCalledDigits(&p, d));
    }
    printf("\n");
}

SiReqHdr Hdr(uint32_t suInst, uint32_t spInst, uint32_t circuit, uint8_t evntType = 0)
{
    SiReqHdr h{};
    h.spId = 0;
    h.suInstId = suInst;
    h.spInstId = spInst;
    h.circuit = circuit;
    h.evntType = evntType;
    return h;
}

} // namespace

bool SendCallRequest(qzchan::File *f, const std::string &what, uint8_t ev, const SiReqHdr &h,
                     const SiAllPdus *body, int timeoutMs)
{
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, SS_BUF_DATA) != ROK)
        return false;
    bool ok = siPkReq(ev, &h, body, 0, m) == ROK;
    Bytes frame = ss7hf::Frame(ev, ss7hf::Take(m));
    if (!ok) {
        printf("%s: not packed\n", what.c_str());
        return false;
    }
    if (f->SendPacket(kIsupChannel, frame.data(), frame.size(), 0, timeoutMs) !=
        qzchan::kSuccess) {
        printf("%s: cannot send\n", what.c_str());
        return false;
    }
    printf("%s sent\n", what.c_str());
    return true;
}

bool ServeCalls(qzchan::File *f, uint32_t quietMs, const CallPolicy &pol, int timeoutMs)
{
    uint32_t setUp = 0, released = 0;
    bool came = pol.await && TakeAwaited(pol);
    // an await's time is its bound in all, a serve's the silence that ends it
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(quietMs);
    auto wait = [&] {
        if (!pol.await)
            return static_cast<int>(quietMs);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    };
    qzchan::Packet pk;
    while (!came && (!pol.await || wait() > 0) && f->ReceivePacket(&pk, wait()) == qzchan::kSuccess) {
        uint8_t ev = 0;
        SiReqHdr h{};
        if (!Decode(pk.payload, &ev, &h, &gInd)) {
            printf("malformed indication (%zu octets)\n", pk.payload.size());
            continue;
        }
        Print(ev, h, gInd);
        if (gUnawaited.size() == kUnawaitedMax)
            gUnawaited.erase(gUnawaited.begin());
        gUnawaited.push_back({ev, h.evntType, h.circuit});
        came = pol.await && TakeAwaited(pol);
        char what[64];
        switch (ev) {
        case SI_IND_CONIND:
            if (!pol.answer)
                break;
            /* the user's reference of an incoming call is its circuit */
            siAcmBody(&gBody);
            snprintf(what, sizeof what, "cnst %u %u 0", h.spInstId, h.circuit);
            SendCallRequest(f, what, SI_UI_CNSTREQ, Hdr(h.circuit, h.spInstId, h.circuit, 0),
                            &gBody, timeoutMs);
            memset(&gBody, 0, sizeof gBody);
            snprintf(what, sizeof what, "conrsp %u %u", h.spInstId, h.circuit);
            SendCallRequest(f, what, SI_UI_CONRSP, Hdr(h.circuit, h.spInstId, h.circuit),
                            &gBody, timeoutMs);
            setUp++;
            break;
        case SI_IND_CONCFM:
            setUp++;
            if (!pol.release)
                break;
            siCauseBody(&gBody, 16);
            snprintf(what, sizeof what, "relreq %u %u 16", h.spInstId, h.circuit);
            SendCallRequest(f, what, SI_UI_RELREQ, Hdr(h.suInstId, h.spInstId, h.circuit),
                            &gBody, timeoutMs);
            break;
        case SI_IND_RELIND:
            memset(&gBody, 0, sizeof gBody);
            snprintf(what, sizeof what, "relrsp %u %u", h.spInstId, h.circuit);
            SendCallRequest(f, what, SI_UI_RELRSP, Hdr(h.suInstId, h.spInstId, h.circuit),
                            &gBody, timeoutMs);
            released++;
            break;
        case SI_IND_RELCFM:
            released++;
            break;
        case SI_IND_STAIND: {
            /* remote blocking and unblocking of a circuit or a group, answered with the
             * response of the same kind; a group's response carries the indication's body */
            uint8_t rsp = h.evntType == 20 ? 21 : h.evntType == 22 ? 23 : h.evntType == 28 ? 31
                          : h.evntType == 29 ? 32 : 0;
            if (!pol.maint || rsp == 0)
                break;
            snprintf(what, sizeof what, "stareq %u %u", rsp, h.circuit);
            SiReqHdr r = Hdr(0, 0, h.circuit, rsp);
            r.globalFlg = h.globalFlg;
            SendCallRequest(f, what, SI_UI_STATREQ, r, &gInd, timeoutMs);
            break;
        }
        default:
            break;
        }
        if ((pol.calls != 0 && released >= pol.calls) || (pol.setUp != 0 && setUp >= pol.setUp))
            break;
    }
    if (pol.await)
        return came;
    printf("calls: set up %u, released %u\n", setUp, released);
    if (pol.setUp != 0)
        return setUp >= pol.setUp;
    return pol.calls == 0 || released >= pol.calls;
}

} // namespace qzisup
