// Copying and relocating a database image (the loader module's and the native tests' one path).
#include "plat/be.h"
#include "plat/ram.h"
#include "si_dbload.h"

extern "C" S16 siDbPlace(const SiDbImage *img, void *at)
{
    U32 base = at != nullptr ? plat_ram_addr(at) : 0;
    U32 len = img != nullptr ? 4 * img->nwords : 0;
    if (img == nullptr || base == 0 || img->nwords < 2 || img->nwords > 0x1000000 ||
        !plat_ram_contains(base, len))
        return RFAILED;
    for (U32 i = 0; i < img->nrelocs; i++)
        if (img->relocs[i] > len - 4 || (img->relocs[i] & 3) != 0)
            return RFAILED;
    U8 *dst = static_cast<U8 *>(at);
    be_put32s(dst, img->words, img->nwords);
    for (U32 i = 0; i < img->nrelocs; i++) {
        U8 *w = dst + img->relocs[i];
        be_put32(w, be_get32(w) + base);
    }
    return ROK;
}
