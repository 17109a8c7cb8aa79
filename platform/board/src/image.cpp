// The board program's own loaded image (code and static data). On the board it lies in board
// memory below the managed memory, so readers of board memory (console commands, the NMI dump)
// accept it alongside RAM.
#include <link.h>

#include "plat/ram.h"

namespace {

struct Seg {
    uintptr_t lo, hi;
    uint32_t flags;  // PF_R, PF_W, PF_X
};
constexpr int kMaxSegs = 16;

struct Segs {
    Seg seg[kMaxSegs];
    int count = 0;
};

int collect(struct dl_phdr_info *info, size_t, void *arg)
{
    Segs *s = static_cast<Segs *>(arg);
    for (int i = 0; i < info->dlpi_phnum && s->count < kMaxSegs; i++) {
        const ElfW(Phdr) *ph = &info->dlpi_phdr[i];
        if (ph->p_type != PT_LOAD || ph->p_memsz == 0)
            continue;
        uintptr_t lo = (uintptr_t)(info->dlpi_addr + ph->p_vaddr);
        s->seg[s->count++] = Seg{lo, lo + (uintptr_t)ph->p_memsz, ph->p_flags};
    }
    return 1;  // the first object is the program itself
}

const Segs &segments()
{
    static const Segs segs = [] {
        Segs s;
        dl_iterate_phdr(collect, &s);
        return s;
    }();
    return segs;
}

}  // namespace

extern "C" int plat_image_contains(const void *p, size_t len)
{
    uintptr_t a = (uintptr_t)p;
    const Segs &s = segments();
    for (int i = 0; i < s.count; i++) {
        if (a >= s.seg[i].lo && a <= s.seg[i].hi && len <= s.seg[i].hi - a)
            return 1;
    }
    return 0;
}

extern "C" int plat_image_text_contains(const void *p, size_t len)
{
    uintptr_t a = (uintptr_t)p;
    const Segs &s = segments();
    for (int i = 0; i < s.count; i++) {
        if ((s.seg[i].flags & PF_X) && !(s.seg[i].flags & PF_W) && a >= s.seg[i].lo &&
            a <= s.seg[i].hi && len <= s.seg[i].hi - a)
            return 1;
    }
    return 0;
}
