// Control, status and statistics requests, their confirms, status indications and traces.
#include "sp_fixture.h"

#include <cstring>

namespace sptest {
namespace {

// Builds a management image, hands it to the layer with ask or request, then compares the result
// code, the returned image and the logged alarms with what the layer holds in spCb. Values are
// often planted straight into spCb, so a reply can be checked field by field without running
// traffic. Configuration comes first where a test needs it, since a control request is refused
// with SCCP_NOGENCFG without it. The later tests call the indication, text and trace functions
// directly.
class SpLm : public SpTest {};

TEST_F(SpLm, ControlSetsAlarmLevelAndTrace)
{
    configure();
    // The level travels in the first element instance: 3 also sets bit 0 of ssRt.traceFlags, 2
    // clears it again, and 4 is refused with the level left at 2.
    Image lvl(SP_TCNTRL, STGEN, 3);
    lvl.b[SP_CNTRL_SUBACTION] = 3;
    EXPECT_EQ(ask(SP_EV_CNTRLREQ, lvl), SCCP_SUCCESS);
    EXPECT_EQ(spAlarmLevel(), 3);
    EXPECT_TRUE(ssRt.traceFlags & 1u);
    lvl.u16(SP_HDR_ELMNTINST1, 2);
    EXPECT_EQ(ask(SP_EV_CNTRLREQ, lvl), SCCP_SUCCESS);
    EXPECT_FALSE(ssRt.traceFlags & 1u);
    lvl.u16(SP_HDR_ELMNTINST1, 4);
    EXPECT_EQ(ask(SP_EV_CNTRLREQ, lvl), SCCP_PARAM);
    EXPECT_EQ(spAlarmLevel(), 2);

    Image trc(SP_TCNTRL, STGEN);
    trc.b[SP_CNTRL_SUBACTION] = 4;
    trc.b[SP_CNTRL_ACTION] = 1;
    EXPECT_EQ(ask(SP_EV_CNTRLREQ, trc), SCCP_SUCCESS);
    EXPECT_EQ(spTraceFlags(), 1);
    // A refused action must leave the trace flags as they were, so they still read 1 afterwards.
    trc.b[SP_CNTRL_ACTION] = 3;
    clearAlarms();
    EXPECT_EQ(ask(SP_EV_CNTRLREQ, trc), SCCP_PARAM);
    EXPECT_EQ(errors(19074), 1);
    EXPECT_EQ(spTraceFlags(), 1);
    trc.b[SP_CNTRL_SUBACTION] = 9;
    EXPECT_EQ(ask(SP_EV_CNTRLREQ, trc), SCCP_PARAM);
}

// There is no configure() here on purpose. The first row has a good header and fails only for the
// absent general configuration; the other rows still get SCCP_PARAM, so their header faults are
// found before that state matters.
TEST_F(SpLm, HeaderChecksOfTheThreeRequests)
{
    struct Case {
        U8 ev;
        Image img;
        U16 result;
        U32 err;
    } cases[] = {
        {SP_EV_CNTRLREQ, Image(SP_TCNTRL, STGEN), SCCP_NOGENCFG, 19047},
        {SP_EV_CNTRLREQ, Image(SP_TSTS, STGEN), SCCP_PARAM, 19071},
        {SP_EV_CNTRLREQ, Image(SP_TCNTRL, STGEN, 0, 0, 20), SCCP_PARAM, 19072},
        {SP_EV_STAREQ, Image(SP_TCFG, STSAP), SCCP_PARAM, 19075},
        {SP_EV_STAREQ, Image(SP_TSSTA, STSAP, 0, 0, 1), SCCP_PARAM, 19076},
        {SP_EV_STSREQ, Image(SP_TCFG, STGEN), SCCP_PARAM, 19081},
        {SP_EV_STSREQ, Image(SP_TSTS, STGEN, 0, 0, 1), SCCP_PARAM, 19082},
    };
    for (Case &c : cases) {
        // Cleared for each row, so that the count of 1 belongs to this request alone.
        clearAlarms();
        EXPECT_EQ(ask(c.ev, c.img), c.result) << c.err;
        EXPECT_EQ(errors(c.err), 1) << c.err;
    }
}

TEST_F(SpLm, StatusOfAUserSap)
{
    configure();
    ASSERT_EQ(cfg(sapImage(0)), SCCP_SUCCESS);
    spCb.sapList[0]->inCongLevel = 2;
    // Planted in the second point code entry. Entries are 8 octets apart with the status 4 octets
    // in, so it is read back at 1 * 8 + 4 = 12.
    spCb.sapList[0]->opc[1].status = 5;
    request(SP_EV_STAREQ, Image(SP_TSSTA, STSAP, 0));
    Answer a = only(SP_EV_STACFM);
    EXPECT_EQ(a.result(), SCCP_SUCCESS);
    EXPECT_EQ(cmImgGetU16(a.img(), SP_SSTA_NMBMLTOPC), 2);
    EXPECT_EQ(cmImgGetU32(a.img(), SP_SSTA_OPCS + 8), 0x102u);
    EXPECT_EQ(cmImgGetU16(a.img(), SP_SSTA_OPCS + 12), 5);
    EXPECT_EQ(cmImgGetU32(a.img(), SP_SSTA_OPCS + 16), 0u); // exactly two
    EXPECT_EQ(a.img()[SP_SSTA_INCONG], 2);
    // A SAP that is not configured gives SCCP_NOTFOUND, while an element that has no status gives
    // SCCP_PARAM.
    EXPECT_EQ(ask(SP_EV_STAREQ, Image(SP_TSSTA, STSAP, 1)), SCCP_NOTFOUND);
    EXPECT_EQ(ask(SP_EV_STAREQ, Image(SP_TSSTA, STGEN, 0)), SCCP_PARAM);
}

TEST_F(SpLm, StatisticsReportAndReset)
{
    configure();
    ASSERT_EQ(cfg(sapImage(0)), SCCP_SUCCESS);
    ASSERT_EQ(cfg(nsapImage(0)), SCCP_SUCCESS);
    spCb.sts.c[0] = 7;
    spCb.sts.c[24] = 9;
    spCb.sapList[0]->sts.c[6] = 4;
    spCb.nSapList[0]->sts.c[9] = 3;
    // Not a stored counter: this one flagged local reference shows up as the value 1 at offset 40,
    // right after counter 9.
    spCb.nSapList[0]->lclRef[1]->fflag = 1;
    // Counters are 32 bits wide, so the offset is the index times 4: c[24] is at 96, c[6] at 24
    // and c[9] at 36.
    struct Case {
        S16 elmnt;
        U32 off; // counter offset
        U32 value;
    } cases[] = {{STGEN, 0, 7}, {STGEN, 96, 9}, {STSAP, 24, 4}, {STNSAP, 36, 3}, {STNSAP, 40, 1}};
    for (const Case &c : cases) {
        Image i(SP_TSTS, c.elmnt);
        // Needed because the general and network SAP counters are each read twice; a reset on the
        // first read would make the second one see 0.
        i.u16(SP_HDR_ELMNTINST2, 1); // report only
        request(SP_EV_STSREQ, i);
        Answer a = only(SP_EV_STSCFM);
        EXPECT_EQ(a.result(), SCCP_SUCCESS);
        EXPECT_EQ(cmImgGetU32(a.img(), SP_STS_COUNTERS + c.off), c.value) << c.elmnt << " " << c.off;
    }
    for (S16 e : {STGEN, STSAP, STNSAP}) {
        Image i(SP_TSTS, e); // action 0: report and reset
        EXPECT_EQ(ask(SP_EV_STSREQ, i), SCCP_SUCCESS);
    }
    EXPECT_EQ(spCb.sts.c[0], 0u);
    EXPECT_EQ(spCb.sapList[0]->sts.c[6], 0u);
    EXPECT_EQ(spCb.nSapList[0]->sts.c[9], 0u);
    Image bad(SP_TSTS, 4);
    EXPECT_EQ(ask(SP_EV_STSREQ, bad), SCCP_PARAM);
    Image act2(SP_TSTS, STGEN);
    act2.u16(SP_HDR_ELMNTINST2, 2);
    EXPECT_EQ(ask(SP_EV_STSREQ, act2), SCCP_PARAM);
    EXPECT_EQ(ask(SP_EV_STSREQ, Image(SP_TSTS, STSAP, 5)), SCCP_NOTFOUND);
    EXPECT_EQ(ask(SP_EV_STSREQ, Image(SP_TSTS, STNSAP, -1)), SCCP_NOTFOUND);
}

TEST_F(SpLm, StatusIndicationsGatedByAlarmLevel)
{
    configure(genImage(2, 2, 4, 0));
    spSendLmSta(17, 2, 1, 0, 0, 0);
    // The alarm number is 0x4800 plus the event, so event 17 would be 0x4811; the range covers
    // events 0 to 18.
    for (U32 n = 0x4800; n <= 0x4812; n++)
        EXPECT_EQ(alarms(n), 0);
    Image lvl(SP_TCNTRL, STGEN, 1);
    lvl.b[SP_CNTRL_SUBACTION] = 3;
    EXPECT_EQ(ask(SP_EV_CNTRLREQ, lvl), SCCP_SUCCESS);
    spSendLmSta(17, 2, 1, 0, 0, 0);
    EXPECT_EQ(alarms(0x4811, "SCCP User Sap 2 Queue Congestion Level = 1"), 1);
}

TEST_F(SpLm, AnswersWithASelectorAbove2AreDropped)
{
    configure();
    // A zeroed image carries event 0, which is why the alarm expected below is 0x4800 with the
    // routing error text.
    U8 img[SP_MNGMT_LEN] = {};
    Pst p{};
    p.srcEnt = kLm;
    p.selector = 3;
    // With selector 3 the two confirms still return ROK; only the status indication reports the
    // failure.
    EXPECT_EQ(SpMiLspCfgCfm(&p, img), ROK);
    EXPECT_EQ(SpMiLspStsCfm(&p, 0, img), ROK);
    EXPECT_EQ(SpMiLspStaInd(&p, img), RFAILED);
    p.selector = 2;
    EXPECT_EQ(SpMiLspStaInd(&p, img), ROK); // every entry of a matrix is the same function
    EXPECT_EQ(alarms(0x4800, "SCCP Routing Error"), 1);
    EXPECT_EQ(answers().size(), 0u);
}

TEST_F(SpLm, AlarmTexts)
{
    // The instances fill the gaps in the text, as SAP 4 and SSN 8 do for event 1. Events without a
    // text of their own, 9 and 25 here, fall back to the bare number.
    struct Case {
        U16 ev;
        S16 e, i1, i2;
        const char *text;
    } cases[] = {
        {0, 0, 0, 0, "SCCP Routing Error"},
        {1, 0, 4, 8, "SCCP User Sap 4 [SSN 8] Out of Service"},
        {2, 0, 4, 8, "SCCP User Sap 4 [SSN 8] In Service"},
        {12, 0, 0, 0, "SCCP Now Primary"},
        {10, 0, 0, 0, "WARNING: All SCCP Connections in Use"},
        {18, 0, 2, 0, "SCCP Memory Congestion Level = 2"},
        {9, 0, 0, 0, "SCCP Status indication: 9"},
        {25, 0, 0, 0, "SCCP Status indication: 25"},
    };
    for (const Case &c : cases) {
        U8 u[SP_MNGMT_LEN] = {};
        cmImgSetU16(u, SP_HDR_ELMNT, static_cast<U16>(c.e));
        cmImgSetU16(u, SP_HDR_ELMNTINST1, static_cast<U16>(c.i1));
        cmImgSetU16(u, SP_HDR_ELMNTINST2, static_cast<U16>(c.i2));
        cmImgSetU16(u, SP_USTA_EVNT, c.ev);
        char t[128];
        spStaText(u, t, sizeof t);
        EXPECT_STREQ(t, c.text);
    }
}

TEST_F(SpLm, TraceCopiesAtMost280Octets)
{
    configure();
    spGenTrc(1, nullptr); // trace off: nothing
    Image trc(SP_TCNTRL, STGEN);
    trc.b[SP_CNTRL_SUBACTION] = 4;
    trc.b[SP_CNTRL_ACTION] = 1;
    ASSERT_EQ(ask(SP_EV_CNTRLREQ, trc), SCCP_SUCCESS);
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    // 300 octets exceed the 280 that are copied. Each holds its index modulo 256, so octet 279 is
    // 23, and octet 280 would be 24 rather than 0 if the copy ran on.
    std::vector<U8> b(300);
    for (size_t i = 0; i < b.size(); i++)
        b[i] = static_cast<U8>(i);
    SAddPstMsgMult(b.data(), 300, m);
    spGenTrc(2, m);
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    EXPECT_EQ(len, 300); // not taken out of the message
    // The trace only copies from the message, so the test still owns it and has to free it.
    SPutMsg(m);
    std::vector<Answer> a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, SP_EV_TRCIND);
    EXPECT_EQ(a[0].end, SP_ANS_END);
    const U8 *img = a[0].img();
    EXPECT_EQ(img[SP_HDR_MSGTYPE], SP_TTRC);
    EXPECT_EQ(cmImgGetU16(img, SP_TRC_EVNT), 2);
    EXPECT_EQ(cmImgGetU16(img, SP_TRC_LEN), 280);
    EXPECT_EQ(img[SP_TRC_PARM + 279], static_cast<U8>(279));
    EXPECT_EQ(img[SP_TRC_PARM + 280], 0);
}

} // namespace
} // namespace sptest
