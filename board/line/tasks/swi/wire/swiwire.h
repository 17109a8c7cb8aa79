// The wire records of the switch APIs on host channels 3 (switch requests), 9 (byte-wide switch
// requests), 10 (trunk requests) and 11 (trunk notifications). Each record lists its fields once,
// in wire order, in a walk() that both the encoder and the decoder run: the board's "$swi" and the
// host library qzswiapi share this one codec. All multi-byte fields are big-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace swiwire {

// The encoder: writes each field big-endian; `ok` falls when the buffer is too small.
struct Put {
    uint8_t *p;
    size_t n;
    // Offset of the next field and, at the end, the record's length; it moves only after a field
    // has been written whole.
    size_t at = 0;
    bool ok = true;
    // `ok` is sticky: after one miss every later field is refused too, even a shorter one that
    // would fit, so a record never gets a hole. With n = 3, two 16-bit fields and a byte write
    // only the first field.
    bool room(size_t k) {
        if (!ok || at + k > n) ok = false;
        return ok;
    }
    // The arguments are non-const references because walk() also serves Get, which stores into
    // them; nothing here changes v. Such references also bar implicit conversions, so a field's
    // declared type alone picks the overload and with it the width on the wire.
    void operator()(uint8_t &v) {
        if (room(1)) p[at++] = v;
    }
    void operator()(uint16_t &v) {
        if (!room(2)) return;
        p[at] = static_cast<uint8_t>(v >> 8);
        p[at + 1] = static_cast<uint8_t>(v);
        at += 2;
    }
    // Goes out through the unsigned overload as its two's complement bits: -2 becomes 0xFFFE,
    // written as FF FE.
    void operator()(int16_t &v) {
        uint16_t u = static_cast<uint16_t>(v);
        (*this)(u);
    }
    void operator()(uint32_t &v) {
        if (!room(4)) return;
        // The shift falls 24, 16, 8, 0, so 0x01020304 leaves as 01 02 03 04 whatever the
        // processor's byte order.
        for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        at += 4;
    }
    // The wire length is the array's size, not the string's: bytes behind a terminator travel too.
    void bytes(char *v, size_t k) {
        if (!room(k)) return;
        for (size_t i = 0; i < k; ++i) p[at + i] = static_cast<uint8_t>(v[i]);
        at += k;
    }
};

// The decoder: reads each field; `ok` falls when the bytes run out (fields then stay as they are).
struct Get {
    const uint8_t *p;
    size_t n;
    size_t at = 0;
    bool ok = true;
    // Sticky as in Put, so the fields decoded are an unbroken run from the front of the record.
    bool room(size_t k) {
        if (!ok || at + k > n) ok = false;
        return ok;
    }
    void operator()(uint8_t &v) {
        if (room(1)) v = p[at++];
    }
    void operator()(uint16_t &v) {
        if (!room(2)) return;
        v = static_cast<uint16_t>(p[at] << 8 | p[at + 1]);
        at += 2;
    }
    void operator()(int16_t &v) {
        uint16_t u = 0;
        (*this)(u);
        // Without the test a short buffer would store the 0 that u started with, where v has to
        // keep its old value.
        if (ok) v = static_cast<int16_t>(u);
    }
    void operator()(uint32_t &v) {
        if (!room(4)) return;
        // The upper bytes are widened to unsigned before their shifts; as a plain int, a top byte
        // of 0x80 or more would be shifted into the sign bit.
        v = static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
            static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3];
        at += 4;
    }
    // No terminator is added, so an array that arrives full must not be read as a C string.
    void bytes(char *v, size_t k) {
        if (!room(k)) return;
        for (size_t i = 0; i < k; ++i) v[i] = static_cast<char>(p[at + i]);
        at += k;
    }
};

// Codes an array in index order, each element through the overload for its type. The length comes
// from the array type, so resizing a field changes the record's length, and its kSize must follow.
template <class C, class T, size_t N> void each(C &c, T (&a)[N]) {
    for (size_t i = 0; i < N; ++i) c(a[i]);
}
// The better match for char arrays, and needed for them: neither coder has an operator() for char,
// which is a distinct type from uint8_t.
template <class C, size_t N> void each(C &c, char (&a)[N]) { c.bytes(a, N); }

// Encodes r at p (n bytes there); the record's length, or 0 when it does not fit.
template <class R> size_t Encode(const R &r, uint8_t *p, size_t n) {
    Put c{p, n};
    // The cast is there because walk() is not const, as the decoder stores through it; Put only
    // reads the fields, so r stays unchanged.
    const_cast<R &>(r).walk(c);
    // On a miss the fields that did fit are already at p; the 0 is the only sign that they are
    // incomplete.
    return c.ok ? c.at : 0;
}
// Decodes r from the first R::kSize of n bytes at p; false (r partly set) when they are fewer.
template <class R> bool Decode(const uint8_t *p, size_t n, R *r) {
    // Bytes behind the record are ignored, and the length used is not returned: a caller with more
    // data to read steps on by R::kSize.
    Get c{p, n};
    r->walk(c);
    return c.ok;
}

// ---------------------------------------------------------------- channel 3: switch requests

constexpr uint32_t kMsgRequest = 1;
constexpr uint32_t kMsgReply = 2;

// The comma operators in walk() run left to right, which fixes the wire order here and in the
// records below; the order of the declarations means nothing to the codec. kSize is written by
// hand as the sum of the walked widths, here 5 x 4 = 20, and must change along with walk().
struct Hdr { // first in every channel 3 message
    static constexpr size_t kSize = 20;
    uint32_t msgfunc = 0, msgtype = 0, msgkey = 0, msgcount = 0, rspcode = 0;
    template <class C> void walk(C &c) { c(msgfunc), c(msgtype), c(msgkey), c(msgcount), c(rspcode); }
};

struct Terminus { // bus 0 H.100, 1 local; stream bit 7: a raw TSI end point
    static constexpr size_t kSize = 12;
    uint32_t bus = 0, stream = 0, timeslot = 0;
    template <class C> void walk(C &c) { c(bus), c(stream), c(timeslot); }
};

// Nested records are walked in place with nothing between them, so the output's bus starts at byte
// 12.
struct Connect {
    static constexpr size_t kSize = 24;
    Terminus input, output;
    template <class C> void walk(C &c) { input.walk(c), output.walk(c); }
};

struct TermData {
    static constexpr size_t kSize = 16;
    Terminus terminus;
    uint8_t data = 0;
    // Fills the record up to a multiple of four, 12 + 1 + 3 = 16. These bytes are coded like the
    // others, so whatever the sender left in them goes on the wire.
    uint8_t avail[3] = {};
    template <class C> void walk(C &c) { terminus.walk(c), c(data), each(c, avail); }
};

// As long as TermData, but byte 12 is the mode and the data moves to byte 13. Decoding one as the
// other succeeds and gives wrong fields.
struct TermMode {
    static constexpr size_t kSize = 16;
    Terminus interm;
    uint8_t mode = 0, data = 0;
    uint8_t avail[2] = {};
    template <class C> void walk(C &c) { interm.walk(c), c(mode), c(data), each(c, avail); }
};

struct ClockSource { // also the GET_TIMING_REFERENCE request {referencesource, network}
    static constexpr size_t kSize = 8;
    uint32_t source = 0, network = 0;
    template <class C> void walk(C &c) { c(source), c(network); }
};

struct Word { // QZSWI_VERIFY, QZSWI_LASTERROR, the GET_STREAMS_BY_SPEED request
    static constexpr size_t kSize = 4;
    uint32_t value = 0;
    template <class C> void walk(C &c) { c(value); }
};

struct SwitchCaps {
    static constexpr size_t kSize = 36;
    uint32_t dvrrevision = 0, domain = 0, routing = 0, blocking = 0, swstandard = 0,
             swstdrevision = 0, hwstandard = 0, hwstdrevision = 0, numlocalstreams = 0;
    template <class C> void walk(C &c) {
        c(dvrrevision), c(domain), c(routing), c(blocking), c(swstandard), c(swstdrevision),
            c(hwstandard), c(hwstdrevision), c(numlocalstreams);
    }
};

struct LocalDevDesc {
    static constexpr size_t kSize = 8;
    uint32_t timeslots = 0, deviceid = 0;
    template <class C> void walk(C &c) { c(timeslots), c(deviceid); }
};

struct QueryClock {
    static constexpr size_t kSize = 44;
    // The record carries its own length first, preset to kSize. Decoding overwrites it with the
    // sender's value, and the codec does not compare the two; the same holds for the other records
    // that begin with size.
    uint32_t size = 44, clocktype = 0, clocksource = 0, network = 0, clockmode = 0,
             autofallback = 0, fallbackoccurred = 0, clockstatus_a = 0, clockstatus_b = 0,
             clockstatus_netref1 = 0, clockstatus_netref2 = 0;
    template <class C> void walk(C &c) {
        c(size), c(clocktype), c(clocksource), c(network), c(clockmode), c(autofallback),
            c(fallbackoccurred), c(clockstatus_a), c(clockstatus_b), c(clockstatus_netref1),
            c(clockstatus_netref2);
    }
};

// Agrees with QueryClock up to autofallback at byte 20 and differs from byte 24 on, so the two
// cannot stand in for each other.
struct ClockArgs {
    static constexpr size_t kSize = 36;
    uint32_t size = 36, clocktype = 0, clocksource = 0, network = 0, clockmode = 0,
             autofallback = 0, netrefclockspeed = 0, fallbackclocksource = 0, fallbacknetwork = 0;
    template <class C> void walk(C &c) {
        c(size), c(clocktype), c(clocksource), c(network), c(clockmode), c(autofallback),
            c(netrefclockspeed), c(fallbackclocksource), c(fallbacknetwork);
    }
};

struct NetrefClock {
    static constexpr size_t kSize = 16;
    uint32_t size = 16, network = 0, netrefclockmode = 0, netrefclockspeed = 0;
    template <class C> void walk(C &c) { c(size), c(network), c(netrefclockmode), c(netrefclockspeed); }
};

struct StreamSpeed { // CONFIG_STREAM_SPEED: msgcount streams are used, count is not read
    static constexpr size_t kSize = 136;
    uint32_t speed = 0, count = 0;
    // All 32 entries are coded however many are in use, 8 + 32 x 4 = 136, so Decode fails on a
    // message that ends behind its last used stream.
    uint32_t stream[32] = {};
    template <class C> void walk(C &c) { c(speed), c(count), each(c, stream); }
};

struct LocalStream {
    static constexpr size_t kSize = 12;
    uint32_t localstream = 0, deviceid = 0, parameterid = 0;
    template <class C> void walk(C &c) { c(localstream), c(deviceid), c(parameterid); }
};

// LocalStream with a time slot put in at byte 4, which moves deviceid to byte 8 and parameterid to
// byte 12.
struct LocalTimeslot {
    static constexpr size_t kSize = 16;
    uint32_t localstream = 0, localtimeslot = 0, deviceid = 0, parameterid = 0;
    template <class C> void walk(C &c) { c(localstream), c(localtimeslot), c(deviceid), c(parameterid); }
};

// The texts are char arrays and go through bytes() at full width: 4 + 80 + 16 + 12 + 80 + 80 + 4 +
// 4 = 280.
struct BoardInfo {
    static constexpr size_t kSize = 280;
    uint32_t size = 280;
    char description[80] = {}, revision[16] = {}, date[12] = {}, vendor[80] = {},
         serialnumber[80] = {};
    uint32_t boardid = 0, base_port_address = 0;
    template <class C> void walk(C &c) {
        c(size), each(c, description), each(c, revision), each(c, date), each(c, vendor),
            each(c, serialnumber), c(boardid), c(base_port_address);
    }
};

struct SwitchStatus { // SWIX_QUERY_SWITCH_ARGS
    static constexpr size_t kSize = 16;
    uint32_t state = 0, clocksource = 0, network = 0, sec8ksource = 0;
    template <class C> void walk(C &c) { c(state), c(clocksource), c(network), c(sec8ksource); }
};

// Communications ports (device 161): speed codes and the slot-range form of a time slot.
constexpr uint32_t kDevCommPort = 161;
constexpr uint32_t kParmDefinePort = 198;
constexpr uint32_t kParmPortSpeed = 202;
constexpr uint32_t kParmPortQuery = 203;
constexpr uint32_t kSpeed64k = 1, kSpeed56k = 2, kSpeed48k = 3, kSpeedHsl = 4, kSpeedRange = 5;
// Bit 31 is clear, so this value cannot be mistaken for one made by RangeSlot.
constexpr uint32_t kHslSlot = 0x7FFFFFFFu;
// Bit 31 marks a range, the first slot stands from bit 16 up and the last in the low 16 bits:
// RangeSlot(2, 5) is 0x80020005. Nothing is masked, so first must stay below 0x8000 and last below
// 0x10000, or they run into their neighbours.
constexpr uint32_t RangeSlot(uint32_t first, uint32_t last) {
    return 0x80000000u | first << 16 | last;
}

struct PortConfig { // SWIX_LOCAL_TIMESLOT_CONFIG
    static constexpr size_t kSize = 20;
    uint32_t port_num = 0, speed = 0;
    Terminus outterm;
    template <class C> void walk(C &c) { c(port_num), c(speed), outterm.walk(c); }
};

struct CommPort { // SWIX_COMM_PORT: one row of the port query, speed 0 when unused
    static constexpr size_t kSize = 28;
    Terminus interm, outterm;
    uint32_t speed = 0;
    template <class C> void walk(C &c) { interm.walk(c), outterm.walk(c), c(speed); }
};

// ---------------------------------------------------------------- channel 9: byte-wide switching

struct MvipReq {
    static constexpr size_t kSize = 6;
    uint16_t rqstCode = 0;
    uint8_t tag = 0;
    uint8_t avail[3] = {};
    template <class C> void walk(C &c) { c(rqstCode), c(tag), each(c, avail); }
};

// Opens with the same six bytes as MvipReq; the signed status follows at byte 6 and the reply's
// own fields start at byte 8.
struct MvipResp {
    static constexpr size_t kSize = 8;
    uint16_t rqstCode = 0;
    uint8_t tag = 0;
    uint8_t avail[3] = {};
    int16_t status = 0;
    template <class C> void walk(C &c) { c(rqstCode), c(tag), each(c, avail), c(status); }
};

struct CtrlSwitchReq { // rqstCode 0
    static constexpr size_t kSize = 8;
    MvipReq rqst;
    uint8_t command = 0, spare1 = 0;
    template <class C> void walk(C &c) { rqst.walk(c), c(command), c(spare1); }
};

struct QuerySwitchCapsResp { // rqstCode 1
    static constexpr size_t kSize = 20;
    MvipResp resp;
    uint16_t domain = 0, routing = 0, blocking = 0, networks = 0;
    uint16_t channels[2] = {};
    template <class C> void walk(C &c) {
        resp.walk(c), c(domain), c(routing), c(blocking), c(networks), each(c, channels);
    }
};

// Streams and time slots are single bytes here but 32-bit in Terminus, so a value above 255 has to
// be caught before it is narrowed into this record.
struct ChanConnReq { // rqstCode 16
    static constexpr size_t kSize = 14;
    MvipReq rqst;
    uint8_t stream = 0, timeslot = 0, chanMode = 0, srcStream = 0, srcTimeslot = 0, duplex = 0,
            message = 0, spare1 = 0;
    template <class C> void walk(C &c) {
        rqst.walk(c), c(stream), c(timeslot), c(chanMode), c(srcStream), c(srcTimeslot),
            c(duplex), c(message), c(spare1);
    }
};

struct ChannelStatusReq { // rqstCode 17
    static constexpr size_t kSize = 8;
    MvipReq rqst;
    uint8_t stream = 0, timeslot = 0;
    template <class C> void walk(C &c) { rqst.walk(c), c(stream), c(timeslot); }
};

struct ChannelStatusResp {
    static constexpr size_t kSize = 16;
    MvipResp resp;
    uint8_t chanMode = 0, srcStream = 0, srcTimeslot = 0, direction = 0, indirection = 0,
            pattern = 0, inputSample = 0, filler = 0;
    template <class C> void walk(C &c) {
        resp.walk(c), c(chanMode), c(srcStream), c(srcTimeslot), c(direction), c(indirection),
            c(pattern), c(inputSample), c(filler);
    }
};

struct ConfigClockReq { // rqstCode 32
    static constexpr size_t kSize = 10;
    MvipReq rqst;
    uint8_t clockMode = 0, sec8kMode = 0, network = 0, spare1 = 0;
    template <class C> void walk(C &c) { rqst.walk(c), c(clockMode), c(sec8kMode), c(network), c(spare1); }
};

// clockMode, sec8kMode and network keep ConfigClockReq's order, but start at byte 8 instead of 6
// because the reply header is two bytes longer.
struct SwitchStatusResp { // rqstCode 128
    static constexpr size_t kSize = 12;
    MvipResp resp;
    uint8_t clockMode = 0, sec8kMode = 0, network = 0, swStatus = 0;
    template <class C> void walk(C &c) { resp.walk(c), c(clockMode), c(sec8kMode), c(network), c(swStatus); }
};

// ---------------------------------------------------------------- channel 10: trunk requests

struct T1E1Req {
    static constexpr size_t kSize = 4;
    uint16_t rqstCode = 0;
    uint8_t carrier = 0, tag = 0;
    template <class C> void walk(C &c) { c(rqstCode), c(carrier), c(tag); }
};

struct T1E1Resp {
    static constexpr size_t kSize = 8;
    uint16_t rqstCode = 0;
    uint8_t carrier = 0, tag = 0;
    int16_t status = 0;
    // Brings the header to 8 bytes, so a record behind it starts on a multiple of four.
    uint8_t pad_end[2] = {};
    template <class C> void walk(C &c) { c(rqstCode), c(carrier), c(tag), c(status), each(c, pad_end); }
};

struct ConfigCarrierReq { // rqstCode 48: the 8 bytes behind the header are the configuration
    static constexpr size_t kSize = 12;
    T1E1Req rqst;
    // These six stand at bytes 4 to 9, the same offsets and order as in CarrierStatus.
    uint8_t frameMode = 0, coding = 0, lineBldOut = 0, debounce = 0, robbedBit = 0, loopMaster = 0;
    uint8_t pad_end[2] = {};
    template <class C> void walk(C &c) {
        rqst.walk(c), c(frameMode), c(coding), c(lineBldOut), c(debounce), c(robbedBit),
            c(loopMaster), each(c, pad_end);
    }
};

// rqstCodes 51 (flags, spare1), 52 (channel, control, pattern, spare1), 55 (notifMask, spare1),
// 66 (alarmState, loopback), 67 (channel, transparent) and 70 (flags, spare1): a header and
// four argument bytes, named by the request.
struct T1E1Args {
    static constexpr size_t kSize = 8;
    T1E1Req rqst;
    // Single bytes, so byte order plays no part; all four are coded even when a request names
    // fewer.
    uint8_t arg[4] = {};
    template <class C> void walk(C &c) { rqst.walk(c), each(c, arg); }
};

// Five 16-bit counts and two byte counts make 12 with no padding. slipSecs and lofCnt can hold at
// most 255.
struct T1E1Stats {
    static constexpr size_t kSize = 12;
    uint16_t errSecs = 0, lineErrSecs = 0, burstyErrSecs = 0, severlyErrSecs = 0, unaSecs = 0;
    uint8_t slipSecs = 0, lofCnt = 0;
    template <class C> void walk(C &c) {
        c(errSecs), c(lineErrSecs), c(burstyErrSecs), c(severlyErrSecs), c(unaSecs), c(slipSecs),
            c(lofCnt);
    }
};

struct CarrierStatus { // 48 bytes, behind the reply header of rqstCode 51
    static constexpr size_t kSize = 48;
    uint8_t alarmState = 0, lastAlmState = 0, wordalign = 0, syncState = 0, frameMode = 0,
            coding = 0, lineBldOut = 0, debounce = 0, robbedBit = 0, loopMaster = 0;
    uint16_t currInt = 0;
    T1E1Stats currStats;
    uint16_t validInts = 0;
    // Puts sumStats at byte 28, a multiple of four like currStats at 12.
    uint8_t pad_1[2] = {};
    T1E1Stats sumStats;
    uint16_t pvcs = 0, lvcs = 0, slips = 0, ebits = 0;
    template <class C> void walk(C &c) {
        c(alarmState), c(lastAlmState), c(wordalign), c(syncState), c(frameMode), c(coding),
            c(lineBldOut), c(debounce), c(robbedBit), c(loopMaster), c(currInt), currStats.walk(c),
            c(validInts), each(c, pad_1), sumStats.walk(c), c(pvcs), c(lvcs), c(slips), c(ebits);
    }
};

struct ChannelStatus10 { // 36 bytes, behind the reply header of rqstCode 68
    static constexpr size_t kSize = 36;
    uint32_t transparent = 0;
    uint32_t rxABCD[4] = {}, txABCD[4] = {};
    template <class C> void walk(C &c) { c(transparent), each(c, rxABCD), each(c, txABCD); }
};

struct PerfReport { // 1192 bytes, behind the reply header of rqstCode 70
    static constexpr size_t kSize = 1192;
    uint16_t currInt = 0;
    uint8_t pad_1[2] = {};
    T1E1Stats currStats;
    uint16_t validInts = 0;
    uint8_t pad_2[2] = {};
    // 96 x 12 = 1152 bytes, coded in full whatever validInts says, so sumStats is always at byte
    // 1172.
    T1E1Stats intStats[96];
    T1E1Stats sumStats;
    uint16_t pvcs = 0, lvcs = 0, slips = 0, ebits = 0;
    template <class C> void walk(C &c) {
        c(currInt), each(c, pad_1), currStats.walk(c), c(validInts), each(c, pad_2);
        // each() would call c(s), and the coders have no overload for a record, so each element is
        // walked instead.
        for (T1E1Stats &s : intStats) s.walk(c);
        sumStats.walk(c), c(pvcs), c(lvcs), c(slips), c(ebits);
    }
};

// ---------------------------------------------------------------- channel 11: notifications

constexpr uint16_t kNotifStatus = 128, kNotifAlarm = 129, kNotif15Min = 131, kNotif24Hr = 132;

// First in the notifications below, so statusCode can be read from the first two bytes and given
// to NotifSize for the whole length.
struct NotifHdr {
    static constexpr size_t kSize = 4;
    uint16_t statusCode = 0;
    uint8_t carrier = 0, spare1 = 0;
    template <class C> void walk(C &c) { c(statusCode), c(carrier), c(spare1); }
};

// The four state bytes come in the order in which CarrierStatus opens.
struct NotifStat { // 128 status, 129 alarm
    static constexpr size_t kSize = 8;
    NotifHdr uhdr;
    uint8_t alarmState = 0, lastAlmState = 0, wordalign = 0, syncState = 0;
    template <class C> void walk(C &c) { uhdr.walk(c), c(alarmState), c(lastAlmState), c(wordalign), c(syncState); }
};

struct NotifPerf15 { // 131
    static constexpr size_t kSize = 24;
    NotifHdr uhdr;
    T1E1Stats currStats;
    uint16_t pcvs = 0, lcvs = 0, slips = 0, ebits = 0;
    template <class C> void walk(C &c) { uhdr.walk(c), currStats.walk(c), c(pcvs), c(lcvs), c(slips), c(ebits); }
};

// PerfReport's layout without the current interval, behind a header: 4 + 2 + 2 + 1152 + 12 + 4 x 2
// = 1180.
struct NotifPerf24 { // 132
    static constexpr size_t kSize = 1180;
    NotifHdr uhdr;
    uint16_t validInts = 0;
    uint8_t pad_1[2] = {};
    T1E1Stats intStats[96];
    T1E1Stats sumStats;
    uint16_t pcvs = 0, lcvs = 0, slips = 0, ebits = 0;
    template <class C> void walk(C &c) {
        uhdr.walk(c), c(validInts), each(c, pad_1);
        for (T1E1Stats &s : intStats) s.walk(c);
        sumStats.walk(c), c(pcvs), c(lcvs), c(slips), c(ebits);
    }
};

// The length of a notification by its status code, 0 for an unknown one.
constexpr size_t NotifSize(uint16_t statusCode) {
    // 128 and 129 share a layout and give 8, 131 gives 24 and 132 gives 1180. A code such as 130
    // gives 0, which a caller must test for before using the length.
    return statusCode == kNotifStatus || statusCode == kNotifAlarm ? NotifStat::kSize
           : statusCode == kNotif15Min                             ? NotifPerf15::kSize
           : statusCode == kNotif24Hr                              ? NotifPerf24::kSize
                                                                   : 0;
}

} // namespace swiwire
