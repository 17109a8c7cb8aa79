// The demultiplexing hash of a resource: 128 buckets by the first demultiplexing value, more
// specific addresses first within a bucket, and a default socket. Used only in the owner task.
#include <string.h>

#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "vsock_int.h"

namespace {

// Finds the socket for a received demultiplexing value. Each bucket's first entry lives inside the
// resource's table and further ones are heap blocks chained by flink, so adding and deleting move
// contents between entries to keep that first entry in place. addHashEnt refuses colliding
// addresses and keeps the order by specificity, and findHashEnt relies on both. Entries point into
// the socket itself, so a socket must be removed with delHashEnt before it is freed or its address
// changes.
const UINT32 kBucketMask = RES_HASH_BUCKETS - 1;

bool single(const RESADDR *a)
{
    return (a->flags & RESA_SINGLEADDR) != 0;
}

bool used(const RESADDR *a, int k)
{
    return (a->demuxAddr[k].flags & DEMUX_VALUE_USED) != 0;
}

// Two addresses with the same first value collide unless a used value 1-3 tells them apart.
bool collides(const RESADDR *a, const RESADDR *b)
{
    if (single(a) && single(b))
        return true;
    for (int k = 1; k <= 3; k++) {
        if (used(a, k) && used(b, k) && a->demuxAddr[k].demuxValue != b->demuxAddr[k].demuxValue)
            return false;
    }
    return true;
}

UINT32 specificity(const RESADDR *a)
{
    UINT32 n = 0;
    for (int k = 0; k <= 3; k++)
        n += used(a, k) ? 1 : 0;
    return n;
}

}  // namespace

extern "C" UINT32 addHashEnt(VSOCKCTX *pVSock)
{
    if (pVSock == nullptr || pVSock->pResource == nullptr)
        return VSOCK_ERR_HANDLE;
    RESADDR *addr = &pVSock->demuxAddr;
    UINT32 first = addr->demuxAddr[0].demuxValue;
    RESHASHENT *head = &pVSock->pResource->resHash.hashEnt[first & kBucketMask];
    if (head->pVSock == nullptr) {
        head->pVSock = pVSock;
        head->pSockAddr = addr;
        return 0;
    }
    for (RESHASHENT *e = head; e != nullptr; e = static_cast<RESHASHENT *>(e->flink)) {
        // The first values must be compared because a bucket mixes them: with 128 buckets, 2 and
        // 130 both land in bucket 2. The check covers the whole chain before anything is
        // allocated, so a refusal changes nothing.
        if (e->pSockAddr->demuxAddr[0].demuxValue == first && collides(e->pSockAddr, addr))
            return VSOCK_ERR_DEMUX_TAKEN;
    }
    RESHASHENT *n = static_cast<RESHASHENT *>(mem_alloc(sizeof(RESHASHENT), MEM_TYPE_GENERAL));
    if (n == nullptr)
        return VSOCK_ERR_NO_MEMORY;
    UINT32 spec = specificity(addr);
    RESHASHENT *prev = nullptr;
    RESHASHENT *e = head;
    // Passes only strictly more specific entries, so among equals the newest comes first: adding a
    // 2 to a chain of 3, 2, 1 puts it ahead of the old 2.
    while (e != nullptr && specificity(e->pSockAddr) > spec) {
        prev = e;
        e = static_cast<RESHASHENT *>(e->flink);
    }
    // The head is occupied here, so reaching the end means at least one entry was passed and prev
    // is set.
    if (e == nullptr) {
        n->pVSock = pVSock;
        n->pSockAddr = addr;
        n->flink = nullptr;
        prev->flink = n;
    } else {
        // before e: e's contents move into the new block and e takes the new socket, which
        // also covers insertion before the head that lives in the table
        *n = *e;
        e->pVSock = pVSock;
        e->pSockAddr = addr;
        e->flink = n;
    }
    return 0;
}

extern "C" void delHashEnt(VSOCKCTX *pVSock)
{
    if (pVSock == nullptr || pVSock->pResource == nullptr)
        return;
    RESADDR *addr = &pVSock->demuxAddr;
    RESHASHENT *head =
        &pVSock->pResource->resHash.hashEnt[addr->demuxAddr[0].demuxValue & kBucketMask];
    RESHASHENT *prev = nullptr;
    for (RESHASHENT *e = head; e != nullptr; prev = e, e = static_cast<RESHASHENT *>(e->flink)) {
        if (e->pVSock != pVSock || e->pSockAddr != addr)
            continue;
        RESHASHENT *next = static_cast<RESHASHENT *>(e->flink);
        // The successor moves into e and its block is freed, which works for the table entry as
        // well. Only heap blocks reach free_mem; a lone head is zeroed instead, and its null
        // pVSock marks the bucket as empty.
        if (next != nullptr) {
            *e = *next;
            free_mem(next);
        } else if (prev != nullptr) {
            prev->flink = nullptr;
            free_mem(e);
        } else {
            memset(e, 0, sizeof *e);
        }
        return;
    }
}

// Compares rxAddr alone; the other three values are not used. The first entry with that value
// decides: if it lacks RESA_SINGLEADDR the result is null, and the default socket is not tried.
extern "C" VSOCKCTX *findHashEnt(RESCTX *pResource, UINT32 rxAddr, UINT32 rxAddr2, UINT32 rxAddr3,
                                 UINT32 rxAddr4)
{
    if (pResource == nullptr)
        return nullptr;
    RESHASHENT *head = &pResource->resHash.hashEnt[rxAddr & kBucketMask];
    for (RESHASHENT *e = head; e != nullptr; e = static_cast<RESHASHENT *>(e->flink)) {
        // An empty bucket's head has no address either, so this test must come before pSockAddr is
        // followed.
        if (e->pVSock == nullptr)
            continue;
        if (e->pSockAddr->demuxAddr[0].demuxValue != rxAddr)
            continue;
        if (single(e->pSockAddr))
            return static_cast<VSOCKCTX *>(e->pVSock);
        rko_log("findHashEnt", "hash entry 0x%08X: RESA_SINGLEADDR not set", plat_ram_addr(e));
        return nullptr;
    }
    return static_cast<VSOCKCTX *>(pResource->resHash.hashEnt[RES_HASH_DEFAULT].pVSock);
}
