// Memory regions: first-fit allocation from address-ordered free lists per memory type, merging
// with both neighbours on release, per-owner accounting, and the boot step.
#include "rko/mrg.h"

#include <stdio.h>
#include <string.h>

#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/rkoctx.h"

namespace {

// The control block holds list heads and counters, while the links sit inside the descriptors in
// board memory. Its mrgid is set by mrg_init once the range is accepted; until then region_create
// and region_at refuse to work.
RKOMRG g_mrg;
RKOMRG g_first_full;      // snapshot of the first "memory full"
UINT32 g_last_alloc_tcb;  // board address of the last owner a region was made for

// The board's map, for a 512 MiB board; scaled down when less RAM is managed.
const MRG_MEMMAP kBoardMap[] = {
    {MEMMAP_UNMANAGED, 0x2000000},
    {MEM_TYPE_SNOOP, 0xE000000},
    {MEM_TYPE_GENERAL, 0},
};
const UINT32 kBoardRam = 0x20000000u;

// Rounds up to a multiple of RGD_ALIGN, which must be a power of two for the mask to work: with
// 32, 33 becomes 64. Values close to 2^32 would wrap, so region_create tests the size before
// calling this.
inline UINT32 round32(UINT32 v) { return (v + (RGD_ALIGN - 1)) & ~(RGD_ALIGN - 1); }

// Board address 0 stands for "no region" and ends the lists, so it becomes a null pointer.
RGD *rgd_ptr(UINT32 a)
{
    return a != 0 ? static_cast<RGD *>(plat_ram_ptr(a)) : nullptr;
}

UINT32 rgd_addr(const RGD *d)
{
    return plat_ram_addr(d);
}

// Falls back to the low 32 bits of the raw pointer when it has no board address, so a bad argument
// still shows up in the log.
UINT32 show(const void *p)  // an address for a log line
{
    UINT32 a = plat_ram_addr(p);
    return a != 0 ? a : (UINT32)(uintptr_t)p;
}

RKO_TCB *running_task()
{
    return task_current();
}

void hold_caller()
{
    if (running_task() != nullptr)
        task_hold(nullptr);
}

// Finds a task's accounting slot for one memory type. Owner 0 has none, so regions made with no
// running task are counted per type but not per task.
TCB_LIB_MEM *owner_mem(UINT32 owner, UINT32 type)
{
    if (owner == 0 || type >= MEM_NUM_TYPES)
        return nullptr;
    TCB_LIB *lib = task_tcb_lib(static_cast<TCB *>(plat_ram_ptr(owner)));
    return lib != nullptr ? &lib->rgd[type] : nullptr;
}

// Reads rgdtype, rgduser and rgdflags, so these must be final before the call; owner_remove later
// subtracts the same values.
void owner_add(RGD *d, UINT32 owner)
{
    d->rgdowner = owner;
    TCB_LIB_MEM *m = owner_mem(owner, d->rgdtype);
    if (m == nullptr)
        return;
    bqp_ins_tail(&m->alloc_list, d, RGD_OFF_TCBLINKS);
    m->alloc_bytes += d->rgduser;
    if (d->rgdflags & RGD_FLAG_STATIC)
        m->alloc_static += d->rgduser;
}

// Must run while rgduser and rgdflags still hold what owner_add counted; clearing them first would
// leave the task's totals too high.
void owner_remove(RGD *d)
{
    TCB_LIB_MEM *m = owner_mem(d->rgdowner, d->rgdtype);
    if (m != nullptr) {
        bqp_del_elem(&m->alloc_list, d, RGD_OFF_TCBLINKS);
        m->alloc_bytes -= d->rgduser;
        if (d->rgdflags & RGD_FLAG_STATIC)
            m->alloc_static -= d->rgduser;
    }
    d->rgdowner = 0;
    d->rgdtcbflink = d->rgdtcbblink = 0;
}

// Builds a free descriptor at `at`. `size` includes the descriptor itself, and rgduser stays 0,
// which is how allocated() tells a free region. The links stay 0 until the caller puts it in a
// list.
void write_free_rgd(UINT32 at, UINT32 size, UINT32 type)
{
    RGD *d = static_cast<RGD *>(plat_ram_ptr(at));  // always a descriptor's own address
    memset(d, 0, sizeof *d);
    d->rgdid = RGD_ID;
    d->rgdstart = at + RGD_SIZE;
    d->rgdsize = size;
    d->rgdtype = type;
    d->rgdendid = RGD_ENDID;
}

// Invariant of an allocated region: the rounded user size plus the descriptor equals rgdsize. With
// an alignment of 32, a 100-byte request covers 128 + 64 = 192 bytes. A mismatch means one of the
// two fields was overwritten.
bool size_ok(const RGD *d)
{
    return round32(d->rgduser) + RGD_SIZE == d->rgdsize;
}

void log_size(const char *fn, const RGD *d)
{
    rko_log_exc(fn, "RGD [0x%08X] inconsistant Size allocation detected", rgd_addr(d));
    rko_log_exc(fn, "    sizecheck %u != rgdsize %u", round32(d->rgduser) + RGD_SIZE, d->rgdsize);
}

// A live descriptor (allocated or free) for the region starting at `start`, or NULL.
RGD *region_at(UINT32 start)
{
    // The descriptor lies directly below the region, so its bytes must be inside board memory
    // before they are read.
    if (g_mrg.mrgid != RKOMRG_ID || start < RGD_SIZE || !plat_ram_contains(start - RGD_SIZE, RGD_SIZE))
        return nullptr;
    RGD *d = rgd_ptr(start - RGD_SIZE);
    // Both ids and rgdstart must agree, which turns away pointers into the middle of a region.
    // merge_free clears rgdid in absorbed descriptors, so their old addresses fail here too.
    if (d->rgdid != RGD_ID || d->rgdendid != RGD_ENDID || d->rgdstart != start ||
        d->rgdtype >= MEM_NUM_TYPES)
        return nullptr;
    const RGDSPEC *s = &g_mrg.rgdspec[d->rgdtype];
    UINT32 at = start - RGD_SIZE;
    // The size is compared with the room left below the type's upper bound, so at + rgdsize is not
    // computed from a possibly damaged field.
    if (at < s->low_addr || d->rgdsize > s->high_addr - at || d->rgdsize < RGD_SIZE + RGD_ALIGN)
        return nullptr;
    return d;
}

// A nonzero rgduser alone could be leftover data, so the descriptor must also be linked in its
// type's allocated list.
bool allocated(const RGD *d)
{
    return d->rgduser != 0 &&
           bq_linked(&g_mrg.rgdspec[d->rgdtype].aloclist, rgd_addr(d), RGD_OFF_LINKS);
}

// Address checks shared by destroy and change of owner; 0 with *out set, or a status.
UINT32 check_region(const char *fn, void *mem, RGD **out)
{
    UINT32 a = plat_ram_addr(mem);
    if (mem == nullptr || (uintptr_t)mem < RGD_SIZE) {
        rko_log_exc(fn, "Invalid memory address [0x%08X]", (UINT32)(uintptr_t)mem);
        return SCCMRG_INVALID_ARG;
    }
    RGD *d = a != 0 ? region_at(a) : nullptr;
    if (d == nullptr) {
        rko_log_exc(fn, "Address [0x%08X] not start of region", show(mem));
        return SCCMRG_INVALID_ARG;
    }
    if (!allocated(d)) {  // a free region: releasing it again would corrupt the free list
        rko_log_exc(fn, "memory region not currently allocated [0x%08X]", a);
        return SCCMRG_NOT_ALLOCED;
    }
    *out = d;
    return 0;
}

// Frees d into its type's address-ordered free list, merging with free neighbours.
void merge_free(RGDSPEC *s, RGD *d)
{
    // Walks to the gap where d belongs: prev is the last free region below it and next the first
    // one above, with 0 meaning there is none.
    UINT32 at = rgd_addr(d);
    UINT32 prev = 0, next = s->dalolist.head;
    while (next != 0 && next < at) {
        prev = next;
        next = bq_next(next, RGD_OFF_LINKS);
    }
    RGD *p = rgd_ptr(prev);
    RGD *n = rgd_ptr(next);
    // Decided before any size changes, because merging alters the fields this test reads.
    bool touches_next = n != nullptr && at + d->rgdsize == next;
    // When the region below ends exactly at d, it grows in place and d never enters the list. For
    // example, 0x1000 with size 0x100, d at 0x1100 with size 0x80 and next at 0x1180 with size
    // 0x200 become one region at 0x1000 of size 0x380.
    if (p != nullptr && prev + p->rgdsize == at) {
        p->rgdsize += d->rgdsize;
        d->rgdid = 0;
        if (touches_next) {
            p->rgdsize += n->rgdsize;
            bq_del_elem(&s->dalolist, next, RGD_OFF_LINKS);
            n->rgdid = 0;
        }
        return;
    }
    // d is inserted before next is removed, because next marks the position that keeps the list in
    // address order.
    bq_ins_before(&s->dalolist, at, next, RGD_OFF_LINKS);
    if (touches_next) {
        d->rgdsize += n->rgdsize;
        bq_del_elem(&s->dalolist, next, RGD_OFF_LINKS);
        n->rgdid = 0;
    }
}

// Takes the lowest free region that is large enough, uses its lower part and leaves the rest free.
// Shared by the system call and mrg_create; *out is null on each failure.
UINT32 region_create(UINT32 alloc_bytes, UINT32 type, UINT32 flags, const char *name, void **out)
{
    static const char fn[] = "memory_create_trap";
    *out = nullptr;
    if (alloc_bytes == 0 || type >= MEM_NUM_TYPES || g_mrg.mrgid != RKOMRG_ID)
        return SCCMRG_INVALID_ARG;
    RGDSPEC *s = &g_mrg.rgdspec[type];
    // Sizes that cannot fit in 32 bits cannot fit in board memory either.
    UINT32 take = alloc_bytes > 0xFFFFFFFFu - RGD_SIZE - RGD_ALIGN ? 0xFFFFFFFFu
                                                                   : round32(alloc_bytes) + RGD_SIZE;
    // rgdsize counts the descriptor, and so does take, so the two compare directly.
    UINT32 at = s->dalolist.head;
    while (at != 0 && rgd_ptr(at)->rgdsize < take)
        at = bq_next(at, RGD_OFF_LINKS);
    if (at == 0 || take == 0xFFFFFFFFu) {
        mrg_full(type);
        return SCCMRG_MEM_FULL;
    }
    RGD *d = rgd_ptr(at);
    // A remainder below RGD_MIN_SPLIT is not split off. The caller then gets the whole region, and
    // rgduser rises to match so that size_ok holds: a 256-byte region used whole for take = 192
    // records 256 - 64 = 192 user bytes.
    if (d->rgdsize - take < RGD_MIN_SPLIT) {
        bq_del_elem(&s->dalolist, at, RGD_OFF_LINKS);
        d->rgduser = d->rgdsize - RGD_SIZE;
    } else {
        // The remainder is linked in front of `at` before `at` is unlinked, so it inherits that
        // place and the list stays in address order without another search.
        write_free_rgd(at + take, d->rgdsize - take, type);
        bq_ins_before(&s->dalolist, at + take, at, RGD_OFF_LINKS);
        bq_del_elem(&s->dalolist, at, RGD_OFF_LINKS);
        d->rgdsize = take;
        d->rgduser = alloc_bytes;
    }
    UINT32 start = at + RGD_SIZE;
    memset(d->rgdname, 0, sizeof d->rgdname);
    // An unnamed region is called after its start address: 0x02001040 gives "x2001040". The name
    // was zeroed above, so a short one leaves no old characters behind it.
    if (name != nullptr && name[0] != '\0')
        memcpy(d->rgdname, name, strnlen(name, RGD_NAME_MAX));
    else
        snprintf(d->rgdname, sizeof d->rgdname, "x%07X", start & 0x0FFFFFFFu);
    d->rgdtype = type;
    d->rgdflags = flags;
    d->rgddiag = 0;

    // With no running task the region gets owner 0. That is logged only once some earlier region
    // had an owner, so early boot allocations pass without a message.
    RKO_TCB *cur = running_task();
    UINT32 owner = cur != nullptr ? plat_ram_addr(cur) : 0;
    if (owner == 0 && g_last_alloc_tcb != 0)
        rko_log_exc(fn, "TCB = NULL when last_alloc_tcb = 0x%08X", g_last_alloc_tcb);
    if (owner != 0)
        g_last_alloc_tcb = owner;
    // Comes after size, type and flags are set, since the task's totals are taken from them.
    owner_add(d, owner);

    bq_ins_tail(&s->aloclist, at, RGD_OFF_LINKS);
    // What the region really covers: more than `take` when a whole free region was used.
    if (s->bytes_avail < d->rgdsize)
        rko_log_exc(fn, "%u bytes available when %u bytes aloc'd", s->bytes_avail, d->rgdsize);
    else
        s->bytes_avail -= d->rgdsize;
    // The type's static count uses the covered size, descriptor included, while the owner's
    // alloc_static uses rgduser, so the two figures differ for the same regions.
    if (flags & RGD_FLAG_STATIC)
        s->bytes_static += d->rgdsize;
    *out = plat_ram_ptr(start);
    if (!size_ok(d)) {
        log_size(fn, d);
        *out = nullptr;
        return SCCMRG_BAD_SIZE;
    }
    return 0;
}

// Undoes region_create: checks first, then the owner's accounting, the type's list and counters,
// and last the return to the free list.
UINT32 region_destroy(void *mem)
{
    static const char fn[] = "memory_destroy_trap";
    RGD *d;
    UINT32 st = check_region(fn, mem, &d);
    if (st != 0)
        return st;
    // Tested before anything is changed, so a region with a damaged size stays linked and counted
    // as it was and is not merged into its neighbours.
    if (!size_ok(d)) {
        log_size(fn, d);
        return SCCMRG_BAD_SIZE;
    }
    RGDSPEC *s = &g_mrg.rgdspec[d->rgdtype];
    // owner_remove zeroes rgdowner, and the log lines below still need it.
    UINT32 owner = d->rgdowner;
    owner_remove(d);
    bq_del_elem(&s->aloclist, rgd_addr(d), RGD_OFF_LINKS);
    s->bytes_avail += d->rgdsize;
    // A total that is too high is logged and the release goes on.
    if (s->bytes_avail > s->bytes_total) {
        rko_log_exc(fn, "available bytes (%u) exceeds total bytes (%u)", s->bytes_avail,
                    s->bytes_total);
        rko_log_exc(fn, "... owner=0x%08X, start=0x%08X, size=%u", owner, d->rgdstart, d->rgdsize);
    }
    // Static bytes are counted by what the region covers, both ways, so the count returns to 0.
    if (d->rgdflags & RGD_FLAG_STATIC)
        s->bytes_static = s->bytes_static > d->rgdsize ? s->bytes_static - d->rgdsize : 0;
    // Clearing rgduser marks the region as free; this follows the accounting, which needed the old
    // values, and precedes the merge.
    memset(d->rgdname, 0, sizeof d->rgdname);
    d->rgdflags = 0;
    d->rgduser = 0;
    d->rgddiag = 0;
    merge_free(s, d);
    return 0;
}

// Hands a region from the running task to another one. The region's type, size and place in the
// type's allocated list stay the same; just the per-task accounting moves.
UINT32 region_chgowner(void *mem, TCB *new_owner)
{
    static const char fn[] = "memory_chgowner_trap";
    RGD *d;
    UINT32 st = check_region(fn, mem, &d);
    if (st != 0)
        return st;
    if (d->rgdflags & RGD_FLAG_STATIC) {
        rko_log_exc(fn, "RGD [0x%08X] allocated as STATIC", rgd_addr(d));
        return SCCMRG_INVALID_ARG;
    }
    RKO_TCB *cur = running_task();
    UINT32 cur_addr = cur != nullptr ? plat_ram_addr(cur) : 0;
    // With no running task cur_addr is 0, so such a caller can hand over just regions that have no
    // owner. A task that tries to give away another's region is put on hold as well as refused.
    if (d->rgdowner != cur_addr) {
        rko_log_exc(fn, "region [0x%08X] is not owned by current task (%s)", d->rgdstart,
                    cur != nullptr ? cur->tcbuser.taskname : "");
        hold_caller();
        return SCCMRG_NOT_OWNER;
    }
    // A region is never left without an owner while the running task keeps its accounting.
    UINT32 to = new_owner != nullptr ? plat_ram_addr(new_owner) : 0;
    if (to == 0) {
        rko_log_exc(fn, "invalid new owner [0x%08X] for region [0x%08X]", show(new_owner),
                    d->rgdstart);
        return SCCMRG_INVALID_ARG;
    }
    // Removal must come first: it finds the old owner through rgdowner and clears the links that
    // owner_add fills in again.
    owner_remove(d);
    owner_add(d, to);
    return 0;
}

// Reports one figure for the two main types. If GENERAL has 400 of 1000 bytes available and 200
// static, it scores 400 * 100 / 800 = 50; SNOOP with 450 of 1000 and none static scores 45 and is
// reported, with a total of 1000.
UINT32 region_info(MEM_INFO *info)
{
    if (info == nullptr) {
        rko_log_exc("memory_info_trap", "NULL info pointer provided");
        return SCCMRG_INVALID_ARG;
    }
    if (info->infotype != 1)
        return SCCMGR_NOT_SUPPORTED;
    // The tighter of GENERAL and SNOOP (GENERAL when equal); a type with no memory is not a
    // candidate.
    int pick = -1;
    uint64_t best_num = 0, best_den = 1;
    for (int t = MEM_TYPE_GENERAL; t <= MEM_TYPE_SNOOP; t++) {
        const RGDSPEC *s = &g_mrg.rgdspec[t];
        uint64_t den = s->bytes_total > s->bytes_static ? s->bytes_total - s->bytes_static : 0;
        if (den == 0)
            continue;
        // Multiplied in 64 bits, since avail * 100 passes 32 bits from about 43 million bytes on.
        uint64_t num = (uint64_t)s->bytes_avail * 100 / den;
        if (pick < 0 || num < best_num) {
            pick = t;
            best_num = num;
            best_den = den;
        }
    }
    // If neither type has usable memory, both figures stay 0 and the call still succeeds.
    info->bytes_avail = 0;
    info->bytes_total = 0;
    if (pick >= 0) {
        info->bytes_avail = g_mrg.rgdspec[pick].bytes_avail;
        info->bytes_total = (UINT32)best_den;
    }
    return 0;
}

// Gives `type` the range [bottom, top) as one free region; too small a range gets nothing.
void set_range(UINT32 type, UINT32 bottom, UINT32 top)
{
    RGDSPEC *s = &g_mrg.rgdspec[type];
    memset(s, 0, sizeof *s);
    s->low_addr = bottom;
    s->high_addr = top;
    // The bounds are kept but the free list and totals stay empty, so a request for this type ends
    // as memory full.
    if (top - bottom < RGD_MIN_SPLIT)
        return;
    write_free_rgd(bottom, top - bottom, type);
    bq_ins_tail(&s->dalolist, bottom, RGD_OFF_LINKS);
    s->bytes_total = s->bytes_avail = top - bottom;
}

// Hands out memory from the top down in table order. With top at 0x20000000, the unmanaged part
// lowers it to 0x1E000000, SNOOP takes 0x0FFFFFC0 up to there, and GENERAL gets what is left down
// to low_addr.
void apply_map()
{
    const MRG_MEMMAP *map = kBoardMap;
    UINT32 low = g_mrg.low_addr, top = g_mrg.high_addr;
    uint64_t range = top - low;
    // On a smaller board the sizes shrink in proportion: with 0x10000000 bytes from address 0, the
    // 0x2000000 entry becomes 0x1000000. The product needs 64 bits, and the result is rounded down
    // to keep regions aligned.
    bool scale = top < kBoardRam;
    for (int i = 0; i < 16 && top > low; i++) {
        UINT32 type = map[i].type, size = map[i].size;
        if (scale)
            size = (UINT32)((uint64_t)size * range / kBoardRam) & ~(RGD_ALIGN - 1);
        if (type == MEMMAP_UNMANAGED) {
            top = size < top - low ? top - size : low;
            continue;
        }
        if (type >= MEM_NUM_TYPES)
            break;
        // The extra descriptor lets one allocation use the full mapped size.
        UINT32 want = size + RGD_SIZE;
        // Size 0 means the rest of the range, and an entry that does not fit takes the rest too.
        UINT32 bottom = size == 0 || size > top - low || want > top - low ? low : top - want;
        set_range(type, bottom, top);
        top = bottom;
        if (size == 0)
            break;
    }
}

// The top of what the map manages: below the unmanaged ranges at the top of memory (the host
// window), which belong to their devices and are never filled.
UINT32 managed_top()
{
    // Repeats the arithmetic apply_map uses for leading unmanaged entries; the two must change
    // together, or the fill would reach past what the map manages.
    UINT32 low = g_mrg.low_addr, top = g_mrg.high_addr;
    uint64_t range = top - low;
    bool scale = top < kBoardRam;
    for (int i = 0; i < 16 && top > low && kBoardMap[i].type == MEMMAP_UNMANAGED; i++) {
        UINT32 size = kBoardMap[i].size;
        if (scale)
            size = (UINT32)((uint64_t)size * range / kBoardRam) & ~(RGD_ALIGN - 1);
        top = size < top - low ? top - size : low;
    }
    return top;
}

// Marks the slivers cut off by alignment at either end of memory; a range not wholly in board RAM
// is left alone.
void fill_raw(UINT32 addr, UINT32 len)
{
    if (len != 0 && plat_ram_contains(addr, len))
        memset(plat_ram_ptr(addr), 0xDD, len);
}

// The status is stored in the packet before the caller is held. Only a size mismatch holds the
// task; a full memory or a bad argument just returns its code.
void create_trap(TRAP_PKT *pkt)
{
    MEMORY_CREATE_PKT *p = reinterpret_cast<MEMORY_CREATE_PKT *>(pkt);
    p->hdr.ccode = region_create(p->alloc_bytes, p->mem_type, p->mem_flags, p->name, &p->start_addr);
    if (p->hdr.ccode == SCCMRG_BAD_SIZE)
        hold_caller();
}

void destroy_trap(TRAP_PKT *pkt)
{
    MEMORY_DESTROY_PKT *p = reinterpret_cast<MEMORY_DESTROY_PKT *>(pkt);
    p->hdr.ccode = region_destroy(p->start_addr);
    if (p->hdr.ccode == SCCMRG_BAD_SIZE)
        hold_caller();
}

// A template so that sizeof gives the length of the concrete packet.
template <typename P>
void pkt_init(P *p, UINT32 fn)
{
    trap_pkt_init(p, sizeof *p, TRAP_SVC_MEMORY, fn);
}

}  // namespace

// The code relies on this layout: a region starts RGD_SIZE above its descriptor, and the queue
// functions find the links by byte offset.
static_assert(sizeof(RGD) == RGD_SIZE, "region descriptors are 64 bytes");
static_assert(offsetof(RGD, rgdflink) == RGD_OFF_LINKS, "RGD links");
static_assert(offsetof(RGD, rgdtcbflink) == RGD_OFF_TCBLINKS, "RGD owner links");

// ---- system-call handlers -------------------------------------------------------------------

extern "C" void memory_info_trap(TRAP_PKT *pkt)
{
    MEMORY_INFO_PKT *p = reinterpret_cast<MEMORY_INFO_PKT *>(pkt);
    p->hdr.ccode = region_info(p->info);
}

extern "C" void memory_create_trap(TRAP_PKT *pkt) { create_trap(pkt); }
extern "C" void memory_destroy_trap(TRAP_PKT *pkt) { destroy_trap(pkt); }

extern "C" void memory_chgowner_trap(TRAP_PKT *pkt)
{
    MEMORY_CHGOWNER_PKT *p = reinterpret_cast<MEMORY_CHGOWNER_PKT *>(pkt);
    p->hdr.ccode = region_chgowner(p->start_addr, p->new_owner);
}

// ---- task side ------------------------------------------------------------------------------

extern "C" UINT32 rko_memory_info(MEM_INFO *info)
{
    // The packet on the caller's stack carries the arguments in and the status back, so it must
    // stay in place until rko_trap returns.
    MEMORY_INFO_PKT p;
    pkt_init(&p, MEMORY_FN_INFO);
    p.info = info;
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" void *rko_memory_create(UINT32 alloc_bytes, UINT32 mem_type, UINT32 mem_flags,
                                   const char *name)
{
    MEMORY_CREATE_PKT p;
    pkt_init(&p, MEMORY_FN_CREATE);
    p.alloc_bytes = alloc_bytes;
    p.mem_type = mem_type;
    p.mem_flags = mem_flags;
    p.name = name;
    rko_trap(&p);
    // The status is dropped here, so a task sees just a null pointer for any failure.
    return p.hdr.ccode == 0 ? p.start_addr : nullptr;
}

extern "C" UINT32 rko_memory_destroy(void *mem_address)
{
    MEMORY_DESTROY_PKT p;
    pkt_init(&p, MEMORY_FN_DESTROY);
    p.start_addr = mem_address;
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" UINT32 rko_memory_chgowner(void *mem_address, TCB *new_owner)
{
    MEMORY_CHGOWNER_PKT p;
    pkt_init(&p, MEMORY_FN_CHGOWNER);
    p.start_addr = mem_address;
    p.new_owner = new_owner;
    rko_trap(&p);
    return p.hdr.ccode;
}

// ---- kernel side ----------------------------------------------------------------------------

extern "C" void mrg_fill_pattern(UINT32 low_addr, UINT32 high_addr)
{
    // Gives each 1 MiB piece its own byte, counting from 0x80 to 0xFF and then starting again.
    // Pieces end on 1 MiB boundaries, so an unaligned start makes the first one short.
    const UINT32 mb = 0x100000u;
    UINT8 pattern = 0x80;
    UINT32 step = 0;
    for (UINT32 a = low_addr; a < high_addr && a >= low_addr;) {
        UINT32 boundary = (a & ~(mb - 1)) + mb;
        // A boundary below `a` means the addition wrapped at the top of the 32-bit range; the
        // piece then ends at high_addr.
        UINT32 end = boundary > high_addr || boundary < a ? high_addr : boundary;
        UINT32 len = end - a;
        if (plat_ram_contains(a, len)) {
            UINT8 *p = static_cast<UINT8 *>(plat_ram_ptr(a));
            // If the first 64 bytes already hold the pattern, the piece is taken as filled and not
            // written again; the bytes behind them are not looked at.
            UINT32 head = len < 64 ? len : 64;
            bool marked = true;
            for (UINT32 i = 0; i < head && marked; i++)
                marked = p[i] == pattern;
            if (!marked)
                memset(p, pattern, len);
        }
        // Locations cycle through 5 to 14, between the 4 and 15 that mrg_init logs around this
        // fill.
        rko_led_log(1, 5 + step);
        step = (step + 1) % 10;
        pattern = pattern == 0xFF ? 0x80 : pattern + 1;
        a = end;
    }
}

extern "C" UINT32 mrg_init(void)
{
    rko_led_log(1, 1);
    // A boot range of 0 to 0 counts as not given, and the platform's RAM limits are used instead.
    UINT32 boot_low = rkoctx.boot.low_addr, boot_high = rkoctx.boot.high_addr;
    if (boot_low == 0 && boot_high == 0) {
        boot_low = plat_ram_low();
        boot_high = plat_ram_top();
    }
    memset(&g_mrg, 0, sizeof g_mrg);
    memset(&g_first_full, 0, sizeof g_first_full);
    g_last_alloc_tcb = 0;
    // Low rounds up and high rounds down, so the managed range lies within the given one and
    // starts and ends aligned.
    g_mrg.low_addr = round32(boot_low);
    g_mrg.high_addr = boot_high & ~(RGD_ALIGN - 1);
    // A refused range leaves mrgid at 0, so later requests fail instead of working on empty lists.
    if (boot_high <= boot_low || g_mrg.high_addr <= g_mrg.low_addr ||
        !plat_ram_contains(boot_low, boot_high - boot_low))
        return SCCMRG_ERROR;
    g_mrg.mrgid = RKOMRG_ID;
    rko_led_log(1, 2);
    g_mrg.before.raw_addr = boot_low;
    g_mrg.before.raw_len = g_mrg.low_addr - boot_low;
    fill_raw(g_mrg.before.raw_addr, g_mrg.before.raw_len);
    rko_led_log(1, 3);
    g_mrg.after.raw_addr = g_mrg.high_addr;
    g_mrg.after.raw_len = boot_high - g_mrg.high_addr;
    fill_raw(g_mrg.after.raw_addr, g_mrg.after.raw_len);
    rko_led_log(1, 4);
    // The fill must come before apply_map, which writes the first descriptors into this same
    // memory.
    mrg_fill_pattern(g_mrg.low_addr, managed_top());
    apply_map();
    // Published after the map is complete, so readers of rkoctx find finished lists.
    rkoctx.rkomrg = &g_mrg;
    rko_led_log(1, 15);
    return 0;
}

// Acts on the first full condition since mrg_init and ignores later ones, so the snapshot keeps
// the state of the first failure.
extern "C" void mrg_full(UINT32 mem_type)
{
    if (g_mrg.first_full != nullptr)
        return;
    // Copied before first_full is set, so the snapshot's own first_full is null. It holds counters
    // and list heads, not the descriptors they lead to.
    g_first_full = g_mrg;
    g_mrg.first_full = &g_first_full;
    rko_log_exc("mrg_full", "memory full condition [type %u]", mem_type);
    rko_led_set_exc(7, 0x80000001u);
    memory_full();
}

// Kernel callers reach region_create directly, without a trap. `status` may be null when the
// caller needs just the pointer.
extern "C" void *mrg_create(UINT32 alloc_bytes, UINT32 mem_type, UINT32 mem_flags,
                            const char *name, UINT32 *status)
{
    void *start;
    UINT32 st = region_create(alloc_bytes, mem_type, mem_flags, name, &start);
    if (st == SCCMRG_BAD_SIZE)
        hold_caller();
    if (status != nullptr)
        *status = st;
    return st == 0 ? start : nullptr;
}

extern "C" UINT32 mrg_destroy(void *mem_address)
{
    UINT32 st = region_destroy(mem_address);
    if (st == SCCMRG_BAD_SIZE)
        hold_caller();
    return st;
}

// Returns a checked descriptor, which may belong to a free region; null if `start` is not the
// start of one.
extern "C" RGD *mrg_rgd(const void *start)
{
    UINT32 a = plat_ram_addr(start);
    return a != 0 ? region_at(a) : nullptr;
}

// Unlike mrg_rgd, converts the address without looking at what is stored there.
extern "C" RGD *mrg_rgd_at(UINT32 rgd_addr)
{
    return rgd_ptr(rgd_addr);
}

extern "C" const char *mrg_type_name(UINT32 mem_type)
{
    // Indexed by memory type number, so the order must follow the MEM_TYPE values.
    static const char *const names[MEM_NUM_TYPES] = {"GENERAL", "SNOOP", "I2O", "FILLER"};
    return mem_type < MEM_NUM_TYPES ? names[mem_type] : "UNKNOWN";
}

// Codes without a case of their own, SCCMRG_BAD_SIZE among them, get the general text.
extern "C" const char *mrg_status_text(UINT32 status)
{
    switch (status) {
    case SCCMGR_NOT_SUPPORTED: return "type not supported";
    case SCCMRG_INVALID_ARG: return "invalid argument provided";
    case SCCMRG_MEM_FULL: return "insufficient free memory";
    case SCCMRG_NOT_ALLOCED: return "memory region not currently allocated";
    case SCCMRG_NOT_OWNER: return "current task not owner of region";
    default: return "memory region error";
    }
}
