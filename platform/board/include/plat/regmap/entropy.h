// The board's random source: a small register block on the local bus whose data register gives
// a fresh 32-bit word from the host's entropy on every read.
#pragma once

#include "plat/regmap/addrmap.h"

#define QZ_ENTROPY_BYTES 0x10u
#define QZ_ENTROPY_DATA 0x0u       // read: the next random word
#define QZ_ENTROPY_STATUS 0x4u     // read: QZ_ENTROPY_READY
#define QZ_ENTROPY_COUNT 0x8u      // read: words given so far
#define QZ_ENTROPY_READY 0x1u
