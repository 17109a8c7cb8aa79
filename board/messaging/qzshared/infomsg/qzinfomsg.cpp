// Information server messages: word by word through the platform's big-endian accessors.
#include "qzinfomsg.h"

#include <string.h>

#include "plat/be.h"

namespace {

// Turns the information request and answer into wire bytes and back. Each group of fields is
// gathered into a local word array in wire order, then moved in one call at its fixed offset, so
// struct layout and padding never reach the wire. The header helpers serve both the standalone
// request and the two headers that open the answer. Put and get list the same words in the same
// order, so a field added or moved on one side needs the same change on the other.
const uint32_t kId = 72, kUtil = 124, kBuckets = 136, kTime = 220, kStatus = 284;

void putHdr(uint8_t *m, const QZINFO_HDR &h)
{
    const uint32_t w[9] = {h.msgfunc,  h.msgtype,  h.msgkey,   h.errorcode, h.errorparam,
                           h.avail[0], h.avail[1], h.avail[2], h.avail[3]};
    be_put32s(m, w, 9);
}

void getHdr(const uint8_t *m, QZINFO_HDR *h)
{
    uint32_t w[9];
    be_get32s(m, w, 9);
    h->msgfunc = w[0];
    h->msgtype = w[1];
    h->msgkey = w[2];
    h->errorcode = w[3];
    h->errorparam = w[4];
    // Words 5 to 8 are the four reserved words, 16 bytes.
    memcpy(h->avail, w + 5, sizeof h->avail);
}

// Flattens the time group into wire order; w must hold 12 words. The calendar fields sit between
// bmsecEpoch and bmsecWraps, so msec is word 10, at byte 220 + 40 = 260.
void timeWords(const QZINFO_SYSTEM_INFO_RSP &r, uint32_t *w)
{
    const QZINFO_SYSTIME &s = r.time.sysTime;
    const uint32_t t[12] = {r.time.bootMsecs, r.time.epochSecs, r.time.bmsecEpoch, s.year, s.month,
                            s.day, s.hour, s.min, s.sec, s.zone, s.msec, r.time.bmsecWraps};
    memcpy(w, t, sizeof t);
}

}  // namespace

extern "C" {

uint32_t qzinfoPutHdr(uint8_t *m, const QZINFO_HDR *h)
{
    putHdr(m, *h);
    return QZINFO_HDR_SIZE;
}

uint32_t qzinfoGetHdr(const uint8_t *m, uint32_t len, QZINFO_HDR *out)
{
    // Checked before out is touched; a longer message passes and only its first 36 bytes are read.
    if (len < QZINFO_HDR_SIZE)
        return 0;
    getHdr(m, out);
    return QZINFO_HDR_SIZE;
}

uint32_t qzinfoPutSystemInfoRsp(uint8_t *m, const QZINFO_SYSTEM_INFO_RSP *r)
{
    // Clears the gaps no later put covers, such as 92 to 123 and 200 to 219; it must come first,
    // and m needs room for all 552 bytes.
    memset(m, 0, QZINFO_RSP_SIZE);
    putHdr(m, r->hdr);
    putHdr(m + QZINFO_HDR_SIZE, r->req);
    const uint32_t id[5] = {r->id.cpNum, r->id.boardType, r->id.serialNum, r->id.kernelVersion,
                            r->id.kernelRevision};
    be_put32s(m + kId, id, 5);
    const uint32_t util[3] = {r->util.idleCount, r->util.idlePeak, r->util.lastBucket};
    be_put32s(m + kUtil, util, 3);
    // The three counters end at 135; sixteen buckets fill 136 to 199.
    be_put32s(m + kBuckets, r->util.cpuBucket, 16);
    uint32_t t[12];
    timeWords(*r, t);
    be_put32s(m + kTime, t, 12);
    const uint32_t st[3] = {r->status.cpuTemp, r->status.boardTemp, r->status.fanState};
    be_put32s(m + kStatus, st, 3);
    return QZINFO_RSP_SIZE;
}

uint32_t qzinfoGetSystemInfoRsp(const uint8_t *m, uint32_t len, QZINFO_SYSTEM_INFO_RSP *out)
{
    if (len < QZINFO_RSP_SIZE)
        return 0;
    getHdr(m, &out->hdr);
    getHdr(m + QZINFO_HDR_SIZE, &out->req);
    uint32_t id[5];
    be_get32s(m + kId, id, 5);
    out->id.cpNum = id[0];
    out->id.boardType = id[1];
    out->id.serialNum = id[2];
    out->id.kernelVersion = id[3];
    out->id.kernelRevision = id[4];
    uint32_t util[3];
    be_get32s(m + kUtil, util, 3);
    out->util.idleCount = util[0];
    out->util.idlePeak = util[1];
    out->util.lastBucket = util[2];
    be_get32s(m + kBuckets, out->util.cpuBucket, 16);
    uint32_t t[12];
    // Indices mirror timeWords.
    be_get32s(m + kTime, t, 12);
    out->time.bootMsecs = t[0];
    out->time.epochSecs = t[1];
    out->time.bmsecEpoch = t[2];
    QZINFO_SYSTIME &s = out->time.sysTime;
    s.year = t[3], s.month = t[4], s.day = t[5], s.hour = t[6];
    s.min = t[7], s.sec = t[8], s.zone = t[9], s.msec = t[10];
    out->time.bmsecWraps = t[11];
    uint32_t st[3];
    be_get32s(m + kStatus, st, 3);
    out->status.cpuTemp = st[0];
    out->status.boardTemp = st[1];
    out->status.fanState = st[2];
    return QZINFO_RSP_SIZE;
}

}  // extern "C"
