// Framer register access: every read and write keeps a shadow copy per register, every write is
// followed by a full barrier; the command register with its completion wait; the chip locks.
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/regmap/peb22554.h"
#include "rko/framer.h"
#include "rko/gptim.h"
#include "rko/klog.h"
#include "rko/mutex.h"

namespace {

// Gives byte and sixteen-bit access to a framer's 256-byte register window, with a shadow array
// that follows each access made through the accessors. Writes end in this fence, so they reach the
// chip in program order. Chip-wide registers go through the record in framer->global, and commands
// wait on the busy bit in SIS. The chip lock is separate: the accessors do not take it, so callers
// bracket longer sequences with framer_lock and framer_unlock.
inline void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// A command that never completes holds the caller for three waits of just over 100 ticks each, so
// a little over 300 ticks.
const UINT32 kCmdAttempts = 3;
const UINT32 kCmdWaitTicks = 100;

}  // namespace

extern "C" UINT8 framer_readreg_u8(T1E1_FRAMER *framer, UINT32 offset)
{
    UINT8 v = plat_reg_read8(framer->address + (offset & 0xFFu));
    framer->shadow[offset & 0xFFu] = v;
    return v;
}

extern "C" void framer_writereg_u8(T1E1_FRAMER *framer, UINT32 offset, UINT8 value)
{
    framer->shadow[offset & 0xFFu] = value;
    plat_reg_write8(framer->address + (offset & 0xFFu), value);
    barrier();
}

extern "C" UINT16 framer_readreg_u16(T1E1_FRAMER *framer, UINT32 offset)
{
    // Clearing bit 0 moves an odd offset to the start of its pair, 0x53 to 0x52, and keeps offset
    // + 1 inside the window.
    offset &= 0xFEu;
    UINT8 lo = plat_reg_read8(framer->address + offset);
    UINT8 hi = plat_reg_read8(framer->address + offset + 1);
    framer->shadow[offset] = hi;  // the shadow keeps the value as a big-endian word
    framer->shadow[offset + 1] = lo;
    return (UINT16)(hi << 8 | lo);
}

extern "C" void framer_writereg_u16(T1E1_FRAMER *framer, UINT32 offset, UINT16 value)
{
    offset &= 0xFEu;
    // Shadow and chip hold the bytes in opposite order: 0x1234 is kept as 12, 34 here but written
    // to the chip as 34, 12.
    framer->shadow[offset] = (UINT8)(value >> 8);
    framer->shadow[offset + 1] = (UINT8)value;
    plat_reg_write8(framer->address + offset, (UINT8)value);
    barrier();
    plat_reg_write8(framer->address + offset + 1, (UINT8)(value >> 8));
    barrier();
}

extern "C" UINT8 framer_global_read(T1E1_FRAMER *framer, UINT32 offset)
{
    return framer_readreg_u8(framer->global, offset);
}

extern "C" void framer_global_write(T1E1_FRAMER *framer, UINT32 offset, UINT8 value)
{
    framer_writereg_u8(framer->global, offset, value);
}

extern "C" UINT8 framer_modreg_u8(T1E1_FRAMER *framer, UINT32 offset, UINT8 clear, UINT8 set)
{
    // Bits are cleared before others are set, so a bit named in both masks ends up set.
    UINT8 v = (UINT8)((framer_readreg_u8(framer, offset) & ~clear) | set);
    framer_writereg_u8(framer, offset, v);
    return v;
}

extern "C" void framer_wait_ticks(T1E1_FRAMER *framer, UINT32 ticks)
{
    UINT32 start = timer_get_ticks(nullptr);
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFFE to 3 it
    // gives 5.
    while (timer_get_ticks(nullptr) - start < ticks)
        (void)plat_reg_read8(framer->address + PEB_SIS);
}

extern "C" UINT32 framer_write_cmd(T1E1_FRAMER *framer, UINT8 value)
{
    for (UINT32 attempt = 0; attempt < kCmdAttempts; attempt++) {
        framer_writereg_u8(framer, PEB_CMDR, value);
        UINT32 start = timer_get_ticks(nullptr);
        for (;;) {
            // The busy bit is tested before the clock, so even a late-scheduled caller sees a
            // finished command; after a timeout the command is written again.
            if (!(framer_readreg_u8(framer, PEB_SIS) & PEB_SIS_CEC))
                return 0;
            if (timer_get_ticks(nullptr) - start > kCmdWaitTicks)
                break;
        }
    }
    rko_log("framer_write_cmd", "aborting wait for command complete");
    return T1E1_ERR_CMD_TIMEOUT;
}

namespace {

T1E1_CHIPLOCK *chip_lock(T1E1_FRAMER *framer)
{
    if (rkot1e1 == nullptr || framer == nullptr || framer->pframer_num == 0)
        return nullptr;
    // Framer numbers start at 1 and four share a chip: 1-4 give lock 0, 5-8 give lock 1.
    UINT32 chip = (framer->pframer_num - 1) / 4;
    return chip < T1E1_MAX_FRAMERS / 4 ? &rkot1e1->chip_lock[chip] : nullptr;
}

}  // namespace

extern "C" void framer_lock(T1E1_FRAMER *framer)
{
    T1E1_CHIPLOCK *l = chip_lock(framer);
    TCB *me = plat_cpu_in_kernel() ? nullptr : rko_task_getcurr();
    if (l == nullptr || me == nullptr)
        return;  // boot and kernel code run alone
    // The lock nests: the owning task only raises the depth, and must unlock as many times as it
    // locked.
    if (l->owner == me) {
        l->depth++;
        return;
    }
    if (l->mutex == nullptr)
        l->mutex = rko_create_mutex("framer chip");
    if (l->mutex != nullptr)
        rko_lock_mutex(l->mutex);
    l->owner = me;
    l->depth = 1;
}

extern "C" void framer_unlock(T1E1_FRAMER *framer)
{
    T1E1_CHIPLOCK *l = chip_lock(framer);
    TCB *me = plat_cpu_in_kernel() ? nullptr : rko_task_getcurr();
    if (l == nullptr || me == nullptr || l->owner != me)
        return;
    if (--l->depth != 0)
        return;
    // The owner is cleared while the mutex is still held; done afterwards, it could wipe out the
    // next holder's entry.
    l->owner = nullptr;
    if (l->mutex != nullptr)
        rko_unlock_mutex(l->mutex);
}
