// Loader messages and the identity record's numbers: field by field through the platform's
// big-endian accessors.
#include "qzloadmsg.h"

#include <string.h>

#include "plat/be.h"

extern "C" {

// Moves loader messages and the identity record's image numbers between structs and big-endian
// bytes. The header and the record behind it are written by separate calls into one buffer, and
// record offsets count from the start of the message, so m is the message start in each load call.
// Returned lengths count from there too, header included, even where only the record was written.
// Gets test the length first and decode only their own fixed part.
uint32_t loadPutHdr(uint8_t *m, const LOAD_HDR *h)
{
    m[LOAD_HDR_MSG_TYPE] = h->msg_type;
    m[LOAD_HDR_DATA_TYPE] = h->data_type;
    be_put16(m + LOAD_HDR_AVAIL, h->avail);
    be_put32(m + LOAD_HDR_DATA_SIZE, h->data_size);
    return LOAD_HDR_SIZE;
}

uint32_t loadGetHdr(const uint8_t *m, uint32_t len, LOAD_HDR *out)
{
    if (len < LOAD_HDR_SIZE)
        return 0;
    out->msg_type = m[LOAD_HDR_MSG_TYPE];
    out->data_type = m[LOAD_HDR_DATA_TYPE];
    out->avail = be_get16(m + LOAD_HDR_AVAIL);
    out->data_size = be_get32(m + LOAD_HDR_DATA_SIZE);
    return LOAD_HDR_SIZE;
}

uint32_t loadPutInfo(uint8_t *m, const LOAD_DATA_INFO *info)
{
    // Starts after the header, so a header already put stays intact; the zeros also supply the
    // padding and the NULs behind both strings.
    memset(m + LOAD_HDR_SIZE, 0, LOAD_DATA_INFO_SIZE);
    be_put32(m + LOAD_INFO_PRIORITY, info->priority);
    be_put32(m + LOAD_INFO_STACK_SIZE, info->stackSize);
    be_put32(m + LOAD_INFO_EXE_OPTS, info->exeOpts);
    // At most 9 characters go out: a 10-character ABCDEFGHIJ is sent as ABCDEFGHI, and byte 33
    // stays 0.
    memcpy(m + LOAD_INFO_NAME, info->name, strnlen(info->name, LOAD_NAME_LEN - 1));
    memcpy(m + LOAD_INFO_CMD_LINE, info->cmd_line, strnlen(info->cmd_line, LOAD_CMDLINE_LEN - 1));
    be_put32(m + LOAD_INFO_ELF_SIZE, info->elfSize);
    return LOAD_INFO_MSG_LEN;
}

uint32_t loadGetInfo(const uint8_t *m, uint32_t len, LOAD_DATA_INFO *out)
{
    if (len < LOAD_INFO_MSG_LEN)
        return 0;
    // Zeroing supplies the terminators for the two copies below.
    memset(out, 0, sizeof *out);
    out->priority = be_get32(m + LOAD_INFO_PRIORITY);
    out->stackSize = be_get32(m + LOAD_INFO_STACK_SIZE);
    out->exeOpts = be_get32(m + LOAD_INFO_EXE_OPTS);
    // All 10 wire bytes are taken, since name has an eleventh for the NUL; cmd_line has no spare
    // byte, so its 256th wire byte is dropped.
    memcpy(out->name, m + LOAD_INFO_NAME, LOAD_NAME_LEN);
    memcpy(out->cmd_line, m + LOAD_INFO_CMD_LINE, LOAD_CMDLINE_LEN - 1);
    out->elfSize = be_get32(m + LOAD_INFO_ELF_SIZE);
    return LOAD_INFO_MSG_LEN;
}

uint32_t loadPutDataHdr(uint8_t *m, const LOAD_DATA_HDR *d)
{
    be_put32(m + LOAD_DATA_HANDLE, d->dlmHandle);
    be_put32(m + LOAD_DATA_BUFF_SIZE, d->elfBuffSize);
    // 16 is also where the image bytes start; the caller places them there.
    return LOAD_DATA_BUFFER;
}

uint32_t loadGetDataHdr(const uint8_t *m, uint32_t len, LOAD_DATA_HDR *out)
{
    if (len < LOAD_DATA_BUFFER)
        return 0;
    out->dlmHandle = be_get32(m + LOAD_DATA_HANDLE);
    // Handed over as received, not compared with len or LOAD_BLOCK_MAX.
    out->elfBuffSize = be_get32(m + LOAD_DATA_BUFF_SIZE);
    return LOAD_DATA_BUFFER;
}

uint32_t loadPutStdReply(uint8_t *m, const LOAD_STD_REPLY *r)
{
    be_put32(m + LOAD_REPLY_CCODE, r->ccode);
    be_put32(m + LOAD_REPLY_HANDLE, r->dlmHandle);
    m[LOAD_REPLY_FLAGS] = r->flags;
    // Clears pad bytes 17 to 19, completing the 20-byte reply.
    memset(m + LOAD_REPLY_FLAGS + 1, 0, 3);
    return LOAD_SHORT_REPLY_LEN;
}

uint32_t loadGetStdReply(const uint8_t *m, uint32_t len, LOAD_STD_REPLY *out)
{
    // A full 1000-byte reply passes too; its names are left in the message.
    if (len < LOAD_SHORT_REPLY_LEN)
        return 0;
    out->ccode = be_get32(m + LOAD_REPLY_CCODE);
    out->dlmHandle = be_get32(m + LOAD_REPLY_HANDLE);
    out->flags = m[LOAD_REPLY_FLAGS];
    return LOAD_SHORT_REPLY_LEN;
}

uint16_t qzidImageType(const QZIDREC *r)
{
    return be_get16(r->imagehdr.imagetype);
}

uint16_t qzidCpuType(const QZIDREC *r)
{
    return be_get16(r->imagehdr.cputype);
}

uint32_t qzidImageSize(const QZIDREC *r)
{
    return be_get32(r->imagehdr.imagesize);
}

// Writes just the 8 image header bytes; the rest of the record is kept.
void qzidSetImageHdr(QZIDREC *r, uint16_t imagetype, uint16_t cputype, uint32_t imagesize)
{
    be_put16(r->imagehdr.imagetype, imagetype);
    be_put16(r->imagehdr.cputype, cputype);
    be_put32(r->imagehdr.imagesize, imagesize);
}

}  // extern "C"
