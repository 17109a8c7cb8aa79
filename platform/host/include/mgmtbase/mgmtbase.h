// mgmtbase: the SS7 management base library. One hlk handle per board and host channel for the
// management libraries: SS7MgmtInit opens that host channel of the board (one already open gives
// its handle again), SS7MgmtTerm closes it. Results: 0, or an hlk reason (hlk_get_last_error).
#pragma once

#include <stdint.h>

// option is not used.
uint32_t SS7MgmtInit(uint16_t board, uint16_t channel, uint32_t option, uint16_t *handle);
uint32_t SS7MgmtTerm(uint16_t board, uint16_t channel);
