// Reception of a link: delimitation and error detection of each frame from level 1 (DAEDR),
// then reception control with basic error correction or preventive cyclic retransmission:
// LSSUs to the state machines, acknowledgements to transmission control, MSUs in sequence to
// MTP3 (or held while MTP3 is away or has ordered congestion).

#include "mtp2/sdt.h"
#include "sd_dpint.h"
#include "sd_util.h"

namespace {

// Takes each frame from level 1 at sdRcSu, which drops bad lengths and headers, counts the rest by
// length indicator and sends status units to lssu and everything else to fisuMsu. There BSN, FIB
// and FSN are checked in that order, and only the next MSU in sequence reaches deliver, to go up
// or be held in sapQueue. The flags left behind (bib, rtr, sendFisuFlg, fsnx) shape the answer
// when sdRcSu runs transmission control at its end. Until sdRcStart has run, frames are discarded.
bool pcr(const SdSap *s) { return s->cfg.errType == 1; }
void rxClear(SdSap *s) { sdDp()->macStaReq(s, SD_L1_RXCLR); }

// The reason is stored before the state machine runs, so it is in place for whatever that sets
// off. With rcSt idle, later frames are only counted and freed until sdRcStart.
void fail(SdSap *s, Reason r)
{
    s->discRsn = r;
    sdLsc(s, SD_LSC_LINKFAIL);
    s->rcSt = SD_ST_IDLE;
}

void lssu(SdSap *s, Buffer *m)
{
    Data st = 0;
    SExamMsg(&st, m, static_cast<MsgLen>(sdHdrLen(s)));
    SPutMsg(m);
    st &= 0x07;
    if (!pcr(s)) {
        if (st != SD_SIB)
            sdDp()->stopTmr(s, SD_TMR_T6);
        sdDp()->stopTmr(s, SD_TMR_T7);
    }
    switch (st) {
    case SD_SIO:
        sdPrint("Rcvd SIO (Lnk %d)\n", s->sapId);
        s->sts.nSifSioRx++;
        sdLsc(s, SD_LSC_RXSIOS);
        sdIac(s, SD_IAC_RXSIO);
        break;
    case SD_SIN:
        sdPrint("Rcvd SIN (Lnk %d)\n", s->sapId);
        sdLsc(s, SD_LSC_RXSIN);
        sdIac(s, SD_IAC_RXSIN);
        break;
    case SD_SIE:
        sdPrint("Rcvd SIE (Lnk %d)\n", s->sapId);
        sdLsc(s, SD_LSC_RXSIN);
        sdIac(s, SD_IAC_RXSIE);
        break;
    case SD_SIOS:
        sdPrint("Rcvd SIOS (Lnk %d)\n", s->sapId);
        sdLsc(s, SD_LSC_RXSIOS);
        sdIac(s, SD_IAC_RXSIOS);
        break;
    case SD_SIPO:
        sdLsc(s, SD_LSC_RXSIPO);
        break;
    case SD_SIB:
        sdTxcSibRx(s);
        break;
    default:
        break;
    }
}

// marks 1 (abnormal seen) and 2 (one normal frame discarded since): the next normal frame ends it
bool marked(SdSap *s, Bool *mark)
{
    if (*mark == 0)
        return false;
    // Bad, good, good: the first good frame is discarded here and moves the mark to 2, the second
    // clears it and is accepted. Bad, good, bad finds the mark still set and fails the link.
    if (*mark == 1) {
        *mark = 2;
        return true;
    }
    *mark = 0;
    return false;
}

void hold(SdSap *s, Buffer *m)
{
    if (SQueueLast(m, &s->sapQueue) != ROK) {
        sdLog(13040, pcr(s) ? "SQueueLast failed in sdRCCSu2" : "SQueueLast failed in sdRCNSu3");
        SPutMsg(m);
        return;
    }
    S16 n = static_cast<S16>(sdQLen(&s->sapQueue));
    s->sts.sapCnt = n;
    if (n > s->sts.hiSapCnt)
        s->sts.hiSapCnt = n;
}

void deliver(SdSap *s, Buffer *m)
{
    Data d[6];
    // In the basic format the Japanese variant strips two of the three octets, so the length octet
    // with its priority bits goes up with the MSU.
    SRemPreMsgMult(d, static_cast<MsgLen>(sdJapan(s) ? 2 : sdHdrLen(s)), m);
    s->fsnx = sdSeq(s, s->fsnx + 1);
    if (s->mtp3Acc == 2) {
        hold(s, m);
        // Equality makes this fire once as the queue grows to the threshold, whereas the
        // congestion test below repeats for each MSU held at or above sapThresh. A threshold of 0
        // turns either off.
        if (s->cfg.isoThresh != 0 && sdQLen(&s->sapQueue) == s->cfg.isoThresh) {
            if (sdJapan(s)) {
                sdPrint("Link %d disabled due to isolation threshold", s->sapId);
                sdLsc(s, SD_LSC_STOP);
            } else {
                sdTxcSendLssu(s, SD_SIPO, nullptr);
            }
        }
    } else if (s->upFlcLevel > 0) {
        hold(s, m);
        if (s->cfg.sapThresh != 0 && sdQLen(&s->sapQueue) >= s->cfg.sapThresh)
            sdCcBusy(s);
    } else {
        sdUiDatInd(s, m);
    }
}

void fisuMsu(SdSap *s, Buffer *m, const SdHdr2 &h)
{
    bool basic = !pcr(s);
    bool sw8 = s->cfg.swtch == 8;
    // A valid BSN lies between the last one acknowledged and the last MSU sent. With fsnf 5 and
    // fsnl 9 that is 4 to 9: 4 acknowledges nothing new, 10 is abnormal.
    if (!sdSeqIn(s, h.bsn, sdSeq(s, s->fsnf - 1), s->fsnl)) {
        SPutMsg(m);
        s->sts.slFailAb++;
        if (basic)
            rxClear(s);
        if (basic && sw8)
            return;
        if (s->abnBsnFlg == 0) {
            s->abnBsnFlg = 1;
            return;
        }
        sdPrint(basic ? "Dropping link due to too many bad BSNs!(Lnk %d)\n"
                      : "Dropping link due to too many bad BSNs!\n", s->sapId);
        fail(s, SDT_DISC_ABNBSN);
        return;
    }
    if (marked(s, &s->abnBsnFlg)) {
        SPutMsg(m);
        if (basic)
            rxClear(s);
        return;
    }
    if (basic && h.fib != s->fibx) {
        SPutMsg(m);
        if (s->rtr) {
            // frames sent before our negative acknowledgement arrived: their BSN still counts
            sdTxcAck(s, h.bsn, h.bib);
            return;
        }
        s->sts.slFailAb++;
        rxClear(s);
        if (sw8)
            return;
        if (s->abnFibFlg != 0) {
            sdPrint("Rcvd 2 bad FIBs in a row.  Disabling link %d\n", s->sapId);
            fail(s, SDT_DISC_ABNFIB);
            return;
        }
        s->abnFibFlg = 1;
        return;
    }
    if (basic && marked(s, &s->abnFibFlg)) {
        SPutMsg(m);
        rxClear(s);
        return;
    }
    s->bsnr = h.bsn;
    s->bibr = h.bib;
    s->fsnr = h.fsn;
    s->fibr = h.fib;
    sdLsc(s, SD_LSC_RXFISUMSU);
    // Runs before the accept flag is tested, so acknowledgements count even while incoming MSUs
    // are refused.
    sdTxcAck(s, h.bsn, h.bib);
    if (!s->msuFlg) {
        if (basic)
            sdPrint("Discarding Signal Unit (Lnk %d), accept flag is off\n", s->sapId);
        SPutMsg(m);
        return;
    }
    bool msu = h.li >= 3;
    if (h.fsn != s->fsnx || !msu) {
        SPutMsg(m);
        if (!basic)
            return;
        // With fsnx 10, a FISU with FSN 9 brings nothing new and one with 10 shows that MSU 10 was
        // lost; FSN 12 means a gap. A repeated MSU 9 is dropped quietly, except with swtch 8.
        bool lost = h.fsn != s->fsnx && h.fsn != sdSeq(s, s->fsnx - 1);
        if (sw8 && msu && h.fsn != s->fsnx)
            lost = true;
        if (!msu && h.fsn == s->fsnx)
            lost = true;
        if (lost) { // frames of the round before carry the old FIB and stop at its check
            // The inverted BIB is the negative acknowledgement. fibx turns with it, so only frames
            // sent after it pass, and rtr keeps the older ones from counting as FIB errors.
            s->bib = !s->bib;
            s->sendFisuFlg = 1;
            s->rtr = 1;
            s->fibx = !s->fibx;
        }
        return;
    }
    deliver(s, m);
    if (basic) {
        if (s->fsnt == s->fsnl)
            s->sendFisuFlg = 1;
        s->rtr = 0;
    } else {
        s->sendFisuFlg = 1;
    }
}

} // namespace

void sdRcStart(SdSap *s)
{
    if (s->rcSt != SD_ST_INSERV) {
        s->daedrSt = SD_ST_INSERV;
        s->octCntFlg = 0;
    }
    // sdTxcStart begins with 127 or 4095 as the last FSN sent and with FIB 1, so the first MSU of
    // a fresh link carries FSN 0 and FIB 1.
    s->fsnx = 0;
    s->fibx = 1;
    s->rtr = 0;
    s->msuFlg = 0;
    s->abnBsnFlg = s->abnFibFlg = 0;
    s->congDiscFlg = s->congAcceptFlg = 0;
    s->ackHeld = 0;
    s->rcSt = SD_ST_INSERV;
}

void sdRcStop(SdSap *s)
{
    s->rcSt = SD_ST_IDLE;
    sdCcNormal(s);
}

void sdRcAccept(SdSap *s, Bool on) { s->msuFlg = on; }

void sdRcRetBsnt(SdSap *s)
{
    s->bsnt = sdSeq(s, s->fsnx - 1);
    sdLscRetBsnt(s);
}

void sdRcSu(SdSap *s, Buffer *m)
{
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    U16 hl = sdHdrLen(s);
    SdHdr2 h{};
    if (s->hlSt < SD_HL_BND || s->daedrSt != SD_ST_INSERV) {
        SPutMsg(m);
        return;
    }
    // A limit of 0 means 272, which with a basic header admits frames of up to 272 + 1 + 3 = 276
    // octets.
    U16 maxLen = s->cfg.maxFrmLen != 0 ? s->cfg.maxFrmLen : 272;
    if (len < hl || len > maxLen + 1 + hl || !sdGetHdr(s, m, &h)) {
        SPutMsg(m);
        if (!s->octCntFlg)
            sdSuError(s);
        return;
    }
    if (h.li == 0)
        s->sts.fRx++;
    else if (h.li < 3)
        s->sts.lRx++;
    else
        s->sts.mRx++;
    if (s->octCntFlg) {
        s->octCntFlg = 0;
        s->sts.slNSUErr++;
    }
    if (s->rcSt != SD_ST_INSERV) {
        SPutMsg(m);
    } else if (h.li == 1 || h.li == 2) {
        lssu(s, m);
    } else {
        fisuMsu(s, m, h);
    }
    sdIac(s, SD_IAC_SUOK);
    sdTxcRun(s);
}
