// Every list on the board goes through here, from the kernel's critical section and from task
// modules alike, so the code stays freestanding: no heap, no locks, no library calls.

#include "gplq.h"

#include <stddef.h>

// The field order is part of the interface (C callers and memory displays read the head as it
// stands); only the pointer width differs between the builds.
static_assert(offsetof(GPLQ, head) == 0);
static_assert(offsetof(GPLQ, tail) == sizeof(void *));
static_assert(offsetof(GPLQ, lcount) == 2 * sizeof(void *));
static_assert(offsetof(GPLQ, lpeak) == offsetof(GPLQ, lcount) + 4);
static_assert(offsetof(GPLQ, ltotal) == offsetof(GPLQ, lpeak) + 4);
// Two 4-byte pointers and three 4-byte counters make 20 bytes; a 64-bit build is exempt from this
// check.
static_assert(sizeof(void *) != 4 || sizeof(GPLQ) == 20);
static_assert(offsetof(GPLQLINKS, flink) == 0);
static_assert(offsetof(GPLQLINKS, blink) == sizeof(void *));

namespace {

// The offset is in bytes, hence the arithmetic on unsigned char. With an element at 0x1000 and
// fb_offset 8 the links are at 0x1008.
inline GPLQLINKS *links_of(void *element, uint32_t fb_offset)
{
    return reinterpret_cast<GPLQLINKS *>(static_cast<unsigned char *>(element) + fb_offset);
}

// Called once per element linked in. Removals lower lcount only, so an element that is taken off
// and put back counts twice in ltotal.
inline void count_insertion(GPLQ *queue)
{
    queue->lcount++;
    queue->ltotal++;
    if (queue->lcount > queue->lpeak)
        queue->lpeak = queue->lcount;
}

// Negative, zero or positive as the bytes at a sort before, equal or after those at b.
int compare_keys(const void *a, const void *b, uint32_t length)
{
    // Unsigned, so 0x80 sorts after 0x7F. Integers stored low byte first do not sort by value: 256
    // (00 01) comes before 1 (01 00).
    const unsigned char *pa = static_cast<const unsigned char *>(a);
    const unsigned char *pb = static_cast<const unsigned char *>(b);
    for (uint32_t i = 0; i < length; i++) {
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    }
    // A key length of 0 also ends here, which makes all keys equal.
    return 0;
}

inline const void *key_of(const void *element, uint32_t key_offset)
{
    return static_cast<const unsigned char *>(element) + key_offset;
}

} // namespace

extern "C" {

// The end operations trust lcount rather than the pointers, so a record cleared to zero is a valid
// empty queue and a single element needs no pointer comparison.

void ins_head(void *element, GPLQ *queue, uint32_t fb_offset)
{
    GPLQLINKS *links = links_of(element, fb_offset);
    links->blink = nullptr;
    // On an empty queue the element becomes both ends; the old head is not looked at.
    if (queue->lcount == 0) {
        links->flink = nullptr;
        queue->tail = element;
    } else {
        links->flink = queue->head;
        // Uses the old head, so it must run before queue->head is replaced below.
        links_of(queue->head, fb_offset)->blink = element;
    }
    queue->head = element;
    count_insertion(queue);
}

void ins_tail(void *element, GPLQ *queue, uint32_t fb_offset)
{
    GPLQLINKS *links = links_of(element, fb_offset);
    links->flink = nullptr;
    if (queue->lcount == 0) {
        links->blink = nullptr;
        queue->head = element;
    } else {
        // The old tail is needed for both links, so queue->tail is replaced only afterwards.
        links->blink = queue->tail;
        links_of(queue->tail, fb_offset)->flink = element;
    }
    queue->tail = element;
    count_insertion(queue);
}

void ins_before(void *element, GPLQ *queue, void *before, uint32_t fb_offset)
{
    // The head has no predecessor to relink, so this case goes to ins_head, which also moves
    // queue->head and does the counting.
    if (before == queue->head) {
        ins_head(element, queue, fb_offset);
        return;
    }
    GPLQLINKS *ref = links_of(before, fb_offset);
    GPLQLINKS *links = links_of(element, fb_offset);
    // Not null, since before is not the head. Putting X before B in A-B sets X's links to A and B,
    // then A's flink and B's blink to X.
    void *prev = ref->blink;
    links->flink = before;
    links->blink = prev;
    links_of(prev, fb_offset)->flink = element;
    ref->blink = element;
    count_insertion(queue);
}

void ins_after(void *element, GPLQ *queue, void *after, uint32_t fb_offset)
{
    // Mirror of ins_before: the tail has no successor, so ins_tail handles it and moves
    // queue->tail.
    if (after == queue->tail) {
        ins_tail(element, queue, fb_offset);
        return;
    }
    GPLQLINKS *ref = links_of(after, fb_offset);
    GPLQLINKS *links = links_of(element, fb_offset);
    void *next = ref->flink;
    links->blink = after;
    links->flink = next;
    links_of(next, fb_offset)->blink = element;
    ref->flink = element;
    count_insertion(queue);
}

// Removals zero the element's links so that it can go straight onto another queue.

void *del_head(GPLQ *queue, uint32_t fb_offset)
{
    if (queue->lcount == 0)
        return nullptr;
    void *element = queue->head;
    GPLQLINKS *links = links_of(element, fb_offset);
    // The last element leaves both ends null, and there is no neighbour whose link needs clearing.
    if (queue->lcount == 1) {
        queue->head = nullptr;
        queue->tail = nullptr;
    } else {
        // Reads the element's flink, which is why its links are zeroed only at the end.
        queue->head = links->flink;
        links_of(queue->head, fb_offset)->blink = nullptr;
    }
    queue->lcount--;
    links->flink = nullptr;
    links->blink = nullptr;
    return element;
}

void *del_tail(GPLQ *queue, uint32_t fb_offset)
{
    if (queue->lcount == 0)
        return nullptr;
    void *element = queue->tail;
    GPLQLINKS *links = links_of(element, fb_offset);
    if (queue->lcount == 1) {
        queue->head = nullptr;
        queue->tail = nullptr;
    } else {
        // The predecessor becomes the tail and its flink is cleared, because the keyed walks stop
        // at a null flink.
        queue->tail = links->blink;
        links_of(queue->tail, fb_offset)->flink = nullptr;
    }
    queue->lcount--;
    links->flink = nullptr;
    links->blink = nullptr;
    return element;
}

void del_elem(void *element, GPLQ *queue, uint32_t fb_offset)
{
    // The ends are handed to del_head and del_tail, which maintain head and tail. A lone element
    // is caught by this first test.
    if (element == queue->head) {
        del_head(queue, fb_offset);
        return;
    }
    if (element == queue->tail) {
        del_tail(queue, fb_offset);
        return;
    }
    GPLQLINKS *links = links_of(element, fb_offset);
    // Both neighbours exist here, as the element is neither head nor tail. They are joined to each
    // other before the element's own links are cleared.
    links_of(links->blink, fb_offset)->flink = links->flink;
    links_of(links->flink, fb_offset)->blink = links->blink;
    queue->lcount--;
    links->flink = nullptr;
    links->blink = nullptr;
}

void *find_key(const void *key, GPLQ *queue, uint32_t fb_offset, uint32_t key_offset,
               uint32_t key_length)
{
    // Follows the links to null and ignores lcount, unlike the end operations. With duplicate keys
    // the one nearest the head is returned.
    for (void *e = queue->head; e != nullptr; e = links_of(e, fb_offset)->flink) {
        if (compare_keys(key_of(e, key_offset), key, key_length) == 0)
            return e;
    }
    return nullptr;
}

void *ins_key(void *element, GPLQ *queue, uint32_t fb_offset, uint32_t key_offset,
              uint32_t key_length)
{
    // The key is read from the element itself, so it must be filled in before the call.
    const void *key = key_of(element, key_offset);
    for (void *e = queue->head; e != nullptr; e = links_of(e, fb_offset)->flink) {
        int order = compare_keys(key_of(e, key_offset), key, key_length);
        // On an equal key the new element is left unlinked and stays with the caller.
        if (order == 0)
            return e;
        // Stops at the first larger key, which is correct only if the queue is already in
        // ascending order. With one-byte keys 10 and 30, inserting 20 passes 10 and goes in before
        // 30.
        if (order > 0) {
            ins_before(element, queue, e, fb_offset);
            return nullptr;
        }
    }
    ins_tail(element, queue, fb_offset);
    return nullptr;
}

void append_lists(GPLQ *additional, GPLQ *queue, uint32_t fb_offset)
{
    if (additional->lcount == 0)
        return;
    // With nothing to join to, the whole head is copied, counters included.
    if (queue->lcount == 0) {
        *queue = *additional;
        return;
    }
    links_of(additional->head, fb_offset)->blink = queue->tail;
    // Needs the old tail, so queue->tail moves only after both chains are tied together.
    links_of(queue->tail, fb_offset)->flink = additional->head;
    queue->tail = additional->tail;
    // Joining 3 elements to 2 gives lcount 5; with peaks of 4 and 2, lpeak becomes 4.
    queue->lcount += additional->lcount;
    queue->ltotal += additional->ltotal;
    // A batch moved in was never counted as held here at once, so the peak is not raised to
    // the joined count.
    if (additional->lpeak > queue->lpeak)
        queue->lpeak = additional->lpeak;
}

void gplq_init_own(GPLQOWN *qown, const char *name, uint32_t matchid, uint32_t offsetlinks,
                   uint32_t offsetowner)
{
    uint32_t n = 0;
    if (name != nullptr) {
        // Copies at most 31 characters, so n never exceeds the last index and the terminator below
        // fits. A null name leaves n at 0 and gives an empty string.
        for (; n < GPLQ_NAME_LEN - 1 && name[n] != '\0'; n++)
            qown->name[n] = name[n];
    }
    qown->name[n] = '\0';
    qown->matchid = matchid;
    qown->offsetlinks = offsetlinks;
    qown->offsetowner = offsetowner;
}

// The link offset comes from the record, so gplq_init_own must have set offsetlinks before this or
// any other _own call that touches the queue.
void ins_head_own(void *element, GPLQOWN *qown, uint32_t)
{
    ins_head(element, &qown->queue, qown->offsetlinks);
}

void ins_tail_own(void *element, GPLQOWN *qown, uint32_t)
{
    ins_tail(element, &qown->queue, qown->offsetlinks);
}

void ins_before_own(void *element, GPLQOWN *qown, void *before, uint32_t)
{
    ins_before(element, &qown->queue, before, qown->offsetlinks);
}

void ins_after_own(void *element, GPLQOWN *qown, void *after, uint32_t)
{
    ins_after(element, &qown->queue, after, qown->offsetlinks);
}

// Returns null on an empty queue, as del_head does.
void *del_head_own(GPLQOWN *qown, uint32_t)
{
    return del_head(&qown->queue, qown->offsetlinks);
}

void *del_tail_own(GPLQOWN *qown, uint32_t)
{
    return del_tail(&qown->queue, qown->offsetlinks);
}

void del_elem_own(void *element, GPLQOWN *qown, uint32_t)
{
    del_elem(element, &qown->queue, qown->offsetlinks);
}

void *find_key_own(const void *key, GPLQOWN *qown, uint32_t, uint32_t key_offset,
                   uint32_t key_length)
{
    return find_key(key, &qown->queue, qown->offsetlinks, key_offset, key_length);
}

// Keeps ins_key's result: null when inserted, otherwise the element that already has the key.
void *ins_key_own(void *element, GPLQOWN *qown, uint32_t, uint32_t key_offset,
                  uint32_t key_length)
{
    return ins_key(element, &qown->queue, qown->offsetlinks, key_offset, key_length);
}

// Does nothing, but has the same signature as ins_head_own, ins_tail_own and del_elem_own, so it
// fits wherever a pointer to one of those is expected.
void gplq_no_own(void *, GPLQOWN *, uint32_t) {}

} // extern "C"
