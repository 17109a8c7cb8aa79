// The framer model driven through its registers: two framers of the board cabled to each other
// over a real trunk cable, their line state, alignment, faults, and the channel content that test
// sources at both system sides exchange.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/fault.h"
#include "plat/framer_model.h"
#include "plat/lines.h"
#include "plat/usock.h"
#include "plat/models.h"
#include "plat/regmap/addrmap.h"
#include "plat/regmap/peb22554.h"

namespace {

void wr(unsigned framer, uint8_t off, uint8_t v)
{
    plat_reg_write8(QZ_ADDR_FRAMER + PEB_FRAMER_WINDOW * framer + off, v);
}

uint8_t rd(unsigned framer, uint8_t off)
{
    return plat_reg_read8(QZ_ADDR_FRAMER + PEB_FRAMER_WINDOW * framer + off);
}

// Polls on the host's clock, since line changes cross a real socket and arrive some time after the
// register write. The predicate may run many times, so one that reads a clear-on-read register can
// consume the event it waits for.
bool eventually(const std::function<bool()> &pred, int ms = 3000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One delivery to a system side. With unit set, data is a whole unit carried on all the slots
// together; otherwise it holds one byte per set bit of slots, lowest slot first.
struct Received {
    unsigned framer;
    bool unit;
    uint32_t slots;
    std::vector<uint8_t> data;
};

// Records what the framers deliver. The callbacks copy the data and take the lock, because
// deliveries may come while the test's own thread is searching the list.
struct Sink {
    std::mutex mu;
    std::vector<Received> got;
    static void unit(void *o, unsigned f, uint32_t slots, const uint8_t *u, size_t len, uint16_t)
    {
        Sink *s = (Sink *)o;
        std::lock_guard<std::mutex> l(s->mu);
        s->got.push_back(Received{f, true, slots, std::vector<uint8_t>(u, u + len)});
    }
    static void bytes(void *o, unsigned f, uint32_t slots, const uint8_t *b, size_t n)
    {
        Sink *s = (Sink *)o;
        std::lock_guard<std::mutex> l(s->mu);
        s->got.push_back(Received{f, false, slots, std::vector<uint8_t>(b, b + n)});
    }
    // Looks for an exact match among all deliveries so far, so an old one also satisfies it. A
    // test that waits for a repeat has to clear the list first.
    bool has(unsigned framer, bool unit, uint32_t slots, const std::vector<uint8_t> &data)
    {
        std::lock_guard<std::mutex> l(mu);
        for (const Received &r : got)
            if (r.framer == framer && r.unit == unit && r.slots == slots && r.data == data)
                return true;
        return false;
    }
};
const PLAT_FRAMER_SYS_OPS kSinkOps = {Sink::unit, Sink::bytes};

class FramerModel : public ::testing::Test {
protected:
    std::string dir;
    Sink sink;
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char t[] = "/tmp/framer-model-XXXXXX";
        dir = mkdtemp(t);
        plat_clock_use_virtual(0);
        plat_cpu_reset();
        PLAT_BOARD_CFG cfg;
        // Both ends name the same socket path in opposite roles, which cables trunk 0 to trunk 1
        // of the same board.
        cfg.cables.push_back(PLAT_CABLE_CFG{0, true, dir + "/cable"});
        cfg.cables.push_back(PLAT_CABLE_CFG{1, false, dir + "/cable"});
        ASSERT_EQ(plat_models_create(cfg), 0);
        ASSERT_EQ(plat_lines_start(&cfg), 0);
        plat_framer_set_system(&kSinkOps, &sink);
        // Without this wait a test could start on a cable that is still down and take its loss of
        // signal for a result.
        ASSERT_TRUE(eventually([] { return plat_cable_up(plat_trunk_cable(0)) && plat_cable_up(plat_trunk_cable(1)); }));
    }
    void TearDown() override
    {
        // The sink is detached first because the framers hold a pointer to this fixture's member;
        // the lines stop before the models they deliver to are destroyed.
        plat_framer_set_system(nullptr, nullptr);
        plat_lines_stop();
        plat_models_destroy();
        plat_dev_clear();
        (void)!system(("rm -rf " + dir).c_str());
    }
    // The registers that decide what a framer sends and expects.
    void e1(unsigned f, bool crc4)
    {
        // CRC4 takes bits in both FMR1 and FMR2, so the two are always written together; a call
        // with crc4 false also undoes an earlier call with true.
        wr(f, PEB_FMR1, crc4 ? 0x48 : 0x00);
        wr(f, PEB_FMR2, crc4 ? 0x80 : 0x00);
        wr(f, PEB_FMR0, 0xF0);
        wr(f, PEB_MODE, 0xE0);
        wr(f, PEB_XPM2, 0x00);
        wr(f, PEB_GCR, 0x40);
    }
    void t1(unsigned f, uint8_t fm)
    {
        wr(f, PEB_FMR1, 0x30);
        wr(f, PEB_FMR4, fm);
        wr(f, PEB_FMR0, 0xF0);
        wr(f, PEB_MODE, 0xE0);
        wr(f, PEB_XPM2, 0x00);
        wr(f, PEB_GCR, 0x40);
    }
    static bool frs0_is(unsigned f, uint8_t v)
    {
        // Compares the whole register, so an unexpected extra alarm fails the test as surely as a
        // missing one.
        return eventually([&] { return rd(f, PEB_FRS0) == v; });
    }
};

TEST_F(FramerModel, AlignmentFollowsTheFarFramersConfiguration)
{
    EXPECT_EQ(rd(0, PEB_FRS0), PEB_FRS0_LOS | PEB_FRS0_LFA);  // the far end sends nothing yet
    e1(0, true);
    e1(1, true);
    EXPECT_TRUE(frs0_is(0, 0x00)) << (int)rd(0, PEB_FRS0);
    EXPECT_TRUE(frs0_is(1, 0x00));
    e1(1, false);  // plain FAS towards a CRC4 receiver: no multiframe
    EXPECT_TRUE(frs0_is(0, PEB_FRS0_LMFA)) << (int)rd(0, PEB_FRS0);
    t1(1, 2);  // a T1 line on an E1 receiver: no frame
    EXPECT_TRUE(frs0_is(0, PEB_FRS0_LFA));
    t1(0, 2);
    EXPECT_TRUE(frs0_is(0, 0x00));
    EXPECT_TRUE(frs0_is(1, 0x00));
    // The low bits repeat the 2 that t1() wrote, so the framing stays as it was and only the
    // remote alarm is added.
    wr(0, PEB_FMR4, 0x20 | 2);  // remote alarm from 0
    EXPECT_TRUE(frs0_is(1, PEB_FRS0_RRA));
    wr(0, PEB_FMR1, 0x30 | PEB_FMR1_XAIS);
    // Framer 0 still has its remote alarm bit set, yet RRA is gone: the all-ones signal has no
    // frame to carry it. In the same way the power-down below hides the AIS.
    EXPECT_TRUE(frs0_is(1, PEB_FRS0_AIS | PEB_FRS0_LFA));
    wr(0, PEB_GCR, 0x41);  // powered down: loss of signal
    EXPECT_TRUE(frs0_is(1, PEB_FRS0_LOS | PEB_FRS0_LFA));
    // every change left its events, shown where unmasked, and cleared by reading
    wr(1, PEB_IMR(2), 0x00);
    // The summaries are read before ISR2, whose reading clears the event. Bit 2 of GIS (0x04)
    // points to ISR2, and bit 1 of CIS (0x02) to framer 1, even when read through framer 0's
    // window.
    EXPECT_NE(rd(1, PEB_GIS) & 0x04, 0);
    EXPECT_EQ(rd(0, PEB_CIS) & 0x02, 0x02);
    EXPECT_NE(rd(1, PEB_ISR(2)) & PEB_ISR2_LOS, 0);
    EXPECT_EQ(rd(1, PEB_ISR(2)), 0);
}

TEST_F(FramerModel, FaultsAndUnplugComeThroughTheFaultSocket)
{
    e1(0, false);
    e1(1, false);
    ASSERT_TRUE(frs0_is(1, 0x00));
    char reply[256];
    plat_fault_command("framer 1 ais on", reply, sizeof reply);
    EXPECT_STREQ(reply, "ok");
    EXPECT_TRUE(frs0_is(1, PEB_FRS0_AIS | PEB_FRS0_LFA));
    plat_fault_command("framer 1 ais off", reply, sizeof reply);
    plat_fault_command("framer 1 crc 5", reply, sizeof reply);
    EXPECT_STREQ(reply, "ok");
    // DEC is written before the error counter is read. The count spans two bytes, low first, so 5
    // errors read as 5 and then 0.
    wr(1, PEB_DEC, 0x3F);
    EXPECT_EQ(rd(1, PEB_CEC1), 5);
    EXPECT_EQ(rd(1, PEB_CEC1 + 1), 0);
    plat_fault_command("framer 1 crc x", reply, sizeof reply);
    EXPECT_NE(strstr(reply, "error"), nullptr) << reply;
    plat_cable_unplug(plat_trunk_cable(0), 1);
    EXPECT_TRUE(frs0_is(1, PEB_FRS0_LOS | PEB_FRS0_LFA));
    plat_cable_unplug(plat_trunk_cable(0), 0);
    EXPECT_TRUE(frs0_is(1, 0x00));
    // a line loopback activation code from 0: detected by 1, with its interrupt
    wr(1, PEB_IMR(1), 0x7F);
    // The code sent through FMR3 shows up in the far framer's RSP: 0x10 here gives 0x08 there,
    // 0x20 gives 0x10, and 0x00 clears both bits.
    wr(0, PEB_FMR3, 0x10);
    EXPECT_TRUE(eventually([] { return (rd(1, PEB_RSP) & 0x18) == 0x08; }));
    EXPECT_EQ(rd(1, PEB_ISR(1)) & 0x80, 0x80);
    wr(0, PEB_FMR3, 0x20);
    EXPECT_TRUE(eventually([] { return (rd(1, PEB_RSP) & 0x18) == 0x10; }));
    wr(0, PEB_FMR3, 0x00);
    EXPECT_TRUE(eventually([] { return (rd(1, PEB_RSP) & 0x18) == 0; }));
    // a stuck command register
    wr(1, PEB_CMDR, 0x50);
    // Nothing is written between these two reads: the first still shows the command executing and
    // the second shows it done, so a driver that polls sees the busy state once.
    EXPECT_EQ(rd(1, PEB_SIS) & PEB_SIS_CEC, PEB_SIS_CEC);
    EXPECT_EQ(rd(1, PEB_SIS) & PEB_SIS_CEC, 0);
}

TEST_F(FramerModel, SystemSidesExchangeUnitsAndIdleBytesOnE1)
{
    e1(0, true);
    e1(1, true);
    ASSERT_TRUE(frs0_is(0, 0x00));
    ASSERT_TRUE(frs0_is(1, 0x00));
    const std::vector<uint8_t> fisu = {0x80, 0x80, 0x00};
    EXPECT_EQ(plat_framer_send_unit(0, 1u << 1, fisu.data(), fisu.size(), 0), 0);
    EXPECT_TRUE(eventually([&] { return sink.has(1, true, 1u << 1, fisu); }));
    const std::vector<uint8_t> msu = {1, 2, 3, 4, 5};
    // 0x1E is slots 1 to 4: a unit on several slots arrives once, whole, with the same mask.
    EXPECT_EQ(plat_framer_send_unit(1, 0x0000001Eu, msu.data(), msu.size(), 0), 0);
    EXPECT_TRUE(eventually([&] { return sink.has(0, true, 0x1E, msu); }));
    // idle code on time slot 5 of framer 0: the far system side sees it there
    wr(0, PEB_IDLE, 0xD5);
    // The idle channel bits run from the top, opposite to the slot masks: slot 5 is 0x80 >> 5 =
    // 0x04 in the first register.
    wr(0, PEB_ICB(0), 0x04);
    EXPECT_TRUE(eventually([&] { return sink.has(1, false, 1u << 5, {0xD5}); }));
    // a cable that comes again hears the slots' state again
    {
        // The idle byte was already delivered once, so it must be forgotten before its repeat can
        // be tested. The inner block releases the lock again, or the callbacks would wait on it.
        std::lock_guard<std::mutex> g(sink.mu);
        sink.got.clear();
    }
    plat_cable_unplug(plat_trunk_cable(0), 1);
    // Loss must be seen before the cable returns, so that the far end really goes down and comes
    // up.
    ASSERT_TRUE(frs0_is(1, PEB_FRS0_LOS | PEB_FRS0_LFA));
    plat_cable_unplug(plat_trunk_cable(0), 0);
    EXPECT_TRUE(eventually([&] { return sink.has(1, false, 1u << 5, {0xD5}); }));
    const uint8_t bytes[2] = {0x11, 0x22};
    EXPECT_EQ(plat_framer_send_bytes(0, (1u << 5) | (1u << 6), bytes, 2), 0);
    // Slot 5 still has its idle code, which replaces the 0x11 sent there; slot 6 carries its 0x22.
    EXPECT_TRUE(eventually([&] { return sink.has(1, false, (1u << 5) | (1u << 6), {0xD5, 0x22}); }));
    // a receiver without alignment hears nothing
    wr(1, PEB_GCR, 0x41);
    EXPECT_TRUE(frs0_is(0, PEB_FRS0_LOS | PEB_FRS0_LFA));
    EXPECT_EQ(plat_framer_send_unit(1, 2, fisu.data(), fisu.size(), 0), -1);
}

TEST_F(FramerModel, T1ChannelsSkipSlotsThreeModuloFour)
{
    t1(0, 2);
    t1(1, 2);
    ASSERT_TRUE(frs0_is(0, 0x00));
    ASSERT_TRUE(frs0_is(1, 0x00));
    const std::vector<uint8_t> unit = {0x81, 0x82, 0x03, 0x10};
    // slots 0-3: channels 1-3; slot 3 carries none
    EXPECT_EQ(plat_framer_send_unit(0, 0x0F, unit.data(), unit.size(), 0), 0);
    // Slot 3 has no channel and drops out of the mask: 0x0F becomes 0x07, while the unit itself
    // stays whole.
    EXPECT_TRUE(eventually([&] { return sink.has(1, true, 0x07, unit); }));
    // slots 28-31: channels 22-24
    EXPECT_EQ(plat_framer_send_unit(1, 0xF0000000u, unit.data(), unit.size(), 0), 0);
    EXPECT_TRUE(eventually([&] { return sink.has(0, true, 0x70000000u, unit); }));
    // 7 modulo 4 is 3, so no channel is left to carry the unit and the send is refused.
    EXPECT_EQ(plat_framer_send_unit(0, 1u << 7, unit.data(), unit.size(), 0), -1);
    const uint8_t bytes[3] = {0xA1, 0xA2, 0xA3};
    EXPECT_EQ(plat_framer_send_bytes(0, (1u << 6) | (1u << 7) | (1u << 8), bytes, 3), 0);
    // Bytes belong to slots by position, so slot 7 takes 0xA2 away with it and slot 8 still gets
    // 0xA3.
    EXPECT_TRUE(eventually([&] { return sink.has(1, false, (1u << 6) | (1u << 8), {0xA1, 0xA3}); }));
}

// An external HDLC port on a trunk without a cable: its stack is the far end of the channel's
// slots, units cross between it and the framer's system side.
TEST(FramerModelPort, AnExternalStackIsTheFarEndOfItsSlots)
{
    char t[] = "/tmp/framer-port-XXXXXX";
    std::string dir = mkdtemp(t);
    plat_clock_use_virtual(0);
    plat_cpu_reset();
    PLAT_BOARD_CFG cfg;
    cfg.ports.push_back(PLAT_PORT_CFG{2, 1u << 1, dir + "/port"});
    ASSERT_EQ(plat_models_create(cfg), 0);
    ASSERT_EQ(plat_lines_start(&cfg), 0);
    // This sink lives on the test's stack, so it has to be detached below before the function
    // ends.
    Sink sink;
    plat_framer_set_system(&kSinkOps, &sink);
    wr(2, PEB_FMR1, 0x00);
    wr(2, PEB_FMR0, 0xF0);
    wr(2, PEB_MODE, 0xE0);
    wr(2, PEB_XPM2, 0x00);
    wr(2, PEB_GCR, 0x40);
    EXPECT_EQ(rd(2, PEB_FRS0) & PEB_FRS0_LOS, PEB_FRS0_LOS);  // no stack yet
    int fd = plat_usock_connect((dir + "/port").c_str());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(eventually([] { return rd(2, PEB_FRS0) == 0; })) << (int)rd(2, PEB_FRS0);
    const uint8_t unit[5] = {0x80, 0x80, 0x00, 0xAA, 0xBB};  // a FISU and its FCS placeholders
    ASSERT_EQ(send(fd, unit, sizeof unit, 0), (ssize_t)sizeof unit);
    // The port strips the last two bytes, the FCS, of what the stack sends: 5 bytes arrive as 3.
    EXPECT_TRUE(eventually([&] { return sink.has(2, true, 1u << 1, {0x80, 0x80, 0x00}); }));
    const uint8_t back[3] = {0x81, 0x81, 0x00};
    EXPECT_EQ(plat_framer_send_unit(2, 1u << 1, back, 3, 0), 0);
    uint8_t got[16];
    // Outward the port adds two bytes, so the 3-byte unit is received as 5. Only the first 3 are
    // compared; the buffer is larger than 5 so that a longer message would show.
    EXPECT_EQ(recv(fd, got, sizeof got, 0), 5);
    EXPECT_EQ(memcmp(got, back, 3), 0);
    close(fd);
    // The stack stands in for the line's far end, so closing its socket is a loss of signal.
    EXPECT_TRUE(eventually([] { return (rd(2, PEB_FRS0) & PEB_FRS0_LOS) != 0; }));
    plat_framer_set_system(nullptr, nullptr);
    plat_lines_stop();
    plat_models_destroy();
    plat_dev_clear();
    (void)!system(("rm -rf " + dir).c_str());
}

}  // namespace
