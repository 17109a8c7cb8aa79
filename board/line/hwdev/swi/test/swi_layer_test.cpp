// The switch layer on a booted board with a recording TSI: the end-point checks, array
// operations stopping at their first failing entry, port definitions and their connections,
// the port query, capabilities and the board-information month.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "linefx.h"
#include "rko/sysinfo.h"
#include "rko/tsa.h"
#include "rko/tsi.h"
#include "swi.h"
#include "swi_task.h"
#include "swiwire.h"

namespace {

using linefx::in_task;

// One connection as the switch layer asked for it, data going from in to out.
struct Conn {
    SWI_TERMINUS in, out;
};
// Connections in the order they were requested. The tests index it to check that order, so one
// that defines several ports clears it between them.
std::vector<Conn> g_made;

bool same(const SWI_TERMINUS &a, const SWI_TERMINUS &b)
{
    return a.bus == b.bus && a.stream == b.stream && a.timeslot == b.timeslot;
}

UINT32 fake_connect(const SWI_TERMINUS *in, const SWI_TERMINUS *out)
{
    // The terminals are copied, so a record stays valid after the caller's own variables are gone.
    g_made.push_back({*in, *out});
    return 0;
}

// Only the connect operation is filled in. A test that needs another operation, or a connect that
// fails, installs its own table.
const SWI_TSI_OPS kRecorder = {fake_connect, nullptr, nullptr, nullptr, nullptr};

class Swi : public linefx::LineTest {
protected:
    // The recorder goes in after the base set-up and starts empty, so a test counts only the
    // connections it causes itself.
    void SetUp() override
    {
        linefx::LineTest::SetUp();
        g_made.clear();
        swi_tsi_install(&kRecorder);
    }
    // Reverse order of SetUp. Tests that install their own table do not take it out again, they
    // rely on this.
    void TearDown() override
    {
        swi_tsi_install(nullptr);
        linefx::LineTest::TearDown();
    }
};

TEST_F(Swi, TerminusTable)
{
    // Each row is a terminal (bus, stream, timeslot), the expected status and the expected
    // translation. On bus 0 the row 31/127 is the highest accepted, while stream 32 and slot 128
    // are the first values refused.
    struct Case {
        SWI_TERMINUS t;
        UINT32 status;
        SWI_TERMINUS raw;
    } cases[] = {
        {{1, 0x80 | 9, 200}, 0, {1, 9, 200}},   // raw: passed on, the TSI checks its range
        {{0, 32, 0}, 0x0E000002, {}},
        {{0, 0, 128}, 0x0E000010, {}},
        {{2, 0, 0}, 0x0E000004, {}},
        {{0, 31, 127}, 0, {0, 31, 127}},
        {{1, 72, 5}, 0, {1, 2, 5}},             // a QE stream to its internal stream
        {{1, 97, 0}, 0x0E000002, {}},
    };
    for (const Case &c : cases) {
        SWI_TERMINUS raw = {};
        EXPECT_EQ(swi_verify_terminus(&c.t, &raw), c.status) << c.t.bus << "/" << c.t.stream;
        // Refused rows leave their expected translation empty, so it is compared only on success.
        if (c.status == 0) {
            EXPECT_TRUE(same(raw, c.raw)) << c.t.stream;
        }
    }
    EXPECT_EQ(kfx::log_count("MVIP stream 32 > 31", "swi_verify_terminus"), 1);
    EXPECT_EQ(kfx::log_count("INVALID_TIMESLOT (128>127)", "swi_verify_terminus"), 1);
    EXPECT_EQ(kfx::log_count("INVALID BUS [2]", "swi_verify_terminus"), 1);
}

TEST_F(Swi, ConnectionStopsAtABadOutput)
{
    // The third output has stream 40, above the limit of 31 on bus 0. The first two connections
    // are made before it is reached and are not undone.
    SWI_TERMINUS in[3] = {{0, 1, 1}, {0, 1, 2}, {0, 1, 3}};
    SWI_TERMINUS out[3] = {{0, 2, 1}, {0, 2, 2}, {0, 40, 3}};
    EXPECT_EQ(swiMakeConnection(0, in, out, 3), 0x0E000002u);
    ASSERT_EQ(g_made.size(), 2u);
    EXPECT_TRUE(same(g_made[1].out, out[1]));
    EXPECT_EQ(kfx::log_count("output bad [result=0x0E000002]", "swiMakeConnection"), 1);
    // With a bad input in the first entry nothing is connected, so the count below is still 2.
    SWI_TERMINUS badin = {3, 0, 0};
    EXPECT_EQ(swiMakeConnection(0, &badin, out, 1), 0x0E000004u);
    EXPECT_EQ(kfx::log_count("input bad [result=0x0E000004]", "swiMakeConnection"), 1);
    EXPECT_EQ(g_made.size(), 2u);
    // framed connections are not supported by the TSI
    EXPECT_EQ(swiMakeFramedConnection(0, in, out, 1), 0x0E00000Fu);
}

// Defines one port through the public call, run in a task, and hands back its status.
UINT32 define(UINT32 port, UINT32 bus, UINT32 stream, UINT32 slot, UINT32 speed)
{
    SWIX_LOCAL_TIMESLOT_CONFIG c = {port, speed, {bus, stream, slot}};
    SWI_LOCALTIMESLOT_ARGS a = {0, 0, SWI_DEV_COMM, SWI_PARM_DEFINE_PORT};
    // Preset to a value that is not success, so a call that never ran cannot pass for one that
    // worked.
    UINT32 st = 0xFFFFFFFFu;
    in_task([&] { st = swiConfigLocalTimeslot(0, &a, &c, sizeof c); });
    return st;
}

TEST_F(Swi, H100PortsReceiveFromThePartnerStream)
{
    // Stream 6 gives port 1 on slot 10, stream 7 gives port 2 on slot 11.
    for (UINT32 stream : {6u, 7u}) {
        g_made.clear();
        // (6 and 7 are one pair to the registry: a slot of each)
        UINT32 port = stream - 5, slot = 4 + stream;
        ASSERT_EQ(define(port, 0, stream, slot, 1), 0u);
        const TSAPORT *p = tsaGetPort(port);
        ASSERT_NE(p, nullptr);
        // The port's own side is on bus 1, at the stream and first slot the registry chose. The
        // recorder sees translated terminals, so this one is translated before it is compared.
        SWI_TERMINUS comm = {1, p->comm_tdm.stream, p->comm_tdm.min_slot};
        SWI_TERMINUS raw;
        ASSERT_EQ(swi_verify_terminus(&comm, &raw), 0u);
        ASSERT_EQ(g_made.size(), 2u) << stream;
        EXPECT_TRUE(same(g_made[0].in, raw));
        EXPECT_TRUE(same(g_made[0].out, SWI_TERMINUS{0, stream, slot}));
        // The lowest bit picks the partner: 6 ^ 1 is 7 and 7 ^ 1 is 6.
        EXPECT_TRUE(same(g_made[1].in, SWI_TERMINUS{0, stream ^ 1, slot}));
        EXPECT_TRUE(same(g_made[1].out, raw));
    }
}

TEST_F(Swi, HyperchannelStartsAtItsFirstSlot)
{
    // A slot range carries its first slot in the upper half and its last in the lower. Slots 3 to
    // 5 are three slots with two connections each, so six are expected.
    ASSERT_EQ(define(1, 0, 4, SWI_SLOT_RANGE | 3u << 16 | 5u, 5), 0u);
    ASSERT_EQ(g_made.size(), 6u);
    for (UINT32 i = 0; i < 3; i++) {
        // Even entries are the transmit side and odd ones the receive side, which listens on
        // stream 5, the partner of 4.
        EXPECT_TRUE(same(g_made[2 * i].out, SWI_TERMINUS{0, 4, 3 + i}));
        EXPECT_TRUE(same(g_made[2 * i + 1].in, SWI_TERMINUS{0, 5, 3 + i}));
    }
}

UINT32 fail_second(const SWI_TERMINUS *, const SWI_TERMINUS *)
{
    // The record is added before the size is tested, so the first call succeeds and the second,
    // the receive side of a port, fails.
    return g_made.emplace_back(), g_made.size() == 2 ? 0x0E000007u : 0u;
}

TEST_F(Swi, APortWhoseConnectionsFailIsDeleted)
{
    // Static because the table is still installed when the test body ends, until TearDown takes it
    // out.
    static const SWI_TSI_OPS failing = {fail_second, nullptr, nullptr, nullptr, nullptr};
    swi_tsi_install(&failing);
    EXPECT_EQ(define(1, 0, 6, 10, 1), 0x0E000007u);
    const TSAPORT *p = tsaGetPort(1);
    EXPECT_TRUE(p == nullptr || p->ts_type == TSA_AVAILABLE);
    EXPECT_EQ(kfx::log_count("swiMakeConnection returned 0x0E000007", "swi_define_port"), 1);
    // Slot 128 is one past the limit. The log shows that this refusal comes from the port
    // definition and not from a connection.
    EXPECT_EQ(define(1, 0, 6, 128, 1), 0x0E000010u);
    EXPECT_EQ(kfx::log_count("tsaDefinePort returned 0x0E000010", "swi_define_port"), 1);
}

TEST_F(Swi, PortQuery)
{
    ASSERT_EQ(define(33, 0, 6, 10, 1), 0u);
    // The filler makes it visible whether a row was written: the undefined second row must read 0,
    // not 0xEE bytes.
    std::vector<UINT8> buf(1536, 0xEE);
    // The one accepted case stands last, so the buffer holds its answer when the rows are copied
    // out. Size 896 is the smallest accepted, 895 is refused.
    struct Case {
        UINT32 localstream, size, status;
    } cases[] = {{5, 1536, 0x0E00000B}, {0, 1536, 0x0E00000B}, {2, 895, 0x0E00000B}, {2, 896, 0}};
    for (const Case &c : cases) {
        SWI_LOCALSTREAM_ARGS a = {c.localstream, SWI_DEV_COMM, SWI_PARM_PORT_QUERY};
        EXPECT_EQ(swiGetLocalStreamInfo(0, &a, buf.data(), c.size), c.status) << c.localstream;
    }
    SWIX_COMM_PORT rows[2];
    memcpy(rows, buf.data(), sizeof rows);
    EXPECT_EQ(rows[0].speed, 1u);   // port 33
    EXPECT_EQ(rows[0].outterm.stream, 6u);
    EXPECT_EQ(rows[0].outterm.timeslot, 10u);
    EXPECT_EQ(rows[0].interm.bus, 1u);
    EXPECT_EQ(rows[1].speed, 0u);
    SWI_LOCALSTREAM_ARGS other = {1, SWI_DEV_COMM, 199};
    EXPECT_EQ(swiGetLocalStreamInfo(0, &other, buf.data(), 1536), 0x0E00000Bu);
}

TEST_F(Swi, SwitchCapsCounts)
{
    SWI_SWITCHCAPS_ARGS a;
    // Every descriptor starts as 7, which shows afterwards which ones the call wrote.
    std::vector<SWI_LOCALDEV_DESC> d(200, SWI_LOCALDEV_DESC{7, 7});
    EXPECT_EQ(swiGetSwitchCaps(0, &a, d.data(), 0), 0u);
    EXPECT_EQ(a.numlocalstreams, 96u);
    EXPECT_EQ(a.domain, 0xFFFFu);
    EXPECT_EQ(a.routing, 0x1FFu);
    EXPECT_EQ(d[0].deviceid, 7u);   // count 0: only the fixed fields
    EXPECT_EQ(swiGetSwitchCaps(0, &a, d.data(), 200), 0u);
    EXPECT_EQ(d[0].deviceid, SWIX_ID_TRUNK);
    EXPECT_EQ(d[0].timeslots, 32u);
    EXPECT_EQ(d[72].deviceid, SWIX_ID_QE);
    EXPECT_EQ(d[2].deviceid, SWI_DEV_NONE);
    EXPECT_EQ(d[2].timeslots, 0u);
    EXPECT_EQ(d[95].deviceid, SWI_DEV_NONE);
    EXPECT_EQ(d[96].deviceid, 7u);  // 96 descriptors at most
}

// Terminals passed to the disable operation. SetUp does not clear this list, so the test does so
// before each run.
std::vector<SWI_TERMINUS> g_disabled;
UINT32 refuse_ch5(const SWI_TERMINUS *out)
{
    g_disabled.push_back(*out);
    // The sixth call since the last clear is refused, the others succeed.
    return g_disabled.size() == 6 ? 0x0E000016u : 0u;
}

TEST_F(Swi, ConditioningAllChannelsStopsAtTheFirstRefusal)
{
    linefx::set_trunks({1, 0});   // trunk 1 E1, trunk 2 T1
    static const SWI_TSI_OPS rec = {nullptr, refuse_ch5, nullptr, nullptr, nullptr};
    swi_tsi_install(&rec);
    // A first byte of 255 means every channel, any other value used here names one channel.
    UINT8 all[4] = {255, 0, 0, 0};
    SWI_LOCALTIMESLOT_ARGS a = {0, 255, SWI_DEV_TRUNK, SWI_PARM_CH_COND};
    UINT32 st = 0;
    g_disabled.clear();
    in_task([&] { st = swiConfigLocalTimeslot(0, &a, all, 4); });
    // an E1 trunk's channel 0 carries its framing: the switch refuses it before the TSI
    EXPECT_EQ(st, 0x0E000010u);
    EXPECT_TRUE(g_disabled.empty());
    g_disabled.clear();
    in_task([&] { st = swi_ch_cond(2, all, 4); });   // a T1 trunk: the TSI refuses the 6th
    EXPECT_EQ(st, 0x0E000016u);
    EXPECT_EQ(g_disabled.size(), 6u);
    g_disabled.clear();
    UINT8 one[4] = {7, 0, 0, 0};
    in_task([&] { st = swi_ch_cond(1, one, 4); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(g_disabled.size(), 1u);
    // A second byte of 2 is refused as a bad parameter, and below a length of 3 as too short.
    UINT8 bad[4] = {3, 2, 0, 0};
    EXPECT_EQ(swi_ch_cond(1, bad, 4), 0x0E00000Bu);
    EXPECT_EQ(swi_ch_cond(1, all, 3), 0x0E000009u);
}

TEST_F(Swi, APortDefinedFromChannel3)
{
    // msgfunc 21, device 161, parameter 198: port 1 on trunk 1, slot 1, 64 kbit/s
    linefx::set_trunks({1, 1});
    // The request is laid out as a 20-byte header, 16 bytes of arguments and 20 bytes of port
    // configuration, 56 in all. The reply comes back in the same buffer, which may hold 2040
    // bytes.
    std::vector<UINT8> m(2040, 0);
    swiwire::Hdr h;
    h.msgfunc = 21, h.msgtype = 1, h.msgkey = 5, h.msgcount = 20;
    swiwire::LocalTimeslot a;
    a.deviceid = 161, a.parameterid = 198;
    swiwire::PortConfig p;
    p.port_num = 1, p.speed = 1, p.outterm = {1, 0, 1};
    swiwire::Encode(h, m.data(), 20);
    swiwire::Encode(a, m.data() + 20, 16);
    swiwire::Encode(p, m.data() + 36, 20);
    UINT32 n = 0;
    in_task([&] { n = swi_api_serve(m.data(), 56, 2040); });
    // The reply is a header alone, so its response code is the whole result.
    ASSERT_EQ(n, 20u);
    swiwire::Decode(m.data(), 20, &h);
    EXPECT_EQ(h.rspcode, 0u);
    const TSAPORT *row = tsaGetPort(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ts_type, static_cast<UINT32>(TSA_TRUNK));
    ASSERT_EQ(g_made.size(), 2u);   // transmit and receive
    // The recorder holds translated terminals, so the trunk's is translated too. It is the output
    // of the first connection and the input of the second.
    SWI_TERMINUS line = {1, 0, 1}, raw;
    ASSERT_EQ(swi_verify_terminus(&line, &raw), 0u);
    EXPECT_TRUE(same(g_made[0].out, raw));
    EXPECT_TRUE(same(g_made[1].in, raw));
}

TEST_F(Swi, BoardInfo)
{
    SWI_BOARDINFO_ARGS b;
    // One byte less than the structure's 280 is refused.
    EXPECT_EQ(swiGetBoardInfo(0, &b, 279), 0x0E000009u);
    ASSERT_EQ(swiGetBoardInfo(0, &b, sizeof b), 0u);
    EXPECT_EQ(b.size, 280u);
    EXPECT_STREQ(b.vendor, "Quenford Inc");
    EXPECT_EQ(b.base_port_address, 0u);
    EEPROM_BOARD_STD saved = qzk9_eeprom.plvStandard;
    qzk9_eeprom.plvStandard.MFGYear[0] = 0xE6;   // 2022, its two bytes swapped
    qzk9_eeprom.plvStandard.MFGYear[1] = 0x07;
    // Only the month follows from the week, the day is always 01. Week 60, past the end of the
    // year, still gives December.
    struct Case {
        UINT8 week;
        const char *date;
    } cases[] = {{0, "2022/01/01"}, {52, "2022/12/01"}, {60, "2022/12/01"}, {26, "2022/07/01"}};
    for (const Case &c : cases) {
        qzk9_eeprom.plvStandard.MFGWeek = c.week;
        ASSERT_EQ(swiGetBoardInfo(0, &b, sizeof b), 0u);
        EXPECT_STREQ(b.date, c.date) << unsigned(c.week);
    }
    qzk9_eeprom.plvStandard = saved;
}

// The conversion is plain arithmetic and needs no booted board, hence no fixture.
TEST(SwiBoardInfo, WeekToMonth)
{
    EXPECT_EQ(swi_week_month(0), 1u);
    EXPECT_EQ(swi_week_month(1), 1u);
    EXPECT_EQ(swi_week_month(52), 12u);
    EXPECT_EQ(swi_week_month(60), 12u);
    EXPECT_EQ(swi_week_month(26), 7u);
}

} // namespace
