// The linker's memory (see linkmem.h).
#include "linkmem.h"

#include "rko/gpmem.h"
#include "rko/mrg.h"

// Wraps the board allocator: sizes of 0 or above LINK_ALLOC_MAX yield null, and freeing null does
// nothing.
void *link_alloc(UINT32 size)
{
    if (size == 0 || size > LINK_ALLOC_MAX)
        return nullptr;
    return mem_alloc_z(size, MEM_TYPE_GENERAL);
}

void link_free(void *p)
{
    if (p != nullptr)
        free_mem(p);
}
