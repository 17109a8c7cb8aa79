// The MPC8568E global utilities: the power-on PLL status, the pin control word, the QUICC
// Engine's parallel ports A-F and the performance counters.
#include <new>

#include "models_int.h"
#include "plat/regmap/m8568.h"

// Backs a block of 32-bit registers with plain memory and hangs it on the platform as a device.
// guts_create points the device's opaque at the state itself, so guts_read and guts_write get it
// back and look up the storage word through reg_at. A write to port F also calls panel_update, and
// guts_portf_low_outputs works out from the same port words which pins are driven low.
struct GutsState {
    PLAT_DEV dev;
    uint32_t porpllsr;
    uint32_t pinctl;
    uint32_t port[PORT_NUM_PORTS][6];  // ODR, DAT, DIR1, DIR2, PAR1, PAR2
    uint32_t pmc[9][4];
};

namespace {

const uint32_t kPortGroup = 0x20;

uint32_t *reg_at(GutsState *s, uint32_t off)
{
    // Offsets arrive relative to the block, while the GUTS_ constants include M8568_GUTS_OFF.
    off += M8568_GUTS_OFF;
    if (off == GUTS_PINCTL)
        return &s->pinctl;
    if (off >= GUTS_PORT(0) && off < GUTS_PORT(PORT_NUM_PORTS)) {
        uint32_t within = (off - GUTS_PORT(0)) % kPortGroup;
        // Six words fill 24 of the 32 bytes of a group. Offset 0x34 from port 0 is port 1, word 5
        // (PAR2), but 0x38 is reserved.
        if (within >= 6 * 4)
            return nullptr;
        return &s->port[(off - GUTS_PORT(0)) / kPortGroup][within / 4];
    }
    if (off >= GUTS_PMC(0) && off < GUTS_PMC(9))
        return &s->pmc[(off - GUTS_PMC(0)) / 0x10][(off % 0x10) / 4];
    return nullptr;
}

uint32_t guts_read(void *opaque, uint32_t off, unsigned size)
{
    GutsState *s = (GutsState *)opaque;
    if (size != 4 || (off & 3))
        return 0;
    // Handled here and not in reg_at, so that writes to it find no storage and are dropped.
    if (off + M8568_GUTS_OFF == GUTS_PORPLLSR)
        return s->porpllsr;
    uint32_t *r = reg_at(s, off);
    return r ? *r : 0;
}

void guts_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    GutsState *s = (GutsState *)opaque;
    if (size != 4 || (off & 3))
        return;
    uint32_t *r = reg_at(s, off);
    if (!r)
        return;  // read-only or reserved
    *r = value;
    // Direction and assignment words count too, since they also decide which pins drive low. The
    // value is stored before the call.
    if (off + M8568_GUTS_OFF >= GUTS_PORT(PORT_F) && off + M8568_GUTS_OFF < GUTS_PORT(PORT_F + 1))
        panel_update();
}

// Direction or assignment field of a pin (two bits, the lower pin in the higher field).
uint32_t field(const uint32_t *port, unsigned reg1, unsigned pin)
{
    // Pins 16 to 31 are in the second register of the pair; pin 17 is bits 29-28 of it.
    uint32_t word = port[reg1 + pin / 16];
    return (word >> (30 - 2 * (pin % 16))) & 3u;
}

}  // namespace

GutsState *guts_create(void)
{
    GutsState *s = new (std::nothrow) GutsState{};
    if (!s)
        return nullptr;
    s->dev.name = "guts";
    s->dev.base = M8568_CCSR_BASE + M8568_GUTS_OFF;
    s->dev.size = M8568_GUTS_SIZE;
    s->dev.read = guts_read;
    s->dev.write = guts_write;
    s->dev.opaque = s;
    s->porpllsr = GUTS_PORPLLSR_DEFAULT;
    return s;
}

void guts_free(GutsState *s)
{
    delete s;
}

const PLAT_DEV *guts_dev(GutsState *s)
{
    return &s->dev;
}

void guts_set_porpllsr(GutsState *s, uint32_t value)
{
    s->porpllsr = value;
}

uint32_t guts_portf_low_outputs(const GutsState *s)
{
    const uint32_t *p = s->port[PORT_F];
    uint32_t low = 0;
    for (unsigned pin = 0; pin < 32; pin++) {
        uint32_t bit = PORT_PIN_BIT(pin);
        uint32_t dir = field(p, 2, pin);  // DIR1 / DIR2
        uint32_t par = field(p, 4, pin);  // PAR1 / PAR2
        bool output = dir == PORT_DIR_OUT || dir == 3;
        if (output && par == 0 && !(p[1] & bit))
            low |= bit;
    }
    return low;
}
