// What every layer of the IP stack shares: the size-graded descriptor pools, the class-of-service
// maps between the TOS octet and a descriptor's class, and the counting operations on the
// system-information counters.
#include <stdio.h>

#include "rko/ipapi.h"
#include "rko/netinfo.h"

namespace {

// Hands out packet descriptors by size, converts between TOS and class of service, and adds to
// traffic counters. ipeth_create_pools must run first: it fills rxtxdPool with pools of doubling
// size, and ipAllocateRxtxd relies on that rising order to try the smallest fit first. The four
// ipapi_comm_stat functions only choose direction and outcome for stat.
const UINT32 kSmallestPool = 256;

}  // namespace

extern "C" UINT32 ipeth_create_pools(const char **failed)
{
    // Static because *failed may still point to it after an error return.
    static char name[32];
    *failed = "$ipeth res";
    UINT32 st = rxtxd_pool_create(&pIPnetInfo->ipResRxtxdPool, IP_RES_POOL_PAYLOAD, nullptr,
                                  const_cast<char *>("$ipeth res"));
    if (st != 0)
        return st;
    for (UINT32 i = 0; i < IP_RXTXD_SIZES; i++) {
        NETINFO_PKT_POOL &p = pIPnetInfo->rxtxdPool[i];
        // Sizes double from 256: index 1 gives 512, index 2 gives 1024.
        p.bufferSize = kSmallestPool << i;
        snprintf(name, sizeof name, "$ipeth RXTXD size %u", p.bufferSize);
        *failed = name;
        st = rxtxd_pool_create(&p.poolKey, p.bufferSize, nullptr, name);
        if (st != 0)
            return st;
    }
    *failed = nullptr;
    return 0;
}

extern "C" RXTXD *ipAllocateRxtxd(UINT32 size, UINT32 *status)
{
    *status = 0;
    // If the fitting pool is empty, larger ones are tried: a size of 300 skips 256 and starts at
    // 512.
    for (UINT32 i = 0; i < IP_RXTXD_SIZES; i++) {
        NETINFO_PKT_POOL &p = pIPnetInfo->rxtxdPool[i];
        if (size > p.bufferSize || p.poolKey == nullptr)
            continue;
        RXTXD *r = rxtxd_allocate(p.poolKey);
        if (r != nullptr) {
            rxtxd_set_protocol(r, RXTXD_PROT_TYPE_IP);
            *status = 0;
            return r;
        }
        *status = IP_ERR_NO_RXTXD;
    }
    // Still 0 means that no existing pool was big enough, as opposed to big enough but empty.
    if (*status == 0)
        *status = IP_ERR_TOO_LONG;
    return nullptr;
}

extern "C" UINT32 ipClassOfServiceFromTos(UINT32 tos)
{
    // Only the top three bits count, so 0x34 is treated as 0x20 and gives 5.
    switch (tos & 0xE0) {
    case 0x00:
        return 3;
    case 0x20:
        return 5;
    case 0x40:
        return 7;
    default:
        return 2;
    }
}

extern "C" UINT32 ipTosFromClassOfService(UINT32 classOfService)
{
    // Not an exact inverse: class 4 gives 0x24, which maps back to 5.
    static const UINT8 kTos[8] = {0x00, 0x00, 0x00, 0x00, 0x24, 0x34, 0x54, 0x5C};
    return kTos[classOfService & 7];
}

namespace {

// Counts on each of the two records that is given: a frame and its bytes, or a failure with
// its reason and information word.
void stat(QZIP_COMM_STATS *a, QZIP_COMM_STATS *b, bool rx, bool failed, UINT32 x, UINT32 info)
{
    // Either record may be null and is then skipped.
    QZIP_COMM_STATS *both[2] = {a, b};
    for (QZIP_COMM_STATS *s : both) {
        if (s == nullptr)
            continue;
        QZIP_DATA_STATS &d = rx ? s->rx : s->tx;
        if (failed) {
            d.fails++;
            d.lastReason = x;
            d.lastInfo = info;
        } else {
            d.frames++;
            d.bytes += x;
        }
    }
}

}  // namespace

extern "C" void ipapi_comm_stat_rx(QZIP_COMM_STATS *a, QZIP_COMM_STATS *b, UINT32 bytes)
{
    stat(a, b, true, false, bytes, 0);
}

extern "C" void ipapi_comm_stat_rx_err(QZIP_COMM_STATS *a, QZIP_COMM_STATS *b, UINT32 status,
                                       UINT32 info)
{
    stat(a, b, true, true, status, info);
}

extern "C" void ipapi_comm_stat_tx(QZIP_COMM_STATS *a, QZIP_COMM_STATS *b, UINT32 bytes)
{
    stat(a, b, false, false, bytes, 0);
}

extern "C" void ipapi_comm_stat_tx_err(QZIP_COMM_STATS *a, QZIP_COMM_STATS *b, UINT32 status,
                                       UINT32 info)
{
    stat(a, b, false, true, status, info);
}
