/*
 * XUDT segmentation of a user's long data and reassembly of received segments.
 *
 * Data of at most msgLen less both encoded addresses less 19 octets (the message's own fields)
 * leaves as one UDT; longer data in XUDT segments of at most that size (and never more than the
 * optional part's pointer reaches), at most 16 of them, all on one link selection. Received
 * segments are collected per network SAP in its reassembly blocks, keyed by the segmentation
 * local reference and the calling address octets as received; a segment out of order returns
 * the first one to the originator (cause 10), and a reassembly that does not end in time is
 * dropped without a return.
 */
#include "sp_cl.h"
#include "sp_ha.h"

#include "sp_addr.h"

#include <cstring>

namespace {

constexpr U8 kMaxSegs = 16;
constexpr U8 kMaxAddr = 132;

void startTmr(SpXUdCb *x)
{
    if (x->tmr.enb != 1 || x->tmr.val == 0)
        return;
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_XUD], spCb.tq[SP_TQ_XUD], x->timers, reinterpret_cast<PTR>(x),
                     1, x->tmr.val, 0, 1};
    spcm::cmPlcCbTq(&a);
}

void stopTmr(SpXUdCb *x)
{
    if (x->timers[0].tmrEvnt == CMFAM_TMR_FREE)
        return;
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_XUD], spCb.tq[SP_TQ_XUD], x->timers, reinterpret_cast<PTR>(x),
                     0, 0, 0, 1};
    spcm::cmRmvCbTq(&a);
}

/* The block becomes free; what it collected is freed (freeErr when that fails). */
void release(SpXUdCb *x, U16 freeErr)
{
    stopTmr(x);
    if (x->segBuf != nullptr && SPutMsg(x->segBuf) != ROK)
        SError(freeErr, 0);
    x->segBuf = nullptr;
    x->used = FALSE;
    x->cgAddrStr.pres = 0;
    x->cgAddrStr.len = 0;
}

bool sameKey(const SpXUdCb *x, U32 ref, const spcm::TknStr *cg)
{
    if (!x->used || x->ref != ref || cg == nullptr || !cg->pres || !x->cgAddrStr.pres)
        return false;
    if (x->cgAddrStr.len > kMaxAddr) {
        SError(19448, x->cgAddrStr.len);
        return false;
    }
    return x->cgAddrStr.len == cg->len && memcmp(x->cgAddrStr.val, cg->val, cg->len) == 0;
}

} // namespace

void spUiHndlSegData(SpUdCb *ucb, Buffer *m, MsgLen mLen)
{
    SpNSapCb *nSap = ucb->nSap;
    spui::SpUDatEvnt *ud = ucb->ud;
    S16 cgLen = spmf::spGetAddrLen(&ud->cgAddr, nSap->swtch, nSap->dpcLen);
    S16 cdLen = spmf::spGetAddrLen(&ud->cdAddr, nSap->swtch, nSap->dpcLen);
    S16 S = static_cast<S16>(nSap->msgLen - cgLen - cdLen - 19);
    /* An XUDT's optional part (the segmentation parameter) must lie within 255 octets of its
     * one-octet pointer: data, both addresses and their length octets and the pointers before it
     * leave 251 octets, so a segment is at most that less the addresses. */
    S16 segMax = static_cast<S16>(251 - cgLen - cdLen);
    S16 Sx = S < segMax ? S : segMax;
    if (S < 1 || Sx < 1) {
        SError(19434, S);
        spDropMsg(&m);
        spHndlStatInd(ucb, 7, nullptr); /* nothing can be sent on such a network SAP */
        return;
    }
    if (mLen > S && mLen > kMaxSegs * Sx) {
        spDropMsg(&m);
        spHndlStatInd(ucb, 7, nullptr);
        return;
    }
    ud->isXudata = TRUE;
    ud->hopCntr = ucb->sap->defHopCnt;
    if (mLen <= S) { /* one message */
        ud->seg = FALSE;
        ud->seq = ud->qos.pClass == 1;
        Buffer *msg = spEncCLMsg(SP_MSG_UDT, ucb, &m);
        if (msg == nullptr) {
            SError(19435, 0);
            return;
        }
        MsgLen len = 0;
        SFndLenMsg(msg, &len);
        if (len > nSap->msgLen)
            SError(19436, len);
        spCb.sts.c[SP_STS_XUDATATX]++;
        spDelvUDatDown(ucb, 1, msg);
        return;
    }
    if (ud->qos.pClass == 0) { /* the segments go in sequence on one link selection */
        ud->qos.pClass = 1;
        ud->seq = FALSE;
        ucb->sls = spNextSls(nSap);
    } else {
        ud->seq = TRUE;
    }
    spCb.nextXUdRef++;
    spCkpSglru();
    ud->ref = spCb.nextXUdRef & 0xFFFFFF;
    S = Sx;
    U8 n = static_cast<U8>((mLen - 1) / S);
    ud->seg = TRUE;
    ud->firstSeg = TRUE;
    for (int k = n; k >= 0; k--) {
        Buffer *rest = nullptr;
        if (k > 0 && SSegMsg(m, S, &rest) != ROK) {
            SError(19439, k);
            spDropMsg(&m);
            return;
        }
        ud->segRemain = static_cast<U8>(k);
        Buffer *msg = spEncCLMsg(SP_MSG_XUDT, ucb, &m);
        m = rest;
        if (msg == nullptr) {
            SError(19437, k);
            spDropMsg(&m);
            return;
        }
        MsgLen len = 0;
        SFndLenMsg(msg, &len);
        if (len > nSap->msgLen)
            SError(19438, len);
        spDelvUDatDown(ucb, 1, msg);
        spCb.sts.c[SP_STS_XUDATATX]++;
        ud->firstSeg = FALSE;
    }
    if (m != nullptr) {
        SError(19439, 0);
        spDropMsg(&m);
    }
}

void spLiHndlSegData(SpUdCb *ucb, Buffer *m)
{
    SpNSapCb *nSap = ucb->nSap;
    spui::SpUDatEvnt *ud = ucb->ud;
    if (nSap->nmbXUd == 0 || nSap->xUdCb == nullptr) {
        SError(nSap->xUdCb == nullptr && nSap->nmbXUd != 0 ? 19449 : 19455, 0);
        spDropMsg(&m);
        return;
    }
    SpXUdCb *match = nullptr, *free = nullptr;
    for (U16 i = 0; i < nSap->nmbXUd; i++) {
        SpXUdCb *x = nSap->xUdCb[i];
        if (x == nullptr) {
            SError(19450, i);
            spDropMsg(&m);
            return;
        }
        if (!x->used) {
            if (free == nullptr)
                free = x;
            continue;
        }
        if (sameKey(x, ud->ref, ud->cgAddrStr)) {
            match = x;
            break;
        }
    }
    if (match != nullptr && ud->firstSeg) { /* a new first segment ends the one in progress */
        release(match, 19451);
        spDropMsg(&m);
        return;
    }
    SpXUdCb *x = match;
    if (x == nullptr) {
        if (!ud->firstSeg || free == nullptr) {
            spDropMsg(&m);
            return;
        }
        x = free;
        x->used = TRUE;
        x->ref = ud->ref;
        x->segRemain = ud->segRemain;
        x->initNumSeg = ud->segRemain;
        x->segBuf = nullptr;
        x->cgAddrStr.pres = 0;
        x->cgAddrStr.len = 0;
        if (ud->cgAddrStr != nullptr && ud->cgAddrStr->pres && ud->cgAddrStr->len <= kMaxAddr) {
            x->cgAddrStr.pres = 1;
            x->cgAddrStr.len = ud->cgAddrStr->len;
            memcpy(x->cgAddrStr.val, ud->cgAddrStr->val, ud->cgAddrStr->len);
        }
    }
    if (ud->segRemain != x->segRemain) { /* lost or out of order: the first one goes back */
        if (SPutMsg(m) != ROK)
            SError(19441, 0);
        Buffer *first = x->segBuf;
        x->segBuf = nullptr;
        if (first != nullptr) {
            if (x->firstSegLen > nSap->msgLen)
                SError(19442, x->firstSegLen);
            Buffer *cut = nullptr;
            if (SSegMsg(first, x->firstSegLen, &cut) == ROK && cut != nullptr && SPutMsg(cut) != ROK)
                SError(19443, 0);
            ud->seg = TRUE;
            ud->firstSeg = TRUE;
            ud->segRemain = x->initNumSeg;
            spReturnMsg(ucb, 10, first);
        }
        release(x, 19443);
        return;
    }
    if (ud->firstSeg) {
        x->segBuf = m;
        MsgLen l = 0;
        if (SFndLenMsg(m, &l) != ROK)
            SError(19444, 0);
        x->firstSegLen = l;
        x->tmr.enb = 1;
        x->tmr.val = spGenU16(SP_GEN_DEFASMBTMR + 2);
        startTmr(x);
    } else {
        if (SCatMsg(x->segBuf, m, 2) != ROK) { /* more than one buffer holds */
            SError(19445, 0);
            SPutMsg(m);
            return;
        }
        if (SPutMsg(m) != ROK)
            SError(19446, 0);
    }
    if (ud->segRemain > 0) {
        x->segRemain--;
        return;
    }
    Buffer *all = x->segBuf;
    x->segBuf = nullptr;
    release(x, 19451);
    spCb.sts.c[SP_STS_MSGLOC]++;
    ud->seg = FALSE;
    SpSapCb *sap = ucb->sap;
    if (spui::SpUiSptUDatInd(&sap->pst, sap->suId, ucb->opc, ud, all) != ROK)
        SError(19447, 0);
}

bool spXUdReleaseAll(SpNSapCb *nSap)
{
    for (U16 i = 0; nSap->xUdCb != nullptr && i < nSap->nmbXUd; i++) {
        SpXUdCb *x = nSap->xUdCb[i];
        if (x == nullptr)
            continue;
        if (x->segBuf != nullptr && SPutMsg(x->segBuf) != ROK)
            return false;
        x->segBuf = nullptr;
        release(x, 19451);
    }
    return true;
}

void spXUdTmrEvnt(PTR cb, S16)
{
    SpXUdCb *x = reinterpret_cast<SpXUdCb *>(cb);
    spDebug(2, SP_ALARM_DEBUG, "ASMB_TIMER: Rcvd Segment dropped, last segment not received\n");
    release(x, 19451);
}
