/*
 * The connection-oriented requests from the host channel, unpacked (fields in wire order, then
 * the user data) and handed to their request functions. A short request is logged and freed.
 */
#include "sp_cl.h"
#include "sp_co.h"

#include <cstring>

namespace {

using namespace spui;

/* The user data moved into a fresh buffer with room in front for what will be put there. */
void roomInFront(Pst *pst, Buffer **m)
{
    // If there is no new buffer, or the join fails, the caller keeps the old one and merely lacks
    // the extra room. Empty user data need no join, so the fresh empty buffer just takes the old
    // one's place.
    Buffer *n = nullptr;
    if (SGetMsg(pst->region, pst->pool, &n) != ROK)
        return;
    MsgLen l = 0;
    SFndLenMsg(*m, &l);
    if (l == 0 || SCatMsg(n, *m, 2) == ROK) {
        SPutMsg(*m);
        *m = n;
    } else {
        SPutMsg(n);
    }
}

// Returns true because the event was recognised and its buffer freed; the buffer must not be used
// or freed again.
bool shortReq(Pst *pst, Buffer *m)
{
    SLogError(4, 19000, pst->event, "SCCP: short connection-oriented request");
    SPutMsg(m);
    return true;
}

S16 unpkAddr(spcm::SpAddr *a, Buffer *m) { return spcm::cmUnpkSpAddr(a, m); }

} // namespace

// True means the buffer has been consumed, even for a short request; false is returned only for an
// event not listed here, with the buffer untouched and still the caller's.
bool spCoReq(Pst *pst, Buffer *m)
{
    switch (pst->event) {
    case SP_EV_CONRSP: {
        SpConEvnt ev;
        memset(&ev, 0, sizeof ev);
        if (cmUnpkSpConEvnt(&ev, m) != ROK)
            return shortReq(pst, m);
        // This has to follow the unpacking, since only then is the user data all that is left in
        // the buffer.
        roomInFront(pst, &m);
        SpUiSptConRsp(pst, &ev, m);
        return true;
    }
    case SP_EV_DATREQ: {
        SpDatEvnt ev{};
        U8 cfm = 0;
        if (cmUnpkSpConId(&ev.conId, m) != ROK || SUnpkU8(&cfm, m) != ROK)
            return shortReq(pst, m);
        ev.cfmReq = cfm;
        roomInFront(pst, &m);
        SpUiSptDatReq(pst, &ev, m);
        return true;
    }
    case SP_EV_EDATREQ: {
        SpConId id{};
        if (cmUnpkSpConId(&id, m) != ROK)
            return shortReq(pst, m);
        roomInFront(pst, &m);
        SpUiSptEDatReq(pst, &id, m);
        return true;
    }
    // Reset request and response share one layout, so one case serves both and the last argument
    // tells them apart.
    case SP_EV_RSTREQ: case SP_EV_RSTRSP: {
        SpRstEvnt ev{};
        if (cmUnpkSpConId(&ev.conId, m) != ROK || SUnpkU8(&ev.rsn, m) != ROK ||
            SUnpkU8(&ev.orig, m) != ROK)
            return shortReq(pst, m);
        // Nothing behind the fields is passed on, so the buffer ends here.
        SPutMsg(m);
        SpUiSptRstReq(pst, &ev, pst->event == SP_EV_RSTRSP);
        return true;
    }
    case SP_EV_DACKREQ: /* nothing to do */
        SPutMsg(m);
        return true;
    case SP_EV_DISREQ: {
        SpDisEvnt ev{};
        if (cmUnpkSpConId(&ev.conId, m) != ROK || unpkAddr(&ev.rspAddr, m) != ROK ||
            SUnpkU8(&ev.rsn, m) != ROK || SUnpkU8(&ev.orig, m) != ROK)
            return shortReq(pst, m);
        roomInFront(pst, &m);
        SpUiSptDisReq(pst, &ev, m);
        return true;
    }
    case SP_EV_INFREQ: {
        SpInfEvnt ev{};
        if (cmUnpkSpConId(&ev.conId, m) != ROK || cmUnpkSpQosSet(&ev.qos, m) != ROK ||
            SUnpkU8(&ev.rsn, m) != ROK)
            return shortReq(pst, m);
        SPutMsg(m);
        SpUiSptInfReq(pst, &ev);
        return true;
    }
    case SP_EV_INACTRSP: {
        SpConId id{};
        if (cmUnpkSpConId(&id, m) != ROK)
            return shortReq(pst, m);
        SPutMsg(m);
        SpUiSptInactRsp(pst, &id);
        return true;
    }
    default:
        return false;
    }
}
