// The external HDLC port judged by an independent stack: two libss7 instances, each on its own
// port in its D-channel transport, the two ports' channels joined here as a line would join
// them. The links align and come into service only if the framing, the FCS octets and the
// pacing are what such a stack expects of a Linux HDLC device.
#include <poll.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

extern "C" {
#include <libss7.h>
}

#include "plat/hdlc_port.h"
#include "plat/usock.h"

namespace {

struct Side {
    PLAT_PORT *far = nullptr;  // the port at the other end of the line, under relayLock
    std::atomic<unsigned> units{0};
};

// Each port's thread relays into the other port: the line is cut under this lock before either
// port is closed, so that no relay is still sending into a port being freed.
std::mutex relayLock;

void Receive(void *o, const uint8_t *unit, size_t len, uint16_t)
{
    Side *s = (Side *)o;
    s->units++;
    std::lock_guard<std::mutex> g(relayLock);
    if (s->far != nullptr)
        plat_port_send(s->far, unit, len);
}

void Link(void *, int) {}

const PLAT_PORT_OPS kOps = {Receive, Link};

void Quiet(struct ss7 *, char *) {}

// Runs one stack on fd until stop; up is set on SS7_EVENT_UP.
void RunStack(int fd, unsigned pc, unsigned adj, std::atomic<bool> *up, std::atomic<bool> *stop)
{
    struct ss7 *ss7 = ss7_new(SS7_ITU);
    ss7_set_network_ind(ss7, SS7_NI_NAT);
    ss7_set_pc(ss7, pc);
    ss7_add_link(ss7, SS7_TRANSPORT_DAHDIDCHAN, fd, 0, adj);
    ss7_start(ss7);
    while (!*stop) {
        pollfd p{fd, (short)ss7_pollflags(ss7, fd), 0};
        int ms = 20;
        if (struct timeval *next = ss7_schedule_next(ss7)) {
            timeval now;
            gettimeofday(&now, nullptr);
            long d = (next->tv_sec - now.tv_sec) * 1000 + (next->tv_usec - now.tv_usec) / 1000;
            ms = d < 0 ? 0 : (d < 20 ? (int)d : 20);
        }
        if (poll(&p, 1, ms) > 0) {
            if (p.revents & POLLIN)
                ss7_read(ss7, fd);
            if (p.revents & POLLOUT)
                ss7_write(ss7, fd);
        }
        ss7_schedule_run(ss7);
        while (ss7_event *e = ss7_check_event(ss7)) {
            if (e->e == SS7_EVENT_UP)
                *up = true;
        }
    }
    ss7_destroy(ss7);
}

TEST(HdlcPortLibss7, TwoIndependentStacksAlignThroughThePorts)
{
    ss7_set_message(Quiet);
    ss7_set_error(Quiet);
    char dir[] = "/tmp/qzss7-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string pa = std::string(dir) + "/a", pb = std::string(dir) + "/b";
    Side sa, sb;
    PLAT_PORT *a = plat_port_open(pa.c_str(), 1u << 1, &kOps, &sa);
    PLAT_PORT *b = plat_port_open(pb.c_str(), 1u << 1, &kOps, &sb);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    {
        std::lock_guard<std::mutex> g(relayLock);
        sa.far = b;
        sb.far = a;
    }
    int fa = plat_usock_connect(pa.c_str()), fb = plat_usock_connect(pb.c_str());
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    std::atomic<bool> upA{false}, upB{false}, stop{false};
    std::thread ta(RunStack, fa, 1u, 2u, &upA, &stop), tb(RunStack, fb, 2u, 1u, &upB, &stop);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!(upA && upB) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    ta.join();
    tb.join();
    EXPECT_TRUE(upA && upB) << "units through the ports: " << sa.units << " and " << sb.units;
    EXPECT_GT(sa.units.load(), 10u);
    close(fa);
    close(fb);
    {
        std::lock_guard<std::mutex> g(relayLock);
        sa.far = nullptr;
        sb.far = nullptr;
    }
    plat_port_close(a);
    plat_port_close(b);
    rmdir(dir);
}

}  // namespace
