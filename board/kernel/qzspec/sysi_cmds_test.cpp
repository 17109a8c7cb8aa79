// The "sys" set against a booted board with its system information block, and against a
// snapshot (where its test commands refuse).
#include "kcmdtest.h"
#include "plat/be.h"
#include "rko/flash.h"
#include "rko/sysinfo.h"

// Runs console command lines of the system information set through the fixture and compares the
// printed lines with expected text. A test first writes known values straight into the live block
// that rkoctx.rkosysinfo points to, then issues commands and checks their output and any kernel
// variables they change. Output that moves with time is compared by prefix only. The same lines
// are also run with the snapshot switched on, where displays must match the live output and
// commands that change state must be refused. The three variables declared here are where the
// liefan command leaves its effect.
extern "C" UINT32 smonFanLieState, smonFanLieSecs, smonFanProvingSecs;

namespace {

using kcmdtest::baddr;
using kcmdtest::fmt;
using kcmdtest::Lines;

class SysSet : public kcmdtest::ConsoleTest {
protected:
    // The block's own boot step registers the set.
    void sets() override { ASSERT_EQ(sysi_init(), 0u) << kfx::log_dump(); }
};

// One command line and its complete expected output; an empty want means that the command must
// print nothing.
struct Case {
    std::string line;
    Lines want;
};

TEST_F(SysSet, Displays)
{
    // This is the live block, not a copy, so the values written below are what the commands print.
    SYSINFO *si = rkoctx.rkosysinfo;
    ASSERT_NE(si, nullptr);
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
    // All-zero utilisation figures are expected to display as 100 percent, for the current and the
    // average value alike.
    memset(&si->util, 0, sizeof si->util);
    // Two bits are set, and both the dip and the rkoctx displays below name two options for them,
    // relaunch and dark office.
    rkoctx.boot.boot_options = 0x41;
    // The bar has one '=' for every 2 percent, so 100 percent gives 50 of them, which matches the
    // scale line of five columns per ten.
    const std::string bar(50, '=');
    // The cases run in table order. The checks after the loop read what "liefan stop 5 60" left
    // behind, so no later row may change the fan state.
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
          "Current: 100 " + bar, "Average: 100 " + bar}},
        {"[sys] msecs", {"ERROR: Expecting: msecs <msecs> [<wraps>]"}},
        {"[sys] liefan bogus", {"ERROR: Expecting state of RUN|STOP|RESTART|SLOW|CANCEL"}},
        {"[sys] liefan stop 5 60", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;
    // STOP is state 2; the two numbers after it are the lie seconds and then the proving seconds.
    EXPECT_EQ(smonFanLieState, 2u);
    EXPECT_EQ(smonFanLieSecs, 5u);
    EXPECT_EQ(smonFanProvingSecs, 60u);
    EXPECT_EQ(cmd("[sys] liefan RUN"), Lines{});
    // Without times on the line the lie seconds become 1; the 5 from the earlier command is not
    // kept.
    EXPECT_EQ(smonFanLieSecs, 1u);

    // The tick keeps the time of day going; the seconds may have moved on.
    Lines t = cmd("time");
    ASSERT_EQ(t.size(), 1u);
    // The 17 characters end at the colon after the minutes. Starting from 13:05:09 leaves some 50
    // seconds before the minute would change and break the match.
    EXPECT_EQ(t[0].substr(0, 17), " 2/29/2024 13:05:");

    Lines out = cmd("[sys] dip");
    // The size is asserted first because the checks below index up to out[4].
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0], "Boot time Dip Switch Settings [Boot Options]: 0x00000041");
    EXPECT_EQ(out[1], "  RELAUNCH FULL KERNEL");
    EXPECT_EQ(out[2], "  DARK OFFICE");
    EXPECT_EQ(out[3], "  WATCHDOG ENABLED");  // the switch of this board is active when open
    // Only the 44 characters of the label are compared, since the value after them comes from the
    // switches and not from the 0x41 set above.
    EXPECT_EQ(out[4].substr(0, 44), "Current Dip Switch Settings [Boot Options]: ");

    // The wraps value set here is what the info display must show below, so this command has to
    // run before it.
    EXPECT_EQ(cmd("[sys] msecs 1000 2"), (Lines{"milliseconds-since-boot has been set to 1000",
                                               "milliseconds-since-boot wraps set to 2"}));
    out = cmd("info");
    ASSERT_EQ(out.size(), 19u) << ::testing::PrintToString(out);  // no temperatures here
    EXPECT_EQ(out[0], fmt("----- System Information Block: 0x%08X [SYSI] -----", baddr(si)));
    EXPECT_EQ(out[18], "    Mate IP Address : none");
    // The label and the wraps are checked apart, because the milliseconds between them keep
    // counting from 1000.
    EXPECT_EQ(out[4].substr(0, 22), "   Msecs Since Boot : ");
    EXPECT_NE(out[4].find("msecs (2 wraps)"), std::string::npos) << out[4];
    EXPECT_EQ(out[5], "          CP number : 3");

    out = cmd("[sys] rkoctx");
    ASSERT_EQ(out.size(), 35u);
    EXPECT_EQ(out[0], fmt("----- RKO Control Context: 0x%08X [!rko!rko!rko!rko] -----", baddr(&rkoctx)));
    EXPECT_EQ(out[4], "boot.boot_options: 0x00000041");
    EXPECT_EQ(out[5], "                   RELAUNCH DARK_OFFICE ");
    EXPECT_EQ(out[6], fmt("     rkomrg      : 0x%08X", baddr(rkoctx.rkomrg)));
    EXPECT_EQ(out[34], "     rkoendid    : [<rko]");

    out = cmd("[sys] eeprom");
    EXPECT_EQ(out[0], "EEPROM BOARD STANDARD");
    EXPECT_EQ(out[9], "QZK9 SPECIFIC");
    EXPECT_EQ(out.size(), 24u);
}

// The flash information holds only a pointer to this table, so it must outlive the commands that
// follow the pointer.
QZFLASH_TOC g_toc;

TEST_F(SysSet, Flash)
{
    SYSINFO *si = rkoctx.rkosysinfo;
    // Type 13 and algorithm 4 are different codes, yet both print as CFI.
    si->flash.type = 13;
    si->flash.algorithm = 4;
    si->flash.base_addr = 0xFE000000;
    // The size is in kilobytes: 32768 / 1024 gives the 32 MB expected below.
    si->flash.size = 32768;
    si->flash.flash_toc = nullptr;
    const Lines summary = {"FLASH INFORMATION in SYSINFO", std::string(79, '='),
                           "Flash type       : CFI", "Flash algorithm  : CFI",
                           "Flash base addr  : 0xFE000000", "Flash size       : 32 MB", ""};
    Lines want = summary;
    want.push_back("WARNING: No Flash Table of Contents");
    // Sections 0 and 10 lie just outside the range and get the range error even though no table
    // exists, so the range is checked first. Section 2 is in range and reaches the missing table.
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
    // Table fields are stored big-endian whatever the host. The count is 4 but only section 2 is
    // filled in, so the listing has a single row.
    be_put32(g_toc.tocSectionCount, 4);
    QZFLASH_TOC_SECTION &s = g_toc.section[2];
    s.sectionOwner = 0x10;
    s.sectionInfo = 0x12;
    // This index ties the section to idrec[2], which supplies the name, version, date and
    // description shown for it.
    s.sectionIdIndex = 2;
    be_put32(s.sectionOffset, 0x00400000);
    be_put32(s.sectionSize, 1234567);
    QZIDREC &id = g_toc.idrec[2];
    id.idhdr.bcount = 48;
    id.idhdr.rectyp = 50;
    // The name is copied without a terminator; the bytes after it are zero from the memset.
    memcpy(id.idhdr.mname, "RKOK9", 5);
    id.idhdr.vnum = 3;
    id.idhdr.rnum = 14;
    id.idhdr.lang = 'E';
    memcpy(id.idhdr.sname, "rkok9.elf", 9);
    id.idhdr.ctime = QZID_HTIME{9, 30, 5};
    // The year counts from 1900: 126 is 2026, printed as 26 in the table and as 2026 in the
    // section view.
    id.idhdr.cdate = QZID_HDATE{12, 16, 126};
    id.idhdr.patch = 2;
    be_put16(id.imagehdr.imagetype, 2);
    be_put16(id.imagehdr.cputype, 2);
    strcpy(id.descr, "production kernel");
    si->flash.flash_toc = &g_toc;
    // Source 2 is what the heading below prints as FLASH COPY.
    si->flash.toc_source = 2;
    want = summary;
    for (const char *l : {"FLASH TABLE OF CONTENTS [FLASH COPY]",
                          "===============================================================================",
                          "Sect  Owner  Info     Offset     Size       Lang Ver.Rev Date     Time  Patch",
                          "===== ====== ======== ========== ========== ==== ======= ======== ===== =====",
                          "[002] RKOOS  PROD     0x00400000    1234567 ELF    3.14  12/16/26 09:30   2"})
        want.push_back(l);
    EXPECT_EQ(cmd("[sys] flash"), want);
    // Section 3 is within 1..9 and has a known name, but its entry is still all zero.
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
    // The section view must come out identical when the table and its ID record are read by way of
    // the snapshot.
    EXPECT_EQ(cmd("[sys] flash 2"), sec);
    snapshot(false);
    // Detaches the test's table so that the block no longer points at it.
    si->flash.flash_toc = nullptr;
    expect_all_returned();
}

TEST_F(SysSet, SnapshotReadsTheSameAndTestCommandsRefuse)
{
    // These displays give the same text twice in a row; time and info are left out because their
    // clocks move between the two runs.
    const std::string lines[] = {"[sys] general", "[sys] clock", "[sys] eeprom", "[sys] flash",
                                 "util", "[sys] rkoctx"};
    for (const std::string &l : lines) {
        Lines live = cmd(l);
        snapshot(true);
        Lines snap = cmd(l);
        // Switched off in each round so that the next command's first run reads the live kernel
        // again.
        snapshot(false);
        EXPECT_EQ(snap, live) << l;
    }
    // Both lines below are well formed, so the refusal comes from the snapshot and not from their
    // arguments.
    snapshot(true);
    EXPECT_EQ(cmd("[sys] msecs 5"), (Lines{"Invalid command when analyzing snapshot."}));
    EXPECT_EQ(cmd("[sys] liefan stop"), (Lines{"Invalid command when analyzing snapshot."}));
    snapshot(false);
    expect_all_returned();
}

}  // namespace
