// The trunk layer on the framer model: entry-point checks, E1 and T1 programming as register
// tables, the command executor's state rules, the interrupt ring and overload, and two framers
// of the board cabled back to back reaching sync.
#include <string.h>

#include "t1e1_fixture.h"

using namespace t1e1test;

namespace {

// No "$framer" task and no receiver run here. What these tests see therefore comes from the entry
// points themselves, and a change on the line is noticed only when a call looks at it.
class Trunks : public T1E1Test {
protected:
    void SetUp() override { start(); }
};

// ---- entry points ---------------------------------------------------------------------------

TEST_F(Trunks, BringUpLeavesFourUnconfiguredTrunks)
{
    // The rest of the test reads through this pointer, so a failed bring-up has to stop it here.
    ASSERT_NE(rkot1e1, nullptr);
    EXPECT_EQ(rkot1e1->t1e1_id, T1E1_ID);
    EXPECT_EQ(rkot1e1->framer_count, 4u);
    for (UINT32 n = 1; n <= 4; n++) {
        EXPECT_EQ(fr(n)->mode, T1E1_MODE_NONE);
        EXPECT_EQ(fr(n)->status.state, (UINT32)T1E1_STATE_INIT);
        // The trunks' LEDs follow each other from 16: trunk 1 has 16 and trunk 4 has 19. Other
        // tests name LEDs 16 and 17 directly.
        EXPECT_EQ(fr(n)->led, n + 15);
        EXPECT_EQ(fr(n)->status.loop.chanloop, 0xFFFFFFFFu);
    }
    // Register contents are read from the model here because start() has already cleared the log
    // of writes that bring-up made.
    EXPECT_EQ(reg(1, PEB_GCM1 + 1), 0x18);
    EXPECT_EQ(reg(1, PEB_GPC1), 0xE0);
    EXPECT_EQ(reg(2, PEB_CMDR), 0x51);
}

TEST_F(Trunks, TrunkZeroAndCountPlusOneAreOutOfRangeEverywhere)
{
    // As large as the largest record used below, so each call can be given a proper size and the
    // trunk number is the only thing wrong with it.
    UINT8 buf[QZT1E1_PERF_BYTES] = {};
    job([&] {
        // The two values lie on either side of the four trunks, 1 to 4.
        for (UINT32 n : {0u, 5u}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(t1e1_config(n, 1, buf, 60), 0x0E000002u);
            EXPECT_EQ(t1e1_ctrl(n, 176, buf, 4), 0x0E000002u);
            EXPECT_EQ(t1e1_cmd(n, 176, buf, 6), 0x0E000002u);
            EXPECT_EQ(t1e1_status(n, 176, 0, buf, 48), 0x0E000002u);
            EXPECT_EQ(t1e1_perf(n, 176, 0, buf, sizeof buf), 0x0E000002u);
            EXPECT_EQ(t1e1_ch_cfg(n, 176, buf, 4), 0x0E000002u);
            EXPECT_EQ(t1e1_ch_status(n, 176, buf, 36), 0x0E000002u);
            EXPECT_EQ(t1e1_supervise(n, 176, buf, 4), 0x0E000002u);
            EXPECT_EQ(t1e1_set_fsc(n), 0x0E000002u);
        }
    });
}

TEST_F(Trunks, RecordSizesAndUnknownTypesAreRefusedBeforeAnythingIsStored)
{
    // A valid record, so that the size or the type is what each call is refused for.
    QzT1E1ConfigEx c = dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3);
    job([&] {
        // A configuration is 8 or 60 bytes long. The list holds zero, the neighbours 7 and 9, a
        // half-length value, and 59, one short of the full record.
        for (UINT32 size : {0u, 7u, 9u, 30u, 59u})
            EXPECT_EQ(t1e1_config(1, 1, &c, size), 0x0E000009u) << size;
        EXPECT_EQ(t1e1_config(1, 2, &c, 60), 0x0E000015u);
        UINT8 buf[48];
        // The size is checked ahead of the mode: 47 bytes is a size error, while the right 48 get
        // as far as the answer for a trunk that is not configured.
        EXPECT_EQ(t1e1_status(1, 176, 0, buf, 47), 0x0E000009u);
        EXPECT_EQ(t1e1_status(1, 176, 0, buf, 48), 0x0E000015u);
        EXPECT_EQ(t1e1_cmd(1, 176, buf, 6), 0x0E000015u);
    });
    EXPECT_EQ(fr(1)->mode, T1E1_MODE_NONE);
    EXPECT_EQ(fr(1)->config.std.frameMode, 0);
    EXPECT_TRUE(plat_framer_writes().empty());
}

TEST_F(Trunks, TrunksOfARearModuleThatIsMissing)
{
    SYSINFO *si = sysinfoGet();
    si->layout.pci = 0x02;  // trunks on a rear I/O module, not detected
    // With eight networks trunk 5 is a valid number and is refused because its module is absent;
    // trunk 9 is beyond the count and gets the range error instead.
    si->layout.networks = 8;
    const UINT8 basic[8] = {T1E1_FRAME_CCS, T1E1_CODE_HDB3, 0, 0, 0, 1, 0, 0};
    job([&] {
        EXPECT_EQ(t1e1_config(5, 1, basic, 8), 0x0E000016u);
        EXPECT_EQ(t1e1_config(9, 1, basic, 8), 0x0E000002u);
    });
    // the chip of such a board is not touched at its start-up
    RKOCOMP comp;
    // Describes the second chip, one chip's span of addresses after the first and with index 1.
    memset(&comp, 0, sizeof comp);
    comp.address = QZ_ADDR_FRAMER + PEB_CHIP_BYTES;
    comp.index = 1;
    plat_framer_clear_writes();
    // Start-up reports success although it skips the chip, so a missing module does not count as
    // an error. The framer count must stay at the first chip's four.
    job([&] { EXPECT_EQ(t1e1_init(&comp), 0u); });
    EXPECT_EQ(rkot1e1->framer_count, 4u);
    EXPECT_TRUE(plat_framer_writes().empty());
}

TEST_F(Trunks, EightByteRecordGivesTheModeDefaultsPlusItsEightBytes)
{
    // The 9s and 7s are there to be recognised: they must arrive in the stored record unchanged,
    // which shows that all eight bytes are taken over.
    const UINT8 basic[8] = {T1E1_FRAME_ESF, T1E1_CODE_B8ZS, 1, 9, 9, 0, 7, 7};
    UINT32 st = 1;
    job([&] { st = t1e1_config(2, T1E1_MODE_T1, basic, 8); });
    EXPECT_EQ(st, 0u) << kfx::log_dump();
    QzT1E1ConfigEx want;
    // The expected record is built independently, from the T1 defaults with the eight bytes laid
    // over their start.
    t1e1_config_dflt(T1E1_MODE_T1, &want);
    memcpy(&want, basic, 8);
    EXPECT_EQ(memcmp(&fr(2)->config, &want, sizeof want), 0);
    // This field lies beyond the eight bytes, so its value can only have come from the defaults.
    EXPECT_EQ(fr(2)->config.autoEnable, 0x19);
    EXPECT_EQ(fr(2)->mode, T1E1_MODE_T1);
}

TEST_F(Trunks, FramingOfAnotherModeIsRefusedAndTheLineRunsOn)
{
    // Trunk 2 needs a working configuration first; each case is then measured against this saved
    // copy.
    ASSERT_EQ(config(2, T1E1_MODE_E1, dflt(1, T1E1_FRAME_CCSCRC, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    const QzT1E1ConfigEx was = fr(2)->config;
    // The value 72 belongs to neither mode, ESF is a T1 framing offered to E1, and CCS an E1
    // framing offered to T1.
    const struct {
        UINT32 mode;
        UINT8 frame;
    } cases[] = {{T1E1_MODE_T1, 72}, {T1E1_MODE_E1, 72}, {T1E1_MODE_E1, T1E1_FRAME_ESF},
                 {T1E1_MODE_T1, T1E1_FRAME_CCS}, {T1E1_MODE_T1, 0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(int(k.frame));
        plat_framer_clear_writes();
        EXPECT_EQ(config(2, k.mode, dflt(k.mode == T1E1_MODE_E1 ? 1 : 0, k.frame, T1E1_CODE_HDB3)),
                  T1E1_ERR_PARAM);
        EXPECT_EQ(memcmp(&fr(2)->config, &was, sizeof was), 0);
        EXPECT_EQ(fr(2)->mode, T1E1_MODE_E1);
        // A result of -1 means no write at all: the framing is checked before the first mode
        // register is touched, so the running line is not disturbed.
        EXPECT_EQ(written(2, PEB_FMR0), -1);
        EXPECT_EQ(written(2, PEB_FMR1), -1);
    }
    EXPECT_GE(kfx::log_count("framing mode 72 is not one of the T1 modes"), 1) << kfx::log_dump();
}

// A value the framer refuses part-way through its programming (an E1 coding, a slicer
// threshold): the trunk is programmed again with what it had, so the line runs on unchanged.
TEST_F(Trunks, RefusedPartWayTheTrunkIsProgrammedAsItWas)
{
    ASSERT_EQ(config(2, T1E1_MODE_E1, dflt(1, T1E1_FRAME_CCSCRC, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    const QzT1E1ConfigEx was = fr(2)->config;
    // Contents are compared here, not the write log, because this refusal comes after some
    // registers have already been written and they are then written back.
    const int fmr0 = reg(2, PEB_FMR0), fmr1 = reg(2, PEB_FMR1), fmr2 = reg(2, PEB_FMR2);
    for (UINT8 slt : {UINT8(2), UINT8(4)}) {
        SCOPED_TRACE(int(slt));
        // Each pass has exactly one bad value: with threshold 2 the coding is 2, with threshold 4
        // the coding is the valid HDB3. CAS differs from the running CCSCRC framing, so registers
        // left half changed would show.
        QzT1E1ConfigEx c = dflt(1, T1E1_FRAME_CAS, slt == 2 ? 2 : T1E1_CODE_HDB3);
        c.rxSlicerThresh = slt;
        EXPECT_EQ(config(2, T1E1_MODE_E1, c), 0x04000006u);
        EXPECT_EQ(memcmp(&fr(2)->config, &was, sizeof was), 0);
        EXPECT_EQ(fr(2)->mode, T1E1_MODE_E1);
        EXPECT_EQ(reg(2, PEB_FMR0), fmr0);
        EXPECT_EQ(reg(2, PEB_FMR1), fmr1);
        EXPECT_EQ(reg(2, PEB_FMR2), fmr2);
    }
}

TEST_F(Trunks, J1TakesItsOwnDefaultsOnTheT1Path)
{
    const UINT8 esf[8] = {T1E1_FRAME_ESF, T1E1_CODE_B8ZS, 0, 0, 0, 1, 0, 0};
    const UINT8 d4[8] = {T1E1_FRAME_D4, T1E1_CODE_B8ZS, 0, 0, 0, 1, 0, 0};
    UINT32 st_esf = 1, st_d4 = 1;
    // J1 is configured with the same short record as T1; the fields past its eight bytes come from
    // J1's own defaults, which the register checks below look for.
    job([&] { st_esf = t1e1_config(3, T1E1_MODE_J1, esf, 8); });
    EXPECT_EQ(st_esf, 0u) << kfx::log_dump();
    EXPECT_EQ(fr(3)->mode, T1E1_MODE_J1);
    EXPECT_EQ(written(3, PEB_RC0), 0x80);          // sjr from the J1 defaults
    EXPECT_EQ(written(3, PEB_FMR4) & 0x18, 0x18);  // synchronisation conditions 3
    UINT8 types[20];
    EXPECT_EQ(t1e1_carrier_types(types, 20), 0u);
    // The list starts at byte 4 with one byte per trunk, so trunk 3 is at 4 + 2.
    EXPECT_EQ(types[4 + 2], T1E1_MODE_J1);
    // the J1 defaults' synchronisation conditions need ESF
    job([&] { st_d4 = t1e1_config(4, T1E1_MODE_J1, d4, 8); });
    EXPECT_EQ(st_d4, 0x04000006u);
}

TEST_F(Trunks, CarrierTypesNeedTwentyBytes)
{
    UINT8 t[20];
    // The fill pattern makes it visible that the refused call left the buffer alone, and that the
    // accepted one really wrote the zero found at byte 8.
    memset(t, 0xAA, sizeof t);
    EXPECT_EQ(t1e1_carrier_types(t, 19), 0x0E000009u);
    EXPECT_EQ(t[0], 0xAA);
    EXPECT_EQ(t1e1_carrier_types(t, 20), 0u);
    // Byte 0 is the number of trunks. The four entries from byte 4 show what is reported for
    // trunks that have not been configured.
    EXPECT_EQ(t[0], 4);
    for (int i = 4; i < 8; i++)
        EXPECT_EQ(t[i], 0xD8);
    EXPECT_EQ(t[8], 0);
}

TEST_F(Trunks, UnknownStateIsStoredAndLoggedWithTheLedAsItWas)
{
    // The trunk is configured first, so the change of state below is accepted; the LED is read
    // afterwards to have its settled value.
    config(1, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3));
    UINT32 led = led_state(16);
    job([&] { EXPECT_EQ(t1e1_state_change(fr(1), 0, 7), 0u); });
    EXPECT_EQ(state(1), 7u);
    EXPECT_EQ(led_state(16), led);
    EXPECT_EQ(kfx::log_count("unknown trunk state [0x00000007] for trunk number 1"), 1)
        << kfx::log_dump();
    // Trunk 2 has not been configured: the change is refused and its state remains 0.
    job([&] { EXPECT_EQ(t1e1_state_change(fr(2), 0, 4), 0x0E000003u); });
    EXPECT_EQ(state(2), 0u);
}

TEST_F(Trunks, StuckCommandGivesUpAfterThreeAttemptsLoggedOnce)
{
    // The model now keeps a command from completing. The wait can still run out because polling
    // SIS moves the clock on.
    plat_framer_set_cmd_stuck(1);
    UINT32 st = 0;
    job([&] { st = framer_write_cmd(fr(3), 0x50); });
    plat_framer_set_cmd_stuck(0);
    EXPECT_EQ(st, 0x0E000007u);
    int cmdr = 0;
    // Counts the attempts as writes to the command register; framer 2 in the log is trunk 3. The
    // comparison gives 0 or 1 and is added up.
    for (const PLAT_FRAMER_WRITE &w : plat_framer_writes())
        cmdr += w.framer == 2 && w.offset == PEB_CMDR;
    EXPECT_EQ(cmdr, 3);
    EXPECT_EQ(kfx::log_count("aborting wait for command complete"), 1) << kfx::log_dump();
}

TEST_F(Trunks, SixteenBitReadKeepsABigEndianShadow)
{
    job([&] { framer_readreg_u16(fr(1), PEB_CVC); });
    EXPECT_EQ(fr(1)->shadow[PEB_CVC], 0);
    job([&] { framer_writereg_u16(fr(1), 0x90, 0x1234); });
    // The shadow holds 0x1234 as 0x12, 0x34, while the chip has the bytes the other way round.
    // Code that reads a pair from the shadow has to use the shadow's order.
    EXPECT_EQ(fr(1)->shadow[0x90], 0x12);
    EXPECT_EQ(fr(1)->shadow[0x91], 0x34);
    EXPECT_EQ(reg(1, 0x90), 0x34);  // low byte first on the chip
    EXPECT_EQ(reg(1, 0x91), 0x12);
}

TEST_F(Trunks, IdleForATrunkOutOfRangeIsLoggedAndIgnored)
{
    // A trunk number above the count must not index the framer table; the function has no status
    // to check here, so the log line and the absence of writes are the evidence.
    job([&] { framer_idle_on(9, 4); });
    EXPECT_EQ(kfx::log_count("framer number (9) out of range"), 1) << kfx::log_dump();
    EXPECT_TRUE(plat_framer_writes().empty());
}

// The chip lock: a task that preempts another in the middle of its register changes waits for
// them to end before it changes registers of the same chip.
std::vector<std::string> g_trace;
// Created inside the "high" task and triggered from the test's job, so it has to be visible to
// both.
TASK_SQE *g_high;

// Adds a second task, "high", at priority 10 against the tester's 20, so that it preempts the
// tester as soon as its event is triggered.
class ChipLock : public T1E1Test {
protected:
    void SetUp() override
    {
        // The trace is a global and has to start empty, as the test compares it whole.
        g_trace.clear();
        Options o;
        o.more = [] {
            kfx::spawn_fn("high", 10, [] {
                g_high = rko_create_event(3, nullptr, [](void *) {
                    // The lock is taken through trunk 2, while the job holds it through trunk 1.
                    // The two exclude each other because both trunks are on one chip.
                    framer_lock(t1e1_framer(2));
                    g_trace.push_back("high");
                    framer_unlock(t1e1_framer(2));
                });
            });
        };
        start(o);
    }
};

TEST_F(ChipLock, SerialisesTasksOnOneChip)
{
    job([&] {
        framer_lock(fr(1));
        framer_lock(fr(1));  // its holder may take it again
        g_trace.push_back("low locked");
        rko_trigger_event(g_high);  // "high" runs at once and waits for the chip
        g_trace.push_back("low done");
        // The lock counts its holder's calls, so two unlocks are needed, and "high" gets the chip
        // only after the second.
        framer_unlock(fr(1));
        framer_unlock(fr(1));
    });
    // Gives "high" time to finish before the trace is read.
    kfx::advance_ms(2);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"low locked", "low done", "high"}));
}

// ---- E1 register tables -------------------------------------------------------------------

struct E1Case {
    const char *name;
    // Values laid over the defaults for each case: xp goes to the four pulse bytes, ad to
    // autoDisable, sb to spareBits, xy to spareNational and slt to the slicer threshold.
    UINT8 frame, coding, xp[4], ad, sb, xy, slt;
    UINT32 status;
    std::vector<std::pair<UINT8, int>> regs;  // -1: not written
    const char *log;
};

TEST_F(Trunks, E1Programming)
{
    // A pulse mask of 0xFF selects the board's own shape, so that row computes its expected
    // register from this table.
    const UINT8 *e1 = hwe1_pulse_shape();
    // Pulse values are packed five bits each from the lowest bit up. For 1, 2, 3, 4 that gives 1 |
    // 2 << 5 = 0x41, then 3 << 2 = 0x0C, then 4 >> 1 = 0x02; daxlt adds 0x20 to the last. In the
    // xsis rows, bit 0 of spareBits turns up as 0x80 of XSW.
    const std::vector<E1Case> cases = {
        {"pulse 1 2 3 4", 3, 4, {1, 2, 3, 4}, 0, 0x0F, 0x1F, 2, 0,
         {{PEB_XPM0, 0x41}, {PEB_XPM1, 0x0C}, {PEB_XPM2, 0x02}}, nullptr},
        {"pulse with daxlt", 3, 4, {1, 2, 3, 4}, 0x02, 0x0F, 0x1F, 2, 0, {{PEB_XPM2, 0x22}}, nullptr},
        {"board pulse shape", 3, 4, {0xFF, 0xFF, 0xFF, 0xFF}, 0, 0x0F, 0x1F, 2, 0,
         {{PEB_XPM0, (UINT8)(e1[0] | ((e1[1] << 5) & 0xE0))}}, nullptr},
        // (refused part-way: the trunk is programmed again as it was, RefusedPartWay...)
        {"coding 2", 3, 2, {1, 2, 3, 4}, 0, 0x0F, 0x1F, 2, 0x04000006, {},
         "invalid encoding [2 (0x02)] specified"},
        {"slt 4", 3, 4, {1, 2, 3, 4}, 0, 0x0F, 0x1F, 4, 0x04000006, {},
         "invalid receive slicer threshold [4 (0x04)]"},
        {"ccs xsis clear", 3, 4, {1, 2, 3, 4}, 0, 0x0E, 0x1F, 2, 0, {{PEB_XSW, 0x1F}}, nullptr},
        {"ccs xsis set", 3, 4, {1, 2, 3, 4}, 0, 0x0F, 0x1F, 2, 0, {{PEB_XSW, 0x9F}}, nullptr},
        {"cas", 4, 4, {1, 2, 3, 4}, 0, 0x0F, 0x1F, 2, 0,
         {{PEB_XSP, 0x57}, {PEB_XS1, 0x0B}, {PEB_XS1 + 15, 0x55}}, nullptr},
        {"ccscrc", 5, 4, {1, 2, 3, 4}, 0, 0x0F, 0x1F, 2, 0,
         {{PEB_FMR1, 0x48}, {PEB_FMR2, 0x83}, {PEB_FMR0, 0xF4}}, nullptr},
    };
    for (const E1Case &k : cases) {
        SCOPED_TRACE(k.name);
        plat_framer_clear_writes();
        fr(1)->status.state = T1E1_STATE_INIT;  // no disable command in front of the writes
        QzT1E1ConfigEx c = dflt(1, k.frame, k.coding);
        memcpy(c.txPulseMask, k.xp, 4);
        c.autoDisable = k.ad;
        c.spareBits = k.sb;
        c.spareNational = k.xy;
        c.rxSlicerThresh = k.slt;
        // The log collects over all cases, so the count is taken before the call and must grow by
        // exactly one. The dash is only a filler for rows that expect no message.
        int before = kfx::log_count(k.log ? k.log : "-");
        EXPECT_EQ(config(1, 1, c), k.status) << kfx::log_dump();
        for (const auto &r : k.regs)
            EXPECT_EQ(written(1, r.first), r.second) << "register 0x" << std::hex << (int)r.first;
        if (k.log) {
            EXPECT_EQ(kfx::log_count(k.log), before + 1) << kfx::log_dump();
        }
    }
}

TEST_F(Trunks, E1IdleMasksKeepTimeSlotZeroAndCasSixteen)
{
    // Idling all slots before the configuration shows which ones the framing keeps out of the idle
    // mask.
    hwstream_idle_on(0xFFFFFFFFu, 0);  // every slot idling
    ASSERT_EQ(config(1, 1, dflt(1, T1E1_FRAME_CAS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    // Slot 0 is the top bit of the first mask byte, and slot 16 the top bit of the third, as 16 =
    // 2 * 8. Both are clear in 0x7F: one for frame alignment, the other because CAS signalling
    // uses it.
    EXPECT_EQ(reg(1, PEB_ICB(0)), 0x7F);
    EXPECT_EQ(reg(1, PEB_ICB(2)), 0x7F);
    plat_framer_clear_writes();
    // The argument is slot * 4 plus the trunk's place on its chip, from 0. Slot 16 on a CAS trunk
    // must cause no write at all.
    job([&] { framer_idle_on(1, 4 * 16 + 0); });
    EXPECT_EQ(written(1, PEB_ICB(2)), -1);
    // Slot 17 is the next bit, 0x40, so the mask goes from 0x7F to 0x3F.
    job([&] { framer_idle_off(1, 4 * 17 + 0); });
    EXPECT_EQ(reg(1, PEB_ICB(2)), 0x3F);
}

// ---- T1 register tables -------------------------------------------------------------------

struct T1Case {
    const char *name;
    // Here ad goes to autoDisable, sync to syncProc and ssc to selectSync, laid over the T1
    // defaults.
    UINT8 frame, ad, sync, ssc;
    UINT32 status;
    std::vector<std::pair<UINT8, int>> regs;
    const char *log;
};

TEST_F(Trunks, T1Programming)
{
    // Some rows differ in one field to isolate one bit. With ad 0x40 FMR1 drops from 0x38 to 0x30,
    // and with ssc 3 FMR4 goes from 0x06 to 0x1E, that is 3 << 3 added. In sync, 2 is SSP alone
    // and 3 is MCSP with SSP.
    const std::vector<T1Case> cases = {
        {"esf", T1E1_FRAME_ESF, 0, 0, 0, 0, {{PEB_FMR1, 0x38}, {PEB_FMR4, 0x06}}, nullptr},
        {"esf crc", T1E1_FRAME_ESF, 0x40, 0, 0, 0, {{PEB_FMR1, 0x30}}, nullptr},
        {"d4", T1E1_FRAME_D4, 0, 0, 0, 0, {{PEB_FMR1, 0x30}, {PEB_FMR4, 0x04}}, nullptr},
        // (the refused ones: the trunk is programmed again as it was, RefusedPartWay...)
        {"d4 mcsp and ssp", T1E1_FRAME_D4, 0, 3, 0, 0x04000005, {},
         "cannot specify both MCSP and SSP with D4 framing"},
        {"f4 ssp", T1E1_FRAME_F4, 0, 2, 0, 0x04000005, {},
         "cannot specify MCSP or SSP with F4 framing"},
        {"f72 ssp", T1E1_FRAME_F72, 0, 2, 0, 0, {{PEB_FMR2, 0xA2}, {PEB_FMR4, 0x07}}, nullptr},
        {"ssc 3 on d4", T1E1_FRAME_D4, 0, 0, 3, 0x04000006, {},
         "synchronization conditions [3 (0x03)] invalid for specified framing mode"},
        {"ssc 3 on esf", T1E1_FRAME_ESF, 0, 0, 3, 0, {{PEB_FMR4, 0x1E}}, nullptr},
    };
    for (const T1Case &k : cases) {
        SCOPED_TRACE(k.name);
        plat_framer_clear_writes();
        // Back to INIT, so a trunk left running by the case before does not put a disable command
        // in front of the writes.
        fr(2)->status.state = T1E1_STATE_INIT;
        QzT1E1ConfigEx c = dflt(0, k.frame, T1E1_CODE_B8ZS);
        c.autoDisable = k.ad;
        c.syncProc = k.sync;
        c.selectSync = k.ssc;
        int before = kfx::log_count(k.log ? k.log : "-");
        EXPECT_EQ(config(2, 0, c), k.status) << kfx::log_dump();
        for (const auto &r : k.regs)
            EXPECT_EQ(written(2, r.first), r.second) << "register 0x" << std::hex << (int)r.first;
        if (k.log) {
            EXPECT_EQ(kfx::log_count(k.log), before + 1) << kfx::log_dump();
        }
    }
}

TEST_F(Trunks, T1ChannelsIdleAndClearChannels)
{
    EXPECT_EQ(framer_t1_raw2mapped(0), 1u);
    // In every group of four slots the last carries no channel, so slot 30 has seven gaps before
    // it: 30 - 7 + 1 = channel 24.
    EXPECT_EQ(framer_t1_raw2mapped(30), 24u);
    EXPECT_EQ(framer_t1_raw2mapped(32), 0x0E000010u);
    ASSERT_EQ(config(2, 0, dflt(0, T1E1_FRAME_ESF, T1E1_CODE_NOZCS)), 0u) << kfx::log_dump();
    // Channels count from 0 in this record, which makes 24 the first invalid one; 255 stands for
    // all of them. The last try has a valid channel and a setting of 2, which is refused with
    // another code.
    QzT1E1_ConfigChannel cc = {24, 1, {0, 0}};
    job([&] {
        EXPECT_EQ(t1e1_ch_cfg(2, 176, &cc, 4), 0x0E000010u);
        cc = {255, 1, {0, 0}};
        EXPECT_EQ(t1e1_ch_cfg(2, 176, &cc, 4), 0u);
        cc = {3, 2, {0, 0}};
        EXPECT_EQ(t1e1_ch_cfg(2, 176, &cc, 4), 0x0E00000Bu);
    });
    // Three registers of eight bits cover the 24 channels, and all of them are clear channels now.
    for (UINT8 r = 0; r < 3; r++)
        EXPECT_EQ(reg(2, PEB_CCB1 + r), 0xFF);
    // slots 3, 7, ..., 31 carry no channel
    plat_framer_clear_writes();
    job([&] {
        // The added 1 selects trunk 2, the second on its chip.
        for (UINT32 r = 3; r < 32; r += 4) {
            framer_idle_on(2, 4 * r + 1);
            framer_idle_off(2, 4 * r + 1);
        }
    });
    EXPECT_TRUE(plat_framer_writes().empty());
    // idle on takes the clear channel away; off on a nozcs trunk gives it back
    job([&] { framer_idle_on(2, 4 * 0 + 1); });
    // Slot 0 is the top bit in both registers. Idle and clear channel exclude each other, so the
    // two bits have to change together.
    EXPECT_EQ(reg(2, PEB_ICB(0)) & 0x80, 0x80);
    EXPECT_EQ(reg(2, PEB_CCB1) & 0x80, 0);
    job([&] { framer_idle_off(2, 4 * 0 + 1); });
    EXPECT_EQ(reg(2, PEB_ICB(0)) & 0x80, 0);
    EXPECT_EQ(reg(2, PEB_CCB1) & 0x80, 0x80);
    UINT8 st[36];
    job([&] { EXPECT_EQ(t1e1_ch_status(2, 176, st, 36), 0u); });
    EXPECT_EQ(st[0], 0x00);
    EXPECT_EQ(st[1], 0xFF);
    EXPECT_EQ(st[3], 0xFF);
}

// ---- commands -------------------------------------------------------------------------------

TEST_F(Trunks, CommandStateRules)
{
    EXPECT_EQ(cmd(1, FRAMER_CMD_ENABLE, 0), 0x0E000015u);  // not configured at all
    // Setting the mode by hand separates two checks: without a mode the answer is "not
    // configured", with a mode but still in INIT it is a state error. Disable is accepted even
    // then.
    job([&] { fr(1)->mode = T1E1_MODE_E1; });             // configured, still INIT
    EXPECT_EQ(cmd(1, FRAMER_CMD_ENABLE, 0), 0x04000004u);
    EXPECT_EQ(cmd(1, FRAMER_CMD_AIS, 2), 0x04000004u);
    EXPECT_EQ(cmd(1, FRAMER_CMD_DISABLE, 0), 0u);
    // The command number 13 is unknown and gets a code of its own, distinct from the state error.
    EXPECT_EQ(cmd(1, 13, 0), 0x04000003u);
    // configured without a line: NO CONNECT
    ASSERT_EQ(config(1, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    EXPECT_EQ(state(1), (UINT32)T1E1_STATE_NOCONNECT);
    plat_framer_clear_writes();
    // The trunk is already enabled and has no signal, so enable and resync succeed without
    // touching a register.
    EXPECT_EQ(cmd(1, FRAMER_CMD_ENABLE, 0), 0u);
    EXPECT_EQ(cmd(1, FRAMER_CMD_RESYNC, 0), 0u);
    EXPECT_TRUE(plat_framer_writes().empty());
    EXPECT_EQ(cmd(1, FRAMER_CMD_DISABLE, 0), 0u);
    EXPECT_EQ(state(1), (UINT32)T1E1_STATE_DISABLED);
    EXPECT_EQ(reg(1, PEB_GCR) & 1, 1);
    // A second disable is accepted as well, so callers need not know the state first.
    EXPECT_EQ(cmd(1, FRAMER_CMD_DISABLE, 0), 0u);
    EXPECT_EQ(cmd(1, FRAMER_CMD_ENABLE, 0), 0u);
    // Enabling looks at the line again; there is still no signal, so the trunk returns to NO
    // CONNECT.
    EXPECT_EQ(state(1), (UINT32)T1E1_STATE_NOCONNECT);
}

// One command and the status field it must change. The pointer to member lets a single loop check
// a different field of T1E1_STATUS in each row.
struct FlagCase {
    UINT8 command, flags, bits;
    UINT32 status;
    UINT32 T1E1_STATUS::*field;
    UINT32 want;
};

TEST_F(Trunks, CommandFlags)
{
    ASSERT_EQ(config(1, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    // The rows run in order on one trunk and build on each other. AIS gives txalarm 3, the remote
    // alarm adds 4 to make 7, and AIS off leaves 4. Repeating the simulation keeps an E1 trunk at
    // 1, unlike the stepping of T1.
    const FlagCase cases[] = {
        {FRAMER_CMD_PRBS, 0x01 | 0x08, 0, 0, &T1E1_STATUS::prbs, 17},
        {FRAMER_CMD_PRBS, 0x10, 0, 0, &T1E1_STATUS::prbs, 8},
        {FRAMER_CMD_AIS, 0x03, 0, 0, &T1E1_STATUS::txalarm, 3},
        {FRAMER_CMD_RA, 0x01, 0, 0, &T1E1_STATUS::txalarm, 7},
        {FRAMER_CMD_AIS, 0x00, 0, 0, &T1E1_STATUS::txalarm, 4},
        {FRAMER_CMD_SIM, 0x00, 0, 0, &T1E1_STATUS::sim_state, 1},
        {FRAMER_CMD_SIM, 0x00, 0, 0, &T1E1_STATUS::sim_state, 1},
        {FRAMER_CMD_SIM, 0x01, 0, 0, &T1E1_STATUS::sim_state, 0},
    };
    for (const FlagCase &k : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << (int)k.command << " flags " << (int)k.flags);
        EXPECT_EQ(cmd(1, k.command, k.flags, 0, k.bits), k.status);
        EXPECT_EQ(fr(1)->status.*k.field, k.want);
    }
    EXPECT_EQ(reg(1, PEB_LCR1) & 0xC0, 0x80);  // the last prbs: monitoring only
    // a multiframe resync of a trunk without one (sync first: a trunk looped to itself)
    job([&] { plat_framer_set_rx(0, 0); });
    // Nothing here watches the line, so the trunk is disabled and enabled to make the driver look
    // at it again and find sync.
    EXPECT_EQ(cmd(1, FRAMER_CMD_DISABLE, 0), 0u);
    EXPECT_EQ(cmd(1, FRAMER_CMD_ENABLE, 0), 0u);
    EXPECT_EQ(state(1), (UINT32)T1E1_STATE_SYNC);
    EXPECT_EQ(cmd(1, FRAMER_CMD_RESYNC, 0), 0u);
    EXPECT_EQ(written(1, PEB_FMR0) & 0x02, 0x02);
    EXPECT_EQ(cmd(1, FRAMER_CMD_RESYNC, 0x01), 0x04000005u);
    // line loopback codes: the length is checked before anything is written
    plat_framer_clear_writes();
    // Nine bits is one more than the longest code, 8.
    EXPECT_EQ(cmd(1, FRAMER_CMD_LLBUP, 0x01, 0x5A, 9), 0x04000006u);
    EXPECT_TRUE(plat_framer_writes().empty());
    EXPECT_EQ(cmd(1, FRAMER_CMD_LLBUP, 0x01 | 0x04, 0x5A, 6), 0u);
    EXPECT_EQ(written(1, PEB_LCR3), 0x5A);
    // The status keeps the code itself, 0x5A, in the low byte, with a mark above it.
    EXPECT_EQ(fr(1)->status.loop.llb.upcode, 0x4000005Au);
    EXPECT_EQ(reg(1, PEB_LCR1) & 0x33, 0x13);
    EXPECT_EQ(reg(1, PEB_FMR3) & 0x30, 0x10);
    EXPECT_EQ(cmd(1, FRAMER_CMD_LOOP, 0, 0, 0, 4), 0x04000006u);
    EXPECT_EQ(cmd(1, FRAMER_CMD_DEFECT, 0x01 | 0x20), 0u);
    // The defect flags reach the register unchanged: 0x01 | 0x20 = 0x21.
    EXPECT_EQ(written(1, PEB_IERR), 0x21);
}

TEST_F(Trunks, T1AlarmSimulationRunsEightStepsThenStops)
{
    ASSERT_EQ(config(2, 0, dflt(0, T1E1_FRAME_ESF, T1E1_CODE_B8ZS)), 0u) << kfx::log_dump();
    std::vector<UINT32> steps;
    // Nine identical commands: the first eight step the simulation from 1 to 8, and the ninth ends
    // it at 0.
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(cmd(2, FRAMER_CMD_SIM, 0), 0u);
        steps.push_back(fr(2)->status.sim_state);
    }
    EXPECT_EQ(steps, (std::vector<UINT32>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
}

TEST_F(Trunks, CarrierControlChecksTheAlarmsBeforeTheLoop)
{
    ASSERT_EQ(config(1, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    // An invalid alarm value together with a valid loop. If the loop were set first, the refusal
    // would leave the trunk looped, which the checks on writes and loop mode rule out.
    QzT1E1_ControlCarrier cc = {0x04, 1, {0, 0}};
    plat_framer_clear_writes();
    job([&] {
        EXPECT_EQ(t1e1_ctrl(1, 176, &cc, 3), 0x0E000009u);
        EXPECT_EQ(t1e1_ctrl(1, 176, &cc, 4), 0x0E00000Bu);
        // The other way round: the alarm part is fine and the loop value 3 is refused, again
        // without a write.
        cc = {0x00, 3, {0, 0}};
        EXPECT_EQ(t1e1_ctrl(1, 176, &cc, 4), 0x0E00000Bu);
    });
    EXPECT_TRUE(plat_framer_writes().empty());
    EXPECT_EQ(fr(1)->status.loop.mode, 0u);
    cc = {0x03, 1, {0, 0}};
    job([&] { EXPECT_EQ(t1e1_ctrl(1, 176, &cc, 4), 0u); });
    // The record and the status number loops differently: 1 in the record is mode 3 with flags 2
    // in the status.
    EXPECT_EQ(fr(1)->status.loop.mode, 3u);
    EXPECT_EQ(fr(1)->status.loop.flags, 2u);
    EXPECT_EQ(fr(1)->status.txalarm, 5u);
}

// ---- interrupts, ring and overload --------------------------------------------------------

class FramerTask : public T1E1Test {
protected:
    // Both options are on: "$framer" handles interrupts and the ring, and the tester collects
    // notifications, so line changes take effect as the clock advances.
    void SetUp() override { start(Options{true, true}); }
    // trunks 1 and 2 cabled to each other on the board
    void cross()
    {
        plat_framer_set_rx(0, 1);
        plat_framer_set_rx(1, 0);
    }
};

TEST_F(FramerTask, E1CcscrcReachesSyncOnBothEndsAndReportsIt)
{
    cross();
    // Drops the reports made when the receiver registered, so the search below finds only those of
    // the configuration.
    notifs().clear();
    ASSERT_EQ(config(1, 1, dflt(1, T1E1_FRAME_CCSCRC, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    ASSERT_EQ(config(2, 1, dflt(1, T1E1_FRAME_CCSCRC, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    kfx::advance_ms(5);
    EXPECT_EQ(state(1), (UINT32)T1E1_STATE_SYNC) << kfx::log_dump();
    EXPECT_EQ(state(2), (UINT32)T1E1_STATE_SYNC);
    EXPECT_EQ(led(16), 1u);
    EXPECT_EQ(led(17), 1u);
    bool reported = false;
    // Several reports may arrive on the way to sync; it is enough that one of them tells of trunk
    // 1 in sync.
    for (const Notif &n : notifs())
        reported |= n.code == T1E1_NOTIF_STATUS && n.trunk == 1 && n.sync == CARRIER_SYNC;
    EXPECT_TRUE(reported);
    // AIS from 1: BLUE on 2; remote alarm: YELLOW
    EXPECT_EQ(cmd(1, FRAMER_CMD_AIS, 0x02), 0u);
    kfx::advance_ms(5);
    EXPECT_EQ(fr(2)->status.alarmState, T1E1_ALARM_BLUE);
    EXPECT_EQ(state(2), (UINT32)T1E1_STATE_NOSYNC);
    // AIS has to end before the remote alarm starts, since trunk 2 must regain alignment to see
    // it. YELLOW leaves trunk 2 in SYNC, whereas BLUE took it away.
    EXPECT_EQ(cmd(1, FRAMER_CMD_AIS, 0), 0u);
    EXPECT_EQ(cmd(1, FRAMER_CMD_RA, 0x01), 0u);
    kfx::advance_ms(5);
    EXPECT_EQ(fr(2)->status.alarmState, T1E1_ALARM_YELLOW);
    EXPECT_EQ(state(2), (UINT32)T1E1_STATE_SYNC);
    // disabling 1 is loss of signal on 2, RED
    EXPECT_EQ(cmd(1, FRAMER_CMD_DISABLE, 0), 0u);
    kfx::advance_ms(5);
    EXPECT_EQ(state(2), (UINT32)T1E1_STATE_NOCONNECT);
    EXPECT_EQ(fr(2)->status.alarmState, T1E1_ALARM_RED);
    EXPECT_EQ(led(17), 0x80000002u);
}

TEST_F(FramerTask, CrcFramingAgainstPlainLeavesTheCrcSideWithoutSync)
{
    cross();
    ASSERT_EQ(config(1, 1, dflt(1, T1E1_FRAME_CCSCRC, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    ASSERT_EQ(config(2, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    kfx::advance_ms(5);
    // Each side judges what it receives by its own framing. Trunk 1 waits for CRC multiframes that
    // trunk 2 does not send, while trunk 2 is content with the plain frame alignment.
    EXPECT_EQ(state(1), (UINT32)T1E1_STATE_NOSYNC);
    EXPECT_EQ(state(2), (UINT32)T1E1_STATE_SYNC);
}

TEST_F(FramerTask, T1EsfReachesSyncAndD4AgainstEsfDoesNot)
{
    cross();
    ASSERT_EQ(config(1, 0, dflt(0, T1E1_FRAME_ESF, T1E1_CODE_B8ZS)), 0u) << kfx::log_dump();
    ASSERT_EQ(config(2, 0, dflt(0, T1E1_FRAME_ESF, T1E1_CODE_B8ZS)), 0u) << kfx::log_dump();
    kfx::advance_ms(5);
    EXPECT_EQ(state(1), (UINT32)T1E1_STATE_SYNC);
    EXPECT_EQ(state(2), (UINT32)T1E1_STATE_SYNC);
    // Only trunk 2 is changed, yet both ends lose sync, as neither receives the framing it is set
    // to.
    ASSERT_EQ(config(2, 0, dflt(0, T1E1_FRAME_D4, T1E1_CODE_B8ZS)), 0u) << kfx::log_dump();
    kfx::advance_ms(5);
    EXPECT_EQ(state(1), (UINT32)T1E1_STATE_NOSYNC);
    EXPECT_EQ(state(2), (UINT32)T1E1_STATE_NOSYNC);
}

TEST_F(FramerTask, FullRingCountsTheLossAndNoStateIsLost)
{
    cross();
    ASSERT_EQ(config(1, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    ASSERT_EQ(config(2, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    kfx::advance_ms(5);
    ASSERT_EQ(state(2), (UINT32)T1E1_STATE_SYNC);
    // every entry still owned by the task: the next interrupt finds no room
    for (FRAMER_EVTINFO &e : rkot1e1->shared.ring)
        e.ctrl |= FRAMER_EVT_OWNED;
    UINT32 oflow = rkot1e1->evt_oflow;
    UINT32 before = rkot1e1->shared.stats[1].curr[rkot1e1->shared.curr_index].interrupts;
    // This is the entry the interrupt handler will try next. It alone stays marked below, so the
    // handler finds no room although the rest of the ring is free.
    FRAMER_EVTINFO *next = rkot1e1->isr_next;
    // Queued and not run here: the signal is lost once the clock advances, by which time the ring
    // has been prepared.
    jobs().push_back([] { plat_framer_set_rx_state(1, 0); });  // trunk 2 loses its signal
    for (FRAMER_EVTINFO &e : rkot1e1->shared.ring)
        if (&e != next)
            e.ctrl = 0;  // the task can drain once it runs again
    kfx::advance_ms(3);
    EXPECT_GT(rkot1e1->evt_oflow, oflow);
    // The interrupt is counted even though its event found no place in the ring.
    EXPECT_GT(rkot1e1->shared.stats[1].curr[rkot1e1->shared.curr_index].interrupts, before);
    EXPECT_EQ(state(2), (UINT32)T1E1_STATE_NOCONNECT) << "the lost event's state from a fresh poll";
    EXPECT_EQ(rkot1e1->shared.commoflow, 0u);
}

TEST_F(FramerTask, InterruptFloodSwitchesTheTrunkOffUntilItStops)
{
    cross();
    ASSERT_EQ(config(1, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    ASSERT_EQ(config(2, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    kfx::advance_ms(5);
    ASSERT_EQ(state(1), (UINT32)T1E1_STATE_SYNC);
    notifs().clear();
    // Both halves of the counters are added up, because a second boundary may switch the current
    // one during the flood.
    UINT32 crc_before = rkot1e1->shared.stats[1].curr[0].isr_crc4 +
                        rkot1e1->shared.stats[1].curr[1].isr_crc4;
    // 70 CRC interrupts of trunk 1 within the second, with some on trunk 2 between them
    for (int i = 0; i < 70; i++) {
        const char *crc[] = {"crc", "1"};
        char reply[128];
        ASSERT_EQ(plat_framer_fault(0, 2, crc, reply, sizeof reply), 0) << reply;
        // True for i = 0, 10, ..., 60, so trunk 2 gets 7 interrupts; the counter check below
        // expects exactly these, which shows the flood on trunk 1 cost trunk 2 none.
        if (i % 10 == 0) {
            ASSERT_EQ(plat_framer_fault(1, 2, crc, reply, sizeof reply), 0) << reply;
        }
        kfx::advance_ms(1);
    }
    EXPECT_EQ(state(1), (UINT32)T1E1_STATE_IRQOFLOW);
    // The mask is indexed by trunk number, so trunk 1 is bit 1 and bit 0 is not its bit.
    EXPECT_NE(rkot1e1->shared.irqoflow & (1u << 1), 0u);
    // All sources of this register are masked, which is what stops the flood; recovery must put
    // the normal mask back.
    EXPECT_EQ(reg(1, PEB_IMR(0)), 0xFF);
    EXPECT_EQ(rkot1e1->shared.stats[1].curr[0].isr_crc4 + rkot1e1->shared.stats[1].curr[1].isr_crc4,
              crc_before + 7);
    EXPECT_EQ(state(2), (UINT32)T1E1_STATE_SYNC);
    // the next second reports it and, the line being good, brings the trunk back
    kfx::advance_ms(1000);
    EXPECT_EQ(state(1), (UINT32)T1E1_STATE_SYNC) << kfx::log_dump();
    EXPECT_EQ(rkot1e1->shared.irqoflow, 0u);
    EXPECT_EQ(reg(1, PEB_IMR(0)), 0xDB);
    bool lost = false;
    for (const Notif &n : notifs())
        lost |= n.code == T1E1_NOTIF_STATUS && n.trunk == 1 && n.sync == CARRIER_LOST;
    EXPECT_TRUE(lost) << "the overload is reported";
}

TEST_F(FramerTask, OverloadRecoveryWithAisAndLostAlignmentReenables)
{
    ASSERT_EQ(config(3, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    // The overload is set up by hand, in the order a flood leaves behind: interrupts off, the
    // state, then the bit for trunk 3. The line meanwhile carries a signal that is only AIS.
    job([&] {
        framer_int_dis(fr(3));
        fr(3)->status.state = T1E1_STATE_IRQOFLOW;
        rkot1e1->shared.irqoflow |= 1u << 3;
        plat_framer_set_rx_state(2, PLAT_LINE_SIGNAL | PLAT_LINE_AIS);
    });
    kfx::advance_ms(1000);
    EXPECT_EQ(rkot1e1->shared.irqoflow, 0u);
    // Recovery takes the state from the line as it is now, so the trunk ends in NO SYNC with BLUE
    // and its interrupts unmasked.
    EXPECT_EQ(state(3), (UINT32)T1E1_STATE_NOSYNC);
    EXPECT_EQ(fr(3)->status.alarmState, T1E1_ALARM_BLUE);
    EXPECT_EQ(reg(3, PEB_IMR(2)), 0x00);
}

TEST_F(FramerTask, StatusAndPerformanceRecordsOfAConfiguredTrunk)
{
    cross();
    ASSERT_EQ(config(1, 1, dflt(1, T1E1_FRAME_CCSCRC, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
    kfx::advance_ms(3);
    UINT8 st[48], perf[QZT1E1_PERF_BYTES];
    // A non-zero fill, so that the zeros checked below must have been written by the call.
    memset(st, 0xEE, sizeof st);
    QzT1E1_SupvCarrier supv = {0xFF, 0, {0, 0}};
    job([&] {
        EXPECT_EQ(t1e1_status(1, 176, 0, st, sizeof st), 0u);
        EXPECT_EQ(t1e1_perf(1, 176, 1, perf, sizeof perf - 1), 0x0E000009u);
        EXPECT_EQ(t1e1_perf(1, 176, 1, perf, sizeof perf), 0u);
        // The same request gives different codes: the configured trunk refuses the 0xFF itself,
        // while trunk 2 is turned away earlier for having no configuration.
        EXPECT_EQ(t1e1_supervise(1, 176, &supv, 4), 0x0E00000Fu);
        EXPECT_EQ(t1e1_supervise(2, 176, &supv, 4), 0x0E000015u);
    });
    // trunk 2, its far end, brought up and not configured, sends frame alignment without CRC4
    EXPECT_EQ(st[0], 0);
    EXPECT_EQ(st[2], 0);  // wordalign
    EXPECT_EQ(st[3], CARRIER_NOSYNC);
    EXPECT_EQ(st[4], T1E1_FRAME_CCSCRC);
    EXPECT_EQ(st[5], T1E1_CODE_HDB3);
    EXPECT_EQ(st[9], 1);  // loopMaster
    // A 16-bit count, high byte first.
    EXPECT_EQ(st[24] << 8 | st[25], 0);  // no interval held yet
}

TEST(FramerNoReceiver, EveryStateChangeIsADroppedReport)
{
    // A fixture object made by hand, because this test needs other start options than FramerTask.
    // The empty TestBody only makes the class concrete, and TearDown has to be called explicitly
    // at the end.
    struct Test : T1E1Test {
        void TestBody() override {}
    } t;
    t.start(Options{true, false});
    ASSERT_EQ(t.config(1, 1, T1E1Test::dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u);
    FRTASK_LINEINFO *l = framer_lineinfo(1);
    ASSERT_NE(l, nullptr);
    EXPECT_GE(l->notif_status.drop, 1u);
    EXPECT_GE(l->notif_alarms.drop, 1u);
    // With nobody registered each report counts as dropped and none as sent; the drops are kept
    // per line and per kind.
    EXPECT_EQ(l->notif_status.sent + l->notif_alarms.sent, 0u);
    UINT32 drops = l->notif_status.drop;
    EXPECT_EQ(t.cmd(1, FRAMER_CMD_DISABLE, 0), 0u);
    EXPECT_EQ(t.cmd(1, FRAMER_CMD_ENABLE, 0), 0u);
    EXPECT_GT(l->notif_status.drop, drops);
    t.TearDown();
}

// "$swi"'s place: the default receiver has the notifications until a task registers, which takes
// them over whenever it comes, and gets them back, every trunk reported again, when it
// deregisters.
TEST(FramerDefaultReceiver, ARegisteredTaskTakesTheNotificationsOverAndGivesThemBack)
{
    // Built by hand like the one above, here to spawn a further task through the options.
    struct Test : T1E1Test {
        void TestBody() override {}
    } t;
    TCB *dflt = nullptr;
    UINT32 dfltStatus = 0xFFFFFFFFu;
    // The tester is not registered by start() this time. The "dflt" task registers as the default
    // receiver while the board boots, ahead of the first configuration.
    t.start(Options{true, false, [&] {
                        dflt = kfx::spawn_fn("dflt", 21, [&] {
                            rko_reguser_msg(receive_notif);
                            dfltStatus = framer_reg_default_notif();
                        });
                    }});
    ASSERT_EQ(t.config(1, 1, T1E1Test::dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u);
    FRTASK_CTX *c = rkot1e1->frtask;
    EXPECT_EQ(dfltStatus, 0u);
    EXPECT_EQ(c->notiftask, dflt);
    TCB *tester = nullptr;
    UINT32 before = framer_lineinfo(1)->notif_status.sent;
    // Jobs run in the tester's task, so the current task here is the one that becomes the
    // registered receiver.
    t.job([&] {
        tester = rko_task_getcurr();
        EXPECT_EQ(framer_reg_notif(1), 0u);  // taken over from the default
    });
    EXPECT_EQ(c->notiftask, tester);
    EXPECT_GT(framer_lineinfo(1)->notif_status.sent, before);  // its first report
    before = framer_lineinfo(1)->notif_status.sent;
    t.job([&] {
        // Only one task can be registered besides the default, and even the holder cannot register
        // twice. The flag 0 gives the registration up.
        EXPECT_EQ(framer_reg_notif(1), 0x0E000008u);  // one registered task
        EXPECT_EQ(framer_reg_notif(0), 0u);
    });
    EXPECT_EQ(c->notiftask, dflt);
    // A rising count after the handover shows that the default receiver was told the trunk's state
    // anew.
    EXPECT_GT(framer_lineinfo(1)->notif_status.sent, before);  // every trunk again
    t.TearDown();
}

TEST_F(FramerTask, RegistrationIsForOneTask)
{
    job([&] {
        EXPECT_EQ(framer_reg_notif(1), 0x0E000008u);  // the tester is registered already
        // Only 0 and 1 are known flags. The value 2 gets another code than the refused second
        // registration, and one log line.
        EXPECT_EQ(framer_reg_notif(2), 0x0E000001u);
        // A forced report needs a trunk from 1 to 4; 5 and 0 lie just outside.
        EXPECT_EQ(framer_force_notif(5), 0x0E000012u);
        EXPECT_EQ(framer_force_notif(0), 0x0E000012u);
    });
    EXPECT_EQ(kfx::log_count("unknown registration flag [0x00000002]"), 1);
}

}  // namespace
