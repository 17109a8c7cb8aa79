// The port registry and the QE time-slot assigner: definition checks, allocation, routing
// entries, the shadow flip and the ports' life.
#include <gtest/gtest.h>

#include <thread>

#include "linefx.h"
#include "plat/clock.h"
#include "plat/dev.h"
#include "plat/qe_line.h"
#include "plat/regmap/qe_mcc.h"
#include "rko/qe.h"
#include "rko/qe_tsa.h"
#include "rko/tsa.h"

namespace {

using linefx::in_task;

// The tests drive the registry calls from task context and then check the result at three levels:
// the returned status, the port row, and the routing entries and channel widths seen by the
// simulated SI. Two helpers carry the define and enable calls, and a third reads single entries
// straight from the SI RAM. Within a test the registry and the channel allocator keep their state,
// so the order of definitions decides which channels and entries later ports get.
class Tsa : public linefx::LineTest {};

// The status starts as all ones, so a task body that did not run can't pass for a success or for
// one of the expected errors. For a HYPER port the slot argument packs the first slot in the upper
// half and the last in the lower: 8 << 16 | 9 means slots 8 to 9.
UINT32 define(UINT32 port, UINT32 bus, UINT32 stream, UINT32 slot, UINT32 speed)
{
    UINT32 st = 0xFFFFFFFFu;
    in_task([&] { st = tsaDefinePort(port, bus, stream, slot, speed); });
    return st;
}

UINT32 enable(UINT32 port)
{
    UINT32 st = 0xFFFFFFFFu;
    in_task([&] { st = tsaEnablePort(port); });
    return st;
}

// Entries are 16 bits wide, hence the step of 2 bytes. The shadow half lies at the same distance
// from its table for transmit and receive, so one offset serves both.
UINT16 entry(UINT32 i, bool second = false, bool rx = false)
{
    return plat_reg_read16(qeGetSiRam() + (rx ? QE_SIRT_RX : QE_SIRT_TX) +
                           (second ? QE_SIRT_TX_SHADOW : 0) + 2 * i);
}

struct DefineCase {
    const char *what;
    UINT32 port, bus, stream, slot, speed;
    UINT32 expect;
};

// The rows share one registry and run in order: a refused definition leaves its port free for a
// later row, while an accepted one occupies its slots. Port 1 is refused eleven times or so before
// E1 slot 31 takes it, and only then can the row "twice" see a port already defined.
TEST_F(Tsa, DefinitionChecks)
{
    const DefineCase cases[] = {
        {"port 0", 0, 0, 1, 0, 1, 0x0E00000B},
        {"port 129", 129, 0, 1, 0, 1, 0x0E00000B},
        {"bus 2", 1, 2, 1, 0, 1, 0x0E000004},
        {"speed 0", 1, 0, 1, 0, 0, 0x0E000013},
        {"speed 6", 1, 0, 1, 0, 6, 0x0E000013},
        {"HSL on the H.100 bus", 1, 0, 1, 0, 4, 0x0E000013},
        {"E1 slot 0", 1, 1, 0, 0, 1, 0x0E000010},
        {"T1 slot 24", 1, 1, 8, 24, 1, 0x0E000010},
        {"H.100 slot 128", 1, 0, 1, 128, 1, 0x0E000010},
        {"HYPER of 32 slots", 1, 0, 1, (0u << 16) | 31u, 5, 0x0E000010},
        {"HYPER backwards", 1, 0, 1, (9u << 16) | 8u, 5, 0x0E000010},
        {"no fifth trunk", 1, 1, 16, 1, 1, 0x0E000015},
        {"E1 slot 31", 1, 1, 0, 31, 1, 0},
        {"twice", 1, 1, 0, 30, 1, 0x0E00000A},
        {"stream 4 slot 10", 2, 0, 4, 10, 1, 0},
        {"stream 5 slot 10 (same pair)", 3, 0, 5, 10, 1, 0x0E000010},
        {"stream 6 slot 10", 3, 0, 6, 10, 1, 0},
        {"T1 slots 8..9", 4, 1, 8, 8u << 16 | 9u, 5, 0},
        {"T1 slots 5..20 enclose them", 5, 1, 8, 5u << 16 | 20u, 5, 0x0E000010},
    };
    for (const DefineCase &c : cases)
        EXPECT_EQ(define(c.port, c.bus, c.stream, c.slot, c.speed), c.expect) << c.what;
    // Each refusal must come from the intended check: the overlap message carries the [O] mark,
    // the range message shows the trunk's valid limits.
    EXPECT_EQ(kfx::log_count("INVALID_TIMESLOT [O]: min[10] max[10] (10..10)", "tsaDefinePort"), 1);
    EXPECT_EQ(kfx::log_count("INVALID_TIMESLOT: min(slot=0, valid=1), max(slot=0, valid=31)",
                             "tsaDefinePort"), 1);
    // This call needs no task around it, since it returns a constant and takes no lock.
    EXPECT_EQ(tsaSetSpeed(1, TSA_SPEED_56K), 0x0E00000Fu);
}

TEST_F(Tsa, NoTrunksWithoutTheFramer)
{
    linefx::set_trunks({});
    EXPECT_EQ(define(1, 1, 0, 1, 1), 0x0E000015u);
    EXPECT_EQ(define(1, 0, 3, 1, 1), 0u);  // the H.100 bus needs no trunk
}

// Channel 0 is held back as a reserve, so forward allocation starts at 2 and a 64 kbit/s port
// takes two channel numbers: port 1 gets 2, port 2 gets 4.
TEST_F(Tsa, FirstPortsTakeChannelTwoThenFour)
{
    ASSERT_EQ(define(1, 0, 1, 0, 1), 0u);
    ASSERT_EQ(define(2, 0, 1, 1, 1), 0u);
    TSAPORT *p1 = tsaGetPort(1), *p2 = tsaGetPort(2);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->mcc_chan, 2u);
    EXPECT_EQ(p1->tsa_index, 0u);
    EXPECT_EQ(p1->comm_tdm.stream, 72u);
    EXPECT_EQ(p1->comm_tdm.min_slot, 0u);
    EXPECT_EQ(p2->mcc_chan, 4u);
    EXPECT_EQ(p2->tsa_index, 1u);
    EXPECT_EQ(p2->comm_tdm.min_slot, 1u);
    EXPECT_EQ(p1->ts_type, (UINT32)TSA_BACKPLANE);
    EXPECT_EQ(entry(0), 0x001Cu);  // idle until enabled
}

// A 56 kbit/s port uses 7 of the 8 bits of its slot and a 48 kbit/s port 6, and each spare bit
// needs its own entry pointing at a transparent UCC. Two 56K ports therefore fill entries 0 to 3,
// and the 48K port fills 4 to 6.
TEST_F(Tsa, SpareBitsGoRoundTheTransparentUccs)
{
    ASSERT_EQ(define(1, 1, 0, 1, TSA_SPEED_56K), 0u);
    ASSERT_EQ(define(2, 1, 0, 2, TSA_SPEED_56K), 0u);
    ASSERT_EQ(define(3, 1, 0, 3, TSA_SPEED_48K), 0u);
    EXPECT_EQ(entry(0), 0x0018u);
    EXPECT_EQ(entry(1), 1u << 5);  // UCC5
    EXPECT_EQ(entry(2), 0x0018u);
    EXPECT_EQ(entry(3), 2u << 5);  // UCC6
    EXPECT_EQ(entry(4), 3u << 5);  // 48 kbit/s: a spare bit in front (UCC7)
    EXPECT_EQ(entry(5), 0x0014u);
    EXPECT_EQ(entry(6), 4u << 5);  // and behind (UCC8)
    ASSERT_EQ(enable(1), 0u);
    EXPECT_EQ(plat_si_channel_bits(tsaGetPort(1)->mcc_chan, 0), 7u);
    ASSERT_EQ(enable(3), 0u);
    EXPECT_EQ(plat_si_channel_bits(tsaGetPort(3)->mcc_chan, 1), 6u);
}

// A high-speed link ignores the slot argument and takes the trunk's whole range, here 1 to 31. It
// starts at channel 4 and reserves 34 numbers, so the next port lands on 38.
TEST_F(Tsa, AnE1HighSpeedLinkTakesThirtyFourChannels)
{
    ASSERT_EQ(define(1, 0, 1, 0, 1), 0u);  // channel 2
    ASSERT_EQ(define(2, 1, 0, 0x7FFFFFFF, TSA_SPEED_HSL), 0u);
    TSAPORT *p = tsaGetPort(2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mcc_chan, 4u);
    EXPECT_EQ(p->ext_tdm.min_slot, 1u);
    EXPECT_EQ(p->ext_tdm.max_slot, 31u);
    EXPECT_EQ(p->ext_tdm.stream, 1u);  // trunk 1
    EXPECT_EQ(p->comm_tdm.max_slot - p->comm_tdm.min_slot + 1, 31u);
    ASSERT_EQ(define(3, 0, 1, 5, 1), 0u);
    EXPECT_EQ(tsaGetPort(3)->mcc_chan, 4u + 34u);
    ASSERT_EQ(enable(2), 0u);
    // first slot in bytes, the others in bits through the super-channel table
    EXPECT_EQ(entry(1, true) & ~SIRAM_LAST, 0xA002u | 4u << 5);
    // Transmit and receive differ for the same slot: the transmit entry carries 4 + 4 = 8 in its
    // channel field, the receive entry the port's own channel 4.
    EXPECT_EQ(entry(2, true), 0xA01Cu | (4u + 4u) << 5);
    EXPECT_EQ(entry(2, true, true), 0xA01Cu | 4u << 5);
    EXPECT_EQ(plat_si_channel_bits(4, 0), 31u * 8u);
    EXPECT_EQ(plat_si_channel_bits(4, 1), 31u * 8u);
}

// The areas hold the same pair of entries, so a flip between them changes nothing while no port is
// defined. The second entry differs from the first in its lowest bit only.
TEST_F(Tsa, EnablingWithoutPortsWritesTwoIdleEntries)
{
    UINT32 st = 1;
    in_task([&] { st = hwTsaEnable(); });
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(hwTsaEnabled(), 1u);
    EXPECT_EQ(entry(0), 0x001Cu);
    EXPECT_EQ(entry(1), 0x001Du);
    EXPECT_EQ(entry(0, true), 0x001Cu);
    EXPECT_EQ(entry(1, true), 0x001Du);
}

TEST_F(Tsa, ChannelZeroOnceThenNothing)
{
    // 127 ports of 64 kbit/s use channels 2..254; the last port gets the reserve
    for (UINT32 p = 1; p <= 127; p++)
        ASSERT_EQ(define(p, 0, 1 + 2 * (p / 128), p, 1), 0u) << p;
    // Port p gets channel 2p, so port 127 ends at 254 and forward allocation has nothing left.
    EXPECT_EQ(tsaGetPort(127)->mcc_chan, 254u);
    EXPECT_EQ(define(128, 1, 0, 0x7FFFFFFF, TSA_SPEED_HSL), 0x0E000008u);  // 34 channels: no
    ASSERT_EQ(define(128, 1, 0, 1, 1), 0u);
    EXPECT_EQ(tsaGetPort(128)->mcc_chan, 0u);
    in_task([] { EXPECT_EQ(tsaDeletePort(128), 0u); });
    // The changed speed rules out reuse, and a fresh allocation finds no channel. The refusal
    // leaves the old speed and channel in the row, which is why the 64K definition below can still
    // reclaim them.
    EXPECT_EQ(define(128, 1, 0, 1, TSA_SPEED_56K), 0x0E000008u);
    // its own channels back with the same speed and size
    ASSERT_EQ(define(128, 1, 0, 2, 1), 0u);
    EXPECT_EQ(tsaGetPort(128)->mcc_chan, 0u);
}

TEST_F(Tsa, DeletedPortsTakeBackTheirOwn)
{
    ASSERT_EQ(define(7, 1, 8, 3u << 16 | 6u, TSA_SPEED_HYPER), 0u);
    // Copied by value, because the deleted port's row is filled again in place and a pointer would
    // show the new contents.
    TSAPORT before = *tsaGetPort(7);
    ASSERT_EQ(enable(7), 0u);
    in_task([] { EXPECT_EQ(tsaDeletePort(7), 0u); });
    EXPECT_EQ(tsaGetPort(7), nullptr);
    UINT32 speed = 9;
    EXPECT_EQ(tsaGetSpeed(7, &speed), 0x0E000007u);
    EXPECT_EQ(tsaGetSpeed(8, &speed), 0x0E000007u);
    EXPECT_EQ(speed, 0u);
    EXPECT_EQ(tsaGetSpeed(200, &speed), 0x0E00000Bu);
    // Slots 3..6 and 10..13 are both four long, so the port gets its old channel, entries and QE
    // slots and only the external range moves. Slots 10..14 further down make five and force a new
    // allocation.
    ASSERT_EQ(define(7, 1, 8, 10u << 16 | 13u, TSA_SPEED_HYPER), 0u);
    TSAPORT *again = tsaGetPort(7);
    EXPECT_EQ(again->mcc_chan, before.mcc_chan);
    EXPECT_EQ(again->tsa_index, before.tsa_index);
    EXPECT_EQ(again->comm_tdm.min_slot, before.comm_tdm.min_slot);
    EXPECT_EQ(again->ext_tdm.min_slot, 10u);
    EXPECT_EQ(again->tsa_flags, 0u);
    EXPECT_EQ(tsaGetSpeed(7, &speed), 0u);
    EXPECT_EQ(speed, (UINT32)TSA_SPEED_HYPER);
    in_task([] { EXPECT_EQ(tsaDeletePort(7), 0u); });
    ASSERT_EQ(define(7, 1, 8, 10u << 16 | 14u, TSA_SPEED_HYPER), 0u);  // another size: forward
    EXPECT_GT(tsaGetPort(7)->mcc_chan, before.mcc_chan);
}

TEST_F(Tsa, TheSiUsesTheNewAreaOnlyAfterTheFlip)
{
    ASSERT_EQ(define(1, 0, 1, 0, 1), 0u);
    ASSERT_EQ(enable(1), 0u);
    EXPECT_EQ(plat_si_channel_bits(2, 0), 8u);
    EXPECT_EQ(enable(1), 0u);  // again: nothing changes
    // a port defined after the enable still carries traffic: LAST moves with its entries
    ASSERT_EQ(define(2, 0, 1, 1, 1), 0u);
    int area = plat_si_routes_second();
    // Holding the flip keeps the SI on its present area, so enabling port 2 has to run into the
    // timeout.
    plat_si_hold_flip(1);
    std::atomic<bool> stop{false};
    std::thread clock([&] {  // the flip wait runs on the board's clock
        while (!stop)
            plat_clock_advance(1000000), std::this_thread::sleep_for(std::chrono::microseconds(50));
    });
    UINT32 st = 0;
    in_task([&] { st = tsaEnablePort(2); });
    // The clock thread loops until this flag is set, so it must be set before the join.
    stop = true;
    clock.join();
    EXPECT_EQ(st, 0x0E00000Cu);
    EXPECT_EQ(tsaGetPort(2)->tsa_flags & TSA_FLAG_ENABLED, 0u);
    EXPECT_EQ(plat_si_routes_second(), area);
    EXPECT_EQ(plat_si_channel_bits(4, 0), 0u);  // written, but not in the area in use
    EXPECT_EQ(kfx::log_count("TIMEOUT waiting for SIRAM[0] shadow flip (SICMDRH=0xC0)"), 1);
    plat_si_hold_flip(0);
    // The failed attempt left the port marked disabled, so this call goes to the hardware again
    // instead of returning early.
    ASSERT_EQ(enable(2), 0u);
    EXPECT_EQ(plat_si_channel_bits(4, 0), 8u);
    EXPECT_EQ(plat_si_channel_bits(2, 0), 8u);
    in_task([] { EXPECT_EQ(tsaDisablePort(2), 0u); });
    EXPECT_EQ(plat_si_channel_bits(4, 0), 0u);
    // Disabling a port that is already disabled counts as success.
    in_task([] { EXPECT_EQ(tsaDisablePort(2), 0u); });
}

}  // namespace
