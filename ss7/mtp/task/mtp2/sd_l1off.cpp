// Level 1 shut off after a link's SIOS. Disconnecting or unbinding level 1 drops what its ring
// still holds, so the SIOS of a disable, a disconnect with level 1 or a removal goes first: the
// shut-off waits until every frame handed over before the SIOS is back and the SIOS has been on
// the line for a tick. A removed link leaves the table at once; its block waits here.

#include "mtp2/sd.h"
#include "mtp2/sd_li.h"
#include "sd_dpint.h"

namespace {

constexpr U8 kClearTicks = 2;  // ticks the SIOS is on the line before level 1 goes off
constexpr U8 kMaxWait = 50;    // a level 1 that gives nothing back is shut off all the same
constexpr int kLeavingMax = 16;

SdSap *leaving[kLeavingMax]; // removed links whose level 1 is still on

bool ringPending(const SdSap *s) { return s->statBeg != s->statEnd; }

void forget(SdSap *s)
{
    for (SdSap *&l : leaving)
        if (l == s)
            l = nullptr;
}

void freeSap(SdSap *s)
{
    Queue *qs[] = {&s->txQueue, &s->rtbQueue, &s->lTxQueue, &s->sapQueue};
    for (Queue *q : qs)
        SFlushQueue(q);
    SPutSBuf(sdInit.region, sdInit.pool, reinterpret_cast<Data *>(s), sizeof *s);
}

void shutOff(SdSap *s)
{
    U8 what = s->l1Off;
    s->l1Off = 0;
    switch (what) {
    case SD_L1OFF_DISC:
        sdLiMacDiscReq(s, 1);
        break;
    case SD_L1OFF_DISABLE:
        sdLiMacDiscReq(s, 0);
        sdLiMacUbndReq(s, 0);
        break;
    case SD_L1OFF_REMOVE:
        // level 1 refuses to unbind a connected channel: it would go on sending with no owner
        if (s->llSt != SD_LS_POWEROFF)
            sdLiMacDiscReq(s, 10);
        sdLiMacUbndReq(s, 10);
        forget(s);
        freeSap(s);
        break;
    default:
        break;
    }
}

// one tick of a pending shut-off; true when level 1 goes off now
bool due(SdSap *s)
{
    if (++s->l1OffWait >= kMaxWait)
        return true;
    if (ringPending(s) || sdQLen(&s->lTxQueue) > 0 || (s->siosAtL1 && s->siosAhead > 0)) {
        s->l1OffClear = 0;
        return false;
    }
    return ++s->l1OffClear >= kClearTicks;
}

} // namespace

void sdL1OffAfterSios(SdSap *s, U8 what)
{
    sdTxcKick(s);
    if (s->l1Off > what)
        what = s->l1Off;
    // no SIOS can leave a level 1 that is not connected or a link that sends nothing
    bool wait = s->llSt != SD_LS_POWEROFF && s->txcSt == SD_ST_INSERV &&
                s->daedtSt == SD_ST_INSERV &&
                (s->siosAtL1 || ringPending(s) || sdQLen(&s->lTxQueue) > 0);
    s->l1Off = what;
    s->l1OffWait = s->l1OffClear = 0;
    if (wait && what == SD_L1OFF_REMOVE) {
        wait = false;
        for (SdSap *&l : leaving) {
            if (l == nullptr || l == s) {
                l = s;
                wait = true;
                break;
            }
        }
    }
    if (!wait)
        shutOff(s);
}

void sdL1OffTick(void)
{
    for (S16 i = 0; sdSapLstPtr != nullptr && i < sdNmbSaps; i++) {
        SdSap *s = sdSapLstPtr[i];
        if (s != nullptr && s->l1Off != 0 && due(s))
            shutOff(s);
    }
    for (SdSap *s : leaving)
        if (s != nullptr && due(s))
            shutOff(s);
}

void sdL1OffNow(SdSap *s)
{
    if (s->l1Off != 0)
        shutOff(s);
    for (SdSap *l : leaving)
        if (l != nullptr && l != s && l->spIdSE == s->spIdSE)
            shutOff(l);
}

Bool sdL1OffCfm(SuId suId, Buffer *m)
{
    for (SdSap *s : leaving) {
        if (s == nullptr || s->sapId != suId)
            continue;
        if (s->l1Out > 0)
            s->l1Out--;
        if (s->siosAhead > 0)
            s->siosAhead--;
        if (m != nullptr)
            SPutMsg(m);
        // an SIOS that waited for room goes now (one refused again is lost: the wait ends)
        Buffer *w = nullptr;
        if (!s->inL1Req && SDequeueFirst(&w, &s->lTxQueue) == ROK && w != nullptr)
            sdLiMacDatReq(s, w);
        return 1;
    }
    return 0;
}

void sdL1OffReset(void)
{
    for (SdSap *&s : leaving) {
        if (s != nullptr)
            freeSap(s);
        s = nullptr;
    }
}
