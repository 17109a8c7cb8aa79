// The board's line connections: the message codec, the FCS, cable endpoints (in this process and
// between two board processes of the test model), the external HDLC port's framing and pacing,
// the fault socket and the capture (judged by tshark).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plat/cable.h"
#include "plat/fault.h"
#include "plat/fcs16.h"
#include "plat/hdlc_port.h"
#include "plat/linemsg.h"
#include "plat/pcap_mtp2.h"
#include "plat/usock.h"

// Drives the plat line library through its public calls and checks what comes back on the far
// side: encoded octets, raw socket reads, callbacks, or tshark's reading of a capture. The
// endpoint tests hand the library an ops table and a recorder. Its callbacks fill the recorder
// under a lock, while the test body polls it through Eventually. The usual order is to open, wait
// for the link to be up, send, wait for the count, then close while the recorder still exists. The
// process test has no callbacks to use, so it starts real board processes and rebuilds their
// sessions from the text they print.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// A private directory for one test, removed with all its contents by the destructor. Declare it
// first in a test: locals are destroyed in reverse order, so anything declared later, such as a
// Peer with a running process, is gone before the directory is.
struct Scratch {
    std::string path;
    Scratch()
    {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array
        // and not a string literal.
        char t[] = "/tmp/qzline-XXXXXX";
        path = mkdtemp(t);
    }
    ~Scratch() { (void)!system(("rm -rf " + path).c_str()); }
    std::string at(const std::string &n) const { return path + "/" + n; }
};

// Polls pred every 5 ms until it holds or ms have passed. pred runs at least once and may run many
// times, so one with side effects (a connect, a refill of a stats struct) must bear being
// repeated.
bool Eventually(const std::function<bool()> &pred, int ms = 10000)
{
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A file that does not exist yet reads as an empty string, so a process's output can be polled
// before the process has created it.
std::string Read(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Builds a zeroed unit message around bytes, which must fit in m.data, as nothing here checks the
// size. The default slot mask 2 is bit 1 alone; some slot has to be set, because the decoder
// refuses a unit without any.
PLAT_LINE_MSG Unit(const std::vector<uint8_t> &bytes, uint32_t slots = 2)
{
    PLAT_LINE_MSG m{};
    m.type = PLAT_LINE_MSG_UNIT;
    m.slots = slots;
    m.len = (uint16_t)bytes.size();
    memcpy(m.data, bytes.data(), bytes.size());
    return m;
}

// plat_cable_send of a unit made in place.
int Send(PLAT_CABLE *c, const PLAT_LINE_MSG &m)
{
    return plat_cable_send(c, &m);
}

// ---- codec ----

TEST(LineMsg, EncodesTheHeaderBigEndian)
{
    PLAT_LINE_MSG s{};
    s.type = PLAT_LINE_MSG_STATE;
    s.state = PLAT_LINE_SIGNAL | PLAT_LINE_RAI;
    uint8_t out[PLAT_LINE_MSG_MAX];
    ASSERT_EQ(plat_line_encode(&s, out), 12u);
    // Eight header octets, then the body. For a state message the body is the state as four
    // octets, high octet first: the two flags together give 5, so the last octet is 5 and the slot
    // mask stays zero.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
              (std::vector<uint8_t>{0x4C, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}));
    PLAT_LINE_MSG u = Unit({0x80, 0x81, 0x00}, 0x00010006);
    u.flags = PLAT_UNIT_BAD_FCS;
    ASSERT_EQ(plat_line_encode(&u, out), 11u);
    // Octet 3 carries the flags and octets 4 to 7 the slot mask, so 0x00010006 becomes 00 01 00
    // 06. The three unit octets follow with no length field: the decoder gets the length from the
    // size of the message, here 11 - 8 = 3.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 11),
              (std::vector<uint8_t>{0x4C, 2, 0, 1, 0x00, 0x01, 0x00, 0x06, 0x80, 0x81, 0x00}));
    PLAT_LINE_MSG back;
    ASSERT_EQ(plat_line_decode(out, 11, &back), 0);
    EXPECT_EQ(back.type, PLAT_LINE_MSG_UNIT);
    EXPECT_EQ(back.flags, PLAT_UNIT_BAD_FCS);
    EXPECT_EQ(back.slots, 0x00010006u);
    EXPECT_EQ(back.len, 3u);
    PLAT_LINE_MSG b{};
    b.type = PLAT_LINE_MSG_SLOTS;
    // Mask 0x5 has two bits set, so the message must carry exactly two octets, one for each slot.
    // The Malformed case with mask 7 and two octets breaks this rule.
    b.slots = 0x5;
    b.len = 2;
    b.data[0] = 0x7E;
    b.data[1] = 0xFF;
    ASSERT_EQ(plat_line_encode(&b, out), 10u);
    ASSERT_EQ(plat_line_decode(out, 10, &back), 0);
    EXPECT_EQ(back.data[1], 0xFF);
    PLAT_LINE_MSG h{};
    h.type = PLAT_LINE_MSG_HELLO;
    ASSERT_EQ(plat_line_encode(&h, out), 8u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{0x4C, 4, 0, 0, 0, 0, 0, 0}));
}

// A message that breaks one rule of the format, with the name of that rule. The name is printed
// when the decoder accepts the message, since the bytes alone would not tell which case failed.
struct Malformed {
    const char *why;
    std::vector<uint8_t> bytes;
};

class LineMsgMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(LineMsgMalformed, IsRefused)
{
    PLAT_LINE_MSG m;
    EXPECT_EQ(plat_line_decode(GetParam().bytes.data(), GetParam().bytes.size(), &m), -1) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(Cases, LineMsgMalformed, ::testing::Values(
    Malformed{"empty", {}},
    Malformed{"short header", {0x4C, 1, 0, 0, 0, 0, 0}},
    Malformed{"bad magic", {0x4D, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    Malformed{"unknown type", {0x4C, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    Malformed{"state body short", {0x4C, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    Malformed{"state with slots", {0x4C, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
    Malformed{"unit without slots", {0x4C, 2, 0, 0, 0, 0, 0, 0, 0x80}},
    Malformed{"unit without bytes", {0x4C, 2, 0, 0, 0, 0, 0, 1}},
    Malformed{"slot bytes not one per slot", {0x4C, 3, 0, 0, 0, 0, 0, 7, 1, 2}},
    Malformed{"greeting with a body", {0x4C, 4, 0, 0, 0, 0, 0, 0, 1}},
    Malformed{"greeting with slots", {0x4C, 4, 0, 0, 0, 0, 0, 1}},
    Malformed{"oversize", std::vector<uint8_t>(PLAT_LINE_MSG_MAX + 1, 0x4C)}));

// ---- FCS ----

TEST(Fcs16, MatchesTheKnownVectors)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(plat_fcs16(check, sizeof check), 0x906Eu);
    // With no input the result is just the start value 0xFFFF complemented, which is 0. A null
    // pointer is fine with length 0.
    EXPECT_EQ(plat_fcs16(nullptr, 0), 0x0000u);
    // a unit followed by its FCS (low octet first) leaves the fixed remainder 0xF0B8
    uint8_t framed[11];
    memcpy(framed, check, 9);
    // 0x906E goes on the line low octet first, so 0x6E comes before 0x90. The other order would
    // not leave the fixed remainder.
    framed[9] = 0x6E;
    framed[10] = 0x90;
    // plat_fcs16 returns the complemented register, so the complement is undone here to see the
    // remainder itself.
    EXPECT_EQ((uint16_t)~plat_fcs16(framed, 11), 0xF0B8u);
}

// ---- cable endpoints in one process ----

struct Recorder {
    // The lock guards got, which the library's callback fills while the test thread counts it. The
    // test reads got without the lock only after the expected count has been reached and no more
    // units are due.
    std::mutex lock;
    std::vector<PLAT_LINE_MSG> got;
    std::atomic<int> ups{0}, downs{0};
    std::atomic<bool> up{false};
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return got.size();
    }
};

void RecReceive(void *o, PLAT_CABLE *, const PLAT_LINE_MSG *m)
{
    Recorder *r = (Recorder *)o;
    std::lock_guard<std::mutex> g(r->lock);
    // The message is copied, so the record does not depend on how long the library keeps m valid.
    r->got.push_back(*m);
}

void RecLink(void *o, PLAT_CABLE *, int up)
{
    Recorder *r = (Recorder *)o;
    (up ? r->ups : r->downs)++;
    r->up = up != 0;
}

const PLAT_CABLE_OPS kRec = {RecReceive, RecLink};

// Runs the exchange twice, once for each order of opening. In the second round the connecting end
// has 100 ms alone with no socket at the path, so it must keep trying by itself until the listener
// appears.
TEST(Cable, EitherEndMayStartFirstAndUnitsArriveInOrderWithoutLoss)
{
    for (bool listenerFirst : {true, false}) {
        Scratch s;
        std::string path = s.at("cable");
        Recorder ra, rb;
        PLAT_CABLE *a = nullptr, *b = nullptr;
        if (listenerFirst)
            a = plat_cable_open(path.c_str(), 1, &kRec, &ra);
        b = plat_cable_open(path.c_str(), 0, &kRec, &rb);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!listenerFirst)
            a = plat_cable_open(path.c_str(), 1, &kRec, &ra);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(Eventually([&] { return ra.up && rb.up; }));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // The socket file may be opened by its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const uint32_t n = 5000;
        // The second sender has its own thread so that both directions are loaded at the same
        // time. The number travels in the first two octets, high one first: k = 300 is sent as
        // 0x01 0x2C and read back as 1 << 8 | 44 = 300. The third octet only marks the direction.
        std::thread other([&] {
            for (uint32_t k = 0; k < n; k++)
                ASSERT_EQ(Send(b, Unit({(uint8_t)(k >> 8), (uint8_t)k, 0})), 0);
        });
        for (uint32_t k = 0; k < n; k++)
            ASSERT_EQ(Send(a, Unit({(uint8_t)(k >> 8), (uint8_t)k, 1})), 0);
        other.join();
        // Waiting for the exact count before comparing makes a lost unit show up as a timeout
        // here, while a swapped pair shows up in the loop below.
        ASSERT_TRUE(Eventually([&] { return ra.Count() == n && rb.Count() == n; }));
        for (uint32_t k = 0; k < n; k++) {
            EXPECT_EQ(rb.got[k].data[0] << 8 | rb.got[k].data[1], (int)(k & 0xFFFF)) << k;
            EXPECT_EQ(ra.got[k].data[0] << 8 | ra.got[k].data[1], (int)(k & 0xFFFF)) << k;
        }
        plat_cable_close(a);
        ASSERT_TRUE(Eventually([&] { return !rb.up.load(); }));  // loss of signal, not an error
        // Closing the listening end also removes its socket file, while the connecting end is
        // still open.
        EXPECT_NE(access(path.c_str(), F_OK), 0);
        plat_cable_close(b);
    }
}

TEST(Cable, UnplugPlugAndCutTakeTheLineDownAndBack)
{
    Scratch s;
    std::string path = s.at("cable");
    Recorder ra, rb;
    PLAT_CABLE *a = plat_cable_open(path.c_str(), 1, &kRec, &ra);
    PLAT_CABLE *b = plat_cable_open(path.c_str(), 0, &kRec, &rb);
    ASSERT_TRUE(Eventually([&] { return ra.up && rb.up; }));
    // Pulls each end in turn. Either way both ends must report down, and a send on b must fail
    // even when it was a's plug that was pulled.
    for (PLAT_CABLE *end : {a, b}) {
        plat_cable_unplug(end, 1);
        ASSERT_TRUE(Eventually([&] { return !ra.up && !rb.up; }));
        // Long enough for an end that wrongly kept reconnecting to be caught: the link has to stay
        // down until the plug is put back.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(ra.up || rb.up);  // stays down while pulled
        EXPECT_EQ(Send(b, Unit({1, 2, 3})), -1);
        plat_cable_unplug(end, 0);
        ASSERT_TRUE(Eventually([&] { return ra.up && rb.up; }));
    }
    // The unplug rounds have already counted downs on b, so the cut is recognised by an increase
    // over this value and not by a fixed number.
    int downs = rb.downs;
    auto t0 = Clock::now();
    plat_cable_cut(a, 300);
    ASSERT_TRUE(Eventually([&] { return rb.downs > downs; }));
    ASSERT_TRUE(Eventually([&] { return ra.up && rb.up; }));
    // t0 was taken before the cut, so the time until both ends are up again must cover the whole
    // 300 ms.
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300));
    EXPECT_EQ(Send(b, Unit({4, 5, 6})), 0);
    // One unit and no more: the two sends refused while unplugged returned -1 and must not be
    // delivered late.
    ASSERT_TRUE(Eventually([&] { return ra.Count() == 1; }));
    plat_cable_close(b);
    plat_cable_close(a);
}

// A raw peer on a cable socket.
int RawConnect(const std::string &path)
{
    return plat_usock_connect(path.c_str());
}

// Reads (a greeting, say) until the peer closes; false when it does not within 5 s.
bool ClosedByPeer(int fd)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1)
            return false;
        char b[512];
        ssize_t n = recv(fd, b, sizeof b, 0);
        // Both the end of the stream and a receive error, such as a reset, count as closed.
        if (n <= 0)
            return true;
    }
}

TEST(Cable, GarbageOversizeAndASecondPeerAreClosedAndCounted)
{
    Scratch s;
    std::string path = s.at("cable");
    Recorder ra;
    PLAT_CABLE *a = plat_cable_open(path.c_str(), 1, &kRec, &ra);
    ASSERT_NE(a, nullptr);
    std::vector<std::vector<uint8_t>> bad{{'h', 'e', 'l', 'l', 'o'},
                                          std::vector<uint8_t>(4096, 0x4C),
                                          {0x4C, 2, 0, 0, 0, 0, 0, 0, 0x80}};
    for (size_t i = 0; i < bad.size(); i++) {
        int fd = -1;
        // The connect is retried because the endpoint may not be ready for a new peer at once. fd
        // keeps the descriptor of the attempt that succeeded.
        ASSERT_TRUE(Eventually([&] { return (fd = RawConnect(path)) >= 0; }));
        ASSERT_TRUE(Eventually([&] { return ra.up.load(); }));
        ASSERT_EQ(send(fd, bad[i].data(), bad[i].size(), 0), (ssize_t)bad[i].size());
        EXPECT_TRUE(ClosedByPeer(fd)) << i;
        close(fd);
        PLAT_CABLE_STATS st;
        ASSERT_TRUE(Eventually([&] {
            plat_cable_stats(a, &st);
            // Waits for the link to be down as well as for the count. A cable serves one peer at a
            // time, so the next round's connection could otherwise be turned away as a second
            // peer.
            return st.rejected == i + 1 && !ra.up;
        }));
    }
    // a proper peer is served afterwards; a third party is turned away
    Recorder rb;
    PLAT_CABLE *b = plat_cable_open(path.c_str(), 0, &kRec, &rb);
    ASSERT_TRUE(Eventually([&] { return ra.up && rb.up; }));
    // The connect itself succeeds; the refusal shows as the endpoint closing the new socket. The
    // unit sent afterwards proves that the first peer kept its connection.
    int intruder = RawConnect(path);
    ASSERT_GE(intruder, 0);
    EXPECT_TRUE(ClosedByPeer(intruder));
    close(intruder);
    ASSERT_EQ(Send(b, Unit({9, 9, 9})), 0);
    // A count of 1 also shows that none of the three bad messages reached the receiver.
    ASSERT_TRUE(Eventually([&] { return ra.Count() == 1; }));
    EXPECT_EQ(ra.got.size(), 1u);
    plat_cable_close(b);
    plat_cable_close(a);
}

// ---- external HDLC port ----

struct PortRec {
    // The three vectors run in parallel: entry i of units, fcs and when belongs to the same unit.
    // PortReceive extends them together under the lock.
    std::mutex lock;
    std::vector<std::vector<uint8_t>> units;
    std::vector<uint16_t> fcs;
    std::vector<Clock::time_point> when;
    std::atomic<bool> up{false};
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return units.size();
    }
};

void PortReceive(void *o, const uint8_t *u, size_t n, uint16_t fcs)
{
    PortRec *r = (PortRec *)o;
    std::lock_guard<std::mutex> g(r->lock);
    r->units.emplace_back(u, u + n);
    r->fcs.push_back(fcs);
    r->when.push_back(Clock::now());
}

void PortLink(void *o, int up)
{
    ((PortRec *)o)->up = up != 0;
}

const PLAT_PORT_OPS kPortRec = {PortReceive, PortLink};

TEST(HdlcPort, AppendsTheRealFcsTowardsThePeerAndComputesItForThePeersUnits)
{
    Scratch s;
    PortRec r;
    PLAT_PORT *p = plat_port_open(s.at("port").c_str(), 1u << 1, &kPortRec, &r);
    ASSERT_NE(p, nullptr);
    int fd = RawConnect(s.at("port"));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(Eventually([&] { return r.up.load(); }));
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ASSERT_EQ(plat_port_send(p, check, 9), 0);
    uint8_t got[64];
    // Nine octets go in and eleven come out: the port adds the FCS itself, low octet first.
    ASSERT_EQ(recv(fd, got, sizeof got, 0), 11);
    EXPECT_EQ(memcmp(got, check, 9), 0);
    EXPECT_EQ(got[9], 0x6E);
    EXPECT_EQ(got[10], 0x90);
    uint8_t in[11];
    memcpy(in, check, 9);
    in[9] = in[10] = 0;  // placeholders, as a D-channel stack writes them
    ASSERT_EQ(send(fd, in, 11, 0), 11);
    ASSERT_TRUE(Eventually([&] { return r.Count() == 1; }));
    // The two trailing octets are stripped from the unit, and the FCS handed over is the computed
    // 0x906E although the peer wrote zeros there.
    EXPECT_EQ(r.units[0], std::vector<uint8_t>(check, check + 9));
    EXPECT_EQ(r.fcs[0], 0x906Eu);
    // a runt and an oversize packet close the connection and are counted
    for (size_t len : {(size_t)3, (size_t)PLAT_LINE_UNIT_MAX + 3}) {
        // Both sizes are one octet outside the range or close to it: 3 leaves a single octet once
        // the FCS is taken off, and PLAT_LINE_UNIT_MAX + 3 is one more than the largest unit with
        // its two FCS octets.
        std::vector<uint8_t> bad(len, 0xFF);
        ASSERT_EQ(send(fd, bad.data(), bad.size(), 0), (ssize_t)len);
        EXPECT_TRUE(ClosedByPeer(fd));
        close(fd);
        ASSERT_TRUE(Eventually([&] { return !r.up; }));
        // The port must take a new peer after each refusal. The last round's connection stays open
        // and is closed at the end of the test.
        fd = RawConnect(s.at("port"));
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Eventually([&] { return r.up.load(); }));
    }
    PLAT_PORT_STATS st;
    plat_port_stats(p, &st);
    EXPECT_EQ(st.rejected, 2u);
    EXPECT_EQ(st.received, 1u);
    close(fd);
    plat_port_close(p);
}

// slots is a mask with one bit for each 64 kbit/s timeslot, so the number of bits set gives the
// line rate.
struct PaceCase {
    uint32_t slots;
    size_t packet;  // octets with the FCS
};

class HdlcPortPacing : public ::testing::TestWithParam<PaceCase> {};

TEST_P(HdlcPortPacing, APeerWritingFlatOutIsReadAtTheLineRate)
{
    Scratch s;
    PortRec r;
    PLAT_PORT *p = plat_port_open(s.at("port").c_str(), GetParam().slots, &kPortRec, &r);
    ASSERT_NE(p, nullptr);
    int fd = RawConnect(s.at("port"));
    ASSERT_GE(fd, 0);
    const size_t n = 150;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<uint8_t> pkt(GetParam().packet, 0x55);
        for (size_t i = 0; i < n && !done; i++)
            send(fd, pkt.data(), pkt.size(), 0);  // blocks when the port does not read
    });
    // The long limit leaves room for a slow machine: only reading too fast is a failure, as the
    // check below is a lower bound.
    ASSERT_TRUE(Eventually([&] { return r.Count() == n; }, 60000));
    done = true;
    writer.join();
    uint64_t per = plat_port_packet_ns(GetParam().slots, GetParam().packet);
    unsigned bits = (unsigned)__builtin_popcount(GetParam().slots);
    // One octet is added to the packet for the flag between frames. For 6 octets on one slot that
    // is 7 * 8 = 56 bits at 64000 bit/s, or 875000 ns; 30 octets take 3.875 ms on one slot and
    // half of that on two.
    EXPECT_EQ(per, (GetParam().packet + 1) * 8 * 1000000000ull / (64000ull * bits));
    // never faster than the line: n packets after the first take n-1 packet times at least
    auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(r.when.back() - r.when.front());
    // A tenth of one packet time is allowed for jitter in the time stamps. For the first case the
    // 149 gaps come to about 130.4 ms, less 0.09 ms.
    EXPECT_GE((uint64_t)took.count(), (n - 1) * per - per / 10);
    close(fd);
    plat_port_close(p);
}

INSTANTIATE_TEST_SUITE_P(Cases, HdlcPortPacing, ::testing::Values(
    PaceCase{1u << 1, 6},      // a FISU on one slot: 0.875 ms
    PaceCase{1u << 16, 30},    // an MSU on one slot
    PaceCase{0x6u, 30}));      // the same on two slots: twice the rate

// ---- fault socket ----

int FakeFault(void *o, int argc, char **argv, char *reply, size_t size)
{
    // argv[0] is the fault's own name and argv[1] its first argument. The argument is stored for
    // the test to compare, and "fail" selects the error path, whose text comes back to the client
    // after "error: ".
    std::string *seen = (std::string *)o;
    *seen = argc > 1 ? argv[1] : "";
    if (argc > 1 && strcmp(argv[1], "fail") == 0) {
        snprintf(reply, size, "cannot");
        return -1;
    }
    return 0;
}

// Sends one command on a fresh connection and returns the reply. An empty string means that the
// socket was closed without an answer or that nothing came within 5 s.
std::string Ask(const std::string &path, const std::string &cmd)
{
    int fd = plat_usock_connect(path.c_str());
    if (fd < 0)
        return "no connection";
    send(fd, cmd.data(), cmd.size(), 0);
    char buf[512];
    pollfd p{fd, POLLIN, 0};
    ssize_t n = poll(&p, 1, 5000) == 1 ? recv(fd, buf, sizeof buf, 0) : -1;
    close(fd);
    return n > 0 ? std::string(buf, (size_t)n) : "";
}

TEST(FaultSocket, CommandsReachTheRegisteredFaultAndBadOnesAreAnswered)
{
    Scratch s;
    std::string seen;
    ASSERT_EQ(plat_fault_register("thing", "thing ARG", FakeFault, &seen), 0);
    // A name can be registered once; the second attempt is refused and the first fault stays in
    // place, as the "help" reply shows.
    EXPECT_EQ(plat_fault_register("thing", "again", FakeFault, &seen), -1);
    ASSERT_EQ(plat_fault_start(s.at("fault").c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(s.at("fault").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Ask(s.at("fault"), "thing go"), "ok");
    EXPECT_EQ(seen, "go");
    EXPECT_EQ(Ask(s.at("fault"), "thing fail"), "error: cannot");
    EXPECT_EQ(Ask(s.at("fault"), "nothing 1"), "error: no fault 'nothing' (help lists them)");
    EXPECT_EQ(Ask(s.at("fault"), "help"), "ok\nthing ARG");
    EXPECT_EQ(Ask(s.at("fault"), std::string(1000, 'x')), "");  // closed
    // Only the oversized command counts as rejected. The unknown fault and the one that failed
    // were well-formed requests and got an answer, so the counter is 1 and not 3.
    EXPECT_TRUE(Eventually([] { return plat_fault_rejected() == 1; }));
    EXPECT_EQ(Ask(s.at("fault"), "thing again"), "ok");
    // The socket is stopped first, so no command can still be on its way to the fault. The fault
    // is then unregistered because its context is a local of this test.
    plat_fault_stop();
    plat_fault_unregister("thing");
    EXPECT_NE(access(s.at("fault").c_str(), F_OK), 0);
}

// ---- capture ----

std::string Output(const std::string &cmd)
{
    FILE *f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return "";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, f) != nullptr)
        out += buf;
    pclose(f);
    return out;
}

TEST(Capture, TsharkReadsDirectionLinkNumberAndTheUnits)
{
    Scratch s;
    PLAT_PCAP *p = plat_pcap_open(s.path.c_str(), "b7");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(plat_pcap_path(p)), s.at("b7.pcap"));
    const uint8_t fisu[] = {0x80, 0x85, 0x00};
    const uint8_t lssu[] = {0xFF, 0xFF, 0x01, 0x00};  // status "out of alignment"
    // The third argument is the link number and the second is 1 for sent, 0 for received, the
    // reverse of the values tshark prints. 0x85 without its top bit gives FSN 5, and 0xFF gives
    // 127.
    plat_pcap_unit(p, 1, 3, fisu, sizeof fisu);
    plat_pcap_unit(p, 0, 3, lssu, sizeof lssu);
    plat_pcap_close(p);
    // Wireshark's directions: 0 sent, 1 received
    EXPECT_EQ(Output("tshark -r " + s.at("b7.pcap") + " -T fields -e frame.p2p_dir -e mtp2.fsn -e mtp2.li 2>/dev/null"),
              "0\t5\t0\n1\t127\t1\n");
    std::string v = Output("tshark -r " + s.at("b7.pcap") + " -V 2>/dev/null");
    EXPECT_NE(v.find("Link Number: 3"), std::string::npos) << v;
    EXPECT_NE(v.find("MTP2 with pseudoheader"), std::string::npos) << v;
}

// A restarted board appends to its capture, after the last whole record; a file that is no
// capture of ours starts again.
TEST(Capture, AReopenedCaptureIsAppendedToAfterItsLastWholeRecord)
{
    Scratch s;
    const uint8_t fisu[] = {0x80, 0x85, 0x00};
    const uint8_t lssu[] = {0xFF, 0xFF, 0x01, 0x00};
    PLAT_PCAP *p = plat_pcap_open(s.path.c_str(), "b9");
    ASSERT_NE(p, nullptr);
    plat_pcap_unit(p, 1, 3, fisu, sizeof fisu);
    plat_pcap_close(p);
    {
        // half a record, as a board killed while writing leaves it
        FILE *f = fopen(s.at("b9.pcap").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        // Ten octets are fewer than the sixteen of a pcap record header. If the reopened capture
        // kept them, the next record would be read from the wrong offset and the file would be
        // unreadable from there on.
        const uint8_t half[10] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0};
        fwrite(half, sizeof half, 1, f);
        fclose(f);
    }
    p = plat_pcap_open(s.path.c_str(), "b9");
    ASSERT_NE(p, nullptr);
    plat_pcap_unit(p, 0, 3, lssu, sizeof lssu);
    plat_pcap_close(p);
    EXPECT_EQ(Output("tshark -r " + s.at("b9.pcap") + " -T fields -e frame.p2p_dir -e mtp2.li 2>/dev/null"),
              "0\t0\n1\t1\n");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the capture is opened.
    std::ofstream(s.at("b10.pcap")) << "not a capture";
    p = plat_pcap_open(s.path.c_str(), "b10");
    ASSERT_NE(p, nullptr);
    plat_pcap_unit(p, 1, 3, fisu, sizeof fisu);
    plat_pcap_close(p);
    EXPECT_EQ(Output("tshark -r " + s.at("b10.pcap") + " -T fields -e mtp2.li 2>/dev/null"), "0\n");
}

// Wireshark reads no FCS on link type 139: a good unit goes in without its FCS, so that it
// decodes cleanly, and a unit that arrived with a bad FCS goes in with it, so that the reader
// flags that one (its length indicator no longer matches).
TEST(Capture, AnnexAFlagAndTheUnitWithABadFcsIsTheOneFlagged)
{
    Scratch s;
    PLAT_PCAP *p = plat_pcap_open(s.path.c_str(), "b8");
    ASSERT_NE(p, nullptr);
    uint8_t fisu[] = {0x80, 0x85, 0x00, 0, 0};
    // Flips the lowest bit of both FCS octets, which makes the FCS wrong whatever its value was.
    uint16_t fcs = plat_fcs16(fisu, 3) ^ 0x0101u;
    fisu[3] = (uint8_t)fcs;
    fisu[4] = (uint8_t)(fcs >> 8);
    const uint8_t sios[] = {0x80, 0x86, 0x01, 0x03};
    // a 12-bit FISU: BSN/BIB, FSN/FIB and LI in six octets
    const uint8_t ext[] = {0x05, 0x80, 0x07, 0x80, 0x00, 0x00};
    plat_pcap_frame(p, 1, 0, 4, fisu, 3);
    // LI 0 promises a unit of three octets but five are stored, so this second record is the one
    // expected from the mtp2.li.bad filter.
    plat_pcap_frame(p, 0, 0, 4, fisu, sizeof fisu);
    plat_pcap_frame(p, 0, 0, 4, sios, sizeof sios);
    // The third argument marks the 12-bit format. The sequence numbers are then low octet first:
    // 05 80 is BSN 5 with its indicator bit set, and 07 80 is FSN 7.
    plat_pcap_frame(p, 1, 1, 4, ext, sizeof ext);
    plat_pcap_close(p);
    std::string cmd = "tshark -r " + s.at("b8.pcap");
    EXPECT_EQ(Output(cmd + " -T fields -e mtp2.bsn -e mtp2.fsn -e mtp2.sf 2>/dev/null"),
              "0\t5\t\n0\t5\t\n0\t6\t3\n5\t7\t\n");
    EXPECT_EQ(Output(cmd + " -Y mtp2.li.bad -T fields -e frame.number 2>/dev/null"), "2\n");
}

// ---- two board processes of the test model ----

struct Peer {
    // A pid of -1 means that no process is held. Kill restores it, so killing twice, or letting
    // the destructor run after Kill, does nothing more.
    pid_t pid = -1;
    std::string out;
    ~Peer() { Kill(); }
    void Start(const std::string &board, uint32_t units)
    {
        std::string u = std::to_string(units);
        std::vector<std::string> a{LINE_PEER, "--board", board, "--send", u};
        std::vector<char *> argv;
        for (std::string &s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Standard output is opened for appending and never truncated. A restarted process
        // therefore continues the same file, and Sessions sees the sessions of all its runs in
        // order.
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_EQ(posix_spawn(&pid, LINE_PEER, &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
    }
    void Kill()
    {
        if (pid > 0) {
            // SIGKILL gives the process no chance to print "down" or to tidy up. waitpid then
            // reaps it, so that it has really ended before a successor is started.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    bool Running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    // The sessions seen so far: the units of each, in arrival order; and the states.
    std::vector<std::vector<uint32_t>> Sessions(unsigned *states = nullptr, unsigned *downs = nullptr) const
    {
        std::vector<std::vector<uint32_t>> s;
        std::istringstream in(Read(out));
        std::string w;
        unsigned st = 0, dn = 0;
        while (in >> w) {
            if (w == "up")
                s.emplace_back();
            else if (w == "down")
                dn++;
            else if (w == "state") {
                in >> w;
                st += w == "0x1";
            } else if (w == "unit") {
                uint32_t k;
                in >> k;
                // Each "up" opens a new list and units go to the latest one; a unit before the
                // first "up" would have no session and is dropped.
                if (!s.empty())
                    s.back().push_back(k);
            }
        }
        if (states)
            *states = st;
        if (downs)
            *downs = dn;
        return s;
    }
};

// Exactly the numbers 0 to n-1 in order, so a loss, a repeat or a swap fails.
bool Whole(const std::vector<uint32_t> &s, uint32_t n)
{
    if (s.size() != n)
        return false;
    for (uint32_t k = 0; k < n; k++) {
        if (s[k] != k)
            return false;
    }
    return true;
}

// Like Whole but without the length: a session cut short passes as long as it has no gap from 0 up
// to its last unit.
bool InOrder(const std::vector<uint32_t> &s)
{
    for (uint32_t k = 0; k < s.size(); k++) {
        if (s[k] != k)
            return false;
    }
    return true;
}

TEST(CableProcesses, TwoBoardsExchangeStateAndUnitsAndSurviveARestartOfEitherEnd)
{
    Scratch s;
    const uint32_t n = 3000;
    std::ofstream(s.at("a.cfg")) << "name a\ncable 0 listen " << s.at("cable") << "\npcap " << s.path << "\n";
    std::ofstream(s.at("b.cfg")) << "name b\ncable 2 connect " << s.at("cable") << "\n";
    Peer a, b;
    a.out = s.at("a.out");
    b.out = s.at("b.out");
    b.Start(s.at("b.cfg"), n);  // the connecting end first
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    a.Start(s.at("a.cfg"), n);
    unsigned states = 0, downs = 0;
    ASSERT_TRUE(Eventually([&] {
        auto sa = a.Sessions(), sb = b.Sessions();
        return sa.size() == 1 && Whole(sa[0], n) && sb.size() == 1 && Whole(sb[0], n);
    }, 30000)) << Read(a.out).substr(0, 200) << Read(b.out).substr(0, 200);
    a.Sessions(&states);
    EXPECT_EQ(states, 1u);

    // the listening end restarts: b sees loss of signal, runs on and gets a whole new session
    a.Kill();
    ASSERT_TRUE(Eventually([&] { b.Sessions(nullptr, &downs); return downs == 1; })) << downs;
    EXPECT_TRUE(b.Running());
    a.Start(s.at("a.cfg"), n);
    ASSERT_TRUE(Eventually([&] {
        auto sb = b.Sessions(&states);
        return sb.size() == 2 && Whole(sb[1], n) && states == 2;
    }, 30000)) << b.Sessions(&states).size() << " sessions, " << states << " states";

    // the connecting end restarts: a (its second process, the output of both in one file) sees
    // loss of signal, runs on and gets the new session whole
    b.Kill();
    // One "down" across both runs of a: its first process was killed and printed none, so this one
    // comes from the second process losing b.
    ASSERT_TRUE(Eventually([&] { a.Sessions(nullptr, &downs); return downs == 1; }));
    EXPECT_TRUE(a.Running());
    b.Start(s.at("b.cfg"), n);
    ASSERT_TRUE(Eventually([&] {
        auto sa = a.Sessions();
        // The output file of a holds the first process's session, the second process's session
        // with the old b, and now the one with the new b, hence three sessions with the new one at
        // index 2.
        return sa.size() == 3 && Whole(sa[2], n);
    }, 30000)) << [&] {
        std::string t;
        for (const auto &x : a.Sessions())
            t += std::to_string(x.size()) + (x.empty() ? "" : " from " + std::to_string(x[0])) + "; ";
        t += "b: ";
        for (const auto &x : b.Sessions())
            t += std::to_string(x.size()) + "; ";
        std::istringstream in(Read(b.out));
        std::string l;
        while (std::getline(in, l))
            if (l.rfind("unit", 0) != 0)
                t += l + "|";
        return t;
    }();
    // The second session need not be whole: b was killed as soon as b had received everything,
    // perhaps while its own units to a were still under way.
    for (const auto &sess : a.Sessions())
        EXPECT_TRUE(InOrder(sess));
    a.Kill();
    b.Kill();

    // the capture of board a: tshark reads every unit as MTP2
    std::string pcap = s.at("a.pcap");
    FILE *f = popen(("tshark -r " + pcap + " -T fields -e frame.protocols -e mtp2.li 2>/dev/null").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char line[512];
    size_t frames = 0, mtp2 = 0;
    while (fgets(line, sizeof line, f) != nullptr) {
        frames++;
        // The model's units carry an SIO and a four-octet number, so their length indicator is 5.
        // Lines that do not fit are kept, up to about 400 characters, for the failure message.
        if (strstr(line, "mtp2") != nullptr && strstr(line, "\t5") != nullptr)
            mtp2++;
        else if (text.size() < 400)
            text += line;
    }
    EXPECT_EQ(pclose(f), 0) << text;
    // The first session gives 3000 units each way and the third another 3000 received, which makes
    // 9000 without counting the second. This relies on the second process of a appending to the
    // capture of the first, and on records having reached the file before the kill.
    EXPECT_GE(frames, 3u * n);  // a sent and received three sessions at least
    EXPECT_EQ(mtp2, frames) << text;
}

}  // namespace
