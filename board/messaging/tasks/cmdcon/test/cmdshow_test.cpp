// Output lines, value maps, completion codes, structure display, memory dumps and the memory
// accessors, with a console control block of the test's own.
#include <gtest/gtest.h>

#include <stddef.h>

#include <string>
#include <vector>

#include "cmdtest.h"
#include "rko/cmd.h"
#include "rko/task.h"

namespace {

using cmdtest::take_lines;
using Lines = std::vector<std::string>;

// Each test talks to one static console block and drains it through out(), which hands back the
// lines queued since the last call and leaves the block empty. The tests overwrite pointers in the
// global rkoctx, so the fixture saves the task and sysinfo pointers and puts them back afterwards.
class ShowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion here keeps the test body from running, so ram() is not used before
        // board RAM is mapped.
        ASSERT_TRUE(cmdtest::map_ram());
        con_.install();
        saved_task_ = rkoctx.rkotask;
        saved_sysinfo_ = rkoctx.rkosysinfo;
    }
    void TearDown() override
    {
        rkoctx.rkotask = saved_task_;
        rkoctx.rkosysinfo = saved_sysinfo_;
        // The console goes back to null, the state in which cmdPrintf drops its text, until the
        // next SetUp installs con_ again.
        rkoctx.rkocmd = nullptr;
    }
    Lines out() { return take_lines(&con_.ctl); }
    // A scratch area inside board RAM, at a board address of its own.
    UINT32 ram_addr(UINT32 offset = 0x10000) { return plat_ram_low() + offset; }
    UINT8 *ram(UINT32 offset = 0x10000) { return (UINT8 *)plat_ram_ptr(ram_addr(offset)); }

    static cmdtest::StaticConsole con_;
    struct RKOTASK *saved_task_ = nullptr;
    struct SYSINFO *saved_sysinfo_ = nullptr;
};
cmdtest::StaticConsole ShowTest::con_;

TEST_F(ShowTest, PrintfCutsLinesAt80AndKeeps1024)
{
    // The 20 characters past column 80 are dropped, not wrapped onto a new line, hence two lines
    // from two calls.
    std::string hundred(100, 'x');
    cmdPrintf("%s", hundred.c_str());
    cmdPrintf("plain line");
    Lines l = out();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], std::string(80, 'x'));
    EXPECT_EQ(l[1], "plain line");

    // Numbers run from 0 to 1029. The first 1024 lines stay and the last six are lost, so a full
    // buffer refuses new lines and does not push out old ones.
    for (int i = 0; i < 1030; i++)
        cmdPrintf("line %d", i);
    l = out();
    ASSERT_EQ(l.size(), 1024u);
    EXPECT_EQ(l.back(), "line 1023");
}

TEST_F(ShowTest, PrintfWorkAreaNeverOverflows)
{
    std::string huge(5000, 'y');
    // About 10,500 characters of formatted text must neither overrun the work area nor leave more
    // than the first 80 behind.
    cmdPrintf("%s%s%500d", huge.c_str(), huge.c_str(), 1);
    // The width puts 9998 blanks before the 7, so the 80 characters that survive are all blank.
    cmdPrintf("%9999d|", 7);
    Lines l = out();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], std::string(80, 'y'));
    EXPECT_EQ(l[1], std::string(80, ' '));
}

TEST_F(ShowTest, PrintfWithoutConsoleIsDropped)
{
    // Both output calls reach the console through this pointer, so with it null they must drop the
    // text and return.
    rkoctx.rkocmd = nullptr;
    cmdPrintf("nobody listens");
    cmdBanner('=');
    con_.install();
    EXPECT_TRUE(out().empty());
}

TEST_F(ShowTest, Banner)
{
    cmdBanner('-');
    EXPECT_EQ(out(), Lines{std::string(79, '-')});
}

// The row keyed 0xFFFFFFFF is not a value of its own: cmdValueName uses its text as the format for
// values that have no row. The row with the null name ends the map.
const CMD_VALUEMAP state_map[] = {
    {0xFFFFFFFFu, "[0x%02X]"}, {1, "CREATED"}, {2, "STALLED"}, {5, "RUNNING"}, {0, nullptr},
};
// Here the first row holds the list of accepted names, which cmdMatchName prints when nothing
// matches.
const CMD_VALUEMAP speed_map[] = {
    {0xFFFFFFFFu, "64|56|48"}, {64, "64"}, {56, "56"}, {48, "48"}, {0, nullptr},
};

TEST_F(ShowTest, ValueNames)
{
    EXPECT_STREQ(cmdValueName(5, state_map), "RUNNING");
    EXPECT_STREQ(cmdValueName(1, state_map), "CREATED");
    // No row has 9, so the first row's "[0x%02X]" formats it as [0x09].
    EXPECT_STREQ(cmdValueName(9, state_map), "[0x09]");
    // This value equals the key of the first row, yet it is still formatted as unknown. The 02 is
    // a minimum width, so all eight digits appear.
    EXPECT_STREQ(cmdValueName(0xFFFFFFFFu, state_map), "[0xFFFFFFFF]");
    // A map's text acts as a format, so conversions that do not fit the value must do no harm:
    // each %s gives (null) and %n adds nothing and stores nothing.
    const CMD_VALUEMAP hostile[] = {{0xFFFFFFFFu, "%s%s%n"}, {0, nullptr}};
    EXPECT_STREQ(cmdValueName(3, hostile), "(null)(null)");
    // Without a map the value comes out as eight hex digits.
    EXPECT_STREQ(cmdValueName(3, nullptr), "[0x00000003]");
}

TEST_F(ShowTest, MatchNames)
{
    UINT32 v = 0;
    EXPECT_EQ(cmdMatchName("speed", "56", speed_map, &v), 0u);
    EXPECT_EQ(v, 56u);
    // Names match without regard to case, and the number of the matching row goes to v. The two
    // matches print nothing.
    EXPECT_EQ(cmdMatchName("state", "running", state_map, &v), 0u);
    EXPECT_EQ(v, 5u);
    EXPECT_TRUE(out().empty());
    EXPECT_EQ(cmdMatchName("speed", "63", speed_map, &v), 1u);
    EXPECT_EQ(cmdMatchName("speed", "64|56|48", speed_map, &v), 1u);  // the first row is no name
    // The length check comes with its own message. Its 30-character lead-in leaves room for 50 of
    // the 256 letters before the cut at 80.
    std::string longtext(256, 'a');
    EXPECT_EQ(cmdMatchName("speed", longtext.c_str(), speed_map, &v), 1u);
    Lines l = out();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "ERROR: Expecting speed of 64|56|48");
    EXPECT_EQ(l[2], ("ERROR: Match string too long [" + longtext).substr(0, 80));
}

TEST_F(ShowTest, ShowName)
{
    cmdShowName("state", 2, state_map);
    // For a value without a row cmdShowName writes its own UNKNOWN text with eight digits; the
    // map's "[0x%02X]" format is not used here.
    cmdShowName("state", 7, state_map);
    EXPECT_EQ(out(), (Lines{"state: STALLED", "UNKNOWN state [0x00000007]"}));
}

TEST_F(ShowTest, CompletionCodes)
{
    EXPECT_EQ(cmdMatchCcode(0x01000003)->error_name, std::string("SCCMRG_MEM_FULL"));
    EXPECT_EQ(cmdMatchCcode(0x01000000), nullptr);  // a group header is no code
    EXPECT_EQ(cmdMatchCcode(0x13000006), nullptr);
    cmdShowCcode(0);
    // A known code takes two lines, first the type of its group and then its name and text. The
    // unknown code below gives a single line with the bare number.
    cmdShowCcode(0x01000005);
    cmdShowCcode(0x0600000B);
    EXPECT_EQ(out(), (Lines{"SUCCESS", "ERROR TYPE: memory region error",
                            "ERROR: SCCMRG_NOT_OWNER: current task not owner of region",
                            "ERROR [0x0600000B]"}));
}

void nop_cmd(void *) {}
const CMD_DETAILS task_help = {{"first help line", "second help line", nullptr}};
// The rows cover four keyword kinds. The KW_CON and KW_CMD rows produce an "Expecting" line, with
// the operand text and help lines where present; the KW_VALUE and KW_SET rows produce "Unexpected
// syntax". The empty row ends the table.
CMD_KEYWORD expect_set[] = {
    {"demo", nullptr, KW_SET, 0, 0, nullptr, "Demo", nullptr},
    {"task", "<task name>", KW_CON, 1, 0, nop_cmd, "Show a task.", &task_help},
    {"info", nullptr, KW_CMD, 0, 0, nop_cmd, "Show info.", nullptr},
    {"fast", nullptr, KW_VALUE, 0, 3, nullptr, nullptr, nullptr},
    {},
};

TEST_F(ShowTest, ShowExpect)
{
    cmdShowExpect(expect_set, "task");
    cmdShowExpect(expect_set, "info");
    cmdShowExpect(expect_set, "fast");
    cmdShowExpect(expect_set, "demo");
    EXPECT_EQ(out(), (Lines{"ERROR: Expecting: task <task name>", "first help line",
                            "second help line", "ERROR: Expecting: info",
                            "ERROR: Unexpected syntax for fast command",
                            "ERROR: Unexpected syntax for demo command"}));
}

// ---- structure display ------------------------------------------------------------------------

struct Thing {
    UINT32 id;
    UINT8 flags;
    // Fills offset 5, so that port falls on offset 6 and count on 8 without hidden padding.
    UINT8 pad;
    UINT16 port;
    UINT32 count;
    char name[32];
    UINT32 hidden;
};

// The offset is 0 because elem_addr returns the address of the element itself, a bare UINT32.
const CMD_FIELD elem_fields[] = {
    {CMD_FIELD_LONG, CMD_FMT_HEX, 0, nullptr, "value", "element value"},
    {CMD_FIELD_DONE, 0, 0, nullptr, nullptr, nullptr},
};
UINT32 g_elems[3] = {0x10, 0x20, 0x30};
// There is no range check here. The index is held to 0..2 by the element count in the elems row of
// thing_fields, so that count must agree with the size of g_elems.
volatile void *elem_addr(UINT32 i)
{
    return &g_elems[i];
}
const CMD_ARRAY_DEF elem_def = {elem_addr, elem_fields, "<elem index>"};

// For an array row the third member is the number of elements, not an offset. A LONG with format 0
// is left out of the display, while the ID, TEXT and ARRAY rows with format 0 still appear. Tests
// pick the count row as thing_fields[3], so the order of rows matters.
const CMD_FIELD thing_fields[] = {
    {CMD_FIELD_ID, 0, offsetof(Thing, id), nullptr, "id", "id word"},
    {CMD_FIELD_BYTE, CMD_FMT_HEX, offsetof(Thing, flags), nullptr, "flags", "option bits"},
    {CMD_FIELD_WORD, CMD_FMT_HEX | CMD_FMT_DEC, offsetof(Thing, port), nullptr, "port",
     "port number"},
    {CMD_FIELD_LONG, CMD_FMT_HEX | CMD_FMT_DEC, offsetof(Thing, count), nullptr, "count",
     "number of things"},
    {CMD_FIELD_TEXT, 0, offsetof(Thing, name), nullptr, "a_long_field_name", "its name, which "
                                                                                "has a description "
                                                                                "far too long"},
    {CMD_FIELD_LONG, 0, offsetof(Thing, hidden), nullptr, "hidden", "never shown"},
    {CMD_FIELD_ARRAY, CMD_FMT_HEX, 3, &elem_def, "elems", "Element"},
    {CMD_FIELD_ARRAY, 0, 2, nullptr, "nodef", "Nothing"},
    {CMD_FIELD_DONE, 0, 0, nullptr, nullptr, nullptr},
};

Thing make_thing()
{
    Thing t;
    // Clears pad and the tail of name as well, so the structure holds no leftover stack bytes.
    memset(&t, 0, sizeof t);
    t.id = RKO_ID('!', 'T', 'H', 'G');
    t.flags = 0x07;
    t.port = 8080;
    t.count = 5;
    // The text is 31 characters, so with its terminator it exactly fills name[32]. The display
    // keeps the first 23.
    strcpy(t.name, "a name longer than twenty-three");
    t.hidden = 1;
    return t;
}

TEST_F(ShowTest, FieldLines)
{
    Thing t = make_thing();
    // A null command line selects the whole structure, a null title leaves out the heading, and
    // 0xFFFFFFFF means no index.
    cmdShowStruct(nullptr, 0, &t, 0, thing_fields, nullptr, 0xFFFFFFFFu);
    // Field names are cut to 10 characters and descriptions to 38 at this depth. The last index of
    // an array follows the row's format, [0x2] for hex and [1] without it, and an empty line
    // closes the structure.
    const Lines want = {
        "  id        : !THG                     | id word                               ",
        "  flags     : 0x07                     | option bits                           ",
        "  port      : 0x1F90     [08080]       | port number                           ",
        "  count     : 0x00000005 [ 0000000005] | number of things                      ",
        "  a_long_fie: [a name longer than twen]| its name, which has a description far ",
        "  elems     : (array) [0]..[0x2]       | Element                               ",
        "  nodef     : (array) [0]..[1]         | Nothing                               ",
        "",
    };
    Lines got = out();
    EXPECT_EQ(got, want);
    // The closing empty line is left out of the width check; writing i + 1 also keeps the bound
    // from wrapping if got is empty.
    for (size_t i = 0; i + 1 < got.size(); i++) {
        EXPECT_EQ(got[i].size(), 79u) << got[i];
    }
}

TEST_F(ShowTest, FieldAtDepthZeroKeepsTheWholeDescription)
{
    Thing t = make_thing();
    cmdShowField(&t, 0, &thing_fields[3]);
    // Each level indents by two blanks, so depth 5 gives ten. The line stays 79 wide because the
    // description column shrinks by the same amount, from 40 to 30.
    cmdShowField(&t, 5, &thing_fields[3]);
    // A null structure prints nothing, which is why three calls leave two lines.
    cmdShowField(nullptr, 0, &thing_fields[3]);
    Lines l = out();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "count     : 0x00000005 [ 0000000005] | number of things                        ");
    EXPECT_EQ(l[1].size(), 79u);
    EXPECT_EQ(l[1].substr(0, 10), std::string(10, ' '));
}

TEST_F(ShowTest, StructWithTitleAndIndex)
{
    Thing t = make_thing();
    // The copied row needs a CMD_FIELD_DONE row of its own after it, since that is what ends a
    // field table.
    const CMD_FIELD one[] = {thing_fields[3], {CMD_FIELD_DONE, 0, 0, nullptr, nullptr, nullptr}};
    // At depth 1 the title is indented by two blanks and the fields by four. The underline is as
    // long as the title with its index and colon, ten characters for "Thing [4]:".
    cmdShowStruct(nullptr, 0, &t, 1, one, "Thing", 4);
    Lines l = out();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], "  Thing [4]:");
    EXPECT_EQ(l[1], "  ==========");
    EXPECT_EQ(l[2].substr(0, 12), "    count   ");
    EXPECT_EQ(l[3], "");
    // The heading is printed before the null structure is noticed, and no closing empty line
    // follows the error.
    cmdShowStruct(nullptr, 0, nullptr, 0, one, "Gone", 0xFFFFFFFFu);
    EXPECT_EQ(out(), (Lines{"Gone:", "=====", "ERROR: Unable to access Gone"}));
}

struct ArrayCase {
    const char *line;
    Lines want;
};

TEST_F(ShowTest, ArraySelection)
{
    Thing t = make_thing();
    const std::string e0 = "    value     : 0x00000010               | element value                       ";
    const std::string e1 = "    value     : 0x00000020               | element value                       ";
    const std::string e2 = "    value     : 0x00000030               | element value                       ";
    // The outer heading appears in each case, even before an error. A selection that works ends
    // with two empty lines, one closing the last element and one closing Thing; the error cases
    // end without any.
    const ArrayCase cases[] = {
        {"show elems 1", {"Thing:", "======", "  Element [1]:", "  ============", e1, "", ""}},
        {"show ELEMS *",
         {"Thing:", "======", "  Element [0]:", "  ============", e0, "", "  Element [1]:",
          "  ============", e1, "", "  Element [2]:", "  ============", e2, "", ""}},
        {"show elems 3", {"Thing:", "======", "ERROR: expecting elems <elem index> (0..2 | *)"}},
        {"show elems x", {"Thing:", "======", "ERROR: expecting elems <elem index> (0..2 | *)"}},
        {"show bogus", {"Thing:", "======", "ERROR: No array named bogus in Thing"}},
        {"show nodef 0",
         {"Thing:", "======", "ERROR: No array definition provided for nodef in Thing"}},
    };
    for (const ArrayCase &c : cases) {
        CMDLINE cl;
        char buf[64];
        // The line is a string literal and must not be written to, so the tokenizer gets a copy in
        // a local buffer.
        strcpy(buf, c.line);
        cmd_tokenize(buf, &cl);
        // Token 2, counting "show" as 1, names the array, and the token after it is the index or *
        // for all elements.
        cmdShowStruct(&cl, 2, &t, 0, thing_fields, "Thing", 0xFFFFFFFFu);
        EXPECT_EQ(out(), c.want) << c.line;
    }
}

TEST_F(ShowTest, ArrayTokenBeyondTheLineShowsEverything)
{
    Thing t = make_thing();
    CMDLINE cl;
    char buf[] = "show";
    cmd_tokenize(buf, &cl);
    // The line has no token 2, so the result is the full display, with the same eight lines as in
    // FieldLines.
    cmdShowStruct(&cl, 2, &t, 0, thing_fields, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(out().size(), 8u);
}

// ---- memory accessors and dumps ---------------------------------------------------------------

TEST_F(ShowTest, GetMemRefusesWhatIsNotBoardMemory)
{
    UINT8 *p = ram();
    EXPECT_EQ(cmdGetMem(p, 64), p);
    EXPECT_EQ(cmdGetMem(p, 0), p);
    EXPECT_EQ(cmdGetMem(nullptr, 16), nullptr);
    EXPECT_EQ(cmdGetMem(nullptr, 16 | CMD_MEM_RAW), nullptr);  // nothing lives at address 0 here
    // Eight bytes from here end exactly at the top of RAM and are allowed; nine run one byte past
    // it and are refused.
    void *top = plat_ram_ptr(plat_ram_top() - 8);
    EXPECT_EQ(cmdGetMem(top, 8), top);
    EXPECT_EQ(cmdGetMem(top, 9), nullptr);
    // The largest length that leaves the CMD_MEM_RAW bit clear. Address plus length must not wrap
    // round into something that looks valid.
    EXPECT_EQ(cmdGetMem(top, 0x7FFFFFFF), nullptr);
    EXPECT_EQ(cmdGetMem(&rkoctx, sizeof rkoctx), &rkoctx);  // the kernel's static data
    int on_stack = 0;
    EXPECT_EQ(cmdGetMem(&on_stack, sizeof on_stack), nullptr);
    EXPECT_EQ(cmdGetMem((void *)(uintptr_t)0xE0000000u, 4), nullptr);
    cmdGetDone(p);
    // Refusals are silent outside snapshot mode; reporting them is left to callers such as
    // cmdDumpMem.
    EXPECT_TRUE(out().empty());
}

TEST_F(ShowTest, BoardPointersAndAddresses)
{
    EXPECT_EQ(cmdBoardPtr(ram_addr(), 16), ram());
    EXPECT_EQ(cmdBoardPtr(0, 16), nullptr);
    // The start lies inside RAM but the last four of the eight bytes do not, so the whole range is
    // refused.
    EXPECT_EQ(cmdBoardPtr(plat_ram_top() - 4, 8), nullptr);
    // cmdResolveAddr is the inverse of cmdBoardPtr: host pointer in, board address out.
    EXPECT_EQ(cmdResolveAddr(ram()), ram_addr());
    EXPECT_EQ(cmdIsSnapshot(1), 0u);
    EXPECT_EQ(cmdGetRkoctx(), &rkoctx);
    EXPECT_EQ(cmdGetPpcRegs(), nullptr);
}

TEST_F(ShowTest, SysinfoComesThroughTheKernelContext)
{
    rkoctx.rkosysinfo = nullptr;
    EXPECT_EQ(cmdGetSysinfo(), nullptr);
    rkoctx.rkosysinfo = (struct SYSINFO *)ram();
    EXPECT_EQ((void *)cmdGetSysinfo(), (void *)ram());
    // The pointer itself is in RAM, but a SYSINFO does not fit in the last 100 bytes, so the size
    // is checked along with the address.
    rkoctx.rkosysinfo = (struct SYSINFO *)plat_ram_ptr(plat_ram_top() - 100);
    EXPECT_EQ(cmdGetSysinfo(), nullptr);
}

TEST_F(ShowTest, DumpLines)
{
    UINT8 *p = ram(0x10010);
    for (int i = 0; i < 20; i++)
        p[i] = (UINT8)(0x41 + i);
    // Both bytes must show as dots in the text column. 0x7E is a printable tilde in ASCII, yet the
    // dump treats it as unprintable.
    p[3] = 0x00;
    p[4] = 0x7E;
    cmdDumpMem(ram_addr(0x10010), 20);
    Lines l = out();
    ASSERT_EQ(l.size(), 3u);
    char head[64];
    snprintf(head, sizeof head, "Dumping memory address [0x%08X]...", ram_addr(0x10010));
    EXPECT_EQ(l[0], head);
    // Row labels follow the address, so the first is 0x10 and not 0x00. Twenty bytes make one full
    // row of 16 and one of 4, and the short row is padded so that its text column lines up.
    EXPECT_EQ(l[1], "0x10: 41 42 43 00 7E 46 47 48 49 4A 4B 4C 4D 4E 4F 50 | ABC..FGHIJKLMNOP");
    EXPECT_EQ(l[2], "0x20: 51 52 53 54                                     | QRST            ");
}

TEST_F(ShowTest, DumpRefusesAndStaysBounded)
{
    cmdDumpMem(0xE0000000u, 16);
    cmdDumpMem(plat_ram_top() - 8, 16);
    char edge[64];
    snprintf(edge, sizeof edge, "Unable to get memory at address 0x%08X", plat_ram_top() - 8);
    EXPECT_EQ(out(), (Lines{"Unable to get memory at address 0xE0000000", edge}));
    // 8 MiB would need 524,288 rows of 16 bytes, while the console stops at CMD_MAX_OUT_LINES with
    // the heading included.
    cmdDumpMem(ram_addr(), 0x00800000);  // far more than the console keeps
    EXPECT_EQ(out().size(), (size_t)CMD_MAX_OUT_LINES);
}

// The snapshot side plugs in through one table; every accessor goes there in snapshot mode.
struct FakeSnap {
    // The log is static and outlives a test, so a test that compares it has to clear it first.
    static inline std::vector<std::string> calls;
    static inline UINT8 block[64];
    static void *get_mem(void *a, UINT32 len)
    {
        calls.push_back("get " + std::to_string((uintptr_t)a) + " " + std::to_string(len));
        // Only 0x5000 and 0 are present in this pretend snapshot. Address 0 is answered so that
        // the test can tell a raw request from an ordinary null pointer.
        return (uintptr_t)a == 0x5000 || (uintptr_t)a == 0 ? block : nullptr;
    }
    static void done_mem(void *) { calls.push_back("done"); }
    static UINT32 resolve(void *) { return 0x5000; }
    static void *rkoctx_copy() { return nullptr; }
    static void *regs() { return block; }
};
// The initializers go by position, so they must keep the order of the members in CMD_SNAP_OPS.
const CMD_SNAP_OPS fake_snap = {FakeSnap::get_mem, FakeSnap::done_mem, FakeSnap::resolve,
                                FakeSnap::rkoctx_copy, FakeSnap::regs};

TEST_F(ShowTest, SnapshotModeRoutesEveryAccess)
{
    FakeSnap::calls.clear();
    con_.ctl.cmd_flags |= CMD_FLAG_SNAPSHOT;
    con_.ctl.snap_ops = &fake_snap;
    EXPECT_EQ(cmdIsSnapshot(1), 1u);
    EXPECT_EQ(cmdGetMem((void *)(uintptr_t)0x5000, 16), FakeSnap::block);
    // A null pointer without CMD_MEM_RAW is turned away before it reaches the table: it leaves no
    // entry in calls and no error line. With the flag, address 0 is a place like others.
    EXPECT_EQ(cmdGetMem(nullptr, 16), nullptr);
    EXPECT_EQ(cmdGetMem(nullptr, 16 | CMD_MEM_RAW), FakeSnap::block);
    EXPECT_EQ(cmdGetMem((void *)(uintptr_t)0x6000, 8), nullptr);
    cmdGetDone(FakeSnap::block);
    EXPECT_EQ(cmdResolveAddr(FakeSnap::block), 0x5000u);
    EXPECT_EQ(cmdGetRkoctx(), nullptr);
    EXPECT_EQ(cmdGetSysinfo(), nullptr);
    EXPECT_EQ(cmdGetPpcRegs(), FakeSnap::block);
    cmdDumpMem(0x5000, 4);
    // The log is in decimal: 20480 is 0x5000 and 24576 is 0x6000. Lengths arrive with the raw bit
    // still set, so 2147483664 is 0x80000010 for 16 bytes. The last pair shows that cmdDumpMem
    // asks for raw memory and gives it back with done.
    EXPECT_EQ(FakeSnap::calls,
              (std::vector<std::string>{"get 20480 16", "get 0 2147483664", "get 24576 8", "done",
                                        "get 20480 2147483652", "done"}));
    Lines l = out();
    // The RKOCTX error appears twice because cmdGetSysinfo has to fetch the kernel context first
    // and fails there. The sixth line is the single row of the dump.
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], "Invalid command when analyzing snapshot.");
    EXPECT_EQ(l[1], "ERROR: Unable to get memory (0x00006000:8) from SNAPMEM!");
    EXPECT_EQ(l[2], "ERROR: Unable to get RKOCTX from SNAPMEM!");
    EXPECT_EQ(l[3], "ERROR: Unable to get RKOCTX from SNAPMEM!");
    EXPECT_EQ(l[4], "Dumping memory address [0x00005000]...");

    con_.ctl.snap_ops = nullptr;  // snapshot mode without its code: every access fails
    EXPECT_EQ(cmdGetMem((void *)(uintptr_t)0x5000, 16), nullptr);
    // con_ is shared by the whole fixture, so the snapshot flag is not left set.
    con_.ctl.cmd_flags = 0;
}

// ---- task lookup --------------------------------------------------------------------------------

TEST_F(ShowTest, GetTcbWalksTheTaskList)
{
    // Static storage, because cmdGetMem refuses addresses on the stack. It is cleared by hand
    // since it would keep its contents if the test ran again in the same process.
    static RKOTASK tasks;
    memset(&tasks, 0, sizeof tasks);
    rkoctx.rkotask = nullptr;
    EXPECT_EQ(cmdGetTcb("one"), nullptr);
    rkoctx.rkotask = &tasks;
    // A list head that exists but has an empty queue gets a different message from a missing list
    // head.
    EXPECT_EQ(cmdGetTcb("one"), nullptr);

    // The control blocks sit in board RAM, 4 KiB apart, so the walk can reach them as valid board
    // memory.
    RKO_TCB *a = (RKO_TCB *)ram(0x20000);
    RKO_TCB *b = (RKO_TCB *)ram(0x21000);
    memset(a, 0, sizeof *a);
    memset(b, 0, sizeof *b);
    strcpy(a->tcbuser.taskname, "one");
    strcpy(b->tcbuser.taskname, "two");
    a->tcbflink = b;
    tasks.tcb_queue.head = a;
    tasks.tcb_queue.tail = b;
    tasks.tcb_queue.lcount = 2;
    // The result points at the tcbuser part inside the control block, not at the block itself.
    // Finding "two" takes one step along tcbflink.
    EXPECT_EQ(cmdGetTcb("two"), &b->tcbuser);
    EXPECT_EQ(cmdGetTcb("one"), &a->tcbuser);
    // Task names are matched with case, unlike the names in value maps.
    EXPECT_EQ(cmdGetTcb("ONE"), nullptr);
    b->tcbflink = (RKO_TCB *)(uintptr_t)0xE0000000u;  // a broken link ends the walk safely
    EXPECT_EQ(cmdGetTcb("three"), nullptr);
    // One line for each of the four failed lookups, in order; the two that succeed print nothing.
    // The broken link ends in the same message as a name that is simply absent.
    EXPECT_EQ(out(), (Lines{"Unable to access task control context!", "No tasks currently defined.",
                            "Task (ONE) does not exist.", "Task (three) does not exist."}));
}

}  // namespace
