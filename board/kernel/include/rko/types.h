// Scalar types and id-word helpers shared by every kernel part.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;

/* A four-character id word as it reads in memory ("!tcb" is 0x21746362). */
#define RKO_ID(a, b, c, d) \
    (((UINT32)(UINT8)(a) << 24) | ((UINT32)(UINT8)(b) << 16) | ((UINT32)(UINT8)(c) << 8) | (UINT32)(UINT8)(d))

/* Status codes: 0 success, otherwise module << 24 | number. */
#define RKO_STATUS(module, number) (((UINT32)(module) << 24) | (UINT32)(number))
