/* Call duration and accounting records, message traces to the layer manager, raw message
 * indications, and the counters of the network SAPs, which the one sender and the receive path
 * keep by message type so that they equal the messages on the link. */
#include "si_sup.h"

#include <stdio.h>
#include <string.h>

namespace {

// Octet offsets into the layer manager's image. Each address takes 24 octets, a length octet,
// three left zero, then the signals, which is why kAcntSrc is kAcntDst + 24. siAcntText reads by
// the same offsets, so writer and reader must change together.
constexpr U32 kAcntDt = 20, kAcntDura = 28, kAcntDst = 32, kAcntSrc = 56;
constexpr U32 kTrcDt = 20, kTrcEvnt = 28, kTrcSap = 30, kTrcDpc = 32, kTrcLen = 36,
              kTrcParm = 40, kTrcMax = 280;
constexpr U32 kTrcMsgs = 0x100;

void putNow(U8 *img, U32 off)
{
    DateTime dt;
    memset(&dt, 0, sizeof dt);
    SGetDateTime(&dt);
    const U8 d[8] = {dt.month, dt.day, dt.year, dt.hour, dt.min, dt.sec, dt.tenths, dt.fill};
    memcpy(img + off, d, sizeof d);
}

void putAddrs(U8 *img, U32 off, const SiAddrs &a)
{
    img[off] = a.length;
    memcpy(img + off + 4, a.strg, sizeof a.strg);
}

/* transmitted and received counter of each message type (255: none) */
struct MsgCnt {
    U8 type, tx, rx;
};
// siMsgCount searches this by message type, so the rows may stand in any order but a type must
// appear once. The numbers are indexes into the SAP's cnt array; type 0x38 has a received counter
// alone.
const MsgCnt kCnt[] = {
    {0x06, 0, 37},  {0x09, 1, 38},  {0x2C, 2, 39},  {0x05, 3, 40},  {0x11, 4, 41},
    {0x24, 5, 42},  {0x2F, 6, 43},  {0x1C, 7, 44},  {0x1E, 8, 45},  {0x1D, 9, 46},
    {0x0D, 10, 47}, {0x0E, 11, 48}, {0x08, 12, 49}, {0x07, 13, 50}, {0x0C, 14, 52},
    {0x30, 15, 51}, {0x10, 16, 53}, {0x33, 17, 54}, {0x20, 18, 55}, {0x21, 19, 56},
    {0x01, 20, 57}, {0x04, 21, 59}, {0x03, 22, 58}, {0x28, 23, 60}, {0x02, 24, 61},
    {0x2D, 25, 62}, {0x2E, 26, 63}, {0xEA, 27, 64}, {0xE9, 28, 65}, {0xED, 29, 66},
    {0x32, 30, 67}, {0x36, 31, 68}, {0x37, 32, 69}, {0x31, 33, 70}, {0x38, 255, 71},
    {0x40, 34, 72}, {0x42, 35, 73}, {0x41, 36, 74},
};

U8 trcImg[SI_MNGMT_LEN];

} // namespace

// Converts in place: calDura holds the start tick on entry and four octets on return. It must
// therefore run once per call, as a second run would take the octets for a tick.
void siCalDur(SiCon *con)
{
    Ticks now = 0;
    SGetSysTime(&now);
    // A reading below the start means the tick counter has begun again, so its span is added
    // before subtracting.
    U32 d = now >= con->calDura ? now - con->calDura : now + 0x7FFFFFFFu - con->calDura;
    U32 secs = d / 10; /* tenths dropped */
    // For example, 937845 ticks give 93784 seconds, stored as 1 day, 2 hours, 3 minutes, 4
    // seconds.
    const U8 o[4] = {static_cast<U8>(secs / 86400), static_cast<U8>(secs / 3600 % 24),
                     static_cast<U8>(secs / 60 % 60), static_cast<U8>(secs % 60)};
    memcpy(&con->calDura, o, sizeof o);
}

namespace {
void keep(SiAddrs &to, const SiTknStr &from)
{
    // The length is cut to what strg holds, so the copy below stays inside the record however long
    // the received token is.
    U8 n = from.len <= sizeof to.strg ? from.len : sizeof to.strg;
    memset(&to, 0, sizeof to);
    to.length = n;
    memcpy(to.strg, from.val, n);
}
} // namespace

void siKeepBillAddrs(SiCon *con, const SiInitAddress &iam, const SiCb *usap)
{
    if (!con->charge)
        return;
    keep(con->dstAdr, iam.cdPtyNum.addrSig);
    if (iam.cgPtyNum.eh.pres && iam.cgPtyNum.addrSig.pres) {
        // With neither a calling number nor a SAP identity, srcAdr keeps what it held before.
        keep(con->srcAdr, iam.cgPtyNum.addrSig);
    } else if (usap != nullptr && usap->sapCfg.sid.length != 0) {
        memset(&con->srcAdr, 0, sizeof con->srcAdr);
        con->srcAdr = usap->sapCfg.sid;
    }
}

void siGenBill(SiCon *con)
{
    if (!siInit.acnt)
        return;
    U8 img[SI_MNGMT_LEN];
    memset(img, 0, sizeof img);
    img[SI_HDR_ENT] = siInit.ent;
    img[SI_HDR_INST] = siInit.inst;
    putNow(img, kAcntDt);
    // Must come before the copy of calDura, which until then is still the start tick.
    siCalDur(con);
    memcpy(img + kAcntDura, &con->calDura, 4);
    putAddrs(img, kAcntDst, con->dstAdr);
    putAddrs(img, kAcntSrc, con->srcAdr);
    SiMiLsiAcntInd(&siInit.lmPst, img);
}

namespace {
/* address octets as text: ASCII digits as they are, packed digits low half first */
void addrText(const U8 *a, char *out)
{
    static const char kHex[] = "0123456789ABCDEF";
    // At most 20 octets of two characters each give 40, plus the closing zero: the 41 characters
    // siAcntText provides. A packed octet 0x21 comes out as "12".
    U8 n = a[0] < 20 ? a[0] : 20;
    char *o = out;
    for (U8 i = 0; i < n; i++) {
        U8 v = a[4 + i];
        if (v >= '0' && v <= '9') {
            *o++ = static_cast<char>(v);
        } else {
            *o++ = kHex[v & 0x0F];
            *o++ = kHex[v >> 4];
        }
    }
    *o = 0;
}
} // namespace

void siAcntText(const U8 *img, char *buf, U32 len)
{
    char dst[41], src[41];
    addrText(img + kAcntDst, dst);
    addrText(img + kAcntSrc, src);
    const U8 *d = img + kAcntDura;
    char line[160];
    sprintf(line, "PtMiLsiAcntInd() called: duration %ud %02u:%02u:%02u called %s calling %s", d[0],
            d[1], d[2], d[3], dst, src);
    // strncpy adds no zero when the text is cut, so the last octet is set by hand. len must be at
    // least 1, because len - 1 is unsigned.
    strncpy(buf, line, len - 1);
    buf[len - 1] = 0;
}

void siTrcBuf(Dpc, Dpc dpc, U8 evnt, U8 sapType, Buffer *mBuf)
{
    MsgLen len = 0;
    if (SFndLenMsg(mBuf, &len) != ROK) {
        SLogError(4, 511, 0, "siTrcBuf() Failed, SFndLenMsg failed");
        return;
    }
    memset(trcImg, 0, sizeof trcImg);
    trcImg[SI_HDR_MSGTYPE] = 6;
    trcImg[SI_HDR_ENT] = siInit.ent;
    trcImg[SI_HDR_INST] = siInit.inst;
    putNow(trcImg, kTrcDt);
    siImgSetU16(trcImg, kTrcEvnt, evnt);
    trcImg[kTrcSap] = sapType;
    siImgSetU32(trcImg, kTrcDpc, dpc);
    U32 n = len > 0 ? static_cast<U32>(len) : 0;
    // A longer message is cut to its first 280 octets, and the length field then gives the octets
    // copied, not the message's own length.
    if (n > kTrcMax)
        n = kTrcMax;
    siImgSetU16(trcImg, kTrcLen, static_cast<U16>(n));
    for (U32 i = 0; i < n; i++)
        SExamMsg(&trcImg[kTrcParm + i], mBuf, static_cast<MsgLen>(i));
    SiMiLsiTrcInd(&siInit.lmPst, trcImg);
}

void siMsgTrace(const SiCb *n, Buffer *mBuf, Dpc opc, Dpc dpc, U8 evnt)
{
    if (n != nullptr && mBuf != nullptr && (siCp.genCfg.traceFlags & kTrcMsgs))
        siTrcBuf(opc, dpc, evnt, static_cast<U8>(n->cbCfg.sapType), mBuf);
}

void siMsgCount(SiCb *n, Buffer *mBuf, bool rx)
{
    if (n == nullptr || mBuf == nullptr || n->sts == nullptr)
        return;
    Data type = 0;
    // On transmission the type follows the circuit code, 2 octets for ISUP and 4 for BICC; on
    // receipt it is read from the first octet.
    MsgLen at = rx ? 0 : (siIsBicc(n->cbCfg.swtch) ? 4 : 2);
    if (SExamMsg(&type, mBuf, at) != ROK)
        return;
    for (const MsgCnt &c : kCnt)
        if (c.type == type) {
            U8 idx = rx ? c.rx : c.tx;
            if (idx != 255)
                n->sts->cnt[idx]++;
            return;
        }
}

namespace {
SiAllPdus rawPdu; /* large: kept off the task's stack */
} // namespace

void siRawMsgInd(SiCb *n, SiCirCb *cir, const MfMsgCtl *c, Buffer *mBuf)
{
    // The circuit's switch type picks the user SAP when there is a circuit, else that of the
    // network SAP, so n may be null only if cir is given.
    SiCb *u = siGetCbPtr(cir != nullptr ? cir->swtch : n->cbCfg.swtch);
    if (u == nullptr)
        return;
    MsgLen len = 0;
    if (SFndLenMsg(mBuf, &len) != ROK)
        return;
    memset(&rawPdu, 0, sizeof rawPdu);
    SiRawPdu &r = rawPdu.m.rawPdu;
    // Octets from octIdx to the end are passed on: length 20 and index 5 give 15. An index at or
    // past the end gives none instead of wrapping below zero.
    U32 from = c->octIdx, n8 = static_cast<U32>(len) > from ? static_cast<U32>(len) - from : 0;
    if (n8 > SI_RAWPDU_LEN)
        n8 = SI_RAWPDU_LEN;
    for (U32 i = 0; i < n8; i++)
        if (SExamMsg(&r.data[i], mBuf, static_cast<MsgLen>(from + i)) != ROK)
            return;
    r.length = static_cast<U16>(n8);
    const SiCon *con = cir != nullptr ? cir->siCon : nullptr;
    SiUiSitRawInd(&u->pst, u->suId, con != nullptr ? con->suInstId : 0,
                  con != nullptr ? con->key.spInstId : 0, cir != nullptr ? cir->cfg.cirId : 0,
                  &rawPdu);
}
