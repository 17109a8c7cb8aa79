// Clocks and caches of the qzk9: frequencies from the power-on PLL status, the 1 ms tick, the
// busy wait on global timer 0, and the cache controls.
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/regmap/m8568.h"
#include "rko/cpu.h"
#include "rko/klog.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"

namespace {

UINT32 g_dec_value;

UINT32 ccsr(UINT32 off)
{
    return M8568_CCSR_BASE + off;
}

void sync()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// One cache-line operation per 32 bytes, (length / 32) + 1 of them. The simulated core keeps
// memory coherent, so a line operation is only the ordering it implies.
void line_ops(const void *p, UINT32 length)
{
    (void)p;
    for (UINT32 n = 0; n <= length / 32; n++)
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
    sync();
}

}  // namespace

extern "C" UINT32 get_bus_freq(void)
{
    UINT32 ratio = (plat_reg_read32(ccsr(GUTS_PORPLLSR)) >> GUTS_PORPLLSR_PLAT_SHIFT) &
                   GUTS_PORPLLSR_PLAT_MASK;
    switch (ratio) {
    case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 10: case 12: case 16:
        return ratio * M8568_SYSCLK_HZ;
    default:
        return 0;
    }
}

extern "C" UINT32 get_core_freq(void)
{
    UINT32 field = (plat_reg_read32(ccsr(GUTS_PORPLLSR)) >> GUTS_PORPLLSR_CORE_SHIFT) &
                   GUTS_PORPLLSR_CORE_MASK;
    if (field < 4 || field > 7)
        return 0;
    uint64_t f = (uint64_t)get_bus_freq() * field / 2;  // the field is the ratio times two
    return f > 0xFFFFFFFFu ? 0xFFFFFFFFu : (UINT32)f;
}

extern "C" UINT32 get_tbclk(void)
{
    return (get_bus_freq() + 7) / 8;
}

extern "C" UINT32 hw_decrementer_value(void)
{
    return g_dec_value;
}

extern "C" UINT32 hw_clock_reg(void (*tick)(UINT32 programCounter))
{
    g_dec_value = get_tbclk() / 1000;
    if (g_dec_value == 0)
        rko_log_exc("hw_clock_reg", "no time-base clock (PLL status 0x%08X): no tick",
                    plat_reg_read32(ccsr(GUTS_PORPLLSR)));
    setDEC(g_dec_value);
    setDECAR(g_dec_value);
    setTCR(PLAT_TCR_DIE | PLAT_TCR_ARE);
    setTSR(0xFFFFFFFFu);
    plat_reg_write32(ccsr(PIC_TFRR), 1000);
    systemTick = tick;
    return 1;
}

extern "C" void hw_handle_dec(void)
{
    setTSR(PLAT_TSR_DIS);
}

extern "C" UINT32 hw_clock_wait(UINT32 milliseconds)
{
    const UINT32 bcr = ccsr(PIC_GTBCR(0)), ccr = ccsr(PIC_GTCCR(0));
    if (!(plat_reg_read32(bcr) & PIC_GTBCR_CI)) {
        rko_log_exc("hw_clock_wait ", "timer 0 already in use");
        return 1;
    }
    UINT32 hz = plat_reg_read32(ccsr(PIC_TFRR));
    if (hz == 0)
        hz = get_tbclk() / 8;
    uint64_t count = (uint64_t)milliseconds * hz / 1000;
    if (count == 0)
        return 0;  // nothing to wait for (a zero count would never toggle)
    if (count > PIC_GT_COUNT_MASK)
        count = PIC_GT_COUNT_MASK;
    // The count replaces the previous one: ORed onto it, the waits would only grow.
    plat_reg_write32(bcr, PIC_GTBCR_CI | (UINT32)count);
    sync();
    plat_reg_write32(bcr, (UINT32)count);
    while (!(plat_reg_read32(ccr) & PIC_GTCCR_TOG)) {
    }
    plat_reg_write32(bcr, PIC_GTBCR_CI | (UINT32)count);
    sync();
    return 0;
}

extern "C" void cpu_cache_enable(UINT32)
{
    SYSINFO *si = sysinfoGet();
    UINT8 div = si != nullptr ? si->eeprom.qzk9.qz9_specific.L1ClockDiv : 0;
    if (div & 0x01)
        icache_disable();
    plat_reg_write32(ccsr(M8568_L2CTL), (div & 0x02) ? M8568_L2CTL_L2I
                                                    : (M8568_L2CTL_L2E | M8568_L2CTL_L2I));
    sync();
}

extern "C" void cpu_cache_disable(void)
{
    plat_reg_write32(ccsr(M8568_L2CTL), M8568_L2CTL_L2I);
    sync();
}

extern "C" void flushDataCacheAddress(void *pAddress, UINT32 length)
{
    line_ops(pAddress, length);
}

extern "C" void invalidateDataCacheAddress(void *pAddress, UINT32 length)
{
    line_ops(pAddress, length);
}

extern "C" void invalidateInstCacheAddress(void *pAddress, UINT32 length)
{
    line_ops(pAddress, length);
}
