/*
 * The adapter's side towards the IP stack's routes and M3UA: the module's list of local routes
 * (g_srcAddrLst) kept from the route-change messages, the local addresses a transport SAP serves,
 * the reduced services of the common library the module supplies, and the SCT user's PSP view
 * that the route changes read (held by the test user until M3UA comes).
 */
#ifndef SIGTRAN_IT_H
#define SIGTRAN_IT_H

#include "sb.h"
#include "rko/rxtxd.h"

namespace sigtran {

constexpr U32 kMaxLocalRoutes = 8;

struct LocalNetAddr {
    U8 type;      /* 4 */
    U8 routeType; /* 1 interface, 2 gateway */
    U8 state;     /* bit 0 active, bit 1 removed */
    U8 align1;
    U32 u, m, g;  /* address, mask, gateway */
};
struct LocalNetAddrLst {
    U8 nmb;
    LocalNetAddr nAddr[kMaxLocalRoutes];
};
extern LocalNetAddrLst g_srcAddrLst;

/* route-message types of the IP stack */
constexpr U32 kIpRouteRegResult = 0x10001010, kIpRouteUpdate = 0x10001011, kIpRouteDeregResult = 0x10001020;

U32 itIpRoute(RXTXD *pRxtxd);
/* One route record (the message's data), as the route upcall reads it. */
void itRouteUpdate(const U8 *route, U32 len);
void itDeactivateMatchingGWRoutes(U32 addr, U32 mask);
/* The addresses of the interface routes off the mate board's subnet, at most 8. */
void itLocalAddrs(SbNetAddrLst *l);
/* The own host name's addresses: none are looked up in this module (ROK, list unchanged). */
S16 itGetOwnHostAddrs(const U8 *name, SbNetAddrLst *l);

/* The SCT user's PSP view (M3UA's fields the adapter reads and writes). */
constexpr U32 kMaxPsp = 8;
struct ItAssocCfg {
    CmNetAddr priDstAddr;
    SbNetAddrLst dstAddrLst;
    U8 clientSide, disabled;
};
struct ItPspCb {
    struct {
        U16 pspId;
        U8 pspType; /* 2 client, 3 either side */
        ItAssocCfg assocCfg;
    } pspCfg;
    struct {
        CmTimer tmrPrim;
        struct {
            U8 hlSt; /* 1 down */
        } assocSta;
    } assoc[1];
};
struct ItUserView {
    ItPspCb *psp[kMaxPsp];
    U16 maxNmbPsp;
    U8 sctSapHlSt; /* 5 bound */
    U32 dbgMask;   /* 0x2: the adapter's transmit errors printed */
    struct {
        U8 haState, isolated;
    } genSta;
    U32 established; /* associations asked for by a route coming up */
};
extern ItUserView itUser;
S16 itAcEst(U32 assocId, U8 *sta);

void itAddDestAddr(U32 assocId, U32 addr);
Bool checkIfClient(ItPspCb *pspCb, Bool checkDisabled);

/* reduced common-library services */
char *u32ToIp(U32 addr, char *buf);
S16 cmInetNtoa(U32 address, char **text);
void showPst(const Pst *pst);
void showHex(const U8 *data, U32 len);

} // namespace sigtran

#endif
