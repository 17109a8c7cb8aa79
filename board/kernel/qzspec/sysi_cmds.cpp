// The "sys" console set: the system information block section by section, the kernel context,
// the DIP switches, the flash summary, the system monitor's values, and the test commands of the
// thermal and fan policy. The displays read through the console's accessors, so they work on a
// snapshot; the commands that plant or clear values refuse there.
#include <string.h>

#include "plat/be.h"
#include "rko/bootopt.h"
#include "rko/flash.h"
#include "rko/fmt.h"
#include "rko/idrec.h"
#include "rko/kcmd.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"
#include "sysmon.h"

using kcmd::addr;
using kcmd::Mem;

// Test values of the fan policy (the system monitor reads them).
extern "C" {
// The planted fan state, numbered as in sysi_cmd_fan_fake: 0 cancels, 1 to 4 are run, stop,
// restart and slow.
UINT32 smonFanLieState;
UINT32 smonFanLieSecs;
// One hour unless "liefan" is given another period. That command refuses 0, so it cannot plant an
// empty period.
UINT32 smonFanProvingSecs = 3600;
}

namespace {

// In the maps used for display, row 0 is a format for values that have no row of their own: fan
// state 9 would show as "[0x09]".
const CMD_VALUEMAP sysi_cmd_fan_states[] = {
    {0xFFFFFFFFu, "[0x%02X]"}, {0, "UNKNOWN"}, {1, "NORMAL"}, {2, "STOPPED"}, {3, "RESTARTED"},
    {4, "SLOW"}, {0, nullptr},
};
const CMD_VALUEMAP sysi_cmd_flash_type[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {0, "AMD_800"}, {1, "AMD_160"}, {2, "AMD_320"}, {3, "MT_800T"},
    {4, "MT_800B"}, {5, "ATMEL_8192"}, {6, "ATMEL_162A"}, {7, "ATMEL_162AT"}, {8, "ST_800AB"},
    {9, "SH_800B"}, {10, "SH_160B"}, {11, "ST_160EB"}, {12, "SH_L29"}, {13, "CFI"},
    {0, nullptr},
};
const CMD_VALUEMAP sysi_cmd_flash_algorithm[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {1, "AMD"}, {2, "INTEL"}, {3, "ATMEL"}, {4, "CFI"}, {0, nullptr},
};
const CMD_VALUEMAP sysi_cmd_flash_source[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {1, "CONSTRUCTED"}, {2, "FLASH COPY"}, {0, nullptr},
};

// The names are padded to six characters to keep the contents table in columns. An owner of 0
// marks a section not in use, and both flash displays test for it before looking up a name.
const CMD_VALUEMAP sysi_cmd_flash_owner[] = {
    {0xFFFFFFFFu, "[0x%02X]"}, {0x00, "AVAIL "}, {0x10, "RKOOS "}, {0x20, "MANUF "},
    {0x30, "DEVICE"}, {0, nullptr},
};
// Eight characters throughout, including the fallback, which is six characters and two blanks.
const CMD_VALUEMAP sysi_cmd_flash_info[] = {
    {0xFFFFFFFFu, "[0x%02X]  "}, {0x11, "LOADER  "}, {0x12, "PROD    "}, {0x13, "PROD_SYM"},
    {0x14, "FALLBACK"}, {0x21, "BOOT    "}, {0x31, "SS7micro"}, {0x32, "TSI     "}, {0, nullptr},
};
const CMD_VALUEMAP sysi_cmd_flash_lang[] = {
    {0xFFFFFFFFu, "0x%02X"}, {0x50, "EST "}, {0x53, "SYM "}, {0x45, "ELF "}, {0, nullptr},
};
// The table serves two numbers: the section's index in the table of contents and the image type in
// its identification record. Indexes 8 and 9 may be asked for but have no row, so they show as
// hex.
const CMD_VALUEMAP sysi_cmd_flash_image_name[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {1, "MANUF_BOOT"}, {2, "RKOOS_PROD"}, {3, "RKOOS_PROD_SYM"},
    {4, "RKOOS_LOADER"}, {5, "RKOOS_FALLBACK"}, {6, "DEVICE_SS7U"}, {7, "DEVICE_TSI"},
    {0, nullptr},
};
const CMD_VALUEMAP sysi_cmd_flash_image_desc[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {1, "manufacturing boot code and diagnostics"},
    {2, "production kernel image"}, {3, "production kernel symbol table"},
    {4, "kernel image loader code"}, {5, "fallback (safety) kernel image"},
    {6, "SS7 microcode image"}, {7, "Time Slot Interchanger image"}, {0, nullptr},
};
const CMD_VALUEMAP sysi_cmd_flash_cpu[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {1, "PPC 745x"}, {2, "PPC PQII"}, {0, nullptr},
};
// The width is in bytes, so 2 reads as 16 bits.
const CMD_VALUEMAP sysi_cmd_flash_cfiBusWidth[] = {
    {0xFFFFFFFFu, "[0x%02X]  "}, {1, "8 BIT   "}, {2, "16 BIT  "}, {4, "32 BIT  "}, {0, nullptr},
};
const CMD_VALUEMAP sysi_cmd_flash_cfiDevInf[] = {
    {0xFFFFFFFFu, "[0x%02X]  "}, {0, "X8      "}, {1, "X16     "}, {2, "X8X16   "}, {0, nullptr},
};
// The value is a power of two in bytes: 25 means 2^25 bytes, which is 32 megabytes or 256
// megabits.
const CMD_VALUEMAP sysi_cmd_flash_cfiDevSize[] = {
    {0xFFFFFFFFu, "[0x%03X]  "}, {25, "256MBits  "}, {24, "128MBits  "}, {23, "64MBits   "},
    {22, "32MBits   "}, {0, nullptr},
};
const CMD_VALUEMAP sysi_cmd_flash_cfiCmdSet[] = {
    {0xFFFFFFFFu, "[0x%03X]  "}, {1, "INTEL EXTENDED "}, {2, "AMD STANDARD   "},
    {3, "INTEL STANDARD "}, {4, "AMD EXTENDED   "}, {0x100, "MITSU STANDARD "},
    {0x101, "MITSU EXTENDED "}, {0x102, "SST            "}, {0, nullptr},
};

// The monitor's categories are numbered from 0: category n is row n + 1.
const CMD_VALUEMAP sysi_cmd_categories[] = {
    {0xFFFFFFFFu, "UNKNOWN"}, {0, "Temperature"}, {1, "Power"}, {2, "Fan"}, {0, nullptr},
};
// By the device's field type (the escaped "?" keeps the compiler from seeing a trigraph).
const CMD_VALUEMAP sysi_cmd_units[] = {
    {0xFFFFFFFFu, "(\?\?\?)"}, {0, "(\?\?\?)"}, {1, "(A)"}, {2, "(mA)"}, {3, "(V)"}, {4, "(mV)"},
    {5, "(C)"}, {6, "(RPM)"}, {7, "state"}, {0, nullptr},
};

// A value's text, copied into the object, so several names can stand in one print line without
// depending on the buffer they came from. Texts longer than 63 characters are cut.
struct Name {
    char s[64];
    Name(UINT32 v, const CMD_VALUEMAP *map)
    {
        // strncpy adds no terminator when the text fills the space, so the next line sets the last
        // byte itself.
        strncpy(s, cmdValueName(v, map), sizeof s - 1);
        s[sizeof s - 1] = '\0';
    }
};

// The block is read as raw memory at a fixed size, so a change to SYSMON that alters the size must
// stop the build here.
static_assert(sizeof(SYSMON) == 15972, "system monitor block layout");

/* The block through the accessors, whole (its native size; 2588 bytes on the board). */
class Sysinfo {
public:
    // where_ is declared before m_ and so is initialised first, as m_ is built from it. Test the
    // object as a bool before using the arrow.
    Sysinfo() : where_(kcmd::part(&RKOCTX::rkosysinfo)), m_(where_) {}
    explicit operator bool() const { return (bool)m_; }
    const SYSINFO *operator->() const { return m_.get(); }
    // Where the block lies on the board, for the headings, as opposed to the pointer that the
    // accessor hands out for reading.
    UINT32 at() const { return addr(where_); }

private:
    SYSINFO *where_;
    Mem<SYSINFO> m_;
};

// The lowest byte of the system id is ignored, so 0x515A3701 and 0x515A3702 both count as the
// older family.
bool older_family(const SYSINFO *si) { return (si->general.sys_id >> 8) == 0x515A37u; }  // 'QZ7'

/* A 16- or 32-bit field of a board record: big-endian here, little-endian on the older family. */
UINT32 rec16(const UINT8 *p, bool older)
{
    // The bytes 12 34 give 0x1234 on this board and 0x3412 on the older family. Building the value
    // from bytes also avoids an unaligned read.
    return older ? (UINT32)(p[0] | p[1] << 8) : be_get16(p);
}
UINT32 rec32(const UINT8 *p, bool older)
{
    return older ? (UINT32)p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24
                 : be_get32(p);
}

/* An address record in the IP stack's text form. Reserved is 0xEEEEEEEE in the stack's own
 * records; 0x11111111 is taken as reserved too. */
void ip_text(const QZIP_ADDR &a, char *out, size_t size)
{
    switch (a.addrType) {
    case 0x44444444u:
        // The first word holds the four parts from the top byte down: 0x01020304 prints as
        // 1.2.3.4.
        rko_snformat(out, size, "%u.%u.%u.%u", a.u[0] >> 24, (a.u[0] >> 16) & 0xFF,
                     (a.u[0] >> 8) & 0xFF, a.u[0] & 0xFF);
        break;
    case 0x66666666u:
        rko_snformat(out, size, "0x%08X.0x%08X.0x%08X.0x%08X", a.u[0], a.u[1], a.u[2], a.u[3]);
        break;
    case 0x11111111u:
    case 0xEEEEEEEEu: rko_snformat(out, size, "RESERVED"); break;
    case 0: rko_snformat(out, size, "NONE"); break;
    default: rko_snformat(out, size, "UNKNOWN TYPE (0x%X)", a.addrType); break;
    }
}

/* Tenths of a degree C as "C [F]" texts. */
struct Temp {
    char c[24], f[24];
    explicit Temp(UINT32 t)
    {
        // This value stands for no reading and would otherwise print as a huge number, so both
        // texts get a fixed filler.
        if (t == 0xFFFFFFFFu) {
            strcpy(c, "99999999.9");
            strcpy(f, "99999999.9");
            return;
        }
        rko_snformat(c, sizeof c, "%u.%u", t / 10, t % 10);
        // Works in hundredths of a degree F to stay in integers: 253 (25.3 C) gives 253 * 18 +
        // 3200 = 7754, printed as 77.5. The last digit is cut off, not rounded.
        UINT32 x = t * 18 + 3200;
        rko_snformat(f, sizeof f, "%u.%u", x / 100, (x / 10) % 10);
    }
};

void sys_info(void *)
{
    Sysinfo si;
    if (!si)
        return;  // nothing further: the accessor reports a failed read
    kcmd::Id id(si->sysinfo_id);
    const SYSUTIL &u = si->util;
    cmdPrintf("----- System Information Block: 0x%08X [%s] -----", si.at(), id.s);
    // The remainder keeps the index within 16 buckets whatever last_bucket holds.
    cmdPrintf("         Idle Count : %u", u.cpu_bucket[u.last_bucket % 16]);
    cmdPrintf("          Idle Peak : %u", u.idle_peak);
    cmdPrintf("     CPU Idle Delay : %u", si->cpu.idle_delay);
    UINT32 wraps = si->time.bmsec_wraps;
    if (wraps == 0)
        cmdPrintf("   Msecs Since Boot : %u msecs", si->time.boot_msecs);
    else if (wraps == 1)
        cmdPrintf("   Msecs Since Boot : %u msecs (1 wrap)", si->time.boot_msecs);
    else
        cmdPrintf("   Msecs Since Boot : %u msecs (%u wraps)", si->time.boot_msecs, wraps);
    cmdPrintf("          CP number : %u", si->general.cpnum);
    cmdPrintf("          System ID : 0x%08X", si->general.sys_id);
    // The size is kept in kilobytes: 65536 shows as 64 MB. The flash command does the same.
    cmdPrintf("         Flash size : %u MB", si->flash.size >> 10);
    cmdPrintf("     Kernel version : %u", si->kernel.kernel_ver);
    cmdPrintf("    Kernel revision : %u", si->kernel.kernel_rev);
    cmdPrintf("    PCI information : 0x%08X", si->layout.pci);
    cmdPrintf(" Network interfaces : %u", si->layout.networks);
    cmdPrintf("  Internal Osc Freq : %u Hz", si->clock.intern_osc);
    cmdPrintf("   NETREF frequency : %u Hz", si->clock.netref_freq);
    // The two families keep temperatures in different places and units. The older one has whole
    // degrees in the cpu part (45 C gives 45 * 9 / 5 + 32 = 113 F); the other has tenths in the
    // system monitor's block.
    if (older_family(si.operator->())) {
        INT32 c = (INT32)si->cpu.curr_temp;
        cmdPrintf("   Current CPU Temp : %dC [%dF] degrees", c, c * 9 / 5 + 32);
    } else if (Mem<SYSMON> mon{si->smon}) {
        // Temperature values 0 and 1: the processor's and the board's sensor. No monitor (not
        // started yet), no lines.
        const SYSMON_VALUE *t = mon->category[0].value;
        Temp cpu(t[0].curr), board(t[1].curr);
        cmdPrintf("   Current CPU Temp : %sC [%sF] degrees", cpu.c, cpu.f);
        cmdPrintf(" Current Board Temp : %sC [%sF] degrees", board.c, board.f);
    }
    Name fan(si->cpu.fan_state, sysi_cmd_fan_states);
    cmdPrintf("  Current Fan State : %s", fan.s);
    cmdPrintf("     Extraneous Int : %u", si->cpu.extranious_int);
    cmdPrintf("      Comm. Barrier : %u", si->cpu.comm_barrier);
    cmdPrintf("   Ethernet Barrier : %u", si->cpu.eth_barrier);
    char mate[48];
    ip_text(si->ip.mateIpAddr, mate, sizeof mate);
    cmdPrintf("    Mate IP Address : %s", mate);
}

void util_line(const char *label, UINT32 v)
{
    // One mark stands for two percent, so 100 percent draws 50 marks, which fits the five columns
    // the scale line has for ten percent.
    kcmd::Bar bar(v / 2, '=');
    cmdPrintf("%s: %3u %s", label, v, bar.s);
}

void sys_util(void *)
{
    Sysinfo si;
    if (!si)
        return;  // nothing further: the accessor reports a failed read
    // the busy share the tick measures from the processor's idle time (rounded to percent)
    const SYSUTIL &u = si->util;
    // The counts are in tenths of a percent and are rounded to the nearest: 874 becomes 87 and 875
    // becomes 88.
    UINT32 cur = (u.busy_cur + 5) / 10, avg = (u.busy_avg + 5) / 10;
    // Capped so that the bar cannot run past the end of the scale.
    cur = cur > 100 ? 100 : cur;
    avg = avg > 100 ? 100 : avg;
    cmdPrintf("             0...10...20...30...40...50...60...70...80...90...100");
    util_line("Current", cur);
    util_line("Average", avg);
}

// "mon zero": the one option; cmdMatchName lists the accepted names from the first row.
const CMD_VALUEMAP sysi_mon_option[] = {{0xFFFFFFFFu, "ZERO"}, {1, "ZERO"}, {0, nullptr}};

/* A monitor value as text for its field type: thousandths (A, V), tenths (C), whole numbers
 * (mA, mV, RPM); nothing for the others. The values are signed (temperatures go below 0). */
void mon_value(char *out, size_t size, UINT32 type, UINT32 v)
{
    bool neg = (INT32)v < 0;
    // Subtracting as unsigned gives the magnitude even for 0x80000000, where negating a signed
    // value would overflow.
    UINT32 mag = neg ? 0u - v : v;
    char whole[16];
    switch (type) {
    case 1:
    case 3:
        // The sign is put on the whole part as text, because a whole part of 0 would lose it: -5
        // tenths prints as "-0.5".
        rko_snformat(whole, sizeof whole, "%s%u", neg ? "-" : "", mag / 1000);
        rko_snformat(out, size, "%6s.%03u", whole, mag % 1000);
        break;
    case 5:
        rko_snformat(whole, sizeof whole, "%s%u", neg ? "-" : "", mag / 10);
        // The two blanks after the digit make this as wide as the form with three decimals, so the
        // decimal points line up in mixed lists.
        rko_snformat(out, size, "%6s.%u  ", whole, mag % 10);
        break;
    case 2:
    case 4:
    case 6: rko_snformat(out, size, "%6d", (INT32)v); break;
    // A type without a number, such as 7 (state), leaves the column empty; the caller always gets
    // a terminated string.
    default: out[0] = '\0'; break;
    }
}

void mon_line(const SYSMON_VALUE &v)
{
    char name[SMON_NAME_LEN], entity[48], lo[24], cur[24], hi[24];
    // The last byte of the stored name is not copied but replaced by a terminator, so a name that
    // fills its field still ends.
    memcpy(name, v.name, sizeof name - 1);
    name[sizeof name - 1] = '\0';
    Name unit(v.type, sysi_cmd_units);
    rko_snformat(entity, sizeof entity, "%12s %5s:", name, unit.s);
    mon_value(lo, sizeof lo, v.type, v.min);
    mon_value(cur, sizeof cur, v.type, v.curr);
    mon_value(hi, sizeof hi, v.type, v.max);
    cmdPrintf("           %23s %10s %10s %10s", entity, lo, cur, hi);
}

void sys_mon(void *cmd)
{
    bool zero = false;
    if (CMD_TOKEN *t = kcmd::param(cmd, 1)) {
        // The map has one option, so a match is enough and the value itself is not needed.
        UINT32 v = 0;
        if (cmdMatchName("option", t->name, sysi_mon_option, &v) != 0)
            return;
        zero = true;
    }
    Sysinfo si;
    if (!si)
        return;  // nothing further: the accessor reports a failed read
    // Tested before the snapshot check, so the older family gets this answer in either case.
    if (older_family(si.operator->())) {
        cmdPrintf("mon command not supported on this board");
        return;
    }
    // Refused only when clearing; a plain listing works on a snapshot as well.
    if (zero && cmdIsSnapshot(1))
        return;
    // The information block holds just the monitor's address, so its contents need a second
    // accessor of their own.
    Mem<SYSMON> mon(si->smon);
    if (!mon) {
        cmdPrintf("ERROR: Unable to access SYSINFO's System Monitor extension");
        return;
    }
    // Cleared in the monitor's own block: what the accessor served is only read.
    SYSMON *live = nullptr;
    // Without a live information block, live stays null and the command still lists the values but
    // clears nothing.
    if (zero && rkoctx.rkosysinfo)
        live = rkoctx.rkosysinfo->smon;
    cmdPrintf("  Category           Entity           Minimum    Current    Maximum");
    cmdPrintf("============  ====================    =======    =======    =======");
    for (UINT32 c = 0; c < SMON_NUM_CATEGORIES; c++) {
        Name cat(c, sysi_cmd_categories);
        cmdPrintf("%11s:", cat.s);
        for (UINT32 i = 0; i < SMON_VALUES_PER_CATEGORY; i++) {
            const SYSMON_VALUE &v = mon->category[c].value[i];
            if (v.type == 0)
                break;  // the values of a category are filled from the front
            // Printed before it is cleared, so "mon zero" still shows the history it is about to
            // drop.
            mon_line(v);
            if (live) {
                SYSMON_VALUE &w = live->category[c].value[i];
                // The minimum goes back to SMON_UNKNOWN and not to 0, since 0 would look like a
                // reading that was taken. Name and type are kept, so the entry still appears in
                // the next listing.
                w.min = SMON_UNKNOWN;
                w.curr = 0;
                w.max = 0;
            }
        }
    }
}

void sys_eeprom(void *)
{
    Sysinfo si;
    if (!si)
        return;  // nothing further: the accessor reports a failed read
    // The standard part is read through this view for both families; only the board-specific part
    // that follows differs in layout.
    const QZK9_EEPROM &e = si->eeprom.qzk9;
    const EEPROM_BOARD_STD &s = e.plvStandard;
    bool older = older_family(si.operator->());
    // These two pick the byte order once for the whole display. Fields of a single byte need no
    // conversion and are printed directly.
    auto g16 = [older](const UINT8 *p) { return rec16(p, older); };
    auto g32 = [older](const UINT8 *p) { return rec32(p, older); };
    cmdPrintf("EEPROM BOARD STANDARD");
    cmdPrintf("Product Family   : 0x%04X", g16(s.Family));
    cmdPrintf("Test Level       : %u", g16(s.TestLevel));
    cmdPrintf("Test Level Rev   : %u", s.TestLevelRev);
    cmdPrintf("Software Comp Rev: %u", s.SoftwareComp);
    cmdPrintf("Mfg Year         : %u", g16(s.MFGYear));
    cmdPrintf("Mfg Week         : %u", s.MFGWeek);
    cmdPrintf("ATE Test Bit     : 0x%02X", s.ATETestBit);
    cmdPrintf("Serial Number    : %u", g32(s.SerialNum));
    if (older) {
        const EEPROM_QZK7_SPEC &q = si->eeprom.qzk7.qz7_specific;
        cmdPrintf("QZK7 SPECIFIC");
        cmdPrintf("    AssemblyLevel: %u", g16(q.AssemblyLevel));
        cmdPrintf("    AssemblyRev  : %u", g16(q.AssemblyRev));
        cmdPrintf("    AssemblyYear : %u", g16(q.AssemblyYear));
        cmdPrintf("    AssemblyWeek : %u", q.AssemblyWeek);
        cmdPrintf("    FlashSize    : %u MB", q.FlashSize);
        cmdPrintf("    NumEthernet  : %u", q.NumEthernet);
        cmdPrintf("    CPUSpeed     : %u MHz", g16(q.CPUSpeed));
        cmdPrintf("    L1ClockDiv   : %u", q.L1ClockDiv);
        // Any value other than 0 counts as CPCI.
        cmdPrintf(q.BusType == 0 ? "    Bus Type     : PCI" : "    Bus Type     : CPCI");
        cmdPrintf("    NumTrunks    : %u", q.NumTrunks);
        cmdPrintf("    NumSS7Links  : %u", q.NumSS7Links);
        cmdPrintf("    SDRAMSize    : %u MB", g16(q.SDRAMSize));
        cmdPrintf("    SRAMSize     : %u MB", g16(q.SRAMSize));
        const UINT8 *a = q.EthAddr1, *b = q.EthAddr2;
        cmdPrintf("    NIC Addr 1   : %02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
        cmdPrintf("    NIC Addr 2   : %02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4],
                  b[5]);
        cmdPrintf("    CPU2Speed    : %u MHz", g16(q.CPU2Speed));
        cmdPrintf("    SDRAM2Size   : %u MB", g16(q.SDRAM2Size));
        // This size is counted in units of 64 KB: 4 shows as 256 KB. The other memory sizes are in
        // megabytes already.
        cmdPrintf("    SRAM2Size    : %u KB", q.SRAM2Size * 64u);
        cmdPrintf("    Flash2Size   : %u MB", q.Flash2Size);
        return;
    }
    // Reached only on the newer family, since the older one returns after its own part.
    const EEPROM_QZK9_SPEC &q = e.qz9_specific;
    cmdPrintf("QZK9 SPECIFIC");
    cmdPrintf("    AssemblyLevel: %u", g16(q.AssemblyLevel));
    cmdPrintf("    AssemblyRev  : %u", g16(q.AssemblyRev));
    cmdPrintf("    AssemblyYear : %u", g16(q.AssemblyYear));
    cmdPrintf("    AssemblyWeek : %u", q.AssemblyWeek);
    cmdPrintf("    FlashSize    : %u MB", q.FlashSize);
    cmdPrintf("    NumEthernet  : %u", q.NumEthernet);
    cmdPrintf("    CPUSpeed     : %u MHz", g16(q.CPUSpeed));
    cmdPrintf("    L1ClockDiv   : %u", q.L1ClockDiv);
    cmdPrintf("    NumTrunks    : %u", q.NumTrunks);
    cmdPrintf("    NumSS7Links  : %u", q.NumSS7Links);
    cmdPrintf("    MemBusSpeed  : %u MHz", g16(q.MemBusSpeed));
    const UINT8 *nic[3] = {q.EthAddr1, q.EthAddr2, q.EthAddr3};
    for (int i = 0; i < 3; i++)
        cmdPrintf("    NIC Addr %d   : %02X:%02X:%02X:%02X:%02X:%02X", i + 1, nic[i][0], nic[i][1],
                  nic[i][2], nic[i][3], nic[i][4], nic[i][5]);
}

/* Sections of a table, at most those it has room for (the count is read from flash). */
UINT32 toc_sections(const QZFLASH_TOC *toc)
{
    // The table of contents is big-endian on both families, so no family test is needed.
    UINT32 count = be_get32(toc->tocSectionCount);
    return count > QZFLASH_TOC_SECTIONS ? QZFLASH_TOC_SECTIONS : count;
}

const QZIDREC *section_idrec(const QZFLASH_TOC *toc, const QZFLASH_TOC_SECTION &s)
{
    // The index comes from flash too. One outside the record array gives nullptr, and the callers
    // then leave out the record's details.
    return s.sectionIdIndex < QZFLASH_TOC_SECTIONS ? &toc->idrec[s.sectionIdIndex] : nullptr;
}

void flash_section(const SYSFLASH &f, CMD_TOKEN *t, bool older)
{
    // A word has no section number to use, so the token's type is tested before its value is read.
    if (t->type != CMD_TOK_NUMBER) {
        cmdPrintf("ERROR: Expecting a section number");
        return;
    }
    UINT32 n = t->value;
    // n indexes the section array directly further down, so this test has to come first. Section 0
    // cannot be asked for here, though the summary lists it when it is in use.
    if (n < 1 || n > 9) {
        cmdPrintf("ERROR: Section %u out of valid range [%u..%u]", n, 1u, 9u);
        return;
    }
    // A missing table is explained to the user here, so no read is tried with a null address.
    if (!f.flash_toc) {
        cmdPrintf("No Flash Table of Contents - cannot view flash sections");
        return;
    }
    Mem<QZFLASH_TOC> toc(f.flash_toc);
    if (!toc)
        return;
    const QZFLASH_TOC_SECTION &s = toc->section[n];
    Name image(n, sysi_cmd_flash_image_name), desc(n, sysi_cmd_flash_image_desc);
    // An unused section is an ordinary answer and not an error; its remaining fields are not
    // shown.
    if (s.sectionOwner == 0) {
        cmdPrintf("Section %u [%s] is not part of the flash image", n, image.s);
        return;
    }
    cmdPrintf("FLASH SECTION %u [%s] %s", n, image.s, desc.s);
    cmdBanner('=');
    Name owner(s.sectionOwner, sysi_cmd_flash_owner), info(s.sectionInfo, sysi_cmd_flash_info);
    cmdPrintf("      sectionOwner: %s", owner.s);
    cmdPrintf("       sectionInfo: %s", info.s);
    cmdPrintf("    sectionIdIndex: %u", s.sectionIdIndex);
    // The section's numbers are byte arrays in big-endian order and have to be converted before
    // printing. Owner, info and index are used as they stand.
    cmdPrintf("     sectionOffset: 0x%08X", be_get32(s.sectionOffset));
    cmdPrintf("       sectionSize: %u bytes", be_get32(s.sectionSize));
    cmdPrintf("    legacyIdOffset: 0x%08X", be_get32(s.legacyIdOffset));
    cmdPrintf("       legacyFlags: 0x%08X", be_get32(s.legacyFlags));
    // Without a record the section's own fields, printed above, are all there is to show.
    const QZIDREC *id = section_idrec(toc.get(), s);
    if (!id)
        return;
    const QZID_HDR &h = id->idhdr;
    // Each buffer is one byte larger than what is copied into it. The texts have fixed lengths in
    // the record and may fill them without a terminator.
    char mname[11], sname[11], descr[60];
    memcpy(mname, h.mname, 10);
    mname[10] = '\0';
    memcpy(sname, h.sname, 10);
    sname[10] = '\0';
    memcpy(descr, id->descr, 59);
    descr[59] = '\0';
    Name lang(h.lang, sysi_cmd_flash_lang);
    Name itype(be_get16(id->imagehdr.imagetype), sysi_cmd_flash_image_name);
    Name cpu(be_get16(id->imagehdr.cputype), sysi_cmd_flash_cpu);
    cmdPrintf("idhdr       bcount: %u bytes", h.bcount);
    // A byte outside the printable ASCII range shows as a dot, so it cannot upset the console.
    cmdPrintf("idhdr       rectyp: %c", h.rectyp >= 0x20 && h.rectyp < 0x7F ? (char)h.rectyp : '.');
    cmdPrintf("idhdr        mname: [%s]", mname);
    cmdPrintf("idhdr         vnum: %u", h.vnum);
    cmdPrintf("idhdr         rnum: %u", h.rnum);
    cmdPrintf("idhdr         lang: %s", lang.s);
    cmdPrintf("idhdr        sname: [%s]", sname);
    cmdPrintf("idhdr        ctime: %02u:%02u:%02u", h.ctime.hh, h.ctime.mm, h.ctime.ss);
    // The year is counted from 1900: 104 prints as 2004.
    cmdPrintf("idhdr        cdate: %02u/%02u/%04u", h.cdate.mm, h.cdate.dd, h.cdate.yy + 1900u);
    cmdPrintf("idhdr        patch: %u", h.patch);
    cmdPrintf("imagehdr imagetype: %s", itype.s);
    cmdPrintf("imagehdr   cputype: %s", cpu.s);
    // The image size follows the family's byte order, unlike the image and processor types above,
    // which are read as big-endian on both.
    cmdPrintf("imagehdr imagesize: %u bytes", rec32(id->imagehdr.imagesize, older));
    cmdPrintf("       description: %s", descr);
}

/* The table of contents, section by section (only those in use). */
void flash_toc_summary(const SYSFLASH &f)
{
    if (!f.flash_toc) {
        cmdPrintf("WARNING: No Flash Table of Contents");
        return;
    }
    Mem<QZFLASH_TOC> toc(f.flash_toc);
    if (!toc)
        return;
    Name src(f.toc_source, sysi_cmd_flash_source);
    cmdPrintf("FLASH TABLE OF CONTENTS [%s]", src.s);
    cmdBanner('=');
    cmdPrintf("Sect  Owner  Info     Offset     Size       Lang Ver.Rev Date     Time  Patch");
    cmdPrintf("===== ====== ======== ========== ========== ==== ======= ======== ===== =====");
    // Already limited to the array's size, so a damaged count cannot carry the loop past the last
    // section.
    UINT32 count = toc_sections(toc.get());
    for (UINT32 i = 0; i < count; i++) {
        const QZFLASH_TOC_SECTION &s = toc->section[i];
        if (s.sectionOwner == 0)
            continue;
        const QZIDREC *id = section_idrec(toc.get(), s);
        // Starts as zeros, so a section without a usable record still gets its line: owner, offset
        // and size are real, while language, version and date show as 0.
        QZID_HDR h;
        memset(&h, 0, sizeof h);
        if (id)
            h = id->idhdr;
        Name owner(s.sectionOwner, sysi_cmd_flash_owner), info(s.sectionInfo, sysi_cmd_flash_info),
            lang(h.lang, sysi_cmd_flash_lang);
        // Two digits are left for the year, so counts from 1900 of 100 and more are reduced: 104
        // prints as 04 and 99 stays 99.
        UINT32 yy = h.cdate.yy >= 100 ? h.cdate.yy - 100u : h.cdate.yy;
        cmdPrintf("[%03u] %s %s 0x%08X %10u %s %3u.%-3u %02u/%02u/%02u %02u:%02u %3u", i, owner.s,
                  info.s, be_get32(s.sectionOffset), be_get32(s.sectionSize), lang.s, h.vnum,
                  h.rnum, h.cdate.mm, h.cdate.dd, yy, h.ctime.hh, h.ctime.mm, h.patch);
    }
}

/* The device as the flash driver's detection described it; nothing without a CFI device. */
void flash_cfi_summary(void)
{
    // The description is kept by the flash driver and not in the information block, so it is
    // fetched from its own address. A bus width of 0 means that no device was described.
    Mem<QZFLASH_CFI_INFO> cfi(qzFlashCfiInfoAddr());
    if (!cfi || cfi->busWidth == 0)
        return;
    Name bus(cfi->busWidth, sysi_cmd_flash_cfiBusWidth);
    Name inf(cfi->devInterface, sysi_cmd_flash_cfiDevInf);
    Name size(cfi->devSize, sysi_cmd_flash_cfiDevSize);
    Name cmdset(cfi->vendor, sysi_cmd_flash_cfiCmdSet);
    cmdPrintf("FLASH CFI Info: ");
    cmdBanner('=');
    cmdPrintf("Bus Width:           %s", bus.s);
    cmdPrintf("Device Interface:    %s", inf.s);
    cmdPrintf("Device Size:         %s", size.s);
    cmdPrintf("Vendor Command Set:  %s", cmdset.s);
    cmdPrintf("Write buffer size(bytes): %d", (INT32)cfi->maxBytes);
    cmdPrintf("Block erase timeout(ms):  %d", (INT32)cfi->blockEraseTout);
    cmdPrintf("Byte write timeout(ms):   %d", (INT32)cfi->byteWriteTout);
    cmdPrintf("Buffer write timeout(ms): %d", (INT32)cfi->bufferWriteTout);
    cmdPrintf("Num of Erase Regions:     %d", (INT32)cfi->numOfEraseRegions);
    // The line above prints the count as stored, while the loop stops at the number of entries the
    // structure can hold.
    UINT32 regions = cfi->numOfEraseRegions < QZFLASH_MAX_REGIONS ? cfi->numOfEraseRegions
                                                                   : QZFLASH_MAX_REGIONS;
    for (UINT32 i = 0; i < regions; i++) {
        const QZFLASH_CFI_SECTORINFO &r = cfi->secInfo[i];
        // Regions are numbered from 1 on the console and from 0 in the array.
        cmdPrintf("Region[%d] Num of Sectors:   0x%04x", (int)(i + 1), r.numSectors);
        cmdPrintf("Region[%d] Sector size:      0x%08x", (int)(i + 1), r.sizeOfSector);
    }
}

void sys_flash(void *cmd)
{
    Sysinfo si;
    if (!si)
        return;  // nothing further: the accessor reports a failed read
    const SYSFLASH &f = si->flash;
    // With a parameter the command shows that one section and stops; without one it prints the
    // summary, the contents table and the device description.
    if (CMD_TOKEN *t = kcmd::param(cmd, 1)) {
        flash_section(f, t, older_family(si.operator->()));
        return;
    }
    Name type(f.type, sysi_cmd_flash_type), alg(f.algorithm, sysi_cmd_flash_algorithm);
    cmdPrintf("FLASH INFORMATION in SYSINFO");
    cmdBanner('=');
    cmdPrintf("Flash type       : %s", type.s);
    cmdPrintf("Flash algorithm  : %s", alg.s);
    cmdPrintf("Flash base addr  : 0x%08X", f.base_addr);
    cmdPrintf("Flash size       : %u MB", f.size >> 10);
    cmdPrintf("%s", "");
    flash_toc_summary(f);
    flash_cfi_summary();
}

void sys_general(void *)
{
    Sysinfo si;
    if (!si)
        return;  // nothing further: the accessor reports a failed read
    const SYSGENERAL &g = si->general;
    cmdPrintf("GENERAL SYSTEM INFORMATION");
    cmdBanner('=');
    cmdPrintf("CP Number                    : %u", g.cpnum);
    cmdPrintf("Board System ID              : 0x%08X", g.sys_id);
    cmdPrintf("Board Serial Number          : %u", g.serial_num);
    cmdPrintf("Size of SDRAM                : %u megabytes", g.sdram_size);
    cmdPrintf("Number of SS7 Links          : %u", g.num_ss7_links);
    cmdPrintf("Number of Ethernet Interfaces: %u", g.eth_count);
    cmdPrintf("Blower Fitted                : %s",
              g.blower == 0 ? "YS" : g.blower == 1 ? "DELTA" : "Unknown");
}

void sys_clock(void *)
{
    Sysinfo si;
    if (!si)
        return;  // nothing further: the accessor reports a failed read
    const SYSCLOCK &c = si->clock;
    cmdPrintf("CLOCK INFORMATION");
    cmdBanner('=');
    cmdPrintf("Internal Osc Freq            : %u Hz", c.intern_osc);
    cmdPrintf("Netref Freq                  : %u Hz", c.netref_freq);
    cmdPrintf("Network providing fsc        : %u", c.main_fsc);
    cmdPrintf("Network providing Netref fsc : %u", c.netref_fsc);
}

// Ties an option bit to the line printed for it. This is the display side; the table that turns
// switch positions into these options is the one hws_read_dip walks.
struct DipBit {
    UINT32 bit;
    const char *name;
};
// Some of these options have no switch, for example RELAUNCH, AUTOSTART and DARK OFFICE. They can
// show up in the boot-time list but not in the current one, which holds just what hws_read_dip
// returns.
const DipBit kDipBits[] = {
    {RKO_BOOT_OPT_RELAUNCH, "  RELAUNCH FULL KERNEL"},
    {RKO_BOOT_OPT_AUTOSTART, "  AUTOSTART"},
    {RKO_BOOT_OPT_IPV6, "  ACTIVATE IPV6"},
    {RKO_BOOT_OPT_DARK_OFFICE, "  DARK OFFICE"},
    {RKO_BOOT_OPT_NO_OPTIONAL_TASKS, "  FALL BACK"},
    {RKO_BOOT_OPT_NO_BOOT_EEPROM, "  BOOT EEPROM DISABLED"},
    {RKO_BOOT_OPT_MANUFACTURING, "  MANUFACTURING"},
    {RKO_BOOT_OPT_IP_DISCOVERY, "  IP DISCOVERY"},
    {RKO_BOOT_OPT_WATCHDOG, "  WATCHDOG ENABLED"},
    {RKO_BOOT_OPT_NO_AUTOSTART, "  AUTOSTART DISABLED"},
    {RKO_BOOT_OPT_NO_SW_RESET, "  SW RESET DISABLED"},
    {RKO_BOOT_OPT_NO_TEMP, "  TEMP DISABLED"},
    {RKO_BOOT_OPT_ETH_LED_HEARTBEAT, "  ETH LEDs SHOW HEARTBEAT"},
    {RKO_BOOT_OPT_ETH_LED_ERRORS, "  ETH LEDs SHOW ERRORS"},
    {RKO_BOOT_OPT_TRUNK_LED_ERRORS, "  TRUNK LEDs SHOW ERRORS"},
    {RKO_BOOT_OPT_BOOT_FROM_EEPROM, "  BOOT FROM EEPROM"},
    {RKO_BOOT_OPT_READ_ONLY_FLASH, "  READ-ONLY FLASH"},
    {RKO_BOOT_OPT_BLOWER_OVERRIDE, "  BLOWER OVERRIDE"},
};

void dip_bits(UINT32 v, bool older)
{
    for (const DipBit &b : kDipBits) {
        bool set = (v & b.bit) != 0;
        if (b.bit == RKO_BOOT_OPT_WATCHDOG && !older)
            set = !set;  // this board's watchdog switch is active when open
        if (set)
            cmdPrintf("%s", b.name);
    }
}

void sys_dip(void *)
{
    kcmd::Ctx c;
    if (!c)
        return;
    // The options stored at boot, which may include more than the switches gave, as qzspec_init
    // adds the switches to what was there.
    UINT32 boot = c->boot.boot_options;
    bool older = false;
    {
        // The inner block gives the accessor back as soon as the family is known. If the
        // information block cannot be read, the board is treated as the newer family.
        Sysinfo si;
        older = si && older_family(si.operator->());
    }
    cmdPrintf("Boot time Dip Switch Settings [Boot Options]: 0x%08X", boot);
    dip_bits(boot, older);
    // hws_read_dip reads this board's CPLD directly, so the current positions mean nothing for a
    // snapshot or for the older family.
    if (!older && !cmdIsSnapshot(0)) {
        UINT32 now = 0;
        hws_read_dip(&now);
        cmdPrintf("Current Dip Switch Settings [Boot Options]: 0x%08X", now);
        dip_bits(now, older);
    }
}

void sys_time(void *)
{
    Sysinfo si;
    if (!si)
        return;  // nothing further: the accessor reports a failed read
    const SYSTIMESTAMP &t = si->time.systime;
    cmdPrintf("%2u/%2u/%4u %02u:%02u:%02u", t.month, t.day, t.year, t.hour, t.min, t.sec);
}

void sys_rkoctx(void *)
{
    kcmd::Ctx c;
    if (!c)
        return;
    const RKOCTX *x = c.operator->();
    kcmd::Id a(x->rkoid[0]), b(x->rkoid[1]), d(x->rkoid[2]), e(x->rkoid[3]);
    // The address printed is that of the live context, even when the contents come from a
    // snapshot.
    cmdPrintf("----- RKO Control Context: 0x%08X [%s%s%s%s] -----", addr(&rkoctx), a.s, b.s, d.s,
              e.s);
    cmdPrintf("boot.low_addr    : 0x%08X", x->boot.low_addr);
    cmdPrintf("boot.high_addr   : 0x%08X", x->boot.high_addr);
    cmdPrintf("boot.stack_base  : 0x%08X", x->boot.stack_base);
    cmdPrintf("boot.boot_options: 0x%08X", x->boot.boot_options);
    // The leading blanks put the names under the value of the line above. The three names add at
    // most 35 characters to these 19, which the buffer holds with its terminator.
    char flags[64] = "                   ";
    if (x->boot.boot_options & RKO_BOOT_OPT_RELAUNCH)
        strcat(flags, "RELAUNCH ");
    if (x->boot.boot_options & RKO_BOOT_OPT_DARK_OFFICE)
        strcat(flags, "DARK_OFFICE ");
    if (x->boot.boot_options & RKO_BOOT_OPT_IPV6)
        strcat(flags, "ACTIVATE_IPV6 ");
    cmdPrintf("%s", flags);
    // Just the addresses are printed and none is followed, so a null or bad pointer in the context
    // does no harm to the listing.
    const struct {
        const char *name;
        const void *p;
    } parts[] = {
        {"rkomrg", x->rkomrg},           {"rkocpu", x->rkocpu},
        {"rkolog", x->rkolog},           {"rkocomp", x->rkocomp},
        {"rkogpm", x->rkogpm},           {"rkotask", x->rkotask},
        {"rkogptim", x->rkogptim},       {"rkonobj", x->rkonobj},
        {"rkosysinfo", x->rkosysinfo},   {"rkot81", x->rkot81},
        {"rkohbus", x->rkohbus},         {"rkonetinfo", x->rkonetinfo},
        {"rkohdlcinfo", x->rkohdlcinfo}, {"rkomtp1info", x->rkomtp1info},
        {"rkosyslog", x->rkosyslog},     {"rkopci0", x->rkopci0},
        {"rkopci1", x->rkopci1},         {"rkot1e1", x->rkot1e1},
        {"cpBase", x->cpBase},           {"rkoserialinfo", x->rkoserialinfo},
        {"rkomailinfo", x->rkomailinfo}, {"rkoloadctx", x->rkoloadctx},
        {"rkodbgctx", x->rkodbgctx},     {"rkoled", x->rkoled},
        {"rkoexcframe", x->rkoexcframe}, {"rkosaveregs", x->rkosaveregs},
        {"rkovsock", x->rkovsock},       {"rkotsa", x->rkotsa},
    };
    // Padded by hand: a width would cut "rkoserialinfo" (the console shortens a wider text).
    for (const auto &p : parts) {
        char name[24];
        // Names shorter than 12 characters are filled up with blanks; a longer one is kept whole
        // and pushes its value to the right. The buffer must stay larger than the longest name
        // plus its terminator.
        size_t n = strlen(p.name);
        memcpy(name, p.name, n);
        while (n < 12)
            name[n++] = ' ';
        name[n] = '\0';
        cmdPrintf("     %s: 0x%08X", name, addr(p.p));
    }
    kcmd::Id end(x->rkoendid);
    cmdPrintf("     rkoendid    : [%s]", end.s);
}

void sys_msecs(void *cmd)
{
    if (cmdIsSnapshot(1))
        return;
    // The live block and not an accessor's copy, since the value has to reach the running kernel.
    // That is why a snapshot is refused first.
    SYSINFO *si = rkoctx.rkosysinfo;
    CMD_TOKEN *n = kcmd::param(cmd, 1), *w = kcmd::param(cmd, 2);
    if (!si || !n)
        return;
    si->time.boot_msecs = n->value;
    cmdPrintf("milliseconds-since-boot has been set to %u", n->value);
    // Without the second parameter the wrap count keeps its old value.
    if (w) {
        si->time.bmsec_wraps = w->value;
        cmdPrintf("milliseconds-since-boot wraps set to %u", w->value);
    }
}

// Only matched by name: its first row is the list that the match error shows, not a format.
const CMD_VALUEMAP sysi_cmd_fan_fake[] = {
    {0xFFFFFFFFu, "RUN|STOP|RESTART|SLOW|CANCEL"}, {0, "CANCEL"}, {1, "RUN"}, {2, "STOP"},
    {3, "RESTART"}, {4, "SLOW"}, {0, nullptr},
};

void sys_liefan_cmd(void *cmd)
{
    if (cmdIsSnapshot(1))
        return;
    CMD_TOKEN *s = kcmd::param(cmd, 1), *secs = kcmd::param(cmd, 2), *prov = kcmd::param(cmd, 3);
    UINT32 state = 0;
    if (!s || cmdMatchName("state", s->name, sysi_cmd_fan_fake, &state) != 0)
        return;
    // checked before anything changes: a word would plant 0, a proving period of 0 is invalid
    if (secs && !kcmd::is_number(secs)) {
        cmdPrintf("ERROR: Expecting a numeric lieSecs");
        return;
    }
    if (prov && (!kcmd::is_number(prov) || prov->value == 0)) {
        cmdPrintf("ERROR: Expecting a provingSecs of 1 or more");
        return;
    }
    // Nothing is planted until every parameter has passed. "liefan STOP" alone plants state 2 for
    // 1 second and leaves the proving period as it was.
    smonFanLieState = state;
    smonFanLieSecs = secs ? secs->value : 1;
    if (prov)
        smonFanProvingSecs = prov->value;
}

// Plants a temperature (whole degrees C) and a state for the thermal policy; id 0 processor,
// 1 board. Both parameters are checked before anything changes.
void sys_lietemp(void *cmd, UINT32 id)
{
    if (cmdIsSnapshot(1))
        return;
    CMD_TOKEN *s = kcmd::param(cmd, 1), *t = kcmd::param(cmd, 2);
    // The upper bound matches the state range in the command's help text: 4 is accepted and 5 is
    // refused.
    if (!kcmd::is_number(s) || s->value > 4) {
        cmdPrintf("ERROR: Expecting a temperature state of 0..4");
        return;
    }
    if (!kcmd::is_number(t) || t->value > 125) {
        cmdPrintf("ERROR: Expecting a temperature of 0..125 C");
        return;
    }
    // The temperature is passed in whole degrees, unlike the tenths in the monitor's values. A
    // result other than 0 means that nothing was there to take it.
    if (smonLieTemp(id, s->value, (INT32)t->value) != 0)
        cmdPrintf("ERROR: The system monitor is not running");
}

void sys_lietempc(void *cmd) { sys_lietemp(cmd, 0); }
void sys_lietempb(void *cmd) { sys_lietemp(cmd, 1); }

// The handlers check their own parameters, because the optional ones and the pairs needed by the
// test commands differ from one to the next. The KW_END row closes the set.
CMD_KEYWORD sysi_cmd_set[] = {
    {"sys", nullptr, KW_SET, 0, 0, nullptr, "System Information Commands", nullptr},
    {"info", nullptr, KW_CON, 0, 0, sys_info, "Show top-level System Information", nullptr},
    {"util", nullptr, KW_CON, 0, 0, sys_util, "Show CPU utilization", nullptr},
    {"mon", "[ZERO]", KW_CON, 0, 0, sys_mon,
     "Show Monitored System Status (optionally clearing history)", nullptr},
    {"eeprom", nullptr, KW_CMD, 0, 0, sys_eeprom, "Show EEPROM contents", nullptr},
    {"flash", "[<section>]", KW_CMD, 0, 0, sys_flash,
     "Show FLASH summary information or section details", nullptr},
    {"general", nullptr, KW_CMD, 0, 0, sys_general, "Show GENERAL system information", nullptr},
    {"clock", nullptr, KW_CMD, 0, 0, sys_clock, "Show CLOCK information", nullptr},
    {"dip", nullptr, KW_CMD, 0, 0, sys_dip, "Show current settings of dip switches", nullptr},
    {"time", nullptr, KW_CON, 0, 0, sys_time, "Show date and time", nullptr},
    {"rkoctx", nullptr, KW_CMD, 0, 0, sys_rkoctx, "Show RKO control context", nullptr},
    {"msecs", "<msecs> [<wraps>]", KW_CMD, 1, 0, sys_msecs, "Set milliseconds-since-boot [TEST]",
     nullptr},
    {"lietempc", "<new state> <new temp>", KW_CMD, 1, 0, sys_lietempc,
     "Set CPU temperature in C (state 0..4) [TEST]", nullptr},
    {"lietempb", "<new state> <new temp>", KW_CMD, 1, 0, sys_lietempb,
     "Set Board temperature in C (state 0..4) [TEST]", nullptr},
    {"liefan", "RUN|STOP|RESTART|SLOW|CANCEL [<lieSecs> [<provingSecs>]]", KW_CMD, 1, 0,
     sys_liefan_cmd, "Set fake fan state [TEST]", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" UINT32 sysi_cmds(void)
{
    // Nothing to join without the console's registry (a kernel started without the console).
    if (cmd_registry() == nullptr)
        return 0;
    cmdAddSet(sysi_cmd_set);
    return 0;
}
