// The group procedure machines' shared steps.

#include "tup_gxx.h"

#include "tup_msg.h"
#include "tup_unit.h"

#include <string.h>

namespace tup {

// The tag is checked before anything is stored, so on false the machine's three pointers are left
// as they were, and griInit and groInit then raise no follow-up event.
bool gxxInit(FsmPair *p, U16 alarm, const char *text)
{
    const GXXPARM *g = static_cast<const GXXPARM *>(p->rec);
    if (g == nullptr || g->id != kGxxTag) {
        tupAlarm(kTrcError, alarm, "%s", text);
        return false;
    }
    p->machine->priv = g->priv;
    p->machine->conf = g->conf;
    p->machine->stat = g->stat;
    return true;
}

void gxxStart(FSMCNTXT *m, int t, U16 event)
{
    // The two timer arrays are indexed differently: t26 is place 7 in the private area but place 5
    // in the configuration. A configured value of 15 runs for 15100.
    TupTimer *tm = &gxxPriv(m)->tmr[grpTimerAt(t)];
    tm->event = static_cast<S16>(event);
    tm->cntxt = m;
    /* a tick more than the value: the wheel's current tick is already part gone */
    tupStartTimer(tm, static_cast<U32>(gxxCfg(m).tmr[grpTimerCfgAt(t)].value) * 1000 + 100);
}

void gxxStop(FSMCNTXT *m, int t) { tupStopTimer(&gxxPriv(m)->tmr[grpTimerAt(t)]); }

U32 gxxPositions(FSMCNTXT *m)
{
    const TupGrpCfg &c = gxxCfg(m);
    // Range 31 covers 32 positions. The result is capped because callers use it to index maps of
    // TUP_GRP_POSITIONS entries.
    U32 n = c.range == 0 ? c.count : static_cast<U32>(c.range) + 1;
    return n < TUP_GRP_POSITIONS ? n : TUP_GRP_POSITIONS;
}

FSMCNTXT *gxxCircuit(FSMCNTXT *m, U32 p)
{
    // The local point code goes first and the CIC counts up from the group's own: with cic 33,
    // position 2 is CIC 35.
    const TupGrpCfg &c = gxxCfg(m);
    return findCircuit(c.altOpc, c.dpc, static_cast<U16>(c.cic + p));
}

void gxxSend(FSMCNTXT *m, U16 cic, const U8 *octets, U32 len)
{
    const TupGrpCfg &c = gxxCfg(m);
    TupPdu d{};
    d.id = kPduTag;
    d.data.opc = c.altOpc;
    d.data.dpc = c.dpc;
    d.data.cic = cic;
    d.data.pduLen = static_cast<U8>(len < kMaxPdu ? len : kMaxPdu);
    memcpy(d.data.pdu, octets, d.data.pduLen);
    GRPPRIV *v = gxxPriv(m);
    if (v->lls == nullptr)
        v->lls = getNsap(0);
    fsmEventRec(LLS_EV_SEND, &d, v->lls);
}

Buffer *gxxIndication(FSMCNTXT *m, U8 subType, U8 range)
{
    U8 w[TUP_MDU_WIRE_LEN] = {};
    TupSduFields f{TUP_PRIM_STAIND, TUP_SDU_TAG, 0, 0, 0, 0, 0, gxxCfg(m).circId, TUP_PRIM_STAIND, subType};
    tupSduEncode(&f, w);
    TupStaCallFields s{};
    s.range = {1, range};
    tupStaCallEncode(&s, w);
    return unitNew(w);
}

// Takes over the buffer: it goes to the user SAP, or is freed here when there is none.
void gxxIndicate(FSMCNTXT *m, Buffer *ind, const U8 *statusMap)
{
    U8 w[TUP_MDU_WIRE_LEN];
    unitRead(ind, 0, w);
    TupStaCallFields s;
    tupStaCallDecode(w, &s);
    memcpy(s.statusMap, statusMap, sizeof s.statusMap);
    tupStaCallEncode(&s, w);
    unitWrite(ind, w);
    GRPPRIV *v = gxxPriv(m);
    if (v->uls == nullptr)
        v->uls = getUsap(0);
    if (v->uls == nullptr) {
        SPutMsg(ind);
        return;
    }
    fsmEvent(ULS_EV_TOUSER, ind, v->uls);
}

void gxxEnd(FSMCNTXT *m, GrpKid kid)
{
    // Read before fsmdestroy, as m must not be used after it.
    FSMCNTXT *group = m->condirptr;
    *grpKid(gxxPriv(m), kid) = nullptr;
    fsmdestroy(m);
    fsmEventRec(GRP_EV_KIDDIED, nullptr, group);
}

} // namespace tup
