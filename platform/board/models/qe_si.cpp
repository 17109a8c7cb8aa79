// The QUICC Engine serial interface: mode registers, global mode (routing on or off), the command
// register that switches both routing areas at the next frame boundary, the status register that
// says which area is in use, and the routing RAM (four tables of 256 entries). The switch takes
// effect at the first frame boundary after the command: the first read of the command register
// or the first poll after it, whichever comes first; the test hook keeps it from happening.
#include <new>
#include <string.h>

#include "plat/regmap/qe.h"
#include "plat/regmap/qe_mcc.h"
#include "qe_line_int.h"

struct SiState {
    uint8_t regs[QE_SI_REGS_BYTES];
    uint8_t ram[QE_SIRT_BYTES];
    bool pending;
    bool hold;
    uint32_t generation;
};

namespace {

uint32_t get(const uint8_t *p, unsigned size)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < size; i++)
        v = v << 8 | p[i];
    return v;
}

void put(uint8_t *p, uint32_t v, unsigned size)
{
    for (unsigned i = 0; i < size; i++)
        p[i] = (uint8_t)(v >> (8 * (size - 1 - i)));
}

void complete(SiState *s)
{
    s->pending = false;
    s->regs[QE_SI_STR_H] ^= 0x80u;
    s->regs[QE_SI_CMDR_H] = 0;
    s->generation++;
}

}  // namespace

SiState *si_create(void)
{
    return new (std::nothrow) SiState{};
}

void si_free(SiState *s)
{
    delete s;
}

bool si_read(SiState *s, uint32_t off, unsigned size, uint32_t *value, uint64_t)
{
    if (off >= QE_SI_OFF && off + size <= QE_SI_OFF + QE_SI_REGS_BYTES) {
        uint32_t r = off - QE_SI_OFF;
        if (r == QE_SI_CMDR_H && size == 1 && s->pending && !s->hold)
            complete(s);  // the frame boundary has passed by the time the driver looks
        *value = get(&s->regs[r], size);
        return true;
    }
    if (off >= QE_SIRT_OFF && off + size <= QE_SIRT_OFF + QE_SIRT_BYTES) {
        *value = get(&s->ram[off - QE_SIRT_OFF], size);
        return true;
    }
    return false;
}

bool si_write(SiState *s, uint32_t off, uint32_t value, unsigned size, uint64_t)
{
    if (off >= QE_SI_OFF && off + size <= QE_SI_OFF + QE_SI_REGS_BYTES) {
        uint32_t r = off - QE_SI_OFF;
        bool was_on = si_routing_on(s);
        put(&s->regs[r], value, size);
        if (r == QE_SI_CMDR_H && size == 1)
            s->pending = (value & 0xC0u) == 0xC0u;
        if (r == QE_SI_STR_H || si_routing_on(s) != was_on)
            s->generation++;
        return true;
    }
    if (off >= QE_SIRT_OFF && off + size <= QE_SIRT_OFF + QE_SIRT_BYTES) {
        put(&s->ram[off - QE_SIRT_OFF], value, size);
        // only the area in use routes: a write there changes the routing at once
        uint32_t t = (off - QE_SIRT_OFF) & 0x3FFu;
        if ((t >= QE_SIRT_TX_SHADOW) == si_second(s))
            s->generation++;
        return true;
    }
    return false;
}

bool si_poll(SiState *s, uint64_t)
{
    if (s->pending && !s->hold) {
        complete(s);
        return true;
    }
    return false;
}

uint32_t si_generation(const SiState *s) { return s->generation; }
bool si_routing_on(const SiState *s) { return (s->regs[QE_SI_GLMR_H] & 0x01u) != 0; }
bool si_second(const SiState *s) { return (s->regs[QE_SI_STR_H] & 0x80u) != 0; }

uint16_t si_entry(const SiState *s, unsigned i, bool rx)
{
    uint32_t off = (rx ? QE_SIRT_RX : QE_SIRT_TX) + (si_second(s) ? QE_SIRT_TX_SHADOW : 0) +
                   2 * (i & 0xFFu);
    return (uint16_t)get(&s->ram[off], 2);
}

void si_hold(SiState *s, bool hold)
{
    s->hold = hold;
    if (!hold && s->pending)
        complete(s);
}
