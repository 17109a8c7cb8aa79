// The board's PCI Express side as the host link uses it: the DMA controller's registers (kept as
// written; the one transfer the kernel programs only ever carries the host interrupt word) and
// the first page of the outbound window towards the host, where a word written at its start is
// the legacy (INTx) interrupt of the host. The interrupt goes to the hook the board process set.
#include <new>

#include "models_int.h"
#include "plat/regmap/m8568.h"
#include "plat/models.h"

#define PEX_OUT_BASE 0xA0000000u
#define PEX_OUT_SIZE 0x1000u

struct PexState {
    PLAT_DEV dma;
    PLAT_DEV out;
    uint32_t dma_reg[M8568_DMA_SIZE / 4];
    uint32_t out_word;
    void (*host_int)(void *ctx, unsigned reg);
    void *host_int_ctx;
};

namespace {

uint32_t dma_read(void *opaque, uint32_t off, unsigned size)
{
    PexState *s = (PexState *)opaque;
    return size == 4 && !(off & 3) ? s->dma_reg[off / 4] : 0;
}

void dma_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    PexState *s = (PexState *)opaque;
    if (size == 4 && !(off & 3))
        s->dma_reg[off / 4] = value;
}

uint32_t out_read(void *opaque, uint32_t off, unsigned size)
{
    PexState *s = (PexState *)opaque;
    return off == 0 && size == 4 ? s->out_word : 0;
}

void out_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    PexState *s = (PexState *)opaque;
    if (off != 0 || size != 4)
        return;
    s->out_word = value;
    if (s->host_int != nullptr)
        s->host_int(s->host_int_ctx, 1);
}

}  // namespace

PexState *pex_create(void)
{
    PexState *s = new (std::nothrow) PexState{};
    if (!s)
        return nullptr;
    s->dma = PLAT_DEV{"dma", M8568_CCSR_BASE + M8568_DMA_OFF, M8568_DMA_SIZE, dma_read, dma_write, s};
    s->out = PLAT_DEV{"pex-out", PEX_OUT_BASE, PEX_OUT_SIZE, out_read, out_write, s};
    return s;
}

void pex_free(PexState *s)
{
    delete s;
}

const PLAT_DEV *pex_dma_dev(PexState *s)
{
    return &s->dma;
}

const PLAT_DEV *pex_out_dev(PexState *s)
{
    return &s->out;
}

void pex_set_host_int(PexState *s, void (*fn)(void *ctx, unsigned intx), void *ctx)
{
    s->host_int = fn;
    s->host_int_ctx = ctx;
}
