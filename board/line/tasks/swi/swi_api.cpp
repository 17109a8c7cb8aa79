// Host channel 3: one request message per switch operation, answered in its own buffer. The
// operations are one table: each row's size rule (a fixed part and, for the array operations,
// the entry size with n = msgcount >= 1), its reply length for n and its handler. A reply that
// cannot fit the request's buffer is answered header-only with 204, before anything is done.
#include <string.h>

#include "rko/klog.h"
#include "swi.h"
#include "swi_task.h"
#include "swiwire.h"

namespace {

using namespace swiwire;

// A request copied out of the buffer the reply is built in.
struct Req {
    // The handlers read their parameters from this copy, because the reply is written over the
    // original message.
    UINT8 bytes[SWI_API_MAX];
    UINT32 length;
    UINT32 n;      // msgcount
    // Points into the caller's buffer, so it is valid only while swi_api_serve runs.
    UINT8 *out;    // the reply body (behind its header)
    // Starts at 0; only handlers whose reply carries a number of entries or bytes set it.
    UINT32 count;  // the reply's msgcount
};
Req g_req;  // "$swi" serves one request at a time

// Reads a record at an offset counted from the start of the message, header included. The result
// of Decode is not looked at, so use it only for offsets that the size rule in swi_api_serve has
// already covered.
template <class R> R at(const Req &q, UINT32 off)
{
    R r;
    Decode(q.bytes + off, q.length - off, &r);
    return r;
}
// Writes a record into the reply. Unlike in at, the offset counts from the body, behind the
// header, and the room must have been reserved by the operation's reply length in kOps.
template <class R> void put(Req &q, UINT32 off, const R &r) { Encode(r, q.out + off, R::kSize); }

SWI_TERMINUS term(const Terminus &t) { return {t.bus, t.stream, t.timeslot}; }
Terminus wire(const SWI_TERMINUS &t) { return {t.bus, t.stream, t.timeslot}; }

constexpr UINT32 H = Hdr::kSize;
// Holds for the array operations because each of their entries contains at least one Terminus. An
// operation with smaller entries could not use scratch arrays of this size.
constexpr UINT32 kMaxEntries = (SWI_API_MAX - Hdr::kSize) / Terminus::kSize;  // most in a message

// The array operations' scratch is static: "$swi" serves one request at a time, and a message
// holds at most kMaxEntries entries.

// Array entries.
UINT32 termini(Req &q, UINT32 off, UINT32 size, SWI_TERMINUS *t)
{
    // There is no bound on t here: the caller's array must have kMaxEntries elements, and q.n must
    // have passed the size rule.
    for (UINT32 i = 0; i < q.n; i++)
        t[i] = term(at<Terminus>(q, off + i * size));
    return 0;
}

UINT32 op_disable_switch(Req &) { return swiDisableSwitch(0); }
UINT32 op_enable_switch(Req &) { return swiEnableSwitch(0); }
UINT32 op_reset_switch(Req &) { return swiResetSwitch(0); }
UINT32 op_unsupported(Req &) { return SWI_ERR_UNSUPPORTED; }

UINT32 op_disable_output(Req &q)
{
    static SWI_TERMINUS t[kMaxEntries];
    termini(q, H, Terminus::kSize, t);
    return swiDisableOutput(0, t, q.n);
}

UINT32 op_output_state(Req &q)
{
    // The four arrays run in parallel: index i describes the i-th terminus asked for, and the
    // reply keeps that order.
    static SWI_TERMINUS t[kMaxEntries], in[kMaxEntries] = {};
    static UINT32 mode[kMaxEntries] = {};
    static UINT8 pattern[kMaxEntries] = {};
    termini(q, H, Terminus::kSize, t);
    UINT32 st = swiGetOutputState(0, t, mode, pattern, in, q.n);
    if (st != 0)
        return st;
    for (UINT32 i = 0; i < q.n; i++) {
        TermMode m;
        m.interm = wire(in[i]);
        m.mode = static_cast<uint8_t>(mode[i]);
        // The pattern byte means something only for an output in pattern mode; for other modes the
        // host gets 0.
        m.data = mode[i] == SWI_MODE_PATTERN ? pattern[i] : 0;
        put(q, i * TermMode::kSize, m);
    }
    q.count = q.n;
    return 0;
}

// Serves both connect messages, which have the same layout. The input and output pairs are split
// into two parallel arrays, as the switch calls take them.
UINT32 connections(Req &q, bool framed)
{
    static SWI_TERMINUS in[kMaxEntries], out[kMaxEntries];
    for (UINT32 i = 0; i < q.n; i++) {
        Connect c = at<Connect>(q, H + i * Connect::kSize);
        in[i] = term(c.input), out[i] = term(c.output);
    }
    return framed ? swiMakeFramedConnection(0, in, out, q.n) : swiMakeConnection(0, in, out, q.n);
}
UINT32 op_connect(Req &q) { return connections(q, false); }
UINT32 op_framed(Req &q) { return connections(q, true); }

UINT32 op_caps(Req &q)
{
    SWI_SWITCHCAPS_ARGS a;
    static SWI_LOCALDEV_DESC d[SWI_LOCAL_STREAMS];
    swiGetSwitchCaps(0, &a, d, SWI_LOCAL_STREAMS);
    SwitchCaps w;
    w.dvrrevision = a.dvrrevision, w.domain = a.domain, w.routing = a.routing,
    w.blocking = a.blocking, w.swstandard = a.swstandard, w.swstdrevision = a.swstdrevision,
    w.hwstandard = a.hwstandard, w.hwstdrevision = a.hwstdrevision,
    w.numlocalstreams = a.numlocalstreams;
    put(q, 0, w);
    // The descriptors follow the fixed capabilities record. numlocalstreams must not exceed
    // SWI_LOCAL_STREAMS, since both d and the reply body are sized for that many.
    for (UINT32 i = 0; i < a.numlocalstreams; i++)
        put(q, SwitchCaps::kSize + i * LocalDevDesc::kSize, LocalDevDesc{d[i].timeslots, d[i].deviceid});
    q.count = a.numlocalstreams;
    return 0;
}

UINT32 op_sample(Req &q)
{
    static SWI_TERMINUS t[kMaxEntries];
    termini(q, H, Terminus::kSize, t);
    static UINT8 data[kMaxEntries] = {};
    UINT32 st = swiSampleInput(0, t, data, q.n);
    if (st != 0)
        return st;
    // The samples are single octets, so they go out without encoding, one for each terminus,
    // matching the reply length of 1 per entry.
    memcpy(q.out, data, q.n);
    q.count = q.n;
    return 0;
}

UINT32 op_pattern(Req &q)
{
    static SWI_TERMINUS t[kMaxEntries];
    static UINT8 data[kMaxEntries];
    for (UINT32 i = 0; i < q.n; i++) {
        TermData d = at<TermData>(q, H + i * TermData::kSize);
        t[i] = term(d.terminus), data[i] = d.data;
    }
    return swiSendPattern(0, data, t, q.n);
}

UINT32 op_netref(Req &q)
{
    NetrefClock w = at<NetrefClock>(q, H);
    SWI_NETREF_CLOCK_ARGS a = {w.size, w.network, w.netrefclockmode, w.netrefclockspeed};
    return swiConfigNetrefClock(0, &a);
}

UINT32 op_get_clock(Req &q)
{
    SWI_QUERY_CLOCK_ARGS a = {};
    a.size = sizeof a;
    UINT32 st = swiGetBoardClock(0, 5, &a, sizeof a);
    if (st != 0)
        return st;
    QueryClock w;
    w.size = a.size, w.clocktype = a.clocktype, w.clocksource = a.clocksource,
    w.network = a.network, w.clockmode = a.clockmode, w.autofallback = a.autofallback,
    w.fallbackoccurred = a.fallbackoccurred, w.clockstatus_a = a.clockstatus_a,
    w.clockstatus_b = a.clockstatus_b, w.clockstatus_netref1 = a.clockstatus_netref1,
    w.clockstatus_netref2 = a.clockstatus_netref2;
    put(q, 0, w);
    return 0;
}

UINT32 op_config_clock(Req &q)
{
    ClockArgs w = at<ClockArgs>(q, H);
    SWI_CLOCK_ARGS a = {w.size, w.clocktype, w.clocksource, w.network, w.clockmode,
                        w.autofallback, w.netrefclockspeed, w.fallbackclocksource,
                        w.fallbacknetwork};
    return swiConfigBoardClock(0, &a);
}

UINT32 op_stream_speed(Req &q)
{
    StreamSpeed w = at<StreamSpeed>(q, H);
    // At most 32 streams are passed on: a msgcount of 40 configures the first 32.
    return swiConfigStreamSpeed(0, w.speed, w.stream, q.n < 32 ? q.n : 32);
}

UINT32 op_local_stream(Req &q)
{
    LocalStream w = at<LocalStream>(q, H);
    SWI_LOCALSTREAM_ARGS a = {w.localstream, w.deviceid, w.parameterid};
    // The parameter data starts right behind the LocalStream record, and msgcount is its length in
    // bytes, as the entry size of 1 in kOps makes the size rule check.
    return swiConfigLocalStream(0, &a, q.bytes + H + LocalStream::kSize, q.n);
}

UINT32 op_stream_info(Req &q)
{
    LocalStream w = at<LocalStream>(q, H);
    SWI_LOCALSTREAM_ARGS a = {w.localstream, w.deviceid, w.parameterid};
    // The reply repeats the request's stream record and puts the data behind it.
    put(q, 0, w);
    q.count = 1536;
    // The data is written straight into the reply buffer. This relies on kOps reserving
    // LocalStream::kSize + 1536 for this message, so the two numbers must change together.
    return swiGetLocalStreamInfo(0, &a, q.out + LocalStream::kSize, 1536);
}

UINT32 op_local_timeslot(Req &q)
{
    LocalTimeslot w = at<LocalTimeslot>(q, H);
    SWI_LOCALTIMESLOT_ARGS a = {w.localstream, w.localtimeslot, w.deviceid, w.parameterid};
    // the parameter's record is decoded by its handler: a port definition is big-endian words
    UINT8 *data = q.bytes + H + LocalTimeslot::kSize;
    if (a.deviceid == SWI_DEV_COMM) {
        PortConfig pc;
        // Here msgcount is the length of the port record: one too short to decode is refused
        // before the switch layer is called.
        if (!Decode(data, q.n, &pc))
            return SWI_ERR_SIZE;
        SWIX_LOCAL_TIMESLOT_CONFIG c = {pc.port_num, pc.speed, term(pc.outterm)};
        return swiConfigLocalTimeslot(0, &a, &c, sizeof c);
    }
    return swiConfigLocalTimeslot(0, &a, data, q.n);
}

UINT32 op_board_info(Req &q)
{
    SWI_BOARDINFO_ARGS a;
    UINT32 st = swiGetBoardInfo(0, &a, sizeof a);
    if (st != 0)
        return st;
    BoardInfo w;
    w.size = a.size;
    // Each copy takes the length of the wire field, so the field in SWI_BOARDINFO_ARGS must be at
    // least that long.
    memcpy(w.description, a.description, sizeof w.description);
    memcpy(w.revision, a.revision, sizeof w.revision);
    memcpy(w.date, a.date, sizeof w.date);
    memcpy(w.vendor, a.vendor, sizeof w.vendor);
    memcpy(w.serialnumber, a.serialnumber, sizeof w.serialnumber);
    w.boardid = a.boardid, w.base_port_address = a.base_port_address;
    put(q, 0, w);
    return 0;
}

UINT32 op_last_error(Req &q)
{
    UINT32 code = 0;
    swiGetLastError(0, &code);
    put(q, 0, Word{code});
    return 0;
}

UINT32 op_status(Req &q)
{
    SWIX_QUERY_SWITCH_ARGS a = {};
    UINT32 st = swiXGetStatus(0, &a, sizeof a);
    if (st != 0)
        return st;
    put(q, 0, SwitchStatus{a.state, a.clocksource, a.network, a.sec8ksource});
    return 0;
}

// A row drives swi_api_serve: it checks fixed and entry against the request, reserves reply bytes,
// then calls run. A nonzero result from run is a switch layer code, which is mapped before the
// host sees it.
struct Op {
    UINT32 msgfunc;
    UINT32 fixed;   // bytes behind the header the request needs
    UINT32 entry;   // > 0: an array of n >= 1 entries of this size follows the fixed part
    // A handler must not write more than this, since it is the only length checked against the
    // buffer and cleared beforehand.
    UINT32 reply;   // the reply's body length (per entry for the array replies 4 and 9)
    UINT32 (*run)(Req &);
};

// Unsupported operations keep their size rule too, so a short request for one is answered with the
// missing parameter code and only a complete one with the unsupported code.
const Op kOps[] = {
    {1, 0, 0, 0, op_disable_switch},
    {2, 0, 0, 0, op_enable_switch},
    {3, 0, Terminus::kSize, 0, op_disable_output},
    {4, 0, Terminus::kSize, TermMode::kSize, op_output_state},
    {5, 0, Connect::kSize, 0, op_connect},
    {6, 0, Connect::kSize, 0, op_framed},
    {7, 0, 0, SwitchCaps::kSize + SWI_LOCAL_STREAMS * LocalDevDesc::kSize, op_caps},
    {8, 0, 0, 0, op_reset_switch},
    {9, 0, Terminus::kSize, 1, op_sample},
    {10, 0, TermData::kSize, 0, op_pattern},
    {11, NetrefClock::kSize, 0, 0, op_netref},
    {12, 0, 0, QueryClock::kSize, op_get_clock},
    {13, ClockSource::kSize, 0, 0, op_unsupported},
    {14, ClockArgs::kSize, 0, 0, op_config_clock},
    {15, ClockSource::kSize, 0, 0, op_unsupported},
    {16, ClockSource::kSize, 0, 0, op_unsupported},
    {17, StreamSpeed::kSize - 4, 4, 0, op_stream_speed},   // 152 + 4n: the words are the streams
    {18, Word::kSize, 0, 0, op_unsupported},
    {19, LocalStream::kSize, 1, 0, op_local_stream},
    {20, LocalStream::kSize, 0, LocalStream::kSize + 1536, op_stream_info},
    {21, LocalTimeslot::kSize, 1, 0, op_local_timeslot},
    {22, 0, 0, 0, op_unsupported},
    {23, 0, 0, BoardInfo::kSize, op_board_info},
    {24, 0, 0, 0, op_unsupported},
    {25, 0, 0, Word::kSize, op_last_error},
    {26, Word::kSize, 0, 0, op_unsupported},
    {128, 0, 0, SwitchStatus::kSize, op_status},
};

// Gives null for a number without a row, which the caller answers as an invalid command.
const Op *find(UINT32 msgfunc)
{
    for (const Op &op : kOps)
        if (op.msgfunc == msgfunc)
            return &op;
    return nullptr;
}

// Writes only the header and returns the total length; the body must already be in place. With
// body 0, whatever a failed handler left behind the header is outside the reply. The function and
// key are repeated from the request, so the host can match the two.
UINT32 reply(UINT8 *buf, const Hdr &req, UINT32 body, UINT32 count, UINT32 code)
{
    Hdr h;
    h.msgfunc = req.msgfunc, h.msgtype = kMsgReply, h.msgkey = req.msgkey, h.msgcount = count;
    h.rspcode = static_cast<UINT32>(static_cast<INT32>(code));
    Encode(h, buf, H);
    return H + body;
}

} // namespace

// Returns the length of the reply built in buf, or 0 when nothing is to be sent. length is what
// the request fills, size is what the buffer can hold. The checks run from header to body, and the
// handler is called only after all of them have passed.
extern "C" UINT32 swi_api_serve(UINT8 *buf, UINT32 length, UINT32 size)
{
    Hdr h;
    // The limit on length also protects the later copy into g_req.bytes, which holds SWI_API_MAX
    // bytes.
    if (length > SWI_API_MAX || !Decode(buf, length, &h)) {
        rko_log("$swi: swi_api_rxnotif", "request of %u bytes refused", length);
        return 0;
    }
    if (h.msgtype != kMsgRequest) {
        rko_log("$swi: swi_api_rxnotif", "invalid message type [0x%08X] received", h.msgtype);
        return 0;
    }
    // Even an error answer needs a whole header, so this must come before the first call of reply.
    if (size < H) {
        rko_log("$swi: swi_api_req2rsp", "received RXTXD of %u bytes too small for %u byte response",
                size, H);
        return 0;
    }
    const Op *op = find(h.msgfunc);
    if (op == nullptr)
        return reply(buf, h, 0, 0, MVIP_ERR_INVALID_COMMAND);
    UINT32 n = h.msgcount;
    // The limit on n comes before the product so that it cannot wrap in 32 bits: with an entry
    // size of 4, an n of 0x40000000 would give 0 and pass the length test.
    bool sized = op->entry == 0 ? length >= H + op->fixed
                                : n >= 1 && n <= SWI_API_MAX && length >= H + op->fixed + op->entry * n;
    if (!sized)
        return reply(buf, h, 0, 0, MVIP_MISSING_PARAMETER);
    // Messages 4 and 9 answer per entry, so the body grows with n: 10 samples need 10 bytes. The
    // other rows have a fixed body.
    UINT32 body = op->msgfunc == 4 || op->msgfunc == 9 ? op->reply * n : op->reply;
    if (H + body > size) {
        rko_log("$swi: swi_api_req2rsp", "received RXTXD of %u bytes too small for %u byte response",
                size, H + body);
        return reply(buf, h, 0, 0, MVIP_ERR_NO_RESOURCES);
    }
    // The copy has to come before the clearing below, as the reply body lies over the request's
    // parameters.
    memcpy(g_req.bytes, buf, length);
    g_req.length = length, g_req.n = n, g_req.out = buf + H, g_req.count = 0;
    // Parts of the body that a handler leaves out, such as unused stream descriptors, go out as
    // zeros.
    memset(buf + H, 0, body);
    UINT32 st = op->run(g_req);
    // a failed operation answers header-only (its mapped code)
    if (st != 0)
        return reply(buf, h, 0, 0, static_cast<UINT32>(swi_mvip95_ccode(st)));
    return reply(buf, h, body, g_req.count, 0);
}
