// The "gpmem" console set: memory use per task and type, the pools with their counters and
// depletion tables, raw pool structures, and consistency walks over lists and memory chains.
// Every read goes through the console's accessors, so the set works on a snapshot too; every walk
// is bounded, and a block that cannot be read is reported, never followed.
#include <stddef.h>
#include <string.h>

#include "rko/fmt.h"
#include "rko/gpmem.h"
#include "rko/kcmd.h"
#include "rko/qzspec.h"
#include "rko/task.h"
#include "rko/trap.h"

using kcmd::addr;
using kcmd::Mem;

extern "C" void memory_info_trap(TRAP_PKT *pkt);

namespace {

constexpr UINT32 kMaxWalk = 1u << 20;   // bound of every walk without a limit of its own
// The pool chain is followed without comparing it to its count, so this bound is what ends a chain
// whose links loop.
constexpr UINT32 kMaxPools = 4096;      // pools looked at per task

// The shorter names are padded to the seven characters of GENERAL, which keeps the columns printed
// by gpmem_mem aligned. The null name ends the map.
const CMD_VALUEMAP gpmem_type_name[] = {
    {0xFFFFFFFFu, "[0x%03X]"}, {0, "GENERAL"}, {1, "SNOOP  "}, {2, "I2O    "}, {3, "FILLER "},
    {0, nullptr},
};

const char kNoRko[] = "no RKO context available!";
const char kNoTaskCtx[] = "Unable to access task control context!";

// Each object holds its own copy of the name. strncpy writes no terminator when the text fills the
// space it is given, so the last byte is set separately.
struct TypeName {
    char s[16];
    explicit TypeName(UINT32 t)
    {
        strncpy(s, cmdValueName(t, gpmem_type_name), sizeof s - 1);
        s[sizeof s - 1] = '\0';
    }
};

// Divides the whole by 100 first, so part * 100 is not formed and cannot overflow: 50,000,000 of
// 200,000,000 is 50,000,000 / 2,000,000 = 25. A whole below 100 answers 0, which also avoids a
// division by zero.
UINT32 percent(UINT32 part, UINT32 whole) { return whole / 100 ? part / (whole / 100) : 0; }

// Names come from memory that may be damaged, so the last byte is forced to a terminator. n bytes
// are read whatever the name's length, so n must not exceed the source field.
void copy_name(char *out, const char *in, size_t n)
{
    memcpy(out, in, n);
    out[n - 1] = '\0';
}

/* ---- the list check --------------------------------------------------------------------- */

/* A list as the check sees it: native lists (GPLQ of pointers) or the 32-bit lists kept inside
 * board memory (GPLQ32 of board addresses). Elements are handles: the pointer value of a native
 * list, the board address of a 32-bit one; 0 ends a list. */
struct ListView {
    // Copies of the list's ends and count. The check works from these and does not read the list
    // descriptor again.
    uintptr_t head, tail;
    UINT32 count;
    bool wide;   // links are pointers (GPLQLINKS), else board addresses (GPLQLINKS32)

    UINT32 link_bytes() const { return wide ? sizeof(GPLQLINKS) : sizeof(GPLQLINKS32); }
    // A native handle is already the pointer, while a board address has to be translated by the
    // console first.
    const void *where(uintptr_t h) const
    {
        return wide ? reinterpret_cast<const void *>(h) : kcmd::ptr((UINT32)h);
    }
    // Gives the 32-bit form used in messages, so both kinds of list print alike.
    UINT32 shown(uintptr_t h) const
    {
        return wide ? addr(reinterpret_cast<const void *>(h)) : (UINT32)h;
    }
    // The links are copied with memcpy because off may come from the operator and need not suit
    // the alignment of the link type. Both forms widen to uintptr_t, so walk can compare handles
    // without knowing the kind of list.
    void links(const UINT8 *elem, UINT32 off, uintptr_t *flink, uintptr_t *blink) const
    {
        if (wide) {
            GPLQLINKS l;
            memcpy(&l, elem + off, sizeof l);
            *flink = reinterpret_cast<uintptr_t>(l.flink);
            *blink = reinterpret_cast<uintptr_t>(l.blink);
        } else {
            GPLQLINKS32 l;
            memcpy(&l, elem + off, sizeof l);
            *flink = l.flink;
            *blink = l.blink;
        }
    }
};

// id and alt_id are the two values accepted in an element's first word; a list with a single valid
// id passes it twice. limit does more than bound the walk: it also decides whether a short walk
// counts as an error.
struct CheckArgs {
    UINT32 list_addr;   // for messages
    UINT32 off;
    UINT32 id, alt_id;  // 0: no id check
    bool verbose;
    UINT32 limit;       // 0: none
};

/* One direction of the walk; answers the errors found. Without a limit of the operator's the
 * walk ends after the list's count plus one elements: a list that long is corrupted (its links
 * loop), and the length check reports it. */
UINT32 walk(const ListView &q, const CheckArgs &a, bool forward)
{
    const char *dir = forward ? "FWD WALK" : "BKW WALK";
    UINT32 errors = 0, walked = 0;
    bool limited = false;
    uintptr_t prev = 0;
    uintptr_t e = forward ? q.head : q.tail;
    // Each element is loaded from its start to just past its links, so the id check and the link
    // check share one copy.
    UINT32 len = a.off + q.link_bytes();
    // With a count of 5 the bound is 6: a sound list ends by itself after 5 elements, a looped one
    // stops at 6 and fails the length test. Comparing with kMaxWalk first also keeps a damaged,
    // huge count from setting the bound.
    UINT32 max = a.limit ? a.limit : q.count < kMaxWalk ? q.count + 1 : kMaxWalk;
    while (e) {
        if (walked >= max) {
            // Records that the operator's limit ended the walk and not the list, so the elements
            // left over are no error. A list that ends before the limit is still compared with its
            // count.
            limited = a.limit != 0;
            break;
        }
        Mem<UINT8> m(q.where(e), len);
        UINT32 ea = q.shown(e);
        // The links of an unreadable element are unknown, so the walk cannot go on. It returns
        // without the length test, which would only report the same cause a second time.
        if (!m) {
            cmdPrintf("%s [0x%08X]:0x%08X unable to load element", dir, a.list_addr, ea);
            errors++;
            return errors;
        }
        walked++;
        // The backward walk numbers from the count downwards, so an element has the same number in
        // both directions: with a count of 5, the tail is #5 either way.
        if (a.verbose)
            cmdPrintf("[0x%08X]:0x%08X checking elem #%u", a.list_addr, ea,
                      forward ? walked : q.count - walked + 1);
        uintptr_t fl, bl;
        q.links(m.get(), a.off, &fl, &bl);
        // A self link does not end the walk. In the direction of travel it makes the same element
        // come up again until the bound, so one such link can raise several errors and a wrong
        // length.
        if (fl == e) {
            cmdPrintf("%s [0x%08X]:0x%08X flink to self", dir, a.list_addr, ea);
            errors++;
        }
        if (bl == e) {
            cmdPrintf("%s [0x%08X]:0x%08X blink to self", dir, a.list_addr, ea);
            errors++;
        }
        if (a.id) {
            UINT32 first;
            memcpy(&first, m.get(), sizeof first);
            if (first != a.id && first != a.alt_id) {
                if (forward)
                    cmdPrintf("%s [0x%08X]:0x%08X ID of 0x%08X, not 0x%08X (0x%08X)", dir,
                              a.list_addr, ea, first, a.id, a.alt_id);
                else
                    cmdPrintf("%s [0x%08X]:0x%08X ID of 0x%08X when expecting 0x%08X (0x%08X)",
                              dir, a.list_addr, ea, first, a.id, a.alt_id);
                errors++;
            }
        }
        // The link against the direction of travel must name the element just left. In a list of A
        // and B, the forward walk expects the blink of B to be A, and the backward walk expects
        // the flink of A to be B. The first element visited is exempt, as nothing came before it.
        uintptr_t back = forward ? bl : fl;
        if (walked > 1 && back != prev) {
            cmdPrintf("%s [0x%08X]:0x%08X %s of 0x%08X (should be 0x%08X)", dir, a.list_addr, ea,
                      forward ? "blink" : "flink", q.shown(back), q.shown(prev));
            errors++;
        }
        prev = e;
        e = forward ? fl : bl;
    }
    if (!limited && walked != q.count) {
        cmdPrintf("%s [0x%08X]:!!!!!!!!! walk of %u elements but %u elements on list", dir,
                  a.list_addr, walked, q.count);
        errors++;
    }
    return errors;
}

// Tests the ends against the count, then walks both ways, because a broken blink chain can leave
// the flink chain intact and the other way round. The sum counts findings, not bad elements: one
// wrong link may be reported by both walks.
UINT32 list_check(const ListView &q, const CheckArgs &a)
{
    UINT32 errors = 0;
    if (q.count) {
        if (!q.head) {
            cmdPrintf("LIST ERR [0x%08X]:!!!!!!!!! NULL head when count = %u", a.list_addr, q.count);
            errors++;
        }
        if (!q.tail) {
            cmdPrintf("LIST ERR [0x%08X]:!!!!!!!!! NULL tail when count = %u", a.list_addr, q.count);
            errors++;
        }
    } else {
        if (q.head) {
            cmdPrintf("LIST ERR [0x%08X]:!!!!!!!!! head of 0x%08X when count = 0", a.list_addr,
                      q.shown(q.head));
            errors++;
        }
        if (q.tail) {
            cmdPrintf("LIST ERR [0x%08X]:!!!!!!!!! tail of 0x%08X when count = 0", a.list_addr,
                      q.shown(q.tail));
            errors++;
        }
    }
    errors += walk(q, a, true);
    errors += walk(q, a, false);
    return errors;
}

ListView view32(const GPLQ32 &q) { return ListView{q.head, q.tail, q.lcount, false}; }

/* ---- finding pools ------------------------------------------------------------------------ */

/* Calls f(pool address, pool copy, owner task copy) for every pool of every task (of `only` when
 * not NULL); stops when f answers false. Answers false when the task context is missing. */
template <class F>
bool each_pool(const void *only, F f)
{
    Mem<RKOTASK> tc(kcmd::part(&RKOCTX::rkotask));
    if (!tc) {
        cmdPrintf("%s", kNoTaskCtx);
        return false;
    }
    RKO_TCB *next = static_cast<RKO_TCB *>(tc->tcb_queue.head);
    // Only the head of the queue is needed, so this copy is given back before the copies of tasks
    // and pools are taken.
    tc.release();
    for (UINT32 n = 0; next && n < RKO_MAX_TASKS; n++) {
        Mem<RKO_TCB> t(next);
        if (!t)
            break;
        RKO_TCB *here = next;
        // Read before the filters below, so a task that is skipped still leads on to the following
        // one.
        next = t->tcbflink;
        if ((only && only != here) || t->tcblib.libpmgmt.lcount == 0)
            continue;
        POOL *p = static_cast<POOL *>(t->tcblib.libpmgmt.head);
        for (UINT32 k = 0; p && k < kMaxPools; k++) {
            Mem<POOL> pool(p);
            // The way to the next pool is lost with an unreadable one, so this task's chain ends
            // here, but the next task is still visited. An unreadable task ends the whole walk for
            // the same reason.
            if (!pool) {
                cmdPrintf("unable to locate !poo at address 0x%08X", addr(p));
                break;
            }
            // The copies go out of scope after the call, so f must not keep pointers to them. A
            // false from f ends the walk over the remaining tasks too, yet the answer is still
            // true; a caller that searches has to note the match itself.
            if (!f(p, pool.get(), t.get()))
                return true;
            p = pool->poolflink;
        }
    }
    return true;
}

bool have_rko(void)
{
    kcmd::Ctx c;
    if (!c) {
        cmdPrintf("%s", kNoRko);
        return false;
    }
    return true;
}

/* ---- pool listings ------------------------------------------------------------------------ */

struct PoolRow {
    // Borrowed from the caller and valid only as long as its copy of the pool; name and id are
    // copies held in the row.
    const POOL *pool;
    UINT32 key;
    char name[32];
    char id[5];
};

PoolRow pool_row(const void *where, const POOL *p)
{
    PoolRow r;
    r.pool = p;
    r.key = addr(where);
    copy_name(r.name, p->poolname, sizeof r.name);
    for (int i = 0; i < 4; i++) {
        // Takes the id from the high byte down: 0x21746362 gives '!', 't', 'c', 'b'. Bytes outside
        // 0x20 to 0x7D become '_', so a damaged id puts no control characters on the console.
        UINT8 b = (UINT8)(p->poolid >> (24 - 8 * i));
        r.id[i] = b >= 0x20 && b <= 0x7D ? (char)b : '_';
    }
    r.id[4] = '\0';
    return r;
}

bool limited(const POOL *p) { return (p->poolflag & POOL_FLAG_LIMITED) != 0; }

// Draws 50 columns of 2 percent each, where the current use hides the peak beneath it. With 200
// buffers, 60 in use and a peak of 120, the values are 30 and 60 percent: '*' runs to column 15,
// '+' to column 30, and dots fill the rest. A buffer count of 0 is taken as 1 to avoid dividing by
// zero, and both values are capped at 100.
void usage_bar(const POOL *p, char out[51])
{
    UINT32 lim = p->poolbufcnt ? p->poolbufcnt : 1;
    UINT32 cur = (UINT32)p->poolcuralloc * 100u / lim;
    UINT32 peak = (UINT32)p->poolmaxalloc * 100u / lim;
    INT16 cp = (INT16)(cur > 100 ? 100 : cur);
    INT16 pp = (INT16)(peak > 100 ? 100 : peak);
    for (int i = 0; i < 50; i++)
        out[i] = i <= cp / 2 ? '*' : i <= pp / 2 ? '+' : '.';
    out[50] = '\0';
}

void usage_heading(void)
{
    static const char h[] =
        "Pool Name {Owner}     Usage: * = current, + = peak, (! if ever depleted)  Limit";
    cmdPrintf("%s", h);
    kcmd::rule(h);
    cmdPrintf("                      0...10...20...30...40...50...60...70...80...90...100");
}

void usage_row(const PoolRow &r)
{
    char bar[51];
    usage_bar(r.pool, bar);
    // A limited pool has a single region, so a peak equal to poolbufcnt means that its last buffer
    // was once handed out. A statistics reset lowers the peak and can remove the mark.
    cmdPrintf("%-21s|%s%c|%5u", r.name, bar,
              r.pool->poolmaxalloc == r.pool->poolbufcnt ? '!' : ' ', r.pool->poolbufcnt);
}

void pools_heading(void)
{
    static const char h[] = "Pool Name {Owner}               Free  State Curr  Max   Total      Failed";
    cmdPrintf("%s", h);
    kcmd::rule(h);
}

void pools_row(const PoolRow &r)
{
    const POOL *p = r.pool;
    // An unlimited pool has no depletion state to count through, so a fixed word takes that
    // column.
    if (limited(p))
        cmdPrintf("%-31s|%5u|%5u|%5u|%5u|%10u|%10u", r.name, p->poolfreelist.lcount, p->poolstate,
                  p->poolcuralloc, p->poolmaxalloc, p->pooltotalloc, p->poolnumfails);
    else
        cmdPrintf("%-31s|%5u|UNLMT|%5u|%5u|%10u|%10u", r.name, p->poolfreelist.lcount,
                  p->poolcuralloc, p->poolmaxalloc, p->pooltotalloc, p->poolnumfails);
}

void pools_full(const PoolRow &r)
{
    const POOL *p = r.pool;
    cmdPrintf("[%s] POOL %s Statistics", r.id, r.name);
    cmdBanner('=');
    cmdPrintf("   regions allocated: %u", p->poolprglist.lcount);
    cmdPrintf("        free buffers: %u", p->poolfreelist.lcount);
    if (limited(p)) {
        // 'N' shows that a state message is queued or that its callback has not finished, since
        // mem_intr clears the mark only after the callback.
        cmdPrintf("[%c] depletion state: %u", p->poolmsgpkt.msgflags & MEMMSG_PENDING ? 'N' : '-',
                  p->poolstate);
        cmdPrintf(" currently allocated: %u", p->poolcuralloc);
        cmdPrintf("   maximum allocated: %u", p->poolmaxalloc);
        cmdPrintf("   total allocations: %u", p->pooltotalloc);
        cmdPrintf("  failed allocations: %u", p->poolnumfails);
    }
    cmdPrintf("Usage Summary:");
    usage_heading();
    if (limited(p))
        usage_row(r);
}

void usage_full(const PoolRow &r)
{
    // A percentage needs a fixed total. An unlimited pool can grow, so its poolbufcnt is no upper
    // bound and the bar would have no meaning.
    if (!limited(r.pool)) {
        cmdPrintf("POOL %s is not a limited pool", r.name);
        return;
    }
    cmdPrintf("[%s] POOL %s Usage", r.id, r.name);
    cmdBanner('=');
    cmdPrintf("Usage Summary:");
    usage_heading();
    usage_row(r);
}

void cfg_heading(void)
{
    static const char h[] = "Pool Name {Owner}               Pool Key   Region Sz  Block Sz   Per Rgn ";
    cmdPrintf("                                                                 Blocks");
    cmdPrintf("%s", h);
    kcmd::rule(h);
}

// A pool with no listed region gets the size its parameters would lead to: 32 buffers of 160 bytes
// make 5120 plus PRG_HDR_SIZE. Otherwise the size stored in the head region is used. On false that
// region could not be read, and *size is not set.
bool region_size(const POOL *p, UINT32 *size)
{
    if (!p->poolprglist.head) {
        *size = p->poolbufcnt * p->poolpbksize + PRG_HDR_SIZE;
        return true;
    }
    Mem<PRG> prg(kcmd::ptr(p->poolprglist.head));
    if (!prg)
        return false;
    *size = prg->prgsize;
    return true;
}

void cfg_row(const PoolRow &r)
{
    UINT32 size;
    if (!region_size(r.pool, &size)) {
        cmdPrintf("ERROR: could not get memory for pool [0x%08X] head PRG [0x%08X]", r.key,
                  r.pool->poolprglist.head);
        return;
    }
    cmdPrintf("%-31s|0x%08X|%10u|%10u|%7u", r.name, r.key, size, r.pool->poolpbksize,
              r.pool->poolbufcnt);
}

void cfg_full(const PoolRow &r)
{
    const POOL *p = r.pool;
    UINT32 size;
    if (!region_size(p, &size)) {
        cmdPrintf("ERROR: could not get memory for pool [0x%08X] head PRG [0x%08X]", r.key,
                  p->poolprglist.head);
        return;
    }
    cmdPrintf("[%s] POOL %s Configuration", r.id, r.name);
    cmdBanner('=');
    cmdPrintf("        region size: %u", size);
    cmdPrintf("         block size: %u", p->poolpbksize);
    cmdPrintf("  blocks per region: %u", p->poolbufcnt);
    // The owner line is optional: if the task's block cannot be read it is left out, and the rest
    // of the configuration still prints.
    if (p->pooltcb) {
        Mem<TCB> o(p->pooltcb);
        if (o) {
            char name[TCB_NAME_LEN];
            copy_name(name, o->taskname, sizeof name);
            cmdPrintf("              owner: %s", name);
        }
    }
    // Only limited pools use the table. In one created without thresholds each entry is
    // 0xFFFFFFFF, so the rows show 4294967295.
    if (limited(p)) {
        cmdPrintf("Limited Pool Depletion State Table");
        cmdBanner('=');
        cmdPrintf("     Free  Alloc");
        cmdPrintf("     ===== =====");
        for (UINT32 s = 0; s < POOL_STATES; s++)
            cmdPrintf("[%2u] %5u %5u", s, p->pooltable.event[s].free, p->pooltable.event[s].alloc);
    }
}

// Describes one listing command as data, so that pool_listing can do the searching for several.
// heading and row serve lists of pools, full serves the single pool named by its key, and
// limited_only leaves out the rows of pools that can grow.
struct Listing {
    void (*heading)(void);
    void (*row)(const PoolRow &);
    void (*full)(const PoolRow &);
    bool limited_only;
};

const Listing kPools = {pools_heading, pools_row, pools_full, false};
const Listing kUsage = {usage_heading, usage_row, usage_full, true};
const Listing kCfg = {cfg_heading, cfg_row, cfg_full, false};

// The first parameter selects the mode. Nothing, or the number 0, lists the pools of the tasks
// found; another number is a pool key whose pool is shown in full; anything else is taken as a
// task name.
void pool_listing(void *cmd, const Listing &l)
{
    if (!have_rko())
        return;
    CMD_TOKEN *t = kcmd::param(cmd, 1);
    const void *only = nullptr;
    if (t && t->type != CMD_TOK_NUMBER) {
        Mem<RKOTASK> tc(kcmd::part(&RKOCTX::rkotask));
        if (!tc) {
            cmdPrintf("%s", kNoTaskCtx);
            return;
        }
        RKO_TCB *next = static_cast<RKO_TCB *>(tc->tcb_queue.head);
        tc.release();
        // Only as many characters as were typed are compared, so a prefix is enough and the first
        // match in queue order wins: "IO" would select a task IOMGR that stands before one called
        // IO. gpmem_mem, in contrast, wants the exact name.
        size_t n = strlen(t->name);
        for (UINT32 k = 0; next && k < RKO_MAX_TASKS && !only; k++) {
            Mem<RKO_TCB> tcb(next);
            if (!tcb)
                break;
            if (strncmp(tcb->tcbuser.taskname, t->name, n) == 0)
                only = next;
            next = tcb->tcbflink;
        }
        if (!only) {
            cmdPrintf("Task %s does not exist", t->name);
            return;
        }
    } else if (t && t->value != 0) {
        // each_pool answers true both after a match and after a fruitless walk, so found is needed
        // to tell them apart. When it answers false it has already printed the reason.
        bool found = false;
        if (!each_pool(nullptr, [&](const void *where, const POOL *p, const RKO_TCB *) {
                if (addr(where) != t->value)
                    return true;
                found = true;
                l.full(pool_row(where, p));
                return false;
            }))
            return;
        if (!found)
            cmdPrintf("Pool Key 0x%08X is not currently defined", t->value);
        return;
    }
    bool any = false;
    if (!each_pool(only, [&](const void *where, const POOL *p, const RKO_TCB *) {
            // The heading waits for the first pool, so an empty result prints only the message at
            // the end. any is also set by pools that limited_only leaves out.
            if (!any)
                l.heading();
            any = true;
            if (!l.limited_only || limited(p))
                l.row(pool_row(where, p));
            return true;
        }))
        return;
    if (!any)
        cmdPrintf("No pools currently defined (of name specified)");
}

void gpmem_pools(void *cmd) { pool_listing(cmd, kPools); }
void gpmem_usage(void *cmd) { pool_listing(cmd, kUsage); }
void gpmem_cfg(void *cmd) { pool_listing(cmd, kCfg); }

/* ---- raw structures ----------------------------------------------------------------------- */

void field(UINT32 base, size_t off, const char *desc, const char *name, UINT32 value)
{
    cmdPrintf("0x%04X %-30s %-13s: 0x%08X", (base + (UINT32)off) & 0xFFFF, desc, name, value);
}

void field_q(UINT32 base, size_t off, const char *desc, const char *name, const GPLQ32 &q)
{
    cmdPrintf("0x%04X %-30s %-13s: H:0x%08X T:0x%08X", (base + (UINT32)off) & 0xFFFF, desc, name,
              q.head, q.tail);
    cmdPrintf("       %-30s %-13s  C:%u P:%u T:%u", "", "", q.lcount, q.lpeak, q.ltotal);
}

// expect is the complete message printed for a missing or non-numeric parameter. The value itself
// is not judged here; the caller finds out whether the address can be read.
bool struct_addr(void *cmd, const char *expect, UINT32 *a)
{
    CMD_TOKEN *t = kcmd::param(cmd, 1);
    if (!kcmd::is_number(t)) {
        cmdPrintf("%s", expect);
        return false;
    }
    *a = t->value;
    return true;
}

// Shows the structure whatever its id is and prints that id in the heading, so a damaged or
// released record can be examined too. gpmem_prg and gpmem_pbk work the same way.
void gpmem_pool(void *cmd)
{
    UINT32 a;
    if (!struct_addr(cmd, "Expecting address of POOL", &a))
        return;
    Mem<POOL> p(kcmd::ptr(a));
    if (!p) {
        cmdPrintf("unable to locate !poo at address 0x%08X", a);
        return;
    }
    kcmd::Id id(p->poolid);
    cmdPrintf(limited(p.get()) ? "LIMITED POOL display ( addr = 0x%08X , [%s] )"
                               : "POOL display ( addr = 0x%08X , [%s] )",
              a, id.s);
    char name[POOL_NAME_LEN];
    copy_name(name, p->poolname, sizeof name);
    field(a, offsetof(POOL, poolid), "pool id", "poolid", p->poolid);
    cmdPrintf("0x%04X %-30s %-13s: %s", (a + (UINT32)offsetof(POOL, poolname)) & 0xFFFF,
              "pool name", "poolname", name);
    field(a, offsetof(POOL, poolflink), "next pool of owner", "poolflink", addr(p->poolflink));
    field(a, offsetof(POOL, poolblink), "previous pool of owner", "poolblink", addr(p->poolblink));
    field_q(a, offsetof(POOL, poolprglist), "regions", "poolprglist", p->poolprglist);
    field_q(a, offsetof(POOL, poolfreelist), "free buffers", "poolfreelist", p->poolfreelist);
    field(a, offsetof(POOL, poolpbksize), "buffer stride", "poolpbksize", p->poolpbksize);
    field(a, offsetof(POOL, pooltcb), "owner task", "pooltcb", addr(p->pooltcb));
    field(a, offsetof(POOL, poolflag), "flags", "poolflag", p->poolflag);
    field(a, offsetof(POOL, poolstate), "depletion state", "poolstate", p->poolstate);
    field(a, offsetof(POOL, poolbufcnt), "buffers per region", "poolbufcnt", p->poolbufcnt);
    field(a, offsetof(POOL, poolcuralloc), "currently allocated", "poolcuralloc", p->poolcuralloc);
    field(a, offsetof(POOL, poolmaxalloc), "maximum allocated", "poolmaxalloc", p->poolmaxalloc);
    field(a, offsetof(POOL, pooltotalloc), "total allocations", "pooltotalloc", p->pooltotalloc);
    field(a, offsetof(POOL, poolnumfails), "failed allocations", "poolnumfails", p->poolnumfails);
    field(a, offsetof(POOL, mem_type), "memory type", "mem_type", p->mem_type);
    // pool_create stores a callback only together with a threshold table, and verify_table refuses
    // a table without one. A null callback therefore means that there are no thresholds to show.
    if (limited(p.get()) && p->poolmsgpkt.callback) {
        const MEMMSG &m = p->poolmsgpkt;
        field(a, offsetof(POOL, poolmsgpkt.msgflags), "message flags", "msgflags", m.msgflags);
        field(a, offsetof(POOL, poolmsgpkt.callback), "callback", "callback",
              addr((const void *)m.callback));
        field(a, offsetof(POOL, poolmsgpkt.userkey), "user key", "userkey", addr(m.userkey));
        field(a, offsetof(POOL, poolmsgpkt.state), "depletion state reported", "state", m.state);
        // The two lines below print the low 16 bits of each threshold, which fit the five-digit
        // columns; a value of all ones appears as 65535. cfg_full prints the same table unmasked.
        const POOLEVENT *e = p->pooltable.event;
        cmdPrintf(" free [0:%5u][1:%5u][2:%5u][3:%5u][4:%5u][5:%5u][6:%5u][7:%5u]",
                  e[0].free & 0xFFFF, e[1].free & 0xFFFF, e[2].free & 0xFFFF, e[3].free & 0xFFFF,
                  e[4].free & 0xFFFF, e[5].free & 0xFFFF, e[6].free & 0xFFFF, e[7].free & 0xFFFF);
        cmdPrintf("alloc [0:%5u][1:%5u][2:%5u][3:%5u][4:%5u][5:%5u][6:%5u][7:%5u]",
                  e[0].alloc & 0xFFFF, e[1].alloc & 0xFFFF, e[2].alloc & 0xFFFF,
                  e[3].alloc & 0xFFFF, e[4].alloc & 0xFFFF, e[5].alloc & 0xFFFF,
                  e[6].alloc & 0xFFFF, e[7].alloc & 0xFFFF);
    }
}

void gpmem_prg(void *cmd)
{
    UINT32 a;
    if (!struct_addr(cmd, "expecting buffer address", &a))
        return;
    Mem<PRG> p(kcmd::ptr(a));
    if (!p) {
        cmdPrintf("unable to locate !prg at address 0x%08X", a);
        return;
    }
    kcmd::Id id(p->prgid);
    cmdPrintf("PRG display ( addr = 0x%08X , [%s] )", a, id.s);
    field(a, offsetof(PRG, prgid), "region id", "prgid", p->prgid);
    // Region links are board addresses and print as stored, while a pool's poolflink is a native
    // pointer and goes through addr first.
    field(a, offsetof(PRG, prgflink), "next region of pool", "prgflink", p->prgflink);
    field(a, offsetof(PRG, prgblink), "previous region of pool", "prgblink", p->prgblink);
    field(a, offsetof(PRG, prgsize), "region size", "prgsize", p->prgsize);
    field_q(a, offsetof(PRG, prgpbklist), "allocated buffers", "prgpbklist", p->prgpbklist);
    field(a, offsetof(PRG, prgref), "companion region", "prgref", p->prgref);
    field(a, offsetof(PRG, prgpbkoff), "buffer stride", "prgpbkoff", p->prgpbkoff);
}

void gpmem_pbk(void *cmd)
{
    UINT32 a;
    if (!struct_addr(cmd, "expecting buffer address", &a))
        return;
    Mem<PBK> p(kcmd::ptr(a));
    if (!p) {
        cmdPrintf("unable to locate !pbk at address 0x%08X", a);
        return;
    }
    kcmd::Id id(p->pbkid);
    cmdPrintf("PBK display ( addr = 0x%08X , [%s] )", a, id.s);
    field(a, offsetof(PBK, pbkid), "buffer id", "pbkid", p->pbkid);
    field(a, offsetof(PBK, pbkflink), "next buffer", "pbkflink", p->pbkflink);
    field(a, offsetof(PBK, pbkblink), "previous buffer", "pbkblink", p->pbkblink);
    field(a, offsetof(PBK, pbkprg), "region", "pbkprg", p->pbkprg);
    field(a, offsetof(PBK, pbkpool), "pool", "pbkpool", p->pbkpool);
    // Where a buffer has two headers, this is the address of its partner; given to the same
    // command, it shows the other half of the pair.
    field(a, offsetof(PBK, pbkref), "other header", "pbkref", p->pbkref);
}

/* ---- walks ---------------------------------------------------------------------------------- */

void gpmem_listchk(void *cmd)
{
    CMD_TOKEN *a = kcmd::param(cmd, 1), *o = kcmd::param(cmd, 2);
    CMD_TOKEN *v = kcmd::param(cmd, 3), *m = kcmd::param(cmd, 4);
    if (!kcmd::is_number(a)) {
        cmdPrintf("expecting list address");
        return;
    }
    if (!kcmd::is_number(o)) {
        cmdPrintf("expecting flink/blink offset");
        return;
    }
    bool verbose = false;
    // Parameters go by position, so '-' is the way to stay with the short output and still give a
    // maximum after it.
    if (v) {
        if (v->name[0] == 'v')
            verbose = true;
        else if (v->name[0] != '-') {
            cmdPrintf("expecting v|- (v = verbose mode)");
            return;
        }
    }
    if (m && !kcmd::is_number(m)) {
        cmdPrintf("expecting max number of elements to walk");
        return;
    }
    Mem<GPLQ> q(kcmd::ptr(a->value));
    if (!q) {
        cmdPrintf("unable to locate list at address 0x%08X", a->value);
        return;
    }
    ListView lv{reinterpret_cast<uintptr_t>(q->head), reinterpret_cast<uintptr_t>(q->tail),
                q->lcount, true};
    q.release();
    // The two zeros switch the id check off. A maximum of 0 means the same as none, and the list's
    // own count then bounds the walk.
    CheckArgs ca{a->value, o->value, 0, 0, verbose, m ? m->value : 0};
    UINT32 errors = list_check(lv, ca);
    if (errors)
        cmdPrintf("LIST CORRUPTED (%u errors detected)", errors);
    else
        cmdPrintf("LIST VERIFIED (%u elements checked)", lv.count);
}

// Follows one 32-bit link per element and checks no back links: the next address is the word at
// the element plus the flink offset, and 0 ends the chain. With an offset of 8, the element after
// 0x1000 is named by the word at 0x1008. Unless told otherwise it dumps 256 bytes from the start
// of each element.
void gpmem_memwalk(void *cmd)
{
    CMD_TOKEN *a = kcmd::param(cmd, 1), *o = kcmd::param(cmd, 2);
    CMD_TOKEN *so = kcmd::param(cmd, 3), *sl = kcmd::param(cmd, 4), *mw = kcmd::param(cmd, 5);
    if (!kcmd::is_number(a)) {
        cmdPrintf("expecting address of first memory element");
        return;
    }
    if (!kcmd::is_number(o)) {
        cmdPrintf("expecting flink offset");
        return;
    }
    if (so && !kcmd::is_number(so)) {
        cmdPrintf("expecting offset to show memory (as HEX/ASCII dump)");
        return;
    }
    if (sl && !kcmd::is_number(sl)) {
        cmdPrintf("expecting byte length to show memory (as HEX/ASCII dump)");
        return;
    }
    if (mw && !kcmd::is_number(mw)) {
        cmdPrintf("expecting max number of elements to walk");
        return;
    }
    UINT32 show_off = so ? so->value : 0, show_len = sl ? sl->value : 256;
    UINT32 max = mw && mw->value ? mw->value + 1 : kMaxWalk;
    UINT32 e = a->value;
    for (UINT32 n = 0; e && n < max; n++) {
        cmdPrintf("MEMORY at base address 0x%08X: (offset %u shown)", e, show_off);
        cmdDumpMem(e + show_off, show_len);
        UINT32 at = e + o->value;
        Mem<UINT32> link(kcmd::ptr(at), sizeof(UINT32));
        if (!link) {
            cmdPrintf("ERROR: unable to load forward link at address 0x%08X", at);
            return;
        }
        UINT32 next;
        // Copied bytewise, as the address and offset are typed by the operator and their sum need
        // not be aligned.
        memcpy(&next, link.get(), sizeof next);
        // A link to itself would repeat one element until the bound; with the operator's
        // limit the walk shows exactly that many elements, repeats included.
        if (next == e && !(mw && mw->value))
            break;
        e = next;
    }
}

/* ---- pool check --------------------------------------------------------------------------- */

struct PbkCheck {
    bool zero;
    UINT32 wasted;
};

// Prints only the lines that hold a nonzero byte, so an area of zeros gives no output. Lines are
// counted from the start of the range and not from aligned addresses: 40 bytes make lines of 16,
// 16 and 8. The check ends at the first line that cannot be read.
void zero_check(UINT32 pool, UINT32 prg, UINT32 from, UINT32 to)
{
    for (UINT32 line = from; line < to; line += 16) {
        UINT32 n = to - line < 16 ? to - line : 16;
        Mem<UINT8> m(kcmd::ptr(line), n);
        if (!m)
            return;
        bool nonzero = false;
        for (UINT32 i = 0; i < n; i++)
            nonzero |= m.get()[i] != 0;
        if (!nonzero)
            continue;
        // One small string per byte, because the print takes each as text. That lets a short last
        // line show "**" in the places where the range has no byte.
        char hex[16][3];
        for (UINT32 i = 0; i < 16; i++) {
            static const char d[] = "0123456789ABCDEF";
            if (i < n) {
                hex[i][0] = d[m.get()[i] >> 4];
                hex[i][1] = d[m.get()[i] & 15];
            } else {
                hex[i][0] = hex[i][1] = '*';
            }
            hex[i][2] = '\0';
        }
        char label[40];
        rko_snformat(label, sizeof label, "PBK ZERO [0x%08X]:0x%08X", pool, prg);
        cmdPrintf("%s | 0x%04X | 0x%s%s%s%s 0x%s%s%s%s 0x%s%s%s%s 0x%s%s%s%s", label,
                  line & 0xFFFF, hex[0], hex[1], hex[2], hex[3], hex[4], hex[5], hex[6], hex[7],
                  hex[8], hex[9], hex[10], hex[11], hex[12], hex[13], hex[14], hex[15]);
    }
}

// Steps through the headers of the listed regions by stride and compares what their ids say with
// the counts kept by the lists. pool_alloc and pool_release change id and list together, so a
// difference means damage or a change made during the walk. The result is the number of headers
// with id 0 found in a first region.
UINT32 pbk_check(const void *pool_where, bool zero)
{
    UINT32 pa = addr(pool_where);
    Mem<POOL> pool(pool_where);
    if (!pool) {
        cmdPrintf("PBK VRIF [0x%08X]:--------- unable to load POOL", pa);
        return 0;
    }
    UINT32 wasted = 0, free_found = 0;
    UINT32 prg_at = pool->poolprglist.head;
    for (UINT32 r = 0; prg_at && r < kMaxWalk; r++) {
        Mem<PRG> prg(kcmd::ptr(prg_at));
        if (!prg) {
            cmdPrintf("PBK VRIF [0x%08X]:0x%08X unable to load PRG", pa, prg_at);
            return 0;
        }
        bool base = prg->prgid == PRG_FIRST_ID;
        // The first region is scanned up to its end, a grown region for at most 32 headers. Any
        // other id gives a limit of 0, so no header is read behind a region header that is not
        // recognised.
        UINT32 limit = base ? 0xFFFFFFFFu : prg->prgid == PRG_ID ? 32u : 0u;
        UINT32 stride = prg->prgpbkoff, alloc = 0, last_wasted = 0;
        UINT32 end = prg_at + prg->prgsize;
        UINT32 n = 0;
        // A stride of 0 would never advance, so it skips the loop. The end test asks for a whole
        // buffer: a remainder shorter than the stride is not read as a header.
        for (UINT32 h = prg_at + PRG_HDR_SIZE; stride && h + stride <= end && n < limit;
             h += stride, n++) {
            Mem<PBK> pbk(kcmd::ptr(h));
            if (!pbk) {
                cmdPrintf("PBK VRIF [0x%08X]:0x%08X unable to load PBK 0x%08X", pa, prg_at, h);
                break;
            }
            if (pbk->pbkid == PBK_ID)
                alloc++;
            else if (pbk->pbkid == PBK_FREE_ID)
                free_found++;
            else if (base) {
                if (pbk->pbkid == 0) {
                    wasted++;
                    last_wasted = h;
                } else {
                    cmdPrintf("PBK VRIF [0x%08X]:0x%08X PBK 0x%08X with ID 0x%08X (base region)",
                              pa, prg_at, h, pbk->pbkid);
                }
                continue;
            } else {
                cmdPrintf("PBK VRIF [0x%08X]:0x%08X PBK 0x%08X with ID 0x%08X", pa, prg_at, h,
                          pbk->pbkid);
            }
            // build_region stores the pool's and the region's address in each header, and
            // control_of relies on both when the buffer is freed.
            if (pbk->pbkpool != pa)
                cmdPrintf("PBK VRIF [0x%08X]:0x%08X PBK 0x%08X with pbkpoo 0x%08X", pa, prg_at, h,
                          pbk->pbkpool);
            if (pbk->pbkprg != prg_at)
                cmdPrintf("PBK VRIF [0x%08X]:0x%08X PBK 0x%08X with pbkprg 0x%08X", pa, prg_at, h,
                          pbk->pbkprg);
        }
        if (zero) {
            if (base && last_wasted)
                zero_check(pa, prg_at, last_wasted, end);
            else if (prg->prgid == PRG_ID)
                zero_check(pa, prg_at, prg_at + PRG_HDR_SIZE + prg->prgnumpbk * stride, end);
        }
        // Allocated buffers are listed per region, so this count can be compared as soon as the
        // region has been scanned.
        if (alloc != prg->prgpbklist.lcount)
            cmdPrintf("PBK VRIF [0x%08X]:0x%08X %u aloc'd PBKs in PRG (pbk.lcount=%u)", pa, prg_at,
                      alloc, prg->prgpbklist.lcount);
        UINT32 next = prg->prgflink;
        // A region linked to itself would be scanned and counted again until kMaxWalk, so the walk
        // ends here.
        if (next == prg_at)
            break;
        prg_at = next;
    }
    // Free buffers of the different regions share one list, so this comparison has to wait until
    // the last region has been counted.
    if (free_found != pool->poolfreelist.lcount)
        cmdPrintf("PBK VRIF [0x%08X]:0x%08X %u free PBKs found (freelist lcount=%u)", pa, 0u,
                  free_found, pool->poolfreelist.lcount);
    return wasted;
}

// The options are known by their first letter and may come in any order. They build on each other:
// p takes effect only together with l, and z only together with both. Without options the command
// prints just the table of pools.
void gpmem_chkpools(void *cmd)
{
    bool lists = false, pbks = false, zero = false;
    CMDLINE *cl = static_cast<CMDLINE *>(cmd);
    for (UINT32 i = 1; i < cl->tok_cnt; i++) {
        char c = cl->curr[i].name[0];
        if (c == 'l')
            lists = true;
        else if (c == 'p')
            pbks = true;
        else if (c == 'z')
            zero = true;
        else {
            cmdPrintf("expecting [l] = check lists | [p] = check PBKs | [z] = check zeros");
            return;
        }
    }
    if (!have_rko())
        return;
    {
        // The inner block gives this copy back before each_pool takes its own. Testing the context
        // here lets a missing one be reported before the heading is printed.
        Mem<RKOTASK> tc(kcmd::part(&RKOCTX::rkotask));
        if (!tc) {
            cmdPrintf("%s", kNoTaskCtx);
            return;
        }
        if (!tc->tcb_queue.head) {
            cmdPrintf("No tasks currently defined.");
            return;
        }
    }
    static const char h[] = "   POOL    | owner    | aloc PRGs | free PBKs | aloc PBKs | pbksize  ";
    cmdPrintf("%s", h);
    kcmd::rule(h);
    UINT32 pools = 0, wasted = 0;
    bool stop = false;
    each_pool(nullptr, [&](const void *where, const POOL *p, const RKO_TCB *t) {
        UINT32 pa = addr(where);
        // each_pool does not look at ids. With a wrong one the fields below need not belong to a
        // pool, so the report ends, and stop also suppresses the totals.
        if (p->poolid != POOL_ID) {
            cmdPrintf("ERROR: Pool with invalid ID found: 0x%08X", pa);
            stop = true;
            return false;
        }
        pools++;
        char owner[TCB_NAME_LEN];
        copy_name(owner, t->tcbuser.taskname, sizeof owner);
        cmdPrintf("0x%08X | %-8s | %9u | %9u | %9u | %9u", pa, owner, p->poolprglist.lcount,
                  p->poolfreelist.lcount, p->poolcuralloc, p->poolpbksize);
        if (!lists)
            return true;
        // Messages name the list by its own address, the pool's address plus the field's offset. A
        // pool's regions carry either of two ids: PRG_FIRST_ID for the one made with the pool and
        // PRG_ID for those added when it grew.
        CheckArgs prg{pa + (UINT32)offsetof(POOL, poolprglist), PRG_OFF_LINKS, PRG_FIRST_ID, PRG_ID,
                      false, 0};
        if (UINT32 e = list_check(view32(p->poolprglist), prg))
            cmdPrintf("PRG LIST CORRUPTED             (%u errors detected)", e);
        CheckArgs fr{pa + (UINT32)offsetof(POOL, poolfreelist), PBK_OFF_LINKS, PBK_FREE_ID,
                     PBK_FREE_ID, false, 0};
        if (UINT32 e = list_check(view32(p->poolfreelist), fr))
            cmdPrintf("FREE LIST CORRUPTED            (%u errors detected)", e);
        if (pbks)
            wasted += pbk_check(where, zero);
        return true;
    });
    if (stop)
        return;
    if (!pools)
        cmdPrintf("No pools found");
    if (wasted)
        cmdPrintf("TOTAL OF %u WASTED base PBKs [alloc'd but not used]", wasted);
}

/* ---- memory use --------------------------------------------------------------------------- */

struct MemSum {
    // stat is the static share already contained in bytes, so bytes - stat is the dynamic part.
    UINT32 count, bytes, stat;
};

// Without a parameter the table has one row per memory type over the tasks found; "*" gives rows
// per task and type; a name restricts rows and sums to that task. The summary below the table uses
// the same sums in each case.
void gpmem_mem(void *cmd)
{
    CMD_TOKEN *t = kcmd::param(cmd, 1);
    bool by_task = t != nullptr;
    bool all_tasks = t && strcmp(t->name, "*") == 0;
    Mem<RKOMRG> mrg(kcmd::part(&RKOCTX::rkomrg));
    if (!mrg) {
        cmdPrintf("Unable to access memory region control context!");
        return;
    }
    Mem<RKOTASK> tc(kcmd::part(&RKOCTX::rkotask));
    if (!tc) {
        cmdPrintf("%s", kNoTaskCtx);
        return;
    }
    RKO_TCB *next = static_cast<RKO_TCB *>(tc->tcb_queue.head);
    tc.release();
    UINT32 types = hwmemory_gettype();
    // The reported number of types is used as an index into sum, so it must not exceed the array.
    if (types > MEM_NUM_TYPES)
        types = MEM_NUM_TYPES;
    MemSum sum[MEM_NUM_TYPES] = {};
    if (!by_task) {
        cmdPrintf("TOTAL TASK MEMORY USAGE (BY MEMORY TYPE)");
        cmdBanner('=');
        cmdPrintf("        |-- Regions ------------------------------|");
        cmdPrintf("Memory  | Count  Size      = (Dynamic)+  (Static) |");
        cmdPrintf("======= | ====== ========== ========== ========== |");
    } else {
        if (all_tasks)
            cmdPrintf("TOTAL MEMORY USAGE (BY TASK)");
        else
            cmdPrintf("MEMORY USAGE (BY TASK %s)", t->name);
        cmdBanner('=');
        cmdPrintf("         |         |-- Regions ------------------------------|");
        cmdPrintf("Task     | Memory  | Count  Size      = (Dynamic)+  (Static) |");
        cmdPrintf("======== | ======= | ====== ========== ========== ========== |");
    }
    for (UINT32 n = 0; next && n < RKO_MAX_TASKS; n++) {
        Mem<RKO_TCB> tcb(next);
        if (!tcb)
            break;
        next = tcb->tcbflink;
        char name[TCB_NAME_LEN];
        copy_name(name, tcb->tcbuser.taskname, sizeof name);
        // The whole name has to match here. A skipped task adds nothing to sum, so the summary for
        // a named task covers that task alone.
        if (by_task && !all_tasks && strcmp(name, t->name) != 0)
            continue;
        for (UINT32 m = 0; m < MEM_NUM_TYPES; m++) {
            const TCB_LIB_MEM &lm = tcb->tcblib.rgd[m];
            if (by_task) {
                TypeName tn(m);
                cmdPrintf("%-8s | %s | %6u %10u %10u %10u |", name, tn.s, lm.alloc_list.lcount,
                          lm.alloc_bytes, lm.alloc_bytes - lm.alloc_static, lm.alloc_static);
            }
            sum[m].count += lm.alloc_list.lcount;
            sum[m].bytes += lm.alloc_bytes;
            sum[m].stat += lm.alloc_static;
        }
    }
    if (!by_task)
        for (UINT32 m = 0; m < types; m++) {
            TypeName tn(m);
            cmdPrintf("%s | %6u %10u %10u %10u |", tn.s, sum[m].count, sum[m].bytes,
                      sum[m].bytes - sum[m].stat, sum[m].stat);
        }
    cmdPrintf("%s", "");
    for (UINT32 m = 0; m < types; m++) {
        TypeName tn(m);
        const RGDSPEC &s = mrg->rgdspec[m];
        UINT32 total = s.bytes_total, bytes = sum[m].bytes, stat = sum[m].stat;
        if (by_task && !all_tasks) {
            if (bytes)
                cmdPrintf("%10u bytes [%3u percent] of %s memory in use by %s task", bytes,
                          percent(bytes, total), tn.s, t->name);
            if (stat)
                cmdPrintf("%10u bytes [%3u percent] of %s DYNAMIC memory in use by %s task",
                          bytes - stat, percent(bytes - stat, total), tn.s, t->name);
            // With one task selected the sums leave out the other tasks, so comparing them with
            // the type's total would say nothing; the kernel's share is worked out only for the
            // full sums.
            continue;
        }
        if (bytes)
            cmdPrintf("%10u bytes [%3u percent] of %s memory in use by all tasks", bytes,
                      percent(bytes, total), tn.s);
        if (stat)
            cmdPrintf("%10u bytes [%3u percent] of %s DYNAMIC memory in use by all tasks",
                      bytes - stat, percent(bytes - stat, total), tn.s);
        // The order of the tests keeps the unsigned subtractions from wrapping. With a total of
        // 1000, 600 in use and 300 available, the kernel's share is 1000 - 600 - 300 = 100, or 10
        // percent. With 500 available the remaining 400 are too few, and the second warning
        // appears.
        if (bytes > total) {
            cmdPrintf(">>> WARNING: %u bytes in use when only %u total bytes!", bytes, total);
        } else if (total - bytes < s.bytes_avail) {
            cmdPrintf(">>> WARNING: %u bytes unaccounted for with %u bytes available!",
                      total - bytes, s.bytes_avail);
        } else {
            UINT32 kernel = total - bytes - s.bytes_avail;
            // A share that rounds down to 0 percent is not printed.
            if (percent(kernel, total))
                cmdPrintf("%10u bytes [%3u percent] of %s memory in use by KERNEL", kernel,
                          percent(kernel, total), tn.s);
        }
    }
}

void gpmem_total(void *)
{
    // The handler called below reports on the running kernel and would say nothing about a
    // snapshot, so the command is not carried out on one.
    if (cmdIsSnapshot(1))
        return;
    MEMORY_INFO_PKT p;
    // service and function stay 0, as they only steer the dispatch table, which this call does not
    // pass through. The request is the info type and the pointer to info; the answer comes back in
    // ccode and info.
    memset(&p, 0, sizeof p);
    MEM_INFO info;
    memset(&info, 0, sizeof info);
    info.infotype = 1;
    p.info = &info;
    // The set runs in kernel context (it is registered during start-up): the handler directly.
    memory_info_trap(&p.hdr);
    if (p.hdr.ccode != 0) {
        cmdShowCcode(p.hdr.ccode);
        return;
    }
    cmdPrintf("%u DYNAMIC bytes available out of %u total bytes [%u percent in use]",
              info.bytes_avail, info.bytes_total,
              percent(info.bytes_total - info.bytes_avail, info.bytes_total));
}

// The KW_SET entry names the set and KW_END closes it. The number after the keyword kind equals
// the count of required arguments in the usage text: 1 for pool, 2 for listchk, 0 where the
// arguments are optional. The handlers still test their parameters, because a word may stand where
// a number is needed.
CMD_KEYWORD gpmem_cmd_set[] = {
    {"gpmem", nullptr, KW_SET, 0, 0, nullptr, "GPLIB Memory Diagnostic Commands", nullptr},
    {"mem", "[ <taskname> | * ]", KW_CON, 0, 0, gpmem_mem, "Show memory usage information.",
     nullptr},
    {"pool", "<POOL address>", KW_CMD, 1, 0, gpmem_pool,
     "Display memory area as a !poo (Pooled Memory Descriptor)", nullptr},
    {"prg", "<PRG address>", KW_CMD, 1, 0, gpmem_prg,
     "Display memory area as a !prg (Pooled Memory Region)", nullptr},
    {"pbk", "<PBK address>", KW_CMD, 1, 0, gpmem_pbk,
     "Display memory area as a !pbk (Pooled Memory Block)", nullptr},
    {"listchk", "<address> <flink offset> [v|-] [<max walk>]", KW_CMD, 2, 0, gpmem_listchk,
     "walk a list (verifying list consistency) {[v]erbose}", nullptr},
    {"memwalk", "<address> <flink offset> [<show offset> <show len> <max walk>]", KW_CMD, 2, 0,
     gpmem_memwalk, "walk a memory chain (following flink pointers)", nullptr},
    {"chkpools", "[l] [p] [z]", KW_CMD, 0, 0, gpmem_chkpools,
     "find all GPLIB pools {checks: [l]ists, [P]BKs, [z]ero-fill}", nullptr},
    {"pools", "[ <taskname> | <pool key> ]", KW_CON, 0, 0, gpmem_pools, "Show defined pools",
     nullptr},
    {"usage", "[ <taskname> | <pool key> ]", KW_CON, 0, 0, gpmem_usage,
     "Show limited pool memory usage", nullptr},
    {"cfg", "[ <taskname> | <pool key> ]", KW_CMD, 0, 0, gpmem_cfg,
     "Show pool configuration settings", nullptr},
    {"total", nullptr, KW_CON, 0, 0, gpmem_total,
     "Show total DYNAMIC memory usage (MEM_INFO_TOTAL).", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// Answers 0 with or without a console, so a missing console does not count as a failed step.
extern "C" UINT32 gpmem_cmds(void)
{
    // Nothing to join without the console's registry (a kernel started without the console).
    if (cmd_registry() == nullptr)
        return 0;
    cmdAddSet(gpmem_cmd_set);
    return 0;
}
