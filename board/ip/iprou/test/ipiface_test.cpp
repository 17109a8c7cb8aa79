// The interface records and the route-record lookups, and the layout of the IP records as the
// host reads them.
#include <stddef.h>
#include <string.h>

#include "ipfx.h"

namespace {

using ipfx::a;
using ipfx::IpTest;

// Adds the start-up steps and a configuration builder to IpTest, whose SetUp has already put links
// 1 to 3 up and made an empty route table.
class IpIfaceTest : public IpTest {
protected:
    // The links' reserved records and broadcast interfaces, as "$ipeth" starts.
    void start_up()
    {
        // Reserving comes first so that record n belongs to link n, the numbering take_record
        // relies on when it gives a link's first real address its reserved record.
        for (UINT32 link = 1; link <= 3; link++)
            ASSERT_EQ(ipInterfaceReserve(), link);
        // Broadcast addresses pass over the reserved records, so these three calls fill records 4
        // to 6 and table entries 31, 30 and 29.
        for (UINT32 link = 1; link <= 3; link++)
            ASSERT_EQ(ipRouteAddInterface(IP_BROADCAST, IP_BROADCAST, link, 0), 0u);
    }
    static QZIP_IFACE_CONFIG config(const char *addr, const char *mask, UINT32 mtu = 1500)
    {
        QZIP_IFACE_CONFIG c{};
        // Marks the primary address as given; fields not set here stay zero, so DHCP is off unless
        // a test turns it on.
        c.configMask = QZIP_IFCFG_PRIMARY;
        c.primary.routeType = QZIP_ROUTE_INTERFACE;
        c.primary.ipAddr = {QZIP_ADDR_IPV4, {a(addr)}};
        c.primary.mask = {QZIP_ADDR_IPV4, {a(mask)}};
        c.linkMTU = mtu;
        return c;
    }
};

TEST_F(IpIfaceTest, ReservedRecordsThenBroadcastInterfaces)
{
    start_up();
    SYSIP *ip = IpTest::ip();
    EXPECT_EQ(ip->netStatus.ifaceCount, 6u);
    // Record n is still waiting for the address of link n, while record n + 3 holds that link's
    // broadcast interface, which is ENABLED rather than UP because its state is not taken from the
    // link.
    for (UINT32 n = 1; n <= 3; n++) {
        EXPECT_EQ(ip->iface[n]->ipAddr.addrType, QZIP_ADDR_RESERVED) << n;
        EXPECT_EQ(ip->iface[n]->status.state, (UINT32)QZIP_STATE_AVAIL);
        EXPECT_EQ(ip->iface[n + 3]->ipAddr.addrType, QZIP_ADDR_IPV4);
        EXPECT_EQ(ip->iface[n + 3]->ipAddr.u[0], IP_BROADCAST);
        EXPECT_EQ(ip->iface[n + 3]->status.state, (UINT32)QZIP_STATE_ENABLED);
    }
    // Six records are in use, so ten more reservations reach the limit of 16. The next one returns
    // 0, which is no valid record number.
    for (UINT32 n = 7; n <= 16; n++)
        EXPECT_EQ(ipInterfaceReserve(), n);
    EXPECT_EQ(ipInterfaceReserve(), 0u);
}

TEST_F(IpIfaceTest, ConfiguredOnceWithItsMtuClamped)
{
    start_up();
    struct Case {
        UINT32 ifNum;
        UINT32 mtu;
        UINT32 status;
        UINT32 stored;
    };
    // The order matters: the last case expects link 1 to be configured already by the third, and
    // its MTU to be still the 60 stored then. Number 7 is refused because six records exist at
    // this point.
    const Case cases[] = {
        {0, 1500, IP_ERR_IFNUM, 0},
        {7, 1500, IP_ERR_IFNUM, 0},
        {1, 20, 0, 60},
        {2, 9000, 0, 1500},
        {3, 576, 0, 576},
        {1, 1500, IP_ERR_CONFIGURED, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ifNum << " " << c.mtu);
        char addr[16];
        snprintf(addr, sizeof addr, "10.77.%u.2", c.ifNum);
        QZIP_IFACE_CONFIG cfg = config(addr, "255.255.255.0", c.mtu);
        EXPECT_EQ(ipInterfaceConfig(c.ifNum, &cfg), c.status);
        // A stored value of 0 marks the cases without a record to look at. The refused second
        // configuration of link 1 is still checked, to show that it changed nothing.
        if (c.stored != 0) {
            SYSIP_IFACE *r = ip_iface(c.ifNum);
            EXPECT_EQ(r->config.linkMTU, c.stored);
            EXPECT_EQ(r->status.state, (UINT32)QZIP_STATE_UP);
            EXPECT_EQ(r->ipAddr.addrType, QZIP_ADDR_IPV4);
        }
    }
    // an address from DHCP cannot be had yet: refused, nothing changed
    ASSERT_EQ(ipInterfaceReserve(), 7u);
    // Record 7 has just been reserved, so the number is valid now and the refusal comes from the
    // DHCP setting, not from the range check seen in the cases above.
    QZIP_IFACE_CONFIG d = config("10.1.1.1", "255.0.0.0");
    d.dhcpUse = 1;
    EXPECT_EQ(ipInterfaceConfig(7, &d), IP_ERR_DHCP);
    EXPECT_EQ(ip_iface(7)->status.state, (UINT32)QZIP_STATE_AVAIL);
    // The caller's structure has dhcpUse set to 1; a 0 in the record shows that the refused
    // configuration was not copied.
    EXPECT_EQ(ip_iface(7)->config.dhcpUse, 0u);
}

TEST_F(IpIfaceTest, LinkDownAndUp)
{
    start_up();
    QZIP_IFACE_CONFIG cfg = config("10.77.0.2", "255.255.255.0");
    ASSERT_EQ(ipInterfaceConfig(1, &cfg), 0u);
    SYSIP_IFACE *r = ip_iface(1);
    ipfx::set_link(1, false);
    // Link 2 has no address configured. Its record must stay AVAIL when the cable goes, while the
    // configured link 1 turns DOWN.
    ipfx::set_link(2, false);
    ipInterfaceStateChange(1);
    ipInterfaceStateChange(2);
    EXPECT_EQ(r->status.state, (UINT32)QZIP_STATE_DOWN);
    EXPECT_EQ(ip_iface(2)->status.state, (UINT32)QZIP_STATE_AVAIL);
    ipfx::set_link(1, true);
    EXPECT_EQ(ipInterfaceStateChange(1), 0u);
    EXPECT_EQ(r->status.state, (UINT32)QZIP_STATE_UP);
    // Neither 0 nor 7 is accepted here, with records 1 to 6 in use.
    EXPECT_EQ(ipInterfaceStateChange(0), IP_ERR_LINK);
    EXPECT_EQ(ipInterfaceStateChange(7), IP_ERR_LINK);
    // states that do not follow the link
    struct Case {
        UINT32 state;
        const char *log;   // nullptr: silent
    };
    // Link 1 is up again during these cases, so a state that followed the link would turn to UP.
    // The unknown state 77 appears in the log in hexadecimal, as 0x4D.
    const Case cases[] = {
        {QZIP_STATE_CREATED, "iface (1) CREATED when dynamic state change indicated"},
        {QZIP_STATE_DISABLED, "iface (1) DISABLED when dynamic state change indicated"},
        {QZIP_STATE_DISABLING, nullptr},
        {QZIP_STATE_DETACHING, nullptr},
        {QZIP_STATE_DEAD, "iface 1 DEAD when dynamic state change indicated"},
        {77, "iface 1 unknown state [0x4D]"},
    };
    for (const Case &c : cases) {
        r->status.state = c.state;
        // Lines logged by earlier cases still count, so a silent state is recognised by a count
        // that does not change across the call.
        int before = kfx::log_count("", "ipInterfaceStateChange");
        ipInterfaceStateChange(1);
        EXPECT_EQ(r->status.state, c.state);
        if (c.log != nullptr)
            EXPECT_EQ(kfx::log_count(c.log, "ipInterfaceStateChange"), 1) << kfx::log_dump();
        else
            EXPECT_EQ(kfx::log_count("", "ipInterfaceStateChange"), before);
    }
}

TEST_F(IpIfaceTest, RouteRecordsAndThePrimaryOfALink)
{
    start_up();
    // the /24 first, then the /16: the /16 is the primary whichever came first
    ASSERT_EQ(ipRouteAddInterface(a("10.77.0.2"), a("255.255.255.0"), 1, 0), 0u);
    ASSERT_EQ(ipRouteAddInterface(a("10.78.0.2"), a("255.255.0.0"), 1, 0), 0u);
    ASSERT_EQ(ipRouteAddInterface(a("10.79.0.2"), a("255.255.0.0"), 1, 0), 0u);
    ASSERT_EQ(ipRouteAddRouter(a("10.88.0.0"), a("255.255.0.0"), a("10.77.0.1")), 0u);
    ASSERT_EQ(ipRouteAddRouter(0, 0, a("10.78.0.1")), 0u);
    EXPECT_EQ(ipRouteAddRouter(a("10.0.0.0"), a("255.0.0.0"), a("10.78.0.1")), 0u);
    // The same network again is refused and logged. It is the one failed addition of this test,
    // hence the single log line expected below.
    EXPECT_EQ(ipRouteAddRouter(a("10.0.0.0"), a("255.0.0.0"), a("10.78.0.1")), IP_ERR_ROUTE_ADD);
    EXPECT_EQ(kfx::log_count("Add Route Failure"), 1) << kfx::log_dump();
    ipapi_update_route_table();
    SYSIP *ip = IpTest::ip();
    // Three addresses, three gateway routes and the three broadcast interfaces; the refused route
    // left no entry.
    EXPECT_EQ(ip->netStatus.routeCount, 9u);
    // Records follow table order: the addresses take entries 0 to 2 and the gateway routes 3 to 5.
    // The broadcast interfaces from entries 29 to 31 close up behind them as records 6 to 8.
    const QZIP_ROUTE *r0 = ip->route[0];
    EXPECT_EQ(r0->routeType, QZIP_ROUTE_INTERFACE);
    EXPECT_EQ(r0->routeIndex, 0u);
    EXPECT_EQ(r0->routeStatus, QZIP_ROUTE_USABLE);
    EXPECT_EQ(r0->u.iface.ifNum, 1u);
    const QZIP_ROUTE *g = ip->route[3];
    EXPECT_EQ(g->routeType, QZIP_ROUTE_GATEWAY);
    EXPECT_EQ(g->u.gw.addr.addrType, QZIP_ADDR_IPV4);
    EXPECT_EQ(g->u.gw.addr.u[0], a("10.77.0.1"));
    QZIP_ROUTE *p = ipRoutePrimary(QZIP_ROUTE_INTERFACE, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ipAddr.u[0], a("10.78.0.2"));
    // among the gateways of the link, the default route's mask is shortest
    QZIP_ROUTE *pg = ipRoutePrimary(QZIP_ROUTE_GATEWAY, 1);
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(pg->ipAddr.u[0], 0u);
    EXPECT_EQ(pg->mask.u[0], 0u);
    // No gateway lies on a network of link 2, and having none is an ordinary answer. The unknown
    // route type 7 also gives null but leaves a log line.
    EXPECT_EQ(ipRoutePrimary(QZIP_ROUTE_GATEWAY, 2), nullptr);
    EXPECT_EQ(ipRoutePrimary(7, 1), nullptr);
    EXPECT_EQ(kfx::log_count("unknown route type [0x7]", "ipRoutePrimary"), 1);
    // the reserved record of link 1 took the first address, its primary refreshed
    SYSIP_IFACE *rec = ip_iface(1);
    // The record's own address and the primary of its link are separate things: the first is the
    // address that took the record, the second the preferred route of the whole link.
    EXPECT_EQ(rec->ipAddr.u[0], a("10.77.0.2"));
    EXPECT_EQ(rec->config.configMask, QZIP_IFCFG_PRIMARY | QZIP_IFCFG_GATEWAY);
    EXPECT_EQ(rec->config.primary.ipAddr.u[0], a("10.78.0.2"));
    // interface numbers by address
    QZIP_ADDR q = {QZIP_ADDR_IPV4, {a("10.79.0.2")}};
    EXPECT_EQ(ipInterfaceNum(&q), 1u);
    q.u[0] = a("10.79.0.3");
    EXPECT_EQ(ipInterfaceNum(&q), 0u);
    q.addrType = QZIP_ADDR_RESERVED;
    EXPECT_EQ(ipInterfaceNum(&q), 0u);
    // A reserved address and an unknown type both give 0, and the unknown type is also logged.
    q.addrType = 0x12;
    EXPECT_EQ(ipInterfaceNum(&q), 0u);
    EXPECT_EQ(kfx::log_count("unknown type (0x12)", "ipInterfaceNum"), 1);
    // removal resets the interface's own record, a second removal finds nothing
    EXPECT_EQ(ipRouteDelInterface(a("10.77.0.2"), a("255.255.255.0"), 1), 0u);
    EXPECT_EQ(rec->ipAddr.addrType, QZIP_ADDR_RESERVED);
    EXPECT_EQ(rec->status.state, (UINT32)QZIP_STATE_AVAIL);
    EXPECT_EQ(ipRouteDelInterface(a("10.77.0.2"), a("255.255.255.0"), 1), IP_ERR_NO_IFACE);
    EXPECT_EQ(ip_iface(8)->ipAddr.u[0], a("10.79.0.2"));
}

TEST(IpAddressName, EveryAddressType)
{
    struct Case {
        QZIP_ADDR addr;
        const char *text;
    };
    // IPv4 words are read from the highest byte down: 0x0A030901 has the bytes 10, 3, 9 and 1.
    // IPv6 is written as four whole words, and a type outside the known ones shows its value.
    const Case cases[] = {
        {{QZIP_ADDR_IPV4, {0x0A030901}}, "10.3.9.1"},
        {{QZIP_ADDR_IPV4, {0xFFFFFFFF}}, "255.255.255.255"},
        {{QZIP_ADDR_IPV6, {0x20010DB8, 0, 0, 1}}, "0x20010DB8.0x00000000.0x00000000.0x00000001"},
        {{QZIP_ADDR_RESERVED, {}}, "RESERVED"},
        {{QZIP_ADDR_NONE, {}}, "NONE"},
        {{0x11111111, {}}, "UNKNOWN TYPE (0x11111111)"},
    };
    for (const Case &c : cases) {
        // The longest text here is the IPv6 one: four words of ten characters and three dots make
        // 43, plus the closing zero.
        char buf[64];
        EXPECT_STREQ(ipAddressName(&c.addr, buf), c.text);
    }
}

TEST(IpRecords, OffsetsTheHostReads)
{
    struct Case {
        const char *field;
        size_t offset;
        size_t expected;
    };
    // The host finds fields by position, so inserting, resizing or moving one breaks it even
    // though the board code still compiles. Both forms of route.u start at 76 because they share
    // the union; the address words of the gateway follow its type at 80.
    const Case cases[] = {
        {"route.ipAddr", offsetof(QZIP_ROUTE, ipAddr), 12},
        {"route.mask", offsetof(QZIP_ROUTE, mask), 44},
        {"route.u.iface.ifNum", offsetof(QZIP_ROUTE, u.iface.ifNum), 76},
        {"route.u.gw.addr", offsetof(QZIP_ROUTE, u.gw.addr), 76},
        {"route.u.gw.addr.u", offsetof(QZIP_ROUTE, u.gw.addr.u), 80},
        {"route.usage", offsetof(QZIP_ROUTE, usage), 124},
        {"route.srcRteGw", offsetof(QZIP_ROUTE, srcRteGw), 160},
        {"iface config.gateway", offsetof(QZIP_IFACE_CONFIG, gateway), 180},
        {"iface config.dhcpUse", offsetof(QZIP_IFACE_CONFIG, dhcpUse), 356},
        {"iface config.linkMTU", offsetof(QZIP_IFACE_CONFIG, linkMTU), 364},
        {"iface config.ipSecUse", offsetof(QZIP_IFACE_CONFIG, ipSecUse), 388},
        {"iface config.arpRetryInterval", offsetof(QZIP_IFACE_CONFIG, arpRetryInterval), 404},
        {"iface config.arpUnusedTime", offsetof(QZIP_IFACE_CONFIG, arpUnusedTime), 416},
        {"iface stats.frag", offsetof(QZIP_IFACE_STATS, frag), 88},
        {"iface stats.icmp", offsetof(QZIP_IFACE_STATS, icmp), 184},
        {"iface summ.stats", offsetof(QZIP_IFACE_SUMM, stats), 24},
        {"iface summary.iface", offsetof(QZIP_IFACE_SUMMARY, iface), 24},
        {"sysip iface.config", offsetof(SYSIP_IFACE, config), 32},
        {"sysip iface.status", offsetof(SYSIP_IFACE, status), 468},
        {"sysip iface.stats", offsetof(SYSIP_IFACE, stats), 488},
        {"proto config.owner", offsetof(QZIP_PROTO_CONFIG, owner), 20},
        {"proto summ.stats", offsetof(QZIP_PROTO_SUMM, stats), 24},
        {"sysip proto.status", offsetof(SYSIP_PROTO, status), 48},
        {"icmp lastInfo", offsetof(QZIP_ICMP_D_STATS, lastInfo), 64},
        {"icmp stats.tx", offsetof(QZIP_ICMP_STATS, tx), 84},
        {"frag stats.tx", offsetof(QZIP_FRAG_STATS, tx), 40},
        {"network info.status", offsetof(QZIP_NETWORK_INFO, status), 68},
        {"eth summ.stats", offsetof(QZIP_ETH_SUMM, stats), 32},
        {"eth stats.txHostEthMonFails", offsetof(QZIP_ETH_STATS, txHostEthMonFails), 176},
        {"eth stats.rxNoMemory", offsetof(QZIP_ETH_STATS, rxNoMemory), 220},
        {"ping options.ipHdr", offsetof(QZIP_PING_OPTIONS, ipHdr), 24},
        {"ping status.pingRouteOverflow", offsetof(QZIP_PING_STATUS, pingRouteOverflow), 532},
        {"ping stats.replyExpected", offsetof(QZIP_PING_STATS, replyExpected), 116},
        {"ping info.status", offsetof(QZIP_PING_INFO, status), 108},
        {"ping summ.stats", offsetof(QZIP_PING_SUMM, stats), 620},
        {"route table.route", offsetof(QZIP_ROUTE_TABLE, route), 8},
    };
    // The field name is printed on failure, and the loop goes on, so one run shows every field
    // that has moved.
    for (const Case &c : cases)
        EXPECT_EQ(c.offset, c.expected) << c.field;
#if UINTPTR_MAX == 0xFFFFFFFFu
    // SYSIP reaches its interface and route records through pointers, so its size depends on the
    // pointer width and is checked on 32-bit builds only.
    EXPECT_EQ(sizeof(SYSIP), 1168u);
#endif
}

}  // namespace

namespace {

// Uses the set-up of IpTest unchanged; the reserved records and broadcast interfaces come from
// ipeth_start_routes inside the test instead of start_up.
class IpLinkCheckTest : public IpTest {};

// The first check reports every link; a link going down turns the interface DOWN and its route
// unusable at the next check, and back up both return.
TEST_F(IpLinkCheckTest, FirstCheckReportsEveryLinkAndFollowsTheCable)
{
    start([] {
        ASSERT_EQ(ipeth_start_routes(), 0u) << kfx::log_dump();
        QZIP_IFACE_CONFIG c{};
        c.primary.ipAddr = {QZIP_ADDR_IPV4, {a("10.77.0.2")}};
        c.primary.mask = {QZIP_ADDR_IPV4, {a("255.255.255.0")}};
        c.linkMTU = 1500;
        ASSERT_EQ(ipInterfaceConfig(1, &c), 0u);
        // With the remembered states cleared, the first check has nothing to compare with and must
        // report all three links, which ethValid shows afterwards.
        memset(ipethEthLast, 0, sizeof ipethEthLast);
        // the links' state as "$phy" publishes it
        for (UINT32 n = 1; n <= 3; n++)
            ethernet_sysip(n)->status.state = ETH_LINK_UP;
        linkStateCheck(nullptr, nullptr);
        SYSIP *ip = &sysinfoGet()->ip;
        for (UINT32 n = 1; n <= 3; n++)
            EXPECT_EQ(ipethEthLast[n].ethValid, 1u) << n;
        // Adding the routes had set this bit. Finding it clear, together with the route count
        // below, shows that the check also refreshed the route records.
        EXPECT_EQ(pIPnetInfo->netControl & 1, 0u);
        // The three broadcast interfaces and 10.77.0.2. The configured address took the lowest
        // free table entry, so it is record 0.
        ASSERT_EQ(ip->netStatus.routeCount, 4u);
        EXPECT_EQ(ip->route[0]->routeStatus, QZIP_ROUTE_USABLE);
        EXPECT_EQ(ip_iface(1)->status.state, (UINT32)QZIP_STATE_UP);
        // The test changes the published state alone, without set_link, so the check itself has to
        // carry the change to the interface record and the route.
        ethernet_sysip(1)->status.state = ETH_LINK_DOWN;
        linkStateCheck(nullptr, nullptr);
        EXPECT_EQ(ip_iface(1)->status.state, (UINT32)QZIP_STATE_DOWN);
        // The route stays in its record while the link is down and just loses the usable status,
        // which is why the same record can be checked again once the link is back.
        EXPECT_EQ(ip->route[0]->routeStatus, 0u);
        // Link 2 is up but has no address of its own, so its reserved record stays AVAIL through
        // the checks.
        EXPECT_EQ(ip_iface(2)->status.state, (UINT32)QZIP_STATE_AVAIL);
        ethernet_sysip(1)->status.state = ETH_LINK_UP;
        linkStateCheck(nullptr, nullptr);
        EXPECT_EQ(ip_iface(1)->status.state, (UINT32)QZIP_STATE_UP);
        EXPECT_EQ(ip->route[0]->routeStatus, QZIP_ROUTE_USABLE);
    });
    // The expectations above sit inside the started function and would prove nothing if it did not
    // run to its end.
    EXPECT_EQ(vsx::finished, 1) << kfx::log_dump();
}

}  // namespace
