// qztup's units: the general configuration's defaults and overrides, the SAP, circuit and bind
// requests, and the lines of its answers, indications and trace records.
#include <gtest/gtest.h>

#include "qztup_calls.h"
#include "qztup_unit.h"

namespace {

// Checks the defaults first, then overrides through the text interface, then two refusals with
// their exact messages.
TEST(QztupUnit, GeneralConfigurationDefaultsAndOverrides)
{
    TupGenParms g;
    qztup::InitGenCfg(&g);
    EXPECT_EQ(g.maxSaps, 1);
    EXPECT_EQ(g.maxCircuits, 96u);
    EXPECT_EQ(g.qzmonTimeout, 3000u);
    EXPECT_EQ(g.maxCircGrp, 32);
    EXPECT_EQ(g.timerRes, 10);
    EXPECT_EQ(g.traceFlags, 16u);
    EXPECT_EQ(g.mtpPauseTmr.enable, 1);
    EXPECT_EQ(g.mtpPauseTmr.value, 2);
    EXPECT_EQ(g.dfltGrpCfg.tmr[0].value, 5);   // t20
    EXPECT_EQ(g.dfltGrpCfg.tmr[5].value, 15);  // t26
    EXPECT_EQ(g.dfltGrpCfg.tmr[20].value, 60); // t41
    std::string err;
    EXPECT_TRUE(qztup::SetGenField(&g, "maxDpcs", "300", &err));
    EXPECT_TRUE(qztup::SetGenField(&g, "traceFlags", "0x94", &err));
    // Zero is the special case of this field: it clears the enable flag that the defaults had set.
    EXPECT_TRUE(qztup::SetGenField(&g, "mtpPauseTmr", "0", &err));
    EXPECT_EQ(g.maxDpcs, 300);
    EXPECT_EQ(g.traceFlags, 0x94u);
    EXPECT_EQ(g.mtpPauseTmr.enable, 0);
    // 65536 is one above the 16-bit limit, so this pins the bound as inclusive at 65535.
    EXPECT_FALSE(qztup::SetGenField(&g, "maxSaps", "65536", &err));
    EXPECT_EQ(err, "maxSaps '65536' is not a number of 0 to 65535");
    EXPECT_FALSE(qztup::SetGenField(&g, "nothing", "1", &err));
    EXPECT_EQ(err, "no general configuration field 'nothing'");
}

TEST(QztupUnit, RequestsAndTheirLines)
{
    // The arguments all differ from their neighbours, so two swapped fields would show in the
    // octets below.
    qztup::Bytes r = qztup::Request(5, 1, 2, 3, 4, 5);
    ASSERT_EQ(r.size(), static_cast<size_t>(TUP_MDU_WIRE_LEN));
    // The event octet leads, the tag follows at octet 4, and eight zero octets hold result code
    // and rvalu. Then come sapId, groupId, the four-octet circId and circCnt, each high octet
    // first, and last the two type octets.
    const qztup::Bytes golden = {123, 0, 0, 0, '!', 'M', 'D', 'U', 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 2, 0, 3, 0, 0, 0, 4, 0, 5, 5, 1};
    // Only the 28 header octets are compared; the data part behind them is left out.
    EXPECT_EQ(qztup::Bytes(r.begin(), r.begin() + static_cast<long>(golden.size())), golden);
    // Writing a result code into the request imitates the layer's answer, which uses the same
    // header.
    tupMduSetCcode(r.data(), 11);
    EXPECT_EQ(qztup::DescribeHeader(r.data()),
              "ccode 11 rvalu 0x0 sapId 2 groupId 3 circId 4 circCnt 5 evntType 5 entType 1");
    qztup::Bytes t = qztup::TraceRequest(0x84, false);
    // rvalu is four octets with the high one first, so a mask below 256 shows in the last, at +3.
    EXPECT_EQ(t[TUP_MDU_WIRE(TUP_MDU_RVALU) + 3], 0x84);
    EXPECT_EQ(t[TUP_MDU_WIRE(TUP_MDU_DATA) + 8], 2); // action: clear
    TupGenParms g;
    qztup::InitGenCfg(&g);
    // A value other than the default shows that the field really passes through encoding and
    // decoding.
    g.haState = 2;
    qztup::Bytes gr = qztup::GenRequest(g);
    EXPECT_EQ(qztup::DescribeGen(gr.data() + TUP_MDU_WIRE(TUP_MDU_DATA)),
              "maxSaps 1 maxNetSaps 1 maxCircuits 96 qzmonTimeout 3000 maxCircGrp 32 maxOpcs 16 "
              "maxDpcs 16 maxRoutes 16 alarmLevel 1 poolUpper 0 poolLower 0 timerRes 10 "
              "traceFlags 0x10 chkptType 0 haState 2 mcState 0 mtpPauseTmr 2");
}

// Each record is built, then described again from its own octets, so encoder, decoder and wording
// are checked together.
TEST(QztupUnit, SapAndCircuitRequestsAndTheirRecords)
{
    const uint8_t *d = nullptr;
    qztup::Bytes n = qztup::NsapRequest(1, 2, 0x1001);
    // `d` points into the vector's storage and is valid only while that vector lives unresized; it
    // is set anew for the circuit request.
    d = n.data() + TUP_MDU_WIRE(TUP_MDU_DATA);
    EXPECT_EQ(qztup::DescribeHeader(n.data()), "ccode 0 rvalu 0x0 sapId 1 groupId 0 circId 0 circCnt 0 evntType 1 entType 3");
    EXPECT_EQ(qztup::DescribeRecord(TUP_EL_NSAP, d),
              "spId 1 mtpSpId 2 switchType 1 ssf 2 priority 1 orgPointCode 0x1001 traceInd 0");
    qztup::Bytes u = qztup::UsapRequest(0);
    EXPECT_EQ(qztup::DescribeRecord(TUP_EL_USAP, u.data() + TUP_MDU_WIRE(TUP_MDU_DATA)),
              "switchType 1 qCongOnset 32 64 96 qCongAbate 16 48 80 userQueue 0");
    // Circuit number 5 and CIC 33 differ on purpose here: the header carries only the number, the
    // record both.
    qztup::Bytes c = qztup::CircuitRequest(5, 33, 0x1001, 0x2002, 3);
    d = c.data() + TUP_MDU_WIRE(TUP_MDU_DATA);
    EXPECT_EQ(qztup::DescribeHeader(c.data()), "ccode 0 rvalu 0x0 sapId 0 groupId 0 circId 5 circCnt 3 evntType 1 entType 35");
    EXPECT_EQ(qztup::DescribeRecord(TUP_EL_CIRCUIT, d),
              "circuitId 5 cic 33 altOrgPointCode 0x1001 dstPointCode 0x2002 groupId 0 numCircs 3 switchType 1 nsapId 0");
    // The described line leaves out the timers, so the record is decoded to reach them.
    TupCircCfg cfg{};
    tupCircDecode(d, &cfg);
    EXPECT_EQ(cfg.tmr[0].value, 15); // t1
    EXPECT_EQ(cfg.tmr[9].value, 180); // t10
    EXPECT_EQ(cfg.tmr[19].value, 300); // t25
    qztup::Bytes t = qztup::SapTraceRequest(0, true);
    EXPECT_EQ(t[TUP_MDU_WIRE(TUP_MDU_RVALU) + 3], 8);
    EXPECT_EQ(t[TUP_MDU_WIRE(TUP_MDU_DATA) + 8], 1); // action: on
    uint8_t sta[TUP_CIRCSTA_LEN] = {};
    sta[TUP_CIRCSTA_CIRSTATE] = 0x02;
    sta[TUP_CIRCSTA_CIRSTATE + 1] = 0x01;
    EXPECT_EQ(qztup::DescribeCircuitStatus(sta), "cirState 0x201 callState 0x0");
}

TEST(QztupUnit, BindIndicationsAndTraceRecords)
{
    // Different numbers for the two sides catch a swap, as the struct lists them in the opposite
    // order to the call.
    qztup::Bytes b = qztup::BindRequest(7, 1);
    TupSduFields f{};
    tupSduDecode(b.data(), &f);
    EXPECT_EQ(f.event, TUP_PRIM_BNDREQ);
    EXPECT_EQ(f.id, static_cast<U32>(TUP_SDU_TAG));
    EXPECT_EQ(f.suId, 7);
    EXPECT_EQ(f.spId, 1);
    EXPECT_EQ(f.evntType, TUP_PRIM_BNDREQ);
    // an error indication, a status with its point code
    qztup::Bytes w(TUP_MDU_WIRE_LEN, 0);
    // The 7 is suId, which the line does not print, and the 3 is circId.
    TupSduFields e{TUP_PRIM_STAIND, TUP_SDU_TAG, 0, 0, 7, 0, 0, 3, TUP_PRIM_STAIND, TUP_ST_ERROR};
    tupSduEncode(&e, w.data());
    // In order: the event that failed, its subType and the error code, printed as "error 5 of
    // event 12 subType 0".
    TupErrInfo info{TUP_PRIM_CONREQ, 0, 5};
    tupErrEncode(&info, w.data());
    EXPECT_EQ(qztup::DescribeIndication(w.data()),
              "event 122 subType 2 circId 3 spInstId 0 suInstId 0 ccode 0; error 5 of event 12 subType 0");
    qztup::Bytes p(TUP_MDU_WIRE_LEN, 0);
    TupSduFields st{TUP_PRIM_STAIND, TUP_SDU_TAG, 0, 0, 7, 0, 0, 0, TUP_PRIM_STAIND, TUP_ST_PAUSE};
    tupSduEncode(&st, p.data());
    // The leading 1 marks the point code as present; with 0 the line would end after ccode.
    TupStaFields sf{1, 0x2002, 0, 0};
    tupStaEncode(&sf, p.data());
    EXPECT_EQ(qztup::DescribeIndication(p.data()),
              "event 122 subType 8 circId 0 spInstId 0 suInstId 0 ccode 0; pointCode 0x2002 mtpCongestionLvl 0 "
              "tupTaskcongestionLvl 0");
    // an incoming message for CIC 0x11 from 0x2002: its heading and octet
    uint8_t d[TUP_TRC_PARM + TUP_TRC_PARM_LEN] = {};
    d[TUP_TRC_EVNT + 1] = 12;
    d[TUP_TRC_DPC + 2] = 0x20;
    d[TUP_TRC_DPC + 3] = 0x02;
    // The length includes the two heading octets, so 4 leaves two octets to print, 27 and 01.
    d[TUP_TRC_LENGTH + 1] = 4;
    d[TUP_TRC_PARM + 1] = 0x11;
    d[TUP_TRC_PARM + 2] = 0x27;
    d[TUP_TRC_PARM + 3] = 0x01;
    EXPECT_EQ(qztup::DescribeTrace(d), "in opc 0x2002 cic 17: 27 01");
}

} // namespace

namespace {

// The application's requests in the layer's own layout, and the serve policy's answers.
TEST(QztupCalls, ConnectRequestWithItsElements)
{
    qztup::CallOptions o;
    o.cgpn = "4321";
    o.cot = true;
    qztup::Bytes w = qztup::ConnectRequest(5, 5, "12345", o);
    ASSERT_EQ(w.size(), size_t(TUP_MDU_WIRE_LEN));
    TupSduFields f{};
    tupSduDecode(w.data(), &f);
    EXPECT_EQ(f.evntType, TUP_PRIM_CONREQ);
    EXPECT_EQ(f.circId, 5u);
    TupConFields c;
    tupConDecode(w.data(), &c);
    EXPECT_EQ(c.cgPtyCat.val, 0x0A);
    EXPECT_EQ(c.msgInd.val, 0x10);
    // The length counts digits, not octets: five digits take three octets.
    EXPECT_EQ(c.addrSigs.len, 5);
    // Two digits share an octet, the first in the low half: "12345" packs as 0x21, 0x43, 0x05,
    // with the odd last digit's upper half 0.
    EXPECT_EQ(c.addrSigs.val[0], 0x21);
    EXPECT_EQ(c.addrSigs.val[2], 0x05);
    EXPECT_EQ(c.cgPtyNum.len, 4);
    EXPECT_EQ(c.cgPtyNum.val[1], 0x12);
    // One character that is not a digit gives an empty unit instead of a request with a shortened
    // number.
    EXPECT_TRUE(qztup::ConnectRequest(5, 5, "12a", {}).empty());
    uint8_t len = 0, val[36];
    // Packed, 33 digits need only 17 of the 36 octets, so the refusal comes from a limit on digits
    // and not from lack of room.
    EXPECT_FALSE(qztup::PackDigits(std::string(33, '1'), &len, val, sizeof val));
}

TEST(QztupCalls, ServeAnswersAfterContinuityAndReleases)
{
    qztup::Policy p;
    ASSERT_TRUE(qztup::ParsePolicy("both", &p));
    // The refused word must leave the earlier policy in place, because the replies below depend on
    // "both".
    EXPECT_FALSE(qztup::ParsePolicy("maybe", &p));
    // One state runs through the whole test, so the order of the indications matters: later counts
    // build on earlier calls.
    qztup::ServeState st;
    auto ind = [](uint8_t ev, uint8_t sub, uint32_t inst, uint32_t cir, uint16_t msgInd = 0) {
        qztup::Bytes w = qztup::SduRequest(ev, sub, inst, cir);
        TupConFields c{};
        c.msgInd = {1, msgInd};
        // Only event 14 gets connect elements here; the other events go out with the plain unit.
        if (ev == 14)
            tupConEncode(&c, w.data());
        return w;
    };
    std::vector<qztup::Reply> r = qztup::Respond(ind(14, 0, 9, 3).data(), p, &st);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].what, "acm 9 3");
    EXPECT_EQ(r[1].what, "answer 9 3 anc");
    // Nothing is answered yet, but the call has to be remembered: the status for instance 10 on
    // circuit 4 below releases both replies.
    r = qztup::Respond(ind(14, 0, 10, 4, 0x10).data(), p, &st); // a check: after its COT
    EXPECT_TRUE(r.empty());
    r = qztup::Respond(ind(122, 4, 10, 4).data(), p, &st);
    ASSERT_EQ(r.size(), 2u);
    // The first call was answered with anc and this second one with ann, so "both" covers the two
    // kinds of answer.
    EXPECT_EQ(r[1].what, "answer 10 4 ann");
    r = qztup::Respond(ind(13, 0, 11, 5).data(), p, &st);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].what, "clf 11 5");
    r = qztup::Respond(ind(94, 0, 9, 3).data(), p, &st);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].what, "rlg 9 3");
    // The replies are ignored; this call matters only for the released count.
    qztup::Respond(ind(93, 0, 11, 5).data(), p, &st);
    // Instances 9, 10 and 11 count as set up, while only 9 and 11 are released.
    EXPECT_EQ(st.setUp, 3u);
    EXPECT_EQ(st.released, 2u);
    p.calls = 2;
    // A limit of two calls is met although instance 10 was never released.
    EXPECT_TRUE(qztup::ServeDone(p, st));
}

} // namespace

namespace {

TEST(QztupCalls, CircuitTimersSetByNumber)
{
    qztup::Bytes w = qztup::CircuitRequest(17, 17, 0x1001, 0x2002, 15);
    // t12 lands at index 11 and t25 at index 19, the last slot, since the circuit record has no
    // t20 to t24.
    qztup::SetCircuitTimer(&w, 12, 2);
    qztup::SetCircuitTimer(&w, 25, 9);
    qztup::SetCircuitTimer(&w, 20, 7); // none: unchanged
    TupCircCfg c{};
    tupCircDecode(w.data() + TUP_MDU_WIRE(TUP_MDU_DATA), &c);
    EXPECT_EQ(c.tmr[11].value, 2);
    EXPECT_EQ(c.tmr[19].value, 9);
    // This is the slot just before t12, where an index off by one would show.
    EXPECT_EQ(c.tmr[10].value, 300); // t11 keeps the host's default
}

TEST(QztupUnit, GroupRecordsAndTheRangeOfAGroupRequest)
{
    // Circuit number and count are left to their defaults of 0; the group number alone addresses
    // the request.
    qztup::Bytes u = qztup::Request(TUP_OP_HWBLOCK, TUP_EL_GROUP, 0, 7);
    TupMduFields f{};
    tupMduDecode(u.data(), &f);
    EXPECT_EQ(f.groupId, 7);
    EXPECT_EQ(f.entType, TUP_EL_GROUP);
    // One buffer serves two layouts in turn: a group status first, then the group record encoded
    // over it. The status line has to be checked before that.
    uint8_t d[TUP_MDU_DATA_LEN] = {};
    d[TUP_GRPSTA_ALTOPC + 3] = 0x11;
    d[TUP_GRPSTA_DPC + 3] = 0x22;
    d[TUP_GRPSTA_CIC + 1] = 17;
    d[TUP_GRPSTA_RANGE] = 7;
    d[TUP_GRPSTA_COUNT + 1] = 8;
    EXPECT_EQ(qztup::DescribeGroupStatus(d), "altOpc 0x11 dpc 0x22 cic 17 range 7 count 8");
    uint8_t st[TUP_GRPSTS_LEN] = {};
    EXPECT_EQ(qztup::DescribeGroupStats(st), "no messages");
    // The first kind received and the last kind sent test both ends of the name table, and also
    // that received counters come first.
    st[TUP_GRPSTS_RX(TUP_GS_HGB) + 3] = 2;
    st[TUP_GRPSTS_TX(TUP_GS_GRA) + 3] = 1;
    EXPECT_EQ(qztup::DescribeGroupStats(st), "HGBRx 2 GRATx 1");
    TupGrpCfg g{};
    g.groupId = 1;
    g.range = 0;
    g.count = 4;
    g.cic = 1;
    tupGrpCfgEncode(&g, d);
    // The space after the 1 belongs to the comparison, so 10 or 17 would not pass.
    EXPECT_EQ(qztup::DescribeRecord(TUP_EL_GROUP, d).substr(0, 10), "groupId 1 ");
    qztup::Bytes r = qztup::SduRequest(TUP_PRIM_CNTRLREQ, 16, 0, 17);
    // Range 7 covers eight circuits, and the eight set bits of 0xFF fill entries 0 to 7; entry 8
    // must stay 0.
    qztup::SetRange(&r, 7, 0xFF);
    TupStaCallFields sc;
    tupStaCallDecode(r.data(), &sc);
    EXPECT_EQ(sc.range.pres, 1);
    EXPECT_EQ(sc.range.val, 7);
    EXPECT_EQ(sc.statusMap[7], 1);
    EXPECT_EQ(sc.statusMap[8], 0);
}

} // namespace
