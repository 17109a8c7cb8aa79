// What MTP3 reports: the unsolicited-status, alarm and trace records for the layer manager, the
// status and extended-status indications to users, and the checkpoint items for the mate MTP3.

#include "mtp3/sn_lm.h"

#include "ss7/snt.h"
#include "ss7/ss_rt.h"

#include <string.h>

// Builds and posts MTP3's outgoing reports. Layer-manager records start from zeroed stack memory
// and go to a hook in snHooks if one is set, while user indications and mate checkpoints are
// packed into message buffers. One event given to snGenStaMngmt can yield both a manager record
// and an extended status to users, and the two are decided separately. Checkpoints are filtered by
// the node's role in snCp before a buffer is taken, and the last one fully packed is kept in
// snLastChkPt.
SnChkPtItem snLastChkPt;

namespace {

struct XSta {
    U16 event, status;
};
// Maps an event to the status users receive, so event 13 goes out as status 3. The {0, 0} row ends
// the search and must stay last, which also means event 0 can't be mapped.
const XSta kXSta[] = {{3, 1}, {4, 2}, {13, 3}, {14, 4}, {15, 5}, {16, 6}, {50, 7}, {51, 8}, {0, 0}};

void stampHeader(SnMngmt &m)
{
    m.hdr.msgType = TUSTA;
    m.hdr.entId.ent = snInit.ent;
    m.hdr.entId.inst = snInit.inst;
}

void staInd(SnMngmt &m)
{
    if (snHooks.staInd != nullptr)
        snHooks.staInd(&snInit.lmPst, &m);
}

// Most significant byte first whatever the host order: 0x00010203 is stored as 00 01 02 03.
void put32(U8 *p, U32 v)
{
    p[0] = static_cast<U8>(v >> 24);
    p[1] = static_cast<U8>(v >> 16);
    p[2] = static_cast<U8>(v >> 8);
    p[3] = static_cast<U8>(v);
}

} // namespace

void snGenStaMngmt(U8 sapType, S16 id, Dpc dpc, Dpc opc, U16 event)
{
    // The usta switch covers only the manager's record; the extended status further down goes out
    // even when it is off.
    if (snInit.usta) {
        SnMngmt m;
        memset(&m, 0, sizeof m);
        stampHeader(m);
        m.hdr.elmId.elmnt = sapType;
        if (sapType == SN_ELM_SAP || sapType == SN_ELM_LNK || sapType == SN_ELM_RTE)
            m.hdr.elmId.elmntInst1 = id;
        if (SGetDateTime(&m.t.usta.dt) != ROK)
            SLogError(ERRCLS_DEBUG, 12393, 0, "SGetDateTime failed");
        m.t.usta.evnt = event;
        if (sapType == SN_ELM_RTE) {
            put32(&m.t.usta.evntParm[0], dpc);
            put32(&m.t.usta.evntParm[4], opc);
        }
        staInd(m);
    }
    const XSta *x = kXSta;
    while (x->event != 0 && x->event != event)
        x++;
    if (x->event == 0 || snSapLstPtr == nullptr)
        return;
    for (U16 i = 0; i < snCp.spCfg.nmbNSap; i++) {
        SnSapCb *s = snSapLstPtr[i];
        if (s != nullptr && s->state == SAP_BND && s->xStaInd)
            snPkUiSntXStaInd(&s->pst, s->suId, x->status, static_cast<U16>(id));
    }
}

// The length, version, sequence number and element id come from the caller's header, so the alarm
// names the element that header was about; type and entity come from stampHeader.
void snMngmtAlrm(Header *hdr, U16 event)
{
    if (!snInit.usta)
        return;
    SnMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgLen = hdr->msgLen;
    m.hdr.version = hdr->version;
    m.hdr.seqNmb = hdr->seqNmb;
    m.hdr.elmId = hdr->elmId;
    stampHeader(m);
    SGetDateTime(&m.t.usta.dt);
    m.t.usta.evnt = event;
    staInd(m);
}

Bool snLnkTrcSeen;

void snTrcBuf(U8 evnt, SnLnkCb *lnk, Buffer *mBuf)
{
    SnMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgType = TTRC;
    m.hdr.entId.ent = snInit.ent;
    m.hdr.entId.inst = snInit.inst;
    m.hdr.elmId.elmnt = SN_ELM_LNK;
    m.hdr.elmId.elmntInst1 = lnk != nullptr ? lnk->suId : 0;
    m.t.trc.evnt = evnt;
    MsgLen len = 0;
    if (mBuf != nullptr)
        SFndLenMsg(mBuf, &len);
    // Keeps the copy inside evntParm, so a longer message is traced by its first SN_TRC_MAX bytes.
    // With a null mBuf the length is still 0 and the loop below never reads the buffer.
    if (len > SN_TRC_MAX)
        len = SN_TRC_MAX;
    MsgLen got = 0;
    while (got < len && SExamMsg(&m.t.trc.evntParm[got], mBuf, got) == ROK)
        got++;
    // The count of bytes really copied, which is below len if SExamMsg failed part way.
    m.t.trc.len = static_cast<U16>(got);
    if (SGetDateTime(&m.t.trc.dt) != ROK)
        SLogError(ERRCLS_DEBUG, 12396, 0, "SGetDateTime failed");
    if (snHooks.trcInd != nullptr)
        snHooks.trcInd(&snInit.lmPst, &m);
}

void snUsersStaInd(Dpc dpc, Dpc opc, Status status, Priority prior)
{
    if (snSapLstPtr == nullptr)
        return;
    for (U16 i = 0; i < snCp.spCfg.nmbNSap; i++) {
        SnSapCb *s = snSapLstPtr[i];
        if (s == nullptr)
            return;
        if (s->state == SAP_BND)
            cmPkSntStaInd(&s->pst, s->suId, dpc, opc, status, prior);
    }
}

S16 snPkUiSntXStaInd(Pst *pst, SuId suId, U16 status, U16 link)
{
    Buffer *m = nullptr;
    S16 st = SGetMsg(pst->region, pst->pool, &m);
    if (st != ROK)
        return st;
    // Each item is packed in front of the one before, so the receiver reads suId, status, link and
    // then two zero values.
    if (SPkU16(0, m) != ROK || SPkU16(0, m) != ROK || SPkU16(link, m) != ROK ||
        SPkU16(status, m) != ROK || SPkS16(suId, m) != ROK) {
        SPutMsg(m);
        return RFAILED;
    }
    // The event is set in a copy, which leaves the SAP's own pst as it was.
    Pst p = *pst;
    p.event = EVTSNTXSTAIND;
    return SPstTsk(&p, m);
}

void snSendRteStateCheckpoint(const SnRteCb *r)
{
    snSendCheckpoint(CHKPT_RTE, CHKPT_P_STATE, r->key.dpc, r->state, 0, r->key.opc);
}

void snSendCheckpoint(U8 itemType, U8 property, U32 itemNumber, U32 value, U32 affectedDpc,
                      U32 opc)
{
    if (snCp.isolated || snCp.haState == SN_HA_STANDALONE)
        return;
    // A node that is not primary may send only the three resynchronisation items; other changes on
    // it stay local.
    if (snCp.haState != SN_HA_PRIMARY && itemType != CHKPT_RESYNC_REQ &&
        itemType != CHKPT_CONTINUE && itemType != CHKPT_RESYNC_END)
        return;
    Buffer *m = nullptr;
    if (SGetMsgIdx(snCp.mateMTP3.region, snCp.mateMTP3.pool, &m, CHKPT_LEN) != ROK)
        return;
    // back to front: the item type ends up first
    struct Field {
        const char *what;
        S16 (*pk)(Buffer *, U32);
        U32 v;
    };
    // In reading order the message is type 1 byte, property 1, version 2, then item number, value,
    // affectedDpc and opc at 4 each, 20 bytes in all. The receiver depends on this order and these
    // widths.
    const Field fields[] = {
        {"opc", [](Buffer *b, U32 v) { return SPkU32(v, b); }, opc},
        {"affectedDpc", [](Buffer *b, U32 v) { return SPkU32(v, b); }, affectedDpc},
        {"value", [](Buffer *b, U32 v) { return SPkU32(v, b); }, value},
        {"item number", [](Buffer *b, U32 v) { return SPkU32(v, b); }, itemNumber},
        {"version", [](Buffer *b, U32 v) { return SPkU16(static_cast<U16>(v), b); }, CHKPT_VERSION},
        {"property", [](Buffer *b, U32 v) { return SPkU8(static_cast<U8>(v), b); }, property},
        {"item type", [](Buffer *b, U32 v) { return SPkU8(static_cast<U8>(v), b); }, itemType},
    };
    for (const Field &f : fields) {
        if (f.pk(m, f.v) != ROK) {
            snPrintf("Error - unable to insert %s [%d/%d]", f.what, m->end, m->start);
            SPutMsg(m);
            return;
        }
    }
    Pst p;
    memset(&p, 0, sizeof p);
    p.dstProcId = PROCIDMATE;
    p.dstEnt = snCp.mateMTP3.dstEnt;
    p.dstInst = snCp.mateMTP3.dstInst;
    p.srcEnt = snCp.mateMTP3.srcEnt;
    p.srcInst = snCp.mateMTP3.srcInst;
    p.event = EVTSNCHKPT;
    // Recorded before posting, so it shows the item even if SPstTsk then fails.
    snLastChkPt = {itemType, property, itemNumber, value, affectedDpc, opc};
    S16 st = SPstTsk(&p, m);
    if (st != ROK)
        snPrintf("Error - SPstTsk failed [%d]", st);
}
