// The mtp module's hash-list search and insert, one-pointer-bin timer queues and short header
// packers.

#include "mtpcm/cm_mtp.h"

#include <string.h>

inline namespace cmmtp {

namespace {

HshLstEnt *entOf(LstEnt *l) { return reinterpret_cast<HshLstEnt *>(l); }

U8 *ownerOf(const HshLstCp *cp, HshLstEnt *e) { return reinterpret_cast<U8 *>(e) - cp->offset; }

void freeEntry(CmTimer *t)
{
    t->tmrEvnt = CMFAM_TMR_FREE;
    t->tqExpire = 0;
    t->cb = 0;
    t->next = nullptr;
}

// Unlinks `t` from the singly linked bin; false when it is not there.
bool unlinkFromBin(CmTqType *bin, CmTimer *t)
{
    for (CmTimer **pp = &bin->first; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == t) {
            *pp = t->next;
            t->next = nullptr;
            return true;
        }
    }
    return false;
}

} // namespace

U16 cmHshLstBucket(const HshLstCp *hLstCp, const U8 *id, U16 len)
{
    U16 sum = 0;
    for (U16 i = 0; i < len; i++)
        sum = static_cast<U16>(sum + id[i]);
    return static_cast<U16>(sum % hLstCp->size);
}

U8 *cmHshLstSrch(HshLstCp *hLstCp, U16 len, const U8 *id, U16 idx)
{
    if (len == 0) {
        SError(ECMMTP_SRCH, 0);
        return nullptr;
    }
    if (hLstCp->hl == nullptr || hLstCp->size == 0 || id == nullptr)
        return nullptr;
    LstEnt *head = &hLstCp->hl[cmHshLstBucket(hLstCp, id, len)];
    U16 n = 0;
    for (LstEnt *l = head->next; l != nullptr && l != head; l = l->next) {
        HshLstEnt *e = entOf(l);
        if (e->len != len || memcmp(e->id, id, len) != 0)
            continue;
        if (n++ == idx)
            return ownerOf(hLstCp, e);
    }
    return nullptr;
}

S16 cmHshLstInsert(HshLstCp *hLstCp, U8 *member)
{
    HshLstEnt *e = cmHshLstEntOf(hLstCp, member);
    if (e->len == 0 || hLstCp->hl == nullptr || hLstCp->size == 0) {
        SError(ECMMTP_INSERT, 0);
        return RFAILED;
    }
    e->p.next = nullptr;
    e->p.prev = nullptr;
    if (!hLstCp->dupFlg && cmHshLstSrch(hLstCp, e->len, e->id, 0) != nullptr)
        return ROKDNA;
    LstEnt *head = &hLstCp->hl[cmHshLstBucket(hLstCp, e->id, e->len)];
    e->p.next = head;
    e->p.prev = head->prev;
    head->prev->next = &e->p;
    head->prev = &e->p;
    hLstCp->curCnt++;
    if (hLstCp->curMax < hLstCp->curCnt)
        hLstCp->curMax = hLstCp->curCnt;
    return ROK;
}

void cmPlcCbTq(CmTmrArg *arg)
{
    if (arg->tqCp == nullptr || arg->tq == nullptr || arg->timers == nullptr ||
        arg->tqCp->tmrLen == 0)
        return;
    for (U8 i = 0; i < arg->max; i++) {
        CmTimer *t = &arg->timers[i];
        if (t->tmrEvnt != CMFAM_TMR_FREE)
            continue;
        t->tmrEvnt = arg->evnt;
        t->tqExpire = static_cast<U16>(arg->tqCp->nxtEnt + arg->wait);
        t->cb = arg->cb;
        t->next = nullptr;
        CmTimer **pp = &arg->tq[t->tqExpire % arg->tqCp->tmrLen].first;
        while (*pp != nullptr)
            pp = &(*pp)->next;
        *pp = t;
        return;
    }
}

void cmRmvCbTq(CmTmrArg *arg)
{
    if (arg->timers == nullptr || arg->tNum >= arg->max)
        return;
    CmTimer *t = &arg->timers[arg->tNum];
    if (t->tmrEvnt == CMFAM_TMR_FREE)
        return;
    if (arg->tq != nullptr && arg->tqCp != nullptr && arg->tqCp->tmrLen != 0)
        unlinkFromBin(&arg->tq[t->tqExpire % arg->tqCp->tmrLen], t);
    freeEntry(t);
}

void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTqFunc func)
{
    if (tqCp->tmrLen == 0)
        return;
    U16 now = tqCp->nxtEnt;
    CmTqType *bin = &tq[now % tqCp->tmrLen];
    tqCp->nxtEnt = static_cast<U16>(now + 1);
    // A handler may start or stop timers, in this bin too: each expiry is taken from the bin
    // afresh. Only entries present at the start are counted, so a handler that re-arms for the
    // same tick (a wait of 65535) cannot keep the walk going.
    U32 budget = 0;
    for (CmTimer *t = bin->first; t != nullptr; t = t->next)
        budget++;
    while (budget-- > 0) {
        CmTimer *t = bin->first;
        while (t != nullptr && t->tqExpire != now)
            t = t->next;
        if (t == nullptr)
            return;
        unlinkFromBin(bin, t);
        PTR cb = t->cb;
        S16 evnt = t->tmrEvnt;
        freeEntry(t);
        if (func != nullptr)
            func(cb, evnt);
    }
}

S16 cmPkEntityId(EntityId *entityId, Buffer *mBuf)
{
    if (SPkU8(entityId->inst, mBuf) != ROK || SPkU8(entityId->ent, mBuf) != ROK)
        return RFAILED;
    return ROK;
}

S16 cmPkHeader(Header *h, Buffer *mBuf)
{
    const ElmntId &e = h->elmId;
    if (SPkS16(e.elmntInst3, mBuf) != ROK || SPkS16(e.elmntInst2, mBuf) != ROK ||
        SPkS16(e.elmntInst1, mBuf) != ROK || SPkS16(e.elmnt, mBuf) != ROK ||
        cmmtp::cmPkEntityId(&h->entId, mBuf) != ROK || SPkU16(h->seqNmb, mBuf) != ROK ||
        SPkU8(h->version, mBuf) != ROK || SPkU8(h->msgType, mBuf) != ROK ||
        SPkU16(h->msgLen, mBuf) != ROK)
        return RFAILED;
    return ROK;
}

} // namespace cmmtp
