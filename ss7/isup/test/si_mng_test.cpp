// Layer management beyond configuration: control, statistics and status requests from the host,
// their confirms and error indications, and what the circuit actions send.
#include "si_sup_fixture.h"

namespace sitest {
namespace {

class SiMng : public SiSup {
protected:
    // a control request: subAction, action, the cirId word, elmnt and its instances
    Image cntrl(U8 sub, U8 action, U32 cirId, S16 elmnt = STICIR, S16 inst1 = 0, U16 inst2 = 0)
    {
        Image i(SI_TCNTRL, elmnt, inst1);
        siImgSetU16(i.b, SI_HDR_ELMNTINST2, inst2);
        i.b[28] = action;
        i.b[29] = sub;
        siImgSetU32(i.b, 32, cirId);
        return i;
    }
    // the answer of one request: its event and image
    U8 answer(U8 event, const Image &img, Bytes *out = nullptr)
    {
        request(event, img);
        std::vector<Answer> a;
        for (Answer &x : answers())
            if (x.event == SI_EV_CNTRLCFM || x.event == SI_EV_ERRIND || x.event == SI_EV_STSCFM ||
                x.event == SI_EV_STACFM)
                a.push_back(x);
        EXPECT_EQ(a.size(), 1u);
        if (a.empty())
            return 0;
        EXPECT_EQ(a[0].end, SI_ANS_END);
        if (out != nullptr)
            *out = Bytes(a[0].data.begin() + 4, a[0].data.end());
        return a[0].event;
    }
    static U32 u32(const Bytes &b, size_t off)
    {
        return U32(b[off]) << 24 | U32(b[off + 1]) << 16 | U32(b[off + 2]) << 8 | b[off + 3];
    }
};

// Circuit actions: block, unblock, reset, delete, validate; what is refused is answered with the
// error indication (a circuit that is not configured and a delete of a circuit with a call too).
TEST_F(SiMng, CircuitControls)
{
    struct Case {
        U8 action;
        U32 cirId;
        U8 answer;
        std::vector<int> out;
    } cases[] = {
        {2, 1, SI_EV_CNTRLCFM, {SI_MT_BLO}},
        {1, 1, SI_EV_CNTRLCFM, {SI_MT_UBL}},
        {4, 2, SI_EV_CNTRLCFM, {SI_MT_RSC}},
        {7, 5, SI_EV_CNTRLCFM, {}},
        {7, 9, SI_EV_ERRIND, {}},  // not configured: alarm 21
        {9, 1, SI_EV_ERRIND, {}},  // no such action
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.action) * 100 + int(c.cirId));
        EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(1, c.action, c.cirId)), c.answer);
        EXPECT_EQ(sent(), c.out);
    }
    EXPECT_EQ(cir(5), nullptr);
    EXPECT_EQ(siCp.cirCnt, 4u);
    EXPECT_EQ(alarms(0x4900 + 21), 1);
    // a circuit with a call is not deleted
    ASSERT_NE(cir(2)->siCon, nullptr); // the reset's call
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(1, 7, 2)), SI_EV_ERRIND);
    EXPECT_NE(cir(2), nullptr);
    EXPECT_EQ(alarms(0x4900 + 52), 1);
    siRelCon(cir(2)->siCon);
    // the element must be the circuit
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(1, 2, 1, STGEN)), SI_EV_ERRIND);
    // denied in the backup role
    siRunState = 2;
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(1, 2, 1)), SI_EV_ERRIND);
    EXPECT_TRUE(sent().empty());
}

// The layer's switches: alarms off (subaction 3, action 2), traces or-ed and cleared.
TEST_F(SiMng, Switches)
{
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(3, 2, 0)), SI_EV_CNTRLCFM);
    request(SI_EV_CFGREQ, cirImage(7, 0x107, kFar));
    answers();
    EXPECT_EQ(alarms(0x4900 + 71), 0);
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(3, 1, 0)), SI_EV_CNTRLCFM);
    EXPECT_EQ(siInit.usta, 1);
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(2, 1, 0)), SI_EV_CNTRLCFM);
    EXPECT_EQ(siInit.acnt, 1);
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(2, 3, 0)), SI_EV_ERRIND);
    siCp.genCfg.traceFlags = 0x2000;
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(4, 1, 0x200, STNSAP, 0)), SI_EV_CNTRLCFM);
    EXPECT_EQ(siCp.genCfg.traceFlags, 0x2200u);
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(4, 2, 0x2000, STNSAP, 0)), SI_EV_CNTRLCFM);
    EXPECT_EQ(siCp.genCfg.traceFlags, 0x200u);
    // a SAP that is not configured, or elmntInst2 beyond 1
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(4, 1, 0x100, STNSAP, 1)), SI_EV_ERRIND);
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(4, 1, 0x100, STNSAP, 0, 2)), SI_EV_ERRIND);
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(9, 1, 0)), SI_EV_ERRIND);
    EXPECT_EQ(siCp.genCfg.traceFlags, 0x200u);
    // the "quiet reset" (element 35, action 16, subaction 3) is no control: an invalid subaction
    clearAlarms();
    EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(3, 16, 1)), SI_EV_ERRIND);
    EXPECT_EQ(logs("SiMiLsiCntrlReq() Failed, invalid subaction"), 1);
    EXPECT_EQ(alarms(0x4900 + 80), 1);
    EXPECT_EQ(siInit.usta, 1);
}

// Statistics: a network SAP's with action 0 reads relTx and clears it, exitTx keeps counting; a
// circuit's by its two 16-bit halves.
TEST_F(SiMng, Statistics)
{
    SiNSAPSts &n = *cbMLstPtr[0]->sts;
    n.cnt[14] = 7; // relTx
    n.cnt[29] = 3; // exitTx
    n.cnt[33] = 5; // chargeTx: carried back as the request had it
    Image s(SI_TSTS, STNSAP, 0, 0);
    siImgSetU32(s.b, 36 + 4 * 33, 99);
    Bytes img;
    EXPECT_EQ(answer(SI_EV_STSREQ, s, &img), SI_EV_STSCFM);
    EXPECT_EQ(u32(img, 36 + 4 * 14), 7u);
    EXPECT_EQ(u32(img, 36 + 4 * 29), 3u);
    EXPECT_EQ(u32(img, 36 + 4 * 33), 99u);
    EXPECT_EQ(n.cnt[14], 0u);
    EXPECT_EQ(n.cnt[29], 3u);
    EXPECT_EQ(answer(SI_EV_STSREQ, Image(SI_TSTS, STNSAP, 1, 0)), SI_EV_ERRIND);
    EXPECT_EQ(answer(SI_EV_STSREQ, Image(SI_TSTS, STNSAP, 0, 2)), SI_EV_ERRIND); // action 2
    // circuit 65537: elmntInst1 1, elmntInst2 1 (within the circuits configured, raised for it)
    siCp.genCfg.nmbCir = 65537;
    addCir(65537, 0x110);
    rx(SI_MT_BLO, 0x110);
    sent();
    Image c(SI_TSTS, STICIR, 1, 1); // action 1: nothing reset
    siImgSetU16(c.b, SI_HDR_ELMNTINST2, 1);
    EXPECT_EQ(answer(SI_EV_STSREQ, c, &img), SI_EV_STSCFM);
    EXPECT_EQ(u32(img, 36 + 4 * (SI_CS_RX + SI_CS_BLO)), 1u);
    EXPECT_EQ(cir(65537)->sts->cnt[SI_CS_RX + SI_CS_BLO], 1u);
    // the group messages discarded, after the 34 message counters (reset by action 0)
    cir(65537)->sts->cnt[SI_CS_GRPDISC] = 2;
    EXPECT_EQ(answer(SI_EV_STSREQ, c, &img), SI_EV_STSCFM);
    EXPECT_EQ(u32(img, 36 + 4 * 34), 2u);
    // the user part test counters stay through action 0
    rx(0x34, 0x110); // UPT, answered with UPA
    sent();
    siImgSetU16(c.b, 18, 0);
    EXPECT_EQ(answer(SI_EV_STSREQ, c, &img), SI_EV_STSCFM);
    EXPECT_EQ(u32(img, 36 + 4 * (SI_CS_RX + SI_CS_UPT)), 1u);
    EXPECT_EQ(u32(img, 36 + 4 * SI_CS_UPA), 1u);
    EXPECT_EQ(cir(65537)->sts->cnt[SI_CS_RX + SI_CS_BLO], 0u);
    EXPECT_EQ(cir(65537)->sts->cnt[SI_CS_GRPDISC], 0u);
    EXPECT_EQ(cir(65537)->sts->cnt[SI_CS_RX + SI_CS_UPT], 1u);
    EXPECT_EQ(cir(65537)->sts->cnt[SI_CS_UPA], 1u);
    siImgSetU16(c.b, SI_HDR_ELMNTINST2, 2);
    EXPECT_EQ(answer(SI_EV_STSREQ, c), SI_EV_ERRIND);
}

// Status of a circuit: transState by the two blocking states, 1 when unequipped.
TEST_F(SiMng, CircuitStatus)
{
    struct Case {
        U8 l, r, bits;
        Bool uneq;
        U8 trans;
    } cases[] = {{2, 0, SI_LOC_MAINT, FALSE, 3}, {2, 3, SI_LOC_MAINT, TRUE, 1},
                 {0, 0, SI_RMT_HW, FALSE, 16},   {1, 1, 0, FALSE, 9},
                 {0, 0, 0, FALSE, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.trans));
        cir(1)->lBlkState = c.l;
        cir(1)->rBlkState = c.r;
        cir(1)->cirBlkState = c.bits;
        cir(1)->unequipped = c.uneq;
        Bytes img;
        EXPECT_EQ(answer(SI_EV_STAREQ, Image(SI_TSSTA, STICIR, 0, 0), &img), SI_EV_ERRIND);
        Image s(SI_TSSTA, STICIR, 0, 0);
        siImgSetU16(s.b, SI_HDR_ELMNTINST2, 1);
        EXPECT_EQ(answer(SI_EV_STAREQ, s, &img), SI_EV_STACFM);
        EXPECT_EQ(img[28], c.trans);
        EXPECT_EQ(img[29], 12);
    }
    EXPECT_EQ(answer(SI_EV_STAREQ, Image(SI_TSSTA, STNSAP, 0, 0)), SI_EV_ERRIND);
}

// Circuit validation in ANSI92 between this layer and a far end that answers with its CLLI.
TEST_F(SiMng, CircuitValidation)
{
    up(SI_SW_ANSI92, "ANSI92");
    // the far end's test is answered with a successful response
    rx(SI_MT_CVT, 0x101);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CVR}));
    EXPECT_EQ(back.m.cirValRsp.cirValRspInd.cirValRspInd.val, 0);
    EXPECT_TRUE(back.m.cirValRsp.cirGrpCharInd.eh.pres);
    // our test, and the responses judged by the CLLI code
    memcpy(cir(1)->cfg.clli.strg, "CLLI", 4);
    cir(1)->cfg.clli.length = 4;
    struct Case {
        const char *clli;
        U8 ind;
        U16 alarm;
    } cases[] = {{"CLLI", 0, 23}, {"OTHER", 0, 22}, {"CLLI", 1, 22}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clli);
        EXPECT_EQ(answer(SI_EV_CNTRLREQ, cntrl(1, 13, 1)), SI_EV_CNTRLCFM);
        EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CVT}));
        memset(&pdu, 0, sizeof pdu);
        SiCirValRsp &r = pdu.m.cirValRsp;
        r.cirValRspInd.eh.pres = r.cirValRspInd.cirValRspInd.pres = 1;
        r.cirValRspInd.cirValRspInd.val = c.ind;
        SiCirGrpCharInd &g = r.cirGrpCharInd;
        g.eh.pres = g.cirGrpCarInd.pres = g.dblSzngInd.pres = g.alarmCarInd.pres =
            g.contChkReqInd.pres = 1;
        r.clli.eh.pres = r.clli.clliCode.pres = 1;
        r.clli.clliCode.len = static_cast<U8>(strlen(c.clli));
        memcpy(r.clli.clliCode.val, c.clli, strlen(c.clli));
        clearAlarms();
        rx(SI_MT_CVR, 0x101, &pdu);
        EXPECT_EQ(alarms(0x4900 + c.alarm), 1);
    }
    // a test for a CIC that is not configured: a failed response
    rx(SI_MT_CVT, 0x120);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CVR}));
    EXPECT_EQ(back.m.cirValRsp.cirValRspInd.cirValRspInd.val, 1);
    EXPECT_EQ(cir(1)->sts->cnt[SI_CS_CVT], 3u);
    EXPECT_EQ(cir(1)->sts->cnt[SI_CS_RX + SI_CS_CVR], 3u);
}

} // namespace
} // namespace sitest
