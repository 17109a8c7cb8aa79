// "$ipeth": owner of the Ethernet hardware resources. At start-up it registers the resource
// types, makes Ethernet-n on every link and attaches it to its level 1, then checks the links
// every 250 ms and serves its queue. The route table, the descriptor pools and the links'
// interface records and broadcast interfaces are made here, then the router, UDP and ICMP.
#include <stdio.h>
#include <string.h>

#include "rko/arp.h"
#include "rko/ipapi.h"
#include "rko/ipoe.h"
#include "rko/ipres.h"
#include "rko/klog.h"
#include "rko/netinfo.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "rko/vsock.h"

// Brings the IP stack up step by step in one task, then keeps it following the Ethernet links.
// Resource types are registered before resources are created from them, links exist before the IP
// layer is attached to them, and routes exist before the protocols start. Early failures end in a
// loop that just serves the queue, while later ones are logged and the task still goes on to its
// link check. The periodic check compares each port with its last seen state and passes changes on
// to the interface and route records.
TCB *ipethTCB;
// Indexed by link number counted from 1, so entry 0 stays unused. ethValid is 0 until a link has
// been looked at once.
IPETH_ETH_LAST ipethEthLast[17];

namespace {

GPTIMER *g_link_timer;

// Read afresh on each call. Without the system information block the count is 0, so the loops
// bounded by it do not run.
UINT32 eth_links()
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? si->ip.netStatus.ethCount : 0;
}

// Does not return, and callers rely on that: tsk_ipeth goes on to use pIPnetInfo right after the
// branch that found it null.
[[noreturn]] void hold_and_serve()
{
    rko_task_hold(nullptr, IPETH_TASK_NAME);
    for (;;)
        rko_svcq_serve();
}

}  // namespace

// Returns how many links were created, and stops at the first failure with its code in *status. If
// link 1 succeeds and link 2 cannot be created, the result is 1 with *status set, so the two must
// be read together.
extern "C" UINT32 ipeth_start_links(UINT32 *status)
{
    static const char fn[] = "startIPResources";
    SYSINFO *si = sysinfoGet();
    UINT32 counted = 0;
    *status = 0;
    for (UINT32 n = 1; n <= eth_links() && n < SYSIP_NUM_ETH; n++) {
        SYSIP_ETH *rec = ethernet_sysip(n);
        ETH_HW_CFG cfg{};
        if (rec != nullptr)
            memcpy(cfg.ethAddr, rec->config.macAddr, 6);
        // Links count from 1 and the hardware from 0: Ethernet-1 gets ethNum 0.
        cfg.ethNum = n - 1;
        ETHINFO *info = ethernet_get_info(n);
        if (info == nullptr) {
            rko_log(fn, "invalid Ethernet interface #%u", n);
            *status = ETH_ERR_INVALID_LINK;
            break;
        }
        info->ifNum = n;
        char name[RES_NAME_LEN];
        snprintf(name, sizeof name, "%s%1u", "Ethernet-", n);
        UINT32 hRes = 0;
        UINT32 st = createResource(name, info->ethResType, &cfg, &hRes);
        if (st != 0) {
            rko_log(fn, "Create Ethernet Resource Failed: 0x%08X", st);
            *status = st;
            break;
        }
        ethernet_set_state(n, ETH_STATE_CREATED);
        // si needs no test here, because without it eth_links() gives 0 and the loop is not
        // entered.
        si->general.eth[n - 1].eth_restype = info->ethResType;
        // Counted before the attach, so a link that is created but fails to attach is still in the
        // result.
        counted++;
        RESCTX *res = res_from_handle(hRes);
        UINT32 hAttach = 0;
        st = 0;
        res->resAttach(hRes, const_cast<char *>(""), nullptr, &hAttach, &st);
        if (st != 0) {
            rko_log(fn, "Attach Ethernet Resource to Level 1 Failed");
            *status = st;
            break;
        }
        // The link stays in this state until ipeth_start_ipoe has attached the IP layer and sets
        // it to DISABLED.
        ethernet_set_state(n, ETH_STATE_ATTACHING);
    }
    return counted;
}

// Timer callback. It refreshes each port's status, tells the interface and route records about a
// change in status or speed, and does the costlier table work at most once per run, however many
// links changed.
extern "C" void linkStateCheck(GPTIMER *, void *)
{
    if (pIPnetInfo == nullptr)
        return;
    for (UINT32 i = 0; i < eth_links() && i < ETH_NUM_PORTS; i++) {
        ETHINFO *info = &pIPnetInfo->ethInfo[i];
        // A port without a context is skipped and its last record stays invalid, so it counts as
        // changed the first time it is seen with one.
        if (info->pEthCtx == nullptr)
            continue;
        UINT32 n = i + 1;
        ethernet_update_status(n);
        IPETH_ETH_LAST &last = ipethEthLast[n];
        bool changed = last.ethValid == 0 || last.ethStatus != info->ethStatus ||
                       last.ethSpeed != info->ethSpeed;
        last.ethValid = 1;
        last.ethStatus = info->ethStatus;
        last.ethSpeed = info->ethSpeed;
        if (changed) {
            // Bit 0 asks for the synchronisation after the loop. It is tested there on its own, so
            // a request already standing in the bit is served even when no link changed in this
            // run.
            pIPnetInfo->netControl |= 1;
            ipInterfaceStateChange(n);
            if (pIPnetInfo->routeTable != nullptr)
                ipRouteStateChange(static_cast<IPROUTETABLE *>(pIPnetInfo->routeTable), n);
        }
    }
    // Runs on each tick, changed links or not, and is told the timer's period as the time gone by.
    icmpTicker(IPETH_LINK_CHECK_MS);
    if (pIPnetInfo->netControl & 1) {
        iprou_sync_interfaces();
        ipapi_update_route_table();
        pIPnetInfo->netControl &= ~1u;
    }
}

// IP_Over_Eth-n on every link's Ethernet-n, attached for the IPv4 Ethernet type.
extern "C" UINT32 ipeth_start_ipoe(void)
{
    static const char fn[] = "startIPResources";
    for (UINT32 n = 1; n <= eth_links() && n < SYSIP_NUM_ETH; n++) {
        ETHINFO *info = ethernet_get_info(n);
        if (info == nullptr)
            continue;
        char name[RES_NAME_LEN], eth[RES_NAME_LEN];
        snprintf(name, sizeof name, "%s%1u", "IP_Over_Eth-", n);
        // Must spell the name exactly as ipeth_start_links made it. ipethAttach also reads the
        // link number from the digits after the dash.
        snprintf(eth, sizeof eth, "%s%1u", "Ethernet-", n);
        // Tells the new resource which type lies below it; ipethCreate copies this and ipethAttach
        // uses it to find the Ethernet resource.
        IPETHCFG cfg = {info->ethResType};
        UINT32 h = 0;
        UINT32 st = createResource(name, RESTYPE_IPETH, &cfg, &h);
        if (st != 0) {
            rko_log(fn, "Create IP Over Eth Resource Failed");
            return st;
        }
        RESADDR a{};
        a.flags = RESA_SINGLEADDR;
        a.demuxAddr[0] = {0x0800, DEMUX_VALUE_USED};
        UINT32 att = 0;
        res_from_handle(h)->resAttach(h, eth, &a, &att, &st);
        if (st != 0) {
            rko_log(fn, "Attach IP Over Eth to Ethernet Resource Failed");
            return st;
        }
        ethernet_set_state(n, ETH_STATE_DISABLED);
    }
    return 0;
}

// The route table, then one reserved interface record and the broadcast interface per link.
extern "C" UINT32 ipeth_start_routes(void)
{
    static const char fn[] = "startIPResources";
    UINT32 st = iprou_table_init();
    if (st != 0) {
        rko_log(fn, "Create IP Router Resource Failed");
        return st;
    }
    // Numbers are handed out in turn, so with no interface reserved before, two links take records
    // 1 and 2 and interface numbers equal link numbers. ipInterfaceStateChange depends on that
    // when it asks for the link's state by interface number.
    for (UINT32 n = 1; n <= eth_links() && n < SYSIP_NUM_ETH; n++)
        ipInterfaceReserve();
    for (UINT32 n = 1; n <= eth_links() && n < SYSIP_NUM_ETH; n++) {
        st = ipRouteAddInterface(IP_BROADCAST, IP_BROADCAST, n, 0);
        if (st != 0) {
            rko_log(fn, "Create IP Broadcast interface Failed");
            return st;
        }
    }
    return 0;
}

extern "C" void tsk_ipeth(void)
{
    // Set first, because the registrations below pass it on as the task of the resource types.
    ipethTCB = rko_task_getcurr();
    if (pIPnetInfo == nullptr) {
        rko_log("tsk_ipeth", "no network information block");
        hold_and_serve();
    }
    UINT32 st = ethernet_register_resources(ipethTCB, &pIPnetInfo->ipethResList,
                                            &pIPnetInfo->ipethVsockList);
    if (st != 0) {
        rko_log("registerIPResources", "Register Ethernet HW Resources Failed: 0x%08X", st);
        rko_log("tsk_ipeth", "Register IP Resources Error: 0x%08X", st);
        hold_and_serve();
    }
    st = registerResource(RESTYPE_IPETH, ipethCreate, nullptr, ipethTCB,
                          &pIPnetInfo->ipethResList, &pIPnetInfo->ipethVsockList);
    if (st != 0) {
        rko_log("registerIPResources", "Register IP Over Ethernet Resource Failed: 0x%08X", st);
        rko_log("tsk_ipeth", "Register IP Resources Error: 0x%08X", st);
        hold_and_serve();
    }
    if (ipeth_register_protocols() != 0)
        hold_and_serve();
    const char *pool = nullptr;
    st = ipeth_create_pools(&pool);
    if (st != 0) {
        // The name is read whenever the status is not 0, so ipeth_create_pools has to set it on
        // each failure.
        if (strcmp(pool, "$ipeth res") == 0)
            rko_log("tsk_ipeth", "Creating Resource RXTXD pool Error: 0x%08X", st);
        else
            rko_log("tsk_ipeth", "Creating %s pool Error: 0x%08X", pool, st);
        hold_and_serve();
    }
    st = ipv4CreateARPTable();
    if (st != 0) {
        rko_log("startIPResources", "Creating IPv4 ARP Table");
        rko_log("tsk_ipeth", "Start IP Resources Error: 0x%08X", st);
        hold_and_serve();
    }
    // Start-up gives up here only when no link at all was created. The status may be 0 in that
    // case, when the link count is 0, so a fixed 1 is logged.
    if (ipeth_start_links(&st) == 0) {
        rko_log("tsk_ipeth", "Start IP Resources Error: 0x%08X", 1u);
        hold_and_serve();
    }
    st = ipeth_start_ipoe();
    // Each step runs only if the one before gave 0, so st ends up holding the first failure.
    if (st == 0)
        st = ipeth_start_routes();
    if (st == 0)
        st = ipeth_start_protocols();
    if (st == 0) {
        st = ipv4ARPConnect();
        if (st != 0)
            rko_log("startIPResources", "Start IPv4 ARP Error: 0x%08X", st);
    }
    if (st != 0) {
        rko_log("tsk_ipeth", "Start IP Resources Error: 0x%08X", st);
        // released, the task goes on with its link check
        rko_task_hold(nullptr, IPETH_TASK_NAME);
    }
    // Cleared before the timer starts, so the first check finds ethValid 0 and reports each
    // working port as changed, which triggers the first interface synchronisation.
    memset(ipethEthLast, 0, sizeof ipethEthLast);
    ipeth_cmds();
    ip_cmds();
    g_link_timer = timer_create(nullptr, linkStateCheck);
    // Without a timer the links are not checked, but the queue is still served.
    if (g_link_timer != nullptr)
        timer_start(g_link_timer, IPETH_LINK_CHECK_MS, GPT_PERIODIC);
    for (;;)
        rko_svcq_serve();
}
