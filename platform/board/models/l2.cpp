// The L2 cache controller: its registers are kept as written; caching itself is not modelled
// (the simulated core's memory is always coherent).
#include <new>

#include "models_int.h"
#include "plat/regmap/m8568.h"

struct L2State {
    PLAT_DEV dev;
    uint32_t reg[M8568_L2_SIZE / 4];
};

namespace {

uint32_t l2_read(void *opaque, uint32_t off, unsigned size)
{
    L2State *s = (L2State *)opaque;
    if (size != 4 || (off & 3))
        return 0;
    return s->reg[off / 4];
}

void l2_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    L2State *s = (L2State *)opaque;
    if (size != 4 || (off & 3))
        return;
    s->reg[off / 4] = value;
}

}  // namespace

L2State *l2_create(void)
{
    L2State *s = new (std::nothrow) L2State{};
    if (!s)
        return nullptr;
    s->dev.name = "l2";
    s->dev.base = M8568_CCSR_BASE + M8568_L2_OFF;
    s->dev.size = M8568_L2_SIZE;
    s->dev.read = l2_read;
    s->dev.write = l2_write;
    s->dev.opaque = s;
    return s;
}

void l2_free(L2State *s)
{
    delete s;
}

const PLAT_DEV *l2_dev(L2State *s)
{
    return &s->dev;
}
