// Information server messages against their bytes on the wire, both ways.
#include <gtest/gtest.h>

#include <vector>

#include "qzinfomsg.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pins the codec to exact byte offsets and then decodes the same buffer, so a mistake made alike
// in put and get still shows. Buffers start as 0xEE, which exposes any byte a put leaves
// unwritten. Each get is also tried one byte short, where it must answer 0.
TEST(InfoMsg, HeaderBytes)
{
    QZINFO_HDR h = {QZINFO_FUNC_SYSINFO, QZINFO_MSG_REQUEST, 0xCAFE0001, 0, 0, {1, 0, 0, 0x0A0B0C0D}};
    Bytes m(QZINFO_HDR_SIZE, 0xEE);
    EXPECT_EQ(qzinfoPutHdr(m.data(), &h), 36u);
    EXPECT_EQ(m, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 0xCA, 0xFE, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D}));
    QZINFO_HDR back{};
    EXPECT_EQ(qzinfoGetHdr(m.data(), 35, &back), 0u);
    EXPECT_EQ(qzinfoGetHdr(m.data(), 36, &back), 36u);
    EXPECT_EQ(back.msgkey, 0xCAFE0001u);
    EXPECT_EQ(back.avail[3], 0x0A0B0C0Du);
}

// Sets the first or last word of several groups, so a shifted offset or a wrong count moves a
// value that is checked.
TEST(InfoMsg, AnswerBytes)
{
    QZINFO_SYSTEM_INFO_RSP r{};
    r.hdr.msgfunc = 1;
    r.hdr.msgtype = QZINFO_MSG_RESPONSE;
    r.hdr.errorcode = QZINFO_ERR_SHORT;
    r.hdr.errorparam = 20;
    r.req.msgfunc = 1;
    r.id.cpNum = 3;
    r.id.boardType = 0x515A3935;
    r.id.kernelRevision = 3;
    r.util.idleCount = 0x11;
    r.util.cpuBucket[15] = 0x22;
    r.time.bootMsecs = 0x33;
    r.time.sysTime.msec = 0x44;
    r.time.bmsecWraps = 0x55;
    r.status.cpuTemp = 415;
    r.status.fanState = 1;
    Bytes m(QZINFO_RSP_SIZE, 0xEE);
    EXPECT_EQ(qzinfoPutSystemInfoRsp(m.data(), &r), 552u);
    // Offsets are group start plus four per word: bucket 15 is at 136 + 60 = 196. The zero entries
    // at 92, 200, 268, 296 and 548 probe the reserved gaps.
    struct {
        size_t at;
        uint32_t word;
    } words[] = {{4, 2}, {12, 0x1C000001}, {16, 20}, {36, 1}, {72, 3}, {76, 0x515A3935},
                 {88, 3}, {92, 0}, {124, 0x11}, {196, 0x22}, {200, 0}, {220, 0x33}, {260, 0x44},
                 {264, 0x55}, {268, 0}, {284, 415}, {292, 1}, {296, 0}, {548, 0}};
    for (const auto &w : words) {
        // The cast keeps a top byte of 0x80 or more from shifting into the sign bit of int.
        uint32_t got = (uint32_t)m[w.at] << 24 | m[w.at + 1] << 16 | m[w.at + 2] << 8 | m[w.at + 3];
        EXPECT_EQ(got, w.word) << w.at;
    }
    QZINFO_SYSTEM_INFO_RSP back{};
    EXPECT_EQ(qzinfoGetSystemInfoRsp(m.data(), 551, &back), 0u);
    EXPECT_EQ(qzinfoGetSystemInfoRsp(m.data(), 552, &back), 552u);
    EXPECT_EQ(back.id.boardType, 0x515A3935u);
    EXPECT_EQ(back.time.sysTime.msec, 0x44u);
    EXPECT_EQ(back.util.cpuBucket[15], 0x22u);
    EXPECT_EQ(back.status.cpuTemp, 415u);
    EXPECT_EQ(back.hdr.errorparam, 20u);
}

}  // namespace
