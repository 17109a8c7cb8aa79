// The "gpmem" set against a booted board with pools of a task; its list and pool checks on
// deliberately corrupted lists and pools; its read-only commands against a snapshot.
#include <stddef.h>

#include <algorithm>

#include "gplq.h"
#include "kcmdtest.h"
#include "rko/gpmem.h"
#include "rko/mrg.h"

extern "C" UINT32 gpmem_cmds(void);

namespace {

using kcmdtest::baddr;
using kcmdtest::fmt;
using kcmdtest::Lines;

// Set by pooler inside the booted board and read by the test bodies, which work on the same memory
// as the console commands.
POOL *g_limited;
POOL *g_plain;
void *g_bufs[2];
UINT8 *g_scratch;   // 1 KB of board memory for hand-made lists

struct Elem {
    UINT32 id;
    UINT32 pad;
    // The test passes this offset to ins_tail through offsetof and to listchk as the literal 8, so
    // a field added before it breaks the ListCheck commands.
    GPLQLINKS links;   // at offset 8
    UINT32 tail[4];
};

void pooler(void)
{
    // With bufcnt alone set there is no threshold table: a limited pool of four buffers that never
    // changes state.
    POOLPARM parm = {};
    parm.bufcnt = 4;
    g_limited = static_cast<POOL *>(pool_create(100, MEM_TYPE_GENERAL, &parm, "mtp links"));
    // Without a POOLPARM the pool is unlimited; the listings expect its first 32 buffers, all
    // free.
    g_plain = static_cast<POOL *>(pool_create(40, MEM_TYPE_GENERAL, nullptr, "scratch"));
    // Two of the four buffers stay allocated, which gives the 2 free, 2 current, 2 peak and 2
    // total that the listings expect.
    g_bufs[0] = pool_alloc(g_limited);
    g_bufs[1] = pool_alloc(g_limited);
    g_scratch = static_cast<UINT8 *>(mem_alloc_z(1024, MEM_TYPE_GENERAL));
    kfx::serve();
}

class GpmemSet : public kcmdtest::ConsoleTest {
protected:
    void sets() override { gpmem_cmds(); }
    void board() override { kfx::spawn("mtpool", pooler, 12); }

    // The base SetUp must come first: the pointers checked after it are filled in by the pooler
    // task, and a null here means that a pool or block could not be had.
    void SetUp() override
    {
        kcmdtest::ConsoleTest::SetUp();
        ASSERT_NE(g_limited, nullptr);
        ASSERT_NE(g_plain, nullptr);
        ASSERT_NE(g_scratch, nullptr);
    }

    /* A list of n elements in board memory, its GPLQ at the front; answers the GPLQ. */
    GPLQ *make_list(UINT32 n, Elem **elems)
    {
        // The list header sits at the start of the scratch block and the elements from byte 64 on,
        // so n is bounded by what fits in the remaining 960 bytes. A second call builds over the
        // first list.
        GPLQ *q = reinterpret_cast<GPLQ *>(g_scratch);
        // A zeroed header is a valid empty list, which ins_tail then extends.
        memset(q, 0, sizeof *q);
        Elem *e = reinterpret_cast<Elem *>(g_scratch + 64);
        for (UINT32 i = 0; i < n; i++) {
            memset(&e[i], 0, sizeof e[i]);
            e[i].id = RKO_ID('!', 'e', 'l', 'm');
            ins_tail(&e[i], q, offsetof(Elem, links));
        }
        *elems = e;
        return q;
    }
};

struct Case {
    std::string line;
    Lines want;
};

TEST_F(GpmemSet, PoolListings)
{
    const std::string ruler =
        "==== ==== =======               ====  ===== ====  ===   =====      ======";
    // Commands take and print 32-bit board addresses, so host pointers are converted before they
    // go into a command line or an expected line.
    UINT32 lk = baddr(g_limited), pk = baddr(g_plain);
    // Expected region size: four buffer strides plus 64 bytes that belong to no buffer.
    UINT32 lsize = 4 * g_limited->poolpbksize + 64;
    // Two heading lines and one row per pool. The same text is expected with and without the l
    // option, so a clean pool adds no lines of its own.
    const Lines pool_list = {
        "   POOL    | owner    | aloc PRGs | free PBKs | aloc PBKs | pbksize  ",
        "   ====    = =====    = ==== ==== = ==== ==== = ==== ==== = =======",
        fmt("0x%08X | mtpool   |         1 |         2 |         2 |       %3u", lk,
            g_limited->poolpbksize),
        fmt("0x%08X | mtpool   |         1 |        32 |         0 |        %2u", pk,
            g_plain->poolpbksize)};
    const std::string bad_check =
        "expecting [l] = check lists | [p] = check PBKs | [z] = check zeros";
    // Each entry pairs a command with its complete output. The good commands depend on what pooler
    // left behind: "mtp links" has two of four buffers out and "scratch" has none out. The usage
    // chart leaves out "scratch", which has no limit to take a percentage of, and naming it there
    // gives an error. The remaining entries feed a wrong word, a repeated option or an unknown
    // address and expect one line of complaint.
    const Case cases[] = {
        {"pools",
         {"Pool Name {Owner}               Free  State Curr  Max   Total      Failed", ruler,
          "mtp links                      |    2|    0|    2|    2|         2|         0",
          "scratch                        |   32|UNLMT|    0|    0|         0|         0"}},
        {"pools mt", {"Pool Name {Owner}               Free  State Curr  Max   Total      Failed",
                      ruler, "mtp links                      |    2|    0|    2|    2|         2|         0",
                      "scratch                        |   32|UNLMT|    0|    0|         0|         0"}},
        {"pools nosuch", {"Task nosuch does not exist"}},
        {"pools 0x10", {"Pool Key 0x00000010 is not currently defined"}},
        {"usage",
         {"Pool Name {Owner}     Usage: * = current, + = peak, (! if ever depleted)  Limit",
          "==== ==== =======     ====== = = ======== = = ===== == == ==== =========  =====",
          "                      0...10...20...30...40...50...60...70...80...90...100",
          "mtp links            |**************************........................ |    4"}},
        {fmt("[gpmem] cfg 0x%08X", lk),
         {"[!poo] POOL mtp links Configuration", std::string(79, '='),
          fmt("        region size: %u", lsize), fmt("         block size: %u", g_limited->poolpbksize),
          "  blocks per region: 4", "              owner: mtpool", "Limited Pool Depletion State Table",
          std::string(79, '='), "     Free  Alloc", "     ===== =====",
          "[ 0] !7295 !7295", "[ 1] !7295 !7295", "[ 2] !7295 !7295", "[ 3] !7295 !7295",
          "[ 4] !7295 !7295", "[ 5] !7295 !7295", "[ 6] !7295 !7295", "[ 7] !7295 !7295"}},
        {fmt("usage 0x%08X", pk), {"POOL scratch is not a limited pool"}},
        {"[gpmem] chkpools l p z", pool_list},
        // The buffer check runs only together with the list check.
        {"[gpmem] chkpools p z", pool_list},
        {"[gpmem] chkpools x", {bad_check}},
        {"[gpmem] chkpools P", {bad_check}},
        {"[gpmem] chkpools l L", {bad_check}},
        {"[gpmem] pool", {"ERROR: Expecting: pool <POOL address>"}},
        {"[gpmem] pool abc", {"Expecting address of POOL"}},
        {"[gpmem] prg 0x7FFFFFF0", {"unable to locate !prg at address 0x7FFFFFF0"}},
        {"[gpmem] pbk x", {"expecting buffer address"}},
    };
    // The command is printed with a mismatch, since the loop's line number alone would not tell
    // which case failed.
    for (const Case &c : cases)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;

    Lines pool = cmd(fmt("[gpmem] pool 0x%08X", lk));
    // An assertion rather than an expectation, because the lines below index into the result.
    ASSERT_GE(pool.size(), 3u);
    EXPECT_EQ(pool[0], fmt("LIMITED POOL display ( addr = 0x%08X , [!poo] )", lk));
    // The first column of a field line is the low 16 bits of the field's address. The id is shown
    // at the pool's own address, so it is the first field.
    EXPECT_EQ(pool[1], fmt("0x%04X %-30s %-13s: 0x%08X", lk & 0xFFFF, "pool id", "poolid", POOL_ID));
}

// One three-element list is damaged step by step. Each step starts from the links the previous one
// left, so the steps cannot be reordered without working out the expected lines again.
TEST_F(GpmemSet, ListCheck)
{
    Elem *e;
    GPLQ *q = make_list(3, &e);
    UINT32 qa = baddr(q);
    auto ea = [&](int i) { return baddr(&e[i]); };
    const std::string chk = fmt("[gpmem] listchk 0x%08X 8", qa);
    EXPECT_EQ(cmd(chk), (Lines{"LIST VERIFIED (3 elements checked)"}));
    // Verbose mode names each element visited: forward 1, 2, 3, then backward 3, 2, 1. The limit
    // of 10 is above the list's length and cuts nothing off.
    EXPECT_EQ(cmd(chk + " v 10"),
              (Lines{fmt("[0x%08X]:0x%08X checking elem #1", qa, ea(0)),
                     fmt("[0x%08X]:0x%08X checking elem #2", qa, ea(1)),
                     fmt("[0x%08X]:0x%08X checking elem #3", qa, ea(2)),
                     fmt("[0x%08X]:0x%08X checking elem #3", qa, ea(2)),
                     fmt("[0x%08X]:0x%08X checking elem #2", qa, ea(1)),
                     fmt("[0x%08X]:0x%08X checking elem #1", qa, ea(0)),
                     "LIST VERIFIED (3 elements checked)"}));
    EXPECT_EQ(cmd(chk + " x"), (Lines{"expecting v|- (v = verbose mode)"}));
    EXPECT_EQ(cmd(fmt("[gpmem] listchk 0x%08X off", qa)), (Lines{"expecting flink/blink offset"}));
    EXPECT_EQ(cmd("[gpmem] listchk 0x7FFFFFF0 8"),
              (Lines{"unable to locate list at address 0x7FFFFFF0"}));

    // A broken back link.
    e[1].links.blink = &e[2];
    // The second element's back link now names the third. Forward, that is one wrong blink.
    // Backward, the walk goes third, second, third, second: on its second visit the third element
    // has a null flink where the second was expected, and the fourth step exceeds the count of 3.
    // That makes three errors.
    EXPECT_EQ(cmd(chk),
              (Lines{fmt("FWD WALK [0x%08X]:0x%08X blink of 0x%08X (should be 0x%08X)", qa, ea(1),
                         ea(2), ea(0)),
                     fmt("BKW WALK [0x%08X]:0x%08X flink of 0x00000000 (should be 0x%08X)", qa,
                         ea(2), ea(1)),
                     fmt("BKW WALK [0x%08X]:!!!!!!!!! walk of 4 elements but 3 elements on list",
                         qa),
                     "LIST CORRUPTED (3 errors detected)"}));
    // A forward link into memory that cannot be read, and a count that is wrong.
    e[1].links.blink = &e[0];
    // Address 0x10 cannot be loaded, so the forward walk ends there with one error. The backward
    // walk still reaches the second element from the third and finds its flink is not the third,
    // which is the second error.
    e[1].links.flink = reinterpret_cast<void *>(uintptr_t{0x10});
    Lines out = cmd(chk);
    EXPECT_EQ(out, (Lines{fmt("FWD WALK [0x%08X]:0x%08X unable to load element", qa, 0x10u),
                          fmt("BKW WALK [0x%08X]:0x%08X flink of 0x%08X (should be 0x%08X)", qa,
                              ea(1), 0x10u, ea(2)),
                          "LIST CORRUPTED (2 errors detected)"}));
    // A loop: bounded by the walk limit, reported, no hang.
    e[1].links.flink = &e[0];
    // The dash leaves verbose mode off so that a limit can follow. Five forward steps visit first,
    // second, first, second, first; each return to the first finds its null blink instead of the
    // second, two errors. The backward walk adds one, as the second element's flink names the
    // first and not the third.
    out = cmd(chk + " - 5");
    EXPECT_EQ(out, (Lines{fmt("FWD WALK [0x%08X]:0x%08X blink of 0x00000000 (should be 0x%08X)",
                              qa, ea(0), ea(1)),
                          fmt("FWD WALK [0x%08X]:0x%08X blink of 0x00000000 (should be 0x%08X)",
                              qa, ea(0), ea(1)),
                          fmt("BKW WALK [0x%08X]:0x%08X flink of 0x%08X (should be 0x%08X)", qa,
                              ea(1), ea(0), ea(2)),
                          "LIST CORRUPTED (3 errors detected)"}));
    // The same loop without a limit ends after the count plus one elements.
    out = cmd(chk);
    // Just the closing line is compared; the full output is printed if it differs.
    EXPECT_EQ(out.back(), "LIST CORRUPTED (3 errors detected)") << ::testing::PrintToString(out);
    // An empty list.
    memset(q, 0, sizeof *q);
    // Clearing the header is enough to empty the list: the elements keep their old links but
    // nothing leads to them.
    EXPECT_EQ(cmd(chk), (Lines{"LIST VERIFIED (0 elements checked)"}));
    // The count is still 0, so a head that is set contradicts it.
    q->head = &e[0];
    EXPECT_EQ(cmd(chk).front(),
              fmt("LIST ERR [0x%08X]:!!!!!!!!! head of 0x%08X when count = 0", qa, ea(0)));
}

// Each round damages one thing, looks for the report and puts the old value back, so that the next
// round's errors come from its own damage. The output of the untouched pools, taken first, is the
// reference for the last comparison.
TEST_F(GpmemSet, CorruptedPoolsAreReported)
{
    UINT32 lk = baddr(g_limited);
    Lines clean = cmd("[gpmem] chkpools l p");
    // Two headings and one row for each of the two pools: a longer output would mean errors before
    // any damage was done.
    ASSERT_EQ(clean.size(), 4u) << ::testing::PrintToString(clean);

    // The free list's count no longer matches its buffers.
    g_limited->poolfreelist.lcount = 5;
    Lines out = cmd("[gpmem] chkpools l p");
    // The expected lines are searched for rather than compared by position, because the damage
    // brings other lines with it. The address in brackets is that of the list header inside the
    // pool, hence the offsetof.
    EXPECT_NE(std::find(out.begin(), out.end(),
                        fmt("FWD WALK [0x%08X]:!!!!!!!!! walk of 2 elements but 5 elements on list",
                            lk + (UINT32)offsetof(POOL, poolfreelist))),
              out.end())
        << ::testing::PrintToString(out);
    EXPECT_NE(std::find(out.begin(), out.end(),
                        "FREE LIST CORRUPTED            (2 errors detected)"),
              out.end());
    // The buffer check counts the free buffers by itself, finds the real 2 and sets that against
    // the stored 5.
    EXPECT_NE(std::find(out.begin(), out.end(),
                        fmt("PBK VRIF [0x%08X]:0x%08X 2 free PBKs found (freelist lcount=5)", lk, 0u)),
              out.end());
    // Four buffers less the two that pooler holds.
    g_limited->poolfreelist.lcount = 2;

    // A free buffer's id overwritten, and its link pointing outside memory.
    UINT32 pbk = g_limited->poolfreelist.head;
    PBK *p = static_cast<PBK *>(plat_ram_ptr(pbk));
    UINT32 saved_id = p->pbkid, saved_link = p->pbkflink;
    // Both fields of the same header are damaged at once. The walk reports the bad id and still
    // follows the link, so one run must show both errors.
    p->pbkid = 0xDEADBEEF;
    p->pbkflink = 0x7FFFFFF0;
    out = cmd("[gpmem] chkpools l p");
    EXPECT_NE(std::find(out.begin(), out.end(),
                        fmt("FWD WALK [0x%08X]:0x%08X ID of 0xDEADBEEF, not 0x%08X (0x%08X)",
                            lk + (UINT32)offsetof(POOL, poolfreelist), pbk, PBK_FREE_ID, PBK_FREE_ID)),
              out.end())
        << ::testing::PrintToString(out);
    EXPECT_NE(std::find(out.begin(), out.end(),
                        fmt("FWD WALK [0x%08X]:0x%08X unable to load element",
                            lk + (UINT32)offsetof(POOL, poolfreelist), 0x7FFFFFF0u)),
              out.end());
    p->pbkid = saved_id;
    p->pbkflink = saved_link;

    // A pool whose id is gone ends the listing.
    g_plain->poolid = 0x12345678;
    out = cmd("[gpmem] chkpools");
    EXPECT_EQ(out.back(), fmt("ERROR: Pool with invalid ID found: 0x%08X", baddr(g_plain)));
    g_plain->poolid = POOL_ID;
    // Equal output shows that all damage was undone and that the checks themselves changed nothing
    // in the pools.
    EXPECT_EQ(cmd("[gpmem] chkpools l p"), clean);
}

TEST_F(GpmemSet, MemoryWalk)
{
    // A chain of three 32-bit links at offset 4, and an element linked to itself.
    UINT32 *w = reinterpret_cast<UINT32 *>(g_scratch + 512);
    // Elements lie 32 bytes apart, which is 8 words: their data is in w[0], w[8], w[16] and w[24],
    // and the link of each is in the word after it, at offset 4. The start at byte 512 leaves room
    // for all four in the 1 KB block.
    UINT32 a0 = baddr(w), a1 = a0 + 32, a2 = a0 + 64, self = a0 + 96;
    // Four equal bytes read the same in either byte order, so the expected dump does not depend on
    // it.
    w[0] = 0x41414141;
    w[1] = a1;
    w[8] = 0x42424242;
    w[9] = a2;
    w[16] = 0x43434343;
    // A zero link ends the chain.
    w[17] = 0;
    w[24] = 0x44444444;
    w[25] = self;
    // The three lines expected for one element: base address, dump heading and one dump row. The
    // row is labelled with the low byte of the address and shows the letter four times in hex and
    // four times as text.
    auto elem = [](UINT32 a, char c) {
        return Lines{fmt("MEMORY at base address 0x%08X: (offset 0 shown)", a),
                     fmt("Dumping memory address [0x%08X]...", a),
                     fmt("0x%02X: %02X %02X %02X %02X                                     | %c%c%c%c            ",
                         a & 0xFF, c, c, c, c, c, c, c, c)};
    };
    // Joins the lines of several elements, in walk order, into one expected output.
    auto chain = [](std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Lines whole = chain({elem(a0, 'A'), elem(a1, 'B'), elem(a2, 'C')});
    // The arguments are the first address, the link offset, the offset and length of the bytes to
    // show, and an optional maximum. With a maximum of 1 on the three-element chain, A and B
    // appear; with 5 the chain ends first and the output is whole. The error cases spoil one
    // argument at a time, from left to right.
    const Case cases[] = {
        {fmt("[gpmem] memwalk 0x%08X 4 0 4", a0), whole},
        // max walk 0: no limit, to the end of the chain.
        {fmt("[gpmem] memwalk 0x%08X 4 0 4 0", a0), whole},
        // max walk n: the first element and n further links.
        {fmt("[gpmem] memwalk 0x%08X 4 0 4 1", a0), chain({elem(a0, 'A'), elem(a1, 'B')})},
        {fmt("[gpmem] memwalk 0x%08X 4 0 4 2", a0), whole},
        {fmt("[gpmem] memwalk 0x%08X 4 0 4 5", a0), whole},
        // A link to itself: once without a limit, as often as the limit says with one.
        {fmt("[gpmem] memwalk 0x%08X 4 0 4", self), elem(self, 'D')},
        {fmt("[gpmem] memwalk 0x%08X 4 0 4 2", self),
         chain({elem(self, 'D'), elem(self, 'D'), elem(self, 'D')})},
        {"[gpmem] memwalk x 4", {"expecting address of first memory element"}},
        {fmt("[gpmem] memwalk 0x%08X x", a0), {"expecting flink offset"}},
        {fmt("[gpmem] memwalk 0x%08X 4 x", a0),
         {"expecting offset to show memory (as HEX/ASCII dump)"}},
        {fmt("[gpmem] memwalk 0x%08X 4 0 x", a0),
         {"expecting byte length to show memory (as HEX/ASCII dump)"}},
        {fmt("[gpmem] memwalk 0x%08X 4 0 4 x", a0), {"expecting max number of elements to walk"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;
    // A link that cannot be read.
    EXPECT_EQ(cmd("[gpmem] memwalk 0x7FFFFFF0 4 0 4").back(),
              "ERROR: unable to load forward link at address 0x7FFFFFF4");
}

TEST_F(GpmemSet, MemoryUseAndTotal)
{
    Lines out = cmd("mem");
    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ(out[0], "TOTAL TASK MEMORY USAGE (BY MEMORY TYPE)");
    EXPECT_EQ(out[2], "        |-- Regions ------------------------------|");
    EXPECT_EQ(out[5].substr(0, 9), "GENERAL |");
    EXPECT_EQ(out[6].substr(0, 9), "SNOOP   |");
    EXPECT_EQ(out[7], "");
    out = cmd("mem *");
    EXPECT_EQ(out[0], "TOTAL MEMORY USAGE (BY TASK)");
    // five tasks, four rows each
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const std::string &l) { return l.find(" | FILLER  | ") != std::string::npos; }),
              5);
    out = cmd("mem mtpool");
    EXPECT_EQ(out[0], "MEMORY USAGE (BY TASK mtpool)");
    EXPECT_EQ(out[5].substr(0, 21), "mtpool   | GENERAL | ");
    EXPECT_EQ(cmd("mem MTPOOL").size(), 6u);  // headings only: the name matches exactly

    // The byte figures depend on the board's state, so just the fixed wording is checked.
    out = cmd("total");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].find(" DYNAMIC bytes available out of "), std::string::npos) << out[0];
}

// Runs each command on the live board and then on a snapshot of the same state and expects
// identical text. After that it damages the live board to show that the snapshot is read from its
// own copy.
TEST_F(GpmemSet, SnapshotReadsTheSameAndTotalRefuses)
{
    Elem *e;
    GPLQ *q = make_list(2, &e);
    // The region and buffer addresses come straight from list heads, which already are board
    // addresses and need no baddr.
    const std::string lines[] = {"pools", "usage", "cfg", "[gpmem] chkpools l p z", "mem *",
                                 fmt("[gpmem] listchk 0x%08X 8 v", baddr(q)),
                                 fmt("[gpmem] pool 0x%08X", baddr(g_limited)),
                                 fmt("[gpmem] prg 0x%08X", g_limited->poolprglist.head),
                                 fmt("[gpmem] pbk 0x%08X", g_limited->poolfreelist.head)};
    for (const std::string &l : lines) {
        // Nothing may change the board between the two runs, or the texts would differ for a
        // reason other than the snapshot.
        Lines live = cmd(l);
        snapshot(true);
        Lines snap = cmd(l);
        snapshot(false);
        EXPECT_EQ(snap, live) << l;
    }
    snapshot(true);
    // This command is refused outright on a snapshot instead of printing figures.
    EXPECT_EQ(cmd("total"), (Lines{"Invalid command when analyzing snapshot."}));
    snapshot(false);

    // A pool corrupted after the snapshot was taken is still whole in the snapshot.
    Lines clean = cmd("[gpmem] chkpools l p");
    // The snapshot has to be taken before the count is changed; the other way round it would hold
    // the damage as well.
    snapshot(true, true);
    g_limited->poolfreelist.lcount = 5;
    EXPECT_EQ(cmd("[gpmem] chkpools l p"), clean);
    snapshot(false);
    // With the snapshot switched off the same command reads live memory and must notice the wrong
    // count.
    EXPECT_NE(cmd("[gpmem] chkpools l p"), clean);
    g_limited->poolfreelist.lcount = 2;
    expect_all_returned();
}

}  // namespace
