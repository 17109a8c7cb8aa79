// The kernel's calls on the board's random source: every word read from its data register.
#include "rko/random.h"

#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/entropy.h"

extern "C" UINT32 rko_random32(void)
{
    return plat_reg_read32(QZ_ADDR_ENTROPY + QZ_ENTROPY_DATA);
}

extern "C" void rko_random(void *buf, UINT32 len)
{
    if (buf == nullptr)
        return;
    UINT8 *p = (UINT8 *)buf;
    while (len > 0) {
        UINT32 w = rko_random32();
        UINT32 n = len < 4 ? len : 4;
        memcpy(p, &w, n);
        p += n;
        len -= n;
    }
}
