// The console set "t1e1": commands through the switch layer's entry point (a recording stand-in
// here), the option records, and the displays live and on a snapshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kcmdtest.h"
#include "plat/framer_model.h"
#include "rko/framer.h"
#include "rko/hwstream.h"
#include "rko/t1e1_swi.h"
#include "../t1e1_opts.h"
#include "t1e1_fixture.h"

namespace {

using kcmdtest::Lines;

// One call as the entry point received it. The record is copied into rec, so a test can still look
// at its bytes after the console command has returned and its own buffer is gone.
struct Sent {
    UINT32 stream, device, param;
    std::vector<UINT8> rec;
};
// The list is a function-local static, built on first use and shared by the whole program. It
// outlives a single test, so sets() has to empty it.
std::vector<Sent> &sent()
{
    static std::vector<Sent> s;
    return s;
}
// A non-zero value is returned by config_local_stream once the call has been recorded and before
// the trunk layer is reached, so a forced failure still counts as one sent record.
UINT32 g_result = 0;
bool g_apply = true;  // pass configurations and commands on to the trunk layer

// The order here matters to the tests: record first, then the forced result, then the g_apply
// gate, and only then the trunk layer. Whatever non-zero status the trunk layer gives is folded
// into 202, so its own codes do not reach the console through this path.
UINT32 config_local_stream(UINT32 stream, UINT32 device, UINT32 param, const void *value,
                           UINT32 size)
{
    const UINT8 *p = static_cast<const UINT8 *>(value);
    sent().push_back(Sent{stream, device, param, std::vector<UINT8>(p, p + size)});
    if (g_result != 0)
        return g_result;
    if (!g_apply)
        return 0;
    // Four streams belong to one trunk and trunks count from 1: stream 0 is trunk 1, and stream 8
    // is 8 / 4 + 1 = trunk 3.
    UINT32 trunk = stream / 4 + 1;
    // Only the configuration parameter is told apart; any other value is handed on as a command.
    UINT32 st = param == T1E1_SWI_PARAM_CONFIG ? t1e1_config(trunk, device, value, size)
                                               : t1e1_cmd(trunk, device, value, size);
    return st == 0 ? 0 : 202;
}
// It has static storage, so the pointer given to t1e1_swi_install stays good until TearDown
// installs a null one.
const T1E1_SWI_OPS kSwi = {config_local_stream};

// Console fixture with one framer chip brought up, "$framer" running and the recording entry point
// in place. The hooks and globals it sets are process-wide, which is why each test sets them
// afresh in sets() and gives the hooks back in TearDown.
class T1E1Set : public kcmdtest::ConsoleTest {
protected:
    void sets() override
    {
        // These globals keep their values from one test to the next: a g_result or g_apply left
        // changed by an earlier test would alter what commands do here.
        sent().clear();
        g_result = 0;
        g_apply = true;
        // The context pointer is dropped before t1e1_init, so bring-up does not start from the one
        // an earlier test left.
        rkot1e1 = nullptr;
        t1e1_swi_install(&kSwi);
        // This has to be in place ahead of t1e1_init. The virtual clock moves by 0.2 ms a poll
        // through this hook, and a busy wait on SIS during bring-up would otherwise see no time
        // pass.
        plat_framer_set_sis_hook(t1e1test::advance_on_sis);
        ASSERT_EQ(sysi_init(), 0u) << kfx::log_dump();
        // Takes all 32 time slots of the first argument's mask out of idle, so trunks configured
        // later start from a known idle state.
        hwstream_idle_off(0xFFFFFFFFu, 0);
        RKOCOMP comp;
        memset(&comp, 0, sizeof comp);
        comp.address = QZ_ADDR_FRAMER;
        ASSERT_EQ(t1e1_init(&comp), 0u) << kfx::log_dump();
    }
    void board() override { kfx::spawn("$framer", tsk_framer, FRTASK_PRIORITY); }
    void TearDown() override
    {
        // The entry point and the hook are taken out first. The context pointer is cleared after
        // the base teardown, so a task that still runs until then finds its context.
        t1e1_swi_install(nullptr);
        plat_framer_set_sis_hook(nullptr);
        kcmdtest::ConsoleTest::TearDown();
        rkot1e1 = nullptr;
    }
    static UINT32 fr_mode(UINT32 n) { return t1e1_framer(n)->mode; }
    static QzT1E1ConfigEx *t1e1_stored_opts_e1() { return t1e1_stored_opts(T1E1_OPTS_E1); }
};

// The E1 defaults as the console prints them, a leading ! marking an option that is off. Both
// e1opt and frcfg 1 are compared with this block, so a changed default or column width shows up in
// both places.
const Lines kE1Opts = {
    "BIT OPTIONS:",
    "  !exze     alm       !sa6sy    extiw     axra      !crci     !xcrci    !dcoxc  ",
    "  almf      axs       ebp       !dais     !daxlt    !dxja     !dcf      !cmipre ",
    "  !afr      xsis      xsif      xs13      xs15      !swd      !asy4     !eqon   ",
    "  !rlm      !clos     !scf    ",
    "VALUES:",
    "  xy=0x1F           xp0=0xFF          xp1=0xFF          xp2=0xFF        ",
    "  xp3=0xFF          ril=0x02          slt=0x02          pcd=0x0A        ",
    "  pcr=0x15          idle=0x55       ",
};

// The first list is taken by value and extended, so the shared constants passed in stay as they
// are; callers use it to put a heading in front of kE1Opts.
Lines cat(Lines a, const Lines &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Follows the console set from typed line to sent record. Configurations go through to the trunk
// layer first and leave trunks 1 and 3 configured; the later parts, such as enable * reaching two
// trunks, depend on that state.
TEST_F(T1E1Set, ConfigurationsAndCommandsGoThroughTheSwitch)
{
    EXPECT_TRUE(cmd("[t1e1] e1cfg 1 ccs hdb3 true").empty());
    EXPECT_TRUE(cmd("[t1e1] e1cfg 3 ccscrc hdb3 false").empty());
    ASSERT_EQ(sent().size(), 2u);
    // Trunk 3 is sent as the first of its four streams, (3 - 1) * 4 = 8.
    EXPECT_EQ(sent()[1].stream, 8u);
    EXPECT_EQ(sent()[1].device, 1u);
    EXPECT_EQ(sent()[1].param, 192u);
    ASSERT_EQ(sent()[1].rec.size(), sizeof(QzT1E1ConfigEx));
    // Bytes 0, 1 and 5 of the record are framing, line coding and loop master. The word false on
    // the command line becomes 0 in byte 5.
    EXPECT_EQ(sent()[1].rec[0], T1E1_FRAME_CCSCRC);
    EXPECT_EQ(sent()[1].rec[1], T1E1_CODE_HDB3);
    EXPECT_EQ(sent()[1].rec[5], 0);
    // The mode in the trunk's own context shows that the record was applied as well as recorded,
    // since g_apply is still true.
    EXPECT_EQ(fr_mode(3), T1E1_MODE_E1);
    // From here to the size check the lines are refused while being parsed. The build-out 4 is the
    // first value past 0..3, esf is a framing of another mode, and trunk 0 is no trunk. The count
    // of sent records must therefore stay at two.
    EXPECT_EQ(cmd("[t1e1] t1cfg 2 esf b8zs 4 true"),
              (Lines{"Error: Expecting line build out value of 0..3"}));
    EXPECT_EQ(cmd("[t1e1] e1cfg 0 ccs hdb3 true"),
              (Lines{"Error: Expecting trunk number as first parameter"}));
    EXPECT_EQ(cmd("[t1e1] e1cfg 2 esf hdb3 true"),
              (Lines{"ERROR: Expecting framing of ccs|cas|ccscrc|cascrc"}));
    EXPECT_EQ(cmd("[t1e1] e1cfg 2 ccs hdb3 maybe"),
              (Lines{"ERROR: Expecting local loop master of true|false|monitor"}));
    EXPECT_EQ(sent().size(), 2u);

    // A typed line and the record it must turn into. The byte fields stand in the order of the
    // record, so the loop can compare the six bytes as a whole, which also pins the record's
    // length.
    struct Row {
        const char *line;
        // Options add up as bits in flags: ais alone gives 3, with s it gives 1, and with off 0.
        // The four options of the defect row give 45, which is 32 + 8 + 4 + 1. Where a value is
        // not typed a default goes out, such as 5 bits for llbdown.
        UINT8 command, flags, code, bits, loop, chan;
    } const rows[] = {
        {"ais 1", FRAMER_CMD_AIS, 3, 0, 0, 0, 0},
        {"ais 1 s", FRAMER_CMD_AIS, 1, 0, 0, 0, 0},
        {"ais 1 off", FRAMER_CMD_AIS, 0, 0, 0, 0, 0},
        {"ra 1", FRAMER_CMD_RA, 1, 0, 0, 0, 0},
        {"resync 1 m e", FRAMER_CMD_RESYNC, 3, 0, 0, 0, 0},
        {"llbup 1 7 6 u", FRAMER_CMD_LLBUP, 5, 7, 6, 0, 0},
        {"llbdown 1 fixed", FRAMER_CMD_LLBDOWN, 3, 0, 5, 0, 0},
        {"loop 1 remote jitter", FRAMER_CMD_LOOP, 1, 0, 0, 1, 0},
        {"loop 1 payload ais transparent", FRAMER_CMD_LOOP, 6, 0, 0, 2, 0},
        {"chanloop 1 12", FRAMER_CMD_CHANLOOP, 0, 0, 0, 0, 12},
        {"chanloop 1 off", FRAMER_CMD_CHANLOOP, 1, 0, 0, 0, 0},
        {"prbs 1 o m", FRAMER_CMD_PRBS, 16, 0, 0, 0, 0},
        {"prbs 1 i g", FRAMER_CMD_PRBS, 7, 0, 0, 0, 0},
        {"defect 1 f cr ca b", FRAMER_CMD_DEFECT, 45, 0, 0, 0, 0},
        {"sim 1 off", FRAMER_CMD_SIM, 1, 0, 0, 0, 0},
    };
    // The table is only recorded from here on. Applying it would make the results depend on each
    // trunk's state, and would loop or alarm the trunks that the enable lines further down still
    // use.
    g_apply = false;
    for (const Row &r : rows) {
        sent().clear();
        EXPECT_TRUE(cmd(std::string("[t1e1] ") + r.line).empty()) << r.line;
        ASSERT_EQ(sent().size(), 1u) << r.line;
        const Sent &s = sent()[0];
        EXPECT_EQ(s.stream, 0u);
        // Commands carry device 176 and parameter 201, whatever the trunk's mode; the
        // configurations above carried device 1 and parameter 192.
        EXPECT_EQ(s.device, 176u);
        EXPECT_EQ(s.param, 201u);
        EXPECT_EQ(s.rec, (std::vector<UINT8>{r.command, r.flags, r.code, r.bits, r.loop, r.chan}))
            << r.line;
    }
    // Emptied once before the whole list of refusals, so the single check after the loop covers
    // all of them.
    sent().clear();
    struct Refusal {
        // Most values sit just outside a limit: 9 bits against 5..8, channel 32, and trunks 0 and
        // 5 around the four defined. Trunk 2 is in range but not configured, because its e1cfg
        // lines above were refused.
        const char *line, *text;
    } const refusals[] = {
        {"loop 1 local jitter", "Invalid option (jitter) [only valid for REMOTE mode]"},
        {"loop 1 remote ais", "Invalid option (ais) [only valid for PAYLOAD and LOCAL modes]"},
        {"loop 1 local t", "Invalid option (t) [only valid for PAYLOAD mode]"},
        {"loop 1 sideways", "Invalid mode (sideways)"},
        {"llbup 1 300", "Loopback code (300) out of range [max value 255]"},
        {"llbup 1 5 9", "Loopback bits (9) out of range [valid range 5..8]"},
        {"chanloop 1 32", "Invalid channel (32)"},
        {"defect 1 q", "Invalid option (q)"},
        {"enable 0", "ERROR: trunk number (0) out of range [4 trunks currently defined]"},
        {"enable 5", "ERROR: trunk number (5) out of range [4 trunks currently defined]"},
        {"enable x", "ERROR: x is not a valid trunk number"},
        {"enable 2", "Trunk number 2 has not been configured"},
    };
    for (const Refusal &r : refusals)
        EXPECT_EQ(cmd(std::string("[t1e1] ") + r.line), (Lines{r.text})) << r.line;
    EXPECT_TRUE(sent().empty()) << "nothing is sent after a refusal";
    // all trunks: the configured ones only
    EXPECT_TRUE(cmd("[t1e1] enable *").empty());
    // Trunks 1 and 3 are the configured ones, hence streams 0 and 8; trunks 2 and 4 are passed
    // over without an error.
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].stream, 0u);
    EXPECT_EQ(sent()[1].stream, 8u);
    EXPECT_EQ(sent()[1].rec[0], FRAMER_CMD_ENABLE);
    sent().clear();
    // Status 216 has a name the console prints. Without a trunk number enable means all configured
    // trunks, so one record instead of two proves that the walk ended at the first failure.
    g_result = 216;
    EXPECT_EQ(cmd("[t1e1] enable"), (Lines{"Error [INVALID_MODE] from swiConfigLocalStream."}));
    EXPECT_EQ(sent().size(), 1u) << "stops at the first failure";
    // A status without a name is printed as eight hex digits in brackets of its own, inside those
    // of the message.
    g_result = 0x123;
    EXPECT_EQ(cmd("[t1e1] enable 1"), (Lines{"Error [[0x00000123]] from swiConfigLocalStream."}));
    // With no entry point installed the command still has to end in an error message, not in a
    // call through a null pointer.
    t1e1_swi_install(nullptr);
    EXPECT_EQ(cmd("[t1e1] enable 1"), (Lines{"Error [ERR_DEVICE_ERROR] from swiConfigLocalStream."}));
}

// The option commands edit a stored record for each mode and send nothing; e1cfg then sends that
// record. The steps build on each other: the edits made here are looked for in the sent bytes, and
// reset must bring back the first display.
TEST_F(T1E1Set, StoredOptionRecords)
{
    EXPECT_EQ(cmd("[t1e1] e1opt"), cat({"Currently stored E1 optional parameters:"}, kE1Opts));
    // The value is read as decimal, so 40 is 0x28 and lies above 0x1F. The default 0xFF is itself
    // outside the range that can be typed; further down reset brings it back.
    EXPECT_EQ(cmd("[t1e1] e1opt xp0=40"),
              (Lines{"ERROR: Option xp0 value (0x00000028) out of range [0..0x0000001F]"}));
    EXPECT_EQ(t1e1_stored_opts_e1()->txPulseMask[0], 0xFF) << "unchanged";
    // Several options may share a line. The ! clears a bit (alm is 0x02 of alarmDetect), a bare
    // name sets one (eqon is 0x01 of rxControl), and name=value stores a number.
    EXPECT_TRUE(cmd("[t1e1] e1opt !alm eqon xp1=3").empty());
    EXPECT_EQ(t1e1_stored_opts_e1()->alarmDetect & 0x02, 0);
    EXPECT_EQ(t1e1_stored_opts_e1()->rxControl & 0x01, 1);
    EXPECT_EQ(t1e1_stored_opts_e1()->txPulseMask[1], 3);
    // A value option without its value is refused with the range it expects, unlike a bit option,
    // where the bare name is complete.
    EXPECT_EQ(cmd("[t1e1] e1opt xp2"), (Lines{"ERROR: expecting xp2=<value> [0..0x0000001F]"}));
    EXPECT_EQ(cmd("[t1e1] e1opt bogus"), (Lines{"ERROR: Unknown option (bogus)"}));
    // Here crc is a bit option, so giving it a value is a type error; the bare word on the next
    // command is accepted.
    EXPECT_EQ(cmd("[t1e1] t1opt crc=1"), (Lines{"ERROR: invalid option type [0x00000002] for crc"}));
    EXPECT_TRUE(cmd("[t1e1] t1opt crc ssc=2").empty());
    // J1 has a stored record and a heading of its own, separate from the T1 record edited just
    // before.
    Lines t1 = cmd("[t1e1] j1opt");
    ASSERT_FALSE(t1.empty());
    EXPECT_EQ(t1[0], "Currently stored J1 optional parameters:");
    // what e1cfg sends is the stored record with the command's basic bytes
    EXPECT_TRUE(cmd("[t1e1] e1cfg 1 cas nozcs monitor").empty());
    // This is the first record of the whole test, which shows that none of the option edits above
    // was sent.
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].rec[0], T1E1_FRAME_CAS);
    // The word monitor is sent as 2. Bytes 8 and 15 below carry the earlier !alm and xp1=3, so the
    // stored edits travel with the new framing.
    EXPECT_EQ(sent()[0].rec[5], 2);
    EXPECT_EQ(sent()[0].rec[8] & 0x02, 0);
    EXPECT_EQ(sent()[0].rec[15], 3);
    EXPECT_TRUE(cmd("[t1e1] e1opt reset").empty());
    EXPECT_EQ(cmd("[t1e1] e1opt"), cat({"Currently stored E1 optional parameters:"}, kE1Opts));
    // On a snapshot even the display of the stored options is refused, along with whatever would
    // change a trunk.
    snapshot(true);
    EXPECT_EQ(cmd("[t1e1] e1opt"), (Lines{"Invalid command when analyzing snapshot."}));
    EXPECT_EQ(cmd("[t1e1] e1cfg 1 ccs hdb3 true"), (Lines{"Invalid command when analyzing snapshot."}));
    EXPECT_EQ(cmd("[t1e1] ais 1"), (Lines{"Invalid command when analyzing snapshot."}));
}

// Runs the displays on two trunks cabled together, first live, then after an alarm, then on a
// snapshot. The order of the snapshot calls matters, as commands that change a trunk are accepted
// only while live.
TEST_F(T1E1Set, DisplaysLiveAndOnASnapshotAndTheLine)
{
    // The model counts framers from 0: framer 0, which is trunk 1, receives what framer 1 sends,
    // and the other way round.
    plat_framer_set_rx(0, 1);
    plat_framer_set_rx(1, 0);
    EXPECT_TRUE(cmd("[t1e1] e1cfg 1 ccs hdb3 true").empty());
    EXPECT_TRUE(cmd("[t1e1] e1cfg 2 ccs hdb3 true").empty());
    // Both ends settle in sync within this time, and one second boundary of the virtual clock
    // falls inside it.
    kfx::advance_ms(1500);
    const Lines frcfg1 = cat({"Trunk number 1 [E1 TRUNK DEVICE] CONFIGURATION:",
                              "  Framing=CCS        Encoding=HDB3   Loop Master=TRUE "},
                             kE1Opts);
    // This table lists all four trunks, configured or not; the status and statistics tables below
    // hold only the two configured ones.
    const Lines frcfg = {
        "Trunk   Mode             Framing    Encoding  Master",
        "    1   E1 TRUNK DEVICE  CCS        HDB3      TRUE ",
        "    2   E1 TRUNK DEVICE  CCS        HDB3      TRUE ",
        "    3   NOT CONFIGURED ",
        "    4   NOT CONFIGURED ",
    };
    const Lines frstatus2 = {
        "Trunk number 2 [E1 TRUNK DEVICE] STATUS:",
        "Trunk State: SYNC",
        "RX ALARM CONDITIONS: NONE",
        "TX ALARM CONDITIONS: NONE",
        "LOOP MODE: OFF",
        "TX PRBS: OFF",
        "ALARM SIMULATION: OFF",
    };
    const Lines frstatus = {
        "Trunk   State          RX Alarms      TX Alarms         Loop    B C  Testing",
        "    1   SYNC           NO ALARMS      NO ALARMS         OFF         NONE",
        "    2   SYNC           NO ALARMS      NO ALARMS         OFF         NONE",
    };
    // The same table is compared once live and once on the snapshot near the end of the test.
    const Lines frstats = {
        "Trunk   Interrupts  PCVs        LCVs        Slips       E-bit Errs",
        "    1   1           0           1           0           0",
        "    2   1           0           1           0           0",
    };
    EXPECT_EQ(cmd("[t1e1] frcfg 1"), frcfg1);
    EXPECT_EQ(cmd("[t1e1] frcfg"), frcfg);
    EXPECT_EQ(cmd("[t1e1] frstatus 2"), frstatus2);
    EXPECT_EQ(cmd("[t1e1] frstatus *"), frstatus);
    EXPECT_EQ(cmd("[t1e1] frstats *"), frstats);
    Lines one = cmd("[t1e1] frstats 1");
    // The size is asserted before the lines are indexed. Only the heading and the first row are
    // pinned, the other rows just by their number.
    ASSERT_EQ(one.size(), 24u);
    EXPECT_EQ(one[0], "Trunk number 1 [E1 TRUNK DEVICE] STATISTICS:");
    EXPECT_EQ(one[1], "  Interrupts                   1    isr_t8ms             0");
    // The word the command knows is zero, used further down; clear must be refused by name.
    EXPECT_EQ(cmd("[t1e1] frstats 1 clear"), (Lines{"Error: unknown command option (clear)."}));
    Lines info = cmd("[t1e1] info");
    ASSERT_EQ(info.size(), 5u);
    // Only the first 26 characters are compared, which leaves the rest of the line free to vary.
    EXPECT_EQ(info[2].substr(0, 26), "    2   17 0xF4010100 0x00");
    EXPECT_EQ(cmd("[t1e1] ctx").at(1), "  Trunk count              : 4");

    // AIS sent on trunk 1 is BLUE on trunk 2, its far end; the frozen snapshot still has SYNC
    snapshot(true, true);
    // Back to the live board, since ais is refused while a snapshot is being looked at.
    snapshot(false);
    EXPECT_TRUE(cmd("[t1e1] ais 1 line").empty());
    kfx::advance_ms(10);
    Lines blue = cmd("[t1e1] frstatus 2");
    // Indexes 1 to 3 are read below, so a shorter display has to end the test here.
    ASSERT_GE(blue.size(), 4u);
    EXPECT_EQ(blue[1], "Trunk State: NO SYNC");
    EXPECT_EQ(blue[2], "RX ALARM CONDITIONS:");
    EXPECT_EQ(blue[3], "  LINE: BLUE");
    // Trunk 1 has no receive alarm, so its RX part takes one line and the TX line is at index 3.
    // On trunk 2 the alarm adds a line below the RX heading, and index 3 holds BLUE.
    EXPECT_EQ(cmd("[t1e1] frstatus 1").at(3), "TX ALARM CONDITIONS: AIS(line)");
    // This snapshot comes after the alarm, so BLUE must be in it.
    snapshot(true, true);
    EXPECT_EQ(cmd("[t1e1] frstatus 2").at(3), "  LINE: BLUE");
    // Zeroing would change counters, so it is refused on a snapshot. The table read next must
    // equal the one from before the alarm.
    EXPECT_EQ(cmd("[t1e1] frstats 1 zero"), (Lines{"Error: cannot zero stats when analyzing snapshot."}));
    EXPECT_EQ(cmd("[t1e1] frstats *"), frstats);
    expect_all_returned();
    snapshot(false);
    // Live, zero still prints the statistics. The counter is then read straight from the line's
    // record to see that it was cleared.
    EXPECT_EQ(cmd("[t1e1] frstats 1 zero").at(0), "Trunk number 1 [E1 TRUNK DEVICE] STATISTICS:");
    EXPECT_EQ(framer_lineinfo(1)->total.interrupts, 0u);
}

}  // namespace
