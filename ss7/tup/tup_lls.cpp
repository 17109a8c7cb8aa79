/*
 * Network SAPs ("!lls"): TUP on one MTP3 SAP of service indicator 4. The SNT bind and unit-data
 * requests (the CIC packed into the link selection field and the first TUP octet), MTP3's
 * indications turned into circuit events and user status indications, the pause timers per
 * remote point-code pair, and the data trace to the host.
 */
#include "tup.h"
#include "tup_unit.h"

#include "ss7/cm_img.h"

#include "ss7/snt.h"

#include "rko/fmt.h"

#include <string.h>

namespace tup {

namespace {

constexpr U8 kSioTup = 4;
constexpr Ent kEntTrace = 47;
constexpr U32 kTraceCodeOut = 11, kTraceCodeIn = 12;
constexpr U32 kRvaluTrace = 8; /* the network SAP trace bit of rvalu */

const TupNSapCfg &cfgOf(FSMCNTXT *m) { return *static_cast<TupNSapCfg *>(m->conf); }
TupNSapCfg &cfgMut(FSMCNTXT *m) { return *static_cast<TupNSapCfg *>(m->conf); }
LLSPRIV *priv(FSMCNTXT *m) { return static_cast<LLSPRIV *>(m->priv); }
// The subservice field takes the top two bits above the service indicator: ssf 2 gives 2 * 64 + 4
// = 132.
U8 sio(FSMCNTXT *m) { return static_cast<U8>(cfgOf(m).ssf * 64 + kSioTup); }
TupPdu *pdu(FsmPair *p) { return static_cast<TupPdu *>(p->rec); }

// An id past the table gives null, as an empty slot does, and the management requests below answer
// both with TUP_CC_SAPRANGE.
FSMCNTXT *nsapOf(const MgmtReq &r) { return r.f.sapId < nsapTbl.count ? nsapTbl.slot[r.f.sapId] : nullptr; }
Pst sntPst()
{
    Pst p;
    memset(&p, 0, sizeof p);
    p.dstEnt = kEntSnt;
    p.dstInst = boardnum;
    p.srcEnt = kEntTup;
    p.srcInst = boardnum;
    return p;
}

// The message to the host's trace channel: CIC bits 8-11 and 0-7, then the message.
void dataTrace(U32 code, U32 pc, U16 cic, const U8 *msg, U8 len)
{
    // Tracing is best effort: a missing buffer or a failed post is only printed, and the traced
    // message goes on its way regardless.
    U8 w[TUP_MDU_WIRE_LEN] = {};
    w[0] = static_cast<U8>(code);
    U8 *d = w + TUP_MDU_WIRE(TUP_MDU_DATA);
    DateTime dt{};
    SGetDateTime(&dt);
    d[0] = dt.month;
    d[1] = dt.day;
    d[2] = dt.year;
    d[3] = dt.hour;
    d[4] = dt.min;
    d[5] = dt.sec;
    d[6] = dt.tenths;
    cmImgSetU16(d, TUP_TRC_EVNT, static_cast<U16>(code));
    cmImgSetU32(d, TUP_TRC_DPC, pc);
    // Two octets of the parameter area are kept for the CIC, so a longer message is cut to fit,
    // and the length written next counts those two as well.
    U8 n = len < TUP_TRC_PARM_LEN - 2 ? len : static_cast<U8>(TUP_TRC_PARM_LEN - 2);
    cmImgSetU16(d, TUP_TRC_LENGTH, static_cast<U16>(n + 2));
    // CIC 0x123 is written as 0x01, 0x23 whatever the switch type, unlike the packing used on the
    // link.
    d[TUP_TRC_PARM] = static_cast<U8>(cic >> 8 & 0x0F);
    d[TUP_TRC_PARM + 1] = static_cast<U8>(cic);
    memcpy(d + TUP_TRC_PARM + 2, msg, n);
    Buffer *m = unitNew(w);
    if (m == nullptr) {
        SPrint("Data Tracing failed\n");
        return;
    }
    Pst p;
    memset(&p, 0, sizeof p);
    p.dstEnt = kEntTrace;
    p.event = static_cast<U8>(code);
    if (SPstTsk(&p, m) != ROK)
        SPrint("Data Tracing Failed\n");
}

// User SAP 0, which takes every indication of the SAP; it may be defined after the network SAP.
FSMCNTXT *userSap(FSMCNTXT *m)
{
    if (priv(m)->uls == nullptr)
        priv(m)->uls = getUsap(0);
    return priv(m)->uls;
}

// A status SDU to the user SAP.
void statusToUser(FSMCNTXT *m, U8 subType, U32 pc, bool withPc, U8 mtpCong = 0)
{
    U8 w[TUP_MDU_WIRE_LEN] = {};
    TupSduFields f{TUP_PRIM_STAIND, TUP_SDU_TAG, 0, 0, 0, 0, 0, 0, TUP_PRIM_STAIND, subType};
    tupSduEncode(&f, w);
    // The point code counts only when withPc is set, and mtpCong stays 0 for all but the two
    // congestion indications.
    TupStaFields s{static_cast<U8>(withPc), pc, mtpCong, 0};
    tupStaEncode(&s, w);
    Buffer *b = unitNew(w);
    FSMCNTXT *uls = userSap(m);
    // Both are needed. Without a user SAP the indication is dropped and its buffer freed here,
    // since nobody else has taken it.
    if (b == nullptr || uls == nullptr) {
        if (b != nullptr)
            SPutMsg(b);
        return;
    }
    fsmEvent(ULS_EV_TOUSER, b, uls);
}

// --- actions ---------------------------------------------------------------------------------

U32 init(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    // May be null at this point, in which case userSap looks it up again when the first indication
    // is raised.
    priv(m)->uls = usapTbl.count > 0 ? usapTbl.slot[0] : nullptr;
    U8 w[TUP_MDU_WIRE_LEN];
    // The configuration is taken from the data part of the management message and decoded straight
    // into the machine's own area, which bind, send and the trace switch use from then on.
    unitRead(p->msg, TUP_EV_MDU, w);
    tupNSapDecode(w + TUP_MDU_WIRE(TUP_MDU_DATA), &cfgMut(m));
    tupAlarm(kTrcProgress, 3936, "NSAP Defined [%d]", cfgOf(m).spId);
    // The state changes through this second event: the LLS_EV_INIT row stays in CREATED, and the
    // LLS_EV_DEFINED row moves to DEFINED.
    return fsmDeliver(LLS_EV_DEFINED, p);
}

// The SNT bind with the user's SDU: its ccode tells the user SAP how it went.
U32 bind(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    U8 w[TUP_MDU_WIRE_LEN];
    unitRead(p->msg, TUP_PRIM_BNDREQ, w);
    Pst pst = sntPst();
    S16 cc = 0;
    // A buffer is taken and given back at once, only to tell a shortage (ccode 1) from a bind that
    // SNT refuses (ccode 8).
    Buffer *probe = nullptr;
    if (SGetMsg(0, 0, &probe) != ROK) { /* no buffer */
        cc = 1;
    } else {
        SPutMsg(probe);
        if (cmPkSntBndReq(&pst, cfgOf(m).spId, cfgOf(m).mtpSpId, sio(m)) != ROK)
            cc = 8;
    }
    // The result must be in the message before either event is delivered, because the message
    // travels on with the event.
    tupMduSetCcode(w, cc);
    unitWrite(p->msg, w);
    // A failed bind stays in DEFINED, where another LLS_EV_BIND is accepted. A sent one moves to
    // BOUND at once, without waiting for MTP3's confirm.
    if (cc != 0)
        return fsmDeliver(LLS_EV_BINDFAIL, p);
    tupAlarm(kTrcProgress, 3937, "NSAP Bound [%d]", cfgOf(m).spId);
    return fsmDeliver(LLS_EV_BINDSENT, p);
}

// The outcome is left in the caller's record and not in the return value, which is 0 on every
// path: ccode 0 for sent, 1 for no buffer, 8 for a request SNT refused.
U32 send(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    TupPdu *d = pdu(p);
    d->ccode = 0;
    Buffer *b = nullptr;
    if (SGetMsgIdx(0, 0, &b, 256) != ROK || b == nullptr) {
        d->ccode = 1;
        return 0;
    }
    U8 len = d->data.pduLen <= kMaxPdu ? d->data.pduLen : kMaxPdu;
    // Traced before the message is built, so one that fails further down still shows in the trace.
    if (cfgOf(m).traceInd == 1)
        dataTrace(kTraceCodeOut, d->data.dpc, d->data.cic, d->data.pdu, len);
    U8 sls = 0, first = 0;
    tupPackCic(cfgOf(m).switchType, d->data.cic, &sls, &first);
    // The order matters: the octet with the CIC bits has to come ahead of the TUP message, as
    // dataIndication takes it off the front on the way in.
    if (SAddPstMsg(first, b) != ROK || SAddPstMsgMult(d->data.pdu, len, b) != ROK) {
        SPutMsg(b);
        d->ccode = 1;
        return 0;
    }
    Pst pst = sntPst();
    if (cmPkSntUDatReq(&pst, cfgOf(m).mtpSpId, d->data.opc, d->data.dpc, sio(m), sls,
                       cfgOf(m).priority, b) != ROK) {
        d->ccode = 8;
        return 0;
    }
    tupAlarm(kTrcProgress, 3986, "* LLS cir [%d] sending msgId 0x%x\r", d->data.cic,
             len > 0 ? d->data.pdu[0] : 0);
    return 0;
}

U32 routeMessage(U32, FsmPair *p)
{
    TupPdu *d = pdu(p);
    // On an incoming message the destination is the local point code, so it goes first here,
    // matching the local-then-remote order gxxCircuit uses.
    FSMCNTXT *cir = findCircuit(d->data.dpc, d->data.opc, d->data.cic);
    // Raised on this same machine, whose BOUND state only logs it: nothing is sent back to the far
    // end.
    if (cir == nullptr)
        return fsmDeliver(LLS_EV_UNEQUIPPED, p);
    return fsmEventRec(CIR_EV_PDU, d, cir);
}

U32 unequipped(U32, FsmPair *p)
{
    tupAlarm(0, 3938, "Message received for unequipped CIC [%d]", pdu(p)->data.cic);
    return 0;
}

U32 bindConfirm(U32, FsmPair *p)
{
    // The confirm is built from nothing because LLS_EV_BNDCFM arrives without a message. It tells
    // the user only, as the machine has been in BOUND since the request was sent.
    U8 w[TUP_MDU_WIRE_LEN] = {};
    TupSduFields f{TUP_PRIM_BNDCFM, TUP_SDU_TAG, 0, 0, 0, 0, 0, 0, TUP_PRIM_BNDCFM, 0};
    tupSduEncode(&f, w);
    Buffer *b = unitNew(w);
    FSMCNTXT *uls = userSap(p->machine);
    if (b != nullptr && uls != nullptr)
        fsmEvent(ULS_EV_TOUSER, b, uls);
    else if (b != nullptr)
        SPutMsg(b);
    return 0;
}

// A pause: the pair's entry (or the lowest free one) runs its timer, then the indication.
U32 pause(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    TupPdu *d = pdu(p);
    // The configured number of entries is held to the table's size, so a larger setting cannot run
    // past its end. resume uses the same bound.
    U32 n = usMaxDpcs < kPauseEntries ? usMaxDpcs : kPauseEntries;
    for (U32 i = 0; i < n; i++) {
        MtpPauseTmrDB &e = stMtpPauseTmrDB[i];
        bool same = e.dpc == d->sta.pc && e.opc == d->sta.opc;
        // A dpc of 0 marks a free entry. One held by another pair is passed over, and with no
        // entry left no timer runs.
        if (!same && e.dpc != 0)
            continue;
        if (e.value == 0)
            break; /* no pause timer configured */
        // The pair is also noted in the private area under the same index.
        e.dpc = priv(m)->ulDpc[i] = d->sta.pc;
        e.opc = priv(m)->ulOpc[i] = d->sta.opc;
        // The expiry comes back to this machine as LLS_EV_PAUSETMO with the timer as its record,
        // which is how pauseExpired finds the entry.
        e.tmr.event = static_cast<S16>(LLS_EV_PAUSETMO);
        e.tmr.cntxt = m;
        tupStartTimer(&e.tmr, static_cast<U32>(e.value) * 1000);
        break;
    }
    // Reached whether or not a timer was started, so the user hears of every pause even with a
    // full table or a timer value of 0.
    tupAlarm(0, AL_USAP_RANGE, "TUP: MTP3 Pause Received: DPC 0x%x  OPC 0x%x.\n", d->sta.pc, d->sta.opc);
    statusToUser(m, TUP_ST_PAUSE, d->sta.pc, true);
    return 0;
}

U32 resume(U32, FsmPair *p)
{
    TupPdu *d = pdu(p);
    U32 n = usMaxDpcs < kPauseEntries ? usMaxDpcs : kPauseEntries;
    // Only the timer is stopped. The entry keeps its pair, so the next pause for that pair can use
    // it again.
    for (U32 i = 0; i < n; i++)
        if (stMtpPauseTmrDB[i].dpc == d->sta.pc && stMtpPauseTmrDB[i].opc == d->sta.opc)
            tupStopTimer(&stMtpPauseTmrDB[i].tmr);
    tupAlarm(0, AL_USAP_RANGE, "TUP: MTP3 Resume Received: DPC 0x%x  OPC 0x%x.\n", d->sta.pc, d->sta.opc);
    statusToUser(p->machine, TUP_ST_RESUME, d->sta.pc, true);
    return 0;
}

U32 congestion(U32, FsmPair *p)
{
    TupPdu *d = pdu(p);
    tupAlarm(0, AL_USAP_RANGE, "TUP: MTP3 Congestion Received: PointCode 0x%x.\n", d->sta.pc);
    // MTP3's priority is handed on as the congestion level of the indication.
    statusToUser(p->machine, TUP_ST_CONG, d->sta.pc, true, d->sta.priority);
    return 0;
}

U32 congestionCeased(U32, FsmPair *p)
{
    TupPdu *d = pdu(p);
    tupAlarm(0, AL_USAP_RANGE, "TUP: MTP3 Stop Congestion Received: PointCode 0x%x.\n", d->sta.pc);
    statusToUser(p->machine, TUP_ST_CONGCEASED, d->sta.pc, true, d->sta.priority);
    return 0;
}

// By now statusIndication has already set the high-availability state. This step and the two after
// it only log the change and tell the user.
U32 primary(U32, FsmPair *p)
{
    tupAlarm(0, AL_USAP_RANGE, "TUP: MTP3 Primary Received: PointCode 0x%x.\n", pdu(p)->sta.pc);
    statusToUser(p->machine, TUP_ST_PRIMARY, pdu(p)->sta.pc, true);
    return 0;
}

U32 backup(U32, FsmPair *p)
{
    tupAlarm(0, AL_USAP_RANGE, "TUP: MTP3 Backup Received: PointCode 0x%x.\n", pdu(p)->sta.pc);
    statusToUser(p->machine, TUP_ST_BACKUP, pdu(p)->sta.pc, true);
    return 0;
}

U32 standalone(U32, FsmPair *p)
{
    tupAlarm(0, AL_USAP_RANGE, "TUP: MTP3 Standalone Received: PointCode 0x%x.\n", pdu(p)->sta.pc);
    statusToUser(p->machine, TUP_ST_STANDALONE, pdu(p)->sta.pc, true);
    return 0;
}

// An entry's timer ran out: the entry freed, every circuit of the pair's ranges released to
// IDLE, then the indication. Each circuit is visited once, within the table.
U32 pauseExpired(U32, FsmPair *p)
{
    TupTimer *t = static_cast<TupTimer *>(p->rec);
    MtpPauseTmrDB *e = nullptr;
    // The record is just the timer, so its entry is found by comparing addresses. A timer outside
    // the table is ignored.
    for (MtpPauseTmrDB &x : stMtpPauseTmrDB)
        if (&x.tmr == t)
            e = &x;
    if (e == nullptr)
        return 0;
    // Copied out first, since freeing the entry zeroes both codes and the circuit scan and the
    // indication still need them.
    U32 dpc = e->dpc, opc = e->opc;
    tupStopTimer(&e->tmr);
    e->dpc = e->opc = 0;
    // Circuit numbers start at 1, and numbers with no circuit behind them are skipped.
    for (U32 n = 1; n <= ulMaxCircuits; n++) {
        FSMCNTXT *cir = getCircuit(n);
        if (cir == nullptr)
            continue;
        const TupCircCfg *c = circCfg(cir);
        // Both codes must match, so circuits to the same destination from another local code are
        // left alone, as are those already idle.
        if (c->dstPointCode == dpc && c->altOrgPointCode == opc && cir->stastate != CIR_IDLE)
            fsmEvent(CIR_EV_RELEASEIDLE, nullptr, cir);
    }
    tupAlarm(0, AL_USAP_RANGE, "MTP3 Pause Timer expired, Notify Host App. for pointcode 0x%x.", dpc);
    statusToUser(p->machine, TUP_ST_PAUSETMR, dpc, true);
    return 0;
}

// --- the states ------------------------------------------------------------------------------

TUP_STATE_TABLE(kCreated,
                {LLS_EV_INIT, init, nullptr, nullptr, kStay},
                {LLS_EV_DEFINED, nullptr, nullptr, nullptr, LLS_DEFINED});

// LLS_EV_BINDSENT and LLS_EV_BINDFAIL come from bind itself. There are no rows for traffic here:
// sending and MTP3's indications are handled only in BOUND.
TUP_STATE_TABLE(kDefined,
                {LLS_EV_BINDSENT, nullptr, nullptr, nullptr, LLS_BOUND},
                {LLS_EV_BINDFAIL, fsmNoop, nullptr, nullptr, kStay},
                {LLS_EV_BIND, bind, nullptr, nullptr, kStay});

// No row leaves this state. The fsmNoop rows accept MTP3 events that need no action.
TUP_STATE_TABLE(kBound,
                {LLS_EV_DATAIND, routeMessage, nullptr, nullptr, kStay},
                {LLS_EV_PAUSE, pause, nullptr, nullptr, kStay},
                {LLS_EV_RESUME, resume, nullptr, nullptr, kStay},
                {LLS_EV_CONG, congestion, nullptr, nullptr, kStay},
                {LLS_EV_RUSERUNAV, fsmNoop, nullptr, nullptr, kStay},
                {LLS_EV_RSTBEGIN, fsmNoop, nullptr, nullptr, kStay},
                {LLS_EV_RSTEND, fsmNoop, nullptr, nullptr, kStay},
                {LLS_EV_CONGCEASED, congestionCeased, nullptr, nullptr, kStay},
                {LLS_EV_OTHERSTA, fsmNoop, nullptr, nullptr, kStay},
                {LLS_EV_OTHEREV, fsmNoop, nullptr, nullptr, kStay},
                {LLS_EV_UNEQUIPPED, unequipped, nullptr, nullptr, kStay},
                {LLS_EV_BNDCFM, bindConfirm, nullptr, nullptr, kStay},
                {LLS_EV_PRIMARY, primary, nullptr, nullptr, kStay},
                {LLS_EV_BACKUP, backup, nullptr, nullptr, kStay},
                {LLS_EV_STANDALONE, standalone, nullptr, nullptr, kStay},
                {LLS_EV_PAUSETMO, pauseExpired, nullptr, nullptr, kStay},
                {LLS_EV_SEND, send, nullptr, nullptr, kStay});

TUP_EMPTY_STATE(kDead);

// One table per state, in order from LLS_CREATED to LLS_DEAD, the bounds llsStates gives. A new
// state needs its place here and in llsCells.
constexpr const EVN_ENTITY *kLlsTables[] = {kCreated.data(), kDefined.data(), kBound.data(), kDead.data()};

// The SNT indications' fields, read by the SNT unpackers into these.
struct SntIn {
    SuId suId;
    // For unit data these are the originating and destination codes; for a status they are the
    // affected code and the local one.
    Dpc a, b;
    SrvInfo sio;
    LnkSel sls;
    Status status;
    Priority prior;
    U16 cfmStatus;
    // Set for unit data only, and owned by whoever handles the record.
    Buffer *data;
};
// The unpackers' callbacks get no context argument, so they leave their result here and
// mtp_receive picks it up right after the call.
SntIn sntIn;

S16 onUDatInd(Pst *, SuId suId, Dpc cg, Dpc cd, SrvInfo si, LnkSel sls, Buffer *m)
{
    sntIn = {suId, cg, cd, si, sls, 0, 0, 0, m};
    return ROK;
}
S16 onStaInd(Pst *, SuId suId, Dpc adr, Dpc opc, Status status, Priority prior)
{
    sntIn = {suId, adr, opc, 0, 0, status, prior, 0, nullptr};
    return ROK;
}
S16 onBndCfm(Pst *, SuId suId, U8 status)
{
    sntIn = {suId, 0, 0, 0, 0, 0, 0, status, nullptr};
    return ROK;
}

// Owns in.data and frees it on every path; what goes on to the state machine is a copy in a local
// record.
void dataIndication(FSMCNTXT *nsap, const SntIn &in)
{
    Buffer *m = in.data;
    if (stHaMcState.haState == HA_BACKUP) {
        tupAlarm(0, AL_BACKUP_REJECT, "BACKUP: Data indications and Data requests rejected ");
        SPutMsg(m);
        return;
    }
    U8 first = 0;
    MsgLen len = 0;
    // This takes the octet off the message, so the length and the copy below start at the TUP
    // heading.
    if (SUnpkU8(&first, m) != ROK) {
        tupAlarm(0, 3938, "Message received for unequipped CIC [%d]", -1);
        SPutMsg(m);
        return;
    }
    U16 cic = tupUnpackCic(cfgOf(nsap).switchType, in.sls, first);
    SFndLenMsg(m, &len);
    if (len > kMaxPdu) { /* more than a TUP message part holds: nothing copied */
        tupAlarm(0, AL_LONG_PDU, "TUP message for CIC [%d] of %d octets dropped: at most %d", cic, len,
                 kMaxPdu);
        SPutMsg(m);
        return;
    }
    TupPdu d{};
    d.id = kPduTag;
    d.data.code = EV_SNT_UDATIND;
    d.data.sapId = in.suId;
    d.data.opc = in.a;
    d.data.dpc = in.b;
    d.data.cic = cic;
    d.data.pduLen = static_cast<U8>(len);
    MsgLen got = 0;
    SCpyMsgFix(m, 0, len, d.data.pdu, &got);
    SPutMsg(m);
    // The originating code is the remote end here, as the destination is in send, so both
    // directions are traced under the far point code.
    if (cfgOf(nsap).traceInd == 1)
        dataTrace(kTraceCodeIn, d.data.opc, cic, d.data.pdu, d.data.pduLen);
    fsmEventRec(LLS_EV_DATAIND, &d, nsap);
}

void statusIndication(FSMCNTXT *nsap, const SntIn &in)
{
    TupPdu d{};
    d.id = kPduTag;
    d.sta.code = EV_SNT_STAIND;
    d.sta.sapId = static_cast<U16>(in.suId);
    d.sta.pc = in.a;
    d.sta.opc = in.b;
    d.sta.status = static_cast<U16>(in.status);
    d.sta.priority = in.prior;
    // Kept for status 0 and for values above 10, which BOUND ignores.
    U16 ev = LLS_EV_OTHERSTA;
    if (in.status >= 1 && in.status <= 7) {
        // Relies on seven consecutive event codes: status 1 gives LLS_EV_PAUSE itself, status 3
        // gives LLS_EV_PAUSE + 2.
        ev = static_cast<U16>(LLS_EV_PAUSE + in.status - 1);
    } else if (in.status == 8) {
        stHaMcState.haState = HA_PRIMARY;
        ev = LLS_EV_PRIMARY;
    } else if (in.status == 9) {
        // The restore is started before the state turns to backup, and only with checkpoint type
        // 1, mcState 1 and an existing restore machine. The change to backup happens either way.
        if (chkptType == 1 && stHaMcState.mcState == 1) {
            tupAlarm(kTrcProgress, AL_BACKUP_RESTORE, "Starting a Backup Restore");
            if (lvdptr_ != nullptr)
                fsmEvent(LVD_EV_RESTORE, nullptr, lvdptr_);
        }
        stHaMcState.haState = HA_BACKUP;
        ev = LLS_EV_BACKUP;
    } else if (in.status == 10) {
        stHaMcState.haState = HA_STANDALONE;
        ev = LLS_EV_STANDALONE;
    }
    fsmEventRec(ev, &d, nsap);
}

} // namespace

const FSM_STATE_TBL llsStates = {LLS_CREATED, LLS_DEAD, kLlsTables};
const StateCells llsCells[] = {
    {LLS_CREATED, kCreatedCells.data(), kCreatedCells.size()},
    {LLS_DEFINED, kDefinedCells.data(), kDefinedCells.size()},
    {LLS_BOUND, kBoundCells.data(), kBoundCells.size()},
    {LLS_DEAD, kDeadCells.data(), kDeadCells.size()},
};
const size_t llsCellCount = sizeof llsCells / sizeof llsCells[0];

// With switch type 2, CIC 0x123 gives sls 0x23 and first octet 0x01. With the others it gives sls
// 0x3 and first octet 0x12.
void tupPackCic(S16 switchType, U16 cic, U8 *sls, U8 *first)
{
    if (switchType == 2) {
        *sls = static_cast<U8>(cic);
        *first = static_cast<U8>(cic >> 8 & 0x0F);
    } else {
        *sls = static_cast<U8>(cic & 0x0F);
        *first = static_cast<U8>(cic >> 4);
    }
}

// The inverse of tupPackCic: 0x01 and 0x23 give 0x123 for type 2, 0x12 and 0x3 give 0x123
// otherwise. Bits outside the CIC are masked off.
U16 tupUnpackCic(S16 switchType, U8 sls, U8 first)
{
    if (switchType == 2)
        return static_cast<U16>((first & 0x0F) * 256 + sls);
    return static_cast<U16>(first * 16 + (sls & 0x0F));
}

FSMCNTXT *getNsap(U32 n) { return n < nsapTbl.count ? nsapTbl.slot[n] : nullptr; }

void mtp_receive(Pst *pst, Buffer *m)
{
    if (m == nullptr)
        return;
    Event ev = pst->event;
    // Any event other than the two data and status ones is unpacked as a bind confirm.
    S16 r = ev == EV_SNT_UDATIND ? cmUnpkSntUDatInd(onUDatInd, pst, m)
            : ev == EV_SNT_STAIND ? cmUnpkSntStaInd(onStaInd, pst, m)
                                  : cmUnpkSntBndCfm(onBndCfm, pst, m);
    if (r != ROK) /* the unpacker freed it */
        return;
    // Copied at once, so that a later unpacking cannot change the values being handled.
    SntIn in = sntIn;
    // The id is signed, so a negative one is ruled out before the cast would turn it into a large
    // index.
    FSMCNTXT *nsap = in.suId >= 0 ? getNsap(static_cast<U32>(in.suId)) : nullptr;
    if (nsap == nullptr) {
        if (in.data != nullptr)
            SPutMsg(in.data);
        return;
    }
    if (ev == EV_SNT_UDATIND) {
        dataIndication(nsap, in);
    } else if (ev == EV_SNT_STAIND) {
        statusIndication(nsap, in);
    } else {
        tupAlarm(kTrcProgress, 3947, "Bind Confirm Received from MTP3");
        fsmEvent(LLS_EV_BNDCFM, nullptr, nsap);
    }
}

// --- management ------------------------------------------------------------------------------

S16 nsapDefine(MgmtReq &r) { return defineSap(r, nsapTbl, tag("!lls"), "lls", TUP_CC_NOSAP); }

S16 nsapGet(MgmtReq &r)
{
    FSMCNTXT *m = nsapOf(r);
    if (m == nullptr)
        return TUP_CC_SAPRANGE;
    // Cleared first, so that octets the encoder does not write go back as 0 and not as leftovers
    // of the request.
    memset(reqData(r), 0, TUP_NSAPCFG_LEN);
    tupNSapEncode(&cfgOf(m), reqData(r));
    r.dataChanged = true;
    return TUP_CC_OK;
}

S16 nsapStats(MgmtReq &r) { return statsOut(r, nsapOf(r), TUP_NSAPSTS_LEN, TUP_CC_SAPRANGE); }

S16 nsapTrace(MgmtReq &r)
{
    FSMCNTXT *m = nsapOf(r);
    if (m == nullptr)
        return TUP_CC_SAPRANGE;
    // Without the SAP trace bit the request changes nothing but still answers OK, as does an
    // action other than 1 (on) or 2 (off).
    if (r.f.rvalu & kRvaluTrace) {
        TupCntrl c;
        tupCntrlDecode(reqData(r), &c);
        if (c.action == 1)
            cfgMut(m).traceInd = 1;
        else if (c.action == 2)
            cfgMut(m).traceInd = 0;
    }
    return TUP_CC_OK;
}

} // namespace tup
