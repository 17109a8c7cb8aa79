// Host channel 10: the trunk (carrier) requests, each of one exact length, translated into
// local-stream and local-time-slot parameters of the switch layer (carrier n is local stream
// 4 (n - 1)); and the carriers' notification registrations with the forwarding rules of host
// channel 11: a status or alarm goes out only when it changed, interval reports always.
#include <string.h>

#include "rko/klog.h"
#include "rko/t1e1.h"
#include "rko/t1e1_swi.h"
#include "swi.h"
#include "swi_task.h"
#include "swiwire.h"

namespace {

using namespace swiwire;

SWI_T1E1_REG g_reg[SWI_CARRIERS + 1];   // [carrier], row 0 unused

// Handlers here write only the body behind the header; `swi_t1e1_serve` puts the header in after
// they return.
struct Ctx {
    const UINT8 *req;   // the request (its header first)
    UINT8 *rsp;         // the reply (header first), cleared to its length
    UINT32 stream;      // the carrier's local stream
    UINT32 source;      // the requester's channel
};

UINT32 config_carrier(Ctx &c)
{
    ConfigCarrierReq r;
    Decode(c.req, ConfigCarrierReq::kSize, &r);
    // The frame mode is decoded only to choose the device: 3 to 6 mean E1, any other value T1. The
    // switch layer gets the 8 bytes behind the header as they came.
    UINT32 device = r.frameMode >= 3 && r.frameMode <= 6 ? SWI_DEV_E1 : SWI_DEV_T1;
    SWI_LOCALSTREAM_ARGS a = {c.stream, device, SWI_PARM_FRAMER_CFG};
    return swiConfigLocalStream(0, &a, c.req + T1E1Req::kSize, 8);
}

UINT32 query(Ctx &c, UINT32 parameter, UINT32 bytes)
{
    // Bit 0 of the first argument byte adds the clear flag to the parameter. The request must
    // therefore carry arguments, which the exact lengths in `kOps` ensure for both callers.
    bool clear = c.req[T1E1Req::kSize] & 1u;
    SWI_LOCALSTREAM_ARGS a = {c.stream, SWI_DEV_TRUNK, parameter | (clear ? SWI_PARM_CLEAR : 0)};
    return swiGetLocalStreamInfo(0, &a, c.rsp + T1E1Resp::kSize, bytes);
}
UINT32 carrier_status(Ctx &c) { return query(c, SWI_PARM_STATUS, CarrierStatus::kSize); }
UINT32 perf_report(Ctx &c) { return query(c, SWI_PARM_PERF, PerfReport::kSize); }
// Does not go through `query`: this request is a bare header, so there is no argument byte to take
// a clear flag from.
UINT32 channel_status(Ctx &c)
{
    SWI_LOCALSTREAM_ARGS a = {c.stream, SWI_DEV_TRUNK, SWI_PARM_CH_STATUS};
    return swiGetLocalStreamInfo(0, &a, c.rsp + T1E1Resp::kSize, ChannelStatus10::kSize);
}

// The first argument byte names the time slot, and it is also passed on as part of the 4-byte
// value.
UINT32 timeslot(Ctx &c, UINT32 parameter)
{
    UINT8 args[4];
    memcpy(args, c.req + T1E1Req::kSize, 4);
    SWI_LOCALTIMESLOT_ARGS a = {c.stream, args[0], SWI_DEV_TRUNK, parameter};
    return swiConfigLocalTimeslot(0, &a, args, 4);
}
UINT32 cond_channel(Ctx &c) { return timeslot(c, SWI_PARM_CH_COND); }
UINT32 config_channel(Ctx &c) { return timeslot(c, SWI_PARM_CH_CFG); }

UINT32 ctrl_carrier(Ctx &c)
{
    SWI_LOCALSTREAM_ARGS a = {c.stream, SWI_DEV_TRUNK, SWI_PARM_CONTROL};
    return swiConfigLocalStream(0, &a, c.req + T1E1Req::kSize, 4);
}

UINT32 supervise(Ctx &c)
{
    T1E1Req h;
    Decode(c.req, T1E1Req::kSize, &h);
    // Registering comes first, so a notification that follows the framer call is judged by the new
    // mask and, with the last states forgotten, counts as a change.
    swi_t1e1_register(h.carrier, c.req[T1E1Req::kSize], c.source);
    framer_force_notif(h.carrier);
    return 0;
}

struct Op {
    UINT16 code;
    UINT32 length;   // exact
    UINT32 reply;
    UINT32 (*run)(Ctx &);
};

const Op kOps[] = {
    {48, ConfigCarrierReq::kSize, T1E1Resp::kSize, config_carrier},
    {51, T1E1Args::kSize, T1E1Resp::kSize + CarrierStatus::kSize, carrier_status},
    {52, T1E1Args::kSize, T1E1Resp::kSize, cond_channel},
    {55, T1E1Args::kSize, T1E1Resp::kSize, supervise},
    {66, T1E1Args::kSize, T1E1Resp::kSize, ctrl_carrier},
    {67, T1E1Args::kSize, T1E1Resp::kSize, config_channel},
    {68, T1E1Req::kSize, T1E1Resp::kSize + ChannelStatus10::kSize, channel_status},
    {70, T1E1Args::kSize, T1E1Resp::kSize + PerfReport::kSize, perf_report},
};

// The console set "t1e1" changes trunks through the same local-stream entry as channel 10.
UINT32 console_local_stream(UINT32 stream, UINT32 device_type, UINT32 parameter,
                            const void *value, UINT32 size)
{
    SWI_LOCALSTREAM_ARGS a = {stream, device_type, parameter};
    return swiConfigLocalStream(0, &a, value, size);
}

// Has static lifetime because its address is handed over in `swi_t1e1_console_install`.
const T1E1_SWI_OPS kConsoleOps = {console_local_stream};

} // namespace

extern "C" void swi_t1e1_console_install(void) { t1e1_swi_install(&kConsoleOps); }

// A carrier outside 1..16 is ignored without a word to the caller. A mask of 5 lets status and
// 15-minute reports through; a mask of 0 registers the carrier but forwards nothing.
extern "C" void swi_t1e1_register(UINT32 carrier, UINT8 mask, UINT32 channel)
{
    if (carrier < 1 || carrier > SWI_CARRIERS)
        return;
    g_reg[carrier] = {1, mask, channel, SWI_T1E1_NONE, SWI_T1E1_NONE};
}

// Points into the live table, so later changes show through it. A carrier that never registered
// gives a row with `registered` 0, not null.
extern "C" const SWI_T1E1_REG *swi_t1e1_registration(UINT32 carrier)
{
    return carrier >= 1 && carrier <= SWI_CARRIERS ? &g_reg[carrier] : nullptr;
}

extern "C" void swi_t1e1_reset(void) { memset(g_reg, 0, sizeof g_reg); }

// Checks run in a fixed order: code, length, carrier, then room for the reply. The first three
// leave a header-only answer with their own code; lack of room overrides that code, or gives no
// answer if even the header does not fit.
extern "C" UINT32 swi_t1e1_serve(UINT8 *buf, UINT32 length, UINT32 size, UINT32 source)
{
    T1E1Req h;
    if (length > SWI_API_MAX || !Decode(buf, length, &h)) {
        rko_log("$swi: swi_t1e1_rxnotif", "request of %u bytes refused", length);
        return 0;
    }
    const Op *op = nullptr;
    for (const Op &o : kOps)
        if (o.code == h.rqstCode)
            op = &o;
    constexpr INT32 kRun = -1;
    INT32 status = kRun;
    UINT32 replyLength = T1E1Resp::kSize;
    if (op == nullptr)
        status = MVIP_ERR_INVALID_COMMAND;
    else if (length != op->length)
        status = MVIP_UNSUPPORTED_MODE;
    else if (h.carrier < 1 || h.carrier > SWI_CARRIERS)
        status = MVIP_CARRIER_RANGE;
    else
        replyLength = op->reply;
    if (size < replyLength) {
        rko_log("$swi: swi_t1e1_req2rsp",
                "received RXTXD of %u bytes too small for %u byte response", size, replyLength);
        if (size < T1E1Resp::kSize)
            return 0;
        // With the status no longer `kRun` the handler is skipped, so neither the trunk nor a
        // registration changes.
        replyLength = T1E1Resp::kSize;
        status = MVIP_ERR_NO_RESOURCES;
    }
    static UINT8 saved[SWI_API_MAX];
    // The copy must come before the clearing, as request and reply share the buffer.
    memcpy(saved, buf, length);
    memset(buf, 0, replyLength);
    T1E1Resp r;
    r.rqstCode = h.rqstCode, r.carrier = h.carrier, r.tag = h.tag;
    if (status == kRun) {
        // The range check above keeps the subtraction from wrapping: carrier 1 is stream 0,
        // carrier 5 stream 16, carrier 16 stream 60.
        Ctx c{saved, buf, 4u * (h.carrier - 1u), source};
        // the reply keeps its full length when its query fails
        status = swi_mvip95_ccode(op->run(c));
    }
    r.status = static_cast<INT16>(status);
    Encode(r, buf, T1E1Resp::kSize);
    return replyLength;
}

// Decides without recording: the last states change only in `swi_t1e1_sent`. `*out` is written
// only for a status or alarm that is to go, so the caller sets it beforehand.
extern "C" UINT32 swi_t1e1_forward(UINT8 *msg, UINT32 length, UINT32 *out)
{
    NotifHdr h;
    if (!Decode(msg, length, &h))
        return 0;
    UINT32 size = NotifSize(h.statusCode);
    if (size == 0) {
        rko_log("swi_t1e1_framer_notif", "unknown status code [0x%08X]", h.statusCode);
        return 0;
    }
    if (h.carrier < 1 || h.carrier > SWI_CARRIERS) {
        static const char *const kTag[] = {"swi_t1e1_notif_status", "swi_t1e1_notif_alarm",
                                           "", "swi_t1e1_notif_15min", "swi_t1e1_notif_24hr"};
        // The tag table, like `kBit` below, is indexed by the distance from `kNotifStatus`. A code
        // newly accepted by `NotifSize` needs an entry in both.
        rko_log(kTag[h.statusCode - kNotifStatus], "carrier number (%u) out of range", h.carrier);
        return 0;
    }
    if (length < size)
        return 0;
    SWI_T1E1_REG &g = g_reg[h.carrier];
    // An alarm, at distance 1, needs mask bit value 2; a 24-hour report, at distance 4, needs 8.
    // The 0 in the middle matches no mask.
    static const UINT8 kBit[] = {1, 2, 0, 4, 8};
    if (!g.registered || !(g.mask & kBit[h.statusCode - kNotifStatus]))
        return 0;
    if (h.statusCode == kNotifStatus || h.statusCode == kNotifAlarm) {
        NotifStat s;
        Decode(msg, length, &s);
        UINT32 now = h.statusCode == kNotifStatus ? s.syncState : s.alarmState;
        UINT32 &last = h.statusCode == kNotifStatus ? g.lastStatus : g.lastAlarm;
        // If the last status sent was 1, another 1 stays here and a 3 goes out. After a
        // registration the last value is 0x100, beyond a byte's range, so the first state passes.
        if (now == last)
            return 0;
        if (h.statusCode == kNotifAlarm) {
            // Written into the caller's message itself. The marker 0x100 does not fit a byte, so a
            // first alarm carries 0xFF as its previous state.
            s.lastAlmState = static_cast<UINT8>(last == SWI_T1E1_NONE ? 0xFF : last);
            Encode(s, msg, NotifStat::kSize);
        }
        // taken only once the copy has gone out (swi_t1e1_sent), so a dropped one goes again
        *out = now;
    }
    // The size belonging to the code, not `length`: extra bytes at the end of a longer message are
    // not sent.
    return size;
}

// Call it only after the message has left. If status 3 is dropped while the last one is 1, the 1
// stays, and the next 3 still counts as a change. Interval reports record nothing.
extern "C" void swi_t1e1_sent(const UINT8 *msg)
{
    NotifHdr h;
    if (!Decode(msg, NotifHdr::kSize, &h) || h.carrier < 1 || h.carrier > SWI_CARRIERS)
        return;
    NotifStat s;
    Decode(msg, NotifStat::kSize, &s);
    if (h.statusCode == kNotifStatus)
        g_reg[h.carrier].lastStatus = s.syncState;
    else if (h.statusCode == kNotifAlarm)
        g_reg[h.carrier].lastAlarm = s.alarmState;
}
