/*
 * The SCCP module's build of the common library (see sp_cm.h). Nothing here allocates: lists,
 * wheels and records live in their owners' memory.
 */
#include "sp_cm.h"

#include <stdint.h>
#include <string.h>

namespace spcm {

/* ---- hash lists */

S16 cmHshLstInsert(HshLstCp *hLstCp, U8 *member)
{
    HshLstEnt *e = cmHshLstEntOf(hLstCp, member);
    e->p.next = e->p.prev = nullptr;
    return cmfam::cmHshLstInsert(hLstCp, member);
}

U8 *cmHshLstFirst(HshLstCp *hLstCp, U16 len, const U8 *, U16)
{
    if (len == 0 || hLstCp->size == 0 || hLstCp->hl == nullptr)
        return nullptr;
    for (U16 b = 0; b < hLstCp->size; b++) {
        LstEnt *head = &hLstCp->hl[b];
        if (head->next != head && head->next != nullptr)
            return reinterpret_cast<U8 *>(head->next) - hLstCp->offset;
    }
    return nullptr;
}

/* ---- timer wheels */

void cmPlcCbTq(CmTmrArg *arg)
{
    if (arg->tqCp->tmrLen == 0) {
        SError(17008, 0);
        return;
    }
    U16 expire = static_cast<U16>(arg->tqCp->nxtEnt + arg->wait);
    for (U8 i = 0; i < arg->max; i++) {
        CmTimer *t = &arg->timers[i];
        if (t->tmrEvnt == CMFAM_TMR_FREE) {
            t->tmrEvnt = arg->evnt;
            t->tqExpire = expire;
            t->cb = arg->cb;
            t->next = nullptr;
            CmTimer **p = &arg->tq[expire % arg->tqCp->tmrLen].first;
            while (*p != nullptr)
                p = &(*p)->next;
            *p = t;
            return;
        }
        if (t->tmrEvnt == arg->evnt)
            SError(17016, 0); /* already running: started again in the next free entry */
    }
    SError(17009, 0);
}

void cmRmvCbTq(CmTmrArg *arg)
{
    if (arg->tqCp->tmrLen == 0) {
        SError(17010, 0);
        return;
    }
    CmTimer *t = &arg->timers[arg->tNum];
    if (t->tmrEvnt == CMFAM_TMR_FREE)
        return;
    for (CmTimer **p = &arg->tq[t->tqExpire % arg->tqCp->tmrLen].first; *p != nullptr;
         p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            t->tmrEvnt = CMFAM_TMR_FREE;
            t->tqExpire = 0;
            t->cb = 0;
            t->next = nullptr;
            return;
        }
}

void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFn func)
{
    if (tqCp->tmrLen == 0) {
        SError(17007, 0);
        return;
    }
    U16 expire = tqCp->nxtEnt;
    tqCp->nxtEnt = static_cast<U16>(expire + 1);
    CmTimer **p = &tq[expire % tqCp->tmrLen].first;
    while (*p != nullptr) {
        CmTimer *t = *p;
        if (t->tqExpire != expire) {
            p = &t->next;
            continue;
        }
        *p = t->next;
        PTR cb = t->cb;
        S16 ev = t->tmrEvnt;
        t->tmrEvnt = CMFAM_TMR_FREE;
        t->tqExpire = 0;
        t->cb = 0;
        t->next = nullptr;
        func(cb, ev);
        /* the handler may have stopped (and freed the owner of) the timer p points into */
        p = &tq[expire % tqCp->tmrLen].first;
    }
}

/* ---- copy and conversion */

void cmCopy(const U8 *src, U8 *dst, U32 count)
{
    uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
    U32 i = 0;
    if ((s & 3) == 0 && (d & 3) == 0) {
        for (; i + 4 <= count; i += 4)
            memcpy(dst + i, src + i, 4);
    } else if ((s & 1) == 0 && (d & 1) == 0) {
        for (; i + 2 <= count; i += 2)
            memcpy(dst + i, src + i, 2);
    }
    for (; i < count; i++)
        dst[i] = src[i];
}

void cmZero(U8 *pVal, U32 count)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(pVal);
    U32 i = 0;
    if ((p & 3) == 0) {
        for (; i + 4 <= count; i += 4)
            memset(pVal + i, 0, 4);
    } else if ((p & 1) == 0) {
        for (; i + 2 <= count; i += 2)
            memset(pVal + i, 0, 2);
    }
    for (; i < count; i++)
        pVal[i] = 0;
}

U8 cmGtOctets(U8 format, S16 sw)
{
    switch (format) {
    case 1:
        return (sw == 2 || sw == 3) ? 3 : 2;
    case 2:
        return 1;
    case 3:
        return 3;
    case 4:
        return 4;
    default:
        return 0;
    }
}

void cmCopyGt(S16 sw, const GlbTi *src, GlbTi *dst)
{
    dst->format = src->format;
    if (src->format == 0)
        return;
    U8 n = src->addr.length > SPCM_SHRTADRLEN ? SPCM_SHRTADRLEN : src->addr.length;
    dst->addr.length = n;
    memcpy(dst->addr.strg, src->addr.strg, n);
    memcpy(dst->gt, src->gt, cmGtOctets(src->format, sw));
}

void cmCopySpAddr(const SpAddr *src, SpAddr *dst)
{
    if (src == nullptr) {
        dst->pres = 0;
        dst->gt.format = 0;
        return;
    }
    dst->pres = src->pres;
    if (!src->pres)
        return;
    dst->sw = src->sw;
    dst->niInd = src->niInd;
    dst->rtgInd = src->rtgInd;
    dst->pcInd = src->pcInd;
    dst->ssnInd = src->ssnInd;
    if (src->ssnInd)
        dst->ssn = src->ssn;
    if (src->pcInd)
        dst->pc = src->pc;
    cmCopyGt(src->sw, &src->gt, &dst->gt);
}

namespace {

S16 ascToBcd(const LngAddrs *in, ShrtAddrs *out, bool hex)
{
    if (in->length > SPCM_LNGADRLEN)
        return RFAILED;
    U8 tmp[SPCM_SHRTADRLEN] = {};
    for (U8 i = 0; i < in->length; i++) {
        U8 c = in->strg[i], v;
        if (c >= '0' && c <= '9')
            v = static_cast<U8>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            v = static_cast<U8>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            v = static_cast<U8>(c - 'A' + 10);
        else
            return RFAILED;
        tmp[i / 2] |= (i & 1) ? static_cast<U8>(v << 4) : v;
    }
    out->length = static_cast<U8>((in->length + 1) / 2);
    memcpy(out->strg, tmp, out->length);
    return ROK;
}

} // namespace

S16 cmAscHexAdrToBcd(const LngAddrs *inpBuf, ShrtAddrs *bcdBuf) { return ascToBcd(inpBuf, bcdBuf, true); }
S16 cmAscDecAdrToBcd(const LngAddrs *inpBuf, ShrtAddrs *bcdBuf) { return ascToBcd(inpBuf, bcdBuf, false); }

void cmBldStStr(StStr *stStr, const char *string)
{
    U16 n = 0;
    while (n < SPCM_STSTRLEN && string[n] != 0) {
        stStr->string[n] = static_cast<U8>(string[n]);
        n++;
    }
    stStr->len = n;
}

void cmCopyStStr(const StStr *src, StStr *dst)
{
    U16 n = src->len > SPCM_STSTRLEN ? SPCM_STSTRLEN : src->len;
    dst->len = n;
    memcpy(dst->string, src->string, n);
}

/* ---- packers (prepending: fields last first, so the wire order is the order read) */

S16 cmPkStStr(const StStr *stStr, Buffer *mBuf)
{
    if (stStr == nullptr || stStr->len == 0)
        return SPkU16(0, mBuf);
    if (stStr->len > SPCM_STSTRLEN)
        return RFAILED;
    for (U16 i = stStr->len; i > 0; i--) {
        S16 r = SPkU8(stStr->string[i - 1], mBuf);
        if (r != ROK)
            return r;
    }
    return SPkU16(stStr->len, mBuf);
}

S16 cmUnpkStStr(StStr *stStr, Buffer *mBuf)
{
    U16 len = 0;
    S16 r = SUnpkU16(&len, mBuf);
    if (r != ROK)
        return r;
    if (len > SPCM_STSTRLEN)
        return RFAILED;
    for (U16 i = 0; i < len; i++)
        if ((r = SUnpkU8(&stStr->string[i], mBuf)) != ROK)
            return r;
    stStr->len = len;
    return ROK;
}

S16 cmPkSpAddr(const SpAddr *a, Buffer *mBuf, U8 *l)
{
    U8 w[1 + 1 + 2 + 1 + 4 + 1 + 3 + 1 + SPCM_SHRTADRLEN];
    U32 n = 0;
    w[n++] = 0; /* the length, set below */
    w[n++] = a->pres;
    if (a->pres) {
        U8 fmt = a->gt.format;
        w[n++] = static_cast<U8>(static_cast<U16>(a->sw) >> 8);
        w[n++] = static_cast<U8>(a->sw);
        w[n++] = static_cast<U8>((a->niInd ? 0x80 : 0) | (a->rtgInd ? 0x40 : 0) |
                                 (fmt & 0x0F) << 2 | (a->ssnInd ? 0x02 : 0) | (a->pcInd ? 1 : 0));
        if (a->pcInd)
            for (int s = 24; s >= 0; s -= 8)
                w[n++] = static_cast<U8>(a->pc >> s);
        if (a->ssnInd)
            w[n++] = a->ssn;
        const U8 *g = a->gt.gt;
        bool ansi1 = fmt == 1 && (a->sw == 2 || a->sw == 3);
        if (fmt == 1 && !ansi1) {
            w[n++] = static_cast<U8>((g[0] ? 0x80 : 0) | (g[1] & 0x7F));
        } else if (fmt == 3 || ansi1 || fmt == 4) {
            w[n++] = g[0];
            w[n++] = static_cast<U8>((g[1] & 0x0F) << 4 | (g[2] & 0x0F));
            if (fmt == 4)
                w[n++] = g[3] & 0x7F;
        } else if (fmt == 2) {
            w[n++] = g[0];
        }
        if (fmt >= 1 && fmt <= 4) {
            if (a->gt.addr.length > SPCM_SHRTADRLEN)
                return RFAILED;
            w[n++] = a->gt.addr.length;
            memcpy(w + n, a->gt.addr.strg, a->gt.addr.length);
            n += a->gt.addr.length;
        }
    }
    w[0] = static_cast<U8>(n - 1);
    for (U32 i = n; i > 0; i--) {
        S16 r = SPkU8(w[i - 1], mBuf);
        if (r != ROK)
            return r;
    }
    if (l != nullptr)
        *l = static_cast<U8>(n);
    return ROK;
}

S16 cmUnpkSpAddr(SpAddr *a, Buffer *mBuf)
{
    U8 len = 0, v = 0;
    S16 r;
    if ((r = SUnpkU8(&len, mBuf)) != ROK)
        return r;
    if (len == 0) /* not even the presence octet: no address */
        return RFAILED;
    if ((r = SUnpkU8(&a->pres, mBuf)) != ROK)
        return r;
    if (len == 1)
        return ROK;
    U16 sw = 0;
    if ((r = SUnpkU16(&sw, mBuf)) != ROK || (r = SUnpkU8(&v, mBuf)) != ROK)
        return r;
    a->sw = static_cast<S16>(sw);
    a->niInd = (v & 0x80) != 0;
    a->rtgInd = (v & 0x40) != 0;
    a->gt.format = static_cast<U8>(v >> 2 & 0x0F);
    a->ssnInd = (v & 0x02) != 0;
    a->pcInd = v & 1;
    if (a->pcInd && (r = SUnpkU32(&a->pc, mBuf)) != ROK)
        return r;
    if (a->ssnInd && (r = SUnpkU8(&a->ssn, mBuf)) != ROK)
        return r;
    U8 fmt = a->gt.format;
    U8 *g = a->gt.gt;
    bool ansi1 = fmt == 1 && a->sw == 2;
    if (fmt == 1 && !ansi1) {
        if ((r = SUnpkU8(&v, mBuf)) != ROK)
            return r;
        g[0] = (v & 0x80) != 0;
        g[1] = v & 0x7F;
    } else if (fmt == 3 || ansi1 || fmt == 4) {
        if ((r = SUnpkU8(&g[0], mBuf)) != ROK || (r = SUnpkU8(&v, mBuf)) != ROK)
            return r;
        g[1] = v >> 4;
        g[2] = v & 0x0F;
        if (fmt == 4) {
            if ((r = SUnpkU8(&v, mBuf)) != ROK)
                return r;
            g[3] = v & 0x7F;
        }
    } else if (fmt == 2) {
        if ((r = SUnpkU8(&g[0], mBuf)) != ROK)
            return r;
    }
    if (fmt >= 1 && fmt <= 4) {
        U8 n = 0;
        if ((r = SUnpkU8(&n, mBuf)) != ROK)
            return r;
        if (n > SPCM_SHRTADRLEN)
            return RFAILED;
        for (U8 i = 0; i < n; i++)
            if ((r = SUnpkU8(&a->gt.addr.strg[i], mBuf)) != ROK)
                return r;
        a->gt.addr.length = n;
    }
    return ROK;
}

} // namespace spcm
