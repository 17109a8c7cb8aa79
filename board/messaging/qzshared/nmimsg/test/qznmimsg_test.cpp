// NMI command loop records against their bytes in the window, both ways.
#include <gtest/gtest.h>

#include <vector>

#include "qznmimsg.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Compares what the puts write with literal bytes and decodes the same buffers again with the
// gets. The literals pin order and width, which a round trip alone would not, since a put and a
// get that share a mistake still agree. The tests go from the command word and window offsets to
// the requests and then the responses.
TEST(NmiMsg, CommandWordAndWindowPlaces)
{
    NMICOMM c = {NMI_CMD_DIAG, NMI_CC_MISMATCH, HOSTWIN_NMI_SIGN};
    Bytes b(4);
    EXPECT_EQ(nmiPutComm(b.data(), &c), 4u);
    EXPECT_EQ(b, (Bytes{9, 8, 0x40, 0x40}));
    NMICOMM back{};
    nmiGetComm(b.data(), &back);
    EXPECT_EQ(back.sign, HOSTWIN_NMI_SIGN);
    EXPECT_EQ(back.command, NMI_CMD_DIAG);
    // The data area begins right after the 4-byte command word. The diagnostic answer lies at 4 +
    // 16 = 20, and room for the largest response from there ends the message at 20 + 152 = 172.
    EXPECT_EQ(HOSTWIN_NMI_DATA_OFF, HOSTWIN_NMI_COMM_OFF + QZNMI_REQUEST_OFFSET);
    EXPECT_EQ(QZNMI_RESPONSE_OFFSET, QZNMI_REQUEST_OFFSET + QZNMI_DIAG_RSP_OFFSET);
    EXPECT_EQ(QZNMI_RESPONSE_OFFSET + NMI_DUMPREGS_RSP_SIZE, QZNMI_MSG_SIZE);
}

TEST(NmiMsg, RequestBytes)
{
    // The 0xEE fill shows which bytes a put touches: the padding at 6 and 7 must turn to 0, while
    // byte 8, just past the record, must keep 0xEE.
    Bytes b(16, 0xEE);
    NMI_DUMPMEM_REQ dm = {0x00100000, 0x8000};
    EXPECT_EQ(nmiPutDumpMemReq(b.data(), &dm), 8u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 9), (Bytes{0, 0x10, 0, 0, 0x80, 0, 0, 0, 0xEE}));
    NMI_DUMPMEM_REQ dm2{};
    nmiGetDumpMemReq(b.data(), &dm2);
    EXPECT_EQ(dm2.address, 0x00100000u);
    EXPECT_EQ(dm2.count, 0x8000);

    NMI_DIAG_REQ d = {NMI_DIAG_MEMSWEEP, 0xA5A5A5A5, 2, 0};
    EXPECT_EQ(nmiPutDiagReq(b.data(), &d), 16u);
    EXPECT_EQ(b, (Bytes{0, 0, 0, 1, 0xA5, 0xA5, 0xA5, 0xA5, 0, 0, 0, 2, 0, 0, 0, 0}));
    NMI_DIAG_REQ d2{};
    nmiGetDiagReq(b.data(), &d2);
    EXPECT_EQ(d2.width, 2u);

    NMI_DUMPREGION_REQ r = {0x01020304, 0x0A0B0C0D};
    EXPECT_EQ(nmiPutDumpRegionReq(b.data(), &r), 8u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D}));
    NMI_NEXTREGION_REQ n = {31};
    EXPECT_EQ(nmiPutNextRegionReq(b.data(), &n), 4u);
    NMI_NEXTREGION_REQ n2{};
    nmiGetNextRegionReq(b.data(), &n2);
    EXPECT_EQ(n2.number, 31u);
}

TEST(NmiMsg, ResponseBytes)
{
    NMI_DUMPREGS_RSP r{};
    r.srr0 = 0x00100004;
    r.ctr = 0xC0;
    for (uint32_t i = 0; i < 32; i++)
        r.gpr[i] = 0x100 + i;
    Bytes b(NMI_DUMPREGS_RSP_SIZE);
    EXPECT_EQ(nmiPutDumpRegsRsp(b.data(), &r), 152u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0, 0x10, 0, 4}));
    // Bytes 20 to 23 are ctr and 24 to 27 are gpr[0], so this slice spans the join between the six
    // head words and the registers.
    EXPECT_EQ(Bytes(b.begin() + 20, b.begin() + 28), (Bytes{0, 0, 0, 0xC0, 0, 0, 1, 0}));
    // gpr[31] holds 0x100 + 31 = 0x11F, hence the final bytes 1 and 31.
    EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0, 0, 1, 31}));
    NMI_DUMPREGS_RSP back{};
    nmiGetDumpRegsRsp(b.data(), &back);
    EXPECT_EQ(back.gpr[31], 0x11Fu);
    EXPECT_EQ(back.srr0, 0x00100004u);

    // The 152-byte buffer is reused from here on; each shorter record overwrites only its start,
    // so byte comparisons stop at the record's size.
    NMI_DIAG_RSP d = {0x02000000, 0xFFFF, 0xFFFE, 2};
    EXPECT_EQ(nmiPutDiagRsp(b.data(), &d), 16u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 16),
              (Bytes{2, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFE, 0, 0, 0, 2}));
    NMI_DIAG_RSP d2{};
    nmiGetDiagRsp(b.data(), &d2);
    EXPECT_EQ(d2.actual, 0xFFFEu);

    NMI_DUMPCONF_RSP c = {512, 0x00234560};
    EXPECT_EQ(nmiPutDumpConfRsp(b.data(), &c), 8u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{0, 0, 2, 0, 0, 0x23, 0x45, 0x60}));
    NMI_2NDCONF_RSP k = {3};
    EXPECT_EQ(nmiPut2ndConfRsp(b.data(), &k), 4u);
    NMI_2NDCONF_RSP k2{};
    nmiGet2ndConfRsp(b.data(), &k2);
    EXPECT_EQ(k2.reg_count, 3u);
    NMI_NEXTREGION_RSP nr = {0x1000, 0x20};
    EXPECT_EQ(nmiPutNextRegionRsp(b.data(), &nr), 8u);
    NMI_NEXTREGION_RSP nr2{};
    nmiGetNextRegionRsp(b.data(), &nr2);
    EXPECT_EQ(nr2.length, 0x20u);
}

}  // namespace
