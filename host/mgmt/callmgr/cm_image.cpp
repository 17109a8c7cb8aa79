// callmgr's images: every record through the board's codec, so both ends read one layout.
#include "cm_image.h"

#include <cstring>

namespace callmgr {

namespace {

// Converts callmgr's records to and from the request image. Each Put and Get has two paths: with
// host set the structure is copied byte for byte, otherwise the si codec or the small helpers here
// convert it. Both directions of one request must therefore use the same host value. A few parts
// bypass the codec and travel unconverted, and they are copied after it has run. Nothing here
// checks lengths, so the caller's buffer must have room for the whole record.
void Put16(uint8_t *p, uint16_t v, bool host)
{
    if (host)
        memcpy(p, &v, 2);
    else
        siImgSetU16(p, 0, v);
}

uint32_t Get32(const uint8_t *p, bool host)
{
    // Going through a local with memcpy lets p have any alignment.
    uint32_t v;
    if (!host)
        return siImgU32(p, 0);
    memcpy(&v, p, 4);
    return v;
}

// host order: the record as it lies in memory
template <typename T> void Raw(const T &c, uint8_t *rec) { memcpy(rec, &c, sizeof c); }
template <typename T> void Raw(const uint8_t *rec, T *c) { memcpy(c, rec, sizeof *c); }

constexpr unsigned kPstBufLen = 112 + 14; // the general record's sm.bufLen travels as it is
constexpr unsigned kRoutDst = 28, kRoutDstLen = 8;

// Clamps the count to 0..10, so -3 gives 0, 4 gives 4 and 200 gives 10. The loops that start from
// it can then never index outside dst.
unsigned RoutConverted(int16_t nmbDpc)
{
    return nmbDpc < 0 ? 0 : nmbDpc > 10 ? 10 : (unsigned)nmbDpc;
}

// the NSAP counters the board carries back as the request had them
const uint8_t kNsNotCopied[] = {33, 34, 35, 36, 70, 71, 72, 73, 74};

} // namespace

void PutHeader(uint8_t *img, const ImgHeader &h, bool host)
{
    // Clearing first leaves every header byte not set below at zero.
    memset(img, 0, SI_HDR_LEN);
    img[SI_HDR_MSGTYPE] = h.msgType;
    img[SI_HDR_ENT] = 20;
    img[SI_HDR_INST] = h.inst;
    Put16(img + SI_HDR_ELMNT, h.elmnt, host);
    Put16(img + SI_HDR_ELMNTINST1, h.inst1, host);
    Put16(img + SI_HDR_ELMNTINST2, h.inst2, host);
    Put16(img + SI_HDR_ELMNTINST3, h.inst3, host);
}

void PutGen(const SiGenCfg &c, uint8_t *rec, bool host)
{
    if (host)
        return Raw(c, rec);
    siPutGenCfg(&c, rec);
    memcpy(rec + kPstBufLen, &c.sm.bufLen, 2);
}

void GetGen(const uint8_t *rec, SiGenCfg *c, bool host)
{
    if (host)
        return Raw(rec, c);
    siGetGenCfg(rec, c);
    memcpy(&c->sm.bufLen, rec + kPstBufLen, 2);
}

void PutSap(const SiSAPCfg &c, uint8_t *rec, bool host)
{
    if (host)
        return Raw(c, rec);
    siPutSAPCfg(&c, rec);
}

void GetSap(const uint8_t *rec, SiSAPCfg *c, bool host)
{
    if (host)
        return Raw(rec, c);
    siGetSAPCfg(rec, c);
}

void PutNSap(const SiNSAPCfg &c, uint8_t *rec, bool host)
{
    if (host)
        return Raw(c, rec);
    siPutNSAPCfg(&c, rec);
}

void GetNSap(const uint8_t *rec, SiNSAPCfg *c, bool host)
{
    if (host)
        return Raw(rec, c);
    siGetNSAPCfg(rec, c);
}

void PutCir(const SiCirCfg &c, uint8_t *rec, bool host)
{
    if (host)
        return Raw(c, rec);
    siPutCirCfg(&c, rec);
}

void GetCir(const uint8_t *rec, SiCirCfg *c, bool host)
{
    if (host)
        return Raw(rec, c);
    siGetCirCfg(rec, c);
}

// Only the first nmbDpc destinations are the board's; the others travel as they lie.
void PutRout(const SiRoutCfg &c, uint8_t *rec, bool host)
{
    if (host)
        return Raw(c, rec);
    siPutRoutCfg(&c, rec);
    // With nmbDpc 3 the codec's entries 0 to 2 stay, and entries 3 to 9 are copied raw from rec +
    // 28 + 24 = rec + 52 onwards.
    for (unsigned i = RoutConverted(c.nmbDpc); i < 10; i++)
        memcpy(rec + kRoutDst + kRoutDstLen * i, &c.dst[i], kRoutDstLen);
}

void GetRout(const uint8_t *rec, SiRoutCfg *c, bool host)
{
    if (host)
        return Raw(rec, c);
    siGetRoutCfg(rec, c);
    // Uses the count just decoded into c, so siGetRoutCfg has to run before this loop.
    for (unsigned i = RoutConverted(c->nmbDpc); i < 10; i++)
        memcpy(&c->dst[i], rec + kRoutDst + kRoutDstLen * i, kRoutDstLen);
}

void PutCntrl(uint8_t *rec, uint8_t action, uint8_t subAction, uint32_t cirId, bool host)
{
    memset(rec, 0, 16);
    rec[8] = action;
    rec[9] = subAction;
    if (host)
        memcpy(rec + 12, &cirId, 4);
    else
        siImgSetU32(rec, 12, cirId);
}

void GetNSapStats(const uint8_t *rec, SiNSapStats *s, bool host)
{
    // The two 8-byte fields are copied unconverted in either byte order; only the counters go
    // through Get32.
    memcpy(&s->dt, rec, 8);
    memcpy(&s->dura, rec + 8, 8);
    for (unsigned i = 0; i < 75; i++) {
        bool copied = true;
        for (uint8_t n : kNsNotCopied)
            copied = copied && n != i;
        // A skipped counter keeps what the caller had in s->cnt, so a caller who wants zeros there
        // must clear the record first. Its slot still counts: counter 32 is read at offset 144 and
        // counter 37 at 164.
        if (copied)
            s->cnt[i] = Get32(rec + 16 + 4 * i, host);
    }
}

void GetCirStats(const uint8_t *rec, SiCirStats *s, bool host)
{
    memcpy(&s->dt, rec, 8);
    memcpy(&s->dura, rec + 8, 8);
    for (unsigned i = 0; i < 34; i++)
        s->cnt[i] = Get32(rec + 16 + 4 * i, host);
}

void GetCirStatus(const uint8_t *rec, SiCirStatus *s)
{
    // There is no host argument because the status is copied as it lies for both byte orders.
    memcpy(s, rec, sizeof *s);
}

} // namespace callmgr
