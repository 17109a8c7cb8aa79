// The isupdb task module: loaded with qzload before isup, it places the variant databases named
// by its options (every one by default) in kernel memory as named memory objects, where the ISUP
// layer finds them by name. It then holds, keeping the memory.
#include <stdint.h>

#include "rko/gpmem.h"
#include "rko/nobj.h"
#include "rko/task.h"
#include "si_dbload.h"

extern "C" int rko_printf(const char *format, ...);

namespace {

void *alloc(U32 size) { return mem_alloc(size, MEM_TYPE_GENERAL); }

U32 create(void *obj, const char *name) { return nobj_create(NOBJ_MEMORY, obj, name); }

void report(const char *name, const void *at, U32 len, U32 status)
{
    if (status == 0)
        rko_printf("isupdb: %s at 0x%08X, %u octets", name, (unsigned)(uintptr_t)at, (unsigned)len);
    else
        rko_printf("isupdb: %s not loaded (0x%X)", name, (unsigned)status);
}

void release(void *at) { free_mem(at); }

const SiDbLoadOps kOps = {alloc, create, report, release};

}  // namespace

extern "C" int main(void)
{
    TCB *self = rko_task_getcurr();
    U32 n = siDbLoad(self->cmd_line, &kOps);
    rko_printf("isupdb: %u variant databases loaded", (unsigned)n);
    rko_task_hold(nullptr, nullptr);
    return 0;
}
