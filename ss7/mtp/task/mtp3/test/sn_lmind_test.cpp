// Unsolicited status and traces toward the layer manager: the packed forms as golden bytes, the
// selector choosing the host or the local alarm texts, the local trace record, and numeric
// management's request table.

#include "sn_fixture.h"

#include "mtp3/sn_lmind.h"
#include "mtp3/sn_mgmt_ctl.h"

#include <cstring>

namespace {

// Fixture that builds status records and the Pst whose selector decides which form they leave in.
// Status tests look at either the posted message or the board's alarms, depending on that
// selector.
class SnLmInd : public sntest::SnTest {
protected:
    SnMngmt usta(U16 evnt, S16 inst1)
    {
        SnMngmt m;
        // Zeroing first matters because the golden bytes also cover header fields that are not set
        // here.
        memset(&m, 0, sizeof m);
        m.hdr.msgType = TUSTA;
        m.hdr.entId.ent = ENTSN;
        m.hdr.entId.inst = 1;
        m.hdr.elmId.elmnt = SN_ELM_LNK;
        m.hdr.elmId.elmntInst1 = inst1;
        m.t.usta.dt = DateTime{12, 17, 126, 10, 30, 5, 7, 0};
        m.t.usta.evnt = evnt;
        return m;
    }
    Pst lm(Selector sel)
    {
        Pst p{};
        p.dstEnt = SN_ENT_LM;
        p.selector = sel;
        return p;
    }
    // Counts alarms that match both the number and a piece of the text, so a right number with a
    // wrong text is not counted.
    int alarms(U32 number, const std::string &part = "") const
    {
        int n = 0;
        for (const ssfake::Alarm &a : ssfake::board().alarms)
            n += a.number == number && a.text.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(SnLmInd, PackedStatusGoldenBytes)
{
    SnMngmt m = usta(53, 2);
    m.hdr.elmId.elmnt = SN_ELM_RTE;
    // All eight octets are reversed as one block, not word by word: 00 00 20 02 00 00 10 01 leaves
    // as 01 10 00 00 02 20 00 00. The event number after them goes high octet first, and the
    // eighth field of DateTime is not sent.
    const U8 parm[8] = {0, 0, 0x20, 0x02, 0, 0, 0x10, 0x01};
    memcpy(m.t.usta.evntParm, parm, 8);
    Pst p = lm(0);
    rec.posts.clear();
    ASSERT_EQ(SnMiLsnStaInd(&p, &m), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.event, SN_EVT_USTA_PK);
    EXPECT_EQ(rec.posts[0].content,
              (std::vector<U8>{0, 0, 5, 0, 0, 0, ENTSN, 1, 0, 10, 0, 2, 0, 0, 0, 0,  // header
                               12, 17, 126, 10, 30, 5, 7,                            // date
                               0x01, 0x10, 0, 0, 0x02, 0x20, 0, 0,                   // reversed
                               0, 53}));
    SnMngmt back;
    // Unpacking undoes the reversal, so the parameters must compare equal to the array the test
    // started from.
    snUstaPkUnpack(rec.posts[0].content.data(), &back);
    EXPECT_EQ(back.t.usta.evnt, 53);
    EXPECT_EQ(memcmp(back.t.usta.evntParm, parm, 8), 0);
    EXPECT_EQ(back.hdr.elmId.elmntInst1, 2);
}

TEST_F(SnLmInd, PackedTraceKeeps280OctetsReversed)
{
    SnMngmt m = usta(0, 3);
    m.hdr.msgType = TTRC;
    m.t.trc.evnt = 1;
    m.t.trc.len = 300; // more than a record keeps
    // The pattern wraps at 256, so octet 279 holds 279 - 256 = 23. That is the value expected
    // first in the packed trace, right after 16 header and 7 date octets.
    for (int i = 0; i < SN_TRC_MAX; i++)
        m.t.trc.evntParm[i] = static_cast<U8>(i);
    Pst p = lm(0);
    rec.posts.clear();
    ASSERT_EQ(SnMiLsnTrcInd(&p, &m), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    const std::vector<U8> &c = rec.posts[0].content;
    EXPECT_EQ(rec.posts[0].pst.event, SN_EVT_TRC_PK);
    ASSERT_EQ(c.size(), size_t(SN_TRC_PK_HEAD + SN_TRC_MAX));
    EXPECT_EQ(c[2], TTRC);
    EXPECT_EQ(c[23], 279 & 0xFF); // the last kept octet first
    EXPECT_EQ(c[23 + 279], 0);
    EXPECT_EQ(c[c.size() - 1], 1);
    SnMngmt back;
    ASSERT_EQ(snTrcPkUnpack(c.data(), static_cast<U16>(c.size()), &back), ROK);
    // The length comes back as the 280 octets kept, not the 300 asked for. A message of 10 octets
    // is too short to unpack and is refused.
    EXPECT_EQ(back.t.trc.len, SN_TRC_MAX);
    EXPECT_EQ(back.t.trc.evntParm[5], 5);
    EXPECT_EQ(snTrcPkUnpack(c.data(), 10, &back), RFAILED);
}

TEST_F(SnLmInd, SelectorTwoRaisesAlarmTextsAndSendsNothing)
{
    struct Case {
        U16 evnt;
        S16 inst;
        const char *text;
    } cases[] = {
        {3, 1, "MTP3 Link 1 Up\n"},
        {14, 2, "MTP3 Link 2 Inhibited\n"},
        {61, 0, "MTP3 Link 0 Locally Blocked\n"},
        {67, 0, "MTP3 Control Request failed\n"},
        {58, 0, "Unrecognized  Configuration or Management Request\n"},
        {63, 4, "MTP3 Status Indication 63 [4]\n"},
    };
    Pst p = lm(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        rec.posts.clear();
        SnMngmt m = usta(c.evnt, c.inst);
        EXPECT_EQ(SnMiLsnStaInd(&p, &m), ROK);
        // Alarms pile up over the loop, but each row has its own event number, so exactly one can
        // match.
        EXPECT_EQ(alarms(0x4700u + c.evnt, c.text), 1);
        EXPECT_TRUE(rec.posts.empty());
    }
    SnMngmt m = usta(52, 0);
    m.t.usta.evntParm[3] = 0x22;
    char text[128];
    snAlarmText(&m, text, sizeof text);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the printed form of the DPC open.
    EXPECT_EQ(std::string(text).rfind("MTP3 Pause for DPC ", 0), 0u);
    // selector 1 is refused
    p = lm(1);
    rec.posts.clear();
    // Refusal shows in three places: the return value, a log entry and no post.
    EXPECT_NE(SnMiLsnStaInd(&p, &m), ROK);
    EXPECT_GT(logged(12496), 0);
    EXPECT_TRUE(rec.posts.empty());
}

TEST_F(SnLmInd, LocalTraceCarriesTheWholeRecord)
{
    SnMngmt m = usta(0, 3);
    m.hdr.msgType = TTRC;
    m.t.trc.evnt = 0;
    m.t.trc.len = 4;
    // The mark lies far beyond the length of 4, so it arrives only if the record is copied whole
    // and not cut to its length.
    m.t.trc.evntParm[SN_TRC_MAX - 1] = 0xEE;
    Pst p = lm(2);
    rec.posts.clear();
    ASSERT_EQ(SnMiLsnTrcInd(&p, &m), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    const std::vector<U8> &c = rec.posts[0].content;
    ASSERT_EQ(c.size(), size_t(SN_LOCAL_TRC_LEN));
    // The record starts 3 octets into the message. The trace part begins 20 octets further on,
    // which puts the length at 34 and the trace octets from 35 to 314, in their original order.
    EXPECT_EQ(c[3 + 2], TTRC);
    EXPECT_EQ(c[3 + 20 + 11], 4);           // len
    EXPECT_EQ(c[3 + 32 + SN_TRC_MAX - 1], 0xEE); // the record's last octet is there
}

TEST_F(SnLmInd, NumericManagementRequests)
{
    // Before the general configuration even a known request is refused, here with 3. The same call
    // shape succeeds once cfg has run.
    EXPECT_EQ(rkowrap_nmg(0, 100, nullptr, nullptr, nullptr, 1), 3);
    ASSERT_EQ(cfg(gen()), SN_OK);
    snInit.usta = 1;
    EXPECT_EQ(rkowrap_nmg(0, 102, nullptr, nullptr, nullptr, 1), SN_OK); // alarms off
    EXPECT_FALSE(snInit.usta);
    EXPECT_EQ(rkowrap_nmg(0, 103, nullptr, nullptr, nullptr, 1), SN_OK);
    EXPECT_TRUE(snCp.flcFlg);
    // a status answer: the record into the buffer and its length
    Buffer *b = nullptr;
    // The caller supplies the buffer and uses it for both answers, so it is freed only after the
    // statistics are read.
    ASSERT_EQ(SGetMsg(0, 0, &b), ROK);
    U16 len = 0;
    snCp.haState = SN_HA_PRIMARY;
    // The reported length and the buffer's contents are separate results: 40 against 16 octets,
    // with the HA state in the first.
    EXPECT_EQ(rkowrap_nmg(0, 131, b, &len, nullptr, 1), SN_OK);
    EXPECT_EQ(len, 40);
    MsgLen n = 0;
    SFndLenMsg(b, &n);
    EXPECT_EQ(n, 16);
    U8 ha = 0;
    SExamMsg(&ha, b, 1);
    EXPECT_EQ(ha, SN_HA_PRIMARY);
    // statistics: the area and 240
    snCp.sts.traRx = 9;
    EXPECT_EQ(rkowrap_nmg(0, 151, b, &len, nullptr, 1), SN_OK);
    EXPECT_EQ(len, 240);
    SFndLenMsg(b, &n);
    // The buffer held 16 octets from the status answer, but now its length is exactly the
    // statistics area, so the second answer replaces the first.
    EXPECT_EQ(n, SN_STS_AREA);
    U8 v = 0;
    SExamMsg(&v, b, 15);
    // Octet 15 is the low octet of traRx, so a count of 9 shows there directly.
    EXPECT_EQ(v, 9);
    EXPECT_EQ(snCp.sts.traRx, 0u); // read and reset
    SPutMsg(b);
    // a link that is not there
    EXPECT_EQ(rkowrap_nmg(7, 113, nullptr, nullptr, nullptr, 1), SN_NO_LNK);
}

} // namespace
