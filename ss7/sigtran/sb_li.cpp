// The layer's requests to the transport provider: binding a transport SAP with bounded retries,
// one server connection per local address, unbind and delete, and sbLiSend, the one way out of
// every SCTP packet.
#include "sb.h"

#include <string.h>

namespace sigtran {

namespace {

// The layer's shared state. The functions below read the configuration from it and change its SAP
// table, address blocks and counters without locking.
SbGlobalCb &g = sbGlobalCb;

bool udpService() { return g.genCfg.serviceType == SB_SERV_UDP; }

// Looks at the octets only, so the caller must already know that the address is IPv6.
bool zeroV6(const CmNetAddr &a)
{
    for (U8 o : a.u.ipv6NetAddr)
        if (o != 0)
            return false;
    return true;
}

// Whether a block of the SAP takes a server of its own (a wildcard server covers the others).
bool servedAlone(const SbTSapCb *t, const SbLocalAddrCb *la)
{
    if (la->ownAddr.type == CM_TPTADDR_IPV4)
        return !t->ipv4_any || la->ownAddr.u.ipv4NetAddr == 0;
    if (la->ownAddr.type == CM_TPTADDR_IPV6)
        return !t->ipv6_any || zeroV6(la->ownAddr);
    return false;
}

// Under the UDP service a block has two connections, and both must be up before it counts as done.
bool complete(const SbLocalAddrCb *la) { return la->connected && (!udpService() || la->otherConnected); }

} // namespace

// Starts a bind and returns at once; 0 means it is under way, not that the SAP is bound. The
// request's own result is not examined here: while sapState stays 0, the timer brings sbLiBndTO(),
// which sends the request again.
S16 sbLiBindSap(SuId suId, SbMgmt *)
{
    SbTSapCb *t = sbTSap(suId);
    if (t == nullptr)
        return LCM_REASON_INVALID_SAP;
    if (t->sapState != 0)
        return LCM_REASON_INVALID_STATE;
    t->nmbBndRetry = 0;
    sbStopTmr(&t->timer);
    sbStartTmr(&t->timer, reinterpret_cast<PTR>(t), SB_TMR_TSAP_BND, sbMsTicks(t->tSapCfg.reConfig.tIntTmr));
    SbLiHitBndReq(&t->tPst, suId, t->tSapCfg.reConfig.spId);
    return 0;
}

// Runs when the bind timer expires and serves two phases: while sapState is 0 it repeats the bind
// request, afterwards it opens the servers still missing. Each pass counts as one retry, and the
// management request that is waiting gets its confirm from here when the work ends.
S16 sbLiBndTO(SbTSapCb *t)
{
    if (t == nullptr) {
        sbLogError(kErrDebug, 306, 0, "sbLiBndTO(): invalid tSap specified");
        return RFAILED;
    }
    if (!sbPending())
        return RFAILED;
    t->nmbBndRetry++;
    t->tSts.nmbBndRetry++;
    sbStopTmr(&t->timer);
    // With maxBndRetry 3, three expiries retry. The fourth raises the count to 4, takes it back to
    // 3 in both counters because no attempt follows, reports failure and leaves the SAP unbound
    // with its timer stopped.
    if (t->nmbBndRetry > t->tSapCfg.reConfig.maxBndRetry) {
        t->nmbBndRetry--;
        t->tSts.nmbBndRetry--;
        sbLmPendingCfm(LCM_PRIM_NOK, LSB_REASON_MAX_BND_TRY);
        t->sapState = 0;
        return ROK;
    }
    const U32 ticks = sbMsTicks(t->tSapCfg.reConfig.tIntTmr);
    if (t->sapState == 0) {
        if (SbLiHitBndReq(&t->tPst, t->tSapCfg.suId, t->tSapCfg.reConfig.spId) != ROK) {
            sbLmPendingCfm(LCM_PRIM_NOK, LCM_REASON_SWVER_NAVAIL);
            return RFAILED;
        }
        sbStartTmr(&t->timer, reinterpret_cast<PTR>(t), SB_TMR_TSAP_BND, ticks);
        return ROK;
    }
    bool opened = false;
    for (U32 i = 0; i < g.genCfg.maxNmbSrcAddr; i++) {
        SbLocalAddrCb *la = g.localAddrCb[i];
        // Skips empty slots, other SAPs' blocks, addresses covered by a wildcard server and blocks
        // already connected.
        if (la == nullptr || la->suId != t->tSapCfg.suId || !servedAlone(t, la) || complete(la))
            continue;
        S16 r = sbLiOpenServer(t, la);
        if (r != ROK) {
            sbDebug(DBG_LI, "sbLiBndTO: could not open server\n");
            return r;
        }
        opened = true;
    }
    // Nothing was left to open, so the bind is complete. The timer stays stopped and the waiting
    // request is confirmed.
    if (!opened) {
        sbLmPendingCfm(LCM_PRIM_OK, 0);
        return ROK;
    }
    // At least one server was requested; the next expiry checks whether they came up.
    sbStartTmr(&t->timer, reinterpret_cast<PTR>(t), SB_TMR_TSAP_BND, ticks);
    return ROK;
}

// Asks the provider for the block's server connection. ROK says that the memory was obtained, not
// that a server is open; la->connected tells that.
S16 sbLiOpenServer(SbTSapCb *t, SbLocalAddrCb *la)
{
    la->conRetryAttempt++;
    CmIcmpFilter *fIp = nullptr, *fUdp = nullptr;
    CmTptParam *tPar = nullptr;
    CmTptAddr *addr = nullptr;
    bool ok = true;
    // The chain stops at the first failed allocation and leaves the later pointers null. Both
    // outcomes then run through the same frees at the end.
    if (!sbAlloc(reinterpret_cast<void **>(&fIp), 48)) {
        sbDebug(0x2, "sbLiOpenServer: Couldn't allocate memory for icmpFilter_IP.\n");
        ok = false;
    } else if (!sbAlloc(reinterpret_cast<void **>(&fUdp), 48)) {
        sbDebug(0x2, "sbLiOpenServer: Couldn't allocate memory for icmpFilter_UDP.\n");
        ok = false;
    } else if (!sbAlloc(reinterpret_cast<void **>(&tPar), sizeof(CmTptParam))) {
        sbDebug(0x2, "sbLiOpenServer: Couldn't allocate memory for tPar.\n");
        ok = false;
    } else if (!sbAlloc(reinterpret_cast<void **>(&addr), sizeof(CmTptAddr))) {
        sbDebug(0x2, "sbLiOpenServer: Couldn't allocate memory for tAddr.\n");
        ok = false;
    }
    if (ok) {
        bool v4 = la->ownAddr.type == CM_TPTADDR_IPV4;
        if (v4) {
            addr->type = CM_TPTADDR_IPV4;
            addr->u.ipv4TptAddr.address = la->ownAddr.u.ipv4NetAddr;
            addr->u.ipv4TptAddr.port = udpService() ? kUdpPort : 0;
            *fIp = {4, 1, 1, 132, 0};
        } else {
            addr->type = 0; // the adapter reads no server address for IPv6
            addr->u.ipv4TptAddr.port = kUdpPort;
        }
        fUdp->type = 0;
        tPar->type = 1;
        if (!udpService() && v4) {
            tPar->numOpts = 1;
            tPar->opt[0] = {0, 10, 1};
        }
        // No request goes out for a connection that is already up or for an address under a
        // wildcard server. IPv6 addresses are opened only with the UDP service.
        bool wanted = !la->connected && servedAlone(t, la) && (v4 || udpService());
        if (wanted) {
            sbDebug(DBG_LI, "sbLiOpenServer: opening server %lu\n", static_cast<unsigned long>(la->suConId));
            if (udpService())
                SbLiHitServOpenReq(&t->tPst, t->tSapCfg.reConfig.spId, la->suConId, addr, tPar, fUdp, 0);
            else
                SbLiHitServOpenReq(&t->tPst, t->tSapCfg.reConfig.spId, la->suConId, addr, tPar, fIp,
                                   g.genCfg.serviceType);
        }
    }
    // Reached on every path. The pointers handed to the open request are invalid from here on.
    sbFree(addr, sizeof(CmTptAddr));
    sbFree(tPar, sizeof(CmTptParam));
    sbFree(fUdp, 48);
    sbFree(fIp, 48);
    return ok ? ROK : RFAILED;
}

// Opens the name query connection under the suConId kept in dnsInfo, on address and port zero. It
// always returns ROK; the request's result is not passed on.
S16 sbOpenDnsServer(SbTSapCb *t)
{
    CmTptAddr addr{};
    addr.type = CM_TPTADDR_IPV4;
    CmTptParam tPar{};
    tPar.type = 1;
    sbDebug(DBG_OUT, "sbOpenDnsServer: opening the name query connection\n");
    SbLiHitServOpenReq(&t->tPst, t->tSapCfg.reConfig.spId, g.dnsInfo.suConId, &addr, &tPar, nullptr, 0);
    return ROK;
}

// Closes each connection of the SAP and destroys its address blocks, so a later bind finds none of
// them in g.localAddrCb.
S16 sbLiUnbindSap(SuId suId)
{
    SbTSapCb *t = sbTSap(suId);
    if (t == nullptr || t->sapState != 1) {
        sbDebug(DBG_LI, "sbLiUnbindSap: Sap not bound %d", suId);
        return LCM_REASON_INVALID_STATE;
    }
    CmTptParam none{};
    const SpId spId = t->tSapCfg.reConfig.spId;
    for (U32 i = 0; i < g.genCfg.maxNmbSrcAddr; i++) {
        SbLocalAddrCb *la = g.localAddrCb[i];
        if (la == nullptr || la->suId != suId)
            continue;
        // A connected server is named by the provider's id (spConId, with 2), one still
        // unconnected by our own id (suConId, with 1). The second UDP connection follows the same
        // rule.
        if (la->connected)
            SbLiHitDiscReq(&t->tPst, spId, 2, la->spConId, 4, &none);
        else
            SbLiHitDiscReq(&t->tPst, spId, 1, la->suConId, 4, &none);
        if (udpService()) {
            if (la->otherConnected)
                SbLiHitDiscReq(&t->tPst, spId, 2, la->spOtherConId, 4, &none);
            else
                SbLiHitDiscReq(&t->tPst, spId, 1, la->suOtherConId, 4, &none);
        }
        // The block must leave the hash list before it is freed, or the list would point at freed
        // memory. On failure the function returns with sapState still 1 and the blocks handled
        // earlier already gone.
        if (cmHashListDelete(&g.localAddrHl, reinterpret_cast<PTR>(la)) != ROK) {
            sbLogError(kErrDebug, 307, 0, "sbLiUnbindSap: Failed to delete hash list entry");
            return LCM_REASON_SWVER_NAVAIL;
        }
        g.localAddrCb[i] = nullptr;
        sbFree(la, sizeof *la);
    }
    if (g.dnsInfo.dnsState == 1) {
        SbLiHitDiscReq(&t->tPst, spId, 2, g.dnsInfo.spConId, 4, &none);
        g.dnsInfo.dnsState = 0;
    }
    t->sapState = 0;
    return 0;
}

// A bound SAP is unbound first, and if that fails the SAP is kept and the reason passed up.
S16 sbLiDelSap(SuId suId, SbMgmt *)
{
    SbTSapCb *t = sbTSap(suId);
    if (t == nullptr)
        return LCM_REASON_INVALID_SAP;
    if (t->sapState == 1) {
        S16 r = sbLiUnbindSap(suId);
        if (r != 0)
            return r;
    }
    // The timer was started with the SAP's address as its argument, so it must stop before the SAP
    // is freed.
    sbStopTmr(&t->timer);
    U32 n = t->tSapCfg.srcNAddrLst.nmb;
    // The count is unsigned, so it is held at 0 instead of wrapping: 3 counted less 5 listed gives
    // 0.
    g.genSta.nmbLocalAddr = static_cast<U16>(g.genSta.nmbLocalAddr > n ? g.genSta.nmbLocalAddr - n : 0);
    g.tSaps[suId] = nullptr;
    sbFree(t, sizeof *t);
    return 0;
}

// Decides whether the don't-fragment bit may stay, writing the answer to *df. The return value
// only tells whether the path MTU could be determined; false makes sbLiSend() give the packet up.
bool sbLiKeepDf(U32 len, const CmNetAddr *addr, SbAddrCb *addrCb, Bool *df)
{
    if (!g.genCfg.performMtu)
        return true; // the requested bit stays
    // Adds 20 octets for the IPv4 header and 8 for UDP: 1472 octets of SCTP over UDP make a
    // 1500-octet datagram.
    U32 size = len + 20 + (udpService() ? 8 : 0);
    // An index of 0xFFFF means the address has no MTU entry, so the path is looked up by address
    // instead.
    if (addrCb != nullptr && addrCb->mtuIdx != 0xFFFF) {
        *df = size <= sbMtuOf(addrCb->mtuIdx);
        return true;
    }
    return sbMtuQueryDf(addr, size, df);
}

// Takes over mBuf in every case: each failure path releases it, and success leaves it with the
// provider. The caller must not touch or free it afterwards, whatever is returned.
S16 sbLiSend(SbLocalAddrCb *la, const CmNetAddr *addr, Buffer *mBuf, Bool df, U8 tos, SbAddrCb *addrCb)
{
    if (la == nullptr || !la->connected) {
        sbLogError(kErrDebug, 308, 0, "sbLiSend: Connection no longer active");
        SPutMsg(mBuf);
        return RFAILED;
    }
    SbTSapCb *t = sbTSap(la->suId);
    CmIpHdrParm hp{};
    hp.type = CM_TPTADDR_IPV4;
    MsgLen len = 0;
    if (df) {
        if (SFndLenMsg(mBuf, &len) != ROK) {
            sbDebug(DBG_BUF, "sbLiSend: Find length message failed\n");
            SPutMsg(mBuf);
            return RFAILED;
        }
        // May clear df for a packet larger than the path MTU; it is then sent without the bit, so
        // it can be fragmented on the way.
        if (!sbLiKeepDf(static_cast<U32>(len), addr, addrCb, &df)) {
            sbDebug(DBG_LI, "sbLiSend: Path MTU discovery failed\n");
            SPutMsg(mBuf);
            return RFAILED;
        }
    }
    const U16 port = udpService() ? kUdpPort : 0;
    if (udpService())
        hp.type = 0;
    CmTptAddr rem{}, src{};
    if (addr->type == CM_TPTADDR_IPV4) {
        rem.type = CM_TPTADDR_IPV4;
        rem.u.ipv4TptAddr.port = port;
        rem.u.ipv4TptAddr.address = addr->u.ipv4NetAddr;
        if (df)
            hp.ipv4.dfBit = {1, 1, 0};
        hp.ipv4.tos = {1, tos, 0};
        hp.ipv4.ttl = {1, 64, 0};
    } else if (addr->type == CM_TPTADDR_IPV6) {
        rem.type = CM_TPTADDR_IPV6;
        rem.u.ipv6TptAddr.port = port;
        memcpy(rem.u.ipv6TptAddr.ipv6NetAddr, addr->u.ipv6NetAddr, CM_IPV6ADDR_SIZE);
        // Also wipes the type chosen above, so an IPv6 destination is marked as IPv6 under the UDP
        // service too. tos and df are not passed on for it.
        memset(&hp, 0, sizeof hp);
        hp.type = CM_TPTADDR_IPV6;
    } else {
        sbLogError(kErrDebug, 309, static_cast<S32>(addr->type), "sbLiSend: Invalid destination address type");
        SPutMsg(mBuf);
        return RFAILED;
    }
    if (la->ownAddr.type == CM_TPTADDR_IPV4) {
        src.type = CM_TPTADDR_IPV4;
        src.u.ipv4TptAddr.port = port;
        src.u.ipv4TptAddr.address = la->ownAddr.u.ipv4NetAddr;
    } else if (la->ownAddr.type == CM_TPTADDR_IPV6) {
        src.type = CM_TPTADDR_IPV6;
        src.u.ipv6TptAddr.port = port;
        memcpy(src.u.ipv6TptAddr.ipv6NetAddr, la->ownAddr.u.ipv6NetAddr, CM_IPV6ADDR_SIZE);
    } else {
        sbLogError(kErrDebug, 310, static_cast<S32>(la->ownAddr.type), "sbLiSend: Invalid source address type");
        SPutMsg(mBuf);
        return RFAILED;
    }
    // The trace has to come before the send, after which the buffer is no longer ours.
    if (g.sbInit.trc)
        sbTrcBuf(la->suId, 2, mBuf);
    if (SFndLenMsg(mBuf, &len) != ROK) {
        sbDebug(DBG_BUF, "sbLiSend: Find length message failed\n");
        SPutMsg(mBuf);
        return RFAILED;
    }
    // A missing SAP is caught only here; the || keeps t from being used when it is null.
    if (t == nullptr ||
        SbLiHitUDatReq(&t->tPst, t->tSapCfg.reConfig.spId, la->spConId, &rem, &src, &hp, nullptr, mBuf) != ROK) {
        sbLogError(kErrDebug, 311, 0, "sbLiSend: SbLiHitUDatReq failed");
        SPutMsg(mBuf);
        return RFAILED;
    }
    return ROK;
}

// Until the path-MTU service (its own part) keeps a table, every path has the initial MTU.
U16 sbMtuOf(U16) { return g.genCfg.mtuInitial; }

// Ignores the address and always succeeds. With mtuInitial at 1500, a size of 1500 keeps the bit
// and 1501 loses it.
bool sbMtuQueryDf(const CmNetAddr *, U32 size, Bool *df)
{
    *df = size <= g.genCfg.mtuInitial;
    return true;
}

} // namespace sigtran
