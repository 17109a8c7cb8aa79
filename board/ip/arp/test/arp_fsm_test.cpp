// The neighbour state machine: every (state, event) pair with its next state and what it sends,
// the errors recorded once with the ring stopped, the timers, the queue limit and the dead entry
// giving its frames back.
#include <string.h>

#include <string>

#include "../../iprou/test/ipfx.h"
#include "rko/arp.h"

namespace {

using ipfx::a;

std::string g_io;                 // what the machine did, in order
// The status is what the tests check. The descriptor in each pair has already been freed by
// io_complete, so it only says which frame it was and must not be dereferenced.
std::vector<std::pair<RXTXD *, UINT32>> g_completed;
UINT32 g_released;

void io_request(IPV4_ARP_ENTRY *, UINT32 unicast) { g_io += unicast ? "U" : "B"; }
// The descriptor belongs to the stub once it is passed in, as with a real send. It has to be freed
// here or the pool would lose one descriptor for each reply.
void io_reply(IPV4_ARP_ENTRY *, RXTXD *r, const ARP_MSG *)
{
    g_io += "R";
    rxtxd_deallocate(r);
}
UINT32 io_frame(IPV4_ARP_ENTRY *, RXTXD *r)
{
    g_io += "S";
    rxtxd_deallocate(r);
    return 0;
}
void io_complete(RXTXD *r, UINT32 status)
{
    g_completed.emplace_back(r, status);
    rxtxd_deallocate(r);
}
void io_release(RXTXD *r)
{
    g_released++;
    rxtxd_deallocate(r);
}

// The initialisers are positional, so their order must follow the fields of ARP_IO.
const ARP_IO kTestIo = {io_request, io_reply, io_frame, io_complete, io_release};

// Swaps the machine's outputs for recorders around each test. A test builds the board first,
// inside start(), then feeds events or messages to the ARP code and reads g_io and g_completed to
// see what came out.
class ArpFsmTest : public ipfx::IpTest {
protected:
    void SetUp() override
    {
        ipfx::IpTest::SetUp();
        g_io.clear();
        g_completed.clear();
        g_released = 0;
        // arp_io is one global pointer, so from here on whatever the machine sends or gives back
        // lands in the recorders.
        arp_io = &kTestIo;
    }
    void TearDown() override
    {
        // Put the board's table back, since the pointer outlives the fixture and would otherwise
        // still lead to the recorders after this test.
        arp_io = &arp_io_board;
        ipfx::IpTest::TearDown();
    }
    // Link 1 with 10.77.0.2/24, its ARP settings, the table, and the descriptor pools.
    static void board()
    {
        ipfx::make_link1();
    }
    // The caller owns the descriptor until it passes it to the machine or to ipv4ARPResolve. After
    // a resolve result of 2 it is still the caller's to free.
    static RXTXD *frame()
    {
        RXTXD *r = rxtxd_allocate(pIPnetInfo->ipResRxtxdPool);
        EXPECT_NE(r, nullptr);
        r->length = 60;
        r->ifNum = 1;
        return r;
    }
};

// kMacA is the address an entry learns in reach(). kMacB plays the different sender that
// contradicts it.
const UINT8 kMacA[6] = {0x02, 0, 0, 0, 0, 0xA};
const UINT8 kMacB[6] = {0x02, 0, 0, 0, 0, 0xB};

// Brings a fresh entry to a state through the machine itself.
void reach(IPV4_ARP_ENTRY *e, UINT32 state)
{
    ARP_MSG m{};
    memcpy(m.senderEaddr, kMacA, 6);
    m.senderIpaddr = e->remoteAddr;
    switch (state) {
    case ARP_INITIAL:
        break;
    case ARP_INCOMPLETE:
        arpStateMachine(ARP_EV_RESOLVE, e, nullptr, nullptr);
        break;
    case ARP_REACHABLE:
        // Each state is built on the one before it: REACHABLE first makes the entry INCOMPLETE
        // with a RESOLVE, then lets a reply from kMacA complete it. The nested call has its own
        // message, so changes to m here do not reach it.
        reach(e, ARP_INCOMPLETE);
        arpStateMachine(ARP_EV_RX_REPLY_MATCH, e, nullptr, &m);
        break;
    case ARP_PROBE:
        reach(e, ARP_REACHABLE);
        arpStateMachine(ARP_EV_REACHABLE_TMR, e, nullptr, nullptr);
        break;
    case ARP_MISMATCH:
        reach(e, ARP_REACHABLE);
        // By now the entry has learnt kMacA, so the reply has to carry kMacB to be a real
        // contradiction.
        memcpy(m.senderEaddr, kMacB, 6);
        arpStateMachine(ARP_EV_RX_REPLY_MISMATCH, e, nullptr, &m);
        break;
    }
    // This also runs in the nested calls, so reaching MISMATCH checks INCOMPLETE, REACHABLE and
    // MISMATCH in turn. A failed ASSERT leaves only this call, not the test that made it.
    ASSERT_EQ(e->state, state);
}

// One row of the expected transition table. The io string must match g_io exactly, order included:
// "RSU" means the reply goes first, then the waiting frame, then the unicast request.
struct Pair {
    UINT32 state;
    UINT32 event;
    UINT32 next;          // ARP_DEAD: the entry is gone
    const char *io;       // B broadcast request, U unicast request, R reply, S queued frame sent
    bool error;
};

const UINT32 I = ARP_INITIAL, N = ARP_INCOMPLETE, RE = ARP_REACHABLE, P = ARP_PROBE,
             M = ARP_MISMATCH, D = ARP_DEAD;

// Every pair the machine knows; the others are errors.
const Pair kPairs[] = {
    {I, ARP_EV_RESOLVE, N, "B", false},
    {I, ARP_EV_RX_REQ_MATCH, D, "", false},
    {I, ARP_EV_RX_REQ_MISMATCH, RE, "R", false},
    {N, ARP_EV_RESOLVE, N, "", false},
    {N, ARP_EV_RX_REPLY_MATCH, RE, "S", false},
    {N, ARP_EV_RX_REPLY_MISMATCH, N, "", false},
    {N, ARP_EV_RX_REQ_MATCH, N, "", false},
    {N, ARP_EV_RX_REQ_MISMATCH, P, "RSU", false},
    {N, ARP_EV_RETRANSMIT_TMR, N, "B", false},
    {N, ARP_EV_MAX_RETRIES, D, "", false},
    {RE, ARP_EV_RX_REPLY_MATCH, RE, "", false},
    {RE, ARP_EV_RX_REPLY_MISMATCH, M, "B", false},
    {RE, ARP_EV_RX_REQ_MATCH, RE, "R", false},
    {RE, ARP_EV_RX_REQ_MISMATCH, M, "RB", false},
    {RE, ARP_EV_RX_IP, RE, "", false},
    {RE, ARP_EV_REACHABLE_TMR, P, "U", false},
    {RE, ARP_EV_UNUSED_TMR, D, "", false},
    {P, ARP_EV_RX_REPLY_MATCH, RE, "", false},
    {P, ARP_EV_RX_REPLY_MISMATCH, M, "B", false},
    {P, ARP_EV_RX_REQ_MATCH, RE, "R", false},
    {P, ARP_EV_RX_REQ_MISMATCH, M, "RB", false},
    {P, ARP_EV_RX_IP, RE, "", false},
    {P, ARP_EV_RETRANSMIT_TMR, P, "U", false},
    {P, ARP_EV_MAX_RETRIES, N, "B", false},
    {P, ARP_EV_UNUSED_TMR, D, "", false},
    {M, ARP_EV_RESOLVE, M, "", false},
    {M, ARP_EV_RX_REPLY_MATCH, M, "", false},
    {M, ARP_EV_RX_REPLY_MISMATCH, RE, "S", false},
    {M, ARP_EV_RX_REQ_MATCH, M, "", false},
    {M, ARP_EV_RX_REQ_MISMATCH, P, "RSU", false},
    {M, ARP_EV_RETRANSMIT_TMR, M, "B", false},
    {M, ARP_EV_MAX_RETRIES, N, "B", false},
};

// A null result is itself an expectation: the pair is not in the table, so the machine must refuse
// the event and record an error.
const Pair *find_pair(UINT32 state, UINT32 event)
{
    for (const Pair &p : kPairs)
        if (p.state == state && p.event == event)
            return &p;
    return nullptr;
}

// Walks the full grid of live states and events. Each pair gets a fresh entry, which is brought to
// the state, given a waiting frame where the state holds one, hit with the event, and then
// compared with its row or with the error rules.
TEST_F(ArpFsmTest, EveryStateByEveryEvent)
{
    start([] {
        board();
        UINT32 host = 10;
        for (UINT32 state : {I, N, RE, P, M}) {
            for (UINT32 event = ARP_EV_RESOLVE; event < ARP_NUM_EVENTS; event++) {
                SCOPED_TRACE(testing::Message() << "state " << state << " event " << event);
                const Pair *p = find_pair(state, event);
                UINT32 addr = a("10.77.0.0") + host++;
                IPV4_ARP_ENTRY *e = ipv4AddARPEntry(1, addr);
                ASSERT_NE(e, nullptr);
                reach(e, state);
                // a frame waiting where the state keeps frames, so sending the queue shows
                bool queued = state == N || state == M;
                // RESOLVE is the way to queue a frame without disturbing the setup: in INCOMPLETE
                // and MISMATCH its rows keep the state and send nothing.
                if (queued)
                    arpStateMachine(ARP_EV_RESOLVE, e, frame(), nullptr);
                // Getting here has already sent requests, for example "BB" on the way to MISMATCH,
                // and they must not count towards the event under test.
                g_io.clear();
                g_completed.clear();
                // A copy taken before the event. It shows below that reach() itself caused no
                // error, which matters because only the first error is kept.
                IPV4_ARP_FSMTRC err = e->fsmError;
                ARP_MSG m{};
                // The same message from kMacB goes with the MATCH and the MISMATCH events alike.
                // The expected result depends on the event number alone, so the comparison of
                // addresses is the business of whoever raises the event.
                memcpy(m.senderEaddr, kMacB, 6);
                m.senderIpaddr = addr;
                m.targetIpaddr = a("10.77.0.2");
                // Every event carries a frame, timers included. The test does not free it, so it
                // is handed over with the call.
                RXTXD *f = frame();
                arpStateMachine(event, e, f, &m);
                // A refused event must leave the state alone, send nothing, and store the event
                // with the state it came in.
                if (p == nullptr) {
                    EXPECT_EQ(e->state, state);
                    EXPECT_EQ(e->fsmError.event, event);
                    EXPECT_EQ(e->fsmError.oldState, state);
                    EXPECT_EQ(g_io, "");
                    EXPECT_EQ(err.event, 0u);
                    ipv4ARPDeleteEntry(e);
                    continue;
                }
                EXPECT_EQ(g_io, p->io);
                // The entry is gone after this transition, so e must not be read again. The lookup
                // by address proves the removal, and the loop goes on before the checks that use
                // e.
                if (p->next == ARP_DEAD) {
                    EXPECT_EQ(ipv4FindARPEntry(1, addr), nullptr);
                    // waiting frames given back as given up
                    EXPECT_EQ(g_completed.size(), queued ? 1u : 0u);
                    for (auto &c : g_completed)
                        EXPECT_EQ(c.second, ARP_ERR_GIVEN_UP);
                    continue;
                }
                EXPECT_EQ(e->state, p->next);
                EXPECT_EQ(e->fsmError.event, 0u);
                // fsmNext is the slot to be written next, so the latest record is one behind it.
                // Adding ARP_FSM_LOG first keeps the index in range: with fsmNext at 0 it gives
                // ARP_FSM_LOG - 1, the last slot.
                const IPV4_ARP_FSMTRC &last = e->fsmLog[(e->fsmNext + ARP_FSM_LOG - 1) % ARP_FSM_LOG];
                EXPECT_EQ(last.oldState, state);
                EXPECT_EQ(last.event, event);
                EXPECT_EQ(last.newState, p->next);
                ipv4ARPDeleteEntry(e);
            }
        }
        // The grid contains pairs that are not in the table, such as INITIAL with RX_IP, so the
        // log must hold at least one error.
        EXPECT_GT(kfx::log_count("FSM ERROR", "arpStateMachine"), 0);
    });
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
}

TEST_F(ArpFsmTest, AfterAnErrorTheRingStops)
{
    start([] {
        board();
        IPV4_ARP_ENTRY *e = ipv4AddARPEntry(1, a("10.77.0.9"));
        ASSERT_NE(e, nullptr);
        arpStateMachine(ARP_EV_UNUSED_TMR, e, nullptr, nullptr);   // INITIAL: an error
        EXPECT_EQ(kfx::log_count("FSM ERROR state=INITIAL, event=UNUSED_TMR", "arpStateMachine"), 1)
            << kfx::log_dump();
        // Taken after the error, so any later move of the index would show that the ring was still
        // being written.
        UINT32 next = e->fsmNext;
        arpStateMachine(ARP_EV_RESOLVE, e, nullptr, nullptr);
        // Only the trace is frozen. The entry itself goes on working and still takes the RESOLVE.
        EXPECT_EQ(e->state, (UINT32)ARP_INCOMPLETE);
        EXPECT_EQ(e->fsmNext, next);
        arpStateMachine(ARP_EV_RX_IP, e, nullptr, nullptr);        // a second error
        // RX_IP in INCOMPLETE is refused too, but the record keeps the first error, the one that
        // explains the frozen ring.
        EXPECT_EQ(e->fsmError.event, (UINT32)ARP_EV_UNUSED_TMR);
        // Numbers without a name are formatted into this buffer. "[0x00000009]" takes 12
        // characters and its terminator, 13 of the 16 bytes.
        char buf[16];
        EXPECT_STREQ(arp_state_name(ARP_DEAD, buf), "DEAD");
        EXPECT_STREQ(arp_state_name(9, buf), "[0x00000009]");
        // Event 0 has no name, which lets a zero fsmError.event mean that no error has been
        // recorded.
        EXPECT_STREQ(arp_event_name(0, buf), "[0x00000000]");
        EXPECT_STREQ(arp_event_name(ARP_EV_MAX_RETRIES, buf), "MAX_RETRIES");
    });
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
}

// The first frame waits and one broadcast goes out; three more at the retry interval; then the
// entry dies and the waiting frames come back given up. The 65th waiting frame comes back at
// once.
TEST_F(ArpFsmTest, UnansweredEntryDiesAndGivesItsFramesBack)
{
    start([] {
        board();
        UINT8 dst[6];
        for (int i = 0; i < 65; i++)
            ASSERT_EQ(ipv4ARPResolve(a("10.77.0.1"), dst, frame()), 1u);
        // The other 64 calls found the entry INCOMPLETE, where RESOLVE only queues, so they added
        // no request.
        EXPECT_EQ(g_io, "B");
        ASSERT_EQ(g_completed.size(), 1u);
        // The queue holds 64 frames. The 65th call still returns 1, because its frame was taken
        // and has been completed with an error.
        EXPECT_EQ(g_completed[0].second, ARP_ERR_QUEUE_FULL);
        // Drops the overflow frame from the list, so that the count below is 65 - 1 = 64.
        g_completed.clear();
        // 1000 ms: a request every two ticks, three of them, then the end
        for (int t = 0; t < 8; t++)
            ipv4ARPTimerPop();
        EXPECT_EQ(g_io, "BBBB");
        EXPECT_EQ(ipv4FindARPEntry(1, a("10.77.0.1")), nullptr);
        EXPECT_EQ(g_completed.size(), 64u);
        for (auto &c : g_completed)
            EXPECT_EQ(c.second, ARP_ERR_GIVEN_UP);
        // broadcast needs no entry; off the link's networks no entry is made
        EXPECT_EQ(ipv4ARPResolve(IP_BROADCAST, dst, nullptr), 0u);
        // Result 0 means the address was written to dst at once, which is why no frame was needed.
        // Result 1 means the frame was taken over to wait.
        EXPECT_EQ(memcmp(dst, "\xFF\xFF\xFF\xFF\xFF\xFF", 6), 0);
        RXTXD *f = frame();
        EXPECT_EQ(ipv4ARPResolve(a("10.99.0.1"), dst, f), 2u);
        // Result 2 refuses the frame without taking it, so the test frees it. The refusal is
        // counted in txNoMemory.
        rxtxd_deallocate(f);
        EXPECT_EQ(arp_table()->stats.txNoMemory, 1u);
    });
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
}

TEST_F(ArpFsmTest, ARetryIntervalBelowATickStillEnds)
{
    start([] {
        board();
        // Set after board(), which gives the link its ARP settings, and before the entry exists.
        // Two ticks make 1000 ms in the test above, so 100 ms is less than one tick and a
        // whole-number division would give zero ticks.
        ip_iface(1)->config.arpRetryInterval = 100;
        UINT8 dst[6];
        ASSERT_EQ(ipv4ARPResolve(a("10.77.0.1"), dst, frame()), 1u);
        // With at most one step a tick, four ticks must cover the three repeats and the end.
        for (int t = 0; t < 4; t++)
            ipv4ARPTimerPop();
        EXPECT_EQ(ipv4FindARPEntry(1, a("10.77.0.1")), nullptr);
        ASSERT_EQ(g_completed.size(), 1u);
        EXPECT_EQ(g_completed[0].second, ARP_ERR_GIVEN_UP);
    });
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
}

}  // namespace

namespace {

using ipfx::a;

// An ARP message from a neighbour on link 1, as received (Ethernet header included).
RXTXD *arp_msg(UINT32 op, const UINT8 *mac, UINT32 sender, UINT32 target, UINT32 len = 42,
               UINT32 ptype = 0x0800)
{
    RXTXD *r = rxtxd_allocate(pIPnetInfo->ipResRxtxdPool);
    UINT8 *p = r->pData;
    // Bytes not set below stay zero. These include the target MAC address at 32 to 37, and the
    // high bytes of the hardware type and the operation.
    memset(p, 0, 64);
    memset(p, 0xFF, 6);
    memcpy(p + 6, mac, 6);
    p[12] = 0x08;
    p[13] = 0x06;
    p[15] = 1;
    p[16] = (UINT8)(ptype >> 8);
    p[17] = (UINT8)ptype;
    p[18] = 6;
    p[19] = 4;
    p[21] = (UINT8)op;
    memcpy(p + 22, mac, 6);
    for (int i = 0; i < 4; i++) {
        p[28 + i] = (UINT8)(sender >> (24 - 8 * i));
        p[38 + i] = (UINT8)(target >> (24 - 8 * i));
    }
    // The whole message is written whatever len says, so a length of 41 tests the length check
    // alone. 42 is the 14-byte Ethernet header plus 28 bytes of ARP.
    r->length = len;
    return r;
}

class ArpRxTest : public ArpFsmTest {};

TEST_F(ArpRxTest, BadMessagesAreCountedAndChangeNothing)
{
    start([] {
        board();
        IPV4ARPTABLE *t = arp_table();
        QZIP_COMM_STATS &comm = sysinfoGet()->ip.comm.arp;
        struct Case {
            const char *what;
            RXTXD *msg;
            // A pointer to member lets each row name the counter it expects to move, and one loop
            // checks them all.
            UINT32 IPV4_ARP_STATS::*counter;
            UINT32 reason;   // 0: no receive error
        };
        // All the messages are allocated while this array is built. Each is handed to
        // ipv4ARPReceive exactly once and not freed here.
        const Case cases[] = {
            {"shorter than 42", arp_msg(1, kMacA, a("10.77.0.1"), a("10.77.0.2"), 41),
             &IPV4_ARP_STATS::rxInvalid, ARP_ERR_SHORT},
            {"protocol type not IPv4", arp_msg(1, kMacA, a("10.77.0.1"), a("10.77.0.2"), 42, 0x86DD),
             &IPV4_ARP_STATS::rxInvalid, ARP_ERR_PROTOCOL},
            {"operation 3", arp_msg(3, kMacA, a("10.77.0.1"), a("10.77.0.2")),
             &IPV4_ARP_STATS::rxInvalid, 0},
            {"request for another address", arp_msg(1, kMacA, a("10.77.0.1"), a("10.77.0.3")),
             &IPV4_ARP_STATS::rxReqDrop, 0},
            {"request for the broadcast address", arp_msg(1, kMacA, a("10.77.0.1"), IP_BROADCAST),
             &IPV4_ARP_STATS::rxReqDrop, 0},
            {"claiming the board's own address", arp_msg(2, kMacA, a("10.77.0.2"), a("10.77.0.2")),
             &IPV4_ARP_STATS::rxInvalid, 0},
            {"reply without entry", arp_msg(2, kMacA, a("10.77.0.1"), a("10.77.0.2")),
             &IPV4_ARP_STATS::rxReplyNoEntry, ARP_ERR_PROTOCOL},
            {"request from off the link's networks", arp_msg(1, kMacA, a("10.78.0.1"),
                                                             a("10.77.0.2")),
             &IPV4_ARP_STATS::rxReqDrop, 0},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // Rows share counters, four of them using rxInvalid, so only the step of one is
            // checked and not the total.
            UINT32 before = t->stats.*c.counter;
            UINT32 fails = comm.rx.fails;
            ipv4ARPReceive(1, c.msg);
            EXPECT_EQ(t->stats.*c.counter, before + 1);
            EXPECT_EQ(g_io, "");
            if (c.reason != 0) {
                EXPECT_EQ(comm.rx.fails, fails + 1);
                EXPECT_EQ(comm.rx.lastReason, c.reason);
            }
        }
        // Entries hang in several lists, so each must be empty to show that no bad message left
        // one behind.
        for (GPLQ &q : t->ipv4ARPList)
            EXPECT_EQ(q.lcount, 0u);
        // a good request still makes its entry and is answered
        ipv4ARPReceive(1, arp_msg(1, kMacA, a("10.77.0.1"), a("10.77.0.2")));
        EXPECT_EQ(g_io, "R");
        IPV4_ARP_ENTRY *e = ipv4FindARPEntry(1, a("10.77.0.1"));
        ASSERT_NE(e, nullptr);
        // This is the INITIAL row for RX_REQ_MISMATCH: a new entry knows no address yet, so the
        // request teaches it one and is answered.
        EXPECT_EQ(e->state, (UINT32)ARP_REACHABLE);
        EXPECT_EQ(memcmp(e->macAddr, kMacA, 6), 0);
    });
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
}

// Requests from 10,000 senders on a /16 interface's network make entries up to the link's
// limit, then count txNoMemory; 10,000 more from off it make none.
TEST_F(ArpRxTest, AFloodOfSendersIsBounded)
{
    start([] {
        board();
        QZIP_IFACE_CONFIG c{};
        c.primary.ipAddr = {QZIP_ADDR_IPV4, {a("10.80.0.2")}};
        c.primary.mask = {QZIP_ADDR_IPV4, {a("255.255.0.0")}};
        c.linkMTU = 1500;
        ASSERT_EQ(ipInterfaceConfig(2, &c), 0u);
        IPV4ARPTABLE *t = arp_table();
        UINT8 mac[6] = {0x02, 1, 0, 0, 0, 0};
        for (UINT32 i = 0; i < 10000; i++) {
            // The counter in the last two bytes makes each sender's MAC address distinct: 9999 is
            // 0x270F and ends in 27 0F.
            mac[4] = (UINT8)(i >> 8);
            mac[5] = (UINT8)i;
            ipv4ARPReceive(2, arp_msg(1, mac, a("10.80.0.0") + 10 + i, a("10.80.0.2")));
        }
        UINT32 entries = 0;
        for (GPLQ &q : t->ipv4ARPList)
            entries += q.lcount;
        EXPECT_EQ(entries, ARP_LINK_ENTRIES);
        // Each sender beyond the limit is counted once, so entries and refusals add up to 10000.
        // No older entry is pushed out to make room.
        EXPECT_EQ(t->stats.txNoMemory, 10000u - ARP_LINK_ENTRIES);
        UINT32 drops = t->stats.rxReqDrop;
        for (UINT32 i = 0; i < 10000; i++)
            ipv4ARPReceive(2, arp_msg(1, mac, a("10.90.0.0") + i, a("10.80.0.2")));
        EXPECT_EQ(t->stats.rxReqDrop, drops + 10000);
        UINT32 after = 0;
        for (GPLQ &q : t->ipv4ARPList)
            after += q.lcount;
        EXPECT_EQ(after, entries);
    });
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
}

}  // namespace

namespace {

using ipfx::a;

// The board's own ARP frames this time, on the Ethernet model.
class ArpWireTest : public ArpFsmTest {
protected:
    void SetUp() override
    {
        ArpFsmTest::SetUp();
        // Must follow the base SetUp, which has just installed the recorders.
        arp_io = &arp_io_board;
    }
};

// A request from the cable for the board's address is answered from the link's MAC address
// through "ARP-1" on Ethernet-1, and the neighbour is learnt.
TEST_F(ArpWireTest, ARequestOnTheCableIsAnswered)
{
    start([] {
        board();
        ASSERT_EQ(ipv4ARPConnect(), 0u) << kfx::log_dump();
    });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    const ethfx::Bytes peer = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    // The request is built in wire order: 6 bytes of destination, 6 of source, 10 of fixed fields,
    // 6 of sender MAC and 14 of tail, 42 in all. It is then padded to 60, the shortest Ethernet
    // frame without its checksum.
    ethfx::Bytes req = ethfx::kBroadcast;
    req.insert(req.end(), peer.begin(), peer.end());
    const uint8_t body[] = {0x08, 0x06, 0, 1, 0x08, 0, 6, 4, 0, 1};
    req.insert(req.end(), body, body + sizeof body);
    req.insert(req.end(), peer.begin(), peer.end());
    const uint8_t tail[] = {10, 77, 0, 1, 0, 0, 0, 0, 0, 0, 10, 77, 0, 2};
    req.insert(req.end(), tail, tail + sizeof tail);
    req.resize(60, 0);
    wire_rx(0, req);
    settle();
    ASSERT_EQ(sent(0).size(), 1u) << kfx::log_dump();
    const ethfx::Bytes &rep = sent(0)[0];
    // Must stop the test if it fails, because the checks below index up to byte 41. The reply may
    // be longer through padding.
    ASSERT_GE(rep.size(), 42u);
    const ethfx::Bytes own = ethfx::mac(1);
    EXPECT_EQ(ethfx::Bytes(rep.begin(), rep.begin() + 6), peer);
    EXPECT_EQ(ethfx::Bytes(rep.begin() + 6, rep.begin() + 12), own);
    EXPECT_EQ(rep[12], 0x08);
    EXPECT_EQ(rep[13], 0x06);
    EXPECT_EQ(rep[21], 2);                                      // reply
    // Sender and target change places in the reply: the board's pair stands at 22 and 28, the
    // peer's at 32 and 38.
    EXPECT_EQ(ethfx::Bytes(rep.begin() + 22, rep.begin() + 28), own);
    EXPECT_EQ(ethfx::Bytes(rep.begin() + 28, rep.begin() + 32), ethfx::Bytes({10, 77, 0, 2}));
    EXPECT_EQ(ethfx::Bytes(rep.begin() + 32, rep.begin() + 38), peer);
    EXPECT_EQ(ethfx::Bytes(rep.begin() + 38, rep.begin() + 42), ethfx::Bytes({10, 77, 0, 1}));
    IPV4_ARP_ENTRY *e = ipv4FindARPEntry(1, a("10.77.0.1"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->state, (UINT32)ARP_REACHABLE);
    // One reply must show once in each of the three places that count it: the table, the entry and
    // the system's ARP totals.
    EXPECT_EQ(arp_table()->stats.txReply, 1u);
    EXPECT_EQ(e->stats.txReply, 1u);
    EXPECT_EQ(sysinfoGet()->ip.comm.arp.tx.frames, 1u);
}

}  // namespace
