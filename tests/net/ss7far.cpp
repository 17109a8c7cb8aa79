// ss7far: libss7 as the far exchange of the net-libss7 topologies, on a board's external HDLC
// port. It connects to the port's socket (waiting for it to appear), runs one signalling link
// toward the board in libss7's D-channel transport with libss7's own timers, and answers what the
// board's ISUP sends: each IAM with ACM and ANM, each REL with RLC, a GRS with GRA, an RSC with
// RLC, a BLO with BLA, a UBL with UBA, a CGB with CGBA and a CGU with CGUA. libss7 takes traffic
// once the board's MTP restart has ended (its T21 off: the board's TRA). `ansi` runs libss7's
// ANSI variant (24-bit point codes), `national` the national network indicator (else
// international). Once the link is up it can also start traffic of its own, from the link up or,
// with `start CIC`, from the board's RSC on CIC (its user is there), one step at a time, each
// waiting for its answer: `calls N FIRST` places N calls on CICs FIRST, FIRST+1, ... (time slot
// 16 skipped), each released when answered; `maint CIC` then sends BLO, UBL, CGB and CGU over
// CIC..CIC+3 (in ANSI the CGB twice, as the board's variant waits for the second), GRS over the
// same and RSC on CIC; each `grs CIC N` then sends a GRS over N circuits from CIC and waits for
// its GRA, or gives up after 3 s. It prints one line per event and a summary, and ends when the
// board's side of the socket closes. With SS7FAR_DEBUG set (a number: libss7's debug flags, 1 for
// MTP2, 2 for MTP3, 4 for ISUP) libss7's own messages and dumps of those layers go to standard
// error. With `ucic CIC AFTER` (ITU only) it sends, once the board's RSC on AFTER is answered, an
// IAM on CIC and a CQM over CIC and CIC+1 (CICs the board is not meant to have), reports the
// board's UCIC and CQR, then stops its link for a second and starts it again. It prints libss7's MTP2 link up
// and down events too. With `control FIFO` it reads commands one a line from FIFO (made if
// missing): `alarm` puts its link in alarm, `noalarm` takes it out (libss7's MTP2 sends FISUs in
// alarm and aligns afresh after it). With `nomtp3` the adjacent end runs MTP2 alone (a test SDT
// user, no MTP3): libss7's link test would never be answered, so its timer is set long enough not
// to restart the link while the run lasts.
//
//   ss7far SOCKET OWN-PC ADJACENT-PC [ansi] [national] [calls N FIRST] [maint CIC]
//          [grs CIC N]... [start CIC] [ucic CIC AFTER] [control FIFO] [nomtp3]
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libss7.h>
}

#include "plat/usock.h"

namespace {

// libss7 builds no CQM: the next CQR it writes becomes one (its range only), rewritten on its way
// to the port by the write below, which libss7's MTP2 calls
bool gCqmNext = false;

} // namespace

// frames as libss7 writes them: BSN, FSN, LI, SIO, the routing label, the CIC, the type, ...,
// two octets for the FCS
extern "C" ssize_t write(int fd, const void *buf, size_t len)
{
    const unsigned char *b = static_cast<const unsigned char *>(buf);
    if (gCqmNext && len > 16 && (b[3] & 0x0F) == 5 && b[10] == 0x2B && 12u + b[11] < len) {
        unsigned char cqm[16];
        memcpy(cqm, b, 10);
        cqm[2] = static_cast<unsigned char>((b[2] & 0xC0) | 11);
        cqm[10] = 0x2A; // CQM: the range and status pointer, length 1, the range
        cqm[11] = 1;
        cqm[12] = 1;
        cqm[13] = b[12 + b[11]];
        cqm[14] = b[len - 2];
        cqm[15] = b[len - 1];
        gCqmNext = false;
        ssize_t r = syscall(SYS_write, fd, cqm, sizeof cqm);
        return r == static_cast<ssize_t>(sizeof cqm) ? static_cast<ssize_t>(len) : r;
    }
    return syscall(SYS_write, fd, buf, len);
}

namespace {

void Quiet(struct ss7 *, char *) {}

void Err(struct ss7 *, char *s) { fprintf(stderr, "ss7far: libss7: %s", s); }

void Say(struct ss7 *, char *s) { fprintf(stderr, "%s", s); }

// libss7 asks the application to clear a call on a circuit it resets, blocks or frees; ss7far
// keeps no circuit state of its own, so every circuit is idle to it
int Hangup(struct ss7 *, int, unsigned int, int, int) { return SS7_CIC_IDLE; }

void CallNull(struct ss7 *, struct isup_call *, int) {}

void NotInService(struct ss7 *, int, unsigned int) {}

// The traffic ss7far starts itself: the calls, then the maintenance steps, each step waiting for
// the event that answers it (a group reset of `grs` at most 3 s).
struct Own {
    enum Kind { kBlo, kUbl, kCgb, kCgu, kGrs, kRsc };
    struct Step {
        Kind kind;
        int cic, end;
    };
    unsigned calls = 0, first = 1, placed = 0, answered = 0, released = 0;
    std::vector<Step> steps; // maintenance: `maint` CIC's six, then each `grs`
    size_t step = 0;         // the next step to send
    unsigned acked = 0, maint = 0; // maintenance steps answered; of `maint`
    unsigned adj = 0;
    bool ansi = false;
    struct isup_call *mc = nullptr; // the maintenance steps' call record (`maint`)
    int startCic = 0;   // the board's RSC on this CIC starts the traffic (0: the link up)
    bool up = false, heard = false, busy = false;
    timeval until{};    // a group reset of `grs` waits for its GRA until then

    void Maint(int cic)
    {
        int end = cic + 3;
        for (Step s : {Step{kBlo, cic, cic}, Step{kUbl, cic, cic}, Step{kCgb, cic, end},
                       Step{kCgu, cic, end}, Step{kGrs, cic, end}, Step{kRsc, cic, cic}})
            steps.push_back(s);
        maint = 6;
    }
    unsigned Cic(unsigned i) const
    {
        unsigned c = first + i;
        return c >= 16 ? c + 1 : c; // time slot 16 carries the signalling
    }
    const Step *Waiting() const { return busy && step > 0 && step <= steps.size() ? &steps[step - 1] : nullptr; }
    // starts what comes next when nothing waits for an answer
    void Next(struct ss7 *ss7)
    {
        if (!up || !heard || busy)
            return;
        if (placed < calls) {
            unsigned cic = Cic(placed++);
            struct isup_call *c = isup_new_call(ss7, static_cast<int>(cic), adj, 1);
            if (c == nullptr) {
                printf("ss7far: no call on CIC %u\n", cic);
                return;
            }
            isup_set_called(c, "2002000", SS7_NAI_SUBSCRIBER, ss7);
            isup_set_calling(c, "3003000", SS7_NAI_SUBSCRIBER, SS7_PRESENTATION_ALLOWED,
                             SS7_SCREENING_USER_PROVIDED_NOT_VERIFIED);
            isup_set_calling_party_category(c, 10);
            isup_iam(ss7, c);
            printf("ss7far: IAM sent on CIC %u (call %u of %u)\n", cic, placed, calls);
            busy = true;
            return;
        }
        if (step >= steps.size())
            return;
        const Step &s = steps[step++];
        bool own = step > maint; // a `grs` step: a call record of its own
        if (mc == nullptr || own) // one call record for the circuit's maintenance: libss7 resets
            mc = isup_new_call(ss7, s.cic, adj, 0); // a circuit whose answer finds another
        struct isup_call *c = mc;
        if (c == nullptr)
            return;
        unsigned char state[255] = {};
        static const char *const names[] = {"BLO", "UBL", "CGB", "CGU", "GRS", "RSC"};
        switch (s.kind) {
        case kBlo: isup_blo(ss7, c); break;
        case kUbl: isup_ubl(ss7, c); break;
        case kCgb:
            isup_cgb(ss7, c, s.end, state, 0);
            if (ansi) // the board's ANSI variant blocks on the second CGB
                isup_cgb(ss7, c, s.end, state, 0);
            break;
        case kCgu: isup_cgu(ss7, c, s.end, state, 0); break;
        case kGrs: isup_grs(ss7, c, s.end); break;
        default: isup_rsc(ss7, c); break;
        }
        printf("ss7far: %s sent on CIC %d%s\n", names[s.kind], s.cic,
               s.end != s.cic || s.kind == kGrs ? (" to " + std::to_string(s.end)).c_str() : "");
        if (own) {
            gettimeofday(&until, nullptr);
            until.tv_sec += 3;
        }
        busy = true;
    }
    // an answer of kind `kind` on `cic` came
    void Acked(struct ss7 *ss7, Kind kind, const char *name, int cic, int end = -1)
    {
        if (end >= 0)
            printf("ss7far: %s on CIC %d to %d\n", name, cic, end);
        else
            printf("ss7far: %s on CIC %d\n", name, cic);
        const Step *w = Waiting();
        if (w == nullptr || w->kind != kind || w->cic != cic)
            return;
        acked++;
        busy = false;
        if (step == maint)
            printf("ss7far: maintenance: %u of %u answered\n", acked, maint);
        Next(ss7);
    }
    // a group reset of `grs` left unanswered: the next step
    void Lapse(struct ss7 *ss7, const timeval &now)
    {
        const Step *w = Waiting();
        if (w == nullptr || step <= maint || !timercmp(&now, &until, >))
            return;
        printf("ss7far: no GRA on CIC %d to %d\n", w->cic, w->end);
        busy = false;
        Next(ss7);
    }
};

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Own own;
    int ucicCic = 0, ucicAfter = -1;
    bool ansi = false, national = false;
    std::vector<std::pair<int, int>> grs; // `grs CIC N`: first and last CIC
    const char *control = nullptr;
    bool noMtp3 = false;
    bool usage = argc < 4;
    for (int i = 4; i < argc && !usage; i++) {
        std::string w = argv[i];
        if (w == "calls" && i + 2 < argc) {
            own.calls = static_cast<unsigned>(strtoul(argv[i + 1], nullptr, 0));
            own.first = static_cast<unsigned>(strtoul(argv[i + 2], nullptr, 0));
            i += 2;
        } else if (w == "maint" && i + 1 < argc) {
            own.Maint(static_cast<int>(strtol(argv[++i], nullptr, 0)));
        } else if (w == "grs" && i + 2 < argc) {
            int cic = static_cast<int>(strtol(argv[i + 1], nullptr, 0));
            int n = static_cast<int>(strtol(argv[i + 2], nullptr, 0));
            usage = cic <= 0 || n < 2 || n > 32;
            grs.push_back({cic, cic + n - 1});
            i += 2;
        } else if (w == "ansi") {
            ansi = true;
        } else if (w == "national") {
            national = true;
        } else if (w == "ucic" && i + 2 < argc) {
            ucicCic = static_cast<int>(strtol(argv[i + 1], nullptr, 0));
            ucicAfter = static_cast<int>(strtol(argv[i + 2], nullptr, 0));
            i += 2;
        } else if (w == "start" && i + 1 < argc) {
            own.startCic = static_cast<int>(strtol(argv[++i], nullptr, 0));
        } else if (w == "control" && i + 1 < argc) {
            control = argv[++i];
        } else if (w == "nomtp3") {
            noMtp3 = true;
        } else {
            usage = true;
        }
    }
    // (the CQM is rewritten from libss7's CQR at ITU offsets: not in ANSI)
    if (usage || own.first == 0 || (ansi && ucicAfter >= 0)) {
        fprintf(stderr,
                "usage: ss7far SOCKET OWN-PC ADJACENT-PC [ansi] [national] [calls N FIRST]"
                " [maint CIC] [grs CIC N]... [start CIC] [ucic CIC AFTER] [control FIFO] [nomtp3]\n");
        return 2;
    }
    own.heard = own.startCic == 0;
    own.ansi = ansi;
    for (const std::pair<int, int> &g : grs)
        own.steps.push_back({Own::kGrs, g.first, g.second});
    // the command FIFO, opened for writing too so that it never reads as closed between writers
    int ctl = -1;
    if (control != nullptr) {
        if (mkfifo(control, 0600) != 0 && errno != EEXIST) {
            fprintf(stderr, "ss7far: cannot make %s: %s\n", control, strerror(errno));
            return 1;
        }
        ctl = open(control, O_RDWR | O_NONBLOCK);
        if (ctl < 0) {
            fprintf(stderr, "ss7far: cannot open %s: %s\n", control, strerror(errno));
            return 1;
        }
    }
    std::string commands; // what the FIFO gave that ends in no line end yet
    unsigned pc = static_cast<unsigned>(strtoul(argv[2], nullptr, 0));
    unsigned adj = static_cast<unsigned>(strtoul(argv[3], nullptr, 0));
    own.adj = adj;
    int fd = -1;
    for (int i = 0; i < 600 && fd < 0; i++) {  // the board may not have opened the port yet
        fd = plat_usock_connect(argv[1]);
        if (fd < 0)
            usleep(100000);
    }
    if (fd < 0) {
        fprintf(stderr, "ss7far: cannot connect to %s\n", argv[1]);
        return 1;
    }
    const char *debug = getenv("SS7FAR_DEBUG");
    ss7_set_message(debug != nullptr ? Say : Quiet);
    ss7_set_error(Err);
    ss7_set_hangup(Hangup);
    ss7_set_call_null(CallNull);
    ss7_set_notinservice(NotInService);
    struct ss7 *ss7 = ss7_new(ansi ? SS7_ANSI : SS7_ITU);
    if (debug != nullptr)
        ss7_set_debug(ss7, static_cast<unsigned>(strtoul(debug, nullptr, 0)));
    ss7_set_network_ind(ss7, national ? SS7_NI_NAT : SS7_NI_INT); // as the board is configured
    ss7_set_pc(ss7, pc);
    ss7_add_link(ss7, SS7_TRANSPORT_DAHDIDCHAN, fd, 0, adj);
    // without an MTP3 at the far end libss7's first link test stays unanswered, and a second
    // unanswered one would restart the link
    if (noMtp3 && ss7_set_mtp3_timer(ss7, const_cast<char *>("q707_t1"), 3600000) != 1)
        fprintf(stderr, "ss7far: no MTP3 timer q707_t1\n");
    ss7_start(ss7);
    printf("ss7far: point code 0x%X, link toward 0x%X on %s (%s, %s)\n", pc, adj, argv[1],
           ansi ? "ANSI" : "ITU", national ? "national" : "international");
    unsigned calls = 0;
    bool pending = false; // the board first heard from: own traffic starts
    // the unequipped CICs, then the link stopped and started: 0 none, 1 to send, 2 sent, 3 link
    // stopped (until `until`)
    int ucic = 0;
    timeval until{};
    for (;;) {
        pollfd ps[2] = {{fd, static_cast<short>(ss7_pollflags(ss7, fd)), 0}, {ctl, POLLIN, 0}};
        pollfd &p = ps[0];
        int ms = 20;
        if (struct timeval *next = ss7_schedule_next(ss7)) {
            timeval now;
            gettimeofday(&now, nullptr);
            long d = (next->tv_sec - now.tv_sec) * 1000 + (next->tv_usec - now.tv_usec) / 1000;
            ms = d < 0 ? 0 : (d < 20 ? static_cast<int>(d) : 20);
        }
        if (poll(ps, ctl >= 0 ? 2 : 1, ms) > 0) {
            if (ctl >= 0 && (ps[1].revents & POLLIN)) {
                char b[256];
                ssize_t n = read(ctl, b, sizeof b);
                if (n > 0)
                    commands.append(b, static_cast<size_t>(n));
                for (size_t e; (e = commands.find('\n')) != std::string::npos; commands.erase(0, e + 1)) {
                    std::string c = commands.substr(0, e);
                    if (c == "alarm") {
                        ss7_link_alarm(ss7, fd);
                        printf("ss7far: link in alarm\n");
                    } else if (c == "noalarm") {
                        ss7_link_noalarm(ss7, fd);
                        printf("ss7far: link out of alarm\n");
                    } else if (!c.empty()) {
                        printf("ss7far: unknown command '%s'\n", c.c_str());
                    }
                }
                if (commands.size() > 1024)
                    commands.clear(); // no line end in sight: not a command
            }
            if (p.revents & (POLLHUP | POLLERR))
                break;
            if (p.revents & POLLIN) {
                char c;
                if (recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                    break; // the board's end closed
                ss7_read(ss7, fd);
            }
            if (p.revents & POLLOUT)
                ss7_write(ss7, fd);
        }
        ss7_schedule_run(ss7);
        if (pending) {
            pending = false;
            own.Next(ss7);
        }
        timeval now;
        gettimeofday(&now, nullptr);
        own.Lapse(ss7, now);
        if (ucic == 1) {
            struct isup_call *c = isup_new_call(ss7, ucicCic, adj, 0);
            if (c != nullptr) {
                isup_set_called(c, "2002000", SS7_NAI_SUBSCRIBER, ss7);
                isup_set_calling(c, "3003000", SS7_NAI_SUBSCRIBER, SS7_PRESENTATION_ALLOWED,
                                 SS7_SCREENING_USER_PROVIDED_NOT_VERIFIED);
                isup_set_calling_party_category(c, 10);
                isup_iam(ss7, c);
            }
            unsigned char state[2] = {};
            gCqmNext = true;
            isup_cqr(ss7, ucicCic, ucicCic + 1, adj, state);
            printf("ss7far: IAM and CQM sent on CIC %d\n", ucicCic);
            ucic = 2;
            until = now;
            until.tv_sec += 1; // the board's answers, then the link stops
        } else if (ucic == 2 && timercmp(&now, &until, >)) {
            ss7_link_alarm(ss7, fd);
            printf("ss7far: link stopped\n");
            ucic = 3;
            until = now;
            until.tv_sec += 1;
        } else if (ucic == 3 && timercmp(&now, &until, >)) {
            ss7_link_noalarm(ss7, fd);
            printf("ss7far: link started\n");
            ucic = 4;
        }
        while (ss7_event *e = ss7_check_event(ss7)) {
            if (e->e == ISUP_EVENT_RSC && ucic == 0 && e->rsc.cic == ucicAfter)
                ucic = 1; // after the reset is answered
            if (e->e == ISUP_EVENT_RSC && !own.heard && e->rsc.cic == own.startCic) {
                own.heard = true; // after the reset is answered
                pending = true;
            }
            switch (e->e) {
            case SS7_EVENT_UP:
                printf("ss7far: link set up\n");
                own.up = true;
                own.Next(ss7);
                break;
            case MTP2_LINK_UP:
                printf("ss7far: MTP2 link up\n");
                break;
            case MTP2_LINK_DOWN:
                printf("ss7far: MTP2 link down\n");
                break;
            case SS7_EVENT_DOWN:
                printf("ss7far: link set down\n");
                own.up = false;
                break;
            case ISUP_EVENT_ACM:
                printf("ss7far: ACM on CIC %d\n", e->acm.cic);
                break;
            case ISUP_EVENT_ANM:
                printf("ss7far: ANM on CIC %d: REL\n", e->anm.cic);
                own.answered++;
                isup_rel(ss7, e->anm.call, 16);
                break;
            case ISUP_EVENT_CON:
                printf("ss7far: CON on CIC %d: REL\n", e->con.cic);
                own.answered++;
                isup_rel(ss7, e->con.call, 16);
                break;
            case ISUP_EVENT_RLC:
                if (const Own::Step *w = own.Waiting(); w != nullptr && w->kind == Own::kRsc) {
                    own.Acked(ss7, Own::kRsc, "RLC", e->rlc.cic);
                    break;
                }
                printf("ss7far: RLC on CIC %d (call %u released)\n", e->rlc.cic, ++own.released);
                if (own.released == own.calls)
                    printf("ss7far: calls: placed %u, answered %u, released %u\n", own.placed,
                           own.answered, own.released);
                own.busy = false;
                own.Next(ss7);
                break;
            case ISUP_EVENT_UCIC: printf("ss7far: UCIC on CIC %d\n", e->ucic.cic); break;
            case ISUP_EVENT_BLA: own.Acked(ss7, Own::kBlo, "BLA", e->bla.cic); break;
            case ISUP_EVENT_UBA: own.Acked(ss7, Own::kUbl, "UBA", e->uba.cic); break;
            case ISUP_EVENT_CGBA: own.Acked(ss7, Own::kCgb, "CGBA", e->cgba.startcic); break;
            case ISUP_EVENT_CGUA: own.Acked(ss7, Own::kCgu, "CGUA", e->cgua.startcic); break;
            case ISUP_EVENT_GRA:
                own.Acked(ss7, Own::kGrs, "GRA", e->gra.startcic, e->gra.endcic);
                break;
            case ISUP_EVENT_BLO:
                printf("ss7far: BLO on CIC %d: BLA\n", e->blo.cic);
                isup_bla(ss7, e->blo.call);
                break;
            case ISUP_EVENT_UBL:
                printf("ss7far: UBL on CIC %d: UBA\n", e->ubl.cic);
                isup_uba(ss7, e->ubl.call);
                break;
            case ISUP_EVENT_CGB:
                printf("ss7far: CGB on CICs %d-%d: CGBA\n", e->cgb.startcic, e->cgb.endcic);
                isup_cgba(ss7, e->cgb.call, e->cgb.endcic, e->cgb.status);
                break;
            case ISUP_EVENT_CGU:
                printf("ss7far: CGU on CICs %d-%d: CGUA\n", e->cgu.startcic, e->cgu.endcic);
                isup_cgua(ss7, e->cgu.call, e->cgu.endcic, e->cgu.status);
                break;
            case ISUP_EVENT_IAM:
                printf("ss7far: IAM on CIC %d to %s: ACM, ANM\n", e->iam.cic, e->iam.called_party_num);
                isup_acm(ss7, e->iam.call);
                isup_anm(ss7, e->iam.call);
                break;
            case ISUP_EVENT_REL:
                printf("ss7far: REL on CIC %d: RLC (%u calls)\n", e->rel.cic, ++calls);
                isup_rlc(ss7, e->rel.call);
                break;
            case ISUP_EVENT_GRS: {
                unsigned char state[255] = {};
                printf("ss7far: GRS on CICs %d-%d: GRA\n", e->grs.startcic, e->grs.endcic);
                isup_gra(ss7, e->grs.call, e->grs.endcic, state);
                break;
            }
            case ISUP_EVENT_RSC:
                printf("ss7far: RSC on CIC %d: RLC\n", e->rsc.cic);
                isup_rlc(ss7, e->rsc.call);
                break;
            default:
                break;
            }
        }
    }
    printf("ss7far: the board closed the port (%u calls)\n", calls);
    ss7_destroy(ss7);
    close(fd);
    if (ctl >= 0)
        close(ctl);
    return 0;
}
