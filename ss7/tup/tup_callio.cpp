// What the circuit and call machines share: counters, timers, sending a message on the
// circuit, indications to the user, the request's SDU and the checkpoint seam.
#include "tup_call.h"
#include "tup_unit.h"

#include "ss7/cm_img.h"

#include <string.h>

namespace tup {

namespace {
void noCheckpoint(const TupCheckpoint &) {}
} // namespace

// Called without a null test, so it has to hold a function at all times; the empty default meets
// that until a sink is set.
TupCheckpointSink tupCheckpointSink = noCheckpoint;

// Pass the circuit's own machine here. A call shares the circuit's configuration, so its circuitId
// would still be right, but its stastate would go out as the circuit state.
void checkpoint(FSMCNTXT *cir, U16 callState)
{
    tupCheckpointSink(TupCheckpoint{cirCfgOf(cir).circuitId, cir->stastate, callState});
}

// Counter c is a 32-bit field at 16 + 4 * c of the record: blockAckTx, which is 1, sits at offset
// 20. A machine without a statistics area counts nothing.
void countUp(FSMCNTXT *m, Ctr c)
{
    U8 *s = static_cast<U8 *>(m->stat);
    if (s != nullptr)
        cmImgSetU32(s, kStatsCounters + 4 * c, cmImgGetU32(s, kStatsCounters + 4 * c) + 1);
}

U32 counter(FSMCNTXT *m, Ctr c)
{
    const U8 *s = static_cast<const U8 *>(m->stat);
    return s != nullptr ? cmImgGetU32(s, kStatsCounters + 4 * c) : 0;
}

void startCirTimer(FSMCNTXT *m, int t)
{
    const TupCircCfg &c = cirCfgOf(m);
    // t25a has no configured value of its own: it takes t25's but runs in its own slot, so both
    // can run at once.
    U16 v = c.tmr[t == T25A ? T25 : t].value;
    if (v == 0)
        return;
    /* a tick more than the value: the wheel's current tick is already part gone */
    tupStartTimer(&cirPriv(m)->tmr[t], static_cast<U32>(v) * 1000 + 100);
}

void stopCirTimer(FSMCNTXT *m, int t) { tupStopTimer(&cirPriv(m)->tmr[t]); }

void sendMessage(FSMCNTXT *m, const U8 *msg, U32 len)
{
    const TupCircCfg &c = cirCfgOf(m);
    TupPdu d{};
    d.id = kPduTag;
    d.data.opc = c.altOrgPointCode;
    d.data.dpc = c.dstPointCode;
    d.data.cic = c.cic;
    // A longer message is cut without notice: 130 octets go out as the first 128. The unit is on
    // this stack, so the receiver may not keep its address.
    d.data.pduLen = static_cast<U8>(len < kMaxPdu ? len : kMaxPdu);
    memcpy(d.data.pdu, msg, d.data.pduLen);
    fsmEventRec(LLS_EV_SEND, &d, cirPriv(m)->lls);
}

void sendHeading(FSMCNTXT *m, U8 heading) { sendMessage(m, &heading, 1); }

FSMCNTXT *userSap0(FSMCNTXT *m)
{
    CIRPRIV *v = cirPriv(m);
    // Looked up on first use and then kept; while there is no SAP the pointer stays null and the
    // next call tries again.
    if (v->uls == nullptr)
        v->uls = getUsap(0);
    return v->uls;
}

bool indicate(FSMCNTXT *m, U8 evntType, U8 subType, SduFill fill, const void *arg, bool withSuInst)
{
    CIRPRIV *v = cirPriv(m);
    U8 w[TUP_MDU_WIRE_LEN] = {};
    TupSduFields f{evntType, TUP_SDU_TAG, 0, v->spId, v->suId, v->spInstId, withSuInst ? v->suInstId : 0,
                   cirCfgOf(m).circuitId, evntType, subType};
    tupSduEncode(&f, w);
    if (fill != nullptr)
        fill(w, arg);
    FSMCNTXT *uls = userSap0(m);
    // The buffer is made only once a SAP is known, so the false return has none to release.
    Buffer *b = uls != nullptr ? unitNew(w) : nullptr;
    if (b == nullptr)
        return false;
    fsmEvent(ULS_EV_TOUSER, b, uls);
    return true;
}

void statusIndication(FSMCNTXT *m, U8 subType) { indicate(m, TUP_PRIM_STAIND, subType); }

// With a null message f is left untouched; with a wrong id it is already overwritten, so use it
// only after true.
bool sduFields(FsmPair *p, TupSduFields *f, U16 alarm)
{
    U8 w[TUP_MDU_WIRE_LEN];
    if (p->msg == nullptr) {
        tupAlarm(0, alarm, "Improper data unit type received");
        return false;
    }
    unitRead(p->msg, 0, w);
    tupSduDecode(w, f);
    if (f->id != TUP_SDU_TAG) {
        tupAlarm(0, alarm, "Improper data unit type received");
        return false;
    }
    return true;
}

void setSduCcode(Buffer *sdu, S16 cc)
{
    if (sdu == nullptr)
        return;
    U8 w[TUP_MDU_WIRE_LEN];
    unitRead(sdu, 0, w);
    tupMduSetCcode(w, cc);
    unitWrite(sdu, w);
}

// A null SDU reads as 0, the same as a stored code of 0.
S16 sduCcode(Buffer *sdu)
{
    if (sdu == nullptr)
        return 0;
    U8 w[TUP_MDU_WIRE_LEN];
    unitRead(sdu, 0, w);
    return tupMduCcode(w);
}

void unknownMessage(FSMCNTXT *m)
{
    tupAlarm(kTrcError, 3864, "Unknown/unreasonable packet received [%d]", static_cast<int>(cirCfgOf(m).circuitId));
}

} // namespace tup

namespace tup {

void fillCon(U8 *wire, const void *con) { tupConEncode(static_cast<const TupConFields *>(con), wire); }
void fillCnSt(U8 *wire, const void *cnst) { tupCnStEncode(static_cast<const TupCnStFields *>(cnst), wire); }

void takeAreas(FSMCNTXT *call, const cnxDataReq *r)
{
    call->stat = r->stats;
    call->conf = r->cfg;
    call->priv = r->priv;
    r->priv->connection = call; /* the circuit's call from its start: an early end frees it */
}

void callEnd(FSMCNTXT *call)
{
    CIRPRIV *v = cirPriv(call);
    // The number is freed only while it still leads to this call, so another call's entry
    // survives.
    if (v->spInstId != 0 && findInstance(v->spInstId) == call)
        freeInstance(v->spInstId);
    // These timers belong to the circuit's record, so only those aimed at this call are stopped.
    for (int t = T1; t <= T10; t++)
        if (v->tmr[t].cntxt == call)
            stopCirTimer(call, t);
    // Sent last, once no instance number or timer from t1 to t10 leads to the call.
    fsmEventRec(CIR_EV_CALLENDED, call, v->cir);
}

void localReset(FSMCNTXT *call) { fsmEvent(CIR_EV_LRESET, nullptr, cirPriv(call)->cir); }

} // namespace tup
