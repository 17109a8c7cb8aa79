// The "mrg" console set: the region manager, the allocated regions per memory type and owner,
// and raw region descriptors. Read-only through the console's accessors (live or snapshot).
// Descriptor lists are walked at most kMaxWalk steps, so a corrupted (looping) list ends.
#include <string.h>

#include "rko/fmt.h"
#include "rko/kcmd.h"
#include "rko/mrg.h"
#include "rko/task.h"

using kcmd::addr;
using kcmd::Mem;

namespace {

constexpr UINT32 kMaxWalk = 65536;
// Sizes the table on mrg_pmem's stack. The message printed when it overflows spells out 128, so
// change both together.
constexpr UINT32 kMaxOwners = 128;

// Type 0 is a real value, so the closing entry is told apart by its null name. "filler" can be
// matched although the text listing the choices leaves it out.
const CMD_VALUEMAP mrg_memory_types[] = {
    {0xFFFFFFFFu, "general|snoop|i2o"}, {0, "general"}, {1, "snoop"}, {2, "i2o"}, {3, "filler"},
    {0, nullptr},
};
// Names are padded to seven characters to keep the columns of the listings aligned.
const CMD_VALUEMAP mrg_rgd_name[] = {
    {0xFFFFFFFFu, "[0x%03X]"}, {0, "GENERAL"}, {1, "SNOOP  "}, {2, "I2O    "}, {3, "FILLER "},
    {0, nullptr},
};
// Shown for regions with owner 0. region_list copies it into a buffer of TCB_NAME_LEN bytes, so it
// must fit there with its terminator.
const char mrg_no_owner[] = "*KERNEL";

// Holds its own copy of a type's name, so the text stays valid whatever later name lookups do.
struct TypeName {
    char s[16];
    explicit TypeName(UINT32 t)
    {
        // strncpy leaves no terminator when the name fills the space, hence the explicit one.
        strncpy(s, cmdValueName(t, mrg_rgd_name), sizeof s - 1);
        s[sizeof s - 1] = '\0';
    }
};

// Divides the whole first so that part * 100 cannot overflow. The price is rounding: a whole below
// 100 gives 0, and 199 of 199 gives 199, because 199 / 100 is 1. Callers for which this matters
// must limit the result, as mrg_pmem does.
UINT32 percent(UINT32 part, UINT32 whole) { return whole / 100 ? part / (whole / 100) : 0; }

// The two lower lines are indented by 17 columns, which fits labels of 13 characters; pad a new
// label to that width.
void show_rgd_queue(const char *label, const GPLQ32 &q)
{
    cmdPrintf("  %s: HEAD       TAIL       COUNT  PEAK   TOTAL", label);
    cmdPrintf("                 ========== ========== ====== ====== ==========");
    cmdPrintf("                 0x%08X 0x%08X %6u %6u %10u", q.head, q.tail, q.lcount, q.lpeak,
              q.ltotal);
}

// Prints a control block for both "info" and "full". `m` is the readable block, while `where` is
// its board address and serves just the heading.
void show_manager(const RKOMRG *m, UINT32 where)
{
    kcmd::Id id(m->mrgid);
    cmdPrintf("----- Memory Region Control: 0x%08X [%s] -----", where, id.s);
    cmdPrintf("Total Memory Range: 0x%08X - 0x%08X", m->low_addr, m->high_addr);
    cmdPrintf("%s", "");
    // An empty range is skipped, since its last address, start + length - 1, would fall below its
    // start.
    if (m->before.raw_len) {
        cmdPrintf("   Not Used (before): 0x%08X - 0x%08X", m->before.raw_addr,
                  m->before.raw_addr + m->before.raw_len - 1);
        cmdPrintf("                      (%u [0x%08X] bytes)", m->before.raw_len,
                  m->before.raw_len);
    }
    if (m->after.raw_len) {
        cmdPrintf("   Not Used (after) : 0x%08X - 0x%08X", m->after.raw_addr,
                  m->after.raw_addr + m->after.raw_len - 1);
        cmdPrintf("                      (%u [0x%08X] bytes)", m->after.raw_len,
                  m->after.raw_len);
    }
    for (UINT32 t = 0; t < MEM_NUM_TYPES; t++) {
        const RGDSPEC &s = m->rgdspec[t];
        // Counts descriptors as well as user bytes, because the manager subtracts each region's
        // full covered size from bytes_avail.
        UINT32 used = s.bytes_total - s.bytes_avail;
        TypeName tn(t);
        cmdBanner('=');
        cmdPrintf("%s MEMORY:", tn.s);
        cmdBanner('-');
        cmdPrintf("  Memory Range : 0x%08X - 0x%08X", s.low_addr, s.high_addr);
        cmdPrintf("  Current Usage: %u of %u bytes [%u percent] in use", used, s.bytes_total,
                  percent(used, s.bytes_total));
        show_rgd_queue("RGDs alloced ", s.aloclist);
        show_rgd_queue("RGDs free    ", s.dalolist);
    }
    // Appears for the live block; the saved one was copied before its pointer was set, so "full"
    // does not print this line.
    if (m->first_full)
        cmdPrintf("Memory full condition has occurred!");
}

RKOMRG *mrg_addr(void) { return kcmd::part(&RKOCTX::rkomrg); }

void mrg_info(void *)
{
    RKOMRG *where = mrg_addr();
    Mem<RKOMRG> m(where);
    if (!m) {
        cmdPrintf("Unable to access memory region control context!");
        return;
    }
    show_manager(m.get(), addr(where));
}

// Shows the block saved by mrg_full at the first failed allocation. The list heads printed are
// from that moment, though the descriptors they point to may have changed since.
void mrg_full_cmd(void *)
{
    Mem<RKOMRG> m(mrg_addr());
    if (!m) {
        cmdPrintf("Unable to access memory region control context!");
        return;
    }
    // The pointer is taken out before the release, as m must not be read afterwards.
    RKOMRG *saved = m->first_full;
    m.release();
    if (!saved) {
        cmdPrintf("No memory full condition has occurred.");
        return;
    }
    Mem<RKOMRG> f(saved);
    if (!f) {
        cmdPrintf("Unable to access saved full-memory region context!");
        return;
    }
    show_manager(f.get(), addr(saved));
}

// Static and dynamic are shares of the allocated bytes, not of the total. With total 1000, avail
// 600 and stat 100, it shows 40 percent allocated, split 25 static and 75 dynamic, and 60 percent
// free.
void avail_block(const char *label, UINT32 total, UINT32 avail, UINT32 stat)
{
    // Relies on avail not exceeding total and, further down, on stat not exceeding the allocated
    // bytes; otherwise the unsigned differences wrap to huge numbers.
    UINT32 alloc = total - avail;
    cmdPrintf("%s MEMORY: %10u bytes (%3u percent) allocated", label, alloc, percent(alloc, total));
    cmdPrintf("                                 (%3u percent static, %3u percent dynamic)",
              percent(stat, alloc), percent(alloc - stat, alloc));
    cmdPrintf("                %10u bytes (%3u percent) free", avail, percent(avail, total));
    cmdPrintf("                %10u bytes total (%u Meg)", total, total >> 20);
}

void mrg_avail(void *)
{
    Mem<RKOMRG> m(mrg_addr());
    if (!m) {
        cmdPrintf("Unable to access memory region control context!");
        return;
    }
    // The types' ranges do not overlap within the 32-bit board address space, so these sums fit in
    // 32 bits.
    UINT32 total = 0, avail = 0, stat = 0;
    for (UINT32 t = 0; t < MEM_NUM_TYPES; t++) {
        const RGDSPEC &s = m->rgdspec[t];
        TypeName tn(t);
        avail_block(tn.s, s.bytes_total, s.bytes_avail, s.bytes_static);
        cmdPrintf("%s", "");  // between the blocks; the summed block ends the output
        total += s.bytes_total;
        avail += s.bytes_avail;
        stat += s.bytes_static;
    }
    avail_block("TOTAL  ", total, avail, stat);
}

/* Memory types a command names (all when `tok` is NULL or "*"); false after the match error. */
bool pick_types(const CMD_TOKEN *tok, bool star_ok, UINT32 *first, UINT32 *last)
{
    *first = 0;
    *last = MEM_NUM_TYPES - 1;
    // The full range was stored above, so returning here selects all types. Where star_ok is
    // false, "*" goes on to the name match like any other word.
    if (!tok || (star_ok && strcmp(tok->name, "*") == 0))
        return true;
    UINT32 v = 0;
    if (cmdMatchName("memory type", tok->name, mrg_memory_types, &v) != 0)
        return false;
    *first = *last = v;
    return true;
}

/* The regions of one type (of one owner when `owner` is not 0); false when a list broke off. */
bool region_list(const RKOMRG *m, UINT32 type, UINT32 owner, const char *owner_name)
{
    // The callers loop over types and stop at the first false, so a damaged list ends the whole
    // command after its message.
    const RGDSPEC &s = m->rgdspec[type];
    TypeName tn(type);
    static const char heading[] =
        " Owner     Name     Start       End     Size(hex)  Size(dec) Type      Flags";
    cmdPrintf("%s", "");
    if (owner_name)
        cmdPrintf("%s MEMORY (for %s):", tn.s, owner_name);
    else
        cmdPrintf("%s MEMORY:", tn.s);
    cmdPrintf("%s", heading);
    kcmd::rule(heading);
    UINT32 bytes = 0, regions = 0;
    // The list is linked by board addresses, so each descriptor has to be loaded through the
    // console's accessor before its link can be read.
    UINT32 next = s.aloclist.head;
    for (UINT32 n = 0; next && n < kMaxWalk; n++) {
        Mem<RGD> r(kcmd::ptr(next));
        if (!r) {
            cmdPrintf("Unable to load memory from address 0x%08X", next);
            return false;
        }
        // Regions of other owners are passed over without a message, but their links are still
        // followed.
        if (!owner || r->rgdowner == owner) {
            char oname[TCB_NAME_LEN];
            if (r->rgdowner) {
                // The owner field is the board address of a task block. If that cannot be loaded
                // the descriptor is taken as corrupt and the listing ends.
                Mem<TCB> o(kcmd::ptr(r->rgdowner));
                if (!o) {
                    cmdPrintf("Allocated memory region [0x%08X] with corrupt owner!", next);
                    return false;
                }
                // The name field may be filled to its last byte, so the copy gets its own
                // terminator before it is printed.
                memcpy(oname, o->taskname, sizeof oname);
                oname[TCB_NAME_LEN - 1] = '\0';
            } else {
                strcpy(oname, mrg_no_owner);
            }
            char rname[sizeof r->rgdname];
            memcpy(rname, r->rgdname, sizeof rname);
            rname[sizeof rname - 1] = '\0';
            char flags[12];
            // Just the exact static flag has a name; any other combination is printed as eight hex
            // digits, which fit the buffer with room for the terminator.
            if (r->rgdflags == 0)
                flags[0] = '\0';
            else if (r->rgdflags == RGD_FLAG_STATIC)
                strcpy(flags, "STATIC");
            else
                rko_snformat(flags, sizeof flags, "%08X", r->rgdflags);
            // End and size follow rgduser, the caller's part: start 0x02001040 with 0x100 bytes
            // ends at 0x0200113F. The descriptor and rounding are left out, so the sum comes out
            // lower than the usage shown by "info" and "avail".
            cmdPrintf("%-8s %-8s 0x%08X 0x%08X 0x%08X %9u %s   %s", oname, rname, r->rgdstart,
                      r->rgdstart + r->rgduser - 1, r->rgduser, r->rgduser, tn.s, flags);
            bytes += r->rgduser;
            regions++;
        }
        next = r->rgdflink;
    }
    // Also reached when the walk stops at kMaxWalk; the totals then cover just the regions visited
    // so far.
    cmdPrintf("%s", "");
    if (owner_name)
        cmdPrintf("%s MEMORY (for %s): Total of %u bytes currently allocated [%u regions]", tn.s,
                  owner_name, bytes, regions);
    else
        cmdPrintf("%s MEMORY: Total of %u bytes currently allocated [%u regions]", tn.s, bytes,
                  regions);
    return true;
}

void mrg_allmem(void *cmd)
{
    // The type is checked before the control block is loaded, so a mistyped name costs no memory
    // access. "*" is not accepted here; leaving the argument out selects all types.
    UINT32 first, last;
    if (!pick_types(kcmd::param(cmd, 1), false, &first, &last))
        return;
    Mem<RKOMRG> m(mrg_addr());
    if (!m) {
        cmdPrintf("Unable to access memory region control context!");
        return;
    }
    for (UINT32 t = first; t <= last; t++)
        if (!region_list(m.get(), t, 0, nullptr))
            return;
}

void mrg_tmem(void *cmd)
{
    // Works in two steps: find the task's block by name in the task queue, then list the regions
    // whose owner is that block's address.
    CMD_TOKEN *name = kcmd::param(cmd, 1);
    UINT32 first, last;
    if (!name || !pick_types(kcmd::param(cmd, 2), false, &first, &last))
        return;
    Mem<RKOTASK> tc(kcmd::part(&RKOCTX::rkotask));
    if (!tc) {
        cmdPrintf("ERROR: could not get RKOTASK memory area");
        return;
    }
    // Just the head of the queue is needed, so it is copied out and the task control block is
    // released before the walk.
    RKO_TCB *next = static_cast<RKO_TCB *>(tc->tcb_queue.head);
    tc.release();
    if (!next) {
        cmdPrintf("No tasks defined!");
        return;
    }
    UINT32 owner = 0;
    // The step limit ends the walk on a looping queue, and a match ends it early, so the first
    // task with the name is used.
    for (UINT32 n = 0; next && n < RKO_MAX_TASKS && !owner; n++) {
        Mem<RKO_TCB> t(next);
        // An unreadable block ends the search, and the command then reports the task as not
        // existing.
        if (!t)
            break;
        // The terminators take part in the comparison, so the match is on the full name and
        // respects case: "net" does not find "net1".
        if (strncmp(t->tcbuser.taskname, name->name, TCB_NAME_LEN) == 0)
            owner = addr(next);
        next = t->tcbflink;
    }
    if (!owner) {
        cmdPrintf("task [%s] does not exist.", name->name);
        return;
    }
    Mem<RKOMRG> m(mrg_addr());
    if (!m) {
        cmdPrintf("Unable to access memory region control context!");
        return;
    }
    for (UINT32 t = first; t <= last; t++)
        if (!region_list(m.get(), t, owner, name->name))
            return;
}

// One row of the mrg_pmem table: a task block's board address and the user bytes found for it so
// far.
struct OwnerShare {
    UINT32 owner;
    UINT32 bytes;
};

void mrg_pmem(void *cmd)
{
    UINT32 first, last;
    if (!pick_types(kcmd::param(cmd, 1), true, &first, &last))
        return;
    int filter = -1;  // -1 all, 1 static only, 0 dynamic only
    if (CMD_TOKEN *f = kcmd::param(cmd, 2)) {
        // The first letter decides, so "s" works as well as "static".
        if (f->name[0] == 's')
            filter = 1;
        else if (f->name[0] == 'd')
            filter = 0;
        else {
            cmdPrintf("Unknown memory flag option [%s]. Expecting static|dynamic", f->name);
            return;
        }
    }
    Mem<RKOMRG> m(mrg_addr());
    if (!m) {
        cmdPrintf("Unable to access memory region control context!");
        return;
    }
    // Rows are added in the order owners are first met on the lists, and the output keeps that
    // order.
    OwnerShare owners[kMaxOwners];
    UINT32 nowners = 0, whole = 0;
    for (UINT32 t = first; t <= last; t++) {
        const RGDSPEC &s = m->rgdspec[t];
        UINT32 alloc = s.bytes_total - s.bytes_avail;
        // The whole comes from the manager's counters, which include descriptors and ownerless
        // regions. The rows below add up rgduser of owned regions, so their percentages can sum to
        // less than 100.
        whole += filter == 1 ? s.bytes_static : filter == 0 ? alloc - s.bytes_static : alloc;
        UINT32 next = s.aloclist.head;
        for (UINT32 n = 0; next && n < kMaxWalk; n++) {
            Mem<RGD> r(kcmd::ptr(next));
            if (!r) {
                cmdPrintf("Unable to load memory from address 0x%08X", next);
                return;
            }
            // Read before the filter, since the `continue` below would otherwise stay on the same
            // region.
            next = r->rgdflink;
            bool is_static = r->rgdflags == RGD_FLAG_STATIC;
            // Ownerless regions have no row. A region with flags other than exactly static matches
            // neither filter and appears just in the unfiltered view.
            if (!r->rgdowner || (filter == 1 && !is_static) || (filter == 0 && r->rgdflags != 0))
                continue;
            UINT32 i = 0;
            // Owners are found by a linear search, which is enough for a table of at most
            // kMaxOwners rows.
            while (i < nowners && owners[i].owner != r->rgdowner)
                i++;
            if (i == nowners) {
                // Gives up without printing rows, because a table missing some owners would look
                // complete.
                if (nowners == kMaxOwners) {
                    cmdPrintf("Sorry, command not supported when more than 128 tasks!");
                    return;
                }
                owners[nowners++] = OwnerShare{r->rgdowner, 0};
            }
            owners[i].bytes += r->rgduser;
        }
    }
    // The totals are already in local variables, so the control block can go before the output
    // starts.
    m.release();
    static const char heading[] = "  Name   Size(hex)  Percent of total bytes allocated";
    cmdPrintf("%s", heading);
    kcmd::rule(heading);
    for (UINT32 i = 0; i < nowners; i++) {
        // An owner that cannot be loaded keeps its row under "?", since its bytes are still part
        // of the whole; region_list stops in the same case.
        char oname[TCB_NAME_LEN] = "?";
        Mem<TCB> o(kcmd::ptr(owners[i].owner));
        if (o) {
            memcpy(oname, o->taskname, sizeof oname);
            oname[TCB_NAME_LEN - 1] = '\0';
        }
        // With 5000 of 20000 bytes, 20000 / 100 is 200 and 5000 / 200 gives 25 percent. The limit
        // below catches the values over 100 that this rounding can produce for a small whole.
        UINT32 pct = percent(owners[i].bytes, whole);
        if (pct > 100)
            pct = 100;
        // One mark stands for two percent, so 25 percent draws 12 and the longest bar has 50.
        kcmd::Bar bar(pct / 2, '=');
        cmdPrintf("%-9s0x%08X %3u %s", oname, owners[i].bytes, pct, bar.s);
    }
}

// Prints its own error, so callers simply return on false. It checks that the argument is a
// number, not that a descriptor lies there.
bool rgd_address(void *cmd, UINT32 *a)
{
    CMD_TOKEN *t = kcmd::param(cmd, 1);
    if (!kcmd::is_number(t)) {
        cmdPrintf("Expecting address of RGD.");
        return false;
    }
    *a = t->value;
    return true;
}

// Shows the memory at the address in descriptor form whether or not it is one. Both id fields are
// printed so the reader can judge: a descriptor absorbed by a merge has its first id cleared.
void mrg_rgd_cmd(void *cmd)
{
    UINT32 a;
    if (!rgd_address(cmd, &a))
        return;
    Mem<RGD> r(kcmd::ptr(a));
    if (!r) {
        cmdPrintf("Unable to load memory from address 0x%08X", a);
        return;
    }
    kcmd::Id id(r->rgdid), end(r->rgdendid);
    char rname[sizeof r->rgdname];
    memcpy(rname, r->rgdname, sizeof rname);
    rname[sizeof rname - 1] = '\0';
    cmdPrintf("----- Memory Region Descriptor: 0x%08X [%s] -----", a, id.s);
    cmdPrintf("rgdflink   : 0x%08X", r->rgdflink);
    cmdPrintf("rgdblink   : 0x%08X", r->rgdblink);
    cmdPrintf("rgdtcbflink: 0x%08X", r->rgdtcbflink);
    cmdPrintf("rgdtcbblink: 0x%08X", r->rgdtcbblink);
    cmdPrintf("rgdowner   : 0x%08X", r->rgdowner);
    cmdPrintf("rgdname    : %s", rname);
    cmdPrintf("rgdstart   : 0x%08X", r->rgdstart);
    cmdPrintf("rgdsize    : 0x%08X", r->rgdsize);
    cmdPrintf("rgduser    : 0x%08X", r->rgduser);
    cmdPrintf("rgddiag    : 0x%08X", r->rgddiag);
    cmdPrintf("rgdendid   : %s", end.s);
}

// Follows rgdflink from the given descriptor, so starting in the middle of a list shows the rest
// of it, not what comes before. Free and allocated lists use the same link field, so either can be
// walked. Address 0 prints nothing.
void mrg_rgdwalk(void *cmd)
{
    UINT32 a;
    if (!rgd_address(cmd, &a))
        return;
    for (UINT32 n = 0; a && n < kMaxWalk; n++) {
        Mem<RGD> r(kcmd::ptr(a));
        if (!r) {
            cmdPrintf("Unable to load memory from address 0x%08X", a);
            return;
        }
        kcmd::Id id(r->rgdid);
        cmdPrintf("%s", "");
        cmdPrintf("----- Memory Region Descriptor: 0x%08X [%s] -----", a, id.s);
        cmdPrintf("Start   : 0x%08X  Size    : 0x%08X", r->rgdstart, r->rgdsize);
        cmdPrintf("Owner   : 0x%08X  UserSize: 0x%08X", r->rgdowner, r->rgduser);
        cmdPrintf("Flink   : 0x%08X  Blink   : 0x%08X", r->rgdflink, r->rgdblink);
        cmdPrintf("TCBflink: 0x%08X  TCBblink: 0x%08X", r->rgdtcbflink, r->rgdtcbblink);
        // The link is not checked against either id; a bad one shows up as an odd heading or as a
        // failed load.
        a = r->rgdflink;
    }
}

const CMD_DETAILS mrg_help_allmem = {{
    "Owner  - name of task owning the memory region",
    "Start  - starting memory address of region",
    "End    - address of last byte in memory region",
    "Size   - total number of bytes in region",
    "TYPE   - memory type",
    nullptr,
}};
const CMD_DETAILS mrg_help_tmem = {{
    "Owner  - name of task ($kernel if no task specified)",
    "Start  - starting memory address of region",
    "End    - address of last byte in memory region",
    "Size   - total number of bytes in region",
    "Type   - memory type",
    nullptr,
}};

// The KW_SET row names the set and the KW_END row closes it, so new commands go between them. The
// 1 after the kind stands on the rows whose first argument is shown as required, in angle
// brackets.
CMD_KEYWORD mrg_cmd_set[] = {
    {"mrg", nullptr, KW_SET, 0, 0, nullptr, "Memory Region Commands", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, mrg_info, "Show top-level region information.", nullptr},
    {"avail", nullptr, KW_CON, 0, 0, mrg_avail,
     "Show total amount of memory in use and available.", nullptr},
    {"allmem", "[general|snoop|i2o]", KW_CMD, 0, 0, mrg_allmem,
     "Show all assigned memory regions.", &mrg_help_allmem},
    {"tmem", "<task name> [general|snoop|i2o]", KW_CON, 1, 0, mrg_tmem,
     "Show memory regions assigned to the specified task.", &mrg_help_tmem},
    {"pmem", "[general|snoop|i2o|*] [static|dynamic]", KW_CON, 0, 0, mrg_pmem,
     "Show the percentage of memory assigned to each task.", nullptr},
    {"full", nullptr, KW_CMD, 0, 0, mrg_full_cmd,
     "Show control info at time of first full indication.", nullptr},
    {"rgd", "<RGD address>", KW_CMD, 1, 0, mrg_rgd_cmd,
     "Display a memory area as a memory region descriptor (RGD).", nullptr},
    {"rgdwalk", "<RGD address>", KW_CMD, 1, 0, mrg_rgdwalk,
     "Walks an RGD list and displays each region descriptor (RGD).", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" UINT32 mrg_cmds(void)
{
    // Nothing to join without the console's registry (a kernel started without the console).
    if (cmd_registry() == nullptr)
        return 0;
    // The table has static storage, so it remains valid after this function returns.
    cmdAddSet(mrg_cmd_set);
    return 0;
}
