/*
 * Counted intrusive doubly linked queues: the one list type of the board, also built into the
 * host driver for its own lists.
 *
 * Elements are the caller's records; each carries a GPLQLINKS pair at a byte offset that every
 * call is told (fb_offset), so one record can sit on several queues through several pairs.
 * Links point at the start of the neighbouring record, not at its link pair.
 *
 * Nothing here allocates, locks or checks membership: the queue's owner serialises access and
 * keeps membership straight. An all-zero GPLQ is an empty queue; there is no init call for it.
 */
#ifndef QZ_GPLQ_H
#define QZ_GPLQ_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GPLQ {
    void *head;      /* the element del_head returns; NULL when empty */
    void *tail;      /* NULL when empty */
    uint32_t lcount; /* elements now on the queue */
    uint32_t lpeak;  /* highest lcount reached by an insertion */
    uint32_t ltotal; /* insertions since the queue was cleared */
} GPLQ;

typedef struct GPLQLINKS {
    void *flink; /* toward the tail; NULL at the tail */
    void *blink; /* toward the head; NULL at the head */
} GPLQLINKS;

#define GPLQ_NAME_LEN 32

typedef struct GPLQOWN {
    GPLQ queue;
    char name[GPLQ_NAME_LEN]; /* at most 31 characters, always terminated */
    uint32_t matchid;
    uint32_t offsetlinks; /* fb_offset of the elements' links for this queue */
    uint32_t offsetowner; /* kept for the owner's use; the queue never touches that word */
} GPLQOWN;

void ins_head(void *element, GPLQ *queue, uint32_t fb_offset);
void ins_tail(void *element, GPLQ *queue, uint32_t fb_offset);
void ins_before(void *element, GPLQ *queue, void *before, uint32_t fb_offset);
void ins_after(void *element, GPLQ *queue, void *after, uint32_t fb_offset);
void *del_head(GPLQ *queue, uint32_t fb_offset);
void *del_tail(GPLQ *queue, uint32_t fb_offset);
void del_elem(void *element, GPLQ *queue, uint32_t fb_offset);

/* Keyed operations compare key_length bytes at key_offset, first to last, as unsigned bytes. */
void *find_key(const void *key, GPLQ *queue, uint32_t fb_offset, uint32_t key_offset,
               uint32_t key_length);
/* NULL when inserted in ascending order; otherwise the element already holding an equal key. */
void *ins_key(void *element, GPLQ *queue, uint32_t fb_offset, uint32_t key_offset,
              uint32_t key_length);

/* Leaves `additional` untouched and still pointing into the joined chain. */
void append_lists(GPLQ *additional, GPLQ *queue, uint32_t fb_offset);

/* Does not touch qown->queue: callers clear the whole record first. */
void gplq_init_own(GPLQOWN *qown, const char *name, uint32_t matchid, uint32_t offsetlinks,
                   uint32_t offsetowner);

/* owner_id is accepted for the callers' sake and ignored. */
void ins_head_own(void *element, GPLQOWN *qown, uint32_t owner_id);
void ins_tail_own(void *element, GPLQOWN *qown, uint32_t owner_id);
void ins_before_own(void *element, GPLQOWN *qown, void *before, uint32_t owner_id);
void ins_after_own(void *element, GPLQOWN *qown, void *after, uint32_t owner_id);
void *del_head_own(GPLQOWN *qown, uint32_t owner_id);
void *del_tail_own(GPLQOWN *qown, uint32_t owner_id);
void del_elem_own(void *element, GPLQOWN *qown, uint32_t owner_id);
void *find_key_own(const void *key, GPLQOWN *qown, uint32_t owner_id, uint32_t key_offset,
                   uint32_t key_length);
void *ins_key_own(void *element, GPLQOWN *qown, uint32_t owner_id, uint32_t key_offset,
                  uint32_t key_length);
void gplq_no_own(void *element, GPLQOWN *qown, uint32_t owner_id);

#ifdef __cplusplus
}
#endif

#endif /* QZ_GPLQ_H */
