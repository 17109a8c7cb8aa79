// NMI command loop messages: word by word through the platform's big-endian accessors.
#include "qznmimsg.h"

#include "plat/be.h"

extern "C" {

// Turns each NMI loop record into its window bytes and back, through put and get pairs that keep
// no state between calls. A put answers the fixed record size; a get fills every field of its
// struct and reports nothing, so neither side can signal a bad record here. Since the answers to
// commands 1 to 8 overlay the request, a request has to be decoded into its struct before the
// answer is put.
uint32_t nmiPutComm(uint8_t *p, const NMICOMM *c)
{
    p[0] = c->command;
    p[1] = c->ccode;
    be_put16(p + 2, c->sign);
    return NMICOMM_SIZE;
}

void nmiGetComm(const uint8_t *p, NMICOMM *out)
{
    out->command = p[0];
    out->ccode = p[1];
    out->sign = be_get16(p + 2);
}

uint32_t nmiPutDumpMemReq(uint8_t *p, const NMI_DUMPMEM_REQ *r)
{
    be_put32(p, r->address);
    be_put16(p + 4, r->count);
    // The count fills only half of the second word; zeroing bytes 6 and 7 keeps the whole 8-byte
    // record defined, whatever the window held before.
    be_put16(p + 6, 0);
    return NMI_DUMPMEM_REQ_SIZE;
}

void nmiGetDumpMemReq(const uint8_t *p, NMI_DUMPMEM_REQ *out)
{
    out->address = be_get32(p);
    // Bytes 6 and 7 are padding and are not read.
    out->count = be_get16(p + 4);
}

uint32_t nmiPutNextRegionReq(uint8_t *p, const NMI_NEXTREGION_REQ *r)
{
    be_put32(p, r->number);
    return NMI_NEXTREGION_REQ_SIZE;
}

void nmiGetNextRegionReq(const uint8_t *p, NMI_NEXTREGION_REQ *out)
{
    out->number = be_get32(p);
}

uint32_t nmiPutDumpRegionReq(uint8_t *p, const NMI_DUMPREGION_REQ *r)
{
    // The order of this list, not the struct's layout, fixes the order in the window.
    uint32_t w[2] = {r->address, r->length};
    be_put32s(p, w, 2);
    return NMI_DUMPREGION_REQ_SIZE;
}

void nmiGetDumpRegionReq(const uint8_t *p, NMI_DUMPREGION_REQ *out)
{
    uint32_t w[2];
    be_get32s(p, w, 2);
    out->address = w[0];
    out->length = w[1];
}

uint32_t nmiPutDiagReq(uint8_t *p, const NMI_DIAG_REQ *r)
{
    uint32_t w[4] = {r->test, r->pattern, r->width, r->delay};
    be_put32s(p, w, 4);
    return NMI_DIAG_REQ_SIZE;
}

void nmiGetDiagReq(const uint8_t *p, NMI_DIAG_REQ *out)
{
    uint32_t w[4];
    be_get32s(p, w, 4);
    out->test = w[0];
    out->pattern = w[1];
    out->width = w[2];
    out->delay = w[3];
}

uint32_t nmiPutDumpRegsRsp(uint8_t *p, const NMI_DUMPREGS_RSP *r)
{
    uint32_t head[6] = {r->srr0, r->srr1, r->cr, r->xer, r->lr, r->ctr};
    be_put32s(p, head, 6);
    // The head takes 6 * 4 = 24 bytes, so gpr[n] lies at 24 + 4 * n: gpr[31] at 148, ending the
    // record at 152.
    be_put32s(p + 24, r->gpr, 32);
    return NMI_DUMPREGS_RSP_SIZE;
}

void nmiGetDumpRegsRsp(const uint8_t *p, NMI_DUMPREGS_RSP *out)
{
    uint32_t head[6];
    // The assignments below must keep the order of head in nmiPutDumpRegsRsp; a change on one side
    // alone would exchange registers without any error.
    be_get32s(p, head, 6);
    out->srr0 = head[0];
    out->srr1 = head[1];
    out->cr = head[2];
    out->xer = head[3];
    out->lr = head[4];
    out->ctr = head[5];
    be_get32s(p + 24, out->gpr, 32);
}

uint32_t nmiPutDumpConfRsp(uint8_t *p, const NMI_DUMPCONF_RSP *r)
{
    uint32_t w[2] = {r->num_meg, r->rkoctx};
    be_put32s(p, w, 2);
    return NMI_DUMPCONF_RSP_SIZE;
}

void nmiGetDumpConfRsp(const uint8_t *p, NMI_DUMPCONF_RSP *out)
{
    uint32_t w[2];
    be_get32s(p, w, 2);
    out->num_meg = w[0];
    out->rkoctx = w[1];
}

uint32_t nmiPut2ndConfRsp(uint8_t *p, const NMI_2NDCONF_RSP *r)
{
    be_put32(p, r->reg_count);
    return NMI_2NDCONF_RSP_SIZE;
}

void nmiGet2ndConfRsp(const uint8_t *p, NMI_2NDCONF_RSP *out)
{
    out->reg_count = be_get32(p);
}

uint32_t nmiPutNextRegionRsp(uint8_t *p, const NMI_NEXTREGION_RSP *r)
{
    uint32_t w[2] = {r->address, r->length};
    be_put32s(p, w, 2);
    return NMI_NEXTREGION_RSP_SIZE;
}

void nmiGetNextRegionRsp(const uint8_t *p, NMI_NEXTREGION_RSP *out)
{
    uint32_t w[2];
    be_get32s(p, w, 2);
    out->address = w[0];
    out->length = w[1];
}

uint32_t nmiPutDiagRsp(uint8_t *p, const NMI_DIAG_RSP *r)
{
    // Written at p itself: the caller has to add QZNMI_DIAG_RSP_OFFSET to the start of the data
    // area.
    uint32_t w[4] = {r->failAddr, r->expected, r->actual, r->info};
    be_put32s(p, w, 4);
    return NMI_DIAG_RSP_SIZE;
}

void nmiGetDiagRsp(const uint8_t *p, NMI_DIAG_RSP *out)
{
    uint32_t w[4];
    be_get32s(p, w, 4);
    out->failAddr = w[0];
    out->expected = w[1];
    out->actual = w[2];
    out->info = w[3];
}

}  // extern "C"
