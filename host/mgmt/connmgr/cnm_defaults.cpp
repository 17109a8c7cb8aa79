// connmgr's default fillers and BCD converters: no board involved.
#include <string.h>

#include "mgmt/connmgr.h"

namespace {

// Fills SCCP configuration records with defaults and converts digit strings to and from BCD. A
// filler checks its pointers, clears the whole record and then sets the nonzero fields, so it must
// run before the caller's own changes. The four public converters wrap ToBcd and ToAscii, and
// their mask flag decides whether the any-digit nibble is accepted. Nothing is kept between calls,
// and success is 0.
SccpTmrCfg On(uint16_t v) { return {1, v}; }

uint32_t ToBcd(const char *text, uint8_t *out, uint32_t outLen, uint32_t *count, bool mask)
{
    if (text == nullptr || out == nullptr)
        return SCCP_NULLPTR;
    size_t n = strlen(text);
    // Cleared ahead of the remaining checks, so a length or digit error leaves 0 here; the null
    // pointer error above leaves it unchanged.
    if (count != nullptr)
        *count = 0;
    // Two digits share a byte and an odd count is rounded up, so 7 digits need 4 bytes.
    if (n > 64 || (n + 1) / 2 > outLen)
        return SCCP_BUFLEN;
    // The loop ORs nibbles in, so the bytes must start at zero. This also leaves the unused high
    // nibble of an odd count at 0.
    memset(out, 0, (n + 1) / 2);
    for (size_t k = 0; k < n; k++) {
        char c = text[k];
        uint8_t v;
        if (c >= '0' && c <= '9')
            v = static_cast<uint8_t>(c - '0');
        else if (mask && (c == 'X' || c == 'x' || c == 'F' || c == 'f'))
            v = 0x0F; // any digit
        else
            return SCCP_BADDIGIT;
        // The first digit of a pair goes in the low nibble: "123" becomes 0x21 0x03.
        out[k / 2] |= static_cast<uint8_t>(k & 1 ? v << 4 : v);
    }
    if (count != nullptr)
        *count = static_cast<uint32_t>(n);
    return 0;
}

uint32_t ToAscii(const uint8_t *bcd, uint32_t count, char *out, uint32_t outLen, bool mask)
{
    if (bcd == nullptr || out == nullptr)
        return SCCP_NULLPTR;
    // The limit of 64 is tested first, so count + 1 cannot wrap. The extra byte is for the
    // terminator, so 64 digits need 65.
    if (count > 64 || count + 1 > outLen)
        return SCCP_BUFLEN;
    for (uint32_t k = 0; k < count; k++) {
        // Reverses ToBcd: 0x21 0x03 with count 3 gives "123". The count has to come from the
        // caller, because the filler nibble of an odd number reads like a digit 0.
        uint8_t v = k & 1 ? bcd[k / 2] >> 4 : bcd[k / 2] & 0x0F;
        if (v <= 9)
            out[k] = static_cast<char>('0' + v);
        else if (mask && v == 0x0F)
            out[k] = 'X';
        else
            return SCCP_BADDIGIT;
    }
    // Reached only on success; after SCCP_BADDIGIT no terminator is written, so out must not be
    // used as a string.
    out[count] = 0;
    return 0;
}

} // namespace

extern "C" {

uint32_t SccpInitGenCfg(SccpGenCfg *c)
{
    if (c == nullptr)
        return SCCP_NULLPTR;
    memset(c, 0, sizeof *c);
    c->maxSaps = 2, c->maxNSaps = 2;
    c->maxScli = 8, c->maxAddrs = 16, c->maxRtes = 16;
    c->maxAdjDpc = 4, c->maxMsgDrn = 16, c->maxXUDTs = 4, c->maxXUDTref = 4;
    c->status = 1;
    c->scliTimeRes = c->rteTimeRes = c->sapTimeRes = c->nsapTimeRes = c->xrefTimeRes =
        c->asmbTimeRes = 10; // tenths: one-second ticks
    // Keeps the value 30 but has 0 in the first member, where On puts 1.
    c->scliTimer = {0, 30};
    c->sstTimer = On(2), c->nsapTimer = On(30), c->srtTimer = On(2);
    c->ignoreTimer = On(3), c->coordTimer = On(5), c->defAsmbTmr = On(5);
    c->maxConn = 16, c->conTimeRes = 10, c->frzTimeRes = 10;
    c->freezeTimer = On(1), c->connTimer = On(30), c->txInactTimer = On(60);
    c->rxInactTimer = On(180), c->relTimer = On(10), c->repRelTimer = On(10);
    c->intvalTimer = On(60), c->resetTimer = On(20);
    c->alarmLevel = 1;
    c->memThresh1 = 3, c->memThresh2 = 2, c->memThresh3 = 1;
    return 0;
}

uint32_t SccpInitUSapCfg(SccpUSapCfg *c, uint16_t swType)
{
    if (c == nullptr)
        return SCCP_NULLPTR;
    memset(c, 0, sizeof *c);
    c->swType = swType;
    c->hopCnt = 15;
    c->qThresh1 = 100, c->qThresh2 = 200, c->qThresh3 = 300;
    return 0;
}

uint32_t SccpInitNSapCfg(SccpNSapCfg *c, uint16_t nsap, uint32_t dpc, uint16_t swType)
{
    if (c == nullptr)
        return SCCP_NULLPTR;
    memset(c, 0, sizeof *c);
    c->swType = swType;
    c->dpc = dpc;
    // The comparison itself is the value: 1 for swType 2, otherwise 0. niInd below is set the same
    // way.
    c->dpcLen = swType == 2; // ANSI: 24-bit point codes
    c->maxMsgLen = 272;
    c->txQThr = 40;
    c->hopCnt = 15;
    c->ssf = 2;
    c->niInd = swType == 2;
    c->spId = static_cast<int16_t>(nsap); // MTP3's SAP of the same number
    return 0;
}

uint32_t SccpInitAddrCfg(SccpAddrMapCfg *c, const uint8_t *bcd, uint8_t octets)
{
    // A null bcd is allowed when octets is 0; the record then has a zero length and the memcpy is
    // skipped.
    if (c == nullptr || (bcd == nullptr && octets != 0))
        return SCCP_NULLPTR;
    // Tested before the memset, so a length that is too large leaves the caller's record as it
    // was.
    if (octets > SCCP_MGMT_BCD)
        return SCCP_BUFLEN;
    memset(c, 0, sizeof *c);
    c->gtI.length = octets;
    if (octets != 0)
        memcpy(c->gtI.bcd, bcd, octets);
    c->addr.pres = 1;
    c->addr.swType = 2;
    c->addr.rtgInd = 1;
    c->addr.niInd = 1;
    return 0;
}

uint32_t SccpInitRteCfg(SccpRouteCfg *c, uint32_t dpc)
{
    if (c == nullptr)
        return SCCP_NULLPTR;
    memset(c, 0, sizeof *c);
    c->swType = 2;
    c->dpc = dpc;
    c->ssf = 2;
    // The reference matters: a copy would leave the entries in the record at 0.
    for (SccpRteOpc &o : c->altOpc)
        o.status = 0x01; // available until MTP3 says otherwise
    return 0;
}

uint32_t SccpAsciiNumToBcd(const char *digits, uint8_t *out, uint32_t outLen, uint32_t *count)
{
    // Without the mask flag, X and F are refused with SCCP_BADDIGIT like any other character that
    // is not a digit.
    return ToBcd(digits, out, outLen, count, false);
}

uint32_t SccpAsciiMaskToBcd(const char *mask, uint8_t *out, uint32_t outLen, uint32_t *count)
{
    return ToBcd(mask, out, outLen, count, true);
}

uint32_t SccpBcdNumToAscii(const uint8_t *bcd, uint32_t count, char *out, uint32_t outLen)
{
    return ToAscii(bcd, count, out, outLen, false);
}

uint32_t SccpBcdMaskToAscii(const uint8_t *bcd, uint32_t count, char *out, uint32_t outLen)
{
    return ToAscii(bcd, count, out, outLen, true);
}

} // extern "C"
