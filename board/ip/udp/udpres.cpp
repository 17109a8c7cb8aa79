// "UDP" (type 3): datagrams for the board's tasks over "IP_Router" (protocol 17). Users attach
// vsocks whose demultiplexing value is their local port; each port gets a record in the system
// information block while there is room. Runs in "$ipeth".
#include <string.h>

#include "rko/gpmem.h"
#include "rko/ip_wire.h"
#include "rko/ipapi.h"
#include "rko/ipres.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

namespace {

// Carries UDP datagrams between the board's port users and the IP router resource below. Incoming
// frames reach udpVSockNotif, which checks them, strips the header and passes them to the vsock
// found under the destination port; outgoing frames go through udpTx, which adds the header and
// sends on the lower vsock. udpCreate fills the resource's method table and creates that lower
// vsock, udpAttach binds it, and the first udpEnable opens it and makes the resource active, as
// udpTx requires. Traffic is counted in the resource, in the UDP totals and, for a port that has
// one, in its information record.
QZIP_COMM_STATS *comm()
{
    return &sysinfoGet()->ip.comm.udp;
}

// Null when there is no vsock or the vsock got no record, so a port can carry traffic without
// statistics of its own.
QZIP_COMM_STATS *port_stats(VSOCKCTX *s)
{
    auto *rec = s != nullptr ? static_cast<SYSIP_UDP *>(s->siView) : nullptr;
    return rec != nullptr ? &rec->stats.comm : nullptr;
}

// The pseudo header's sum: addresses, protocol 17 and the UDP length.
UINT32 pseudo_sum(UINT32 src, UINT32 dst, UINT32 len)
{
    // Laid out as 4 + 4 + 1 + 1 + 2 bytes; the result is the starting sum for udpChkSum over the
    // header and payload.
    UINT8 p[12];
    ip_put32(p, src);
    ip_put32(p + 4, dst);
    p[8] = 0;
    p[9] = IP_PROTO_UDP;
    ip_put16(p + 10, len);
    return udpChkSum(0, p, sizeof p);
}

// Ends a frame that is not delivered: the frame is released here, so the caller must return
// without touching r again. port is null while no user is known.
void drop(RESCTX *res, RXTXD *r, UINT32 reason, UINT32 info, QZIP_COMM_STATS *port)
{
    res->rxDrop++;
    res->rxDropLastReason = reason;
    res->rxDropLastParam = info;
    ipapi_comm_stat_rx_err(port, comm(), reason, info);
    rxtxd_deallocate(r);
}

// The board's management servers (console, manager, loader, IP API, information) run what a
// datagram asks, a loaded module among it: they are served only through an interface opened to
// them (qzapiAccess) or from the mate board.
bool server_port(UINT32 port)
{
    return port >= UDP_PORT_SERVERS_FIRST && port <= UDP_PORT_SERVERS_LAST;
}

bool trusted(const RXTXD *r)
{
    SYSIP_IFACE *rec = ip_iface(r->ifNum);
    if (rec != nullptr && rec->config.qzapiAccess != 0)
        return true;
    // The mate counts only by its IPv4 address; the test for a nonzero source keeps an unset mate
    // address of 0 from matching a frame whose source is 0.
    const QZIP_ADDR &mate = sysinfoGet()->ip.mateIpAddr;
    return mate.addrType == QZIP_ADDR_IPV4 && mate.u[0] == r->srcDevice && r->srcDevice != 0;
}

void udpVSockNotif(UINT32 attachKey, UINT32 notifType, RXTXD *r, UINT32)
{
    // The key is the resource handle that udpAttach gave to vsockAttach.
    RESCTX *res = res_from_handle(attachKey);
    if (notifType != VSOCK_NOTIF_RX || r == nullptr) {
        // Other notifications are ignored, but a frame that comes with one is still owned here and
        // has to be released.
        if (r != nullptr)
            rxtxd_deallocate(r);
        return;
    }
    // Must come before any header field is read.
    if (r->length < UDP_HEADER_LEN) {
        drop(res, r, IP_ERR_HEADER, r->length, nullptr);
        return;
    }
    const UINT8 *h = r->pData;
    UINT32 dstPort = ip_get16(h + 2);
    VSOCKCTX *user = findHashEnt(res, dstPort, 0, 0, 0);
    if (user == nullptr) {
        drop(res, r, UDP_ERR_NO_PORT, dstPort, nullptr);
        return;
    }
    // A checksum field of 0 means the sender computed none, so there is nothing to verify.
    if (ip_get16(h + 6) != 0) {
        UINT32 sum = udpChkSum(pseudo_sum(r->srcDevice, r->dstDevice, ip_get16(h + 4)), h,
                               r->length);
        // The sum takes in the transmitted checksum, so an intact datagram comes to 0xFFFF; the
        // complement recorded on a mismatch is 0 for a good one.
        if (sum != 0xFFFF) {
            drop(res, r, IP_ERR_CHECKSUM, ~sum & 0xFFFF, port_stats(user));
            return;
        }
    }
    if (server_port(dstPort) && !trusted(r)) {
        drop(res, r, UDP_ERR_NOT_TRUSTED, r->srcDevice, port_stats(user));
        return;
    }
    // Both ports are taken while h still points at the header, before it is stripped.
    r->srcDemux = ip_get16(h);
    r->dstDemux = dstPort;
    rxtxd_remove_header(r, UDP_HEADER_LEN);
    res->rxFrames++;
    // Counted after the strip, so bytes are payload only: a frame of 108 bytes adds 100.
    res->rxBytes += r->length;
    ipapi_comm_stat_rx(port_stats(user), comm(), r->length);
    // The frame passes to the user here, so all the counting is done before.
    vsockNotif(vsock_handle(user), VSOCK_NOTIF_RX, r, 0);
}

// Completion callback for the resource and the UDP totals; count_port does the same for the port's
// record, so each set of counters is updated once per frame.
void count_res(void *key, UINT32 bytes, RXTXD *r, UINT32 status)
{
    auto *res = static_cast<RESCTX *>(key);
    if (status == 0) {
        res->txFrames++;
        res->txBytes += bytes;
        ipapi_comm_stat_tx(comm(), nullptr, bytes);
    } else {
        res->txFail++;
        res->txFailLastReason = status;
        res->txFailLastParam = rxtxd_handle(r);
        ipapi_comm_stat_tx_err(comm(), nullptr, status, rxtxd_handle(r));
    }
}

void count_port(void *key, UINT32 bytes, RXTXD *r, UINT32 status)
{
    auto *port = static_cast<QZIP_COMM_STATS *>(key);
    if (status == 0)
        ipapi_comm_stat_tx(port, nullptr, bytes);
    else
        ipapi_comm_stat_tx_err(port, nullptr, status, rxtxd_handle(r));
}

// For a frame that fails before the completion callbacks are registered: it updates in one go what
// count_res and count_port would have, and leaves the frame to the caller.
void fail(RESCTX *res, QZIP_COMM_STATS *port, UINT32 st, UINT32 info, UINT32 *status)
{
    res->txFail++;
    res->txFailLastReason = st;
    res->txFailLastParam = info;
    ipapi_comm_stat_tx_err(port, comm(), st, info);
    *status = st;
}

void udpTx(UINT32 hResource, RXTXD *r, UINT32 *status)
{
    static const char fn[] = "udpTx";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ACTIVE, 1, status);
    if (res == nullptr)
        return;
    QZIP_COMM_STATS *port = port_stats(vsock_from_handle(r->hVSock));
    // Saved before the header is added, so transmit counts cover payload only, as on receive.
    UINT32 payload = r->length;
    if (rxtxd_add_header(r, UDP_HEADER_LEN) != 0) {
        vsockSystemError(hResource, IP_ERR_NO_ROOM, fn, "Error adding UDP header to buffer");
        fail(res, port, IP_ERR_NO_ROOM, 0x01003001, status);
        return;
    }
    UINT8 *h = r->pData;
    ip_put16(h, r->srcDemux & 0xFFFF);
    ip_put16(h + 2, r->dstDemux & 0xFFFF);
    ip_put16(h + 4, r->length);
    ip_put16(h + 6, 0);
    UINT32 src = r->srcDevice;
    // The checksum needs the source address, so a sender that left it 0 gets the address of the
    // route the frame would take, looked up on its own interface if the flag names one. The
    // address serves the sum only and is not written to the frame.
    if (src == 0 && r->dstDevice != IP_BROADCAST) {
        UINT32 gw = 0;
        IPROUTEENTRY *e =
            ipRouteFind(static_cast<IPROUTETABLE *>(pIPnetInfo->routeTable), r->dstDevice, 0,
                        (r->flags & IP_RXTXD_FLAG_IFNUM) ? r->ifNum : 0, &gw);
        src = e != nullptr ? e->ipAddr : 0;
    }
    // With no source address known the checksum field stays 0, meaning none.
    if (src != 0) {
        UINT32 sum = ~udpChkSum(pseudo_sum(src, r->dstDevice, r->length), h, r->length) & 0xFFFF;
        // A computed 0 is sent as 0xFFFF, its equal in ones' complement, because 0 would tell the
        // receiver that there is no checksum.
        ip_put16(h + 6, sum != 0 ? sum : 0xFFFF);
    }
    r->protSpec.prot.ip.protocol = IP_PROTO_UDP;
    rxtxd_reg_txnotif(r, count_res, res, payload);
    if (port != nullptr)
        rxtxd_reg_txnotif(r, count_port, port, payload);
    *status = 0;
    // the lower vsock belongs to this task: its failures complete the frame themselves
    vsockTx(res->lowerKey, r, 0);
}

void udpAttach(UINT32 hResource, char *resName, RESADDR *pAddr, UINT32 *hAttach, UINT32 *status)
{
    static const char fn[] = "udpAttach";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_CREATED, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    if (hAttach != nullptr)
        *hAttach = 0;
    *status = vsockAttach(res->lowerKey, RESTYPE_IPROUTER, resName, hResource, pAddr,
                          udpVSockNotif, 0);
    if (*status != 0) {
        vsockSystemError(hResource, *status, fn, "Conpoint Attach Failure");
        return;
    }
    // Set only after a successful attach; this is the state in which udpEnable opens the lower
    // vsock.
    res->state = RES_STATE_DISABLE;
}

void udpEnable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "udpEnable";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ANY, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    *status = 0;
    if (res->state == RES_STATE_DISABLE) {
        // the first enable opens the lower vsock and is not counted
        if ((*status = vsockEnable(res->lowerKey, 0)) != 0) {
            vsockSystemError(hResource, *status, fn, "Conpoint Enable Error");
            return;
        }
        res->state = RES_STATE_ACTIVE;
        return;
    }
    if (res->state == RES_STATE_ACTIVE || res->state == RES_STATE_CREATED) {
        res->enaCount++;
        return;
    }
    vsockSystemError(hResource, IPRES_ERR_STATE, fn, "Invalid State");
    *status = IPRES_ERR_STATE;
}

void udpDisable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "udpDisable";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ANY, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    // Only counted enables can be taken back: after the first enable alone the count is 0 and this
    // fails. The lower vsock and the state are not touched.
    if (res->enaCount == 0) {
        vsockSystemError(hResource, IPRES_ERR_STATE, fn, "enable count already zero");
        *status = IPRES_ERR_STATE;
        return;
    }
    res->enaCount--;
    *status = 0;
}

void udpDetach(UINT32 hResource, UINT32, UINT32 *status)
{
    // A failed detach leaves the state as it was; success returns to the state udpAttach expects.
    RESCTX *res = checkResource("udpDetach", hResource, RES_STATE_DISABLE, 1, status);
    if (res != nullptr && (*status = vsockDetach(res->lowerKey, 0)) == 0)
        res->state = RES_STATE_CREATED;
}

void udpDestroy(UINT32 hResource, UINT32 *status)
{
    // the one UDP resource lives as long as the board
    if (checkResource("udpDestroy", hResource, RES_STATE_CREATED, RES_LOWER_ANY, status))
        *status = RES_ERR_UNSUPPORTED;
}

void udpEnableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    if (checkResource("udpEnableVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) ==
        nullptr)
        return;
    VSOCKCTX *s = vsock_from_handle(hVSock);
    // From here udpVSockNotif can find the port; the record below is optional, and running out of
    // room still leaves status 0.
    if ((*status = addHashEnt(s)) != 0)
        return;
    SYSIP &ip = sysinfoGet()->ip;
    // A vsock enabled again keeps the record it has instead of using up another.
    if (s->siView != nullptr || ip.netStatus.udpCount >= SYSIP_NUM_UDP)
        return;
    SYSIP_UDP *rec = ip.udp[ip.netStatus.udpCount++];
    memset(rec, 0, sizeof *rec);
    rec->udpPort = s->demuxAddr.demuxAddr[0].demuxValue;
    ipres_user_record(&rec->config, &rec->status, s);
    // Linked last, once the record is cleared and filled in.
    s->siView = rec;
}

void udpDisableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    if (checkResource("udpDisableVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) ==
        nullptr)
        return;
    VSOCKCTX *s = vsock_from_handle(hVSock);
    // Later datagrams for this port are dropped as having no user; the record stays linked to the
    // vsock and is only marked.
    delHashEnt(s);
    if (auto *rec = static_cast<SYSIP_UDP *>(s->siView))
        rec->status.state = QZIP_STATE_DETACHING;
    *status = 0;
}

}  // namespace

extern "C" UINT32 udpChkSum(UINT32 sum, const UINT8 *data, UINT32 len)
{
    sum += ip_checksum_sum(data, len);
    // Folds carries back into 16 bits, which can take two passes: 0x1FFFF gives 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return sum;
}

extern "C" UINT32 udpCreate(void *resp, void *)
{
    RESCTX *res = static_cast<RESCTX *>(resp);
    res->resTx = udpTx;
    res->resAttach = udpAttach;
    res->resDetach = udpDetach;
    res->resEnable = udpEnable;
    res->resDisable = udpDisable;
    res->resDestroy = udpDestroy;
    res->resEnableVSock = udpEnableVSock;
    res->resDisableVSock = udpDisableVSock;
    res->resCmpltVSock = nullptr;
    res->resInfo = infoResourceUnsupported;
    UINT32 h = 0;
    UINT32 st = vsockCreate(res->resName, &h, 0);
    if (st != 0) {
        vsockSystemError(res_handle(res), st, "udpCreate", "Lower Virt Socket Create Failure");
        return st;
    }
    // udpAttach, udpEnable and udpTx reach the lower vsock through this handle.
    res->lowerKey = h;
    return 0;
}
