// Snapshot mode: every memory access of a console command becomes a request to the host console
// tool on host channel 248, which serves a saved image of a board. Answers are checked against
// the request they answer (function, address, count) and kept in a bounded cache until the
// commands hand them back; the console task serves its own service queue while it waits, so
// typing "abort" on any transport ends the wait.
#include <stddef.h>
#include <string.h>

#include "contrans.h"
#include "rko/klog.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/task.h"

namespace {

/* Words of a cached block (SNAPBLK), in the user area of the frame that holds its data. */
#define SB_WORD(field) (offsetof(SNAPBLK, field) / sizeof(UINT32))
// Each value is a word index into userArea: a field at byte 8 of SNAPBLK gives 8 / 4 = 2.
enum {
    SB_INFO = SB_WORD(info),
    SB_TYPE = SB_WORD(type),
    SB_OFFSET = SB_WORD(offset),
    SB_LEN = SB_WORD(len),
    SB_USES = SB_WORD(usecount),
    SB_MEMOFF = SB_WORD(memptr),
};
static_assert(sizeof(SNAPBLK) <= sizeof(((RXTXD *)nullptr)->userArea), "cache block in the frame");

constexpr UINT32 kSuperFrames = 4;

// There is room for one awaited answer only: request() writes the want_ fields before it sends,
// snap_rx_notif checks the answer against them and leaves it in snaprx for request() to collect.
struct SnapState {
    GPLQOWN cache;            /* "$console snapshot cache" */
    bool ready;
    void *super_pool;         /* "$console super-sized" */
    RXTXD *snaprx;            /* the answer just received */
    UINT32 want_func, want_addr, want_count;
    UINT32 dropped;
};

SnapState g_snap;

void serve_svcq(void)
{
    rko_svcq_rcvd(rko_svcq_read());
}

void send_queue_tx(RXTXD *f)
{
    queue_tx(f);
}

const SNAP_IO kLiveIo = {send_queue_tx, serve_svcq};
const SNAP_IO *g_io = &kLiveIo;

CMD_CTL *ctl(void)
{
    return cmd_console();
}

bool verbose(void)
{
    CMD_CTL *c = ctl();
    return c && (c->cmd_flags & CMD_FLAG_VERBOSE);
}

#define VERBOSE(...)              \
    do {                          \
        if (verbose())            \
            cmdPrintf(__VA_ARGS__); \
    } while (0)

// memptr is an offset from pData, not a pointer: SNAP_DATA in a frame used as received, 0 in an
// assembled one. A SNAP_FN_GETADDR block holds a board address there instead, so the loops that
// compare data pointers skip such blocks first.
UINT8 *data_of(RXTXD *f)
{
    return f->pData + f->userArea[SB_MEMOFF];
}

RXTXD *first_block(void)
{
    return (RXTXD *)g_snap.cache.queue.head;
}

RXTXD *next_block(RXTXD *f)
{
    return (RXTXD *)f->userLinks.flink;
}

// All three values must match exactly: a request for 16 bytes inside a cached block of 256 is a
// miss and gets its own block.
RXTXD *find_block(UINT32 type, UINT32 offset, UINT32 len)
{
    for (RXTXD *f = first_block(); f; f = next_block(f)) {
        if (f->userArea[SB_TYPE] == type && f->userArea[SB_OFFSET] == offset &&
            f->userArea[SB_LEN] == len)
            return f;
    }
    return nullptr;
}

void free_block(RXTXD *f)
{
    del_elem_own(f, &g_snap.cache, 0);
    rxtxd_deallocate(f);
}

// Creates the pool on first use. After a failure snap_pool is null again, so the next request
// tries once more.
bool pools_ready(CMD_CTL *c)
{
    if (c->snap_pool)
        return true;
    char name[] = "$console snap resolve";
    if (rxtxd_pool_create(&c->snap_pool, SNAP_MAX_PIECE, nullptr, name) != 0 || !c->snap_pool) {
        c->snap_pool = nullptr;
        cmdPrintf("ERROR: unable to create snap resolve pool");
        return false;
    }
    return true;
}

/* Sends one request and serves the service queue until its answer (or the end of the wait). */
RXTXD *request(CMD_CTL *c, UINT32 func, UINT32 addr, UINT32 count)
{
    RXTXD *req = rxtxd_allocate(c->snap_pool);
    if (!req) {
        VERBOSE("VERBOSE: get_snapmem: rxtxd_allocate - MEM FULL");
        return nullptr;
    }
    SNAPPKT pkt = {(UINT8)func, 0, 0, addr, count};
    req->length = snapPutPkt(req->pData, &pkt);
    req->srcDemux = QZCHAN_CONSOLE;
    req->dstDemux = QZCHAN_SNAPSHOT;
    req->srcDevice = 0;
    req->dstDevice = 0;
    req->userArea[CON_UA_MODE] = CON_MODE_SNAP;
    g_snap.want_func = func;
    g_snap.want_addr = addr;
    g_snap.want_count = count;
    g_snap.snaprx = nullptr;
    // Set before the send, because queue_tx may find the transport failed and call
    // snap_tx_complete at once, which clears the flag. Set afterwards, it would miss that failure
    // and the loop would wait for an answer that cannot come.
    c->cmd_flags |= CMD_FLAG_SNAPWAIT;
    VERBOSE("VERBOSE: get_snapmem: queue_tx (type = 0x%08X)", func);
    g_io->send(req);
    VERBOSE("VERBOSE: snap_sq_loop: entering snapshot SQ loop...");
    // An accepted answer, a malformed one, "abort" or a failed send clears the flag; an answer to
    // some other request leaves it set.
    while (c->cmd_flags & CMD_FLAG_SNAPWAIT)
        g_io->serve_once();
    VERBOSE("VERBOSE: snap_sq_loop: ...exiting snapshot SQ loop");
    RXTXD *ans = g_snap.snaprx;
    g_snap.snaprx = nullptr;
    if (!ans)
        VERBOSE("VERBOSE: get_snapmem: failed to get memory");
    return ans;
}

void cache_insert(RXTXD *f, UINT32 type, UINT32 offset, UINT32 len)
{
    f->userArea[SB_INFO] = CON_MODE_SNAP;
    f->userArea[SB_TYPE] = type;
    f->userArea[SB_OFFSET] = offset;
    f->userArea[SB_LEN] = len;
    // The caller that fetched the block holds its first use. An address block is not counted:
    // snap_done_mem skips it, so it stays cached for later calls.
    f->userArea[SB_USES] = type == SNAP_FN_GETADDR ? 0 : 1;
    ins_tail_own(f, &g_snap.cache, 0);
}

/* The cached block of (type, offset, len), fetched when it is not there yet. */
RXTXD *get_block(UINT32 type, UINT32 offset, UINT32 len)
{
    CMD_CTL *c = ctl();
    if (!c || !g_snap.ready)
        return nullptr;
    if (RXTXD *f = find_block(type, offset, len)) {
        if (type != SNAP_FN_GETADDR) {
            // One more use would wrap the count to 0, and snap_done_mem would then take a block in
            // use for one without uses; the call fails instead.
            if (f->userArea[SB_USES] == 0xFFFFFFFFu) {
                rko_log("$console - get_snapmem", "too many uses of cache block [0x%08X]",
                        rxtxd_handle(f));
                return nullptr;
            }
            f->userArea[SB_USES]++;
        }
        VERBOSE("VERBOSE: get_snapmem: from cache (offset = 0x%08X, len = %u, ptr = 0x%08X)",
                offset, len, cmd_board_addr(data_of(f)));
        return f;
    }
    if (len > SNAP_MAX_BLOCK) {
        VERBOSE("VERBOSE: get_snapmem: SUPER RXTXD TOO BIG (len = %u)", len);
        return nullptr;
    }
    // Nothing is evicted to make room, as commands may still hold pointers into the cached frames.
    // Blocks already cached were found above and can still be shared when the cache is full.
    if (g_snap.cache.queue.lcount >= SNAP_CACHE_MAX) {
        cmdPrintf("ERROR: snapshot cache full (%u blocks in use)", g_snap.cache.queue.lcount);
        return nullptr;
    }
    RXTXD *super = nullptr;
    if (len > SNAP_MAX_PIECE) {
        if (!g_snap.super_pool) {
            POOLPARM parm;
            memset(&parm, 0, sizeof parm);
            parm.bufcnt = kSuperFrames;
            char name[] = "$console super-sized";
            if (rxtxd_pool_create(&g_snap.super_pool, SNAP_MAX_BLOCK, &parm, name) != 0) {
                g_snap.super_pool = nullptr;
                VERBOSE("VERBOSE: get_snapmem: SUPER RXTXD NO POOL");
                return nullptr;
            }
        }
        super = rxtxd_allocate(g_snap.super_pool);
        if (!super) {
            VERBOSE("VERBOSE: get_snapmem: SUPER RXTXD - MEM FULL");
            return nullptr;
        }
        // The pieces are copied to the start of this frame without a packet header, so its data
        // offset is 0.
        super->userArea[SB_MEMOFF] = 0;
        VERBOSE("VERBOSE: get_snapmem: got SUPER (len = %u)", len);
    }
    if (!pools_ready(c)) {
        if (super)
            rxtxd_deallocate(super);
        return nullptr;
    }
    UINT32 done = 0;
    // The body runs at least once because an address request has len 0 and must still be sent.
    // With len = 2 * SNAP_MAX_PIECE + 10 it runs three times: two full pieces, then 10 bytes.
    do {
        UINT32 piece = len - done > SNAP_MAX_PIECE ? SNAP_MAX_PIECE : len - done;
        if (super && done)
            VERBOSE("VERBOSE: get_snapmem: multiple requests (nextoff = 0x%08X, nextlen = %u)",
                    offset + done, piece);
        RXTXD *ans = request(c, type, offset + done, piece);
        // One missing piece fails the whole block; the frame with the part already copied is given
        // back and nothing is cached.
        if (!ans) {
            if (super)
                rxtxd_deallocate(super);
            return nullptr;
        }
        VERBOSE("VERBOSE: get_snapmem: got memory (offset = 0x%08X, len = %u, ptr = 0x%08X)",
                offset + done, piece, cmd_board_addr(data_of(ans)));
        if (!super) {
            // A single answer is cached as it came, without a copy; from here the cache owns the
            // frame.
            cache_insert(ans, type, offset, len);
            return ans;
        }
        memcpy(super->pData + done, data_of(ans), piece);
        rxtxd_deallocate(ans);
        done += piece;
    } while (done < len);
    super->length = len;
    VERBOSE("VERBOSE: get_snapmem: read all data of SUPER RXTXD");
    cache_insert(super, type, offset, len);
    return super;
}

}  // namespace

// Besides emptying the state this makes ready false, so the accessors return null until snap_init
// runs again. An installed SNAP_IO stays in force.
void snap_reset(void)
{
    g_snap = SnapState{};
}

void snap_set_io(const SNAP_IO *io)
{
    g_io = io ? io : &kLiveIo;
}

// The queue is set up only once, since doing it again would lose the linked blocks. The operations
// table is attached on each call and is static because the control block keeps a pointer to it.
extern "C" void snap_init(void)
{
    if (!g_snap.ready) {
        gplq_init_own(&g_snap.cache, "$console snapshot cache", RXTXD_TXD_ID,
                      (UINT32)offsetof(RXTXD, userLinks), (UINT32)offsetof(RXTXD, userLinksOwner));
        g_snap.ready = true;
    }
    static const CMD_SNAP_OPS ops = {snap_get_mem, snap_done_mem, snap_resolve_addr,
                                     snap_get_rkoctx, snap_get_ppcregs};
    if (CMD_CTL *c = ctl())
        c->snap_ops = &ops;
}

extern "C" void snap_rx_notif(TASK_VSOCK *t, RXTXD *f)
{
    CMD_CTL *c = ctl();
    if (!c || !f)
        return;
    UINT32 len = f->length;
    const UINT8 *p = f->pData;
    // Printable characters start at 0x20, so the first byte tells a typed line from a binary
    // packet, even on the host transport.
    bool text = len > 0 && p[0] >= 0x20;
    if (!text && t && t->type == RESTYPE_HBUS && len < SNAP_HDR_LEN) {
        cmdPrintf("Too Small from Host (%u) [need %u]! Aborting SNAPMEM request...", len,
                  SNAP_HDR_LEN);
        rxtxd_deallocate(f);
        c->cmd_flags &= ~CMD_FLAG_SNAPWAIT;
        return;
    }
    SNAPPKT pkt;
    if (!text && snapGetPkt(p, len, &pkt) != 0) {
        UINT32 func = pkt.func, addr = pkt.addr, count = pkt.count;
        // The address is compared for memory reads only: the answer to an address request carries
        // its result in that field, which need not equal the 0 that was sent.
        bool ours = func == g_snap.want_func &&
                    (func != SNAP_FN_READMEM || addr == g_snap.want_addr);
        if (!ours) {
            // A late answer to a request given up, or one nobody asked for: never a command.
            g_snap.dropped++;
            rxtxd_deallocate(f);
            return;
        }
        UINT32 need = func == SNAP_FN_GETADDR ? 0
                      : func == SNAP_FN_PPCREGS ? SNAP_PPCREGS_LEN
                                                : g_snap.want_count;
        // Extra data is accepted, missing data is not: with need 64, count 64 and 70 data bytes
        // pass, count 64 and 60 bytes fail. get_block relies on this when it copies a piece.
        if (func != SNAP_FN_GETADDR && (count != need || len - SNAP_HDR_LEN < need)) {
            cmdPrintf("Bad answer from Host (count %u, data %u) [need %u]! Aborting SNAPMEM "
                      "request...", count, len - SNAP_HDR_LEN, need);
            g_snap.dropped++;
            rxtxd_deallocate(f);
            c->cmd_flags &= ~CMD_FLAG_SNAPWAIT;
            return;
        }
        if (func == SNAP_FN_GETADDR) {
            // The result arrives in the packet's address field; snap_get_rkoctx reads it back from
            // this word.
            f->userArea[SB_MEMOFF] = addr;
            VERBOSE("VERBOSE: snap_rx_notif: N_TGetAddr (offset = 0x%08X, len = %u, ptr = "
                    "0x%08X)", addr, count, addr);
        } else {
            f->userArea[SB_MEMOFF] = SNAP_DATA;
            VERBOSE("VERBOSE: snap_rx_notif: N_ReadMem (offset = 0x%08X, len = %u, ptr = 0x%08X)",
                    addr, count, cmd_board_addr(p + SNAP_DATA));
        }
        // The frame is kept, not freed: request() takes it once the cleared flag ends its loop.
        g_snap.snaprx = f;
        c->cmd_flags &= ~CMD_FLAG_SNAPWAIT;
        return;
    }
    if (len >= 5 && memcmp(p, "abort", 5) == 0) {
        cmdPrintf("Aborting SNAPMEM request...");
        c->cmd_flags &= ~CMD_FLAG_SNAPWAIT;
    } else {
        con_send_to(t, "Waiting for SNAPMEM Response... enter 'abort' to cancel");
    }
    rxtxd_deallocate(f);
}

// A successful send leaves the wait running, because the answer is still to come; an error ends
// it, and request() returns null.
extern "C" void snap_tx_complete(RXTXD *f, UINT32 status)
{
    CMD_CTL *c = ctl();
    if (status != 0 && c && (c->cmd_flags & CMD_FLAG_SNAPWAIT)) {
        VERBOSE("VERBOSE: snap_tx_complete: error [0x%08X]", status);
        c->cmd_flags &= ~CMD_FLAG_SNAPWAIT;
    }
    if (f)
        rxtxd_deallocate(f);
}

// Called while no answer is awaited; on true the caller frees the frame. A first byte of 1 to 3
// lies below printable text, so an ordinary typed line does not match. Without this check a late
// packet would be run as a command.
bool snap_is_stray_answer(const TASK_VSOCK *t, const RXTXD *f)
{
    if (!t || !f || t->type != RESTYPE_HBUS)
        return false;
    if (f->srcDemux == QZCHAN_SNAPSHOT || (f->length >= SNAP_HDR_LEN && f->pData[0] >= 1 &&
                                             f->pData[0] <= 3)) {
        g_snap.dropped++;
        return true;
    }
    return false;
}

UINT32 snap_cache_count(void)
{
    return g_snap.ready ? g_snap.cache.queue.lcount : 0;
}

UINT32 snap_dropped_answers(void)
{
    return g_snap.dropped;
}

// CMD_MEM_RAW is a flag inside the length: it is stripped before the request and permits address
// 0, which is otherwise refused as null.
extern "C" void *snap_get_mem(void *address, UINT32 length)
{
    bool raw = length & CMD_MEM_RAW;
    UINT32 len = length & ~CMD_MEM_RAW;
    if (!address && !raw)
        return nullptr;
    RXTXD *f = get_block(SNAP_FN_READMEM, (UINT32)(uintptr_t)address, len);
    return f ? data_of(f) : nullptr;
}

// Asks the host where the context lies, then reads sizeof(RKOCTX) bytes from there. Only the
// returned context is to be handed back through snap_done_mem, not the address block.
extern "C" void *snap_get_rkoctx(void)
{
    RXTXD *a = get_block(SNAP_FN_GETADDR, 0, 0);
    if (!a)
        return nullptr;
    UINT32 where = a->userArea[SB_MEMOFF];
    RXTXD *f = get_block(SNAP_FN_READMEM, where, (UINT32)sizeof(RKOCTX));
    return f ? data_of(f) : nullptr;
}

extern "C" void *snap_get_ppcregs(void)
{
    RXTXD *f = get_block(SNAP_FN_PPCREGS, 0, SNAP_PPCREGS_LEN);
    return f ? data_of(f) : nullptr;
}

// Takes the exact pointer an accessor returned; one into the middle of a block matches nothing and
// is logged. Two gets of the same block need two calls here, and the second frees the frame.
extern "C" void snap_done_mem(void *memaddr)
{
    for (RXTXD *f = g_snap.ready ? first_block() : nullptr; f; f = next_block(f)) {
        if (f->userArea[SB_TYPE] == SNAP_FN_GETADDR || data_of(f) != memaddr)
            continue;
        if (f->userArea[SB_USES] == 0)
            break;
        if (--f->userArea[SB_USES] == 0)
            free_block(f);
        // The loop must not go on from here: f may just have been freed, and its link could no
        // longer be read.
        return;
    }
    // A console programming error: reported, and the console goes on.
    rko_log("$console - snap_done_mem", "memory being freed isn't in cache");
}

// Turns a pointer into cached data back into the address it was read from: in a block with offset
// 0x1000 and length 0x100, data + 0x24 gives 0x1024, while data + 0x100 is already outside.
extern "C" UINT32 snap_resolve_addr(void *addr)
{
    const UINT8 *p = (const UINT8 *)addr;
    for (RXTXD *f = g_snap.ready ? first_block() : nullptr; f; f = next_block(f)) {
        if (f->userArea[SB_TYPE] == SNAP_FN_GETADDR)
            continue;
        const UINT8 *m = data_of(f);
        if (p >= m && p < m + f->userArea[SB_LEN])
            return f->userArea[SB_OFFSET] + (UINT32)(p - m);
    }
    return cmd_board_addr(addr);
}
