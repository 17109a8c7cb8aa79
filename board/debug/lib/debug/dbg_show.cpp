// Display commands of the debugger: the session (info), the selected task's registers (regs),
// the kernel's (kregs, snapshot only), memory at a symbol (symshow, symset), instruction text
// (asm) and the debugger's hex dump. Every read goes through the console's accessors.
#include <string.h>

#include "dbg_int.h"
#include "plat/code.h"
#include "rko/ppc_asm.h"
#include "rko/rkoctx.h"

// regs and kregs pass a register frame to the first; info ends with the second, whether a task is
// selected or not.
extern "C" void cpu_display_ppc_regs(PPC_SAVE_REGS *regs);
extern "C" void cpu_cmd_exc(void);

namespace {

using kcmd::Mem;

// Used when asm is given no count; 22 instructions are 88 bytes.
const UINT32 kAsmLines = 22;
const UINT32 kMaxShow = 4096;   // bytes symshow dumps at most

// The selected task's debug record as it is now (live) or as the snapshot holds it.
bool task_record(const dbg::Sel &s, TASK_CTX *out)
{
    // The copy is shallow: symName in it still points to the original string, so show_monitor has
    // to read the name through the accessor.
    if (s.ctx != nullptr) {
        *out = *s.ctx;
        return true;
    }
    DBGCTX *where = static_cast<DBGCTX *>(kcmd::part(&RKOCTX::rkodbgctx));
    Mem<DBGCTX> d(where);
    // The mark is checked before start_task is followed, so memory that holds no debug context is
    // not taken for a task list. A task that was never selected for debugging has no record
    // either; dbg_info then leaves out breakpoints and monitor.
    if (!d || d->dbg_id != DBG_ID)
        return false;
    const TASK_CTX *t = d->start_task;
    d.release();
    // Limited by count, so a looped list in a damaged image still ends.
    for (UINT32 n = 0; t != nullptr && n < RKO_MAX_TASKS; n++) {
        Mem<TASK_CTX> c(t);
        if (!c)
            return false;
        if (strncmp(c->taskname, s.name, sizeof c->taskname) == 0) {
            *out = *c;
            return true;
        }
        t = c->next;
    }
    return false;
}

void show_breaks(const TASK_CTX &t)
{
    if (t.numbrks == 0)
        return;
    cmdPrintf("%s", "");
    cmdPrintf("Breakpoints    Type");
    cmdPrintf("===========    ====");
    // The record may come from a snapshot, so its count is also held to the size of the table. The
    // type is taken from the flag, not from memory, and a disarmed user breakpoint is therefore
    // listed like an armed one.
    for (UINT32 j = 0; j < t.numbrks && j < DBG_MAX_BRKPTS; j++)
        cmdPrintf("0x%08X     %s", t.brks[j].address,
                  t.brks[j].flag == DBG_BRK_USER ? "USER" : "PRG");
}

void show_monitor(const TASK_CTX &t)
{
    const DABR &m = t.dabrkpt;
    if (m.symAddr == 0)
        return;
    char name[36] = "";
    if (m.symName != nullptr) {
        // The length of the string is unknown, so it is read one character at a time and never
        // asks for memory beyond its end. The buffer starts zeroed and takes at most 35
        // characters, which keeps it terminated.
        Mem<char> n(m.symName, 1);
        for (UINT32 i = 0; n && i < sizeof name - 1; i++) {
            Mem<char> c(m.symName + i, 1);
            if (!c || *c == '\0')
                break;
            name[i] = *c;
        }
    }
    // Shown as 0 when the address cannot be read, because dbg_read_word stores a word only on
    // success. Otherwise it is what memory holds now, not at the time of the access.
    UINT32 value = 0;
    dbg_read_word(m.symAddr, &value);
    cmdPrintf("%s", "");
    cmdPrintf("Monitor status");
    cmdPrintf("    Symbol        Last access address      Value");
    cmdPrintf("===============   ===================     ==========");
    cmdPrintf("%-15s   0x%08X              0x%08X", name, m.address, value);
}

void dbg_info(void *)
{
    dbg::Sel s = dbg::selected();
    if (s.tcb == nullptr) {
        cmdPrintf("Task Information: No task selected");
    } else {
        PPC_SAVE_REGS f;
        bool regs = dbg::read_frame(s.tcb, &f);
        cmdPrintf("Task Information:");
        cmdPrintf("    TASK          PC          SP");
        cmdPrintf("============  ==========  ==========");
        // An unreadable frame gives 0 for both columns. Register 1 is the stack pointer by PowerPC
        // convention.
        cmdPrintf("%-12s        0x%08X  0x%08X", s.name, regs ? f.super.srr0 : 0,
                  regs ? f.user.gpr[1] : 0);
        TASK_CTX t;
        if (task_record(s, &t)) {
            show_breaks(t);
            show_monitor(t);
        }
    }
    cpu_cmd_exc();
}

void dbg_regs(void *)
{
    dbg::Sel s = dbg::selected();
    if (s.tcb == nullptr) {
        cmdPrintf("No Task selected");
        return;
    }
    PPC_SAVE_REGS f;
    if (!dbg::read_frame(s.tcb, &f)) {
        cmdPrintf("ERROR: Unable to access PPC Registers");
        return;
    }
    cmdPrintf("Register set for task: %s", s.name);
    cmdPrintf("%s", "");
    cpu_display_ppc_regs(&f);
}

// A frame saved at the first unexpected exception is preferred; only when its pointer is null are
// the registers recorded with the snapshot shown. A saved frame that exists but cannot be read is
// reported, without falling back to the others.
void dbg_kregs(void *)
{
    if (!cmdIsSnapshot(0)) {
        cmdPrintf("Can only view kernel registers when analyzing snapshot");
        return;
    }
    PPC_SAVE_REGS *saved = kcmd::part(&RKOCTX::rkosaveregs);
    if (saved != nullptr) {
        Mem<PPC_SAVE_REGS> r(saved);
        if (!r) {
            cmdPrintf("ERROR: Unable to access PPC Registers");
            return;
        }
        cmdPrintf("kernel registers (at first unexpected exception):");
        cpu_display_ppc_regs(r.get());
        return;
    }
    PPC_SAVE_REGS *live = static_cast<PPC_SAVE_REGS *>(cmdGetPpcRegs());
    if (live == nullptr)
        return;
    cmdPrintf("LIVE kernel registers (at time snapshot taken):");
    cpu_display_ppc_regs(live);
    // Gives back what cmdGetPpcRegs returned, so it has to come after the display.
    cmdGetDone(live);
}

// B, W or L in either case: the width in bytes and the letter as typed; 0 otherwise.
UINT32 size_letter(const CMD_TOKEN *t, char *letter)
{
    // The type is tested first because a count such as 4 is also one character long.
    if (t->type == CMD_TOK_NUMBER || strlen(t->name) != 1)
        return 0;
    *letter = t->name[0];
    switch (t->name[0]) {
    case 'B': case 'b':
        return 1;
    case 'W': case 'w':
        return 2;
    case 'L': case 'l':
        return 4;
    default:
        return 0;
    }
}

void dbg_symshow(void *cmd)
{
    const CMD_TOKEN *sym = kcmd::param(cmd, 1), *size = kcmd::param(cmd, 2);
    UINT32 a = dbg::resolve_or_say(sym, "ERROR: Could not locate symbol %s");
    if (a == 0)
        return;
    char letter = 0;
    UINT32 width = size_letter(size, &letter);
    // A letter decides first, then a number; anything else becomes 0 and is refused by the next
    // test together with a typed 0.
    UINT32 count = width != 0 ? width : kcmd::is_number(size) ? size->value : 0;
    if (count == 0 || count > kMaxShow) {
        cmdPrintf("ERROR: Invalid size specified (%s); expecting B|W|L|<count>", size->name);
        return;
    }
    // The whole range is opened before anything is printed, so a failure gives the error alone and
    // no partial output.
    Mem<UINT8> m(kcmd::ptr(a), count);
    if (!m) {
        cmdPrintf("ERROR: Unable to load memory at address 0x%08X (for %u bytes)", a, count);
        return;
    }
    if (width == 0) {
        cmdPrintf("Value of symbol %s [address 0x%08X] (for %u bytes):", sym->name, a, count);
        dbg_dump_mem(m.get(), a, count);
        return;
    }
    UINT32 v = 0;
    // Bytes are joined with the highest first, independent of alignment: 0x12 and 0x34 give 0x12,
    // then 0x1200 | 0x34 = 0x1234.
    for (UINT32 i = 0; i < width; i++)
        v = v << 8 | m.get()[i];
    cmdPrintf("Value of symbol %s.%c [address 0x%08X] = 0x%08X", sym->name, letter, a, v);
}

void dbg_symset(void *cmd)
{
    if (cmdIsSnapshot(1))
        return;
    const CMD_TOKEN *sym = kcmd::param(cmd, 1), *size = kcmd::param(cmd, 2);
    const CMD_TOKEN *value = kcmd::param(cmd, 3);
    UINT32 a = dbg::resolve_or_say(sym, "ERROR: Could not locate symbol %s");
    if (a == 0)
        return;
    char letter = 0;
    UINT32 width = size_letter(size, &letter);
    if (width == 0) {
        cmdPrintf("ERROR: Invalid size specified (%s); expecting B|W|L", size->name);
        return;
    }
    if (!kcmd::is_number(value)) {
        cmdPrintf("ERROR: Invalid value (%s)", value->name);
        return;
    }
    void *p = cmdBoardPtr(a, width);
    UINT8 bytes[4];
    // Width 4 is kept apart because shifting a 32-bit 1 by 32 is undefined. For W the mask is
    // 0xFFFF, so 0x12345 becomes 0x2345.
    UINT32 v = width == 4 ? value->value : value->value & ((1u << (8 * width)) - 1);
    // Highest byte first, the order symshow reads back: 0x2345 as W is shifted by 8 and then by 0,
    // giving 0x23 and 0x45.
    for (UINT32 i = 0; i < width; i++)
        bytes[i] = (UINT8)(v >> (8 * (width - 1 - i)));
    // The same writer that dbg_code_write uses for breakpoint words, but without its demand for a
    // word-aligned address.
    if (p == nullptr || plat_code_write(p, bytes, width) != 0) {
        cmdPrintf("ERROR: Unable to load memory at address 0x%08X (for %u bytes)", a, width);
        return;
    }
    cmdPrintf("Value of symbol %s.%c [address 0x%08X] set to 0x%08X", sym->name, letter, a, v);
}

void dbg_asm(void *cmd)
{
    const CMD_TOKEN *sym = kcmd::param(cmd, 1), *lines = kcmd::param(cmd, 2);
    UINT32 a = dbg::resolve_or_say(sym, "ERROR: Unable to locate symbol %s");
    if (a == 0)
        return;
    UINT32 n = kAsmLines;
    // The line count is optional, so its token may be null.
    if (lines != nullptr) {
        if (!kcmd::is_number(lines) || lines->value == 0 || lines->value > CMD_MAX_OUT_LINES) {
            cmdPrintf("ERROR: Invalid size specified (%s); expecting <lines> of 1..%u",
                      lines->name, CMD_MAX_OUT_LINES);
            return;
        }
        n = lines->value;
    }
    Mem<UINT8> m(kcmd::ptr(a), 4 * n);
    if (!m) {
        cmdPrintf("ERROR: Unable to load memory at address 0x%08X (for %u code lines)", a, n);
        return;
    }
    for (UINT32 i = 0; i < n; i++) {
        const UINT8 *b = m.get() + 4 * i;
        // Taken from memory as it stands: an armed breakpoint appears as the breakpoint word,
        // unlike in the listing step prints through program_word.
        UINT32 w = (UINT32)b[0] << 24 | (UINT32)b[1] << 16 | (UINT32)b[2] << 8 | b[3];
        char text[PPC_ASM_TEXT_LEN];
        getASM(w, a + 4 * i, text);
        cmdPrintf("0x%08X: [0x%08X] %s", a + 4 * i, w, text);
    }
}

}  // namespace

// The bytes come from data; address serves only to label the rows. A length of 0 prints nothing.
extern "C" void dbg_dump_mem(const UINT8 *data, UINT32 address, UINT32 length)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (UINT32 off = 0; off < length; off += 16) {
        // Room for "0x..: " (6), sixteen groups of three (48), "| " (2), the text (16) and the
        // terminator: 73 characters. A change to the row layout has to change this sum.
        char line[6 + 16 * 3 + 2 + 16 + 1];
        char *p = line;
        // Only the low byte of the address is shown: a dump from 0x12345678 has rows 0x78, 0x88,
        // 0x98 and so on.
        UINT32 first = (address + off) & 0xFF;
        *p++ = '0';
        *p++ = 'x';
        *p++ = kHex[first >> 4];
        *p++ = kHex[first & 15];
        *p++ = ':';
        *p++ = ' ';
        for (UINT32 i = 0; i < 16; i++) {
            // Places past the end are filled with blanks so that the text column stays aligned.
            // With length 20 the second row has four values and twelve blank groups.
            bool in = off + i < length;
            UINT8 b = in ? data[off + i] : 0;
            *p++ = in ? kHex[b >> 4] : ' ';
            *p++ = in ? kHex[b & 15] : ' ';
            *p++ = ' ';
        }
        *p++ = '|';
        *p++ = ' ';
        for (UINT32 i = 0; i < 16; i++) {
            // '@' marks places past the end, though a data byte 0x40 looks the same. Bytes outside
            // 0x20 to 0x7D become '.', and that includes '~' (0x7E).
            UINT8 b = off + i < length ? data[off + i] : 0;
            *p++ = off + i >= length ? '@' : (b >= 0x20 && b <= 0x7D) ? (char)b : '.';
        }
        *p = '\0';
        cmdPrintf("%s", line);
    }
}

extern "C" {
void dbg_cmd_info(void *cmd) { dbg_info(cmd); }
void dbg_cmd_regs(void *cmd) { dbg_regs(cmd); }
void dbg_cmd_kregs(void *cmd) { dbg_kregs(cmd); }
void dbg_cmd_symshow(void *cmd) { dbg_symshow(cmd); }
void dbg_cmd_symset(void *cmd) { dbg_symset(cmd); }
void dbg_cmd_asm(void *cmd) { dbg_asm(cmd); }
}
