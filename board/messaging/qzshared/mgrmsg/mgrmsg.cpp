// Board manager messages: field by field through the platform's big-endian accessors.
#include "mgrmsg.h"

#include <string.h>

#include "plat/be.h"

namespace {

// The body starts after the header; reserved bytes of the fixed part are cleared.
inline uint8_t *body(uint8_t *m, uint32_t size)
{
    // size counts the header too, so 16 clears bytes 8 to 15, and it must not be below
    // MGR_HDR_SIZE or the subtraction wraps. The header bytes are left alone, so mgrPutHdr may run
    // before or after a body put.
    memset(m + MGR_HDR_SIZE, 0, size - MGR_HDR_SIZE);
    return m;
}

}  // namespace

extern "C" {

// Writes all eight bytes, so no clearing is needed. The body encoders do not call this; a complete
// message takes both calls.
uint32_t mgrPutHdr(uint8_t *m, const MGR_CMDHDR *h)
{
    m[0] = h->version;
    m[1] = h->subver;
    m[2] = h->category;
    m[3] = h->command;
    m[4] = h->dir;
    m[5] = h->boardType;
    be_put16(m + 6, h->avail);
    return MGR_HDR_SIZE;
}

// Takes any version, category and direction as sent; judging them is up to the caller, who then
// picks the body decoder.
uint32_t mgrGetHdr(const uint8_t *m, uint32_t len, MGR_CMDHDR *out)
{
    if (len < MGR_HDR_SIZE)
        return 0;
    out->version = m[0];
    out->subver = m[1];
    out->category = m[2];
    out->command = m[3];
    out->dir = m[4];
    out->boardType = m[5];
    out->avail = be_get16(m + 6);
    return MGR_HDR_SIZE;
}

void mgrHeader(MGR_CMDHDR *h, uint8_t category, uint8_t command, uint8_t dir)
{
    // Zeroes boardType and avail, so a caller that needs them sets them after this call, not
    // before.
    memset(h, 0, sizeof *h);
    h->version = MGR_VERSION;
    h->subver = MGR_SUBVER;
    h->category = category;
    h->command = command;
    h->dir = dir;
}

// Offset at 8, length at 12; bytes 14 and 15 are reserved and stay 0 from the clearing.
uint32_t mgrPutDataReq(uint8_t *m, const MGR_DATA_REQ *r)
{
    body(m, MGR_DATA_REQ_SIZE);
    be_put32(m + 8, r->offset);
    be_put16(m + 12, r->len);
    return MGR_DATA_REQ_SIZE;
}

// Checks only that the fixed part is there; whether offset and len fit the flash or EEPROM is left
// to the caller.
uint32_t mgrGetDataReq(const uint8_t *m, uint32_t len, MGR_DATA_REQ *out)
{
    if (len < MGR_DATA_REQ_SIZE)
        return 0;
    out->offset = be_get32(m + 8);
    out->len = be_get16(m + 12);
    return MGR_DATA_REQ_SIZE;
}

uint32_t mgrPutWriteReq(uint8_t *m, const MGR_WRITE_REQ *r)
{
    // A write request has the same fixed part as a read request, so both share one encoder. This
    // holds as long as MGR_WRITE_REQ_SIZE equals MGR_DATA_REQ_SIZE; the data at MGR_WRITE_DATA is
    // the caller's to copy.
    MGR_DATA_REQ d = {r->offset, r->len};
    return mgrPutDataReq(m, &d);
}

uint32_t mgrGetWriteReq(const uint8_t *m, uint32_t len, MGR_WRITE_REQ *out)
{
    MGR_DATA_REQ d;
    // Decoding into a local first keeps *out unchanged when the message is too short.
    if (mgrGetDataReq(m, len, &d) == 0)
        return 0;
    // The announced data length is passed on unchecked: the caller must compare it with the bytes
    // behind MGR_WRITE_DATA.
    out->offset = d.offset;
    out->len = d.len;
    return MGR_WRITE_REQ_SIZE;
}

uint32_t mgrPutStdReply(uint8_t *m, const MGR_STD_REPLY *r)
{
    body(m, MGR_STD_REPLY_SIZE);
    // The cast keeps the bit pattern of a negative code. Bytes 10 and 11 stay 0 and put result at
    // 12, on a four-byte boundary.
    be_put16(m + 8, (uint16_t)r->ccode);
    be_put32(m + 12, r->result);
    return MGR_STD_REPLY_SIZE;
}

uint32_t mgrGetStdReply(const uint8_t *m, uint32_t len, MGR_STD_REPLY *out)
{
    if (len < MGR_STD_REPLY_SIZE)
        return 0;
    // Codes whose low half is 0x8000 or more come back negative; result still carries the full 32
    // bits.
    out->ccode = (int16_t)be_get16(m + 8);
    out->result = be_get32(m + 12);
    return MGR_STD_REPLY_SIZE;
}

uint32_t mgrPutIdrecReq(uint8_t *m, const MGR_IDREC_REQ *r)
{
    body(m, MGR_IDREC_REQ_SIZE);
    be_put32(m + 8, r->imagetype);
    return MGR_IDREC_REQ_SIZE;
}

uint32_t mgrGetIdrecReq(const uint8_t *m, uint32_t len, MGR_IDREC_REQ *out)
{
    if (len < MGR_IDREC_REQ_SIZE)
        return 0;
    out->imagetype = be_get32(m + 8);
    return MGR_IDREC_REQ_SIZE;
}

// Needs no clearing, because the fields fill bytes 8 to 273 without a gap: 4 + 4 + 2 + 256 = 266,
// and with the header 274.
uint32_t mgrPutInitUpdate(uint8_t *m, const MGR_INIT_UPDATE *r)
{
    be_put32(m + 8, r->imagetype);
    be_put32(m + 12, r->imagesize);
    be_put16(m + 16, r->startseqno);
    memcpy(m + MGR_INIT_UPDATE_IDREC, r->idrec, MGR_IDREC_SIZE);
    return MGR_INIT_UPDATE_SIZE;
}

uint32_t mgrGetInitUpdate(const uint8_t *m, uint32_t len, MGR_INIT_UPDATE *out)
{
    if (len < MGR_INIT_UPDATE_SIZE)
        return 0;
    out->imagetype = be_get32(m + 8);
    out->imagesize = be_get32(m + 12);
    out->startseqno = be_get16(m + 16);
    // The record is copied as raw bytes, without any byte swapping; its numbers keep the order
    // they have inside the record.
    memcpy(out->idrec, m + MGR_INIT_UPDATE_IDREC, MGR_IDREC_SIZE);
    return MGR_INIT_UPDATE_SIZE;
}

// The fields cover 8 to 21 completely, so nothing is cleared. The data behind them is not copied
// here, which lets the caller put it straight at MGR_UPDATE_DATA.
uint32_t mgrPutUpdate(uint8_t *m, const MGR_UPDATE *r)
{
    be_put32(m + 8, r->imagetype);
    be_put32(m + 12, r->offset);
    be_put32(m + 16, r->len);
    be_put16(m + 20, r->seqno);
    return MGR_UPDATE_SIZE;
}

uint32_t mgrGetUpdate(const uint8_t *m, uint32_t len, MGR_UPDATE *out)
{
    if (len < MGR_UPDATE_SIZE)
        return 0;
    out->imagetype = be_get32(m + 8);
    out->offset = be_get32(m + 12);
    // A full 32-bit value from the sender. Compare it with the message length less MGR_UPDATE_SIZE
    // before reading that many bytes.
    out->len = be_get32(m + 16);
    out->seqno = be_get16(m + 20);
    return MGR_UPDATE_SIZE;
}

// 4 + 2 + 2 bytes fill the body up to 16, so there is no reserved byte to clear.
uint32_t mgrPutUpdateDone(uint8_t *m, const MGR_UPDATE_DONE *r)
{
    be_put32(m + 8, r->imagetype);
    be_put16(m + 12, r->imagechksum);
    be_put16(m + 14, r->seqno);
    return MGR_UPDATE_DONE_SIZE;
}

uint32_t mgrGetUpdateDone(const uint8_t *m, uint32_t len, MGR_UPDATE_DONE *out)
{
    if (len < MGR_UPDATE_DONE_SIZE)
        return 0;
    out->imagetype = be_get32(m + 8);
    out->imagechksum = be_get16(m + 12);
    out->seqno = be_get16(m + 14);
    return MGR_UPDATE_DONE_SIZE;
}

// Serves the request and its answer alike; in an answer the caller adds len bytes at
// MGR_READ_IMAGE_DATA.
uint32_t mgrPutReadImage(uint8_t *m, const MGR_READ_IMAGE *r)
{
    be_put32(m + 8, r->imagetype);
    be_put32(m + 12, r->offset);
    be_put32(m + 16, r->len);
    return MGR_READ_IMAGE_SIZE;
}

uint32_t mgrGetReadImage(const uint8_t *m, uint32_t len, MGR_READ_IMAGE *out)
{
    if (len < MGR_READ_IMAGE_SIZE)
        return 0;
    out->imagetype = be_get32(m + 8);
    out->offset = be_get32(m + 12);
    out->len = be_get32(m + 16);
    return MGR_READ_IMAGE_SIZE;
}

uint32_t mgrPutLedToggle(uint8_t *m, const MGR_LED_TOGGLE *r)
{
    // Only 8 to 15 carry values; this sets the reserved bytes 16 to 23 to 0.
    body(m, MGR_LED_TOGGLE_SIZE);
    be_put32(m + 8, r->holdtime);
    be_put32(m + 12, r->passes);
    return MGR_LED_TOGGLE_SIZE;
}

uint32_t mgrGetLedToggle(const uint8_t *m, uint32_t len, MGR_LED_TOGGLE *out)
{
    // The reserved tail counts as well: a message of 16 bytes holds both values but is still
    // refused.
    if (len < MGR_LED_TOGGLE_SIZE)
        return 0;
    out->holdtime = be_get32(m + 8);
    out->passes = be_get32(m + 12);
    return MGR_LED_TOGGLE_SIZE;
}

uint32_t mgrPutTestReq(uint8_t *m, const MGR_TEST_REQ *r)
{
    // One byte of the body is used; the other 31 go out as 0.
    body(m, MGR_TEST_REQ_SIZE);
    m[8] = r->testcmd;
    return MGR_TEST_REQ_SIZE;
}

uint32_t mgrGetTestReq(const uint8_t *m, uint32_t len, MGR_TEST_REQ *out)
{
    if (len < MGR_TEST_REQ_SIZE)
        return 0;
    out->testcmd = m[8];
    return MGR_TEST_REQ_SIZE;
}

// start is the sum so far, 0 for the first chunk. Each chunk but the last must have an even
// length: an odd byte is added as a low byte, so 0x01 0x00 0x7F gives 0x0100 + 0x7F = 0x017F, and
// a following chunk would not be paired with it. Length 0 returns start and reads nothing.
uint16_t mgrChkSum(uint16_t start, const uint8_t *buf, uint32_t length)
{
    uint32_t sum = start;
    uint32_t i = 0;
    // Written as i + 1 < length because length - 1 would wrap for an empty buffer.
    for (; i + 1 < length; i += 2) {
        sum += be_get16(buf + i);
        // Folding after each word keeps sum within 16 bits, so it cannot overflow however long the
        // buffer is: 0xFFFF + 2 = 0x10001 becomes 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    if (i < length)
        sum += buf[i];
    // The odd byte was added after the last fold and may have carried again, as 0xFFFF + 0x7F
    // does.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint16_t)sum;
}

}  // extern "C"
