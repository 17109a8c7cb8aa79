// Indications and confirms: what reaches the host for each selector, the compatibility pairs
// by variant, the fixed layouts, and every body read back by the host side to the same octets.
#include "si_fixture.h"
#include "ss7/ss_hframe_host.h"

#include <cstring>

namespace sitest {
namespace {

SiAllPdus pdu, back; // large: kept off the test's stack

class SiUiInd : public SiTest {
protected:
    Pst pst{};
    void SetUp() override
    {
        SiTest::SetUp();
        configure();
        pst = siInit.lmPst; // a host user's post structure
        pst.selector = 0;
        memset(&pdu, 0, sizeof pdu);
    }
    // the one message sent to the host: its event and the octets after it
    Bytes sent(U8 event)
    {
        std::vector<Answer> a = answers();
        EXPECT_EQ(a.size(), 1u);
        if (a.size() != 1)
            return {};
        EXPECT_EQ(a[0].event, event);
        return Bytes(a[0].data.begin() + a[0].start + 1, a[0].data.begin() + a[0].end);
    }
    // the host side's reading of an indication, and the octets it packs back to
    Bytes reread(U8 event, const Bytes &b, SiReqHdr *h, Bool bicc)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsgIdx(0, 0, &m, 0), ROK);
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
        memset(&back, 0, sizeof back);
        EXPECT_EQ(siUnpkInd(event, m, h, &back), ROK);
        MsgLen left = 0;
        SFndLenMsg(m, &left);
        EXPECT_EQ(left, 0);
        SPutMsg(m);
        m = nullptr;
        EXPECT_EQ(SGetMsgIdx(0, 0, &m, SS_BUF_DATA), ROK);
        U16 err = 0;
        EXPECT_EQ(siPkIndBodyAll(event, h->evntType, &back, bicc, m, &err), ROK);
        EXPECT_EQ(siPkIndFixed(event, h, m, &err), ROK);
        return ss7hf::Take(m);
    }
};

TEST_F(SiUiInd, ConnectIndicationCarriesBothPairMembers)
{
    pdu.m.initAddress.parmCom.eh.pres = 1;
    pdu.m.initAddress.biccParmCom.eh.pres = 1;
    for (U8 bicc : {0, 1}) {
        SCOPED_TRACE(int(bicc));
        siBiccVariant = bicc;
        ASSERT_EQ(SiUiSitConInd(&pst, 3, 0x11, 0x22, 7, &pdu), ROK);
        Bytes b = sent(SI_IND_CONIND);
        ASSERT_EQ(b.size(), 14u + 66 + (bicc ? 1 + 27 : 1 + 21) + 8);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 14),
                  (Bytes{0, 3, 0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 7}));
        size_t at = 14 + 28; // natConInd .. remotOper
        if (bicc) {
            EXPECT_EQ(b[at], 0);     // parmCom: one absent octet
            EXPECT_EQ(b[at + 1], 1); // biccParmCom in full
        } else {
            EXPECT_EQ(b[at], 1);
            EXPECT_EQ(b[at + 22], 0);
        }
        SiReqHdr h{};
        EXPECT_EQ(reread(SI_IND_CONIND, b, &h, bicc), b);
        EXPECT_EQ(h.spId, 3);
        EXPECT_EQ(h.circuit, 7u);
    }
    siBiccVariant = 0;
}

TEST_F(SiUiInd, ErrorIndicationIsAStatusIndicationWithTheCauseAlone)
{
    EXPECT_EQ(SiUiSitErrInd(&pst, 1, 2, 3, 4, 1, 31), ROK);
    Bytes b = sent(SI_IND_STAIND);
    Bytes want = {0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 1, 2,
                  0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x1F, 0x00};
    want.resize(want.size() + 8, 0);
    EXPECT_EQ(b, want);
    EXPECT_EQ(SiUiSitReattInd(&pst, 1, 2, 3, 4, 0, 16), ROK);
    b = sent(SI_IND_STAIND);
    EXPECT_EQ(b[15], 1);
    EXPECT_EQ(b[22], 16);
}

TEST_F(SiUiInd, BindConfirmAndCongestionLayouts)
{
    ASSERT_EQ(SiUiSitBndCfm(&pst, 0x0102), ROK);
    Bytes b = sent(SI_IND_BNDCFM);
    Bytes want(14, 0);
    want[0] = 1, want[1] = 2;
    EXPECT_EQ(b, want);
    ASSERT_EQ(SiUiSitCongInd(&pst, 5, 9, 2), ROK);
    b = sent(SI_IND_CONGIND);
    Bytes cong(19, 0);
    cong[15] = 9, cong[17] = 5, cong[18] = 2;
    EXPECT_EQ(b, cong);
    SiReqHdr h{};
    EXPECT_EQ(reread(SI_IND_CONGIND, b, &h, 0), b);
    EXPECT_EQ(h.spId, 5);
    EXPECT_EQ(h.evntType, 2);
}

TEST_F(SiUiInd, SelectorsOtherThanZeroPostNothing)
{
    struct Case {
        Selector sel;
        const char *log;
        S16 r;
    } cases[] = {{1, "siPkUiSitConInd() Failed, invalid selector [0][err2722]", RFAILED},
                 {2, "PtUiSitConInd() called [0][err1535]", ROK},
                 {3, "siPkUiSitConInd() Failed, invalid selector [0][err2722]", RFAILED}};
    U32 free0 = ssDefPoolFree();
    for (const Case &c : cases) {
        clearAlarms();
        pst.selector = c.sel;
        EXPECT_EQ(SiUiSitConInd(&pst, 0, 1, 2, 3, &pdu), c.r);
        EXPECT_EQ(logs(c.log), 1) << int(c.sel);
        EXPECT_EQ(answers().size(), 0u);
        EXPECT_EQ(ssDefPoolFree(), free0);
    }
    // the bind confirm's stub logs nothing; selector 1 is refused with its own name
    clearAlarms();
    pst.selector = 2;
    EXPECT_EQ(SiUiSitBndCfm(&pst, 0), ROK);
    EXPECT_EQ(logs(""), 0);
    pst.selector = 1;
    EXPECT_EQ(SiUiSitRelInd(&pst, 0, 1, 2, 3, &pdu), RFAILED);
    EXPECT_EQ(logs("siPkUiSitRelInd() Failed, invalid selector [0][err3054]"), 1);
}

TEST_F(SiUiInd, AnIndicationBeyondTheRoomInFrontIsAPackingFailure)
{
    // ten strings of 136 octets: more than the room in front of a new message
    SiTknStr *strs[] = {&pdu.m.initAddress.cdPtyNum.addrSig, &pdu.m.initAddress.cgPtyNum.addrSig,
                        &pdu.m.initAddress.redirgNum.addrSig, &pdu.m.initAddress.origCdNum.addrSig,
                        &pdu.m.initAddress.usr2UsrInfo.info, &pdu.m.initAddress.accTrans.infoElmts,
                        &pdu.m.initAddress.chargeNum.addrSig, &pdu.m.initAddress.netFac.netFac,
                        &pdu.m.initAddress.genDigits.digits, &pdu.m.initAddress.genNmb.addrSig};
    for (SiTknStr *s : strs) {
        s->pres = 1;
        s->len = SI_TKNSTR_LEN;
    }
    pdu.m.initAddress.cdPtyNum.eh.pres = pdu.m.initAddress.cgPtyNum.eh.pres = 1;
    pdu.m.initAddress.redirgNum.eh.pres = pdu.m.initAddress.origCdNum.eh.pres = 1;
    pdu.m.initAddress.usr2UsrInfo.eh.pres = pdu.m.initAddress.accTrans.eh.pres = 1;
    pdu.m.initAddress.chargeNum.eh.pres = pdu.m.initAddress.netFac.eh.pres = 1;
    pdu.m.initAddress.genDigits.eh.pres = pdu.m.initAddress.genNmb.eh.pres = 1;
    U32 free0 = ssDefPoolFree();
    EXPECT_NE(SiUiSitConInd(&pst, 0, 1, 2, 3, &pdu), ROK);
    EXPECT_EQ(logs("Packing failure"), 1);
    EXPECT_EQ(answers().size(), 0u);
    EXPECT_EQ(ssDefPoolFree(), free0);
}

TEST_F(SiUiInd, AFailedPostIsLoggedAndReturned)
{
    U32 free0 = ssDefPoolFree();
    pst.srcEnt = 99; // no layer of this board: the runtime refuses the post
    EXPECT_EQ(SiUiSitRelCfm(&pst, 0, 1, 2, 3, &pdu), RFAILED);
    EXPECT_EQ(logs("siPkUiSitRelCfm() Failed, post failed"), 1);
    EXPECT_EQ(answers().size(), 0u);
    EXPECT_EQ(ssDefPoolFree(), free0);
}

// Bodies of their own in indications, and a status indication without a structure.
TEST_F(SiUiInd, IndicationBodies)
{
    // SGM begins with genNmb and ends with accTrans
    pdu.m.segmentation.genNmb.eh.pres = 3;
    pdu.m.segmentation.accTrans.eh.pres = 4;
    SiUiSitCnStInd(&pst, 0, 1, 2, 3, &pdu, 18);
    Bytes b = sent(SI_IND_CNSTIND);
    // genNmb present with its eight tokens absent, five absent places, accTrans with one token
    ASSERT_EQ(b.size(), 15u + 9 + 5 + 2 + 8);
    EXPECT_EQ(b[15], 3);
    EXPECT_EQ(b[15 + 9 + 5], 4);
    // FAA as FAR: usr2UsrInd before callRef
    memset(&pdu, 0, sizeof pdu);
    pdu.m.facilAccpt.callRef.eh.pres = 6;
    SiUiSitFacInd(&pst, 0, 1, 2, 3, 5, &pdu);
    b = sent(SI_IND_FACIND);
    EXPECT_EQ(b[15 + 4], 6);
    // status: the records by event type, all absent without a structure
    struct Case {
        U8 type;
        size_t places;
    } cases[] = {{30, 0}, {38, 0}, {33, 2}, {37, 2}, {6, 2}, {25, 7}, {1, 1}, {44, 1}, {45, 0}};
    for (const Case &c : cases) {
        SiUiSitStaInd(&pst, 0, 1, 2, 3, 0, c.type, nullptr);
        b = sent(SI_IND_STAIND);
        EXPECT_EQ(b.size(), 16u + c.places + 8) << int(c.type);
        EXPECT_EQ(Bytes(b.begin() + 16, b.end()), Bytes(c.places + 8, 0));
    }
}

// Every indication body with every record present: read by the host side and packed again to
// the same octets, in both kinds of variant.
TEST_F(SiUiInd, EveryIndicationRoundTrips)
{
    struct Case {
        U8 event;
        std::vector<U8> types;
    } cases[] = {
        {SI_IND_CONCFM, {0}}, {SI_IND_CONIND, {0}}, {SI_IND_DATIND, {0, 1}},
        {SI_IND_RESMIND, {0}}, {SI_IND_SUSPIND, {0}}, {SI_IND_RELCFM, {0}}, {SI_IND_RELIND, {0}},
        {SI_IND_CNSTIND, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 18, 20}},
        {SI_IND_FACIND, {0, 1, 2, 3, 4, 5, 9}},
        {SI_IND_STAIND, {1, 2, 4, 6, 7, 9, 25, 26, 27, 28, 33, 37, 39, 30}},
        {SI_IND_RAWIND, {0}},
    };
    for (U8 bicc : {0, 1})
        for (const Case &c : cases)
            for (U8 t : c.types) {
                SCOPED_TRACE(testing::Message()
                             << int(c.event) << "/" << int(t) << "/" << int(bicc));
                siBiccVariant = bicc;
                memset(&pdu, 0, sizeof pdu);
                const SiBodyDef *d = siIndBody(c.event, t);
                U8 *base = reinterpret_cast<U8 *>(&pdu);
                for (U32 i = 0; d != nullptr && i < d->nmbEnts; i++) {
                    const SiBodyEnt &e = d->ents[i];
                    base[e.off] = 1; // the record (a pair's BICC member) present
                    if (e.kind != SI_BE_REC)
                        base[e.off2] = 1;
                    base[e.off + 4] = 1; // its first token present with a value
                    base[e.off + 5] = static_cast<U8>(i + 1);
                }
                if (c.event == SI_IND_RAWIND) {
                    pdu.m.rawPdu.length = 5;
                    memcpy(pdu.m.rawPdu.data, "\x01\x02\x03\x04\x05", 5);
                } else {
                    pdu.extElmt[3].eh.pres = 1;
                    pdu.extElmt[3].tknExt = {1, 0xC1, 1, 0, {7}};
                }
                SiReqHdr h{};
                switch (c.event) {
                case SI_IND_DATIND:
                    SiUiSitDatInd(&pst, 1, 2, 3, 4, t, &pdu);
                    break;
                case SI_IND_CNSTIND:
                    SiUiSitCnStInd(&pst, 1, 2, 3, 4, &pdu, t);
                    break;
                case SI_IND_FACIND:
                    SiUiSitFacInd(&pst, 1, 2, 3, 4, t, &pdu);
                    break;
                case SI_IND_STAIND:
                    SiUiSitStaInd(&pst, 1, 2, 3, 4, 1, t, &pdu);
                    break;
                default: {
                    S16 (*fns[])(Pst *, SuId, U32, U32, U32, SiAllPdus *) = {
                        SiUiSitConCfm, SiUiSitConInd, SiUiSitResmInd, SiUiSitSuspInd,
                        SiUiSitRelCfm, SiUiSitRelInd, SiUiSitRawInd};
                    U8 evs[] = {SI_IND_CONCFM, SI_IND_CONIND, SI_IND_RESMIND, SI_IND_SUSPIND,
                                SI_IND_RELCFM, SI_IND_RELIND, SI_IND_RAWIND};
                    for (size_t k = 0; k < sizeof evs; k++)
                        if (evs[k] == c.event)
                            fns[k](&pst, 1, 2, 3, 4, &pdu);
                }
                }
                Bytes b = sent(c.event);
                ASSERT_FALSE(b.empty());
                EXPECT_EQ(reread(c.event, b, &h, bicc), b);
                EXPECT_EQ(h.circuit, 4u);
                if (c.event == SI_IND_RAWIND) {
                    EXPECT_EQ(Bytes(b.begin() + 14, b.end()), (Bytes{0, 5, 1, 2, 3, 4, 5}));
                }
            }
    siBiccVariant = 0;
}

} // namespace
} // namespace sitest
