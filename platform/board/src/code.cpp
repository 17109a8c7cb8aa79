// Writes into code (plat/code.h).
#include "plat/code.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "plat/ram.h"

namespace {

void sync_caches(void *p)
{
#if defined(__powerpc__)
    // The new word must reach memory before the stale instruction copy is dropped, or a refetch
    // could bring the old one back.
    __asm__ volatile("dcbst 0,%0; sync; icbi 0,%0; sync; isync" : : "r"(p) : "memory");
#else
    (void)p;
#endif
}

}  // namespace

extern "C" int plat_code_write(void *p, const void *bytes, size_t n)
{
    if (!plat_image_text_contains(p, n)) {  // board RAM and data are writable as they are
        memcpy(p, bytes, n);
        sync_caches(p);
        return 0;
    }
    uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t lo = (uintptr_t)p & ~(page - 1);
    // Rounded up so a write crossing a boundary opens both pages: with 4096-byte pages, 4 bytes at
    // 0x1FFE give 0x1000 to 0x3000.
    uintptr_t hi = ((uintptr_t)p + n + page - 1) & ~(page - 1);
    // Execute permission stays on because other threads may be running code in these pages.
    if (mprotect((void *)lo, hi - lo, PROT_READ | PROT_WRITE | PROT_EXEC) != 0)
        return -1;
    memcpy(p, bytes, n);
    sync_caches(p);
    mprotect((void *)lo, hi - lo, PROT_READ | PROT_EXEC);
    return 0;
}
