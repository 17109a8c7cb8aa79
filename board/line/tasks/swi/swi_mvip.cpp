// Host channel 9: byte-wide switching. Each request type has one exact length (some are not
// checked) and one reply length; the reply is cleared and built in the request's own buffer.
// Byte-wide end points: streams 0..31 the H.100 bus, bit 7 a raw local end point, others up
// to 96 local streams; replies name a local stream s <= 124 as 80 + s / 4.
#include <string.h>

#include "rko/klog.h"
#include "swi.h"
#include "swi_task.h"
#include "swiwire.h"

namespace {

using namespace swiwire;

// In an `Op` row this switches off the length comparison in `swi_mvip_serve`; such a request still
// has to decode as an `MvipReq`.
constexpr UINT32 kUnchecked = 0;

// The raw test comes first, so a stream with bit 7 set never meets the limit of 96 or the slot
// check. Stream 31 gives bus 0, stream 32 gives bus 1, and both keep their number. On an error
// `*t` is left unset, so callers must test the result before using it.
UINT32 to_term(UINT8 stream, UINT8 slot, SWI_TERMINUS *t)
{
    if (stream & SWI_RAW_STREAM) {
        *t = {1, stream, slot};   // passed on as it is: the TSI checks its range
        return 0;
    }
    if (stream > 96)
        return SWI_ERR_STREAM;
    bool h100 = stream < SWI_H100_STREAMS;
    if (slot & 0x80u) {
        rko_log("swi_bwc_to_term", h100 ? "(%u>%u)H100" : "(%u>%u)LOCAL", slot, 127u);
        return SWI_ERR_TIMESLOT;
    }
    *t = {h100 ? 0u : 1u, stream, slot};
    return 0;
}

// The division folds four local streams into one name: 4 to 7 all become 81, and 124 becomes 111.
// Bus streams and local ones above 124, raw end points included, keep their low byte.
UINT8 from_term(const SWI_TERMINUS &t)
{
    if (t.bus == 1 && t.stream <= 124)
        return static_cast<UINT8>(80 + t.stream / 4);
    return static_cast<UINT8>(t.stream);
}

// The H.100 partner of an end point's stream; a local stream is its own.
SWI_TERMINUS partner(const SWI_TERMINUS &t)
{
    // Flipping bit 0 pairs stream 6 with 7 and 7 with 6; the time slot stays the same.
    return {t.bus, t.bus == 0 ? t.stream ^ 1u : t.stream, t.timeslot};
}

// `req` points at the saved copy, because `rsp` is the request's own buffer and is already cleared
// when a handler runs.
struct Ctx {
    const UINT8 *req;
    UINT32 length;
    UINT8 *rsp;   // the reply (header first)
};

// The result of `Decode` is dropped, so use this only from operations whose row in `kOps` demands
// the exact size of `R`.
template <class R> R req(const Ctx &c)
{
    R r;
    Decode(c.req, c.length, &r);
    return r;
}

INT16 ctrl_switch(Ctx &c)
{
    CtrlSwitchReq r = req<CtrlSwitchReq>(c);
    if (r.command > 2)
        return 218;   // INVALID_PARAMETER
    UINT32 st = r.command == 0   ? swiResetSwitch(0)
                : r.command == 1 ? swiDisableSwitch(0)
                                 : swiEnableSwitch(0);
    return swi_mvip95_ccode(st);
}

INT16 switch_caps(Ctx &c)
{
    SWI_SWITCHCAPS_ARGS a;
    // Static, so the table takes no stack; a second call running at the same time would overwrite
    // it.
    static SWI_LOCALDEV_DESC d[SWI_LOCAL_STREAMS];
    swiGetSwitchCaps(0, &a, d, SWI_LOCAL_STREAMS);
    QuerySwitchCapsResp r;
    // Picks up the header that `swi_mvip_serve` has already written, so that encoding the whole
    // reply below keeps its request code and tag.
    Decode(c.rsp, MvipResp::kSize, &r.resp);
    r.domain = static_cast<UINT16>(a.domain), r.routing = static_cast<UINT16>(a.routing);
    r.blocking = static_cast<UINT16>(a.blocking);
    // At most two networks are reported: with 3 local streams the reply says 2 and gives the time
    // slots of the first two.
    r.networks = static_cast<UINT16>(a.numlocalstreams < 2 ? a.numlocalstreams : 2);
    for (UINT32 i = 0; i < r.networks; i++) r.channels[i] = static_cast<UINT16>(d[i].timeslots);
    Encode(r, c.rsp, QuerySwitchCapsResp::kSize);
    return 0;
}

// Both end points are converted before the mode is looked at, so a bad source is refused even for
// a pattern, which does not use it.
INT16 chan_connect(Ctx &c)
{
    ChanConnReq r = req<ChanConnReq>(c);
    SWI_TERMINUS in, out;
    UINT32 st = to_term(r.srcStream, r.srcTimeslot, &in);
    if (st == 0)
        st = to_term(r.stream, r.timeslot, &out);
    if (st != 0)
        return swi_mvip95_ccode(st);
    switch (r.chanMode) {
    case 1:
        return swi_mvip95_ccode(swiSendPattern(0, &r.message, &out, 1));
    case 0: {
        SWI_TERMINUS outs[2] = {out, partner(in)};
        return swi_mvip95_ccode(swiDisableOutput(0, outs, r.duplex == 1 ? 2 : 1));
    }
    case 2: {
        // For duplex the second pair runs backwards between the partners. With source H.100 stream
        // 4 slot 10 and output local stream 32 slot 3, the second connection goes from local 32
        // slot 3 to H.100 stream 5 slot 10. Mode 0 disables these same two outputs.
        SWI_TERMINUS ins[2] = {in, partner(out)}, outs[2] = {out, partner(in)};
        return swi_mvip95_ccode(swiMakeConnection(0, ins, outs, r.duplex == 1 ? 2 : 1));
    }
    default:
        return 218;
    }
}

INT16 chan_status(Ctx &c)
{
    ChannelStatusReq r = req<ChannelStatusReq>(c);
    SWI_TERMINUS out, in = {};
    UINT32 st = to_term(r.stream, r.timeslot, &out);
    UINT32 mode = 0;
    UINT8 pattern = 0;
    if (st == 0)
        st = swiGetOutputState(0, &out, &mode, &pattern, &in, 1);
    if (st != 0)
        return swi_mvip95_ccode(st);
    ChannelStatusResp s;
    Decode(c.rsp, MvipResp::kSize, &s.resp);
    UINT8 sample = 0;
    if (mode == SWI_MODE_PATTERN) {
        s.chanMode = 1, s.pattern = s.inputSample = pattern;
    } else if (mode == SWI_MODE_DISABLED) {
        // A disabled output has no source, so the end point itself is sampled; a connected one,
        // below, is sampled at its source.
        st = swiSampleInput(0, &out, &sample, 1);
        s.chanMode = 0, s.pattern = s.inputSample = sample;
    } else if (mode <= SWI_MODE_FRAMED) {
        st = swiSampleInput(0, &in, &sample, 1);
        s.chanMode = 2, s.srcStream = from_term(in), s.srcTimeslot = static_cast<UINT8>(in.timeslot);
        s.pattern = s.inputSample = sample;
    } else {
        return MVIP_UNSUPPORTED_MODE;
    }
    // Encoded even when the sampling failed: the requester then gets the mode and source together
    // with the error code.
    Encode(s, c.rsp, ChannelStatusResp::kSize);
    return swi_mvip95_ccode(st);
}

INT16 config_clock(Ctx &c)
{
    ConfigClockReq r = req<ConfigClockReq>(c);
    static const UINT32 kSource[] = {8, 2, 1, 4};
    // This check also guards the index into `kSource`. Mode 3 selects source 4 and is the only one
    // that passes on the request's network; the others send 0.
    if (r.clockMode > 3)
        return 218;
    SWI_CLOCK_ARGS a = {36, 5, kSource[r.clockMode], r.clockMode == 3 ? r.network : 0u,
                        r.clockMode == 0 ? 0u : 1u, 0, 3, 0, 0};
    return swi_mvip95_ccode(swiConfigBoardClock(0, &a));
}

// A clock or NETREF source as the byte-wide clock mode; false for a source it cannot name.
bool clock_mode(UINT32 source, bool netref, UINT8 *mode)
{
    // Several sources share mode 0, and source 10 has a name only as a clock, not as NETREF. On
    // false `*mode` is not written.
    switch (source) {
    case 0: case 3: case 8: *mode = 0; return true;
    case 10: if (netref) return false; *mode = 1; return true;
    case 1: *mode = 2; return true;
    case 4: *mode = 3; return true;
    default: return false;
    }
}

INT16 switch_status(Ctx &c)
{
    SWIX_QUERY_SWITCH_ARGS a = {};
    UINT32 st = swiXGetStatus(0, &a, sizeof a);
    if (st != 0)
        return swi_mvip95_ccode(st);
    SwitchStatusResp s;
    Decode(c.rsp, MvipResp::kSize, &s.resp);
    s.swStatus = a.state == 2 ? 1 : 2;
    // The clock is tried first, and if it has no name the NETREF source is not tried. The reply
    // still goes out with what was filled in so far, under code 213 and without the network.
    if (!clock_mode(a.clocksource, false, &s.clockMode) ||
        !clock_mode(a.sec8ksource, true, &s.sec8kMode)) {
        Encode(s, c.rsp, SwitchStatusResp::kSize);
        return 213;
    }
    if (a.clocksource == 4)
        s.network = static_cast<UINT8>(a.network);
    Encode(s, c.rsp, SwitchStatusResp::kSize);
    return 0;
}

struct Op {
    UINT16 code;
    UINT32 length;   // the request's exact length, or kUnchecked
    UINT32 reply;
    INT16 (*run)(Ctx &);
};

const Op kOps[] = {
    {0, CtrlSwitchReq::kSize, MvipResp::kSize, ctrl_switch},
    {1, kUnchecked, QuerySwitchCapsResp::kSize, switch_caps},
    {16, ChanConnReq::kSize, MvipResp::kSize, chan_connect},
    {17, ChannelStatusReq::kSize, ChannelStatusResp::kSize, chan_status},
    {32, ConfigClockReq::kSize, MvipResp::kSize, config_clock},
    {128, kUnchecked, SwitchStatusResp::kSize, switch_status},
};

} // namespace

// Needs `length` to be no more than `size`, which `swi_rxtxd_reply` checks. An error found before
// the handler runs gives a header-only reply; one returned by the handler keeps the full reply
// length.
extern "C" UINT32 swi_mvip_serve(UINT8 *buf, UINT32 length, UINT32 size)
{
    MvipReq h;
    // The upper limit protects `saved`, which holds exactly `SWI_API_MAX` bytes.
    if (length > SWI_API_MAX || !Decode(buf, length, &h)) {
        rko_log("$swi: swi_mvip_rxnotif", "request of %u bytes refused", length);
        return 0;
    }
    const Op *op = nullptr;
    for (const Op &o : kOps)
        if (o.code == h.rqstCode)
            op = &o;
    // Marks a request that has passed every check; it is negative so that it differs from the
    // result codes set here.
    constexpr INT16 kRun = -1;
    UINT32 replyLength = MvipResp::kSize;
    INT16 status = kRun;
    if (op == nullptr) {
        status = MVIP_ERR_INVALID_COMMAND;
    } else if (op->length != kUnchecked && op->length != length) {
        status = MVIP_UNSUPPORTED_MODE;
    } else {
        replyLength = op->reply;
    }
    if (size < replyLength) {
        // answered header-only, never dropped without an answer
        rko_log("$swi: swi_mvip_req2rsp",
                "received RXTXD of %u bytes too small for %u byte response", size, replyLength);
        if (size < MvipResp::kSize)
            return 0;
        replyLength = MvipResp::kSize;
        // Replacing `kRun` also keeps the handler from running, so a request whose reply does not
        // fit changes nothing in the switch.
        status = MVIP_ERR_NO_RESOURCES;
    }
    static UINT8 saved[SWI_API_MAX];
    memcpy(saved, buf, length);
    // Only after the copy, since this wipes the request. Fields a handler leaves alone therefore
    // go out as zero.
    memset(buf, 0, replyLength);
    MvipResp r;
    r.rqstCode = h.rqstCode, r.tag = h.tag;
    Encode(r, buf, MvipResp::kSize);
    if (status == kRun) {
        Ctx c{saved, length, buf};
        status = op->run(c);
    }
    // The header is read back because a handler may have encoded the whole reply over it; only the
    // status is then replaced.
    Decode(buf, MvipResp::kSize, &r);
    r.status = status;
    Encode(r, buf, MvipResp::kSize);
    return replyLength;
}
