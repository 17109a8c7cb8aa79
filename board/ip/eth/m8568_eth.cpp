// The start-up of the board's Ethernet ports: both eTSECs and the UCC port get their operation
// tables and the hardware resource type, and each PHY row of the component table counts its link
// and gives it its MAC address from the board EEPROM.
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/qe.h"
#include "rko/cpu.h"
#include "rko/ethhw.h"
#include "rko/m8568.h"
#include "rko/netinfo.h"
#include "rko/qe.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/sysinfo.h"

namespace {

// Set by the first PHY row that passes its checks, so the EEPROM image is copied once for all
// rows. m8568_eth_init clears it, so the next start-up copies the image again.
bool g_eeprom_copied;

// Both branches fill the same slots, so code such as ethernet_update_status calls through the
// record without knowing which controller is behind it. A slot added to one branch needs its
// counterpart in the other.
void fill(ETHINFO *info, bool ucc)
{
    if (ucc) {
        info->ethspecLev1Define = uccethLev1Define;
        info->ethspecLev1Enable = uccethLev1Enable;
        info->ethspecLev1UpdateStatus = uccethLev1UpdateStatus;
        info->ethspecLev1CheckRxErrors = uccethLev1CheckRxErrors;
        info->ethspecLev1CheckTxErrors = uccethLev1CheckTxErrors;
        info->ethspecLev1ClearInterrupts = uccethLev1ClearInterrupts;
        info->ethspecEnableInterrupts = qe_enableint;
        info->hw_add_mcast = uccethLev1AddMCastAddr;
        info->hw_del_mcast = uccethLev1DelMCastAddr;
        info->hw_update_status = uccethLev1UpdateStatus;
        info->hw_get_stats = uccethLev1GetStats;
    } else {
        info->ethspecLev1Define = etsecLev1Define;
        info->ethspecLev1Enable = etsecLev1Enable;
        info->ethspecLev1UpdateStatus = etsecLev1UpdateStatus;
        info->ethspecLev1CheckRxErrors = etsecLev1CheckRxErrors;
        info->ethspecLev1CheckTxErrors = etsecLev1CheckTxErrors;
        info->ethspecLev1ClearInterrupts = etsecLev1ClearInterrupts;
        info->ethspecEnableInterrupts = hwisr_enableint;
        info->hw_add_mcast = etsecLev1AddMCastAddr;
        info->hw_del_mcast = etsecLev1DelMCastAddr;
        info->hw_update_status = etsecLev1UpdateStatus;
        info->hw_get_stats = etsecLev1GetStats;
    }
}

}  // namespace

extern "C" UINT32 m8568_etsec_init(UINT32 port)
{
    // Ports count from 0 here: 0 and 1 are the eTSECs and 2 is the UCC port. A number outside the
    // range leaves the pointer null and is refused before any hardware call.
    ETHINFO *info = port <= 1 ? eth_port_info(port) : nullptr;
    if (info == nullptr)
        return ETH_ERR_PORT;
    fsethHwInit();
    fill(info, false);
    return 0;
}

extern "C" UINT32 m8568qe_eth_init(UINT32 port)
{
    ETHINFO *info = port == 2 ? eth_port_info(port) : nullptr;
    if (info == nullptr)
        return ETH_ERR_PORT;
    fsethHwInit();
    fill(info, true);
    return 0;
}

extern "C" UINT32 m8568qe_ucc_init(void)
{
    UINT32 qe = mpcGetQE();
    plat_reg_write32(qe + QE_CMX_REG(2), 0x60006000u);   // cmxucr2
    plat_reg_write32(qe + QE_CMX_REG(4), 0x60006000u);   // cmxucr4
    return 0;
}

// The steps run in port order and stop at the first error, which is returned; the ports after it
// then have no operation table.
extern "C" UINT32 m8568_eth_init(void)
{
    g_eeprom_copied = false;
    UINT32 st = m8568_etsec_init(0);
    if (st == 0)
        st = m8568_etsec_init(1);
    if (st == 0)
        st = m8568qe_eth_init(2);
    if (st == 0)
        st = m8568qe_ucc_init();
    return st;
}

extern "C" UINT32 m8568_phy_init(RKOCOMP *comp)
{
    SYSINFO *si = sysinfoGet();
    // A null row becomes link 0, which has no port record, so it ends in ETH_ERR_PORT below.
    UINT32 link = comp != nullptr ? comp->index : 0;
    // Links count from 1 and port records from 0. The test keeps link - 1 from wrapping round for
    // link 0.
    ETHINFO *info = link >= 1 ? eth_port_info(link - 1) : nullptr;
    SYSIP_ETH *rec = ethernet_sysip(link);
    if (si == nullptr || info == nullptr || rec == nullptr || link > 4)
        return ETH_ERR_PORT;
    if (!g_eeprom_copied) {
        g_eeprom_copied = true;
        const UINT8 *img = reinterpret_cast<const UINT8 *>(&qzk9_eeprom);
        UINT8 *dst = si->eeprom.max_eeprom;
        // Octets 0 to 19 and 36 to 99 come from the image; 20 to 35 keep what the system record
        // already holds. hws_sysinit_eeprom must follow both copies.
        memcpy(dst, img, 20);
        memcpy(dst + 36, img + 36, 64);
        hws_sysinit_eeprom(si);
    }
    // The count is the highest link number that link_info in rt_eth.cpp accepts, so a refused row
    // must not raise it, and a row run twice would count its link twice.
    si->ip.netStatus.ethCount++;
    memcpy(rec->config.macAddr, si->general.eth[link - 1].eth_addr, 6);
    rec->linkNum = link;
    info->ethResType = ETH_RES_TYPE;
    // 3 is the ethSpeed value that goes with ETH_SPEED_1000, so both records start with the same
    // speed.
    info->ethSpeed = 3;
    rec->status.speed = ETH_SPEED_1000;
    return 0;
}
