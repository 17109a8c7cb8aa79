// The console set "framer" on a board with the trunk layer and the "$framer" task: golden
// output live and on a snapshot, and the refusals on a snapshot.
#include <gtest/gtest.h>

#include <string>

#include "kcmdtest.h"
#include "plat/framer_model.h"
#include "rko/framer.h"
#include "rko/hwstream.h"
#include "t1e1_fixture.h"

namespace {

using kcmdtest::Lines;

// Runs the "framer" console commands on a model board and compares each reply, line for line, with
// golden text. The fixture brings up the trunk layer and the "$framer" task; tests configure
// trunks through it, move the virtual clock so that the task accounts whole seconds, and then
// issue commands. The same expected blocks serve twice, on live data and on a snapshot, with the
// live data altered in between so that a match proves where the reply came from. Trunks count from
// 1 in commands and in framer_lineinfo, while the chip model counts framers from 0.
class FramerSet : public kcmdtest::ConsoleTest {
protected:
    // The pointer is nulled first so that no trunk layer of an earlier test shows through. The
    // system layer must report success before t1e1_init is given the framer's address, and a
    // failure prints the collected log.
    void sets() override
    {
        rkot1e1 = nullptr;
        plat_framer_set_sis_hook(t1e1test::advance_on_sis);
        ASSERT_EQ(sysi_init(), 0u) << kfx::log_dump();
        hwstream_idle_off(0xFFFFFFFFu, 0);
        RKOCOMP comp;
        memset(&comp, 0, sizeof comp);
        comp.address = QZ_ADDR_FRAMER;
        ASSERT_EQ(t1e1_init(&comp), 0u) << kfx::log_dump();
    }
    void board() override { kfx::spawn("$framer", tsk_framer, FRTASK_PRIORITY); }
    void TearDown() override
    {
        // The hook belongs to the model and not to this fixture, so it would stay installed for
        // later tests. The trunk pointer is cleared only after the base class has finished, and so
        // keeps its value throughout that teardown.
        plat_framer_set_sis_hook(nullptr);
        kcmdtest::ConsoleTest::TearDown();
        rkot1e1 = nullptr;
    }
    UINT32 config(UINT32 trunk, UINT8 frame)
    {
        // A value other than 0 to begin with, so that a configuration call that never ran cannot
        // pass for success.
        UINT32 st = 0xFFFFFFFFu;
        act([&] {
            QzT1E1ConfigEx c = t1e1test::T1E1Test::dflt(1, frame, T1E1_CODE_HDB3);
            st = t1e1_config(trunk, 1, &c, sizeof c);
        });
        return st;
    }
};

// Two heading lines and then 24 rows, hour 23 first and hour 0 last. The running hour is therefore
// back(), which the golden test overwrites to expect a single bad second.
Lines zero_hours()
{
    Lines l = {"Performance statistics over last 24-hours for trunk 1:",
               "  Hours Ago Errored LineErr Bursty Severely Unavail Slips LossOfFrame"};
    for (int h = 23; h >= 0; h--)
        l.push_back(kcmdtest::fmt("  %9d       0       0      0        0       0     0           0", h));
    return l;
}

// Trunk 1 after its bring-up: one interrupt, one loss of signal and one line code violation. One
// alarm and one status notification were dropped and none was sent, since no task receives them.
// Both the live reply and the snapshot reply must equal this block.
const Lines kStats1 = {
    "Statistics for framer number 1:",
    "Framing Errors            Other Errors              Non-Error Counters",
    "T8MS                   0  PDEN                   0  Interrupts             1",
    "CRC4                   0  AIS                    0  Spurious               0",
    "CRC6                   0  LOS                    1  Signaling              0",
    "LFA                    0  RA                     0  RMB                    0",
    "T400MS                 0  EXZD                   0  LLBSC                  0",
    "LMFA                   0  XLS                    0  XMB                    0",
    "RSN                    0  XLO                    0  XLSC                   0",
    "RSP                    0  CVC                    0  FAR                    1",
    "XSN                    0  EBC                    0  MFAR                   0",
    "XSP                    0  BEC                    0  RAR                    0",
    "FEC                    0  PCVs                   0  ES                     0",
    "CRC                    0  LCVs                   1  SEC                    0",
    "CEC2                   0  Slips                  0  LLBDD                  0",
    "CEC3                   0  E-bit Errs             0  LLBAD                  0",
    "                                                    MFA                    0",
    "                                                    COFA                   0",
    "                                                    Max/1sec               1",
    "                                                    IRQ off sec            0",
    "------Alarms------- ------Status------- ---15 Min Reports-- --24 Hour Reports--",
    "     Sent   Dropped      Sent   Dropped      Sent   Dropped      Sent   Dropped",
    "        0         1         0         1         0         0         0         0",
};

TEST_F(FramerSet, BeforeAnyReportAndJustAfterStart)
{
    // Has to come before the first configuration, as it expects the reply given while no status
    // has been reported.
    EXPECT_EQ(cmd("[framer] status"), (Lines{"No framer line status has been reported by ISR."}));
    ASSERT_EQ(config(1, T1E1_FRAME_CCS), 0u) << kfx::log_dump();
    EXPECT_EQ(cmd("[framer] 24hr 1"), zero_hours());
    // Trunk 3 is within the four defined trunks but was never configured, which gives a different
    // refusal from numbers outside the range. Both ends are tried, 0 and 9, and then a word that
    // is no number at all.
    EXPECT_EQ(cmd("[framer] status 3"), (Lines{"Trunk number 3 has not been configured"}));
    EXPECT_EQ(cmd("[framer] 15min 0"),
              (Lines{"ERROR: trunk number (0) out of range [4 trunks currently defined]"}));
    EXPECT_EQ(cmd("[framer] stats 9"),
              (Lines{"ERROR: trunk number (9) out of range [4 trunks currently defined]"}));
    EXPECT_EQ(cmd("[framer] 24hr x"), (Lines{"ERROR: x is not a valid trunk number"}));
}

TEST_F(FramerSet, GoldenLiveAndOnASnapshot)
{
    // Framers 0 and 1 are paired with each other, which are trunks 1 and 2; the status block below
    // expects both to be in CARRIER_SYNC.
    plat_framer_set_rx(0, 1);
    plat_framer_set_rx(1, 0);
    ASSERT_EQ(config(1, T1E1_FRAME_CCS), 0u) << kfx::log_dump();
    ASSERT_EQ(config(2, T1E1_FRAME_CCS), 0u) << kfx::log_dump();
    kfx::advance_ms(3000);
    // Three seconds have passed, so the task shows 3 one-second intervals and 900 - 3 = 897
    // seconds to the next poll. The two addresses are taken from the running layer instead of
    // being written out as constants.
    const Lines ctx = {
        kcmdtest::fmt("----- $framer Task Context: 0x%08X [$FRM] -----", plat_ram_addr(rkot1e1->frtask)),
        "  Event Count              : 2",
        "  1 Second Intervals       : 3",
        "  15 Minute Intervals      : 0",
        "  Seconds until 15-min poll: 897",
        "  Task receiving notifs    : 0x00000000",
        kcmdtest::fmt("  Notif msg memory pool    : 0x%08X", plat_ram_addr(rkot1e1->frtask->msgpool)),
    };
    const Lines status = {
        "Framer Sync State     Alarm Conditions",
        "   1   CARRIER_SYNC                  ",
        "   2   CARRIER_SYNC                  ",
    };
    // The dropped column adds the kinds of notification together: one alarm and one status report,
    // as listed singly in kStats1, make 2.
    const Lines stats = {
        "Framer Interrupts Errors     Indication Errors     1Sec   Sent      Dropped",
        "   1            1 0          1          1          1      0         2",
        "   2            1 0          1          1          1      0         2",
    };
    // The single loss of signal counts as one errored, one line errored and one unavailable
    // second. The seconds after it add nothing.
    const Lines min15_1 = {
        "Current 15-minute performance statistics for trunk 1:",
        "errored seconds           :1",
        "line errored seconds      :1",
        "bursty errored seconds    :0",
        "severely errored seconds  :0",
        "unavailable seconds       :1",
        "controlled slip seconds   :0",
        "loss of frame count       :0",
    };
    const Lines min15 = {
        "Current 15-minute performance statistics (all trunks):",
        "  Trunk Errored LineErr Bursty Severely Unavail Slips LossOfFrame",
        "      1       1       1      0        0       1     0           0",
        "      2       1       1      0        0       1     0           0",
    };
    // No fifteen-minute interval has ended yet, so the 24-hour sums equal the running interval and
    // the rows match those of min15.
    const Lines hr24 = {
        "Performance statistics over last 24-hours (all trunks):",
        "  Trunk Errored LineErr Bursty Severely Unavail Slips LossOfFrame",
        "      1       1       1      0        0       1     0           0",
        "      2       1       1      0        0       1     0           0",
    };
    Lines hr24_1 = zero_hours();
    hr24_1.back() = "          0       1       1      0        0       1     0           0";
    // The row expected for the entry planted below: ring index 7, base framer 1, then four pairs
    // of event and status for framers base+0 to base+3. Only pairs 0 and 2 are filled in, so the
    // others print as zeros.
    const Lines ring = {
        "        ---- Base+0 ----- ---- Base+1 ----- ---- Base+2 ----- ---- Base+3 -----",
        "   7  1|0x00022 0x0000003|0x00000 0x0000000|0x00040 0x0000008|0x00000 0x0000000",
    };
    EXPECT_EQ(cmd("[framer] ctx"), ctx);
    EXPECT_EQ(cmd("[framer] status"), status);
    EXPECT_EQ(cmd("[framer] status 1"), (Lines{status[0], status[1]}));
    EXPECT_EQ(cmd("[framer] stats *"), stats);
    EXPECT_EQ(cmd("[framer] stats 1"), kStats1);
    EXPECT_EQ(cmd("[framer] 15min 1"), min15_1);
    EXPECT_EQ(cmd("[framer] 15min"), min15);
    EXPECT_EQ(cmd("[framer] 24hr"), hr24);
    EXPECT_EQ(cmd("[framer] 24hr 1"), hr24_1);
    // Live, the task has drained the ring, so the heading stands alone.
    EXPECT_EQ(cmd("[framer] ring"), (Lines{ring[0]}));

    // the snapshot keeps what it saw; a ring entry the task had not drained yet shows in it
    act([] {
        FRAMER_EVTINFO &e = rkot1e1->shared.ring[7];
        // Ownership is what makes an entry count as pending. It is set here, and the rest filled
        // in, within one act just before the snapshot is taken.
        e.ctrl |= FRAMER_EVT_OWNED;
        e.base_framer = 1;
        e.info[0] = FRAMER_EVTSTA{0x22, 3};
        e.info[2] = FRAMER_EVTSTA{0x40, 8};
    });
    // From here on the commands answer from the saved copy, so the planted entry has to be in
    // place already.
    snapshot(true, true);
    // Changes the live data behind the snapshot: the ring entry is released and trunk 1's
    // statistics are zeroed. If a command still read live memory, the four comparisons that follow
    // would fail.
    act([] {
        rkot1e1->shared.ring[7].ctrl = 0;
        framer_zero_line(1);
    });
    EXPECT_EQ(cmd("[framer] ring"), ring);
    EXPECT_EQ(cmd("[framer] stats 1"), kStats1);
    EXPECT_EQ(cmd("[framer] 15min"), min15);
    EXPECT_EQ(cmd("[framer] 24hr 1"), hr24_1);
    // Zeroing would change state, so it is refused while a snapshot is being analyzed.
    EXPECT_EQ(cmd("[framer] zstats 1"), (Lines{"Invalid command when analyzing snapshot."}));
    expect_all_returned();
    // Back on live data, the zeroing done during the snapshot becomes visible.
    snapshot(false);
    Lines zeroed = cmd("[framer] stats 1");
    // Guards the element accesses below, which would be out of bounds on a shorter reply.
    ASSERT_EQ(zeroed.size(), kStats1.size());
    EXPECT_EQ(zeroed[2], "T8MS                   0  PDEN                   0  Interrupts             0");
    EXPECT_EQ(zeroed.back(), "        0         0         0         0         0         0         0         0");
    EXPECT_EQ(cmd("[framer] 15min 1"), min15_1) << "the intervals are not zeroed";
    // Without a trunk number the command covers all framers. Trunk 2 still had one interrupt from
    // its bring-up, so its zero shows that more than trunk 1 was cleared.
    EXPECT_EQ(cmd("[framer] zstats"), (Lines{"Statistics zeroed for all framers."}));
    EXPECT_EQ(framer_lineinfo(2)->total.interrupts, 0u);
    EXPECT_EQ(framer_lineinfo(8)->notif_status.drop, 0u);
}

}  // namespace
