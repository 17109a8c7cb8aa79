// The IPv4 header without options: written with its checksum on transmission, checked against
// the bytes received on reception.
#include "rko/ip_wire.h"
#include "rko/ipapi.h"

// Sums 16-bit words in network order and folds the carries back in, so 0x1FFFE becomes 0xFFFF; an
// odd last octet counts as the high half of a word. Writing a header stores the complement of this
// sum, and checking one expects the sum over the whole header to be 0xFFFF.
extern "C" UINT32 ip_checksum_sum(const UINT8 *p, UINT32 len)
{
    UINT32 sum = 0;
    for (UINT32 i = 0; i + 1 < len; i += 2)
        sum += ip_get16(p + i);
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
    ip_put16(p + 2, f->totalLength);
    ip_put16(p + 4, f->id);
    ip_put16(p + 6, f->fragWord);
    p[8] = (UINT8)f->ttl;
    p[9] = (UINT8)f->protocol;
    // Must be zero while the sum is taken, or old bytes would enter the checksum.
    ip_put16(p + 10, 0);
    ip_put32(p + 12, f->src);
    ip_put32(p + 16, f->dst);
    ip_put16(p + 10, ~ip_checksum_sum(p, IP_HEADER_LEN) & 0xFFFF);
}

extern "C" UINT32 ip_header_check(const UINT8 *p, UINT32 received, IP_HDR_FIELDS *f,
                                  UINT32 *hdrLen, UINT32 *info)
{
    *info = 0;
    if (received < IP_HEADER_LEN || (p[0] >> 4) != 4 || (p[0] & 0xF) < 5)
        return IP_ERR_HEADER;
    UINT32 ihl = (p[0] & 0xFu) * 4;
    UINT32 total = ip_get16(p + 2);
    // With 46 octets received, a total length of 30 passes and 200 fails. This also keeps the sum
    // below within the received bytes.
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
    // The fields are filled in only after all checks passed; on failure *f is left as it was.
    f->tos = p[1];
    f->totalLength = total;
    f->id = ip_get16(p + 4);
    f->fragWord = ip_get16(p + 6);
    f->ttl = p[8];
    f->protocol = p[9];
    f->src = ip_get32(p + 12);
    f->dst = ip_get32(p + 16);
    return 0;
}
