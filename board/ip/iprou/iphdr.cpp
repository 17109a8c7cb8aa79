// The IPv4 header without options: written with its checksum on transmission, checked against
// the bytes received on reception.
#include "rko/ipapi.h"

namespace {

UINT32 be16(const UINT8 *p)
{
    return (UINT32)p[0] << 8 | p[1];
}

UINT32 be32(const UINT8 *p)
{
    return be16(p) << 16 | be16(p + 2);
}

void put16(UINT8 *p, UINT32 v)
{
    p[0] = (UINT8)(v >> 8);
    p[1] = (UINT8)v;
}

void put32(UINT8 *p, UINT32 v)
{
    put16(p, v >> 16);
    put16(p + 2, v);
}

}  // namespace

extern "C" UINT32 ip_checksum_sum(const UINT8 *p, UINT32 len)
{
    UINT32 sum = 0;
    for (UINT32 i = 0; i + 1 < len; i += 2)
        sum += be16(p + i);
    if (len & 1)
        sum += (UINT32)p[len - 1] << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return sum;
}

extern "C" void ip_header_write(UINT8 *p, const IP_HDR_FIELDS *f)
{
    p[0] = 0x45;
    p[1] = (UINT8)f->tos;
    put16(p + 2, f->totalLength);
    put16(p + 4, f->id);
    put16(p + 6, f->fragWord);
    p[8] = (UINT8)f->ttl;
    p[9] = (UINT8)f->protocol;
    put16(p + 10, 0);
    put32(p + 12, f->src);
    put32(p + 16, f->dst);
    put16(p + 10, ~ip_checksum_sum(p, IP_HEADER_LEN) & 0xFFFF);
}

extern "C" UINT32 ip_header_check(const UINT8 *p, UINT32 received, IP_HDR_FIELDS *f,
                                  UINT32 *hdrLen, UINT32 *info)
{
    *info = 0;
    if (received < IP_HEADER_LEN || (p[0] >> 4) != 4 || (p[0] & 0xF) < 5)
        return IP_ERR_HEADER;
    UINT32 ihl = (p[0] & 0xFu) * 4;
    UINT32 total = be16(p + 2);
    if (ihl > received || total < ihl || total > received) {
        *info = total;
        return IP_ERR_HEADER;
    }
    UINT32 sum = ip_checksum_sum(p, ihl);
    if (sum != 0xFFFF) {
        *info = sum;
        return IP_ERR_CHECKSUM;
    }
    *hdrLen = ihl;
    f->tos = p[1];
    f->totalLength = total;
    f->id = be16(p + 4);
    f->fragWord = be16(p + 6);
    f->ttl = p[8];
    f->protocol = p[9];
    f->src = be32(p + 12);
    f->dst = be32(p + 16);
    return 0;
}
