// The "mpc" console set: the MPC8568E's register blocks field by field. Registers are not
// memory, so each display first reads the block's registers into an image (live through the
// register accessors, in snapshot mode through the console's memory access) and shows that.
// Blocks are shown with the registers this platform's register maps describe; blocks without
// a described layout show their first words. Registers whose read has side effects (message
// registers, shared message signals, UART data and status) are not read.
#include <stdint.h>
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/m8568.h"
#include "rko/cmd.h"
#include "rko/m8568.h"

// Prints register blocks by describing them as tables of rows over a small image in memory. A
// command handler calls show, which builds the tables on first use, loads the block's own
// registers into its View and passes image and rows to cmdShowStruct. Array elements are read
// later, when the display asks the array's entry function for an element. Views and images are
// static, one per block and one per array, so each load overwrites the last, and g_etsec selects
// the controller for the Ethernet arrays. This depth is handed to each cmdShowStruct call.
UINT32 mpc_show_depth;

namespace {

// Upper limit for one register list. It sizes the image and the row table, and build does not
// check it, so a longer list needs a larger value here.
const UINT32 kMaxRegs = 16;

struct Reg {
    const char *name;
    const char *desc;
    UINT32 off;     // from the element's (or block's) address
    UINT32 width;   // 1 or 4 bytes
};

// One view: a register list turned into CMD_FIELD rows over an image of one word per register.
struct View {
    const Reg *regs;
    UINT32 nregs;
    // Room for the registers, the array rows and the closing CMD_FIELD_DONE row. The largest view,
    // the interrupt controller, uses 6 + 9 + 1 = 16.
    CMD_FIELD fields[kMaxRegs + 16];
    // Byte registers also take a whole word, so register i is found at 4 * i whatever its width.
    UINT8 image[kMaxRegs * 4];
};

// Reads the view's registers at `base` into its image; false when they cannot be read.
bool load(View *v, UINT32 base)
{
    // Clears the three unused bytes of byte registers and what an earlier load left behind.
    memset(v->image, 0, sizeof v->image);
    for (UINT32 i = 0; i < v->nregs; i++) {
        UINT32 addr = base + v->regs[i].off;
        UINT32 width = v->regs[i].width;
        if (cmdIsSnapshot(0)) {
            // The pointer is only borrowed: the bytes are copied out and cmdGetDone gives it back.
            // After a null result there is nothing to give back.
            void *p = cmdGetMem((void *)(uintptr_t)addr, width);
            if (p == nullptr)
                return false;
            memcpy(&v->image[4 * i], p, width);
            cmdGetDone(p);
            continue;
        }
        // Checked for each register before it is read, so a failure halfway leaves the earlier
        // registers in the image; callers must not show it after false.
        if (plat_dev_find(addr) == nullptr)
            return false;  // nothing decodes it on this board
        if (width == 1) {
            // Stored in the first byte of the word, where the CMD_FIELD_BYTE row at offset 4 * i
            // looks for it.
            v->image[4 * i] = plat_reg_read8(addr);
        } else {
            UINT32 w = plat_reg_read32(addr);
            // The image is an array of bytes, so the word is copied in rather than stored through
            // a cast pointer.
            memcpy(&v->image[4 * i], &w, 4);
        }
    }
    return true;
}

// Registers come first, then the array rows, then the terminator. Row offsets refer to the image
// and not to the chip: the fourth I2C register is at image offset 12, whatever its register offset
// is. The register list is kept by pointer and must outlive the view, while the array rows are
// copied.
void build(View *v, const Reg *regs, UINT32 n, const CMD_FIELD *arrays, UINT32 narrays)
{
    v->regs = regs;
    v->nregs = n;
    UINT32 k = 0;
    for (UINT32 i = 0; i < n; i++)
        v->fields[k++] = {regs[i].width == 1 ? CMD_FIELD_BYTE : CMD_FIELD_LONG, CMD_FMT_HEX, 4 * i,
                          nullptr, regs[i].name, regs[i].desc};
    for (UINT32 i = 0; i < narrays; i++)
        v->fields[k++] = arrays[i];
    v->fields[k] = {CMD_FIELD_DONE, 0, 0, nullptr, nullptr, nullptr};
}

#define RAW4 {"+0x00", "word 0", 0x0, 4}, {"+0x04", "word 1", 0x4, 4}, \
             {"+0x08", "word 2", 0x8, 4}, {"+0x0C", "word 3", 0xC, 4}
#define RAW8 RAW4, {"+0x10", "word 4", 0x10, 4}, {"+0x14", "word 5", 0x14, 4}, \
             {"+0x18", "word 6", 0x18, 4}, {"+0x1C", "word 7", 0x1C, 4}
#define NREGS(a) (UINT32)(sizeof(a) / sizeof((a)[0]))

const Reg kRaw1[] = {{"+0x00", "word 0", 0, 4}};
const Reg kRaw2[] = {{"+0x00", "word 0", 0, 4}, {"+0x04", "word 1", 4, 4}};
const Reg kRaw4[] = {RAW4};
const Reg kRaw8[] = {RAW8};
// These offsets are relative to one source, so the same list serves the external, internal,
// messaging and shared message arrays.
const Reg kSource[] = {{"VPR", "vector/priority", PIC_VPR, 4}, {"DR", "destination", PIC_DR, 4}};
const Reg kGtimer[] = {{"GTCCR", "current count", 0x00, 4}, {"GTBCR", "base count", 0x10, 4},
                       {"GTVPR", "vector/priority", 0x20, 4}, {"GTDR", "destination", 0x30, 4}};
const Reg kPort[] = {{"ODR", "open drain", PORT_ODR, 4},   {"DAT", "data", PORT_DAT, 4},
                     {"DIR1", "direction 0-15", PORT_DIR1, 4}, {"DIR2", "direction 16-31", PORT_DIR2, 4},
                     {"PAR1", "assignment 0-15", PORT_PAR1, 4}, {"PAR2", "assignment 16-31", PORT_PAR2, 4}};
// The PIC_ constants count from the CCSR base, but load adds the block's address; subtracting the
// block offset keeps it from being counted twice. The device utilities list below does the same.
const Reg kPic[] = {{"GCR", "global configuration", PIC_GCR - M8568_PIC_OFF, 4},
                    {"TFRR", "timer frequency", PIC_TFRR - M8568_PIC_OFF, 4},
                    {"SVR", "spurious vector", PIC_SVR - M8568_PIC_OFF, 4},
                    {"MSGSR", "message status", PIC_MSGSR - M8568_PIC_OFF, 4},
                    {"CTPR", "current task priority", PIC_CTPR - M8568_PIC_OFF, 4},
                    {"WHOAMI", "processor id", PIC_WHOAMI - M8568_PIC_OFF, 4}};
const Reg kL2[] = {{"L2CTL", "L2 control", 0, 4}};
const Reg kGuts[] = {{"PORPLLSR", "power-on PLL status", GUTS_PORPLLSR - M8568_GUTS_OFF, 4},
                     {"PINCTL", "pin control", GUTS_PINCTL - M8568_GUTS_OFF, 4}};
// No subtraction here, as the ETSEC_ offsets already count from one controller's address.
const Reg kEtsec[] = {{"IEVENT", "interrupt events", ETSEC_IEVENT, 4},
                      {"DMACTRL", "DMA control", ETSEC_DMACTRL, 4},
                      {"MACCFG1", "MAC configuration 1", ETSEC_MACCFG1, 4}};
const Reg kI2c[] = {{"ADR", "address", I2C_ADR, 1}, {"FDR", "frequency divider", I2C_FDR, 1},
                    {"CR", "control", I2C_CR, 1},   {"SR", "status", I2C_SR, 1},
                    {"DFSRR", "digital filter", I2C_DFSRR, 1}};
const Reg kUart[] = {{"IER", "interrupt enable", UART_IER, 1}, {"LCR", "line control", UART_LCR, 1},
                     {"MCR", "modem control", UART_MCR, 1},   {"SCR", "scratch", UART_SCR, 1}};

// ---- arrays ---------------------------------------------------------------------------------

struct Array {
    const char *name;
    const char *title;
    const char *index_name;
    // Must equal the accessor's highest index plus one. With a larger count the accessor would log
    // the extra index and the display would repeat element 0.
    UINT32 count;
    const Reg *regs;
    UINT32 nregs;
    // Called when an element is displayed, not when the tables are built.
    UINT32 (*addr)(UINT32 index);
};

// An array's address function receives only an index, so the controller number has to reach it
// through this variable.
UINT32 g_etsec = 1;  // the controller an etsec command shows

// A lambda without captures converts to the plain function pointer that Array needs, and reads
// g_etsec at the time of the call.
#define ETSEC_ELEM(fn) [](UINT32 i) { return fn(g_etsec, i); }

// An array's position here is also its index in g_elem, g_array_def, g_array_field and AllEntries.
// Other code finds arrays by name, so the names must stay unique, but rows may be reordered.
const Array kArrays[] = {
    {"WIN", "Local Access Window", "window", 10, kRaw4, 4, mpcGetLawWin},
    {"CSBOUNDS", "Chip Select Bounds", "cs", 4, kRaw2, 2, mpcGetDramCsBounds},
    {"CSCONFIG", "Chip Select Config", "cs", 4, kRaw1, 1, mpcGetDramCsConfig},
    {"BASE", "Base/Option", "lbc", 8, kRaw2, 2, mpcGetLbusBase},
    {"MXMR", "UPM Mode", "upm", 3, kRaw1, 1, mpcGetLbusMxmr},
    {"PEXOUT", "Outbound Window", "win", 5, kRaw8, 8, mpcGetPexOut},
    {"PEXIN", "Inbound Window", "win", 3, kRaw8, 8, mpcGetPexIn},
    {"EXTWRITE", "External Write", "index", 4, kRaw4, 4, mpcGetL2CacheExtWrite},
    {"SRBAR", "SRAM Base", "index", 2, kRaw2, 2, mpcGetL2CacheSrBar},
    {"CHANNEL", "DMA Channel", "channel", 4, kRaw8, 8, mpcGetDmaChan},
    {"TBPTR", "TX Buffer Pointer", "ring", 8, kRaw1, 1, ETSEC_ELEM(mpcGetEtsecTbptr)},
    {"TBASE", "TX Ring Base", "ring", 8, kRaw1, 1, ETSEC_ELEM(mpcGetEtsecTbase)},
    {"RBPTR", "RX Buffer Pointer", "ring", 8, kRaw1, 1, ETSEC_ELEM(mpcGetEtsecRbptr)},
    {"RBASE", "RX Ring Base", "ring", 8, kRaw1, 1, ETSEC_ELEM(mpcGetEtsecRbase)},
    {"MACADDR", "MAC Address", "mac", 15, kRaw2, 2, ETSEC_ELEM(mpcGetEtsecMacAddr)},
    {"IGADDR", "Individual Hash", "gaddr", 8, kRaw1, 1, ETSEC_ELEM(mpcGetEtsecIGAddr)},
    {"GADDR", "Group Hash", "gaddr", 8, kRaw1, 1, ETSEC_ELEM(mpcGetEtsecGAddr)},
    {"MBANK", "Memory Bank", "bank", 4, kRaw1, 1, mpcGetTluMbank},
    {"PTBL", "Parameter Table", "ptbl", 32, kRaw1, 1, mpcGetTluPtbl},
    {"KDB", "Key Data Base", "kdb", 8, kRaw1, 1, mpcGetTluKDB},
    {"IIDR", "IPI Destination", "ipi", 4, kRaw1, 1, mpcGetPicIIDR},
    {"IIVPR", "IPI Vector/Priority", "ipi", 4, kRaw1, 1, mpcGetPicIIVPR},
    {"GTIMER", "Global Timer", "gtimer", 4, kGtimer, 4, mpcGetPicGtimer},
    {"PERFMON", "Performance Monitor", "perfmon", 4, kRaw4, 4, mpcGetPicPerfMon},
    {"EI", "External Source", "ei", 12, kSource, 2, mpcGetPicEI},
    {"II", "Internal Source", "ii", 48, kSource, 2, mpcGetPicII},
    {"MI", "Messaging Source", "mi", 4, kSource, 2, mpcGetPicMI},
    {"MSI", "Shared Message Source", "msi", 8, kSource, 2, mpcGetPicMSI},
    {"IPIDR", "IPI Dispatch", "ipi", 4, kRaw1, 1, mpcGetPicIPIDR},
    {"QEPMUX", "Parallel Port", "pmux", 6, kPort, 6, mpcGetDevUtilsQePmux},
    {"PMC", "Performance Counter", "counter", 9, kRaw4, 4, mpcGetDevUtilsPmc},
};
const UINT32 kNumArrays = NREGS(kArrays);

// One view per array, not per element: all elements of an array pass through the same image.
View g_elem[kNumArrays];
CMD_ARRAY_DEF g_array_def[kNumArrays];
CMD_FIELD g_array_field[kNumArrays];

// Loads one element of array K and returns its image, which holds only until the next call for the
// same array. K is a template argument because the display calls back with an index alone and
// could not say which array it means.
template <UINT32 K>
volatile void *entry(UINT32 index)
{
    View *v = &g_elem[K];
    // A failed load may have filled some registers already, so the image is cleared again and the
    // element shows as zeros.
    if (!load(v, kArrays[K].addr(index)))
        memset(v->image, 0, sizeof v->image);
    return v->image;
}

template <UINT32... K>
struct Entries {
    static constexpr volatile void *(*fn[sizeof...(K)])(UINT32) = {entry<K>...};
};

// Counts down to produce the index list 0 to N - 1: MakeEntries<3> derives from <2, 2>, then <1,
// 1, 2>, then <0, 0, 1, 2>, which ends in Entries<0, 1, 2>. A row added to kArrays thus gets its
// entry function without further edits.
template <UINT32 N, UINT32... K>
struct MakeEntries : MakeEntries<N - 1, N - 1, K...> {};
template <UINT32... K>
struct MakeEntries<0, K...> : Entries<K...> {};

using AllEntries = MakeEntries<kNumArrays>;

// The match is exact, including case. Callers use the result without testing it, so the name must
// exist in kArrays; the row behind it is filled only once the loop in build_all has run.
const CMD_FIELD *array_field(const char *name)
{
    for (UINT32 k = 0; k < kNumArrays; k++)
        if (strcmp(kArrays[k].name, name) == 0)
            return &g_array_field[k];
    return nullptr;
}

// ---- block views ----------------------------------------------------------------------------

enum {
    V_LAW, V_ECM, V_DRAM, V_I2C, V_UART, V_LBUS, V_PEX, V_L2, V_DMA, V_ETSEC, V_TLU, V_PIC,
    V_GUTS, V_COUNT
};
View g_view[V_COUNT];

void build_view(UINT32 id, const Reg *regs, UINT32 n, const char *const *arrays)
{
    // At most eight arrays can be passed by name, and the rows are copied, so g_array_field must
    // be filled before this runs.
    CMD_FIELD rows[8] = {};
    UINT32 k = 0;
    for (; arrays != nullptr && arrays[k] != nullptr && k < 8; k++)
        rows[k] = *array_field(arrays[k]);
    build(&g_view[id], regs, n, rows, k);
}

bool g_built;

void build_all()
{
    // Commands and start-up all call this; after the first time it returns at once, which keeps
    // the rows stable.
    if (g_built)
        return;
    // Has to come before the build_view calls, which copy the array rows made here.
    for (UINT32 k = 0; k < kNumArrays; k++) {
        build(&g_elem[k], kArrays[k].regs, kArrays[k].nregs, nullptr, 0);
        g_array_def[k] = {AllEntries::fn[k], g_elem[k].fields, kArrays[k].index_name};
        g_array_field[k] = {CMD_FIELD_ARRAY, CMD_FMT_DEC, kArrays[k].count, &g_array_def[k],
                            kArrays[k].name, kArrays[k].title};
    }
    static const char *const law[] = {"WIN", nullptr};
    static const char *const dram[] = {"CSBOUNDS", "CSCONFIG", nullptr};
    static const char *const lbus[] = {"BASE", "MXMR", nullptr};
    static const char *const pex[] = {"PEXOUT", "PEXIN", nullptr};
    static const char *const l2[] = {"EXTWRITE", "SRBAR", nullptr};
    static const char *const etsec[] = {"TBPTR", "TBASE", "RBPTR", "RBASE", "MACADDR",
                                        "IGADDR", "GADDR", nullptr};
    static const char *const tlu[] = {"MBANK", "PTBL", "KDB", nullptr};
    // Eight names fill the rows of build_view completely, which is why the ninth array, IPIDR, is
    // placed by hand below.
    static const char *const pic[] = {"IIDR", "IIVPR", "GTIMER", "PERFMON", "EI", "II",
                                      "MI", "MSI", nullptr};
    static const char *const guts[] = {"QEPMUX", "PMC", nullptr};
    build_view(V_LAW, kRaw4, 4, law);
    build_view(V_ECM, kRaw8, 8, nullptr);
    build_view(V_DRAM, kRaw8, 8, dram);
    build_view(V_I2C, kI2c, NREGS(kI2c), nullptr);
    build_view(V_UART, kUart, NREGS(kUart), nullptr);
    build_view(V_LBUS, kRaw8, 8, lbus);
    build_view(V_PEX, kRaw8, 8, pex);
    build_view(V_L2, kL2, NREGS(kL2), l2);
    build_view(V_DMA, kRaw8, 8, nullptr);
    build_view(V_ETSEC, kEtsec, NREGS(kEtsec), etsec);
    build_view(V_TLU, kRaw8, 8, tlu);
    build_view(V_PIC, kPic, NREGS(kPic), pic);
    build_view(V_GUTS, kGuts, NREGS(kGuts), guts);
    // the PIC's IPI dispatch registers sit with the processor's: shown in the same table
    g_view[V_PIC].fields[NREGS(kPic) + 8] = *array_field("IPIDR");
    // With 6 registers and 8 arrays, build put the terminator in row 14. IPIDR has just replaced
    // it, so a new one is needed in row 15; without it the display would have no marked end.
    g_view[V_PIC].fields[NREGS(kPic) + 9] = {CMD_FIELD_DONE, 0, 0, nullptr, nullptr, nullptr};
    g_built = true;
}

// The token position counts from one: etsec passes 3 because its array name is in curr[2]. Views
// without arrays pass 0.
void show(CMDLINE *cl, UINT32 array_token, UINT32 id, UINT32 base, const char *title)
{
    build_all();
    View *v = &g_view[id];
    if (!load(v, base)) {
        cmdPrintf("Unable to access MPC CCSR Registers!");
        return;
    }
    // The last argument is an element number, as mpc_dma uses it; a whole block has none and
    // passes all ones.
    cmdShowStruct(cl, array_token, v->image, mpc_show_depth, v->fields, title, 0xFFFFFFFFu);
}

// ---- commands -------------------------------------------------------------------------------

extern CMD_KEYWORD mpc_cmd_set[];

void mpc_info(void *)
{
    UINT32 base = mpcGetCcsr();
    // One address in the interrupt controller block stands for the whole space. In snapshot mode
    // no device is looked up, since the registers are not read live.
    if (!cmdIsSnapshot(0) && plat_dev_find(base + M8568_PIC_OFF) == nullptr) {
        cmdPrintf("Unable to access MPC CCSR Registers!");
        return;
    }
    cmdPrintf("----- MPC8568E Information -----");
    cmdPrintf("  CCSR Space at 0x%08X (size %u [0x%08X] bytes)", base, M8568_CCSR_SIZE,
              M8568_CCSR_SIZE);
}

void mpc_nothing(void *)
{
}

// mpcGetLaw gives the start of the space, so the offset of the registers to show is added here.
void mpc_law(void *cmd) { show((CMDLINE *)cmd, 2, V_LAW, mpcGetLaw() + 0xC08, "LAW (Local Access Window)"); }
void mpc_ecm(void *cmd) { show((CMDLINE *)cmd, 0, V_ECM, mpcGetEcm(), "ECM (e500 Coherency Module)"); }
void mpc_dram(void *cmd) { show((CMDLINE *)cmd, 2, V_DRAM, mpcGetDram(), "DRAM (DDR Memory Controller)"); }
void mpc_lbus(void *cmd) { show((CMDLINE *)cmd, 2, V_LBUS, mpcGetLbus(), "Local Bus Controller"); }
void mpc_pex(void *cmd) { show((CMDLINE *)cmd, 2, V_PEX, mpcGetPex(), "PCI Express Interface"); }
void mpc_l2(void *cmd) { show((CMDLINE *)cmd, 2, V_L2, mpcGetL2Cache(), "Level 2 Cache"); }
void mpc_tlu(void *cmd) { show((CMDLINE *)cmd, 2, V_TLU, mpcGetTlu(), "Table Lookup Unit"); }
void mpc_pic(void *cmd) { show((CMDLINE *)cmd, 2, V_PIC, mpcGetPic(), "Programmable Interrupt Controller"); }
void mpc_guts(void *cmd) { show((CMDLINE *)cmd, 2, V_GUTS, mpcGetDevUtils(), "Device-Specific Utilities"); }

void mpc_i2c(void *cmd)
{
    CMDLINE *cl = (CMDLINE *)cmd;
    UINT32 bus = 0;
    // The bus number is optional and defaults to 0. When given, it must be a number token of 0 or
    // 1.
    if (cl->tok_cnt >= 2) {
        bus = cl->curr[1].value;
        if (cl->curr[1].type != CMD_TOK_NUMBER || bus > 1) {
            cmdPrintf("ERROR: invalid I2C bus number (%u) - expecting bus number of 0..%u", bus, 1u);
            return;
        }
    }
    // The console counts buses from 0 and the accessor from 1, so bus 0 is mpcGetI2C(1).
    show(nullptr, 0, V_I2C, mpcGetI2C(bus + 1), "I2C");
}

void mpc_uart(void *cmd)
{
    CMDLINE *cl = (CMDLINE *)cmd;
    UINT32 n = cl->tok_cnt >= 2 ? cl->curr[1].value : 0;
    // The number is required. It is checked here because mpcGetDuartUart would answer a bad index
    // with UART 0, and the wrong device would be shown. The token count is tested first, so
    // curr[1] is not read when it is absent.
    if (cl->tok_cnt < 2 || cl->curr[1].type != CMD_TOK_NUMBER || n > 1) {
        cmdPrintf("ERROR: invalid UART number (%u) - expecting UART number of 0..%u", n, 1u);
        return;
    }
    show(nullptr, 0, V_UART, mpcGetDuartUart(n), "UART Device Controller");
}

void mpc_dma(void *cmd)
{
    CMDLINE *cl = (CMDLINE *)cmd;
    // Needed here because the path for a single channel uses the tables without going through
    // show.
    build_all();
    if (cl->tok_cnt < 2) {
        show(nullptr, 0, V_DMA, mpcGetDma(), "Direct Memory Access");
        return;
    }
    const CMD_TOKEN *t = &cl->curr[1];
    // The distance from the start of g_array_field is the array's position, which then selects the
    // matching entry function and view.
    UINT32 k = (UINT32)(array_field("CHANNEL") - g_array_field);
    bool all = strcmp(t->name, "*") == 0;
    if (!all && (t->type != CMD_TOK_NUMBER || t->value > 3)) {
        cmdPrintf("ERROR: expecting %s %s (0..%u | *)", "DMA", "channel", 3u);
        return;
    }
    // "*" runs over channels 0 to 3, while a number such as 2 runs from 2 to 2. Each channel is
    // loaded and shown before the next, because all four share one image.
    for (UINT32 i = all ? 0 : t->value; i <= (all ? 3 : t->value); i++)
        cmdShowStruct(nullptr, 0, g_array_def[k].getEntryAddr(i), mpc_show_depth,
                      g_elem[k].fields, "DMA Channel", i);
}

void mpc_etsec(void *cmd)
{
    CMDLINE *cl = (CMDLINE *)cmd;
    UINT32 n = cl->tok_cnt >= 2 ? cl->curr[1].value : 0;
    // Controllers count from one, so the default of 0 for a missing number is refused as well.
    if (cl->tok_cnt < 2 || cl->curr[1].type != CMD_TOK_NUMBER || n < 1 || n > 2) {
        cmdPrintf("ERROR: invalid eTSEC number (%u) - expecting eTSEC number of 1..2", n);
        return;
    }
    // Set before show, because the array entries read it while the display is running. It keeps
    // its value until the next etsec command.
    g_etsec = n;
    // "T/RBPTR" and "T/RBASE" name two arrays each
    if (cl->tok_cnt >= 3 && (strcmp(cl->curr[2].name, "t/rbptr") == 0 ||
                             strcmp(cl->curr[2].name, "t/rbase") == 0)) {
        cmdPrintf("ERROR: Expecting TBPTR, RBPTR, TBASE or RBASE");
        return;
    }
    // The controller number takes one token, so the array name comes one place later than in the
    // other commands.
    show(cl, 3, V_ETSEC, mpcGetEtsec(n), "enhanced Three-Speed Ethernet Controller");
}

// Each help list ends with a null line. The ranges are written out by hand and have to follow the
// counts in kArrays.
const CMD_DETAILS kLawHelp = {{"  WIN <window (0..9)|*>", nullptr}};
const CMD_DETAILS kDramHelp = {{"  CSBOUNDS <cs (0..3)|*>", "  CSCONFIG <cs (0..3)|*>", nullptr}};
const CMD_DETAILS kLbusHelp = {{"  BASE <lbc (0..7)|*>", "  MXMR <upm (0..2)|*>", nullptr}};
const CMD_DETAILS kPexHelp = {{"  PEXOUT <win (0..4)|*>", "  PEXIN <win (0..2)|*>", nullptr}};
const CMD_DETAILS kL2Help = {{"  EXTWRITE <index (0..3)|*>", "  SRBAR <index (0..1)|*>", nullptr}};
const CMD_DETAILS kEtsecHelp = {{"  TBPTR|TBASE|RBPTR|RBASE <ring (0..7)|*>",
                                 "  MACADDR <mac (0..14)|*>", "  IGADDR|GADDR <gaddr (0..7)|*>",
                                 nullptr}};
const CMD_DETAILS kTluHelp = {{"  MBANK <bank (0..3)|*>", "  PTBL <ptbl (0..31)|*>",
                               "  KDB <kdb (0..7)|*>", nullptr}};
const CMD_DETAILS kPicHelp = {{"  IIDR|IIVPR|IPIDR <ipi (0..3)|*>", "  GTIMER <gtimer (0..3)|*>",
                               "  PERFMON <perfmon (0..3)|*>", "  EI <ei (0..11)|*>",
                               "  II <ii (0..47)|*>", "  MI <mi (0..3)|*>", "  MSI <msi (0..7)|*>",
                               "  (MREG and SHMSGSIG are not read: reading clears them)",
                               nullptr}};
const CMD_DETAILS kGutsHelp = {{"  QEPMUX <pmux (0..5)|*>", "  PMC <counter (0..8)|*>", nullptr}};

// The KW_SET row names the set and the KW_END row closes it, so new commands go between them. The
// usage strings are only text; the handlers check the arguments, and the array names come from
// kArrays.
CMD_KEYWORD mpc_cmd_set[] = {
    {"mpc", nullptr, KW_SET, 0, 0, nullptr, "MPC8568E System-On-Chip", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, mpc_info, "show top-level Information for the MPC8568E SoC", nullptr},
    {"law", "[ WIN [<window (0..9)|*>]", KW_CMD, 0, 0, mpc_law,
     "show Local Access Windows (all or window specified)", &kLawHelp},
    {"ecm", nullptr, KW_CMD, 0, 0, mpc_ecm, "show e500 Coherency Module", nullptr},
    {"dram", "[ CSBOUNDS|CSCONFIG [<cs (0..3)|*>] ]", KW_CMD, 0, 0, mpc_dram,
     "show overall DRAM Controller or show array value(s)", &kDramHelp},
    {"i2c", nullptr, KW_CMD, 0, 0, mpc_i2c, "show the I2C Device Controller", nullptr},
    {"uart", "(0..1)", KW_CMD, 1, 0, mpc_uart, "show the UART Device Controller", nullptr},
    {"lbus", "[ BASE|MXMR [<lbc (0..7)|*>] ]", KW_CMD, 0, 0, mpc_lbus,
     "show overall Local Bus Controller or show array value(s)", &kLbusHelp},
    {"ocean", nullptr, KW_CMD, 0, 0, mpc_nothing, "show the OCeaN Controller", nullptr},
    {"pci", "[ PCIOUT|PCIIN [<win (0..4)|(0..2)|*>] ]", KW_CMD, 0, 0, mpc_nothing,
     "show overall PCI Controller or show array value(s)", nullptr},
    {"pex", "[ PCIOUT|PCIIN [<win (0..4)|(0..2)|*>] ]", KW_CMD, 0, 0, mpc_pex,
     "show overall PCI Express Controller or show array value(s)", &kPexHelp},
    {"l2cache", "[ EXTWRITE|SRBAR [<index (0..3)|(0..1)|*>] ]", KW_CMD, 0, 0, mpc_l2,
     "show overall Level 2 Cache or show array value(s)", &kL2Help},
    {"dma", "[<channel (0..3)|*>]", KW_CMD, 0, 0, mpc_dma,
     "show overall DMA or show specified DMA Channel", nullptr},
    {"etsec", "(1..2) [ T/RBPTR|T/RBASE|MACADDR|IGADDR|GADDR [<i|*>] ]", KW_CMD, 1, 0, mpc_etsec,
     "show overall eTSEC Device or show array value(s)", &kEtsecHelp},
    {"tlu", "[ MBANK|PTBL|KDB [<i|*>] ]", KW_CMD, 0, 0, mpc_tlu,
     "show overall Table Lookup Unit or show array value(s)", &kTluHelp},
    {"sec", nullptr, KW_CMD, 0, 0, mpc_nothing, "show Security Engine", nullptr},
    {"pic", "[ IIDR|IIVPR|GTIMER|MREG|SHMSGSIG|EI|II|MI|MSI|.. [<i|*>] ]", KW_CMD, 0, 0, mpc_pic,
     "show overall Programmable Int. Ctlr or value(s)", &kPicHelp},
    {"srio", nullptr, KW_CMD, 0, 0, mpc_nothing, "show Serial Rapid IO", nullptr},
    {"devutils", "[ QEPMUX|PMC [<i|*>] ]", KW_CMD, 0, 0, mpc_guts,
     "show overall Device-Specific Utilities or value(s)", &kGutsHelp},
    {"general", nullptr, KW_CMD, 0, 0, mpc_nothing,
     "dump the entire MPC8568E General Utilities space", nullptr},
    {"ccsr", nullptr, KW_CMD, 0, 0, mpc_nothing, "dump the entire MPC8568E CCSR memory space", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// The tables are built before the set is added, so they are complete by the time a command can be
// entered. m8568_init calls this once its steps have ended, whether or not they succeeded.
extern "C" UINT32 mpc_cmds(void)
{
    build_all();
    cmdAddSet(mpc_cmd_set);
    return 0;
}
