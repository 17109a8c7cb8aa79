// The IP adapter: SCTP's transport provider on one socket of "IP_Router" (protocol 132). The
// bind and server opens are answered at once (one socket serves every connection); a packet
// leaves in place, inside the descriptor its Buffer lives in; a received packet becomes a Buffer
// in front of it in the same descriptor.
#include "hi.h"
#include "it.h"

#include "rko/fmt.h"
#include "ss_rtint.h"

#include <stddef.h>
#include <string.h>

namespace sigtran {

// Carries IP packets between SCTP and one socket, keeping each packet in the descriptor it came
// in. sgSocketStart creates the socket and requests the attach; vsockif_notif then takes it
// through enabling to ready, and from there passes received frames to receive and finished ones to
// txComplete. The bind and server open requests store the user's address and connection ids, which
// receive needs for its indications, so they must come after sgSocketStart and before traffic.
// HiUiHitUDatReq and txComplete share curQLen and congState, from which congestion is reported to
// SCTP.
SgAdapter sgAdapter;

namespace {

constexpr U32 kResIpRouter = 2;
constexpr U32 kAttachKey = 0x5C7A0084; // the adapter's one socket
constexpr U32 kSevMajor = 2, kSevMinor = 3;
constexpr U32 kAlarmType = 0x4B00, kAlarmSock = 0x4B01;
constexpr U32 kErrNoRoute = 0x1C00001D, kErrArp = 0x1C000014;
constexpr U32 kBufHdr = offsetof(Buffer, buffer); // chain header and indices: 24 on the board
constexpr U16 kRxBufLen = 1540;

SgAdapter &a = sgAdapter;

// A format takes the socket's name first and v second. A text that needs no number may leave v
// out, and the name is empty while there is no socket record.
void sockAlarm(U32 severity, U32 number, const char *fmt, U32 v = 0)
{
    char text[128];
    rko_snformat(text, sizeof text, fmt, a.vsock != nullptr ? a.vsock->name : "", static_cast<unsigned>(v));
    ssRt.io->alarm(text, severity, number);
}

void freeFrame(RXTXD *fr)
{
    if (fr != nullptr)
        ssRt.io->dealloc(fr);
}

bool debugTx() { return (itUser.dbgMask & 0x2) != 0; }

// Turns a request's address round, so that the answer goes back to the entity that asked. Event
// and selector stay zero.
Pst swapped(const Pst *p)
{
    Pst u{};
    u.dstProcId = p->srcProcId;
    u.dstEnt = p->srcEnt;
    u.dstInst = p->srcInst;
    u.srcProcId = p->dstProcId;
    u.srcInst = p->dstInst;
    return u;
}

} // namespace

// Builds the Buffer without a second allocation: frameptr leads back to the descriptor, which
// HiUiHitUDatReq relies on to send in place. On null the descriptor is still the caller's to free.
Buffer *sgRxBuffer(RXTXD *fr)
{
    // Length and data pointer are saved first, because addHeader changes both; pkt keeps the
    // packet's old place for the move below.
    const U32 rxlen = fr->length;
    const U8 *pkt = fr->pData;
    U32 room = static_cast<U32>(fr->pData - fr->pDataTop);
    // On the board this is 24 + 40 = 64 octets in front of the packet.
    U32 front = kBufHdr + kSgRxHeadroom;
    // the Buffer's chain header must sit on its alignment; where the descriptor's data does not
    // allow that, the packet moves down the few octets that make it so
    U32 pad = static_cast<U32>(reinterpret_cast<uintptr_t>(fr->pData - front) % alignof(Buffer));
    U8 *top = fr->pDataTop + fr->bufSize;
    // The room is checked before addHeader moves the data pointer down. The longest packet taken
    // is 1540 - 40 = 1500 octets.
    if (room < front + pad || rxlen > kRxBufLen - kSgRxHeadroom || ssRt.io->addHeader(fr, front + pad) != 0) {
        char line[48];
        rko_snformat(line, sizeof line, "rxtxd_add_header failed: %08x", static_cast<unsigned>(room));
        SPrint(line);
        return nullptr;
    }
    Buffer *b = reinterpret_cast<Buffer *>(fr->pData);
    // With a pad of 4, the header starts 68 octets below the packet, which must then move down 4
    // to lie at offset 64, where start says it is. The areas overlap, hence memmove. A 100-octet
    // packet has length 168 after addHeader and 164 after the correction: 24 + 40 + 100.
    if (pad != 0) {
        memmove(reinterpret_cast<U8 *>(b) + front, pkt, rxlen);
        fr->length -= pad;
    }
    // Octets between the chain header and the descriptor's end; bufLen is the smaller of this and
    // 1540, so appending to the Buffer stays within the descriptor.
    U32 cap = static_cast<U32>(top - (reinterpret_cast<U8 *>(b) + kBufHdr));
    b->bufferHdr.flink = b->bufferHdr.blink = nullptr;
    b->bufferHdr.owner = nullptr;
    b->bufferHdr.frameptr = fr;
    b->bufferHdr.buftype = SS_BUF_POOL;
    b->bufferHdr.spare1 = 0;
    b->bufferHdr.bufLen = static_cast<U16>(cap < kRxBufLen ? cap : kRxBufLen);
    b->start = static_cast<S16>(kSgRxHeadroom);
    b->end = static_cast<S16>(kSgRxHeadroom + rxlen);
    if (b->end > static_cast<S32>(b->bufferHdr.bufLen))
        return nullptr;
    return b;
}

namespace {

// Each early exit releases the frame. After the indication the Buffer, and the descriptor around
// it, are no longer touched here.
void receive(RXTXD *fr, U32 status)
{
    if (status != 0) {
        sockAlarm(kSevMajor, kAlarmSock, "vsockif_notif error: [%s] receive error [0x%08X]\n", status);
        freeFrame(fr);
        return;
    }
    if (fr == nullptr)
        return;
    if (a.vsock->type != kSgVsockType) {
        ssRt.io->alarm("UNKNOWN packet type received", kSevMinor, kAlarmType);
        freeFrame(fr);
        return;
    }
    Buffer *b = sgRxBuffer(fr);
    if (b == nullptr) {
        freeFrame(fr);
        return;
    }
    const RXTXD_PROT_IP &ip = fr->protSpec.prot.ip;
    // Addresses and header values live on this stack frame, so they are valid only during the
    // indication.
    CmTptAddr src{}, dst{};
    src.type = dst.type = CM_TPTADDR_IPV4;
    src.u.ipv4TptAddr.address = fr->srcDevice;
    dst.u.ipv4TptAddr.address = fr->dstDevice;
    CmIpHdrParm hp{};
    hp.type = CM_TPTADDR_IPV4;
    hp.ipv4.proto = {1, ip.protocol, 0};
    hp.ipv4.dfBit = {1, static_cast<U8>(ip.flags & 0x10), 0};
    hp.ipv4.tos = {1, ip.tos, 0};
    hp.ipv4.ttl = {1, ip.ttl, 0};
    SbLiHitUDatInd(&a.uiPst, a.suId, a.connId, &src, &dst, &hp, b);
}

// Ends a frame's time in transmit, failed or not: the count goes down and the descriptor is freed,
// and with it the Buffer it once carried.
void txComplete(RXTXD *fr, U32 status)
{
    if (status != 0) {
        char dev[16];
        cmInetNtoA(fr != nullptr ? fr->dstDevice : 0, dev);
        char text[128];
        rko_snformat(text, sizeof text, "TX fail notif, error: 0x%08X [dstDevice=%s,dstDemux=0x%08X]\n",
                     static_cast<unsigned>(status), dev, static_cast<unsigned>(fr != nullptr ? fr->dstDemux : 0));
        // These two statuses are only printed, and only with the debug bit set; other failures
        // raise an alarm.
        if (status == kErrNoRoute || status == kErrArp) {
            if (debugTx())
                SPrint(text);
        } else {
            ssRt.io->alarm(text, kSevMajor, kAlarmSock);
        }
    }
    // The count drops before the test. With 256 frames in transmit it reads 0, and the next
    // completion wraps it to 255, so congestion does not end early. It starts at 255 and ends at
    // 10; the gap keeps the state from flipping with each frame.
    a.vsock->curQLen--;
    if (a.vsock->curQLen <= kSgCongAbate && a.vsock->congState == SG_CONG_ON) {
        a.vsock->congState = SG_CONG_OFF;
        SbVsockCongInd(3);
    }
    freeFrame(fr);
}

} // namespace

void sctp_pool_notif(void *, U32) {}

namespace {
void poolNotif(void *, void *userkey, UINT32 state) { sctp_pool_notif(userkey, state); }
} // namespace

// A failed step prints its status and returns, with no result for the caller and no retry. The
// state then never reaches ATTACHING, so vsockif_notif turns down attach, enable, receive and
// transmit notifications.
void sgSocketStart(const char *taskName)
{
    // This also wipes the stored user address and connection ids, so a bind made earlier would be
    // lost.
    memset(&a, 0, sizeof a);
    a.vsock = static_cast<SgVsock *>(ssRt.io->memAlloc(sizeof(SgVsock)));
    if (a.vsock == nullptr) {
        SPrint("rkowrap_init: vsockCreate error [0x00000000]\n");
        return;
    }
    // state and curQLen are not set below; they rely on memAlloc returning zeroed memory.
    SgVsock &v = *a.vsock;
    rko_snformat(v.name, sizeof v.name, "%s_%s_%u", taskName, "IP_Router", static_cast<unsigned>(kSgDemux));
    v.type = kSgVsockType;
    v.congState = SG_CONG_OFF;
    char line[96];
    U32 st = ssRt.io->sockCreate(&v.handle, v.name);
    if (st != 0) {
        rko_snformat(line, sizeof line, "rkowrap_init: vsockCreate error [0x%08X]\n", static_cast<unsigned>(st));
        SPrint(line);
        return;
    }
    // The transmit limit and the receive pool are in place before the attach, since notifications
    // may follow from then on.
    st = ssRt.io->sockSetTxLimit(v.handle, kSgMaxTxOut);
    if (st != 0) {
        rko_snformat(line, sizeof line, "rkowrap_init: vsockSetProperty error [0x%08X]\n", static_cast<unsigned>(st));
        SPrint(line);
        return;
    }
    POOLPARM parm;
    memset(&parm, 0, sizeof parm);
    parm.bufcnt = kSgRxBufs;
    parm.ptable.event[0] = {0xFFFF, 127};
    parm.ptable.event[1] = {224, 0xFFFF};
    parm.callback = poolNotif;
    parm.hastable = 1;
    st = ssRt.io->sockRxPool(v.handle, kSgRxPayload, "SIGTRAN pool", kSgRxMaxHeld, &parm);
    if (st != 0) {
        rko_snformat(line, sizeof line, "rkowrap_init: Failed to create limited pool [0x%08X]\n", static_cast<unsigned>(st));
        SPrint(line);
        return;
    }
    st = ssRt.io->sockAttach(v.handle, kResIpRouter, "IP_Router", kSgDemux, kAttachKey, vsockif_notif);
    if (st != 0) {
        rko_snformat(line, sizeof line, "rkowrap_init: vsockAttach failed [0x%08X]", static_cast<unsigned>(st));
        SPrint(line);
        SPrint("              attempting attach to IP_Router");
        return;
    }
    v.state = SG_VS_ATTACHING;
    itUser.genSta.haState = 1;
    itUser.genSta.isolated = 1;
}

// Each step is accepted only in the state the step before it has set: ATTACHING, ENABLING, then
// READY. No notification leads out of FAILED; only a new sgSocketStart does.
void vsockif_notif(U32 attachKey, U32 notifType, RXTXD *fr, U32 status)
{
    // Must come before the socket record is used, which does not exist before start-up or after a
    // failed allocation.
    if (attachKey != kAttachKey || a.vsock == nullptr) {
        freeFrame(fr);
        return;
    }
    SgVsock &v = *a.vsock;
    // Reports the state found and releases the frame; returning its void result ends the
    // notification in one statement.
    auto wrongState = [&](const char *fmt) {
        sockAlarm(kSevMinor, kAlarmSock, fmt, v.state);
        freeFrame(fr);
    };
    switch (notifType) {
    case 4: // attached
        if (v.state != SG_VS_ATTACHING)
            return wrongState("vsockif_notif: [%s] invalid state (0x%08X) for ATTACH notif\n");
        if (status != 0) {
            v.state = SG_VS_FAILED;
            sockAlarm(kSevMinor, kAlarmSock, "vsockif_notif: [%s] failed to attach [0x%08X]\n", status);
            return;
        }
        // The attach notification itself triggers the next request. ENABLING is set only once that
        // request has been accepted.
        if (U32 st = ssRt.io->sockEnable(v.handle); st != 0) {
            v.state = SG_VS_FAILED;
            sockAlarm(kSevMinor, kAlarmSock, "vsockif_notif: [%s] error [0x%08X] from vsockEnable\n", st);
            return;
        }
        v.state = SG_VS_ENABLING;
        return;
    case 2: // enabled
        if (v.state != SG_VS_ENABLING)
            return wrongState("vsockif_notif error: [%s] invalid state (0x%08X) for ENABLED notif\n");
        if (status != 0) {
            v.state = SG_VS_FAILED;
            sockAlarm(kSevMinor, kAlarmSock, "vsockif_notif error: [%s] failed to enable [0x%08X]\n", status);
            return;
        }
        v.state = SG_VS_READY;
        return;
    case 0:
        if (v.state != SG_VS_READY)
            return wrongState("vsockif_notif error: [%s] invalid state (0x%08X) for RX notif\n");
        receive(fr, status);
        return;
    case 1:
        if (v.state != SG_VS_READY)
            return wrongState("vsockif_notif error: [%s] invalid state (0x%08X) for TX COMPLETE notif\n");
        txComplete(fr, status);
        return;
    case 3:
        sockAlarm(kSevMinor, kAlarmSock, "vsockif_notif error: [%s] DISABLED_NOTIF\n");
        freeFrame(fr);
        return;
    case 5:
        sockAlarm(kSevMinor, kAlarmSock, "vsockif_notif error: [%s] DETACH_NOTIF\n");
        freeFrame(fr);
        return;
    default:
        sockAlarm(kSevMinor, kAlarmSock, "vsockif_notif: [%s] unknown notification type [0x%08X]\n", notifType);
        freeFrame(fr);
        return;
    }
}

// The confirm is issued from inside the request, so SCTP must be ready for it before this call
// returns. The user's address is stored first, as SCTP may go on to open a server from within the
// confirm. A later bind replaces an earlier one.
S16 HiUiHitBndReq(Pst *pst, SuId suId, SpId)
{
    a.uiPst = swapped(pst);
    a.suId = suId;
    SbLiHitBndCfm(&a.uiPst, suId, 1);
    return ROK;
}

// Received packets are indicated on the connection opened last. The provider's ids count up from 0
// after start-up, and the counter moves on before the confirm, so an open made from within it gets
// its own id.
S16 HiUiHitServOpenReq(Pst *pst, SpId, U32 servConId, CmTptAddr *servTAddr, CmTptParam *, CmIcmpFilter *, U8)
{
    a.connId = servConId;
    Pst p = swapped(pst);
    U32 spConId = a.spConnId;
    a.spConnId++;
    SbLiHitConCfm(&p, a.suId, servConId, spConId, servTAddr);
    return ROK;
}

// After ROK the frame belongs to the socket until txComplete frees it; mBuf lies in the same
// descriptor and must not be used again.
S16 HiUiHitUDatReq(Pst *, SpId, U32, CmTptAddr *remAddr, CmTptAddr *srcAddr, CmIpHdrParm *hdrParm, CmTptParam *,
                   Buffer *mBuf)
{
    if (a.vsock == nullptr || mBuf == nullptr || mBuf->bufferHdr.buftype != SS_BUF_POOL ||
        mBuf->bufferHdr.frameptr == nullptr)
        return RFAILED;
    RXTXD *fr = static_cast<RXTXD *>(mBuf->bufferHdr.frameptr);
    if (fr->pData != reinterpret_cast<U8 *>(mBuf)) // the packet is sent in place only
        return RFAILED;
    const S16 start = mBuf->start, end = mBuf->end;
    // The length counts from the chain header, so that removing header and headroom leaves just
    // the packet. With start 40 and end 140 it is 164, and taking off 64 leaves 100.
    fr->length = kBufHdr + static_cast<U32>(end);
    fr->dstDevice = remAddr != nullptr ? remAddr->u.ipv4TptAddr.address : 0;
    fr->srcDevice = (SGetTaskOpts() & kSgOptAnySource) != 0 || srcAddr == nullptr ? 0 : srcAddr->u.ipv4TptAddr.address;
    fr->ifNum = fr->srcDemux = fr->dstDemux = 0;
    memset(&fr->protSpec, 0, sizeof fr->protSpec);
    fr->protSpec.protType = RXTXD_PROT_TYPE_IP;
    fr->protSpec.prot.ip.protocol = 132;
    // the type of service only when the caller gave one; the rest keeps the IP stack's defaults
    if (hdrParm != nullptr && hdrParm->type == CM_TPTADDR_IPV4 && hdrParm->ipv4.tos.pres)
        fr->protSpec.prot.ip.tos = hdrParm->ipv4.tos.val;
    if (ssRt.io->removeHeader(fr, kBufHdr + static_cast<U32>(start)) != 0) {
        SPrint("rxtxd_remove_header failed");
        return RFAILED;
    }
    SgVsock &v = *a.vsock;
    // Counted before sockTx, so that a completion arriving during the call finds its frame
    // included. Congestion is reported once, on reaching 255, and congState holds back repeats
    // until txComplete clears it.
    v.curQLen++;
    if (v.curQLen == kSgCongOnset && v.congState == SG_CONG_OFF) {
        v.congState = SG_CONG_ON;
        SbVsockCongInd(1);
    }
    U32 st = ssRt.io->sockTx(v.handle, fr);
    if (st == 0)
        return ROK;
    // Only the count is undone; a congestion state set just above stays until completions bring
    // the count down.
    v.curQLen--;
    // the frame stays the caller's: its Buffer is put back as it was
    ssRt.io->addHeader(fr, kBufHdr + static_cast<U32>(start));
    char dev[16];
    cmInetNtoA(fr->dstDevice, dev);
    char text[128];
    // A full transmit queue always raises an alarm; other errors are printed only with the debug
    // bit set.
    if (st == SS_TX_FULL) {
        rko_snformat(text, sizeof text, "vsockTx: TX overrun occured [dstDevice=%s,dstDemux=0x%08X], vsQlen=%d \n", dev,
                     static_cast<unsigned>(fr->dstDemux), v.curQLen);
        ssRt.io->alarm(text, kSevMinor, kAlarmSock);
    } else if (debugTx()) {
        rko_snformat(text, sizeof text, "vsockTx: TX error occured: 0x%08X [dstDevice=%s,dstDemux=0x%08X]\n",
                     static_cast<unsigned>(st), dev, static_cast<unsigned>(fr->dstDemux));
        SPrint(text);
    }
    return RFAILED;
}

// There is nothing to close, as the one socket serves every connection and stays open.
S16 HiUiHitDiscReq(Pst *, SpId, U8, U32, Action, CmTptParam *) { return ROK; }

} // namespace sigtran
