// The route table of "IP_Router", the descriptor pools, the class-of-service maps, the counting
// operations and the IPv4 header: the choices of every lookup step, additions refused, the
// usable bits following the links, and every header check.
#include <string.h>

#include "ipfx.h"

namespace {

using ipfx::a;
using ipfx::IpTest;

// Checks the router's functions by their results and by the slots they leave behind. The pool
// cases run inside start() and then require vsx::finished to be 1. The table cases take a table
// from table() and call the functions directly, while the class-of-service, counter and header
// cases need no fixture. Table entries are read by index, so the order of additions in a case
// decides the slots it expects: broadcast entries sit at the top of the table, other routes take
// the lowest free slot. Inserting or reordering an addition moves the expected numbers after it.
class IpRouteTest : public IpTest {};

const UINT32 kBcast = IP_BROADCAST;

// ---- descriptor pools ---------------------------------------------------------------------

void pools_by_size();
// Declared ahead because the lambdas given to start() name these functions before their bodies
// appear.
void exhausted_pool();

TEST_F(IpRouteTest, DescriptorsComeFromTheSmallestPoolLargeEnough)
{
    // A failed ASSERT_ macro returns from the function it stands in, here pools_by_size, so the
    // lambda still runs to its end; the test framework records the failure.
    start([] { pools_by_size(); });
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
}

void pools_by_size()
{
    // Starts non-null so that the nullptr check below proves the call wrote it.
    const char *failed = "x";
    ASSERT_EQ(ipeth_create_pools(&failed), 0u) << kfx::log_dump();
    EXPECT_EQ(failed, nullptr);
    struct Case {
        UINT32 size;
        UINT32 pool;      // index of the pool it comes from, 6 = none
        UINT32 status;
    };
    // Pool i holds buffers of 256 << i bytes, from 256 up to 8192 for pool 5. The sizes sit on the
    // edges: 256 still fits pool 0 and 257 moves to pool 1, 1500 is above 1024 and takes the 2048
    // of pool 3, and 8193 is refused. A size of 0 is a valid request and takes the smallest pool.
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 0}, {256, 0, 0}, {257, 1, 0}, {1500, 3, 0},
        {8192, 5, 0}, {8193, 6, IP_ERR_TOO_LONG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Starts as something other than success, so the cases expecting 0 fail if the call leaves
        // it unwritten.
        UINT32 st = 1;
        RXTXD *r = ipAllocateRxtxd(c.size, &st);
        EXPECT_EQ(st, c.status);
        // Index 6 marks a refusal; the case ends here because there is no descriptor to look into.
        if (c.pool == 6) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        // The descriptor reports its pool's buffer size plus the headroom, not the size asked for:
        // 1500 gives 256 << 3 = 2048 plus RXTXD_HEADROOM.
        EXPECT_EQ(r->bufSize, (256u << c.pool) + RXTXD_HEADROOM);
        EXPECT_EQ(r->protSpec.protType, (UINT32)RXTXD_PROT_TYPE_IP);
        EXPECT_EQ(rxtxd_deallocate(r), 0u);
    }
}

TEST_F(IpRouteTest, AnExhaustedPoolPassesTheRequestToTheNextOne)
{
    start([] { exhausted_pool(); });
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
}

// Empties pool 0 by holding its one descriptor, then takes the larger pools away by clearing their
// keys, so both ways of finding no descriptor are met in one search.
void exhausted_pool()
{
    const char *failed = nullptr;
    ASSERT_EQ(ipeth_create_pools(&failed), 0u);
    // the smallest pool replaced by one of a single descriptor
    POOLPARM one{};
    one.bufcnt = 1;
    void *small = nullptr;
    ASSERT_EQ(rxtxd_pool_create(&small, 256, &one, (char *)"ip test small"), 0u);
    // ipAllocateRxtxd reads the pool keys from pIPnetInfo, so swapping the key is enough to make
    // it use the small pool.
    pIPnetInfo->rxtxdPool[0].poolKey = small;
    UINT32 st = 1;
    RXTXD *first = ipAllocateRxtxd(100, &st);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->bufSize, 256u + RXTXD_HEADROOM);
    // 100 bytes would fit pool 0, but first still holds its single descriptor, so the search goes
    // on to pool 1 with its 512 bytes.
    RXTXD *second = ipAllocateRxtxd(100, &st);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(second->bufSize, 512u + RXTXD_HEADROOM);
    // every pool that is large enough exhausted: 0x1C000008
    for (UINT32 i = 1; i < IP_RXTXD_SIZES; i++)
        pIPnetInfo->rxtxdPool[i].poolKey = nullptr;
    EXPECT_EQ(ipAllocateRxtxd(100, &st), nullptr);
    EXPECT_EQ(st, IP_ERR_NO_RXTXD);
    // Both are held until here: had first been returned earlier, the refused allocation above
    // would have found it in pool 0.
    rxtxd_deallocate(first);
    rxtxd_deallocate(second);
}

// ---- class of service and counters --------------------------------------------------------

TEST(IpCos, BothMaps)
{
    // The pairs sit on the edges of steps 0x20 wide: 0x1F is still class 3 and 0x20 is class 5,
    // 0x3F is still 5 and 0x40 is 7. From 0x60 upwards the class is 2.
    const UINT32 fromTos[][2] = {{0x00, 3}, {0x1F, 3}, {0x20, 5}, {0x3F, 5}, {0x40, 7},
                                 {0x5C, 7}, {0x60, 2}, {0x80, 2}, {0xA0, 2}, {0xC0, 2},
                                 {0xE0, 2}, {0xFF, 2}};
    for (auto &c : fromTos)
        EXPECT_EQ(ipClassOfServiceFromTos(c[0]), c[1]) << c[0];
    // This map is not the inverse of the one above: class 2 gives 0x00, which reads back as class
    // 3. Classes above 7 repeat the lower ones, 8 giving the value of 0 and 15 the value of 7.
    const UINT32 toTos[][2] = {{0, 0x00}, {1, 0x00}, {2, 0x00}, {3, 0x00}, {4, 0x24},
                               {5, 0x34}, {6, 0x54}, {7, 0x5C}, {8, 0x00}, {15, 0x5C}};
    for (auto &c : toTos)
        EXPECT_EQ(ipTosFromClassOfService(c[0]), c[1]) << c[0];
}

TEST(IpCounters, CountOnEachRecordGiven)
{
    // The calls below leave out one record, the other, both or neither. A null record is skipped
    // while the one given still counts, and an error adds to fails without adding a frame or
    // bytes, so y keeps 1 frame and 7 bytes after its receive error.
    QZIP_COMM_STATS x{}, y{};
    ipapi_comm_stat_rx(&x, nullptr, 100);
    ipapi_comm_stat_rx(nullptr, &y, 7);
    ipapi_comm_stat_rx_err(&x, &y, 0x1C00001B, 253);
    ipapi_comm_stat_tx(&x, &y, 60);
    ipapi_comm_stat_tx_err(nullptr, nullptr, 1, 2);
    ipapi_comm_stat_tx_err(nullptr, &y, 0x1C00001D, 9);
    EXPECT_EQ(x.rx.frames, 1u);
    EXPECT_EQ(x.rx.bytes, 100u);
    EXPECT_EQ(y.rx.frames, 1u);
    EXPECT_EQ(y.rx.bytes, 7u);
    EXPECT_EQ(x.rx.fails, 1u);
    EXPECT_EQ(y.rx.lastReason, 0x1C00001Bu);
    EXPECT_EQ(y.rx.lastInfo, 253u);
    EXPECT_EQ(x.tx.frames, 1u);
    EXPECT_EQ(x.tx.bytes, 60u);
    // Stays 0 because neither transmit error call was given x.
    EXPECT_EQ(x.tx.fails, 0u);
    EXPECT_EQ(y.tx.fails, 1u);
    EXPECT_EQ(y.tx.lastReason, 0x1C00001Du);
}

// ---- the table ----------------------------------------------------------------------------

UINT32 add_if(IPROUTETABLE *t, const char *addr, const char *mask, UINT32 link)
{
    // A null address or mask stands for the limited broadcast, which makes a link's broadcast
    // entry. The handle is derived from the link, 0x1001 for link 1, so a test can tell whose
    // handle an entry holds.
    return iprouteAddInterface(t, addr == nullptr ? kBcast : a(addr),
                               mask == nullptr ? kBcast : a(mask), link, 0x1000 + link, nullptr);
}

// Turns an entry pointer into its slot by pointer subtraction; 99 stands for no entry and lies
// outside the 32 slots.
UINT32 index_of(IPROUTETABLE *t, const IPROUTEENTRY *e)
{
    return e == nullptr ? 99 : (UINT32)(e - t->ipRoute);
}

TEST_F(IpRouteTest, InterfaceEntriesTakeTheirSlots)
{
    IPROUTETABLE *t = table();
    for (UINT32 link = 1; link <= 3; link++)
        ASSERT_EQ(add_if(t, nullptr, nullptr, link), 0u);
    ASSERT_EQ(add_if(t, "10.77.0.2", "255.255.255.0", 1), 0u);
    // Broadcast entries are placed by link number from the top of the table: link 1 in slot 31,
    // link 2 in 30, link 3 in 29.
    for (UINT32 link = 1; link <= 3; link++) {
        const IPROUTEENTRY &b = t->ipRoute[32 - link];
        EXPECT_EQ(b.flags, IPROUTE_INTERFACE | IPROUTE_USABLE) << link;
        EXPECT_EQ(b.intNum, link);
        EXPECT_EQ(b.broadcastAddr, kBcast);
    }
    const IPROUTEENTRY &e = t->ipRoute[0];
    EXPECT_EQ(e.ipAddr, a("10.77.0.2"));
    EXPECT_EQ(e.broadcastAddr, a("10.77.0.255"));
    EXPECT_EQ(e.hVSockOrGw, 0x1001u);
    EXPECT_EQ(e.fragId, 0u);
    // the broadcast entry of a link once
    EXPECT_EQ(add_if(t, nullptr, nullptr, 2), IP_ERR_ROUTE_ADD);
    // the same network on one link is refused, on another link taken
    EXPECT_EQ(add_if(t, "10.77.0.9", "255.255.255.0", 1), IP_ERR_ROUTE_ADD);
    EXPECT_EQ(add_if(t, "10.77.0.9", "255.255.255.0", 2), 0u);
    EXPECT_EQ(t->ipRoute[1].intNum, 2u);
}

TEST_F(IpRouteTest, TheThirtyThirdEntryIsRefused)
{
    // Fills the table exactly: 3 broadcast entries in slots 29 to 31, 20 interfaces in 0 to 19 and
    // 9 gateway routes in 20 to 28. The next addition of either kind must then fail.
    IPROUTETABLE *t = table();
    for (UINT32 link = 1; link <= 3; link++)
        ASSERT_EQ(add_if(t, nullptr, nullptr, link), 0u);
    char addr[20];
    for (UINT32 i = 0; i < 20; i++) {
        snprintf(addr, sizeof addr, "10.%u.0.1", i);
        ASSERT_EQ(add_if(t, addr, "255.255.0.0", 1), 0u) << i;
    }
    for (UINT32 i = 0; i < 9; i++) {
        snprintf(addr, sizeof addr, "172.%u.0.0", i);
        ASSERT_EQ(iprouteAddGateway(t, a(addr), a("255.255.0.0"), a("10.0.0.254")), 0u) << i;
    }
    EXPECT_EQ(add_if(t, "192.168.1.1", "255.255.255.0", 2), IP_ERR_ROUTE_ADD);
    EXPECT_EQ(iprouteAddGateway(t, 0, 0, a("10.0.0.254")), IP_ERR_ROUTE_ADD);
    // a freed slot is taken again, the lowest first
    EXPECT_EQ(iprouteDelGateway(t, a("172.3.0.0"), a("255.255.0.0")), 1u);
    EXPECT_EQ(iprouteAddGateway(t, 0, 0, a("10.0.0.254")), 0u);
    EXPECT_EQ(t->ipRoute[23].flags & IPROUTE_GATEWAY, IPROUTE_GATEWAY);
    EXPECT_EQ(t->ipRoute[23].ipMask, 0u);
}

TEST_F(IpRouteTest, GatewayRoutesAndTheirDuplicates)
{
    IPROUTETABLE *t = table();
    ASSERT_EQ(add_if(t, "10.77.0.2", "255.255.255.0", 1), 0u);
    // stored masked; a second route to the same network refused, default routes never
    ASSERT_EQ(iprouteAddGateway(t, a("10.88.1.7"), a("255.255.0.0"), a("10.77.0.1")), 0u);
    EXPECT_EQ(t->ipRoute[1].ipAddr, a("10.88.0.0"));
    EXPECT_EQ(t->ipRoute[1].flags, IPROUTE_GATEWAY | IPROUTE_USABLE);
    // The duplicate test goes by network and mask, so naming another gateway does not make the
    // route a new one.
    EXPECT_EQ(iprouteAddGateway(t, a("10.88.0.0"), a("255.255.0.0"), a("10.77.0.3")),
              IP_ERR_ROUTE_ADD);
    EXPECT_EQ(iprouteAddGateway(t, 0, 0, a("10.77.0.1")), 0u);
    EXPECT_EQ(iprouteAddGateway(t, 0, 0, a("10.77.0.3")), 0u);
    // the unmasked network removes nothing; the masked one the route
    EXPECT_EQ(ipRouteDelRouter(a("10.88.1.7"), a("255.255.0.0"), 0), 0u);
    // ipRouteDelRouter returns 0 whether or not it removed something, so the entry's flags have to
    // tell the two apart.
    EXPECT_EQ(t->ipRoute[1].flags & IPROUTE_GATEWAY, IPROUTE_GATEWAY);
    EXPECT_EQ(ipRouteDelRouter(a("10.88.0.0"), a("255.255.0.0"), 0), 0u);
    EXPECT_EQ(t->ipRoute[1].flags, 0u);
}

// One lookup with its expected result; entry is a slot of the table as index_of gives it.
struct FindCase {
    const char *what;
    const char *dst;
    const char *src;     // nullptr: none
    UINT32 ifNum;
    UINT32 entry;        // 99: none
    const char *via;     // nullptr: direct
};

// A lookup yields the interface entry to send through, even when a gateway route decided it, and
// reports that route's gateway separately in via.
TEST_F(IpRouteTest, LookupStepsInTableOrder)
{
    IPROUTETABLE *t = table();
    for (UINT32 link = 1; link <= 3; link++)
        ASSERT_EQ(add_if(t, nullptr, nullptr, link), 0u);
    ASSERT_EQ(add_if(t, "10.77.0.2", "255.255.255.0", 1), 0u);      // 0
    ASSERT_EQ(add_if(t, "10.0.0.2", "255.0.0.0", 2), 0u);           // 1: holds 10.77.0.x too
    ASSERT_EQ(add_if(t, "192.168.5.2", "255.255.255.0", 3), 0u);    // 2
    // gateway off every usable interface first, then a default route that is reachable
    ASSERT_EQ(iprouteAddGateway(t, a("172.16.0.0"), a("255.255.0.0"), a("203.0.113.1")), 0u);
    ASSERT_EQ(iprouteAddGateway(t, 0, 0, a("192.168.5.1")), 0u);
    ASSERT_EQ(iprouteAddGateway(t, a("10.99.0.0"), a("255.255.0.0"), a("10.77.0.1")), 0u);
    t->ipRoute[2].srcRteGw = a("192.168.5.254");
    const FindCase cases[] = {
        {"two interfaces hold it: the lower entry", "10.77.0.9", nullptr, 0, 0, nullptr},
        {"the wider network alone", "10.3.3.3", nullptr, 0, 1, nullptr},
        {"unreachable gateway passed over for the default", "172.16.1.1", nullptr, 0, 2,
         "192.168.5.1"},
        {"default route", "8.8.8.8", nullptr, 0, 2, "192.168.5.1"},
        {"limited broadcast: the highest link's broadcast entry", "255.255.255.255", nullptr, 0,
         29, nullptr},
        {"interface given", "8.8.8.8", nullptr, 1, 0, nullptr},
        {"interface given without entry", "8.8.8.8", nullptr, 7, 99, nullptr},
        {"source on the destination's network", "192.168.5.9", "192.168.5.2", 0, 2, nullptr},
        {"source with its source-route gateway", "8.8.8.8", "192.168.5.2", 0, 2,
         "192.168.5.254"},
        {"source through the first gateway route holding it", "8.8.4.4", "10.77.0.2", 0, 0,
         "192.168.5.1"},
        {"source not the board's", "8.8.8.8", "10.1.1.1", 0, 99, nullptr},
    };
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts non-zero so that direct and failed lookups must write 0 themselves.
        UINT32 via = 7;
        IPROUTEENTRY *e = ipRouteFind(t, a(c.dst), c.src ? a(c.src) : 0, c.ifNum, &via);
        EXPECT_EQ(index_of(t, e), c.entry);
        EXPECT_EQ(via, c.via ? a(c.via) : 0u);
    }
}

TEST_F(IpRouteTest, UsableBitsFollowTheLinks)
{
    IPROUTETABLE *t = table();
    for (UINT32 link = 1; link <= 3; link++)
        ASSERT_EQ(add_if(t, nullptr, nullptr, link), 0u);
    ASSERT_EQ(add_if(t, "10.77.0.2", "255.255.255.0", 1), 0u);
    ASSERT_EQ(iprouteAddGateway(t, a("10.88.0.0"), a("255.255.0.0"), a("10.77.0.1")), 0u);
    UINT32 via = 0;
    ipfx::set_link(1, false);
    // Changing the link does not touch the table by itself here; this call recomputes the usable
    // bits from the link's state.
    ipRouteStateChange(t, 1);
    EXPECT_EQ(t->ipRoute[0].flags & IPROUTE_USABLE, 0u);
    EXPECT_EQ(t->ipRoute[31].flags & IPROUTE_USABLE, 0u);
    EXPECT_EQ(t->ipRoute[1].flags & IPROUTE_USABLE, 0u);
    EXPECT_EQ(ipRouteFind(t, a("10.88.1.1"), 0, 0, &via), nullptr);
    // the limited broadcast now leaves on the highest link still up
    EXPECT_EQ(index_of(t, ipRouteFind(t, kBcast, 0, 0, &via)), 29u);
    ipfx::set_link(1, true);
    ipRouteStateChange(t, 1);
    // The route comes back without being added again: a link going down clears the bit and leaves
    // the entry in place.
    EXPECT_EQ(t->ipRoute[1].flags & IPROUTE_USABLE, IPROUTE_USABLE);
    EXPECT_EQ(index_of(t, ipRouteFind(t, a("10.88.1.1"), 0, 0, &via)), 0u);
    EXPECT_EQ(via, a("10.77.0.1"));
}

// ---- the IPv4 header ----------------------------------------------------------------------

TEST(IpHeader, WrittenHeaderChecksAndReadsBack)
{
    UINT8 h[64] = {};
    // In header order: type of service, total length, identification, flags and fragment offset,
    // time to live, protocol, source, destination.
    IP_HDR_FIELDS f{0x24, 60, 0x1234, 0x4000, 60, 253, a("10.77.0.2"), a("10.77.0.1")};
    ip_header_write(h, &f);
    EXPECT_EQ(h[0], 0x45);
    // Summing a header together with its own checksum gives 0xFFFF when the checksum is right.
    EXPECT_EQ(ip_checksum_sum(h, 20), 0xFFFFu);
    IP_HDR_FIELDS g{};
    UINT32 len = 0, info = 0;
    ASSERT_EQ(ip_header_check(h, 60, &g, &len, &info), 0u);
    EXPECT_EQ(len, 20u);
    // Compares the fields in one go, which needs a structure without padding bytes.
    EXPECT_EQ(memcmp(&f, &g, sizeof f), 0);
    // Ethernet padding beyond the total length is accepted (the receiver trims to it)
    EXPECT_EQ(ip_header_check(h, 64, &g, &len, &info), 0u);
}

TEST(IpHeader, BadHeadersAreRefused)
{
    struct Case {
        const char *what;
        UINT32 offset;
        UINT8 value;
        UINT32 received;
        UINT32 status;
    };
    // Each case replaces one byte of a good header, or shortens what was received. 0x4F claims 15
    // words, 60 bytes, where 40 arrived; 61 and 19 are total lengths just outside the accepted
    // range of 20 to 60.
    const Case cases[] = {
        {"version 6", 0, 0x65, 60, IP_ERR_HEADER},
        {"IHL 4", 0, 0x44, 60, IP_ERR_HEADER},
        {"IHL beyond the bytes", 0, 0x4F, 40, IP_ERR_HEADER},
        {"total length above the bytes", 3, 61, 60, IP_ERR_HEADER},
        {"total length below the header", 3, 19, 60, IP_ERR_HEADER},
        {"shorter than a header", 0, 0x45, 19, IP_ERR_HEADER},
        {"bad checksum", 8, 59, 60, IP_ERR_CHECKSUM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UINT8 h[64] = {};
        IP_HDR_FIELDS f{0, 60, 1, 0, 60, 253, a("10.77.0.1"), a("10.77.0.2")};
        ip_header_write(h, &f);
        // The checksum is not renewed after the change, so the cases expecting IP_ERR_HEADER also
        // show that version and lengths are judged before the checksum.
        h[c.offset] = c.value;
        IP_HDR_FIELDS g{};
        UINT32 len = 0, info = 0;
        EXPECT_EQ(ip_header_check(h, c.received, &g, &len, &info), c.status);
        if (c.status == IP_ERR_CHECKSUM) {
            // On a checksum error info carries the sum found. Lowering the time to live from 60 to
            // 59 takes 0x0100 off its word, so the sum is 0xFEFF instead of 0xFFFF.
            EXPECT_EQ(info, ip_checksum_sum(h, 20));
        }
    }
}

}  // namespace
