// Queues of blocks in board RAM whose links are board addresses, so that the blocks keep their
// 32-bit layout on every build.
#include <string.h>

#include "plat/ram.h"
#include "rko/mrg.h"

namespace {

// Keeps doubly linked lists threaded through the elements themselves: off locates the link pair
// inside an element, and each link holds the board address of the neighbour's start, with 0
// marking an end. The bq_ functions hold head and tail as board addresses too, while the bqp_ ones
// hold native pointers and convert where the two meet. Use the same off for every call on one
// queue, and serialise callers, since nothing here locks.
GPLQLINKS32 *links(UINT32 elem, UINT32 off)
{
    return static_cast<GPLQLINKS32 *>(plat_ram_ptr(elem + off));
}

// Removals lower lcount but not ltotal or lpeak: insert, insert, remove, insert leaves lcount 2,
// ltotal 3, lpeak 2.
void counted_insert(GPLQ32 *q)
{
    q->lcount++;
    q->ltotal++;
    if (q->lcount > q->lpeak)
        q->lpeak = q->lcount;
}

UINT32 addr_of(const void *p)
{
    return p != nullptr ? plat_ram_addr(p) : 0;
}

GPLQLINKS32 *plinks(void *elem, UINT32 off)
{
    return reinterpret_cast<GPLQLINKS32 *>(static_cast<UINT8 *>(elem) + off);
}

}  // namespace

extern "C" void bq_ins_tail(GPLQ32 *q, UINT32 elem, UINT32 off)
{
    GPLQLINKS32 *l = links(elem, off);
    l->flink = 0;
    l->blink = q->tail;
    if (q->tail != 0)
        links(q->tail, off)->flink = elem;
    else
        q->head = elem;
    q->tail = elem;
    counted_insert(q);
}

extern "C" void bq_ins_head(GPLQ32 *q, UINT32 elem, UINT32 off)
{
    GPLQLINKS32 *l = links(elem, off);
    l->blink = 0;
    l->flink = q->head;
    if (q->head != 0)
        links(q->head, off)->blink = elem;
    else
        q->tail = elem;
    q->head = elem;
    counted_insert(q);
}

extern "C" void bq_ins_before(GPLQ32 *q, UINT32 elem, UINT32 before, UINT32 off)
{
    if (before == 0) {
        bq_ins_tail(q, elem, off);
        return;
    }
    GPLQLINKS32 *b = links(before, off);
    GPLQLINKS32 *l = links(elem, off);
    l->flink = before;
    // Read b->blink here, before b->blink = elem below overwrites the only record of the old
    // predecessor.
    l->blink = b->blink;
    if (b->blink != 0)
        links(b->blink, off)->flink = elem;
    else
        q->head = elem;
    b->blink = elem;
    counted_insert(q);
}

// elem must be on q: two zero links are taken for a sole element, which empties head and tail.
extern "C" void bq_del_elem(GPLQ32 *q, UINT32 elem, UINT32 off)
{
    GPLQLINKS32 *l = links(elem, off);
    if (l->blink != 0)
        links(l->blink, off)->flink = l->flink;
    else
        q->head = l->flink;
    if (l->flink != 0)
        links(l->flink, off)->blink = l->blink;
    else
        q->tail = l->blink;
    // Cleared links let bq_linked tell a removed element from a queued one, as it then has to
    // equal q->head.
    l->flink = l->blink = 0;
    if (q->lcount != 0)
        q->lcount--;
}

extern "C" UINT32 bq_del_head(GPLQ32 *q, UINT32 off)
{
    UINT32 e = q->head;
    if (e != 0)
        bq_del_elem(q, e, off);
    return e;
}

extern "C" void bq_append(GPLQ32 *additional, GPLQ32 *q, UINT32 off)
{
    if (additional->head == 0)
        return;
    if (q->tail != 0) {
        links(q->tail, off)->flink = additional->head;
        links(additional->head, off)->blink = q->tail;
    } else {
        q->head = additional->head;
    }
    q->tail = additional->tail;
    q->lcount += additional->lcount;
    // Only elements still queued move, so additional's lcount is added, not its ltotal: 3 joining
    // a queue with lcount 2, ltotal 5 gives 5 and 8.
    q->ltotal += additional->lcount;
    if (q->lcount > q->lpeak)
        q->lpeak = q->lcount;
    memset(additional, 0, sizeof *additional);
}

extern "C" UINT32 bq_next(UINT32 elem, UINT32 off)
{
    return elem != 0 ? links(elem, off)->flink : 0;
}

extern "C" int bq_linked(const GPLQ32 *q, UINT32 elem, UINT32 off)
{
    if (elem == 0 || q->lcount == 0)
        return 0;
    const GPLQLINKS32 *l = links(elem, off);
    // The range check comes before the dereference, so a corrupt link answers 0 instead of being
    // followed outside board RAM. Only the neighbours' back links are compared; the queue is not
    // walked.
    if (l->blink == 0 ? q->head != elem
                      : !plat_ram_contains(l->blink + off, sizeof *l) ||
                            links(l->blink, off)->flink != elem)
        return 0;
    if (l->flink == 0 ? q->tail != elem
                      : !plat_ram_contains(l->flink + off, sizeof *l) ||
                            links(l->flink, off)->blink != elem)
        return 0;
    return 1;
}

// elem must lie in board RAM, because its neighbours store it as a 32-bit board address.
extern "C" void bqp_ins_tail(GPLQ *q, void *elem, UINT32 off)
{
    GPLQLINKS32 *l = plinks(elem, off);
    l->flink = 0;
    l->blink = addr_of(q->tail);
    if (q->tail != nullptr)
        plinks(q->tail, off)->flink = addr_of(elem);
    else
        q->head = elem;
    q->tail = elem;
    q->lcount++;
    q->ltotal++;
    if (q->lcount > q->lpeak)
        q->lpeak = q->lcount;
}

extern "C" void bqp_del_elem(GPLQ *q, void *elem, UINT32 off)
{
    GPLQLINKS32 *l = plinks(elem, off);
    if (l->blink != 0)
        links(l->blink, off)->flink = l->flink;
    else
        q->head = l->flink != 0 ? plat_ram_ptr(l->flink) : nullptr;
    if (l->flink != 0)
        links(l->flink, off)->blink = l->blink;
    else
        q->tail = l->blink != 0 ? plat_ram_ptr(l->blink) : nullptr;
    l->flink = l->blink = 0;
    if (q->lcount != 0)
        q->lcount--;
}
