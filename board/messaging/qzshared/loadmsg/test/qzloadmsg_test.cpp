// Loader messages and the identity record's numbers against their bytes, both ways.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "qzloadmsg.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each field takes a value whose bytes differ, so a swapped field or byte order shows up: 0x0A0B
// must give 0x0A, 0x0B, and 992, which is 0x3E0, must give 0, 0, 3, 0xE0.
TEST(LoadMsg, HeaderBytes)
{
    LOAD_HDR h = {LOAD_MSG_REQUEST, LOAD_DATA_IMAGE, 0x0A0B, 992};
    // The 0xEE fill makes any byte the encoder leaves unwritten visible in the comparison.
    Bytes m(8, 0xEE);
    EXPECT_EQ(loadPutHdr(m.data(), &h), 8u);
    EXPECT_EQ(m, (Bytes{1, 2, 0x0A, 0x0B, 0, 0, 0x03, 0xE0}));
    LOAD_HDR back{};
    // One byte below the header's length must already be refused; the next call with 8 is the
    // shortest that decodes.
    EXPECT_EQ(loadGetHdr(m.data(), 7, &back), 0u);
    EXPECT_EQ(loadGetHdr(m.data(), 8, &back), 8u);
    EXPECT_EQ(back.data_type, LOAD_DATA_IMAGE);
    EXPECT_EQ(back.data_size, 992u);
}

TEST(LoadMsg, ModuleInformationBytes)
{
    LOAD_DATA_INFO info{};
    info.priority = 20;
    info.stackSize = 0x4000;
    info.exeOpts = 0x80000001;
    strcpy(info.name, "exmodule1X");  // ten characters: the record keeps nine and a NUL
    strcpy(info.cmd_line, "-v");
    info.elfSize = 0x00012345;
    Bytes m(LOAD_INFO_MSG_LEN, 0xEE);
    EXPECT_EQ(loadPutInfo(m.data(), &info), 300u);
    // Offsets 8 to 43 cover the three numbers, four zero bytes, the name at 24 and the start of
    // the command line at 40. The name's tenth character 'X' is gone, and the gap up to 40 holds
    // zeros instead of 0xEE.
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 44),
              (Bytes{0, 0, 0, 20, 0, 0, 0x40, 0, 0x80, 0, 0, 1, 0, 0, 0, 0, 'e', 'x', 'm', 'o', 'd',
                     'u', 'l', 'e', '1', 0, 0, 0, 0, 0, 0, 0, '-', 'v', 0, 0}));
    // The command line's 256 bytes from 40 put the ELF size at 296, which ends the record at 300.
    EXPECT_EQ(Bytes(m.begin() + 296, m.end()), (Bytes{0, 1, 0x23, 0x45}));
    LOAD_DATA_INFO back;
    EXPECT_EQ(loadGetInfo(m.data(), 299, &back), 0u);
    EXPECT_EQ(loadGetInfo(m.data(), 300, &back), 300u);
    // The decoder returns the shortened name, not the ten characters that went in.
    EXPECT_STREQ(back.name, "exmodule1");
    EXPECT_STREQ(back.cmd_line, "-v");
    EXPECT_EQ(back.exeOpts, 0x80000001u);
    // a record without NULs still decodes to terminated texts
    memset(m.data() + LOAD_INFO_NAME, 'n', 10);
    // Both fields are now full to their last byte, so any terminator in the result has to come
    // from the decoder.
    memset(m.data() + LOAD_INFO_CMD_LINE, 'c', 256);
    ASSERT_EQ(loadGetInfo(m.data(), 300, &back), 300u);
    // The decoded name has room for all ten wire characters plus a NUL, while the command line
    // gives up its last character for one.
    EXPECT_EQ(strlen(back.name), 10u);
    EXPECT_EQ(strlen(back.cmd_line), 255u);
}

TEST(LoadMsg, DataAndReplyBytes)
{
    // The buffer has the longer full reply's length, so bytes after a shorter message can be
    // checked as well.
    Bytes m(LOAD_FULL_REPLY_LEN, 0xEE);
    LOAD_DATA_HDR d = {0x00ABCDEF, 984};
    EXPECT_EQ(loadPutDataHdr(m.data(), &d), 16u);
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 16), (Bytes{0, 0xAB, 0xCD, 0xEF, 0, 0, 3, 0xD8}));
    LOAD_DATA_HDR d2{};
    EXPECT_EQ(loadGetDataHdr(m.data(), 15, &d2), 0u);
    EXPECT_EQ(loadGetDataHdr(m.data(), 16, &d2), 16u);
    EXPECT_EQ(d2.elfBuffSize, 984u);

    LOAD_STD_REPLY r = {0x15000008, 0x00ABCDEF, 0};
    EXPECT_EQ(loadPutStdReply(m.data(), &r), 20u);
    // The range runs one byte past the 20-byte reply: the closing 0xEE shows that the encoder
    // stops at the length it answers.
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 21),
              (Bytes{0x15, 0, 0, 8, 0, 0xAB, 0xCD, 0xEF, 0, 0, 0, 0, 0xEE}));
    LOAD_STD_REPLY r2{};
    EXPECT_EQ(loadGetStdReply(m.data(), 19, &r2), 0u);
    EXPECT_EQ(loadGetStdReply(m.data(), 20, &r2), 20u);
    EXPECT_EQ(r2.ccode, 0x15000008u);
    EXPECT_EQ(r2.dlmHandle, 0x00ABCDEFu);
}

TEST(LoadMsg, IdentityRecordNumbers)
{
    QZIDREC r;
    // Clearing the whole record first leaves the setter as the only source of the bytes compared
    // below.
    memset(&r, 0, sizeof r);
    qzidSetImageHdr(&r, QZID_IMAGE_MODULE, QZID_CPU_PPC, 0x01020304);
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&r);
    // The size 0x01020304 must lie as 1, 2, 3, 4 in memory whatever the host's own byte order, and
    // the getters below must turn it back.
    EXPECT_EQ(Bytes(b + 48, b + 56), (Bytes{0, 9, 0, 2, 1, 2, 3, 4}));
    EXPECT_EQ(qzidImageType(&r), QZID_IMAGE_MODULE);
    EXPECT_EQ(qzidCpuType(&r), QZID_CPU_PPC);
    EXPECT_EQ(qzidImageSize(&r), 0x01020304u);
    // The description must follow directly on the numbers checked above, which end at byte 56.
    EXPECT_EQ(offsetof(QZIDREC, descr), 56u);
    EXPECT_EQ(offsetof(QZID_HDR, sname), 15u);
}

}  // namespace
