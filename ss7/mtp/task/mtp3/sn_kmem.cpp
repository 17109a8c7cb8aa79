// Where MTP3's control blocks come from on the board: the kernel's general memory, whose
// exhaustion returns to the caller (the runtime's static buffers of pool 0 hold the task).

#include "mtp3/sn.h"

#include "rko/gpmem.h"

namespace {

void *kAlloc(Size size) { return mem_alloc_z(size, 0); }
void kFree(void *p, Size) { free_mem(p); }

const SnMemOps kKernelMem = {kAlloc, kFree};

} // namespace

const SnMemOps *snKernelMem() { return &kKernelMem; }
