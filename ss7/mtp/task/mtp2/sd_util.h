// Reports of the MTP2 layer: printed texts and numbered errors, formatted once here.
#pragma once

#include "mtp2/sd.h"

// SPrint of a formatted text.
void sdPrint(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// SLogError of a formatted text under error number `num`.
void sdLog(ErrCode num, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Pst `pst` reversed: processors, entities and instances swapped.
void sdReversePst(const Pst *in, Pst *out);
