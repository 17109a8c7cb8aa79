// Helpers of the IP tests: the Ethernet test board with its three links, their up state set
// directly, the route table made, and IPv4 addresses written as text.
#pragma once
#include <stdio.h>

#include "../../eth/test/ethfx.h"
#include "rko/arp.h"
#include "rko/ipapi.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"

namespace ipfx {

// "10.77.0.2" as a host-order word.
inline UINT32 a(const char *text)
{
    unsigned b[4] = {0, 0, 0, 0};
    sscanf(text, "%u.%u.%u.%u", &b[0], &b[1], &b[2], &b[3]);
    return b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

inline void set_link(UINT32 link, bool up)
{
    ETHINFO &i = pIPnetInfo->ethInfo[link - 1];
    i.ethStatus = up ? (i.ethStatus | ETH_STATUS_UP) : (i.ethStatus & ~ETH_STATUS_UP);
}

// Task side: the route table with the links' records, link 1 configured as 10.77.0.2/24 with
// short ARP times, the ARP table and the descriptor pools.
inline void make_link1()
{
    ASSERT_EQ(ipeth_start_routes(), 0u);
    QZIP_IFACE_CONFIG c{};
    c.primary.ipAddr = {QZIP_ADDR_IPV4, {a("10.77.0.2")}};
    c.primary.mask = {QZIP_ADDR_IPV4, {a("255.255.255.0")}};
    c.linkMTU = 1500;
    c.arpRetryInterval = 1000;
    c.arpMaxRetries = 3;
    c.arpReachableTime = 30000;
    c.arpUnusedTime = 60000;
    ASSERT_EQ(ipInterfaceConfig(1, &c), 0u);
    ASSERT_EQ(ipv4CreateARPTable(), 0u);
    const char *failed = nullptr;
    ASSERT_EQ(ipeth_create_pools(&failed), 0u);
}

class IpTest : public ethfx::EthTest {
protected:
    void SetUp() override
    {
        ethfx::EthTest::SetUp();
        for (UINT32 link = 1; link <= 3; link++)
            set_link(link, true);
        ASSERT_EQ(iprou_table_init(), 0u);
    }
    static IPROUTETABLE *table() { return static_cast<IPROUTETABLE *>(pIPnetInfo->routeTable); }
    static SYSIP *ip() { return &sysinfoGet()->ip; }
};

}  // namespace ipfx
