// Big-endian fields of the IP stack's wire formats (IPv4 and ARP headers), read and written in
// place.
#pragma once
#include "rko/types.h"

static inline UINT32 ip_get16(const UINT8 *p)
{
    return (UINT32)p[0] << 8 | p[1];
}

static inline UINT32 ip_get32(const UINT8 *p)
{
    return ip_get16(p) << 16 | ip_get16(p + 2);
}

static inline void ip_put16(UINT8 *p, UINT32 v)
{
    p[0] = (UINT8)(v >> 8);
    p[1] = (UINT8)v;
}

static inline void ip_put32(UINT8 *p, UINT32 v)
{
    ip_put16(p, v >> 16);
    ip_put16(p + 2, v);
}
