// Packet counts of a driver's interrupt handler and of its task, with the rate buckets the
// console shows as they stand.
#pragma once
#include "rko/types.h"

typedef struct PKTPERF {
    UINT32 rxCounter;
    UINT32 txCounter;
    UINT32 perfIdx;
    UINT32 rxPerfBuckets[16];
    UINT32 txPerfBuckets[16];
} PKTPERF;
