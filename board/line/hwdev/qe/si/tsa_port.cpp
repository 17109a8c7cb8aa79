// The port registry's row operations.
#include "rko/tsa.h"

extern "C" UINT32 tsaSetSpeed(UINT32, UINT32)
{
    return TSA_ERR_UNSUPPORTED;  // a port's speed is fixed by its definition
}
