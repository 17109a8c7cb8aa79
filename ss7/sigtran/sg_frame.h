/*
 * The sigtran module's start: the layers registered, the random source keyed, the adapter's
 * socket made (the module hook rkowrap_init calls this with a key from the board's source).
 */
#ifndef SIGTRAN_SG_FRAME_H
#define SIGTRAN_SG_FRAME_H

#include "sg_rand.h"

namespace sigtran {

void sgRegister(U32 board, const U8 randomKey[kRandomKeyLen]);
const char *sgErrorText(U32 errcode);

} // namespace sigtran

#endif
