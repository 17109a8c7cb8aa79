/* Hash-list insertion, search and iteration, and plain list links, of the ISUP family. */
#include "cmfam/cm_fam.h"

#include <string.h>

// Fills and searches hash lists whose links are embedded in the callers' own records. Each bucket
// is a circular list headed by an element of cp->hl, so the heads must be linked to themselves
// (cmHshLstInit) before first use. Insertion and search pick a bucket from the key and walk it
// until they are back at the head. Iteration keeps its place in one module-wide cursor, so a new
// cmHshLstFrst ends any earlier walk.
inline namespace cmfam {

namespace {

LstEnt *bucketOf(const HshLstCp *cp, U16 len, const U8 *id)
{
    return &cp->hl[cmHshLstBucket(cp, id, len)];
}

// The cast needs the links to sit at the very start of HshLstEnt.
HshLstEnt *entOf(LstEnt *l) { return reinterpret_cast<HshLstEnt *>(l); }

bool matches(const HshLstEnt *e, U16 len, const U8 *id)
{
    return e->len == len && memcmp(e->id, id, len) == 0;
}

U8 *ownerOf(const HshLstCp *cp, LstEnt *l) { return reinterpret_cast<U8 *>(l) - cp->offset; }

/* the one iteration of the module */
HshLstCp *curLstCp;
LstEnt *curLstEnt;

} // namespace

S16 cmHshLstInsert(HshLstCp *cp, U8 *member)
{
    HshLstEnt *e = cmHshLstEntOf(cp, member);
    if (e->len == 0 || cp->size == 0 || cp->hl == nullptr)
        return ROKDNA;
    // A member with a link set counts as already listed. cmHshLstDelete nulls both links, which
    // allows a later insertion.
    if (e->p.next != nullptr || e->p.prev != nullptr)
        return RFAILED;
    LstEnt *head = bucketOf(cp, e->len, e->id);
    if (!cp->dupFlg)
        for (LstEnt *l = head->next; l != head; l = l->next)
            if (matches(entOf(l), e->len, e->id))
                return ROKDNA;
    // Linking behind head->prev appends to the bucket, so equal keys are found in the order of
    // insertion.
    cmLstInsert(head->prev, &e->p);
    cp->curCnt++;
    if (cp->curMax < cp->curCnt)
        cp->curMax = cp->curCnt;
    return ROK;
}

S16 cmHshLstInsertFresh(HshLstCp *cp, U8 *member)
{
    HshLstEnt *e = cmHshLstEntOf(cp, member);
    // Leftover values in the links would make cmHshLstInsert refuse the member. One that is still
    // listed must not come here, as its neighbours would keep pointing at it.
    e->p.next = e->p.prev = nullptr;
    return cmHshLstInsert(cp, member);
}

U8 *cmHshLstSrch(HshLstCp *cp, U16 len, const U8 *id, U16 idx)
{
    if (len == 0 || cp->size == 0 || cp->hl == nullptr)
        return nullptr;
    LstEnt *head = bucketOf(cp, len, id);
    // idx drops only on a matching entry: 0 answers the first match, 2 the third.
    for (LstEnt *l = head->next; l != head; l = l->next)
        if (matches(entOf(l), len, id) && idx-- == 0)
            return ownerOf(cp, l);
    return nullptr;
}

U8 *cmHshLstFrst(HshLstCp *cp, U16 len, const U8 *id)
{
    curLstCp = cp;
    curLstEnt = nullptr;
    if (len == 0 || cp->size == 0 || cp->hl == nullptr)
        return nullptr;
    LstEnt *head = bucketOf(cp, len, id);
    curLstEnt = head;
    for (LstEnt *l = head->next; l != head; l = l->next)
        if (matches(entOf(l), len, id)) {
            curLstEnt = l;
            return ownerOf(cp, l);
        }
    return nullptr;
}

U8 *cmHshLstNxt(U16 len, const U8 *id)
{
    if (curLstCp == nullptr || curLstEnt == nullptr || len == 0 || curLstCp->size == 0)
        return nullptr;
    LstEnt *head = bucketOf(curLstCp, len, id);
    /* the remembered position must still be a listed entry (or the bucket head) */
    if (curLstEnt != head && curLstEnt->next == nullptr)
        return nullptr;
    for (LstEnt *l = curLstEnt->next; l != head && l != nullptr; l = l->next)
        if (matches(entOf(l), len, id)) {
            curLstEnt = l;
            return ownerOf(curLstCp, l);
        }
    // With the cursor back on the head, a further call starts again at the first match.
    curLstEnt = head;
    return nullptr;
}

S16 cmLstInsert(LstEnt *where, LstEnt *newMember)
{
    newMember->next = where->next;
    newMember->prev = where;
    where->next->prev = newMember;
    where->next = newMember;
    return ROK;
}

S16 cmLstDelete(LstEnt *member)
{
    member->prev->next = member->next;
    member->next->prev = member->prev;
    return ROK;
}

} // namespace cmfam
