// Benchmark (not a test): SCCP unit data per second from a host user on board 1 through SCCP,
// MTP3, MTP2 and the trunk to board 2's SCCP and its host user, against host-link echo round
// trips per second through board 2's echo module, measured in the same run on the sccp2
// topology (with the echo module loaded on board 2): once on the direct path (the layer's host
// codec on the channel files) and once through connctl and vxa. Prints the rates, the ratios
// connctl/direct and connctl/echo, and connctl against what the 64 kbit/s link carries of unit
// data of that size.
//
//   sccp_bench [--count N] [--size OCTETS] [--window W]
//
// The unit data stream keeps at most W messages (16) in flight between the two users, so that
// no queue on the way drops any; a lost or altered message ends the run with no figure.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "built_options.h"
#include "e2e_harness.h"
#include "launcher.h"
#include "qzchan/qzchan.h"
#include "ss7/ss_hframe_host.h"
#include "sp_hostui.h"
#include "connctl/connctl.h"
#include "vxa/vxa.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kSccpChannel = 30, kUserChannel = 14, kEchoEntity = 40, kEchoHost = 80;



struct User {
    std::unique_ptr<qzchan::File> f;
    // Opens the user channel of a board and binds user SAP 0 with SSN 8; false with a reason.
    bool Bind(const std::string &socket, std::string *why)
    {
        if (qzchan::File::OpenChannel(socket, kUserChannel, &f, 10000) != qzchan::kSuccess) {
            *why = "cannot open host channel 14 of " + socket;
            return false;
        }
        Bytes req = ss7hf::Frame(sphost::BndReq(0, 0, 8, 0));
        if (f->SendPacket(kSccpChannel, req.data(), req.size(), 0, 10000) != qzchan::kSuccess) {
            *why = "cannot send the bind";
            return false;
        }
        for (int i = 0; i < 20; i++) {
            qzchan::Packet p;
            if (f->ReceivePacket(&p, 10000) != qzchan::kSuccess)
                break;
            Bytes c = ss7hf::Content(p.payload);
            if (!c.empty() && c[0] == 0xB0)
                return true;
        }
        *why = "no bind confirm from " + socket;
        return false;
    }
};

// Unit data per second from `from` to `to`, at most `window` in flight; 0 when one was lost.
double UnitDataRate(User &from, User &to, int count, int size, int window)
{
    sphost::UDat u;
    u.cd.pres = true;
    u.cd.rtgInd = u.cd.pcInd = u.cd.ssnInd = true;
    u.cd.pc = 0x2002;
    u.cd.ssn = 8;
    u.cg.pres = true;
    u.cg.rtgInd = u.cg.ssnInd = true;
    u.cg.ssn = 8;
    for (int k = 0; k < size; k++)
        u.data.push_back(static_cast<uint8_t>(k + 1));
    const Bytes req = ss7hf::Frame(sphost::UDatReq(0, u));
    auto t0 = std::chrono::steady_clock::now();
    int sent = 0, got = 0;
    while (got < count) {
        while (sent < count && sent - got < window) {
            if (from.f->SendPacket(kSccpChannel, req.data(), req.size(), 0, 5000) != qzchan::kSuccess)
                return 0;
            sent++;
        }
        qzchan::Packet p;
        if (to.f->ReceivePacket(&p, 5000) != qzchan::kSuccess) {
            fprintf(stderr, "sccp_bench: %d of %d unit data came\n", got, count);
            return 0;
        }
        Bytes c = ss7hf::Content(p.payload);
        if (c.empty() || c[0] != 0xB1)
            continue;
        if (c.size() < static_cast<size_t>(size) ||
            !std::equal(u.data.begin(), u.data.end(), c.end() - size)) {
            fprintf(stderr, "sccp_bench: unit data %d altered\n", got);
            return 0;
        }
        got++;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return secs > 0 ? count / secs : 0;
}

// The same through connctl on two SCCP contexts of vxa (host channel 17, user SAP 0, SSN 8).
double ConnctlRate(uint32_t from, uint32_t to, int count, int size, int window)
{
    static SccpUDatRec rec;
    memset(&rec, 0, sizeof rec);
    SccpAddr &cd = rec.cdAddr, &cg = rec.cgAddr;
    cd.pres = 1, cd.sw = 1, cd.rtgInd = cd.pcInd = cd.ssnInd = 1, cd.pc = 0x2002, cd.ssn = 8;
    cg.pres = 1, cg.sw = 1, cg.rtgInd = cg.ssnInd = 1, cg.ssn = 8;
    rec.data.pres = 1;
    rec.data.len = static_cast<uint16_t>(size);
    for (int k = 0; k < size; k++)
        rec.data.data[k] = static_cast<uint8_t>(k + 1);
    static SccpEvntUnion ev;
    SccpEvntHdr hdr{};
    pollfd p{vxa::Descriptor(to), POLLIN, 0};
    auto t0 = std::chrono::steady_clock::now();
    int sent = 0, got = 0;
    auto quiet = t0;
    while (got < count) {
        while (sent < count && sent - got < window) {
            if (SCCPSpiUDataRqst(from, 0, &rec, 0) != 0)
                return 0;
            sent++;
        }
        uint32_t r = SCCPSpiRetrieveMessage(to, &ev, &hdr, 0, 0);
        auto now = std::chrono::steady_clock::now();
        if (r == 0 && hdr.event == 0) {
            if (now - quiet > std::chrono::seconds(5)) {
                fprintf(stderr, "sccp_bench: %d of %d unit data came through connctl\n", got, count);
                return 0;
            }
            poll(&p, 1, 100);
            continue;
        }
        quiet = now;
        if (r != 0 || hdr.event != SCCP_EV_UDATIND)
            continue;
        if (ev.uDat.data.len != size || memcmp(ev.uDat.data.data, rec.data.data, size) != 0) {
            fprintf(stderr, "sccp_bench: unit data %d altered through connctl\n", got);
            return 0;
        }
        got++;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return secs > 0 ? count / secs : 0;
}

// Unit data of `size` octets a second that a 64 kbit/s link carries: the MSU (length octets,
// SIO, routing label, the UDT with these addresses, its data) with its CRC and flag.
double LinkRate(int size)
{
    int udt = 1 + 1 + 3 + (1 + 4) + (1 + 2) + 1 + size; // type, class, pointers, cd, cg, length
    int octets = 3 + 1 + 4 + udt + 2 + 1;
    return 8000.0 / octets;
}

// Echo round trips per second through the echo module (serial, each answer checked).
double EchoRate(qzchan::File &chan, int count)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; i++) {
        char text[40];
        snprintf(text, sizeof text, "%08d%024d", i, 0);
        Bytes content{0x31};
        content.insert(content.end(), text, text + 32);
        // the runtime's frame: S16 start 2, S16 end, the array up to end
        Bytes f = {0, 2, 0, static_cast<uint8_t>(2 + content.size()), 0, 0};
        for (uint8_t c : content)
            f.push_back(c);
        if (chan.SendPacket(kEchoEntity, f.data(), f.size(), 0, 5000) != qzchan::kSuccess)
            return 0;
        qzchan::Packet p;
        if (chan.ReceivePacket(&p, 5000) != qzchan::kSuccess || ss7hf::Content(p.payload) != content) {
            fprintf(stderr, "sccp_bench: echo %d lost or altered\n", i);
            return 0;
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return secs > 0 ? count / secs : 0;
}

bool Configured(const qzlaunch::Launcher &l, const std::vector<std::string> &args)
{
    qzlaunch::StepResult r = l.RunTool(args);
    if (r.exit != 0 || r.out.find("result 0") == std::string::npos) {
        fprintf(stderr, "sccp_bench: %s\n", r.out.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int count = 2000, size = 100, window = 16;
    for (int i = 1; i < argc; i += 2) {
        int *v = i + 1 < argc ? (strcmp(argv[i], "--count") == 0   ? &count
                                 : strcmp(argv[i], "--size") == 0  ? &size
                                 : strcmp(argv[i], "--window") == 0 ? &window
                                                                    : nullptr)
                              : nullptr;
        if (v == nullptr || (*v = atoi(argv[i + 1])) <= 0 || (v == &size && size > 200)) {
            fprintf(stderr, "usage: sccp_bench [--count N] [--size OCTETS (1-200)] [--window W]\n");
            return 2;
        }
    }
    if (chdir(SCCP2_SOURCE_DIR) != 0)
        return 2;
    std::string path = std::string(SCCP2_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qzsccp-bench");
    qzlaunch::Topology t;
    std::string err;
    if (!qzlaunch::LoadTopology(SCCP2_SOURCE_DIR "/tools/topology/sccp2.topo", &t, &err)) {
        fprintf(stderr, "sccp_bench: %s\n", err.c_str());
        return 1;
    }
    t.loads.push_back(qzlaunch::LoadSpec{"board2", "ss7/shared/echo", {"--name", "echo"}, 0});
    qzlaunch::Launcher l;
    if (!l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) {
        fprintf(stderr, "sccp_bench: %s\n", err.c_str());
        return 1;
    }
    const std::string b1 = l.Board("board1")->dir, b2 = l.Board("board2")->dir;
    if (!Configured(l, {"qzsccp", "--dir", b1, "gen", "pc", "0x1001", "nsap", "0", "1", "1", "usap", "0", "3",
                        "rte", "0x2002", "8", "rte", "0x1001", "8"}) ||
        !Configured(l, {"qzsccp", "--dir", b2, "gen", "pc", "0x2002", "nsap", "0", "1", "1", "usap", "0", "3",
                        "rte", "0x1001", "8", "rte", "0x2002", "8"}))
        return 1;
    // the link in service (llSt 6 on both boards)
    bool up = e2e::Eventually(
        [&] {
            for (const char *b : {"@board1", "@board2"}) {
                qzlaunch::StepResult r = l.RunTool({"qzmtp", "--dir", b, "--timeout", "3000", "status", "0"});
                if (r.out.find("llSt 6\n") == std::string::npos)
                    return false;
            }
            return true;
        },
        120000, 500);
    if (!up) {
        fprintf(stderr, "sccp_bench: the link did not come into service\n");
        return 1;
    }
    User from, to;
    if (!from.Bind(l.Board("board1")->socket, &err) || !to.Bind(l.Board("board2")->socket, &err)) {
        fprintf(stderr, "sccp_bench: %s\n", err.c_str());
        return 1;
    }
    std::unique_ptr<qzchan::File> echo;
    if (qzchan::File::OpenChannel(l.Board("board2")->socket, kEchoHost, &echo, 10000) != qzchan::kSuccess)
        return 1;
    // warm up both paths, then measure
    UnitDataRate(from, to, 50, size, window);
    EchoRate(*echo, 50);
    double ud = UnitDataRate(from, to, count, size, window);
    double ec = EchoRate(*echo, count);
    // the same users through connctl: the SAPs bound again from host channel 17
    uint32_t ctx[2] = {0, 0};
    vxa::OpenArgs a;
    a.service = VXA_SVC_SCCP;
    a.hostChannel = 17;
    a.ssn = 8;
    double cc = 0;
    if (vxa::OpenSocket(l.Board("board1")->socket, a, &ctx[0], &err) == 0 &&
        vxa::OpenSocket(l.Board("board2")->socket, a, &ctx[1], &err) == 0) {
        static SccpEvntUnion ev;
        SccpEvntHdr hdr{};
        for (uint32_t c : ctx) // the bind confirms
            for (int i = 0; i < 100; i++) {
                if (SCCPSpiRetrieveMessage(c, &ev, &hdr, 0, 0) == 0 && hdr.event == SCCP_EV_BNDCFM)
                    break;
                usleep(50000);
            }
        ConnctlRate(ctx[0], ctx[1], 50, size, window);
        cc = ConnctlRate(ctx[0], ctx[1], count, size, window);
    } else {
        fprintf(stderr, "sccp_bench: %s\n", err.c_str());
    }
    for (uint32_t c : ctx)
        if (c != 0)
            vxa::Close(c);
    double link = LinkRate(size);
    printf("unit data board 1 -> board 2: %8.0f messages/s (%d of %d octets, window %d)\n", ud, count, size,
           window);
    printf("the same through connctl:     %8.0f messages/s\n", cc);
    printf("host-link echo (board 2):     %8.0f round trips/s (%d)\n", ec, count);
    printf("the link's unit data (64 kbit/s): %4.0f messages/s\n", link);
    if (ud > 0 && ec > 0)
        printf("ratio unit data/echo:         %.3f\n", ud / ec);
    if (cc > 0 && ud > 0 && ec > 0)
        printf("ratio connctl/direct:         %.3f\nratio connctl/echo:           %.3f\n"
               "ratio connctl/link:           %.3f (goal 0.9)\n",
               cc / ud, cc / ec, cc / link);
    l.Stop();
    return ud > 0 && ec > 0 && cc > 0 ? 0 : 1;
}
