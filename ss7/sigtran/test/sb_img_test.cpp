// The management image's records: where each field sits, and a record read back as written.
#include "sb_img.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SbImg, FieldsSitAtTheirOffsets)
{
    SbMgmt m{};
    SbHead h{};
    h.hdr.elmId.elmnt = 3;
    // A negative instance must come out as the 16-bit pattern FFFF.
    h.hdr.elmId.elmntInst3 = -1;
    h.hdr.transId = 0x01020304;
    h.hdr.response.selector = 9;
    // 260 is 0x0104, so a reason cut to one octet would read back as 4.
    h.cfm = {1, 260};
    sbImgSetHead(&m, &h);
    EXPECT_EQ(cmImgGetU16(m.img, 12), 3);
    EXPECT_EQ(cmImgGetU16(m.img, 18), 0xFFFF);
    EXPECT_EQ(cmImgGetU32(m.img, 20), 0x01020304u);
    EXPECT_EQ(m.img[24], 9);
    EXPECT_EQ(cmImgGetU16(m.img, 32), 1);
    EXPECT_EQ(cmImgGetU16(m.img, 34), 260);

    SbGenCfg g{};
    g.serviceType = 9;
    // The two octets differ, so a swapped byte order would show as 0x0201.
    g.maxNmbSctSaps = 0x0102;
    g.maxNmbTxChunks = 0xA0B0C0D0;
    g.timeRes = 7;
    g.smPst.dstEnt = 14;
    g.reConfig.altAcceptFlg = 1;
    g.reConfig.keyTm = 0x1122;
    g.reConfig.beta = 0x3344;
    // The record starts at octet 40, behind the header, so an expected offset is 40 plus the place
    // within the record: serviceType at 1 is found at 41.
    sbImgSetGenCfg(&m, &g);
    EXPECT_EQ(m.img[41], 9);
    EXPECT_EQ(cmImgGetU16(m.img, 44), 0x0102);
    EXPECT_EQ(cmImgGetU32(m.img, 56), 0xA0B0C0D0u);
    EXPECT_EQ(cmImgGetU16(m.img, 80), 7);
    // The dstEnt octet sits at 4 within smPst, which itself begins at 52.
    EXPECT_EQ(m.img[40 + 52 + 4], 14);
    EXPECT_EQ(m.img[40 + 135], 1);
    EXPECT_EQ(cmImgGetU16(m.img, 40 + 136), 0x1122);
    EXPECT_EQ(cmImgGetU16(m.img, 40 + 140), 0x3344);

    SbTSapCfg t{};
    t.suId = 1;
    t.srcNAddrLst.nmb = 2;
    // Filling the second entry and not the first puts the entry size to the test: with 20 octets
    // per entry, its type is at 40 + 20 + 20 and its address 4 further on.
    t.srcNAddrLst.nAddr[1] = {4, {0x0A000102}};
    t.reConfig.maxBndRetry = 3;
    t.reConfig.tIntTmr = 1000;
    t.reConfig.sbDnsCfg.dnsTmOut = 0x5566;
    sbImgSetTSapCfg(&m, &t);
    EXPECT_EQ(cmImgGetU32(m.img, 40 + 16), 2u);
    EXPECT_EQ(cmImgGetU32(m.img, 40 + 20 + 20), 4u);
    EXPECT_EQ(cmImgGetU32(m.img, 40 + 24 + 20), 0x0A000102u);
    EXPECT_EQ(m.img[40 + 182], 3);
    EXPECT_EQ(cmImgGetU16(m.img, 40 + 184), 1000);
    EXPECT_EQ(cmImgGetU16(m.img, 40 + 214), 0x5566);
}

TEST(SbImg, RecordsReadBackAsWritten)
{
    SbMgmt m{};
    SbSctSapCfg s{};
    s.swtch = 1;
    s.spId = 1;
    s.reConfig.freezeTm = 500;
    s.reConfig.t5SdownGrdTm = 9;
    // 70000 is over 65535, so a threshold stored in 16 bits would read back as 4464.
    s.reConfig.flcUpThr = 70000;
    sbImgSetSctSapCfg(&m, &s);
    EXPECT_EQ(cmImgGetU16(m.img, 40 + 22), 500);
    EXPECT_EQ(cmImgGetU16(m.img, 40 + 36), 9);
    SbSctSapCfg back{};
    sbImgGetSctSapCfg(&m, &back);
    // Both records began as zero, so comparing them whole also catches a getter that writes into a
    // member the test left alone.
    EXPECT_EQ(memcmp(&back, &s, sizeof s), 0);

    SbSts st{};
    st.action = 0;
    st.u.tSts.nmbBndRetry = 3;
    st.u.tSts.sbChunkSts.noShDwnCmpltRx = 77;
    // The element chooses which member of the union is written, here tSts.
    sbImgSetSts(&m, STSBTSAP, &st);
    // The counters begin 20 into the record, after the action at 18. The chunk counters start 12
    // further on and the bind retries 112 further on.
    EXPECT_EQ(cmImgGetU32(m.img, 40 + 20 + 112), 3u);
    EXPECT_EQ(cmImgGetU32(m.img, 40 + 20 + 12 + 88), 77u);
    EXPECT_EQ(LSB_OFF_STSACTION, 40 + 18);

    SbSsta ss{};
    ss.s.genSta.memAlloc = 0x100;
    ss.s.genSta.nmbLocalAddr = 2;
    sbImgSetSsta(&m, STSBGEN, &ss);
    SbSsta ssBack{};
    sbImgGetSsta(&m, STSBGEN, &ssBack);
    // The union is read back under the same element it was written with; another element would
    // read the octets as a different layout.
    EXPECT_EQ(ssBack.s.genSta.memAlloc, 0x100u);
    EXPECT_EQ(ssBack.s.genSta.nmbLocalAddr, 2);
    EXPECT_EQ(cmImgGetU16(m.img, 40 + 12 + 16), 2);
}

} // namespace
