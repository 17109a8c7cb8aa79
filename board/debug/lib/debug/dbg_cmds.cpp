// The console set "debug": its table and help texts. The commands live in dbg_ctl.cpp (task
// control), dbg_brkcmds.cpp (breakpoints and the monitor), dbg_show.cpp, dbg_sym.cpp and
// dbg_stack.cpp (displays).
#include "rko/debug.h"

extern "C" {
// The table needs only the handlers' addresses, so they are declared here by hand. C linkage keeps
// parameter types out of the symbol name: a handler whose parameters change in its own file would
// still link against the old declaration, so both places have to change together.
void dbg_cmd_dbgtask(void *cmd);
void dbg_cmd_stop(void *cmd);
void dbg_cmd_s(void *cmd);
void dbg_cmd_si(void *cmd);
void dbg_cmd_run(void *cmd);
void dbg_cmd_info(void *cmd);
void dbg_cmd_regs(void *cmd);
void dbg_cmd_kregs(void *cmd);
void dbg_cmd_regset(void *cmd);
void dbg_cmd_break(void *cmd);
void dbg_cmd_clear(void *cmd);
void dbg_cmd_clearall(void *cmd);
void dbg_cmd_breaks(void *cmd);
void dbg_cmd_symset(void *cmd);
void dbg_cmd_symshow(void *cmd);
void dbg_cmd_sym(void *cmd);
void dbg_cmd_ksym(void *cmd);
void dbg_cmd_stack(void *cmd);
void dbg_cmd_kstack(void *cmd);
void dbg_cmd_dstack(void *cmd);
void dbg_cmd_kdstack(void *cmd);
void dbg_cmd_asm(void *cmd);
void dbg_cmd_mon(void *cmd);
void dbg_cmd_clrmon(void *cmd);
}

namespace {

// The letters have to agree with size_letter in dbg_show.cpp, which takes them in either case. The
// value is cut to the chosen width: size B with 0x1FF stores 0xFF.
const CMD_DETAILS kHelpSymset = {{
    "where",
    "  <symbol>    = name (or address) of symbol to set",
    "  <size>      = size of symbol (B|W|L)",
    "                B=byte[8-bit], W=word[16-bit], L=long[32-bit]",
    "  <value>     = value to change symbol to",
    nullptr,
}};

// Here a count is accepted too, which symset refuses. A letter prints one number and a count
// prints a hex dump, so size L and size 4 read the same four bytes but show them differently.
// dbg_symshow takes counts from 1 to 4096.
const CMD_DETAILS kHelpSymshow = {{
    "where",
    "  <symbol>    = name (or address) of symbol to show value of",
    "  <size>      = size of symbol (B|W|L|<count>)",
    "                B=byte[8-bit], W=word[16-bit], L=long[32-bit]",
    "                <count> = count of bytes to show",
    nullptr,
}};

// One text serves both sym and ksym, so its wording has to hold for task symbols and kernel
// symbols alike.
const CMD_DETAILS kHelpSym = {{
    "where",
    "  NO PARAM    = display all symbols",
    "  <symbol>    = display address of named symbol",
    "  <address>   = display name of symbol at given address",
    nullptr,
}};

// Typed as a number the parameter is an address, typed as a word it is looked up as a symbol
// (dbg::resolve).
const char kSymOrAddr[] = "<symbol>|<address>";
// The bracketed form goes with a parameter number of 0 in the table: sym and ksym may be typed
// alone.
const char kOptSym[] = "[<symbol>|<address>]";

}  // namespace

// The KW_SET row names the set and the KW_END row closes it, so new commands go between them. The
// number after KW_CMD equals the parameters shown without brackets: 2 for regset, 3 for symset, 1
// for asm, whose line count may be missing and is tested for null in dbg_asm. Handlers such as
// dbg_regset use their required tokens without that test, so the number must not drop below what
// the handler reads. Refusing to work on a snapshot is left to the handlers (live_task,
// dbg_symset), as is the opposite rule of kregs.
CMD_KEYWORD dbg_cmd_set[] = {
    {"debug", nullptr, KW_SET, 0, 0, nullptr, "System Debugger", nullptr},
    {"dbgtask", "<taskname>", KW_CMD, 1, 0, dbg_cmd_dbgtask, "Set current debug task", nullptr},
    {"stop", nullptr, KW_CMD, 0, 0, dbg_cmd_stop, "Stop the currently selected task", nullptr},
    {"s", nullptr, KW_CMD, 0, 0, dbg_cmd_s,
     "Step through currently selected task [Default: Step over]", nullptr},
    {"si", nullptr, KW_CMD, 0, 0, dbg_cmd_si, "Step into next instruction", nullptr},
    {"run", nullptr, KW_CMD, 0, 0, dbg_cmd_run, "Allow currently selected task to run", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, dbg_cmd_info, "Display information about the debug session",
     nullptr},
    {"regs", nullptr, KW_CMD, 0, 0, dbg_cmd_regs, "Show registers for currently selected task",
     nullptr},
    {"kregs", nullptr, KW_CMD, 0, 0, dbg_cmd_kregs, "Show kernel registers", nullptr},
    {"regset", "<regname> <value>", KW_CMD, 2, 0, dbg_cmd_regset,
     "Set the given register to the value specified", nullptr},
    {"break", kSymOrAddr, KW_CMD, 1, 0, dbg_cmd_break,
     "Set a breakpoint at the symbol location or address indicated", nullptr},
    {"clear", kSymOrAddr, KW_CMD, 1, 0, dbg_cmd_clear,
     "Remove breakpoint at the symbol location or address indicated", nullptr},
    {"clearall", nullptr, KW_CMD, 0, 0, dbg_cmd_clearall,
     "Remove all breakpoints for selected task", nullptr},
    {"breaks", nullptr, KW_CMD, 0, 0, dbg_cmd_breaks,
     "List all currently defined breakpoints for selected task", nullptr},
    {"symset", "<symbol> <size> <value>", KW_CMD, 3, 0, dbg_cmd_symset,
     "Set value of memory at symbol location indicated", &kHelpSymset},
    {"symshow", "<symbol> <size>", KW_CMD, 2, 0, dbg_cmd_symshow,
     "Show value of memory at symbol location indicated", &kHelpSymshow},
    {"sym", kOptSym, KW_CMD, 0, 0, dbg_cmd_sym, "Display task symbol information", &kHelpSym},
    {"ksym", kOptSym, KW_CMD, 0, 0, dbg_cmd_ksym, "Display kernel symbol information", &kHelpSym},
    {"stack", nullptr, KW_CMD, 0, 0, dbg_cmd_stack,
     "Dump the currently selected task Call Stack", nullptr},
    {"kstack", nullptr, KW_CMD, 0, 0, dbg_cmd_kstack, "Dump the kernel Call Stack", nullptr},
    {"dstack", nullptr, KW_CMD, 0, 0, dbg_cmd_dstack,
     "Dump the stack of the selected task as raw hex dump", nullptr},
    {"kdstack", nullptr, KW_CMD, 0, 0, dbg_cmd_kdstack, "Dump the kernel stack as raw hex dump",
     nullptr},
    {"asm", "<symbol>|<address> [<lines>]", KW_CMD, 1, 0, dbg_cmd_asm,
     "Display area indicated as PowerPC ASM instructions", nullptr},
    {"mon", "<symbol>", KW_CMD, 1, 0, dbg_cmd_mon, "Monitor the area indicated for changes",
     nullptr},
    {"clrmon", nullptr, KW_CMD, 0, 0, dbg_cmd_clrmon, "Clear area selected for monitoring",
     nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};
