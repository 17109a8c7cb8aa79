// Loading the databases: the chosen images placed in memory and named (the loader module's work,
// and the native tests' with their own memory and directory).
#include <string.h>

#include "si_dbload.h"

namespace {

bool sep(char c) { return c == ' ' || c == ',' || c == '\t'; }

U32 loadOne(const SiDbImage *img, const SiDbLoadOps *ops)
{
    U32 len = 4 * img->nwords;
    void *at = ops->alloc(len);
    U32 st = RFAILED;
    if (at != nullptr && siDbPlace(img, at) == ROK)
        st = ops->create(at, img->name);
    ops->report(img->name, at, len, st);
    if (st != 0 && at != nullptr && ops->release != nullptr)
        ops->release(at);  // a name already taken (loaded twice) keeps nothing of this copy
    return st == 0 ? 1 : 0;
}

}  // namespace

extern "C" U32 siDbLoad(const char *names, const SiDbLoadOps *ops)
{
    U32 made = 0;
    bool any = false;
    const char *p = names != nullptr ? names : "";
    while (*p != 0) {
        while (sep(*p))
            p++;
        const char *start = p;
        while (*p != 0 && !sep(*p))
            p++;
        size_t n = (size_t)(p - start);
        if (n == 0)
            continue;
        any = true;
        const SiDbImage *img = nullptr;
        for (U32 i = 0; i < siDbNmbImages; i++)
            if (strlen(siDbImages[i].name) == n && memcmp(siDbImages[i].name, start, n) == 0)
                img = &siDbImages[i];
        if (img != nullptr) {
            made += loadOne(img, ops);
        } else {
            char name[40];
            size_t k = n < sizeof name - 1 ? n : sizeof name - 1;
            memcpy(name, start, k);
            name[k] = 0;
            ops->report(name, nullptr, 0, RFAILED);
        }
    }
    if (!any)
        for (U32 i = 0; i < siDbNmbImages; i++)
            made += loadOne(&siDbImages[i], ops);
    return made;
}
