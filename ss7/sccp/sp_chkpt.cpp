/*
 * Checkpoint messages to and from the mate board's SCCP. Every message is built in a new buffer
 * with the room its type needs in front and its fields prepended, last first; the reader takes
 * them from the front in wire order. Messages come from the mate board only, but still from
 * outside: every count is checked against the records before it is used.
 */
#include "sp_chkpt.h"

#include "rko/fmt.h"
#include <string.h>

// Builds, posts and decodes the messages that keep a mate board's SCCP in step with this one.
// One-shot senders hand a packing lambda to send, which takes a buffer, runs the lambda and lets
// post add the header and ship it. Route updates and connection blocks instead grow over several
// calls: an init call takes the buffer, records are added, and a flush puts the count in front and
// posts it. Route batches share one record counter, so only one can be open at a time, while a
// connection block's count comes from the caller. On receipt, spUnpkCkpMsg checks the header,
// unpkBody picks the decoder by type, and the buffer is freed. Packers and decoders are mirror
// images and must change together.
S16 spCkpRetStat;

namespace {

// Bytes asked for in front of each message type; a field added to a packer has to fit here too. A
// route record with 8 OPCs and 8 SSNs takes 8 + 48 + 8 + 16 = 80 bytes, so the 11 routes the
// reader accepts need 880, plus 3 for count, type and version.
enum : U16 {
    kRoomSglru = 12, kRoomConnEst = 276, kRoomConnRel = 20, kRoomRoutUpd = 1288,
    kRoomRemSsn = 20, kRoomLocSsn = 80, kRoomBkupRdy = 16, kRoomRsync = 12, kRoomConnBlk = 1356
};

U8 routCnt; /* records in the route-update buffer being filled */

// Leaves the calling function on the first failure without freeing anything, so it belongs only in
// functions whose caller still owns the buffer.
#define TRY(x)                                                                                     \
    do {                                                                                           \
        if ((x) != ROK)                                                                            \
            return RFAILED;                                                                        \
    } while (0)

Buffer *take(const Pst *pst, U16 room)
{
    Buffer *m = nullptr;
    if (SGetMsgIdx(pst->region, pst->pool, &m, room) != ROK)
        return nullptr;
    return m;
}

// Version goes in after the type, so it is the first byte on the wire and the type the second, as
// spUnpkCkpMsg reads them.
S16 pkHdr(U8 type, Buffer *m)
{
    TRY(SPkU8(type, m));
    return SPkU8(SP_CKP_VERSION, m);
}

/* Header and post; the buffer is gone either way. */
S16 post(Pst *pst, U8 type, Buffer *m)
{
    if (pkHdr(type, m) != ROK) {
        SPutMsg(m);
        return SP_CKP_NOBUF;
    }
    // Writes into the caller's Pst, which therefore keeps this event after the call.
    pst->event = SP_EV_CKP;
    // The raw post status is kept for callers that get SP_CKP_POSTFAIL. It is not touched when a
    // message fails before this point, so after SP_CKP_NOBUF it still describes an earlier post.
    spCkpRetStat = SPstTsk(pst, m);
    return spCkpRetStat == ROK ? SP_CKP_OK : SP_CKP_POSTFAIL;
}

/* A packer body on a fresh buffer: fill, then header and post. */
template <typename F> S16 send(Pst *pst, U8 type, U16 room, F fill)
{
    Buffer *m = take(pst, room);
    if (m == nullptr)
        return SP_CKP_NOBUF;
    if (fill(m) != ROK) {
        SPutMsg(m);
        return SP_CKP_NOBUF;
    }
    return post(pst, type, m);
}

// The version byte lands behind the address, which is why unpkAddr reads the address first. The
// build's constant is sent, not the version field of the record.
S16 pkAddr(const SpCkpAddr *a, Buffer *m)
{
    TRY(SPkU8(SP_CKP_VERSION, m));
    U8 l = 0;
    return spcm::cmPkSpAddr(&a->addr, m, &l);
}

S16 unpkAddr(SpCkpAddr *a, Buffer *m)
{
    memset(a, 0, sizeof *a);
    TRY(spcm::cmUnpkSpAddr(&a->addr, m));
    return SUnpkU8(&a->version, m);
}

S16 pkRoutInfo(const SpCkpRoutInfo *r, Buffer *m)
{
    for (U8 i = 0; i < r->nmbSsns; i++) { /* the first entry ends last */
        TRY(SPkU8(r->ssnList[i].status, m));
        TRY(SPkU8(r->ssnList[i].ssn, m));
    }
    TRY(SPkU32(0, m)); /* spare3 */
    TRY(SPkU32(0, m)); /* spare2 */
    // A count of 0 still sends slot 0, and the count itself goes out as 0. unpkRoutInfo applies
    // the same rule, so dropping it on one side would shift every later field.
    U8 n = r->nmbRteOpc > 0 ? r->nmbRteOpc : 1;
    for (U8 i = 0; i < n; i++) {
        TRY(SPkU8(r->routeOpc[i].cLvl, m));
        TRY(SPkU8(r->routeOpc[i].rteStatus, m));
        TRY(SPkU32(r->routeOpc[i].rteOpc, m));
    }
    TRY(SPkU8(0, m)); /* spare1 */
    TRY(SPkU8(r->nmbSsns, m));
    TRY(SPkU8(r->swtch, m));
    TRY(SPkU8(r->nmbRteOpc, m));
    return SPkU32(r->dpc, m);
}

S16 unpkRoutInfo(SpCkpRoutInfo *r, Buffer *m)
{
    U32 spare = 0;
    U8 spare1 = 0;
    TRY(SUnpkU32(&r->dpc, m));
    TRY(SUnpkU8(&r->nmbRteOpc, m));
    TRY(SUnpkU8(&r->swtch, m));
    TRY(SUnpkU8(&r->nmbSsns, m));
    TRY(SUnpkU8(&spare1, m));
    // Both counts index arrays in the loops below, so they have to be bounded before either loop
    // starts.
    if (r->nmbRteOpc > 8 || r->nmbSsns > 9)
        return RFAILED;
    U8 n = r->nmbRteOpc > 0 ? r->nmbRteOpc : 1;
    for (U8 k = 0; k < n; k++) { /* wire: last entry first */
        // With 3 entries, k = 0, 1, 2 fills slots 2, 1, 0, which restores the sender's order.
        auto &e = r->routeOpc[n - 1 - k];
        TRY(SUnpkU32(&e.rteOpc, m));
        TRY(SUnpkU8(&e.rteStatus, m));
        TRY(SUnpkU8(&e.cLvl, m));
    }
    TRY(SUnpkU32(&spare, m));
    TRY(SUnpkU32(&spare, m));
    for (U8 k = 0; k < r->nmbSsns; k++) {
        auto &e = r->ssnList[r->nmbSsns - 1 - k];
        TRY(SUnpkU8(&e.ssn, m));
        TRY(SUnpkU8(&e.status, m));
    }
    return ROK;
}

// Reads exactly the reverse of spPackConnEst, for single connection messages and for each record
// of a block.
S16 unpkConnEst(SpCkpConnEst *c, Buffer *m)
{
    U16 sw = 0, sp = 0;
    TRY(SUnpkU8(&c->side1Rxwin, m));
    TRY(SUnpkU8(&c->side1Txwin, m));
    TRY(SUnpkU8(&c->side1Sls, m));
    TRY(SUnpkU32(&c->side1Dlr, m));
    TRY(SUnpkU32(&c->side1Slr, m));
    TRY(SUnpkU32(&c->side1Dpc, m));
    TRY(SUnpkU8(&c->side0Rxwin, m));
    TRY(SUnpkU8(&c->side0Txwin, m));
    TRY(SUnpkU8(&c->side0Sls, m));
    TRY(SUnpkU32(&c->side0Dlr, m));
    TRY(SUnpkU32(&c->side0Slr, m));
    TRY(SUnpkU32(&c->side0Dpc, m));
    TRY(SUnpkU8(&c->eds, m));
    TRY(SUnpkU8(&c->rcs, m));
    TRY(unpkAddr(&c->cgAddr, m));
    TRY(unpkAddr(&c->cdAddr, m));
    TRY(unpkAddr(&c->ocdAddr, m));
    TRY(SUnpkU8(&c->hopCntr, m));
    TRY(SUnpkU8(&c->connType, m));
    TRY(SUnpkU8(&c->credit, m));
    TRY(SUnpkU8(&c->retOption, m));
    TRY(SUnpkU8(&c->pClass, m));
    TRY(SUnpkU16(&sw, m));
    TRY(SUnpkU32(&c->spInstId, m));
    TRY(SUnpkU32(&c->suInstId, m));
    TRY(SUnpkU16(&sp, m));
    // The signed ids travel as unsigned 16-bit values: -1 is sent as 65535 and the cast turns it
    // back into -1.
    c->swType = static_cast<S16>(sw);
    c->spId = static_cast<S16>(sp);
    return ROK;
}

// Expects msgType to be set already and fills the matching union member. Bytes left over are not
// noticed here; spUnpkCkpMsg checks for them afterwards.
S16 unpkBody(SpCkpMsg *msg, Buffer *m)
{
    auto &u = msg->u;
    switch (msg->msgType) {
    case SP_CKP_SGLRU:
        return SUnpkU32(&u.sglrValue, m);
    case SP_CKP_CONNRSYNC:
        return SUnpkU32(&u.lastConn, m);
    case SP_CKP_BKUPRDY:
        return ROK;
    case SP_CKP_CONNEST:
        return unpkConnEst(&u.connEst, m);
    case SP_CKP_CONNREL: {
        U16 sp = 0, sw = 0;
        TRY(SUnpkU16(&sp, m));
        TRY(SUnpkU16(&sw, m));
        TRY(SUnpkU32(&u.connRel.spInstId, m));
        TRY(SUnpkU32(&u.connRel.suInstId, m));
        u.connRel.spId = static_cast<S16>(sp);
        u.connRel.swType = static_cast<S16>(sw);
        return ROK;
    }
    case SP_CKP_ROUTUPD:
        TRY(SUnpkU8(&u.routUpd.numRoutes, m));
        if (u.routUpd.numRoutes > 11)
            return RFAILED;
        // Routes stay in wire order, so rtInfo[0] is the route added last, unlike connection
        // blocks, which are put back in packing order.
        for (U8 k = 0; k < u.routUpd.numRoutes; k++)
            TRY(unpkRoutInfo(&u.routUpd.rtInfo[k], m));
        return ROK;
    case SP_CKP_REMSSN:
        TRY(SUnpkU8(&u.remSsn.status, m));
        TRY(SUnpkU8(&u.remSsn.swtch, m));
        TRY(SUnpkU8(&u.remSsn.ssn, m));
        TRY(SUnpkU32(&u.remSsn.sstOpc, m));
        return SUnpkU32(&u.remSsn.dpc, m);
    case SP_CKP_LOCSSN: {
        U16 sp = 0;
        auto &l = u.locSsn;
        TRY(SUnpkU8(&l.nmbSapOpc, m));
        TRY(SUnpkU8(&l.sapStatus, m));
        TRY(SUnpkU8(&l.ssn, m));
        TRY(SUnpkU16(&sp, m));
        l.spId = static_cast<S16>(sp);
        if (l.nmbSapOpc > 8)
            return RFAILED;
        // Mirrors spPkCkpLocSsnUpd, which sends one OPC entry even when the count is 0.
        U8 n = l.nmbSapOpc > 0 ? l.nmbSapOpc : 1;
        for (U8 k = 0; k < n; k++) {
            TRY(SUnpkU32(&l.sapMltOpc[n - 1 - k].sapOpc, m));
            TRY(SUnpkU8(&l.sapMltOpc[n - 1 - k].status, m));
        }
        return ROK;
    }
    case SP_CKP_CONNBLK:
        TRY(SUnpkU8(&u.connBlock.numConn, m));
        TRY(SUnpkU32(&u.connBlock.nextIdx, m));
        if (u.connBlock.numConn > SP_CKP_CONNS_PER_BLK)
            return RFAILED;
        for (U8 k = 0; k < u.connBlock.numConn; k++) /* the last added came first */
            TRY(unpkConnEst(&u.connBlock.connBlk[u.connBlock.numConn - 1 - k], m));
        return ROK;
    default:
        if (spAlarmLevel() > 1)
            spSendAlarm("ALARM: unknown type of checkpoint message was received", SP_ALARM_INFO);
        return RFAILED;
    }
}

} // namespace

S16 spPkCkpSglru(Pst *pst, U32 value)
{
    return send(pst, SP_CKP_SGLRU, kRoomSglru, [&](Buffer *m) { return SPkU32(value, m); });
}

// Adds one record to a buffer the caller owns; no failure path frees it. It serves as the fill
// step of spPkCkpConnEst and can be repeated on a buffer from spInitCkpConnBlk before the flush.
S16 spPackConnEst(Buffer *m, const SpCkpConnEst *c)
{
    if (m == nullptr || c == nullptr) {
        spSendAlarm("ERROR: PackConnEst: unexpected NULLP\n", SP_ALARM_INFO);
        return SP_CKP_NOBUF;
    }
    TRY(SPkU16(static_cast<U16>(c->spId), m));
    TRY(SPkU32(c->suInstId, m));
    TRY(SPkU32(c->spInstId, m));
    TRY(SPkU16(static_cast<U16>(c->swType), m));
    TRY(SPkU8(c->pClass, m));
    TRY(SPkU8(c->retOption, m));
    TRY(SPkU8(c->credit, m));
    TRY(SPkU8(c->connType, m));
    TRY(SPkU8(c->hopCntr, m));
    TRY(pkAddr(&c->ocdAddr, m));
    TRY(pkAddr(&c->cdAddr, m));
    TRY(pkAddr(&c->cgAddr, m));
    TRY(SPkU8(c->rcs, m));
    TRY(SPkU8(c->eds, m));
    TRY(SPkU32(c->side0Dpc, m));
    TRY(SPkU32(c->side0Slr, m));
    TRY(SPkU32(c->side0Dlr, m));
    TRY(SPkU8(c->side0Sls, m));
    TRY(SPkU8(c->side0Txwin, m));
    TRY(SPkU8(c->side0Rxwin, m));
    TRY(SPkU32(c->side1Dpc, m));
    TRY(SPkU32(c->side1Slr, m));
    TRY(SPkU32(c->side1Dlr, m));
    TRY(SPkU8(c->side1Sls, m));
    TRY(SPkU8(c->side1Txwin, m));
    return SPkU8(c->side1Rxwin, m);
}

S16 spPkCkpConnEst(Pst *pst, const SpCkpConnEst *rec)
{
    // Checked before send so that no buffer is taken for a missing record.
    if (rec == nullptr)
        return SP_CKP_NOBUF;
    return send(pst, SP_CKP_CONNEST, kRoomConnEst,
                [&](Buffer *m) { return spPackConnEst(m, rec); });
}

S16 spPkCkpConnRel(Pst *pst, const SpCkpConnRel *c)
{
    if (c == nullptr) {
        spSendAlarm("ERROR: spPkCkpConnRel: unexpected NULLP\n", SP_ALARM_INFO);
        return SP_CKP_NOBUF;
    }
    return send(pst, SP_CKP_CONNREL, kRoomConnRel, [&](Buffer *m) -> S16 {
        TRY(SPkU32(c->suInstId, m));
        TRY(SPkU32(c->spInstId, m));
        TRY(SPkU16(static_cast<U16>(c->swType), m));
        return SPkU16(static_cast<U16>(c->spId), m);
    });
}

S16 spPkCkpRemSsnUpd(Pst *pst, const SpRteCb *rte, const SpSsnCb *ssn, U32 sstOpc)
{
    if (rte == nullptr || ssn == nullptr)
        return SP_CKP_NOBUF;
    return send(pst, SP_CKP_REMSSN, kRoomRemSsn, [&](Buffer *m) -> S16 {
        TRY(SPkU32(rte->dpc, m));
        TRY(SPkU32(sstOpc, m));
        TRY(SPkU8(ssn->ssn, m));
        TRY(SPkU8(static_cast<U8>(rte->swtch), m));
        return SPkU8(ssn->status, m);
    });
}

S16 spPkCkpLocSsnUpd(Pst *pst, const SpSapCb *sap)
{
    if (sap == nullptr)
        return SP_CKP_NOBUF;
    return send(pst, SP_CKP_LOCSSN, kRoomLocSsn, [&](Buffer *m) -> S16 {
        // Clamped before the narrowing cast: a count of 300 becomes 8, where casting first would
        // give 44. Only the first 8 OPCs are sent.
        U8 cnt = sap->nmbSapOpc > 8 ? 8 : static_cast<U8>(sap->nmbSapOpc);
        U8 n = cnt > 0 ? cnt : 1;
        for (U8 i = 0; i < n; i++) {
            TRY(SPkU8(static_cast<U8>(sap->opc[i].status), m));
            TRY(SPkU32(sap->opc[i].opc, m));
        }
        TRY(SPkU16(static_cast<U16>(sap->spId), m));
        TRY(SPkU8(sap->ssn, m));
        TRY(SPkU8(static_cast<U8>(sap->sapStatus), m));
        return SPkU8(cnt, m);
    });
}

// Header only; the type itself is the whole message, and unpkBody accepts it without reading
// further.
S16 spPkCkpBkupRdy(Pst *pst)
{
    return send(pst, SP_CKP_BKUPRDY, kRoomBkupRdy, [](Buffer *) { return S16(ROK); });
}

S16 spPkCkpConnRsync(Pst *pst, U32 lastConn)
{
    return send(pst, SP_CKP_CONNRSYNC, kRoomRsync, [&](Buffer *m) { return SPkU32(lastConn, m); });
}

// Makes a bounded flat copy of a route, which must not be null. Clearing it first leaves unused
// SSN slots at zero.
void spCkpRoutInfoOf(const SpRteCb *rte, SpCkpRoutInfo *r)
{
    memset(r, 0, sizeof *r);
    r->dpc = rte->dpc;
    r->swtch = static_cast<U8>(rte->swtch);
    r->nmbRteOpc = static_cast<U8>(rte->nmbRteOpc > 8 ? 8 : rte->nmbRteOpc);
    // All 8 slots are copied whatever the count, because pkRoutInfo sends slot 0 even for a route
    // with no OPCs.
    for (U8 i = 0; i < 8; i++)
        r->routeOpc[i] = {rte->opc[i].opc, rte->opc[i].status, rte->opc[i].cLvl};
    r->nmbSsns = rte->nmbSsns > 8 ? 8 : rte->nmbSsns;
    for (U8 i = 0; i < r->nmbSsns; i++)
        r->ssnList[i] = {rte->ssn[i].ssn, rte->ssn[i].status};
}

// Starts a batch and clears the shared count, so an earlier batch must be flushed first. The
// result is null if no buffer is available.
Buffer *spInitCkpRoutUpd(Pst *pst)
{
    routCnt = 0;
    return take(pst, kRoomRoutUpd);
}

// Takes over m on every path, so the caller must replace its pointer with the returned one. Null
// means the batch has ended, possibly after a successful post when only the next buffer could not
// be had; a new batch then starts with spInitCkpRoutUpd.
Buffer *spPkCkpRoutUpd(Pst *pst, const SpRteCb *rte, Buffer *m)
{
    if (m == nullptr || rte == nullptr) {
        spSendAlarm("ERROR: spPkCkpRoutUpd: unexpected NULLP\n", SP_ALARM_INFO);
        if (m != nullptr)
            SPutMsg(m);
        return nullptr;
    }
    SpCkpRoutInfo r;
    spCkpRoutInfoOf(rte, &r);
    if (pkRoutInfo(&r, m) != ROK) {
        SPutMsg(m);
        return nullptr;
    }
    // Counted only once the record is packed. The call that reaches the limit puts the count in
    // front of the records, posts the message and returns a fresh buffer.
    if (++routCnt < SP_CKP_ROUTES_PER_MSG)
        return m;
    if (SPkU8(routCnt, m) != ROK) {
        SPutMsg(m);
        return nullptr;
    }
    routCnt = 0;
    if (post(pst, SP_CKP_ROUTUPD, m) != SP_CKP_OK)
        return nullptr;
    return take(pst, kRoomRoutUpd);
}

S16 spFlushCkpRoutUpd(Pst *pst, Buffer *m)
{
    if (m == nullptr) {
        spSendAlarm("ERROR: spFlushCkpRoutUpd: unexpected NULLP\n", SP_ALARM_INFO);
        return SP_CKP_NOBUF;
    }
    // Happens when the last route exactly filled a message and the new buffer is still unused; it
    // is freed and nothing is sent.
    if (routCnt == 0) {
        SPutMsg(m);
        return SP_CKP_OK;
    }
    if (SPkU8(routCnt, m) != ROK) {
        SPutMsg(m);
        return SP_CKP_NOBUF;
    }
    routCnt = 0;
    return post(pst, SP_CKP_ROUTUPD, m);
}

Buffer *spInitCkpConnBlk(Pst *pst) { return take(pst, kRoomConnBlk); }

// Consumes m. The count must equal the number of records packed into it: too low leaves bytes over
// and too high runs out of data, and the reader rejects both. A count of 0 is still posted and
// carries nextIdx alone.
S16 spFlushCkpConnBlk(Pst *pst, Buffer *m, U32 nextIdx, U8 count)
{
    if (m == nullptr) {
        spSendAlarm("ERROR: spFlushCkpConnBlk: unexpected NULLP\n", SP_ALARM_INFO);
        return SP_CKP_NOBUF;
    }
    if (SPkU32(nextIdx, m) != ROK || SPkU8(count, m) != ROK) {
        SPutMsg(m);
        return SP_CKP_NOBUF;
    }
    return post(pst, SP_CKP_CONNBLK, m);
}

// Frees m on every path where it is not null. Unless the result is SP_CKP_RD_OK, msg may be only
// partly filled and must not be used.
S16 spUnpkCkpMsg(SpCkpMsg *msg, Buffer *m)
{
    if (m == nullptr)
        return SP_CKP_RD_NULL;
    memset(msg, 0, sizeof *msg);
    bool bad = SUnpkU8(&msg->version, m) != ROK || SUnpkU8(&msg->msgType, m) != ROK;
    if (!bad && spAlarmLevel() > 2) {
        char t[40];
        rko_snformat(t, sizeof t, "RSM: CkpMsgType=$%x", msg->msgType);
        spSendAlarm(t, SP_ALARM_INFO);
    }
    /* only this build's version is understood; anything else is dropped unread */
    bad = bad || msg->version != SP_CKP_VERSION || unpkBody(msg, m) != ROK;
    MsgLen left = 0;
    // A body must use up the buffer exactly; trailing bytes mean the sender's layout or counts
    // differ from what was decoded.
    if (!bad && (SFndLenMsg(m, &left) != ROK || left != 0))
        bad = true;
    // A failed free takes precedence over the decoding result, even if the message itself was
    // good.
    if (SPutMsg(m) != ROK)
        return SP_CKP_RD_FREE;
    return bad ? SP_CKP_RD_BAD : SP_CKP_RD_OK;
}
