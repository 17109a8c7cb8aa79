// Board RAM mapping.
#include "plat/ram.h"

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

extern "C" char _end[];  // end of this program's image

namespace {
uintptr_t g_base;      // host address of board address 0 (integer: it may lie outside any object)
uint32_t g_start, g_low, g_top;
void *g_map;
size_t g_map_len;
}  // namespace

extern "C" uint32_t plat_ram_low_for_image(void)
{
    uint64_t end = (uintptr_t)_end;
    if (end >= 0x100000000ull)  // a host program far above board memory
        return PLAT_RAM_LOW_DEFAULT;
    // leave room above the image for the C library's own heap, which starts there
    uint64_t low = (end + 0x100000 + PLAT_RAM_RESERVED + 0xFFFF) & ~(uint64_t)0xFFFF;
    return low > PLAT_RAM_LOW_DEFAULT ? (uint32_t)low : PLAT_RAM_LOW_DEFAULT;
}

extern "C" int plat_ram_map(uint32_t low, uint32_t top)
{
    plat_ram_unmap();
    if (low < PLAT_RAM_RESERVED || top <= low || (low & 0xFFFF) || (top & 0xFFFF)) {
        fprintf(stderr, "platform: bad board memory layout 0x%08X-0x%08X\n", low, top);
        return -1;
    }
    uint32_t start = low - PLAT_RAM_RESERVED;
    size_t len = (size_t)top - start;
    void *want = (void *)(uintptr_t)start;
    // board RAM is executable, as on the board: the loader runs task modules from it
    const int prot = PROT_READ | PROT_WRITE | PROT_EXEC;
    void *m = mmap(want, len, prot,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (m != MAP_FAILED && m != want) {  // an old kernel that ignores the flag
        munmap(m, len);
        m = MAP_FAILED;
    }
    if (m == MAP_FAILED) {
        if (sizeof(void *) == 4) {
            fprintf(stderr, "platform: cannot map board memory at 0x%08X-0x%08X\n", start, top);
            return -1;
        }
        m = mmap(nullptr, len, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
        if (m == MAP_FAILED) {
            fprintf(stderr, "platform: cannot map %zu bytes of board memory\n", len);
            return -1;
        }
    }
    g_map = m;
    g_map_len = len;
    g_base = (uintptr_t)m - start;
    g_start = start;
    g_low = low;
    g_top = top;
    return 0;
}

extern "C" void plat_ram_unmap(void)
{
    if (g_map)
        munmap(g_map, g_map_len);
    g_map = nullptr;
    g_map_len = 0;
    g_base = 0;
    g_start = g_low = g_top = 0;
}

extern "C" uint32_t plat_ram_low(void) { return g_low; }
extern "C" uint32_t plat_ram_top(void) { return g_top; }
extern "C" uint32_t plat_ram_start(void) { return g_start; }

extern "C" int plat_ram_contains(uint32_t addr, uint32_t len)
{
    return g_map && addr >= g_start && (uint64_t)addr + len <= g_top;
}

extern "C" void *plat_ram_ptr(uint32_t addr)
{
    return (void *)(g_base + addr);
}

extern "C" uint32_t plat_ram_addr(const void *p)
{
    uintptr_t b = (uintptr_t)p;
    if (!g_map || b < g_base + g_start || b >= g_base + g_top)
        return 0;
    return (uint32_t)(b - g_base);
}
