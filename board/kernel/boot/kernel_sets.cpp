// Every console set of the kernel, for the images that offer them all.
#include "rko/boardsvc.h"

extern "C" {
UINT32 task_cmds(void);
UINT32 nobj_cmds(void);
UINT32 mrg_cmds(void);
UINT32 cpu_cmds(void);
UINT32 gpmem_cmds(void);
UINT32 gptim_cmds(void);
UINT32 pcmon_cmds(void);
UINT32 sysi_cmds(void);

const RKO_CONSOLE_SETS rko_kernel_console_sets = {
    task_cmds, nobj_cmds, mrg_cmds, cpu_cmds, gpmem_cmds, gptim_cmds, pcmon_cmds, sysi_cmds,
};
}
