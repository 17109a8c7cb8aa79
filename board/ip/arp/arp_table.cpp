// The ARP table: neighbour entries hashed by address, made only for senders on the network of a
// usable interface of the link and at most ARP_LINK_ENTRIES per link, the 500 ms tick of their
// timers, resolution of a next hop for a frame, and learning from received datagrams.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "rko/arp.h"
#include "rko/gpmem.h"
#include "rko/ipapi.h"
#include "rko/klog.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"
#include "rko/timer.h"

namespace {

// Finds, makes, ages and frees the neighbour entries, and turns outgoing frames, incoming
// datagrams and expired timers into events for arpStateMachine. ipv4CreateARPTable has to run
// first: it publishes the table through pIPnetInfo and starts the periodic tick. An entry lives in
// the list chosen by its address and is counted in g_link_entries from ipv4AddARPEntry to
// ipv4ARPDeleteEntry. The machine may delete the entry it is given, so code that goes on after an
// event looks the entry up again before touching it.
const UINT32 kLinkOff = offsetof(IPV4_ARP_ENTRY, listElem);
// Entries per link, indexed by the link number itself: links run from 1 to 16 and slot 0 stays
// unused.
UINT32 g_link_entries[17];

UINT32 eth_count()
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? si->ip.netStatus.ethCount : 0;
}

// Guards the use of a link as an index into g_link_entries; a refused number is logged.
bool valid_link(const char *fn, UINT32 link)
{
    if (link >= 1 && link <= eth_count() && link <= 16)
        return true;
    rko_log(fn, "Invalid interface number [%u] specified", link);
    return false;
}

void timer_fired(GPTIMER *, void *)
{
    ipv4ARPTimerPop();
}

// A timer that runs: one tick less; true when it reached 0 now.
bool tick(INT32 &t)
{
    // 0 is a stopped timer and must not fire, so only the step from 1 to 0 gives true.
    if (t <= 0)
        return false;
    return --t == 0;
}

// The usable interface entry on the link whose network holds addr, without a gateway.
bool on_link_network(UINT32 link, UINT32 addr)
{
    IPROUTETABLE *t = static_cast<IPROUTETABLE *>(pIPnetInfo->routeTable);
    if (t == nullptr)
        return false;
    UINT32 via = 0;
    IPROUTEENTRY *e = ipRouteFind(t, addr, 0, 0, &via);
    // A nonzero via means the address lies behind a gateway; then the gateway is the neighbour to
    // resolve, not this host.
    return e != nullptr && via == 0 && e->intNum == link && e->ipAddr != IP_BROADCAST;
}

}  // namespace

extern "C" IPV4ARPTABLE *arp_table(void)
{
    return pIPnetInfo != nullptr ? static_cast<IPV4ARPTABLE *>(pIPnetInfo->ipv4ARPTable) : nullptr;
}

extern "C" UINT32 ipv4CreateARPTable(void)
{
    IPV4ARPTABLE *t = static_cast<IPV4ARPTABLE *>(mem_alloc_z(sizeof(IPV4ARPTABLE),
                                                              MEM_TYPE_GENERAL));
    if (t == nullptr)
        return RKO_STATUS(0x0D, 0x01);
    t->arpTimerID = timer_create(nullptr, timer_fired);
    if (t->arpTimerID == nullptr) {
        rko_log("ipv4CreateARPTable", "unable to create ARP Timer");
        // The table is not published yet, so freeing it leaves no pointer behind.
        free_mem(t);
        return ARP_ERR_NO_TIMER;
    }
    memset(g_link_entries, 0, sizeof g_link_entries);
    pIPnetInfo->ipv4ARPTable = t;
    timer_start(t->arpTimerID, ARP_TICK_MS, GPT_PERIODIC);
    return 0;
}

extern "C" IPV4_ARP_ENTRY *ipv4FindARPEntry(UINT32 link, UINT32 addr)
{
    IPV4ARPTABLE *t = arp_table();
    if (t == nullptr || !valid_link("ipv4FindARPEntry", link))
        return nullptr;
    // The mask works only while ARP_HASH is a power of two. It takes the low bits of the address,
    // the part that differs between hosts of one network.
    GPLQ &q = t->ipv4ARPList[addr & (ARP_HASH - 1)];
    for (auto *e = static_cast<IPV4_ARP_ENTRY *>(q.head); e != nullptr;
         e = static_cast<IPV4_ARP_ENTRY *>(e->listElem.flink))
        if (e->interfaceID == link && e->remoteAddr == addr)
            return e;
    return nullptr;
}

// Returns the existing entry if there is one, so callers may use it as find or make. A new entry
// starts in INITIAL with no address and stopped timers, because its memory is zeroed.
extern "C" IPV4_ARP_ENTRY *ipv4AddARPEntry(UINT32 link, UINT32 addr)
{
    IPV4ARPTABLE *t = arp_table();
    if (t == nullptr || !valid_link("ipv4AddARPEntry", link))
        return nullptr;
    if (IPV4_ARP_ENTRY *e = ipv4FindARPEntry(link, addr))
        return e;
    // neighbours are taken only on the link's own networks and up to a limit per link, so a
    // flood of senders cannot take the board's memory
    if (!on_link_network(link, addr) || g_link_entries[link] >= ARP_LINK_ENTRIES) {
        // This counter covers refusals by network or limit as well as a failed allocation.
        t->stats.txNoMemory++;
        return nullptr;
    }
    auto *e = static_cast<IPV4_ARP_ENTRY *>(mem_alloc_z(sizeof(IPV4_ARP_ENTRY), MEM_TYPE_GENERAL));
    if (e == nullptr) {
        t->stats.txNoMemory++;
        return nullptr;
    }
    e->flags = ARP_FLAG_USED;
    e->state = ARP_INITIAL;
    e->remoteAddr = addr;
    SYSIP_IFACE *rec = ip_iface(link);
    // Becomes the sender address in this entry's requests.
    e->ifAddr = rec != nullptr ? rec->ipAddr.u[0] : 0;
    e->interfaceID = link;
    char name[GPLQ_NAME_LEN + 8];
    snprintf(name, sizeof name, "ARP pending TXs [IP %u.%u.%u.%u]", addr >> 24,
             (addr >> 16) & 0xFF, (addr >> 8) & 0xFF, addr & 0xFF);
    gplq_init_own(&e->pendTxList, name, RKO_ID('a', 'r', 'p', 'q'),
                  offsetof(RXTXD, resLinks), offsetof(RXTXD, resLinksOwner));
    ins_tail(e, &t->ipv4ARPList[addr & (ARP_HASH - 1)], kLinkOff);
    g_link_entries[link]++;
    return e;
}

// Needs a valid entry and an existing table. The entry is unlinked before its frames are
// completed, so a lookup made meanwhile no longer finds it.
extern "C" void ipv4ARPDeleteEntry(IPV4_ARP_ENTRY *e)
{
    IPV4ARPTABLE *t = arp_table();
    // The list is computed from remoteAddr again, so that field must not change while the entry is
    // linked.
    del_elem(e, &t->ipv4ARPList[e->remoteAddr & (ARP_HASH - 1)], kLinkOff);
    // The test keeps the unsigned count from wrapping below 0.
    if (g_link_entries[e->interfaceID] > 0)
        g_link_entries[e->interfaceID]--;
    while (RXTXD *f = static_cast<RXTXD *>(del_head_own(&e->pendTxList, e->pendTxList.matchid)))
        arp_io->complete(f, ARP_ERR_GIVEN_UP);
    // When the machine removes an entry the state is already DEAD; a deletion from elsewhere is
    // logged here with event 0.
    if (e->state != ARP_DEAD)
        arpSetState(e, 0, ARP_DEAD);
    e->flags = 0;
    free_mem(e);
}

extern "C" void ipv4ARPTimerPop(void)
{
    IPV4ARPTABLE *t = arp_table();
    if (t == nullptr)
        return;
    for (GPLQ &q : t->ipv4ARPList) {
        auto *e = static_cast<IPV4_ARP_ENTRY *>(q.head);
        while (e != nullptr) {
            // Read before any event, since the machine may free e; the address and link are copied
            // for the same reason.
            auto *next = static_cast<IPV4_ARP_ENTRY *>(e->listElem.flink);
            UINT32 addr = e->remoteAddr, link = e->interfaceID;
            bool gone = false;
            if (tick(e->retranTimer)) {
                UINT32 event = ARP_EV_RETRANSMIT_TMR;
                // With arpMaxRetries 3 and a 1000 ms interval the timer runs 2 ticks each time:
                // the request is repeated after about 1, 2 and 3 seconds, and MAX_RETRIES follows
                // after about 4.
                if (e->retranCount != 0 && --e->retranCount == 0)
                    event = ARP_EV_MAX_RETRIES;
                else
                    e->retranTimer = arp_retry_ticks(e);
                arpStateMachine(event, e, nullptr, nullptr);
                // The entry may be gone now, so it is searched by the saved link and address
                // instead of being read; its other timers are touched only if it is still there.
                gone = ipv4FindARPEntry(link, addr) != e;
            }
            if (!gone && tick(e->reachableTimer)) {
                arpStateMachine(ARP_EV_REACHABLE_TMR, e, nullptr, nullptr);
                gone = ipv4FindARPEntry(link, addr) != e;
            }
            if (!gone && tick(e->unusedTimer))
                arpStateMachine(ARP_EV_UNUSED_TMR, e, nullptr, nullptr);
            e = next;
        }
    }
}

// Returns 0 with ethDst filled in, 1 when the frame was handed to the machine to wait for the
// address, or 2 when no entry could be had and the frame still belongs to the caller.
extern "C" UINT32 ipv4ARPResolve(UINT32 nextHop, UINT8 *ethDst, RXTXD *frame)
{
    if (nextHop == IP_BROADCAST) {
        memset(ethDst, 0xFF, 6);
        return 0;
    }
    IPV4_ARP_ENTRY *e = ipv4AddARPEntry(frame->ifNum, nextHop);
    if (e == nullptr)
        return 2;
    // The flag is set in REACHABLE and PROBE, whose rows have no RESOLVE cell, so the machine must
    // not be called for them. No timer is restarted, so sending alone does not keep an entry from
    // expiring as unused.
    if (e->flags & ARP_FLAG_MAC) {
        memcpy(ethDst, e->macAddr, 6);
        return 0;
    }
    arpStateMachine(ARP_EV_RESOLVE, e, frame, nullptr);
    return 1;
}

extern "C" void ipv4ARPReceivedIP(UINT32 link, UINT32 src, UINT32 dst)
{
    if (src == IP_BROADCAST || dst == IP_BROADCAST)
        return;
    IPV4_ARP_ENTRY *e = ipv4FindARPEntry(link, src);
    if (e == nullptr) {
        // Tested before adding so that datagrams from distant hosts do not raise the table's
        // refusal counter.
        if (!on_link_network(link, src))
            return;
        e = ipv4AddARPEntry(link, src);
        if (e == nullptr)
            return;
    }
    arp_table()->stats.txUsage++;
    e->stats.txUsage++;
    // Without a known address the datagram starts a resolution with no frame: a new entry
    // broadcasts a request, and one already waiting does nothing more.
    arpStateMachine((e->flags & ARP_FLAG_MAC) ? ARP_EV_RX_IP : ARP_EV_RESOLVE, e, nullptr, nullptr);
}

// Gives the link that owns this exact address, or 0xFFFFFFFF when none does or there is no route
// table. A route entry counts only if it is both an interface and usable.
extern "C" UINT32 FindEthInterface(UINT32 addr)
{
    IPROUTETABLE *t = pIPnetInfo != nullptr ? static_cast<IPROUTETABLE *>(pIPnetInfo->routeTable)
                                            : nullptr;
    if (t == nullptr)
        return 0xFFFFFFFFu;
    for (const IPROUTEENTRY &e : t->ipRoute)
        if ((e.flags & (IPROUTE_INTERFACE | IPROUTE_USABLE)) ==
                (IPROUTE_INTERFACE | IPROUTE_USABLE) &&
            e.ipAddr == addr)
            return e.intNum;
    return 0xFFFFFFFFu;
}
