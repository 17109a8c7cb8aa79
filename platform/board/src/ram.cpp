// Board RAM mapping: the processor's view at the board's addresses and, where the host allows,
// a second view of the same memory for the devices.
#include "plat/ram.h"

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

extern "C" char _end[];  // end of this program's image

namespace {
uintptr_t g_base;      // host address of board address 0 (integer: it may lie outside any object)
uintptr_t g_dev_base;  // the same for the devices' view
uint32_t g_start, g_low, g_top;
void *g_map;
void *g_dev_map;       // null when the devices share the processor's view
uint32_t g_ro_lo, g_ro_hi;  // the pages the processor's view has read-only (none: equal)
size_t g_map_len;

// RAM as a memory file, mapped at want (or anywhere on a host that cannot): -1 when the host has
// no memory files; its descriptor otherwise (the mapping in *m, MAP_FAILED when not made).
int map_file(void *want, size_t len, int prot, void **m)
{
    *m = MAP_FAILED;
    int fd = memfd_create("board-ram", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (ftruncate(fd, (off_t)len) != 0) {
        close(fd);
        return -1;
    }
    *m = mmap(want, len, prot, MAP_SHARED | MAP_NORESERVE | MAP_FIXED_NOREPLACE, fd, 0);
    if (*m != MAP_FAILED && *m != want) {  // an old kernel that ignores the flag
        munmap(*m, len);
        *m = MAP_FAILED;
    }
    if (*m == MAP_FAILED && sizeof(void *) != 4)
        *m = mmap(nullptr, len, prot, MAP_SHARED | MAP_NORESERVE, fd, 0);
    return fd;
}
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
    void *m;
    int fd = map_file(want, len, prot, &m);
    if (fd >= 0 && m != MAP_FAILED) {
        void *dev = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd, 0);
        g_dev_map = dev != MAP_FAILED ? dev : nullptr;
    }
    if (fd >= 0)
        close(fd);  // the mappings hold the file
    if (m == MAP_FAILED && fd < 0) {
        m = mmap(want, len, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE,
                 -1, 0);
        if (m != MAP_FAILED && m != want) {  // an old kernel that ignores the flag
            munmap(m, len);
            m = MAP_FAILED;
        }
        if (m == MAP_FAILED && sizeof(void *) != 4)
            m = mmap(nullptr, len, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    if (m == MAP_FAILED) {
        fprintf(stderr, "platform: cannot map board memory at 0x%08X-0x%08X\n", start, top);
        return -1;
    }
    g_map = m;
    g_map_len = len;
    g_base = (uintptr_t)m - start;
    g_dev_base = (uintptr_t)(g_dev_map ? g_dev_map : m) - start;
    g_start = start;
    g_low = low;
    g_top = top;
    return 0;
}

extern "C" void plat_ram_unmap(void)
{
    if (g_map)
        munmap(g_map, g_map_len);
    if (g_dev_map)
        munmap(g_dev_map, g_map_len);
    g_map = g_dev_map = nullptr;
    g_map_len = 0;
    g_base = g_dev_base = 0;
    g_ro_lo = g_ro_hi = 0;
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

extern "C" void *plat_ram_dev_ptr(uint32_t addr, uint32_t len)
{
    bool meets = addr < g_ro_hi && (uint64_t)addr + len > g_ro_lo;
    return (void *)((meets ? g_dev_base : g_base) + addr);
}

extern "C" int plat_ram_protect(uint32_t addr, uint32_t len, int read_only)
{
    const uint32_t page = 4096;
    uint32_t lo = addr & ~(page - 1);
    uint64_t hi = ((uint64_t)addr + len + page - 1) & ~(uint64_t)(page - 1);
    if (!g_map || lo < g_start || hi > g_top)
        return -1;
    if (read_only && !g_dev_map)
        return -1;  // the devices would meet the protection too
    int prot = read_only ? PROT_READ | PROT_EXEC : PROT_READ | PROT_WRITE | PROT_EXEC;
    if (mprotect(plat_ram_ptr(lo), (size_t)(hi - lo), prot) != 0)
        return -1;
    g_ro_lo = read_only ? lo : 0;
    g_ro_hi = read_only ? (uint32_t)hi : 0;
    return 0;
}

extern "C" uint32_t plat_ram_addr(const void *p)
{
    uintptr_t b = (uintptr_t)p;
    if (!g_map || b < g_base + g_start || b >= g_base + g_top)
        return 0;
    return (uint32_t)(b - g_base);
}
