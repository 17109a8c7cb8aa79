// The console set "ip": the mate address, the interface option template and the interfaces made
// from it, gateway routes, and the interface, route and ARP views (the UDP and vsock rows in
// ip_cmd_udp.cpp). Displays read the records
// through the console's memory access, so they work on a snapshot; changing rows are refused
// there.
#include <stdio.h>
#include <string.h>

#include "ip_cmd.h"
#include "rko/arp.h"
#include "rko/cmd.h"
#include "rko/ipapi.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"

namespace {

// Turns console words into IP settings and prints the interface, route and ARP records as tables.
// ip_cmds fills this template with defaults and then registers ip_cmd_set. From then on
// ip_cmd_ifopt edits the template, and ip_cmd_ifcreate copies it, adds the addressing and passes
// the copy to ipInterfaceConfig, so an option has to be set before the interface that should get
// it. Typed addresses go through ip_cmd_parse_addr, which yields one word with the first octet on
// top.
QZIP_IFACE_CONFIG ip_iface_opts;

// Gives nullptr past the last token, which is how handlers notice that an optional argument was
// left out. Index 0 is the row's own name, so arguments start at 1.
CMD_TOKEN *arg(CMDLINE *c, UINT32 i)
{
    return i < c->tok_cnt ? &c->curr[i] : nullptr;
}

volatile SYSINFO *si()
{
    return cmdGetSysinfo();
}

// Options typed without a value, stored as 1, or as 0 with a leading "!". Each id is both the
// configMask bit and the key for opt_field, so a new option needs a free bit, a name here or in
// the value table, and a case there.
const CMD_VALUEMAP ip_cmd_ifopt_bit_name[] = {
    {0, "optName (see help)"}, {4, "dhcp"},    {8, "pingblock"}, {256, "qzapi"},
    {512, "ipv6"},             {1024, "ipsec"}, {0, nullptr},
};
// Options that need a number. ip_cmd_ifopt searches this table only when a value was typed, so
// "mtu" alone is not looked up here.
const CMD_VALUEMAP ip_cmd_ifopt_value_name[] = {
    {0, "optName (see help)"}, {16, "mtu"},          {32, "fragdrop"},   {64, "hoplimit"},
    {128, "icmprate"},         {2048, "ndattempts"}, {4096, "ndretrans"}, {8192, "ndreach"},
    {16384, "arpretry"},       {32768, "arpmax"},    {65536, "arpreach"}, {131072, "arpunused"},
    {0, nullptr},
};

// Maps an option id to its field in the shared template. An id without a case gives nullptr, which
// the caller reports before it changes anything.
UINT32 *opt_field(UINT32 id)
{
    QZIP_IFACE_CONFIG &o = ip_iface_opts;
    switch (id) {
    case 8: return &o.pingBlock;
    case 16: return &o.linkMTU;
    case 32: return &o.fragDropTimeout;
    case 64: return &o.hopLimit;
    case 128: return &o.icmpRateLimit;
    case 256: return &o.qzapiAccess;
    case 512: return &o.ipv6Support;
    case 1024: return &o.ipSecUse;
    case 2048: return &o.ndAttempts;
    case 4096: return &o.ndRetranTimeout;
    case 8192: return &o.ndReachTimeout;
    case 16384: return &o.arpRetryInterval;
    case 32768: return &o.arpMaxRetries;
    case 65536: return &o.arpReachableTime;
    case 131072: return &o.arpUnusedTime;
    default: return nullptr;
    }
}

// Setting and showing share the last lines, so a successful change is confirmed by printing what
// is now stored.
void ip_cmd_mate(void *cmd)
{
    CMDLINE *c = static_cast<CMDLINE *>(cmd);
    if (CMD_TOKEN *t = arg(c, 1)) {
        // a changing command like every other: a snapshot is not changed
        if (cmdIsSnapshot(1))
            return;
        UINT32 a = 0;
        bool none = strcmp(t->name, "none") == 0;
        // With "none" the parser is skipped and a stays 0, so the address word is cleared together
        // with the type.
        if (!none && !ip_cmd_parse_addr(t->name, &a)) {
            cmdPrintf("%s is not a valid IP address, expecting a.b.c.d syntax", t->name);
            return;
        }
        volatile QZIP_ADDR &m = si()->ip.mateIpAddr;
        m.addrType = none ? QZIP_ADDR_NONE : QZIP_ADDR_IPV4;
        m.u[0] = a;
    }
    // The stored address is volatile, so a plain local copy is made for ipAddressName.
    QZIP_ADDR m;
    memcpy(&m, const_cast<QZIP_ADDR *>(&si()->ip.mateIpAddr), sizeof m);
    char buf[48];
    cmdPrintf("Mate IP Address: %s", ipAddressName(&m, buf));
}

void ip_cmd_ifopt(void *cmd)
{
    CMDLINE *c = static_cast<CMDLINE *>(cmd);
    CMD_TOKEN *t = arg(c, 1);
    if (t == nullptr) {
        const QZIP_IFACE_CONFIG &o = ip_iface_opts;
        cmdPrintf("  PINGBLOCK : %u  |  MTU       : %u  |  FRAGDROP  : %u", o.pingBlock,
                  o.linkMTU, o.fragDropTimeout);
        cmdPrintf("  ARPRETRY  : %u  |  ARPMAX    : %u  |  ARPREACH  : %u  |  ARPUNUSED : %u",
                  o.arpRetryInterval, o.arpMaxRetries, o.arpReachableTime, o.arpUnusedTime);
        return;
    }
    const char *name = t->name;
    // "!ipv6" is looked up as "ipv6" and stores 0. The mark only affects the default below; a
    // typed value replaces it.
    bool clear = name[0] == '!';
    if (clear)
        name++;
    CMD_TOKEN *v = arg(c, 2);
    // The value may be joined to the name in one NAMEVAL token or follow as a token of its own.
    // Its presence also picks the table, so a bit option typed with a value is not found.
    bool has_value = t->type == CMD_TOK_NAMEVAL || v != nullptr;
    UINT32 id = 0;
    if (cmdMatchName("option", name, has_value ? ip_cmd_ifopt_value_name : ip_cmd_ifopt_bit_name,
                     &id) != 0)
        return;
    UINT32 value = clear ? 0 : 1;
    if (has_value) {
        // The token kind is tested first because v may be null when the value came with the name.
        if (t->type != CMD_TOK_NAMEVAL && v->type != CMD_TOK_NUMBER) {
            cmdPrintf("ERROR: %s is not a valid value (expecting numeric)", v->name);
            return;
        }
        value = t->type == CMD_TOK_NAMEVAL ? t->value : v->value;
    }
    UINT32 *f = opt_field(id);
    if (f == nullptr) {
        cmdPrintf("ERROR: Unknown Option name ID [0x%X]", id);
        return;
    }
    *f = value;
    // The bit marks the option as set by the operator, also when the value is 0: after "!ipv6" the
    // field is 0 and bit 512 is on. The defaults from ip_cmds leave their bits off.
    ip_iface_opts.configMask |= id;
}

// Needs an interface number and either "dhcp" or an address as its first two arguments, which are
// read without a null test. Everything is checked before ipInterfaceConfig is called, so a typing
// error changes nothing.
void ip_cmd_ifcreate(void *cmd)
{
    CMDLINE *c = static_cast<CMDLINE *>(cmd);
    if (cmdIsSnapshot(1))
        return;
    UINT32 count = si()->ip.netStatus.ifaceCount;
    CMD_TOKEN *n = arg(c, 1);
    if (n->type != CMD_TOK_NUMBER) {
        cmdPrintf("Invalid Inerface number (%s). Valid range is 1 - %u", n->name, count);
        return;
    }
    // Interface numbers start at 1, so with a count of 2 only 1 and 2 pass.
    if (n->value == 0 || n->value > count) {
        cmdPrintf("Invalid Inerface number (%u). Valid range is 1 - %u", n->value, count);
        return;
    }
    // Works on a copy, so the addressing of this interface does not stay in the template for the
    // next one.
    QZIP_IFACE_CONFIG cfg = ip_iface_opts;
    CMD_TOKEN *a1 = arg(c, 2);
    if (strcmp(a1->name, "dhcp") == 0) {
        // Bit 4 is the id that the option table gives "dhcp". It is set on both paths, here with
        // dhcpUse 1 and below with 0, so the choice is marked explicitly either way.
        cfg.configMask |= 4;
        cfg.dhcpUse = 1;
        UINT32 st = ipInterfaceConfig(n->value, &cfg);
        if (st != 0)
            cmdPrintf("ERROR [0x%08X] configuring IP interface number %u", st, n->value);
        return;
    }
    UINT32 addr = 0, mask = 0, gw = 0;
    CMD_TOKEN *a2 = arg(c, 3);
    // The order matters: a2 may be missing and must be tested before its name is parsed.
    if (!ip_cmd_parse_addr(a1->name, &addr) || a2 == nullptr || !ip_cmd_parse_addr(a2->name, &mask)) {
        cmdPrintf("ERROR: Expecting addressing control keyword DHCP or IP address and mask");
        return;
    }
    // The gateway is optional; without it gw stays 0 and is stored as 0 below.
    if (CMD_TOKEN *g = arg(c, 4)) {
        if (!ip_cmd_parse_addr(g->name, &gw)) {
            cmdPrintf("%s is not a valid Gateway address, expecting a.b.c.d syntax", g->name);
            return;
        }
    }
    cfg.configMask |= 1 | 4;
    cfg.dhcpUse = 0;
    // Starts from an empty route so that members not filled in below are zero.
    cfg.primary = QZIP_ROUTE{};
    cfg.primary.routeType = QZIP_ROUTE_INTERFACE;
    cfg.primary.ipAddr.addrType = QZIP_ADDR_IPV4;
    cfg.primary.ipAddr.u[0] = addr;
    cfg.primary.mask.addrType = QZIP_ADDR_IPV4;
    cfg.primary.mask.u[0] = mask;
    cfg.primary.u.iface.ifNum = n->value;
    cfg.primary.srcRteGw = gw;
    cfg.gateway.ipAddr.u[0] = gw;
    UINT32 st = ipInterfaceConfig(n->value, &cfg);
    if (st != 0)
        cmdPrintf("ERROR [0x%08X] configuring IP interface number %u", st, n->value);
}

// All three arguments must be present and are parsed before the route is added, so a bad one
// leaves the routing table alone. Success prints nothing.
void ip_cmd_gateway(void *cmd)
{
    CMDLINE *c = static_cast<CMDLINE *>(cmd);
    if (cmdIsSnapshot(1))
        return;
    UINT32 dst = 0, mask = 0, gw = 0;
    if (!ip_cmd_parse_addr(arg(c, 1)->name, &dst)) {
        cmdPrintf("%s is not a valid IP address, expecting a.b.c.d syntax", arg(c, 1)->name);
        return;
    }
    if (!ip_cmd_parse_addr(arg(c, 2)->name, &mask)) {
        cmdPrintf("%s is not a valid network mask, expecting a.b.c.d syntax", arg(c, 2)->name);
        return;
    }
    if (!ip_cmd_parse_addr(arg(c, 3)->name, &gw)) {
        cmdPrintf("%s is not a valid Gateway Address", arg(c, 3)->name);
        return;
    }
    UINT32 st = ipRouteAddRouter(dst, mask, gw);
    if (st != 0)
        cmdPrintf("Error 0x%08X adding IP gateway route", st);
}

void ip_cmd_iface(void *)
{
    UINT32 count = si()->ip.netStatus.ifaceCount;
    if (count == 0) {
        cmdPrintf("No IP Interfaces currently defined");
        return;
    }
    cmdPrintf("INTERFACE Communications Summary:");
    cmdPrintf("ifNum IP Address       State      Rx Frames  Tx Frames  Rx Errors  Tx Errors");
    cmdPrintf("===== ================ ========== ========== ========== ========== ==========");
    // Interface slots are counted from 1, unlike the route and UDP arrays, so the last index is
    // count itself. The second bound keeps the index within IP_NUM_IFACE if the count is larger.
    for (UINT32 i = 1; i <= count && i <= IP_NUM_IFACE; i++) {
        void *p = si()->ip.iface[i];
        auto *r = static_cast<SYSIP_IFACE *>(cmdGetMem(p, sizeof(SYSIP_IFACE)));
        if (r == nullptr) {
            cmdPrintf("Unable to load SYSIP IFACE[%u]", i);
            continue;
        }
        char a[48];
        ipAddressName(&r->ipAddr, a);
        const QZIP_IFACE_STATS &s = r->stats;
        // The error columns add the communication, fragment and ICMP counters: 2 fails, 1 fragment
        // error and no ICMP errors show as 3.
        cmdPrintf("%5.5u %-16s %-10s %10.10u %10.10u %10.10u %10.10u ", i, a,
                  qzip_state_name(r->status.state), s.comm.rx.frames, s.comm.tx.frames,
                  s.comm.rx.fails + s.frag.rx.errors + s.icmp.rx.errors,
                  s.comm.tx.fails + s.frag.tx.errors + s.icmp.tx.errors);
        cmdGetDone(r);
    }
}

void ip_cmd_route(void *)
{
    cmdPrintf("   IP Address     Network Mask     Gateway Addr    Interface     State");
    cmdPrintf("===============  ===============  ===============  ============  ========");
    UINT32 count = si()->ip.netStatus.routeCount;
    // Routes are counted from 0, and the second bound protects the array if the reported count is
    // too large.
    for (UINT32 i = 0; i < count && i < SYSIP_NUM_ROUTE; i++) {
        void *p = si()->ip.route[i];
        auto *r = static_cast<QZIP_ROUTE *>(cmdGetMem(p, sizeof(QZIP_ROUTE)));
        if (r == nullptr) {
            cmdPrintf("Unable to load SYSIP ROUTE[%u]", i);
            continue;
        }
        char a[48], m[48], g[48], ifc[16];
        // routeType decides which member of u is valid: the gateway's address, or the number of
        // the interface.
        bool gwr = r->routeType == QZIP_ROUTE_GATEWAY;
        // Both texts come out 12 characters wide for interface numbers up to 999, which keeps the
        // State column in line.
        if (gwr)
            snprintf(ifc, sizeof ifc, "GATEWAY     ");
        else
            snprintf(ifc, sizeof ifc, "Ethernet %3u", r->u.iface.ifNum);
        // Each address has its own buffer because all the texts must exist at once for this one
        // call.
        cmdPrintf("%-15s  %-15s  %-15s  %s  %s", ipAddressName(&r->ipAddr, a),
                  ipAddressName(&r->mask, m), gwr ? ipAddressName(&r->u.gw.addr, g) : "",
                  ifc, (r->routeStatus & QZIP_ROUTE_USABLE) ? "Active" : "InActive");
        cmdGetDone(r);
    }
}

void ip_cmd_arp(void *cmd)
{
    CMDLINE *c = static_cast<CMDLINE *>(cmd);
    IPV4ARPTABLE *t = arp_table();
    // The entries are reached by following live pointers, not through cmdGetMem, so this row can't
    // work on a snapshot.
    if (t == nullptr || cmdIsSnapshot(0)) {
        cmdPrintf("Unable to access IPv4 ARP Table");
        return;
    }
    bool del = false;
    // The word counts at any position after the row's name. It turns the walk below from printing
    // into deleting.
    for (UINT32 i = 1; i < c->tok_cnt; i++)
        if (strcmp(c->curr[i].name, "delete") == 0)
            del = true;
    cmdPrintf("Eth IP Address      State      MAC Address    Rx Frames  Tx Frames  Tx Pending");
    cmdPrintf("=== =============== ========== ============== ========== ========== ==========");
    for (GPLQ &q : t->ipv4ARPList) {
        auto *e = static_cast<IPV4_ARP_ENTRY *>(q.head);
        while (e != nullptr) {
            // The successor is read first, because e must not be touched once ipv4ARPDeleteEntry
            // has had it.
            auto *next = static_cast<IPV4_ARP_ENTRY *>(e->listElem.flink);
            if (del) {
                ipv4ARPDeleteEntry(e);
            } else {
                char s[16];
                UINT32 a = e->remoteAddr;
                const UINT8 *m = e->macAddr;
                // The octets are printed from the top byte down, the order ip_cmd_parse_addr
                // builds. MAC bytes are joined in pairs, so 0x02 and 0x1A print as 021A.
                cmdPrintf("%3u %3u.%3u.%3u.%3u %-10s %04X:%04X:%04X %10u %10u %10u",
                          e->interfaceID, a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF,
                          arp_state_name(e->state, s), m[0] << 8 | m[1], m[2] << 8 | m[3],
                          m[4] << 8 | m[5], e->comm.rx.frames, e->comm.tx.frames,
                          e->pendTxList.queue.lcount);
            }
            e = next;
        }
    }
}

// The KW_SET row names the set and the KW_END row closes it. The 2, 3 and 1 in the ifcreate,
// gateway and vsock rows match the number of arguments those handlers read without a null test, so
// keep each number in step with its handler.
CMD_KEYWORD ip_cmd_set[] = {
    {"ip", nullptr, KW_SET, 0, 0, nullptr, "IP (Internet Protocol) Commands", nullptr},
    {"mate", "[none | <IP addr>]", KW_CON, 0, 0, ip_cmd_mate,
     "Show currently configured mate IP address or set mate IP address", nullptr},
    {"udp", "[<UDP port>|* [ZERO]]", KW_CON, 0, 0, ip_cmd_udp,
     "Show list of UDP ports or details for specific port", nullptr},
    {"ifopt", "[ [!]<optName> [ = <optValue>] ]", KW_CON, 0, 0, ip_cmd_ifopt,
     "Specify IP interface configuration option", nullptr},
    {"ifcreate", "<ifNum> DHCP | <IP addr> <mask> [<srcRteGw>]", KW_CON, 2, 0, ip_cmd_ifcreate,
     "Create an IP interface", nullptr},
    {"iface", nullptr, KW_CON, 0, 0, ip_cmd_iface,
     "Show list of IP interfaces or details for specific interface", nullptr},
    {"gateway", "<IP addr> <mask> <gateway>", KW_CON, 3, 0, ip_cmd_gateway,
     "Define a gateway route", nullptr},
    {"route", nullptr, KW_CON, 0, 0, ip_cmd_route, "Manage IP Routing Table", nullptr},
    {"arp", "[<ifNum>|* [<remote IP>|*] [ZERO|LOG|DELETE]]", KW_CON, 0, 0, ip_cmd_arp,
     "Show ARP summary or detailed info (or delete ARP entries)", nullptr},
    {"ping", "[<remote IP>|* [INFO|CLEAR|STOP|START] [-<option> [<param>]]", KW_CON, 0, 0,
     ip_cmd_ping, "Manage PINGs", &ip_cmd_help_ping},
    {"vsock", "UDP|PROTO|IFACE [<ID number>]", KW_CMD, 1, 0, ip_cmd_vsock,
     "Show control information for an IP VSOCK or set of VSOCKS", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// Accepts exactly four decimal numbers with dots between them and leaves out untouched on failure.
// Octets 1, 2, 3 and 4 give 0x01020304.
bool ip_cmd_parse_addr(const char *s, UINT32 *out)
{
    unsigned b[4];
    char tail;
    // The extra %c catches trailing text: a clean address converts 4 items, one followed by a
    // letter or a space converts 5, and a short one fewer than 4.
    if (sscanf(s, "%u.%u.%u.%u%c", &b[0], &b[1], &b[2], &b[3], &tail) != 4)
        return false;
    // A larger number would spill into the neighbouring octet when shifted.
    for (unsigned v : b)
        if (v > 255)
            return false;
    *out = b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
    return true;
}

extern "C" UINT32 ip_cmds(void)
{
    // The template is complete before the set is registered, so the first command already finds
    // the defaults. Fields not named below, such as ipv6Support and pingBlock, start at 0, and so
    // does configMask.
    memset(&ip_iface_opts, 0, sizeof ip_iface_opts);
    QZIP_IFACE_CONFIG &o = ip_iface_opts;
    o.linkMTU = 1500;
    o.fragDropTimeout = 10000;
    o.hopLimit = 128;
    o.icmpRateLimit = 100;
    o.ndAttempts = 4;
    o.ndRetranTimeout = 4000;
    o.ndReachTimeout = 30000;
    o.arpRetryInterval = 1000;
    o.arpMaxRetries = 15;
    o.arpReachableTime = 60000;
    o.arpUnusedTime = 10800000;
    // Having no console registry is not an error for the caller: the set is just not added and the
    // result is still 0.
    if (cmd_registry() == nullptr)
        return 0;
    cmdAddSet(ip_cmd_set);
    return 0;
}
