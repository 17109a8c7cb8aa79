// Copying and relocating a database image (the loader module's and the native tests' one path).
#include <string.h>

#include "plat/be.h"
#include "plat/ram.h"
#include "si_dbload.h"

extern "C" S16 siDbPlace(const SiDbImage *img, void *at)
{
    U32 base = at != nullptr ? plat_ram_addr(at) : 0;
    if (img == nullptr || base == 0 || img->len < 8 || !plat_ram_contains(base, img->len))
        return RFAILED;
    for (U32 i = 0; i < img->nrelocs; i++)
        if (img->relocs[i] > img->len - 4 || (img->relocs[i] & 3) != 0)
            return RFAILED;
    U8 *dst = static_cast<U8 *>(at);
    memcpy(dst, img->bytes, img->len);
    for (U32 i = 0; i < img->nrelocs; i++) {
        U8 *w = dst + img->relocs[i];
        be_put32(w, be_get32(w) + base);
    }
    return ROK;
}
