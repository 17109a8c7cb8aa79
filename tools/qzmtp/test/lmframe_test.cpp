// qzmtp's frames against golden bytes: a request as the runtime's host port reads it, and the
// confirmations the layer sends back, malformed ones refused.

#include "lmframe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qzmtp::Bytes;

SdMngmt Status(S16 link)
{
    SdMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgLen = SD_MNGMT_LEN;
    m.hdr.msgType = SD_TSSTA;
    m.hdr.ent = 22;
    m.hdr.inst = 1;
    m.hdr.elmnt = SD_STDLSAP;
    m.hdr.elmntInst1 = link;
    return m;
}

TEST(QzmtpFrames, RequestAsTheHostPortReadsIt)
{
    Bytes f = ss7hf::Frame(64, qzmtp::RequestBody(Status(3)));
    ASSERT_EQ(f.size(), 4u + 1 + 3 + SD_MNGMT_LEN);
    // start 0, end 144, event 64, the three skipped octets, the image's header
    Bytes head(f.begin(), f.begin() + 28);
    EXPECT_EQ(head, (Bytes{0x00, 0x00, 0x00, 0x90, 64, 0, 0, 0,    0x00, 0x8C, 4,    0, 0x00, 0x00,
                           0x00, 0x00, 22,   1,    0, 0, 0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00,
                           0x00}));
    EXPECT_EQ(ss7hf::Content(f)[0], 64);
    Bytes s = ss7hf::Frame(68, qzmtp::StatsBody(Status(3), 1));
    ASSERT_EQ(s.size(), 4u + 1 + 3 + SD_STS_FRAME_LEN);
    EXPECT_EQ(s[4], 68);
    EXPECT_EQ(s[8 + SD_STS_HEAD_LEN], 0x00); // the action in its slot
    EXPECT_EQ(s[8 + SD_STS_HEAD_LEN + 1], 0x01);
}

TEST(QzmtpFrames, ConfirmationsAndMalformedAnswers)
{
    SdMngmt sent = Status(3);
    sent.hdr.elmntInst2 = 30;
    Bytes content = {65, 0, 0, 0};
    Bytes img(SD_MNGMT_LEN);
    sdMngmtPack(&sent, img.data());
    content.insert(content.end(), img.begin(), img.end());
    SdMngmt got;
    ASSERT_TRUE(qzmtp::Confirmation(content, 64, &got));
    EXPECT_EQ(got.hdr.elmntInst2, 30);
    EXPECT_EQ(got.hdr.elmntInst1, 3);
    EXPECT_FALSE(qzmtp::Confirmation(content, 60, &got)); // another request's event
    Bytes shorter(content.begin(), content.end() - 1);
    EXPECT_FALSE(qzmtp::Confirmation(shorter, 64, &got));
    EXPECT_FALSE(qzmtp::StatsConfirmation(content, &got));
    // frames whose indexes do not fit their length have no content
    for (const Bytes &bad : {Bytes{}, Bytes{0, 0, 0}, Bytes{0, 2, 0, 1, 9}, Bytes{0, 0, 0, 5, 1}})
        EXPECT_TRUE(ss7hf::Content(bad).empty());
    EXPECT_EQ(ss7hf::Content(Bytes{0, 1, 0, 3, 7, 8, 9}), (Bytes{8, 9}));
}

} // namespace
