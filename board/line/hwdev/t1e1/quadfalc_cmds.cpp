// The console set "quadfalc": register-level access to the trunk framers (register lists, live
// or shadow reads, writes, receiver and transmitter resets, pulse-shape decoding). Reads that
// the console cannot make live (a snapshot, or a register whose reading changes the chip, unless
// "!" asks for it) show the driver's shadow copy instead.
#include <stdio.h>
#include <string.h>

#include "framer_regs.h"
#include "plat/regmap/peb22554.h"
#include "rko/cmd.h"
#include "rko/framer.h"
#include "t1e1_cmdview.h"

namespace {

using t1e1cmd::View;

// Declared ahead of its definition because bang_at and cmd_names pass the table to cmdShowExpect,
// while the table itself needs the handlers' addresses.
extern CMD_KEYWORD quadfalc_cmds[];

// The view and the framer record (console copies) of the framer number at token `at`.
struct Target {
    // Stays open from a successful open_target until close_target. fr points into this view, so it
    // must not be used after the close.
    View v;
    // Counts from 1; 0 means no framer has been chosen yet.
    UINT32 num = 0;
    const T1E1_FRAMER *fr = nullptr;   // copy
    UINT8 shadow[PEB_FRAMER_WINDOW];
    UINT8 gshadow[PEB_FRAMER_WINDOW];  // the chip's first framer's
    // Worked out from the version byte in gshadow; absent() compares it to decide which table rows
    // apply.
    UINT32 family = 1;
    const PEB22554_REGDESC *table = nullptr;
};

// Fills the whole window in every case. The buffer is zeroed first, so a null address or a refused
// memory access leaves zeros, not stack contents. The address goes through cmdGetMem because in a
// snapshot it cannot be followed directly.
void copy_shadow(const UINT8 *where, UINT8 *out)
{
    memset(out, 0, PEB_FRAMER_WINDOW);
    if (where == nullptr)
        return;
    const UINT8 *p = static_cast<const UINT8 *>(cmdGetMem((void *)where, PEB_FRAMER_WINDOW));
    if (p != nullptr) {
        memcpy(out, p, PEB_FRAMER_WINDOW);
        cmdGetDone((void *)p);
    }
}

bool live() { return !cmdIsSnapshot(0); }

// Gives the driver's own record, unlike Target::fr, which is a console copy. Locks and register
// accesses need this one.
T1E1_FRAMER *live_framer(UINT32 num) { return t1e1_framer(num); }

// On true the view is left open and the caller owes a close_target; on false the reason has been
// printed and nothing is left open. zero_message only changes the wording used for number 0.
bool open_target(Target *t, CMDLINE *cl, UINT32 at, bool zero_message)
{
    int why = 0;
    if (!t1e1cmd::open(&t->v, true, &why)) {
        cmdPrintf(why == 1 ? "No FRAMERs defined" : "No FRAMERs currently defined");
        return false;
    }
    UINT32 count = t->v.c->framer_count;
    // A missing token is treated as 0, so it falls into the range errors below.
    UINT32 n = cl->tok_cnt > at ? cl->curr[at].value : 0;
    // The order of these tests matters: 0 and numbers above the count are turned away before
    // framer[n - 1] is read for the mode.
    if (zero_message && n == 0) {
        cmdPrintf("Invalid framer number %d, valid range 1..%u", (int)n, count);
    } else if (n == 0 || n > count) {
        cmdPrintf("Framer number out of range (framers 1..%u currently defined)", count);
    } else if (t->v.c->framer[n - 1].mode == T1E1_MODE_NONE) {
        cmdPrintf("Framer number %u has not been configured.", n);
    } else {
        t->num = n;
        t->fr = &t->v.c->framer[n - 1];
        // J1 has no table of its own and uses the T1 one.
        t->table = t->fr->mode == T1E1_MODE_E1 ? framer_e1_regs : framer_t1_regs;
        if (live()) {
            // the version register tells the family; reading it has no side effect
            T1E1_FRAMER *f = live_framer(n);
            // The value read is dropped. The family is taken from the global shadow copied further
            // down, so this read has to come before that copy.
            framer_lock(f);
            framer_global_read(f, PEB_VSTR);
            framer_unlock(f);
        }
        copy_shadow(t->fr->shadow, t->shadow);
        const T1E1_FRAMER *g = t->fr;
        UINT8 *base = (UINT8 *)&static_cast<RKOT1E1 *>(t->v.caddr)->framer[0];
        // The global pointer holds an address in the board's context, not in the console copy. Its
        // distance from the board's framer array is turned into an index, which is then used on
        // the copy: a pointer four records past the base gives gi 4, the record of framer number
        // 5.
        UINT32 gi = (UINT32)(((UINT8 *)t->fr->global - base) / sizeof(T1E1_FRAMER));
        if (t->fr->global != nullptr && gi < T1E1_MAX_FRAMERS)
            g = &t->v.c->framer[gi];
        copy_shadow(g->shadow, t->gshadow);
        // A zero version byte means family 1, which is also the outcome when the shadow could not
        // be copied.
        t->family = t->gshadow[PEB_VSTR] != 0 ? 2 : 1;
        return true;
    }
    // Each refusal after a successful open ends here, so the view is released once.
    t1e1cmd::close(&t->v);
    return false;
}

void close_target(Target *t) { t1e1cmd::close(&t->v); }

const char *mode_tag(UINT32 mode)
{
    return mode == T1E1_MODE_E1 ? "E1" : mode == T1E1_MODE_J1 ? "J1" : "T1";
}

bool absent(const Target &t, const PEB22554_REGDESC &r)
{
    return (r.type & PEB_REG_FAMILY2) && t.family != 2;
}

// Prints one line, marked '*' for a value read from the chip and '~' for one taken from the
// shadow.
void show_reg(const Target &t, const PEB22554_REGDESC &r, bool bang)
{
    // A register without the read flag is shown from the shadow even with "!", and so is
    // everything in a snapshot. The "!" matters only for readable registers flagged as actions.
    bool now = (r.type & PEB_REG_READ) && live() && (!(r.type & PEB_REG_ACTION) || bang);
    UINT32 v;
    const UINT8 *sh = (r.type & PEB_REG_GLOBAL) ? t.gshadow : t.shadow;
    if (now) {
        T1E1_FRAMER *f = live_framer(t.num);
        framer_lock(f);
        // The size is tested before the global flag, so a 16-bit register goes through the 16-bit
        // access whatever its flags. cmd_set picks its write in the same order.
        if (r.size == 2)
            v = framer_readreg_u16(f, r.offset);
        else if (r.type & PEB_REG_GLOBAL)
            v = framer_global_read(f, r.offset);
        else
            v = framer_readreg_u8(f, r.offset);
        framer_unlock(f);
    } else if (r.size == 2) {
        // The high byte sits at the even offset. For offset 0x25 with 0x12 at 0x24 and 0x34 at
        // 0x25, the result is 0x1234.
        v = (UINT32)sh[r.offset & 0xFE] << 8 | sh[(r.offset & 0xFE) + 1];
    } else {
        v = sh[r.offset & 0xFF];
    }
    if (r.size == 2)
        cmdPrintf("%c %6s: 0x%04X", now ? '*' : '~', r.regname, v);
    else
        cmdPrintf("%c %6s: 0x%02X", now ? '*' : '~', r.regname, v);
}

// True means the command may go on, with or without the "!"; any other word at that position
// prints the usage and gives false.
bool bang_at(CMDLINE *cl, UINT32 at, const char *cmd, bool *bang)
{
    *bang = false;
    if (cl->tok_cnt <= at)
        return true;
    if (strcmp(cl->curr[at].name, "!") == 0) {
        *bang = true;
        return true;
    }
    cmdShowExpect(quadfalc_cmds, cmd);
    return false;
}

void cmd_regs(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    Target t;
    bool bang;
    // The option is checked before the view is opened, so a bad option can return without a close.
    if (!bang_at(cl, 2, "regs", &bang) || !open_target(&t, cl, 1, true))
        return;
    cmdPrintf("Framer number %u [%s] Register Set", t.num, mode_tag(t.fr->mode));
    cmdBanner('=');
    for (const PEB22554_REGDESC *r = t.table; r->regname[0] != 0; r++) {
        if (absent(t, *r))
            break;  // the family-2 rows come last
        show_reg(t, *r, bang);
    }
    close_target(&t);
}

void cmd_names(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    char type[CMD_TOKEN_CHARS];
    cmdToLower(cl->curr[1].name, type);
    // The J1 framers share the T1 table, so "j1" is not accepted as a type and gets the usage
    // text.
    const PEB22554_REGDESC *table = strcmp(type, "t1") == 0   ? framer_t1_regs
                                    : strcmp(type, "e1") == 0 ? framer_e1_regs
                                                              : nullptr;
    if (table == nullptr) {
        cmdShowExpect(quadfalc_cmds, "names");
        return;
    }
    cmdPrintf("%s Framer Register Set", table == framer_t1_regs ? "T1" : "E1");
    cmdBanner('=');
    char line[128];
    size_t len = 0;
    UINT32 col = 0;
    for (const PEB22554_REGDESC *r = table; r->regname[0] != 0; r++) {
        // With a two-digit offset a cell takes 19 characters, so four cells fill 76 of the 128 in
        // the buffer. Widening the cell or the row has to keep within that.
        len += (size_t)snprintf(line + len, sizeof line - len, "%6.6s 0x%02X %c %c%c%c%c|",
                                r->regname, r->offset, r->size == 2 ? 'W' : 'B',
                                (r->type & PEB_REG_READ) ? 'R' : ' ',
                                (r->type & PEB_REG_WRITE) ? 'W' : ' ',
                                (r->type & PEB_REG_GLOBAL) ? 'G' : ' ',
                                (r->type & PEB_REG_ACTION) ? '*' : ' ');
        if (++col == 4) {
            cmdPrintf("%s", line);
            len = 0;
            col = 0;
        }
    }
    // Prints the last row when the table's length is not a multiple of four.
    if (col != 0)
        cmdPrintf("%s", line);
}

// The register named at token 1 in the target's table, or null after the error.
const PEB22554_REGDESC *find_reg(const Target &t, CMDLINE *cl)
{
    char name[CMD_TOKEN_CHARS];
    cmdToLower(cl->curr[1].name, name);
    for (const PEB22554_REGDESC *r = t.table; r->regname[0] != 0; r++) {
        if (strncmp(r->regname, name, sizeof r->regname) != 0)
            continue;
        // A known name that this chip's family lacks gets its own message, so the user can tell it
        // from a misspelling.
        if (absent(t, *r)) {
            cmdPrintf("Register name '%s' is not a valid register name for this version of "
                      "quadfalc.",
                      cl->curr[1].name);
            return nullptr;
        }
        return r;
    }
    cmdPrintf("Register name '%s' is not a valid register name.", cl->curr[1].name);
    cmdPrintf("Use 'names' command to list valid register names.");
    return nullptr;
}

void cmd_get(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    Target t;
    bool bang;
    if (!bang_at(cl, 3, "get", &bang) || !open_target(&t, cl, 2, false))
        return;
    // find_reg has already printed the error when it returns null, so just the close remains.
    if (const PEB22554_REGDESC *r = find_reg(t, cl))
        show_reg(t, *r, bang);
    close_target(&t);
}

void cmd_set(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    if (cmdIsSnapshot(0)) {
        cmdPrintf("Cannot set registers when operating in snapshot mode!");
        return;
    }
    Target t;
    if (!open_target(&t, cl, 2, false))
        return;
    const PEB22554_REGDESC *r = find_reg(t, cl);
    if (r != nullptr && !(r->type & PEB_REG_WRITE)) {
        cmdPrintf("Register '%s' is not a writable register.", r->regname);
        // Clearing r skips the write but still lets control reach close_target.
        r = nullptr;
    }
    if (r != nullptr) {
        // The value is cut to the register's width: 0x1FF sent to an 8-bit register writes 0xFF.
        UINT32 v = cl->curr[3].value;
        T1E1_FRAMER *f = live_framer(t.num);
        framer_lock(f);
        if (r->size == 2)
            framer_writereg_u16(f, r->offset, (UINT16)v);
        else if (r->type & PEB_REG_GLOBAL)
            framer_global_write(f, r->offset, (UINT8)v);
        else
            framer_writereg_u8(f, r->offset, (UINT8)v);
        framer_unlock(f);
    }
    close_target(&t);
}

void reset(void *arg, UINT8 command, const char *what)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    if (cmdIsSnapshot(0)) {
        cmdPrintf("Cannot reset when operating in snapshot mode!");
        return;
    }
    Target t;
    if (!open_target(&t, cl, 1, false))
        return;
    T1E1_FRAMER *f = live_framer(t.num);
    framer_lock(f);
    // The lock is held for the whole command, and any nonzero status is reported as a timeout.
    UINT32 st = framer_write_cmd(f, command);
    framer_unlock(f);
    if (st == 0)
        cmdPrintf("Framer number %u %s reset!", t.num, what);
    else
        cmdPrintf("ERROR: Timeout while waiting for %s reset to complete", what);
    close_target(&t);
}

void cmd_rres(void *arg) { reset(arg, PEB_CMDR_RRES, "receiver"); }
void cmd_xres(void *arg) { reset(arg, PEB_CMDR_XRES, "transmitter"); }
void cmd_sres(void *arg) { reset(arg, PEB_CMDR_SRES, "signaling transmitter"); }

void cmd_pulse(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    if (cmdIsSnapshot(0)) {
        cmdPrintf("Cannot reset when operating in snapshot mode!");
        return;
    }
    // Works on the typed numbers alone, using the low eight bits of each. Pulse values 1, 2, 3 and
    // 4 are packed as 0x41, 0x0C, 0x02: 0x41 gives 1 in its low five bits and 2 in its top three,
    // 0x0C >> 2 gives 3, and 0x02 << 1 gives 4.
    UINT32 x0 = cl->curr[1].value & 0xFF, x1 = cl->curr[2].value & 0xFF,
           x2 = cl->curr[3].value & 0xFF;
    // the inverse of the line configurations' packing of four 5-bit pulse values
    UINT32 p[4] = {
        x0 & 31,
        (x0 >> 5) | ((x1 << 3) & 24),
        (x1 >> 2) & 31,
        (x1 >> 7) | ((x2 << 1) & 30),
    };
    for (int i = 0; i < 4; i++)
        cmdPrintf("pulse_shape[%d] = %u(0x%x)", i, p[i], p[i]);
}

const char kFramer[] = "<framer>";

// The number after the kind matches the required arguments in the usage text. names, get, set and
// pulse index cl->curr without looking at tok_cnt, so their counts must not be lowered.
CMD_KEYWORD quadfalc_cmds[] = {
    {"quadfalc", nullptr, KW_SET, 0, 0, nullptr, "Infineon QuadFALC T1/E1/J1 Framer Control",
     nullptr},
    {"regs", "<framer> [!]", KW_CMD, 1, 0, cmd_regs, "Display all framer registers", nullptr},
    {"names", "<framer type>", KW_CMD, 1, 0, cmd_names,
     "Display names of registers for given framer type", nullptr},
    {"get", "<reg name> <framer> [!]", KW_CMD, 2, 0, cmd_get, "Get the contents of a register",
     nullptr},
    {"set", "<reg name> <framer> <value>", KW_CMD, 3, 0, cmd_set, "Set the contents of a register",
     nullptr},
    {"rres", kFramer, KW_CMD, 1, 0, cmd_rres, "Reset Receiver", nullptr},
    {"xres", kFramer, KW_CMD, 1, 0, cmd_xres, "Reset Transmitter", nullptr},
    {"sres", kFramer, KW_CMD, 1, 0, cmd_sres, "Reset Signaling Transmitter", nullptr},
    {"pulse", "<xpm0> <xpm1> <xpm2>", KW_CMD, 3, 0, cmd_pulse,
     "Decode pulse shape from register values", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" void quadfalc_cmds_register(void)
{
    cmdAddSet(quadfalc_cmds);
}
