// ChaCha20 as the module's generator of random words (see sg_rand.h).
#include "sg_rand.h"

#include <string.h>

namespace sigtran {

namespace {

// Produces random words from a ChaCha20 keystream whose state is held in gen. sgRandomKey must
// load a key before the first SRandom. SRandom calls refill when left is 0, and refill runs
// sgChaChaBlock once, splitting its 16 words into the next key and eight words to hand out.
struct Generator {
    U32 key[8];
    U32 counter;
    U32 out[8]; // the second half of the last block, handed out word by word
    U32 left;
};
Generator gen;

U32 rotl(U32 x, int n) { return (x << n) | (x >> (32 - n)); }

void quarter(U32 *x, int a, int b, int c, int d)
{
    x[a] += x[b];
    x[d] = rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = rotl(x[b] ^ x[c], 7);
}

void refill()
{
    static const U32 nonce[3] = {0, 0, 0};
    U32 block[16];
    sgChaChaBlock(gen.key, gen.counter++, nonce, block);
    memcpy(gen.key, block, sizeof gen.key);
    memcpy(gen.out, block + 8, sizeof gen.out);
    memset(block, 0, sizeof block);
    gen.left = 8;
}

} // namespace

void sgChaChaBlock(const U32 key[8], U32 counter, const U32 nonce[3], U32 out[16])
{
    U32 s[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    memcpy(s + 4, key, 32);
    s[12] = counter;
    memcpy(s + 13, nonce, 12);
    U32 x[16];
    memcpy(x, s, sizeof x);
    // Each pass makes two of the twenty rounds: four columns, then four diagonals.
    for (int i = 0; i < 10; i++) {
        quarter(x, 0, 4, 8, 12);
        quarter(x, 1, 5, 9, 13);
        quarter(x, 2, 6, 10, 14);
        quarter(x, 3, 7, 11, 15);
        quarter(x, 0, 5, 10, 15);
        quarter(x, 1, 6, 11, 12);
        quarter(x, 2, 7, 8, 13);
        quarter(x, 3, 4, 9, 14);
    }
    // Adding the input state keeps the block from being undone by running the rounds backwards.
    for (int i = 0; i < 16; i++)
        out[i] = x[i] + s[i];
}

void sgRandomKey(const U8 key[kRandomKeyLen])
{
    for (int i = 0; i < 8; i++) // the key's words little-endian, as RFC 8439 reads them
        gen.key[i] = static_cast<U32>(key[4 * i]) | static_cast<U32>(key[4 * i + 1]) << 8 |
                     static_cast<U32>(key[4 * i + 2]) << 16 | static_cast<U32>(key[4 * i + 3]) << 24;
    gen.counter = 0;
    // Words left from an earlier key are dropped, so the next SRandom refills under the new one.
    gen.left = 0;
}

S16 SRandom(U32 *value)
{
    if (gen.left == 0)
        refill();
    *value = gen.out[8 - gen.left];
    // With left 8 the index is 0, with left 1 it is 7; a word handed out is erased from the state.
    gen.out[8 - gen.left] = 0;
    gen.left--;
    return ROK;
}

} // namespace sigtran
