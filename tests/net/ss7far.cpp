// ss7far: libss7 as the far exchange of the net-libss7 topology, on a board's external HDLC port.
// It connects to the port's socket (waiting for it to appear), runs one signalling link toward
// the board in libss7's D-channel transport, and answers what the board's ISUP sends: each IAM
// with ACM and ANM, each REL with RLC, a GRS with GRA and an RSC with RLC. It prints one line per
// event and ends when the board's side of the socket closes. With SS7FAR_DEBUG set (a number:
// libss7's debug flags, 1 for MTP2, 2 for MTP3, 4 for ISUP) libss7's own messages and dumps of
// those layers go to standard error.
//
//   ss7far SOCKET OWN-PC ADJACENT-PC
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <initializer_list>

extern "C" {
#include <libss7.h>
}

#include "plat/usock.h"

namespace {

void Quiet(struct ss7 *, char *) {}

void Err(struct ss7 *, char *s) { fprintf(stderr, "ss7far: libss7: %s", s); }

void Say(struct ss7 *, char *s) { fprintf(stderr, "%s", s); }

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 4) {
        fprintf(stderr, "usage: ss7far SOCKET OWN-PC ADJACENT-PC\n");
        return 2;
    }
    unsigned pc = static_cast<unsigned>(strtoul(argv[2], nullptr, 0));
    unsigned adj = static_cast<unsigned>(strtoul(argv[3], nullptr, 0));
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
    struct ss7 *ss7 = ss7_new(SS7_ITU);
    if (debug != nullptr)
        ss7_set_debug(ss7, static_cast<unsigned>(strtoul(debug, nullptr, 0)));
    ss7_set_network_ind(ss7, SS7_NI_INT); // as the board's MTP3 sends
    ss7_set_pc(ss7, pc);
    ss7_add_link(ss7, SS7_TRANSPORT_DAHDIDCHAN, fd, 0, adj);
    // the board's MTP3 has no restart procedure and sends no TRA: the restart timers end the
    // wait for it soon
    for (const char *t : {"t19", "t21"})
        if (ss7_set_mtp3_timer(ss7, const_cast<char *>(t), 2000) != 1)
            fprintf(stderr, "ss7far: no MTP3 timer %s\n", t);
    ss7_start(ss7);
    printf("ss7far: point code 0x%X, link toward 0x%X on %s\n", pc, adj, argv[1]);
    unsigned calls = 0;
    for (;;) {
        pollfd p{fd, static_cast<short>(ss7_pollflags(ss7, fd)), 0};
        int ms = 20;
        if (struct timeval *next = ss7_schedule_next(ss7)) {
            timeval now;
            gettimeofday(&now, nullptr);
            long d = (next->tv_sec - now.tv_sec) * 1000 + (next->tv_usec - now.tv_usec) / 1000;
            ms = d < 0 ? 0 : (d < 20 ? static_cast<int>(d) : 20);
        }
        if (poll(&p, 1, ms) > 0) {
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
        while (ss7_event *e = ss7_check_event(ss7)) {
            switch (e->e) {
            case SS7_EVENT_UP:
                printf("ss7far: link set up\n");
                break;
            case SS7_EVENT_DOWN:
                printf("ss7far: link set down\n");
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
    return 0;
}
