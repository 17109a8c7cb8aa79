// The Ethernet links as the rest of the IP stack sees them, by 1-based link number: the hardware
// resource types, link state, pause and resume, the up test, status updates, statistics and the
// multicast table of each port. Runs in "$ipeth".
#include <string.h>

#include "rko/cmd.h"
#include "rko/ethhw.h"
#include "rko/klog.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"

namespace {

// One hardware resource type with the function that creates it; cmds may be null when the type
// brings no commands.
struct EthHwRes {
    UINT32 resType;
    RESOURCE_CREATE resCreateFunc;
    CMD_KEYWORD *cmds;
};

// Rows below g_count are in use, in the order they were defined.
EthHwRes g_rows[ETH_HW_RES_MAX];
UINT32 g_count;

// Gives 0 while there is no system record, so link_info then refuses all links.
UINT32 eth_count()
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? si->ip.netStatus.ethCount : 0;
}

// The port record of a valid link with its level-1 context, else NULL.
ETHINFO *link_info(UINT32 link)
{
    // Link 0 is refused first because link - 1 would wrap. With three ports counted, links 1 to 3
    // lead to records 0 to 2 and link 4 gives null.
    if (link == 0 || link > eth_count())
        return nullptr;
    return eth_port_info(link - 1);
}

// Stricter than link_info: the port must also have a context that fsethCtxValid accepts. Pause,
// resume and the up test do without one; status updates, statistics and multicast need it.
ETHCTX *link_ctx(UINT32 link)
{
    ETHINFO *info = link_info(link);
    return info != nullptr && fsethCtxValid(info->pEthCtx) ? info->pEthCtx : nullptr;
}

}  // namespace

extern "C" void ethernet_reset_resources(void)
{
    memset(g_rows, 0, sizeof g_rows);
    g_count = 0;
}

extern "C" UINT32 ethernet_define_resource(UINT32 resType, RESOURCE_CREATE resCreateFunc,
                                           void *cmds)
{
    // A type already in the table keeps its first row; the new function and commands are ignored.
    for (UINT32 i = 0; i < g_count; i++)
        if (g_rows[i].resType == resType)
            return 0;
    if (g_count >= ETH_HW_RES_MAX) {
        rko_log("ethernet_define_resource", "Ethernet hardware resource types exceeded");
        return 0;
    }
    g_rows[g_count++] = EthHwRes{resType, resCreateFunc, static_cast<CMD_KEYWORD *>(cmds)};
    return 0;
}

extern "C" UINT32 ethernet_register_resources(TCB *ownerTCB, GPLQ *resQue, GPLQ *vsockQue)
{
    // A type that fails does not stop the others, and its commands are not added. If the second
    // and third of four rows fail, the fourth is still registered and the second row's status is
    // returned.
    UINT32 first = 0;
    for (UINT32 i = 0; i < g_count; i++) {
        UINT32 st = registerResource(g_rows[i].resType, g_rows[i].resCreateFunc, nullptr,
                                     ownerTCB, resQue, vsockQue);
        if (st != 0) {
            rko_log("ethernet_register_resources", "Register of resource type 0x%X failed: 0x%08X",
                    g_rows[i].resType, st);
            if (first == 0)
                first = st;
            continue;
        }
        if (g_rows[i].cmds != nullptr)
            cmdAddSet(g_rows[i].cmds);
    }
    return first;
}

extern "C" SYSIP_ETH *ethernet_sysip(UINT32 link)
{
    SYSINFO *si = sysinfoGet();
    // The bound is the size of the record table, not the count of links, because m8568_phy_init
    // needs the record before it has counted the link.
    if (si == nullptr || link == 0 || link >= SYSIP_NUM_ETH)
        return nullptr;
    return si->ip.eth[link];
}

extern "C" ETHINFO *ethernet_get_info(UINT32 link)
{
    return link_info(link);
}

extern "C" UINT32 ethernet_set_state(UINT32 link, UINT32 newState)
{
    SYSIP_ETH *rec = link_info(link) != nullptr ? ethernet_sysip(link) : nullptr;
    if (rec == nullptr)
        return ETH_API_ERR_LINK;
    // The new state is stored before ipInterfaceStateChange runs, so a reader called from there
    // sees it. Setting the same state again notifies nobody.
    if (rec->status.state != newState) {
        rec->status.state = newState;
        ipInterfaceStateChange(link);
    }
    return 0;
}

extern "C" UINT32 ethernet_is_up(UINT32 link)
{
    ETHINFO *info = link_info(link);
    // Tests the port's own status bit, not the state in the link record. An invalid link reads as
    // down, not as an error.
    return info != nullptr && (info->ethStatus & ETH_STATUS_UP) ? 1 : 0;
}

extern "C" UINT32 ethernet_pause(UINT32 link)
{
    ETHINFO *info = link_info(link);
    if (info == nullptr)
        return ETH_API_ERR_LINK;
    // A flag, not a count: one resume ends any number of pauses.
    info->ethPaused = 1;
    return 0;
}

extern "C" UINT32 ethernet_resume(UINT32 link)
{
    ETHINFO *info = link_info(link);
    if (info == nullptr)
        return ETH_API_ERR_LINK;
    info->ethPaused = 0;
    return 0;
}

extern "C" UINT32 ethernet_update_status(UINT32 link)
{
    ETHCTX *ctx = link_ctx(link);
    if (ctx == nullptr)
        return ETH_API_ERR_LINK;
    return ctx->pEthInfo->hw_update_status(ctx);
}

extern "C" UINT32 ethernet_get_stats(UINT32 link, ETH_HW_STATS *stats, UINT32 zeroflag)
{
    ETHCTX *ctx = link_ctx(link);
    if (ctx == nullptr || stats == nullptr)
        return ETH_API_ERR_LINK;
    return ctx->pEthInfo->hw_get_stats(ctx, stats, zeroflag);
}

extern "C" UINT32 ethernet_add_multicast(UINT32 link, const UINT8 *addr)
{
    ETHCTX *ctx = link_ctx(link);
    if (ctx == nullptr)
        return ETH_API_ERR_LINK;
    ETH_MCAST_TBL *t = &ctx->mcastTbl;
    if (t->mcastCount >= ETH_MCAST_MAX) {
        rko_log("ethernet_add_multicast", "Multicast Table Overflow");
        return ETH_API_ERR_MCAST_FULL;
    }
    // The row is written before the controller is told. If the controller refuses, lowering the
    // count takes the row back. Duplicates are not looked for: an address added twice takes two
    // rows, and one delete removes the first of them.
    memcpy(t->mcastAddr[t->mcastCount++], addr, 6);
    UINT32 st = ctx->pEthInfo->hw_add_mcast(ctx, addr);
    if (st != 0)
        t->mcastCount--;
    return st;
}

extern "C" UINT32 ethernet_del_multicast(UINT32 link, const UINT8 *addr)
{
    ETHCTX *ctx = link_ctx(link);
    if (ctx == nullptr)
        return ETH_API_ERR_LINK;
    ETH_MCAST_TBL *t = &ctx->mcastTbl;
    UINT32 i = 0;
    while (i < t->mcastCount && memcmp(t->mcastAddr[i], addr, 6) != 0)
        i++;
    if (i == t->mcastCount)
        return ETH_API_ERR_MCAST_NONE;
    // Closes the gap so the rows in use stay together. With 4 rows and i = 1, two rows (12 octets)
    // move down, the count becomes 3 and the old last row is cleared. The controller is called
    // after that, with the table already in its new form.
    memmove(t->mcastAddr[i], t->mcastAddr[i + 1], (t->mcastCount - i - 1) * 6);
    t->mcastCount--;
    memset(t->mcastAddr[t->mcastCount], 0, 6);
    return ctx->pEthInfo->hw_del_mcast(ctx, addr);
}

extern "C" void ethernet_log_packet(UINT32, UINT32, RXTXD *, UINT32)
{
}
