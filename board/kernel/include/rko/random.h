// The board's random source, as task code reads it: only through these calls.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A fresh random word. */
UINT32 rko_random32(void);
/* Fills len bytes of buf with random octets (nothing for a null buffer). */
void rko_random(void *buf, UINT32 len);

#ifdef __cplusplus
}
#endif
