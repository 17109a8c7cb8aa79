// The 16-bit frame check sequence of HDLC and MTP2 (x^16 + x^12 + x^5 + 1, bits reflected,
// preset and inverted): sent low octet first after the unit.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint16_t plat_fcs16(const uint8_t *data, size_t n);

#ifdef __cplusplus
}
#endif
