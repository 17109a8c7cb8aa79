// The route operations of "IP_Router" that start-up, interface configuration and the console
// call: interface routes with their interface records, gateway routes, and the refresh of the
// route records in the system information block from the table.
#include <string.h>

#include "rko/gpmem.h"
#include "rko/ipapi.h"
#include "rko/klog.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

namespace {

// The interface record each table entry filled (0: none), and whether it had been reserved:
// removing the entry resets its own record.
struct EntryRecord {
    // The number of the record, not of the link: with three links, a second address on link 1 can
    // fill record 7.
    UINT32 ifNum;
    UINT32 wasReserved;
};
// Indexed like the route table: g_records[i] belongs to ipRoute[i], so both are cleared when an
// interface entry is removed.
EntryRecord g_records[IP_NUM_ROUTES];

// Null until the network information exists and iprou_table_init has made the table, so callers
// test the result.
IPROUTETABLE *table()
{
    return pIPnetInfo != nullptr ? static_cast<IPROUTETABLE *>(pIPnetInfo->routeTable) : nullptr;
}

SYSIP *sysip()
{
    return &sysinfoGet()->ip;
}

QZIP_ADDR v4(UINT32 a)
{
    QZIP_ADDR q{};
    q.addrType = QZIP_ADDR_IPV4;
    q.u[0] = a;
    return q;
}

// The record an interface entry fills: the link's reserved one for a real address, else the
// next free number.
UINT32 take_record(UINT32 ipAddr, UINT32 ifNum, UINT32 *wasReserved)
{
    SYSIP *ip = sysip();
    SYSIP_IFACE *res = ip_iface(ifNum);
    *wasReserved = 0;
    // A broadcast interface leaves the reserved record for the link's real address, so with
    // records 1 to 3 reserved the broadcast entries take 4, 5 and 6. A second address on a link
    // finds the record's type already changed from reserved and takes a new number as well.
    if (ipAddr != IP_BROADCAST && res != nullptr && ifNum <= ip->netStatus.ifaceCount &&
        res->ipAddr.addrType == QZIP_ADDR_RESERVED) {
        *wasReserved = 1;
        return ifNum;
    }
    // With the records used up the caller gets 0, and the route then stands in the table without a
    // record.
    if (ip->netStatus.ifaceCount >= IP_NUM_IFACE)
        return 0;
    return ++ip->netStatus.ifaceCount;
}

// The primary interface route and gateway of the link, from the route records.
void set_primaries(SYSIP_IFACE *r, UINT32 link)
{
    // Both bits are cleared first, so a primary or gateway that has gone is no longer marked valid
    // although its old contents stay in config.
    r->config.configMask &= ~(QZIP_IFCFG_PRIMARY | QZIP_IFCFG_GATEWAY);
    if (QZIP_ROUTE *p = ipRoutePrimary(QZIP_ROUTE_INTERFACE, link)) {
        r->config.primary = *p;
        r->config.configMask |= QZIP_IFCFG_PRIMARY;
    }
    if (QZIP_ROUTE *g = ipRoutePrimary(QZIP_ROUTE_GATEWAY, link)) {
        r->config.gateway = *g;
        r->config.configMask |= QZIP_IFCFG_GATEWAY;
    }
}

void fill_record(UINT32 rec, UINT32 ipAddr, UINT32 ifNum)
{
    SYSIP_IFACE *r = ip_iface(rec);
    r->ipAddr = v4(ipAddr);
    // The route being added is in the table but not yet in the route records, which
    // ipapi_update_route_table writes; that refresh sets the primaries again.
    set_primaries(r, ifNum);
    if (ipAddr == IP_BROADCAST)
        r->status.state = QZIP_STATE_ENABLED;
    else
        r->status.state = ethernet_is_up(ifNum) ? QZIP_STATE_UP : QZIP_STATE_DOWN;
}

void reset_record(UINT32 slot)
{
    EntryRecord &er = g_records[slot];
    SYSIP_IFACE *r = ip_iface(er.ifNum);
    if (r != nullptr) {
        // Giving back the reserved type lets take_record hand this record to the link's next
        // address. Other records just become available, and ifaceCount is not lowered.
        if (er.wasReserved)
            r->ipAddr.addrType = QZIP_ADDR_RESERVED;
        r->status.state = QZIP_STATE_AVAIL;
    }
    er = EntryRecord{};
}

// Compares what identifies a route, not its status, index or source-route gateway. The route type
// is compared first because it decides which member of the union u may be read.
bool same_route(const QZIP_ROUTE *r, const QZIP_ROUTE &n)
{
    if (r->routeType != n.routeType || r->ipAddr.addrType != n.ipAddr.addrType ||
        r->ipAddr.u[0] != n.ipAddr.u[0] || r->mask.u[0] != n.mask.u[0])
        return false;
    if (n.routeType == QZIP_ROUTE_INTERFACE)
        return r->u.iface.ifNum == n.u.iface.ifNum;
    return r->u.gw.addr.addrType == n.u.gw.addr.addrType && r->u.gw.addr.u[0] == n.u.gw.addr.u[0];
}

}  // namespace

extern "C" UINT32 iprou_table_init(void)
{
    // A repeated call succeeds and keeps the existing table with its entries.
    if (pIPnetInfo->routeTable != nullptr)
        return 0;
    void *t = mem_alloc_z(sizeof(IPROUTETABLE), MEM_TYPE_GENERAL);
    if (t == nullptr)
        return RKO_STATUS(0x0D, 0x01);
    pIPnetInfo->routeTable = t;
    // The records outlive a table, so they are cleared with each new one to match its empty slots.
    memset(g_records, 0, sizeof g_records);
    return 0;
}

extern "C" UINT32 ipRouteAddInterface(UINT32 ipAddr, UINT32 ipMask, UINT32 ifNum, UINT32 srcRteGw)
{
    IPROUTETABLE *t = table();
    if (t == nullptr)
        return IP_ERR_NO_ROUTE;
    IPROUTEENTRY *e = nullptr;
    if (iprouteAddInterface(t, ipAddr, ipMask, ifNum, 0, &e) != 0) {
        vsockSystemError(0, IP_ERR_ROUTE_ADD, "ipRouteAddInterface", "Add Route Failure");
        return IP_ERR_ROUTE_ADD;
    }
    // The entry's position in the table selects its EntryRecord, which ipRouteDelInterface later
    // finds by the same index.
    UINT32 slot = (UINT32)(e - t->ipRoute);
    EntryRecord &er = g_records[slot];
    er.ifNum = take_record(ipAddr, ifNum, &er.wasReserved);
    if (er.ifNum != 0)
        fill_record(er.ifNum, ipAddr, ifNum);
    if (srcRteGw != 0)
        e->srcRteGw = srcRteGw;
    ipInterfaceStateChange(ifNum);
    // Every change to the table made here sets this bit; after linkStateCheck has run, the tests
    // find it clear and the route records refreshed.
    pIPnetInfo->netControl |= 1;
    return 0;
}

extern "C" UINT32 ipRouteDelInterface(UINT32 ipAddr, UINT32 ipMask, UINT32 intNum)
{
    IPROUTETABLE *t = table();
    for (UINT32 i = 0; t != nullptr && i < IP_NUM_ROUTES; i++) {
        IPROUTEENTRY &e = t->ipRoute[i];
        if ((e.flags & IPROUTE_INTERFACE) && e.ipAddr == ipAddr && e.ipMask == ipMask &&
            e.intNum == intNum) {
            // The entry must be empty before the state change: gateway routes are looked up again
            // there, and those reached only through this interface lose their usable flag.
            e = IPROUTEENTRY{};
            ipRouteStateChange(t, 0);
            reset_record(i);
            pIPnetInfo->netControl |= 1;
            return 0;
        }
    }
    return IP_ERR_NO_IFACE;
}

extern "C" UINT32 ipRouteAddRouter(UINT32 ipAddr, UINT32 ipMask, UINT32 gwAddr)
{
    IPROUTETABLE *t = table();
    if (t == nullptr || iprouteAddGateway(t, ipAddr, ipMask, gwAddr) != 0) {
        vsockSystemError(0, IP_ERR_ROUTE_ADD, "ipRouteAddRouter", "Add Route Failure");
        return IP_ERR_ROUTE_ADD;
    }
    pIPnetInfo->netControl |= 1;
    return 0;
}

// Succeeds whether or not a route matched. The third parameter is not used.
extern "C" UINT32 ipRouteDelRouter(UINT32 ipAddr, UINT32 ipMask, UINT32)
{
    IPROUTETABLE *t = table();
    if (t != nullptr)
        iprouteDelGateway(t, ipAddr, ipMask);
    pIPnetInfo->netControl |= 1;
    return 0;
}

extern "C" void ipapi_update_route_table(void)
{
    IPROUTETABLE *t = table();
    SYSIP *ip = sysip();
    UINT32 n = 0;
    // Free entries are skipped, so i runs over table slots while n counts records without gaps. A
    // broadcast interface in slot 31 can thus land in record 3.
    for (UINT32 i = 0; t != nullptr && i < IP_NUM_ROUTES && n < SYSIP_NUM_ROUTE; i++) {
        const IPROUTEENTRY &e = t->ipRoute[i];
        if (e.flags == 0)
            continue;
        QZIP_ROUTE r{};
        r.ipAddr = v4(e.ipAddr);
        r.mask = v4(e.ipMask);
        if (e.flags & IPROUTE_INTERFACE) {
            r.routeType = QZIP_ROUTE_INTERFACE;
            r.u.iface.ifNum = e.intNum;
            r.srcRteGw = e.srcRteGw;
        } else {
            r.routeType = QZIP_ROUTE_GATEWAY;
            r.u.gw.addr = v4(e.hVSockOrGw);
        }
        r.routeIndex = n;
        r.routeStatus = (e.flags & IPROUTE_USABLE) ? QZIP_ROUTE_USABLE : 0;
        QZIP_ROUTE *rec = ip->route[n];
        // A record that still describes the same route gets just its new status, so its other
        // contents survive the refresh. A different route replaces the whole record.
        if (same_route(rec, r))
            rec->routeStatus = r.routeStatus;
        else
            *rec = r;
        n++;
    }
    ip->netStatus.routeCount = n;
    for (UINT32 i = 1; i <= ip->netStatus.ifaceCount && i <= IP_NUM_IFACE; i++) {
        SYSIP_IFACE *r = ip->iface[i];
        // The number of a broadcast record is not its link: record 4 may belong to link 1, so
        // using i as the link would be wrong.
        if (r->ipAddr.addrType == QZIP_ADDR_IPV4 && r->ipAddr.u[0] == IP_BROADCAST)
            continue;
        // the link of record i is i for the reserved ones; others carry it in their primary
        UINT32 link = (r->config.configMask & QZIP_IFCFG_PRIMARY) ? r->config.primary.u.iface.ifNum
                                                                  : i;
        set_primaries(r, link);
    }
}
