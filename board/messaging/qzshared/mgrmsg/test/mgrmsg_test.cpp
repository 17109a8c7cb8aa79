// Board manager messages against their bytes on the wire, both ways, and short messages.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mgrmsg.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(MgrMsg, HeaderBytes)
{
    MGR_CMDHDR h;
    // boardType and avail are set afterwards because mgrHeader zeroes them.
    mgrHeader(&h, MGR_CAT_FLASH, MGR_FLASH_UPDATE, MGR_DIR_REQUEST);
    h.boardType = MGR_BOARD_OLDER;
    h.avail = 0x1234;
    Bytes m(8, 0xEE);
    EXPECT_EQ(mgrPutHdr(m.data(), &h), 8u);
    // Version 2 and subversion 1 come from mgrHeader; avail is the only field here with a byte
    // order, high byte first.
    EXPECT_EQ(m, (Bytes{2, 1, 1, 0x83, 1, 4, 0x12, 0x34}));
    MGR_CMDHDR back{};
    EXPECT_EQ(mgrGetHdr(m.data(), 8, &back), 8u);
    EXPECT_EQ(back.command, 0x83);
    EXPECT_EQ(back.boardType, 4);
    EXPECT_EQ(back.avail, 0x1234);
    EXPECT_EQ(mgrGetHdr(m.data(), 7, &back), 0u);
}

// One row per body: its encoder's bytes from offset 8, and the decoder's view of them.
TEST(MgrMsg, BodyBytes)
{
    // One buffer serves all the bodies, so each encoder finds the bytes of those before it and
    // must overwrite or clear them.
    Bytes m(300, 0xEE);
    MGR_DATA_REQ d = {0x01020304, 0x0506};
    EXPECT_EQ(mgrPutDataReq(m.data(), &d), 16u);
    // The two zeros at the end are the reserved bytes, which held 0xEE before the call.
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 16), (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
    MGR_DATA_REQ d2{};
    EXPECT_EQ(mgrGetDataReq(m.data(), 16, &d2), 16u);
    EXPECT_EQ(d2.offset, 0x01020304u);
    EXPECT_EQ(d2.len, 0x0506);
    MGR_WRITE_REQ w{};
    // The buffer is longer, but only the stated length counts: 15 is one below the fixed part.
    EXPECT_EQ(mgrGetWriteReq(m.data(), 15, &w), 0u);

    // The pairing a failed request gets: ccode is the low half, 0x000B, of the full code
    // 0x1300000B in result.
    MGR_STD_REPLY r = {(int16_t)0x000B, 0x1300000B};
    EXPECT_EQ(mgrPutStdReply(m.data(), &r), 16u);
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 16), (Bytes{0, 0x0B, 0, 0, 0x13, 0, 0, 0x0B}));
    MGR_STD_REPLY r2{};
    EXPECT_EQ(mgrGetStdReply(m.data(), 16, &r2), 16u);
    EXPECT_EQ(r2.ccode, 0x0B);
    EXPECT_EQ(r2.result, 0x1300000Bu);

    MGR_UPDATE u = {9, 0x00001000, 1000, 0xABCD};
    EXPECT_EQ(mgrPutUpdate(m.data(), &u), 22u);
    // 1000 is 0x3E8 and fills four bytes, and the 16-bit sequence number follows at 20 without
    // padding.
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 22),
              (Bytes{0, 0, 0, 9, 0, 0, 0x10, 0, 0, 0, 0x03, 0xE8, 0xAB, 0xCD}));
    MGR_UPDATE u2{};
    EXPECT_EQ(mgrGetUpdate(m.data(), 22, &u2), 22u);
    EXPECT_EQ(u2.len, 1000u);
    EXPECT_EQ(u2.seqno, 0xABCD);
    EXPECT_EQ(mgrGetUpdate(m.data(), 21, &u2), 0u);

    MGR_UPDATE_DONE dn = {3, 0xBEEF, 7};
    EXPECT_EQ(mgrPutUpdateDone(m.data(), &dn), 16u);
    // Checksum and sequence number share the last four bytes, checksum first.
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 16), (Bytes{0, 0, 0, 3, 0xBE, 0xEF, 0, 7}));

    MGR_READ_IMAGE ri = {2, 0x400, 0x100};
    EXPECT_EQ(mgrPutReadImage(m.data(), &ri), 20u);
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 20),
              (Bytes{0, 0, 0, 2, 0, 0, 4, 0, 0, 0, 1, 0}));

    MGR_LED_TOGGLE led = {250, 3};
    EXPECT_EQ(mgrPutLedToggle(m.data(), &led), 24u);
    // The last eight zeros prove the clearing: the update and read image puts above left other
    // values at 18, 20 and 21.
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 24),
              (Bytes{0, 0, 0, 0xFA, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
    MGR_LED_TOGGLE led2{};
    // 23 bytes would hold both values, yet the decoder wants the reserved tail too.
    EXPECT_EQ(mgrGetLedToggle(m.data(), 23, &led2), 0u);
    EXPECT_EQ(mgrGetLedToggle(m.data(), 24, &led2), 24u);
    EXPECT_EQ(led2.holdtime, 250u);

    MGR_IDREC_REQ id = {5};
    EXPECT_EQ(mgrPutIdrecReq(m.data(), &id), 12u);
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 12), (Bytes{0, 0, 0, 5}));

    MGR_TEST_REQ t = {1};
    EXPECT_EQ(mgrPutTestReq(m.data(), &t), 40u);
    EXPECT_EQ(m[8], 1);
    // Byte 39 is the last of the fixed part and still held the 0xEE fill, so this shows the
    // clearing reaches the end.
    EXPECT_EQ(m[39], 0);
}

TEST(MgrMsg, InitUpdateCarriesTheRecord)
{
    MGR_INIT_UPDATE b{};
    b.imagetype = 4;
    b.imagesize = 0x00012345;
    b.startseqno = 1;
    // Every byte of the record equals its index, so a shifted or shortened copy is noticed.
    for (uint32_t i = 0; i < MGR_IDREC_SIZE; i++)
        b.idrec[i] = (uint8_t)i;
    Bytes m(MGR_INIT_UPDATE_SIZE, 0xEE);
    EXPECT_EQ(mgrPutInitUpdate(m.data(), &b), 274u);
    // The last four bytes are the start sequence number 1 and then the record's first two bytes, 0
    // and 1, at offset 18.
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 20),
              (Bytes{0, 0, 0, 4, 0, 1, 0x23, 0x45, 0, 1, 0, 1}));
    // Record byte 255 lands at 18 + 255 = 273, the last byte of the message.
    EXPECT_EQ(m[273], 255);
    MGR_INIT_UPDATE back{};
    // A record short by a single byte must be refused as a whole.
    EXPECT_EQ(mgrGetInitUpdate(m.data(), 273, &back), 0u);
    EXPECT_EQ(mgrGetInitUpdate(m.data(), 274, &back), 274u);
    EXPECT_EQ(memcmp(back.idrec, b.idrec, MGR_IDREC_SIZE), 0);
}

TEST(MgrMsg, ChkSumFoldsCarriesAndAddsAnOddByte)
{
    struct {
        Bytes data;
        uint16_t start;
        uint16_t sum;
    } cases[] = {
        {{}, 0x1234, 0x1234},
        {{0x12, 0x34}, 0, 0x1234},
        {{0xFF, 0xFF, 0x00, 0x02}, 0, 0x0002},  // 0xFFFF + 2 folds to 2
        {{0x01, 0x00, 0x7F}, 0, 0x017F},          // odd last byte as 0..255
        {{0xFF, 0xFF}, 0xFFFF, 0xFFFF},
    };
    // The first row has no data and must return start unchanged. In the last one 0xFFFF + 0xFFFF =
    // 0x1FFFE folds to 0xFFFF, not to 0.
    for (const auto &c : cases)
        EXPECT_EQ(mgrChkSum(c.start, c.data.data(), (uint32_t)c.data.size()), c.sum);
    // chunk by chunk equals all at once when the chunks are even
    Bytes all(2000);
    // The factor 7 gives varied bytes whose words add up past 16 bits, so carries occur in both
    // chunks.
    for (size_t i = 0; i < all.size(); i++)
        all[i] = (uint8_t)(i * 7);
    // The first sum is the second call's start. 1000 is even, so the second chunk begins on a word
    // boundary and pairs its bytes as the single pass does.
    uint16_t chunked = mgrChkSum(mgrChkSum(0, all.data(), 1000), all.data() + 1000, 1000);
    EXPECT_EQ(chunked, mgrChkSum(0, all.data(), 2000));
}

}  // namespace
