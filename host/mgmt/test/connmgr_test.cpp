// connmgr over a scripted mgmtbase and hlk: each sender's request in golden bytes, its image
// decoded by the SCCP layer's own description (sp_img.h) into the record's fields; the confirm's
// result and the transport's own codes; the BCD converters.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hlk/hlk.h"
#include "hlk_double.h"
#include "mgmt/connmgr.h"
#include "sp_img.h"

namespace {

using hlkdouble::Bytes;
using hlkdouble::S;
using hlkdouble::Wait;

// A request has its image 3 octets into the content, at 15, but the confirm has it 4 octets in, at
// 16. Mixing up the two offsets shifts every field by one.
constexpr size_t kData = 12, kImg = kData + 3;

// The board's confirm of a request: the content (event + 1 at data[1]) with the image back from
// data octet 4 and the result in elmntInst2.
Wait Confirm(const Bytes &req, uint16_t result)
{
    Wait w;
    w.packet.assign(kData + SP_ANS_END, 0);
    // The first eight octets go back as they came; the start and end indexes after them are
    // written high octet first.
    memcpy(w.packet.data(), req.data(), 8);
    w.packet[8] = 0, w.packet[9] = SP_ANS_START;
    w.packet[10] = SP_ANS_END >> 8, w.packet[11] = SP_ANS_END & 0xFF;
    w.packet[kData + SP_ANS_START] = req[kData] + 1;
    memcpy(w.packet.data() + kData + 4, req.data() + kImg, SP_MNGMT_LEN);
    // This must follow the copy of the image, which would otherwise overwrite the result with the
    // request's own value.
    cmImgSetU16(w.packet.data() + kData + 4, SP_HDR_ELMNTINST2, result);
    return w;
}

class Connmgr : public ::testing::Test {
protected:
    void SetUp() override
    {
        hlkdouble::Reset();
        bSccpMgmtDebug = 0;
        // The lambda reads the member when a request arrives, so a test can change the result
        // after SetUp. Opening the board sends nothing itself, or the first Sent() would find two
        // requests.
        S().answer = [this](const Bytes &req) { return std::vector<Wait>{Confirm(req, result)}; };
        ASSERT_EQ(SccpMgmtInit(1, 30, 0), 0u);
    }
    // Board 1 is closed after each test because its open state is kept outside the fixture; its
    // result does not matter here.
    void TearDown() override { SccpMgmtTerm(1); }
    // The one image sent since the last call.
    const uint8_t *Sent()
    {
        // With nothing sent, the check fails but the test goes on over 600 zero octets instead of
        // reading an empty list. The returned pointer lies in last, so the next call replaces what
        // it points to; the tests fetch it anew after each send.
        EXPECT_EQ(S().sent.size(), 1u);
        last = S().sent.empty() ? Bytes(600, 0) : S().sent.back();
        S().sent.clear();
        return last.data() + kImg;
    }
    uint16_t result = 0;
    Bytes last;
};

uint16_t U16(const uint8_t *i, uint32_t o) { return cmImgGetU16(i, o); }
uint32_t U32(const uint8_t *i, uint32_t o) { return cmImgGetU32(i, o); }

TEST_F(Connmgr, NetworkSapInGoldenBytes)
{
    SccpNSapCfg n;
    ASSERT_EQ(SccpInitNSapCfg(&n, 0, 0x1001, 1), 0u);
    ASSERT_EQ(SccpSetNSapCfg(1, &n, 0), 0u);
    // Called for its effect: it moves the request into last, where the prefix can be examined as
    // well as the image.
    Sent();
    // the prefix: host channel 30 to board 1's channel 30, the length, start 0, end 519, the
    // configuration request, two unread octets, then the image's header
    const Bytes prefix{30, 0, 30, 1, 0x14, 0x02, 0, 0, 0, 0, 0x02, 0x07, 0x3C, 0, 0};
    // The length is low octet first, 14 02 = 0x0214 = 532, while the end index is high octet
    // first, 02 07 = 519.
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 15), prefix);
    const Bytes header{0, 0, 1, 0, 0, 0, 0, 0, 30, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0};
    // Octet 2 is the configuration type, octets 8 and 9 are the channel and the board, and octets
    // 12 and 13 are element 3.
    EXPECT_EQ(Bytes(last.begin() + 15, last.begin() + 35), header);
    const uint8_t *i = last.data() + kImg;
    EXPECT_EQ(U16(i, SP_NSAP_SWTCH), 1);
    EXPECT_EQ(i[SP_NSAP_DPCLEN], 0);
    EXPECT_EQ(U32(i, SP_NSAP_DPC), 0x1001u);
    EXPECT_EQ(U16(i, SP_NSAP_MSGLEN), 272);
    EXPECT_EQ(U16(i, SP_NSAP_SPID), 0); // MTP3's SAP: the NSAP's number
    EXPECT_EQ(i[SP_NSAP_DSTENT], 21);
    EXPECT_EQ(i[SP_NSAP_DSTINST], 1);
    EXPECT_EQ(i[SP_NSAP_SSF], 2);
    EXPECT_EQ(last.size(), kData + SP_ANS_END); // as long as the confirm; the end index says 519
}

TEST_F(Connmgr, EveryRecordDecodesIntoItsFields)
{
    SccpGenCfg g;
    SccpInitGenCfg(&g);
    // The values differ from one another so that a misplaced field shows. 4464 is 0x1170, which
    // needs both octets of the timer's value. The timer's enable octet is at + 4 and its value at
    // + 6, since each timer takes four octets.
    g.maxSaps = 3, g.maxRtes = 9, g.connTimer = {1, 4464}, g.alarmLevel = 2, g.traceFlags = 1;
    ASSERT_EQ(SccpSetGenCfg(1, &g), 0u);
    const uint8_t *i = Sent();
    EXPECT_EQ(U16(i, SP_HDR_ELMNT), STGEN);
    EXPECT_EQ(i[SP_HDR_MSGTYPE], SP_TCFG);
    EXPECT_EQ(i[SP_GEN_NMBSAPS], 3);
    EXPECT_EQ(U16(i, SP_GEN_NMBRTES), 9);
    EXPECT_EQ(i[SP_GEN_CONTMRS + 4], 1);
    EXPECT_EQ(U16(i, SP_GEN_CONTMRS + 6), 4464);
    EXPECT_EQ(i[SP_GEN_ALARMLEVEL], 2);
    EXPECT_EQ(i[SP_GEN_TRACEFLAGS], 1);
    EXPECT_EQ(i[SP_GEN_SM + SP_SM_DSTENT], 30); // the reports to the init's host channel
    EXPECT_EQ(U32(i, SP_GEN_MEMTHRESH1), 3u);

    SccpUSapCfg u;
    SccpInitUSapCfg(&u, 7);
    // Two entries are filled so that the distance between them is tested too: each has its count
    // first, its own code at + 4 and its list from + 8.
    u.numAltPc = 2, u.altPc[0].opc = 0x1001, u.altPc[0].numConPc = 1;
    u.altPc[0].conPcList[0] = 0x2002, u.altPc[1].opc = 0x1002;
    // In the image the digits start four octets after the length, so the second one, 0xF3, is
    // found at + 5.
    u.useMsk = 1, u.addrMsk[0].length = 2, u.addrMsk[0].bcd[0] = 0x21, u.addrMsk[0].bcd[1] = 0xF3;
    u.bkupPcInd = 1, u.bkupPc = 0x3003;
    ASSERT_EQ(SccpSetUSapCfg(1, &u, 1), 0u);
    i = Sent();
    EXPECT_EQ(U16(i, SP_HDR_ELMNTINST1), 1);
    EXPECT_EQ(U16(i, SP_SAP_SWTCH), 7);
    EXPECT_EQ(U16(i, SP_SAP_NMBMLTOPC), 2);
    EXPECT_EQ(U16(i, SP_SAP_OPCS), 1);
    EXPECT_EQ(U32(i, SP_SAP_OPCS + 4), 0x1001u);
    EXPECT_EQ(U32(i, SP_SAP_OPCS + 8), 0x2002u);
    EXPECT_EQ(U32(i, SP_SAP_OPCS + SP_SAP_OPC_LEN + 4), 0x1002u);
    EXPECT_EQ(i[SP_SAP_USEMSK], 1);
    EXPECT_EQ(i[SP_SAP_MASKS], 2);
    EXPECT_EQ(i[SP_SAP_MASKS + 5], 0xF3);
    EXPECT_EQ(i[SP_SAP_BPCIND], 1);
    EXPECT_EQ(U32(i, SP_SAP_BPC), 0x3003u);
    // The test does not set this field or the threshold below; both values come from
    // SccpInitUSapCfg.
    EXPECT_EQ(i[SP_SAP_HOPCNT], 15);
    EXPECT_EQ(U32(i, SP_SAP_QTHRESH1 + 8), 300u);

    const uint8_t gt[2] = {0x02, 0x20};
    SccpAddrMapCfg a;
    SccpInitAddrCfg(&a, gt, 2);
    a.replGt = 1, a.addr.swType = 1, a.addr.format = 4, a.addr.pcInd = 1, a.addr.pc = 0x2002;
    a.addr.ssnInd = 1, a.addr.ssn = 8, a.addr.natAddr = 4, a.addr.numPlan = 1, a.addr.encSch = 2;
    a.addr.digits = {2, {0x02, 0x20}};
    ASSERT_EQ(SccpSetAddrCfg(1, &a), 0u);
    i = Sent();
    EXPECT_EQ(U16(i, SP_HDR_ELMNT), STADRMAP);
    EXPECT_EQ(i[SP_AMAP_GTI], 2);
    EXPECT_EQ(i[SP_AMAP_GTI + 4], 0x02);
    EXPECT_EQ(i[SP_AMAP_REPLGT], 1);
    // The address is a structure of its own inside the map, so its offsets count from here and not
    // from the image's start.
    const uint8_t *d = i + SP_AMAP_ADDR;
    EXPECT_EQ(d[SP_ADDR_PRES], 1);
    EXPECT_EQ(U16(d, SP_ADDR_SW), 1);
    EXPECT_EQ(d[SP_ADDR_RTGIND], 1);
    EXPECT_EQ(d[SP_ADDR_PCIND], 1);
    EXPECT_EQ(U32(d, SP_ADDR_PC), 0x2002u);
    EXPECT_EQ(d[SP_ADDR_SSN], 8);
    EXPECT_EQ(d[SP_ADDR_GTFORMAT], 4);
    // For format 4 the octets are a zero, then numPlan 1, encSch 2 and natAddr 4, which is not the
    // order in which the fields are set above.
    EXPECT_EQ(Bytes(d + SP_ADDR_GT, d + SP_ADDR_GT + 4), (Bytes{0, 1, 2, 4}));
    EXPECT_EQ(d[SP_ADDR_GTDIGITS], 2);
    EXPECT_EQ(d[SP_ADDR_GTDIGITS + 5], 0x20);

    SccpRouteCfg r;
    SccpInitRteCfg(&r, 0x2002);
    // The second value of the pair is a status octet, sent right after the four octets of the
    // code.
    r.swType = 1, r.numAltOpc = 1, r.altOpc[0] = {0x1001, 0x09};
    r.numSsns = 1, r.ssnList[0].ssn = 8, r.ssnList[0].status = 0x11, r.ssnList[0].numConPc = 1;
    r.ssnList[0].conPcList[0] = 0x3003;
    ASSERT_EQ(SccpSetRteCfg(1, &r), 0u);
    i = Sent();
    EXPECT_EQ(U16(i, SP_HDR_ELMNT), STROUT);
    EXPECT_EQ(U16(i, SP_RTE_SWTCH), 1);
    EXPECT_EQ(U32(i, SP_RTE_DPC), 0x2002u);
    EXPECT_EQ(i[SP_RTE_SSF], 2);
    EXPECT_EQ(U16(i, SP_RTE_NUMALTOPC), 1);
    EXPECT_EQ(U32(i, SP_RTE_OPCS), 0x1001u);
    EXPECT_EQ(i[SP_RTE_OPCS + 4], 0x09);
    EXPECT_EQ(i[SP_RTE_NMBSSNS], 1);
    EXPECT_EQ(i[SP_RTE_SSNS + SP_SSN_SSN], 8);
    EXPECT_EQ(i[SP_RTE_SSNS + SP_SSN_STATUS], 0x11);
    EXPECT_EQ(U16(i, SP_RTE_SSNS + SP_SSN_NMBCONPC), 1);
    EXPECT_EQ(U32(i, SP_RTE_SSNS + SP_SSN_CONPC), 0x3003u);
}

TEST_F(Connmgr, ResultsOfTheConfirmAndOfTheTransport)
{
    SccpRouteCfg r;
    SccpInitRteCfg(&r, 0x2002);
    // The results come back unchanged from the confirm's second instance field, refusals included.
    // Sent() inside the loop checks that each call sent one request and empties the list for the
    // next.
    for (uint16_t want : {0, 4104, 4110, 4113}) {
        result = want;
        EXPECT_EQ(SccpSetRteCfg(1, &r), want);
        Sent();
    }
    // no answer: 4108
    S().answer = [](const Bytes &) { return std::vector<Wait>{Wait{HLK_TIMEOUT, {}, 0}}; };
    EXPECT_EQ(SccpSetRteCfg(1, &r), SCCP_TIMEOUT);
    // another request's late answer is dropped before the new one goes
    result = 0;
    S().answer = [this](const Bytes &req) { return std::vector<Wait>{Confirm(req, result)}; };
    // the transport refuses: 4101; a board out of range: 4100; not initialised: 4105
    S().sendResult = HLK_ERROR;
    EXPECT_EQ(SccpSetRteCfg(1, &r), SCCP_DRIVER);
    // The send must work again, or the codes below could be taken for transport failures.
    S().sendResult = 0;
    // Board 0 is out of range here, as is 33; board 2 is a valid number that was not opened and
    // gets a code of its own.
    EXPECT_EQ(SccpSetRteCfg(0, &r), SCCP_BOARD);
    EXPECT_EQ(SccpSetRteCfg(33, &r), SCCP_BOARD);
    EXPECT_EQ(SccpSetRteCfg(2, &r), SCCP_UNINIT);
    EXPECT_EQ(SccpMgmtTerm(2), SCCP_UNINIT);
    S().initResult = 1;
    EXPECT_EQ(SccpMgmtInit(3, 30, 0), SCCP_DRIVER);
    // Board 1 is still open at this point, so the code is due to the null record alone.
    EXPECT_EQ(SccpSetRteCfg(1, nullptr), SCCP_NULLPTR);
}

TEST_F(Connmgr, ReadBackSendsElementInstance3AndReturnsTheLayersImage)
{
    SccpRouteCfg r;
    SccpInitRteCfg(&r, 0x2002);
    uint8_t img[SP_MNGMT_LEN];
    // The image serves both ways: it names the route to read, and ReadBack replaces it with the
    // answer's.
    connmgr::RouteImage(r, img);
    S().answer = [](const Bytes &req) {
        Wait w = Confirm(req, 0);
        // The initialiser gives 2, so a 3 in the caller's image can only have come from the
        // answer.
        w.packet[kData + 4 + SP_RTE_SSF] = 3; // the layer's own value
        return std::vector<Wait>{w};
    };
    ASSERT_EQ(connmgr::ReadBack(1, img), 0u);
    const uint8_t *sent = Sent();
    EXPECT_EQ(U16(sent, SP_HDR_ELMNTINST3), 1);
    EXPECT_EQ(U32(sent, SP_RTE_DPC), 0x2002u);
    EXPECT_EQ(img[SP_RTE_SSF], 3);
    EXPECT_EQ(U32(img, SP_RTE_DPC), 0x2002u);
}

// The converters need no open board, so this test does without the fixture.
TEST(ConnmgrBcd, ConvertersBothWays)
{
    uint8_t b[32];
    uint32_t n = 0;
    EXPECT_EQ(SccpAsciiNumToBcd("12345", b, sizeof b, &n), 0u);
    EXPECT_EQ(n, 5u);
    // The first digit of each pair goes into the low half of the octet: "12" becomes 0x21. An odd
    // last digit leaves the high half zero, so "5" becomes 0x05, and the count of 5 is needed to
    // read it back.
    EXPECT_EQ(Bytes(b, b + 3), (Bytes{0x21, 0x43, 0x05}));
    char t[80];
    EXPECT_EQ(SccpBcdNumToAscii(b, 5, t, sizeof t), 0u);
    EXPECT_STREQ(t, "12345");
    EXPECT_EQ(SccpAsciiMaskToBcd("12XX", b, sizeof b, &n), 0u);
    // An X becomes the half-octet F, so "XX" is 0xFF, and the mask reader turns it back into X.
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x21, 0xFF}));
    EXPECT_EQ(SccpBcdMaskToAscii(b, 4, t, sizeof t), 0u);
    EXPECT_STREQ(t, "12XX");
    // 64 digits fill the 32 octets exactly; the 65th would need a 33rd.
    std::string d64(64, '9'), d65(65, '9');
    EXPECT_EQ(SccpAsciiNumToBcd(d64.c_str(), b, sizeof b, &n), 0u);
    EXPECT_EQ(SccpAsciiNumToBcd(d65.c_str(), b, sizeof b, &n), SCCP_BUFLEN);
    EXPECT_EQ(SccpAsciiNumToBcd("12A4", b, sizeof b, &n), SCCP_BADDIGIT);
    // X is accepted in a mask but is a bad digit in a number.
    EXPECT_EQ(SccpAsciiNumToBcd("12X4", b, sizeof b, &n), SCCP_BADDIGIT);
    EXPECT_EQ(SccpAsciiMaskToBcd("12-4", b, sizeof b, &n), SCCP_BADDIGIT);
    // The text buffer of 80 would hold 65 digits, so it is the digit count itself that is refused.
    EXPECT_EQ(SccpBcdNumToAscii(b, 65, t, sizeof t), SCCP_BUFLEN);
}

} // namespace
