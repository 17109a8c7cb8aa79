// The interrupt table: 32 handlers indexed by board interrupt number, called by the board's
// interrupt vectoring with the key they were registered with.
#include <string.h>

#include "rko/cpu.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/mrg.h"
#include "rko/nobj.h"

namespace {
// Keeps the one table that ties a board interrupt number to a handler and its key. isr_init must
// succeed before register_isr can store anything; until then the pointer is null and both register
// and unregister return an error. A null isr_func marks an entry as free, so the zeroed table
// starts empty.
ISR_TABLE *g_isr;
}  // namespace

extern "C" UINT32 isr_init(void)
{
    UINT32 st = 0;
    g_isr = static_cast<ISR_TABLE *>(
        mrg_create(sizeof(ISR_TABLE), MEM_TYPE_GENERAL, RGD_FLAG_STATIC, "ISR_TBL", &st));
    if (g_isr == nullptr) {
        rko_log_exc("isr_init", "Unable to allocate ISR Table");
        return ISR_ERR_NO_MEMORY;
    }
    rko_led_log(12, 1);
    nobj_create(NOBJ_MEMORY, g_isr, "ISR Table");
    memset(g_isr, 0, sizeof *g_isr);
    rko_led_log(12, 2);
    rko_led_log(12, 15);
    return 0;
}

extern "C" ISR_TABLE *isr_table(void)
{
    return g_isr;
}

extern "C" UINT32 register_isr(ISR_FUNC isr, UINT32 isr_key, UINT32 isr_num)
{
    if (isr_num >= ISR_NUM_ENTRIES)
        return ISR_ERR_RANGE;
    if (g_isr == nullptr)
        return ISR_ERR_NO_MEMORY;
    ISR_ENTRY *e = &g_isr->entry[isr_num];
    // A taken entry is refused, never replaced, even for the same handler and key.
    if (e->isr_func != nullptr)
        return ISR_ERR_IN_USE;
    e->isr_key = isr_key;
    e->isr_func = isr;
    return 0;
}

extern "C" UINT32 unregister_isr(UINT32 isr_key, UINT32 isr_num)
{
    if (isr_num >= ISR_NUM_ENTRIES)
        return ISR_ERR_RANGE;
    if (g_isr == nullptr || g_isr->entry[isr_num].isr_func == nullptr)
        return ISR_ERR_EMPTY;
    ISR_ENTRY *e = &g_isr->entry[isr_num];
    // The key proves ownership: an entry stored with key 7 stays put when 99 is offered.
    if (e->isr_key != isr_key)
        return ISR_ERR_KEY;
    e->isr_func = nullptr;
    e->isr_key = 0;
    return 0;
}
