// Helpers of the IP tests: the Ethernet test board with its three links, their up state set
// directly, the route table made, and IPv4 addresses written as text.
#pragma once
#include <stdio.h>

#include "../../eth/test/ethfx.h"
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
