// The board's PCI Express side as the host link uses it: the DMA controller, whose channels
// move what they are programmed to move (direct mode: source, destination and byte count; the
// transfer runs when the channel is started), and the first page of the outbound window towards
// the host, where a word written at its start is the legacy (INTx) interrupt of the host. The
// interrupt goes to the hook the board process set.
#include <new>
#include <string.h>

#include "models_int.h"
#include "plat/dev.h"
#include "plat/ram.h"
#include "plat/regmap/addrmap.h"
#include "plat/regmap/m8568.h"
#include "plat/models.h"

#define PEX_OUT_BASE QZ_ADDR_PEX_OUT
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

// One access of a transfer: board RAM, or a device's registers (never the running code's bus
// error: a transfer that reaches nothing ends with the channel's error bit).
bool bus_read(uint32_t addr, unsigned size, uint32_t *v)
{
    if (plat_ram_contains(addr, size)) {
        if (size == 4)
            memcpy(v, plat_ram_dev_ptr(addr, 4), 4);
        else
            *v = *(const uint8_t *)plat_ram_dev_ptr(addr, 1);
        return true;
    }
    const PLAT_DEV *d = plat_dev_find(addr);
    if (d == nullptr || d->read == nullptr || addr - d->base > d->size - size)
        return false;
    *v = d->read(d->opaque, addr - d->base, size);
    return true;
}

bool bus_write(uint32_t addr, unsigned size, uint32_t v)
{
    if (plat_ram_contains(addr, size)) {
        if (size == 4)
            memcpy(plat_ram_dev_ptr(addr, 4), &v, 4);
        else
            *(uint8_t *)plat_ram_dev_ptr(addr, 1) = (uint8_t)v;
        return true;
    }
    const PLAT_DEV *d = plat_dev_find(addr);
    if (d == nullptr || d->write == nullptr || addr - d->base > d->size - size)
        return false;
    d->write(d->opaque, addr - d->base, v, size);
    return true;
}

uint32_t &chan_reg(PexState *s, unsigned ch, uint32_t reg)
{
    return s->dma_reg[(M8568_DMA_CHAN_OFF(ch) - M8568_DMA_OFF + reg) / 4];
}

// The channel's transfer, at once: words while both ends are aligned, else bytes. The addresses
// stay as programmed, so a channel started again repeats its transfer; the count goes down.
void dma_run(PexState *s, unsigned ch)
{
    uint32_t src = chan_reg(s, ch, DMA_SAR), dst = chan_reg(s, ch, DMA_DAR);
    uint32_t left = chan_reg(s, ch, DMA_BCR);
    bool ok = true;
    while (left > 0 && ok) {
        unsigned size = left >= 4 && !(src & 3) && !(dst & 3) ? 4 : 1;
        uint32_t v = 0;
        ok = bus_read(src, size, &v) && bus_write(dst, size, v);
        if (ok) {
            src += size;
            dst += size;
            left -= size;
        }
    }
    chan_reg(s, ch, DMA_BCR) = left;
    chan_reg(s, ch, DMA_SR) = (chan_reg(s, ch, DMA_SR) & ~DMA_SR_CB) | (ok ? DMA_SR_EOSI : DMA_SR_TE);
}

void dma_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    PexState *s = (PexState *)opaque;
    if (size != 4 || (off & 3))
        return;
    uint32_t first = M8568_DMA_CHAN_OFF(0) - M8568_DMA_OFF;
    uint32_t stride = M8568_DMA_CHAN_OFF(1) - M8568_DMA_CHAN_OFF(0);
    bool chan = off >= first && off < first + M8568_DMA_CHANNELS * stride;
    unsigned ch = chan ? (off - first) / stride : 0;
    uint32_t reg = chan ? (off - first) % stride : 0;
    uint32_t &r = s->dma_reg[off / 4];
    if (chan && reg == DMA_SR) {
        r &= ~value;  // status bits clear when written as one
        return;
    }
    uint32_t old = r;
    r = value;
    if (chan && reg == DMA_MR && !(old & DMA_MR_CS) && (value & DMA_MR_CS))
        dma_run(s, ch);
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
