/* Hash-list set-up, bucket choice and deletion, and timer-entry freeing, of the ISUP-family
 * library and mtp. */
#include "cmfam/cm_hl_base.h"

inline namespace cmfam {

S16 cmHshLstInit(HshLstCp *hLstCp)
{
    for (U16 i = 0; i < hLstCp->size; i++) {
        hLstCp->hl[i].next = &hLstCp->hl[i];
        hLstCp->hl[i].prev = &hLstCp->hl[i];
    }
    return ROK;
}

U16 cmHshLstBucket(const HshLstCp *hLstCp, const U8 *id, U16 len)
{
    U16 sum = 0;
    for (U16 i = 0; i < len; i++)
        sum = static_cast<U16>(sum + id[i]);
    return static_cast<U16>(sum % hLstCp->size);
}

S16 cmHshLstDelete(HshLstCp *hLstCp, U8 *member)
{
    HshLstEnt *ent = cmHshLstEntOf(hLstCp, member);
    if (ent->p.next == nullptr)
        return ROKDNA;
    /* a half-linked entry (prev null) is no list member either: nothing to unlink safely */
    if (ent->p.prev == nullptr)
        return ROKDNA;
    ent->p.prev->next = ent->p.next;
    ent->p.next->prev = ent->p.prev;
    ent->p.next = nullptr;
    ent->p.prev = nullptr;
    if (hLstCp->curCnt > 0)
        hLstCp->curCnt--;
    return ROK;
}

void cmInitTimers(CmTimer *timers, U8 max)
{
    for (U8 i = 0; i < max; i++) {
        timers[i].tmrEvnt = CMFAM_TMR_FREE;
        timers[i].tqExpire = 0;
        timers[i].cb = 0;
        timers[i].next = nullptr;
    }
}

} // namespace cmfam
