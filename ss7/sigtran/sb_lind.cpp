// What the transport provider tells the layer: bind and connect confirms, lost or closed
// connections, and every received packet.
#include "sb.h"

#include "rko/fmt.h"

#include <string.h>

namespace sigtran {

// Each non-null buffer handed to SbLiHitUDatInd adds to one outcome here: released when it is
// refused or shorter than the common header, badChecksum when the checksum differs, packets (with
// its length added to octets) when it passes.
SbRxCounts sbRxCounts;

namespace {

SbGlobalCb &g = sbGlobalCb;

bool udpService() { return g.genCfg.serviceType == SB_SERV_UDP; }

// The transport SAP of a lower primitive: errors and alarms of an unknown or missing one.
SbTSapCb *lowerSap(SuId suId, ErrCode rangeErr, const char *rangeText, ErrCode missingErr,
                   const char *missingText)
{
    // The table test covers a primitive that arrives before the general configuration has
    // allocated the table; it is reported like a suId out of range.
    if (!sbTSapOk(suId) || g.tSaps == nullptr) {
        sbLogError(kErrInt, rangeErr, suId, rangeText);
        sbLmGenAlarm(LCM_CATEGORY_INTERFACE, LCM_EVENT_LI_INV_EVT, LCM_CAUSE_INV_SUID, suId, 1);
        return nullptr;
    }
    SbTSapCb *t = g.tSaps[suId];
    if (t == nullptr) {
        sbLogError(kErrInt, missingErr, suId, missingText);
        sbLmGenAlarm(LCM_CATEGORY_INTERFACE, LCM_EVENT_LI_INV_EVT, LCM_CAUSE_INV_SAP, suId, 1);
    }
    return t;
}

// Logs and raises the alarm, nothing more: the caller still has to return the failure and, when it
// holds a message, release it.
void invalidValue(ErrCode err, const char *text, SuId suId)
{
    sbLogError(kErrInt, err, suId, text);
    sbLmGenAlarm(LCM_CATEGORY_INTERFACE, LCM_EVENT_LI_INV_EVT, LCM_CAUSE_INV_PAR_VAL, suId, 1);
}

bool sameAddr(const CmNetAddr &a, const CmNetAddr &b)
{
    if (a.type != b.type)
        return false;
    // Only the union member that the type selects is compared, so bytes left over in the rest of
    // the union cannot make two equal IPv4 addresses differ.
    if (a.type == CM_TPTADDR_IPV6)
        return memcmp(a.u.ipv6NetAddr, b.u.ipv6NetAddr, CM_IPV6ADDR_SIZE) == 0;
    return a.u.ipv4NetAddr == b.u.ipv4NetAddr;
}

SbLocalAddrCb *findLocal(const CmNetAddr &a)
{
    // The search covers the blocks of all SAPs, so a caller that needs a block of its own SAP must
    // compare suId as well, as SbLiHitConCfm does.
    for (U32 i = 0; i < g.genCfg.maxNmbSrcAddr; i++)
        if (g.localAddrCb[i] != nullptr && sameAddr(g.localAddrCb[i]->ownAddr, a))
            return g.localAddrCb[i];
    return nullptr;
}

CmNetAddr netOf(const CmTptAddr *t)
{
    // The zeroed start makes a missing address come out as the IPv4 wildcard, so findLocal can
    // find the wildcard's block for it. A type that is neither IPv4 nor IPv6 is kept as it is,
    // which lets SbLiHitUDatInd still refuse it after the conversion.
    CmNetAddr a{};
    if (t == nullptr)
        a.type = CM_TPTADDR_IPV4;
    else if (t->type == CM_TPTADDR_IPV6) {
        a.type = CM_TPTADDR_IPV6;
        memcpy(a.u.ipv6NetAddr, t->u.ipv6TptAddr.ipv6NetAddr, CM_IPV6ADDR_SIZE);
    } else {
        a.type = t->type;
        a.u.ipv4NetAddr = t->u.ipv4TptAddr.address;
    }
    return a;
}

// The SAP's blocks whose main connection is still closed (the wildcard's only, when served).
U32 stillClosed(const SbTSapCb *t)
{
    U32 n = 0;
    for (U32 i = 0; i < g.genCfg.maxNmbSrcAddr; i++) {
        const SbLocalAddrCb *la = g.localAddrCb[i];
        if (la == nullptr || la->suId != t->tSapCfg.suId || la->connected)
            continue;
        // Once the IPv4 wildcard is served, closed blocks of other IPv4 addresses do not hold up
        // the bind. A SAP with the wildcard and two more IPv4 addresses counts 1 until the
        // wildcard connects and 0 afterwards; IPv6 blocks are still counted.
        if (la->ownAddr.type == CM_TPTADDR_IPV4 && t->ipv4_any && la->ownAddr.u.ipv4NetAddr != 0)
            continue;
        n++;
    }
    return n;
}

void bindDone(SbTSapCb *t)
{
    sbStopTmr(&t->timer);
    // A pending request for another element must not be answered by a bind, hence the look into
    // its saved image. SbMiLsbCfgReq writes the transport SAP element there before it starts a
    // bind, so that this test recognises it.
    if (sbPending() && cmImgGetU16(g.sbMgmt.img, LSB_OFF_ELMNT) == STSBTSAP) {
        sbDebug(DBG_LI, "SbLiHitConCfm: sending CntrlCfm\n");
        sbLmPendingCfm(LCM_PRIM_OK, 0);
    }
}

// Another open server connection of the association's endpoint, or the wildcard's.
SbLocalAddrCb *otherOpen(const SbSctAssocCb *as, const SbLocalAddrCb *lost)
{
    for (U32 i = 0; i < g.genCfg.maxNmbSrcAddr; i++) {
        SbLocalAddrCb *la = g.localAddrCb[i];
        if (la == nullptr || la == lost || !la->connected || la->suId != lost->suId)
            continue;
        // An endpId outside the table leaves e null; the address loop is then skipped and only a
        // zero own address can match.
        SbSctEndpCb *e = as->endpId < g.genCfg.maxNmbEndp ? g.endpCb[as->endpId] : nullptr;
        bool ofEndpoint = la->ownAddr.u.ipv4NetAddr == 0;
        for (U32 k = 0; e != nullptr && k < e->localAddrLst.nmb; k++)
            ofEndpoint = ofEndpoint || sameAddr(e->localAddrLst.nAddr[k], la->ownAddr);
        if (ofEndpoint)
            return la;
    }
    return nullptr;
}

// The associations that sent through a lost main connection: moved, frozen or released.
void connectionLost(SbLocalAddrCb *la, U8 cause, const char *line)
{
    for (U32 i = 0; i < g.genCfg.maxNmbAssoc; i++) {
        SbSctAssocCb *as = g.assocCb[i];
        // Only associations that send through the lost block are touched. One that otherOpen can
        // move keeps running and its user is told nothing.
        if (as == nullptr || as->localConn != la)
            continue;
        if (SbLocalAddrCb *o = otherOpen(as, la)) {
            as->localConn = o;
            continue;
        }
        // The retrieval data and suAssocId are copied out before the association is released,
        // because the termination indication below still needs them.
        SctRtrvInfo r = as->rtrv;
        r.lastAckTsn = as->cumTsn;
        // nextLocalTsn is the number the next chunk would get, so the last one used is one less:
        // 501 gives 500.
        r.lastSentTsn = as->nextLocalTsn - 1;
        sbStopTmr(&as->timer);
        SbSctSapCb *sap = sbSctSap(as->spId);
        U32 suAssocId = as->suAssocId;
        U16 freeze = sap != nullptr ? sap->sctSapCfg.reConfig.freezeTm : 0;
        // With a freeze time the association stays allocated in the closed state until its timer
        // fires. localConn is cleared because the caller may free the block right after this loop.
        // A zero time, or a SAP that is gone, releases the association at once.
        if (freeze != 0) {
            as->assocState = SB_ST_CLOSED;
            as->localConn = nullptr;
            sbStartTmr(&as->timer, reinterpret_cast<PTR>(as), SB_TMR_FREEZE, sbMsTicks(freeze));
        } else {
            sbAsFreeAssoc(as);
        }
        char text[64];
        rko_snformat(text, sizeof text, "%s %lu\n", line, static_cast<unsigned long>(suAssocId));
        SPrint(text);
        // From here on only local copies are used, since the association may already have been
        // freed.
        if (sap != nullptr)
            SbUiSctTermInd(&sap->sctPst, sap->suId, suAssocId, 1, 9, cause, &r);
    }
}

SbLocalAddrCb *blockOf(U8 choice, U32 conId, bool *other)
{
    *other = false;
    // Choice 1 carries this layer's own id: a slot below n is a main connection, n plus the slot
    // is the other one. With n = 4, id 2 is the main connection of slot 2, id 6 its other
    // connection, and id 8 is refused. An empty slot gives null in both ranges.
    if (choice == 1) {
        U32 n = g.genCfg.maxNmbSrcAddr;
        if (conId < n)
            return g.localAddrCb[conId];
        if (conId < 2 * n && g.localAddrCb[conId - n] != nullptr) {
            *other = true;
            return g.localAddrCb[conId - n];
        }
        return nullptr;
    }
    if (choice == 2) {
        for (U32 i = 0; i < g.genCfg.maxNmbSrcAddr; i++) {
            SbLocalAddrCb *la = g.localAddrCb[i];
            if (la == nullptr)
                continue;
            // The provider's ids count only while their connection is open, so an id left over
            // from a closed one cannot match.
            if (la->connected && la->spConId == conId)
                return la;
            if (la->otherConnected && la->spOtherConId == conId) {
                *other = true;
                return la;
            }
        }
    }
    return nullptr;
}

void dropBlock(SbLocalAddrCb *la)
{
    // suConId is the block's slot in the table. The block leaves both the table and the hash list
    // before it is freed, and the caller may not use it afterwards.
    g.localAddrCb[la->suConId] = nullptr;
    cmHashListDelete(&g.localAddrHl, reinterpret_cast<PTR>(la));
    sbFree(la, sizeof *la);
}

} // namespace

S16 SbLiHitBndCfm(Pst *, SuId suId, U8 status)
{
    sbDebug(DBG_LI, "SbLiHitBndCfm(pst, suId(%d), status(%d))\n", suId, status);
    SbTSapCb *t = lowerSap(suId, 101, "SbLiHitBndCfm(): suId out of range", 102, "SbLiHitBndCfm(): Sap not configured");
    if (t == nullptr)
        return RFAILED;
    // Any status but 1 is a refusal. The timer is stopped and a NOK sent only when a transport SAP
    // request is waiting for this bind.
    if (status != 1) {
        sbDebug(DBG_LI, "SbLiHitBndCfm: bind was unsuccessful\n");
        if (sbPending() && cmImgGetU16(g.sbMgmt.img, LSB_OFF_ELMNT) == STSBTSAP) {
            sbStopTmr(&t->timer);
            sbLmPendingCfm(LCM_PRIM_NOK, LCM_REASON_NEG_CFM);
        }
        return RFAILED;
    }
    // The SAP counts as bound from here, before its connections are open; the waiting request is
    // answered later, when stillClosed reaches 0.
    t->sapState = 1;
    const SbNetAddrLst &l = t->tSapCfg.srcNAddrLst;
    for (U32 a = 0; a < l.nmb && a < SB_MAX_NET_ADDRS; a++) {
        CmNetAddr own = l.nAddr[a];
        // An address of another type is served as the IPv4 wildcard. The whole structure is zeroed
        // because all of its bytes form the hash key below.
        if (own.type != CM_TPTADDR_IPV4 && own.type != CM_TPTADDR_IPV6) {
            own = {};
            own.type = CM_TPTADDR_IPV4;
        }
        if (findLocal(own) != nullptr) {
            sbLogError(kErrDebug, 103, a, "SbLiHitBndCfm(): local address overlap");
            break;
        }
        // The first free slot is taken, and its number becomes the main connection's id.
        U32 slot = 0;
        while (slot < g.genCfg.maxNmbSrcAddr && g.localAddrCb[slot] != nullptr)
            slot++;
        if (slot >= g.genCfg.maxNmbSrcAddr) {
            sbLogError(kErrDebug, 104, a, "SbLiHitBndCfm: config. max reached for localAddrCb");
            continue;
        }
        SbLocalAddrCb *la = nullptr;
        if (!sbAlloc(reinterpret_cast<void **>(&la), sizeof *la)) {
            sbDebug(DBG_LI, "SbLiHitBndCfm: could not alloc mem for localAddrCb\n");
            continue;
        }
        la->ownAddr = own;
        la->suId = suId;
        la->suConId = slot;
        // Adding the table size keeps the two id ranges apart, and blockOf undoes the sum: with 8
        // entries, slot 3 gets the ids 3 and 11.
        la->suOtherConId = g.genCfg.maxNmbSrcAddr + slot;
        if (cmHashListInsert(&g.localAddrHl, reinterpret_cast<PTR>(la), reinterpret_cast<U8 *>(&la->ownAddr),
                             sizeof la->ownAddr) != ROK) {
            sbDebug(DBG_LI, "SbLiHitBndCfm: could not insert localAddrCb into HL\n");
            sbFree(la, sizeof *la);
            return RFAILED;
        }
        // The block is entered before the server is opened, so that a connect confirm arriving
        // during the open can find it.
        g.localAddrCb[slot] = la;
        S16 r = sbLiOpenServer(t, la);
        if (r != ROK) {
            sbDebug(DBG_LI, "SbLiHitBndCfm: could not open server\n");
            return r;
        }
    }
    g.dnsInfo.suId = suId;
    g.dnsInfo.dnsState = 0;
    if (t->tSapCfg.reConfig.sbDnsCfg.useDnsLib != 1) {
        // a SAP without an address to serve has nothing to wait for
        if (stillClosed(t) == 0)
            bindDone(t);
        return ROK;
    }
    {
        U32 last = 0;
        for (U32 i = 0; i < g.genCfg.maxNmbSrcAddr; i++)
            if (g.localAddrCb[i] != nullptr)
                last = i;
        // The ids of served addresses end at 2n - 1 and this one starts at 2n, so they cannot
        // meet: with n = 4 and last = 1 it is 10, above the range 0 to 7.
        g.dnsInfo.suConId = 2 * (g.genCfg.maxNmbSrcAddr + last);
        S16 r = sbOpenDnsServer(t);
        if (r != ROK) {
            SPrint("SbLiHitBndCfm: could not open  DNS Server\n");
            return r;
        }
    }
    return ROK;
}

S16 SbLiHitConCfm(Pst *, SuId suId, U32 suConId, U32 spConId, CmTptAddr *localAddr)
{
    SbTSapCb *t = lowerSap(suId, 78, "SbLiHitConCfm: suId out of range", 79, "SbLiHitConCfm: Sap not configured");
    if (t == nullptr)
        return RFAILED;
    if (localAddr != nullptr && localAddr->type != CM_TPTADDR_IPV4 && localAddr->type != CM_TPTADDR_IPV6) {
        invalidValue(80, "SbLiHitConCfm(): invalid address type", suId);
        return RFAILED;
    }
    SbLocalAddrCb *la = findLocal(netOf(localAddr));
    bool dns = t->tSapCfg.reConfig.sbDnsCfg.useDnsLib == 1 && suConId == g.dnsInfo.suConId;
    // Address, SAP and connection id must all agree, and the connection must not be open yet. A
    // repeated confirm therefore changes no block and is logged, unless its id is that of the name
    // query connection, which has no block.
    if (la != nullptr && la->suId == suId && la->suConId == suConId && !la->connected) {
        la->spConId = spConId;
        la->connected = TRUE;
        // Zeroing the count makes the next loss of this connection a first loss, which
        // SbLiHitDiscInd answers by reopening.
        la->conRetryAttempt = 0;
    } else if (la != nullptr && la->suId == suId && la->suOtherConId == suConId && !la->otherConnected) {
        la->spOtherConId = spConId;
        la->otherConnected = TRUE;
        la->conRetryAttempt = 0;
    } else if (!dns) {
        sbLogError(kErrDebug, 81, static_cast<S32>(suConId), "SbLiHitConCfm: Inconsistancy with conn. IDs and addresses");
    }
    if (stillClosed(t) != 0)
        return ROK;
    if (t->tSapCfg.reConfig.sbDnsCfg.useDnsLib == 1) {
        if (!dns)
            return ROK; // the bind completes with the name query connection's own confirm
        g.dnsInfo.spConId = spConId;
        g.dnsInfo.dnsState = 1;
    }
    bindDone(t);
    return ROK;
}

S16 SbLiHitDiscInd(Pst *, SuId suId, U8 choice, U32 conId, Reason reason)
{
    SbTSapCb *t = lowerSap(suId, 94, "SbLiHitDiscInd: suId out of range", 95, "SbLiHitDiscInd: Sap not configured");
    if (t == nullptr)
        return RFAILED;
    bool other = false;
    SbLocalAddrCb *la = (choice == 1 || choice == 2) ? blockOf(choice, conId, &other) : nullptr;
    if (la == nullptr) {
        invalidValue(96, "SbLiHitDiscInd: Invalid conId", suId);
        return RFAILED;
    }
    sbDebug(DBG_LI, "SbLiHitDiscInd: connection %lu lost, reason %d\n", static_cast<unsigned long>(conId), reason);
    // The confirm zeroes the count, so a non-zero one belongs to an attempt that was not
    // confirmed. The flags and associations are handled for a first loss only.
    if (la->conRetryAttempt == 0) {
        if (other) {
            la->otherConnected = FALSE;
        } else {
            la->connected = FALSE;
            connectionLost(la, 15, "SCTP: DiscInd rcvd on assoc");
        }
    }
    // When just the other connection is lost, the main one goes on and nothing is reopened.
    if (la->connected)
        return ROK;
    // A failed reopening is not tried again: the alarm is raised and the block dropped.
    if (la->conRetryAttempt != 0) {
        sbLmGenAlarm(LCM_CATEGORY_INTERFACE, LSB_EVENT_TRANSPORT_LOST, LSB_CAUSE_REOPEN_FAILED, suId, 1);
        dropBlock(la);
        return ROK;
    }
    return sbLiOpenServer(t, la);
}

S16 SbLiHitDiscCfm(Pst *, SuId suId, U8 choice, U32 conId, Action)
{
    if (!g.sbInit.cfgDone) {
        SPrint("sbLiHitDiscCfm: General configuration not done\n");
        return RFAILED;
    }
    SbTSapCb *t = lowerSap(suId, 98, "SbLiHitDiscCfm(): suId out of range", 99, "SbLiHitDiscCfm(): Sap not configured");
    if (t == nullptr)
        return RFAILED;
    bool other = false;
    SbLocalAddrCb *la = (choice == 1 || choice == 2) ? blockOf(choice, conId, &other) : nullptr;
    // Unlike in the indication, an unknown connection is no error here, as its block may have been
    // dropped before the confirm came.
    if (la == nullptr) {
        sbDebug(DBG_LI, "SbLiHitDiscCfm: Connection already deleted\n");
        return ROK;
    }
    if (other) {
        la->otherConnected = FALSE;
    } else {
        la->connected = FALSE;
        connectionLost(la, 0, "SCTP: DiscCfm rcvd on assoc");
    }
    // The block stays until both of its connections are closed. connectionLost has to run before
    // this, because it finds the associations by the block's address.
    if (!la->connected && !la->otherConnected)
        dropBlock(la);
    return ROK;
}

S16 SbLiHitUDatInd(Pst *, SuId suId, U32 suConId, CmTptAddr *srcAddr, CmTptAddr *dstAddr, CmIpHdrParm *hdrParm,
                   Buffer *mBuf)
{
    // This primitive owns mBuf on every path, so each refusal before validation goes through here
    // to release and count it. The result is passed through because some refusals, such as a
    // message that is too short, still return ROK.
    auto refuse = [&](S16 r) {
        if (mBuf != nullptr) {
            SPutMsg(mBuf);
            sbRxCounts.released++;
        }
        return r;
    };
    sbDebug(DBG_LI, "SbLiHitUDatInd(pst, suId(%d), suConId(%ld))\n", suId, static_cast<long>(suConId));
    if (!g.sbInit.cfgDone) {
        sbDebug(DBG_LI, "SbLiHitUDatInd: General configuration not done\n");
        return refuse(RFAILED);
    }
    U8 tos = 0;
    if (hdrParm != nullptr && hdrParm->type == CM_TPTADDR_IPV4) {
        if (hdrParm->ipv4.proto.pres && hdrParm->ipv4.proto.val == 1 && g.genCfg.performMtu) {
            if (srcAddr == nullptr || (srcAddr->type != CM_TPTADDR_IPV4 && srcAddr->type != CM_TPTADDR_IPV6))
                sbLogError(kErrDebug, 84, 0, "SbLiHitUDatInd: Incorrect address type");
            // path-MTU discovery's own part takes ICMP messages; until then they are released
            return refuse(ROK);
        }
        tos = hdrParm->ipv4.tos.pres ? hdrParm->ipv4.tos.val : 0;
    }
    // Tracing comes before the SAP check, so packets for an unknown SAP are traced too.
    if (g.sbInit.trc && mBuf != nullptr)
        sbTrcBuf(suId, 1, mBuf);
    if (lowerSap(suId, 86, "SbLiHitUDatInd: suId out of range", 87, "SbLiHitUDatInd: Sap not configured") == nullptr)
        return refuse(RFAILED);
    if (mBuf == nullptr) {
        invalidValue(88, "SbLiHitUDatInd: NULL message", suId);
        return RFAILED;
    }
    MsgLen len = 0;
    if (SFndLenMsg(mBuf, &len) != ROK) {
        SPrint("SbLiHitUDatInd: Find length message failed\n");
        return refuse(RFAILED);
    }
    // Fewer than 4 bytes are dropped quietly with ROK. A message of 8 bytes passes here but fails
    // the 12-byte test in sbVaDatInd, which returns RFAILED.
    if (len < 4) {
        sbDebug(DBG_LI, "SbLiHitUDatInd: Message too short: (%d) bytes)\n", len);
        return refuse(ROK);
    }
    if (srcAddr == nullptr) {
        invalidValue(89, "SbLiHitUDatInd: Source address NULL", suId);
        return refuse(RFAILED);
    }
    if (dstAddr == nullptr) {
        invalidValue(90, "SbLiHitUDatInd: Destination address NULL", suId);
        return refuse(RFAILED);
    }
    if (srcAddr->type != CM_TPTADDR_IPV4 && srcAddr->type != CM_TPTADDR_IPV6) {
        invalidValue(91, "SbLiHitUDatInd: invalid source address type", suId);
        return refuse(RFAILED);
    }
    CmNetAddr src = netOf(srcAddr), dst = netOf(dstAddr);
    // Over UDP the destination becomes the own address of the open connection the packet came in
    // on. The type check follows this step, so it judges the replaced address; without a matching
    // connection the given one stays.
    if (udpService()) {
        for (U32 i = 0; i < g.genCfg.maxNmbSrcAddr; i++) {
            SbLocalAddrCb *la = g.localAddrCb[i];
            if (la != nullptr && la->suId == suId && la->suConId == suConId && la->connected)
                dst = la->ownAddr;
        }
    }
    if (dst.type != CM_TPTADDR_IPV4 && dst.type != CM_TPTADDR_IPV6) {
        invalidValue(92, "SbLiHitUDatInd: invalid destination address type", suId);
        return refuse(RFAILED);
    }
    // sbVaDatInd has released the message whatever it returns, so a failure must not go through
    // refuse, which would release it twice.
    if (sbVaDatInd(&src, &dst, suConId, mBuf, tos) != ROK) {
        SPrint("sbLiHitUDatInd: message validation failed");
        return RFAILED;
    }
    return ROK;
}

// Packet validation's first steps: the common header's length and checksum. What passes is
// counted and released until the chunk demultiplexer takes it (the association issues).
S16 sbVaDatInd(CmNetAddr *, CmNetAddr *, U32, Buffer *mBuf, U8)
{
    MsgLen len = 0;
    SFndLenMsg(mBuf, &len);
    U8 pkt[SS_BUF_DATA];
    MsgLen got = 0;
    SCpyMsgFix(mBuf, 0, len, pkt, &got);
    // The rest works on the copy, so the early returns below have no message left to release.
    SPutMsg(mBuf);
    // The SCTP common header is 12 bytes, with its checksum in bytes 8 to 11; this test must come
    // before that field is read.
    if (got < 12) {
        sbRxCounts.released++;
        return RFAILED;
    }
    U32 stored = cmImgGetU32(pkt, 8);
    if (sbPacketCrc(pkt, static_cast<U32>(got)) != stored) {
        sbRxCounts.badChecksum++;
        return RFAILED;
    }
    sbRxCounts.packets++;
    sbRxCounts.octets += static_cast<U32>(got);
    // This total is part of the general statistics and is zeroed by a statistics request that
    // resets them; the counts in sbRxCounts are not touched by that request.
    g.genSts.sbByteSts.bytesRx += static_cast<U32>(got);
    return ROK;
}

} // namespace sigtran
