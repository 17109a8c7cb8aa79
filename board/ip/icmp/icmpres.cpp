// "ICMP" (type 17) over "IP_Router" (protocol 1): answers echo, timestamp and information
// requests on every interface that does not block pings, hands replies to the ping client
// (icmp_ping.cpp), and counts every message it receives in the interface's ICMP counters. Runs in
// "$ipeth".
#include <string.h>

#include "rko/gptim.h"
#include "rko/ip_wire.h"
#include "rko/ipapi.h"
#include "rko/ipres.h"
#include "rko/klog.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

namespace {

// Serves ICMP as a resource stacked on the IP router through one VSOCK. A received frame enters at
// icmpVSockNotif, goes to receive for checking and counting, and a request that passes is copied
// by answer into a new frame sent down the same VSOCK; count_reply_tx books the result once
// transmission completes. Counters live in the interface record, separately for rx and tx, while
// frames without an interface count on the resource. icmpCreate must run first, then attach, then
// enable, because the handlers check the resource state.
enum Type : UINT32 {
    kEchoReply = 0,
    kDestUnreach = 3,
    kSrcQuench = 4,
    kRedirect = 5,
    kEchoRequest = 8,
    kTimeExceeded = 11,
    kParamProblem = 12,
    kTstampRequest = 13,
    kTstampReply = 14,
    kInfoRequest = 15,
    kInfoReply = 16,
};
const UINT32 kIcmpHeader = 8;
// The 8-byte header plus three 4-byte timestamps: 8 + 12 = 20.
const UINT32 kTstampLen = 20;

// The counter of a handled type in QZIP_ICMP_D_STATS, or NULL for an unknown one.
UINT32 *type_counter(QZIP_ICMP_D_STATS *d, UINT32 type)
{
    // Serves both directions: receive passes the rx block and count_reply_tx the tx block. A NULL
    // result is also how receive recognises a type it must refuse, so adding a case here makes
    // that type accepted.
    switch (type) {
    case kEchoRequest: return &d->echoRequest;
    case kEchoReply: return &d->echoReply;
    case kTstampRequest: return &d->timestampRequest;
    case kTstampReply: return &d->timestampReply;
    case kInfoRequest: return &d->infoRequest;
    case kInfoReply: return &d->infoReply;
    case kDestUnreach: return &d->destUnreachable;
    case kSrcQuench: return &d->sourceQuench;
    case kRedirect: return &d->redirect;
    case kTimeExceeded: return &d->timeExceeded;
    case kParamProblem: return &d->paramProblem;
    default: return nullptr;
    }
}

// Packs the type into lastInfo twice, in bits 16-23 and 0-7, between fixed bytes: type 13 (0x0D)
// gives 0xEE0DCC0D.
UINT32 marker(UINT32 type)
{
    return 0xEE00CC00u | (type & 0xFF) << 16 | (type & 0xFF);
}

void count_error(QZIP_ICMP_D_STATS *d, UINT32 reason, UINT32 info)
{
    // The error count accumulates, but reason and info describe only the latest error.
    d->errors++;
    d->lastReason = reason;
    d->lastInfo = info;
}

// Transmit notification registered by answer, with the interface's tx counters as key. A reply is
// therefore counted only when its transmission ends with status 0; otherwise the status becomes
// the last error's reason and the type its info.
void count_reply_tx(void *key, UINT32 type, RXTXD *, UINT32 status)
{
    auto *d = static_cast<QZIP_ICMP_D_STATS *>(key);
    if (status != 0)
        count_error(d, status, type);
    else if (UINT32 *c = type_counter(d, type))
        (*c)++;
}

// Sends the answer of a request: the request's bytes with the reply's type and timestamps.
void answer(RESCTX *res, const RXTXD *q, UINT32 type, QZIP_ICMP_D_STATS *tx)
{
    UINT32 st = 0;
    RXTXD *r = ipAllocateRxtxd(q->length, &st);
    if (r == nullptr) {
        count_error(tx, st, type);
        return;
    }
    // The copy keeps identifier, sequence number and payload, which the requester needs to match
    // the reply. A new frame is needed because the request is deallocated when receive returns.
    memcpy(r->pData, q->pData, q->length);
    r->length = q->length;
    UINT8 *p = r->pData;
    p[0] = (UINT8)type;
    if (type == kTstampReply) {
        // Fills the receive timestamp at offset 12. The set top bit marks a value that is not
        // milliseconds since midnight UT, as ICMP requires for other clocks such as this time
        // since boot.
        UINT32 now = sysinfoGet()->time.boot_msecs | 0x80000000u;
        ip_put32(p + 12, now);
    }
    // The checksum field must be zero while the sum is taken, or the request's old checksum would
    // enter the new one. The mask drops the upper bits that the 32-bit complement sets.
    ip_put16(p + 2, 0);
    ip_put16(p + 2, ~ip_checksum_sum(p, r->length) & 0xFFFF);
    // Addresses are swapped and the interface number is kept, so the reply goes back to the
    // requester by the interface the request came in on.
    r->dstDevice = q->srcDevice;
    r->srcDevice = q->dstDevice;
    r->ifNum = q->ifNum;
    r->flags |= IP_RXTXD_FLAG_IFNUM;
    r->protSpec.prot.ip.protocol = IP_PROTO_ICMP;
    r->protSpec.prot.ip.tos = q->protSpec.prot.ip.tos;
    r->classofservice = q->classofservice;
    // Must precede vsockTx, since the frame may complete before that call returns.
    rxtxd_reg_txnotif(r, count_reply_tx, tx, type);
    vsockTx(res->lowerKey, r, 0);
}

void receive(RESCTX *res, RXTXD *r)
{
    // Interface number 0 means none is known, so there are no ICMP counters to charge and the drop
    // is recorded on the resource.
    SYSIP_IFACE *rec = r->ifNum != 0 ? ip_iface(r->ifNum) : nullptr;
    if (rec == nullptr) {
        res->rxDrop++;
        res->rxDropLastReason = ICMP_ERR_IFNUM;
        res->rxDropLastParam = r->ifNum;
        return;
    }
    QZIP_ICMP_D_STATS *rx = &rec->stats.icmp.rx;
    // The type is read before the length check so that the error can name it; an empty frame is
    // reported as type 0.
    UINT32 type = r->length > 0 ? r->pData[0] : 0;
    if (r->length < kIcmpHeader) {
        count_error(rx, ICMP_ERR_SHORT, marker(type));
        return;
    }
    // A zero checksum field is accepted unchecked. Otherwise the sum over the whole message,
    // checksum included, must be 0xFFFF.
    if (ip_get16(r->pData + 2) != 0 && ip_checksum_sum(r->pData, r->length) != 0xFFFF) {
        rx->checksumMismatch++;
        return;
    }
    // Counting happens before the broadcast, timestamp length and pingBlock checks, so the request
    // counters include requests that get no answer.
    UINT32 *c = type_counter(rx, type);
    if (c == nullptr) {
        count_error(rx, ICMP_ERR_TYPE, marker(type));
        return;
    }
    (*c)++;
    res->rxFrames++;
    res->rxBytes += r->length;
    // Maps 8 to 0, 13 to 14 and 15 to 16. The "no reply" value is 0xFF because 0 is itself the
    // echo reply type.
    UINT32 reply = type == kEchoRequest     ? kEchoReply
                   : type == kTstampRequest ? kTstampReply
                   : type == kInfoRequest   ? kInfoReply
                                            : 0xFFu;
    if (type == kEchoReply || type == kTstampReply || type == kInfoReply) {
        if (!icmp_rx_ping_reply(r))
            rx->replyUnexpected++;
        return;
    }
    if (reply == 0xFFu)
        return;  // an error report: no user takes it yet
    if (r->dstDevice == IP_BROADCAST) {
        count_error(rx, ICMP_ERR_BROADCAST, IP_BROADCAST);
        return;
    }
    // Without this check answer could write the timestamp at bytes 12-15 beyond a shorter frame's
    // length.
    if (type == kTstampRequest && r->length < kTstampLen) {
        count_error(rx, ICMP_ERR_SHORT, marker(type));
        return;
    }
    // pingBlock silences timestamp and information replies as well as echo, and no error is
    // counted for it.
    if (rec->config.pingBlock == 0)
        answer(res, r, reply, &rec->stats.icmp.tx);
}

void icmpVSockNotif(UINT32 attachKey, UINT32 notifType, RXTXD *r, UINT32)
{
    if (notifType == VSOCK_NOTIF_RX && r != nullptr)
        receive(res_from_handle(attachKey), r);
    // The frame is released here for every notification type, so receive and answer must not free
    // it.
    if (r != nullptr)
        rxtxd_deallocate(r);
}

void icmpTx(UINT32 hResource, RXTXD *, UINT32 *status)
{
    if (checkResource("icmpTx", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) != nullptr)
        *status = RES_ERR_UNSUPPORTED;
}

void icmpAttach(UINT32 hResource, char *resName, RESADDR *pAddr, UINT32 *hAttach, UINT32 *status)
{
    static const char fn[] = "icmpAttach";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_CREATED, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    if (hAttach != nullptr)
        *hAttach = 0;
    *status = vsockAttach(res->lowerKey, RESTYPE_IPROUTER, resName, hResource, pAddr,
                          icmpVSockNotif, 0);
    if (*status != 0) {
        rko_log(fn, "Error 0x%08X attaching to resource %s", *status, resName);
        return;
    }
    // Reached only after a successful attach; after a failure the state stays CREATED and attach
    // can be tried again.
    res->state = RES_STATE_DISABLE;
}

void icmpDetach(UINT32 hResource, UINT32, UINT32 *status)
{
    static const char fn[] = "icmpDetach";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_DISABLE, 1, status);
    if (res == nullptr)
        return;
    if ((*status = vsockDetach(res->lowerKey, 0)) != 0) {
        rko_log(fn, "Error 0x%08X detaching from resource", *status);
        // STALLED is accepted by neither attach nor enable, so a resource whose detach failed
        // stays out of use.
        res->state = RES_STATE_STALLED;
        return;
    }
    res->state = RES_STATE_CREATED;
}

void icmpEnable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "icmpEnable";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ANY, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    *status = 0;
    // Only DISABLE enables the VSOCK, and that call leaves enaCount alone. In CREATED or ACTIVE
    // the call merely raises the count: after attach, two enables give ACTIVE with a count of 1.
    switch (res->state) {
    case RES_STATE_CREATED:
    case RES_STATE_ACTIVE:
        res->enaCount++;
        return;
    case RES_STATE_DISABLE:
        if ((*status = vsockEnable(res->lowerKey, 0)) != 0) {
            rko_log(fn, "Error 0x%08X enabling resource VSOCK", *status);
            return;
        }
        res->state = RES_STATE_ACTIVE;
        return;
    default:
        rko_log(fn, "Resource in invalid state [0x%X]", res->state);
        *status = IPRES_ERR_STATE;
    }
}

void icmpDisable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "icmpDisable";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ACTIVE, RES_LOWER_ANY, status);
    if (res == nullptr)
        return;
    if (res->enaCount == 0) {
        rko_log(fn, "enable count already zero");
        *status = IPRES_ERR_STATE;
        return;
    }
    // Takes back one counted enable; the state stays ACTIVE and the VSOCK stays enabled.
    res->enaCount--;
    *status = 0;
}

void icmpDestroy(UINT32 hResource, UINT32 *status)
{
    // the one ICMP resource lives as long as the board
    if (checkResource("icmpDestroy", hResource, RES_STATE_CREATED, RES_LOWER_ANY, status))
        *status = RES_ERR_UNSUPPORTED;
}

void icmpVSockUnsupported(UINT32 hResource, UINT32, UINT32 *status)
{
    if (checkResource("icmpVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) != nullptr)
        *status = RES_ERR_UNSUPPORTED;
}

}  // namespace

extern "C" UINT32 icmpCreate(void *resp, void *)
{
    RESCTX *res = static_cast<RESCTX *>(resp);
    res->resTx = icmpTx;
    res->resAttach = icmpAttach;
    res->resDetach = icmpDetach;
    res->resEnable = icmpEnable;
    res->resDisable = icmpDisable;
    res->resDestroy = icmpDestroy;
    res->resEnableVSock = icmpVSockUnsupported;
    res->resDisableVSock = icmpVSockUnsupported;
    res->resCmpltVSock = nullptr;
    res->resInfo = infoResourceUnsupported;
    UINT32 h = 0;
    UINT32 st = vsockCreate(res->resName, &h, 0);
    if (st != 0) {
        rko_log("icmpCreate", "Error 0x%08X creating VSOCK %s", st, res->resName);
        return st;
    }
    // Attach, enable and answer all reach the VSOCK through lowerKey, so it is stored before the
    // ping client gets the resource. The ping client's status becomes the result of the creation.
    res->lowerKey = h;
    return icmp_ping_init(res);
}
