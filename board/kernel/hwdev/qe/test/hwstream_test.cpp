// The TDM stream glue: numbering between external and internal streams and slots, the local
// stream map and information, idle and clear-channel state, frame syncs, pulse shapes and the
// SS7 communication-control record. The framer part is stood in for below.
#include <string.h>

#include <string>
#include <vector>

#include "kfixture.h"
#include "rko/gpmem.h"
#include "rko/hwstream.h"
#include "rko/qe.h"
#include "rko/sysinfo.h"

namespace {

// What the fake callbacks report and what they were asked to do. SetUp assigns a fresh one, so a
// test may change trunks or fsc_status without undoing it.
struct FakeFramer {
    UINT8 trunks = 4;
    UINT8 type[5] = {0, 2, 1, 2, 2};   // trunk 2 is E1, the others T1
    UINT32 fsc_status = 0;
    std::vector<UINT32> fsc;
    std::vector<std::string> idle;
} g_framer;

UINT32 fake_t1e1_carrier_types(UINT8 *types, UINT32 size)
{
    if (size < 20)
        return 0x0E000009;
    memset(types, 0, 20);
    types[0] = g_framer.trunks;
    // Byte 0 holds the trunk count and the carrier types start at byte 4, so trunk 1 lands in
    // types[4] and trunk 4 in types[7]. The bytes between stay zero from the memset.
    for (UINT32 k = 1; k <= 4; k++)
        types[3 + k] = g_framer.type[k];
    return 0;
}

UINT32 fake_t1e1_set_fsc(UINT32 framer_num)
{
    // Recorded before the status is returned, so a call made to fail through fsc_status still
    // shows up in the list.
    g_framer.fsc.push_back(framer_num);
    return g_framer.fsc_status;
}

void fake_framer_idle_on(UINT32 framer_num, UINT32 timeslot)
{
    g_framer.idle.push_back("on " + std::to_string(framer_num) + " " + std::to_string(timeslot));
}

void fake_framer_idle_off(UINT32 framer_num, UINT32 timeslot)
{
    g_framer.idle.push_back("off " + std::to_string(framer_num) + " " + std::to_string(timeslot));
}

// The initialisers are positional and must stay in the field order of HWSTREAM_FRAMER_OPS; idle on
// and idle off have the same signature, so swapping them would still compile.
const HWSTREAM_FRAMER_OPS kFakeFramer = {fake_t1e1_carrier_types, fake_t1e1_set_fsc,
                                         fake_framer_idle_on, fake_framer_idle_off};

class HwstreamTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        // Reset before the callbacks are installed, so that whatever sysi_init asks of the framer
        // sees the default four trunks.
        g_framer = FakeFramer{};
        hwstream_framer_ops_install(&kFakeFramer);
        ASSERT_EQ(sysi_init(), 0u) << kfx::log_dump();
        ss7_qe_comm_forget();
        // Stream 0xFFFFFFFF means the whole map. Idle state outlives a test, so it is swept here:
        // switching idle on ends clear channel, and the last call leaves the slots not idling.
        // These sweeps do not reach the framer callbacks, or the exact list expected in
        // IdleAndClearChannelState would be longer.
        hwstream_idle_off(0xFFFFFFFFu, 0);
        hwstream_idle_on(0xFFFFFFFFu, 0);
        hwstream_idle_off(0xFFFFFFFFu, 0);
    }
    void TearDown() override
    {
        hwstream_framer_ops_install(nullptr);
        kfx::KernelTest::TearDown();
    }
};

// One conversion: the terminus put in, the status returned and the terminus expected afterwards.
// In rows with a non-zero status the wanted stream and slot equal the input, because a refused
// terminus is left untouched.
struct Case {
    UINT32 stream, slot;
    UINT32 status, want_stream, want_slot;
};

TEST_F(HwstreamTest, ExternalToInternal)
{
    // The four trunks are interleaved on internal stream 0, trunk k in lane k - 1. An E1 slot goes
    // to 4 * slot + lane, so trunk 2 slot 1 gives 5. T1 leaves every fourth group empty, giving 4
    // * (slot + slot / 3) + lane: channel 3 of trunk 1 gives 4 * (3 + 1) = 16, and channel 23 of
    // trunk 4 gives 4 * 30 + 3 = 123.
    const Case cases[] = {
        {4, 0, 0x0E000010, 4, 0},     // E1 trunk 2: slot 0 carries nothing
        {4, 1, 0, 0, 5},              // E1 trunk 2, slot 1
        {5, 31, 0, 0, 4 * 31 + 1},
        {0, 3, 0, 0, 16},             // T1 trunk 1, channel 3
        {0, 24, 0x0E000010, 0, 24},   // T1 has 24 channels
        {12, 23, 0, 0, 3 + 4 * (23 + 7)},
        {0, 32, 0x0E000010, 0, 32},
        {72, 127, 0, 2, 127},         // QE streams keep their slot
        {74, 128, 0x0E000010, 74, 128},
        {2, 0, 0x0E000002, 2, 0},     // not in the map
        {96, 0, 0x0E000002, 96, 0},
        {80, 5, 0, 0, 4 * 5 + 4 * (5 / 3)},
    };
    for (const Case &c : cases) {
        // The conversion rewrites the terminus in place, so each row needs its own.
        SWI_TERMINUS t = {1, c.stream, c.slot};
        EXPECT_EQ(hwstream_terminus_2internal(&t), c.status) << c.stream << "/" << c.slot;
        EXPECT_EQ(t.stream, c.want_stream) << c.stream << "/" << c.slot;
        EXPECT_EQ(t.timeslot, c.want_slot) << c.stream << "/" << c.slot;
    }
}

TEST_F(HwstreamTest, ExternalToInternalNeedsTheTrunkAndTheTrunkPath)
{
    // With two trunks reported, stream 8 is still in the map but its trunk 3 does not exist, which
    // gives the same status as an unmapped stream.
    g_framer.trunks = 2;
    SWI_TERMINUS t = {1, 8, 1};   // trunk 3
    EXPECT_EQ(hwstream_terminus_2internal(&t), 0x0E000002u);
    g_framer.trunks = 4;
    // This layout bit makes both directions fail with 0x04000005, even though all four trunks are
    // back.
    sysinfoGet()->layout.pci |= 2;
    EXPECT_EQ(hwstream_terminus_2internal(&t), 0x04000005u);
    SWI_TERMINUS back = {1, 0, 16};
    EXPECT_EQ(hwstream_terminus_2external(&back), 0x04000005u);
}

TEST_F(HwstreamTest, InternalToExternal)
{
    // The lane is slot % 4 and the group slot / 4. Slot 16 is group 4 of lane 0; taking out the
    // one empty T1 group before it gives channel 3. Slot 12 is group 3, an empty one, and returns
    // status 0 with {0, 0} rather than an error.
    const Case cases[] = {
        {0, 16, 0, 0, 3},           // T1 trunk 1, channel 3
        {0, 12, 0, 0, 0},           // an unused T1 group gives {0, 0}
        {0, 5, 0, 4, 1},            // E1 trunk 2, slot 1
        {0, 1, 0, 0, 0},            // E1 slot 0 is not carried
        {0, 128, 0x0E000010, 0, 128},
        {2, 9, 0, 72, 9},
        {3, 100, 0, 74, 100},
        {7, 3, 0, 7, 3},            // left alone
    };
    for (const Case &c : cases) {
        SWI_TERMINUS t = {1, c.stream, c.slot};
        EXPECT_EQ(hwstream_terminus_2external(&t), c.status) << c.stream << "/" << c.slot;
        EXPECT_EQ(t.stream, c.want_stream) << c.stream << "/" << c.slot;
        EXPECT_EQ(t.timeslot, c.want_slot) << c.stream << "/" << c.slot;
    }
    // every T1 and E1 slot comes back where it started
    for (UINT32 stream : {0u, 4u, 8u, 12u}) {
        // Trunks start at external streams 0, 4, 8 and 12, so stream 8 is trunk 3.
        UINT32 k = stream / 4 + 1;
        for (UINT32 slot = 0; slot < 32; slot++) {
            SWI_TERMINUS t = {1, stream, slot};
            // Leaves out the slots that are not carried: slot 0 on E1, 24 to 31 on T1.
            if (hwstream_terminus_2internal(&t) != 0)
                continue;
            ASSERT_EQ(hwstream_terminus_2external(&t), 0u);
            EXPECT_EQ(t.stream, stream) << "trunk " << k << " slot " << slot;
            EXPECT_EQ(t.timeslot, slot) << "trunk " << k << " slot " << slot;
        }
    }
}

TEST_F(HwstreamTest, LocalStreamMap)
{
    const SWIX_LS_MAP *all = hwstream_get_lsmap(0xFFFFFFFFu);
    ASSERT_NE(all, nullptr);
    UINT32 rows = 0;
    // The map has no separate length; a row with external stream SWIX_LS_MAP_END closes it and is
    // not counted.
    while (all[rows].external_stream != SWIX_LS_MAP_END)
        rows++;
    EXPECT_EQ(rows, 16u);
    const SWIX_LS_MAP *qe = hwstream_get_lsmap(0x48);
    ASSERT_NE(qe, nullptr);
    EXPECT_EQ(qe->external_id, SWIX_ID_QE);
    EXPECT_EQ(qe->internal_stream, 2u);
    EXPECT_EQ(hwstream_get_lsmap(2), nullptr);
    EXPECT_EQ(hwstream_get_lsmap(83)->trunk_number, 4u);
    EXPECT_EQ(hwstream_getMaxTS(2), 127u);
    EXPECT_EQ(hwstream_getMaxTS(1), 31u);
    // Plain interleaving without the T1 gaps: 4 * 10 + (3 - 1) = 42, although trunk 3 is T1 here.
    EXPECT_EQ(hwstream_timeslot(3, 10), 42u);
    EXPECT_EQ(hwstream_getcount(), 3u);
}

TEST_F(HwstreamTest, LocalStreamInformation)
{
    SWIX_LOCAL_INFO info;
    hwstream_getinfo(2, &info);
    EXPECT_EQ(info.connection, 0xA1u);
    EXPECT_EQ(info.device_cnt, 1u);
    EXPECT_EQ(info.device[0].ts_cnt, 32u);
    hwstream_getinfo(1, &info);
    EXPECT_EQ(info.connection, 0xB0u);
    ASSERT_EQ(info.device_cnt, 4u);
    // The fourth device is trunk 4: it starts at slot 3 and takes every fourth slot, 3, 7, 11 and
    // so on.
    EXPECT_EQ(info.device[3].netnum, 4u);
    EXPECT_EQ(info.device[3].ts_start, 3u);
    EXPECT_EQ(info.device[3].ts_delta, 4u);
    // An unknown stream still gets a filled-in record: its own number, connection 0xF0 and no
    // devices.
    hwstream_getinfo(5, &info);
    EXPECT_EQ(info.ls_number, 5u);
    EXPECT_EQ(info.connection, 0xF0u);
    EXPECT_EQ(info.device_cnt, 0u);
    sysinfoGet()->layout.pci = 2;
    hwstream_getinfo(0, &info);
    EXPECT_EQ(info.connection, 0xF0u);
}

TEST_F(HwstreamTest, IdleAndClearChannelState)
{
    // The state calls run inside a kernel task, and the checks follow once kfx::run has let it
    // finish.
    kfx::spawn_fn("idle", 10, [] {
        hwstream_clearchan_on(1, 9);
        hwstream_idle_on(1, 10);
        hwstream_idle_on(1, 9);    // idle code ends clear channel
        hwstream_idle_on(2, 9);
        hwstream_idle_on(1, 128);
        hwstream_idle_off(1, 10);
        hwstream_clearchan_on(1, 200);
        hwstream_idling(0, 1);
    });
    kfx::run();
    // The framer number is slot % 4 + 1, so slot 10 goes to framer 3 and slot 9 to framer 2, with
    // the stream's slot number passed on unchanged. The calls with stream 2 or slot 128 are
    // refused before the framer is reached.
    EXPECT_EQ(g_framer.idle, (std::vector<std::string>{"on 3 10", "on 2 9", "off 3 10"}));
    EXPECT_EQ(hwstream_idling(1, 9), 0xFF);
    EXPECT_EQ(hwstream_idling(1, 10), 0);
    EXPECT_EQ(hwstream_clearchan(1, 9), 0);
    EXPECT_EQ(kfx::log_count("invalid local stream (2)", "hwstream_idle_on"), 1);
    EXPECT_EQ(kfx::log_count("invalid timeslot (200)", "hwstream_clearchan_on"), 1);
    EXPECT_EQ(kfx::log_count("invalid local stream (0)", "hwstream_idling"), 1) << kfx::log_dump();
    hwstream_idle_on(0xFFFFFFFFu, 0);
    EXPECT_EQ(hwstream_idling(1, 127), 0xFF);
    hwstream_idle_off(0xFFFFFFFFu, 0);
    EXPECT_EQ(hwstream_idling(1, 127), 0);
}

TEST_F(HwstreamTest, FrameSyncsComeFromOneTrunk)
{
    SYSCLOCK &clk = sysinfoGet()->clock;
    EXPECT_EQ(hwstream_setmainfsc(0), 0x0E000007u);
    EXPECT_EQ(hwstream_setmainfsc(5), 0x0E000007u);
    EXPECT_EQ(hwstream_setmainfsc(2), 0u);
    EXPECT_EQ(clk.main_fsc, 2u);
    EXPECT_EQ(hwstream_setnetreffsc(3), 0u);
    EXPECT_EQ(clk.netref_fsc, 2u);
    EXPECT_EQ(hwstream_setmainfsc(2), 0u);   // already: the framer is not programmed again
    // One entry comes from setmainfsc(2) and one from setnetreffsc(3), which programs trunk 2
    // because the network reference follows the main trunk. The refused trunks 0 and 5 left no
    // entry.
    EXPECT_EQ(g_framer.fsc, (std::vector<UINT32>{2, 2}));
    EXPECT_EQ(hwstream_setmainfsc(4), 0u);
    EXPECT_EQ(clk.netref_fsc, 4u);
    // When the framer refuses, neither clock field may move: both stay at trunk 4 from the call
    // before.
    g_framer.fsc_status = 0x0E000002;
    EXPECT_EQ(hwstream_setmainfsc(1), 0x0E000002u);
    EXPECT_EQ(clk.main_fsc, 4u);
    EXPECT_EQ(clk.netref_fsc, 4u);
}

TEST_F(HwstreamTest, PulseShapes)
{
    struct Row {
        UINT32 trunk, rx, lbo;
        UINT8 want[4];
    };
    // Trunks 3 and 1 expect different bytes for the same rx and lbo, so the shape depends on the
    // trunk as well.
    const Row rows[] = {
        {3, 0, 0, {0x18, 0x17, 0x08, 0x02}}, {1, 0, 0, {0x17, 0x16, 0x08, 0x02}},
        {3, 0, 1, {0x1B, 0x18, 0x0A, 0x03}}, {4, 0, 9, {0x1F, 0x19, 0x19, 0x03}},
        {1, 1, 9, {0x07, 0x08, 0x00, 0x00}}, {2, 1, 2, {0x0C, 0x0C, 0x04, 0x02}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(memcmp(hwt1_pulse_shape(r.trunk, r.rx, r.lbo), r.want, 4), 0)
            << r.trunk << " " << r.rx << " " << r.lbo;
    const UINT8 e1[4] = {0x15, 0x15, 0, 0};
    EXPECT_EQ(memcmp(hwe1_pulse_shape(), e1, 4), 0);
}

TEST_F(HwstreamTest, CommunicationControlRecord)
{
    // Static because the task body is a lambda without captures, which can reach these arrays but
    // not ordinary locals.
    static SS7_QE_COMM_CTL *got[3];
    static void *areas[8];
    EXPECT_EQ(ss7HwQeCommCtlQeV(0, 1), nullptr);   // not made yet
    kfx::spawn_fn("ss7l1", 10, [] {
        // The refused MCC number comes first, to show that it returns null while no record exists.
        got[0] = ss7HwQeCommCtl(1);
        got[1] = ss7HwQeCommCtl(0);
        got[2] = ss7HwQeCommCtl(0);
        // Runs one id past each end of the valid range 1 to 6, so areas[0] and areas[7] must come
        // back null.
        for (UINT32 id = 0; id < 8; id++)
            areas[id] = ss7HwQeCommCtlQeV(0, id);
    });
    kfx::run();
    EXPECT_EQ(got[0], nullptr);
    SS7_QE_COMM_CTL *c = got[1];
    ASSERT_NE(c, nullptr) << kfx::log_dump();
    EXPECT_EQ(got[2], c);
    UINT8 *b = c->bd_area;
    EXPECT_EQ((UINT8 *)c->rxbd, b);
    EXPECT_EQ((UINT8 *)c->txbd, b + 0x8000);
    EXPECT_EQ((UINT8 *)c->tint, b + 0xC000);
    EXPECT_EQ((UINT8 *)c->rint0, b + 0x14000);
    EXPECT_EQ((UINT8 *)c->rint3, b + 0x1C008);
    EXPECT_EQ(c->rxbd_count, 32u);
    EXPECT_EQ(c->txbd_count, 16u);
    EXPECT_EQ(c->tint_count, 8192u);
    EXPECT_EQ(c->rint1_count, 1u);
    EXPECT_EQ(c->cport_count, 128u);
    EXPECT_NE(c->rt_area, nullptr);
    // Reading the last byte as zero shows that the block was cleared over its full size.
    EXPECT_EQ(b[SS7_QE_BD_AREA_BYTES - 1], 0);
    EXPECT_EQ(areas[0], nullptr);
    EXPECT_EQ(areas[1], c->rxbd);
    EXPECT_EQ(areas[2], c->tint);
    EXPECT_EQ(areas[3], c->rint0);
    EXPECT_EQ(areas[6], c->rint3);
    EXPECT_EQ(areas[7], nullptr);
    EXPECT_EQ(ss7HwQeCommCtlQeV(1, 1), nullptr);
    EXPECT_EQ(qzspec_mcc_getInterrupt(0), 36u);
    EXPECT_EQ(ss7HwCportCount(), 128u);
}

}  // namespace
