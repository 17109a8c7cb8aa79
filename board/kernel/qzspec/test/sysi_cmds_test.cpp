// The "sys" set against a booted board with its system information block, and against a
// snapshot (where its test commands refuse).
#include "kcmdtest.h"
#include "plat/be.h"
#include "rko/boardsvc.h"
#include "rko/flash.h"
#include "rko/sysinfo.h"
#include "sysmon.h"

// The variables behind the liefan command, read directly because the command prints nothing when
// it succeeds.
extern "C" UINT32 smonFanLieState, smonFanLieSecs, smonFanProvingSecs;
extern "C" UINT32 sysi_cmds(void);

namespace {

using kcmdtest::fmt;
using kcmdtest::Lines;

class SysSet : public kcmdtest::ConsoleTest {
protected:
    // The block's own boot step registers the set, the one this program offers.
    void sets() override
    {
        // Just the sysi member is filled; the rest are null. The table has to be installed before
        // sysi_init, since that step does the registering, and it is static so that the pointer
        // handed over stays valid after this function returns.
        static const RKO_CONSOLE_SETS only = {.sysi = sysi_cmds};
        rko_console_sets_install(&only);
        ASSERT_EQ(sysi_init(), 0u) << kfx::log_dump();
    }
};

struct Case {
    // A command line and the complete output expected for it. An empty list means that the command
    // has to stay silent.
    std::string line;
    Lines want;
};

TEST_F(SysSet, Displays)
{
    SYSINFO *si = rkoctx.rkosysinfo;
    ASSERT_NE(si, nullptr);
    // The fields are planted with values that differ from one another where they could be mixed
    // up, such as the two fsc networks 2 and 1, so a line that shows the wrong field fails.
    si->general.cpnum = 3;
    si->general.serial_num = 123456;
    si->general.eth_count = 3;
    si->general.blower = 1;
    si->clock.intern_osc = 16384000;
    si->clock.netref_freq = 8000;
    si->clock.main_fsc = 2;
    si->clock.netref_fsc = 1;
    si->time.systime.year = 2024;
    si->time.systime.month = 2;
    si->time.systime.day = 29;
    si->time.systime.hour = 13;
    si->time.systime.min = 5;
    si->time.systime.sec = 9;
    memset(&si->util, 0, sizeof si->util);
    // The display drops the tenths and draws one '=' for two percent: 154 becomes 15 with 7 marks,
    // and 1000 becomes 100 with the full 50.
    si->util.busy_cur = 154; // tenths of a percent
    si->util.busy_avg = 1000;
    rkoctx.boot.boot_options = 0x41;
    const std::string bar(50, '=');
    const Case cases[] = {
        {"[sys] general",
         {"GENERAL SYSTEM INFORMATION", std::string(79, '='), "CP Number                    : 3",
          fmt("Board System ID              : 0x%08X", si->general.sys_id),
          "Board Serial Number          : 123456",
          fmt("Size of SDRAM                : %u megabytes", si->general.sdram_size),
          fmt("Number of SS7 Links          : %u", si->general.num_ss7_links),
          "Number of Ethernet Interfaces: 3", "Blower Fitted                : DELTA"}},
        {"[sys] clock",
         {"CLOCK INFORMATION", std::string(79, '='), "Internal Osc Freq            : 16384000 Hz",
          "Netref Freq                  : 8000 Hz", "Network providing fsc        : 2",
          "Network providing Netref fsc : 1"}},
        {"util",
         {"             0...10...20...30...40...50...60...70...80...90...100",
          "Current:  15 " + std::string(7, '='), "Average: 100 " + bar}},
        {"[sys] msecs", {"ERROR: Expecting: msecs <msecs> [<wraps>]"}},
        {"[sys] liefan bogus", {"ERROR: Expecting state of RUN|STOP|RESTART|SLOW|CANCEL"}},
        {"[sys] liefan stop 5 60", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;
    // Stop is state 2, followed by the seconds to lie and the seconds of proving. Keywords are
    // taken in either case, as "stop" and "RUN" show, and without a number the time becomes 1
    // second, not the 5 left from before.
    EXPECT_EQ(smonFanLieState, 2u);
    EXPECT_EQ(smonFanLieSecs, 5u);
    EXPECT_EQ(smonFanProvingSecs, 60u);
    EXPECT_EQ(cmd("[sys] liefan RUN"), Lines{});
    EXPECT_EQ(smonFanLieSecs, 1u);

    // The tick keeps the time of day going; the seconds may have moved on.
    Lines t = cmd("time");
    ASSERT_EQ(t.size(), 1u);
    // The comparison ends after the minutes: 17 characters, month padded with a blank. The seconds
    // behind them depend on how long the test has been running.
    EXPECT_EQ(t[0].substr(0, 17), " 2/29/2024 13:05:");

    // Option word 0x41 gives the first two names from bits that are set; the watchdog line appears
    // because its bit is clear. The current switches are read from the board, so just the text
    // before their value is compared.
    Lines out = cmd("[sys] dip");
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0], "Boot time Dip Switch Settings [Boot Options]: 0x00000041");
    EXPECT_EQ(out[1], "  RELAUNCH FULL KERNEL");
    EXPECT_EQ(out[2], "  DARK OFFICE");
    EXPECT_EQ(out[3], "  WATCHDOG ENABLED");  // the switch of this board is active when open
    EXPECT_EQ(out[4].substr(0, 44), "Current Dip Switch Settings [Boot Options]: ");

    // The wrap count set here is looked for again in the "info" display below. The milliseconds
    // keep counting, so that line is checked by its start and by the wraps, not as a whole.
    EXPECT_EQ(cmd("[sys] msecs 1000 2"), (Lines{"milliseconds-since-boot has been set to 1000",
                                               "milliseconds-since-boot wraps set to 2"}));
    si->smon = nullptr;
    out = cmd("info");
    // Nineteen lines is the count without temperatures. The monitor tests build on it: two more
    // lines with a monitor, one more on the older family.
    ASSERT_EQ(out.size(), 19u) << ::testing::PrintToString(out);  // no monitor: no temperatures
    EXPECT_EQ(out[0], fmt("----- System Information Block: 0x%08X [SYSI] -----", cpu_addr32(si)));
    EXPECT_EQ(out[18], "    Mate IP Address : NONE");
    EXPECT_EQ(out[4].substr(0, 22), "   Msecs Since Boot : ");
    EXPECT_NE(out[4].find("msecs (2 wraps)"), std::string::npos) << out[4];
    EXPECT_EQ(out[5], "          CP number : 3");

    out = cmd("[sys] rkoctx");
    // 35 lines are 6 of heading and boot options, 28 pointers and the closing identifier. A
    // pointer added to the context display has to be added to the list below as well, in the order
    // shown.
    ASSERT_EQ(out.size(), 35u);
    EXPECT_EQ(out[0], fmt("----- RKO Control Context: 0x%08X [!rko!rko!rko!rko] -----", cpu_addr32(&rkoctx)));
    EXPECT_EQ(out[4], "boot.boot_options: 0x00000041");
    EXPECT_EQ(out[5], "                   RELAUNCH DARK_OFFICE ");
    // Every name whole, in a column of 12 (the 13-character one pushes its colon out).
    const std::pair<const char *, const void *> parts[] = {
        {"rkomrg", rkoctx.rkomrg},           {"rkocpu", rkoctx.rkocpu},
        {"rkolog", rkoctx.rkolog},           {"rkocomp", rkoctx.rkocomp},
        {"rkogpm", rkoctx.rkogpm},           {"rkotask", rkoctx.rkotask},
        {"rkogptim", rkoctx.rkogptim},       {"rkonobj", rkoctx.rkonobj},
        {"rkosysinfo", rkoctx.rkosysinfo},   {"rkot81", rkoctx.rkot81},
        {"rkohbus", rkoctx.rkohbus},         {"rkonetinfo", rkoctx.rkonetinfo},
        {"rkohdlcinfo", rkoctx.rkohdlcinfo}, {"rkomtp1info", rkoctx.rkomtp1info},
        {"rkosyslog", rkoctx.rkosyslog},     {"rkopci0", rkoctx.rkopci0},
        {"rkopci1", rkoctx.rkopci1},         {"rkot1e1", rkoctx.rkot1e1},
        {"cpBase", rkoctx.cpBase},           {"rkoserialinfo", rkoctx.rkoserialinfo},
        {"rkomailinfo", rkoctx.rkomailinfo}, {"rkoloadctx", rkoctx.rkoloadctx},
        {"rkodbgctx", rkoctx.rkodbgctx},     {"rkoled", rkoctx.rkoled},
        {"rkoexcframe", rkoctx.rkoexcframe}, {"rkosaveregs", rkoctx.rkosaveregs},
        {"rkovsock", rkoctx.rkovsock},       {"rkotsa", rkoctx.rkotsa},
    };
    Lines want;
    for (const auto &p : parts)
        want.push_back(fmt("     %-12s: 0x%08X", p.first, cpu_addr32(p.second)));
    want.push_back("     rkoendid    : [<rko]");
    EXPECT_EQ(Lines(out.begin() + 6, out.end()), want);
    // Index 25 is the 6 heading lines plus position 19 in the list. The long name is checked on
    // its own because the padding to 12 does nothing for its 13 characters.
    EXPECT_EQ(out[25], fmt("     rkoserialinfo: 0x%08X", cpu_addr32(rkoctx.rkoserialinfo)));

    out = cmd("[sys] eeprom");
    EXPECT_EQ(out[0], "EEPROM BOARD STANDARD");
    EXPECT_EQ(out[9], "QZK9 SPECIFIC");
    EXPECT_EQ(out.size(), 24u);
}

// The mate's address as the IP stack writes its records.
TEST_F(SysSet, MateAddress)
{
    SYSINFO *si = rkoctx.rkosysinfo;
    struct Mate {
        UINT32 type, u[4];
        std::string want;
    };
    // The type word picks the format. 0x0A030901 is split into its bytes from the top, printed in
    // decimal as 10, 3, 9 and 1. The longer kind prints its four words in hexadecimal. Two types
    // are shown as reserved, 0 means that there is no mate, and any other value is printed raw.
    const Mate cases[] = {
        {0x44444444u, {0x0A030901u}, "10.3.9.1"},
        {0x66666666u,
         {0x20010DB8u, 0x00000001u, 0x0000ABCDu, 0xFFFFFFFFu},
         "0x20010DB8.0x00000001.0x0000ABCD.0xFFFFFFFF"},
        {0xEEEEEEEEu, {}, "RESERVED"},
        {0x11111111u, {}, "RESERVED"},
        {0, {}, "NONE"},
        {0x12345678u, {}, "UNKNOWN TYPE (0x12345678)"},
    };
    for (const Mate &c : cases) {
        // The record is cleared for each case, so words left by a longer address cannot show up in
        // a shorter one.
        memset(&si->ip.mateIpAddr, 0, sizeof si->ip.mateIpAddr);
        si->ip.mateIpAddr.addrType = c.type;
        memcpy(si->ip.mateIpAddr.u, c.u, sizeof c.u);
        Lines out = cmd("info");
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), "    Mate IP Address : " + c.want) << std::hex << c.type;
    }
    memset(&si->ip.mateIpAddr, 0, sizeof si->ip.mateIpAddr);
}

// The system information block points at this object while a test runs, so it lives outside the
// tests, and each test that plants it resets the pointer to null at its end.
QZFLASH_TOC g_toc;

// A 32 MB CFI flash at its board address, without a table of contents.
SYSINFO *plant_flash(void)
{
    SYSINFO *si = rkoctx.rkosysinfo;
    si->flash.type = 13;
    si->flash.algorithm = 4;
    si->flash.base_addr = 0xFE000000;
    // The size is held in kilobytes: 32768 is displayed as 32 MB. Type 13 and algorithm 4 are two
    // separate fields that both print as CFI.
    si->flash.size = 32768;
    si->flash.flash_toc = nullptr;
    return si;
}

TEST_F(SysSet, Flash)
{
    SYSINFO *si = plant_flash();
    const Lines summary = {"FLASH INFORMATION in SYSINFO", std::string(79, '='),
                           "Flash type       : CFI", "Flash algorithm  : CFI",
                           "Flash base addr  : 0xFE000000", "Flash size       : 32 MB", ""};
    Lines want = summary;
    want.push_back("WARNING: No Flash Table of Contents");
    // There is no table of contents yet, and still sections 0 and 10 get the range error. The
    // argument is therefore checked first, and a valid number such as 2 is the one that meets the
    // missing table.
    const Case cases[] = {
        {"[sys] flash", want},
        {"[sys] flash 0", {"ERROR: Section 0 out of valid range [1..9]"}},
        {"[sys] flash 10", {"ERROR: Section 10 out of valid range [1..9]"}},
        {"[sys] flash prod", {"ERROR: Expecting a section number"}},
        {"[sys] flash 2", {"No Flash Table of Contents - cannot view flash sections"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;

    memset(&g_toc, 0, sizeof g_toc);
    // The table is big-endian whatever the host, so its numbers go through be_put32 and be_put16.
    // The count of 4 covers sections up to 3, but just section 2 is filled: the listing has to
    // skip the empty ones, and asking for section 3 by number has to say that it is not in the
    // image.
    be_put32(g_toc.tocSectionCount, 4);
    QZFLASH_TOC_SECTION &s = g_toc.section[2];
    s.sectionOwner = 0x10;
    s.sectionInfo = 0x12;
    // Index of the identification record that belongs to the section. The name, version, date and
    // description shown for section 2 come from idrec[2] through this link.
    s.sectionIdIndex = 2;
    be_put32(s.sectionOffset, 0x00400000);
    be_put32(s.sectionSize, 1234567);
    QZIDREC &id = g_toc.idrec[2];
    id.idhdr.bcount = 48;
    id.idhdr.rectyp = 50;
    memcpy(id.idhdr.mname, "RKOK9", 5);
    id.idhdr.vnum = 3;
    id.idhdr.rnum = 14;
    id.idhdr.lang = 'E';
    memcpy(id.idhdr.sname, "rkok9.elf", 9);
    id.idhdr.ctime = QZID_HTIME{9, 30, 5};
    // The year counts from 1900: 126 prints as 26 in the listing and as 2026 in the section
    // display.
    id.idhdr.cdate = QZID_HDATE{12, 16, 126};
    id.idhdr.patch = 2;
    be_put16(id.imagehdr.imagetype, 2);
    be_put16(id.imagehdr.cputype, 2);
    strcpy(id.descr, "production kernel");
    si->flash.flash_toc = &g_toc;
    // Where the table came from: 2 prints as a copy from flash, and 1, used in the CFI test, as
    // constructed.
    si->flash.toc_source = 2;
    want = summary;
    for (const char *l : {"FLASH TABLE OF CONTENTS [FLASH COPY]",
                          "===============================================================================",
                          "Sect  Owner  Info     Offset     Size       Lang Ver.Rev Date     Time  Patch",
                          "===== ====== ======== ========== ========== ==== ======= ======== ===== =====",
                          "[002] RKOOS  PROD     0x00400000    1234567 ELF    3.14  12/16/26 09:30   2"})
        want.push_back(l);
    EXPECT_EQ(cmd("[sys] flash"), want);
    EXPECT_EQ(cmd("[sys] flash 3"), (Lines{"Section 3 [RKOOS_PROD_SYM] is not part of the flash image"}));
    Lines sec = cmd("[sys] flash 2");
    ASSERT_EQ(sec.size(), 23u) << ::testing::PrintToString(sec);
    EXPECT_EQ(sec[0], "FLASH SECTION 2 [RKOOS_PROD] production kernel image");
    EXPECT_EQ(sec[2], "      sectionOwner: RKOOS ");
    EXPECT_EQ(sec[5], "     sectionOffset: 0x00400000");
    EXPECT_EQ(sec[11], "idhdr        mname: [RKOK9]");
    EXPECT_EQ(sec[17], "idhdr        cdate: 12/16/2026");
    EXPECT_EQ(sec[22], "       description: production kernel");
    snapshot(true);
    // The section display follows pointers from the block to the table and its records. Equal
    // output shows that each of these steps can be read from the snapshot as well.
    EXPECT_EQ(cmd("[sys] flash 2"), sec);
    snapshot(false);

    // The image size is kept in the family's byte order: little-endian on the older family.
    be_put32(id.imagehdr.imagesize, 0x00012345);
    const UINT32 sys_id = si->general.sys_id;
    const std::pair<UINT32, std::string> sizes[] = {
        {sys_id, "imagehdr imagesize: 74565 bytes"},
        {0x515A3731u, "imagehdr imagesize: 1159921920 bytes"},  // 'QZ71', 0x45230100
    };
    for (const auto &c : sizes) {
        si->general.sys_id = c.first;
        sec = cmd("[sys] flash 2");
        ASSERT_EQ(sec.size(), 23u) << ::testing::PrintToString(sec);
        EXPECT_EQ(sec[21], c.second);
    }
    // The identifier and the table pointer belong to the shared block, so both are put back before
    // the final check.
    si->general.sys_id = sys_id;
    si->flash.flash_toc = nullptr;
    expect_all_returned();
}

SYSMON g_mon;

void mon_value(UINT32 cat, UINT32 i, const char *name, UINT32 type, UINT32 min, UINT32 curr,
               UINT32 max)
{
    SYSMON_VALUE &v = g_mon.category[cat].value[i];
    // Sets one value completely. A name that is too long is cut to the field, and a negative
    // reading is passed as its unsigned bit pattern because the fields are UINT32.
    snprintf(v.name, sizeof v.name, "%s", name);
    v.type = type;
    v.level = 1;
    v.min = min;
    v.curr = curr;
    v.max = max;
}

// Temperatures in tenths (one below 0), thousandths of A and V, whole mA and mV, a type without a
// format, a state; each category ends at its first empty value, Fan has all 16 filled.
void fill_monitor(void)
{
    // Clearing the whole monitor first is what makes the unfilled values count as empty and end
    // their category.
    memset(&g_mon, 0, sizeof g_mon);
    g_mon.histInterval = 60;
    mon_value(0, 0, "CPU", 5, 301, 455, 612);
    // -55 tenths has to appear as -5.5, so the display must treat the stored words as signed and
    // keep the sign in front of the whole part.
    mon_value(0, 1, "Board", 5, (UINT32)-55, 255, 1000);
    mon_value(0, 3, "Hidden", 5, 1, 2, 3);  // behind the empty value 2
    mon_value(1, 0, "Core", 1, 1005, 1250, 2500);
    mon_value(1, 1, "Supply", 3, 11950, 12000, 12075);
    mon_value(1, 2, "Fan feed", 2, 0, 850, 900);
    mon_value(1, 3, "Rail", 4, 3290, 3300, 3312);
    mon_value(1, 4, "Mystery", 9, 1, 2, 3);
    mon_value(1, 5, "Alarm", 7, 0, 1, 1);
    // With all 16 values in use there is no empty one to stop at, so the display has to end at the
    // size of the array. The current value rises by one from fan to fan, which would reveal a row
    // shown twice or out of place.
    for (UINT32 i = 0; i < SMON_VALUES_PER_CATEGORY; i++)
        mon_value(2, i, fmt("Fan %u", i + 1).c_str(), 6, 4500, 4800 + i, 5100);
}

const char kMonHead1[] = "  Category           Entity           Minimum    Current    Maximum";
const char kMonHead2[] = "============  ====================    =======    =======    =======";

std::string fan_line(UINT32 i, UINT32 min, UINT32 curr, UINT32 max)
{
    // Built in two steps as the columns are: name and unit right-aligned to 19 characters, then
    // placed in a field of 23. The casts to int make a cleared minimum of 0xFFFFFFFF print as -1.
    std::string ent = fmt("%12s %5s:", fmt("Fan %u", i + 1).c_str(), "(RPM)");
    return fmt("           %23s %10d %10d %10d", ent.c_str(), (int)min, (int)curr, (int)max);
}

Lines mon_display(const Lines &temp, const Lines &power, bool cleared_fans)
{
    Lines l = {kMonHead1, kMonHead2, "Temperature:"};
    l.insert(l.end(), temp.begin(), temp.end());
    l.push_back("      Power:");
    l.insert(l.end(), power.begin(), power.end());
    l.push_back("        Fan:");
    for (UINT32 i = 0; i < SMON_VALUES_PER_CATEGORY; i++)
        l.push_back(cleared_fans ? fan_line(i, -1, 0, 0) : fan_line(i, 4500, 4800 + i, 5100));
    return l;
}

// The scale depends on the type: 301 is 30.1 degrees, 1005 is 1.005 A, while 850 mA is printed
// whole. The last two types show no numbers but still fill the columns with blanks. The question
// marks are escaped because two of them before a closing parenthesis form a trigraph, which would
// turn into a bracket.
const Lines kMonFilled = mon_display(
    {"                        CPU   (C):     30.1       45.5       61.2  ",
     "                      Board   (C):     -5.5       25.5      100.0  "},
    {"                       Core   (A):      1.005      1.250      2.500",
     "                     Supply   (V):     11.950     12.000     12.075",
     "                   Fan feed  (mA):          0        850        900",
     "                       Rail  (mV):       3290       3300       3312",
     "                    Mystery (\?\?\?):                                 ",
     "                      Alarm state:                                 "},
    false);

// After "mon zero": minimum 0xFFFFFFFF, current and maximum 0.
const Lines kMonCleared = mon_display(
    {"                        CPU   (C):     -0.1        0.0        0.0  ",
     "                      Board   (C):     -0.1        0.0        0.0  "},
    {"                       Core   (A):     -0.001      0.000      0.000",
     "                     Supply   (V):     -0.001      0.000      0.000",
     "                   Fan feed  (mA):         -1          0          0",
     "                       Rail  (mV):         -1          0          0",
     "                    Mystery (\?\?\?):                                 ",
     "                      Alarm state:                                 "},
    true);

TEST_F(SysSet, Monitor)
{
    SYSINFO *si = rkoctx.rkosysinfo;
    const UINT32 sys_id = si->general.sys_id;
    fill_monitor();
    si->smon = nullptr;
    // The option is checked before the monitor is looked up: with no monitor present, a wrong
    // option still gets the message about ZERO. The digit 0 is not accepted for the word.
    const Case refused[] = {
        {"mon", {"ERROR: Unable to access SYSINFO's System Monitor extension"}},
        {"mon bogus", {"ERROR: Expecting option of ZERO"}},
        {"[sys] mon 0", {"ERROR: Expecting option of ZERO"}},
    };
    for (const Case &c : refused)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;

    si->smon = &g_mon;
    const Lines live = cmd("mon");
    EXPECT_EQ(live, kMonFilled);
    EXPECT_EQ(cmd("[sys] mon"), kMonFilled);
    // A snapshot can be displayed but not changed. The plain command gives the live output again,
    // and the one that would write is refused before it shows or clears anything.
    snapshot(true);
    EXPECT_EQ(cmd("mon"), live);
    EXPECT_EQ(cmd("mon zero"), (Lines{"Invalid command when analyzing snapshot."}));
    snapshot(false);
    EXPECT_EQ(cmd("mon"), kMonFilled);  // the refused zero left the values

    // Shown as they were, then cleared: the next display has the cleared values.
    EXPECT_EQ(cmd("mon ZeRo"), kMonFilled);
    EXPECT_EQ(g_mon.category[0].value[0].min, 0xFFFFFFFFu);
    // The value behind the empty one keeps its reading: clearing stops at the same place as the
    // display does.
    EXPECT_EQ(g_mon.category[0].value[3].curr, 2u);  // not shown, not cleared
    EXPECT_EQ(cmd("mon"), kMonCleared);

    // The monitor is still attached here, so the refusal comes from the system identifier alone.
    si->general.sys_id = 0x515A3731;  // 'QZ71', the older family
    EXPECT_EQ(cmd("mon"), (Lines{"mon command not supported on this board"}));
    si->general.sys_id = sys_id;
    si->smon = nullptr;
    expect_all_returned();
}

TEST_F(SysSet, InfoTemperatures)
{
    SYSINFO *si = rkoctx.rkosysinfo;
    const UINT32 sys_id = si->general.sys_id;
    fill_monitor();
    si->smon = &g_mon;
    struct Temps {
        UINT32 cpu, board;
        Lines want;
    };
    // 255 tenths is 25.5 C, and 25.5 x 1.8 + 32 = 77.9 F; 1003 gives 212.54, shown as 212.5. The
    // word 0xFFFFFFFF gets the fixed 99999999.9 in both scales, unlike the monitor display, which
    // would print it as -0.1.
    const Temps cases[] = {
        {255, 0xFFFFFFFFu,
         {"   Current CPU Temp : 25.5C [77.9F] degrees",
          " Current Board Temp : 99999999.9C [99999999.9F] degrees"}},
        {0, 1003,
         {"   Current CPU Temp : 0.0C [32.0F] degrees",
          " Current Board Temp : 100.3C [212.5F] degrees"}},
    };
    for (const Temps &c : cases) {
        g_mon.category[0].value[0].curr = c.cpu;
        g_mon.category[0].value[1].curr = c.board;
        Lines out = cmd("info");
        // The 19 lines without a monitor plus the two temperatures, which sit between the NETREF
        // frequency and the fan state.
        ASSERT_EQ(out.size(), 21u) << ::testing::PrintToString(out);
        EXPECT_EQ(out[13].substr(0, 22), "   NETREF frequency : ");
        EXPECT_EQ(Lines(out.begin() + 14, out.begin() + 16), c.want) << c.cpu;
        EXPECT_EQ(out[16].substr(0, 22), "  Current Fan State : ");
    }
    snapshot(true);
    Lines snap = cmd("info");
    snapshot(false);
    ASSERT_EQ(snap.size(), 21u);
    // The snapshot carries the values of the last case, so the board temperature read through it
    // must be the same 100.3.
    EXPECT_EQ(snap[15], " Current Board Temp : 100.3C [212.5F] degrees");

    // The older family has no monitor values here: its one temperature is in the block.
    si->general.sys_id = 0x515A3730;  // 'QZ70'
    // Whole degrees here, not tenths: 40 C is 104 F. The monitor is still attached with other
    // readings, so this line also shows that the older family does not use them.
    si->cpu.curr_temp = 40;
    Lines out = cmd("info");
    ASSERT_EQ(out.size(), 20u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[14], "   Current CPU Temp : 40C [104F] degrees");
    si->general.sys_id = sys_id;
    si->smon = nullptr;
    expect_all_returned();
}

// The flash driver's own description, planted as its detection would leave it.
QZFLASH_CFI_INFO &driver_cfi(void) { return *const_cast<QZFLASH_CFI_INFO *>(qzFlashCfiInfoAddr()); }

TEST_F(SysSet, FlashCfi)
{
    SYSINFO *si = plant_flash();
    const Lines head = {"FLASH INFORMATION in SYSINFO", std::string(79, '='),
                        "Flash type       : CFI", "Flash algorithm  : CFI",
                        "Flash base addr  : 0xFE000000", "Flash size       : 32 MB", "",
                        "WARNING: No Flash Table of Contents"};
    QZFLASH_CFI_INFO known{};
    known.busWidth = 4;
    known.devInterface = 2;
    // The device size is a power of two in bytes: 2 to the 25th is 32 MB, shown as 256 megabits.
    // The bus width is in bytes, so 4 prints as 32 bit. A region is a sector count followed by a
    // sector size.
    known.devSize = 25;
    known.vendor = 1;
    known.maxBytes = 256;
    known.numOfEraseRegions = 2;
    known.blockEraseTout = 16384;
    known.byteWriteTout = 1;
    known.bufferWriteTout = 5;
    known.secInfo[0] = {4, 0x8000};
    known.secInfo[1] = {255, 0x1F000};
    // Values without a name, and more regions than the description holds.
    QZFLASH_CFI_INFO odd{};
    odd.busWidth = 3;
    odd.devInterface = 5;
    odd.devSize = 21;
    odd.vendor = 0x200;
    // One more than the array holds. The number is printed as stored, 17, but the listing must
    // stop at QZFLASH_MAX_REGIONS or it would read past the description.
    odd.numOfEraseRegions = 17;
    for (UINT32 i = 0; i < QZFLASH_MAX_REGIONS; i++)
        odd.secInfo[i] = {i + 1, 0x100u << i};
    Lines odd_want = {"FLASH CFI Info: ", std::string(79, '='),
                      "Bus Width:           [0x03]  ", "Device Interface:    [0x05]  ",
                      "Device Size:         [0x015]  ", "Vendor Command Set:  [0x200]  ",
                      "Write buffer size(bytes): 0", "Block erase timeout(ms):  0",
                      "Byte write timeout(ms):   0", "Buffer write timeout(ms): 0",
                      "Num of Erase Regions:     17"};
    for (UINT32 i = 0; i < QZFLASH_MAX_REGIONS; i++) {
        odd_want.push_back(fmt("Region[%u] Num of Sectors:   0x%04X", i + 1, i + 1));
        odd_want.push_back(fmt("Region[%u] Sector size:      0x%08X", i + 1, 0x100u << i));
    }
    struct CfiCase {
        const char *what;
        QZFLASH_CFI_INFO info;
        Lines block;
    };
    // An all-zero description means that no device was detected, and then the block is left out
    // completely, heading included. The second entry is used again below through cases[1], so its
    // position matters.
    const CfiCase cases[] = {
        {"no CFI device", {}, {}},
        {"known values",
         known,
         {"FLASH CFI Info: ", std::string(79, '='), "Bus Width:           32 BIT  ",
          "Device Interface:    X8X16   ", "Device Size:         256MBits  ",
          "Vendor Command Set:  INTEL EXTENDED ", "Write buffer size(bytes): 256",
          "Block erase timeout(ms):  16384", "Byte write timeout(ms):   1",
          "Buffer write timeout(ms): 5", "Num of Erase Regions:     2",
          "Region[1] Num of Sectors:   0x0004", "Region[1] Sector size:      0x00008000",
          "Region[2] Num of Sectors:   0x00FF", "Region[2] Sector size:      0x0001F000"}},
        {"fallback texts, 16 regions at most", odd, odd_want},
    };
    for (const CfiCase &c : cases) {
        driver_cfi() = c.info;
        Lines want = head;
        want.insert(want.end(), c.block.begin(), c.block.end());
        EXPECT_EQ(cmd("[sys] flash"), want) << c.what;
        // The description belongs to the driver and not to the system information block, so the
        // snapshot has to supply it separately. Each case is therefore repeated there.
        snapshot(true);
        EXPECT_EQ(cmd("[sys] flash"), want) << c.what << " (snapshot)";
        snapshot(false);
    }

    // With a table of contents the block follows it.
    driver_cfi() = known;
    memset(&g_toc, 0, sizeof g_toc);
    be_put32(g_toc.tocSectionCount, 2);
    g_toc.section[1].sectionOwner = 0x20;
    g_toc.section[1].sectionInfo = 0x21;
    // Record 1 is left all zero. The section must still be listed, with 0x00 for the language and
    // zeros for version, date and time.
    g_toc.section[1].sectionIdIndex = 1;
    be_put32(g_toc.section[1].sectionOffset, 0x01C00000);
    be_put32(g_toc.section[1].sectionSize, 0x400000);
    si->flash.flash_toc = &g_toc;
    si->flash.toc_source = 1;
    // The head without its last line: the warning about a missing table goes away once there is
    // one, and the table takes its place in front of the CFI block.
    Lines want(head.begin(), head.end() - 1);
    for (const char *l : {"FLASH TABLE OF CONTENTS [CONSTRUCTED]",
                          "===============================================================================",
                          "Sect  Owner  Info     Offset     Size       Lang Ver.Rev Date     Time  Patch",
                          "===== ====== ======== ========== ========== ==== ======= ======== ===== =====",
                          "[001] MANUF  BOOT     0x01C00000    4194304 0x00   0.0   00/00/00 00:00   0"})
        want.push_back(l);
    want.insert(want.end(), cases[1].block.begin(), cases[1].block.end());
    EXPECT_EQ(cmd("[sys] flash"), want);
    si->flash.flash_toc = nullptr;
    driver_cfi() = QZFLASH_CFI_INFO{};
    expect_all_returned();
}

// A block the snapshot cannot serve: the accessor's report and nothing after it.
TEST_F(SysSet, UnreadableBlockPrintsOnlyTheAccessorsReport)
{
    snapshot(true, true);
    RKOCTX ctx;
    std::vector<UINT8> &frozen = kcmdtest::st().frozen_ctx;
    ASSERT_EQ(frozen.size(), sizeof ctx);
    // The copy is changed through a local context and not in place, since a byte vector promises
    // no alignment for the structure. The live context keeps its good pointer. Address 0x10 is one
    // that the snapshot has no memory for.
    memcpy(&ctx, frozen.data(), sizeof ctx);
    ctx.rkosysinfo = reinterpret_cast<SYSINFO *>(uintptr_t{0x10});
    memcpy(frozen.data(), &ctx, sizeof ctx);
    const Lines want = {fmt("ERROR: Unable to get memory (0x00000010:%u) from SNAPMEM!",
                            (unsigned)sizeof(SYSINFO))};
    // Each of these commands starts by fetching the block and has to stop when that fails. One
    // line of output, with the address and the size asked for, proves that none of them went on
    // with an empty copy or reported the error twice.
    for (const char *l : {"info", "util", "mon", "time", "[sys] eeprom", "[sys] flash",
                          "[sys] flash 2", "[sys] general", "[sys] clock"})
        EXPECT_EQ(cmd(l), want) << l;
    snapshot(false);
    expect_all_returned();
}

TEST_F(SysSet, SnapshotReadsTheSameAndTestCommandsRefuse)
{
    // The commands whose output stands still. "info" and "time" are not compared as a whole
    // because they show running clocks.
    const std::string lines[] = {"[sys] general", "[sys] clock", "[sys] eeprom", "[sys] flash",
                                 "util", "[sys] rkoctx"};
    for (const std::string &l : lines) {
        Lines live = cmd(l);
        snapshot(true);
        Lines snap = cmd(l);
        snapshot(false);
        EXPECT_EQ(snap, live) << l;
    }
    snapshot(true);
    // Arguments are valid in both lines, so the refusal is due to the snapshot and not to the
    // parsing. Both commands write to the running system, which a frozen image does not have.
    EXPECT_EQ(cmd("[sys] msecs 5"), (Lines{"Invalid command when analyzing snapshot."}));
    EXPECT_EQ(cmd("[sys] liefan stop"), (Lines{"Invalid command when analyzing snapshot."}));
    snapshot(false);
    expect_all_returned();
}

}  // namespace
