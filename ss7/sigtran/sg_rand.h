/*
 * The module's random words (SRandom): ChaCha20 keyed once at start from the board's random
 * source, its key replaced by the first half of every block (what one block gave cannot be found
 * again from the state). Verification tags, initial TSNs and the cookie secrets come from here.
 */
#ifndef SIGTRAN_SG_RAND_H
#define SIGTRAN_SG_RAND_H

#include "ss7/gen.h"

namespace sigtran {

constexpr U32 kRandomKeyLen = 32;

void sgRandomKey(const U8 key[kRandomKeyLen]);
/* The next word; ROK. */
S16 SRandom(U32 *value);
/* ChaCha20's block function (RFC 8439 2.3): 16 words from key, counter and nonce. */
void sgChaChaBlock(const U32 key[8], U32 counter, const U32 nonce[3], U32 out[16]);

} // namespace sigtran

#endif
