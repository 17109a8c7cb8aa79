// Multi-user RAM with its one bump offset, and the pool of QE serial numbers.
#include "plat/dev.h"
#include "plat/regmap/qe.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/qe.h"

extern "C" {
// Hands out MURAM by moving one offset upwards, and QE serial numbers from a fixed table. MURAM
// areas are not freed one by one; a new start-up clears the memory and sets the offset anew. The
// offset is a global that other QE code sets directly to put an area at a chosen place. Serial
// numbers can be returned and are then given out again.
UINT32 qe_muram_alloc_base;
}

namespace {

enum : UINT8 { kSnumFree = 1, kSnumUsed = 2 };

struct QeSnum {
    UINT8 snum;
    UINT8 state;
};

// The serial numbers in hand-out order; the last entry (0) only ends the table.
QeSnum qe_snums[QE_NUM_SNUMS + 1] = {
    {0x04, 0}, {0x05, 0}, {0x0C, 0}, {0x0D, 0}, {0x14, 0}, {0x15, 0}, {0x1C, 0}, {0x1D, 0},
    {0x24, 0}, {0x25, 0}, {0x2C, 0}, {0x2D, 0}, {0x34, 0}, {0x35, 0}, {0x88, 0}, {0x89, 0},
    {0x98, 0}, {0x99, 0}, {0xA8, 0}, {0xA9, 0}, {0xB8, 0}, {0xB9, 0}, {0xC8, 0}, {0xC9, 0},
    {0xD8, 0}, {0xD9, 0}, {0xE8, 0}, {0xE9, 0}, {0x00, 0},
};

}  // namespace

extern "C" UINT32 qe_muram_alloc(const char *caller, UINT32 size, UINT32 align)
{
    if (align == 0)
        align = 1;
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8 and is
    // refused.
    if (align & (align - 1)) {
        rko_log_exc("qe_muram_alloc", "%s: alignment 0x%x is not a power of two",
                    caller ? caller : "", align);
        return QE_MURAM_NONE;
    }
    uint64_t mask = align - 1;
    // Sums are 64 bits wide so that a huge size cannot wrap round and seem to fit. Both start and
    // size are rounded: base 8, size 100 and align 256 give offset 0x100 and a new base of 0x200.
    uint64_t offset = ((uint64_t)qe_muram_alloc_base + mask) & ~mask;
    uint64_t rounded = ((uint64_t)size + mask) & ~mask;
    // The last byte MURAM offers stays unused: an area may end at 0xFFFF, not beyond.
    if (offset + rounded > 0xFFFFu) {
        rko_log_exc("qe_muram_alloc",
                    "%s ran out of space. qe_muram_alloc_base = 0x%x, size required = 0x%x",
                    caller ? caller : "", qe_muram_alloc_base, (UINT32)rounded);
        return QE_MURAM_NONE;
    }
    qe_muram_alloc_base = (UINT32)(offset + rounded);
    return (UINT32)offset;
}

extern "C" UINT32 qe_muram_addr(UINT32 offset)
{
    return mpcGetMURAM() + offset;
}

extern "C" void qe_muram_clean(void)
{
    UINT32 base = mpcGetMURAM();
    for (UINT32 off = 0; off < QE_MURAM_BYTES; off += 4)
        plat_reg_write32(base + off, 0);
}

extern "C" void qe_snums_init(void)
{
    // Until this has run the states are 0, neither free nor used, and qe_get_snum finds nothing.
    for (QeSnum &s : qe_snums)
        s.state = kSnumFree;
}

extern "C" UINT32 qe_get_snum(void)
{
    for (UINT32 i = 0; i < QE_NUM_SNUMS; i++) {
        if (qe_snums[i].state == kSnumFree) {
            qe_snums[i].state = kSnumUsed;
            return qe_snums[i].snum;
        }
    }
    return QE_SNUM_NONE;
}

extern "C" void qe_put_snum(UINT32 snum)
{
    // The search stops before the terminator, so 0 or an unknown number changes nothing.
    for (UINT32 i = 0; i < QE_NUM_SNUMS; i++) {
        if (qe_snums[i].snum == snum) {
            qe_snums[i].state = kSnumFree;
            return;
        }
    }
}
