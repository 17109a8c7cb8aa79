// The route table of "IP_Router": 32 entries, interface entries and gateway routes in the order
// they took their free slots, the broadcast interface of link n always in entry 32 - n. Lookups
// take the first match in table order; only usable entries count.
#include "rko/ethhw.h"
#include "rko/ipapi.h"

namespace {

bool is_iface(const IPROUTEENTRY &e)
{
    return (e.flags & IPROUTE_INTERFACE) != 0;
}

bool is_gateway(const IPROUTEENTRY &e)
{
    return (e.flags & IPROUTE_GATEWAY) != 0;
}

// Both bits must be set; an interface whose link is down keeps its entry but drops out of the
// lookups.
bool usable_iface(const IPROUTEENTRY &e)
{
    return (e.flags & (IPROUTE_INTERFACE | IPROUTE_USABLE)) == (IPROUTE_INTERFACE | IPROUTE_USABLE);
}

bool usable_gateway(const IPROUTEENTRY &e)
{
    return (e.flags & (IPROUTE_GATEWAY | IPROUTE_USABLE)) == (IPROUTE_GATEWAY | IPROUTE_USABLE);
}

bool contains(const IPROUTEENTRY &e, UINT32 addr)
{
    return (addr & e.ipMask) == (e.ipAddr & e.ipMask);
}

// Zero flags are the mark of a free entry. The top entries are not held back for broadcast
// interfaces, so those have to be added before the table fills.
IPROUTEENTRY *lowest_free(IPROUTETABLE *t)
{
    for (IPROUTEENTRY &e : t->ipRoute)
        if (e.flags == 0)
            return &e;
    return nullptr;
}

// The first usable interface entry whose network holds addr.
IPROUTEENTRY *iface_holding(IPROUTETABLE *t, UINT32 addr)
{
    for (IPROUTEENTRY &e : t->ipRoute)
        if (usable_iface(e) && contains(e, addr))
            return &e;
    return nullptr;
}

// Through the first usable gateway route holding dst whose gateway is on a usable interface.
IPROUTEENTRY *via_gateway(IPROUTETABLE *t, UINT32 dst, UINT32 *useRoutedIP)
{
    for (IPROUTEENTRY &g : t->ipRoute) {
        if (!usable_gateway(g) || !contains(g, dst))
            continue;
        // The result is the interface entry to send on, while the gateway's address goes out
        // through useRoutedIP. If no interface holds this gateway, the search goes on with the
        // next route.
        IPROUTEENTRY *e = iface_holding(t, g.hVSockOrGw);
        if (e != nullptr) {
            *useRoutedIP = g.hVSockOrGw;
            return e;
        }
    }
    return nullptr;
}

// A datagram from one of the board's addresses: the interface of that address when the
// destination is on its network, else its source-route gateway, else the first gateway route
// holding the destination.
IPROUTEENTRY *from_source(IPROUTETABLE *t, UINT32 dst, UINT32 src, UINT32 *useRoutedIP)
{
    for (IPROUTEENTRY &e : t->ipRoute) {
        if (!usable_iface(e) || e.ipAddr != src)
            continue;
        // On the same network useRoutedIP keeps the 0 set by ipRouteFind, meaning no gateway is
        // used.
        if ((dst & e.ipMask) == (src & e.ipMask))
            return &e;
        if (e.srcRteGw != 0) {
            *useRoutedIP = e.srcRteGw;
            return &e;
        }
        for (IPROUTEENTRY &g : t->ipRoute) {
            if (usable_gateway(g) && (dst & g.ipMask) == (g.ipMask & g.ipAddr)) {
                *useRoutedIP = g.hVSockOrGw;
                return &e;
            }
        }
    }
    return nullptr;
}

}  // namespace

extern "C" UINT32 iprouteAddInterface(IPROUTETABLE *t, UINT32 ipAddr, UINT32 ipMask,
                                      UINT32 ifNum, UINT32 hVSock, IPROUTEENTRY **entry)
{
    for (IPROUTEENTRY &e : t->ipRoute)
        if (is_iface(e) && e.intNum == ifNum && (e.ipMask & e.ipAddr) == (ipMask & ipAddr))
            return IP_ERR_ROUTE_ADD;
    IPROUTEENTRY *e;
    if (ipAddr == IP_BROADCAST) {
        // The range keeps the index inside the table: link 1 gives entry 31, link 32 gives entry
        // 0.
        if (ifNum == 0 || ifNum > IP_NUM_ROUTES)
            return IP_ERR_ROUTE_ADD;
        e = &t->ipRoute[IP_NUM_ROUTES - ifNum];
        if (e->flags != 0)
            return IP_ERR_ROUTE_ADD;
    } else {
        e = lowest_free(t);
        if (e == nullptr)
            return IP_ERR_ROUTE_ADD;
    }
    *e = IPROUTEENTRY{};
    e->hVSockOrGw = hVSock;
    e->ipAddr = ipAddr;
    e->ipMask = ipMask;
    e->broadcastAddr = ipAddr == IP_BROADCAST ? IP_BROADCAST : (ipAddr | ~ipMask);
    e->intNum = ifNum;
    // The entry starts out unusable; the ipRouteStateChange below marks it usable if the link is
    // up and then looks at the gateway routes again.
    e->flags = IPROUTE_INTERFACE;
    if (entry != nullptr)
        *entry = e;
    ipRouteStateChange(t, ifNum);
    return 0;
}

extern "C" UINT32 iprouteAddGateway(IPROUTETABLE *t, UINT32 ipAddr, UINT32 ipMask, UINT32 gwAddr)
{
    if (ipMask != 0)
        for (IPROUTEENTRY &e : t->ipRoute)
            if (is_gateway(e) && e.ipAddr == (ipAddr & ipMask))
                return IP_ERR_ROUTE_ADD;
    IPROUTEENTRY *e = lowest_free(t);
    if (e == nullptr)
        return IP_ERR_ROUTE_ADD;
    *e = IPROUTEENTRY{};
    e->ipAddr = ipAddr & ipMask;
    e->ipMask = ipMask;
    e->hVSockOrGw = gwAddr;
    e->flags = IPROUTE_GATEWAY;
    ipRouteStateChange(t, 0);
    return 0;
}

// The address must be given as stored, with its host bits cleared. Returns 1 for a removed route
// and 0 for none, and takes out one entry per call.
extern "C" UINT32 iprouteDelGateway(IPROUTETABLE *t, UINT32 ipAddr, UINT32 ipMask)
{
    for (IPROUTEENTRY &e : t->ipRoute) {
        if (is_gateway(e) && e.ipAddr == ipAddr && e.ipMask == ipMask) {
            e = IPROUTEENTRY{};
            return 1;
        }
    }
    return 0;
}

extern "C" IPROUTEENTRY *ipRouteFind(IPROUTETABLE *t, UINT32 dstIPAddr, UINT32 srcIPAddr,
                                     UINT32 ifNum, UINT32 *useRoutedIP)
{
    *useRoutedIP = 0;
    // A given interface settles the choice by itself: neither destination nor source is looked at,
    // and a configured address in a low entry comes before the link's broadcast interface.
    if (ifNum != 0) {
        for (IPROUTEENTRY &e : t->ipRoute)
            if (usable_iface(e) && e.intNum == ifNum)
                return &e;
        return nullptr;
    }
    // A given source is final too: if from_source finds nothing, there is no second search by
    // destination.
    if (srcIPAddr != 0)
        return from_source(t, dstIPAddr, srcIPAddr, useRoutedIP);
    // Broadcast interfaces lie in falling link order, so with links 1 to 3 up, link 3 in entry 29
    // is found first.
    if (dstIPAddr == IP_BROADCAST) {
        for (IPROUTEENTRY &e : t->ipRoute)
            if (usable_iface(e) && e.ipAddr == IP_BROADCAST)
                return &e;
        return nullptr;
    }
    IPROUTEENTRY *e = iface_holding(t, dstIPAddr);
    return e != nullptr ? e : via_gateway(t, dstIPAddr, useRoutedIP);
}

extern "C" void ipRouteStateChange(IPROUTETABLE *t, UINT32 ifNum)
{
    // Interface flags are settled before the gateway routes, whose lookup below counts usable
    // interfaces only. An ifNum of 0 skips this step and just refreshes the gateways.
    if (ifNum != 0) {
        bool up = ethernet_is_up(ifNum) != 0;
        for (IPROUTEENTRY &e : t->ipRoute) {
            if (!is_iface(e) || e.intNum != ifNum)
                continue;
            e.flags = up ? (e.flags | IPROUTE_USABLE) : (e.flags & ~IPROUTE_USABLE);
        }
    }
    for (IPROUTEENTRY &g : t->ipRoute) {
        if (!is_gateway(g))
            continue;
        UINT32 via = 0;
        // The lookup may itself pass through another usable gateway route, so a gateway can count
        // as reachable here while via_gateway still asks for one directly on an interface.
        bool reach = ipRouteFind(t, g.hVSockOrGw, 0, 0, &via) != nullptr;
        g.flags = reach ? (g.flags | IPROUTE_USABLE) : (g.flags & ~IPROUTE_USABLE);
    }
}
