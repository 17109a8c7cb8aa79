// "$phy" over the modelled MDIO bus: link changes reach the link records within the poll
// period, configurations are written as their table says, and a full command ring refuses a
// command without a PHY dropping out of polling.
#include <vector>

#include "boardtest.h"
#include "plat/regmap/mdio.h"
#include "rko/phy.h"
#include "rko/sysinfo.h"

namespace {

class Phy : public bdt::BoardTest {
protected:
    UINT32 field(UINT32 ifNum, UINT32 off)
    {
        volatile UINT32 *w = phyLinkField(ifNum, off);
        return w != nullptr ? *w : 0xDEADu;
    }
};

// One poll round of the three PHYs: four reads on the shared ring, 50 ms each; the first
// round after start-up also carries the resets and configuration writes.
const UINT32 kPollPeriodMs = 1000;
const UINT32 kStartMs = 3000;

TEST_F(Phy, LinkChangesReachTheLinkRecordsWithinThePollPeriod)
{
    start(bdt::WITH_PHY);
    advance(kStartMs);
    for (UINT32 ifNum : {1u, 2u, 3u})
        EXPECT_EQ(field(ifNum, SYSIP_ETH_OFF_STATE), (UINT32)ETH_LINK_DOWN) << ifNum;
    const struct {
        uint8_t addr;
        UINT32 ifNum;
        bool up;
        unsigned speed;
        bool full;
        UINT32 state, espeed, mode;
    } cases[] = {
        {1, 1, true, 1000, true, ETH_LINK_UP, ETH_SPEED_1000, ETH_MODE_FULL},
        {4, 2, true, 100, false, ETH_LINK_UP, ETH_SPEED_100, ETH_MODE_HALF},
        {3, 3, true, 100, true, ETH_LINK_UP, ETH_SPEED_100, ETH_MODE_FULL},
        {3, 3, true, 10, false, ETH_LINK_UP, ETH_SPEED_10, ETH_MODE_HALF},
        {1, 1, false, 1000, true, ETH_LINK_DOWN, ETH_SPEED_1000, ETH_MODE_FULL},
    };
    for (const auto &c : cases) {
        plat_phy_set_link(c.addr, c.up, c.speed, c.full);
        advance(kPollPeriodMs);
        EXPECT_EQ(field(c.ifNum, SYSIP_ETH_OFF_STATE), c.state) << (int)c.addr;
        EXPECT_EQ(field(c.ifNum, SYSIP_ETH_OFF_SPEED), c.espeed) << (int)c.addr;
        EXPECT_EQ(field(c.ifNum, SYSIP_ETH_OFF_MODE), c.mode) << (int)c.addr;
    }
}

TEST_F(Phy, AChangedConfigurationResetsThePhyAndWritesItsTable)
{
    start(bdt::WITH_PHY);
    plat_phy_set_link(1, true, 1000, true);
    advance(kStartMs);
    ASSERT_EQ(field(1, SYSIP_ETH_OFF_STATE), (UINT32)ETH_LINK_UP);
    unsigned resets = plat_phy_resets(1);
    plat_phy_clear_writes(1);
    *phyLinkField(1, SYSIP_ETH_OFF_PHYCFG) = 0x212;
    advance(kStartMs);
    EXPECT_EQ(plat_phy_resets(1), resets + 1);
    std::vector<uint32_t> w = plat_phy_writes(1);
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0] >> 16, PHY_REG_CONTROL);   // the reset (bit 15 set on the value read)
    EXPECT_TRUE(w[0] & PHY_CONTROL_RESET);
    EXPECT_EQ(std::vector<uint32_t>(w.begin() + 1, w.begin() + 4),
              (std::vector<uint32_t>{0x00002100u, 0x00104000u, 0x001E0000u}));
    // a configuration without a row: only the reset
    plat_phy_clear_writes(4);
    *phyLinkField(2, SYSIP_ETH_OFF_PHYCFG) = 0x001;
    advance(kStartMs);
    w = plat_phy_writes(4);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(w[0] & PHY_CONTROL_RESET);
}

TEST_F(Phy, AFullRingRefusesACommandAndThePhyIsPolledLater)
{
    start(0);
    static MGT_CTX *m;
    static PHY_CTX *first, *late;
    static UINT32 refused;
    act([] {
        m = mgtCreate();
        first = phyCreate(m, 1, 1, bcm5461sState);   // queues its reset and first read
        while (mgtRead(first, PHY_REG_STATUS, 0) == 0) {
        }
        refused = mgtRead(first, PHY_REG_STATUS, 0);
        late = phyCreate(m, 4, 2, bcm5461sState);    // its first notifying read is refused
    });
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(refused, MGT_ERR_RING_FULL);
    EXPECT_GE(m->refused, 2u);
    EXPECT_EQ(late->retryReg, (UINT32)PHY_REG_CONTROL);
    plat_phy_set_link(4, true, 100, true);
    advance(5000);
    EXPECT_EQ(late->retryReg, PHY_NO_RETRY);
    EXPECT_EQ(late->state, (UINT32)PHY_ST_UP);
    EXPECT_EQ(field(2, SYSIP_ETH_OFF_STATE), (UINT32)ETH_LINK_UP);
}

}  // namespace
