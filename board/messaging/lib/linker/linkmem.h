// The linker's memory: general board memory of the calling task, with sizes no real module
// reaches refused up front (a size from the host must never wrap the allocator's arithmetic).
#pragma once
#include "rko/types.h"

#define LINK_ALLOC_MAX 0x10000000u   /* 256 MiB: more than any board has for one module */

void *link_alloc(UINT32 size);
void link_free(void *p);
