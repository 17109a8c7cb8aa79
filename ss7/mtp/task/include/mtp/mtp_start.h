// The mtp module's start: what its init hook runs once before the service loop.
#pragma once

#include "ss7/ss_rt.h"

#ifdef __cplusplus
extern "C" {
#endif

// Attaches to MTP1 with the glue's callbacks, registers MTP2 (entities 22 and 13) and MTP3, and
// configures level 1 and MTP2. A refused attach (error 13090) registers nothing.
S16 mtpStart(U32 board, U32 gplib);

#ifdef __cplusplus
}
#endif
