// The module's local routes from the IP stack's route-change messages, the addresses a
// transport SAP serves, the SCT user's PSP services and the reduced library services.
#include "it.h"

#include "rko/fmt.h"
#include "rko/sysip.h"
#include "ss_rtint.h"

#include <string.h>

namespace sigtran {

// Keeps the table of local routes and acts on their changes. itIpRoute sorts the IP stack's
// messages and gives updates to itRouteUpdate, which edits g_srcAddrLst, starts associations for
// waiting PSPs when a route comes up and tells SCTP when one goes down. itLocalAddrs picks from
// the same table the addresses a transport SAP may use. checkIfClient and itAddDestAddr work on
// the PSP records in itUser, and the remaining functions format or print. Table entries stay
// packed from index 0 to nmb - 1, one for each address.
LocalNetAddrLst g_srcAddrLst;
ItUserView itUser;

namespace {

constexpr U32 kSevMinor = 3;
constexpr U32 kAlarmRoute = 0x4000, kAlarmLimit = 0x4B02;

void alarm(U32 number, const char *fmt, U32 v)
{
    char text[96];
    rko_snformat(text, sizeof text, fmt, static_cast<unsigned>(v));
    ssRt.io->alarm(text, kSevMinor, number);
}

void print(const char *fmt, const char *a, const char *b = "")
{
    char text[96];
    rko_snformat(text, sizeof text, fmt, a, b);
    SPrint(text);
}

// Only the bits set in mask count: 0xFFFFFF00 compares the upper 24. A zero mask matches any
// address, as a default route needs.
bool inSubnet(U32 a, U32 net, U32 mask) { return (a & mask) == (net & mask); }

} // namespace

// A gateway is reached through an interface, so when that interface goes down, gateway routes
// whose gateway lies in its subnet lose their state too. They stay in the table, and a later
// update can set them active again.
void itDeactivateMatchingGWRoutes(U32 addr, U32 mask)
{
    for (U32 i = 0; i < g_srcAddrLst.nmb; i++) {
        LocalNetAddr &e = g_srcAddrLst.nAddr[i];
        if (e.routeType == 2 && inSubnet(e.g, addr, mask))
            e.state = 0;
    }
}

void itRouteUpdate(const U8 *r, U32 len)
{
    // A wrong length raises an alarm but does not stop the update: a short record is filled up
    // with zeros and a long one is cut, so the copy stays within both.
    if (len != QZIP_ROUTE_BYTES)
        alarm(kAlarmRoute, "IP ROUTE UPDATE invalid length [%u]", len);
    QZIP_ROUTE rec;
    memset(&rec, 0, sizeof rec);
    memcpy(&rec, r, len < sizeof rec ? len : sizeof rec);
    const U32 type = rec.routeType;
    const U32 status = rec.routeStatus;
    const U32 addr = rec.ipAddr.u[0];
    const U32 mask = rec.mask.u[0];
    const U32 gw = rec.u.gw.addr.u[0];
    if (addr == 0xFFFFFFFFu)
        return;
    char text[16];
    cmInetNtoA(addr, text);
    const bool iface = type == QZIP_ROUTE_INTERFACE;
    if ((status & QZIP_ROUTE_REMOVED) != 0) {
        print("Local IP %s:  DELETED", text);
        for (U32 i = 0; i < g_srcAddrLst.nmb; i++) {
            if (g_srcAddrLst.nAddr[i].u != addr)
                continue;
            // Closes the gap so the entries stay packed. With three routes and i = 0, two entries
            // move down and the freed slot 2 is cleared. For the last entry the move is zero
            // octets long.
            memmove(&g_srcAddrLst.nAddr[i], &g_srcAddrLst.nAddr[i + 1],
                    (g_srcAddrLst.nmb - i - 1) * sizeof(LocalNetAddr));
            g_srcAddrLst.nmb--;
            memset(&g_srcAddrLst.nAddr[g_srcAddrLst.nmb], 0, sizeof(LocalNetAddr));
            break;
        }
        return;
    }
    const bool up = (status & QZIP_ROUTE_USABLE) != 0;
    if (iface)
        print("Local IP %s:  State now %s", text, up ? "ACTIVE" : "INACTIVE");
    // These record changes, not states: an update that repeats the known state starts no
    // association and reports nothing to SCTP.
    bool found = false, nowUp = false, nowDown = false;
    for (U32 i = 0; i < g_srcAddrLst.nmb; i++) {
        LocalNetAddr &e = g_srcAddrLst.nAddr[i];
        if (e.u != addr)
            continue;
        found = true;
        // The old state is compared here, before the assignment at the end of the loop body
        // overwrites it.
        nowUp = nowUp || (up && (e.state & 1) == 0);
        if ((e.state & 1) != 0 && !up) {
            nowDown = true;
            if (iface)
                itDeactivateMatchingGWRoutes(addr, mask);
        }
        e.state = static_cast<U8>(status);
    }
    if (!found) {
        // a ninth route is not kept: the list holds eight
        if (g_srcAddrLst.nmb >= kMaxLocalRoutes) {
            alarm(kAlarmLimit, "IP ROUTE UPDATE: local route table full [%u]", kMaxLocalRoutes);
            return;
        }
        LocalNetAddr &e = g_srcAddrLst.nAddr[g_srcAddrLst.nmb++];
        e.type = 4;
        e.state = static_cast<U8>(status);
        e.routeType = iface ? 1 : 2;
        e.u = addr;
        e.m = mask;
        e.g = gw;
        // A new route that is already usable counts as coming up; a new unusable one changes
        // nothing further.
        nowUp = up;
    }
    // Needs a bound SCT SAP. A PSP qualifies when its association is down, tmrPrim is not running,
    // it is an enabled client and its primary destination lies in the route's subnet. Index 0 is
    // skipped, and both the configured number and the array size bound the loop.
    if (nowUp && itUser.sctSapHlSt == 5) {
        for (U32 id = 1; id < itUser.maxNmbPsp && id < kMaxPsp; id++) {
            ItPspCb *p = itUser.psp[id];
            if (p == nullptr || p->assoc[0].assocSta.hlSt != 1 || p->assoc[0].tmrPrim.tmrEvnt != TMR_NONE ||
                !checkIfClient(p, TRUE) || !inSubnet(p->pspCfg.assocCfg.priDstAddr.u.ipv4NetAddr, addr, mask))
                continue;
            char dst[16];
            cmInetNtoA(p->pspCfg.assocCfg.priDstAddr.u.ipv4NetAddr, dst);
            print("IFace Up: Creating association with %s", dst);
            U8 sta = 0;
            // A failure is only printed, and the loop goes on to the next PSP.
            if (itAcEst(id, &sta) != 0) {
                char line[64];
                rko_snformat(line, sizeof line, "M3UA:  Failed to auto-establish association for PSP %u",
                             static_cast<unsigned>(id));
                SPrint(line);
            }
        }
    }
    // Reported last, so that the table already shows the address as inactive if SCTP reads it
    // during the call.
    if (nowDown)
        sbInterfaceDown(addr);
}

// Returns ROK whatever the message held; failures show up only as alarms. The frame is not
// released here, so it remains the caller's.
U32 itIpRoute(RXTXD *fr)
{
    if (fr == nullptr)
        return ROK;
    const RXTXD_PROT_MBOX &mb = fr->protSpec.prot.mbox;
    switch (mb.apiMsgType) {
    case kIpRouteRegResult:
        if (mb.apiStatus != 0)
            alarm(kAlarmRoute, "IP ROUTE REG FAIL [0x%08X]", mb.apiStatus);
        break;
    case kIpRouteDeregResult:
        if (mb.apiStatus != 0)
            alarm(kAlarmRoute, "IP ROUTE DEREG FAIL [0x%08X]", mb.apiStatus);
        break;
    case kIpRouteUpdate:
        if (fr->pData != nullptr)
            itRouteUpdate(fr->pData, fr->length);
        break;
    default:
        alarm(kAlarmRoute, "IP ROUTE NOTIF unknown message type [0x%X]", mb.apiMsgType);
        break;
    }
    return ROK;
}

// The list is cleared first and stays empty when nothing qualifies. Gateway and inactive routes
// are passed over, and a mate address of 0 switches the subnet filter off.
void itLocalAddrs(SbNetAddrLst *l)
{
    memset(l, 0, sizeof *l);
    const U32 mate = ssRt.brd.mateIpAddr;
    for (U32 i = 0; i < g_srcAddrLst.nmb && l->nmb < SB_MAX_NET_ADDRS; i++) {
        const LocalNetAddr &e = g_srcAddrLst.nAddr[i];
        if (e.routeType != 1 || (e.state & 1) == 0 || (mate != 0 && inSubnet(mate, e.u, e.m)))
            continue;
        l->nAddr[l->nmb].type = CM_TPTADDR_IPV4;
        l->nAddr[l->nmb].u.ipv4NetAddr = e.u;
        l->nmb++;
    }
}

S16 itGetOwnHostAddrs(const U8 *, SbNetAddrLst *) { return ROK; }

// Type 2 is a client outright, type 3 only with clientSide set to 1. The disabled flag counts only
// when checkDisabled is set. A null PSP is reported and taken as no client.
Bool checkIfClient(ItPspCb *p, Bool checkDisabled)
{
    if (p == nullptr) {
        SPrint("NULL pspCb passed to checkIfClient");
        return FALSE;
    }
    bool client = p->pspCfg.pspType == 2 || (p->pspCfg.pspType == 3 && p->pspCfg.assocCfg.clientSide == 1);
    if (checkDisabled)
        client = client && p->pspCfg.assocCfg.disabled != 1;
    return client ? TRUE : FALSE;
}

// The low seven bits of assocId select the PSP: 0x83 gives 3. Results from 8 to 127 lie outside
// the array and are treated as unknown, as are empty slots.
void itAddDestAddr(U32 assocId, U32 addr)
{
    U32 pspId = assocId & 127;
    ItPspCb *p = pspId < kMaxPsp ? itUser.psp[pspId] : nullptr;
    char text[16];
    cmInetNtoA(addr, text);
    if (p == nullptr) {
        char line[96];
        rko_snformat(line, sizeof line, "Received destination address (%s) for unknown psp (%u)", text,
                     static_cast<unsigned>(pspId));
        SPrint(line);
        return;
    }
    ItAssocCfg &c = p->pspCfg.assocCfg;
    // The primary address is not repeated in the list, nor is an address already there, so
    // repeated calls do no harm.
    if (c.priDstAddr.type == CM_TPTADDR_IPV4 && c.priDstAddr.u.ipv4NetAddr == addr)
        return;
    for (U32 i = 0; i < c.dstAddrLst.nmb; i++)
        if (c.dstAddrLst.nAddr[i].type == CM_TPTADDR_IPV4 && c.dstAddrLst.nAddr[i].u.ipv4NetAddr == addr)
            return;
    // a ninth destination is not kept: the list holds eight
    if (c.dstAddrLst.nmb >= SB_MAX_NET_ADDRS) {
        alarm(kAlarmLimit, "Destination address list of the PSP full [%u]", SB_MAX_NET_ADDRS);
        return;
    }
    c.dstAddrLst.nAddr[c.dstAddrLst.nmb].type = CM_TPTADDR_IPV4;
    c.dstAddrLst.nAddr[c.dstAddrLst.nmb].u.ipv4NetAddr = addr;
    c.dstAddrLst.nmb++;
}

// The test user records the association it is asked to start.
S16 itAcEst(U32, U8 *sta)
{
    itUser.established++;
    if (sta != nullptr)
        *sta = 0;
    return 0;
}

// The caller's buffer must hold 16 octets: at most 15 characters and the closing zero.
char *u32ToIp(U32 addr, char *buf)
{
    rko_snformat(buf, 16, "%d.%d.%d.%d", static_cast<int>(addr >> 24), static_cast<int>((addr >> 16) & 0xFF),
                 static_cast<int>((addr >> 8) & 0xFF), static_cast<int>(addr & 0xFF));
    return buf;
}

// *text must already point to the caller's buffer; the text is written there and the pointer is
// left unchanged.
S16 cmInetNtoa(U32 address, char **text)
{
    cmInetNtoA(address, *text);
    return ROK;
}

// Reads through p without a check, so it must not be null; the heading shows only the low 32 bits
// of its address.
void showPst(const Pst *p)
{
    char line[128];
    rko_snformat(line, sizeof line, "------------------- Pst Structure (%08x) ----------------------",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
    SPrint(line);
    rko_snformat(line, sizeof line, "dstProcId %u srcProcId %u dstEnt %u dstInst %u srcEnt %u srcInst %u",
                 p->dstProcId, p->srcProcId, p->dstEnt, p->dstInst, p->srcEnt, p->srcInst);
    SPrint(line);
    rko_snformat(line, sizeof line, "prior %u route %u event %u region %u pool %u selector %u", p->prior, p->route,
                 p->event, p->region, p->pool, p->selector);
    SPrint(line);
}

void showHex(const U8 *data, U32 len)
{
    for (U32 off = 0; off < len; off += 16) {
        char line[100];
        int n = rko_snformat(line, sizeof line, "%04X| ", static_cast<unsigned>(off));
        // Positions past the end are filled with blanks as wide as an octet, which keeps the text
        // column aligned on a short last line.
        for (U32 i = 0; i < 16; i++)
            n += off + i < len ? rko_snformat(line + n, sizeof line - n, "%02X ", data[off + i])
                               : rko_snformat(line + n, sizeof line - n, "   ");
        n += rko_snformat(line + n, sizeof line - n, "    ");
        for (U32 i = 0; i < 16 && off + i < len; i++) {
            U8 c = data[off + i];
            line[n++] = c >= 32 && c <= 126 ? static_cast<char>(c) : '.';
        }
        // The characters above are stored directly, not through rko_snformat, so the closing zero
        // has to be set by hand.
        line[n] = 0;
        SPrint(line);
    }
}

} // namespace sigtran
