// The interface records (SYSIP.iface, numbers 1..16) and the lookups over the route records
// (SYSIP.route): reserving and configuring an interface once, following its link up and down,
// the interface of an address, the primary interface route and gateway of a link, and
// addresses as text.
#include <stdio.h>
#include <string.h>

#include "rko/ethhw.h"
#include "rko/ipapi.h"
#include "rko/klog.h"
#include "rko/sysinfo.h"

namespace {

SYSIP *sysip()
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? &si->ip : nullptr;
}

// Accepts numbers from 1 up to the count reserved so far. ip_iface is looser and goes by the
// table's size.
bool valid_ifnum(UINT32 ifNum)
{
    SYSIP *ip = sysip();
    return ip != nullptr && ifNum != 0 && ifNum <= ip->netStatus.ifaceCount &&
           ifNum <= IP_NUM_IFACE;
}

// Whether a's mask lacks a bit that b's mask has (a is the shorter one).
bool shorter_mask(const QZIP_ROUTE *a, const QZIP_ROUTE *b)
{
    return (b->mask.u[0] & ~a->mask.u[0]) != 0;
}

}  // namespace

// The number is the index itself, and 0 stands for no interface. A record is returned even if it
// has not been reserved yet.
extern "C" SYSIP_IFACE *ip_iface(UINT32 ifNum)
{
    SYSIP *ip = sysip();
    if (ip == nullptr || ifNum == 0 || ifNum > IP_NUM_IFACE)
        return nullptr;
    return ip->iface[ifNum];
}

extern "C" const char *qzip_state_name(UINT32 state)
{
    // Indexed by state value, so the order has to follow the QZIP_STATE numbers.
    static const char *const kNames[] = {"AVAIL",  "CREATED", "ATTACHING", "DISABLED",
                                         "ENABLING", "ENABLED", "DOWN",    "BINDING",
                                         "UP",     "DISABLING", "DETACHING"};
    if (state < sizeof kNames / sizeof kNames[0])
        return kNames[state];
    return state == QZIP_STATE_DEAD ? "DEAD" : "?";
}

// Returns the new number, or 0 when there is no room. The count is raised first, so the first
// interface is 1.
extern "C" UINT32 ipInterfaceReserve(void)
{
    SYSIP *ip = sysip();
    if (ip == nullptr || ip->netStatus.ifaceCount >= IP_NUM_IFACE)
        return 0;
    UINT32 n = ++ip->netStatus.ifaceCount;
    ip->iface[n]->ipAddr.addrType = QZIP_ADDR_RESERVED;
    return n;
}

// Works once per interface, while its state is still AVAIL. The result is that of adding the
// route; the link's state is applied afterwards either way.
extern "C" UINT32 ipInterfaceConfig(UINT32 ifNum, const QZIP_IFACE_CONFIG *config)
{
    if (!valid_ifnum(ifNum))
        return IP_ERR_IFNUM;
    SYSIP_IFACE *rec = ip_iface(ifNum);
    if (rec->status.state != QZIP_STATE_AVAIL)
        return IP_ERR_CONFIGURED;
    // the DHCP client is not on the board yet: an address from it cannot be had
    if (config->dhcpUse == 1)
        return IP_ERR_DHCP;
    rec->config = *config;
    // The limits are applied to the record's copy, and the caller's configuration stays as given.
    if (rec->config.linkMTU < QZIP_MTU_MIN)
        rec->config.linkMTU = QZIP_MTU_MIN;
    if (rec->config.linkMTU > QZIP_MTU_MAX)
        rec->config.linkMTU = QZIP_MTU_MAX;
    UINT32 st = ipRouteAddInterface(config->primary.ipAddr.u[0], config->primary.mask.u[0], ifNum,
                                    config->gateway.ipAddr.u[0]);
    ipInterfaceStateChange(ifNum);
    return st;
}

// Brings an interface in line with its link. An unconfigured interface, or one being taken down,
// is left alone without a message, and in the early states the change is only logged. The ranges
// rely on the numeric order of the states.
extern "C" UINT32 ipInterfaceStateChange(UINT32 ifNum)
{
    static const char fn[] = "ipInterfaceStateChange";
    if (!valid_ifnum(ifNum))
        return IP_ERR_LINK;
    SYSIP_IFACE *rec = ip_iface(ifNum);
    UINT32 state = rec->status.state;
    if (state == QZIP_STATE_AVAIL || state == QZIP_STATE_DISABLING ||
        state == QZIP_STATE_DETACHING)
        return 0;
    if (state >= QZIP_STATE_CREATED && state <= QZIP_STATE_DISABLED) {
        rko_log(fn, "iface (%u) %s when dynamic state change indicated", ifNum,
                qzip_state_name(state));
    } else if (state >= QZIP_STATE_ENABLING && state <= QZIP_STATE_UP) {
        // Covers the states from ENABLING to UP, so an interface that went DOWN comes back UP when
        // the link returns.
        rec->status.state = ethernet_is_up(ifNum) ? QZIP_STATE_UP : QZIP_STATE_DOWN;
    } else if (state == QZIP_STATE_DEAD) {
        rko_log(fn, "iface %u %s when dynamic state change indicated", ifNum,
                qzip_state_name(state));
    } else {
        rko_log(fn, "iface %u unknown state [0x%X]", ifNum, state);
    }
    return 0;
}

// Finds the interface that owns exactly this address; no mask is applied. 0 means none was found
// or the address has no usable type.
extern "C" UINT32 ipInterfaceNum(const QZIP_ADDR *addr)
{
    SYSIP *ip = sysip();
    if (ip == nullptr || addr->addrType == QZIP_ADDR_NONE || addr->addrType == QZIP_ADDR_RESERVED)
        return 0;
    UINT32 words;
    if (addr->addrType == QZIP_ADDR_IPV4) {
        words = 1;
    } else if (addr->addrType == QZIP_ADDR_IPV6) {
        words = 4;
    } else {
        rko_log("ipInterfaceNum", "unknown type (0x%X)", addr->addrType);
        return 0;
    }
    for (UINT32 i = 0; i < ip->netStatus.routeCount && i < SYSIP_NUM_ROUTE; i++) {
        const QZIP_ROUTE *r = ip->route[i];
        // The types must agree before the words are compared: one word, 4 octets, for IPv4, and
        // four words for IPv6.
        if (r->routeType == QZIP_ROUTE_INTERFACE && r->ipAddr.addrType == addr->addrType &&
            memcmp(r->ipAddr.u, addr->u, words * 4) == 0)
            return r->u.iface.ifNum;
    }
    return 0;
}

// For an interface route, the route itself if it lies on the link. For a gateway route, the first
// interface route on the link whose subnet holds the gateway, or null if there is none.
extern "C" QZIP_ROUTE *ipRouteInterface(QZIP_ROUTE *route, UINT32 link)
{
    if (route->routeType == QZIP_ROUTE_INTERFACE)
        return route->u.iface.ifNum == link ? route : nullptr;
    if (route->routeType != QZIP_ROUTE_GATEWAY) {
        rko_log("ipRouteInterface", "unknown route type [0x%X]", route->routeType);
        return nullptr;
    }
    SYSIP *ip = sysip();
    UINT32 gw = route->u.gw.addr.u[0];
    for (UINT32 i = 0; i < ip->netStatus.routeCount && i < SYSIP_NUM_ROUTE; i++) {
        QZIP_ROUTE *r = ip->route[i];
        if (r->routeType == QZIP_ROUTE_INTERFACE && r->u.iface.ifNum == link &&
            (gw & r->mask.u[0]) == (r->ipAddr.u[0] & r->mask.u[0]))
            return r;
    }
    return nullptr;
}

// Among the link's routes of this type, the one with the shortest mask wins; between equal masks
// the earlier record stays.
extern "C" QZIP_ROUTE *ipRoutePrimary(UINT32 routeType, UINT32 link)
{
    if (routeType != QZIP_ROUTE_INTERFACE && routeType != QZIP_ROUTE_GATEWAY) {
        rko_log("ipRoutePrimary", "unknown route type [0x%X]", routeType);
        return nullptr;
    }
    SYSIP *ip = sysip();
    QZIP_ROUTE *best = nullptr;
    for (UINT32 i = 0; i < ip->netStatus.routeCount && i < SYSIP_NUM_ROUTE; i++) {
        QZIP_ROUTE *r = ip->route[i];
        if (r->routeType != routeType || ipRouteInterface(r, link) == nullptr)
            continue;
        if (best == nullptr || shorter_mask(r, best))
            best = r;
    }
    return best;
}

// buf must hold the longest form: an IPv6 address takes 43 characters and the closing zero. It is
// returned so that the call can stand inside a log call.
extern "C" char *ipAddressName(const QZIP_ADDR *addr, char *buf)
{
    const UINT32 *u = addr->u;
    switch (addr->addrType) {
    case QZIP_ADDR_IPV4:
        // 0x0A4D0002 becomes 10.77.0.2.
        sprintf(buf, "%u.%u.%u.%u", u[0] >> 24, (u[0] >> 16) & 0xFF, (u[0] >> 8) & 0xFF,
                u[0] & 0xFF);
        break;
    case QZIP_ADDR_IPV6:
        sprintf(buf, "0x%08X.0x%08X.0x%08X.0x%08X", u[0], u[1], u[2], u[3]);
        break;
    case QZIP_ADDR_RESERVED:
        strcpy(buf, "RESERVED");
        break;
    case QZIP_ADDR_NONE:
        strcpy(buf, "NONE");
        break;
    default:
        sprintf(buf, "UNKNOWN TYPE (0x%X)", addr->addrType);
        break;
    }
    return buf;
}
