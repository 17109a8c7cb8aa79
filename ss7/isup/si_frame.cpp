/*
 * The ISUP task frame: registration of entity 20, the activation function that takes every
 * primitive and event addressed to the layer and dispatches it by event code, the board-mode
 * events, rebinding, queue congestion and the board-failure handler.
 */
#include "si.h"

#include <string.h>

TskInit siInit;
SiCp siCp;
U8 siRunState;
// 5 after the connected event and 4 after the isolated one, so the layer starts out as isolated.
U8 siConnectionState = 4;
// The SAP number of the latest bind request, kept for SiUiSitRebindReq; -1 means that no user has
// asked to bind yet.
S16 globalspId = -1;
U8 siBiccVariant;
SiCb **siSapLstPtr, **cbMLstPtr, **cbSLstPtr;

namespace {

const SiSystemId sId = {2, 8, 0, 0, "2000029"};

/* Unpacking of one primitive's fields: the first failure is logged with its number. */
struct Unpk {
    // The first failure sticks in ret and turns the later calls into no-ops. Fields not reached
    // keep the values they were declared with, so callers must test ok() before they use any of
    // them.
    Buffer *m;
    S16 ret = ROK;
    template <typename T> void u(S16 (*fn)(T *, Buffer *), T *v, ErrCode num)
    {
        if (ret != ROK)
            return;
        ret = fn(v, m);
        if (ret != ROK)
            SLogError(4, num, ret, "Unpacking failure");
    }
    bool ok() const { return ret == ROK; }
};

void release(Buffer *m)
{
    if (m != nullptr)
        SPutMsg(m);
}

void bindReq(Pst *pst, Buffer *m)
{
    SuId suId = 0;
    SpId spId = 0;
    Unpk u{m};
    // The selector picks the layout. Selector 0 carries both SAP numbers. Selector 1 carries one
    // number that serves for both, then 26 bytes that are skipped, then the instance and entity of
    // the source. A request with another selector is dropped.
    if (pst->selector == 0) {
        u.u(SUnpkS16, &suId, 1035);
        u.u(SUnpkS16, &spId, 1036);
    } else if (pst->selector == 1) {
        U8 fill = 0, inst = 0, ent = 0;
        u.u(SUnpkS16, &suId, 1039);
        spId = suId;
        u.u(SUnpkU8, &fill, 1041);
        u.u(SUnpkU8, &fill, 1043);
        for (int i = 0; i < 20; i++)
            u.u(SUnpkU8, &fill, 1046);
        const ErrCode four[4] = {1047, 1049, 1051, 1053};
        for (ErrCode n : four)
            u.u(SUnpkU8, &fill, n);
        u.u(SUnpkU8, &inst, 1055);
        u.u(SUnpkU8, &ent, 1057);
        /* the source named in the content stands only for a task of this board: a request from
         * the host channel or the mate board keeps the address it came from */
        if (u.ok() && SFndRxPort() == SS_VP_MBOX) {
            pst->srcInst = inst;
            pst->srcEnt = ent;
        }
    } else {
        SPutMsg(m);
        return;
    }
    // Everything needed has been copied out, so one free here covers success and failure alike.
    SPutMsg(m);
    if (!u.ok())
        return;
    // Recorded before the bind is tried, whatever its outcome, so a later board event rebinds the
    // SAP named last.
    globalspId = spId;
    SiUiSitBndReq(pst, suId, spId);
}

void bindCfm(Pst *pst, Buffer *m)
{
    SuId suId = 0;
    SpId spId = 0;
    Unpk u{m};
    u.u(SUnpkS16, &suId, 813);
    u.u(SUnpkS16, &spId, 822); /* MTP3's spId or M3UA's status: not used either way */
    SPutMsg(m);
    if (u.ok())
        SiLiSntBndCfm(pst, suId, spId);
}

void uBndCfm(Pst *pst, Buffer *m)
{
    SuId suId = 0;
    SpId spId = 0;
    Unpk u{m};
    u.u(SUnpkS16, &suId, 813);
    u.u(SUnpkS16, &spId, 822);
    SPutMsg(m);
    if (u.ok())
        SiLiSntUBndCfm(pst, suId, spId);
}

void uDatInd(Pst *pst, Buffer *m)
{
    SuId suId = 0;
    Dpc opc = 0, dpc = 0;
    SrvInfo sio = 0;
    LnkSel sls = 0;
    Unpk u{m};
    u.u(SUnpkS16, &suId, 917);
    u.u(SUnpkU32, &opc, 918);
    u.u(SUnpkU32, &dpc, 919);
    u.u(SUnpkU8, &sio, 920);
    u.u(SUnpkU8, &sls, 921);
    // The buffer is freed here only on failure. On success it goes on to SiLiSntUDatInd, since
    // what is left in it after these fields is the ISUP message itself.
    if (!u.ok()) {
        SPutMsg(m);
        return;
    }
    SiLiSntUDatInd(pst, suId, opc, dpc, sio, sls, m);
}

void staInd(Pst *pst, Buffer *m)
{
    SuId suId = 0;
    Dpc adr = 0, opc = 0;
    Status status = 0;
    Priority prior = 0;
    Unpk u{m};
    u.u(SUnpkS16, &suId, 879);
    u.u(SUnpkU32, &adr, 880);
    u.u(SUnpkS16, &status, 881);
    u.u(SUnpkU8, &prior, 882);
    u.u(SUnpkU32, &opc, 883);
    SPutMsg(m);
    if (u.ok())
        SiLiSntStaInd(pst, suId, opc, adr, status, prior);
}

void congInd(Buffer *m)
{
    U32 key = 0;
    U8 qid = 0, level = 0;
    Unpk u{m};
    u.u(SUnpkU32, &key, 840);
    u.u(SUnpkU8, &qid, 841);
    u.u(SUnpkU8, &level, 842);
    SPutMsg(m);
    if (!u.ok())
        return;
    /* the user key of a user SAP's queue is its SAP number */
    if (siSapLstPtr == nullptr || key >= siCp.genCfg.nmbSaps || siSapLstPtr[key] == nullptr) {
        SLogError(2, 843, static_cast<Reason>(key), "SiSsCongInd() Failed, invalid user key");
        return;
    }
    SiSsCongInd(siSapLstPtr[key], qid, level);
}

/* The layer-management requests: the image lies at data offset 4, whatever the start index.
 * A buffer that does not hold all of it is refused as an invalid header; nothing beyond the
 * buffer's content is read. */
struct LmReq {
    Event ev;
    ErrCode hdrErr;
    const char *hdrText;
};
const LmReq kLmReqs[] = {
    {SI_EV_CFGREQ, 832, "SiMiLsiCfgReq() Failed, invalid header"},
    {SI_EV_STAREQ, 57, "SiMiLsiStaReq() Failed, invalid header"},
    {SI_EV_STSREQ, 60, "SiMiLsiStsReq() Failed, invalid header"},
    {SI_EV_CNTRLREQ, 64, "SiMiLsiCntrlReq() Failed, invalid header"},
};

void lmReq(Pst *pst, Buffer *m, const LmReq &req)
{
    U8 img[SI_MNGMT_LEN];
    // Zeroed so that a short request goes back with zeros in the bytes it did not hold. For
    // example, with start 10 and end 20, and offset 4, bytes 10 to 19 land in img[6] to img[15].
    memset(img, 0, sizeof img);
    S16 r;
    if (m->start <= SI_IMG_DATA_OFF && m->end >= SI_ANS_END) {
        memcpy(img, m->buffer + SI_IMG_DATA_OFF, SI_MNGMT_LEN);
        if (req.ev == SI_EV_CFGREQ)
            r = SiMiLsiCfgReq(pst, img);
        else if (req.ev == SI_EV_STAREQ)
            r = SiMiLsiStaReq(pst, img);
        else if (req.ev == SI_EV_STSREQ)
            r = SiMiLsiStsReq(pst, static_cast<S16>(siImgU16(img, SI_HDR_ELMNTINST3)), img);
        else
            r = SiMiLsiCntrlReq(pst, img);
    } else {
        /* what the buffer holds of the image goes back as it came */
        for (S16 i = m->start > SI_IMG_DATA_OFF ? m->start : SI_IMG_DATA_OFF;
             i < m->end && i < SI_ANS_END; i++)
            img[i - SI_IMG_DATA_OFF] = m->buffer[i];
        SLogError(2, req.hdrErr, 0, req.hdrText);
        r = RFAILED;
    }
    // The handlers and the error indication work on the local image, so the buffer can go first. A
    // request the handler itself refuses is returned to management in the same way as one with a
    // bad header.
    SPutMsg(m);
    if (r != ROK)
        SiMiLsiErrInd(pst, img);
}

/* the board-mode events and their alarms (0: ignored) */
struct HmiEvent {
    Event ev;
    const char *text;
};
// Entries without text are still claimed, which keeps them from being logged as invalid events. 52
// and 56 cannot be served from here, because siActvTskNew takes them earlier as service requests.
const HmiEvent kHmi[] = {
    {48, "HMI Starting event received"},   {49, "HMI Backup event received"},
    {50, "HMI Primary event received"},    {51, "HMI Standalone event received"},
    {53, "HMI Connected event received"},  {54, "HMI Isolated event received"},
    {55, "HMI Board Dead event received"}, {57, "HMI BRD Halted event received"},
    {59, "HMI Stop event received"},       {70, "HMI Task Dead event received"},
    {58, nullptr}, {61, nullptr}, {62, nullptr}, {71, nullptr}, {73, nullptr},
};

bool hmiEvent(Event ev, Buffer *m)
{
    for (const HmiEvent &h : kHmi) {
        if (h.ev != ev)
            continue;
        if (h.text != nullptr)
            sendAlarm(h.text, 1);
        switch (ev) {
        // A change of role binds the last user SAP's network side again.
        case 49: case 50: case 51:
            SiUiSitRebindReq();
            break;
        case 53:
            siConnectionState = 5;
            break;
        case 54:
            siConnectionState = 4;
            break;
        case 55: case 57: case 59: case 70:
            // The failure handler runs in run state 3 whatever the link, but in run state 1 only
            // while the board is isolated.
            if (siRunState == 3 || (siRunState == 1 && siConnectionState == 4))
                SiHandleHmiEvnt();
            break;
        default:
            break;
        }
        release(m);
        return true;
    }
    return false;
}

} // namespace

extern "C" S16 rkowrap_init(U32 board, U32)
{
    // The reset comes first so that it cannot undo the prefix and the registrations that follow. A
    // failed registration is reported through SError, yet start-up goes on and ROK is returned.
    siReset();
    defPrefix = 1200;
    S16 r = SRegInit(ENTSI, static_cast<Inst>(board), siActvInit);
    if (r != ROK)
        SError(0, r);
    r = SRegTsk(ENTSI, static_cast<Inst>(board), 0x100 | 1, 0, siActvTskNew);
    if (r != ROK)
        SError(0, r);
    // siActvInit writes 0 to this flag, so it is set only after the registration calls.
    siInit.usta = 1;
    siGenAlarm(0, 85);
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32 errcode, Reason)
{
    U16 n = static_cast<U16>(errcode);
    // The full code is tested as well as the cut one: 0x10000 would otherwise become 0 and give
    // the text of entry 0. A valid number can still return null, because some entries have no
    // text.
    if (errcode > 0xFFFF || n >= SI_MAX_EVNT_ERRS)
        return nullptr;
    return SiErrMsgs[n];
}

// The SAP lists are set to null without being freed, so this must run before any of them is
// allocated. Until they exist, the congestion and rebind paths find null and refuse.
S16 siActvInit(Ent ent, Inst inst, Region region, Reason reason)
{
    siInit.ent = ent;
    siInit.inst = inst;
    siInit.region = region;
    siInit.reason = reason;
    siInit.trc = siInit.cfgDone = siInit.acnt = siInit.usta = 0;
    siInit.pool = 0;
    siInit.procId = SFndProcId();
    siSapLstPtr = cbMLstPtr = cbSLstPtr = nullptr;
    return siInitExt();
}

S16 siInitExt(void) { return ROK; }

S16 siActvTskNew(Pst *pst, Buffer *mBuf)
{
    Event ev = pst->event;
    if (mBuf == nullptr) {
        /* the run-state and mate-link events come without a buffer; the role comes from
         * entity 21 instead */
        bool runtimeEvent = (ev >= 208 && ev <= 213) || ev == 217 || ev == 218;
        if (!runtimeEvent)
            SLogError(4, 2130, ev, "siActvTskNew() Failed, invalid event");
        return ROK;
    }
    // Each branch takes over the buffer, and a new case must likewise free it or pass it on. The
    // return is ROK even for a refused event, so failures show only in the log or in an
    // indication.
    switch (ev) {
    case SI_EV_BNDREQ:
        bindReq(pst, mBuf);
        return ROK;
    case SI_EV_BNDCFM:
        bindCfm(pst, mBuf);
        return ROK;
    case SI_EV_UBNDCFM:
        uBndCfm(pst, mBuf);
        return ROK;
    case SI_EV_CONREQ:
        siUnpkConReq(pst, mBuf);
        return ROK;
    case 15: case 20: case 44: case 52: case 56: case 88: case 92: case 95: case 104: case 120:
        siUnpkSvcReq(pst, mBuf);
        return ROK;
    case SI_EV_UDATIND:
        uDatInd(pst, mBuf);
        return ROK;
    case SI_EV_STAIND:
        staInd(pst, mBuf);
        return ROK;
    case SI_EV_CONG:
        congInd(mBuf);
        return ROK;
    case 208: case 209: case 210: case 211: case 212: case 213: case 217: case 218:
        release(mBuf);
        return ROK;
    default:
        break;
    }
    // Management requests are tried before the board events; what neither table claims is logged
    // and freed below.
    for (const LmReq &r : kLmReqs)
        if (r.ev == ev) {
            lmReq(pst, mBuf, r);
            return ROK;
        }
    if (hmiEvent(ev, mBuf))
        return ROK;
    SLogError(4, 2130, ev, "siActvTskNew() Failed, invalid event");
    SPutMsg(mBuf);
    return ROK;
}

S16 siActvTsk(Prior prior, Route route, Ent, Inst, Buffer *mBuf)
{
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.dstEnt = siInit.ent;
    pst.dstInst = siInit.inst;
    pst.prior = prior;
    pst.route = route;
    // This entry gets no Pst, so one is built and the event code is taken from the first byte of
    // the message. Selector 1 makes bindReq expect the long layout.
    pst.selector = 1;
    U8 ev = 0;
    S16 r = SUnpkU8(&ev, mBuf);
    if (r != ROK) {
        SPutMsg(mBuf);
        SLogError(4, 1936, r, "Unpacking failure");
        return ROK;
    }
    pst.event = ev;
    return siActvTskNew(&pst, mBuf);
}

S16 SiUiSitRebindReq(void)
{
    // With no earlier bind there is nothing to restore, which is not an error.
    if (globalspId == -1)
        return ROK;
    if (siSapLstPtr == nullptr || globalspId < 0 || globalspId >= siCp.genCfg.nmbSaps ||
        siSapLstPtr[globalspId] == nullptr) {
        SLogError(2, 1, globalspId, "SiUiSitBndReq() Failed, invalid spId");
        siGenAlarm(static_cast<U32>(globalspId), 60);
        return RFAILED;
    }
    SiCb *sap = siSapLstPtr[globalspId];
    if (sap->state == 1)
        SDestroyPDQueue(sap->pst.route);
    SiCb *nsap = nullptr;
    // The user and network sides are matched by protocol variant; if several network SAPs share
    // it, the lowest index wins.
    for (U16 i = 0; cbMLstPtr != nullptr && i < siCp.genCfg.nmbNSaps; i++)
        if (cbMLstPtr[i] != nullptr && cbMLstPtr[i]->cbCfg.swtch == sap->sapCfg.swtch) {
            nsap = cbMLstPtr[i];
            break;
        }
    if (nsap == nullptr) {
        SLogError(2, 84, globalspId, "SiUiSitBndReq() Failed, No matching network SAP");
        siGenAlarm(static_cast<U32>(globalspId), 60);
        return RFAILED;
    }
    // An already active network SAP is only logged; the bind request goes out all the same.
    if (nsap->state != 0)
        SLogError(2, 0, sap->spId, "Rebinding SAP");
    return SiLiSntBndReq(&nsap->pst, nsap->suId, nsap->spId, nsap->srvInfo);
}

S16 SiSsCongInd(SiCb *cb, U8, U8 level)
{
    cb->queueLevel = level;
    // The alarm number follows the level: level 0 gives 37 and level 3 gives 40.
    siGenAlarm(static_cast<U32>(cb->spId), static_cast<U16>(37 + level));
    siChkRes(cb);
    return ROK;
}

/* The lowest-numbered circuit (ids 1 to nmbCir) is found by one walk of the circuit list, not by
 * a lookup of every id: nmbCir comes from the host and may be in the billions. */
S16 SiHandleHmiEvnt(void)
{
    HshLstCp *cp = siCirCp.chCp;
    if (cp == nullptr)
        return ROK;
    SiCirCb *lowest = nullptr;
    // Each bucket is a ring that ends at its own head, so an empty one is skipped at once. The
    // list entry sits inside the circuit block, and subtracting cp->offset from its address gives
    // the block's start.
    for (U16 b = 0; b < cp->size; b++)
        for (LstEnt *l = cp->hl[b].next; l != &cp->hl[b]; l = l->next) {
            SiCirCb *cir = reinterpret_cast<SiCirCb *>(reinterpret_cast<U8 *>(l) - cp->offset);
            U32 id = cir->key.k1.cirId;
            // Id 0 and ids above nmbCir are passed over. Ids 7, 3 and 0 in the list would leave 3,
            // and timer 42 is started on that circuit alone.
            if (id >= 1 && id <= siCp.genCfg.nmbCir && (lowest == nullptr || id < lowest->key.k1.cirId))
                lowest = cir;
        }
    if (lowest != nullptr)
        siStartCirTmr(42, lowest);
    return ROK;
}

// Copies the whole identification into the caller's structure, so s must point to valid storage.
S16 siGetSId(SiSystemId *s)
{
    *s = sId;
    return 1;
}
