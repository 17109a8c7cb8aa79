// The IP part's share of a kernel image: the boot step, the Ethernet controllers' start-up, the
// PHY rows of the component table and "$ipeth".
#include "rko/boardsvc.h"
#include "rko/ethhw.h"
#include "rko/ip_image.h"
#include "rko/netinfo.h"
#include "rko/qzspec.h"

namespace {

const RKO_IP_PART kIpPart = {ip_init, m8568_eth_init, tsk_ipeth};

}  // namespace

extern "C" void rko_ip_compose(void)
{
    hwmap_set_init("eTSEC #1 PHY", m8568_phy_init);
    hwmap_set_init("eTSEC #2 PHY", m8568_phy_init);
    hwmap_set_init("QE Eth #1 PHY", m8568_phy_init);
    rko_ip_part_install(&kIpPart);
}
