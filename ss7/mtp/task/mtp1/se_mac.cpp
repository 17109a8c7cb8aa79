// The glue's MAC interface: MTP2's requests on a link's channel, its signal units turned into
// kernel frames and back, and the kernel's notifications turned into MTP2 primitives.

#include "se_int.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {

// Octets in front of a Buffer's data array: its chain header and indexes.
constexpr U32 kBufHdr = static_cast<U32>(offsetof(Buffer, buffer));

// Addresses a primitive to the user that SeUiMacBndReq stored: entity, instance, priority and
// route come from the bind. Region, pool and selector are the binding's too, but the bind request
// does not set them. Fields not named here stay zero.
Pst upPst(const SeSap *s)
{
    Pst p;
    memset(&p, 0, sizeof p);
    p.dstEnt = s->macBnd.ent;
    p.dstInst = s->macBnd.inst;
    p.srcEnt = 28;
    p.prior = s->macBnd.prior;
    p.route = s->macBnd.route;
    p.region = s->macBnd.region;
    p.pool = s->macBnd.pool;
    p.selector = s->macBnd.selector;
    return p;
}

// The upper matrices: eight entries by the selector of the SAP's binding, entry 6 MTP2, the
// others refusals under their own error numbers.
constexpr Selector kSelMtp2 = 6;
// Calls to the upper table pass this test first. It also covers a table not yet set, so after true
// seUp() can be used without a null check. On false the caller still owns its buffer.
bool toMtp2(const SeSap *s, ErrCode num)
{
    if (s->macBnd.selector == kSelMtp2 && seUp() != nullptr)
        return true;
    seLog(num, "invalid selector %d towards MTP2 (link %d)", s->macBnd.selector, s->spId);
    return false;
}

// Ends the glue's ownership of `m` either way: MTP2 gets it with the status, or it is freed when
// the selector or the table refuses the call.
void datCfm(SeSap *s, Buffer *m, U32 status)
{
    Pst p = upPst(s);
    if (toMtp2(s, 10846))
        seUp()->datCfm(&p, s->suId, m, status);
    else
        SPutMsg(m);
}

void staCfm(SeSap *s, U8 status)
{
    Pst p = upPst(s);
    if (toMtp2(s, 10850))
        seUp()->staCfm(&p, s->suId, status);
}

// `cntr` carries the depletion state with status 9 and is 0 for the two error monitors.
void staInd(SeSap *s, U8 status, U32 cntr)
{
    Pst p = upPst(s);
    if (toMtp2(s, 10848))
        seUp()->staInd(&p, s->suId, status, cntr);
}

// Must run before removeHeader: start, end and bufLen live in the header that is cut off, and
// restore() reads them back from the frame's user area.
void saveIdx(RXTXD *fr, const Buffer *m)
{
    QZSS7KBDUSR u = {static_cast<U16>(m->start), static_cast<U16>(m->end),
                     m->bufferHdr.bufLen};
    memcpy(fr->userArea, &u, sizeof u);
}

// The frame's data back at its Buffer, the Buffer's indexes as they were; null when the frame
// does not give its header back.
Buffer *restore(RXTXD *fr)
{
    // Copied instead of cast, so the user area needs no particular alignment.
    QZSS7KBDUSR u;
    memcpy(&u, fr->userArea, sizeof u);
    // The amount is the one SeUiMacDatReq removed, header plus start index, so on success pData
    // points at the Buffer itself again.
    if (seKernel()->addHeader(fr, kBufHdr + u.mbufStart) != 0)
        return nullptr;
    Buffer *m = reinterpret_cast<Buffer *>(fr->pData);
    m->start = static_cast<S16>(u.mbufStart);
    m->end = static_cast<S16>(u.mbufEnd);
    m->bufferHdr.bufLen = u.mbufLen;
    // SeUiMacDatReq tests the frame pointer and the type, so both must be right before the buffer
    // can be sent once more.
    m->bufferHdr.frameptr = fr;
    m->bufferHdr.buftype = SS_BUF_POOL;
    return m;
}

// The SAP whose handle block a notification carries, or null.
SeSap *sapOfKey(void *ownerKey)
{
    // Each test relies on the one before it, so their order matters. The last one demands that the
    // SAP still points at this very block; a block the SAP has since replaced is refused.
    MTP1HANDLES *h = static_cast<MTP1HANDLES *>(ownerKey);
    if (h == nullptr || h->mtp1ID != SE_HANDLE_ID || h->sap == nullptr || h->sap->hdl != h)
        return nullptr;
    return h->sap;
}

// Common path of the two error monitors. A threshold reached on a link that is not connected is
// dropped without a log.
void errNotif(void *ownerKey, bool suerm)
{
    SeSap *s = sapOfKey(ownerKey);
    if (s == nullptr) {
        seLog(10776, "ss7err_notif: invalid owner key");
        return;
    }
    if (s->hlSt != SE_ST_CON)
        return;
    sePrint(suerm ? "Layer1: SUERM Threshold Reached (Lnk %d)\n"
                  : "Layer1: AERM Threshold Reached (Lnk %d)\n",
            s->spId);
    // MTP2 tells the monitors apart by the status: 6 for SUERM, 7 for AERM.
    staInd(s, suerm ? 6 : 7, 0);
}

} // namespace

extern "C" {

// Records who uses the link and moves it from configured to bound. The SAP must have been
// configured before; a link that is already bound or connected accepts a new bind and keeps its
// state.
S16 SeUiMacBndReq(Pst *pst, SuId suId, SpId spId)
{
    if (spId < 0 || spId >= SE_MAX_SAPS || seSapLst[spId] == nullptr) {
        seLog(10755, "SeUiMacBndReq: no SAP for link %d", spId);
        return RFAILED;
    }
    SeSap *s = seSapLst[spId];
    if (s->hlSt == SE_ST_NEW) {
        seLog(10758, "SeUiMacBndReq: link %d not configured", spId);
        return RFAILED;
    }
    s->suId = suId;
    s->macBnd.ent = pst->srcEnt;
    s->macBnd.inst = pst->srcInst;
    s->macBnd.prior = pst->prior;
    s->macBnd.route = pst->route;
    // Without a valid handle block there is no channel to work on, so this raises a kernel alarm
    // and leaves the state as it was.
    if (s->hdl == nullptr || s->hdl->mtp1ID != SE_HANDLE_ID) {
        seKernel()->alarm("SeUiMacBndReq: Invalid MTP1 handle", 3, 0x4100);
        return RFAILED;
    }
    if (s->hlSt == SE_ST_CFG)
        s->hlSt = SE_ST_BND;
    return ROK;
}

// Takes a link from bound back to configured. A connected link is refused: SeUiMacDiscReq has to
// come first.
S16 SeUiMacUbndReq(Pst *, SpId spId, Reason)
{
    SeSap *s = seFindSap(spId, "SeUiMacUbndReq", 10800);
    if (s == nullptr)
        return RFAILED;
    if (s->hlSt != SE_ST_BND) {
        seLog(10761, "SeUiMacUbndReq: link %d in state %d", spId, s->hlSt);
        return RFAILED;
    }
    // the kernel keeps the record for its port; the link configures it again later
    UINT32 st = seKernel()->destroyChan(s->hdl->chan);
    // On failure the link stays bound, so the request can be made again.
    if (st != 0) {
        seLog(10768, "SeUiMacUbndReq: mtp1CommDestroyChan 0x%08X", static_cast<unsigned>(st));
        return RFAILED;
    }
    s->hlSt = SE_ST_CFG;
    return ROK;
}

// Enables the channel of a bound link and confirms upwards. The result tells about the channel
// alone: it is ROK even when toMtp2 refuses the confirmation.
S16 SeUiMacConReq(Pst *, SpId spId)
{
    SeSap *s = seFindSap(spId, "SeUiMacConReq", 10802);
    if (s == nullptr)
        return RFAILED;
    if (s->hlSt != SE_ST_BND) {
        seLog(10766, "SeUiMacConReq: link %d in state %d", spId, s->hlSt);
        return RFAILED;
    }
    UINT32 st = seKernel()->enableChan(s->hdl->chan);
    if (st != 0) {
        seLog(10765, "SeUiMacConReq: mtp1CommEnableChan 0x%08X", static_cast<unsigned>(st));
        return RFAILED;
    }
    // Set before the confirmation, so a data request made from within conCfm already finds the
    // link connected.
    s->hlSt = SE_ST_CON;
    Pst p = upPst(s);
    if (toMtp2(s, 10844))
        seUp()->conCfm(&p, s->suId);
    return ROK;
}

// The way back from connected to bound. Nothing is sent upwards; the return value is the answer.
S16 SeUiMacDiscReq(Pst *, SpId spId, Reason)
{
    SeSap *s = seFindSap(spId, "SeUiMacDiscReq", 10804);
    if (s == nullptr)
        return RFAILED;
    if (s->hlSt != SE_ST_CON) {
        seLog(10769, "SeUiMacDiscReq: link %d in state %d", spId, s->hlSt);
        return RFAILED;
    }
    UINT32 st = seKernel()->disableChan(s->hdl->chan);
    if (st != 0) {
        seLog(10768, "SeUiMacDiscReq: mtp1CommDisableChan 0x%08X", static_cast<unsigned>(st));
        return RFAILED;
    }
    s->hlSt = SE_ST_BND;
    return ROK;
}

// Flow control is accepted in any state and changes nothing.
S16 SeUiMacFlcReq(Pst *, SpId, S16) { return ROK; }

// Turns a status number into one channel call, whatever the link's state. The same number goes
// back in the confirmation; an unknown one returns RFAILED without any.
S16 SeUiMacStaReq(Pst *, SpId spId, U8 status)
{
    SeSap *s = seFindSap(spId, "SeUiMacStaReq", 10806);
    if (s == nullptr)
        return RFAILED;
    const SeKernelOps *k = seKernel();
    void *c = s->hdl->chan;
    UINT32 st;
    switch (status) {
    case 2:
        st = k->rxClr(c);
        break;
    case 3:
        // Forgets the last LSSU, so the next one reaches MTP2 even if it repeats the one before.
        s->lssuValid = 0;
        st = k->rxClr(c);
        break;
    case 4:
        // Requests 4 and 5 start the same monitor and differ just in the configured threshold.
        st = k->startAerm(c, s->cfg.aerm_thresh_n);
        break;
    case 5:
        st = k->startAerm(c, s->cfg.aerm_thresh_e);
        break;
    case 6:
        st = k->stopAerm(c);
        break;
    case 20:
        st = k->startSuerm(c);
        break;
    case 21:
        st = k->stopSuerm(c);
        break;
    case 22:
        st = k->checkSuerm(c);
        break;
    default:
        return RFAILED;
    }
    // A refusal by the kernel is logged but does not stop the confirmation.
    if (st != 0)
        seLog(10811, "SeUiMacStaReq: status %d of link %d: 0x%08X", status, spId,
              static_cast<unsigned>(st));
    staCfm(s, status);
    return ROK;
}

// Sends the buffer in place by cutting its header off the frame. ROK means the channel has the
// frame and mtpCommTxNotif will confirm it. After RFAILED a non-null buffer has already been given
// back or freed, so the caller must not use it in either case.
S16 SeUiMacDatReq(Pst *, SpId spId, Buffer *m)
{
    if (m == nullptr)
        return RFAILED;
    SeSap *s = seFindSap(spId, "SeUiMacDatReq", 10808);
    if (s == nullptr) {
        // With no SAP there is no user to confirm to, so the buffer is freed here.
        SPutMsg(m);
        return RFAILED;
    }
    RXTXD *fr = static_cast<RXTXD *>(m->bufferHdr.frameptr);
    // The frame's data must begin exactly at the Buffer, because the header arithmetic below
    // counts from there.
    if (m->bufferHdr.buftype != SS_BUF_POOL || fr == nullptr ||
        fr->pData != reinterpret_cast<U8 *>(m)) {
        seLog(10778, "SeUiMacDatReq: message not carried by a frame");
        datCfm(s, m, 5);
        return RFAILED;
    }
    if (s->hlSt != SE_ST_CON) {
        // Data on a bound link is an ordinary case: status 4 and no log. Other states are logged
        // and give status 1.
        if (s->hlSt != SE_ST_BND)
            seLog(10787, "SeUiMacDatReq: link %d in state %d", spId, s->hlSt);
        datCfm(s, m, s->hlSt == SE_ST_BND ? 4 : 1);
        return RFAILED;
    }
    U32 len = static_cast<U32>(m->end - m->start);
    const U8 *su = &m->buffer[m->start];
    // Bit 0x02 of hsBits selects the extended format, here and in the duplicate filter.
    Bool rep = seRepeatSu(su, len, (s->cfg.lnk.hsBits & 0x02) != 0);
    saveIdx(fr, m);
    fr->length = kBufHdr + static_cast<U32>(m->end); // the Buffer up to its content's end
    if (seKernel()->removeHeader(fr, kBufHdr + static_cast<U32>(m->start)) != 0) {
        seLog(10779, "SeUiMacDatReq: header of link %d", spId);
        datCfm(s, m, 5);
        return RFAILED;
    }
    // What is left in the frame is the signal unit alone: with start 16 and end 26, ten octets.
    fr->length = len;
    fr->protSpec.protType = RXTXD_PROT_TYPE_SS7;
    fr->protSpec.prot.ss7.flags = rep ? RXTXD_SS7_REPEAT : 0;
    fr->protSpec.prot.ss7.rt_freq = 0;
    // Counts attempts, so a frame refused below is included; ss7txCount counts those that come
    // back by notification.
    ss7txReq++;
    UINT32 st = seKernel()->tx(s->hdl->chan, fr);
    if (st == 0)
        return ROK;
    // level 1 keeps nothing it refused: the frame goes back to MTP2 at once. Only a full
    // transmitter empties the channel's queue; a full ring keeps what it took and MTP2 holds
    // the rest until the ring drains: level 1 counts it (txFull of its channel), no fault
    if (st == SS_TX_FULL)
        seKernel()->txAbort(s->hdl->chan);
    if (st != MTP1_ERR_TX_FULL)
        seLog(10783, "SeUiMacDatReq: mtp1CommTx of link %d: 0x%08X", spId,
              static_cast<unsigned>(st));
    Buffer *back = restore(fr);
    if (back == nullptr) {
        // Without its header the frame is no Buffer that datCfm could carry, so the frame itself
        // is freed and MTP2 gets no confirmation.
        seKernel()->dealloc(fr);
        return RFAILED;
    }
    // Only the low 16 bits go up here; mtpCommTxNotif passes its status whole.
    datCfm(s, back, st & 0xFFFF);
    return RFAILED;
}

void mtpCommSuermNotif(void *, void *ownerKey) { errNotif(ownerKey, true); }
void mtpCommAermNotif(void *, void *ownerKey) { errNotif(ownerKey, false); }

// Gives a sent or aborted frame back to MTP2 as the buffer it came from. The buffer is restored
// even for an unknown owner, since it must be a Buffer again before SPutMsg can free it.
void mtpCommTxNotif(void *, void *ownerKey, RXTXD *fr, UINT32 status)
{
    if (fr == nullptr)
        return;
    SeSap *s = sapOfKey(ownerKey);
    Buffer *m = restore(fr);
    if (m == nullptr) {
        seLog(10777, "ss7tx_notif: frame header not restored");
        seKernel()->dealloc(fr);
        return;
    }
    ss7txCount++;
    if (s == nullptr) {
        SPutMsg(m);
        return;
    }
    datCfm(s, m, status);
}

// Builds a Buffer header in front of the received octets, in the same frame and without copying
// them. A unit that passes the filter then belongs to MTP2.
void mtpCommRxNotif(void *, void *ownerKey, RXTXD *fr, UINT32 status)
{
    if (fr == nullptr)
        return;
    // Counts every frame that arrives, failed ones too; ss7rxData counts those that pass the
    // duplicate filter.
    ss7rxCount++;
    SeSap *s = sapOfKey(ownerKey);
    if (status != 0 || s == nullptr) {
        seKernel()->dealloc(fr);
        return;
    }
    // Read while the frame still holds the signal unit alone.
    U32 len = fr->length;
    // the Buffer's header goes in front, the data stay where level 1 put them; the start index
    // grows past SE_RX_START only as far as the Buffer's alignment needs (never on the board)
    uintptr_t at = reinterpret_cast<uintptr_t>(fr->pData) - kBufHdr - SE_RX_START;
    // The remainder moves the Buffer down to an aligned address: with alignment 8 and `at` 0x1004,
    // start grows by 4 and the Buffer begins at 0x1000.
    U32 start = SE_RX_START + static_cast<U32>(at % alignof(Buffer));
    if (seKernel()->addHeader(fr, kBufHdr + start) != 0) {
        seLog(10774, "ss7rx_notif: no room for the buffer header");
        seKernel()->dealloc(fr);
        return;
    }
    Buffer *m = reinterpret_cast<Buffer *>(fr->pData);
    U8 *top = fr->pDataTop + fr->bufSize;
    U32 room = static_cast<U32>(top - m->buffer);
    // Just the header is cleared; the signal unit behind it is already in place.
    memset(&m->bufferHdr, 0, sizeof m->bufferHdr);
    m->bufferHdr.frameptr = fr;
    m->bufferHdr.buftype = SS_BUF_POOL;
    // The buffer may use what the frame has left behind the data array's start, but no more than
    // SS_BUF_DATA.
    m->bufferHdr.bufLen = static_cast<U16>(room < SS_BUF_DATA ? room : SS_BUF_DATA);
    m->start = static_cast<S16>(start);
    m->end = static_cast<S16>(start + len);
    if (seSS7LssuIsDup(s, &m->buffer[start], len)) {
        SPutMsg(m);
        return;
    }
    ss7rxData++;
    Pst p = upPst(s);
    if (toMtp2(s, 10845))
        seUp()->datInd(&p, s->suId, m);
    else
        SPutMsg(m);
}

// The pool's user key is the link's handle block. The state is reported whether or not the link is
// connected.
void ss7pool_notif(void *, void *owner, U32 state)
{
    SeSap *s = sapOfKey(owner);
    if (owner == nullptr || s == nullptr) {
        SPrint("Pool_notif called with NULL userkey");
        return;
    }
    sePrint("Link [%d] - Now at depletion state [%d]\n\r", s->spId, static_cast<int>(state));
    staInd(s, 9, state);
}

// Compares an LSSU with the single one remembered for the link, and remembers it when it differs.
// Other signal units neither match nor disturb the memory.
Bool seSS7LssuIsDup(SeSap *s, const U8 *su, U32 len)
{
    bool ext = (s->cfg.lnk.hsBits & 0x02) != 0;
    // Header plus one or two status octets: 3 + 1 or 2 in the basic format, 6 + 1 or 2 in the
    // extended one.
    bool lssu = ext ? (len == 7 || len == 8) : (len == 4 || len == 5);
    if (!lssu)
        return 0;
    U8 status = su[ext ? 6 : 3] & 0x07;
    // Status 6 and 7 pass unfiltered and are not remembered.
    if (status > 5)
        return 0;
    // Octets 0x81 0x82 give 0x8182. In the extended format this pair is the BSN alone and the FSN
    // goes into seq2.
    U16 seq = static_cast<U16>(su[0] << 8 | su[1]);
    U16 seq2 = ext ? static_cast<U16>(su[2] << 8 | su[3]) : 0;
    if (s->lssuValid && s->lssuSN[0] == status && s->lssuSN[1] == seq && s->lssuSN[2] == seq2)
        return 1;
    s->lssuSN[0] = status;
    s->lssuSN[1] = seq;
    s->lssuSN[2] = seq2;
    s->lssuValid = 1;
    return 0;
}

Bool seRepeatSu(const U8 *su, U32 len, Bool ext)
{
    // Lengths outside the LSSU's range end here, which also keeps the reads below within the
    // signal unit.
    if (len > (ext ? 8u : 5u) || len < (ext ? 7u : 4u))
        return 0;
    U8 li = ext ? static_cast<U8>(su[4] & 0x3F) : static_cast<U8>(su[2] & 0x3F);
    U8 status = su[ext ? 6 : 3] & 0x07;
    // In the basic format 81 82 01 03 has length indicator 1 and status 3 and is repeated; with
    // status 5 it is not.
    return li != 0 && status != 5;
}

} // extern "C"
