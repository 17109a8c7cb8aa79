// The console's own set "cmd": memory dump, byte change, text search, kernel log, output test,
// the list of sets and the switch into snapshot mode. Every read goes through the console's
// memory accessors, so the same commands show a snapshot; a typed address outside board memory
// is refused there, never dereferenced.
#include <string.h>

#include "cmdint.h"
#include "plat/ram.h"
#include "rko/klog.h"
#include "rko/rkoctx.h"
#include "rko/task.h"

namespace {

// Implements console command handlers and the keyword table that binds them to command names. A
// handler receives the tokenised command line as an untyped pointer, checks its tokens, prints a
// usage line when they don't fit, and otherwise works and reports through cmdPrintf. Memory
// obtained with cmdGetMem is handed back with cmdGetDone once its contents have been used. The
// console control block carries state between commands: the snapshot and verbose flags, and the
// last dump address and size. Nothing here can be found by name until cmd_builtin_register has
// added the table.
constexpr UINT32 kDefaultDumpLen = 256;
constexpr UINT32 kSearchBlock = 256;

// The keyword table stores handlers with a void * parameter, so those that read arguments recover
// the token list here. Token 0 is the command itself; arguments start at curr[1].
CMDLINE *line_of(void *cmd)
{
    return (CMDLINE *)cmd;
}

/* Hexadecimal text with an optional "$" or "0x"/"0X"; false when empty, bad or over 32 bits. */
bool parse_hex(const char *s, UINT32 *out)
{
    if (s[0] == '$')
        s++;
    else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s += 2;
    // Tested after the prefix is skipped, so a bare "$" or "0x" fails as well as an empty string.
    if (!*s)
        return false;
    UINT32 v = 0;
    for (; *s; s++) {
        char c = *s;
        UINT32 d;
        if (c >= '0' && c <= '9')
            d = (UINT32)(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = (UINT32)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = (UINT32)(c - 'A' + 10);
        else
            return false;
        // Shifting in another digit is lossless only while the top four bits are clear: 0x0FFFFFFF
        // can take one more, 0x10000000 would lose its leading 1. The test is on the value, not
        // the digit count, so leading zeros are accepted.
        if (v > 0x0FFFFFFFu)
            return false;
        v = v << 4 | d;
    }
    *out = v;
    return true;
}

/* A length: hexadecimal with "$" or "0x", decimal without. */
bool parse_length(const char *s, UINT32 *out)
{
    // The prefix alone picks the base: "100" gives 100, "$100" gives 256. Hex digits without a
    // prefix are refused by the decimal loop.
    if (s[0] == '$' || (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')))
        return parse_hex(s, out);
    if (!*s)
        return false;
    UINT32 v = 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9')
            return false;
        UINT32 d = (UINT32)(*s - '0');
        // Checks before multiplying, so v * 10 + d can't wrap. With v = 429496729, a digit 5
        // passes and gives 4294967295, while a digit 6 lowers the limit to 429496728 and is
        // refused.
        if (v > (0xFFFFFFFFu - d) / 10)
            return false;
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

void cmd_log(void *)
{
    RKOCTX *ctx = (RKOCTX *)cmdGetRkoctx();
    if (!ctx)
        return;
    // The log pointer is copied out before the context is released, because ctx must not be read
    // after cmdGetDone.
    void *where = ctx->rkolog;
    cmdGetDone(ctx);
    RKOLOG *log = where ? (RKOLOG *)cmdGetMem(where, sizeof(RKOLOG)) : nullptr;
    if (!log) {
        cmdPrintf("No log information available");
        return;
    }
    // Both markers and the count are checked before any entry is read. The count bound also keeps
    // the index inside log_area in the print loop below.
    if (log->logid != RKOLOG_ID || log->logendid != RKOLOG_ENDID ||
        log->log_count > RKOLOG_ENTRIES) {
        char start[8], end[8];
        cmdIdToAscii(log->logid, start);
        cmdIdToAscii(log->logendid, end);
        cmdPrintf("Corrupted log area [0x%08X]!", cmdResolveAddr(log));
        cmdPrintf("  start [%s], end [%s], count [%u]", start, end, log->log_count);
    } else if (log->log_count == 0) {
        cmdPrintf("No Log Entries.");
    } else {
        cmdPrintf("Function Name: (followed by log line)");
        cmdBanner('=');
        for (UINT32 i = 0; i < log->log_count; i++) {
            RKOLOGENT *e = &log->log_area[i];
            // The entries may come from a snapshot: never trust their terminators.
            char fn[sizeof e->func_name + 1], text[sizeof e->log_text + 1];
            memcpy(fn, e->func_name, sizeof e->func_name);
            fn[sizeof e->func_name] = '\0';
            memcpy(text, e->log_text, sizeof e->log_text);
            text[sizeof e->log_text] = '\0';
            cmdPrintf("%s: ** %s", fn, text);
        }
        if (log->log_oflow) {
            cmdPrintf("%s", "");
            cmdPrintf("!! Log overflows: %u", log->log_oflow);
        }
    }
    cmdGetDone(log);
}

void cmd_outlines(void *cmd)
{
    CMDLINE *cl = line_of(cmd);
    if (cl->tok_cnt < 2 || cl->curr[1].type != CMD_TOK_NUMBER) {
        cmdPrintf("Expecting: outlines <number of lines>");
        return;
    }
    UINT32 n = cl->curr[1].value;
    // A count of 0 prints nothing, and a very large one stops as soon as the output is full.
    for (UINT32 i = 1; i <= n && !cmd_out_full(); i++)
        cmdPrintf("Test line %8u of %8u ........4.........5.........6.........7.........", i, n);
}

void cmd_snap(void *cmd)
{
    CMDLINE *cl = line_of(cmd);
    CMD_CTL *ctl = cmd_console();
    if (!ctl)
        return;
    // The same command enters and leaves the mode. Leaving clears verbose too, so the next
    // snapshot session starts quiet unless asked otherwise; the argument is looked at only on
    // entry.
    if (ctl->cmd_flags & CMD_FLAG_SNAPSHOT) {
        ctl->cmd_flags &= ~(CMD_FLAG_SNAPSHOT | CMD_FLAG_VERBOSE);
        cmdPrintf("Back to live console session");
        return;
    }
    ctl->cmd_flags |= CMD_FLAG_SNAPSHOT;
    cmdPrintf("Now analyzing snapshot");
    if (cl->tok_cnt >= 2 &&
        (strcmp(cl->curr[1].name, "v") == 0 || strcmp(cl->curr[1].name, "verbose") == 0)) {
        ctl->cmd_flags |= CMD_FLAG_VERBOSE;
        cmdPrintf("  [verbose mode]");
    }
}

void cmd_dump(void *cmd)
{
    CMDLINE *cl = line_of(cmd);
    CMD_CTL *ctl = cmd_console();
    if (!ctl)
        return;
    UINT32 addr, len = kDefaultDumpLen;
    if (cl->tok_cnt < 2) {
        // 0xFFFFFFFF in last_dump means no earlier dump exists to continue from.
        if (ctl->last_dump == 0xFFFFFFFFu) {
            cmdPrintf("Expecting: DUMP <HEX address>");
            return;
        }
        // A bare DUMP carries on where the last one ended, with the same length: after address
        // 0x1000 and length 256 it shows 0x1100, then 0x1200.
        addr = ctl->last_dump + ctl->last_size;
        len = ctl->last_size;
    } else {
        // The address is parsed from the token's text, so it is hexadecimal even without a prefix:
        // "1000" means 0x1000. The length below uses the value already converted by the tokeniser.
        if (cl->curr[1].type == CMD_TOK_NAMEVAL || !parse_hex(cl->curr[1].name, &addr)) {
            cmdPrintf("Expecting: DUMP <HEX address>");
            return;
        }
        if (cl->tok_cnt >= 3) {
            if (cl->curr[2].type != CMD_TOK_NUMBER) {
                cmdPrintf("Expecting: DUMP <HEX address> [<byte length>]");
                return;
            }
            len = cl->curr[2].value;
        }
    }
    // Saved before dumping, since these two fields are what the next bare DUMP continues from.
    ctl->last_dump = addr;
    ctl->last_size = len;
    cmdDumpMem(addr, len);
}

void cmd_findascii(void *cmd)
{
    CMDLINE *cl = line_of(cmd);
    UINT32 addr, len;
    // Address and length are parsed from the token text with different defaults: an unprefixed
    // address is hexadecimal, an unprefixed length is decimal.
    if (cl->tok_cnt < 4 || !parse_hex(cl->curr[2].name, &addr) ||
        !parse_length(cl->curr[3].name, &len)) {
        cmdPrintf("Expecting: FINDASCII <ASCII string> <HEX address> <length>");
        return;
    }
    const char *text = cl->curr[1].name;
    UINT32 tlen = (UINT32)strlen(text);
    cmdPrintf("Finding ASCII [%s] from address 0x%08X for length %u...", text, addr, len);
    // Blocks overlap so that a text crossing a block boundary is still found whole in the next
    // one. Rounding down to a multiple of 4 keeps the word alignment of the start address. For a
    // 5-character text, (256 - 5) / 4 * 4 = 248, no more than the 251 start positions tested per
    // block, so none is skipped.
    UINT32 step = ((kSearchBlock - tlen) / 4) * 4;
    // 64-bit positions: a range that reaches the top of the address space ends, not wraps.
    uint64_t end = (uint64_t)addr + len;
    for (uint64_t blk = addr; blk < end && !cmd_out_full(); blk += step) {
        UINT8 *mem = (UINT8 *)cmdGetMem(cmd_addr_for_fetch((UINT32)blk),
                                        kSearchBlock | CMD_MEM_RAW);
        if (!mem) {
            cmdPrintf("Unable to get memory at address 0x%08X", (UINT32)blk);
            break;
        }
        // The bound leaves room for the terminator: with a 4-character text the last pos is 251
        // and the byte tested after it is mem[255], the end of the block.
        for (UINT32 pos = 0; pos < kSearchBlock - tlen; pos++) {
            // The NUL must follow directly, so "boot" matches the tail of "reboot" but not the
            // start of "bootrom". The printed address is the block's; the match lies at that
            // address plus the offset.
            if (memcmp(mem + pos, text, tlen) == 0 && mem[pos + tlen] == 0)
                cmdPrintf("MATCH AT ADDR: 0x%08X (offset %d)", (UINT32)blk, (int)pos);
        }
        cmdGetDone(mem);
    }
    cmdPrintf("...DONE Finding ASCII");
}

void cmd_change(void *cmd)
{
    CMDLINE *cl = line_of(cmd);
    CMD_CTL *ctl = cmd_console();
    // Refused first, because the store below goes to live RAM and not through the accessor that
    // serves snapshot data.
    if (ctl && (ctl->cmd_flags & CMD_FLAG_SNAPSHOT)) {
        cmdPrintf("Cannot change memory when operating in snapshot mode!");
        return;
    }
    if (cl->tok_cnt < 3 || cl->curr[1].type != CMD_TOK_NUMBER ||
        cl->curr[2].type != CMD_TOK_NUMBER) {
        cmdPrintf("ERROR: Expecting: change <memory address> <new BYTE value>");
        return;
    }
    UINT32 addr = cl->curr[1].value;
    // Only the low 8 bits are kept, and the messages below print this reduced value.
    UINT8 value = (UINT8)cl->curr[2].value;
    // Only board RAM is writable from the console: the kernel image and device space are not.
    if (!plat_ram_contains(addr, 1)) {
        cmdPrintf("Unable to get memory at address 0x%08X", addr);
        return;
    }
    *(volatile UINT8 *)plat_ram_ptr(addr) = value;
    // The byte is read back through the console accessor, so success is reported from what memory
    // now holds rather than assumed. Volatile keeps the compiler from dropping the store or the
    // read.
    volatile UINT8 *back = (volatile UINT8 *)cmdGetMem(cmd_addr_for_fetch(addr), 1 | CMD_MEM_RAW);
    if (!back) {
        cmdPrintf("Unable to get memory at address 0x%08X", addr);
        return;
    }
    // Copied before the release, as back must not be used after cmdGetDone.
    UINT8 now = *back;
    cmdGetDone((void *)back);
    if (now == value)
        cmdPrintf("Byte at address 0x%08X changed to value 0x%02X", addr, value);
    else
        cmdPrintf("Byte at address 0x%08X NOT changed to value 0x%02X (read as 0x%02X)!", addr,
                  value, now);
}

void cmd_setinfo(void *)
{
    cmdPrintf("Command Set  Owner    Description");
    cmdPrintf("============ ======== =========================================================");
    CMD_SET_DEFS *defs = cmd_registry();
    // Bounded by both the registered count and the table capacity; with no registry only the
    // heading appears.
    for (UINT32 i = 0; defs && i < defs->cmd_sets && i < CMD_MAX_SETS; i++) {
        // Row 0 of a set describes the set itself, so its name and description stand for the whole
        // set.
        const CMD_KEYWORD *s = defs->cmd_set[i].cmd_set_def;
        TCB *owner = defs->cmd_set[i].cmd_set_owner;
        cmdPrintf("%12s %8s %s", s[0].name, owner ? owner->taskname : "NONE",
                  s[0].desc ? s[0].desc : "");
    }
}

CMD_KEYWORD g_cmd_set[] = {
    {"cmd", nullptr, KW_SET, 0, 0, nullptr, "Console Task Commands", nullptr},
    {"log", nullptr, KW_CON, 0, 0, cmd_log, "Displays the kernel log", nullptr},
    {"outlines", "<number of output lines>", KW_CMD, 1, 0, cmd_outlines,
     "Prints test output lines", nullptr},
    {"snap", "[Verbose]", KW_CMD, 0, 0, cmd_snap, "Toggles snapshot analysis mode", nullptr},
    {"dump", "[<memory address> [<byte length>]]", KW_CON, 0, 0, cmd_dump,
     "Dumps memory in hex and text", nullptr},
    {"findascii", "<ASCII string> <memory address> <length>", KW_CMD, 3, 0, cmd_findascii,
     "Finds a NUL-terminated text in memory", nullptr},
    {"change", "<memory address> <new BYTE value>", KW_CMD, 2, 0, cmd_change,
     "Changes one byte of memory", nullptr},
    {"setinfo", nullptr, KW_CMD, 0, 0, cmd_setinfo, "Lists the command sets", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// Adds the table only if no set named "cmd" is registered yet, so a repeated call doesn't list it
// twice. The name looked up must stay equal to the one in the table's first row, or this check
// stops working.
void cmd_builtin_register(void)
{
    if (!cmd_find_set("cmd"))
        cmdAddSet(g_cmd_set);
}
