// The board's random source: words drawn from the host's getrandom, 64 at a time.
#include <errno.h>
#include <stdio.h>
#include <sys/random.h>

#include <mutex>

#include "models_int.h"
#include "plat/regmap/entropy.h"

// Backs a device whose data register hands out random 32-bit words. A read reaches entropy_read
// through the PLAT_DEV callbacks, and next_word serves it from a pool in the state, which it
// refills once the pool has run out. One mutex guards the pool and the count of words handed out,
// so concurrent reads take different slots.
struct EntropyState {
    std::mutex mu;
    uint32_t words[64];
    unsigned left = 0;
    uint32_t count = 0;
    PLAT_DEV dev;
};

namespace {

uint32_t next_word(EntropyState *s)
{
    std::lock_guard<std::mutex> l(s->mu);
    if (s->left == 0) {
        size_t got = 0;
        while (got < sizeof s->words) {
            ssize_t n = getrandom((char *)s->words + got, sizeof s->words - got, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                perror("platform: getrandom");
                break;
            }
            got += (size_t)n;
        }
        s->left = 64;
    }
    s->count++;
    // Slots go from the top down: the first word after a refill is words[63], the last is
    // words[0].
    return s->words[--s->left];
}

uint32_t entropy_read(void *opaque, uint32_t off, unsigned size)
{
    EntropyState *s = (EntropyState *)opaque;
    if (size != 4)
        return 0;
    switch (off) {
    case QZ_ENTROPY_DATA:
        return next_word(s);
    case QZ_ENTROPY_STATUS:
        return QZ_ENTROPY_READY;
    case QZ_ENTROPY_COUNT: {
        std::lock_guard<std::mutex> l(s->mu);
        return s->count;
    }
    default:
        return 0;
    }
}

void entropy_write(void *, uint32_t, uint32_t, unsigned) {}

}  // namespace

EntropyState *entropy_create(void)
{
    EntropyState *s = new EntropyState;
    s->dev = PLAT_DEV{"entropy", QZ_ADDR_ENTROPY, QZ_ENTROPY_BYTES, entropy_read, entropy_write, s};
    return s;
}

void entropy_free(EntropyState *s)
{
    delete s;
}

const PLAT_DEV *entropy_dev(EntropyState *s)
{
    return &s->dev;
}
