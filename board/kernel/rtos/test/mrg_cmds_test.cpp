// The "mrg" and "nobj" sets against a booted board, and against a snapshot.
#include <algorithm>

#include "kcmdtest.h"
#include "rko/mrg.h"
#include "rko/nobj.h"

// Declared by hand with C linkage so that the names match at link time; sets() calls both.
extern "C" UINT32 mrg_cmds(void);
extern "C" UINT32 nobj_cmds(void);

namespace {

using kcmdtest::baddr;
using kcmdtest::fmt;
using kcmdtest::Lines;

// Filled in by the owner task and read by the tests; of g_obj only the address matters, as the
// object that two names point to.
void *g_region;
UINT32 g_obj;

// Body of the task that owns the test data: a static region of 1000 bytes, then two names of type
// 2 (listed as MEMORY) and one of type 3 (listed as POOL). The expected rows below depend on these
// sizes, names and types.
void owner(void)
{
    g_region = rko_memory_create(1000, MEM_TYPE_GENERAL, RGD_FLAG_STATIC, "TABLES");
    nobj_create(2, g_region, "alpha");
    nobj_create(3, &g_obj, "beta");
    nobj_create(2, &g_obj, "gamma");
    kfx::serve();
}

// Adds the two command sets and the owner task to the console fixture, so the commands have a
// region and names with known contents to show.
class RegionSets : public kcmdtest::ConsoleTest {
protected:
    void sets() override
    {
        mrg_cmds();
        nobj_cmds();
    }
    void board() override { kfx::spawn("owner", owner, 12); }
};

// A command line and its complete expected output, one string per line.
struct Case {
    std::string line;
    Lines want;
};

TEST_F(RegionSets, Regions)
{
    // Null would mean that the owner task has not run or that its region was refused; nothing
    // below makes sense then.
    ASSERT_NE(g_region, nullptr);
    // d is a pointer usable in the test, while the commands take and print board addresses; baddr
    // converts from one to the other.
    RGD *d = mrg_rgd(g_region);
    ASSERT_NE(d, nullptr);
    UINT32 da = baddr(d), oa = baddr(kfx::task("owner"));
    const std::string list_head = " Owner     Name     Start       End     Size(hex)  Size(dec) Type      Flags";
    const std::string list_rule = " =====     ====     =====       ===     =========  ========= ====      =====";
    // Whole outputs are compared. Values that depend on the layout are read from the live
    // descriptor, whereas rgduser is written out as 0x3E8, the 1000 bytes the owner asked for. The
    // bad arguments each have their own message.
    const Case cases[] = {
        {"[mrg] rgd", {"ERROR: Expecting: rgd <RGD address>"}},
        {"[mrg] rgd x", {"Expecting address of RGD."}},
        {"[mrg] rgdwalk 0x7FFFFFF0", {"Unable to load memory from address 0x7FFFFFF0"}},
        {fmt("[mrg] rgd 0x%08X", da),
         {fmt("----- Memory Region Descriptor: 0x%08X [!rgd] -----", da),
          fmt("rgdflink   : 0x%08X", d->rgdflink), fmt("rgdblink   : 0x%08X", d->rgdblink),
          fmt("rgdtcbflink: 0x%08X", d->rgdtcbflink), fmt("rgdtcbblink: 0x%08X", d->rgdtcbblink),
          fmt("rgdowner   : 0x%08X", oa), "rgdname    : TABLES",
          fmt("rgdstart   : 0x%08X", baddr(g_region)), fmt("rgdsize    : 0x%08X", d->rgdsize),
          "rgduser    : 0x000003E8", fmt("rgddiag    : 0x%08X", d->rgddiag), "rgdendid   : <rgd"}},
        {"tmem nosuch", {"task [nosuch] does not exist."}},
        {"tmem owner snoop",
         {"", "SNOOP   MEMORY (for owner):", list_head, list_rule, "",
          "SNOOP   MEMORY (for owner): Total of 0 bytes currently allocated [0 regions]"}},
        {"[mrg] allmem bogus", {"ERROR: Expecting memory type of general|snoop|i2o"}},
        {"pmem * x", {"Unknown memory flag option [x]. Expecting static|dynamic"}},
        {"pmem snoop static",
         {"  Name   Size(hex)  Percent of total bytes allocated",
          "  ====   =========  ======= == ===== ===== ========="}},
        {"[mrg] full", {"No memory full condition has occurred."}},
        {"[mrg] allmem i2o",
         {"", "I2O     MEMORY:", list_head, list_rule, "",
          "I2O     MEMORY: Total of 0 bytes currently allocated [0 regions]"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;

    // The task's own regions: its stack (made for it) and the table region.
    Lines out = cmd("tmem owner general");
    // Guards the indexing below, from the front and from the end.
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out[0], "");
    EXPECT_EQ(out[1], "GENERAL MEMORY (for owner):");
    // The last row sits third from the end, ahead of a blank line and the total. The table region
    // was created after the stack, so it comes last. The End column is inclusive: 1000 bytes end
    // at start + 999.
    EXPECT_EQ(out.end()[-3], fmt("owner    TABLES   0x%08X 0x%08X 0x000003E8      1000 GENERAL   STATIC",
                                 baddr(g_region), baddr(g_region) + 999));
    // Only the first 37 characters are compared, because the total that follows includes the
    // task's stack.
    EXPECT_EQ(out.back().substr(0, 37), "GENERAL MEMORY (for owner): Total of ");

    // A descriptor list walked from the table region's descriptor to the end of its list.
    out = cmd(fmt("[mrg] rgdwalk 0x%08X", da));
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0], "");
    EXPECT_EQ(out[1], fmt("----- Memory Region Descriptor: 0x%08X [!rgd] -----", da));
    EXPECT_EQ(out[2], fmt("Start   : 0x%08X  Size    : 0x%08X", baddr(g_region), d->rgdsize));
    // Each descriptor shown takes six lines including the leading blank one, so a complete walk
    // gives a multiple of six.
    EXPECT_EQ(out.size() % 6, 0u);

    // The last descriptor of a list: one descriptor shown.
    UINT32 tail = rkoctx.rkomrg->rgdspec[MEM_TYPE_GENERAL].aloclist.tail;
    // The list holds board addresses, so tail goes into the command as it is, and plat_ram_ptr
    // turns it back into a pointer for the check below.
    out = cmd(fmt("[mrg] rgdwalk 0x%08X", tail));
    ASSERT_EQ(out.size(), 6u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[1], fmt("----- Memory Region Descriptor: 0x%08X [!rgd] -----", tail));
    // A forward link of 0 ends the list, which is why the walk stops after this one descriptor.
    EXPECT_EQ(out[4], fmt("Flink   : 0x%08X  Blink   : 0x%08X", 0u,
                          static_cast<RGD *>(plat_ram_ptr(tail))->rgdblink));

    // Four blocks of four lines, each followed by a blank line, then the summed block alone.
    out = cmd("avail");
    // Four types at five lines each make 20, and the summed block adds four.
    ASSERT_EQ(out.size(), 24u) << ::testing::PrintToString(out);
    UINT32 total = 0;
    for (UINT32 t = 0; t < MEM_NUM_TYPES; t++) {
        total += rkoctx.rkomrg->rgdspec[t].bytes_total;
        EXPECT_EQ(out[5 * t + 4], "") << t;
    }
    const RGDSPEC &s = rkoctx.rkomrg->rgdspec[MEM_TYPE_I2O];
    EXPECT_EQ(out[10], fmt("I2O     MEMORY: %10u bytes (  0 percent) allocated", s.bytes_total - s.bytes_avail));
    EXPECT_EQ(out[20].substr(0, 16), "TOTAL   MEMORY: ");
    // The shift by 20 turns bytes into whole megabytes, rounding down.
    EXPECT_EQ(out[23], fmt("                %10u bytes total (%u Meg)", total, total >> 20));

    out = cmd("[mrg] info");
    EXPECT_EQ(out[0], fmt("----- Memory Region Control: 0x%08X [!mrg] -----", baddr(rkoctx.rkomrg)));

    out = cmd("pmem general static");
    ASSERT_GE(out.size(), 3u);
    // Other owners may have rows too, so any line that begins with the owner's name and a hex size
    // will do.
    bool owner_row = false;
    for (const std::string &l : out)
        owner_row |= l.rfind("owner    0x", 0) == 0;
    EXPECT_TRUE(owner_row) << ::testing::PrintToString(out);
}

TEST_F(RegionSets, NamedObjects)
{
    const std::string head = "Type     Object     Name", rule = "====     ======     ====";
    // "POOL" is accepted although the usage message spells it in lower case, and a type without
    // names gives a message instead of an empty table.
    const Case cases[] = {
        {"[nobj] names POOL", {head, rule, fmt("POOL     0x%08X beta", baddr(&g_obj)), ""}},
        {"[nobj] names mutex", {"No [MUTEX   ] named objects are currently defined."}},
        {"[nobj] names bogus", {"ERROR: Expecting object type of res|vsock|mem|pool"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;
    // The kernel's own objects are listed too; the names are in byte order within a type.
    Lines mem = cmd("[nobj] names mem");
    // Heading, rule, alpha, gamma and the closing blank line are the least that can appear.
    ASSERT_GE(mem.size(), 5u);
    EXPECT_EQ(mem[0], head);
    EXPECT_EQ(mem[1], rule);
    // Gives the index of a line, or mem.size() if it is absent. The two comparisons below
    // therefore prove both that the names are present and that they are in order.
    auto at = [&](const std::string &l) { return std::find(mem.begin(), mem.end(), l) - mem.begin(); };
    auto alpha = at(fmt("MEMORY   0x%08X alpha", baddr(g_region)));
    auto gamma = at(fmt("MEMORY   0x%08X gamma", baddr(&g_obj)));
    EXPECT_LT(alpha, gamma);
    EXPECT_LT(gamma, (long)mem.size());
    EXPECT_EQ(mem.back(), "");
    Lines all = cmd("[nobj] names");
    // The four extra lines are the POOL table: heading, rule, beta and a blank. Types without
    // names add nothing to the full listing.
    EXPECT_EQ(all.size(), mem.size() + 4) << ::testing::PrintToString(all);
}

TEST_F(RegionSets, SnapshotReadsTheSame)
{
    RGD *d = mrg_rgd(g_region);
    const std::string lines[] = {"[mrg] info", "avail", "[mrg] allmem", "tmem owner",
                                 "pmem", fmt("[mrg] rgdwalk 0x%08X", baddr(d)), "[nobj] names",
                                 "[mrg] full"};
    // Each command runs live and then at once against the snapshot, and the mode is switched back
    // before the next live run. The outputs contain board addresses, so the snapshot must present
    // the same addresses, not just the same values.
    for (const std::string &l : lines) {
        Lines live = cmd(l);
        snapshot(true);
        Lines snap = cmd(l);
        snapshot(false);
        EXPECT_EQ(snap, live) << l;
    }
    expect_all_returned();
}

}  // namespace
