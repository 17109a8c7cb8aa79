// The TSI error interrupt (board interrupt 6, the clock monitor): the handler masks the line
// and triggers the switch task's clock-error event, so at most one clock error waits at a time;
// the fallback machine unmasks the line where it wants the next one.
#include "rko/cpu.h"
#include "rko/qzspec.h"
#include "rko/svcq.h"
#include "rko/tsi.h"

namespace {

// The interrupt key is 32 bits: it names the one event slot, not the event's address.
constexpr UINT32 kErrorKey = 1;
TASK_SQE *g_event;

}  // namespace

extern "C" void tsierr_isr(UINT32 isr_key)
{
    hwisr_disableint(HWISR_TSI);
    if (isr_key == kErrorKey && g_event != nullptr)
        task_triggerevt(g_event);   // kernel context: no system call
}

extern "C" UINT32 tdmclk_reg_errors(TASK_SQE *event)
{
    if (event == nullptr)
        return TSI_ERR_DATA;
    g_event = event;
    UINT32 st = register_isr(tsierr_isr, kErrorKey, HWISR_TSI);
    if (st != 0)
        return st;
    hwisr_enableint(HWISR_TSI);
    return 0;
}
