// The link benchmark's baseline: a plain shared-memory ring each way between the benchmark and
// a small echo program (hbus_ring_echo, run under qemu-ppc as the board would be), polled by both
// ends. One producer and one consumer per ring; every word big-endian, as the board writes it.
//
// File layout: word 0 kRingMagic, word 1 stop (non-zero: the echo program ends), then the ring
// towards the echo end at kRingToEcho and the one back at kRingBack. A ring: head (the
// producer's count of entries put) at +0, tail (the consumer's count taken) at +64, then
// kRingEntries entries of kRingSlot bytes: length u32, data.
#pragma once

#include <stdint.h>
#include <string.h>

namespace hbusring {

constexpr uint32_t kRingMagic = 0x51524E47u; // "QRNG"
constexpr uint32_t kRingEntries = 1024;
constexpr uint32_t kRingSlot = 2048;
constexpr uint32_t kRingMaxData = kRingSlot - 4;
constexpr uint32_t kRingBytes = 128 + kRingEntries * kRingSlot;
constexpr uint32_t kRingToEcho = 4096;
constexpr uint32_t kRingBack = kRingToEcho + kRingBytes;
constexpr uint32_t kRingFileSize = kRingBack + kRingBytes;

inline uint32_t ToBe(uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap32(v);
#else
    return v;
#endif
}

inline uint32_t LoadBe(const uint8_t *p)
{
    return ToBe(__atomic_load_n(reinterpret_cast<const uint32_t *>(p), __ATOMIC_ACQUIRE));
}

inline void StoreBe(uint8_t *p, uint32_t v)
{
    __atomic_store_n(reinterpret_cast<uint32_t *>(p), ToBe(v), __ATOMIC_RELEASE);
}

// false: the ring is full.
inline bool Put(uint8_t *ring, const void *data, uint32_t n)
{
    uint32_t head = LoadBe(ring), tail = LoadBe(ring + 64);
    if (head - tail >= kRingEntries)
        return false;
    uint8_t *e = ring + 128 + (head % kRingEntries) * kRingSlot;
    StoreBe(e, n);
    memcpy(e + 4, data, n);
    StoreBe(ring, head + 1);
    return true;
}

// The length taken into out (kRingMaxData bytes), or -1 when the ring is empty.
inline int Get(uint8_t *ring, void *out)
{
    uint32_t head = LoadBe(ring), tail = LoadBe(ring + 64);
    if (head == tail)
        return -1;
    const uint8_t *e = ring + 128 + (tail % kRingEntries) * kRingSlot;
    uint32_t n = LoadBe(e);
    if (n > kRingMaxData)
        n = kRingMaxData;
    memcpy(out, e + 4, n);
    StoreBe(ring + 64, tail + 1);
    return (int)n;
}

} // namespace hbusring
