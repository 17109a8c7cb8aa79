// The kernel context.
#include "rko/rkoctx.h"

// Holds the single shared context; both accessors return addresses within it.
RKOCTX rkoctx;

extern "C" RKOCTX *rko_rkoctx(void)
{
    return &rkoctx;
}

extern "C" SYM_TABLE *rkoGetSymbolTable(void)
{
    return &rkoctx.rkoSymTab;
}
