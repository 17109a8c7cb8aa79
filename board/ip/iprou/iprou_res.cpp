// "IP_Router" (type 2): the IPv4 layer between its users, attached by IP protocol number, and the
// IP-over-Ethernet resources below, on which it holds one vsock per interface entry of the route
// table. Received datagrams go to their protocol's user without the header; transmitted ones get
// their route, next hop and header here. Runs in "$ipeth".
#include <stdio.h>
#include <string.h>

#include "rko/gpmem.h"
#include "rko/ipapi.h"
#include "rko/ipres.h"
#include "rko/klog.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

namespace {

// What each route-table slot's vsock was attached for, so that a changed entry is followed.
struct IfaceSock {
    // 0 means the slot has no vsock.
    UINT32 hVSock;
    UINT32 ipAddr;
    UINT32 ifNum;
};

struct IPROUPRIV {
    UINT32 filler;
    // Runs parallel to the route table: sock[i] serves ipRoute[i], and iprouTx depends on that.
    IfaceSock sock[IP_NUM_ROUTES];
};

// The one router, set by iprouCreate. The helpers below use it without a test, so they may run
// only after that.
RESCTX *g_router;

IPROUPRIV *priv()
{
    return static_cast<IPROUPRIV *>(g_router->pResPrivate);
}

IPROUTETABLE *table()
{
    return static_cast<IPROUTETABLE *>(pIPnetInfo->routeTable);
}

SYSIP_COMM &comm()
{
    return sysinfoGet()->ip.comm;
}

// Null when there is no user or when the user got no record in iprouEnableVSock; callers pass that
// null on to the counting functions.
QZIP_COMM_STATS *proto_stats(VSOCKCTX *user)
{
    auto *rec = user != nullptr ? static_cast<SYSIP_PROTO *>(user->siView) : nullptr;
    return rec != nullptr ? &rec->stats.comm : nullptr;
}

// Ends the frame: it is counted for the router, for all protocols together and for the user if
// known, and then released.
void drop(RXTXD *r, UINT32 reason, UINT32 info, QZIP_COMM_STATS *user)
{
    g_router->rxDrop++;
    g_router->rxDropLastReason = reason;
    g_router->rxDropLastParam = info;
    ipapi_comm_stat_rx_err(&comm().proto, user, reason, info);
    rxtxd_deallocate(r);
}

// Takes over r. The user is looked up before the header is checked, so that a bad header can be
// charged to the protocol it was meant for.
void receive(RXTXD *r)
{
    // Without the full fixed header, octet 9, the protocol number, could not be read below.
    if (r->length < IP_HEADER_LEN) {
        drop(r, IP_ERR_HEADER, r->length, nullptr);
        return;
    }
    VSOCKCTX *user = findHashEnt(g_router, r->pData[9], 0, 0, 0);
    if (user == nullptr) {
        drop(r, IP_ERR_PROTOCOL, r->pData[9], nullptr);
        return;
    }
    IP_HDR_FIELDS f{};
    UINT32 hdr = 0, info = 0;
    UINT32 st = ip_header_check(r->pData, r->length, &f, &hdr, &info);
    if (st != 0) {
        drop(r, st, info, proto_stats(user));
        return;
    }
    // Cuts the frame to the datagram's own length before the fields are handed on.
    r->length = f.totalLength;
    r->dstDevice = f.dst;
    r->srcDevice = f.src;
    RXTXD_PROT_IP &ip = r->protSpec.prot.ip;
    ip.protocol = (UINT8)f.protocol;
    ip.tos = (UINT8)f.tos;
    ip.ttl = (UINT8)f.ttl;
    ip.fragId = (UINT16)f.id;
    // The low 13 bits are the offset in units of 8 octets. A word of 0x2001 means offset 1, that
    // is 8 octets, with more fragments to follow.
    ip.fragOffset = (UINT16)(f.fragWord & 0x1FFF);
    ip.flags = ((f.fragWord & 0x4000) ? IP_PROT_FLAG_DF : 0) | ((f.fragWord & 0x2000) ? IP_PROT_FLAG_MF : 0);
    r->classofservice = ipClassOfServiceFromTos(f.tos);
    // Both tests are needed: a first fragment has offset 0 but the more-fragments flag, while a
    // last one lacks the flag but has an offset.
    if (ip.fragOffset != 0 || (ip.flags & IP_PROT_FLAG_MF)) {
        // reassembly is not built: a fragment cannot be delivered whole
        drop(r, IP_ERR_TOO_LONG, f.id, proto_stats(user));
        return;
    }
    // hdr comes from the header itself, so options go too: a header length field of 6 removes 24
    // octets. The counts below therefore cover the payload alone.
    rxtxd_remove_header(r, hdr);
    ipapi_comm_stat_rx(&comm().proto, proto_stats(user), r->length);
    g_router->rxFrames++;
    g_router->rxBytes += r->length;
    vsockNotif(vsock_handle(user), VSOCK_NOTIF_RX, r, 0);
}

// Anything but a received datagram means the router is done with the frame, so it is released
// here.
void lower_notif(UINT32, UINT32 notifType, RXTXD *r, UINT32)
{
    if (notifType == VSOCK_NOTIF_RX && r != nullptr) {
        receive(r);
        return;
    }
    if (r != nullptr)
        rxtxd_deallocate(r);
}

// key is the user's counters, possibly null, and not the vsock. The byte count was taken after the
// IP header was added.
void tx_counted(void *key, UINT32 bytes, RXTXD *r, UINT32 status)
{
    auto *user = static_cast<QZIP_COMM_STATS *>(key);
    if (status == 0) {
        g_router->txFrames++;
        g_router->txBytes += bytes;
        ipapi_comm_stat_tx(&comm().proto, user, bytes);
    } else {
        g_router->txFail++;
        g_router->txFailLastReason = status;
        g_router->txFailLastParam = rxtxd_handle(r);
        ipapi_comm_stat_tx_err(&comm().proto, user, status, rxtxd_handle(r));
    }
}

// Counts a frame refused before it reached an interface. It does not touch the frame, and it
// returns its first argument so that the caller can count and report in one statement.
UINT32 tx_fail(UINT32 st, UINT32 info)
{
    g_router->txFail++;
    g_router->txFailLastReason = st;
    g_router->txFailLastParam = info;
    ipapi_comm_stat_tx_err(&comm().iface, nullptr, st, info);
    return st;
}

// Takes a slot's vsock down in the reverse order of attach(). Disabling is needed only while the
// router is active, since the slots' vsocks are enabled only then. The slot ends up empty and
// ready for reuse.
void release(IfaceSock &s)
{
    if (s.hVSock == 0)
        return;
    if (g_router->state == RES_STATE_ACTIVE)
        vsockDisable(s.hVSock, 0);
    vsockDetach(s.hVSock, 0);
    vsockDestroy(s.hVSock);
    s = IfaceSock{};
}

// Makes the vsock for one interface entry and undoes its earlier steps if a later one fails.
UINT32 attach(IfaceSock &s, UINT32 ipAddr, UINT32 ifNum)
{
    static const char fn[] = "iprouAttach";
    char name[VSOCK_NAME_LEN], lower[RES_NAME_LEN];
    snprintf(name, sizeof name, "IP Router-%u.%u.%u.%u(%u)", ipAddr >> 24, (ipAddr >> 16) & 255,
             (ipAddr >> 8) & 255, ipAddr & 255, ifNum);
    snprintf(lower, sizeof lower, "%s%1u", "IP_Over_Eth-", ifNum);
    UINT32 h = 0;
    UINT32 st = vsockCreate(name, &h, 0);
    if (st != 0) {
        vsockSystemError(res_handle(g_router), st, fn, "Lower Virt Socket Create Failure");
        return st;
    }
    RESADDR a{};
    a.flags = RESA_SINGLEADDR;
    // Word 0 is the address under which the lower resource looks up received datagrams; word 4
    // carries the interface number.
    a.demuxAddr[0] = {ipAddr, DEMUX_VALUE_USED};
    a.demuxAddr[4] = {ifNum, DEMUX_VALUE_USED};
    st = vsockAttach(h, RESTYPE_IPETH, lower, res_handle(g_router), &a, lower_notif, 0);
    if (st != 0) {
        vsockSystemError(res_handle(g_router), st, fn, "Conpoint Attach Failure");
        vsockDestroy(h);
        return st;
    }
    // An active router opens a new interface at once; otherwise iprouEnable opens it together with
    // the others.
    if (g_router->state == RES_STATE_ACTIVE && (st = vsockEnable(h, 0)) != 0) {
        vsockSystemError(res_handle(g_router), st, fn, "Conpoint Enable Error");
        vsockDetach(h, 0);
        vsockDestroy(h);
        return st;
    }
    // The first attached interface makes the router ready to be enabled: iprouEnable opens the
    // vsocks only from DISABLE.
    if (g_router->state == RES_STATE_CREATED)
        g_router->state = RES_STATE_DISABLE;
    // Written only on full success, so after a failure the slot stays empty and the next
    // iprou_sync_interfaces tries again.
    s = {h, ipAddr, ifNum};
    return 0;
}

// Finds the route, adds and fills the IP header, replaces the destination by the next hop and
// passes the frame to the vsock of the chosen interface. What can be refused is refused before the
// header is written.
void iprouTx(UINT32 hResource, RXTXD *r, UINT32 *status)
{
    static const char fn[] = "iprouTx";
    if (checkResource(fn, hResource, RES_STATE_ACTIVE, RES_LOWER_ANY, status) == nullptr)
        return;
    IPROUTETABLE *t = table();
    // r->ifNum binds the frame to an interface only if the flag says so; otherwise 0 leaves the
    // choice to the route lookup.
    UINT32 ifNum = (r->flags & IP_RXTXD_FLAG_IFNUM) ? r->ifNum : 0;
    UINT32 gw = 0;
    IPROUTEENTRY *e = ipRouteFind(t, r->dstDevice, r->srcDevice, ifNum, &gw);
    if (e == nullptr || ip_iface(e->intNum) == nullptr) {
        *status = tx_fail(IP_ERR_NO_ROUTE, r->dstDevice);
        return;
    }
    // The entry's position in the table is also its slot, so ipRouteFind has to return a pointer
    // into this same table.
    UINT32 slot = (UINT32)(e - t->ipRoute);
    UINT32 hLower = priv()->sock[slot].hVSock;
    if (hLower == 0) {
        *status = tx_fail(IP_ERR_NO_ROUTE, r->dstDevice);
        return;
    }
    RXTXD_PROT_IP &ip = r->protSpec.prot.ip;
    if (rxtxd_add_header(r, IP_HEADER_LEN) != 0) {
        *status = tx_fail(IP_ERR_NO_ROOM, r->dstDevice);
        return;
    }
    SYSIP_IFACE *rec = ip_iface(e->intNum);
    // An unset MTU counts as 1500. The header is already included: 1480 octets of payload just fit
    // and 1481 are refused.
    UINT32 mtu = rec->config.linkMTU != 0 ? rec->config.linkMTU : 1500;
    if (r->length > mtu) {
        // The frame goes back to the sender without the header, as it was handed in.
        rxtxd_remove_header(r, IP_HEADER_LEN);
        *status = tx_fail(IP_ERR_TOO_LONG, r->length);
        return;
    }
    IP_HDR_FIELDS f{};
    // A type of service set by the user wins; 0 means it is derived from the class of service.
    f.tos = ip.tos != 0 ? ip.tos : ipTosFromClassOfService(r->classofservice);
    f.totalLength = r->length;
    // Each route entry counts its own identifications in 16 bits, so 0xFFFF is followed by 0.
    e->fragId = (e->fragId + 1) & 0xFFFF;
    f.id = e->fragId;
    f.fragWord = (ip.flags & IP_PROT_FLAG_DF) ? 0x4000 : 0;
    f.ttl = ip.ttl != 0 ? ip.ttl : IP_DEFAULT_TTL;
    f.protocol = ip.protocol;
    // The user's source comes first, then the interface's address. The broadcast interface has no
    // address of its own, so its frames carry 0.0.0.0.
    f.src = r->srcDevice != 0 ? r->srcDevice : (e->ipAddr == IP_BROADCAST ? 0 : e->ipAddr);
    f.dst = r->dstDevice;
    ip_header_write(r->pData, &f);
    if (gw != 0)
        r->dstDevice = gw;
    else if (r->dstDevice == e->broadcastAddr)
        r->dstDevice = IP_BROADCAST;
    r->ifNum = e->intNum;
    // The user is found again by protocol number, because the frame itself does not say whose
    // counters to use.
    rxtxd_reg_txnotif(r, tx_counted, proto_stats(findHashEnt(g_router, f.protocol, 0, 0, 0)),
                      r->length);
    *status = 0;
    // the interface vsock belongs to this task: its failures complete the frame themselves
    vsockTx(hLower, r, 0);
}

void iprouAttach(UINT32 hResource, char *, RESADDR *, UINT32 *hAttach, UINT32 *status)
{
    if (checkResource("iprouAttach", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) == nullptr)
        return;
    // interfaces are attached by the route table (iprou_sync_interfaces)
    if (hAttach != nullptr)
        *hAttach = 0;
    *status = 0;
}

void iprouDetach(UINT32 hResource, UINT32, UINT32 *status)
{
    // interfaces are detached by the route table (iprou_sync_interfaces)
    if (checkResource("iprouDetach", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) != nullptr)
        *status = 0;
}

// Counts users as ipethEnable does. From DISABLE it enables the vsock of each filled slot, and the
// state rises to ACTIVE only when all of them succeeded.
void iprouEnable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "iprouEnable";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ANY, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    *status = 0;
    if (res->state == RES_STATE_CREATED || res->state == RES_STATE_ACTIVE) {
        res->enaCount++;
        return;
    }
    if (res->state != RES_STATE_DISABLE) {
        vsockSystemError(hResource, IPRES_ERR_STATE, fn, "Invalid State");
        *status = IPRES_ERR_STATE;
        return;
    }
    for (IfaceSock &s : priv()->sock) {
        if (s.hVSock == 0)
            continue;
        UINT32 st = vsockEnable(s.hVSock, 0);
        if (st != 0) {
            vsockSystemError(hResource, st, fn, "Conpoint Enable Error");
            *status = st;
            return;
        }
    }
    res->state = RES_STATE_ACTIVE;
    res->enaCount++;
}

void iprouDisable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "iprouDisable";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ACTIVE, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    *status = 0;
    // While other users remain, only the count goes down and the interfaces stay open.
    if (res->enaCount > 0 && --res->enaCount > 0)
        return;
    for (IfaceSock &s : priv()->sock)
        if (s.hVSock != 0 && (*status = vsockDisable(s.hVSock, 0)) != 0) {
            vsockSystemError(hResource, *status, fn, "Conpoint Disable Error");
            return;
        }
    res->state = RES_STATE_DISABLE;
}

void iprouDestroy(UINT32 hResource, UINT32 *status)
{
    // the one router lives as long as the board
    if (checkResource("iprouDestroy", hResource, RES_STATE_CREATED, RES_LOWER_ANY, status))
        *status = RES_ERR_UNSUPPORTED;
}

// Makes a protocol's user reachable for receive() and gives it a statistics record on its first
// enable.
void iprouEnableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    if (checkResource("iprouEnableVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) ==
        nullptr)
        return;
    VSOCKCTX *s = vsock_from_handle(hVSock);
    if ((*status = addHashEnt(s)) != 0)
        return;
    // A minimum and not a fixed value: 10 is raised to 256, while 500 stays.
    if (s->maxTxout < 256)
        s->maxTxout = 256;
    SYSIP &ip = sysinfoGet()->ip;
    // A vsock enabled again keeps its record. When the records run out the user still works, just
    // without counters of its own.
    if (s->siView != nullptr || ip.netStatus.protoCount >= SYSIP_NUM_PROTO)
        return;
    SYSIP_PROTO *rec = ip.proto[ip.netStatus.protoCount++];
    memset(rec, 0, sizeof *rec);
    // The first demultiplexing word is the IP protocol number, the same value receive() looks up.
    rec->protoNum = s->demuxAddr.demuxAddr[0].demuxValue;
    ipres_user_record(&rec->config, &rec->status, s);
    s->siView = rec;
}

void iprouDisableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    if (checkResource("iprouDisableVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) ==
        nullptr)
        return;
    VSOCKCTX *s = vsock_from_handle(hVSock);
    delHashEnt(s);
    // The record is marked but not given back, and siView keeps pointing to it, so the counters
    // survive and a later enable continues with them.
    if (auto *rec = static_cast<SYSIP_PROTO *>(s->siView))
        rec->status.state = QZIP_STATE_DETACHING;
    *status = 0;
}

}  // namespace

// Makes the vsocks match the route table and can be called at any time: it returns at once while
// the router or the table is missing, and leaves unchanged entries alone.
extern "C" void iprou_sync_interfaces(void)
{
    if (g_router == nullptr || pIPnetInfo->routeTable == nullptr)
        return;
    IPROUTETABLE *t = table();
    for (UINT32 i = 0; i < IP_NUM_ROUTES; i++) {
        IPROUTEENTRY &e = t->ipRoute[i];
        IfaceSock &s = priv()->sock[i];
        bool want = (e.flags & IPROUTE_INTERFACE) != 0;
        // A slot is also released when its entry changed address or interface, since the vsock is
        // bound to the old values. The test below then attaches it anew in the same pass.
        if (s.hVSock != 0 && (!want || s.ipAddr != e.ipAddr || s.ifNum != e.intNum))
            release(s);
        // The entry learns its vsock only after a successful attach.
        if (want && s.hVSock == 0 && attach(s, e.ipAddr, e.intNum) == 0)
            e.hVSockOrGw = s.hVSock;
    }
}

extern "C" UINT32 iprouCreate(void *resp, void *)
{
    RESCTX *res = static_cast<RESCTX *>(resp);
    res->resTx = iprouTx;
    res->resAttach = iprouAttach;
    res->resDetach = iprouDetach;
    res->resEnable = iprouEnable;
    res->resDisable = iprouDisable;
    res->resDestroy = iprouDestroy;
    res->resEnableVSock = iprouEnableVSock;
    res->resDisableVSock = iprouDisableVSock;
    res->resCmpltVSock = nullptr;
    res->resInfo = infoResourceUnsupported;
    auto *p = static_cast<IPROUPRIV *>(mem_alloc_z(sizeof(IPROUPRIV), MEM_TYPE_GENERAL));
    if (p == nullptr) {
        vsockSystemError(res_handle(res), RKO_STATUS(0x0D, 0x01), "iprouCreate",
                         "Private Area Memory Alloc Failure");
        return RKO_STATUS(0x0D, 0x01);
    }
    res->pResPrivate = p;
    // The same area is published here, so it must live as long as the network information block
    // refers to it.
    pIPnetInfo->fragControl = p;
    g_router = res;
    // Last, when g_router is already valid. ipeth_start_routes calls the same function, so the
    // table may exist by now.
    return iprou_table_init();
}
