// Transmission control of a link: the LSSU ring, FISUs, new MSUs and their retransmission (basic
// error correction, or preventive cyclic retransmission with errType 1), the hand-over to level
// 1 under maxOutsFrms, the MSUs level 1 gives back, acknowledgements, flushing and retrieval.
//
// Transmitted MSUs keep their header. While level 1 holds one it is in no queue; its confirmation
// puts it back into rtbQueue in FSN order unless it was acknowledged meanwhile. Frames wait in
// lTxQueue, in the order they go, while level 1 has no room; a frame level 1 refuses (its ring
// full) goes back to the head, and new MSUs stay in txQueue until level 1 gives frames back.

#include "mtp2/sdt.h"
#include "mtp2/sd_li.h"
#include "sd_dpint.h"
#include "sd_util.h"

namespace {

constexpr U8 kRing = sizeof(((SdSap *)nullptr)->statList);

bool inService(const SdSap *s) { return s->txcSt == SD_ST_INSERV; }
bool pcr(const SdSap *s) { return s->cfg.errType == 1; }
// while the receiver is busy the far end gets SIBs and no further positive acknowledgement
U16 bsnOut(const SdSap *s) { return s->ackHeld ? s->heldBsn : sdSeq(s, s->fsnx - 1); }
bool unacked(const SdSap *s) { return s->fsnl != sdSeq(s, s->fsnf - 1); }
// the frames level 1 may hold: maxOutsFrms, and no more than its ring took when it refused one
U8 l1Max(const SdSap *s)
{
    U8 max = s->cfg.maxOutsFrms == 0 ? 1 : s->cfg.maxOutsFrms;
    return s->l1Capped && s->l1Room < max ? s->l1Room : max;
}
bool l1HasRoom(const SdSap *s) { return s->psOutsFrm < l1Max(s); }
// level 1 refused a frame (its ring full) and has not given back enough to take another
bool l1Full(const SdSap *s) { return s->l1Capped && !l1HasRoom(s); }

void countPeak(S16 *cnt, S16 *hi, Queue *q)
{
    *cnt = static_cast<S16>(sdQLen(q));
    if (*cnt > *hi)
        *hi = *cnt;
}

Buffer *newFrame(SdSap *s)
{
    Buffer *m = nullptr;
    if (SGetMsg(s->cfg.memMac.region, s->cfg.memMac.pool, &m) != ROK)
        return nullptr;
    return m;
}

U16 fsnOf(const SdSap *s, Buffer *m)
{
    SdHdr2 h{};
    sdGetHdr(s, m, &h);
    return h.fsn;
}

U16 liOf(const SdSap *s, Buffer *m)
{
    SdHdr2 h{};
    if (!sdGetHdr(s, m, &h))
        return 0;
    return h.li;
}

// BSN and BIB of a waiting frame brought up to date
void refreshBsn(SdSap *s, Buffer *m)
{
    SdHdr2 h{};
    if (!sdGetHdr(s, m, &h))
        return;
    h.bsn = bsnOut(s);
    h.bib = s->bib;
    sdPutHdr(s, m, h);
}

// what level 1 repeats once idle: the last FISU or LSSU handed over
void noteIdle(SdSap *s, Buffer *m, U16 li)
{
    if (li >= 3)
        return;
    SdHdr2 h{};
    sdGetHdr(s, m, &h);
    if (li > 0) {
        Data st = 0;
        SExamMsg(&st, m, static_cast<MsgLen>(sdHdrLen(s)));
        if ((st & 0x07) == SD_SIB)
            return; // sent once; level 1 goes back to the FISU it repeated
    }
    s->fisuSent = li == 0;
    s->fisuBsn = h.bsn;
    s->fisuBib = h.bib;
    s->fisuFib = h.fib;
}

void toL1(SdSap *s, Buffer *m, U16 li)
{
    if (li == 0)
        s->sts.fTx++;
    else if (li < 3)
        s->sts.lTx++;
    else
        s->sts.mTx++;
    noteIdle(s, m, li);
    sdLiMacDatReq(s, m);
}

// the frames waiting in lTxQueue, oldest first, while level 1 has room
void drain(SdSap *s)
{
    while (!s->inL1Req && s->daedtSt == SD_ST_INSERV && l1HasRoom(s)) {
        Buffer *w = nullptr;
        if (SDequeueFirst(&w, &s->lTxQueue) != ROK || w == nullptr)
            return;
        s->sts.ltxCnt = static_cast<S16>(sdQLen(&s->lTxQueue));
        refreshBsn(s, w);
        toL1(s, w, liOf(s, w));
    }
}

// DAEDT: to level 1 while it holds fewer than maxOutsFrms frames and nothing waits, else into
// lTxQueue
void handOver(SdSap *s, Buffer *m, U16 li)
{
    if (s->daedtSt != SD_ST_INSERV) {
        SPutMsg(m);
        return;
    }
    if (l1HasRoom(s) && sdQLen(&s->lTxQueue) == 0) {
        toL1(s, m, li);
        return;
    }
    if (li == 0 && sdQLen(&s->lTxQueue) > 0) {
        SPutMsg(m); // a newer FISU or MSU follows anyway
        return;
    }
    noteIdle(s, m, li);
    if (SQueueLast(m, &s->lTxQueue) != ROK) {
        SLogError(ERRCLS_DEBUG, 13031, 0, "SQueueLast() in LTX Queue failed");
        SPutMsg(m);
        return;
    }
    countPeak(&s->sts.ltxCnt, &s->sts.hiLtxCnt, &s->lTxQueue);
}

bool sendHeaderOnly(SdSap *s, U8 status, bool lssu)
{
    Buffer *m = newFrame(s);
    if (m == nullptr) {
        SLogError(ERRCLS_DEBUG, 13032, 0, "No buffer for a signal unit");
        return false;
    }
    U16 li = 0;
    if (lssu) {
        li = s->cfg.lssuLen == 2 ? 2 : 1;
        SAddPstMsg(status, m);
        if (li == 2)
            SAddPstMsg(0, m);
    }
    SdHdr2 h{bsnOut(s), s->fsnt, s->bib, s->fib, li, 0};
    if (sdAddHdr(s, m, h) != ROK) {
        SPutMsg(m);
        return false;
    }
    handOver(s, m, li);
    return true;
}

void ringClear(SdSap *s)
{
    s->statBeg = s->statEnd = 0;
}

bool ringEmpty(const SdSap *s) { return s->statBeg == s->statEnd; }

void ringPut(SdSap *s, U8 code)
{
    U8 next = static_cast<U8>((s->statEnd + 1) % kRing);
    if (next == s->statBeg) {
        // full: the newest pending code gives way, so the last status asked for is the one sent
        s->statList[(s->statEnd + kRing - 1) % kRing] = code;
    } else {
        s->statList[s->statEnd] = code;
        s->statEnd = next;
    }
    s->lssuQFlg = 1;
}

// one pending LSSU out; false when the ring was empty
bool lssuStep(SdSap *s)
{
    if (ringEmpty(s)) {
        ringClear(s);
        if (pcr(s))
            s->lssuQFlg = 0;
        return false;
    }
    U8 code = s->statList[s->statBeg];
    s->statBeg = static_cast<U8>((s->statBeg + 1) % kRing);
    if (code == SD_SIB && !pcr(s) && ringEmpty(s))
        s->lssuQFlg = 0; // a SIB is sent once per request
    sendHeaderOnly(s, code, true);
    return true;
}

void refresh(SdSap *s)
{
    s->fsnt = s->fsnl;
    s->bsnt = bsnOut(s);
}

bool fisuDue(SdSap *s)
{
    // the FISU level 1 repeats must not carry an older acknowledgement than the MSUs sent since
    bool stale = s->fisuSent && (s->fisuBsn != bsnOut(s) || s->fisuBib != s->bib ||
                                  s->fisuFib != s->fib);
    if (!s->sendFisuFlg && !stale)
        return false;
    s->sendFisuFlg = 0;
    sendHeaderOnly(s, 0, false);
    return true;
}

bool windowOpen(const SdSap *s)
{
    if (s->fsnl == sdSeq(s, s->fsnf - 2))
        return false;
    return !(s->cfg.swtch == 8 && s->outPktCnt > 39);
}

// the next new MSU from txQueue; false when none may go
bool newMsu(SdSap *s)
{
    if (sdQLen(&s->txQueue) == 0 || !windowOpen(s) || l1Full(s))
        return false;
    Buffer *m = nullptr;
    SDequeueFirst(&m, &s->txQueue);
    s->sts.txCnt = static_cast<S16>(sdQLen(&s->txQueue));
    U8 prio = 0;
    if (sdJapan(s)) {
        Data p = 0;
        if (SRemPreMsg(&p, m) != ROK) {
            SPutMsg(m);
            return true;
        }
        prio = p & 0xC0;
    }
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    U16 fsn = sdSeq(s, s->fsnl + 1);
    if (!unacked(s))
        sdDp()->startTmr(s, SD_TMR_T7, 0);
    SdHdr2 h{bsnOut(s), fsn, s->bib, s->fib, sdLiOf(s, len), prio};
    if (sdAddHdr(s, m, h) != ROK) {
        SLogError(ERRCLS_DEBUG, 13033, 0, "No room for the MSU header");
        SPutMsg(m);
        return true;
    }
    s->fsnl = fsn;
    s->fsnt = fsn;
    s->bsnt = bsnOut(s);
    if (pcr(s)) {
        s->sts.nRetrans++;
        s->octCnt = static_cast<U16>(s->octCnt + h.li);
        if (s->fsnf == sdSeq(s, s->fsnl - s->cfg.sdN1) || s->octCnt > s->cfg.sdN2 ||
            !windowOpen(s))
            s->frtDueFlg = 1;
    }
    handOver(s, m, h.li);
    sdCheckTxQ(s);
    return true;
}

// the unacknowledged MSU with `fsn` out of rtbQueue, or null (it is at level 1 or waiting)
Buffer *takeRtb(SdSap *s, U16 fsn)
{
    QLen n = static_cast<QLen>(sdQLen(&s->rtbQueue));
    for (QLen i = 0; i < n; i++) {
        Buffer *m = nullptr;
        SExamQueue(&m, &s->rtbQueue, i);
        if (m != nullptr && fsnOf(s, m) == fsn) {
            SRemQueue(&m, &s->rtbQueue, i);
            s->sts.rtbCnt = static_cast<S16>(sdQLen(&s->rtbQueue));
            return m;
        }
    }
    return nullptr;
}

bool inQueue(SdSap *s, Queue *q, U16 fsn)
{
    QLen n = static_cast<QLen>(sdQLen(q));
    for (QLen i = 0; i < n; i++) {
        Buffer *m = nullptr;
        SExamQueue(&m, q, i);
        if (m != nullptr && liOf(s, m) >= 3 && fsnOf(s, m) == fsn)
            return true;
    }
    return false;
}

// `keepPrio`: preventive cyclic retransmission keeps the Japanese priority bits of the length
// octet; basic retransmission writes the length indicator alone
void resend(SdSap *s, Buffer *m, bool keepPrio)
{
    SdHdr2 h{};
    sdGetHdr(s, m, &h);
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    h.bsn = bsnOut(s);
    h.bib = s->bib;
    // a retransmission carries the FIB as the negative acknowledgement left it: the far end
    // takes MSUs with the old one for frames sent before it asked and drops them
    h.fib = s->fib;
    h.li = sdLiOf(s, static_cast<MsgLen>(len - sdHdrLen(s)));
    if (!keepPrio)
        h.prio = 0;
    sdPutHdr(s, m, h);
    s->sts.nRetrans++;
    handOver(s, m, h.li);
}

// basic: the MSU after fsnt again; false when it must wait for level 1 to give it back
bool retransmit(SdSap *s)
{
    U16 fsn = sdSeq(s, s->fsnt + 1);
    Buffer *m = takeRtb(s, fsn);
    if (m == nullptr) {
        if (!inQueue(s, &s->lTxQueue, fsn))
            return false;
        s->fsnt = fsn; // still waiting for its first transmission
        return true;
    }
    s->fsnt = fsn;
    s->bsnt = bsnOut(s);
    resend(s, m, false);
    return true;
}

// PCR: the MSU at the cyclic pointer again, one at a time
bool cyclic(SdSap *s)
{
    if (s->frtFlg || s->llSt != SD_LS_INSERV || !unacked(s))
        return false;
    if (!sdSeqIn(s, s->sdZ, s->fsnf, s->fsnl))
        s->sdZ = static_cast<U8>(s->fsnf);
    for (U16 tries = 0; tries <= sdSeq(s, s->fsnl - s->fsnf); tries++) {
        Buffer *m = takeRtb(s, s->sdZ);
        U16 at = s->sdZ;
        s->sdZ = static_cast<U8>(at == s->fsnl ? s->fsnf : sdSeq(s, at + 1));
        if (m != nullptr) {
            s->frtFlg = 1;
            s->frtMsg = m;
            resend(s, m, true);
            return true;
        }
    }
    return false;
}

bool stepBasic(SdSap *s)
{
    if (s->lssuQFlg)
        return lssuStep(s);
    if (s->fisuOnlyFlg) {
        if (!fisuDue(s))
            refresh(s);
        return false;
    }
    if (s->fsnt == s->fsnl) {
        if (newMsu(s))
            return true;
        if (!fisuDue(s))
            refresh(s);
        return false;
    }
    return retransmit(s);
}

bool stepPcr(SdSap *s)
{
    if (s->lssuQFlg)
        return lssuStep(s);
    if (s->fisuOnlyFlg) {
        if (!fisuDue(s))
            refresh(s);
        return false;
    }
    if (s->frtDueFlg) {
        if (!unacked(s))
            s->frtDueFlg = 0;
        else
            return cyclic(s);
    }
    if (newMsu(s))
        return true;
    if (cyclic(s))
        return true;
    return fisuDue(s);
}

void ack(SdSap *s, U16 bsnr)
{
    if (s->fsnf == sdSeq(s, bsnr + 1))
        return;
    sdDp()->stopTmr(s, SD_TMR_T6);
    s->t6Flg = 0;
    U16 n = sdSeq(s, bsnr - s->fsnf + 1);
    for (U16 i = 0; i < n; i++) {
        Buffer *m = takeRtb(s, sdSeq(s, s->fsnf + i));
        if (m == nullptr)
            continue; // at level 1: its confirmation releases it
        if (pcr(s)) {
            U16 li = liOf(s, m);
            s->octCnt = static_cast<U16>(s->octCnt > li ? s->octCnt - li : 0);
        }
        SPutMsg(m);
    }
    s->outPktCnt = static_cast<S16>(s->outPktCnt > n ? s->outPktCnt - n : 0);
    s->fsnf = sdSeq(s, bsnr + 1);
    if (!sdSeqIn(s, s->fsnt, sdSeq(s, s->fsnf - 1), s->fsnl))
        s->fsnt = sdSeq(s, s->fsnf - 1);
    if (unacked(s))
        sdDp()->startTmr(s, SD_TMR_T7, 0);
    else
        sdDp()->stopTmr(s, SD_TMR_T7);
}

void releaseQueue(SdSap *s, Queue *q, bool count)
{
    Buffer *m = nullptr;
    while (SDequeueFirst(&m, q) == ROK && m != nullptr) {
        if (count && s->outPktCnt > 0 && liOf(s, m) >= 3)
            s->outPktCnt--;
        SPutMsg(m);
        m = nullptr;
    }
}

void releaseTx(SdSap *s)
{
    Buffer *m = nullptr;
    while (SDequeueFirst(&m, &s->txQueue) == ROK && m != nullptr) {
        if (s->outPktCnt > 0)
            s->outPktCnt--;
        SPutMsg(m);
        m = nullptr;
    }
    s->sts.txCnt = 0;
}

// the frame level 1 gave back into rtbQueue in FSN order
void backToRtb(SdSap *s, Buffer *m)
{
    U16 fsn = fsnOf(s, m);
    QLen n = static_cast<QLen>(sdQLen(&s->rtbQueue));
    QLen at = n;
    for (QLen i = 0; i < n; i++) {
        Buffer *q = nullptr;
        SExamQueue(&q, &s->rtbQueue, i);
        if (q != nullptr && sdSeq(s, fsnOf(s, q) - s->fsnf) > sdSeq(s, fsn - s->fsnf)) {
            at = i;
            break;
        }
    }
    if (n == 0)
        s->sdZ = static_cast<U8>(fsn);
    if (SAddQueue(m, &s->rtbQueue, at) != ROK) {
        SLogError(ERRCLS_DEBUG, 13021, 0, "SQueueLast() in RTB Queue failed");
        SPutMsg(m);
        return;
    }
    countPeak(&s->sts.rtbCnt, &s->sts.hiRtbCnt, &s->rtbQueue);
}

} // namespace

U16 sdQLen(Queue *q)
{
    QLen n = 0;
    SFndLenQueue(q, &n);
    return static_cast<U16>(n < 0 ? 0 : n);
}

void sdTxcSendLssu(SdSap *s, U8 status, const char *why)
{
    if (!inService(s))
        return;
    switch (status) {
    case SD_SIO:
        sdPrint("Sent SIO (Lnk %d)\n", s->sapId);
        s->sts.nSifSioTx++;
        break;
    case SD_SIN:
        sdPrint("Sent SIN (Lnk %d)\n", s->sapId);
        break;
    case SD_SIE:
        sdPrint("Sent SIE (Lnk %d)\n", s->sapId);
        break;
    case SD_SIOS:
        sdPrint("Sent SIOS (Lnk %d) (%s)\n", s->sapId, why != nullptr ? why : "");
        s->psOutsFrm = 0;
        s->outPktCnt = 0;
        sdDp()->stopTmr(s, SD_TMR_T7);
        break;
    case SD_SIPO:
        sdDp()->stopTmr(s, SD_TMR_T7);
        break;
    default:
        break;
    }
    ringPut(s, status);
}

void sdTxcSendFisu(SdSap *s)
{
    sdDp()->stopTmr(s, SD_TMR_T7);
    ringClear(s);
    s->lssuQFlg = 0;
    if (inService(s))
        sendHeaderOnly(s, 0, false);
    sdDp()->macStaReq(s, SD_L1_RXCLR);
}

void sdTxcResume(SdSap *s)
{
    if (unacked(s))
        sdDp()->startTmr(s, SD_TMR_T7, 0);
    ringClear(s);
    s->lssuQFlg = 0;
    s->fisuOnlyFlg = 0;
}

void sdTxcStart(SdSap *s)
{
    bool fresh = s->txcSt != SD_ST_INSERV;
    if (fresh) {
        s->daedtSt = SD_ST_INSERV;
        ringClear(s);
        s->lssuQFlg = 0;
    }
    U16 last = sdSeq(s, sdMod(s) - 1);
    s->fsnl = s->fsnt = last;
    s->fsnf = s->fsnx = 0;
    s->bib = s->fib = 1;
    s->sdZ = 0;
    s->octCnt = 0;
    s->frtDueFlg = s->frtFlg = 0;
    s->frtMsg = nullptr;
    s->sendFisuFlg = 0;
    s->txcSt = SD_ST_INSERV;
}

void sdTxcRun(SdSap *s)
{
    if (!inService(s))
        return;
    drain(s);
    // each step hands one frame over (or queues it); the loop ends when nothing is left to send
    for (int guard = 0; guard < 4 * 4096; guard++) {
        bool more = pcr(s) ? stepPcr(s) : stepBasic(s);
        if (!more) {
            // level 1 idles on the last FISU: it must carry the acknowledgement now due
            if (!s->lssuQFlg && s->fisuSent)
                fisuDue(s);
            return;
        }
        if (pcr(s) && !l1HasRoom(s) && !s->lssuQFlg &&
            (sdQLen(&s->txQueue) == 0 || l1Full(s)))
            return; // the cyclic part waits for level 1
    }
}

void sdTxcKick(SdSap *s)
{
    // only reception ran transmission control after the state machines: a status unit queued
    // by a request, a timer or level 1 waited for a unit from the far end, and none comes from
    // a far end that repeats itself (level 1 filters the repeats)
    if (inService(s) && !ringEmpty(s) && !s->inL1Req)
        sdDp()->runTxc(s);
}

void sdTxcPoll(SdSap *s)
{
    if (!inService(s) || s->inL1Req)
        return;
    // a ring that other links filled took none of this link's frames: try it again
    if (s->l1Capped && s->psOutsFrm == 0)
        s->l1Capped = 0;
    if (l1HasRoom(s) && (sdQLen(&s->lTxQueue) > 0 || sdQLen(&s->txQueue) > 0))
        sdTxcRun(s);
}

void sdTxcTxMsg(SdSap *s, Buffer *m)
{
    if (!inService(s)) {
        sdPrint("Tx Msg while not in service (Lnk %d)\n", s->sapId);
        SPutMsg(m);
        return;
    }
    if (SQueueLast(m, &s->txQueue) != ROK) {
        SLogError(ERRCLS_DEBUG, 13030, 0, "SQueueLast() in TX Queue failed");
        SPutMsg(m);
        return;
    }
    countPeak(&s->sts.txCnt, &s->sts.hiTxCnt, &s->txQueue);
    sdCheckTxQ(s);
    sdTxcRun(s);
}

void sdTxcAck(SdSap *s, U16 bsnr, Bool bibr)
{
    if (!inService(s))
        return;
    ack(s, bsnr);
    if (pcr(s)) {
        if (!sdSeqIn(s, s->sdZ, s->fsnf, s->fsnl))
            s->sdZ = static_cast<U8>(s->fsnf);
        return;
    }
    if (bibr != s->fib) {
        sdDp()->stopTmr(s, SD_TMR_T6);
        s->t6Flg = 0;
        s->sts.slNegAck++;
        s->fib = bibr;
        s->fsnt = sdSeq(s, s->fsnf - 1);
    }
}

void sdTxcSibRx(SdSap *s)
{
    if (!inService(s))
        return;
    if (unacked(s) && !s->t6Flg) {
        sdDp()->startTmr(s, SD_TMR_T6, 0);
        s->t6Flg = 1;
    }
    if (s->timers[SD_TMR_T7] > 0)
        sdDp()->startTmr(s, SD_TMR_T7, 0);
    sdDp()->macStaReq(s, SD_L1_FILTER_RST);
}

void sdTxcFlushAll(SdSap *s)
{
    sdPrint("Flushing Buffers (OutPktCnt=%d) (Lnk %d)\n", s->outPktCnt, s->sapId);
    releaseQueue(s, &s->rtbQueue, true);
    releaseTx(s);
    sdCheckTxQ(s);
    releaseQueue(s, &s->lTxQueue, true);
    releaseQueue(s, &s->sapQueue, false);
    s->sts.rtbCnt = s->sts.ltxCnt = s->sts.sapCnt = 0;
    if (s->outPktCnt != 0) {
        sdPrint("Clearing Outstanding Pkt Count (%d) (Lnk %d)\n", s->outPktCnt, s->sapId);
        s->outPktCnt = 0;
    }
}

void sdTxcFlushBuf(SdSap *s)
{
    if (!inService(s))
        return;
    releaseTx(s);
    sdCheckTxQ(s);
    releaseQueue(s, &s->rtbQueue, true);
    releaseQueue(s, &s->lTxQueue, true);
    s->fsnt = s->fsnl = s->bsnr;
    s->fsnf = sdSeq(s, s->bsnr + 1);
    sdDp()->stopTmr(s, SD_TMR_T7);
}

void sdTxcRetrieve(SdSap *s)
{
    // the far end took the MSUs up to fsnc: they go; an FSN not held drops all of them, unless
    // it is the last acknowledged one (then every MSU held is still wanted)
    U16 fsnc = sdSeq(s, s->fsnc);
    if (inQueue(s, &s->rtbQueue, fsnc)) {
        for (bool last = false; !last;) {
            Buffer *m = nullptr;
            if (SDequeueFirst(&m, &s->rtbQueue) != ROK || m == nullptr)
                break;
            last = fsnOf(s, m) == fsnc;
            SPutMsg(m);
        }
    } else if (fsnc != s->bsnr) {
        releaseQueue(s, &s->rtbQueue, false);
    }
    // MSUs still waiting for their first transmission count as unsent
    Buffer *w = nullptr;
    while (SDequeueLast(&w, &s->lTxQueue) == ROK && w != nullptr) {
        if (liOf(s, w) >= 3 && sdSeqIn(s, fsnOf(s, w), sdSeq(s, fsnc + 1), s->fsnl))
            SAddQueue(w, &s->rtbQueue, static_cast<QLen>(sdQLen(&s->rtbQueue)));
        else
            SPutMsg(w);
        w = nullptr;
    }
    s->fsnt = s->fsnl = fsnc;
    s->fsnf = sdSeq(s, fsnc + 1);
    s->sdZ = static_cast<U8>(s->fsnf);
    U16 nr = sdQLen(&s->rtbQueue), nt = sdQLen(&s->txQueue);
    if (nr + nt == 0) {
        sdDp()->staCfm(s, SDT_STAREQ_FLUSH, 0);
        return;
    }
    U16 strip = sdJapan(s) ? 2 : sdHdrLen(s);
    U16 left = static_cast<U16>(nr + nt);
    Buffer *m = nullptr;
    while (SDequeueFirst(&m, &s->rtbQueue) == ROK && m != nullptr) {
        Data d[6];
        SRemPreMsgMult(d, static_cast<MsgLen>(strip), m);
        sdUiDatCfm(s, m, --left == 0 ? 1 : 0);
        m = nullptr;
    }
    while (SDequeueFirst(&m, &s->txQueue) == ROK && m != nullptr) {
        sdUiDatCfm(s, m, --left == 0 ? 1 : 0);
        m = nullptr;
    }
    s->outPktCnt = 0;
    s->sts.rtbCnt = s->sts.txCnt = s->sts.ltxCnt = 0;
    sdCheckTxQ(s);
}

void sdTxcDone(SdSap *s, Buffer *m, U32 status)
{
    if (m == nullptr) {
        SLogError(ERRCLS_DEBUG, 13220, 0, "Data confirmation without a message");
        return;
    }
    bool forced = m == s->frtMsg;
    if (s->inL1Req && status == kSdL1Full && s->daedtSt == SD_ST_INSERV) {
        // refused, never sent: first of what waits for room (a forced one stays forced)
        if (SAddQueue(m, &s->lTxQueue, 0) != ROK) {
            SLogError(ERRCLS_DEBUG, 13031, 0, "SQueueLast() in LTX Queue failed");
            SPutMsg(m);
            return;
        }
        countPeak(&s->sts.ltxCnt, &s->sts.hiLtxCnt, &s->lTxQueue);
        return;
    }
    // (a frame given back while another is being handed over waits: the hand-over goes on)
    drain(s);
    SdHdr2 h{};
    bool hdr = sdGetHdr(s, m, &h);
    if (!hdr || h.li < 3 || s->txcSt != SD_ST_INSERV) {
        if (forced) {
            s->frtFlg = 0;
            s->frtMsg = nullptr;
        }
        SPutMsg(m);
    } else if (unacked(s) && sdSeqIn(s, h.fsn, s->fsnf, s->fsnl)) {
        backToRtb(s, m);
        // level 1 never sent it (aborted or refused): basic error correction sends it again
        if (status != 0 && !pcr(s) && sdSeqIn(s, s->fsnt, h.fsn, s->fsnl))
            s->fsnt = sdSeq(s, h.fsn - 1);
    } else {
        if (pcr(s)) {
            MsgLen len = 0;
            SFndLenMsg(m, &len);
            U16 o = static_cast<U16>(len > 3 ? len - 3 : 0);
            s->octCnt = static_cast<U16>(s->octCnt > o ? s->octCnt - o : 0);
        }
        SPutMsg(m);
    }
    if (forced) {
        s->frtFlg = 0;
        s->frtMsg = nullptr;
    }
    if (s->hlSt >= SD_HL_BND && inService(s) && !s->inL1Req)
        sdTxcRun(s);
}
