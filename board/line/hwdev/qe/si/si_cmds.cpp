// The console set "si": the serial interface's registers and routing tables, and direct changes
// to them. Every command works on the live hardware, so every one refuses on a snapshot.
#include <stdio.h>
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/qe_mcc.h"
#include "rko/cmd.h"
#include "rko/qe.h"
#include "rko/qe_tsa.h"
#include "rko/tsa.h"

namespace {

const CMD_VALUEMAP si_units_map[] = {{0xFFFFFFFFu, "[x%02X]"}, {0, "bits "}, {2, "bytes"},
                                     {0, nullptr}};
// Selects 1 to 4 are the ones the assigner rotates through for spare bits, so such entries show up
// as UCC5 to UCC8. Select 0, as in an idle port's entry, shows as xxxx.
const CMD_VALUEMAP si_csel_map[] = {
    {0xFFFFFFFFu, "[%02X]"}, {0, "xxxx"},  {1, "UCC5"},  {2, "UCC6"}, {3, "UCC7"},
    {4, "UCC8"},             {9, "UCC1"},  {10, "UCC2"}, {11, "UCC3"}, {12, "UCC4"},
    {0, nullptr},
};
const CMD_VALUEMAP si_type_map[] = {{0xFFFFFFFFu, "[%u]"}, {0, "mcc"}, {1, "scc"}, {2, "tri"},
                                    {0, nullptr}};

// Five columns wide like LAST and LOOP with their trailing space, so the table stays aligned when
// a flag is absent.
const char kBlank[] = "     ";

void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// The SI a display command names: 0 for SI 1, or -1 after the error line.
int pick_si(CMDLINE *cl)
{
    // Token 0 is the command itself, so fewer than two tokens means that no SI number was given.
    if (cl->tok_cnt < 2)
        return 0;
    UINT32 n = cl->curr[1].value;
    if (n == 1)
        return 0;
    if (n == 2)
        cmdPrintf("ERROR: SI 2 not in use");
    else
        cmdPrintf("ERROR: SI number %u not in use", n);
    return -1;
}

// Each of these addresses is used as a base for register access, so a command must stop when one
// is 0. The error line is already printed when this returns false.
bool reachable(UINT32 si)
{
    if (qeGetSiCommon() == 0 || qeGetSiRam() == 0 || qeGetMccGeneral(si) == 0) {
        cmdPrintf("ERROR: Unable to access SI%u information", si + 1);
        return false;
    }
    return true;
}

bool second_in_use()
{
    // Reads the SI's own status, so the answer also holds after a flip started from the console.
    return (plat_reg_read8(qeGetSiCommon() + QE_SI_STR_H) & SISTR_SECOND) != 0;
}

// The area a change goes to: the one the SI is not routing from.
bool idle_is_second()
{
    return qe_tsa.enabled && !second_in_use();
}

// Decodes the transmit table of one area. HYPER ports have different receive words, which do not
// appear here.
void print_table(bool second)
{
    UINT32 tx = qeGetSiRam() + QE_SIRT_TX + (second ? QE_SIRT_TX_SHADOW : 0);
    UINT32 sct = qeGetSuperChTbl();
    cmdPrintf("  Res  Chan Count Units Super Loop  Last");
    cmdPrintf("  ---- ---- ----- ----- ----- ----- -----");
    for (UINT32 i = 0; i < QE_SIRT_ENTRIES; i++) {
        UINT32 v = plat_reg_read16(tx + 2 * i);
        const char *units = cmdValueName(v & SIRAM_BYTES, si_units_map);
        char unitbuf[8];
        snprintf(unitbuf, sizeof unitbuf, "%s", units);
        const char *last = (v & SIRAM_LAST) ? "LAST " : kBlank;
        // The field holds the count less one: 7 prints as 8.
        UINT32 count = ((v >> 2) & 7u) + 1;
        if (v & SIRAM_MCC) {
            char super[8];
            // For a superchannel entry the table gives the port's first channel, stored from bit 6
            // by the assigner. A slot on channel 8 of a port based at 4 prints 4.
            if ((v & SIRAM_SUPER) && sct != 0)
                snprintf(super, sizeof super, "%5d",
                         (int)((plat_reg_read16(sct + 2 * ((v >> 5) & 0xFFu)) >> 6) & 0xFFu));
            else
                snprintf(super, sizeof super, "%s", kBlank);
            cmdPrintf("  MCC  %4u %5u %s %s %s %s", (v >> 5) & 0xFFu, count, unitbuf, super,
                      (v & SIRAM_LOOP) ? "LOOP " : kBlank, last);
        } else {
            // Without the MCC flag, bits 5 to 8 are the UCC select and bits 10 to 13 fill the
            // channel column.
            char csel[8];
            snprintf(csel, sizeof csel, "%s", cmdValueName((v >> 5) & 0xFu, si_csel_map));
            cmdPrintf("  %s %4u %5u %s       %s %s", csel, (v >> 10) & 0xFu, count, unitbuf,
                      (v & SIRAM_LOOP) ? "SWTR " : kBlank, last);
        }
        // The SI goes no further than LAST, so the entries behind it play no part in routing. A
        // table without LAST prints in full.
        if (v & SIRAM_LAST)
            break;
    }
}

void cmd_siregs(void *arg)
{
    // Checked before any register access, because the values would come from the running hardware
    // and not from the snapshot.
    if (cmdIsSnapshot(1))
        return;
    int si = pick_si(static_cast<CMDLINE *>(arg));
    if (si < 0 || !reachable((UINT32)si))
        return;
    // The SI and its RAM have one base address each, while the MCC base depends on the SI number.
    UINT32 r = qeGetSiCommon(), ram = qeGetSiRam(), mcc = qeGetMccGeneral((UINT32)si);
    cmdPrintf("%s", "");
    cmdPrintf("SI%u Regsiters:", si + 1);
    cmdBanner('=');
    cmdPrintf("      BASE ADDRESS: 0x%08X | TX SIRAM: 0x%08X | RX SIRAM: 0x%08X", r, ram,
              ram + QE_SIRT_RX);
    cmdPrintf("      SHADOW:                  | TX SIRAM: 0x%08X | RX SIRAM: 0x%08X",
              ram + QE_SIRT_TX_SHADOW, ram + QE_SIRT_RX_SHADOW);
    cmdPrintf("  SIAMR:   0x%04X | SIBMR:   0x%04X | SICMR:   0x%04X | SIDMR:   0x%04X",
              plat_reg_read16(r + 0), plat_reg_read16(r + 2), plat_reg_read16(r + 4),
              plat_reg_read16(r + 6));
    cmdPrintf("  SIGLMRH: 0x%02X   | SICMDRH: 0x%02X   | SISTRH:  0x%02X   | SIRSRH:  0x%04X",
              plat_reg_read8(r + QE_SI_GLMR_H), plat_reg_read8(r + QE_SI_CMDR_H),
              plat_reg_read8(r + QE_SI_STR_H), plat_reg_read16(r + QE_SI_RSR_H));
    cmdPrintf("  MCCE:0x%08X | MCCM:0x%08X | MCCF:0x%08X | MERL:0x%08X",
              plat_reg_read32(mcc + QE_MCC_MCCE), plat_reg_read32(mcc + QE_MCC_MCCM),
              plat_reg_read32(mcc + QE_MCC_MCCF), plat_reg_read32(mcc + QE_MCC_MERL));
}

// Shared body of sitbl and shadow, which differ in the area they print.
void show_tables(void *arg, bool shadow)
{
    if (cmdIsSnapshot(1))
        return;
    int si = pick_si(static_cast<CMDLINE *>(arg));
    if (si < 0 || !reachable((UINT32)si))
        return;
    // Read once, so that the heading and the printed table agree even if a flip happens while the
    // command runs.
    bool second = second_in_use();
    cmdPrintf("%s", "");
    if (shadow)
        cmdPrintf("SI%u SHADOW RAM:", si + 1);
    else
        cmdPrintf("SI%u RAM:", si + 1);
    cmdBanner('=');
    if (shadow) {
        cmdPrintf(second ? "  SHADOW: (1st area) [CURRENT using 2nd area]"
                         : "  SHADOW: (2nd area) [CURRENT using 1st area]");
        print_table(!second);
    } else {
        cmdPrintf(second ? "  CURRENT: (using 2nd area)" : "  CURRENT: (using 1st area)");
        print_table(second);
    }
}

void cmd_sitbl(void *arg) { show_tables(arg, false); }
void cmd_shadow(void *arg) { show_tables(arg, true); }

// Handler of both si1ram and si2ram. Every argument is checked before the hardware is touched, so
// a mistyped command changes nothing.
void cmd_siram(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    CMD_TOKEN *t = cl->curr;
    if (!reachable(0))
        return;
    // Token 0 is the command, 1 the entry, 2 the type, 3 the channel, 4 the count, 5 the units and
    // 6 the optional LAST.
    UINT32 entry = t[1].value;
    if (entry >= QE_SIRT_ENTRIES) {
        cmdPrintf("ERROR: SI entry [%u] out of range - must be less than %u.", entry,
                  QE_SIRT_ENTRIES);
        return;
    }
    char word[40];
    cmdToLower(t[2].name, word);
    UINT32 type = 0;
    if (strcmp(word, "mcc") == 0)
        type = 0;
    else if (strcmp(word, "scc") == 0)
        type = 1;
    else if (strcmp(word, "tri") == 0)
        type = 2;
    else {
        cmdPrintf("ERROR: Unknown type [%s] - expecting MCC|SCC|TRI.", t[2].name);
        return;
    }
    UINT32 channel = t[3].value, count = t[4].value;
    // The count is stored less one in three bits, which limits it to 1 to 8.
    if (count < 1 || count > 8) {
        cmdPrintf("ERROR: Invalid count [%u] - must be 1..8", count);
        return;
    }
    cmdToLower(t[5].name, word);
    UINT32 units;
    if (strcmp(word, "bits") == 0 || strcmp(word, "bit") == 0)
        units = 0;
    else if (strcmp(word, "bytes") == 0 || strcmp(word, "byte") == 0)
        units = SIRAM_BYTES;
    else {
        cmdPrintf("ERROR: Unknown count [%s] - expecting BITS|BYTES.", t[5].name);
        return;
    }
    UINT32 last = 0;
    if (cl->tok_cnt > 6) {
        cmdToLower(t[6].name, word);
        if (strcmp(word, "last") != 0) {
            cmdPrintf("ERROR: Unknown option [%s] - exepecting LAST", t[6].name);
            return;
        }
        last = SIRAM_LAST;
    }
    // Entry "MCC 5 8 bits LAST" builds 0x1C for the count, 0x01 for LAST, 0xA0 for channel 5 and
    // 0xA000, together 0xA0BD. "SCC 2 2 BYTES" builds 0x04 | 0x02 | 0x40 = 0x0046.
    UINT32 v = (count - 1) << 2 | units | last;
    // MCC entries carry the superchannel flag as well. For TRI the channel is read but has no
    // place in the word.
    if (type == 0)
        v |= 0xA000u | (channel & 0xFFu) << 5;
    else if (type == 1)
        v |= (channel & 0xFFu) << 5;
    // Once routing runs, the change takes effect only after a flip, which this command does not
    // start. Defining, enabling or disabling a port first copies the live area over the idle one,
    // and the change is then gone.
    bool second = idle_is_second();
    UINT32 ram = qeGetSiRam() + (second ? QE_SIRT_TX_SHADOW : 0);
    // Both directions get the same word, so transmit and receive keep the same slot layout.
    plat_reg_write16(ram + QE_SIRT_TX + 2 * entry, (UINT16)v);
    plat_reg_write16(ram + QE_SIRT_RX + 2 * entry, (UINT16)v);
    barrier();
    cmdPrintf("SI RAM entry %u (%s area) = 0x%04X", entry, second ? "2nd" : "1st", v);
}

// A register by its console name, its offset from the SI base and its width in bytes, which
// selects an 8-bit or a 16-bit write.
struct SiReg {
    const char *name;
    UINT32 off;
    UINT32 width;
};
// Names are lower case because cmd_sireg lowers the typed word before comparing.
const SiReg kRegs[] = {
    {"amr", 0x00, 2},          {"bmr", 0x02, 2},         {"cmr", 0x04, 2},
    {"dmr", 0x06, 2},          {"glmr", QE_SI_GLMR_H, 1}, {"cmdr", QE_SI_CMDR_H, 1},
    {"str", QE_SI_STR_H, 1},   {"rsr", QE_SI_RSR_H, 2},
};

// Writes straight to the live register, so writing CMDR can start a flip at once, with no copy of
// the tables and no wait. Success prints nothing.
void cmd_sireg(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    if (!reachable(0))
        return;
    char word[40];
    cmdToLower(cl->curr[1].name, word);
    UINT32 value = cl->curr[2].value;
    for (const SiReg &r : kRegs) {
        if (strcmp(word, r.name) != 0)
            continue;
        UINT32 a = qeGetSiCommon() + r.off;
        // A value wider than the register loses its upper bits: 0x1234 written to an 8-bit
        // register becomes 0x34.
        if (r.width == 1)
            plat_reg_write8(a, (UINT8)value);
        else
            plat_reg_write16(a, (UINT16)value);
        barrier();
        return;
    }
    cmdPrintf("ERROR: Unknown register [%s] - expecting AMR|BMR|CMR|DMR|GLMR|CMDR|STR|RSR",
              cl->curr[1].name);
}

const char kSiNum[] = "[<SI number (1 or 2)>]";
const char kRamParams[] = "<entry> MCC|SCC|TRI <channel> <count> BITS|BYTES [LAST]";
const char kRam2Params[] = "<entry> MCC|SCC|TRI <channel> <bits> BITS|BYTES [LAST]";
const char kRegParams[] = "AMR|BMR|CMR|DMR|GLMR|CMDR|STR|RSR <value>";

// The 5 and 2 equal the number of arguments that cmd_siram and cmd_sireg read without looking at
// tok_cnt. Only LAST is optional and tested in the handler. The KW_END row closes the set.
CMD_KEYWORD si_cmd_set[] = {
    {"si", nullptr, KW_SET, 0, 0, nullptr, "Serial Interface Commands", nullptr},
    {"siregs", kSiNum, KW_CMD, 0, 0, cmd_siregs, "Show all registers related to Serial Interface",
     nullptr},
    {"sitbl", kSiNum, KW_CMD, 0, 0, cmd_sitbl, "Show the current SI RAM tables (Rx and Tx)",
     nullptr},
    {"shadow", kSiNum, KW_CMD, 0, 0, cmd_shadow, "Show the shadow SI RAM tables (Rx and Tx)",
     nullptr},
    {"si1ram", kRamParams, KW_CMD, 5, 0, cmd_siram,
     "Modify the SI 1 RAM (whichever half is not active)", nullptr},
    {"si2ram", kRam2Params, KW_CMD, 5, 0, cmd_siram,
     "Modify the SI 2 RAM (whichever half is not active)", nullptr},
    {"si1reg", kRegParams, KW_CMD, 2, 0, cmd_sireg, "Modify the SI 1 Register", nullptr},
    {"si2reg", kRegParams, KW_CMD, 2, 0, cmd_sireg, "Modify the SI 2 Register", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" void si_cmd_init(void)
{
    // The set is handed over by address, so it has static storage and is not const.
    cmdAddSet(si_cmd_set);
}
