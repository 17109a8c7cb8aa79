// The IP-over-Ethernet resource (type 1, "IP_Over_Eth-n"): on transmission it prepends the
// Ethernet header and has ARP find the next hop's address; on reception it checks the IPv4
// header, trims the Ethernet padding, and hands the datagram to the upper vsock of its
// destination address. Runs in "$ipeth".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rko/arp.h"
#include "rko/gpmem.h"
#include "rko/ip_wire.h"
#include "rko/ipapi.h"
#include "rko/ipoe.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

namespace {

// Six octets of destination, six of source and two of type, which is why the type is written at
// offset 12.
const UINT32 kEthHeader = 14;
const UINT32 kEthTypeIp = 0x0800;

IPETHPRIV *priv(RESCTX *res)
{
    return static_cast<IPETHPRIV *>(res->pResPrivate);
}

// Selects the board-wide counters: 0 gives the Ethernet ones, any other value the interface ones.
QZIP_COMM_STATS *comm(UINT32 which)
{
    SYSIP_COMM &c = sysinfoGet()->ip.comm;
    return which == 0 ? &c.eth : &c.iface;
}

// Counts the loss in the resource and in the Ethernet counters and gives the frame back, so
// callers must return without touching r again.
void drop(RESCTX *res, RXTXD *r, UINT32 reason, UINT32 param)
{
    res->rxDrop++;
    res->rxDropLastReason = reason;
    res->rxDropLastParam = param;
    ipapi_comm_stat_rx_err(comm(0), nullptr, reason, param);
    rxtxd_deallocate(r);
}

// Called with the outcome of a frame registered in ipethTx; key is the resource. On success bytes
// includes the Ethernet header, on failure the frame's handle is kept as the last parameter.
void tx_counted(void *key, UINT32 bytes, RXTXD *r, UINT32 status)
{
    auto *res = static_cast<RESCTX *>(key);
    if (status == 0) {
        res->txFrames++;
        res->txBytes += bytes;
        ipapi_comm_stat_tx(comm(0), nullptr, bytes);
    } else {
        res->txFail++;
        res->txFailLastReason = status;
        res->txFailLastParam = rxtxd_handle(r);
        ipapi_comm_stat_tx_err(comm(0), nullptr, status, bytes);
    }
}

// Takes over r: it either ends in drop() or is passed up. The checks run from the outside in, so
// each one may rely on the bytes the one before has proved present.
void receive(RESCTX *res, RXTXD *r)
{
    UINT32 link = priv(res)->link;
    if (r->length < kEthHeader) {
        drop(res, r, IP_ERR_HEADER, r->length);
        return;
    }
    rxtxd_remove_header(r, kEthHeader);
    IP_HDR_FIELDS f{};
    UINT32 hdr = 0, info = 0;
    UINT32 st = ip_header_check(r->pData, r->length, &f, &hdr, &info);
    if (st != 0) {
        drop(res, r, st, info);
        return;
    }
    // Ethernet pads short frames: the datagram is what its header says
    r->length = f.totalLength;
    // The upper vsocks are keyed by their IPv4 address, entered by ipethEnableVSock. An address
    // nobody has enabled is dropped with that address as the parameter.
    VSOCKCTX *up = findHashEnt(res, f.dst, 0, 0, 0);
    if (up == nullptr) {
        drop(res, r, IP_ERR_NOT_OURS, f.dst);
        return;
    }
    // Told only after the address matched, so datagrams for other hosts do not reach ARP from
    // here.
    ipv4ARPReceivedIP(link, f.src, f.dst);
    r->ifNum = link;
    r->protSpec.prot.ip.tos = (UINT8)f.tos;
    r->classofservice = ipClassOfServiceFromTos(f.tos);
    // The Ethernet counters include the header but not the padding, the interface counters
    // neither: a 30-octet datagram counts as 44 here and 30 below.
    ipapi_comm_stat_rx(comm(0), nullptr, r->length + kEthHeader);
    SYSIP_IFACE *rec = ip_iface(link);
    ipapi_comm_stat_rx(rec != nullptr ? &rec->stats.comm : nullptr, comm(1), r->length);
    res->rxFrames++;
    res->rxBytes += r->length;
    // Comes last because r is handed over with it; the length has to be read for the counters
    // before.
    vsockNotif(vsock_handle(up), VSOCK_NOTIF_RX, r, 0);
}

// attachKey is the resource handle that ipethAttach gave to vsockAttach. A received frame goes to
// receive(); a frame that comes with any other notification is released here, and a completion
// needs nothing more.
void lower_notif(UINT32 attachKey, UINT32 notifType, RXTXD *r, UINT32)
{
    RESCTX *res = res_from_handle(attachKey);
    if (notifType == VSOCK_NOTIF_RX && r != nullptr) {
        receive(res, r);
        return;
    }
    if (r != nullptr)
        rxtxd_deallocate(r);
    if (notifType != VSOCK_NOTIF_TXCOMPLETE)
        vsockSystemError(res->lowerKey, RKO_STATUS(0x0D, 0x1A), "ipethVSockNotif",
                         "Invalid Notification Type");
}

void fail(UINT32 hRes, UINT32 st, const char *fn, const char *text, UINT32 *status)
{
    vsockSystemError(hRes, st, fn, "%s", text);
    *status = st;
}

}  // namespace

// Expects r to start at the IP header and r->dstDevice to hold the next hop, which need not be the
// datagram's final destination.
extern "C" void ipethTx(UINT32 hResource, RXTXD *r, UINT32 *status)
{
    static const char fn[] = "ipethTx";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ACTIVE, 1, status);
    if (res == nullptr)
        return;
    *status = 0;
    if (rxtxd_add_header(r, kEthHeader) != 0) {
        fail(hResource, IP_ERR_NO_ROOM, fn, "Error adding Ethernet header to buffer", status);
        return;
    }
    ip_put16(r->pData + 12, kEthTypeIp);
    r->ifNum = priv(res)->link;
    // Registered before ARP is asked, since ARP may keep the frame and it then leaves without
    // passing here again. The length already includes the header: a 100-octet datagram is counted
    // as 114.
    rxtxd_reg_txnotif(r, tx_counted, res, r->length);
    // r->pData is now the start of the Ethernet header, where the neighbour's address belongs. A
    // result of 0 means it can be sent at once.
    switch (ipv4ARPResolve(r->dstDevice, r->pData, r)) {
    case 0:
        *status = vsockTx(res->lowerKey, r, 0);
        if (*status != 0)
            vsockSystemError(hResource, *status, fn, "Lower vsock transmit failure");
        break;
    case 1:
        break;  // held by ARP until the address is known
    default:
        res->txFail++;
        res->txFailLastReason = RKO_STATUS(0x0D, 0x0C);
        *status = RKO_STATUS(0x0D, 0x0C);
        break;
    }
}

// Accepted only in state CREATED. On success the resource is in DISABLE, or ACTIVE if somebody had
// already asked for it to be enabled.
extern "C" void ipethAttach(UINT32 hResource, char *resName, RESADDR *pAddr, UINT32 *hAttach,
                            UINT32 *status)
{
    static const char fn[] = "ipethAttach";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_CREATED, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    if (hAttach != nullptr)
        *hAttach = 0;
    // the link is the number that ends the lower name ("Ethernet-n")
    const char *dash = strrchr(resName, '-');
    // "Ethernet-2" gives 2; a name without a dash gives 0. This number later becomes r->ifNum and
    // selects the interface record.
    priv(res)->link = dash != nullptr ? (UINT32)strtoul(dash + 1, nullptr, 10) : 0;
    UINT32 st = vsockAttach(res->lowerKey, priv(res)->cfg.lowerResType, resName, hResource, pAddr,
                            lower_notif, 0);
    if (st != 0) {
        fail(hResource, st, fn, "Conpoint Attach Failure", status);
        return;
    }
    res->state = RES_STATE_DISABLE;
    if (res->enaCount > 0) {
        // ipethEnable counts its caller again, so one is taken off first. With 2 requests waiting
        // the count goes to 1 and back to 2.
        res->enaCount--;
        ipethEnable(hResource, status);
        if (*status != 0)
            vsockSystemError(hResource, *status, fn, "Enable Resource Failure");
    }
}

// Counts users. Before the attach a request is only noted, and ipethAttach acts on it; when
// already active just the count rises; from DISABLE the lower vsock is really enabled.
extern "C" void ipethEnable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "ipethEnable";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ANY, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    *status = 0;
    switch (res->state) {
    case RES_STATE_CREATED:
    case RES_STATE_ACTIVE:
        res->enaCount++;
        return;
    case RES_STATE_DISABLE: {
        UINT32 st = vsockEnable(res->lowerKey, 0);
        if (st != 0) {
            fail(hResource, st, fn, "Conpoint Enable Error", status);
            return;
        }
        // Set only once the lower vsock is enabled, because ipethTx accepts frames as soon as the
        // state is ACTIVE.
        res->state = RES_STATE_ACTIVE;
        res->enaCount++;
        return;
    }
    default:
        fail(hResource, RKO_STATUS(0x0D, 0x03), fn, "Invalid State", status);
    }
}

extern "C" void ipethDisable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "ipethDisable";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ACTIVE, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    *status = 0;
    // Only the last user closes the lower vsock: after three enables, the first two calls just
    // lower the count.
    if (res->enaCount > 0 && --res->enaCount > 0)
        return;
    UINT32 st = vsockDisable(res->lowerKey, 0);
    if (st != 0) {
        // From STALLED, ipethEnable answers with an invalid state, and detach and destroy ask for
        // other states.
        res->state = RES_STATE_STALLED;
        fail(hResource, st, fn, "Conpoint Disable Failure", status);
        return;
    }
    res->state = RES_STATE_DISABLE;
}

// Needs a disabled resource and takes it back to CREATED, from where it can be attached again or
// destroyed.
extern "C" void ipethDetach(UINT32 hResource, UINT32, UINT32 *status)
{
    static const char fn[] = "ipethDetach";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_DISABLE, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    *status = vsockDetach(res->lowerKey, 0);
    if (*status != 0) {
        res->state = RES_STATE_STALLED;
        vsockSystemError(hResource, *status, fn, "Conpoint Detach Error");
        return;
    }
    res->state = RES_STATE_CREATED;
}

extern "C" void ipethDestroy(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "ipethDestroy";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_CREATED, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    *status = vsockDestroy(res->lowerKey);
    if (*status != 0) {
        res->state = RES_STATE_STALLED;
        vsockSystemError(hResource, *status, fn, "Conpoint Destroy Error");
        return;
    }
    // The private area goes only after the lower vsock is destroyed, so a failure above leaves it
    // in place. The pointer is cleared before the resource itself is given up, and res must not be
    // used after that.
    free_mem(res->pResPrivate);
    res->pResPrivate = nullptr;
    destroyResource(RESTYPE_IPETH, hResource);
}

// Entering the vsock in the hash is what lets receive() find it. This is allowed in any state, so
// users can be entered before the link is up.
extern "C" void ipethEnableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    RESCTX *res = checkResource("ipethEnableVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY,
                                status);
    if (res != nullptr)
        *status = addHashEnt(vsock_from_handle(hVSock));
}

// From here on datagrams to this address are dropped as not ours, unless another entry matches.
extern "C" void ipethDisableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    RESCTX *res = checkResource("ipethDisableVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY,
                                status);
    if (res == nullptr)
        return;
    delHashEnt(vsock_from_handle(hVSock));
    *status = 0;
}

// Fills in the method table, then makes the private area and the lower vsock. If the vsock fails,
// the area is freed again, and the resource gets both only at the end, so it is not left pointing
// at freed memory.
extern "C" UINT32 ipethCreate(void *resp, void *param)
{
    RESCTX *res = static_cast<RESCTX *>(resp);
    res->resTx = ipethTx;
    res->resAttach = ipethAttach;
    res->resDetach = ipethDetach;
    res->resEnable = ipethEnable;
    res->resDisable = ipethDisable;
    res->resDestroy = ipethDestroy;
    res->resEnableVSock = ipethEnableVSock;
    res->resDisableVSock = ipethDisableVSock;
    res->resCmpltVSock = nullptr;
    res->resInfo = infoResourceUnsupported;
    auto *p = static_cast<IPETHPRIV *>(mem_alloc_z(sizeof(IPETHPRIV), MEM_TYPE_GENERAL));
    if (p == nullptr) {
        vsockSystemError(res_handle(res), RKO_STATUS(0x0D, 0x01), "ipethCreate",
                         "Private Area Memory Alloc Failure");
        return RKO_STATUS(0x0D, 0x01);
    }
    // Without a configuration the area stays zeroed, lower resource type included.
    if (param != nullptr)
        memcpy(&p->cfg, param, sizeof p->cfg);
    UINT32 h = 0;
    UINT32 st = vsockCreate(res->resName, &h, 0);
    if (st != 0) {
        vsockSystemError(res_handle(res), st, "ipethCreate", "Lower Virt Socket Create Failure");
        free_mem(p);
        return st;
    }
    res->lowerKey = h;
    res->pResPrivate = p;
    return 0;
}
