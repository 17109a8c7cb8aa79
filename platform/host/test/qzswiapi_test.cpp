// qzswiapi and the switch APIs' wire records: every record against golden bytes both ways
// (encode to them, decode them back field by field), the record lengths, short input, and the
// channel 3 request builders.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qzchan/qzchan.h"
#include "qzswiapi/qzswiapi.h"

using namespace swiwire;
using qzswiapi::Bytes;

namespace {

Bytes Hex(const std::string &s) {
    Bytes b;
    std::string digits;
    for (char c : s)
        if (isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return b;
}

struct Golden {
    const char *name;
    std::function<Bytes()> encode;               // the record's wire form
    std::function<bool(const Bytes &)> decode;   // decodes and checks the fields
    std::string hex;
};

template <class R> Golden Case(const char *name, R value, std::function<bool(const R &)> check,
                               const std::string &hex) {
    return {name, [value] { return qzswiapi::Message(value); },
            [check](const Bytes &b) {
                R r;
                return qzswiapi::Take(b, 0, &r) && check(r);
            },
            hex};
}

std::vector<Golden> Cases() {
    std::vector<Golden> v;
    Hdr h;
    h.msgfunc = 5, h.msgtype = 1, h.msgkey = 0x11223344, h.msgcount = 2, h.rspcode = 212;
    v.push_back(Case<Hdr>("Hdr", h, [](const Hdr &r) {
        return r.msgfunc == 5 && r.msgtype == 1 && r.msgkey == 0x11223344 && r.msgcount == 2 &&
               r.rspcode == 212;
    }, "00000005 00000001 11223344 00000002 000000d4"));
    Connect c;
    c.input = {0, 4, 10}, c.output = {1, 0x85, 127};
    v.push_back(Case<Connect>("Connect", c, [](const Connect &r) {
        return r.input.stream == 4 && r.input.timeslot == 10 && r.output.bus == 1 &&
               r.output.stream == 0x85 && r.output.timeslot == 127;
    }, "00000000 00000004 0000000a 00000001 00000085 0000007f"));
    TermData d;
    d.terminus = {0, 3, 2}, d.data = 0xD5;
    v.push_back(Case<TermData>("TermData", d, [](const TermData &r) {
        return r.terminus.stream == 3 && r.data == 0xD5;
    }, "00000000 00000003 00000002 d5000000"));
    TermMode m;
    m.interm = {1, 8, 3}, m.mode = 2, m.data = 0x7F;
    v.push_back(Case<TermMode>("TermMode", m, [](const TermMode &r) {
        return r.interm.bus == 1 && r.interm.stream == 8 && r.mode == 2 && r.data == 0x7F;
    }, "00000001 00000008 00000003 027f0000"));
    SwitchCaps k;
    k.dvrrevision = 1, k.domain = 0xFFFF, k.routing = 0x1FF, k.numlocalstreams = 96;
    v.push_back(Case<SwitchCaps>("SwitchCaps", k, [](const SwitchCaps &r) {
        return r.domain == 0xFFFF && r.routing == 0x1FF && r.numlocalstreams == 96;
    }, "00000001 0000ffff 000001ff 00000000 00000000 00000000 00000000 00000000 00000060"));
    ClockArgs a;
    a.clocktype = 5, a.clocksource = 4, a.network = 2, a.clockmode = 1, a.netrefclockspeed = 3;
    v.push_back(Case<ClockArgs>("ClockArgs", a, [](const ClockArgs &r) {
        return r.size == 36 && r.clocktype == 5 && r.clocksource == 4 && r.network == 2 &&
               r.clockmode == 1 && r.netrefclockspeed == 3;
    }, "00000024 00000005 00000004 00000002 00000001 00000000 00000003 00000000 00000000"));
    PortConfig p;
    p.port_num = 33, p.speed = kSpeedRange, p.outterm = {1, 0, RangeSlot(1, 15)};
    v.push_back(Case<PortConfig>("PortConfig", p, [](const PortConfig &r) {
        return r.port_num == 33 && r.speed == 5 && r.outterm.timeslot == 0x8001000Fu;
    }, "00000021 00000005 00000001 00000000 8001000f"));
    BoardInfo bi;
    memcpy(bi.description, "qz7", 3);
    bi.boardid = 2;
    v.push_back(Case<BoardInfo>("BoardInfo", bi, [](const BoardInfo &r) {
        return r.size == 280 && memcmp(r.description, "qz7\0", 4) == 0 && r.boardid == 2;
    }, "00000118 717a37" + std::string(2 * (80 - 3 + 16 + 12 + 80 + 80), '0') +
           "00000002 00000000"));
    ChanConnReq cc;
    cc.rqst.rqstCode = 16, cc.rqst.tag = 7, cc.stream = 7, cc.timeslot = 20, cc.chanMode = 2,
    cc.srcStream = 4, cc.srcTimeslot = 10, cc.duplex = 1;
    v.push_back(Case<ChanConnReq>("ChanConnReq", cc, [](const ChanConnReq &r) {
        return r.rqst.rqstCode == 16 && r.rqst.tag == 7 && r.stream == 7 && r.timeslot == 20 &&
               r.chanMode == 2 && r.srcStream == 4 && r.srcTimeslot == 10 && r.duplex == 1;
    }, "0010 07 000000 07 14 02 04 0a 01 00 00"));
    SwitchStatusResp ss;
    ss.resp.rqstCode = 128, ss.resp.status = -1, ss.clockMode = 3, ss.network = 2, ss.swStatus = 2;
    v.push_back(Case<SwitchStatusResp>("SwitchStatusResp", ss, [](const SwitchStatusResp &r) {
        return r.resp.rqstCode == 128 && r.resp.status == -1 && r.clockMode == 3 &&
               r.network == 2 && r.swStatus == 2;
    }, "0080 00 000000 ffff 03 00 02 02"));
    ChannelStatusResp cs;
    cs.resp.rqstCode = 17, cs.chanMode = 2, cs.srcStream = 82, cs.srcTimeslot = 3, cs.pattern = 0x55,
    cs.inputSample = 0x55;
    v.push_back(Case<ChannelStatusResp>("ChannelStatusResp", cs, [](const ChannelStatusResp &r) {
        return r.chanMode == 2 && r.srcStream == 82 && r.srcTimeslot == 3 && r.inputSample == 0x55;
    }, "0011 00 000000 0000 02 52 03 00 00 55 55 00"));
    ConfigCarrierReq cr;
    cr.rqst = {48, 1, 9}, cr.frameMode = 5, cr.coding = 1, cr.loopMaster = 1;
    v.push_back(Case<ConfigCarrierReq>("ConfigCarrierReq", cr, [](const ConfigCarrierReq &r) {
        return r.rqst.rqstCode == 48 && r.rqst.carrier == 1 && r.rqst.tag == 9 &&
               r.frameMode == 5 && r.coding == 1 && r.loopMaster == 1;
    }, "0030 01 09 05 01 00 00 00 01 0000"));
    T1E1Resp tr;
    tr.rqstCode = 51, tr.carrier = 17, tr.tag = 3, tr.status = 225;
    v.push_back(Case<T1E1Resp>("T1E1Resp", tr, [](const T1E1Resp &r) {
        return r.rqstCode == 51 && r.carrier == 17 && r.tag == 3 && r.status == 225;
    }, "0033 11 03 00e1 0000"));
    CarrierStatus st;
    st.alarmState = 1, st.syncState = 2, st.frameMode = 5, st.currInt = 0x0102,
    st.currStats.errSecs = 3, st.currStats.lofCnt = 4, st.validInts = 96, st.sumStats.unaSecs = 5,
    st.ebits = 0xBEEF;
    v.push_back(Case<CarrierStatus>("CarrierStatus", st, [](const CarrierStatus &r) {
        return r.alarmState == 1 && r.syncState == 2 && r.frameMode == 5 && r.currInt == 0x0102 &&
               r.currStats.errSecs == 3 && r.currStats.lofCnt == 4 && r.validInts == 96 &&
               r.sumStats.unaSecs == 5 && r.ebits == 0xBEEF;
    }, "01 00 00 02 05 00 00 00 00 00 0102"
       "0003 0000 0000 0000 0000 00 04  0060 0000"
       "0000 0000 0000 0000 0005 00 00  0000 0000 0000 beef"));
    NotifStat ns;
    ns.uhdr.statusCode = kNotifAlarm, ns.uhdr.carrier = 2, ns.alarmState = 4, ns.lastAlmState = 0xFF;
    v.push_back(Case<NotifStat>("NotifStat", ns, [](const NotifStat &r) {
        return r.uhdr.statusCode == 129 && r.uhdr.carrier == 2 && r.alarmState == 4 &&
               r.lastAlmState == 0xFF;
    }, "0081 02 00 04 ff 00 00"));
    NotifPerf15 n15;
    n15.uhdr = {kNotif15Min, 1, 0}, n15.currStats.slipSecs = 6, n15.pcvs = 7, n15.ebits = 8;
    v.push_back(Case<NotifPerf15>("NotifPerf15", n15, [](const NotifPerf15 &r) {
        return r.uhdr.statusCode == 131 && r.currStats.slipSecs == 6 && r.pcvs == 7 && r.ebits == 8;
    }, "0083 01 00  0000 0000 0000 0000 0000 06 00  0007 0000 0000 0008"));
    return v;
}

TEST(SwiWire, GoldenBytesBothWays) {
    for (const Golden &g : Cases()) {
        SCOPED_TRACE(g.name);
        Bytes want = Hex(g.hex);
        EXPECT_EQ(g.encode(), want);
        EXPECT_TRUE(g.decode(want));
        // one byte short is refused
        Bytes shortened(want.begin(), want.end() - 1);
        EXPECT_FALSE(g.decode(shortened));
    }
}

template <class R> size_t Walked() {
    uint8_t buf[2048];
    return Encode(R(), buf, sizeof buf);
}

TEST(SwiWire, RecordLengths) {
    EXPECT_EQ(Walked<Hdr>(), 20u);
    EXPECT_EQ(Walked<Terminus>(), 12u);
    EXPECT_EQ(Walked<Connect>(), 24u);
    EXPECT_EQ(Walked<TermData>(), 16u);
    EXPECT_EQ(Walked<TermMode>(), 16u);
    EXPECT_EQ(Walked<SwitchCaps>(), 36u);
    EXPECT_EQ(Walked<LocalDevDesc>(), 8u);
    EXPECT_EQ(Walked<QueryClock>(), 44u);
    EXPECT_EQ(Walked<ClockArgs>(), 36u);
    EXPECT_EQ(Walked<NetrefClock>(), 16u);
    EXPECT_EQ(Walked<StreamSpeed>() + Walked<Hdr>(), 156u);
    EXPECT_EQ(Walked<LocalStream>(), 12u);
    EXPECT_EQ(Walked<LocalTimeslot>(), 16u);
    EXPECT_EQ(Walked<BoardInfo>() + Walked<Hdr>(), 300u);
    EXPECT_EQ(Walked<SwitchStatus>(), 16u);
    EXPECT_EQ(Walked<PortConfig>(), 20u);
    EXPECT_EQ(Walked<CommPort>() * 32, 896u);
    EXPECT_EQ(Walked<CtrlSwitchReq>(), 8u);
    EXPECT_EQ(Walked<QuerySwitchCapsResp>(), 20u);
    EXPECT_EQ(Walked<ChanConnReq>(), 14u);
    EXPECT_EQ(Walked<ChannelStatusReq>(), 8u);
    EXPECT_EQ(Walked<ChannelStatusResp>(), 16u);
    EXPECT_EQ(Walked<ConfigClockReq>(), 10u);
    EXPECT_EQ(Walked<SwitchStatusResp>(), 12u);
    EXPECT_EQ(Walked<ConfigCarrierReq>(), 12u);
    EXPECT_EQ(Walked<T1E1Args>(), 8u);
    EXPECT_EQ(Walked<CarrierStatus>() + Walked<T1E1Resp>(), 56u);
    EXPECT_EQ(Walked<ChannelStatus10>() + Walked<T1E1Resp>(), 44u);
    EXPECT_EQ(Walked<PerfReport>() + Walked<T1E1Resp>(), 1200u);
    EXPECT_EQ(Walked<NotifStat>(), NotifSize(kNotifStatus));
    EXPECT_EQ(Walked<NotifPerf15>(), NotifSize(kNotif15Min));
    EXPECT_EQ(Walked<NotifPerf24>(), NotifSize(kNotif24Hr));
    EXPECT_EQ(NotifSize(130), 0u);
}

TEST(SwiWire, EncodeRefusesASmallBuffer) {
    uint8_t buf[19];
    EXPECT_EQ(Encode(Hdr(), buf, sizeof buf), 0u);
}

TEST(SwiWire, Perf24IntervalsInOrder) {
    NotifPerf24 n;
    n.uhdr = {kNotif24Hr, 3, 0};
    n.validInts = 96;
    for (int i = 0; i < 96; ++i) n.intStats[i].errSecs = static_cast<uint16_t>(i + 1);
    n.ebits = 0x1234;
    Bytes b = qzswiapi::Message(n);
    ASSERT_EQ(b.size(), 1180u);
    EXPECT_EQ(b[8], 0x00);
    EXPECT_EQ(b[9], 0x01);                   // interval 0's errSecs
    EXPECT_EQ(b[8 + 95 * 12 + 1], 96);       // interval 95's
    EXPECT_EQ(b[1178], 0x12);
    EXPECT_EQ(b[1179], 0x34);
    NotifPerf24 back;
    ASSERT_TRUE(qzswiapi::Take(b, 0, &back));
    EXPECT_EQ(back.intStats[95].errSecs, 96);
    EXPECT_EQ(back.validInts, 96);
}

TEST(QzSwiApi, RequestBuilders) {
    Terminus t{0, 6, 9};
    EXPECT_EQ(qzswiapi::Request<Terminus>(3, 0xA, {t}),
              Hex("00000003 00000001 0000000a 00000001 00000000"
                  "00000000 00000006 00000009"));
    PortConfig p;
    p.port_num = 1, p.speed = kSpeed64k, p.outterm = {1, 0, 1};
    EXPECT_EQ(qzswiapi::DefinePort(2, p),
              Hex("00000015 00000001 00000002 00000014 00000000"
                  "00000000 00000000 000000a1 000000c6"
                  "00000001 00000001 00000001 00000000 00000001"));
    EXPECT_EQ(qzswiapi::QueryPorts(3, 2),
              Hex("00000014 00000001 00000003 00000000 00000000"
                  "00000002 000000a1 000000cb"));
    uint8_t cfg[60] = {5, 1, 0, 0, 0, 1};
    Bytes m = qzswiapi::ConfigTrunk(4, 2, 1, cfg);
    ASSERT_EQ(m.size(), 20u + 12 + 60);
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 34),
              Hex("00000013 00000001 00000004 0000003c 00000000"
                  "00000004 00000001 000000c0 0501"));
}

TEST(QzSwiApi, ParseReply) {
    qzswiapi::Reply r;
    EXPECT_TRUE(qzswiapi::ParseReply(Hex("00000019 00000002 00000007 00000000 00000000 0e000010"), &r));
    EXPECT_EQ(r.hdr.msgfunc, 25u);
    Word w;
    ASSERT_TRUE(qzswiapi::Take(r.body, 0, &w));
    EXPECT_EQ(w.value, 0x0E000010u);
    // a request and a short message are not replies
    EXPECT_FALSE(qzswiapi::ParseReply(Hex("00000019 00000001 00000007 00000000 00000000"), &r));
    EXPECT_FALSE(qzswiapi::ParseReply(Hex("00000019 00000002 00000007 00000000"), &r));
    // a port query reply: the echoed arguments, then 32 rows
    Bytes q = Hex("00000014 00000002 00000003 00000600 00000000 00000001 000000a1 000000cb");
    CommPort row;
    row.interm = {1, 0x88, 1}, row.outterm = {1, 0x88, 1}, row.speed = 1;
    for (int i = 0; i < 32; ++i) qzswiapi::Append(&q, i == 0 ? row : CommPort());
    q.resize(20 + 12 + 1536);
    ASSERT_TRUE(qzswiapi::ParseReply(q, &r));
    std::vector<CommPort> rows;
    ASSERT_TRUE(qzswiapi::PortRows(r, &rows));
    EXPECT_EQ(rows[0].speed, 1u);
    EXPECT_EQ(rows[0].interm.stream, 0x88u);
    EXPECT_EQ(rows[1].speed, 0u);
}

// The console's builders: the size from a null buffer, the request behind the packet header,
// refusals of another length and of missing arguments, and the address header.
TEST(QzSwiApi, ConsoleBuildersSizeBuildAndRefuse) {
    Terminus t{1, 4, 16};
    uint8_t pattern = 0x5A;
    ClockArgs clock;
    NetrefClock netref;
    LocalStream ls{1, 161, 203};
    LocalTimeslot lt{0, 0, kDevCommPort, kParmDefinePort};
    PortConfig port;
    uint8_t trunk[60] = {5, 4};
    struct Builder {
        const char *name;
        std::function<uint32_t(void *, uint32_t)> build, bare; // with and without arguments
        uint32_t size, func;
    } cases[] = {
        {"caps", qzswiGetSwitchCaps, nullptr, 28, 7},
        {"getclock", qzswiGetBoardClock, nullptr, 28, 12},
        {"enable", qzswiEnableSwitch, nullptr, 28, 2},
        {"disable", qzswiDisableSwitch, nullptr, 28, 1},
        {"reset", qzswiResetSwitch, nullptr, 28, 8},
        {"status", qzswiXGetStatus, nullptr, 28, 128},
        {"clock", [&](void *b, uint32_t n) { return qzswiConfigBoardClock(b, n, &clock); },
         [](void *b, uint32_t n) { return qzswiConfigBoardClock(b, n, nullptr); }, 64, 14},
        {"netref", [&](void *b, uint32_t n) { return qzswiConfigNetrefClock(b, n, &netref); },
         [](void *b, uint32_t n) { return qzswiConfigNetrefClock(b, n, nullptr); }, 44, 11},
        {"connect", [&](void *b, uint32_t n) { return qzswiMakeConnection(b, n, &t, &t, 1); },
         [](void *b, uint32_t n) { return qzswiMakeConnection(b, n, nullptr, nullptr, 1); }, 52, 5},
        {"pattern", [&](void *b, uint32_t n) { return qzswiSendPattern(b, n, &pattern, &t, 1); },
         [&](void *b, uint32_t n) { return qzswiSendPattern(b, n, nullptr, &t, 1); }, 44, 10},
        {"break", [&](void *b, uint32_t n) { return qzswiDisableOutput(b, n, &t, 1); },
         [&](void *b, uint32_t n) { return qzswiDisableOutput(b, n, &t, 0); }, 40, 3},
        {"sample", [&](void *b, uint32_t n) { return qzswiSampleInput(b, n, &t, 1); },
         [](void *b, uint32_t n) { return qzswiSampleInput(b, n, nullptr, 1); }, 40, 9},
        {"query", [&](void *b, uint32_t n) { return qzswiGetOutputState(b, n, &t, 1); },
         [](void *b, uint32_t n) { return qzswiGetOutputState(b, n, nullptr, 1); }, 40, 4},
        {"port", [&](void *b, uint32_t n) { return qzswiConfigLocalTimeslot(b, n, &lt, &port, 20); },
         [&](void *b, uint32_t n) { return qzswiConfigLocalTimeslot(b, n, nullptr, &port, 20); }, 64, 21},
        {"ports", [&](void *b, uint32_t n) { return qzswiGetLocalStreamInfo(b, n, &ls); },
         [](void *b, uint32_t n) { return qzswiGetLocalStreamInfo(b, n, nullptr); }, 40, 20},
        {"trunk", [&](void *b, uint32_t n) { return qzswiConfigLocalStream(b, n, &ls, trunk, 60); },
         [&](void *b, uint32_t n) { return qzswiConfigLocalStream(b, n, &ls, nullptr, 60); }, 100, 19},
    };
    for (const Builder &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t size = c.build(nullptr, 0);
        ASSERT_EQ(size, c.size);
        Bytes p(size + 1, 0xEE);
        EXPECT_EQ(qzswiAddress(p.data(), size, 2, 3), 0u);
        EXPECT_EQ(c.build(p.data(), size), 0u);
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 6),
                  Bytes({3, 0, 3, 2, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)}));
        EXPECT_EQ(p[size], 0xEE); // nothing written past the packet
        Hdr h;
        ASSERT_TRUE(Decode(p.data() + 8, size - 8, &h));
        EXPECT_EQ(h.msgfunc, c.func);
        EXPECT_EQ(h.msgtype, kMsgRequest);
        EXPECT_EQ(c.build(p.data(), size - 1), QZSWI_INVALID_PARAMETER);
        EXPECT_EQ(c.build(p.data(), size + 1), QZSWI_INVALID_PARAMETER);
        if (c.bare) {
            EXPECT_EQ(c.bare(p.data(), size), QZSWI_MISSING_PARAMETER);
        }
    }
    uint8_t small[8];
    EXPECT_EQ(qzswiAddress(small, 7, 1, 3), QZSWI_INVALID_PARAMETER);
    EXPECT_EQ(qzswiAddress(nullptr, 28, 1, 3), QZSWI_INVALID_PARAMETER);
    // a port's data is its 20-byte record
    EXPECT_EQ(qzswiConfigLocalTimeslot(nullptr, 0, &lt, &port, 12), 0u);
}

// qzswiReply: the length the packet header gives, a switch header, and a good answer's body.
TEST(QzSwiApi, ConsoleReplyCheck) {
    auto answer = [](uint32_t func, uint32_t rsp, size_t body, uint32_t type = 2, uint32_t count = 0) {
        Bytes m(8);
        qzswiapi::Append(&m, Hdr{func, type, 0, count, rsp});
        m.resize(m.size() + body);
        qzchan::EncodeHeader(m.data(), 3, 0x0103, static_cast<uint16_t>(m.size()));
        return m;
    };
    // the first n bytes, the packet header's length theirs
    auto cut = [](Bytes m, size_t n) {
        m.resize(n);
        qzchan::EncodeHeader(m.data(), 3, 0x0103, static_cast<uint16_t>(n));
        return m;
    };
    Bytes caps = answer(7, 0, 36 + 16);
    caps[8 + 20 + 35] = 2; // two local streams
    struct {
        const char *what;
        Bytes m;
        uint32_t result, status;
    } cases[] = {
        {"caps with its streams", caps, 0, 0},
        {"caps short of a stream", cut(caps, caps.size() - 1), QZSWI_INVALID_PARAMETER, 0},
        {"a refusal, header only", answer(21, 225, 0), 0, 225},
        {"a notification", answer(129, 210, 0, 3), 0, 210},
        {"clock", answer(12, 0, 44), 0, 0},
        {"clock short", answer(12, 0, 43), QZSWI_INVALID_PARAMETER, 0},
        {"status", answer(128, 0, 16), 0, 0},
        {"sample of two", answer(9, 0, 2, 2, 2), 0, 0},
        {"sample short", answer(9, 0, 1, 2, 2), QZSWI_INVALID_PARAMETER, 0},
        {"output state", answer(4, 0, 16, 2, 1), 0, 0},
        {"port rows", answer(20, 0, 12 + 896, 2, 1536), 0, 0},
        {"port rows short", answer(20, 0, 12 + 895, 2, 1536), QZSWI_INVALID_PARAMETER, 0},
        {"no switch header", cut(answer(2, 0, 0), 27), QZSWI_INVALID_PARAMETER, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t st = 99;
        EXPECT_EQ(qzswiReply(c.m.data(), static_cast<uint32_t>(c.m.size()), &st), c.result);
        EXPECT_EQ(st, c.status);
    }
    // a length the packet header does not give
    Bytes m = answer(2, 0, 0);
    m.push_back(0);
    uint32_t st;
    EXPECT_EQ(qzswiReply(m.data(), static_cast<uint32_t>(m.size()), &st), QZSWI_INVALID_PARAMETER);
}

} // namespace
