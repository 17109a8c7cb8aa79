// The system information block: built with its IP records, found by name, filled with the
// board's values and its EEPROM's.
#include <string.h>

#include <string>

#include "glue_fixture.h"
#include "plat/be.h"
#include "plat/cpu.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"

namespace {

// Tests how the system information block is allocated, filled and registered under its name.
// SetUp() zeroes the global EEPROM image after the base fixture is up, so a test that needs board
// values calls eeprom() before sysi_init() takes them into the block. The tests then read the
// block through sysinfoGet() or the kernel context. One test drives hws_sysinit() and
// hws_sysinit_eeprom() directly on a local block, two use up general memory first to force a
// failure, and the last restarts the kernel for each L1ClockDiv value.
class SysinfoTest : public glue::GlueTest {
protected:
    void SetUp() override
    {
        glue::GlueTest::SetUp();
        memset(&qzk9_eeprom, 0, sizeof qzk9_eeprom);
    }
    // An EEPROM image as the boot loader hands it over.
    static void eeprom(UINT32 serial, UINT8 links, UINT8 eths, UINT8 l1div)
    {
        // The image is kept in big-endian byte order, so multi-byte fields are written through the
        // be_ helpers, not assigned.
        be_put16(qzk9_eeprom.plvStandard.Family, 0x0009);
        be_put32(qzk9_eeprom.plvStandard.SerialNum, serial);
        EEPROM_QZK9_SPEC &b = qzk9_eeprom.qz9_specific;
        b.NumSS7Links = links;
        b.NumEthernet = eths;
        b.L1ClockDiv = l1div;
        // The three addresses differ only in their last byte, so checking byte 5 is enough to show
        // that each one landed in its own slot.
        const UINT8 m1[6] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x51};
        const UINT8 m2[6] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x52};
        const UINT8 m3[6] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x53};
        memcpy(b.EthAddr1, m1, 6);
        memcpy(b.EthAddr2, m2, 6);
        memcpy(b.EthAddr3, m3, 6);
        memset(qzk9_eeprom.avail1, 0xEE, sizeof qzk9_eeprom.avail1);  // not copied
    }
};

TEST_F(SysinfoTest, TheBlockIsFoundByNameAndHoldsTheBoardsValues)
{
    eeprom(0x00123456, 64, 2, 0);
    ASSERT_EQ(sysi_init(), 0u) << kfx::log_dump();
    SYSINFO *si = sysinfoGet();
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(rkoctx.rkosysinfo, si);
    EXPECT_EQ(nobj_find(NOBJ_MEMORY, "System Information"), si);
    EXPECT_EQ(si->sysinfo_id, SYSINFO_ID);
    EXPECT_EQ(si->time.systime.year, 2000u);
    EXPECT_EQ(si->time.systime.month, 1u);
    EXPECT_EQ(si->time.systime.day, 1u);
    EXPECT_EQ(si->time.systime.hour + si->time.systime.min + si->time.systime.sec, 0u);
    EXPECT_EQ(si->cpu.idle_delay, 0x800000u);
    EXPECT_EQ(si->general.sdram_size, 512u);
    EXPECT_EQ(si->general.blower, 0xFF);
    EXPECT_EQ(si->layout.pci, 8u);
    EXPECT_EQ(si->layout.networks, 4u);
    EXPECT_EQ(si->layout.ls_framers, 2u);
    // Signals 5 to 20, sixteen in all, start at 2048000; the others stay at 0.
    for (UINT32 n = 0; n < SYSCLOCK_SIGNALS; n++) {
        EXPECT_EQ(si->clock.signal[n].speed, (n >= 5 && n <= 20) ? 2048000u : 0u) << n;
    }
    EXPECT_EQ(si->swTestResults, nullptr);
    // from the EEPROM
    EXPECT_EQ(si->general.serial_num, 0x00123456u);
    EXPECT_EQ(si->general.num_ss7_links, 64u);
    EXPECT_EQ(si->general.eth_count, 2u);
    EXPECT_EQ(si->general.sys_id, QZK9_SYS_ID_VARIANT0);
    EXPECT_EQ(si->general.eth[0].eth_addr[5], 0x51);
    EXPECT_EQ(si->general.eth[1].eth_addr[5], 0x52);
    // The third address is filled in even though the EEPROM reports only two Ethernet ports: the
    // count does not limit the copy.
    EXPECT_EQ(si->general.eth[2].eth_addr[5], 0x53);
    EXPECT_EQ(be_get16(si->eeprom.qzk9.plvStandard.Family), 0x0009);
    EXPECT_EQ(si->eeprom.qzk9.avail1[0], 0);  // only the standard header and the board block
    EXPECT_EQ(memcmp(&si->eeprom.qzk9.qz9_specific, &qzk9_eeprom.qz9_specific, 64), 0);
    // A name can be registered once per object type, so a second create fails even with the same
    // pointer.
    EXPECT_EQ(nobj_create(NOBJ_MEMORY, si, "System Information"), NOBJ_ERR_EXISTS);
}

TEST_F(SysinfoTest, EepromRulesForTheEthernetCountAndTheBoardVariant)
{
    SYSINFO si;
    memset(&si, 0, sizeof si);
    hws_sysinit(&si);
    struct Row {
        UINT8 eths, l1div;
        UINT32 count, sys_id;
    };
    // The count is capped at 3, so 9 gives 3 while 0 stays 0. A divider of 0 selects variant 0; 1
    // and 2 both select variant 1.
    const Row rows[] = {{0, 0, 0, QZK9_SYS_ID_VARIANT0}, {2, 1, 2, QZK9_SYS_ID_VARIANT1},
                        {3, 2, 3, QZK9_SYS_ID_VARIANT1}, {9, 0, 3, QZK9_SYS_ID_VARIANT0}};
    for (const Row &r : rows) {
        // Restores the defaults, so a row cannot pass on values left by the row before it.
        hws_sysinit(&si);
        EXPECT_EQ(si.general.sys_id, QZK9_SYS_ID);
        EXPECT_EQ(si.general.eth_count, 3u);
        // The values go into the block's own EEPROM copy, which is what hws_sysinit_eeprom() works
        // from here; the global image is not touched.
        si.eeprom.qzk9.qz9_specific.NumEthernet = r.eths;
        si.eeprom.qzk9.qz9_specific.L1ClockDiv = r.l1div;
        EXPECT_EQ(hws_sysinit_eeprom(&si), 0u);
        EXPECT_EQ(si.general.eth_count, r.count) << unsigned(r.eths);
        EXPECT_EQ(si.general.sys_id, r.sys_id) << unsigned(r.l1div);
    }
}

TEST_F(SysinfoTest, EveryIpRecordExistsAndIsZeroed)
{
    ASSERT_EQ(sysi_init(), 0u);
    SYSINFO *si = sysinfoGet();
    struct Arr {
        void **p;
        UINT32 n, bytes;
        const char *name;
    };
    // Region names are compared as eight characters, so the UDP records appear as "SYSIP UD".
    const Arr arrs[] = {
        {(void **)si->ip.udp, 32, SYSIP_UDP_BYTES, "SYSIP UD"},
        {(void **)si->ip.proto, 8, SYSIP_PROTO_BYTES, "SYSIP PR"},
        {(void **)si->ip.route, 32, QZIP_ROUTE_BYTES, "SYSIP RO"},
        {(void **)si->ip.iface, 17, SYSIP_IFACE_BYTES, "SYSIP IF"},
        {(void **)si->ip.eth, 9, SYSIP_ETH_BYTES, "SYSIP ET"},
        {(void **)si->ip.ping, 8, SYSIP_PING_BYTES, "SYSIP PI"},
    };
    UINT32 total = 0;
    for (const Arr &a : arrs) {
        for (UINT32 i = 0; i < a.n; i++) {
            ASSERT_NE(a.p[i], nullptr) << a.name << i;
            RGD *d = mrg_rgd(a.p[i]);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->rgdflags & RGD_FLAG_STATIC, RGD_FLAG_STATIC);
            EXPECT_STREQ(d->rgdname, a.name);
            // The region may be larger than the request, so only a lower bound is checked.
            EXPECT_GE(d->rgduser, a.bytes);
            const UINT8 *b = (const UINT8 *)a.p[i];
            bool zero = true;
            for (UINT32 k = 0; k < a.bytes; k++)
                zero = zero && b[k] == 0;
            EXPECT_TRUE(zero) << a.name << i;
            total++;
        }
    }
    // 32 + 8 + 32 + 17 + 9 + 8 = 106 records.
    EXPECT_EQ(total, 106u);
    EXPECT_STREQ(mrg_rgd(si)->rgdname, "SYSINFO");
}

TEST_F(SysinfoTest, RunningOutOfMemoryEndsTheStepWithItsStatus)
{
    // Leave room for the block and three UDP records only.
    RGDSPEC *g = &rkoctx.rkomrg->rgdspec[MEM_TYPE_GENERAL];
    // Cost of one allocation: the size rounded up to 32 bytes plus the region header, so 100 bytes
    // take 128 + RGD_SIZE.
    auto taken = [](UINT32 n) { return ((n + 31) & ~31u) + RGD_SIZE; };
    UINT32 leave = taken(sizeof(SYSINFO)) + 3 * taken(SYSIP_UDP_BYTES) + 40;
    // The filler needs a header too, so that is subtracted first. Rounding down leaves up to 31
    // bytes more than planned, which with the 40 spare bytes is at most 71, too little for a
    // fourth record.
    UINT32 fill = (g->bytes_avail - leave - RGD_SIZE) & ~31u;
    ASSERT_NE(rko_memory_create(fill, MEM_TYPE_GENERAL, 0, "filler"), nullptr);
    EXPECT_EQ(sysi_init(), 0x0A000001u);
    // Index 3 is the fourth record, which shows that the block and records 0 to 2 did fit.
    EXPECT_EQ(kfx::log_count("Unable to allocate SYSIP UDP[3]", "sysi_init"), 1) << kfx::log_dump();
    // The block itself was allocated, yet it is not reachable after the failed step.
    EXPECT_EQ(sysinfoGet(), nullptr);
}

TEST_F(SysinfoTest, NoRoomForTheBlockItself)
{
    RGDSPEC *g = &rkoctx.rkomrg->rgdspec[MEM_TYPE_GENERAL];
    // Leaves 100 to 131 bytes after the filler and its header, too few for the block.
    UINT32 fill = (g->bytes_avail - RGD_SIZE - 100) & ~31u;
    ASSERT_NE(rko_memory_create(fill, MEM_TYPE_GENERAL, 0, "filler"), nullptr);
    EXPECT_EQ(sysi_init(), 0x0A000001u);
    EXPECT_EQ(kfx::log_count("Unable to allocate System Information block", "sysi_init"), 1)
        << kfx::log_dump();
}

TEST_F(SysinfoTest, CachesFollowTheEepromsL1ClockDiv)
{
    struct Row {
        UINT8 div;
        UINT32 l2ctl;
    };
    // Bit 1 of the divider decides the L2 value: clear for 0 and 1, set for 2 and 3, where the top
    // bit of L2CTL is off.
    const Row rows[] = {{0, 0xC0000000}, {1, 0xC0000000}, {2, 0x40000000}, {3, 0x40000000}};
    for (const Row &r : rows) {
        eeprom(1, 1, 1, r.div);
        kfx::shutdown();
        plat_models_destroy();
        PLAT_BOARD_CFG cfg;
        ASSERT_EQ(plat_models_create(cfg), 0);
        kfx::boot();
        ASSERT_EQ(plat_models_create(cfg), 0);
        ASSERT_EQ(sysi_init(), 0u);
        // Starts with the bit set, so an odd divider has to clear it: 1 and 3 end at 0, while 0
        // and 2 leave it at 1.
        plat_spr_set(PLAT_SPR_L1CSR1, 1);  // instruction cache on
        cpu_cache_enable(3);
        EXPECT_EQ(glue::ccsr(M8568_L2CTL), r.l2ctl) << unsigned(r.div);
        EXPECT_EQ(plat_spr_get(PLAT_SPR_L1CSR1) & 1, (r.div & 1) ? 0u : 1u) << unsigned(r.div);
    }
}

}  // namespace
