// The network information block, made by the boot step ip_init and anchored in the kernel
// context and in pIPnetInfo.
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/netinfo.h"
#include "rko/rkoctx.h"

NETINFO *pIPnetInfo;

extern "C" UINT32 ip_init(void)
{
    NETINFO *n = static_cast<NETINFO *>(mem_alloc_z(sizeof(NETINFO), MEM_TYPE_GENERAL));
    if (n == nullptr) {
        rko_log_exc("ip_init", "no memory for the network information block");
        return ETH_ERR_NO_MEMORY;
    }
    n->netInfoID = NETINFO_ID;
    pIPnetInfo = n;
    rkoctx.rkonetinfo = n;
    ipethTCB = nullptr;
    ethernet_reset_resources();
    return 0;
}
