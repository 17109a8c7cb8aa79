// Snapshot packets: field by field through the platform's big-endian accessors.
#include "qzsnapmsg.h"

#include "plat/be.h"

extern "C" {

// Moves snapshot headers and register records between structs and wire bytes, keeping no state
// between calls. Each get takes the received length and leaves out untouched when it answers 0, so
// a caller has to test the result before using the struct.
uint32_t snapPutPkt(uint8_t *m, const SNAPPKT *p)
{
    m[0] = p->func;
    m[1] = p->type;
    be_put16(m + 2, p->avail);
    be_put32(m + 4, p->addr);
    be_put32(m + 8, p->count);
    return SNAP_HDR_LEN;
}

uint32_t snapGetPkt(const uint8_t *m, uint32_t len, SNAPPKT *out)
{
    if (len < SNAP_HDR_LEN)
        return 0;
    out->func = m[0];
    out->type = m[1];
    out->avail = be_get16(m + 2);
    out->addr = be_get32(m + 4);
    out->count = be_get32(m + 8);
    // A longer packet also answers 12, the offset where its data begins; count is not compared
    // with len.
    return SNAP_HDR_LEN;
}

uint32_t snapPutRegs(uint8_t *m, const PPCREGS *r)
{
    const uint32_t head[6] = {r->srr0, r->srr1, r->cr, r->xer, r->lr, r->ctr};
    for (uint32_t i = 0; i < 6; i++)
        be_put32(m + 4 * i, head[i]);
    // The six head words fill bytes 0 to 23, so gpr[31] lies at 24 + 4 * 31 = 148.
    for (uint32_t i = 0; i < 32; i++)
        be_put32(m + 24 + 4 * i, r->gpr[i]);
    return SNAP_PPCREGS_LEN;
}

uint32_t snapGetRegs(const uint8_t *m, uint32_t len, PPCREGS *out)
{
    if (len < SNAP_PPCREGS_LEN)
        return 0;
    uint32_t *head[6] = {&out->srr0, &out->srr1, &out->cr, &out->xer, &out->lr, &out->ctr};
    for (uint32_t i = 0; i < 6; i++)
        *head[i] = be_get32(m + 4 * i);
    for (uint32_t i = 0; i < 32; i++)
        out->gpr[i] = be_get32(m + 24 + 4 * i);
    return SNAP_PPCREGS_LEN;
}

}  // extern "C"
