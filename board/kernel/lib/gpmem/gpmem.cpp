// General memory blocks and buffer pools. Pool regions are built outside the kernel; only the
// list changes that kernel-side readers walk run in critical context. Allocation and release of
// one pool's buffers are serialised by the pool's mutex.
#include "rko/gpmem.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "plat/ram.h"
#include "rko/cpu.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/mutex.h"
#include "rko/nobj.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"

namespace {

// The frame-descriptor release, installed by the descriptor pools.
UINT32 (*g_frame_release)(void *frame);

}  // namespace

// Keeps one release function for the whole kernel. free_mem hands it any address whose first word
// is RXTXD_ID; until it is set the pointer is null, and such an address goes through the ordinary
// header checks instead.
extern "C" void gpmem_set_frame_release(UINT32 (*release)(void *frame))
{
    g_frame_release = release;
}

namespace {

// Byte offsets of the link pairs inside their structures. The list routines take an offset, so one
// routine serves lists of different element types.
const UINT32 kPoolLinks = offsetof(POOL, poolflink);
const UINT32 kTcbLinks = offsetof(RKO_TCB, tcbflink);
// 27 name characters plus "(99)" make exactly 31; a three-digit counter would make 32.
const UINT32 kMaxNameCounter = 99;  // "%.27s(%u)" must stay within 31 characters

inline UINT32 round32(UINT32 v) { return (v + 31u) & ~31u; }

// Headers and lists in board memory hold 32-bit addresses; at and addr convert between these and
// pointers. Both turn 0 into null and null into 0, so an empty link or reference stays empty
// through a conversion.
template <typename T>
T *at(UINT32 a)
{
    return a != 0 ? static_cast<T *>(plat_ram_ptr(a)) : nullptr;
}

UINT32 addr(const void *p)
{
    return p != nullptr ? plat_ram_addr(p) : 0;
}

TCB *current()
{
    return rko_task_getcurr();
}

// free_mem and pool_alloc call this after logging a misuse. Without a current task there is
// nothing to hold, so the call is skipped.
void hold_self()
{
    if (current() != nullptr)
        rko_task_hold(nullptr, nullptr);
}

void critical(CRITICAL_FUNC f, void *param)
{
    critical_function(f, param);
}

void lock(POOL *p)
{
    rko_lock_mutex(p->mutex);
}

void unlock(POOL *p)
{
    rko_unlock_mutex(p->mutex);
}

bool readable(const void *p, UINT32 len)
{
    UINT32 a = addr(p);
    return a != 0 && plat_ram_contains(a, len);
}

// The order matters: poolid may only be read once the whole POOL is known to lie in RAM.
// release_record changes the id to POOL_FREE_ID, so a destroyed key no longer matches as long as
// its memory has not been reused.
POOL *valid_pool(void *key)
{
    POOL *p = static_cast<POOL *>(key);
    if (key == nullptr || !readable(p, sizeof *p) || p->poolid != POOL_ID)
        return nullptr;
    return p;
}

// The buffer's control header and pool, or NULL when `hdr_addr` is not the header of a buffer
// that is now allocated from a live pool.
PBK *control_of(UINT32 hdr_addr, POOL **pool_out)
{
    PBK *h = at<PBK>(hdr_addr);
    PBK *c = h;
    // A buffer with a separate control header has PBK_DATA_ID in front of its payload. pbkref
    // leads to the control header, which must point back to the same address; otherwise the pair
    // is not one that build_region made.
    if (h->pbkid == PBK_DATA_ID) {
        if (h->pbkref == 0 || !plat_ram_contains(h->pbkref, sizeof(PBK)))
            return nullptr;
        c = at<PBK>(h->pbkref);
        if (c->pbkref != hdr_addr)
            return nullptr;
    }
    // Both references are tested against RAM before they are followed, because the ids behind them
    // are read next.
    if (c->pbkid != PBK_ID || c->pbkprg == 0 || !plat_ram_contains(c->pbkprg, sizeof(PRG)) ||
        c->pbkpool == 0 || !plat_ram_contains(c->pbkpool, sizeof(POOL)))
        return nullptr;
    POOL *pool = at<POOL>(c->pbkpool);
    PRG *prg = at<PRG>(c->pbkprg);
    if (pool->poolid != POOL_ID || (prg->prgid != PRG_ID && prg->prgid != PRG_FIRST_ID) ||
        prg->prgpbkoff == 0)
        return nullptr;
    // The header must sit on a buffer boundary and below the buffer count. With a stride of 160, a
    // distance of 320 is buffer 2, while 330 leaves a remainder of 10 and is refused. Membership
    // of the region's allocated list comes last and rules out a buffer that is not handed out now.
    UINT32 first = c->pbkprg + PRG_HDR_SIZE, ca = addr(c);
    if (ca < first || (ca - first) % prg->prgpbkoff != 0 ||
        (ca - first) / prg->prgpbkoff >= prg->prgnumpbk ||
        !bq_linked(&prg->prgpbklist, ca, PBK_OFF_LINKS))
        return nullptr;
    *pool_out = pool;
    return c;
}

// Only the first failure is kept in *status, so free_region can try both regions and still report
// what went wrong first.
void destroy_region(void *start, UINT32 *status)
{
    UINT32 st = rko_memory_destroy(start);
    if (st != 0 && *status == 0)
        *status = st;
}

// Builds a region of `n` buffers; its headers go on `batch` as free buffers. Returns the PRG
// listed on the pool (the control region of a snoop pool that got one), or NULL.
PRG *build_region(POOL *pool, UINT32 n, bool first, UINT32 flags, GPLQ32 *batch)
{
    UINT32 stride = pool->poolpbksize;
    // Computed in 64 bits because the product can exceed 32: 0x10000 buffers of 0x10000 bytes
    // would come out as just PRG_HDR_SIZE in 32-bit arithmetic.
    uint64_t bytes = (uint64_t)stride * n + PRG_HDR_SIZE;
    if (bytes > 0xFFFFFFFFu)
        return nullptr;
    PRG *data = static_cast<PRG *>(rko_memory_create((UINT32)bytes, pool->mem_type, flags, nullptr));
    if (data == nullptr)
        return nullptr;
    PRG *ctrl = nullptr;
    // Snoop pools keep their ids and links in a companion region of general memory. If that cannot
    // be had, the build goes on with the headers inside the data region, so other code must look
    // at pbkref and prgref and not conclude a companion from mem_type.
    if (pool->mem_type == MEM_TYPE_SNOOP) {
        ctrl = static_cast<PRG *>(rko_memory_create(n * GPMEM_HDR_SIZE + PRG_HDR_SIZE,
                                                    MEM_TYPE_GENERAL, flags, nullptr));
        if (ctrl == nullptr) {
            // Logged only while the failure counter is 0, so repeated shortages do not fill the
            // log; a statistics reset makes the message possible again.
            if (pool->poolnumfails == 0)
                rko_log("prg_prebuild", "memory full for SNOOP pool [0x%08X]", cpu_addr32(pool));
            pool->poolnumfails++;
        }
    }
    PRG *listed = ctrl != nullptr ? ctrl : data;
    memset(data, 0, PRG_HDR_SIZE);
    data->prgsize = (UINT32)bytes;
    data->prgnumpbk = n;
    data->prgpbkoff = stride;
    data->prgid = first ? PRG_FIRST_ID : PRG_ID;
    // The companion takes over the id that marks a first or grown region, and the data region
    // becomes PRG_DATA_ID. The mutual prgref links let free_region give back both from the listed
    // one.
    if (ctrl != nullptr) {
        memset(ctrl, 0, PRG_HDR_SIZE);
        ctrl->prgid = data->prgid;
        ctrl->prgsize = n * GPMEM_HDR_SIZE + PRG_HDR_SIZE;
        ctrl->prgnumpbk = n;
        ctrl->prgpbkoff = GPMEM_HDR_SIZE;
        data->prgid = PRG_DATA_ID;
        data->prgref = addr(ctrl);
        ctrl->prgref = addr(data);
    }
    UINT32 la = addr(listed), pa = addr(pool);
    UINT8 *dbase = reinterpret_cast<UINT8 *>(data) + PRG_HDR_SIZE;
    UINT8 *lbase = reinterpret_cast<UINT8 *>(listed) + PRG_HDR_SIZE;
    for (UINT32 i = 0; i < n; i++) {
        PBK *c = reinterpret_cast<PBK *>(lbase + i * listed->prgpbkoff);
        memset(c, 0, sizeof *c);
        c->pbkid = PBK_FREE_ID;
        c->pbkprg = la;
        c->pbkpool = pa;
        // Each pair of headers is linked in both directions: pool_alloc goes from control to data
        // to find the payload, control_of goes back when the buffer is freed.
        if (ctrl != nullptr) {
            PBK *d = reinterpret_cast<PBK *>(dbase + i * stride);
            memset(d, 0, sizeof *d);
            d->pbkid = PBK_DATA_ID;
            d->pbkprg = addr(data);
            d->pbkpool = pa;
            d->pbkref = addr(c);
            c->pbkref = addr(d);
        }
        bq_ins_tail(batch, addr(c), PBK_OFF_LINKS);
    }
    return listed;
}

// Gives a region (and its companion) back; 0 or the first failing destroy's status.
UINT32 free_region(PRG *prg)
{
    // prgref is read and both ids are changed before the destroys, since each header lies inside
    // the region it describes. A failed destroy of the companion does not stop the second one.
    UINT32 st = 0;
    PRG *ref = at<PRG>(prg->prgref);
    prg->prgid = PRG_FREE_ID;
    if (ref != nullptr) {
        ref->prgid = PRG_FREE_ID;
        destroy_region(ref, &st);
    }
    destroy_region(prg, &st);
    return st;
}

void send_state(POOL *pool, const char *fn, const char *fmt)
{
    pool->poolmsgpkt.state = pool->poolstate;
    if (pool->poolmsgpkt.msgflags & MEMMSG_PENDING)
        return;  // the queued message delivers the newest state
    // Marked before the send: a more urgent owner runs the message before the send returns.
    // Only a message really queued stays pending, or nothing would ever clear the mark and the
    // pool could never be destroyed.
    pool->poolmsgpkt.msgflags |= MEMMSG_PENDING;
    UINT32 st = rko_send_msg(pool->pooltcb, SQE_PRIO_URGENT, SVCQ_MEMORY, &pool->poolmsgpkt);
    if (st != 0) {
        pool->poolmsgpkt.msgflags &= ~MEMMSG_PENDING;
        rko_log(fn, fmt, st);
    }
}

// Runs after a buffer has left the free list. Allocations take one buffer at a time, so the free
// count meets each threshold exactly: with event[0].alloc at 5, the allocation that leaves 5 free
// moves state 0 to 1. Rows with equal alloc values are climbed in one call.
void rising(POOL *pool)
{
    UINT32 nfree = pool->poolfreelist.lcount;
    while (pool->poolstate < POOL_STATES - 1 &&
           nfree == pool->pooltable.event[pool->poolstate].alloc) {
        pool->poolstate++;
        send_state(pool, "crit_pool_alloc", "Message could not be sent, err: 0x%08X");
    }
}

// The counterpart for releases, using the current row's free value. If event[0].alloc is 5 and
// event[1].free is 10, a pool that entered state 1 at 5 free buffers returns to state 0 only at
// 10, so traffic around 5 does not cause a stream of messages.
void falling(POOL *pool)
{
    UINT32 nfree = pool->poolfreelist.lcount;
    while (pool->poolstate > 0 && pool->poolstate < POOL_STATES &&
           nfree == pool->pooltable.event[pool->poolstate].free) {
        pool->poolstate--;
        send_state(pool, "crit_pool_dalo", "Failed to send message, err 0x%08X");
    }
}

UINT32 verify_table(const POOLPARM *parm)
{
    const POOLEVENT *ev = parm->ptable.event;
    if (parm->callback == nullptr)
        return GPMEM_ERR_BAD_ADDR;
    if (ev[0].free != POOL_NO_LIMIT) {
        rko_log("pool_create", "Pool table event[0].free=0x%08X (must be 0x%08X)", ev[0].free,
                POOL_NO_LIMIT);
        return GPMEM_ERR_TBL_FREE0;
    }
    // top is the first row whose alloc is POOL_NO_LIMIT, the state with no step further up. It has
    // to exist, and row 0 cannot be it, or the pool would have no state to change to.
    UINT32 top = POOL_STATES;
    for (UINT32 j = 0; j < POOL_STATES && top == POOL_STATES; j++)
        if (ev[j].alloc == POOL_NO_LIMIT)
            top = j;
    if (top == POOL_STATES)
        return GPMEM_ERR_TBL_NO_TOP;
    if (top == 0)
        return GPMEM_ERR_TBL_TOP0;
    // The top row's free is the one that lets the pool fall back from its top state, so it is
    // checked with the others.
    for (UINT32 j = 1; j <= top; j++) {
        if (ev[j].free > ev[j - 1].free) {
            rko_log("pool_create", "Pool table event[%u].free of %u > [%u].free of %u", j,
                    ev[j].free, j - 1, ev[j - 1].free);
            return GPMEM_ERR_TBL_FREE_ORDER;
        }
    }
    if (top > 2) {
        for (UINT32 j = 1; j < top; j++) {
            if (ev[j].alloc > ev[j - 1].alloc) {
                rko_log("pool_create", "Pool table event[%u].alloc of %u > [%u].alloc of %u", j,
                        ev[j].alloc, j - 1, ev[j - 1].alloc);
                return GPMEM_ERR_TBL_ALLOC_ORDER;
            }
        }
    }
    // A row must be left at a higher free count than the one that led into it. With event[0].alloc
    // and event[1].free both 5, a single count would mean up and down at once.
    for (UINT32 j = 1; j <= top; j++) {
        if (ev[j].free <= ev[j - 1].alloc) {
            rko_log("pool_create", "Pool table event[%u].free of %u <= [%u].alloc of %u", j,
                    ev[j].free, j - 1, ev[j - 1].alloc);
            return GPMEM_ERR_TBL_OVERLAP;
        }
    }
    return 0;
}

// ---- steps run in critical context ---------------------------------------------------------

struct ListArgs {
    POOL *pool;
    PRG *prg;
    GPLQ32 *batch;
};

// Runs once the region and its buffers are complete, so a reader walking the owner's pool list
// meets no half-built pool. An owner without a library block leaves the pool usable but unlisted.
void crit_attach(void *param)
{
    ListArgs *a = static_cast<ListArgs *>(param);
    POOL *pool = a->pool;
    bq_ins_tail(&pool->poolprglist, addr(a->prg), PRG_OFF_LINKS);
    bq_append(a->batch, &pool->poolfreelist, PBK_OFF_LINKS);
    TCB_LIB *lib = task_tcb_lib(pool->pooltcb);
    if (lib != nullptr)
        ins_tail(pool, &lib->libpmgmt, kPoolLinks);
}

// Takes back the owner-list entry made by crit_attach. Both find the list through pooltcb, which
// must therefore stay the same for the pool's whole life.
void crit_detach(void *param)
{
    POOL *pool = static_cast<POOL *>(param);
    TCB_LIB *lib = task_tcb_lib(pool->pooltcb);
    if (lib != nullptr && lib->libpmgmt.lcount != 0)
        del_elem(pool, &lib->libpmgmt, kPoolLinks);
}

struct StatsArgs {
    POOL *pool;
    POOLSTATS *stats;
    UINT32 reset;
};

// Copying in critical context gives the reader one set of figures, taken before any reset. The
// reset brings the peak down to the current count, not to 0: with 7 buffers out and a peak of 20,
// poolmaxalloc restarts at 7.
void crit_stats(void *param)
{
    StatsArgs *a = static_cast<StatsArgs *>(param);
    POOL *p = a->pool;
    POOLSTATS *s = a->stats;
    memset(s, 0, sizeof *s);
    s->state = p->poolstate;
    s->curalloc = p->poolcuralloc;
    s->maxalloc = p->poolmaxalloc;
    s->totalloc = p->pooltotalloc;
    s->numfails = p->poolnumfails;
    s->userprgs = p->poolprglist.lcount;
    s->freepbks = p->poolfreelist.lcount;
    s->dpltable = p->pooltable;
    if (a->reset) {
        p->poolmaxalloc = p->poolcuralloc;
        p->pooltotalloc = 0;
        p->poolnumfails = 0;
    }
}

// The mutex goes first because its handle is stored in the record. free_mem accepts the record
// since pool_create obtained it from mem_alloc_z.
UINT32 release_record(POOL *pool)
{
    if (pool->mutex != nullptr)
        rko_destroy_mutex(pool->mutex);
    pool->mutex = nullptr;
    pool->poolid = POOL_FREE_ID;
    return free_mem(pool);
}

// Tries the plain name, then "(2)" up to "(99)": a clash at n = 2 builds the candidate that the
// next pass tries. A status other than NOBJ_ERR_EXISTS ends the attempts at once. On failure
// poolname stays empty, the pool remains usable, and pool_destroy skips the name removal.
void name_pool(POOL *pool, const char *pool_name)
{
    char cand[POOL_NAME_LEN] = {};
    memcpy(cand, pool_name, strnlen(pool_name, POOL_NAME_LEN - 1));
    for (UINT32 n = 2;; n++) {
        UINT32 st = nobj_create(NOBJ_POOL, pool, cand);
        if (st == 0) {
            memcpy(pool->poolname, cand, sizeof cand);
            return;
        }
        if (st != NOBJ_ERR_EXISTS || n > kMaxNameCounter)
            break;
        snprintf(cand, sizeof cand, "%.27s(%u)", pool_name, n);
    }
    rko_log("pool_create", "cannot find unique name for pool (%s)", pool_name);
}

// ---- pool buffer release -------------------------------------------------------------------

UINT32 pool_release(PBK *c, POOL *pool)
{
    // The control header moves from the region's allocated list to the pool's free list. It joins
    // at the tail while pool_alloc takes from the head, so a buffer just freed is reused last.
    lock(pool);
    PRG *prg = at<PRG>(c->pbkprg);
    UINT32 ca = addr(c);
    bq_del_elem(&prg->prgpbklist, ca, PBK_OFF_LINKS);
    c->pbkid = PBK_FREE_ID;
    bq_ins_tail(&pool->poolfreelist, ca, PBK_OFF_LINKS);
    if (pool->poolcuralloc != 0)
        pool->poolcuralloc--;
    UINT32 st = 0;
    if (pool->poolflag & POOL_FLAG_LIMITED) {
        falling(pool);
    } else if (prg->prgid != PRG_FIRST_ID && prg->prgpbklist.lcount == 0) {
        UINT8 *base = reinterpret_cast<UINT8 *>(prg) + PRG_HDR_SIZE;
        for (UINT32 i = 0; i < prg->prgnumpbk; i++)
            bq_del_elem(&pool->poolfreelist, addr(base + i * prg->prgpbkoff), PBK_OFF_LINKS);
        bq_del_elem(&pool->poolprglist, addr(prg), PRG_OFF_LINKS);
        st = free_region(prg);
        if (st != 0) {
            unlock(pool);
            return st;
        }
    }
    unlock(pool);
    // pool_destroy sets this flag even when it finds buffers in use. Later releases then try
    // again, and the one that returns the last buffer completes the destruction.
    if (pool->poolflag & POOL_FLAG_DESTROY)
        return pool_destroy(pool);
    return st;
}

}  // namespace

// The code steps from header to payload with "+ 1" on the structure and back by GPMEM_HDR_SIZE, so
// the two sizes must agree.
static_assert(sizeof(MBK) == GPMEM_HDR_SIZE && sizeof(PBK) == GPMEM_HDR_SIZE, "block headers");
static_assert(sizeof(PRG) == PRG_HDR_SIZE, "region header");
// The 32-bit list routines reach the links through these constants, so a field added in front of
// them would otherwise shift the links unnoticed.
static_assert(offsetof(PRG, prgflink) == PRG_OFF_LINKS && offsetof(PBK, pbkflink) == PBK_OFF_LINKS,
              "links");

// Connects SVCQ_MEMORY to mem_intr, the receiving end of send_state. It has to run before a
// limited pool changes state.
extern "C" UINT32 gpmem_init(void)
{
    rko_svcq_set_handler(SVCQ_MEMORY, mem_intr);
    rko_led_log(2, 8);
    rko_led_log(2, 9);
    return 0;
}

extern "C" void *mem_alloc(UINT32 size, UINT32 mem_type)
{
    if (size == 0) {
        rko_log("mem_alloc", "Zero size requested");
        return nullptr;
    }
    if (size > 0xFFFFFFFFu - 63u)
        return nullptr;
    // Leaves 32 bytes for the header and rounds to a multiple of 32: a request for 100 gives 163 &
    // ~31 = 160. The limit tested above keeps the addition from wrapping.
    MBK *m = static_cast<MBK *>(rko_memory_create((size + 63u) & ~31u, mem_type, 0, nullptr));
    if (m == nullptr)
        return nullptr;
    memset(m, 0, sizeof *m);
    m->mbkid = MBK_ID;
    return m + 1;
}

extern "C" void *mem_alloc_z(UINT32 size, UINT32 mem_type)
{
    void *p = mem_alloc(size, mem_type);
    if (p != nullptr)
        memset(p, 0, size);
    return p;
}

// Finds the kind of block from memory alone: first a descriptor id in the payload's own first
// word, then the id in the header in front of it. An address that fits none of them is logged, the
// caller is held, and GPMEM_ERR_BAD_ADDR is the answer.
extern "C" UINT32 free_mem(void *address)
{
    static const char fn[] = "free_mem";
    if (address == nullptr) {
        rko_log(fn, "Null pointer received");
        hold_self();
        return GPMEM_ERR_BAD_ADDR;
    }
    UINT32 a = addr(address);
    UINT32 id = 0;
    // The range covers the header and the first payload word because both are read below. The
    // first test keeps the subtraction from wrapping.
    bool mapped = a >= GPMEM_HDR_SIZE && plat_ram_contains(a - GPMEM_HDR_SIZE, GPMEM_HDR_SIZE + 4);
    if (mapped) {
        if (*static_cast<UINT32 *>(address) == RXTXD_ID && g_frame_release != nullptr)
            return g_frame_release(address);
        id = *at<UINT32>(a - GPMEM_HDR_SIZE);
        if (id == PBK_ID || id == PBK_DATA_ID) {
            POOL *pool = nullptr;
            PBK *c = control_of(a - GPMEM_HDR_SIZE, &pool);
            if (c != nullptr)
                return pool_release(c, pool);
            rko_log(fn, "Invalid pool buffer [0x%08X] - at address 0x%08X", id, a);
            hold_self();
            return GPMEM_ERR_BAD_ADDR;
        }
        if (id == MBK_ID) {
            MBK *m = at<MBK>(a - GPMEM_HDR_SIZE);
            // Only a block that really starts a region is given back; anything else keeps its id.
            if (mrg_rgd(m) == nullptr) {
                rko_log(fn, "Invalid memory block at address 0x%08X", a);
                hold_self();
                return GPMEM_ERR_BAD_ADDR;
            }
            // The id has to change before the destroy, as the header lies in the block being given
            // back. Only a failed destroy leaves the block in place, and its id is then restored
            // so that it can be freed later.
            m->mbkid = MBK_FREE_ID;
            UINT32 st = rko_memory_destroy(m);
            if (st != 0)
                m->mbkid = MBK_ID;
            return st;
        }
    }
    rko_log(fn, "Unknown buffer type [0x%08X] - at address 0x%08X", id, cpu_addr32(address));
    hold_self();
    return GPMEM_ERR_BAD_ADDR;
}

// A null limit_parm gives a pool that grows by POOL_GROW_COUNT buffers at a time; otherwise one
// static region of bufcnt buffers is all the pool gets. The calling task becomes the owner and
// receives the state messages. Failures after the mutex exists are undone through release_record.
extern "C" void *pool_create(UINT32 size, UINT32 mem_type, POOLPARM *limit_parm,
                             const char *pool_name)
{
    static const char fn[] = "pool_create";
    if (size == 0) {
        rko_log(fn, "Zero size requested");
        return nullptr;
    }
    if (size > 0xFFFFFFFFu - 63u || mem_type >= MEM_NUM_TYPES)
        return nullptr;
    bool named = pool_name != nullptr && pool_name[0] != '\0';
    if (limit_parm != nullptr && limit_parm->hastable == 1) {
        UINT32 st = verify_table(limit_parm);
        if (st != 0) {
            if (named)
                rko_log(fn, "Pool table %s verification failed, err: 0x%08X", pool_name, st);
            else
                rko_log(fn, "Pool table verification failed, err: 0x%08X", st);
            return nullptr;
        }
    }
    POOL *pool = static_cast<POOL *>(mem_alloc_z(sizeof(POOL), MEM_TYPE_GENERAL));
    if (pool == nullptr)
        return nullptr;
    pool->mutex = rko_create_mutex(named ? pool_name : "");
    if (pool->mutex == nullptr) {
        free_mem(pool);
        return nullptr;
    }
    pool->poolid = POOL_ID;
    pool->poolpbksize = (size + 63u) & ~31u;
    pool->mem_type = mem_type;
    pool->poolstate = POOL_STATE_UNLIMITED;
    if (limit_parm != nullptr)
        pool->poolflag |= POOL_FLAG_LIMITED;

    pool->pooltcb = current();
    if (pool->pooltcb == nullptr) {
        rko_log("crit_pool_create", "current TCB of NULL!");
        release_record(pool);
        return nullptr;
    }
    pool->poolbufcnt = limit_parm != nullptr ? limit_parm->bufcnt : POOL_GROW_COUNT;
    GPLQ32 batch = {};
    PRG *prg = build_region(pool, pool->poolbufcnt, true,
                            limit_parm != nullptr ? RGD_FLAG_STATIC : 0, &batch);
    if (prg == nullptr) {
        release_record(pool);
        return nullptr;
    }
    if (limit_parm != nullptr) {
        pool->poolstate = 0;
        if (limit_parm->hastable == 1) {
            pool->pooltable = limit_parm->ptable;
            pool->poolmsgpkt.poolkey = pool;
            pool->poolmsgpkt.callback = limit_parm->callback;
            pool->poolmsgpkt.userkey = limit_parm->userkey;
        } else {
            // Without a table each threshold becomes 0xFFFFFFFF, a free count no pool can reach.
            // rising and falling then leave the state at 0, and no message is sent.
            memset(&pool->pooltable, 0xFF, sizeof pool->pooltable);
        }
    }
    ListArgs args = {pool, prg, &batch};
    critical(crit_attach, &args);
    if (named)
        name_pool(pool, pool_name);
    return pool;
}

extern "C" void *pool_alloc(void *poolkey)
{
    POOL *pool = valid_pool(poolkey);
    if (pool == nullptr) {
        rko_log("pool_alloc", "Invalid poolkey [0x%08X]", cpu_addr32(poolkey));
        hold_self();
        return nullptr;
    }
    lock(pool);
    UINT32 ca = bq_del_head(&pool->poolfreelist, PBK_OFF_LINKS);
    if (ca == 0) {
        if (pool->poolflag & POOL_FLAG_LIMITED) {
            pool->poolnumfails++;
            unlock(pool);
            return nullptr;
        }
        GPLQ32 batch = {};
        // The region is built while the mutex is held, so two tasks that find the list empty
        // cannot both grow the pool.
        PRG *prg = build_region(pool, POOL_GROW_COUNT, false, 0, &batch);
        if (prg == nullptr) {
            if (!pool->poollogged)
                rko_log("crit_pool_alloc", "memory full for unlimited pool [0x%08X]", cpu_addr32(pool));
            pool->poollogged = 1;
            pool->poolnumfails++;
            unlock(pool);
            return nullptr;
        }
        bq_ins_tail(&pool->poolprglist, addr(prg), PRG_OFF_LINKS);
        bq_append(&batch, &pool->poolfreelist, PBK_OFF_LINKS);
        ca = bq_del_head(&pool->poolfreelist, PBK_OFF_LINKS);
    }
    pool->pooltotalloc++;
    pool->poolcuralloc++;
    if (pool->poolcuralloc > pool->poolmaxalloc)
        pool->poolmaxalloc = pool->poolcuralloc;
    if (pool->poolflag & POOL_FLAG_LIMITED)
        rising(pool);
    PBK *c = at<PBK>(ca);
    c->pbkid = PBK_ID;
    bq_ins_tail(&at<PRG>(c->pbkprg)->prgpbklist, ca, PBK_OFF_LINKS);
    // With a companion region the payload lies behind the data header, while c stays the header
    // that carries the lists.
    PBK *data = c->pbkref != 0 ? at<PBK>(c->pbkref) : c;
    unlock(pool);
    return data + 1;
}

// Clears the whole stride behind the header, rounding included, not just the size given to
// pool_create. The key needs no test of its own: a non-null buffer shows that pool_alloc accepted
// it.
extern "C" void *pool_alloc_z(void *poolkey)
{
    void *b = pool_alloc(poolkey);
    if (b != nullptr)
        memset(b, 0, static_cast<POOL *>(poolkey)->poolpbksize - GPMEM_HDR_SIZE);
    return b;
}

extern "C" UINT32 pool_destroy(void *poolkey)
{
    POOL *pool = valid_pool(poolkey);
    if (pool == nullptr)
        return GPMEM_ERR_NOT_POOL;
    // The message packet is part of the pool record, so the record must not go while a message is
    // queued. This refusal comes before the destroy flag is set, so the caller has to ask again.
    if (pool->poolmsgpkt.msgflags & MEMMSG_PENDING)
        return GPMEM_ERR_MSG_PENDING;
    pool->poolflag |= POOL_FLAG_DESTROY;
    for (UINT32 r = pool->poolprglist.head; r != 0; r = bq_next(r, PRG_OFF_LINKS))
        if (at<PRG>(r)->prgpbklist.lcount != 0)
            return GPMEM_ERR_IN_USE;
    while (pool->poolprglist.head != 0) {
        PRG *prg = at<PRG>(bq_del_head(&pool->poolprglist, PRG_OFF_LINKS));
        UINT32 st = free_region(prg);
        if (st != 0)
            return st;
    }
    // The free headers lay inside the regions just destroyed, so the list is emptied without being
    // walked.
    memset(&pool->poolfreelist, 0, sizeof pool->poolfreelist);
    critical(crit_detach, pool);
    if (pool->poolname[0] != '\0')
        nobj_pdelete(NOBJ_POOL, pool);
    return release_record(pool);
}

extern "C" void pool_stats(void *poolkey, POOLSTATS *stats, UINT32 reset)
{
    POOL *pool = valid_pool(poolkey);
    if (pool == nullptr || stats == nullptr)
        return;
    StatsArgs args = {pool, stats, reset};
    critical(crit_stats, &args);
}

// Receives what send_state queued. The mark is cleared only after the callback, so a pool_destroy
// made from inside the callback answers GPMEM_ERR_MSG_PENDING; afterwards the packet may be queued
// again.
extern "C" void mem_intr(TCB *source_task, void *payload)
{
    MEMMSG *m = static_cast<MEMMSG *>(payload);
    if (m == nullptr)
        return;
    if (m->callback != nullptr)
        m->callback(m->poolkey, m->userkey, m->state);
    m->msgflags &= ~MEMMSG_PENDING;
}

// 0x1234 gives 0x12 | 0x123400, and the cast keeps 0x3412.
extern "C" UINT16 mem_swab16(UINT16 v)
{
    return (UINT16)((v >> 8) | (v << 8));
}

extern "C" UINT32 mem_swab32(UINT32 v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Only the low byte of the pattern is used: 0x1234 fills the buffer with 0x34. A null buffer is
// ignored.
extern "C" void set_mem(void *buffer, UINT32 buflen, UINT32 pattern)
{
    if (buffer != nullptr)
        memset(buffer, (int)(pattern & 0xFF), buflen);
}

extern "C" void clr_mem(void *buffer, UINT32 buflen)
{
    set_mem(buffer, buflen, 0);
}

extern "C" void memory_full(void)
{
    static const char fn[] = "memory_full";
    TCB *cur = current();
    rko_log_exc(fn, "Dynamic memory allocation failed (task %s)", cur != nullptr ? cur->taskname : "");
    RKOTASK *tasks = rkoctx.rkotask;
    if (tasks == nullptr) {
        rko_log_exc(fn, "Unable to access task control context!");
        return;
    }
    if (tasks->tcb_queue.lcount == 0) {
        rko_log_exc(fn, "No tasks currently defined.");
        return;
    }
    rko_log_exc(fn, "   POOL    | owner    | aloc PRGs | free PBKs | aloc PBKs | pbksize  ");
    rko_log_exc(fn, "========== | ======== | ========= | ========= | ========= | =========");
    // The queue's elements are linked through tcbflink, so the next task is read at that offset
    // inside the current one.
    for (void *t = tasks->tcb_queue.head; t != nullptr;
         t = reinterpret_cast<GPLQLINKS *>(static_cast<UINT8 *>(t) + kTcbLinks)->flink) {
        RKO_TCB *tcb = static_cast<RKO_TCB *>(t);
        for (POOL *p = static_cast<POOL *>(tcb->tcblib.libpmgmt.head); p != nullptr; p = p->poolflink) {
            // A wrong id means that poolflink cannot be relied on either, so the report ends here.
            if (p->poolid != POOL_ID) {
                rko_log_exc(fn, "ERROR: Pool with invalid ID found: 0x%08X", p->poolid);
                return;
            }
            if (p->poolflag & POOL_FLAG_LIMITED)
                continue;
            rko_log_exc(fn, "0x%08X | %-8s | %9u | %9u | %9u | %9u", cpu_addr32(p), tcb->tcbuser.taskname,
                        p->poolprglist.lcount, p->poolfreelist.lcount, p->poolcuralloc,
                        p->poolpbksize);
        }
    }
}
