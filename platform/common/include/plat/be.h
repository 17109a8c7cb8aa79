// Big-endian field access for wire, window and device structures (and, below, the little-endian
// ones of the host's own structures). Board code reads and writes
// every such field through these, so it behaves the same on the board and on a little-endian host.
#pragma once
#include <stdint.h>

static inline uint16_t be_get16(const void *p)
{
    const uint8_t *b = (const uint8_t *)p;
    return (uint16_t)((b[0] << 8) | b[1]);
}

static inline uint32_t be_get32(const void *p)
{
    const uint8_t *b = (const uint8_t *)p;
    return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
}

static inline void be_put16(void *p, uint16_t v)
{
    uint8_t *b = (uint8_t *)p;
    b[0] = (uint8_t)(v >> 8);
    b[1] = (uint8_t)v;
}

static inline void be_put32(void *p, uint32_t v)
{
    uint8_t *b = (uint8_t *)p;
    b[0] = (uint8_t)(v >> 24);
    b[1] = (uint8_t)(v >> 16);
    b[2] = (uint8_t)(v >> 8);
    b[3] = (uint8_t)v;
}

// Little-endian fields, for the host's own structures (the host packet header, the older board
// family's window), in the same family.
static inline uint16_t le_get16(const void *p)
{
    const uint8_t *b = (const uint8_t *)p;
    return (uint16_t)(b[0] | (b[1] << 8));
}

static inline uint32_t le_get32(const void *p)
{
    const uint8_t *b = (const uint8_t *)p;
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

static inline void le_put16(void *p, uint16_t v)
{
    uint8_t *b = (uint8_t *)p;
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
}

static inline void le_put32(void *p, uint32_t v)
{
    uint8_t *b = (uint8_t *)p;
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
    b[2] = (uint8_t)(v >> 16);
    b[3] = (uint8_t)(v >> 24);
}

// Runs of 32-bit words, as the message bodies carry their tables.
static inline void be_put32s(void *p, const uint32_t *w, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        be_put32((uint8_t *)p + 4 * i, w[i]);
}

static inline void be_get32s(const void *p, uint32_t *w, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        w[i] = be_get32((const uint8_t *)p + 4 * i);
}
