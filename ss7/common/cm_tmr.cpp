/* Timer wheels of the ISUP family: slots of singly linked entries with a tail pointer, and
 * expiry by exact tick so that a wait longer than the wheel turns it more than once. */
#include "cmfam/cm_fam.h"

inline namespace cmfam {

namespace {

void freeEntry(CmTimer *t)
{
    t->tmrEvnt = CMFAM_TMR_FREE;
    t->tqExpire = 0;
    t->cb = 0;
    t->next = nullptr;
}

/* unlinks t (prev its predecessor, or null for the first) from slot s */
void unlink(CmTqType *s, CmTimer *prev, CmTimer *t)
{
    if (prev == nullptr)
        s->first = t->next;
    else
        prev->next = t->next;
    if (s->last == t)
        s->last = prev;
}

} // namespace

S16 cmPlcCbTq(CmTmrArg *arg)
{
    if (arg->tqCp->tmrLen == 0)
        return RFAILED;
    U16 expire = static_cast<U16>(arg->tqCp->nxtEnt + arg->wait);
    CmTimer *t = nullptr;
    for (U8 i = 0; i < arg->max; i++)
        if (arg->timers[i].tmrEvnt == CMFAM_TMR_FREE) {
            t = &arg->timers[i];
            break;
        }
    if (t == nullptr)
        return RFAILED;
    t->tmrEvnt = arg->evnt;
    t->tqExpire = expire;
    t->cb = arg->cb;
    t->next = nullptr;
    CmTqType *s = &arg->tq[expire % arg->tqCp->tmrLen];
    if (s->last == nullptr || s->first == nullptr)
        s->first = t;
    else
        s->last->next = t;
    s->last = t;
    return ROK;
}

void cmRmvCbTq(CmTmrArg *arg)
{
    CmTimer *t = &arg->timers[arg->tNum];
    if (t->tmrEvnt == CMFAM_TMR_FREE || arg->tqCp->tmrLen == 0)
        return;
    CmTqType *s = &arg->tq[t->tqExpire % arg->tqCp->tmrLen];
    CmTimer *prev = nullptr;
    for (CmTimer *c = s->first; c != nullptr; prev = c, c = c->next)
        if (c == t) {
            unlink(s, prev, t);
            freeEntry(t);
            break;
        }
    if (s->first == nullptr)
        s->last = nullptr;
}

void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFn func)
{
    if (tqCp->tmrLen == 0)
        return;
    U16 expire = tqCp->nxtEnt;
    tqCp->nxtEnt = static_cast<U16>(expire + 1);
    CmTqType *s = &tq[expire % tqCp->tmrLen];
    CmTimer *prev = nullptr;
    CmTimer *c = s->first;
    while (c != nullptr) {
        CmTimer *next = c->next;
        if (c->tqExpire != expire) {
            prev = c;
            c = next;
            continue;
        }
        unlink(s, prev, c);
        PTR cb = c->cb;
        S16 ev = c->tmrEvnt;
        freeEntry(c);
        func(cb, ev);
        /* the walk goes on with the entry that followed, when func left it in this slot (it
         * may have stopped timers of this slot); else from the slot's first entry again */
        prev = nullptr;
        c = s->first;
        for (CmTimer *w = s->first; next != nullptr && w != nullptr; prev = w, w = w->next)
            if (w == next) {
                c = next;
                break;
            }
        if (c != next)
            prev = nullptr;
    }
    if (s->first == nullptr)
        s->last = nullptr;
}

} // namespace cmfam
