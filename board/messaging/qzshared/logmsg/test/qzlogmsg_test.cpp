// Log messages against their bytes on the wire, both ways, and short or overlong messages.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "qzlogmsg.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Common header for the tests below; only the type varies. The values have distinct bytes, so
// their order on the wire can be read off.
QZLOG_HDR header(uint8_t type)
{
    QZLOG_HDR h{};
    h.secs_epoch = 0x5F5E1000;
    qzlogPadName(h.task_name, sizeof h.task_name, "$x", 2);
    h.log_type = type;
    h.logs_lost = 0x0102;
    return h;
}

TEST(QzlogMsg, HeaderBytes)
{
    Bytes m(QZLOG_HDR_LEN, 0xEE);
    QZLOG_HDR h = header(QZLOG_TYPE_TRACE);
    EXPECT_EQ(qzlogPutHdr(m.data(), &h), 28u);
    // avail1 at 4 to 11 and avail2 at 23 must be 0 although the buffer started as 0xEE, and the
    // lost count 0x0102 must end in 1, 2.
    EXPECT_EQ(m, (Bytes{0x5F, 0x5E, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, '$', 'x', ' ', ' ', ' ',
                        ' ', ' ', ' ', 0, 0, 2, 0, 0, 0, 0x01, 0x02}));
    QZLOG_HDR back{};
    EXPECT_EQ(qzlogGetHdr(m.data(), 27, &back), 0u);
    EXPECT_EQ(qzlogGetHdr(m.data(), 28, &back), 28u);
    EXPECT_EQ(back.secs_epoch, 0x5F5E1000u);
    // Compared with memcmp because the blanks and both trailing NULs are part of the field, which
    // a string comparison would not fully check.
    EXPECT_EQ(memcmp(back.task_name, "$x      \0\0", 10), 0);
    EXPECT_EQ(back.logs_lost, 0x0102u);
}

TEST(QzlogMsg, PadNameTakesEightCharacters)
{
    char out[10];
    // Thirteen characters are cut to "$verylon", and the last two bytes stay NUL.
    qzlogPadName(out, sizeof out, "$verylongname", 13);
    EXPECT_EQ(memcmp(out, "$verylon\0\0", 10), 0);
    // An empty name still gives eight blanks, and size 9 leaves room for exactly one NUL, the
    // layout at the start of an alarm's message.
    qzlogPadName(out, 9, "", 0);
    EXPECT_EQ(memcmp(out, "        \0", 9), 0);
}

TEST(QzlogMsg, AlarmBytes)
{
    QZLOG_ALARM_MSG a{};
    a.hdr = header(QZLOG_TYPE_ALARM);
    a.number = 0x4001;
    a.severity = QZLOG_SEV_WARNING;
    a.secs_epoch = 0x11223344;
    // Builds the message as a sender does: padded name, NUL, then the text at
    // QZLOG_ALARM_NAME_LEN. The literal's own NUL is not copied; the zeroed struct supplies it.
    memcpy(a.message, "$x      \0fan", 12);
    Bytes m(QZLOG_ALARM_MSG_LEN, 0xEE);
    EXPECT_EQ(qzlogPutAlarm(m.data(), &a), 180u);
    // Number and severity come first, then twelve reserved zeros, the alarm's own time at 44 and
    // the message at 48.
    EXPECT_EQ(Bytes(m.begin() + 28, m.begin() + 60),
              (Bytes{0x40, 0x01, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44,
                     '$', 'x', ' ', ' ', ' ', ' ', ' ', ' ', 0, 'f', 'a', 'n'}));
    // The message field is copied to its full length, so even the last byte no longer holds the
    // 0xEE fill.
    EXPECT_EQ(m[179], 0);
    QZLOG_ALARM_MSG back{};
    EXPECT_EQ(qzlogGetAlarm(m.data(), 179, &back), 0u);
    EXPECT_EQ(qzlogGetAlarm(m.data(), 180, &back), 180u);
    EXPECT_EQ(back.number, 0x4001);
    EXPECT_EQ(back.severity, QZLOG_SEV_WARNING);
    // Printing message from its start would stop at the NUL after the name, hence the skip of nine
    // bytes.
    EXPECT_STREQ(back.message + QZLOG_ALARM_NAME_LEN, "fan");
    EXPECT_STREQ(qzlogSeverityNames[back.severity], "WARNING");
}

TEST(QzlogMsg, PrintfBytes)
{
    QZLOG_PRINTF_MSG p{};
    p.hdr = header(QZLOG_TYPE_PRINTF);
    strcpy(p.text, "board 1 up");
    Bytes m(QZLOG_PRINTF_MSG_LEN, 0xEE);
    EXPECT_EQ(qzlogPutPrintf(m.data(), &p), 172u);
    // Twelve reserved zeros precede the text, which starts at offset 40.
    EXPECT_EQ(Bytes(m.begin() + 28, m.begin() + 44), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            'b', 'o', 'a', 'r'}));
    QZLOG_PRINTF_MSG back{};
    EXPECT_EQ(qzlogGetPrintf(m.data(), 171, &back), 0u);
    EXPECT_EQ(qzlogGetPrintf(m.data(), 172, &back), 172u);
    EXPECT_STREQ(back.text, "board 1 up");
}

TEST(QzlogMsg, TraceBytesAndLengthChecks)
{
    QZLOG_TRACE_MSG t{};
    t.hdr = header(QZLOG_TYPE_TRACE);
    t.trace_id = 7;
    t.trace_type = 1;
    t.trace_length = 6;
    // Six bytes of 0xEE behind the fixed part stand for the trace data.
    Bytes m(QZLOG_TRACE_HDR_LEN + 6, 0xEE);
    EXPECT_EQ(qzlogPutTrace(m.data(), &t), 52u);
    // The range ends one byte into the data: that 0xEE must survive, since the encoder leaves the
    // data to its caller.
    EXPECT_EQ(Bytes(m.begin() + 28, m.begin() + 53),
              (Bytes{0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE}));
    // the announced length as sent, and what a message of len bytes really holds of it
    struct {
        uint32_t len;
        uint32_t got;
        uint32_t bytes;
    } cases[] = {{58, 52, 6}, {60, 52, 6}, {55, 52, 3}, {52, 52, 0}, {51, 0, 0}};
    // The rows are an exact fit, two spare bytes, three data bytes missing, no data at all, and
    // one byte short of the fixed part.
    for (const auto &c : cases) {
        Bytes in = m;
        // Grows the copy for the 60-byte row so that the stated length really exists. It does not
        // shrink for the short rows; there only the len argument tells the codec where the message
        // ends.
        in.resize(std::max<size_t>(c.len, in.size()));
        QZLOG_TRACE_MSG back{};
        EXPECT_EQ(qzlogGetTrace(in.data(), c.len, &back), c.got) << c.len;
        if (c.got != 0) {
            EXPECT_EQ(back.trace_length, 6u);
            EXPECT_EQ(back.trace_id, 7u);
        }
        // Also run for the refused 51-byte row, where back is still all zero and the answer must
        // be 0.
        EXPECT_EQ(qzlogTraceBytes(&back, c.len), c.bytes) << c.len;
    }
}

}  // namespace
