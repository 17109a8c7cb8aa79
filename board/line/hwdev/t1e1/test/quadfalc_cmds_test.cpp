// The console set "quadfalc": register lists, live and shadow reads, writes, resets and the
// pulse decoding, live and on a snapshot.
#include <gtest/gtest.h>

#include <string>

#include "../framer_regs.h"
#include "kcmdtest.h"
#include "plat/dev.h"
#include "plat/framer_model.h"
#include "rko/framer.h"
#include "rko/hwstream.h"
#include "t1e1_fixture.h"

namespace {

using kcmdtest::Lines;

// Exercises the "quadfalc" console commands, which list, read and write the framer chip's
// registers, reset parts of a framer and decode pulse shapes. The fixture brings up the trunk
// layer on the chip model; tests configure trunks, issue commands, and check the replies as well
// as the registers and writes the model recorded. A "*" before a register marks a value read from
// the chip, a "~" one taken from the framer's shadow copy. On a snapshot the shadow is the one
// source, and commands that would change the chip are refused.
class Quadfalc : public kcmdtest::ConsoleTest {
protected:
    // Nulls the trunk layer pointer left by an earlier test, then brings up the system layer
    // before the trunk layer. Either failure ends the setup with the collected log.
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
        // The hook and the stuck-command setting are held by the model and would carry over into
        // later tests. They are undone here so that a test which stops early leaves nothing behind
        // either.
        plat_framer_set_sis_hook(nullptr);
        plat_framer_set_cmd_stuck(0);
        kcmdtest::ConsoleTest::TearDown();
        rkot1e1 = nullptr;
    }
    UINT32 config(UINT32 trunk, UINT32 type, UINT8 frame, UINT8 coding)
    {
        // Starts as a failure code, so the callers' checks for 0 hold only if the call really ran.
        UINT32 st = 0xFFFFFFFFu;
        act([&] {
            QzT1E1ConfigEx c = t1e1test::T1E1Test::dflt(type, frame, coding);
            st = t1e1_config(trunk, type, &c, sizeof c);
        });
        return st;
    }
};

TEST_F(Quadfalc, RegisterListsLive)
{
    // One trunk of each type: type 1 makes trunk 1 an E1 framer, type 0 makes trunk 2 a T1 framer.
    // The list of framer 2 must therefore use the T1 names, such as coec, which the E1 table
    // lacks.
    ASSERT_EQ(config(1, 1, T1E1_FRAME_CCSCRC, T1E1_CODE_HDB3), 0u);
    ASSERT_EQ(config(2, 0, T1E1_FRAME_ESF, T1E1_CODE_B8ZS), 0u);
    kfx::advance_ms(1500);
    // Even in this live list some rows show "~". They are the write-only registers, such as cmdr
    // and dec, and those that the names table flags with a "*", such as the error counters and the
    // interrupt status; these come from the shadow.
    const Lines regs = {
        "Framer number 2 [T1] Register Set",
        "===============================================================================",
        "~   cmdr: 0x50",
        "*   mode: 0xE0",
        "*    ipc: 0x00",
        "*   ccr1: 0x00",
        "*   ccr2: 0x00",
        "*   imr0: 0xD9",
        "*   imr1: 0xFD",
        "*   imr2: 0x00",
        "*   imr3: 0x74",
        "*   imr4: 0x3F",
        "~   ierr: 0x00",
        "*   fmr0: 0xF0",
        "*   fmr1: 0x38",
        "*   fmr2: 0x82",
        "*   loop: 0x00",
        "*   fmr4: 0x06",
        "*   fmr5: 0x00",
        "*    xc0: 0x00",
        "*    xc1: 0x24",
        "*    rc0: 0x00",
        "*    rc1: 0x24",
        "*   xpm0: 0xD7",
        "*   xpm1: 0x22",
        "*   xpm2: 0x01",
        "*   tswm: 0x00",
        "*   idle: 0x55",
        "*   xdl1: 0xFF",
        "*   xdl2: 0xFF",
        "*   xdl3: 0xFF",
        "*   ccb1: 0x00",
        "*   ccb2: 0x00",
        "*   ccb3: 0x00",
        "*   icb1: 0x00",
        "*   icb2: 0x00",
        "*   icb3: 0x00",
        "*   icb4: 0x00",
        "*   lim0: 0x00",
        "*   lim1: 0x20",
        "*    pcd: 0x0A",
        "*    pcr: 0x15",
        "*   lim2: 0x22",
        "*   lcr1: 0x00",
        "*   lcr2: 0x00",
        "*   lcr3: 0x00",
        "*   sic1: 0xC2",
        "*   sic2: 0x02",
        "*   sic3: 0x04",
        "*   cmr1: 0x78",
        "*   cmr2: 0x20",
        "*    gcr: 0x40",
        "*   vstr: 0x00",
        "*   frs0: 0xA0",
        "*   frs1: 0x00",
        "*    rsp: 0x00",
        "~    fec: 0x0000",
        "~    cvc: 0x0000",
        "~    cec: 0x0000",
        "~    ebc: 0x0000",
        "~    bec: 0x0000",
        "~   coec: 0x0000",
        "~    dec: 0x3F",
        "*    sis: 0x00",
        "~   isr0: 0x00",
        "~   isr1: 0x00",
        "~   isr2: 0x00",
        "~   isr3: 0x00",
        "~   isr4: 0x00",
        "~    gis: 0x00",
        "*    cis: 0x00",
        "*    pc1: 0x00",
        "*    pc2: 0x47",
        "*    pc3: 0x72",
        "*    pc4: 0x77",
        "*    pc5: 0x01",
        "*   gpc1: 0xE0",
        "*    pc6: 0x40",
        "*   gcm1: 0x00",
        "*   gcm2: 0x18",
        "*   gcm3: 0xFB",
        "*   gcm4: 0x0B",
        "*   gcm5: 0x01",
        "*   gcm6: 0x0B",
        "*   gcm7: 0xDB",
        "*   gcm8: 0xDF",
        "*   tpc0: 0x00",
    };
    // Each cell gives the name, the offset, the width (B for byte, W for word), the access, a G
    // for registers global to the chip, and a "*" for those that a plain read takes from the
    // shadow.
    const Lines names = {
        "E1 Framer Register Set",
        "===============================================================================",
        "  cmdr 0x02 B  W  |  mode 0x03 B RW  |   ipc 0x08 B RWG |  ccr1 0x09 B RW  |",
        "  ccr2 0x0A B RW  |  imr0 0x14 B RW  |  imr1 0x15 B RW  |  imr2 0x16 B RW  |",
        "  imr3 0x17 B RW  |  imr4 0x18 B RW  |  ierr 0x1B B  W  |  fmr0 0x1C B RW  |",
        "  fmr1 0x1D B RW  |  fmr2 0x1E B RW  |  loop 0x1F B RW  |   xsw 0x20 B RW  |",
        "   xsp 0x21 B RW  |   xc0 0x22 B RW  |   xc1 0x23 B RW  |   rc0 0x24 B RW  |",
        "   rc1 0x25 B RW  |  xpm0 0x26 B RW  |  xpm1 0x27 B RW  |  xpm2 0x28 B RW  |",
        "  tswm 0x29 B RW  |  idle 0x2B B RW  |  xdl1 0x2C B RW  |  xdl2 0x2D B RW  |",
        "  xdl3 0x2E B RW  |  fmr3 0x31 B RW  |  icb1 0x32 B RW  |  icb2 0x33 B RW  |",
        "  icb3 0x34 B RW  |  icb4 0x35 B RW  |  lim0 0x36 B RW  |  lim1 0x37 B RW  |",
        "   pcd 0x38 B RW  |   pcr 0x39 B RW  |  lim2 0x3A B RW  |  lcr1 0x3B B RW  |",
        "  lcr2 0x3C B RW  |  lcr3 0x3D B RW  |  sic1 0x3E B RW  |  sic2 0x3F B RW  |",
        "  sic3 0x40 B RW  |  cmr1 0x44 B RW  |  cmr2 0x45 B RW  |   gcr 0x46 B RW  |",
        "  vstr 0x4A B R G |  frs0 0x4C B R   |  frs1 0x4D B R   |   rsp 0x4F B R   |",
        "   fec 0x50 W R  *|   cvc 0x52 W R  *|  cec1 0x54 W R  *|   ebc 0x56 W R  *|",
        "  cec2 0x58 W R  *|  cec3 0x5A W R  *|   dec 0x60 B  W  |   sis 0x64 B R   |",
        "  isr0 0x68 B R  *|  isr1 0x69 B R  *|  isr2 0x6A B R  *|  isr3 0x6B B R  *|",
        "  isr4 0x6C B R  *|   gis 0x6E B R  *|   cis 0x6F B R G |   xs1 0x70 B RW  |",
        "   xs2 0x71 B RW  |   xs3 0x72 B RW  |   xs4 0x73 B RW  |   xs5 0x74 B RW  |",
        "   xs6 0x75 B RW  |   xs7 0x76 B RW  |   xs8 0x77 B RW  |   xs9 0x78 B RW  |",
        "  xs10 0x79 B RW  |  xs11 0x7A B RW  |  xs12 0x7B B RW  |  xs13 0x7C B RW  |",
        "  xs14 0x7D B RW  |  xs15 0x7E B RW  |  xs16 0x7F B RW  |   pc1 0x80 B RW  |",
        "   pc2 0x81 B RW  |   pc3 0x82 B RW  |   pc4 0x83 B RW  |   pc5 0x84 B RW  |",
        "  gpc1 0x85 B RWG |   pc6 0x86 B RW  |  gcm1 0x92 B RWG |  gcm2 0x93 B RWG |",
        "  gcm3 0x94 B RWG |  gcm4 0x95 B RWG |  gcm5 0x96 B RWG |  gcm6 0x97 B RWG |",
        "  gcm7 0x98 B RWG |  gcm8 0x99 B RWG |  tpc0 0xA8 B RW  |  gpc3 0xD3 B RWG |",
        "  gpc4 0xD4 B RWG |  gpc5 0xD5 B RWG |  gpc6 0xD6 B RWG |  prbs 0xDA B R   |",
    };
    EXPECT_EQ(cmd("[quadfalc] regs 2"), regs);
    EXPECT_EQ(cmd("[quadfalc] names e1"), names);
    EXPECT_EQ(cmd("[quadfalc] names E1"), names);
    // An unknown type gets the usage line, while the two spellings above show that letter case
    // does not matter.
    EXPECT_EQ(cmd("[quadfalc] names x1"), (Lines{"ERROR: Expecting: names <framer type>"}));
    Lines t1 = cmd("[quadfalc] names t1");
    ASSERT_GE(t1.size(), 3u);
    EXPECT_EQ(t1[0], "T1 Framer Register Set");
    EXPECT_EQ(t1[2], "  cmdr 0x02 B  W  |  mode 0x03 B RW  |   ipc 0x08 B RWG |  ccr1 0x09 B RW  |");
    // a family-1 chip: no family-2 row in the list, and none to get or set
    for (const std::string &l : regs)
        EXPECT_EQ(l.find("prbs"), std::string::npos);
    // The name is known but does not exist on this chip version, which gives another message than
    // a name found in no table.
    EXPECT_EQ(cmd("[quadfalc] set prbs 1 1"),
              (Lines{"Register name 'prbs' is not a valid register name for this version of quadfalc."}));
}

TEST_F(Quadfalc, ShadowAndLiveReads)
{
    ASSERT_EQ(config(1, 1, T1E1_FRAME_CCSCRC, T1E1_CODE_HDB3), 0u);
    act([] {
        T1E1_FRAMER *f = t1e1_framer(1);
        // Word registers lie in the shadow with the high byte first, so 0x12 followed by 0x34
        // reads as 0x1234.
        f->shadow[PEB_FEC] = 0x12;  // big-endian word at its offset
        f->shadow[PEB_FEC + 1] = 0x34;
    });
    EXPECT_EQ(cmd("[quadfalc] get fec 1"), (Lines{"~    fec: 0x1234"}));
    // The "!" forces a read from the chip, where the counter is 0. That value also replaces the
    // shadow, so the plain read that follows gives 0x0000 and no longer 0x1234. The order of these
    // three reads therefore matters.
    EXPECT_EQ(cmd("[quadfalc] get FEC 1 !"), (Lines{"*    fec: 0x0000"}));
    EXPECT_EQ(cmd("[quadfalc] get fec 1"), (Lines{"~    fec: 0x0000"})) << "the live read's shadow";
    EXPECT_EQ(cmd("[quadfalc] get gcm2 1"), (Lines{"*   gcm2: 0x18"})) << "global, from the chip's first";
    // Only "!" is accepted as the last argument; anything else brings the usage line.
    EXPECT_EQ(cmd("[quadfalc] get fmr0 1 x"), (Lines{"ERROR: Expecting: get <reg name> <framer> [!]"}));
    EXPECT_EQ(cmd("[quadfalc] get xyz 1"),
              (Lines{"Register name 'xyz' is not a valid register name.",
                     "Use 'names' command to list valid register names."}));
    // Framer 3 is in the range 1 to 4 but has no configuration, and is told apart from 9, which is
    // outside it. The regs command words its range error in its own way.
    EXPECT_EQ(cmd("[quadfalc] get fmr0 3"), (Lines{"Framer number 3 has not been configured."}));
    EXPECT_EQ(cmd("[quadfalc] get fmr0 9"),
              (Lines{"Framer number out of range (framers 1..4 currently defined)"}));
    EXPECT_EQ(cmd("[quadfalc] regs 0"), (Lines{"Invalid framer number 0, valid range 1..4"}));
    EXPECT_EQ(cmd("[quadfalc] get prbs 1"),
              (Lines{"Register name 'prbs' is not a valid register name for this version of quadfalc."}));
    // a family-2 chip has the rows
    act([] { plat_reg_write8(QZ_ADDR_FRAMER + PEB_VSTR, 0x05); });
    EXPECT_EQ(cmd("[quadfalc] get prbs 1"), (Lines{"*   prbs: 0x00"}));
    Lines regs = cmd("[quadfalc] regs 1");
    // The added row comes last, after the rows shared by both families.
    EXPECT_EQ(regs.back(), "*   prbs: 0x00");
}

TEST_F(Quadfalc, WritesResetsAndPulse)
{
    ASSERT_EQ(config(1, 1, T1E1_FRAME_CCSCRC, T1E1_CODE_HDB3), 0u);
    // Forgets the writes made by the configuration, so that the filter below sees only what the
    // commands wrote.
    plat_framer_clear_writes();
    // A successful write prints nothing, so the effect is checked in the model's register instead.
    EXPECT_TRUE(cmd("[quadfalc] set xdl1 1 0x55").empty());
    EXPECT_EQ(plat_framer_reg(0, PEB_XDL1), 0x55);
    // A global register set by way of framer 1 is looked up at framer 0, the chip's first. The
    // offset is PEB_GCM1 + 2 because gcm1 to gcm8 follow one another.
    EXPECT_TRUE(cmd("[quadfalc] set gcm3 1 0x5A").empty());
    EXPECT_EQ(plat_framer_reg(0, PEB_GCM1 + 2), 0x5A);
    EXPECT_EQ(cmd("[quadfalc] set frs0 1 0x55"), (Lines{"Register 'frs0' is not a writable register."}));
    EXPECT_EQ(cmd("[quadfalc] rres 1"), (Lines{"Framer number 1 receiver reset!"}));
    EXPECT_EQ(cmd("[quadfalc] xres 1"), (Lines{"Framer number 1 transmitter reset!"}));
    EXPECT_EQ(cmd("[quadfalc] sres 1"), (Lines{"Framer number 1 signaling transmitter reset!"}));
    std::vector<UINT8> cmds;
    // Keeps the command register writes of framer 0 in the order they were made: receiver,
    // transmitter, then signaling reset. Exactly one write for each is expected.
    for (const PLAT_FRAMER_WRITE &w : plat_framer_writes())
        if (w.framer == 0 && w.offset == PEB_CMDR)
            cmds.push_back(w.value);
    EXPECT_EQ(cmds, (std::vector<UINT8>{0x40, 0x10, 0x01}));
    // Makes the model hold commands as unfinished, so the reset's wait runs into its timeout. Only
    // the last line of the reply is compared, whatever is printed before it.
    plat_framer_set_cmd_stuck(1);
    Lines stuck = cmd("[quadfalc] rres 1");
    ASSERT_FALSE(stuck.empty());
    EXPECT_EQ(stuck.back(), "ERROR: Timeout while waiting for receiver reset to complete");
    plat_framer_set_cmd_stuck(0);
    // The three bytes join with the first one lowest, giving 0x020C41, and are cut into 5-bit
    // fields from the bottom: 0x41 & 0x1F is 1, and the next three fields hold 2, 3 and 4.
    const Lines pulse = {"pulse_shape[0] = 1(0x1)", "pulse_shape[1] = 2(0x2)",
                         "pulse_shape[2] = 3(0x3)", "pulse_shape[3] = 4(0x4)"};
    EXPECT_EQ(cmd("[quadfalc] pulse 0x41 0x0C 0x02"), pulse);
    // Four fields of 5 bits use 20 of the 24 bits. With all bits set each field reaches its
    // maximum of 31, and the top four bits do not appear.
    EXPECT_EQ(cmd("[quadfalc] pulse 0xFF 0xFF 0xFF"),
              (Lines{"pulse_shape[0] = 31(0x1F)", "pulse_shape[1] = 31(0x1F)",
                     "pulse_shape[2] = 31(0x1F)", "pulse_shape[3] = 31(0x1F)"}));
}

TEST_F(Quadfalc, OnASnapshot)
{
    ASSERT_EQ(config(1, 1, T1E1_FRAME_CCSCRC, T1E1_CODE_HDB3), 0u);
    // One value is put into the shadow before the snapshot and another after it, so the reply
    // tells which copy was read.
    act([] { t1e1_framer(1)->shadow[PEB_XDL2] = 0x77; });
    snapshot(true, true);
    act([] { t1e1_framer(1)->shadow[PEB_XDL2] = 0x11; });
    EXPECT_EQ(cmd("[quadfalc] get xdl2 1"), (Lines{"~   xdl2: 0x77"})) << "the snapshot's shadow";
    // The "!" has no effect on a snapshot: the reply is marked "~", as there is no chip to read.
    EXPECT_EQ(cmd("[quadfalc] get fec 1 !"), (Lines{"~    fec: 0x0000"}));
    Lines regs = cmd("[quadfalc] regs 1");
    ASSERT_GT(regs.size(), 2u);
    // Starts behind the two heading lines. Every register row must now carry "~", including those
    // a live list marks with "*".
    for (size_t i = 2; i < regs.size(); i++)
        EXPECT_EQ(regs[i][0], '~') << regs[i];
    EXPECT_EQ(cmd("[quadfalc] set xdl2 1 0x55"),
              (Lines{"Cannot set registers when operating in snapshot mode!"}));
    // All three resets write to the chip, so each is refused with the same words.
    for (const char *c : {"rres", "xres", "sres"})
        EXPECT_EQ(cmd(std::string("[quadfalc] ") + c + " 1"),
                  (Lines{"Cannot reset when operating in snapshot mode!"}));
    // Decoding needs only its arguments, but the command is turned down here as well and with the
    // same text as the resets.
    EXPECT_EQ(cmd("[quadfalc] pulse 0x41 0x0C 0x02"),
              (Lines{"Cannot reset when operating in snapshot mode!"}));
    expect_all_returned();
}

}  // namespace
