// ARP on the wire: the "ARP-n" vsocks on the Ethernet resources, the requests and replies the
// machine sends, the frames it completes, and the checks and counts of every received message
// before it reaches the machine.
#include <stdio.h>
#include <string.h>

#include "rko/arp.h"
#include "rko/ethhw.h"
#include "rko/ip_wire.h"
#include "rko/ipapi.h"
#include "rko/klog.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

namespace {

// Information words of the ARP counters.
const UINT32 kInfoTxFail = 0xAA000001;
const UINT32 kInfoTxCompleteFail = 0xAA000002;
const UINT32 kInfoTxSendFail = 0xAA000003;
const UINT32 kInfoShort = 0xAA000005;
const UINT32 kInfoProtocol = 0xAA000006;

QZIP_COMM_STATS *comm_arp()
{
    return &sysinfoGet()->ip.comm.arp;
}

// A link without an Ethernet record gives six zero octets, so callers always have something to
// copy.
const UINT8 *own_mac(UINT32 link)
{
    static const UINT8 kZero[6] = {};
    SYSIP_ETH *rec = ethernet_sysip(link);
    return rec != nullptr ? rec->config.macAddr : kZero;
}

// Writes a whole 42-octet message.
void write_msg(UINT8 *p, const UINT8 *ethDst, UINT32 link, UINT32 op, UINT32 senderIp,
               const UINT8 *targetMac, UINT32 targetIp)
{
    // The buffer must have room for 42 octets. The Ethernet header fills 0 to 13 and the ARP part
    // starts at 14, with the operation at 20, the sender at 22 and 28, and the target at 32 and
    // 38; the last field ends at 38 + 4 = 42.
    memcpy(p, ethDst, 6);
    memcpy(p + 6, own_mac(link), 6);
    ip_put16(p + 12, ARP_ETHTYPE);
    // Hardware type 1 is Ethernet and protocol 0x0800 is IPv4; the lengths 6 and 4 below are those
    // of their addresses.
    ip_put16(p + 14, 1);
    ip_put16(p + 16, 0x0800);
    p[18] = 6;
    p[19] = 4;
    ip_put16(p + 20, op);
    memcpy(p + 22, own_mac(link), 6);
    ip_put32(p + 28, senderIp);
    memcpy(p + 32, targetMac, 6);
    ip_put32(p + 38, targetIp);
}

// The pointer is compared with a fresh lookup and not followed, so it may point to an entry
// already freed.
bool entry_alive(const IPV4_ARP_ENTRY *e, UINT32 link, UINT32 addr)
{
    return e != nullptr && ipv4FindARPEntry(link, addr) == e;
}

// The completion of a frame this module sent: counted on the entry (while it lives) and on the
// ARP counters. The entry is found again by link and address, never through a stale pointer.
void sent_complete(void *key, UINT32 addr, RXTXD *r, UINT32 status)
{
    auto *e = static_cast<IPV4_ARP_ENTRY *>(key);
    QZIP_COMM_STATS *ec = entry_alive(e, r->ifNum, addr) ? &e->comm : nullptr;
    if (status == 0)
        ipapi_comm_stat_tx(ec, comm_arp(), r->length);
    else
        ipapi_comm_stat_tx_err(ec, comm_arp(), status, kInfoTxCompleteFail);
}

// Takes the frame over in every case: a failure deallocates it here, and after a successful send
// arp_vsock_notif deallocates it on completion.
UINT32 arp_send(IPV4_ARP_ENTRY *e, RXTXD *r)
{
    IPV4ARPTABLE *t = arp_table();
    // Links count from 1 and handles from 0, so link 1 uses slot 0. The range is tested first to
    // keep the index inside the array, and a zero handle means ipv4ARPConnect has not set this
    // link up.
    if (r->ifNum == 0 || r->ifNum > 16 || t->hARPVSock[r->ifNum - 1] == 0) {
        ipapi_comm_stat_tx_err(&e->comm, comm_arp(), ARP_ERR_NO_SOCKET, kInfoTxSendFail);
        rxtxd_deallocate(r);
        return ARP_ERR_NO_SOCKET;
    }
    // The address is handed over with the entry so that sent_complete can look the entry up again,
    // and it is registered before the send so that the completion finds it.
    rxtxd_reg_txnotif(r, sent_complete, e, e->remoteAddr);
    // Counts attempts, including those that vsockTx then refuses.
    t->stats.txPosted++;
    UINT32 st = vsockTx(t->hARPVSock[r->ifNum - 1], r, 0);
    if (st != 0) {
        ipapi_comm_stat_tx_err(&e->comm, comm_arp(), st, kInfoTxSendFail);
        rxtxd_deallocate(r);
    }
    return st;
}

void board_request(IPV4_ARP_ENTRY *e, UINT32 unicast)
{
    static const UINT8 kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static const UINT8 kZero[6] = {};
    RXTXD *r = rxtxd_allocate(pIPnetInfo->ipResRxtxdPool);
    if (r == nullptr) {
        rko_log("arpSendRequest", "Unable to allocate RXTXD from IP res pool [%p]",
                pIPnetInfo->ipResRxtxdPool);
        // The request is simply skipped. The retransmit timer is already running when the machine
        // asks for one, so the next expiry tries again.
        return;
    }
    // The target hardware address is zero even in a unicast request, since it is what the message
    // asks for; only the Ethernet destination differs.
    write_msg(r->pData, unicast ? e->macAddr : kBcast, e->interfaceID, ARP_OP_REQUEST, e->ifAddr,
              kZero, e->remoteAddr);
    r->length = ARP_FRAME_LEN;
    r->ifNum = e->interfaceID;
    r->userArea[0] = (UINT32)(uintptr_t)e;
    arp_send(e, r);
}

void board_reply(IPV4_ARP_ENTRY *e, RXTXD *r, const ARP_MSG *m)
{
    // Only logged; the reply is still sent, with the entry's address as its target.
    if (m->senderIpaddr != e->remoteAddr)
        rko_log("arpSendReply", "sender IP addr [0x%08X] != ARP entry [0x%08X]", m->senderIpaddr,
                e->remoteAddr);
    // The received frame is reused, so its data pointer is put back to the normal headroom first.
    // Overwriting the request is possible because m holds copies of its fields.
    r->pData = r->pDataTop + RXTXD_HEADROOM;
    // The reply goes to the Ethernet source of the request, and its sender is the address that was
    // asked for, not the entry's ifAddr.
    write_msg(r->pData, m->ethSrc, e->interfaceID, ARP_OP_REPLY, m->targetIpaddr, e->macAddr,
              e->remoteAddr);
    r->length = ARP_FRAME_LEN;
    r->ifNum = e->interfaceID;
    r->hVSock = 0;
    r->userArea[0] = (UINT32)(uintptr_t)e;
    arp_send(e, r);
}

// A waiting datagram leaves through the lower vsock of its link's IP-over-Ethernet resource.
UINT32 board_frame(IPV4_ARP_ENTRY *e, RXTXD *f)
{
    char name[RES_NAME_LEN];
    snprintf(name, sizeof name, "%s%1u", "IP_Over_Eth-", e->interfaceID);
    RESCTX *res = findResourceByName(RESTYPE_IPETH, name);
    // For link 2 the name is IP_Over_Eth-2. A missing resource or one without a lower vsock counts
    // as a failed send.
    UINT32 st = res != nullptr && res->lowerKey != 0 ? vsockTx(res->lowerKey, f, 0)
                                                     : ARP_ERR_NO_SOCKET;
    // A frame that could not leave is completed to the vsock it came from, so its owner learns the
    // status; send_queue does nothing more with it.
    if (st != 0)
        vsockNotif(f->hVSock, VSOCK_NOTIF_TXCOMPLETE, f, st);
    return st;
}

// Gives a frame back to the vsock that sent it, with the reason, instead of freeing it here.
void board_complete(RXTXD *f, UINT32 status)
{
    vsockNotif(f->hVSock, VSOCK_NOTIF_TXCOMPLETE, f, status);
}

void board_release(RXTXD *f)
{
    rxtxd_deallocate(f);
}

// The frame must hold at least ARP_FRAME_LEN octets; callers check that first. The fields are
// copied because a reply later overwrites the same buffer.
void parse(const RXTXD *r, ARP_MSG *m)
{
    const UINT8 *p = r->pData;
    memcpy(m->ethDst, p, 6);
    memcpy(m->ethSrc, p + 6, 6);
    m->operation = ip_get16(p + 20);
    memcpy(m->senderEaddr, p + 22, 6);
    m->senderIpaddr = ip_get32(p + 28);
    memcpy(m->targetEaddr, p + 32, 6);
    m->targetIpaddr = ip_get32(p + 38);
}

void drop(RXTXD *r)
{
    rxtxd_deallocate(r);
}

// Handles both directions for one link. A received frame passes on to ipv4ARPReceive, while a sent
// one is counted by its operation and then deallocated.
void arp_vsock_notif(UINT32 link, UINT32 notifType, RXTXD *r, UINT32 status)
{
    IPV4ARPTABLE *t = arp_table();
    if (notifType == VSOCK_NOTIF_RX) {
        ipv4ARPReceive(link, r);
        return;
    }
    if (notifType != VSOCK_NOTIF_TXCOMPLETE || r == nullptr)
        return;
    if (status == 0) {
        // A frame too short to hold the operation field gives 0 and is counted as invalid.
        UINT32 op = r->length >= ARP_FRAME_LEN ? ip_get16(r->pData + 20) : 0;
        if (op == ARP_OP_REQUEST)
            t->stats.txReq++;
        else if (op == ARP_OP_REPLY)
            t->stats.txReply++;
        else
            t->stats.txInvalid++;
        // the entry of user word 0, if it still lives: its address is the message's target
        auto *e = reinterpret_cast<IPV4_ARP_ENTRY *>((uintptr_t)r->userArea[0]);
        ARP_MSG m{};
        if (r->length >= ARP_FRAME_LEN)
            parse(r, &m);
        if ((op == ARP_OP_REQUEST || op == ARP_OP_REPLY) && entry_alive(e, link, m.targetIpaddr)) {
            if (op == ARP_OP_REQUEST)
                e->stats.txReq++;
            else
                e->stats.txReply++;
        }
    } else {
        ipapi_comm_stat_tx_err(comm_arp(), nullptr, status, kInfoTxFail);
    }
    // Last, because the counting above still reads the frame's data; this also covers a failed
    // transmission.
    rxtxd_deallocate(r);
}

}  // namespace

const ARP_IO arp_io_board = {board_request, board_reply, board_frame, board_complete,
                                        board_release};
// The state machine and the table reach the wire through this pointer, so pointing it at another
// ARP_IO redirects everything they send, complete or release.
const ARP_IO *arp_io = &arp_io_board;

// Owns the frame from here on: each rejected message is dropped on the spot and the others pass to
// arpStateMachine, which reuses or releases them.
extern "C" void ipv4ARPReceive(UINT32 link, RXTXD *r)
{
    IPV4ARPTABLE *t = arp_table();
    // Has to come before any field is read, since parse and the protocol check assume a full
    // message.
    if (r->length < ARP_FRAME_LEN) {
        t->stats.rxInvalid++;
        ipapi_comm_stat_rx_err(comm_arp(), nullptr, ARP_ERR_SHORT, kInfoShort);
        drop(r);
        return;
    }
    if (ip_get16(r->pData + 16) != 0x0800) {
        t->stats.rxInvalid++;
        ipapi_comm_stat_rx_err(comm_arp(), nullptr, ARP_ERR_PROTOCOL, kInfoProtocol);
        drop(r);
        return;
    }
    ipapi_comm_stat_rx(comm_arp(), nullptr, r->length);
    ARP_MSG m;
    parse(r, &m);
    // a message that claims one of the board's own addresses as its sender changes nothing
    if (FindEthInterface(m.senderIpaddr) != 0xFFFFFFFFu) {
        t->stats.rxInvalid++;
        drop(r);
        return;
    }
    IPV4_ARP_ENTRY *e = nullptr;
    UINT32 event;
    bool macKnown;
    if (m.operation == ARP_OP_REPLY) {
        // Only looked up, not added: a reply from an address nobody asked about creates no entry
        // and teaches the board nothing.
        e = ipv4FindARPEntry(link, m.senderIpaddr);
        if (e == nullptr) {
            t->stats.rxReplyNoEntry++;
            ipapi_comm_stat_rx_err(comm_arp(), nullptr, ARP_ERR_PROTOCOL, kInfoProtocol);
            drop(r);
            return;
        }
        ipapi_comm_stat_rx(&e->comm, nullptr, r->length);
        static const UINT8 kZero[6] = {};
        // While no address is known any sender counts as a match, which is how the first reply
        // resolves an INCOMPLETE entry. Once one is stored, a different sender address is a
        // mismatch.
        macKnown = memcmp(e->macAddr, kZero, 6) != 0;
        bool mismatch = macKnown && memcmp(e->macAddr, m.senderEaddr, 6) != 0;
        event = mismatch ? ARP_EV_RX_REPLY_MISMATCH : ARP_EV_RX_REPLY_MATCH;
        UINT32 &c = mismatch ? t->stats.rxReplyMismatch : t->stats.rxReplyMatch;
        c++;
        (mismatch ? e->stats.rxReplyMismatch : e->stats.rxReplyMatch)++;
    } else if (m.operation == ARP_OP_REQUEST) {
        // Only requests for an address of the receiving link are answered. The not-found value of
        // FindEthInterface equals no link number, so requests for other hosts are dropped here
        // too.
        if (m.targetIpaddr == IP_BROADCAST || FindEthInterface(m.targetIpaddr) != link) {
            t->stats.rxReqDrop++;
            drop(r);
            return;
        }
        // Finds or makes the entry. NULL means the sender is not on this link's network, the
        // link's share of entries is used up, or memory ran out.
        e = ipv4AddARPEntry(link, m.senderIpaddr);
        if (e == nullptr) {
            t->stats.rxReqDrop++;
            drop(r);
            return;
        }
        ipapi_comm_stat_rx(&e->comm, nullptr, r->length);
        // Unlike for replies, an unknown zeroed address is compared as it is, so the first request
        // of a new neighbour is a mismatch and takes the INITIAL row to REACHABLE.
        bool match = memcmp(m.senderEaddr, e->macAddr, 6) == 0;
        event = match ? ARP_EV_RX_REQ_MATCH : ARP_EV_RX_REQ_MISMATCH;
        (match ? t->stats.rxReqMatch : t->stats.rxReqMismatch)++;
        (match ? e->stats.rxReqMatch : e->stats.rxReqMismatch)++;
    } else {
        t->stats.rxInvalid++;
        drop(r);
        return;
    }
    // The action may delete the entry, so e is not used after this call.
    arpStateMachine(event, e, r, &m);
}

// Sets the links up in order and stops at the first failure with its status. The failing link's
// vsock is undone, while links connected before it stay connected.
extern "C" UINT32 ipv4ARPConnect(void)
{
    static const char fn[] = "ipv4ARPConnect";
    IPV4ARPTABLE *t = arp_table();
    SYSINFO *si = sysinfoGet();
    for (UINT32 n = 1; n <= si->ip.netStatus.ethCount && n <= 16; n++) {
        char name[VSOCK_NAME_LEN];
        snprintf(name, sizeof name, "ARP-%1u", n);
        UINT32 h = 0;
        UINT32 st = vsockCreate(name, &h, 0);
        if (st != 0) {
            rko_log(fn, "status of 0x%08X when creating VSOCK %s", st, name);
            return st;
        }
        ETHINFO *info = ethernet_get_info(n);
        if (info == nullptr) {
            rko_log(fn, "Invalid Ethernet Interface #%u", n);
            vsockDestroy(h);
            return RKO_STATUS(0x0D, 0x22);
        }
        char eth[RES_NAME_LEN];
        snprintf(eth, sizeof eth, "%s%1u", "Ethernet-", n);
        RESADDR a{};
        a.flags = RESA_SINGLEADDR;
        // Selects frames by their Ethernet type, so this vsock is given ARP traffic.
        a.demuxAddr[0] = {ARP_ETHTYPE, DEMUX_VALUE_USED};
        // the link number is the attach key: received frames carry no link of their own
        st = vsockAttach(h, info->ethResType, eth, n, &a, arp_vsock_notif, 0);
        if (st != 0) {
            rko_log(fn, "Error 0x%08X attaching to VSOCK %s", st, name);
            vsockDestroy(h);
            return st;
        }
        st = vsockEnable(h, 0);
        if (st != 0) {
            rko_log(fn, "Error 0x%08X enabling VSOCK %s", st, name);
            vsockDetach(h, 0);
            vsockDestroy(h);
            return st;
        }
        // Stored only once the vsock is enabled; until then arp_send sees 0 and refuses the link.
        t->hARPVSock[n - 1] = h;
    }
    return 0;
}
