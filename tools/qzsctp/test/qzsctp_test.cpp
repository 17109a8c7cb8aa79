// qzsctp's records: a configuration file's lines into request images, and the answers' lines.
#include "sctpcfg.h"

#include <gtest/gtest.h>

namespace {

TEST(QzsctpFile, LinesBecomeRequestsWithTheDefaultsAndTheFieldsNamed)
{
    std::vector<qzsctp::Item> items;
    std::string err;
    ASSERT_TRUE(qzsctp::ParseFile("# SCTP on the board\n"
                                  "sctp general maxNmbAssoc 4 timeRes 1\n"
                                  "\n"
                                  "sctp sctsap 0 freezeTm 500   # kept closed 6 ticks\n"
                                  "sctp tsap 1 maxBndRetry 0x3 tIntTmr 2000\n",
                                  &items, &err))
        << err;
    // Five lines give three items, since the comment line and the blank one add nothing.
    ASSERT_EQ(items.size(), 3u);
    SbHead h{};
    sbImgGetHead(&items[0].image, &h);
    EXPECT_EQ(h.hdr.elmId.elmnt, STSBGEN);
    EXPECT_EQ(h.hdr.elmId.elmntInst3, 0);
    SbGenCfg g{};
    sbImgGetGenCfg(&items[0].image, &g);
    // The named field replaces the default of 16, while the ones checked next were not named and
    // must keep their defaults.
    EXPECT_EQ(g.maxNmbAssoc, 4);
    EXPECT_EQ(g.maxNmbSctSaps, qzsctp::DefaultGen().maxNmbSctSaps);
    EXPECT_EQ(g.smPst.dstEnt, 14);
    SbSctSapCfg s{};
    sbImgGetSctSapCfg(&items[1].image, &s);
    // The comment after the value is cut off before the pairs are counted; otherwise its words
    // would be read as more fields.
    EXPECT_EQ(s.reConfig.freezeTm, 500);
    EXPECT_EQ(items[1].what, "sctsap 0");
    SbTSapCfg t{};
    sbImgGetTSapCfg(&items[2].image, &t);
    // Taken from the number after "tsap", not from a named field.
    EXPECT_EQ(t.suId, 1);
    // Written as 0x3 in the text, so this also covers hexadecimal values.
    EXPECT_EQ(t.reConfig.maxBndRetry, 3);
    EXPECT_EQ(t.reConfig.tIntTmr, 2000);
    std::vector<uint8_t> wire = qzsctp::Wire(EVTLSBCFGREQ, items[2].image);
    // Ties Wire's own sum, 4 + LSB_MGMT_LEN, to the length the interface gives for a request.
    EXPECT_EQ(wire.size(), static_cast<size_t>(LSB_REQ_LEN));
    EXPECT_EQ(wire[0], EVTLSBCFGREQ);
}

TEST(QzsctpFile, BadLinesAreNamed)
{
    // One case for each way a line is refused. The texts are compared whole, so a change of
    // wording in sctpcfg.cpp or in qzcli's range message shows up here.
    struct {
        const char *text, *err;
    } cases[] = {
        {"sctp general maxNmbAssoc 70000\n", "line 1: maxNmbAssoc: '70000' is not a number from 0 to 65535"},
        {"\nsctp tsap 0 nosuch 1\n", "line 2: no field 'nosuch'"},
        {"sctp tsap x\n", "line 1: tsap needs a SAP number from 0 to 32767"},
        {"sctp pool 1\n", "line 1: unknown element 'pool' (general, sctsap N, tsap N)"},
        {"sctp general keyTm\n", "line 1: field 'keyTm' has no value"},
        {"general keyTm 1\n", "line 1: a line starts with 'sctp'"},
    };
    for (auto c : cases) {
        std::vector<qzsctp::Item> items;
        std::string err;
        EXPECT_FALSE(qzsctp::ParseFile(c.text, &items, &err)) << c.text;
        EXPECT_EQ(err, c.err);
    }
}

TEST(QzsctpAnswers, LinesOfTheirRecords)
{
    // One image is reused for the result, status and trace checks, so what an earlier step wrote
    // is still in it later on.
    SbMgmt m{};
    SbHead h{};
    // Status, then reason: 1 is neither of the two OK values, so the reason is printed.
    h.cfm = {1, 13};
    sbImgSetHead(&m, &h);
    EXPECT_EQ(qzsctp::DescribeResult(m), "NOK reason 13");
    h.cfm = {2, 0};
    sbImgSetHead(&m, &h);
    EXPECT_EQ(qzsctp::DescribeResult(m), "OK, not done");
    SbTSapCfg t{};
    t.srcNAddrLst.nmb = 2;
    // The address is a number with its first octet on top, hence 0x0A000102 for 10.0.1.2.
    t.srcNAddrLst.nAddr[0] = {4, {0x0A000102}};
    t.srcNAddrLst.nAddr[1] = {4, {0x0A010102}};
    t.reConfig.maxBndRetry = 3;
    t.reConfig.tIntTmr = 1000;
    EXPECT_EQ(qzsctp::DescribeTSap(t), "addresses 10.0.1.2 10.1.1.2 maxBndRetry 3 tIntTmr 1000");
    SbSsta s{};
    s.s.sapSta = {1, 1, 0};
    sbImgSetSsta(&m, STSBTSAP, &s);
    EXPECT_EQ(qzsctp::DescribeStatus(STSBTSAP, m), "bound swtch 1");
    // a trace of a received packet
    cmImgSetU16(m.img, SB_OFF_T + 10, 1);
    // Three octets are announced but only two are written below; the third is expected as 00
    // because the image began zeroed.
    cmImgSetU16(m.img, LSB_OFF_TRCLEN, 3);
    m.img[LSB_OFF_EVNTPARM] = 0x0B;
    m.img[LSB_OFF_EVNTPARM + 1] = 0x59;
    EXPECT_EQ(qzsctp::DescribeTrace(m), "rx 3 octets: 0b 59 00");
    std::vector<uint8_t> answer(LSB_CFM_LEN, 0);
    answer[0] = EVTLSBCFGCFM;
    uint8_t ev = 0;
    EXPECT_TRUE(qzsctp::Answer(answer, &ev, &m));
    EXPECT_EQ(ev, EVTLSBCFGCFM);
    // One octet short is enough for a refusal, as the length must match exactly.
    answer.pop_back();
    EXPECT_FALSE(qzsctp::Answer(answer, &ev, &m));
}

} // namespace
