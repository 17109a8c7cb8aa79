// RX/TX descriptors and their pools: allocation with 128 bytes of headroom, release with the
// checks that keep a frame from being freed while someone still waits for it, header room,
// copy and zero-copy buffer hand-over, and the transmit-complete callbacks.
#include "rko/rxtxd.h"

#include <stdio.h>
#include <string.h>

#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mrg.h"

namespace {

// Longest name the pools get here, not counting the terminator; buffers that hold a finished name
// are one byte larger.
const UINT32 kPoolNameMax = 31;    // characters of a kernel pool name
// A caller's name is first cut to this length, then suffixed_name cuts it again: 23 characters
// remain before the 8 of " [RXTXD]" and 21 before the 10 of " [PAYLOAD]".
const UINT32 kBaseNameMax = 32;

// The base name shortened from its end until base and suffix fit in 31 characters.
void suffixed_name(char *out, const char *base, const char *suffix)
{
    size_t keep = strlen(base);
    // The suffix must not be longer than 31 characters, because this subtraction is unsigned and
    // would wrap to a huge room.
    size_t room = kPoolNameMax - strlen(suffix);
    if (keep > room)
        keep = room;
    // The copy carries no terminator; the strcpy after it writes the suffix and ends the string.
    memcpy(out, base, keep);
    strcpy(out + keep, suffix);
}

// rxtxd_allocate stamps this id and rxtxd_deallocate replaces it, so the test separates a
// descriptor in use from a null or released one.
bool live(const RXTXD *r)
{
    return r != nullptr && r->txdId == RXTXD_TXD_ID;
}

}  // namespace

// Null becomes handle 0, and rxtxd_from_handle turns 0 back into null, so "no descriptor" survives
// the round trip.
extern "C" UINT32 rxtxd_handle(const RXTXD *rxtxd)
{
    return rxtxd != nullptr ? plat_ram_addr(rxtxd) : 0;
}

extern "C" RXTXD *rxtxd_from_handle(UINT32 handle)
{
    // The whole descriptor must lie inside RAM, not just its first byte. The id is not looked at
    // here; that is left to functions that test it, such as rxtxd_add_header.
    if (handle == 0 || !plat_ram_contains(handle, sizeof(RXTXD)))
        return nullptr;
    return static_cast<RXTXD *>(plat_ram_ptr(handle));
}

// Builds a control block around one pool of descriptors and, when payload_size is not zero, a
// second pool of buffers. The caller's key stays null until both exist, so a failure after the
// first check leaves null there and not a half-built pool.
extern "C" UINT32 rxtxd_pool_create(void **poolkey, UINT32 payload_size, POOLPARM *limit_parm,
                                    char *pool_name)
{
    static const char fn[] = "rxtxd_pool_create";
    if (poolkey == nullptr)
        return RXTXD_ERR_INVALID;
    // a descriptor handed to free_mem goes back to its pool
    gpmem_set_frame_release([](void *f) { return rxtxd_deallocate(static_cast<RXTXD *>(f)); });
    *poolkey = nullptr;
    // Keeps the later sum of payload and headroom inside 32 bits. With 128 bytes of headroom the
    // largest size accepted is 0xFFFFFF3F.
    if (payload_size > 0xFFFFFFFFu - RXTXD_HEADROOM - 64u)
        return RXTXD_ERR_NO_MEMORY;
    RXTXD_POOL *p = static_cast<RXTXD_POOL *>(mem_alloc_z(sizeof(RXTXD_POOL), MEM_TYPE_GENERAL));
    if (p == nullptr) {
        rko_log(fn, "Control Mem Alloc Create Failure");
        return RXTXD_ERR_NO_MEMORY;
    }
    // Zero-filled and one byte longer than the longest copy, so a name of 32 characters or more
    // still ends in a terminator.
    char base[kBaseNameMax + 1] = {};
    if (pool_name != nullptr) {
        memcpy(base, pool_name, strnlen(pool_name, kBaseNameMax));
    } else {
        // Without a name the pool is called after the running task, for example "t pool" for task
        // "t"; with no current task the prefix is empty.
        TCB *me = rko_task_getcurr();
        snprintf(base, sizeof base, "%s pool", me != nullptr ? me->taskname : "");
    }
    char name[kPoolNameMax + 1];
    suffixed_name(name, base, " [RXTXD]");
    p->poolkey = pool_create(sizeof(RXTXD), MEM_TYPE_GENERAL, limit_parm, name);
    if (p->poolkey == nullptr) {
        rko_log(fn, "Pooled Mem Create Failure (for pool %s)", name);
        free_mem(p);
        return RXTXD_ERR_NO_MEMORY;
    }
    if (payload_size != 0) {
        suffixed_name(name, base, " [PAYLOAD]");
        p->poolkey2 = pool_create(payload_size + RXTXD_HEADROOM, MEM_TYPE_SNOOP, limit_parm, name);
        if (p->poolkey2 == nullptr) {
            rko_log(fn, "Pooled Mem Create Failure (for pool %s)", name);
            // Undo in reverse order: the descriptor pool already exists and is reachable only
            // through the control block, so it has to go first.
            pool_destroy(p->poolkey);
            free_mem(p);
            return RXTXD_ERR_NO_MEMORY;
        }
    }
    // Holds the payload size without the headroom; rxtxd_allocate adds the headroom again when it
    // fills in a descriptor.
    p->bufSize = payload_size;
    // The id is set after both pools exist, since rxtxd_allocate and rxtxd_pool_destroy accept a
    // block on the strength of it.
    p->rxtxdPoolID = RXTXD_POOL_ID;
    *poolkey = p;
    return 0;
}

// Destroys the descriptor pool, then the payload pool, then the control block. A refusal by either
// pool ends the call with the id still valid, so the caller can try again later.
extern "C" UINT32 rxtxd_pool_destroy(void *poolkey)
{
    static const char fn[] = "rxtxd_pool_destroy";
    RXTXD_POOL *p = static_cast<RXTXD_POOL *>(poolkey);
    if (p == nullptr || p->rxtxdPoolID != RXTXD_POOL_ID) {
        rko_log(fn, "Invalid Rxtxd Pool Pointer");
        return RXTXD_ERR_INVALID;
    }
    if (p->poolkey != nullptr) {
        UINT32 st = pool_destroy(p->poolkey);
        if (st != 0) {
            rko_log(fn, "Pooled Mem destroy Failure");
            return st;
        }
        // Cleared so that a repeated call, after the payload pool refused, skips this pool and
        // does not destroy it twice.
        p->poolkey = nullptr;
    }
    if (p->poolkey2 != nullptr) {
        UINT32 st = pool_destroy(p->poolkey2);
        if (st != 0) {
            rko_log(fn, "Pooled Mem destroy Failure");
            return st;
        }
        p->poolkey2 = nullptr;
    }
    // Marked before the memory goes back, so that a second destroy with the same key fails the id
    // check.
    p->rxtxdPoolID = RXTXD_POOL_FREE_ID;
    return free_mem(p);
}

// Takes a descriptor and, if the pool has payloads, a buffer for it. The caller gets both or null,
// never a descriptor whose buffer is missing from a pool that has them.
extern "C" RXTXD *rxtxd_allocate(void *poolkey)
{
    RXTXD_POOL *p = static_cast<RXTXD_POOL *>(poolkey);
    if (p == nullptr || p->rxtxdPoolID != RXTXD_POOL_ID) {
        rko_log("rxtxd_allocate", "Invalid RXTXD_POOL [0x%08X]", plat_ram_addr(p));
        // A bad pool key counts as a programming error and asks for a hold, unlike an empty pool,
        // which just gives null.
        rko_task_hold(nullptr, nullptr);
        return nullptr;
    }
    RXTXD *r = static_cast<RXTXD *>(pool_alloc(p->poolkey));
    if (r == nullptr)
        return nullptr;
    // Pool memory may carry an earlier frame. Clearing it gives length 0, no pending transmit, no
    // acknowledge waiter and free callback slots, which rxtxd_deallocate and rxtxd_reg_txnotif
    // rely on.
    memset(r, 0, sizeof *r);
    r->txdId = RXTXD_TXD_ID;
    r->flags = RXTXD_FLAG_ALLOCATED;
    r->classofservice = 3;
    r->protSpec.protType = RXTXD_PROT_NONE;
    if (p->poolkey2 != nullptr) {
        UINT8 *buf = static_cast<UINT8 *>(pool_alloc(p->poolkey2));
        if (buf == nullptr) {
            // Same order as in rxtxd_deallocate: the descriptor stops being live before its memory
            // is given back.
            r->txdId = RXTXD_TXD_FREE_ID;
            free_mem(r);
            return nullptr;
        }
        r->pDataTop = buf;
        // Data starts behind the headroom so that headers can be put in front without a copy. A
        // payload of 1600 gives pData at offset 128 and a bufSize of 1728, which counts from
        // pDataTop.
        r->pData = buf + RXTXD_HEADROOM;
        r->bufSize = p->bufSize + RXTXD_HEADROOM;
    }
    return r;
}

// Makes its checks before it changes anything, so a refused descriptor is still intact and can be
// released once the waiter or the transmit is done. The buffer goes back first, then the
// descriptor.
extern "C" UINT32 rxtxd_deallocate(RXTXD *rxtxd)
{
    static const char fn[] = "rxtxd_deallocate";
    if (rxtxd == nullptr || rxtxd->txdId != RXTXD_TXD_ID) {
        if (rxtxd != nullptr && rxtxd->txdId == RXTXD_TXD_FREE_ID)
            rko_log(fn, "Previously free'd RXTXD Pointer");
        else
            rko_log(fn, "Invalid RXTXD Pointer");
        return RXTXD_ERR_INVALID;
    }
    TCB *me = rko_task_getcurr();
    if (rxtxd->rxack_tcb != nullptr) {
        rko_log(fn, "RX Acknowledge Keys Non-Zero [RXTXD = 0x%08X] (curr TCB = 0x%08X)",
                rxtxd_handle(rxtxd), plat_ram_addr(me));
        return RXTXD_ERR_PENDING;
    }
    if (rxtxd->stateTxPending != RXTXD_TXP_NONE) {
        rko_log(fn, "TX Pending state of 0x%08X [RXTXD = 0x%08X] (curr TCB = 0x%08X)",
                rxtxd->stateTxPending, rxtxd_handle(rxtxd), plat_ram_addr(me));
        return RXTXD_ERR_PENDING;
    }
    if (rxtxd->pDataTop != nullptr) {
        // A failure here is logged and the release goes on; the status returned is that of the
        // descriptor itself.
        if (free_mem(rxtxd->pDataTop) != 0)
            rko_log(fn, "Error Deallocating RXTXD Buffer");
        rxtxd->pDataTop = nullptr;
        rxtxd->pData = nullptr;
    }
    // Must precede free_mem: the changed id lets a second release be reported as "Previously
    // free'd".
    rxtxd->txdId = RXTXD_TXD_FREE_ID;
    UINT32 st = free_mem(rxtxd);
    if (st != 0)
        rko_log(fn, "Error Deallocating RXTXD");
    return st;
}

// Grows the frame towards the front by moving pData back and adding to the length. The new bytes
// are not written, so the caller fills in the header afterwards.
extern "C" UINT32 rxtxd_add_header(RXTXD *rxtxd, UINT32 header_len)
{
    if (!live(rxtxd)) {
        rko_log("rxtxd_add_header", "Invalid RXTXD Pointer");
        return RXTXD_ERR_INVALID;
    }
    if (rxtxd->pDataTop == nullptr || rxtxd->pData == nullptr)
        return RXTXD_ERR_NO_ROOM;
    size_t room = (size_t)(rxtxd->pData - rxtxd->pDataTop);
    // Summed in 64 bits so that an overflow of the 32-bit length is seen and not wrapped. A total
    // of zero is refused as well, which makes adding nothing to an empty frame an error.
    uint64_t new_len = (uint64_t)rxtxd->length + header_len;
    if (header_len > room || new_len == 0 || new_len > 0xFFFFFFFFu)
        return RXTXD_ERR_NO_ROOM;
    rxtxd->pData -= header_len;
    rxtxd->length += header_len;
    return 0;
}

// Drops bytes from the front by moving pData forward. They become headroom that a later
// rxtxd_add_header can use.
extern "C" UINT32 rxtxd_remove_header(RXTXD *rxtxd, UINT32 header_len)
{
    if (!live(rxtxd)) {
        rko_log("rxtxd_remove_header", "Invalid RXTXD Pointer");
        return RXTXD_ERR_INVALID;
    }
    if (rxtxd->pDataTop == nullptr || rxtxd->pData == nullptr)
        return RXTXD_ERR_NO_ROOM;
    // Removing exactly the whole length is allowed and leaves an empty frame: 20 of 20 bytes
    // passes, 21 of 20 does not.
    if (header_len > rxtxd->length) {
        rko_log("rxtxd_remove_header", "Adjustment < length of data");
        return RXTXD_ERR_TOO_LONG;
    }
    rxtxd->pData += header_len;
    rxtxd->length -= header_len;
    return 0;
}

// Copies data, addressing, flags, times and protocol fields into a descriptor that has its own
// buffer. Pending state, acknowledge fields and callbacks stay those of the target, as they belong
// to whoever waits on that one.
extern "C" UINT32 rxtxd_duplicate(RXTXD *currRxtxd, RXTXD *newRxtxd)
{
    if (!live(currRxtxd) || !live(newRxtxd))
        return RXTXD_ERR_INVALID;
    if (newRxtxd->pDataTop == nullptr || newRxtxd->pData == nullptr)
        return RXTXD_ERR_NO_ROOM;
    if (currRxtxd->length != 0 && currRxtxd->pData == nullptr)
        return RXTXD_ERR_INVALID;
    // Splits the target buffer at pData: used is what lies in front, room what lies behind, taken
    // as 0 if pData is at or past the end.
    size_t used = (size_t)(newRxtxd->pData - newRxtxd->pDataTop);
    size_t room = newRxtxd->bufSize > used ? newRxtxd->bufSize - used : 0;
    // A frame too long for the space behind pData borrows headroom. For 1700 bytes into a 1600
    // payload, room is 1600 and need is 100, so pData moves from offset 128 to 28. If the headroom
    // is too small, the call returns with the target unchanged.
    if (currRxtxd->length > room) {
        size_t need = currRxtxd->length - room;
        // rxtxd_add_header would also add to the length; only the data start moves here
        if (need > used)
            return RXTXD_ERR_NO_ROOM;
        newRxtxd->pData -= need;
    }
    newRxtxd->flags = currRxtxd->flags;
    newRxtxd->ifNum = currRxtxd->ifNum;
    newRxtxd->srcDemux = currRxtxd->srcDemux;
    newRxtxd->dstDemux = currRxtxd->dstDemux;
    newRxtxd->srcDevice = currRxtxd->srcDevice;
    newRxtxd->dstDevice = currRxtxd->dstDevice;
    newRxtxd->classofservice = currRxtxd->classofservice;
    newRxtxd->timestampStart = currRxtxd->timestampStart;
    newRxtxd->timestampEnd = currRxtxd->timestampEnd;
    newRxtxd->protSpec = currRxtxd->protSpec;
    if (currRxtxd->length != 0)
        memmove(newRxtxd->pData, currRxtxd->pData, currRxtxd->length);
    newRxtxd->length = currRxtxd->length;
    return 0;
}

// Passes ownership of the buffer from one descriptor to the other without touching the data. The
// target must have none, because its pointer would be overwritten and that buffer lost.
extern "C" UINT32 rxtxd_move_buffer(RXTXD *srcRxtxd, RXTXD *dstRxtxd)
{
    static const char fn[] = "rxtxd_move_buffer";
    if (!live(srcRxtxd) || !live(dstRxtxd))
        return RXTXD_ERR_INVALID;
    if (dstRxtxd->pDataTop != nullptr) {
        rko_log(fn, "Destination Rxtxd already has attached buffer");
        return RXTXD_ERR_INVALID;
    }
    if (srcRxtxd->pDataTop == nullptr) {
        rko_log(fn, "Source Rxtxd has no attached buffer");
        return RXTXD_ERR_INVALID;
    }
    UINT32 type = srcRxtxd->protSpec.protType;
    dstRxtxd->protSpec.protType = type;
    dstRxtxd->dstDevice = srcRxtxd->dstDevice;
    dstRxtxd->dstDemux = srcRxtxd->dstDemux;
    dstRxtxd->srcDevice = srcRxtxd->srcDevice;
    dstRxtxd->srcDemux = srcRxtxd->srcDemux;
    // Copies just the protocol member that the type selects. An unknown type is logged, but the
    // buffer is still handed over.
    switch (type) {
    case RXTXD_PROT_NONE:
        break;
    case RXTXD_PROT_TYPE_IP:
        dstRxtxd->protSpec.prot.ip = srcRxtxd->protSpec.prot.ip;
        break;
    case RXTXD_PROT_TYPE_HDLC:
        dstRxtxd->protSpec.prot.hdlc = srcRxtxd->protSpec.prot.hdlc;
        break;
    case RXTXD_PROT_TYPE_SS7:
        dstRxtxd->protSpec.prot.ss7 = srcRxtxd->protSpec.prot.ss7;
        break;
    case RXTXD_PROT_TYPE_MBOX:
        dstRxtxd->protSpec.prot.mbox = srcRxtxd->protSpec.prot.mbox;
        break;
    default:
        rko_log(fn, "ERROR: Unknown RXTXD protocol type [0x%X]", type);
        break;
    }
    dstRxtxd->pDataTop = srcRxtxd->pDataTop;
    dstRxtxd->bufSize = srcRxtxd->bufSize;
    dstRxtxd->pData = srcRxtxd->pData;
    dstRxtxd->length = srcRxtxd->length;
    // The source must forget the buffer, or releasing both descriptors would free it twice.
    srcRxtxd->pDataTop = nullptr;
    srcRxtxd->bufSize = 0;
    srcRxtxd->pData = nullptr;
    srcRxtxd->length = 0;
    return 0;
}

extern "C" UINT32 rxtxd_set_protocol(RXTXD *rxtxd, UINT32 protType)
{
    if (rxtxd != nullptr) {
        // Clears the fields of the former protocol so that none can be read as fields of the new
        // one; set the type first, then its fields.
        memset(&rxtxd->protSpec, 0, sizeof rxtxd->protSpec);
        rxtxd->protSpec.protType = protType;
    }
    return 0;
}

// Sets the two values independently; RXTXD_TXP_KEEP leaves one as it is. A state other than
// RXTXD_TXP_NONE makes rxtxd_deallocate refuse the descriptor.
extern "C" void rxtxd_txpending(RXTXD *rxtxd, UINT32 restype, UINT32 state)
{
    if (rxtxd == nullptr)
        return;
    if (restype != RXTXD_TXP_KEEP)
        rxtxd->resTxPending = restype;
    if (state != RXTXD_TXP_KEEP)
        rxtxd->stateTxPending = state;
}

extern "C" UINT32 rxtxd_reg_txnotif(RXTXD *rxtxd, RXTXD_TX_NOTIF txComplete, void *txnKey,
                                    UINT32 txnParam)
{
    if (!live(rxtxd)) {
        rko_log("rxtxd_reg_txnotif", "Invalid RXTXD Pointer");
        return RXTXD_ERR_INVALID;
    }
    // The first slot without a function is taken, so callbacks fill the array from the front in
    // the order of registration.
    for (RXTXD_TXN &slot : rxtxd->txNotif) {
        if (slot.txComplete == nullptr) {
            slot.txComplete = txComplete;
            slot.txnKey = txnKey;
            slot.txnParam = txnParam;
            return 0;
        }
    }
    // a lost completion callback would leave its owner waiting forever: refuse it loudly
    rko_log("rxtxd_reg_txnotif", "TX notify slots full [RXTXD = 0x%08X]", rxtxd_handle(rxtxd));
    return RXTXD_ERR_TXN_FULL;
}

// Runs the callbacks in slot order and stops at the first empty slot, which works because
// registration leaves no gaps.
extern "C" void rxtxd_issue_txnotif(RXTXD *rxtxd, UINT32 status)
{
    if (rxtxd == nullptr)
        return;
    for (RXTXD_TXN &slot : rxtxd->txNotif) {
        if (slot.txComplete == nullptr)
            break;
        RXTXD_TX_NOTIF f = slot.txComplete;
        void *key = slot.txnKey;
        UINT32 param = slot.txnParam;
        // Emptied before the call, so a callback runs once per registration. If it issues
        // notifications for the same descriptor again, slot 0 is already empty and the inner call
        // ends at once.
        slot.txComplete = nullptr;
        slot.txnKey = nullptr;
        slot.txnParam = 0;
        f(key, param, rxtxd, status);
    }
}

// The state is the index, so the order of the table has to follow the state values: state 2 gives
// "RES_TX" padded to ten characters. Values past the table give "?".
extern "C" const char *rxtxd_txpending_name(UINT32 state)
{
    static const char *const names[] = {"(NOT A TX)", "SOON TO BE", "RES_TX    ", "RES_BEGIN ",
                                        "RES_FAILED", "HW_IFACE  ", "QUEUED    ", "NOTIF     ",
                                        "SQ_READ   ", "ERROR     "};
    return state < sizeof names / sizeof names[0] ? names[state] : "?";
}
